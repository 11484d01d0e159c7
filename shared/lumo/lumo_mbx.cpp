// The posted mailbox operations: send or receive, then wait for the other
// side's answer.
#include "shared/lumo/lumo_mbx.h"

#include "shared/lumo/lumo_osdep.h"

// Polls a check slot up to mbx.timeout times; a poll that runs out disables
// every later posted operation (timeout 0) until the next reset sets it.
static s32 lumo_poll_for_flag(lumo_hw* hw, s32 (*check)(lumo_hw*, u16), u16 mbx_id) {
    lumo_mbx_info* mbx = &hw->mbx;
    u32 countdown = mbx->timeout;
    if (countdown == 0) {
        return LUMO_ERR_MBX;
    }
    if (check == nullptr) {
        return LUMO_SUCCESS;
    }
    while (countdown != 0 && check(hw, mbx_id) != LUMO_SUCCESS) {
        countdown--;
        if (countdown == 0) {
            break;
        }
        lumo_usec_delay(mbx->usec_delay);
    }
    if (countdown == 0) {
        mbx->timeout = 0;
        return LUMO_ERR_MBX;
    }
    return LUMO_SUCCESS;
}

s32 lumo_poll_for_msg(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    return lumo_poll_for_flag(hw, hw->mbx.ops.check_for_msg, mbx_id);
}

s32 lumo_poll_for_ack(lumo_hw* hw, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    return lumo_poll_for_flag(hw, hw->mbx.ops.check_for_ack, mbx_id);
}

s32 lumo_read_posted_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    if (hw->mbx.ops.read == nullptr) {
        return LUMO_ERR_MBX;
    }
    s32 ret_val = lumo_poll_for_msg(hw, mbx_id);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = hw->mbx.ops.read(hw, msg, size, mbx_id);
    }
    return ret_val;
}

s32 lumo_write_posted_mbx(lumo_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    LUMO_DEBUG_FUNC();
    if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0) {
        return LUMO_ERR_MBX;
    }
    s32 ret_val = hw->mbx.ops.write(hw, msg, size, mbx_id);
    if (ret_val == LUMO_SUCCESS) {
        ret_val = lumo_poll_for_ack(hw, mbx_id);
    }
    return ret_val;
}
