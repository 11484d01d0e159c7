// The network, peer and bit-error-rate runs on an opened port, with the
// test engine's responder search, send loop and smart bit-error-rate runs
// scripted and the family's bit-error-rate slots as spies.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaos.h"
#include "diagnostics/src/tevoengine.h"

#include <functional>
#include <vector>

namespace {

// The tests compare statuses for equality because the calls hand these answers back unchanged.
// kNoResponder has its top bit clear, unlike the other two, so a check of that bit alone would not
// tell it from a success.
const OXA_STATUS kMissing = 0xC86B7014u;
const OXA_STATUS kNoResponder = 0x486B7001u;
const OXA_STATUS kListEmpty = 0xC86B600Eu;

struct Send {
    u32 Count;
    u32 Advertised;
    u64 AtMs;
};
std::vector<Send> g_sends;
// g_find and g_send are the scripted answers of Find and SendTo; they hold for every call until a
// test changes them.
OXA_STATUS g_find = 0;
OXA_STATUS g_send = 0;
u32 g_finds = 0;
u32 g_capabilities = 0;

// Division drops the fraction of a millisecond. That cannot make a wait of 3000 ms look like 2999,
// because both ends are rounded down on the same grid.
u64 NowMs() {
    return OxaGetTimeStamp() / OxaGetTimeStampsPerMillisecond();
}
// The responder address is filled in even when the scripted answer is an error. SendTo checks its
// last byte, which shows that the address found here is the one the send gets.
OXA_STATUS Find(ADAPTER_NODE*, u8* responder, OXA_LINK_SETTINGS*, u32*) {
    g_finds++;
    memset(responder, 0x42, 6);
    return g_find;
}
// The call is recorded before the answer is given, so failed sends count as attempts too. A run
// without link settings is recorded with an advertised speed of 0.
OXA_STATUS SendTo(ADAPTER_NODE*, u32 count, OXA_LINK_SETTINGS* link, u16, u8*, u32 format, u8* responder, u32*) {
    EXPECT_EQ(format, 0xFF020001u);
    EXPECT_EQ(responder[5], 0x42);
    g_sends.push_back({count, link != NULL ? link->AutoNegAdvertisedSpeedDuplex : 0, NowMs()});
    return g_send;
}
OXA_STATUS Capabilities(OXA_ADAPTER_HANDLE, u32* mask) {
    *mask = g_capabilities;
    return 0;
}

// Only autonegotiation is set here, so the advertised speed that SendTo records has to come from
// the call under test.
OXA_STATUS DefaultLink(ADAPTER_NODE*, OXA_LINK_SETTINGS* link) {
    link->AutoNegEnabled = 1;
    return 0;
}

struct Ber {
    OXA_LINK_SETTINGS Link;
    TxrxParameters Set;
};
std::vector<Ber> g_bers;
// The link settings and the parameter set are stored as copies, since the rows inspect them after
// the call has returned.
OXA_STATUS BerSlot(ADAPTER_NODE*, OXA_LINK_SETTINGS* link, TxrxParameters* set, u32*) {
    g_bers.push_back({*link, *set});
    return 0;
}
// The smart receive slot takes one more argument. It is dropped and the call goes into the same
// list, so one checking loop serves the four kinds of run.
OXA_STATUS SmartReceive(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* set, u32* stop, void*) {
    return BerSlot(node, link, set, stop);
}
// Answers are used up from the front, one for each run; once the list is empty the answer is 0.
// What is left over tells a test how many runs took place.
std::vector<OXA_STATUS> g_lockSteps;
OXA_STATUS LockStep(ADAPTER_NODE*, TxrxParameters* set, u8*, u16, u8*, u32*) {
    EXPECT_EQ(u64(set->PacketsToSend), 500u);
    const OXA_STATUS answer = g_lockSteps.empty() ? 0 : g_lockSteps.front();
    if (!g_lockSteps.empty()) {
        g_lockSteps.erase(g_lockSteps.begin());
    }
    return answer;
}

class NetworkCalls : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_sends.clear();
        // g_capabilities and g_lockSteps are not reset here. The tests that depend on them set
        // them first, and a new test must do the same.
        g_bers.clear();
        g_find = 0;
        g_send = 0;
        g_finds = 0;
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
        Global_TevoEngineCalls.FindResponder = Find;
        Global_TevoEngineCalls.GenericTransmitToSenderLockStep = SendTo;
        Global_TevoEngineCalls.GenericPerformSmartBerTransmit = BerSlot;
        Global_TevoEngineCalls.GenericPerformSmartBerReceive = SmartReceive;
        Global_TevoEngineCalls.GenericTestTransmitAndReceiveLockStep = LockStep;
        // The node's slots and the handle's functions are replaced only after the open, because
        // the handle does not exist before it.
        node_->FuncPointers.TevoFuncTestPerformBerTransmit = BerSlot;
        node_->FuncPointers.TevoFuncTestPerformBerReceive = BerSlot;
        node_->Handle->Functions.GetLinkCapabilities = Capabilities;
        node_->FuncPointers.TevoFuncGetDefaultLinkSettings = DefaultLink;
    }
    void TearDown() override {
        // The engine's call table is global and outlives the fixture, so it must be put back or
        // the next test would still run into these spies.
        Global_TevoEngineCalls = Global_TevoEngineStandIns;
        if (node_ != nullptr) {
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    ADAPTER_NODE* node_ = nullptr;
};

TEST_F(NetworkCalls, StrictNetworkRetries) {
    u32 stop = 0;
    // A packet count of 0 asks for the default, which is expected to be 20000.
    ASSERT_EQ(TevoStrictNetworkTest(node_, NULL, 0, 1, &stop), 0u);
    ASSERT_EQ(g_sends.size(), 1u);
    EXPECT_EQ(g_sends[0].Count, 20000u);
    EXPECT_EQ(node_->CurrentTestStatus, 4u);

    // A responder that never answers: six runs, 3000 ms before the last.
    g_sends.clear();
    g_send = kMissing;
    EXPECT_EQ(TevoStrictNetworkTest(node_, NULL, 100, 1, &stop), kMissing);
    ASSERT_EQ(g_sends.size(), 6u);
    // One first run and five retries make six sends, so indexes 4 and 5 are the last pair. The gap
    // before it must stay below 3000 ms, which shows that the long wait comes only once.
    EXPECT_GE(g_sends[5].AtMs - g_sends[4].AtMs, 3000u);
    EXPECT_LT(g_sends[4].AtMs - g_sends[3].AtMs, 3000u);
    g_sends.clear();
    EXPECT_EQ(TevoStrictNetworkTest(node_, NULL, 100, 0, &stop), kMissing);
    EXPECT_EQ(g_sends.size(), 1u) << "no retry asked";

    // No responder: nothing sent.
    g_sends.clear();
    g_find = kNoResponder;
    // g_send still answers kMissing, so kNoResponder can only have come from the search.
    EXPECT_EQ(TevoStrictNetworkTest(node_, NULL, 100, 1, &stop), kNoResponder);
    EXPECT_TRUE(g_sends.empty());
    EXPECT_EQ(TevoStrictNetworkTest(node_, NULL, 100, 1, NULL), 1u);

    // The preconfigured test looks three times in all.
    g_finds = 0;
    EXPECT_EQ(TevoPreconfiguredNetworkTest(node_, NULL, &stop), kNoResponder);
    EXPECT_EQ(g_finds, 3u);
}

TEST_F(NetworkCalls, MultispeedNetwork) {
    u32 stop = 0;
    // 0x2F is 0x20 + 0x8 + 0x4 + 0x2 + 0x1, which gives five runs, one for each bit and from the
    // lowest up. 0x10 is not in the mask.
    g_capabilities = 0x2F;
    ASSERT_EQ(TevoMultispeedStrictNetworkTest(node_, 0, 0, &stop), 0u);
    ASSERT_EQ(g_sends.size(), 5u);
    const u32 speeds[5] = {0x1, 0x2, 0x4, 0x8, 0x20};
    const u32 counts[5] = {2000, 2000, 5000, 5000, 15000};
    for (u32 i = 0; i < 5; i++) {
        EXPECT_EQ(g_sends[i].Advertised, speeds[i]);
        EXPECT_EQ(g_sends[i].Count, counts[i]);
    }
    g_sends.clear();
    // 0x50 is 0x40 + 0x10. Neither bit leads to a run, and having nothing to run counts as
    // success.
    g_capabilities = 0x50;
    EXPECT_EQ(TevoMultispeedStrictNetworkTest(node_, 0, 0, &stop), 0u);
    EXPECT_TRUE(g_sends.empty());
    // Without default link settings from the family: their answer, no run.
    g_capabilities = 0x2F;
    node_->FuncPointers.TevoFuncGetDefaultLinkSettings = NULL;
    EXPECT_EQ(TevoMultispeedStrictNetworkTest(node_, 0, 0, &stop), diagtest::kNotImplemented);
    EXPECT_TRUE(g_sends.empty());
    node_->FuncPointers.TevoFuncGetDefaultLinkSettings = DefaultLink;
    // A failing speed ends the run.
    g_capabilities = 0x2F;
    g_send = kMissing;
    EXPECT_EQ(TevoMultispeedStrictNetworkTest(node_, 10, 0, &stop), kMissing);
    // The run for speed 0x1 fails, so the four other speeds in the mask are not tried.
    EXPECT_EQ(g_sends.size(), 1u);
}

TEST_F(NetworkCalls, BitErrorRateSettingsBySelector) {
    u32 stop = 0;
    OXA_LINK_SETTINGS current;
    memset(&current, 0, sizeof(current));
    // Read before the runs, as the baseline for fields that a call is expected to leave as they
    // were.
    ASSERT_EQ(OxaGetLinkSettings(node_->Handle, &current), 0u);
    // Marks a column whose expected value is known only at run time. It must not be a value that a
    // row could really expect.
    const u32 kAsRead = 0xFFFFFFFFu;
    struct Row {
        const char* What;
        std::function<OXA_STATUS()> Run;
        u32 AutoNeg, Advertised, Forced, Pacing;
    };
    // Receive selectors do not map like transmit ones: 8 advertises 8 on transmit but 4 on
    // receive, and receive 16 gives 32. Smart transmit 1 advertises 2 and keeps autonegotiation
    // on, whereas plain transmit 2 forces 2 with it off. Pacing is nonzero only in transmit rows.
    const Row rows[] = {
        {"transmit 2", [&] { return TevoTestPerformBerTransmit(node_, 2, 9, &stop); }, 0, 2, 2, 500},
        {"transmit 8", [&] { return TevoTestPerformBerTransmit(node_, 8, 9, &stop); }, 1, 8, kAsRead, 300},
        {"transmit 32", [&] { return TevoTestPerformBerTransmit(node_, 32, 9, &stop); }, 1, 32, kAsRead, 2},
        {"transmit 3", [&] { return TevoTestPerformBerTransmit(node_, 3, 9, &stop); }, 1, kAsRead, 0, 0},
        {"receive 8", [&] { return TevoTestPerformBerReceive(node_, 8, 9, &stop); }, 1, 4, 4, 0},
        {"receive 16", [&] { return TevoTestPerformBerReceive(node_, 16, 9, &stop); }, 1, 32, 32, 0},
        {"receive 1", [&] { return TevoTestPerformBerReceive(node_, 1, 9, &stop); }, 0, 1, 1, 0},
        {"smart transmit 1", [&] { return TevoTestPeformSmartBerTransmit(node_, 1, &stop); }, 1, 2, kAsRead, 500},
        {"smart transmit 8", [&] { return TevoTestPeformSmartBerTransmit(node_, 8, &stop); }, 1, 8, kAsRead, 300},
        {"smart receive 4",
         [&] {
             u8 out[64];
             return TevoTestPeformSmartBerReceive(node_, 4, 9, &stop, out);
         },
         1, 4, kAsRead, 0},
    };
    for (const Row& row : rows) {
        g_bers.clear();
        ASSERT_EQ(row.Run(), 0u) << row.What;
        ASSERT_EQ(g_bers.size(), 1u) << row.What;
        const OXA_LINK_SETTINGS& l = g_bers[0].Link;
        EXPECT_EQ(l.AutoNegEnabled, row.AutoNeg) << row.What;
        EXPECT_EQ(l.AutoNegAdvertisedSpeedDuplex,
                  row.Advertised == kAsRead ? current.AutoNegAdvertisedSpeedDuplex : row.Advertised)
            << row.What;
        EXPECT_EQ(l.ForcedSpeedDuplex, row.Forced == kAsRead ? current.ForcedSpeedDuplex : row.Forced) << row.What;
        EXPECT_EQ(g_bers[0].Set.PacketPacingMicrosecondValue, row.Pacing) << row.What;
    }
    // The smart receive refuses a null result buffer with 1.
    EXPECT_EQ(TevoTestPeformSmartBerReceive(node_, 4, 9, &stop, NULL), 1u);
    g_bers.clear();
    ASSERT_EQ(TevoTestPerformBerReceive(node_, 4, 77, &stop), 0u);
    EXPECT_EQ(u64(g_bers[0].Set.PacketsToReceive), 77u);
}

TEST_F(NetworkCalls, VirtualFunctionAndMultipleAdapters) {
    u32 stop = 0;
    g_lockSteps = {kMissing, 5};
    // The first answer, kMissing, leads to a second run, and that run's 5 is returned. An empty
    // list afterwards proves that both answers were taken.
    EXPECT_EQ(TevoTestIovTransmitAndReceive(node_, &stop), 5u) << "the second run counts";
    EXPECT_TRUE(g_lockSteps.empty());
    // Here the first run succeeds and the 5 is never asked for. It stays in the list, which is why
    // the list is cleared next.
    g_lockSteps = {0, 5};
    EXPECT_EQ(TevoTestIovTransmitAndReceive(node_, &stop), 0u);
    g_lockSteps.clear();

    // The list of adapters is shared by the whole program, so it is emptied before the check for
    // an empty list and again at the end, ahead of the port's release in TearDown.
    TevoClearTxRxList();
    TxrxParameters params;
    memset(&params, 0, sizeof(params));
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&params, NULL, 0, NULL, &stop), kListEmpty);
    ASSERT_EQ(TevoAddAdapterToTxRxList(node_, node_->PermanentMacAddress, 1), 0u);
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(NULL, NULL, 0, NULL, &stop), 1u);
    // The free-running run for real: the port in MAC loopback through the
    // link settings, sending to itself; each turn reads before it sends.
    OXA_LINK_SETTINGS link;
    memset(&link, 0, sizeof(link));
    ASSERT_EQ(OxaGetLinkSettings(node_->Handle, &link), 0u);
    link.LoopbackMode = OXA_LOOPBACK_MAC;
    params.PacketSize = 100;
    params.PacketFormat = 0xFF020000u;
    params.PacketsToSend = 5;
    params.VerifyReceiveData = 1;
    params.PacketVerifyPercentage = 100;
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&params, &link, 0, NULL, &stop), 0u);
    // Turn 1 finds nothing to read and sends frame 1, turn 2 reads frame 1 and sends frame 2, and
    // so on. Turn 5 reads frame 4 and sends frame 5, which nobody reads: 5 sent, 4 received.
    EXPECT_EQ(node_->Stats.PacketsSent, 5u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 4u);
    EXPECT_EQ(node_->Stats.PacketsFailedValidation, 0u);
    TevoClearTxRxList();
}

}  // namespace
