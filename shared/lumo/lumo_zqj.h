// The zqj controller family: MAC types 13 and 14 (zqj, zqk: PCI Express,
// copper, fiber or internal serdes, SPI EEPROM under the software
// semaphore) and 15 to 17 (zql, zqm, zqv: copper, an SPI EEPROM or a flash
// behind the MAC that the controller shadows, MDIO ownership through
// EXTCNF_CTRL).
#pragma once

#include "shared/lumo/lumo_hw.h"

// Serdes link states (mac.serdes_link_state).
#define LUMO_SERDES_LINK_DOWN 0
#define LUMO_SERDES_LINK_AUTONEG_PROGRESS 1
#define LUMO_SERDES_LINK_AUTONEG_COMPLETE 2
#define LUMO_SERDES_LINK_FORCED_UP 3

// Installs the family's parameter functions (slot 0 of MAC, NVM, PHY).
void lumo_init_function_pointers_zqj(lumo_hw* hw);

s32 lumo_init_mac_params_zqj(lumo_hw* hw);
s32 lumo_init_nvm_params_zqj(lumo_hw* hw);
s32 lumo_init_phy_params_zqj(lumo_hw* hw);

// ---- Semaphores ----
s32 lumo_get_hw_semaphore_zqj(lumo_hw* hw);  // SWSM: SMBI, then SWESMBI
void lumo_put_hw_semaphore_zqj(lumo_hw* hw);
// Keeps SWSM across several NVM accesses (the parts whose NVM ownership is
// SWSM and the EEPROM grant); a no-op with success elsewhere and while it is
// held already. *taken: this call took it, and its caller drops it.
s32 lumo_hold_nvm_semaphore_zqj(lumo_hw* hw, bool* taken);
void lumo_drop_nvm_semaphore_zqj(lumo_hw* hw);
s32 lumo_get_hw_semaphore_zql(lumo_hw* hw);  // MDIO ownership (EXTCNF_CTRL bit 5)
void lumo_put_hw_semaphore_zql(lumo_hw* hw);
s32 lumo_get_hw_semaphore_zqm(lumo_hw* hw);
void lumo_put_hw_semaphore_zqm(lumo_hw* hw);
s32 lumo_acquire_nvm_zqj(lumo_hw* hw);
void lumo_release_nvm_zqj(lumo_hw* hw);

// ---- MAC ----
s32 lumo_reset_hw_zqj(lumo_hw* hw);
s32 lumo_init_hw_zqj(lumo_hw* hw);
s32 lumo_get_cfg_done_zqj(lumo_hw* hw);
s32 lumo_check_for_serdes_link_zqj(lumo_hw* hw);
s32 lumo_setup_link_zqj(lumo_hw* hw);
s32 lumo_setup_copper_link_zqj(lumo_hw* hw);
s32 lumo_setup_fiber_serdes_link_zqj(lumo_hw* hw);
bool lumo_check_mng_mode_zqm(lumo_hw* hw);
s32 lumo_led_on_zqm(lumo_hw* hw);
void lumo_clear_vfta_zqj(lumo_hw* hw);
s32 lumo_read_mac_addr_zqj(lumo_hw* hw);
void lumo_clear_hw_cntrs_zqj(lumo_hw* hw);
bool lumo_get_laa_state_zqj(lumo_hw* hw);
void lumo_set_laa_state_zqj(lumo_hw* hw, bool state);

// ---- NVM ----
s32 lumo_write_nvm_zqj(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_update_nvm_checksum_zqj(lumo_hw* hw);
s32 lumo_validate_nvm_checksum_zqj(lumo_hw* hw);
s32 lumo_valid_led_default_zqj(lumo_hw* hw, u16* data);

// ---- PHY ----
s32 lumo_get_phy_id_zqj(lumo_hw* hw);
s32 lumo_set_d0_lplu_state_zqj(lumo_hw* hw, bool active);
void lumo_power_down_phy_copper_zqj(lumo_hw* hw);
bool lumo_check_phy_zqm(lumo_hw* hw);
