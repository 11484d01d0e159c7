// The third 10-gigabit MAC generation (zrp): its table filler and its own
// operations (flash-backed NVM, its semaphores, link and reset).
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrp(mika_hw* hw);
u32 mika_get_media_type_zrp(mika_hw* hw);
u32 mika_get_supported_physical_layer_zrp(mika_hw* hw);
s32 mika_setup_mac_link_zrp(mika_hw* hw, u32 speed, bool autoneg, bool wait);
s32 mika_get_link_capabilities_zrp(mika_hw* hw, u32* speed, bool* autoneg);
s32 mika_reset_hw_zrp(mika_hw* hw);
s32 mika_get_swfw_sync_semaphore(mika_hw* hw);
void mika_release_swfw_sync_semaphore(mika_hw* hw);
s32 mika_acquire_swfw_sync_zrp(mika_hw* hw, u16 mask);
void mika_release_swfw_sync_zrp(mika_hw* hw, u16 mask);
s32 mika_init_eeprom_params_zrp(mika_hw* hw);
s32 mika_read_eerd_zrp(mika_hw* hw, u16 offset, u16* data);
s32 mika_write_eewr_zrp(mika_hw* hw, u16 offset, u16 data);
u16 mika_calc_eeprom_checksum_zrp(mika_hw* hw);
s32 mika_update_eeprom_checksum_zrp(mika_hw* hw);
s32 mika_update_flash_zrp(mika_hw* hw);
s32 mika_poll_flash_update_done_zrp(mika_hw* hw);
