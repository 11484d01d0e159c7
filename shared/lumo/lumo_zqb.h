// The zqb and zqh controllers (MAC types 9 to 12): copper ports with a Ptg
// PHY and an SPI or Microwire EEPROM behind the grant, with the PHY's
// tuning: the initialisation script after resets, the DSP and FFE changes
// after link changes at 1000 Mb/s, the cable length from the four pair
// registers, LPLU in D3 (types 10 and 12), the PHY-driven LED, and the
// zqh's TTL and transmit-FIFO workarounds.
#pragma once

#include "shared/lumo/lumo_hw.h"

void lumo_init_function_pointers_zqb(lumo_hw* hw);

s32 lumo_init_mac_params_zqb(lumo_hw* hw);
s32 lumo_init_nvm_params_zqb(lumo_hw* hw);
s32 lumo_init_phy_params_zqb(lumo_hw* hw);

s32 lumo_reset_hw_zqb(lumo_hw* hw);
s32 lumo_init_hw_zqb(lumo_hw* hw);
s32 lumo_setup_copper_link_zqb(lumo_hw* hw);
s32 lumo_check_for_link_zqb(lumo_hw* hw);
s32 lumo_get_link_up_info_zqb(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_phy_hw_reset_zqb(lumo_hw* hw);
s32 lumo_phy_init_script_zqb(lumo_hw* hw);
s32 lumo_config_dsp_after_link_change_zqb(lumo_hw* hw, bool link_up);
s32 lumo_get_cable_length_ptg_zqb(lumo_hw* hw);
s32 lumo_set_d3_lplu_state_zqb(lumo_hw* hw, bool active);
s32 lumo_setup_led_zqb(lumo_hw* hw);
s32 lumo_cleanup_led_zqb(lumo_hw* hw);
void lumo_clear_hw_cntrs_zqb(lumo_hw* hw);
void lumo_power_down_phy_copper_zqb(lumo_hw* hw);

// ---- Workaround states (Ptg PHY only) ----
#define LUMO_DSP_CONFIG_DISABLED 0u
#define LUMO_DSP_CONFIG_ENABLED 1u
#define LUMO_DSP_CONFIG_ACTIVATED 2u
#define LUMO_FFE_CONFIG_ENABLED 0u
#define LUMO_FFE_CONFIG_ACTIVE 1u
void lumo_set_dsp_config_zqb(lumo_hw* hw, u32 state);
void lumo_set_ffe_config_zqb(lumo_hw* hw, u32 state);
void lumo_get_dsp_config_zqb(lumo_hw* hw, u32* state);
void lumo_get_ffe_config_zqb(lumo_hw* hw, u32* state);
void lumo_init_script_state_zqb(lumo_hw* hw, bool on);
bool lumo_ttl_workaround_enabled_zqb(lumo_hw* hw);
void lumo_set_ttl_workaround_state_zqb(lumo_hw* hw, bool on);

// ---- zqh ----
s32 lumo_ptg_ttl_workaround_zqh(lumo_hw* hw);
s32 lumo_fifo_workaround_zqh(lumo_hw* hw, u16 length);
s32 lumo_update_tx_fifo_head_zqh(lumo_hw* hw, u32 length);

extern const u16 lumo_ptg_cable_length_table[128];
