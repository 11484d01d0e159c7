// Locks the firmware keeps: a write or an LED blink that cannot take the
// lock guarding its part fails within one bound of that lock, says so,
// and leaves the part as it was.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using oxatest::Contains;

class FirmwareLocksTest : public oxatest::HostTest {};

TEST_F(FirmwareLocksTest, ARunThatCannotTakeTheLockFailsInOneBound) {
    const struct {
        const char* preset;
        std::function<void(simhost::GigabitFaultSpec&)> knob;
        std::vector<std::string> args;
        int exitCode;
        const char* message;  // "": the exit code says it
        const char* part;     // the chip image that stays as it was
    } cases[] = {
        {"default",
         [](simhost::GigabitFaultSpec& f) { f.firmwareHoldsSmbi = true; },
         {"-NIC=1", "-WOLE"},
         6,
         "Enabling Wake On LAN for port 1...EEPROM write failed",
         "eeprom-01-00.bin"},
        {"qsh",
         [](simhost::GigabitFaultSpec& f) { f.firmwareHoldsMdio = true; },
         {"-NIC=1", "-BLINK"},
         1,
         "",
         "platform.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        simhost::HostSpec setup = oxatest::PresetHost(c.preset);
        setup.machine = oxatest::TreeMachine();
        setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
        for (simhost::DeviceSpec& device : setup.devices) {
            c.knob(device.gigabitFaults);
        }
        MakeHost(setup);
        const std::vector<uint8_t> before = oxatest::ReadBytes(HostFile(c.part));
        ASSERT_FALSE(before.empty());
        const uint64_t start = State().clockNs;
        const auto run = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), c.args, host_);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
        EXPECT_FALSE(Contains(run.output, "Success")) << run.output;
        // The stop of the adapter and the lock's own waits, not one wait per access.
        EXPECT_LT((State().clockNs - start) / 1000000u, 20000u);
        EXPECT_EQ(oxatest::ReadBytes(HostFile(c.part)), before);
    }
}

}  // namespace
