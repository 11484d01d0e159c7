// The device record: what the library knows of one PCI function, filled
// from its configuration space and refreshed from the kernel driver's view
// of its resources.
#pragma once

#include "oxatypes.h"

#define OXA_DEVICE_RESOURCE_COUNT 6
#define OXA_RESOURCE_TYPE_IO 1u
#define OXA_RESOURCE_TYPE_MEMORY 2u

#pragma pack(push, 1)

struct _OXA_DEVICE_RESOURCE {
    u32 Type;  // OXA_RESOURCE_TYPE_IO or OXA_RESOURCE_TYPE_MEMORY
    u64 Base;
};
static_assert(sizeof(_OXA_DEVICE_RESOURCE) == 12, "device resource is 12 bytes");

// Packed: callers and adapter modules exchange it as a 140-byte image. The
// marker in the first word tells it apart from a raw configuration header,
// which starts with the vendor and device identifiers.
struct _OXA_DEVICE {
    u32 Marker;  // OXA_DEVICE_MARKER
    u16 VendorId;
    u16 DeviceId;
    u16 SubsystemId;
    u16 SubsystemVendorId;
    u8 RevisionId;
    u32 BaseClass;
    u8 SubClass;
    u32 ResourceCount;  // 0-6
    _OXA_DEVICE_RESOURCE Resources[OXA_DEVICE_RESOURCE_COUNT];
    u8 Filled;          // 1 once filled from configuration space
    u32 InterruptLine;  // configuration byte 0x3C
    u8 Unused1[24];
    _OXA_DEVICE_LOCATION Location;
    u8 Unused2;
};

#pragma pack(pop)

typedef _OXA_DEVICE OXA_DEVICE;
static_assert(sizeof(OXA_DEVICE) == 140, "device record is 140 bytes");
static_assert(offsetof(OXA_DEVICE, Resources) == 22, "device record resources");
static_assert(offsetof(OXA_DEVICE, Location) == 123, "device record location");
