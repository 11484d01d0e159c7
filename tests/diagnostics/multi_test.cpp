// The runs over the multi-adapter list: the lock-step run over two ports
// of the "wired" host in MAC loopback, each sending to itself in turn, and
// the free-running run with roles over a cabled pair and a plugged port.
#include "tests/diagnostics/peer_host.h"
#include "tests/support/recordmodule.h"

namespace {

const OXA_STATUS kNoLink = 0xC86A2008u;

// The stand-in set-up answers g_setup from its g_failAt-th call on.
OXA_STATUS g_setup = 0;
u32 g_setups = 0;
u32 g_failAt = 1;
OXA_STATUS SetupLoopback(ADAPTER_NODE*, u32, TxrxParameters*) {
    ++g_setups;
    return g_setups >= g_failAt ? g_setup : 0;
}

class MultiAdapter : public diagtest::WiredPairTest {
protected:
    void TearDown() override {
        memset(Global_AdapterTxrxList, 0, sizeof(Global_AdapterTxrxList));
        Global_TxRxAdapterCount = 0;
        if (c_ != nullptr && c_->Handle != NULL) {
            TevoReleaseAdapter(c_);
        }
        c_ = nullptr;
        diagtest::WiredPairTest::TearDown();
    }
    // The "wired" host with a third port on a board of its own (its own
    // EEPROM, so its own address), a loopback plug in it.
    static simhost::HostSpec WiredAndPlugged() {
        simhost::HostSpec setup = diagtest::WiredHost();
        simhost::DeviceSpec c = setup.devices[1];
        c.slot = "0000:02:00.0";
        c.eeprom = "eeprom-02-00.bin";
        c.flash = "flash-02-00.bin";
        c.interface = "eth2";
        c.interruptLine = 18;
        for (simhost::BarSpec& bar : c.bars) {
            if (bar.size != 0) {
                bar.value -= (bar.value & 1u) != 0 ? 0x40u : 0x100000u;
            }
        }
        for (simhost::ByteRun& run : c.eepromBytes) {
            if (run.address == 0 && run.bytes.size() > 5) {
                run.bytes[5] ^= 0x10;
            }
        }
        c.gigabitFaults.loopbackPlug = true;
        setup.devices.push_back(c);
        return setup;
    }
    void OpenThree() {
        OpenPair(WiredAndPlugged());
        c_ = TevoGetNthAdapter(head_, 2);
        ASSERT_NE(c_, nullptr);
        ASSERT_EQ(TevoInitializeAdapter(0xFF000000u, c_), 0u);
        oxatest::FillEngineSlots(c_);
    }
    static void Enter(u32 i, ADAPTER_NODE* node, const u8* destination, u32 role) {
        Global_AdapterTxrxList[i].Node = node;
        memcpy(Global_AdapterTxrxList[i].MacAddress, destination, 6);
        Global_AdapterTxrxList[i].Parameter = role;
        Global_AdapterTxrxList[i].NoLink = 0;
        if (i + 1 > Global_TxRxAdapterCount) {
            Global_TxRxAdapterCount = i + 1;
        }
    }
    ADAPTER_NODE* c_ = nullptr;
    static void MacLoopback(ADAPTER_NODE* node) {
        OXA_LINK_SETTINGS settings;
        memset(&settings, 0, sizeof(settings));
        ASSERT_EQ(OxaGetLinkSettings(node->Handle, &settings), 0u);
        settings.LoopbackMode = OXA_LOOPBACK_MAC;
        ASSERT_EQ(_TevoStartAdapterForTest(node, NULL, &settings, 1), 0u);
    }
    void List() {
        ADAPTER_NODE* nodes[2] = {node_, b_};
        for (u32 i = 0; i < 2; i++) {
            Global_AdapterTxrxList[i].Node = nodes[i];
            memcpy(Global_AdapterTxrxList[i].MacAddress, nodes[i]->PermanentMacAddress, 6);
            Global_AdapterTxrxList[i].Parameter = 1;
            Global_AdapterTxrxList[i].NoLink = 0;
            nodes[i]->FuncPointers.TevoFuncSetupExternalLoopback = SetupLoopback;
            TevoClearAdapterStatistics(nodes[i]);
        }
        Global_TxRxAdapterCount = 2;
    }
};

TEST_F(MultiAdapter, LockStepEndsOnTheTurnThatReachesTheCount) {
    OpenPair(diagtest::WiredHost());
    MacLoopback(node_);
    MacLoopback(b_);
    List();
    TxrxParameters p = Record(200);
    p.PacketsToSend = 100;
    p.VerifyReceiveData = 1;
    u32 stop = 0;
    g_setup = 0;
    g_setups = 0;
    EXPECT_EQ(TevoTestMultipleAdapterExternalLoopback(p, 0, &stop), 0u);
    EXPECT_EQ(g_setups, 2u) << "the loopback set up on every entry first";
    EXPECT_EQ(node_->Stats.PacketsSent, 100u) << "the first entry reaches 100 first";
    EXPECT_EQ(node_->Stats.PacketsReceived, 100u);
    EXPECT_EQ(b_->Stats.PacketsSent, 99u);

    // The first failing set-up ends the run with its status.
    g_setup = 0xC86B7015u;
    g_setups = 0;
    EXPECT_EQ(TevoTestMultipleAdapterExternalLoopback(p, 0, &stop), 0xC86B7015u);
    EXPECT_EQ(g_setups, 1u);

    // A failure on the second entry, too, ends it before anything is sent.
    TevoClearAdapterStatistics(node_);
    TevoClearAdapterStatistics(b_);
    g_setups = 0;
    g_failAt = 2;
    EXPECT_EQ(TevoTestMultipleAdapterExternalLoopback(p, 0, &stop), 0xC86B7015u);
    EXPECT_EQ(g_setups, 2u);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
    EXPECT_EQ(b_->Stats.PacketsSent, 0u);
    g_failAt = 1;
}

// The family's own set-up: at 1,000 Mb/s each port loops in its PHY and
// the lock-step runs over both; a speed it cannot set ends the run with
// its status before anything is sent.
TEST_F(MultiAdapter, TheFamilySetUpLoopsEveryPortBeforeTheLockStep) {
    struct Row {
        u32 speed;
        OXA_STATUS status;
        u64 sentA;
        u64 sentB;
    } rows[] = {
        {1000, 0, 20, 19},
        {50, diagtest::kNotImplemented, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        OpenPair(diagtest::WiredHost());
        ADAPTER_NODE* nodes[2] = {node_, b_};
        for (u32 i = 0; i < 2; i++) {
            Enter(i, nodes[i], nodes[i]->PermanentMacAddress, 1);
            TevoClearAdapterStatistics(nodes[i]);
        }
        TxrxParameters p = Record(200);
        p.PacketsToSend = 20;
        p.VerifyReceiveData = 1;
        u32 stop = 0;
        EXPECT_EQ(TevoTestMultipleAdapterExternalLoopback(p, row.speed, &stop), row.status);
        EXPECT_EQ(node_->Stats.PacketsSent, row.sentA);
        EXPECT_EQ(node_->Stats.PacketsReceived, row.sentA);
        EXPECT_EQ(b_->Stats.PacketsSent, row.sentB);
        EXPECT_EQ(node_->Stats.VerificationErrors, 0u);
        TearDown();
    }
}

TEST_F(MultiAdapter, APortWithoutLinkIsMarkedAndNothingIsSent) {
    simhost::HostSpec setup = diagtest::WiredHost();
    setup.devices[1].gigabitFaults.phyNoCable = true;
    OpenPair(setup);
    MacLoopback(node_);
    StartBoth(Negotiating(node_), Negotiating(b_));
    MacLoopback(node_);
    List();
    TxrxParameters p = Record(200);
    p.PacketsToSend = 10;
    u32 stop = 0;
    g_setup = 0;
    EXPECT_EQ(TevoTestMultipleAdapterExternalLoopback(p, 0, &stop), kNoLink);
    EXPECT_EQ(Global_AdapterTxrxList[1].NoLink, 1u);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u);
    EXPECT_EQ(b_->Stats.PacketsSent, 0u);
}

TEST_F(MultiAdapter, FreeRunServesEachRoleOnItsTurn) {
    OpenThree();
    ASSERT_NE(memcmp(c_->PermanentMacAddress, node_->PermanentMacAddress, 6), 0);
    // A sends to B over the cable, B only receives, C sends to itself
    // through its plug and receives what came back.
    Enter(0, node_, b_->PermanentMacAddress, 2);
    Enter(1, b_, b_->PermanentMacAddress, 3);
    Enter(2, c_, c_->PermanentMacAddress, 1);
    TxrxParameters p = Record(200);
    p.PacketsToSend = 50;
    u32 stop = 0;
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&p, NULL, 0, NULL, &stop), 0u);
    // The run ends on A's 50th send, before B and C had that turn.
    EXPECT_EQ(node_->Stats.PacketsSent, 50u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 0u);
    EXPECT_EQ(b_->Stats.PacketsSent, 0u);
    EXPECT_EQ(b_->Stats.PacketsReceived, 49u);
    EXPECT_EQ(c_->Stats.PacketsSent, 49u);
    EXPECT_EQ(c_->Stats.PacketsReceived, 48u);
    EXPECT_EQ(b_->Stats.PacketsFailedValidation + c_->Stats.PacketsFailedValidation, 0u);
}

TEST_F(MultiAdapter, FreeRunJudgesTheFirstPieceByItsDestination) {
    OpenPair(diagtest::WiredHost());
    // A's frames go to broadcast, not to B's address: B counts them bad
    // unless broadcasts are accepted.
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Enter(0, node_, broadcast, 2);
    Enter(1, b_, b_->PermanentMacAddress, 3);
    struct Case {
        u8 acceptBroadcast;
        u64 good, bad;
    };
    const Case cases[] = {{0, 0, 9}, {1, 9, 0}};
    for (const Case& c : cases) {
        TxrxParameters p = Record(200);
        p.PacketsToSend = 10;
        p.AcceptBroadcastPackets = c.acceptBroadcast;
        u32 stop = 0;
        EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&p, NULL, 0, NULL, &stop), 0u);
        EXPECT_EQ(b_->Stats.PacketsReceived, c.good) << int(c.acceptBroadcast);
        EXPECT_EQ(b_->Stats.PacketsFailedValidation, c.bad) << int(c.acceptBroadcast);
    }
}

TEST_F(MultiAdapter, FreeRunSendsALongFrameAsPiecesOfItsStart) {
    OpenPair(diagtest::WiredHost());
    oxatest::RecordingModule& r = oxatest::Recorder();
    r.Reset();
    r.loopBack = false;
    r.Install(node_->Handle);
    Enter(0, node_, b_->PermanentMacAddress, 2);
    TxrxParameters p = Record(20000);
    p.PacketsToSend = 2;
    u32 stop = 0;
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&p, NULL, 0, NULL, &stop), 0u);
    EXPECT_EQ(p.PacketSize, 12272u) << "the cap is written back";
    EXPECT_EQ(node_->Stats.PacketsSent, 2u);
    ASSERT_EQ(r.sends.size(), 12u) << "two frames of six pieces";
    for (u32 i = 0; i < r.sends.size(); i++) {
        const bool last = i % 6 == 5;
        EXPECT_EQ(r.sends[i].length, last ? 2032u : 2048u) << i;
        EXPECT_EQ(r.sends[i].flags, last ? 1u : 0u) << i;
        EXPECT_EQ(r.sends[i].head, r.sends[0].head) << "every piece from the frame's start " << i;
    }
    EXPECT_EQ(memcmp(r.sends[0].head.data(), b_->PermanentMacAddress, 6), 0);
}

TEST_F(MultiAdapter, FreeRunNeedsLinkOnEveryEntryWithARole) {
    simhost::HostSpec setup = diagtest::WiredHost();
    setup.cable.clear();
    setup.devices[1].gigabitFaults.phyNoCable = true;
    OpenPair(setup);
    u32 stop = 0;
    TxrxParameters p = Record(200);
    p.PacketsToSend = 10;
    // No entry with a role: nothing polled, 1.
    Enter(0, b_, node_->PermanentMacAddress, 0);
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&p, NULL, 0, NULL, &stop), 1u);
    Enter(1, node_, b_->PermanentMacAddress, 2);
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&p, NULL, 0, NULL, &stop), 0u) << "b takes no part";
    EXPECT_EQ(node_->Stats.PacketsSent, 10u);
    Global_AdapterTxrxList[0].Parameter = 3;
    TevoClearAdapterStatistics(node_);
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&p, NULL, 0, NULL, &stop), kNoLink);
    EXPECT_EQ(node_->Stats.PacketsSent, 0u) << "nothing sent";
    // An entry without a node.
    Global_AdapterTxrxList[0].Node = NULL;
    EXPECT_EQ(TevoTestMultipleAdapterTransmitAndReceive(&p, NULL, 0, NULL, &stop), 1u);
}

}  // namespace
