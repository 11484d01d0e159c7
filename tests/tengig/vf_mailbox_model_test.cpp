// The virtual functions' registers of the 10-gigabit model, driven from
// both ends: the PF's side through the shared code's PF functions on the
// port, the VF's side through its control word and buffer in the PF's
// register file (module 3 reaches a VF's registers only that way), and the
// PF-driver stand-in with its knobs.
#include "tests/tengig/tengig_host.h"

#include "access/src/oxaos.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_osdep.h"

namespace {

// VF i's control word and buffer as the PF's register file holds them.
u32 VfControl(u32 vf) {
    return 0x04C00 + 4 * vf;
}
u32 VfFlr(u32 vf) {
    return 0x0300 + 4 * vf;
}
constexpr u32 kFlrBit = 1u << 26;
constexpr u32 kQueueEnable = 1u << 25;

class TengigVfModel : public tgtest::TengigTest {
protected:
    // The port opened with the PF's mailbox set up; its registers are
    // then read and written through the driver (reads with their side
    // effects, on the process's virtual clock).
    mika_hw* Port(u16 device, const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        if (hw_ != nullptr) {
            TearDown();
            SetUp();
        }
        StartAdapter(device, 512, 1, edit);
        hw_ = OpenPort();
        if (hw_ != nullptr) {
            EXPECT_EQ(mika_init_mbx_params_pf(hw_), 0);
        }
        return hw_;
    }
    u32 Reg(u32 offset) { return mika_read_reg(hw_, offset); }
    void SetReg(u32 offset, u32 value) { mika_write_reg(hw_, offset, value); }

    mika_hw* hw_ = nullptr;
};

// An owner bit is granted only while the other side does not hold the
// buffer; a sent or acknowledge write lets go of it.
TEST_F(TengigVfModel, OwnershipIsGrantedToOneSideAtATime) {
    mika_hw* hw = Port(0x10FB);
    ASSERT_NE(hw, nullptr);
    struct Step {
        bool pf;  // the PF's control (else the VF's)
        u32 value;
        u32 pfOwns;  // what the two controls show then
        u32 vfOwns;
    } const steps[] = {
        {false, MIKA_VFMAILBOX_VFU, 0, MIKA_VFMAILBOX_VFU},
        {true, MIKA_PFMAILBOX_PFU, 0, MIKA_VFMAILBOX_VFU},  // the VF holds it
        {false, MIKA_VFMAILBOX_VFU | MIKA_VFMAILBOX_REQ, 0, 0},
        {true, MIKA_PFMAILBOX_PFU, MIKA_PFMAILBOX_PFU, 0},
        {false, MIKA_VFMAILBOX_VFU, MIKA_PFMAILBOX_PFU, 0},  // the PF holds it
        {true, MIKA_PFMAILBOX_PFU | MIKA_PFMAILBOX_STS, 0, 0},
        {false, MIKA_VFMAILBOX_VFU, 0, MIKA_VFMAILBOX_VFU},
        {false, 0, 0, 0},
    };
    const u32 vf = 37;
    for (const Step& s : steps) {
        SetReg(s.pf ? MIKA_PFMAILBOX(vf) : VfControl(vf), s.value);
        EXPECT_EQ(Reg(MIKA_PFMAILBOX(vf)) & MIKA_PFMAILBOX_PFU, s.pfOwns) << std::hex << s.value;
        EXPECT_EQ(Reg(VfControl(vf)) & MIKA_VFMAILBOX_VFU, s.vfOwns) << std::hex << s.value;
    }
    // The shared code's PF lock meets the VF's hold.
    SetReg(VfControl(vf), MIKA_VFMAILBOX_VFU);
    u32 msg[2] = {1, 2};
    EXPECT_EQ(mika_write_mbx(hw, msg, 2, vf), MIKA_ERR_MBX);
    EXPECT_EQ(hw->mbx.stats.msgs_tx, 0u);
}

// A message each way: the indications show on the other side once, the
// cause bits clear when the PF takes them, and the counters count them.
TEST_F(TengigVfModel, MessagesEachWayAndReadToClearBits) {
    mika_hw* hw = Port(0x10FB);
    ASSERT_NE(hw, nullptr);
    const u32 vf = 18;  // cause word 0x714, bits 2 and 18
    u32 out[3] = {0x11, 0x22, 0x33};
    ASSERT_EQ(mika_write_mbx(hw, out, 3, vf), 0);
    EXPECT_EQ(Reg(MIKA_PFMBMEM(vf) + 4), 0x22u);
    EXPECT_EQ(Reg(VfControl(vf)), MIKA_VFMAILBOX_PFSTS);
    EXPECT_EQ(Reg(VfControl(vf)), 0u);  // read to clear
    // The VF acknowledges, then sends its own.
    SetReg(VfControl(vf), MIKA_VFMAILBOX_ACK);
    EXPECT_EQ(Reg(MIKA_MBVFICR(vf)), 1u << (16 + 2));
    EXPECT_EQ(mika_check_for_ack(hw, vf), 0);
    EXPECT_EQ(mika_check_for_ack(hw, vf), MIKA_ERR_MBX);
    SetReg(MIKA_PFMBMEM(vf), 0x77);
    SetReg(VfControl(vf), MIKA_VFMAILBOX_REQ);
    EXPECT_EQ(Reg(MIKA_MBVFICR(vf)), 1u << 2);
    EXPECT_EQ(mika_check_for_msg(hw, vf), 0);
    EXPECT_EQ(mika_check_for_msg(hw, vf), MIKA_ERR_MBX);
    u32 in[1] = {};
    ASSERT_EQ(mika_read_mbx(hw, in, 1, vf), 0);
    EXPECT_EQ(in[0], 0x77u);
    EXPECT_EQ(Reg(VfControl(vf)), MIKA_VFMAILBOX_PFACK);
    EXPECT_EQ(hw->mbx.stats.msgs_tx, 1u);
    EXPECT_EQ(hw->mbx.stats.msgs_rx, 1u);
    EXPECT_EQ(hw->mbx.stats.acks, 1u);
    EXPECT_EQ(hw->mbx.stats.reqs, 1u);
}

// A function-level reset: bit 26 clears itself, the mailbox shows 0x40
// then 0x80 (once), both owners let go, the VF's four queues lose their
// enable, and the PF's reset event is where each generation reads it.
TEST_F(TengigVfModel, FunctionLevelReset) {
    struct Case {
        u16 device;
        u32 vf;
        u32 eventAt;  // where the shared code reads the event
        bool stuck;   // vf_reset_stuck
    } const cases[] = {
        {0x10FB, 3, 0x00600, false},
        {0x10FB, 40, 0x001C0, false},
        {0x1512, 40, 0x00704, false},
        {0x10FB, 5, 0x00600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " vf " << std::dec << c.vf);
        mika_hw* hw = Port(c.device, [&](simhost::DeviceSpec& d) { d.tengigFaults.vfResetStuck = c.stuck; });
        ASSERT_NE(hw, nullptr);
        // The VF's queues are PF queues 4i to 4i + 3 (VFs 0-31 have them).
        const u32 queue = 4 * c.vf;
        const bool queues = queue < 128;
        const u32 rxControl = (queue < 64 ? 0x01028 : 0x0C028) + 0x40 * queue;
        const u32 txControl = 0x06028 + 0x40 * queue;
        if (queues) {
            SetReg(rxControl + 0x40 * 3, kQueueEnable | 0x1);
            SetReg(txControl, kQueueEnable);
            SetReg(rxControl + 0x40 * 4, kQueueEnable);  // the next VF's
        }
        SetReg(MIKA_PFMAILBOX(c.vf), MIKA_PFMAILBOX_PFU);
        SetReg(VfFlr(c.vf), kFlrBit | 0x4);
        EXPECT_EQ(Reg(VfFlr(c.vf)), 0x4u);
        EXPECT_EQ(Reg(VfControl(c.vf)), MIKA_VFMAILBOX_RSTI);
        EXPECT_EQ(Reg(MIKA_PFMAILBOX(c.vf)), 0u);
        if (queues) {
            EXPECT_EQ(Reg(rxControl + 0x40 * 3), 0x1u);
            EXPECT_EQ(Reg(txControl), 0u);
            EXPECT_EQ(Reg(rxControl + 0x40 * 4), kQueueEnable);
        }
        EXPECT_EQ(Reg(c.eventAt), 1u << (c.vf % 32));
        OxaDelayMicroseconds(100);
        EXPECT_EQ(Reg(VfControl(c.vf)), c.stuck ? MIKA_VFMAILBOX_RSTI : MIKA_VFMAILBOX_RSTD);
        EXPECT_EQ(Reg(VfControl(c.vf)), c.stuck ? MIKA_VFMAILBOX_RSTI : 0u);
        // Seen once by the PF, cleared through 0x00700 + 4(v / 32).
        EXPECT_EQ(mika_check_for_rst(hw, c.vf), 0);
        EXPECT_EQ(Reg(c.eventAt), 0u);
        EXPECT_EQ(mika_check_for_rst(hw, c.vf), MIKA_ERR_MBX);
        EXPECT_EQ(hw->mbx.stats.rsts, 1u);
    }
}

// The PF-driver stand-in answers a VF's request by the message table.
TEST_F(TengigVfModel, StandInAnswersByTheMessageTable) {
    struct Case {
        const char* name;
        u32 type;
        bool nackReset, refuse, silent;
        std::vector<u32> reply;  // the buffer's first words afterwards
        u32 indications;         // the VF's control afterwards
    } const cases[] = {
        {"reset", MIKA_VF_RESET, false, false, false, {0x80000001u, 0x44332211u, 0x6655u, 2u}, 0x30},
        {"reset refused", MIKA_VF_RESET, true, false, false, {0x40000001u, 0x44332211u, 0x6655u, 2u}, 0x30},
        {"set-MAC", MIKA_VF_SET_MAC_ADDR, false, false, false, {0x80000002u, 0xA1u, 0xA2u}, 0x30},
        {"set-MAC refused", MIKA_VF_SET_MAC_ADDR, false, true, false, {0x40000002u, 0xA1u, 0xA2u}, 0x30},
        {"multicast", (5u << 16) | MIKA_VF_SET_MULTICAST, false, true, false, {0x50003u, 0xA1u}, 0x20},
        {"vlan", MIKA_VF_SET_VLAN, false, false, false, {0x4u}, 0x20},
        {"silent", MIKA_VF_RESET, false, false, true, {0x1u, 0xA1u}, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(0x10FB, [&](simhost::DeviceSpec& d) {
            d.pfDriverStandIn = true;
            d.tengigFaults.mailboxNackReset = c.nackReset;
            d.tengigFaults.mailboxRefuse = c.refuse;
            d.tengigFaults.mailboxPeerSilent = c.silent;
        });
        ASSERT_NE(hw, nullptr);
        const u32 vf = 6;
        // Receive-address entry vf + 1 and the multicast filter type.
        SetReg(MIKA_RAL(vf + 1), 0x44332211u);
        SetReg(MIKA_RAH(vf + 1), 0x80006655u);
        SetReg(0x05090, 0x6);
        SetReg(MIKA_PFMBMEM(vf), c.type);
        SetReg(MIKA_PFMBMEM(vf) + 4, 0xA1);
        SetReg(MIKA_PFMBMEM(vf) + 8, 0xA2);
        SetReg(VfControl(vf), MIKA_VFMAILBOX_REQ);
        EXPECT_EQ(Reg(MIKA_MBVFICR(vf)), 1u << vf);
        OxaDelayMicroseconds(100);
        for (u32 i = 0; i < c.reply.size(); ++i) {
            EXPECT_EQ(Reg(MIKA_PFMBMEM(vf) + 4 * i), c.reply[i]) << "word " << i;
        }
        EXPECT_EQ(Reg(VfControl(vf)), c.indications);
        // The stand-in took the request off the PF's cause word.
        EXPECT_EQ(Reg(MIKA_MBVFICR(vf)), c.silent ? 1u << vf : 0u);
    }
}

// After an answered reset the stand-in's replies carry clear-to-send.
TEST_F(TengigVfModel, ClearToSendAfterTheFirstReset) {
    ASSERT_NE(Port(0x10FB, [](simhost::DeviceSpec& d) { d.pfDriverStandIn = true; }), nullptr);
    const u32 vf = 1;
    for (u32 type : {MIKA_VF_SET_MAC_ADDR, MIKA_VF_RESET, MIKA_VF_SET_MAC_ADDR}) {
        SetReg(MIKA_PFMBMEM(vf), type);
        SetReg(VfControl(vf), MIKA_VFMAILBOX_REQ);
        OxaDelayMicroseconds(100);
    }
    EXPECT_EQ(Reg(MIKA_PFMBMEM(vf)), 0x80000002u | MIKA_VT_MSGTYPE_CTS);
}

// The VF configuration window: 0x11088 names VF and byte offset, 0x1108C
// carries the data; the identifiers read-only, nothing through a closed
// window.
TEST_F(TengigVfModel, ConfigurationWindow) {
    struct Case {
        u16 device;
        u32 vfId;
    } const cases[] = {{0x10FB, 0x10ED}, {0x1512, 0x1515}};
    for (const Case& c : cases) {
        ASSERT_NE(Port(c.device), nullptr);
        SetReg(0x11088, 0x80000000u | (9u << 16) | 0x0);
        EXPECT_EQ(Reg(0x1108C), c.vfId << 16 | 0x8086u);
        SetReg(0x1108C, 0);
        EXPECT_EQ(Reg(0x1108C), c.vfId << 16 | 0x8086u);
        SetReg(0x11088, 0x80000000u | (9u << 16) | 0x4);
        EXPECT_EQ(Reg(0x1108C), 0u);
        SetReg(0x1108C, 0x4);
        EXPECT_EQ(Reg(0x1108C), 0x4u);
        SetReg(0x11088, 0x80000000u | (10u << 16) | 0x4);
        EXPECT_EQ(Reg(0x1108C), 0u);  // another VF's
        SetReg(0x11088, (9u << 16) | 0x4);
        SetReg(0x1108C, 0);
        EXPECT_EQ(Reg(0x1108C), 0xFFFFFFFFu);
        SetReg(0x11088, 0x80000000u | (9u << 16) | 0x4);
        EXPECT_EQ(Reg(0x1108C), 0x4u);
    }
}

}  // namespace
