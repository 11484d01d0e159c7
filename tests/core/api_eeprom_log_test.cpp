// EEPROM accesses in the driver log: values outside the iSCSI boot block,
// only the word index inside it, so that CHAP secrets never reach the log.
#include "tests/core/api_fixture.h"

#include <string>

using apitest::ApiTest;
using apitest::Global_Eeprom;

namespace {

// A value no other word holds, to look for in the log.
const u16 kSecret = 0xC4A9;

class EepromLogTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        Start();
        UseEeprom();
        for (u16& word : Global_Eeprom.words) {
            word = kSecret;
        }
        OxaEnableDebugPrint(OXA_DEBUG_EEPROM);
    }
    // The log line of one read of the word.
    std::string ReadLine(u32 word) {
        remove((host_ + "/var/log/vkrlinux.log").c_str());
        u16 value = 0;
        OxaReadEeprom16(adapter_, word, &value);
        return DriverLog();
    }
    std::string WriteLine(u32 word) {
        remove((host_ + "/var/log/vkrlinux.log").c_str());
        OxaWriteEeprom16(adapter_, word, kSecret);
        return DriverLog();
    }
};

TEST_F(EepromLogTest, WordsOfTheBootBlockAreLoggedByIndexOnly) {
    struct Case {
        const char* name;
        u32 module;
        u32 pointerWord;
        u16 pointer;
        bool pointerUnreadable;
        u32 word;
        bool hidden;
    } cases[] = {
        {"inside the block", 0, 0x3D, 0x0A00, false, 0x0A00, true},
        {"last word of the largest block", 0, 0x3D, 0x0A00, false, 0x0A00 + 1355, true},
        {"after the largest block", 0, 0x3D, 0x0A00, false, 0x0A00 + 1356, false},
        {"before the block", 0, 0x3D, 0x0A00, false, 0x09FF, false},
        {"the pointer word itself", 0, 0x3D, 0x0A00, false, 0x3D, false},
        {"default block, pointer elsewhere", 0, 0x3D, 0x0A00, false, 0x0400 + 1000, true},
        {"no block set up", 0, 0x3D, 0xFFFF, false, 0x0200, false},
        {"default block without a pointer", 0, 0x3D, 0xFFFF, false, 0x0400, true},
        {"pointer below 0x40", 0, 0x3D, 0x0020, false, 0x0020, false},
        {"pointer unreadable", 0, 0x3D, 0x0200, true, 0x0010, true},
        {"10-gigabit pointer word", 3, 0x17, 0x0300, false, 0x0301, true},
        {"10-gigabit outside", 3, 0x17, 0x0300, false, 0x0200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (u16& word : Global_Eeprom.words) {
            word = kSecret;
        }
        adapter_->MacType = c.module << 16 | 1;
        Global_Eeprom.words[c.pointerWord] = c.pointer;
        Global_Eeprom.failRead = c.pointerUnreadable ? static_cast<int>(c.pointerWord) : -1;
        const u16 stored = Global_Eeprom.words[c.word];
        const std::string read = ReadLine(c.word);
        const std::string written = WriteLine(c.word);
        char index[16];
        snprintf(index, sizeof(index), "0x%04x", c.word);
        if (c.hidden) {
            EXPECT_EQ(read, "Read word " + std::string(index) + " of the iSCSI boot block\n");
            EXPECT_EQ(written, "Wrote word " + std::to_string(c.word) + " of the iSCSI boot block\n");
        } else {
            char value[16];
            snprintf(value, sizeof(value), "0x%04x", stored);
            EXPECT_EQ(read, "Read " + std::string(value) + " from word " + index + "\n");
            EXPECT_EQ(written, "Wrote 0xc4a9 to word " + std::to_string(c.word) + "\n");
        }
    }
}

TEST_F(EepromLogTest, ABootBlockWrittenWordByWordLeavesNoValueInTheLog) {
    // Boot software writes a block at the default place, then points at it.
    Global_Eeprom.words[0x3D] = 0xFFFF;
    for (u32 word = 0x400; word < 0x400 + 450; word++) {
        ASSERT_EQ(OxaWriteEeprom16(adapter_, word, kSecret), 0u);
    }
    ASSERT_EQ(OxaWriteEeprom16(adapter_, 0x3D, 0x0400), 0u);
    for (u32 word = 0x400; word < 0x400 + 450; word++) {
        u16 value = 0;
        ASSERT_EQ(OxaReadEeprom16(adapter_, word, &value), 0u);
        ASSERT_EQ(value, kSecret);
    }
    const std::string log = DriverLog();
    EXPECT_EQ(log.find("c4a9"), std::string::npos);
    EXPECT_NE(log.find("Wrote 0x0400 to word 61\n"), std::string::npos);
    EXPECT_NE(log.find("Read word 0x05c1 of the iSCSI boot block\n"), std::string::npos);
}

// A module's whole-image writes: each word goes out through a register
// write, whose line in the log shows its value (as the modules' register
// lines do).
OXA_STATUS ImageByRegisters(OXA_ADAPTER_HANDLE, u16* image, u32 words) {
    for (u32 word = 0; word < words; word++) {
        OxaMaskedDebugPrint(OXA_DEBUG_MAC_WRITES, "Write MAC Register offset 0x00000014 = 0x%08x\n",
                            static_cast<u32>(image[word]) << 16 | word << 2 | 2);
        Global_Eeprom.words[word] = image[word];
    }
    return 0;
}
OXA_STATUS WriteImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8, u16*) {
    return ImageByRegisters(adapter, image, words);
}
OXA_STATUS WriteSharedImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8, u8, u16*) {
    return ImageByRegisters(adapter, image, words);
}

// Both image slots: an image that reaches the boot block (past the default
// block's start, or over the block the pointer names, or any image when
// the pointer cannot be read) leaves no register value in the log; one
// below a block that is not there keeps its register lines.
TEST_F(EepromLogTest, ImagesReachingTheBootBlockLeaveNoRegisterValues) {
    adapter_->Functions.WriteEepromImage = WriteImage;
    adapter_->Functions.WriteSharedEepromImage = WriteSharedImage;
    const struct {
        const char* name;
        u16 pointer;
        bool pointerUnreadable;
        u32 words;
        bool hidden;
    } cases[] = {
        {"past the default block", 0xFFFF, false, 0x500, true},
        {"over the pointed block", 0x0200, false, 0x300, true},
        {"pointer unreadable", 0xFFFF, true, 0x40, true},
        {"no block", 0xFFFF, false, 0x300, false},
        {"below the pointed block", 0x0200, false, 0x100, false},
    };
    OxaEnableDebugPrint(OXA_DEBUG_MAC_WRITES);
    for (const auto& c : cases) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ""));
            std::vector<u16> image(c.words, kSecret);
            image[0x3D] = c.pointer;
            Global_Eeprom.words[0x3D] = c.pointer;
            Global_Eeprom.failRead = c.pointerUnreadable ? 0x3D : -1;
            remove((host_ + "/var/log/vkrlinux.log").c_str());
            const OXA_STATUS status = shared ? OxaWriteSharedEepromImage(adapter_, image.data(), c.words, 0, 0, NULL)
                                             : OxaWriteEepromImage(adapter_, image.data(), c.words, 0, NULL);
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(DriverLog().find("c4a9") == std::string::npos, c.hidden) << DriverLog().substr(0, 200);
        }
    }
    Global_Eeprom.failRead = -1;
    OxaEnableDebugPrint(OXA_DEBUG_EEPROM);
}

}  // namespace
