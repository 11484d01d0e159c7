// The PF/VF mailbox of the driver code and the virtual function's tables:
// the set-up each side gets, the wrappers' size rules and empty slots, the
// physical function's side against the port's registers, and the map from
// a VF's register offsets to its parent's.
#include "tests/tengig/tengig_host.h"

#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_vf.h"

namespace {

class TengigMailbox : public tgtest::TengigTest {};

TEST_F(TengigMailbox, EachGenerationGetsItsSetUp) {
    StartAdapter(0x10FB);
    mika_hw* hw = OpenPort();
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->mbx.ops.init_params, &mika_init_mbx_params_pf);
    EXPECT_EQ(hw->mbx.ops.read, nullptr);
    ASSERT_EQ(hw->mbx.ops.init_params(hw), 0);
    EXPECT_EQ(hw->mbx.ops.read, &mika_read_mbx_pf);
    EXPECT_EQ(hw->mbx.ops.check_for_rst, &mika_check_for_rst_pf);
    EXPECT_EQ(hw->mbx.size, 16u);
    EXPECT_EQ(hw->mbx.timeout, 0u);
    // The set-up changes no register.
    EXPECT_TRUE(Writes().empty());

    // The first generation has no mailbox; the virtual functions their own.
    struct Case {
        u16 device;
        bool pf;  // the PF set-up applies
    } const cases[] = {{0x10C6, false}, {0x1512, true}, {0x10ED, false}, {0x1515, false}};
    for (const Case& c : cases) {
        mika_hw other;
        memset(&other, 0, sizeof(other));
        other.adapter = hw->adapter;
        other.vendor_id = 0x8086;
        other.device_id = c.device;
        (void)mika_set_mac_type(&other);
        EXPECT_EQ(mika_init_mbx_params_pf(&other), 0);
        EXPECT_EQ(other.mbx.size, c.pf ? 16u : 0u) << std::hex << c.device;
    }
}

TEST_F(TengigMailbox, VirtualFunctionTables) {
    StartAdapter(0x10FB, 512, 1);
    mika_hw* pf = Open();
    ASSERT_NE(pf, nullptr);
    for (u16 device : {0x10ED, 0x1515}) {
        mika_hw vf;
        memset(&vf, 0, sizeof(vf));
        vf.adapter = pf->adapter;
        vf.vendor_id = 0x8086;
        vf.device_id = device;
        ASSERT_EQ(mika_init_shared_code(&vf), 0);
        const mika_mac_operations& mac = vf.mac.ops;
        EXPECT_EQ(mac.reset_hw, &mika_reset_hw_vf);
        EXPECT_EQ(mac.stop_adapter, &mika_stop_hw_vf);
        EXPECT_EQ(mac.set_rar, &mika_set_rar_vf);
        EXPECT_EQ(mac.update_mc_addr_list, &mika_update_mc_addr_list_vf);
        EXPECT_EQ(mac.check_link, &mika_check_mac_link_vf);
        EXPECT_EQ(mac.clear_hw_cntrs, nullptr);
        EXPECT_EQ(mac.get_link_capabilities, nullptr);
        EXPECT_EQ(mac.clear_vfta, nullptr);
        EXPECT_EQ(mac.read_analog_reg8, nullptr);
        EXPECT_EQ(vf.mac.max_tx_queues, 1u);
        EXPECT_EQ(vf.mac.max_rx_queues, 1u);
        EXPECT_TRUE(vf.mac.restricted_device);
        ASSERT_EQ(vf.mbx.ops.init_params, &mika_init_mbx_params_vf);
        ASSERT_EQ(vf.mbx.ops.init_params(&vf), 0);
        EXPECT_EQ(vf.mbx.usec_delay, 500u);
        EXPECT_EQ(vf.mbx.size, 16u);
        EXPECT_EQ(vf.mbx.ops.write, &mika_write_mbx_vf);
        // No posted operation before the reset handshake sets the timeout.
        u32 word = MIKA_VF_SET_VLAN;
        EXPECT_EQ(mika_set_vfta_vf(&vf, 5, 0, true), MIKA_ERR_MBX);
        EXPECT_EQ(mika_write_posted_mbx(&vf, &word, 1, 0), MIKA_ERR_MBX);
    }
}

TEST_F(TengigMailbox, WrappersOnEmptySlots) {
    mika_hw hw;
    memset(&hw, 0, sizeof(hw));
    hw.mbx.size = 16;
    u32 msg[20] = {};
    EXPECT_EQ(mika_read_mbx(&hw, msg, 4, 0), MIKA_ERR_MBX);
    EXPECT_EQ(mika_write_mbx(&hw, msg, 4, 0), 0);
    EXPECT_EQ(mika_write_mbx(&hw, msg, 17, 0), MIKA_ERR_MBX);
    EXPECT_EQ(mika_check_for_msg(&hw, 0), MIKA_ERR_MBX);
    EXPECT_EQ(mika_check_for_ack(&hw, 0), MIKA_ERR_MBX);
    EXPECT_EQ(mika_check_for_rst(&hw, 0), MIKA_ERR_MBX);
    mika_init_mbx_ops_generic(&hw);
    EXPECT_EQ(hw.mbx.ops.write_posted, &mika_write_posted_mbx);
    EXPECT_EQ(hw.mbx.ops.read_posted, &mika_read_posted_mbx);
    EXPECT_EQ(hw.mbx.ops.read, nullptr);
}

// The PF's side on a port: the buffer and control words of VF 2.
TEST_F(TengigMailbox, PhysicalFunctionSide) {
    StartAdapter(0x10FB);
    mika_hw* hw = OpenPort();
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_init_mbx_params_pf(hw), 0);
    u32 msg[20];
    for (u32 i = 0; i < 20; ++i) {
        msg[i] = 0xA0000000u + i;
    }
    // Posted operations refuse: the PF's timeout is 0.
    EXPECT_EQ(hw->mbx.ops.write_posted(hw, msg, 3, 2), MIKA_ERR_MBX);
    EXPECT_EQ(mika_write_mbx(hw, msg, 20, 2), MIKA_ERR_MBX);
    EXPECT_EQ(hw->mbx.stats.msgs_tx, 0u);
    EXPECT_EQ(mika_write_mbx(hw, msg, 3, 2), 0);
    EXPECT_EQ(Reg(MIKA_PFMBMEM(2)), 0xA0000000u);
    EXPECT_EQ(Reg(MIKA_PFMBMEM(2) + 8), 0xA0000002u);
    // The sent bit clears itself and shows as the VF's "PF message waiting"
    // in VF 2's control (0x04C00 + 4 * 2 of the PF's registers).
    EXPECT_EQ(Reg(MIKA_PFMAILBOX(2)) & MIKA_PFMAILBOX_STS, 0u);
    EXPECT_EQ(Reg(0x04C00 + 4 * 2) & MIKA_VFMAILBOX_PFSTS, MIKA_VFMAILBOX_PFSTS);
    EXPECT_EQ(hw->mbx.stats.msgs_tx, 1u);
    // A read of 20 words reads the 16 of the buffer.
    for (u32 i = 0; i < 20; ++i) {
        SetReg(MIKA_PFMBMEM(2) + 4 * i, 0xB0 + i);
    }
    u32 in[20] = {};
    EXPECT_EQ(mika_read_mbx(hw, in, 20, 2), 0);
    EXPECT_EQ(in[15], 0xBFu);
    EXPECT_EQ(in[16], 0u);
    EXPECT_EQ(hw->mbx.stats.msgs_rx, 1u);
    u32 reads = 0;
    for (const tgtest::Access& a : Accesses()) {
        reads += !a.write && a.offset >= MIKA_PFMBMEM(2) && a.offset < MIKA_PFMBMEM(3) ? 1 : 0;
    }
    EXPECT_EQ(reads, 16u);
    // Nothing pending: the checks fail and count nothing.
    EXPECT_EQ(mika_check_for_msg(hw, 2), MIKA_ERR_MBX);
    EXPECT_EQ(mika_check_for_ack(hw, 2), MIKA_ERR_MBX);
    EXPECT_EQ(mika_check_for_rst(hw, 2), MIKA_ERR_MBX);
    EXPECT_EQ(hw->mbx.stats.reqs + hw->mbx.stats.acks + hw->mbx.stats.rsts, 0u);
}

TEST(TengigVfRegisterMap, Rows) {
    struct Row {
        u32 offset;
        u32 index;
        u32 expected;
    } const rows[] = {
        {0x1008 + 0x80, 3, 0x1388},   // VF 3's queue 2
        {0x1008 + 0x40, 16, 0xD048},  // parent queue 65: receive registers from 0xD000
        {0x1028, 15, 0x1F28},         // parent queue 60
        {0x2018 + 0x40, 2, 0x6258},   // transmit + 0x4000
        {0x02FC, 5, 0x04C14},        {0x0200, 1, 0x13040}, {0x023C, 1, 0x1307C},  // every word of the 16-word buffer
        {0x0000, 7, 0x031C},         {0x0010, 9, 0x042A4}, {0x010C, 4, 0x0E10},  {0x0140, 2, 0x04E08},
        {0x0300, 3, 0x0EA0C},        {0x101C, 2, 0x109C},  {0x1034, 1, 0xD05C},  {0x2024, 3, 0x0841C},
        {0x3190, 6, 0x3190},         {0x0050, 6, 0x0050},  // not mapped
        {0x105C, 6, 0x105C},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(mika_virt_get_mac_register_offset(r.offset, r.index), r.expected)
            << std::hex << r.offset << " vf " << r.index;
    }
}

}  // namespace
