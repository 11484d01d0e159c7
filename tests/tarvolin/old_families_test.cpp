// Tarvolin on the presets of the oldest gigabit families: one zqc fiber
// port, and a copper and a fiber port of the zqd and of the zqe, each with
// its own 64-word Microwire EEPROM and 64 KB parallel flash holding PXE.
#include "tests/tarvolin/zqj_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using oxatest::Contains;

class OldFamiliesTarvolin : public oxatest::HostTest {
protected:
    void MakePreset(const char* name) {
        simhost::HostSpec setup = oxatest::PresetHost(name);
        setup.machine = oxatest::TreeMachine();
        setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
        MakeHost(setup);
    }
    oxatest::RunResult Run(const std::vector<std::string>& args) {
        return oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), args, host_);
    }
    std::vector<uint16_t> Words(const char* file = "eeprom-01-00.bin") const {
        return oxatest::ReadWords(host_ + "/" + file);
    }
};

// The port table: every port with its station address, the zqd and zqe
// ports with the PXE image in their flash (the zqd by word 0x0F, the zqe by
// the ROM signature); the zqc's flash is not one Tarvolin takes. -E lists
// the addresses alone.
TEST_F(OldFamiliesTarvolin, PortTableAndAddresses) {
    const struct {
        const char* preset;
        std::vector<std::string> lines;
    } cases[] = {
        {"zqc", {"  1   001122334456   Gigabit N/A FLASH Error (C86E3000)\n"}},
        {"zqd",
         {"  1   001122334456   Gigabit N/A PXE,\b"
          "                               1.3.02\n",
          "  2   001122334458   Gigabit N/A PXE,\b"
          "                               1.3.02\n"}},
        {"zqe",
         {"  1   001122334456   Gigabit NO  PXE,\b"
          "                               1.3.02\n",
          "  2   001122334458   Gigabit N/A PXE,\b"
          "                               1.3.02\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        MakePreset(c.preset);
        const auto run = Run({});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(Contains(run.output, line)) << run.output;
        }
        const auto list = Run({"-E"});
        EXPECT_EQ(list.exitCode, 0) << list.output;
        EXPECT_TRUE(Contains(list.output, "001122334456")) << list.output;
        EXPECT_EQ(Contains(list.output, "001122334458"), c.lines.size() == 2) << list.output;
        TearDown();
        SetUp();
    }
}

// A PXE setting on the zqc changes its setup word and the checksum only.
TEST_F(OldFamiliesTarvolin, PxeSettingKeepsTheChecksum) {
    MakePreset("zqc");
    const std::vector<uint16_t> before = Words();
    const auto run = Run({"-NIC=1", "-MSD"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint16_t> after = Words();
    ASSERT_EQ(after.size(), before.size());
    for (uint32_t i = 0; i < after.size(); i++) {
        if (i != 0x30 && i != 0x3F) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_NE(after[0x30], before[0x30]);
    EXPECT_EQ(tarvtest::ChecksumSum(after), OXA_NVM_SUM);
}

// The EEPROM settings these families take: each changes its own word and
// the checksum only, and words 0x00-0x3F still add up to 0xBABA.
TEST_F(OldFamiliesTarvolin, SettingsChangeTheirWordsAndTheChecksum) {
    const struct {
        const char* preset;
        std::vector<std::string> args;
        const char* message;
        uint32_t word;
        uint16_t value;
    } cases[] = {
        {"zqd", {"-NIC=1", "-FLASHDISABLE"}, "Disabling boot ROM on port 1...Success", 0x0F, 0x3100},
        {"zqd", {"-NIC=1", "-MSD"}, "Disabling Control-S Setup message for NIC 1...done", 0x30, 0x0000},
        {"zqe", {"-NIC=1", "-WOLE"}, "Enabling Wake On LAN for port 1...Success", 0x0F, 0xB004},
        {"zqe", {"-NIC=1", "-MSD"}, "Disabling Control-S Setup message for NIC 1...done", 0x30, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.args[1]);
        MakePreset(c.preset);
        const std::vector<uint16_t> before = Words();
        const std::vector<uint16_t> other = Words("eeprom-02-00.bin");
        const auto run = Run(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
        const std::vector<uint16_t> after = Words();
        ASSERT_EQ(after.size(), 64u);
        for (uint32_t i = 0; i < after.size(); i++) {
            if (i != c.word && i != 0x3F) {
                EXPECT_EQ(after[i], before[i]) << i;
            }
        }
        EXPECT_EQ(after[c.word], c.value);
        EXPECT_EQ(tarvtest::ChecksumSum(after), OXA_NVM_SUM);
        EXPECT_EQ(Words("eeprom-02-00.bin"), other) << "the other port's part";
        TearDown();
        SetUp();
    }
}

// The zqe keeps no disable bit: the flash state is the ROM signature, and
// disabling the boot ROM rewrites the parallel flash with the signature
// cleared and the image otherwise as it was; enabling puts it back.
TEST_F(OldFamiliesTarvolin, ZqeFlashStateIsTheSignature) {
    MakePreset("zqe");
    const std::string before = oxatest::ReadFile(HostFile("flash-01-00.bin"));
    ASSERT_EQ(before.substr(0, 2), std::string("\x55\xAA", 2));
    auto run = Run({"-NIC=1", "-FLASHDISABLE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "  1   001122334456   Gigabit NO  FLASH Disabled\n")) << run.output;
    std::string after = oxatest::ReadFile(HostFile("flash-01-00.bin"));
    EXPECT_EQ(after.substr(0, 2), std::string("\0\0", 2));
    EXPECT_TRUE(after.substr(2) == before.substr(2));
    run = Run({"-NIC=1", "-FLASHENABLE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(oxatest::ReadFile(HostFile("flash-01-00.bin")) == before);
}

// A flash image saved and written back reads back equal on the parallel
// flash of the zqd and zqe ports; the zqc's flash is not one Tarvolin
// writes.
TEST_F(OldFamiliesTarvolin, FlashImageSavedAndRestored) {
    for (const char* preset : {"zqd", "zqe"}) {
        SCOPED_TRACE(preset);
        MakePreset(preset);
        oxatest::TempDir work("oldfam");
        const std::string image = work.Path() + "/port1.img";
        auto run = Run({"-NIC=1", "-SAVEIMAGE", "-FILE=" + image});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "Saving flash firmware image on port 1 to file " + image + "...saved"))
            << run.output;
        const std::string saved = oxatest::ReadFile(image);
        ASSERT_EQ(saved.size(), 65536u);
        EXPECT_TRUE(saved == oxatest::ReadFile(HostFile("flash-01-00.bin")));
        // The flash erased but for the ROM signature (the zqe's flash
        // state), then the saved image written back.
        oxatest::WriteFile(HostFile("flash-01-00.bin"), "\x55\xAA" + std::string(saved.size() - 2, '\xFF'));
        oxatest::ProgramRun restore;
        restore.program = oxatest::TarvolinName();
        restore.args = {"-NIC=1", "-RESTOREIMAGE", "-FILE=" + image};
        restore.host = host_;
        restore.input = "N\nY\n";
        restore.workDir = work.Path();
        run = oxatest::Run(restore);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "Flash update successful")) << run.output;
        EXPECT_TRUE(oxatest::ReadFile(HostFile("flash-01-00.bin")) == saved);
        TearDown();
        SetUp();
    }
    MakePreset("zqc");
    oxatest::TempDir work("oldfam");
    const std::string image = work.Path() + "/port1.img";
    Run({"-NIC=1", "-SAVEIMAGE", "-FILE=" + image});
    const auto run = Run({"-NIC=1", "-RESTOREIMAGE", "-FILE=" + image});
    EXPECT_TRUE(Contains(run.output, "Flash is unsupported on port 1")) << run.output;
}

// -BLINK on the zqe copper port: the LED pin changes every 500 ms for the
// blink time, off first, and LEDCTL is written back as it was.
TEST_F(OldFamiliesTarvolin, BlinkTogglesTheLedPin) {
    MakePreset("zqe");
    const auto run = Run({"-NIC=1", "-BLINK"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> pins = Trace("model 0000:01:00.0 swdpin0=");
    ASSERT_EQ(pins.size(), 20u);
    const uint64_t first = oxatest::TraceMicroseconds(pins[0]);
    for (size_t k = 0; k < pins.size(); k++) {
        const uint64_t us = oxatest::TraceMicroseconds(pins[k]);
        EXPECT_EQ(us - first, 500000u * k) << pins[k];
        EXPECT_TRUE(Contains(pins[k], k % 2 == 0 ? "swdpin0=1 " : "swdpin0=0 ")) << pins[k];
    }
    const std::vector<std::string> ledctl = Trace("model 0000:01:00.0 ledctl=");
    ASSERT_FALSE(ledctl.empty());
    EXPECT_TRUE(Contains(ledctl.back(), "ledctl=0x07060302 ")) << ledctl.back();
}

}  // namespace
