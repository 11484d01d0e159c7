// The host's event list: things that happen to a port at a virtual time, in
// the wait (or, with the request cost, the request) of whichever process of
// the host passes it, each with its trace line.
#include "tests/support/simdriver.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using oxatest::PresetHost;
using oxatest::SimHostTest;

constexpr u64 kMs = 1000000ull;
const char* const kPort = "0000:01:00.0";
const u64 kPortRegisters = 0xFEBE0000u;
const u32 kCtrl = 0x0000;
const u32 kStatus = 0x0008;
const u32 kIcr = 0x00C0;
const u32 kCtrlSetLinkUp = 0x40;
const u32 kStatusLinkUp = 0x2;
const u32 kIcrLinkChange = 0x4;

simhost::EventSpec Event(const char* what, const char* slot = kPort) {
    simhost::EventSpec e;
    e.slot = slot;
    e.what = what;
    return e;
}

std::string Line(u64 ns, const std::string& what) {
    return "event " + std::to_string(ns) + " " + kPort + " " + what;
}

std::vector<u64> g_hooks;
void Hooked(void*) {
    g_hooks.push_back(simhost::VirtualClockNs());
}

class Events : public SimHostTest {
protected:
    void SetUp() override {
        SimHostTest::SetUp();
        g_hooks.clear();
    }
    // The event and hook lines of the trace, in order.
    std::vector<std::string> Timeline() const {
        std::vector<std::string> lines;
        for (const std::string& line : Trace()) {
            if (line.rfind("event ", 0) == 0 || line.rfind("hook ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // Port 0's registers through the driver, as a program reads them
    // (read-to-clear registers clear).
    void MapPort() {
        driver_ = OpenDriver(PresetHost("default"));
        registers_ = driver_.Map(kPortRegisters, 0x20000);
        ASSERT_NE(registers_, 0u);
    }
    u32 Register(u32 offset) {
        u32 value = 0;
        EXPECT_EQ(driver_.ReadRegister(registers_ + offset, 4, &value), 0);
        return value;
    }
    void SetRegister(u32 offset, u32 value) { EXPECT_EQ(driver_.WriteRegister(registers_ + offset, 4, value), 0); }
    oxatest::Driver driver_;
    OXA_UPTR registers_ = 0;
};

// Events happen in time order in whichever process waits past them: the
// first in a child's sleep, the second, after a hook of the parent's, in
// the parent's own.
TEST_F(Events, HappenInTheWaitsOfEitherProcessInTimeOrder) {
    MakeHost(PresetHost("default"));
    const u64 t0 = simhost::VirtualClockNs();
    ASSERT_TRUE(simhost::ScheduleEvent(host_, t0 + 30 * kMs, Event("plug")));
    ASSERT_TRUE(simhost::ScheduleEvent(host_, t0 + 10 * kMs, Event("unplug")));
    simhost::AddClockHook(t0 + 20 * kMs, Hooked, nullptr);
    const pid_t child = oxatest::StartChild([] {
        OxaPlatSleepMicroseconds(15000);
        return 0;
    });
    ASSERT_GE(child, 0);
    ASSERT_TRUE(oxatest::WaitChild(child).exited);
    EXPECT_EQ(Timeline(), std::vector<std::string>{Line(t0 + 10 * kMs, "unplug")});
    EXPECT_TRUE(g_hooks.empty());
    OxaPlatSleepMicroseconds(20000);
    EXPECT_EQ(g_hooks, std::vector<u64>{t0 + 20 * kMs});
    EXPECT_EQ(Timeline(),
              (std::vector<std::string>{Line(t0 + 10 * kMs, "unplug"), "hook ns=" + std::to_string(t0 + 20 * kMs),
                                        Line(t0 + 30 * kMs, "plug")}));
}

// With the request cost a loop that never sleeps reaches the event: it
// happens in the request that passes its time, at that time.
TEST_F(Events, HappenInRequestsWithTheRequestCost) {
    simhost::HostSpec setup = PresetHost("default");
    setup.requestCostNs = 1000;
    oxatest::Driver driver = OpenDriver(setup);
    simhost::EventSpec stall = Event("knob");
    stall.knob = "tx_stalled";
    stall.value = 1;
    const u64 at = simhost::VirtualClockNs() + 2 * kMs;
    ASSERT_TRUE(simhost::ScheduleEvent(host_, at, stall));
    u32 requests = 0;
    while (Timeline().empty() && requests < 5000) {
        driver.Config(kPort, 0);
        requests++;
    }
    EXPECT_EQ(Timeline(), std::vector<std::string>{Line(at, "knob tx_stalled=1")});
    EXPECT_GE(requests, 1990u);
    EXPECT_LE(requests, 2010u);
}

// Pulling the cable drops the link at that instant: ICR bit 2 and STATUS
// bit 1 clear; plugged back, the PHY negotiates again for its second.
TEST_F(Events, UnplugDropsTheLinkAndPlugNegotiatesAgain) {
    MapPort();
    SetRegister(kCtrl, Register(kCtrl) | kCtrlSetLinkUp);
    OxaPlatSleepMicroseconds(1100000);
    ASSERT_NE(Register(kStatus) & kStatusLinkUp, 0u);
    Register(kIcr);
    const u64 at = simhost::VirtualClockNs() + 500 * kMs;
    ASSERT_TRUE(simhost::ScheduleEvent(host_, at, Event("unplug")));
    OxaPlatSleepMicroseconds(499000);
    EXPECT_EQ(Register(kIcr) & kIcrLinkChange, 0u);
    EXPECT_NE(Register(kStatus) & kStatusLinkUp, 0u);
    OxaPlatSleepMicroseconds(2000);
    EXPECT_EQ(Timeline(), std::vector<std::string>{Line(at, "unplug")});
    EXPECT_NE(Register(kIcr) & kIcrLinkChange, 0u);
    EXPECT_EQ(Register(kStatus) & kStatusLinkUp, 0u);

    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs(), Event("plug")));
    OxaPlatSleepMicroseconds(900000);
    EXPECT_EQ(Register(kStatus) & kStatusLinkUp, 0u);
    OxaPlatSleepMicroseconds(200000);
    EXPECT_NE(Register(kStatus) & kStatusLinkUp, 0u);
    EXPECT_NE(Register(kIcr) & kIcrLinkChange, 0u);
}

// On a 10-gigabit port the fiber partner goes with the cable; plugged
// back, the link trains again before it is up.
TEST_F(Events, TengigPortLosesAndRegainsItsPartner) {
    MakeHost(PresetHost("zrn"));
    const u32 kLinks = 0x042A4;
    const u32 kLinksUp = 1u << 30;
    auto linkUp = [this, kLinks, kLinksUp]() {
        u32 links = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, kPort, 0, kLinks, 4, &links));
        return (links & kLinksUp) != 0;
    };
    OxaPlatSleepMicroseconds(20000);
    ASSERT_TRUE(linkUp());
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs() + 5 * kMs, Event("unplug")));
    OxaPlatSleepMicroseconds(4000);
    EXPECT_TRUE(linkUp());
    OxaPlatSleepMicroseconds(2000);
    EXPECT_FALSE(linkUp());
    ASSERT_TRUE(simhost::ScheduleEvent(host_, simhost::VirtualClockNs(), Event("plug")));
    OxaPlatSleepMicroseconds(1000);
    EXPECT_FALSE(linkUp());
    OxaPlatSleepMicroseconds(20000);
    EXPECT_TRUE(linkUp());
}

// host.json's events and a port's link flaps are on the list from the
// start; the run-time list refuses what no port can take.
TEST_F(Events, HostFileRowsAndLinkFlaps) {
    simhost::HostSpec setup = PresetHost("default");
    simhost::EventSpec inject = Event("inject");
    inject.atMs = 5;
    inject.bytes = std::vector<uint8_t>(60, 0xA5);
    setup.events.push_back(inject);
    simhost::LinkFlapSpec flap;
    flap.atMs = 100;
    flap.downMs = 50;
    flap.count = 2;
    flap.periodMs = 200;
    setup.devices.at(0).linkFlaps.push_back(flap);
    MakeHost(setup);
    OxaPlatSleepMicroseconds(1000000);
    const u64 start = simhost::kInitialClockNs;
    EXPECT_EQ(Timeline(), (std::vector<std::string>{
                              Line(start + 5 * kMs, "inject length=60 not taken"),
                              Line(start + 100 * kMs, "flap down_ms=50"),
                              Line(start + 150 * kMs, "plug"),
                              Line(start + 300 * kMs, "flap down_ms=50"),
                              Line(start + 350 * kMs, "plug"),
                          }));

    std::string why;
    EXPECT_FALSE(simhost::ScheduleEvent(host_, 0, Event("unplug", "0000:09:00.0"), &why));
    EXPECT_EQ(why, "no function at 0000:09:00.0");
    EXPECT_FALSE(simhost::ScheduleEvent(host_, 0, Event("deliver"), &why));
    EXPECT_EQ(why, "\"deliver\" is no event");
    simhost::EventSpec knob = Event("knob");
    knob.knob = "no_such_knob";
    EXPECT_FALSE(simhost::ScheduleEvent(host_, 0, knob, &why));
    EXPECT_EQ(why, "\"no_such_knob\" is no knob of the function's model");
}

}  // namespace
