// The second 10-gigabit MAC generation (zrn): its table filler.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrn(mika_hw* hw);
u32 mika_get_media_type_zrn(mika_hw* hw);
s32 mika_identify_phy_zrn(mika_hw* hw);
s32 mika_get_device_caps_zrn(mika_hw* hw, u16* caps);
