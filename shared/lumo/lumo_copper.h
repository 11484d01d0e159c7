// Copper link set-up and the operations that differ per PHY model:
// auto-negotiation or forced speed and duplex, the advertisement, the
// model programming done before link set-up (m88, Ptg), link polling,
// polarity, downshift, cable length, the PHY information query and
// low-power link-up in D3.
#pragma once

#include "shared/lumo/lumo_hw.h"

// Read-modify-write of one PHY register through the table: bits `clear`
// off, then bits `set` on.
s32 lumo_phy_update(lumo_hw* hw, u32 reg, u16 clear, u16 set);

s32 lumo_setup_copper_link_generic(lumo_hw* hw);
s32 lumo_copper_link_autoneg(lumo_hw* hw);
s32 lumo_phy_setup_autoneg(lumo_hw* hw);
// Polls PHY status bit 2 `iterations` times, `usec_interval` apart; *link
// tells whether it was seen (left alone without a read slot).
s32 lumo_phy_has_link_generic(lumo_hw* hw, u32 iterations, u32 usec_interval, u8* link);

s32 lumo_copper_link_setup_m88(lumo_hw* hw);
s32 lumo_copper_link_setup_ptg(lumo_hw* hw);
s32 lumo_copper_link_setup_m88_gen2(lumo_hw* hw);
s32 lumo_copper_link_setup_zqr(lumo_hw* hw);

void lumo_phy_force_speed_duplex_setup(lumo_hw* hw, u16* phy_ctrl);
s32 lumo_phy_force_speed_duplex_m88(lumo_hw* hw);
s32 lumo_phy_force_speed_duplex_ptg(lumo_hw* hw);
s32 lumo_phy_force_speed_duplex_pkf(lumo_hw* hw);
s32 lumo_phy_force_speed_duplex_zqr(lumo_hw* hw);

s32 lumo_check_polarity_m88(lumo_hw* hw);
s32 lumo_check_polarity_ptg(lumo_hw* hw);
s32 lumo_check_polarity_pkf(lumo_hw* hw);
s32 lumo_check_polarity_zqr(lumo_hw* hw);
s32 lumo_check_downshift_generic(lumo_hw* hw);

s32 lumo_get_cable_length_m88(lumo_hw* hw);
s32 lumo_get_cable_length_ptg_2(lumo_hw* hw);
// 0x01410C90: page 5 register 26's cable class; 0x01410DC0: page 7's
// distance of this port and its units; the saved page is written back.
s32 lumo_get_cable_length_m88_gen2(lumo_hw* hw);
s32 lumo_get_cable_length_zqr(lumo_hw* hw);

s32 lumo_get_phy_info_m88(lumo_hw* hw);
s32 lumo_get_phy_info_ptg(lumo_hw* hw);
s32 lumo_get_phy_info_zqr(lumo_hw* hw);
s32 lumo_get_phy_info_pkf(lumo_hw* hw);

// The Ptg_3's fixed initialisation writes; always 0.
s32 lumo_phy_init_script_ptg3(lumo_hw* hw);
// pqb: with register 17 & 0xCC00 == 0x8C00 outside loopback, 200 ms, then
// 0x0404 and 0x0400 to page 776 register 16.
s32 lumo_link_stall_workaround_pqb(lumo_hw* hw);

s32 lumo_set_d3_lplu_state_generic(lumo_hw* hw, bool active);

extern const u16 lumo_m88_cable_length_table[7];
extern const u16 lumo_ptg_2_cable_length_table[113];
