// The loopback runs on an opened port with spy slots: the loopback mode
// slot 15 gets, the preconfigured loopbacks and their generic fallback, the
// segmentation loopback, and the lock-step run that waits for link, timed
// on the virtual clock.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaos.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevorun.h"

#include <functional>
#include <vector>

namespace {

const OXA_STATUS kMissing = 0xC86B7014u;
const OXA_STATUS kNoLink = 0xC86A2008u;

struct Seen {
    u32 Slot;
    TxrxParameters Set;
    u32 Mode;
};
std::vector<Seen> g_seen;
std::function<OXA_STATUS(u32)> g_answer;
bool g_setStop = false;
OXA_STATUS g_preconfigured = 0;
bool g_linkUp = true;
u32 g_media = 0;

OXA_STATUS Answer() {
    return g_answer ? g_answer(static_cast<u32>(g_seen.size() - 1)) : 0;
}
OXA_STATUS Loopback15(ADAPTER_NODE* node, TxrxParameters* set, OXA_LINK_SETTINGS*, u16, u8*, u32*, u32 mode) {
    g_seen.push_back({15, *set, mode});
    if (set->OffloadMode == 0x2000u) {
        g_seen.back().Mode = OxaGetOffloadMode(node->Handle);
    }
    return Answer();
}
template <u32 N>
OXA_STATUS FamilyRun(ADAPTER_NODE* node, TxrxParameters* set, u8*, u16, u8*, u32* stop) {
    g_seen.push_back({N, *set, 0});
    if (N == 34 && g_setStop) {
        *stop = 1;
    }
    (void)node;
    return Answer();
}
OXA_STATUS Preconfigured43(ADAPTER_NODE*, u32 selector, u32*) {
    g_seen.push_back({43, TxrxParameters(), selector});
    return g_preconfigured;
}
OXA_STATUS Extended44(ADAPTER_NODE*, u32 selector, u32*) {
    g_seen.push_back({44, TxrxParameters(), selector});
    return 0;
}
OXA_STATUS NoMacLoopback(ADAPTER_NODE*, u32* count, u32* ids) {
    ids[0] = 1;
    *count = 1;
    return 0;
}
OXA_STATUS WithMacLoopback(ADAPTER_NODE*, u32* count, u32* ids) {
    ids[0] = 5;
    *count = 1;
    return 0;
}
OXA_STATUS LinkState(OXA_ADAPTER_HANDLE, OXA_LINK_STATE* state) {
    memset(state, 0, sizeof(*state));
    state->LinkEstablished = g_linkUp ? 1 : 0;
    return 0;
}
OXA_MEDIA_TYPE Media(OXA_ADAPTER_HANDLE) {
    return static_cast<OXA_MEDIA_TYPE>(g_media);
}
OXA_STATUS TakeMode(OXA_ADAPTER_HANDLE, u32) {
    return 0;
}

class LoopbackCalls : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_seen.clear();
        g_answer = nullptr;
        g_setStop = false;
        g_preconfigured = 0;
        g_linkUp = true;
        g_media = 0;
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
        _TEVO_FUNC_POINTERS& t = node_->FuncPointers;
        t.TevoFuncTestLoopback = Loopback15;
        t.TevoFuncTestPhyLoopback = FamilyRun<16>;
        t.TevoFuncTestMacLoopback = FamilyRun<17>;
        t.TevoFuncTestTcvrLoopback = FamilyRun<18>;
        t.TevoFuncTestTransmitAndReceiveLockStep = FamilyRun<34>;
        t.TevoFuncPreconfiguredLoopbackTest = Preconfigured43;
        t.TevoFuncPreconfiguredExtendedLoopbackTest = Extended44;
        t.TevoFuncPollForValidLinkState = NULL;
        node_->Handle->Functions.GetLinkState = LinkState;
        node_->Handle->Functions.GetMediaType = Media;
        node_->Handle->Functions.SetOffloadMode = TakeMode;
        node_->Handle->OffloadCapabilities = 0x2000u;
        node_->PreferredLoopbackMode = 1;
    }
    void TearDown() override {
        if (node_ != nullptr) {
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    u64 NowMs() { return OxaGetTimeStamp() / OxaGetTimeStampsPerMillisecond(); }
    ADAPTER_NODE* node_ = nullptr;
};

TEST_F(LoopbackCalls, LoopbackModeAndVerification) {
    TxrxParameters params;
    memset(&params, 0, sizeof(params));
    OXA_LINK_SETTINGS link;
    memset(&link, 0, sizeof(link));
    link.LoopbackMode = 2;
    u32 stop = 1;
    ASSERT_EQ(TevoTestLoopback(node_, params, &link, 0, NULL, &stop), 0u);
    EXPECT_EQ(stop, 0u);
    ASSERT_EQ(TevoTestLoopback(node_, params, NULL, 0, NULL, &stop), 0u);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].Mode, 2u) << "the settings' mode over the node's";
    EXPECT_EQ(g_seen[1].Mode, 1u);
    // Verification errors counted during the run fail it.
    params.VerifyReceiveData = 1;
    g_answer = [this](u32) {
        node_->Stats.VerificationErrors = 1;
        return 0u;
    };
    EXPECT_EQ(TevoTestLoopback(node_, params, NULL, 0, NULL, &stop), diagtest::kValidation);
    EXPECT_EQ(TevoTestLoopback(NULL, params, NULL, 0, NULL, &stop), 1u);
}

TEST_F(LoopbackCalls, PreconfiguredAndGenericFallback) {
    u32 stop = 0;
    ASSERT_EQ(TevoPreconfiguredMacLoopbackTest(node_, &stop), 0u);
    ASSERT_EQ(g_seen.size(), 1u) << "the family's own test, no generic one";
    EXPECT_EQ(g_seen[0].Slot, 43u);
    EXPECT_EQ(g_seen[0].Mode, 0u);

    g_seen.clear();
    node_->FuncPointers.TevoFuncPreconfiguredLoopbackTest = NULL;
    ASSERT_EQ(TevoPreconfiguredMacLoopbackTest(node_, &stop), 0u);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].Slot, 17u);
    EXPECT_EQ(u64(g_seen[0].Set.PacketsToSend), 50000u);
    EXPECT_EQ(g_seen[0].Set.MinRandomPacketSize, 100u);
    EXPECT_EQ(g_seen[0].Set.MaxRandomPacketSize, 1024u);
    EXPECT_EQ(g_seen[0].Set.PacketFormat, 0xFF020001u);

    for (u32 media : {0u, 1u}) {
        g_seen.clear();
        g_media = media;
        ASSERT_EQ(TevoPreconfiguredPhyLoopbackTest(node_, &stop), 0u);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].Slot, media == 0 ? 16u : 18u) << media;
    }
    stop = 1;
    EXPECT_EQ(TevoPreconfiguredMacLoopbackTest(node_, &stop), 1u);
    stop = 0;

    // Preferred mode 1 on a family without the MAC loopback test.
    node_->FuncPointers.TevoFuncGetSupportedTests = NoMacLoopback;
    EXPECT_EQ(TevoPreconfiguredLoopbackTest(node_, &stop), diagtest::kNotImplemented);
    EXPECT_EQ(TevoPreconfiguredExtendedLoopbackTest(node_, &stop), diagtest::kNotImplemented);
    g_seen.clear();
    node_->PreferredLoopbackMode = 3;
    ASSERT_EQ(TevoPreconfiguredExtendedLoopbackTest(node_, &stop), 0u);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].Slot, 44u);
    EXPECT_EQ(g_seen[0].Mode, 1u);
}

TEST_F(LoopbackCalls, SegmentationLoopbackRestoresTheMode) {
    u32 stop = 0;
    // The port's reset puts its default mode 0x50 on, which the test then
    // saves and puts back.
    node_->Handle->OffloadCapabilities = 0x2050u;
    ASSERT_EQ(TevoPreconfiguredTsoTest(node_, &stop), 0u);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].Mode, 0x2000u) << "segmentation on during the run";
    EXPECT_EQ(g_seen[0].Set.PacketFormat, 0xFF060001u);
    EXPECT_EQ(g_seen[0].Set.DontResetAdapter, 1);
    EXPECT_EQ(node_->Handle->OffloadMode, 0x50u);
}

TEST_F(LoopbackCalls, LockStepWaitsForLinkAndRepeatsMissingFrames) {
    TxrxParameters params;
    memset(&params, 0, sizeof(params));
    params.ContinueOnMissingPacket = 1;
    u32 stop = 0;
    g_answer = [](u32 n) { return n < 2 ? kMissing : 0u; };
    const u64 start = NowMs();
    ASSERT_EQ(TevoTestTransmitAndReceiveLockStepWithLink(node_, params, NULL, NULL, 0, NULL, &stop), 0u);
    // The adapter's reset, 1500 ms, the first link look after 100 ms and
    // 1000 ms to settle.
    EXPECT_GE(NowMs() - start, 2600u);
    EXPECT_LE(NowMs() - start, 2600u + 1500u);
    EXPECT_EQ(g_seen.size(), 3u);

    g_seen.clear();
    params.ContinueOnMissingPacket = 0;
    EXPECT_EQ(TevoTestTransmitAndReceiveLockStepWithLink(node_, params, NULL, NULL, 0, NULL, &stop), kMissing);
    EXPECT_EQ(g_seen.size(), 1u);

    g_seen.clear();
    g_setStop = true;
    EXPECT_EQ(TevoTestTransmitAndReceiveLockStepWithLink(node_, params, NULL, NULL, 0, NULL, &stop), 0u);
    // A stop while frames go missing ends the retries.
    g_seen.clear();
    params.ContinueOnMissingPacket = 1;
    g_answer = [](u32 n) { return n < 5 ? kMissing : 0u; };
    EXPECT_EQ(TevoTestTransmitAndReceiveLockStepWithLink(node_, params, NULL, NULL, 0, NULL, &stop), 0u);
    EXPECT_EQ(g_seen.size(), 1u) << "no retry after the stop";
    params.ContinueOnMissingPacket = 0;

    g_seen.clear();
    g_setStop = false;
    g_linkUp = false;
    EXPECT_EQ(TevoTestTransmitAndReceiveLockStepWithLink(node_, params, NULL, NULL, 0, NULL, &stop), kNoLink);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(TevoTestTransmitAndReceiveLockStepWithLink(node_, params, NULL, NULL, 0, NULL, NULL), 1u);
}

TEST_F(LoopbackCalls, RunnerIds) {
    node_->FuncPointers.TevoFuncPreconfiguredLoopbackTest = NULL;
    node_->FuncPointers.TevoFuncGetSupportedTests = WithMacLoopback;
    const struct {
        u32 Id;
        u32 Slot;
    } rows[] = {{5, 17}, {6, 16}, {17, 17}, {18, 44}, {19, 15}};
    for (const auto& row : rows) {
        g_seen.clear();
        u32 stop = 0;
        EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, row.Id, &stop, NULL, 0), 0u) << row.Id;
        ASSERT_FALSE(g_seen.empty()) << row.Id;
        EXPECT_EQ(g_seen[0].Slot, row.Slot) << row.Id;
    }
}

}  // namespace
