// Whole EEPROM images, the size word and the erase of module 0.
//
// The size word (word 0x12, word 0x0F on zql and zqm) carries log2(words) -
// 6 in a field whose place depends on the MAC type. On zqj the controller
// locks word 0x12 once the EEPROM loaded as valid (EECD bit 8); then only
// the management firmware may write it, which it does by running a patch
// the host lays into the EEPROM.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

#define OXA_VARO_EECD_PRESENT 0x00000100u     // zqj: also "word 0x12 locked"
#define OXA_VARO_EECD_SIZE_CHECK 0x00002000u  // the size word is to match the part
#define OXA_VARO_EECD_FLASH_BIT20 0x00100000u

#define OXA_VARO_SIZE_WORD 0x12u
#define OXA_VARO_FLASH_SIZE_WORD 0x0Fu  // zql, zqm
#define OXA_VARO_CHECKSUM_WORD 0x3Fu

// The unlock: the patch lands in words 0x200-0x243, word 0xF8 points at it,
// word 0x3F carries the value wanted for word 0x12; then SWSM bit 2 asks
// the firmware, HICR 0xC0 starts it, and FWSM bit 0 reads 1 while it works.
#define OXA_ZQJ_PATCH_FIRST_WORD 0x200u
#define OXA_ZQJ_PATCH_POINTER_WORD 0xF8u
#define OXA_ZQJ_PATCH_MIN_WORDS 581u  // the patch's last word, 0x243, must exist
#define OXA_ZQJ_SWSM_FW_REQUEST 0x00000004u
#define OXA_ZQJ_HICR_RUN_PATCH 0x000000C0u
#define OXA_ZQJ_FWSM_BUSY 0x00000001u
#define OXA_ZQJ_FWSM_POLLS 100u
#define OXA_ZQJ_FWSM_POLL_MS 20u
#define OXA_ZQJ_ERASED_SIZE_WORD 0xFFEFu

// The size-word patch for the zqj firmware. Its header names what it does
// (its length in words, the word it writes, the word holding the value);
// the body is the firmware's; the last word makes the 68 words add up to 0,
// which the firmware checks before it runs a patch.
const u16 Global_ZqjSizeWordPatch[OXA_ZQJ_SIZE_WORD_PATCH_WORDS] = {
    0x0044, 0x0012, 0x003F, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFF6B,
};

static BOOLEAN _OxaVaroIsFlashBackedType(u32 type) {
    return type == OXA_VARO_MAC_ZQL || type == OXA_VARO_MAC_ZQM;
}

static u32 _OxaVaroSizeWordIndex(u32 type) {
    return _OxaVaroIsFlashBackedType(type) ? OXA_VARO_FLASH_SIZE_WORD : OXA_VARO_SIZE_WORD;
}

// A word of the image when it holds the index, else of the EEPROM.
static OXA_STATUS _OxaVaroImageOrEepromWord(OXA_ADAPTER_HANDLE adapter, const u16* image, u32 imageWords, u32 word,
                                            u16* value) {
    if (image != NULL && word < imageWords) {
        *value = image[word];
        return OXA_SUCCESS;
    }
    return OxaReadEeprom16(adapter, word, value);
}

// The MAC-address words of the other LAN ports (MAC types above 63).
static BOOLEAN _OxaVaroIsOtherPortAddressWord(u32 word) {
    return (word >= 0x80 && word <= 0x82) || (word >= 0xC0 && word <= 0xC2) || (word >= 0x100 && word <= 0x102);
}

// ---- The size word ----

static OXA_STATUS _OxaVaroCalculateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, const u16* image, u32 imageWords,
                                                  u16* sizeWord) {
    if (adapter->EepromInfo.Type != OXA_EEPROM_SPI) {
        return OXA_SUCCESS;
    }
    OxaManuallyDetectEeprom(adapter);
    u32 words = 0;
    OXA_STATUS status = OxaGetEepromSize(adapter, &words);
    if (status != OXA_SUCCESS) {
        return status;
    }
    // Halvings down to one word, less 6 (0 words gives -6).
    i32 n = -6;
    for (u32 w = words; w > 1; w >>= 1) {
        n++;
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type < 20 && n > 0) {
        n--;
    }
    const u32 index = _OxaVaroSizeWordIndex(type);
    u16 current = 0;
    status = _OxaVaroImageOrEepromWord(adapter, image, imageWords, index, &current);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const u16 field = static_cast<u16>(n);
    if (_OxaVaroIsFlashBackedType(type)) {
        *sizeWord = static_cast<u16>((current & ~0x0F00u) | ((field & 0xFu) << 8));
    } else if (type >= 20) {
        *sizeWord = static_cast<u16>((current & ~0x3C00u) | ((field & 0xFu) << 10));
    } else {
        const u16 wide = adapter->EepromInfo.AddressBits == 16 ? 0x0200u : 0x0000u;
        *sizeWord = static_cast<u16>((current & ~0x1E00u) | ((field & 0x7u) << 10) | wide);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroCalculateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* sizeWord) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (sizeWord == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaVaroCalculateEepromSizeWord(adapter, NULL, 0, sizeWord);
}

OXA_STATUS OxaVaroUpdateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8* changed) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    // The kind is known once detection ran.
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    if (adapter->EepromInfo.Type != OXA_EEPROM_SPI) {
        if (changed != NULL) {
            *changed = 0;
        }
        return OXA_SUCCESS;
    }
    u16 computed = 0;
    OXA_STATUS status = _OxaVaroCalculateEepromSizeWord(adapter, image, imageWords, &computed);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 index = _OxaVaroSizeWordIndex(type);
    u16 current = 0;
    status = _OxaVaroImageOrEepromWord(adapter, image, imageWords, index, &current);
    if (status != OXA_SUCCESS) {
        return status;
    }
    BOOLEAN written = FALSE;
    if (current != computed) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Word 12h = 0x%04x. Need to write 0x%04x\n", current, computed);
        if (image != NULL && index < imageWords) {
            image[index] = computed;
        } else if (type == OXA_VARO_MAC_ZQJ) {
            OxaGetEepromSize(adapter, &words);
            status = _OxaZqjWriteWord12h(adapter, computed, words);
        } else {
            status = OxaWriteEeprom16(adapter, index, computed);
        }
        written = status == OXA_SUCCESS;
    }
    if (changed != NULL) {
        *changed = written ? 1 : 0;
    }
    return status;
}

OXA_STATUS OxaVaroVerifyEepromSizeWord(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 eecd = 0;
    OXA_STATUS status = OxaReadMacRegister32(adapter, LUMO_EECD, &eecd);
    if (status != OXA_SUCCESS || (eecd & OXA_VARO_EECD_SIZE_CHECK) == 0) {
        return status;
    }
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    if (adapter->EepromInfo.Type != OXA_EEPROM_SPI) {
        return OXA_SUCCESS;
    }
    u16 computed = 0;
    status = OxaVaroCalculateEepromSizeWord(adapter, &computed);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u16 stored = 0;
    status = OxaReadEeprom16(adapter, OXA_VARO_SIZE_WORD, &stored);
    if (status == OXA_SUCCESS && stored != computed) {
        return OXA_STATUS_EEPROM_SIZE();
    }
    return status;
}

BOOLEAN OxaVaroIsEepromSizeWordReadOnly(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter) || OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQJ) {
        return FALSE;
    }
    return (_OxaVaroRead(adapter, LUMO_EECD) & OXA_VARO_EECD_PRESENT) != 0;
}

OXA_STATUS _OxaVaroGenericCalculateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* sizeWord) {
    (void)adapter;
    (void)sizeWord;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGenericUpdateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8* changed) {
    (void)adapter;
    (void)image;
    (void)imageWords;
    (void)changed;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGenericVerifyEepromSizeWord(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
    return OXA_SUCCESS;
}

// ---- The unlock ----

// What the unlock changed before it failed goes back, newest first: the
// value in word 0x3F, the patch pointer, the patch words.
struct _OXA_ZQJ_UNLOCK_UNDO {
    u16 Patch[OXA_ZQJ_SIZE_WORD_PATCH_WORDS];
    u32 PatchWritten;  // patch words written so far
    u16 Pointer;
    u8 PointerWritten;
    u16 Checksum;
    u8 ChecksumWritten;
};

static void _OxaZqjUndoUnlock(OXA_ADAPTER_HANDLE adapter, const _OXA_ZQJ_UNLOCK_UNDO* undo) {
    if (undo->ChecksumWritten) {
        OxaWriteEeprom16(adapter, OXA_VARO_CHECKSUM_WORD, undo->Checksum);
    }
    if (undo->PointerWritten) {
        OxaWriteEeprom16(adapter, OXA_ZQJ_PATCH_POINTER_WORD, undo->Pointer);
    }
    for (u32 i = undo->PatchWritten; i-- > 0;) {
        OxaWriteEeprom16(adapter, OXA_ZQJ_PATCH_FIRST_WORD + i, undo->Patch[i]);
    }
}

// Writes value v into word 0x12: directly while it is not locked, else
// through the firmware's patch. Whatever fails, the EEPROM is left as it
// was found.
OXA_STATUS _OxaZqjWriteWord12h(OXA_ADAPTER_HANDLE adapter, u16 value, u32 eepromWords) {
    u16 current = 0;
    OXA_STATUS status = OxaReadEeprom16(adapter, OXA_VARO_SIZE_WORD, &current);
    if (status == OXA_SUCCESS && current == value) {
        return OXA_SUCCESS;
    }
    if ((_OxaVaroRead(adapter, LUMO_EECD) & OXA_VARO_EECD_PRESENT) == 0) {
        return OxaWriteEeprom16(adapter, OXA_VARO_SIZE_WORD, value);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Word 12h is locked, must unlock\n");
    if (eepromWords < OXA_ZQJ_PATCH_MIN_WORDS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM,
                            "Cannot update word 12h with FW patch because EEPROM is not large enough to write patch "
                            "data. Size = %d words\n",
                            static_cast<int>(eepromWords));
        return OXA_STATUS_EEPROM_INDEX();
    }
    _OXA_ZQJ_UNLOCK_UNDO undo;
    memset(&undo, 0, sizeof(undo));
    for (u32 i = 0; i < OXA_ZQJ_SIZE_WORD_PATCH_WORDS; i++) {
        const u32 word = OXA_ZQJ_PATCH_FIRST_WORD + i;
        status = OxaReadEeprom16(adapter, word, &undo.Patch[i]);
        if (status == OXA_SUCCESS) {
            status = OxaWriteEeprom16(adapter, word, Global_ZqjSizeWordPatch[i]);
        }
        if (status != OXA_SUCCESS) {
            _OxaZqjUndoUnlock(adapter, &undo);
            return status;
        }
        undo.PatchWritten = i + 1;
    }
    status = OxaReadEeprom16(adapter, OXA_ZQJ_PATCH_POINTER_WORD, &undo.Pointer);
    if (status == OXA_SUCCESS) {
        status = OxaWriteEeprom16(adapter, OXA_ZQJ_PATCH_POINTER_WORD, static_cast<u16>(OXA_ZQJ_PATCH_FIRST_WORD));
        undo.PointerWritten = status == OXA_SUCCESS;
    }
    if (status == OXA_SUCCESS) {
        status = OxaReadEeprom16(adapter, OXA_VARO_CHECKSUM_WORD, &undo.Checksum);
    }
    if (status == OXA_SUCCESS) {
        status = OxaWriteEeprom16(adapter, OXA_VARO_CHECKSUM_WORD, value);
        undo.ChecksumWritten = status == OXA_SUCCESS;
    }
    if (status != OXA_SUCCESS) {
        _OxaZqjUndoUnlock(adapter, &undo);
        return status;
    }

    _OxaVaroWrite(adapter, LUMO_SWSM, _OxaVaroRead(adapter, LUMO_SWSM) | OXA_ZQJ_SWSM_FW_REQUEST);
    _OxaVaroWrite(adapter, LUMO_HICR, OXA_ZQJ_HICR_RUN_PATCH);
    OxaDelayMicroseconds(500);
    BOOLEAN released = FALSE;
    for (u32 poll = 0; poll < OXA_ZQJ_FWSM_POLLS && !released; poll++) {
        released = (_OxaVaroRead(adapter, LUMO_FWSM) & OXA_ZQJ_FWSM_BUSY) == 0;
        if (!released) {
            OxaDelayMilliseconds(OXA_ZQJ_FWSM_POLL_MS);
        }
    }
    if (!released) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "FW did not release semaphore!\n");
        _OxaVaroWrite(adapter, LUMO_SWSM, _OxaVaroRead(adapter, LUMO_SWSM) & ~OXA_ZQJ_SWSM_FW_REQUEST);
        _OxaZqjUndoUnlock(adapter, &undo);
        return OXA_STATUS_EEPROM_SIZE_WRITE();
    }
    // Word 0x3F keeps the value for the caller's checksum update to replace.
    OxaWriteEeprom16(adapter, OXA_ZQJ_PATCH_POINTER_WORD, undo.Pointer);
    for (u32 i = 0; i < OXA_ZQJ_SIZE_WORD_PATCH_WORDS; i++) {
        OxaWriteEeprom16(adapter, OXA_ZQJ_PATCH_FIRST_WORD + i, undo.Patch[i]);
    }
    return OXA_SUCCESS;
}

// ---- Erase ----

OXA_STATUS _OxaZqjEraseEepromImage(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "Erasing Wendal EEPROM image\n");
    OXA_STATUS status = OXA_STATUS_INVALID_HANDLE();  // nothing written: no word to erase
    OXA_STATUS failure = OXA_SUCCESS;
    for (u32 word = 0; word < words; word++) {
        status = word == OXA_VARO_SIZE_WORD ? _OxaZqjWriteWord12h(adapter, OXA_ZQJ_ERASED_SIZE_WORD, words)
                                            : OxaWriteEeprom16(adapter, word, 0xFFFF);
        if (status != OXA_SUCCESS && failure == OXA_SUCCESS) {
            failure = status;
        }
    }
    _OxaVaroReloadEeprom(adapter);
    return failure != OXA_SUCCESS ? failure : status;
}

// ---- Images ----

// zql and zqm with their NVM in flash: the image's flash words are made to
// name the part the flash identification found.
static void _OxaVaroFixImageFlashWords(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords) {
    if (_OxaVaroMapAndIdFlash(adapter) != OXA_SUCCESS) {
        return;
    }
    const OXA_FLASH_INFO& flash = adapter->FlashInfo;
    const u32 type = OXA_VARO_TYPE(adapter);
    if (imageWords > 0x11) {
        image[0x11] = static_cast<u16>((image[0x11] & 0x00FFu) |
                                       (static_cast<u16>(flash.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE]) << 8));
    }
    if (imageWords > 0x12) {
        u16 word = static_cast<u16>(0x7E00u | (image[0x12] & 0x0013u));
        if (flash.SmallSectorSize == 4096) {
            word |= 0x0004;
        }
        if (type == OXA_VARO_MAC_ZQM) {
            word |= 0x0090;
        }
        image[0x12] = word;
    }
    if (type == OXA_VARO_MAC_ZQM && imageWords > 0x0F && flash.PhysicalSize >= 128) {
        u32 units = flash.PhysicalSize / 128;
        u32 bit = 0;
        while ((units & 1u) == 0 && bit < 31) {
            units >>= 1;
            bit++;
        }
        image[0x0F] = static_cast<u16>((image[0x0F] & ~0x0F00u) | ((bit & 0xFu) << 8));
    }
    if (imageWords > 0x4A) {
        image[0x4A] = static_cast<u16>(static_cast<u16>(flash.Opcodes[OXA_FLASH_OPCODE_CHIP_ERASE]) << 8);
    }
}

OXA_STATUS OxaVaroWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 includeMacAddress,
                                   u16* previousImage) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (image == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    u32 words = 0;
    OxaGetEepromSize(adapter, &words);
    const u32 count = imageWords < words ? imageWords : words;
    const u32 first = includeMacAddress ? 0u : 3u;
    const u32 type = OXA_VARO_TYPE(adapter);
    BOOLEAN sizeWordDone = FALSE;
    OXA_STATUS status = OXA_SUCCESS;

    if (_OxaVaroIsFlashBackedType(type)) {
        if (_OxaVaroIsFarrowOnboardNvmFlash(adapter)) {
            _OxaVaroFixImageFlashWords(adapter, image, imageWords);
        } else {
            u8 changed = 0;
            OxaVaroUpdateEepromSizeWord(adapter, image, imageWords, &changed);
        }
        if (adapter->EepromInfo.Type == OXA_EEPROM_FLASH) {
            _OxaVaroWrite(adapter, LUMO_EECD, _OxaVaroRead(adapter, LUMO_EECD) & ~OXA_VARO_EECD_FLASH_BIT20);
        }
    } else {
        u8 changed = 0;
        OxaVaroUpdateEepromSizeWord(adapter, image, imageWords, &changed);
        u16 stored = 0;
        if (imageWords > OXA_VARO_SIZE_WORD && OxaReadEeprom16(adapter, OXA_VARO_SIZE_WORD, &stored) == OXA_SUCCESS &&
            stored != image[OXA_VARO_SIZE_WORD] && OxaVaroIsEepromSizeWordReadOnly(adapter) && stored != 0xFFFF &&
            type == OXA_VARO_MAC_ZQJ) {
            status = _OxaZqjWriteWord12h(adapter, image[OXA_VARO_SIZE_WORD], words);
            sizeWordDone = TRUE;
        }
    }

    // A failed word write ends the image there: the words behind it and the
    // checksum would only hide that the EEPROM is not what was asked for.
    for (u32 word = first; word < count && status == OXA_SUCCESS; word++) {
        if (!includeMacAddress && type > 63 && _OxaVaroIsOtherPortAddressWord(word)) {
            continue;
        }
        if (previousImage != NULL && previousImage[word] == image[word]) {
            continue;
        }
        if (word == OXA_VARO_SIZE_WORD && sizeWordDone) {
            continue;
        }
        status = OxaVaroWriteEeprom16(adapter, word, image[word]);
    }
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_EEPROM, "EEPROM image write stopped: 0x%08x\n", status);
        return status;
    }

    status = OxaUpdateEepromChecksumAndCrc(adapter);
    u16 first0 = 0;
    OxaReadEeprom16(adapter, 0, &first0);
    if (adapter->EepromInfo.Type == OXA_EEPROM_SPI) {
        _OxaVaroReloadEeprom(adapter);
    }
    return status;
}

OXA_STATUS _OxaVaroWriteEepromImageToBuffer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords,
                                            u8 includeMacAddress, u16* buffer, u32 bufferWords) {
    if (adapter == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (image == NULL || buffer == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    const u32 count = imageWords < bufferWords ? imageWords : bufferWords;
    u8 changed = 0;
    OxaUpdateEepromSizeWord(adapter, image, imageWords, &changed);
    const u32 type = OXA_VARO_TYPE(adapter);
    for (u32 word = includeMacAddress ? 0u : 3u; word < count; word++) {
        if (!includeMacAddress && type > 63 && _OxaVaroIsOtherPortAddressWord(word)) {
            continue;
        }
        buffer[word] = image[word];
    }
    return OXA_SUCCESS;
}
