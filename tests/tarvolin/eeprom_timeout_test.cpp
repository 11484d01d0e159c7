// A port whose EEPROM read engine never completes: the first read that
// times out is reported, and the port's EEPROM is then taken as failed for
// the rest of the run instead of being polled out word after word.
#include "tests/tarvolin/zqj_host.h"

namespace {

using oxatest::Contains;
using tarvtest::Zqj;
using tarvtest::ZqjHost;

class EepromTimeoutTest : public oxatest::HostTest {};

TEST_F(EepromTimeoutTest, ListingOfAPortWhoseReadsTimeOutEndsQuickly) {
    simhost::HostSpec setup = ZqjHost(Zqj());
    setup.devices[0].gigabitFaults.eerdNeverCompletes = true;
    MakeHost(setup);
    const uint64_t start = State().clockNs;
    const auto run = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {}, host_);
    const uint64_t spentMs = (State().clockNs - start) / 1000000u;
    EXPECT_TRUE(Contains(run.output, "  1   001B21000001   Gigabit")) << run.output;
    // One read's bound (100,000 polls 5 us apart), not one per word.
    EXPECT_LT(spentMs, 5000u);
}

}  // namespace

namespace {

// The integrated LAN's NVM lives in the platform flash: a controller another
// user holds busy fails the first access after one bound, and the port's NVM
// is then taken as failed instead of each word waiting out its own bound.
// (One preset: the bound alone is ten million polls.)
TEST_F(EepromTimeoutTest, ListingBesideABusyPlatformFlashEndsInOneBound) {
    simhost::HostSpec setup = oxatest::PresetHost("vrb");
    setup.machine = oxatest::TreeMachine();
    setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
    setup.devices[0].gigabitFaults.hubBusyUs = 100000000;
    MakeHost(setup);
    const uint64_t start = State().clockNs;
    const auto run = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {}, host_);
    EXPECT_TRUE(Contains(run.output, "  1   001B21000019   Gigabit")) << run.output;
    EXPECT_LT((State().clockNs - start) / 1000000000u, 30u);
}

}  // namespace

namespace {

// A hand-clocked EEPROM stuck busy after its first write: the write's
// status wait times out once, the pass ends there with the system's
// message and code, and the part keeps every word (the write it started
// never lands). Bounded in virtual time and in wall time: the part is not
// polled out again for every word that follows.
TEST_F(EepromTimeoutTest, StuckHandClockedPartEndsThePassAtItsFirstTimeOut) {
    for (const char* preset : {"zqb", "zqa", "zqf", "sena"}) {
        SCOPED_TRACE(preset);
        TearDown();
        SetUp();
        simhost::HostSpec setup = oxatest::PresetHost(preset);
        setup.machine = oxatest::TreeMachine();
        for (simhost::DeviceSpec& d : setup.devices) {
            d.eepromFaults.stuckBusy = true;
        }
        MakeHost(setup);
        const std::vector<uint8_t> before = oxatest::ReadBytes(HostFile(setup.devices[0].eeprom));
        const uint64_t start = State().clockNs;
        const time_t wallStart = time(nullptr);
        const auto run = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {"-NIC=1", "-WOLE"}, host_);
        EXPECT_EQ(run.exitCode, 6) << run.output;
        EXPECT_TRUE(Contains(run.output, "Enabling Wake On LAN for port 1...EEPROM write failed")) << run.output;
        EXPECT_EQ(oxatest::ReadBytes(HostFile(setup.devices[0].eeprom)), before);
        EXPECT_LT((State().clockNs - start) / 1000000000u, 10u);
        EXPECT_LT(time(nullptr) - wallStart, 20);
    }
}

}  // namespace
