// The virtual function's MAC operations over the mailbox, and the map from
// a VF's register offsets to its parent's register file.
#pragma once

#include "shared/mika/mika_hw.h"

s32 mika_init_ops_vf(mika_hw* hw);
s32 mika_init_hw_vf(mika_hw* hw);
s32 mika_start_hw_vf(mika_hw* hw);
s32 mika_reset_hw_vf(mika_hw* hw);
s32 mika_stop_hw_vf(mika_hw* hw);
s32 mika_get_mac_addr_vf(mika_hw* hw, u8* addr);
s32 mika_set_rar_vf(mika_hw* hw, u32 index, const u8* addr, u32 pool, u32 enable);
s32 mika_update_mc_addr_list_vf(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next);
s32 mika_set_vfta_vf(mika_hw* hw, u32 vlan, u32 pool, bool on);
s32 mika_check_mac_link_vf(mika_hw* hw, u32* speed, bool* up, bool wait);
s32 mika_setup_mac_link_vf(mika_hw* hw, u32 speed, bool autoneg, bool wait);
u32 mika_get_num_of_tx_queues_vf(mika_hw* hw);
u32 mika_get_num_of_rx_queues_vf(mika_hw* hw);

// The parent's register that VF index `vf_index` reaches at VF offset
// `offset` (an offset the map does not name is returned unchanged).
u32 mika_virt_get_mac_register_offset(u32 offset, u32 vf_index);
