// Registry entry points of adapter module 2, the Doro family (the first
// 10-gigabit controllers).
#include "access/src/oxamodules.h"
#include "adapters/module2/doro_i.h"

BOOLEAN OxaIsActiveModule2(void) {
    return TRUE;
}

u32 OxaGetValidityCodeModule2(void) {
    return OXA_MODULE2_VALIDITY;
}

BOOLEAN OxaIsSupportedDeviceModule2(const OXA_DEVICE_LOCATION* location) {
    return _OxaModuleClaimsDevice(location, OxaIsVyr10GbeDevice);
}

OXA_STATUS OxaInitializeAdapterModule2(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                       OXA_ADAPTER_HANDLE* handle, u32 flags) {
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (!OxaIsSupportedDeviceModule2(&location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return _OxaDoroInitializeAdapter(location0, location1, location2, location3, device, handle, flags);
}

OXA_STATUS OxaGetDeviceBrandingStringModule2(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    if (!OxaIsSupportedDeviceModule2(location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    u32 rows = 0;
    const OXA_BRANDING_ENTRY* table = _OxaDoroAdapterLookupTable(&rows);
    return _OxaGetDeviceBrandingStringFromModuleTable(location, name, size, table, rows);
}

// The family has no device records of its own and no virtual functions.
OXA_STATUS OxaModuleGetDeviceInformationModule2(u32, u32, u32, u32, OXA_DEVICE*) {
    return OXA_SUCCESS;
}

OXA_STATUS OxaModuleScanForVirtualDevicesModule2(OXA_DEVICE_LOCATION*, u32*) {
    return OXA_SUCCESS;
}
