// The SPI serial flash model, driven through its pins as a controller
// would: identification answers, the write enable latch, programming that
// only clears bits and wraps inside the page, erase units, busy time on a
// virtual clock, block protection, auto-address-increment programming, the
// shared image file and the fault knobs.
#include "simhost/chips/spiflash.h"
#include "tests/simhost/chiptest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using simhost::chips::SpiFlash;
using simhost::chips::SpiFlashConfig;
using simhost::chips::SpiFlashConfigForChip;

// Drives the four lines in mode 0 and samples SO after each rising edge.
struct SpiBus {
    explicit SpiBus(simhost::chips::SpiTarget& t) : target(t) { target.Drive(true, false, false); }
    std::vector<uint8_t> Command(const std::vector<uint8_t>& out, size_t answerBytes = 0) {
        std::vector<uint8_t> bytes = out;
        bytes.resize(out.size() + answerBytes, 0);
        std::vector<uint8_t> in;
        target.Drive(false, false, false);
        for (uint8_t b : bytes) {
            uint8_t v = 0;
            for (int bit = 7; bit >= 0; --bit) {
                const bool si = ((b >> bit) & 1) != 0;
                target.Drive(false, false, si);
                target.Drive(false, true, si);
                v = static_cast<uint8_t>((v << 1) | (target.DataOut() ? 1 : 0));
                target.Drive(false, false, si);
            }
            in.push_back(v);
        }
        target.Drive(true, false, false);
        return std::vector<uint8_t>(in.begin() + static_cast<long>(out.size()), in.end());
    }
    uint8_t Status() { return Command({0x05}, 1)[0]; }
    void WriteEnable() { Command({0x06}); }
    std::vector<uint8_t> Read(uint32_t a, size_t n) {
        return Command({0x03, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)}, n);
    }
    void Addressed(uint8_t op, uint32_t a, const std::vector<uint8_t>& data = {}) {
        std::vector<uint8_t> b = {op, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                                  static_cast<uint8_t>(a)};
        b.insert(b.end(), data.begin(), data.end());
        Command(b);
    }
    simhost::chips::SpiTarget& target;
};

using chiptest::Clock;

SpiFlashConfig Chip(uint16_t id, uint32_t size) {
    SpiFlashConfig c;
    EXPECT_TRUE(SpiFlashConfigForChip(id, size, &c)) << std::hex << id;
    return c;
}

TEST(ChipSpiFlash, AnswersTheIdentificationCommandsOfItsFamily) {
    using V = std::vector<uint8_t>;
    const struct {
        uint16_t id;
        uint32_t size;
        V jedec, id90, idAB, id15;
    } cases[] = {
        {0x1F45, 1 << 20, {0x1F, 0x45, 0x01}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}},
        {0x1F66, 4 << 17, {0x1F, 0x66, 0x04}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}},
        // Older parts know only the older commands.
        {0x1F60, 131072, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0x1F, 0x60}},
        {0xBF49, 131072, {0xFF, 0xFF, 0xFF}, {0xBF, 0x49}, {0xBF, 0x49}, {0xFF, 0xFF}},
        // The JEDEC answers of these name no row of their own.
        {0xBF8E, 1 << 20, {0xBF, 0x25, 0x8E}, {0xBF, 0x8E}, {0xBF, 0x8E}, {0xFF, 0xFF}},
        {0x9D7C, 131072, {0x7F, 0x9D, 0x7C}, {0xFF, 0xFF}, {0x9D, 0x7C}, {0xFF, 0xFF}},
        {0xEF11, 262144, {0xEF, 0x20, 0x12}, {0xEF, 0x11}, {0x11, 0x11}, {0xFF, 0xFF}},
        // Family rows answer with their capacity byte.
        {0x20FE, 1 << 20, {0x20, 0x20, 0x14}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}},
        {0xC220, 1 << 21, {0xC2, 0x20, 0x15}, {0xC2, 0x14}, {0x14, 0x14}, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SpiFlash chip(Chip(c.id, c.size));
        SpiBus bus(chip);
        EXPECT_EQ(bus.Command({0x9F}, 3), c.jedec) << std::hex << c.id;
        EXPECT_EQ(bus.Command({0x90, 0, 0, 0}, 2), c.id90) << std::hex << c.id;
        EXPECT_EQ(bus.Command({0xAB, 0, 0, 0}, 2), c.idAB) << std::hex << c.id;
        EXPECT_EQ(bus.Command({0x15}, 2), c.id15) << std::hex << c.id;
    }
    // Address bit 0 starts with the device byte.
    SpiFlash sst(Chip(0xBF43, 262144));
    SpiBus bus(sst);
    EXPECT_EQ(bus.Command({0x90, 0, 0, 1}, 2), (std::vector<uint8_t>{0x43, 0xBF}));
    // A board whose data-in line is pulled low reads an absent answer as 0.
    sst.SetFloatLevel(false);
    EXPECT_EQ(bus.Command({0x9F}, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_FALSE(SpiFlashConfigForChip(0x1234, 65536, nullptr));
}

TEST(ChipSpiFlash, ProgramsOnlyClearBitsAndWrapInsideThePage) {
    Clock clock;
    SpiFlash chip(Chip(0x1F45, 1 << 20), clock.Source());
    chip.UseAnonymousImage();
    SpiBus bus(chip);
    ASSERT_TRUE(chip.Protected());  // the family powers up protected
    bus.WriteEnable();
    bus.Command({0x01, 0x00});
    clock.AdvanceUs(10000);
    ASSERT_FALSE(chip.Protected());

    // Without the write enable latch nothing happens.
    bus.Addressed(0x02, 0x100, {0x12});
    EXPECT_EQ(bus.Read(0x100, 1)[0], 0xFF);
    ASSERT_FALSE(chip.Operations().back().done);

    bus.WriteEnable();
    EXPECT_EQ(bus.Status(), SpiFlash::kWel);
    bus.Addressed(0x02, 0x1FE, {0x0F, 0xF0, 0x55, 0xAA});
    EXPECT_EQ(bus.Status() & (SpiFlash::kWip | SpiFlash::kWel), SpiFlash::kWip);
    // A busy part answers nothing but its status.
    EXPECT_EQ(bus.Read(0x1FE, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    bus.WriteEnable();
    clock.AdvanceUs(2000);
    EXPECT_EQ(bus.Status(), 0) << "the write enable sent while busy was ignored";
    EXPECT_EQ(bus.Read(0x1FE, 2), (std::vector<uint8_t>{0x0F, 0xF0}));
    EXPECT_EQ(bus.Read(0x100, 2), (std::vector<uint8_t>{0x55, 0xAA})) << "wrapped to the start of the page";

    bus.WriteEnable();
    bus.Addressed(0x02, 0x1FE, {0xF0, 0x0F});
    clock.AdvanceUs(2000);
    EXPECT_EQ(bus.Read(0x1FE, 2), (std::vector<uint8_t>{0x00, 0x00})) << "programming only clears bits";
}

TEST(ChipSpiFlash, ErasesTheUnitsOfItsOpcodesAfterTheirTime) {
    Clock clock;
    SpiFlash chip(Chip(0x9D7D, 262144), clock.Source());
    chip.UseAnonymousImage();
    memset(chip.Image().Data(), 0, chip.Image().Size());
    SpiBus bus(chip);

    bus.WriteEnable();
    bus.Addressed(0xD7, 0x1234);  // 4 KB sector
    EXPECT_NE(bus.Status() & SpiFlash::kWip, 0);
    clock.AdvanceUs(49000);
    EXPECT_NE(bus.Status() & SpiFlash::kWip, 0);
    clock.AdvanceUs(1000);
    EXPECT_EQ(bus.Status(), 0);
    EXPECT_EQ(bus.Read(0x0FFF, 1)[0], 0x00);
    EXPECT_EQ(bus.Read(0x1000, 1)[0], 0xFF);
    EXPECT_EQ(bus.Read(0x1FFF, 2), (std::vector<uint8_t>{0xFF, 0x00}));

    bus.WriteEnable();
    bus.Addressed(0xD8, 0x20000);  // 64 KB block
    clock.AdvanceUs(500000);
    EXPECT_EQ(bus.Read(0x1FFFF, 1)[0], 0x00);
    EXPECT_EQ(bus.Read(0x20000, 1)[0], 0xFF);
    EXPECT_EQ(bus.Read(0x2FFFF, 2), (std::vector<uint8_t>{0xFF, 0x00}));

    bus.WriteEnable();
    bus.Command({0x60});  // the whole chip
    clock.AdvanceUs(1000000);
    for (uint32_t i = 0; i < chip.Image().Size(); ++i) {
        ASSERT_EQ(chip.Image().Data()[i], 0xFF) << i;
    }
    // An opcode the part does not have erases nothing.
    memset(chip.Image().Data(), 0, chip.Image().Size());
    bus.WriteEnable();
    bus.Addressed(0x20, 0);
    EXPECT_EQ(bus.Status(), SpiFlash::kWel);
    EXPECT_EQ(bus.Read(0, 1)[0], 0x00);
}

TEST(ChipSpiFlash, AutoAddressIncrementProgramsByteAfterByte) {
    Clock clock;
    SpiFlash chip(Chip(0xBF8D, 524288), clock.Source());
    chip.UseAnonymousImage();
    SpiBus bus(chip);
    // Protected at power-up; the status write needs its own enable command.
    bus.Command({0x01, 0x00});
    EXPECT_TRUE(chip.Protected());
    bus.Command({0x50});
    bus.Command({0x01, 0x02});
    clock.AdvanceUs(5000);
    EXPECT_FALSE(chip.Protected());

    bus.WriteEnable();
    bus.Addressed(0xAF, 0x3000, {0x11});
    clock.AdvanceUs(20);
    EXPECT_EQ(bus.Status(), SpiFlash::kWel | SpiFlash::kAaiMode);
    // Other commands wait for the end of the sequence.
    EXPECT_EQ(bus.Read(0x3000, 1)[0], 0xFF);
    bus.Command({0xAF, 0x22});
    clock.AdvanceUs(20);
    bus.Command({0xAD, 0x33, 0x44});  // the word form continues the same sequence
    clock.AdvanceUs(20);
    bus.Command({0x04});
    EXPECT_EQ(bus.Status(), 0);
    EXPECT_EQ(bus.Read(0x3000, 5), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xFF}));
    // A step sent before the previous one finished is lost.
    bus.WriteEnable();
    bus.Addressed(0xAF, 0x4000, {0x01});
    bus.Command({0xAF, 0x02});
    clock.AdvanceUs(20);
    bus.Command({0x04});
    EXPECT_EQ(bus.Read(0x4000, 2), (std::vector<uint8_t>{0x01, 0xFF}));

    // Parts without the sequence ignore it.
    SpiFlash atmel(Chip(0x1F45, 1 << 20), clock.Source());
    atmel.UseAnonymousImage();
    SpiBus abus(atmel);
    abus.WriteEnable();
    abus.Command({0x01, 0x00});
    clock.AdvanceUs(5000);
    abus.WriteEnable();
    abus.Addressed(0xAF, 0, {0x00});
    EXPECT_EQ(abus.Read(0, 1)[0], 0xFF);
}

TEST(ChipSpiFlash, ProtectedPartsRefuseProgramAndErase) {
    Clock clock;
    SpiFlash chip(Chip(0xC220, 1 << 21), clock.Source());
    chip.UseAnonymousImage();
    SpiBus bus(chip);
    EXPECT_EQ(bus.Status(), SpiFlash::kBlockProtect);
    bus.WriteEnable();
    bus.Addressed(0x02, 0, {0x00});
    bus.WriteEnable();
    bus.Command({0xC7});
    EXPECT_EQ(bus.Status(), SpiFlash::kBlockProtect) << "nothing started, the latch is cleared";
    EXPECT_EQ(bus.Read(0, 1)[0], 0xFF);
    // The fault knob keeps a part protected whatever the status write says.
    chip.Faults().writeProtected = true;
    bus.WriteEnable();
    bus.Command({0x01, 0x00});
    EXPECT_EQ(bus.Status(), SpiFlash::kBlockProtect);
    chip.PowerUp();
    EXPECT_EQ(bus.Status(), SpiFlash::kBlockProtect);
}

TEST(ChipSpiFlash, FaultKnobs) {
    Clock clock;
    SpiFlash chip(Chip(0xEF30, 1 << 20), clock.Source());
    chip.UseAnonymousImage();
    SpiBus bus(chip);
    chip.Faults().failErase = true;
    memset(chip.Image().Data(), 0x5A, 4096);
    bus.WriteEnable();
    bus.Addressed(0x20, 0);
    EXPECT_TRUE(chip.Busy());
    clock.AdvanceUs(50000);
    EXPECT_FALSE(chip.Busy());
    EXPECT_EQ(bus.Read(0, 1)[0], 0x5A);

    chip.Faults().failProgram = true;
    bus.WriteEnable();
    bus.Addressed(0x02, 0, {0x00});
    EXPECT_TRUE(chip.Busy());
    clock.AdvanceUs(2000);
    EXPECT_EQ(bus.Read(0, 1)[0], 0x5A);

    chip.Faults().stuckBusy = true;
    bus.WriteEnable();
    bus.Addressed(0x20, 0x1000);
    clock.AdvanceUs(100000000);
    EXPECT_EQ(bus.Status() & SpiFlash::kWip, SpiFlash::kWip);
}

TEST(ChipSpiFlash, ContentsLiveInTheSharedImageFile) {
    oxatest::TempDir temp;
    const std::string dir = temp.Path();
    const std::string path = dir + "/flash.bin";
    oxatest::WriteFile(path, std::string("\x01\x02", 2));
    {
        SpiFlash chip(Chip(0x2071, 65536));
        ASSERT_TRUE(chip.OpenImage(path));
        SpiBus bus(chip);
        // The short file was kept and extended with erased bytes.
        EXPECT_EQ(bus.Read(0xFFFF, 3), (std::vector<uint8_t>{0xFF, 0x01, 0x02})) << "the read wraps at the end";
        bus.WriteEnable();
        bus.Addressed(0x02, 0x10, {0xA5});
        // Visible in the file at once, before the chip goes away.
        const std::string text = oxatest::ReadFile(path);
        ASSERT_EQ(text.size(), 65536u);
        EXPECT_EQ(static_cast<uint8_t>(text[0x10]), 0xA5);
    }
    SpiFlash again(Chip(0x2071, 65536));
    ASSERT_TRUE(again.OpenImage(path));
    EXPECT_EQ(again.Image().Data()[0x10], 0xA5);
    std::string error;
    SpiFlash bad(Chip(0x2071, 65536));
    EXPECT_FALSE(bad.OpenImage(dir + "/missing/flash.bin", &error));
    EXPECT_NE(error.find("flash.bin"), std::string::npos);
}

}  // namespace
