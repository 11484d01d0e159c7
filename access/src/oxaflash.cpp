// Flash-chip table, bit-banged serial access, identification, and the
// generic erase and programming routines.
#include "oxaflash.h"

#include "device_i.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaos.h"

#include <cstring>

// Every debug line here is of the flash category unless named otherwise.
#define OXA_FLASH_TRACE OXA_DEBUG_FLASH
#define OXA_FLASH_ENTRY_TRACE (OXA_DEBUG_SDK_FUNCTION | OXA_DEBUG_INITIALIZATION)

// clang-format off
#define OXA_CHIP(id, name, size, small, large, style, chipErase, smallErase, largeErase, read, program, prefix, prot) \
    {id, size, small, large, name, style, {chipErase, smallErase, largeErase, read, program}, 0, prefix, prot}

const OXA_FLASH_CHIP_ENTRY Global_FlashChipTable[OXA_FLASH_CHIP_TABLE_ROWS] = {
    //       id         name                       size     small  large  style chip  small large read  prog  prefix  prot
    OXA_CHIP(0x1F65,    "Atmel 25F512",            65536,   0,     32768, 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0x1F60,    "Atmel 25F1024",           131072,  0,     32768, 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0x1F63,    "Atmel 25F2048",           262144,  0,     65536, 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0x1F64,    "Atmel 25F4096",           524288,  0,     65536, 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0x1F66,    "Atmel 25FS Family",       0,       4096,  0,     0, 0xC7, 0xD7, 0x00, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0x1F43,    "Atmel 25DF021",           262144,  4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1),
    OXA_CHIP(0x1F44,    "Atmel 25DF041A",          524288,  4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1),
    OXA_CHIP(0x1F45,    "Atmel 26DF081",           1048576, 4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1),
    OXA_CHIP(0x1F46,    "Atmel 26DF161",           2097152, 4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1),
    OXA_CHIP(0x1F47,    "Atmel 26DF321",           4194304, 4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1),
    OXA_CHIP(0x9D7B,    "PMC 25LV512",             65536,   4096,  32768, 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x9D7C,    "PMC 25LV010",             131072,  4096,  32768, 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x9D7D,    "PMC 25LV020",             262144,  4096,  65536, 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x9D7E,    "PMC 25LV040",             524288,  4096,  65536, 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x9D13,    "PMC 25LV080",             1048576, 4096,  65536, 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x9D14,    "PMC 25LV016",             2097152, 4096,  65536, 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0xC220,    "MX 25L Family",           0,       4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x5006, 1),
    OXA_CHIP(0x2020,    "Numonyx M25P Family",     0,       0,     0,     0, 0xC7, 0x00, 0x00, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x20FC,    "Numonyx M25P05",          65536,   0,     32768, 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x20FC + 1, "Numonyx M25P10",         131072,  0,     32768, 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x20FE,    "Numonyx M25P",            0,       0,     65536, 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x2040,    "Numonyx M45PE Family",    0,       256,   65536, 0, 0x00, 0xDB, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x2080,    "Numonyx M25PE Family",    0,       256,   65536, 0, 0x00, 0xDB, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x20FB,    "Numonyx M25PE16",         2097152, 4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0x2071,    "Numonyx M25PX Family",    0,       4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0xEF10,    "Winbond W25P10",          131072,  0,     65536, 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0xEF11,    "Winbond W25P20",          262144,  0,     65536, 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0xEF12,    "Winbond W25P40",          524288,  0,     65536, 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0),
    OXA_CHIP(0xEF40,    "Winbond W25Q Family",     0,       4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0xEF30,    "Winbond W25X Family",     0,       4096,  65536, 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0),
    // These three carry a large sector of 65546 bytes, as the chips have always been described.
    OXA_CHIP(0xBF41,    "SST 25VF016B",            2097152, 4096,  65546, 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1),
    OXA_CHIP(0xBF8D,    "SST 25VF040B",            524288,  4096,  65546, 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1),
    OXA_CHIP(0xBF8E,    "SST 25VF080B",            1048576, 4096,  65546, 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1),
    OXA_CHIP(0xBF80,    "SST 25VF080",             1048576, 4096,  32768, 1, 0x60, 0x20, 0x52, 0x00, 0xAF, 0x5006, 1),
    OXA_CHIP(0xBF44,    "SST 25VF040",             524288,  4096,  32768, 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1),
    OXA_CHIP(0xBF43,    "SST 25VF020",             262144,  4096,  32768, 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1),
    OXA_CHIP(0xBF49,    "SST 25VF010",             131072,  4096,  32768, 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1),
    OXA_CHIP(0x1F86,    "Protected Atmel Flash",   0,       0,     65536, 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0xBF86,    "Protected SST Flash",     0,       4096,  32768, 1, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 1),
    OXA_CHIP(0xC286,    "Protected MX Flash",      0,       4096,  65536, 0, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 0),
    OXA_CHIP(0x9D86,    "Protected PMC Flash",     0,       4096,  32768, 0, 0xC7, 0xD7, 0xD8, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0x2086,    "Protected Numonyx Flash", 0,       256,   65536, 0, 0x00, 0xDB, 0xD8, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0xBF00,    "Protected SST Flash",     0,       4096,  32768, 1, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 1),
    OXA_CHIP(0x9D00,    "Protected PMC Flash",     0,       4096,  32768, 0, 0xC7, 0xD7, 0xD8, 0x03, 0x02, 0x0006, 0),
    OXA_CHIP(0x2000,    "Protected Numonyx Flash", 0,       256,   65536, 0, 0x00, 0xDB, 0xD8, 0x03, 0x02, 0x0006, 0),
};
// clang-format on
#undef OXA_CHIP

BOOLEAN _OxaGetFlashChipInformationById(u16 chipId, OXA_FLASH_CHIP_ENTRY* out) {
    for (u32 i = 0; i < OXA_FLASH_CHIP_TABLE_ROWS; i++) {
        if (Global_FlashChipTable[i].ChipId == chipId) {
            if (out != NULL) {
                *out = Global_FlashChipTable[i];
            }
            return TRUE;
        }
    }
    return FALSE;
}

// Parallel chips by size.
struct _OXA_FLASH_SIZE_ENTRY {
    u16 ChipId;
    u32 Size;
};

static const _OXA_FLASH_SIZE_ENTRY Global_ParallelFlashSizes[] = {
    {0x1FDC, 32768},  {0x31B9, 32768},  {0x1F03, 65536},  {0x1F3D, 65536},  {0x2002, 65536},  {0x2027, 65536},
    {0x31B8, 65536},  {0xBF3D, 65536},  {0xBFB4, 65536},  {0xBFD4, 65536},  {0x1F05, 131072}, {0x1F17, 131072},
    {0x1F35, 131072}, {0x31B4, 131072}, {0x89B4, 131072}, {0xBFD5, 131072}, {0x012A, 262144}, {0x1F07, 262144},
    {0x1FBA, 262144}, {0x31BD, 262144}, {0x89BD, 262144}, {0xBFD6, 262144}, {0x1F13, 524288}, {0xBFD7, 524288},
};

u32 _OxaGetFlashSizeById(u16 chipId) {
    for (const _OXA_FLASH_SIZE_ENTRY& row : Global_ParallelFlashSizes) {
        if (row.ChipId == chipId) {
            return row.Size;
        }
    }
    OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Flash ID 0x%04x not recognized\n", chipId);
    return 0;
}

// ---- Lines ----

static u32 _OxaFlashReadRegister(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    u32 value = 0;
    OxaReadMacRegister32(adapter, reg, &value);
    return value;
}

static void _OxaFlashUpdateLine(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 mask, u8 level) {
    u32 value = _OxaFlashReadRegister(adapter, reg);
    value = level != 0 ? (value | mask) : (value & ~mask);
    OxaWriteMacRegister32(adapter, reg, value);
}

void _OxaSerialFlashSetCS(OXA_ADAPTER_HANDLE adapter, u8 level) {
    _OxaFlashUpdateLine(adapter, adapter->FlashInfo.ControlRegister, adapter->FlashInfo.ChipSelectMask, level);
}

void _OxaSerialFlashSetSI(OXA_ADAPTER_HANDLE adapter, u8 level) {
    _OxaFlashUpdateLine(adapter, adapter->FlashInfo.DataRegister, adapter->FlashInfo.DataOutMask, level);
}

u8 _OxaSerialFlashGetSO(OXA_ADAPTER_HANDLE adapter) {
    const u32 value = _OxaFlashReadRegister(adapter, adapter->FlashInfo.DataRegister);
    return static_cast<u8>(((value & adapter->FlashInfo.DataInMask) >> adapter->FlashInfo.DataInShift) & 1);
}

void _OxaSerialFlashRaiseClock(OXA_ADAPTER_HANDLE adapter) {
    _OxaFlashUpdateLine(adapter, adapter->FlashInfo.ControlRegister, adapter->FlashInfo.ClockMask, 1);
    OxaDelayMicroseconds(1);
}

void _OxaSerialFlashLowerClock(OXA_ADAPTER_HANDLE adapter) {
    _OxaFlashUpdateLine(adapter, adapter->FlashInfo.ControlRegister, adapter->FlashInfo.ClockMask, 0);
    OxaDelayMicroseconds(1);
}

void _OxaSerialFlashClockOutBit(OXA_ADAPTER_HANDLE adapter, u8 bit) {
    _OxaSerialFlashSetSI(adapter, bit);
    _OxaSerialFlashRaiseClock(adapter);
    _OxaSerialFlashLowerClock(adapter);
}

u8 _OxaSerialFlashClockInBit(OXA_ADAPTER_HANDLE adapter) {
    _OxaSerialFlashRaiseClock(adapter);
    _OxaSerialFlashLowerClock(adapter);
    return _OxaSerialFlashGetSO(adapter);
}

void _OxaSerialFlashClockOutByte(OXA_ADAPTER_HANDLE adapter, u8 value) {
    for (int bit = 7; bit >= 0; bit--) {
        _OxaSerialFlashClockOutBit(adapter, static_cast<u8>((value >> bit) & 1));
    }
}

void _OxaSerialFlashClockOutAddress(OXA_ADAPTER_HANDLE adapter, u32 address) {
    for (int bit = 23; bit >= 0; bit--) {
        _OxaSerialFlashClockOutBit(adapter, static_cast<u8>((address >> bit) & 1));
    }
}

u8 _OxaSerialFlashClockInByte(OXA_ADAPTER_HANDLE adapter, BOOLEAN first) {
    // The chip puts bit 7 of its first answer byte on the line with the
    // falling edge that ends the command, so it is read before any clock.
    u32 value = 0;
    int clocked = 8;
    if (first) {
        value = _OxaSerialFlashGetSO(adapter);
        clocked = 7;
    }
    for (int i = 0; i < clocked; i++) {
        value = (value << 1) | _OxaSerialFlashClockInBit(adapter);
    }
    return static_cast<u8>(value);
}

void _OxaSerialFlashClockOutCommand(OXA_ADAPTER_HANDLE adapter, u8 opcode) {
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, opcode);
    _OxaSerialFlashSetCS(adapter, 1);
}

void _OxaSerialFlashWriteEnable(OXA_ADAPTER_HANDLE adapter) {
    // Sent twice: some parts miss a lone enable right after another command.
    _OxaSerialFlashClockOutCommand(adapter, OXA_SPI_WRITE_ENABLE);
    _OxaSerialFlashClockOutCommand(adapter, OXA_SPI_WRITE_ENABLE);
}

void _OxaSerialFlashWriteDisable(OXA_ADAPTER_HANDLE adapter) {
    _OxaSerialFlashClockOutCommand(adapter, OXA_SPI_WRITE_DISABLE);
}

u8 _OxaSerialFlashReadStatusRegister(OXA_ADAPTER_HANDLE adapter) {
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_READ_STATUS);
    const u8 status = _OxaSerialFlashClockInByte(adapter, TRUE);
    _OxaSerialFlashSetCS(adapter, 1);
    return status;
}

void _OxaSerialFlashWriteStatusRegister(OXA_ADAPTER_HANDLE adapter, u8 status) {
    OxaMaskedDebugPrint(OXA_FLASH_ENTRY_TRACE,
                        "Entering _OxaSerialFlashWriteStatusRegister - writing status register\n");
    // Auto-increment parts take their own enable before a status write.
    _OxaSerialFlashClockOutCommand(adapter, adapter->FlashInfo.WriteStyle == OXA_FLASH_WRITE_AUTO_INCREMENT
                                                ? OXA_SPI_ENABLE_WRITE_STATUS
                                                : OXA_SPI_WRITE_ENABLE);
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_WRITE_STATUS);
    _OxaSerialFlashClockOutByte(adapter, status);
    _OxaSerialFlashSetCS(adapter, 1);
}

static void _OxaSerialFlashBeforeAccess(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->FlashInfo.BeforeAccess != NULL) {
        adapter->FlashInfo.BeforeAccess(adapter);
    }
}

static void _OxaSerialFlashAfterAccess(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->FlashInfo.AfterAccess != NULL) {
        adapter->FlashInfo.AfterAccess(adapter);
    }
}

u16 _OxaSerialGetFlashIdGeneric(OXA_ADAPTER_HANDLE adapter, u8 opcode) {
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, opcode);
    if (opcode != OXA_SPI_READ_ID_15) {
        _OxaSerialFlashClockOutAddress(adapter, 0);
    }
    const u8 high = _OxaSerialFlashClockInByte(adapter, TRUE);
    const u8 low = _OxaSerialFlashClockInByte(adapter, FALSE);
    _OxaSerialFlashSetCS(adapter, 1);
    return static_cast<u16>(high << 8 | low);
}

// ---- Identification ----

OXA_STATUS _OxaSerialPopulateFlashInformation(OXA_ADAPTER_HANDLE adapter, const OXA_FLASH_CHIP_ENTRY* row, u32 size) {
    if (adapter == NULL || row == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    info.PhysicalSize = size;
    info.SizeCopy = size;
    info.Serial = 1;
    info.ChipId = static_cast<u16>(row->ChipId);
    info.ChipIdCopy = static_cast<u16>(row->ChipId);
    info.SmallSectorSize = row->SmallSectorSize;
    info.LargeSectorSize = row->LargeSectorSize;
    info.ChipName = row->Name;
    info.WriteStyle = row->WriteStyle;
    memcpy(info.Opcodes, row->Opcodes, sizeof(info.Opcodes));
    info.PrefixOpcodes = row->PrefixOpcodes;
    info.Protected = row->Protected;
    if (info.Protected == 1) {
        OxaUnprotectFlash(adapter);
    }
    return OXA_SUCCESS;
}

void OxaUnprotectFlash(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL || adapter->FlashInfo.Protected != 1) {
        return;
    }
    _OxaSerialFlashBeforeAccess(adapter);
    _OxaSerialFlashWriteStatusRegister(adapter, OXA_SPI_STATUS_UNPROTECTED);
    _OxaSerialFlashAfterAccess(adapter);
    // The status write runs in the chip after chip select rises.
    OxaDelayMilliseconds(10);
}

// An answer that names some chip: not absent (0, 0xFFFF) and not the
// 0x00FE some parts give to commands they do not know.
static BOOLEAN _OxaIsPlausibleFlashId(u16 chipId) {
    return chipId != 0 && chipId != 0xFFFF && chipId != 0x00FE;
}

BOOLEAN _OxaSerialGetFlashIdAndSizeJedec(OXA_ADAPTER_HANDLE adapter, u32* size, u16* chipId,
                                         OXA_FLASH_CHIP_ENTRY* row) {
    if (adapter == NULL || size == NULL || chipId == NULL) {
        return FALSE;
    }
    OXA_FLASH_CHIP_ENTRY found;
    _OxaSerialFlashBeforeAccess(adapter);
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_JEDEC_ID);
    const u8 maker = _OxaSerialFlashClockInByte(adapter, TRUE);
    const u8 type = _OxaSerialFlashClockInByte(adapter, FALSE);
    const u8 capacity = _OxaSerialFlashClockInByte(adapter, FALSE);
    _OxaSerialFlashSetCS(adapter, 1);
    _OxaSerialFlashAfterAccess(adapter);

    u16 id = static_cast<u16>(maker << 8 | type);
    *chipId = id;
    if (!_OxaGetFlashChipInformationById(id, &found)) {
        return FALSE;
    }
    // Families whose members the capacity byte tells apart.
    if (id == 0x2020) {
        if (capacity == 0x10) {
            id = 0x20FC;
        } else if (capacity == 0x11) {
            id = 0x20FC + 1;
        } else if (capacity >= 0x12 && capacity <= 0x17) {
            id = 0x20FE;
        }
    } else if (id == 0x2080 && capacity == 0x15) {
        id = 0x20FB;
    }
    if (id != found.ChipId) {
        *chipId = id;
        if (!_OxaGetFlashChipInformationById(id, &found)) {
            return FALSE;
        }
    }
    if (found.Size != 0) {
        *size = found.Size;
    } else if (maker == 0x1F) {
        *size = static_cast<u32>(capacity) << 17;
    } else {
        // A capacity byte beyond the 32-bit range names no real part.
        *size = capacity < 32 ? 1u << capacity : 0;
    }
    if (row != NULL) {
        *row = found;
    }
    return TRUE;
}

BOOLEAN _OxaSerialGetFlashIdAndSizeLegacy(OXA_ADAPTER_HANDLE adapter, u32* size, u16* chipId,
                                          OXA_FLASH_CHIP_ENTRY* row) {
    if (adapter == NULL || size == NULL || chipId == NULL) {
        return FALSE;
    }
    static const u8 Global_LegacyIdCommands[] = {OXA_SPI_READ_ID_90, OXA_SPI_READ_ID_AB, OXA_SPI_READ_ID_15};
    u16 answers[sizeof(Global_LegacyIdCommands)];
    _OxaSerialFlashBeforeAccess(adapter);
    for (u32 i = 0; i < sizeof(Global_LegacyIdCommands); i++) {
        answers[i] = _OxaSerialGetFlashIdGeneric(adapter, Global_LegacyIdCommands[i]);
    }
    _OxaSerialFlashAfterAccess(adapter);

    OXA_FLASH_CHIP_ENTRY found;
    for (u16 answer : answers) {
        if (_OxaGetFlashChipInformationById(answer, &found)) {
            *size = found.Size;
            *chipId = static_cast<u16>(found.ChipId);
            if (row != NULL) {
                *row = found;
            }
            return TRUE;
        }
    }
    for (u16 answer : answers) {
        if (_OxaIsPlausibleFlashId(answer)) {
            *chipId = answer;
            break;
        }
    }
    return FALSE;
}

OXA_STATUS _OxaSerialGetFlashInformation(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_FLASH_CHIP_ENTRY row;
    u32 size = 0;
    u16 jedecId = 0;
    u16 legacyId = 0;
    BOOLEAN found = _OxaSerialGetFlashIdAndSizeJedec(adapter, &size, &jedecId, &row);
    if (!found) {
        found = _OxaSerialGetFlashIdAndSizeLegacy(adapter, &size, &legacyId, &row);
    }
    if (found) {
        return _OxaSerialPopulateFlashInformation(adapter, &row, size);
    }
    const u16 raw = _OxaIsPlausibleFlashId(jedecId) ? jedecId : _OxaIsPlausibleFlashId(legacyId) ? legacyId : 0;
    adapter->FlashInfo.ChipId = raw;
    adapter->FlashInfo.ChipIdCopy = raw;
    return OXA_STATUS_FLASH_NOT_EXIST();
}

OXA_STATUS _OxaGetFlashIdAndSize(OXA_ADAPTER_HANDLE adapter, u32* size, u16* chipId) {
    OxaMaskedDebugPrint(OXA_FLASH_ENTRY_TRACE, "Entering _OxaGetFlashIdAndSize - Issuing Parallel Flash ID Command\n");
    if (size == NULL || chipId == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u8 maker = 0;
    u8 device = 0;
    OxaFlashWriteEnable(adapter);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS1, 0xAA);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS2, 0x55);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS1, 0x90);
    OxaDelayMicroseconds(10);
    OxaReadFlash8(adapter, 0, &maker);
    OxaReadFlash8(adapter, 1, &device);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS1, 0xAA);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS2, 0x55);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS1, 0xF0);
    OxaDelayMicroseconds(10);
    OxaFlashWriteDisable(adapter);
    *chipId = static_cast<u16>(maker << 8 | device);
    *size = _OxaGetFlashSizeById(*chipId);
    return OXA_SUCCESS;
}

// ---- Serial word access ----

OXA_STATUS OxaSerialReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaSerialFlashBeforeAccess(adapter);
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_READ);
    _OxaSerialFlashClockOutAddress(adapter, offset);
    *value = _OxaSerialFlashClockInByte(adapter, TRUE);
    _OxaSerialFlashSetCS(adapter, 1);
    _OxaSerialFlashAfterAccess(adapter);
    return OXA_SUCCESS;
}

OXA_STATUS OxaSerialReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value) {
    if (value == NULL && _OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    u8 low = 0;
    u8 high = 0;
    OxaSerialReadFlash8(adapter, offset, &low);
    const OXA_STATUS status = OxaSerialReadFlash8(adapter, offset + 1, &high);
    if (status == OXA_SUCCESS) {
        *value = static_cast<u16>(high << 8 | low);
    }
    return status;
}

OXA_STATUS OxaSerialReadFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (value == NULL && _OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    u16 low = 0;
    u16 high = 0;
    OxaSerialReadFlash16(adapter, offset, &low);
    const OXA_STATUS status = OxaSerialReadFlash16(adapter, offset + 2, &high);
    if (status == OXA_SUCCESS) {
        *value = static_cast<u32>(high) << 16 | low;
    }
    return status;
}

OXA_STATUS OxaSerialReadFlashImage(OXA_ADAPTER_HANDLE adapter, u32 bytes, u8* buffer) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (buffer == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaSerialFlashBeforeAccess(adapter);
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_READ);
    _OxaSerialFlashClockOutAddress(adapter, 0);
    for (u32 i = 0; i < bytes; i++) {
        buffer[i] = _OxaSerialFlashClockInByte(adapter, i == 0);
    }
    _OxaSerialFlashSetCS(adapter, 1);
    _OxaSerialFlashAfterAccess(adapter);
    return OXA_SUCCESS;
}

OXA_STATUS OxaSerialWriteFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_PAGE_PROGRAM);
    _OxaSerialFlashClockOutAddress(adapter, offset);
    _OxaSerialFlashClockOutByte(adapter, value);
    _OxaSerialFlashSetCS(adapter, 1);
    return OXA_SUCCESS;
}

OXA_STATUS OxaSerialWriteFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value) {
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 2 && status == OXA_SUCCESS; i++) {
        status = OxaSerialWriteFlash8(adapter, offset + i, static_cast<u8>(value >> (8 * i)));
    }
    return status;
}

OXA_STATUS OxaSerialWriteFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 4 && status == OXA_SUCCESS; i++) {
        status = OxaSerialWriteFlash8(adapter, offset + i, static_cast<u8>(value >> (8 * i)));
    }
    return status;
}

// ---- Serial erase ----

// Polls the status register until the write-in-progress bit clears: up to
// tries reads, each after the delay. TRUE when it cleared.
static BOOLEAN _OxaSerialFlashWaitReady(OXA_ADAPTER_HANDLE adapter, u32 tries, u32 delayMicroseconds,
                                        u32 delayMilliseconds, BOOLEAN delayFirst, u8* status) {
    u8 s = OXA_SPI_STATUS_BUSY;
    for (u32 i = 0; i < tries; i++) {
        if (delayFirst) {
            OxaDelayMicroseconds(delayMicroseconds);
            OxaDelayMilliseconds(delayMilliseconds);
        }
        s = _OxaSerialFlashReadStatusRegister(adapter);
        if ((s & OXA_SPI_STATUS_BUSY) == 0) {
            break;
        }
        if (!delayFirst) {
            OxaDelayMicroseconds(delayMicroseconds);
            OxaDelayMilliseconds(delayMilliseconds);
        }
    }
    if (status != NULL) {
        *status = s;
    }
    return (s & OXA_SPI_STATUS_BUSY) == 0;
}

// Erase polls: up to 100 status reads, 100 ms apart.
#define OXA_ERASE_POLLS 100
#define OXA_ERASE_POLL_MS 100

// Erases the units from start while the address is below end; the caller
// holds the lines.
static OXA_STATUS _OxaEraseFlashSectors(OXA_ADAPTER_HANDLE adapter, u8 opcode, u32 unit, u64 start, u64 end) {
    if (unit == 0 || start >= end) {
        // Nothing can be erased without an erase unit, and an empty range
        // is no erase at all.
        return OXA_STATUS_TIMEOUT();
    }
    for (u64 address = start; address < end; address += unit) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Erasing Sector cmd(%x) range %d-%d\n", opcode, static_cast<int>(address),
                            static_cast<int>(address + unit));
        _OxaSerialFlashWriteEnable(adapter);
        _OxaSerialFlashSetCS(adapter, 0);
        _OxaSerialFlashClockOutByte(adapter, opcode);
        _OxaSerialFlashClockOutAddress(adapter, static_cast<u32>(address));
        _OxaSerialFlashSetCS(adapter, 1);
        u8 status = 0;
        if (!_OxaSerialFlashWaitReady(adapter, OXA_ERASE_POLLS, 0, OXA_ERASE_POLL_MS, TRUE, &status)) {
            OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Status Register = %08X\n", status);
            OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Timeout error on erase\n");
            return OXA_STATUS_TIMEOUT();
        }
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Status Register = %08X\n", status);
    }
    return OXA_SUCCESS;
}

// The erase unit of the region routines: the small sector when the chip
// has one, else the large sector.
static void _OxaSerialEraseUnit(const OXA_FLASH_INFO& info, u8* opcode, u32* unit) {
    if (info.SmallSectorSize != 0) {
        *opcode = info.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE];
        *unit = info.SmallSectorSize;
    } else {
        *opcode = info.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE];
        *unit = info.LargeSectorSize;
    }
}

OXA_STATUS OxaEraseFlashSectorRange(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__) || bytes == 0 ||
        static_cast<u64>(offset) + bytes > 0xFFFFFFFFull + 1) {
        return OXA_STATUS_TIMEOUT();
    }
    u8 opcode = 0;
    u32 unit = 0;
    _OxaSerialEraseUnit(adapter->FlashInfo, &opcode, &unit);
    _OxaSerialFlashBeforeAccess(adapter);
    const OXA_STATUS status = _OxaEraseFlashSectors(adapter, opcode, unit, offset, static_cast<u64>(offset) + bytes);
    _OxaSerialFlashAfterAccess(adapter);
    return status;
}

// The unit that erases an image of imageBytes from offset 0: large sectors
// unless the chip has only small ones or the image fits in one.
static void _OxaImageEraseUnit(const OXA_FLASH_INFO& info, u32 imageBytes, u8* opcode, u32* unit) {
    const BOOLEAN small = info.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE] != 0 &&
                          (info.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE] == 0 || imageBytes <= info.SmallSectorSize);
    if (small) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Running small sector erase\n");
        *opcode = info.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE];
        *unit = info.SmallSectorSize;
    } else {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Running large sector erase\n");
        *opcode = info.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE];
        *unit = info.LargeSectorSize;
    }
}

OXA_STATUS OxaEraseSectorsForImage(OXA_ADAPTER_HANDLE adapter, u32 imageBytes) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    if (!adapter->FlashInfo.Serial) {
        return OxaEraseFlashImage(adapter);
    }
    u8 opcode = 0;
    u32 unit = 0;
    _OxaImageEraseUnit(adapter->FlashInfo, imageBytes, &opcode, &unit);
    _OxaSerialFlashBeforeAccess(adapter);
    const OXA_STATUS status = _OxaEraseFlashSectors(adapter, opcode, unit, 0, imageBytes);
    _OxaSerialFlashAfterAccess(adapter);
    return status;
}

OXA_STATUS _OxaSerialEraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 size = 0;
    OxaGetFlashSize(adapter, &size);
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    OXA_STATUS status = OXA_SUCCESS;
    _OxaSerialFlashBeforeAccess(adapter);
    _OxaSerialFlashWriteEnable(adapter);
    _OxaSerialFlashSetCS(adapter, 0);
    if (info.Opcodes[OXA_FLASH_OPCODE_CHIP_ERASE] != 0) {
        _OxaSerialFlashClockOutByte(adapter, info.Opcodes[OXA_FLASH_OPCODE_CHIP_ERASE]);
    } else {
        u8 opcode = 0;
        u32 unit = 0;
        _OxaImageEraseUnit(info, info.PhysicalSize, &opcode, &unit);
        status = _OxaEraseFlashSectors(adapter, opcode, unit, 0, info.PhysicalSize);
    }
    _OxaSerialFlashSetCS(adapter, 1);
    u8 register_ = 0;
    if (!_OxaSerialFlashWaitReady(adapter, OXA_ERASE_POLLS, 0, OXA_ERASE_POLL_MS, TRUE, &register_)) {
        // A chip still at work after its polls has not erased; a caller
        // that went on programming would write into an unerased part.
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Status Register = %08X\n", register_);
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Timeout error on erase\n");
        if (status == OXA_SUCCESS) {
            status = OXA_STATUS_TIMEOUT();
        }
    }
    _OxaSerialFlashAfterAccess(adapter);
    return status;
}

OXA_STATUS _OxaSerialEraseFlashRegion(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes) {
    return OxaEraseFlashSectorRange(adapter, offset, bytes);
}

OXA_STATUS _OxaGenericEraseFlashRegion(OXA_ADAPTER_HANDLE, u32, u32) {
    return OXA_STATUS_TIMEOUT();
}

// ---- Progress ----

#define OXA_FLASH_PROGRESS_STEP 1024

static void _OxaReportFlashProgress(OXA_FLASH_PROGRESS_CALLBACK progress, u32 done, u32 bytes) {
    if (progress != NULL && bytes != 0 && done % OXA_FLASH_PROGRESS_STEP == 0) {
        progress(static_cast<u8>(100ull * done / bytes));
    }
}

// ---- Serial programming ----

// Reads bytes from address through the lines (one read command) and
// compares them with expected; the caller holds the lines. A page the
// part did not take (protected, failing or still busy) reads otherwise.
static BOOLEAN _OxaSerialFlashPageHolds(OXA_ADAPTER_HANDLE adapter, u32 address, const u8* expected, u32 bytes) {
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_READ);
    _OxaSerialFlashClockOutAddress(adapter, address);
    BOOLEAN same = TRUE;
    for (u32 i = 0; i < bytes && same; i++) {
        same = _OxaSerialFlashClockInByte(adapter, i == 0) == expected[i];
    }
    _OxaSerialFlashSetCS(adapter, 1);
    return same;
}

#define OXA_SERIAL_PAGE 256
#define OXA_PAGE_POLLS 1000
#define OXA_PAGE_POLL_US 5

OXA_STATUS _OxaAtmelSerialFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                          OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (bytes == 0) {
        return OXA_SUCCESS;
    }
    if (image == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaSerialFlashBeforeAccess(adapter);
    for (u32 page = 0; page < bytes; page += OXA_SERIAL_PAGE) {
        _OxaReportFlashProgress(progress, page, bytes);
        const u32 count = bytes - page < OXA_SERIAL_PAGE ? bytes - page : OXA_SERIAL_PAGE;
        _OxaSerialFlashWriteEnable(adapter);
        _OxaSerialFlashSetCS(adapter, 0);
        _OxaSerialFlashClockOutByte(adapter, OXA_SPI_PAGE_PROGRAM);
        _OxaSerialFlashClockOutAddress(adapter, offset + page);
        for (u32 i = 0; i < count; i++) {
            _OxaSerialFlashClockOutByte(adapter, image[page + i]);
        }
        _OxaSerialFlashSetCS(adapter, 1);
        // These writes are what is left when the verified byte writes
        // failed, so each page is read back: a page the part ignored is a
        // failed write, not a success.
        if (!_OxaSerialFlashWaitReady(adapter, OXA_PAGE_POLLS, OXA_PAGE_POLL_US, 0, FALSE, NULL) ||
            !_OxaSerialFlashPageHolds(adapter, offset + page, image + page, count)) {
            OxaMaskedDebugPrint(OXA_FLASH_TRACE, "_OxaAtmelSerialFlashWriteImage: Flash write failed for offset 0x%x\n",
                                page);
            _OxaSerialFlashAfterAccess(adapter);
            return OXA_STATUS_FLASH_WRITE_FAILED();
        }
    }
    _OxaSerialFlashAfterAccess(adapter);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSstSerialFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                        OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (bytes == 0) {
        return OXA_SUCCESS;
    }
    if (image == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaSerialFlashBeforeAccess(adapter);
    for (u32 page = 0; page < bytes; page += OXA_SERIAL_PAGE) {
        _OxaReportFlashProgress(progress, page, bytes);
        const u32 count = bytes - page < OXA_SERIAL_PAGE ? bytes - page : OXA_SERIAL_PAGE;
        _OxaSerialFlashWriteEnable(adapter);
        // The first command carries the address, the later ones only their
        // byte; write disable ends the sequence.
        for (u32 i = 0; i < count; i++) {
            _OxaSerialFlashSetCS(adapter, 0);
            _OxaSerialFlashClockOutByte(adapter, OXA_SPI_AUTO_INCREMENT_PROGRAM);
            if (i == 0) {
                _OxaSerialFlashClockOutAddress(adapter, offset + page);
            }
            _OxaSerialFlashClockOutByte(adapter, image[page + i]);
            _OxaSerialFlashSetCS(adapter, 1);
            OxaDelayMicroseconds(2);
        }
        _OxaSerialFlashWriteDisable(adapter);
        if (!_OxaSerialFlashWaitReady(adapter, OXA_PAGE_POLLS, OXA_PAGE_POLL_US, 0, FALSE, NULL) ||
            !_OxaSerialFlashPageHolds(adapter, offset + page, image + page, count)) {
            OxaMaskedDebugPrint(OXA_FLASH_TRACE, "_OxaSstSerialFlashWriteImage: Flash write failed for offset 0x%x\n",
                                offset + page);
            _OxaSerialFlashAfterAccess(adapter);
            return OXA_STATUS_FLASH_WRITE_FAILED();
        }
    }
    _OxaSerialFlashAfterAccess(adapter);
    return OXA_SUCCESS;
}

#define OXA_BYTE_WRITE_ATTEMPTS 25

OXA_STATUS _OxaSerialFlashUsingBarsWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                              OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (image == NULL && bytes != 0) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 i = 0; i < bytes; i++) {
        _OxaReportFlashProgress(progress, i, bytes);
        BOOLEAN written = FALSE;
        for (u32 attempt = 0; attempt < OXA_BYTE_WRITE_ATTEMPTS && !written; attempt++) {
            OxaFlashWriteEnable(adapter);
            OxaWriteFlash8(adapter, offset + i, image[i]);
            OxaDelayMicroseconds(25);
            OxaFlashWriteDisable(adapter);
            u8 readBack = static_cast<u8>(~image[i]);
            OxaReadFlash8(adapter, offset + i, &readBack);
            written = readBack == image[i];
            if (!written) {
                OxaDelayMicroseconds(100);
            }
        }
        if (!written) {
            OxaMaskedDebugPrint(OXA_FLASH_TRACE,
                                "_OxaSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x%x\n", offset + i);
            return OXA_STATUS_FLASH_WRITE_FAILED();
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaWriteFlashVerifiedImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes, u32 offset,
                                       OXA_FLASH_PROGRESS_CALLBACK progress) {
    OXA_FLASH_INFO info;
    memset(&info, 0, sizeof(info));
    OxaGetFlashInfoStructure(adapter, &info);
    if (!info.Serial) {
        return OXA_STATUS_FLASH_ID_UNKNOWN();
    }
    if (static_cast<u64>(offset) + bytes <= info.Size &&
        _OxaSerialFlashUsingBarsWriteImage(adapter, image, bytes, offset, progress) == OXA_SUCCESS) {
        return OXA_SUCCESS;
    }
    switch (info.WriteStyle) {
    case OXA_FLASH_WRITE_PAGE:
        return _OxaAtmelSerialFlashWriteImage(adapter, image, bytes, offset, progress);
    case OXA_FLASH_WRITE_AUTO_INCREMENT:
        return _OxaSstSerialFlashWriteImage(adapter, image, bytes, offset, progress);
    default:
        return OXA_STATUS_FLASH_ID_UNKNOWN();
    }
}

// ---- Parallel methods by chip ----

enum _OXA_PARALLEL_METHOD { OXA_METHOD_SERIAL, OXA_METHOD_SETUP_VERIFY, OXA_METHOD_POLLING, OXA_METHOD_PAGE };

struct _OXA_PARALLEL_METHOD_ENTRY {
    u16 ChipId;
    _OXA_PARALLEL_METHOD Method;
    u32 PageSize;
};

static const _OXA_PARALLEL_METHOD_ENTRY Global_ParallelMethods[] = {
    {0x012A, OXA_METHOD_SETUP_VERIFY, 0}, {0x2002, OXA_METHOD_SETUP_VERIFY, 0}, {0x31B4, OXA_METHOD_SETUP_VERIFY, 0},
    {0x31B8, OXA_METHOD_SETUP_VERIFY, 0}, {0x31B9, OXA_METHOD_SETUP_VERIFY, 0}, {0x31BD, OXA_METHOD_SETUP_VERIFY, 0},
    {0x89B4, OXA_METHOD_SETUP_VERIFY, 0}, {0x89BD, OXA_METHOD_SETUP_VERIFY, 0}, {0x1F03, OXA_METHOD_POLLING, 0},
    {0x1F05, OXA_METHOD_POLLING, 0},      {0x1F07, OXA_METHOD_POLLING, 0},      {0x1F13, OXA_METHOD_POLLING, 0},
    {0x1F17, OXA_METHOD_POLLING, 0},      {0x1F3D, OXA_METHOD_POLLING, 0},      {0x2027, OXA_METHOD_POLLING, 0},
    {0xBFB4, OXA_METHOD_POLLING, 0},      {0xBFD4, OXA_METHOD_POLLING, 0},      {0xBFD5, OXA_METHOD_POLLING, 0},
    {0xBFD6, OXA_METHOD_POLLING, 0},      {0xBFD7, OXA_METHOD_POLLING, 0},      {0x1F35, OXA_METHOD_PAGE, 128},
    {0x1FBA, OXA_METHOD_PAGE, 256},       {0x1FDC, OXA_METHOD_PAGE, 64},        {0xBF3D, OXA_METHOD_PAGE, 128},
};

static const _OXA_PARALLEL_METHOD_ENTRY* _OxaParallelMethod(u16 chipId) {
    for (const _OXA_PARALLEL_METHOD_ENTRY& row : Global_ParallelMethods) {
        if (row.ChipId == chipId) {
            return &row;
        }
    }
    return NULL;
}

static void _OxaFlashUnlockCommand(OXA_ADAPTER_HANDLE adapter, u8 command) {
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS1, 0xAA);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS2, 0x55);
    OxaWriteFlash8(adapter, OXA_FLASH_COMMAND_ADDRESS1, command);
}

static u8 _OxaFlashRead(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u8 value = 0;
    OxaReadFlash8(adapter, offset, &value);
    return value;
}

#define OXA_TOGGLE_POLLS 1000
#define OXA_TOGGLE_POLL_US 10

OXA_STATUS _OxaFlashWaitBit6Toggle(OXA_ADAPTER_HANDLE adapter) {
    for (u32 i = 0; i < OXA_TOGGLE_POLLS; i++) {
        const u8 first = _OxaFlashRead(adapter, 0);
        const u8 second = _OxaFlashRead(adapter, 0);
        if (((first ^ second) & 0x40) == 0) {
            return OXA_SUCCESS;
        }
        OxaDelayMicroseconds(OXA_TOGGLE_POLL_US);
    }
    return OXA_STATUS_FLASH_WRITE_FAILED();
}

OXA_STATUS _OxaNonPollingFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                         OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (bytes == 0) {
        return OXA_SUCCESS;
    }
    if (image == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 i = 0; i < bytes; i++) {
        _OxaReportFlashProgress(progress, i, bytes);
        BOOLEAN written = FALSE;
        for (u32 attempt = 0; attempt < OXA_BYTE_WRITE_ATTEMPTS && !written; attempt++) {
            OxaWriteFlash8(adapter, 0, 0x40);  // program setup
            OxaWriteFlash8(adapter, i, image[i]);
            OxaDelayMicroseconds(20);
            OxaWriteFlash8(adapter, 0, 0xC0);  // program verify ends the pulse
            OxaDelayMicroseconds(10);
            written = _OxaFlashRead(adapter, i) == image[i];
        }
        if (!written) {
            return OXA_STATUS_FLASH_WRITE_FAILED();
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPollingFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                      OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (bytes == 0) {
        return OXA_SUCCESS;
    }
    if (image == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 i = 0; i < bytes; i++) {
        _OxaReportFlashProgress(progress, i, bytes);
        if (image[i] == 0xFF) {
            continue;  // an erased byte already holds it
        }
        _OxaFlashUnlockCommand(adapter, 0xA0);
        OxaWriteFlash8(adapter, i, image[i]);
        OxaDelayMicroseconds(50);
        for (u32 wait = 0; wait < 200 && _OxaFlashWaitBit6Toggle(adapter) != OXA_SUCCESS; wait++) {
            OxaDelayMicroseconds(50);
        }
        BOOLEAN written = FALSE;
        for (u32 read = 0; read < OXA_BYTE_WRITE_ATTEMPTS && !written; read++) {
            written = _OxaFlashRead(adapter, i) == image[i];
            if (!written) {
                OxaDelayMicroseconds(50);
            }
        }
        if (!written) {
            _OxaFlashRead(adapter, 0);
            return OXA_STATUS_FLASH_WRITE_FAILED();
        }
    }
    if (progress != NULL) {
        progress(100);
    }
    _OxaFlashRead(adapter, 0);
    return OXA_SUCCESS;
}

#define OXA_PAGE_VERIFY_PASSES 10

OXA_STATUS _OxaPageFlashWriteImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                   OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (bytes == 0) {
        return OXA_SUCCESS;
    }
    if (image == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const _OXA_PARALLEL_METHOD_ENTRY* method = _OxaParallelMethod(adapter->FlashInfo.ChipId);
    const u32 pageSize = method != NULL && method->PageSize != 0 ? method->PageSize : 128;
    for (u32 page = 0; page < bytes; page += pageSize) {
        _OxaReportFlashProgress(progress, page, bytes);
        const u32 end = bytes - page < pageSize ? bytes : page + pageSize;
        _OxaFlashUnlockCommand(adapter, 0xA0);
        OxaDelayMicroseconds(10);
        for (u32 i = page; i < end; i++) {
            OxaWriteFlash8(adapter, i, image[i]);
        }
        OxaDelayMicroseconds(50);
        for (u32 wait = 0; wait < 100 && _OxaFlashWaitBit6Toggle(adapter) != OXA_SUCCESS; wait++) {
        }
        BOOLEAN verified = FALSE;
        for (u32 pass = 0; pass < OXA_PAGE_VERIFY_PASSES && !verified; pass++) {
            verified = TRUE;
            for (u32 i = page; i < end && verified; i++) {
                verified = _OxaFlashRead(adapter, i) == image[i];
            }
        }
        if (!verified) {
            return OXA_STATUS_FLASH_WRITE_FAILED();
        }
    }
    return OXA_SUCCESS;
}

// ---- Parallel erase ----

static BOOLEAN _OxaCheckFlashFilled(OXA_ADAPTER_HANDLE adapter) {
    for (u32 i = 0; i < adapter->FlashInfo.Size; i++) {
        if (_OxaFlashRead(adapter, i) != 0xFF) {
            return FALSE;
        }
    }
    return TRUE;
}

static OXA_STATUS _OxaSixByteCommandErase(OXA_ADAPTER_HANDLE adapter) {
    OxaFlashWriteEnable(adapter);
    _OxaFlashUnlockCommand(adapter, 0x80);
    _OxaFlashUnlockCommand(adapter, 0x10);
    OXA_STATUS status = OXA_STATUS_FLASH_WRITE_FAILED();
    for (u32 cycle = 0; cycle < 5000 && status != OXA_SUCCESS; cycle++) {
        OxaDelayMicroseconds(50);
        status = _OxaFlashWaitBit6Toggle(adapter);
    }
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Flash polling didnt work. Checking flash manually\n");
        status = OXA_SUCCESS;
        for (u32 i = 0; i < adapter->FlashInfo.Size; i++) {
            const u8 value = _OxaFlashRead(adapter, i);
            if (value != 0xFF) {
                OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Byte %d did not erase. Contains: %02x\n", static_cast<int>(i),
                                    value);
                status = OXA_STATUS_FLASH_WRITE_FAILED();
                break;
            }
        }
    }
    OxaFlashWriteDisable(adapter);
    return status;
}

static OXA_STATUS _OxaTwoByteCommandErase(OXA_ADAPTER_HANDLE adapter) {
    OxaFlashWriteEnable(adapter);
    OXA_STATUS status = OXA_STATUS_IO_FAILURE();
    for (u32 pass = 0; pass < 10 && status != OXA_SUCCESS; pass++) {
        OxaWriteFlash8(adapter, 0, 0x20);  // erase setup
        OxaWriteFlash8(adapter, 0, 0x20);  // erase
        OxaDelayMilliseconds(20);
        status = OXA_SUCCESS;
        for (u32 i = 0; i < adapter->FlashInfo.Size; i++) {
            OxaWriteFlash8(adapter, i, 0xA0);  // erase verify of this byte
            OxaDelayMicroseconds(10);
            if (_OxaFlashRead(adapter, i) < 0xFF) {
                status = OXA_STATUS_IO_FAILURE();
                break;
            }
        }
    }
    OxaFlashWriteDisable(adapter);
    return status;
}

OXA_STATUS OxaGenericEraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 size = 0;
    OxaGetFlashSize(adapter, &size);
    if (_OxaCheckFlashFilled(adapter)) {
        return OXA_SUCCESS;
    }
    const _OXA_PARALLEL_METHOD_ENTRY* method = _OxaParallelMethod(adapter->FlashInfo.ChipId);
    if (method != NULL && method->Method == OXA_METHOD_SETUP_VERIFY) {
        return _OxaTwoByteCommandErase(adapter);
    }
    return _OxaSixByteCommandErase(adapter);
}

// ---- Image and region writes ----

// Whether bytes from offset read erased (0xFF): through the table's reads
// inside the flash window (dwords where they are answered), through the
// lines of a serial part beyond it. An erase that reported success but
// left data would otherwise be programmed over and the mix taken for the
// image.
static BOOLEAN _OxaFlashRangeErased(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes) {
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    const u64 end = static_cast<u64>(offset) + bytes;
    const u64 windowEnd = end < info.Size ? end : info.Size;
    u64 at = offset;
    while (at < windowEnd) {
        u32 dword = 0;
        if (at % 4 == 0 && at + 4 <= windowEnd &&
            OxaReadFlash32(adapter, static_cast<u32>(at), &dword) == OXA_SUCCESS) {
            if (dword != 0xFFFFFFFFu) {
                break;
            }
            at += 4;
            continue;
        }
        u8 byte = 0;
        if (OxaReadFlash8(adapter, static_cast<u32>(at), &byte) != OXA_SUCCESS || byte != 0xFF) {
            break;
        }
        at++;
    }
    if (at < windowEnd) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Byte %d did not erase. Contains: %02x\n", static_cast<int>(at),
                            _OxaFlashRead(adapter, static_cast<u32>(at)));
        return FALSE;
    }
    if (at >= end || !info.Serial) {
        return TRUE;
    }
    BOOLEAN erased = TRUE;
    _OxaSerialFlashBeforeAccess(adapter);
    _OxaSerialFlashSetCS(adapter, 0);
    _OxaSerialFlashClockOutByte(adapter, OXA_SPI_READ);
    _OxaSerialFlashClockOutAddress(adapter, static_cast<u32>(at));
    for (u64 i = at; i < end && erased; i++) {
        erased = _OxaSerialFlashClockInByte(adapter, i == at) == 0xFF;
    }
    _OxaSerialFlashSetCS(adapter, 1);
    _OxaSerialFlashAfterAccess(adapter);
    if (!erased) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Flash did not erase beyond offset 0x%x\n", static_cast<u32>(at));
    }
    return erased;
}

#define OXA_ERASE_ATTEMPTS 10

OXA_STATUS OxaGenericWriteFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                     OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 limit = 0;
    OxaGetFlashSize(adapter, &limit);
    const BOOLEAN serial = adapter->FlashInfo.Serial != 0;
    if (serial) {
        limit = adapter->FlashInfo.PhysicalSize;
    }
    if (image == NULL || bytes > limit) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 attempt = 0; attempt < OXA_ERASE_ATTEMPTS; attempt++) {
        status = serial ? OxaEraseSectorsForImage(adapter, bytes) : OxaEraseFlashImage(adapter);
        if (status == OXA_SUCCESS && !_OxaFlashRangeErased(adapter, 0, bytes)) {
            status = OXA_STATUS_FLASH_WRITE_FAILED();
        }
        if (status == OXA_SUCCESS) {
            break;
        }
    }
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Flash erase error\n");
        return status;
    }
    OxaDelayMicroseconds(100);
    _OxaFlashRead(adapter, 0);
    OxaFlashWriteEnable(adapter);
    const _OXA_PARALLEL_METHOD_ENTRY* method = _OxaParallelMethod(adapter->FlashInfo.ChipId);
    switch (method != NULL ? method->Method : OXA_METHOD_SERIAL) {
    case OXA_METHOD_SETUP_VERIFY:
        status = _OxaNonPollingFlashWriteImage(adapter, image, bytes, progress);
        break;
    case OXA_METHOD_POLLING:
        status = _OxaPollingFlashWriteImage(adapter, image, bytes, progress);
        break;
    case OXA_METHOD_PAGE:
        status = _OxaPageFlashWriteImage(adapter, image, bytes, progress);
        break;
    default:
        status = _OxaWriteFlashVerifiedImage(adapter, image, bytes, 0, progress);
        break;
    }
    OxaFlashWriteDisable(adapter);
    return status;
}

OXA_STATUS OxaGenericWriteFlashRegion(OXA_ADAPTER_HANDLE adapter, u8* data, u32 bytes, u32 offset,
                                      OXA_FLASH_PROGRESS_CALLBACK progress) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 size = 0;
    OxaGetFlashSize(adapter, &size);
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    if (!info.Serial) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (info.PhysicalSize < offset) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Incorrect Region Offset 0x%X\n", offset);
        return OXA_STATUS_FLASH_INDEX();
    }
    if (data == NULL || bytes > info.PhysicalSize - offset) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    u8 opcode = 0;
    u32 unit = 0;
    _OxaSerialEraseUnit(info, &opcode, &unit);
    if (unit == 0 && offset != 0) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE,
                            "Flash sector erase not supported on this hardware.  Unable to program flash at region "
                            "offset 0x%X\n",
                            offset);
        return OXA_STATUS_FLASH_INDEX();
    }
    if (unit != 0 && offset % unit != 0) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE,
                            "Flash region offset does not align to Flash sector size.  Sector size = 0x%X and "
                            "requested Region Offset = 0x%X\n",
                            unit, offset);
        return OXA_STATUS_FLASH_INDEX();
    }
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 attempt = 0; attempt < OXA_ERASE_ATTEMPTS; attempt++) {
        status = OxaEraseFlashSectorRange(adapter, offset, bytes);
        if (status == OXA_SUCCESS && !_OxaFlashRangeErased(adapter, offset, bytes)) {
            status = OXA_STATUS_FLASH_WRITE_FAILED();
        }
        if (status == OXA_SUCCESS) {
            break;
        }
    }
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Flash erase error\n");
        return status;
    }
    OxaDelayMicroseconds(100);
    _OxaFlashRead(adapter, 0);
    OxaFlashWriteEnable(adapter);
    status = _OxaWriteFlashVerifiedImage(adapter, data, bytes, offset, progress);
    OxaFlashWriteDisable(adapter);
    return status;
}

// The NVM part of a shared image: two banks of 4096 bytes, the valid one
// marked by 01 in bits 7-6 of its first byte.
#define OXA_SHARED_BANK_BYTES 4096
#define OXA_SHARED_NVM_BYTES OXA_FLASH_NVM_REGION_BYTES
#define OXA_SHARED_BANK_WORDS (OXA_SHARED_BANK_BYTES / 2)
#define OXA_BANK_SIGNATURE_MASK 0xC0
#define OXA_BANK_SIGNATURE 0x40

OXA_STATUS OxaGenericWriteSharedFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                           OXA_FLASH_PROGRESS_CALLBACK progress) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "Entering OxaGenericWriteSharedFlashImage. \n");
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (image == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (adapter->EepromInfo.Type != OXA_EEPROM_FLASH) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (bytes < OXA_SHARED_NVM_BYTES) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    const u8* bank;
    if ((image[0] & OXA_BANK_SIGNATURE_MASK) == OXA_BANK_SIGNATURE) {
        bank = image;
    } else if ((image[OXA_SHARED_BANK_BYTES] & OXA_BANK_SIGNATURE_MASK) == OXA_BANK_SIGNATURE) {
        bank = image + OXA_SHARED_BANK_BYTES;
    } else {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    const u32 imageWords = bytes / 2;
    u16* bankWords = static_cast<u16*>(_OxaAllocateMemory(OXA_SHARED_BANK_BYTES, __FILE__, __LINE__));
    u16* words = static_cast<u16*>(_OxaAllocateMemory(imageWords * 2, __FILE__, __LINE__));
    OXA_STATUS status;
    if (bankWords == NULL || words == NULL) {
        status = OXA_STATUS_RESOURCE_ALLOCATION();
    } else {
        for (u32 i = 0; i < OXA_SHARED_BANK_WORDS; i++) {
            bankWords[i] = static_cast<u16>(bank[2 * i] | bank[2 * i + 1] << 8);
        }
        for (u32 i = 0; i < imageWords; i++) {
            words[i] = static_cast<u16>(image[2 * i] | image[2 * i + 1] << 8);
        }
        if (OxaUpdateManageabilityCrcs(adapter, words, imageWords) == OXA_SUCCESS) {
            for (u32 i = 0; i < imageWords; i++) {
                image[2 * i] = static_cast<u8>(words[i]);
                image[2 * i + 1] = static_cast<u8>(words[i] >> 8);
            }
        }
        OxaMaskedDebugPrint(OXA_FLASH_TRACE, "Writing Flash portion of shared flash image.\n");
        status = OxaWriteFlashRegion(adapter, image + OXA_SHARED_NVM_BYTES, bytes - OXA_SHARED_NVM_BYTES,
                                     OXA_SHARED_NVM_BYTES, progress);
        if (status == OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_EEPROM | OXA_DEBUG_FLASH, "Writing EEPROM portion of shared flash image.\n");
            status = OxaWriteSharedEepromImage(adapter, bankWords, OXA_SHARED_BANK_WORDS, 0, 1, NULL);
        }
    }
    _OxaFreeMemory(bankWords, __FILE__, __LINE__);
    _OxaFreeMemory(words, __FILE__, __LINE__);
    return status;
}

// ---- Memory-window access ----

// The window address of an access of width bytes at offset, or 0 when the
// window is not mapped or the access does not lie inside the flash.
static OXA_UPTR _OxaMemFlashAddress(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 width) {
    u32 size = 0;
    OxaGetFlashSize(adapter, &size);
    if (adapter->FlashInfo.MappedAddress == 0 || static_cast<u64>(offset) + width > size) {
        return 0;
    }
    return adapter->FlashInfo.MappedAddress + offset;
}

#define OXA_MEM_READ_FLASH(Name, Type, Read)                                         \
    OXA_STATUS Name(OXA_ADAPTER_HANDLE adapter, u32 offset, Type* value) {           \
        if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {                   \
            return OXA_STATUS_INVALID_HANDLE();                                      \
        }                                                                            \
        const OXA_UPTR address = _OxaMemFlashAddress(adapter, offset, sizeof(Type)); \
        if (value == NULL || address == 0) {                                         \
            return OXA_INVALID_PARAMETER;                                            \
        }                                                                            \
        *value = Read(address);                                                      \
        return OXA_SUCCESS;                                                          \
    }

#define OXA_MEM_WRITE_FLASH(Name, Type, Write)                                       \
    OXA_STATUS Name(OXA_ADAPTER_HANDLE adapter, u32 offset, Type value) {            \
        if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {                   \
            return OXA_STATUS_INVALID_HANDLE();                                      \
        }                                                                            \
        const OXA_UPTR address = _OxaMemFlashAddress(adapter, offset, sizeof(Type)); \
        if (address == 0) {                                                          \
            return OXA_INVALID_PARAMETER;                                            \
        }                                                                            \
        /* The controller needs a moment between flash writes. */                    \
        OxaDelayMicroseconds(2);                                                     \
        Write(address, value);                                                       \
        return OXA_SUCCESS;                                                          \
    }

OXA_MEM_READ_FLASH(OxaMemReadFlash8, u8, OxaReadRegister8)
OXA_MEM_READ_FLASH(OxaMemReadFlash16, u16, OxaReadRegister16)
OXA_MEM_READ_FLASH(OxaMemReadFlash32, u32, OxaReadRegister32)
OXA_MEM_WRITE_FLASH(OxaMemWriteFlash8, u8, OxaWriteRegister8)
OXA_MEM_WRITE_FLASH(OxaMemWriteFlash16, u16, OxaWriteRegister16)
OXA_MEM_WRITE_FLASH(OxaMemWriteFlash32, u32, OxaWriteRegister32)
