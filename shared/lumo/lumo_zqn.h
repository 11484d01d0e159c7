// The zqn controller family: MAC types 24 to 27 (zqn, zqp, zqu, zqx), PCI
// Express with several ports, an internal copper PHY, an external PHY
// behind SGMII (on MDIO or I2C), or a serdes or 1000BASE-KX link through
// the PCS. Every NVM and PHY access goes through SW_FW_SYNC.
#pragma once

#include "shared/lumo/lumo_hw.h"

// Installs the family's parameter functions (slot 0 of MAC, NVM, PHY).
void lumo_init_function_pointers_zqn(lumo_hw* hw);

// ---- MAC and NVM ----
s32 lumo_init_mac_params_zqn(lumo_hw* hw);
s32 lumo_init_nvm_params_zqn(lumo_hw* hw);
s32 lumo_acquire_swfw_sync_zqn(lumo_hw* hw, u16 mask);
void lumo_release_swfw_sync_zqn(lumo_hw* hw, u16 mask);
s32 lumo_acquire_nvm_zqn(lumo_hw* hw);
void lumo_release_nvm_zqn(lumo_hw* hw);
bool lumo_sgmii_active_zqn(lumo_hw* hw);
s32 lumo_set_pcie_completion_timeout(lumo_hw* hw);
s32 lumo_reset_hw_zqn(lumo_hw* hw);
s32 lumo_reset_init_script_zqn(lumo_hw* hw);
s32 lumo_reset_hw_zqu(lumo_hw* hw);
s32 lumo_reset_mdicnfg_zqu(lumo_hw* hw);
s32 lumo_init_hw_zqn(lumo_hw* hw);
s32 lumo_setup_serdes_link_zqn(lumo_hw* hw);
s32 lumo_setup_copper_link_zqn(lumo_hw* hw);
s32 lumo_get_pcs_speed_and_duplex_zqn(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_check_for_link_zqn(lumo_hw* hw);
s32 lumo_get_link_up_info_zqn(lumo_hw* hw, u16* speed, u16* duplex);
void lumo_power_up_serdes_link_zqn(lumo_hw* hw);
void lumo_shutdown_serdes_link_zqn(lumo_hw* hw);
void lumo_config_collision_dist_zqn(lumo_hw* hw);
s32 lumo_valid_led_default_zqn(lumo_hw* hw, u16* data);
s32 lumo_read_mac_addr_zqn(lumo_hw* hw);
void lumo_clear_hw_cntrs_zqn(lumo_hw* hw);
s32 lumo_set_eee_zqx(lumo_hw* hw);
void lumo_poolq_set_replication_pf(lumo_hw* hw, bool enable);
void lumo_poolq_set_loopback_pf(lumo_hw* hw, bool enable);
void lumo_rx_fifo_flush_zqn(lumo_hw* hw);
u16 lumo_rxpbs_adjust_zqu(u32 code);

// ---- PHY ----
s32 lumo_init_phy_params_zqn(lumo_hw* hw);
bool lumo_sgmii_uses_mdio_zqn(lumo_hw* hw);
s32 lumo_acquire_phy_zqn(lumo_hw* hw);
void lumo_release_phy_zqn(lumo_hw* hw);
s32 lumo_read_phy_reg_zqu(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_zqu(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_read_phy_reg_sgmii_zqn(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_phy_reg_sgmii_zqn(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_phy_hw_reset_sgmii_zqn(lumo_hw* hw);
s32 lumo_get_cfg_done_zqn(lumo_hw* hw);
s32 lumo_set_d0_lplu_state_zqn(lumo_hw* hw, bool active);
void lumo_power_down_phy_copper_zqn(lumo_hw* hw);
