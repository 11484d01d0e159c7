// Adapter names and flash-chip names.
#include "strings.h"

#include "device_i.h"
#include "devicegen_i.h"
#include "oxacodes.h"
#include "oxaflash.h"
#include "oxamodules.h"
#include "oxaos.h"

#include <cstdio>
#include <cstring>

#define OXA_ANY OXA_BRANDING_ANY_SUBSYSTEM
#define OXA_ANY_REVISION OXA_BRANDING_ANY_REVISION

const OXA_BRANDING_ENTRY Global_GenericAdapterLookupTable[OXA_GENERIC_ADAPTER_LOOKUP_ROWS] = {
    {OXA_KAVEX_VENDOR_ID, 0x1F40, OXA_KAVEX_VENDOR_ID, 0x0001, OXA_ANY_REVISION, "Kavex Carrow Gigabit Server Adapter"},
    {OXA_KAVEX_VENDOR_ID, 0x1F40, OXA_ANY, OXA_ANY, OXA_ANY_REVISION, "Kavex Carrow Gigabit Network Connection"},
    {OXA_KAVEX_VENDOR_ID, 0x1F41, OXA_ANY, OXA_ANY, OXA_ANY_REVISION, "Kavex Carrow Gigabit Backplane Connection"},
    {OXA_KAVEX_VENDOR_ID, 0x1F50, OXA_ANY, OXA_ANY, 0x01, "Kavex Carrow 10 Gigabit Network Connection Rev 1"},
    {OXA_KAVEX_VENDOR_ID, 0x1F50, OXA_ANY, OXA_ANY, OXA_ANY_REVISION, "Kavex Carrow 10 Gigabit Network Connection"},
    {OXA_ANY, OXA_ANY, OXA_ANY, OXA_ANY, OXA_ANY_REVISION, "Unknown Device"},
};

// The OEM's dual-port server adapter, told apart from its single-port
// sibling only by bit 11 of EEPROM word 3.
#define OXA_HARBO_DUAL_PORT_DEVICE 0x107B
#define OXA_HARBO_DUAL_PORT_SUBSYSTEM 0x018A
#define OXA_HARBO_NAME_FLAG OXA_INIT_NVM_SETUP
#define OXA_HARBO_PORT_WORD 3
#define OXA_HARBO_SINGLE_PORT_BIT 0x0800
static const char Global_HarboDualPortName[] = "Harbo Varo Dual Port Gigabit Server Adapter";

const OXA_FLASH_LOOKUP_ENTRY Global_FlashLookupTable[OXA_FLASH_LOOKUP_ROWS] = {
    {0x012A, "AMD zsb"},
    {0x1F05, "Atmel AT49LV001"},
    {0x1F03, "Atmel AT49BV512"},
    {0x1F3D, "Atmel AT29LV512"},
    {0x1F35, "Atmel AT29LV010"},
    {0x1F17, "Atmel AT49LV010"},
    {0x31B9, "Catalyst 28F256"},
    {0x31B8, "Catalyst 28F512"},
    {0x31B4, "Catalyst zsa"},
    {0x31BD, "Catalyst zsb"},
    {0x89B4, "Kavex zsa"},
    {0x89BD, "Kavex zsb"},
    {0x2002, "ST Micro 28F512"},
    {0x2027, "ST Micro 29W512B"},
    {0x203C, "ST Micro M29W004BB"},
    {0x2053, "ST Micro M45PE40"},
    {0x2054, "ST Micro M45PE80"},
    {0x2013, "ST Micro M25P80"},
    {0x2014, "ST Micro M25P16"},
    {0x2012, "ST Micro M25P40"},
    {0x2094, "ST Micro M25PE80"},
    {0x2093, "ST Micro M25PE40"},
    {0x2011, "ST Micro M25P20"},
    {0x2010, "ST Micro M25P10"},
    {0x2005, "ST Micro M45P05"},
    {0xBF3D, "SST 29LE512"},
    {0xBFB4, "SST 39SF512"},
    {0xBFD4, "SST 39VF512"},
    {0xBF49, "SST 25VF010"},
    {0xBF43, "SST 25VF020"},
    {0xBF44, "SST 25VF040"},
    {0xBF8D, "SST 25VF040B"},
    {0xBFD5, "SST 39VF010"},
    {0xBFD6, "SST 39VF020"},
    {0xBFD7, "SST 39VF040"},
    {0xBF80, "SST 25VF080"},
    {0xBF8E, "SST 25VF080B"},
    {0xBF41, "SST 25VF016B"},
    {0x1F13, "ATMEL 49LV040"},
    {0x1F07, "ATMEL 49LV002"},
    {0x1FBA, "ATMEL 29LV020"},
    {0x1FDC, "ATMEL 29C257"},
    {0x1F60, "ATMEL 25F1024 Serial"},
    {0x1F00, "ATMEL 25F512 Serial"},
    {0x1F63, "ATMEL 25F2048 Serial"},
    {0x1F64, "ATMEL 25F4096 Serial"},
    {0x1F45, "ATMEL 26DF081 Serial"},
    {0x1F46, "ATMEL 26DF161 Serial"},
    {0x1F47, "ATMEL 26DF321 Serial"},
    {0x9D7C, "PMC 25LV010 Serial"},
    {0x9D7B, "PMC 25LV512 Serial"},
    {0x9D7D, "PMC 25LV020 Serial"},
    {0x9D7E, "PMC 25LV040 Serial"},
    {0x9D13, "PMC 25LV080 Serial"},
    {0x9D14, "PMC 25LV160 Serial"},
    {0xC214, "MX 25L1605 Serial"},
    {0xC213, "MX 25L8005 Serial"},
    {0xC212, "MX 25L4005 Serial"},
    {0xEF10, "Winbond W25X10"},
    {0xEF11, "Winbond W25X20"},
    {0xEF12, "Winbond W25X40"},
    {0xEF13, "Winbond W25X80"},
    {0xEF14, "Winbond W25X16"},
    {0xEF15, "Winbond W25X32"},
    {0xEF16, "Winbond W25X64"},
    {OXA_KAVEX_VENDOR_ID, "Protected Vrb Flash"},
    {0xBF86, "Protected SST Flash"},
    {0x9D86, "Protected PMC Flash"},
    {0x2086, "Protected STM Flash"},
    {0x1F86, "Protected Atmel Flash"},
    {0xA086, "Kavex Vrb Based Flash"},
};

static const u16 Global_NoFlashIds[] = {0x0000, 0x9090, 0x9292, 0xE700};

BOOLEAN _OxaIsNoFlashId(u16 chipId) {
    for (u16 id : Global_NoFlashIds) {
        if (id == chipId) {
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Adapter names ----

static BOOLEAN _OxaBrandingRowMatches(const OXA_BRANDING_ENTRY& row, const OXA_ADAPTER_VENDOR_INFO& key) {
    return row.VendorId == key.VendorId && row.DeviceId == key.DeviceId &&
           (row.RevisionId == OXA_ANY_REVISION || row.RevisionId == key.RevisionId) &&
           (row.SubsystemVendorId == OXA_ANY || row.SubsystemVendorId == key.SubsystemVendorId) &&
           (row.SubsystemId == OXA_ANY || row.SubsystemId == key.SubsystemId);
}

const char* _OxaLookupBrandingString(const OXA_ADAPTER_VENDOR_INFO* key, u32* length, const OXA_BRANDING_ENTRY* table,
                                     u32 rows) {
    if (key == NULL || table == NULL || rows == 0) {
        return NULL;
    }
    const char* name = NULL;
    for (u32 i = 0; i < rows; i++) {
        if (_OxaBrandingRowMatches(table[i], *key)) {
            name = table[i].Name;
            break;
        }
    }
    if (name == NULL) {
        name = table[rows - 1].Name;
    }
    if (name != NULL && length != NULL) {
        *length = static_cast<u32>(strlen(name));
    }
    return name;
}

// Copies text into buffer within size bytes, always ending it with a NUL.
static void _OxaCopyName(char* buffer, u32 size, const char* text) {
    if (buffer == NULL || size == 0) {
        return;
    }
    snprintf(buffer, size, "%s", text != NULL ? text : "");
}

OXA_STATUS _OxaGetDeviceBrandingStringFromModuleTable(const OXA_DEVICE_LOCATION* location, char* buffer, u32* size,
                                                      const OXA_BRANDING_ENTRY* table, u32 rows) {
    if (location == NULL || buffer == NULL || size == NULL || table == NULL || rows == 0) {
        return OXA_INVALID_PARAMETER;
    }
    u32 words[4];
    memcpy(words, location, sizeof(words));
    OXA_ADAPTER_VENDOR_INFO key;
    memset(&key, 0, sizeof(key));
    if (OxaIsDeviceLocationAOxaDeviceLocation(location)) {
        OXA_DEVICE* device = static_cast<OXA_DEVICE*>(_OxaAllocateMemory(sizeof(OXA_DEVICE), __FILE__, __LINE__));
        if (device != NULL) {
            OxaGetDeviceInformation(words[0], words[1], words[2], words[3], device);
            key.VendorId = device->VendorId;
            key.DeviceId = device->DeviceId;
            key.SubsystemVendorId = device->SubsystemVendorId;
            key.SubsystemId = device->SubsystemId;
            key.RevisionId = device->RevisionId;
            _OxaFreeMemory(device, __FILE__, __LINE__);
        }
    } else {
        PCI_DEVICE* header = static_cast<PCI_DEVICE*>(_OxaAllocateMemory(sizeof(PCI_DEVICE), __FILE__, __LINE__));
        if (header != NULL) {
            OxaGetPciDeviceInformation(words[0], words[1], words[2], words[3], header, OXA_PCI_HEADER_DWORDS);
            key.VendorId = header->VendorId;
            key.DeviceId = header->DeviceId;
            key.RevisionId = header->RevisionId;
            key.SubsystemVendorId = header->SubsystemVendorId;
            key.SubsystemId = header->SubsystemId;
            _OxaFreeMemory(header, __FILE__, __LINE__);
        }
    }
    u32 length = 0;
    const char* name = _OxaLookupBrandingString(&key, &length, table, rows);
    _OxaCopyName(buffer, *size, name);
    const OXA_STATUS status = *size <= length ? OXA_STATUS_NOT_ENOUGH_SPACE() : OXA_SUCCESS;
    *size = length;
    return status;
}

OXA_STATUS OxaGetDeviceBrandingString(const OXA_DEVICE_LOCATION* location, char* buffer, u32* size) {
    if (location == NULL || buffer == NULL || size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 module = 0;
    if (OxaDoesAnyModuleSupportDevice(location, &module)) {
        return OxaModuleGetDeviceBrandingString(location, buffer, size, module);
    }
    return _OxaGetDeviceBrandingStringFromModuleTable(location, buffer, size, Global_GenericAdapterLookupTable,
                                                      OXA_GENERIC_ADAPTER_LOOKUP_ROWS);
}

OXA_STATUS OxaGetPciDeviceBrandingString(const PCI_DEVICE* device, char* buffer, u32* size) {
    if (device == NULL || buffer == NULL || size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    OxaGetDeviceLocationFromPciDevice(device, &location);
    return OxaGetDeviceBrandingString(&location, buffer, size);
}

OXA_STATUS OxaGetAdapterBrandingString(OXA_ADAPTER_HANDLE adapter, char* buffer, u32* size) {
    // A handle that is not open is refused like a missing one: its
    // structure may be gone.
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__) || buffer == NULL || size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 capacity = *size;
    const OXA_STATUS status = OxaGetDeviceBrandingString(&adapter->Location, buffer, size);
    const OXA_ADAPTER_VENDOR_INFO& id = adapter->VendorInfo;
    if (status == OXA_SUCCESS && id.VendorId == OXA_KAVEX_VENDOR_ID && id.DeviceId == OXA_HARBO_DUAL_PORT_DEVICE &&
        id.SubsystemVendorId == OXA_HARBO_VENDOR_ID && id.SubsystemId == OXA_HARBO_DUAL_PORT_SUBSYSTEM &&
        (adapter->InitFlags & OXA_HARBO_NAME_FLAG) != 0) {
        u16 word = 0;
        if (OxaReadEeprom16(adapter, OXA_HARBO_PORT_WORD, &word) == OXA_SUCCESS &&
            (word & OXA_HARBO_SINGLE_PORT_BIT) == 0) {
            _OxaCopyName(buffer, capacity, Global_HarboDualPortName);
        }
    }
    return status;
}

// ---- Flash-chip names ----

OXA_STATUS _OxaLookupFlashChipIdAndStatus(u16 chipId, const char** name) {
    if (name != NULL) {
        *name = NULL;
    }
    if (_OxaIsNoFlashId(chipId)) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    const OXA_STATUS unknown = OXA_STATUS_FLASH_ID_UNKNOWN();
    OXA_FLASH_CHIP_ENTRY row;
    if (_OxaGetFlashChipInformationById(chipId, &row)) {
        if (name != NULL) {
            *name = row.Name;
        }
        return OXA_SUCCESS;
    }
    for (const OXA_FLASH_LOOKUP_ENTRY& entry : Global_FlashLookupTable) {
        if (entry.ChipId == chipId) {
            if (name != NULL) {
                *name = entry.Name;
            }
            return OXA_SUCCESS;
        }
    }
    return unknown;
}

OXA_STATUS OxaGetFlashChipIdString(OXA_ADAPTER_HANDLE adapter, char* buffer, u32* size) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS notImplemented = OXA_STATUS_NOT_IMPLEMENTED();
    if (adapter->Functions.GetFlashChipIdString != NULL) {
        const OXA_STATUS status = adapter->Functions.GetFlashChipIdString(adapter, buffer, size);
        if (status != notImplemented) {
            return status;
        }
    }
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // A call without a buffer asks for the size.
    const u32 capacity = buffer != NULL ? *size : 0;
    u16 chipId = 0;
    const char* name = NULL;
    OXA_STATUS status = OxaGetFlashChipId(adapter, &chipId);
    if (status == OXA_SUCCESS) {
        if (adapter->FlashInfo.Serial) {
            name = adapter->FlashInfo.ChipName;
            status = name != NULL ? OXA_SUCCESS : OXA_STATUS_FLASH_NOT_EXIST();
        } else {
            status = _OxaLookupFlashChipIdAndStatus(chipId, &name);
        }
    }
    if (name != NULL && status == OXA_SUCCESS) {
        const u32 length = static_cast<u32>(strlen(name));
        _OxaCopyName(buffer, capacity, name);
        if (capacity <= length) {
            // Too small for the name and its NUL: the caller learns the size
            // that holds both.
            *size = length + 1;
            return OXA_STATUS_NOT_ENOUGH_SPACE();
        }
        *size = length;
        return OXA_SUCCESS;
    }
    if (status == OXA_STATUS_FLASH_NOT_EXIST()) {
        _OxaCopyName(buffer, capacity, "No FLASH");
    } else if (status == OXA_STATUS_FLASH_ID_UNKNOWN()) {
        if (buffer != NULL && capacity != 0) {
            snprintf(buffer, capacity, "Unknown [%-4.4X]", chipId);
        }
    }
    return status;
}
