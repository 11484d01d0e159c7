// Module 3's EEPROM layer: what kind and size of EEPROM the port has
// (trusting the driver code's settings when the stored checksum is good,
// else finding an SPI part by trial), single words, the size word, the
// checksum and the manageability CRCs, the port's own addresses and image
// writes that keep them.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaeeprom.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_api.h"

#include <cstdio>
#include <cstring>

#define OXA_MIKA_EEPROM_LARGEST 16384u
#define OXA_MIKA_EEPROM_SMALL 256u
#define OXA_MIKA_PROBE_MARKER 0xA5A5u

#define OXA_MIKA_WORD_LAN_SECTION 0x06u
#define OXA_MIKA_WORD_MAC_SECTION0 0x09u
#define OXA_MIKA_WORD_MAC_SECTION1 0x0Au
#define OXA_MIKA_WORD_MANAGEABILITY 0x0Fu
#define OXA_MIKA_WORD_SAN_SECTION 0x28u
#define OXA_MIKA_WORD_VERSION_MAJOR 0x29u
#define OXA_MIKA_WORD_VERSION_MINOR 0x2Au
#define OXA_MIKA_WORD_SFP_LIST 0x2Bu
#define OXA_MIKA_LAN_SWAP 0x0400u
#define OXA_MIKA_ZRN_MAC_COPY 17u
#define OXA_MIKA_ZRP_BANK_WORDS 0x800u

static BOOLEAN _OxaMikaValidPointer(u16 word) {
    return word != 0 && word != 0xFFFF;
}

static u32 _OxaMikaFunctionNumber(OXA_ADAPTER_HANDLE adapter) {
    return (adapter->Location.DeviceFunction >> 5) & 0x7u;
}

// ---- Settings ----

void _OxaMikaFillEepromInfo(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM | OXA_DEBUG_INITIALIZATION,
                        "Entering _OxaMikaFillEepromInfo\n");
    const mika_hw* hw = OXA_MIKA_HW(adapter);
    OXA_EEPROM_INFO* info = &adapter->EepromInfo;
    switch (hw->eeprom.type) {
    case mika_eeprom_spi:
        info->Type = OXA_EEPROM_SPI;
        info->Present = 1;
        info->Detected = 1;
        info->Size = hw->eeprom.word_size;
        info->AddressBits = hw->eeprom.address_bits;
        break;
    case mika_flash:
        info->Type = OXA_EEPROM_FLASH;
        info->Present = 1;
        info->Detected = 1;
        info->Size = hw->eeprom.word_size;
        break;
    default:
        info->Type = OXA_EEPROM_NONE;
        info->Present = 0;
        info->Size = 0;
        info->AddressBits = hw->eeprom.address_bits;
        break;
    }
}

OXA_STATUS _OxaMikaCalculateEepromChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (checksum == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return mika_validate_eeprom_checksum(OXA_MIKA_HW(adapter), checksum) == 0 ? OXA_SUCCESS
                                                                              : OXA_STATUS_EEPROM_IMAGE_BAD();
}

BOOLEAN _OxaMikaVerifyEepromChecksum(OXA_ADAPTER_HANDLE adapter) {
    u16 checksum = 0;
    return _OxaMikaCalculateEepromChecksum(adapter, &checksum) == OXA_SUCCESS;
}

static BOOLEAN _OxaMikaAreStoredSettingsWorkable(OXA_ADAPTER_HANDLE adapter) {
    _OxaMikaFillEepromInfo(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Verifying EEPROM checksum\n");
    if (_OxaMikaVerifyEepromChecksum(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Checksum is %s\n", "Correct");
        return TRUE;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Checksum is %s\n", "Incorrect");
    // The other address width; it stays in force whatever the outcome.
    mika_hw* hw = OXA_MIKA_HW(adapter);
    const u16 bits = hw->eeprom.address_bits == 8 ? 16 : 8;
    hw->eeprom.address_bits = bits;
    adapter->EepromInfo.AddressBits = bits;
    const BOOLEAN correct = _OxaMikaVerifyEepromChecksum(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Checksum is %s\n", correct ? "Correct" : "Incorrect");
    return correct;
}

static void _OxaMikaSetEepromMode(OXA_ADAPTER_HANDLE adapter, u16 addressBits) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM, "Entering _OxaMikaSetEepromMode\n");
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Setting SPI %d bit address EEPROM\n", static_cast<int>(addressBits));
    mika_hw* hw = OXA_MIKA_HW(adapter);
    const u32 words = addressBits == 16 ? OXA_MIKA_EEPROM_LARGEST : OXA_MIKA_EEPROM_SMALL;
    hw->eeprom.type = mika_eeprom_spi;
    hw->eeprom.address_bits = addressBits;
    hw->eeprom.word_size = static_cast<u16>(words);
    adapter->EepromInfo.Type = OXA_EEPROM_SPI;
    adapter->EepromInfo.AddressBits = addressBits;
    adapter->EepromInfo.Size = words;
}

static BOOLEAN _OxaMikaDoesEepromAccessWork(OXA_ADAPTER_HANDLE adapter) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    const u16 last = static_cast<u16>(hw->eeprom.word_size - 1);
    u16 held = 0;
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Reading word 0x%x from EEPROM to save it off.\n", last);
    if (mika_read_eeprom(hw, last, &held) != 0) {
        // What cannot be read cannot be put back: no trial write.
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Current settings do not work. EEPROM detection not yet complete.\n");
        return FALSE;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Writing 0x%x to word 0x%x in EEPROM\n", OXA_MIKA_PROBE_MARKER, last);
    (void)mika_write_eeprom(hw, last, OXA_MIKA_PROBE_MARKER);
    u16 back = 0;
    (void)mika_read_eeprom(hw, last, &back);
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Read 0x%x from word 0x%x in EEPROM\n", back, last);
    if (back == OXA_MIKA_PROBE_MARKER) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Current settings work. EEPROM detection succeeded\n");
        (void)mika_write_eeprom(hw, last, held);
        return TRUE;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Current settings do not work. EEPROM detection not yet complete.\n");
    return FALSE;
}

// The 16-bit trial on a part with 8-bit addresses sends two address bytes:
// the part takes the first as its address and the second, with the trial
// word, as data for the words around byte 0x7F. The whole of such a part
// (256 words) is read with 8-bit addresses before the trials and, when the
// 8-bit settings are the ones that work, every word that changed is put
// back.
struct _OXA_MIKA_TRIAL_GUARD {
    u16 Value[OXA_MIKA_EEPROM_SMALL];
    u8 Known[OXA_MIKA_EEPROM_SMALL];
};

static void _OxaMikaGuardTrials(OXA_ADAPTER_HANDLE adapter, _OXA_MIKA_TRIAL_GUARD* guard) {
    _OxaMikaSetEepromMode(adapter, 8);
    mika_hw* hw = OXA_MIKA_HW(adapter);
    // A part that does not answer one read answers none.
    for (u32 word = 0; word < OXA_MIKA_EEPROM_SMALL; word++) {
        guard->Known[word] = mika_read_eeprom(hw, static_cast<u16>(word), &guard->Value[word]) == 0;
        if (!guard->Known[word]) {
            break;
        }
    }
}

static void _OxaMikaRestoreAfterTrials(OXA_ADAPTER_HANDLE adapter, const _OXA_MIKA_TRIAL_GUARD* guard) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    for (u32 word = 0; word < OXA_MIKA_EEPROM_SMALL; word++) {
        u16 now = 0;
        if (guard->Known[word] && mika_read_eeprom(hw, static_cast<u16>(word), &now) == 0 &&
            now != guard->Value[word]) {
            OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Restoring word 0x%x after the trial writes\n", word);
            (void)mika_write_eeprom(hw, static_cast<u16>(word), guard->Value[word]);
        }
    }
}

static void _OxaMikaDetermineEepromType(OXA_ADAPTER_HANDLE adapter) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    mika_hw* hw = &mika->Hw;
    if (_OxaMikaAreStoredSettingsWorkable(adapter)) {
        if (hw->eeprom.type == mika_eeprom_none) {
            _OxaMikaSetEepromMode(adapter, hw->eeprom.address_bits);
        }
        mika->EepromDetected = 1;
        return;
    }
    _OXA_MIKA_TRIAL_GUARD* guard =
        static_cast<_OXA_MIKA_TRIAL_GUARD*>(_OxaAllocateMemory(sizeof(_OXA_MIKA_TRIAL_GUARD), __FILE__, __LINE__));
    if (guard != NULL) {
        memset(guard, 0, sizeof(*guard));
        _OxaMikaGuardTrials(adapter, guard);
    }
    _OxaMikaSetEepromMode(adapter, 16);
    BOOLEAN worked = _OxaMikaDoesEepromAccessWork(adapter);
    if (!worked) {
        _OxaMikaSetEepromMode(adapter, 8);
        worked = _OxaMikaDoesEepromAccessWork(adapter);
        if (worked && guard != NULL) {
            _OxaMikaRestoreAfterTrials(adapter, guard);
        }
    }
    _OxaFreeMemory(guard, __FILE__, __LINE__);
    if (worked) {
        mika->EepromDetected = 1;
        adapter->EepromInfo.FoundByTrial = 1;
    }
}

OXA_STATUS _OxaMikaManuallyDetectEeprom(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM, "Entering _OxaMikaManuallyDetectEeprom\n");
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    mika_hw* hw = &mika->Hw;
    mika->EepromDetected = 0;
    hw->eeprom.word_size = static_cast<u16>(OXA_MIKA_EEPROM_LARGEST);
    _OxaMikaDetermineEepromType(adapter);
    OXA_STATUS status = OXA_SUCCESS;
    if (mika->EepromDetected) {
        // The aliasing probe reaches the last word of every candidate: the
        // driver code's bound is the largest part while it runs.
        hw->eeprom.word_size = static_cast<u16>(OXA_MIKA_EEPROM_LARGEST);
        u32 words = 0;
        _OxaGenericDetectEepromSize(adapter, &words);
        hw->eeprom.word_size = static_cast<u16>(adapter->EepromInfo.Size);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Unable to detect EEPROM\n");
        status = OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    _OxaMikaFillEepromInfo(adapter);
    return status;
}

static OXA_STATUS _OxaMikaDetectEeprom(OXA_ADAPTER_HANDLE adapter) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Setting shared code EEPROM settings..\n");
    (void)mika_init_eeprom_params(hw);
    hw->eeprom.semaphore_delay = 0;
    if (hw->eeprom.type != mika_eeprom_none) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM,
                            "Shared code settings seem to work - bypassing manual EEPROM detection.\n");
        _OxaMikaFillEepromInfo(adapter);
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Validating EEPROM settings work\n");
        if (_OxaMikaAreStoredSettingsWorkable(adapter)) {
            hw->eeprom.semaphore_delay = 10;
            return OXA_SUCCESS;
        }
        if (adapter->MacType >= OXA_MIKA_MAC_ZRP) {
            return OXA_SUCCESS;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM,
                            "Manually detecting EEPROM settings because EEPROM image validation failed.\n");
        return _OxaMikaManuallyDetectEeprom(adapter);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM,
                        "Manually detecting EEPROM settings because EEPROM image and EEC is invalid\n");
    return _OxaMikaManuallyDetectEeprom(adapter);
}

OXA_STATUS _OxaMikaGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (words == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if ((adapter->InitFlags & OXA_INIT_NVM_SETUP) == 0) {
        *words = 0;
        return OXA_SUCCESS;
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (!mika->EepromDetected) {
        _OxaMikaFillEepromInfo(adapter);
        if (mika->Hw.eeprom.type == mika_eeprom_uninitialized || mika->Hw.eeprom.type == mika_eeprom_none) {
            (void)_OxaMikaDetectEeprom(adapter);
        }
    }
    *words = adapter->EepromInfo.Size;
    return OXA_SUCCESS;
}

// ---- Words ----

OXA_STATUS _OxaMikaReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 size = 0;
    (void)OxaGetEepromSize(adapter, &size);
    if (word >= size) {
        return OXA_INVALID_PARAMETER;
    }
    return mika_read_eeprom(OXA_MIKA_HW(adapter), static_cast<u16>(word), value) == 0 ? OXA_SUCCESS
                                                                                      : OXA_STATUS_EEPROM_READ();
}

OXA_STATUS _OxaMikaWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 size = 0;
    (void)OxaGetEepromSize(adapter, &size);
    if (word >= size) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaCheckEepromWordWritten(adapter, word, value,
                                      mika_write_eeprom(OXA_MIKA_HW(adapter), static_cast<u16>(word), value) == 0
                                          ? OXA_SUCCESS
                                          : OXA_STATUS_EEPROM_WRITE_FAILURE());
}

// ---- Size word ----

static OXA_STATUS _OxaMikaCalculateEepromSizeWordEx(OXA_ADAPTER_HANDLE adapter, u16* sizeWord, const u16* image,
                                                    BOOLEAN fromImage) {
    u32 size = 0;
    OXA_STATUS status = OxaGetEepromSize(adapter, &size);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u32 code = 0;
    for (u32 s = size; s > 1; s /= 2) {
        code++;
    }
    // Below 64 words there is no code: the field is left 0.
    code = code >= 6 ? code - 6 : 0;
    u16 word0 = 0;
    if (fromImage && image != NULL) {
        word0 = image[0];
    } else {
        status = OxaReadEeprom16(adapter, 0, &word0);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    *sizeWord = static_cast<u16>((word0 & ~0x0F00u) | ((code & 0xFu) << 8));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaCalculateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* sizeWord) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM,
                        "Entering _OxaMikaCalculateEepromSizeWord to calculate the EEPROM size value to be written "
                        "to the EEPROM\n");
    return _OxaMikaCalculateEepromSizeWordEx(adapter, sizeWord, NULL, FALSE);
}

OXA_STATUS _OxaMikaUpdateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8* changed) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (changed != NULL) {
        *changed = 0;
    }
    if (adapter->EepromInfo.Type != OXA_EEPROM_SPI) {
        return OXA_SUCCESS;
    }
    const BOOLEAN useImage = image != NULL && imageWords > 0;
    u16 expected = 0;
    OXA_STATUS status = _OxaMikaCalculateEepromSizeWordEx(adapter, &expected, image, useImage);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u16 current = 0;
    if (useImage) {
        current = image[0];
    } else {
        status = OxaReadEeprom16(adapter, 0, &current);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    if (current == expected) {
        return OXA_SUCCESS;
    }
    if (useImage) {
        image[0] = expected;
    } else {
        status = OxaWriteEeprom16(adapter, 0, expected);
    }
    if (status == OXA_SUCCESS && changed != NULL) {
        *changed = 1;
    }
    return status;
}

OXA_STATUS _OxaMikaVerifyEepromSizeWord(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (adapter->EepromInfo.Type != OXA_EEPROM_SPI) {
        return OXA_SUCCESS;
    }
    u16 expected = 0;
    OXA_STATUS status = _OxaMikaCalculateEepromSizeWordEx(adapter, &expected, NULL, FALSE);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u16 current = 0;
    status = OxaReadEeprom16(adapter, 0, &current);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return current == expected ? OXA_SUCCESS : OXA_STATUS_EEPROM_SIZE();
}

// ---- Checksum and manageability CRCs ----

OXA_STATUS _OxaMikaUpdateEepromChecksum(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_EEPROM,
                        "Entering _OxaMikaUpdateEepromChecksum to update checksum in EEPROM\n");
    // The checksum word is read back like every other word: the image must
    // sum once the write is done.
    return mika_update_eeprom_checksum(OXA_MIKA_HW(adapter)) == 0 && _OxaMikaVerifyEepromChecksum(adapter)
               ? OXA_SUCCESS
               : OXA_STATUS_EEPROM_WRITE_FAILURE();
}

static const u16 Global_MikaManageabilityOffsets[] = {0, 5, 6, 7, 8, 10};

OXA_STATUS _OxaMikaEvaluateEepromManageabilityCrcs(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 update) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 base = 0;
    u16* block = image;
    u32 blockWords = imageWords;
    if (image == NULL || adapter->MacType < OXA_MIKA_MAC_ZRP || imageWords <= OXA_MIKA_ZRP_BANK_WORDS) {
        u16 pointer = 0;
        if (image != NULL && imageWords > OXA_MIKA_WORD_MANAGEABILITY) {
            pointer = image[OXA_MIKA_WORD_MANAGEABILITY];
        } else {
            const OXA_STATUS status = OxaReadEeprom16(adapter, OXA_MIKA_WORD_MANAGEABILITY, &pointer);
            if (status != OXA_SUCCESS) {
                return status;
            }
        }
        if (!_OxaMikaValidPointer(pointer)) {
            return OXA_SUCCESS;
        }
        base = (pointer & 0x8000u) ? (pointer & 0x1Fu) * OXA_MIKA_ZRP_BANK_WORDS : pointer;
    } else {
        // A flash image of the zrp: the valid bank names the manageability
        // module, which must lie inside the image.
        if (imageWords < 2 * OXA_MIKA_ZRP_BANK_WORDS) {
            return OXA_STATUS_EEPROM_IMAGE_BAD();
        }
        const u16* bank = NULL;
        if ((image[0] & 0xC0u) == 0x40u) {
            bank = image;
        } else if ((image[OXA_MIKA_ZRP_BANK_WORDS] & 0xC0u) == 0x40u) {
            bank = image + OXA_MIKA_ZRP_BANK_WORDS;
        }
        if (bank == NULL || (bank[OXA_MIKA_WORD_MANAGEABILITY] & 0x8000u) == 0 ||
            bank[OXA_MIKA_WORD_MANAGEABILITY] == 0xFFFF) {
            return OXA_STATUS_EEPROM_IMAGE_BAD();
        }
        const u32 start = (bank[OXA_MIKA_WORD_MANAGEABILITY] & 0x1Fu) * OXA_MIKA_ZRP_BANK_WORDS;
        const u32 length = ((bank[0] >> 8) & 0x7u) == 4 ? 0x10000u : 0x20000u;
        if (start + length > imageWords) {
            return OXA_STATUS_FLASH_IMAGE_BAD();
        }
        block = image + start;
        blockWords = length;
    }
    for (u16 offset : Global_MikaManageabilityOffsets) {
        const OXA_STATUS status =
            _OxaEvaluateEepromAsf2Crc(adapter, block, blockWords, static_cast<u16>(base + offset), update);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return OXA_SUCCESS;
}

static u32 _OxaMikaGetAsfEepromSupport(OXA_ADAPTER_HANDLE) {
    return 2;
}

// ---- LAN port and addresses ----

u32 _OxaMikaGetLanPort(OXA_ADAPTER_HANDLE adapter) {
    const u32 function = _OxaMikaFunctionNumber(adapter);
    u16 section = 0;
    u16 flags = 0;
    (void)OxaReadEeprom16(adapter, OXA_MIKA_WORD_LAN_SECTION, &section);
    (void)OxaReadEeprom16(adapter, static_cast<u32>(section) + 5u, &flags);
    const u16 device = adapter->VendorInfo.DeviceId;
    if (device == 0x10C7 || device == 0x10C8) {
        return function;
    }
    if (flags & OXA_MIKA_LAN_SWAP) {
        return function == 0 ? 1u : 0u;
    }
    return function;
}

static u32 _OxaMikaMacSectionWord(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaGetLanPort(adapter) == 1 ? OXA_MIKA_WORD_MAC_SECTION1 : OXA_MIKA_WORD_MAC_SECTION0;
}

OXA_STATUS _OxaMikaReadMacAddressFromEeprom(OXA_ADAPTER_HANDLE adapter, u32 kind, u8* address) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (kind == 1) {
        return mika_get_san_mac_addr(OXA_MIKA_HW(adapter), address) == 0 ? OXA_SUCCESS
                                                                         : OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (kind != 0) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    u16 section = 0;
    OXA_STATUS status = OxaReadEeprom16(adapter, _OxaMikaMacSectionWord(adapter), &section);
    // An address made of a failed read is no address: the first failure ends it.
    for (u32 i = 0; i < 3 && status == OXA_SUCCESS; i++) {
        u16 word = 0;
        status = OxaReadEeprom16(adapter, static_cast<u32>(section) + 1u + i, &word);
        address[2 * i] = static_cast<u8>(word);
        address[2 * i + 1] = static_cast<u8>(word >> 8);
    }
    return status;
}

OXA_STATUS _OxaMikaWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE adapter, u32 kind, const u8* address) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (kind == 1) {
        return mika_set_san_mac_addr(OXA_MIKA_HW(adapter), address) == 0 ? OXA_SUCCESS
                                                                         : OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (kind != 0) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    const BOOLEAN port0 = _OxaMikaGetLanPort(adapter) == 0;
    u16 section = 0;
    OXA_STATUS status = OxaReadEeprom16(adapter, _OxaMikaMacSectionWord(adapter), &section);
    u16 words[3];
    for (u32 i = 0; i < 3; i++) {
        words[i] = static_cast<u16>(address[2 * i] | (address[2 * i + 1] << 8));
    }
    if (status == OXA_SUCCESS && adapter->MacType == OXA_MIKA_MAC_ZRN && port0) {
        u16 lan = 0;
        status = OxaReadEeprom16(adapter, OXA_MIKA_WORD_LAN_SECTION, &lan);
        for (u32 i = 0; i < 3 && status == OXA_SUCCESS; i++) {
            status = OxaWriteEeprom16(adapter, static_cast<u32>(lan) + OXA_MIKA_ZRN_MAC_COPY + i, words[i]);
        }
    }
    // A failed word is reported as it fails, not hidden by a later one.
    for (u32 i = 0; i < 3 && status == OXA_SUCCESS; i++) {
        status = OxaWriteEeprom16(adapter, static_cast<u32>(section) + 1u + i, words[i]);
    }
    return status;
}

OXA_STATUS _OxaMikaGetEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text) {
    if (adapter == NULL || text == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u16 major = 0;
    u16 minor = 0;
    OXA_STATUS status = OxaReadEeprom16(adapter, OXA_MIKA_WORD_VERSION_MAJOR, &major);
    if (status == OXA_SUCCESS) {
        status = OxaReadEeprom16(adapter, OXA_MIKA_WORD_VERSION_MINOR, &minor);
    }
    if (status != OXA_SUCCESS) {
        return status;
    }
    sprintf(text, "%04x.%04x", major, minor);
    return OXA_SUCCESS;
}

static BOOLEAN _OxaMikaIsEepromWordPointer(OXA_ADAPTER_HANDLE, u32 word) {
    return word == OXA_MIKA_WORD_SFP_LIST || (word >= 0x03 && word <= 0x0F);
}

// ---- Images ----

// Copies three (or six) device words after a device pointer to the words
// after the image's pointer of the same offset, inside the image only.
static void _OxaMikaCopySection(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u16 devicePointer,
                                u32 imageStart, u32 count) {
    for (u32 i = 0; i < count; i++) {
        u16 value = 0;
        if (imageStart + i < imageWords &&
            OxaReadEeprom16(adapter, static_cast<u32>(devicePointer) + i, &value) == OXA_SUCCESS) {
            image[imageStart + i] = value;
        }
    }
}

static void _OxaMikaWriteMacAddressToImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords) {
    const u32 sections[] = {OXA_MIKA_WORD_MAC_SECTION0, OXA_MIKA_WORD_MAC_SECTION1};
    for (u32 word : sections) {
        u16 device = 0;
        if (word >= imageWords || OxaReadEeprom16(adapter, word, &device) != OXA_SUCCESS ||
            !_OxaMikaValidPointer(device) || !_OxaMikaValidPointer(image[word])) {
            continue;
        }
        _OxaMikaCopySection(adapter, image, imageWords, static_cast<u16>(device + 1), image[word] + 1u, 3);
        if (adapter->MacType == OXA_MIKA_MAC_ZRN && word == OXA_MIKA_WORD_MAC_SECTION0 &&
            OXA_MIKA_WORD_LAN_SECTION < imageWords && _OxaMikaValidPointer(image[OXA_MIKA_WORD_LAN_SECTION])) {
            _OxaMikaCopySection(adapter, image, imageWords, static_cast<u16>(device + 1),
                                image[OXA_MIKA_WORD_LAN_SECTION] + OXA_MIKA_ZRN_MAC_COPY, 3);
        }
    }
    u16 san = 0;
    if (adapter->MacType >= OXA_MIKA_MAC_ZRN && OXA_MIKA_WORD_SAN_SECTION < imageWords &&
        OxaReadEeprom16(adapter, OXA_MIKA_WORD_SAN_SECTION, &san) == OXA_SUCCESS && _OxaMikaValidPointer(san) &&
        _OxaMikaValidPointer(image[OXA_MIKA_WORD_SAN_SECTION])) {
        _OxaMikaCopySection(adapter, image, imageWords, san, image[OXA_MIKA_WORD_SAN_SECTION], 6);
    }
}

static void _OxaMikaWriteFirmwarePointersToImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords) {
    const OXA_EEPROM_INFO* info = OxaGetEepromInfo(adapter);
    if (info == NULL || info->Type != OXA_EEPROM_FLASH) {
        return;
    }
    const u32 words[] = {0x3E, 0x0F, 0x04};
    for (u32 word : words) {
        u16 value = 0;
        if (word < imageWords && OxaReadEeprom16(adapter, word, &value) == OXA_SUCCESS) {
            image[word] = value;
        }
    }
}

OXA_STATUS _OxaMikaWriteSharedEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 keepImageMac,
                                          u8 keepImagePointers, u16* previous) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (image == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    u32 size = 0;
    OXA_STATUS status = OxaGetEepromSize(adapter, &size);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (!keepImageMac) {
        _OxaMikaWriteMacAddressToImage(adapter, image, imageWords);
    }
    if (!keepImagePointers) {
        _OxaMikaWriteFirmwarePointersToImage(adapter, image, imageWords);
    }
    const u32 n = size < imageWords ? size : imageWords;
    (void)OxaUpdateEepromSizeWord(adapter, image, n, NULL);
    for (u32 i = 0; i < n; i++) {
        if (previous != NULL && previous[i] == image[i]) {
            continue;
        }
        // A failed word ends the write: no checksum is made over a
        // half-written image.
        if (OxaWriteEeprom16(adapter, i, image[i]) != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Failed to write word 0x%x of the image\n", i);
            return OXA_STATUS_EEPROM_WRITE_FAILURE();
        }
    }
    return OxaUpdateEepromChecksumAndCrc(adapter);
}

OXA_STATUS _OxaMikaWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 keepImageMac,
                                    u16* previous) {
    return _OxaMikaWriteSharedEepromImage(adapter, image, imageWords, keepImageMac, 0, previous);
}

OXA_STATUS _OxaMikaWriteEepromImageToBuffer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 keepImageMac,
                                            u16* output, u32 outputWords) {
    if (adapter == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (image == NULL || output == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    if (!keepImageMac) {
        _OxaMikaWriteMacAddressToImage(adapter, image, imageWords);
    }
    const u32 n = imageWords < outputWords ? imageWords : outputWords;
    (void)OxaUpdateEepromSizeWord(adapter, image, n, NULL);
    memcpy(output, image, n * sizeof(u16));
    return OXA_SUCCESS;
}

// ---- Operation table ----

void _OxaMikaFillEepromFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.GetEepromSize = _OxaMikaGetEepromSize;
    f.CalculateEepromSizeWord = _OxaMikaCalculateEepromSizeWord;
    if (adapter->MacType < OXA_MIKA_MAC_ZRP) {
        f.UpdateEepromSizeWord = _OxaMikaUpdateEepromSizeWord;
        f.VerifyEepromSizeWord = _OxaMikaVerifyEepromSizeWord;
    }
    f.ReadEeprom16 = _OxaMikaReadEeprom16;
    f.WriteEeprom16 = _OxaMikaWriteEeprom16;
    f.UpdateEepromChecksum = _OxaMikaUpdateEepromChecksum;
    f.CalculateEepromChecksum = _OxaMikaCalculateEepromChecksum;
    f.EvaluateManageabilityCrcs = _OxaMikaEvaluateEepromManageabilityCrcs;
    f.GetAsfEepromSupport = _OxaMikaGetAsfEepromSupport;
    f.WriteEepromImage = _OxaMikaWriteEepromImage;
    f.WriteSharedEepromImage = _OxaMikaWriteSharedEepromImage;
    f.WriteEepromImageToBuffer = _OxaMikaWriteEepromImageToBuffer;
    f.ManuallyDetectEeprom = _OxaMikaManuallyDetectEeprom;
    f.GetLanPort = _OxaMikaGetLanPort;
    f.ReadMacAddressFromEeprom = _OxaMikaReadMacAddressFromEeprom;
    f.WriteMacAddressToEeprom = _OxaMikaWriteMacAddressToEeprom;
    f.GetEepromVersion = _OxaMikaGetEepromVersion;
    f.IsEepromWordPointer = _OxaMikaIsEepromWordPointer;
}
