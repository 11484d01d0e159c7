// The zqj controller family (MAC types 13 to 17): parameters and operation
// tables, the two semaphores, reset and initialisation, the serdes link
// state machine, NVM writes with their bit fix-ups and the flash commit,
// the locally administered address, LEDs and the PHY-side operations.
#include "shared/lumo/lumo_zqj.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"

// ---- Registers and bits of this family ----

#define ZQJ_CTRL_FD 0x00000001u
#define ZQJ_CTRL_SLU 0x00000040u  // set link up
#define ZQJ_CTRL_FRCSPD 0x00000800u
#define ZQJ_CTRL_FRCDPX 0x00001000u
#define ZQJ_CTRL_BIT29 0x20000000u
#define ZQJ_STATUS_LU 0x00000002u
#define ZQJ_EECD_ADDR_BITS 0x00000400u
#define ZQJ_EECD_SIZE_MASK 0x00007800u
#define ZQJ_EECD_SIZE_SHIFT 11
#define ZQJ_EECD_TYPE_FLASH 0x00018000u  // both bits: a flash behind the MAC
#define ZQJ_EECD_FLUPD 0x00080000u       // flash update: start, then in progress
#define ZQJ_EECD_BIT20 0x00100000u
#define ZQJ_CTRL_EXT_BIT19 0x00080000u
#define ZQJ_CTRL_EXT_BIT22 0x00400000u
#define ZQJ_CTRL_EXT_BIT23 0x00800000u
#define ZQJ_TXCW_ANE 0x80000000u
#define ZQJ_RXCW_CW 0x0000FFFFu  // the partner's configuration word
#define ZQJ_RXCW_IV 0x08000000u  // invalid symbols
#define ZQJ_RXCW_C 0x20000000u   // configuration words arrive
#define ZQJ_RXCW_SYNCH 0x40000000u
#define ZQJ_EEMNGCTL_CFG_DONE 0x00040000u
#define ZQJ_SWSM2_LOCK 0x00000002u
#define ZQJ_GCR_BIT22 0x00400000u
#define ZQJ_GCR_BIT27 0x08000000u
#define ZQJ_FWSM_MODE_MASK 0x0000000Eu

#define ZQJ_PHY_ID_PTG_2 0x02A80380u
#define ZQJ_PHY_ID_M88 0x01410CC0u
#define ZQJ_PHY_ID_PQA_1 0x01410CB1u
#define ZQJ_PHY_ID_PQA_2 0x01410CD0u

#define ZQJ_FLASH_WORDS 2048
#define ZQJ_FLASH_UPDATE_POLLS 2000  // 1 ms apart
#define ZQJ_MDIO_OWNERSHIP_TRIES 10  // 2 ms apart
#define ZQJ_CFG_DONE_POLLS 100       // 1 ms apart

static bool zqj_is_zqj_or_zqk(const lumo_hw* hw) {
    return hw->mac.type == lumo_zqj || hw->mac.type == lumo_zqk;
}
static bool zqj_is_zqm_or_zqv(const lumo_hw* hw) {
    return hw->mac.type == lumo_zqm || hw->mac.type == lumo_zqv;
}
static bool zqj_has_eewr(const lumo_hw* hw) {
    return hw->mac.type >= lumo_zql && hw->mac.type <= lumo_zqv;
}

// ---- Set-up ----

void lumo_init_function_pointers_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_zqj;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_zqj;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_zqj;
}

// The media of the port follow from its device identifier.
static const struct {
    u16 device_id;
    u32 media_type;
} Global_LumoZqjMedia[] = {
    {0x105F, lumo_media_type_fiber},           {0x107E, lumo_media_type_fiber},
    {0x10A1, lumo_media_type_fiber},           {0x10A5, lumo_media_type_fiber},
    {0x10C1, lumo_media_type_fiber},           {0x1060, lumo_media_type_internal_serdes},
    {0x107F, lumo_media_type_internal_serdes}, {0x10D9, lumo_media_type_internal_serdes},
    {0x10DA, lumo_media_type_internal_serdes},
};

s32 lumo_init_mac_params_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mac_operations* ops = &mac->ops;

    hw->phy.media_type = lumo_media_type_copper;
    for (const auto& row : Global_LumoZqjMedia) {
        if (row.device_id == hw->device_id) {
            hw->phy.media_type = row.media_type;
        }
    }
    if (hw->device_id == 0xF0F3) {
        mac->fpga_part = 1;
    }
    switch (hw->phy.media_type) {
    case lumo_media_type_fiber:
        ops->setup_physical_interface = lumo_setup_fiber_serdes_link_zqj;
        ops->check_for_link = lumo_check_for_fiber_link_generic;
        ops->get_link_up_info = lumo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    case lumo_media_type_internal_serdes:
        ops->setup_physical_interface = lumo_setup_fiber_serdes_link_zqj;
        ops->check_for_link = lumo_check_for_serdes_link_zqj;
        ops->get_link_up_info = lumo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    default:
        ops->setup_physical_interface = lumo_setup_copper_link_zqj;
        ops->check_for_link = lumo_check_for_copper_link_generic;
        ops->get_link_up_info = lumo_get_speed_and_duplex_copper_generic;
        break;
    }

    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    mac->asf_firmware_present = 1;
    mac->adaptive_ifs = 1;

    ops->get_bus_info = lumo_get_bus_info_pcie_generic;
    ops->reset_hw = lumo_reset_hw_zqj;
    ops->init_hw = lumo_init_hw_zqj;
    ops->setup_link = lumo_setup_link_zqj;
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->write_vfta = lumo_write_vfta_generic;
    ops->clear_vfta = lumo_clear_vfta_zqj;
    ops->read_mac_addr = lumo_read_mac_addr_zqj;
    ops->id_led_init = lumo_id_led_init_generic;
    ops->blink_led = lumo_blink_led_generic;
    ops->setup_led = lumo_setup_led_generic;
    ops->cleanup_led = lumo_cleanup_led_generic;
    ops->led_off = lumo_led_off_generic;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_zqj;

    switch (mac->type) {
    case lumo_zqj:
    case lumo_zqk:
        ops->check_mng_mode = lumo_check_mng_mode_generic;
        ops->led_on = lumo_led_on_generic;
        mac->has_fwsm = 1;
        break;
    case lumo_zql:
        ops->set_lan_id = lumo_set_lan_id_single_port;
        ops->check_mng_mode = lumo_check_mng_mode_generic;
        ops->led_on = lumo_led_on_generic;
        mac->has_fwsm = 1;
        mac->arc_subsystem_valid = (lumo_read_reg(hw, LUMO_FWSM) & ZQJ_FWSM_MODE_MASK) != 0;
        break;
    default:
        ops->set_lan_id = lumo_set_lan_id_single_port;
        ops->check_mng_mode = lumo_check_mng_mode_zqm;
        ops->led_on = lumo_led_on_zqm;
        break;
    }

    // Only the first opener of a zqj/zqk adapter takes over the SMBI bit.
    if (zqj_is_zqj_or_zqk(hw)) {
        const u32 swsm2 = lumo_read_reg(hw, LUMO_SWSM2);
        if (swsm2 & ZQJ_SWSM2_LOCK) {
            hw->dev_spec.zqj.smbi_timeout_count = 0;
            return LUMO_SUCCESS;
        }
        lumo_write_reg(hw, LUMO_SWSM2, swsm2 | ZQJ_SWSM2_LOCK);
    }
    const u32 swsm = lumo_read_reg(hw, LUMO_SWSM);
    if (swsm & LUMO_SWSM_SMBI) {
        LUMO_DEBUG_OUT("%s: Please update your zqj Norvane\n");
    }
    lumo_write_reg(hw, LUMO_SWSM, swsm & ~LUMO_SWSM_SMBI);
    hw->dev_spec.zqj.smbi_timeout_count = 0;
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_info* nvm = &hw->nvm;
    u32 eecd = lumo_read_reg(hw, LUMO_EECD);

    nvm->opcode_bits = 8;
    nvm->delay_usec = 1;
    switch (nvm->override) {
    case 1:
        nvm->page_size = 8;
        nvm->address_bits = 8;
        break;
    case 2:
        nvm->page_size = 32;
        nvm->address_bits = 16;
        break;
    default:
        nvm->page_size = (eecd & ZQJ_EECD_ADDR_BITS) ? 32 : 8;
        nvm->address_bits = (eecd & ZQJ_EECD_ADDR_BITS) ? 16 : 8;
        break;
    }

    if (zqj_has_eewr(hw) && (eecd & ZQJ_EECD_TYPE_FLASH) == ZQJ_EECD_TYPE_FLASH) {
        nvm->type = lumo_nvm_flash_hw;
        nvm->word_size = ZQJ_FLASH_WORDS;
        eecd &= ~ZQJ_EECD_BIT20;
        lumo_write_reg(hw, LUMO_EECD, eecd);
    } else {
        nvm->type = lumo_nvm_eeprom_spi;
        u32 size = (eecd & ZQJ_EECD_SIZE_MASK) >> ZQJ_EECD_SIZE_SHIFT;
        size += 6;
        if (size > 14) {
            size = 14;
        }
        nvm->word_size = static_cast<u16>(1u << size);
    }

    lumo_nvm_operations* ops = &nvm->ops;
    ops->read = lumo_read_nvm_eerd;
    ops->write = lumo_write_nvm_zqj;
    ops->update = lumo_update_nvm_checksum_zqj;
    ops->validate = lumo_validate_nvm_checksum_zqj;
    ops->valid_led_default = lumo_valid_led_default_zqj;
    if (zqj_is_zqm_or_zqv(hw)) {
        ops->acquire = lumo_get_hw_semaphore_zqm;
        ops->release = lumo_put_hw_semaphore_zqm;
    } else {
        ops->acquire = lumo_acquire_nvm_zqj;
        ops->release = lumo_release_nvm_zqj;
    }
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->media_type != lumo_media_type_copper) {
        phy->type = lumo_phy_none;
        return LUMO_SUCCESS;
    }
    lumo_phy_operations* ops = &phy->ops;
    phy->addr = 1;
    phy->autoneg_mask = 0x2F;
    phy->reset_delay_us = 100;
    ops->check_reset_block = lumo_check_reset_block_generic;
    ops->reset = lumo_phy_hw_reset_generic;
    ops->set_d0_lplu_state = lumo_set_d0_lplu_state_zqj;
    ops->set_d3_lplu_state = lumo_set_d3_lplu_state_generic;
    ops->power_up = lumo_power_up_phy_copper;
    ops->power_down = lumo_power_down_phy_copper_zqj;

    switch (hw->mac.type) {
    case lumo_zqj:
    case lumo_zqk:
        phy->type = lumo_phy_ptg_2;
        ops->read_reg = lumo_read_phy_reg_ptg;
        ops->write_reg = lumo_write_phy_reg_ptg;
        ops->acquire = lumo_get_hw_semaphore_zqj;
        ops->release = lumo_put_hw_semaphore_zqj;
        ops->get_cfg_done = lumo_get_cfg_done_zqj;
        ops->get_info = lumo_get_phy_info_ptg;
        ops->check_polarity = lumo_check_polarity_ptg;
        ops->force_speed_duplex = lumo_phy_force_speed_duplex_ptg;
        ops->get_cable_length = lumo_get_cable_length_ptg_2;
        break;
    case lumo_zql:
        phy->type = lumo_phy_m88;
        ops->read_reg = lumo_read_phy_reg_m88;
        ops->write_reg = lumo_write_phy_reg_m88;
        ops->acquire = lumo_get_hw_semaphore_zqj;
        ops->release = lumo_put_hw_semaphore_zqj;
        ops->get_cfg_done = lumo_get_cfg_done_generic;
        ops->get_info = lumo_get_phy_info_m88;
        ops->check_polarity = lumo_check_polarity_m88;
        ops->force_speed_duplex = lumo_phy_force_speed_duplex_m88;
        ops->get_cable_length = lumo_get_cable_length_m88;
        ops->commit = lumo_phy_sw_reset_generic;
        break;
    case lumo_zqm:
    case lumo_zqv:
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex init, we ignore\n");
        phy->type = lumo_phy_pqa;
        ops->read_reg = lumo_read_phy_reg_pqa2;
        ops->write_reg = lumo_write_phy_reg_pqa2;
        ops->acquire = lumo_get_hw_semaphore_zqm;
        ops->release = lumo_put_hw_semaphore_zqm;
        ops->get_cfg_done = lumo_get_cfg_done_generic;
        ops->get_info = lumo_get_phy_info_m88;
        ops->check_polarity = lumo_check_polarity_m88;
        ops->force_speed_duplex = lumo_phy_force_speed_duplex_m88;
        ops->get_cable_length = lumo_get_cable_length_m88;
        ops->commit = lumo_phy_sw_reset_generic;
        break;
    default:
        return LUMO_ERR_PHY;
    }

    const s32 ret_val = lumo_get_phy_id_zqj(hw);
    // The FPGA build carries an m88 PHY behind the pqa identifier.
    if (zqj_is_zqm_or_zqv(hw) && hw->mac.fpga_part) {
        phy->type = lumo_phy_m88;
        ops->read_reg = lumo_read_phy_reg_m88;
        ops->write_reg = lumo_write_phy_reg_m88;
    }
    bool known = false;
    switch (hw->mac.type) {
    case lumo_zqj:
    case lumo_zqk:
        known = phy->id == ZQJ_PHY_ID_PTG_2;
        break;
    case lumo_zql:
        known = phy->id == ZQJ_PHY_ID_M88;
        break;
    default:
        known = phy->id == ZQJ_PHY_ID_PQA_1 || phy->id == ZQJ_PHY_ID_PQA_2;
        break;
    }
    if (!known) {
        LUMO_DEBUG_OUT("%s: PHY ID unknown: type = 0x%08x\n", phy->id);
        return LUMO_ERR_PHY;
    }
    return ret_val;
}

// ---- PHY identification ----

s32 lumo_get_phy_id_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    switch (hw->mac.type) {
    case lumo_zqj:
    case lumo_zqk:
        // The PHY of these parts does not answer identifier reads reliably.
        phy->id = ZQJ_PHY_ID_PTG_2;
        return LUMO_SUCCESS;
    case lumo_zql:
        return lumo_get_phy_id(hw);
    case lumo_zqm:
    case lumo_zqv: {
        if (phy->ops.read_reg == nullptr) {
            return LUMO_SUCCESS;
        }
        u16 high = 0;
        u16 low = 0;
        s32 ret_val = phy->ops.read_reg(hw, 2, &high);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        phy->id = static_cast<u32>(high) << 16;
        lumo_usec_delay(20);
        ret_val = phy->ops.read_reg(hw, 3, &low);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        // The pqa PHYs are told apart by their full low word.
        phy->id |= low;
        phy->revision = low & 0x000Fu;
        return LUMO_SUCCESS;
    }
    default:
        return LUMO_ERR_PHY;
    }
}

// ---- Semaphores ----

s32 lumo_get_hw_semaphore_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->dev_spec.zqj.semaphore_held) {
        return LUMO_SUCCESS;
    }
    const u32 timeout = static_cast<u32>(hw->nvm.word_size) + 1;
    // After the SMBI bit was found stuck a few times, stop waiting for it.
    const u32 smbi_tries = hw->dev_spec.zqj.smbi_timeout_count > 2 ? 1 : timeout;

    u32 i = 0;
    for (; i < smbi_tries; i++) {
        if ((lumo_read_reg(hw, LUMO_SWSM) & LUMO_SWSM_SMBI) == 0) {
            break;
        }
        lumo_usec_delay(50);
    }
    // The firmware still holds SMBI: it is using the NVM, so taking
    // SWESMBI on top would let both write it at once.
    if (i == smbi_tries) {
        LUMO_DEBUG_OUT("%s: Driver can't access device - SMBI bit is set.\n");
        hw->dev_spec.zqj.smbi_timeout_count++;
        return LUMO_ERR_NVM;
    }

    for (i = 0; i < timeout; i++) {
        const u32 swsm = lumo_read_reg(hw, LUMO_SWSM);
        lumo_write_reg(hw, LUMO_SWSM, swsm | LUMO_SWSM_SWESMBI);
        if (lumo_read_reg(hw, LUMO_SWSM) & LUMO_SWSM_SWESMBI) {
            return LUMO_SUCCESS;
        }
        lumo_usec_delay(50);
    }
    lumo_put_hw_semaphore_zqj(hw);
    LUMO_DEBUG_OUT("%s: Driver can't access the NVM\n");
    return LUMO_ERR_NVM;
}

void lumo_put_hw_semaphore_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->dev_spec.zqj.semaphore_held) {
        return;
    }
    const u32 swsm = lumo_read_reg(hw, LUMO_SWSM);
    lumo_write_reg(hw, LUMO_SWSM, swsm & ~(LUMO_SWSM_SMBI | LUMO_SWSM_SWESMBI));
}

// A read-modify-write of the NVM (a word and its read-back, the checksum's
// sum and its write) keeps the software semaphore from its first access to
// its last, so that another agent's access cannot fall between them; the
// EEPROM grant is still taken and given back around each access.
s32 lumo_hold_nvm_semaphore_zqj(lumo_hw* hw, bool* taken) {
    LUMO_DEBUG_FUNC();
    *taken = false;
    if (hw->nvm.ops.acquire != lumo_acquire_nvm_zqj || hw->dev_spec.zqj.semaphore_held) {
        return LUMO_SUCCESS;
    }
    const s32 ret_val = lumo_get_hw_semaphore_zqj(hw);
    if (ret_val == LUMO_SUCCESS) {
        hw->dev_spec.zqj.semaphore_held = true;
        *taken = true;
    }
    return ret_val;
}

void lumo_drop_nvm_semaphore_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (!hw->dev_spec.zqj.semaphore_held) {
        return;
    }
    hw->dev_spec.zqj.semaphore_held = false;
    lumo_put_hw_semaphore_zqj(hw);
}

s32 lumo_get_hw_semaphore_zql(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (u32 i = 0; i < ZQJ_MDIO_OWNERSHIP_TRIES; i++) {
        const u32 extcnf = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
        lumo_write_reg(hw, LUMO_EXTCNF_CTRL, extcnf | LUMO_EXTCNF_CTRL_SWFLAG);
        if (lumo_read_reg(hw, LUMO_EXTCNF_CTRL) & LUMO_EXTCNF_CTRL_SWFLAG) {
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(2);
    }
    lumo_put_hw_semaphore_zql(hw);
    LUMO_DEBUG_OUT("%s: Driver can't access the PHY\n");
    return LUMO_ERR_PHY;
}

void lumo_put_hw_semaphore_zql(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    const u32 extcnf = lumo_read_reg(hw, LUMO_EXTCNF_CTRL);
    lumo_write_reg(hw, LUMO_EXTCNF_CTRL, extcnf & ~LUMO_EXTCNF_CTRL_SWFLAG);
}

s32 lumo_get_hw_semaphore_zqm(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex acquire, we ignore\n");
    return lumo_get_hw_semaphore_zql(hw);
}

void lumo_put_hw_semaphore_zqm(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_put_hw_semaphore_zql(hw);
    OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "Shared code requesting mutex release, we ignore\n");
}

s32 lumo_acquire_nvm_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_get_hw_semaphore_zqj(hw);
    if (ret_val != LUMO_SUCCESS || hw->mac.type == lumo_zql) {
        return ret_val;
    }
    ret_val = lumo_acquire_nvm_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        lumo_put_hw_semaphore_zqj(hw);
    }
    return ret_val;
}

void lumo_release_nvm_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_release_nvm_generic(hw);
    lumo_put_hw_semaphore_zqj(hw);
}

// ---- Reset and initialisation ----

s32 lumo_reset_hw_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (lumo_disable_pcie_master_generic(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: PCI-E Master disable polling has failed.\n");
    }
    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, 0x8);
    lumo_write_flush(hw);
    lumo_msec_delay(10);

    // The MDIO flag is held across the reset so the firmware keeps off the PHY.
    s32 ret_val = LUMO_SUCCESS;
    if (hw->mac.type == lumo_zql) {
        ret_val = lumo_get_hw_semaphore_zql(hw);
    } else if (zqj_is_zqm_or_zqv(hw)) {
        ret_val = lumo_get_hw_semaphore_zqm(hw);
    }
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Cannot acquire MDIO ownership\n");
    }

    // The reset stops the EEPROM interface: it waits for another agent's
    // access in progress (which holds the software semaphore) and keeps the
    // semaphore until the NVM has been read back in.
    bool nvm_held = false;
    lumo_hold_nvm_semaphore_zqj(hw, &nvm_held);
    LUMO_DEBUG_OUT("%s: Issuing a global reset to MAC\n");
    lumo_write_reg(hw, LUMO_CTRL, lumo_read_reg(hw, LUMO_CTRL) | LUMO_CTRL_RST);

    if (zqj_is_zqm_or_zqv(hw)) {
        lumo_put_hw_semaphore_zqm(hw);
    }
    if (hw->nvm.type == lumo_nvm_flash_hw) {
        lumo_usec_delay(10);
        lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) | LUMO_CTRL_EXT_EE_RST);
        lumo_write_flush(hw);
    }
    ret_val = lumo_get_auto_rd_done_generic(hw);
    if (nvm_held) {
        lumo_drop_nvm_semaphore_zqj(hw);
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (zqj_has_eewr(hw)) {
        lumo_msec_delay(25);
    }
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);

    if (hw->mac.type == lumo_zqj) {
        ret_val = lumo_check_alt_mac_addr_generic(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        lumo_set_laa_state_zqj(hw, true);
    }
    if (hw->phy.media_type == lumo_media_type_internal_serdes) {
        hw->mac.serdes_link_state = LUMO_SERDES_LINK_DOWN;
    }
    return LUMO_SUCCESS;
}

// Transmit queues, arbitration and PCI Express bits the family needs set
// before it runs.
static void lumo_initialize_hw_bits_zqj(lumo_hw* hw) {
    lumo_write_reg(hw, LUMO_TXDCTL(0), lumo_read_reg(hw, LUMO_TXDCTL(0)) | LUMO_TXDCTL_COUNT_DESC);
    lumo_write_reg(hw, LUMO_TXDCTL(1), lumo_read_reg(hw, LUMO_TXDCTL(1)) | LUMO_TXDCTL_COUNT_DESC);
    u32 tarc = lumo_read_reg(hw, LUMO_TARC(0)) & ~(0xFu << 27);
    if (zqj_is_zqj_or_zqk(hw)) {
        tarc |= 0xFu << 23;
    }
    lumo_write_reg(hw, LUMO_TARC(0), tarc);
    if (zqj_is_zqj_or_zqk(hw)) {
        tarc = (lumo_read_reg(hw, LUMO_TARC(1)) & ~(0x3u << 29)) | 0x07400000u;
        if (lumo_read_reg(hw, LUMO_TCTL) & (1u << 28)) {
            tarc &= ~(1u << 28);
        } else {
            tarc |= 1u << 28;
        }
        lumo_write_reg(hw, LUMO_TARC(1), tarc);
    }
    if (zqj_has_eewr(hw)) {
        lumo_write_reg(hw, LUMO_CTRL, lumo_read_reg(hw, LUMO_CTRL) & ~ZQJ_CTRL_BIT29);
        u32 ctrl_ext = lumo_read_reg(hw, LUMO_CTRL_EXT);
        lumo_write_reg(hw, LUMO_CTRL_EXT, (ctrl_ext & ~ZQJ_CTRL_EXT_BIT23) | ZQJ_CTRL_EXT_BIT22);
    }
    if (hw->mac.type == lumo_zqj) {
        lumo_write_reg(hw, LUMO_PBA_ECC, lumo_read_reg(hw, LUMO_PBA_ECC) | 1u);
    }
    if (zqj_is_zqj_or_zqk(hw)) {
        lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) & ~ZQJ_CTRL_EXT_BIT19);
    }
    if (zqj_is_zqm_or_zqv(hw)) {
        lumo_write_reg(hw, LUMO_GCR, lumo_read_reg(hw, LUMO_GCR) | ZQJ_GCR_BIT22);
        lumo_write_reg(hw, LUMO_GCR2, lumo_read_reg(hw, LUMO_GCR2) | 1u);
    }
}

s32 lumo_init_hw_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_initialize_hw_bits_zqj(hw);

    if (lumo_id_led_init(hw) != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Error initializing identification LED\n");
    }
    LUMO_DEBUG_OUT("%s: Initializing the IEEE VLAN\n");
    lumo_clear_vfta(hw);

    // With the LAA copy in the last entry, that entry is not cleared.
    u16 rar_count = mac->rar_entry_count;
    if (lumo_get_laa_state_zqj(hw) && rar_count > 0) {
        rar_count--;
    }
    lumo_init_rx_addrs_generic(hw, rar_count);

    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < mac->mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
    }

    const s32 ret_val = lumo_setup_link(hw);

    u32 txdctl = lumo_read_reg(hw, LUMO_TXDCTL(0));
    lumo_write_reg(hw, LUMO_TXDCTL(0), (txdctl & 0xFE80FFFFu) | 0x01410000u);
    if (mac->type == lumo_zql) {
        (void)lumo_enable_tx_pkt_filtering_generic(hw);
        lumo_write_reg(hw, LUMO_GCR, lumo_read_reg(hw, LUMO_GCR) | ZQJ_GCR_BIT27);
    } else if (zqj_is_zqm_or_zqv(hw)) {
        lumo_write_reg(hw, LUMO_GCR, lumo_read_reg(hw, LUMO_GCR) | ZQJ_GCR_BIT27);
    } else {
        txdctl = lumo_read_reg(hw, LUMO_TXDCTL(1));
        lumo_write_reg(hw, LUMO_TXDCTL(1), (txdctl & 0xFE80FFFFu) | 0x01410000u);
    }
    lumo_clear_hw_cntrs_zqj(hw);
    return ret_val;
}

s32 lumo_get_cfg_done_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (u32 i = 0; i < ZQJ_CFG_DONE_POLLS; i++) {
        if (lumo_read_reg(hw, LUMO_EEMNGCTL) & ZQJ_EEMNGCTL_CFG_DONE) {
            return LUMO_SUCCESS;
        }
        lumo_msec_delay(1);
    }
    LUMO_DEBUG_OUT("%s: MNG configuration cycle has not completed.\n");
    return LUMO_ERR_AUTO_READ;
}

// ---- Serdes link ----

s32 lumo_check_for_serdes_link_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    const u32 status = lumo_read_reg(hw, LUMO_STATUS);
    u32 rxcw = lumo_read_reg(hw, LUMO_RXCW);

    if ((rxcw & ZQJ_RXCW_SYNCH) && !(rxcw & ZQJ_RXCW_IV)) {
        switch (mac->serdes_link_state) {
        case LUMO_SERDES_LINK_AUTONEG_COMPLETE:
            if (!(status & ZQJ_STATUS_LU)) {
                mac->serdes_link_state = LUMO_SERDES_LINK_AUTONEG_PROGRESS;
                mac->serdes_has_link = 0;
                LUMO_DEBUG_OUT("%s: AN_UP     -> AN_PROG\n");
            } else {
                mac->serdes_has_link = 1;
            }
            break;
        case LUMO_SERDES_LINK_FORCED_UP:
            // Configuration words from the partner mean it wants to negotiate.
            if (!(rxcw & ZQJ_RXCW_C) && (rxcw & ZQJ_RXCW_CW) != 0) {
                mac->serdes_has_link = 1;
            } else {
                lumo_write_reg(hw, LUMO_TXCW, mac->txcw);
                lumo_write_reg(hw, LUMO_CTRL, ctrl & ~ZQJ_CTRL_SLU);
                mac->serdes_link_state = LUMO_SERDES_LINK_AUTONEG_PROGRESS;
                mac->serdes_has_link = 0;
                LUMO_DEBUG_OUT("%s: FORCED_UP -> AN_PROG\n");
            }
            break;
        case LUMO_SERDES_LINK_AUTONEG_PROGRESS:
            if (!(rxcw & ZQJ_RXCW_C)) {
                // No configuration words: the partner does not negotiate, force the link.
                lumo_write_reg(hw, LUMO_TXCW, mac->txcw & ~ZQJ_TXCW_ANE);
                ctrl |= ZQJ_CTRL_SLU | ZQJ_CTRL_FD;
                lumo_write_reg(hw, LUMO_CTRL, ctrl);
                const s32 ret_val = lumo_config_fc_after_link_up_generic(hw);
                if (ret_val != LUMO_SUCCESS) {
                    LUMO_DEBUG_OUT("%s: Error config flow control\n");
                    return ret_val;
                }
                mac->serdes_link_state = LUMO_SERDES_LINK_FORCED_UP;
                mac->serdes_has_link = 1;
                LUMO_DEBUG_OUT("%s: AN_PROG   -> FORCED_UP\n");
            } else if (status & ZQJ_STATUS_LU) {
                mac->serdes_link_state = LUMO_SERDES_LINK_AUTONEG_COMPLETE;
                mac->serdes_has_link = 1;
                LUMO_DEBUG_OUT("%s: AN_PROG   -> AN_UP\n");
            } else {
                mac->serdes_link_state = LUMO_SERDES_LINK_DOWN;
                LUMO_DEBUG_OUT("%s: AN_PROG   -> DOWN\n");
            }
            break;
        default:
            lumo_write_reg(hw, LUMO_TXCW, mac->txcw);
            lumo_write_reg(hw, LUMO_CTRL, ctrl & ~ZQJ_CTRL_SLU);
            mac->serdes_link_state = LUMO_SERDES_LINK_AUTONEG_PROGRESS;
            mac->serdes_has_link = 0;
            LUMO_DEBUG_OUT("%s: DOWN      -> AN_PROG\n");
            break;
        }
        return LUMO_SUCCESS;
    }
    if (!(rxcw & ZQJ_RXCW_SYNCH)) {
        mac->serdes_has_link = 0;
        mac->serdes_link_state = LUMO_SERDES_LINK_DOWN;
        LUMO_DEBUG_OUT("%s: ANYSTATE  -> DOWN\n");
        return LUMO_SUCCESS;
    }
    // Invalid symbols: look a few more times whether the signal settles.
    for (u32 i = 0; i < 5; i++) {
        lumo_usec_delay(10);
        rxcw = lumo_read_reg(hw, LUMO_RXCW);
        if ((rxcw & ZQJ_RXCW_IV) && !((rxcw & ZQJ_RXCW_SYNCH) && (rxcw & ZQJ_RXCW_C))) {
            mac->serdes_has_link = 0;
            mac->serdes_link_state = LUMO_SERDES_LINK_DOWN;
            LUMO_DEBUG_OUT("%s: ANYSTATE  -> DOWN\n");
            return LUMO_SUCCESS;
        }
    }
    lumo_write_reg(hw, LUMO_TXCW, lumo_read_reg(hw, LUMO_TXCW) | ZQJ_TXCW_ANE);
    mac->serdes_link_state = LUMO_SERDES_LINK_AUTONEG_PROGRESS;
    mac->serdes_has_link = 0;
    LUMO_DEBUG_OUT("%s: ANYSTATE  -> AN_PROG\n");
    return LUMO_SUCCESS;
}

// ---- Link set-up ----

s32 lumo_setup_link_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // These parts have no flow-control word of their own: default to full.
    if (zqj_has_eewr(hw) && hw->fc.requested_mode == lumo_fc_default) {
        hw->fc.requested_mode = lumo_fc_full;
    }
    return lumo_setup_link_generic(hw);
}

s32 lumo_setup_copper_link_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl |= ZQJ_CTRL_SLU;
    ctrl &= ~(ZQJ_CTRL_FRCSPD | ZQJ_CTRL_FRCDPX);
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    s32 ret_val = LUMO_SUCCESS;
    switch (hw->phy.type) {
    case lumo_phy_ptg_2:
        ret_val = lumo_copper_link_setup_ptg(hw);
        break;
    case lumo_phy_m88:
    case lumo_phy_pqa:
        ret_val = lumo_copper_link_setup_m88(hw);
        break;
    default:
        return LUMO_ERR_PHY;
    }
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    return lumo_setup_copper_link_generic(hw);
}

s32 lumo_setup_fiber_serdes_link_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // The serdes of these parts needs its control word before negotiation.
    if (zqj_is_zqj_or_zqk(hw)) {
        lumo_write_reg(hw, LUMO_SCTL, 0x400);
    }
    return lumo_setup_fiber_serdes_link_generic(hw);
}

// ---- NVM ----

s32 lumo_write_nvm_zqj(lumo_hw* hw, u16 offset, u16 words, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_NVM;
    }
    for (u32 i = 0; i < words; i++) {
        const u32 word = static_cast<u32>(offset) + i;
        if (word == 0x19) {
            data[i] |= 0x1000;
        } else if (word == 0x1B) {
            data[i] &= static_cast<u16>(hw->mac.type == lumo_zqm ? ~0x0040u : ~0x03C0u);
        } else if (word == 0x4A && zqj_has_eewr(hw) && hw->nvm.type == lumo_nvm_flash_hw) {
            data[i] &= static_cast<u16>(~0x0020u);
        }
    }
    if (zqj_is_zqj_or_zqk(hw)) {
        return lumo_write_nvm_spi(hw, offset, words, data);
    }
    if (!zqj_has_eewr(hw)) {
        return LUMO_ERR_NVM;
    }
    const lumo_nvm_info* nvm = &hw->nvm;
    if (offset >= nvm->word_size || words > nvm->word_size - offset || words == 0) {
        LUMO_DEBUG_OUT("%s: nvm parameter(s) out of bounds\n");
        return LUMO_ERR_NVM;
    }
    for (u32 i = 0; i < words; i++) {
        s32 ret_val = lumo_poll_eerd_eewr_done(hw, LUMO_NVM_POLL_WRITE);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        const u32 eewr = (static_cast<u32>(data[i]) << LUMO_NVM_RW_REG_DATA_SHIFT) |
                         ((offset + i) << LUMO_NVM_RW_ADDR_SHIFT) | LUMO_NVM_RW_REG_START;
        lumo_write_reg(hw, LUMO_EEWR, eewr);
        ret_val = lumo_poll_eerd_eewr_done(hw, LUMO_NVM_POLL_WRITE);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    return LUMO_SUCCESS;
}

static s32 lumo_wait_flash_update_zqj(lumo_hw* hw) {
    for (u32 i = 0; i < ZQJ_FLASH_UPDATE_POLLS; i++) {
        lumo_msec_delay(1);
        if ((lumo_read_reg(hw, LUMO_EECD) & ZQJ_EECD_FLUPD) == 0) {
            return LUMO_SUCCESS;
        }
    }
    return LUMO_ERR_NVM;
}

s32 lumo_update_nvm_checksum_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    s32 ret_val = lumo_update_nvm_checksum_generic(hw);
    if (ret_val != LUMO_SUCCESS || hw->nvm.type != lumo_nvm_flash_hw) {
        return ret_val;
    }
    // Commit the controller's shadow to the flash: wait out an update in
    // progress, start one, wait for it to finish.
    ret_val = lumo_wait_flash_update_zqj(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Flash update time out\n");
        return ret_val;
    }
    // This flash opcode needs the firmware told before the controller writes.
    if ((lumo_read_reg(hw, LUMO_FLOP) & 0xFF00u) == 0xDB00u) {
        lumo_write_reg(hw, LUMO_HICR, 0x40);
        lumo_write_flush(hw);
        lumo_write_reg(hw, LUMO_HICR, 0x80);
    }
    lumo_write_reg(hw, LUMO_EECD, lumo_read_reg(hw, LUMO_EECD) | ZQJ_EECD_FLUPD);
    ret_val = lumo_wait_flash_update_zqj(hw);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: Flash update time out\n");
    }
    return ret_val;
}

s32 lumo_validate_nvm_checksum_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->nvm.type == lumo_nvm_flash_hw) {
        // Flash images without the checksum-valid flag in word 0x23 get it
        // once, with a commit; a failure here shows in the validation below.
        u16 data = 0;
        if (lumo_read_nvm(hw, 0x10, 1, &data) == LUMO_SUCCESS && (data & 0x0010) == 0) {
            if (lumo_read_nvm(hw, 0x23, 1, &data) == LUMO_SUCCESS && (data & 0x8000) == 0) {
                data |= 0x8000;
                if (lumo_write_nvm(hw, 0x23, 1, &data) == LUMO_SUCCESS) {
                    (void)lumo_update_nvm_checksum(hw);
                }
            }
        }
    }
    return lumo_validate_nvm_checksum_generic(hw);
}

s32 lumo_valid_led_default_zqj(lumo_hw* hw, u16* data) {
    LUMO_DEBUG_FUNC();
    if (data == nullptr) {
        return LUMO_ERR_NULL_ARGUMENT;
    }
    const s32 ret_val = lumo_read_nvm(hw, LUMO_NVM_ID_LED_SETTINGS, 1, data);
    if (ret_val != LUMO_SUCCESS) {
        LUMO_DEBUG_OUT("%s: NVM Read Error\n");
        *data = 0xFFFF;
        return ret_val;
    }
    if (zqj_has_eewr(hw)) {
        if (*data == 0xF746) {
            *data = 0x1811;
        }
    } else if (*data == 0x0000 || *data == 0xFFFF) {
        *data = LUMO_ID_LED_DEFAULT;
    }
    return LUMO_SUCCESS;
}

// ---- Management, LEDs, tables ----

bool lumo_check_mng_mode_zqm(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u16 data = 0;
    if (lumo_read_nvm(hw, 0x000F, 1, &data) != LUMO_SUCCESS) {
        return false;
    }
    return (data & 0x6000) != 0;
}

s32 lumo_led_on_zqm(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = hw->mac.ledctl_mode2;
    // Without link an LED in "on" mode would follow the link: invert it.
    if (!(lumo_read_reg(hw, LUMO_STATUS) & ZQJ_STATUS_LU)) {
        for (u32 i = 0; i < 4; i++) {
            if (((ctrl >> (i * 8)) & 0xFF) == LUMO_LEDCTL_MODE_LED_ON) {
                ctrl |= LUMO_LEDCTL_LED0_IVRT << (i * 8);
            }
        }
    }
    lumo_write_reg(hw, LUMO_LEDCTL, ctrl);
    return LUMO_SUCCESS;
}

void lumo_clear_vfta_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 keep_offset = LUMO_VFTA_ENTRIES;  // none
    u32 keep_value = 0;
    if (zqj_has_eewr(hw)) {
        // The firmware's VLAN (cookie bytes 6-7) stays open.
        const u16 vlan_id = static_cast<u16>(hw->mng_cookie[6] | (hw->mng_cookie[7] << 8));
        if (vlan_id != 0) {
            keep_offset = (vlan_id >> 5) & 0x7F;
            keep_value = 1u << (vlan_id & 0x1F);
        }
    }
    for (u32 i = 0; i < LUMO_VFTA_ENTRIES; i++) {
        lumo_write_reg_array(hw, LUMO_VFTA, i, i == keep_offset ? keep_value : 0);
        lumo_write_flush(hw);
    }
}

s32 lumo_read_mac_addr_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type == lumo_zqj) {
        const s32 ret_val = lumo_check_alt_mac_addr_generic(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }
    return lumo_read_mac_addr_generic(hw);
}

static const u32 Global_LumoZqjStatisticsRegisters[] = {
    LUMO_PRC64,   LUMO_PRC127,  LUMO_PRC255,  LUMO_PRC511,  LUMO_PRC1023,  LUMO_PRC1522,  LUMO_PTC64,  LUMO_PTC127,
    LUMO_PTC255,  LUMO_PTC511,  LUMO_PTC1023, LUMO_PTC1522, LUMO_ALGNERRC, LUMO_RXERRC,   LUMO_TNCRS,  LUMO_CEXTERR,
    LUMO_TSCTC,   LUMO_TSCTFC,  LUMO_MGTPRC,  LUMO_MGTPDC,  LUMO_MGTPTC,   LUMO_IAC,      LUMO_ICRXOC, LUMO_ICRXPTC,
    LUMO_ICRXATC, LUMO_ICTXPTC, LUMO_ICTXATC, LUMO_ICTXQEC, LUMO_ICTXQMTC, LUMO_ICRXDMTC,
};

void lumo_clear_hw_cntrs_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    (void)lumo_clear_hw_cntrs_base_generic(hw);
    for (u32 reg : Global_LumoZqjStatisticsRegisters) {
        (void)lumo_read_reg(hw, reg);
    }
}

bool lumo_get_laa_state_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    return hw->mac.type == lumo_zqj && hw->dev_spec.zqj.laa_is_present;
}

// The part loses receive address 0 when it resets on its own; the copy in
// the last entry keeps the locally administered address in force.
void lumo_set_laa_state_zqj(lumo_hw* hw, bool state) {
    LUMO_DEBUG_FUNC();
    if (hw->mac.type != lumo_zqj) {
        return;
    }
    hw->dev_spec.zqj.laa_is_present = state;
    if (state && hw->mac.rar_entry_count > 0) {
        lumo_rar_set_generic(hw, hw->mac.addr, hw->mac.rar_entry_count - 1u);
    }
}

// ---- PHY ----

#define ZQJ_PHY_PORT_CONFIG 0x10
#define ZQJ_PHY_POWER_MGMT 0x19
#define ZQJ_PHY_POWER_MGMT_D0_LPLU 0x0002
#define ZQJ_PHY_PORT_CONFIG_KELVANE 0x0080
#define ZQJ_KELVANE_ON 1
#define ZQJ_KELVANE_OFF 2

s32 lumo_set_d0_lplu_state_zqj(lumo_hw* hw, bool active) {
    LUMO_DEBUG_FUNC();
    lumo_phy_info* phy = &hw->phy;
    if (phy->ops.read_reg == nullptr || phy->ops.write_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    u16 data = 0;
    s32 ret_val = phy->ops.read_reg(hw, ZQJ_PHY_POWER_MGMT, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (active) {
        ret_val = phy->ops.write_reg(hw, ZQJ_PHY_POWER_MGMT, static_cast<u16>(data | ZQJ_PHY_POWER_MGMT_D0_LPLU));
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        // Low power link up and the speed downgrade do not go together.
        ret_val = phy->ops.read_reg(hw, ZQJ_PHY_PORT_CONFIG, &data);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
        return phy->ops.write_reg(hw, ZQJ_PHY_PORT_CONFIG, static_cast<u16>(data & ~ZQJ_PHY_PORT_CONFIG_KELVANE));
    }
    ret_val = phy->ops.write_reg(hw, ZQJ_PHY_POWER_MGMT, static_cast<u16>(data & ~ZQJ_PHY_POWER_MGMT_D0_LPLU));
    if (phy->kelvane_mode != ZQJ_KELVANE_ON && phy->kelvane_mode != ZQJ_KELVANE_OFF) {
        return ret_val;
    }
    ret_val = phy->ops.read_reg(hw, ZQJ_PHY_PORT_CONFIG, &data);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    if (phy->kelvane_mode == ZQJ_KELVANE_ON) {
        data |= ZQJ_PHY_PORT_CONFIG_KELVANE;
    } else {
        data &= static_cast<u16>(~ZQJ_PHY_PORT_CONFIG_KELVANE);
    }
    return phy->ops.write_reg(hw, ZQJ_PHY_PORT_CONFIG, data);
}

// The PHY stays powered while the firmware manages the port or the reset
// is blocked.
void lumo_power_down_phy_copper_zqj(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.check_reset_block == nullptr) {
        return;
    }
    if (lumo_check_mng_mode(hw) || hw->phy.ops.check_reset_block(hw) != LUMO_SUCCESS) {
        return;
    }
    lumo_power_down_phy_copper(hw);
}

bool lumo_check_phy_zqm(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr) {
        return false;
    }
    u16 data = 0;
    if (hw->phy.ops.read_reg(hw, 21, &data) != LUMO_SUCCESS || data != 0xFFFF) {
        return false;
    }
    if (hw->phy.ops.read_reg(hw, 10, &data) != LUMO_SUCCESS) {
        return false;
    }
    return (data & 0x00FF) == 0x00FF;
}
