// The third 10-gigabit MAC generation (zrp): its table filler.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrp(mika_hw* hw);
u32 mika_get_media_type_zrp(mika_hw* hw);
