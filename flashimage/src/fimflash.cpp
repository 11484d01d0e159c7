// Whether and where an adapter's flash may carry boot firmware: LOM and
// non-bootable ports, the flash-disable bit of each family, the image area
// and the flash-size codes of the EEPROM.
#include "fimflash.h"

#include "fimidentity.h"

#include "access/src/device_i.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"

// ---- Flash support and status ----

// Subsystem vendor whose adapters are LAN on motherboard: their boot code
// lives in the system firmware.
#define FIM_OEM_SUBVENDOR_C 0x1028u
// Word 3 bit 11 marks a LOM port; Mika keeps that bit in word 0x10.
#define FIM_EEPROM_COMPATIBILITY 0x03u
#define FIM_MIKA_EEPROM_COMPATIBILITY 0x10u
#define FIM_COMPATIBILITY_LOM 0x0800u
// The ROM signature at flash offset 0 of the controller without a
// disable bit (family type 5).
#define FIM_ROM_SIGNATURE 0xAA55u
#define FIM_FAMILY_SIGNATURE_ONLY 5
// PCI device number 6 of some boards carries a port that cannot boot.
#define FIM_UNBOOTABLE_DEVICE_NUMBER 6u

static u16 FimWordOrZero(OXA_ADAPTER_HANDLE adapter, u32 word) {
    u16 value = 0;
    if (FimReadEeprom16(adapter, word, &value, nullptr, 0) != OXA_SUCCESS) {
        value = 0;
    }
    return value;
}

// The PCI location and the vendor information, in that order; the first
// failure is returned.
static OXA_STATUS FimLocationAndInfo(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* location,
                                     OXA_ADAPTER_VENDOR_INFO* info) {
    const OXA_STATUS status = OxaGetAdapterLocation(adapter, location);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return OxaGetVendorInformation(adapter, info);
}

OXA_STATUS FimGetFlashSupportInformation(OXA_ADAPTER_HANDLE adapter, BOOLEAN* supported) {
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (adapter == nullptr || supported == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION location;
    OXA_ADAPTER_VENDOR_INFO info;
    OXA_STATUS status = FimLocationAndInfo(adapter, &location, &info);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *supported = FALSE;
    if (info.DeviceId == 0x1000) {
        return FIM_STATUS_FLASH_UNSUPPORTED();
    }
    if (OXA_LOCATION_DEVICE(location) == FIM_UNBOOTABLE_DEVICE_NUMBER &&
        (info.DeviceId == 0x10B5 || info.DeviceId == 0x101D)) {
        return FIM_STATUS_NOT_BOOTABLE();
    }
    if (type == FIM_FAMILY_MIKA) {
        const u16 word = FimWordOrZero(adapter, FIM_MIKA_EEPROM_COMPATIBILITY);
        if (word != 0xFFFF && (word & FIM_COMPATIBILITY_LOM) != 0) {
            return FIM_STATUS_FLASH_ON_LOM();
        }
        *supported = TRUE;
        return OXA_SUCCESS;
    }
    if ((FimWordOrZero(adapter, FIM_EEPROM_COMPATIBILITY) & FIM_COMPATIBILITY_LOM) != 0 ||
        info.SubsystemVendorId == FIM_OEM_SUBVENDOR_C) {
        return FIM_STATUS_FLASH_ON_LOM();
    }
    if (type == FIM_FAMILY_SIGNATURE_ONLY) {
        u16 signature = 0;
        if (OxaReadFlash16(adapter, 0, &signature) != OXA_SUCCESS) {
            return FIM_STATUS_NOT_BOOTABLE();
        }
    }
    *supported = TRUE;
    return OXA_SUCCESS;
}

// The EEPROM word that holds the family's flash-disable bit, for the LAN
// port; "Unsupported feature" for a family without one.
static OXA_STATUS FimFlashControlWord(OXA_ADAPTER_HANDLE adapter, FIM_FAMILY_TYPE type, u8 port,
                                      const OXA_ADAPTER_VENDOR_INFO& info, u32* word, u16* bit) {
    static const u16 kFourPortControlWord[] = {0x24, 0xA4, 0xE4, 0x124};
    switch (type) {
    case 1:
        *word = 0x0A;
        *bit = 0x800;
        return OXA_SUCCESS;
    case 2:
    case 4:
    case 11:
        *word = 0x0F;
        *bit = 0x100;
        return OXA_SUCCESS;
    case 6:
    case 7:
    case 8:
        *word = port == 1 ? 0x14 : 0x24;
        *bit = 0x800;
        return OXA_SUCCESS;
    case 9:
        // Only two devices of the family keep the bit, and only when word
        // 0x0F says that they do.
        if ((info.DeviceId != 0x10D3 && info.DeviceId != 0x10F6) || (FimWordOrZero(adapter, 0x0F) & 0x1000) == 0) {
            return FIM_STATUS_UNSUPPORTED_FEATURE();
        }
        *word = 0x21;
        *bit = 0x80;
        return OXA_SUCCESS;
    case 14:
        *word = port == 1 ? 0x14 : 0x24;
        *bit = info.RevisionId != 0 || info.DeviceId == 0x10C9 ? 0x80 : 0x800;
        return OXA_SUCCESS;
    case FIM_FAMILY_MIKA:
        *word = FimWordOrZero(adapter, port == 1 ? 0x08 : 0x07) + 1u;
        *bit = 0x100;
        return OXA_SUCCESS;
    case FIM_FAMILY_FOUR_PORT:
        *word = port <= 3 ? kFourPortControlWord[port] : 0x24;
        *bit = 0x80;
        return OXA_SUCCESS;
    default:
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
}

OXA_STATUS FimGetFlashStatus(OXA_ADAPTER_HANDLE adapter, BOOLEAN* enabled) {
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (adapter == nullptr || enabled == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u8 port = 0;
    OXA_STATUS status = FimGetLanPort(adapter, &port);
    if (status != OXA_SUCCESS) {
        return status;
    }
    OXA_ADAPTER_VENDOR_INFO info;
    status = OxaGetVendorInformation(adapter, &info);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (type == FIM_FAMILY_SIGNATURE_ONLY) {
        u16 signature = 0;
        OxaReadFlash16(adapter, 0, &signature);
        *enabled = signature == FIM_ROM_SIGNATURE;
        return OXA_SUCCESS;
    }
    u32 word = 0;
    u16 bit = 0;
    status = FimFlashControlWord(adapter, type, port, info, &word, &bit);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *enabled = (FimWordOrZero(adapter, word) & bit) == 0;
    return OXA_SUCCESS;
}

OXA_STATUS FimGetFlashStatusForFirmware(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION location;
    OXA_ADAPTER_VENDOR_INFO info;
    if (FimLocationAndInfo(adapter, &location, &info) != OXA_SUCCESS) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    if (OXA_LOCATION_DEVICE(location) == FIM_UNBOOTABLE_DEVICE_NUMBER &&
        FimIsOneOf(info.DeviceId, {0x101D, 0x1099, 0x10B5, 0x109B})) {
        return FIM_STATUS_NOT_BOOTABLE();
    }
    const OXA_MAC_TYPE macType = OxaGetMacType(adapter);
    if (macType == 30 || macType == 40 || (macType >= 50 && macType <= 53)) {
        return FIM_STATUS_FLASH_ON_LOM();
    }
    BOOLEAN supported = FALSE;
    OXA_STATUS status = FimGetFlashSupportInformation(adapter, &supported);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (!supported) {
        return FIM_STATUS_FLASH_ON_LOM();
    }
    BOOLEAN enabled = FALSE;
    status = FimGetFlashStatus(adapter, &enabled);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (!enabled) {
        return FIM_STATUS_FLASH_DISABLED();
    }
    // Without an identified flash part there is nothing to boot from.
    u16 chipId = 0;
    if (OxaGetFlashChipId(adapter, &chipId) != OXA_SUCCESS) {
        return FIM_STATUS_NOT_BOOTABLE();
    }
    return OXA_SUCCESS;
}

// ---- Enabling ----

OXA_STATUS FimEnableFlash(OXA_ADAPTER_HANDLE adapter, BOOLEAN enable) {
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION location;
    OXA_ADAPTER_VENDOR_INFO info;
    OXA_STATUS status = FimLocationAndInfo(adapter, &location, &info);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u8 port = 0;
    status = FimGetLanPort(adapter, &port);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (type == FIM_FAMILY_SIGNATURE_ONLY) {
        return _FimFlashCompensationWorkaround(adapter, enable) == OXA_SUCCESS ? OXA_SUCCESS
                                                                               : FIM_STATUS_FLASH_OPERATION();
    }
    if (type >= 6 && type <= 8 && OXA_LOCATION_DEVICE(location) == FIM_UNBOOTABLE_DEVICE_NUMBER &&
        (info.DeviceId == 0x10B5 || info.DeviceId == 0x101D)) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    u32 word = 0;
    u16 bit = 0;
    status = FimFlashControlWord(adapter, type, port, info, &word, &bit);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u16 value = 0;
    if (FimReadEeprom16(adapter, word, &value, nullptr, 0) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    value = static_cast<u16>(enable ? (value & ~bit) : (value | bit));
    if (FimWriteEeprom16(adapter, word, value, nullptr, 0) != OXA_SUCCESS ||
        (Global_CalculateChecksum == 1 && OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS)) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _FimFlashCompensationWorkaround(OXA_ADAPTER_HANDLE adapter, BOOLEAN enable) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 size = 0;
    OXA_STATUS status = OxaGetFlashSize(adapter, &size);
    if (status != OXA_SUCCESS || size == 0) {
        return status;
    }
    u8* buffer = static_cast<u8*>(_OxaAllocateMemory(size, __FILE__, __LINE__));
    if (buffer == nullptr) {
        return FIM_STATUS_RESOURCE_ALLOCATION();
    }
    // The whole flash is read before anything is erased, so that a failing
    // read leaves it as it was.
    for (u32 offset = 0; offset < size; offset++) {
        status = OxaReadFlash8(adapter, offset, &buffer[offset]);
        if (status != OXA_SUCCESS) {
            _OxaFreeMemory(buffer, __FILE__, __LINE__);
            return status;
        }
    }
    buffer[0] = enable ? 0x55 : 0x00;
    if (size > 1) {
        buffer[1] = enable ? 0xAA : 0x00;
    }
    status = OxaEraseFlashImage(adapter);
    if (status == OXA_SUCCESS) {
        status = OxaWriteFlashImage(adapter, buffer, size, nullptr);
    }
    _OxaFreeMemory(buffer, __FILE__, __LINE__);
    return status;
}

// ---- Image area ----

// MAC type 31 and the zrp keep their NVM in the first 8 KB of the flash;
// the option-ROM image follows it, so that no image path writes the NVM.
#define FIM_IMAGE_START_MAC_TYPE 31u
#define FIM_MIKA_ZRP_MAC_TYPE 0x30003u

OXA_STATUS FimGetFlashImageStart(OXA_ADAPTER_HANDLE adapter, u32* offset) {
    if (adapter == nullptr || offset == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const OXA_MAC_TYPE macType = OxaGetMacType(adapter);
    *offset = macType == FIM_IMAGE_START_MAC_TYPE || macType == FIM_MIKA_ZRP_MAC_TYPE ? OXA_FLASH_NVM_REGION_BYTES : 0;
    return OXA_SUCCESS;
}

OXA_STATUS FimGetMaximumFlashImageSize(OXA_ADAPTER_HANDLE adapter, u32* size) {
    if (adapter == nullptr || size == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 flashSize = 0;
    u32 start = 0;
    FimGetFlashImageStart(adapter, &start);
    // A flash no larger than the area before the image has no room for one.
    if (OxaGetFlashSize(adapter, &flashSize) != OXA_SUCCESS || flashSize == 0 || flashSize <= start) {
        return FIM_STATUS_FLASH_OPERATION();
    }
    *size = flashSize - start;
    return OXA_SUCCESS;
}

OXA_STATUS FimReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value) {
    if (adapter == nullptr || value == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u32 start = 0;
    FimGetFlashImageStart(adapter, &start);
    return OxaReadFlash8(adapter, start + offset, value);
}

// ---- Flash-size codes ----

OXA_STATUS FimGetMaximumFlashSize(OXA_ADAPTER_HANDLE adapter, u32* code) {
    if (adapter == nullptr || code == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == 1 || type == 3) {
        *code = 0;
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    *code = type == 8 || type == 14 || type == FIM_FAMILY_MIKA ? 7 : 3;
    return OXA_SUCCESS;
}

// The word of the size field: 0x0F, or 7 past the pointer in word 6 for
// Mika.
static u32 FimFlashSizeWord(OXA_ADAPTER_HANDLE adapter, FIM_FAMILY_TYPE type) {
    return type == FIM_FAMILY_MIKA ? FimWordOrZero(adapter, 0x06) + 7u : 0x0Fu;
}

OXA_STATUS FimGetFlashSizeFromEeprom(OXA_ADAPTER_HANDLE adapter, u32* code) {
    if (adapter == nullptr || code == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == 1 || type == 3) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    u16 word = 0;
    if (FimReadEeprom16(adapter, FimFlashSizeWord(adapter, type), &word, nullptr, 0) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    if (type == 8 || type == 14 || type == FIM_FAMILY_MIKA || type == FIM_FAMILY_FOUR_PORT) {
        *code = (word >> 8) & 0x7u;
    } else if (type == 9) {
        const u32 doubled = ((word >> 8) & 0xFu) * 2u;
        if (doubled <= 7) {
            *code = doubled;
        }
    } else {
        *code = (word >> 9) & 0x3u;
    }
    return OXA_SUCCESS;
}

OXA_STATUS FimSetFlashSizeInEeprom(OXA_ADAPTER_HANDLE adapter, u32 code) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (type == 1 || type == 3) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    const u32 wordOffset = FimFlashSizeWord(adapter, type);
    u16 word = 0;
    if (FimReadEeprom16(adapter, wordOffset, &word, nullptr, 0) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    u16 mask = 0;
    u32 shift = 8;
    if (type == 8 || type == 14) {
        mask = 0x0700;
    } else if (type == 9) {
        mask = 0x0F00;
    } else {
        mask = 0x0600;
        shift = 9;
    }
    word = static_cast<u16>((word & ~mask) | ((code << shift) & mask));
    if (FimWriteEeprom16(adapter, wordOffset, word, nullptr, 0) != OXA_SUCCESS ||
        (Global_CalculateChecksum == 1 && OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS)) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}
