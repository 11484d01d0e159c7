// The engine's bit-error-rate sides and spanning-tree listener against the
// scripted peer at the other end of port 0's cable, the other machine
// playing its part of the protocol: a receiver counting (or, the smart
// one, asking for a count and counting up to the stop command), a
// transmitter sending its frames (the smart one on the count it is asked
// for) and a bridge sending spanning-tree frames. The loops that poll
// without sleeping run with a request cost, so that the peer's paced
// frames come.
#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const u32 kGigabitFull = 0x20;  // the selector of 1,000 Mb/s full duplex

class PeerModes : public oxatest::DiagNodeTest {
protected:
    void OpenPeer(const std::function<void(simhost::PeerSpec&)>& edit) {
        simhost::HostSpec setup = oxatest::HostBuilder("peer").Machine(oxatest::TreeMachine()).Driver().Setup();
        setup.requestCostNs = 1000;
        edit(setup.devices[0].peer);
        Open(setup);
    }
    simhost::PeerCounts Peer() {
        simhost::PeerCounts counts;
        EXPECT_TRUE(simhost::ReadPeerCounts(host_, diagtest::SlotOf(node_), &counts));
        return counts;
    }
};

// The node transmits; the peer counts what reached it.
TEST_F(PeerModes, TransmitSidesAgainstTheReceivers) {
    struct Row {
        const char* mode;
        u32 asked;  // the plain side's count, or what the smart receiver asks for
        u32 counted;
        u32 commands;  // command frames the peer heard from the node
    } rows[] = {
        {"ber_receiver", 1000, 1000, 0},
        {"smart_ber_receiver", 1000, 1000, 1},
        {"smart_ber_receiver", 1, 1, 1},  // the stop command alone
        {"smart_ber_receiver", 0, 1, 1},  // no wrap to an endless run
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + std::to_string(row.asked));
        OpenPeer([&](simhost::PeerSpec& p) {
            p.mode = row.mode;
            p.count = row.asked;
        });
        u32 state = 0;
        const OXA_STATUS status = std::string(row.mode) == "ber_receiver"
                                      ? TevoTestPerformBerTransmit(node_, kGigabitFull, row.asked, &state)
                                      : TevoTestPeformSmartBerTransmit(node_, kGigabitFull, &state);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(state, 1u);
        const simhost::PeerCounts peer = Peer();
        EXPECT_EQ(peer.counted, row.counted);
        EXPECT_EQ(peer.commands, row.commands);
        if (row.commands != 0) {
            EXPECT_EQ(peer.lastCommand, 3u) << "the stop command last";
        }
        TearDown();
    }
}

// A smart receiver asks again every resend_ms until a frame that is no
// command reaches it.
TEST_F(PeerModes, SmartReceiverAsksAgainUntilAFrameComes) {
    OpenPeer([](simhost::PeerSpec& p) {
        p.mode = "smart_ber_receiver";
        p.count = 10;
        p.resendMs = 500;
    });
    OXA_LINK_SETTINGS link;
    memset(&link, 0, sizeof(link));
    ASSERT_EQ(OxaGetLinkSettings(node_->Handle, &link), 0u);
    ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, &link, 1), 0u);
    u32 stop = 0;
    ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
    const u32 first = Peer().sent;
    OxaDelayMilliseconds(2000);
    EXPECT_EQ(Peer().sent, first + 4);
    std::vector<u8> frame(64, 0x5A);
    memset(frame.data(), 0xFF, 6);
    memcpy(frame.data() + 6, node_->PermanentMacAddress, 6);
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(node_->Handle, 0, frame.data(), 64, 500, NULL), 0u);
    const u32 answered = Peer().sent;
    OxaDelayMilliseconds(2000);
    EXPECT_EQ(Peer().sent, answered);
    EXPECT_EQ(Peer().counted, 1u);
}

// The node receives what the peer sends.
TEST_F(PeerModes, ReceiveSidesAgainstTheTransmitters) {
    // Plain: the transmitter's frames counted up to the target; a target
    // of 0 stops after the first frame.
    struct Row {
        u64 target;
        u64 received;
    } rows[] = {{500, 500}, {0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        OpenPeer([](simhost::PeerSpec& p) {
            p.mode = "ber_transmitter";
            p.count = 500;
            p.gapUs = 100;
            p.startMs = 50;
        });
        u32 state = 0;
        EXPECT_EQ(TevoTestPerformBerReceive(node_, kGigabitFull, row.target, &state), 0u);
        EXPECT_EQ(state, 1u);
        EXPECT_EQ(node_->Stats.PacketsReceived, row.received);
        TearDown();
    }

    // Smart: the node's command 5 asks for 1,000; 999 frames and the stop
    // command come back, and the record's bytes 24-31 hold the count.
    OpenPeer([](simhost::PeerSpec& p) {
        p.mode = "smart_ber_transmitter";
        p.gapUs = 50;
    });
    u32 state = 0;
    u8 record[32];
    memset(record, 0xEE, sizeof(record));
    EXPECT_EQ(TevoTestPeformSmartBerReceive(node_, kGigabitFull, 1000, &state, record), 0u);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 1000u);
    u64 count = 0;
    memcpy(&count, record + 24, 8);
    EXPECT_EQ(count, 1000u);
    const simhost::PeerCounts peer = Peer();
    EXPECT_EQ(peer.sent, 1000u) << "999 test frames and the stop command";
    EXPECT_EQ(peer.lastCommand, 5u);
}

// A bridge starting 3 s after the link comes up: the listener's reset
// drops the link, and the first spanning-tree frame 3 s after it came back
// ends the wait (the reset's own time to link measured first, as the
// listener resets).
TEST_F(PeerModes, SpanningTreeListenerHearsTheBridge) {
    OpenPeer([](simhost::PeerSpec& p) {
        p.mode = "bridge";
        p.startMs = 3000;
    });
    const u64 reset = NowMs();
    ASSERT_EQ(OxaResetAdapter(node_->Handle), 0u);
    u64 linkMs = 0;
    for (u32 ms = 0; ms < 10000 && linkMs == 0; ms++) {
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        if (OxaGetLinkState(node_->Handle, &state) == 0 && state.LinkEstablished == 1) {
            linkMs = NowMs() - reset;
        }
        OxaDelayMilliseconds(1);
    }
    ASSERT_NE(linkMs, 0u);
    u32 stop = 0;
    const u32 sent = Peer().sent;
    u8 found = 0;
    const u64 before = NowMs();
    EXPECT_EQ(TevoTestForSpanningTree(node_, 0, &found, &stop), 0u);
    EXPECT_EQ(found, 1u);
    EXPECT_GE(NowMs() - before, linkMs + 3000 - 20);
    EXPECT_LT(NowMs() - before, linkMs + 3000 + 50) << "the first frame after the link-up, not the full 90 s";
    EXPECT_EQ(Peer().sent, sent + 1);

    // The bridge keeps its period: one more frame 2 s later.
    OxaDelayMilliseconds(2000);
    EXPECT_EQ(Peer().sent, sent + 2);
}

// The two ports of the "wired" host are one device: a second program that
// opens port 1 while this one holds port 0 is kept out by the adapter's
// lock, and opens it once port 0 is released.
TEST_F(PeerModes, ASecondProgramWaitsForTheAdaptersLock) {
    simhost::HostSpec setup = oxatest::HostBuilder("wired").Machine(oxatest::TreeMachine()).Driver().Setup();
    setup.adapterLockWaitMs = 200;
    Open(setup, 0);
    oxatest::RunResult run = oxatest::RunProgram("portopen", {"1"}, host_);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("open 1: 0xc86a201a Adapter is already in use"), std::string::npos) << run.output;

    ASSERT_EQ(TevoReleaseAdapter(node_), 0u);
    run = oxatest::RunProgram("portopen", {"1"}, host_);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("open 1: 0x00000000"), std::string::npos) << run.output;
}

}  // namespace
