// The transmit and receive primitives on port 0 of this tree's preset in
// MAC loopback: whose frame a received frame is, waiting for the next frame
// of the test, one frame sent with its descriptor templates, and the
// transmit and receive loops, timed on the virtual clock.
#include "diagnostics/src/tevopacket.h"
#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

#include <vector>

namespace {

const OXA_STATUS kMissing = 0xC86B7014u;
const OXA_STATUS kUnavailable = 0xC86A2014u;
const OXA_STATUS kTooLarge = 0xC86A2022u;
const u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

u32 g_steer = 0;
BOOLEAN Steer(OXA_ADAPTER_HANDLE, const u8*, u32) {
    return static_cast<BOOLEAN>(g_steer);
}
// Ends a loop from its tx/rx callback once the node has sent (or
// received) a number of frames.
struct StopAt {
    u32* stop;
    const u64* counter;
    u64 target;
};
void StopWhenCounted(void* context) {
    StopAt* s = static_cast<StopAt*>(context);
    if (*s->counter >= s->target) {
        *s->stop = 1;
    }
}

class EngineTxRx : public oxatest::DiagNodeTest {
protected:
    void SetUp() override {
        oxatest::DiagNodeTest::SetUp();
        // The receive loop polls without sleeping: its requests move the
        // clock, so its callback gets its turns.
        simhost::HostSpec setup = diagtest::PortHost();
        setup.requestCostNs = 100;
        Open(setup);
        Loopback(1);
        memcpy(mac_, node_->PermanentMacAddress, 6);
    }
    // A frame of length bytes to dest from the node.
    std::vector<u8> Frame(const u8* dest, u32 length = 80) const {
        std::vector<u8> frame(length);
        for (u32 i = 0; i < length; i++) {
            frame[i] = static_cast<u8>(i * 3);
        }
        memcpy(frame.data(), dest, 6);
        memcpy(frame.data() + 6, mac_, 6);
        frame[12] = 0x88;
        frame[13] = 0x87;
        return frame;
    }
    void Send(const std::vector<u8>& frame) {
        ASSERT_EQ(
            OxaTransmitDataOnQueueAndConfirm(node_->Handle, 0, frame.data(), static_cast<u32>(frame.size()), 500, NULL),
            0u);
    }
    u32 Waiting() {
        u32 count = 0;
        OxaGetReceiveResourceCountOnQueue(node_->Handle, 0, &count);
        return count;
    }
    u8 mac_[6];
};

TEST_F(EngineTxRx, WhoseFrameAsOneTable) {
    const u8 other[6] = {0x02, 0, 0, 0, 0, 0x01};
    const u8 source[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    const u8 zero[6] = {0, 0, 0, 0, 0, 0};
    node_->Handle->Functions.CheckMacAdrForQueue = Steer;
    struct Row {
        const char* name;
        const u8* dest;
        u8 acceptBroadcast;
        u32 steer;
        u8 checkSource;
        const u8* expectedSource;
        u32 mine;
    } rows[] = {
        {"own address", mac_, 0, 0, 0, zero, 1},
        {"broadcast is foreign", kBroadcast, 0, 0, 0, zero, 0},
        {"broadcast accepted", kBroadcast, 1, 0, 0, zero, 1},
        {"broadcast steered by the adapter", kBroadcast, 0, 1, 0, zero, 1},
        {"another unicast", other, 1, 0, 0, zero, 0},
        {"the adapter's other answer passed on", other, 0, 7, 1, source, 7},
        {"any source when none expected", mac_, 0, 0, 1, zero, 1},
        {"the expected source", mac_, 0, 0, 1, mac_, 1},
        {"an unknown source", mac_, 0, 0, 1, source, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TxrxParameters p = Record();
        p.AcceptBroadcastPackets = row.acceptBroadcast;
        p.CheckSourceMac = row.checkSource;
        memcpy(p.ExpectedSourceMac, row.expectedSource, 6);
        g_steer = row.steer;
        const std::vector<u8> frame = Frame(row.dest);
        EXPECT_EQ(_TevoIsPacketMyPacketOnQueue(node_, frame.data(), &p, 0), row.mine);
        EXPECT_EQ(_TevoIsPacketMyPacket(node_, frame.data(), &p), row.mine);
    }
}

TEST_F(EngineTxRx, WaitingForTheFrameOfTheTest) {
    TxrxParameters p = Record();
    std::vector<u8> buffer(TEVO_FRAME_BUFFER_BYTES);
    u32 stop = 0;
    // Nothing at all: missing after 200 ms.
    u64 start = NowMs();
    u32 length = static_cast<u32>(buffer.size());
    EXPECT_EQ(_TevoPollForAndReceivePacket(node_, &p, 0, buffer.data(), &length, &stop, NULL), kMissing);
    EXPECT_GE(NowMs() - start, 200u);
    EXPECT_LE(NowMs() - start, 220u);
    // Two foreign frames and nothing else: both read, then "failed validation".
    Send(Frame(kBroadcast, 200));
    Send(Frame(kBroadcast, 90));
    ASSERT_EQ(Waiting(), 2u);
    length = static_cast<u32>(buffer.size());
    EXPECT_EQ(_TevoPollForAndReceivePacket(node_, &p, 0, buffer.data(), &length, &stop, NULL), diagtest::kValidation);
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 0u);
    // A foreign frame then the test's own: the own one is taken whole, though
    // the foreign one before it was shorter.
    Send(Frame(kBroadcast, 64));
    const std::vector<u8> own = Frame(mac_, 300);
    Send(own);
    length = static_cast<u32>(buffer.size());
    u32 descriptor = 0;
    EXPECT_EQ(_TevoPollForAndReceivePacket(node_, &p, 0, buffer.data(), &length, &stop, &descriptor), 0u);
    EXPECT_GE(length, 300u);
    EXPECT_EQ(memcmp(buffer.data(), own.data(), own.size()), 0);
    EXPECT_EQ(descriptor & 1u, 1u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 1u);
}

TEST_F(EngineTxRx, OneFrameWithItsTemplates) {
    TxrxParameters p = Record();
    p.ConfirmEveryTransmit = 1;
    p.UseTxDescriptors = 1;
    const std::vector<u8> frame = Frame(mac_, 200);
    std::vector<u8> buffer(TEVO_FRAME_BUFFER_BYTES);
    // The template's length is what goes on the wire: a legacy descriptor
    // with end of frame, FCS insertion and status report.
    p.TxDataDescriptor[2] = 0x0B000000u | 60;
    EXPECT_EQ(_TevoSendOnePacket(node_, &p, 0, frame.data(), 200, NULL), 0u);
    u32 length = static_cast<u32>(buffer.size());
    ASSERT_EQ(OxaReceiveDataOnQueue(node_->Handle, 0, buffer.data(), &length, NULL), 0u);
    EXPECT_EQ(length, 60u);
    EXPECT_EQ(node_->Stats.PacketsSent, 1u);
    // A template longer than the frame buffer is refused before anything goes.
    p.TxContextDescriptor[0] = 0x1234;
    p.TxDataDescriptor[2] = 0x0B000000u | 20000;
    EXPECT_EQ(_TevoSendOnePacket(node_, &p, 0, frame.data(), 200, NULL), kTooLarge);
    EXPECT_EQ(node_->Stats.PacketsSent, 1u);
    OxaDelayMilliseconds(1);
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(EngineTxRx, FailedSendIsNotCounted) {
    TxrxParameters p = Record();
    p.ConfirmEveryTransmit = 1;
    const std::vector<u8> frame = Frame(mac_, 100);
    EXPECT_EQ(_TevoSendOnePacket(node_, &p, 0, frame.data(), 100, NULL), 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 1u);
    // A queue that takes no descriptor: the confirmation fails.
    node_->Handle->Functions.TransmitDataOnQueueAndConfirm = [](OXA_ADAPTER_HANDLE, u32, const void*, u32, u32,
                                                                u32*) -> OXA_STATUS { return 0xC86A0004u; };
    EXPECT_EQ(_TevoSendOnePacket(node_, &p, 0, frame.data(), 100, NULL), 0xC86A0004u);
    EXPECT_EQ(node_->Stats.PacketsSent, 1u);
}

TEST_F(EngineTxRx, TransmitLoopTargets) {
    struct Row {
        const char* name;
        u64 toSend;
        u64 stopAt;  // 0: never
        u8 stopFirst;
        u32 failAllocation;
        OXA_STATUS status;
        u64 sent;
    } rows[] = {
        {"0 still sends one", 0, 0, 0, 0, 0, 1},
        {"a count", 5, 0, 0, 0, 0, 5},
        {"unlimited until the stop flag", 0xFFFFFFFFu, 7, 0, 0, 0, 7},
        {"stopped before it starts", 5, 0, 1, 0, kUnavailable, 0},
        {"no frame buffer", 5, 0, 0, 1, kUnavailable, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TxrxParameters p = Record(128);
        p.PacketsToSend = row.toSend;
        p.ClearStatsCounts = 1;
        // A frame a millisecond: the callback, due every millisecond, gets
        // one turn a frame.
        p.PacketPacingMicrosecondValue = 1000;
        u32 stop = row.stopFirst;
        // A stop flag already set would end the link wait too.
        p.BlindLinkWait = row.stopFirst;
        StopAt at = {&stop, &node_->Stats.PacketsSent, row.stopAt};
        if (row.stopAt != 0) {
            ASSERT_EQ(TevoRegisterTxRxCallback(node_, StopWhenCounted, 1, &at), 0u);
        }
        const u32 live = Global_OxaLiveAllocations;
        Global_OxaFailAllocations = row.failAllocation;
        Global_OxaAllocationsBeforeFailure = 0;
        EXPECT_EQ(_TevoTransmit(node_, &p, mac_, 0, NULL, &stop), row.status);
        Global_OxaFailAllocations = 0;
        EXPECT_EQ(Global_OxaLiveAllocations, live);
        TevoUnregisterTxRxCallback(node_);
        EXPECT_EQ(node_->Stats.PacketsSent, row.sent);
        // What was counted went on the wire and came back.
        u32 back = 0;
        while (Waiting() != 0) {
            ASSERT_EQ(OxaReceiveDataOnQueue(node_->Handle, 0, NULL, NULL, NULL), 0u);
            back++;
        }
        EXPECT_EQ(back, row.sent);
    }
    // A record whose frames do not fit the loop's buffers.
    TxrxParameters big = Record(20000);
    u32 stop = 0;
    EXPECT_EQ(_TevoTransmit(node_, &big, mac_, 0, NULL, &stop), 1u);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
}

TEST_F(EngineTxRx, ReceiveLoopEndsOnTheStopFlagOrAFailedFrame) {
    TxrxParameters p = Record(100);
    u32 stop = 0;
    StopAt at = {&stop, &node_->Stats.PacketsReceived, 1000};
    ASSERT_EQ(TevoRegisterTxRxCallback(node_, StopWhenCounted, 1, &at), 0u);
    // Verified against a frame built for the loop: a frame that differs
    // past byte 44 ends it.
    Loopback(1);
    p.VerifyReceiveData = 1;
    std::vector<u8> frame(100, 0);
    ASSERT_EQ(_TevoBuildPacket(node_, &p, mac_, 0, NULL, frame.data()), 100);
    frame[70] ^= 0xFF;
    Send(frame);
    EXPECT_EQ(_TevoReceive(node_, &p, 0, NULL, &stop), diagtest::kValidation);
    EXPECT_EQ(node_->Stats.VerificationErrors, 1u);
    ASSERT_NE(TevoGetCorruptedPacketData(node_), nullptr);
    EXPECT_EQ(TevoGetCorruptedPacketData(node_)->FirstBadOffset, 70u);
    TevoUnregisterTxRxCallback(node_);
    // Already stopped: 0 at once (past a blind link wait, which a set flag
    // would end too); no buffer: not a success.
    p.BlindLinkWait = 1;
    stop = 1;
    EXPECT_EQ(_TevoReceive(node_, &p, 0, NULL, &stop), 0u);
    stop = 0;
    Global_OxaFailAllocations = 1;
    Global_OxaAllocationsBeforeFailure = 0;
    EXPECT_EQ(_TevoReceive(node_, &p, 0, NULL, &stop), kUnavailable);
    Global_OxaFailAllocations = 0;
}

}  // namespace

namespace {

// The round-robin counters start at 0 once a process: their sequence runs
// in a program of its own.
class EngineQueues : public oxatest::HostTest {};

TEST_F(EngineQueues, RoundRobinGoesOnWhereTheLastChoiceStopped) {
    MakeHost(diagtest::PortHost());
    // Five transmit choices, then two more as a second test would make
    // them; two receive choices with every queue enabled, then only queue 1:
    // from counter 2 the choice tries 3 and 0 and keeps queue 2, the next
    // one finds queue 1.
    const oxatest::RunResult run = oxatest::RunProgram("queuechoice", {"t t t t t t t eF r r e2 r r"}, host_);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(oxatest::Contains(run.output, "t1 t2 t3 t0 t1 t2 t3 r1(1) r2(2) r2(30) r1(1) \n")) << run.output;
}

}  // namespace
