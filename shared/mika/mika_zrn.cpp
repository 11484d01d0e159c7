// The second 10-gigabit MAC generation (zrn): its table filler and its
// constants. The generation's own operations fill their slots when they
// exist; until then those slots stay empty.
#include "shared/mika/mika_zrn.h"

#include "shared/mika/mika_api.h"
#include "shared/mika/mika_common.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_phy.h"

u32 mika_get_media_type_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    switch (hw->phy.type) {
    case phy_tn:
    case phy_cu_b:
    case phy_cu_unknown:
        return mika_media_type_copper;
    default:
        break;
    }
    switch (hw->device_id) {
    case 0x10D8:
    case 0x10F7:
    case 0x10F8:
    case 0x10FC:
    case 0x1514:
    case 0x1517:
    case 0x152A:
        return mika_media_type_backplane;
    case 0x10F9:
        return mika_media_type_cx4;
    case 0x10FA:
    case 0x151C:
        return mika_media_type_copper;
    case 0x10FB:
    case 0x1507:
    case 0x1529:
    case 0xF0C4:
        return mika_media_type_fiber;
    default:
        return mika_media_type_unknown;
    }
}

// A PHY on MDIO, else the SFP+ module decides; a port with neither has no PHY.
s32 mika_identify_phy_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    s32 status = mika_identify_phy_generic(hw);
    if (status != 0) {
        status = mika_identify_sfp_module_generic(hw);
    }
    if (hw->phy.type == phy_unknown) {
        hw->phy.type = phy_none;
        status = 0;
    }
    if (hw->phy.type == phy_sfp_unsupported) {
        status = MIKA_ERR_SFP_NOT_SUPPORTED;
    }
    return status;
}

s32 mika_get_device_caps_zrn(mika_hw* hw, u16* caps) {
    MIKA_DEBUG_FUNC();
    mika_read_eeprom(hw, MIKA_DEVICE_CAPS, caps);
    return 0;
}

s32 mika_init_ops_zrn(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_init_phy_ops_generic(hw);
    mika_init_ops_generic(hw);
    mika_mac_operations* mac = &hw->mac.ops;
    // Slots the generation answers with its own operations.
    mac->start_hw = nullptr;
    mac->enable_rx_dma = nullptr;
    mac->get_media_type = mika_get_media_type_zrn;
    mac->get_device_caps = mika_get_device_caps_zrn;
    hw->phy.ops.identify = mika_identify_phy_zrn;
    // Shared operations the first generation does not have.
    mac->get_san_mac_addr = mika_get_san_mac_addr_generic;
    mac->set_san_mac_addr = mika_set_san_mac_addr_generic;
    mac->get_wwn_prefix = mika_get_wwn_prefix_generic;
    mac->get_fcoe_boot_status = mika_get_fcoe_boot_status_generic;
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
    hw->mac.rx_pb_size = 512;
    hw->mac.max_tx_queues = 128;
    hw->mac.max_rx_queues = 128;
    hw->mac.max_msix_vectors = mika_get_pcie_msix_count_generic(hw);
    // Fixed 1 Gb/s operation and a slow reset.
    hw->mac.restricted_device = hw->device_id == 0xF0C4;
    return 0;
}
