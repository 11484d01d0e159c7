// The first 10-gigabit MAC generation (zrm): its table filler and its own
// operations (link through the KX4/1 Gb/s link-mode register, the SFP+ PHY,
// the four-bit VLAN and address pool tables, analog registers, flow
// control and the reset, ten-fold on revision 0).
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrm(mika_hw* hw);
u32 mika_get_media_type_zrm(mika_hw* hw);
s32 mika_read_i2c_eeprom_zrm(mika_hw* hw, u8 offset, u8* value);
u32 mika_get_pcie_msix_count_zrm(mika_hw* hw);
s32 mika_init_phy_ops_zrm(mika_hw* hw);
u32 mika_get_supported_physical_layer_zrm(mika_hw* hw);
s32 mika_get_link_capabilities_zrm(mika_hw* hw, u32* speed, bool* autoneg);
s32 mika_setup_mac_link_zrm(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_setup_copper_link_zrm(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_start_mac_link_zrm(mika_hw* hw, bool wait);
s32 mika_check_mac_link_zrm(mika_hw* hw, u32* speed, bool* up, bool wait);
s32 mika_validate_link_ready(mika_hw* hw);
s32 mika_reset_hw_zrm(mika_hw* hw);
s32 mika_reset_hw_rev_0_zrm(mika_hw* hw);
s32 mika_start_hw_zrm(mika_hw* hw);
void mika_set_pcie_completion_timeout(mika_hw* hw);
void mika_enable_relaxed_ordering_zrm(mika_hw* hw);
s32 mika_fc_enable_zrm(mika_hw* hw, s32 packet_buffer);
s32 mika_clear_vfta_zrm(mika_hw* hw);
s32 mika_set_vfta_zrm(mika_hw* hw, u32 vlan, u32 pool, bool on);
s32 mika_set_poolq_zrm(mika_hw* hw, u32 index, u32 pool);
s32 mika_clear_poolq_zrm(mika_hw* hw, u32 index, u32 pool);
s32 mika_read_analog_reg8_zrm(mika_hw* hw, u32 reg, u8* value);
s32 mika_write_analog_reg8_zrm(mika_hw* hw, u32 reg, u8 value);
void mika_set_lan_id_multi_port_pcie_zrm(mika_hw* hw);
