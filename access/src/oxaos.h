// Operating-system services of the library: heap and DMA memory, mapping of
// physical ranges, copies, register and port access, delays and time
// stamps, the periodic timer, locks, atomics, inline "threads" and a few
// system facts.
//
// Device memory is reached one of two ways, fixed at process start: with
// user mapping in force (MAP_USER_MODE=1 and /dev/mem opened) physical
// memory is mapped through /dev/mem and touched directly; otherwise every
// access is a request to the kernel driver. A "kernel address" is the
// driver's address of a DMA block in the second case and the block's process
// address in the first; the copy and fill services take either.
#pragma once

#include "oxatypes.h"

#include <pthread.h>
#include <sys/time.h>

// ---- Device-memory mode (set by start-up) ----

extern u8 Global_TryMapUserSpace;  // 1 when MAP_USER_MODE is exactly "1"
extern u8 Global_CanMapUserSpace;  // 1 when user mapping is in force
extern i32 Global_DevMemFilePtr;   // /dev/mem descriptor; 0 none, -1 after a failed open

// ---- Process-wide tables, searched linearly ----

#define OXA_OS_TABLE_ROWS 50000

// One direct mapping of /dev/mem.
struct _OXA_MEMORY_MAP_ENTRY {
    u32 InUse;
    OXA_UPTR Returned;  // Base plus the page offset of the physical address
    OXA_UPTR Base;      // what mmap returned
    u32 PhysicalLow;
    u32 PhysicalHigh;
    u32 PageSize;
    OXA_UPTR Length;  // the asked length plus the page offset
};

// One DMA block mapped into the process while user mapping is on.
struct _OXA_NONPAGED_MEMORY_ENTRY {
    u32 InUse;
    OXA_UPTR KernelAddress;
    OXA_UPTR ProcessAddress;
};

// One DMA block allocated for a PCI device.
struct _OXA_DMA_PCI_MEMORY_ENTRY {
    u32 InUse;
    OXA_UPTR KernelAddress;
    u32 PhysicalLow;
    u32 PhysicalHigh;
    u32 Size;
};

typedef void (*OXA_TIMER_CALLBACK)(void* context);

// The process's one periodic timer.
struct _OXA_TIMER_OBJECT {
    OXA_TIMER_CALLBACK Callback;
    u32 Active;             // 1 while running; also the handle value
    struct itimerval Time;  // interval, then first expiry
    void* Context;
};

extern _OXA_MEMORY_MAP_ENTRY Global_LinuxMemoryMapTable[OXA_OS_TABLE_ROWS];
extern _OXA_NONPAGED_MEMORY_ENTRY Global_LinuxNonPagedMemoryTable[OXA_OS_TABLE_ROWS];
extern _OXA_DMA_PCI_MEMORY_ENTRY Global_LinuxDmaPciMemoryTable[OXA_OS_TABLE_ROWS];
extern _OXA_TIMER_OBJECT Global_TimerObjects;

// Clears the mapping, DMA and PCI DMA tables and the timer record (start-up).
void _OxaClearOsTables(void);

// ---- Memory ----

// Zero-filled heap memory, NULL on failure. file and line name the caller.
// While Global_OxaFailAllocations is above 0 each request fails and counts
// it down, once Global_OxaAllocationsBeforeFailure more have succeeded (a
// hook for the tests of the failure paths). Global_OxaLiveAllocations
// counts the blocks handed out and not yet freed.
extern u32 Global_OxaFailAllocations;
extern u32 Global_OxaAllocationsBeforeFailure;
extern u32 Global_OxaLiveAllocations;
void* _OxaAllocateMemory(u32 size, const char* file, u32 line);
void _OxaFreeMemory(void* pointer, const char* file, u32 line);
u32 OxaGetMaximumContiguousAllocationSize(void);

// The largest DMA block the library asks for.
#define OXA_MAX_NONPAGED_SIZE 0x20000u

OXA_UPTR _OxaAllocateMemoryNonPaged(u32 size, u32 alignment, u64* physical, const char* file, u32 line);
void _OxaFreeMemoryNonPaged(OXA_UPTR address, const char* file, u32 line);
OXA_UPTR _OxaAllocateMemoryNonPagedPci(OXA_UPTR device, u32 size, u32 alignment, u64* physical, const char* file,
                                       u32 line);
void _OxaFreeMemoryNonPagedPci(OXA_UPTR device, OXA_UPTR address);
u64 OxaGetPhysicalMemoryAddress(OXA_UPTR address);

OXA_UPTR OxaUtoKMemcpy(OXA_UPTR destination, const void* source, u32 count);
void* OxaKtoUMemcpy(void* destination, OXA_UPTR source, u32 count);
OXA_UPTR OxaKtoKMemcpy(OXA_UPTR destination, OXA_UPTR source, u32 count);
OXA_UPTR OxaKMemset(OXA_UPTR destination, int value, u32 count);

// ---- Mapping ----

BOOLEAN OxaCanMapMemoryToUserSpace(void);
void OxaDisableMapMemoryToUserSpace(void);
OXA_STATUS OxaMmapAddress(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length);
OXA_STATUS OxaUnmapAddress(OXA_UPTR mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR length);

// ---- Registers and ports ----

u8 OxaReadRegister8(OXA_UPTR address);
u16 OxaReadRegister16(OXA_UPTR address);
u32 OxaReadRegister32(OXA_UPTR address);
u32 OxaWriteRegister8(OXA_UPTR address, u8 value);
u32 OxaWriteRegister16(OXA_UPTR address, u16 value);
u32 OxaWriteRegister32(OXA_UPTR address, u32 value);

u8 OxaReadPort8(u16 port);
u16 OxaReadPort16(u16 port);
u32 OxaReadPort32(u16 port);
u8 OxaWritePort8(u16 port, u8 value);
u8 OxaWritePort16(u16 port, u16 value);
u8 OxaWritePort32(u16 port, u32 value);
BOOLEAN OxaOsSupportsIoMode(void);

// ---- Time ----

void OxaDelayMicroseconds(u32 microseconds);
void OxaDelayMilliseconds(u32 milliseconds);
u64 OxaGetTimeStamp(void);
u64 OxaGetTimeStampsPerMillisecond(void);
u64 OxaGetTimeStampsPerMicrosecond(void);

OXA_STATUS OxaRegisterTimerCallback(OXA_TIMER_CALLBACK callback, u32* periodMilliseconds, void* context, u32* handle);
OXA_STATUS OxaUnregisterTimerCallback(u32 handle);
void _OxaLinuxBeginTimerCallbackLoop(int signalNumber);
void _OxaLinuxDoNothingTimerCallback(int signalNumber);

// ---- Locks, atomics, threads, system ----

// A plain blocking process mutex, whatever the name says.
typedef pthread_mutex_t OXA_SPIN_LOCK;
void OxaInitializeSpinLock(OXA_SPIN_LOCK* lock);
void OxaAcquireSpinLock(OXA_SPIN_LOCK* lock);
void OxaReleaseSpinLock(OXA_SPIN_LOCK* lock);
void OxaFreeSpinLock(OXA_SPIN_LOCK* lock);

u32 OxaAtomicIncrement32(OXA_UPTR address);
u32 OxaAtomicDecrement32(OXA_UPTR address);
u32 OxaAtomicTestSet32(u32 first, u32 second, u32 third);

typedef void (*OXA_THREAD_FUNCTION)(void* context);
// Runs function(context) at once on the calling thread.
u32 OxaCreateThread(OXA_THREAD_FUNCTION function, void* context);
u32 OxaTerminateThread(void);
BOOLEAN OxaIsThreadRunning(void);

u32 OxaGetLogicalCpuCount(void);
void OxaRebootSystem(void);
void _OxaClearScreen(void);

// The low n bits of value in reverse order.
u32 _OxaBitSwap(u32 value, u32 n);
char* OxaGetCopyrightYear(void);
