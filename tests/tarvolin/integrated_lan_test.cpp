// Tarvolin end to end on the integrated-LAN presets: the port list with the
// station address from the valid bank of the platform flash, Wake-on-LAN
// committed to the other bank and read back by the next run, the image
// saved byte for byte from the NVM region and a restore refused, and the
// LED blink through the PHY's LED register.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using oxatest::Contains;

constexpr uint32_t kRegion = 0x1000;  // the presets' NVM region: sectors 1 and 2
constexpr uint32_t kBankBytes = 0x1000;

class IntegratedLanTarvolin : public oxatest::HostTest {
protected:
    void Make(const char* preset, const std::function<void(simhost::HostSpec&)>& edit = {}) {
        simhost::HostSpec setup = oxatest::PresetHost(preset);
        if (edit) {
            edit(setup);
        }
        setup.machine = oxatest::TreeMachine();
        setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
        MakeHost(setup);
    }
    oxatest::RunResult Run(const std::vector<std::string>& args) {
        return oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), args, host_);
    }
    std::vector<uint8_t> Flash() { return oxatest::ReadBytes(HostFile("platform.bin")); }
    static uint16_t Word(const std::vector<uint8_t>& flash, uint32_t bank, uint32_t word) {
        const uint32_t at = kRegion + bank * kBankBytes + 2 * word;
        return static_cast<uint16_t>(flash[at] | flash[at + 1] << 8);
    }
    static uint16_t Sum(const std::vector<uint8_t>& flash, uint32_t bank) {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < 0x40; i++) {
            sum = static_cast<uint16_t>(sum + Word(flash, bank, i));
        }
        return sum;
    }
};

// -WOLE and -WOLD change the family's Wake-on-LAN word, commit it to the
// other bank with the checksum kept, and the next run reads it back.
TEST_F(IntegratedLanTarvolin, WakeOnLanCommittedToTheOtherBank) {
    const struct {
        const char* preset;
        uint32_t word;
        uint16_t bit;
    } cases[] = {{"vrb", 0x0A, 0x0004}, {"qsh", 0x1A, 0x0001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Make(c.preset);
        const auto list = Run({"-E"});
        EXPECT_EQ(list.exitCode, 0) << list.output;
        EXPECT_TRUE(Contains(list.output, "NIC= 1 MACAddress=001B21000019\n")) << list.output;
        EXPECT_TRUE(Contains(list.output, "001B21000019   Gigabit NO  LOM,")) << list.output;

        const auto enable = Run({"-NIC=1", "-WOLE"});
        EXPECT_EQ(enable.exitCode, 0) << enable.output;
        std::vector<uint8_t> flash = Flash();
        EXPECT_EQ(Word(flash, 1, c.word) & c.bit, c.bit);
        EXPECT_EQ(Sum(flash, 1), OXA_NVM_SUM);
        EXPECT_EQ(Word(flash, 1, 0x13) & 0xC000, 0x8000);
        EXPECT_EQ(flash[kRegion + 0x27], 0x00) << "bank 0 no longer valid";
        EXPECT_TRUE(Contains(Run({}).output, "001B21000019   Gigabit YES LOM,"));

        const auto disable = Run({"-NIC=1", "-WOLD"});
        EXPECT_EQ(disable.exitCode, 0) << disable.output;
        flash = Flash();
        EXPECT_EQ(Word(flash, 0, c.word) & c.bit, 0);
        EXPECT_EQ(Sum(flash, 0), OXA_NVM_SUM);
        EXPECT_EQ(flash[kRegion + kBankBytes + 0x27], 0x00) << "back to bank 0";
        EXPECT_TRUE(Contains(Run({}).output, "001B21000019   Gigabit NO  LOM,"));
    }
}

// -SAVEIMAGE writes the NVM region byte for byte; -RESTOREIMAGE of that
// file is refused and leaves the platform flash as it was.
TEST_F(IntegratedLanTarvolin, SaveImageIsTheRegionAndRestoreIsRefused) {
    Make("qsh");
    const std::string image = HostFile("lan.img");
    const auto save = Run({"-NIC=1", "-SAVEIMAGE", "-FILE=" + image});
    EXPECT_EQ(save.exitCode, 0) << save.output;
    const std::vector<uint8_t> flash = Flash();
    EXPECT_EQ(oxatest::ReadBytes(image),
              std::vector<uint8_t>(flash.begin() + kRegion, flash.begin() + kRegion + 2 * kBankBytes));
    const auto restore = Run({"-NIC=1", "-RESTOREIMAGE", "-FILE=" + image});
    EXPECT_NE(restore.exitCode, 0) << restore.output;
    EXPECT_EQ(Flash(), flash);
}

// -BLINK on the second Qsh generation, with the board's PHY and with a pqc
// PHY: the PHY identified from its page-0 registers at address 2, the reset,
// then the LED modes through PHY page 768 register 30 (address 1, the page
// written as 0), the statistics page 778 read there, and the run ends.
TEST_F(IntegratedLanTarvolin, BlinkDrivesThePhyLedRegister) {
    const struct {
        uint32_t phyId;  // 0: the model's own for the device
        const char* idHigh;
    } cases[] = {{0, "0x004d"}, {0x01540090, "0x0154"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idHigh);
        Make("qsh", [&c](simhost::HostSpec& setup) {
            if (c.phyId != 0) {
                setup.devices.at(0).phyId = c.phyId;
            }
        });
        const auto blink = Run({"-NIC=1", "-BLINK"});
        EXPECT_EQ(blink.exitCode, 0) << blink.output;
        EXPECT_TRUE(Contains(blink.output, "The LED on port 1 is now blinking")) << blink.output;
        EXPECT_FALSE(
            oxatest::TraceLines(host_, std::string("model 0000:00:19.0 mdic phy=2 reg=2 read ") + c.idHigh).empty());
        EXPECT_FALSE(oxatest::TraceLines(host_, "model 0000:00:19.0 mdic phy=1 reg=31 write 0x6140").empty())
            << "page 778, the statistics";
        const std::vector<std::string> phy = oxatest::TraceLines(host_, "model 0000:00:19.0 mdic phy=1 reg=30 write");
        ASSERT_GE(phy.size(), 4u);
        uint32_t changes = 0;
        for (size_t i = 1; i < phy.size(); i++) {
            changes += phy[i] != phy[i - 1] ? 1 : 0;
        }
        EXPECT_GE(changes, 3u) << "the LED register toggles";
        const std::vector<std::string> all = oxatest::TraceLines(host_, "model 0000:00:19.0 mdic ");
        bool paged = false;
        for (size_t i = 1; i < all.size(); i++) {
            if (all[i].find("phy=1 reg=30 write") != std::string::npos) {
                paged = all[i - 1].find("phy=1 reg=31 write 0x0000") != std::string::npos;
                break;
            }
        }
        EXPECT_TRUE(paged) << "page 768 selected at address 1 before the LED register";
    }
}

// The zqn preset: the port list with the flashed PXE image, Wake-on-LAN
// in word 0x24 bit 10 of port 1 (0x14 of port 2 stays), and an image saved
// and restored byte for byte.
TEST_F(IntegratedLanTarvolin, ZqnPortListWakeOnLanAndImageRoundTrip) {
    Make("zqn");
    const auto list = Run({"-E"});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_TRUE(Contains(list.output, "NIC= 1 MACAddress=001122334456\nNIC= 2 MACAddress=001122334457\n"))
        << list.output;
    EXPECT_TRUE(Contains(Run({}).output, "001122334456   Gigabit NO  PXE,"));

    EXPECT_EQ(Run({"-NIC=1", "-WOLE"}).exitCode, 0);
    std::vector<uint16_t> words = oxatest::ReadWords(HostFile("eeprom-01-00.bin"));
    EXPECT_EQ(words[0x24] & 0x0400, 0x0400);
    EXPECT_EQ(words[0x14] & 0x0400, 0);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 0x40; i++) {
        sum = static_cast<uint16_t>(sum + words[i]);
    }
    EXPECT_EQ(sum, OXA_NVM_SUM);
    EXPECT_EQ(Run({"-NIC=1", "-WOLD"}).exitCode, 0);
    words = oxatest::ReadWords(HostFile("eeprom-01-00.bin"));
    EXPECT_EQ(words[0x24] & 0x0400, 0);

    const std::string image = HostFile("zqn.img");
    const std::vector<uint8_t> flash = oxatest::ReadBytes(HostFile("flash-01-00.bin"));
    ASSERT_EQ(Run({"-NIC=1", "-SAVEIMAGE", "-FILE=" + image}).exitCode, 0);
    const std::vector<uint8_t> saved = oxatest::ReadBytes(image);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved, std::vector<uint8_t>(flash.begin(), flash.begin() + saved.size()));
    const auto restore = Run({"-NIC=1", "-RESTOREIMAGE", "-FILE=" + image, "-QUIET"});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_EQ(oxatest::ReadBytes(HostFile("flash-01-00.bin")), flash);
}

// The zqn's flash image is as large as EEPROM word 0x0F says (bits 8-10:
// 64 KB << n), not as large as the part: on a 128 KB part -SAVEIMAGE saves
// 64 KB with code 0 and the whole part with code 1.
TEST_F(IntegratedLanTarvolin, ZqnImageSizeFollowsWordF) {
    const struct {
        uint16_t word;
        size_t bytes;
    } cases[] = {{0x3000, 0x10000}, {0x3100, 0x20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Make("zqn", [&c](simhost::HostSpec& setup) {
            for (simhost::DeviceSpec& device : setup.devices) {
                std::vector<uint8_t>& bytes = device.eepromBytes.at(0).bytes;
                std::vector<uint16_t> words(bytes.size() / 2);
                for (size_t i = 0; i < words.size(); i++) {
                    words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
                }
                words[0x0F] = c.word;
                oxatest::SealChecksum(words);
                device.eepromBytes = {oxatest::WordRun(words)};
                device.eeprom = "eeprom-" + std::to_string(c.bytes) + ".bin";  // a new part each case
                device.flash = "flash-" + std::to_string(c.bytes) + ".bin";
                device.flashBytes = 0x20000;
            }
        });
        const std::string image = HostFile("zqn-" + std::to_string(c.bytes) + ".img");
        const auto save = Run({"-NIC=1", "-SAVEIMAGE", "-FILE=" + image});
        ASSERT_EQ(save.exitCode, 0) << save.output;
        const std::vector<uint8_t> flash = oxatest::ReadBytes(HostFile("flash-" + std::to_string(c.bytes) + ".bin"));
        ASSERT_EQ(flash.size(), 0x20000u);
        const std::vector<uint8_t> saved = oxatest::ReadBytes(image);
        EXPECT_EQ(saved.size(), c.bytes);
        EXPECT_EQ(saved, std::vector<uint8_t>(flash.begin(), flash.begin() + std::min(saved.size(), flash.size())));
    }
}

}  // namespace
