// The zqd and zqe controllers (MAC types 2 and 3): copper ports with an
// external m88-class PHY (on the zqd reached by toggling CTRL pins, on the
// zqe through MDIC) and fiber ports; a 64-word Microwire EEPROM; the zqd's
// TBI compatibility workaround for copper links at 1000 Mb/s.
#pragma once

#include "shared/lumo/lumo_hw.h"

void lumo_init_function_pointers_zqd(lumo_hw* hw);

s32 lumo_init_mac_params_zqd(lumo_hw* hw);
s32 lumo_init_nvm_params_zqd(lumo_hw* hw);
s32 lumo_init_phy_params_zqd(lumo_hw* hw);

// ---- TBI compatibility (zqd only) ----
void lumo_set_tbi_compatibility_zqd(lumo_hw* hw, bool state);
bool lumo_tbi_compatibility_enabled_zqd(lumo_hw* hw);
void lumo_set_tbi_sbp_zqd(lumo_hw* hw, bool state);
bool lumo_tbi_sbp_enabled_zqd(lumo_hw* hw);
void lumo_disable_init_phy_zqd(lumo_hw* hw, bool disable);
// Counts one frame received under TBI compatibility again as a good frame
// one byte shorter, in module 0's statistics layout (64-bit counters).
void lumo_tbi_adjust_stats_zqd(lumo_hw* hw, u64* stats, u32 frame_len, const u8* mac_addr, u32 max_frame_size);

// ---- Bit-banged PHY access (zqd) ----
void lumo_shift_out_mdi_bits_zqd(lumo_hw* hw, u32 data, u16 count);
void lumo_raise_mdi_clk_zqd(lumo_hw* hw, u32* ctrl);
void lumo_lower_mdi_clk_zqd(lumo_hw* hw, u32* ctrl);
s32 lumo_read_phy_reg_zqd(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_zqd(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_phy_hw_reset_zqd(lumo_hw* hw);

// ---- Link ----
s32 lumo_setup_link_zqd(lumo_hw* hw);
s32 lumo_setup_copper_link_zqd(lumo_hw* hw);
s32 lumo_setup_fiber_link_zqd(lumo_hw* hw);
s32 lumo_check_for_copper_link_zqd(lumo_hw* hw);
s32 lumo_check_for_fiber_link_zqd(lumo_hw* hw);
s32 lumo_config_mac_to_phy_zqd(lumo_hw* hw);
s32 lumo_phy_force_speed_duplex_zqd(lumo_hw* hw);
s32 lumo_polarity_reversal_workaround_zqd(lumo_hw* hw);

// ---- MAC ----
s32 lumo_init_hw_zqd(lumo_hw* hw);
s32 lumo_reset_hw_zqd(lumo_hw* hw);
void lumo_write_vfta_zqd(lumo_hw* hw, u32 index, u32 value);
s32 lumo_led_on_zqd(lumo_hw* hw);
s32 lumo_led_off_zqd(lumo_hw* hw);
void lumo_clear_hw_cntrs_zqd(lumo_hw* hw);
