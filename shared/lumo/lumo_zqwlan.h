// The zqwlan controller (MAC type 18): the dual-port PCI Express controller
// of a server chipset, with a pqe copper PHY (paged through register 22,
// or 29 for registers 30-31) coupled over the Dastrel interconnect, or an
// internal serdes; an SPI EEPROM read through EERD; the PHY, NVM and MAC
// registers shared with the chipset's firmware under SW_FW_SYNC.
#pragma once

#include "shared/lumo/lumo_hw.h"

void lumo_init_function_pointers_zqwlan(lumo_hw* hw);

s32 lumo_init_mac_params_zqwlan(lumo_hw* hw);
s32 lumo_init_nvm_params_zqwlan(lumo_hw* hw);
s32 lumo_init_phy_params_zqwlan(lumo_hw* hw);

// ---- Resources in SW_FW_SYNC ----
#define LUMO_SWFW_EEP_SM 0x1u
#define LUMO_SWFW_PHY0_SM 0x2u
#define LUMO_SWFW_PHY1_SM 0x4u
#define LUMO_SWFW_MAC_CSR_SM 0x8u
s32 lumo_acquire_swfw_sync_zqwlan(lumo_hw* hw, u16 mask);
s32 lumo_release_swfw_sync_zqwlan(lumo_hw* hw, u16 mask);
s32 lumo_acquire_phy_zqwlan(lumo_hw* hw);
s32 lumo_release_phy_zqwlan(lumo_hw* hw);
s32 lumo_acquire_mac_csr_zqwlan(lumo_hw* hw);
s32 lumo_release_mac_csr_zqwlan(lumo_hw* hw);
s32 lumo_acquire_nvm_zqwlan(lumo_hw* hw);
s32 lumo_release_nvm_zqwlan(lumo_hw* hw);

// ---- PHY and Dastrel access ----
s32 lumo_read_phy_reg_pqe_zqwlan(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_pqe_zqwlan(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_read_pqd_reg_zqwlan(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_pqd_reg_zqwlan(lumo_hw* hw, u32 offset, u16 data);

// ---- Link, PHY, MAC ----
s32 lumo_setup_copper_link_zqwlan(lumo_hw* hw);
s32 lumo_cfg_on_link_up_zqwlan(lumo_hw* hw);
s32 lumo_phy_force_speed_duplex_zqwlan(lumo_hw* hw);
s32 lumo_get_cable_length_zqwlan(lumo_hw* hw);
s32 lumo_get_cfg_done_zqwlan(lumo_hw* hw);
s32 lumo_get_link_up_info_zqwlan(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_reset_hw_zqwlan(lumo_hw* hw);
s32 lumo_init_hw_zqwlan(lumo_hw* hw);
s32 lumo_read_mac_addr_zqwlan(lumo_hw* hw);
// Words at 0x19 and 0x1B get their fixed bits in the caller's buffer first.
s32 lumo_write_nvm_zqwlan(lumo_hw* hw, u16 offset, u16 words, u16* data);
void lumo_clear_hw_cntrs_zqwlan(lumo_hw* hw);
void lumo_power_down_phy_copper_zqwlan(lumo_hw* hw);

extern const u16 lumo_pqe_cable_length_table[11];
