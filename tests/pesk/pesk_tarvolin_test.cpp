// The simulated Tarvolin on a host with a two-port cluster adapter: the
// port list, a PXE option's EEPROM word with the section-2 signature and
// checksum it brings, the Wake-on-LAN options it has no word for, and a
// flash save through the controller's reads.
#include "simhost/hostimpl.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using oxatest::Contains;

class PeskTarvolin : public oxatest::HostTest {
protected:
    // The pesk preset with its image from a layout; word 0x33 (inside section 2)
    // says PXE is flashed when pxe is set.
    void MakePesk(bool pxe) {
        std::vector<uint16_t> words = pesktest::Image(pesktest::ImageSpec());
        if (pxe) {
            words[0x33] = 0x4003;
            words[37 + 63] = pesktest::Section2Sum(words, 37);
        }
        simhost::HostSpec setup = oxatest::HostBuilder("pesk").Machine(oxatest::TreeMachine()).Setup();
        for (simhost::DeviceSpec& d : setup.devices) {
            d.eepromBytes = {oxatest::WordRun(words)};
        }
        MakeHost(setup);
    }
    oxatest::RunResult Tarvolin(const std::vector<std::string>& args) {
        return oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), args, host_);
    }
};

TEST_F(PeskTarvolin, ListsBothPorts) {
    MakePesk(false);
    const oxatest::RunResult run = Tarvolin({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // High byte first; port 2's last byte one more. No series, and a
    // family whose flash the utility does not map.
    EXPECT_TRUE(Contains(run.output, "  1   001B213C4D50   N/A     N/A FLASH Not Present")) << run.output;
    EXPECT_TRUE(Contains(run.output, "  2   001B213C4D51   N/A     N/A FLASH Not Present")) << run.output;
}

TEST_F(PeskTarvolin, PxeOptionUpdatesSectionTwo) {
    MakePesk(true);
    const std::vector<uint16_t> before = oxatest::ReadWords(HostFile("eeprom-02-00.bin"));
    simhost::ClearTrace(host_);
    const oxatest::RunResult run = Tarvolin({"-NIC=1", "-MSE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint16_t> after = oxatest::ReadWords(HostFile("eeprom-02-00.bin"));
    ASSERT_EQ(after.size(), before.size());
    std::vector<uint32_t> changed;
    for (uint32_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            changed.push_back(i);
        }
    }
    // The option's word and the checksum; the signature is written anew
    // with the value it had.
    EXPECT_EQ(changed, (std::vector<uint32_t>{0x30, 37 + 63}));
    EXPECT_EQ(after[37 + 63], pesktest::Section2Sum(after, 37));
    const std::vector<std::string> signature = oxatest::TraceLines(host_, "model 0000:02:00.0 eeprom write word=0x027");
    ASSERT_EQ(signature.size(), 1u);
    EXPECT_TRUE(Contains(signature[0], "value=0x5753"));
}

// The family keeps no Wake-on-LAN word: both options report it and leave
// the EEPROM as it was.
TEST_F(PeskTarvolin, WakeOnLanOptionsAreUnsupported) {
    for (const char* option : {"-WOLE", "-WOLD"}) {
        SCOPED_TRACE(option);
        MakePesk(false);
        const std::vector<uint16_t> before = oxatest::ReadWords(HostFile("eeprom-02-00.bin"));
        const oxatest::RunResult run = Tarvolin({"-NIC=1", option});
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_TRUE(Contains(run.output, "Unsupported feature")) << run.output;
        EXPECT_EQ(oxatest::ReadWords(HostFile("eeprom-02-00.bin")), before);
    }
}

// A flash controller that never comes back: the listing waits one bound
// per port's flash access and no more, in little wall time.
TEST_F(PeskTarvolin, ListingWithABusyFlashControllerStaysShort) {
    simhost::HostSpec setup = oxatest::HostBuilder("pesk").Machine(oxatest::TreeMachine()).Setup();
    for (simhost::DeviceSpec& d : setup.devices) {
        d.peskFaults.flashControllerBusy = true;
    }
    MakeHost(setup);
    const uint64_t start = simhost::ClockNs();
    const auto wallStart = std::chrono::steady_clock::now();
    const oxatest::RunResult run = Tarvolin({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "  2   001B213C4D51   N/A     N/A FLASH Not Present")) << run.output;
    EXPECT_LT(simhost::ClockNs() - start, 2 * 10000000000ull + 1000000000ull);
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(5));
}

TEST_F(PeskTarvolin, SaveImageReadsTheWholeFlash) {
    MakePesk(false);
    const std::string file = HostFile("saved.img");
    const oxatest::RunResult run = Tarvolin({"-NIC=2", "-SAVEIMAGE", "-FILE=" + file});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint8_t> saved = oxatest::ReadBytes(file);
    ASSERT_EQ(saved.size(), 0x100000u);
    EXPECT_EQ(saved, oxatest::ReadBytes(HostFile("flash-02-00.bin")));
    bool fastRead = false;
    for (const std::string& line : run.trace) {
        fastRead = fastRead || (Contains(line, "ioctl 0x801/21 ") && Contains(line, "value=0xb0"));
    }
    EXPECT_TRUE(fastRead);
}

}  // namespace
