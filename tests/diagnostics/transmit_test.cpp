// The transmit test's two paths and the blast test's frames on port 0 of
// this tree's preset: what is loaded into the ring and what is sent.
#include "diagnostics/src/tevopacket.h"
#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

u32 g_loads = 0;
u64 g_repeated = 0;
u32 g_fires = 0;
std::vector<std::vector<u8>> g_blast;
decltype(OXA_ADAPTER_FUNCTIONS::LoadPackets) g_load = nullptr;
decltype(OXA_ADAPTER_FUNCTIONS::TransmitPackets) g_repeat = nullptr;
OXA_STATUS CountLoad(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 total, u32 size, u32* count) {
    ++g_loads;
    return g_load(handle, queue, data, total, size, count);
}
OXA_STATUS CountRepeat(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 total, u32 size, u32* count) {
    const OXA_STATUS status = g_repeat(handle, queue, data, total, size, count);
    g_repeated += *count;
    ++g_fires;
    return status;
}
OXA_STATUS KeepBlast(OXA_ADAPTER_HANDLE, const void* frame, u32 length) {
    const u8* bytes = static_cast<const u8*>(frame);
    g_blast.emplace_back(bytes, bytes + length);
    return 0;
}
OXA_STATUS NoSweep(ADAPTER_NODE*, TxrxParameters*, u8*, u32*) {
    return 0;
}
void Stop(void* flag) {
    *static_cast<u32*>(flag) = 1;
}

class Transmit : public oxatest::DiagNodeTest {
protected:
    void SetUp() override {
        oxatest::DiagNodeTest::SetUp();
        Open(diagtest::PortHost());
        g_loads = 0;
        g_repeated = 0;
        g_fires = 0;
        g_blast.clear();
        g_load = node_->Handle->Functions.LoadPackets;
        g_repeat = node_->Handle->Functions.TransmitPackets;
        node_->Handle->Functions.LoadPackets = CountLoad;
        node_->Handle->Functions.TransmitPackets = CountRepeat;
        node_->Handle->Functions.LoadBlastPacket = KeepBlast;
        u32 stop = 0;
        ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
    }
};

TEST_F(Transmit, RandomDataBuildsEveryFrameTheSameFrameIsLoadedOnce) {
    u32 stop = 0;
    TxrxParameters p = Record(100);
    p.PacketFormat = 0xFF020001u;
    p.PacketsToSend = 20;
    EXPECT_EQ(TevoTestTransmit(node_, p, NULL, NULL, 0, NULL, &stop), 0u);
    EXPECT_EQ(g_loads, 0u) << "random data: no frame can be loaded once";

    p.PacketFormat = 0xFF020000u;
    p.PacketsToSend = 1000;
    TevoClearAdapterStatistics(node_);
    EXPECT_EQ(TevoTestTransmit(node_, p, NULL, NULL, 0, NULL, &stop), 0u);
    EXPECT_EQ(g_loads, 1u);
    // Whole bursts of 31 (the 32-descriptor ring less one) until 1,000 went out.
    EXPECT_EQ(g_fires, 33u);
    EXPECT_EQ(g_repeated, 1023u);
    u32 tdlen = 0;  // the transmit ring's length in bytes, 16 a descriptor
    ASSERT_TRUE(simhost::ReadRegister(host_, diagtest::SlotOf(node_), 0, 0x3808, 4, &tdlen));
    EXPECT_EQ(tdlen / 16, 32u);
    EXPECT_EQ(node_->Stats.PacketsSent, g_repeated);
}

TEST_F(Transmit, BlastFramesFromAFile) {
    const std::string path = host_ + "/blast.txt";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 120; i++) {
        fprintf(file, "%02x", i);
    }
    fclose(file);
    node_->FuncPointers.TevoFuncBlastTransmit = NoSweep;
    TxrxParameters p = Record(64);
    p.PacketFormat = 0xFF010002u;  // an Ethernet header, the caller's data
    p.PacketsToSend = 3;
    u32 stop = 0;
    ASSERT_EQ(TevoTestBlastTransmit(node_, p, NULL, NULL, path.c_str(), &stop), 0u);
    ASSERT_EQ(g_blast.size(), 3u);
    std::vector<u8> expected;
    for (int i = 0; i < 150; i++) {
        expected.push_back(static_cast<u8>(i % 120));  // the third frame reads the file from its start again
    }
    for (size_t f = 0; f < 3; f++) {
        ASSERT_GE(g_blast[f].size(), 64u);
        EXPECT_EQ(std::vector<u8>(g_blast[f].begin() + 14, g_blast[f].begin() + 64),
                  std::vector<u8>(expected.begin() + 50 * f, expected.begin() + 50 * (f + 1)))
            << "frame " << f;
    }

    // Nothing is loaded without a file to read or room for its bytes.
    g_blast.clear();
    EXPECT_EQ(TevoTestBlastTransmit(node_, p, NULL, NULL, (host_ + "/none.txt").c_str(), &stop), 1u);
    p.PacketSize = 10;
    EXPECT_EQ(TevoTestBlastTransmit(node_, p, NULL, NULL, path.c_str(), &stop), 1u);
    EXPECT_TRUE(g_blast.empty());
}

TEST_F(Transmit, BlastSweepsUntilStopped) {
    TxrxParameters p = Record(64);
    p.PacketPacingMicrosecondValue = 100;  // the sweeps wait, so the clock moves
    u32 stop = 0;
    simhost::AddClockHook(simhost::VirtualClockNs() + 50000000ull, Stop, &stop);
    EXPECT_EQ(_TevoCustomBlastTransmit(node_, &p, NULL, &stop), 0u);
    EXPECT_EQ(stop, 1u);
}

}  // namespace
