// The parallel flash model through its byte window: the JEDEC software
// sequences (identification, byte and page programming with the busy toggle,
// chip and sector erase) and the two-byte command set whose operations the
// host times.
#include "simhost/chips/parallelflash.h"
#include "tests/simhost/chiptest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using simhost::chips::ParallelCommandSet;
using simhost::chips::ParallelFlash;
using simhost::chips::ParallelFlashConfig;

using chiptest::Clock;

// The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value;
// an id without a configuration therefore marks the test failed but still hands back a config.
ParallelFlashConfig Chip(uint16_t id) {
    ParallelFlashConfig c;
    EXPECT_TRUE(simhost::chips::ParallelFlashConfigForChip(id, &c)) << std::hex << id;
    return c;
}

// The last byte selects the operation and decides what must follow: 0x90 and 0xF0 act at once,
// 0xA0 makes the next write program data, and 0x80 needs a second 0xAA/0x55 pair before the erase
// command.
void Unlock(ParallelFlash& f, uint8_t command) {
    f.Write(0x5555, 0xAA);
    f.Write(0x2AAA, 0x55);
    f.Write(0x5555, command);
}

// A page size of 0 occurs under both command sets, so it cannot stand in for the command set
// check.
TEST(ChipParallelFlash, KnowsTheSizesAndCommandSetsOfTheParts) {
    const struct {
        uint16_t id;
        uint32_t size;
        ParallelCommandSet commands;
        uint32_t page;
    } cases[] = {
        {0x1FDC, 32768, ParallelCommandSet::Jedec, 64},   {0x31B9, 32768, ParallelCommandSet::TwoByte, 0},
        {0xBF3D, 65536, ParallelCommandSet::Jedec, 128},  {0x1F35, 131072, ParallelCommandSet::Jedec, 128},
        {0x1FBA, 262144, ParallelCommandSet::Jedec, 256}, {0x89BD, 262144, ParallelCommandSet::TwoByte, 0},
        {0xBFD7, 524288, ParallelCommandSet::Jedec, 0},   {0x012A, 262144, ParallelCommandSet::TwoByte, 0},
    };
    for (const auto& c : cases) {
        const ParallelFlashConfig config = Chip(c.id);
        EXPECT_EQ(config.size, c.size) << std::hex << c.id;
        EXPECT_EQ(config.commands, c.commands) << std::hex << c.id;
        EXPECT_EQ(config.pageSize, c.page) << std::hex << c.id;
    }
    ParallelFlashConfig unknown;
    EXPECT_FALSE(simhost::chips::ParallelFlashConfigForChip(0x1234, &unknown));
}

TEST(ChipParallelFlash, JedecIdentificationModeAndItsExit) {
    ParallelFlash f(Chip(0xBFD5));
    f.UseAnonymousImage();
    // These array bytes differ from the id bytes 0xBF and 0xD5, so a read of address 0 or 1 shows
    // which mode the chip is in.
    f.Image().Data()[0] = 0x12;
    f.Image().Data()[1] = 0x34;
    Unlock(f, 0x90);
    EXPECT_TRUE(f.InIdMode());
    EXPECT_EQ(f.Read(0), 0xBF);
    EXPECT_EQ(f.Read(1), 0xD5);
    EXPECT_EQ(f.Read(0x100), 0xBF) << "only address line 0 selects";
    Unlock(f, 0xF0);
    EXPECT_FALSE(f.InIdMode());
    EXPECT_EQ(f.Read(0), 0x12);
    // A broken sequence changes nothing; 0xF0 alone also leaves the mode.
    f.Write(0x5555, 0xAA);
    // The second unlock write goes to 0x1234 instead of 0x2AAA, so the 0x90 after it is not taken
    // as a command.
    f.Write(0x1234, 0x55);
    f.Write(0x5555, 0x90);
    EXPECT_FALSE(f.InIdMode());
    Unlock(f, 0x90);
    f.Write(0, 0xF0);
    EXPECT_FALSE(f.InIdMode());
}

TEST(ChipParallelFlash, JedecByteProgramTogglesWhileBusy) {
    Clock clock;
    ParallelFlash f(Chip(0x1F13), clock.Source());
    f.UseAnonymousImage();
    // Without the sequence a write is no program.
    f.Write(0x10, 0x00);
    EXPECT_EQ(f.Read(0x10), 0xFF);

    Unlock(f, 0xA0);
    f.Write(0x10, 0x3C);
    ASSERT_TRUE(f.Busy());
    // Each status read flips bit 6, so the two reads are stored before comparing. They use address
    // 0 although the program targets 0x10, because status replaces array data while busy. The data
    // byte 0x3C has bit 7 clear, hence the 1 expected there.
    const uint8_t first = f.Read(0);
    const uint8_t second = f.Read(0);
    EXPECT_EQ((first ^ second) & 0x40, 0x40) << "bit 6 toggles";
    EXPECT_EQ(first & 0x80, 0x80) << "bit 7 is the complement of the data";
    clock.AdvanceUs(20);
    EXPECT_FALSE(f.Busy());
    EXPECT_EQ(f.Read(0), f.Read(0));
    EXPECT_EQ(f.Read(0x10), 0x3C);
    // The byte already holds 0x3C, and 0x3C & 0xC3 is 0x00.
    Unlock(f, 0xA0);
    f.Write(0x10, 0xC3);
    clock.AdvanceUs(20);
    EXPECT_EQ(f.Read(0x10), 0x00) << "programming only clears bits";
}

TEST(ChipParallelFlash, JedecChipAndSectorErase) {
    Clock clock;
    ParallelFlash f(Chip(0xBFD4), clock.Source());
    f.UseAnonymousImage();
    // Starting from zeros makes each erased byte stand out as 0xFF.
    memset(f.Image().Data(), 0, f.Image().Size());
    // An erase takes six writes, and the last one picks its extent: 0x30 at an address inside the
    // sector, or 0x10 at 0x5555 for the whole chip. Here 0x1234 selects 0x1000 to 0x1FFF, so the
    // reads below probe both sides of each edge.
    Unlock(f, 0x80);
    f.Write(0x5555, 0xAA);
    f.Write(0x2AAA, 0x55);
    f.Write(0x1234, 0x30);
    EXPECT_TRUE(f.Busy());
    clock.AdvanceUs(25000);
    EXPECT_EQ(f.Read(0x0FFF), 0x00);
    EXPECT_EQ(f.Read(0x1000), 0xFF);
    EXPECT_EQ(f.Read(0x1FFF), 0xFF);
    EXPECT_EQ(f.Read(0x2000), 0x00);

    Unlock(f, 0x80);
    f.Write(0x5555, 0xAA);
    f.Write(0x2AAA, 0x55);
    f.Write(0x5555, 0x10);
    clock.AdvanceUs(99999);
    EXPECT_TRUE(f.Busy());
    clock.AdvanceUs(1);
    EXPECT_FALSE(f.Busy());
    for (uint32_t i = 0; i < f.Image().Size(); ++i) {
        ASSERT_EQ(f.Image().Data()[i], 0xFF) << i;
    }
    // Fault knobs: a stuck part toggles for good, a protected one ignores the sequence.
    f.Faults().writeProtected = true;
    Unlock(f, 0xA0);
    f.Write(0, 0x00);
    EXPECT_FALSE(f.Busy());
    EXPECT_EQ(f.Read(0), 0xFF);
    f.Faults().writeProtected = false;
    f.Faults().stuckBusy = true;
    Unlock(f, 0xA0);
    f.Write(0, 0x00);
    // The wait is far longer than the 20 us that ended a byte program above, so a toggle still
    // seen comes from the fault knob.
    clock.AdvanceUs(1000000);
    EXPECT_NE(f.Read(0) & 0x40, f.Read(0) & 0x40);
}

TEST(ChipParallelFlash, PagePartsReprogramTheLoadedPage) {
    Clock clock;
    ParallelFlash f(Chip(0x1FDC), clock.Source());  // 64-byte pages
    f.UseAnonymousImage();
    memset(f.Image().Data(), 0x00, f.Image().Size());
    Unlock(f, 0xA0);
    // Sixteen of the page's 64 bytes are loaded. The 2 us steps keep the load open, whereas the
    // 150 us pause further down ends it.
    for (uint32_t i = 0x40; i < 0x50; ++i) {
        f.Write(i, static_cast<uint8_t>(i));
        clock.AdvanceUs(2);
    }
    EXPECT_FALSE(f.Busy()) << "still loading";
    // The first read ends the load and starts programming.
    EXPECT_NE(f.Read(0) & 0x40, f.Read(0) & 0x40);
    clock.AdvanceUs(10000);
    EXPECT_EQ(f.Read(0x40), 0x40);
    EXPECT_EQ(f.Read(0x4F), 0x4F);
    EXPECT_EQ(f.Read(0x50), 0xFF) << "bytes not loaded are left erased";
    EXPECT_EQ(f.Read(0x3F), 0x00) << "other pages are untouched";
    EXPECT_EQ(f.Read(0x80), 0x00);
    // A load also ends when the host stops writing.
    Unlock(f, 0xA0);
    f.Write(0x80, 0x5A);
    clock.AdvanceUs(150);
    EXPECT_TRUE(f.Busy());
    clock.AdvanceUs(10000);
    EXPECT_EQ(f.Read(0x80), 0x5A);
    // The count goes up once per page load, not per byte: 17 data bytes were written in two loads.
    EXPECT_EQ(f.ProgramCount(), 2u);
}

TEST(ChipParallelFlash, TwoBytePartsTakeEffectAfterTheHostTimedThem) {
    Clock clock;
    ParallelFlash f(Chip(0x89B4), clock.Source());
    f.UseAnonymousImage();
    memset(f.Image().Data(), 0x00, f.Image().Size());
    // The JEDEC identification sequence reaches the two-byte part's 0x90.
    Unlock(f, 0x90);
    EXPECT_EQ(f.Read(0), 0x89);
    EXPECT_EQ(f.Read(1), 0xB4);
    // Writing 0x00 returns the part to array reads, so address 0 gives the zero fill instead of
    // 0x89.
    f.Write(0, 0x00);
    EXPECT_EQ(f.Read(0), 0x00);

    // An erase ended too early does nothing ...
    f.Write(0, 0x20);
    f.Write(0, 0x20);
    clock.AdvanceUs(5000);
    // 0xA0 ends the running erase and latches 0x10 as the verify address, so the read of address 0
    // returns the byte at 0x10. After 5000 us that byte is still 0x00.
    f.Write(0x10, 0xA0);
    EXPECT_EQ(f.Read(0), 0x00);
    // ... one given its time erases the whole part; verify reads the latched byte.
    f.Write(0, 0x20);
    f.Write(0, 0x20);
    clock.AdvanceUs(10000);
    f.Write(0x10, 0xA0);
    EXPECT_EQ(f.Read(0), 0xFF);
    EXPECT_EQ(f.EraseCount(), 1u);

    // 0x40 announces a program and the next write supplies address and data. The host ends the
    // pulse with 0xC0, after which the programmed byte can be verified.
    f.Write(0, 0x40);
    f.Write(0x10, 0x5A);
    clock.AdvanceUs(10);
    f.Write(0, 0xC0);
    EXPECT_EQ(f.Read(0x10), 0x5A);
    f.Write(0, 0x40);
    f.Write(0x11, 0x00);
    f.Write(0, 0xC0);  // no time given
    EXPECT_EQ(f.Read(0x11), 0xFF);
    f.Write(0, 0x00);
    EXPECT_EQ(f.Read(0x10), 0x5A);
    EXPECT_EQ(f.Read(0x12), 0xFF);

    f.Faults().failErase = true;
    f.Write(0, 0x20);
    f.Write(0, 0x20);
    clock.AdvanceUs(20000);
    f.Write(0x10, 0xA0);
    // Address 0x10 is the telling one to verify: it holds 0x5A, while a byte such as 0x12 already
    // reads 0xFF and would look the same whether or not the erase worked.
    EXPECT_EQ(f.Read(0x10), 0x5A);
}

}  // namespace
