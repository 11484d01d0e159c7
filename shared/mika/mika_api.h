// The 10-gigabit driver code as the rest of the system calls it: the
// generation switch, the table set-up and the wrappers that call the
// record's operation slots. A wrapper never calls an empty slot: it returns
// MIKA_NOT_IMPLEMENTED instead (0 for the media type and the physical
// layer; nothing for the operations without a result).
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_set_mac_type(mika_hw* hw);
s32 mika_init_shared_code(mika_hw* hw);

// ---- MAC table ----

s32 mika_init_hw(mika_hw* hw);
s32 mika_reset_hw(mika_hw* hw);
s32 mika_start_hw(mika_hw* hw);
s32 mika_clear_hw_cntrs(mika_hw* hw);
void mika_enable_relaxed_ordering(mika_hw* hw);
u32 mika_get_media_type(mika_hw* hw);
u32 mika_get_supported_physical_layer(mika_hw* hw);
s32 mika_get_mac_addr(mika_hw* hw, u8* addr);
s32 mika_get_san_mac_addr(mika_hw* hw, u8* addr);
s32 mika_set_san_mac_addr(mika_hw* hw, const u8* addr);
s32 mika_get_device_caps(mika_hw* hw, u16* caps);
s32 mika_get_wwn_prefix(mika_hw* hw, u16* wwnn, u16* wwpn);
s32 mika_get_fcoe_boot_status(mika_hw* hw, u16* status);
s32 mika_stop_adapter(mika_hw* hw);
s32 mika_get_bus_info(mika_hw* hw);
s32 mika_read_analog_reg8(mika_hw* hw, u32 reg, u8* value);
s32 mika_write_analog_reg8(mika_hw* hw, u32 reg, u8 value);
s32 mika_enable_rx_dma(mika_hw* hw, u32 rxctrl);
s32 mika_acquire_swfw_semaphore(mika_hw* hw, u16 mask);
void mika_release_swfw_semaphore(mika_hw* hw, u16 mask);
void mika_disable_tx_laser(mika_hw* hw);
void mika_enable_tx_laser(mika_hw* hw);
void mika_flap_tx_laser(mika_hw* hw);
s32 mika_setup_link(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_check_link(mika_hw* hw, u32* speed, bool* up, bool wait);
s32 mika_get_link_capabilities(mika_hw* hw, u32* speed, bool* autoneg);
s32 mika_led_on(mika_hw* hw, u32 index);
s32 mika_led_off(mika_hw* hw, u32 index);
s32 mika_blink_led_start(mika_hw* hw, u32 index);
s32 mika_blink_led_stop(mika_hw* hw, u32 index);
s32 mika_set_rar(mika_hw* hw, u32 index, u8* addr, u32 pool, u32 enable);
s32 mika_clear_rar(mika_hw* hw, u32 index);
s32 mika_insert_mac_addr(mika_hw* hw, u8* addr, u32 pool);
s32 mika_set_poolq(mika_hw* hw, u32 index, u32 pool);
s32 mika_clear_poolq(mika_hw* hw, u32 index, u32 pool);
s32 mika_init_rx_addrs(mika_hw* hw);
s32 mika_update_uc_addr_list(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next);
s32 mika_update_mc_addr_list(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next);
s32 mika_enable_mc(mika_hw* hw);
s32 mika_disable_mc(mika_hw* hw);
s32 mika_clear_vfta(mika_hw* hw);
s32 mika_set_vfta(mika_hw* hw, u32 vlan, u32 pool, bool on);
s32 mika_init_uta_tables(mika_hw* hw);
s32 mika_fc_enable(mika_hw* hw, s32 packet_buffer);

// ---- PHY table ----

s32 mika_identify_phy(mika_hw* hw);
s32 mika_reset_phy(mika_hw* hw);
s32 mika_read_phy_reg(mika_hw* hw, u32 reg, u32 mmd, u16* value);
s32 mika_write_phy_reg(mika_hw* hw, u32 reg, u32 mmd, u16 value);
s32 mika_get_phy_firmware_version(mika_hw* hw, u16* version);
s32 mika_setup_phy_link(mika_hw* hw);
s32 mika_setup_phy_link_speed(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_check_phy_link(mika_hw* hw, u32* speed, bool* up);
s32 mika_read_i2c_byte(mika_hw* hw, u8 offset, u8 device, u8* value);
s32 mika_write_i2c_byte(mika_hw* hw, u8 offset, u8 device, u8 value);
s32 mika_read_i2c_eeprom(mika_hw* hw, u8 offset, u8* value);
s32 mika_write_i2c_eeprom(mika_hw* hw, u8 offset, u8 value);

// ---- EEPROM table ----

s32 mika_init_eeprom_params(mika_hw* hw);
s32 mika_read_eeprom(mika_hw* hw, u16 offset, u16* data);
s32 mika_write_eeprom(mika_hw* hw, u16 offset, u16 data);
s32 mika_validate_eeprom_checksum(mika_hw* hw, u16* checksum);
s32 mika_update_eeprom_checksum(mika_hw* hw);

// ---- Without a slot ----

u32 mika_get_num_of_tx_queues(mika_hw* hw);
u32 mika_get_num_of_rx_queues(mika_hw* hw);
u32 mika_get_num_rx_addrs(mika_hw* hw);
s32 mika_read_pba_num(mika_hw* hw, u32* number);
s32 mika_read_pba_length(mika_hw* hw, u32* length);
s32 mika_read_pba_string(mika_hw* hw, u8* buffer, u32 size);
