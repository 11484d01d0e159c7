// The limit of the port table: with 16 ports opened, any location the scan
// did not get to draws the warning, whether or not an adapter module would
// have taken it; a system of exactly 16 ports draws none.
#include "tests/tarvolin/zqj_host.h"

namespace {

using oxatest::Contains;
using tarvtest::Zqj;
using tarvtest::ZqjSetup;
using tarvtest::ZqjTest;

class PortScanLimitTest : public ZqjTest {};

const char* const kWarning =
    "\nWARNING: This system has more network ports than Tarvolin can support (16)\nOperation continued\n";

TEST_F(PortScanLimitTest, WarningWhenLocationsAreLeftUnexamined) {
    const struct {
        const char* what;
        uint16_t lastVendor;  // the vendor of a 17th function; 0 for none
        uint16_t lastDevice;
        bool warned;
    } cases[] = {
        {"exactly 16 ports", 0, 0, false},
        {"a 17th supported port", 0x8086, 0x105E, true},
        {"a 17th function no module takes", 0x8086, 0x0001, true},
        {"a 17th function of another maker", 0x10EC, 0x8168, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZqjSetup many = Zqj();
        many.buses = 16;
        simhost::HostSpec setup = tarvtest::ZqjHost(many);
        if (c.lastVendor != 0) {
            simhost::DeviceSpec extra = setup.devices.back();
            extra.slot = "0000:20:00.0";
            extra.vendor = c.lastVendor;
            extra.device = c.lastDevice;
            extra.eeprom = "eeprom-20.bin";
            extra.flash = "flash-20.bin";
            extra.bars = {{{0xFD000000u, 0x20000}, {0xFD020000u, 0x20000}, {0x0000DC01u, 32}, {}, {}, {}}};
            setup.devices.push_back(extra);
        }
        MakeHost(setup);
        const auto run = Run({});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Contains(run.output, kWarning), c.warned) << run.output;
        EXPECT_TRUE(Contains(run.output, "\n 16   001B21000001   Gigabit ")) << run.output;
        EXPECT_FALSE(Contains(run.output, "\n 17 ")) << run.output;
        TearDown();
        SetUp();
    }
}

}  // namespace
