// Operating-system services on Linux: the device-memory mode, direct
// mappings of /dev/mem, DMA memory, register access, sleeps, the monotonic
// clock, the periodic timer, locks and system facts. Every contact with the
// system goes through the platform seam.
#include "../../oxaos.h"

#include "../../oxacodes.h"
#include "../../oxadebug.h"
#include "../../oxaioctllib.h"
#include "oxaplatform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>

u8 Global_TryMapUserSpace = 0;
u8 Global_CanMapUserSpace = 0;
i32 Global_DevMemFilePtr = 0;

_OXA_MEMORY_MAP_ENTRY Global_LinuxMemoryMapTable[OXA_OS_TABLE_ROWS];
_OXA_NONPAGED_MEMORY_ENTRY Global_LinuxNonPagedMemoryTable[OXA_OS_TABLE_ROWS];
_OXA_DMA_PCI_MEMORY_ENTRY Global_LinuxDmaPciMemoryTable[OXA_OS_TABLE_ROWS];
_OXA_TIMER_OBJECT Global_TimerObjects;

static u32 Global_LogicalCpuCount = 0;

void _OxaClearOsTables(void) {
    memset(Global_LinuxMemoryMapTable, 0, sizeof(Global_LinuxMemoryMapTable));
    memset(Global_LinuxNonPagedMemoryTable, 0, sizeof(Global_LinuxNonPagedMemoryTable));
    memset(Global_LinuxDmaPciMemoryTable, 0, sizeof(Global_LinuxDmaPciMemoryTable));
    memset(&Global_TimerObjects, 0, sizeof(Global_TimerObjects));
}

static bool _OxaDirectMapping(void) {
    return Global_CanMapUserSpace && Global_DevMemFilePtr > 0;
}

static u64 _OxaPhysical(u32 low, u32 high) {
    return (static_cast<u64>(high) << 32) | low;
}

// ---- Mapping ----

BOOLEAN OxaCanMapMemoryToUserSpace(void) {
    if (Global_DevMemFilePtr < 1) {
        if (!Global_TryMapUserSpace) {
            return FALSE;
        }
        Global_DevMemFilePtr = OxaPlatOpen("/dev/mem", O_RDWR);
        if (Global_DevMemFilePtr < 0) {
            Global_DevMemFilePtr = -1;
            OxaMaskedDebugPrint(OXA_DEBUG_FAILURES, "Error opening /dev/mem, errno=%d \n", errno);
            return FALSE;
        }
        return TRUE;
    }
    return Global_TryMapUserSpace ? TRUE : FALSE;
}

void OxaDisableMapMemoryToUserSpace(void) {
    if (Global_DevMemFilePtr > 0) {
        OxaPlatClose(Global_DevMemFilePtr);
    }
    Global_DevMemFilePtr = 0;
    Global_TryMapUserSpace = 0;
    Global_CanMapUserSpace = 0;
}

OXA_STATUS OxaMmapAddress(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length) {
    if (mapped == nullptr || length == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaDirectMapping()) {
        return OxaMmapAddressIoctl(mapped, physicalLow, physicalHigh, length);
    }
    const long pageSize = OxaPlatPageSize();
    OxaMaskedDebugPrint(OXA_DEBUG_KERNEL, "MMAP The page size is %d\n", static_cast<int>(pageSize));
    _OXA_MEMORY_MAP_ENTRY* row = nullptr;
    for (_OXA_MEMORY_MAP_ENTRY& entry : Global_LinuxMemoryMapTable) {
        if (!entry.InUse) {
            row = &entry;
            break;
        }
    }
    if (row == nullptr || pageSize <= 0) {
        return OXA_STATUS_NOT_MAPPED();
    }
    // The whole 64-bit physical address: a window above 4 GiB must not be
    // mapped from its low half.
    const u64 physical = _OxaPhysical(physicalLow, physicalHigh);
    const u64 offset = physical % static_cast<u64>(pageSize);
    const OXA_UPTR mappedLength = *length + static_cast<OXA_UPTR>(offset);
    if (mappedLength < *length) {
        // The length wraps with the page offset: what could be mapped is
        // a few bytes, not the range the caller would then touch.
        return OXA_STATUS_NOT_MAPPED();
    }
    void* base = OxaPlatMmap(mappedLength, PROT_READ | PROT_WRITE, MAP_SHARED, Global_DevMemFilePtr, physical - offset);
    if (base == MAP_FAILED) {
        OxaMaskedDebugPrint(OXA_DEBUG_FAILURES, "MMAP failure, errno=%d\n", errno);
        return OXA_STATUS_NOT_MAPPED();
    }
    row->InUse = 1;
    row->Base = reinterpret_cast<OXA_UPTR>(base);
    row->Returned = row->Base + static_cast<OXA_UPTR>(offset);
    row->PhysicalLow = physicalLow;
    row->PhysicalHigh = physicalHigh;
    row->PageSize = static_cast<u32>(pageSize);
    row->Length = mappedLength;
    *mapped = row->Returned;
    return OXA_SUCCESS;
}

OXA_STATUS OxaUnmapAddress(OXA_UPTR mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR length) {
    if (!Global_CanMapUserSpace) {
        return OxaUnmapAddressIoctl(&mapped, physicalLow, physicalHigh, &length);
    }
    for (_OXA_MEMORY_MAP_ENTRY& entry : Global_LinuxMemoryMapTable) {
        if (entry.InUse && entry.Returned == mapped) {
            if (OxaPlatMunmap(reinterpret_cast<void*>(entry.Base), entry.Length) != 0) {
                return OXA_STATUS_MAPPING_FAILED();
            }
            memset(&entry, 0, sizeof(entry));
            return OXA_SUCCESS;
        }
    }
    return OXA_INVALID_PARAMETER;
}

u64 OxaGetPhysicalMemoryAddress(OXA_UPTR address) {
    if (!Global_CanMapUserSpace) {
        return OxaGetPhysicalMemoryAddressIoctl(address);
    }
    for (const _OXA_MEMORY_MAP_ENTRY& entry : Global_LinuxMemoryMapTable) {
        if (entry.InUse && entry.Returned == address) {
            return _OxaPhysical(entry.PhysicalLow, entry.PhysicalHigh);
        }
    }
    return 0;
}

// ---- DMA memory ----

OXA_UPTR _OxaAllocateMemoryNonPaged(u32 size, u32 alignment, u64* physical, const char* /*file*/, u32 /*line*/) {
    if (size > OXA_MAX_NONPAGED_SIZE) {
        return 0;
    }
    if (!Global_CanMapUserSpace) {
        return _OxaAllocateMemoryNonPagedIoctl(size, alignment, physical);
    }
    _OXA_NONPAGED_MEMORY_ENTRY* row = nullptr;
    for (_OXA_NONPAGED_MEMORY_ENTRY& entry : Global_LinuxNonPagedMemoryTable) {
        if (!entry.InUse) {
            row = &entry;
            break;
        }
    }
    if (row == nullptr) {
        return 0;
    }
    u64 blockPhysical = 0;
    row->KernelAddress = _OxaAllocateMemoryNonPagedIoctl(size, alignment, &blockPhysical);
    if (row->KernelAddress == 0) {
        return 0;
    }
    OXA_UPTR process = 0;
    OXA_UPTR length = size;
    if (OxaMmapAddress(&process, static_cast<u32>(blockPhysical), static_cast<u32>(blockPhysical >> 32), &length) !=
        OXA_SUCCESS) {
        _OxaFreeMemoryNonPagedIoctl(row->KernelAddress);
        row->KernelAddress = 0;
        return 0;
    }
    row->InUse = 1;
    row->ProcessAddress = process;
    if (physical != nullptr) {
        *physical = blockPhysical;
    }
    return process;
}

void _OxaFreeMemoryNonPaged(OXA_UPTR address, const char* /*file*/, u32 /*line*/) {
    if (address == 0) {
        return;
    }
    if (!Global_CanMapUserSpace) {
        _OxaFreeMemoryNonPagedIoctl(address);
        return;
    }
    for (_OXA_NONPAGED_MEMORY_ENTRY& entry : Global_LinuxNonPagedMemoryTable) {
        if (entry.InUse && entry.ProcessAddress == address) {
            OxaUnmapAddress(entry.ProcessAddress, 0, 0, 0);
            _OxaFreeMemoryNonPagedIoctl(entry.KernelAddress);
            memset(&entry, 0, sizeof(entry));
            return;
        }
    }
}

OXA_UPTR _OxaAllocateMemoryNonPagedPci(OXA_UPTR device, u32 size, u32 alignment, u64* physical, const char* /*file*/,
                                       u32 /*line*/) {
    if (size > OXA_MAX_NONPAGED_SIZE) {
        return 0;
    }
    for (_OXA_DMA_PCI_MEMORY_ENTRY& entry : Global_LinuxDmaPciMemoryTable) {
        if (entry.InUse) {
            continue;
        }
        u64 blockPhysical = 0;
        entry.KernelAddress = _OxaAllocateMemoryNonPagedPciIoctl(device, size, alignment, &blockPhysical);
        if (entry.KernelAddress == 0) {
            continue;
        }
        entry.InUse = 1;
        entry.PhysicalLow = static_cast<u32>(blockPhysical);
        entry.PhysicalHigh = static_cast<u32>(blockPhysical >> 32);
        entry.Size = size;
        if (physical != nullptr) {
            *physical = blockPhysical;
        }
        return entry.KernelAddress;
    }
    return 0;
}

void _OxaFreeMemoryNonPagedPci(OXA_UPTR device, OXA_UPTR address) {
    if (address == 0) {
        return;
    }
    for (_OXA_DMA_PCI_MEMORY_ENTRY& entry : Global_LinuxDmaPciMemoryTable) {
        if (entry.InUse && entry.KernelAddress == address) {
            _OxaFreeMemoryNonPagedPciIoctl(device, address, entry.PhysicalLow, entry.PhysicalHigh, entry.Size);
            memset(&entry, 0, sizeof(entry));
            return;
        }
    }
}

// ---- Registers: directly on a /dev/mem mapping, else through the driver ----

u8 OxaReadRegister8(OXA_UPTR address) {
    return _OxaDirectMapping() ? static_cast<u8>(OxaPlatMmioRead(address, 1)) : OxaReadRegister8Ioctl(address);
}
u16 OxaReadRegister16(OXA_UPTR address) {
    return _OxaDirectMapping() ? static_cast<u16>(OxaPlatMmioRead(address, 2)) : OxaReadRegister16Ioctl(address);
}
u32 OxaReadRegister32(OXA_UPTR address) {
    return _OxaDirectMapping() ? OxaPlatMmioRead(address, 4) : OxaReadRegister32Ioctl(address);
}

u32 OxaWriteRegister8(OXA_UPTR address, u8 value) {
    if (_OxaDirectMapping()) {
        OxaPlatMmioWrite(address, 1, value);
        return 0;
    }
    return OxaWriteRegister8Ioctl(address, value);
}
u32 OxaWriteRegister16(OXA_UPTR address, u16 value) {
    if (_OxaDirectMapping()) {
        OxaPlatMmioWrite(address, 2, value);
        return 0;
    }
    return OxaWriteRegister16Ioctl(address, value);
}
u32 OxaWriteRegister32(OXA_UPTR address, u32 value) {
    if (_OxaDirectMapping()) {
        OxaPlatMmioWrite(address, 4, value);
        return 0;
    }
    return OxaWriteRegister32Ioctl(address, value);
}

// ---- Time ----

void OxaDelayMilliseconds(u32 milliseconds) {
    for (u32 i = 0; i < milliseconds; i++) {
        OxaPlatSleepMicroseconds(1000);
    }
}

u64 OxaGetTimeStamp(void) {
    u64 nanoseconds = 0;
    if (OxaPlatMonotonicNs(&nanoseconds) != 0) {
        return 0;
    }
    return nanoseconds;
}

void _OxaLinuxBeginTimerCallbackLoop(int /*signalNumber*/) {
    if (Global_TimerObjects.Callback != nullptr) {
        Global_TimerObjects.Callback(Global_TimerObjects.Context);
    }
}

void _OxaLinuxDoNothingTimerCallback(int /*signalNumber*/) {}

OXA_STATUS OxaRegisterTimerCallback(OXA_TIMER_CALLBACK callback, u32* periodMilliseconds, void* context, u32* handle) {
    if (periodMilliseconds == nullptr || handle == nullptr || callback == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    if (Global_TimerObjects.Active) {
        return OXA_STATUS_TIMER_CALLBACK();
    }
    const u32 period = *periodMilliseconds;
    Global_TimerObjects.Callback = callback;
    Global_TimerObjects.Context = context;
    Global_TimerObjects.Time.it_interval.tv_sec = period / 1000;
    Global_TimerObjects.Time.it_interval.tv_usec = (period % 1000) * 1000;
    Global_TimerObjects.Time.it_value = Global_TimerObjects.Time.it_interval;
    Global_TimerObjects.Active = 1;
    // The handler is in place before the timer can fire: SIGALRM's default
    // action ends the process.
    OxaPlatSetAlarmHandler(_OxaLinuxBeginTimerCallbackLoop);
    if (OxaPlatSetRealIntervalTimer(&Global_TimerObjects.Time) != 0) {
        // Nothing runs, so nothing may look registered: a later register
        // would be refused for good.
        OxaPlatSetAlarmHandler(_OxaLinuxDoNothingTimerCallback);
        memset(&Global_TimerObjects, 0, sizeof(Global_TimerObjects));
        return OXA_INVALID_PARAMETER;
    }
    *handle = Global_TimerObjects.Active;
    return OXA_SUCCESS;
}

OXA_STATUS OxaUnregisterTimerCallback(u32 handle) {
    if (handle != Global_TimerObjects.Active) {
        return OXA_STATUS_TIMER_CALLBACK();
    }
    const long intervalMicroseconds = Global_TimerObjects.Time.it_interval.tv_usec;
    memset(&Global_TimerObjects.Time, 0, sizeof(Global_TimerObjects.Time));
    Global_TimerObjects.Active = 0;
    OXA_STATUS status = OXA_SUCCESS;
    if (OxaPlatSetRealIntervalTimer(&Global_TimerObjects.Time) != 0) {
        status = OXA_STATUS_TIMER_CALLBACK();
    }
    // Let a signal already on its way arrive while the handler still stands.
    OxaDelayMilliseconds(static_cast<u32>(intervalMicroseconds / 1000) + 11);
    OxaPlatSetAlarmHandler(_OxaLinuxDoNothingTimerCallback);
    return status;
}

// ---- Locks ----

void OxaInitializeSpinLock(OXA_SPIN_LOCK* lock) {
    pthread_mutex_init(lock, nullptr);
}
void OxaAcquireSpinLock(OXA_SPIN_LOCK* lock) {
    pthread_mutex_lock(lock);
}
void OxaReleaseSpinLock(OXA_SPIN_LOCK* lock) {
    pthread_mutex_unlock(lock);
}
void OxaFreeSpinLock(OXA_SPIN_LOCK* lock) {
    pthread_mutex_destroy(lock);
}

// ---- System ----

u32 OxaGetLogicalCpuCount(void) {
    if (Global_LogicalCpuCount == 0) {
        const long count = OxaPlatConfiguredCpuCount();
        Global_LogicalCpuCount = count > 0 ? static_cast<u32>(count) : 1;
    }
    return Global_LogicalCpuCount;
}

void OxaRebootSystem(void) {
    const char* const argv[] = {"reboot", nullptr};
    OxaPlatRun(argv);
}

void _OxaClearScreen(void) {
    const char* const argv[] = {"clear", nullptr};
    OxaPlatRun(argv);
}
