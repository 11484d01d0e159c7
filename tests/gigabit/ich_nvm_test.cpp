// The integrated-LAN NVM in the platform's flash, against the controller
// hub's flash window model: reads through the shadow RAM, the commit to the
// other bank with its signature moves, bank detection, the erase units and
// a commit that fails after its erase. The flash image is checked byte for
// byte in the host's file.
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_ich_nvm.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 kWindow = 0xFED1F000u;
constexpr u32 kFlashBytes = 0x10000;
constexpr u32 kRegion = 0x1000;     // GFPREG 0x00020001: sectors 1 and 2
constexpr u32 kBankBytes = 0x1000;  // a 8 KB region holds two 4 KB banks
constexpr u16 kNvmWords = 2048;

struct Faults {
    u32 eraseUnit = 1;
    u32 writeFailAfter = 0;
    bool noDescriptor = false;
};

class IchNvmTest : public oxatest::HostTest {
protected:
    void TearDown() override {
        if (hw_ && hw_->flash_address != 0) {
            OxaUnmapAddress(hw_->flash_address, kWindow, 0, 0x1000);
        }
        OxaDebugPrintCloseFile();
        OxaEnableDebugPrint(0);
        oxatest::ForgetDriver();
        hw_.reset();
        HostTest::TearDown();
    }

    // A machine with the hub's flash window; bank `valid` (0, 1, or -1 for
    // none) holds the image.
    void Make(const std::vector<u16>& image, int valid, const Faults& faults = {}) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec hub;
        hub.slot = "0000:00:1f.5";
        hub.device = 0x1E30;
        hub.model = "hubflash";
        hub.flash = "platform.bin";
        hub.flashBytes = kFlashBytes;
        hub.bars = {{{kWindow, 0x1000}, {}, {}, {}, {}, {}}};
        hub.gigabitFaults.hubEraseUnit = faults.eraseUnit;
        hub.gigabitFaults.hubWriteFailAfter = faults.writeFailAfter;
        setup.devices.push_back(hub);
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        debugFile_ = host_ + "/debug.log";
        OxaEnableDebugPrint(OXA_DEBUG_SHARED_CODE);
        ASSERT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);

        std::vector<u8> flash(kFlashBytes, 0xFF);
        if (!faults.noDescriptor) {
            const u8 signature[4] = {0x5A, 0xA5, 0xF0, 0x0F};
            memcpy(flash.data(), signature, 4);
        }
        if (valid >= 0) {
            const u32 start = kRegion + static_cast<u32>(valid) * kBankBytes;
            for (size_t i = 0; i < image.size(); ++i) {
                flash[start + 2 * i] = static_cast<u8>(image[i]);
                flash[start + 2 * i + 1] = static_cast<u8>(image[i] >> 8);
            }
        }
        std::ofstream(HostFile("platform.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));

        hw_.reset(new lumo_hw);
        memset(hw_.get(), 0, sizeof(*hw_));
        hw_->mac.type = lumo_qshblan;
        OXA_UPTR length = 0x1000;
        ASSERT_EQ(OxaMmapAddress(&hw_->flash_address, kWindow, 0, &length), 0u);
        lumo_init_nvm_ops_generic(hw_.get());
        ASSERT_EQ(lumo_init_nvm_params_vrblan(hw_.get()), 0);
    }

    // A valid image: word 0x13 signed, word 0x19 bit 6 set, the checksum.
    static std::vector<u16> Image() {
        std::vector<u16> words(kNvmWords, 0xFFFF);
        for (u16 i = 0; i < 0x3F; ++i) {
            words[i] = static_cast<u16>(0x1100 + i);
        }
        words[0x13] = 0x8000 | 0x0123;
        words[0x19] = 0x0040;
        oxatest::SealChecksum(words);
        return words;
    }

    std::vector<u8> Flash() {
        std::ifstream in(HostFile("platform.bin"), std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
    }
    u16 FlashWord(const std::vector<u8>& flash, u32 bank, u32 word) {
        const u32 at = kRegion + bank * kBankBytes + 2 * word;
        return static_cast<u16>(flash[at] | flash[at + 1] << 8);
    }
    u16 Read(u16 offset) {
        u16 value = 0;
        EXPECT_EQ(lumo_read_nvm(hw_.get(), offset, 1, &value), 0);
        return value;
    }
    std::string DebugLog() {
        OxaDebugPrintCloseFile();
        const std::string text = oxatest::ReadFile(debugFile_);
        EXPECT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
        return text;
    }
    std::vector<std::string> Erases() { return Trace("model 0000:00:1f.5 hubflash erase"); }
    size_t EraseCycles() { return Erases().size(); }

    std::unique_ptr<lumo_hw> hw_;
    std::string debugFile_;
};

TEST_F(IchNvmTest, GeometryComesFromTheWindowsRegionRegister) {
    Make(Image(), 0);
    EXPECT_EQ(hw_->nvm.type, static_cast<u32>(lumo_nvm_flash_sw));
    EXPECT_EQ(hw_->nvm.flash_base_addr, kRegion);
    EXPECT_EQ(hw_->nvm.flash_bank_size, kBankBytes / 2);
    EXPECT_EQ(hw_->nvm.word_size, kNvmWords);
    lumo_hw unmapped = {};
    EXPECT_EQ(lumo_init_nvm_params_vrblan(&unmapped), LUMO_ERR_CONFIG);
}

TEST_F(IchNvmTest, WritesWaitInTheShadowUntilTheCommit) {
    const std::vector<u16> image = Image();
    Make(image, 0);
    const std::vector<u8> before = Flash();
    u16 words[2] = {0xA1A2, 0xB1B2};
    ASSERT_EQ(lumo_write_nvm(hw_.get(), 0x20, 2, words), 0);
    EXPECT_EQ(Flash(), before);
    u16 back[4] = {};
    ASSERT_EQ(lumo_read_nvm(hw_.get(), 0x1F, 4, back), 0);
    EXPECT_EQ(back[0], image[0x1F]);
    EXPECT_EQ(back[1], 0xA1A2);
    EXPECT_EQ(back[2], 0xB1B2);
    EXPECT_EQ(back[3], image[0x22]);
    EXPECT_EQ(EraseCycles(), 0u);
}

TEST_F(IchNvmTest, BoundsOfTheWordSpace) {
    Make(Image(), 0);
    u16 value = 0;
    EXPECT_EQ(lumo_read_nvm(hw_.get(), 2047, 1, &value), 0);
    EXPECT_EQ(lumo_write_nvm(hw_.get(), 2047, 1, &value), 0);
    EXPECT_EQ(lumo_read_nvm(hw_.get(), 2048, 1, &value), LUMO_ERR_NVM);
    EXPECT_EQ(lumo_read_nvm(hw_.get(), 0, 0, &value), LUMO_ERR_NVM);
    EXPECT_EQ(lumo_write_nvm(hw_.get(), 2047, 2, &value), LUMO_ERR_NVM);
    EXPECT_NE(DebugLog().find("lumo_read_nvm_vrblan: nvm parameter(s) out of bounds\n"), std::string::npos);
}

TEST_F(IchNvmTest, CommitWritesTheOtherBankAndMovesTheSignature) {
    const std::vector<u16> image = Image();
    Make(image, 0);
    u16 word = 0x4242;
    ASSERT_EQ(lumo_write_nvm(hw_.get(), 0x30, 1, &word), 0);
    u16 signature = 0x8456;  // pending signature word: its other bits survive
    ASSERT_EQ(lumo_write_nvm(hw_.get(), 0x13, 1, &signature), 0);
    ASSERT_EQ(lumo_update_nvm_checksum(hw_.get()), 0);

    std::vector<u8> flash = Flash();
    EXPECT_EQ(flash[kRegion + 0x27], 0x00);                 // old bank no longer valid
    EXPECT_EQ(FlashWord(flash, 1, 0x13), 0x8000 | 0x0456);  // 10b over the pending bits
    EXPECT_EQ(FlashWord(flash, 1, 0x30), 0x4242);
    EXPECT_EQ(FlashWord(flash, 1, 0x05), image[0x05]);
    EXPECT_EQ(FlashWord(flash, 1, 2047), image[2047]);
    u16 sum = 0;
    for (u16 i = 0; i <= 0x3F; ++i) {
        sum = static_cast<u16>(sum + FlashWord(flash, 1, i));
    }
    EXPECT_EQ(sum, OXA_NVM_SUM);
    EXPECT_EQ(EraseCycles(), 1u);
    for (const lumo_shadow_ram& entry : hw_->dev_spec.vrblan.shadow_ram) {
        ASSERT_FALSE(entry.modified);
    }
    EXPECT_EQ(Read(0x30), 0x4242);  // now from bank 1

    // A second commit brings bank 0 back.
    word = 0x5151;
    ASSERT_EQ(lumo_write_nvm(hw_.get(), 0x31, 1, &word), 0);
    ASSERT_EQ(lumo_update_nvm_checksum(hw_.get()), 0);
    flash = Flash();
    EXPECT_EQ(flash[kRegion + kBankBytes + 0x27], 0x00);
    EXPECT_EQ(flash[kRegion + 0x27] & 0xC0, 0x80);
    EXPECT_EQ(FlashWord(flash, 0, 0x30), 0x4242);
    EXPECT_EQ(FlashWord(flash, 0, 0x31), 0x5151);
    EXPECT_EQ(lumo_validate_nvm_checksum(hw_.get()), 0);
}

TEST_F(IchNvmTest, NeitherBankValidReadsBankZeroAndCommitsToBankOne) {
    Make({}, -1);
    EXPECT_EQ(Read(0x00), 0xFFFF);
    EXPECT_NE(DebugLog().find("ERROR: No valid NVM bank present"), std::string::npos);
    ASSERT_EQ(lumo_update_nvm_checksum(hw_.get()), 0);
    const std::vector<u8> flash = Flash();
    EXPECT_EQ(flash[kRegion + 0x27], 0x00);
    EXPECT_EQ(FlashWord(flash, 1, 0x13) >> 14, 2);
    u32 bank = 9;
    EXPECT_EQ(lumo_valid_nvm_bank_detect_vrblan(hw_.get(), &bank), 0);
    EXPECT_EQ(bank, 1u);
}

// The commit forces word 0x13's valid mark: the checksum it writes is taken
// over the word as it lands, whether it came from bank 0 with neither bank
// valid or from a pending write without the mark.
TEST_F(IchNvmTest, TheCommittedBankSumsToTheChecksumWhateverWord13Held) {
    const struct {
        int valid;
        bool writeSignature;
        u16 landed;  // word 0x13 in bank 1 after the commit
    } cases[] = {{-1, false, 0xBFFF}, {0, true, 0x8123}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valid);
        Make(Image(), c.valid);
        if (c.writeSignature) {
            u16 word = 0x4123;
            ASSERT_EQ(lumo_write_nvm(hw_.get(), 0x13, 1, &word), 0);
        }
        ASSERT_EQ(lumo_update_nvm_checksum(hw_.get()), 0);
        const std::vector<u8> flash = Flash();
        EXPECT_EQ(FlashWord(flash, 1, 0x13), c.landed);
        u16 sum = 0;
        for (u32 i = 0; i < 0x40; ++i) {
            sum = static_cast<u16>(sum + FlashWord(flash, 1, i));
        }
        EXPECT_EQ(sum, OXA_NVM_SUM);
        EXPECT_EQ(lumo_validate_nvm_checksum(hw_.get()), 0);
        TearDown();
        HostTest::SetUp();
    }
}

TEST_F(IchNvmTest, EraseUnitsSetTheCyclesOfABankErase) {
    struct Case {
        u32 unit;
        size_t cycles;
        u32 lastAddress;
    };
    for (const Case& c : {Case{0, kBankBytes / 256, kRegion + kBankBytes + kBankBytes - 256},
                          Case{1, 1, kRegion + kBankBytes}, Case{3, 1, kRegion + kBankBytes}}) {
        SCOPED_TRACE(c.unit);
        Faults faults;
        faults.eraseUnit = c.unit;
        Make(Image(), 0, faults);
        if (c.unit == 3) {
            // A 64 KB unit wipes the whole test flash: only the cycle is checked.
            ASSERT_EQ(lumo_erase_flash_bank_vrblan(hw_.get(), 1), 0);
        } else {
            ASSERT_EQ(lumo_erase_flash_bank_vrblan(hw_.get(), 1), 0);
            const std::vector<u8> flash = Flash();
            EXPECT_EQ(FlashWord(flash, 0, 0), Image()[0]);  // bank 0 untouched
            EXPECT_EQ(flash[kRegion + kBankBytes], 0xFF);
        }
        const std::vector<std::string> erases = Erases();
        ASSERT_EQ(erases.size(), c.cycles);
        char last[64];
        snprintf(last, sizeof(last), "model 0000:00:1f.5 hubflash erase 0x%06x", c.lastAddress);
        EXPECT_EQ(erases.back().rfind(last, 0), 0u) << erases.back();
        TearDown();
        HostTest::SetUp();
    }
}

TEST_F(IchNvmTest, CommitFailingAfterItsEraseKeepsTheOldBankAndThePendingWords) {
    Faults faults;
    faults.writeFailAfter = 100;
    Make(Image(), 0, faults);
    u16 word = 0x4242;
    ASSERT_EQ(lumo_write_nvm(hw_.get(), 0x30, 1, &word), 0);
    EXPECT_EQ(lumo_update_nvm_checksum(hw_.get()), LUMO_ERR_NVM);
    const std::vector<u8> flash = Flash();
    EXPECT_EQ(flash[kRegion + 0x27] & 0xC0, 0x80);
    EXPECT_NE(flash[kRegion + kBankBytes + 0x27] & 0xC0, 0x80);
    EXPECT_TRUE(hw_->dev_spec.vrblan.shadow_ram[0x30].modified);
    EXPECT_EQ(Read(0x30), 0x4242);
    u32 bank = 9;
    EXPECT_EQ(lumo_valid_nvm_bank_detect_vrblan(hw_.get(), &bank), 0);
    EXPECT_EQ(bank, 0u);
    EXPECT_NE(DebugLog().find("Flash commit failed."), std::string::npos);
}

TEST_F(IchNvmTest, ValidationSetsWord19Bit6AndCommits) {
    std::vector<u16> image = Image();
    image[0x19] = 0x0000;
    image[0x3F] = static_cast<u16>(image[0x3F] + 0x40);
    Make(image, 0);
    EXPECT_EQ(lumo_validate_nvm_checksum(hw_.get()), 0);
    const std::vector<u8> flash = Flash();
    EXPECT_EQ(FlashWord(flash, 1, 0x19), 0x0040);
    EXPECT_EQ(flash[kRegion + 0x27], 0x00);
}

TEST_F(IchNvmTest, LedDefaultReplacesEmptyWords) {
    for (u16 value : {u16{0x0000}, u16{0xFFFF}, u16{0x1234}}) {
        SCOPED_TRACE(value);
        Make(Image(), 0);
        u16 word = value;
        ASSERT_EQ(lumo_write_nvm(hw_.get(), 0x04, 1, &word), 0);
        u16 led = 0;
        EXPECT_EQ(lumo_valid_led_default_vrblan(hw_.get(), &led), 0);
        EXPECT_EQ(led, value == 0x1234 ? 0x1234 : 0x1981);
        TearDown();
        HostTest::SetUp();
    }
}

TEST_F(IchNvmTest, InvalidDescriptorRefusesCycles) {
    Faults faults;
    faults.noDescriptor = true;
    Make(Image(), 0, faults);
    u8 byte = 0;
    EXPECT_EQ(lumo_read_flash_byte_vrblan(hw_.get(), 0x27, &byte), LUMO_ERR_NVM);
    EXPECT_NE(DebugLog().find("Flash descriptor invalid.  SW Sequencing must be used."), std::string::npos);
}

}  // namespace
