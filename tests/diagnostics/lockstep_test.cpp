// The lock-step loops on port 0 in MAC loopback, with the host's per-frame
// faults doing to single frames what a bad wire or a manageability agent
// would: one table of runs for the central loop, then its other forms and
// the incrementing-payload test.
#include "tests/diagnostics/diag_host.h"

#include "access/src/device_i.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"
#include "simhost/simhost.h"
#include "tests/support/recordmodule.h"

#include <cstdlib>
#include <vector>

namespace {

const OXA_STATUS kMissing = 0xC86B7014u;
const OXA_STATUS kNoLink = 0xC86A2008u;
const char* const kPort = "0000:01:00.0";

simhost::FrameFaultSpec Fault(const char* kind, u32 frame, u32 offset = 0, u32 count = 1, u32 mask = 0xFF) {
    simhost::FrameFaultSpec f;
    f.fault = kind;
    f.frame = frame;
    f.offset = offset;
    f.count = count;
    f.mask = mask;
    return f;
}

// The flags word and the virtual time of every frame the adapter was
// asked to send.
std::vector<u32> g_flags;
std::vector<u64> g_sentAt;
OXA_STATUS (*g_send)(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32, u32*) = nullptr;
OXA_STATUS RecordingSend(OXA_ADAPTER_HANDLE h, u32 queue, const void* data, u32 length, u32 timeout, u32* flags) {
    g_flags.push_back(flags != NULL ? *flags : 0);
    g_sentAt.push_back(OxaGetTimeStamp());
    return g_send(h, queue, data, length, timeout, flags);
}

// Another party ends an unlimited run once so many frames went out.
u32* g_stopAt = nullptr;
ADAPTER_NODE* g_node = nullptr;
u64 g_stopAfterFrames = 0;
void StopLater(void*) {
    if (g_node->Stats.PacketsSent >= g_stopAfterFrames) {
        *g_stopAt = 1;
    }
}

class LockStep : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_flags.clear();
        g_sentAt.clear();
        Start(HostSetup());
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(diagtest::SlotOf(node_), kPort);
        ASSERT_EQ(TevoInitializeAdapter(0xFF000000u, node_), 0u);
        node_->FuncPointers.TevoFuncTestTransmitAndReceiveLockStep = _TevoGenericTestTransmitAndReceiveLockStep;
        node_->FuncPointers.TevoFuncTestTransmitAndReceiveIncPayload = _TevoGenericTestTransmitAndReceiveIncPayload;
        srand(7);
        MacLoopback();
    }
    void TearDown() override {
        if (node_ != nullptr) {
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    virtual simhost::HostSpec HostSetup() { return diagtest::PortHost(); }
    void MacLoopback() {
        OXA_LINK_SETTINGS link;
        memset(&link, 0, sizeof(link));
        link.ForcedSpeedDuplex = 0x8000u;
        link.LoopbackMode = 1;
        TxrxParameters start;
        memset(&start, 0, sizeof(start));
        ASSERT_EQ(_TevoStartAdapterForTest(node_, &start, &link, 1), 0u);
    }
    // Diagnostic frames of 100-1,024 bytes with random data to the node's
    // own address, every byte compared.
    TxrxParameters Frames(u64 count) const {
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.PacketsToSend = count;
        p.PacketFormat = 0xFF020001u;
        p.GenerateRandomPacketSize = 1;
        p.GenerateRandomPayloadData = 1;
        p.MinRandomPacketSize = 100;
        p.MaxRandomPacketSize = 1024;
        p.VerifyReceiveData = 1;
        p.PacketVerifyPercentage = 100;
        // The port stays in the loopback the test put it in.
        p.DontResetAdapter = 1;
        p.DontStartAdapter = 1;
        return p;
    }
    OXA_STATUS Run(const TxrxParameters& p, const std::vector<simhost::FrameFaultSpec>& faults, u32* stop = nullptr) {
        EXPECT_TRUE(simhost::SetFrameFaults(host_, kPort, faults));
        TevoClearAdapterStatistics(node_);
        u32 local = 0;
        return TevoTestTransmitAndReceiveLockStep(node_, p, node_->PermanentMacAddress, 0, NULL,
                                                  stop != nullptr ? stop : &local);
    }
    ADAPTER_NODE* node_ = nullptr;
};

TEST_F(LockStep, RunsOverFaultsOfSingleFrames) {
    struct Case {
        const char* what;
        std::vector<simhost::FrameFaultSpec> faults;
        u64 toSend;
        u64 toReceive;
        u8 continueFlags;  // ContinueOnMissingPacket and ContinueAfterVerifyError
        u8 crcCheck;       // CheckRxDescriptorCrcError, bad frames kept
        OXA_STATUS result;
        u64 sent;
        u64 received;
        u64 errors;
    };
    const Case cases[] = {
        {"clean", {}, 100, 0, 0, 0, 0, 100, 100, 0},
        {"corrupt frame 7 at 60", {Fault("corrupt", 7, 60)}, 100, 0, 0, 0, diagtest::kValidation, 7, 7, 1},
        {"drop frame 7", {Fault("drop", 7)}, 100, 0, 0, 0, kMissing, 7, 6, 0},
        {"send target only", {}, 10, 0, 0, 0, 0, 10, 10, 0},
        {"receive target over two drops", {Fault("drop", 3), Fault("drop", 8)}, 10, 12, 1, 0, 0, 14, 12, 0},
        {"crc error seen in the descriptor", {Fault("crc_error", 3)}, 10, 0, 0, 1, diagtest::kValidation, 3, 3, 1},
    };
    for (const Case& c : cases) {
        TxrxParameters p = Frames(c.toSend);
        p.PacketsToReceive = c.toReceive;
        p.ContinueOnMissingPacket = c.continueFlags;
        p.ContinueAfterVerifyError = c.continueFlags;
        p.StopOnRxDescriptorCrcError = c.crcCheck;
        OxaSetStoreBadPacket(node_->Handle, c.crcCheck);
        EXPECT_EQ(Run(p, c.faults), c.result) << c.what;
        EXPECT_EQ(node_->Stats.PacketsSent, c.sent) << c.what;
        EXPECT_EQ(node_->Stats.PacketsReceived, c.received) << c.what;
        EXPECT_EQ(node_->Stats.VerificationErrors, c.errors) << c.what;
        if (c.errors == 0) {
            EXPECT_EQ(node_->Stats.VerificationSuccesses, c.received) << c.what;
        }
    }
    // The corrupted frame's record names the byte the wire changed.
    Run(Frames(100), {Fault("corrupt", 7, 60)});
    const _TEVO_CORRUPTED_PACKET* record = TevoGetCorruptedPacketData(node_);
    EXPECT_EQ(record->Corrupted, 1u);
    EXPECT_EQ(record->FirstBadOffset, 60u);
    EXPECT_EQ(record->Received[60] ^ record->Expected[60], 0xFF);
}

// A lost frame costs one receive wait of 200 ms of virtual time.
TEST_F(LockStep, ALostFrameEndsTheLoopAfterOneReceiveWait) {
    g_send = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
    node_->Handle->Functions.TransmitDataOnQueueAndConfirm = RecordingSend;
    TxrxParameters p = Frames(100);
    p.ConfirmEveryTransmit = 1;
    ASSERT_EQ(Run(p, {Fault("drop", 7)}), kMissing);
    ASSERT_EQ(g_sentAt.size(), 7u);
    const u64 waited = (OxaGetTimeStamp() - g_sentAt[6]) / OxaGetTimeStampsPerMillisecond();
    EXPECT_GE(waited, 200u);
    EXPECT_LE(waited, 201u);
}

// Foreign frames ahead of a frame of the test are passed over; one that
// came instead of it leaves the central loop missing it, and the
// manageability-tolerant form goes on as if it had come.
TEST_F(LockStep, ForeignFramesOnThePort) {
    ASSERT_EQ(OxaSetPromiscuousMode(node_->Handle, 1), 0u);
    EXPECT_EQ(Run(Frames(10), {Fault("foreign_before", 3, 0, 2)}), 0u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 10u);
    EXPECT_EQ(Run(Frames(10), {Fault("replace", 3)}), diagtest::kValidation);
    EXPECT_EQ(node_->Stats.PacketsSent, 3u);
    ASSERT_TRUE(simhost::SetFrameFaults(host_, kPort, {Fault("replace", 3)}));
    TevoClearAdapterStatistics(node_);
    TxrxParameters p = Frames(10);
    u32 stop = 0;
    EXPECT_EQ(_TevoGenericTestTransmitAndReceiveLockStepWithMngTolerance(node_, &p, node_->PermanentMacAddress, 0, NULL,
                                                                         &stop),
              0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 10u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 9u);
}

// A frame held back on the wire: within the receive wait it is only late;
// beyond it the loop ends missing it, and the frame still comes.
TEST_F(LockStep, ADelayedFrameIsLateOrMissing) {
    simhost::FrameFaultSpec late = Fault("delay", 3);
    late.delayMs = 50;
    const u64 start = OxaGetTimeStamp();
    EXPECT_EQ(Run(Frames(10), {late}), 0u);
    EXPECT_GE((OxaGetTimeStamp() - start) / OxaGetTimeStampsPerMillisecond(), 50u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 10u);
    late.delayMs = 300;
    EXPECT_EQ(Run(Frames(10), {late}), kMissing);
    EXPECT_EQ(node_->Stats.PacketsSent, 3u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 2u);
    OxaDelayMilliseconds(200);
    const std::vector<std::string> delivered = Trace("event ");
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_NE(delivered[1].find(std::string(kPort) + " deliver length="), std::string::npos);
    u8 buffer[2048];
    u32 length = sizeof(buffer);
    EXPECT_EQ(OxaReceiveData(node_->Handle, buffer, &length, NULL), 0u);
}

// Out of loopback the frames go out on the wire; a loopback plug fitted
// into the port sends them back once the PHY has negotiated with itself,
// and taken out again they are lost on the wire once more.
TEST_F(LockStep, LoopbackPlugFittedAndRemoved) {
    OXA_LINK_SETTINGS link;
    memset(&link, 0, sizeof(link));
    ASSERT_EQ(OxaGetLinkSettings(node_->Handle, &link), 0u);
    link.LoopbackMode = 0;
    TxrxParameters start;
    memset(&start, 0, sizeof(start));
    ASSERT_EQ(_TevoStartAdapterForTest(node_, &start, &link, 1), 0u);
    EXPECT_EQ(Run(Frames(10), {}), kMissing);
    simhost::EventSpec plug;
    plug.slot = kPort;
    plug.what = "fit_loopback_plug";
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs(), plug));
    EXPECT_EQ(Run(Frames(10), {}), 0u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 10u);
    plug.what = "remove_loopback_plug";
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs(), plug));
    EXPECT_EQ(Run(Frames(10), {}), kMissing);
}

// With no send target only the stop flag ends the loop.
TEST_F(LockStep, UnlimitedRunEndsOnTheStopFlag) {
    u32 stop = 0;
    g_stopAt = &stop;
    g_node = node_;
    g_stopAfterFrames = 300;
    ASSERT_EQ(TevoRegisterTxRxCallback(node_, StopLater, 1, NULL), 0u);
    EXPECT_EQ(Run(Frames(0), {}, &stop), 0u);
    EXPECT_EQ(stop, 1u);
    EXPECT_GE(node_->Stats.PacketsSent, 300u);
    EXPECT_EQ(node_->Stats.PacketsReceived, node_->Stats.PacketsSent);
    TevoUnregisterTxRxCallback(node_);
}

// Bursts covering LockStepExBytes: three frames of 1,000 bytes for 2,500,
// all but the last flagged as followed by more; a frame of a burst that
// does not come back is no frame carried.
TEST_F(LockStep, ExtendedFormSendsBursts) {
    g_send = node_->Handle->Functions.TransmitDataOnQueueAndConfirm;
    node_->Handle->Functions.TransmitDataOnQueueAndConfirm = RecordingSend;
    TxrxParameters p = Frames(6);
    p.GenerateRandomPacketSize = 0;
    p.PacketSize = 1000;
    p.LockStepExCount = 2500;
    p.ConfirmEveryTransmit = 1;
    EXPECT_EQ(Run(p, {}), 0u);
    EXPECT_EQ(g_flags, (std::vector<u32>{3, 3, 1, 3, 3, 1}));
    EXPECT_EQ(node_->Stats.PacketsReceived, 6u);
    EXPECT_EQ(Run(p, {Fault("drop", 2)}), diagtest::kValidation);
    EXPECT_EQ(node_->Stats.PacketsReceived, 2u);
    EXPECT_EQ(node_->Stats.VerificationErrors, 1u);
    EXPECT_EQ(Run(p, {Fault("drop", 1), Fault("drop", 2), Fault("drop", 3)}), kMissing);
    EXPECT_EQ(node_->Stats.VerificationErrors, 0u);
}

// The transmit-offload form over the recording module: the adapter cuts
// each TCP frame of 1,254 bytes into four segments of 300 bytes of payload
// (its segment size), and each that comes back is compared with its own
// expected bytes.
class OffloadLockStep : public LockStep {
protected:
    void SetUp() override {
        LockStep::SetUp();
        oxatest::RecordingModule& r = oxatest::Recorder();
        r.Reset();
        ADAPTER_NODE* node = node_;
        r.segmenter = [node](const u8* frame, u32 length, std::vector<std::vector<u8>>* out) {
            std::vector<u8> area(TEVO_SEGMENT_MAX_BYTES);
            std::vector<u32> lengths(TEVO_SEGMENT_MAX_COUNT);
            u32 count = 0;
            const u32 rc = _TevoBuildPacketSegments(node, frame, length, area.data(), lengths.data(), &count);
            if (rc != 0) {
                return false;
            }
            u32 at = 0;
            for (u32 i = 0; i < count; i++) {
                out->emplace_back(area.begin() + at, area.begin() + at + lengths[i]);
                at += lengths[i];
            }
            return count != 0;
        };
        node_->Handle->OffloadMode = 0x2000u;
        node_->Handle->TsoParams = 300;
        r.Install(node_->Handle);
    }
    void TearDown() override {
        if (node_ != nullptr) {
            node_->Handle->OffloadMode = 0;
        }
        LockStep::TearDown();
    }
    TxrxParameters Tcp(u64 count) const {
        TxrxParameters p = Frames(count);
        p.GenerateRandomPacketSize = 0;
        p.PacketSize = 1254;
        p.PacketFormat = TEVO_PACKET_FORMAT(6, 0);
        p.OffloadMode = 0x2000u;
        return p;
    }
};

TEST_F(OffloadLockStep, FourSegmentsEachComparedWithItsOwnBytes) {
    EXPECT_EQ(Run(Tcp(10), {}), 0u);
    ASSERT_EQ(oxatest::Recorder().sends.size(), 10u);
    EXPECT_EQ(oxatest::Recorder().sends[0].length, 1254u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 40u);
    EXPECT_EQ(node_->Stats.VerificationErrors, 0u);
    EXPECT_EQ(node_->Stats.VerificationSuccesses, 40u);
}

// A lost segment: the ones after it are compared with the one lost, so
// they are rejected, and the silence after them is one verification
// error, whichever segment it was; a frame none of whose segments comes
// is missing.
TEST_F(OffloadLockStep, LostSegments) {
    struct Case {
        std::set<u32> dropped;
        OXA_STATUS result;
        u64 received;
        u64 errors;
    };
    const Case cases[] = {
        {{2}, diagtest::kValidation, 2, 1},
        {{0}, diagtest::kValidation, 0, 1},
        {{0, 1, 2, 3}, kMissing, 0, 0},
    };
    for (const Case& c : cases) {
        oxatest::Recorder().sends.clear();
        oxatest::Recorder().droppedSegments = c.dropped;
        EXPECT_EQ(Run(Tcp(10), {}), c.result) << *c.dropped.begin();
        EXPECT_EQ(oxatest::Recorder().sends.size(), 1u);
        EXPECT_EQ(node_->Stats.PacketsReceived, c.received) << *c.dropped.begin();
        EXPECT_EQ(node_->Stats.VerificationErrors, c.errors) << *c.dropped.begin();
    }
}

// Missing frames are passed over with ContinueOnMissingPacket, ten of them
// at most: the eleventh ends the run.
TEST_F(OffloadLockStep, TheEleventhMissingFrameEndsTheRun) {
    oxatest::Recorder().loopBack = false;
    TxrxParameters p = Tcp(100);
    p.ContinueOnMissingPacket = 1;
    EXPECT_EQ(Run(p, {}), kMissing);
    EXPECT_EQ(oxatest::Recorder().sends.size(), 11u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 0u);
}

// Frames above the frame buffers are refused before anything is taken or
// sent.
TEST_F(LockStep, FramesAboveTheBuffersAreRefused) {
    const u32 live = Global_OxaLiveAllocations;
    TxrxParameters p = Frames(10);
    p.GenerateRandomPacketSize = 0;
    p.PacketSize = 16385;
    EXPECT_EQ(Run(p, {}), 1u);
    p.GenerateRandomPacketSize = 1;
    p.MaxRandomPacketSize = 20000;
    EXPECT_EQ(Run(p, {}), 1u);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
    EXPECT_EQ(Global_OxaLiveAllocations, live);
}

// The incrementing-payload test: a corrupted byte ends it with the dump
// and 1; a frame whose length field claims more than came is compared
// over what came, so the run goes on to the stop flag.
TEST_F(LockStep, IncrementingPayload) {
    ASSERT_EQ(OxaSetPromiscuousMode(node_->Handle, 4), 0u);  // broadcasts taken
    u32 stop = 0;
    TxrxParameters p = Frames(0);
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 1500;
    u8 destination[6];
    memcpy(destination, node_->PermanentMacAddress, 6);
    g_stopAt = &stop;
    g_node = node_;
    g_stopAfterFrames = 200;
    ASSERT_EQ(TevoRegisterTxRxCallback(node_, StopLater, 1, NULL), 0u);
    ASSERT_TRUE(simhost::SetFrameFaults(host_, kPort, {Fault("corrupt", 5, 50)}));
    EXPECT_EQ(TevoTestTransmitAndReceiveIncPayload(node_, p, destination, &stop), 1u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 5u);
    EXPECT_EQ(stop, 0u);
    // Length field 0x3F00 above what came.
    ASSERT_TRUE(simhost::SetFrameFaults(host_, kPort, {Fault("corrupt", 5, 12, 1, 0x3F)}));
    TevoClearAdapterStatistics(node_);
    EXPECT_EQ(TevoTestTransmitAndReceiveIncPayload(node_, p, destination, &stop), 0u);
    EXPECT_EQ(stop, 1u);
    EXPECT_GT(node_->Stats.PacketsReceived, 5u);
    TevoUnregisterTxRxCallback(node_);
}

// With wire time each frame costs its time on the medium at 1,000 Mb/s:
// 1,000 frames of 1,024 bytes 8.384 ms, of 60 bytes 0.672 ms.
class WireTime : public LockStep {
protected:
    simhost::HostSpec HostSetup() override {
        simhost::HostSpec setup = diagtest::PortHost();
        setup.wireTime = true;
        return setup;
    }
    u64 RunNs(u32 size) {
        TxrxParameters p = Frames(1000);
        p.GenerateRandomPacketSize = 0;
        p.PacketSize = size;
        const u64 start = OxaGetTimeStamp();
        EXPECT_EQ(Run(p, {}), 0u);
        return (OxaGetTimeStamp() - start) * 1000000u / OxaGetTimeStampsPerMillisecond();
    }
};

TEST_F(WireTime, FramesTakeTheirTimeOnTheMedium) {
    ASSERT_EQ(OxaGetTimeStampsPerMillisecond(), 1000000u);
    const u64 large = RunNs(1024);
    const u64 small = RunNs(60);
    // Each frame also waits for its completion and its receive in polls of
    // a few microseconds, which can take up part of a frame's wire time:
    // the difference is the wire time within a few percent.
    const double wire = 8384000.0 - 672000.0;
    EXPECT_NEAR(static_cast<double>(large - small), wire, wire * 0.05) << large << " " << small;
}

// A frame given to the port enters its receive path as from the cable:
// the address filter decides, and what it takes is there to read.
TEST_F(LockStep, InjectedFramesEnterTheReceivePath) {
    std::vector<uint8_t> frame(64, 0x5A);
    memcpy(frame.data(), node_->PermanentMacAddress, 6);
    std::vector<uint8_t> foreign(frame);
    foreign[0] = 0x02;
    foreign[5] ^= 0x01;
    ASSERT_EQ(OxaSetPromiscuousMode(node_->Handle, 0), 0u);
    EXPECT_TRUE(simhost::InjectFrame(host_, kPort, frame));
    EXPECT_FALSE(simhost::InjectFrame(host_, kPort, foreign));
    EXPECT_FALSE(simhost::InjectFrame(host_, "0000:09:00.0", frame));
    u8 buffer[2048];
    u32 length = sizeof(buffer);
    ASSERT_EQ(OxaReceiveData(node_->Handle, buffer, &length, NULL), 0u);
    ASSERT_EQ(length, 64u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 64), frame);
    length = sizeof(buffer);
    EXPECT_NE(OxaReceiveData(node_->Handle, buffer, &length, NULL), 0u);
}

}  // namespace
