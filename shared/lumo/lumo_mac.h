// Generic MAC operations: receive addresses, the multicast and VLAN tables,
// bus information, the identification LED, PCI Express master control,
// adaptive inter-frame spacing, the statistics clear and small register
// procedures.
#pragma once

#include "shared/lumo/lumo_hw.h"

// ---- Receive addresses ----
void lumo_rar_set_generic(lumo_hw* hw, u8* addr, u32 index);
void lumo_get_mac_addr_generic(lumo_hw* hw, u8* addr);
s32 lumo_read_mac_addr_generic(lumo_hw* hw);
s32 lumo_check_alt_mac_addr_generic(lumo_hw* hw);
void lumo_init_rx_addrs_generic(lumo_hw* hw, u16 rar_count);

// ---- Multicast and VLAN tables ----
u32 lumo_hash_mc_addr_generic(lumo_hw* hw, u8* mc_addr);
void lumo_update_mc_addr_list_generic(lumo_hw* hw, u8* mc_addr_list, u32 mc_addr_count);
void lumo_write_vfta_generic(lumo_hw* hw, u32 offset, u32 value);
void lumo_clear_vfta_generic(lumo_hw* hw);

// ---- Bus ----
s32 lumo_get_bus_info_pci_generic(lumo_hw* hw);
s32 lumo_get_bus_info_pcie_generic(lumo_hw* hw);
void lumo_set_lan_id_multi_port_pcie(lumo_hw* hw);
void lumo_set_lan_id_multi_port_pci(lumo_hw* hw);
void lumo_set_lan_id_single_port(lumo_hw* hw);
void lumo_pcix_mmrbc_workaround_generic(lumo_hw* hw);

// ---- LEDs ----
s32 lumo_valid_led_default_generic(lumo_hw* hw, u16* data);
s32 lumo_id_led_init_generic(lumo_hw* hw);
s32 lumo_setup_led_generic(lumo_hw* hw);
s32 lumo_cleanup_led_generic(lumo_hw* hw);
s32 lumo_blink_led_generic(lumo_hw* hw);
s32 lumo_led_on_generic(lumo_hw* hw);
s32 lumo_led_off_generic(lumo_hw* hw);

// ---- PCI Express master ----
s32 lumo_disable_pcie_master_generic(lumo_hw* hw);
s32 lumo_enable_pcie_master_generic(lumo_hw* hw);
void lumo_set_pcie_no_snoop_generic(lumo_hw* hw, u32 no_snoop);

// ---- Adaptive IFS ----
void lumo_reset_adaptive_generic(lumo_hw* hw);
void lumo_update_adaptive_generic(lumo_hw* hw);

// ---- Statistics, small procedures ----
s32 lumo_clear_hw_cntrs_base_generic(lumo_hw* hw);
s32 lumo_write_8bit_ctrl_reg_generic(lumo_hw* hw, u32 reg, u32 offset, u8 data);
s32 lumo_stop_adapter(lumo_hw* hw, u8* stopped);
s32 lumo_validate_mdi_setting_generic(lumo_hw* hw);
// The collision distance of the transmit unit (63 byte times).
void lumo_config_collision_dist_generic(lumo_hw* hw);

// The 37 statistics registers the base clear reads, in order.
extern const u32 Global_LumoBaseStatisticsRegisters[37];
