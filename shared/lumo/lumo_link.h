// Generic link set-up and flow control: the flow-control mode (asked for
// or from the NVM), the pause-frame registers, auto-negotiation of fiber
// and internal-serdes ports through the transmit configuration word, the
// link checks of copper, fiber and serdes ports, and flow control resolved
// after link-up.
#pragma once

#include "shared/lumo/lumo_hw.h"

s32 lumo_setup_link_generic(lumo_hw* hw);
s32 lumo_set_default_fc_generic(lumo_hw* hw);
s32 lumo_set_fc_watermarks_generic(lumo_hw* hw);
s32 lumo_commit_fc_settings_generic(lumo_hw* hw);
s32 lumo_force_mac_fc_generic(lumo_hw* hw);
s32 lumo_force_mac_fc(lumo_hw* hw);
s32 lumo_config_fc_after_link_up_generic(lumo_hw* hw);

s32 lumo_setup_fiber_serdes_link_generic(lumo_hw* hw);
s32 lumo_poll_fiber_serdes_link_generic(lumo_hw* hw);
// The fiber and serdes link checks' two moves: no /C/ with light, so the
// link is forced up with full duplex (then the flow control); /C/ while
// forced, so negotiation takes over again. `caller` names the check in
// the messages.
s32 lumo_force_fiber_serdes_link(lumo_hw* hw, u32 ctrl, const char* caller);
void lumo_unforce_fiber_serdes_link(lumo_hw* hw, u32 ctrl, const char* caller);

s32 lumo_check_for_copper_link_generic(lumo_hw* hw);
s32 lumo_check_for_fiber_link_generic(lumo_hw* hw);
s32 lumo_check_for_serdes_link_generic(lumo_hw* hw);

// Speed in Mb/s (10, 100, 1000); duplex 1 half, 2 full.
s32 lumo_get_speed_and_duplex_copper_generic(lumo_hw* hw, u16* speed, u16* duplex);
s32 lumo_get_speed_and_duplex_fiber_serdes_generic(lumo_hw* hw, u16* speed, u16* duplex);

#define LUMO_HALF_DUPLEX 1
#define LUMO_FULL_DUPLEX 2
