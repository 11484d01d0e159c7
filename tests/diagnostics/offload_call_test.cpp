// The offload and feature test calls on an opened port: which slot each
// reaches, the parameter set it hands over, the capability gate, the
// header variants, and the BCN receive and timesync loop steps. The
// families' test runs are spy slots here.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaoffload.h"
#include "diagnostics/src/tevorun.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Answered when the adapter lacks the capability for a test. An empty slot gives kNotImplemented
// instead, and the two SCTP tests use that status for both cases.
const OXA_STATUS kNotSupported = 0xC86B8014u;

// LoopbackMode means something only when Link is true; otherwise it is recorded as 0. Variant is
// filled in by the BCN receive spy and is 0 for the others.
struct Call {
    u32 Slot;
    TxrxParameters Set;
    bool Link;
    u32 LoopbackMode;
    u32 Variant;
};
std::vector<Call> g_calls;
// The answer of the n-th slot call (from 0); 0 by default.
std::function<OXA_STATUS(u32)> g_answer;
// Spy writes through this pointer without a check, so SetUp must set it before a test call can
// reach a spy.
OXA_ADAPTER_HANDLE g_handle = NULL;

OXA_STATUS Answer() {
    // A spy must record its call before it asks for the answer: the first call makes the size 1
    // and gets index 0. Asked with an empty list, the index would wrap to 0xFFFFFFFF.
    return g_answer ? g_answer(static_cast<u32>(g_calls.size() - 1)) : 0;
}

// A family's run: it records what it got and, as the engine does when it
// starts the adapter, puts the set's offload mode on the adapter.
template <u32 N>
OXA_STATUS Spy(ADAPTER_NODE*, TxrxParameters* set, OXA_LINK_SETTINGS* link, u32*) {
    // The set is copied because a call with several header variants makes several runs, and the
    // tests compare what each of them was given.
    g_calls.push_back({N, *set, link != NULL, link != NULL ? link->LoopbackMode : 0, 0});
    // Without this write the adapter's mode would never change during a run, and the check that
    // the transmit checksum test restores it would pass for no reason.
    g_handle->OffloadMode = set->OffloadMode;
    return Answer();
}
OXA_STATUS BcnSpy(ADAPTER_NODE*, TxrxParameters* set, u32 variant, u32*) {
    // This slot receives a variant number in place of link settings and leaves the adapter's
    // offload mode alone. Its slot number is fixed, as only one slot has this signature.
    g_calls.push_back({59, *set, false, 0, variant});
    return Answer();
}
template <u32 N>
OXA_STATUS TimesyncSpy(ADAPTER_NODE*, _TEVO_TIMESYNC_TEST_PARAMETERS*, u32*) {
    // The timesync runs get a record of their own and no packet parameters, so an empty set is
    // stored to fill the field.
    g_calls.push_back({N, TxrxParameters(), false, 0, 0});
    return Answer();
}

std::vector<u32> g_modes;
// The mode is only noted and not stored on the handle, so a restored OffloadMode field on the
// handle cannot be the work of this function.
OXA_STATUS TakeMode(OXA_ADAPTER_HANDLE, u32 mode) {
    g_modes.push_back(mode);
    return 0;
}
u32 g_resets = 0;
OXA_STATUS CountReset(OXA_ADAPTER_HANDLE) {
    g_resets++;
    return 0;
}
OXA_STATUS g_probe = 0;
OXA_STATUS Probe(OXA_ADAPTER_HANDLE, u32, u32, u32, u32) {
    return g_probe;
}

typedef OXA_STATUS (*OffloadCall)(ADAPTER_NODE*, OXA_LINK_SETTINGS*, u32*);
// A pointer to a member names a slot without naming a node, which lets one constant table serve
// the node that each test opens.
typedef TEVO_OFFLOAD_SLOT _TEVO_FUNC_POINTERS::*SlotMember;

struct SlotSpy {
    SlotMember Member;
    TEVO_OFFLOAD_SLOT Spy;
};
// Keeps a slot's number and its member name together. The number becomes the template argument, so
// each entry is a function of its own that reports the slot it was put in.
#define SPY(n, Name) \
    { &_TEVO_FUNC_POINTERS::TevoFunc##Name, Spy<n> }
// Holds only slots of the common signature. The BCN receive slot and the two timesync loop slots
// take other arguments, so SetUp assigns them one by one.
const SlotSpy kSpies[] = {
    SPY(46, TestTxChecksumOffload),
    SPY(47, TestVlan),
    SPY(48, TestPoolqSupportInHw),
    SPY(49, TestDceArbiters),
    SPY(50, TestMultipleRxQueues),
    SPY(51, TestRxChecksumOffload),
    SPY(52, TestNfsPacketIdentification),
    SPY(55, TestMacSecOffload),
    SPY(56, TestIpSecOffload),
    SPY(57, TestIpSecTsoOffload),
    SPY(60, TestBcnTx),
    SPY(62, TestTimeSyncOffload),
    SPY(63, TestWakeUpFilters),
    SPY(64, TestSctpTxCrcOffload),
    SPY(65, TestSctpRxCrcOffload),
    SPY(67, TestRscOffload),
    SPY(77, TestTupleOffload),
    SPY(78, TestRss),
    SPY(79, TestFcoeTxRxFeatures),
    SPY(81, TestRivtarOffload),
};
#undef SPY

class OffloadCalls : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_calls.clear();
        g_answer = nullptr;
        g_modes.clear();
        g_resets = 0;
        g_probe = 0;
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
        g_handle = node_->Handle;
        for (const SlotSpy& spy : kSpies) {
            // The member operator binds more loosely than the dots, so both the function table and
            // spy.Member are found before it is applied.
            node_->FuncPointers.*spy.Member = spy.Spy;
        }
        node_->FuncPointers.TevoFuncTestBcnRx = BcnSpy;
        node_->FuncPointers.TevoFuncTestTimesyncMasterMode = TimesyncSpy<32>;
        node_->FuncPointers.TevoFuncTestTimesyncSlaveMode = TimesyncSpy<33>;
        node_->Handle->Functions.SetOffloadMode = TakeMode;
        // With g_probe at 0 the EtherType filter appears to be present, which the BCN receive test
        // needs before it runs.
        node_->Handle->Functions.EnableEth2FilterRx = Probe;
        // A recorded loopback mode of 2 therefore shows that a call built link settings from the
        // node's preference.
        node_->PreferredLoopbackMode = 2;
        ASSERT_EQ(OxaGetMaxPacketSize(node_->Handle, &max_), 0u);
    }
    void TearDown() override {
        if (node_ != nullptr) {
            node_->Handle->Functions.ResetAdapter = NULL;
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    // Replaces the whole mask, so bits from an earlier step do not carry over.
    void Capabilities(u32 bits) { node_->Handle->OffloadCapabilities = bits; }
    ADAPTER_NODE* node_ = nullptr;
    u32 max_ = 0;
};

// The base set's fields, then the call's own.
struct Expected {
    // Vlan is 0 or 1 and stands for four fields at once: the continue, reset and descriptor-error
    // switches and the number of tolerated statistics failures.
    u32 Format, Min, Max, Mode;
    u8 Broadcast, Vlan;
    u64 PacketsToSend;
};
// The first checks are constants of the base set shared by the table's calls; the rest depend on
// the row.
void ExpectSet(const TxrxParameters& s, const Expected& e, const char* what) {
    EXPECT_EQ(s.ClearStatsCounts, 1) << what;
    EXPECT_EQ(s.VerifyReceiveData, 1) << what;
    EXPECT_EQ(s.GenerateRandomPacketData, 1) << what;
    EXPECT_EQ(s.GenerateRandomPayloadData, 1) << what;
    EXPECT_EQ(s.GenerateRandomPacketSize, 1) << what;
    EXPECT_EQ(s.ConfirmEveryTransmit, 1) << what;
    EXPECT_EQ(s.DontResetAdapter, 0) << what;
    EXPECT_EQ(s.PacketSize, 1008u) << what;
    EXPECT_EQ(s.PacketVerifyPercentage, 100u) << what;
    EXPECT_EQ(s.PacketFormat, e.Format) << what;
    EXPECT_EQ(s.MinRandomPacketSize, e.Min) << what;
    EXPECT_EQ(s.MaxRandomPacketSize, e.Max) << what;
    EXPECT_EQ(s.OffloadMode, e.Mode) << what;
    EXPECT_EQ(s.AcceptBroadcastPackets, e.Broadcast) << what;
    EXPECT_EQ(s.ContinueOnMissingPacket, e.Vlan) << what;
    EXPECT_EQ(s.ResetOnMissingPacket, e.Vlan) << what;
    EXPECT_EQ(s.StopOnRxDescriptorCrcError, e.Vlan) << what;
    EXPECT_EQ(s.MaxHwStatFailures, u32(e.Vlan)) << what;
    EXPECT_EQ(u64(s.PacketsToSend), e.PacketsToSend) << what;
    EXPECT_EQ(s.DontStartAdapter, 0) << what;
}

TEST_F(OffloadCalls, EachCallItsSlotSetAndGate) {
    // The largest packet size is known only once the port is open, so the table holds this marker
    // and the loop puts in the real value.
    const u32 kMax = 0xFFFFFFFFu;
    struct Row {
        const char* What;
        OffloadCall Run;
        u32 Slot;
        // The capability bits the call requires; 0 means that it has no gate and the refusal step
        // is skipped.
        u32 Mask;
        Expected Set;
    };
    // A gate does not imply a mode: the IPsec and MACsec rows need their bits but hand over an
    // offload mode of 0. The IPsec TSO row names two bits, 0x8000, which the IPsec row also uses,
    // and 0x2000.
    const Row rows[] = {
        {"nfs", TevoTestNfsPacketIdentification, 52, 0, {0, 512, 4096, 0, 0, 0, 0}},
        {"multiple rx queues", TevoTestMultipleRxQueues, 50, 0, {0xFF030001u, 64, 4096, 0, 0, 0, 0}},
        {"dce arbiters", TevoTestDceArbiters, 49, 0, {0xFF030001u, 64, 4096, 0, 0, 0, 0}},
        {"pool queues", TevoTestPoolqSupportInHw, 48, 0, {0xFF030001u, 64, 4096, 0, 0, 0, 0}},
        {"fcoe", TevoTestFcoeTxRxFeatures, 79, 0x800000u, {0, 64, 1008, 0x800000u, 1, 0, 0}},
        {"timesync", TevoTestTimeSyncOffload, 62, 0x10000u, {0, 64, 1400, 0x10000u, 0, 0, 0}},
        {"ipsec tso", TevoTestIpSecTsoOffload, 57, 0xA000u, {0, 91, 1842, 0, 0, 0, 0}},
        {"bcn tx", TevoTestBcnTx, 60, 0x80000u, {0, 64, 1842, 0x80000u, 0, 0, 0}},
        {"ipsec", TevoTestIpSecOffload, 56, 0x8000u, {0, 91, 1842, 0, 0, 0, 0}},
        {"macsec", TevoTestMacSecOffload, 55, 0x4000u, {0xFF060001u, 64, 1842, 0, 0, 0, 0}},
        {"rivtar", TevoTestRivtarOffload, 81, 0x2000000u, {0, 74, kMax, 0x2000000u, 1, 0, 0}},
        {"vlan", TevoTestVlan, 47, 0, {0xFF020001u, 64, kMax - 4, 0, 0, 1, 0}},
        {"rss", TevoTestRss, 78, 0x1000000u, {0, 74, kMax, 0x1000000u, 0, 0, 0}},
        {"sctp tx", TevoTestSctpTxCrcOffload, 64, 0x200000u, {0, 64, 1008, 0x200000u, 1, 0, 0}},
        {"sctp rx", TevoTestSctpRxCrcOffload, 65, 0x400000u, {0, 64, 1008, 0x400000u, 1, 0, 0}},
        {"rx checksum", TevoTestRxChecksumOffload, 51, 0, {0xFF190001u, 64, kMax, 0x10, 0, 0, 15000}},
        {"tx checksum", TevoTestTxChecksumOffload, 46, 0, {0, 64, kMax, 0x1, 0, 0, 15000}},
        {"tuple", TevoTestTupleOffload, 77, 0x4000000u, {0, 74, kMax, 0x4000000u, 0, 0, 0}},
        {"5-tuple", TevoTest5TupleOffload, 77, 0x4000000u, {0, 74, kMax, 0x4000000u, 0, 0, 0}},
    };
    u32 stop = 0;
    for (const Row& row : rows) {
        Expected set = row.Set;
        // With a largest size of 9000, for example, the vlan row would expect 8996 and the rss row
        // 9000. Fixed limits such as 4096 are left as they are.
        if (set.Max == kMax || set.Max == kMax - 4) {
            set.Max = set.Max == kMax ? max_ : max_ - 4;
        }
        g_calls.clear();
        // 0x11 stays set here and in the refusal step below, so a refusal can be due only to the
        // row's own bits. No row sets a header variant bit, which is why one run is expected.
        Capabilities(row.Mask | 0x11u);
        EXPECT_EQ(row.Run(node_, NULL, &stop), 0u) << row.What;
        ASSERT_EQ(g_calls.size(), 1u) << row.What;
        EXPECT_EQ(g_calls[0].Slot, row.Slot) << row.What;
        ExpectSet(g_calls[0].Set, set, row.What);
        EXPECT_EQ(row.Run(NULL, NULL, &stop), row.Slot == 64 || row.Slot == 65 ? diagtest::kNotImplemented : 1u)
            << row.What;
        if (row.Mask != 0) {
            g_calls.clear();
            Capabilities(0x11u);
            const OXA_STATUS refused = row.Slot == 64 || row.Slot == 65 ? diagtest::kNotImplemented : kNotSupported;
            EXPECT_EQ(row.Run(node_, NULL, &stop), refused) << row.What;
            // The gate must act before the slot is called, not merely change the status
            // afterwards.
            EXPECT_TRUE(g_calls.empty()) << row.What;
        }
    }
    // The SCTP tests want a stop flag; an empty slot is "Not Implemented".
    Capabilities(0x200000u);
    // The capability is present and the slot is filled, so only the null stop flag can cause this
    // answer.
    EXPECT_EQ(TevoTestSctpTxCrcOffload(node_, NULL, NULL), diagtest::kNotImplemented);
    node_->FuncPointers.TevoFuncTestVlan = NULL;
    // The vlan test has no capability gate, so this answer comes from the empty slot. The change
    // ends with this test, as SetUp opens the port again.
    EXPECT_EQ(TevoTestVlan(node_, NULL, &stop), diagtest::kNotImplemented);
}

TEST_F(OffloadCalls, HeaderVariants) {
    u32 stop = 0;
    // CTS L2 and SIA without CTS L3: three SCTP variants, one of the others.
    Capabilities(0x200000u | 0x1000000u | 0x50000000u);
    // 0x50000000 is 0x40000000 + 0x10000000, without 0x20000000. The SCTP test makes its plain run
    // and one more for each header bit present, adding the bit to its own mode: 0x200000,
    // 0x10200000, 0x40200000.
    ASSERT_EQ(TevoTestSctpTxCrcOffload(node_, NULL, &stop), 0u);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].Set.OffloadMode, 0x200000u);
    EXPECT_EQ(g_calls[1].Set.OffloadMode, 0x10200000u);
    EXPECT_EQ(g_calls[2].Set.OffloadMode, 0x40200000u);
    g_calls.clear();
    // RSS and receive checksum treat the header bits as all or nothing: with two of the three
    // present they make only the plain run.
    ASSERT_EQ(TevoTestRss(node_, NULL, &stop), 0u);
    EXPECT_EQ(g_calls.size(), 1u);
    g_calls.clear();
    ASSERT_EQ(TevoTestRxChecksumOffload(node_, NULL, &stop), 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(u64(g_calls[0].Set.PacketsToSend), 15000u);

    // All three header bits: four variants of 3500 frames each.
    Capabilities(0x1000000u | 0x70000000u | 0x11u);
    g_calls.clear();
    ASSERT_EQ(TevoTestRxChecksumOffload(node_, NULL, &stop), 0u);
    ASSERT_EQ(g_calls.size(), 4u);
    // For receive checksum the header bit replaces the plain mode 0x10 and is not added to it, and
    // the packet format changes along with it.
    const u32 modes[4] = {0x10, 0x10000000u, 0x20000000u, 0x40000000u};
    const u32 formats[4] = {0xFF190001u, 0xFF270001u, 0xFF280001u, 0xFF290001u};
    for (u32 v = 0; v < 4; v++) {
        EXPECT_EQ(g_calls[v].Set.OffloadMode, modes[v]);
        EXPECT_EQ(g_calls[v].Set.PacketFormat, formats[v]);
        EXPECT_EQ(u64(g_calls[v].Set.PacketsToSend), 3500u);
    }
    g_calls.clear();
    ASSERT_EQ(TevoTestRss(node_, NULL, &stop), 0u);
    ASSERT_EQ(g_calls.size(), 4u);
    // RSS keeps its own bit in the variants: 0x40000000 + 0x1000000 is 0x41000000.
    EXPECT_EQ(g_calls[3].Set.OffloadMode, 0x41000000u);

    // A failing variant ends the loop; the transmit test puts the adapter's
    // mode back all the same.
    node_->Handle->OffloadMode = 0x10u;
    g_calls.clear();
    // The second of four variants fails, so exactly two calls are expected and the error is
    // returned.
    g_answer = [](u32 n) { return n == 1 ? 0xC86B7014u : 0u; };
    EXPECT_EQ(TevoTestTxChecksumOffload(node_, NULL, &stop), 0xC86B7014u);
    EXPECT_EQ(g_calls.size(), 2u);
    // Reading the last element of an empty vector is undefined, so the test has to stop here if no
    // mode was set.
    ASSERT_FALSE(g_modes.empty());
    EXPECT_EQ(g_modes.back(), 0x10u);
    EXPECT_EQ(node_->Handle->OffloadMode, 0x10u);
}

TEST_F(OffloadCalls, TupleRscAndWakeUpFilters) {
    u32 stop = 0;
    // Only the alternative 5-tuple bit: the test runs and asks for the main
    // one, with the preferred loopback in default link settings.
    Capabilities(0x40000u);
    ASSERT_EQ(TevoTestTupleOffload(node_, NULL, &stop), 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].Set.OffloadMode, 0x4000000u);
    // The caller passed no link settings, so the ones seen here were supplied by the call itself.
    EXPECT_TRUE(g_calls[0].Link);
    EXPECT_EQ(g_calls[0].LoopbackMode, 2u);

    g_calls.clear();
    node_->Handle->Functions.ResetAdapter = CountReset;
    Capabilities(0x20000u);
    ASSERT_EQ(TevoTestRscOffload(node_, NULL, &stop), 0u);
    // The spy does not start the adapter, so the one reset counted is the call's own. It goes with
    // DontResetAdapter below, which tells the run not to reset again.
    EXPECT_EQ(g_resets, 1u);
    ASSERT_EQ(g_calls.size(), 1u);
    const TxrxParameters& rsc = g_calls[0].Set;
    EXPECT_EQ(g_calls[0].Slot, 67u);
    EXPECT_EQ(rsc.PacketSize, 1800u);
    EXPECT_EQ(rsc.GenerateRandomPacketSize, 0);
    EXPECT_EQ(rsc.VerifyReceiveData, 0);
    EXPECT_EQ(rsc.DontResetAdapter, 1);
    EXPECT_EQ(rsc.PacketFormat, 0xFF060001u);
    EXPECT_EQ(rsc.OffloadMode, 0x20000u);
    EXPECT_EQ(rsc.MaxHwStatFailures, 1u);
    EXPECT_EQ(g_calls[0].LoopbackMode, 2u);
    Capabilities(0);
    EXPECT_EQ(TevoTestRscOffload(node_, NULL, &stop), kNotSupported);
    // The capability check has to come before the reset, so that a refused test leaves the adapter
    // undisturbed.
    EXPECT_EQ(g_resets, 1u) << "no reset without the capability";

    g_calls.clear();
    EXPECT_EQ(TevoTestWakeUpFilters(node_, NULL), 1u);
    EXPECT_TRUE(g_calls.empty());
    // The capabilities are still 0 from the step above, so this also shows that the wake-up filter
    // test has no gate.
    ASSERT_EQ(TevoTestWakeUpFilters(node_, &stop), 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].Slot, 63u);
    // Unlike the tuple and RSC tests, this one passes the absence of link settings on to the slot.
    EXPECT_FALSE(g_calls[0].Link);
    EXPECT_EQ(g_calls[0].Set.AcceptBroadcastPackets, 1);
    EXPECT_EQ(g_calls[0].Set.PacketSize, 1008u);
    EXPECT_EQ(g_calls[0].Set.GenerateRandomPacketSize, 0);
}

TEST_F(OffloadCalls, BcnReceiveSelectors) {
    // Starts nonzero so that the check below can see the call clear it; a flag left set by an
    // earlier run would otherwise count as a request to stop.
    u32 stop = 7;
    node_->Handle->Functions.ResetAdapter = CountReset;
    ASSERT_EQ(TevoTestBcnRx(node_, NULL, 1, &stop), 0u);
    EXPECT_EQ(stop, 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    // Selector 1 makes a single run, of variant 4.
    EXPECT_EQ(g_calls[0].Variant, 4u);
    EXPECT_EQ(g_calls[0].Set.PacketSize, 60u);
    EXPECT_EQ(g_calls[0].Set.PacketFormat, 0xFF020000u);
    EXPECT_EQ(u64(g_calls[0].Set.PacketCountLimit), 100u);
    // The test's own reset, then the adapter start's.
    EXPECT_EQ(g_resets, 2u);

    g_calls.clear();
    ASSERT_EQ(TevoTestBcnRx(node_, NULL, 2, &stop), 0u);
    // Selector 2 goes through variants 0 to 7 in order.
    ASSERT_EQ(g_calls.size(), 8u);
    for (u32 v = 0; v < 8; v++) {
        EXPECT_EQ(g_calls[v].Variant, v);
    }
    g_calls.clear();
    g_answer = [](u32 n) { return n == 2 ? 5u : 0u; };
    // Selector 9 makes several runs as well, and the error of the third ends them after three
    // calls.
    EXPECT_EQ(TevoTestBcnRx(node_, NULL, 9, &stop), 5u);
    EXPECT_EQ(g_calls.size(), 3u);

    // A family without the EtherType filter: "Not Implemented", no reset.
    g_calls.clear();
    g_resets = 0;
    g_probe = diagtest::kNotImplemented;
    EXPECT_EQ(TevoTestBcnRx(node_, NULL, 2, &stop), diagtest::kNotImplemented);
    EXPECT_TRUE(g_calls.empty());
    // The filter is probed before the first reset, so a family without it is turned away with its
    // adapter untouched.
    EXPECT_EQ(g_resets, 0u);
}

TEST_F(OffloadCalls, TimesyncLoop) {
    _TEVO_TIMESYNC_TEST_PARAMETERS record;
    memset(&record, 0, sizeof(record));
    u32 stop = 0;
    EXPECT_EQ(TevoTestTimesyncLoop(node_, NULL, &stop), 1u);
    Capabilities(0x10000u);
    EXPECT_EQ(TevoTestTimesyncLoop(node_, &record, &stop), kNotSupported) << "timesync alone is not enough";
    // 0x8010000 is 0x8000000 + 0x10000; the loop needs both bits, and the step above had only the
    // second.
    Capabilities(0x8010000u);
    ASSERT_EQ(TevoTestTimesyncLoop(node_, &record, &stop), 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    // A record of zeros has mode 0, which leads to the master slot, 32. Mode 5 below leads to the
    // slave slot, 33.
    EXPECT_EQ(g_calls[0].Slot, 32u);
    // A target clock finer than the timer cannot be set up: the test goes
    // on without it.
    g_calls.clear();
    record.Mode = 5;
    record.Resolution[0] = 16;
    record.TargetClockEnabled = 1;
    ASSERT_EQ(TevoTestTimesyncLoop(node_, &record, &stop), 0u);
    // The switch is cleared in the caller's own record, so the caller can see that the run went on
    // without the target clock.
    EXPECT_EQ(record.TargetClockEnabled, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].Slot, 33u);
}

}  // namespace

namespace {

// Unnamed namespaces in one source file are the same namespace, so the fixture and spies from
// above can be used here.
TEST_F(OffloadCalls, RunnerIdsReachTheirCalls) {
    // Leaves out the three header variant bits. With them set, tests such as RSS would make four
    // runs and the count of one below would not hold.
    Capabilities(0xFFFFFFFFu & ~0x70000000u);
    // Ids and slots follow no common formula, so each pair is written out. Ids 35 and 36 share
    // slot 59: the first runs variant 4 alone, as selector 1 does, and the second runs variants 0
    // to 7, as selector 2 does.
    const struct {
        u32 Id;
        u32 Slot;
        u32 Variant;
    } rows[] = {
        {20, 46, 0}, {21, 51, 0}, {22, 47, 0}, {23, 48, 0}, {24, 52, 0}, {25, 49, 0}, {26, 50, 0}, {27, 55, 0},
        {28, 56, 0}, {29, 57, 0}, {30, 62, 0}, {32, 77, 0}, {33, 64, 0}, {34, 60, 0}, {35, 59, 4}, {36, 59, 0},
        {37, 67, 0}, {39, 79, 0}, {40, 65, 0}, {41, 78, 0}, {45, 81, 0}, {46, 63, 0},
    };
    for (const auto& row : rows) {
        g_calls.clear();
        // A new flag for each id, so nothing a run writes to it can affect the next.
        u32 stop = 0;
        EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, row.Id, &stop, NULL, 0), 0u) << row.Id;
        ASSERT_FALSE(g_calls.empty()) << row.Id;
        EXPECT_EQ(g_calls[0].Slot, row.Slot) << row.Id;
        EXPECT_EQ(g_calls[0].Variant, row.Variant) << row.Id;
        // Checking the number of calls as well as the first one shows that an id does not reach
        // further tests.
        EXPECT_EQ(g_calls.size(), row.Id == 36 ? 8u : 1u) << row.Id;
    }
}

}  // namespace
