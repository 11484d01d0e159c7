// The flash part's fault knobs against a restore of a saved image: the
// erase that never finishes, the erase and the programming that change
// nothing. Each run fails with the system's message and exit code, and the
// flash is as the update left it.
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

// A part that stays busy once its erase started: the erase's status polls
// time out on every attempt, the update fails with the system's message
// and exit code, and the flash is left erased, as the one erase the part
// took left it.
TEST_F(FlashFaultsTest, EraseThatNeverFinishesFailsTheRestore) {
    simhost::ChipFaultSpec faults;
    faults.stuckBusy = true;
    MakeWith(faults);
    SetFlash(FlashWith(PxeRom(1, 3, 2)));
    PutFile("saved.img", FlashWith(PxeRom(1, 4, 7)));
    simhost::ClearTrace(host_);
    const auto run = RunWith({"-NIC=1", "-RI", "-FILE=saved.img", "-QUIET"});
    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nFlash operation failed on port 1\n")) << run.output;
    EXPECT_FALSE(Contains(run.output, "Flash update successful")) << run.output;
    EXPECT_EQ(Flash(), Bytes(65536, 0xFF));
    // The one erase the part took, then only refusals of the later ones.
    const auto erases = oxatest::TraceLines(host_, "model 0000:01:00.0 flash spi ERASE ");
    ASSERT_FALSE(erases.empty());
    EXPECT_FALSE(Contains(erases.front(), "refused")) << erases.front();
    for (size_t i = 1; i < erases.size(); i++) {
        EXPECT_TRUE(Contains(erases[i], "refused")) << erases[i];
    }
}

}  // namespace
