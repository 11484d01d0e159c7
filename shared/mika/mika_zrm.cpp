// The first 10-gigabit MAC generation (zrm): its table filler and its
// constants. The generation's own operations fill their slots when they
// exist; until then those slots stay empty.
#include "shared/mika/mika_zrm.h"

#include "shared/mika/mika_api.h"
#include "shared/mika/mika_common.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_phy.h"

u32 mika_get_media_type_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // The PHY type decides before the device ID does, so a copper PHY is reported as copper on any
    // board. The answer therefore depends on the PHY having been identified; mika_init_phy_ops_zrm
    // does that before it asks.
    switch (hw->phy.type) {
    case phy_tn:
    case phy_cu_b:
    case phy_cu_unknown:
        return mika_media_type_copper;
    default:
        break;
    }
    switch (hw->device_id) {
    case 0x10B6:
    case 0x1508:
        return mika_media_type_backplane;
    case 0x10C6:
    case 0x10C7:
    case 0x10DB:
    case 0x10E1:
    case 0x10F1:
    case 0x10F4:
        return mika_media_type_fiber;
    case 0x10DD:
    case 0x10EC:
        return mika_media_type_cx4;
    case 0x10C8:
    case 0x150B:
        return mika_media_type_copper;
    default:
        return mika_media_type_unknown;
    }
}

// The module's EEPROM through the SFP+ PHY, which reads it for the host.
s32 mika_read_i2c_eeprom_zrm(mika_hw* hw, u8 offset, u8* value) {
    MIKA_DEBUG_FUNC();
    // Other PHYs have no such read path. On this and the later error return, *value keeps what the
    // caller had in it.
    if (hw->phy.type != phy_nl) {
        return MIKA_ERR_PHY;
    }
    // The request word carries the byte offset in its low half: offset 0x14 is written as 0xA114.
    hw->phy.ops.write_reg(hw, 0xC30A, 1, static_cast<u16>(0xA100u | offset));
    u16 status = 0;
    // The two low status bits read 3 while the transfer is running. With 100 polls 10 ms apart the
    // wait lasts about a second at most.
    for (u32 i = 0; i < 100; i++) {
        hw->phy.ops.read_reg(hw, 0xC30C, 1, &status);
        if ((status & 0x3u) != 0x3u) {
            break;
        }
        mika_msec_delay(10);
    }
    // The value 1 means success. A transfer still at 3 after the last poll fails here together
    // with the other outcomes.
    if ((status & 0x3u) != 0x1u) {
        MIKA_DEBUG_OUT("%s: EEPROM read did not pass.\n");
        return MIKA_ERR_SFP_NOT_PRESENT;
    }
    u16 data = 0;
    // The byte that was read sits in the upper half of the data register.
    hw->phy.ops.read_reg(hw, 0xC30B, 1, &data);
    *value = static_cast<u8>(data >> 8);
    return 0;
}

// ---- Link-mode register of the first generation ----

#define MIKA_AUTOC_LMS_SHIFT 13
#define MIKA_AUTOC_LMS_MASK (0x7u << MIKA_AUTOC_LMS_SHIFT)
#define MIKA_AUTOC_LMS_1G_LINK_NO_AN 0u
#define MIKA_AUTOC_LMS_10G_LINK_NO_AN 1u
#define MIKA_AUTOC_LMS_1G_AN 2u
#define MIKA_AUTOC_LMS_KX4_AN 4u
#define MIKA_AUTOC_LMS_KX4_AN_1G_AN 6u
#define MIKA_AUTOC_10G_PMA_PMD_MASK 0x00000180u
#define MIKA_AUTOC_10G_KX4 0x00000080u
#define MIKA_AUTOC_10G_CX4 0x00000100u
#define MIKA_AUTOC_1G_KX 0x00000200u
#define MIKA_AUTOC_KX_SUPP 0x40000000u
#define MIKA_AUTOC_KX4_SUPP 0x80000000u
#define MIKA_LINKS_10G_ZRM 0x20000000u
#define MIKA_ANALOG_CTL 0x04800u
// Four banks of 128 words, one 4-bit pool index per VLAN. Bank 1, word 2 is at 0xA408.
#define MIKA_VFTAVIND(bank, word) (0x0A200u + 4u * ((bank)*128u + (word)))
// Bits 18 to 21 of the high receive-address register hold the pool index, so an entry can name
// pools 0 to 15.
#define MIKA_RAH_VIND_MASK 0x003C0000u
#define MIKA_RAH_VIND_SHIFT 18
#define MIKA_GCR 0x11000u
#define MIKA_GCR_CMPL_TMOUT_MASK 0x0000F000u
#define MIKA_GCR_CMPL_TMOUT_10MS 0x00001000u
#define MIKA_GCR_CMPL_TMOUT_RESEND 0x00010000u
#define MIKA_GCR_CAP_VER2 0x00040000u
#define MIKA_PCI_DEVICE_CONTROL2_16MS 0x0005u
#define MIKA_DCA_TXCTRL_ZRM(q) (0x07200u + 4u * (q))
#define MIKA_DCA_RXCTRL_ZRM(q) (0x02200u + 4u * (q))
#define MIKA_DCA_TXCTRL_TX_WB_RO_EN 0x00000800u
#define MIKA_DCA_RXCTRL_DESC_WRO_EN 0x00002000u
#define MIKA_DCA_RXCTRL_DESC_HSRO_EN 0x00008000u
#define MIKA_ZRM_PCIE_MSIX_CAPS 0x62u
#define MIKA_GHECCR 0x110B0u
#define MIKA_FCTRL_DPF 0x00002000u
#define MIKA_FCTRL_RFCE 0x00008000u
#define MIKA_FCTRL_RPFCE 0x00004000u

// The mode is the three-bit field at bits 13 to 15: 0x8000 gives 4, the KX4 autonegotiation mode.
static u32 mika_link_mode_zrm(u32 autoc) {
    return (autoc & MIKA_AUTOC_LMS_MASK) >> MIKA_AUTOC_LMS_SHIFT;
}

u32 mika_get_pcie_msix_count_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (!hw->mac.msix_vectors_from_pcie) {
        return 18;
    }
    // The PCI capability stores the table size minus one, so a field of 17 means 18 vectors.
    return (mika_read_pci_cfg_word(hw, MIKA_ZRM_PCIE_MSIX_CAPS) & MIKA_PCIE_MSIX_TBL_SZ_MASK) + 1u;
}

s32 mika_init_phy_ops_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // Identification comes first because the media type and the switch on phy.type both depend on
    // its result.
    if (hw->phy.ops.identify != nullptr) {
        (void)hw->phy.ops.identify(hw);
    }
    // These replace the backplane functions that mika_init_ops_zrm put in the table. The table
    // must therefore be filled before this function runs, or the copper versions would be
    // overwritten.
    if (mika_get_media_type(hw) == mika_media_type_copper) {
        hw->mac.ops.setup_link = mika_setup_copper_link_zrm;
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
    case phy_nl: {
        // The reset slot is filled before the module is checked, so it stays set even when one of
        // the module errors is returned.
        hw->phy.ops.reset = mika_reset_phy_nl;
        const s32 status = hw->phy.ops.identify_sfp != nullptr ? hw->phy.ops.identify_sfp(hw) : 0;
        if (status != 0) {
            return status;
        }
        if (hw->phy.sfp_type == mika_sfp_type_unknown) {
            return MIKA_ERR_SFP_NOT_SUPPORTED;
        }
        u16 list_offset = 0;
        u16 data_offset = 0;
        // The offsets themselves are not used here. The lookup merely proves that a start-up
        // sequence exists for this module, and a module without one is refused.
        if (mika_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset) != 0) {
            return MIKA_ERR_SFP_NOT_SUPPORTED;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

u32 mika_get_supported_physical_layer_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // Later steps override earlier ones: the link mode gives a first answer, an SFP+ PHY replaces
    // it with the module's type, and certain device IDs replace that in turn. Two copper PHY types
    // return before all of this.
    const u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    (void)mika_identify_phy(hw);
    u32 layer = MIKA_PHYSICAL_LAYER_UNKNOWN;
    if (hw->phy.type == phy_tn || hw->phy.type == phy_cu_unknown) {
        return mika_get_copper_physical_layer(hw);
    }
    switch (mika_link_mode_zrm(autoc)) {
    case MIKA_AUTOC_LMS_1G_LINK_NO_AN:
    case MIKA_AUTOC_LMS_1G_AN:
        // In the 1-gigabit modes a single bit tells KX from BX, with or without autonegotiation.
        layer = (autoc & MIKA_AUTOC_1G_KX) ? MIKA_PHYSICAL_LAYER_1000BASE_KX : MIKA_PHYSICAL_LAYER_1000BASE_BX;
        break;
    case MIKA_AUTOC_LMS_10G_LINK_NO_AN:
        // Any other value of this field leaves the layer unknown.
        if ((autoc & MIKA_AUTOC_10G_PMA_PMD_MASK) == MIKA_AUTOC_10G_CX4) {
            layer = MIKA_PHYSICAL_LAYER_10GBASE_CX4;
        } else if ((autoc & MIKA_AUTOC_10G_PMA_PMD_MASK) == MIKA_AUTOC_10G_KX4) {
            layer = MIKA_PHYSICAL_LAYER_10GBASE_KX4;
        }
        break;
    case MIKA_AUTOC_LMS_KX4_AN:
    case MIKA_AUTOC_LMS_KX4_AN_1G_AN:
        // Autonegotiation can offer both speeds, so the layers are combined with OR: with both
        // support bits set, the result names 1000BASE-KX and 10GBASE-KX4.
        if (autoc & MIKA_AUTOC_KX_SUPP) {
            layer |= MIKA_PHYSICAL_LAYER_1000BASE_KX;
        }
        if (autoc & MIKA_AUTOC_KX4_SUPP) {
            layer |= MIKA_PHYSICAL_LAYER_10GBASE_KX4;
        }
        break;
    default:
        break;
    }
    if (hw->phy.type == phy_nl) {
        if (hw->phy.ops.identify_sfp != nullptr) {
            (void)hw->phy.ops.identify_sfp(hw);
        }
        // The module alone decides here. A type not listed sets the layer back to unknown,
        // whatever the link mode had suggested.
        switch (hw->phy.sfp_type) {
        case mika_sfp_type_da_cu:
            layer = MIKA_PHYSICAL_LAYER_SFP_PLUS_CU;
            break;
        case mika_sfp_type_sr:
            layer = MIKA_PHYSICAL_LAYER_10GBASE_SR;
            break;
        case mika_sfp_type_lr:
            layer = MIKA_PHYSICAL_LAYER_10GBASE_LR;
            break;
        default:
            layer = MIKA_PHYSICAL_LAYER_UNKNOWN;
            break;
        }
    }
    // These boards are fixed by their device ID, so the check has to stay last to win over the
    // link mode and the module.
    switch (hw->device_id) {
    case 0x10C6:
    case 0x10C7:
    case 0x10E1:
        layer = MIKA_PHYSICAL_LAYER_10GBASE_SR;
        break;
    case 0x10F1:
        layer = MIKA_PHYSICAL_LAYER_SFP_PLUS_CU;
        break;
    case 0x10F4:
        layer = MIKA_PHYSICAL_LAYER_10GBASE_LR;
        break;
    default:
        break;
    }
    return layer;
}

s32 mika_get_link_capabilities_zrm(mika_hw* hw, u32* speed, bool* autoneg) {
    MIKA_DEBUG_FUNC();
    // The stored value is preferred because mika_setup_mac_link_zrm removes support bits from the
    // live register. Reading that one after a restriction to 1 gigabit would make 10 gigabit look
    // unsupported from then on.
    const u32 autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : mika_read_reg(hw, MIKA_AUTOC);
    switch (mika_link_mode_zrm(autoc)) {
    case MIKA_AUTOC_LMS_1G_LINK_NO_AN:
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        break;
    case MIKA_AUTOC_LMS_10G_LINK_NO_AN:
        *speed = MIKA_LINK_SPEED_10GB_FULL;
        *autoneg = false;
        break;
    case MIKA_AUTOC_LMS_1G_AN:
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = true;
        break;
    case MIKA_AUTOC_LMS_KX4_AN:
    case MIKA_AUTOC_LMS_KX4_AN_1G_AN:
        *speed = MIKA_LINK_SPEED_UNKNOWN;
        if (autoc & MIKA_AUTOC_KX4_SUPP) {
            *speed |= MIKA_LINK_SPEED_10GB_FULL;
        }
        if (autoc & MIKA_AUTOC_KX_SUPP) {
            *speed |= MIKA_LINK_SPEED_1GB_FULL;
        }
        *autoneg = true;
        break;
    default:
        // An unlisted mode leaves both outputs unwritten, so callers must look at the status
        // first.
        return MIKA_ERR_LINK_SETUP;
    }
    return 0;
}

s32 mika_start_mac_link_zrm(mika_hw* hw, bool wait) {
    MIKA_DEBUG_FUNC();
    s32 status = 0;
    u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    // The restart bit is set in whatever the register holds now, so a change of the support bits
    // has to be written before this function is called.
    autoc |= MIKA_AUTOC_AN_RESTART;
    mika_write_reg(hw, MIKA_AUTOC, autoc);
    const u32 mode = mika_link_mode_zrm(autoc);
    // Waiting makes sense for the KX4 autonegotiation modes alone. The limit is 45 polls 100 ms
    // apart, about 4.5 seconds.
    if (wait && (mode == MIKA_AUTOC_LMS_KX4_AN || mode == MIKA_AUTOC_LMS_KX4_AN_1G_AN)) {
        bool complete = false;
        for (u32 i = 0; i < 45; i++) {
            if (mika_read_reg(hw, MIKA_LINKS) & MIKA_LINKS_KX_AN_COMP) {
                complete = true;
                break;
            }
            mika_msec_delay(100);
        }
        if (!complete) {
            MIKA_DEBUG_OUT("%s: Autonegotiation did not complete.\n");
            // A timeout is recorded and not returned at once, so the settling delay applies on
            // this path too.
            status = MIKA_ERR_AUTONEG_NOT_COMPLETE;
        }
    }
    // The link settles before anyone looks at it.
    mika_msec_delay(50);
    return status;
}

s32 mika_setup_mac_link_zrm(mika_hw* hw, u32 speed, bool, bool wait) {
    MIKA_DEBUG_FUNC();
    const u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    u32 capabilities = MIKA_LINK_SPEED_UNKNOWN;
    bool autoneg = false;
    s32 status = mika_get_link_capabilities(hw, &capabilities, &autoneg);
    if (status != 0) {
        return status;
    }
    // The request is cut down to what the port can do. If nothing remains, the link is left as it
    // was and an error goes back.
    speed &= capabilities;
    if (speed == MIKA_LINK_SPEED_UNKNOWN) {
        return MIKA_ERR_LINK_SETUP;
    }
    const u32 mode = mika_link_mode_zrm(autoc);
    // The support bits select the speeds offered in these modes. In the other modes the requested
    // speed changes nothing in the register, and the link is just restarted.
    if (mode == MIKA_AUTOC_LMS_KX4_AN || mode == MIKA_AUTOC_LMS_KX4_AN_1G_AN) {
        // Both bits are cleared and then set again as wanted: 0xC0008000 with a request for 1
        // gigabit becomes 0x40008000, which keeps the mode field.
        u32 wanted = autoc & ~(MIKA_AUTOC_KX4_SUPP | MIKA_AUTOC_KX_SUPP);
        if (speed & MIKA_LINK_SPEED_10GB_FULL) {
            wanted |= MIKA_AUTOC_KX4_SUPP;
        }
        if (speed & MIKA_LINK_SPEED_1GB_FULL) {
            wanted |= MIKA_AUTOC_KX_SUPP;
        }
        if (wanted != autoc) {
            mika_write_reg(hw, MIKA_AUTOC, wanted);
        }
    }
    return mika_start_mac_link_zrm(hw, wait);
}

s32 mika_setup_copper_link_zrm(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_DEBUG_FUNC();
    // The speed goes to the PHY first, then the MAC's side is restarted even if the PHY call
    // failed. The result returned is the PHY's; the MAC restart's own is dropped.
    const s32 status = mika_setup_phy_link_speed(hw, speed, autoneg, wait);
    (void)mika_start_mac_link_zrm(hw, wait);
    return status;
}

s32 mika_validate_link_ready(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // Other devices need no second opinion and pass at once. For this one the PHY has up to 50
    // polls 100 ms apart, about 5 seconds, to confirm the link.
    if (hw->device_id != 0x150B) {
        return 0;
    }
    for (u32 i = 0; i < 50; i++) {
        u16 state = 0;
        hw->phy.ops.read_reg(hw, 1, 7, &state);
        // Both bits have to be set in the same read; one of them alone keeps the loop going.
        if ((state & 0x24u) == 0x24u) {
            return 0;
        }
        mika_msec_delay(100);
    }
    MIKA_DEBUG_OUT("%s: Link was indicated but link is down\n");
    return MIKA_ERR_LINK_SETUP;
}

// The SFP+ PHY's SERDES link: the latched register read twice (the first
// read clears what it kept) and the loss register.
static bool mika_serdes_link_good_zrm(mika_hw* hw) {
    u16 latched = 0;
    u16 loss = 0;
    hw->phy.ops.read_reg(hw, 0xC79F, 1, &latched);
    hw->phy.ops.read_reg(hw, 0xC79F, 1, &latched);
    hw->phy.ops.read_reg(hw, 0xC00C, 1, &loss);
    return (latched & 0x1u) && !(loss & 0x1u);
}

s32 mika_check_mac_link_zrm(mika_hw* hw, u32* speed, bool* up, bool wait) {
    MIKA_DEBUG_FUNC();
    // With this PHY the SERDES has to be good before the MAC's link register counts. When it is
    // not, *up is false, the return is 0 and *speed stays unwritten, so callers must test *up
    // before they use the speed.
    if (hw->phy.type == phy_nl) {
        bool good = mika_serdes_link_good_zrm(hw);
        if (!good && wait) {
            // Up to 90 polls 100 ms apart, about 9 seconds. The wait on the link register that
            // follows has the same limit of its own, so a waiting call can take twice that.
            for (u32 i = 0; i < 90 && !good; i++) {
                mika_msec_delay(100);
                good = mika_serdes_link_good_zrm(hw);
            }
        }
        if (!good) {
            *up = false;
            return 0;
        }
    }
    u32 links = mika_read_reg(hw, MIKA_LINKS);
    if (wait) {
        *up = false;
        for (u32 i = 0; i < 90; i++) {
            if (links & MIKA_LINKS_UP) {
                *up = true;
                break;
            }
            mika_msec_delay(100);
            links = mika_read_reg(hw, MIKA_LINKS);
        }
    } else {
        *up = (links & MIKA_LINKS_UP) != 0;
    }
    *speed = (links & MIKA_LINKS_10G_ZRM) ? MIKA_LINK_SPEED_10GB_FULL : MIKA_LINK_SPEED_1GB_FULL;
    // The extra check runs when the MAC already reports a link, and it can turn that report into
    // down. It may block for seconds even if the caller asked not to wait.
    if (hw->device_id == 0x150B && *up && mika_validate_link_ready(hw) != 0) {
        *up = false;
    }
    if (!*up) {
        // A negotiated flow-control mode belongs to the link that produced it, so it is dropped
        // along with the link.
        hw->fc.current_mode = mika_fc_none;
        hw->fc.fc_was_autonegged = false;
    }
    return 0;
}

// ---- Reset and start ----

// One device reset with its poll.
static s32 mika_device_reset_once_zrm(mika_hw* hw) {
    u32 ctrl = mika_read_reg(hw, MIKA_CTRL) | MIKA_CTRL_RST;
    // The hardware clears the reset bit when it is done, which is what the poll looks for. The
    // flush pushes the write out to the device before the first delay starts.
    mika_write_reg(hw, MIKA_CTRL, ctrl);
    mika_write_flush(hw);
    for (u32 i = 0; i < 10; i++) {
        mika_usec_delay(1);
        ctrl = mika_read_reg(hw, MIKA_CTRL);
        if (!(ctrl & MIKA_CTRL_RST)) {
            return 0;
        }
    }
    MIKA_DEBUG_OUT("%s: Reset polling failed to complete.\n");
    return MIKA_ERR_RESET_FAILED;
}

// The reset, once more after a failed bus-master shutdown.
static s32 mika_device_reset_zrm(mika_hw* hw) {
    s32 status = mika_device_reset_once_zrm(hw);
    // The flag is cleared before the second pass so that one request causes one extra reset. The
    // second pass also decides the status, even if the first one failed.
    if (hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET) {
        hw->mac.flags &= static_cast<u8>(~MIKA_FLAGS_DOUBLE_RESET);
        mika_usec_delay(1);
        status = mika_device_reset_once_zrm(hw);
    }
    return status;
}

// After the reset: the error-checking bits, the stored link mode and the
// permanent address.
static void mika_after_reset_zrm(mika_hw* hw) {
    // The device gets this time to recover before the registers below are read and written.
    mika_msec_delay(50);
    u32 gheccr = mika_read_reg(hw, MIKA_GHECCR);
    gheccr &= ~((1u << 21) | (1u << 18) | (1u << 9) | (1u << 6));
    mika_write_reg(hw, MIKA_GHECCR, gheccr);
    const u32 autoc = mika_read_reg(hw, MIKA_AUTOC);
    // The first reset records the link-mode register and later ones put that value back. This
    // undoes the support bits removed by mika_setup_mac_link_zrm and keeps the stored value a
    // record of the initial state.
    if (hw->mac.orig_link_settings_stored) {
        if (autoc != hw->mac.orig_autoc) {
            mika_write_reg(hw, MIKA_AUTOC, hw->mac.orig_autoc);
        }
    } else {
        hw->mac.orig_autoc = autoc;
        hw->mac.orig_link_settings_stored = true;
    }
    (void)mika_get_mac_addr(hw, hw->mac.perm_addr);
}

s32 mika_reset_hw_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    (void)mika_stop_adapter(hw);
    u8 analog = 0;
    mika_read_analog_reg8(hw, 0x24, &analog);
    // If bit 4 of this analog register is set, it is cleared, and the upper four bits of registers
    // 0x0B to 0x0D go with it: 0xF3 becomes 0x03. The low bits are kept.
    if (analog & 0x10u) {
        mika_write_analog_reg8(hw, 0x24, static_cast<u8>(analog & ~0x10u));
        for (u32 reg = 0x0B; reg <= 0x0D; reg++) {
            mika_read_analog_reg8(hw, reg, &analog);
            mika_write_analog_reg8(hw, reg, static_cast<u8>(analog & 0x0Fu));
        }
    }
    if (!hw->phy.reset_disable) {
        // The init function must precede the reset, since mika_init_phy_ops_zrm is what fills the
        // reset slot for the SFP+ PHY. With reset_disable set, both are skipped.
        if (hw->phy.ops.init != nullptr) {
            (void)hw->phy.ops.init(hw);
        }
        if (hw->phy.ops.reset != nullptr) {
            (void)hw->phy.ops.reset(hw);
        }
    }
    (void)mika_disable_pcie_master(hw);
    // Bus mastering is shut down before this point so that the reset does not hit running
    // transfers. The steps after it run even when the reset timed out, and the timeout is still
    // returned.
    const s32 status = mika_device_reset_zrm(hw);
    mika_after_reset_zrm(hw);
    (void)mika_init_rx_addrs(hw);
    return status;
}

s32 mika_reset_hw_rev_0_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    (void)mika_stop_adapter(hw);
    // Revision 0 parts come here by way of mika_init_ops_zrm. The PHY reset runs if its slot is
    // filled, before the series of device resets.
    if (hw->phy.ops.reset != nullptr) {
        (void)hw->phy.ops.reset(hw);
    }
    s32 status = 0;
    // The early silicon needs the reset ten times over.
    for (u32 i = 0; i < 10; i++) {
        (void)mika_disable_pcie_master(hw);
        // Each round overwrites the status, so it is the last reset that counts.
        status = mika_device_reset_once_zrm(hw);
    }
    // However many of the ten rounds asked for a double reset, the request is a single flag and is
    // answered here, after the series.
    while (hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET) {
        hw->mac.flags &= static_cast<u8>(~MIKA_FLAGS_DOUBLE_RESET);
        mika_usec_delay(1);
        status = mika_device_reset_once_zrm(hw);
    }
    mika_after_reset_zrm(hw);
    return status;
}

void mika_set_pcie_completion_timeout(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u32 gcr = mika_read_reg(hw, MIKA_GCR);
    // A timeout that is already set stays as it is; the default is replaced only when the field is
    // zero.
    if (!(gcr & MIKA_GCR_CMPL_TMOUT_MASK)) {
        // Devices with the version 2 capability take the timeout, 16 ms, through PCI configuration
        // space. The others have it in this register, as 10 ms.
        if (gcr & MIKA_GCR_CAP_VER2) {
            const u16 control2 = mika_read_pci_cfg_word(hw, MIKA_PCI_DEVICE_CONTROL2);
            mika_write_pci_cfg_word(hw, MIKA_PCI_DEVICE_CONTROL2,
                                    static_cast<u16>(control2 | MIKA_PCI_DEVICE_CONTROL2_16MS));
        } else {
            gcr |= MIKA_GCR_CMPL_TMOUT_10MS;
        }
    }
    // The resend bit is cleared in all cases, which is why the register is written even if the
    // timeout was left alone.
    gcr &= ~MIKA_GCR_CMPL_TMOUT_RESEND;
    mika_write_reg(hw, MIKA_GCR, gcr);
}

static void mika_relaxed_ordering_zrm(mika_hw* hw, bool on) {
    // At most 16 queues are handled in each direction. With the 32 transmit and 64 receive queues
    // set in mika_init_ops_zrm, that means queues 0 to 15.
    const u32 tx = hw->mac.max_tx_queues < 16 ? hw->mac.max_tx_queues : 16;
    const u32 rx = hw->mac.max_rx_queues < 16 ? hw->mac.max_rx_queues : 16;
    for (u32 q = 0; q < tx; q++) {
        u32 value = mika_read_reg(hw, MIKA_DCA_TXCTRL_ZRM(q));
        value = on ? value | MIKA_DCA_TXCTRL_TX_WB_RO_EN : value & ~MIKA_DCA_TXCTRL_TX_WB_RO_EN;
        mika_write_reg(hw, MIKA_DCA_TXCTRL_ZRM(q), value);
    }
    const u32 bits = MIKA_DCA_RXCTRL_DESC_WRO_EN | MIKA_DCA_RXCTRL_DESC_HSRO_EN;
    for (u32 q = 0; q < rx; q++) {
        u32 value = mika_read_reg(hw, MIKA_DCA_RXCTRL_ZRM(q));
        value = on ? value | bits : value & ~bits;
        mika_write_reg(hw, MIKA_DCA_RXCTRL_ZRM(q), value);
    }
}

s32 mika_start_hw_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_start_hw_generic(hw);
    // Relaxed ordering is turned off on each start, whether or not the generic start succeeded.
    // mika_enable_relaxed_ordering_zrm must therefore be called after the start to have a lasting
    // effect. The completion timeout is left alone after a failed start.
    mika_relaxed_ordering_zrm(hw, false);
    if (status == 0) {
        mika_set_pcie_completion_timeout(hw);
    }
    return status;
}

void mika_enable_relaxed_ordering_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_relaxed_ordering_zrm(hw, true);
}

// ---- Flow control ----

s32 mika_fc_enable_zrm(mika_hw* hw, s32 packet_buffer) {
    MIKA_DEBUG_FUNC();
    u32 speed = 0;
    bool up = false;
    // The link is asked without waiting. If the slot is empty, up stays false and the requested
    // mode is not reduced.
    if (hw->mac.ops.check_link != nullptr) {
        hw->mac.ops.check_link(hw, &speed, &up, false);
    }
    // At 1 gigabit the receive half of the request is dropped: receive pause becomes none, and
    // full becomes transmit pause. It has to happen before mika_fc_autoneg, which follows with the
    // reduced request in place.
    if (up && speed == MIKA_LINK_SPEED_1GB_FULL) {
        if (hw->fc.requested_mode == mika_fc_rx_pause) {
            hw->fc.requested_mode = mika_fc_none;
        } else if (hw->fc.requested_mode == mika_fc_full) {
            hw->fc.requested_mode = mika_fc_tx_pause;
        }
    }
    const s32 status = mika_fc_autoneg(hw);
    // This one error stops the setup. Any other status lets the registers be programmed and is
    // returned at the end.
    if (status == MIKA_ERR_FLOW_CONTROL) {
        return status;
    }
    // Both registers start with their flow-control bits cleared, so a mode used earlier leaves
    // nothing behind. They are written after the switch, and an invalid mode returns before
    // anything has changed.
    u32 fctrl = mika_read_reg(hw, MIKA_FCTRL) & ~(MIKA_FCTRL_RFCE | MIKA_FCTRL_RPFCE);
    u32 fccfg = mika_read_reg(hw, MIKA_FCCFG) & ~(MIKA_FCCFG_TFCE_802_3X | MIKA_FCCFG_TFCE_PRIORITY);
    switch (hw->fc.current_mode) {
    case mika_fc_none:
        break;
    case mika_fc_rx_pause:
        fctrl |= MIKA_FCTRL_RFCE;
        break;
    case mika_fc_tx_pause:
        fccfg |= MIKA_FCCFG_TFCE_802_3X;
        break;
    case mika_fc_full:
        fctrl |= MIKA_FCTRL_RFCE;
        fccfg |= MIKA_FCCFG_TFCE_802_3X;
        break;
    default:
        MIKA_DEBUG_OUT("%s: Flow control param set incorrectly\n");
        return MIKA_ERR_CONFIG;
    }
    fctrl |= MIKA_FCTRL_DPF;
    mika_write_reg(hw, MIKA_FCTRL, fctrl);
    mika_write_reg(hw, MIKA_FCCFG, fccfg);
    const u32 n = static_cast<u32>(packet_buffer);
    // A bit test, not a comparison, so it covers each mode whose value contains the transmit-pause
    // bit. The water marks matter just for sending pause frames.
    if (hw->fc.current_mode & mika_fc_tx_pause) {
        // The XON bit in the low mark depends on send_xon; the high mark carries the bit in either
        // case.
        const u32 low = hw->fc.send_xon ? hw->fc.low_water | MIKA_FCRT_XON : hw->fc.low_water;
        mika_write_reg(hw, 0x03220u + 8u * n, low);
        mika_write_reg(hw, 0x03260u + 8u * n, hw->fc.high_water | MIKA_FCRT_XON);
    }
    // Two packet buffers share a register, the odd one in the upper half: buffer 5 uses register
    // 2, bits 16 to 31. The other half is read and kept for the neighbour.
    const u32 ttv = MIKA_FCTTV(n / 2);
    u32 pause = mika_read_reg(hw, ttv);
    if (n & 1u) {
        pause = (pause & 0x0000FFFFu) | (static_cast<u32>(hw->fc.pause_time) << 16);
    } else {
        pause = (pause & 0xFFFF0000u) | hw->fc.pause_time;
    }
    mika_write_reg(hw, ttv, pause);
    // The refresh value is half the pause time, so a pause can be renewed before the partner's
    // timer runs out: 0xFFFF gives 0x7FFF.
    mika_write_reg(hw, MIKA_FCRTV, hw->fc.pause_time >> 1);
    return status;
}

// ---- VLAN and pool tables ----

s32 mika_clear_vfta_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // Two tables are cleared, the membership bits and then the four banks of pool indexes. With a
    // size of 128 that is 128 and 512 writes.
    for (u32 w = 0; w < hw->mac.vft_size; w++) {
        mika_write_reg(hw, MIKA_VFTA(w), 0);
    }
    for (u32 bank = 0; bank < 4; bank++) {
        for (u32 w = 0; w < hw->mac.vft_size; w++) {
            mika_write_reg(hw, MIKA_VFTAVIND(bank, w), 0);
        }
    }
    return 0;
}

s32 mika_set_vfta_zrm(mika_hw* hw, u32 vlan, u32 pool, bool on) {
    MIKA_DEBUG_FUNC();
    // A pool index is four bits: a larger one would spill into the
    // neighbouring VLANs' nibbles.
    if (vlan > 4095 || pool > 15) {
        return MIKA_ERR_PARAM;
    }
    // VLAN 1234 shows the split: bits 3 and 4 pick bank 2, the bits from 5 up pick word 38, and
    // the lowest three pick the nibble at bit 8.
    const u32 index = MIKA_VFTAVIND((vlan >> 3) & 0x3u, (vlan >> 5) & 0x7Fu);
    const u32 shift = (vlan & 0x7u) * 4u;
    u32 value = mika_read_reg(hw, index);
    // The old index has to be cleared first, since the OR would otherwise mix the old and new pool
    // numbers.
    value &= ~(0xFu << shift);
    value |= pool << shift;
    mika_write_reg(hw, index, value);
    // The membership table has one bit per VLAN: 1234 is bit 18 of word 38.
    const u32 word = vlan / 32;
    u32 bits = mika_read_reg(hw, MIKA_VFTA(word));
    if (on) {
        bits |= 1u << (vlan % 32);
    } else {
        bits &= ~(1u << (vlan % 32));
    }
    mika_write_reg(hw, MIKA_VFTA(word), bits);
    return 0;
}

s32 mika_set_poolq_zrm(mika_hw* hw, u32 index, u32 pool) {
    MIKA_DEBUG_FUNC();
    // The index goes straight into a register address, so it is checked against the size of the
    // table before any access.
    if (index >= hw->mac.num_rar_entries) {
        MIKA_DEBUG_OUT("%s: RAR index %d is out of range.\n", static_cast<int>(index));
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    u32 rah = mika_read_reg(hw, MIKA_RAH(index));
    rah &= ~MIKA_RAH_VIND_MASK;
    // The mask keeps the pool number inside its four bits, so the rest of the register, with the
    // address bytes and flags, stays intact. Pool 5 is stored as 0x00140000.
    rah |= (pool << MIKA_RAH_VIND_SHIFT) & MIKA_RAH_VIND_MASK;
    mika_write_reg(hw, MIKA_RAH(index), rah);
    return 0;
}

s32 mika_clear_poolq_zrm(mika_hw* hw, u32 index, u32) {
    MIKA_DEBUG_FUNC();
    if (index >= hw->mac.num_rar_entries) {
        MIKA_DEBUG_OUT("%s: RAR index %d is out of range.\n", static_cast<int>(index));
        return MIKA_ERR_INVALID_ARGUMENT;
    }
    const u32 rah = mika_read_reg(hw, MIKA_RAH(index));
    // The register is written back just when the field holds something; clearing an entry twice
    // costs a read and no write.
    if (rah & MIKA_RAH_VIND_MASK) {
        mika_write_reg(hw, MIKA_RAH(index), rah & ~MIKA_RAH_VIND_MASK);
    }
    return 0;
}

// ---- Analog registers and the LAN identity ----

s32 mika_read_analog_reg8_zrm(mika_hw* hw, u32 reg, u8* value) {
    MIKA_DEBUG_FUNC();
    // Bit 16 turns the access into a read: register 0x24 is requested with 0x12400. The flush and
    // the delay give the device time to place the result in the low byte of the same register.
    mika_write_reg(hw, MIKA_ANALOG_CTL, (reg << 8) | 0x10000u);
    mika_write_flush(hw);
    mika_usec_delay(10);
    *value = static_cast<u8>(mika_read_reg(hw, MIKA_ANALOG_CTL));
    return 0;
}

s32 mika_write_analog_reg8_zrm(mika_hw* hw, u32 reg, u8 value) {
    MIKA_DEBUG_FUNC();
    // The same register without bit 16, with the new value in the low byte: 0x05 for register 0x24
    // is written as 0x2405. The delay keeps the next access from overtaking this one.
    mika_write_reg(hw, MIKA_ANALOG_CTL, (reg << 8) | value);
    mika_write_flush(hw);
    mika_usec_delay(10);
    return 0;
}

void mika_set_lan_id_multi_port_pcie_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // The generic result comes first and stands unless the EEPROM corrects it. A failed read or an
    // invalid pointer leaves it in place.
    mika_set_lan_id_multi_port_pcie(hw);
    u16 pointer = 0;
    if (mika_read_eeprom(hw, 0x06, &pointer) != 0 || !MIKA_EEPROM_WORD_VALID(pointer)) {
        return;
    }
    // The word 5 places after the pointer holds the port flags. A value of 0x2 moves this port to
    // function 0, while 0x3 and 0xA leave the generic number alone.
    u16 flags = 0;
    if (mika_read_eeprom(hw, static_cast<u16>(pointer + 5), &flags) != 0) {
        return;
    }
    // LAN 0 disabled: the remaining port is function 0.
    if ((flags & 0x3u) == 0x2u && !(flags & 0x8u)) {
        hw->bus.func = 0;
    }
}

s32 mika_init_ops_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // The generic tables are filled first, so the assignments after them replace the entries this
    // generation does differently. In the reverse order the generic functions would win.
    mika_init_phy_ops_generic(hw);
    const s32 status = mika_init_ops_generic(hw);
    mika_mac_operations* mac = &hw->mac.ops;
    // Revision 0 gets the reset that repeats the device reset ten times.
    mac->reset_hw = hw->revision_id != 0 ? mika_reset_hw_zrm : mika_reset_hw_rev_0_zrm;
    mac->start_hw = mika_start_hw_zrm;
    mac->enable_relaxed_ordering = mika_enable_relaxed_ordering_zrm;
    mac->get_media_type = mika_get_media_type_zrm;
    mac->get_supported_physical_layer = mika_get_supported_physical_layer_zrm;
    mac->set_lan_id = mika_set_lan_id_multi_port_pcie_zrm;
    mac->read_analog_reg8 = mika_read_analog_reg8_zrm;
    mac->write_analog_reg8 = mika_write_analog_reg8_zrm;
    mac->flap_tx_laser = nullptr;
    mac->setup_link = mika_setup_mac_link_zrm;
    mac->check_link = mika_check_mac_link_zrm;
    mac->get_link_capabilities = mika_get_link_capabilities_zrm;
    mac->set_poolq = mika_set_poolq_zrm;
    mac->clear_poolq = mika_clear_poolq_zrm;
    mac->clear_vfta = mika_clear_vfta_zrm;
    mac->set_vfta = mika_set_vfta_zrm;
    mac->fc_enable = mika_fc_enable_zrm;
    // This function is stored for later: mika_reset_hw_zrm runs it, and it may then replace the
    // link functions set above with the copper ones.
    hw->phy.ops.init = mika_init_phy_ops_zrm;
    hw->phy.ops.read_i2c_eeprom = mika_read_i2c_eeprom_zrm;
    // These sizes are limits that other functions rely on: vft_size bounds the loops in
    // mika_clear_vfta_zrm, and num_rar_entries bounds the index in the two pool functions.
    hw->mac.mcft_size = 128;
    hw->mac.vft_size = 128;
    hw->mac.num_rar_entries = 16;
    hw->mac.rx_pb_size = 512;
    hw->mac.max_tx_queues = 32;
    hw->mac.max_rx_queues = 64;
    // The count depends on msix_vectors_from_pcie, so that flag must have its final value before
    // this call.
    hw->mac.max_msix_vectors = mika_get_pcie_msix_count_zrm(hw);
    // The generic setup's status is returned last, so the table is complete even when that setup
    // reported an error.
    return status;
}
