// The zqc controller (MAC type 1): parameters and operation tables, the
// station address, receive addresses, LEDs, statistics, link set-up,
// initialisation and the global reset. Every register here goes through the
// glue's translation to the zqc layout; arrays take the translated base
// plus their displacement.
#include "shared/lumo/lumo_zqc.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_mac.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"

#define ZQC_RCTL_RST 0x00000001u  // receiver reset
#define ZQC_TCTL_PSP 0x00000008u  // pad short frames, everything else off
#define ZQC_CTRL_SWDPIN0 0x00040000u
#define ZQC_CTRL_SWDPIO0 0x00400000u
#define ZQC_PCI_COMMAND_MWI 0x0010u
#define ZQC_FLOW_CONTROL_ADDRESS_LOW 0x00C28001u
#define ZQC_FLOW_CONTROL_ADDRESS_HIGH 0x00000100u
#define ZQC_FLOW_CONTROL_TYPE 0x00008808u

// The statistics registers this controller has past the base set.
static const u32 Global_LumoZqcCounters[] = {LUMO_PRC64,   LUMO_PRC127,  LUMO_PRC255,  LUMO_PRC511,
                                             LUMO_PRC1023, LUMO_PRC1522, LUMO_PTC64,   LUMO_PTC127,
                                             LUMO_PTC255,  LUMO_PTC511,  LUMO_PTC1023, LUMO_PTC1522};

void lumo_init_function_pointers_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->mac.ops.init_mac_params = lumo_init_mac_params_zqc;
    hw->nvm.ops.init_nvm_params = lumo_init_nvm_params_zqc;
    hw->phy.ops.init_phy_params = lumo_init_phy_params_zqc;
}

s32 lumo_init_mac_params_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_mac_info* mac = &hw->mac;
    lumo_mac_operations* ops = &mac->ops;
    hw->phy.media_type = lumo_media_type_fiber;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;

    ops->get_bus_info = lumo_get_bus_info_zqc;
    ops->set_lan_id = lumo_set_lan_id_multi_port_pci;
    ops->reset_hw = lumo_reset_hw_zqc;
    ops->init_hw = lumo_init_hw_zqc;
    ops->setup_link = lumo_setup_link_zqc;
    ops->setup_physical_interface = lumo_setup_fiber_serdes_link_generic;
    ops->check_for_link = lumo_check_for_fiber_link_generic;
    ops->get_link_up_info = lumo_get_speed_and_duplex_fiber_serdes_generic;
    ops->update_mc_addr_list = lumo_update_mc_addr_list_generic;
    ops->write_vfta = lumo_write_vfta_generic;
    ops->clear_vfta = lumo_clear_vfta_generic;
    ops->read_mac_addr = lumo_read_mac_addr_zqc;
    ops->rar_set = lumo_rar_set_zqc;
    ops->led_on = lumo_led_on_zqc;
    ops->led_off = lumo_led_off_zqc;
    ops->clear_hw_cntrs = lumo_clear_hw_cntrs_zqc;
    return LUMO_SUCCESS;
}

s32 lumo_init_nvm_params_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_nvm_info* nvm = &hw->nvm;
    nvm->type = lumo_nvm_eeprom_microwire;
    nvm->word_size = 64;
    nvm->delay_usec = 50;
    nvm->address_bits = 6;
    nvm->opcode_bits = 3;
    // No grant handshake: acquire keeps the default.
    nvm->ops.read = lumo_read_nvm_microwire;
    nvm->ops.write = lumo_write_nvm_microwire;
    nvm->ops.release = lumo_stop_nvm;
    nvm->ops.update = lumo_update_nvm_checksum_generic;
    nvm->ops.validate = lumo_validate_nvm_checksum_generic;
    return LUMO_SUCCESS;
}

s32 lumo_init_phy_params_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->phy.type = lumo_phy_none;
    return LUMO_SUCCESS;
}

s32 lumo_get_bus_info_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    hw->bus.type = lumo_bus_type_pci;
    hw->bus.speed = lumo_bus_speed_unknown;
    hw->bus.width = lumo_bus_width_unknown;
    return LUMO_SUCCESS;
}

s32 lumo_read_mac_addr_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    for (u16 i = 0; i < LUMO_ETH_ADDR_LEN / 2; i++) {
        u16 word = 0;
        const s32 ret_val = lumo_read_nvm(hw, i, 1, &word);
        if (ret_val != LUMO_SUCCESS) {
            LUMO_DEBUG_OUT("%s: NVM Read Error\n");
            return ret_val;
        }
        hw->mac.perm_addr[i * 2] = static_cast<u8>(word & 0xFF);
        hw->mac.perm_addr[i * 2 + 1] = static_cast<u8>(word >> 8);
    }
    for (u32 i = 0; i < LUMO_ETH_ADDR_LEN; i++) {
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    }
    return LUMO_SUCCESS;
}

void lumo_rar_set_zqc(lumo_hw* hw, u8* address, u32 index) {
    LUMO_DEBUG_FUNC();
    const u32 low = static_cast<u32>(address[0]) | (static_cast<u32>(address[1]) << 8) |
                    (static_cast<u32>(address[2]) << 16) | (static_cast<u32>(address[3]) << 24);
    u32 high = static_cast<u32>(address[4]) | (static_cast<u32>(address[5]) << 8);
    if (low != 0 || high != 0) {
        high |= LUMO_RAH_AV;
    }
    lumo_write_reg_array(hw, LUMO_RA, index * 2, low);
    lumo_write_reg_array(hw, LUMO_RA, index * 2 + 1, high);
}

s32 lumo_led_on_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg(hw, LUMO_CTRL, lumo_read_reg(hw, LUMO_CTRL) | ZQC_CTRL_SWDPIN0 | ZQC_CTRL_SWDPIO0);
    return LUMO_SUCCESS;
}

s32 lumo_led_off_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    ctrl &= ~ZQC_CTRL_SWDPIN0;
    ctrl |= ZQC_CTRL_SWDPIO0;
    lumo_write_reg(hw, LUMO_CTRL, ctrl);
    return LUMO_SUCCESS;
}

void lumo_clear_hw_cntrs_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_clear_hw_cntrs_base_generic(hw);
    for (u32 offset : Global_LumoZqcCounters) {
        (void)lumo_read_reg(hw, offset);
    }
}

s32 lumo_setup_link_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    // The mode comes from the NVM whatever the caller asked; this
    // controller never sends pause frames.
    s32 ret_val = lumo_set_default_fc_generic(hw);
    if (ret_val != LUMO_SUCCESS) {
        return ret_val;
    }
    hw->fc.requested_mode &= ~static_cast<u32>(lumo_fc_tx_pause);
    hw->fc.current_mode = hw->fc.requested_mode;
    LUMO_DEBUG_OUT("%s: After fix-ups FlowControl is now = %x\n", hw->fc.current_mode);

    if (hw->mac.ops.setup_physical_interface != nullptr) {
        ret_val = hw->mac.ops.setup_physical_interface(hw);
        if (ret_val != LUMO_SUCCESS) {
            return ret_val;
        }
    }

    LUMO_DEBUG_OUT("%s: Initializing Flow Control address, type and timer regs\n");
    lumo_write_reg(hw, LUMO_FCAL, ZQC_FLOW_CONTROL_ADDRESS_LOW);
    lumo_write_reg(hw, LUMO_FCAH, ZQC_FLOW_CONTROL_ADDRESS_HIGH);
    lumo_write_reg(hw, LUMO_FCT, ZQC_FLOW_CONTROL_TYPE);
    lumo_write_reg(hw, LUMO_FCTTV, hw->fc.pause_time);
    return lumo_set_fc_watermarks_generic(hw);
}

static bool zqc_restores_mwi(const lumo_hw* hw) {
    return (hw->bus.pci_cmd_word & ZQC_PCI_COMMAND_MWI) != 0;
}

s32 lumo_init_hw_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_write_reg(hw, LUMO_VET, 0);
    if (hw->mac.ops.clear_vfta != nullptr) {
        hw->mac.ops.clear_vfta(hw);
    }

    // Revision 2 needs memory-write-invalidate off while its receiver is
    // held in reset.
    if (hw->revision_id == 2) {
        LUMO_DEBUG_OUT("%s: Disabling MWI on zqc rev 2.0\n");
        lumo_pci_clear_mwi(hw);
        lumo_write_reg(hw, LUMO_RCTL, ZQC_RCTL_RST);
        lumo_write_flush(hw);
        lumo_msec_delay(5);
    }

    lumo_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);

    if (hw->revision_id == 2) {
        lumo_write_reg(hw, LUMO_RCTL, 0);
        lumo_write_flush(hw);
        lumo_msec_delay(1);
        if (zqc_restores_mwi(hw)) {
            lumo_pci_set_mwi(hw);
        }
    }

    LUMO_DEBUG_OUT("%s: Zeroing the MTA\n");
    for (u32 i = 0; i < hw->mac.mta_reg_count; i++) {
        lumo_write_reg_array(hw, LUMO_MTA, i, 0);
    }

    const s32 ret_val = lumo_setup_link_zqc(hw);
    lumo_clear_hw_cntrs_zqc(hw);
    return ret_val;
}

s32 lumo_reset_hw_zqc(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->revision_id == 2) {
        LUMO_DEBUG_OUT("%s: Disabling MWI on zqc rev 2\n");
        lumo_pci_clear_mwi(hw);
    }

    LUMO_DEBUG_OUT("%s: Masking off all interrupts\n");
    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    lumo_write_reg(hw, LUMO_RCTL, 0);
    lumo_write_reg(hw, LUMO_TCTL, ZQC_TCTL_PSP);
    lumo_write_flush(hw);
    lumo_msec_delay(10);

    const u32 ctrl = lumo_read_reg(hw, LUMO_CTRL);
    LUMO_DEBUG_OUT("%s: Issuing a global reset to zqc/zqd MAC\n");
    lumo_write_reg(hw, LUMO_CTRL, ctrl | LUMO_CTRL_RST);

    lumo_reload_nvm(hw);
    lumo_msec_delay(2);

    lumo_write_reg(hw, LUMO_IMC, 0xFFFFFFFFu);
    (void)lumo_read_reg(hw, LUMO_ICR);

    if (hw->revision_id == 2 && zqc_restores_mwi(hw)) {
        lumo_pci_set_mwi(hw);
    }
    return LUMO_SUCCESS;
}
