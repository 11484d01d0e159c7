// Both ends on the "wired" host: the dual-adapter test over the cable, the
// peer test's speeds (the model's links show each one), and the
// spanning-tree listener's time-outs.
#include "tests/diagnostics/peer_host.h"

#include <string>
#include <vector>

namespace {

const OXA_STATUS kNoLink = 0xC86A2008u;
const OXA_STATUS kNoCommonSpeed = 0xC86B701Fu;

struct PeerRun {
    u64 frames;
    u32 status;  // the sender's test status when called
    u32 linkA;   // the links the call found
    u32 linkB;
};
std::vector<PeerRun> g_runs;
OXA_STATUS g_answer = 0;
u32 LinkNow(ADAPTER_NODE* node) {
    OXA_LINK_STATE state;
    memset(&state, 0, sizeof(state));
    state.Size = sizeof(state);
    return OxaGetLinkState(node->Handle, &state) == 0 && state.LinkEstablished == 1 ? state.LinkSpeedDuplex : 0;
}
// The run that sets the stop flag (0: none).
size_t g_stopAtRun = 0;
OXA_STATUS RecordRun(ADAPTER_NODE* a, ADAPTER_NODE* b, TxrxParameters* p, OXA_LINK_SETTINGS*, u16, u8*, u32* stop) {
    g_runs.push_back({p->PacketsToSend, a->CurrentTestStatus, LinkNow(a), LinkNow(b)});
    if (g_runs.size() == g_stopAtRun) {
        *stop = 1;
    }
    return g_answer;
}
// The sender's test status at each reset of its adapter: the speed's own
// status while the link is brought up.
ADAPTER_NODE* g_sender = nullptr;
std::vector<u32> g_resetStatuses;
decltype(OXA_ADAPTER_FUNCTIONS::ResetAdapter) g_reset = nullptr;
OXA_STATUS RecordReset(OXA_ADAPTER_HANDLE handle) {
    g_resetStatuses.push_back(g_sender->CurrentTestStatus);
    return g_reset(handle);
}
u32 g_caps = 0;
OXA_STATUS Capabilities(OXA_ADAPTER_HANDLE, u32* caps) {
    *caps = g_caps;
    return 0;
}

class Dual : public diagtest::WiredPairTest {
protected:
    void TearDown() override {
        Global_TevoEngineCalls = Global_TevoEngineStandIns;
        diagtest::WiredPairTest::TearDown();
    }
    static TxrxParameters Random(u64 frames) {
        TxrxParameters p = Record(1008);
        p.PacketFormat = 0xFF020001u;
        p.GenerateRandomPacketData = 1;
        p.GenerateRandomPacketSize = 1;
        p.MinRandomPacketSize = 64;
        p.MaxRandomPacketSize = 1500;
        p.VerifyReceiveData = 1;
        p.ConfirmEveryTransmit = 1;
        p.PacketsToSend = frames;
        p.ClearStatsCounts = 1;
        return p;
    }
};

TEST_F(Dual, FramesGoRoundTheCable) {
    OpenPair(diagtest::WiredHost());
    TxrxParameters p = Random(200);
    u32 stop = 0;
    EXPECT_EQ(TevoTestDualAdapterSenderResponder(node_, b_, &p, NULL, 0, NULL, &stop), 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 200u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 200u);
    EXPECT_EQ(b_->Stats.PacketsSent, 200u);
    EXPECT_EQ(b_->Stats.PacketsReceived, 200u);
}

// The sender's sends, counted; before its fifth a frame to the responder's
// address from another station arrives at the responder.
struct Foreign {
    std::string host;
    std::string slot;
    std::vector<u8> frame;
    u32 sends = 0;
};
Foreign g_foreign;
decltype(OXA_ADAPTER_FUNCTIONS::TransmitDataOnQueueAndConfirm) g_send = nullptr;
OXA_STATUS SendAfterForeign(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 length, u32 timeout,
                            u32* flags) {
    if (++g_foreign.sends == 5) {
        simhost::InjectFrame(g_foreign.host, g_foreign.slot, g_foreign.frame);
    }
    return g_send(handle, queue, data, length, timeout, flags);
}

TEST_F(Dual, SourceCheckRejectsAForeignFrameToTheResponder) {
    OpenPair(diagtest::WiredHost());
    const u8 stranger[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07};
    g_foreign = Foreign{host_, diagtest::SlotOf(b_), Frame(b_->PermanentMacAddress, stranger, 120, 9), 0};
    g_send = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
    node_->Handle->Functions.TransmitDataOnQueueAndConfirm = SendAfterForeign;
    TxrxParameters p = Random(20);
    p.CheckSourceMac = 1;
    u32 stop = 0;
    EXPECT_EQ(TevoTestDualAdapterSenderResponder(node_, b_, &p, NULL, 0, NULL, &stop), 0u);
    EXPECT_GE(g_foreign.sends, 5u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 20u);
}

// Echoed unchanged, the frame comes back addressed to the responder: the
// sender takes it only with a receive-address entry for that address.
TEST_F(Dual, UnchangedEchoNeedsTheResponderAddressOnTheSender) {
    const OXA_STATUS kValidation = 0x486B701Au;
    for (const bool entry : {false, true}) {
        SCOPED_TRACE(entry ? "with the entry" : "without the entry");
        OpenPair(diagtest::WiredHost());
        TxrxParameters p = Random(20);
        p.SmartEchoDisabled = 1;
        p.CheckSourceMac = 1;
        if (entry) {
            // Set on a started port, kept by the test's own start.
            StartBoth(Negotiating(node_), Negotiating(b_));
            ASSERT_EQ(OxaSetRarEntry(node_->Handle, b_->PermanentMacAddress, 1), 0u);
            p.DontResetAdapter = 1;
        }
        u32 stop = 0;
        EXPECT_EQ(TevoTestDualAdapterSenderResponder(node_, b_, &p, NULL, 0, NULL, &stop), entry ? 0u : kValidation);
        EXPECT_EQ(node_->Stats.PacketsReceived, entry ? 20u : 0u);
        TearDown();
    }
}

TEST_F(Dual, WithoutLinkNothingIsSent) {
    simhost::HostSpec setup = diagtest::WiredHost();
    setup.devices[1].gigabitFaults.phyNoCable = true;
    OpenPair(setup);
    TxrxParameters p = Random(10);
    u32 stop = 0;
    EXPECT_EQ(TevoTestDualAdapterSenderResponder(node_, b_, &p, NULL, 0, NULL, &stop), kNoLink);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
    for (ADAPTER_NODE* node : {node_, b_}) {
        u32 rctl = 0;
        ASSERT_TRUE(simhost::ReadRegister(host_, diagtest::SlotOf(node), 0, 0x0100, 4, &rctl));
        EXPECT_EQ(rctl & 0x2u, 0u) << "both adapters stopped";
    }
}

TEST_F(Dual, PeerTestRunsEachCommonSpeedInTurn) {
    OpenPair(diagtest::WiredHost());
    // The peer test opens the other port itself.
    const OXA_DEVICE_LOCATION other = b_->Location;
    ASSERT_EQ(TevoReleaseAdapter(b_), 0u);
    b_ = nullptr;
    g_runs.clear();
    g_answer = 0;
    g_stopAtRun = 0;
    Global_TevoEngineCalls.GenericTestDualAdapterSenderResponder = RecordRun;
    g_sender = node_;
    g_resetStatuses.clear();
    g_reset = node_->Handle->Functions.ResetAdapter;
    node_->Handle->Functions.ResetAdapter = RecordReset;
    u32 stop = 0;
    EXPECT_EQ(TevoTestPeerSenderResponder(node_, &other, &stop), 0u);
    EXPECT_EQ(g_resetStatuses, (std::vector<u32>{8, 9, 10}));
    ASSERT_EQ(g_runs.size(), 3u);
    const PeerRun expected[3] = {{500, 7, OXA_LINK_10_FULL, OXA_LINK_10_FULL},
                                 {5000, 7, OXA_LINK_100_FULL, OXA_LINK_100_FULL},
                                 {15000, 7, OXA_LINK_1000_FULL, OXA_LINK_1000_FULL}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_runs[i].frames, expected[i].frames);
        EXPECT_EQ(g_runs[i].status, expected[i].status) << "running";
        EXPECT_EQ(g_runs[i].linkA, expected[i].linkA);
        EXPECT_EQ(g_runs[i].linkB, expected[i].linkB);
    }

    // A lost frame is retried after a pause; five losses end the test.
    g_runs.clear();
    g_answer = 0xC86B7014u;
    const u64 before = NowMs();
    EXPECT_EQ(TevoTestPeerSenderResponder(node_, &other, &stop), 0xC86B7014u);
    EXPECT_EQ(g_runs.size(), 5u) << "the first speed's five passes";
    EXPECT_GE(NowMs() - before, 4u * 2000u);

    // Only 1,000 Mb/s in common; nothing in common.
    node_->Handle->Functions.GetLinkCapabilities = Capabilities;
    g_runs.clear();
    g_answer = 0;
    g_caps = OXA_LINK_1000_FULL;
    g_resetStatuses.clear();
    EXPECT_EQ(TevoTestPeerSenderResponder(node_, &other, &stop), 0u);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].frames, 15000u);
    EXPECT_EQ(g_resetStatuses, std::vector<u32>{10});
    EXPECT_EQ(node_->CurrentTestStatus, 7u);
    g_caps = OXA_LINK_10G_FULL;
    g_runs.clear();
    EXPECT_EQ(TevoTestPeerSenderResponder(node_, &other, &stop), kNoCommonSpeed);
    EXPECT_TRUE(g_runs.empty());

    // The stop flag, set during the first speed's run, ends the speeds.
    g_caps = OXA_LINK_10_FULL | OXA_LINK_100_FULL | OXA_LINK_1000_FULL;
    g_runs.clear();
    g_stopAtRun = 1;
    EXPECT_EQ(TevoTestPeerSenderResponder(node_, &other, &stop), 0u);
    EXPECT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(stop, 1u);
    g_stopAtRun = 0;
}

u32 g_peerSends = 0;
OXA_STATUS CountPeerSend(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 length, u32 timeout, u32* flags) {
    ++g_peerSends;
    return g_send(handle, queue, data, length, timeout, flags);
}

// Over the real cable: a frame lost in the first 1,000 Mb/s pass fails
// that pass, and the second, after the pause, decides.
TEST_F(Dual, PeerTestRetriesALossAtAThousand) {
    simhost::HostSpec setup = diagtest::WiredHost();
    simhost::FrameFaultSpec drop;
    drop.fault = "drop";
    drop.frame = 500 + 5000 + 100;
    setup.devices[0].frameFaults.push_back(drop);
    OpenPair(setup);
    const OXA_DEVICE_LOCATION other = b_->Location;
    ASSERT_EQ(TevoReleaseAdapter(b_), 0u);
    b_ = nullptr;
    g_peerSends = 0;
    g_send = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
    node_->Handle->Functions.TransmitDataOnQueueAndConfirm = CountPeerSend;
    const u64 before = NowMs();
    u32 stop = 0;
    EXPECT_EQ(TevoTestPeerSenderResponder(node_, &other, &stop), 0u);
    EXPECT_EQ(g_peerSends, 500u + 5000u + 100u + 15000u) << "the failed pass ended at its lost frame";
    EXPECT_GE(NowMs() - before, 2000u);
}

// A bridge on the cable: its first bridge frame (to 01-80-C2-00-00-00)
// gets through the receive filter the listener set up and ends the wait.
TEST_F(Dual, SpanningTreeListenerHearsABridge) {
    simhost::HostSpec setup = diagtest::WiredHost();
    setup.requestCostNs = 1000000;
    OpenPair(setup);
    const u8 bridges[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
    const u8 bridge[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
    simhost::EventSpec hello;
    hello.slot = diagtest::SlotOf(node_);
    hello.what = "inject";
    hello.bytes = Frame(bridges, bridge, 64, 3);
    hello.bytes[12] = 0x00;  // an 802.3 length, as bridge frames carry
    hello.bytes[13] = 0x26;
    const u64 before = simhost::VirtualClockNs();
    ASSERT_TRUE(simhost::ScheduleEvent(host_, before + 5000000000ull, hello));
    u8 found = 0;
    u32 stop = 0;
    EXPECT_EQ(TevoTestForSpanningTree(node_, 0, &found, &stop), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_GE(simhost::VirtualClockNs() - before, 5000000000ull);
    EXPECT_LT(simhost::VirtualClockNs() - before, 6000000000ull) << "not the full 90 s";
}

TEST_F(Dual, SpanningTreeListenerWaitsItsTime) {
    simhost::HostSpec setup = diagtest::WiredHost();
    setup.requestCostNs = 1000000;  // the listener polls without sleeping
    OpenPair(setup);
    struct Row {
        u32 timeout;
        u64 waitedMs;
    } rows[] = {{1000, 1000}, {0, 90000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeout);
        u8 found = 1;
        u32 stop = 0;
        const u64 before = NowMs();
        EXPECT_EQ(TevoTestForSpanningTree(node_, row.timeout, &found, &stop), 0u);
        EXPECT_EQ(found, 0u);
        EXPECT_GE(NowMs() - before, row.waitedMs);
        EXPECT_LT(NowMs() - before, row.waitedMs + 3000) << "and the reset before, at a request cost of 1 ms";
    }
}

}  // namespace
