// Register, I/O-window, PCI-configuration, port, flash-window and delay
// glue of the gigabit shared code.
#include "shared/lumo/lumo_osdep.h"

#include "access/src/pci_i.h"
#include "shared/lumo/lumo_regs.h"

static const lumo_adapter_glue* Global_LumoAdapterGlue = nullptr;

void lumo_set_adapter_glue(const lumo_adapter_glue* glue) {
    Global_LumoAdapterGlue = glue;
}

const lumo_adapter_glue* lumo_get_adapter_glue(void) {
    return Global_LumoAdapterGlue;
}

// ---- Registers ----

// The oldest controller keeps these registers elsewhere; module 0's own
// register paths use this table as well.
static const struct {
    u32 offset;
    u32 zqc_offset;
} Global_LumoZqcRegisterMap[] = {
    {0x02160, 0x00168}, {0x02168, 0x00160}, {0x02410, 0x08000}, {0x02418, 0x08008}, {0x02800, 0x00110},
    {0x02804, 0x00114}, {0x02808, 0x00118}, {0x02810, 0x00120}, {0x02818, 0x00128}, {0x02820, 0x00108},
    {0x02900, 0x00138}, {0x02904, 0x0013C}, {0x02908, 0x00140}, {0x02910, 0x00148}, {0x02918, 0x00150},
    {0x03410, 0x08010}, {0x03418, 0x08018}, {0x03800, 0x00420}, {0x03804, 0x00424}, {0x03808, 0x00428},
    {0x03810, 0x00430}, {0x03818, 0x00438}, {0x03820, 0x00440}, {0x05200, 0x00200}, {0x05400, 0x00040},
    {0x05600, 0x00600},
};

u32 lumo_translate_register_zqc(u32 offset) {
    for (const auto& row : Global_LumoZqcRegisterMap) {
        if (row.offset == offset) {
            return row.zqc_offset;
        }
    }
    return offset;
}

// The register offset for this port's layout.
static u32 lumo_port_offset(const lumo_hw* hw, u32 offset) {
    return hw->mac.type < lumo_zqd ? lumo_translate_register_zqc(offset) : offset;
}

static u32 lumo_glue_read(lumo_hw* hw, u32 offset) {
    if (Global_LumoAdapterGlue == nullptr || Global_LumoAdapterGlue->read_mac_reg == nullptr) {
        return 0xFFFFFFFFu;
    }
    return Global_LumoAdapterGlue->read_mac_reg(hw->back, offset);
}

static void lumo_glue_write(lumo_hw* hw, u32 offset, u32 value) {
    if (Global_LumoAdapterGlue != nullptr && Global_LumoAdapterGlue->write_mac_reg != nullptr) {
        Global_LumoAdapterGlue->write_mac_reg(hw->back, offset, value);
    }
}

u32 lumo_read_reg(lumo_hw* hw, u32 offset) {
    return lumo_glue_read(hw, lumo_port_offset(hw, offset));
}

void lumo_write_reg(lumo_hw* hw, u32 offset, u32 value) {
    lumo_glue_write(hw, lumo_port_offset(hw, offset), value);
}

u32 lumo_read_reg_array(lumo_hw* hw, u32 base, u32 index) {
    return lumo_glue_read(hw, lumo_port_offset(hw, base) + (index << 2));
}

void lumo_write_reg_array(lumo_hw* hw, u32 base, u32 index, u32 value) {
    lumo_glue_write(hw, lumo_port_offset(hw, base) + (index << 2), value);
}

void lumo_write_flush(lumo_hw* hw) {
    (void)lumo_read_reg(hw, LUMO_STATUS);
}

u8 lumo_read_reg8(lumo_hw* hw, u32 offset) {
    if (Global_LumoAdapterGlue == nullptr || Global_LumoAdapterGlue->read_mac_reg8 == nullptr) {
        return 0xFF;
    }
    return Global_LumoAdapterGlue->read_mac_reg8(hw->back, offset);
}

void lumo_write_reg8(lumo_hw* hw, u32 offset, u8 value) {
    if (Global_LumoAdapterGlue != nullptr && Global_LumoAdapterGlue->write_mac_reg8 != nullptr) {
        Global_LumoAdapterGlue->write_mac_reg8(hw->back, offset, value);
    }
}

// ---- Delays ----

void lumo_usec_delay(u32 microseconds) {
    OxaDelayMicroseconds(microseconds);
}

void lumo_msec_delay(u32 milliseconds) {
    OxaDelayMilliseconds(milliseconds);
}

// ---- PCI configuration ----

static BOOLEAN lumo_port_location(lumo_hw* hw, _OXA_LOCATION_WORDS* words) {
    if (Global_LumoAdapterGlue == nullptr || Global_LumoAdapterGlue->get_location == nullptr) {
        return FALSE;
    }
    OXA_DEVICE_LOCATION location = {};
    if (!Global_LumoAdapterGlue->get_location(hw->back, &location)) {
        return FALSE;
    }
    *words = OxaLocationWords(&location);
    return TRUE;
}

void lumo_read_pci_cfg(lumo_hw* hw, u32 offset, u16* value) {
    if (value == nullptr || offset > OXA_PCI_CONFIG_BYTES) {
        return;
    }
    // One past the legacy space reads as 0; the driver is not asked.
    u32 dword = 0;
    _OXA_LOCATION_WORDS words;
    if (offset < OXA_PCI_CONFIG_BYTES && lumo_port_location(hw, &words)) {
        const u8 mask = (offset % 4 == 0) ? 0x3 : 0xC;
        if (OxaReadPciConfigVariable(words.Word[0], words.Word[1], words.Word[2], words.Word[3], offset / 4, mask,
                                     &dword) != OXA_SUCCESS) {
            dword = 0;
        }
        if (mask == 0xC) {
            dword >>= 16;
        }
    }
    *value = static_cast<u16>(dword);
}

void lumo_write_pci_cfg(lumo_hw* hw, u32 offset, u16 value) {
    _OXA_LOCATION_WORDS words;
    if (!lumo_port_location(hw, &words)) {
        return;
    }
    (void)_OxaWritePciConfig16(words.Word[0], words.Word[1], words.Word[2], words.Word[3], offset, value);
}

s32 lumo_read_pcie_cap_reg(lumo_hw* hw, u32 offset, u16* value) {
    (void)hw;
    (void)offset;
    (void)value;
    return 1;
}

static BOOLEAN lumo_programs_pci_command(lumo_hw* hw) {
    if (Global_LumoAdapterGlue == nullptr || Global_LumoAdapterGlue->get_init_flags == nullptr) {
        return FALSE;
    }
    return (Global_LumoAdapterGlue->get_init_flags(hw->back) & LUMO_INIT_FLAG_PCI_COMMAND) != 0;
}

#define LUMO_PCI_COMMAND_REGISTER 0x04
#define LUMO_PCI_COMMAND_MWI 0x0010u

void lumo_pci_set_mwi(lumo_hw* hw) {
    if (lumo_programs_pci_command(hw)) {
        lumo_write_pci_cfg(hw, LUMO_PCI_COMMAND_REGISTER,
                           static_cast<u16>(hw->bus.pci_cmd_word | LUMO_PCI_COMMAND_MWI));
    }
}

void lumo_pci_clear_mwi(lumo_hw* hw) {
    if (lumo_programs_pci_command(hw)) {
        lumo_write_pci_cfg(hw, LUMO_PCI_COMMAND_REGISTER,
                           static_cast<u16>(hw->bus.pci_cmd_word & ~LUMO_PCI_COMMAND_MWI));
    }
}

// ---- I/O ports and the I/O window ----

u32 lumo_io_read(lumo_hw* hw, u16 port) {
    (void)hw;
    return OxaReadPort32(port);
}

void lumo_io_write(lumo_hw* hw, u16 port, u32 value) {
    (void)hw;
    (void)OxaWritePort32(port, value);
}

void _OxaLumoWriteMacRegPortIo(void* adapter, u32 reg, u32 value) {
    if (Global_LumoAdapterGlue != nullptr && Global_LumoAdapterGlue->write_mac_reg_io != nullptr) {
        (void)Global_LumoAdapterGlue->write_mac_reg_io(adapter, reg, value);
    }
}

u32 _OxaLumoReadMacRegPortIo(void* adapter, u32 reg) {
    u32 value = 0;
    if (Global_LumoAdapterGlue == nullptr || Global_LumoAdapterGlue->read_mac_reg_io == nullptr ||
        Global_LumoAdapterGlue->read_mac_reg_io(adapter, reg, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

// ---- Flash-controller window ----

u8 _OxaLumoReadVrb1Reg8(void* adapter, OXA_UPTR base, u32 offset) {
    (void)adapter;
    return OxaReadRegister8(base + offset);
}

u16 _OxaLumoReadVrb1Reg16(void* adapter, OXA_UPTR base, u32 offset) {
    (void)adapter;
    return OxaReadRegister16(base + offset);
}

u32 _OxaLumoReadVrb1Reg(void* adapter, OXA_UPTR base, u32 offset) {
    (void)adapter;
    return OxaReadRegister32(base + offset);
}

void _OxaLumoWriteVrb1Reg8(void* adapter, OXA_UPTR base, u32 offset, u8 value) {
    (void)adapter;
    (void)OxaWriteRegister8(base + offset, value);
}

void _OxaLumoWriteVrb1Reg16(void* adapter, OXA_UPTR base, u32 offset, u16 value) {
    (void)adapter;
    (void)OxaWriteRegister16(base + offset, value);
}

void _OxaLumoWriteVrb1Reg(void* adapter, OXA_UPTR base, u32 offset, u32 value) {
    (void)adapter;
    (void)OxaWriteRegister32(base + offset, value);
}

// ---- The integrated-LAN software flag ----

// The adapter module's PHY and configuration lock. The flag may be held
// by the firmware or the hardware: then the access it guards must not go
// on, so a flag not obtained within its bound fails the access.
s32 lumo_acquire_swflag_vrblan_vk(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    (void)lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
    for (u32 attempt = 0; attempt < 100; attempt++) {
        u32 extcnf_ctrl = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
        if ((extcnf_ctrl & LUMO_EXTCNF_CTRL_SWFLAG) == 0) {
            lumo_write_reg(hw, LUMO_EXTCNF_CTRL, extcnf_ctrl | LUMO_EXTCNF_CTRL_SWFLAG);
            for (u32 check = 0; check < 200; check++) {
                if (lumo_read_reg(hw, LUMO_EXTCNF_CTRL) & LUMO_EXTCNF_CTRL_SWFLAG) {
                    return LUMO_SUCCESS;
                }
                lumo_msec_delay(1);
            }
            LUMO_DEBUG_OUT("%s: Failed to acquire the semaphore.\n");
            lumo_write_reg(hw, LUMO_EXTCNF_CTRL, lumo_read_reg(hw, LUMO_EXTCNF_CTRL) & ~LUMO_EXTCNF_CTRL_SWFLAG);
            return LUMO_ERR_CONFIG;
        }
        lumo_msec_delay(1);
    }
    // Someone else holds the flag: it stays theirs.
    LUMO_DEBUG_OUT("%s: SW/FW/HW has locked the resource for too long.\n");
    return LUMO_ERR_CONFIG;
}

void lumo_release_swflag_vrblan_vk(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 extcnf_ctrl = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
    lumo_write_reg(hw, LUMO_EXTCNF_CTRL, extcnf_ctrl & ~LUMO_EXTCNF_CTRL_SWFLAG);
}
