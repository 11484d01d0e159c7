// Device records and device locations: the forms in which callers name and
// describe a PCI function, the conversions between them, the lookups from a
// slot or a configuration header to a scanned location, the device count,
// and the process-wide table that makes a device appear under another
// device identifier.
#pragma once

#include "oxadevice.h"
#include "oxatypes.h"
#include "pci_i.h"

// One row of the substitution table: a substitute device identifier (0
// marks a free row) and the location it applies to.
#pragma pack(push, 1)
struct _OXA_SUBST_DEVICE_ENTRY {
    u16 DeviceId;
    _OXA_DEVICE_LOCATION Location;
};
#pragma pack(pop)
static_assert(sizeof(_OXA_SUBST_DEVICE_ENTRY) == 18, "substitution row is 18 bytes");

#define OXA_SUBST_DEVICE_TABLE_SIZE 128
extern _OXA_SUBST_DEVICE_ENTRY Global_SubstDeviceTable[OXA_SUBST_DEVICE_TABLE_SIZE];

// Empties the substitution table; start-up calls it so that every process
// begins without substitutions.
void _OxaClearSubstitutionTable(void);

// TRUE when p is an OXA_DEVICE record (its first word is the marker), as
// opposed to a raw configuration header.
BOOLEAN OxaIsDeviceAOxaDevice(const void* p);
// TRUE for the marked form that adapter modules make for virtual functions.
BOOLEAN OxaIsDeviceLocationAOxaDeviceLocation(const void* location);
// TRUE when both name the same function: words 0 and 1 agree (byte 2 of
// word 0 is never compared).
BOOLEAN OxaDoDeviceLocationsMatch(const u32* a, const u32* b);

// Fills the record of a location: a virtual function's through the module
// that made it, any other from configuration space; then applies a
// recorded substitution.
OXA_STATUS OxaGetDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record);
// Reads the 16-dword header at the record's location again.
OXA_STATUS OxaGetPciDeviceFromOxaDevice(const OXA_DEVICE* record, PCI_DEVICE* header);
OXA_STATUS _OxaGetPciDeviceFromOxaDevice(const OXA_DEVICE* record, PCI_DEVICE* header);
OXA_STATUS OxaGetDeviceLocationFromOxaDevice(const OXA_DEVICE* record, OXA_DEVICE_LOCATION* out);
// The base of the index-th (0 first) listed resource of the given type
// (OXA_RESOURCE_TYPE_IO or OXA_RESOURCE_TYPE_MEMORY); 0 when there is none.
u64 OxaGetMemoryResource(const OXA_DEVICE* record, u32 index, u32 type);

// The number of PCI functions; 0 when the scan fails.
u32 OxaGetDeviceCount(void);
// Scans into list (capacity *count; a NULL list only counts) and writes the
// number found to *count. Both behave the same.
OXA_STATUS OxaScanForDevices(OXA_DEVICE_LOCATION* list, u32* count);
OXA_STATUS OxaScanForPhysicalDevices(OXA_DEVICE_LOCATION* list, u32* count);
OXA_STATUS _OxaScanForDevices(OXA_DEVICE_LOCATION* list, u32* count);

// The scanned location of a function given by its bus/device/function and
// segment, by a PCI Express slot value (low byte bus, high byte device |
// function << 5), or by the identifiers of its configuration header.
OXA_STATUS OxaGetDeviceLocationFromPciSlot(const OXA_DEVICE_LOCATION* slot, OXA_DEVICE_LOCATION* out);
OXA_STATUS OxaGetDeviceLocationFromPciExpressSlot(u16 slot, OXA_DEVICE_LOCATION* out);
OXA_STATUS OxaGetDeviceLocationFromPciDevice(const PCI_DEVICE* header, OXA_DEVICE_LOCATION* out);

// Records deviceId as the device identifier of the function at location
// and applies it to deviceInfo (an OXA_DEVICE record or a raw header) when
// given.
OXA_STATUS OxaSubstituteDeviceId(const OXA_DEVICE_LOCATION* location, u16 deviceId, void* deviceInfo);
OXA_STATUS OxaGetSubstitutedDeviceId(const OXA_DEVICE_LOCATION* location, u16* deviceId);

OXA_STATUS _OxaFillDeviceStructure(const OXA_DEVICE_LOCATION* location, OXA_DEVICE* record);
OXA_STATUS _OxaFillDeviceStructureFromPci(const OXA_DEVICE_LOCATION* location, OXA_DEVICE* record);
