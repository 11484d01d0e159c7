// The gigabit family's loopback loop and its restart rule, the
// preconfigured loopback tests (with the engine's lock-step loop recorded
// where its fixed parameters and the adapter's state at each pass are the
// outcome), the external loopback over a plug and the runner's ids of the
// family's self tests, on the gigabit model.
#include "tests/support/diagnode.h"

#include "adapters/module0/varo_d.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevorun.h"
#include "simhost/simhost.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kMissing = 0xC86B7014u;
const OXA_STATUS kValidation = 0x486B701Au;
const OXA_STATUS kExternalFailed = 0xC86B7017u;
const OXA_STATUS kLoopbackFailed = 0xC86B7015u;
const OXA_STATUS kTerminated = 0x486B6004u;
const OXA_STATUS kNotImplemented = 0xC86A0003u;
const u32 kCtrl = 0x0000;
const u32 kRctl = 0x0100;
const u32 kTctl = 0x0400;
const u32 kPba = 0x1000;

const char* Default() {
    return OXA_TEST_64BIT ? "x86_64" : "default";
}

simhost::HostSpec Preset(const char* name) {
    return oxatest::HostBuilder(name).Driver().Setup();
}

simhost::HostSpec WithPort(const char* preset, const std::function<void(simhost::DeviceSpec&)>& edit) {
    return oxatest::HostBuilder(preset).Driver().EditDevice(0, edit).Setup();
}

simhost::FrameFaultSpec Fault(const char* kind, u32 frame) {
    simhost::FrameFaultSpec f;
    f.fault = kind;
    f.frame = frame;
    return f;
}

// A zqu (MAC type 64) port on its internal SerDes whose link never comes
// up.
simhost::HostSpec SerdesWithoutLink() {
    simhost::HostSpec setup = oxatest::DriverHost();
    simhost::DeviceSpec port;
    port.slot = "0000:03:00.0";
    port.device = 0x1509;
    port.linkMode = "serdes";
    port.gigabitFaults.pcsNoPartner = true;
    setup.devices = {port};
    return setup;
}

// ---- The engine's lock-step loop, recorded ----

// What the loop was given and found at each call.
struct Call {
    TxrxParameters Parameters;
    u32 Pba;
    u32 OffloadMode;
    u32 TxDescriptorType;
    u32 LoopbackMode;
    u64 PacketsSent;
    u64 PacketsReceived;
};
std::vector<Call> g_calls;
// The results the stand-in answers, one a call (0 after the last); with
// g_passThrough the real loop runs instead.
std::vector<OXA_STATUS> g_results;
bool g_passThrough = false;

OXA_STATUS RecordedLockStep(ADAPTER_NODE* node, TxrxParameters* p, u8* destination, u16 length, u8* data, u32* stop) {
    Call call;
    memset(&call, 0, sizeof(call));
    call.Parameters = *p;
    OxaReadMacRegister32(node->Handle, kPba, &call.Pba);
    call.OffloadMode = OxaGetOffloadMode(node->Handle);
    call.TxDescriptorType = OxaGetTxDescriptorType(node->Handle);
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    settings.Size = sizeof(settings);
    OxaGetLinkSettings(node->Handle, &settings);
    call.LoopbackMode = settings.LoopbackMode;
    call.PacketsSent = node->Stats.PacketsSent;
    call.PacketsReceived = node->Stats.PacketsReceived;
    const size_t index = g_calls.size();
    g_calls.push_back(call);
    if (g_passThrough) {
        return _TevoGenericTestTransmitAndReceiveLockStep(node, p, destination, length, data, stop);
    }
    const OXA_STATUS status = index < g_results.size() ? g_results[index] : 0;
    if (status == 0) {
        node->Stats.PacketsSent = p->PacketsToSend;
        node->Stats.PacketsReceived = p->PacketsToSend;
    }
    return status;
}

// The tx/rx callback ends the run once so many frames went out.
u32* g_stopAt = nullptr;
ADAPTER_NODE* g_node = nullptr;
u64 g_stopAfterFrames = 0;
void StopLater(void*) {
    if (g_node->Stats.PacketsSent >= g_stopAfterFrames) {
        *g_stopAt = 1;
    }
}

class VaroLoop : public oxatest::DiagNodeTest {
protected:
    void SetUp() override {
        oxatest::DiagNodeTest::SetUp();
        g_calls.clear();
        g_results.clear();
        g_passThrough = false;
        Global_TevoEngineCalls.GenericTestTransmitAndReceiveLockStep = RecordedLockStep;
        srand(11);
    }
    void TearDown() override {
        Global_TevoEngineCalls = Global_TevoEngineStandIns;
        oxatest::DiagNodeTest::TearDown();
    }
    OXA_LINK_SETTINGS Settings() {
        OXA_LINK_SETTINGS settings;
        memset(&settings, 0, sizeof(settings));
        settings.Size = sizeof(settings);
        EXPECT_EQ(OxaGetLinkSettings(node_->Handle, &settings), 0u);
        return settings;
    }
    // Random-size diagnostic frames, each checked, no restart after a lost
    // frame beyond the family's rule.
    static TxrxParameters Frames(u64 count) {
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.PacketsToSend = count;
        p.PacketSize = 1008;
        p.MinRandomPacketSize = 64;
        p.MaxRandomPacketSize = 1500;
        p.GenerateRandomPacketSize = 1;
        p.PacketFormat = 0xFF020001u;
        p.PacketVerifyPercentage = 100;
        p.VerifyReceiveData = 1;
        p.ClearStatsCounts = 1;
        p.MaxMissingPackets = 10;
        p.MaxHwStatFailures = 1;
        return p;
    }
};

// ---- The restart rule ----

TEST_F(VaroLoop, RestartAfterLostFrames) {
    g_passThrough = true;
    struct Case {
        const char* what;
        std::vector<simhost::FrameFaultSpec> faults;
        u8 checkHwStats;
        OXA_STATUS status;
        size_t runs;       // lock-step calls
        u64 lastSentFrom;  // the last call's packets-sent counter at its start
    } cases[] = {
        {"one lost frame: one restart, sent counter from frames received", {Fault("drop", 300)}, 0, 0, 2, 299},
        {"two lost frames: restarts reach the chunk count",
         {Fault("drop", 300), Fault("drop", 9000)},
         0,
         kMissing,
         2,
         299},
        {"CRC-marked frames below the limit of hardware errors",
         {Fault("crc_error", 100), Fault("drop", 300)},
         1,
         0,
         2,
         299},
        {"two CRC-marked frames, then a lost one: no restart",
         {Fault("crc_error", 100), Fault("crc_error", 200), Fault("drop", 300)},
         1,
         kMissing,
         1,
         0},
        {"the same without the check restarts",
         {Fault("crc_error", 100), Fault("crc_error", 200), Fault("drop", 300)},
         0,
         0,
         2,
         299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        Open(WithPort(Default(), [&](simhost::DeviceSpec& d) { d.frameFaults = c.faults; }));
        TxrxParameters p = Frames(12000);
        p.ResetOnMissingPacket = c.checkHwStats;
        u32 stop = 0;
        EXPECT_EQ(TevoTestMacLoopback(node_, p, NULL, 0, NULL, &stop), c.status);
        ASSERT_EQ(g_calls.size(), c.runs);
        EXPECT_EQ(g_calls.back().PacketsSent, c.lastSentFrom);
        EXPECT_EQ(g_calls.back().PacketsReceived, c.lastSentFrom);
        if (c.status == 0) {
            EXPECT_EQ(node_->Stats.PacketsSent, 12000u);
            EXPECT_EQ(node_->Stats.PacketsReceived, 12000u);
        }
        Close();
    }
}

// 30000 frames allow six restarts; a stop flag set (by the tx/rx callback
// on the virtual clock) around a lost frame ends the run at once.
TEST_F(VaroLoop, StopFlagEndsTheRunInsteadOfARestart) {
    g_passThrough = true;
    Open(WithPort(Default(), [](simhost::DeviceSpec& d) { d.frameFaults = {Fault("drop", 300)}; }));
    u32 stop = 0;
    g_stopAt = &stop;
    g_node = node_;
    g_stopAfterFrames = 299;
    ASSERT_EQ(TevoRegisterTxRxCallback(node_, StopLater, 1, NULL), 0u);
    EXPECT_EQ(TevoTestMacLoopback(node_, Frames(30000), NULL, 0, NULL, &stop), kMissing);
    EXPECT_EQ(stop, 1u);
    // The callback runs at a round's start once its interval has passed:
    // the stop is seen after the lost frame or by the restarted loop.
    EXPECT_LE(g_calls.size(), 2u);
    EXPECT_LE(node_->Stats.PacketsSent, 300u);
    EXPECT_EQ(TevoUnregisterTxRxCallback(node_), 0u);
}

// ---- Preconfigured loopback ----

// The split of each pass is _TevoVaroSetPba's (below); the runs' own
// adapter reset gives the buffer its reset split before the loop starts.
TEST_F(VaroLoop, PreconfiguredPresetAndPasses) {
    struct Case {
        const char* what;
        simhost::HostSpec host;
        bool extended;  // slot 44
        u32 usePhy;
        std::vector<OXA_STATUS> results;
        OXA_STATUS status;
        std::vector<u32> modes;  // the loopback of each pass
        u32 maxRandom;
        bool segmentation;  // the last pass with segmentation offload
        bool restoresPba;   // MAC types below 62
    } cases[] = {
        {"default host, MAC loopback", Preset(Default()), false, 0, {}, 0, {1, 1}, 4096, false, true},
        {"default host, PHY loopback on copper", Preset(Default()), false, 1, {}, 0, {2, 2}, 4096, false, true},
        {"default host, segmentation pass", Preset(Default()), true, 0, {}, 0, {1, 1}, 4096, true, true},
        {"a failing first pass", Preset(Default()), false, 0, {kValidation}, kValidation, {1}, 4096, false, true},
        {"MAC type 8: one pass", Preset("zqf"), false, 0, {}, 0, {1}, 4096, false, true},
        {"MAC type 64 SerDes without link", SerdesWithoutLink(), false, 1, {}, 0, {1, 1}, 4096, false, false},
        {"Qsh: one pass, no split", Preset("qsh"), false, 0, {}, 0, {1}, 1024, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        g_results = c.results;
        Open(c.host);
        if (c.restoresPba) {
            // A split of the caller's that no reset gives.
            ASSERT_EQ(OxaWriteMacRegister32(node_->Handle, kPba, 0x18), 0u);
        }
        const u32 before = Csr(kPba);
        u32 stop = 0;
        auto slot = c.extended ? node_->FuncPointers.TevoFuncPreconfiguredExtendedLoopbackTest
                               : node_->FuncPointers.TevoFuncPreconfiguredLoopbackTest;
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot(node_, c.usePhy, &stop), c.status);
        ASSERT_EQ(g_calls.size(), c.modes.size());
        for (size_t i = 0; i < g_calls.size(); i++) {
            SCOPED_TRACE(i);
            const Call& call = g_calls[i];
            const TxrxParameters& p = call.Parameters;
            EXPECT_EQ(call.LoopbackMode, c.modes[i]);
            const bool segmentation = c.segmentation && i + 1 == g_calls.size();
            EXPECT_EQ(p.PacketsToSend, 50000u);
            EXPECT_EQ(p.PacketsToReceive, 0u);
            EXPECT_EQ(p.PacketSize, 1008u);
            EXPECT_EQ(p.MinRandomPacketSize, 64u);
            EXPECT_EQ(p.MaxRandomPacketSize, c.maxRandom);
            EXPECT_EQ(p.MaxHwStatFailures, 1u);
            EXPECT_EQ(p.MaxMissingPackets, 10u);
            EXPECT_EQ(p.PacketFormat, segmentation ? 0xFF060001u : 0xFF020001u);
            EXPECT_EQ(p.PacketVerifyPercentage, 100u);
            EXPECT_EQ(p.TxQueueNumber, 0xFFFFFFFFu) << "round robin, set by the loop";
            EXPECT_EQ(p.ClearStatsCounts, 1u);
            // The Qsh MACs run without the descriptor's CRC check.
            EXPECT_EQ(p.StopOnRxDescriptorCrcError, c.maxRandom == 1024 ? 0u : 1u);
            EXPECT_EQ(p.ConfirmEveryTransmit, 1u);
            EXPECT_EQ(p.GenerateRandomPacketData, 1u);
            EXPECT_EQ(p.GenerateRandomPayloadData, 1u);
            EXPECT_EQ(p.GenerateRandomPacketSize, 1u);
            EXPECT_EQ(p.ResetOnMissingPacket, 1u);
            EXPECT_EQ(p.VerifyReceiveData, 1u);
            EXPECT_EQ(p.DontResetAdapter, segmentation ? 1u : 0u);
            EXPECT_EQ(p.ContinueOnMissingPacket, 0u);
            EXPECT_EQ(p.OffloadMode, 0u);
            if (segmentation) {
                EXPECT_EQ(call.OffloadMode, 0x2000u);
                EXPECT_EQ(call.TxDescriptorType, 1u);
            }
        }
        if (c.restoresPba) {
            EXPECT_EQ(Csr(kPba), before) << "the split restored";
        }
        if (c.segmentation) {
            EXPECT_EQ(OxaGetOffloadMode(node_->Handle), g_calls[0].OffloadMode) << "restored after the pass";
        }
        Close();
    }
}

TEST_F(VaroLoop, PacketBufferSplitOfAPass) {
    Open(Preset(Default()));
    const u32 fifoKb = OxaGetFifoSize(node_->Handle) / 1024;
    ASSERT_GT(fifoKb, 8u);
    _TevoVaroSetPba(node_, 0);
    EXPECT_EQ(Csr(kPba) & 0xFFFFu, 8u) << "the smallest receive share";
    _TevoVaroSetPba(node_, 1);
    EXPECT_EQ(Csr(kPba) & 0xFFFFu, fifoKb - 8) << "the largest";
    Close();
    // MAC types from 62 on keep their split.
    Open(Preset("zqp"));
    const u32 before = Csr(kPba);
    _TevoVaroSetPba(node_, 0);
    EXPECT_EQ(Csr(kPba), before);
}

TEST_F(VaroLoop, PreconfiguredMacLoopbackForReal) {
    g_passThrough = true;
    Open(Preset(Default()));
    const u32 before = Csr(kPba);
    u32 stop = 0;
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 5, &stop, NULL, 0), 0u);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 50000u) << "the second pass";
    EXPECT_EQ(node_->Stats.VerificationErrors, 0u);
    EXPECT_EQ(Csr(kPba), before);
    EXPECT_EQ(Settings().LoopbackMode, 0u);
    EXPECT_EQ(Csr(kRctl) & 0x2u, 0u) << "the receiver is off";
}

// ---- External loopback ----

TEST_F(VaroLoop, ExternalLoopbackSetUpBySpeed) {
    struct Case {
        u32 speed;
        OXA_STATUS status;
        u16 phyControl;  // PHY register 0 after the set-up (0: not looked at)
        u32 ctrl;        // CTRL & 0x1B41
        bool unitsOn;
    } cases[] = {
        {10, 0, 0x0100, 0x1841, true},
        {100, 0, 0x2100, 0x1941, true},
        {1000, 0, 0, 0, true},
        {50, kNotImplemented, 0, 0, false},
    };
    Open(Preset(Default()));
    const OXA_LINK_SETTINGS original = Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        OxaStopAdapter(node_->Handle);
        OXA_LINK_SETTINGS settings = original;
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        // A stopped port has no link: the settings are taken all the same.
        OxaResetLink(node_->Handle, &settings, &state);
        node_->Stats.PacketsSent = 5;
        EXPECT_EQ(_TevoSetupExternalLoopback(node_, c.speed, NULL), c.status);
        if (c.phyControl != 0) {
            u16 control = 0;
            EXPECT_EQ(OxaReadPhyRegister16(node_->Handle, 0, &control), 0u);
            EXPECT_EQ(control, c.phyControl);
            EXPECT_EQ(Csr(kCtrl) & 0x1B41u, c.ctrl);
        }
        // 1000 Mb/s: the current settings forced to 1000 in PHY loopback.
        EXPECT_EQ(Settings().LoopbackMode, c.speed == 1000 ? 2u : original.LoopbackMode);
        if (c.speed == 1000) {
            EXPECT_EQ(Settings().ForcedSpeedDuplex, 0x8000u);
        }
        EXPECT_EQ((Csr(kRctl) & 0x2u) != 0, c.unitsOn);
        EXPECT_EQ((Csr(kTctl) & 0x2u) != 0, c.unitsOn);
        EXPECT_EQ(node_->Stats.PacketsSent, c.unitsOn ? 0u : 5u);
    }
}

simhost::HostSpec Plugged() {
    return WithPort(Default(), [](simhost::DeviceSpec& d) { d.gigabitFaults.loopbackPlug = true; });
}

TEST_F(VaroLoop, ExternalLoopbackOverThePlug) {
    Open(Plugged());
    const OXA_LINK_SETTINGS before = Settings();
    u32 counts[3] = {20, 20, 20};
    char message[TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES] = "left from before";
    u32 stop = 0;
    EXPECT_EQ(TevoTestExternalLoopback(node_, counts, reinterpret_cast<u8*>(message), &stop), 0u);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(node_->Stats.VerificationSuccesses, 20u) << "the 1000 Mb/s run";
    const OXA_LINK_SETTINGS after = Settings();
    EXPECT_EQ(after.AutoNegEnabled, before.AutoNegEnabled);
    EXPECT_EQ(after.AutoNegAdvertisedSpeedDuplex, before.AutoNegAdvertisedSpeedDuplex);
    EXPECT_EQ(after.ForcedSpeedDuplex, before.ForcedSpeedDuplex);
    EXPECT_EQ(after.LoopbackMode, before.LoopbackMode);
}

// Counts the adapter resets of the port.
OXA_STATUS (*g_reset)(OXA_ADAPTER_HANDLE) = nullptr;
u32 g_resets = 0;
OXA_STATUS CountedReset(OXA_ADAPTER_HANDLE handle) {
    g_resets++;
    return g_reset(handle);
}

TEST_F(VaroLoop, ExternalLoopbackWithoutThePlug) {
    Open(Preset(Default()));
    g_reset = node_->Handle->Functions.ResetAdapter;
    g_resets = 0;
    node_->Handle->Functions.ResetAdapter = CountedReset;
    u32 counts[3] = {20, 20, 20};
    char message[TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES];
    u32 stop = 0;
    EXPECT_EQ(TevoTestExternalLoopback(node_, counts, reinterpret_cast<u8*>(message), &stop), kExternalFailed);
    EXPECT_EQ(g_resets, 5u) << "five attempts at 10 Mb/s, none at the other speeds";
    EXPECT_STREQ(message, "External Loopback Test failed loopback at 10Mbps.\n");
    node_->Handle->Functions.ResetAdapter = g_reset;
}

TEST_F(VaroLoop, ExternalLoopbackCounts) {
    Open(Preset(Default()));
    u32 stop = 0;
    EXPECT_EQ(TevoTestExternalLoopback(node_, NULL, NULL, &stop), kLoopbackFailed);
    u32 none[3] = {0, 0, 0};
    EXPECT_EQ(TevoTestExternalLoopback(node_, none, NULL, &stop), 1u);
    Close();
    // MAC type 7 has no 1000 Mb/s loop: its count is set to 0 and nothing
    // runs.
    Open(Preset("zqa"));
    ASSERT_EQ(OxaGetMacType(node_->Handle) & 0xFFFFu, 7u);
    u32 counts[3] = {0, 0, 500};
    EXPECT_EQ(TevoTestExternalLoopback(node_, counts, NULL, &stop), 0u);
    EXPECT_EQ(counts[2], 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
}

TEST_F(VaroLoop, ExternalLoopbackStoppedByTheOperator) {
    Open(Plugged());
    u32 stop = 0;
    g_stopAt = &stop;
    g_node = node_;
    g_stopAfterFrames = 50;
    ASSERT_EQ(TevoRegisterTxRxCallback(node_, StopLater, 1, NULL), 0u);
    u32 counts[3] = {5000, 5000, 5000};
    char message[TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES];
    EXPECT_EQ(TevoTestExternalLoopback(node_, counts, reinterpret_cast<u8*>(message), &stop), kTerminated);
    EXPECT_STREQ(message, "External Loopback Test cancelled by user during 10Mbps test.\n");
    EXPECT_LT(node_->Stats.PacketsSent, 5000u);
    EXPECT_EQ(TevoUnregisterTxRxCallback(node_), 0u);
}

// A buffer that already holds text takes only what fits of a new line.
TEST_F(VaroLoop, ExternalLoopbackMessageIsCutToItsBuffer) {
    Open(Preset(Default()));
    struct {
        char Message[TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES];
        char After[32];
    } buffer;
    memset(&buffer, '#', sizeof(buffer));
    const std::string earlier(100, 'x');
    memcpy(buffer.Message, earlier.c_str(), earlier.size() + 1);
    u32 stop = 0;
    EXPECT_EQ(_TevoVaroPerformExternalLoopback(node_, 10, 5, buffer.Message, &stop), kExternalFailed);
    const std::string line = "External Loopback Test failed loopback at 10Mbps.\n";
    EXPECT_EQ(std::string(buffer.Message), earlier + line.substr(0, TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES - 1 - 100));
    EXPECT_EQ(std::string(buffer.After, sizeof(buffer.After)), std::string(sizeof(buffer.After), '#'));
}

// ---- The runner ----

template <u32 Id>
u32 g_reached = 0;
template <u32 Id, typename... Args>
OXA_STATUS Reached(ADAPTER_NODE*, Args...) {
    g_reached<Id> += 1;
    return 0xC86B8000u + Id;
}

TEST_F(VaroLoop, RunnerIdsReachTheirSlots) {
    Open(Preset(Default()));
    TEVO_FUNC_POINTERS& t = node_->FuncPointers;
    t.TevoFuncTestEeprom = Reached<1>;
    t.TevoFuncTestFifo = Reached<2, u32*>;
    t.TevoFuncTestAdapterRegisters = Reached<3, u32*, u32*>;
    t.TevoFuncTestAdapterInterrupt = Reached<4>;
    t.TevoFuncTestAdapterMsiXInterrupt = Reached<44>;
    u32 stop = 0;
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 1, &stop, NULL, 0), 0xC86B8001u);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 2, &stop, NULL, 0), 0xC86B8002u);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 3, &stop, NULL, 0), 0xC86B8003u);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 4, &stop, NULL, 0), 0xC86B8004u);
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 44, &stop, NULL, 0), 0xC86B802Cu);
    EXPECT_EQ(g_reached<1>, 1u);
    EXPECT_EQ(g_reached<2>, 1u);
    EXPECT_EQ(g_reached<3>, 1u);
    EXPECT_EQ(g_reached<4>, 1u);
    EXPECT_EQ(g_reached<44>, 1u);
}

}  // namespace
