// Module 0's flash of the integrated LAN (MAC types 50 to 54): the NVM
// region of the platform's SPI flash behind the controller hub's flash
// register window. The window is mapped and sized here; the region's
// bytes, words and dwords go through the shared code's flash cycles, and
// the erase slots erase the NVM banks.
#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "adapters/module0/varo_i.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_ich_nvm.h"
#include "shared/lumo/lumo_osdep.h"

#define OXA_VRB_FLASH_DEBUG 0x80200u
#define OXA_VRB_CHIP_ID 0xA086u
#define OXA_VRB_SECTOR 4096u

// Step one of the flash identification for these MAC types: the hub's
// window mapped into the record and into the shared code's record, the
// size from the region register.
OXA_STATUS _OxaVaroIdentifyHubFlash(OXA_ADAPTER_HANDLE adapter) {
    OXA_FLASH_INFO& info = adapter->FlashInfo;
    lumo_hw* hw = OXA_VARO_HW(adapter);
    OxaMaskedDebugPrint(OXA_VRB_FLASH_DEBUG, "Flash Address: %08X'%08X\n", static_cast<u32>(info.PhysicalAddress >> 32),
                        static_cast<u32>(info.PhysicalAddress));
    if (info.PhysicalAddress == 0) {
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    OxaMaskedDebugPrint(OXA_VRB_FLASH_DEBUG, "Mapping Vrb1 Flash Controller\n");
    OXA_UPTR length = OXA_VARO_HUB_WINDOW;
    OXA_UPTR mapped = 0;
    const OXA_STATUS status = OxaMmapAddress(&mapped, static_cast<u32>(info.PhysicalAddress),
                                             static_cast<u32>(info.PhysicalAddress >> 32), &length);
    if (status != OXA_SUCCESS) {
        info.MappedAddress = 0;
        info.Size = 0;
        return status;
    }
    info.MappedAddress = mapped;
    hw->flash_address = mapped;
    OxaMaskedDebugPrint(OXA_VRB_FLASH_DEBUG, "Vrb1 Flash Controller Regsters Mapped to: %8.8x",
                        static_cast<u32>(mapped));
    OxaMaskedDebugPrint(OXA_VRB_FLASH_DEBUG, "Reading flash size from Vrb1 flash controller register 0\n");
    const u32 gfpreg = _OxaLumoReadVrb1Reg(adapter, mapped, LUMO_ICH_GFPREG);
    const u32 first = gfpreg & 0x1FFFu;
    const u32 last = (gfpreg >> 16) & 0x1FFFu;
    // A region that ends before it starts is no region: its size would wrap
    // to 4 GB less a few sectors and open the whole window to writes.
    // The window goes too, so that no flash operation of the shared code
    // runs on the region.
    if (last < first) {
        OxaMaskedDebugPrint(OXA_VRB_FLASH_DEBUG, "Flash region 0x%08x ends before it starts\n", gfpreg);
        OxaUnmapAddress(mapped, static_cast<u32>(info.PhysicalAddress), static_cast<u32>(info.PhysicalAddress >> 32),
                        OXA_VARO_HUB_WINDOW);
        info.MappedAddress = 0;
        hw->flash_address = 0;
        info.Size = 0;
        return OXA_STATUS_FLASH_NOT_EXIST();
    }
    const u32 size = (last - first) * OXA_VRB_SECTOR + OXA_VRB_SECTOR;
    OxaMaskedDebugPrint(OXA_VRB_FLASH_DEBUG, "Flash Size = 0x%08x\n", size);
    info.Size = size;
    info.ChipId = OXA_VRB_CHIP_ID;
    info.ChipIdCopy = 0xFFFF;
    return OXA_SUCCESS;
}

// The shared code's flash cycles need the window and the region's place.
static lumo_hw* _OxaVrb1Hw(OXA_ADAPTER_HANDLE adapter) {
    _OxaVaroMapAndIdFlash(adapter);
    lumo_hw* hw = OXA_VARO_HW(adapter);
    if (hw->flash_address == 0) {
        return NULL;
    }
    if (hw->nvm.flash_bank_size == 0 && lumo_init_nvm_params_vrblan(hw) != LUMO_SUCCESS) {
        return NULL;
    }
    return hw;
}

OXA_STATUS _OxaVrb1ReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__) || value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    lumo_hw* hw = _OxaVrb1Hw(adapter);
    if (hw == NULL || lumo_read_flash_byte_vrblan(hw, offset, value) != LUMO_SUCCESS) {
        return OXA_STATUS_FLASH_WRITE_FAILED();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVrb1ReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__) || value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    lumo_hw* hw = _OxaVrb1Hw(adapter);
    if (hw == NULL || lumo_read_flash_word_vrblan(hw, offset / 2, value) != LUMO_SUCCESS) {
        return OXA_STATUS_FLASH_WRITE_FAILED();
    }
    return OXA_SUCCESS;
}

// Two words, low half first; a failure of either half fails the dword
// (a half not read would give a wrong value with success).
OXA_STATUS _OxaVrb1ReadFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__) || value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u16 low = 0;
    u16 high = 0;
    OXA_STATUS status = _OxaVrb1ReadFlash16(adapter, offset, &low);
    if (status == OXA_SUCCESS) {
        status = _OxaVrb1ReadFlash16(adapter, offset + 2, &high);
    }
    if (status != OXA_SUCCESS) {
        return status;
    }
    *value = static_cast<u32>(low) | (static_cast<u32>(high) << 16);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVrb1WriteFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    lumo_hw* hw = _OxaVrb1Hw(adapter);
    if (hw == NULL || lumo_write_flash_byte_vrblan(hw, offset, value) != LUMO_SUCCESS) {
        return OXA_STATUS_FLASH_WRITE_FAILED();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVrb1WriteFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    lumo_hw* hw = _OxaVrb1Hw(adapter);
    if (hw == NULL || lumo_write_flash_word_vrblan(hw, offset / 2, value) != LUMO_SUCCESS) {
        return OXA_STATUS_FLASH_WRITE_FAILED();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVrb1WriteFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    OXA_STATUS status = _OxaVrb1WriteFlash16(adapter, offset, static_cast<u16>(value));
    if (status == OXA_SUCCESS) {
        status = _OxaVrb1WriteFlash16(adapter, offset + 2, static_cast<u16>(value >> 16));
    }
    return status;
}

// Bank `first` up to bank `last`; a failed bank erase is reported.
static OXA_STATUS _OxaVrb1EraseBanks(lumo_hw* hw, u32 first, u32 last) {
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 bank = first; bank <= last; bank++) {
        if (lumo_erase_flash_bank_vrblan(hw, bank) != LUMO_SUCCESS) {
            status = OXA_STATUS_FLASH_ERASE();
        }
    }
    return status;
}

OXA_STATUS _OxaVrb1EraseFlashImage(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    lumo_hw* hw = _OxaVrb1Hw(adapter);
    if (hw == NULL) {
        return OXA_STATUS_FLASH_ERASE();
    }
    return _OxaVrb1EraseBanks(hw, 0, 1);
}

// Only the banks the range overlaps are erased: the other bank keeps the
// NVM words the caller did not ask to erase.
OXA_STATUS _OxaVrb1EraseFlashRegion(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes) {
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_INVALID_PARAMETER;
    }
    lumo_hw* hw = _OxaVrb1Hw(adapter);
    if (hw == NULL) {
        return OXA_STATUS_FLASH_ERASE();
    }
    const u64 start = offset & ~static_cast<u64>(OXA_VRB_SECTOR - 1);
    const u64 length = (static_cast<u64>(bytes) + OXA_VRB_SECTOR - 1) & ~static_cast<u64>(OXA_VRB_SECTOR - 1);
    if (start + length > adapter->FlashInfo.Size) {
        return OXA_INVALID_PARAMETER;
    }
    if (bytes == 0) {
        return OXA_SUCCESS;
    }
    const u64 bankBytes = static_cast<u64>(hw->nvm.flash_bank_size) * 2;
    const u64 end = static_cast<u64>(offset) + bytes - 1;
    const u32 first = offset >= bankBytes ? 1 : 0;
    const u32 last = end >= bankBytes ? 1 : 0;
    return _OxaVrb1EraseBanks(hw, first, last);
}
