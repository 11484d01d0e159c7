// The generation switch and the wrappers of the 10-gigabit driver code.
#include "shared/mika/mika_api.h"

#include "shared/mika/mika_common.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_vf.h"
#include "shared/mika/mika_zrm.h"
#include "shared/mika/mika_zrn.h"
#include "shared/mika/mika_zrp.h"

// The device identifiers of each generation (the maker's vendor only).
static const struct {
    u16 device_id;
    u32 mac_type;
} Global_MikaDeviceTable[] = {
    {0x10B6, mika_mac_zrm}, {0x10C6, mika_mac_zrm},    {0x10C7, mika_mac_zrm},    {0x10C8, mika_mac_zrm},
    {0x10DB, mika_mac_zrm}, {0x10DD, mika_mac_zrm},    {0x10E1, mika_mac_zrm},    {0x10EC, mika_mac_zrm},
    {0x10F1, mika_mac_zrm}, {0x10F4, mika_mac_zrm},    {0x1508, mika_mac_zrm},    {0x150B, mika_mac_zrm},
    {0x10D8, mika_mac_zrn}, {0x10F7, mika_mac_zrn},    {0x10F8, mika_mac_zrn},    {0x10F9, mika_mac_zrn},
    {0x10FA, mika_mac_zrn}, {0x10FB, mika_mac_zrn},    {0x10FC, mika_mac_zrn},    {0x1507, mika_mac_zrn},
    {0x1514, mika_mac_zrn}, {0x1517, mika_mac_zrn},    {0x151C, mika_mac_zrn},    {0x1529, mika_mac_zrn},
    {0x152A, mika_mac_zrn}, {0xF0C4, mika_mac_zrn},    {0x10ED, mika_mac_zrn_vf}, {0x1512, mika_mac_zrp},
    {0xF0C2, mika_mac_zrp}, {0x1515, mika_mac_zrp_vf},
};

s32 mika_set_mac_type(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    s32 status = MIKA_ERR_DEVICE_NOT_SUPPORTED;
    if (hw->vendor_id == OXA_MAKER_VENDOR_ID) {
        for (const auto& row : Global_MikaDeviceTable) {
            if (row.device_id == hw->device_id) {
                hw->mac.type = row.mac_type;
                status = 0;
                break;
            }
        }
    }
    MIKA_DEBUG_OUT("%s: mika_set_mac_type found mac: %d, returns: %d\n", static_cast<int>(hw->mac.type),
                   static_cast<int>(status));
    return status;
}

s32 mika_init_shared_code(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    (void)mika_set_mac_type(hw);
    switch (hw->mac.type) {
    case mika_mac_zrm:
        return mika_init_ops_zrm(hw);
    case mika_mac_zrn:
        return mika_init_ops_zrn(hw);
    case mika_mac_zrp:
        return mika_init_ops_zrp(hw);
    case mika_mac_zrn_vf:
    case mika_mac_zrp_vf:
        return mika_init_ops_vf(hw);
    default:
        return MIKA_ERR_DEVICE_NOT_SUPPORTED;
    }
}

// A wrapper's call of slot `slot` of table `table`, or `empty` when the
// slot is empty.
#define MIKA_CALL(table, slot, empty, ...)                                                      \
    do {                                                                                        \
        MIKA_DEBUG_FUNC();                                                                      \
        return hw->table.ops.slot != nullptr ? hw->table.ops.slot(hw, ##__VA_ARGS__) : (empty); \
    } while (0)
#define MIKA_CALL_VOID(table, slot, ...)           \
    do {                                           \
        MIKA_DEBUG_FUNC();                         \
        if (hw->table.ops.slot != nullptr) {       \
            hw->table.ops.slot(hw, ##__VA_ARGS__); \
        }                                          \
    } while (0)

// ---- MAC table ----

s32 mika_init_hw(mika_hw* hw) {
    MIKA_CALL(mac, init_hw, MIKA_NOT_IMPLEMENTED);
}
s32 mika_reset_hw(mika_hw* hw) {
    MIKA_CALL(mac, reset_hw, MIKA_NOT_IMPLEMENTED);
}
s32 mika_start_hw(mika_hw* hw) {
    MIKA_CALL(mac, start_hw, MIKA_NOT_IMPLEMENTED);
}
s32 mika_clear_hw_cntrs(mika_hw* hw) {
    MIKA_CALL(mac, clear_hw_cntrs, MIKA_NOT_IMPLEMENTED);
}
void mika_enable_relaxed_ordering(mika_hw* hw) {
    MIKA_CALL_VOID(mac, enable_relaxed_ordering);
}
u32 mika_get_media_type(mika_hw* hw) {
    MIKA_CALL(mac, get_media_type, mika_media_type_unknown);
}
u32 mika_get_supported_physical_layer(mika_hw* hw) {
    MIKA_CALL(mac, get_supported_physical_layer, MIKA_PHYSICAL_LAYER_UNKNOWN);
}
s32 mika_get_mac_addr(mika_hw* hw, u8* addr) {
    MIKA_CALL(mac, get_mac_addr, MIKA_NOT_IMPLEMENTED, addr);
}
s32 mika_get_san_mac_addr(mika_hw* hw, u8* addr) {
    MIKA_CALL(mac, get_san_mac_addr, MIKA_NOT_IMPLEMENTED, addr);
}
s32 mika_set_san_mac_addr(mika_hw* hw, const u8* addr) {
    MIKA_CALL(mac, set_san_mac_addr, MIKA_NOT_IMPLEMENTED, addr);
}
s32 mika_get_device_caps(mika_hw* hw, u16* caps) {
    MIKA_CALL(mac, get_device_caps, MIKA_NOT_IMPLEMENTED, caps);
}
s32 mika_get_wwn_prefix(mika_hw* hw, u16* wwnn, u16* wwpn) {
    MIKA_CALL(mac, get_wwn_prefix, MIKA_NOT_IMPLEMENTED, wwnn, wwpn);
}
s32 mika_get_fcoe_boot_status(mika_hw* hw, u16* status) {
    MIKA_CALL(mac, get_fcoe_boot_status, MIKA_NOT_IMPLEMENTED, status);
}
s32 mika_stop_adapter(mika_hw* hw) {
    MIKA_CALL(mac, stop_adapter, MIKA_NOT_IMPLEMENTED);
}
s32 mika_get_bus_info(mika_hw* hw) {
    MIKA_CALL(mac, get_bus_info, MIKA_NOT_IMPLEMENTED);
}
s32 mika_read_analog_reg8(mika_hw* hw, u32 reg, u8* value) {
    MIKA_CALL(mac, read_analog_reg8, MIKA_NOT_IMPLEMENTED, reg, value);
}
s32 mika_write_analog_reg8(mika_hw* hw, u32 reg, u8 value) {
    MIKA_CALL(mac, write_analog_reg8, MIKA_NOT_IMPLEMENTED, reg, value);
}
s32 mika_enable_rx_dma(mika_hw* hw, u32 rxctrl) {
    MIKA_CALL(mac, enable_rx_dma, MIKA_NOT_IMPLEMENTED, rxctrl);
}
s32 mika_acquire_swfw_semaphore(mika_hw* hw, u16 mask) {
    MIKA_CALL(mac, acquire_swfw_sync, MIKA_NOT_IMPLEMENTED, mask);
}
void mika_release_swfw_semaphore(mika_hw* hw, u16 mask) {
    MIKA_CALL_VOID(mac, release_swfw_sync, mask);
}
void mika_disable_tx_laser(mika_hw* hw) {
    MIKA_CALL_VOID(mac, disable_tx_laser);
}
void mika_enable_tx_laser(mika_hw* hw) {
    MIKA_CALL_VOID(mac, enable_tx_laser);
}
void mika_flap_tx_laser(mika_hw* hw) {
    MIKA_CALL_VOID(mac, flap_tx_laser);
}
s32 mika_setup_link(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_CALL(mac, setup_link, MIKA_NOT_IMPLEMENTED, speed, autoneg, wait);
}
s32 mika_check_link(mika_hw* hw, u32* speed, bool* up, bool wait) {
    MIKA_CALL(mac, check_link, MIKA_NOT_IMPLEMENTED, speed, up, wait);
}
s32 mika_get_link_capabilities(mika_hw* hw, u32* speed, bool* autoneg) {
    MIKA_CALL(mac, get_link_capabilities, MIKA_NOT_IMPLEMENTED, speed, autoneg);
}
s32 mika_led_on(mika_hw* hw, u32 index) {
    MIKA_CALL(mac, led_on, MIKA_NOT_IMPLEMENTED, index);
}
s32 mika_led_off(mika_hw* hw, u32 index) {
    MIKA_CALL(mac, led_off, MIKA_NOT_IMPLEMENTED, index);
}
s32 mika_blink_led_start(mika_hw* hw, u32 index) {
    MIKA_CALL(mac, blink_led_start, MIKA_NOT_IMPLEMENTED, index);
}
s32 mika_blink_led_stop(mika_hw* hw, u32 index) {
    MIKA_CALL(mac, blink_led_stop, MIKA_NOT_IMPLEMENTED, index);
}
s32 mika_set_rar(mika_hw* hw, u32 index, u8* addr, u32 pool, u32 enable) {
    MIKA_CALL(mac, set_rar, MIKA_NOT_IMPLEMENTED, index, addr, pool, enable);
}
s32 mika_clear_rar(mika_hw* hw, u32 index) {
    MIKA_CALL(mac, clear_rar, MIKA_NOT_IMPLEMENTED, index);
}
s32 mika_insert_mac_addr(mika_hw* hw, u8* addr, u32 pool) {
    MIKA_CALL(mac, insert_mac_addr, MIKA_NOT_IMPLEMENTED, addr, pool);
}
s32 mika_set_poolq(mika_hw* hw, u32 index, u32 pool) {
    MIKA_CALL(mac, set_poolq, MIKA_NOT_IMPLEMENTED, index, pool);
}
s32 mika_clear_poolq(mika_hw* hw, u32 index, u32 pool) {
    MIKA_CALL(mac, clear_poolq, MIKA_NOT_IMPLEMENTED, index, pool);
}
s32 mika_init_rx_addrs(mika_hw* hw) {
    MIKA_CALL(mac, init_rx_addrs, MIKA_NOT_IMPLEMENTED);
}
s32 mika_update_uc_addr_list(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next) {
    MIKA_CALL(mac, update_uc_addr_list, MIKA_NOT_IMPLEMENTED, list, count, next);
}
s32 mika_update_mc_addr_list(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next) {
    MIKA_CALL(mac, update_mc_addr_list, MIKA_NOT_IMPLEMENTED, list, count, next);
}
s32 mika_enable_mc(mika_hw* hw) {
    MIKA_CALL(mac, enable_mc, MIKA_NOT_IMPLEMENTED);
}
s32 mika_disable_mc(mika_hw* hw) {
    MIKA_CALL(mac, disable_mc, MIKA_NOT_IMPLEMENTED);
}
s32 mika_clear_vfta(mika_hw* hw) {
    MIKA_CALL(mac, clear_vfta, MIKA_NOT_IMPLEMENTED);
}
s32 mika_set_vfta(mika_hw* hw, u32 vlan, u32 pool, bool on) {
    MIKA_CALL(mac, set_vfta, MIKA_NOT_IMPLEMENTED, vlan, pool, on);
}
s32 mika_init_uta_tables(mika_hw* hw) {
    MIKA_CALL(mac, init_uta_tables, MIKA_NOT_IMPLEMENTED);
}
s32 mika_fc_enable(mika_hw* hw, s32 packet_buffer) {
    MIKA_CALL(mac, fc_enable, MIKA_NOT_IMPLEMENTED, packet_buffer);
}

// ---- PHY table ----

s32 mika_identify_phy(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->phy.type != phy_unknown) {
        return 0;
    }
    return hw->phy.ops.identify != nullptr ? hw->phy.ops.identify(hw) : MIKA_NOT_IMPLEMENTED;
}

s32 mika_reset_phy(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->phy.type == phy_unknown && mika_identify_phy(hw) != 0) {
        return MIKA_ERR_PHY;
    }
    return hw->phy.ops.reset != nullptr ? hw->phy.ops.reset(hw) : MIKA_NOT_IMPLEMENTED;
}

s32 mika_read_phy_reg(mika_hw* hw, u32 reg, u32 mmd, u16* value) {
    MIKA_DEBUG_FUNC();
    if (hw->phy.id == 0) {
        (void)mika_identify_phy(hw);
    }
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, mmd, value) : MIKA_NOT_IMPLEMENTED;
}

s32 mika_write_phy_reg(mika_hw* hw, u32 reg, u32 mmd, u16 value) {
    MIKA_DEBUG_FUNC();
    if (hw->phy.id == 0) {
        (void)mika_identify_phy(hw);
    }
    return hw->phy.ops.write_reg != nullptr ? hw->phy.ops.write_reg(hw, reg, mmd, value) : MIKA_NOT_IMPLEMENTED;
}

s32 mika_get_phy_firmware_version(mika_hw* hw, u16* version) {
    MIKA_CALL(phy, get_firmware_version, MIKA_NOT_IMPLEMENTED, version);
}
s32 mika_setup_phy_link(mika_hw* hw) {
    MIKA_CALL(phy, setup_link, MIKA_NOT_IMPLEMENTED);
}
s32 mika_setup_phy_link_speed(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_CALL(phy, setup_link_speed, MIKA_NOT_IMPLEMENTED, speed, autoneg, wait);
}
s32 mika_check_phy_link(mika_hw* hw, u32* speed, bool* up) {
    MIKA_CALL(phy, check_link, MIKA_NOT_IMPLEMENTED, speed, up);
}
s32 mika_read_i2c_byte(mika_hw* hw, u8 offset, u8 device, u8* value) {
    MIKA_CALL(phy, read_i2c_byte, MIKA_NOT_IMPLEMENTED, offset, device, value);
}
s32 mika_write_i2c_byte(mika_hw* hw, u8 offset, u8 device, u8 value) {
    MIKA_CALL(phy, write_i2c_byte, MIKA_NOT_IMPLEMENTED, offset, device, value);
}
s32 mika_read_i2c_eeprom(mika_hw* hw, u8 offset, u8* value) {
    MIKA_CALL(phy, read_i2c_eeprom, MIKA_NOT_IMPLEMENTED, offset, value);
}
s32 mika_write_i2c_eeprom(mika_hw* hw, u8 offset, u8 value) {
    MIKA_CALL(phy, write_i2c_eeprom, MIKA_NOT_IMPLEMENTED, offset, value);
}

// ---- EEPROM table ----

s32 mika_init_eeprom_params(mika_hw* hw) {
    MIKA_CALL(eeprom, init_params, MIKA_NOT_IMPLEMENTED);
}
s32 mika_read_eeprom(mika_hw* hw, u16 offset, u16* data) {
    MIKA_CALL(eeprom, read, MIKA_NOT_IMPLEMENTED, offset, data);
}
s32 mika_write_eeprom(mika_hw* hw, u16 offset, u16 data) {
    MIKA_CALL(eeprom, write, MIKA_NOT_IMPLEMENTED, offset, data);
}
s32 mika_validate_eeprom_checksum(mika_hw* hw, u16* checksum) {
    MIKA_CALL(eeprom, validate_checksum, MIKA_NOT_IMPLEMENTED, checksum);
}
s32 mika_update_eeprom_checksum(mika_hw* hw) {
    MIKA_CALL(eeprom, update_checksum, MIKA_NOT_IMPLEMENTED);
}

// ---- Without a slot ----

u32 mika_get_num_of_tx_queues(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    return hw->mac.max_tx_queues;
}

u32 mika_get_num_of_rx_queues(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    return hw->mac.max_rx_queues;
}

u32 mika_get_num_rx_addrs(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    return hw->mac.num_rar_entries;
}

s32 mika_read_pba_num(mika_hw* hw, u32* number) {
    MIKA_DEBUG_FUNC();
    return mika_read_pba_num_generic(hw, number);
}

s32 mika_read_pba_length(mika_hw* hw, u32* length) {
    MIKA_DEBUG_FUNC();
    return mika_read_pba_length_generic(hw, length);
}

s32 mika_read_pba_string(mika_hw* hw, u8* buffer, u32 size) {
    MIKA_DEBUG_FUNC();
    return mika_read_pba_string_generic(hw, buffer, size);
}
