// The zqd and zqe controllers (MAC types 2 and 3): parameters and tables,
// the bit-banged PHY access of the zqd, copper and fiber link set-up and
// checks, reset and initialisation, VLAN, LEDs, counters and the zqd's TBI
// compatibility workaround.
#include "shared/lumo/lumo_zqd.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"

#define ZQD_CTRL_FD 0x00000001u
#define ZQD_CTRL_LRST 0x00000008u
#define ZQD_CTRL_SLU 0x00000040u
#define ZQD_CTRL_ILOS 0x00000080u
#define ZQD_CTRL_SPD_100 0x00000100u
#define ZQD_CTRL_SPD_1000 0x00000200u
#define ZQD_CTRL_FRCSPD 0x00000800u
#define ZQD_CTRL_FRCDPX 0x00001000u
#define ZQD_CTRL_SWDPIN0 0x00040000u
#define ZQD_CTRL_SWDPIN1 0x00080000u  // signal detect: clear with light on this family
#define ZQD_CTRL_MDIO 0x00100000u
#define ZQD_CTRL_MDC 0x00200000u
#define ZQD_CTRL_SWDPIO0 0x00400000u
#define ZQD_CTRL_MDIO_DIR 0x01000000u
#define ZQD_CTRL_MDC_DIR 0x02000000u
#define ZQD_CTRL_EXT_PHY_RESET 0x00000010u
#define ZQD_CTRL_EXT_PHY_RESET_DIR 0x00000100u
#define ZQD_CTRL_EXT_SDP_DIR_SHIFT 4
#define ZQD_CTRL_EXT_SDP_DIR_MASK 0x000000F0u
#define ZQD_RCTL_SBP 0x00000004u
#define ZQD_TCTL_PSP 0x00000008u
#define ZQD_RXCW_C 0x20000000u
#define ZQD_STATUS_LU 0x00000002u
#define ZQD_ICR_LSC 0x00000004u
#define ZQD_IMS_ENABLE_MASK 0x0000009Du

#define ZQD_PHY_ID 0x01410C50u
#define ZQE_PHY_ID 0x01410C30u
#define ZQD_MAX_PHY_REG 31
#define ZQD_NVM_INIT_CONTROL2 0x000F
#define ZQD_M88_SPEC_STATUS 17
#define ZQD_M88_PSSR_DPLX 0x2000u
#define ZQD_M88_PSSR_SPEED 0xC000u
#define ZQD_M88_PSSR_1000 0x8000u
#define ZQD_M88_PSSR_100 0x4000u
#define ZQD_M88_TEST_ADDRESS 29
#define ZQD_M88_TEST_DATA 30

// Statistics positions of module 0's record.
#define ZQD_STAT_CRCERRS 0
#define ZQD_STAT_PRC64 20
#define ZQD_STAT_PRC1522 25
#define ZQD_STAT_GPRC 26
#define ZQD_STAT_BPRC 27
#define ZQD_STAT_MPRC 28
#define ZQD_STAT_GORC 30
#define ZQD_STAT_ROC 35

static bool zqd_is_zqd(const lumo_hw* hw) {
    return hw->mac.type == lumo_zqd;
}

static bool zqd_copper(const lumo_hw* hw) {
    return hw->phy.media_type == lumo_media_type_copper;
}

void lumo_init_function_pointers_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_zqd;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_zqd;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_zqd;
}

s32 lumo_init_mac_params_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mac_operations* ops = &mac->ops;
    hw->phy.media_type =
        (hw->device_id == 0x1001 || hw->device_id == 0x1009) ? lumo_media_type_fiber : lumo_media_type_copper;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;

    ops->get_bus_info = lumo_get_bus_info_pci_generic;
    ops->set_lan_id = lumo_set_lan_id_multi_port_pci;
    ops->reset_hw = lumo_reset_hw_zqd;
    ops->init_hw = lumo_init_hw_zqd;
    ops->setup_link = lumo_setup_link_zqd;
    if (zqd_copper(hw)) {
        ops->setup_physical_interface = lumo_setup_copper_link_zqd;
        ops->check_for_link = lumo_check_for_copper_link_zqd;
        ops->get_link_up_info = lumo_get_speed_and_duplex_copper_generic;
    } else {
        ops->setup_physical_interface = lumo_setup_fiber_link_zqd;
        ops->check_for_link = lumo_check_for_fiber_link_zqd;
        ops->get_link_up_info = lumo_get_speed_and_duplex_fiber_serdes_generic;
    }
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->clear_vfta = lumo_clear_vfta_generic;
    ops->write_vfta = lumo_write_vfta_zqd;
    ops->led_on = lumo_led_on_zqd;
    ops->led_off = lumo_led_off_zqd;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_zqd;

    // Only the zqd copper port keeps the workaround.
    if (!(zqd_is_zqd(hw) && zqd_copper(hw))) {
        lumo_set_tbi_compatibility_zqd(hw, false);
    }
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_info* nvm = &hw->nvm;
    nvm->type = lumo_nvm_eeprom_microwire;
    nvm->word_size = 64;
    nvm->delay_usec = 50;
    nvm->address_bits = 6;
    nvm->opcode_bits = 3;
    nvm->ops.read = lumo_read_nvm_microwire;
    nvm->ops.write = lumo_write_nvm_microwire;
    // An access ends with chip select dropped, as on the zqc: a Microwire
    // part takes no new command until chip select falls, so a word read
    // after a write (its write-disable left the part selected) would read
    // as all ones and the write report a failure.
    nvm->ops.release = lumo_stop_nvm;
    nvm->ops.update = lumo_update_nvm_checksum_generic;
    nvm->ops.validate = lumo_validate_nvm_checksum_generic;
    nvm->ops.valid_led_default = lumo_valid_led_default_generic;
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (!zqd_copper(hw)) {
        phy->type = lumo_phy_none;
        return LUMO_SUCCESS;
    }
    lumo_phy_operations* ops = &phy->ops;
    phy->addr = 1;
    phy->autoneg_mask = 0x2F;
    phy->reset_delay_us = 10000;
    phy->type = lumo_phy_m88;

    ops->power_up = lumo_power_up_phy_copper;
    ops->power_down = lumo_power_down_phy_copper;
    ops->check_polarity = lumo_check_polarity_m88;
    ops->commit = lumo_phy_sw_reset_generic;
    ops->force_speed_duplex = lumo_phy_force_speed_duplex_zqd;
    ops->get_cable_length = lumo_get_cable_length_m88;
    ops->get_cfg_done = lumo_get_cfg_done_generic;
    ops->get_info = lumo_get_phy_info_m88;
    if (zqd_is_zqd(hw)) {
        ops->read_reg = lumo_read_phy_reg_zqd;
        ops->write_reg = lumo_write_phy_reg_zqd;
        ops->reset = lumo_phy_hw_reset_zqd;
    } else {
        ops->read_reg = lumo_read_phy_reg_m88;
        ops->write_reg = lumo_write_phy_reg_m88;
        ops->reset = lumo_phy_hw_reset_generic;
    }

    s32 ret_val = LUMO_SUCCESS;
    if (!(zqd_is_zqd(hw) && hw->dev_spec.zqd.init_phy_disabled)) {
        ret_val = lumo_phy_hw_reset(hw);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Resetting PHY during init failed.\n");
            return ret_val;
        }
        lumo_msec_delay(20);
    }
    ret_val = lumo_get_phy_id(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 expected = zqd_is_zqd(hw) ? ZQD_PHY_ID : ZQE_PHY_ID;
    return phy->id == expected ? LUMO_SUCCESS : LUMO_ERR_PHY;
}

// ---- TBI compatibility ----

void lumo_set_tbi_compatibility_zqd(lumo_hw* hw, bool state) {
    LUMO_DEBUG_FUNC();
    if (!zqd_is_zqd(hw)) {
        LUMO_DEBUG_OUT("%s: TBI compatibility workaround for zqd only.\n");
        return;
    }
    if (state) {
        hw->dev_spec.zqd.tbi_compatibility |= LUMO_TBI_COMPATIBILITY_ON;
    } else {
        hw->dev_spec.zqd.tbi_compatibility &= ~LUMO_TBI_COMPATIBILITY_ON;
    }
}

bool lumo_tbi_compatibility_enabled_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!zqd_is_zqd(hw)) {
        LUMO_DEBUG_OUT("%s: TBI compatibility workaround for zqd only.\n");
        return false;
    }
    return (hw->dev_spec.zqd.tbi_compatibility & LUMO_TBI_COMPATIBILITY_ON) != 0;
}

void lumo_set_tbi_sbp_zqd(lumo_hw* hw, bool state) {
    LUMO_DEBUG_FUNC();
    if (state && lumo_tbi_compatibility_enabled_zqd(hw)) {
        hw->dev_spec.zqd.tbi_compatibility |= LUMO_TBI_SBP_ON;
    } else {
        hw->dev_spec.zqd.tbi_compatibility &= ~LUMO_TBI_SBP_ON;
    }
}

bool lumo_tbi_sbp_enabled_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!zqd_is_zqd(hw)) {
        LUMO_DEBUG_OUT("%s: TBI compatibility workaround for zqd only.\n");
        return false;
    }
    return (hw->dev_spec.zqd.tbi_compatibility & LUMO_TBI_SBP_ON) != 0;
}

void lumo_disable_init_phy_zqd(lumo_hw* hw, bool disable) {
    LUMO_DEBUG_FUNC();
    if (!zqd_is_zqd(hw)) {
        return;
    }
    hw->dev_spec.zqd.init_phy_disabled = disable ? 1 : 0;
}

// A counter taken down only while it has something to give: at 0 it would
// wrap to the largest value.
static void zqd_count_down(u64* counter) {
    if (*counter != 0) {
        (*counter)--;
    }
}

void lumo_tbi_adjust_stats_zqd(lumo_hw* hw, u64* stats, u32 frame_len, const u8* mac_addr, u32 max_frame_size) {
    LUMO_DEBUG_FUNC();
    if (stats == nullptr || mac_addr == nullptr || frame_len == 0 || !lumo_tbi_sbp_enabled_zqd(hw)) {
        return;
    }
    // The frame was counted as bad with its extra byte.
    const u32 length = frame_len - 1;
    zqd_count_down(&stats[ZQD_STAT_CRCERRS]);
    stats[ZQD_STAT_GPRC]++;
    stats[ZQD_STAT_GORC] += length;

    bool broadcast = true;
    for (u32 i = 0; i < LUMO_ETH_ADDR_LEN; i++) {
        broadcast = broadcast && mac_addr[i] == 0xFF;
    }
    if (broadcast) {
        stats[ZQD_STAT_BPRC]++;
    } else if (mac_addr[0] & 0x01) {
        stats[ZQD_STAT_MPRC]++;
    }
    if (length == max_frame_size) {
        zqd_count_down(&stats[ZQD_STAT_ROC]);
    }
    // At a bucket's upper edge the frame moves one bucket down.
    static const u32 edges[] = {64, 127, 255, 511, 1023};
    for (u32 i = 0; i < sizeof(edges) / sizeof(edges[0]); i++) {
        if (length == edges[i]) {
            stats[ZQD_STAT_PRC64 + i]++;
            zqd_count_down(&stats[ZQD_STAT_PRC64 + i + 1]);
        }
    }
    if (length == 1522) {
        stats[ZQD_STAT_PRC1522]++;
    }
}

// ---- Bit-banged PHY access ----

// One clock edge: CTRL written, flushed, 10 us.
static void zqd_mdi_edge(lumo_hw* hw, u32* ctrl, bool high) {
    *ctrl = high ? (*ctrl | ZQD_CTRL_MDC) : (*ctrl & ~ZQD_CTRL_MDC);
    lumo_write_reg(hw, LUMO_CTRL, *ctrl);
    lumo_write_flush(hw);
    lumo_usec_delay(10);
}

void lumo_raise_mdi_clk_zqd(lumo_hw* hw, u32* ctrl) {
    zqd_mdi_edge(hw, ctrl, true);
}

void lumo_lower_mdi_clk_zqd(lumo_hw* hw, u32* ctrl) {
    zqd_mdi_edge(hw, ctrl, false);
}

void lumo_shift_out_mdi_bits_zqd(lumo_hw* hw, u32 data, u16 count) {
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl |= ZQD_CTRL_MDIO_DIR | ZQD_CTRL_MDC_DIR;
    for (u32 mask = count > 0 ? (1u << (count - 1)) : 0; mask != 0; mask >>= 1) {
        ctrl = (data & mask) ? (ctrl | ZQD_CTRL_MDIO) : (ctrl & ~ZQD_CTRL_MDIO);
        lumo_write_reg(hw, LUMO_CTRL, ctrl);
        lumo_write_flush(hw);
        lumo_usec_delay(10);
        lumo_raise_mdi_clk_zqd(hw, &ctrl);
        lumo_lower_mdi_clk_zqd(hw, &ctrl);
    }
}

s32 lumo_write_phy_reg_zqd(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    if (offset > ZQD_MAX_PHY_REG) {
        LUMO_DEBUG_OUT("%s: PHY Address %d is out of range\n", offset);
        return LUMO_ERR_PARAM;
    }
    lumo_shift_out_mdi_bits_zqd(hw, 0xFFFFFFFFu, 32);
    const u32 frame = ((((hw->phy.addr & 0x1Fu) << 7) | 0x5002u | (offset << 2)) << 16) | data;
    lumo_shift_out_mdi_bits_zqd(hw, frame, 32);
    return LUMO_SUCCESS;
}

s32 lumo_read_phy_reg_zqd(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    if (offset > ZQD_MAX_PHY_REG) {
        LUMO_DEBUG_OUT("%s: PHY Address %d is out of range\n", offset);
        return LUMO_ERR_PARAM;
    }
    lumo_shift_out_mdi_bits_zqd(hw, 0xFFFFFFFFu, 32);
    lumo_shift_out_mdi_bits_zqd(hw, 0x1800u | ((hw->phy.addr & 0x1Fu) << 5) | offset, 14);

    // The PHY drives the data pin from here.
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl &= ~(ZQD_CTRL_MDIO_DIR | ZQD_CTRL_MDIO);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    lumo_write_flush(hw);
    lumo_raise_mdi_clk_zqd(hw, &ctrl);
    lumo_lower_mdi_clk_zqd(hw, &ctrl);

    u16 value = 0;
    for (u32 i = 0; i < 16; i++) {
        value = static_cast<u16>(value << 1);
        lumo_raise_mdi_clk_zqd(hw, &ctrl);
        if (lumo_read_reg(hw, LUMO_CTRL) & ZQD_CTRL_MDIO) {
            value |= 1;
        }
        lumo_lower_mdi_clk_zqd(hw, &ctrl);
    }
    lumo_raise_mdi_clk_zqd(hw, &ctrl);
    lumo_lower_mdi_clk_zqd(hw, &ctrl);
    *data = value;
    return LUMO_SUCCESS;
}

s32 lumo_phy_hw_reset_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl_ext = lumo_read_reg(hw, LUMO_CTRL_EXT);
    ctrl_ext |= ZQD_CTRL_EXT_PHY_RESET_DIR;
    ctrl_ext &= ~ZQD_CTRL_EXT_PHY_RESET;
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext);
    lumo_write_flush(hw);
    lumo_msec_delay(10);
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext | ZQD_CTRL_EXT_PHY_RESET);
    lumo_write_flush(hw);
    lumo_usec_delay(150);
    return hw->phy.ops.get_cfg_done != nullptr ? hw->phy.ops.get_cfg_done(hw) : LUMO_SUCCESS;
}

// ---- Link ----

s32 lumo_config_mac_to_phy_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    u16 phy_data = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, ZQD_M88_SPEC_STATUS, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ctrl |= ZQD_CTRL_FRCSPD | ZQD_CTRL_FRCDPX;
    ctrl &= ~(ZQD_CTRL_FD | ZQD_CTRL_ILOS | ZQD_CTRL_SPD_100 | ZQD_CTRL_SPD_1000);
    if (phy_data & ZQD_M88_PSSR_DPLX) {
        ctrl |= ZQD_CTRL_FD;
    }
    lumo_config_collision_dist_generic(hw);
    if ((phy_data & ZQD_M88_PSSR_SPEED) == ZQD_M88_PSSR_1000) {
        ctrl |= ZQD_CTRL_SPD_1000;
    } else if ((phy_data & ZQD_M88_PSSR_SPEED) == ZQD_M88_PSSR_100) {
        ctrl |= ZQD_CTRL_SPD_100;
    }
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    return LUMO_SUCCESS;
}

s32 lumo_polarity_reversal_workaround_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.write_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    // Disable the transmitter on the PHY's test page ...
    s32 ret_val = lumo_write_phy_reg(hw, ZQD_M88_TEST_ADDRESS, 0x0019);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_write_phy_reg(hw, ZQD_M88_TEST_DATA, 0xFFFF);
    }
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_write_phy_reg(hw, ZQD_M88_TEST_ADDRESS, 0x0000);
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // ... until the link is down ...
    for (u32 i = 0; i < 20; i++) {
        u16 status = 0;
        ret_val = lumo_read_phy_reg(hw, LUMO_PHY_STATUS, &status);
        if (ret_val == LUMO_SUCCESS) {
            ret_val = lumo_read_phy_reg(hw, LUMO_PHY_STATUS, &status);
        }
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        if ((status & ~LUMO_MII_SR_LINK_STATUS) == 0) {
            break;
        }
        lumo_msec_delay(100);
    }
    lumo_msec_delay(1000);
    // ... then bring it back in steps.
    static const struct {
        u32 reg;
        u16 value;
        u32 wait_ms;
    } steps[] = {
        {ZQD_M88_TEST_ADDRESS, 0x0019, 50}, {ZQD_M88_TEST_DATA, 0xFFF0, 50},   {ZQD_M88_TEST_DATA, 0xFF00, 50},
        {ZQD_M88_TEST_DATA, 0x0000, 0},     {ZQD_M88_TEST_ADDRESS, 0x0000, 0},
    };
    for (const auto& step : steps) {
        ret_val = lumo_write_phy_reg(hw, step.reg, step.value);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        if (step.wait_ms != 0) {
            lumo_msec_delay(step.wait_ms);
        }
    }
    u8 link = 0;
    return lumo_phy_has_link_generic(hw, 20, 100000, &link);
}

s32 lumo_phy_force_speed_duplex_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_phy_force_speed_duplex_m88(hw);
    if (ret_val == LUMO_SUCCESS && !hw->mac.autoneg && (hw->mac.forced_speed_duplex & 0x3)) {
        return lumo_polarity_reversal_workaround_zqd(hw);
    }
    return ret_val;
}

s32 lumo_setup_copper_link_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL) | ZQD_CTRL_SLU;
    s32 ret_val = LUMO_SUCCESS;
    if (zqd_is_zqd(hw)) {
        lumo_write_reg(hw, LUMO_CTRL, ctrl | ZQD_CTRL_FRCSPD | ZQD_CTRL_FRCDPX);
        ret_val = lumo_phy_hw_reset(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        hw->phy.reset_disable = 0;
    } else {
        lumo_write_reg(hw, LUMO_CTRL, ctrl & ~(ZQD_CTRL_FRCSPD | ZQD_CTRL_FRCDPX));
    }

    ret_val = lumo_copper_link_setup_m88(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (hw->mac.autoneg) {
        ret_val = lumo_copper_link_autoneg(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    } else {
        LUMO_DEBUG_OUT("%s: Forcing Speed and Duplex\n");
        ret_val = lumo_phy_force_speed_duplex_zqd(hw);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error Forcing Speed and Duplex\n");
            return ret_val;
        }
    }

    u8 link = 0;
    ret_val = lumo_phy_has_link_generic(hw, 10, 10, &link);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!link) {
        LUMO_DEBUG_OUT("%s: Unable to establish link!!!\n");
        return LUMO_SUCCESS;
    }
    LUMO_DEBUG_OUT("%s: Valid link established!!!\n");
    if (zqd_is_zqd(hw)) {
        ret_val = lumo_config_mac_to_phy_zqd(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    } else {
        lumo_config_collision_dist_generic(hw);
    }
    return lumo_config_fc_after_link_up_generic(hw);
}

s32 lumo_setup_fiber_link_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    lumo_config_collision_dist_generic(hw);
    const s32 ret_val = lumo_commit_fc_settings_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    LUMO_DEBUG_OUT("%s: Auto-negotiation enabled\n");
    lumo_write_reg(hw, LUMO_CTRL, ctrl & ~ZQD_CTRL_LRST);
    lumo_write_flush(hw);
    lumo_msec_delay(1);
    // This family's signal pin is high without light.
    if (lumo_read_reg(hw, LUMO_CTRL) & ZQD_CTRL_SWDPIN1) {
        LUMO_DEBUG_OUT("%s: No signal detected\n");
        return LUMO_SUCCESS;
    }
    return lumo_poll_fiber_serdes_link_generic(hw);
}

s32 lumo_check_for_fiber_link_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    const u32 status = lumo_read_reg(hw, LUMO_STATUS);
    const u32 rxcw = lumo_read_reg(hw, LUMO_RXCW);
    if (!(ctrl & ZQD_CTRL_SWDPIN1) && !(status & ZQD_STATUS_LU) && !(rxcw & ZQD_RXCW_C)) {
        return lumo_force_fiber_serdes_link(hw, ctrl, __func__);
    }
    if ((ctrl & ZQD_CTRL_SLU) && (rxcw & ZQD_RXCW_C)) {
        lumo_unforce_fiber_serdes_link(hw, ctrl, __func__);
    }
    return LUMO_SUCCESS;
}

s32 lumo_check_for_copper_link_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    if (!mac->get_link_status) {
        return LUMO_SUCCESS;
    }
    u8 link = 0;
    s32 ret_val = lumo_phy_has_link_generic(hw, 1, 0, &link);
    if (ret_val != LUMO_SUCCESS || !link) {
        return ret_val;
    }
    mac->get_link_status = 0;
    (void)lumo_check_downshift_generic(hw);

    if (!mac->autoneg) {
        if (mac->forced_speed_duplex & 0x3) {
            // The workaround toggles the link: its change is not news.
            lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
            ret_val = lumo_polarity_reversal_workaround_zqd(hw);
            const u32 icr = lumo_read_reg(hw, LUMO_ICR);
            lumo_write_reg(hw, LUMO_ICS, icr & ~ZQD_ICR_LSC);
            lumo_write_reg(hw, LUMO_IMS, ZQD_IMS_ENABLE_MASK);
        }
        return LUMO_ERR_CONFIG;
    }

    if (zqd_is_zqd(hw)) {
        ret_val = lumo_config_mac_to_phy_zqd(hw);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error configuring MAC to PHY settings\n");
            return ret_val;
        }
    } else {
        lumo_config_collision_dist_generic(hw);
    }
    const s32 fc_ret_val = lumo_config_fc_after_link_up_generic(hw);
    if (fc_ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error configuring flow control\n");
    }

    if (lumo_tbi_compatibility_enabled_zqd(hw)) {
        u16 speed = 0;
        u16 duplex = 0;
        ret_val =
            mac->ops.get_link_up_info != nullptr ? mac->ops.get_link_up_info(hw, &speed, &duplex) : LUMO_ERR_CONFIG;
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error getting link speed and duplex\n");
            return ret_val;
        }
        const bool sbp = lumo_tbi_sbp_enabled_zqd(hw);
        if (speed == 1000 && !sbp) {
            lumo_set_tbi_sbp_zqd(hw, true);
            lumo_write_reg(hw, LUMO_RCTL, lumo_read_reg(hw, LUMO_RCTL) | ZQD_RCTL_SBP);
        } else if (speed != 1000 && sbp) {
            lumo_set_tbi_sbp_zqd(hw, false);
            lumo_write_reg(hw, LUMO_RCTL, lumo_read_reg(hw, LUMO_RCTL) & ~ZQD_RCTL_SBP);
        }
    }
    return fc_ret_val;
}

s32 lumo_setup_link_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (zqd_is_zqd(hw)) {
        u16 word = 0;
        const s32 ret_val = lumo_read_nvm(hw, ZQD_NVM_INIT_CONTROL2, 1, &word);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: NVM Read Error\n");
            return LUMO_ERR_NVM;
        }
        // The four software-pin directions, and nothing else.
        lumo_write_reg(hw, LUMO_CTRL_EXT,
                       (static_cast<u32>(word) & ZQD_CTRL_EXT_SDP_DIR_MASK) << ZQD_CTRL_EXT_SDP_DIR_SHIFT);
    }
    return lumo_setup_link_generic(hw);
}

// ---- MAC ----

s32 lumo_init_hw_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg(hw, LUMO_VET, 0);
    if (hw->mac.ops.clear_vfta != nullptr) {
        hw->mac.ops.clear_vfta(hw);
    }
    lumo_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < hw->mac.mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
        lumo_write_flush(hw);
    }
    lumo_pcix_mmrbc_workaround_generic(hw);
    const s32 ret_val = lumo_setup_link(hw);
    lumo_clear_hw_cntrs_zqd(hw);
    return ret_val;
}

s32 lumo_reset_hw_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, ZQD_TCTL_PSP);
    lumo_write_flush(hw);
    lumo_set_tbi_sbp_zqd(hw, false);
    lumo_msec_delay(10);

    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    LUMO_DEBUG_OUT("%s: Issuing a global reset to zqd/zqe MAC\n");
    if (zqd_is_zqd(hw)) {
        lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    } else {
        // The zqe takes its reset through the I/O window.
        _OxaLumoWriteMacRegPortIo(hw->back, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    }
    lumo_reload_nvm(hw);
    lumo_msec_delay(2);
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);
    return LUMO_SUCCESS;
}

void lumo_write_vfta_zqd(lumo_hw* hw, u32 index, u32 value) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type == lumo_zqe && (index & 1)) {
        // An odd entry written alone corrupts the even one before it.
        const u32 saved = lumo_read_reg_array(hw, LUMO_VFTA, index - 1);
        lumo_write_reg_array(hw, LUMO_VFTA, index, value);
        lumo_write_flush(hw);
        lumo_write_reg_array(hw, LUMO_VFTA, index - 1, saved);
        lumo_write_flush(hw);
        return;
    }
    lumo_write_vfta_generic(hw, index, value);
}

// The zqe copper board wires its LED the other way round.
static bool zqd_led_inverted(const lumo_hw* hw) {
    return hw->mac.type == lumo_zqe && zqd_copper(hw);
}

s32 lumo_led_on_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL) | ZQD_CTRL_SWDPIO0;
    ctrl = zqd_led_inverted(hw) ? (ctrl & ~ZQD_CTRL_SWDPIN0) : (ctrl | ZQD_CTRL_SWDPIN0);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    return LUMO_SUCCESS;
}

s32 lumo_led_off_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL) | ZQD_CTRL_SWDPIO0;
    ctrl = zqd_led_inverted(hw) ? (ctrl | ZQD_CTRL_SWDPIN0) : (ctrl & ~ZQD_CTRL_SWDPIN0);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    return LUMO_SUCCESS;
}

void lumo_clear_hw_cntrs_zqd(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    static const u32 counters[] = {LUMO_PRC64,    LUMO_PRC127, LUMO_PRC255, LUMO_PRC511,  LUMO_PRC1023, LUMO_PRC1522,
                                   LUMO_PTC64,    LUMO_PTC127, LUMO_PTC255, LUMO_PTC511,  LUMO_PTC1023, LUMO_PTC1522,
                                   LUMO_ALGNERRC, LUMO_RXERRC, LUMO_TNCRS,  LUMO_CEXTERR, LUMO_TSCTC,   LUMO_TSCTFC};
    lumo_clear_hw_cntrs_base_generic(hw);
    for (u32 offset : counters) {
        (void)lumo_read_reg(hw, offset);
    }
}
