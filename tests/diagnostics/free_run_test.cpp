// The free-running runs of slot 1 on port 0 in MAC loopback: the
// same-packet form through the adapter's ring loads, its burst sizes, its
// fall-back to the plain form, and the two-sided runs the platform runs
// one side after the other.
#include "tests/diagnostics/diag_host.h"

#include "access/src/device_i.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdlib>
#include <vector>

namespace {

const OXA_STATUS kUnavailable = 0xC86A2014u;

u32 g_ring = 0;
std::vector<u32> g_loads;
std::vector<u32> g_fires;
OXA_STATUS (*g_load)(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32, u32*) = nullptr;
OXA_STATUS (*g_fire)(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32, u32*) = nullptr;

OXA_STATUS Ring(OXA_ADAPTER_HANDLE, u32* count) {
    *count = g_ring;
    return 0;
}
OXA_STATUS RecordLoad(OXA_ADAPTER_HANDLE h, u32 queue, const void* data, u32 total, u32 size, u32* count) {
    g_loads.push_back(*count);
    return g_load(h, queue, data, total, size, count);
}
// The stand-in's ring fires at most one ring less one descriptor.
OXA_STATUS RecordFire(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32, u32* count) {
    g_fires.push_back(*count);
    if (*count > g_ring - 1) {
        *count = g_ring - 1;
    }
    return 0;
}
OXA_STATUS CountFire(OXA_ADAPTER_HANDLE h, u32 queue, const void* data, u32 total, u32 size, u32* count) {
    g_fires.push_back(*count);
    return g_fire(h, queue, data, total, size, count);
}

class FreeRun : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_loads.clear();
        g_fires.clear();
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(0xFF000000u, node_), 0u);
        srand(11);
        OXA_LINK_SETTINGS link;
        memset(&link, 0, sizeof(link));
        link.ForcedSpeedDuplex = 0x8000u;
        link.LoopbackMode = 1;
        TxrxParameters start;
        memset(&start, 0, sizeof(start));
        ASSERT_EQ(_TevoStartAdapterForTest(node_, &start, &link, 1), 0u);
        g_load = node_->Handle->Functions.LoadPackets;
        g_fire = node_->Handle->Functions.TransmitPackets;
        node_->Handle->Functions.LoadPackets = RecordLoad;
    }
    void TearDown() override {
        if (node_ != nullptr) {
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    TxrxParameters Fixed(u64 count) const {
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.PacketsToSend = count;
        p.PacketFormat = 0xFF020000u;
        p.PacketSize = 512;
        p.VerifyReceiveData = 1;
        p.PacketVerifyPercentage = 100;
        return p;
    }
    OXA_STATUS SamePacket(TxrxParameters p, u32* stop) {
        TevoClearAdapterStatistics(node_);
        return _TevoGenericTransmitAndReceiveSamePacket(node_, &p, node_->PermanentMacAddress, 0, NULL, stop);
    }
    ADAPTER_NODE* node_ = nullptr;
};

// One fixed frame loaded into the ring and fired again and again: every
// frame comes back good.
TEST_F(FreeRun, SamePacketThroughTheRingLoads) {
    node_->Handle->Functions.TransmitPackets = CountFire;
    u32 stop = 0;
    EXPECT_EQ(SamePacket(Fixed(1000), &stop), 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 1000u);
    EXPECT_EQ(node_->Stats.PacketsReceivedGood, 1000u);
    EXPECT_EQ(node_->Stats.PacketsFailedValidation, 0u);
    EXPECT_EQ(g_loads.size(), 1u);
    EXPECT_GT(g_fires.size(), 1u);
    // Frames that must differ take the plain form: nothing is loaded.
    g_loads.clear();
    g_fires.clear();
    TxrxParameters random = Fixed(200);
    random.GenerateRandomPacketSize = 1;
    random.MinRandomPacketSize = 64;
    random.MaxRandomPacketSize = 1500;
    EXPECT_EQ(SamePacket(random, &stop), 0u);
    EXPECT_TRUE(g_loads.empty());
    EXPECT_TRUE(g_fires.empty());
    EXPECT_EQ(node_->Stats.PacketsSent, 200u);
    EXPECT_EQ(node_->Stats.PacketsReceivedGood, 200u);
}

// The burst: the whole count when the ring holds more, else "fill the
// ring", and each fire asks for every frame still to send.
TEST_F(FreeRun, BurstFollowsTheRingSize) {
    node_->Handle->Functions.GetTxResourceAllocationAmount = Ring;
    node_->Handle->Functions.TransmitPackets = RecordFire;
    struct Case {
        u32 ring;
        u32 load;
        std::vector<u32> fires;
    };
    const Case cases[] = {
        {256, 0xFFFFFFFFu, {1000, 745, 490, 235}},
        {2048, 1000, {1000}},
    };
    for (const Case& c : cases) {
        g_ring = c.ring;
        g_loads.clear();
        g_fires.clear();
        TxrxParameters p = Fixed(1000);
        p.VerifyReceiveData = 0;
        u32 stop = 0;
        EXPECT_EQ(SamePacket(p, &stop), 0u) << c.ring;
        EXPECT_EQ(g_loads, std::vector<u32>{c.load}) << c.ring;
        EXPECT_EQ(g_fires, c.fires) << c.ring;
    }
}

// Two sides: the transmit side sends its 100 frames, then the receive side
// reads what the 64-descriptor ring held and ends once nothing more comes;
// the run ends with the stop flag set.
TEST_F(FreeRun, TwoSidedRunsEndWhenTheTransmitSideHasEnded) {
    for (int samePacket = 0; samePacket < 2; samePacket++) {
        TxrxParameters p = Fixed(100);
        p.ThreadCount = 2;
        u32 stop = 0;
        TevoClearAdapterStatistics(node_);
        const OXA_STATUS result =
            samePacket ? _TevoGenericTransmitAndReceiveSamePacket(node_, &p, node_->PermanentMacAddress, 0, NULL, &stop)
                       : _TevoGenericTransmitAndReceive(node_, &p, node_->PermanentMacAddress, 0, NULL, &stop);
        EXPECT_EQ(result, 0u) << samePacket;
        EXPECT_EQ(stop, 1u) << samePacket;
        EXPECT_EQ(node_->Stats.PacketsSent, 100u) << samePacket;
        EXPECT_EQ(node_->Stats.PacketsReceivedGood, 63u) << samePacket;
    }
}

// A frame buffer that cannot be had is no pass: nothing is sent; a stop
// flag already set still ends the run with 0.
TEST_F(FreeRun, NoFrameBufferIsNoPass) {
    TxrxParameters p = Fixed(10);
    p.GenerateRandomPacketSize = 1;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 100;
    u32 stop = 0;
    const u32 live = Global_OxaLiveAllocations;
    Global_OxaAllocationsBeforeFailure = 1;
    Global_OxaFailAllocations = 1;
    EXPECT_EQ(_TevoGenericTransmitAndReceive(node_, &p, node_->PermanentMacAddress, 0, NULL, &stop), kUnavailable);
    Global_OxaFailAllocations = 0;
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
    EXPECT_EQ(Global_OxaLiveAllocations, live);
    stop = 1;
    EXPECT_EQ(_TevoGenericTransmitAndReceive(node_, &p, node_->PermanentMacAddress, 0, NULL, &stop), 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
}

}  // namespace
