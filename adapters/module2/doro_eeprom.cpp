// Module 2's EEPROM operations on top of the shared code's Microwire steps
// (size, word read and write, checksum, image write, station address) and
// its parallel flash: detection, identification and mapping by the size
// the EEPROM states, the mapped address, write enable and disable.
#include "adapters/module2/doro_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxadevice.h"
#include "access/src/oxaeeprom.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"

#include <cstring>

// ---- EEPROM ----

OXA_STATUS OxaDoroGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (words == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *words = TOVA_EEPROM_WORDS;
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (word >= TOVA_EEPROM_WORDS) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    *value = tova_read_eeprom(OXA_DORO_HW(adapter), static_cast<u16>(word));
    return OXA_SUCCESS;
}

// A part that never shows ready after the write did not take the word.
OXA_STATUS OxaDoroWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (word >= TOVA_EEPROM_WORDS) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    const BOOLEAN ready = tova_write_eeprom(OXA_DORO_HW(adapter), static_cast<u16>(word), value);
    return _OxaCheckEepromWordWritten(adapter, word, value, ready ? OXA_SUCCESS : OXA_STATUS_TIMEOUT());
}

OXA_STATUS OxaDoroCalculateEepromChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (checksum == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u16 sum = 0;
    for (u32 i = 0; i < TOVA_EEPROM_WORDS - 1; i++) {
        u16 word = 0;
        OxaDoroReadEeprom16(adapter, i, &word);
        sum = static_cast<u16>(sum + word);
    }
    *checksum = static_cast<u16>(OXA_NVM_SUM - sum);
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroUpdateEepromChecksum(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    // Through the word write, so that the checksum word is read back too.
    u16 checksum = 0;
    OxaDoroCalculateEepromChecksum(adapter, &checksum);
    return OxaDoroWriteEeprom16(adapter, TOVA_EEPROM_WORDS - 1, checksum);
}

OXA_STATUS OxaDoroWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 includeAddress, u16* current) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (image == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    const u32 count = words < TOVA_EEPROM_WORDS ? words : TOVA_EEPROM_WORDS;
    for (u32 i = includeAddress != 0 ? 0 : 3; i < count; i++) {
        if (current != NULL && current[i] == image[i]) {
            continue;
        }
        const OXA_STATUS status = OxaDoroWriteEeprom16(adapter, i, image[i]);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return OxaUpdateEepromChecksumAndCrc(adapter);
}

OXA_STATUS OxaDoroReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address) {
    if (address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    tova_get_ee_mac_addr(OXA_DORO_HW(adapter), address);
    return OXA_SUCCESS;
}

// ---- Flash ----

OXA_STATUS _OxaDoroDetectFlash(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    adapter->FlashInfo.PhysicalAddress = OxaGetMemoryResource(device, 1, OXA_RESOURCE_TYPE_MEMORY);
    return adapter->FlashInfo.PhysicalAddress != 0 ? OXA_SUCCESS : OXA_STATUS_FLASH_NOT_EXIST();
}

static OXA_STATUS _OxaDoroMapFlash(OXA_ADAPTER_HANDLE adapter, u32 bytes) {
    OXA_FLASH_INFO& flash = adapter->FlashInfo;
    OXA_UPTR length = bytes;
    OXA_UPTR mapped = 0;
    const OXA_STATUS status = OxaMmapAddress(&mapped, static_cast<u32>(flash.PhysicalAddress),
                                             static_cast<u32>(flash.PhysicalAddress >> 32), &length);
    if (status != OXA_SUCCESS) {
        flash.MappedAddress = 0;
        return status;
    }
    flash.MappedAddress = mapped;
    flash.Size = static_cast<u32>(length);
    return OXA_SUCCESS;
}

void _OxaDoroUnmapFlash(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& flash = adapter->FlashInfo;
    if (flash.MappedAddress != 0) {
        OxaUnmapAddress(flash.MappedAddress, static_cast<u32>(flash.PhysicalAddress),
                        static_cast<u32>(flash.PhysicalAddress >> 32), flash.Size);
        flash.MappedAddress = 0;
    }
}

// The identification writes offset 0x5555, so the window it runs on must
// reach past it: 64 KB, or on a smaller BAR the least the commands need.
#define OXA_DORO_FLASH_ID_WINDOW 0x10000u
#define OXA_DORO_FLASH_ID_LEAST 0x5556u
#define OXA_DORO_FLASH_DEFAULT 0x10000u

// The usable size the EEPROM states (word 15 bits 10-9: 64 KB << code),
// believed only when the part's checksum is right.
static u32 _OxaDoroUsableFlashSize(OXA_ADAPTER_HANDLE adapter) {
    u16 checksum = 0;
    u16 stored = 0;
    u16 control = 0;
    if (OxaCalculateEepromChecksum(adapter, &checksum) != OXA_SUCCESS ||
        OxaDoroReadEeprom16(adapter, TOVA_EEPROM_WORDS - 1, &stored) != OXA_SUCCESS || checksum != stored ||
        OxaDoroReadEeprom16(adapter, 15, &control) != OXA_SUCCESS) {
        return OXA_DORO_FLASH_DEFAULT;
    }
    return OXA_DORO_FLASH_DEFAULT << ((control >> 9) & 3u);
}

OXA_STATUS _OxaDoroMapAndIdFlash(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& flash = adapter->FlashInfo;
    if (flash.PhysicalAddress == 0) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    if (_OxaDoroMapFlash(adapter, OXA_DORO_FLASH_ID_WINDOW) != OXA_SUCCESS &&
        _OxaDoroMapFlash(adapter, OXA_DORO_FLASH_ID_LEAST) != OXA_SUCCESS) {
        flash.ChipId = 0;
        flash.Size = 0;
        flash.PhysicalSize = 0;
        return OXA_STATUS_MAPPING_FAILED();
    }
    u32 size = 0;
    u16 chipId = 0;
    _OxaGetFlashIdAndSize(adapter, &size, &chipId);
    _OxaDoroUnmapFlash(adapter);
    const u32 usable = _OxaDoroUsableFlashSize(adapter);
    flash.PhysicalSize = size;
    const u32 wanted = size < usable ? size : usable;
    flash.Size = 0;
    if (wanted != 0 && _OxaDoroMapFlash(adapter, wanted) == OXA_SUCCESS && flash.Size != 0) {
        flash.ChipId = chipId;
        flash.Size = wanted < flash.Size ? wanted : flash.Size;
    } else {
        _OxaDoroUnmapFlash(adapter);
        flash.ChipId = 0;
        flash.Size = 0;
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroGetFlashAddress(OXA_ADAPTER_HANDLE adapter, OXA_UPTR* mapped, u64* physical) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (mapped == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_FLASH_INFO& flash = adapter->FlashInfo;
    if (flash.ChipId == 0 || flash.PhysicalAddress == 0 || flash.MappedAddress == 0) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    *mapped = flash.MappedAddress;
    if (physical != NULL) {
        *physical = flash.PhysicalAddress;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaDoroEnableFlashWrites(OXA_ADAPTER_HANDLE adapter) {
    return OxaWriteMacRegister32(adapter, TOVA_EECD, TOVA_EECD_FLASH_ENABLE);
}

OXA_STATUS _OxaDoroDisableFlashWrites(OXA_ADAPTER_HANDLE adapter) {
    return OxaWriteMacRegister32(adapter, TOVA_EECD, TOVA_EECD_FLASH_DISABLE);
}
