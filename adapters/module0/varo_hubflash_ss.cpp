// The software-sequencing engine of the controller hub's flash window: one
// SPI cycle at a time from an opcode menu and two prefix opcodes, for
// identifying the platform's flash chip and for reading, programming and
// erasing it byte by byte when the flash carries no descriptor that the
// hardware sequencing needs.
#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaflash.h"
#include "access/src/oxaos.h"
#include "access/src/strings.h"
#include "adapters/module0/varo_i.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_ich_nvm.h"
#include "shared/lumo/lumo_osdep.h"

#define OXA_VRB_SSFSTS 0x90u
#define OXA_VRB_PREOP 0x94u
#define OXA_VRB_OPTYPE 0x96u
#define OXA_VRB_OPMENU 0x98u
#define OXA_VRB_FADDR 0x08u
#define OXA_VRB_FDATA0 0x10u
#define OXA_VRB_HSFSTS 0x04u

#define OXA_VRB_SS_IN_PROGRESS 0x01u
#define OXA_VRB_SS_DONE 0x04u
#define OXA_VRB_SS_ERROR 0x08u

// SSFCTL (bits 31-8 of the dword at SSFSTS).
#define OXA_VRB_SS_GO 0x0002u
#define OXA_VRB_SS_ATOMIC 0x0004u
#define OXA_VRB_SS_PREFIX1 0x0008u
#define OXA_VRB_SS_ENTRY(n) ((static_cast<u32>(n) & 7u) << 4)
#define OXA_VRB_SS_BYTES(n) (((static_cast<u32>(n) - 1u) & 0x3Fu) << 8)
#define OXA_VRB_SS_DATA 0x4000u

#define OXA_VRB_SS_DATA_POLLS 5000u
#define OXA_VRB_SS_ERASE_POLLS 15000000u
#define OXA_VRB_OPTYPES 0xFA6Fu
// An entry's two type bits (bit 1 address, bit 0 write); 0: a read with no
// address phase.
#define OXA_VRB_OPTYPE_BITS(n) (3u << (2u * (n)))
#define OXA_VRB_SECTOR 4096u
#define OXA_VRB_DEBUG 0x80000u

// Menu entries 0-3 (write status, program, read, write disable); the
// second dword holds 4 (read status), 5 identification, 6 and 7 the chip's
// small- and large-sector erase opcodes.
#define OXA_VRB_MENU_LOW 0x04030201u
#define OXA_VRB_MENU_WRITE_STATUS 0
#define OXA_VRB_MENU_PROGRAM 1
#define OXA_VRB_MENU_READ 2
#define OXA_VRB_MENU_WRITE_DISABLE 3
#define OXA_VRB_MENU_ID 5
#define OXA_VRB_MENU_SMALL_ERASE 6
#define OXA_VRB_MENU_LARGE_ERASE 7

// The JEDEC identification answers right after its opcode: with the
// address phase of the other identification opcodes its first three bytes
// would go by while the address is sent.
static u16 _OxaVrbOpcodeTypes(u8 identify) {
    return static_cast<u16>(identify == OXA_SPI_JEDEC_ID ? OXA_VRB_OPTYPES & ~OXA_VRB_OPTYPE_BITS(OXA_VRB_MENU_ID)
                                                         : OXA_VRB_OPTYPES);
}

static u32 _OxaVrbMenuHigh(u8 identify, u8 smallErase, u8 largeErase) {
    return 0x05u | static_cast<u32>(identify) << 8 | static_cast<u32>(smallErase) << 16 |
           static_cast<u32>(largeErase) << 24;
}

static OXA_UPTR _OxaVrbWindow(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_HW(adapter)->flash_address;
}

static BOOLEAN _OxaVrbUsable(OXA_ADAPTER_HANDLE adapter) {
    return _OxaIsHandleValidFunc(adapter, __FILE__, __LINE__) && _OxaVrbWindow(adapter) != 0;
}

// ---- The six register accessors ----

OXA_STATUS OxaVrbFlashControlSSWriteOpcodeTypes(OXA_ADAPTER_HANDLE adapter, u16 types) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaLumoWriteVrb1Reg16(adapter, _OxaVrbWindow(adapter), OXA_VRB_OPTYPE, types);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVrbFlashControlSSWriteOpcodeMenu(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_OPMENU, low);
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_OPMENU + 4, high);
    return OXA_SUCCESS;
}

// SSFCTL goes out as bits 31-8 of the dword, the status byte written 0 so
// that no status bit is cleared by it.
OXA_STATUS OxaVrbFlashControlSSWriteCtrl(OXA_ADAPTER_HANDLE adapter, u32 control) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_SSFSTS, (control & 0xFFFFFFu) << 8);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVrbFlashControlSSReadCtrl(OXA_ADAPTER_HANDLE adapter, u32* control) {
    if (!_OxaVrbUsable(adapter) || control == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    *control = _OxaLumoReadVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_SSFSTS) >> 8;
    return OXA_SUCCESS;
}

OXA_STATUS OxaVrbFlashControlSSWriteStatus(OXA_ADAPTER_HANDLE adapter, u8 status) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    _OxaLumoWriteVrb1Reg8(adapter, _OxaVrbWindow(adapter), OXA_VRB_SSFSTS, status);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVrbFlashControlSSReadStatus(OXA_ADAPTER_HANDLE adapter, u8* status) {
    if (!_OxaVrbUsable(adapter) || status == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    *status = _OxaLumoReadVrb1Reg8(adapter, _OxaVrbWindow(adapter), OXA_VRB_SSFSTS);
    return OXA_SUCCESS;
}

// ---- Cycles ----

OXA_STATUS OxaVrbFlashControlSSInitCycle(OXA_ADAPTER_HANDLE adapter) {
    u8 status = 0;
    OXA_STATUS result = OxaVrbFlashControlSSReadStatus(adapter, &status);
    if (result != OXA_SUCCESS) {
        return result;
    }
    if ((status & OXA_VRB_SS_ERROR) == 0) {
        for (u32 i = 0; i < OXA_VRB_SS_DATA_POLLS && (status & OXA_VRB_SS_IN_PROGRESS) != 0; i++) {
            OxaDelayMicroseconds(1);
            OxaVrbFlashControlSSReadStatus(adapter, &status);
        }
        if ((status & OXA_VRB_SS_IN_PROGRESS) != 0) {
            return OXA_STATUS_TIMEOUT();
        }
    }
    return OxaVrbFlashControlSSWriteStatus(adapter, OXA_VRB_SS_DONE | OXA_VRB_SS_ERROR);
}

OXA_STATUS OxaVrbFlashControlSSCycle(OXA_ADAPTER_HANDLE adapter, u32 polls) {
    u32 control = 0;
    OXA_STATUS result = OxaVrbFlashControlSSReadCtrl(adapter, &control);
    if (result != OXA_SUCCESS) {
        return result;
    }
    OxaVrbFlashControlSSWriteCtrl(adapter, control | OXA_VRB_SS_GO);
    for (u32 i = 0; i < polls; i++) {
        OxaDelayMicroseconds(1);
        u8 status = 0;
        OxaVrbFlashControlSSReadStatus(adapter, &status);
        if ((status & OXA_VRB_SS_ERROR) != 0) {
            return OXA_STATUS_HARDWARE_FAILURE();
        }
        if ((status & OXA_VRB_SS_DONE) != 0) {
            return OXA_SUCCESS;
        }
    }
    return OXA_STATUS_TIMEOUT();
}

// A cycle start, the address, the control word and the cycle.
static OXA_STATUS _OxaVrbRunCycle(OXA_ADAPTER_HANDLE adapter, u32 address, u32 control, u32 polls) {
    OXA_STATUS result = OxaVrbFlashControlSSInitCycle(adapter);
    if (result != OXA_SUCCESS) {
        return result;
    }
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FADDR, address & 0xFFFFFFu);
    OxaVrbFlashControlSSWriteCtrl(adapter, control);
    return OxaVrbFlashControlSSCycle(adapter, polls);
}

OXA_STATUS _OxaVrbFlashControlGetFlashId(OXA_ADAPTER_HANDLE adapter, u16* identifier) {
    if (!_OxaVrbUsable(adapter) || identifier == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS result = _OxaVrbRunCycle(
        adapter, 0, OXA_VRB_SS_DATA | OXA_VRB_SS_BYTES(3) | OXA_VRB_SS_ENTRY(OXA_VRB_MENU_ID), OXA_VRB_SS_DATA_POLLS);
    const u32 data = _OxaLumoReadVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FDATA0);
    const u8 first = static_cast<u8>(data);
    const u8 second = static_cast<u8>(data >> 8);
    u16 id = static_cast<u16>(first << 8 | second);
    if (id != 0 && first == second) {
        id = static_cast<u16>(0xEF00u | first);
    }
    *identifier = id;
    return result;
}

OXA_STATUS OxaVrbFlashControlInitSwSeq(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (!OXA_VARO_IS_INTEGRATED_LAN(type) || _OxaVrbWindow(adapter) == 0) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    static const u8 kIdOpcodes[] = {OXA_SPI_READ_ID_90, OXA_SPI_READ_ID_AB, OXA_SPI_READ_ID_15, OXA_SPI_JEDEC_ID};
    OXA_FLASH_CHIP_ENTRY row;
    u16 found = 0;
    u8 idOpcode = 0;
    for (u8 opcode : kIdOpcodes) {
        idOpcode = opcode;
        OxaVrbFlashControlSSWriteOpcodeMenu(adapter, OXA_VRB_MENU_LOW, _OxaVrbMenuHigh(opcode, 0, 0));
        OxaVrbFlashControlSSWriteOpcodeTypes(adapter, _OxaVrbOpcodeTypes(opcode));
        u16 id = 0;
        _OxaVrbFlashControlGetFlashId(adapter, &id);
        const char* name = NULL;
        if (id != 0 && id != 0xFFFF && _OxaLookupFlashChipIdAndStatus(id, &name) == OXA_SUCCESS &&
            _OxaGetFlashChipInformationById(id, &row)) {
            found = id;
            break;
        }
        OxaMaskedDebugPrint(OXA_VRB_DEBUG, "FlashId 0x%04x is not recognized, trying another method to ID\n", id);
    }
    if (found == 0) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    _OxaSerialPopulateFlashInformation(adapter, &row, 0);
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    // The row's opcodes: chip erase, small erase, large erase, read, program.
    OxaVrbFlashControlSSWriteOpcodeMenu(adapter, OXA_VRB_MENU_LOW,
                                        _OxaVrbMenuHigh(idOpcode, info.Opcodes[1], info.Opcodes[2]));
    _OxaLumoWriteVrb1Reg16(adapter, _OxaVrbWindow(adapter), OXA_VRB_PREOP, info.PrefixOpcodes);
    if (info.SizeCopy == 0) {
        OxaMaskedDebugPrint(OXA_VRB_DEBUG, "Flash 0x%04x not in table, setting size to 64k default\n", found);
        info.SizeCopy = 65536;
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVrbFlashControlSSReadData(OXA_ADAPTER_HANDLE adapter, u32 address, u8* value) {
    if (!_OxaVrbUsable(adapter) || value == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS result =
        _OxaVrbRunCycle(adapter, address, OXA_VRB_SS_DATA | OXA_VRB_SS_BYTES(1) | OXA_VRB_SS_ENTRY(OXA_VRB_MENU_READ),
                        OXA_VRB_SS_DATA_POLLS);
    *value = static_cast<u8>(_OxaLumoReadVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FDATA0));
    return result;
}

OXA_STATUS OxaVrbFlashControlSSWriteData(OXA_ADAPTER_HANDLE adapter, u32 address, u8 value) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS result = OxaVrbFlashControlSSInitCycle(adapter);
    if (result != OXA_SUCCESS) {
        return result;
    }
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FADDR, address & 0xFFFFFFu);
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FDATA0, value);
    OxaVrbFlashControlSSWriteCtrl(
        adapter, OXA_VRB_SS_DATA | OXA_VRB_SS_BYTES(1) | OXA_VRB_SS_ENTRY(OXA_VRB_MENU_PROGRAM) | OXA_VRB_SS_ATOMIC);
    return OxaVrbFlashControlSSCycle(adapter, OXA_VRB_SS_DATA_POLLS);
}

OXA_STATUS OxaVrbFlashControlWriteDisable(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    return _OxaVrbRunCycle(adapter, 0, OXA_VRB_SS_ENTRY(OXA_VRB_MENU_WRITE_DISABLE), OXA_VRB_SS_DATA_POLLS);
}

// Clears the chip's block protection with a status write, atomic behind
// the write-status enable of prefix opcode 1.
OXA_STATUS OxaVrbFlashSSTWriteEnable(OXA_ADAPTER_HANDLE adapter) {
    u8 status = 0;
    OXA_STATUS result = OxaVrbFlashControlSSReadStatus(adapter, &status);
    if (result != OXA_SUCCESS) {
        return result;
    }
    if ((status & (OXA_VRB_SS_DONE | OXA_VRB_SS_ERROR)) == 0) {
        return OXA_SUCCESS;
    }
    OxaDelayMilliseconds(1);
    result = OxaVrbFlashControlSSInitCycle(adapter);
    if (result != OXA_SUCCESS) {
        return result;
    }
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FDATA0, status & 0x32u);
    _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FADDR, 0);
    OxaVrbFlashControlSSWriteCtrl(adapter, OXA_VRB_SS_DATA | OXA_VRB_SS_BYTES(1) |
                                               OXA_VRB_SS_ENTRY(OXA_VRB_MENU_WRITE_STATUS) | OXA_VRB_SS_ATOMIC |
                                               OXA_VRB_SS_PREFIX1);
    return OxaVrbFlashControlSSCycle(adapter, OXA_VRB_SS_DATA_POLLS);
}

OXA_STATUS OxaVrbFlashControlWriteEnable(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if ((adapter->FlashInfo.ChipId >> 8) != 0xBF) {
        return OXA_SUCCESS;
    }
    return OxaVrbFlashSSTWriteEnable(adapter);
}

// An empty range starts no cycle and answers "Adapter handle is invalid".
OXA_STATUS OxaVrbFlashControlSSEraseRegion(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS result = OxaVrbFlashSSTWriteEnable(adapter);
    if (result != OXA_SUCCESS) {
        return result;
    }
    result = OXA_STATUS_INVALID_HANDLE();
    const u64 end = static_cast<u64>(offset) + bytes;
    for (u64 address = offset; address < end; address += OXA_VRB_SECTOR) {
        result =
            _OxaVrbRunCycle(adapter, static_cast<u32>(address),
                            OXA_VRB_SS_ENTRY(OXA_VRB_MENU_SMALL_ERASE) | OXA_VRB_SS_ATOMIC, OXA_VRB_SS_ERASE_POLLS);
        if (result != OXA_SUCCESS) {
            break;
        }
    }
    return result;
}

// In large sectors with menu entry 7; a chip row without a large sector
// size is erased in small sectors with entry 6, and one with neither size
// cannot be erased (never dividing by zero).
OXA_STATUS OxaVrbFlashControlSSEraseFlash(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_FLASH_INFO& info = adapter->FlashInfo;
    u32 unit = info.LargeSectorSize;
    u32 entry = OXA_VRB_MENU_LARGE_ERASE;
    if (unit == 0) {
        unit = info.SmallSectorSize;
        entry = OXA_VRB_MENU_SMALL_ERASE;
    }
    if (unit == 0) {
        return OXA_STATUS_FLASH_ERASE();
    }
    const u32 count = info.SizeCopy / unit;
    OXA_STATUS result = OXA_SUCCESS;
    for (u32 i = 0; i < count; i++) {
        _OxaLumoWriteVrb1Reg(adapter, _OxaVrbWindow(adapter), OXA_VRB_FADDR, (i * unit) & 0xFFFFFFu);
        OxaVrbFlashControlSSWriteCtrl(adapter, OXA_VRB_SS_ENTRY(entry) | OXA_VRB_SS_ATOMIC);
        result = OxaVrbFlashControlSSCycle(adapter, OXA_VRB_SS_ERASE_POLLS);
        if (result == OXA_SUCCESS) {
            result = OxaVrbFlashControlSSInitCycle(adapter);
        }
    }
    return result;
}

// ---- Switching to software sequencing ----

void OxaVrbSetSoftwareSequencing(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS* f = &adapter->Functions;
    f->WriteFlash8 = OxaVrbFlashControlSSWriteData;
    f->ReadFlash8 = OxaVrbFlashControlSSReadData;
    f->EraseFlashImage = OxaVrbFlashControlSSEraseFlash;
    f->EraseFlashRegion = OxaVrbFlashControlSSEraseRegion;
    f->FlashWriteEnable = OxaVrbFlashControlWriteEnable;
    f->FlashWriteDisable = OxaVrbFlashControlWriteDisable;
}

OXA_STATUS OxaVrbDetectFlashComponents(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaVrbUsable(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u16 hsfsts = _OxaLumoReadVrb1Reg16(adapter, _OxaVrbWindow(adapter), OXA_VRB_HSFSTS);
    if ((hsfsts & 0x4000u) == 0) {
        OxaVrbSetSoftwareSequencing(adapter);
    }
    u8 bytes[4] = {0, 0, 0, 0};
    for (u32 i = 0; i < 4; i++) {
        adapter->Functions.ReadFlash8(adapter, i, &bytes[i]);
    }
    const u32 signature = static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 |
                          static_cast<u32>(bytes[2]) << 16 | static_cast<u32>(bytes[3]) << 24;
    if (signature != 0x0FF0A55Au) {
        return OXA_STATUS_FLASH_IMAGE_BAD();
    }
    u8 pointer = 0;
    adapter->Functions.ReadFlash8(adapter, 4, &pointer);
    u8 component = 0;
    adapter->Functions.ReadFlash8(adapter, static_cast<u32>(pointer) * 16, &component);
    const u32 size = (512u * 1024u) << (component & 7u);
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    info.Size = size;
    info.PhysicalSize = size;
    info.SizeCopy = size;
    return OXA_SUCCESS;
}
