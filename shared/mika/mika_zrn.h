// The second 10-gigabit MAC generation (zrn): its table filler and its
// own operations.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrn(mika_hw* hw);
u32 mika_get_media_type_zrn(mika_hw* hw);
s32 mika_identify_phy_zrn(mika_hw* hw);
s32 mika_get_device_caps_zrn(mika_hw* hw, u16* caps);
s32 mika_setup_sfp_modules_zrn(mika_hw* hw);
s32 mika_reset_hw_zrn(mika_hw* hw);
s32 mika_start_hw_rev_1_zrn(mika_hw* hw);
s32 mika_start_hw_rev_0_zrn(mika_hw* hw);
void mika_enable_relaxed_ordering_zrn(mika_hw* hw);
s32 mika_enable_rx_dma_zrn(mika_hw* hw, u32 rxctrl);
s32 mika_read_analog_reg8_zrn(mika_hw* hw, u32 reg, u8* value);
s32 mika_write_analog_reg8_zrn(mika_hw* hw, u32 reg, u8 value);
s32 mika_verify_fw_version_zrn(mika_hw* hw);
s32 mika_init_phy_ops_zrn(mika_hw* hw);
void mika_init_mac_link_ops_zrn(mika_hw* hw);
u32 mika_get_supported_physical_layer_zrn(mika_hw* hw);
s32 mika_get_link_capabilities_zrn(mika_hw* hw, u32* speed, bool* autoneg);
s32 mika_setup_mac_link_zrn(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_setup_mac_link_kelvane(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_setup_mac_link_multispeed_fiber(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_setup_copper_link_zrn(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_start_mac_link_zrn(mika_hw* hw, bool wait);
void mika_disable_tx_laser_multispeed_fiber(mika_hw* hw);
void mika_enable_tx_laser_multispeed_fiber(mika_hw* hw);
void mika_flap_tx_laser_multispeed_fiber(mika_hw* hw);
