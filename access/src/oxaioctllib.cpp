// The requests of the kernel driver, one thin wrapper each (see oxaioctllib.h).
#include "oxaioctllib.h"

#include "linux/library/oxaplatform.h"
#include "oxacodes.h"
#include "oxadebug.h"

#include <cstdlib>
#include <cstring>

i32 Global_OxaDeviceFileDescriptor = -1;

namespace {

// A request block on the caller's stack: zeroed as a whole, so that every
// field the wrapper does not set, padding included, goes out as 0.
template <typename PAYLOAD>
struct OxaRequest {
    _OXA_IOCTL_BLOCK<PAYLOAD> block;
    PAYLOAD& p = block.Payload;

    explicit OxaRequest(u32 functionId) {
        memset(&block, 0, sizeof(block));
        block.Header.FunctionId = functionId;
        block.Header.Reserved = 0;
        block.Header.InputSize = OxaIoctlInputSize<PAYLOAD>();
    }
    OxaRequest(const OxaRequest&) = delete;
    OxaRequest& operator=(const OxaRequest&) = delete;
};

// Sends a block while connected. Returns the value of ioctl, or 0 when
// nothing was sent (the block then keeps its presets).
int _OxaSendRequest(u32 request, void* block) {
    if (Global_OxaDeviceFileDescriptor == -1) {
        return 0;
    }
    return OxaPlatIoctl(Global_OxaDeviceFileDescriptor, request, block);
}

template <typename PAYLOAD>
int _OxaSend(u32 request, OxaRequest<PAYLOAD>& r) {
    return _OxaSendRequest(request, &r.block);
}

bool _OxaIoctlFailed(int rc) {
    return rc < 0;
}

void _OxaSetLocation(_OXA_DEVICE_LOCATION* location, u32 word0, u32 word1, u32 word2, u32 word3) {
    const u32 words[4] = {word0, word1, word2, word3};
    memcpy(location, words, sizeof(words));
}

// ---- shapes shared by several functions ----

template <typename T>
T _OxaReadPort(u32 fn, u16 port) {
    OxaRequest<_OXA_REQ_PORT_READ> r(fn);
    r.p.Port = port;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    T value;
    memcpy(&value, &r.p.Result, sizeof(value));  // the driver writes the width it means, from the slot's start
    return value;
}

template <typename T>
u8 _OxaWritePort(u32 fn, u16 port, T value) {
    OxaRequest<_OXA_REQ_PORT_WRITE> r(fn);
    r.p.Port = port;
    r.p.Value.U64 = value;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    return r.p.Result;
}

template <typename T>
T _OxaReadRegister(u32 fn, OXA_UPTR address) {
    OxaRequest<_OXA_REQ_REGISTER_READ> r(fn);
    r.p.Address = address;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    T value;
    memcpy(&value, &r.p.Result, sizeof(value));
    return value;
}

template <typename T>
u8 _OxaWriteRegister(u32 fn, OXA_UPTR address, T value) {
    OxaRequest<_OXA_REQ_REGISTER_WRITE> r(fn);
    r.p.Address = address;
    r.p.Value.U64 = value;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    return r.p.Result;
}

OXA_STATUS _OxaMapRequest(u32 fn, OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length, u32 extra,
                          bool map) {
    if (mapped == nullptr || length == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    OxaRequest<_OXA_REQ_MMAP> r(fn);
    r.p.Result = 1;
    r.p.Mapped = map ? 0 : *mapped;
    r.p.PhysicalLow = physicalLow;
    r.p.PhysicalHigh = physicalHigh;
    r.p.Length = *length;
    r.p.Extra = extra;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    if (map) {
        *mapped = r.p.Mapped;
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY,
                            "Mapped VirtualAddress = %08lX, PhysAddr = %08X, Req Len: %d, Actual Len: %d\n",
                            static_cast<unsigned long>(r.p.Mapped), physicalLow, static_cast<int>(*length),
                            static_cast<int>(r.p.Length));
    }
    return r.p.Result;
}

u64 _OxaPhysicalAddress(u32 fn, OXA_UPTR address) {
    OxaRequest<_OXA_REQ_PHYSICAL_ADDRESS> r(fn);
    r.p.Address = address;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    return r.p.Result;
}

OXA_UPTR _OxaAllocateNonPaged(u32 fn, OXA_UPTR size, u32 alignment, u32 extra, u64* physical) {
    OxaRequest<_OXA_REQ_ALLOCATE_NONPAGED> r(fn);
    r.p.Size = size;
    r.p.Alignment = alignment;
    r.p.Extra = extra;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    if (physical != nullptr) {
        *physical = r.p.Physical;
    }
    return r.p.Result;
}

u32 _OxaAtomic(u32 fn, OXA_UPTR address) {
    OxaRequest<_OXA_REQ_ATOMIC> r(fn);
    r.p.Address = address;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    return r.p.Result;
}

OXA_UPTR _OxaCopy(u32 fn, OXA_UPTR source, OXA_UPTR destination, OXA_UPTR count) {
    OxaRequest<_OXA_REQ_MEMCPY> r(fn);
    r.p.Source = source;
    r.p.Destination = destination;
    r.p.Count = count;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return destination;
    }
    return r.p.Destination;
}

OXA_STATUS _OxaInterruptRequest(u32 fn, OXA_UPTR kernelContext) {
    OxaRequest<_OXA_REQ_INTERRUPT> r(fn);
    r.p.Result.U32 = 1;
    r.p.Context = kernelContext;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_INTERRUPTS, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    return r.p.Result.U32;
}

OXA_STATUS _OxaPciExByte(u32 fn, u32 location0, u32 location1, u32 location2, u32 location3, u32 offset, u8* value) {
    OxaRequest<_OXA_REQ_PCIEX_BYTE> r(fn);
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    r.p.Offset = offset;
    r.p.Value = fn == OXA_FN_WRITE_PCIEX_BYTE ? *value : 0;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    if (fn == OXA_FN_READ_PCIEX_BYTE) {
        *value = r.p.Value;
    }
    return r.p.Result;
}

}  // namespace

// ---- Request 0x801 ----

u8 OxaReadPort8Ioctl(u16 port) {
    return _OxaReadPort<u8>(OXA_FN_READ_PORT8, port);
}
u16 OxaReadPort16Ioctl(u16 port) {
    return _OxaReadPort<u16>(OXA_FN_READ_PORT16, port);
}
u32 OxaReadPort32Ioctl(u16 port) {
    return _OxaReadPort<u32>(OXA_FN_READ_PORT32, port);
}
u8 OxaWritePort8Ioctl(u16 port, u8 value) {
    return _OxaWritePort(OXA_FN_WRITE_PORT8, port, value);
}
u8 OxaWritePort16Ioctl(u16 port, u16 value) {
    return _OxaWritePort(OXA_FN_WRITE_PORT16, port, value);
}
u8 OxaWritePort32Ioctl(u16 port, u32 value) {
    return _OxaWritePort(OXA_FN_WRITE_PORT32, port, value);
}

u8 OxaReadRegister8Ioctl(OXA_UPTR address) {
    return _OxaReadRegister<u8>(OXA_FN_READ_REGISTER8, address);
}
u16 OxaReadRegister16Ioctl(OXA_UPTR address) {
    return _OxaReadRegister<u16>(OXA_FN_READ_REGISTER16, address);
}
u32 OxaReadRegister32Ioctl(OXA_UPTR address) {
    return _OxaReadRegister<u32>(OXA_FN_READ_REGISTER32, address);
}
u8 OxaWriteRegister8Ioctl(OXA_UPTR address, u8 value) {
    return _OxaWriteRegister(OXA_FN_WRITE_REGISTER8, address, value);
}
u8 OxaWriteRegister16Ioctl(OXA_UPTR address, u16 value) {
    return _OxaWriteRegister(OXA_FN_WRITE_REGISTER16, address, value);
}
u8 OxaWriteRegister32Ioctl(OXA_UPTR address, u32 value) {
    return _OxaWriteRegister(OXA_FN_WRITE_REGISTER32, address, value);
}

OXA_STATUS OxaMmapAddressIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length) {
    return _OxaMapRequest(OXA_FN_MMAP_ADDRESS, mapped, physicalLow, physicalHigh, length, 0, true);
}
OXA_STATUS OxaUnmapAddressIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length) {
    return _OxaMapRequest(OXA_FN_UNMAP_ADDRESS, mapped, physicalLow, physicalHigh, length, 0, false);
}
OXA_STATUS OxaMmapAddressExIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length, u32 extra) {
    return _OxaMapRequest(OXA_FN_MMAP_ADDRESS_EX, mapped, physicalLow, physicalHigh, length, extra, true);
}
OXA_STATUS OxaUnmapAddressExIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length, u32 extra) {
    return _OxaMapRequest(OXA_FN_UNMAP_ADDRESS_EX, mapped, physicalLow, physicalHigh, length, extra, false);
}

u64 OxaGetTimeStampIoctl(void) {
    OxaRequest<_OXA_REQ_TIME_STAMP> r(OXA_FN_GET_TIME_STAMP);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    return r.p.Result;
}

i32 OxaDelayMicrosecondsIoctl(u32 microseconds) {
    OxaRequest<_OXA_REQ_DELAY> r(OXA_FN_DELAY_MICROSECONDS);
    r.p.Microseconds = microseconds;
    return _OxaSend(OXA_IOCTL_OS_SERVICES, r);
}

u64 OxaGetPhysicalMemoryAddressIoctl(OXA_UPTR address) {
    return _OxaPhysicalAddress(OXA_FN_GET_PHYSICAL_ADDRESS, address);
}
u64 OxaGetPhysicalMemoryAddressExIoctl(OXA_UPTR address) {
    return _OxaPhysicalAddress(OXA_FN_GET_PHYSICAL_ADDRESS_EX, address);
}

OXA_UPTR _OxaAllocateMemoryNonPagedIoctl(OXA_UPTR size, u32 alignment, u64* physical) {
    return _OxaAllocateNonPaged(OXA_FN_ALLOCATE_NONPAGED, size, alignment, 0, physical);
}
OXA_UPTR _OxaAllocateMemoryNonPagedExIoctl(OXA_UPTR size, u32 alignment, u32 extra, u64* physical) {
    return _OxaAllocateNonPaged(OXA_FN_ALLOCATE_NONPAGED_EX, size, alignment, extra, physical);
}

void _OxaFreeMemoryNonPagedIoctl(OXA_UPTR address) {
    OxaRequest<_OXA_REQ_FREE_NONPAGED> r(OXA_FN_FREE_NONPAGED);
    r.p.Address = address;
    _OxaSend(OXA_IOCTL_OS_SERVICES, r);
}
i32 _OxaFreeMemoryNonPagedExIoctl(OXA_UPTR address, u32 extra) {
    OxaRequest<_OXA_REQ_FREE_NONPAGED> r(OXA_FN_FREE_NONPAGED_EX);
    r.p.Address = address;
    r.p.Extra = extra;
    return _OxaSend(OXA_IOCTL_OS_SERVICES, r);
}

u32 OxaAtomicIncrement32Ioctl(OXA_UPTR address) {
    return _OxaAtomic(OXA_FN_ATOMIC_INCREMENT, address);
}
u32 OxaAtomicDecrement32Ioctl(OXA_UPTR address) {
    return _OxaAtomic(OXA_FN_ATOMIC_DECREMENT, address);
}
u32 OxaAtomicTestSet32Ioctl(u32 first, u32 second, u32 third) {
    OxaRequest<_OXA_REQ_ATOMIC_TEST_SET> r(OXA_FN_ATOMIC_TEST_SET);
    r.p.Word[0] = first;
    r.p.Word[1] = second;
    r.p.Word[2] = third;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return 0;
    }
    return r.p.Result;
}

OXA_STATUS OxaDebugPrintIoctl(const char* text) {
    if (text == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS failed = OXA_STATUS_DEBUG_PRINT_FAILED();
    OxaRequest<_OXA_REQ_DEBUG_PRINT> r(OXA_FN_DEBUG_PRINT);
    r.p.Result = failed;
    // The text field keeps its terminating NUL: the driver reads a string.
    strncpy(r.p.Text, text, OXA_DEBUG_PRINT_TEXT_SIZE - 1);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return failed;
    }
    return r.p.Result;
}

i32 _OxaEnableDebugPrintIoctl(u8 on) {
    OxaRequest<_OXA_REQ_ENABLE_DEBUG_PRINT> r(OXA_FN_ENABLE_DEBUG_PRINT);
    r.p.On = on;
    return _OxaSend(OXA_IOCTL_OS_SERVICES, r);
}

OXA_UPTR OxaKMemsetIoctl(u32 value, OXA_UPTR destination, OXA_UPTR count) {
    OxaRequest<_OXA_REQ_KMEMSET> r(OXA_FN_KMEMSET);
    r.p.Value = value;
    r.p.Destination = destination;
    r.p.Count = count;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_OS_SERVICES, r))) {
        return destination;
    }
    return r.p.Destination;
}
OXA_UPTR OxaKtoUMemcpyIoctl(OXA_UPTR source, OXA_UPTR destination, OXA_UPTR count) {
    return _OxaCopy(OXA_FN_KTOU_MEMCPY, source, destination, count);
}
OXA_UPTR OxaKtoKMemcpyIoctl(OXA_UPTR source, OXA_UPTR destination, OXA_UPTR count) {
    return _OxaCopy(OXA_FN_KTOK_MEMCPY, source, destination, count);
}
OXA_UPTR OxaUtoKMemcpyIoctl(OXA_UPTR source, OXA_UPTR destination, OXA_UPTR count) {
    return _OxaCopy(OXA_FN_UTOK_MEMCPY, source, destination, count);
}

// ---- Request 0x802 ----

u16 _OxaReadPciDeviceCountIoctl(void) {
    OxaRequest<_OXA_REQ_PCI_DEVICE_COUNT> r(OXA_FN_PCI_DEVICE_COUNT);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_PCI_CONFIG, r))) {
        return 0;
    }
    return r.p.Result;
}

OXA_STATUS _OxaReadPciDeviceIoctl(u16 capacity, OXA_DEVICE_LOCATION* list) {
    if (list == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    // The list is variable in length, so this block lives on the heap.
    const size_t blockSize = OXA_PCI_DEVICE_LIST_BLOCK_SIZE(capacity);
    u8* block = static_cast<u8*>(calloc(1, blockSize));
    if (block == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_IOCTL_HEADER header = {};
    header.FunctionId = OXA_FN_PCI_DEVICE_LIST;
    header.Reserved = 0;
    header.InputSize = OXA_PCI_DEVICE_LIST_INPUT_SIZE(capacity);
    memcpy(block, &header, sizeof(header));
    u8* payload = block + OXA_IOCTL_HEADER_SIZE;
    const u16 capacityField = capacity;
    memcpy(payload + offsetof(_OXA_REQ_PCI_DEVICE_LIST, Capacity), &capacityField, sizeof(capacityField));

    OXA_STATUS result;
    if (_OxaIoctlFailed(_OxaSendRequest(OXA_IOCTL_PCI_CONFIG, block))) {
        result = OXA_STATUS_IOCTL_FAILED();
    } else {
        memcpy(&result, payload + offsetof(_OXA_REQ_PCI_DEVICE_LIST, Result), sizeof(result));
        if (result == OXA_SUCCESS && capacity != 0) {
            memcpy(list, payload + offsetof(_OXA_REQ_PCI_DEVICE_LIST, Locations),
                   sizeof(OXA_DEVICE_LOCATION) * capacity);
        }
    }
    free(block);
    return result;
}

OXA_STATUS _OxaFillPciConfigSpecIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordCount,
                                      u8* config) {
    if (config == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    OxaRequest<_OXA_REQ_PCI_FILL_CONFIG> r(OXA_FN_PCI_FILL_CONFIG);
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    r.p.DwordCount = dwordCount;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_PCI_CONFIG, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    memcpy(config, r.p.Config, sizeof(r.p.Config));
    return r.p.Result;
}

OXA_STATUS _OxaOSReadPciConfig32Ioctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                      u32* value) {
    if (value == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    OxaRequest<_OXA_REQ_PCI_CONFIG32> r(OXA_FN_PCI_READ_CONFIG32);
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    r.p.DwordIndex = dwordIndex;
    const OXA_STATUS result =
        _OxaIoctlFailed(_OxaSend(OXA_IOCTL_PCI_CONFIG, r)) ? OXA_STATUS_IOCTL_FAILED() : r.p.Result;
    // A function that cannot be read looks absent, as it would on the bus.
    *value = result == OXA_SUCCESS ? r.p.Value : 0xFFFFFFFFu;
    return result;
}

OXA_STATUS _OxaOSWritePciConfig32Ioctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                       u32 value) {
    OxaRequest<_OXA_REQ_PCI_CONFIG32> r(OXA_FN_PCI_WRITE_CONFIG32);
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    r.p.DwordIndex = dwordIndex;
    r.p.Value = value;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_PCI_CONFIG, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    return r.p.Result;
}

OXA_STATUS _OxaOSWritePciConfigVariableIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                             u8 byteEnable, u32 value) {
    OxaRequest<_OXA_REQ_PCI_CONFIG_VARIABLE> r(OXA_FN_PCI_WRITE_CONFIG_VARIABLE);
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    r.p.DwordIndex = dwordIndex;
    r.p.ByteEnable = byteEnable;
    r.p.Value = value;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_PCI_CONFIG, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    return r.p.Result;
}

// ---- Request 0x803 ----

OXA_STATUS _OxaInitializeInterruptsOs(OXA_UPTR kernelContext) {
    return _OxaInterruptRequest(OXA_FN_INITIALIZE_INTERRUPTS, kernelContext);
}
OXA_STATUS _OxaUninitializeInterruptsOs(OXA_UPTR kernelContext) {
    return _OxaInterruptRequest(OXA_FN_UNINITIALIZE_INTERRUPTS, kernelContext);
}

// ---- Request 0x804 ----

BOOLEAN _OxaIsAdapterInUse(u32 location0, u32 location1, u32 location2, u32 location3) {
    OxaRequest<_OXA_REQ_ADAPTER_IN_USE> r(OXA_FN_IS_ADAPTER_IN_USE);
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return FALSE;
    }
    return r.p.Result;
}

BOOLEAN _OxaMarkAdapterInUse(u32 location0, u32 location1, u32 location2, u32 location3, u8 mark) {
    OxaRequest<_OXA_REQ_ADAPTER_IN_USE> r(OXA_FN_MARK_ADAPTER_IN_USE);
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    r.p.Mark = mark;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return FALSE;
    }
    return r.p.Result;
}

OXA_STATUS _OxaRequestPciRegionsIoctl(u32 location0, u32 location1, u32 location2, u32 location3,
                                      _OXA_IOCTL_RESOURCE* resources, OXA_UPTR* deviceHandle) {
    OxaRequest<_OXA_REQ_PCI_REGIONS> r(OXA_FN_REQUEST_REGIONS);
    r.p.Result = 1;
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    if (resources != nullptr) {
        memcpy(resources, r.p.Resources, sizeof(r.p.Resources));
    }
    if (deviceHandle != nullptr) {
        *deviceHandle = r.p.DeviceHandle;
    }
    return r.p.Result;
}

void _OxaReleasePciRegionsIoctl(u32 location0, u32 location1, u32 location2, u32 location3, OXA_UPTR deviceHandle) {
    OxaRequest<_OXA_REQ_PCI_REGIONS> r(OXA_FN_RELEASE_REGIONS);
    r.p.Result = 1;
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    r.p.DeviceHandle = deviceHandle;
    _OxaSend(OXA_IOCTL_DRIVER, r);
}

u32 _OxaDriverGetReferenceCount(void) {
    OxaRequest<_OXA_REQ_REFERENCE_COUNT> r(OXA_FN_GET_REFERENCE_COUNT);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return 0;
    }
    return r.p.Value;
}

u32 _OxaDriverIncrementReferenceCount(void) {
    OxaRequest<_OXA_REQ_REFERENCE_COUNT> r(OXA_FN_INCREMENT_REFERENCE_COUNT);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return 0;
    }
    return r.p.Value;
}

void _OxaDriverDecrementReferenceCount(void) {
    OxaRequest<_OXA_REQ_REFERENCE_COUNT> r(OXA_FN_DECREMENT_REFERENCE_COUNT);
    _OxaSend(OXA_IOCTL_DRIVER, r);
}

OXA_STATUS _OxaFillDeviceResourceIoctl(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record) {
    if (record == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    OxaRequest<_OXA_REQ_FILL_DEVICE_RESOURCES> r(OXA_FN_FILL_DEVICE_RESOURCES);
    r.p.Result = 1;
    _OxaSetLocation(&r.p.Location, location0, location1, location2, location3);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    for (const _OXA_IOCTL_RESOURCE& entry : r.p.Resources) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "The Ioresource returned %08x'%08x, of type %d",
                            entry.AddressHigh, entry.AddressLow, static_cast<int>(entry.Type));
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "The Status from the ioctl returned  %d",
                        static_cast<int>(r.p.Result));
    if (r.p.Result != OXA_SUCCESS) {
        return r.p.Result;
    }
    u32 count = 0;
    for (const _OXA_IOCTL_RESOURCE& entry : r.p.Resources) {
        const u64 base = (static_cast<u64>(entry.AddressHigh) << 32) | entry.AddressLow;
        if (base == 0) {
            continue;
        }
        record->Resources[count].Type = entry.Type;
        record->Resources[count].Base = base;
        count++;
    }
    if (count != record->ResourceCount) {
        OxaMaskedDebugPrint(OXA_DEBUG_FAILURES,
                            "The PCi BAR resource count and the system resource count do not match\n");
        record->ResourceCount = count;
    }
    return r.p.Result;
}

OXA_STATUS OxaGetDriverVersion(char* version) {
    if (version == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS failed = OXA_STATUS_INIT_FAILED();
    OxaRequest<_OXA_REQ_DRIVER_VERSION> r(OXA_FN_GET_DRIVER_VERSION);
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return OXA_STATUS_IOCTL_FAILED();
    }
    if (r.p.Text[0] == '\0') {
        return failed;
    }
    strncpy(version, r.p.Text, OXA_DRIVER_VERSION_SIZE);
    return OXA_SUCCESS;
}

OXA_UPTR _OxaAllocateMemoryNonPagedPciIoctl(OXA_UPTR device, OXA_UPTR size, u32 alignment, u64* physical) {
    OxaRequest<_OXA_REQ_ALLOCATE_NONPAGED_PCI> r(OXA_FN_ALLOCATE_NONPAGED_PCI);
    r.p.Device = device;
    r.p.Size = size;
    r.p.Alignment = alignment;
    if (_OxaIoctlFailed(_OxaSend(OXA_IOCTL_DRIVER, r))) {
        return 0;
    }
    if (physical != nullptr) {
        *physical = r.p.Physical;
    }
    return r.p.Result;
}

void _OxaFreeMemoryNonPagedPciIoctl(OXA_UPTR device, OXA_UPTR address, u32 physicalLow, u32 physicalHigh,
                                    OXA_UPTR size) {
    OxaRequest<_OXA_REQ_FREE_NONPAGED_PCI> r(OXA_FN_FREE_NONPAGED_PCI);
    r.p.Device = device;
    r.p.Address = address;
    r.p.PhysicalLow = physicalLow;
    r.p.PhysicalHigh = physicalHigh;
    r.p.Size = size;
    _OxaSend(OXA_IOCTL_DRIVER, r);
}

OXA_STATUS _OxaOsReadPciExByteIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 offset, u8* value) {
    if (value == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaPciExByte(OXA_FN_READ_PCIEX_BYTE, location0, location1, location2, location3, offset, value);
}

OXA_STATUS _OxaOsWritePciExByteIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 offset, u8 value) {
    if (offset > 4095) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaPciExByte(OXA_FN_WRITE_PCIEX_BYTE, location0, location1, location2, location3, offset, &value);
}
