// The integrated-LAN controllers (MAC types 19 to 23: Vrb1, Vrb2, Vrb3, Qsh
// and the second Qsh generation): the family's entry into the operation
// tables, the MAC side (parameters, the software flag, reset and
// initialisation, copper link, LEDs, counters, the shared receive
// addresses) and the PHY side (parameters, the PHY reset with its
// post-reset work, the extended configuration replay, LPLU, K1 and the PHY
// workarounds). Their NVM lives in the platform flash (lumo_ich_nvm.h).
#pragma once

#include "shared/lumo/lumo_hw.h"

// Installs the family's parameter functions (slot 0 of MAC, NVM, PHY).
void lumo_init_function_pointers_vrblan(lumo_hw* hw);

// ---- MAC ----
s32 lumo_init_mac_params_vrblan(lumo_hw* hw);
s32 lumo_acquire_swflag_vrblan(lumo_hw* hw);
void lumo_release_swflag_vrblan(lumo_hw* hw);
s32 lumo_reset_hw_vrblan(lumo_hw* hw);
s32 lumo_init_hw_vrblan(lumo_hw* hw);
s32 lumo_get_bus_info_vrblan(lumo_hw* hw);
s32 lumo_setup_link_vrblan(lumo_hw* hw);
s32 lumo_setup_copper_link_vrblan(lumo_hw* hw);
s32 lumo_check_for_copper_link_vrblan(lumo_hw* hw);
s32 lumo_get_link_up_info_vrblan(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_get_cfg_done_vrblan(lumo_hw* hw);
s32 lumo_check_reset_block_vrblan(lumo_hw* hw);
bool lumo_check_mng_mode_vrblan(lumo_hw* hw);
bool lumo_check_mng_mode_qshlan(lumo_hw* hw);
s32 lumo_led_on_vrblan(lumo_hw* hw);
s32 lumo_led_off_vrblan(lumo_hw* hw);
s32 lumo_cleanup_led_vrblan(lumo_hw* hw);
s32 lumo_setup_led_qshlan(lumo_hw* hw);
s32 lumo_cleanup_led_qshlan(lumo_hw* hw);
s32 lumo_led_on_qshlan(lumo_hw* hw);
s32 lumo_led_off_qshlan(lumo_hw* hw);
s32 lumo_id_led_init_qshlan(lumo_hw* hw);
void lumo_clear_hw_cntrs_vrblan(lumo_hw* hw);
void lumo_rar_set_qshblan(lumo_hw* hw, u8* addr, u32 index);
void lumo_set_pqd_lock_loss_workaround_vrblan(lumo_hw* hw, bool enable);
bool lumo_get_pqd_lock_loss_workaround_vrblan(lumo_hw* hw);
void lumo_gate_hw_phy_config_vrblan(lumo_hw* hw, bool gate);

// ---- PHY ----
s32 lumo_init_phy_params_vrblan(lumo_hw* hw);
s32 lumo_init_phy_params_qshlan(lumo_hw* hw);
s32 lumo_phy_hw_reset_vrblan(lumo_hw* hw);
s32 lumo_post_phy_reset_vrblan(lumo_hw* hw);
s32 lumo_sw_lcd_config_vrblan(lumo_hw* hw);
s32 lumo_write_smbus_addr(lumo_hw* hw);
s32 lumo_oem_bits_config_vrblan(lumo_hw* hw, bool d0);
s32 lumo_disable_gig_wol_vrblan(lumo_hw* hw);
s32 lumo_configure_k1_vrblan(lumo_hw* hw, bool enable);
s32 lumo_k1_gig_workaround_pqb(lumo_hw* hw, bool link);
s32 lumo_k1_workaround_pqc(lumo_hw* hw);
s32 lumo_pqb_phy_workarounds_vrblan(lumo_hw* hw);
s32 lumo_pqb_phy_tuning_workaround_vrblan(lumo_hw* hw);
s32 lumo_set_mdio_slow_mode_pqb(lumo_hw* hw);
s32 lumo_pqc_phy_workarounds_vrblan(lumo_hw* hw);
s32 lumo_pqb_phy_powerdown_workaround_vrblan(lumo_hw* hw);
s32 lumo_ptg3_phy_powerdown_workaround_vrblan(lumo_hw* hw);
s32 lumo_gig_downshift_workaround_vrblan(lumo_hw* hw);
s32 lumo_set_d0_lplu_state_vrblan(lumo_hw* hw, bool active);
s32 lumo_set_d3_lplu_state_vrblan(lumo_hw* hw, bool active);
s32 lumo_set_lplu_state_qshlan(lumo_hw* hw, bool active);
void lumo_power_down_phy_copper_vrblan(lumo_hw* hw);
s32 lumo_set_eee_qshlan(lumo_hw* hw);
s32 lumo_pqc_jumbo_workaround_vrblan(lumo_hw* hw, bool enable);
u32 lumo_calc_rx_da_crc(const u8 mac[6]);

// A PHY register of page `page` in the encoding of the PHY operations.
#define LUMO_VRBLAN_PHY_REG(page, reg) \
    ((static_cast<u32>(page) << 5) | ((reg)&0x1Fu) | ((static_cast<u32>(reg) & ~0x1Fu) << 16))
