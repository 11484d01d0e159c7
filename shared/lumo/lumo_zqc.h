// The zqc controller (MAC type 1, device 0x1000): the oldest gigabit MAC,
// fiber only, no PHY, a 64-word Microwire EEPROM and a register layout of
// its own, which the register glue translates.
#pragma once

#include "shared/lumo/lumo_hw.h"

// Installs the family's parameter functions (slot 0 of MAC, NVM, PHY).
void lumo_init_function_pointers_zqc(lumo_hw* hw);

s32 lumo_init_mac_params_zqc(lumo_hw* hw);
s32 lumo_init_nvm_params_zqc(lumo_hw* hw);
s32 lumo_init_phy_params_zqc(lumo_hw* hw);

s32 lumo_get_bus_info_zqc(lumo_hw* hw);
s32 lumo_read_mac_addr_zqc(lumo_hw* hw);
void lumo_rar_set_zqc(lumo_hw* hw, u8* address, u32 index);
s32 lumo_led_on_zqc(lumo_hw* hw);
s32 lumo_led_off_zqc(lumo_hw* hw);
void lumo_clear_hw_cntrs_zqc(lumo_hw* hw);
s32 lumo_setup_link_zqc(lumo_hw* hw);
s32 lumo_init_hw_zqc(lumo_hw* hw);
s32 lumo_reset_hw_zqc(lumo_hw* hw);
