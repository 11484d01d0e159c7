// A port whose EEPROM word writes reach nothing (the part drops them): an
// option that writes EEPROM words must fail there, never report success
// over an unchanged part.
#include "tests/tarvolin/zqj_host.h"

namespace {

using oxatest::Contains;
using tarvtest::Zqj;
using tarvtest::ZqjTest;

class NvmUnsupportedTest : public ZqjTest {};

TEST_F(NvmUnsupportedTest, WakeOnLanWriteThatReachesNothingFails) {
    simhost::HostSpec host = tarvtest::ZqjHost(Zqj({{0x24, 0x0000}}));
    host.devices[0].eepromUnwritableFrom = 0;
    MakeHost(host);
    const auto before = Words();
    const auto run = Run({"-NIC=1", "-WOLE"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_FALSE(Contains(run.output, "Wake On LAN for port 1...Success")) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nEnabling Wake On LAN for port 1...EEPROM write failed\n")) << run.output;
    EXPECT_EQ(Words(), before);
}

}  // namespace
