// The second 10-gigabit MAC generation (zrn): its table filler.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_zrn(mika_hw* hw);
