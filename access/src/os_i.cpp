// Operating-system services that do not depend on the system itself: heap,
// copies, ports, driver delays, time-stamp rates, atomics, inline threads
// and small helpers. The Linux side is in linux/library/linuxlibraryos_i.cpp.
#include "oxaos.h"

#include "oxaioctllib.h"

#include <cstdlib>
#include <cstring>

// ---- Memory ----

u32 Global_OxaFailAllocations;
u32 Global_OxaAllocationsBeforeFailure;
u32 Global_OxaLiveAllocations;

void* _OxaAllocateMemory(u32 size, const char* /*file*/, u32 /*line*/) {
    if (Global_OxaFailAllocations > 0 && Global_OxaAllocationsBeforeFailure > 0) {
        Global_OxaAllocationsBeforeFailure--;
    } else if (Global_OxaFailAllocations > 0) {
        Global_OxaFailAllocations--;
        return NULL;
    }
    void* block = calloc(1, size);
    if (block != NULL) {
        Global_OxaLiveAllocations++;
    }
    return block;
}

void _OxaFreeMemory(void* pointer, const char* /*file*/, u32 /*line*/) {
    if (pointer != NULL) {
        Global_OxaLiveAllocations--;
    }
    free(pointer);
}

u32 OxaGetMaximumContiguousAllocationSize(void) {
    return 4096;
}

// With user mapping in force a kernel address is a process address.
OXA_UPTR OxaUtoKMemcpy(OXA_UPTR destination, const void* source, u32 count) {
    if (Global_CanMapUserSpace) {
        memcpy(reinterpret_cast<void*>(destination), source, count);
        return destination;
    }
    return OxaUtoKMemcpyIoctl(reinterpret_cast<OXA_UPTR>(source), destination, count);
}

void* OxaKtoUMemcpy(void* destination, OXA_UPTR source, u32 count) {
    if (Global_CanMapUserSpace) {
        memcpy(destination, reinterpret_cast<const void*>(source), count);
        return destination;
    }
    return reinterpret_cast<void*>(OxaKtoUMemcpyIoctl(source, reinterpret_cast<OXA_UPTR>(destination), count));
}

OXA_UPTR OxaKtoKMemcpy(OXA_UPTR destination, OXA_UPTR source, u32 count) {
    if (Global_CanMapUserSpace) {
        memcpy(reinterpret_cast<void*>(destination), reinterpret_cast<const void*>(source), count);
        return destination;
    }
    return OxaKtoKMemcpyIoctl(source, destination, count);
}

OXA_UPTR OxaKMemset(OXA_UPTR destination, int value, u32 count) {
    if (Global_CanMapUserSpace) {
        memset(reinterpret_cast<void*>(destination), value, count);
        return destination;
    }
    return OxaKMemsetIoctl(static_cast<u32>(value), destination, count);
}

// ---- Ports: always through the driver ----

u8 OxaReadPort8(u16 port) {
    return OxaReadPort8Ioctl(port);
}
u16 OxaReadPort16(u16 port) {
    return OxaReadPort16Ioctl(port);
}
u32 OxaReadPort32(u16 port) {
    return OxaReadPort32Ioctl(port);
}
u8 OxaWritePort8(u16 port, u8 value) {
    return OxaWritePort8Ioctl(port, value);
}
u8 OxaWritePort16(u16 port, u16 value) {
    return OxaWritePort16Ioctl(port, value);
}
u8 OxaWritePort32(u16 port, u32 value) {
    return OxaWritePort32Ioctl(port, value);
}
BOOLEAN OxaOsSupportsIoMode(void) {
    return TRUE;
}

// ---- Time ----

void OxaDelayMicroseconds(u32 microseconds) {
    OxaDelayMicrosecondsIoctl(microseconds);
}

static u64 Global_TimeStampsPerMillisecond = 0;
static u64 Global_TimeStampsPerMicrosecond = 0;

u64 OxaGetTimeStampsPerMillisecond(void) {
    if (Global_TimeStampsPerMillisecond == 0) {
        const u64 start = OxaGetTimeStamp();
        OxaDelayMicroseconds(10000);
        Global_TimeStampsPerMillisecond = (OxaGetTimeStamp() - start) / 10;
    }
    return Global_TimeStampsPerMillisecond;
}

u64 OxaGetTimeStampsPerMicrosecond(void) {
    if (Global_TimeStampsPerMicrosecond == 0) {
        const u64 start = OxaGetTimeStamp();
        OxaDelayMilliseconds(100);
        Global_TimeStampsPerMicrosecond = (OxaGetTimeStamp() - start) / 100000;
    }
    return Global_TimeStampsPerMicrosecond;
}

// ---- Atomics: performed by the driver on kernel memory ----

u32 OxaAtomicIncrement32(OXA_UPTR address) {
    return OxaAtomicIncrement32Ioctl(address);
}
u32 OxaAtomicDecrement32(OXA_UPTR address) {
    return OxaAtomicDecrement32Ioctl(address);
}
u32 OxaAtomicTestSet32(u32 first, u32 second, u32 third) {
    return OxaAtomicTestSet32Ioctl(first, second, third);
}

// ---- Threads: the work runs inline ----

u32 OxaCreateThread(OXA_THREAD_FUNCTION function, void* context) {
    if (function != nullptr) {
        function(context);
    }
    return 0;
}

u32 OxaTerminateThread(void) {
    return 0;
}

BOOLEAN OxaIsThreadRunning(void) {
    return FALSE;
}

// ---- Helpers ----

u32 _OxaBitSwap(u32 value, u32 n) {
    if (n > 32) {
        n = 32;
    }
    u32 result = 0;
    for (u32 bit = 0; bit < n; bit++) {
        result = (result << 1) | ((value >> bit) & 1u);
    }
    return result;
}

char* OxaGetCopyrightYear(void) {
    static char year[5];
    memcpy(year, "2010", sizeof(year));
    return year;
}
