// Module 1's serial EEPROM (a Microwire part on CSR byte 14): the bit-level
// steps, size detection, word read and write, checksum, image writes, the
// station address, version and manageability words; and the flash:
// detection, mapping and identification, write enable and disable.
#include "adapters/module1/sena_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxadevice.h"
#include "access/src/oxaeeprom.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"

#include <cstdio>
#include <cstring>

// ---- Bit-level steps ----

#define OXA_SENA_EE_SK 0x01u
#define OXA_SENA_EE_CS 0x02u
#define OXA_SENA_EE_DI 0x04u
#define OXA_SENA_EE_DO 0x08u

#define OXA_SENA_EE_READ 6u   // 110: start bit and read
#define OXA_SENA_EE_WRITE 5u  // 101: start bit and write

static u8 _OxaSenaEeRead(OXA_ADAPTER_HANDLE adapter) {
    return _OxaSenaRead8(adapter, OXA_SENA_EEPROM_CONTROL);
}

static void _OxaSenaEeWrite(OXA_ADAPTER_HANDLE adapter, u8 value) {
    _OxaSenaWrite8(adapter, OXA_SENA_EEPROM_CONTROL, value);
}

static void _OxaSenaRaiseClock(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) | OXA_SENA_EE_SK));
    OxaDelayMicroseconds(5);
}

static void _OxaSenaLowerClock(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) & ~OXA_SENA_EE_SK));
    OxaDelayMicroseconds(5);
}

static void _OxaSenaClockEeprom(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaRaiseClock(adapter);
    _OxaSenaLowerClock(adapter);
}

static void _OxaSenaSetupEeprom(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaEeWrite(adapter,
                    static_cast<u8>(_OxaSenaEeRead(adapter) & ~(OXA_SENA_EE_SK | OXA_SENA_EE_DI | OXA_SENA_EE_DO)));
    OxaDelayMicroseconds(5);
}

// Chip select low for 10 us and high again: the part ends what it was
// doing and shows its ready state.
static void _OxaSenaStandByEeprom(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) & ~OXA_SENA_EE_CS));
    OxaDelayMicroseconds(10);
    _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) | OXA_SENA_EE_CS));
}

static void _OxaSenaSendToEeprom(OXA_ADAPTER_HANDLE adapter, u16 bits, u16 count) {
    for (u32 i = count; i > 0; i--) {
        u8 value = _OxaSenaEeRead(adapter);
        value =
            (bits >> (i - 1)) & 1u ? static_cast<u8>(value | OXA_SENA_EE_DI) : static_cast<u8>(value & ~OXA_SENA_EE_DI);
        _OxaSenaEeWrite(adapter, value);
        OxaDelayMicroseconds(5);
        _OxaSenaClockEeprom(adapter);
    }
}

static u16 _OxaSenaShiftInBits(OXA_ADAPTER_HANDLE adapter) {
    u16 value = 0;
    for (u32 i = 0; i < 16; i++) {
        _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) | OXA_SENA_EE_SK));
        OxaDelayMicroseconds(5);
        value = static_cast<u16>(value << 1 | ((_OxaSenaEeRead(adapter) & OXA_SENA_EE_DO) ? 1u : 0u));
        OxaDelayMicroseconds(5);
        _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) & ~OXA_SENA_EE_SK));
        OxaDelayMicroseconds(5);
    }
    return value;
}

static void _OxaSenaCleanupEeprom(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) & ~(OXA_SENA_EE_CS | OXA_SENA_EE_DI)));
    OxaDelayMicroseconds(5);
    _OxaSenaClockEeprom(adapter);
}

// 1 when the part showed ready (DO high) after a stand-by.
static BOOLEAN _OxaSenaWaitForCommandDone(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaStandByEeprom(adapter);
    for (u32 i = 0; i < 200000; i++) {
        OxaDelayMicroseconds(5);
        if (_OxaSenaEeRead(adapter) & OXA_SENA_EE_DO) {
            return TRUE;
        }
        OxaDelayMicroseconds(5);
    }
    return FALSE;
}

// ---- Size ----

// The part answers a read with a dummy 0 right after the last address bit:
// one clock per address bit until then gives the size, 256 at most.
u32 _OxaSenaDetectEepromSize(OXA_ADAPTER_HANDLE adapter) {
    u32 size = 1;
    _OxaSenaSetupEeprom(adapter);
    _OxaSenaStandByEeprom(adapter);
    _OxaSenaSendToEeprom(adapter, OXA_SENA_EE_READ, 3);
    for (;;) {
        size *= 2;
        _OxaSenaEeWrite(adapter, static_cast<u8>(_OxaSenaEeRead(adapter) & ~OXA_SENA_EE_DI));
        OxaDelayMicroseconds(5);
        _OxaSenaClockEeprom(adapter);
        const BOOLEAN dataOut = (_OxaSenaEeRead(adapter) & OXA_SENA_EE_DO) != 0;
        if (size > 256) {
            size = 256;
            break;
        }
        if (!dataOut) {
            break;
        }
    }
    for (u32 i = 0; i < 16; i++) {
        _OxaSenaEeWrite(adapter, OXA_SENA_EE_SK);
        (void)_OxaSenaEeRead(adapter);
        OxaDelayMicroseconds(5);
        _OxaSenaEeWrite(adapter, 0);
    }
    _OxaSenaCleanupEeprom(adapter);
    return size;
}

OXA_STATUS OxaSenaGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words) {
    if (words == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *words = _OxaSenaDetectEepromSize(adapter);
    return OXA_SUCCESS;
}

// The stored size, detected and stored first when the open did not (an
// undetected size of 0 would let every index pass and reach the wrong word).
static u32 _OxaSenaEepromWords(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->EepromSize == 0) {
        sena->EepromSize = static_cast<u16>(_OxaSenaDetectEepromSize(adapter));
    }
    return sena->EepromSize;
}

static u32 _OxaSenaAddressBits(u32 words) {
    return words == 64 ? 6 : 8;
}

// ---- Words ----

OXA_STATUS OxaSenaReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value) {
    const u32 words = _OxaSenaEepromWords(adapter);
    if (word > words - 1) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaSenaSetupEeprom(adapter);
    _OxaSenaStandByEeprom(adapter);
    _OxaSenaSendToEeprom(adapter, OXA_SENA_EE_READ, 3);
    _OxaSenaSendToEeprom(adapter, static_cast<u16>(word), static_cast<u16>(_OxaSenaAddressBits(words)));
    *value = _OxaSenaShiftInBits(adapter);
    _OxaSenaCleanupEeprom(adapter);
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value) {
    const u32 words = _OxaSenaEepromWords(adapter);
    if (word > words - 1) {
        return OXA_STATUS_EEPROM_INDEX();
    }
    const u32 bits = _OxaSenaAddressBits(words);
    _OxaSenaSetupEeprom(adapter);
    _OxaSenaStandByEeprom(adapter);
    _OxaSenaSendToEeprom(adapter, bits == 6 ? 0x130 : 0x4C0, static_cast<u16>(bits + 3));  // EWEN
    _OxaSenaWaitForCommandDone(adapter);
    _OxaSenaSendToEeprom(adapter, OXA_SENA_EE_WRITE, 3);
    _OxaSenaSendToEeprom(adapter, static_cast<u16>(word), static_cast<u16>(bits));
    _OxaSenaSendToEeprom(adapter, value, 16);
    // A part that never finishes its write did not store the word.
    const BOOLEAN written = _OxaSenaWaitForCommandDone(adapter);
    _OxaSenaStandByEeprom(adapter);
    _OxaSenaSendToEeprom(adapter, bits == 6 ? 0x10F : 0x43C, static_cast<u16>(bits + 3));  // EWDS
    _OxaSenaWaitForCommandDone(adapter);
    _OxaSenaCleanupEeprom(adapter);
    return _OxaCheckEepromWordWritten(adapter, word, value, written ? OXA_SUCCESS : OXA_STATUS_TIMEOUT());
}

// ---- Checksum and images ----

OXA_STATUS OxaSenaCalculateEepromChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum) {
    if (checksum == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 words = _OxaSenaEepromWords(adapter);
    u16 sum = 0;
    for (u32 i = 0; i + 1 < words; i++) {
        u16 value = 0;
        const OXA_STATUS status = OxaSenaReadEeprom16(adapter, i, &value);
        if (status != OXA_SUCCESS) {
            return status;
        }
        sum = static_cast<u16>(sum + value);
    }
    *checksum = static_cast<u16>(OXA_NVM_SUM - sum);
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaUpdateEepromChecksum(OXA_ADAPTER_HANDLE adapter) {
    u16 checksum = 0;
    OXA_STATUS status = OxaSenaCalculateEepromChecksum(adapter, &checksum);
    if (status != OXA_SUCCESS) {
        return status;
    }
    status = OxaSenaWriteEeprom16(adapter, _OxaSenaEepromWords(adapter) - 1, checksum);
    u16 first = 0;
    OxaSenaReadEeprom16(adapter, 0, &first);
    return status;
}

OXA_STATUS OxaSenaWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 includeAddress, u16* current) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (image == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    u32 size = 0;
    OxaGetEepromSize(adapter, &size);
    OXA_SENA_INTERFACE(adapter)->EepromSize = static_cast<u16>(size);
    const u32 count = words < size ? words : size;
    for (u32 i = includeAddress != 0 ? 0 : 3; i < count; i++) {
        if (current != NULL && current[i] == image[i]) {
            continue;
        }
        const OXA_STATUS status = OxaSenaWriteEeprom16(adapter, i, image[i]);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return OxaUpdateEepromChecksumAndCrc(adapter);
}

// ---- Address, version, manageability ----

OXA_STATUS OxaSenaReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address) {
    if (address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 k = 0; k < 3; k++) {
        u16 word = 0;
        OxaSenaReadEeprom16(adapter, k, &word);
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "%d) offset = %d, EepromWord = %04X\n", k, k, word);
        address[2 * k] = static_cast<u8>(word);
        address[2 * k + 1] = static_cast<u8>(word >> 8);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "OxaSenaReadAdapterMacAddress: MacAddress = %02X-%02X-%02X-%02X-%02X-%02X\n",
                        address[0], address[1], address[2], address[3], address[4], address[5]);
    return OXA_SUCCESS;
}

static u32 _OxaSenaDeviceClass(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_DEVICE_INFO row;
    return _OxaSenaLookupDeviceIdInfo(adapter->VendorInfo.DeviceId, &row) ? row.DeviceClass : 0;
}

OXA_STATUS _OxaSenaGetEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text) {
    if (adapter == NULL || text == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 deviceClass = _OxaSenaDeviceClass(adapter);
    u16 word8 = 0;
    u16 word9 = 0;
    OXA_STATUS status = OxaReadEeprom16(adapter, 8, &word8);
    if (status == OXA_SUCCESS) {
        status = OxaReadEeprom16(adapter, 9, &word9);
    }
    if (status != OXA_SUCCESS) {
        return status;
    }
    if ((deviceClass != 6 && deviceClass != 7) || (word8 == 0xFFFF && word9 == 0xFFFF)) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    sprintf(text, "%d.%d.%d", word8 >> 12, (word8 >> 4) & 0xFF, word8 & 0xF);
    return OXA_SUCCESS;
}

// The rule as the family has it: classes above 4, except device 0x1229
// below revision 15 (a class-0 device, so the exception never applies).
u32 _OxaSenaGetAsfEepromSupport(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->VendorInfo.DeviceId == 0x1229 && adapter->VendorInfo.RevisionId < 15) {
        return 0;
    }
    return _OxaSenaDeviceClass(adapter) > 4 ? 1 : 0;
}

BOOLEAN _OxaSenaGetAsfEepromEnabled(OXA_ADAPTER_HANDLE adapter) {
    u16 word = 0;
    OxaSenaReadEeprom16(adapter, 13, &word);
    return (word & 0xC000u) == 0x8000u;
}

OXA_STATUS _OxaSenaEvaluateManageabilityCrcs(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 update) {
    if (!_OxaSenaGetAsfEepromSupport(adapter)) {
        return OXA_SUCCESS;
    }
    return _OxaEvaluateEepromAsf1Crc(adapter, image, words, 0xF7, 0x80, update);
}

// ---- Flash ----

static const u16 Global_SenaComboSubsystems[] = {
    0x2010, 0x2012, 0x2013, 0x2014, 0x2017, 0x2019, 0x2200, 0x2201,
    0x2202, 0x2205, 0x2206, 0x2207, 0x2208, 0x3013, 0x3014, 0x3016,
};

BOOLEAN _OxaSenaIsMiniPciComboDevice(OXA_ADAPTER_HANDLE adapter) {
    for (u16 id : Global_SenaComboSubsystems) {
        if (adapter->VendorInfo.SubsystemId == id) {
            return TRUE;
        }
    }
    return FALSE;
}

static u32 _OxaSenaReadConfig(OXA_ADAPTER_HANDLE adapter, u32 dword) {
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
    u32 value = 0;
    OxaReadPciConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, &value);
    return value;
}

OXA_STATUS _OxaSenaDetectFlash(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    OXA_FLASH_INFO& flash = adapter->FlashInfo;
    flash.ModuleWord[OXA_SENA_ROM_ENABLED_WORD] = 0;
    if (_OxaSenaIsMiniPciComboDevice(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaSenaDetectFlash - Mini PCI Flash ROM detection\n");
        if (adapter->InitFlags & OXA_INIT_COMMAND_REGISTER) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Reading PCI expansion BAR\n");
            const u32 rom = _OxaSenaReadConfig(adapter, 12);
            flash.ModuleWord[OXA_SENA_ROM_SAVED_WORD] = rom;
            if ((rom & 1u) == 0) {
                flash.ModuleWord[OXA_SENA_ROM_ENABLED_WORD] = 1;
                const u32 bar = _OxaSenaReadConfig(adapter, 6) | 1u;
                OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Writing PCI expansion BAR\n");
                const _OXA_LOCATION_WORDS w = OxaLocationWords(&adapter->Location);
                OxaWritePciConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 12, bar);
                OxaDelayMilliseconds(100);
            }
        }
    }
    flash.PhysicalAddress = OxaGetMemoryResource(device, 1, OXA_RESOURCE_TYPE_MEMORY);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Reading EEPROM for LOM mode\n");
    u16 word = 0;
    OxaSenaReadEeprom16(adapter, 3, &word);
    if (word & 0x0800u) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "_OxaSenaDetectFlash - Flash LOM detection\n");
        if (flash.PhysicalAddress == 0 || _OxaSenaReadConfig(adapter, 12) <= 1) {
            flash.PhysicalAddress = 0;
        }
    }
    return flash.PhysicalAddress != 0 ? OXA_SUCCESS : OXA_STATUS_FLASH_NOT_EXIST();
}

static OXA_STATUS _OxaSenaMapFlash(OXA_ADAPTER_HANDLE adapter, u32 bytes) {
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

static void _OxaSenaUnmapFlash(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& flash = adapter->FlashInfo;
    if (flash.MappedAddress != 0) {
        OxaUnmapAddress(flash.MappedAddress, static_cast<u32>(flash.PhysicalAddress),
                        static_cast<u32>(flash.PhysicalAddress >> 32), flash.Size);
        flash.MappedAddress = 0;
    }
}

// The identification writes offset 0x5555, so the window it runs on must
// reach past it: 64 KB, as much as the programming may use, or on a smaller
// BAR the least the commands need.
#define OXA_SENA_FLASH_ID_WINDOW 0x10000u
#define OXA_SENA_FLASH_ID_LEAST 0x5556u
#define OXA_SENA_FLASH_MAP_LIMIT 0x10000u

OXA_STATUS _OxaSenaMapAndIdFlash(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& flash = adapter->FlashInfo;
    if (flash.PhysicalAddress == 0) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Mapping Flash");
    if (_OxaSenaMapFlash(adapter, OXA_SENA_FLASH_ID_WINDOW) != OXA_SUCCESS &&
        _OxaSenaMapFlash(adapter, OXA_SENA_FLASH_ID_LEAST) != OXA_SUCCESS) {
        flash.ChipId = 0;
        flash.Size = 0;
        flash.PhysicalSize = 0;
        return OXA_STATUS_MAPPING_FAILED();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Get Flash ID & Size");
    u32 size = 0;
    u16 chipId = 0;
    _OxaGetFlashIdAndSize(adapter, &size, &chipId);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "UnMapping Flash");
    _OxaSenaUnmapFlash(adapter);
    flash.PhysicalSize = size;
    const u32 capped = size < OXA_SENA_FLASH_MAP_LIMIT ? size : OXA_SENA_FLASH_MAP_LIMIT;
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "ReMapping Flash for size %d", capped);
    flash.Size = 0;
    if (capped != 0 && _OxaSenaMapFlash(adapter, capped) == OXA_SUCCESS && flash.Size != 0) {
        flash.ChipId = chipId;
        flash.Size = capped < flash.Size ? capped : flash.Size;
    } else {
        _OxaSenaUnmapFlash(adapter);
        flash.ChipId = 0;
        flash.Size = 0;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaEnableFlashWrite(OXA_ADAPTER_HANDLE adapter) {
    const u8 control = _OxaSenaRead8(adapter, OXA_SENA_FLASH_CONTROL);
    _OxaSenaWrite8(adapter, OXA_SENA_FLASH_CONTROL, static_cast<u8>((control | 0x01u) & ~0x02u));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaDisableFlashWrite(OXA_ADAPTER_HANDLE adapter) {
    const u8 control = _OxaSenaRead8(adapter, OXA_SENA_FLASH_CONTROL);
    _OxaSenaWrite8(adapter, OXA_SENA_FLASH_CONTROL, static_cast<u8>((control | 0x02u) & ~0x01u));
    return OXA_SUCCESS;
}
