// Module 0's boot-firmware flash: where the window is, which chip sits
// behind it and how much of it the adapter may use, the line description
// and hooks for the bit-banged SPI access, the write-enable field, the
// I/O-window accessors, and the families' own erase and image writes.
//
// Identification is lazy: the first query of the chip, its size, its record
// or its address maps the window and identifies the chip; the window stays
// mapped until the adapter is released.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaeeprom.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"
#include "access/src/strings.h"
#include "shared/lumo/lumo_api.h"

#include <cstring>

// ---- Registers and bits ----

#define OXA_VARO_FLA_CLOCK 0x1u
#define OXA_VARO_FLA_CHIP_SELECT 0x2u
#define OXA_VARO_FLA_DATA_OUT 0x4u
#define OXA_VARO_FLA_DATA_IN 0x8u
#define OXA_VARO_FLA_DATA_IN_SHIFT 3u
#define OXA_VARO_FLA_REQUEST 0x10u
#define OXA_VARO_FLA_GRANT 0x20u
#define OXA_VARO_FLA_BUSY 0x40000000u
#define OXA_VARO_FLA_ERASE 0x80000000u

#define OXA_VARO_EECD_FLASH_WRITE_MASK 0x30u
#define OXA_VARO_EECD_FLASH_WRITE_ENABLED 0x20u
#define OXA_VARO_EECD_FLASH_WRITE_DISABLED 0x10u
#define OXA_VARO_EECD_FLASH_SIZE_SHIFT 11u
#define OXA_VARO_EECD_FLASH_SIZE_MASK 0xFu
#define OXA_VARO_EECD_COMMIT 0x80000u
#define OXA_VARO_EECD_FLASH_IN_USE 0x100000u  // cleared before NVM writes into the flash
#define OXA_VARO_EECD_HOST_FLASH 0x2000000u   // clear: the flash is shared and protected

// The zqa bit interface: CTRL_EXT holds clock and chip select, CTRL the data.
#define OXA_VARO_ZQA_CLOCK 0x40u
#define OXA_VARO_ZQA_CHIP_SELECT 0x80u
#define OXA_VARO_ZQA_DATA_OUT 0x80000u
#define OXA_VARO_ZQA_DATA_IN 0x40000u
#define OXA_VARO_ZQA_DATA_IN_SHIFT 18u
#define OXA_VARO_ZQA_INTERFACE_ON 0x10u      // CTRL_EXT bit 4
#define OXA_VARO_ZQA_INTERFACE_LINES 0xC00u  // CTRL_EXT bits 10-11
#define OXA_VARO_ZQA_CTRL_CLEAR 0x400000u    // CTRL bit 22
#define OXA_VARO_ZQA_CTRL_SET 0x800000u      // CTRL bit 23

#define OXA_VARO_FLASH_PRESENCE_BITS 0x2700u

#define OXA_VARO_NVM_FLASH_SIZE_WORD 0x0Fu
#define OXA_VARO_NVM_FLASH_SIZE_WORD_BIT5 0x20u

// The identification window reaches the parallel command address 0x5555
// itself: flash accesses are refused at and beyond the mapped length.
#define OXA_VARO_IDENTIFY_WINDOW 0x5556u
#define OXA_VARO_FLASH_IO_BASE 0x80000u
#define OXA_VARO_PROTECTED_FLASH_SIZE 0x80000u  // 512 KB
#define OXA_VARO_TRIAL_FLASH_SIZE 0x100000u     // 1 MB
#define OXA_VARO_BRENLOW_NVM_BYTES 8192u

#define OXA_VARO_FLASH_DEBUG 0x80200u
#define OXA_VARO_FLASH_ENTRY_DEBUG 0x10200u

static BOOLEAN _OxaVaroIsFarrowFamily(u32 type) {
    return type == OXA_VARO_MAC_ZQL || type == OXA_VARO_MAC_ZQM;
}

// ---- Window discovery ----

OXA_STATUS _OxaVaroDetectFlash(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device) {
    const u32 type = OXA_VARO_TYPE(adapter);
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    u64 address = OxaGetMemoryResource(device, 1, OXA_RESOURCE_TYPE_MEMORY);
    if ((type == OXA_VARO_MAC_ZQM || (type >= 60 && type <= 63)) &&
        OxaGetMemoryResource(device, 2, OXA_RESOURCE_TYPE_MEMORY) == 0) {
        // These parts decode the flash only beside their MSI-X window.
        address = 0;
    } else if (type > 63) {
        address = (_OxaVaroRead(adapter, LUMO_FLASH_PRESENCE) & OXA_VARO_FLASH_PRESENCE_BITS) != 0
                      ? adapter->RegisterWindowPhysical + OXA_VARO_REGISTER_WINDOW
                      : 0;
    }
    info.PhysicalAddress = address;
    return address != 0 ? OXA_SUCCESS : OXA_STATUS_FLASH_NOT_EXIST();
}

// ---- Bit interface ----

static void _OxaVaroSetBits(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 set, u32 clear) {
    _OxaVaroWrite(adapter, reg, (_OxaVaroRead(adapter, reg) & ~clear) | set);
}

// Chip select high (deselected), data out low, clock low.
static void _OxaVaroIdleFlashLines(OXA_ADAPTER_HANDLE adapter) {
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    _OxaSerialFlashSetCS(adapter, 1);
    _OxaSerialFlashSetSI(adapter, 0);
    _OxaVaroSetBits(adapter, info.ControlRegister, 0, info.ClockMask);
}

#define OXA_VARO_GRANT_POLLS 10000u
#define OXA_VARO_GRANT_POLL_US 100u

void _OxaVaroSerialFlashEnableBitInterface(OXA_ADAPTER_HANDLE adapter) {
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQA) {
        _OxaVaroIdleFlashLines(adapter);
        _OxaVaroSetBits(adapter, LUMO_CTRL, OXA_VARO_ZQA_CTRL_SET, OXA_VARO_ZQA_CTRL_CLEAR);
        _OxaVaroSetBits(adapter, LUMO_CTRL_EXT, OXA_VARO_ZQA_INTERFACE_LINES, 0);
        _OxaVaroSetBits(adapter, LUMO_CTRL_EXT, OXA_VARO_ZQA_INTERFACE_ON, 0);
        return;
    }
    _OxaVaroSetBits(adapter, LUMO_FLA, OXA_VARO_FLA_REQUEST, 0);
    // A grant that never comes is not an error: the chip then reads as absent.
    for (u32 i = 0; i < OXA_VARO_GRANT_POLLS; i++) {
        if (_OxaVaroRead(adapter, LUMO_FLA) & OXA_VARO_FLA_GRANT) {
            break;
        }
        OxaDelayMicroseconds(OXA_VARO_GRANT_POLL_US);
    }
    _OxaVaroIdleFlashLines(adapter);
}

void _OxaVaroSerialFlashDisableBitInterface(OXA_ADAPTER_HANDLE adapter) {
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQA) {
        _OxaVaroIdleFlashLines(adapter);
        _OxaVaroSetBits(adapter, LUMO_CTRL_EXT, 0, OXA_VARO_ZQA_INTERFACE_ON);
        _OxaVaroSetBits(adapter, LUMO_CTRL_EXT, 0, OXA_VARO_ZQA_INTERFACE_LINES);
        _OxaVaroSetBits(adapter, LUMO_CTRL, 0, OXA_VARO_ZQA_CTRL_SET);
        return;
    }
    _OxaVaroSetBits(adapter, LUMO_FLA, 0, OXA_VARO_FLA_REQUEST);
}

void _OxaVaroSerialFlashDetectRegisters(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQA) {
        info.ControlRegister = LUMO_CTRL_EXT;
        info.ClockMask = OXA_VARO_ZQA_CLOCK;
        info.ChipSelectMask = OXA_VARO_ZQA_CHIP_SELECT;
        info.DataRegister = LUMO_CTRL;
        info.DataOutMask = OXA_VARO_ZQA_DATA_OUT;
        info.DataInMask = OXA_VARO_ZQA_DATA_IN;
        info.DataInShift = OXA_VARO_ZQA_DATA_IN_SHIFT;
    } else {
        info.ControlRegister = LUMO_FLA;
        info.ClockMask = OXA_VARO_FLA_CLOCK;
        info.ChipSelectMask = OXA_VARO_FLA_CHIP_SELECT;
        info.DataRegister = LUMO_FLA;
        info.DataOutMask = OXA_VARO_FLA_DATA_OUT;
        info.DataInMask = OXA_VARO_FLA_DATA_IN;
        info.DataInShift = OXA_VARO_FLA_DATA_IN_SHIFT;
    }
    info.BeforeAccess = _OxaVaroSerialFlashEnableBitInterface;
    info.AfterAccess = _OxaVaroSerialFlashDisableBitInterface;
}

// ---- Write enable ----

static void _OxaVaroSetFlashWriteField(OXA_ADAPTER_HANDLE adapter, u32 field) {
    _OxaVaroSetBits(adapter, LUMO_EECD, field, OXA_VARO_EECD_FLASH_WRITE_MASK);
}

OXA_STATUS _OxaVaroEnableFlashWrites(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroSetFlashWriteField(adapter, OXA_VARO_EECD_FLASH_WRITE_ENABLED);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroDisableFlashWrites(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroSetFlashWriteField(adapter, OXA_VARO_EECD_FLASH_WRITE_DISABLED);
    return OXA_SUCCESS;
}

// ---- The EEPROM's word on the flash ----

BOOLEAN _OxaVaroIsFarrowOnboardNvmFlash(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroIsFarrowFamily(OXA_VARO_TYPE(adapter)) && OXA_VARO_HW(adapter)->nvm.type == lumo_nvm_flash_hw;
}

u32 _OxaVaroGetEepromFlashSize(OXA_ADAPTER_HANDLE adapter) {
    const u32 base = 0x10000u;  // 64 KB
    if (!_OxaVaroIsEepromValid(adapter)) {
        return base;
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    u16 word = 0;
    OxaReadEeprom16(adapter, OXA_VARO_NVM_FLASH_SIZE_WORD, &word);
    const u32 code = type < 20 ? (word >> 9) & 0x3u : (word >> 8) & 0x7u;
    u32 size = base << code;
    if (type > 63 && (word & OXA_VARO_NVM_FLASH_SIZE_WORD_BIT5) == 0 && size > 0x20000u) {
        size -= 0x20000u;
    }
    return size;
}

// ---- Commands taken from the controller ----

// The sector-erase opcode the controller was set up with names the chip.
static OXA_STATUS _OxaVaroSetSerialCommandsFromRegisterSet(OXA_ADAPTER_HANDLE adapter) {
    static const struct {
        u8 sectorErase;
        u16 chipId;
    } Global_VaroSectorEraseChips[] = {{0x20, 0xBF00}, {0xD7, 0x9D00}, {0xDB, 0x2000}};
    const u8 opcode = static_cast<u8>(_OxaVaroRead(adapter, LUMO_FLOP) >> 8);
    for (const auto& row : Global_VaroSectorEraseChips) {
        OXA_FLASH_CHIP_ENTRY chip;
        if (row.sectorErase == opcode && _OxaGetFlashChipInformationById(row.chipId, &chip)) {
            return _OxaSerialPopulateFlashInformation(adapter, &chip, OXA_VARO_PROTECTED_FLASH_SIZE);
        }
    }
    return OXA_STATUS_FLASH_ID_UNKNOWN();
}

// The chip-erase opcode names the chip, the EECD size field its size.
static OXA_STATUS _OxaVaroGetConfiguredFarrowFlashIdAndSize(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_VARO_FLASH_ENTRY_DEBUG,
                        "Entering _OxaVaroGetConfiguredFarrowFlashIdAndSize - reading and setting flash ID and size "
                        "from the NVM\n");
    static const struct {
        u8 chipErase;
        u16 chipId;
    } Global_VaroChipEraseChips[] = {{0x62, 0x1F86}, {0x60, 0xBF86}, {0xC7, 0x9D86}, {0x00, 0x2086}};
    const u32 code =
        (_OxaVaroRead(adapter, LUMO_EECD) >> OXA_VARO_EECD_FLASH_SIZE_SHIFT) & OXA_VARO_EECD_FLASH_SIZE_MASK;
    const u32 size = 128u << code;
    const u8 opcode = static_cast<u8>(_OxaVaroRead(adapter, LUMO_FLOP));
    for (const auto& row : Global_VaroChipEraseChips) {
        OXA_FLASH_CHIP_ENTRY chip;
        if (row.chipErase == opcode && _OxaGetFlashChipInformationById(row.chipId, &chip)) {
            return _OxaSerialPopulateFlashInformation(adapter, &chip, size);
        }
    }
    adapter->FlashInfo.ChipId = 0;
    return OXA_STATUS_FLASH_ID_UNKNOWN();
}

static void _OxaVaroSetFlashOpcodesInRegisterSet(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(0x90200u, "Entering _OxaVaroSetFlashOpcodesInRegisterSet - programming FLOP register\n");
    const u32 type = OXA_VARO_TYPE(adapter);
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    u32 flop =
        static_cast<u32>(info.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE]) << 8 | info.Opcodes[OXA_FLASH_OPCODE_CHIP_ERASE];
    if (_OxaVaroIsFarrowFamily(type)) {
        if (info.SmallSectorSize == 4096) {
            flop |= 1u << 16;
        }
        if ((info.ChipId >> 8) != 0xBF) {
            flop |= 1u << 18;
        }
    } else if (type <= 59) {
        return;
    }
    _OxaVaroWrite(adapter, LUMO_FLOP, flop);
    OxaMaskedDebugPrint(OXA_VARO_FLASH_DEBUG, "Wrote 0x%08X to FLOP offset 0x%08X register\n", flop, LUMO_FLOP);
}

// ---- Detection by trial on the zql and zqm families ----

// The controller's default NVM image: the first 80 words of the test image.
static const u16 Global_VaroFarrowDefaultNvm[80] = {
    0x8888,
    0x8888,
    0x8887,
    0x0B30,
    0xFFFF,
    0x00AB,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0x226B,
    0x0000,
    OXA_KAVEX_VENDOR_ID,
    0x108B,
    OXA_KAVEX_VENDOR_ID,
    0x9D5E,
    0x0001,
    0x2000,
    0x7E14,
    0x0000,
    0x0000,
    0x0008,
    0x0000,
    0x0700,
    0x6CC9,
    0x3150,
    0x070E,
    0x040B,
    0x0984,
    0x0000,
    0xC100,
    0x0706,
    0x1000,
    0x0000,
    0x0F04,
    0xFFFF,
    0x4D01,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0x0100,
    0x4000,
    0x0001,
    0x4007,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0xFFFF,
    0x8000,
    0x8000,
    0x108D,
    0x108F,
    0x108E,
    0x0000,
    0x0000,
    0x0000,
    0x00F0,
    0x0EC0,
    0x6000,
    0x0000,
    0xE000,
    0x0000,
    0x0701,
    0x000C,
};

#define OXA_VARO_TEST_IMAGE_WORDS 2048u
#define OXA_VARO_TEST_BYTE_LOW 0x46u
#define OXA_VARO_TEST_BYTE_HIGH 0x1046u

// The controller commits the shadow into the flash with the opcodes it was
// given: when the chip took them, the erase before the commit left the two
// zeroed test bytes erased.
static OXA_STATUS _OxaVaroFillAndCommitShadowRam(OXA_ADAPTER_HANDLE adapter, u8 chipErase, u8 sectorErase,
                                                 u32 sectorSize, u32 flag) {
    OxaMaskedDebugPrint(
        OXA_VARO_FLASH_ENTRY_DEBUG,
        "Entering _OxaVaroFillAndCommitShadowRam - Filling and committing shadow RAM with test image\n");
    const u32 small = sectorSize == 4096 ? 1u : 0u;
    _OxaVaroWrite(adapter, LUMO_FLOP, static_cast<u32>(sectorErase) << 8 | chipErase | small << 16 | (flag & 1u) << 18);
    OxaWriteEeprom16(adapter, 0x11, static_cast<u16>(sectorErase << 8));
    OxaWriteEeprom16(adapter, 0x12, static_cast<u16>(0x7E10 | (small != 0 ? 0x4 : 0)));
    OxaWriteEeprom16(adapter, 0x4A, static_cast<u16>(chipErase << 8 | (flag & 1u) << 5));
    _OxaVaroSetBits(adapter, LUMO_EECD, OXA_VARO_EECD_COMMIT, 0);
    OxaDelayMilliseconds(200);
    u8 low = 0;
    u8 high = 0;
    OxaReadFlash8(adapter, OXA_VARO_TEST_BYTE_LOW, &low);
    OxaReadFlash8(adapter, OXA_VARO_TEST_BYTE_HIGH, &high);
    if (low < 0xFF && high < 0xFF) {
        return OXA_STATUS_FLASH_ID_UNKNOWN();
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaVaroGetFarrowFlashIdAndSize(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_VARO_FLASH_ENTRY_DEBUG,
                        "Entering _OxaVaroGetFarrowFlashIdAndSize - using protected flash trial and error mechanism "
                        "to detect the flash\n");
    u16* image = static_cast<u16*>(_OxaAllocateMemory(OXA_VARO_TEST_IMAGE_WORDS * 2, __FILE__, __LINE__));
    if (image == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    for (u32 i = 0; i < OXA_VARO_TEST_IMAGE_WORDS; i++) {
        image[i] = i < 80 ? Global_VaroFarrowDefaultNvm[i] : 0xFFFF;
    }
    _OxaVaroSetBits(adapter, LUMO_EECD, 0, OXA_VARO_EECD_FLASH_IN_USE);
    _OxaVaroEnableFlashWrites(adapter);
    OxaWriteFlash8(adapter, OXA_VARO_TEST_BYTE_LOW, 0);
    OxaDelayMilliseconds(100);
    OxaWriteFlash8(adapter, OXA_VARO_TEST_BYTE_HIGH, 0);
    OxaDelayMilliseconds(100);
    _OxaVaroDisableFlashWrites(adapter);
    for (u32 i = 0; i < OXA_VARO_TEST_IMAGE_WORDS; i++) {
        OxaWriteEeprom16(adapter, i, image[i]);
    }
    _OxaFreeMemory(image, __FILE__, __LINE__);

    static const struct {
        u16 chipId;
        u8 chipErase;
        u8 sectorErase;
        u32 sectorSize;
        u32 flag;
    } Global_VaroTrialChips[] = {
        {0xBF86, 0x60, 0x20, 4096, 0},
        {0x9D86, 0xC7, 0xD7, 4096, 1},
        {0x2086, 0x00, 0xDB, 256, 1},
    };
    OXA_STATUS status = OXA_STATUS_FLASH_ID_UNKNOWN();
    for (const auto& row : Global_VaroTrialChips) {
        status = _OxaVaroFillAndCommitShadowRam(adapter, row.chipErase, row.sectorErase, row.sectorSize, row.flag);
        OXA_FLASH_CHIP_ENTRY chip;
        if (status == OXA_SUCCESS && _OxaGetFlashChipInformationById(row.chipId, &chip)) {
            return _OxaSerialPopulateFlashInformation(adapter, &chip, OXA_VARO_TRIAL_FLASH_SIZE);
        }
    }
    adapter->FlashInfo.ChipId = 0xFFFF;
    adapter->FlashInfo.PhysicalSize = 0;
    return status;
}

// ---- Map and identify ----

static void _OxaVaroUnmapFlash(OXA_ADAPTER_HANDLE adapter, OXA_UPTR length) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    if (info.MappedAddress != 0) {
        OxaUnmapAddress(info.MappedAddress, static_cast<u32>(info.PhysicalAddress),
                        static_cast<u32>(info.PhysicalAddress >> 32), length);
        info.MappedAddress = 0;
    }
}

static OXA_STATUS _OxaVaroMapFlash(OXA_ADAPTER_HANDLE adapter, u32 bytes) {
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

// The zql/zqm flash when the chip did not answer its identification: a
// flash the firmware shares and protects, or a chip to find by the NVM's
// settings or by trial.
static void _OxaVaroIdentifyFarrowFlash(OXA_ADAPTER_HANDLE adapter, u32* size, u16* chipId) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    if ((_OxaVaroRead(adapter, LUMO_EECD) & OXA_VARO_EECD_HOST_FLASH) == 0) {
        *chipId = OXA_KAVEX_VENDOR_ID;
        *size = OXA_VARO_PROTECTED_FLASH_SIZE;
        info.Size = 0;
        info.Serial = 0;
        OxaMaskedDebugPrint(OXA_VARO_FLASH_DEBUG,
                            "Shared and protected flash. Reading configuration data from register set\n");
        _OxaVaroSetSerialCommandsFromRegisterSet(adapter);
        u32 words = 0;
        OxaGetEepromSize(adapter, &words);
        OxaMaskedDebugPrint(OXA_VARO_FLASH_DEBUG, "Validating and correcting EEPROM checksum\n");
        lumo_validate_nvm_checksum(OXA_VARO_HW(adapter));
        return;
    }
    info.Protected = 1;
    OxaUnprotectFlash(adapter);
    if (_OxaVaroIsEepromValid(adapter)) {
        _OxaVaroGetConfiguredFarrowFlashIdAndSize(adapter);
    } else {
        _OxaVaroGetFarrowFlashIdAndSize(adapter);
    }
    *chipId = info.ChipId;
    *size = info.PhysicalSize;
}

static OXA_STATUS _OxaVaroIdentifyFlash(OXA_ADAPTER_HANDLE adapter);

// The record's first module word marks an identification in progress: the
// EEPROM reads it makes (the usable size) must not start another one.
#define OXA_VARO_IDENTIFYING(info) ((info).ModuleWord[0])

OXA_STATUS _OxaVaroMapAndIdFlash(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_VARO_FLASH_ENTRY_DEBUG, "Entering OxaVaroMapAndIdFlash\n");
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    if (info.MappedAddress != 0) {
        return OXA_SUCCESS;
    }
    if (OXA_VARO_IDENTIFYING(info)) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    OXA_VARO_IDENTIFYING(info) = 1;
    const OXA_STATUS status = _OxaVaroIdentifyFlash(adapter);
    OXA_VARO_IDENTIFYING(info) = 0;
    return status;
}

static OXA_STATUS _OxaVaroIdentifyFlash(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    const u32 type = OXA_VARO_TYPE(adapter);
    if (_OxaVaroIsFarrowFamily(type) && !_OxaVaroIsFarrowOnboardNvmFlash(adapter)) {
        info.ChipId = 0;
        info.Size = 0;
        info.PhysicalSize = 0;
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    if (OXA_VARO_IS_INTEGRATED_LAN(type) && !OXA_VARO_HW(adapter)->mac.fpga_part) {
        // The platform's flash behind the controller hub is reached through
        // the hub's own registers, not through this window.
        return _OxaVaroIdentifyHubFlash(adapter);
    }
    OxaMaskedDebugPrint(OXA_VARO_FLASH_DEBUG, "Flash Address: %08X'%08X\n",
                        static_cast<u32>(info.PhysicalAddress >> 32), static_cast<u32>(info.PhysicalAddress));
    if (info.PhysicalAddress == 0) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    OXA_STATUS status = _OxaVaroMapFlash(adapter, OXA_VARO_IDENTIFY_WINDOW);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u32 size = 0;
    u16 chipId = 0;
    if (type >= 1 && type <= 10 && type != OXA_VARO_MAC_ZQA) {
        _OxaGetFlashIdAndSize(adapter, &size, &chipId);
    } else {
        // An adapter opened without the flash flag has no line description:
        // without one the bit-banging would drive whatever register 0 is.
        if (info.BeforeAccess == NULL) {
            _OxaVaroSerialFlashDetectRegisters(adapter);
        }
        status = _OxaSerialGetFlashInformation(adapter);
        BOOLEAN found = status == OXA_SUCCESS;
        size = found ? info.PhysicalSize : 0;
        chipId = info.ChipId;
        if (!found && type == OXA_VARO_MAC_ZQWLAN) {
            _OxaGetFlashIdAndSize(adapter, &size, &chipId);
        }
        if (found && type > 59) {
            _OxaVaroSetFlashOpcodesInRegisterSet(adapter);
        }
        if (_OxaVaroIsFarrowFamily(type)) {
            if (found && !_OxaVaroIsEepromValid(adapter)) {
                _OxaVaroSetFlashOpcodesInRegisterSet(adapter);
            } else if (!found) {
                _OxaVaroIdentifyFarrowFlash(adapter, &size, &chipId);
            }
        }
    }
    info.SizeCopy = size;
    OxaMaskedDebugPrint(OXA_VARO_FLASH_DEBUG, "Flash ID: %04X Size: %08X\n", chipId, size);
    _OxaVaroUnmapFlash(adapter, OXA_VARO_IDENTIFY_WINDOW);
    const u32 limit = _OxaVaroIsFarrowFamily(type) ? size : _OxaVaroGetEepromFlashSize(adapter);
    info.PhysicalSize = size;
    if (limit < size) {
        OxaMaskedDebugPrint(OXA_VARO_FLASH_DEBUG,
                            "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                            static_cast<int>(limit));
        size = limit;
    }
    info.ChipId = chipId;
    info.Size = 0;
    // A chip that gave no size has nothing to map.
    return size != 0 ? _OxaVaroMapFlash(adapter, size) : OXA_STATUS_FLASH_NOT_EXIST();
}

// ---- Queries ----

OXA_STATUS _OxaVaroGetFlashChipId(OXA_ADAPTER_HANDLE adapter, u16* chipId) {
    _OxaVaroMapAndIdFlash(adapter);
    *chipId = adapter->FlashInfo.ChipId;
    return _OxaLookupFlashChipIdAndStatus(adapter->FlashInfo.ChipId, NULL);
}

OXA_STATUS _OxaVaroGetFlashSize(OXA_ADAPTER_HANDLE adapter, u32* size) {
    _OxaVaroMapAndIdFlash(adapter);
    *size = adapter->FlashInfo.Size;
    return _OxaLookupFlashChipIdAndStatus(adapter->FlashInfo.ChipId, NULL);
}

OXA_STATUS _OxaVaroGetFlashInfoStructure(OXA_ADAPTER_HANDLE adapter, OXA_FLASH_INFO* info) {
    _OxaVaroMapAndIdFlash(adapter);
    *info = adapter->FlashInfo;
    return _OxaLookupFlashChipIdAndStatus(adapter->FlashInfo.ChipId, NULL);
}

OXA_STATUS OxaVaroGetFlashAddress(OXA_ADAPTER_HANDLE adapter, OXA_UPTR* mapped, u64* physical) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (mapped == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroMapAndIdFlash(adapter);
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

// ---- The I/O window ----
//
// The flash answers at 0x80000 + offset of the window's address port; the
// data port holds the dword, the byte lane chosen by the offset's low bits.

static BOOLEAN _OxaVaroSelectFlashIo(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    _OxaVaroMapAndIdFlash(adapter);
    if (adapter->IoBase == 0) {
        return FALSE;
    }
    OxaWritePort32(adapter->IoBase, OXA_VARO_FLASH_IO_BASE + offset);
    return TRUE;
}

static u16 _OxaVaroFlashIoData(OXA_ADAPTER_HANDLE adapter, u32 lane) {
    return static_cast<u16>(adapter->IoBase + 4 + lane);
}

OXA_STATUS OxaVaroReadFlashIo8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL || !_OxaVaroSelectFlashIo(adapter, offset)) {
        return OXA_INVALID_PARAMETER;
    }
    *value = OxaReadPort8(_OxaVaroFlashIoData(adapter, offset & 3));
    return OXA_SUCCESS;
}

// A 16-bit access takes the half of the dword its offset names (lane 0 or
// 2); one at an odd offset spans two lanes, or two dwords, so it goes byte
// by byte.
OXA_STATUS OxaVaroReadFlashIo16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (offset & 1) {
        u8 low = 0;
        u8 high = 0;
        OXA_STATUS status = OxaVaroReadFlashIo8(adapter, offset, &low);
        if (status == OXA_SUCCESS) {
            status = OxaVaroReadFlashIo8(adapter, offset + 1, &high);
        }
        *value = static_cast<u16>(high << 8 | low);
        return status;
    }
    if (!_OxaVaroSelectFlashIo(adapter, offset)) {
        return OXA_INVALID_PARAMETER;
    }
    *value = OxaReadPort16(_OxaVaroFlashIoData(adapter, offset & 2));
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroReadFlashIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL || !_OxaVaroSelectFlashIo(adapter, offset)) {
        return OXA_INVALID_PARAMETER;
    }
    *value = OxaReadPort32(_OxaVaroFlashIoData(adapter, 0));
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroWriteFlashIo8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (_OxaVaroSelectFlashIo(adapter, offset)) {
        OxaWritePort8(_OxaVaroFlashIoData(adapter, offset & 3), value);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroWriteFlashIo16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (offset & 1) {
        OxaVaroWriteFlashIo8(adapter, offset, static_cast<u8>(value));
        return OxaVaroWriteFlashIo8(adapter, offset + 1, static_cast<u8>(value >> 8));
    }
    if (_OxaVaroSelectFlashIo(adapter, offset)) {
        OxaWritePort16(_OxaVaroFlashIoData(adapter, offset & 2), value);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroWriteFlashIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (_OxaVaroSelectFlashIo(adapter, offset)) {
        OxaWritePort32(_OxaVaroFlashIoData(adapter, 0), value);
    }
    return OXA_SUCCESS;
}

// ---- Erase by the controller ----

#define OXA_VARO_ERASE_POLLS 10000u

OXA_STATUS _OxaVaroRegisterSetEraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    const u32 eecd = _OxaVaroRead(adapter, LUMO_EECD);
    // The controller takes the erase only with the write-enable field at 00.
    _OxaVaroWrite(adapter, LUMO_EECD, eecd & ~OXA_VARO_EECD_FLASH_WRITE_MASK);
    _OxaVaroSetBits(adapter, LUMO_FLA, OXA_VARO_FLA_ERASE, 0);
    BOOLEAN done = FALSE;
    for (u32 i = 0; i < OXA_VARO_ERASE_POLLS && !done; i++) {
        done = (_OxaVaroRead(adapter, LUMO_FLA) & OXA_VARO_FLA_BUSY) == 0;
        if (!done) {
            OxaDelayMilliseconds(1);
        }
    }
    if (!done) {
        OxaMaskedDebugPrint(OXA_VARO_FLASH_DEBUG,
                            "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
    }
    _OxaVaroWrite(adapter, LUMO_EECD, eecd);
    return done ? OXA_SUCCESS : OXA_STATUS_FLASH_WRITE_FAILED();
}

OXA_STATUS _OxaVaroFarrowEraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroMapAndIdFlash(adapter);
    const u16 chipId = adapter->FlashInfo.ChipId;
    if (chipId == OXA_KAVEX_VENDOR_ID || (_OxaVaroRead(adapter, LUMO_EECD) & OXA_VARO_EECD_HOST_FLASH) == 0) {
        return OXA_STATUS_FLASH_WRITE_FAILED();
    }
    if (chipId == 0x9D86 || chipId == 0xBF86 || chipId == 0x1F86) {
        _OxaVaroSetBits(adapter, LUMO_EECD, 0, OXA_VARO_EECD_FLASH_WRITE_MASK);
        _OxaVaroSetBits(adapter, LUMO_FLA, OXA_VARO_FLA_ERASE, 0);
        OxaDelayMilliseconds(3000);
        _OxaVaroDisableFlashWrites(adapter);
        return OXA_SUCCESS;
    }
    return _OxaSerialEraseFlashImage(adapter);
}

// ---- The zqm flash: its first 8 KB hold the NVM and survive ----

// Both identify the chip first: its physical size is what they go by.
OXA_STATUS _OxaVaroBrenlowEraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroMapAndIdFlash(adapter);
    const u32 physical = adapter->FlashInfo.PhysicalSize;
    if (physical <= OXA_VARO_BRENLOW_NVM_BYTES) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    return OxaEraseFlashSectorRange(adapter, OXA_VARO_BRENLOW_NVM_BYTES, physical - OXA_VARO_BRENLOW_NVM_BYTES);
}

OXA_STATUS _OxaVaroBrenlowWriteFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                          OXA_FLASH_PROGRESS_CALLBACK progress) {
    _OxaVaroMapAndIdFlash(adapter);
    const u32 physical = adapter->FlashInfo.PhysicalSize;
    if (image == NULL || physical < OXA_VARO_BRENLOW_NVM_BYTES || bytes > physical - OXA_VARO_BRENLOW_NVM_BYTES) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    const u32 total = bytes + OXA_VARO_BRENLOW_NVM_BYTES;
    u8* buffer = static_cast<u8*>(_OxaAllocateMemory(total, __FILE__, __LINE__));
    if (buffer == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    for (u32 i = 0; i < OXA_VARO_BRENLOW_NVM_BYTES; i++) {
        buffer[i] = 0xFF;
        OxaReadFlash8(adapter, i, &buffer[i]);
    }
    memcpy(buffer + OXA_VARO_BRENLOW_NVM_BYTES, image, bytes);
    const OXA_STATUS status = OxaGenericWriteFlashImage(adapter, buffer, total, progress);
    _OxaFreeMemory(buffer, __FILE__, __LINE__);
    return status;
}
