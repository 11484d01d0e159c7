// The serial EEPROM models: a word array that aliases at its size, behind
// word access, the SPI pins and the Microwire pins, with write times on a
// virtual clock and the image file as little-endian words.
#include "simhost/chips/eeprom.h"
#include "tests/simhost/chiptest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using simhost::chips::EepromArray;
using simhost::chips::MicrowireEeprom;
using simhost::chips::SpiEeprom;

using chiptest::Clock;

TEST(ChipEeprom, WordsAliasAtThePartSizeAndLiveLittleEndianInTheFile) {
    oxatest::TempDir temp;
    const std::string dir = temp.Path();
    Clock clock;
    for (uint32_t words : {64u, 256u, 16384u}) {
        const std::string path = dir + "/eeprom-" + std::to_string(words) + ".bin";
        EepromArray e(words, 5000, clock.Source());
        ASSERT_TRUE(e.OpenImage(path));
        EXPECT_EQ(e.ReadWord(0), 0xFFFF);
        ASSERT_TRUE(e.WriteWord(words + 3, 0x1234));
        EXPECT_TRUE(e.Busy());
        EXPECT_FALSE(e.WriteWord(5, 0)) << "busy";
        clock.AdvanceUs(5000);
        EXPECT_EQ(e.ReadWord(3), 0x1234);
        EXPECT_EQ(e.ReadWord(3 + 4 * words), 0x1234);
        const std::string text = oxatest::ReadFile(path);
        ASSERT_EQ(text.size(), 2u * words);
        EXPECT_EQ(static_cast<uint8_t>(text[6]), 0x34);
        EXPECT_EQ(static_cast<uint8_t>(text[7]), 0x12);
        e.Faults().writeProtected = true;
        EXPECT_FALSE(e.WriteWord(3, 0));
        EXPECT_EQ(e.ReadWord(3), 0x1234);
    }
}

// The shared code's bit routines over a controller's EEPROM register: for
// SPI chip select set deselects and DO is sampled after the rising edge;
// for Microwire chip select is active high.
template <typename CHIP>
struct Pins {
    CHIP& chip;
    bool spi;
    bool cs;
    void Set(bool clock, bool di) { chip.Drive(cs, clock, di); }
    void Select(bool on) {
        cs = spi ? !on : on;
        Set(false, false);
    }
    void Out(uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            const bool di = ((value >> b) & 1) != 0;
            Set(false, di);
            Set(true, di);
            Set(false, di);
        }
    }
    uint32_t In(int bits) {
        uint32_t v = 0;
        for (int b = 0; b < bits; ++b) {
            Set(true, false);
            v = (v << 1) | (chip.DataOut() ? 1 : 0);
            Set(false, false);
        }
        return v;
    }
};

TEST(ChipEeprom, SpiPartsReadWriteAndWrapTheirPages) {
    Clock clock;
    simhost::chips::SpiEepromConfig config;
    config.words = 256;  // 512 bytes: address bit 8 rides in the opcode
    config.addressBits = 8;
    config.pageBytes = 8;
    SpiEeprom e(config, clock.Source());
    e.Array().UseAnonymousImage();
    Pins<SpiEeprom> p{e, true, true};
    auto command = [&](std::vector<uint32_t> bytes) {
        p.Select(true);
        for (uint32_t b : bytes) {
            p.Out(b, 8);
        }
    };
    command({0x02 | 0x08, 0x06, 0x11, 0x22, 0x33, 0x44});  // no write enable: ignored
    p.Select(false);
    EXPECT_FALSE(e.Array().Busy());
    command({0x06});
    p.Select(false);
    command({0x02 | 0x08, 0x06, 0x11, 0x22, 0x33, 0x44});
    p.Select(false);
    command({0x05});
    EXPECT_EQ(p.In(8), 0x01u) << "writing";
    p.Select(false);
    clock.AdvanceUs(5000);
    command({0x05});
    EXPECT_EQ(p.In(8), 0x00u);
    p.Select(false);
    // Byte 0x106 is the low byte of word 0x83; the burst wrapped inside its page.
    EXPECT_EQ(e.Array().ReadWord(0x83), 0x2211);
    EXPECT_EQ(e.Array().ReadWord(0x80), 0x4433);
    command({0x03 | 0x08, 0x06});
    EXPECT_EQ(p.In(16), 0x1122u) << "high byte first on the wire";
    EXPECT_EQ(p.In(16), 0xFFFFu) << "reads run on across pages";
    p.Select(false);
}

TEST(ChipEeprom, MicrowirePartsNeedWriteEnableAndShowBusyOnDataOut) {
    Clock clock;
    simhost::chips::MicrowireEepromConfig config;
    config.words = 64;
    config.addressBits = 6;
    MicrowireEeprom e(config, clock.Source());
    e.Array().UseAnonymousImage();
    Pins<MicrowireEeprom> p{e, false, false};
    auto standby = [&] {
        p.Select(false);
        p.Set(true, false);
        p.Select(true);
        p.Set(false, false);
    };
    p.Select(true);
    p.Out(0x5, 3);  // write without enable
    p.Out(0x07, 6);
    p.Out(0xBEEF, 16);
    standby();
    EXPECT_EQ(e.Array().ReadWord(7), 0xFFFF);
    EXPECT_TRUE(e.DataOut());

    p.Out(0x13, 5);  // erase/write enable
    p.Out(0, 4);
    standby();
    EXPECT_TRUE(e.WritesEnabled());
    p.Out(0x5, 3);
    p.Out(0x47, 6);  // word 7 of a larger address range wraps to 7
    p.Out(0xBEEF, 16);
    standby();
    EXPECT_FALSE(e.DataOut()) << "busy";
    clock.AdvanceUs(2000);
    EXPECT_TRUE(e.DataOut()) << "ready";
    standby();
    p.Out(0x6, 3);
    p.Out(0x07, 6);
    EXPECT_EQ(p.In(16), 0xBEEFu);
    EXPECT_EQ(p.In(16), 0xFFFFu) << "the next word follows";
    standby();
    p.Out(0x10, 5);  // disable
    p.Out(0, 4);
    standby();
    EXPECT_FALSE(e.WritesEnabled());
    p.Select(false);
}

}  // namespace
