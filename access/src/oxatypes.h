// Basic types shared by every library of the adapter access stack.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;

typedef u8 BOOLEAN;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Every library function returns one of these; 0 is success.
typedef u32 OXA_STATUS;
#define OXA_SUCCESS 0u
#define OXA_INVALID_PARAMETER 1u

// Addresses handed out by the kernel driver (mapped register windows, DMA
// blocks, kernel contexts) and process addresses passed to it. They are
// 32 bits wide in the 32-bit build and pointer-wide in the 64-bit build, so
// a 64-bit process never truncates a pointer.
typedef uintptr_t OXA_UPTR;

#if UINTPTR_MAX > 0xFFFFFFFFu
#define OXA_64BIT_BUILD 1
#else
#define OXA_64BIT_BUILD 0
#endif

// The maker's PCI vendor identifier.
#define OXA_KAVEX_VENDOR_ID 0x8086
// The same, under the name the device matching of the families uses.
#define OXA_MAKER_VENDOR_ID OXA_KAVEX_VENDOR_ID
// A vendor identifier that a device-identifier substitution leaves unchanged.
#define OXA_SECOND_VENDOR_ID 0x1678

// A PCI function: bus, device/function, segment; the marked form (Marker =
// OXA_DEVICE_MARKER) names a virtual function made by an adapter module.
struct _OXA_DEVICE_LOCATION {
    u8 Bus;
    u8 DeviceFunction;  // device in bits 0-4, function in bits 5-7
    u8 Reserved;        // ignored wherever locations are compared
    u8 Segment;
    u32 Marker;        // 0 for a scanned physical function
    u32 ParentWord;    // marked form: first word of the parent's location
    u16 ModuleNumber;  // marked form: module that made it
    u8 IsVirtual;      // marked form: 1 for a virtual function
    u8 Unused;
};
static_assert(sizeof(_OXA_DEVICE_LOCATION) == 16, "device location is 16 bytes");
typedef _OXA_DEVICE_LOCATION OXA_DEVICE_LOCATION;

#define OXA_DEVICE_MARKER 0xA55A5AA5u

// The words of an EEPROM's checksummed region, its checksum word with
// them, add up to this (16-bit sum) in every family.
#define OXA_NVM_SUM 0xBABAu

#define OXA_LOCATION_DEVICE(loc) ((loc).DeviceFunction & 0x1F)
#define OXA_LOCATION_FUNCTION(loc) (((loc).DeviceFunction >> 5) & 0x7)
