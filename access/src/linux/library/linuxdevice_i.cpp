// The operating-system side of an adapter's open and close on Linux: the
// in-use mark in the kernel driver, the port's network interface (found by
// its PCI bus information, taken down while the adapter is held and brought
// back at release), the PCI regions the driver claims when no network
// driver owns the device, and the kernel context block the driver's
// interrupt handling reads.
#include "../../device_i.h"

#include "../../oxacodes.h"
#include "../../oxadebug.h"
#include "../../oxaioctllib.h"
#include "../../oxaos.h"
#include "../../pci_i.h"
#include "oxaplatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>

static_assert(sizeof(_OXA_KERNEL_DEVICE_CONTEXT) == (OXA_64BIT_BUILD ? 24 : 20),
              "kernel context block: 20 bytes, 24 with a 64-bit register window");

// The network interfaces that may belong to a port.
#define OXA_INTERFACE_COUNT 128
#define OXA_INTERFACE_NAME_SIZE 16

#define OXA_IFF_UP 0x1
#define OXA_IFF_UP_AND_RUNNING 0x41

static BOOLEAN _OxaIsVirtualLocation(const OXA_DEVICE_LOCATION& location) {
    return location.IsVirtual != 0;
}

static _OXA_LOCATION_WORDS _OxaAdapterWords(OXA_ADAPTER_HANDLE adapter) {
    return OxaLocationWords(&adapter->Location);
}

static OXA_STATUS _OxaFindAdapterInterface(OXA_ADAPTER_HANDLE adapter, char* name) {
    const _OXA_LOCATION_WORDS words = _OxaAdapterWords(adapter);
    return _OxaScanDevicesForMatchingLocation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], name);
}

// ---- Network interfaces ----

u64 _OxaLinuxAsciiToHex(const char* text) {
    if (text == NULL || text[0] == '\0') {
        return 0;
    }
    size_t length = strlen(text);
    if (length > 8) {
        length = 8;
    }
    u64 value = 0;
    for (size_t i = 0; i < length; i++) {
        const char c = text[i];
        u64 digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<u64>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<u64>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<u64>(c - 'A' + 10);
        }
        value = value * 16 + digit;
    }
    return value;
}

static bool _OxaIsHexDigits(const char* text, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// The hexadecimal value of count characters at text.
static u32 _OxaHexField(const char* text, size_t count) {
    char field[9] = {};
    memcpy(field, text, count);
    return static_cast<u32>(_OxaLinuxAsciiToHex(field));
}

// A PCI address as an interface's driver reports it: SSSS:BB:DD.F or
// BB:DD.F, all hexadecimal. Anything else (an interface that is not on PCI
// reports "N/A" or an empty text) names no port.
static bool _OxaParseBusInformation(const char* text, OXA_DEVICE_LOCATION* out) {
    const size_t length = strnlen(text, ETHTOOL_BUSINFO_LEN);
    const char* p = text;
    bool segment = false;
    if (length == 12) {
        segment = true;
    } else if (length != 7) {
        return false;
    }
    if (segment) {
        if (!_OxaIsHexDigits(p, 4) || p[4] != ':') {
            return false;
        }
        p += 5;
    }
    if (!_OxaIsHexDigits(p, 2) || p[2] != ':' || !_OxaIsHexDigits(p + 3, 2) || p[5] != '.' ||
        !_OxaIsHexDigits(p + 6, 1)) {
        return false;
    }
    const u32 device = _OxaHexField(p + 3, 2);
    const u32 function = _OxaHexField(p + 6, 1);
    if (device > 0x1F || function > 7) {
        return false;
    }
    if (segment) {
        out->Segment = static_cast<u8>(_OxaHexField(text, 4));
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Segment this for the device to be uped for driver %d\n", out->Segment);
    }
    out->Bus = static_cast<u8>(_OxaHexField(p, 2));
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Bus this for the device to be uped for driver %d\n", out->Bus);
    out->DeviceFunction = static_cast<u8>((device & 0x1F) | (function << 5));
    return true;
}

OXA_STATUS _OxaGetDeviceFromName(const char* name, int socket, OXA_DEVICE_LOCATION* out) {
    struct ethtool_drvinfo info;
    memset(&info, 0, sizeof(info));
    info.cmd = ETHTOOL_GDRVINFO;
    struct ifreq request;
    memset(&request, 0, sizeof(request));
    snprintf(request.ifr_name, sizeof(request.ifr_name), "%s", name);
    request.ifr_data = reinterpret_cast<char*>(&info);
    if (OxaPlatIoctl(socket, SIOCETHTOOL, &request) < 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_OS_TRACE, "Interface info ioctl failed for %s\n", name);
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    info.bus_info[sizeof(info.bus_info) - 1] = '\0';
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "BDF string %s\n", info.bus_info);
    if (!_OxaParseBusInformation(info.bus_info, out)) {
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaScanDevicesForMatchingLocation(u32 location0, u32, u32, u32, char* name) {
    if (name != NULL) {
        name[0] = '\0';
    }
    const int socket = OxaPlatSocket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0) {
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    for (u32 i = 0; i < OXA_INTERFACE_COUNT; i++) {
        char interfaceName[OXA_INTERFACE_NAME_SIZE];
        snprintf(interfaceName, sizeof(interfaceName), "eth%u", i);
        OXA_DEVICE_LOCATION found;
        memset(&found, 0, sizeof(found));
        if (_OxaGetDeviceFromName(interfaceName, socket, &found) != OXA_SUCCESS || name == NULL) {
            continue;
        }
        const u32 foundWord = OxaLocationWords(&found).Word[0];
        if ((foundWord & OXA_LOCATION_WORD0_MASK) == (location0 & OXA_LOCATION_WORD0_MASK)) {
            snprintf(name, OXA_INTERFACE_NAME_SIZE, "%s", interfaceName);
            OxaPlatClose(socket);
            return OXA_SUCCESS;
        }
    }
    OxaPlatClose(socket);
    return OXA_STATUS_INVALID_PCI_SLOT();
}

static int _OxaInterfaceFlagsRequest(int socket, unsigned long request, const char* name, short* flags) {
    struct ifreq ifr;
    memset(&ifr, 0, sizeof(ifr));
    snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", name);
    ifr.ifr_flags = *flags;
    const int result = OxaPlatIoctl(socket, request, &ifr);
    *flags = ifr.ifr_flags;
    return result;
}

BOOLEAN _OxaIsLinuxDriverUp(const char* name) {
    const int socket = OxaPlatSocket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0) {
        return FALSE;
    }
    short flags = 0;
    BOOLEAN up = TRUE;
    if (_OxaInterfaceFlagsRequest(socket, SIOCGIFFLAGS, name, &flags) < 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_OS_TRACE,
                            "_OxaIsLinuxDriverUp the status query ioctl failed, the driver is "
                            "present assume its up\n");
    } else if (flags & OXA_IFF_UP) {
        OxaMaskedDebugPrint(OXA_DEBUG_OS_TRACE, "_OxaIsLinuxDriverUp returning Drive is up\n");
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_OS_TRACE, "_OxaIsLinuxDriverUp returning Drive is down\n");
        up = FALSE;
    }
    OxaPlatClose(socket);
    return up;
}

// Brings the interface up or takes it down through its flags, or with
// ifconfig when the flags cannot be read.
static OXA_STATUS _OxaSetLinuxDriver(const char* name, bool up) {
    const int socket = OxaPlatSocket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0) {
        return OXA_SUCCESS;
    }
    short flags = 0;
    int result = 0;
    if (_OxaInterfaceFlagsRequest(socket, SIOCGIFFLAGS, name, &flags) < 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_OS_TRACE,
                            up ? "_OxaUplinuxdriver the status query ioctl failed, up using system commnad\n"
                               : "_OxaDownlinuxdriver the status query ioctl failed, down using system commnad\n");
        const char* const argv[] = {"ifconfig", name, up ? "up" : "down", NULL};
        result = OxaPlatRun(argv);
    } else {
        flags = up ? static_cast<short>(flags | OXA_IFF_UP_AND_RUNNING) : static_cast<short>(flags & 0xFFFE);
        result = _OxaInterfaceFlagsRequest(socket, SIOCSIFFLAGS, name, &flags);
    }
    OxaPlatClose(socket);
    return result < 0 ? OXA_STATUS_IOCTL_FAILED() : OXA_SUCCESS;
}

OXA_STATUS _OxaUpLinuxDriver(const char* name) {
    return _OxaSetLinuxDriver(name, true);
}

OXA_STATUS _OxaDownLinuxDriver(const char* name) {
    return _OxaSetLinuxDriver(name, false);
}

OXA_STATUS _OxaUnloadDeviceDriverOs(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL || adapter->OsContext == NULL) {
        return OXA_SUCCESS;
    }
    _OXA_OS_ADAPTER_CONTEXT* context = adapter->OsContext;
    context->InterfaceDown = 0;
    char name[OXA_INTERFACE_NAME_SIZE];
    if (_OxaFindAdapterInterface(adapter, name) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "No Device Driver loaded for this device\n");
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Matching name found %s\n", name);
    if (!_OxaIsLinuxDriverUp(name)) {
        return OXA_SUCCESS;
    }
    const OXA_STATUS status = _OxaDownLinuxDriver(name);
    context->InterfaceDown = 1;
    return status;
}

u8 _OxaReloadDeviceDriverOs(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL || adapter->OsContext == NULL || adapter->OsContext->InterfaceDown != 1) {
        return 1;
    }
    char name[OXA_INTERFACE_NAME_SIZE];
    const OXA_STATUS found = _OxaFindAdapterInterface(adapter, name);
    if (found != OXA_SUCCESS) {
        return static_cast<u8>(found);
    }
    // Up, down and up again: a single up can leave the system's driver
    // without link after the adapter was reprogrammed underneath it.
    _OxaUpLinuxDriver(name);
    _OxaDownLinuxDriver(name);
    const OXA_STATUS status = _OxaUpLinuxDriver(name);
    adapter->OsContext->InterfaceDown = 0;
    return static_cast<u8>(status);
}

// ---- The adapter lock ----

// The functions of one device share its EEPROM and flash, and the hardware
// semaphores of most families do not keep two programs apart (they guard
// against the firmware): one program's word writes, checksum updates and
// erases would land between another's reads and writes. Every program that
// opens an adapter therefore holds a lock file of the device in the
// system's lock directory; the kernel drops it when the program ends, so a
// killed program leaves nothing to clean up.
#define OXA_ADAPTER_LOCK_WAIT_MS 30000
#define OXA_ADAPTER_LOCK_PATH_SIZE 64

static const char* const Global_OxaLockDirectories[] = {"/run/lock", "/var/lock"};

struct _OXA_ADAPTER_LOCK {
    u32 Key;  // segment, bus and device
    int Descriptor;
    u32 Holders;  // opens of this process; 0: the row is free
};

static _OXA_ADAPTER_LOCK Global_OxaAdapterLocks[OXA_MAX_ADAPTERS];

static u32 _OxaAdapterLockKey(const OXA_DEVICE_LOCATION& location) {
    return (static_cast<u32>(location.Segment) << 16) | (static_cast<u32>(location.Bus) << 8) |
           OXA_LOCATION_DEVICE(location);
}

static _OXA_ADAPTER_LOCK* _OxaFindAdapterLock(u32 key) {
    for (_OXA_ADAPTER_LOCK& row : Global_OxaAdapterLocks) {
        if (row.Holders != 0 && row.Key == key) {
            return &row;
        }
    }
    return NULL;
}

OXA_STATUS _OxaLockAdapterOs(const OXA_DEVICE_LOCATION* location) {
    const u32 key = _OxaAdapterLockKey(*location);
    _OXA_ADAPTER_LOCK* held = _OxaFindAdapterLock(key);
    if (held != NULL) {
        held->Holders++;
        return OXA_SUCCESS;
    }
    _OXA_ADAPTER_LOCK* row = NULL;
    for (_OXA_ADAPTER_LOCK& candidate : Global_OxaAdapterLocks) {
        if (row == NULL && candidate.Holders == 0) {
            row = &candidate;
        }
    }
    if (row == NULL) {
        return OXA_STATUS_ADAPTER_IN_USE();
    }
    int descriptor = -1;
    for (const char* directory : Global_OxaLockDirectories) {
        char path[OXA_ADAPTER_LOCK_PATH_SIZE];
        snprintf(path, sizeof(path), "%s/oxa-%04x:%02x:%02x.lock", directory, location->Segment, location->Bus,
                 OXA_LOCATION_DEVICE(*location));
        descriptor = OxaPlatLockAdapter(path, OXA_ADAPTER_LOCK_WAIT_MS);
        if (descriptor >= 0 || errno != ENOENT) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Adapter lock %s: %s\n", path,
                                descriptor >= 0 ? "taken" : strerror(errno));
            break;
        }
    }
    // A lock that cannot be had, held elsewhere or refused, keeps the
    // adapter closed: opening it anyway is what corrupts it.
    if (descriptor < 0) {
        return OXA_STATUS_ADAPTER_IN_USE();
    }
    row->Key = key;
    row->Descriptor = descriptor;
    row->Holders = 1;
    return OXA_SUCCESS;
}

void _OxaUnlockAdapterOs(const OXA_DEVICE_LOCATION* location) {
    _OXA_ADAPTER_LOCK* row = _OxaFindAdapterLock(_OxaAdapterLockKey(*location));
    if (row == NULL || --row->Holders != 0) {
        return;
    }
    OxaPlatUnlockAdapter(row->Descriptor);
    memset(row, 0, sizeof(*row));
}

void _OxaForgetAdapterLocksOs(void) {
    for (_OXA_ADAPTER_LOCK& row : Global_OxaAdapterLocks) {
        if (row.Holders != 0) {
            OxaPlatUnlockAdapter(row.Descriptor);
        }
        memset(&row, 0, sizeof(row));
    }
}

// ---- Open and close ----

static bool _OxaWantsInUseMark(u32 flags) {
    return (flags & OXA_INIT_IN_USE_FLAGS) != 0;
}

// Gives back what a failed open did to the system: a mark this open set is
// cleared and an interface it took down is brought up again.
static void _OxaUndoAdapterOpenOs(OXA_ADAPTER_HANDLE adapter, u32 location0, u32 location1, u32 location2,
                                  u32 location3) {
    _OXA_OS_ADAPTER_CONTEXT* context = adapter->OsContext;
    if (context->InterfaceDown == 1) {
        char name[OXA_INTERFACE_NAME_SIZE];
        if (_OxaFindAdapterInterface(adapter, name) == OXA_SUCCESS) {
            _OxaUpLinuxDriver(name);
        }
        context->InterfaceDown = 0;
    }
    if (context->InUseMark == 1) {
        _OxaMarkAdapterInUse(location0, location1, location2, location3, 0);
        context->InUseMark = 0;
    }
}

OXA_STATUS _OxaInitializeAdapterOs(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record,
                                   OXA_ADAPTER_HANDLE adapter, u32 flags) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION, "Entering Linux _OxaInitializeAdapterOs\n");
    const bool inUseFlags = _OxaWantsInUseMark(flags);
    if (inUseFlags && _OxaIsAdapterInUse(location0, location1, location2, location3)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaInitializeAdapterOs: Adapter is already in use\n");
        return OXA_STATUS_ADAPTER_IN_USE();
    }

    _OXA_OS_ADAPTER_CONTEXT* context =
        static_cast<_OXA_OS_ADAPTER_CONTEXT*>(_OxaAllocateMemory(sizeof(_OXA_OS_ADAPTER_CONTEXT), __FILE__, __LINE__));
    if (context == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    adapter->OsContext = context;
    context->KernelContext =
        _OxaAllocateMemoryNonPaged(sizeof(_OXA_KERNEL_DEVICE_CONTEXT), 0, NULL, __FILE__, __LINE__);

    if (inUseFlags) {
        context->InUseMark = 1;
        if (!_OxaMarkAdapterInUse(location0, location1, location2, location3, 1)) {
            // Whoever holds the mark keeps it.
            context->InUseMark = 0;
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Adapter Can be used: %s\n", "FALSE");
            return OXA_STATUS_ADAPTER_IN_USE();
        }
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Adapter Can be used: %s\n", "TRUE");
        if (flags & OXA_INIT_INTERFACE_DOWN) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Downing the driver\n");
            const OXA_STATUS status = _OxaUnloadDeviceDriverOs(adapter);
            if (status != OXA_SUCCESS) {
                OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaInitializeAdapterOs: Cannot unload driver\n");
                _OxaUndoAdapterOpenOs(adapter, location0, location1, location2, location3);
                return status;
            }
        }
    }

    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (_OxaIsVirtualLocation(location)) {
        return OXA_SUCCESS;
    }
    // A network interface on the port means the system's network driver
    // owns the device and its regions.
    char name[OXA_INTERFACE_NAME_SIZE];
    if (_OxaScanDevicesForMatchingLocation(location0, location1, location2, location3, name) == OXA_SUCCESS) {
        return OXA_SUCCESS;
    }

    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                        "Always request region, doesn't matter if driver has done it or not.\n");
    _OXA_IOCTL_RESOURCE resources[OXA_IOCTL_RESOURCE_COUNT];
    memset(resources, 0, sizeof(resources));
    OXA_UPTR deviceHandle = 0;
    const OXA_STATUS result =
        _OxaRequestPciRegionsIoctl(location0, location1, location2, location3, resources, &deviceHandle);
    for (u32 i = 0; i < OXA_IOCTL_RESOURCE_COUNT; i++) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Resource %u: type %u address 0x%08x'%08x\n", i,
                            resources[i].Type, resources[i].AddressHigh, resources[i].AddressLow);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "The Status from the ioctl returned  %d", result);
    if (result != OXA_SUCCESS) {
        _OxaUndoAdapterOpenOs(adapter, location0, location1, location2, location3);
        return result;
    }

    if (record != NULL) {
        u32 count = 0;
        for (u32 i = 0; i < OXA_IOCTL_RESOURCE_COUNT; i++) {
            const u64 address = (static_cast<u64>(resources[i].AddressHigh) << 32) | resources[i].AddressLow;
            if (address == 0) {
                continue;
            }
            record->Resources[count].Type = resources[i].Type;
            record->Resources[count].Base = address;
            count++;
        }
        if (count != record->ResourceCount) {
            OxaMaskedDebugPrint(OXA_DEBUG_FAILURES | OXA_DEBUG_INITIALIZATION,
                                "The PCi BAR resource count and the system resource count do not match\n");
            record->ResourceCount = count;
        }
    }

    context->DeviceHandle = deviceHandle;
    if (deviceHandle != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "The pdev from ioctl is not zero \n");
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_FAILURES | OXA_DEBUG_INITIALIZATION,
                            "The pDev from  request region ioctl is NULL, we may have memory allocation issues.\n");
    }
    return OXA_SUCCESS;
}

void _OxaFreeAdapterContextOs(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL || adapter->OsContext == NULL) {
        return;
    }
    if (adapter->OsContext->KernelContext != 0) {
        _OxaFreeMemoryNonPaged(adapter->OsContext->KernelContext, __FILE__, __LINE__);
    }
    _OxaFreeMemory(adapter->OsContext, __FILE__, __LINE__);
    adapter->OsContext = NULL;
}

OXA_STATUS _OxaFillDeviceContext(OXA_ADAPTER_HANDLE adapter, u32 location0, u32 location1, u32 location2, u32 location3,
                                 _OXA_OS_ADAPTER_CONTEXT* context) {
    u32 dword15 = 0;
    OxaReadPciConfig32(location0, location1, location2, location3, 15, &dword15);
    _OXA_KERNEL_DEVICE_CONTEXT block;
    memset(&block, 0, sizeof(block));
    block.Signature = OXA_KERNEL_CONTEXT_SIGNATURE;
    block.InterruptState = 0;
    block.RegisterWindow = adapter->RegisterWindow;
    block.InterruptLine = dword15 & 0xFF;
    block.MacType = adapter->MacType;
    if (context != NULL && context->KernelContext != 0) {
        OxaUtoKMemcpy(context->KernelContext, &block, sizeof(block));
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPostInitializeAdapterOs(OXA_ADAPTER_HANDLE adapter) {
    const _OXA_LOCATION_WORDS words = _OxaAdapterWords(adapter);
    return _OxaFillDeviceContext(adapter, words.Word[0], words.Word[1], words.Word[2], words.Word[3],
                                 adapter->OsContext);
}

OXA_STATUS _OxaReleaseAdapterOs(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL || adapter->OsContext == NULL) {
        return OXA_SUCCESS;
    }
    _OXA_OS_ADAPTER_CONTEXT* context = adapter->OsContext;
    const _OXA_LOCATION_WORDS words = _OxaAdapterWords(adapter);
    char name[OXA_INTERFACE_NAME_SIZE];
    if (!_OxaIsVirtualLocation(adapter->Location) &&
        _OxaScanDevicesForMatchingLocation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], name) !=
            OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "sending release region request since no mathcing location found\n");
        _OxaReleasePciRegionsIoctl(words.Word[0], words.Word[1], words.Word[2], words.Word[3], context->DeviceHandle);
    }
    if (context->InUseMark == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "Marking the adapter no longer in use!\n");
        context->InUseMark = 0;
        _OxaMarkAdapterInUse(words.Word[0], words.Word[1], words.Word[2], words.Word[3], 0);
        if (adapter->InitFlags & OXA_INIT_INTERFACE_DOWN) {
            _OxaReloadDeviceDriverOs(adapter);
        }
    }
    if (context->KernelContext != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "before freeing kernel mode context\n");
        _OxaFreeMemoryNonPaged(context->KernelContext, __FILE__, __LINE__);
        context->KernelContext = 0;
        OxaMaskedDebugPrint(OXA_DEBUG_RELEASE, "After freeing kernel mode context\n");
    }
    _OxaFreeMemory(context, __FILE__, __LINE__);
    adapter->OsContext = NULL;
    return OXA_SUCCESS;
}

// ---- Interrupts and DMA memory ----

OXA_STATUS _OxaInitializeInterruptsOs(OXA_ADAPTER_HANDLE adapter) {
    const OXA_UPTR block = adapter != NULL && adapter->OsContext != NULL ? adapter->OsContext->KernelContext : 0;
    return _OxaInitializeInterruptsOs(block);
}

OXA_STATUS _OxaUninitializeInterruptsOs(OXA_ADAPTER_HANDLE adapter) {
    const OXA_UPTR block = adapter != NULL && adapter->OsContext != NULL ? adapter->OsContext->KernelContext : 0;
    return _OxaUninitializeInterruptsOs(block);
}

u8 _OxaHasInterruptOccurredOs(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL || adapter->OsContext == NULL || adapter->OsContext->KernelContext == 0) {
        return 0;
    }
    // Always through the driver: the block is the driver's, whatever the
    // device-memory mode.
    _OXA_KERNEL_DEVICE_CONTEXT block;
    memset(&block, 0, sizeof(block));
    OxaKtoUMemcpyIoctl(adapter->OsContext->KernelContext, reinterpret_cast<OXA_UPTR>(&block), sizeof(block));
    return static_cast<u8>(block.InterruptState & 0xFF);
}

OXA_UPTR _OxaAllocateMemoryNonPagedOs(OXA_ADAPTER_HANDLE, u32 size, u32 alignment, u64* physical) {
    return _OxaAllocateMemoryNonPaged(size, alignment, physical, __FILE__, __LINE__);
}

void _OxaFreeMemoryNonPagedOs(OXA_ADAPTER_HANDLE, OXA_UPTR address) {
    _OxaFreeMemoryNonPaged(address, __FILE__, __LINE__);
}

// ---- iSCSI boot ----

#define OXA_IBFT_WINDOW_BASE 0xA0000u
#define OXA_IBFT_WINDOW_SIZE 0x60000u
#define OXA_IBFT_STEP 16u
#define OXA_IBFT_SCAN_END 0x5FE30u
#define OXA_IBFT_NIC0_PCI 248u
#define OXA_IBFT_NIC1_PCI 408u

// A NIC entry's PCI word: bus in the high byte, device in bits 3-7 and
// function in bits 0-2 of the low byte.
static bool _OxaIbftNicIsPort(const u8* table, u32 offset, const OXA_DEVICE_LOCATION& location, u32 nic) {
    const u16 word = static_cast<u16>(table[offset] | (table[offset + 1] << 8));
    const u32 bus = word >> 8;
    const u32 device = (word >> 3) & 0x1F;
    const u32 function = word & 0x7;
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                        "_OxaLinuxFindIscsiIbftTable: NIC %u at bus %u device %u function %u\n", nic, bus, device,
                        function);
    return bus == location.Bus && device == OXA_LOCATION_DEVICE(location) &&
           function == OXA_LOCATION_FUNCTION(location);
}

BOOLEAN _LinuxOxaIsAdapterIscsiBoot(const OXA_DEVICE_LOCATION* location) {
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                        "_LinuxOxaIsAdapterIscsiBoot: Scanning low mem for iBFT table in %d byte chunks\n",
                        OXA_IBFT_STEP);
    if (location == NULL) {
        return FALSE;
    }
    const int fd = OxaPlatOpen("/dev/mem", O_RDONLY);
    if (fd < 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaLinuxFindIscsiIbftTable: Could not open /dev/mem\n");
        return FALSE;
    }
    void* mapping = OxaPlatMmap(OXA_IBFT_WINDOW_SIZE, PROT_READ, MAP_SHARED, fd, OXA_IBFT_WINDOW_BASE);
    if (mapping == MAP_FAILED) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaLinuxFindIscsiIbftTable: Could not mmap /dev/mem\n");
        OxaPlatClose(fd);
        return FALSE;
    }
    const u8* memory = static_cast<const u8*>(mapping);
    BOOLEAN boot = FALSE;
    for (u32 offset = 0; offset < OXA_IBFT_SCAN_END; offset += OXA_IBFT_STEP) {
        const u8* table = memory + offset;
        if (memcmp(table, "iBFT", 4) != 0 || memcmp(table + 10, "KAVEX", 5) != 0) {
            continue;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaLinuxFindIscsiIbftTable: Found iBFT Table\n");
        if (_OxaIbftNicIsPort(table, OXA_IBFT_NIC0_PCI, *location, 0)) {
            boot = TRUE;
        }
        if (!boot && _OxaIbftNicIsPort(table, OXA_IBFT_NIC1_PCI, *location, 1)) {
            boot = TRUE;
        }
    }
    OxaPlatMunmap(mapping, OXA_IBFT_WINDOW_SIZE);
    OxaPlatClose(fd);
    return boot;
}
