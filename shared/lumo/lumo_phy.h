// The PHY operation table's defaults and the generic waits the MAC table's
// defaults need. The PHY accessors and PHY models come with their families.
#pragma once

#include "shared/lumo/lumo_hw.h"

void lumo_init_phy_ops_generic(lumo_hw* hw);
s32 lumo_null_read_reg(lumo_hw* hw, u32 reg, u16* data);
s32 lumo_null_write_reg(lumo_hw* hw, u32 reg, u16 data);
s32 lumo_null_lplu_state(lumo_hw* hw, bool active);
void lumo_null_phy_generic(lumo_hw* hw);

// Waits for auto-negotiation (PHY status register bit 5), 45 x 100 ms at
// most; the result is the last register read's.
s32 lumo_wait_autoneg_generic(lumo_hw* hw);
