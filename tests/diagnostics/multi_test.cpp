// The lock-step run over the multi-adapter list: two ports of the "wired"
// host in MAC loopback, each sending to itself in turn.
#include "tests/diagnostics/peer_host.h"

namespace {

const OXA_STATUS kNoLink = 0xC86A2008u;

OXA_STATUS g_setup = 0;
u32 g_setups = 0;
OXA_STATUS SetupLoopback(ADAPTER_NODE*, u32, TxrxParameters*) {
    ++g_setups;
    return g_setup;
}

class MultiAdapter : public diagtest::WiredPairTest {
protected:
    void TearDown() override {
        memset(Global_AdapterTxrxList, 0, sizeof(Global_AdapterTxrxList));
        Global_TxRxAdapterCount = 0;
        diagtest::WiredPairTest::TearDown();
    }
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

}  // namespace
