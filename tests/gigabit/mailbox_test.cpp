// The PF/VF mailbox and the virtual function's port against the
// controller model's mailboxes and their stand-ins at the other end: the
// wrappers' size rules, the VF reset and its station address, refused
// requests, the multicast list, posted time-outs, the link check, and the
// PF side's lock, messages, acknowledges and reset events with their
// counters.
#include "access/src/oxaadapter.h"
#include "adapters/module0/varo_i.h"
#include "shared/lumo/lumo_mbx.h"
#include "shared/lumo/lumo_vf.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MailboxTest : public gbtest::GigabitTest {
protected:
    lumo_hw* Vf() {
        MakeAdapter(0x10CA, simhost::models::DefaultGeometry(gbtest::EepromKind::Spi, 64));
        lumo_hw* hw = Hw();
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        EXPECT_EQ(lumo_init_phy_params(hw), 0);
        EXPECT_EQ(lumo_init_mbx_params(hw), 0);
        return hw;
    }
    lumo_hw* Pf() {
        MakeAdapter(0x10C9, simhost::models::DefaultGeometry(gbtest::EepromKind::Spi, 64));
        lumo_hw* hw = Hw();
        // The zqn family's own table sets the PF's mailbox up.
        EXPECT_EQ(hw->mbx.ops.init_mbx_params, lumo_init_mbx_params_pf);
        EXPECT_EQ(lumo_init_mbx_params(hw), 0);
        return hw;
    }
    u32 Buffer(u32 word, u32 vf = 0, bool pf = false) {
        return Controller().Peek((pf ? 0x0800 + 64 * vf : 0x0800) + 4 * word);
    }
    bool Touched(u32 from, u32 to) {
        for (const gbtest::Access& a : PortOf().accesses) {
            if (a.offset >= from && a.offset < to) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(MailboxTest, VfResetTakesTheStationAddress) {
    lumo_hw* hw = Vf();
    EXPECT_EQ(hw->mbx.size, 16u);
    EXPECT_EQ(hw->mbx.usec_delay, 500u);
    EXPECT_EQ(hw->mbx.timeout, 0u) << "posted operations wait for the reset";
    EXPECT_EQ(lumo_acquire_phy(hw), LUMO_ERR_PHY);
    ASSERT_EQ(lumo_get_bus_info(hw), 0);
    EXPECT_EQ(hw->bus.type, 4u);
    EXPECT_EQ(hw->bus.speed, 6u);

    ASSERT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_EQ(memcmp(hw->mac.perm_addr, simhost::models::kGbVfStationAddress, 6), 0);
    EXPECT_EQ(hw->mbx.timeout, 2000u);
    EXPECT_EQ(hw->mbx.msgs_tx, 1u);
    EXPECT_EQ(hw->mbx.msgs_rx, 1u);
    EXPECT_NE(DebugLog().find("Issuing a function level reset to MAC"), std::string::npos);

    // An accepted address, then a refused one: the port keeps its own.
    ASSERT_EQ(lumo_read_mac_addr(hw), 0);
    u8 other[6] = {0x02, 0, 0, 0, 0, 0x77};
    lumo_rar_set(hw, other, 0);
    EXPECT_EQ(Buffer(0), (2u | 0x80000000u | 0x20000000u)) << "acknowledged, clear to send";
    memcpy(hw->mac.addr, other, 6);
    Controller().Faults().mailboxRefuse = 1;
    lumo_rar_set(hw, other, 0);
    EXPECT_EQ(memcmp(hw->mac.addr, simhost::models::kGbVfStationAddress, 6), 0);
    EXPECT_EQ(lumo_promisc_set_vf(hw, 1), LUMO_ERR_MAC_TYPE) << "refused";
    Controller().Faults().mailboxRefuse = 0;
    EXPECT_EQ(lumo_promisc_set_vf(hw, 3), 0);
    EXPECT_EQ(Buffer(0) & 0xFFFF, 6u);

    // The reset that fails: no reply from a silent PF.
    Controller().Faults().mailboxPeerSilent = 1;
    EXPECT_EQ(lumo_reset_hw(hw), LUMO_ERR_MBX);
}

TEST_F(MailboxTest, WrappersCutOrRefuseOversizedMessages) {
    lumo_hw* hw = Vf();
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    u32 message[20] = {};
    PortOf().logging = true;
    EXPECT_EQ(lumo_write_mbx(hw, message, 17, 0), LUMO_ERR_MBX);
    EXPECT_TRUE(PortOf().accesses.empty()) << "nothing touched";
    Controller().PlacePeerMessage(0, std::vector<u32>(16, 0xA5A5A5A5u));
    for (u32& w : message) {
        w = 0x11111111u;
    }
    ASSERT_EQ(lumo_read_mbx(hw, message, 20, 0), 0);
    EXPECT_EQ(message[15], 0xA5A5A5A5u);
    EXPECT_EQ(message[16], 0x11111111u) << "16 words read";
    EXPECT_FALSE(Touched(0x0840, 0x0C00));
}

TEST_F(MailboxTest, MulticastSendsAtMostThirtyHashes) {
    lumo_hw* hw = Vf();
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    std::vector<u8> list(40 * 6);
    for (u32 i = 0; i < 40; ++i) {
        const u8 address[6] = {0x01, 0x00, 0x5E, 0x00, static_cast<u8>(i), static_cast<u8>(i * 7)};
        memcpy(&list[i * 6], address, 6);
    }
    const u32 sent = hw->mbx.msgs_tx;
    lumo_update_mc_addr_list(hw, list.data(), 40);
    EXPECT_EQ(hw->mbx.msgs_tx, sent + 1);
    EXPECT_EQ(Buffer(0), 3u | (30u << 16));
    for (u32 i = 0; i < 30; ++i) {
        const u32 hash = lumo_hash_mc_addr_vf(hw, &list[i * 6]) & 0xFFF;
        EXPECT_EQ((Buffer(1 + i / 2) >> (16 * (i % 2))) & 0xFFFF, hash) << i;
    }
    EXPECT_EQ(lumo_vfta_set_vf(hw, 100, true), 0);
    EXPECT_EQ(Buffer(0), 4u | 0x10000u);
    EXPECT_EQ(Buffer(1), 100u);
    EXPECT_EQ(lumo_rlpml_set_vf(hw, 9018), 0);
    EXPECT_EQ(Buffer(1), 9018u);
    // An unknown promiscuous mode sends nothing.
    const u32 before = hw->mbx.msgs_tx;
    EXPECT_EQ(lumo_promisc_set_vf(hw, 4), LUMO_ERR_MAC_TYPE);
    EXPECT_EQ(hw->mbx.msgs_tx, before);
}

TEST_F(MailboxTest, APostedTimeOutDisablesPostedOperationsUntilTheNextReset) {
    lumo_hw* hw = Vf();
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    Controller().Faults().mailboxPeerSilent = 1;
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_promisc_set_vf(hw, 1), LUMO_ERR_MBX);
    EXPECT_GE(ClockUs() - start, 1999u * 500u);
    EXPECT_EQ(hw->mbx.timeout, 0u);
    Controller().Faults().mailboxPeerSilent = 0;
    const u64 later = ClockUs();
    EXPECT_EQ(lumo_vfta_set_vf(hw, 5, true), LUMO_ERR_MBX);
    u32 word = 0;
    EXPECT_EQ(hw->mbx.ops.read_posted(hw, &word, 1, 0), LUMO_ERR_MBX);
    EXPECT_LT(ClockUs() - later, 1000u) << "at once";
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_EQ(lumo_vfta_set_vf(hw, 5, true), 0);
}

TEST_F(MailboxTest, LinkCheckAsksThePf) {
    lumo_hw* hw = Vf();
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    Controller().State().linkUp = 1;
    hw->mac.get_link_status = 1;
    struct {
        u32 word;
        s32 result;
        u8 asksAgain;
    } cases[] = {{0x00000000u, 0, 1}, {0x40000000u, LUMO_ERR_MAC_TYPE, 1}, {0x20000000u, 0, 0}};
    for (const auto& c : cases) {
        Controller().PlacePeerMessage(0, {c.word});
        hw->mac.get_link_status = 1;
        EXPECT_EQ(lumo_check_for_link(hw), c.result) << std::hex << c.word;
        EXPECT_EQ(hw->mac.get_link_status, c.asksAgain) << std::hex << c.word;
    }
    // A reset event makes it ask again; a link down answers 0 without asking.
    Controller().State().linkUp = 0;
    Controller().RaiseVfReset(0);
    EXPECT_EQ(lumo_check_for_link(hw), 0);
    EXPECT_EQ(hw->mac.get_link_status, 1);
}

TEST_F(MailboxTest, PfSideLockMessagesAndResetEvents) {
    lumo_hw* hw = Pf();
    EXPECT_EQ(hw->mbx.size, 16u);
    EXPECT_EQ(hw->mbx.timeout, 0u);
    EXPECT_EQ(hw->mbx.ops.write, lumo_write_mbx_pf);
    u32 message[16] = {0x00000001u, 0xCAFEF00Du};
    ASSERT_EQ(lumo_write_mbx(hw, message, 2, 3), 0);
    EXPECT_EQ(Buffer(1, 3, true), 0xCAFEF00Du);
    EXPECT_EQ(hw->mbx.msgs_tx, 1u);
    EXPECT_EQ(Controller().Read32(LUMO_PF_MBX_CTRL(3)) & LUMO_P2VMAILBOX_PFU, 0u) << "sending releases the buffer";
    // The VF stand-in acknowledged: the cause bit is consumed once.
    EXPECT_EQ(lumo_check_for_ack(hw, 3), 0);
    EXPECT_EQ(lumo_check_for_ack(hw, 3), LUMO_ERR_MBX);
    EXPECT_EQ(hw->mbx.acks, 1u) << "successes only";
    EXPECT_EQ(lumo_check_for_msg(hw, 3), LUMO_ERR_MBX);
    EXPECT_EQ(hw->mbx.reqs, 0u);

    Controller().PlacePeerMessage(5, {0x00000003u, 0x12345678u});
    EXPECT_EQ(lumo_check_for_msg(hw, 2), LUMO_ERR_MBX);
    ASSERT_EQ(lumo_check_for_msg(hw, 5), 0);
    EXPECT_EQ(hw->mbx.reqs, 1u);
    u32 in[2] = {};
    ASSERT_EQ(lumo_read_mbx(hw, in, 2, 5), 0);
    EXPECT_EQ(in[1], 0x12345678u);
    EXPECT_EQ(hw->mbx.msgs_rx, 1u);

    EXPECT_EQ(lumo_check_for_rst(hw, 6), LUMO_ERR_MBX);
    Controller().RaiseVfReset(6);
    EXPECT_EQ(lumo_check_for_rst(hw, 6), 0);
    EXPECT_EQ(lumo_check_for_rst(hw, 6), LUMO_ERR_MBX);
    EXPECT_EQ(hw->mbx.rsts, 1u);
    EXPECT_EQ(Controller().Read32(LUMO_VFLRE), 0u);
    EXPECT_EQ(Controller().Read32(LUMO_MBVFICR), 0u);

    // Posted operations wait for the caller's time-out.
    EXPECT_EQ(lumo_write_posted_mbx(hw, message, 1, 3), LUMO_ERR_MBX);
    hw->mbx.timeout = 10;
    EXPECT_EQ(lumo_write_posted_mbx(hw, message, 1, 3), 0);
    // Only types 25 and 27 take the PF mailbox.
    lumo_hw other = *hw;
    other.mac.type = lumo_zqn;
    other.mbx.size = 0;
    EXPECT_EQ(lumo_init_mbx_params_pf(&other), 0);
    EXPECT_EQ(other.mbx.size, 0u);
}

// Module 0's VF mail on the VF's mailbox: its private block begins with
// the shared code's record, so the port's record stands in for it.
TEST_F(MailboxTest, VfMailRoundTripsAndTimesOut) {
    lumo_hw* hw = Vf();
    _OXA_ADAPTER_STRUCTURE adapter;
    memset(&adapter, 0, sizeof(adapter));
    adapter.ModulePrivate = hw;
    struct {
        u16 VfIndex;
        u16 Length;
        u32 Words[4];
    } mail = {0, 1, {LUMO_VF_RESET, 0, 0, 0}};
    const OXA_STATUS kTimeout = 0xC86A0004u;
    // The reset request: acknowledged, then answered with the address.
    ASSERT_EQ(_OxaVaroSendVirtualFunctionMail(&adapter, &mail), 0u);
    mail.Length = 3;
    ASSERT_EQ(_OxaVaroRcvVirtualFunctionMail(&adapter, &mail), 0u);
    EXPECT_EQ(mail.Words[0], LUMO_VF_RESET | LUMO_VT_MSGTYPE_ACK);
    EXPECT_EQ(mail.Words[1] & 0xFFu, simhost::models::kGbVfStationAddress[0]);
    // Nothing more waiting: "Timeout Error" after about half a second.
    const u64 before = simhost::ClockNs();
    EXPECT_EQ(_OxaVaroRcvVirtualFunctionMail(&adapter, &mail), kTimeout);
    const u64 waited = simhost::ClockNs() - before;
    EXPECT_GE(waited, 500000000ull);
    EXPECT_LT(waited, 800000000ull);
    // A message whose buffer the PF still holds: not taken, not reported.
    Controller().PlacePeerMessage(0, {0x0BADF00Du});
    Controller().State().mbxPeerOwns = 1;
    mail.Words[0] = 0;
    EXPECT_EQ(_OxaVaroRcvVirtualFunctionMail(&adapter, &mail), kTimeout);
    EXPECT_EQ(mail.Words[0], 0u);
    // A silent PF never acknowledges: "Timeout Error".
    Controller().State().mbxPeerOwns = 0;
    Controller().Faults().mailboxPeerSilent = 1;
    mail.Length = 1;
    EXPECT_EQ(_OxaVaroSendVirtualFunctionMail(&adapter, &mail), kTimeout);
}

}  // namespace
