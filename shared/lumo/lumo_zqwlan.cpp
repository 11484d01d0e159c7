// The zqwlan controller (MAC type 18): operation tables, the SW_FW_SYNC
// resources, the pqe and Dastrel accessors, link set-up and the after-link
// tuning, reset, initialisation, statistics and the NVM write.
#include "shared/lumo/lumo_zqwlan.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"
#include "shared/lumo/lumo_zqa.h"

#define ZQWLAN_PHY_ID 0x01410CA0u
#define ZQWLAN_SWFW_ATTEMPTS 50
#define ZQWLAN_TCTL_PSP 0x00000008u
#define ZQWLAN_TIPG_IPGT_MASK 0x000003FFu
#define ZQWLAN_CFG_DONE_0 0x00040000u
#define ZQWLAN_CFG_DONE_1 0x00080000u
#define ZQWLAN_FEXTNVM_5F04 0x05F04
#define ZQWLAN_CTRL_SLU 0x00000040u
#define ZQWLAN_CTRL_FRCSPD 0x00000800u
#define ZQWLAN_CTRL_FRCDPX 0x00001000u
#define ZQWLAN_CTRL_EXT_LINK_MODE 0x00C00000u  // bits 22-23
#define ZQWLAN_FWSM_MODE_MASK 0x0000000Eu
#define ZQWLAN_EECD_ADDR_BITS 0x00000400u
#define ZQWLAN_EECD_SIZE_EX_MASK 0x00007800u
#define ZQWLAN_EECD_SIZE_EX_SHIFT 11
#define ZQWLAN_NVM_WORD_SIZE_BASE_SHIFT 6
#define ZQWLAN_NVM_WORD_SIZE_MAX_SHIFT 14

// pqe registers (page << 5 | register).
#define ZQWLAN_PQE_PAGE_SELECT 22
#define ZQWLAN_PQE_PAGE_SELECT_HIGH 29  // for registers 30 and 31 of a page
#define ZQWLAN_PQE_PSCR 16
#define ZQWLAN_PQE_PSCR_POLARITY_REVERSAL_DISABLE 0x0002u
#define ZQWLAN_PQE_PSCR_MDIX_MASK 0x0060u
#define ZQWLAN_PQE_PSCR_MDIX_MANUAL 0x0020u
#define ZQWLAN_PQE_PSCR_MDIX_AUTO 0x0060u
#define ZQWLAN_PQE_REG26 26
#define ZQWLAN_PQE_REG26_BIT13 0x2000u
#define ZQWLAN_PQE_MAC_CTRL 85  // page 2, register 21
#define ZQWLAN_PQE_CABLE 186    // page 5, register 26
#define ZQWLAN_PQE_CABLE_MASK 0x0007u
#define ZQWLAN_PQE_KMRN_1830 0x1830
#define ZQWLAN_PQE_1830_BIT11 0x0800u
#define ZQWLAN_PQE_1834 0x1834
#define ZQWLAN_PQE_1852 0x1852

// Dastrel registers.
#define ZQWLAN_PQD_CTRL 0
#define ZQWLAN_PQD_2 2
#define ZQWLAN_PQD_4 4
#define ZQWLAN_PQD_9 9
#define ZQWLAN_PQD_16 16
#define ZQWLAN_PQD_MODE 31
#define ZQWLAN_PQD_MODE_MASK 0x000Cu
#define ZQWLAN_PQD_MODE_TRUSTED 0x0004u

const u16 lumo_pqe_cable_length_table[11] = {0, 60, 115, 150, 150, 60, 115, 150, 180, 180, 255};

static const u32 Global_LumoZqwlanCounters[] = {LUMO_IAC,     LUMO_ICRXOC,  LUMO_ICRXPTC,  LUMO_ICRXATC, LUMO_ICTXPTC,
                                                LUMO_ICTXATC, LUMO_ICTXQEC, LUMO_ICTXQMTC, LUMO_ICRXDMTC};

static bool zqwlan_copper(const lumo_hw* hw) {
    return hw->phy.media_type == lumo_media_type_copper;
}

// The table's release slots give nothing back.
static void zqwlan_release_phy_slot(lumo_hw* hw) {
    (void)lumo_release_phy_zqwlan(hw);
}

static void zqwlan_release_nvm_slot(lumo_hw* hw) {
    (void)lumo_release_nvm_zqwlan(hw);
}

void lumo_init_function_pointers_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_zqwlan;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_zqwlan;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_zqwlan;
}

s32 lumo_init_mac_params_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mac_operations* ops = &mac->ops;
    hw->phy.media_type = hw->device_id == 0x1098 ? lumo_media_type_internal_serdes : lumo_media_type_copper;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    mac->adaptive_ifs = 0;
    mac->has_fwsm = 1;
    mac->arc_subsystem_valid = (lumo_read_reg(hw, LUMO_FWSM) & ZQWLAN_FWSM_MODE_MASK) != 0 ? 1 : 0;
    mac->asf_firmware_present = 1;

    if (zqwlan_copper(hw)) {
        ops->check_for_link = lumo_check_for_copper_link_generic;
        ops->setup_physical_interface = lumo_setup_copper_link_zqwlan;
    } else {
        ops->check_for_link = lumo_check_for_serdes_link_generic;
        ops->setup_physical_interface = lumo_setup_fiber_serdes_link_generic;
    }
    ops->get_bus_info = lumo_get_bus_info_pcie_generic;
    ops->reset_hw = lumo_reset_hw_zqwlan;
    ops->init_hw = lumo_init_hw_zqwlan;
    ops->setup_link = lumo_setup_link_generic;
    ops->check_mng_mode = lumo_check_mng_mode_generic;
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->write_vfta = lumo_write_vfta_generic;
    ops->clear_vfta = lumo_clear_vfta_generic;
    ops->read_mac_addr = lumo_read_mac_addr_zqwlan;
    ops->id_led_init = lumo_id_led_init_generic;
    ops->blink_led = lumo_blink_led_generic;
    ops->setup_led = lumo_setup_led_generic;
    ops->cleanup_led = lumo_cleanup_led_generic;
    ops->led_on = lumo_led_on_generic;
    ops->led_off = lumo_led_off_generic;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_zqwlan;
    ops->get_link_up_info = lumo_get_link_up_info_zqwlan;

    if (ops->set_lan_id != nullptr) {
        ops->set_lan_id(hw);
    }
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_info* nvm = &hw->nvm;
    const u32 eecd = lumo_read_reg(hw, LUMO_EECD);
    nvm->type = lumo_nvm_eeprom_spi;
    nvm->opcode_bits = 8;
    nvm->delay_usec = 1;
    bool wide = (eecd & ZQWLAN_EECD_ADDR_BITS) != 0;
    if (nvm->override == 1) {
        wide = false;
    } else if (nvm->override == 2) {
        wide = true;
    }
    nvm->page_size = wide ? 32 : 8;
    nvm->address_bits = wide ? 16 : 8;
    u32 size = ((eecd & ZQWLAN_EECD_SIZE_EX_MASK) >> ZQWLAN_EECD_SIZE_EX_SHIFT) + ZQWLAN_NVM_WORD_SIZE_BASE_SHIFT;
    if (size > ZQWLAN_NVM_WORD_SIZE_MAX_SHIFT) {
        size = ZQWLAN_NVM_WORD_SIZE_MAX_SHIFT;
    }
    nvm->word_size = static_cast<u16>(1u << size);

    nvm->ops.acquire = lumo_acquire_nvm_zqwlan;
    nvm->ops.release = zqwlan_release_nvm_slot;
    nvm->ops.read = lumo_read_nvm_eerd;
    nvm->ops.write = lumo_write_nvm_zqwlan;
    nvm->ops.update = lumo_update_nvm_checksum_generic;
    nvm->ops.valid_led_default = lumo_valid_led_default_generic;
    nvm->ops.validate = lumo_validate_nvm_checksum_generic;
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (!zqwlan_copper(hw)) {
        phy->type = lumo_phy_none;
        return LUMO_SUCCESS;
    }
    lumo_phy_operations* ops = &phy->ops;
    phy->addr = 1;
    phy->autoneg_mask = 0x2F;
    phy->reset_delay_us = 100;
    phy->type = lumo_phy_pqe;

    ops->acquire = lumo_acquire_phy_zqwlan;
    ops->release = zqwlan_release_phy_slot;
    ops->read_reg = lumo_read_phy_reg_pqe_zqwlan;
    ops->write_reg = lumo_write_phy_reg_pqe_zqwlan;
    ops->cfg_on_link_up = lumo_cfg_on_link_up_zqwlan;
    ops->check_polarity = lumo_check_polarity_m88;
    ops->get_info = lumo_get_phy_info_m88;
    ops->check_reset_block = lumo_check_reset_block_generic;
    ops->commit = lumo_phy_sw_reset_generic;
    ops->reset = lumo_phy_hw_reset_generic;
    ops->get_cfg_done = lumo_get_cfg_done_zqwlan;
    ops->force_speed_duplex = lumo_phy_force_speed_duplex_zqwlan;
    ops->get_cable_length = lumo_get_cable_length_zqwlan;
    ops->set_d3_lplu_state = lumo_set_d3_lplu_state_generic;
    ops->power_up = lumo_power_up_phy_copper;
    ops->power_down = lumo_power_down_phy_copper_zqwlan;

    const s32 ret_val = lumo_get_phy_id(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return phy->id == ZQWLAN_PHY_ID ? LUMO_SUCCESS : LUMO_ERR_PHY;
}

// ---- Resources ----

s32 lumo_acquire_swfw_sync_zqwlan(lumo_hw* hw, u16 mask) {
    LUMO_DEBUG_FUNC();
    return lumo_acquire_swfw_sync_generic(hw, mask, ZQWLAN_SWFW_ATTEMPTS);
}

// A firmware that never lets SWSM go cannot hang the release: it gives up
// after as many tries as the take makes and reports -13.
s32 lumo_release_swfw_sync_zqwlan(lumo_hw* hw, u16 mask) {
    LUMO_DEBUG_FUNC();
    return lumo_release_swfw_sync_generic(hw, mask, ZQWLAN_SWFW_ATTEMPTS);
}

static u16 zqwlan_phy_mask(const lumo_hw* hw) {
    return hw->bus.func == 0 ? LUMO_SWFW_PHY0_SM : LUMO_SWFW_PHY1_SM;
}

s32 lumo_acquire_phy_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return lumo_acquire_swfw_sync_zqwlan(hw, zqwlan_phy_mask(hw));
}

s32 lumo_release_phy_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return lumo_release_swfw_sync_zqwlan(hw, zqwlan_phy_mask(hw));
}

s32 lumo_acquire_mac_csr_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return lumo_acquire_swfw_sync_zqwlan(hw, LUMO_SWFW_MAC_CSR_SM);
}

s32 lumo_release_mac_csr_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return lumo_release_swfw_sync_zqwlan(hw, LUMO_SWFW_MAC_CSR_SM);
}

s32 lumo_acquire_nvm_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_acquire_swfw_sync_zqwlan(hw, LUMO_SWFW_EEP_SM);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_acquire_nvm_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        (void)lumo_release_swfw_sync_zqwlan(hw, LUMO_SWFW_EEP_SM);
    }
    return ret_val;
}

s32 lumo_release_nvm_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_release_nvm_generic(hw);
    return lumo_release_swfw_sync_zqwlan(hw, LUMO_SWFW_EEP_SM);
}

// ---- pqe and Dastrel access ----

static s32 zqwlan_pqe_access(lumo_hw* hw, u32 offset, u16* read_data, u16 write_data) {
    s32 ret_val = lumo_acquire_phy_zqwlan(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u32 select = (offset & LUMO_MAX_PHY_REG_ADDRESS) < 30 ? ZQWLAN_PQE_PAGE_SELECT : ZQWLAN_PQE_PAGE_SELECT_HIGH;
    const u16 page = static_cast<u16>(offset >> 5);
    ret_val = lumo_write_phy_reg_mdic(hw, select, page);
    if (ret_val == LUMO_SUCCESS) {
        const bool verify = hw->dev_spec.zqwlan.page_select_verify != 0;
        if (verify) {
            lumo_usec_delay(200);
            u16 readback = 0;
            ret_val = lumo_read_phy_reg_mdic(hw, select, &readback);
            if (ret_val == LUMO_SUCCESS && readback != page) {
                (void)lumo_release_phy_zqwlan(hw);
                return LUMO_ERR_PHY;
            }
            lumo_usec_delay(200);
        }
        if (ret_val == LUMO_SUCCESS) {
            const u32 reg = offset & LUMO_MAX_PHY_REG_ADDRESS;
            ret_val = read_data != nullptr ? lumo_read_phy_reg_mdic(hw, reg, read_data)
                                           : lumo_write_phy_reg_mdic(hw, reg, write_data);
            if (verify) {
                lumo_usec_delay(200);
            }
        }
    }
    (void)lumo_release_phy_zqwlan(hw);
    return ret_val;
}

s32 lumo_read_phy_reg_pqe_zqwlan(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_PARAM;
    }
    return zqwlan_pqe_access(hw, offset, data, 0);
}

s32 lumo_write_phy_reg_pqe_zqwlan(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    return zqwlan_pqe_access(hw, offset, nullptr, data);
}

s32 lumo_read_pqd_reg_zqwlan(lumo_hw* hw, u32 offset, u16* data) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_acquire_mac_csr_zqwlan(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = __lumo_read_pqd_reg(hw, offset, data, true);
    (void)lumo_release_mac_csr_zqwlan(hw);
    return ret_val;
}

s32 lumo_write_pqd_reg_zqwlan(lumo_hw* hw, u32 offset, u16 data) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_acquire_mac_csr_zqwlan(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = __lumo_write_pqd_reg(hw, offset, data, true);
    (void)lumo_release_mac_csr_zqwlan(hw);
    return ret_val;
}

static s32 zqwlan_pqd_update(lumo_hw* hw, u32 offset, u16 set) {
    u16 data = 0;
    const s32 ret_val = lumo_read_pqd_reg_zqwlan(hw, offset, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_write_pqd_reg_zqwlan(hw, offset, static_cast<u16>(data | set));
}

// ---- Configuration done, reset, initialisation ----

s32 lumo_get_cfg_done_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 mask = hw->bus.func == 1 ? ZQWLAN_CFG_DONE_1 : ZQWLAN_CFG_DONE_0;
    for (u32 i = 0; i < 100; i++) {
        if (lumo_read_reg(hw, LUMO_EEMNGCTL) & mask) {
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(1);
    }
    LUMO_DEBUG_OUT("%s: MNG configuration cycle has not completed.\n");
    return LUMO_ERR_AUTO_READ;
}

s32 lumo_reset_hw_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (lumo_disable_pcie_master_generic(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: PCI-E Master disable polling has failed.\n");
    }
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, ZQWLAN_TCTL_PSP);
    lumo_write_flush(hw);
    lumo_msec_delay(10);

    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    (void)lumo_acquire_phy_zqwlan(hw);
    LUMO_DEBUG_OUT("%s: Issuing a global reset to MAC\n");
    lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_RST);
    (void)lumo_release_phy_zqwlan(hw);

    const s32 ret_val = lumo_get_auto_rd_done_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);
    return lumo_check_alt_mac_addr_generic(hw);
}

static void zqwlan_initialize_hw_bits(lumo_hw* hw) {
    lumo_write_reg(hw, LUMO_TXDCTL(0), lumo_read_reg(hw, LUMO_TXDCTL(0)) | LUMO_TXDCTL_COUNT_DESC);
    lumo_write_reg(hw, LUMO_TXDCTL(1), lumo_read_reg(hw, LUMO_TXDCTL(1)) | LUMO_TXDCTL_COUNT_DESC);
    u32 tarc = lumo_read_reg(hw, LUMO_TARC(0)) & 0x87FFFFFFu;
    if (!zqwlan_copper(hw)) {
        tarc &= ~0x00100000u;
    }
    lumo_write_reg(hw, LUMO_TARC(0), tarc);
    tarc = lumo_read_reg(hw, LUMO_TARC(1));
    if (lumo_read_reg(hw, LUMO_TCTL) & 0x10000000u) {
        tarc &= ~0x10000000u;
    } else {
        tarc |= 0x10000000u;
    }
    lumo_write_reg(hw, LUMO_TARC(1), tarc);
}

s32 lumo_init_hw_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!hw->mac.disable_hw_init_bits) {
        zqwlan_initialize_hw_bits(hw);
    }
    if (lumo_id_led_init(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error initializing identification LED\n");
    }
    LUMO_DEBUG_OUT("%s: Initializing the IEEE VLAN\n");
    lumo_clear_vfta(hw);
    lumo_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < hw->mac.mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
    }
    (void)lumo_setup_link(hw);

    static const u32 txdctls[] = {LUMO_TXDCTL(0), LUMO_TXDCTL(1)};
    for (u32 txdctl : txdctls) {
        const u32 value = lumo_read_reg(hw, txdctl);
        lumo_write_reg(hw, txdctl, (value & ~0x017F0000u) | 0x01410000u);
    }
    lumo_write_reg(hw, LUMO_TCTL, lumo_read_reg(hw, LUMO_TCTL) | 0x01000000u);
    lumo_write_reg(hw, LUMO_TCTL_EXT, (lumo_read_reg(hw, LUMO_TCTL_EXT) & ~0x000FFC00u) | 0x00010000u);
    lumo_write_reg(hw, LUMO_TIPG, (lumo_read_reg(hw, LUMO_TIPG) & ~ZQWLAN_TIPG_IPGT_MASK) | 8u);
    lumo_write_reg(hw, ZQWLAN_FEXTNVM_5F04, lumo_read_reg(hw, ZQWLAN_FEXTNVM_5F04) & ~0x00100000u);

    // Page selects need reading back unless the interconnect's mode says
    // they are trusted.
    hw->dev_spec.zqwlan.page_select_verify = 1;
    u16 mode = 0;
    const s32 ret_val = lumo_read_pqd_reg_zqwlan(hw, ZQWLAN_PQD_MODE, &mode);
    if (ret_val == LUMO_SUCCESS && (mode & ZQWLAN_PQD_MODE_MASK) == ZQWLAN_PQD_MODE_TRUSTED) {
        hw->dev_spec.zqwlan.page_select_verify = 0;
    }
    lumo_clear_hw_cntrs_zqwlan(hw);
    return ret_val;
}

// ---- Link ----

static s32 zqwlan_copper_link_setup_pqe(lumo_hw* hw) {
    lumo_phy_info* phy = &hw->phy;
    s32 ret_val = lumo_phy_update(hw, ZQWLAN_PQE_MAC_CTRL, 0, 0x0017);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    u16 pscr = 0;
    ret_val = lumo_read_phy_reg(hw, ZQWLAN_PQE_PSCR, &pscr);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    pscr &= static_cast<u16>(~ZQWLAN_PQE_PSCR_MDIX_MASK);
    if (phy->mdix == 2) {
        pscr |= ZQWLAN_PQE_PSCR_MDIX_MANUAL;
    } else if (phy->mdix != 1) {
        pscr |= ZQWLAN_PQE_PSCR_MDIX_AUTO;
    }
    pscr &= static_cast<u16>(~ZQWLAN_PQE_PSCR_POLARITY_REVERSAL_DISABLE);
    if (phy->disable_polarity_correction) {
        pscr |= ZQWLAN_PQE_PSCR_POLARITY_REVERSAL_DISABLE;
    }
    ret_val = lumo_write_phy_reg(hw, ZQWLAN_PQE_PSCR, pscr);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    ret_val = lumo_phy_commit(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error Resetting the PHY\n");
    }
    return ret_val;
}

s32 lumo_setup_copper_link_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl |= ZQWLAN_CTRL_SLU;
    ctrl &= ~(ZQWLAN_CTRL_FRCSPD | ZQWLAN_CTRL_FRCDPX);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);

    s32 ret_val = lumo_write_pqd_reg_zqwlan(hw, ZQWLAN_PQD_4, 0xFFFF);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = zqwlan_pqd_update(hw, ZQWLAN_PQD_9, 0x003F);
    }
    if (ret_val == LUMO_SUCCESS) {
        ret_val = zqwlan_pqd_update(hw, ZQWLAN_PQD_2, 0x0010);
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!hw->phy.reset_disable) {
        ret_val = zqwlan_copper_link_setup_pqe(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    ret_val = lumo_write_pqd_reg_zqwlan(hw, ZQWLAN_PQD_CTRL, 0x0808);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = zqwlan_pqd_update(hw, ZQWLAN_PQD_MODE, 0x2000);
    }
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_phy_update(hw, ZQWLAN_PQE_REG26, ZQWLAN_PQE_REG26_BIT13, 0);
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) & ~ZQWLAN_CTRL_EXT_LINK_MODE);

    u16 data = 0;
    ret_val = lumo_read_phy_reg(hw, ZQWLAN_PQE_1834, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (!lumo_check_mng_mode(hw)) {
        ret_val = lumo_write_phy_reg(hw, ZQWLAN_PQE_1834, static_cast<u16>(data | 0x0001));
        if (ret_val == LUMO_SUCCESS) {
            ret_val = lumo_phy_update(hw, ZQWLAN_PQE_KMRN_1830, ZQWLAN_PQE_1830_BIT11, 0);
        }
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    ret_val = lumo_phy_update(hw, ZQWLAN_PQE_1852, 0, 0x0010);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_setup_copper_link_generic(hw);
}

// 0x1830 read in pairs until two readings agree (five pairs at most), then
// bit 11 as the duplex asks.
static s32 zqwlan_set_1830(lumo_hw* hw, bool set_bit11) {
    u16 first = 0;
    u16 second = 0;
    s32 ret_val = LUMO_SUCCESS;
    for (u32 i = 0; i < 5; i++) {
        ret_val = lumo_read_phy_reg(hw, ZQWLAN_PQE_KMRN_1830, &first);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        ret_val = lumo_read_phy_reg(hw, ZQWLAN_PQE_KMRN_1830, &second);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        if (first == second) {
            break;
        }
    }
    const u16 value = set_bit11 ? static_cast<u16>(second | ZQWLAN_PQE_1830_BIT11)
                                : static_cast<u16>(second & ~ZQWLAN_PQE_1830_BIT11);
    return lumo_write_phy_reg(hw, ZQWLAN_PQE_KMRN_1830, value);
}

s32 lumo_cfg_on_link_up_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!zqwlan_copper(hw)) {
        return LUMO_SUCCESS;
    }
    u16 speed = 0;
    u16 duplex = 0;
    s32 ret_val = lumo_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const bool gigabit = speed == 1000;
    ret_val = lumo_write_pqd_reg_zqwlan(hw, ZQWLAN_PQD_16, gigabit ? 0x0000 : 0x0004);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_write_reg(hw, LUMO_TIPG, (lumo_read_reg(hw, LUMO_TIPG) & ~ZQWLAN_TIPG_IPGT_MASK) | (gigabit ? 8u : 9u));
    return zqwlan_set_1830(hw, !gigabit && duplex == LUMO_HALF_DUPLEX);
}

s32 lumo_phy_force_speed_duplex_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    s32 ret_val = lumo_read_phy_reg(hw, ZQWLAN_PQE_PSCR, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    data &= static_cast<u16>(~ZQWLAN_PQE_PSCR_MDIX_MASK);
    ret_val = lumo_write_phy_reg(hw, ZQWLAN_PQE_PSCR, data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    LUMO_DEBUG_OUT("%s: PQE PSCR: %X\n", static_cast<unsigned>(data));

    ret_val = lumo_read_phy_reg(hw, LUMO_PHY_CONTROL, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_phy_force_speed_duplex_setup(hw, &data);
    data |= LUMO_MII_CR_RESET;
    ret_val = lumo_write_phy_reg(hw, LUMO_PHY_CONTROL, data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    lumo_usec_delay(1);

    if (phy->autoneg_wait_to_complete) {
        LUMO_DEBUG_OUT("%s: Waiting for forced speed/duplex link on PQE phy.\n");
        u8 link = 0;
        ret_val = lumo_phy_has_link_generic(hw, 20, 100000, &link);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        if (!link) {
            ret_val = lumo_phy_reset_dsp_generic(hw);
            if (ret_val != LUMO_SUCCESS) {
                return ret_val;
            }
        }
        ret_val = lumo_phy_has_link_generic(hw, 20, 100000, &link);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    ret_val = lumo_read_phy_reg(hw, ZQWLAN_PQE_MAC_CTRL, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    data &= static_cast<u16>(~0x0007);
    // Forced 10 Mb/s choices are bits 0-1 of the forced speed and duplex.
    data |= (hw->mac.forced_speed_duplex & 0x03) ? 0x0004 : 0x0005;
    data |= 0x0010;
    return lumo_write_phy_reg(hw, ZQWLAN_PQE_MAC_CTRL, data);
}

s32 lumo_get_cable_length_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    const s32 ret_val = lumo_read_phy_reg(hw, ZQWLAN_PQE_CABLE, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    const u16 index = static_cast<u16>(data & ZQWLAN_PQE_CABLE_MASK);
    if (index > 5) {
        return LUMO_ERR_PHY;
    }
    phy->min_cable_length = lumo_pqe_cable_length_table[index];
    phy->max_cable_length = lumo_pqe_cable_length_table[index + 5];
    phy->cable_length = static_cast<u16>((phy->min_cable_length + phy->max_cable_length) / 2);
    return LUMO_SUCCESS;
}

s32 lumo_get_link_up_info_zqwlan(lumo_hw* hw, u16* speed, u16* duplex) {
    LUMO_DEBUG_FUNC();
    if (!zqwlan_copper(hw)) {
        return lumo_get_speed_and_duplex_fiber_serdes_generic(hw, speed, duplex);
    }
    const s32 ret_val = lumo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    (void)lumo_cfg_on_link_up(hw);
    return ret_val;
}

s32 lumo_read_mac_addr_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_check_alt_mac_addr_generic(hw);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_read_mac_addr_generic(hw);
    }
    return ret_val;
}

s32 lumo_write_nvm_zqwlan(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    // The bits the controller needs at these two words, whatever the caller wrote.
    for (u32 i = 0; i < words; i++) {
        if (offset + i == 0x19) {
            data[i] |= 0x1000;
        } else if (offset + i == 0x1B) {
            data[i] &= 0xFC3F;
        }
    }
    return lumo_write_nvm_spi(hw, offset, words, data);
}

void lumo_clear_hw_cntrs_zqwlan(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_clear_hw_cntrs_base_generic(hw);
    for (u32 offset : Global_LumoZqaCounters) {
        (void)lumo_read_reg(hw, offset);
    }
    for (u32 offset : Global_LumoZqwlanCounters) {
        (void)lumo_read_reg(hw, offset);
    }
}

void lumo_power_down_phy_copper_zqwlan(lumo_hw* hw) {
    if (lumo_check_mng_mode(hw) || lumo_check_reset_block(hw) != LUMO_SUCCESS) {
        return;
    }
    lumo_power_down_phy_copper(hw);
}
