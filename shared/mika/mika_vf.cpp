// The virtual function's MAC operations: every request goes to the
// physical function's driver as a mailbox message. The VF register
// offsets used here are translated once, by the VF's register access.
#include "shared/mika/mika_vf.h"

#include "shared/mika/mika_common.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_osdep.h"

#include <cstring>

// VF register offsets.
#define MIKA_VFCTRL 0x0000u
#define MIKA_VFCTRL_RST (1u << 26)
#define MIKA_VFLINKS 0x0010u
#define MIKA_VFEICR 0x0100u
#define MIKA_VFEIMC 0x010Cu
#define MIKA_VFRXDCTL(q) (0x1028u + 0x40u * (q))
#define MIKA_VFTXDCTL(q) (0x2028u + 0x40u * (q))
#define MIKA_VFXDCTL_ENABLE (1u << 25)
#define MIKA_VFLINKS_UP (1u << 30)
#define MIKA_VFLINKS_SPEED_10G (3u << 28)

// Polls of the reset indication, 5 us apart.
#define MIKA_VF_INIT_TIMEOUT 200
// Polls of a posted operation once the reset handshake started.
#define MIKA_VF_MBX_INIT_TIMEOUT 2000
// Highest multicast count one 16-word message carries.
#define MIKA_VF_MC_MAX 30

s32 mika_init_ops_vf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // An empty slot marks an operation with no VF version in this table. The slots filled here are
    // also reached through the table by mika_init_hw_vf and mika_reset_hw_vf, which test for null
    // before they call.
    mika_mac_operations* mac = &hw->mac.ops;
    mac->init_hw = mika_init_hw_vf;
    mac->reset_hw = mika_reset_hw_vf;
    mac->start_hw = mika_start_hw_vf;
    mac->clear_hw_cntrs = nullptr;
    mac->get_media_type = nullptr;
    mac->get_mac_addr = mika_get_mac_addr_vf;
    mac->stop_adapter = mika_stop_hw_vf;
    mac->get_bus_info = nullptr;
    mac->setup_link = mika_setup_mac_link_vf;
    mac->check_link = mika_check_mac_link_vf;
    mac->get_link_capabilities = nullptr;
    mac->set_rar = mika_set_rar_vf;
    mac->init_rx_addrs = nullptr;
    mac->update_mc_addr_list = mika_update_mc_addr_list_vf;
    mac->enable_mc = nullptr;
    mac->disable_mc = nullptr;
    mac->clear_vfta = nullptr;
    mac->set_vfta = mika_set_vfta_vf;
    // With these counts the loops in mika_stop_hw_vf touch queue 0 alone. Whoever raises them also
    // widens the set of queues that a stop disables.
    hw->mac.max_tx_queues = 1;
    hw->mac.max_rx_queues = 1;
    // The VF may not reset its MAC through the control register.
    hw->mac.restricted_device = true;
    // The function is stored here, not run. As long as the read_posted slot is empty,
    // mika_reset_hw_vf ends with MIKA_ERR_MBX.
    hw->mbx.ops.init_params = mika_init_mbx_params_vf;
    return 0;
}

s32 mika_start_hw_vf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    hw->adapter_stopped = false;
    return 0;
}

s32 mika_init_hw_vf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    // The result is that of start_hw. The address copied afterwards is the one the last reset
    // stored, so mika_reset_hw_vf has to run first for hw->mac.addr to get the address the parent
    // assigned.
    const s32 status = hw->mac.ops.start_hw != nullptr ? hw->mac.ops.start_hw(hw) : 0;
    if (hw->mac.ops.get_mac_addr != nullptr) {
        (void)hw->mac.ops.get_mac_addr(hw, hw->mac.addr);
    }
    return status;
}

s32 mika_get_mac_addr_vf(mika_hw* hw, u8* addr) {
    MIKA_DEBUG_FUNC();
    // No register or mailbox is involved: perm_addr holds what mika_reset_hw_vf took from the
    // parent's reply.
    memcpy(addr, hw->mac.perm_addr, MIKA_ETH_ADDR_LEN);
    return 0;
}

// Packs an address into words 1 and 2, lowest byte first, and leaves word 0 to the caller for the
// message type. The address 02:11:22:33:44:55 becomes 0x33221102 and 0x00005544. mika_reset_hw_vf
// unpacks the same layout from the parent's reply.
static void mika_put_addr_words(u32* msg, const u8* addr) {
    msg[1] = static_cast<u32>(addr[0]) | static_cast<u32>(addr[1]) << 8 | static_cast<u32>(addr[2]) << 16 |
             static_cast<u32>(addr[3]) << 24;
    msg[2] = static_cast<u32>(addr[4]) | static_cast<u32>(addr[5]) << 8;
}

s32 mika_reset_hw_vf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (hw->mac.ops.stop_adapter != nullptr) {
        (void)hw->mac.ops.stop_adapter(hw);
    }
    MIKA_DEBUG_OUT("%s: Issuing a function level reset to MAC\n");
    // mika_init_ops_vf sets restricted_device, so with its table the control register stays
    // untouched and the reset is requested by the mailbox message alone.
    if (!hw->mac.restricted_device) {
        mika_write_reg(hw, MIKA_VFCTRL, mika_read_reg(hw, MIKA_VFCTRL) | MIKA_VFCTRL_RST);
        mika_write_flush(hw);
    }
    mika_usec_delay(1);
    // The reset indication has to be gone within the first polls.
    u32 polls = 0;
    // A return of 0 means that the reset indication is still present, so the loop runs until the
    // call returns something else. With 200 polls 5 us apart it gives up after about 1 ms.
    while (mika_check_for_rst(hw, 0) == 0) {
        if (++polls >= MIKA_VF_INIT_TIMEOUT) {
            return MIKA_ERR_INVALID_MAC_ADDR;
        }
        mika_usec_delay(5);
    }
    // The limit has to be in place before the first posted operation of the handshake, the write
    // just after it.
    hw->mbx.timeout = MIKA_VF_MBX_INIT_TIMEOUT;
    u32 msg[MIKA_VFMAILBOX_SIZE] = {};
    msg[0] = MIKA_VF_RESET;
    if (hw->mbx.ops.write_posted != nullptr) {
        (void)hw->mbx.ops.write_posted(hw, msg, 1, 0);
    }
    mika_msec_delay(10);
    if (hw->mbx.ops.read_posted == nullptr) {
        return MIKA_ERR_MBX;
    }
    // Four words come back: the answer in word 0, the address in words 1 and 2, and the multicast
    // filter type in word 3. They overwrite the request in the same buffer.
    const s32 status = hw->mbx.ops.read_posted(hw, msg, 4, 0);
    if (status != 0) {
        return status;
    }
    // The whole word is compared, so any bit besides the reset type and the ack counts as a
    // failure, and perm_addr keeps its former value.
    if (msg[0] != (MIKA_VF_RESET | MIKA_VT_MSGTYPE_ACK)) {
        return MIKA_ERR_INVALID_MAC_ADDR;
    }
    // Four bytes come from each word, lowest first: byte 5 is in word 2, shifted down by 8.
    for (u32 i = 0; i < MIKA_ETH_ADDR_LEN; ++i) {
        hw->mac.perm_addr[i] = static_cast<u8>(msg[1 + i / 4] >> (8 * (i % 4)));
    }
    hw->mac.mc_filter_type = static_cast<s32>(msg[3]);
    return 0;
}

s32 mika_stop_hw_vf(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    hw->adapter_stopped = true;
    // The receive side is disabled and flushed first, then the interrupts are masked, then the
    // transmit queues are disabled. Queues whose enable bit is already clear are not written.
    for (u32 q = 0; q < hw->mac.max_rx_queues; ++q) {
        const u32 control = mika_read_reg(hw, MIKA_VFRXDCTL(q));
        if (control & MIKA_VFXDCTL_ENABLE) {
            mika_write_reg(hw, MIKA_VFRXDCTL(q), control & ~MIKA_VFXDCTL_ENABLE);
        }
    }
    mika_write_flush(hw);
    // Every interrupt cause masked, the pending ones read away.
    mika_write_reg(hw, MIKA_VFEIMC, 7);
    (void)mika_read_reg(hw, MIKA_VFEICR);
    for (u32 q = 0; q < hw->mac.max_tx_queues; ++q) {
        const u32 control = mika_read_reg(hw, MIKA_VFTXDCTL(q));
        if (control & MIKA_VFXDCTL_ENABLE) {
            mika_write_reg(hw, MIKA_VFTXDCTL(q), control & ~MIKA_VFXDCTL_ENABLE);
        }
    }
    return 0;
}

s32 mika_set_rar_vf(mika_hw* hw, u32 index, const u8* addr, u32 pool, u32 enable) {
    (void)index;
    (void)pool;
    (void)enable;
    MIKA_DEBUG_FUNC();
    u32 msg[3] = {MIKA_VF_SET_MAC_ADDR, 0, 0};
    // The index, pool and enable arguments have no place in this message: the request consists of
    // its type and the six address bytes.
    mika_put_addr_words(msg, addr);
    s32 status = mika_write_posted_mbx(hw, msg, 3, 0);
    if (status != 0) {
        return status;
    }
    // The reply lands in the same buffer, so msg[0] now holds the parent's answer. The CTS bit is
    // masked off before the comparison because it is no part of the verdict.
    status = mika_read_posted_mbx(hw, msg, 3, 0);
    if (status != 0) {
        return status;
    }
    // A refusal: the address in use goes back to the permanent one.
    if ((msg[0] & ~MIKA_VT_MSGTYPE_CTS) == (MIKA_VF_SET_MAC_ADDR | MIKA_VT_MSGTYPE_NACK)) {
        (void)mika_get_mac_addr_vf(hw, hw->mac.addr);
    }
    return status;
}

s32 mika_update_mc_addr_list_vf(mika_hw* hw, u8* list, u32 count, mika_mc_addr_itr next) {
    MIKA_DEBUG_FUNC();
    MIKA_DEBUG_OUT("%s: MC Addr Count = %d\n", static_cast<int>(count));
    // Thirty 16-bit vectors fill words 1-15 of the message.
    if (count > MIKA_VF_MC_MAX) {
        count = MIKA_VF_MC_MAX;
    }
    u32 msg[MIKA_VFMAILBOX_SIZE] = {};
    // The count sits in the info bits above the message type, and it has to be the capped one so
    // that it matches the vectors that follow.
    msg[0] = count << MIKA_VT_MSGINFO_SHIFT | MIKA_VF_SET_MULTICAST;
    u8* cursor = list;
    for (u32 i = 0; i < count; ++i) {
        u32 pool = 0;
        // The iterator moves the cursor to the next address itself. The pool it reports is not
        // sent.
        const u32 vector = mika_mta_vector(hw, next(hw, &cursor, &pool));
        MIKA_DEBUG_OUT("%s: Hash value = 0x%03X\n", vector);
        // Two vectors share a word, the even one in the low half: vector 3 goes to the upper half
        // of word 2. The OR relies on the buffer having been zeroed.
        msg[1 + i / 2] |= vector << (16 * (i % 2));
    }
    // The full 16 words go out whatever the count is, with zeros in the unused ones, and no reply
    // is read.
    return mika_write_posted_mbx(hw, msg, MIKA_VFMAILBOX_SIZE, 0);
}

s32 mika_set_vfta_vf(mika_hw* hw, u32 vlan, u32 pool, bool on) {
    (void)pool;
    MIKA_DEBUG_FUNC();
    // Adding and removing a VLAN differ in the info bits alone: 1 adds, 0 removes.
    u32 msg[2] = {(on ? 1u : 0u) << MIKA_VT_MSGINFO_SHIFT | MIKA_VF_SET_VLAN, vlan};
    return mika_write_posted_mbx(hw, msg, 2, 0);
}

s32 mika_check_mac_link_vf(mika_hw* hw, u32* speed, bool* up, bool wait) {
    (void)wait;
    MIKA_DEBUG_FUNC();
    // A reset in progress: no link to report.
    if (mika_check_for_rst(hw, 0) == 0) {
        *up = false;
        *speed = 0;
        return -1;
    }
    // The 10-gigabit speed needs both bits of its field; any other pattern is reported as 1
    // gigabit, even while the link is down. A value of 0x70000000 gives up at 10 gigabit,
    // 0x50000000 gives up at 1 gigabit.
    const u32 links = mika_read_reg(hw, MIKA_VFLINKS);
    *up = (links & MIKA_VFLINKS_UP) != 0;
    *speed = (links & MIKA_VFLINKS_SPEED_10G) == MIKA_VFLINKS_SPEED_10G ? MIKA_LINK_SPEED_10GB_FULL
                                                                        : MIKA_LINK_SPEED_1GB_FULL;
    return 0;
}

s32 mika_setup_mac_link_vf(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    (void)hw;
    (void)speed;
    (void)autoneg;
    (void)wait;
    // The arguments are ignored and the call succeeds without touching the hardware.
    return 0;
}

u32 mika_get_num_of_tx_queues_vf(mika_hw* hw) {
    (void)hw;
    return 8;
}

u32 mika_get_num_of_rx_queues_vf(mika_hw* hw) {
    (void)hw;
    return 8;
}

// ---- The register map ----

u32 mika_virt_get_mac_register_offset(u32 offset, u32 vf_index) {
    // The mailbox words and the two queue windows are tried first, then single offsets. A queue
    // offset that its window does not list, such as 0x101C, breaks out and reaches the last
    // switch.
    const u32 i = vf_index;
    // The 16 words of the VF's mailbox buffer.
    if (offset >= 0x0200u && offset < 0x0240u && (offset & 3u) == 0) {
        // Each VF has 64 bytes of buffer: for VF 2 the offset 0x0204 becomes 0x13084.
        return 0x13000u + (offset - 0x0200u) + 64u * i;
    }
    // The queue registers: VF queue q is the parent's queue 4i + q.
    if (offset >= 0x1000u && offset < 0x1100u) {
        const u32 q = (offset - 0x1000u) / 0x40u;
        const u32 low = (offset - 0x1000u) % 0x40u;
        switch (low) {
        case 0x00:
        case 0x04:
        case 0x08:
        case 0x0C:
        case 0x10:
        case 0x14:
        case 0x18:
        case 0x28: {
            const u32 queue = 4u * i + q;
            // Parent queues from 64 on live in a second block. VF 16, queue 0 is parent queue 64:
            // 0xC000 plus 0x100 times 16 gives 0xD000.
            const u32 base = queue < 64 ? 0x1000u : 0x1000u + 0xB000u;
            return base + low + 0x100u * i + 0x40u * q;
        }
        default:
            break;
        }
    }
    if (offset >= 0x2000u && offset < 0x2100u) {
        const u32 low = (offset - 0x2000u) % 0x40u;
        switch (low) {
        case 0x00:
        case 0x04:
        case 0x08:
        case 0x0C:
        case 0x10:
        case 0x18:
        case 0x28:
        case 0x38:
        case 0x3C:
            // The transmit queues form a single block, and the offset already contains the queue's
            // step of 0x40: 0x2028 for VF 3 becomes 0x6328.
            return offset + 0x4000u + 0x100u * i;
        default:
            break;
        }
    }
    switch (offset) {
    case 0x0000:
        return 0x0300u + 4u * i;
    case 0x0008:
    case 0x0048:
    case 0x3190:
        return offset;
    case 0x0010:
        // No index here: the VFs all read the same link register of the parent.
        return 0x042A4u;
    case 0x02FC:
        return 0x04C00u + 4u * i;
    case 0x0100:
        return 0x0B00u + 4u * i;
    case 0x0104:
        return 0x0C00u + 4u * i;
    case 0x0108:
        return 0x0D00u + 4u * i;
    case 0x010C:
        return 0x0E00u + 4u * i;
    case 0x0110:
        return 0x0F00u + 4u * i;
    case 0x0114:
        return 0x04D00u + 4u * i;
    case 0x0140:
        return 0x04E00u + 4u * i;
    case 0x0300:
        return 0x0EA00u + 4u * i;
    case 0x101C:
    case 0x1020:
        return offset + 64u * i;
    case 0x1024:
        return 0x0D020u + 64u * i;
    case 0x1034:
        return 0x0D01Cu + 64u * i;
    case 0x201C:
        return 0x08300u + 4u * i;
    case 0x2020:
        // This register and the next form a pair, hence the stride of 8: VF 3 gets 0x8418 and
        // 0x841C.
        return 0x08400u + 8u * i;
    case 0x2024:
        return 0x08404u + 8u * i;
    default:
        return offset;
    }
}
