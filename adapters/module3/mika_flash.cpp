// Module 3's flash layer: the window over the serial flash, the part's
// identification and usable size, the bit-banged lines of 0x1001C as the
// core's serial routines drive them, the write-enable field of 0x10010 and
// the controller's whole-device erase.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"

#include <cstring>

#define OXA_MIKA_EEC 0x10010u
#define OXA_MIKA_EEC_FLASH_FIELD 0x30u
#define OXA_MIKA_EEC_FLASH_ENABLE 0x20u
#define OXA_MIKA_EEC_FLASH_DISABLE 0x10u
#define OXA_MIKA_FLA 0x1001Cu
#define OXA_MIKA_FLA_REQUEST 0x10u
#define OXA_MIKA_FLA_GRANT 0x20u
#define OXA_MIKA_FLA_BUSY 0x40000000u
#define OXA_MIKA_FLA_ERASE 0x80000000u
#define OXA_MIKA_FLOP 0x1013Cu
#define OXA_MIKA_FLASH_CONTROL 0x110F4u
#define OXA_MIKA_IDENTIFY_WINDOW 0x5555u
#define OXA_MIKA_FLASH_UNIT 0x10000u
#define OXA_MIKA_FLASH_DEBUG (OXA_DEBUG_FLASH | OXA_DEBUG_INITIALIZATION)

static u32 _OxaMikaFlashRead(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    (void)OxaReadMacRegister32(adapter, offset, &value);
    return value;
}

static void _OxaMikaFlashWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    (void)OxaWriteMacRegister32(adapter, offset, value);
}

// ---- Lines ----

static void _OxaMikaSerialFlashEnableBitInterface(OXA_ADAPTER_HANDLE adapter) {
    _OxaMikaFlashWrite(adapter, OXA_MIKA_FLA, _OxaMikaFlashRead(adapter, OXA_MIKA_FLA) | OXA_MIKA_FLA_REQUEST);
    for (u32 i = 0; i < 10000; i++) {
        if (_OxaMikaFlashRead(adapter, OXA_MIKA_FLA) & OXA_MIKA_FLA_GRANT) {
            break;
        }
        OxaDelayMicroseconds(100);
    }
    // Without the grant the access goes on all the same.
    _OxaSerialFlashSetCS(adapter, 1);
    _OxaSerialFlashSetSI(adapter, 0);
    _OxaSerialFlashLowerClock(adapter);
}

static void _OxaMikaSerialFlashDisableBitInterface(OXA_ADAPTER_HANDLE adapter) {
    _OxaMikaFlashWrite(adapter, OXA_MIKA_FLA, _OxaMikaFlashRead(adapter, OXA_MIKA_FLA) & ~OXA_MIKA_FLA_REQUEST);
}

void _OxaMikaSetFlashDetectRegisters(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    info.ControlRegister = OXA_MIKA_FLA;
    info.ClockMask = 0x1u;
    info.ChipSelectMask = 0x2u;
    info.DataRegister = OXA_MIKA_FLA;
    info.DataOutMask = 0x4u;
    info.DataInMask = 0x8u;
    info.DataInShift = 3;
    info.BeforeAccess = _OxaMikaSerialFlashEnableBitInterface;
    info.AfterAccess = _OxaMikaSerialFlashDisableBitInterface;
}

static void _OxaMikaSetFlashOpcodesInRegisterSet(OXA_ADAPTER_HANDLE adapter) {
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    const u8 sector = adapter->MacType == OXA_MIKA_MAC_ZRP ? info.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE]
                                                           : info.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE];
    const u32 value = static_cast<u32>(info.Opcodes[OXA_FLASH_OPCODE_CHIP_ERASE]) << 8 | sector;
    if (_OxaMikaFlashRead(adapter, OXA_MIKA_FLOP) != value) {
        _OxaMikaFlashWrite(adapter, OXA_MIKA_FLOP, value);
        OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "Wrote %X to FLOP register\n", value);
    }
}

// ---- Map and identify ----

static void _OxaMikaUnmapFlash(OXA_ADAPTER_HANDLE adapter, OXA_UPTR length) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    if (info.MappedAddress != 0) {
        OxaUnmapAddress(info.MappedAddress, static_cast<u32>(info.PhysicalAddress),
                        static_cast<u32>(info.PhysicalAddress >> 32), length);
        info.MappedAddress = 0;
    }
}

static OXA_STATUS _OxaMikaMapFlash(OXA_ADAPTER_HANDLE adapter, u32 bytes) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    OXA_UPTR length = bytes;
    OXA_UPTR mapped = 0;
    const OXA_STATUS status = OxaMmapAddress(&mapped, static_cast<u32>(info.PhysicalAddress),
                                             static_cast<u32>(info.PhysicalAddress >> 32), &length);
    if (status != OXA_SUCCESS) {
        info.MappedAddress = 0;
        info.Size = 0;
        return status;
    }
    info.MappedAddress = mapped;
    info.Size = static_cast<u32>(length);
    return OXA_SUCCESS;
}

// The flash the settings let the programs use.
static u32 _OxaMikaUsableFlashSize(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        if (!_OxaMikaVerifyEepromChecksum(adapter)) {
            return OXA_MIKA_FLASH_UNIT;
        }
        u16 section = 0;
        u16 word = 0;
        (void)OxaReadEeprom16(adapter, 0x06, &section);
        (void)OxaReadEeprom16(adapter, static_cast<u32>(section) + 7u, &word);
        return OXA_MIKA_FLASH_UNIT << ((word >> 8) & 0x7u);
    }
    const u32 control = _OxaMikaFlashRead(adapter, OXA_MIKA_FLASH_CONTROL);
    u32 limit = OXA_MIKA_FLASH_UNIT << ((control >> 8) & 0x7u);
    if ((control & 0x2000u) == 0 && limit > 2 * OXA_MIKA_FLASH_UNIT) {
        limit -= 2 * OXA_MIKA_FLASH_UNIT;
    }
    return limit;
}

OXA_STATUS _OxaMikaMapAndIdFlash(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    if (info.MappedAddress != 0) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_MIKA_FLASH_DEBUG, "Flash Address: %08X'%08X\n",
                        static_cast<u32>(info.PhysicalAddress >> 32), static_cast<u32>(info.PhysicalAddress));
    if (info.PhysicalAddress == 0) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    OXA_STATUS status = _OxaMikaMapFlash(adapter, OXA_MIKA_IDENTIFY_WINDOW);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (info.BeforeAccess == NULL) {
        _OxaMikaSetFlashDetectRegisters(adapter);
    }
    (void)_OxaSerialGetFlashInformation(adapter);
    OxaMaskedDebugPrint(OXA_MIKA_FLASH_DEBUG, "Flash ID: %04X Size: %08X\n", info.ChipId, info.PhysicalSize);
    _OxaMikaSetFlashOpcodesInRegisterSet(adapter);
    _OxaMikaUnmapFlash(adapter, info.Size);
    const u16 chipId = info.ChipId;
    u32 size = info.PhysicalSize;
    const u32 limit = _OxaMikaUsableFlashSize(adapter);
    if (limit < size) {
        OxaMaskedDebugPrint(OXA_MIKA_FLASH_DEBUG,
                            "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                            static_cast<int>(limit));
        size = limit;
    }
    if (size == 0) {
        info.Size = 0;
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    status = _OxaMikaMapFlash(adapter, size);
    info.ChipId = chipId;
    return status;
}

// ---- Queries ----

static OXA_STATUS _OxaMikaGetFlashChipId(OXA_ADAPTER_HANDLE adapter, u16* chipId) {
    (void)_OxaMikaMapAndIdFlash(adapter);
    *chipId = adapter->FlashInfo.ChipId;
    return _OxaLookupFlashChipIdAndStatus(adapter->FlashInfo.ChipId, NULL);
}

static OXA_STATUS _OxaMikaGetFlashSize(OXA_ADAPTER_HANDLE adapter, u32* size) {
    (void)_OxaMikaMapAndIdFlash(adapter);
    *size = adapter->FlashInfo.Size;
    return _OxaLookupFlashChipIdAndStatus(adapter->FlashInfo.ChipId, NULL);
}

static OXA_STATUS _OxaMikaGetFlashInfoStructure(OXA_ADAPTER_HANDLE adapter, OXA_FLASH_INFO* info) {
    (void)_OxaMikaMapAndIdFlash(adapter);
    *info = adapter->FlashInfo;
    return _OxaLookupFlashChipIdAndStatus(adapter->FlashInfo.ChipId, NULL);
}

static OXA_STATUS _OxaMikaGetFlashAddress(OXA_ADAPTER_HANDLE adapter, OXA_UPTR* mapped, u64* physical) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (mapped == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    (void)_OxaMikaMapAndIdFlash(adapter);
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    if (info.ChipId == 0 || info.PhysicalAddress == 0 || info.MappedAddress == 0) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    *mapped = info.MappedAddress;
    if (physical != NULL) {
        *physical = info.PhysicalAddress;
    }
    return OXA_SUCCESS;
}

// ---- Writes and the controller's erase ----

static void _OxaMikaSetFlashWriteField(OXA_ADAPTER_HANDLE adapter, u32 field) {
    const u32 eec = _OxaMikaFlashRead(adapter, OXA_MIKA_EEC);
    _OxaMikaFlashWrite(adapter, OXA_MIKA_EEC, (eec & ~OXA_MIKA_EEC_FLASH_FIELD) | field);
}

static OXA_STATUS _OxaMikaEnableFlashWrites(OXA_ADAPTER_HANDLE adapter) {
    _OxaMikaSetFlashWriteField(adapter, OXA_MIKA_EEC_FLASH_ENABLE);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaDisableFlashWrites(OXA_ADAPTER_HANDLE adapter) {
    _OxaMikaSetFlashWriteField(adapter, OXA_MIKA_EEC_FLASH_DISABLE);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaRegisterSetEraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    const u32 saved = _OxaMikaFlashRead(adapter, OXA_MIKA_EEC);
    _OxaMikaFlashWrite(adapter, OXA_MIKA_EEC, saved & ~OXA_MIKA_EEC_FLASH_FIELD);
    _OxaMikaFlashWrite(adapter, OXA_MIKA_FLA, OXA_MIKA_FLA_ERASE);
    for (u32 i = 0; i < 20000; i++) {
        if ((_OxaMikaFlashRead(adapter, OXA_MIKA_FLA) & OXA_MIKA_FLA_BUSY) == 0) {
            _OxaMikaFlashWrite(adapter, OXA_MIKA_EEC, saved);
            return OXA_SUCCESS;
        }
        OxaDelayMilliseconds(1);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_FLASH,
                        "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
    _OxaMikaFlashWrite(adapter, OXA_MIKA_EEC, saved);
    return OXA_STATUS_FLASH_WRITE_FAILED();
}

// ---- The zrp's option-ROM region ----
//
// The zrp keeps its NVM words (two banks of 0x800 words) in the first 8 KB
// of the flash. Its option-ROM image lives after them: the image erase and
// write work on that region alone, so the port's addresses, checksums and
// boot words are never erased or written by them.

// The region's erase, refused before anything is erased when an erase unit
// would reach into the banks or the flash has no room beyond them.
static OXA_STATUS _OxaMikaZrpEraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    if (_OxaMikaMapAndIdFlash(adapter) != OXA_SUCCESS) {
        return OXA_STATUS_FLASH_WRITE_FAILED();
    }
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    const u32 unit = info.SmallSectorSize != 0 ? info.SmallSectorSize : info.LargeSectorSize;
    if (info.Size <= OXA_FLASH_NVM_REGION_BYTES || unit == 0 || OXA_FLASH_NVM_REGION_BYTES % unit != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_FLASH, "No option-ROM region beyond the NVM banks\n");
        return OXA_STATUS_FLASH_WRITE_FAILED();
    }
    return OxaEraseFlashSectorRange(adapter, OXA_FLASH_NVM_REGION_BYTES, info.Size - OXA_FLASH_NVM_REGION_BYTES);
}

static OXA_STATUS _OxaMikaZrpWriteFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                             OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (_OxaMikaMapAndIdFlash(adapter) != OXA_SUCCESS || image == NULL ||
        adapter->FlashInfo.Size <= OXA_FLASH_NVM_REGION_BYTES ||
        bytes > adapter->FlashInfo.Size - OXA_FLASH_NVM_REGION_BYTES) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    return OxaGenericWriteFlashRegion(adapter, image, bytes, OXA_FLASH_NVM_REGION_BYTES, progress);
}

// ---- Operation table ----

void _OxaMikaFillFlashFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.GetFlashAddress = _OxaMikaGetFlashAddress;
    f.GetFlashSize = _OxaMikaGetFlashSize;
    f.GetFlashChipId = _OxaMikaGetFlashChipId;
    f.GetFlashInfoStructure = _OxaMikaGetFlashInfoStructure;
    f.ReadFlash32 = OxaMemReadFlash32;
    f.ReadFlash16 = OxaMemReadFlash16;
    f.ReadFlash8 = OxaMemReadFlash8;
    f.FlashWriteEnable = _OxaMikaEnableFlashWrites;
    f.FlashWriteDisable = _OxaMikaDisableFlashWrites;
    f.WriteFlash32 = OxaMemWriteFlash32;
    f.WriteFlash16 = OxaMemWriteFlash16;
    f.WriteFlash8 = OxaMemWriteFlash8;
    f.EraseFlashImage = _OxaMikaRegisterSetEraseFlashImage;
    f.EraseFlashRegion = _OxaSerialEraseFlashRegion;
    f.WriteFlashImage = OxaGenericWriteFlashImage;
    f.WriteFlashRegion = OxaGenericWriteFlashRegion;
    if (adapter->MacType == OXA_MIKA_MAC_ZRP) {
        f.EraseFlashImage = _OxaMikaZrpEraseFlashImage;
        f.WriteFlashImage = _OxaMikaZrpWriteFlashImage;
        f.WriteSharedFlashImage = OxaGenericWriteSharedFlashImage;
    }
}
