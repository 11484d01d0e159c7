// Tarvolin on the zqa, zqf, zqb and zqwlan presets: every port in the
// table with its station address, the Wake-on-LAN settings written to
// their words with the checksum kept, -E, -BLINK, and a flash image saved
// and written back on the families with a flash.
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using oxatest::Contains;

// Runs the real program against simulated hosts and judges it by exit code, printed text, EEPROM
// and flash files, and the register trace. Each test walks the preset table: it builds a host,
// runs the program several times on it, and rereads the files between runs. State carries over
// from run to run through the host directory, so the order of the steps matters. TearDown and
// SetUp are called by hand to separate one preset from the next.
class OlderFamiliesTarvolin : public oxatest::HostTest {
protected:
    // Machine and release are overridden after the preset is loaded, so that the simulated kernel
    // matches the word size of the test build.
    void Make(const std::string& preset) {
        simhost::HostSpec setup = oxatest::PresetHost(preset);
        setup.machine = oxatest::TreeMachine();
        setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
        MakeHost(setup);
    }
    // The working directory is work_, so a bare name given to -FILE lands where WorkFile looks for
    // it.
    oxatest::RunResult Tarvolin(const std::vector<std::string>& args) {
        oxatest::ProgramRun run;
        run.program = oxatest::TarvolinName();
        run.args = args;
        run.host = host_;
        run.workDir = work_.Path();
        return oxatest::Run(run);
    }
    std::vector<u16> Words(const std::string& file) { return oxatest::ReadWords(host_ + "/" + file); }
    // Adds words 0 to 0x3F modulo 0x10000, the stored checksum word included, so an intact image
    // gives OXA_NVM_SUM. The caller must pass at least 0x40 words.
    static u16 Sum(const std::vector<u16>& words) {
        u16 sum = 0;
        for (u32 i = 0; i < 0x40; ++i) {
            sum = static_cast<u16>(sum + words[i]);
        }
        return sum;
    }
    std::string WorkFile(const std::string& name) const { return work_.Path() + "/" + name; }
    oxatest::TempDir work_{"olderwork"};
};

// Entry i of addresses belongs to port i + 1. Repeats are expected values: port 3 of zqf shows the
// same address as port 1.
const struct {
    const char* preset;
    const char* slot;  // port 1
    std::vector<const char*> addresses;
    bool flash;  // port 1 has a flash with PXE
} kPresets[] = {
    {"zqa", "0000:02:01.0", {"001122334456"}, true},
    {"zqf", "0000:02:01.0", {"001122334456", "001122334457", "001122334456"}, true},
    {"zqb", "0000:02:01.0", {"001122334456", "001122334456"}, true},
    {"zqwlan", "0000:05:00.0", {"001122334456", "001122334457", "001122334456"}, false},
};

TEST_F(OlderFamiliesTarvolin, PortsWakeOnLanListingAndBlink) {
    for (const auto& p : kPresets) {
        SCOPED_TRACE(p.preset);
        Make(p.preset);
        auto run = Tarvolin({});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (size_t i = 0; i < p.addresses.size(); ++i) {
            const std::string row = "  " + std::to_string(i + 1) + "   " + p.addresses[i] + "   Gigabit";
            EXPECT_TRUE(Contains(run.output, row)) << row << "\n" << run.output;
        }
        if (p.flash) {
            EXPECT_TRUE(Contains(run.output, "PXE,")) << run.output;
        }

        // Taken after the plain listing, because the port scan can itself correct EEPROM words;
        // such changes must not count as written by -WOLE.
        const std::vector<u16> before = Words("eeprom-0.bin");
        run = Tarvolin({"-NIC=1", "-WOLE"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "Wake On LAN for port 1...Success")) << run.output;
        std::vector<u16> after = Words("eeprom-0.bin");
        EXPECT_EQ(Sum(after), OXA_NVM_SUM);
        std::vector<u32> changed;
        // Stops short of 0x3F, the checksum word, so that a renewed checksum alone does not pass
        // for a changed setting.
        for (u32 i = 0; i < 0x3F; ++i) {
            if (after[i] != before[i]) {
                changed.push_back(i);
            }
        }
        EXPECT_FALSE(changed.empty()) << "the settings were written";
        for (u32 i = 0x40; i < before.size(); ++i) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
        run = Tarvolin({"-NIC=1", "-WOLD"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        after = Words("eeprom-0.bin");
        EXPECT_EQ(Sum(after), OXA_NVM_SUM);

        run = Tarvolin({"-E"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, p.addresses[0])) << run.output;

        run = Tarvolin({"-NIC=1", "-BLINK"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "The LED on port 1 is now blinking")) << run.output;
        // LEDCTL is left as the port had it.
        const std::vector<std::string> ledctl = Trace("model " + std::string(p.slot) + " ledctl=");
        // back() on an empty vector is undefined, so the test must end here if no LEDCTL line was
        // traced.
        ASSERT_FALSE(ledctl.empty());
        // Only the last traced value counts, since blinking may write others before it.
        EXPECT_TRUE(Contains(ledctl.back(), "ledctl=0x07060302 ")) << ledctl.back();
        // The closing SetUp pairs with the TearDown the framework runs after the test body.
        TearDown();
        SetUp();
    }
}

TEST_F(OlderFamiliesTarvolin, FlashImageSavedAndWrittenBack) {
    for (const auto& p : kPresets) {
        if (!p.flash) {
            continue;
        }
        SCOPED_TRACE(p.preset);
        Make(p.preset);
        // work_ outlives the manual TearDown, so an image from the previous preset would still be
        // there and could hide a save that wrote nothing.
        std::remove(WorkFile("saved.img").c_str());
        auto run = Tarvolin({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<u8> saved = oxatest::ReadBytes(WorkFile("saved.img"));
        std::vector<u8> flash = oxatest::ReadBytes(host_ + "/flash-0.bin");
        // An empty image would match the empty range compared next.
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(std::vector<u8>(flash.begin(), flash.begin() + saved.size()), saved);
        // Spoil the part, then write the image back.
        for (u32 i = 0; i < 64; ++i) {
            // Without this damage the final comparison would pass even if the restore wrote
            // nothing.
            flash[i] = 0xFF;
        }
        oxatest::WriteBytes(host_ + "/flash-0.bin", flash);
        run = Tarvolin({"-NIC=1", "-RESTOREIMAGE", "-FILE=saved.img", "-QUIET"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Read again from the host, as the vector still holds the spoiled bytes.
        flash = oxatest::ReadBytes(host_ + "/flash-0.bin");
        EXPECT_EQ(std::vector<u8>(flash.begin(), flash.begin() + saved.size()), saved);
        TearDown();
        SetUp();
    }
}

}  // namespace
