// The PHY operation table's defaults and the auto-negotiation wait.
#include "shared/lumo/lumo_phy.h"

#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_osdep.h"

void lumo_init_phy_ops_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    lumo_phy_operations* phy = &hw->phy.ops;
    phy->init_phy_params = lumo_null_ops_generic;
    phy->acquire = lumo_null_ops_generic;
    phy->cfg_on_link_up = lumo_null_ops_generic;
    phy->check_polarity = lumo_null_ops_generic;
    phy->check_reset_block = lumo_null_ops_generic;
    phy->commit = lumo_null_ops_generic;
    phy->force_speed_duplex = lumo_null_ops_generic;
    phy->get_cfg_done = lumo_null_ops_generic;
    phy->get_cable_length = lumo_null_ops_generic;
    phy->get_info = lumo_null_ops_generic;
    phy->read_reg = lumo_null_read_reg;
    phy->read_reg_locked = lumo_null_read_reg;
    phy->release = lumo_null_phy_generic;
    phy->reset = lumo_null_ops_generic;
    phy->set_d0_lplu_state = lumo_null_lplu_state;
    phy->set_d3_lplu_state = lumo_null_lplu_state;
    phy->write_reg = lumo_null_write_reg;
    phy->write_reg_locked = lumo_null_write_reg;
    phy->power_up = lumo_null_phy_generic;
    phy->power_down = lumo_null_phy_generic;
}

s32 lumo_null_read_reg(lumo_hw* hw, u32 reg, u16* data) {
    (void)hw;
    (void)reg;
    (void)data;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

s32 lumo_null_write_reg(lumo_hw* hw, u32 reg, u16 data) {
    (void)hw;
    (void)reg;
    (void)data;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

s32 lumo_null_lplu_state(lumo_hw* hw, bool active) {
    (void)hw;
    (void)active;
    LUMO_DEBUG_FUNC();
    return LUMO_SUCCESS;
}

void lumo_null_phy_generic(lumo_hw* hw) {
    (void)hw;
    LUMO_DEBUG_FUNC();
}

#define LUMO_PHY_STATUS 0x01
#define LUMO_MII_SR_AUTONEG_COMPLETE 0x0020
#define LUMO_PHY_AUTO_NEG_LIMIT 45

s32 lumo_wait_autoneg_generic(lumo_hw* hw) {
    LUMO_DEBUG_FUNC();
    if (hw->phy.ops.read_reg == nullptr) {
        return LUMO_SUCCESS;
    }
    s32 ret_val = LUMO_SUCCESS;
    for (u32 attempt = 0; attempt < LUMO_PHY_AUTO_NEG_LIMIT; attempt++) {
        // The status register latches: the second read is the current state.
        u16 phy_status = 0;
        ret_val = hw->phy.ops.read_reg(hw, LUMO_PHY_STATUS, &phy_status);
        if (ret_val != LUMO_SUCCESS) {
            break;
        }
        ret_val = hw->phy.ops.read_reg(hw, LUMO_PHY_STATUS, &phy_status);
        if (ret_val != LUMO_SUCCESS) {
            break;
        }
        if (phy_status & LUMO_MII_SR_AUTONEG_COMPLETE) {
            break;
        }
        lumo_msec_delay(100);
    }
    return ret_val;
}
