// Preparing a port for a test, on port 0 of this tree's preset and timed on
// the virtual clock: the slot dispatchers, the preferred loopback, the link
// test and the time-to-link test against the PHY's negotiation time; and
// the host's side of it: clock hooks, the request cost and the link-change
// cause.
#include "tests/diagnostics/diag_host.h"
#include "tests/support/diagnode.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

const OXA_STATUS kLinkTestFailed = 0xC86B8007u;
const u32 kRctl = 0x0100;
const u32 kRctlLoopbackMac = 0x40;
const u32 kStatus = 0x0008;
const char* const kPort = "0000:01:00.0";

simhost::HostSpec PortWith(const std::function<void(simhost::DeviceSpec&)>& edit) {
    simhost::HostSpec setup = diagtest::PortHost();
    edit(setup.devices.at(0));
    return setup;
}

BOOLEAN AlwaysChanged(OXA_ADAPTER_HANDLE) {
    return TRUE;
}

struct Seen {
    u32 slot;
    u8* destination;
    u32 status;
    u8 address[6];  // the destination's bytes at the call (the caller's may be gone)
};
std::vector<Seen> g_seen;
OXA_STATUS Slot1(ADAPTER_NODE* node, TxrxParameters*, u8* destination, u16, u8*, u32*) {
    g_seen.push_back({1, destination, node->CurrentTestStatus, {}});
    if (destination != nullptr) {
        memcpy(g_seen.back().address, destination, 6);
    }
    return 0x1111;
}
OXA_STATUS Slot0(ADAPTER_NODE*, TxrxParameters*, u8*, u16, u8*, u32*) {
    g_seen.push_back({0, nullptr, 0, {}});
    return 0x2222;
}
OXA_STATUS Slot4(ADAPTER_NODE*, u32 argument, TxrxParameters*) {
    g_seen.push_back({4, nullptr, argument, {}});
    return 0x3333;
}

class EngineLink : public oxatest::DiagNodeTest {
protected:
    u32 Model(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, kPort, 0, offset, 4, &value));
        return value;
    }
};

TEST_F(EngineLink, DispatchersIntoTheFamilySlots) {
    Open(diagtest::PortHost());
    u32 stop = 0;
    TxrxParameters p = Record();
    EXPECT_EQ(_TevoLoopback(NULL, &p, NULL, 0, NULL, &stop), 1u);
    EXPECT_EQ(_TevoTransmitAndReceive(NULL, &p, NULL, 0, NULL, &stop), 1u);
    EXPECT_EQ(_TevoSetupExternalLoopback(NULL, 0, &p), 1u);
    EXPECT_EQ(_TevoGenericTestTransmitAndReceive(NULL, &p, NULL, NULL, 0, NULL, &stop), 1u);
    // Slots a family leaves empty.
    node_->FuncPointers.TevoFuncLoopback = NULL;
    node_->FuncPointers.TevoFuncTransmitAndReceive = NULL;
    node_->FuncPointers.TevoFuncSetupExternalLoopback = NULL;
    EXPECT_EQ(_TevoLoopback(node_, &p, NULL, 0, NULL, &stop), diagtest::kNotImplemented);
    EXPECT_EQ(_TevoTransmitAndReceive(node_, &p, NULL, 0, NULL, &stop), diagtest::kNotImplemented);
    EXPECT_EQ(_TevoSetupExternalLoopback(node_, 0, &p), diagtest::kNotImplemented);
    node_->FuncPointers.TevoFuncLoopback = Slot0;
    node_->FuncPointers.TevoFuncTransmitAndReceive = Slot1;
    node_->FuncPointers.TevoFuncSetupExternalLoopback = Slot4;
    EXPECT_EQ(_TevoLoopback(node_, &p, NULL, 0, NULL, &stop), 0x2222u);
    EXPECT_EQ(_TevoSetupExternalLoopback(node_, 9, &p), 0x3333u);
    // The public call through slot 28: a missing destination is broadcast.
    EXPECT_EQ(TevoTestTransmitAndReceive(node_, p, NULL, NULL, 0, NULL, &stop), 0x1111u);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].status, 9u);
    EXPECT_EQ(g_seen[2].slot, 1u);
    EXPECT_EQ(g_seen[2].status, 7u);
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(g_seen[2].address, broadcast, 6), 0);
    u8 own[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(_TevoGenericTestTransmitAndReceive(node_, &p, NULL, own, 0, NULL, &stop), 0x1111u);
    EXPECT_EQ(g_seen.back().destination, own);
    g_seen.clear();
}

TEST_F(EngineLink, PreferredLoopbackAndTheOffloadQuestion) {
    Open(diagtest::PortHost());
    node_->PreferredLoopbackMode = 0;
    EXPECT_EQ(_TevoSetPreferredLoopbackMode(node_, NULL), diagtest::kNotImplemented);
    EXPECT_EQ(Model(kRctl) & 0xC0u, 0u);
    node_->PreferredLoopbackMode = 1;
    EXPECT_EQ(_TevoSetPreferredLoopbackMode(node_, NULL), 0u);
    EXPECT_EQ(Model(kRctl) & 0xC0u, kRctlLoopbackMac);
    OXA_LINK_SETTINGS settings;
    EXPECT_EQ(OxaGetLinkSettings(node_->Handle, &settings), 0u);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0x8000u);

    struct Row {
        u8 verify;
        u32 mode;
        u8 required;
    } rows[] = {{1, 0x0001, 1}, {1, 0x0004, 1}, {1, 0x2000, 1}, {1, 0x0002, 0}, {0, 0x2005, 0}, {1, 0, 0}};
    for (const Row& row : rows) {
        TxrxParameters p = Record();
        p.VerifyReceiveData = row.verify;
        node_->Handle->OffloadMode = row.mode;
        EXPECT_EQ(_TevoCheckIfTxOffloadIsRequired(node_, &p), row.required) << row.mode;
    }
    node_->Handle->OffloadMode = 0;
}

TEST_F(EngineLink, LinkTest) {
    Open(diagtest::PortHost());
    u32 stop = 0;
    u64 start = NowMs();
    EXPECT_EQ(TevoTestForLink(node_, &stop), 0u);
    EXPECT_LT(NowMs() - start, 3500u);
}

TEST_F(EngineLink, LinkTestWithoutCable) {
    Open(PortWith([](simhost::DeviceSpec& d) { d.gigabitFaults.phyNoCable = true; }));
    u32 stop = 0;
    const u64 start = NowMs();
    EXPECT_EQ(TevoTestForLink(node_, &stop), kLinkTestFailed);
    // The start's own wait for the link, then the link wait's 10 s.
    EXPECT_GE(NowMs() - start, 10000u);
    EXPECT_LE(NowMs() - start, 11500u);
}

TEST_F(EngineLink, TimeToLinkFollowsTheNegotiation) {
    Open(PortWith([](simhost::DeviceSpec& d) { d.gigabitFaults.phyAutonegMs = 1700; }));
    u32 stop = 0;
    const u64 start = NowMs();
    const i32 ms = _TevoGenericTestTimeToLink(node_, NULL, &stop);
    EXPECT_GE(ms, 1700);
    EXPECT_LE(ms, 1900);
    // Five quiet checks 600 ms apart after the link came up; the adapter
    // reset before the measured span takes its own time.
    const u64 total = NowMs() - start;
    EXPECT_GE(total, static_cast<u64>(ms) + 3000u);
    EXPECT_LE(total, static_cast<u64>(ms) + 4500u);
    // A link that keeps changing never passes.
    node_->Handle->Functions.HasLinkChanged = AlwaysChanged;
    EXPECT_EQ(TevoTestTimeToLink(node_, 0, &stop), 0xFFFFFFFFu);
}

TEST_F(EngineLink, TimeToLinkWithoutCable) {
    Open(PortWith([](simhost::DeviceSpec& d) { d.gigabitFaults.phyNoCable = true; }));
    const u64 start = NowMs();
    EXPECT_EQ(_TevoGenericTestTimeToLink(node_, NULL, NULL), -1);
    // 300 checks 100 ms apart.
    EXPECT_GE(NowMs() - start, 30000u);
    EXPECT_LE(NowMs() - start, 31500u);
    EXPECT_EQ(_TevoGenericTestTimeToLink(NULL, NULL, NULL), -1);
}

// A link that drops for 50 ms every 2 s flops in every round's quiet
// checks: after five such rounds there is no time to link.
TEST_F(EngineLink, TimeToLinkOverAFlappingLink) {
    Open(diagtest::PortHost());
    simhost::EventSpec flap;
    flap.slot = kPort;
    flap.what = "flap";
    flap.downMs = 50;
    flap.count = 10;
    flap.periodMs = 2000;
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs() + 2000000000ull, flap));
    u32 stop = 0;
    EXPECT_EQ(_TevoGenericTestTimeToLink(node_, NULL, &stop), -1);
    EXPECT_GE(Trace("event ").size(), 10u);  // five flaps and their plugs at least
}

// Blind, the wait takes the link as there after 6 s, cable or not.
TEST_F(EngineLink, BlindWaitWithTheCableUnplugged) {
    Open(diagtest::PortHost());
    simhost::EventSpec unplug;
    unplug.slot = kPort;
    unplug.what = "unplug";
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs(), unplug));
    u32 stop = 0;
    const u64 start = NowMs();
    EXPECT_EQ(_TevoPollForValidLinkState(node_, &stop, 0, 1), 1);
    // The 6 s, and the port's own link checks with the link down.
    EXPECT_GE(NowMs() - start, 6000u);
    EXPECT_LE(NowMs() - start, 6100u);
    EXPECT_EQ(_TevoCheckForValidLinkState(node_), 0u);
    EXPECT_EQ(Model(kStatus) & 0x2u, 0u);
}

// ---- The host ----

std::vector<std::pair<int, u64>> g_fired;
void Fired(void* context) {
    g_fired.push_back({static_cast<int>(reinterpret_cast<intptr_t>(context)), simhost::VirtualClockNs()});
}

TEST_F(EngineLink, ClockHooksInWaitsAndWithTheRequestCost) {
    simhost::HostSpec setup = diagtest::PortHost();
    setup.requestCostNs = 1000;
    Open(setup);
    g_fired.clear();
    const u64 now = simhost::VirtualClockNs();
    simhost::AddClockHook(now + 3000000, Fired, reinterpret_cast<void*>(3));
    simhost::AddClockHook(now + 1000000, Fired, reinterpret_cast<void*>(1));
    simhost::AddClockHook(now + 2000000, Fired, reinterpret_cast<void*>(2));
    OxaDelayMilliseconds(2);
    ASSERT_EQ(g_fired.size(), 2u);
    EXPECT_EQ(g_fired[0], (std::pair<int, u64>{1, now + 1000000}));
    EXPECT_EQ(g_fired[1].first, 2);
    // No sleep: a loop of register reads reaches the third by their cost.
    u32 reads = 0;
    while (g_fired.size() < 3 && reads < 100000) {
        u32 value = 0;
        OxaReadMacRegister32(node_->Handle, kStatus, &value);
        reads++;
    }
    ASSERT_EQ(g_fired.size(), 3u);
    EXPECT_EQ(g_fired[2].first, 3);
    EXPECT_GT(reads, 100u);
}

}  // namespace
