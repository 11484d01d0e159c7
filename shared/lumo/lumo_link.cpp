// Generic link set-up and flow control.
#include "shared/lumo/lumo_link.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"

// ---- Registers and bits ----

// The IEEE 802.3 MAC-control pause frame: 01-80-C2-00-00-01, EtherType 0x8808.
#define LUMO_FLOW_CONTROL_ADDRESS_LOW 0x00C28001u
#define LUMO_FLOW_CONTROL_ADDRESS_HIGH 0x00000100u
#define LUMO_FLOW_CONTROL_TYPE 0x00008808u

#define LUMO_CTRL_FD 0x00000001u
#define LUMO_CTRL_LRST 0x00000008u
#define LUMO_CTRL_SLU 0x00000040u
#define LUMO_CTRL_SWDPIN1 0x00080000u  // optical signal detect of fiber ports
#define LUMO_CTRL_RFCE 0x08000000u
#define LUMO_CTRL_TFCE 0x10000000u
#define LUMO_STATUS_FD 0x00000001u
#define LUMO_STATUS_LU 0x00000002u
#define LUMO_STATUS_SPEED_100 0x00000040u
#define LUMO_STATUS_SPEED_1000 0x00000080u
#define LUMO_TXCW_ANE 0x80000000u
#define LUMO_RXCW_IV 0x08000000u  // invalid code words
#define LUMO_RXCW_C 0x20000000u   // /C/ ordered sets received
#define LUMO_RXCW_SYNCH 0x40000000u
#define LUMO_FCRTL_XONE 0x80000000u

#define LUMO_NVM_INIT_CONTROL2_REG 0x000F
#define LUMO_NVM_WORD0F_PAUSE_MASK 0x3000u
#define LUMO_NVM_WORD0F_ASM_DIR 0x2000u

#define LUMO_NWAY_AR_PAUSE 0x0400u
#define LUMO_NWAY_AR_ASM_DIR 0x0800u
#define LUMO_NWAY_LPAR_PAUSE 0x0400u
#define LUMO_NWAY_LPAR_ASM_DIR 0x0800u

#define LUMO_FIBER_LINK_UP_LIMIT 50  // 10 ms apart

// ---- Set-up ----

s32 lumo_setup_link_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // Firmware that blocks PHY resets also owns the link.
    if (lumo_check_reset_block(hw) != LUMO_SUCCESS) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = LUMO_SUCCESS;
    if (hw->fc.requested_mode == lumo_fc_default) {
        ret_val = lumo_set_default_fc_generic(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    hw->fc.current_mode = hw->fc.requested_mode;
    LUMO_DEBUG_OUT("%s: After fix-ups FlowControl is now = %x\n", hw->fc.current_mode);

    ret_val = hw->mac.ops.setup_physical_interface != nullptr ? hw->mac.ops.setup_physical_interface(hw) : LUMO_SUCCESS;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    LUMO_DEBUG_OUT("%s: Initializing the Flow Control address, type and timer regs\n");
    lumo_write_reg(hw, LUMO_FCT, LUMO_FLOW_CONTROL_TYPE);
    lumo_write_reg(hw, LUMO_FCAH, LUMO_FLOW_CONTROL_ADDRESS_HIGH);
    lumo_write_reg(hw, LUMO_FCAL, LUMO_FLOW_CONTROL_ADDRESS_LOW);
    lumo_write_reg(hw, LUMO_FCTTV, hw->fc.pause_time);
    return lumo_set_fc_watermarks_generic(hw);
}

s32 lumo_set_default_fc_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 nvm_data = 0;
    const s32 ret_val = lumo_read_nvm(hw, LUMO_NVM_INIT_CONTROL2_REG, 1, &nvm_data);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Read Error\n");
        hw->fc.requested_mode = lumo_fc_full;
        return ret_val;
    }
    if ((nvm_data & LUMO_NVM_WORD0F_PAUSE_MASK) == 0) {
        hw->fc.requested_mode = lumo_fc_none;
    } else if ((nvm_data & LUMO_NVM_WORD0F_PAUSE_MASK) == LUMO_NVM_WORD0F_ASM_DIR) {
        hw->fc.requested_mode = lumo_fc_tx_pause;
    } else {
        hw->fc.requested_mode = lumo_fc_full;
    }
    return LUMO_SUCCESS;
}

s32 lumo_set_fc_watermarks_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 fcrtl = 0;
    u32 fcrth = 0;
    // The thresholds matter only when this port sends pause frames.
    if (hw->fc.current_mode & lumo_fc_tx_pause) {
        fcrtl = hw->fc.low_water;
        if (hw->fc.send_xon) {
            fcrtl |= LUMO_FCRTL_XONE;
        }
        fcrth = hw->fc.high_water;
    }
    lumo_write_reg(hw, LUMO_FCRTL, fcrtl);
    lumo_write_reg(hw, LUMO_FCRTH, fcrth);
    return LUMO_SUCCESS;
}

s32 lumo_commit_fc_settings_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // Our abilities in the configuration word: bit 5 full duplex, bits 7-8
    // the pause abilities (symmetric and asymmetric).
    u32 txcw = 0;
    switch (hw->fc.current_mode) {
    case lumo_fc_none:
        txcw = LUMO_TXCW_ANE | 0x020u;
        break;
    case lumo_fc_rx_pause:
    case lumo_fc_full:
        // Receive-only pause cannot be advertised: ask for both and let the
        // MAC ignore the partner's pause frames it should not honour.
        txcw = LUMO_TXCW_ANE | 0x1A0u;
        break;
    case lumo_fc_tx_pause:
        txcw = LUMO_TXCW_ANE | 0x120u;
        break;
    default:
        LUMO_DEBUG_OUT("%s: Flow control param set incorrectly\n");
        return LUMO_ERR_CONFIG;
    }
    lumo_write_reg(hw, LUMO_TXCW, txcw);
    hw->mac.txcw = txcw;
    return LUMO_SUCCESS;
}

s32 lumo_force_mac_fc_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    LUMO_DEBUG_OUT("%s: hw->fc.current_mode = %u\n", hw->fc.current_mode);
    switch (hw->fc.current_mode) {
    case lumo_fc_none:
        ctrl &= ~(LUMO_CTRL_TFCE | LUMO_CTRL_RFCE);
        break;
    case lumo_fc_rx_pause:
        ctrl &= ~LUMO_CTRL_TFCE;
        ctrl |= LUMO_CTRL_RFCE;
        break;
    case lumo_fc_tx_pause:
        ctrl &= ~LUMO_CTRL_RFCE;
        ctrl |= LUMO_CTRL_TFCE;
        break;
    case lumo_fc_full:
        ctrl |= LUMO_CTRL_TFCE | LUMO_CTRL_RFCE;
        break;
    default:
        LUMO_DEBUG_OUT("%s: Flow control param set incorrectly\n");
        return LUMO_ERR_CONFIG;
    }
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    return LUMO_SUCCESS;
}

s32 lumo_force_mac_fc(lumo_hw* hw) {
    return lumo_force_mac_fc_generic(hw);
}

s32 lumo_config_fc_after_link_up_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    const u32 media = hw->phy.media_type;
    const bool copper = media == lumo_media_type_copper;
    const bool fiber_or_serdes = media == lumo_media_type_fiber || media == lumo_media_type_internal_serdes;

    // A forced link (fiber or serdes after failed negotiation) and a copper
    // port take the mode as set until negotiation says otherwise.
    s32 ret_val = LUMO_SUCCESS;
    if ((mac->autoneg_failed && fiber_or_serdes) || (!mac->autoneg_failed && copper)) {
        ret_val = lumo_force_mac_fc_generic(hw);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error forcing flow control settings\n");
            return ret_val;
        }
    } else if (!mac->autoneg_failed) {
        return LUMO_SUCCESS;
    }
    if (!copper || !mac->autoneg) {
        return LUMO_SUCCESS;
    }

    // The status register latches: the second read is the current state.
    u16 mii_status = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PHY_STATUS, &mii_status);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_read_phy_reg(hw, LUMO_PHY_STATUS, &mii_status);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!(mii_status & LUMO_MII_SR_AUTONEG_COMPLETE)) {
        LUMO_DEBUG_OUT("%s: Copper PHY and Auto Neg has not completed.\n");
        return LUMO_SUCCESS;
    }

    u16 adv = 0;
    u16 lp = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PHY_AUTONEG_ADV, &adv);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_read_phy_reg(hw, LUMO_PHY_LP_ABILITY, &lp);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    // IEEE 802.3 annex 28B pause resolution.
    const bool own_pause = (adv & LUMO_NWAY_AR_PAUSE) != 0;
    const bool own_asm = (adv & LUMO_NWAY_AR_ASM_DIR) != 0;
    const bool lp_pause = (lp & LUMO_NWAY_LPAR_PAUSE) != 0;
    const bool lp_asm = (lp & LUMO_NWAY_LPAR_ASM_DIR) != 0;
    if (own_pause && lp_pause) {
        if (hw->fc.requested_mode == lumo_fc_full) {
            hw->fc.current_mode = lumo_fc_full;
            LUMO_DEBUG_OUT("%s: Flow Control = FULL.\r\n");
        } else {
            hw->fc.current_mode = lumo_fc_rx_pause;
            LUMO_DEBUG_OUT("%s: Flow Control = Rx PAUSE frames only.\r\n");
        }
    } else if (!own_pause && own_asm && lp_pause && lp_asm) {
        hw->fc.current_mode = lumo_fc_tx_pause;
        LUMO_DEBUG_OUT("%s: Flow Control = Tx PAUSE frames only.\r\n");
    } else if (own_pause && own_asm && !lp_pause && lp_asm) {
        hw->fc.current_mode = lumo_fc_rx_pause;
        LUMO_DEBUG_OUT("%s: Flow Control = Rx PAUSE frames only.\r\n");
    } else {
        hw->fc.current_mode = lumo_fc_none;
        LUMO_DEBUG_OUT("%s: Flow Control = NONE.\r\n");
    }

    u16 speed = 0;
    u16 duplex = 0;
    ret_val = lumo_get_speed_and_duplex(hw, &speed, &duplex);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error getting link speed and duplex\n");
        return ret_val;
    }
    // Pause frames are a full-duplex mechanism.
    if (duplex == LUMO_HALF_DUPLEX) {
        hw->fc.current_mode = lumo_fc_none;
    }

    ret_val = lumo_force_mac_fc_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error forcing flow control settings\n");
    }
    return ret_val;
}

// ---- Fiber and internal serdes ----

s32 lumo_setup_fiber_serdes_link_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    lumo_config_collision_dist(hw);
    s32 ret_val = lumo_commit_fc_settings_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    LUMO_DEBUG_OUT("%s: Auto-negotiation enabled\n");
    lumo_write_reg(hw, LUMO_CTRL, ctrl & ~LUMO_CTRL_LRST);
    lumo_write_flush(hw);
    lumo_msec_delay(1);

    // A fiber port without light has nobody to negotiate with; later link
    // checks pick it up.
    if (hw->phy.media_type != lumo_media_type_internal_serdes) {
        ctrl = lumo_read_reg(hw, LUMO_CTRL);
        if (!(ctrl & LUMO_CTRL_SWDPIN1)) {
            LUMO_DEBUG_OUT("%s: No signal detected\n");
            return LUMO_SUCCESS;
        }
    }
    return lumo_poll_fiber_serdes_link_generic(hw);
}

s32 lumo_poll_fiber_serdes_link_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    for (u32 i = 0; i < LUMO_FIBER_LINK_UP_LIMIT; i++) {
        lumo_msec_delay(10);
        if (lumo_read_reg(hw, LUMO_STATUS) & LUMO_STATUS_LU) {
            mac->autoneg_failed = 0;
            LUMO_DEBUG_OUT("%s: Valid Link Found\n");
            return LUMO_SUCCESS;
        }
    }
    LUMO_DEBUG_OUT("%s: Never got a valid link from auto-neg!!!\n");
    // The link check forces the link up when the partner does not negotiate.
    mac->autoneg_failed = 1;
    const s32 ret_val = lumo_check_for_link(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error while checking for link\n");
        return ret_val;
    }
    mac->autoneg_failed = 0;
    return LUMO_SUCCESS;
}

// ---- Link checks ----

s32 lumo_check_for_copper_link_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    // Nothing changed since the last check (no interrupt said so).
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

    // A forced link leaves nothing to resolve.
    if (!mac->autoneg) {
        return LUMO_ERR_CONFIG;
    }
    lumo_config_collision_dist(hw);
    ret_val = lumo_config_fc_after_link_up_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error configuring flow control\n");
    }
    return ret_val;
}

// Without link and without /C/ from the partner, the second look forces
// the link up (the partner does not negotiate). `caller` names the check
// in the messages.
s32 lumo_force_fiber_serdes_link(lumo_hw* hw, u32 ctrl, const char* caller) {
    lumo_mac_info* mac = &hw->mac;
    if (!mac->autoneg_failed) {
        mac->autoneg_failed = 1;
        return LUMO_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: NOT RXing /C/, disable AutoNeg and force link.\n", caller);
    lumo_write_reg(hw, LUMO_TXCW, mac->txcw & ~LUMO_TXCW_ANE);
    lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_SLU | LUMO_CTRL_FD);
    const s32 ret_val = lumo_config_fc_after_link_up_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: Error configuring flow control\n", caller);
    }
    return ret_val;
}

// /C/ while the link is forced: the partner negotiates again.
void lumo_unforce_fiber_serdes_link(lumo_hw* hw, u32 ctrl, const char* caller) {
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: RXing /C/, enable AutoNeg and stop forcing link.\n", caller);
    lumo_write_reg(hw, LUMO_TXCW, hw->mac.txcw);
    lumo_write_reg(hw, LUMO_CTRL, ctrl & ~LUMO_CTRL_SLU);
    hw->mac.serdes_has_link = 1;
}

s32 lumo_check_for_fiber_link_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    const u32 status = lumo_read_reg(hw, LUMO_STATUS);
    const u32 rxcw = lumo_read_reg(hw, LUMO_RXCW);

    if ((ctrl & LUMO_CTRL_SWDPIN1) && !(status & LUMO_STATUS_LU) && !(rxcw & LUMO_RXCW_C)) {
        return lumo_force_fiber_serdes_link(hw, ctrl, __func__);
    }
    if ((ctrl & LUMO_CTRL_SLU) && (rxcw & LUMO_RXCW_C)) {
        lumo_unforce_fiber_serdes_link(hw, ctrl, __func__);
    }
    return LUMO_SUCCESS;
}

s32 lumo_check_for_serdes_link_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    const u32 status = lumo_read_reg(hw, LUMO_STATUS);
    u32 rxcw = lumo_read_reg(hw, LUMO_RXCW);

    if (!(status & LUMO_STATUS_LU) && !(rxcw & LUMO_RXCW_C)) {
        if (!mac->autoneg_failed) {
            mac->autoneg_failed = 1;
            return LUMO_SUCCESS;
        }
        const s32 ret_val = lumo_force_fiber_serdes_link(hw, ctrl, __func__);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    } else if ((ctrl & LUMO_CTRL_SLU) && (rxcw & LUMO_RXCW_C)) {
        lumo_unforce_fiber_serdes_link(hw, ctrl, __func__);
    } else if (!(lumo_read_reg(hw, LUMO_TXCW) & LUMO_TXCW_ANE)) {
        // Forced: the link is good while the receiver stays synchronised.
        lumo_usec_delay(10);
        rxcw = lumo_read_reg(hw, LUMO_RXCW);
        if (!(rxcw & LUMO_RXCW_SYNCH)) {
            mac->serdes_has_link = 0;
            LUMO_DEBUG_OUT("%s: SERDES: Link down - force failed.\n");
        } else if (!(rxcw & LUMO_RXCW_IV)) {
            mac->serdes_has_link = 1;
            LUMO_DEBUG_OUT("%s: SERDES: Link up - forced.\n");
        }
    }

    if (lumo_read_reg(hw, LUMO_TXCW) & LUMO_TXCW_ANE) {
        if (!(lumo_read_reg(hw, LUMO_STATUS) & LUMO_STATUS_LU)) {
            mac->serdes_has_link = 0;
            LUMO_DEBUG_OUT("%s: SERDES: Link down - autoneg failed\n");
        } else {
            lumo_usec_delay(10);
            rxcw = lumo_read_reg(hw, LUMO_RXCW);
            if (!(rxcw & LUMO_RXCW_SYNCH)) {
                mac->serdes_has_link = 0;
                LUMO_DEBUG_OUT("%s: SERDES: Link down - no sync.\n");
            } else if (rxcw & LUMO_RXCW_IV) {
                mac->serdes_has_link = 0;
                LUMO_DEBUG_OUT("%s: SERDES: Link down - invalidcodewords detected in autoneg.\n");
            } else {
                mac->serdes_has_link = 1;
                LUMO_DEBUG_OUT("%s: SERDES: Link up - autoneg completed sucessfully.\n");
            }
        }
    }
    return LUMO_SUCCESS;
}

// ---- Speed and duplex ----

s32 lumo_get_speed_and_duplex_copper_generic(lumo_hw* hw, u16* speed, u16* duplex) {
    LUMO_DEBUG_FUNC();
    if (speed == nullptr || duplex == nullptr) {
        return LUMO_ERR_PARAM;
    }
    const u32 status = lumo_read_reg(hw, LUMO_STATUS);
    if (status & LUMO_STATUS_SPEED_1000) {
        *speed = 1000;
        LUMO_DEBUG_OUT("%s: 1000 Mbs, ");
    } else if (status & LUMO_STATUS_SPEED_100) {
        *speed = 100;
        LUMO_DEBUG_OUT("%s: 100 Mbs, ");
    } else {
        *speed = 10;
        LUMO_DEBUG_OUT("%s: 10 Mbs, ");
    }
    if (status & LUMO_STATUS_FD) {
        *duplex = LUMO_FULL_DUPLEX;
        LUMO_DEBUG_OUT("%s: Full Duplex\n");
    } else {
        *duplex = LUMO_HALF_DUPLEX;
        LUMO_DEBUG_OUT("%s: Half Duplex\n");
    }
    return LUMO_SUCCESS;
}

s32 lumo_get_speed_and_duplex_fiber_serdes_generic(lumo_hw* hw, u16* speed, u16* duplex) {
    (void)hw;
    LUMO_DEBUG_FUNC();
    if (speed == nullptr || duplex == nullptr) {
        return LUMO_ERR_PARAM;
    }
    *speed = 1000;
    *duplex = LUMO_FULL_DUPLEX;
    return LUMO_SUCCESS;
}
