// Set-up of the gigabit shared code and the wrappers through which callers
// invoke the operation tables of lumo_hw.
#pragma once

#include "shared/lumo/lumo_hw.h"

// ---- Set-up ----

// Recognises the controller and fills the four tables; with init_device
// also runs slot 0 of each (MAC, NVM, PHY, mailbox parameters).
s32 lumo_setup_init_funcs(lumo_hw* hw, bool init_device);
// mac.type from device_id: 0, or -5 (mac.type untouched) for an unknown identifier.
s32 lumo_set_mac_type(lumo_hw* hw);

// One row of the device-identifier table.
struct lumo_device_row {
    u16 device_id;
    u32 mac_type;  // lumo_mac_type
};
extern const lumo_device_row Global_LumoDeviceTable[];
extern const u32 Global_LumoDeviceTableRows;

s32 lumo_init_mac_params(lumo_hw* hw);
s32 lumo_init_nvm_params(lumo_hw* hw);
s32 lumo_init_phy_params(lumo_hw* hw);
s32 lumo_init_mbx_params(lumo_hw* hw);

void lumo_init_mac_ops_generic(lumo_hw* hw);
void lumo_init_nvm_ops_generic(lumo_hw* hw);
void lumo_init_mbx_ops_generic(lumo_hw* hw);

// ---- The do-nothing defaults ----

s32 lumo_null_ops_generic(lumo_hw* hw);
bool lumo_null_mng_mode(lumo_hw* hw);
s32 lumo_null_link_info(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_null_read_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_null_led_default(lumo_hw* hw, u16* data);
s32 lumo_null_write_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data);
s32 lumo_null_update_nvm(lumo_hw* hw);
s32 lumo_null_mbx_transact(lumo_hw* hw, u32* message, u16 size, u16 mbx_id);
s32 lumo_null_mbx_check_for_flag(lumo_hw* hw, u16 mbx_id);
void lumo_null_mac_generic(lumo_hw* hw);
void lumo_null_nvm_generic(lumo_hw* hw);
void lumo_null_write_vfta(lumo_hw* hw, u32 index, u32 value);
void lumo_null_update_mc(lumo_hw* hw, u8* addresses, u32 count);

// ---- MAC wrappers ----

s32 lumo_id_led_init(lumo_hw* hw);
s32 lumo_blink_led(lumo_hw* hw);
s32 lumo_check_for_link(lumo_hw* hw);
bool lumo_check_mng_mode(lumo_hw* hw);
s32 lumo_cleanup_led(lumo_hw* hw);
void lumo_clear_hw_cntrs(lumo_hw* hw);
void lumo_clear_vfta(lumo_hw* hw);
s32 lumo_get_bus_info(lumo_hw* hw);
s32 lumo_get_speed_and_duplex(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_led_on(lumo_hw* hw);
s32 lumo_led_off(lumo_hw* hw);
void lumo_update_mc_addr_list(lumo_hw* hw, u8* mc_addr_list, u32 mc_addr_count);
s32 lumo_reset_hw(lumo_hw* hw);
s32 lumo_init_hw(lumo_hw* hw);
void lumo_shutdown_fiber_serdes_link(lumo_hw* hw);
void lumo_power_up_fiber_serdes_link(lumo_hw* hw);
s32 lumo_setup_link(lumo_hw* hw);
s32 lumo_setup_led(lumo_hw* hw);
void lumo_write_vfta(lumo_hw* hw, u32 offset, u32 value);
void lumo_config_collision_dist(lumo_hw* hw);
void lumo_rar_set(lumo_hw* hw, u8* addr, u32 index);
s32 lumo_read_mac_addr(lumo_hw* hw);
s32 lumo_validate_mdi_setting(lumo_hw* hw);
void lumo_get_mac_addr(lumo_hw* hw, u8* addr);
s32 lumo_mng_host_if_write(lumo_hw* hw, u8* buffer, u16 length, u16 offset, u8* sum);
s32 lumo_mng_write_cmd_header(lumo_hw* hw, lumo_host_mng_command_header* hdr);
s32 lumo_mng_enable_host_if(lumo_hw* hw);
s32 lumo_wait_autoneg(lumo_hw* hw);

// ---- PHY wrappers ----

s32 lumo_acquire_phy(lumo_hw* hw);
s32 lumo_cfg_on_link_up(lumo_hw* hw);
s32 lumo_check_polarity(lumo_hw* hw);
s32 lumo_check_reset_block(lumo_hw* hw);
s32 lumo_phy_commit(lumo_hw* hw);
s32 lumo_get_cable_length(lumo_hw* hw);
s32 lumo_get_phy_info(lumo_hw* hw);
s32 lumo_read_phy_reg(lumo_hw* hw, u32 offset, u16* data);
void lumo_release_phy(lumo_hw* hw);
// The Dastrel interconnect's registers and the downshift check, by the
// generic functions.
s32 lumo_read_pqd_reg(lumo_hw* hw, u32 offset, u16* data);
s32 lumo_write_pqd_reg(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_check_downshift(lumo_hw* hw);
s32 lumo_phy_hw_reset(lumo_hw* hw);
s32 lumo_set_d0_lplu_state(lumo_hw* hw, bool active);
s32 lumo_set_d3_lplu_state(lumo_hw* hw, bool active);
s32 lumo_write_phy_reg(lumo_hw* hw, u32 offset, u16 data);
s32 lumo_power_up_phy(lumo_hw* hw);
void lumo_power_down_phy(lumo_hw* hw);

// ---- NVM wrappers ----

s32 lumo_read_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data);
void lumo_reload_nvm(lumo_hw* hw);
s32 lumo_update_nvm_checksum(lumo_hw* hw);
s32 lumo_validate_nvm_checksum(lumo_hw* hw);
s32 lumo_write_nvm(lumo_hw* hw, u16 offset, u16 words, u16* data);

// ---- Mailbox wrappers ----

// A size above mbx.size is cut to it.
s32 lumo_read_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id);
// A size above mbx.size is refused (-15) before the hardware is touched.
s32 lumo_write_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id);
s32 lumo_check_for_msg(lumo_hw* hw, u16 mbx_id);
s32 lumo_check_for_ack(lumo_hw* hw, u16 mbx_id);
s32 lumo_check_for_rst(lumo_hw* hw, u16 mbx_id);

// ---- Pass-through to the one generic implementation ----

s32 lumo_read_pba_num(lumo_hw* hw, u32* pba_num);
s32 lumo_read_pba_length(lumo_hw* hw, u32* pba_num_size);
s32 lumo_read_pba_string(lumo_hw* hw, u8* pba_num, u32 pba_num_size);
s32 lumo_write_8bit_ctrl_reg(lumo_hw* hw, u32 reg, u32 offset, u8 data);
u32 lumo_hash_mc_addr(lumo_hw* hw, u8* mc_addr);
s32 lumo_disable_pcie_master(lumo_hw* hw);
void lumo_update_adaptive(lumo_hw* hw);
void lumo_reset_adaptive(lumo_hw* hw);
