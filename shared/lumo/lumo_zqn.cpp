// The zqn controller family (MAC types 24 to 27): the MAC side with the
// SW_FW_SYNC resource semaphore, resets, PCS link and EEE, and the PHY side
// (identification over MDIO, SGMII MDIO or I2C, per-port PHY semaphores).
#include "shared/lumo/lumo_zqn.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"
#include "shared/lumo/lumo_vf.h"
#include "shared/lumo/lumo_zqj.h"

#define ZQN_RXDCTL(n) (0x02828 + 0x100 * (n))

#define ZQN_CTRL_SLU 0x00000040u
#define ZQN_CTRL_EXT_SDP7 0x00000080u
#define ZQN_CTRL_EXT_LINK_MODE_MASK 0x00C00000u
#define ZQN_CTRL_EXT_LINK_MODE_KX 0x00400000u
#define ZQN_CTRL_EXT_LINK_MODE_SGMII 0x00800000u
#define ZQN_CTRL_EXT_I2C_ENABLE 0x02000000u
#define ZQN_EECD_PRES 0x00000100u
#define ZQN_MDIC_DEST 0x80000000u
#define ZQN_SWFW_EEP 0x1
#define ZQN_EEMNGCTL_CFG_DONE0 0x00040000u

#define ZQN_SWFW_ATTEMPTS 200

namespace {

u32 link_mode(lumo_hw* hw) {
    return lumo_read_reg(hw, LUMO_CTRL_EXT) & ZQN_CTRL_EXT_LINK_MODE_MASK;
}

bool serdes_or_sgmii(lumo_hw* hw) {
    return hw->phy.media_type == lumo_media_type_internal_serdes || hw->dev_spec.zqn.sgmii_active;
}

u16 phy_semaphore_mask(lumo_hw* hw) {
    static const u16 kMasks[4] = {0x2, 0x4, 0x20, 0x40};
    return kMasks[hw->bus.func & 0x3];
}

s32 null_acquire(lumo_hw*) {
    return LUMO_SUCCESS;
}

void null_release(lumo_hw*) {}

}  // namespace

void lumo_init_function_pointers_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_zqn;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_zqn;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_zqn;
    hw->mbx.ops.init_mbx_params = lumo_init_mbx_params_pf;
}

// ---- MAC parameters ----

s32 lumo_init_mac_params_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    hw->phy.media_type = lumo_media_type_copper;
    hw->dev_spec.zqn.sgmii_active = false;
    switch (link_mode(hw)) {
    case ZQN_CTRL_EXT_LINK_MODE_SGMII:
        hw->dev_spec.zqn.sgmii_active = true;
        break;
    case ZQN_CTRL_EXT_LINK_MODE_KX:
    case ZQN_CTRL_EXT_LINK_MODE_MASK:
        hw->phy.media_type = lumo_media_type_internal_serdes;
        break;
    default:
        break;
    }
    mac->mta_reg_count = 128;
    mac->uta_reg_count = mac->type == lumo_zqn ? 0 : 128;
    mac->rar_entry_count = mac->type == lumo_zqn ? 16 : mac->type == lumo_zqx ? 32 : 24;
    if (mac->type == lumo_zqx) {
        hw->dev_spec.zqn.eee_disable = false;
    }
    mac->asf_firmware_present = 1;
    mac->has_fwsm = 1;
    mac->arc_subsystem_valid = (lumo_read_reg(hw, LUMO_FWSM) & 0xE) != 0;

    lumo_mac_operations* ops = &mac->ops;
    ops->get_bus_info = lumo_get_bus_info_pcie_generic;
    ops->reset_hw = mac->type <= lumo_zqp ? lumo_reset_hw_zqn : lumo_reset_hw_zqu;
    ops->init_hw = lumo_init_hw_zqn;
    ops->setup_link = lumo_setup_link_generic;
    ops->setup_physical_interface =
        hw->phy.media_type == lumo_media_type_copper ? lumo_setup_copper_link_zqn : lumo_setup_serdes_link_zqn;
    ops->shutdown_serdes = lumo_shutdown_serdes_link_zqn;
    ops->power_up_serdes = lumo_power_up_serdes_link_zqn;
    ops->check_for_link = lumo_check_for_link_zqn;
    ops->get_link_up_info = lumo_get_link_up_info_zqn;
    ops->rar_set = lumo_rar_set_generic;
    ops->read_mac_addr = lumo_read_mac_addr_zqn;
    ops->config_collision_dist = lumo_config_collision_dist_zqn;
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->write_vfta = lumo_write_vfta_generic;
    ops->clear_vfta = lumo_clear_vfta_generic;
    ops->id_led_init = lumo_id_led_init_generic;
    ops->blink_led = lumo_blink_led_generic;
    ops->setup_led = lumo_setup_led_generic;
    ops->cleanup_led = lumo_cleanup_led_generic;
    ops->led_on = lumo_led_on_generic;
    ops->led_off = lumo_led_off_generic;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_zqn;

    const u16 id = hw->device_id;
    if (id == 0xF0E0 || id == 0xF0E1 || id == 0xF0E2 || id == 0xF0F8 || id == 0xF0F9) {
        mac->fpga_part = 1;
    }
    if (ops->set_lan_id != nullptr) {
        ops->set_lan_id(hw);
    }
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_info* nvm = &hw->nvm;
    const u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    nvm->opcode_bits = 8;
    nvm->delay_usec = 1;
    if (nvm->override == 1) {
        nvm->page_size = 8;
        nvm->address_bits = 8;
    } else if (nvm->override == 2 || (eecd & 0x400)) {
        nvm->page_size = 32;
        nvm->address_bits = 16;
    } else {
        nvm->page_size = 8;
        nvm->address_bits = 8;
    }
    nvm->type = lumo_nvm_eeprom_spi;
    u32 size = ((eecd >> 11) & 0xF) + 6;
    if (size > 14) {
        size = 14;
    }
    nvm->word_size = static_cast<u16>(1u << size);
    nvm->ops.acquire = lumo_acquire_nvm_zqn;
    nvm->ops.read = lumo_read_nvm_eerd;
    nvm->ops.release = lumo_release_nvm_zqn;
    nvm->ops.update = lumo_update_nvm_checksum_generic;
    nvm->ops.valid_led_default = lumo_valid_led_default_zqn;
    nvm->ops.validate = lumo_validate_nvm_checksum_generic;
    nvm->ops.write = lumo_write_nvm_spi;
    return LUMO_SUCCESS;
}

// ---- The resource semaphore ----

s32 lumo_acquire_swfw_sync_zqn(lumo_hw* hw, u16 mask) {
    LUMO_DEBUG_FUNC();
    return lumo_acquire_swfw_sync_generic(hw, mask, ZQN_SWFW_ATTEMPTS);
}

// The SWSM semaphore is retried as often as the acquire tries (a firmware
// holding it must not hang the process); then the bits stay as they are.
void lumo_release_swfw_sync_zqn(lumo_hw* hw, u16 mask) {
    LUMO_DEBUG_FUNC();
    if (lumo_release_swfw_sync_generic(hw, mask, ZQN_SWFW_ATTEMPTS) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: SW_FW_SYNC not released: the semaphore could not be taken\n");
    }
}

s32 lumo_acquire_nvm_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_acquire_swfw_sync_zqn(hw, ZQN_SWFW_EEP);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_acquire_nvm_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        lumo_release_swfw_sync_zqn(hw, ZQN_SWFW_EEP);
    }
    return ret_val;
}

void lumo_release_nvm_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_release_nvm_generic(hw);
    lumo_release_swfw_sync_zqn(hw, ZQN_SWFW_EEP);
}

bool lumo_sgmii_active_zqn(lumo_hw* hw) {
    return hw->dev_spec.zqn.sgmii_active;
}

// ---- Resets ----

s32 lumo_set_pcie_completion_timeout(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 gcr = lumo_read_reg(hw, LUMO_GCR);
    if ((gcr & 0xF000) == 0 && (gcr & 0x40000) == 0) {
        gcr |= 0x1000;
    }
    gcr &= ~0x10000u;
    lumo_write_reg(hw, LUMO_GCR, gcr);
    return LUMO_SUCCESS;
}

static void reset_prologue(lumo_hw* hw) {
    if (lumo_disable_pcie_master_generic(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: PCI-E Master disable polling has failed.\n");
    }
}

static void mask_interrupts(lumo_hw* hw) {
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, 0x8);
    lumo_write_flush(hw);
    lumo_msec_delay(10);
}

static void after_global_reset(lumo_hw* hw) {
    if (lumo_get_auto_rd_done_generic(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Auto Read Done did not complete\n");
    }
    if ((lumo_read_reg(hw, LUMO_EECD) & ZQN_EECD_PRES) == 0) {
        (void)lumo_reset_init_script_zqn(hw);
    }
}

s32 lumo_reset_hw_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    reset_prologue(hw);
    if (lumo_set_pcie_completion_timeout(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: PCI-E Set completion timeout has failed.\n");
    }
    mask_interrupts(hw);
    LUMO_DEBUG_OUT("%s: Issuing a global reset to MAC\n");
    lumo_write_reg(hw, LUMO_CTRL, lumo_read_reg(hw, LUMO_CTRL) | LUMO_CTRL_RST);
    after_global_reset(hw);
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);
    return lumo_check_alt_mac_addr_generic(hw);
}

s32 lumo_reset_init_script_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_zqn) {
        return LUMO_SUCCESS;
    }
    LUMO_DEBUG_OUT("%s: Running reset init script for zqn\n");
    static const u32 kScript[][3] = {
        {LUMO_SCTL, 0x00, 0x0C},   {LUMO_SCTL, 0x01, 0x78},   {LUMO_SCTL, 0x1B, 0x23},   {LUMO_SCTL, 0x23, 0x15},
        {LUMO_CCMCTL, 0x14, 0x00}, {LUMO_CCMCTL, 0x10, 0x00}, {LUMO_GIOCTL, 0x00, 0xEC}, {LUMO_GIOCTL, 0x61, 0xDF},
        {LUMO_GIOCTL, 0x34, 0x05}, {LUMO_GIOCTL, 0x2F, 0x81}, {LUMO_SCCTL, 0x02, 0x47},  {LUMO_SCCTL, 0x14, 0x00},
        {LUMO_SCCTL, 0x10, 0x00},
    };
    for (const auto& step : kScript) {
        (void)lumo_write_8bit_ctrl_reg_generic(hw, step[0], step[1], static_cast<u8>(step[2]));
    }
    return LUMO_SUCCESS;
}

s32 lumo_reset_hw_zqu(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    reset_prologue(hw);
    mask_interrupts(hw);
    lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    after_global_reset(hw);
    lumo_write_reg(hw, LUMO_STATUS, 0x100000u);
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);
    if (lumo_reset_mdicnfg_zqu(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Could not reset MDICNFG based on EEPROM\n");
    }
    return lumo_check_alt_mac_addr_generic(hw);
}

s32 lumo_reset_mdicnfg_zqu(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_zqu || !hw->dev_spec.zqn.sgmii_active) {
        return LUMO_SUCCESS;
    }
    const u16 func = hw->bus.func;
    const u16 offset = static_cast<u16>(func == 0 ? 0x24 : 0x40 * func + 0x64);
    u16 word = 0;
    const s32 ret_val = hw->nvm.ops.read != nullptr ? hw->nvm.ops.read(hw, offset, 1, &word) : LUMO_ERR_CONFIG;
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Read Error\n");
        return ret_val;
    }
    u32 mdicnfg = lumo_read_reg(hw, LUMO_MDICNFG);
    if (word & 0x4) {
        mdicnfg |= 0x80000000u;
    }
    if (word & 0x8) {
        mdicnfg |= 0x40000000u;
    }
    lumo_write_reg(hw, LUMO_MDICNFG, mdicnfg);
    return LUMO_SUCCESS;
}

s32 lumo_init_hw_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    if (mac->ops.id_led_init != nullptr && mac->ops.id_led_init(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error initializing identification LED\n");
    }
    LUMO_DEBUG_OUT("%s: Initializing the IEEE VLAN\n");
    if (mac->ops.clear_vfta != nullptr) {
        mac->ops.clear_vfta(hw);
    }
    lumo_init_rx_addrs_generic(hw, mac->rar_entry_count);
    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < mac->mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
    }
    LUMO_DEBUG_OUT("%s: Zeroing the UTA\n");
    for (u32 i = 0; i < mac->uta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_UTA, i, 0);
    }
    const s32 ret_val = mac->ops.setup_link != nullptr ? mac->ops.setup_link(hw) : LUMO_ERR_CONFIG;
    lumo_clear_hw_cntrs_zqn(hw);
    return ret_val;
}

// ---- Link ----

s32 lumo_setup_serdes_link_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!serdes_or_sgmii(hw)) {
        return LUMO_SUCCESS;
    }
    lumo_write_reg(hw, LUMO_SCTL, 0x400);
    lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) & ~ZQN_CTRL_EXT_SDP7);
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL) | ZQN_CTRL_SLU;
    if (hw->mac.type <= lumo_zqp) {
        ctrl |= 0x000C0000u;
    }
    u32 pcs = lumo_read_reg(hw, LUMO_PCS_LCTL);
    bool autoneg = hw->mac.autoneg != 0;
    switch (link_mode(hw)) {
    case ZQN_CTRL_EXT_LINK_MODE_KX:
        autoneg = false;
        lumo_write_reg(hw, LUMO_CTRL, ctrl | 0x1A01u);
        pcs |= 0xC;
        break;
    case ZQN_CTRL_EXT_LINK_MODE_SGMII:
        autoneg = true;
        lumo_write_reg(hw, LUMO_CTRL, ctrl);
        pcs &= ~0x40000u;
        break;
    default:
        lumo_write_reg(hw, LUMO_CTRL, ctrl | 0x1A01u);
        pcs |= 0xC;
        break;
    }
    if (autoneg) {
        pcs = (pcs & ~0x10031u) | 0x30080u;
        LUMO_DEBUG_OUT("%s: Configuring Autoneg:PCS_LCTL=0x%08X\n", pcs);
    } else {
        pcs = (pcs & ~0x10031u) | 0x90u;
        LUMO_DEBUG_OUT("%s: Configuring Forced Link:PCS_LCTL=0x%08X\n", pcs);
    }
    lumo_write_reg(hw, LUMO_PCS_LCTL, pcs);
    if (!hw->dev_spec.zqn.sgmii_active) {
        (void)lumo_force_mac_fc_generic(hw);
    }
    return LUMO_SUCCESS;
}

s32 lumo_setup_copper_link_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl |= ZQN_CTRL_SLU;
    ctrl &= ~0x1800u;
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    s32 ret_val = lumo_setup_serdes_link_zqn(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (hw->dev_spec.zqn.sgmii_active && !hw->phy.reset_disable) {
        lumo_msec_delay(300);
        ret_val = hw->phy.ops.reset != nullptr ? hw->phy.ops.reset(hw) : LUMO_SUCCESS;
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Error resetting the PHY.\n");
            return ret_val;
        }
    }
    switch (hw->phy.type) {
    case lumo_phy_ptg_3:
        ret_val = lumo_copper_link_setup_ptg(hw);
        break;
    case lumo_phy_zqu:
        ret_val = lumo_copper_link_setup_zqr(hw);
        break;
    case lumo_phy_m88:
        ret_val = (hw->phy.id == LUMO_M88_PHY_ID_GEN2_A || hw->phy.id == LUMO_M88_PHY_ID_GEN2_B)
                      ? lumo_copper_link_setup_m88_gen2(hw)
                      : lumo_copper_link_setup_m88(hw);
        break;
    default:
        ret_val = LUMO_ERR_PHY;
        break;
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_setup_copper_link_generic(hw);
}

s32 lumo_get_pcs_speed_and_duplex_zqn(lumo_hw* hw, u16* speed, u16* duplex) {
    LUMO_DEBUG_FUNC();
    hw->mac.serdes_has_link = 0;
    *speed = 0;
    *duplex = 0;
    const u32 pcs = lumo_read_reg(hw, LUMO_PCS_LSTAT);
    if ((pcs & 0x11) == 0x11) {
        hw->mac.serdes_has_link = 1;
        *speed = (pcs & 0x4) ? 1000 : (pcs & 0x2) ? 100 : 10;
        *duplex = (pcs & 0x8) ? 2 : 1;
    }
    return LUMO_SUCCESS;
}

s32 lumo_check_for_link_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.media_type == lumo_media_type_copper) {
        return lumo_check_for_copper_link_generic(hw);
    }
    u16 speed = 0;
    u16 duplex = 0;
    (void)lumo_get_pcs_speed_and_duplex_zqn(hw, &speed, &duplex);
    hw->mac.get_link_status = hw->mac.serdes_has_link ? 0 : 1;
    return LUMO_SUCCESS;
}

s32 lumo_get_link_up_info_zqn(lumo_hw* hw, u16* speed, u16* duplex) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.media_type == lumo_media_type_copper) {
        return lumo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    }
    return lumo_get_pcs_speed_and_duplex_zqn(hw, speed, duplex);
}

void lumo_power_up_serdes_link_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!serdes_or_sgmii(hw)) {
        return;
    }
    lumo_write_reg(hw, LUMO_PCS_CFG0, lumo_read_reg(hw, LUMO_PCS_CFG0) | 0x8);
    lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) & ~ZQN_CTRL_EXT_SDP7);
    lumo_write_flush(hw);
    lumo_msec_delay(1);
}

void lumo_shutdown_serdes_link_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!serdes_or_sgmii(hw) || lumo_enable_mng_pass_thru(hw)) {
        return;
    }
    lumo_write_reg(hw, LUMO_PCS_CFG0, lumo_read_reg(hw, LUMO_PCS_CFG0) & ~0x8u);
    lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) | ZQN_CTRL_EXT_SDP7);
    lumo_write_flush(hw);
    lumo_msec_delay(1);
}

void lumo_config_collision_dist_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 tctl_ext = lumo_read_reg(hw, LUMO_TCTL_EXT);
    tctl_ext = (tctl_ext & ~0x000FFC00u) | (0x3Fu << 10);
    lumo_write_reg(hw, LUMO_TCTL_EXT, tctl_ext);
    lumo_write_flush(hw);
}

s32 lumo_valid_led_default_zqn(lumo_hw* hw, u16* data) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val =
        hw->nvm.ops.read != nullptr ? hw->nvm.ops.read(hw, LUMO_NVM_ID_LED_SETTINGS, 1, data) : LUMO_ERR_CONFIG;
    if (ret_val != LUMO_SUCCESS) {
        *data = 0xFFFF;
    }
    if (*data == 0x0000 || *data == 0xFFFF) {
        *data = hw->phy.media_type == lumo_media_type_internal_serdes ? 0x1118 : 0x8911;
    }
    return ret_val;
}

s32 lumo_read_mac_addr_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const s32 ret_val = lumo_check_alt_mac_addr_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_read_mac_addr_generic(hw);
}

void lumo_clear_hw_cntrs_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_clear_hw_cntrs_zqj(hw);
    static const u32 kCounters[] = {LUMO_CBTMPC, LUMO_HGORCL, LUMO_HGORCH, LUMO_HGOTCL, LUMO_HGOTCH, LUMO_LENERRS};
    for (u32 reg : kCounters) {
        (void)lumo_read_reg(hw, reg);
    }
    if (serdes_or_sgmii(hw)) {
        (void)lumo_read_reg(hw, LUMO_SCVPC);
    }
}

s32 lumo_set_eee_zqx(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_zqx || link_mode(hw) != 0) {
        return LUMO_SUCCESS;
    }
    u32 ipcnfg = lumo_read_reg(hw, LUMO_IPCNFG);
    u32 eeer = lumo_read_reg(hw, LUMO_EEER);
    if (hw->dev_spec.zqn.eee_disable) {
        ipcnfg &= ~0xCu;
        eeer &= ~0x70000u;
    } else {
        ipcnfg |= 0xCu;
        eeer |= 0x70000u;
    }
    lumo_write_reg(hw, LUMO_IPCNFG, ipcnfg);
    lumo_write_reg(hw, LUMO_EEER, eeer);
    (void)lumo_read_reg(hw, LUMO_IPCNFG);
    (void)lumo_read_reg(hw, LUMO_EEER);
    return LUMO_SUCCESS;
}

void lumo_poolq_set_replication_pf(lumo_hw* hw, bool enable) {
    u32 vt_ctl = lumo_read_reg(hw, LUMO_VT_CTL);
    vt_ctl = enable ? (vt_ctl | 0x40000000u) : (vt_ctl & ~0x40000000u);
    lumo_write_reg(hw, LUMO_VT_CTL, vt_ctl);
}

void lumo_poolq_set_loopback_pf(lumo_hw* hw, bool enable) {
    u32 reg = 0;
    if (hw->mac.type == lumo_zqp) {
        reg = LUMO_DTXSWC;
    } else if (hw->mac.type == lumo_zqx) {
        reg = LUMO_TXSWC;
    } else {
        return;
    }
    u32 value = lumo_read_reg(hw, reg);
    value = enable ? (value | 0x80000000u) : (value & ~0x80000000u);
    lumo_write_reg(hw, reg, value);
}

void lumo_rx_fifo_flush_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_zqn || (lumo_read_reg(hw, LUMO_MANC) & 0x20000u) == 0) {
        return;
    }
    u32 rxdctl[4];
    for (u32 i = 0; i < 4; i++) {
        rxdctl[i] = lumo_read_reg(hw, ZQN_RXDCTL(i));
        lumo_write_reg(hw, ZQN_RXDCTL(i), rxdctl[i] & ~0x02000000u);
    }
    u32 pass = 0;
    for (; pass < 10; pass++) {
        lumo_msec_delay(1);
        u32 enabled = 0;
        for (u32 i = 0; i < 4; i++) {
            enabled |= lumo_read_reg(hw, ZQN_RXDCTL(i)) & 0x02000000u;
        }
        if (enabled == 0) {
            break;
        }
    }
    if (pass == 10) {
        LUMO_DEBUG_OUT("%s: Queue disable timed out after 10ms\n");
    }
    const u32 rfctl = lumo_read_reg(hw, LUMO_RFCTL);
    lumo_write_reg(hw, LUMO_RFCTL, rfctl & ~0x40000u);
    const u32 rlpml = lumo_read_reg(hw, LUMO_RLPML);
    lumo_write_reg(hw, LUMO_RLPML, 0);
    const u32 rctl = lumo_read_reg(hw, LUMO_RCTL);
    const u32 temp = (rctl & ~0x6u) | 0x20u;
    lumo_write_reg(hw, LUMO_RCTL, temp);
    lumo_write_reg(hw, LUMO_RCTL, temp | 0x2u);
    lumo_write_flush(hw);
    lumo_msec_delay(2);
    for (u32 i = 0; i < 4; i++) {
        lumo_write_reg(hw, ZQN_RXDCTL(i), rxdctl[i]);
    }
    lumo_write_reg(hw, LUMO_RCTL, rctl);
    lumo_write_flush(hw);
    lumo_write_reg(hw, LUMO_RLPML, rlpml);
    lumo_write_reg(hw, LUMO_RFCTL, rfctl);
    (void)lumo_read_reg(hw, LUMO_ROC);
    (void)lumo_read_reg(hw, LUMO_RNBC);
    (void)lumo_read_reg(hw, LUMO_MPC);
}

u16 lumo_rxpbs_adjust_zqu(u32 code) {
    static const u16 kTable[11] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
    return code < 11 ? kTable[code] : 0;
}

// ---- PHY ----

bool lumo_sgmii_uses_mdio_zqn(lumo_hw* hw) {
    if (hw->mac.type == lumo_zqn || hw->mac.type == lumo_zqp) {
        return (lumo_read_reg(hw, LUMO_MDIC) & ZQN_MDIC_DEST) != 0;
    }
    if (hw->mac.type == lumo_zqu || hw->mac.type == lumo_zqx) {
        return (lumo_read_reg(hw, LUMO_MDICNFG) & 0x80000000u) != 0;
    }
    return false;
}

static s32 lumo_get_phy_id_zqn(lumo_hw* hw) {
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Entering %s\n", __func__);
    lumo_phy_info* phy = &hw->phy;
    if (!hw->dev_spec.zqn.sgmii_active) {
        phy->addr = 1;
        return lumo_get_phy_id(hw);
    }
    if (lumo_sgmii_uses_mdio_zqn(hw)) {
        if (hw->mac.type == lumo_zqn || hw->mac.type == lumo_zqp) {
            phy->addr = (lumo_read_reg(hw, LUMO_MDIC) >> 21) & 0x1F;
        } else if (hw->mac.type == lumo_zqu || hw->mac.type == lumo_zqx) {
            phy->addr = (lumo_read_reg(hw, LUMO_MDICNFG) >> 21) & 0x1F;
        } else {
            return LUMO_ERR_PHY;
        }
        return lumo_get_phy_id(hw);
    }
    const u32 ctrl_ext = lumo_read_reg(hw, LUMO_CTRL_EXT);
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext & ~ZQN_CTRL_EXT_SDP7);
    lumo_write_flush(hw);
    lumo_msec_delay(300);
    s32 ret_val = LUMO_SUCCESS;
    bool found = false;
    for (u32 addr = 1; addr < 8; addr++) {
        phy->addr = addr;
        u16 id = 0;
        if (lumo_read_phy_reg_sgmii_zqn(hw, LUMO_PHY_ID1, &id) == LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: Vendor ID 0x%08X read at address %u\n", static_cast<u32>(id), addr);
            if (id == 0x0141) {
                found = true;
                break;
            }
        } else {
            LUMO_DEBUG_OUT("%s: PHY address %u was unreadable\n", addr);
        }
    }
    if (!found) {
        phy->addr = 0;
        ret_val = LUMO_ERR_PHY;
    } else {
        ret_val = lumo_get_phy_id(hw);
    }
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext);
    return ret_val;
}

s32 lumo_init_phy_params_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->media_type != lumo_media_type_copper) {
        phy->type = lumo_phy_none;
        return LUMO_SUCCESS;
    }
    phy->autoneg_mask = 0x2F;
    phy->reset_delay_us = 100;
    phy->ops.acquire = lumo_acquire_phy_zqn;
    phy->ops.release = lumo_release_phy_zqn;
    phy->ops.check_reset_block = lumo_check_reset_block_generic;
    phy->ops.commit = lumo_phy_sw_reset_generic;
    phy->ops.get_cfg_done = lumo_get_cfg_done_zqn;
    phy->ops.power_up = lumo_power_up_phy_copper;
    phy->ops.power_down = lumo_power_down_phy_copper_zqn;

    u32 ctrl_ext = lumo_read_reg(hw, LUMO_CTRL_EXT);
    if (hw->dev_spec.zqn.sgmii_active) {
        phy->ops.reset = lumo_phy_hw_reset_sgmii_zqn;
        ctrl_ext |= ZQN_CTRL_EXT_I2C_ENABLE;
    } else {
        phy->ops.reset = lumo_phy_hw_reset_generic;
        ctrl_ext &= ~ZQN_CTRL_EXT_I2C_ENABLE;
    }
    lumo_write_reg(hw, LUMO_CTRL_EXT, ctrl_ext);
    (void)lumo_reset_mdicnfg_zqu(hw);

    if (hw->dev_spec.zqn.sgmii_active && !lumo_sgmii_uses_mdio_zqn(hw)) {
        phy->ops.read_reg = lumo_read_phy_reg_sgmii_zqn;
        phy->ops.write_reg = lumo_write_phy_reg_sgmii_zqn;
    } else if (hw->mac.type == lumo_zqu || hw->mac.type == lumo_zqx) {
        phy->ops.read_reg = lumo_read_phy_reg_zqu;
        phy->ops.write_reg = lumo_write_phy_reg_zqu;
    } else {
        phy->ops.read_reg = lumo_read_phy_reg_ptg;
        phy->ops.write_reg = lumo_write_phy_reg_ptg;
    }

    s32 ret_val = LUMO_SUCCESS;
    if (hw->mac.fpga_part) {
        phy->ops.acquire = null_acquire;
        phy->ops.release = null_release;
        (void)lumo_determine_phy_address(hw);
    } else {
        ret_val = lumo_get_phy_id_zqn(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    switch (phy->id) {
    case 0x01410CC0u:
    case 0x01410CD0u:
    case 0x01410DC0u:
    case 0x01410C90u:
        phy->type = lumo_phy_m88;
        phy->ops.get_info = lumo_get_phy_info_m88;
        phy->ops.check_polarity = lumo_check_polarity_m88;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_m88;
        phy->ops.get_cable_length = (phy->id == 0x01410DC0u || phy->id == 0x01410C90u) ? lumo_get_cable_length_m88_gen2
                                                                                       : lumo_get_cable_length_m88;
        break;
    case 0x02A80390u:
    case 0x02A80391u:
        phy->type = lumo_phy_ptg_3;
        phy->ops.get_info = lumo_get_phy_info_ptg;
        phy->ops.check_polarity = lumo_check_polarity_ptg;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_ptg;
        phy->ops.get_cable_length = lumo_get_cable_length_ptg_2;
        phy->ops.set_d0_lplu_state = lumo_set_d0_lplu_state_zqn;
        phy->ops.set_d3_lplu_state = lumo_set_d3_lplu_state_generic;
        break;
    case 0x015403A0u:
    case 0x015403B0u:
        phy->type = lumo_phy_zqu;
        phy->ops.get_info = lumo_get_phy_info_zqr;
        phy->ops.check_polarity = lumo_check_polarity_zqr;
        phy->ops.force_speed_duplex = lumo_phy_force_speed_duplex_zqr;
        phy->ops.get_cable_length = lumo_get_cable_length_zqr;
        break;
    default:
        return LUMO_ERR_PHY;
    }
    return ret_val;
}

s32 lumo_acquire_phy_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return lumo_acquire_swfw_sync_zqn(hw, phy_semaphore_mask(hw));
}

void lumo_release_phy_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_release_swfw_sync_zqn(hw, phy_semaphore_mask(hw));
}

s32 lumo_read_phy_reg_zqu(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = hw->phy.ops.acquire(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_read_phy_reg_mdic(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret_val;
}

s32 lumo_write_phy_reg_zqu(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = hw->phy.ops.acquire(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_write_phy_reg_mdic(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret_val;
}

s32 lumo_read_phy_reg_sgmii_zqn(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (offset > 255) {
        LUMO_DEBUG_OUT("%s: PHY Address %u is out of range\n", offset);
        return LUMO_ERR_PARAM;
    }
    s32 ret_val = hw->phy.ops.acquire(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_read_phy_reg_i2c(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret_val;
}

s32 lumo_write_phy_reg_sgmii_zqn(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    if (offset > 255) {
        LUMO_DEBUG_OUT("%s: PHY Address %d is out of range\n", static_cast<int>(offset));
        return LUMO_ERR_PARAM;
    }
    s32 ret_val = hw->phy.ops.acquire(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_write_phy_reg_i2c(hw, offset, data);
    hw->phy.ops.release(hw);
    return ret_val;
}

s32 lumo_phy_hw_reset_sgmii_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    LUMO_DEBUG_OUT("%s: Soft resetting SGMII attached PHY...\n");
    if (hw->phy.ops.write_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    const s32 ret_val = hw->phy.ops.write_reg(hw, 27, 0x8084);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return hw->phy.ops.commit != nullptr ? hw->phy.ops.commit(hw) : LUMO_SUCCESS;
}

s32 lumo_get_cfg_done_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 mask = ZQN_EEMNGCTL_CFG_DONE0 << (hw->bus.func & 0x3);
    u32 i = 0;
    for (; i < 100; i++) {
        if (lumo_read_reg(hw, LUMO_EEMNGCTL) & mask) {
            break;
        }
        lumo_msec_delay(1);
    }
    if (i == 100) {
        LUMO_DEBUG_OUT("%s: MNG configuration cycle has not completed.\n");
    }
    if ((lumo_read_reg(hw, LUMO_EECD) & ZQN_EECD_PRES) == 0 && hw->phy.type == lumo_phy_ptg_3) {
        (void)lumo_phy_init_script_ptg3(hw);
    }
    return LUMO_SUCCESS;
}

s32 lumo_set_d0_lplu_state_zqn(lumo_hw* hw, bool active) {
    LUMO_DEBUG_FUNC();
    return lumo_set_d0_lplu_state_zqj(hw, active);
}

void lumo_power_down_phy_copper_zqn(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.check_reset_block == nullptr || lumo_enable_mng_pass_thru(hw) ||
        hw->phy.ops.check_reset_block(hw) != LUMO_SUCCESS) {
        return;
    }
    lumo_power_down_phy_copper(hw);
}
