// EEPROM access of the first two generations against the controller
// model's SPI part: the word-read register and bit-banging agree on both
// address widths (the ninth address bit in the opcode of an 8-bit part),
// bit-banged writes land in the image file, the range check moves no line,
// a busy part, a withheld grant and a word register that never completes
// fail with -1 and leave every semaphore free; the section checksum, its
// update and validation, and a failed read that leaves word 0x3F alone.
#include "tests/tengig/tengig_host.h"

#include <algorithm>

namespace {

using tgtest::Image;
using tgtest::SectionChecksum;

class TengigEeprom : public tgtest::TengigTest {
protected:
    // A one-port adapter with a part of `words` words (address bits as
    // the model's default for the size, or as given).
    mika_hw* Part(u32 words, u32 addressBits = 0, const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        image_ = Image(words);
        simhost::DeviceSpec d = tgtest::Function(0x10FB, 0, image_, addressBits);
        if (edit) {
            edit(d);
        }
        Start({d});
        return OpenPort();
    }
    u32 EecWrites() {
        u32 count = 0;
        for (const tgtest::Access& a : Writes()) {
            count += a.offset == MIKA_EEC ? 1 : 0;
        }
        return count;
    }
};

struct Geometry {
    u32 words;
    u32 addressBits;
    u16 probe;            // a word read both ways
    const char* command;  // the READ the part saw for it
};

TEST_F(TengigEeprom, WordRegisterAndBitBangAgree) {
    const Geometry cases[] = {
        {256, 8, 0x90, "eeprom spi READ opcode=0x0B word=0x0090 words=1"},
        {16384, 16, 0x3ABC, "eeprom spi READ opcode=0x03 word=0x3ABC words=1"},
    };
    for (const Geometry& g : cases) {
        SCOPED_TRACE(g.words);
        mika_hw* hw = Part(g.words, g.addressBits);
        ASSERT_NE(hw, nullptr);
        ASSERT_EQ(mika_init_eeprom_params(hw), 0);
        EXPECT_EQ(hw->eeprom.type, static_cast<u32>(mika_eeprom_spi));
        EXPECT_EQ(hw->eeprom.word_size, g.words);
        EXPECT_EQ(hw->eeprom.address_bits, g.addressBits);
        image_[g.probe] = 0xC3A5;
        ASSERT_EQ(mika_write_eeprom_generic(hw, g.probe, 0xC3A5), 0);
        for (u16 offset : {u16(0x00), u16(0x15), u16(0x3F), u16(0x7F), g.probe, u16(g.words - 1)}) {
            u16 eerd = 0;
            u16 pins = 0;
            ASSERT_EQ(mika_read_eerd_generic(hw, offset, &eerd), 0);
            ASSERT_EQ(mika_read_eeprom_bit_bang_generic(hw, offset, &pins), 0);
            EXPECT_EQ(eerd, image_[offset]) << offset;
            EXPECT_EQ(pins, image_[offset]) << offset;
        }
        const std::vector<std::string> reads = ModelTrace("eeprom spi READ");
        EXPECT_NE(std::find(reads.begin(), reads.end(), g.command), reads.end());
        EXPECT_EQ(FileWords()[g.probe], 0xC3A5);
        ExpectSemaphoresFree();
        TearDown();
        SetUp();
    }
}

TEST_F(TengigEeprom, WriteLandsAndRangeMovesNothing) {
    mika_hw* hw = Part(256);
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_write_eeprom(hw, 0xA0, 0x1357), 0);
    EXPECT_EQ(FileWords()[0xA0], 0x1357);
    const std::vector<std::string> writes = ModelTrace("eeprom spi W");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], "eeprom spi WREN");
    EXPECT_EQ(writes[1], "eeprom spi WRITE opcode=0x0A word=0x00A0 words=1");
    simhost::ClearTrace(host_);
    u16 word = 0;
    EXPECT_EQ(mika_read_eeprom_bit_bang_generic(hw, 256, &word), MIKA_ERR_EEPROM);
    EXPECT_EQ(mika_write_eeprom_generic(hw, 256, 0), MIKA_ERR_EEPROM);
    EXPECT_EQ(mika_read_eerd_generic(hw, 256, &word), MIKA_ERR_EEPROM);
    EXPECT_TRUE(Writes().empty());
    ExpectSemaphoresFree();
}

struct FailCase {
    const char* name;
    std::function<void(simhost::DeviceSpec&)> edit;
    const char* line;  // the trace line of the failure
};

TEST_F(TengigEeprom, FailuresReleaseEverything) {
    const FailCase cases[] = {
        {"busy part", [](simhost::DeviceSpec& d) { d.tengigFaults.spiBusy = true; },
         "mika_ready_eeprom: SPI EEPROM Status error\n"},
        {"no grant", [](simhost::DeviceSpec& d) { d.tengigFaults.withholdGrant = true; },
         "mika_acquire_eeprom: Could not acquire EEPROM grant\n"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Part(256, 0, c.edit);
        ASSERT_NE(hw, nullptr);
        const std::vector<u16> before = FileWords();
        u16 word = 0;
        EXPECT_EQ(mika_read_eeprom_bit_bang_generic(hw, 0x10, &word), MIKA_ERR_EEPROM);
        EXPECT_EQ(mika_write_eeprom_generic(hw, 0x10, 0x4444), MIKA_ERR_EEPROM);
        EXPECT_EQ(FileWords(), before);
        EXPECT_NE(DebugLog().find(c.line), std::string::npos);
        EXPECT_EQ(Reg(MIKA_EEC) & MIKA_EEC_REQ, 0u);
        ExpectSemaphoresFree();
        TearDown();
        SetUp();
    }
}

TEST_F(TengigEeprom, WordRegisterTimesOut) {
    mika_hw* hw = Part(256, 0, [](simhost::DeviceSpec& d) { d.tengigFaults.eerdNeverCompletes = true; });
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    u16 word = 0x7777;
    EXPECT_EQ(mika_read_eeprom(hw, 0x10, &word), MIKA_ERR_EEPROM);
    EXPECT_EQ(word, 0x7777);
    EXPECT_GE(ClockUs() - start, 500000u);
    EXPECT_NE(DebugLog().find("mika_read_eerd_generic: Eeprom read timed out\n"), std::string::npos);
}

TEST_F(TengigEeprom, ChecksumBySections) {
    mika_hw* hw = Part(512);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_calc_eeprom_checksum_generic(hw), image_[0x3F]);
    u16 computed = 0;
    EXPECT_EQ(mika_validate_eeprom_checksum(hw, &computed), 0);
    EXPECT_EQ(computed, image_[0x3F]);
    // A section word changed: the update writes the new sum, by the rule.
    ASSERT_EQ(mika_write_eeprom(hw, tgtest::kAnalogSection + 2, 0x0BAD), 0);
    EXPECT_EQ(mika_validate_eeprom_checksum(hw, nullptr), MIKA_ERR_EEPROM_CHECKSUM);
    ASSERT_EQ(mika_update_eeprom_checksum(hw), 0);
    EXPECT_EQ(mika_validate_eeprom_checksum(hw, nullptr), 0);
    const std::vector<u16> words = FileWords();
    EXPECT_EQ(words[0x3F], SectionChecksum(words));
    ExpectSemaphoresFree();
}

TEST_F(TengigEeprom, ChecksumOnlyWordsWithoutValidSections) {
    // Pointer 0x05 erased, pointer 0x06 at a length word 0, no other pointer.
    std::vector<u16> w = Image(256);
    for (u32 p = 3; p <= 0x0E; ++p) {
        w[p] = 0x0000;
    }
    w[0x05] = 0xFFFF;
    w[0x06] = 0x80;
    w[0x80] = 0x0000;
    u32 sum = 0;
    for (u32 i = 0; i < 0x3F; ++i) {
        sum += w[i];
    }
    Start({tgtest::Function(0x10FB, 0, w)});
    mika_hw* hw = OpenPort();
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_calc_eeprom_checksum_generic(hw), static_cast<u16>(0xBABA - sum));
}

TEST_F(TengigEeprom, FailedReadLeavesChecksumAlone) {
    // A section pointer beyond the 256-word part: its read is refused.
    std::vector<u16> w = Image(256);
    w[0x07] = 0x0300;
    simhost::DeviceSpec d = tgtest::Function(0x10FB, 0, w);
    Start({d});
    mika_hw* hw = OpenPort();
    ASSERT_NE(hw, nullptr);
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_update_eeprom_checksum(hw), MIKA_ERR_EEPROM);
    EXPECT_EQ(mika_validate_eeprom_checksum(hw, nullptr), MIKA_ERR_EEPROM);
    EXPECT_EQ(FileWords()[0x3F], w[0x3F]);
    EXPECT_TRUE(ModelTrace("eeprom spi WRITE").empty());
}

TEST_F(TengigEeprom, PartWearsOutInTheMiddleOfAnImage) {
    mika_hw* hw = Part(256, 0, [](simhost::DeviceSpec& d) { d.tengigFaults.spiBusyAfterWrites = 2; });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_write_eeprom(hw, 0x90, 0x0001), 0);
    EXPECT_EQ(mika_write_eeprom(hw, 0x91, 0x0002), 0);
    EXPECT_EQ(mika_write_eeprom(hw, 0x92, 0x0003), MIKA_ERR_EEPROM);
    const std::vector<u16> words = FileWords();
    EXPECT_EQ(words[0x90], 0x0001);
    EXPECT_EQ(words[0x91], 0x0002);
    EXPECT_EQ(words[0x92], image_[0x92]);
    ExpectSemaphoresFree();
}

}  // namespace
