// The first 10-gigabit MAC generation (zrm): its table filler and its
// constants. The generation's own operations fill their slots when they
// exist; until then those slots stay empty.
#include "shared/mika/mika_zrm.h"

#include "shared/mika/mika_common.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_phy.h"

s32 mika_init_ops_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_init_phy_ops_generic(hw);
    mika_init_ops_generic(hw);
    mika_mac_operations* mac = &hw->mac.ops;
    // Slots the generation answers with its own operations.
    mac->start_hw = nullptr;
    mac->set_lan_id = nullptr;
    mac->fc_enable = nullptr;
    hw->mac.mcft_size = 128;
    hw->mac.vft_size = 128;
    hw->mac.num_rar_entries = 16;
    hw->mac.rx_pb_size = 512;
    hw->mac.max_tx_queues = 32;
    hw->mac.max_rx_queues = 64;
    return 0;
}
