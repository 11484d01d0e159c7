// Registry entry points of adapter module 1, the Sena 10/100 family.
#include "access/src/oxamodules.h"
#include "adapters/module1/sena_i.h"

BOOLEAN OxaIsActiveModule1(void) {
    return TRUE;
}

u32 OxaGetValidityCodeModule1(void) {
    return OXA_MODULE1_VALIDITY;
}

BOOLEAN OxaIsSupportedDeviceModule1(const OXA_DEVICE_LOCATION* location) {
    return _OxaModuleClaimsDevice(location, OxaIsVyr100Device);
}

OXA_STATUS OxaInitializeAdapterModule1(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                       OXA_ADAPTER_HANDLE* handle, u32 flags) {
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (!OxaIsSupportedDeviceModule1(&location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return _OxaSenaInitializeAdapter(location0, location1, location2, location3, device, handle, flags);
}

OXA_STATUS OxaGetDeviceBrandingStringModule1(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    if (!OxaIsSupportedDeviceModule1(location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    u32 rows = 0;
    const OXA_BRANDING_ENTRY* table = _OxaSenaAdapterLookupTable(&rows);
    return _OxaGetDeviceBrandingStringFromModuleTable(location, name, size, table, rows);
}

// The family has no device records of its own and no virtual functions.
OXA_STATUS OxaModuleGetDeviceInformationModule1(u32, u32, u32, u32, OXA_DEVICE*) {
    return OXA_SUCCESS;
}

OXA_STATUS OxaModuleScanForVirtualDevicesModule1(OXA_DEVICE_LOCATION*, u32*) {
    return OXA_SUCCESS;
}
