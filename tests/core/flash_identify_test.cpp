// Flash identification against the chip models: every row of the serial
// chip table found from what its part answers (JEDEC or the older
// commands), with the row's identifier, size and protection cleared; the
// raw identifier of parts no row names; the parallel JEDEC sequence.
#include "access/src/oxacodes.h"
#include "access/src/oxaflash.h"
#include "tests/core/flash_board.h"

#include <gtest/gtest.h>

namespace {

using flashboard::BoardTest;
using simhost::chips::SpiFlashConfig;

SpiFlashConfig Chip(u16 id, u32 size) {
    SpiFlashConfig config;
    EXPECT_TRUE(simhost::chips::SpiFlashConfigForChip(id, size, &config)) << std::hex << id;
    return config;
}

class FlashIdentifyTest : public BoardTest {
protected:
    OXA_STATUS Identify() {
        const OXA_STATUS status = _OxaSerialGetFlashInformation(adapter());
        EXPECT_EQ(board().linesWithoutGrant, 0u) << "every access runs between the hooks";
        EXPECT_EQ(board().grants, board().releases);
        return status;
    }
};

TEST_F(FlashIdentifyTest, FindsEveryRowOfTheChipTableFromItsPartsAnswers) {
    // The part of each row with an array size; the size the identification
    // must find (the row's, or the one its JEDEC capacity byte gives).
    const struct {
        u16 id;
        u32 partSize;
        u32 expectedSize;
    } cases[] = {
        {0x1F65, 65536, 65536},     {0x1F60, 131072, 131072},   {0x1F63, 262144, 262144},   {0x1F64, 524288, 524288},
        {0x1F66, 4 << 17, 4 << 17}, {0x1F43, 262144, 262144},   {0x1F44, 524288, 524288},   {0x1F45, 1 << 20, 1 << 20},
        {0x1F46, 1 << 21, 1 << 21}, {0x1F47, 1 << 22, 1 << 22}, {0x9D7B, 65536, 65536},     {0x9D7C, 131072, 131072},
        {0x9D7D, 262144, 262144},   {0x9D7E, 524288, 524288},   {0x9D13, 1 << 20, 1 << 20}, {0x9D14, 1 << 21, 1 << 21},
        {0xC220, 1 << 21, 1 << 21}, {0x2020, 1 << 24, 1 << 24}, {0x20FC, 65536, 65536},     {0x20FD, 131072, 131072},
        {0x20FE, 1 << 20, 1 << 20}, {0x2040, 1 << 19, 1 << 19}, {0x2080, 1 << 20, 1 << 20}, {0x20FB, 1 << 21, 1 << 21},
        {0x2071, 1 << 21, 1 << 21}, {0xEF10, 131072, 131072},   {0xEF11, 262144, 262144},   {0xEF12, 524288, 524288},
        {0xEF40, 1 << 22, 1 << 22}, {0xEF30, 1 << 20, 1 << 20}, {0xBF41, 1 << 21, 1 << 21}, {0xBF8D, 524288, 524288},
        {0xBF8E, 1 << 20, 1 << 20}, {0xBF80, 1 << 20, 1 << 20}, {0xBF44, 524288, 524288},   {0xBF43, 262144, 262144},
        {0xBF49, 131072, 131072},   {0x1F86, 1 << 19, 1 << 19}, {0xBF86, 1 << 19, 1 << 19}, {0xC286, 1 << 19, 1 << 19},
        {0x9D86, 1 << 19, 1 << 19}, {0x2086, 1 << 19, 1 << 19}, {0xBF00, 1 << 19, 1 << 19}, {0x9D00, 1 << 19, 1 << 19},
        {0x2000, 1 << 19, 1 << 19},
    };
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), static_cast<size_t>(OXA_FLASH_CHIP_TABLE_ROWS));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << c.id);
        board_.reset(new flashboard::Board());
        simhost::chips::SpiFlash& part = board().AttachSpiFlash(Chip(c.id, c.partSize));
        ASSERT_EQ(Identify(), 0u);
        OXA_FLASH_CHIP_ENTRY row;
        ASSERT_TRUE(_OxaGetFlashChipInformationById(c.id, &row));
        const OXA_FLASH_INFO& info = board().Info();
        EXPECT_EQ(info.ChipId, c.id);
        EXPECT_EQ(info.ChipIdCopy, c.id);
        EXPECT_EQ(info.PhysicalSize, c.expectedSize);
        EXPECT_EQ(info.SizeCopy, c.expectedSize);
        EXPECT_EQ(info.Serial, 1);
        EXPECT_STREQ(info.ChipName, row.Name);
        EXPECT_EQ(info.SmallSectorSize, row.SmallSectorSize);
        EXPECT_EQ(info.LargeSectorSize, row.LargeSectorSize);
        EXPECT_EQ(info.Protected, row.Protected);
        EXPECT_EQ(0, memcmp(info.Opcodes, row.Opcodes, sizeof(info.Opcodes)));
        // Rows marked protected had the part's block protection cleared.
        EXPECT_FALSE(part.Protected() && row.Protected == 1);
    }
}

TEST_F(FlashIdentifyTest, OlderIdentificationAndRawIdentifiers) {
    using V = std::vector<uint8_t>;
    const struct {
        const char* what;
        V jedec, id90, idAB, id15;
        bool floatLow;
        OXA_STATUS (*status)();
        u16 chipId;
        u32 size;
    } cases[] = {
        {"a part answering only 0xAB with 0xBF 0x49",
         {},
         {},
         {0xBF, 0x49},
         {},
         false,
         [] { return OXA_SUCCESS; },
         0xBF49,
         131072},
        {"0x15 after two unknown answers",
         {},
         {0x00, 0xFE},
         {0x12, 0x34},
         {0x1F, 0x63},
         false,
         [] { return OXA_SUCCESS; },
         0x1F63,
         262144},
        {"the JEDEC answer names no row, 0x90 does",
         {0xEF, 0x20, 0x13},
         {0xEF, 0x12},
         {},
         {},
         false,
         [] { return OXA_SUCCESS; },
         0xEF12,
         524288},
        {"an unknown JEDEC answer is kept",
         {0x12, 0x34, 0x10},
         {0x56, 0x78},
         {},
         {},
         false,
         [] { return OXA_STATUS_FLASH_NOT_EXIST(); },
         0x1234,
         0},
        {"0x00FE is no identifier; the first plausible older one is kept",
         {},
         {0x00, 0xFE},
         {0xAB, 0xCD},
         {},
         false,
         [] { return OXA_STATUS_FLASH_NOT_EXIST(); },
         0xABCD,
         0},
        {"an absent part reads all ones", {}, {}, {}, {}, false, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }, 0, 0},
        {"an absent part reads all zeros", {}, {}, {}, {}, true, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board_.reset(new flashboard::Board());
        SpiFlashConfig config = Chip(0xBF49, 131072);
        config.jedec = c.jedec;
        config.id90 = c.id90;
        config.idAB = c.idAB;
        config.id15 = c.id15;
        simhost::chips::SpiFlash& part = board().AttachSpiFlash(config);
        part.SetFloatLevel(!c.floatLow);
        EXPECT_EQ(Identify(), c.status());
        EXPECT_EQ(board().Info().ChipId, c.chipId);
        EXPECT_EQ(board().Info().PhysicalSize, c.size);
        if (c.status() == OXA_SUCCESS && c.chipId == 0xBF49) {
            EXPECT_FALSE(part.Protected()) << "the protected row cleared the part's protection";
        }
    }
}

TEST_F(FlashIdentifyTest, RunsOnTheLinesTheModuleDescribes) {
    board().UseLines(flashboard::kCtrlExtLines);
    board().AttachSpiFlash(Chip(0x1F45, 1 << 20));
    ASSERT_EQ(Identify(), 0u);
    EXPECT_EQ(board().Info().ChipId, 0x1F45);
    // Without hooks the lines are the host's all the time.
    board_.reset(new flashboard::Board());
    board().UseLines(flashboard::kFlaLines, false);
    board().AttachSpiFlash(Chip(0xC220, 1 << 21));
    ASSERT_EQ(_OxaSerialGetFlashInformation(adapter()), 0u);
    EXPECT_EQ(board().Info().PhysicalSize, 1u << 21);
    EXPECT_EQ(board().grants, 0u);
}

TEST_F(FlashIdentifyTest, SerialReadsOfBytesWordsAndTheImage) {
    simhost::chips::SpiFlash& part = board().AttachSpiFlash(Chip(0x2071, 65536));
    for (u32 i = 0; i < 16; i++) {
        part.Image().SetByte(0x100 + i, static_cast<u8>(0xA0 + i));
        part.Image().SetByte(i, static_cast<u8>(i * 3));
    }
    u8 byte = 0;
    u16 word = 0;
    u32 dword = 0;
    EXPECT_EQ(OxaSerialReadFlash8(adapter(), 0x101, &byte), 0u);
    EXPECT_EQ(byte, 0xA1);
    EXPECT_EQ(OxaSerialReadFlash16(adapter(), 0x102, &word), 0u);
    EXPECT_EQ(word, 0xA3A2);
    EXPECT_EQ(OxaSerialReadFlash32(adapter(), 0x104, &dword), 0u);
    EXPECT_EQ(dword, 0xA7A6A5A4u);
    u8 image[16];
    memset(image, 0xEE, sizeof(image));
    EXPECT_EQ(OxaSerialReadFlashImage(adapter(), sizeof(image), image), 0u);
    for (u32 i = 0; i < sizeof(image); i++) {
        EXPECT_EQ(image[i], static_cast<u8>(i * 3)) << i;
    }
    EXPECT_EQ(OxaSerialReadFlash8(adapter(), 0, NULL), 1u);
    EXPECT_EQ(OxaSerialReadFlash8(reinterpret_cast<OXA_ADAPTER_HANDLE>(&byte), 0, &byte), OXA_STATUS_INVALID_HANDLE());
    EXPECT_EQ(board().grants, 8u);
    EXPECT_EQ(board().linesWithoutGrant, 0u);
}

TEST_F(FlashIdentifyTest, ParallelPartsByTheSoftwareIdentificationSequence) {
    const struct {
        u16 id;
        u32 size;
    } cases[] = {
        {0x1FDC, 32768},  {0x31B9, 32768},  {0x1F03, 65536},  {0x1F3D, 65536},  {0x2002, 65536},  {0x2027, 65536},
        {0x31B8, 65536},  {0xBF3D, 65536},  {0xBFB4, 65536},  {0xBFD4, 65536},  {0x1F05, 131072}, {0x1F17, 131072},
        {0x1F35, 131072}, {0x31B4, 131072}, {0x89B4, 131072}, {0xBFD5, 131072}, {0x012A, 262144}, {0x1F07, 262144},
        {0x1FBA, 262144}, {0x31BD, 262144}, {0x89BD, 262144}, {0xBFD6, 262144}, {0x1F13, 524288}, {0xBFD7, 524288},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << c.id);
        simhost::chips::ParallelFlashConfig config;
        ASSERT_TRUE(simhost::chips::ParallelFlashConfigForChip(c.id, &config));
        simhost::chips::ParallelFlash& part = board().AttachParallelFlash(config);
        u32 size = 1;
        u16 chipId = 0;
        ASSERT_EQ(_OxaGetFlashIdAndSize(adapter(), &size, &chipId), 0u);
        EXPECT_EQ(chipId, c.id);
        EXPECT_EQ(size, c.size);
        EXPECT_FALSE(part.InIdMode()) << "the part is back to reading its array";
        EXPECT_FALSE(board().writesEnabled);
    }
    EXPECT_EQ(_OxaGetFlashSizeById(0x1234), 0u);
    u32 size = 0;
    EXPECT_EQ(_OxaGetFlashIdAndSize(adapter(), &size, NULL), 1u);
}

}  // namespace
