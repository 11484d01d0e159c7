// The sender side against the scripted responder at the far end of port
// 0's cable (the "peer" preset): the search finds it, the sender's verdict
// follows the echoes it lets through, and the network test's lock-step
// run misses the echo the peer loses.
#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

namespace {

const OXA_STATUS kTooManyMissing = 0x886B700Bu;
const OXA_STATUS kMissing = 0xC86B7014u;
const u8 kPeer[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

// Frames the port was asked to send, through either transmit call.
u32 g_sends = 0;
decltype(OXA_ADAPTER_FUNCTIONS::TransmitDataOnQueue) g_transmit = nullptr;
decltype(OXA_ADAPTER_FUNCTIONS::TransmitDataOnQueueAndConfirm) g_confirmed = nullptr;
OXA_STATUS CountSend(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 length, u32* flags) {
    ++g_sends;
    return g_transmit(handle, queue, data, length, flags);
}
OXA_STATUS CountConfirmed(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 length, u32 timeout, u32* flags) {
    ++g_sends;
    return g_confirmed(handle, queue, data, length, timeout, flags);
}

class Sender : public oxatest::DiagNodeTest {
protected:
    void OpenPeer(u32 echoLimit = 0, u32 dropEcho = 0) {
        simhost::HostSpec setup = oxatest::HostBuilder("peer").Machine(oxatest::TreeMachine()).Driver().Setup();
        setup.devices[0].peer.unicastEchoLimit = echoLimit;
        setup.devices[0].peer.dropEcho = dropEcho;
        Open(setup);
        g_sends = 0;
        g_transmit = node_->Handle->Functions.TransmitDataOnQueue;
        g_confirmed = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
        node_->Handle->Functions.TransmitDataOnQueue = CountSend;
        node_->Handle->Functions.TransmitDataOnQueueAndConfirm = CountConfirmed;
    }
};

TEST_F(Sender, SearchFindsThePeerAtOnce) {
    OpenPeer();
    ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, NULL, 1), 0u);
    u8 found[6] = {0};
    u32 stop = 0;
    EXPECT_EQ(TevoFindResponderOnNetwork(node_, found, NULL, &stop), 0u);
    EXPECT_EQ(memcmp(found, kPeer, 6), 0);
    EXPECT_EQ(node_->CurrentTestStatus, 4u);
    EXPECT_EQ(g_sends, 1u) << "the first frame of the first attempt came back";
}

TEST_F(Sender, VerdictFollowsTheEchoes) {
    struct Row {
        u32 limit;
        OXA_STATUS result;
        u32 frames;  // sent to the responder after the search
    } rows[] = {
        {25, kTooManyMissing, 200},  // 25 of 100 back: both passes fail
        {26, 0, 100},                // 26 of 100: the first pass decides
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit);
        OpenPeer(row.limit);
        u32 stop = 0;
        EXPECT_EQ(TevoTestSender(node_, 100, NULL, 0, NULL, &stop), row.result);
        EXPECT_EQ(g_sends, 1u + row.frames) << "one search frame, then the passes";
        TearDown();
    }
}

TEST_F(Sender, StrictNetworkTestMissesALostEchoAndARetryPasses) {
    struct Row {
        u32 dropEcho;
        u8 retry;
        OXA_STATUS result;
    } rows[] = {
        {0, 0, 0}, {5, 0, kMissing}, {5, 1, 0},  // the second run's echoes all come back
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dropEcho * 10 + row.retry);
        OpenPeer(0, row.dropEcho);
        u32 stop = 0;
        EXPECT_EQ(TevoStrictNetworkTest(node_, NULL, 100, row.retry, &stop), row.result);
        TearDown();
    }
}

}  // namespace
