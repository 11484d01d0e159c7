// Registry entry points of adapter module 3, the Mika 10-gigabit family.
#include "access/src/oxamodules.h"
#include "adapters/module3/mika_i.h"

BOOLEAN OxaIsActiveModule3(void) {
    return TRUE;
}

u32 OxaGetValidityCodeModule3(void) {
    return OXA_MODULE3_VALIDITY;
}

BOOLEAN OxaIsSupportedDeviceModule3(const OXA_DEVICE_LOCATION* location) {
    // A virtual function this module marked is its own: it has no
    // configuration space on the bus to look at.
    if (location != NULL && location->Marker == OXA_DEVICE_MARKER && location->IsVirtual == 1 &&
        location->ModuleNumber == 3) {
        return TRUE;
    }
    return _OxaModuleClaimsDevice(location, _OxaIsVyrMikaDevice);
}

OXA_STATUS OxaInitializeAdapterModule3(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                       OXA_ADAPTER_HANDLE* handle, u32 flags) {
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (!OxaIsSupportedDeviceModule3(&location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    if (_OxaMikaVirtIsVirtualDevice(&location)) {
        return _OxaMikaVirtInitializeAdapter(location0, location1, location2, location3, device, handle);
    }
    return _OxaMikaInitializeAdapter(location0, location1, location2, location3, device, handle, flags);
}

OXA_STATUS OxaGetDeviceBrandingStringModule3(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    if (!OxaIsSupportedDeviceModule3(location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return _OxaGetDeviceBrandingStringFromModuleTable(location, name, size, Global_Module3AdapterLookupTable,
                                                      OXA_MIKA_ADAPTER_LOOKUP_ROWS);
}

OXA_STATUS OxaModuleGetDeviceInformationModule3(u32 location0, u32 location1, u32 location2, u32 location3,
                                                OXA_DEVICE* record) {
    return _OxaMikaGetVirtualDeviceInformation(location0, location1, location2, location3, record);
}

OXA_STATUS OxaModuleScanForVirtualDevicesModule3(OXA_DEVICE_LOCATION*, u32*) {
    return OXA_SUCCESS;
}
