// A port whose controller family has no EEPROM code of its own: its word
// writes reach nothing, so an option that writes EEPROM words must fail
// there, never report success over an unchanged part.
#include "tests/tarvolin/zqj_host.h"

namespace {

using oxatest::Contains;
using tarvtest::Zqj;
using tarvtest::ZqjTest;

class NvmUnsupportedTest : public ZqjTest {};

TEST_F(NvmUnsupportedTest, WakeOnLanWriteOnAFamilyWithoutEepromCodeFails) {
    Make(Zqj({{0x24, 0x0000}}, 1, 0x10C9));
    const auto before = Words();
    const auto run = Run({"-NIC=1", "-WOLE"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_FALSE(Contains(run.output, "Wake On LAN for port 1...Success")) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nEnabling Wake On LAN for port 1...EEPROM write failed\n")) << run.output;
    EXPECT_EQ(Words(), before);
}

}  // namespace
