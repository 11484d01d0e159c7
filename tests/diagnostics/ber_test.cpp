// The bit-error-rate sides and the wire speed on port 0 of this tree's
// preset: the smart transmitter's count from the receiver's command frame
// (arriving from the wire while it waits), the sides without link or
// without a buffer, and the speeds from the byte counters on the virtual
// clock.
#include "access/src/oxaos.h"
#include "diagnostics/src/tevopacket.h"
#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

#include <string>
#include <vector>

namespace {

const OXA_STATUS kNoLink = 0xC86A2008u;
const OXA_STATUS kAllocation = 0xC86A2013u;

u64 g_tx = 0;
u64 g_rx = 0;
u64 BytesSent(ADAPTER_NODE*, u64* bytes) {
    *bytes = g_tx;
    return 0;
}
u64 BytesReceived(ADAPTER_NODE*, u64* bytes) {
    *bytes = g_rx;
    return 0;
}

// The frames the port sent, through the confirmed transmit.
std::vector<std::vector<u8>> g_sent;
decltype(OXA_ADAPTER_FUNCTIONS::TransmitDataOnQueueAndConfirm) g_confirmed = nullptr;
OXA_STATUS KeepSent(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 length, u32 timeout, u32* flags) {
    const u8* bytes = static_cast<const u8*>(data);
    g_sent.emplace_back(bytes, bytes + length);
    return g_confirmed(handle, queue, data, length, timeout, flags);
}

// The receiver's command 5 arrives from the wire now and then; a last hook
// ends a side that never heard it.
struct Arrival {
    std::string host;
    std::string slot;
    std::vector<u8> frame;
    u32* state;
};
Arrival g_arrival;
void Arrive(void*) {
    simhost::InjectFrame(g_arrival.host, g_arrival.slot, g_arrival.frame);
}
void GiveUp(void*) {
    *g_arrival.state = 1;
}

class Ber : public oxatest::DiagNodeTest {
protected:
    // The smart transmitter's record, as its public call fills it.
    static TxrxParameters SmartTransmitter() {
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.GenerateRandomPacketData = 1;
        p.AcceptBroadcastPackets = 1;
        p.ConfirmEveryTransmit = 1;
        p.PacketSize = 1024;
        p.PacketFormat = 0xFF010001u;
        return p;
    }
    std::vector<u8> StartCommand(u64 count) const {
        std::vector<u8> frame(TEVO_COMMAND_FRAME_BYTES, 0);
        memset(frame.data(), 0xFF, 6);
        const u8 source[6] = {0x02, 0, 0, 0, 0, 0x07};
        memcpy(frame.data() + 6, source, 6);
        frame[12] = 100;
        memcpy(frame.data() + 14, "TEVO COMMAND", 12);
        frame[26] = 5;
        memcpy(frame.data() + 30, &count, 8);
        return frame;
    }
};

TEST_F(Ber, SmartTransmitterSendsOneLessThanAskedThenStops) {
    struct Row {
        u64 asked;
        size_t testFrames;
    } rows[] = {
        {1000, 999}, {1, 0}, {0, 0},  // no wrap to an endless run
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        Open(diagtest::PortHost());
        g_sent.clear();
        g_confirmed = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
        node_->Handle->Functions.TransmitDataOnQueueAndConfirm = KeepSent;
        u32 state = 0;
        g_arrival = Arrival{host_, diagtest::SlotOf(node_), StartCommand(row.asked), &state};
        const u64 now = simhost::VirtualClockNs();
        for (u64 s = 3; s < 10; s++) {
            simhost::AddClockHook(now + s * 1000000000ull, Arrive, nullptr);
        }
        simhost::AddClockHook(now + 600000000000ull, GiveUp, nullptr);
        TxrxParameters p = SmartTransmitter();
        EXPECT_EQ(_TevoGenericPerformSmartBerTransmit(node_, NULL, &p, &state), 0u);
        EXPECT_EQ(state, 1u);
        EXPECT_EQ(p.PacketsToSend, row.asked);
        ASSERT_EQ(g_sent.size(), row.testFrames + 1);
        EXPECT_EQ(_TevoIdentifyCommandPacket(g_sent.back().data()), 3u) << "the stop command last";
        TearDown();
    }
}

TEST_F(Ber, SidesWithoutLinkOrBufferStopTheirState) {
    simhost::HostSpec setup = diagtest::PortHost();
    setup.devices[0].gigabitFaults.phyNoCable = true;
    Open(setup);
    TxrxParameters p = Record(1024);
    p.PacketsToSend = 10;
    u32 state = 0;
    const u64 before = NowMs();
    EXPECT_EQ(_TevoGenericPerformBerTransmit(node_, NULL, &p, &state), kNoLink);
    EXPECT_EQ(state, 1u);
    EXPECT_GE(NowMs() - before, 5000u) << "the pause after the link wait";
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);

    state = 0;
    p.PacketsToReceive = 10;
    u8 record[32];
    Global_OxaFailAllocations = 1;
    EXPECT_EQ(_TevoGenericPerformSmartBerReceive(node_, NULL, &p, &state, record), kAllocation);
    Global_OxaFailAllocations = 0;
    EXPECT_EQ(state, 1u);
}

TEST_F(Ber, WireSpeedFromTheByteCounters) {
    Open(diagtest::PortHost());
    node_->FuncPointers.TevoFuncGetTotalBytesTransmitted = BytesSent;
    node_->FuncPointers.TevoFuncGetTotalBytesReceived = BytesReceived;
    g_tx = 0;
    g_rx = 0;
    // The clock's rate is measured once per process, with a wait of its
    // own: before the first reading, so that it falls outside the second.
    ASSERT_EQ(OxaGetTimeStampsPerMillisecond(), 1000000u);
    ASSERT_EQ(TevoCalculateCurrentWireSpeed(node_), 0u);
    OxaDelayMilliseconds(1000);
    g_tx = 125000000;
    g_rx = 12500000;
    ASSERT_EQ(TevoCalculateCurrentWireSpeed(node_), 0u);
    EXPECT_EQ(node_->Stats.TransmitSpeed, 953u);
    EXPECT_EQ(node_->Stats.ReceiveSpeed, 95u);
    EXPECT_EQ(node_->Stats.TotalSpeed, 953u + 95u);
    // Again at the same time stamp: nothing to measure, nothing changes.
    const TEVO_DIAGS_STATS kept = node_->Stats;
    g_tx = 250000000;
    ASSERT_EQ(TevoCalculateCurrentWireSpeed(node_), 0u);
    EXPECT_EQ(memcmp(&node_->Stats, &kept, sizeof(kept)), 0);
}

}  // namespace

namespace {

struct Queued {
    std::string host;
    std::string slot;
    std::vector<u8> frame;
    u32* word;
};
Queued g_queued;
void ArriveThree(void*) {
    for (int i = 0; i < 3; i++) {
        simhost::InjectFrame(g_queued.host, g_queued.slot, g_queued.frame);
    }
}
void EndReceive(void*) {
    *g_queued.word = 1;
}

class MultiQueue : public oxatest::DiagNodeTest {};

TEST_F(MultiQueue, CountsTheQueuesInUseUntilItsWordIsSet) {
    simhost::HostSpec setup = diagtest::PortHost();
    setup.requestCostNs = 1000;  // the receive loop polls without sleeping
    Open(setup);
    ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, NULL, 1), 0u);
    u32 stop = 0;
    ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
    EXPECT_EQ(TevoEnableMultiQueueReceiveOnQueue(node_, 0), 1u);
    std::vector<u8> frame(64, 0x5A);
    memcpy(frame.data(), node_->PermanentMacAddress, 6);
    u32 word = 0;
    g_queued = Queued{host_, diagtest::SlotOf(node_), frame, &word};
    const u64 now = simhost::VirtualClockNs();
    // After the receive's own link wait (up to the default time-out).
    simhost::AddClockHook(now + 11000000000ull, ArriveThree, nullptr);
    simhost::AddClockHook(now + 12000000000ull, EndReceive, nullptr);
    EXPECT_EQ(TevoMultiQueueReceive(node_, NULL, &word), 0u);
    EXPECT_EQ(TevoGetPacketsCountReceivedOnQueue(node_, 0), 3u);
    EXPECT_EQ(OxaGetCurrentRxQueue(node_->Handle), 0u);
}

}  // namespace
