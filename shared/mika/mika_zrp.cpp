// The third 10-gigabit MAC generation (zrp): its table filler and its
// constants. It keeps the second generation's shared operations; its own
// EEPROM access, semaphores and link operations fill their slots when they
// exist, and until then those slots stay empty.
#include "shared/mika/mika_zrp.h"

#include "shared/mika/mika_common.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_phy.h"

// The third generation's ports are copper.
u32 mika_get_media_type_zrp(mika_hw*) {
    MIKA_DEBUG_FUNC();
    return mika_media_type_copper;
}

s32 mika_init_ops_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_init_phy_ops_generic(hw);
    mika_init_ops_generic(hw);
    mika_mac_operations* mac = &hw->mac.ops;
    // Slots the generation answers with its own operations.
    mac->acquire_swfw_sync = nullptr;
    mac->release_swfw_sync = nullptr;
    hw->phy.ops.init = mika_init_phy_ops_generic;
    mac->get_media_type = mika_get_media_type_zrp;
    mika_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->init_params = nullptr;
    eeprom->read = nullptr;
    eeprom->write = nullptr;
    eeprom->update_checksum = nullptr;
    eeprom->calc_checksum = nullptr;
    // The second generation's shared operations.
    mac->get_san_mac_addr = mika_get_san_mac_addr_generic;
    mac->set_san_mac_addr = mika_set_san_mac_addr_generic;
    mac->check_link = mika_check_mac_link_generic;
    mac->insert_mac_addr = mika_insert_mac_addr_generic;
    mac->set_poolq = mika_set_poolq_generic;
    mac->clear_poolq = mika_clear_poolq_generic;
    mac->clear_vfta = mika_clear_vfta_generic;
    mac->set_vfta = mika_set_vfta_generic;
    mac->init_uta_tables = mika_init_uta_tables_generic;
    hw->mac.mcft_size = 128;
    hw->mac.vft_size = 128;
    hw->mac.num_rar_entries = 128;
    hw->mac.rar_highwater = 1;
    hw->mac.rx_pb_size = 384;
    hw->mac.max_tx_queues = 128;
    hw->mac.max_rx_queues = 128;
    hw->mac.max_msix_vectors = mika_get_pcie_msix_count_generic(hw);
    hw->mac.restricted_device = hw->device_id == 0xF0C2;
    return 0;
}
