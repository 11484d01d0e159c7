// Registry entry points of adapter module 4, the Pesk cluster adapter:
// the device test, the adapter names and the open.
#include "access/src/oxamodules.h"
#include "adapters/module4/pesk_i.h"

#include <cstring>

OXA_MAC_TYPE _OxaPeskGetMacTypeFromVendorInfo(const OXA_ADAPTER_VENDOR_INFO* info) {
    if (info == NULL || info->VendorId != OXA_PESK_VENDOR_ID) {
        return 0;
    }
    return info->DeviceId == OXA_PESK_DEVICE_ID_A || info->DeviceId == OXA_PESK_DEVICE_ID_B ? OXA_PESK_MAC_TYPE : 0;
}

BOOLEAN _OxaIsVyrPeskDevice(const PCI_DEVICE* header) {
    if (header == NULL) {
        return FALSE;
    }
    // The identity as the configuration header holds it: vendor at byte 0,
    // device at 2, revision at 8, subsystem vendor at 44, subsystem at 46.
    OXA_ADAPTER_VENDOR_INFO info;
    memset(&info, 0, sizeof(info));
    info.VendorId = header->VendorId;
    info.DeviceId = header->DeviceId;
    info.SubsystemVendorId = header->SubsystemVendorId;
    info.SubsystemId = header->SubsystemId;
    info.RevisionId = header->RevisionId;
    return _OxaPeskGetMacTypeFromVendorInfo(&info) != 0;
}

// Specific rows first; the last row names every device no earlier row does.
static const OXA_BRANDING_ENTRY Global_Module4AdapterLookupTable[OXA_PESK_LOOKUP_ROWS] = {
    {OXA_PESK_VENDOR_ID, OXA_PESK_DEVICE_ID_A, OXA_PESK_VENDOR_ID, OXA_PESK_DEVICE_ID_A, OXA_BRANDING_ANY_REVISION,
     "Pesk Dual Port Cluster Adapter"},
    {OXA_PESK_VENDOR_ID, OXA_PESK_DEVICE_ID_A, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM,
     OXA_BRANDING_ANY_REVISION, "Pesk Cluster Adapter"},
    {OXA_PESK_VENDOR_ID, OXA_PESK_DEVICE_ID_B, OXA_PESK_VENDOR_ID, OXA_PESK_DEVICE_ID_B, OXA_BRANDING_ANY_REVISION,
     "Pesk Dual Port Cluster Adapter B"},
    {OXA_PESK_VENDOR_ID, OXA_PESK_DEVICE_ID_B, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM,
     OXA_BRANDING_ANY_REVISION, "Pesk Cluster Adapter B"},
    {OXA_PESK_VENDOR_ID, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM,
     OXA_BRANDING_ANY_REVISION, "Pesk Cluster Adapter"},
    {OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM,
     OXA_BRANDING_ANY_REVISION, "Unknown Device"},
};

const OXA_BRANDING_ENTRY* _OxaPeskAdapterLookupTable(u32* rows) {
    if (rows != NULL) {
        *rows = OXA_PESK_LOOKUP_ROWS;
    }
    return Global_Module4AdapterLookupTable;
}

BOOLEAN OxaIsActiveModule4(void) {
    return TRUE;
}

u32 OxaGetValidityCodeModule4(void) {
    return OXA_MODULE4_VALIDITY;
}

BOOLEAN OxaIsSupportedDeviceModule4(const OXA_DEVICE_LOCATION* location) {
    return _OxaModuleClaimsDevice(location, _OxaIsVyrPeskDevice);
}

OXA_STATUS OxaInitializeAdapterModule4(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                       OXA_ADAPTER_HANDLE* handle, u32 flags) {
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    if (!OxaIsSupportedDeviceModule4(&location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return _OxaPeskInitializeAdapter(location0, location1, location2, location3, device, handle, flags);
}

OXA_STATUS OxaGetDeviceBrandingStringModule4(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    if (!OxaIsSupportedDeviceModule4(location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return _OxaGetDeviceBrandingStringFromModuleTable(location, name, size, Global_Module4AdapterLookupTable,
                                                      OXA_PESK_LOOKUP_ROWS);
}

OXA_STATUS OxaModuleGetDeviceInformationModule4(u32, u32, u32, u32, OXA_DEVICE*) {
    return OXA_SUCCESS;
}

OXA_STATUS OxaModuleScanForVirtualDevicesModule4(OXA_DEVICE_LOCATION*, u32*) {
    return OXA_SUCCESS;
}
