// The boot utility end to end on a 10/100 port: the port row, PXE, flash
// and Wake-on-LAN options on 64- and 256-word parts, saving, updating and
// restoring the parallel flash, and the LED blink.
#include "simhost/flbbuilder.h"
#include "tests/sena/sena_host.h"

namespace {

using oxatest::Contains;
using oxatest::TraceMicroseconds;
using senatest::Image;

class SenaTarvolin : public senatest::SenaHostTest {
protected:
    // PXE 1.3.2 flashed with its capabilities (word 0x33), the image at the
    // start of the flash.
    void StartFlashed(u32 words, const std::map<u32, u16>& set = {}) {
        std::map<u32, u16> all = {{0x33, 0x4007}};
        all.insert(set.begin(), set.end());
        Start([&](simhost::DeviceSpec& d) {
            d.eepromWords = words;
            d.eepromBytes = {senatest::Run(Image(words, all))};
            simhost::ByteRun rom;
            rom.bytes = flbtest::PxeRom(1, 3, 2, 0x1229);
            d.flashContent = {rom};
        });
    }
    oxatest::RunResult Tarvolin(const std::vector<std::string>& args, const std::string& input = "") {
        oxatest::ProgramRun run;
        run.program = oxatest::TarvolinName();
        run.args = args;
        run.host = host_;
        run.input = input;
        run.workDir = work_.Path();
        return oxatest::Run(run);
    }
    std::string WorkFile(const std::string& name) const { return work_.Path() + "/" + name; }
    oxatest::TempDir work_{"senawork"};
};

TEST_F(SenaTarvolin, ThePortRow) {
    Start();
    const auto run = Tarvolin({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "\n  1   001122334466   10/100  NO ")) << run.output;
}

TEST_F(SenaTarvolin, PxeAndFlashOptionsKeepTheChecksumInTheLastWord) {
    struct {
        std::vector<std::string> args;
        u32 word;
        u16 before;
        u16 after;
    } cases[] = {
        {{"-NIC=1", "-STE"}, 0x31, 0x0805, 0x0804},
        {{"-NIC=1", "-FD"}, 0x0A, 0x0000, 0x0800},
        {{"-NIC=1", "-FE"}, 0x0A, 0x0800, 0x0000},
    };
    for (u32 words : {64u, 256u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << words << " " << c.args[1]);
            StartFlashed(words, {{c.word, c.before}});
            const auto run = Tarvolin(c.args);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            const std::vector<u16> after = Words();
            EXPECT_EQ(after[c.word], c.after);
            EXPECT_EQ(Sum(after), OXA_NVM_SUM);
        }
    }
}

TEST_F(SenaTarvolin, WakeOnLanBothWays) {
    StartFlashed(256);
    auto run = Tarvolin({"-NIC=1", "-WOLE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "10/100  YES")) << run.output;
    EXPECT_EQ(Sum(Words()), OXA_NVM_SUM);
    run = Tarvolin({"-NIC=1", "-WOLD"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "10/100  NO")) << run.output;
    EXPECT_EQ(Sum(Words()), OXA_NVM_SUM);
}

TEST_F(SenaTarvolin, SaveUpdateAndRestoreTheParallelFlash) {
    StartFlashed(256);
    std::vector<u8> flash = FlashBytes();
    flash[0x9000] = 0x42;  // beyond the image, inside the mapped 64 KB
    oxatest::WriteBytes(HostFile("flash-02-00.bin"), flash);
    auto run = Tarvolin({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(oxatest::ReadBytes(WorkFile("saved.img")), std::vector<u8>(flash.begin(), flash.begin() + 0x10000));

    const flbtest::Bytes rom = flbtest::PxeRom(1, 4, 7, 0x1229);
    oxatest::WriteBytes(WorkFile("BOOTIMG.FLB"),
                        flbtest::Concat({flbtest::ComboRulesRecord({}),
                                         flbtest::FlbPlusRecord(flbtest::kPxe, {1, 4, 7}, {0x1229}, rom, "pxe.lom")}));
    run = Tarvolin({"-NIC=1", "-UPDATE=PXE", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    flash = FlashBytes();
    EXPECT_EQ(std::vector<u8>(flash.begin(), flash.begin() + rom.size()), rom);

    run = Tarvolin({"-NIC=1", "-RESTOREIMAGE", "-FILE=saved.img", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    flash = FlashBytes();
    EXPECT_EQ(std::vector<u8>(flash.begin(), flash.begin() + 0x10000), oxatest::ReadBytes(WorkFile("saved.img")));
}

TEST_F(SenaTarvolin, BlinkTogglesThePhyLedInVirtualTime) {
    Start();
    const auto run = Tarvolin({"-NIC=1", "-BLINK"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> leds = ModelLines("phy led register=27");
    ASSERT_GE(leds.size(), 4u);
    // Off and on in turn, the interval apart in virtual time, and off at the end.
    for (size_t i = 0; i + 1 < leds.size(); i++) {
        EXPECT_NE(leds[i].find(i % 2 == 0 ? "value=0x0005" : "value=0x0004"), std::string::npos) << leds[i];
        EXPECT_GT(TraceMicroseconds(leds[i + 1]), TraceMicroseconds(leds[i]));
    }
    EXPECT_NE(leds.back().find("value=0x0005"), std::string::npos) << leds.back();
}

}  // namespace
