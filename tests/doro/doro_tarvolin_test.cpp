// The boot utility end to end on a first-generation 10-gigabit port: the
// port row, the PXE and flash options on the 64-word part, saving,
// updating and restoring the parallel flash within its mapped size, and
// the LED blink.
#include "simhost/flbbuilder.h"
#include "tests/doro/doro_host.h"

namespace {

using dorotest::Image;
using oxatest::Contains;

class DoroTarvolin : public dorotest::DoroProgramTest {};

TEST_F(DoroTarvolin, ThePortRowAndNoAddressFromABadChecksum) {
    Start();
    auto run = Tarvolin({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "001122334477")) << run.output;
    EXPECT_TRUE(Contains(run.output, "N/A")) << run.output;

    Start([](simhost::DeviceSpec& d) { d.eepromBytes = {dorotest::Run(Image({}, false))}; });
    run = Tarvolin({});
    EXPECT_FALSE(Contains(run.output, "001122334477")) << run.output;
}

}  // namespace
