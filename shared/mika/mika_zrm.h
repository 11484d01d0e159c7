// The first 10-gigabit MAC generation (zrm): its table filler.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrm(mika_hw* hw);
u32 mika_get_media_type_zrm(mika_hw* hw);
s32 mika_read_i2c_eeprom_zrm(mika_hw* hw, u8 offset, u8* value);
