// Device records and device locations.
#include "devicegen_i.h"

#include "oxacodes.h"
#include "oxaos.h"
#include "pci_i.h"

#include <cstring>

// Adapter modules 0 and 3 make the marked locations of virtual functions
// and fill their records. Their entry points come with the modules; in a
// program built without a module its virtual functions have no record.
OXA_STATUS OxaModuleGetDeviceInformationModule0(u32 location0, u32 location1, u32 location2, u32 location3,
                                                OXA_DEVICE* record) __attribute__((weak));
OXA_STATUS OxaModuleGetDeviceInformationModule3(u32 location0, u32 location1, u32 location2, u32 location3,
                                                OXA_DEVICE* record) __attribute__((weak));

_OXA_SUBST_DEVICE_ENTRY Global_SubstDeviceTable[OXA_SUBST_DEVICE_TABLE_SIZE];

void _OxaClearSubstitutionTable(void) {
    memset(Global_SubstDeviceTable, 0, sizeof(Global_SubstDeviceTable));
}

static u32 _OxaWord(const void* p, u32 index) {
    u32 word = 0;
    memcpy(&word, static_cast<const u8*>(p) + 4 * index, sizeof(word));
    return word;
}

BOOLEAN OxaIsDeviceAOxaDevice(const void* p) {
    return (p != nullptr && _OxaWord(p, 0) == OXA_DEVICE_MARKER) ? TRUE : FALSE;
}

BOOLEAN OxaIsDeviceLocationAOxaDeviceLocation(const void* location) {
    return (location != nullptr && _OxaWord(location, 1) == OXA_DEVICE_MARKER) ? TRUE : FALSE;
}

// Byte 2 of a location is never part of a comparison: it is 0 in every
// location the scan makes, but callers may leave anything there.
BOOLEAN OxaDoDeviceLocationsMatch(const u32* a, const u32* b) {
    if (a == nullptr || b == nullptr) {
        return FALSE;
    }
    return ((a[0] & OXA_LOCATION_WORD0_MASK) == (b[0] & OXA_LOCATION_WORD0_MASK) && a[1] == b[1]) ? TRUE : FALSE;
}

// ---- Records ----

// Resources from the six BARs in index order. A 64-bit memory BAR takes
// the next BAR as the upper half of its base, but only at an even index:
// the pair must start on a BAR pair boundary, so a 64-bit type at an odd
// index is taken as a 32-bit BAR and the next BAR stands on its own.
static void _OxaFillResourcesFromBars(const PCI_DEVICE* header, OXA_DEVICE* record) {
    for (u32 index = 0; index < 6; index++) {
        const u32 bar = header->BaseAddresses[index];
        if (bar == 0) {
            continue;
        }
        _OXA_DEVICE_RESOURCE& resource = record->Resources[record->ResourceCount];
        if (bar & OXA_PCI_BAR_IO) {
            resource.Type = OXA_RESOURCE_TYPE_IO;
            resource.Base = bar & OXA_PCI_BAR_BASE_MASK;
        } else if ((bar & OXA_PCI_BAR_TYPE_MASK) == OXA_PCI_BAR_TYPE_64BIT && index % 2 == 0 && index + 1 < 6) {
            resource.Type = OXA_RESOURCE_TYPE_MEMORY;
            resource.Base = (static_cast<u64>(header->BaseAddresses[index + 1]) << 32) | (bar & OXA_PCI_BAR_BASE_MASK);
            index++;
        } else {
            resource.Type = OXA_RESOURCE_TYPE_MEMORY;
            resource.Base = bar & OXA_PCI_BAR_BASE_MASK;
        }
        record->ResourceCount++;
    }
}

OXA_STATUS _OxaFillDeviceStructureFromPci(const OXA_DEVICE_LOCATION* location, OXA_DEVICE* record) {
    if (location == nullptr || record == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const _OXA_LOCATION_WORDS words = OxaLocationWords(location);
    PCI_DEVICE header;
    memset(&header, 0, sizeof(header));
    const OXA_STATUS status = OxaGetPciDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3],
                                                         &header, OXA_PCI_HEADER_DWORDS);
    if (status != OXA_SUCCESS) {
        return status;
    }
    memset(record, 0, sizeof(*record));
    record->Marker = OXA_DEVICE_MARKER;
    record->VendorId = header.VendorId;
    record->DeviceId = header.DeviceId;
    record->SubsystemId = header.SubsystemId;
    record->SubsystemVendorId = header.SubsystemVendorId;
    record->RevisionId = header.RevisionId;
    record->BaseClass = header.BaseClass;
    record->SubClass = header.SubClass;
    // The record is packed: the location sits unaligned in it, so it is
    // copied as bytes.
    memcpy(&record->Location, location, sizeof(record->Location));
    record->Filled = 1;
    record->InterruptLine = header.InterruptLine;
    _OxaFillResourcesFromBars(&header, record);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaFillDeviceStructure(const OXA_DEVICE_LOCATION* location, OXA_DEVICE* record) {
    return _OxaFillDeviceStructureFromPci(location, record);
}

OXA_STATUS OxaGetDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record) {
    if (record == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    if (location.IsVirtual == 1) {
        if (location.ModuleNumber == 0 && OxaModuleGetDeviceInformationModule0 != nullptr) {
            status = OxaModuleGetDeviceInformationModule0(location0, location1, location2, location3, record);
        } else if (location.ModuleNumber == 3 && OxaModuleGetDeviceInformationModule3 != nullptr) {
            status = OxaModuleGetDeviceInformationModule3(location0, location1, location2, location3, record);
        }
    } else {
        status = _OxaFillDeviceStructureFromPci(&location, record);
    }
    // A record that could not be filled is left as the failure left it.
    u16 substitute = 0;
    if (status == OXA_SUCCESS && OxaGetSubstitutedDeviceId(&location, &substitute) == OXA_SUCCESS) {
        record->DeviceId = substitute;
        if (record->VendorId != OXA_SECOND_VENDOR_ID) {
            record->VendorId = OXA_KAVEX_VENDOR_ID;
        }
    }
    return status;
}

OXA_STATUS _OxaGetPciDeviceFromOxaDevice(const OXA_DEVICE* record, PCI_DEVICE* header) {
    OXA_DEVICE_LOCATION location;
    memcpy(&location, &record->Location, sizeof(location));
    const _OXA_LOCATION_WORDS words = OxaLocationWords(&location);
    return OxaGetPciDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], header,
                                      OXA_PCI_HEADER_DWORDS);
}

OXA_STATUS OxaGetPciDeviceFromOxaDevice(const OXA_DEVICE* record, PCI_DEVICE* header) {
    if (record == nullptr || header == nullptr || !OxaIsDeviceAOxaDevice(record)) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaGetPciDeviceFromOxaDevice(record, header);
}

OXA_STATUS OxaGetDeviceLocationFromOxaDevice(const OXA_DEVICE* record, OXA_DEVICE_LOCATION* out) {
    if (record == nullptr || out == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    if (!OxaIsDeviceAOxaDevice(record)) {
        return OXA_STATUS_NOT_VALID_PCI_SLOT();
    }
    memcpy(out, &record->Location, sizeof(*out));
    return OXA_SUCCESS;
}

u64 OxaGetMemoryResource(const OXA_DEVICE* record, u32 index, u32 type) {
    if (!OxaIsDeviceAOxaDevice(record)) {
        return 0;
    }
    const u32 listed =
        record->ResourceCount < OXA_DEVICE_RESOURCE_COUNT ? record->ResourceCount : OXA_DEVICE_RESOURCE_COUNT;
    u32 seen = 0;
    for (u32 i = 0; i < listed; i++) {
        if (record->Resources[i].Type != type) {
            continue;
        }
        if (seen == index) {
            return record->Resources[i].Base;
        }
        seen++;
    }
    return 0;
}

// ---- Counting and scanning ----

u32 OxaGetDeviceCount(void) {
    u32 count = 0;
    // Only the counting scan's "Not enough space" carries a count.
    if (OxaScanPciBus(nullptr, &count) != OXA_ERROR_VALUE(0x0002)) {
        return 0;
    }
    return count;
}

OXA_STATUS _OxaScanForDevices(OXA_DEVICE_LOCATION* list, u32* count) {
    if (count == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OxaScanPciBus(list, count);
    if (status == OXA_SUCCESS || *count != 0) {
        return OXA_SUCCESS;
    }
    return status;
}

OXA_STATUS OxaScanForDevices(OXA_DEVICE_LOCATION* list, u32* count) {
    return _OxaScanForDevices(list, count);
}

OXA_STATUS OxaScanForPhysicalDevices(OXA_DEVICE_LOCATION* list, u32* count) {
    return _OxaScanForDevices(list, count);
}

// ---- Lookups ----

// Counts and scans the functions into a list of the caller's to free;
// NULL when there are none or the list cannot be made.
static OXA_DEVICE_LOCATION* _OxaScanDeviceList(u32* found) {
    *found = 0;
    u32 count = OxaGetDeviceCount();
    if (count == 0) {
        return nullptr;
    }
    OXA_DEVICE_LOCATION* list =
        static_cast<OXA_DEVICE_LOCATION*>(_OxaAllocateMemory(count * sizeof(OXA_DEVICE_LOCATION), __FILE__, __LINE__));
    if (list == nullptr) {
        return nullptr;
    }
    if (OxaScanForDevices(list, &count) != OXA_SUCCESS || count == 0) {
        _OxaFreeMemory(list, __FILE__, __LINE__);
        return nullptr;
    }
    *found = count;
    return list;
}

OXA_STATUS OxaGetDeviceLocationFromPciSlot(const OXA_DEVICE_LOCATION* slot, OXA_DEVICE_LOCATION* out) {
    if (slot == nullptr || out == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    u32 found = 0;
    OXA_DEVICE_LOCATION* list = _OxaScanDeviceList(&found);
    if (list == nullptr) {
        return OXA_STATUS_NOT_VALID_PCI_SLOT();
    }
    const u32 wanted = OxaLocationWords(slot).Word[0] & OXA_LOCATION_WORD0_MASK;
    OXA_STATUS status = OXA_STATUS_NOT_VALID_PCI_SLOT();
    for (u32 i = 0; i < found; i++) {
        if ((OxaLocationWords(&list[i]).Word[0] & OXA_LOCATION_WORD0_MASK) == wanted) {
            *out = list[i];
            status = OXA_SUCCESS;
            break;
        }
    }
    _OxaFreeMemory(list, __FILE__, __LINE__);
    return status;
}

OXA_STATUS OxaGetDeviceLocationFromPciExpressSlot(u16 slot, OXA_DEVICE_LOCATION* out) {
    if (out == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    u32 found = 0;
    OXA_DEVICE_LOCATION* list = _OxaScanDeviceList(&found);
    if (list == nullptr) {
        return OXA_STATUS_NOT_VALID_PCI_SLOT();
    }
    const u8 bus = slot & 0xFF;
    const u8 deviceFunction = slot >> 8;
    OXA_STATUS status = OXA_STATUS_NOT_VALID_PCI_SLOT();
    for (u32 i = 0; i < found; i++) {
        if (list[i].Bus == bus && list[i].DeviceFunction == deviceFunction) {
            *out = list[i];
            status = OXA_SUCCESS;
            break;
        }
    }
    _OxaFreeMemory(list, __FILE__, __LINE__);
    return status;
}

OXA_STATUS OxaGetDeviceLocationFromPciDevice(const PCI_DEVICE* header, OXA_DEVICE_LOCATION* out) {
    if (header == nullptr || out == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    u32 found = 0;
    OXA_DEVICE_LOCATION* list = _OxaScanDeviceList(&found);
    if (list == nullptr) {
        return OXA_STATUS_NOT_VALID_PCI_SLOT();
    }
    OXA_STATUS status = OXA_STATUS_NOT_VALID_PCI_SLOT();
    OXA_DEVICE record;
    for (u32 i = 0; i < found; i++) {
        const _OXA_LOCATION_WORDS words = OxaLocationWords(&list[i]);
        if (OxaGetDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &record) !=
            OXA_SUCCESS) {
            break;
        }
        if (record.VendorId == header->VendorId && record.DeviceId == header->DeviceId &&
            record.SubsystemVendorId == header->SubsystemVendorId && record.SubsystemId == header->SubsystemId &&
            record.RevisionId == header->RevisionId) {
            *out = list[i];
            status = OXA_SUCCESS;
            break;
        }
    }
    _OxaFreeMemory(list, __FILE__, __LINE__);
    return status;
}

// ---- Substitution ----

static bool _OxaIsSameFunction(const OXA_DEVICE_LOCATION& a, const OXA_DEVICE_LOCATION& b) {
    return a.Bus == b.Bus && a.DeviceFunction == b.DeviceFunction && a.Segment == b.Segment;
}

OXA_STATUS OxaSubstituteDeviceId(const OXA_DEVICE_LOCATION* location, u16 deviceId, void* deviceInfo) {
    if (location == nullptr || deviceId == 0) {
        return OXA_INVALID_PARAMETER;
    }
    // Rows are never freed, so the used rows come first: the walk ends at
    // the first free row, which a new location takes.
    _OXA_SUBST_DEVICE_ENTRY* row = nullptr;
    for (u32 i = 0; i < OXA_SUBST_DEVICE_TABLE_SIZE; i++) {
        _OXA_SUBST_DEVICE_ENTRY& entry = Global_SubstDeviceTable[i];
        OXA_DEVICE_LOCATION used;  // unaligned in the packed row
        memcpy(&used, &entry.Location, sizeof(used));
        if (entry.DeviceId == 0 || _OxaIsSameFunction(used, *location)) {
            row = &entry;
            break;
        }
    }
    if (row == nullptr) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    row->DeviceId = deviceId;
    memcpy(&row->Location, location, sizeof(row->Location));

    if (deviceInfo != nullptr) {
        if (OxaIsDeviceAOxaDevice(deviceInfo)) {
            OXA_DEVICE* record = static_cast<OXA_DEVICE*>(deviceInfo);
            record->DeviceId = deviceId;
            if (record->VendorId != OXA_SECOND_VENDOR_ID) {
                record->VendorId = OXA_KAVEX_VENDOR_ID;
            }
        } else {
            PCI_DEVICE* header = static_cast<PCI_DEVICE*>(deviceInfo);
            header->VendorId = OXA_KAVEX_VENDOR_ID;
            header->DeviceId = deviceId;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaGetSubstitutedDeviceId(const OXA_DEVICE_LOCATION* location, u16* deviceId) {
    if (location == nullptr || deviceId == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const _OXA_LOCATION_WORDS wanted = OxaLocationWords(location);
    for (u32 i = 0; i < OXA_SUBST_DEVICE_TABLE_SIZE; i++) {
        const _OXA_SUBST_DEVICE_ENTRY& entry = Global_SubstDeviceTable[i];
        if (entry.DeviceId == 0) {
            continue;
        }
        OXA_DEVICE_LOCATION used;  // unaligned in the packed row
        memcpy(&used, &entry.Location, sizeof(used));
        const _OXA_LOCATION_WORDS words = OxaLocationWords(&used);
        if (OxaDoDeviceLocationsMatch(words.Word, wanted.Word)) {
            *deviceId = entry.DeviceId;
            return OXA_SUCCESS;
        }
    }
    return OXA_STATUS_NOT_VALID_PCI_SLOT();
}
