// The PF/VF mailbox: the wrappers, both sides of the buffer and the posted
// operations that wait for the other side.
#include "shared/mika/mika_mbx.h"

#include "shared/mika/mika_osdep.h"

// ---- Wrappers ----

s32 mika_read_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    if (hw->mbx.ops.read == nullptr) {
        return MIKA_ERR_MBX;
    }
    // A read longer than the mailbox is cut to its size: asking for 20 words with a size of 16
    // fetches 16, and the rest of msg stays untouched. The caller is not told of the cut.
    if (size > hw->mbx.size) {
        size = hw->mbx.size;
    }
    return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

s32 mika_write_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    // Unlike a read, an oversized write is refused, because a shortened message would reach the
    // other side incomplete.
    if (size > hw->mbx.size) {
        return MIKA_ERR_MBX;
    }
    if (hw->mbx.ops.write == nullptr) {
        return 0;
    }
    return hw->mbx.ops.write(hw, msg, size, mbx_id);
}

s32 mika_check_for_msg(mika_hw* hw, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    return hw->mbx.ops.check_for_msg != nullptr ? hw->mbx.ops.check_for_msg(hw, mbx_id) : MIKA_ERR_MBX;
}

s32 mika_check_for_ack(mika_hw* hw, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    return hw->mbx.ops.check_for_ack != nullptr ? hw->mbx.ops.check_for_ack(hw, mbx_id) : MIKA_ERR_MBX;
}

s32 mika_check_for_rst(mika_hw* hw, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    return hw->mbx.ops.check_for_rst != nullptr ? hw->mbx.ops.check_for_rst(hw, mbx_id) : MIKA_ERR_MBX;
}

// ---- Posted operations ----

s32 mika_poll_for_msg(mika_hw* hw, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    mika_mbx_info* mbx = &hw->mbx;
    // A timeout of 0 means waiting is not allowed, so this fails without even one check. That is
    // the state both set-up functions leave behind.
    if (mbx->timeout == 0) {
        return MIKA_ERR_MBX;
    }
    if (mbx->ops.check_for_msg == nullptr) {
        return 0;
    }
    // The timeout counts polls, not time. With the 500 microseconds the VF set-up chooses, a
    // timeout of 2000 waits about one second. A successful check also consumes the event, so a
    // second poll needs a new message.
    for (u32 poll = 0; poll < mbx->timeout; ++poll) {
        if (mbx->ops.check_for_msg(hw, mbx_id) == 0) {
            return 0;
        }
        mika_usec_delay(mbx->usec_delay);
    }
    return MIKA_ERR_MBX;
}

s32 mika_poll_for_ack(mika_hw* hw, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    mika_mbx_info* mbx = &hw->mbx;
    if (mbx->timeout == 0) {
        return MIKA_ERR_MBX;
    }
    if (mbx->ops.check_for_ack == nullptr) {
        return 0;
    }
    // Works like the message poll, but consumes the acknowledge event. The messages waiting at the
    // same time are left for their own check.
    for (u32 poll = 0; poll < mbx->timeout; ++poll) {
        if (mbx->ops.check_for_ack(hw, mbx_id) == 0) {
            return 0;
        }
        mika_usec_delay(mbx->usec_delay);
    }
    return MIKA_ERR_MBX;
}

// Waits for a message and then fetches it. The hook is tested before the poll because a poll that
// succeeds has already consumed the event, which would be lost if nothing could read the buffer
// afterwards.
s32 mika_read_posted_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    if (hw->mbx.ops.read == nullptr) {
        return MIKA_ERR_MBX;
    }
    const s32 status = mika_poll_for_msg(hw, mbx_id);
    if (status != 0) {
        return status;
    }
    return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

s32 mika_write_posted_mbx(mika_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    // The timeout is tested before the write, so no message goes out whose acknowledge could not
    // be waited for.
    if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0) {
        return MIKA_ERR_MBX;
    }
    const s32 status = hw->mbx.ops.write(hw, msg, size, mbx_id);
    if (status != 0) {
        return status;
    }
    // An error here means that no acknowledge was seen in time; the message itself has already
    // been handed over.
    return mika_poll_for_ack(hw, mbx_id);
}

// ---- Set-up ----

static void mika_clear_mbx_stats(mika_mbx_info* mbx) {
    mbx->stats.msgs_tx = 0;
    mbx->stats.msgs_rx = 0;
    mbx->stats.acks = 0;
    mbx->stats.reqs = 0;
    mbx->stats.rsts = 0;
}

// Only these two MAC types get a mailbox. On others the record is left as it was and 0 is
// returned, so success does not prove that the hooks are set.
s32 mika_init_mbx_params_pf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->mac.type != mika_mac_zrn && hw->mac.type != mika_mac_zrp) {
        return 0;
    }
    mika_mbx_info* mbx = &hw->mbx;
    // No timeout: the physical function never waits for a virtual one.
    mbx->timeout = 0;
    // Together with the zero timeout this makes the posted hooks below fail with MIKA_ERR_MBX on
    // this side; the plain read, write and check hooks are the ones that do work.
    mbx->usec_delay = 0;
    mbx->size = MIKA_VFMAILBOX_SIZE;
    mbx->ops.read = mika_read_mbx_pf;
    mbx->ops.write = mika_write_mbx_pf;
    mbx->ops.read_posted = mika_read_posted_mbx;
    mbx->ops.write_posted = mika_write_posted_mbx;
    mbx->ops.check_for_msg = mika_check_for_msg_pf;
    mbx->ops.check_for_ack = mika_check_for_ack_pf;
    mbx->ops.check_for_rst = mika_check_for_rst_pf;
    mika_clear_mbx_stats(mbx);
    return 0;
}

s32 mika_init_mbx_params_vf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_mbx_info* mbx = &hw->mbx;
    // The timeout stays 0 until the reset handshake sets it.
    mbx->timeout = 0;
    // Takes effect only once the timeout is above 0; until then the posted operations fail at
    // once, while plain reads and writes work.
    mbx->usec_delay = 500;
    mbx->size = MIKA_VFMAILBOX_SIZE;
    mbx->ops.read = mika_read_mbx_vf;
    mbx->ops.write = mika_write_mbx_vf;
    mbx->ops.read_posted = mika_read_posted_mbx;
    mbx->ops.write_posted = mika_write_posted_mbx;
    mbx->ops.check_for_msg = mika_check_for_msg_vf;
    mbx->ops.check_for_ack = mika_check_for_ack_vf;
    mbx->ops.check_for_rst = mika_check_for_rst_vf;
    mika_clear_mbx_stats(mbx);
    return 0;
}

// Sets just the posted pair, which is the same for both sides. The direct hooks they rely on come
// from one of the two parameter functions.
void mika_init_mbx_ops_generic(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    hw->mbx.ops.read_posted = mika_read_posted_mbx;
    hw->mbx.ops.write_posted = mika_write_posted_mbx;
}

// ---- Physical-function side ----

s32 mika_check_for_bit_pf(mika_hw* hw, u32 mask, s32 index) {
    // One register serves 16 VFs: message bits in the lower half, acknowledge bits in the upper.
    // Index 1 gives 0x00714, the same address MIKA_MBVFICR yields for VFs 16 to 31.
    const u32 reg = 0x00710u + 4u * static_cast<u32>(index);
    const u32 cause = mika_read_reg(hw, reg);
    // Only the tested bit is written back below, so events of the other VFs in the same register
    // stay pending.
    if ((cause & mask) == 0) {
        return MIKA_ERR_MBX;
    }
    // The cause bits clear when written back.
    mika_write_reg(hw, reg, mask);
    return 0;
}

// Consumes the message event of one VF. For VF 18 the index is 1 and the mask is bit 2.
s32 mika_check_for_msg_pf(mika_hw* hw, u16 vf_number) {
    MIKA_DEBUG_FUNC();
    const s32 index = vf_number / 16;
    const u32 mask = 1u << (vf_number % 16u);
    if (mika_check_for_bit_pf(hw, mask, index) != 0) {
        return MIKA_ERR_MBX;
    }
    hw->mbx.stats.reqs++;
    return 0;
}

s32 mika_check_for_ack_pf(mika_hw* hw, u16 vf_number) {
    MIKA_DEBUG_FUNC();
    const s32 index = vf_number / 16;
    // The acknowledge bit lies 16 above the message bit: VF 18 uses bit 18 of register index 1.
    const u32 mask = 1u << (16u + vf_number % 16u);
    if (mika_check_for_bit_pf(hw, mask, index) != 0) {
        return MIKA_ERR_MBX;
    }
    hw->mbx.stats.acks++;
    return 0;
}

s32 mika_check_for_rst_pf(mika_hw* hw, u16 vf_number) {
    MIKA_DEBUG_FUNC();
    const u32 bit = 1u << (vf_number % 32u);
    u32 events = 0;
    switch (hw->mac.type) {
    case mika_mac_zrn:
        // This MAC reads its reset events from two separate registers, but both types clear them
        // through MIKA_VFLREC below. For VF 37 the high register is read, bit 5 is tested, and the
        // clear goes to 0x00704.
        events = mika_read_reg(hw, vf_number < 32 ? MIKA_VFLRE_ZRN_LOW : MIKA_VFLRE_ZRN_HIGH);
        break;
    case mika_mac_zrp:
        events = mika_read_reg(hw, MIKA_VFLREC(vf_number));
        break;
    default:
        return MIKA_ERR_MBX;
    }
    if ((events & bit) == 0) {
        return MIKA_ERR_MBX;
    }
    mika_write_reg(hw, MIKA_VFLREC(vf_number), bit);
    hw->mbx.stats.rsts++;
    return 0;
}

s32 mika_obtain_mbx_lock_pf(mika_hw* hw, u16 vf_number) {
    MIKA_DEBUG_FUNC();
    // Ownership is requested by writing the bit and confirmed by reading it back. There is no
    // retry here, so the caller gets MIKA_ERR_MBX if the buffer is busy.
    mika_write_reg(hw, MIKA_PFMAILBOX(vf_number), MIKA_PFMAILBOX_PFU);
    // The hardware grants the buffer only while the VF does not hold it.
    if ((mika_read_reg(hw, MIKA_PFMAILBOX(vf_number)) & MIKA_PFMAILBOX_PFU) == 0) {
        return MIKA_ERR_MBX;
    }
    return 0;
}

s32 mika_write_mbx_pf(mika_hw* hw, u32* msg, u16 size, u16 vf_number) {
    MIKA_DEBUG_FUNC();
    // The buffer must be owned before anything else is touched; on failure neither the events nor
    // the buffer change.
    const s32 status = mika_obtain_mbx_lock_pf(hw, vf_number);
    if (status != 0) {
        return status;
    }
    // Drop a request or acknowledge left over from before.
    (void)mika_check_for_msg_pf(hw, vf_number);
    (void)mika_check_for_ack_pf(hw, vf_number);
    // The words go in before the sent bit is raised, so the VF is not signalled on a half-filled
    // buffer. Word 2 of VF 3 lands at 0x130C8.
    for (u16 i = 0; i < size; ++i) {
        mika_write_reg(hw, MIKA_PFMBMEM(vf_number) + 4u * i, msg[i]);
    }
    // Sent, and the buffer handed back.
    mika_write_reg(hw, MIKA_PFMAILBOX(vf_number), MIKA_PFMAILBOX_STS);
    hw->mbx.stats.msgs_tx++;
    return 0;
}

s32 mika_read_mbx_pf(mika_hw* hw, u32* msg, u16 size, u16 vf_number) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_obtain_mbx_lock_pf(hw, vf_number);
    if (status != 0) {
        return status;
    }
    for (u16 i = 0; i < size; ++i) {
        msg[i] = mika_read_reg(hw, MIKA_PFMBMEM(vf_number) + 4u * i);
    }
    // Acknowledged only after the last word is copied, since the VF may reuse the buffer from then
    // on. The value carries no ownership bit, so this also gives the buffer back.
    mika_write_reg(hw, MIKA_PFMAILBOX(vf_number), MIKA_PFMAILBOX_ACK);
    hw->mbx.stats.msgs_rx++;
    return 0;
}

// ---- Virtual-function side ----
//
// The VF's register access translates these VF offsets to the parent's
// registers of this VF.

u32 mika_read_v2p_mailbox(mika_hw* hw) {
    // Merges the live register with the bits saved by earlier reads, so an event first seen by an
    // unrelated read is still reported.
    const u32 value = mika_read_reg(hw, MIKA_VFMAILBOX) | hw->mbx.v2p_mailbox;
    // Bits 4, 5 and 7 clear when read: keep them until a check consumes them.
    hw->mbx.v2p_mailbox |= value & MIKA_VFMAILBOX_R2C_BITS;
    return value;
}

s32 mika_check_for_bit_vf(mika_hw* hw, u32 mask) {
    const u32 value = mika_read_v2p_mailbox(hw);
    // Only the tested bits are dropped. If the read returned 0x30, a message check consumes 0x10
    // and leaves 0x20 saved for the acknowledge check.
    hw->mbx.v2p_mailbox &= ~mask;
    return (value & mask) != 0 ? 0 : MIKA_ERR_MBX;
}

s32 mika_check_for_msg_vf(mika_hw* hw, u16 mbx_id) {
    (void)mbx_id;
    MIKA_DEBUG_FUNC();
    if (mika_check_for_bit_vf(hw, MIKA_VFMAILBOX_PFSTS) != 0) {
        return MIKA_ERR_MBX;
    }
    hw->mbx.stats.reqs++;
    return 0;
}

s32 mika_check_for_ack_vf(mika_hw* hw, u16 mbx_id) {
    (void)mbx_id;
    MIKA_DEBUG_FUNC();
    if (mika_check_for_bit_vf(hw, MIKA_VFMAILBOX_PFACK) != 0) {
        return MIKA_ERR_MBX;
    }
    hw->mbx.stats.acks++;
    return 0;
}

s32 mika_check_for_rst_vf(mika_hw* hw, u16 mbx_id) {
    (void)mbx_id;
    MIKA_DEBUG_FUNC();
    // Either bit counts as a reset. The in-progress bit is not among the saved ones, so it is seen
    // only while the register shows it; the done bit is kept until this check.
    if (mika_check_for_bit_vf(hw, MIKA_VFMAILBOX_RSTI | MIKA_VFMAILBOX_RSTD) != 0) {
        return MIKA_ERR_MBX;
    }
    hw->mbx.stats.rsts++;
    return 0;
}

s32 mika_obtain_mbx_lock_vf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_write_reg(hw, MIKA_VFMAILBOX, MIKA_VFMAILBOX_VFU);
    // Read through the saving helper, because a direct register read here would clear message,
    // acknowledge and reset-done bits unnoticed.
    if ((mika_read_v2p_mailbox(hw) & MIKA_VFMAILBOX_VFU) == 0) {
        return MIKA_ERR_MBX;
    }
    return 0;
}

s32 mika_write_mbx_vf(mika_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    MIKA_DEBUG_FUNC();
    const s32 status = mika_obtain_mbx_lock_vf(hw);
    if (status != 0) {
        return status;
    }
    (void)mika_check_for_msg_vf(hw, mbx_id);
    (void)mika_check_for_ack_vf(hw, mbx_id);
    // Old events were consumed just above, so an acknowledge seen after the request below belongs
    // to this message.
    for (u16 i = 0; i < size; ++i) {
        mika_write_reg(hw, MIKA_VFMBMEM + 4u * i, msg[i]);
    }
    hw->mbx.stats.msgs_tx++;
    mika_write_reg(hw, MIKA_VFMAILBOX, MIKA_VFMAILBOX_REQ);
    return 0;
}

s32 mika_read_mbx_vf(mika_hw* hw, u32* msg, u16 size, u16 mbx_id) {
    (void)mbx_id;
    MIKA_DEBUG_FUNC();
    const s32 status = mika_obtain_mbx_lock_vf(hw);
    if (status != 0) {
        return status;
    }
    for (u16 i = 0; i < size; ++i) {
        msg[i] = mika_read_reg(hw, MIKA_VFMBMEM + 4u * i);
    }
    // The acknowledge follows the copy, because it tells the PF that the buffer may be filled
    // again.
    mika_write_reg(hw, MIKA_VFMAILBOX, MIKA_VFMAILBOX_ACK);
    hw->mbx.stats.msgs_rx++;
    return 0;
}
