// The first 10-gigabit MAC generation (zrm): its table filler.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrm(mika_hw* hw);
