// The integrated-LAN controllers (MAC types 19 to 23): the MAC side and
// the PHY side of the family. The NVM is lumo_ich_nvm.cpp's.
#include "shared/lumo/lumo_vrblan.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_ich_nvm.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"

// ---- Registers and bits of this family ----

#define VRB_STRAP 0x0000C
#define VRB_EXTCNF_SIZE 0x00F08
// These two macros take the receive-address index itself. Entry 1 sits at 0x05438 and 0x0543C, and
// entry 0 is not reached through them, because lumo_rar_set_qshblan sends index 0 to the ordinary
// LUMO_RA pair.
#define VRB_SHRAL(i) (0x05430 + 8 * (i))
#define VRB_SHRAH(i) (0x05434 + 8 * (i))
#define VRB_RAICC(n) (0x05F50 + 4 * (n))

#define VRB_CTRL_SLU 0x00000040u
#define VRB_CTRL_SPEED_MASK 0x00000300u
#define VRB_CTRL_FRCSPD 0x00000800u
#define VRB_CTRL_FRCDPX 0x00001000u
#define VRB_CTRL_LANPHYPC_OVERRIDE 0x00010000u
#define VRB_CTRL_LANPHYPC_VALUE 0x00020000u
#define VRB_STATUS_LU 0x00000002u
#define VRB_STATUS_LAN_INIT_DONE 0x00000200u
#define VRB_STATUS_PHYRA 0x00000400u
#define VRB_EECD_PRES 0x00000100u
#define VRB_CTRL_EXT_SPD_BYPS 0x00008000u
#define VRB_CTRL_EXT_RO_DIS 0x00020000u
#define VRB_CTRL_EXT_BIT20 0x00100000u
#define VRB_CTRL_EXT_BIT22 0x00400000u
// When this bit is set, lumo_sw_lcd_config_vrblan leaves the PHY alone on lumo_vrb1lan and
// lumo_qshlan. On lumo_qshblan the bit is not consulted.
#define VRB_EXTCNF_CTRL_LCD_WRITE_ENABLE 0x00000001u
// On lumo_qshlan this bit makes the driver skip its own writes of the OEM bits, and of the SMBus
// address and LED setup in lumo_sw_lcd_config_vrblan. On lumo_qshblan those writes do not depend
// on it.
#define VRB_EXTCNF_CTRL_OEM_WRITE_ENABLE 0x00000008u
#define VRB_EXTCNF_CTRL_GATE_PHY_CFG 0x00000080u
#define VRB_PHY_CTRL_D0A_LPLU 0x00000002u
#define VRB_PHY_CTRL_NOND0A_LPLU 0x00000004u
#define VRB_PHY_CTRL_NOND0A_GBE_DISABLE 0x00000008u
#define VRB_PHY_CTRL_GBE_DISABLE 0x00000040u
#define VRB_FWSM_RSPCIPHY 0x00000040u  // clear: the firmware blocks PHY resets
#define VRB_FWSM_FW_VALID 0x00008000u
// Two alternative enable bits in LUMO_FEXTNVM. lumo_sw_lcd_config_vrblan tests bit 0 for two
// device ids of lumo_vrb1lan and bit 27 otherwise.
#define VRB_FEXTNVM_SW_CONFIG 0x00000001u
#define VRB_FEXTNVM_SW_CONFIG_ICH8M 0x08000000u

#define VRB_FPGA_DEVICE 0xF0FC
#define VRB_TUNING_DEVICE 0xF0FE

// PHY registers (page, register).
#define VRB_PHY_PAGE_SELECT 0x1F
// Mask 0x0080 is bit 7, so a register value of 0x0100 becomes 0x0180 when the bit is set.
#define VRB_KELVANE 0x0080  // register 16 bit 7
#define VRB_PTG3_KMRN_DIAG LUMO_VRBLAN_PHY_REG(770, 19)
#define VRB_PTG3_KMRN_LOCK_LOSS 0x0002
#define VRB_LED_CONFIG LUMO_VRBLAN_PHY_REG(768, 30)
#define VRB_SMBUS_ADDR LUMO_VRBLAN_PHY_REG(768, 26)
#define VRB_OEM_BITS LUMO_VRBLAN_PHY_REG(768, 25)
#define VRB_WAKEUP_PAGE1 LUMO_VRBLAN_PHY_REG(800, 1)
#define VRB_PORT_GEN_CFG LUMO_VRBLAN_PHY_REG(769, 17)
#define VRB_HV_SLOW_MODE LUMO_VRBLAN_PHY_REG(769, 16)
#define VRB_PAUSE_TIME LUMO_VRBLAN_PHY_REG(769, 27)
#define VRB_STATS_PAGE 778
#define VRB_EEE_REG LUMO_VRBLAN_PHY_REG(772, 20)

#define VRB_PQD_K1_CONFIG 7
#define VRB_PQD_K1_ENABLE 0x0002

#define VRB_PHY_ID_PTG_3 0x02A80390u
#define VRB_PHY_ID_PQA 0x01410CB0u

namespace {

bool is_qsh(const lumo_hw* hw) {
    return hw->mac.type == lumo_qshlan || hw->mac.type == lumo_qshblan;
}

// A missing acquire op counts as success, so callers can pair it with release_phy without testing
// the pointers. A failed acquire must not be followed by a release, since that would clear a flag
// this path does not hold.
s32 acquire_phy(lumo_hw* hw) {
    return hw->phy.ops.acquire != nullptr ? hw->phy.ops.acquire(hw) : LUMO_SUCCESS;
}

void release_phy(lumo_hw* hw) {
    if (hw->phy.ops.release != nullptr) {
        hw->phy.ops.release(hw);
    }
}

// Unlike the acquire wrapper, a missing accessor is an error here and leaves *data as it was. That
// is why callers start their variable at 0 when they go on to use it after ignoring the status.
s32 read_phy(lumo_hw* hw, u32 reg, u16* data) {
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, data) : LUMO_ERR_CONFIG;
}

s32 write_phy(lumo_hw* hw, u32 reg, u16 data) {
    return hw->phy.ops.write_reg != nullptr ? hw->phy.ops.write_reg(hw, reg, data) : LUMO_ERR_CONFIG;
}

// The locked accessors are for code that has already taken the flag through acquire_phy. On the
// older controllers they are installed for lumo_phy_ptg_3 alone, so with another PHY there this
// wrapper yields LUMO_ERR_CONFIG.
s32 read_phy_locked(lumo_hw* hw, u32 reg, u16* data) {
    return hw->phy.ops.read_reg_locked != nullptr ? hw->phy.ops.read_reg_locked(hw, reg, data) : LUMO_ERR_CONFIG;
}

s32 write_phy_locked(lumo_hw* hw, u32 reg, u16 data) {
    return hw->phy.ops.write_reg_locked != nullptr ? hw->phy.ops.write_reg_locked(hw, reg, data) : LUMO_ERR_CONFIG;
}

// LUMO_SUCCESS means that a PHY reset is allowed, and a missing op counts as allowed. Other values
// mean blocked, which callers usually turn into a quiet early return rather than an error.
s32 reset_blocked(lumo_hw* hw) {
    return hw->phy.ops.check_reset_block != nullptr ? hw->phy.ops.check_reset_block(hw) : LUMO_SUCCESS;
}

// Read from the register on each call rather than cached. The answer decides who controls the gate
// on hardware PHY configuration: without valid firmware the driver closes and reopens it around
// PHY resets.
bool firmware_valid(lumo_hw* hw) {
    return (lumo_read_reg(hw, LUMO_FWSM) & VRB_FWSM_FW_VALID) != 0;
}

// Register 16 bit 7 after an LPLU change: set with kelvane on, cleared
// with it off.
s32 apply_kelvane(lumo_hw* hw) {
    // Mode 1 sets the bit and mode 2 clears it. With another mode value the register is neither
    // read nor written, so whatever the PHY already holds survives leaving LPLU.
    u16 data = 0;
    if (hw->phy.kelvane_mode == 1) {
        s32 ret_val = read_phy(hw, 16, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        return write_phy(hw, 16, static_cast<u16>(data | VRB_KELVANE));
    }
    if (hw->phy.kelvane_mode == 2) {
        s32 ret_val = read_phy(hw, 16, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        return write_phy(hw, 16, static_cast<u16>(data & ~VRB_KELVANE));
    }
    return LUMO_SUCCESS;
}

// Used when LPLU is switched on. The bit is cleared whatever kelvane_mode says, and apply_kelvane
// brings the configured state back when LPLU is switched off again.
s32 clear_kelvane(lumo_hw* hw) {
    u16 data = 0;
    s32 ret_val = read_phy(hw, 16, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return write_phy(hw, 16, static_cast<u16>(data & ~VRB_KELVANE));
}

}  // namespace

// ---- Entry ----

void lumo_init_function_pointers_vrblan(lumo_hw* hw) {
    // Only the three parameter hooks are set here, and the remaining ops are filled in when those
    // hooks run. mac.type must already be known, because it selects which PHY hook is installed.
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_vrblan;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_vrblan;
    hw->phy.ops.init_phy_params = is_qsh(hw) ? lumo_init_phy_params_qshlan : lumo_init_phy_params_vrblan;
}

// ---- MAC parameters ----

s32 lumo_init_mac_params_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    hw->phy.media_type = lumo_media_type_copper;
    mac->mta_reg_count = 32;
    // Six receive-address entries on lumo_vrb1lan, five on lumo_qshblan and seven on the others.
    // The count is the upper bound in lumo_rar_set_qshblan, and the jumbo workaround adds 4 to it,
    // which gives 9 entries on lumo_qshblan.
    mac->rar_entry_count = mac->type == lumo_vrb1lan ? 6 : mac->type == lumo_qshblan ? 5 : 7;
    mac->adaptive_ifs = 1;
    mac->has_fwsm = 1;
    mac->arc_subsystem_valid = 0;
    mac->asf_firmware_present = 1;

    lumo_mac_operations* ops = &mac->ops;
    ops->get_bus_info = lumo_get_bus_info_vrblan;
    ops->set_lan_id = lumo_set_lan_id_single_port;
    ops->reset_hw = lumo_reset_hw_vrblan;
    ops->init_hw = lumo_init_hw_vrblan;
    ops->setup_link = lumo_setup_link_vrblan;
    ops->setup_physical_interface = lumo_setup_copper_link_vrblan;
    ops->check_for_link = lumo_check_for_copper_link_vrblan;
    ops->get_link_up_info = lumo_get_link_up_info_vrblan;
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_vrblan;
    // The LED ops split by family because the Qsh parts drive their LEDs through a PHY register,
    // while the others use LUMO_LEDCTL or, with lumo_phy_pkf, PHY register 27. No blink_led op is
    // installed for Qsh here.
    if (is_qsh(hw)) {
        ops->check_mng_mode = lumo_check_mng_mode_qshlan;
        ops->id_led_init = lumo_id_led_init_qshlan;
        ops->setup_led = lumo_setup_led_qshlan;
        ops->cleanup_led = lumo_cleanup_led_qshlan;
        ops->led_on = lumo_led_on_qshlan;
        ops->led_off = lumo_led_off_qshlan;
        // The second Qsh generation keeps its extra receive addresses in a different register
        // block, so it needs its own rar_set. Other types keep whatever op was there before this
        // call.
        if (mac->type == lumo_qshblan) {
            ops->rar_set = lumo_rar_set_qshblan;
        }
    } else {
        ops->check_mng_mode = lumo_check_mng_mode_vrblan;
        ops->id_led_init = lumo_id_led_init_generic;
        ops->blink_led = lumo_blink_led_generic;
        ops->setup_led = lumo_setup_led_generic;
        ops->cleanup_led = lumo_cleanup_led_vrblan;
        ops->led_on = lumo_led_on_vrblan;
        ops->led_off = lumo_led_off_vrblan;
    }
    // The revision stays the PCI revision (configuration offset 8): the
    // PHY workarounds compare it with 2, and the device identifier's low
    // nibble would switch them by device instead.
    if (mac->type == lumo_vrb1lan) {
        lumo_set_pqd_lock_loss_workaround_vrblan(hw, true);
    }
    // With valid firmware the gate is closed once, here. The reset paths reopen it only when
    // firmware is not valid, so in this case they leave it closed.
    if (mac->type == lumo_qshblan && firmware_valid(hw)) {
        lumo_gate_hw_phy_config_vrblan(hw, true);
    }
    // Matches device ids 0xF0FC and 0xF0FD. The flag makes initialisation skip the identification
    // LED and makes the reset skip the LUMO_KABGTXD update.
    if (hw->device_id == VRB_FPGA_DEVICE || hw->device_id == VRB_FPGA_DEVICE + 1) {
        mac->fpga_part = 1;
    }
    return LUMO_SUCCESS;
}

// ---- Software flag ----

s32 lumo_acquire_swflag_vrblan(lumo_hw* hw) {
    // Takes the hardware flag in two stages: wait for the bit to be clear, then set it and read it
    // back until it sticks. The flag does not nest. A second acquire without a release finds the
    // bit set, gives up after 100 polls of 1 ms and returns LUMO_ERR_CONFIG, so code that holds it
    // must use the locked accessors.
    LUMO_DEBUG_FUNC();
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex acquire, we ignore");
    u32 extcnf_ctrl = 0;
    u32 timeout = 0;
    for (; timeout < 100; timeout++) {
        extcnf_ctrl = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
        if ((extcnf_ctrl & LUMO_EXTCNF_CTRL_SWFLAG) == 0) {
            break;
        }
        lumo_msec_delay(1);
    }
    // The counter reaches 100 only when no poll saw the bit clear, because a break leaves it
    // lower. Nothing has been written at this point, so there is nothing to undo.
    if (timeout == 100) {
        LUMO_DEBUG_OUT("%s: SW/FW/HW has locked the resource for too long.\n");
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex release, we ignore");
        return LUMO_ERR_CONFIG;
    }
    // Writes back the value just read with the flag added, which keeps the other control bits,
    // among them the PHY configuration gate, as they were.
    lumo_write_reg(hw, LUMO_EXTCNF_CTRL, extcnf_ctrl | LUMO_EXTCNF_CTRL_SWFLAG);
    for (timeout = 0; timeout < 1000; timeout++) {
        extcnf_ctrl = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
        // The write is only a request, and ownership counts once the bit reads back as set. This
        // second wait is longer than the first, up to 1000 polls or about one second.
        if (extcnf_ctrl & LUMO_EXTCNF_CTRL_SWFLAG) {
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(1);
    }
    LUMO_DEBUG_OUT("%s: Failed to acquire the semaphore.\n");
    // Withdraws the request. If the bit were left pending it could still take effect later, with
    // no owner to release it.
    lumo_write_reg(hw, LUMO_EXTCNF_CTRL, extcnf_ctrl & ~LUMO_EXTCNF_CTRL_SWFLAG);
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex release, we ignore");
    return LUMO_ERR_CONFIG;
}

void lumo_release_swflag_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // A read-modify-write, since the register also carries the gate and the write-enable bits. It
    // does not check who owns the flag, so it belongs only after a successful acquire.
    lumo_write_reg(hw, LUMO_EXTCNF_CTRL, lumo_read_reg(hw, LUMO_EXTCNF_CTRL) & ~LUMO_EXTCNF_CTRL_SWFLAG);
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex release, we ignore");
}

// ---- Reset and initialisation ----

s32 lumo_reset_hw_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // A failure to stop bus mastering is only logged. The reset goes ahead because it is needed to
    // bring the device back to a known state.
    if (lumo_disable_pcie_master_generic(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: PCI-E Master disable polling has failed.\n");
    }
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    // Interrupts are masked and receive and transmit are stopped before the reset. The flush
    // pushes the writes out to the device, and the 10 ms pause then lets work in progress drain.
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, 0x8);
    lumo_write_flush(hw);
    lumo_msec_delay(10);

    if (hw->mac.type == lumo_vrb1lan) {
        lumo_write_reg(hw, LUMO_PBA, 8);
        lumo_write_reg(hw, LUMO_PBS, 16);
    }
    // Bit 0 of NVM word 0x1B is saved as the default K1 setting. This has to happen before the PHY
    // work further down, because lumo_pqb_phy_workarounds_vrblan ends up in
    // lumo_k1_gig_workaround_pqb, which starts from the saved value. An NVM read failure stops
    // here, before the device is reset.
    if (hw->mac.type == lumo_qshlan) {
        u16 word = 0;
        s32 ret_val = hw->nvm.ops.read != nullptr ? hw->nvm.ops.read(hw, 0x1B, 1, &word) : LUMO_ERR_CONFIG;
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        hw->dev_spec.vrblan.nvm_k1_enabled = (word & 0x1) != 0;
    }

    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    // Decided once and reused after the reset, so that the wait for PHY configuration and the
    // post-reset work run exactly when the PHY was reset along with the MAC.
    const bool phy_reset = reset_blocked(hw) == LUMO_SUCCESS;
    if (phy_reset) {
        ctrl |= LUMO_CTRL_PHY_RST;
        // Holds off the hardware's own PHY configuration during the reset.
        // lumo_post_phy_reset_vrblan opens the gate again when the driver's setup is finished.
        if (hw->mac.type == lumo_qshblan && !firmware_valid(hw)) {
            lumo_gate_hw_phy_config_vrblan(hw, true);
        }
    }
    // The reset is issued whether or not the flag was obtained. The result is kept because only a
    // flag that was really taken may be released afterwards.
    const s32 flag = lumo_acquire_swflag_vrblan(hw);
    LUMO_DEBUG_OUT("%s: Issuing a global reset to vrblan\n");
    lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    lumo_msec_delay(20);
    if (flag == LUMO_SUCCESS) {
        lumo_release_swflag_vrblan(hw);
    }

    // The flag result is what the caller sees only when the PHY was not reset. Otherwise it is
    // replaced by the outcome of the configuration wait and the post-reset work.
    s32 ret_val = flag;
    if (phy_reset) {
        ret_val = hw->phy.ops.get_cfg_done != nullptr ? hw->phy.ops.get_cfg_done(hw) : LUMO_SUCCESS;
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_post_phy_reset_vrblan(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (hw->mac.type == lumo_qshlan) {
        lumo_write_reg(hw, LUMO_CRC_OFFSET, 0x65656565u);
    }
    // The mask is written a second time because the global reset puts registers back to their
    // defaults. The cause register is then read with its value thrown away.
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);
    if (!hw->mac.fpga_part) {
        lumo_write_reg(hw, LUMO_KABGTXD, lumo_read_reg(hw, LUMO_KABGTXD) | 0x50000u);
    }
    return ret_val;
}

s32 lumo_init_hw_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    // Register setup comes first, then LED defaults, receive addresses and multicast table, then
    // the link. Counters are cleared last, so they start from zero after the traffic and errors of
    // bringing the link up.
    u32 reg = lumo_read_reg(hw, LUMO_CTRL_EXT) | VRB_CTRL_EXT_BIT22;
    if (is_qsh(hw)) {
        reg |= VRB_CTRL_EXT_BIT20;
    }
    lumo_write_reg(hw, LUMO_CTRL_EXT, reg);
    lumo_write_reg(hw, LUMO_TXDCTL(0), lumo_read_reg(hw, LUMO_TXDCTL(0)) | LUMO_TXDCTL_COUNT_DESC);
    lumo_write_reg(hw, LUMO_TXDCTL(1), lumo_read_reg(hw, LUMO_TXDCTL(1)) | LUMO_TXDCTL_COUNT_DESC);
    lumo_write_reg(hw, LUMO_TARC(0),
                   lumo_read_reg(hw, LUMO_TARC(0)) | (mac->type == lumo_vrb1lan ? 0x3D800000u : 0x0D800000u));
    reg = lumo_read_reg(hw, LUMO_TARC(1));
    // Bit 28 of LUMO_TARC(1) is kept as the opposite of bit 28 in LUMO_TCTL. The constant OR'ed in
    // below, 0x45000000, covers bits 24, 26 and 30 and so does not disturb that choice.
    if (lumo_read_reg(hw, LUMO_TCTL) & 0x10000000u) {
        reg &= ~0x10000000u;
    } else {
        reg |= 0x10000000u;
    }
    lumo_write_reg(hw, LUMO_TARC(1), reg | 0x45000000u);
    if (mac->type == lumo_vrb1lan) {
        lumo_write_reg(hw, LUMO_STATUS, lumo_read_reg(hw, LUMO_STATUS) & ~0x80000000u);
    }
    lumo_write_reg(hw, LUMO_RFCTL, lumo_read_reg(hw, LUMO_RFCTL) | 0xC0u);

    // A failure of the LED setup is logged and does not stop initialisation, since the link works
    // without it.
    if (!mac->fpga_part && mac->ops.id_led_init != nullptr && mac->ops.id_led_init(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error initializing identification LED\n");
    }
    lumo_init_rx_addrs_generic(hw, mac->rar_entry_count);
    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < mac->mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
    }
    // This PHY gets a further reset here, which also repeats the post-reset work. The wakeup-page
    // read before it is done for its effect on the PHY, so both its value and its status are
    // ignored.
    if (hw->phy.type == lumo_phy_pqb) {
        u16 ignored = 0;
        (void)read_phy(hw, VRB_WAKEUP_PAGE1, &ignored);
        s32 ret_val = lumo_phy_hw_reset_vrblan(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    // The status is held back rather than returned at once, so the queue, snoop and counter setup
    // below is also done when the link could not be set up.
    const s32 ret_val = mac->ops.setup_link != nullptr ? mac->ops.setup_link(hw) : LUMO_ERR_CONFIG;

    // The mask clears bits 0 to 5, 16 to 21 and 24, and the new value puts 31 in the first field,
    // 1 in the second and sets bit 24. For example 0x00400008 becomes 0x0141001F: bit 22 lies
    // outside the mask and survives.
    lumo_write_reg(hw, LUMO_TXDCTL(0), (lumo_read_reg(hw, LUMO_TXDCTL(0)) & ~0x013F003Fu) | 0x0101001Fu);
    lumo_write_reg(hw, LUMO_TXDCTL(1), (lumo_read_reg(hw, LUMO_TXDCTL(1)) & ~0x013F003Fu) | 0x0101001Fu);
    lumo_set_pcie_no_snoop_generic(hw, mac->type == lumo_vrb1lan ? 0x3Fu : 0xFFFFFFC0u);
    lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) | VRB_CTRL_EXT_RO_DIS);
    lumo_clear_hw_cntrs_vrblan(hw);
    return ret_val;
}

s32 lumo_get_bus_info_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_get_bus_info_pcie_generic(hw);
    // Falls back to a width of x1 when the generic code could not tell, so later readers do not
    // see an unknown width. The status of the generic call is still returned.
    if (hw->bus.width == lumo_bus_width_unknown) {
        hw->bus.width = lumo_bus_width_pcie_x1;
    }
    return ret_val;
}

// ---- Link ----

s32 lumo_setup_link_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // When PHY resets are blocked the link is left as it stands and success is reported. In that
    // case neither the flow-control fields nor the registers are touched.
    if (reset_blocked(hw) != LUMO_SUCCESS) {
        return LUMO_SUCCESS;
    }
    // The default is resolved to full flow control in requested_mode itself, so the choice
    // persists over later calls. current_mode restarts from it on each setup, and the PHY setup
    // below must see it already filled in.
    if (hw->fc.requested_mode == lumo_fc_default) {
        hw->fc.requested_mode = lumo_fc_full;
    }
    hw->fc.current_mode = hw->fc.requested_mode;
    LUMO_DEBUG_OUT("%s: After fix-ups FlowControl is now = %x\n", hw->fc.current_mode);
    s32 ret_val =
        hw->mac.ops.setup_physical_interface != nullptr ? hw->mac.ops.setup_physical_interface(hw) : LUMO_ERR_CONFIG;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_write_reg(hw, LUMO_FCTTV, hw->fc.pause_time);
    // These PHYs need the pause time in a PHY register as well as in the MAC. Both copies come
    // from fc.pause_time, so a change to one has to be made to the other.
    if (hw->phy.type == lumo_phy_pqb || hw->phy.type == lumo_phy_zqr || hw->phy.type == lumo_phy_pqc) {
        lumo_write_reg(hw, LUMO_FCRTV, hw->fc.refresh_time);
        ret_val = write_phy(hw, VRB_PAUSE_TIME, hw->fc.pause_time);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    return lumo_set_fc_watermarks_generic(hw);
}

s32 lumo_setup_copper_link_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    // Sets link-up and drops forced speed and forced duplex, so the MAC is not held to a stale
    // setting while the PHY negotiates.
    ctrl |= VRB_CTRL_SLU;
    ctrl &= ~(VRB_CTRL_FRCSPD | VRB_CTRL_FRCDPX);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);

    // The interconnect registers 4 and 9 are set before the PHY-specific setup, and a failure in
    // either ends the call. Register 9 only gains its low six bits and keeps the rest.
    s32 ret_val = lumo_write_pqd_reg(hw, 4, 0xFFFF);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = lumo_read_pqd_reg(hw, 9, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_write_pqd_reg(hw, 9, static_cast<u16>(data | 0x3F));
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    switch (hw->phy.type) {
    case lumo_phy_ptg_3:
        ret_val = lumo_copper_link_setup_ptg(hw);
        break;
    case lumo_phy_pkf:
        ret_val = read_phy(hw, 28, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        // Bit 7 selects automatic crossover and bit 6 the manual choice. mdix 1 clears both, 2
        // sets bit 6 alone, and other values set bit 7 and leave bit 6 as read. A register value
        // of 0x00C0 thus becomes 0x0000, 0x0040 or 0x00C0.
        data &= ~0x0080;
        if (hw->phy.mdix == 1) {
            data &= ~0x0040;
        } else if (hw->phy.mdix == 2) {
            data |= 0x0040;
        } else {
            data |= 0x0080;
        }
        ret_val = write_phy(hw, 28, data);
        break;
    case lumo_phy_pqa:
    case lumo_phy_pqb:
        ret_val = lumo_copper_link_setup_m88(hw);
        break;
    case lumo_phy_zqr:
    case lumo_phy_pqc:
        ret_val = lumo_copper_link_setup_zqr(hw);
        break;
    // An unlisted PHY type gets no specific setup. ret_val still holds the success of the last
    // interconnect write, so the generic link setup follows.
    default:
        break;
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_setup_copper_link_generic(hw);
}

s32 lumo_check_for_copper_link_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    // get_link_status works as a request to look at the link. It is cleared once link is seen and
    // stays set while link is down, so a later call polls the PHY again.
    if (!mac->get_link_status) {
        return LUMO_SUCCESS;
    }
    u8 link = 0;
    s32 ret_val = lumo_phy_has_link_generic(hw, 1, 0, &link);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Runs before the test for link because the workaround needs both outcomes: with link it may
    // turn K1 off, and without link it goes back to the NVM setting.
    if (mac->type == lumo_qshlan) {
        ret_val = lumo_k1_gig_workaround_pqb(hw, link != 0);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (!link) {
        return LUMO_SUCCESS;
    }
    mac->get_link_status = 0;
    if (hw->phy.type == lumo_phy_pqb) {
        ret_val = lumo_link_stall_workaround_pqb(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (mac->type == lumo_qshblan) {
        ret_val = lumo_k1_workaround_pqc(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    (void)lumo_check_downshift_generic(hw);
    ret_val = lumo_set_eee_qshlan(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // With autonegotiation off there is no negotiated flow control to resolve, so the call ends
    // here with LUMO_ERR_CONFIG. By then get_link_status is already cleared and the link
    // workarounds have run.
    if (!mac->autoneg) {
        return LUMO_ERR_CONFIG;
    }
    lumo_config_collision_dist_generic(hw);
    ret_val = lumo_config_fc_after_link_up_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error configuring flow control\n");
    }
    return ret_val;
}

s32 lumo_get_link_up_info_vrblan(lumo_hw* hw, u16* speed, u16* duplex) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    // A plain query except for lumo_vrb1lan with lumo_phy_ptg_3 at 1000 Mb/s. There the
    // interconnect is also tested for lost lock, and the PHY may be reset from inside this call.
    if (ret_val != LUMO_SUCCESS || hw->mac.type != lumo_vrb1lan || hw->phy.type != lumo_phy_ptg_3 || *speed != 1000) {
        return ret_val;
    }
    if (!hw->dev_spec.vrblan.kmrn_lock_loss_workaround_enabled) {
        return LUMO_SUCCESS;
    }
    u8 link = 0;
    ret_val = lumo_phy_has_link_generic(hw, 1, 0, &link);
    if (ret_val != LUMO_SUCCESS || !link) {
        return LUMO_SUCCESS;
    }
    // Up to ten rounds of testing and resetting the PHY, 5 ms apart. The register is read twice
    // and only the second value counts, so a condition latched earlier does not cause a reset.
    for (u32 i = 0; i < 10; i++) {
        u16 data = 0;
        ret_val = read_phy(hw, VRB_PTG3_KMRN_DIAG, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = read_phy(hw, VRB_PTG3_KMRN_DIAG, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        if ((data & VRB_PTG3_KMRN_LOCK_LOSS) == 0) {
            return LUMO_SUCCESS;
        }
        if (hw->phy.ops.reset != nullptr) {
            (void)hw->phy.ops.reset(hw);
        }
        lumo_msec_delay(5);
    }
    // Reached when ten resets did not bring the lock back. Gigabit is disabled for D0 and for the
    // other power states, and LUMO_ERR_PHY tells the caller not to rely on the speed and duplex
    // already stored.
    lumo_write_reg(hw, LUMO_PHY_CTRL,
                   lumo_read_reg(hw, LUMO_PHY_CTRL) | VRB_PHY_CTRL_GBE_DISABLE | VRB_PHY_CTRL_NOND0A_GBE_DISABLE);
    (void)lumo_gig_downshift_workaround_vrblan(hw);
    return LUMO_ERR_PHY;
}

// ---- Configuration done, reset block, management mode ----

s32 lumo_get_cfg_done_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    (void)lumo_get_cfg_done_generic(hw);
    const u32 type = hw->mac.type;
    // The two oldest types signal completion through auto-read-done, the later ones through a
    // status bit. Either timeout is only logged, so the return value does not report it.
    if (type == lumo_vrb1lan || type == lumo_vrb2lan) {
        if (lumo_get_auto_rd_done_generic(hw) != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Auto Read Done did not complete\n");
        }
    } else {
        u32 i = 0;
        // At most 1500 polls of 100 microseconds, 150 ms in all. The delay comes before the test,
        // so even an immediate success costs one delay.
        for (; i < 1500; i++) {
            const u32 status = lumo_read_reg(hw, LUMO_STATUS);
            lumo_usec_delay(100);
            if (status & VRB_STATUS_LAN_INIT_DONE) {
                break;
            }
        }
        if (i == 1500) {
            LUMO_DEBUG_OUT("%s: LAN_INIT_DONE not set, increase timeout\n");
        }
        // The done bit is cleared by hand so that the next reset waits for a fresh signal instead
        // of seeing this one.
        lumo_write_reg(hw, LUMO_STATUS, lumo_read_reg(hw, LUMO_STATUS) & ~VRB_STATUS_LAN_INIT_DONE);
    }
    const u32 status = lumo_read_reg(hw, LUMO_STATUS);
    // Cleared for the same reason as the done bit. If it is missing, that is only noted in the
    // debug output.
    if (status & VRB_STATUS_PHYRA) {
        lumo_write_reg(hw, LUMO_STATUS, status & ~VRB_STATUS_PHYRA);
    } else {
        LUMO_DEBUG_OUT("%s: PHY Reset Asserted not set - needs delay\n");
    }
    if (type == lumo_vrb1lan || type == lumo_vrb2lan) {
        // With no NVM marked present, nothing else has loaded the PHY settings, so lumo_phy_ptg_3
        // gets them from the init script.
        if ((lumo_read_reg(hw, LUMO_EECD) & VRB_EECD_PRES) == 0 && hw->phy.type == lumo_phy_ptg_3) {
            (void)lumo_phy_init_script_ptg3(hw);
        }
        return LUMO_SUCCESS;
    }
    u32 bank = 0;
    // On the later types this check alone decides the result: without a valid NVM bank the call
    // fails even if the waits above succeeded. lumo_reset_hw_vrblan then returns before its
    // post-reset work.
    if (lumo_valid_nvm_bank_detect_vrblan(hw, &bank) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: EEPROM not present\n");
        return LUMO_ERR_CONFIG;
    }
    return LUMO_SUCCESS;
}

s32 lumo_check_reset_block_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 fwsm = lumo_read_reg(hw, LUMO_FWSM);
    // Two independent reasons block a reset: the driver's own reset_disable, or firmware holding
    // the bit clear. The bit means allowed when set, so a register that reads 0 counts as blocked.
    return (hw->phy.reset_disable || (fwsm & VRB_FWSM_RSPCIPHY) == 0) ? LUMO_PHY_RESET_BLOCKED : LUMO_SUCCESS;
}

bool lumo_check_mng_mode_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // Bit 15 must be set and the field in bits 1 to 3 must hold exactly 2. A value of 0x8004
    // matches, while 0x8006 does not because the field is then 3.
    return (lumo_read_reg(hw, LUMO_FWSM) & 0x800Eu) == 0x8004u;
}

bool lumo_check_mng_mode_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // A looser test than lumo_check_mng_mode_vrblan: bits 1 and 3 are not looked at, so 0x8006
    // matches here and is rejected there.
    return (lumo_read_reg(hw, LUMO_FWSM) & 0x8004u) == 0x8004u;
}

// ---- LEDs ----

s32 lumo_led_on_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type == lumo_phy_pkf) {
        return write_phy(hw, 27, 0x27);
    }
    // ledctl_mode2 is the prepared on pattern and ledctl_mode1 the off pattern. Both are built by
    // the id_led_init op, so that must have run before the LED ops give a sensible result.
    lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_mode2);
    return LUMO_SUCCESS;
}

s32 lumo_led_off_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type == lumo_phy_pkf) {
        return write_phy(hw, 27, 0x26);
    }
    lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_mode1);
    return LUMO_SUCCESS;
}

s32 lumo_cleanup_led_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type == lumo_phy_pkf) {
        return write_phy(hw, 27, 0);
    }
    lumo_write_reg(hw, LUMO_LEDCTL, hw->mac.ledctl_default);
    return LUMO_SUCCESS;
}

s32 lumo_setup_led_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // The PHY register is 16 bits wide, so the cast keeps three 5-bit LED fields and drops the
    // fourth that lumo_id_led_init_qshlan computes.
    return write_phy(hw, VRB_LED_CONFIG, static_cast<u16>(hw->mac.ledctl_mode1));
}

s32 lumo_cleanup_led_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return write_phy(hw, VRB_LED_CONFIG, static_cast<u16>(hw->mac.ledctl_default));
}

// While link is down, every LED field in mode 2 (link up) gets its invert
// bit flipped, so that the LED shows the state asked for.
static s32 qshlan_led_write(lumo_hw* hw, u32 value) {
    // Without link a field in mode 2 would show the reverse of what was asked. For LED 1 the shift
    // is 5, so a field of 2 is XORed with 0x100 and becomes 10, and a field of 10 becomes 2. The
    // stored patterns do not change, because value is a local copy.
    if ((lumo_read_reg(hw, LUMO_STATUS) & VRB_STATUS_LU) == 0) {
        for (u32 i = 0; i < 3; i++) {
            const u32 shift = 5 * i;
            if (((value >> shift) & 0x7) == 2) {
                value ^= 0x8u << shift;
            }
        }
    }
    return write_phy(hw, VRB_LED_CONFIG, static_cast<u16>(value));
}

s32 lumo_led_on_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return qshlan_led_write(hw, hw->mac.ledctl_mode2);
}

s32 lumo_led_off_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return qshlan_led_write(hw, hw->mac.ledctl_mode1);
}

s32 lumo_id_led_init_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    u16 data = 0;
    s32 ret_val = hw->nvm.ops.valid_led_default != nullptr ? hw->nvm.ops.valid_led_default(hw, &data) : LUMO_ERR_CONFIG;
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Both patterns start as copies of the current register, so an LED whose code maps to 0 keeps
    // its present behaviour in that mode.
    mac->ledctl_default = lumo_read_reg(hw, LUMO_LEDCTL);
    mac->ledctl_mode1 = mac->ledctl_default;
    mac->ledctl_mode2 = mac->ledctl_default;
    for (u32 i = 0; i < 4; i++) {
        // The NVM word holds one 4-bit code per LED, while the LED register uses 5 bits per LED.
        // With data 0x0060, LED 1 has code 6 and shift 5: its field becomes 2 (0x40) in mode 1 and
        // 10 (0x140) in mode 2. The other LEDs have code 0 and stay as they were.
        const u32 code = (data >> (4 * i)) & 0xF;
        const u32 shift = 5 * i;
        const u32 mask = 0x1Fu << shift;
        // Field values of the two modes by code; 0 leaves the field alone.
        static const u8 kMode1[16] = {0, 0, 0, 0, 2, 2, 2, 10, 10, 10, 0, 0, 0, 0, 0, 0};
        static const u8 kMode2[16] = {0, 0, 2, 10, 0, 2, 10, 0, 2, 10, 0, 0, 0, 0, 0, 0};
        if (kMode1[code] != 0) {
            mac->ledctl_mode1 = (mac->ledctl_mode1 & ~mask) | (static_cast<u32>(kMode1[code]) << shift);
        }
        if (kMode2[code] != 0) {
            mac->ledctl_mode2 = (mac->ledctl_mode2 & ~mask) | (static_cast<u32>(kMode2[code]) << shift);
        }
    }
    return LUMO_SUCCESS;
}

// ---- Counters, receive addresses, flags ----

void lumo_clear_hw_cntrs_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    (void)lumo_clear_hw_cntrs_base_generic(hw);
    static const u32 kCounters[] = {LUMO_ALGNERRC, LUMO_RXERRC, LUMO_TNCRS,  LUMO_CEXTERR, LUMO_TSCTC, LUMO_TSCTFC,
                                    LUMO_MGTPRC,   LUMO_MGTPDC, LUMO_MGTPTC, LUMO_IAC,     LUMO_ICRXOC};
    // The counters are read only for the side effect of clearing them, and the values are dropped.
    for (u32 reg : kCounters) {
        (void)lumo_read_reg(hw, reg);
    }
    if (hw->phy.type == lumo_phy_pqb || hw->phy.type == lumo_phy_zqr || hw->phy.type == lumo_phy_pqc) {
        u16 ignored = 0;
        // Covers registers 16 to 30 of the statistics page except 22, which makes 14 reads.
        // Failures are ignored, so a counter that could not be read simply keeps its count.
        for (u32 reg = 16; reg <= 30; reg++) {
            if (reg != 22) {
                (void)read_phy(hw, LUMO_VRBLAN_PHY_REG(VRB_STATS_PAGE, reg), &ignored);
            }
        }
    }
}

void lumo_rar_set_qshblan(lumo_hw* hw, u8* addr, u32 index) {
    LUMO_DEBUG_FUNC();
    // The bytes are packed with the first one lowest. 00:11:22:33:44:55 gives 0x33221100 in the
    // low word and 0x5544 in the high word.
    const u32 rar_low = static_cast<u32>(addr[0]) | (static_cast<u32>(addr[1]) << 8) |
                        (static_cast<u32>(addr[2]) << 16) | (static_cast<u32>(addr[3]) << 24);
    u32 rar_high = static_cast<u32>(addr[4]) | (static_cast<u32>(addr[5]) << 8);
    // An all-zero address is written without the valid bit, which is how an entry is switched off.
    if (rar_low != 0 || rar_high != 0) {
        rar_high |= LUMO_RAH_AV;
    }
    // The low word goes first and each write is flushed, so the valid bit in the high word arrives
    // only after the rest of the address.
    if (index == 0) {
        lumo_write_reg(hw, LUMO_RA, rar_low);
        lumo_write_flush(hw);
        lumo_write_reg(hw, LUMO_RA + 4, rar_high);
        lumo_write_flush(hw);
        return;
    }
    if (index < hw->mac.rar_entry_count) {
        lumo_write_reg(hw, VRB_SHRAL(index), rar_low);
        lumo_write_flush(hw);
        lumo_write_reg(hw, VRB_SHRAH(index), rar_high);
        lumo_write_flush(hw);
        // These entries can be locked against the driver, so the write is confirmed by reading
        // both words back. The function returns nothing, and a refused write or an index beyond
        // the table shows up only in the debug output.
        if (lumo_read_reg(hw, VRB_SHRAL(index)) == rar_low && lumo_read_reg(hw, VRB_SHRAH(index)) == rar_high) {
            return;
        }
        LUMO_DEBUG_OUT("%s: SHRA[%d] might be locked by KGE - FWSM=0x%8.8x\n", static_cast<int>(index - 1),
                       lumo_read_reg(hw, LUMO_FWSM));
    }
    LUMO_DEBUG_OUT("%s: Failed to write receive address at index %d\n", static_cast<int>(index));
}

// On other types the request is dropped and the stored setting is untouched.
// lumo_get_link_up_info_vrblan reads the field directly, after checking the MAC type itself.
void lumo_set_pqd_lock_loss_workaround_vrblan(lumo_hw* hw, bool enable) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_vrb1lan) {
        LUMO_DEBUG_OUT("%s: Workaround applies to VRB1 only.\n");
        return;
    }
    hw->dev_spec.vrblan.kmrn_lock_loss_workaround_enabled = enable;
}

bool lumo_get_pqd_lock_loss_workaround_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_vrb1lan) {
        LUMO_DEBUG_OUT("%s: Workaround applies to VRB1 only.\n");
        return false;
    }
    return hw->dev_spec.vrblan.kmrn_lock_loss_workaround_enabled;
}

void lumo_gate_hw_phy_config_vrblan(lumo_hw* hw, bool gate) {
    LUMO_DEBUG_FUNC();
    // Does nothing on other types, which is why callers such as lumo_init_phy_params_qshlan may
    // call it without testing the type first.
    if (hw->mac.type != lumo_qshblan) {
        return;
    }
    // A read-modify-write without taking the software flag. The flag lives in the same register
    // and is written back as it was read.
    u32 extcnf_ctrl = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
    if (gate) {
        extcnf_ctrl |= VRB_EXTCNF_CTRL_GATE_PHY_CFG;
    } else {
        extcnf_ctrl &= ~VRB_EXTCNF_CTRL_GATE_PHY_CFG;
    }
    lumo_write_reg(hw, LUMO_EXTCNF_CTRL, extcnf_ctrl);
}

// ---- PHY parameters ----

static void install_common_phy_ops(lumo_hw* hw) {
    // The settings shared by both PHY hooks. They must be installed before the PHY is first
    // probed, because the probes go through these ops; the register accessors are added by the
    // caller.
    lumo_phy_info* phy = &hw->phy;
    phy->addr = 1;
    phy->reset_delay_us = 100;
    phy->ops.acquire = lumo_acquire_swflag_vrblan;
    phy->ops.release = lumo_release_swflag_vrblan;
    phy->ops.check_reset_block = lumo_check_reset_block_vrblan;
    phy->ops.get_cfg_done = lumo_get_cfg_done_vrblan;
    phy->ops.reset = lumo_phy_hw_reset_vrblan;
    phy->ops.power_up = lumo_power_up_phy_copper;
    phy->ops.power_down = lumo_power_down_phy_copper_vrblan;
}

s32 lumo_init_phy_params_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    install_common_phy_ops(hw);
    phy->ops.get_cable_length = lumo_get_cable_length_ptg_2;
    phy->ops.read_reg = lumo_read_phy_reg_ptg;
    phy->ops.write_reg = lumo_write_phy_reg_ptg;
    phy->ops.set_d0_lplu_state = lumo_set_d0_lplu_state_vrblan;
    phy->ops.set_d3_lplu_state = lumo_set_d3_lplu_state_vrblan;

    // The address is first searched with the ptg accessors. If that fails, the pqa pair is
    // installed and the search repeated, and the pair that worked stays in place for reading the
    // id.
    s32 ret_val = lumo_determine_phy_address(hw);
    if (ret_val != LUMO_SUCCESS) {
        phy->ops.read_reg = lumo_read_phy_reg_pqa;
        phy->ops.write_reg = lumo_write_phy_reg_pqa;
        ret_val = lumo_determine_phy_address(hw);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Cannot determine PHY addr. Erroring out\n");
            return ret_val;
        }
    }
    // Clearing the id forces at least one read. The loop then allows up to 100 tries, 1 ms apart,
    // for an id that maps to a known type. A read error ends it at once, while running out of
    // tries is caught by the default case below.
    phy->id = 0;
    for (u32 i = 0; lumo_get_phy_type_from_id(phy->id) == lumo_phy_unknown && i < 100; i++) {
        lumo_msec_delay(1);
        ret_val = lumo_get_phy_id(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    // Matches exact ids, so a PHY that the loop above recognised by type is still rejected with
    // LUMO_ERR_PHY if its id is not listed. The accessors are set again for lumo_phy_pqa because
    // the address search may have succeeded with the ptg pair.
    switch (phy->id) {
    case 0x02A80310u:
    case 0x02A80320u:
    case 0x02A80330u:
    case 0x001378E0u:
        phy->type = lumo_phy_pkf;
        phy->autoneg_mask = 0x0F;
        phy->ops.get_info = lumo_get_phy_info_pkf;
        phy->ops.check_polarity = lumo_check_polarity_pkf;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_pkf;
        break;
    case VRB_PHY_ID_PQA:
        phy->type = lumo_phy_pqa;
        phy->autoneg_mask = 0x2F;
        phy->ops.read_reg = lumo_read_phy_reg_pqa;
        phy->ops.write_reg = lumo_write_phy_reg_pqa;
        phy->ops.commit = lumo_phy_sw_reset_generic;
        phy->ops.get_info = lumo_get_phy_info_m88;
        phy->ops.check_polarity = lumo_check_polarity_m88;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_m88;
        break;
    case VRB_PHY_ID_PTG_3:
        phy->type = lumo_phy_ptg_3;
        phy->autoneg_mask = 0x2F;
        // These locked accessors are required by lumo_sw_lcd_config_vrblan, which writes the PHY
        // while it holds the flag.
        phy->ops.read_reg_locked = lumo_read_phy_reg_ptg_locked;
        phy->ops.write_reg_locked = lumo_write_phy_reg_ptg_locked;
        phy->ops.get_info = lumo_get_phy_info_ptg;
        phy->ops.check_polarity = lumo_check_polarity_ptg;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_ptg;
        break;
    default:
        return LUMO_ERR_PHY;
    }
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    install_common_phy_ops(hw);
    phy->autoneg_mask = 0x2F;
    phy->ops.read_reg = lumo_read_phy_reg_pqb;
    phy->ops.write_reg = lumo_write_phy_reg_pqb;
    phy->ops.read_reg_locked = lumo_read_phy_reg_pqb_locked;
    phy->ops.write_reg_locked = lumo_write_phy_reg_pqb_locked;
    // One function serves both power states here, because these PHYs have a single LPLU bit in
    // their OEM register instead of two bits in LUMO_PHY_CTRL.
    phy->ops.set_d0_lplu_state = lumo_set_lplu_state_qshlan;
    phy->ops.set_d3_lplu_state = lumo_set_lplu_state_qshlan;

    // Sampled once, so that closing and reopening the gate within this function follow the same
    // answer.
    const bool fw_valid = firmware_valid(hw);
    if (!fw_valid) {
        // Take the PHY out of its power-gated state.
        u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
        // The first write takes over the power line and drives it low for 10 microseconds, and the
        // second hands it back. The PHY then gets 50 ms to come up before it is accessed.
        ctrl |= VRB_CTRL_LANPHYPC_OVERRIDE;
        ctrl &= ~VRB_CTRL_LANPHYPC_VALUE;
        lumo_write_reg(hw, LUMO_CTRL, ctrl);
        lumo_usec_delay(10);
        ctrl &= ~VRB_CTRL_LANPHYPC_OVERRIDE;
        lumo_write_reg(hw, LUMO_CTRL, ctrl);
        lumo_msec_delay(50);
        lumo_gate_hw_phy_config_vrblan(hw, true);
    }
    // The generic reset is used instead of lumo_phy_hw_reset_vrblan because the post-reset work of
    // that one depends on phy.type, which is only found further down.
    s32 ret_val = lumo_phy_hw_reset_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (hw->mac.type == lumo_qshblan && !fw_valid) {
        lumo_msec_delay(10);
        lumo_gate_hw_phy_config_vrblan(hw, false);
    }
    ret_val = lumo_get_phy_id(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // These two ids are treated as no real answer. The PHY is switched to slow MDIO access and
    // asked once more; a second bad id falls through to the default case and fails with
    // LUMO_ERR_PHY.
    if (phy->id == 0 || phy->id == LUMO_PHY_REVISION_MASK) {
        ret_val = lumo_set_mdio_slow_mode_pqb(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_get_phy_id(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    phy->type = lumo_get_phy_type_from_id(phy->id);
    switch (phy->type) {
    case lumo_phy_pqb:
        phy->ops.check_polarity = lumo_check_polarity_m88;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_m88;
        phy->ops.get_cable_length = lumo_get_cable_length_m88;
        phy->ops.get_info = lumo_get_phy_info_m88;
        break;
    case lumo_phy_zqr:
    case lumo_phy_pqc:
        phy->ops.check_polarity = lumo_check_polarity_zqr;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_zqr;
        phy->ops.get_cable_length = lumo_get_cable_length_zqr;
        phy->ops.get_info = lumo_get_phy_info_zqr;
        phy->ops.commit = lumo_phy_sw_reset_generic;
        break;
    default:
        return LUMO_ERR_PHY;
    }
    return LUMO_SUCCESS;
}

// ---- PHY reset and the post-reset work ----

s32 lumo_phy_hw_reset_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // Closes the gate before the reset so that the hardware does not configure the PHY while the
    // driver does. The matching reopening is at the end of lumo_post_phy_reset_vrblan.
    if (hw->mac.type == lumo_qshblan && !firmware_valid(hw)) {
        lumo_gate_hw_phy_config_vrblan(hw, true);
    }
    const s32 ret_val = lumo_phy_hw_reset_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_post_phy_reset_vrblan(hw);
}

s32 lumo_post_phy_reset_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // With resets blocked the PHY was not reset on the driver's account, so there is nothing to
    // restore.
    if (reset_blocked(hw) != LUMO_SUCCESS) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = LUMO_SUCCESS;
    // The order matters: workarounds make the PHY accessible and stable, then the NVM settings are
    // loaded, then the OEM bits are applied on top. A failure in an earlier step ends the
    // sequence.
    if (hw->mac.type == lumo_qshlan) {
        ret_val = lumo_pqb_phy_workarounds_vrblan(hw);
    } else if (hw->mac.type == lumo_qshblan) {
        ret_val = lumo_pqc_phy_workarounds_vrblan(hw);
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (hw->device_id == VRB_TUNING_DEVICE) {
        ret_val = lumo_pqb_phy_tuning_workaround_vrblan(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (is_qsh(hw)) {
        u16 ignored = 0;
        (void)read_phy(hw, VRB_WAKEUP_PAGE1, &ignored);
    }
    ret_val = lumo_sw_lcd_config_vrblan(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_oem_bits_config_vrblan(hw, true);
    // Reopens the gate even when the OEM step failed, because ret_val is returned only afterwards.
    // The 10 ms wait comes first to let the PHY settle.
    if (hw->mac.type == lumo_qshblan && !firmware_valid(hw)) {
        lumo_msec_delay(10);
        lumo_gate_hw_phy_config_vrblan(hw, false);
    }
    return ret_val;
}

s32 lumo_sw_lcd_config_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 type = hw->mac.type;
    // Picks the enable bit and filters out parts for which software does not load the PHY:
    // lumo_vrb1lan with another PHY than lumo_phy_ptg_3, and the types between it and the Qsh
    // family.
    u32 enable = VRB_FEXTNVM_SW_CONFIG_ICH8M;
    if (type == lumo_vrb1lan) {
        if (hw->phy.type != lumo_phy_ptg_3) {
            return LUMO_SUCCESS;
        }
        if (hw->device_id == 0x104A || hw->device_id == 0x104B) {
            enable = VRB_FEXTNVM_SW_CONFIG;
        }
    } else if (!is_qsh(hw)) {
        return LUMO_SUCCESS;
    }
    // The flag is held from here to the end, so the PHY writes below use the locked accessor and
    // each exit has to release it.
    s32 ret_val = acquire_phy(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if ((lumo_read_reg(hw, LUMO_FEXTNVM) & enable) == 0) {
        release_phy(hw);
        return LUMO_SUCCESS;
    }
    const u32 extcnf_ctrl = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
    if ((type == lumo_vrb1lan || type == lumo_qshlan) && (extcnf_ctrl & VRB_EXTCNF_CTRL_LCD_WRITE_ENABLE)) {
        release_phy(hw);
        return LUMO_SUCCESS;
    }
    // Bits 16 to 23 give the number of entries, counted in pairs of NVM words. Zero means that
    // there is nothing to load.
    const u32 count = (lumo_read_reg(hw, VRB_EXTCNF_SIZE) >> 16) & 0xFF;
    if (count == 0) {
        release_phy(hw);
        return LUMO_SUCCESS;
    }
    // Here the hardware does not write these registers itself, so the driver supplies the SMBus
    // address and copies the LED setup from the MAC register to the PHY.
    if ((type == lumo_qshlan && (extcnf_ctrl & VRB_EXTCNF_CTRL_OEM_WRITE_ENABLE) == 0) || type == lumo_qshblan) {
        ret_val = lumo_write_smbus_addr(hw);
        if (ret_val == LUMO_SUCCESS) {
            ret_val = write_phy_locked(hw, VRB_LED_CONFIG, static_cast<u16>(lumo_read_reg(hw, LUMO_LEDCTL)));
        }
        if (ret_val != LUMO_SUCCESS) {
            release_phy(hw);
            return ret_val;
        }
    }
    // The pointer in bits 16 to 27 counts double words and is doubled to address 16-bit words.
    // With 0x00200000 in the register the field is 0x020 and the list starts at word 0x40.
    u32 word_addr = ((extcnf_ctrl >> 16) & 0xFFF) * 2;
    u32 page = 0;
    for (u32 i = 0; i < count; i++, word_addr += 2) {
        // Each entry is a data word followed by a register word, so the address moves on by two.
        // The null test on the first read also covers the second, which runs only if the first
        // succeeded.
        u16 data = 0;
        u16 reg = 0;
        ret_val =
            hw->nvm.ops.read != nullptr ? hw->nvm.ops.read(hw, static_cast<u16>(word_addr), 1, &data) : LUMO_ERR_CONFIG;
        if (ret_val == LUMO_SUCCESS) {
            ret_val = hw->nvm.ops.read(hw, static_cast<u16>(word_addr + 1), 1, &reg);
        }
        if (ret_val != LUMO_SUCCESS) {
            release_phy(hw);
            return ret_val;
        }
        // An entry for the page-select register is not written to the PHY. Its data is remembered
        // and OR'ed into the register number of the entries after it, until another such entry
        // replaces it.
        if (reg == VRB_PHY_PAGE_SELECT) {
            page = data;
            continue;
        }
        ret_val = write_phy_locked(hw, (reg & 0x1Fu) | page, data);
        if (ret_val != LUMO_SUCCESS) {
            break;
        }
    }
    release_phy(hw);
    return ret_val;
}

s32 lumo_write_smbus_addr(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // Must be called with the software flag held, since it uses the locked accessors. Both callers
    // acquire before and release after.
    const u32 strap = lumo_read_reg(hw, VRB_STRAP);
    u16 phy_data = 0;
    s32 ret_val = read_phy_locked(hw, VRB_SMBUS_ADDR, &phy_data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    phy_data &= 0xFD00;  // bits 8 and 10-15 as read
    phy_data |= 0x0280;  // bits 7 and 9
    // The address is in strap bits 17 to 23 and goes to bits 0 to 6. A strap value of 0x00880000
    // gives 0x44, so a register that read 0x0000 is written as 0x02C4.
    phy_data |= static_cast<u16>((strap >> 17) & 0x7F);
    return write_phy_locked(hw, VRB_SMBUS_ADDR, phy_data);
}

s32 lumo_oem_bits_config_vrblan(lumo_hw* hw, bool d0) {
    LUMO_DEBUG_FUNC();
    if (!is_qsh(hw)) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = acquire_phy(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // On lumo_qshlan this bit leaves the OEM bits to the hardware, so the driver leaves with
    // success. On lumo_qshblan the register is not even read.
    if (hw->mac.type == lumo_qshlan && (lumo_read_reg(hw, LUMO_EXTCNF_CTRL) & VRB_EXTCNF_CTRL_OEM_WRITE_ENABLE)) {
        release_phy(hw);
        return LUMO_SUCCESS;
    }
    if (lumo_read_reg(hw, LUMO_FEXTNVM) & VRB_FEXTNVM_SW_CONFIG_ICH8M) {
        const u32 phy_ctrl = lumo_read_reg(hw, LUMO_PHY_CTRL);
        u16 oem = 0;
        ret_val = read_phy_locked(hw, VRB_OEM_BITS, &oem);
        if (ret_val == LUMO_SUCCESS) {
            // Bits 6 and 2 are cleared first and then rebuilt from LUMO_PHY_CTRL: bit 6 disables
            // gigabit and bit 2 requests LPLU. The D0 and non-D0 controls are separate bits, and
            // d0 chooses which pair is copied.
            oem &= ~0x0044;
            if (d0) {
                if (phy_ctrl & VRB_PHY_CTRL_GBE_DISABLE) {
                    oem |= 0x0040;
                }
                if (phy_ctrl & VRB_PHY_CTRL_D0A_LPLU) {
                    oem |= 0x0004;
                }
            } else {
                if (phy_ctrl & VRB_PHY_CTRL_NOND0A_GBE_DISABLE) {
                    oem |= 0x0040;
                }
                if (phy_ctrl & VRB_PHY_CTRL_NOND0A_LPLU) {
                    oem |= 0x0004;
                }
            }
            // Bit 10 is added only when PHY resets are allowed, so a link that firmware is
            // protecting is not disturbed.
            if (reset_blocked(hw) == LUMO_SUCCESS) {
                oem |= 0x0400;
            }
            ret_val = write_phy_locked(hw, VRB_OEM_BITS, oem);
        }
    }
    release_phy(hw);
    return ret_val;
}

s32 lumo_disable_gig_wol_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // The MAC register is updated first because lumo_oem_bits_config_vrblan copies exactly these
    // two bits from it into the PHY on the Qsh parts.
    lumo_write_reg(hw, LUMO_PHY_CTRL,
                   lumo_read_reg(hw, LUMO_PHY_CTRL) | VRB_PHY_CTRL_D0A_LPLU | VRB_PHY_CTRL_GBE_DISABLE);
    if (!is_qsh(hw)) {
        return LUMO_SUCCESS;
    }
    (void)lumo_oem_bits_config_vrblan(hw, true);
    // The OEM step takes and releases the flag itself, so it has to be acquired again here rather
    // than held over both steps.
    s32 ret_val = acquire_phy(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_write_smbus_addr(hw);
    release_phy(hw);
    return ret_val;
}

// ---- K1 ----

s32 lumo_configure_k1_vrblan(lumo_hw* hw, bool enable) {
    LUMO_DEBUG_FUNC();
    u16 data = 0;
    // The caller must hold the software flag, as lumo_k1_gig_workaround_pqb does, because the
    // interconnect is reached through the locked accessors.
    s32 ret_val = lumo_read_pqd_reg_locked(hw, VRB_PQD_K1_CONFIG, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (enable) {
        data |= VRB_PQD_K1_ENABLE;
    } else {
        data &= ~VRB_PQD_K1_ENABLE;
    }
    ret_val = lumo_write_pqd_reg_locked(hw, VRB_PQD_K1_CONFIG, data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_usec_delay(20);
    // The MAC is briefly put into forced speed with the speed bits at zero, and then both
    // registers get their saved values back. The 20 microsecond waits let each step settle.
    // Leaving out the restore would keep the MAC at a forced speed.
    const u32 ctrl_ext = lumo_read_reg(hw, LUMO_CTRL_EXT);
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    lumo_write_reg(hw, LUMO_CTRL, (ctrl & ~VRB_CTRL_SPEED_MASK) | VRB_CTRL_FRCSPD);
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext | VRB_CTRL_EXT_SPD_BYPS);
    lumo_usec_delay(20);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext);
    lumo_usec_delay(20);
    return LUMO_SUCCESS;
}

s32 lumo_k1_gig_workaround_pqb(lumo_hw* hw, bool link) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_qshlan) {
        return LUMO_SUCCESS;
    }
    // The NVM setting is the starting point. The link state can only turn K1 off, so a part whose
    // NVM disables K1 never has it enabled here.
    bool k1_enable = hw->dev_spec.vrblan.nvm_k1_enabled;
    s32 ret_val = acquire_phy(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (link) {
        u16 status = 0;
        if (hw->phy.type == lumo_phy_pqb) {
            ret_val = read_phy_locked(hw, 17, &status);
            // Compares bits 15, 14, 11 and 10 of the status and turns K1 off when 14 is clear and
            // the other three are set. 0x8C00 and 0x8D00 match, 0xCC00 does not.
            if (ret_val == LUMO_SUCCESS && (status & 0xCC00) == 0x8C00) {
                k1_enable = false;
            }
        } else if (hw->phy.type == lumo_phy_zqr) {
            ret_val = read_phy_locked(hw, 26, &status);
            // The same idea with another register layout: bits 12, 9 and 6 must be set and bit 8
            // clear. A status of 0x1240 turns K1 off and 0x1340 leaves it at the NVM setting.
            if (ret_val == LUMO_SUCCESS && (status & 0x1340) == 0x1240) {
                k1_enable = false;
            }
        }
        if (ret_val != LUMO_SUCCESS) {
            release_phy(hw);
            return ret_val;
        }
    }
    // The two values differ in bit 14, which is set only without link. K1 is configured after this
    // write and only if it succeeded, all under one hold of the flag.
    ret_val = write_phy_locked(hw, VRB_PTG3_KMRN_DIAG, link ? 0x0100 : 0x4100);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_configure_k1_vrblan(hw, k1_enable);
    }
    release_phy(hw);
    return ret_val;
}

s32 lumo_k1_workaround_pqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_qshblan) {
        return LUMO_SUCCESS;
    }
    u16 status = 0;
    const s32 ret_val = read_phy(hw, 26, &status);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Both bits 12 and 6 must be set before the field is touched; otherwise the last setting
    // stays. The low three bits then become 7 if bit 9 is set and 3 if not, so 0x1240 gives 7 and
    // 0x1140 gives 3.
    if ((status & 0x1040) == 0x1040) {
        u32 fextnvm4 = lumo_read_reg(hw, LUMO_FEXTNVM4) & ~0x7u;
        fextnvm4 |= (status & 0x0200) ? 7u : 3u;
        lumo_write_reg(hw, LUMO_FEXTNVM4, fextnvm4);
    }
    return LUMO_SUCCESS;
}

// ---- PHY workarounds ----

static s32 write_pairs(lumo_hw* hw, const u32 (*pairs)[2], u32 count) {
    // Writes the pairs in table order and stops at the first failure, so later entries are not
    // written after an error. Column 0 is a full page and register number, and column 1 is
    // narrowed to 16 bits.
    for (u32 i = 0; i < count; i++) {
        s32 ret_val = write_phy(hw, pairs[i][0], static_cast<u16>(pairs[i][1]));
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    return LUMO_SUCCESS;
}

s32 lumo_pqb_phy_workarounds_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_qshlan) {
        return LUMO_SUCCESS;
    }
    lumo_phy_info* phy = &hw->phy;
    const u32 pci_rev = hw->revision_id;
    s32 ret_val = LUMO_SUCCESS;
    // Slow MDIO access comes before the other writes to this PHY, and failing to set it ends the
    // call.
    if (phy->type == lumo_phy_zqr) {
        ret_val = lumo_set_mdio_slow_mode_pqb(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    // The conditions overlap on purpose of the revisions they test. lumo_phy_zqr at revision 2
    // with PCI revision 2 gets the ten pairs, the two-entry table and the OEM writes; at revision
    // 3 it gets the first and the last but not the table.
    const bool zqr_rev23 = phy->type == lumo_phy_zqr && (phy->revision == 2 || phy->revision == 3);
    if (pci_rev == 2 && zqr_rev23) {
        static const u16 kPairs[][2] = {{0x8823, 0x18}, {0x8824, 0x16}, {0x8825, 0x1A}, {0x888C, 0x7}, {0x888D, 0x7},
                                        {0x888E, 0x7},  {0x8827, 0x1},  {0x8835, 0x1},  {0x8834, 0x1}, {0x8833, 0x2}};
        // Register 16 takes the first value of the pair and register 17 the second, so the two
        // writes must stay together and in this order. Their status is ignored.
        for (const auto& pair : kPairs) {
            (void)write_phy(hw, 16, pair[0]);
            (void)write_phy(hw, 17, pair[1]);
        }
    }
    if ((phy->type == lumo_phy_zqr && (phy->revision == 1 || phy->revision == 2)) ||
        (phy->type == lumo_phy_pqb && phy->revision == 1)) {
        static const u32 kPairs[][2] = {{LUMO_VRBLAN_PHY_REG(769, 25), 0x4431}, {LUMO_VRBLAN_PHY_REG(770, 16), 0xA204}};
        ret_val = write_pairs(hw, kPairs, 2);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    if (phy->type == lumo_phy_pqb) {
        if (pci_rev <= 2) {
            static const u32 kPairs[][2] = {{LUMO_VRBLAN_PHY_REG(3, 9), 0x66C0}, {LUMO_VRBLAN_PHY_REG(2, 30), 0xFFFF}};
            ret_val = write_pairs(hw, kPairs, 2);
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
        }
        // The software reset is followed by a write of the control register, since the reset can
        // change what it holds. Neither result is checked.
        if (phy->revision <= 1) {
            (void)lumo_phy_sw_reset_generic(hw);
            (void)write_phy(hw, 0, 0x3140);
        }
    }
    if (pci_rev == 2 && zqr_rev23) {
        for (u32 i = 0; i < 2; i++) {
            ret_val = write_phy(hw, VRB_OEM_BITS, 0x0400);
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
        }
    }
    ret_val = acquire_phy(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Puts the PHY back on page 0 at address 1 with a raw MDIC write. The raw routine does no
    // locking of its own here, hence the acquire around it.
    phy->addr = 1;
    ret_val = lumo_write_phy_reg_mdic(hw, VRB_PHY_PAGE_SELECT, 0);
    release_phy(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // The flag has to be free at this point because the K1 workaround acquires it itself. It is
    // called as if link were up, so that the K1 state is right before the first link check.
    ret_val = lumo_k1_gig_workaround_pqb(hw, true);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = acquire_phy(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 data = 0;
    ret_val = read_phy_locked(hw, VRB_PORT_GEN_CFG, &data);
    if (ret_val == LUMO_SUCCESS) {
        // Clears the high byte and keeps the low one: 0x1234 becomes 0x0034. Read and write happen
        // under one hold of the flag so nothing comes between them.
        ret_val = write_phy_locked(hw, VRB_PORT_GEN_CFG, static_cast<u16>(data & 0x00FF));
    }
    release_phy(hw);
    return ret_val;
}

s32 lumo_pqb_phy_tuning_workaround_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // The same four writes that the pqb workarounds make in two groups by revision, here made
    // together for one device id whatever the revisions are.
    static const u32 kPairs[][2] = {{LUMO_VRBLAN_PHY_REG(769, 25), 0x4431},
                                    {LUMO_VRBLAN_PHY_REG(770, 16), 0xA204},
                                    {LUMO_VRBLAN_PHY_REG(3, 9), 0x66C0},
                                    {LUMO_VRBLAN_PHY_REG(2, 30), 0xFFFF}};
    return write_pairs(hw, kPairs, 4);
}

s32 lumo_set_mdio_slow_mode_pqb(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 data = 0;
    s32 ret_val = read_phy(hw, VRB_HV_SLOW_MODE, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Sets bit 10 and leaves the rest. Nothing in this code clears it again; a PHY reset is
    // followed by the workarounds, which set it anew where it is needed.
    return write_phy(hw, VRB_HV_SLOW_MODE, static_cast<u16>(data | 0x0400));
}

s32 lumo_pqc_phy_workarounds_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_qshblan) {
        return LUMO_SUCCESS;
    }
    return lumo_set_mdio_slow_mode_pqb(hw);
}

s32 lumo_pqb_phy_powerdown_workaround_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type != lumo_phy_zqr || hw->revision_id > 2) {
        return LUMO_SUCCESS;
    }
    // Writes the whole register rather than modifying it: bits 10, 6 and 2, which are the bits
    // that lumo_oem_bits_config_vrblan uses for gigabit disable and LPLU plus bit 10.
    return write_phy(hw, VRB_OEM_BITS, 0x0444);
}

s32 lumo_ptg3_phy_powerdown_workaround_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type != lumo_phy_ptg_3) {
        return LUMO_SUCCESS;
    }
    const u32 reg = LUMO_VRBLAN_PHY_REG(776, 18);
    // At most two passes. Gigabit is disabled, bits 8 and 9 of the register are set to the value
    // 2, and the result is read back. A mismatch leads to a PHY reset and another try, and the
    // function reports success in either case.
    for (u32 pass = 0; pass < 2; pass++) {
        lumo_write_reg(hw, LUMO_PHY_CTRL,
                       lumo_read_reg(hw, LUMO_PHY_CTRL) | VRB_PHY_CTRL_GBE_DISABLE | VRB_PHY_CTRL_NOND0A_GBE_DISABLE);
        if (hw->mac.type == lumo_vrb1lan) {
            (void)lumo_gig_downshift_workaround_vrblan(hw);
        }
        u16 data = 0;
        (void)read_phy(hw, reg, &data);
        // Changes only the two-bit field: 0x0345 becomes 0x0245. If the read failed, data is still
        // 0 and 0x0200 is written.
        data = static_cast<u16>((data & ~0x0300) | 0x0200);
        (void)write_phy(hw, reg, data);
        (void)read_phy(hw, reg, &data);
        if ((data & 0x0300) == 0x0200) {
            break;
        }
        lumo_write_reg(hw, LUMO_CTRL, lumo_read_reg(hw, LUMO_CTRL) | LUMO_CTRL_PHY_RST);
    }
    return LUMO_SUCCESS;
}

s32 lumo_gig_downshift_workaround_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_vrb1lan || hw->phy.type != lumo_phy_ptg_3) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    s32 ret_val = lumo_read_pqd_reg(hw, 3, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Sets bit 12 and then clears it, both from the same value read at the start, so the register
    // ends with the bit clear whatever it was before and the other bits unchanged.
    ret_val = lumo_write_pqd_reg(hw, 3, static_cast<u16>(data | 0x1000));
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_write_pqd_reg(hw, 3, static_cast<u16>(data & ~0x1000));
}

// ---- LPLU, power-down, EEE ----

s32 lumo_set_d0_lplu_state_vrblan(lumo_hw* hw, bool active) {
    LUMO_DEBUG_FUNC();
    // This PHY has no LPLU handling in D0, so the request succeeds without effect. The D3 version
    // makes no such exception.
    if (hw->phy.type == lumo_phy_pkf) {
        return LUMO_SUCCESS;
    }
    u32 phy_ctrl = lumo_read_reg(hw, LUMO_PHY_CTRL);
    if (active) {
        lumo_write_reg(hw, LUMO_PHY_CTRL, phy_ctrl | VRB_PHY_CTRL_D0A_LPLU);
        if (hw->phy.type != lumo_phy_ptg_3) {
            return LUMO_SUCCESS;
        }
        // The downshift workaround follows the register write, so the PHY control bit is already
        // set when the interconnect is toggled. Its status is ignored because LPLU itself is
        // already in place.
        if (hw->mac.type == lumo_vrb1lan) {
            (void)lumo_gig_downshift_workaround_vrblan(hw);
        }
        return clear_kelvane(hw);
    }
    lumo_write_reg(hw, LUMO_PHY_CTRL, phy_ctrl & ~VRB_PHY_CTRL_D0A_LPLU);
    return hw->phy.type == lumo_phy_ptg_3 ? apply_kelvane(hw) : LUMO_SUCCESS;
}

s32 lumo_set_d3_lplu_state_vrblan(lumo_hw* hw, bool active) {
    LUMO_DEBUG_FUNC();
    u32 phy_ctrl = lumo_read_reg(hw, LUMO_PHY_CTRL);
    if (active) {
        const u16 advertised = hw->phy.autoneg_advertised;
        // LPLU is enabled only for these three advertisement masks. With another one the register
        // stays as it is and the caller still gets success. Switching LPLU off has no such
        // condition.
        if (advertised != 0x2F && advertised != 0x0F && advertised != 0x03) {
            return LUMO_SUCCESS;
        }
        lumo_write_reg(hw, LUMO_PHY_CTRL, phy_ctrl | VRB_PHY_CTRL_NOND0A_LPLU);
        if (hw->phy.type != lumo_phy_ptg_3) {
            return LUMO_SUCCESS;
        }
        if (hw->mac.type == lumo_vrb1lan) {
            (void)lumo_gig_downshift_workaround_vrblan(hw);
        }
        return clear_kelvane(hw);
    }
    lumo_write_reg(hw, LUMO_PHY_CTRL, phy_ctrl & ~VRB_PHY_CTRL_NOND0A_LPLU);
    return hw->phy.type == lumo_phy_ptg_3 ? apply_kelvane(hw) : LUMO_SUCCESS;
}

s32 lumo_set_lplu_state_qshlan(lumo_hw* hw, bool active) {
    LUMO_DEBUG_FUNC();
    u16 oem = 0;
    s32 ret_val = read_phy(hw, VRB_OEM_BITS, &oem);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (active) {
        oem |= 0x0004;
    } else {
        oem &= ~0x0004;
    }
    // Bit 10 is set for both directions, so that the changed LPLU bit takes effect. Unlike
    // lumo_oem_bits_config_vrblan, this function does not ask whether resets are blocked.
    oem |= 0x0400;
    return write_phy(hw, VRB_OEM_BITS, oem);
}

void lumo_power_down_phy_copper_vrblan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // The PHY stays powered when management firmware is using it or when resets are blocked;
    // cutting power would drop the link that firmware relies on. The caller is not told, as there
    // is no return value.
    const bool mng = hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw);
    if (mng || reset_blocked(hw) != LUMO_SUCCESS) {
        return;
    }
    lumo_power_down_phy_copper(hw);
}

s32 lumo_set_eee_qshlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.type != lumo_phy_pqc) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    s32 ret_val = read_phy(hw, VRB_EEE_REG, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    // Sets bits 13 and 14 and keeps the others. The call is harmless for other PHY types, so
    // lumo_check_for_copper_link_vrblan makes it without testing the type.
    return write_phy(hw, VRB_EEE_REG, static_cast<u16>(data | 0x6000));
}

// ---- Jumbo frames on the second Qsh generation ----

u32 lumo_calc_rx_da_crc(const u8 mac[6]) {
    // The standard Ethernet CRC-32 in its bit-reflected form, over the six address bytes in
    // transmission order: start from all ones, shift right, and invert at the end.
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < 6; i++) {
        crc ^= mac[i];
        for (u32 bit = 0; bit < 8; bit++) {
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
        }
    }
    return ~crc;
}

// Reads ignore their status; a PHY write or an interconnect access that
// fails ends the workaround with its status.
static s32 modify_phy(lumo_hw* hw, u32 reg, u16 clear, u16 set) {
    // If the read fails, data stays 0 and the write carries only the bits in set. Bits are cleared
    // before they are set, so a field is replaced by giving its whole mask in clear.
    u16 data = 0;
    (void)read_phy(hw, reg, &data);
    return write_phy(hw, reg, static_cast<u16>((data & ~clear) | set));
}

static s32 modify_pqd(lumo_hw* hw, u32 reg, u16 clear, u16 set) {
    u16 data = 0;
    s32 ret_val = lumo_read_pqd_reg(hw, reg, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_write_pqd_reg(hw, reg, static_cast<u16>((data & ~clear) | set));
}

s32 lumo_pqc_jumbo_workaround_vrblan(lumo_hw* hw, bool enable) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_qshblan) {
        return LUMO_SUCCESS;
    }
    const u32 ctrl_reg = LUMO_VRBLAN_PHY_REG(769, 20);
    u16 first = 0;
    (void)read_phy(hw, ctrl_reg, &first);
    // Bit 14 is set for the duration of the change and cleared by the last write. Both writes
    // start from first, so the rest of the register returns to what was read.
    s32 ret_val = write_phy(hw, ctrl_reg, static_cast<u16>(first | 0x4000));
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 entries = hw->mac.rar_entry_count + 4u;
    if (enable) {
        for (u32 n = 0; n < entries; n++) {
            // Each entry takes 8 bytes, with the high word 4 bytes after the low one. Entries
            // without the valid bit get no CRC written.
            const u32 rah = lumo_read_reg(hw, LUMO_RA + 8 * n + 4);
            if ((rah & LUMO_RAH_AV) == 0) {
                continue;
            }
            const u32 ral = lumo_read_reg(hw, LUMO_RA + 8 * n);
            const u8 addr[6] = {static_cast<u8>(ral),       static_cast<u8>(ral >> 8), static_cast<u8>(ral >> 16),
                                static_cast<u8>(ral >> 24), static_cast<u8>(rah),      static_cast<u8>(rah >> 8)};
            lumo_write_reg(hw, VRB_RAICC(n), lumo_calc_rx_da_crc(addr));
        }
        // The second pass copies every entry to the PHY, valid or not, so that an entry no longer
        // in use loses its valid bit there too.
        for (u32 n = 0; n < entries; n++) {
            const u32 ral = lumo_read_reg(hw, LUMO_RA + 8 * n);
            const u32 rah = lumo_read_reg(hw, LUMO_RA + 8 * n + 4);
            // The address goes over as three 16-bit words and a fourth with only the valid bit
            // from the upper half. Entry n uses registers 16 + 4n to 19 + 4n of page 800, so entry
            // 2 is at 24 to 27.
            const u16 values[4] = {static_cast<u16>(ral), static_cast<u16>(ral >> 16), static_cast<u16>(rah),
                                   static_cast<u16>((rah & LUMO_RAH_AV) >> 16)};
            for (u32 k = 0; k < 4; k++) {
                ret_val = write_phy(hw, LUMO_VRBLAN_PHY_REG(800, 16 + 4 * n + k), values[k]);
                if (ret_val != LUMO_SUCCESS) {
                    return ret_val;
                }
            }
        }
        u32 fflt = lumo_read_reg(hw, LUMO_FFLT_DBG);
        // Clears bit 14 and sets bits 15 to 17. The disable path clears all four bits.
        fflt = (fflt & ~0x4000u) | 0x38000u;
        lumo_write_reg(hw, LUMO_FFLT_DBG, fflt);
        lumo_write_reg(hw, LUMO_RCTL, lumo_read_reg(hw, LUMO_RCTL) | 0x04000000u);
        // The chain runs strictly left to right and stops at the first failure, with that status
        // left in ret_val. The shifted constants place a number in its field: 0x37 << 5 is 0x06E0
        // within mask 0x0FE0, and 0x1A << 2 is 0x0068 within 0x0FFC.
        if ((ret_val = modify_pqd(hw, 1, 0, 0x0001)) != LUMO_SUCCESS ||
            (ret_val = modify_pqd(hw, 16, 0x0F00, 0x0B00)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(769, 23), 0x0FE0, 0x37 << 5)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(769, 16), 0x2000, 0)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(776, 20), 0x0FFC, 0x1A << 2)) != LUMO_SUCCESS ||
            (ret_val = write_phy(hw, LUMO_VRBLAN_PHY_REG(776, 23), 0xFE00)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(770, 17), 0, 0x0400)) != LUMO_SUCCESS) {
            return ret_val;
        }
    } else {
        lumo_write_reg(hw, LUMO_FFLT_DBG, lumo_read_reg(hw, LUMO_FFLT_DBG) & ~0x3C000u);
        lumo_write_reg(hw, LUMO_RCTL, lumo_read_reg(hw, LUMO_RCTL) & ~0x04000000u);
        // Mirrors the enable chain register by register, so a change to one needs its counterpart
        // in the other. The second step is the same in both directions. The receive-address copies
        // and CRCs written by an earlier enable are left in place.
        if ((ret_val = modify_pqd(hw, 1, 0x0001, 0)) != LUMO_SUCCESS ||
            (ret_val = modify_pqd(hw, 16, 0x0F00, 0x0B00)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(769, 23), 0x0FE0, 0)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(769, 16), 0, 0x2000)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(776, 20), 0x0FFC, 0x8 << 2)) != LUMO_SUCCESS ||
            (ret_val = write_phy(hw, LUMO_VRBLAN_PHY_REG(776, 23), 0x7E00)) != LUMO_SUCCESS ||
            (ret_val = modify_phy(hw, LUMO_VRBLAN_PHY_REG(770, 17), 0x0400, 0)) != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    return write_phy(hw, ctrl_reg, static_cast<u16>(first & ~0x4000));
}
