// The zqa, zqf and zqg controllers (MAC types 4 to 8): operation tables,
// MAC reset and initialisation, copper and fiber/serdes set-up, station
// address, statistics and PHY power-down.
#include "shared/lumo/lumo_zqa.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"

// Drives the zqa, zqf and zqg controllers through operation tables: three parameter functions are
// installed first, and each fills the table that the rest of the driver calls through. The device
// ID picks the media type, which decides the link functions, while the MAC type decides the extra
// register steps. Bring-up runs from reset to initialisation, which programs the filters, starts
// link set-up and finishes with the transmit and counter registers. Functions share state only
// through the lumo_hw structure and report failure as a status, usually returning at the first
// failing PHY or NVM access.
#define ZQA_PHY_ID 0x01410C20u
#define ZQA_MANC_SMBUS_EN 0x00000001u
#define ZQA_MANC_ARP_EN 0x00002000u
#define ZQA_TCTL_PSP 0x00000008u
#define ZQA_EECD_SIZE 0x00000200u  // the 256-word Microwire part
#define ZQA_CTRL_SLU 0x00000040u
#define ZQA_CTRL_FRCSPD 0x00000800u
#define ZQA_CTRL_FRCDPX 0x00001000u
#define ZQA_CTRL_EXT_RO_DIS 0x00020000u
#define ZQA_TXDCTL_CLEAR 0x013F0000u  // bits 16-21 and 24
#define ZQA_TXDCTL_SET 0x01010000u
#define ZQA_NVM_SERDES_AMPLITUDE 0x0006
#define ZQA_NVM_PHY_CLASS 0x0007
#define ZQA_NVM_SERDES_AMPLITUDE_MASK 0x000Fu
#define ZQA_PHY_PAGE_SELECT 29  // the test page of registers 30
#define ZQA_PHY_PAGE_DATA 30
#define ZQA_PHY_SERDES_AMPLITUDE 26
#define ZQA_PHY_SPEC_CTRL 16
#define ZQA_PHY_SPEC_CTRL_ASSERT_CRS 0x0008u
#define ZQA_VCO_SPEED_BIT8 0x0100u
#define ZQA_VCO_SPEED_BIT11 0x0800u

// Counters read in addition to those of the generic routine. lumo_clear_hw_cntrs_zqa reads each
// one and drops the value, because reading is what clears them.
const u32 Global_LumoZqaCounters[21] = {
    LUMO_PRC64,  LUMO_PRC127,  LUMO_PRC255, LUMO_PRC511,  LUMO_PRC1023, LUMO_PRC1522,  LUMO_PTC64,
    LUMO_PTC127, LUMO_PTC255,  LUMO_PTC511, LUMO_PTC1023, LUMO_PTC1522, LUMO_ALGNERRC, LUMO_RXERRC,
    LUMO_TNCRS,  LUMO_CEXTERR, LUMO_TSCTC,  LUMO_TSCTFC,  LUMO_MGTPRC,  LUMO_MGTPDC,   LUMO_MGTPTC};

// Types 6 and 8 (the later zqf and zqg) take the extra link steps.
static bool zqa_late(const lumo_hw* hw) {
    // Type 7 is not included although it lies between the two, so a range test such as "type >=
    // lumo_zqf_6" is no substitute for this check.
    return hw->mac.type == lumo_zqf_6 || hw->mac.type == lumo_zqg_8;
}

// An ID that is not listed counts as copper, so a new fiber or serdes device has to be added here
// or it gets the copper link functions.
static u32 zqa_media_type(u16 device_id) {
    switch (device_id) {
    case 0x1028:
    case 0x107B:
        return lumo_media_type_internal_serdes;
    case 0x1011:
    case 0x1012:
    case 0x1027:
    case 0x107A:
    case 0x109B:
        return lumo_media_type_fiber;
    default:
        return lumo_media_type_copper;
    }
}

// Must run before anything is called through the tables. Only the three entry points are set here;
// each one fills the remaining slots of its own table when it is called.
void lumo_init_function_pointers_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_zqa;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_zqa;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_zqa;
}

// Needs hw->device_id to be set, since the media type derived from it selects the three link
// operations below. Nothing here touches the hardware.
s32 lumo_init_mac_params_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mac_operations* ops = &mac->ops;
    hw->phy.media_type = zqa_media_type(hw->device_id);
    // Both counts are used by lumo_init_hw_zqa: this one bounds the loop that zeroes the multicast
    // table, the next is passed to the receive address set-up.
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;

    ops->get_bus_info = lumo_get_bus_info_pci_generic;
    ops->set_lan_id = lumo_set_lan_id_multi_port_pci;
    ops->reset_hw = lumo_reset_hw_zqa;
    ops->init_hw = lumo_init_hw_zqa;
    ops->setup_link = lumo_setup_link_generic;
    switch (hw->phy.media_type) {
    case lumo_media_type_copper:
        ops->setup_physical_interface = lumo_setup_copper_link_zqa;
        ops->check_for_link = lumo_check_for_copper_link_generic;
        ops->get_link_up_info = lumo_get_speed_and_duplex_copper_generic;
        break;
    case lumo_media_type_fiber:
        ops->setup_physical_interface = lumo_setup_fiber_serdes_link_zqa;
        ops->check_for_link = lumo_check_for_fiber_link_generic;
        ops->get_link_up_info = lumo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    // Internal serdes lands here, as zqa_media_type returns just three values. It shares set-up
    // and speed reporting with fiber and differs only in the link check.
    default:
        ops->setup_physical_interface = lumo_setup_fiber_serdes_link_zqa;
        ops->check_for_link = lumo_check_for_serdes_link_generic;
        ops->get_link_up_info = lumo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    }
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->write_vfta = lumo_write_vfta_generic;
    ops->clear_vfta = lumo_clear_vfta_generic;
    ops->read_mac_addr = lumo_read_mac_addr_zqa;
    ops->id_led_init = lumo_id_led_init_generic;
    ops->setup_led = lumo_setup_led_generic;
    ops->cleanup_led = lumo_cleanup_led_generic;
    ops->led_on = lumo_led_on_generic;
    ops->led_off = lumo_led_off_generic;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_zqa;
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_info* nvm = &hw->nvm;
    const u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    nvm->type = lumo_nvm_eeprom_microwire;
    nvm->delay_usec = 50;
    nvm->opcode_bits = 3;
    // The size bit in EECD decides between the two parts unless the override is 3 (small) or 4
    // (large); other override values leave the detected size alone.
    bool large = (eecd & ZQA_EECD_SIZE) != 0;
    if (nvm->override == 3) {
        large = false;
    } else if (nvm->override == 4) {
        large = true;
    }
    // Address width and word count must agree: 6 bits reach 64 words, 8 bits reach 256.
    nvm->address_bits = large ? 8 : 6;
    nvm->word_size = large ? 256 : 64;

    nvm->ops.acquire = lumo_acquire_nvm_generic;
    nvm->ops.release = lumo_release_nvm_generic;
    nvm->ops.read = lumo_read_nvm_microwire;
    nvm->ops.write = lumo_write_nvm_microwire;
    nvm->ops.update = lumo_update_nvm_checksum_generic;
    nvm->ops.valid_led_default = lumo_valid_led_default_generic;
    nvm->ops.validate = lumo_validate_nvm_checksum_generic;
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    lumo_phy_operations* ops = &phy->ops;
    phy->addr = 1;
    phy->autoneg_mask = 0x2F;
    phy->reset_delay_us = 10000;
    phy->type = lumo_phy_m88;

    ops->check_polarity = lumo_check_polarity_m88;
    ops->commit = lumo_phy_sw_reset_generic;
    ops->force_speed_duplex = lumo_phy_force_speed_duplex_m88;
    ops->get_cable_length = lumo_get_cable_length_m88;
    ops->get_cfg_done = lumo_get_cfg_done_generic;
    ops->get_info = lumo_get_phy_info_m88;
    ops->read_reg = lumo_read_phy_reg_m88;
    ops->write_reg = lumo_write_phy_reg_m88;
    ops->reset = lumo_phy_hw_reset_generic;
    ops->power_up = lumo_power_up_phy_copper;
    ops->power_down = lumo_power_down_phy_copper_zqa;

    // The table is filled before the ID is read, so a failed probe or a wrong ID returns an error
    // with the operations already in place.
    const s32 ret_val = lumo_get_phy_id(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Fiber and serdes ports have no m88 behind MDIC and end here too.
    return phy->id == ZQA_PHY_ID ? LUMO_SUCCESS : LUMO_ERR_PHY;
}

// Builds the permanent address from NVM words 0 to 2 and copies it to the current address. If a
// read fails, perm_addr may be partly updated while mac.addr keeps its old value.
s32 lumo_read_mac_addr_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (u16 i = 0; i < LUMO_ETH_ADDR_LEN / 2; i++) {
        u16 word = 0;
        const s32 ret_val = lumo_read_nvm(hw, i, 1, &word);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: NVM Read Error\n");
            return ret_val;
        }
        // The low byte of each word comes first: a word 0 of 0x2211 gives the address bytes 0x11,
        // 0x22.
        hw->mac.perm_addr[i * 2] = static_cast<u8>(word & 0xFF);
        hw->mac.perm_addr[i * 2 + 1] = static_cast<u8>(word >> 8);
    }
    // The second port of a two-port board has the address one below.
    if (hw->bus.func == 1) {
        // The XOR flips just the lowest bit, so no carry reaches another byte: 0x05 becomes 0x04,
        // and 0x04 becomes 0x05. hw->bus.func must be set before this runs.
        hw->mac.perm_addr[LUMO_ETH_ADDR_LEN - 1] ^= 1;
    }
    for (u32 i = 0; i < LUMO_ETH_ADDR_LEN; i++) {
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    }
    return LUMO_SUCCESS;
}

s32 lumo_reset_hw_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    // Interrupts are masked and both receive and transmit stopped before the reset; the flush
    // pushes these writes out, and the delay gives transfers under way time to finish.
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, ZQA_TCTL_PSP);
    lumo_write_flush(hw);
    lumo_msec_delay(10);

    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    LUMO_DEBUG_OUT("%s: Issuing a global reset to zqa/zqf/zqg MAC\n");
    // The reset bit is added to the current CTRL value so the other bits are written back
    // unchanged. Types 6 and 8 take it through the alias register, types 4, 5 and 7 through port
    // I/O.
    if (zqa_late(hw)) {
        lumo_write_reg(hw, LUMO_CTRL_ALIAS, ctrl | LUMO_CTRL_RST);
    } else {
        _OxaLumoWriteMacRegPortIo(hw->back, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    }
    // The MAC needs time to come out of reset before the register accesses that follow.
    lumo_msec_delay(5);
    lumo_write_reg(hw, LUMO_MANC, lumo_read_reg(hw, LUMO_MANC) & ~ZQA_MANC_ARP_EN);

    // Masked a second time because the reset came after the first write. The ICR read that follows
    // is made for its side effect of dropping pending causes.
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);
    return LUMO_SUCCESS;
}

s32 lumo_init_hw_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // A failure here is only logged, as the LED is not needed for the port to work.
    if (lumo_id_led_init(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error initializing identification LED\n");
    }
    LUMO_DEBUG_OUT("%s: Initializing the IEEE VLAN\n");
    // This test covers types 4 and 5 only. It is not the opposite of zqa_late, because type 7
    // fails both.
    if (hw->mac.type < lumo_zqf_6) {
        lumo_write_reg(hw, LUMO_VET, 0);
    }
    lumo_clear_vfta(hw);
    lumo_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < hw->mac.mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
        // Flushing inside the loop pushes each table write out before the next is issued.
        lumo_write_flush(hw);
    }
    if (hw->mac.type < lumo_zqf_6) {
        lumo_pcix_mmrbc_workaround_generic(hw);
    }
    // The status is kept and returned at the end, so the transmit, counter and CTRL_EXT steps
    // below still run when link set-up fails.
    const s32 ret_val = lumo_setup_link(hw);

    u32 txdctl = lumo_read_reg(hw, LUMO_TXDCTL(0));
    // Bits 16-21 end up holding 1 and bit 24 is set, with all other bits kept: 0x00050008 becomes
    // 0x01010008.
    txdctl = (txdctl & ~ZQA_TXDCTL_CLEAR) | ZQA_TXDCTL_SET;
    lumo_write_reg(hw, LUMO_TXDCTL(0), txdctl);
    // Cleared after link set-up, so events counted during bring-up do not stay in the statistics.
    lumo_clear_hw_cntrs_zqa(hw);
    if (hw->device_id == 0x1099 || hw->device_id == 0x10B5) {
        lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) | ZQA_CTRL_EXT_RO_DIS);
    }
    return ret_val;
}

s32 lumo_set_phy_mode_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 word = 0;
    const s32 ret_val = lumo_read_nvm(hw, ZQA_NVM_PHY_CLASS, 1, &word);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Acts only when bit 15 is set, and treats 0xFFFF as an unprogrammed word: 0x8001 leads to the
    // writes, 0x7FFF and 0xFFFF do not. A failed PHY write is returned as LUMO_ERR_PHY, whereas a
    // failed NVM read keeps its own code.
    if (word >= 0x8000 && word != 0xFFFF) {
        if (lumo_write_phy_reg(hw, ZQA_PHY_PAGE_SELECT, 0x000B) != LUMO_SUCCESS) {
            return LUMO_ERR_PHY;
        }
        if (lumo_write_phy_reg(hw, ZQA_PHY_PAGE_DATA, 0x8104) != LUMO_SUCCESS) {
            return LUMO_ERR_PHY;
        }
        // Reached only after both writes succeed, and ahead of the m88 set-up that
        // lumo_setup_copper_link_zqa runs next.
        hw->phy.reset_disable = 0;
    }
    return LUMO_SUCCESS;
}

s32 lumo_setup_copper_link_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // Clearing the two force bits stops the MAC from imposing its own speed and duplex. This is
    // written before any PHY access, so it stays in effect even if a later step fails.
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl |= ZQA_CTRL_SLU;
    ctrl &= ~(ZQA_CTRL_FRCSPD | ZQA_CTRL_FRCDPX);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);

    s32 ret_val = LUMO_SUCCESS;
    if (hw->mac.type == lumo_zqf_6) {
        ret_val = lumo_set_phy_mode_zqa(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (zqa_late(hw)) {
        u16 data = 0;
        ret_val = lumo_read_phy_reg(hw, ZQA_PHY_SPEC_CTRL, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        // The register is read first so that only the one bit changes; this has to precede the
        // common m88 set-up.
        ret_val = lumo_write_phy_reg(hw, ZQA_PHY_SPEC_CTRL, static_cast<u16>(data | ZQA_PHY_SPEC_CTRL_ASSERT_CRS));
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    ret_val = lumo_copper_link_setup_m88(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_setup_copper_link_generic(hw);
}

s32 lumo_adjust_serdes_amplitude_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 word = 0;
    const s32 ret_val = lumo_read_nvm(hw, ZQA_NVM_SERDES_AMPLITUDE, 1, &word);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // An unprogrammed word leaves the PHY setting as it is. Otherwise the low four bits are
    // written and the rest of the register becomes zero: 0x1234 writes 0x0004.
    if (word == 0xFFFF) {
        return LUMO_SUCCESS;
    }
    return lumo_write_phy_reg(hw, ZQA_PHY_SERDES_AMPLITUDE, static_cast<u16>(word & ZQA_NVM_SERDES_AMPLITUDE_MASK));
}

// One read-modify-write of register 30 on a page of register 29.
static s32 zqa_update_test_page(lumo_hw* hw, u16 page, u16 clear, u16 set) {
    // Register 30 shows whatever page register 29 selects, so the page must be written first. It
    // stays selected on return; restoring it is up to the caller.
    s32 ret_val = lumo_write_phy_reg(hw, ZQA_PHY_PAGE_SELECT, page);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, ZQA_PHY_PAGE_DATA, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Clearing comes before setting, so a bit in both masks ends up set. With clear 0x0100, data
    // 0x0F00 becomes 0x0E00.
    return lumo_write_phy_reg(hw, ZQA_PHY_PAGE_DATA, static_cast<u16>((data & ~clear) | set));
}

s32 lumo_set_vco_speed_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 saved_page = 0;
    // Has to be read before the first update, which overwrites register 29. The last write puts it
    // back so later accesses to register 30 see the earlier page.
    s32 ret_val = lumo_read_phy_reg(hw, ZQA_PHY_PAGE_SELECT, &saved_page);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = zqa_update_test_page(hw, 0x0005, ZQA_VCO_SPEED_BIT8, 0);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = zqa_update_test_page(hw, 0x0004, 0, ZQA_VCO_SPEED_BIT11);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_write_phy_reg(hw, ZQA_PHY_PAGE_SELECT, saved_page);
}

s32 lumo_setup_fiber_serdes_link_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // Types 4, 5 and 7 go straight to the generic set-up. On types 6 and 8 the PHY adjustments
    // come first, and an error in them keeps the generic set-up from starting; fiber ports skip
    // the amplitude step.
    if (zqa_late(hw)) {
        s32 ret_val = LUMO_SUCCESS;
        if (hw->phy.media_type == lumo_media_type_internal_serdes) {
            ret_val = lumo_adjust_serdes_amplitude_zqa(hw);
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
        }
        ret_val = lumo_set_vco_speed_zqa(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    return lumo_setup_fiber_serdes_link_generic(hw);
}

void lumo_clear_hw_cntrs_zqa(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_clear_hw_cntrs_base_generic(hw);
    for (u32 offset : Global_LumoZqaCounters) {
        (void)lumo_read_reg(hw, offset);
    }
}

// Installed as the PHY power_down operation. It returns no status, so a caller cannot tell from it
// whether the PHY was powered down or left running.
void lumo_power_down_phy_copper_zqa(lumo_hw* hw) {
    // Firmware on the SMBus keeps the PHY up.
    if (!(lumo_read_reg(hw, LUMO_MANC) & ZQA_MANC_SMBUS_EN)) {
        lumo_power_down_phy_copper(hw);
    }
}
