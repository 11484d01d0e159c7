// Module 3's statistics block through the core's public calls: which
// hardware counter feeds which counter of the block in the general layout
// (zrn, zrp, zrm of revision 0) and in the other zrm's, the zrm's
// corrections, the sums kept across reads of the clear-on-read counters,
// the clearing, and the size check before any register is read.
#include "tests/tengig/module3_port.h"

namespace {

using Module3Statistics = tgtest::Module3Port;
using tgtest::PortEdit;

constexpr u32 kBlockBytes = 1536;

struct Feed {
    u32 counter;
    u32 low;
    u32 high;  // 0: a 32-bit count
};

// Every counter's register holds its own offset, so that a counter shows
// which register fed it; the per-buffer counts hold `perBuffer` when it
// is not 0.
void LoadCounters(tgtest::Module3Port* t, const std::vector<Feed>& feeds, u32 perBuffer) {
    for (const Feed& f : feeds) {
        const bool buffer = f.low >= 0x3FA0 && f.low < 0x3FC0;
        t->SetReg(f.low, buffer && perBuffer != 0 ? perBuffer : f.low);
        if (f.high != 0) {
            t->SetReg(f.high, f.high);
        }
    }
}

std::vector<u64> ReadBlock(OXA_ADAPTER_HANDLE handle) {
    std::vector<u64> block(kBlockBytes / 8, 0xDEADu);
    EXPECT_EQ(OxaGetAdapterStatistics(handle, block.data(), kBlockBytes), 0u);
    return block;
}

// Counters where the layouts differ, and their neighbours.
const std::vector<Feed> kGeneral = {
    {0, 0x4000, 0},   {80, 0x40D0, 0},  {81, 0x40D4, 0},      {1, 0x4004, 0},       {3, 0x4010, 0},
    {5, 0x3FA0, 0},   {12, 0x3FBC, 0},  {15, 0x4040, 0},      {17, 0x41A4, 0},      {19, 0x41A8, 0},
    {28, 0x4140, 0},  {44, 0x4160, 0},  {51, 0x417C, 0},      {52, 0x405C, 0},      {58, 0x4074, 0},
    {59, 0x4078, 0},  {60, 0x407C, 0},  {62, 0x4088, 0x408C}, {63, 0x4090, 0x4094}, {64, 0x3FC0, 0},
    {77, 0x40B8, 0},  {78, 0xCF90, 0},  {79, 0x40C0, 0x40C4}, {82, 0x40D8, 0},      {89, 0x40F4, 0},
    {91, 0x1030, 0},  {106, 0x13F0, 0}, {107, 0x6030, 0},     {123, 0x1034, 0},     {139, 0x8700, 0},
    {154, 0x8778, 0},
};
const std::vector<Feed> kZrm = {
    {0, 0x4000, 0},  {80, 0x40D0, 0},  {81, 0x40D4, 0},  {1, 0x4004, 0},  {3, 0x4010, 0},  {5, 0x3FA0, 0},
    {12, 0x3FBC, 0}, {15, 0x4040, 0},  {17, 0xCF60, 0},  {19, 0xCF68, 0}, {28, 0xCF00, 0}, {44, 0xCF20, 0},
    {51, 0xCF3C, 0}, {52, 0x405C, 0},  {59, 0x4078, 0},  {62, 0x408C, 0}, {63, 0x4094, 0}, {79, 0x40C4, 0},
    {89, 0x40F4, 0}, {139, 0x6034, 0}, {154, 0x63F4, 0},
};

u64 Expected(const Feed& f) {
    return f.high != 0 ? static_cast<u64>(f.high) << 32 | f.low : f.low;
}

TEST_F(Module3Statistics, FeedTableOfBothLayouts) {
    const struct {
        const char* what;
        const char* preset;
        u8 revision;
        const std::vector<Feed>& feeds;
    } cases[] = {
        {"zrn", "zrn", 1, kGeneral},
        {"zrp", "zrp", 1, kGeneral},
        {"zrm", "zrm", 1, kZrm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortEdit e;
        e.revision = c.revision;
        OXA_ADAPTER_HANDLE handle = Start(c.preset, e);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(OxaClearAdapterStatistics(handle), 0u);
        LoadCounters(this, c.feeds, 0);
        const std::vector<u64> block = ReadBlock(handle);
        for (const Feed& f : c.feeds) {
            if (&c.feeds == &kZrm && (f.counter == 58 || f.counter == 60)) {
                continue;
            }
            EXPECT_EQ(block[f.counter], Expected(f)) << "counter " << f.counter;
        }
        Again();
    }
}

// The zrm's corrections: counter 4 sums the per-buffer counts, counter 58
// loses them unless they exceed it, counter 60 loses 0x4078's count; on
// the revision 0 the general layout feeds (counter 4 stays 0, counter 17
// from 0x41A4) and the per-queue drops come from 0x6034 on.
TEST_F(Module3Statistics, ZrmCorrectionsAndRevisionZero) {
    const struct {
        const char* what;
        u8 revision;
        u32 perBuffer;  // 0: the register's own offset
        u64 counter4;
        u64 counter58;
        u64 counter60;
        u64 counter17;
        u64 counter139;
    } cases[] = {
        {"per-buffer counts below counter 58", 1, 2, 16, 0x4074 - 16, 0x407C - 0x4078, 0xCF60, 0x6034},
        // 8 × 0x3FA0 + 4 × 28 passes 0x4074: counter 58 left as it is.
        {"per-buffer counts above counter 58", 1, 0, 8 * 0x3FA0 + 112, 0x4074, 0x407C - 0x4078, 0xCF60, 0x6034},
        {"revision 0", 0, 2, 0, 0x4074, 0x407C, 0x41A4, 0x6034},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortEdit e;
        e.revision = c.revision;
        OXA_ADAPTER_HANDLE handle = Start("zrm", e);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(OxaClearAdapterStatistics(handle), 0u);
        std::vector<Feed> feeds = kZrm;
        feeds.insert(feeds.end(), {{17, 0x41A4, 0}, {58, 0x4074, 0}, {60, 0x407C, 0}});
        for (u32 i = 1; i < 7; ++i) {
            feeds.push_back({5 + i, 0x3FA0 + 4 * i, 0});
        }
        LoadCounters(this, feeds, c.perBuffer);
        const std::vector<u64> block = ReadBlock(handle);
        EXPECT_EQ(block[4], c.counter4);
        EXPECT_EQ(block[58], c.counter58);
        EXPECT_EQ(block[60], c.counter60);
        EXPECT_EQ(block[17], c.counter17);
        EXPECT_EQ(block[139], c.counter139);
        Again();
    }
}

// The block keeps the sums of the clear-on-read counters: a second read
// without traffic changes nothing, the clearing zeroes it, and a buffer
// one byte short is refused before any register is read.
TEST_F(Module3Statistics, SumsKeptClearedAndTheSizeChecked) {
    OXA_ADAPTER_HANDLE handle = Start("zrn");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaClearAdapterStatistics(handle), 0u);
    LoadCounters(this, kGeneral, 0);
    const std::vector<u64> first = ReadBlock(handle);
    EXPECT_EQ(first[OXA_MIKA_STAT_OCTETS_TRANSMITTED], 0x4094ull << 32 | 0x4090);
    EXPECT_EQ(first[OXA_MIKA_STAT_OCTETS_RECEIVED], 0x40C4ull << 32 | 0x40C0);
    EXPECT_EQ(first[OXA_MIKA_STAT_FRAMES_TRANSMITTED], 0x40D4u);
    EXPECT_EQ(OxaGetHwStatFailures(handle), 0x4000u) << "counter 0 as the block holds it";
    EXPECT_EQ(ReadBlock(handle), first);
    LoadCounters(this, kGeneral, 0);
    const std::vector<u64> second = ReadBlock(handle);
    EXPECT_EQ(second[OXA_MIKA_STAT_OCTETS_TRANSMITTED], 2 * first[OXA_MIKA_STAT_OCTETS_TRANSMITTED]);
    simhost::ClearTrace(host_);
    std::vector<u8> shorter(kBlockBytes - 1, 0xA5);
    EXPECT_EQ(OxaGetAdapterStatistics(handle, shorter.data(), kBlockBytes - 1), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(Requests(handle, true, true), std::vector<std::string>{});
    EXPECT_EQ(shorter, std::vector<u8>(kBlockBytes - 1, 0xA5));
    LoadCounters(this, kGeneral, 0);
    ASSERT_EQ(OxaClearAdapterStatistics(handle), 0u);
    EXPECT_EQ(ReadBlock(handle), std::vector<u64>(kBlockBytes / 8, 0));
}

}  // namespace
