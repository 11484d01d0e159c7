// PCI Express slot hot-plug and the configuration store.
#include "pcihotplug.h"

#include "devicegen_i.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaos.h"
#include "pci_i.h"

#include <cstring>

_OXA_PCIEXP_CONFIG_STORE_ENTRY Global_PciExpConfigStore[OXA_PCIEXP_CONFIG_STORE_ROWS];
OXA_DEVICE_LOCATION Global_SavedDeviceLocations[OXA_SAVED_LOCATIONS];
u32 Global_SavedDeviceLocationMaxIndex = 0;

void _OxaClearPciExpressConfigStore(void) {
    memset(Global_PciExpConfigStore, 0, sizeof(Global_PciExpConfigStore));
    memset(Global_SavedDeviceLocations, 0, sizeof(Global_SavedDeviceLocations));
    Global_SavedDeviceLocationMaxIndex = 0;
}

#define OXA_HOTPLUG_TRACE(...) OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, __VA_ARGS__)

// Waits of the slot sequence: the port settles after its interrupt is
// switched, power takes time to fall and to come back, a restored function
// is left to settle, and the indicator blinks long enough to be found.
#define OXA_HOTPLUG_SETTLE_MS 500u
#define OXA_POWER_OFF_MS 200u
#define OXA_POWER_ON_MS 1000u
#define OXA_RESTORE_SETTLE_MS 1000u
#define OXA_INDICATOR_BLINK_MS 10000u

// Configuration offsets of a type-1 (bridge) header.
#define OXA_PCI_HEADER_TYPE_OFFSET 0x0Eu
#define OXA_PCI_SECONDARY_BUS_OFFSET 0x19u
#define OXA_PCI_HEADER_TYPE_BRIDGE 0x1u
#define OXA_PCI_CLASS_BRIDGE 0x06u

static _OXA_LOCATION_WORDS _OxaWordsOf(const OXA_DEVICE_LOCATION& location) {
    return OxaLocationWords(&location);
}

// The bridge form of a location: bus and device/function only.
static OXA_DEVICE_LOCATION _OxaBridgeLocation(u8 bus, u8 deviceFunction) {
    OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    location.Bus = bus;
    location.DeviceFunction = deviceFunction;
    return location;
}

// Function f of the device at location.
static OXA_DEVICE_LOCATION _OxaFunctionOf(const OXA_DEVICE_LOCATION& location, u32 function) {
    OXA_DEVICE_LOCATION other = location;
    other.DeviceFunction = static_cast<u8>((location.DeviceFunction & 0x1F) | (function & 0x7) << 5);
    return other;
}

static u32 _OxaBlockDword(const u8* block, u32 offset) {
    u32 value = 0;
    memcpy(&value, block + offset, sizeof(value));
    return value;
}
static u16 _OxaBlockWord(const u8* block, u32 offset) {
    u16 value = 0;
    memcpy(&value, block + offset, sizeof(value));
    return value;
}
static void _OxaSetBlockWord(u8* block, u32 offset, u16 value) {
    memcpy(block + offset, &value, sizeof(value));
}

// The offset of the function's PCI Express capability. The capability list
// lies in the first 256 bytes, so only those are read.
static BOOLEAN _OxaFindPciExpressCapability(const OXA_DEVICE_LOCATION& location, u32* offset) {
    const _OXA_LOCATION_WORDS w = _OxaWordsOf(location);
    PCI_DEVICE header;
    memset(&header, 0, sizeof(header));
    if (OxaGetPciDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &header, OXA_PCI_CONFIG_DWORDS) !=
        OXA_SUCCESS) {
        return FALSE;
    }
    return OxaFindPciExCapability(&header, OXA_PCI_CAP_ID_PCIEXPRESS, offset) != NULL ? TRUE : FALSE;
}

// ---- The configuration store ----

static BOOLEAN _OxaIsStoreRowUsed(const _OXA_PCIEXP_CONFIG_STORE_ENTRY& row) {
    return _OxaBlockDword(row.Image, 0) != 0;
}

i32 _OxaFindStorageForConfigSpace(const OXA_DEVICE_LOCATION* location, u8* newRow) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaFindStorageForConfigSpace \n");
    if (location == NULL) {
        return -1;
    }
    i32 index = -1;
    for (i32 i = 0; i < OXA_PCIEXP_CONFIG_STORE_ROWS; i++) {
        const _OXA_PCIEXP_CONFIG_STORE_ENTRY& row = Global_PciExpConfigStore[i];
        const OXA_DEVICE_LOCATION stored =
            OxaLocationFromWords(row.Location[0], row.Location[1], row.Location[2], row.Location[3]);
        if (_OxaIsStoreRowUsed(row) && stored.Bus == location->Bus &&
            stored.DeviceFunction == location->DeviceFunction) {
            OXA_HOTPLUG_TRACE("found a match in PciExpConfigStore\n");
            if (newRow != NULL) {
                *newRow = 0;
            }
            index = i;
            break;
        }
    }
    if (index < 0) {
        OXA_HOTPLUG_TRACE("Now we will try to find an empty spot in PciExpConfigStore\n");
        for (i32 i = 0; i < OXA_PCIEXP_CONFIG_STORE_ROWS; i++) {
            if (!_OxaIsStoreRowUsed(Global_PciExpConfigStore[i])) {
                if (newRow != NULL) {
                    *newRow = 1;
                }
                index = i;
                break;
            }
        }
        if (index < 0) {
            OXA_HOTPLUG_TRACE("Index at the end of OxaFindStorageForConfigSpace %d\n", OXA_PCIEXP_CONFIG_STORE_ROWS);
            return -1;
        }
    }
    OXA_HOTPLUG_TRACE("Index at the end of OxaFindStorageForConfigSpace %d\n", index);
    return index;
}

// One function's space into its row. "Not enough space" when the store is full.
static OXA_STATUS _OxaStoreFunctionConfigSpace(const OXA_DEVICE_LOCATION& location) {
    const i32 index = _OxaFindStorageForConfigSpace(&location, NULL);
    OXA_HOTPLUG_TRACE("Index returned from OxaFindStorageForConfigSpace %d\n", index);
    if (index < 0) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    _OXA_PCIEXP_CONFIG_STORE_ENTRY& row = Global_PciExpConfigStore[index];
    const _OXA_LOCATION_WORDS w = _OxaWordsOf(location);
    const OXA_STATUS status =
        OxaGetPciExDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], row.Image, OXA_PCIEX_CONFIG_DWORDS);
    memcpy(row.Location, w.Word, sizeof(row.Location));
    OXA_HOTPLUG_TRACE("Configuration space stored, status %x\n", status);
    return status;
}

OXA_STATUS _OxaStoreConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3) {
    OXA_HOTPLUG_TRACE(" FUNC: _OxaStoreConfigSpace \n");
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (!_OxaIsMultiFunctionDevice(location0, location1, location2, location3)) {
        return _OxaStoreFunctionConfigSpace(location);
    }
    OXA_HOTPLUG_TRACE("Multiport adapter\n");
    OXA_STATUS status = OXA_STATUS_NOT_ENOUGH_SPACE();
    for (u32 function = 0; function < OXA_PCI_FUNCTIONS; function++) {
        const OXA_DEVICE_LOCATION other = _OxaFunctionOf(location, function);
        const _OXA_LOCATION_WORDS w = _OxaWordsOf(other);
        u32 id = 0xFFFFFFFFu;
        if (OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0, &id) != OXA_SUCCESS ||
            id == 0xFFFFFFFFu) {
            continue;
        }
        OXA_HOTPLUG_TRACE("Function %d is implemented\n", function);
        status = _OxaStoreFunctionConfigSpace(other);
    }
    return status;
}

// The stored row of the location, or NULL.
static _OXA_PCIEXP_CONFIG_STORE_ENTRY* _OxaStoredRow(const OXA_DEVICE_LOCATION& location) {
    u8 newRow = 1;
    const i32 index = _OxaFindStorageForConfigSpace(&location, &newRow);
    return (index < 0 || newRow != 0) ? NULL : &Global_PciExpConfigStore[index];
}

static OXA_STATUS _OxaWriteBackRow(const _OXA_PCIEXP_CONFIG_STORE_ENTRY& row) {
    return OxaWritePciExConfigSpace(row.Location[0], row.Location[1], row.Location[2], row.Location[3], 0,
                                    OXA_PCIEX_CONFIG_BYTES, row.Image);
}

OXA_STATUS _OxaRestoreConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3) {
    OXA_HOTPLUG_TRACE(" FUNC: _OxaRestoreConfigSpace \n");
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    const _OXA_PCIEXP_CONFIG_STORE_ENTRY* row = _OxaStoredRow(location);
    if (row == NULL) {
        OXA_HOTPLUG_TRACE("The Config space is missing in the store, cannot be restored\n");
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_HOTPLUG_TRACE("about to write vendor id %x%x, device id %x%x\n", row->Image[1], row->Image[0], row->Image[3],
                      row->Image[2]);
    OXA_STATUS status = _OxaWriteBackRow(*row);
    if (_OxaIsMultiFunctionDevice(location0, location1, location2, location3)) {
        OXA_HOTPLUG_TRACE("Multiport device, need to write back config for all other functions !!\n");
        for (u32 function = 0; function < OXA_PCI_FUNCTIONS; function++) {
            if (function == OXA_LOCATION_FUNCTION(location)) {
                OXA_HOTPLUG_TRACE("skipping the original function this time");
                continue;
            }
            const _OXA_PCIEXP_CONFIG_STORE_ENTRY* other = _OxaStoredRow(_OxaFunctionOf(location, function));
            if (other != NULL) {
                status = _OxaWriteBackRow(*other);
            }
        }
    }
    return status;
}

// ---- Bridges ----

OXA_STATUS OxaGetPciExpParentBridge(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_LOCATION* bridge) {
    if (location == NULL || bridge == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 count = OxaGetDeviceCount();
    if (count == 0) {
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    OXA_DEVICE_LOCATION* list = static_cast<OXA_DEVICE_LOCATION*>(
        _OxaAllocateMemory(count * static_cast<u32>(sizeof(OXA_DEVICE_LOCATION)), __FILE__, __LINE__));
    if (list == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    OXA_STATUS status = OXA_STATUS_INVALID_PCI_SLOT();
    OxaScanForDevices(list, &count);
    for (u32 i = 0; i < count; i++) {
        const _OXA_LOCATION_WORDS w = _OxaWordsOf(list[i]);
        PCI_DEVICE header;
        memset(&header, 0, sizeof(header));
        if (OxaGetPciDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &header, OXA_PCI_CONFIG_DWORDS) !=
            OXA_SUCCESS) {
            continue;
        }
        if (header.BaseClass != OXA_PCI_CLASS_BRIDGE ||
            OxaFindPciExCapability(&header, OXA_PCI_CAP_ID_PCIEXPRESS, NULL) == NULL) {
            continue;
        }
        OXA_HOTPLUG_TRACE("%d.%d.%d has PCI Express Capability\n", list[i].Bus, OXA_LOCATION_DEVICE(list[i]),
                          OXA_LOCATION_FUNCTION(list[i]));
        const u8 secondary = reinterpret_cast<const u8*>(&header)[OXA_PCI_SECONDARY_BUS_OFFSET];
        if (secondary == location->Bus) {
            *bridge = list[i];
            status = OXA_SUCCESS;
            break;
        }
    }
    _OxaFreeMemory(list, __FILE__, __LINE__);
    return status;
}

OXA_STATUS OxaFindVirtualBridgeAssociatedWithTheSlot(const OXA_DEVICE_LOCATION* location, u8* bridge) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaFindVirtualBridgeAssociatedWithTheSlot \n");
    if (location == NULL || bridge == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    for (i32 bus = location->Bus; bus >= 0; bus--) {
        for (u32 device = 0; device < OXA_PCI_DEVICES; device++) {
            for (u32 function = 0; function < OXA_PCI_FUNCTIONS; function++) {
                const u32 word0 = OxaMakeLocationWord(0, static_cast<u32>(bus), device, function);
                // Absent functions answer all ones; only present ones are read in full.
                u32 id = 0xFFFFFFFFu;
                if (OxaReadPciExConfig32(word0, 0, 0, 0, 0, &id) != OXA_SUCCESS || (id & 0xFFFF) == 0xFFFF ||
                    (id >> 16) == 0xFFFF) {
                    continue;
                }
                u8 header[OXA_PCI_HEADER_DWORDS * 4];
                if (OxaGetPciExDeviceInformation(word0, 0, 0, 0, header, OXA_PCI_HEADER_DWORDS) != OXA_SUCCESS) {
                    continue;
                }
                if ((header[OXA_PCI_HEADER_TYPE_OFFSET] & 0x0F) != OXA_PCI_HEADER_TYPE_BRIDGE ||
                    header[OXA_PCI_SECONDARY_BUS_OFFSET] != location->Bus) {
                    continue;
                }
                OXA_HOTPLUG_TRACE("The Viryual Bridge  Bus %x, Dev %x and Function %x\n", bus, device, function);
                bridge[0] = static_cast<u8>(bus);
                bridge[1] = static_cast<u8>(device | function << 5);
                return OXA_SUCCESS;
            }
        }
    }
    return OXA_STATUS_NOT_VALID_PCI_SLOT();
}

static OXA_STATUS _OxaReadBridgeBlockAt(const OXA_DEVICE_LOCATION& bridge, u32 offset, u8* block) {
    const _OXA_LOCATION_WORDS w = _OxaWordsOf(bridge);
    return OxaReadPciExConfigspace(w.Word[0], w.Word[1], w.Word[2], w.Word[3], offset, OXA_PCIEXP_CAP_BLOCK_BYTES,
                                   block);
}

// The capability block at the bridge's PCI Express capability (at offset 0
// when it has none).
static OXA_STATUS _OxaReadBridgeBlock(const OXA_DEVICE_LOCATION& bridge, u8* block, u32* offset) {
    u32 found = 0;
    if (!_OxaFindPciExpressCapability(bridge, &found)) {
        found = 0;
    }
    if (offset != NULL) {
        *offset = found;
    }
    return _OxaReadBridgeBlockAt(bridge, found, block);
}

static OXA_STATUS _OxaWriteBridgeBlock(const OXA_DEVICE_LOCATION& bridge, u32 offset, const u8* block) {
    const _OXA_LOCATION_WORDS w = _OxaWordsOf(bridge);
    return OxaWritePciExConfigSpace(w.Word[0], w.Word[1], w.Word[2], w.Word[3], offset, OXA_PCIEXP_CAP_BLOCK_BYTES,
                                    block);
}

OXA_STATUS OxaGetPciExpCapRegSetOfVBridge(const OXA_DEVICE_LOCATION* location, u8 skipCheck, u8* block, u32* bridgeWord,
                                          u32* capabilityOffset) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaGetPciExpCapRegSetOfVBridge \n");
    if (location == NULL || block == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OXA_SUCCESS;
    if (!skipCheck) {
        status = OxaHasPciExCapability(location, OXA_PCI_CAP_ID_PCIEXPRESS, NULL);
        if (status != OXA_SUCCESS) {
            OXA_HOTPLUG_TRACE("Adapter at %d.%d.%d not PCI Express Capable\n", location->Bus,
                              OXA_LOCATION_DEVICE(*location), OXA_LOCATION_FUNCTION(*location));
            return status;
        }
    }
    u8 found[2] = {0, 0};
    status = OxaFindVirtualBridgeAssociatedWithTheSlot(location, found);
    if (status != OXA_SUCCESS) {
        OXA_HOTPLUG_TRACE("Could not find Virtual Bridge associated with slot\n");
        return status;
    }
    const OXA_DEVICE_LOCATION bridge = _OxaBridgeLocation(found[0], found[1]);
    if (bridgeWord != NULL) {
        *bridgeWord = _OxaWordsOf(bridge).Word[0];
    }
    return _OxaReadBridgeBlock(bridge, block, capabilityOffset);
}

// Ends a walk that found no slot: what it saved is no use to a power-on.
static OXA_STATUS _OxaAbandonWalk(OXA_STATUS status) {
    Global_SavedDeviceLocationMaxIndex = 0;
    return status;
}

OXA_STATUS FindHotPlugDevice(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_LOCATION* bridge, u8* block,
                             u32* capabilityOffset, u8 save) {
    if (location == NULL || bridge == NULL || block == NULL || capabilityOffset == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // A saving walk lists the path of this power-off only.
    if (save == 1) {
        Global_SavedDeviceLocationMaxIndex = 0;
    }
    OXA_DEVICE_LOCATION current = *location;
    // Bounded: a bridge that names its own bus as its secondary one, or a
    // loop of them, would otherwise be walked for ever.
    for (u32 level = 0; level < OXA_HOTPLUG_MAX_LEVELS; level++) {
        OXA_DEVICE_LOCATION parent;
        OXA_STATUS status = OxaGetPciExpParentBridge(&current, &parent);
        if (status != OXA_SUCCESS) {
            return _OxaAbandonWalk(status);
        }
        if (save == 1) {
            const _OXA_LOCATION_WORDS w = _OxaWordsOf(current);
            _OxaStoreConfigSpace(w.Word[0], w.Word[1], w.Word[2], w.Word[3]);
            if (Global_SavedDeviceLocationMaxIndex < OXA_SAVED_LOCATIONS) {
                Global_SavedDeviceLocations[Global_SavedDeviceLocationMaxIndex++] = current;
            }
        }
        u32 offset = 0;
        if (_OxaFindPciExpressCapability(parent, &offset)) {
            u8 parentBlock[OXA_PCIEXP_CAP_BLOCK_BYTES];
            status = _OxaReadBridgeBlockAt(parent, offset, parentBlock);
            if (status != OXA_SUCCESS) {
                return _OxaAbandonWalk(status);
            }
            if (_OxaBlockDword(parentBlock, OXA_PCIEXP_SLOT_CAPABILITIES) & OXA_SLOTCAP_HOT_PLUG_CAPABLE) {
                *bridge = parent;
                memcpy(block, parentBlock, OXA_PCIEXP_CAP_BLOCK_BYTES);
                *capabilityOffset = offset;
                return OXA_SUCCESS;
            }
        }
        current = parent;
    }
    return _OxaAbandonWalk(OXA_STATUS_INVALID_PCI_SLOT());
}

// ---- The slot ----

OXA_STATUS OxaInitHotPlug(u32 location0, u32 location1, u32 location2, u32 location3) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaInitHotPlug \n");
    const OXA_DEVICE_LOCATION bridge = OxaLocationFromWords(location0, location1, location2, location3);
    u32 offset = 0;
    OXA_STATUS status = OxaHasPciExCapability(&bridge, OXA_PCI_CAP_ID_PCIEXPRESS, &offset);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u8 block[OXA_PCIEXP_CAP_BLOCK_BYTES];
    status = _OxaReadBridgeBlockAt(bridge, offset, block);
    if (status != OXA_SUCCESS) {
        return status;
    }
    _OxaSetBlockWord(block, OXA_PCIEXP_SLOT_CONTROL,
                     _OxaBlockWord(block, OXA_PCIEXP_SLOT_CONTROL) & ~OXA_SLOTCTL_HOT_PLUG_INTERRUPT);
    _OxaWriteBridgeBlock(bridge, offset, block);
    OxaDelayMilliseconds(OXA_HOTPLUG_SETTLE_MS);
    return status;
}

static BOOLEAN _OxaIsSlotPoweredOff(const u8* block) {
    return (_OxaBlockWord(block, OXA_PCIEXP_SLOT_CONTROL) & OXA_SLOTCTL_POWER_OFF) ? TRUE : FALSE;
}

OXA_STATUS OxaPowerOffSlot(u32 location0, u32 location1, u32 location2, u32 location3, u8 save) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaPowerOffSlot \n");
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    OXA_DEVICE_LOCATION bridge;
    u8 block[OXA_PCIEXP_CAP_BLOCK_BYTES];
    u32 offset = 0;
    OXA_STATUS status = FindHotPlugDevice(&location, &bridge, block, &offset, save);
    if (status != OXA_SUCCESS) {
        return status;
    }
    OXA_HOTPLUG_TRACE("we need to turn off hotplug interrupt, since the card is hotplug capable\n");
    const _OXA_LOCATION_WORDS b = _OxaWordsOf(bridge);
    status = OxaInitHotPlug(b.Word[0], b.Word[1], b.Word[2], b.Word[3]);
    if (status != OXA_SUCCESS) {
        return status;
    }
    OXA_HOTPLUG_TRACE("Found Virtual bridge\n");
    if (!(_OxaBlockDword(block, OXA_PCIEXP_SLOT_CAPABILITIES) & OXA_SLOTCAP_POWER_CONTROLLER)) {
        OXA_HOTPLUG_TRACE("The slot doesnot have Power controller present, cannot switch off power\n");
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    OXA_HOTPLUG_TRACE(_OxaIsSlotPoweredOff(block) ? "power is already off\n" : "power is on!!!!!\n");
    // The block was read before the hot-plug interrupt was switched off;
    // writing it back must not switch it on again.
    const u16 control = _OxaBlockWord(block, OXA_PCIEXP_SLOT_CONTROL);
    _OxaSetBlockWord(block, OXA_PCIEXP_SLOT_CONTROL,
                     static_cast<u16>((control | OXA_SLOTCTL_POWER_OFF) & ~OXA_SLOTCTL_HOT_PLUG_INTERRUPT));
    _OxaWriteBridgeBlock(bridge, offset, block);
    OXA_HOTPLUG_TRACE("Wrote 1 to turn off power\n");
    OxaDelayMilliseconds(OXA_POWER_OFF_MS);
    _OxaReadBridgeBlockAt(bridge, offset, block);
    if (!_OxaIsSlotPoweredOff(block)) {
        OXA_HOTPLUG_TRACE("power is still on!!!!!\n");
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaPowerOnSlot(u32 location0, u32 location1, u32 location2, u32 location3, u8 restore) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaPowerOnSlot \n");
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    OXA_DEVICE_LOCATION bridge;
    u8 block[OXA_PCIEXP_CAP_BLOCK_BYTES];
    u32 offset = 0;
    OXA_STATUS status = FindHotPlugDevice(&location, &bridge, block, &offset, 0);
    if (status != OXA_SUCCESS) {
        return status;
    }
    _OxaSetBlockWord(block, OXA_PCIEXP_SLOT_CONTROL,
                     static_cast<u16>(_OxaBlockWord(block, OXA_PCIEXP_SLOT_CONTROL) & ~OXA_SLOTCTL_POWER_OFF));
    _OxaWriteBridgeBlock(bridge, offset, block);
    OxaDelayMilliseconds(OXA_POWER_ON_MS);
    OXA_HOTPLUG_TRACE("Wrote 0 to turn on power\n");
    _OxaReadBridgeBlockAt(bridge, offset, block);
    if (_OxaIsSlotPoweredOff(block)) {
        OXA_HOTPLUG_TRACE("power is still off!!!!!\n");
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    OXA_HOTPLUG_TRACE("power is back and on\n");
    if (restore != 1) {
        return OXA_SUCCESS;
    }
    // The nearest the slot first: a bridge below it must forward
    // configuration cycles before the functions behind it can be written.
    while (Global_SavedDeviceLocationMaxIndex > 0) {
        const _OXA_LOCATION_WORDS w = _OxaWordsOf(Global_SavedDeviceLocations[Global_SavedDeviceLocationMaxIndex - 1]);
        status = _OxaRestoreConfigSpace(w.Word[0], w.Word[1], w.Word[2], w.Word[3]);
        OXA_HOTPLUG_TRACE("Status from restore config space %d\n", status);
        if (status != OXA_SUCCESS) {
            return status;
        }
        OxaDelayMilliseconds(OXA_RESTORE_SETTLE_MS);
        Global_SavedDeviceLocationMaxIndex--;
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaFlashSlotLeds(const OXA_DEVICE_LOCATION* location) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaFlashSlotLeds \n");
    u8 block[OXA_PCIEXP_CAP_BLOCK_BYTES];
    u32 bridgeWord = 0;
    u32 offset = 0;
    const OXA_STATUS status = OxaGetPciExpCapRegSetOfVBridge(location, 0, block, &bridgeWord, &offset);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (!(_OxaBlockDword(block, OXA_PCIEXP_SLOT_CAPABILITIES) & OXA_SLOTCAP_POWER_INDICATOR)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    const OXA_DEVICE_LOCATION bridge = OxaLocationFromWords(bridgeWord, 0, 0, 0);
    const u16 control =
        static_cast<u16>(_OxaBlockWord(block, OXA_PCIEXP_SLOT_CONTROL) & ~OXA_SLOTCTL_POWER_INDICATOR_MASK);
    _OxaSetBlockWord(block, OXA_PCIEXP_SLOT_CONTROL, control | OXA_SLOTCTL_POWER_INDICATOR_BLINK);
    _OxaWriteBridgeBlock(bridge, offset, block);
    OxaDelayMilliseconds(OXA_INDICATOR_BLINK_MS);
    _OxaSetBlockWord(block, OXA_PCIEXP_SLOT_CONTROL, control | OXA_SLOTCTL_POWER_INDICATOR_OFF);
    _OxaWriteBridgeBlock(bridge, offset, block);
    return OXA_SUCCESS;
}

u32 OxaGetPhysicalSlotNumber(const OXA_DEVICE_LOCATION* location) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaGetPhysicalSlotNumber \n");
    u8 block[OXA_PCIEXP_CAP_BLOCK_BYTES];
    if (OxaGetPciExpCapRegSetOfVBridge(location, 0, block, NULL, NULL) != OXA_SUCCESS) {
        return 0xFFFFFFFFu;
    }
    return _OxaBlockDword(block, OXA_PCIEXP_SLOT_CAPABILITIES) >> OXA_SLOTCAP_SLOT_NUMBER_SHIFT;
}

BOOLEAN OxaIsHotplugCapable(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_LOCATION* bridge) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaIsHotplugCapable \n");
    if (location == NULL || location->Bus == 0) {
        return FALSE;
    }
    OXA_DEVICE_LOCATION current = *location;
    for (u32 level = 0; level < OXA_HOTPLUG_MAX_LEVELS; level++) {
        OXA_DEVICE_LOCATION parent;
        if (OxaGetPciExpParentBridge(&current, &parent) != OXA_SUCCESS) {
            return FALSE;
        }
        if (bridge != NULL) {
            *bridge = parent;
        }
        // The bridge is looked at whether or not a card sits behind it.
        u8 block[OXA_PCIEXP_CAP_BLOCK_BYTES];
        if (OxaGetPciExpCapRegSetOfVBridge(&current, 1, block, NULL, NULL) == OXA_SUCCESS &&
            (_OxaBlockDword(block, OXA_PCIEXP_SLOT_CAPABILITIES) & OXA_SLOTCAP_HOT_PLUG_CAPABLE)) {
            return TRUE;
        }
        current = parent;
        if (current.Bus == 0) {
            return FALSE;
        }
    }
    return FALSE;
}

BOOLEAN OxaIsCardPresent(const OXA_DEVICE_LOCATION* location) {
    OXA_HOTPLUG_TRACE(" FUNC: OxaIsCardPresent \n");
    u8 block[OXA_PCIEXP_CAP_BLOCK_BYTES];
    // An empty slot has no function to check: only the bridge is asked.
    if (location == NULL || OxaGetPciExpCapRegSetOfVBridge(location, 1, block, NULL, NULL) != OXA_SUCCESS) {
        return FALSE;
    }
    return (_OxaBlockWord(block, OXA_PCIEXP_SLOT_STATUS) & OXA_SLOTSTA_PRESENCE_DETECT) ? TRUE : FALSE;
}
