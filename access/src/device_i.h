// The public adapter API: opening and releasing adapters, handle
// validation, and the dispatchers of the operation table; and the
// operating-system side of an adapter's open and close.
#pragma once

#include "oxaadapter.h"
#include "oxadevice.h"
#include "oxatypes.h"
#include "pci_i.h"

// ---- Handle table ----

// Each entry NULL or an open adapter.
extern OXA_ADAPTER_HANDLE Global_OxaAdapters[OXA_MAX_ADAPTERS];

// Empties the handle table (process start-up).
void _OxaClearAdapterTable(void);

// TRUE when p is not NULL and is one of the open entries. file and line name
// the caller.
BOOLEAN _OxaIsHandleValidFunc(const void* p, const char* file = NULL, u32 line = 0);

// ---- Open and release ----

// deviceInfo is an OXA_DEVICE record, a PCI_DEVICE configuration image, or
// NULL (the record is then read from the location). On success *handle is
// the open adapter; on failure it is NULL.
OXA_STATUS OxaInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, const void* deviceInfo,
                                OXA_ADAPTER_HANDLE* handle, u32 flags);

// Takes the first free entry of the handle table for a zero-filled
// structure holding the location; the structure also goes to *adapter.
// With every entry in use (or no memory) *adapter is NULL and the result
// "Adapter initialization failed".
OXA_STATUS _OxaFindAvailableAdapterStructure(u32 location0, u32 location1, u32 location2, u32 location3,
                                             OXA_ADAPTER_HANDLE* adapter);
// Clears the whole operation table.
void _OxaInitAdapterDefaultFunctions(OXA_ADAPTER_HANDLE adapter);

// ---- The dispatchers ----

#define OXA_DECLARE_DISPATCHER_NONE(n, Name, Ret, Pub, Params)
#define OXA_DECLARE_DISPATCHER_RSVD(n, Name, Ret, Pub, Params)
#define OXA_DECLARE_DISPATCHER_GEN(n, Name, Ret, Pub, Params) Ret Pub Params;
#define OXA_DECLARE_DISPATCHER_TXQ OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER_RXQ OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER_NEXT OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER_HAND OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER(n, Name, Kind, Ret, Pub, Params, Args, Bad, Empty, Check) \
    OXA_DECLARE_DISPATCHER_##Kind(n, Name, Ret, Pub, Params)
OXA_SLOT_TABLE(OXA_DECLARE_DISPATCHER)
OXA_SLOT_EXTRA_TABLE(OXA_DECLARE_DISPATCHER)

// The caller's word kept in the adapter. The setter answers "Adapter handle
// is invalid" for a handle that is not open, the getter 0.
OXA_STATUS OxaSetAdapterAppContext(OXA_ADAPTER_HANDLE adapter, u32 context);
u32 OxaGetAdapterAppContext(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSetSkipFifoPartitionOnReset(OXA_ADAPTER_HANDLE adapter, u8 skip);

// ---- Start, resets and event callbacks ----

// Milliseconds waited after every reset of the adapter, its PHY or its
// link (0 after open). 1 for a handle that is not open.
OXA_STATUS OxaSetResetDelay(OXA_ADAPTER_HANDLE adapter, u32 milliseconds);
// The callback runs, with context, after each successful reset (event 0),
// start (1), transmit-unit (2) or receive-unit (3) set-up. 1 for a NULL
// callback or an event above 3.
OXA_STATUS OxaRegisterEventCallback(OXA_ADAPTER_HANDLE adapter, OXA_EVENT_CALLBACK callback, u32 event, void* context);
OXA_STATUS OxaUnregisterEventCallback(OXA_ADAPTER_HANDLE adapter, u32 event);

// ---- Link modes ----
//
// The process-wide registry of link-mode codes and their names: the core
// registers the ones it derives from the media type, modules and the
// diagnostics the rest.

// code, symbol, name
#define OXA_LINK_MODE_TABLE(M)                               \
    M(0, UNKNOWN, "Unknown")                                 \
    M(1, FIBER, "Fiber")                                     \
    M(2, COPPER, "Copper")                                   \
    M(3, SGMII, "SGMII")                                     \
    M(4, SERDES, "SerDes")                                   \
    M(5, KX_1000, "1000BASE-KX")                             \
    M(6, XAUI_10G, "XAUI 10gb No AN")                        \
    M(7, CX4_10G, "CX4 10gb No AN")                          \
    M(8, KX_KX4, "KX/KX4 1gb/10gb")                          \
    M(9, KX_KX4_AN, "KX/KX4 1g/10g with Clause 37 1gb AN ")  \
    M(10, BX_1G, "BX 1gb")                                   \
    M(11, BX_1G_AN, "BX 1gb with Clause 37 AN")              \
    M(12, KX4_10G, "KX4 10gb No AN")                         \
    M(13, KX_1G, "KX 1gb")                                   \
    M(14, SFI_1G, "SFI 1gb")                                 \
    M(15, SFI_1G_AN, "SFI 1gb with Clause 37 AN")            \
    M(16, SFI_10G, "SFI 10gb Serial No Backplane AN")        \
    M(17, KR_10G, "KR 10gb Serial No Backplane AN")          \
    M(18, XFI_10G, "XFI 10gb Serial No Backplane AN")        \
    M(19, KR_KX4_KX, "KR/KX4/KX 1gb/10gb No 1gb AN")         \
    M(20, KR_KX4_KX_AN, "KR/KX4/KX with Clause 37 1gb AN")   \
    M(21, KR_KX4_KX_SGMII, "KR/KX4/KX/SGMII 100mb/1gb/10gb") \
    M(22, SGMII_KX, "SGMII KX 100mb/1gb")                    \
    M(23, SGMII_SFI, "SGMII SFI 100mb/1gb")                  \
    M(24, KX_BX, "KX/BX 1gb")                                \
    M(25, KX_BX_AN, "KX/BX 1gb with Clause 37 AN")

#define OXA_LINK_MODE_CODE(code, symbol, name) OXA_LINK_MODE_##symbol = code,
enum { OXA_LINK_MODE_TABLE(OXA_LINK_MODE_CODE) };
#undef OXA_LINK_MODE_CODE

#define OXA_LINK_MODE_ROWS 128
#define OXA_LINK_MODE_NAME_SIZE 128

struct _OXA_LINK_MODE_ENTRY {
    u8 InUse;  // 1 used
    u32 Code;
    char Name[OXA_LINK_MODE_NAME_SIZE];
};
extern _OXA_LINK_MODE_ENTRY Global_LinkModeStruct[OXA_LINK_MODE_ROWS];

// Registers the pair (a code already there keeps its first name; a full
// registry leaves the code unnamed) and returns the code.
u32 _OxaMakeLinkMode(u32 code, const char* name);
// The same with the name of OXA_LINK_MODE_TABLE.
u32 _OxaMakeKnownLinkMode(u32 code);
// The registered name of the code, or NULL.
const char* OxaGetLinkModeString(u32 code);

// ---- Offload capability and mode ----

// The capability mask the module set, and the mode in force; 0 for a
// handle that is not open.
u32 OxaGetOffloadCapabilities(OXA_ADAPTER_HANDLE adapter);
u32 OxaGetOffloadMode(OXA_ADAPTER_HANDLE adapter);
// TRUE when every bit asked for is in the mask, or in the mode.
BOOLEAN OxaIsOffloadCapable(OXA_ADAPTER_HANDLE adapter, u32 bits);
BOOLEAN OxaIsOffloadEnabled(OXA_ADAPTER_HANDLE adapter, u32 bits);

// ---- What the adapter structure holds ----

OXA_MAC_TYPE OxaGetMacType(OXA_ADAPTER_HANDLE adapter);
// The module's private block.
void* OxaGetAdapterInterface(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaGetAdapterLocation(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* location);
OXA_STATUS OxaGetVendorInformation(OXA_ADAPTER_HANDLE adapter, OXA_ADAPTER_VENDOR_INFO* info);
// The adapter's EEPROM record, filled by the module on first use.
OXA_EEPROM_INFO* OxaGetEepromInfo(OXA_ADAPTER_HANDLE adapter);
// The upper half of the PHY identifier (0 when it cannot be read).
OXA_STATUS OxaGetPhyVendor(OXA_ADAPTER_HANDLE adapter, u16* vendor);
// The transmit method for direction 1, else the receive method.
u32 OxaGetCurrentResourceMethod(OXA_ADAPTER_HANDLE adapter, u8 direction);
_OXA_TRANSMIT_POOL* OxaGetGenericTxControlPointer(OXA_ADAPTER_HANDLE adapter);
// Entry index of the transmit-buffer pool, NULL outside it.
_OXA_TRANSMIT_BUFFER* OxaGetTxBuffer(OXA_ADAPTER_HANDLE adapter, u32 index);
// The flags the adapter was opened with.
OXA_STATUS OxaGetOxaInitFlags(OXA_ADAPTER_HANDLE adapter, u32* flags);
// Rewrites the manageability CRCs (whatever that answers), then the
// checksum, whose status is returned.
OXA_STATUS OxaUpdateEepromChecksumAndCrc(OXA_ADAPTER_HANDLE adapter);
// The outcome of a family's write of one EEPROM word: a write the part
// took (written, OXA_SUCCESS) counts only when the word reads back as value.
OXA_STATUS _OxaCheckEepromWordWritten(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value, OXA_STATUS written);
// Clears the adapter's in-use mark in the driver.
OXA_STATUS OxaMarkAdapterNotInUse(OXA_ADAPTER_HANDLE adapter);

BOOLEAN OxaHasInterruptOccurred(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaInitializeInterrupts(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaUninitializeInterrupts(OXA_ADAPTER_HANDLE adapter);

// ---- Devices without a handle ----

BOOLEAN OxaIsSupportedDeviceLocation(const OXA_DEVICE_LOCATION* location);
// The first module (0-9) that supports the device; -1 for none.
i32 OxaGetDeviceFamily(const OXA_DEVICE_LOCATION* location);
BOOLEAN OxaIsSupportedDevice(const PCI_DEVICE* device);
// Turns memory space and bus mastering on in the command register, and I/O
// space with ioEnable 1; writes it only when that changes it.
OXA_STATUS OxaSetUpCommandRegister(const OXA_DEVICE_LOCATION* location, u8 ioEnable);
BOOLEAN OxaIsEmbeddedDevice(const PCI_DEVICE* device);
// Lays the identifiers of info over the image, except those given as
// 0xFFFF (0xFF for the revision).
OXA_STATUS OxaModifyPciDeviceStructure(PCI_DEVICE* device, const OXA_ADAPTER_VENDOR_INFO* info);
BOOLEAN OxaIsAsfDevice(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaGetMultipleReceiveQueueConfig(OXA_ADAPTER_HANDLE adapter, void* config);
OXA_STATUS OxaConfigureMultipleReceiveQueues(OXA_ADAPTER_HANDLE adapter, void* config);

// ---- Operating-system side (linux/library/linuxdevice_i.cpp) ----

// The adapter's record of what its open did to the operating system.
struct _OXA_OS_ADAPTER_CONTEXT {
    u8 InterfaceDown;        // 1 when this open took the port's interface down
    u8 InUseMark;            // the last mark value sent to the driver (1 marked)
    OXA_UPTR KernelContext;  // kernel address of the kernel context block
    OXA_UPTR DeviceHandle;   // the driver's handle from the region request
};

#define OXA_KERNEL_CONTEXT_SIGNATURE 0xA5BABA5Au

// The block shared with the kernel driver for its interrupt handling,
// written once after a successful open. The register window is
// pointer-wide, so the 64-bit block is 24 bytes.
struct _OXA_KERNEL_DEVICE_CONTEXT {
    u32 Signature;
    u32 InterruptState;  // low byte: the interrupt flag, set by the driver
    OXA_UPTR RegisterWindow;
    u32 InterruptLine;  // low byte of configuration dword 15
    u32 MacType;
};

OXA_STATUS _OxaInitializeAdapterOs(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record,
                                   OXA_ADAPTER_HANDLE adapter, u32 flags);
// Frees the OS context and its kernel block, undoing nothing else.
void _OxaFreeAdapterContextOs(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPostInitializeAdapterOs(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaFillDeviceContext(OXA_ADAPTER_HANDLE adapter, u32 location0, u32 location1, u32 location2, u32 location3,
                                 _OXA_OS_ADAPTER_CONTEXT* context);
OXA_STATUS _OxaReleaseAdapterOs(OXA_ADAPTER_HANDLE adapter);

// The adapter lock: one per adapter (every function of a PCI device, which
// share its NVM and flash), held across processes for as long as this
// process has a function of the device open. The first take waits a
// bounded time for another process to give it back: 0, or "Adapter is
// already in use". Takes and gives count per process; the last give frees
// it. Forgetting drops every lock without counting.
OXA_STATUS _OxaLockAdapterOs(const OXA_DEVICE_LOCATION* location);
void _OxaUnlockAdapterOs(const OXA_DEVICE_LOCATION* location);
void _OxaForgetAdapterLocksOs(void);

OXA_STATUS _OxaUnloadDeviceDriverOs(OXA_ADAPTER_HANDLE adapter);
u8 _OxaReloadDeviceDriverOs(OXA_ADAPTER_HANDLE adapter);

// The interface (eth0 to eth127) whose bus information names the location;
// its name goes to name (at least 16 bytes). "Invalid PCI Slot" when none.
OXA_STATUS _OxaScanDevicesForMatchingLocation(u32 location0, u32 location1, u32 location2, u32 location3, char* name);
// The bus, device/function and segment of an interface's bus information,
// into the first two words of out. Bus information not of the form
// SSSS:BB:DD.F or BB:DD.F gives "Invalid PCI Slot".
OXA_STATUS _OxaGetDeviceFromName(const char* name, int socket, OXA_DEVICE_LOCATION* out);
u64 _OxaLinuxAsciiToHex(const char* text);

BOOLEAN _OxaIsLinuxDriverUp(const char* name);
OXA_STATUS _OxaUpLinuxDriver(const char* name);
OXA_STATUS _OxaDownLinuxDriver(const char* name);

// Interrupt hook of the kernel driver for the adapter (request 0x803).
OXA_STATUS _OxaInitializeInterruptsOs(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaUninitializeInterruptsOs(OXA_ADAPTER_HANDLE adapter);
u8 _OxaHasInterruptOccurredOs(OXA_ADAPTER_HANDLE adapter);

OXA_UPTR _OxaAllocateMemoryNonPagedOs(OXA_ADAPTER_HANDLE adapter, u32 size, u32 alignment, u64* physical);
void _OxaFreeMemoryNonPagedOs(OXA_ADAPTER_HANDLE adapter, OXA_UPTR address);

BOOLEAN _LinuxOxaIsAdapterIscsiBoot(const OXA_DEVICE_LOCATION* location);
