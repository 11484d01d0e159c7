// The second 10-gigabit MAC generation (zrn): its table filler and its
// own operations: the serial (SFI and KR) link modes, the kelvane speed
// fallback of backplanes, dual-speed optics and their laser, copper links,
// the SFP+ module set-up from the EEPROM's init list, the reset and both
// starts.
#include "shared/mika/mika_zrn.h"

#include "shared/mika/mika_api.h"
#include "shared/mika/mika_common.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_phy.h"

// The PHY type is asked first and outranks the device id: 0x10FB with a phy_tn reports copper, not
// fiber. While the PHY type is still undecided only the id counts, so the answer can change once
// the identify step has run.
u32 mika_get_media_type_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    switch (hw->phy.type) {
    case phy_tn:
    case phy_cu_b:
    case phy_cu_unknown:
        return mika_media_type_copper;
    default:
        break;
    }
    switch (hw->device_id) {
    case 0x10D8:
    case 0x10F7:
    case 0x10F8:
    case 0x10FC:
    case 0x1514:
    case 0x1517:
    case 0x152A:
        return mika_media_type_backplane;
    case 0x10F9:
        return mika_media_type_cx4;
    case 0x10FA:
    case 0x151C:
        return mika_media_type_copper;
    case 0x10FB:
    case 0x1507:
    case 0x1529:
    case 0xF0C4:
        return mika_media_type_fiber;
    default:
        return mika_media_type_unknown;
    }
}

// A PHY on MDIO, else the SFP+ module decides; a port with neither has no PHY.
s32 mika_identify_phy_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    s32 status = mika_identify_phy_generic(hw);
    if (status != 0) {
        status = mika_identify_sfp_module_generic(hw);
    }
    // Neither probe found anything, which is a legal state here: the type becomes phy_none and the
    // probe's error is dropped. This must precede the next test, which may set an error again.
    if (hw->phy.type == phy_unknown) {
        hw->phy.type = phy_none;
        status = 0;
    }
    // An unsupported module is an error even when the probe that found it returned success.
    if (hw->phy.type == phy_sfp_unsupported) {
        status = MIKA_ERR_SFP_NOT_SUPPORTED;
    }
    return status;
}

s32 mika_get_device_caps_zrn(mika_hw* hw, u16* caps) {
    MIKA_DEBUG_FUNC();
    mika_read_eeprom(hw, MIKA_DEVICE_CAPS, caps);
    return 0;
}

#define MIKA_CORECTL 0x14F00u
#define MIKA_AUTOC2 0x042A8u
#define MIKA_AUTOC_LMS_MASK_ZRN 0x0000E000u
#define MIKA_ANLP1_AN_STATE_MASK 0x000F0000u
// Holds mode 3 for the link-mode field (0x7000 & 0xE000 is 0x6000, shifted by 13 gives 3) plus bit
// 0x1000, which lies below that field.
#define MIKA_AUTOC_LMS_10G_SERIAL_RESTART 0x00007000u
#define MIKA_SECRXCTRL 0x08D00u
#define MIKA_SECRXCTRL_RX_DIS 0x2u
#define MIKA_SECRXSTAT 0x08D04u
#define MIKA_SECRXSTAT_SECRX_RDY 0x1u
#define MIKA_RTTDQSEL 0x04904u
// Transmit queues sit in one run with a stride of 0x40: queue 2 is at 0x0608C.
#define MIKA_DCA_TXCTRL_ZRN(q) (0x0600Cu + 0x40u * (q))
// Receive queues lie in three banks: queue 15 is at 0x0223C, queue 16 at 0x0140C, queue 63 at
// 0x01FCC and queue 64 at 0x0D00C. The argument is evaluated more than once, so it must have no
// side effects.
#define MIKA_DCA_RXCTRL_ZRN(q) \
    ((q) < 16 ? 0x02200u + 4u * (q) : (q) < 64 ? 0x0100Cu + 0x40u * (q) : 0x0D00Cu + 0x40u * ((q)-64))

#define MIKA_AUTOC_LMS_SHIFT_ZRN 13
#define MIKA_AUTOC_1G_PMA_KX 0x00000200u
#define MIKA_AUTOC_10G_PMA_MASK 0x00000180u
#define MIKA_AUTOC_10G_KX4 0x00000080u
#define MIKA_AUTOC_10G_CX4 0x00000100u
#define MIKA_AUTOC_KR_SUPP 0x00010000u
#define MIKA_AUTOC_KX_SUPP_ZRN 0x40000000u
#define MIKA_AUTOC_KX4_SUPP_ZRN 0x80000000u
#define MIKA_AUTOC2_10G_SERIAL_PMA_MASK 0x00030000u
#define MIKA_AUTOC2_10G_SFI 0x00020000u
#define MIKA_ESDP 0x00020u
#define MIKA_ESDP_SDP3 0x00000008u  // transmit laser off
#define MIKA_ESDP_SDP5 0x00000020u  // module rate: set 10 Gb/s
#define MIKA_ESDP_SDP5_DIR 0x00002000u

// Gives the three-bit link mode, 0 to 7, that the switches below are built on: AUTOC bits 0x6000
// yield mode 3.
static u32 mika_link_mode_zrn(u32 autoc) {
    return (autoc & MIKA_AUTOC_LMS_MASK_ZRN) >> MIKA_AUTOC_LMS_SHIFT_ZRN;
}

// These are the modes whose set-up may wait for completion in LINKS. Mode 2 is reported as
// autonegotiating by the capabilities, yet nobody waits for it here.
static bool mika_negotiating_mode_zrn(u32 mode) {
    return mode == 4 || mode == 6 || mode == 7;
}

// The mode must stay within 0 to 7: an 8 would shift to 0x10000, which is the KR ability bit, not
// part of the field.
static u32 mika_with_mode_zrn(u32 autoc, u32 mode) {
    return (autoc & ~MIKA_AUTOC_LMS_MASK_ZRN) | (mode << MIKA_AUTOC_LMS_SHIFT_ZRN);
}

// Bit 31 of LINKS, up to 45 times 100 ms apart.
static bool mika_autoneg_completes_zrn(mika_hw* hw) {
    for (u32 i = 0; i < 45; i++) {
        if (mika_read_reg(hw, MIKA_LINKS) & MIKA_LINKS_KX_AN_COMP) {
            return true;
        }
        // The pause also follows the last failed look, so giving up costs 45 * 100 ms, or 4.5
        // seconds, for the caller.
        mika_msec_delay(100);
    }
    return false;
}

// ---- Link slots, physical layer, capabilities ----

void mika_init_mac_link_ops_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_mac_operations* mac = &hw->mac.ops;
    // Dual-speed optics win over the backplane choice below. The choice rests on what is known of
    // the PHY at the time of the call, so the PHY initialiser and the module set-up both run this
    // again.
    if (hw->phy.multispeed_fiber) {
        mac->disable_tx_laser = mika_disable_tx_laser_multispeed_fiber;
        mac->enable_tx_laser = mika_enable_tx_laser_multispeed_fiber;
        mac->flap_tx_laser = mika_flap_tx_laser_multispeed_fiber;
        mac->setup_link = mika_setup_mac_link_multispeed_fiber;
        return;
    }
    // The laser slots are cleared explicitly because an earlier call may have filled them for
    // dual-speed optics.
    mac->disable_tx_laser = nullptr;
    mac->enable_tx_laser = nullptr;
    mac->flap_tx_laser = nullptr;
    if (mika_get_media_type(hw) == mika_media_type_backplane &&
        (hw->phy.kelvane == mika_kelvane_auto || hw->phy.kelvane == mika_kelvane_on)) {
        mac->setup_link = mika_setup_mac_link_kelvane;
    } else {
        mac->setup_link = mika_setup_mac_link_zrn;
    }
}

// The layer a module shows: its kind, else its compliance bytes.
static u32 mika_sfp_physical_layer_zrn(mika_hw* hw) {
    // The switch below is reached only after a successful probe in this very call, so a missing
    // slot, a failed probe and an empty cage all end as unknown.
    if (hw->phy.ops.identify_sfp == nullptr || hw->phy.ops.identify_sfp(hw) != 0 ||
        hw->phy.sfp_type == mika_sfp_type_not_present) {
        return MIKA_PHYSICAL_LAYER_UNKNOWN;
    }
    switch (hw->phy.type) {
    case phy_sfp_active_unknown:
    case phy_sfp_oui_c_active:
        return MIKA_PHYSICAL_LAYER_SFP_ACTIVE_DA;
    case phy_sfp_passive_oui_a:
    case phy_sfp_passive_unknown:
        return MIKA_PHYSICAL_LAYER_SFP_PLUS_CU;
    case phy_sfp_oui_b:
    case phy_sfp_oui_c:
    case phy_sfp_unknown:
    case phy_sfp_maker: {
        // Both bytes start at zero, so a read that stores nothing matches no bit and ends as
        // unknown. The tests run in order: a module with 0x30 in byte 3 counts as SR, because 0x10
        // is looked at first.
        u8 ten = 0;
        u8 one = 0;
        (void)mika_read_i2c_eeprom(hw, 3, &ten);
        (void)mika_read_i2c_eeprom(hw, 6, &one);
        if (ten & 0x10u) {
            return MIKA_PHYSICAL_LAYER_10GBASE_SR;
        }
        if (ten & 0x20u) {
            return MIKA_PHYSICAL_LAYER_10GBASE_LR;
        }
        if (one & 0x08u) {
            return MIKA_PHYSICAL_LAYER_1000BASE_T;
        }
        return MIKA_PHYSICAL_LAYER_UNKNOWN;
    }
    default:
        return MIKA_PHYSICAL_LAYER_UNKNOWN;
    }
}

u32 mika_get_supported_physical_layer_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    const u32 autoc2 = mika_read_reg(hw, MIKA_AUTOC2);
    if (hw->phy.ops.identify != nullptr) {
        (void)hw->phy.ops.identify(hw);
    }
    u32 layer = MIKA_PHYSICAL_LAYER_UNKNOWN;
    // With these copper PHYs the answer comes from the PHY, whatever link mode AUTOC shows. The
    // test has to follow the identify call above, which settles the type.
    if (hw->phy.type == phy_tn || hw->phy.type == phy_cu_unknown) {
        return mika_get_copper_physical_layer(hw);
    }
    switch (mika_link_mode_zrn(autoc)) {
    case 0:
    case 2:
        // In the 1 Gb/s modes this bit tells a backplane lane from an SFI port; with SFI the
        // plugged module decides the layer.
        if (autoc & MIKA_AUTOC_1G_PMA_KX) {
            return MIKA_PHYSICAL_LAYER_1000BASE_KX | MIKA_PHYSICAL_LAYER_1000BASE_BX;
        }
        return mika_sfp_physical_layer_zrn(hw);
    case 1:
        switch (autoc & MIKA_AUTOC_10G_PMA_MASK) {
        case MIKA_AUTOC_10G_CX4:
            return MIKA_PHYSICAL_LAYER_10GBASE_CX4;
        case MIKA_AUTOC_10G_KX4:
            return MIKA_PHYSICAL_LAYER_10GBASE_KX4;
        case 0:
            return MIKA_PHYSICAL_LAYER_10GBASE_XAUI;
        default:
            return MIKA_PHYSICAL_LAYER_UNKNOWN;
        }
    case 3:
        // For 10 Gb/s serial, a zero PMA field in AUTOC2 means KR; other values leave the answer
        // to the module.
        if ((autoc2 & MIKA_AUTOC2_10G_SERIAL_PMA_MASK) == 0) {
            return MIKA_PHYSICAL_LAYER_10GBASE_KR;
        }
        return mika_sfp_physical_layer_zrn(hw);
    case 4:
    case 6:
        // A negotiating backplane can offer several layers at once, so the ability bits are
        // collected: 0xC0000000 gives KX together with KX4. With none set the layer stays unknown.
        if (autoc & MIKA_AUTOC_KX_SUPP_ZRN) {
            layer |= MIKA_PHYSICAL_LAYER_1000BASE_KX;
        }
        if (autoc & MIKA_AUTOC_KX4_SUPP_ZRN) {
            layer |= MIKA_PHYSICAL_LAYER_10GBASE_KX4;
        }
        if (autoc & MIKA_AUTOC_KR_SUPP) {
            layer |= MIKA_PHYSICAL_LAYER_10GBASE_KR;
        }
        return layer;
    default:
        return MIKA_PHYSICAL_LAYER_UNKNOWN;
    }
}

s32 mika_get_link_capabilities_zrn(mika_hw* hw, u32* speed, bool* autoneg) {
    MIKA_DEBUG_FUNC();
    // This port has one fixed speed, so neither the module nor the registers are consulted.
    if (hw->mac.restricted_device) {
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        return 0;
    }
    // A 1 Gb/s copper module limits the port whatever mode AUTOC is in, so it is answered before
    // the register is decoded.
    if (hw->phy.sfp_type == mika_sfp_type_1g_cu_core0 || hw->phy.sfp_type == mika_sfp_type_1g_cu_core1) {
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = true;
        return 0;
    }
    // The stored value is preferred because link set-up rewrites the ability bits in the live
    // register. After a request for 1 Gb/s alone, the live AUTOC has lost KX4 and KR, and reading
    // it would make 10 Gb/s vanish from the capabilities for good.
    const u32 autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : mika_read_reg(hw, MIKA_AUTOC);
    // Used only by modes 4, 6 and 7; the fixed modes below ignore the ability bits.
    u32 negotiated = MIKA_LINK_SPEED_UNKNOWN;
    if (autoc & (MIKA_AUTOC_KR_SUPP | MIKA_AUTOC_KX4_SUPP_ZRN)) {
        negotiated |= MIKA_LINK_SPEED_10GB_FULL;
    }
    if (autoc & MIKA_AUTOC_KX_SUPP_ZRN) {
        negotiated |= MIKA_LINK_SPEED_1GB_FULL;
    }
    switch (mika_link_mode_zrn(autoc)) {
    case 0:
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        break;
    case 1:
    case 3:
        *speed = MIKA_LINK_SPEED_10GB_FULL;
        *autoneg = false;
        break;
    case 2:
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = true;
        break;
    case 4:
    case 6:
        *speed = negotiated;
        *autoneg = true;
        break;
    case 7:
        *speed = MIKA_LINK_SPEED_100_FULL | negotiated;
        *autoneg = true;
        break;
    default:  // 5: SGMII
        *speed = MIKA_LINK_SPEED_1GB_FULL | MIKA_LINK_SPEED_100_FULL;
        *autoneg = false;
        break;
    }
    // The single mode in AUTOC shows just one of the two rates of such optics. In mode 3 it gives
    // 10 Gb/s only; adding both keeps the 1 Gb/s attempt of the dual-speed set-up from being
    // masked away.
    if (hw->phy.multispeed_fiber) {
        *speed |= MIKA_LINK_SPEED_10GB_FULL | MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = true;
    }
    return 0;
}

// ---- Link set-up ----

s32 mika_setup_mac_link_zrn(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_DEBUG_FUNC();
    // The current AUTOC is both the base for the new value and the yardstick for whether anything
    // changed. Fields that are not touched below are carried over as they stand.
    const u32 start = mika_read_reg(hw, MIKA_AUTOC);
    const u32 autoc2 = mika_read_reg(hw, MIKA_AUTOC2);
    u32 capabilities = MIKA_LINK_SPEED_UNKNOWN;
    bool negotiates = false;
    s32 status = mika_get_link_capabilities(hw, &capabilities, &negotiates);
    if (status != 0) {
        return status;
    }
    // Only speeds that the port can do survive. When nothing is left, the request fails before any
    // register is written.
    speed &= capabilities;
    if (speed == MIKA_LINK_SPEED_UNKNOWN) {
        return MIKA_ERR_LINK_SETUP;
    }
    // Abilities are taken from the value stored at the first reset, so one that an earlier,
    // narrower request removed can come back.
    const u32 reference = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : start;
    const bool sfi = (autoc2 & MIKA_AUTOC2_10G_SERIAL_PMA_MASK) == MIKA_AUTOC2_10G_SFI;
    const u32 mode = mika_link_mode_zrn(start);
    u32 autoc = start;
    if (mika_negotiating_mode_zrn(mode)) {
        // The abilities are rebuilt from nothing: each one returns only if the request covers its
        // speed.
        autoc &= ~(MIKA_AUTOC_KR_SUPP | MIKA_AUTOC_KX_SUPP_ZRN | MIKA_AUTOC_KX4_SUPP_ZRN);
        if (speed & MIKA_LINK_SPEED_10GB_FULL) {
            if (reference & MIKA_AUTOC_KX4_SUPP_ZRN) {
                autoc |= MIKA_AUTOC_KX4_SUPP_ZRN;
            }
            // While the fallback is active KR is held back even though the hardware offers it.
            // This flag is how mika_setup_mac_link_kelvane steers this method.
            if ((reference & MIKA_AUTOC_KR_SUPP) && !hw->phy.kelvane_active) {
                autoc |= MIKA_AUTOC_KR_SUPP;
            }
        }
        if (speed & MIKA_LINK_SPEED_1GB_FULL) {
            autoc |= MIKA_AUTOC_KX_SUPP_ZRN;
        }
    } else if ((mode == 0 || mode == 2) && !(start & MIKA_AUTOC_1G_PMA_KX)) {
        // 1 Gb/s over SFI: only a move to 10 Gb/s serial changes it.
        if (speed != MIKA_LINK_SPEED_10GB_FULL || !sfi) {
            return 0;
        }
        autoc = mika_with_mode_zrn(start, 3);
    } else {
        // The reverse move, from 10 Gb/s serial over SFI down to 1 Gb/s. Any other combination,
        // modes 1 and 5 included, has nothing to switch and returns success untouched.
        if (mode != 3 || !sfi || (start & MIKA_AUTOC_1G_PMA_KX) || speed != MIKA_LINK_SPEED_1GB_FULL) {
            return 0;
        }
        // Mode 2 is 1 Gb/s with autonegotiation and mode 0 without: from 0x6000 in the field, a
        // request with autoneg gives 0x4000, one without gives 0.
        autoc = mika_with_mode_zrn(start, autoneg ? 2u : 0u);
    }
    // An unchanged value is not written, so repeating a request does not restart the negotiation
    // of a working link.
    if (autoc != start) {
        mika_write_reg(hw, MIKA_AUTOC, autoc | MIKA_AUTOC_AN_RESTART);
        // The new mode decides, not the old one: the fixed modes do not negotiate in this sense,
        // and waiting on them would only burn the full timeout.
        if (wait && mika_negotiating_mode_zrn(mika_link_mode_zrn(autoc))) {
            if (!mika_autoneg_completes_zrn(hw)) {
                MIKA_DEBUG_OUT("%s: Autoneg did not complete.\n");
                status = MIKA_ERR_AUTONEG_NOT_COMPLETE;
            }
        }
        mika_msec_delay(50);
    }
    return status;
}

// Tries the full request up to three times, then once with KR withheld, and finally puts KR back
// if that did not help either. Success does not mean the link is up: when all attempts stay dark,
// the status of the last set-up is returned.
s32 mika_setup_mac_link_kelvane(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_DEBUG_FUNC();
    // Taken before the first set-up, since the set-ups below change the ability bits that the
    // fallback decision needs.
    const u32 start = mika_read_reg(hw, MIKA_AUTOC);
    hw->phy.autoneg_advertised =
        speed & (MIKA_LINK_SPEED_10GB_FULL | MIKA_LINK_SPEED_1GB_FULL | MIKA_LINK_SPEED_100_FULL);
    // Has to be cleared before the first attempt; left over from an earlier fallback, it would
    // keep KR out of the full request as well.
    hw->phy.kelvane_active = false;
    s32 status = 0;
    u32 link_speed = MIKA_LINK_SPEED_UNKNOWN;
    bool up = false;
    // Checks 100 ms apart: false when one of them failed.
    auto watch = [&](u32 checks) {
        for (u32 j = 0; j < checks && !up; j++) {
            mika_msec_delay(100);
            status = mika_check_link(hw, &link_speed, &up, false);
            if (status != 0) {
                return false;
            }
        }
        return true;
    };
    // Each round watches for 5 * 100 ms, so three rounds take at least 1.5 seconds without a link,
    // besides the delays of the set-up itself. An error from the set-up or from a link check ends
    // the whole sequence.
    for (u32 attempt = 0; attempt < 3 && !up; attempt++) {
        status = mika_setup_mac_link_zrn(hw, speed, autoneg, wait);
        if (status != 0 || !watch(5)) {
            goto out;
        }
    }
    // The fallback makes sense only if KR was on offer and KX4 or KX remains once it is gone;
    // otherwise nothing would be left to advertise.
    if (up || !(start & MIKA_AUTOC_KR_SUPP) || !(start & (MIKA_AUTOC_KX4_SUPP_ZRN | MIKA_AUTOC_KX_SUPP_ZRN))) {
        goto out;
    }
    // No link with KR: try once without it.
    hw->phy.kelvane_active = true;
    // The raised flag makes this call drop KR. If the link then comes up, the flag stays raised
    // and later calls to mika_setup_mac_link_zrn keep KR off until this method is entered again.
    status = mika_setup_mac_link_zrn(hw, speed, autoneg, wait);
    if (status != 0 || !watch(6) || up) {
        goto out;
    }
    // Lowered before the call so that it advertises KR again. The link is not watched afterwards.
    hw->phy.kelvane_active = false;
    status = mika_setup_mac_link_zrn(hw, speed, autoneg, wait);
out:
    if (up && link_speed == MIKA_LINK_SPEED_1GB_FULL) {
        MIKA_DEBUG_OUT("%s: Kelvane has downgraded the link speed from the maximum advertised\n");
    }
    return status;
}

s32 mika_setup_mac_link_multispeed_fiber(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_DEBUG_FUNC();
    // One copy serves both attempts, so the 1 Gb/s part below starts from the pin state that the
    // 10 Gb/s part left behind.
    u32 esdp = mika_read_reg(hw, MIKA_ESDP);
    u32 capabilities = MIKA_LINK_SPEED_UNKNOWN;
    bool negotiates = false;
    s32 status = mika_get_link_capabilities(hw, &capabilities, &negotiates);
    if (status != 0) {
        return status;
    }
    speed &= capabilities;
    // Remembers the fastest speed attempted, and the counter how many were, for the choice at the
    // end.
    u32 highest = MIKA_LINK_SPEED_UNKNOWN;
    u32 tried = 0;
    u32 link_speed = MIKA_LINK_SPEED_UNKNOWN;
    bool up = false;
    if (speed & MIKA_LINK_SPEED_10GB_FULL) {
        status = mika_check_link(hw, &link_speed, &up, false);
        if (status != 0) {
            return status;
        }
        // A link already running at the wanted speed is left alone; going on would switch the
        // module's rate and could blink the laser.
        if (up && link_speed == MIKA_LINK_SPEED_10GB_FULL) {
            goto done;
        }
        esdp |= MIKA_ESDP_SDP5 | MIKA_ESDP_SDP5_DIR;
        mika_write_reg(hw, MIKA_ESDP, esdp);
        // The flush pushes the write out to the device, so the 40 ms start when the rate pin has
        // really changed.
        mika_write_flush(hw);
        mika_msec_delay(40);
        // The speed is passed alone because mika_setup_mac_link_zrn changes an SFI port's mode
        // only for exactly one speed.
        status = mika_setup_mac_link_zrn(hw, MIKA_LINK_SPEED_10GB_FULL, autoneg, wait);
        if (status != 0) {
            return status;
        }
        mika_flap_tx_laser(hw);
        // Up to half a second for the link. Any link that comes up is accepted here, without a
        // look at its speed.
        for (u32 i = 0; i < 5; i++) {
            mika_msec_delay(100);
            status = mika_check_link(hw, &link_speed, &up, false);
            if (status != 0) {
                return status;
            }
            if (up) {
                goto done;
            }
        }
        highest = MIKA_LINK_SPEED_10GB_FULL;
        tried++;
    }
    if (speed & MIKA_LINK_SPEED_1GB_FULL) {
        // Still unknown only if 10 Gb/s was not attempted; otherwise 10 Gb/s remains the speed to
        // settle on.
        if (highest == MIKA_LINK_SPEED_UNKNOWN) {
            highest = MIKA_LINK_SPEED_1GB_FULL;
        }
        status = mika_check_link(hw, &link_speed, &up, false);
        if (status != 0) {
            return status;
        }
        if (up && link_speed == MIKA_LINK_SPEED_1GB_FULL) {
            goto done;
        }
        // The copy may still have the rate bit set from the 10 Gb/s attempt, so it is cleared
        // while the pin stays an output.
        esdp &= ~MIKA_ESDP_SDP5;
        esdp |= MIKA_ESDP_SDP5_DIR;
        mika_write_reg(hw, MIKA_ESDP, esdp);
        mika_write_flush(hw);
        mika_msec_delay(40);
        status = mika_setup_mac_link_zrn(hw, MIKA_LINK_SPEED_1GB_FULL, autoneg, wait);
        if (status != 0) {
            return status;
        }
        mika_flap_tx_laser(hw);
        // One check after 100 ms, where 10 Gb/s gets five.
        mika_msec_delay(100);
        status = mika_check_link(hw, &link_speed, &up, false);
        if (status != 0) {
            return status;
        }
        if (up) {
            goto done;
        }
        tried++;
    }
    // Neither speed came up: settle on the fastest one tried.
    if (tried > 1) {
        // The recursion goes one level deep: with a single speed bit at most one block runs, the
        // counter ends at 1 at the most, and the inner call cannot get here.
        status = mika_setup_mac_link_multispeed_fiber(hw, highest, autoneg, wait);
    }
done:
    // Runs after the inner call and replaces the single speed it recorded with all the speeds the
    // caller asked for and the port can do. The early error returns above skip it and leave the
    // old value.
    hw->phy.autoneg_advertised = speed & (MIKA_LINK_SPEED_10GB_FULL | MIKA_LINK_SPEED_1GB_FULL);
    return status;
}

// ---- Laser of dual-speed optics ----

void mika_disable_tx_laser_multispeed_fiber(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // The pin is active high for off, so setting the bit darkens the laser; other pins keep their
    // state.
    mika_write_reg(hw, MIKA_ESDP, mika_read_reg(hw, MIKA_ESDP) | MIKA_ESDP_SDP3);
    mika_write_flush(hw);
    mika_usec_delay(100);
}

// Coming on takes far longer than going off, 100 ms against 100 microseconds, so a full flap
// blocks the caller for a little over 100 ms.
void mika_enable_tx_laser_multispeed_fiber(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_write_reg(hw, MIKA_ESDP, mika_read_reg(hw, MIKA_ESDP) & ~MIKA_ESDP_SDP3);
    mika_write_flush(hw);
    mika_msec_delay(100);
}

// Off and on again, once after a start, so that the partner sees the
// laser anew and restarts its side.
void mika_flap_tx_laser_multispeed_fiber(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // The flag is armed by mika_start_hw_rev_1_zrn and spent here. Without it, each speed attempt
    // would darken the laser again and disturb a partner that is just bringing its side up.
    if (hw->mac.autotry_restart) {
        mika_disable_tx_laser_multispeed_fiber(hw);
        mika_enable_tx_laser_multispeed_fiber(hw);
        hw->mac.autotry_restart = false;
    }
}

// ---- Copper ----

s32 mika_start_mac_link_zrn(mika_hw* hw, bool wait) {
    MIKA_DEBUG_FUNC();
    s32 status = 0;
    // Restarts the link in whatever mode is already set; choosing the mode is the business of the
    // set-up methods.
    const u32 autoc = mika_read_reg(hw, MIKA_AUTOC) | MIKA_AUTOC_AN_RESTART;
    mika_write_reg(hw, MIKA_AUTOC, autoc);
    if (wait && mika_negotiating_mode_zrn(mika_link_mode_zrn(autoc))) {
        if (!mika_autoneg_completes_zrn(hw)) {
            MIKA_DEBUG_OUT("%s: Autoneg did not complete.\n");
            status = MIKA_ERR_AUTONEG_NOT_COMPLETE;
        }
    }
    mika_msec_delay(50);
    return status;
}

// The PHY is given its speed first, then the MAC side is restarted to meet it. Only the PHY's
// result is returned; a MAC negotiation that times out is not reported.
s32 mika_setup_copper_link_zrn(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_setup_phy_link_speed(hw, speed, autoneg, wait);
    (void)mika_start_mac_link_zrn(hw, wait);
    return status;
}

// ---- PHY initialiser ----

s32 mika_init_phy_ops_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // Identification comes first because the slot choices below depend on the PHY type, module
    // kind and media type. Its status is kept while the slots are filled all the same, and
    // returned at the end.
    const s32 status = hw->phy.ops.identify != nullptr ? hw->phy.ops.identify(hw) : 0;
    mika_init_mac_link_ops_zrn(hw);
    // A known module is set up by the SFP set-up, not reset as a PHY.
    if (hw->phy.sfp_type != mika_sfp_type_unknown) {
        hw->phy.ops.reset = nullptr;
    }
    // Must follow mika_init_mac_link_ops_zrn, which also writes the setup_link slot and would
    // otherwise overwrite the copper entry.
    if (mika_get_media_type(hw) == mika_media_type_copper) {
        hw->mac.ops.setup_link = mika_setup_copper_link_zrn;
        hw->mac.ops.get_link_capabilities = mika_get_copper_link_capabilities_generic;
    }
    switch (hw->phy.type) {
    case phy_tn:
        hw->phy.ops.setup_link = mika_setup_phy_link_tnx;
        hw->phy.ops.check_link = mika_check_phy_link_tnx;
        hw->phy.ops.get_firmware_version = mika_get_phy_firmware_version_tnx;
        break;
    case phy_cu_b:
        hw->phy.ops.get_firmware_version = mika_get_phy_firmware_version_generic;
        break;
    default:
        break;
    }
    return status;
}

// ---- SFP+ module set-up ----

s32 mika_setup_sfp_modules_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // Without a known module kind there is no list to look up, and that counts as success.
    if (hw->phy.sfp_type == mika_sfp_type_unknown) {
        return 0;
    }
    mika_init_mac_link_ops_zrn(hw);
    hw->phy.ops.reset = nullptr;
    u16 list_offset = 0;
    u16 data_offset = 0;
    s32 status = mika_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset);
    // A module without an init list needs no further set-up, so this one error is turned into
    // success.
    if (status == MIKA_ERR_SFP_NO_INIT_SEQ) {
        return 0;
    }
    if (status != 0) {
        return status;
    }
    // Held across the whole list and released on both ways out of the loop; a new exit from the
    // loop must release it too.
    if (mika_acquire_swfw_semaphore(hw, MIKA_GSSR_MAC_CSR_SM) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    // The init words go to the core until the end mark; a list that runs
    // off the EEPROM or cannot be read is refused, the semaphore released.
    mika_init_eeprom_params(hw);
    const u32 words = hw->eeprom.word_size;
    // The word at the data offset itself is skipped. The index is 32 bits wide so that an offset
    // of 0xFFFF becomes 0x10000 and fails the bounds test, where 16 bits would wrap to word 0.
    u32 at = static_cast<u32>(data_offset) + 1u;
    for (;;) {
        u16 word = 0;
        // The bound is tested before the read, so the cast to 16 bits never cuts down an index
        // beyond the EEPROM.
        if (at >= words || mika_read_eeprom(hw, static_cast<u16>(at), &word) != 0) {
            MIKA_DEBUG_OUT("%s: SFP+ init sequence without its end\n");
            mika_release_swfw_semaphore(hw, MIKA_GSSR_MAC_CSR_SM);
            return MIKA_ERR_SFP_NOT_SUPPORTED;
        }
        if (word == 0xFFFF) {
            break;
        }
        mika_write_reg(hw, MIKA_CORECTL, word);
        mika_write_flush(hw);
        at++;
    }
    mika_release_swfw_semaphore(hw, MIKA_GSSR_MAC_CSR_SM);
    mika_msec_delay(hw->eeprom.semaphore_delay);
    // The mode field is cleared and the restart bit kept out of the saved copy, so the next write
    // puts the port in mode 0 with a restart, and the later one can add mode 3 to the same copy.
    u32 autoc = mika_read_reg(hw, MIKA_AUTOC) & ~(MIKA_AUTOC_LMS_MASK_ZRN | MIKA_AUTOC_AN_RESTART);
    mika_write_reg(hw, MIKA_AUTOC, autoc | MIKA_AUTOC_AN_RESTART);
    // Up to 10 * 4 ms for the negotiation state to leave zero, the sign that the core runs with
    // its new words. Only then is 10 Gb/s serial selected; on a timeout AUTOC stays in mode 0.
    for (u32 i = 0; i < 10; i++) {
        mika_msec_delay(4);
        if (mika_read_reg(hw, MIKA_ANLP1) & MIKA_ANLP1_AN_STATE_MASK) {
            mika_write_reg(hw, MIKA_AUTOC, autoc | MIKA_AUTOC_LMS_10G_SERIAL_RESTART);
            return 0;
        }
    }
    MIKA_DEBUG_OUT("%s: sfp module setup not complete\n");
    return MIKA_ERR_SFP_SETUP_NOT_COMPLETE;
}

// ---- Reset and start ----

s32 mika_reset_hw_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    (void)mika_stop_adapter(hw);
    // The initialiser identifies the PHY and fills the slots, so it must run before setup_sfp and
    // the PHY reset are looked up. It may also clear the reset slot, hence the null test further
    // down.
    s32 status = hw->phy.ops.init != nullptr ? hw->phy.ops.init(hw) : 0;
    if (hw->phy.sfp_setup_needed) {
        status = hw->mac.ops.setup_sfp != nullptr ? hw->mac.ops.setup_sfp(hw) : status;
        // Cleared whether or not the set-up succeeded, so a failure is reported once through the
        // status and not retried by the next reset.
        hw->phy.sfp_setup_needed = false;
    }
    if (!hw->phy.reset_disable && hw->phy.ops.reset != nullptr) {
        (void)hw->phy.ops.reset(hw);
    }
    (void)mika_disable_pcie_master(hw);
    // Runs once, or twice if the double-reset flag is set. The flag is removed in the first pass,
    // which ends the loop after the second and makes it a one-time request.
    bool again = true;
    while (again) {
        u32 ctrl = mika_read_reg(hw, MIKA_CTRL) | MIKA_CTRL_RST;
        mika_write_reg(hw, MIKA_CTRL, ctrl);
        mika_write_flush(hw);
        bool cleared = false;
        for (u32 i = 0; i < 10; i++) {
            mika_usec_delay(1);
            if (!(mika_read_reg(hw, MIKA_CTRL) & MIKA_CTRL_RST)) {
                cleared = true;
                break;
            }
        }
        if (!cleared) {
            MIKA_DEBUG_OUT("%s: Reset polling failed to complete.\n");
            // Recorded but not fatal: the rest of the method still restores the link settings and
            // addresses. A second pass that succeeds does not clear it.
            status = MIKA_ERR_RESET_FAILED;
        }
        again = (hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET) != 0;
        if (again) {
            hw->mac.flags &= static_cast<u8>(~MIKA_FLAGS_DOUBLE_RESET);
            mika_usec_delay(1);
        }
    }
    mika_msec_delay(50);
    const u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    const u32 autoc2 = mika_read_reg(hw, MIKA_AUTOC2);
    // The first reset stores the settings it finds; later ones put them back. The capabilities and
    // the link set-up take these stored values as the port's true abilities.
    if (hw->mac.orig_link_settings_stored) {
        if (autoc != hw->mac.orig_autoc) {
            mika_write_reg(hw, MIKA_AUTOC, hw->mac.orig_autoc | MIKA_AUTOC_AN_RESTART);
        }
        // Only the upper half is compared and restored, the lower half stays as the hardware has
        // it: live 0x00021234 with stored 0x00005678 is written as 0x00001234.
        if ((autoc2 & 0xFFFF0000u) != (hw->mac.orig_autoc2 & 0xFFFF0000u)) {
            mika_write_reg(hw, MIKA_AUTOC2, (autoc2 & 0x0000FFFFu) | (hw->mac.orig_autoc2 & 0xFFFF0000u));
        }
    } else {
        hw->mac.orig_autoc = autoc;
        hw->mac.orig_autoc2 = autoc2;
        hw->mac.orig_link_settings_stored = true;
    }
    (void)mika_get_mac_addr(hw, hw->mac.perm_addr);
    // Set again on each reset because the SAN step below takes one entry off; without this,
    // repeated resets would shrink the table by one each time.
    hw->mac.num_rar_entries = 128;
    (void)mika_init_rx_addrs(hw);
    // A readable and valid SAN address takes the last entry, index 127. The count then drops to
    // 127, which keeps that entry out of the range that num_rar_entries describes.
    if (mika_get_san_mac_addr(hw, hw->mac.san_addr) == 0 && mika_validate_mac_addr(hw->mac.san_addr) == 0) {
        (void)mika_set_rar(hw, hw->mac.num_rar_entries - 1, hw->mac.san_addr, 0, MIKA_RAH_AV);
        hw->mac.num_rar_entries--;
    }
    (void)mika_get_wwn_prefix(hw, &hw->mac.wwnn_prefix, &hw->mac.wwpn_prefix);
    return status;
}

// Switches the ordering bits of all queues by read and write-back, so the other bits in these
// registers survive. The start calls it with false, the relaxed-ordering slot with true.
static void mika_relaxed_ordering_zrn(mika_hw* hw, bool on) {
    for (u32 q = 0; q < hw->mac.max_tx_queues; q++) {
        u32 value = mika_read_reg(hw, MIKA_DCA_TXCTRL_ZRN(q));
        value = on ? value | 0x800u : value & ~0x800u;
        mika_write_reg(hw, MIKA_DCA_TXCTRL_ZRN(q), value);
    }
    for (u32 q = 0; q < hw->mac.max_rx_queues; q++) {
        u32 value = mika_read_reg(hw, MIKA_DCA_RXCTRL_ZRN(q));
        value = on ? value | 0xA000u : value & ~0xA000u;
        mika_write_reg(hw, MIKA_DCA_RXCTRL_ZRN(q), value);
    }
}

// Every transmit queue's rate limiter off.
static void mika_clear_tx_rate_limits_zrn(mika_hw* hw) {
    for (u32 q = 0; q < hw->mac.max_tx_queues; q++) {
        // The select register chooses the queue that the following write applies to, so the two
        // must stay together and in this order.
        mika_write_reg(hw, MIKA_RTTDQSEL, q);
        mika_write_reg(hw, 0x04984u, 0);
    }
    mika_write_flush(hw);
}

// The generic start runs first and the generation's settings go on top. Its status is returned,
// but the later steps run even if it failed.
s32 mika_start_hw_rev_1_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_start_hw_generic(hw);
    mika_clear_tx_rate_limits_zrn(hw);
    mika_relaxed_ordering_zrn(hw, false);
    // Allows one laser flap for the first link set-up after this start.
    hw->mac.autotry_restart = true;
    return status;
}

// Revision 0 does not use the generic start but carries out the steps itself. The results of the
// helpers are ignored and success is returned.
s32 mika_start_hw_rev_0_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    hw->phy.media_type = mika_get_media_type(hw);
    if (hw->phy.ops.identify != nullptr) {
        (void)hw->phy.ops.identify(hw);
    }
    (void)mika_init_rx_addrs(hw);
    (void)mika_clear_vfta(hw);
    (void)mika_clear_hw_cntrs(hw);
    mika_write_reg(hw, MIKA_CTRL_EXT, mika_read_reg(hw, MIKA_CTRL_EXT) | MIKA_CTRL_EXT_NS_DIS);
    mika_write_flush(hw);
    mika_write_reg(hw, 0x02F08u, 0);
    mika_write_flush(hw);
    mika_clear_tx_rate_limits_zrn(hw);
    const u16 control2 = mika_read_pci_cfg_word(hw, MIKA_PCI_DEVICE_CONTROL2);
    mika_write_pci_cfg_word(hw, MIKA_PCI_DEVICE_CONTROL2, static_cast<u16>(control2 | 0x5u));
    // Marked as running only after the tables, counters and limiters have been dealt with.
    hw->adapter_stopped = false;
    return 0;
}

void mika_enable_relaxed_ordering_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_relaxed_ordering_zrn(hw, true);
}

// Receive control is changed while the security path is held: stop the path, wait for it to drain,
// write the register, let it go again. Another order would switch the receiver with traffic still
// in the path.
s32 mika_enable_rx_dma_zrn(mika_hw* hw, u32 rxctrl) {
    MIKA_DEBUG_FUNC();
    mika_write_reg(hw, MIKA_SECRXCTRL, mika_read_reg(hw, MIKA_SECRXCTRL) | MIKA_SECRXCTRL_RX_DIS);
    bool ready = false;
    // At most 30 * 10 microseconds. Running out is only logged, and the receiver is enabled all
    // the same.
    for (u32 i = 0; i < 30; i++) {
        if (mika_read_reg(hw, MIKA_SECRXSTAT) & MIKA_SECRXSTAT_SECRX_RDY) {
            ready = true;
            break;
        }
        mika_usec_delay(10);
    }
    if (!ready) {
        MIKA_DEBUG_OUT("%s: Rx unit being enabled before security path fully disabled.  Continuing with init.\n");
    }
    mika_write_reg(hw, MIKA_RXCTRL, rxctrl);
    mika_write_reg(hw, MIKA_SECRXCTRL, mika_read_reg(hw, MIKA_SECRXCTRL) & ~MIKA_SECRXCTRL_RX_DIS);
    mika_write_flush(hw);
    return 0;
}

// ---- Analog registers, firmware version ----

s32 mika_read_analog_reg8_zrn(mika_hw* hw, u32 reg, u8* value) {
    MIKA_DEBUG_FUNC();
    // The register number goes above the low byte and 0x10000 marks the access as a read: register
    // 0x24 is requested as 0x12400. The answer comes back in the low byte of the same register,
    // after the delay.
    mika_write_reg(hw, MIKA_CORECTL, (reg << 8) | 0x10000u);
    mika_write_flush(hw);
    mika_usec_delay(10);
    *value = static_cast<u8>(mika_read_reg(hw, MIKA_CORECTL));
    return 0;
}

s32 mika_write_analog_reg8_zrn(mika_hw* hw, u32 reg, u8 value) {
    MIKA_DEBUG_FUNC();
    // Number and value share one word: 0x01 to register 0x24 is written as 0x2401. The number must
    // fit in eight bits, since 0x100 would land on the bit that marks a read.
    mika_write_reg(hw, MIKA_CORECTL, (reg << 8) | value);
    mika_write_flush(hw);
    mika_usec_delay(10);
    return 0;
}

// Only fiber ports are checked. The version is found through two pointers in the EEPROM: if the
// first is 0x0100, word 0x0104 is read; if that holds 0x0200, the version is in word 0x0207 and
// must be at least 6. A failed read and an invalid pointer give the same error as an old version.
s32 mika_verify_fw_version_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (mika_get_media_type(hw) != mika_media_type_fiber) {
        return 0;
    }
    u16 pointer = 0;
    if (mika_read_eeprom(hw, MIKA_FW_PTR, &pointer) != 0 || !MIKA_EEPROM_WORD_VALID(pointer)) {
        return MIKA_ERR_EEPROM_VERSION;
    }
    u16 second = 0;
    if (mika_read_eeprom(hw, static_cast<u16>(pointer + 4), &second) != 0 || !MIKA_EEPROM_WORD_VALID(second)) {
        return MIKA_ERR_EEPROM_VERSION;
    }
    u16 version = 0;
    if (mika_read_eeprom(hw, static_cast<u16>(second + 7), &version) != 0 || version < 6) {
        return MIKA_ERR_EEPROM_VERSION;
    }
    return 0;
}

s32 mika_init_ops_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // The generic fillers have to come first: the assignments below replace part of their slots
    // and would be lost if the order were reversed.
    mika_init_phy_ops_generic(hw);
    const s32 status = mika_init_ops_generic(hw);
    mika_mac_operations* mac = &hw->mac.ops;
    // Slots the generation answers with its own operations.
    mac->reset_hw = mika_reset_hw_zrn;
    // The start method is picked once, from the revision, so revision_id must be known before this
    // filler runs.
    mac->start_hw = hw->revision_id != 0 ? mika_start_hw_rev_1_zrn : mika_start_hw_rev_0_zrn;
    mac->enable_relaxed_ordering = mika_enable_relaxed_ordering_zrn;
    mac->read_analog_reg8 = mika_read_analog_reg8_zrn;
    mac->write_analog_reg8 = mika_write_analog_reg8_zrn;
    mac->setup_sfp = mika_setup_sfp_modules_zrn;
    mac->enable_rx_dma = mika_enable_rx_dma_zrn;
    mac->get_media_type = mika_get_media_type_zrn;
    mac->get_device_caps = mika_get_device_caps_zrn;
    mac->get_supported_physical_layer = mika_get_supported_physical_layer_zrn;
    mac->get_link_capabilities = mika_get_link_capabilities_zrn;
    hw->phy.ops.identify = mika_identify_phy_zrn;
    hw->phy.ops.init = mika_init_phy_ops_zrn;
    // Shared operations the first generation does not have.
    mac->get_san_mac_addr = mika_get_san_mac_addr_generic;
    mac->set_san_mac_addr = mika_set_san_mac_addr_generic;
    mac->get_wwn_prefix = mika_get_wwn_prefix_generic;
    mac->get_fcoe_boot_status = mika_get_fcoe_boot_status_generic;
    mac->check_link = mika_check_mac_link_generic;
    mac->insert_mac_addr = mika_insert_mac_addr_generic;
    mac->set_poolq = mika_set_poolq_generic;
    mac->clear_poolq = mika_clear_poolq_generic;
    mac->clear_vfta = mika_clear_vfta_generic;
    mac->set_vfta = mika_set_vfta_generic;
    mac->init_uta_tables = mika_init_uta_tables_generic;
    hw->mac.mcft_size = 128;
    hw->mac.vft_size = 128;
    // The reset sets this count again and lowers it when a SAN address takes an entry.
    hw->mac.num_rar_entries = 128;
    hw->mac.rar_highwater = 1;
    hw->mac.rx_pb_size = 512;
    // These limits bound the queue loops of the start and ordering methods. At 128 the last
    // receive queue, 127, falls in the third register bank at 0x0DFCC.
    hw->mac.max_tx_queues = 128;
    hw->mac.max_rx_queues = 128;
    hw->mac.max_msix_vectors = mika_get_pcie_msix_count_generic(hw);
    // Fixed 1 Gb/s operation and a slow reset.
    hw->mac.restricted_device = hw->device_id == 0xF0C4;
    hw->mbx.ops.init_params = mika_init_mbx_params_pf;
    // A first choice made before this method has identified a PHY; mika_init_phy_ops_zrn makes it
    // again once identification has run.
    mika_init_mac_link_ops_zrn(hw);
    return status;
}
