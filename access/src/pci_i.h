// PCI configuration access and the PCI bus scan.
//
// The library never touches a configuration mechanism itself: every access
// is one request to the kernel driver, addressed by the four words of an
// _OXA_DEVICE_LOCATION and a dword index (0-63 for the legacy 256 bytes).
// Byte masks select bytes of the dword: bit 0 byte 0 (bits 7-0) ... bit 3
// byte 3; 0x3 is the low half, 0xC the high half, 0xF the whole dword.
#pragma once

#include "oxadevice.h"
#include "oxatypes.h"

#define OXA_PCI_CONFIG_DWORDS 64  // legacy configuration space, in dwords
#define OXA_PCI_HEADER_DWORDS 16  // the standard header
#define OXA_PCI_CONFIG_BYTES 256

// Capability identifiers the library looks for.
#define OXA_PCI_CAP_ID_MSI 0x05
#define OXA_PCI_CAP_ID_PCIX 0x07
#define OXA_PCI_CAP_ID_PCIEXPRESS 0x10
#define OXA_PCI_CAP_ID_MSIX 0x11

// Configuration-space offsets used by the scan and the records.
#define OXA_PCI_STATUS_OFFSET 0x06
#define OXA_PCI_STATUS_CAPABILITY_LIST 0x10  // status bit 4: a capability list exists
#define OXA_PCI_CAPABILITY_POINTER_OFFSET 0x34
#define OXA_PCI_HEADER_TYPE_DWORD 3
#define OXA_PCI_MULTIFUNCTION_BIT 0x00800000u  // header type bit 7, in dword 3
#define OXA_PCI_BAR_IO 0x1u                    // BAR bit 0: I/O space
#define OXA_PCI_BAR_TYPE_MASK 0x6u             // memory BAR bits 2-1: 10b is 64-bit
#define OXA_PCI_BAR_TYPE_64BIT 0x4u
#define OXA_PCI_BAR_BASE_MASK 0xFFFFFFF0u

// Segments, buses, devices and functions the bus scan walks.
#define OXA_PCI_SCAN_SEGMENTS 15
#define OXA_PCI_BUSES 256
#define OXA_PCI_DEVICES 32
#define OXA_PCI_FUNCTIONS 8
#define OXA_PCI_SCAN_ATTEMPTS 5

#pragma pack(push, 1)

// An image of a function's legacy configuration space: the standard header
// in configuration-space order, then the device-specific bytes (capability
// blocks). Callers that want only the header read 16 dwords into it.
struct _PCI_DEVICE {
    u16 VendorId;
    u16 DeviceId;
    u16 Command;
    u16 Status;
    u8 RevisionId;
    u8 ProgIf;
    u8 SubClass;
    u8 BaseClass;
    u8 CacheLineSize;
    u8 LatencyTimer;
    u8 HeaderType;
    u8 Bist;
    u32 BaseAddresses[6];
    u32 CardbusCis;
    u16 SubsystemVendorId;
    u16 SubsystemId;
    u32 ExpansionRom;
    u8 CapabilitiesPointer;
    u8 Reserved[7];
    u8 InterruptLine;
    u8 InterruptPin;
    u8 MinimumGrant;
    u8 MaximumLatency;
    u8 DeviceSpecific[192];
};

#pragma pack(pop)

typedef _PCI_DEVICE PCI_DEVICE;
static_assert(sizeof(PCI_DEVICE) == OXA_PCI_CONFIG_BYTES, "PCI_DEVICE is the 256-byte configuration image");
static_assert(offsetof(PCI_DEVICE, BaseAddresses) == 0x10, "BAR 0 at 0x10");
static_assert(offsetof(PCI_DEVICE, SubsystemVendorId) == 0x2C, "subsystem vendor at 0x2C");
static_assert(offsetof(PCI_DEVICE, CapabilitiesPointer) == 0x34, "capability pointer at 0x34");
static_assert(offsetof(PCI_DEVICE, InterruptLine) == 0x3C, "interrupt line at 0x3C");
static_assert(offsetof(PCI_DEVICE, DeviceSpecific) == 0x40, "header is 64 bytes");

// ---- Driver-level access: one request each, the request's status ----

OXA_STATUS _OxaOSReadPciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                 u32* value);
OXA_STATUS _OxaOSWritePciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                  u32 value);
OXA_STATUS _OxaOSWritePciConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                        u8 byteMask, u32 value);
// The same requests over the extended index range (0-1023).
OXA_STATUS _OxaOSReadPciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                   u32* value);
OXA_STATUS _OxaOSWritePciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                    u32 value);
// The driver's view of the device's resources into the record.
OXA_STATUS _OxaFillDeviceResource(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record);

// ---- Public access ----

// 1 for a NULL output or an index above 63.
OXA_STATUS OxaReadPciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex, u32* value);
OXA_STATUS OxaWritePciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex, u32 value);
// Keeps only the bytes selected by byteMask, in their place; the others read 0.
OXA_STATUS OxaReadPciConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                    u8 byteMask, u32* value);
OXA_STATUS OxaWritePciConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                     u8 byteMask, u32 value);
// The 16-bit register at a byte offset (0-255): the half of its dword that
// holds the offset, the value passed unshifted.
OXA_STATUS _OxaWritePciConfig16(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset, u16 value);
// Dwords 0 to dwordCount - 1 into output, stopping at the first failing read.
OXA_STATUS _OxaOSReadPciConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordCount,
                                    u32* output);
// The first dwordCount (1-64) dwords of configuration space, with a
// substituted device identifier applied.
OXA_STATUS OxaGetPciDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3, PCI_DEVICE* output,
                                      u32 dwordCount);
OXA_STATUS _OxaFillPciConfigSpec(u32 location0, u32 location1, u32 location2, u32 location3, PCI_DEVICE* output,
                                 u32 dwordCount);
// Makes an image report the substitute device identifier recorded for the
// location (and the maker's vendor identifier), when there is one.
void _OxaApplyDeviceIdSubstitution(u32 location0, u32 location1, u32 location2, u32 location3, void* image);

// The capability with the given identifier in a 256-byte configuration
// image, or NULL; its byte offset goes to *offset when given.
const u8* OxaFindPciCapability(const void* config, u8 capabilityId, u32* offset);
BOOLEAN OxaHasPciCapability(const OXA_DEVICE_LOCATION* location, u8 capabilityId, u32* offset);
BOOLEAN OxaIsPcixAdapter(const OXA_DEVICE_LOCATION* location);
// 0 when the device has the PCI Express capability, else "PCI Capability not found".
OXA_STATUS OxaIsPciExAdapter(const OXA_DEVICE_LOCATION* location);

// ---- Bus scan ----

// Without a list: counts the functions into *count and answers "Not enough
// space". With a list: records up to *count locations and writes back the
// number recorded.
OXA_STATUS OxaScanPciBus(OXA_DEVICE_LOCATION* list, u32* count);
u32 _OxaReadPciDeviceCount(void);
OXA_STATUS _OxaReadPciDevice(OXA_DEVICE_LOCATION* list, u16* capacity);
// The scan both buses share: a list scan (list given, *count its capacity)
// or a count (list null), repeated while nothing is found, at most
// OXA_PCI_SCAN_ATTEMPTS times; *count ends as the number found.
OXA_STATUS _OxaScanWithRetries(OXA_DEVICE_LOCATION* list, u32* count,
                               OXA_STATUS (*readList)(OXA_DEVICE_LOCATION*, u16*), u32 (*readCount)(void));

// ---- Location helpers shared by the PCI parts ----

// The four words of a location, as the access functions take them.
struct _OXA_LOCATION_WORDS {
    u32 Word[4];
};
_OXA_LOCATION_WORDS OxaLocationWords(const OXA_DEVICE_LOCATION* location);
OXA_DEVICE_LOCATION OxaLocationFromWords(u32 location0, u32 location1, u32 location2, u32 location3);
// The scan's form of a physical function: bus, device | function << 5, 0, segment.
u32 OxaMakeLocationWord(u32 segment, u32 bus, u32 device, u32 function);
// Word 0 without byte 2, which no comparison of locations looks at.
#define OXA_LOCATION_WORD0_MASK 0xFF00FFFFu
