// The adapter-module registry.
#include "oxamodules.h"

#include "devicegen_i.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaos.h"
#include "pci_i.h"

#include <cstring>

const u32 Global_DeviceValidityTable[OXA_MODULE_COUNT] = {
    OXA_MODULE0_VALIDITY,      OXA_MODULE1_VALIDITY,      OXA_MODULE2_VALIDITY,      OXA_MODULE3_VALIDITY,
    OXA_MODULE4_VALIDITY,      OXA_EMPTY_MODULE_VALIDITY, OXA_EMPTY_MODULE_VALIDITY, OXA_EMPTY_MODULE_VALIDITY,
    OXA_EMPTY_MODULE_VALIDITY, OXA_EMPTY_MODULE_VALIDITY,
};

#define OXA_MODULE_ROW(N)                                                                   \
    {                                                                                       \
        OxaIsActiveModule##N, OxaGetValidityCodeModule##N, OxaIsSupportedDeviceModule##N,   \
            OxaInitializeAdapterModule##N, OxaGetDeviceBrandingStringModule##N,             \
            OxaModuleGetDeviceInformationModule##N, OxaModuleScanForVirtualDevicesModule##N \
    }

static const OXA_MODULE_ENTRY Global_BuiltInModuleEntries[OXA_MODULE_COUNT] = {
    OXA_MODULE_ROW(0), OXA_MODULE_ROW(1), OXA_MODULE_ROW(2), OXA_MODULE_ROW(3), OXA_MODULE_ROW(4),
    OXA_MODULE_ROW(5), OXA_MODULE_ROW(6), OXA_MODULE_ROW(7), OXA_MODULE_ROW(8), OXA_MODULE_ROW(9),
};

OXA_MODULE_ENTRY Global_ModuleEntryTable[OXA_MODULE_COUNT] = {
    OXA_MODULE_ROW(0), OXA_MODULE_ROW(1), OXA_MODULE_ROW(2), OXA_MODULE_ROW(3), OXA_MODULE_ROW(4),
    OXA_MODULE_ROW(5), OXA_MODULE_ROW(6), OXA_MODULE_ROW(7), OXA_MODULE_ROW(8), OXA_MODULE_ROW(9),
};

BOOLEAN _OxaModuleClaimsDevice(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_TEST test) {
    OXA_DEVICE* record = static_cast<OXA_DEVICE*>(_OxaAllocateMemory(sizeof(OXA_DEVICE), __FILE__, __LINE__));
    PCI_DEVICE* header = static_cast<PCI_DEVICE*>(_OxaAllocateMemory(sizeof(PCI_DEVICE), __FILE__, __LINE__));
    BOOLEAN claimed = FALSE;
    if (location != NULL && record != NULL && header != NULL) {
        const _OXA_LOCATION_WORDS words = OxaLocationWords(location);
        if (OxaIsDeviceLocationAOxaDeviceLocation(location)) {
            OxaGetDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], record);
            OxaGetPciDeviceFromOxaDevice(record, header);
        } else {
            OxaGetPciDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], header,
                                       OXA_PCI_HEADER_DWORDS);
        }
        claimed = test(header) ? TRUE : FALSE;
    }
    _OxaFreeMemory(header, __FILE__, __LINE__);
    _OxaFreeMemory(record, __FILE__, __LINE__);
    return claimed;
}

u32 OxaModuleGetValidityCode(u32 module) {
    return module < OXA_MODULE_COUNT ? Global_ModuleEntryTable[module].GetValidityCode() : 0;
}

BOOLEAN OxaModuleIsActive(u32 module) {
    return module < OXA_MODULE_COUNT ? Global_ModuleEntryTable[module].IsActive() : FALSE;
}

BOOLEAN OxaModuleIsSupportedDevice(const OXA_DEVICE_LOCATION* location, u32 module) {
    return module < OXA_MODULE_COUNT ? Global_ModuleEntryTable[module].IsSupportedDevice(location) : FALSE;
}

BOOLEAN OxaDoesAnyModuleSupportDevice(const OXA_DEVICE_LOCATION* location, u32* module) {
    for (u32 i = 0; i < OXA_MODULE_COUNT; i++) {
        if (OxaModuleIsSupportedDevice(location, i)) {
            if (module != NULL) {
                *module = i;
            }
            return TRUE;
        }
    }
    return FALSE;
}

BOOLEAN OxaIsAdaptersModuleValid(const OXA_DEVICE_LOCATION* location) {
    for (u32 i = 0; i < OXA_MODULE_COUNT; i++) {
        if (OxaModuleIsSupportedDevice(location, i) && OxaModuleGetValidityCode(i) == Global_DeviceValidityTable[i]) {
            return TRUE;
        }
    }
    return FALSE;
}

OXA_STATUS OxaModuleInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                      OXA_ADAPTER_HANDLE* handle, u32 flags, u32 module) {
    if (module >= OXA_MODULE_COUNT) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    if (OxaModuleGetValidityCode(module) != Global_DeviceValidityTable[module]) {
        return OXA_STATUS_NO_VALIDITY_SIGNATURE();
    }
    return Global_ModuleEntryTable[module].InitializeAdapter(location0, location1, location2, location3, device, handle,
                                                             flags);
}

OXA_STATUS OxaModuleGetDeviceBrandingString(const OXA_DEVICE_LOCATION* location, char* name, u32* size, u32 module) {
    if (module >= OXA_MODULE_COUNT) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return Global_ModuleEntryTable[module].GetDeviceBrandingString(location, name, size);
}

OXA_STATUS OxaModuleGetDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3,
                                         OXA_DEVICE* record) {
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    for (u32 i = 0; i < OXA_MODULE_COUNT; i++) {
        if (OxaModuleIsSupportedDevice(&location, i)) {
            return Global_ModuleEntryTable[i].GetDeviceInformation(location0, location1, location2, location3, record);
        }
    }
    return OXA_STATUS_MODULE_UNSUPPORTED();
}

OXA_STATUS OxaModuleScanForVirtualDevices(OXA_DEVICE_LOCATION* list, u32* count) {
    for (u32 i = 0; i < OXA_MODULE_COUNT; i++) {
        Global_ModuleEntryTable[i].ScanForVirtualDevices(list, count);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSetModuleEntry(u32 module, const OXA_MODULE_ENTRY* entry, OXA_MODULE_ENTRY* previous) {
    if (module >= OXA_MODULE_COUNT) {
        return OXA_INVALID_PARAMETER;
    }
    if (previous != NULL) {
        *previous = Global_ModuleEntryTable[module];
    }
    Global_ModuleEntryTable[module] = entry != NULL ? *entry : Global_BuiltInModuleEntries[module];
    return OXA_SUCCESS;
}
