// The inventory pass: every adapter an adapter module supports is opened in
// turn, its identity, flash firmware versions, flash state, branding, MAC
// address, family version and EEPROM image identifier are read, and the
// adapters the configuration describes are kept as records for the
// inventory report and the update pass.
#include "inventory/qel/qel.h"

#include "access/src/device_i.h"
#include "access/src/strings.h"
#include "diagnostics/src/tevoapi.h"
#include "flashimage/src/fimflafw.h"
#include "flashimage/src/fimflash.h"
#include "inventory/vpd/vpd.h"

#include <cstring>

std::vector<inventory_item> inventory_list;

namespace {

// The init flags of every open qel makes: the whole adapter, its in-use
// mark checked and set, its network interface down while it is held.
constexpr u32 kOpenFlags = OXA_INIT_DIAGNOSTICS;

const char* YesNo(bool value) {
    return value ? "YES" : "NO";
}

}  // namespace

// ---- the record ----

inventory_item::inventory_item()
    : info{0, 0, 0, 0, 0},
      location(0),
      hasVpd(false),
      vpdCompliant(false),
      flashDisabled(false),
      adapterNumber(0),
      eepromId(0) {}

void inventory_item::Dump() const {
    msg(QEL_MSG_LOG, "%s\n", branding.c_str());
    msg(QEL_MSG_LOG, "Bus %d Device %d Function %d %04X:%04X:%04X:%04X:%02X %s\n", static_cast<int>(Bus()),
        static_cast<int>(Device()), static_cast<int>(Function()), info.VendorId, info.DeviceId, info.SubsystemVendorId,
        info.SubsystemId, info.RevisionId, mac.c_str());
    msg(QEL_MSG_LOG, "Family: %s.\n", family.ToString().c_str());
    msg(QEL_MSG_LOG, "SMCLP:%s iSCSI:%s PXE:%s EFI:%s FCOE:%s\n", smclp.ToString().c_str(), iscsi.ToString().c_str(),
        pxe.ToString().c_str(), efi.ToString().c_str(), fcoe.ToString().c_str());
    msg(QEL_MSG_LOG, "Has VPD? %s  Harbo compliant? %s  Flash is disabled? %s\n", YesNo(hasVpd), YesNo(vpdCompliant),
        YesNo(flashDisabled));
    msg(QEL_MSG_LOG, "EEPROM ID is %lx\n", static_cast<unsigned long>(eepromId));
}

// ---- matching ----

OXA_ADAPTER_VENDOR_INFO config_ids(const config_item& config) {
    return {config.vendor, config.device, config.subvendor, config.subdevice, config.revision};
}

bool device_ids_match(const OXA_ADAPTER_VENDOR_INFO& a, const OXA_ADAPTER_VENDOR_INFO& b) {
    auto same = [](u16 x, u16 y) { return x == y || x == 0xFFFF || y == 0xFFFF; };
    const bool revisionMatches = a.RevisionId == b.RevisionId || a.RevisionId == 0xFF || b.RevisionId == 0xFF;
    return same(a.VendorId, b.VendorId) && same(a.DeviceId, b.DeviceId) &&
           same(a.SubsystemVendorId, b.SubsystemVendorId) && same(a.SubsystemId, b.SubsystemId) && revisionMatches;
}

int find_in_config_file(const OXA_ADAPTER_VENDOR_INFO& info) {
    for (size_t i = 0; i < config_list.size(); i++) {
        if (device_ids_match(config_ids(config_list[i]), info)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool fw_versions_match(const inventory_item& item, const config_item& config) {
    return item.smclp == config.smclp && item.iscsi == config.iscsi && item.pxe == config.pxe &&
           item.efi == config.efi && item.fcoe == config.fcoe;
}

u32 ReadEEPROMImageID(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u16 high = 0;
    u16 low = 0;
    if (OxaReadEeprom16(adapter, offset, &high) != 0) {
        high = 0;
    }
    if (OxaReadEeprom16(adapter, offset + 1, &low) != 0) {
        low = 0;
    }
    return static_cast<u32>(high) << 16 | low;
}

// ---- family version ----

void DiscoverFamilyVersion(OXA_ADAPTER_HANDLE adapter, inventory_item* item) {
    msg(QEL_MSG_LOG, "Attempting to load family version from VPD...\n");
    VPD_IMAGE* image = new VPD_IMAGE;
    const u16 result = LoadVPD(adapter, image);
    bool found = false;
    if (result == VPD_SUCCESS) {
        item->hasVpd = true;
        msg(QEL_MSG_LOG, "VPD loaded successfully...\n");
        VPD_FIELD field;
        memset(&field, 0, sizeof(field));
        const char keyword[2] = {'V', '0'};
        if (FindVPDField(image, VPD_FIELD_READ_ONLY_KEY, keyword, &field) == VPD_SUCCESS) {
            msg(QEL_MSG_LOG, "VPDR.V0 found...\n");
            const size_t length = field.length < VPD_MAX_FIELD_DATA ? field.length : VPD_MAX_FIELD_DATA;
            const std::string data(reinterpret_cast<const char*>(field.data), length);
            const std::string text = data.substr(0, data.find('\0'));
            if (text.compare(0, 3, "FFV") == 0) {
                msg(QEL_MSG_LOG, "FFV prefix found indicating Harbo compliance...\n");
                item->vpdCompliant = true;
                item->family.FromString(text.c_str() + 3);
            } else {
                msg(QEL_MSG_LOG, "No FFV prefix found indicating VPD is not Harbo compliant...\n");
                item->family.FromString(text.c_str());
            }
            msg(QEL_MSG_LOG, "Family version found in VPD: %s\n", item->family.ToString().c_str());
            found = true;
        }
    } else if (result == VPD_ERROR_NOT_FOUND) {
        msg(QEL_MSG_LOG, "No VPD was found in this device.\n");
    } else if (result == VPD_ERROR_BLANK) {
        msg(QEL_MSG_LOG, "The VPD region in this device was blank.\n");
    } else {
        msg(QEL_MSG_ERROR, "The VPD read failed with code %d\n", result);
    }
    delete image;
    if (found) {
        return;
    }
    msg(QEL_MSG_LOG, "Trying to deduce family version from config file... ");
    for (const config_item& config : config_list) {
        if (device_ids_match(config_ids(config), item->info) && fw_versions_match(*item, config)) {
            item->family = config.family;
            msg(QEL_MSG_LOG, "Found!\n");
            msg(QEL_MSG_LOG, "Family version deduced from config file: %s\n", item->family.ToString().c_str());
            return;
        }
    }
    item->family.major = 1;
    item->family.minor = 0;
    item->family.build = 0;
    msg(QEL_MSG_LOG, "Not found.\n");
    msg(QEL_MSG_LOG, "Family version synthesized: %s\n", item->family.ToString().c_str());
}

// ---- one adapter ----

bool InventoryDevice(ADAPTER_NODE* node, OXA_ADAPTER_HANDLE adapter, u32 number) {
    inventory_item item;
    const OXA_DEVICE_LOCATION* location = TevoGetDeviceLocationStruct(node);
    if (location != nullptr) {
        memcpy(&item.location, location, sizeof(item.location));
    }
    item.adapterNumber = number;

    OXA_STATUS status = OxaGetVendorInformation(adapter, &item.info);
    if (status != OXA_SUCCESS) {
        msg(QEL_MSG_ERROR, "OxaGetVendorInformation call failed: %x.\n", static_cast<unsigned>(status));
        return false;
    }

    _FIM_FLASH_FIRMWARE_VERSIONS versions;
    memset(versions, 0, sizeof(versions));
    u16 types = 0;
    status = FimGetAdapterFlashFirmwareVersions(adapter, versions, &types);
    if (status != OXA_SUCCESS) {
        msg(QEL_MSG_LOG, "FimGetAdapterFlashFirmwareVersions call failed: %x.\n", static_cast<unsigned>(status));
        memset(versions, 0, sizeof(versions));
    }

    BOOLEAN enabled = 1;
    status = FimGetFlashStatus(adapter, &enabled);
    if (status != OXA_SUCCESS) {
        msg(QEL_MSG_LOG, "FimGetFlashStatus call failed: %x.\n", static_cast<unsigned>(status));
        enabled = 1;
    }
    item.flashDisabled = !enabled;

    char branding[100];
    memset(branding, 0, sizeof(branding));
    u32 size = sizeof(branding);
    if (location != nullptr) {
        OxaGetDeviceBrandingString(location, branding, &size);
    }
    branding[sizeof(branding) - 1] = '\0';
    item.branding = branding;

    u8 mac[6] = {0, 0, 0, 0, 0, 0};
    OxaReadAdapterMacAddress(adapter, mac);
    char macText[13];
    snprintf(macText, sizeof(macText), "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    item.mac = macText;

    item.smclp.FromFim(versions[FIM_VERSION_COMBO]);
    item.iscsi.FromFim(versions[FIM_VERSION_ISCSI]);
    item.pxe.FromFim(versions[FIM_VERSION_PXE]);
    item.efi.FromFim(versions[FIM_VERSION_EFI_X64]);
    item.fcoe.FromFim(versions[FIM_VERSION_FCOE]);

    DiscoverFamilyVersion(adapter, &item);

    const int config = find_in_config_file(item.info);
    if (config >= 0) {
        msg(QEL_MSG_LOG, "This device WAS found in the config file: inventory it!\n");
        msg(QEL_MSG_SCREEN, " Yes   %04X %04X %s %s\n", item.info.VendorId, item.info.DeviceId, item.mac.c_str(),
            item.branding.c_str());
        item.eepromId = ReadEEPROMImageID(adapter, config_list[static_cast<size_t>(config)].eepidoffset);
        inventory_list.push_back(item);
    } else {
        msg(QEL_MSG_LOG, "This device was NOT found in the config file: ignore it.\n");
        msg(QEL_MSG_SCREEN, "...... %04X %04X %s %s\n", item.info.VendorId, item.info.DeviceId, item.mac.c_str(),
            item.branding.c_str());
    }
    item.Dump();
    return true;
}

// ---- the report ----

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void WriteReportDevice(FILE* file, const inventory_item& item) {
    fprintf(file,
            "   <Device vendorID=\"%04X\" deviceID=\"%04X\" subVendorID=\"%04X\" subDeviceID=\"%04X\" bus=\"%d\" "
            "device=\"%d\" function=\"%d\" display=\"%s\">\n",
            item.info.VendorId, item.info.DeviceId, item.info.SubsystemVendorId, item.info.SubsystemId,
            static_cast<int>(item.Bus()), static_cast<int>(item.Device()), static_cast<int>(item.Function()),
            XmlEscape(item.branding).c_str());
}

bool WriteInventoryReport(FILE* file, const std::vector<inventory_item>& items) {
    fprintf(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (items.empty()) {
        fprintf(file, "<QRMInventory lang=\"en\" />\n");
    } else {
        fprintf(file, "<QRMInventory lang=\"en\">\n");
        for (const inventory_item& item : items) {
            WriteReportDevice(file, item);
            fprintf(file, "      <Application componentType=\"FRMW\" version=\"%s\" display=\"%s\" />\n",
                    XmlEscape(item.family.ToString()).c_str(), XmlEscape(item.branding).c_str());
            fprintf(file, "   </Device>\n");
        }
        fprintf(file, "</QRMInventory>\n");
    }
    return fflush(file) == 0 && !ferror(file);
}

// ---- the pass ----

int Inventory() {
    inventory_list.clear();
    ADAPTER_NODE* head = nullptr;
    const OXA_STATUS status = TevoGenerateAdapterList(TEVO_LIST_SUPPORTED, 0, &head);
    u32 count = 0;
    if (status == OXA_SUCCESS) {
        count = TevoGetNumberOfAdaptersInList(head);
    } else if (!bSilent) {
        msg(3, "No Kavex adapters discovered.\n");
    }
    msg(3, "%d adapters discovered.\n\n", static_cast<int>(count));
    if (count > 0) {
        msg(QEL_MSG_SCREEN, "Config Vend Dev  MAC          Branding-String\n");
        msg(QEL_MSG_SCREEN, "------ ---- ---- ------------ ---------------\n");
    }
    int result = QEL_EXIT_SUCCESS;
    for (u32 i = 0; i < count; i++) {
        ADAPTER_NODE* node = TevoGetNthAdapter(head, i);
        const OXA_STATUS status = node == nullptr ? OXA_INVALID_PARAMETER : TevoInitializeAdapter(kOpenFlags, node);
        if (status != OXA_SUCCESS) {
            msg(QEL_MSG_ERROR, "Cannot initialize adapter.\n");
            if (status == OXA_ERROR_VALUE(0x201A)) {
                msg(QEL_MSG_ERROR, "Adapter is already in use\n");
            }
            result = QEL_EXIT_INVENTORY;
            break;
        }
        msg(QEL_MSG_LOG, "\nINVENTORY: device %d of %d\n", static_cast<int>(i + 1), static_cast<int>(count));
        if (!InventoryDevice(node, TevoGetAdapterHandle(node), i + 1)) {
            msg(QEL_MSG_ERROR, "Device inventory failed.\n");
            result = QEL_EXIT_INVENTORY;
            TevoReleaseAdapter(node);
            break;
        }
        TevoReleaseAdapter(node);
    }
    if (result == QEL_EXIT_SUCCESS && count > 0) {
        msg(QEL_MSG_SCREEN, "------ ---- ---- ------------ ---------------\n");
    }
    TevoFreeAdapterList(&head);

    if (result == QEL_EXIT_SUCCESS && bInventoryMode) {
        FILE* report = OpenOutputFile(bInvToStdout, szInventoryFileName, "qeli.xml");
        if (report == nullptr) {
            return QEL_EXIT_INVENTORY_REPORT;
        }
        if (!WriteInventoryReport(report, inventory_list)) {
            result = QEL_EXIT_INVENTORY_REPORT;
        }
        CloseOutputFile(report);
    }
    return result;
}
