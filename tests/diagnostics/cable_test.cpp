// The simulated cable between the two ports of the "wired" host: the link
// both ends negotiate, and frames crossing it in both directions.
#include "tests/diagnostics/peer_host.h"

namespace {

class Cable : public diagtest::WiredPairTest {};

TEST_F(Cable, BothEndsSettleOnWhatTheyOffer) {
    enum Kind { Auto, Advertise100, Force10, Force100, Force1000 };
    struct Row {
        const char* name;
        Kind a;
        Kind b;
        u32 linkA;  // 0: no link
        u32 linkB;
    } rows[] = {
        {"both negotiate", Auto, Auto, OXA_LINK_1000_FULL, OXA_LINK_1000_FULL},
        {"one offers only 100 full", Advertise100, Auto, OXA_LINK_100_FULL, OXA_LINK_100_FULL},
        {"forced 10 against negotiation", Force10, Auto, OXA_LINK_10_FULL, OXA_LINK_10_HALF},
        {"both forced 100", Force100, Force100, OXA_LINK_100_FULL, OXA_LINK_100_FULL},
        {"forced 1,000 against negotiation", Force1000, Auto, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenPair(diagtest::WiredHost());
        auto settings = [](ADAPTER_NODE* node, Kind kind) {
            switch (kind) {
            case Advertise100:
                return Negotiating(node, OXA_LINK_100_FULL);
            case Force10:
                return Forced(node, OXA_LINK_10_FULL);
            case Force100:
                return Forced(node, OXA_LINK_100_FULL);
            default:
                return Negotiating(node);
            }
        };
        StartBoth(settings(node_, row.a), settings(b_, row.b));
        if (row.a == Force1000) {
            // The driver forces only 10 or 100 Mb/s: the PHY's control
            // register set to 1,000 full without negotiation by hand.
            ASSERT_EQ(OxaWritePhyRegister16(node_->Handle, 0, 0x0140), 0u);
        }
        OxaDelayMilliseconds(3000);
        EXPECT_EQ(LinkOf(node_), row.linkA);
        EXPECT_EQ(LinkOf(b_), row.linkB);
        TearDown();
    }
}

TEST_F(Cable, FramesCrossBothWaysAndADropLosesOnlyItsDirection) {
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    simhost::HostSpec setup = diagtest::WiredHost();
    simhost::FrameFaultSpec drop;
    drop.fault = "drop";
    drop.frame = 2;
    setup.devices[0].frameFaults.push_back(drop);
    OpenPair(setup);
    StartBoth(Negotiating(node_), Negotiating(b_));
    u32 stop = 0;
    ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
    ASSERT_EQ(TevoPollForValidLinkState(b_, &stop, 5000), 1);
    const std::vector<u8> first = Frame(broadcast, node_->PermanentMacAddress, 80, 1);
    const std::vector<u8> second = Frame(broadcast, node_->PermanentMacAddress, 90, 2);
    const std::vector<u8> back = Frame(broadcast, b_->PermanentMacAddress, 100, 3);
    for (const std::vector<u8>* frame : {&first, &second}) {
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(node_->Handle, 0, frame->data(), static_cast<u32>(frame->size()),
                                                   500, NULL),
                  0u);
    }
    ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(b_->Handle, 0, back.data(), static_cast<u32>(back.size()), 500, NULL),
              0u);
    OxaDelayMilliseconds(10);
    const std::vector<std::vector<u8>> atB = Received(b_);
    ASSERT_EQ(atB.size(), 1u) << "port 0's second frame was dropped on its way";
    EXPECT_EQ(std::vector<u8>(atB[0].begin(), atB[0].begin() + 80), first);
    const std::vector<std::vector<u8>> atA = Received(node_);
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(std::vector<u8>(atA[0].begin(), atA[0].begin() + 100), back);
}

// Pulling the cable at one end drops the link at both, each with its
// link-change cause; plugged back, both ends negotiate again.
TEST_F(Cable, UnplugAtOneEndDropsBothAndPlugNegotiatesBoth) {
    const u32 kIcr = 0x00C0;
    const u32 kIcrLinkChange = 0x4;
    OpenPair(diagtest::WiredHost());
    StartBoth(Negotiating(node_), Negotiating(b_));
    u32 stop = 0;
    ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
    ASSERT_EQ(TevoPollForValidLinkState(b_, &stop, 5000), 1);
    auto cause = [](ADAPTER_NODE* node) {
        u32 icr = 0;
        EXPECT_EQ(OxaReadMacRegister32(node->Handle, kIcr, &icr), 0u);
        return icr & kIcrLinkChange;
    };
    cause(node_);
    cause(b_);
    simhost::EventSpec pull;
    pull.slot = diagtest::SlotOf(node_);
    pull.what = "unplug";
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs() + 1000000ull, pull));
    OxaDelayMilliseconds(2);
    EXPECT_NE(cause(node_), 0u);
    EXPECT_NE(cause(b_), 0u);
    EXPECT_EQ(LinkOf(node_), 0u);
    EXPECT_EQ(LinkOf(b_), 0u);

    simhost::EventSpec back = pull;
    back.what = "plug";
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs(), back));
    OxaDelayMilliseconds(3000);
    EXPECT_NE(cause(node_), 0u);
    EXPECT_NE(cause(b_), 0u);
    EXPECT_EQ(LinkOf(node_), OXA_LINK_1000_FULL);
    EXPECT_EQ(LinkOf(b_), OXA_LINK_1000_FULL);
}

// A delayed frame crosses the cable through the host's event list: the far
// end has it only once the delay is over.
TEST_F(Cable, ADelayedFrameArrivesAtTheFarEndLater) {
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    simhost::HostSpec setup = diagtest::WiredHost();
    simhost::FrameFaultSpec late;
    late.fault = "delay";
    late.frame = 1;
    late.delayMs = 40;
    setup.devices[0].frameFaults.push_back(late);
    OpenPair(setup);
    StartBoth(Negotiating(node_), Negotiating(b_));
    u32 stop = 0;
    ASSERT_EQ(TevoPollForValidLinkState(node_, &stop, 5000), 1);
    ASSERT_EQ(TevoPollForValidLinkState(b_, &stop, 5000), 1);
    const std::vector<u8> frame = Frame(broadcast, node_->PermanentMacAddress, 80, 7);
    ASSERT_EQ(
        OxaTransmitDataOnQueueAndConfirm(node_->Handle, 0, frame.data(), static_cast<u32>(frame.size()), 500, NULL),
        0u);
    OxaDelayMilliseconds(20);
    EXPECT_TRUE(Received(b_).empty());
    OxaDelayMilliseconds(30);
    const std::vector<std::vector<u8>> atB = Received(b_);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(std::vector<u8>(atB[0].begin(), atB[0].begin() + 80), frame);
}

// A port without cable negotiates with the built-in partner, which offers
// what the host says (phy_partner_abilities), at start and when a knob
// event changes it.
TEST_F(Cable, BuiltInPartnerOffersWhatTheHostSays) {
    const u32 kAll = 0x2F;
    struct Row {
        u32 partner;     // the host key
        u32 advertised;  // port 0's own advertisement
        u32 link;        // 0: none
        u16 register5;   // the partner's word the PHY shows (without acknowledge)
    } rows[] = {
        {0x08, kAll, OXA_LINK_100_FULL, 0x0D01},
        {0x0F, kAll, OXA_LINK_100_FULL, 0x0DE1},
        {0x01, kAll, OXA_LINK_10_HALF, 0x0C21},
        {0x20, kAll, OXA_LINK_1000_FULL, 0x0C01},
        {0x03, OXA_LINK_100_FULL | OXA_LINK_100_HALF, 0, 0x0C61},
        {0x30, 0x0F, 0, 0x0C01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.partner);
        simhost::HostSpec setup = diagtest::WiredHost();
        setup.cable.clear();
        setup.devices[0].gigabitFaults.phyPartnerAbilities = row.partner;
        OpenPair(setup);
        OXA_LINK_SETTINGS a = Negotiating(node_, row.advertised);
        ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, &a, 1), 0u);
        OxaDelayMilliseconds(3000);
        EXPECT_EQ(LinkOf(node_), row.link);
        u16 word = 0;
        ASSERT_EQ(OxaReadPhyRegister16(node_->Handle, 5, &word), 0u);
        EXPECT_EQ(word & ~0x4000, row.register5);
        TearDown();
    }

    // Changed while the link is up: it drops and negotiates again; back to
    // 0, the partner offers everything again.
    simhost::HostSpec setup = diagtest::WiredHost();
    setup.cable.clear();
    OpenPair(setup);
    OXA_LINK_SETTINGS a = Negotiating(node_);
    ASSERT_EQ(_TevoStartAdapterForTest(node_, NULL, &a, 1), 0u);
    OxaDelayMilliseconds(3000);
    ASSERT_EQ(LinkOf(node_), OXA_LINK_1000_FULL);
    simhost::EventSpec knob;
    knob.slot = diagtest::SlotOf(node_);
    knob.what = "knob";
    knob.knob = "phy_partner_abilities";
    const struct {
        u32 value;
        u32 link;
    } changes[] = {{0x02, OXA_LINK_10_FULL}, {0, OXA_LINK_1000_FULL}};
    for (const auto& change : changes) {
        knob.value = change.value;
        ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs(), knob));
        OxaDelayMilliseconds(1);
        EXPECT_EQ(LinkOf(node_), 0u) << change.value;
        OxaDelayMilliseconds(3000);
        EXPECT_EQ(LinkOf(node_), change.link) << change.value;
    }
}

}  // namespace
