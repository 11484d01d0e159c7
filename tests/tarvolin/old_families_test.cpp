// Tarvolin on the presets of the oldest gigabit families: one zqc fiber
// port, and a copper and a fiber port of the zqd and of the zqe, each with
// its own 64-word Microwire EEPROM and 64 KB parallel flash holding PXE.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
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

uint16_t Sum(const std::vector<uint16_t>& words) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 0x40 && i < words.size(); i++) {
        sum = static_cast<uint16_t>(sum + words[i]);
    }
    return sum;
}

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
    EXPECT_EQ(Sum(after), 0xBABA);
}

}  // namespace
