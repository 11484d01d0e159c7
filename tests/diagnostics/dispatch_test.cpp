// The test table's dispatch: every public call of the call table on a node
// with an empty table and on a NULL node, then with spy slot functions in
// an open node's table and spies in its adapter's operation table, so that
// each call's pre- and post-steps show in order.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxadebug.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using diagtest::kNotImplemented;

// ---- What the spies saw ----

std::vector<std::string> g_events;
// One entry per call of a spy slot. The node itself is left out of args, so a slot that takes
// nothing but the node leaves args empty.
struct SlotCall {
    u32 slot = 0;
    u32 testStatus = 0;
    std::vector<u64> args;
};
// Filled by SpySlot in call order. The link test enters slot 7 before slot 22, so back() is the
// slot under test and front() may be a helper.
std::vector<SlotCall> g_calls;
// What the spy slots return, cast to the slot's own return type; SetUp puts it back to 0x1234 for
// each test.
OXA_STATUS g_slotResult = 0;
OXA_STATUS g_resetResult = 0;

// Brings arguments of different types to one 64-bit form, so a single vector can hold them and a
// pointer can be matched by address. The two branches need if constexpr: static_cast from a
// pointer to u64 does not compile, nor does reinterpret_cast from an integer of another type.
template <typename T>
u64 Word(T value) {
    if constexpr (std::is_pointer<T>::value) {
        return static_cast<u64>(reinterpret_cast<uintptr_t>(value));
    } else {
        return static_cast<u64>(value);
    }
}

// A slot is a plain function pointer and carries no state, so the slot number is a template
// argument: each number gets a function of its own that knows which slot it stands for.
template <u32 N, typename Ret, typename... Args>
Ret SpySlot(ADAPTER_NODE* node, Args... args) {
    SlotCall call;
    call.slot = N;
    // Sampled on entry, because the public call has put the status back to 0 by the time it
    // returns to the test.
    call.testStatus = node->CurrentTestStatus;
    call.args = {Word(args)...};
    g_calls.push_back(call);
    g_events.push_back("slot" + std::to_string(N));
    // Slot 7 has to fill the caller's record, as the link test passes it on to the link reset:
    // 0x2F is 47, which SpyLink then logs as "link47".
    if constexpr (N == 7) {
        // Default link settings: the first argument is the record.
        OXA_LINK_SETTINGS* settings = reinterpret_cast<OXA_LINK_SETTINGS*>(static_cast<uintptr_t>(call.args[0]));
        settings->AutoNegAdvertisedSpeedDuplex = 0x2F;
    }
    // A narrower return type keeps the low bits only: 0x1234 becomes 0x34 for a slot that returns
    // a BOOLEAN.
    return static_cast<Ret>(g_slotResult);
}

// Just N is given by the caller; Ret and Args are deduced from the table member, so the spy has
// exactly the signature the slot declares and a changed slot type needs no edit here.
template <u32 N, typename Ret, typename... Args>
void Install(Ret (*&slot)(ADAPTER_NODE*, Args...)) {
    slot = &SpySlot<N, Ret, Args...>;
}

void InstallSpies(ADAPTER_NODE* node) {
// Applied to each row of the slot table. Ret and Params go unused because Install deduces them
// from the member.
#define TEVO_TEST_SPY(n, Name, Ret, Params) Install<n>(node->FuncPointers.TevoFunc##Name);
    TEVO_SLOT_TABLE(TEVO_TEST_SPY)
#undef TEVO_TEST_SPY
}

// Logs before it returns, so a reset told to fail still appears among the events.
OXA_STATUS SpyReset(OXA_AH) {
    g_events.push_back("reset");
    return g_resetResult;
}
// No expected event string contains "start", so a call that begins to start the adapter fails the
// comparison instead of passing unseen.
OXA_STATUS SpyStart(OXA_AH) {
    g_events.push_back("start");
    return 0;
}
// The number is the advertised mask in decimal: the 0x20 of Inputs gives "link32". "link0" can
// mean a NULL record or a mask of 0.
OXA_STATUS SpyLink(OXA_AH, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE*) {
    g_events.push_back("link" + std::to_string(settings != NULL ? settings->AutoNegAdvertisedSpeedDuplex : 0));
    return 0;
}
OXA_STATUS SpyOffload(OXA_AH, u32 mode) {
    g_events.push_back("offload" + std::to_string(mode));
    return 0;
}
// to_string promotes the u8 to int, so a 1 is logged as the digit, not as a control character.
OXA_STATUS SpyTxUnit(OXA_AH, u8 on) {
    g_events.push_back("txunit" + std::to_string(on));
    return 0;
}
OXA_STATUS SpyRxUnit(OXA_AH, u8 on) {
    g_events.push_back("rxunit" + std::to_string(on));
    return 0;
}
OXA_STATUS SpyTxQueue(OXA_AH, u32 queue) {
    g_events.push_back("txq" + std::to_string(queue));
    return 0;
}
OXA_STATUS SpyRxQueue(OXA_AH, u32 queue) {
    g_events.push_back("rxq" + std::to_string(queue));
    return 0;
}
OXA_STATUS SpyClear(OXA_AH) {
    g_events.push_back("clear");
    return 0;
}

// Joins the events with single spaces and no leading one, in the form CallCase::events is written:
// "reset", "slot31" gives "reset slot31". No events give an empty string.
std::string Joined() {
    std::string text;
    for (const std::string& event : g_events) {
        text += (text.empty() ? "" : " ") + event;
    }
    return text;
}

// ---- The calls, each with the arguments a test hands it ----

struct Inputs {
    TxrxParameters params;
    OXA_LINK_SETTINGS link;
    u8 dest[6] = {2, 0, 0, 0, 0, 9};
    u8 data[4] = {1, 2, 3, 4};
    // Neither 0 nor 1, so a flag the call cleared can be told from one it left alone. The RX
    // filter call refuses a flag of 1 but is expected to go ahead with 7.
    u32 stop = 7;
    u32 word = 0;
    // Start values the HMX status call does not produce on an empty slot (it writes 0, 1, 0), so
    // the test can see that all three were written.
    u32 a = 9, b = 9, c = 9;
    u8 quality = 0;
    _TEVO_CABLE_QUALITY cable;
    u64 bytes = 0;
    char text[64] = {0};
    u32 counts[4] = {1, 1, 1, 1};
    u8 resultByte = 0;
    Inputs() {
        // These records have no initializers of their own, so they are zeroed first and the few
        // fields that matter are set afterwards.
        memset(&params, 0, sizeof(params));
        // The "clear" step of the PHY, MAC and transceiver loopbacks goes with this field; the
        // verification test sets it to 0 to keep a preset error count.
        params.ClearStatsCounts = 1;
        params.TxQueueNumber = 0;
        params.RxQueueNumber = 0;
        params.OffloadMode = 1;
        memset(&link, 0, sizeof(link));
        link.AutoNegAdvertisedSpeedDuplex = 0x20;
        memset(&cable, 0, sizeof(cable));
    }
};

struct CallCase {
    const char* name;
    // The node is a parameter rather than a capture, so the same case can run on the open node and
    // on NULL.
    std::function<OXA_STATUS(ADAPTER_NODE*, Inputs&)> call;
    // The tested slot must come last: the empty-table test gets its expectation by cutting the
    // text at the last "slot".
    const char* events;  // with spies: the core's steps and the slot, in order
    u32 statusInSlot;    // the test status the slot sees
    bool clearsStop;     // Z: the slot sees the stop flag 0
};

// Kept in ascending order of the tested slot. The lambdas capture nothing and take their arguments
// from a fresh Inputs, so no case depends on one before it. For a new call, the event string must
// list the steps in the exact order they run, since it is compared as a whole.
std::vector<CallCase> Calls() {
    return {
        {"TevoGetIeeeStats", [](ADAPTER_NODE* n, Inputs& in) { return TevoGetIeeeStats(n, in.data); }, "slot8", 0,
         false},
        {"TevoSetMacAddressPacketClassification",
         [](ADAPTER_NODE* n, Inputs&) { return TevoSetMacAddressPacketClassification(n, 3, 1); }, "slot9", 0, false},
        {"TevoTestPhyLoopback",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoTestPhyLoopback(n, in.params, in.dest, 4, in.data, &in.stop); },
         "reset txq0 rxq0 clear slot16", 1, true},
        {"TevoTestMacLoopback",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoTestMacLoopback(n, in.params, in.dest, 4, in.data, &in.stop); },
         "reset txq0 rxq0 clear slot17", 1, true},
        {"TevoTestTcvrLoopback",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoTestTcvrLoopback(n, in.params, in.dest, 4, in.data, &in.stop); },
         "reset txq0 rxq0 clear slot18", 1, true},
        {"TevoTestAdapterRegisters",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoTestAdapterRegisters(n, &in.word, &in.stop); }, "reset slot19", 1,
         true},
        {"TevoTestAdapterInterrupt", [](ADAPTER_NODE* n, Inputs&) { return TevoTestAdapterInterrupt(n); }, "slot20", 1,
         false},
        {"TevoTestFifo", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestFifo(n, &in.stop); }, "reset slot21", 1,
         true},
        {"TevoTestForLink", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestForLink(n, &in.stop); },
         "slot7 reset link47 slot22", 1, true},
        {"TevoTestTransmit",
         [](ADAPTER_NODE* n, Inputs& in) {
             // Here the queues are chosen before the reset, the reverse of the loopback calls, and
             // the two units go on last before the slot.
             return TevoTestTransmit(n, in.params, &in.link, in.dest, 4, in.data, &in.stop);
         },
         "txq0 rxq0 reset link32 offload1 txunit1 rxunit1 slot23", 1, true},
        {"TevoTestBlastTransmit",
         [](ADAPTER_NODE* n, Inputs& in) {
             // No step of the core shows before this slot, though a link record is handed in; the
             // test status and the cleared stop flag still apply.
             return TevoTestBlastTransmit(n, in.params, &in.link, in.dest, "blast.txt", &in.stop);
         },
         "slot24", 1, true},
        {"TevoTestReceive",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoTestReceive(n, in.params, &in.link, 4, in.data, &in.stop); },
         "reset link32 rxq0 slot25", 1, true},
        {"TevoTestTransmitAndReceive",
         [](ADAPTER_NODE* n, Inputs& in) {
             // The same steps as the transmit call, ending in slot 28 instead of 23.
             return TevoTestTransmitAndReceive(n, in.params, &in.link, in.dest, 4, in.data, &in.stop);
         },
         "txq0 rxq0 reset link32 offload1 txunit1 rxunit1 slot28", 1, true},
        {"TevoTestSender",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoTestSender(n, 5, &in.link, 4, in.data, &in.stop); },
         "link32 slot29", 1, true},
        {"TevoTestResponder", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestResponder(n, in.params, 3, &in.stop); },
         "txq0 rxq0 slot30", 1, true},
        {"TevoTestEeprom", [](ADAPTER_NODE* n, Inputs&) { return TevoTestEeprom(n); }, "reset slot31", 1, false},
        {"TevoTestTransmitAndReceiveLockStep",
         [](ADAPTER_NODE* n, Inputs& in) {
             // Takes no link record, so there is no link step between reset and offload. The stop
             // flag stays at the caller's 7.
             return TevoTestTransmitAndReceiveLockStep(n, in.params, in.dest, 4, in.data, &in.stop);
         },
         "txq0 rxq0 reset offload1 txunit1 rxunit1 slot34", 1, false},
        {"TevoTestTransmitAndReceiveIncPayload",
         [](ADAPTER_NODE* n, Inputs& in) {
             // Takes neither data nor a length, and runs without a reset: the queues are the only
             // step before the slot.
             return TevoTestTransmitAndReceiveIncPayload(n, in.params, in.dest, &in.stop);
         },
         "txq0 rxq0 slot35", 1, true},
        {"TevoTestIPSecurity", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestIPSecurity(n, in.data, &in.stop); },
         "reset slot36", 1, true},
        {"TevoTestForModem", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestForModem(n, &in.stop); }, "reset slot37",
         1, true},
        {"TevoGetCableQuality",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoGetCableQuality(n, &in.quality, &in.cable); }, "slot39", 0,
         false},
        {"TevoTestFirmwareInterface", [](ADAPTER_NODE* n, Inputs&) { return TevoTestFirmwareInterface(n); }, "slot40",
         0, false},
        {"TevoTestHmx", [](ADAPTER_NODE* n, Inputs&) { return TevoTestHmx(n); }, "slot41", 0, false},
        {"TevoGetHmxStatus", [](ADAPTER_NODE* n, Inputs& in) { return TevoGetHmxStatus(n, &in.a, &in.b, &in.c); },
         "slot42", 0, false},
        {"TevoTestCircuitBreakerFilter", [](ADAPTER_NODE* n, Inputs&) { return TevoTestCircuitBreakerFilter(n); },
         "slot45", 0, false},
        {"TevoTestPhyPowerDown", [](ADAPTER_NODE* n, Inputs&) { return TevoTestPhyPowerDown(n); }, "slot53", 0, false},
        {"TevoTestLinkDisconnect", [](ADAPTER_NODE* n, Inputs&) { return TevoTestLinkDisconnect(n, 1); }, "slot54", 0,
         false},
        {"TevoTestIov", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestIov(n, &in.stop); }, "slot61", 0, false},
        {"TevoPreconfiguredRxFilterTest",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoPreconfiguredRxFilterTest(n, &in.stop); }, "slot66", 0, false},
        {"TevoTestExternalLoopback",
         [](ADAPTER_NODE* n, Inputs& in) { return TevoTestExternalLoopback(n, in.counts, &in.resultByte, &in.stop); },
         "clear slot73", 1, true},
        {"TevoTestTdr", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestTdr(n, in.text, &in.stop); }, "reset slot74",
         1, true},
        {"TevoTestFanFailure", [](ADAPTER_NODE* n, Inputs&) { return TevoTestFanFailure(n); }, "slot76", 0, false},
        {"TevoTestAdapterMsiXInterrupt", [](ADAPTER_NODE* n, Inputs&) { return TevoTestAdapterMsiXInterrupt(n); },
         "slot80", 1, false},
        {"TevoTestMemoryShorts", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestMemoryShorts(n, &in.stop); },
         "reset slot82", 0, false},
        {"TevoTestEcc", [](ADAPTER_NODE* n, Inputs& in) { return TevoTestEcc(n, &in.stop); }, "reset slot83", 0, false},
        {"TevoCheckHwAlarm", [](ADAPTER_NODE* n, Inputs&) { return TevoCheckHwAlarm(n); }, "slot84", 0, false},
        {"TevoTestHwAlarm", [](ADAPTER_NODE* n, Inputs&) { return TevoTestHwAlarm(n); }, "slot85", 0, false},
        {"TevoTestEee", [](ADAPTER_NODE* n, Inputs&) { return TevoTestEee(n, 1, 2); }, "slot86", 0, false},
    };
}

// An open node (flags 0) whose adapter's reset, start, link, offload, unit,
// queue and statistics operations are spies; the module's own table comes
// back before the release.
class Dispatch : public diagtest::DiagHostTest {
protected:
    // The order matters: the ports must be listed before a node can be taken from head_, and the
    // node must be open before it has a Handle whose table can be saved. Saving has to come before
    // the first spy goes in, or TearDown would restore spies.
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(0, node_), 0u);
        saved_ = node_->Handle->Functions;
        // Offload modes reach the operation table only where the adapter
        // offers them.
        node_->Handle->OffloadCapabilities = 0xFFFFFFFFu;
        // A reference, so the assignments below change the adapter's live table and not a copy.
        OXA_ADAPTER_FUNCTIONS& f = node_->Handle->Functions;
        f.ResetAdapter = SpyReset;
        f.StartAdapter = SpyStart;
        f.ResetLink = SpyLink;
        f.SetOffloadMode = SpyOffload;
        f.SetTransmitUnit = SpyTxUnit;
        f.SetReceiveUnit = SpyRxUnit;
        f.SetCurrentTxQueue = SpyTxQueue;
        f.SetCurrentRxQueue = SpyRxQueue;
        f.ClearAdapterStatistics = SpyClear;
        // The recorders are globals and outlive a test, so whatever the previous one left is
        // dropped here.
        g_events.clear();
        g_calls.clear();
        // Differs from 0, from the 1 of a refusal and from Not Implemented, so getting it back
        // shows that the slot was reached and its result passed through.
        g_slotResult = 0x1234;
        g_resetResult = 0;
    }
    void TearDown() override {
        // googletest runs TearDown even when a fatal check in SetUp has failed, so the node may be
        // missing or not open.
        if (node_ != NULL && node_->Handle != NULL) {
            node_->Handle->Functions = saved_;
            node_->Handle->OffloadCapabilities = 0;
            node_->Handle->OffloadMode = 0;
        }
        diagtest::DiagHostTest::TearDown();
    }
    // The debug lines a body writes under the given mask.
    std::string DebugLines(u32 mask, const std::function<void()>& body) {
        oxatest::TempDir dir("debug");
        const std::string path = dir.Path() + "/debug.log";
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a string.
        EXPECT_EQ(OxaDebugPrintOpenFile(path.c_str()), 0u);
        // The mask is global to the debug module; it is put back after the body so that later
        // tests do not inherit it.
        const u32 old = OxaGetCurrentDebugPrintMask();
        OxaEnableDebugPrint(mask);
        body();
        OxaEnableDebugPrint(old);
        // Closed before the file is read, so that lines still buffered are in it.
        OxaDebugPrintCloseFile();
        return oxatest::ReadFile(path);
    }
    ADAPTER_NODE* node_ = NULL;
    OXA_ADAPTER_FUNCTIONS saved_;
};

TEST_F(Dispatch, EveryCallOnAnEmptyTableIsNotImplementedAfterItsPreSteps) {
    // What the framework does for slots a family leaves empty.
    _TevoInitFuncPointersToNull(node_);
    for (const CallCase& c : Calls()) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        // Gives each case the same starting mode, whatever the case before it left in the adapter.
        node_->Handle->OffloadMode = 0;
        Inputs in;
        const OXA_STATUS status = c.call(node_, in);
        // The outputs are written even though the slot is empty: 9, 9, 9 becomes 0, 1, 0.
        if (std::string(c.name) == "TevoGetHmxStatus") {
            EXPECT_EQ(in.a, 0u);
            EXPECT_EQ(in.b, 1u);
            EXPECT_EQ(in.c, 0u);
        }
        EXPECT_EQ(status, kNotImplemented);
        // The pre-steps ran: the events less the slot (and, for the link
        // test, less slot 7, which is empty too).
        std::string expected = c.events;
        // "reset txq0 rxq0 clear slot16" has its last "slot" at 22, so the first 21 characters
        // remain, without the trailing space. "slot8" starts at 0 and leaves an empty string,
        // which the test for 0 handles before at - 1 could wrap.
        const size_t at = expected.rfind("slot");
        expected = at == 0 ? "" : expected.substr(0, at == std::string::npos ? expected.size() : at - 1);
        // Cutting would leave "slot7 reset link47", but with slot 7 empty nothing is logged for it
        // and nobody fills in the 47.
        if (std::string(c.name) == "TevoTestForLink") {
            expected = "reset link0";  // the cleared defaults
        }
        EXPECT_EQ(Joined(), expected);
        EXPECT_EQ(node_->CurrentTestStatus, 0u);
    }
    // This call answers with a BOOLEAN, so an empty slot shows as FALSE and not as the Not
    // Implemented code.
    EXPECT_FALSE(TevoIsDesSupported(node_, 1));
    EXPECT_EQ(TevoCalculateCurrentWireSpeed(node_), kNotImplemented);
    // The NULL output does not turn the answer into a 1 here; the empty slot decides it.
    EXPECT_EQ(TevoGetTotalBytesTransmitted(node_, NULL), kNotImplemented);
    EXPECT_EQ(TevoGetTotalBytesReceived(node_, NULL), kNotImplemented);
    EXPECT_EQ(TevoGetCableDiagnostics(node_, 1, 2), kNotImplemented);
}

TEST_F(Dispatch, ANullNodeGivesOneAndReachesNothing) {
    for (const CallCase& c : Calls()) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        Inputs in;
        // The other arguments are the ones that succeed on an open node, so the node alone causes
        // the refusal.
        EXPECT_EQ(c.call(NULL, in), 1u);
        EXPECT_EQ(Joined(), "");
    }
    EXPECT_FALSE(TevoIsDesSupported(NULL, 1));
    EXPECT_EQ(TevoGetTotalBytesReceived(NULL, NULL), 1u);
}

TEST_F(Dispatch, SpySlotsSeeTheirArgumentsAndTheSteps) {
    InstallSpies(node_);
    for (const CallCase& c : Calls()) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        g_calls.clear();
        node_->Handle->OffloadMode = 0;
        Inputs in;
        EXPECT_EQ(c.call(node_, in), 0x1234u);
        EXPECT_EQ(Joined(), c.events);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(g_calls.empty());
        const SlotCall& call = g_calls.back();
        EXPECT_EQ(call.testStatus, c.statusInSlot) << "S: 1 inside the slot";
        EXPECT_EQ(node_->CurrentTestStatus, 0u) << "S: 0 after";
        // The stop flag reached the slot, cleared by Z.
        bool sawStop = false;
        // The flag sits at a different position from slot to slot, so it is looked for by address.
        for (u64 arg : call.args) {
            if (arg == Word(&in.stop)) {
                sawStop = true;
            }
        }
        if (c.clearsStop) {
            // An empty list is accepted for the modem slot, which is handed the node alone even
            // though its call clears the flag.
            EXPECT_TRUE(sawStop || call.args.empty());
            // The spies never write through the flag, so going from 7 to 0 is the work of the
            // public call.
            EXPECT_EQ(in.stop, 0u);
        } else {
            EXPECT_EQ(in.stop, 7u) << "no Z";
        }
    }
}

TEST_F(Dispatch, SlotsReceiveTheCallersArguments) {
    InstallSpies(node_);
    Inputs in;
    in.params.TxQueueNumber = 0;
    ASSERT_EQ(TevoTestTransmit(node_, in.params, &in.link, in.dest, 4, in.data, &in.stop), 0x1234u);
    // Refers into g_calls, and the next recorded call may move the vector's storage, so its uses
    // stay ahead of the next call into the table.
    const std::vector<u64>& args = g_calls.back().args;
    ASSERT_EQ(args.size(), 6u);
    // Compared as a number only; that copy is gone once the call has returned, so the address must
    // not be followed.
    EXPECT_NE(args[0], Word(&in.params)) << "the slot gets the call's copy of the parameters";
    EXPECT_EQ(args[1], Word(&in.link));
    EXPECT_EQ(args[2], Word(in.dest));
    EXPECT_EQ(args[3], 4u);
    EXPECT_EQ(args[4], Word(in.data));
    EXPECT_EQ(args[5], Word(&in.stop));

    ASSERT_EQ(TevoTestEee(node_, 11, 22), 0x1234u);
    EXPECT_EQ(g_calls.back().args, (std::vector<u64>{11, 22}));
    ASSERT_EQ(TevoTestForModem(node_, &in.stop), 0x1234u);
    EXPECT_TRUE(g_calls.back().args.empty()) << "the modem slot gets only the node";
    // A NULL stop flag becomes a local one of 0.
    ASSERT_EQ(TevoTestMemoryShorts(node_, NULL), 0x1234u);
    ASSERT_EQ(g_calls.back().args.size(), 1u);
    // Only the address can be checked: the local flag ended with the call.
    EXPECT_NE(g_calls.back().args[0], 0u);
    ASSERT_EQ(TevoTestExternalLoopback(node_, in.counts, &in.resultByte, NULL), 0x1234u);
    // The flag is the third argument of this slot, after the counts and the result byte.
    EXPECT_NE(g_calls.back().args[2], 0u);
}

TEST_F(Dispatch, RefusalsGiveOneWithoutTheSlot) {
    InstallSpies(node_);
    Inputs in;
    u32 a = 0, b = 0;
    // The calls are wrapped in lambdas so that each runs inside the loop, after g_calls was
    // emptied. They share in by reference, so a change one makes is seen by those after it.
    const std::vector<std::pair<const char*, std::function<OXA_STATUS()>>> refusals = {
        {"IEEE stats without a buffer", [&] { return TevoGetIeeeStats(node_, NULL); }},
        {"cable quality without a quality", [&] { return TevoGetCableQuality(node_, NULL, &in.cable); }},
        {"HMX status without an output", [&] { return TevoGetHmxStatus(node_, &a, &b, NULL); }},
        {"IOV without a stop flag", [&] { return TevoTestIov(node_, NULL); }},
        {"RX filter without a stop flag", [&] { return TevoPreconfiguredRxFilterTest(node_, NULL); }},
        {"RX filter already stopped",
         [&] {
             in.stop = 1;
             return TevoPreconfiguredRxFilterTest(node_, &in.stop);
         }},
        {"blast without a file for caller data",
         [&] {
             // Works on a copy, so the changed format does not reach the later uses of in.params.
             TxrxParameters params = in.params;
             params.PacketFormat = 0xFF020002u;
             return TevoTestBlastTransmit(node_, params, NULL, in.dest, NULL, &in.stop);
         }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.first);
        g_calls.clear();
        EXPECT_EQ(refusal.second(), 1u);
        EXPECT_TRUE(g_calls.empty());
    }
    // Another data pattern needs no file.
    TxrxParameters params = in.params;
    // The file name is NULL again; compared with the refused call, the format is what changes.
    params.PacketFormat = 0xFF020001u;
    EXPECT_EQ(TevoTestBlastTransmit(node_, params, NULL, in.dest, NULL, &in.stop), 0x1234u);
    // The slot's 0x1234 cut down to one byte.
    EXPECT_EQ(TevoIsDesSupported(node_, 1), static_cast<BOOLEAN>(0x34));
}

TEST_F(Dispatch, AFailedResetIsNotReadyAndSkipsTheSlot) {
    InstallSpies(node_);
    // A failure code of its own, so the checks below show that the calls answer Not Ready instead
    // of passing on the reset's code.
    g_resetResult = 0xC86A2005u;
    u32 stop = 0;
    EXPECT_EQ(TevoTestEeprom(node_), diagtest::kNotReady);
    EXPECT_EQ(TevoTestFifo(node_, &stop), diagtest::kNotReady);
    EXPECT_TRUE(g_calls.empty());
    // The early return puts the status back too, so a failed reset does not leave the node marked
    // as in a test.
    EXPECT_EQ(node_->CurrentTestStatus, 0u);
    // r and p ignore the reset's result.
    EXPECT_EQ(TevoTestTdr(node_, NULL, &stop), 0x1234u);
}

TEST_F(Dispatch, VerificationErrorsTurnAnyResultIntoPacketFailedValidation) {
    Inputs in;
    in.params.VerifyReceiveData = 1;
    // With 1 here the call would zero the error count set below before it could be checked.
    in.params.ClearStatsCounts = 0;
    node_->Stats.VerificationErrors = 1;
    EXPECT_EQ(TevoTestMacLoopback(node_, in.params, in.dest, 4, in.data, &in.stop), diagtest::kValidation)
        << "also over Not Implemented";
    InstallSpies(node_);
    EXPECT_EQ(TevoTestPhyLoopback(node_, in.params, in.dest, 4, in.data, &in.stop), diagtest::kValidation);
    in.params.VerifyReceiveData = 0;
    // The count is still 1; without VerifyReceiveData it does not touch the result.
    EXPECT_EQ(TevoTestPhyLoopback(node_, in.params, in.dest, 4, in.data, &in.stop), 0x1234u);
    // Cleared statistics leave the run's own result.
    in.params.VerifyReceiveData = 1;
    in.params.ClearStatsCounts = 1;
    // The count is zeroed before the slot runs, so the check after it finds 0 and 0x1234 stands.
    // SpyClear changes nothing, so it is the call itself that resets the node's counters.
    EXPECT_EQ(TevoTestTcvrLoopback(node_, in.params, in.dest, 4, in.data, &in.stop), 0x1234u);
    EXPECT_EQ(node_->Stats.VerificationErrors, 0u);
}

TEST_F(Dispatch, DebugLinesOfTheSteps) {
    // The framework's lines around a slot the family leaves empty.
    _TevoInitFuncPointersToNull(node_);
    const std::string eeprom = DebugLines(0x100000, [&] { TevoTestEeprom(node_); });
    EXPECT_TRUE(oxatest::Contains(eeprom, "\nEEPROM Test Beginning\n")) << eeprom;
    EXPECT_TRUE(oxatest::Contains(eeprom, "EEPROM Test ending returning c86a0003 - Not Implemented\n")) << eeprom;
    // Even a NULL node gets its ending line, with the 1 of the refusal.
    const std::string null = DebugLines(0x100000, [&] { TevoTestFifo(NULL, NULL); });
    EXPECT_TRUE(oxatest::Contains(null, "FIFO Test ending returning 00000001 - ")) << null;
    const std::string tdr = DebugLines(0x900000, [&] { TevoTestTdr(node_, NULL, NULL); });
    EXPECT_TRUE(oxatest::Contains(tdr, "TDR not supported by this adapter\n")) << tdr;
    // Two calls in one log: the NULL node gives the first line looked for, the open node the
    // second. "Calling" is written although the slot is empty.
    const std::string tcvr = DebugLines(0x10000, [&] {
        Inputs in;
        TevoTestTcvrLoopback(NULL, in.params, in.dest, 4, in.data, &in.stop);
        TevoTestTcvrLoopback(node_, in.params, in.dest, 4, in.data, &in.stop);
    });
    EXPECT_TRUE(oxatest::Contains(tcvr, "TevoTestTcvrLoopback Adapter node is invalid\n")) << tcvr;
    EXPECT_TRUE(oxatest::Contains(tcvr, "Calling TevoFuncTestTcvrLoopback\n")) << tcvr;
    const std::string transmit = DebugLines(0x18, [&] {
        Inputs in;
        in.params.TxQueueNumber = 0;
        in.params.RxQueueNumber = 0;
        TevoTestTransmit(node_, in.params, NULL, in.dest, 4, in.data, &in.stop);
    });
    EXPECT_TRUE(oxatest::Contains(transmit, "Entering TevoTestTransmit\n")) << transmit;
    EXPECT_TRUE(oxatest::Contains(transmit, "Setting queues: TX Queue: 0, RX Queue: 0\n")) << transmit;
    const std::string registers = DebugLines(0x100000, [&] { TevoTestAdapterRegisters(node_, NULL, NULL); });
    EXPECT_TRUE(oxatest::Contains(registers, "Resetting adapter to put it into a known state\n")) << registers;
    // A result without a registered text still ends its line (an empty text).
    InstallSpies(node_);
    // Stays changed until the next SetUp, so a check added after this that expects 0x1234 must set
    // it again.
    g_slotResult = 0x7777;
    const std::string raw = DebugLines(0x100000, [&] { TevoTestHmx(node_); });
    EXPECT_TRUE(oxatest::Contains(raw, "HMX Test ending returning 00007777 - \n")) << raw;
}

TEST_F(Dispatch, CallbackRegistration) {
    // A lambda without captures converts to the plain function pointer the registration takes.
    TEVO_TXRX_CALLBACK callback = [](void*) {};
    int context = 0;
    // An interval of 0, a NULL function and a NULL node are each refused. The unregister call
    // below then finds nothing, so a refused attempt leaves no trace in the node.
    EXPECT_EQ(TevoRegisterTxRxCallback(node_, callback, 0, &context), 1u);
    EXPECT_EQ(TevoRegisterTxRxCallback(node_, NULL, 10, &context), 1u);
    EXPECT_EQ(TevoRegisterTxRxCallback(NULL, callback, 10, &context), 1u);
    EXPECT_EQ(TevoUnregisterTxRxCallback(node_), diagtest::kCallback) << "none registered";
    EXPECT_EQ(node_->CallbackInterval, 0u);
    EXPECT_EQ(node_->CallbackContext, nullptr);
    ASSERT_EQ(TevoRegisterTxRxCallback(node_, callback, 10, &context), 0u);
    EXPECT_EQ(node_->CallbackContext, &context);
    // A second registration does not replace the first: interval 10 must survive the attempt with
    // 20. Unregister before registering anew.
    EXPECT_EQ(TevoRegisterTxRxCallback(node_, callback, 20, NULL), diagtest::kCallback);
    EXPECT_EQ(node_->CallbackInterval, 10u) << "the first stays";
    EXPECT_EQ(TevoUnregisterTxRxCallback(node_), 0u);
    EXPECT_EQ(node_->CallbackFunction, nullptr);
    EXPECT_EQ(TevoUnregisterTxRxCallback(NULL), 1u);
}

TEST_F(Dispatch, CorruptedPacketDataOnlyAfterAFailedCheck) {
    EXPECT_EQ(TevoGetCorruptedPacketData(node_), nullptr);
    EXPECT_EQ(TevoGetCorruptedPacketData(NULL), nullptr);
    // The record is set by hand, standing for a receive check that failed; the flag alone makes
    // the call return something.
    node_->CorruptedPacket.Corrupted = 1;
    node_->CorruptedPacket.FirstBadOffset = 44;
    _TEVO_CORRUPTED_PACKET* packet = TevoGetCorruptedPacketData(node_);
    // The result points into the node at the Corrupted member and is not a copy, so it follows
    // later changes to the node. The casts are there because the two pointer types differ.
    ASSERT_EQ(static_cast<void*>(packet), static_cast<void*>(&node_->CorruptedPacket.Corrupted));
    // Read through the returned type, so this also checks that its layout agrees with the node's
    // record at this field.
    EXPECT_EQ(packet->FirstBadOffset, 44u);
    // Reopening clears the record.
    node_->Handle->Functions = saved_;
    ASSERT_EQ(TevoInitializeAdapter(0, node_), 0u);
    // Saved again after the reopen, because TearDown writes saved_ into whatever table the node
    // then has.
    saved_ = node_->Handle->Functions;
    EXPECT_EQ(TevoGetCorruptedPacketData(node_), nullptr);
}

TEST_F(Dispatch, ClearStatisticsZeroesTheCounters) {
    node_->Stats.PacketsSent = 5;
    // A reserved field is set as well, to show that clearing reaches beyond the named counters.
    node_->Stats.Reserved27 = 5;
    EXPECT_EQ(TevoClearAdapterStatistics(node_), 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
    EXPECT_EQ(node_->Stats.Reserved27, 0u);
    // The adapter's own operation is called once. As the spy does no clearing, the zeros above
    // come from the public call.
    EXPECT_EQ(Joined(), "clear");
    EXPECT_EQ(TevoClearAdapterStatistics(NULL), 1u);
}

}  // namespace
