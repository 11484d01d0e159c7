// The link wait on an opened port, timed on the host's virtual clock: the
// port's link state is played by a slot that reports the link from a given
// time on.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaos.h"
#include "diagnostics/src/tevoengine.h"

namespace {

u64 g_upAtMs = ~0ull;
u32 g_loopback = 0;
u64 NowMs() {
    return OxaGetTimeStamp() / OxaGetTimeStampsPerMillisecond();
}
OXA_STATUS PlayLinkState(OXA_ADAPTER_HANDLE, OXA_LINK_STATE* state) {
    memset(state, 0, sizeof(*state));
    state->LinkEstablished = NowMs() >= g_upAtMs ? 1 : 0;
    state->LoopbackMode = g_loopback;
    return 0;
}
u32 g_callbacks = 0;
void CountCallback(void*) {
    g_callbacks++;
}
u8 Replacement(ADAPTER_NODE*, u32*, u32 timeout, u8 blind) {
    return static_cast<u8>(0x100 | (timeout == 77 && blind == 1 ? 1 : 0));
}

class LinkWait : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_upAtMs = ~0ull;
        g_loopback = 0;
        g_callbacks = 0;
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
        node_->Handle->Functions.GetLinkState = PlayLinkState;
    }
    void TearDown() override {
        if (node_ != nullptr) {
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    // The answer and the virtual milliseconds the wait took.
    std::pair<u8, u64> Timed(u32* stop, u32 timeout, u8 blind) {
        const u64 start = NowMs();
        const u8 answer = _TevoPollForValidLinkState(node_, stop, timeout, blind);
        return {answer, NowMs() - start};
    }
    ADAPTER_NODE* node_ = nullptr;
};

TEST_F(LinkWait, LinkComingUpAndNever) {
    EXPECT_EQ(TevoPollForValidLinkState(NULL, NULL, 0), 0);
    u32 stop = 0;
    g_upAtMs = NowMs() + 2300;
    auto late = Timed(&stop, 0, 0);
    EXPECT_EQ(late.first, 1);
    EXPECT_GE(late.second, 3300u);
    EXPECT_LE(late.second, 3400u);

    g_upAtMs = ~0ull;
    ASSERT_EQ(TevoRegisterTxRxCallback(node_, CountCallback, 500, nullptr), 0u);
    auto never = Timed(&stop, 0, 0);
    EXPECT_EQ(never.first, 0);
    EXPECT_GE(never.second, 10000u);
    EXPECT_LE(never.second, 10100u);
    // Every 500 ms at most, though the wait looks every 100 ms.
    EXPECT_GE(g_callbacks, 19u);
    EXPECT_LE(g_callbacks, 20u);
    TevoUnregisterTxRxCallback(node_);

    auto blind = Timed(&stop, 0, 1);
    EXPECT_EQ(blind.first, 1);
    EXPECT_EQ(blind.second, 6000u);
    stop = 1;
    EXPECT_EQ(Timed(&stop, 0, 0), (std::pair<u8, u64>{0, 0}));
}

TEST_F(LinkWait, LoopbacksAndTheFamilysOwnWait) {
    struct Row {
        u32 Loopback;
        u8 Valid;
    } rows[] = {{1, 1}, {2, 1}, {3, 1}, {4, 0}, {0, 0}};
    for (const Row& row : rows) {
        g_loopback = row.Loopback;
        EXPECT_EQ(_TevoCheckForValidLinkState(node_), row.Valid) << row.Loopback;
        EXPECT_EQ(node_->CachedLinkState.LoopbackMode, row.Loopback);
    }
    g_loopback = 2;
    u32 stop = 0;
    EXPECT_EQ(Timed(&stop, 500, 0), (std::pair<u8, u64>{1, 1100}));
    // Slot 75 answers for the whole wait, blind mode included.
    node_->FuncPointers.TevoFuncPollForValidLinkState = Replacement;
    EXPECT_EQ(Timed(&stop, 77, 1), (std::pair<u8, u64>{1, 0}));
}

}  // namespace
