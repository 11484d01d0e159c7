// The boot utility end to end on a first-generation 10-gigabit port: the
// port row, the PXE and flash options on the 64-word part, saving,
// updating and restoring the parallel flash within its mapped size, and
// the LED blink.
#include "simhost/flbbuilder.h"
#include "tests/doro/doro_host.h"

namespace {

using dorotest::Image;
using oxatest::Contains;
using oxatest::TraceMicroseconds;

class DoroTarvolin : public dorotest::DoroProgramTest {
protected:
    // PXE flashed at the start of the part, its capabilities in word 0x33.
    void StartFlashed(const std::map<u32, u16>& set = {}, bool checksum = true) {
        std::map<u32, u16> all = {{0x33, 0x4007}};
        // Inserting into a map keeps keys that are already there, so a caller can add words but
        // cannot override word 0x33 through this parameter.
        all.insert(set.begin(), set.end());
        Start([&](simhost::DeviceSpec& d) {
            d.eepromBytes = {oxatest::WordRun(Image(all, checksum))};
            simhost::ByteRun rom;
            rom.bytes = flbtest::PxeRom(1, 3, 2, 0x1A48);
            d.flashContent = {rom};
        });
    }
};

TEST_F(DoroTarvolin, ThePortRowAndNoAddressFromABadChecksum) {
    Start();
    auto run = Tarvolin({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "001122334477")) << run.output;
    EXPECT_TRUE(Contains(run.output, "N/A")) << run.output;

    // The same image with a checksum that does not add up: the row must not show an address read
    // from it.
    Start([](simhost::DeviceSpec& d) { d.eepromBytes = {oxatest::WordRun(Image({}, false))}; });
    run = Tarvolin({});
    EXPECT_FALSE(Contains(run.output, "001122334477")) << run.output;
}

TEST_F(DoroTarvolin, PxeAndFlashOptionsKeepTheChecksumInWord63) {
    struct {
        std::vector<std::string> args;
        u32 word;
        u16 before;
        u16 after;
    } cases[] = {
        {{"-NIC=1", "-STE"}, 0x31, 0x0805, 0x0804},
        {{"-NIC=1", "-FD"}, 0x0F, 0x0400, 0x0500},
        {{"-NIC=1", "-FE"}, 0x0F, 0x0500, 0x0400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        StartFlashed({{c.word, c.before}});
        const auto run = Tarvolin(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<u16> after = Words();
        EXPECT_EQ(after[c.word], c.after);
        // The sum runs over the whole part, so a changed word must be balanced. When -FD adds
        // 0x100 to word 0x0F, word 63 has to fall by 0x100.
        EXPECT_EQ(Sum(after), OXA_NVM_SUM);
    }
}

TEST_F(DoroTarvolin, SaveUpdateAndRestoreWithinTheMappedSize) {
    struct {
        bool checksum;
        // The usable flash depends on the EEPROM checksum: 0x40000 bytes when it holds, only
        // 0x10000 when it does not.
        u32 mapped;
    } cases[] = {{true, 0x40000}, {false, 0x10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checksum);
        StartFlashed({}, c.checksum);
        // Removed so that the second pass cannot compare against the image saved by the first.
        std::remove(WorkFile("saved.img").c_str());
        std::vector<u8> flash = FlashBytes();
        // Two markers: 0x9000 lies inside both mapped sizes, 0x3F000 only inside the larger, so a
        // save of the wrong length or range shows.
        flash[0x9000] = 0x42;
        flash[0x3F000] = 0x43;
        oxatest::WriteBytes(HostFile("flash-03-00.bin"), flash);
        auto run = Tarvolin({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(oxatest::ReadBytes(WorkFile("saved.img")), std::vector<u8>(flash.begin(), flash.begin() + c.mapped));
        if (!c.checksum) {
            continue;
        }
        // Version 1.4.7 against the 1.3.2 that StartFlashed put in the flash. The update command
        // names no file, so the library has to lie in the work directory as BOOTIMG.FLB.
        const flbtest::Bytes rom = flbtest::PxeRom(1, 4, 7, 0x1A48);
        oxatest::WriteBytes(
            WorkFile("BOOTIMG.FLB"),
            flbtest::Concat({flbtest::ComboRulesRecord({}),
                             flbtest::FlbPlusRecord(flbtest::kPxe, {1, 4, 7}, {0x1A48}, rom, "pxe.lom")}));
        run = Tarvolin({"-NIC=1", "-UPDATE=PXE", "-QUIET"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        flash = FlashBytes();
        EXPECT_EQ(std::vector<u8>(flash.begin(), flash.begin() + rom.size()), rom);

        run = Tarvolin({"-NIC=1", "-RESTOREIMAGE", "-FILE=saved.img", "-QUIET"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        flash = FlashBytes();
        // Comparing the full mapped range shows that the old ROM is back and that the markers
        // survived both writes.
        EXPECT_EQ(std::vector<u8>(flash.begin(), flash.begin() + c.mapped), oxatest::ReadBytes(WorkFile("saved.img")));
    }
}

TEST_F(DoroTarvolin, BlinkTogglesTheLedBitInVirtualTime) {
    Start();
    const auto run = Tarvolin({"-NIC=1", "-BLINK"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> leds = ModelLines("led o");
    ASSERT_GE(leds.size(), 4u);
    // Even entries are off and odd ones on, each later than the one before. The loop stops one
    // short because it looks at the next entry; the last is checked on its own, since the LED must
    // end off.
    for (size_t i = 0; i + 1 < leds.size(); i++) {
        EXPECT_NE(leds[i].find(i % 2 == 0 ? "led off" : "led on"), std::string::npos) << leds[i];
        EXPECT_GT(TraceMicroseconds(leds[i + 1]), TraceMicroseconds(leds[i]));
    }
    EXPECT_NE(leds.back().find("led off"), std::string::npos) << leds.back();
}

}  // namespace
