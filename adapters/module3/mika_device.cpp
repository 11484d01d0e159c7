// Module 3's device test, MAC-type codes and adapter names.
#include "adapters/module3/mika_i.h"

#include "access/src/oxadebug.h"
#include "shared/mika/mika_api.h"

#include <cstring>
#include <new>

// ---- MAC types ----

OXA_MIKA_MAC_TYPE _OxaMikaGetMacTypeFromSharedCode(mika_hw* hw) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "Entering _OxaMikaGetMacTypeFromSharedCode\n");
    hw->mac.type = mika_mac_unknown;
    (void)mika_set_mac_type(hw);
    switch (hw->mac.type) {
    case mika_mac_zrm:
        return OXA_MIKA_MAC_ZRM;
    case mika_mac_zrn:
        return OXA_MIKA_MAC_ZRN;
    case mika_mac_zrp:
        return OXA_MIKA_MAC_ZRP;
    case mika_mac_zrn_vf:
    case mika_mac_zrp_vf:
        return OXA_MIKA_MAC_VF;
    default:
        return OXA_MIKA_MAC_NONE;
    }
}

// The ids of a set of PCI ids through a scratch record.
static OXA_MIKA_MAC_TYPE _OxaMikaMacTypeOfIds(u16 vendor, u16 device, u8 revision, u16 subsystemVendor, u16 subsystem) {
    mika_hw* hw = new (std::nothrow) mika_hw;
    if (hw == NULL) {
        return OXA_MIKA_MAC_NONE;
    }
    memset(hw, 0, sizeof(*hw));
    hw->vendor_id = vendor;
    hw->device_id = device;
    hw->revision_id = revision;
    hw->subsystem_vendor_id = subsystemVendor;
    hw->subsystem_device_id = subsystem;
    const OXA_MIKA_MAC_TYPE type = _OxaMikaGetMacTypeFromSharedCode(hw);
    delete hw;
    return type;
}

OXA_MIKA_MAC_TYPE _OxaMikaGetMacTypeFromPci(const PCI_DEVICE* header) {
    const u8* bytes = reinterpret_cast<const u8*>(header);
    auto word = [bytes](u32 at) { return static_cast<u16>(bytes[at] | (bytes[at + 1] << 8)); };
    return _OxaMikaMacTypeOfIds(word(0), word(2), bytes[8], word(44), word(46));
}

BOOLEAN _OxaIsVyrMikaDevice(const PCI_DEVICE* header) {
    return header != NULL && _OxaMikaGetMacTypeFromPci(header) != OXA_MIKA_MAC_NONE;
}

BOOLEAN _OxaMikaSetMacTypeFromPci(OXA_ADAPTER_HANDLE adapter) {
    const OXA_ADAPTER_VENDOR_INFO& ids = adapter->VendorInfo;
    adapter->MacType =
        _OxaMikaMacTypeOfIds(ids.VendorId, ids.DeviceId, ids.RevisionId, ids.SubsystemVendorId, ids.SubsystemId);
    return adapter->MacType != OXA_MIKA_MAC_NONE;
}

BOOLEAN _OxaMikaVirtIsVirtualDevice(const OXA_DEVICE_LOCATION* location) {
    return location != NULL && location->Marker == OXA_DEVICE_MARKER && location->IsVirtual == 1;
}

// ---- Adapter names ----
//
// Per device id a row for each of the maker's own two boards (subsystem 1
// single port, 2 dual port) and a row for any other board; the devices the
// module does not open are named too. Other boards of the restricted
// devices take the default name.

#define OXA_MIKA_SINGLE_PORT 0x0001u
#define OXA_MIKA_DUAL_PORT 0x0002u
#define OXA_MIKA_ROW(device, subsystemVendor, subsystem, name) \
    { OXA_MAKER_VENDOR_ID, device, subsystemVendor, subsystem, OXA_BRANDING_ANY_REVISION, name }
#define OXA_MIKA_ANY(device, name) OXA_MIKA_ROW(device, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, name)
#define OXA_MIKA_ROWS(device, base)                                                               \
    OXA_MIKA_ROW(device, OXA_MAKER_VENDOR_ID, OXA_MIKA_SINGLE_PORT, base " Single Port Adapter"), \
        OXA_MIKA_ROW(device, OXA_MAKER_VENDOR_ID, OXA_MIKA_DUAL_PORT, base " Dual Port Adapter"), \
        OXA_MIKA_ANY(device, base " Network Connection")
// The restricted boards are named only for the maker's own three.
#define OXA_MIKA_BOARD_ROWS(device, base)                                                         \
    OXA_MIKA_ROW(device, OXA_MAKER_VENDOR_ID, OXA_MIKA_SINGLE_PORT, base " Single Port Adapter"), \
        OXA_MIKA_ROW(device, OXA_MAKER_VENDOR_ID, OXA_MIKA_DUAL_PORT, base " Dual Port Adapter"), \
        OXA_MIKA_ROW(device, OXA_MAKER_VENDOR_ID, 0x0003u, base " Quad Port Adapter")

#define OXA_MIKA_ZRM_NAME "Kavex Mika zrm 10 Gigabit"
#define OXA_MIKA_ZRN_NAME "Kavex Mika zrn 10 Gigabit"
#define OXA_MIKA_ZRP_NAME "Kavex Mika zrp 10 Gigabit"

const OXA_BRANDING_ENTRY Global_Module3AdapterLookupTable[OXA_MIKA_ADAPTER_LOOKUP_ROWS] = {
    OXA_MIKA_ROW(0x10FB, OXA_MAKER_VENDOR_ID, 0x000C, OXA_MIKA_ZRN_NAME " SFP+ Dual Port Server Adapter"),
    OXA_MIKA_ROW(0x10F8, OXA_MAKER_VENDOR_ID, 0x000C, OXA_MIKA_ZRN_NAME " Dual Port Mezzanine"),
    OXA_MIKA_ROWS(0x10B6, OXA_MIKA_ZRM_NAME " Backplane"),
    OXA_MIKA_ROWS(0x10C6, OXA_MIKA_ZRM_NAME " AF"),
    OXA_MIKA_ROWS(0x10C7, OXA_MIKA_ZRM_NAME " AF"),
    OXA_MIKA_ROWS(0x10C8, OXA_MIKA_ZRM_NAME " AT"),
    OXA_MIKA_ROWS(0x10DB, OXA_MIKA_ZRM_NAME " SFP+"),
    OXA_MIKA_ROWS(0x10DD, OXA_MIKA_ZRM_NAME " CX4"),
    OXA_MIKA_ROWS(0x10E1, OXA_MIKA_ZRM_NAME " SR"),
    OXA_MIKA_ROWS(0x10EC, OXA_MIKA_ZRM_NAME " CX4"),
    OXA_MIKA_ROWS(0x10F1, OXA_MIKA_ZRM_NAME " DA"),
    OXA_MIKA_ROWS(0x10F4, OXA_MIKA_ZRM_NAME " LR"),
    OXA_MIKA_ROWS(0x1508, OXA_MIKA_ZRM_NAME " Backplane"),
    OXA_MIKA_ROWS(0x150B, OXA_MIKA_ZRM_NAME " AT2"),
    OXA_MIKA_ROWS(0x10D8, OXA_MIKA_ZRN_NAME " Emulation"),
    OXA_MIKA_ROWS(0x10F7, OXA_MIKA_ZRN_NAME " KX4"),
    OXA_MIKA_ROWS(0x10F8, OXA_MIKA_ZRN_NAME " Backplane"),
    OXA_MIKA_ROWS(0x10F9, OXA_MIKA_ZRN_NAME " CX4"),
    OXA_MIKA_ROWS(0x10FA, OXA_MIKA_ZRN_NAME " Bypass"),
    OXA_MIKA_ROWS(0x10FB, OXA_MIKA_ZRN_NAME " SFP+"),
    OXA_MIKA_ROWS(0x10FC, OXA_MIKA_ZRN_NAME " XAUI"),
    OXA_MIKA_ROWS(0x1507, OXA_MIKA_ZRN_NAME " KX4 Mezzanine"),
    OXA_MIKA_ROWS(0x1514, OXA_MIKA_ZRN_NAME " KX4 Backplane"),
    OXA_MIKA_ROWS(0x1517, OXA_MIKA_ZRN_NAME " KR"),
    OXA_MIKA_ROWS(0x151C, OXA_MIKA_ZRN_NAME " T3"),
    OXA_MIKA_ROWS(0x1529, OXA_MIKA_ZRN_NAME " SFP+ FCoE"),
    OXA_MIKA_ROWS(0x152A, OXA_MIKA_ZRN_NAME " Backplane FCoE"),
    OXA_MIKA_BOARD_ROWS(0xF0C4, OXA_MIKA_ZRN_NAME " Restricted"),
    OXA_MIKA_ROWS(0x1512, OXA_MIKA_ZRP_NAME "-T"),
    OXA_MIKA_BOARD_ROWS(0xF0C2, OXA_MIKA_ZRP_NAME " Restricted"),
    OXA_MIKA_ROWS(0x10D7, "Kavex Mika 10 Gigabit Early"),
    OXA_MIKA_ROWS(0x10DC, "Kavex Mika 10 Gigabit Early"),
    OXA_MIKA_ROWS(0x10E6, "Kavex Mika 10 Gigabit Early"),
    OXA_MIKA_ROWS(0xF0C0, "Kavex Mika 10 Gigabit Restricted"),
    OXA_MIKA_ANY(0x10ED, "Kavex Mika zrn 10 Gigabit Virtual Function"),
    OXA_MIKA_ANY(0x1515, "Kavex Mika zrp 10 Gigabit Virtual Function"),
    {OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM,
     OXA_BRANDING_ANY_REVISION, "Kavex Mika 10 Gigabit Adapter"},
};
