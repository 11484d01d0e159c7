// Generic NVM access against the controller model and its serial EEPROMs:
// Microwire and SPI reads, writes and checksum updates with the commands the
// part sees, page splits and the ninth address bit, the grant and the
// software semaphores with their time-outs, the read engine, the part
// number.
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using gbtest::EepromKind;
using simhost::models::DefaultGeometry;

// A recognisable image: word i is i * 0x0101 ^ 0x5A00, so no two words of
// the part are equal.
std::vector<u16> Pattern(u32 words) {
    std::vector<u16> image;
    for (u32 i = 0; i < words; ++i) {
        // The multiplier 0x0101 is odd, so the product cut to 16 bits stays different for each i
        // below 65536. Word 1 is 0x5B01, and word 256 is 0x10100 cut to 0x0100, which gives 0x5B00
        // and not word 0's 0x5A00.
        image.push_back(static_cast<u16>((i * 0x0101u) ^ 0x5A00u));
    }
    return image;
}

// Adds words first to first + count - 1 and keeps the low 16 bits, the width in which the NVM
// checksum is compared. The range must lie inside the vector, as no bound is checked.
u16 Sum(const std::vector<u16>& words, u32 first, u32 count) {
    u32 sum = 0;
    for (u32 i = first; i < first + count; ++i) {
        sum += words[i];
    }
    return static_cast<u16>(sum);
}

// The part's commands without the status polls between them: a run of
// RDSR lines counts as one.
std::vector<std::string> Commands(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const std::string& line : trace) {
        // How often the driver polls depends on timing, so the first RDSR of a run is kept and its
        // repeats are dropped. An RDSR that follows another command starts a new run and is kept,
        // so the order of the commands can still be compared.
        if (line == "eeprom spi RDSR" && !out.empty() && out.back() == line) {
            continue;
        }
        out.push_back(line);
    }
    return out;
}

// Holds the expected contents of the part in image_. A test that writes through the driver makes
// the same change to image_ and then compares the whole part with it, so a write that strays to
// some other word is noticed too.
class NvmTest : public gbtest::GigabitTest {
protected:
    // An adapter whose part holds the pattern, with the NVM set up as its family does.
    lumo_hw* Part(u16 deviceId, EepromKind kind, u32 words) {
        MakeAdapter(deviceId, DefaultGeometry(kind, words));
        // The same vector is programmed into the part and kept as the expectation, so both start
        // out equal.
        image_ = Pattern(words);
        Program(image_);
        UseBitBangedNvm(Hw());
        return Hw();
    }
    // The read engine instead of the pins.
    lumo_hw* EerdPart(u32 words) {
        MakeAdapter(0x105E, DefaultGeometry(EepromKind::Spi, words));
        image_ = Pattern(words);
        Program(image_);
        lumo_hw* hw = Hw();
        // The size is set by hand here. It bounds the reads, and the semaphore code takes its
        // number of polls from it, so a 64-word part gives 65 polls.
        hw->nvm.word_size = static_cast<u16>(words);
        // Just the read and validate operations are set here. Tests on this part change its words
        // through the model or the write register, not through lumo_write_nvm.
        hw->nvm.ops.read = lumo_read_nvm_eerd;
        hw->nvm.ops.validate = lumo_validate_nvm_checksum_generic;
        return hw;
    }
    u32 Eecd() { return Controller().Read32(LUMO_EECD); }
    std::vector<u16> image_;
};

// ---- Microwire ----

struct MicrowirePart {
    const char* name;
    u16 deviceId;
    u32 words;
    // An expectation, not a setting: Part is not given it, and the test compares it with what the
    // model's configuration says for the device.
    bool grant;
};

class MicrowireTest : public NvmTest, public ::testing::WithParamInterface<MicrowirePart> {};

TEST_P(MicrowireTest, ReadsWritesAndChecksumRoundTrip) {
    const MicrowirePart& p = GetParam();
    lumo_hw* hw = Part(p.deviceId, EepromKind::Microwire, p.words);
    ASSERT_EQ(Controller().Config().grantRequired, p.grant);

    std::vector<u16> data(p.words);
    ASSERT_EQ(lumo_read_nvm(hw, 0, static_cast<u16>(p.words), data.data()), 0);
    EXPECT_EQ(data, image_);
    // One READ command per word, with a standby between.
    ASSERT_EQ(ChipTrace().size(), p.words);
    // The size check above ends the test on a short trace, so index 1 exists. It is the second
    // command and must address word 1.
    EXPECT_EQ(ChipTrace()[1], "eeprom microwire READ word=0x01");

    // Without this the comparison below would also see the READ commands of the first step.
    ClearChipTrace();
    u16 words[3] = {0x1234, 0xBEEF, 0x0000};
    ASSERT_EQ(lumo_write_nvm(hw, 5, 3, words), 0);
    // One EWEN unlocks the part for the whole burst and one EWDS locks it again afterwards. The
    // zero word is data like the others and gets a WRITE of its own.
    EXPECT_EQ(ChipTrace(), (std::vector<std::string>{
                               "eeprom microwire EWEN",
                               "eeprom microwire WRITE word=0x05 data=0x1234",
                               "eeprom microwire WRITE word=0x06 data=0xBEEF",
                               "eeprom microwire WRITE word=0x07 data=0x0000",
                               "eeprom microwire EWDS",
                           }));
    image_[5] = 0x1234;
    image_[6] = 0xBEEF;
    image_[7] = 0x0000;
    EXPECT_EQ(Words(0, p.words), image_);

    ASSERT_EQ(lumo_update_nvm_checksum(hw), 0);
    // The checksum word is whatever brings words 0 to 0x3F up to OXA_NVM_SUM in 16 bits, so word
    // 0x3F itself stays out of the sum. The cast handles the wrap: if the other words add up to 3
    // more than the target, the word becomes 0xFFFD.
    image_[0x3F] = static_cast<u16>(OXA_NVM_SUM - Sum(image_, 0, 0x3F));
    EXPECT_EQ(Words(0, p.words), image_) << "only the checksum word changes";
    EXPECT_EQ(Sum(Words(0, 0x40), 0, 0x40), OXA_NVM_SUM);
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), 0);

    // The NVM is given back: REQ clear, nobody holds the grant, chip deselected.
    EXPECT_EQ(Eecd() & (LUMO_EECD_REQ | LUMO_EECD_GNT | LUMO_EECD_CS), 0u);
    // The model's own record of who has the pins, checked beside the register bits: function 0
    // must have let go.
    EXPECT_FALSE(Eeprom().Holds(0));
}

// The lambda turns the name field into the test's suffix, so names must be unique and made of
// characters that googletest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Parts, MicrowireTest,
                         ::testing::Values(MicrowirePart{"Small", 0x1000, 64, false},
                                           MicrowirePart{"LargeWithGrant", 0x100E, 256, true}),
                         [](const ::testing::TestParamInfo<MicrowirePart>& info) { return info.param.name; });

// Without a request the model leaves the pins unconnected and the driver clocks in ones. The read
// still returns 0, because a Microwire read has no reply that would tell it the part is absent;
// the 0xFFFF words and the empty trace are the signs.
TEST_F(NvmTest, GrantFamilyPinsStayOffTheBusWithoutTheGrant) {
    lumo_hw* hw = Part(0x100E, EepromKind::Microwire, 256);
    hw->nvm.ops.acquire = nullptr;  // a family that forgot to ask
    // Starts as zeros so that the 0xFFFF checked below must have come from the read.
    u16 data[2] = {0, 0};
    ASSERT_EQ(lumo_read_nvm(hw, 0, 2, data), 0);
    EXPECT_EQ(data[0], 0xFFFF);
    EXPECT_EQ(data[1], 0xFFFF);
    EXPECT_TRUE(ChipTrace().empty());
}

TEST_F(NvmTest, WithheldGrantFailsAfterItsPolls) {
    lumo_hw* hw = Part(0x100E, EepromKind::Microwire, 256);
    Controller().Faults().withholdGrant = true;
    u16 data[4] = {1, 2, 3, 4};
    // The clock is simulated, so the wait can be compared exactly: 1000 checks of 5 us make 5000
    // us.
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_read_nvm(hw, 0, 4, data), -1);
    EXPECT_EQ(ClockUs() - start, 1000u * 5u) << "1000 checks, 5 us apart";
    EXPECT_EQ(Controller().State().eecdReadsWhileRequesting, 1000u);
    EXPECT_EQ(Eecd() & LUMO_EECD_REQ, 0u) << "the request is taken back";
    EXPECT_TRUE(ChipTrace().empty());
    EXPECT_EQ(data[0], 1);
    EXPECT_NE(DebugLog().find("lumo_acquire_nvm_generic: Could not acquire NVM grant\n"), std::string::npos);

    // A write asks for the same grant before it touches the part, so it fails the same way and
    // word 0 keeps its pattern value.
    u16 word = 0x1111;
    EXPECT_EQ(lumo_write_nvm(hw, 0, 1, &word), -1);
    EXPECT_EQ(Eeprom().Word(0), image_[0]);
}

TEST_F(NvmTest, FunctionsShareTheAdapterEepromThroughTheGrant) {
    MakeAdapter(0x1013, DefaultGeometry(EepromKind::Spi, 256), 2);
    image_ = Pattern(256);
    Program(image_);
    // Each function has its own hw structure and so needs its own NVM set-up, although both drive
    // the one part.
    UseBitBangedNvm(Hw(0));
    UseBitBangedNvm(Hw(1));

    // While function 0 holds the pins, function 1 waits for the grant in vain.
    ASSERT_EQ(lumo_acquire_nvm_generic(Hw(0)), 0);
    u16 word = 0;
    EXPECT_EQ(lumo_read_nvm(Hw(1), 3, 1, &word), -1);
    EXPECT_EQ(Controller(1).State().eecdReadsWhileRequesting, 1000u);
    // The grant was taken by a direct call, so it has to be given back by one. lumo_read_nvm and
    // lumo_write_nvm take and release it themselves, and the write below would time out if
    // function 0 still had it.
    lumo_release_nvm_generic(Hw(0));

    // Then it has them, and what it writes function 0 reads.
    u16 words[2] = {0x0F0F, 0xF0F0};
    ASSERT_EQ(lumo_write_nvm(Hw(1), 40, 2, words), 0);
    u16 data[2] = {};
    ASSERT_EQ(lumo_read_nvm(Hw(0), 40, 2, data), 0);
    EXPECT_EQ(data[0], 0x0F0F);
    EXPECT_EQ(data[1], 0xF0F0);
    EXPECT_FALSE(Eeprom().Holds(0));
    EXPECT_FALSE(Eeprom().Holds(1));
}

TEST_F(NvmTest, MicrowireWriteThatNeverCompletesLeavesThePartProtected) {
    lumo_hw* hw = Part(0x1000, EepromKind::Microwire, 64);
    Eeprom().Array().Faults().stuckBusy = true;
    u16 words[2] = {0x1111, 0x2222};
    const u64 start = ClockUs();
    // The first word's completion poll runs out after 200 checks of 50 us, at least 10000 us;
    // clocking the bits may add to that. The second word is then not sent, so word 10 keeps
    // 0x500A, but EWDS still goes out so that the part does not stay writable.
    EXPECT_EQ(lumo_write_nvm(hw, 9, 2, words), -1);
    EXPECT_GE(ClockUs() - start, 200u * 50u);
    EXPECT_EQ(ChipTrace(), (std::vector<std::string>{
                               "eeprom microwire EWEN",
                               "eeprom microwire WRITE word=0x09 data=0x1111",
                               "eeprom microwire EWDS",
                           }));
    EXPECT_NE(DebugLog().find("lumo_write_nvm_microwire: NVM Write did not complete\n"), std::string::npos);
    EXPECT_EQ(Eeprom().Word(10), image_[10]);
}

// ---- SPI ----

TEST_F(NvmTest, SpiWriteEndsEachPageAndStartsTheNextWithWriteEnable) {
    lumo_hw* hw = Part(0x1013, EepromKind::Spi, 256);
    ASSERT_EQ(hw->nvm.page_size, 8);  // 4 words a page
    std::vector<u16> words(10);
    std::iota(words.begin(), words.end(), 0xA000);
    // Word 2 leaves room for 2 words in the first 4-word page, then two full pages follow: 2 + 4 +
    // 4 = 10. The split is needed because a SPI EEPROM wraps to the start of the page when a write
    // runs past its end.
    ASSERT_EQ(lumo_write_nvm(hw, 2, 10, words.data()), 0);
    // Each page waits with RDSR for the one before it to finish programming, and needs a WREN of
    // its own because the part drops its write enable after every completed write.
    EXPECT_EQ(Commands(ChipTrace()), (std::vector<std::string>{
                                         "eeprom spi RDSR",
                                         "eeprom spi WREN",
                                         "eeprom spi WRITE opcode=0x02 word=0x0002 words=2",
                                         "eeprom spi RDSR",
                                         "eeprom spi WREN",
                                         "eeprom spi WRITE opcode=0x02 word=0x0004 words=4",
                                         "eeprom spi RDSR",
                                         "eeprom spi WREN",
                                         "eeprom spi WRITE opcode=0x02 word=0x0008 words=4",
                                     }));
    std::copy(words.begin(), words.end(), image_.begin() + 2);
    EXPECT_EQ(Words(0, 256), image_);

    ClearChipTrace();
    // Sixteen words cover four pages, yet one READ is enough: page limits apply to writes, not to
    // reads.
    std::vector<u16> data(16);
    ASSERT_EQ(lumo_read_nvm(hw, 0, 16, data.data()), 0);
    EXPECT_EQ(data, std::vector<u16>(image_.begin(), image_.begin() + 16));
    EXPECT_EQ(Commands(ChipTrace()),
              (std::vector<std::string>{"eeprom spi RDSR", "eeprom spi READ opcode=0x03 word=0x0000 words=16"}));
    EXPECT_EQ(Eecd() & (LUMO_EECD_REQ | LUMO_EECD_GNT), 0u);
    EXPECT_TRUE(Eecd() & LUMO_EECD_CS) << "deselected (chip select is active low)";
}

TEST_F(NvmTest, SpiNinthAddressBitFollowsEachWord) {
    lumo_hw* hw = Part(0x1013, EepromKind::Spi, 256);
    // The part has 256 words or 512 bytes, so a byte address needs nine bits while one address
    // byte carries eight. The ninth travels in bit 3 of the opcode: word 128 is byte 256, so WRITE
    // 0x02 becomes 0x0A and READ 0x03 becomes 0x0B. Without it word 128 would alias word 0.
    ASSERT_EQ(hw->nvm.address_bits, 8);

    // A burst across word 128 addresses its second page above 128, and
    // leaves the words 128 lower alone.
    std::vector<u16> words = {0xC07C, 0xC07D, 0xC07E, 0xC07F, 0xC080, 0xC081, 0xC082, 0xC083};
    ASSERT_EQ(lumo_write_nvm(hw, 124, 8, words.data()), 0);
    EXPECT_EQ(Commands(ChipTrace()), (std::vector<std::string>{
                                         "eeprom spi RDSR",
                                         "eeprom spi WREN",
                                         "eeprom spi WRITE opcode=0x02 word=0x007C words=4",
                                         "eeprom spi RDSR",
                                         "eeprom spi WREN",
                                         "eeprom spi WRITE opcode=0x0A word=0x0080 words=4",
                                     }));
    std::copy(words.begin(), words.end(), image_.begin() + 124);
    EXPECT_EQ(Words(0, 256), image_) << "words 0-3 untouched";

    // A read takes the bit from its first word; the part's counter runs on.
    struct {
        u16 offset;
        u16 count;
        const char* command;
    } reads[] = {
        {127, 3, "eeprom spi READ opcode=0x03 word=0x007F words=3"},
        {128, 2, "eeprom spi READ opcode=0x0B word=0x0080 words=2"},
        {120, 16, "eeprom spi READ opcode=0x03 word=0x0078 words=16"},
    };
    // Word 127 is byte 254, so its read starts with 0x03 and still reaches words 128 and 129
    // without a second command. Word 128 is byte 256 and has to start with 0x0B.
    for (const auto& r : reads) {
        ClearChipTrace();
        std::vector<u16> data(r.count);
        ASSERT_EQ(lumo_read_nvm(hw, r.offset, r.count, data.data()), 0);
        EXPECT_EQ(data, std::vector<u16>(image_.begin() + r.offset, image_.begin() + r.offset + r.count));
        // Status polls come before the READ, so the command to compare is the last line of the
        // trace.
        EXPECT_EQ(ChipTrace().back(), r.command);
    }
}

TEST_F(NvmTest, SpiLargePartRoundTripsWithItsChecksum) {
    lumo_hw* hw = Part(0x105E, EepromKind::Spi, 1024);
    // Two address bytes reach all 2048 bytes of this part, so the opcode carries no address bit
    // and stays 0x02 on every page.
    ASSERT_EQ(hw->nvm.address_bits, 16);
    ASSERT_EQ(hw->nvm.page_size, 32);
    std::vector<u16> words(40);
    std::iota(words.begin(), words.end(), 0x7700);
    // With 16 words a page, 0x3C has 4 words left in its page, which gives 4 + 16 + 16 + 4. The
    // burst also overwrites the checksum word 0x3F with 0x7703, so the checksum update further
    // down has a wrong word to replace.
    ASSERT_EQ(lumo_write_nvm(hw, 0x3C, 40, words.data()), 0);
    std::vector<std::string> writes;
    for (const std::string& line : ChipTrace()) {
        if (line.find("WRITE") != std::string::npos) {
            writes.push_back(line);
        }
    }
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "eeprom spi WRITE opcode=0x02 word=0x003C words=4",
                          "eeprom spi WRITE opcode=0x02 word=0x0040 words=16",
                          "eeprom spi WRITE opcode=0x02 word=0x0050 words=16",
                          "eeprom spi WRITE opcode=0x02 word=0x0060 words=4",
                      }));
    std::copy(words.begin(), words.end(), image_.begin() + 0x3C);
    EXPECT_EQ(Words(0, 1024), image_);

    ASSERT_EQ(lumo_update_nvm_checksum(hw), 0);
    image_[0x3F] = static_cast<u16>(OXA_NVM_SUM - Sum(image_, 0, 0x3F));
    EXPECT_EQ(Words(0, 1024), image_);
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), 0);
    std::vector<u16> data(1024);
    ASSERT_EQ(lumo_read_nvm(hw, 0, 1024, data.data()), 0);
    EXPECT_EQ(data, image_);
}

TEST_F(NvmTest, SpiStatusThatStaysBusyFails) {
    lumo_hw* hw = Part(0x1013, EepromKind::Spi, 256);
    Eeprom().Array().Faults().stuckBusy = true;
    u16 words[6] = {1, 2, 3, 4, 5, 6};
    const u64 start = ClockUs();
    // The first page goes out and never lands; the part never becomes
    // ready for the second.
    EXPECT_EQ(lumo_write_nvm(hw, 0, 6, words), -1);
    // The status poll gives up after 5000 checks of 5 us, 25000 us. This is a lower bound, since
    // the clocking of the commands may take time too.
    EXPECT_GE(ClockUs() - start, 5000u * 5u);
    EXPECT_NE(DebugLog().find("lumo_ready_nvm_eeprom: SPI NVM Status error\n"), std::string::npos);
    EXPECT_EQ(Eecd() & (LUMO_EECD_REQ | LUMO_EECD_GNT), 0u) << "released on the failure";
    // A page that never finishes programming leaves the old contents, so even words 0 to 3, whose
    // WRITE was sent, still hold the pattern.
    EXPECT_EQ(Words(0, 6), std::vector<u16>(image_.begin(), image_.begin() + 6));
    // The part is then taken as failed: a further access fails at once,
    // without waiting out the status bound again.
    const u64 again = ClockUs();
    u16 word = 0;
    EXPECT_EQ(lumo_read_nvm(hw, 0, 1, &word), -1);
    EXPECT_LT(ClockUs() - again, 1000u);
}

TEST_F(NvmTest, RequestsOutsideThePartAreRefusedUntouched) {
    struct Access {
        const char* name;
        EepromKind kind;
        // The access functions are called directly and not through the hw operations, so each one
        // has to refuse bad requests by itself.
        s32 (*call)(lumo_hw*, u16, u16, u16*);
    } accesses[] = {
        {"spi read", EepromKind::Spi, lumo_read_nvm_spi},
        {"spi write", EepromKind::Spi, lumo_write_nvm_spi},
        {"microwire read", EepromKind::Microwire, lumo_read_nvm_microwire},
        {"microwire write", EepromKind::Microwire, lumo_write_nvm_microwire},
        {"eerd read", EepromKind::Spi, lumo_read_nvm_eerd},
    };
    const struct {
        // The part has words 0 to 63. The requests are: no words at all, the first word past the
        // end, a range that ends one word too far, one word more than the part holds, and 0xFFFF +
        // 2, which wraps to 1 in 16 bits and would pass a check done in that width.
        u16 offset;
        u16 words;
    } requests[] = {{0, 0}, {64, 1}, {63, 2}, {0, 65}, {0xFFFF, 2}};
    for (const Access& a : accesses) {
        // A fresh host for each function empties the chip trace, the poll counter and the debug
        // log. Otherwise the message searched for below could be one left by the function before.
        // The framework's own TearDown then pairs with the last SetUp.
        NvmTest::TearDown();
        NvmTest::SetUp();
        lumo_hw* hw = Part(0x1013, a.kind, 64);
        for (const auto& r : requests) {
            // Larger than the longest request, 65 words, so an access that was wrongly let through
            // would still stay inside the array.
            u16 data[80] = {};
            EXPECT_EQ(a.call(hw, r.offset, r.words, data), -1) << a.name << " " << r.offset << "+" << r.words;
        }
        EXPECT_TRUE(ChipTrace().empty()) << a.name;
        // No poll with the request bit set means that the bounds are checked before the grant is
        // asked for.
        EXPECT_EQ(Controller().State().eecdReadsWhileRequesting, 0u) << a.name;
        EXPECT_EQ(Words(0, 64), image_) << a.name;
        EXPECT_NE(DebugLog().find(": nvm parameter(s) out of bounds\n"), std::string::npos) << a.name;
    }
}

// ---- The read engine ----

TEST_F(NvmTest, ReadEngineReturnsTheUpperHalfAndTimesOut) {
    lumo_hw* hw = EerdPart(256);
    std::vector<u16> data(8);
    ASSERT_EQ(lumo_read_nvm(hw, 0x20, 8, data.data()), 0);
    EXPECT_EQ(data, std::vector<u16>(image_.begin() + 0x20, image_.begin() + 0x28));
    // The register still shows the last word read: data in the upper 16 bits, word address from
    // bit 2, and the done bit. Word 0x27 holds 0x7D27 and 0x27 << 2 is 0x9C, so it reads
    // 0x7D27009C plus the done bit.
    EXPECT_EQ(Controller().Peek(LUMO_EERD),
              (static_cast<u32>(image_[0x27]) << 16) | (0x27u << 2) | LUMO_NVM_RW_REG_DONE);

    // The write register's done bit follows the part's programming time.
    Controller().Write32(LUMO_EEWR, (0x4321u << 16) | (0x30u << 2) | LUMO_NVM_RW_REG_START);
    // Straight after the start no programming time has passed, so done must still be clear. The
    // poll below lets the clock run until it is set.
    EXPECT_EQ(Controller().Read32(LUMO_EEWR) & LUMO_NVM_RW_REG_DONE, 0u);
    EXPECT_EQ(lumo_poll_eerd_eewr_done(hw, LUMO_NVM_POLL_WRITE), 0);
    EXPECT_EQ(Eeprom().Word(0x30), 0x4321);

    Controller().Faults().eerdNeverCompletes = true;
    // Differs from the 0x5A00 in word 0, so the check after the time-out shows that the failed
    // read left the caller's buffer alone.
    u16 word = 0x7777;
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_read_nvm(hw, 0, 1, &word), -1);
    EXPECT_EQ(ClockUs() - start, 100000u * 5u);
    EXPECT_EQ(word, 0x7777);
    // The port's NVM is then taken as failed: no further polling, even
    // once the engine would answer again.
    Controller().Faults().eerdNeverCompletes = false;
    const u64 again = ClockUs();
    EXPECT_EQ(lumo_read_nvm(hw, 0, 1, &word), -1);
    // An unchanged clock proves that the call returned without a single poll delay.
    EXPECT_EQ(ClockUs(), again);
    // Until a reset, which may bring the engine back: then it is asked again.
    EXPECT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_EQ(lumo_read_nvm(hw, 0x27, 1, &word), 0);
    EXPECT_EQ(word, image_[0x27]);
}

// ---- Checksum, part number ----

TEST_F(NvmTest, ChecksumIsValidOnlyWhenTheWordsAddUp) {
    lumo_hw* hw = EerdPart(64);
    // The plain pattern is not built to add up, so word 0x3F is first set to the value that makes
    // the sum right. Raising word 0x10 by one then puts the sum off by one.
    Eeprom().SetWord(0x3F, static_cast<u16>(OXA_NVM_SUM - Sum(image_, 0, 0x3F)));
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), 0);
    Eeprom().SetWord(0x10, static_cast<u16>(image_[0x10] + 1));
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), -1);
    EXPECT_NE(DebugLog().find("lumo_validate_nvm_checksum_generic: NVM Checksum Invalid\n"), std::string::npos);
    hw->nvm.word_size = 0x20;  // the sum runs past the part: the read error comes back
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), -1);
    // A wrong sum and a failed read both return -1, so the log text is what tells them apart.
    EXPECT_NE(DebugLog().find("lumo_validate_nvm_checksum_generic: NVM Read Error\n"), std::string::npos);
}

TEST_F(NvmTest, PartNumberFromItsWords) {
    struct Case {
        const char* name;
        std::vector<u16> words;  // from word 8, then a section at 0x40
        // The first word is the section's length in words, itself included; the others hold two
        // characters each, high byte first. 0x5042 is "PB" and 0x412D is "A-". Length 6 gives 5 *
        // 2 characters plus the terminator, 11 bytes, and length 1 gives just the terminator.
        // Lengths 0 and 0xFFFF are refused with 18.
        std::vector<u16> section;
        s32 numberResult;
        u32 number;
        s32 lengthResult;
        u32 length;
        // Counts the terminator: both forms of ten characters need 11 bytes, so 10 is refused with
        // 17. In the number form 0x1234 and 0x5678 print as six hex digits, a dash, a zero and the
        // last two digits.
        u32 bufferSize;
        s32 stringResult;
        std::string text;
    } cases[] = {
        {"number", {0x1234, 0x5678}, {}, 0, 0x12345678, 0, 11, 11, 0, "123456-078"},
        {"number letters", {0xABCD, 0xEF01}, {}, 0, 0xABCDEF01, 0, 11, 64, 0, "ABCDEF-001"},
        {"number small buffer", {0x1234, 0x5678}, {}, 0, 0x12345678, 0, 11, 10, 17, ""},
        {"string", {0xFAFA, 0x0040}, {6, 0x5042, 0x412D, 0x3031, 0x3233, 0x3458}, 14, 0, 0, 11, 11, 0, "PBA-01234X"},
        {"string small buffer",
         {0xFAFA, 0x0040},
         {6, 0x5042, 0x412D, 0x3031, 0x3233, 0x3458},
         14,
         0,
         0,
         11,
         10,
         17,
         ""},
        {"empty string", {0xFAFA, 0x0040}, {1}, 14, 0, 0, 1, 1, 0, ""},
        {"section length 0", {0xFAFA, 0x0040}, {0}, 14, 0, 18, 0, 64, 18, ""},
        {"section length FFFF", {0xFAFA, 0x0040}, {0xFFFF}, 14, 0, 18, 0, 64, 18, ""},
    };
    for (const Case& c : cases) {
        NvmTest::TearDown();
        NvmTest::SetUp();
        // The section starts at word 0x40, the first word past the end of a 64-word part, so this
        // one has 128.
        lumo_hw* hw = EerdPart(128);
        Program(c.words, 8);
        Program(c.section, 0x40);
        u32 number = 0;
        EXPECT_EQ(lumo_read_pba_num(hw, &number), c.numberResult) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
        u32 length = 0;
        EXPECT_EQ(lumo_read_pba_length(hw, &length), c.lengthResult) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        // The 0xEE filling makes sure that the terminator found below was written by the call and
        // was not there before.
        std::vector<u8> buffer(c.bufferSize + 1, 0xEE);
        EXPECT_EQ(lumo_read_pba_string(hw, buffer.data(), c.bufferSize), c.stringResult) << c.name;
        if (c.stringResult == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), c.text) << c.name;
        }
    }
    EXPECT_EQ(lumo_read_pba_string(Hw(), nullptr, 11), 16);
    EXPECT_EQ(lumo_read_pba_length(Hw(), nullptr), 16);
    EXPECT_NE(DebugLog().find("lumo_read_pba_string_generic: PBA string buffer was null\n"), std::string::npos);
}

// ---- Reload, automatic read, semaphores ----

TEST_F(NvmTest, AutomaticReadDoneWaitsForTheController) {
    lumo_hw* hw = EerdPart(64);
    EXPECT_EQ(lumo_get_auto_rd_done_generic(hw), 0);

    // A controller that never reports the load.
    simhost::models::GigabitConfig silent = Controller().Config();
    // The copy keeps function 0's settings apart from its number and the load report, so the
    // second function differs from the working one just in what is tested.
    silent.function = 1;
    silent.autoReadDone = false;
    MakeFunction(silent);
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_get_auto_rd_done_generic(Hw(1)), -9);
    // Ten checks, 1 ms apart, are made before the driver gives up with -9.
    EXPECT_EQ(ClockUs() - start, 10u * 1000u);
    EXPECT_NE(DebugLog().find("Auto read by HW from NVM has not completed.\n"), std::string::npos);
}

TEST_F(NvmTest, SoftwareSemaphoreIsTakenAndGivenBack) {
    lumo_hw* hw = EerdPart(64);
    // The read that found SMBI free took it; SWESMBI was set on top.
    EXPECT_EQ(lumo_get_hw_semaphore_generic(hw), 0);
    // Peek is used because a register read of SWSM is itself what takes SMBI; reading it that way
    // would change the state being checked.
    EXPECT_EQ(Controller().Peek(LUMO_SWSM) & 3u, LUMO_SWSM_SMBI | LUMO_SWSM_SWESMBI);
    lumo_put_hw_semaphore_generic(hw);
    EXPECT_EQ(Controller().Peek(LUMO_SWSM) & 3u, 0u);

    // Firmware holds bit 0: word_size + 1 reads, 50 us apart.
    Controller().Faults().firmwareHoldsSmbi = true;
    u64 start = ClockUs();
    EXPECT_EQ(lumo_get_hw_semaphore_generic(hw), -1);
    EXPECT_EQ(ClockUs() - start, 65u * 50u);
    EXPECT_EQ(Controller().Peek(LUMO_SWSM) & LUMO_SWSM_SWESMBI, 0u);
    // Must be cleared before the next step: with SMBI still held, the driver would time out there
    // and never get as far as SWESMBI.
    Controller().Faults().firmwareHoldsSmbi = false;

    // Bit 1 never sticks: the semaphore is given back.
    Controller().Faults().refuseSwesmbi = true;
    start = ClockUs();
    EXPECT_EQ(lumo_get_hw_semaphore_generic(hw), -1);
    // SMBI is free at the first read and costs no wait, so the whole time is the second stage: 65
    // polls of 50 us, 3250 us.
    EXPECT_EQ(ClockUs() - start, 65u * 50u);
    EXPECT_EQ(Controller().Peek(LUMO_SWSM) & 3u, 0u);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("lumo_get_hw_semaphore_generic: Driver can't access device - SMBI bit is set.\n"),
              std::string::npos);
    EXPECT_NE(log.find("lumo_get_hw_semaphore_generic: Driver can't access the NVM\n"), std::string::npos);
}

TEST_F(NvmTest, ResourceSemaphoreTakeAndReleaseAreBounded) {
    lumo_hw* hw = EerdPart(64);
    EXPECT_EQ(lumo_acquire_swfw_sync_generic(hw, 0x1, 50), 0);
    EXPECT_EQ(Controller().Read32(LUMO_SW_FW_SYNC), 0x1u);
    // A different resource bit can be taken while 0x1 is still held. The register then has both,
    // and releasing 0x1 must leave 0x2 in place.
    EXPECT_EQ(lumo_acquire_swfw_sync_generic(hw, 0x2, 50), 0);
    EXPECT_EQ(lumo_release_swfw_sync_generic(hw, 0x1, 50), 0);
    EXPECT_EQ(Controller().Read32(LUMO_SW_FW_SYNC), 0x2u);
    EXPECT_EQ(Controller().Peek(LUMO_SWSM) & 3u, 0u) << "SWSM given back each time";

    // Firmware holds the resource: 50 tries, 5 ms apart.
    Controller().Faults().firmwareSyncBits = 0x4u << 16;
    u64 start = ClockUs();
    EXPECT_EQ(lumo_acquire_swfw_sync_generic(hw, 0x4, 50), -13);
    EXPECT_GE(ClockUs() - start, 50u * 5000u);
    // Firmware's marks sit in the upper half, here 0x4 << 16, and are masked off. The lower half
    // shows that the failed take left no 0x4 behind and did not disturb 0x2.
    EXPECT_EQ(Controller().Read32(LUMO_SW_FW_SYNC) & 0xFFFFu, 0x2u);

    // The release cannot get SWSM: it gives up after as many tries as the
    // take, says so, and the resource stays marked.
    Controller().Faults().firmwareHoldsSmbi = true;
    start = ClockUs();
    EXPECT_EQ(lumo_release_swfw_sync_generic(hw, 0x2, 50), -13);
    // Each of the 50 tries first waits out the SWSM poll, 65 * 50 = 3250 us, and then pauses 5000
    // us: 50 * 8250 = 412500 us.
    EXPECT_EQ(ClockUs() - start, 50u * (65u * 50u + 5000u));
    EXPECT_EQ(Controller().Read32(LUMO_SW_FW_SYNC) & 0xFFFFu, 0x2u);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("lumo_acquire_swfw_sync_generic: Driver can't access resource, SW_FW_SYNC timeout.\n"),
              std::string::npos);
    EXPECT_NE(log.find("lumo_release_swfw_sync_generic: Driver can't release resource, SW_FW_SYNC timeout.\n"),
              std::string::npos);
}

}  // namespace
