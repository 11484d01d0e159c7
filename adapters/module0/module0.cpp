// Registry entry points of adapter module 0, the Varo gigabit family.
#include "access/src/oxamodules.h"
#include "adapters/module0/varo_i.h"

BOOLEAN OxaIsActiveModule0(void) {
    return TRUE;
}

u32 OxaGetValidityCodeModule0(void) {
    return OXA_MODULE0_VALIDITY;
}

BOOLEAN OxaIsSupportedDeviceModule0(const OXA_DEVICE_LOCATION* location) {
    // A virtual function this module marked is its own without a look at
    // any record.
    if (location != NULL && location->IsVirtual == 1 && location->ModuleNumber == 0) {
        return TRUE;
    }
    // Whatever the shortcut above did not accept, a NULL location included, is decided by the
    // shared claim routine, with OxaIsVyr1000Device as the family's test.
    return _OxaModuleClaimsDevice(location, OxaIsVyr1000Device);
}

OXA_STATUS OxaInitializeAdapterModule0(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                       OXA_ADAPTER_HANDLE* handle, u32 flags) {
    // The four words are packed into one record because both checks below take a pointer. The
    // initializers still get the original words.
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (!OxaIsSupportedDeviceModule0(&location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    // A virtual function has to branch off here, after the support check that accepts it, or it
    // would be brought up as a physical adapter.
    if (_OxaVaroVirtIsVirtualDevice(&location)) {
        return _OxaVaroVirtInitializeAdapter(location0, location1, location2, location3, device, handle, flags);
    }
    return OxaVaroInitializeAdapter(location0, location1, location2, location3, device, handle, flags);
}

OXA_STATUS OxaGetDeviceBrandingStringModule0(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    if (!OxaIsSupportedDeviceModule0(location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    u32 rows = 0;
    // The call fills in rows, so it must come before the branding lookup, which takes the row
    // count by value.
    const OXA_BRANDING_ENTRY* table = _OxaVaroAdapterLookupTable(&rows);
    return _OxaGetDeviceBrandingStringFromModuleTable(location, name, size, table, rows);
}

OXA_STATUS OxaModuleGetDeviceInformationModule0(u32 location0, u32 location1, u32 location2, u32 location3,
                                                OXA_DEVICE* record) {
    return _OxaVaroGetVirtualDeviceInformation(location0, location1, location2, location3, record);
}

// Neither the list nor the count is written, so a caller that reads the count afterwards must set
// it beforehand.
OXA_STATUS OxaModuleScanForVirtualDevicesModule0(OXA_DEVICE_LOCATION*, u32*) {
    return OXA_SUCCESS;
}
