// The first 10-gigabit MAC generation (zrm): its table filler and its
// constants. The generation's own operations fill their slots when they
// exist; until then those slots stay empty.
#include "shared/mika/mika_zrm.h"

#include "shared/mika/mika_common.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_phy.h"

u32 mika_get_media_type_zrm(mika_hw* hw) {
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
    case 0x10B6:
    case 0x1508:
        return mika_media_type_backplane;
    case 0x10C6:
    case 0x10C7:
    case 0x10DB:
    case 0x10E1:
    case 0x10F1:
    case 0x10F4:
        return mika_media_type_fiber;
    case 0x10DD:
    case 0x10EC:
        return mika_media_type_cx4;
    case 0x10C8:
    case 0x150B:
        return mika_media_type_copper;
    default:
        return mika_media_type_unknown;
    }
}

// The module's EEPROM through the SFP+ PHY, which reads it for the host.
s32 mika_read_i2c_eeprom_zrm(mika_hw* hw, u8 offset, u8* value) {
    MIKA_DEBUG_FUNC();
    if (hw->phy.type != phy_nl) {
        return MIKA_ERR_PHY;
    }
    hw->phy.ops.write_reg(hw, 0xC30A, 1, static_cast<u16>(0xA100u | offset));
    u16 status = 0;
    for (u32 i = 0; i < 100; i++) {
        hw->phy.ops.read_reg(hw, 0xC30C, 1, &status);
        if ((status & 0x3u) != 0x3u) {
            break;
        }
        mika_msec_delay(10);
    }
    if ((status & 0x3u) != 0x1u) {
        MIKA_DEBUG_OUT("%s: EEPROM read did not pass.\n");
        return MIKA_ERR_SFP_NOT_PRESENT;
    }
    u16 data = 0;
    hw->phy.ops.read_reg(hw, 0xC30B, 1, &data);
    *value = static_cast<u8>(data >> 8);
    return 0;
}

s32 mika_init_ops_zrm(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_init_phy_ops_generic(hw);
    mika_init_ops_generic(hw);
    mika_mac_operations* mac = &hw->mac.ops;
    // Slots the generation answers with its own operations.
    mac->start_hw = nullptr;
    mac->set_lan_id = nullptr;
    mac->fc_enable = nullptr;
    mac->get_media_type = mika_get_media_type_zrm;
    hw->phy.ops.read_i2c_eeprom = mika_read_i2c_eeprom_zrm;
    hw->mac.mcft_size = 128;
    hw->mac.vft_size = 128;
    hw->mac.num_rar_entries = 16;
    hw->mac.rx_pb_size = 512;
    hw->mac.max_tx_queues = 32;
    hw->mac.max_rx_queues = 64;
    return 0;
}
