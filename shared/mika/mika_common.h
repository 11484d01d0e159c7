// The operations the three 10-gigabit MAC generations share: adapter start
// and stop, bus-master shutdown, statistics clearing, bus information, the
// station address, the receive address registers and their pools, the
// multicast, VLAN and unicast tables, the LEDs, pause flow control and the
// MAC link check; and the EEPROM of the first two generations: word reads
// through the hardware, the bit-banged SPI part, the semaphores that guard
// it, the section checksum and the readers of the part number, the SAN
// address, the world-wide names and the FCoE boot setting.
#pragma once

#include "shared/mika/mika_hw.h"

// ---- Set-up ----

s32 mika_init_ops_generic(mika_hw* hw);
s32 mika_init_hw_generic(mika_hw* hw);
s32 mika_start_hw_generic(mika_hw* hw);
s32 mika_clear_hw_cntrs_generic(mika_hw* hw);
s32 mika_get_mac_addr_generic(mika_hw* hw, u8* addr);
s32 mika_stop_adapter_generic(mika_hw* hw);
s32 mika_disable_pcie_master(mika_hw* hw);
s32 mika_get_bus_info_generic(mika_hw* hw);
void mika_set_lan_id_multi_port_pcie(mika_hw* hw);
u32 mika_get_pcie_msix_count_generic(mika_hw* hw);
s32 mika_validate_mac_addr(const u8* addr);
s32 mika_enable_rx_dma_generic(mika_hw* hw, u32 rxctrl);

// ---- Receive addresses, pools, multicast, VLAN, unicast table ----

s32 mika_set_rar_generic(mika_hw* hw, u32 index, const u8* addr, u32 pool, u32 enable);
s32 mika_clear_rar_generic(mika_hw* hw, u32 index);
s32 mika_init_rx_addrs_generic(mika_hw* hw);
void mika_add_uc_addr(mika_hw* hw, const u8* addr, u32 pool);
s32 mika_update_uc_addr_list_generic(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next);
s32 mika_insert_mac_addr_generic(mika_hw* hw, const u8* addr, u32 pool);
s32 mika_update_mc_addr_list_generic(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next);
void mika_set_mta(mika_hw* hw, const u8* addr);
// The 12-bit vector of a multicast address under the filter type (the
// physical and the virtual function's lists share it).
u32 mika_mta_vector(mika_hw* hw, const u8* addr);
s32 mika_enable_mc_generic(mika_hw* hw);
s32 mika_disable_mc_generic(mika_hw* hw);
s32 mika_clear_vfta_generic(mika_hw* hw);
s32 mika_set_vfta_generic(mika_hw* hw, u32 vlan, u32 pool, bool on);
s32 mika_find_vlvf_slot(mika_hw* hw, u32 vlan);
s32 mika_init_uta_tables_generic(mika_hw* hw);
s32 mika_set_poolq_generic(mika_hw* hw, u32 index, u32 pool);
s32 mika_clear_poolq_generic(mika_hw* hw, u32 index, u32 pool);

// ---- LEDs ----

s32 mika_led_on_generic(mika_hw* hw, u32 index);
s32 mika_led_off_generic(mika_hw* hw, u32 index);
s32 mika_blink_led_start_generic(mika_hw* hw, u32 index);
s32 mika_blink_led_stop_generic(mika_hw* hw, u32 index);

// ---- Flow control and link ----

s32 mika_setup_fc(mika_hw* hw, s32 packet_buffer);
s32 mika_fc_enable_generic(mika_hw* hw, s32 packet_buffer);
s32 mika_fc_autoneg(mika_hw* hw);
s32 mika_negotiate_fc(mika_hw* hw, u32 adv, u32 lp, u32 adv_sym, u32 adv_asm, u32 lp_sym, u32 lp_asm);
s32 mika_device_supports_autoneg_fc(mika_hw* hw);
s32 mika_check_mac_link_generic(mika_hw* hw, u32* speed, bool* up, bool wait);

// ---- EEPROM ----

s32 mika_init_eeprom_params_generic(mika_hw* hw);
s32 mika_read_eerd_generic(mika_hw* hw, u16 offset, u16* data);
s32 mika_poll_eerd_eewr_done(mika_hw* hw, u32 which);
s32 mika_read_eeprom_bit_bang_generic(mika_hw* hw, u16 offset, u16* data);
s32 mika_write_eeprom_generic(mika_hw* hw, u16 offset, u16 data);
s32 mika_acquire_eeprom(mika_hw* hw);
void mika_release_eeprom(mika_hw* hw);
s32 mika_ready_eeprom(mika_hw* hw);
void mika_standby_eeprom(mika_hw* hw);
void mika_shift_out_eeprom_bits(mika_hw* hw, u16 data, u16 count);
u16 mika_shift_in_eeprom_bits(mika_hw* hw, u16 count);
void mika_raise_eeprom_clk(mika_hw* hw, u32* eec);
void mika_lower_eeprom_clk(mika_hw* hw, u32* eec);
s32 mika_get_eeprom_semaphore(mika_hw* hw);
void mika_release_eeprom_semaphore(mika_hw* hw);
s32 mika_acquire_swfw_sync(mika_hw* hw, u16 mask);
void mika_release_swfw_sync(mika_hw* hw, u16 mask);
u16 mika_calc_eeprom_checksum_generic(mika_hw* hw);
s32 mika_validate_eeprom_checksum_generic(mika_hw* hw, u16* checksum);
s32 mika_update_eeprom_checksum_generic(mika_hw* hw);
s32 mika_read_pba_num_generic(mika_hw* hw, u32* number);
s32 mika_read_pba_length_generic(mika_hw* hw, u32* length);
s32 mika_read_pba_string_generic(mika_hw* hw, u8* buffer, u32 size);
// The read's status (0 on success); the word is the block pointer.
s32 mika_get_san_mac_addr_offset(mika_hw* hw, u16* offset);
s32 mika_get_san_mac_addr_generic(mika_hw* hw, u8* addr);
s32 mika_set_san_mac_addr_generic(mika_hw* hw, const u8* addr);
s32 mika_get_wwn_prefix_generic(mika_hw* hw, u16* wwnn, u16* wwpn);
s32 mika_get_fcoe_boot_status_generic(mika_hw* hw, u16* status);
