// The request protocol of the kernel driver on /dev/oxa.
//
// Every request is one ioctl on the /dev/oxa descriptor whose argument is a block: a header
// followed by a payload that the driver answers in place. This header is the
// one definition of every payload; the library and the simulated driver both
// compile it, so the two can never disagree on a layout.
//
// 32-bit build: natural i386 layout, the payload starts at offset 12, 8-byte
// fields are 4-aligned. 64-bit build: the same fields in the same order, the
// header padded to 16 bytes, addresses, sizes and 64-bit results 8 bytes wide
// and 8-aligned. InputSize is the payload's size so laid out. Padding is
// spelled out as fields so that it is always sent as 0; the driver refuses a
// block whose Reserved word, InputSize or unused fields are wrong.
#pragma once

#include "oxatypes.h"

#include <cstddef>

// Request numbers.
#define OXA_IOCTL_OS_SERVICES 0x801u
#define OXA_IOCTL_PCI_CONFIG 0x802u
#define OXA_IOCTL_INTERRUPTS 0x803u
#define OXA_IOCTL_DRIVER 0x804u

// Request 0x801 function numbers.
enum {
    OXA_FN_READ_PORT8 = 1,
    OXA_FN_READ_PORT16 = 2,
    OXA_FN_READ_PORT32 = 3,
    OXA_FN_WRITE_PORT8 = 7,
    OXA_FN_WRITE_PORT16 = 8,
    OXA_FN_WRITE_PORT32 = 9,
    OXA_FN_READ_REGISTER8 = 13,
    OXA_FN_READ_REGISTER16 = 14,
    OXA_FN_READ_REGISTER32 = 15,
    OXA_FN_WRITE_REGISTER8 = 19,
    OXA_FN_WRITE_REGISTER16 = 20,
    OXA_FN_WRITE_REGISTER32 = 21,
    OXA_FN_MMAP_ADDRESS = 25,
    OXA_FN_UNMAP_ADDRESS = 26,
    OXA_FN_GET_TIME_STAMP = 27,
    OXA_FN_DELAY_MICROSECONDS = 36,
    OXA_FN_GET_PHYSICAL_ADDRESS = 37,
    OXA_FN_ALLOCATE_NONPAGED = 38,
    OXA_FN_FREE_NONPAGED = 39,
    OXA_FN_ATOMIC_INCREMENT = 40,
    OXA_FN_ATOMIC_DECREMENT = 41,
    OXA_FN_ATOMIC_TEST_SET = 42,
    OXA_FN_DEBUG_PRINT = 47,
    OXA_FN_KMEMSET = 48,
    OXA_FN_KTOU_MEMCPY = 49,
    OXA_FN_KTOK_MEMCPY = 50,
    OXA_FN_UTOK_MEMCPY = 51,
    OXA_FN_ENABLE_DEBUG_PRINT = 54,
    OXA_FN_ALLOCATE_NONPAGED_EX = 55,
    OXA_FN_FREE_NONPAGED_EX = 56,
    OXA_FN_MMAP_ADDRESS_EX = 57,
    OXA_FN_UNMAP_ADDRESS_EX = 58,
    OXA_FN_GET_PHYSICAL_ADDRESS_EX = 59,
};

// Request 0x802 function numbers.
enum {
    OXA_FN_PCI_DEVICE_COUNT = 1,
    OXA_FN_PCI_DEVICE_LIST = 2,
    OXA_FN_PCI_FILL_CONFIG = 3,
    OXA_FN_PCI_READ_CONFIG32 = 4,
    OXA_FN_PCI_WRITE_CONFIG32 = 5,
    OXA_FN_PCI_WRITE_CONFIG_VARIABLE = 6,
};

// Request 0x803 function numbers.
enum {
    OXA_FN_INITIALIZE_INTERRUPTS = 1,
    OXA_FN_UNINITIALIZE_INTERRUPTS = 3,
};

// Request 0x804 function numbers.
enum {
    OXA_FN_IS_ADAPTER_IN_USE = 1,
    OXA_FN_MARK_ADAPTER_IN_USE = 2,
    OXA_FN_REQUEST_REGIONS = 3,
    OXA_FN_RELEASE_REGIONS = 4,
    OXA_FN_GET_REFERENCE_COUNT = 5,
    OXA_FN_INCREMENT_REFERENCE_COUNT = 6,
    OXA_FN_DECREMENT_REFERENCE_COUNT = 7,
    OXA_FN_FILL_DEVICE_RESOURCES = 8,
    OXA_FN_GET_DRIVER_VERSION = 9,
    OXA_FN_ALLOCATE_NONPAGED_PCI = 10,
    OXA_FN_FREE_NONPAGED_PCI = 11,
    OXA_FN_READ_PCIEX_BYTE = 12,
    OXA_FN_WRITE_PCIEX_BYTE = 13,
};

// A padding word that exists only in the 64-bit layout.
#if OXA_64BIT_BUILD
#define OXA_PAD64(name) u32 name;
#else
#define OXA_PAD64(name)
#endif

struct _OXA_IOCTL_HEADER {
    u32 FunctionId;
    u32 Reserved;   // always 0
    u32 InputSize;  // payload size in bytes
#if OXA_64BIT_BUILD
    u32 HeaderPad;  // the 64-bit header is padded to 16 bytes
#endif
};
#define OXA_IOCTL_HEADER_SIZE (OXA_64BIT_BUILD ? 16u : 12u)
static_assert(sizeof(_OXA_IOCTL_HEADER) == OXA_IOCTL_HEADER_SIZE, "header size");

// An 8-byte result or value slot; the driver writes only the width it means.
union _OXA_IOCTL_VALUE {
    u8 U8;
    u16 U16;
    u32 U32;
    u64 U64;
};
static_assert(sizeof(_OXA_IOCTL_VALUE) == 8, "value slot");

// ---- Request 0x801: operating-system services ----

// fns 1-3
struct _OXA_REQ_PORT_READ {
    _OXA_IOCTL_VALUE Result;  // 0 in
    u16 Port;
    u16 Unused;
    OXA_PAD64(Pad0)
};

// fns 7-9
struct _OXA_REQ_PORT_WRITE {
    u8 Result;  // 0 in
    u8 Unused;
    u16 Port;
    OXA_PAD64(Pad0)
    _OXA_IOCTL_VALUE Value;
};

// fns 13-15
struct _OXA_REQ_REGISTER_READ {
    _OXA_IOCTL_VALUE Result;  // 0 in
    OXA_UPTR Address;         // mapped address
};

// fns 19-21
struct _OXA_REQ_REGISTER_WRITE {
    u8 Result;  // 0 in
    u8 Unused[3];
    OXA_PAD64(Pad0)
    OXA_UPTR Address;
    _OXA_IOCTL_VALUE Value;
};

// fns 25, 26, 57, 58
struct _OXA_REQ_MMAP {
    u32 Result;  // 1 in; 0 is success
    OXA_PAD64(Pad0)
    OXA_UPTR Mapped;  // out for 25/57, in for 26/58
    u32 PhysicalLow;
    u32 PhysicalHigh;
    OXA_UPTR Length;
    u32 Extra;  // the caller's fifth word for 57/58, else 0
    OXA_PAD64(Pad1)
};

// fn 27
struct _OXA_REQ_TIME_STAMP {
    u64 Result;  // 0 in
};

// fn 36; the result is the value of ioctl
struct _OXA_REQ_DELAY {
    u32 Microseconds;
};

// fns 37, 59
struct _OXA_REQ_PHYSICAL_ADDRESS {
    u64 Result;  // 0 in
    OXA_UPTR Address;
    u32 Extra;  // always 0
    OXA_PAD64(Pad0)
};

// fns 38, 55
struct _OXA_REQ_ALLOCATE_NONPAGED {
    OXA_UPTR Result;  // kernel address of the block, 0 in
    OXA_UPTR Size;
    u32 Alignment;
    OXA_PAD64(Pad0)
    u64 Physical;  // out, 0 in
    u32 Extra;     // the caller's third word for 55, else 0
    OXA_PAD64(Pad1)
};

// fns 39, 56
struct _OXA_REQ_FREE_NONPAGED {
    OXA_UPTR Address;
    u32 Extra;  // the caller's second word for 56, else 0
    OXA_PAD64(Pad0)
};

// fns 40, 41
struct _OXA_REQ_ATOMIC {
    u32 Result;  // 0 in
    OXA_PAD64(Pad0)
    OXA_UPTR Address;
};

// fn 42
struct _OXA_REQ_ATOMIC_TEST_SET {
    u32 Result;  // 0 in
    u32 Word[3];
};

// fn 47
#define OXA_DEBUG_PRINT_TEXT_SIZE 200
struct _OXA_REQ_DEBUG_PRINT {
    u32 Result;  // preset to "Debug Print Failed"
    char Text[OXA_DEBUG_PRINT_TEXT_SIZE];
};

// fn 48
struct _OXA_REQ_KMEMSET {
    u32 Value;
    OXA_PAD64(Pad0)
    OXA_UPTR Destination;  // kernel address; also the result
    OXA_UPTR Count;
};

// fns 49-51
struct _OXA_REQ_MEMCPY {
    OXA_UPTR Source;
    OXA_UPTR Destination;  // also the result
    OXA_UPTR Count;
};

// fn 54; the result is the value of ioctl
struct _OXA_REQ_ENABLE_DEBUG_PRINT {
    u8 On;
};

// ---- Request 0x802: PCI configuration space ----

// fn 1
struct _OXA_REQ_PCI_DEVICE_COUNT {
    u16 Result;  // number of PCI functions, 0 in
};

// fn 2; Locations holds Capacity entries. InputSize is 16 * n + 24 and the
// block is allocated with 16 * n + 40 bytes.
struct _OXA_REQ_PCI_DEVICE_LIST {
    u32 Result;  // 0 in
    u16 Capacity;
    u16 Unused;
    _OXA_DEVICE_LOCATION Locations[1];
};
#define OXA_PCI_DEVICE_LIST_INPUT_SIZE(n) (16u * (n) + 24u)
#define OXA_PCI_DEVICE_LIST_BLOCK_SIZE(n) (16u * (n) + 40u)

// fn 3
struct _OXA_REQ_PCI_FILL_CONFIG {
    u32 Result;  // 0 in
    _OXA_DEVICE_LOCATION Location;
    u32 DwordCount;
    u8 Config[256];  // out
};

// fns 4, 5
struct _OXA_REQ_PCI_CONFIG32 {
    u32 Result;  // 0 in
    _OXA_DEVICE_LOCATION Location;
    u32 DwordIndex;  // 0-1023
    u32 Value;       // out for 4 (0 in), in for 5
};

// fn 6. Bit n of ByteEnable writes byte n of the dword. Value carries the
// bytes in their dword positions, except that a mask of 0xC (the upper half
// alone) takes the 16-bit value from Value's low half: 16-bit writers pass
// the word unshifted.
struct _OXA_REQ_PCI_CONFIG_VARIABLE {
    u32 Result;  // 0 in
    _OXA_DEVICE_LOCATION Location;
    u32 DwordIndex;
    u8 ByteEnable;
    u8 Unused[3];
    u32 Value;
};

// ---- Request 0x803: interrupts ----

// fns 1, 3
struct _OXA_REQ_INTERRUPT {
    _OXA_IOCTL_VALUE Result;  // 1 in; 0 is success
    OXA_UPTR Context;         // kernel address of the adapter's kernel context
};

// ---- Request 0x804: driver and adapter management ----

// fns 1, 2
struct _OXA_REQ_ADAPTER_IN_USE {
    _OXA_DEVICE_LOCATION Location;
    u8 Result;  // fn 1: TRUE when in use; fn 2: TRUE when set or cleared; 0 in
    u8 Mark;    // fn 2: 1 to mark in use, 0 to clear
    u8 Unused[2];
};

struct _OXA_IOCTL_RESOURCE {
    u32 Type;  // 1 I/O, 2 memory
    u32 AddressLow;
    u32 AddressHigh;
};
#define OXA_IOCTL_RESOURCE_COUNT 6

// fns 3, 4
struct _OXA_REQ_PCI_REGIONS {
    u32 Result;  // 1 in; 0 is success
    _OXA_DEVICE_LOCATION Location;
    _OXA_IOCTL_RESOURCE Resources[OXA_IOCTL_RESOURCE_COUNT];  // filled by fn 3
    OXA_PAD64(Pad0)
    OXA_UPTR DeviceHandle;  // out from fn 3, in for fn 4
};

// fns 5, 6, 7
struct _OXA_REQ_REFERENCE_COUNT {
    u32 Value;  // fn 5: the number of users, 0 in
};

// fn 8
struct _OXA_REQ_FILL_DEVICE_RESOURCES {
    u32 Result;  // 1 in; 0 is success
    _OXA_DEVICE_LOCATION Location;
    _OXA_IOCTL_RESOURCE Resources[OXA_IOCTL_RESOURCE_COUNT];  // 0 in
};

// fn 9
#define OXA_DRIVER_VERSION_SIZE 32
struct _OXA_REQ_DRIVER_VERSION {
    char Text[OXA_DRIVER_VERSION_SIZE];  // zeroed in
};

// fn 10
struct _OXA_REQ_ALLOCATE_NONPAGED_PCI {
    OXA_UPTR Device;
    OXA_UPTR Result;  // kernel address, 0 in
    OXA_UPTR Size;
    u32 Alignment;
    OXA_PAD64(Pad0)
    u64 Physical;  // out, 0 in
    u32 Extra;     // always 0
    OXA_PAD64(Pad1)
};

// fn 11
struct _OXA_REQ_FREE_NONPAGED_PCI {
    OXA_UPTR Device;
    OXA_UPTR Address;
    u32 PhysicalLow;
    u32 PhysicalHigh;
    OXA_UPTR Size;
};

// fns 12, 13
struct _OXA_REQ_PCIEX_BYTE {
    u32 Result;  // 0 in
    _OXA_DEVICE_LOCATION Location;
    u32 Offset;  // byte offset, 0-4095
    u8 Value;    // out for 12 (0 in), in for 13
    u8 Unused[3];
};

// A whole request block.
template <typename PAYLOAD>
struct _OXA_IOCTL_BLOCK {
    _OXA_IOCTL_HEADER Header;
    PAYLOAD Payload;
};

// The InputSize the library states for a payload type.
template <typename PAYLOAD>
constexpr u32 OxaIoctlInputSize() {
    return static_cast<u32>(sizeof(PAYLOAD));
}

// ---- Layout checks: offsets from the start of the block ----
#define OXA_AT(type, field) (OXA_IOCTL_HEADER_SIZE + offsetof(type, field))
#define OXA_LAYOUT(type, field, off32, off64) \
    static_assert(OXA_AT(type, field) == (OXA_64BIT_BUILD ? (off64) : (off32)), #type "." #field)
#define OXA_SIZE(type, size32, size64) \
    static_assert(sizeof(type) == (OXA_64BIT_BUILD ? (size64) : (size32)), #type " InputSize")

OXA_LAYOUT(_OXA_REQ_PORT_READ, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PORT_READ, Port, 20, 24);
OXA_SIZE(_OXA_REQ_PORT_READ, 12, 16);

OXA_LAYOUT(_OXA_REQ_PORT_WRITE, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PORT_WRITE, Port, 14, 18);
OXA_LAYOUT(_OXA_REQ_PORT_WRITE, Value, 16, 24);
OXA_SIZE(_OXA_REQ_PORT_WRITE, 12, 16);

OXA_LAYOUT(_OXA_REQ_REGISTER_READ, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_REGISTER_READ, Address, 20, 24);
OXA_SIZE(_OXA_REQ_REGISTER_READ, 12, 16);

OXA_LAYOUT(_OXA_REQ_REGISTER_WRITE, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_REGISTER_WRITE, Address, 16, 24);
OXA_LAYOUT(_OXA_REQ_REGISTER_WRITE, Value, 20, 32);
OXA_SIZE(_OXA_REQ_REGISTER_WRITE, 16, 24);

OXA_LAYOUT(_OXA_REQ_MMAP, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_MMAP, Mapped, 16, 24);
OXA_LAYOUT(_OXA_REQ_MMAP, PhysicalLow, 20, 32);
OXA_LAYOUT(_OXA_REQ_MMAP, PhysicalHigh, 24, 36);
OXA_LAYOUT(_OXA_REQ_MMAP, Length, 28, 40);
OXA_LAYOUT(_OXA_REQ_MMAP, Extra, 32, 48);
OXA_SIZE(_OXA_REQ_MMAP, 24, 40);

OXA_LAYOUT(_OXA_REQ_TIME_STAMP, Result, 12, 16);
OXA_SIZE(_OXA_REQ_TIME_STAMP, 8, 8);

OXA_LAYOUT(_OXA_REQ_DELAY, Microseconds, 12, 16);
OXA_SIZE(_OXA_REQ_DELAY, 4, 4);

OXA_LAYOUT(_OXA_REQ_PHYSICAL_ADDRESS, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PHYSICAL_ADDRESS, Address, 20, 24);
OXA_LAYOUT(_OXA_REQ_PHYSICAL_ADDRESS, Extra, 24, 32);
OXA_SIZE(_OXA_REQ_PHYSICAL_ADDRESS, 16, 24);

OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED, Size, 16, 24);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED, Alignment, 20, 32);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED, Physical, 24, 40);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED, Extra, 32, 48);
OXA_SIZE(_OXA_REQ_ALLOCATE_NONPAGED, 24, 40);

OXA_LAYOUT(_OXA_REQ_FREE_NONPAGED, Address, 12, 16);
OXA_LAYOUT(_OXA_REQ_FREE_NONPAGED, Extra, 16, 24);
OXA_SIZE(_OXA_REQ_FREE_NONPAGED, 8, 16);

OXA_LAYOUT(_OXA_REQ_ATOMIC, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_ATOMIC, Address, 16, 24);
OXA_SIZE(_OXA_REQ_ATOMIC, 8, 16);

OXA_LAYOUT(_OXA_REQ_ATOMIC_TEST_SET, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_ATOMIC_TEST_SET, Word, 16, 20);
OXA_SIZE(_OXA_REQ_ATOMIC_TEST_SET, 16, 16);

OXA_LAYOUT(_OXA_REQ_DEBUG_PRINT, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_DEBUG_PRINT, Text, 16, 20);
OXA_SIZE(_OXA_REQ_DEBUG_PRINT, 204, 204);

OXA_LAYOUT(_OXA_REQ_KMEMSET, Value, 12, 16);
OXA_LAYOUT(_OXA_REQ_KMEMSET, Destination, 16, 24);
OXA_LAYOUT(_OXA_REQ_KMEMSET, Count, 20, 32);
OXA_SIZE(_OXA_REQ_KMEMSET, 12, 24);

OXA_LAYOUT(_OXA_REQ_MEMCPY, Source, 12, 16);
OXA_LAYOUT(_OXA_REQ_MEMCPY, Destination, 16, 24);
OXA_LAYOUT(_OXA_REQ_MEMCPY, Count, 20, 32);
OXA_SIZE(_OXA_REQ_MEMCPY, 12, 24);

OXA_LAYOUT(_OXA_REQ_ENABLE_DEBUG_PRINT, On, 12, 16);
OXA_SIZE(_OXA_REQ_ENABLE_DEBUG_PRINT, 1, 1);

OXA_LAYOUT(_OXA_REQ_PCI_DEVICE_COUNT, Result, 12, 16);
OXA_SIZE(_OXA_REQ_PCI_DEVICE_COUNT, 2, 2);

OXA_LAYOUT(_OXA_REQ_PCI_DEVICE_LIST, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PCI_DEVICE_LIST, Capacity, 16, 20);
OXA_LAYOUT(_OXA_REQ_PCI_DEVICE_LIST, Locations, 20, 24);

OXA_LAYOUT(_OXA_REQ_PCI_FILL_CONFIG, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PCI_FILL_CONFIG, Location, 16, 20);
OXA_LAYOUT(_OXA_REQ_PCI_FILL_CONFIG, DwordCount, 32, 36);
OXA_LAYOUT(_OXA_REQ_PCI_FILL_CONFIG, Config, 36, 40);
OXA_SIZE(_OXA_REQ_PCI_FILL_CONFIG, 280, 280);

OXA_LAYOUT(_OXA_REQ_PCI_CONFIG32, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PCI_CONFIG32, Location, 16, 20);
OXA_LAYOUT(_OXA_REQ_PCI_CONFIG32, DwordIndex, 32, 36);
OXA_LAYOUT(_OXA_REQ_PCI_CONFIG32, Value, 36, 40);
OXA_SIZE(_OXA_REQ_PCI_CONFIG32, 28, 28);

OXA_LAYOUT(_OXA_REQ_PCI_CONFIG_VARIABLE, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PCI_CONFIG_VARIABLE, Location, 16, 20);
OXA_LAYOUT(_OXA_REQ_PCI_CONFIG_VARIABLE, DwordIndex, 32, 36);
OXA_LAYOUT(_OXA_REQ_PCI_CONFIG_VARIABLE, ByteEnable, 36, 40);
OXA_LAYOUT(_OXA_REQ_PCI_CONFIG_VARIABLE, Value, 40, 44);
OXA_SIZE(_OXA_REQ_PCI_CONFIG_VARIABLE, 32, 32);

OXA_LAYOUT(_OXA_REQ_INTERRUPT, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_INTERRUPT, Context, 20, 24);
OXA_SIZE(_OXA_REQ_INTERRUPT, 12, 16);

OXA_LAYOUT(_OXA_REQ_ADAPTER_IN_USE, Location, 12, 16);
OXA_LAYOUT(_OXA_REQ_ADAPTER_IN_USE, Result, 28, 32);
OXA_LAYOUT(_OXA_REQ_ADAPTER_IN_USE, Mark, 29, 33);
OXA_SIZE(_OXA_REQ_ADAPTER_IN_USE, 20, 20);

OXA_LAYOUT(_OXA_REQ_PCI_REGIONS, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PCI_REGIONS, Location, 16, 20);
OXA_LAYOUT(_OXA_REQ_PCI_REGIONS, Resources, 32, 36);
OXA_LAYOUT(_OXA_REQ_PCI_REGIONS, DeviceHandle, 104, 112);
OXA_SIZE(_OXA_REQ_PCI_REGIONS, 96, 104);

OXA_LAYOUT(_OXA_REQ_REFERENCE_COUNT, Value, 12, 16);
OXA_SIZE(_OXA_REQ_REFERENCE_COUNT, 4, 4);

OXA_LAYOUT(_OXA_REQ_FILL_DEVICE_RESOURCES, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_FILL_DEVICE_RESOURCES, Location, 16, 20);
OXA_LAYOUT(_OXA_REQ_FILL_DEVICE_RESOURCES, Resources, 32, 36);
OXA_SIZE(_OXA_REQ_FILL_DEVICE_RESOURCES, 92, 92);

OXA_LAYOUT(_OXA_REQ_DRIVER_VERSION, Text, 12, 16);
OXA_SIZE(_OXA_REQ_DRIVER_VERSION, 32, 32);

OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED_PCI, Device, 12, 16);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED_PCI, Result, 16, 24);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED_PCI, Size, 20, 32);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED_PCI, Alignment, 24, 40);
OXA_LAYOUT(_OXA_REQ_ALLOCATE_NONPAGED_PCI, Physical, 28, 48);
OXA_SIZE(_OXA_REQ_ALLOCATE_NONPAGED_PCI, 28, 48);

OXA_LAYOUT(_OXA_REQ_FREE_NONPAGED_PCI, Device, 12, 16);
OXA_LAYOUT(_OXA_REQ_FREE_NONPAGED_PCI, Address, 16, 24);
OXA_LAYOUT(_OXA_REQ_FREE_NONPAGED_PCI, PhysicalLow, 20, 32);
OXA_LAYOUT(_OXA_REQ_FREE_NONPAGED_PCI, PhysicalHigh, 24, 36);
OXA_LAYOUT(_OXA_REQ_FREE_NONPAGED_PCI, Size, 28, 40);
OXA_SIZE(_OXA_REQ_FREE_NONPAGED_PCI, 20, 32);

OXA_LAYOUT(_OXA_REQ_PCIEX_BYTE, Result, 12, 16);
OXA_LAYOUT(_OXA_REQ_PCIEX_BYTE, Location, 16, 20);
OXA_LAYOUT(_OXA_REQ_PCIEX_BYTE, Offset, 32, 36);
OXA_LAYOUT(_OXA_REQ_PCIEX_BYTE, Value, 36, 40);
OXA_SIZE(_OXA_REQ_PCIEX_BYTE, 28, 28);

#undef OXA_LAYOUT
#undef OXA_SIZE
