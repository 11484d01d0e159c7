// EEPROM word access, the PCI function and LAN port of an adapter, and the
// identity words (station and manageability addresses, device, vendor,
// subsystem ids, EEPROM version, part number) at their family's places.
#include "fimidentity.h"

#include "fimflash.h"

#include "access/src/device_i.h"
#include "access/src/oxaos.h"

#include <cstdio>
#include <cstring>

// ---- Family type ----

struct FimMacTypeFamily {
    OXA_MAC_TYPE First;
    OXA_MAC_TYPE Last;
    FIM_FAMILY_TYPE Type;
};

// Gigabit MAC types whose family does not depend on the device id, tried
// after the module numbers and the rows that look at the device.
static const FimMacTypeFamily kMacTypeFamilies[] = {
    {6, 6, 5},
    {7, 8, 6},
    {11, 13, 7},
    {20, 20, 8},
    {30, 31, 9},
    {40, 40, 10},
    {60, 60, 14},
    {62, 62, 14},
    {0x30001, 0x30002, FIM_FAMILY_MIKA},
    {64, 64, FIM_FAMILY_FOUR_PORT},
};

FIM_FAMILY_TYPE FimGetFamilyType(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == nullptr) {
        return FIM_FAMILY_NONE;
    }
    OXA_DEVICE_LOCATION location;
    if (OxaGetAdapterLocation(adapter, &location) != OXA_SUCCESS) {
        return FIM_FAMILY_UNKNOWN;
    }
    const i32 module = OxaGetDeviceFamily(&location);
    OXA_ADAPTER_VENDOR_INFO info;
    if (module < 0 || OxaGetVendorInformation(adapter, &info) != OXA_SUCCESS) {
        return FIM_FAMILY_UNKNOWN;
    }
    switch (module) {
    case 1:
        return FIM_FAMILY_10_100;
    case 2:
        return 11;
    case 3:
        return FIM_FAMILY_MIKA;
    default:
        break;
    }
    const OXA_MAC_TYPE macType = OxaGetMacType(adapter);
    if (macType == 3) {
        return 2;
    }
    if (macType == 1) {
        return 3;
    }
    if (info.DeviceId == 0x1003 || info.DeviceId == 0x1005) {
        return 4;
    }
    if (macType >= 50 && macType <= 52) {
        const BOOLEAN early =
            (info.DeviceId >= 0x1049 && info.DeviceId <= 0x104D) || info.DeviceId == 0x10C4 || info.DeviceId == 0x10C5;
        return early ? 12 : 13;
    }
    if (macType == 53 || macType == 54) {
        return FimIsOneOf(info.DeviceId, {0x10EA, 0x10EB, 0x10EF, 0x10F0, 0x1502, 0x1503}) ? 13 : FIM_FAMILY_NONE;
    }
    for (const auto& row : kMacTypeFamilies) {
        if (macType >= row.First && macType <= row.Last) {
            return row.Type;
        }
    }
    return FIM_FAMILY_UNKNOWN;
}

u8 Global_CalculateChecksum = 1;

OXA_STATUS FimEnableChecksumCalculation(u8 enable) {
    Global_CalculateChecksum = enable == 1 ? 1 : 0;
    return OXA_SUCCESS;
}

// ---- Word access ----

// The size that bounds word offsets: the image's when one is given, else
// the adapter's EEPROM size.
static OXA_STATUS FimWordBound(OXA_ADAPTER_HANDLE adapter, const u16* image, u32 imageWords, u32* bound) {
    if (image != nullptr) {
        *bound = imageWords;
        return OXA_SUCCESS;
    }
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    *bound = 0;
    return OxaGetEepromSize(adapter, bound);
}

OXA_STATUS FimReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value, const u16* image, u32 imageWords) {
    u32 bound = 0;
    const OXA_STATUS status = FimWordBound(adapter, image, imageWords, &bound);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (word >= bound) {
        return FIM_STATUS_EEPROM_WORD_BOUNDS();
    }
    if (image == nullptr) {
        return OxaReadEeprom16(adapter, word, value);
    }
    if (value == nullptr) {
        return 1;
    }
    *value = image[word];
    return OXA_SUCCESS;
}

OXA_STATUS FimWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value, u16** imageRef, u32 imageWords) {
    u16* image = imageRef != nullptr ? *imageRef : nullptr;
    u32 bound = 0;
    const OXA_STATUS status = FimWordBound(adapter, image, imageWords, &bound);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (word >= bound) {
        return FIM_STATUS_EEPROM_WORD_BOUNDS();
    }
    if (image == nullptr) {
        return OxaWriteEeprom16(adapter, word, value);
    }
    image[word] = value;
    return OXA_SUCCESS;
}

// A word of the adapter or of the image; 0 when it cannot be read (the
// pointer reads whose results do not count).
static u16 FimWordOrZero(OXA_ADAPTER_HANDLE adapter, u32 word, const u16* image, u32 imageWords) {
    u16 value = 0;
    if (FimReadEeprom16(adapter, word, &value, image, imageWords) != OXA_SUCCESS) {
        value = 0;
    }
    return value;
}

// The checksum after a write to the adapter, when the switch asks for it.
static OXA_STATUS FimChecksumAfterWrite(OXA_ADAPTER_HANDLE adapter, const u16* image, BOOLEAN always) {
    if (image != nullptr || (!always && Global_CalculateChecksum != 1)) {
        return OXA_SUCCESS;
    }
    return OxaUpdateEepromChecksum(adapter) == OXA_SUCCESS ? OXA_SUCCESS : FIM_STATUS_EEPROM_WRITE();
}

// ---- Function and LAN port ----

OXA_STATUS FimGetFunctionNumber(OXA_ADAPTER_HANDLE adapter, u8* function) {
    if (adapter == nullptr || function == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION* location =
        static_cast<OXA_DEVICE_LOCATION*>(_OxaAllocateMemory(sizeof(OXA_DEVICE_LOCATION), __FILE__, __LINE__));
    if (location == nullptr) {
        return FIM_STATUS_RESOURCE_ALLOCATION();
    }
    const OXA_STATUS status = OxaGetAdapterLocation(adapter, location);
    if (status == OXA_SUCCESS) {
        *function = static_cast<u8>(OXA_LOCATION_FUNCTION(*location));
    }
    _OxaFreeMemory(location, __FILE__, __LINE__);
    return status;
}

// Bit 12 of word 0x21: the controller serves its functions from the LAN
// ports in the other order.
#define FIM_EEPROM_LAN_SWAP_WORD 0x21u
#define FIM_LAN_SWAP_BIT 0x1000u
// Mika: the flags word lies 5 past the pointer in word 0x06.
#define FIM_MIKA_SECTION_POINTER 0x06u
#define FIM_MIKA_LAN_FLAGS 5u
#define FIM_MIKA_LAN_SWAP 0x0400u
#define FIM_MIKA_LAN_FLAGS_VALID 0x0002u
#define FIM_MIKA_FUNCTION0_ON_PORT0 0x0001u

OXA_STATUS FimGetLanPort(OXA_ADAPTER_HANDLE adapter, u8* port) {
    if (adapter == nullptr || port == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u8 function = 0;
    OXA_STATUS status = FimGetFunctionNumber(adapter, &function);
    if (status != OXA_SUCCESS) {
        return status;
    }
    OXA_ADAPTER_VENDOR_INFO info;
    status = OxaGetVendorInformation(adapter, &info);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *port = function;
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == 8 || type == 14 || type == FIM_FAMILY_FOUR_PORT) {
        if ((FimWordOrZero(adapter, FIM_EEPROM_LAN_SWAP_WORD, nullptr, 0) & FIM_LAN_SWAP_BIT) == 0) {
            return OXA_SUCCESS;
        }
        if (type == FIM_FAMILY_FOUR_PORT) {
            *port = function <= 3 ? static_cast<u8>(3 - function) : 0;
        } else {
            *port = function == 0 ? 1 : 0;
        }
    } else if (type == FIM_FAMILY_MIKA) {
        const u16 pointer = FimWordOrZero(adapter, FIM_MIKA_SECTION_POINTER, nullptr, 0);
        const u16 flags = FimWordOrZero(adapter, pointer + FIM_MIKA_LAN_FLAGS, nullptr, 0);
        if (info.DeviceId == 0x10C7 || info.DeviceId == 0x10C8) {
            if ((flags & FIM_MIKA_LAN_SWAP) != 0 || (flags & FIM_MIKA_LAN_FLAGS_VALID) == 0) {
                return FIM_STATUS_BAD_EEPROM_IMAGE();
            }
            if (function == 0 && (flags & FIM_MIKA_FUNCTION0_ON_PORT0) == 0) {
                *port = 1;
            }
        } else if ((flags & FIM_MIKA_LAN_SWAP) != 0) {
            *port = function == 0 ? 1 : 0;
        }
    }
    return OXA_SUCCESS;
}

// ---- Identity words ----

struct FimDeviceRange {
    u16 First;
    u16 Last;
};

// Integrated 10/100 devices whose device id lives in word 0x23. The writer
// knows only the first six rows.
static const FimDeviceRange kIntegratedDeviceIdDevices[] = {
    {0x1031, 0x103E}, {0x1050, 0x1057}, {0x1064, 0x106B}, {0x266C, 0x266C}, {0x1091, 0x1095},
    {0x27DC, 0x27DC}, {0x1049, 0x104D}, {0x10C4, 0x10C5}, {0x10BD, 0x10C3}, {0x294C, 0x294C},
    {0x10DE, 0x10DF}, {0x10EA, 0x10EB}, {0x10F0, 0x10F0}, {0x10EF, 0x10EF},
};
#define FIM_WRITABLE_INTEGRATED_ROWS 6u

static BOOLEAN FimIsIntegratedDevice(u16 device, u32 rows) {
    for (u32 i = 0; i < rows; i++) {
        if (device >= kIntegratedDeviceIdDevices[i].First && device <= kIntegratedDeviceIdDevices[i].Last) {
            return TRUE;
        }
    }
    return FALSE;
}

#define FIM_EEPROM_SUBSYSTEM_ID 0x0Bu
#define FIM_EEPROM_SUBVENDOR_ID 0x0Cu
#define FIM_EEPROM_DEVICE_ID_PORT0 0x0Du
#define FIM_EEPROM_VENDOR_ID 0x0Eu
#define FIM_EEPROM_DEVICE_ID_OTHER_PORT 0x11u
#define FIM_EEPROM_INTEGRATED_DEVICE_ID 0x23u
// Family 1: bit 13 of word 0x0A says that words 0x0B and 0x0C hold the ids.
#define FIM_EEPROM_10_100_CONTROL 0x0Au
#define FIM_10_100_IDS_VALID 0x2000u
// Mika: device id 2 past the pointer in word 7 (LAN port 0) or 8;
// subsystem ids 8 and 9 past the pointer in word 6.
#define FIM_MIKA_DEVICE_POINTER_PORT0 0x07u
#define FIM_MIKA_DEVICE_POINTER_OTHER 0x08u
#define FIM_MIKA_DEVICE_ID 2u
#define FIM_MIKA_SUBSYSTEM_ID 8u
#define FIM_MIKA_SUBVENDOR_ID 9u

static const u16 kFourPortDeviceIdWord[] = {0x0D, 0x8D, 0xCD, 0x10D};

// The word of the port's device id; FALSE with *status for a device that
// has none (family 1) or a failed lookup.
static BOOLEAN FimDeviceIdWord(OXA_ADAPTER_HANDLE adapter, FIM_FAMILY_TYPE type, const u16* pointerImage,
                               u32 imageWords, u32* word, OXA_STATUS* status) {
    u8 port = 0;
    *status = FimGetLanPort(adapter, &port);
    if (*status != OXA_SUCCESS) {
        return FALSE;
    }
    if (type == FIM_FAMILY_MIKA) {
        const u32 pointerWord = port == 0 ? FIM_MIKA_DEVICE_POINTER_PORT0 : FIM_MIKA_DEVICE_POINTER_OTHER;
        *word = FimWordOrZero(adapter, pointerWord, pointerImage, imageWords) + FIM_MIKA_DEVICE_ID;
    } else if (type == FIM_FAMILY_FOUR_PORT) {
        *word = port <= 3 ? kFourPortDeviceIdWord[port] : FIM_EEPROM_DEVICE_ID_PORT0;
    } else {
        *word = port == 0 ? FIM_EEPROM_DEVICE_ID_PORT0 : FIM_EEPROM_DEVICE_ID_OTHER_PORT;
    }
    return TRUE;
}

OXA_STATUS _FimReadEepromDeviceId(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords) {
    if (adapter == nullptr || id == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == FIM_FAMILY_10_100) {
        OXA_ADAPTER_VENDOR_INFO info;
        OXA_STATUS status = OxaGetVendorInformation(adapter, &info);
        if (status != OXA_SUCCESS) {
            return status;
        }
        if (FimIsIntegratedDevice(info.DeviceId, sizeof(kIntegratedDeviceIdDevices) / sizeof(FimDeviceRange))) {
            return FimReadEeprom16(adapter, FIM_EEPROM_INTEGRATED_DEVICE_ID, id, image, imageWords);
        }
        u16 control = 0;
        status = FimReadEeprom16(adapter, FIM_EEPROM_10_100_CONTROL, &control, image, imageWords);
        if (status != OXA_SUCCESS) {
            return status;
        }
        if ((control & FIM_10_100_IDS_VALID) != 0) {
            return FimReadEeprom16(adapter, FIM_EEPROM_SUBSYSTEM_ID, id, image, imageWords);
        }
        *id = info.DeviceId;
        return OXA_SUCCESS;
    }
    u32 word = 0;
    OXA_STATUS status = OXA_SUCCESS;
    if (!FimDeviceIdWord(adapter, type, image, imageWords, &word, &status)) {
        return status;
    }
    return FimReadEeprom16(adapter, word, id, image, imageWords);
}

OXA_STATUS FimReadDeviceId(OXA_ADAPTER_HANDLE adapter, u16* id) {
    return _FimReadEepromDeviceId(adapter, id, nullptr, 0);
}

OXA_STATUS FimReadDeviceIdBuffer(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords) {
    return _FimReadEepromDeviceId(adapter, id, image, imageWords);
}

// Writes one id word to the adapter and, with the switch on, the checksum.
static OXA_STATUS FimWriteIdWord(OXA_ADAPTER_HANDLE adapter, u32 word, u16 id) {
    const OXA_STATUS status = FimWriteEeprom16(adapter, word, id, nullptr, 0);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return FimChecksumAfterWrite(adapter, nullptr, FALSE);
}

OXA_STATUS FimWriteDeviceId(OXA_ADAPTER_HANDLE adapter, u16 id) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == FIM_FAMILY_10_100) {
        OXA_ADAPTER_VENDOR_INFO info;
        const OXA_STATUS status = OxaGetVendorInformation(adapter, &info);
        if (status != OXA_SUCCESS) {
            return status;
        }
        if (!FimIsIntegratedDevice(info.DeviceId, FIM_WRITABLE_INTEGRATED_ROWS)) {
            return FIM_STATUS_UNSUPPORTED_FEATURE();
        }
        return FimWriteIdWord(adapter, FIM_EEPROM_INTEGRATED_DEVICE_ID, id);
    }
    u32 word = 0;
    OXA_STATUS status = OXA_SUCCESS;
    if (!FimDeviceIdWord(adapter, type, nullptr, 0, &word, &status)) {
        return status;
    }
    return FimWriteIdWord(adapter, word, id);
}

OXA_STATUS _FimReadEepromVendorId(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords) {
    if (adapter == nullptr || id == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == FIM_FAMILY_MIKA) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    if (type == FIM_FAMILY_10_100) {
        u16 control = 0;
        const OXA_STATUS status = FimReadEeprom16(adapter, FIM_EEPROM_10_100_CONTROL, &control, image, imageWords);
        if (status != OXA_SUCCESS) {
            return status;
        }
        if ((control & FIM_10_100_IDS_VALID) != 0) {
            return FimReadEeprom16(adapter, FIM_EEPROM_SUBVENDOR_ID, id, image, imageWords);
        }
        *id = OXA_MAKER_VENDOR_ID;
        return OXA_SUCCESS;
    }
    return FimReadEeprom16(adapter, FIM_EEPROM_VENDOR_ID, id, image, imageWords);
}

OXA_STATUS FimReadVendorId(OXA_ADAPTER_HANDLE adapter, u16* id) {
    return _FimReadEepromVendorId(adapter, id, nullptr, 0);
}

OXA_STATUS FimReadVendorIdBuffer(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords) {
    return _FimReadEepromVendorId(adapter, id, image, imageWords);
}

OXA_STATUS FimWriteVendorId(OXA_ADAPTER_HANDLE adapter, u16 id) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == FIM_FAMILY_10_100 || type == FIM_FAMILY_MIKA) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    return FimWriteIdWord(adapter, FIM_EEPROM_VENDOR_ID, id);
}

// The word of the subsystem id (offset 8 in the Mika section) or of the
// subsystem vendor id (offset 9).
static u32 FimSubsystemWord(OXA_ADAPTER_HANDLE adapter, BOOLEAN vendor, const u16* image, u32 imageWords) {
    if (FimGetFamilyType(adapter) == FIM_FAMILY_MIKA) {
        return FimWordOrZero(adapter, FIM_MIKA_SECTION_POINTER, image, imageWords) +
               (vendor ? FIM_MIKA_SUBVENDOR_ID : FIM_MIKA_SUBSYSTEM_ID);
    }
    return vendor ? FIM_EEPROM_SUBVENDOR_ID : FIM_EEPROM_SUBSYSTEM_ID;
}

static OXA_STATUS FimReadSubsystemWord(OXA_ADAPTER_HANDLE adapter, BOOLEAN vendor, u16* id) {
    if (adapter == nullptr || id == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    return FimReadEeprom16(adapter, FimSubsystemWord(adapter, vendor, nullptr, 0), id, nullptr, 0);
}

static OXA_STATUS FimWriteSubsystemWord(OXA_ADAPTER_HANDLE adapter, BOOLEAN vendor, u16 id, u16** imageRef,
                                        u32 imageWords) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const u16* image = imageRef != nullptr ? *imageRef : nullptr;
    const OXA_STATUS status =
        FimWriteEeprom16(adapter, FimSubsystemWord(adapter, vendor, image, imageWords), id, imageRef, imageWords);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return FimChecksumAfterWrite(adapter, image, FALSE);
}

OXA_STATUS FimReadSubsystemId(OXA_ADAPTER_HANDLE adapter, u16* id) {
    return FimReadSubsystemWord(adapter, FALSE, id);
}

OXA_STATUS _FimWriteSubsystemId(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords) {
    return FimWriteSubsystemWord(adapter, FALSE, id, imageRef, imageWords);
}

OXA_STATUS FimWriteSubsystemId(OXA_ADAPTER_HANDLE adapter, u16 id) {
    return _FimWriteSubsystemId(adapter, id, nullptr, 0);
}

OXA_STATUS FimWriteSubsystemIdBuffer(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords) {
    return _FimWriteSubsystemId(adapter, id, imageRef, imageWords);
}

OXA_STATUS FimReadSubvendorId(OXA_ADAPTER_HANDLE adapter, u16* id) {
    return FimReadSubsystemWord(adapter, TRUE, id);
}

OXA_STATUS _FimWriteSubvendorId(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords) {
    return FimWriteSubsystemWord(adapter, TRUE, id, imageRef, imageWords);
}

OXA_STATUS FimWriteSubvendorId(OXA_ADAPTER_HANDLE adapter, u16 id) {
    return _FimWriteSubvendorId(adapter, id, nullptr, 0);
}

OXA_STATUS FimWriteSubvendorIdBuffer(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords) {
    return _FimWriteSubvendorId(adapter, id, imageRef, imageWords);
}

// ---- Station address ----
//
// An address occupies three words, word k holding byte 2k in its low half
// and byte 2k+1 in its high half.

static void FimReadAddressWords(OXA_ADAPTER_HANDLE adapter, u32 first, u8 mac[6], const u16* image, u32 imageWords) {
    for (u32 k = 0; k < 3; k++) {
        const u16 word = FimWordOrZero(adapter, first + k, image, imageWords);
        mac[2 * k] = static_cast<u8>(word & 0xFF);
        mac[2 * k + 1] = static_cast<u8>(word >> 8);
    }
}

static void FimWriteAddressWords(OXA_ADAPTER_HANDLE adapter, u32 first, const u8 mac[6], u16** imageRef,
                                 u32 imageWords) {
    for (u32 k = 0; k < 3; k++) {
        const u16 word = static_cast<u16>(mac[2 * k] | (mac[2 * k + 1] << 8));
        FimWriteEeprom16(adapter, first + k, word, imageRef, imageWords);
    }
}

static BOOLEAN FimEepromIdentified(OXA_ADAPTER_HANDLE adapter) {
    const OXA_EEPROM_INFO* info = OxaGetEepromInfo(adapter);
    return info != nullptr && info->Detected != 0;
}

// The LAN port 1 address differs from the stored one in the lowest bit.
#define FIM_SECOND_PORT_ADDRESS_BIT 0x01u
#define FIM_EEPROM_STATION_ADDRESS 0x00u
// Mika: the address of LAN port 0 (pointer in word 9) or of the others
// (word 10) lies 1 to 3 past the pointer; zrn keeps a second copy of the
// LAN port 0 address 0x11 past the pointer in word 6.
#define FIM_MIKA_ADDRESS_POINTER_PORT0 0x09u
#define FIM_MIKA_ADDRESS_POINTER_OTHER 0x0Au
#define FIM_MIKA_ZRN_MAC_TYPE 0x30002u
#define FIM_MIKA_ZRN_ADDRESS_COPY 0x11u

OXA_STATUS _FimMikaReadMacAddress(OXA_ADAPTER_HANDLE adapter, u8 mac[6], const u16* image, u32 imageWords) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (!FimEepromIdentified(adapter)) {
        return OxaReadAdapterMacAddress(adapter, mac);
    }
    u8 port = 0;
    const OXA_STATUS status = FimGetLanPort(adapter, &port);
    const u32 pointerWord = port == 0 ? FIM_MIKA_ADDRESS_POINTER_PORT0 : FIM_MIKA_ADDRESS_POINTER_OTHER;
    FimReadAddressWords(adapter, FimWordOrZero(adapter, pointerWord, image, imageWords) + 1u, mac, image, imageWords);
    return status;
}

OXA_STATUS FimReadMacAddress(OXA_ADAPTER_HANDLE adapter, u8 mac[6]) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (FimGetFamilyType(adapter) == FIM_FAMILY_MIKA) {
        return _FimMikaReadMacAddress(adapter, mac, nullptr, 0);
    }
    if (!FimEepromIdentified(adapter)) {
        return OxaReadAdapterMacAddress(adapter, mac);
    }
    u8 port = 0;
    const OXA_STATUS status = FimGetLanPort(adapter, &port);
    FimReadAddressWords(adapter, FIM_EEPROM_STATION_ADDRESS, mac, nullptr, 0);
    if (status == OXA_SUCCESS && port == 1) {
        mac[5] ^= FIM_SECOND_PORT_ADDRESS_BIT;
    }
    return status;
}

OXA_STATUS _FimMikaWriteMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const u16* image = imageRef != nullptr ? *imageRef : nullptr;
    u8 port = 0;
    const OXA_STATUS status = FimGetLanPort(adapter, &port);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const u32 pointerWord = port == 0 ? FIM_MIKA_ADDRESS_POINTER_PORT0 : FIM_MIKA_ADDRESS_POINTER_OTHER;
    FimWriteAddressWords(adapter, FimWordOrZero(adapter, pointerWord, image, imageWords) + 1u, mac, imageRef,
                         imageWords);
    if (OxaGetMacType(adapter) == FIM_MIKA_ZRN_MAC_TYPE && port == 0) {
        const u32 copy = FimWordOrZero(adapter, FIM_MIKA_SECTION_POINTER, nullptr, 0) + FIM_MIKA_ZRN_ADDRESS_COPY;
        FimWriteAddressWords(adapter, copy, mac, imageRef, imageWords);
    }
    return FimChecksumAfterWrite(adapter, image, TRUE);
}

OXA_STATUS _FimWriteMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u8 port = 0;
    const OXA_STATUS status = FimGetLanPort(adapter, &port);
    if (status != OXA_SUCCESS) {
        return status;
    }
    // Words 0-2 always hold the LAN port 0 address.
    u8 stored[6];
    memcpy(stored, mac, sizeof(stored));
    if (port == 1) {
        stored[5] ^= FIM_SECOND_PORT_ADDRESS_BIT;
    }
    FimWriteAddressWords(adapter, FIM_EEPROM_STATION_ADDRESS, stored, imageRef, imageWords);
    return FimChecksumAfterWrite(adapter, imageRef != nullptr ? *imageRef : nullptr, TRUE);
}

static OXA_STATUS FimWriteMacAddressTo(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (FimGetFamilyType(adapter) == FIM_FAMILY_MIKA) {
        return _FimMikaWriteMacAddress(adapter, mac, imageRef, imageWords);
    }
    return _FimWriteMacAddress(adapter, mac, imageRef, imageWords);
}

OXA_STATUS FimWriteMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6]) {
    return FimWriteMacAddressTo(adapter, mac, nullptr, 0);
}

OXA_STATUS FimWriteMacAddressBuffer(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords) {
    return FimWriteMacAddressTo(adapter, mac, imageRef, imageWords);
}

// ---- Manageability addresses ----

#define FIM_EEPROM_MNG_ADDRESS_PORT1 0x52u
#define FIM_EEPROM_MNG_ADDRESS_OTHER 0x42u
#define FIM_EEPROM_MNG_ADDRESS_TYPE7 0x9Bu
#define FIM_EEPROM_MNG_ADDRESS_TYPE9 0x80u

OXA_STATUS FimGetMngMacAddress(OXA_ADAPTER_HANDLE adapter, u32 firstWord, u8 mac[6]) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    for (u32 k = 0; k < 3; k++) {
        u16 word = 0;
        if (FimReadEeprom16(adapter, firstWord + k, &word, nullptr, 0) != OXA_SUCCESS) {
            return FIM_STATUS_EEPROM_READ();
        }
        mac[2 * k] = static_cast<u8>(word & 0xFF);
        mac[2 * k + 1] = static_cast<u8>(word >> 8);
    }
    return OXA_SUCCESS;
}

// The first word of the port's manageability address; FALSE for a family
// without one, or with *status for a failed LAN-port lookup.
static BOOLEAN FimMngAddressWord(OXA_ADAPTER_HANDLE adapter, u32* word, OXA_STATUS* status) {
    *status = FIM_STATUS_UNSUPPORTED_FEATURE();
    switch (FimGetFamilyType(adapter)) {
    case 7:
        *word = FIM_EEPROM_MNG_ADDRESS_TYPE7;
        return TRUE;
    case 9:
        *word = FIM_EEPROM_MNG_ADDRESS_TYPE9;
        return TRUE;
    case 8:
    case 10: {
        u8 port = 0;
        *status = FimGetLanPort(adapter, &port);
        if (*status != OXA_SUCCESS) {
            return FALSE;
        }
        *word = port == 1 ? FIM_EEPROM_MNG_ADDRESS_PORT1 : FIM_EEPROM_MNG_ADDRESS_OTHER;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

OXA_STATUS FimReadBmcMacAddress(OXA_ADAPTER_HANDLE adapter, u8 mac[6]) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 word = 0;
    OXA_STATUS status = OXA_SUCCESS;
    if (!FimMngAddressWord(adapter, &word, &status)) {
        return status;
    }
    return FimGetMngMacAddress(adapter, word, mac);
}

// The family's manageability address slots in the order of the address
// list: the first for types 7 and 9, two for types 8 and 10.
static u32 FimMngSlots(OXA_ADAPTER_HANDLE adapter, u32 words[2]) {
    switch (FimGetFamilyType(adapter)) {
    case 7:
        words[0] = FIM_EEPROM_MNG_ADDRESS_TYPE7;
        return 1;
    case 9:
        words[0] = FIM_EEPROM_MNG_ADDRESS_TYPE9;
        return 1;
    case 8:
    case 10:
        words[0] = FIM_EEPROM_MNG_ADDRESS_PORT1;
        words[1] = FIM_EEPROM_MNG_ADDRESS_OTHER;
        return 2;
    default:
        return 0;
    }
}

OXA_STATUS FimReadManageabilityMacAddressesBuffer(OXA_ADAPTER_HANDLE adapter, u8 macs[12], u32* count) {
    if (adapter == nullptr || macs == nullptr || count == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 words[2] = {0, 0};
    const u32 slots = FimMngSlots(adapter, words);
    if (slots == 0) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    for (u32 i = 0; i < slots; i++) {
        const OXA_STATUS status = FimGetMngMacAddress(adapter, words[i], &macs[6 * i]);
        if (status != OXA_SUCCESS) {
            return status;
        }
        (*count)++;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS FimWriteMngAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords) {
    if (adapter == nullptr || mac == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 word = 0;
    OXA_STATUS status = OXA_SUCCESS;
    if (!FimMngAddressWord(adapter, &word, &status)) {
        return status;
    }
    FimWriteAddressWords(adapter, word, mac, imageRef, imageWords);
    return FimChecksumAfterWrite(adapter, imageRef != nullptr ? *imageRef : nullptr, FALSE);
}

OXA_STATUS _FimWriteManageabilityMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef,
                                            u32 imageWords) {
    return FimWriteMngAddress(adapter, mac, imageRef, imageWords);
}

OXA_STATUS FimWriteManageabilityMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6]) {
    return _FimWriteManageabilityMacAddress(adapter, mac, nullptr, 0);
}

OXA_STATUS FimWriteManageabilityMacAddressBuffer(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef,
                                                 u32 imageWords) {
    return _FimWriteManageabilityMacAddress(adapter, mac, imageRef, imageWords);
}

OXA_STATUS FimWriteManageabilityMacAddressesBuffer(OXA_ADAPTER_HANDLE adapter, const u8* macs, u32 count,
                                                   u16** imageRef, u32 imageWords) {
    if (adapter == nullptr || macs == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 words[2] = {0, 0};
    const u32 slots = FimMngSlots(adapter, words);
    if (slots == 0) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    for (u32 i = 0; i < slots && i < count; i++) {
        FimWriteAddressWords(adapter, words[i], &macs[6 * i], imageRef, imageWords);
    }
    return OXA_SUCCESS;
}

// ---- EEPROM version ----

#define FIM_EEPROM_COMPATIBILITY 0x03u
#define FIM_COMPATIBILITY_LOM 0x0800u
#define FIM_EEPROM_VERSION_SHORT 0x05u
#define FIM_EEPROM_VERSION_A 0x08u
#define FIM_EEPROM_VERSION_B 0x09u
#define FIM_MIKA_EEPROM_VERSION_A 0x29u
#define FIM_MIKA_EEPROM_VERSION_B 0x2Au

// Devices whose version is the three-part form of word 8.
static const FimDeviceRange kThreePartVersionDevices[] = {
    {0x1064, 0x106B},
    {0x266C, 0x266C},
    {0x1091, 0x1095},
    {0x27DC, 0x27DC},
};

static void FimThreePartVersion(char* text, u16 a) {
    snprintf(text, FIM_EEPROM_VERSION_TEXT, "%d.%d.%d", a >> 12, (a & 0xFF0) >> 4, a & 0xF);
}

static void FimTwoPartVersion(char* text, u16 v) {
    snprintf(text, FIM_EEPROM_VERSION_TEXT, "%d.%d", (v & 0x7000) >> 12, (v & 0xFF0) >> 4);
}

OXA_STATUS _FimReadEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text, const u16* image, u32 imageWords) {
    if (adapter == nullptr || text == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u16 w3 = 0, device = 0, a = 0, b = 0, v = 0;
    OXA_STATUS status = FimReadEeprom16(adapter, FIM_EEPROM_COMPATIBILITY, &w3, image, imageWords);
    if (status == OXA_SUCCESS) {
        status = _FimReadEepromDeviceId(adapter, &device, image, imageWords);
    }
    if (status == OXA_SUCCESS) {
        status = FimReadEeprom16(adapter, FIM_EEPROM_VERSION_A, &a, image, imageWords);
    }
    if (status == OXA_SUCCESS) {
        status = FimReadEeprom16(adapter, FIM_EEPROM_VERSION_B, &b, image, imageWords);
    }
    if (status == OXA_SUCCESS) {
        status = FimReadEeprom16(adapter, FIM_EEPROM_VERSION_SHORT, &v, image, imageWords);
    }
    if (status != OXA_SUCCESS) {
        return status;
    }

    BOOLEAN threePartDevice = FALSE;
    for (const auto& range : kThreePartVersionDevices) {
        threePartDevice = threePartDevice || (device >= range.First && device <= range.Last);
    }
    const OXA_MAC_TYPE macType = OxaGetMacType(adapter);
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    OXA_DEVICE_LOCATION location;
    const BOOLEAN gigabitModule =
        OxaGetAdapterLocation(adapter, &location) == OXA_SUCCESS && OxaGetDeviceFamily(&location) == 0;

    if (threePartDevice) {
        if (a == 0xFFFF && b == 0xFFFF) {
            return FIM_STATUS_UNSUPPORTED_FEATURE();
        }
        FimThreePartVersion(text, a);
    } else if (macType >= 50 && macType <= 52) {
        if (v == 0xFFFF) {
            return FIM_STATUS_UNSUPPORTED_FEATURE();
        }
        FimTwoPartVersion(text, v);
    } else if (gigabitModule && type >= 7 && type <= 13) {
        if ((w3 & FIM_COMPATIBILITY_LOM) == 0) {
            snprintf(text, FIM_EEPROM_VERSION_TEXT, "%04x%04x", a, b);
        } else if (a != 0xFFFF || b != 0xFFFF) {
            FimThreePartVersion(text, a);
        } else {
            FimTwoPartVersion(text, v);
        }
    } else if (type == 14 || type == FIM_FAMILY_FOUR_PORT) {
        FimTwoPartVersion(text, v);
    } else {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _FimMikaReadEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text, const u16* image, u32 imageWords) {
    if (adapter == nullptr || text == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u16 a = 0, b = 0;
    OXA_STATUS status = FimReadEeprom16(adapter, FIM_MIKA_EEPROM_VERSION_A, &a, image, imageWords);
    if (status == OXA_SUCCESS) {
        status = FimReadEeprom16(adapter, FIM_MIKA_EEPROM_VERSION_B, &b, image, imageWords);
    }
    if (status == OXA_SUCCESS) {
        snprintf(text, FIM_EEPROM_VERSION_TEXT, "%04x.%04x", a, b);
    }
    return status;
}

static OXA_STATUS FimReadEepromVersionFrom(OXA_ADAPTER_HANDLE adapter, char* text, const u16* image, u32 imageWords) {
    if (adapter == nullptr || text == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (FimGetFamilyType(adapter) == FIM_FAMILY_MIKA) {
        return _FimMikaReadEepromVersion(adapter, text, image, imageWords);
    }
    return _FimReadEepromVersion(adapter, text, image, imageWords);
}

OXA_STATUS FimReadEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text) {
    return FimReadEepromVersionFrom(adapter, text, nullptr, 0);
}

OXA_STATUS FimReadEepromVersionBuffer(OXA_ADAPTER_HANDLE adapter, char* text, const u16* image, u32 imageWords) {
    return FimReadEepromVersionFrom(adapter, text, image, imageWords);
}

// ---- Part number ----

OXA_STATUS FimReadPba(OXA_ADAPTER_HANDLE adapter, char* text, u32 size) {
    if (adapter == nullptr || text == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 length = size;
    if (OxaReadPartNumberString(adapter, text, &length) != OXA_ERROR_VALUE(0x0003)) {
        return OXA_SUCCESS;
    }
    // A module without a part-number text: the number, formatted.
    u32 number = 0;
    const OXA_STATUS status = OxaReadPartNumber(adapter, &number);
    if (size != 0) {
        snprintf(text, size, "%X-%03X", number >> 8, number & 0xFF);
    }
    return status;
}

OXA_STATUS FimWritePba(OXA_ADAPTER_HANDLE adapter, const char* text) {
    (void)adapter;
    (void)text;
    return OXA_STATUS_NOT_IMPLEMENTED();
}

// ---- Flash-backed EEPROM ----

// MAC register 0x10: bit 18 asks the controller to reload the EEPROM words
// from the NVM and reads 1 until it has; bit 21 then commits them.
#define FIM_EEPROM_CONTROL_REGISTER 0x10u
#define FIM_EEPROM_CONTROL_RELOAD 0x00040000u
#define FIM_EEPROM_CONTROL_COMMIT 0x00200000u
#define FIM_RELOAD_POLLS 10000u

OXA_STATUS FimLoadVirtualEepromFromNvm(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const OXA_EEPROM_INFO* info = OxaGetEepromInfo(adapter);
    if (info == nullptr || info->Type != OXA_EEPROM_FLASH) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    u32 value = 0;
    OxaReadMacRegister32(adapter, FIM_EEPROM_CONTROL_REGISTER, &value);
    OxaWriteMacRegister32(adapter, FIM_EEPROM_CONTROL_REGISTER, value | FIM_EEPROM_CONTROL_RELOAD);
    for (u32 poll = 0;; poll++) {
        if (poll == FIM_RELOAD_POLLS) {
            return FIM_STATUS_BAD_EEPROM_IMAGE();
        }
        OxaDelayMilliseconds(1);
        OxaReadMacRegister32(adapter, FIM_EEPROM_CONTROL_REGISTER, &value);
        if ((value & FIM_EEPROM_CONTROL_RELOAD) == 0) {
            break;
        }
    }
    OxaWriteMacRegister32(adapter, FIM_EEPROM_CONTROL_REGISTER, value | FIM_EEPROM_CONTROL_COMMIT);
    return OXA_SUCCESS;
}
