// The zqa, zqf and zqg controllers (MAC types 4 to 8): PCI and PCI-X ports
// with an m88 copper PHY, or a fiber or internal-serdes interface, and a
// Microwire EEPROM behind the grant. Types 6 and 8 add a PHY mode, the
// serdes amplitude and the VCO speed to their link set-up.
#pragma once

#include "shared/lumo/lumo_hw.h"

void lumo_init_function_pointers_zqa(lumo_hw* hw);

s32 lumo_init_mac_params_zqa(lumo_hw* hw);
s32 lumo_init_nvm_params_zqa(lumo_hw* hw);
s32 lumo_init_phy_params_zqa(lumo_hw* hw);

s32 lumo_reset_hw_zqa(lumo_hw* hw);
s32 lumo_init_hw_zqa(lumo_hw* hw);
s32 lumo_setup_copper_link_zqa(lumo_hw* hw);
s32 lumo_setup_fiber_serdes_link_zqa(lumo_hw* hw);
void lumo_clear_hw_cntrs_zqa(lumo_hw* hw);
s32 lumo_read_mac_addr_zqa(lumo_hw* hw);
void lumo_power_down_phy_copper_zqa(lumo_hw* hw);

// The steps of the type-6 and type-8 set-ups.
s32 lumo_set_phy_mode_zqa(lumo_hw* hw);
s32 lumo_adjust_serdes_amplitude_zqa(lumo_hw* hw);
s32 lumo_set_vco_speed_zqa(lumo_hw* hw);

// The 21 clear-on-read counters past the base set (zqa and zqb alike).
extern const u32 Global_LumoZqaCounters[21];
