// Copper link set-up and the PHY model operations.
#include "shared/lumo/lumo_copper.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"

// ---- Registers and bits ----

#define LUMO_CTRL_FD 0x00000001u
#define LUMO_CTRL_ASDE 0x00000020u  // automatic speed detection
#define LUMO_CTRL_SPD_SEL 0x00000300u
#define LUMO_CTRL_SPD_100 0x00000100u
#define LUMO_CTRL_FRCSPD 0x00000800u
#define LUMO_CTRL_FRCDPX 0x00001000u

// Advertisement (register 4) and 1000BASE-T control (register 9).
#define LUMO_NWAY_AR_10T_HD_CAPS 0x0020u
#define LUMO_NWAY_AR_10T_FD_CAPS 0x0040u
#define LUMO_NWAY_AR_100TX_HD_CAPS 0x0080u
#define LUMO_NWAY_AR_100TX_FD_CAPS 0x0100u
#define LUMO_NWAY_AR_PAUSE 0x0400u
#define LUMO_NWAY_AR_ASM_DIR 0x0800u
#define LUMO_CR_1000T_HD_CAPS 0x0100u
#define LUMO_CR_1000T_FD_CAPS 0x0200u
#define LUMO_CR_1000T_MS_VALUE 0x0800u   // master
#define LUMO_CR_1000T_MS_ENABLE 0x1000u  // master/slave by hand
#define LUMO_SR_1000T_REMOTE_RX_STATUS 0x1000u
#define LUMO_SR_1000T_LOCAL_RX_STATUS 0x2000u

// Bits of phy.autoneg_advertised.
#define LUMO_ADVERTISE_10_HALF 0x0001u
#define LUMO_ADVERTISE_10_FULL 0x0002u
#define LUMO_ADVERTISE_100_HALF 0x0004u
#define LUMO_ADVERTISE_100_FULL 0x0008u
#define LUMO_ADVERTISE_1000_HALF 0x0010u
#define LUMO_ADVERTISE_1000_FULL 0x0020u

// m88 registers.
#define LUMO_M88_PHY_SPEC_CTRL 0x10
#define LUMO_M88_PHY_SPEC_STATUS 0x11
#define LUMO_M88_EXT_PHY_SPEC_CTRL 0x14
#define LUMO_M88_PHY_PAGE_SELECT 0x1D
#define LUMO_M88_PHY_GEN_CONTROL 0x1E
#define LUMO_M88_PSCR_POLARITY_REVERSAL 0x0002u
#define LUMO_M88_PSCR_AUTO_X_MODE 0x0060u
#define LUMO_M88_PSCR_MDI_MANUAL_MODE 0x0000u
#define LUMO_M88_PSCR_MDIX_MANUAL_MODE 0x0020u
#define LUMO_M88_PSCR_AUTO_X_1000T 0x0040u
#define LUMO_M88_PSCR_ASSERT_CRS_ON_TX 0x0800u
#define LUMO_M88_PSSR_REV_POLARITY 0x0002u
#define LUMO_M88_PSSR_DOWNSHIFT 0x0020u
#define LUMO_M88_PSSR_MDIX 0x0040u
#define LUMO_M88_PSSR_CABLE_LENGTH 0x0380u
#define LUMO_M88_PSSR_CABLE_LENGTH_SHIFT 7
#define LUMO_M88_PSSR_SPEED 0xC000u
#define LUMO_M88_PSSR_1000MBS 0x8000u
#define LUMO_M88_EPSCR_TX_CLK_25 0x0070u
#define LUMO_M88_EPSCR_MASTER_DOWNSHIFT_MASK 0x0C00u
#define LUMO_M88_EPSCR_SLAVE_DOWNSHIFT_MASK 0x0300u
#define LUMO_M88_EPSCR_MASTER_DOWNSHIFT_1X 0x0000u
#define LUMO_M88_EPSCR_SLAVE_DOWNSHIFT_1X 0x0100u
#define LUMO_M88_EC_DOWNSHIFT_MASK 0x0E00u  // revision 2 of 0x01410CC0
#define LUMO_M88_EC_DOWNSHIFT_COUNTER 0x0800u

// Ptg registers.
#define LUMO_PTG_PORT_CONFIG 0x10
#define LUMO_PTG_PORT_STATUS 0x11
#define LUMO_PTG_PORT_CTRL 0x12
#define LUMO_PTG_LINK_HEALTH 0x13
#define LUMO_PTG_POWER_MGMT 0x19
#define LUMO_PTG_PCS_INIT_REG 0x00B4
#define LUMO_PTG_PSCFR_KELVANE 0x0080u  // the speed-fallback (kelvane) bit
#define LUMO_PTG_PSSR_POLARITY_REVERSED 0x0002u
#define LUMO_PTG_PSSR_MDIX 0x0800u
#define LUMO_PTG_PSSR_SPEED_MASK 0xC000u
#define LUMO_PTG_PSSR_SPEED_1000MBPS 0xC000u
#define LUMO_PTG_PSCR_AUTO_MDIX 0x1000u
#define LUMO_PTG_PSCR_FORCE_MDI_MDIX 0x2000u
#define LUMO_PTG_PHY_POLARITY_MASK 0x0078u
#define LUMO_PTG_PLHR_SS_DOWNGRADE 0x8000u
#define LUMO_PTG_PM_D3_LPLU 0x0004u
#define LUMO_PTG_AGC_LENGTH_SHIFT 9
#define LUMO_PTG_AGC_LENGTH_MASK 0x7Fu
#define LUMO_PTG_AGC_RANGE 15

#define LUMO_COPPER_LINK_UP_LIMIT 10  // 10 us apart
#define LUMO_FORCED_LINK_POLLS 20     // 100 ms apart
#define LUMO_FORCED_LINK_INTERVAL_US 100000
#define LUMO_KELVANE_ON 1
#define LUMO_KELVANE_OFF 2
#define LUMO_MS_HW_DEFAULT 0
#define LUMO_MS_FORCE_MASTER 1
#define LUMO_MS_FORCE_SLAVE 2
#define LUMO_MS_AUTO 3
#define LUMO_RX_STATUS_UNDEFINED 255

const u16 lumo_m88_cable_length_table[7] = {0, 50, 80, 110, 140, 140, 255};

const u16 lumo_ptg_2_cable_length_table[113] = {
    0,   0,   0,   0,   0,  0,  0,  0,   3,   5,   8,   11,  13,  16,  18,  21,  0,   0,   0,   3,   6,   10,  13,
    16,  19,  23,  26,  29, 32, 35, 38,  41,  6,   10,  14,  18,  22,  26,  30,  33,  37,  41,  44,  48,  51,  54,
    58,  61,  21,  26,  31, 35, 40, 44,  49,  53,  57,  61,  65,  68,  72,  75,  79,  82,  40,  45,  51,  56,  61,
    66,  70,  75,  79,  83, 87, 91, 94,  98,  101, 104, 60,  66,  72,  77,  82,  87,  92,  96,  100, 104, 108, 111,
    114, 117, 119, 121, 83, 89, 95, 100, 105, 109, 113, 116, 119, 122, 124, 104, 109, 114, 118, 121, 124,
};

s32 lumo_phy_update(lumo_hw* hw, u32 reg, u16 clear, u16 set) {
    u16 data = 0;
    s32 ret_val = lumo_read_phy_reg(hw, reg, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    data = static_cast<u16>((data & ~clear) | set);
    return lumo_write_phy_reg(hw, reg, data);
}

// ---- Generic copper link set-up ----

s32 lumo_setup_copper_link_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = LUMO_SUCCESS;
    if (hw->mac.autoneg) {
        ret_val = lumo_copper_link_autoneg(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    } else {
        LUMO_DEBUG_OUT("%s: Forcing Speed and Duplex\n");
        ret_val = hw->phy.ops.force_speed_duplex != nullptr ? hw->phy.ops.force_speed_duplex(hw) : LUMO_SUCCESS;
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error Forcing Speed and Duplex\n");
            return ret_val;
        }
    }

    // A short look only: a link still negotiating shows up in a later check.
    u8 link = 0;
    ret_val = lumo_phy_has_link_generic(hw, LUMO_COPPER_LINK_UP_LIMIT, 10, &link);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (link) {
        LUMO_DEBUG_OUT("%s: Valid link established!!!\n");
        lumo_config_collision_dist_generic(hw);
        ret_val = lumo_config_fc_after_link_up_generic(hw);
    } else {
        LUMO_DEBUG_OUT("%s: Unable to establish link!!!\n");
    }
    return ret_val;
}

s32 lumo_copper_link_autoneg(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    phy->autoneg_advertised &= phy->autoneg_mask;
    // Nothing the PHY may offer was asked for: offer all it may.
    if (phy->autoneg_advertised == 0) {
        phy->autoneg_advertised = phy->autoneg_mask;
    }

    LUMO_DEBUG_OUT("%s: Reconfiguring auto-neg advertisement params\n");
    s32 ret_val = lumo_phy_setup_autoneg(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error Setting up Auto-Negotiation\n");
        return ret_val;
    }

    LUMO_DEBUG_OUT("%s: Restarting Auto-Neg\n");
    ret_val = lumo_phy_update(hw, LUMO_PHY_CONTROL, 0, LUMO_MII_CR_AUTO_NEG_EN | LUMO_MII_CR_RESTART_AUTO_NEG);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    if (phy->autoneg_wait_to_complete) {
        ret_val = lumo_wait_autoneg(hw);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error while waiting for autoneg to complete\n");
            return ret_val;
        }
    }
    hw->mac.get_link_status = 1;
    return LUMO_SUCCESS;
}

// One row per ability: the bit of autoneg_advertised, the message, and
// the bit it sets in register 4 or (gigabit) register 9.
static const struct {
    u16 ability;
    const char* message;
    u16 reg4_bit;
    u16 reg9_bit;
} Global_LumoAdvertisement[] = {
    {LUMO_ADVERTISE_10_HALF, "%s: Advertise 10mb Half duplex\n", LUMO_NWAY_AR_10T_HD_CAPS, 0},
    {LUMO_ADVERTISE_10_FULL, "%s: Advertise 10mb Full duplex\n", LUMO_NWAY_AR_10T_FD_CAPS, 0},
    {LUMO_ADVERTISE_100_HALF, "%s: Advertise 100mb Half duplex\n", LUMO_NWAY_AR_100TX_HD_CAPS, 0},
    {LUMO_ADVERTISE_100_FULL, "%s: Advertise 100mb Full duplex\n", LUMO_NWAY_AR_100TX_FD_CAPS, 0},
    // The controllers do not run gigabit half duplex.
    {LUMO_ADVERTISE_1000_HALF, "%s: Advertise 1000mb Half duplex request denied!\n", 0, 0},
    {LUMO_ADVERTISE_1000_FULL, "%s: Advertise 1000mb Full duplex\n", 0, LUMO_CR_1000T_FD_CAPS},
};

s32 lumo_phy_setup_autoneg(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    const bool gigabit = (phy->autoneg_mask & LUMO_ADVERTISE_1000_FULL) != 0;
    phy->autoneg_advertised &= phy->autoneg_mask;

    u16 mii_autoneg_adv_reg = 0;
    u16 mii_1000t_ctrl_reg = 0;
    s32 ret_val = lumo_read_phy_reg(hw, LUMO_PHY_AUTONEG_ADV, &mii_autoneg_adv_reg);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (gigabit) {
        ret_val = lumo_read_phy_reg(hw, LUMO_PHY_1000T_CTRL, &mii_1000t_ctrl_reg);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }

    mii_autoneg_adv_reg &= static_cast<u16>(~(LUMO_NWAY_AR_10T_HD_CAPS | LUMO_NWAY_AR_10T_FD_CAPS |
                                              LUMO_NWAY_AR_100TX_HD_CAPS | LUMO_NWAY_AR_100TX_FD_CAPS));
    mii_1000t_ctrl_reg &= static_cast<u16>(~(LUMO_CR_1000T_HD_CAPS | LUMO_CR_1000T_FD_CAPS));
    LUMO_DEBUG_OUT("%s: autoneg_advertised %x\n", phy->autoneg_advertised);

    for (const auto& row : Global_LumoAdvertisement) {
        if (phy->autoneg_advertised & row.ability) {
            OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, row.message, __func__);
            mii_autoneg_adv_reg |= row.reg4_bit;
            mii_1000t_ctrl_reg |= row.reg9_bit;
        }
    }

    switch (hw->fc.current_mode) {
    case lumo_fc_none:
        mii_autoneg_adv_reg &= static_cast<u16>(~(LUMO_NWAY_AR_ASM_DIR | LUMO_NWAY_AR_PAUSE));
        break;
    case lumo_fc_rx_pause:
    case lumo_fc_full:
        // Receive-only pause has no advertisement of its own: both bits,
        // and the MAC ignores what it should not honour.
        mii_autoneg_adv_reg |= LUMO_NWAY_AR_ASM_DIR | LUMO_NWAY_AR_PAUSE;
        break;
    case lumo_fc_tx_pause:
        mii_autoneg_adv_reg |= LUMO_NWAY_AR_ASM_DIR;
        mii_autoneg_adv_reg &= static_cast<u16>(~LUMO_NWAY_AR_PAUSE);
        break;
    default:
        LUMO_DEBUG_OUT("%s: Flow control param set incorrectly\n");
        return LUMO_ERR_CONFIG;
    }

    ret_val = lumo_write_phy_reg(hw, LUMO_PHY_AUTONEG_ADV, mii_autoneg_adv_reg);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    LUMO_DEBUG_OUT("%s: Auto-Neg Advertising %x\n", mii_autoneg_adv_reg);
    if (gigabit) {
        ret_val = lumo_write_phy_reg(hw, LUMO_PHY_1000T_CTRL, mii_1000t_ctrl_reg);
    }
    return ret_val;
}

s32 lumo_phy_has_link_generic(lumo_hw* hw, u32 iterations, u32 usec_interval, u8* link) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = LUMO_SUCCESS;
    u16 phy_status = 0;
    u32 i = 0;
    for (; i < iterations; i++) {
        // The link bit latches low: the second read is the current state.
        ret_val = hw->phy.ops.read_reg(hw, LUMO_PHY_STATUS, &phy_status);
        if (ret_val != LUMO_SUCCESS) {
            // A PHY busy with a reset may not answer yet.
            lumo_usec_delay(usec_interval);
        }
        ret_val = hw->phy.ops.read_reg(hw, LUMO_PHY_STATUS, &phy_status);
        if (ret_val != LUMO_SUCCESS || (phy_status & LUMO_MII_SR_LINK_STATUS)) {
            break;
        }
        if (usec_interval >= 1000) {
            lumo_msec_delay(usec_interval / 1000);
        } else {
            lumo_usec_delay(usec_interval);
        }
    }
    if (link != nullptr) {
        *link = i < iterations ? 1 : 0;
    }
    return ret_val;
}

// ---- Model programming before link set-up ----

s32 lumo_copper_link_setup_m88(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->reset_disable) {
        return LUMO_SUCCESS;
    }
    u16 phy_data = 0;
    s32 ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_CTRL, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy_data |= LUMO_M88_PSCR_ASSERT_CRS_ON_TX;
    phy_data &= static_cast<u16>(~LUMO_M88_PSCR_AUTO_X_MODE);
    switch (phy->mdix) {
    case 1:
        phy_data |= LUMO_M88_PSCR_MDI_MANUAL_MODE;
        break;
    case 2:
        phy_data |= LUMO_M88_PSCR_MDIX_MANUAL_MODE;
        break;
    case 3:
        phy_data |= LUMO_M88_PSCR_AUTO_X_1000T;
        break;
    default:
        phy_data |= LUMO_M88_PSCR_AUTO_X_MODE;
        break;
    }
    phy_data &= static_cast<u16>(~LUMO_M88_PSCR_POLARITY_REVERSAL);
    if (phy->disable_polarity_correction == 1) {
        phy_data |= LUMO_M88_PSCR_POLARITY_REVERSAL;
    }
    ret_val = lumo_write_phy_reg(hw, LUMO_M88_PHY_SPEC_CTRL, phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    // Early revisions: the 25 MHz transmit clock and one downshift try.
    if (phy->type == lumo_phy_m88 && phy->revision < 4 && phy->id != LUMO_PQA_PHY_ID_B1) {
        ret_val = lumo_read_phy_reg(hw, LUMO_M88_EXT_PHY_SPEC_CTRL, &phy_data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        phy_data |= LUMO_M88_EPSCR_TX_CLK_25;
        if (phy->revision == 2 && phy->id == LUMO_M88_PHY_ID_REV2_SPECIAL) {
            phy_data &= static_cast<u16>(~LUMO_M88_EC_DOWNSHIFT_MASK);
            phy_data |= LUMO_M88_EC_DOWNSHIFT_COUNTER;
        } else {
            phy_data &= static_cast<u16>(~(LUMO_M88_EPSCR_MASTER_DOWNSHIFT_MASK | LUMO_M88_EPSCR_SLAVE_DOWNSHIFT_MASK));
            phy_data |= LUMO_M88_EPSCR_MASTER_DOWNSHIFT_1X | LUMO_M88_EPSCR_SLAVE_DOWNSHIFT_1X;
        }
        ret_val = lumo_write_phy_reg(hw, LUMO_M88_EXT_PHY_SPEC_CTRL, phy_data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }

    // This pqa revision needs its transmitter amplitude set by hand.
    if (phy->type == lumo_phy_pqa && phy->id == LUMO_PQA_PHY_ID_B1) {
        ret_val = lumo_write_phy_reg(hw, LUMO_M88_PHY_PAGE_SELECT, 0x0003);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_write_phy_reg(hw, LUMO_M88_PHY_GEN_CONTROL, 0x0000);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }

    ret_val = lumo_phy_commit(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error committing the PHY changes\n");
        return ret_val;
    }

    if (phy->type == lumo_phy_pqb) {
        ret_val = lumo_phy_update(hw, LUMO_M88_EXT_PHY_SPEC_CTRL, 0x001C, 0x0020);
    }
    return ret_val;
}

s32 lumo_copper_link_setup_ptg(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->reset_disable) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = lumo_phy_hw_reset(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error resetting the PHY.\n");
        return ret_val;
    }
    // The PHY takes this long before it takes its settings.
    lumo_msec_delay(100);

    if (phy->type == lumo_phy_ptg) {
        ret_val = lumo_set_d3_lplu_state(hw, false);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error Disabling LPLU D3\n");
            return ret_val;
        }
    }
    if (phy->ops.set_d0_lplu_state != nullptr) {
        ret_val = phy->ops.set_d0_lplu_state(hw, false);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error Disabling LPLU D0\n");
            return ret_val;
        }
    }

    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PTG_PORT_CTRL, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    data &= static_cast<u16>(~LUMO_PTG_PSCR_AUTO_MDIX);
    switch (phy->mdix) {
    case 1:
        data &= static_cast<u16>(~LUMO_PTG_PSCR_FORCE_MDI_MDIX);
        break;
    case 2:
        data |= LUMO_PTG_PSCR_FORCE_MDI_MDIX;
        break;
    default:
        data |= LUMO_PTG_PSCR_AUTO_MDIX;
        break;
    }
    ret_val = lumo_write_phy_reg(hw, LUMO_PTG_PORT_CTRL, data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    if (!hw->mac.autoneg) {
        return ret_val;
    }
    // Gigabit only: the speed fallback and manual master/slave would get in the way.
    if (phy->autoneg_advertised == LUMO_ADVERTISE_1000_FULL) {
        ret_val = lumo_phy_update(hw, LUMO_PTG_PORT_CONFIG, LUMO_PTG_PSCFR_KELVANE, 0);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_phy_update(hw, LUMO_PHY_1000T_CTRL, LUMO_CR_1000T_MS_ENABLE, 0);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    ret_val = lumo_read_phy_reg(hw, LUMO_PHY_1000T_CTRL, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (data & LUMO_CR_1000T_MS_ENABLE) {
        phy->prior_ms_type = (data & LUMO_CR_1000T_MS_VALUE) ? LUMO_MS_FORCE_MASTER : LUMO_MS_FORCE_SLAVE;
    } else {
        phy->prior_ms_type = LUMO_MS_AUTO;
    }
    switch (phy->ms_type) {
    case LUMO_MS_FORCE_MASTER:
        data |= LUMO_CR_1000T_MS_ENABLE | LUMO_CR_1000T_MS_VALUE;
        break;
    case LUMO_MS_FORCE_SLAVE:
        data |= LUMO_CR_1000T_MS_ENABLE;
        data &= static_cast<u16>(~LUMO_CR_1000T_MS_VALUE);
        break;
    case LUMO_MS_AUTO:
        data &= static_cast<u16>(~LUMO_CR_1000T_MS_ENABLE);
        break;
    default:
        break;
    }
    return lumo_write_phy_reg(hw, LUMO_PHY_1000T_CTRL, data);
}

// ---- Forced speed and duplex ----

void lumo_phy_force_speed_duplex_setup(lumo_hw* hw, u16* phy_ctrl) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    // No negotiation, no pause frames.
    hw->fc.current_mode = lumo_fc_none;
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl |= LUMO_CTRL_FRCSPD | LUMO_CTRL_FRCDPX;
    *phy_ctrl &= static_cast<u16>(~LUMO_MII_CR_AUTO_NEG_EN);

    if (mac->forced_speed_duplex & (LUMO_ADVERTISE_10_HALF | LUMO_ADVERTISE_100_HALF)) {
        ctrl &= ~(LUMO_CTRL_FD | LUMO_CTRL_ASDE | LUMO_CTRL_SPD_SEL);
        *phy_ctrl &= static_cast<u16>(~LUMO_MII_CR_FULL_DUPLEX);
        LUMO_DEBUG_OUT("%s: Half Duplex\n");
    } else {
        ctrl &= ~(LUMO_CTRL_ASDE | LUMO_CTRL_SPD_SEL);
        ctrl |= LUMO_CTRL_FD;
        *phy_ctrl |= LUMO_MII_CR_FULL_DUPLEX;
        LUMO_DEBUG_OUT("%s: Full Duplex\n");
    }
    if (mac->forced_speed_duplex & (LUMO_ADVERTISE_100_HALF | LUMO_ADVERTISE_100_FULL)) {
        ctrl |= LUMO_CTRL_SPD_100;
        *phy_ctrl &= static_cast<u16>(~LUMO_MII_CR_SPEED_SELECT_MSB);
        *phy_ctrl |= LUMO_MII_CR_SPEED_SELECT_LSB;
        LUMO_DEBUG_OUT("%s: Forcing 100mb\n");
    } else {
        *phy_ctrl &= static_cast<u16>(~(LUMO_MII_CR_SPEED_SELECT_MSB | LUMO_MII_CR_SPEED_SELECT_LSB));
        LUMO_DEBUG_OUT("%s: Forcing 10mb\n");
    }
    lumo_config_collision_dist_generic(hw);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
}

// Register 0 with the forced speed and duplex.
static s32 lumo_phy_force_control(lumo_hw* hw) {
    u16 phy_data = 0;
    s32 ret_val = lumo_read_phy_reg(hw, LUMO_PHY_CONTROL, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_phy_force_speed_duplex_setup(hw, &phy_data);
    return lumo_write_phy_reg(hw, LUMO_PHY_CONTROL, phy_data);
}

static bool lumo_is_early_m88(const lumo_hw* hw) {
    return hw->phy.type == lumo_phy_m88 && hw->phy.id != LUMO_M88_PHY_ID_GEN2_B && hw->phy.id != LUMO_M88_PHY_ID_GEN2_A;
}

s32 lumo_phy_force_speed_duplex_m88(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    // MDI/MDI-X crossover cannot be resolved without negotiation: fix it to MDI.
    u16 phy_data = 0;
    s32 ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_CTRL, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy_data &= static_cast<u16>(~LUMO_M88_PSCR_AUTO_X_MODE);
    ret_val = lumo_write_phy_reg(hw, LUMO_M88_PHY_SPEC_CTRL, phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    LUMO_DEBUG_OUT("%s: M88E1000 PSCR: %X\n", phy_data);

    ret_val = lumo_phy_force_control(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_phy_commit(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }

    if (phy->autoneg_wait_to_complete) {
        LUMO_DEBUG_OUT("%s: Waiting for forced speed/duplex link on M88 phy.\n");
        u8 link = 0;
        ret_val = lumo_phy_has_link_generic(hw, LUMO_FORCED_LINK_POLLS, LUMO_FORCED_LINK_INTERVAL_US, &link);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        if (!link) {
            if (lumo_is_early_m88(hw)) {
                // Early m88 parts can hang in a forced mode: reset their DSP.
                ret_val = lumo_write_phy_reg(hw, LUMO_M88_PHY_PAGE_SELECT, 0x001D);
                if (ret_val != LUMO_SUCCESS) {
                    return ret_val;
                }
                ret_val = lumo_phy_reset_dsp_generic(hw);
                if (ret_val != LUMO_SUCCESS) {
                    return ret_val;
                }
            } else {
                LUMO_DEBUG_OUT("%s: Link taking longer than expected.\n");
            }
        }
        ret_val = lumo_phy_has_link_generic(hw, LUMO_FORCED_LINK_POLLS, LUMO_FORCED_LINK_INTERVAL_US, &link);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }

    if (lumo_is_early_m88(hw)) {
        // The transmit clock falls back to 2.5 MHz in forced mode: back to 25.
        ret_val = lumo_phy_update(hw, LUMO_M88_EXT_PHY_SPEC_CTRL, 0, LUMO_M88_EPSCR_TX_CLK_25);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_phy_update(hw, LUMO_M88_PHY_SPEC_CTRL, 0, LUMO_M88_PSCR_ASSERT_CRS_ON_TX);
    }
    return ret_val;
}

s32 lumo_phy_force_speed_duplex_ptg(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_phy_force_control(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Crossover cannot be resolved without negotiation: fix it to MDI.
    u16 phy_data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PTG_PORT_CTRL, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy_data &= static_cast<u16>(~(LUMO_PTG_PSCR_AUTO_MDIX | LUMO_PTG_PSCR_FORCE_MDI_MDIX));
    ret_val = lumo_write_phy_reg(hw, LUMO_PTG_PORT_CTRL, phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    LUMO_DEBUG_OUT("%s: PTG PSCR: %X\n", phy_data);
    lumo_usec_delay(1);

    if (hw->phy.autoneg_wait_to_complete) {
        LUMO_DEBUG_OUT("%s: Waiting for forced speed/duplex link on PTG phy.\n");
        u8 link = 0;
        ret_val = lumo_phy_has_link_generic(hw, LUMO_FORCED_LINK_POLLS, LUMO_FORCED_LINK_INTERVAL_US, &link);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        if (!link) {
            LUMO_DEBUG_OUT("%s: Link taking longer than expected.\n");
        }
        ret_val = lumo_phy_has_link_generic(hw, LUMO_FORCED_LINK_POLLS, LUMO_FORCED_LINK_INTERVAL_US, &link);
    }
    return ret_val;
}

// ---- Polarity and downshift ----

s32 lumo_check_polarity_m88(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 data = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_STATUS, &data);
    if (ret_val == LUMO_SUCCESS) {
        hw->phy.cable_polarity = (data & LUMO_M88_PSSR_REV_POLARITY) ? 1 : 0;
    }
    return ret_val;
}

s32 lumo_check_polarity_ptg(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 data = 0;
    s32 ret_val = lumo_read_phy_reg(hw, LUMO_PTG_PORT_STATUS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // At 1000 Mb/s the polarity of each pair is in the PCS register.
    u16 mask = LUMO_PTG_PSSR_POLARITY_REVERSED;
    u32 offset = LUMO_PTG_PORT_STATUS;
    if ((data & LUMO_PTG_PSSR_SPEED_MASK) == LUMO_PTG_PSSR_SPEED_1000MBPS) {
        offset = LUMO_PTG_PCS_INIT_REG;
        mask = LUMO_PTG_PHY_POLARITY_MASK;
    }
    ret_val = lumo_read_phy_reg(hw, offset, &data);
    if (ret_val == LUMO_SUCCESS) {
        hw->phy.cable_polarity = (data & mask) ? 1 : 0;
    }
    return ret_val;
}

s32 lumo_check_downshift_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    u32 offset = 0;
    u16 mask = 0;
    switch (phy->type) {
    case lumo_phy_m88:
    case lumo_phy_pqe:
    case lumo_phy_pqa:
    case lumo_phy_pqb:
        offset = LUMO_M88_PHY_SPEC_STATUS;
        mask = LUMO_M88_PSSR_DOWNSHIFT;
        break;
    case lumo_phy_ptg:
    case lumo_phy_ptg_2:
    case lumo_phy_ptg_3:
        offset = LUMO_PTG_LINK_HEALTH;
        mask = LUMO_PTG_PLHR_SS_DOWNGRADE;
        break;
    default:
        phy->speed_downgraded = 0;
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, offset, &data);
    if (ret_val == LUMO_SUCCESS) {
        phy->speed_downgraded = (data & mask) ? 1 : 0;
    }
    return ret_val;
}

// ---- Cable length ----

s32 lumo_get_cable_length_m88(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    u16 data = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_STATUS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 index = (data & LUMO_M88_PSSR_CABLE_LENGTH) >> LUMO_M88_PSSR_CABLE_LENGTH_SHIFT;
    if (index >= sizeof(lumo_m88_cable_length_table) / sizeof(lumo_m88_cable_length_table[0]) - 1) {
        return LUMO_ERR_PHY;
    }
    phy->min_cable_length = lumo_m88_cable_length_table[index];
    phy->max_cable_length = lumo_m88_cable_length_table[index + 1];
    phy->cable_length = static_cast<u16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return LUMO_SUCCESS;
}

s32 lumo_get_cable_length_ptg_2(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    // The automatic gain control of each of the four pairs.
    static const u32 agc_reg_array[4] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};
    const u32 table_last = sizeof(lumo_ptg_2_cable_length_table) / sizeof(lumo_ptg_2_cable_length_table[0]) - 1;
    u32 agc_sum = 0;
    u32 min_index = table_last;
    u32 max_index = 0;
    for (u32 reg : agc_reg_array) {
        u16 data = 0;
        const s32 ret_val = lumo_read_phy_reg(hw, reg, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        const u32 index = (data >> LUMO_PTG_AGC_LENGTH_SHIFT) & LUMO_PTG_AGC_LENGTH_MASK;
        if (index == 0 || index > table_last) {
            return LUMO_ERR_PHY;
        }
        const u16 value = lumo_ptg_2_cable_length_table[index];
        agc_sum += value;
        if (value < lumo_ptg_2_cable_length_table[min_index]) {
            min_index = index;
        }
        if (value > lumo_ptg_2_cable_length_table[max_index]) {
            max_index = index;
        }
    }
    // The extremes are dropped: the two middle pairs give the estimate.
    agc_sum -= lumo_ptg_2_cable_length_table[min_index] + lumo_ptg_2_cable_length_table[max_index];
    const u32 average = agc_sum / 2;
    phy->min_cable_length = static_cast<u16>(average > LUMO_PTG_AGC_RANGE ? average - LUMO_PTG_AGC_RANGE : 0);
    phy->max_cable_length = static_cast<u16>(average + LUMO_PTG_AGC_RANGE);
    phy->cable_length = static_cast<u16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return LUMO_SUCCESS;
}

// ---- PHY information ----

// The link test every information query starts with.
static s32 lumo_phy_info_link_test(lumo_hw* hw, const char* caller) {
    u8 link = 0;
    const s32 ret_val = lumo_phy_has_link_generic(hw, 1, 0, &link);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!link) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: Phy info is only valid if link is up\n", caller);
        return LUMO_ERR_CONFIG;
    }
    return LUMO_SUCCESS;
}

// Cable length and receiver status at 1000 Mb/s; undefined otherwise.
static s32 lumo_phy_info_gigabit(lumo_hw* hw, bool gigabit) {
    lumo_phy_info* phy = &hw->phy;
    if (!gigabit) {
        phy->cable_length = LUMO_RX_STATUS_UNDEFINED;
        phy->local_rx = LUMO_RX_STATUS_UNDEFINED;
        phy->remote_rx = LUMO_RX_STATUS_UNDEFINED;
        return LUMO_SUCCESS;
    }
    s32 ret_val = lumo_get_cable_length(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PHY_1000T_STATUS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->local_rx = (data & LUMO_SR_1000T_LOCAL_RX_STATUS) ? 1 : 0;
    phy->remote_rx = (data & LUMO_SR_1000T_REMOTE_RX_STATUS) ? 1 : 0;
    return LUMO_SUCCESS;
}

s32 lumo_get_phy_info_m88(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->media_type != lumo_media_type_copper) {
        LUMO_DEBUG_OUT("%s: Phy info is only valid for copper media\n");
        return LUMO_ERR_CONFIG;
    }
    s32 ret_val = lumo_phy_info_link_test(hw, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_CTRL, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->polarity_correction = (data & LUMO_M88_PSCR_POLARITY_REVERSAL) ? 1 : 0;
    ret_val = lumo_check_polarity_m88(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_STATUS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->is_mdix = (data & LUMO_M88_PSSR_MDIX) ? 1 : 0;
    return lumo_phy_info_gigabit(hw, (data & LUMO_M88_PSSR_SPEED) == LUMO_M88_PSSR_1000MBS);
}

s32 lumo_get_phy_info_ptg(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    s32 ret_val = lumo_phy_info_link_test(hw, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->polarity_correction = 1;
    ret_val = lumo_check_polarity_ptg(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PTG_PORT_STATUS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->is_mdix = (data & LUMO_PTG_PSSR_MDIX) ? 1 : 0;
    return lumo_phy_info_gigabit(hw, (data & LUMO_PTG_PSSR_SPEED_MASK) == LUMO_PTG_PSSR_SPEED_1000MBPS);
}

// ---- Low-power link-up in D3 ----

s32 lumo_set_d3_lplu_state_generic(lumo_hw* hw, bool active) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    s32 ret_val = phy->ops.read_reg(hw, LUMO_PTG_POWER_MGMT, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (active) {
        // Low power link-up negotiates the lowest speed: only with the
        // usual advertisements that include 10 Mb/s.
        if (phy->autoneg_advertised != 0x2F && phy->autoneg_advertised != 0x0F && phy->autoneg_advertised != 0x03) {
            return ret_val;
        }
        ret_val = lumo_write_phy_reg(hw, LUMO_PTG_POWER_MGMT, static_cast<u16>(data | LUMO_PTG_PM_D3_LPLU));
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        // The speed fallback works against low power link-up.
        return lumo_phy_update(hw, LUMO_PTG_PORT_CONFIG, LUMO_PTG_PSCFR_KELVANE, 0);
    }
    ret_val = lumo_write_phy_reg(hw, LUMO_PTG_POWER_MGMT, static_cast<u16>(data & ~LUMO_PTG_PM_D3_LPLU));
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (phy->kelvane_mode == LUMO_KELVANE_ON) {
        ret_val = lumo_phy_update(hw, LUMO_PTG_PORT_CONFIG, 0, LUMO_PTG_PSCFR_KELVANE);
    } else if (phy->kelvane_mode == LUMO_KELVANE_OFF) {
        ret_val = lumo_phy_update(hw, LUMO_PTG_PORT_CONFIG, LUMO_PTG_PSCFR_KELVANE, 0);
    }
    return ret_val;
}

// ---- The newer m88 identifiers, pkf, zqr/zqu, Ptg_3 and pqb ----

#define LUMO_M88_GEN2_PAGE_SELECT 22
#define LUMO_M88_GEN2_MDIX_MASK 0x0060u
#define LUMO_M88_GEN2_DOWNSHIFT_MASK 0x7000u  // bits 12-14
#define LUMO_M88_GEN2_DOWNSHIFT_SET 0x5800u
#define LUMO_M88_GEN2_CABLE_PAGE_A 5
#define LUMO_M88_GEN2_CABLE_REG_A 26
#define LUMO_M88_GEN2_CABLE_PAGE_B 7
#define LUMO_M88_GEN2_CABLE_REG_B 16
#define LUMO_M88_GEN2_UNITS_REG_B 21
#define LUMO_M88_GEN2_UNITS_METRES 0x0400u
#define LUMO_ZQR_PHY_CTRL_2 22
#define LUMO_ZQR_PHY_CTRL_2_SET 0x8C00u
#define LUMO_ZQR_PHY_STATUS_2 26
#define LUMO_ZQR_STATUS_POLARITY 0x0400u
#define LUMO_ZQR_STATUS_MDIX 0x0800u
#define LUMO_ZQR_STATUS_SPEED_MASK 0x0300u
#define LUMO_ZQR_STATUS_SPEED_1000 0x0200u
#define LUMO_ZQR_CABLE_REG 31
#define LUMO_ZQR_CABLE_SHIFT 2
#define LUMO_ZQR_CABLE_MASK 0x03FCu
#define LUMO_ZQR_CABLE_UNKNOWN 0xFF
#define LUMO_PKF_SPEC_CTRL 16
#define LUMO_PKF_SPEC_STATUS 17
#define LUMO_PKF_MODE_CTRL 28
#define LUMO_PKF_SPEC_CTRL_POLARITY 0x0100u
#define LUMO_PKF_STATUS_AUTO_POLARITY_OFF 0x0010u
#define LUMO_PKF_STATUS_POLARITY 0x0020u
#define LUMO_PKF_MODE_MDIX 0x0020u
#define LUMO_PKF_MODE_AUTO_MDIX 0x00C0u  // bits 6-7
#define LUMO_PQB_LINK_STALL_REG 0x6110   // page 776, register 16
#define LUMO_PQB_STALL_MASK 0xCC00u
#define LUMO_PQB_STALL_VALUE 0x8C00u
#define LUMO_MII_CR_LOOPBACK 0x4000u

s32 lumo_copper_link_setup_m88_gen2(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->reset_disable) {
        return LUMO_SUCCESS;
    }
    u16 phy_data = 0;
    s32 ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_CTRL, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy_data &= static_cast<u16>(~LUMO_M88_GEN2_MDIX_MASK);
    switch (phy->mdix) {
    case 1:
        break;
    case 2:
        phy_data |= LUMO_M88_PSCR_MDIX_MANUAL_MODE;
        break;
    case 3:
        phy_data |= phy->id == LUMO_M88_PHY_ID_GEN2_A ? LUMO_M88_PSCR_AUTO_X_MODE : LUMO_M88_PSCR_AUTO_X_1000T;
        break;
    default:
        phy_data |= LUMO_M88_PSCR_AUTO_X_MODE;
        break;
    }
    phy_data &= static_cast<u16>(~LUMO_M88_PSCR_POLARITY_REVERSAL);
    if (phy->disable_polarity_correction == 1) {
        phy_data |= LUMO_M88_PSCR_POLARITY_REVERSAL;
    }
    phy_data &= static_cast<u16>(~LUMO_M88_GEN2_DOWNSHIFT_MASK);
    phy_data |= LUMO_M88_GEN2_DOWNSHIFT_SET;
    ret_val = lumo_write_phy_reg(hw, LUMO_M88_PHY_SPEC_CTRL, phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_phy_commit(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error committing the PHY changes\n");
    }
    return ret_val;
}

s32 lumo_copper_link_setup_zqr(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.reset_disable) {
        return LUMO_SUCCESS;
    }
    if (hw->phy.type == lumo_phy_zqu) {
        const s32 ret_val = lumo_phy_hw_reset(hw);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error resetting the PHY.\n");
            return ret_val;
        }
    }
    return lumo_phy_update(hw, LUMO_ZQR_PHY_CTRL_2, 0, LUMO_ZQR_PHY_CTRL_2_SET);
}

// The two forced-link polls of the Ptg-style variants.
static s32 lumo_forced_link_wait(lumo_hw* hw, const char* waiting, const char* caller) {
    if (!hw->phy.autoneg_wait_to_complete) {
        return LUMO_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, waiting, caller);
    u8 link = 0;
    s32 ret_val = lumo_phy_has_link_generic(hw, LUMO_FORCED_LINK_POLLS, LUMO_FORCED_LINK_INTERVAL_US, &link);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!link) {
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: Link taking longer than expected.\n", caller);
    }
    return lumo_phy_has_link_generic(hw, LUMO_FORCED_LINK_POLLS, LUMO_FORCED_LINK_INTERVAL_US, &link);
}

s32 lumo_phy_force_speed_duplex_pkf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_phy_force_control(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 phy_data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PKF_MODE_CTRL, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy_data &= static_cast<u16>(~LUMO_PKF_MODE_AUTO_MDIX);
    ret_val = lumo_write_phy_reg(hw, LUMO_PKF_MODE_CTRL, phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    LUMO_DEBUG_OUT("%s: PKF PMC: %X\n", phy_data);
    lumo_usec_delay(1);
    return lumo_forced_link_wait(hw, "%s: Waiting for forced speed/duplex link on PKF phy.\n", __func__);
}

s32 lumo_phy_force_speed_duplex_zqr(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_phy_force_control(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_usec_delay(1);
    return lumo_forced_link_wait(hw, "%s: Waiting for forced speed/duplex link on zqr phy\n", __func__);
}

// Polarity from one register bit.
static s32 lumo_polarity_from(lumo_hw* hw, u32 reg, u16 mask) {
    u16 data = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, reg, &data);
    if (ret_val == LUMO_SUCCESS) {
        hw->phy.cable_polarity = (data & mask) ? 1 : 0;
    }
    return ret_val;
}

s32 lumo_check_polarity_pkf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.polarity_correction) {
        return lumo_polarity_from(hw, LUMO_PKF_SPEC_CTRL, LUMO_PKF_SPEC_CTRL_POLARITY);
    }
    return lumo_polarity_from(hw, LUMO_PKF_SPEC_STATUS, LUMO_PKF_STATUS_POLARITY);
}

s32 lumo_check_polarity_zqr(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return lumo_polarity_from(hw, LUMO_ZQR_PHY_STATUS_2, LUMO_ZQR_STATUS_POLARITY);
}

s32 lumo_get_cable_length_m88_gen2(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    u16 saved_page = 0;
    u16 data = 0;
    s32 ret_val = LUMO_SUCCESS;
    switch (phy->id) {
    case LUMO_M88_PHY_ID_GEN2_A: {
        ret_val = lumo_read_phy_reg(hw, LUMO_M88_GEN2_PAGE_SELECT, &saved_page);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_write_phy_reg(hw, LUMO_M88_GEN2_PAGE_SELECT, LUMO_M88_GEN2_CABLE_PAGE_A);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_read_phy_reg(hw, LUMO_M88_GEN2_CABLE_REG_A, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        const u32 index = (data & LUMO_M88_PSSR_CABLE_LENGTH) >> LUMO_M88_PSSR_CABLE_LENGTH_SHIFT;
        if (index >= sizeof(lumo_m88_cable_length_table) / sizeof(lumo_m88_cable_length_table[0]) - 1) {
            return LUMO_ERR_PHY;
        }
        phy->min_cable_length = lumo_m88_cable_length_table[index];
        phy->max_cable_length = lumo_m88_cable_length_table[index + 1];
        phy->cable_length = static_cast<u16>((phy->min_cable_length + phy->max_cable_length) / 2);
        break;
    }
    case LUMO_M88_PHY_ID_GEN2_B: {
        ret_val = lumo_read_phy_reg(hw, LUMO_M88_GEN2_PAGE_SELECT, &saved_page);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_write_phy_reg(hw, LUMO_M88_GEN2_PAGE_SELECT, LUMO_M88_GEN2_CABLE_PAGE_B);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        // One distance register per port of the PHY.
        ret_val = lumo_read_phy_reg(hw, LUMO_M88_GEN2_CABLE_REG_B + phy->addr, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        u16 units = 0;
        ret_val = lumo_read_phy_reg(hw, LUMO_M88_GEN2_UNITS_REG_B, &units);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        const u16 length = (units & LUMO_M88_GEN2_UNITS_METRES) ? data : static_cast<u16>(data / 100);
        phy->min_cable_length = length;
        phy->max_cable_length = length;
        phy->cable_length = length;
        break;
    }
    default:
        return LUMO_ERR_PHY;
    }
    return lumo_write_phy_reg(hw, LUMO_M88_GEN2_PAGE_SELECT, saved_page);
}

s32 lumo_get_cable_length_zqr(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 data = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, LUMO_ZQR_CABLE_REG, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u16 length = static_cast<u16>((data & LUMO_ZQR_CABLE_MASK) >> LUMO_ZQR_CABLE_SHIFT);
    hw->phy.cable_length = length;
    return length == LUMO_ZQR_CABLE_UNKNOWN ? LUMO_ERR_PHY : LUMO_SUCCESS;
}

s32 lumo_get_phy_info_zqr(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    s32 ret_val = lumo_phy_info_link_test(hw, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->polarity_correction = 1;
    ret_val = lumo_check_polarity_zqr(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_ZQR_PHY_STATUS_2, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->is_mdix = (data & LUMO_ZQR_STATUS_MDIX) ? 1 : 0;
    return lumo_phy_info_gigabit(hw, (data & LUMO_ZQR_STATUS_SPEED_MASK) == LUMO_ZQR_STATUS_SPEED_1000);
}

s32 lumo_get_phy_info_pkf(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    s32 ret_val = lumo_phy_info_link_test(hw, __func__);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, LUMO_PKF_SPEC_STATUS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->polarity_correction = (data & LUMO_PKF_STATUS_AUTO_POLARITY_OFF) ? 0 : 1;
    if (data & LUMO_PKF_STATUS_AUTO_POLARITY_OFF) {
        phy->cable_polarity = (data & LUMO_PKF_STATUS_POLARITY) ? 1 : 0;
    } else {
        ret_val = lumo_check_polarity_pkf(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    ret_val = lumo_read_phy_reg(hw, LUMO_PKF_MODE_CTRL, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy->is_mdix = (data & LUMO_PKF_MODE_MDIX) ? 1 : 0;
    // A 10/100 PHY: no cable estimate, no gigabit receivers.
    phy->cable_length = LUMO_RX_STATUS_UNDEFINED;
    phy->local_rx = LUMO_RX_STATUS_UNDEFINED;
    phy->remote_rx = LUMO_RX_STATUS_UNDEFINED;
    return LUMO_SUCCESS;
}

static const struct {
    u32 reg;
    u16 value;
} Global_LumoPtg3Script[] = {
    {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
    {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
    {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
    {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
    {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
    {0x0014, 0x0045}, {0x0000, 0x1340},
};

s32 lumo_phy_init_script_ptg3(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    LUMO_DEBUG_OUT("%s: Running PTG 3 PHY init script\n");
    for (const auto& step : Global_LumoPtg3Script) {
        (void)lumo_write_phy_reg(hw, step.reg, step.value);
    }
    return LUMO_SUCCESS;
}

s32 lumo_link_stall_workaround_pqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type != lumo_phy_pqb) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    (void)lumo_read_phy_reg(hw, LUMO_PHY_CONTROL, &data);
    if (data & LUMO_MII_CR_LOOPBACK) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = lumo_read_phy_reg(hw, LUMO_M88_PHY_SPEC_STATUS, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if ((data & LUMO_PQB_STALL_MASK) != LUMO_PQB_STALL_VALUE) {
        return LUMO_SUCCESS;
    }
    lumo_msec_delay(200);
    ret_val = lumo_write_phy_reg(hw, LUMO_PQB_LINK_STALL_REG, 0x0404);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_write_phy_reg(hw, LUMO_PQB_LINK_STALL_REG, 0x0400);
}
