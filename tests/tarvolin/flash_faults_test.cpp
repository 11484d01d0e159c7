// The flash part's fault knobs against a restore of a saved image: the
// erase that never finishes, the erase and the programming that change
// nothing, a part that ignores every change. Each run fails with the
// system's message and exit code, and the flash is as the update left it.
#include "tests/tarvolin/flb_host.h"

namespace {

using namespace flbtest;
using oxatest::Contains;
using tarvtest::Word;

const std::vector<Word> kFlashedPort = {{0x33, 0x4003}, {0x30, 0x0120}, {0x0B, 0x115E}, {0x0C, 0x8086}, {0x0D, 0x105E}};

class FlashFaultsTest : public FlbTest {
protected:
    void MakeWith(const simhost::ChipFaultSpec& faults) {
        simhost::HostSpec setup = tarvtest::ZqjHost(Port(kFlashedPort));
        for (simhost::DeviceSpec& d : setup.devices) {
            d.flashFaults = faults;
        }
        MakeHost(setup);
    }
};

// Each knob on a restore over a flashed port. A part that stays busy once
// its erase started leaves the flash as the one erase it took left it
// (erased); an erase that changes nothing and a part that ignores every
// change leave the old image, which is never programmed over; programming
// that changes nothing leaves the flash erased. None of them ends in a
// success.
TEST_F(FlashFaultsTest, EveryFaultOfThePartFailsTheRestore) {
    const Bytes old = FlashWith(PxeRom(1, 3, 2));
    const Bytes erased(65536, 0xFF);
    const struct {
        const char* name;
        simhost::ChipFaultSpec faults;
        const Bytes* flash;
    } cases[] = {
        {"stuck_busy", {true, false, false, false}, &erased},
        {"fail_program", {false, true, false, false}, &erased},
        {"fail_erase", {false, false, true, false}, &old},
        {"write_protected", {false, false, false, true}, &old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeWith(c.faults);
        SetFlash(old);
        PutFile("saved.img", FlashWith(PxeRom(1, 4, 7)));
        simhost::ClearTrace(host_);
        const auto run = RunWith({"-NIC=1", "-RI", "-FILE=saved.img", "-QUIET"});
        EXPECT_EQ(run.exitCode, 4) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nFlash operation failed on port 1\n")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Flash update successful")) << run.output;
        EXPECT_TRUE(Flash() == *c.flash) << "flash starts " << std::hex << int(Flash()[0]) << " " << int(Flash()[1]);
        EXPECT_EQ(Words()[0x33], 0x4003) << "the preboot word changes only after a good write";
        if (c.faults.stuckBusy) {
            // The one erase the part took, then only refusals of the later ones.
            const auto erases = oxatest::TraceLines(host_, "model 0000:01:00.0 flash spi ERASE ");
            ASSERT_FALSE(erases.empty());
            EXPECT_FALSE(Contains(erases.front(), "refused")) << erases.front();
            for (size_t i = 1; i < erases.size(); i++) {
                EXPECT_TRUE(Contains(erases[i], "refused")) << erases[i];
            }
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
