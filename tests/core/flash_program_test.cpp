// Generic erase and programming against the chip models: every serial row
// by its write style and through the flash window, every parallel part by
// its method, with the progress callback at each 1,024-byte multiple; the
// limits of image and region writes; the erase units; the time-out paths
// that the chips' fault knobs drive.
#include "access/src/oxacodes.h"
#include "access/src/oxaflash.h"
#include "tests/core/flash_board.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using flashboard::BoardTest;
using flashboard::Progress;
using flashboard::RecordProgress;
using simhost::chips::ParallelFlash;
using simhost::chips::SpiFlash;
using simhost::chips::SpiFlashConfig;

std::vector<u8> Image(u32 bytes, u32 seed = 1) {
    std::vector<u8> image(bytes);
    u32 x = seed * 2654435761u + 12345;
    for (u32 i = 0; i < bytes; i++) {
        x = x * 1103515245u + 12345;
        image[i] = static_cast<u8>(x >> 16);
        if (i % 97 == 5) {
            image[i] = 0xFF;  // erased bytes inside an image
        }
    }
    return image;
}

// The progress a writer reports for an image: every 1,024-byte multiple.
std::vector<u32> ExpectedProgress(u32 bytes) {
    std::vector<u32> percents;
    for (u32 done = 0; done < bytes; done += 1024) {
        percents.push_back(static_cast<u8>(100ull * done / bytes));
    }
    return percents;
}

// An array size that identifies as the row: the row's, or one whose JEDEC
// capacity byte names the family row itself.
u32 PartSize(const OXA_FLASH_CHIP_ENTRY& row) {
    if (row.Size != 0) {
        return row.Size;
    }
    return row.ChipId == 0x2020 ? 1u << 15 : 1u << 19;
}

class FlashProgramTest : public BoardTest {
protected:
    // A serial part of the row, filled with zeros and identified.
    SpiFlash& SerialPart(u16 id, u32 size = 0) {
        OXA_FLASH_CHIP_ENTRY row;
        EXPECT_TRUE(_OxaGetFlashChipInformationById(id, &row));
        SpiFlashConfig config;
        EXPECT_TRUE(simhost::chips::SpiFlashConfigForChip(id, size != 0 ? size : PartSize(row), &config));
        SpiFlash& part = board().AttachSpiFlash(config);
        memset(part.Image().Data(), 0, part.Image().Size());
        EXPECT_EQ(_OxaSerialGetFlashInformation(adapter()), 0u);
        part.ClearOperations();
        return part;
    }
    ParallelFlash& ParallelPart(u16 id, u32 window = 32768) {
        simhost::chips::ParallelFlashConfig config;
        EXPECT_TRUE(simhost::chips::ParallelFlashConfigForChip(id, &config));
        config.chipEraseUs = 20000;  // a fast part: the erase polls cost real time
        ParallelFlash& part = board().AttachParallelFlash(config);
        memset(part.Image().Data(), 0, part.Image().Size());
        OXA_FLASH_INFO& info = board().Info();
        info.ChipId = id;
        info.PhysicalSize = config.size;
        info.Size = std::min(window, config.size);
        return part;
    }
    OXA_STATUS WriteImage(std::vector<u8>& image) {
        Progress().clear();
        return OxaWriteFlashImage(adapter(), image.data(), static_cast<u32>(image.size()), RecordProgress);
    }
    static u32 Count(const std::vector<simhost::chips::SpiFlashOp>& ops, u8 opcode) {
        return static_cast<u32>(std::count_if(
            ops.begin(), ops.end(), [opcode](const simhost::chips::SpiFlashOp& op) { return op.opcode == opcode; }));
    }
};

TEST_F(FlashProgramTest, EverySerialRowTakesAnImageByItsWriteStyle) {
    const u32 bytes = 300;  // two pages, the second one partial
    for (const OXA_FLASH_CHIP_ENTRY& row : Global_FlashChipTable) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << row.ChipId);
        board_.reset(new flashboard::Board());
        SpiFlash& part = SerialPart(static_cast<u16>(row.ChipId));
        board().Info().Size = 0;  // no flash window: the chip's own write style
        std::vector<u8> image = Image(bytes, row.ChipId);
        const OXA_STATUS status = WriteImage(image);
        if (row.SmallSectorSize == 0 && row.LargeSectorSize == 0) {
            // A part without erase units cannot be erased sector by sector.
            EXPECT_EQ(status, OXA_STATUS_TIMEOUT());
            EXPECT_EQ(part.Image().Data()[0], 0x00);
            continue;
        }
        ASSERT_EQ(status, 0u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), part.Image().Data()));
        const std::vector<simhost::chips::SpiFlashOp>& ops = part.Operations();
        if (row.WriteStyle == OXA_FLASH_WRITE_AUTO_INCREMENT) {
            EXPECT_EQ(Count(ops, 0xAF), bytes);
            EXPECT_EQ(Count(ops, 0x02), 0u);
        } else {
            EXPECT_EQ(Count(ops, 0x02), (bytes + 255) / 256);
        }
        for (const simhost::chips::SpiFlashOp& op : ops) {
            EXPECT_TRUE(op.done) << std::hex << "opcode 0x" << int(op.opcode) << " at 0x" << op.address;
        }
        // Only the units under the image were erased.
        u32 erasedTo = 0;
        for (const simhost::chips::SpiFlashOp& op : ops) {
            if (op.opcode != 0x02 && op.opcode != 0xAF) {
                erasedTo = std::max(erasedTo, op.address + op.length);
            }
        }
        EXPECT_GE(erasedTo, bytes);
        if (erasedTo < part.Image().Size()) {
            EXPECT_EQ(part.Image().Data()[erasedTo], 0x00);
        }
        EXPECT_EQ(board().linesWithoutGrant, 0u);
    }
}

TEST_F(FlashProgramTest, SerialWritersReportProgressAtEvery1024Bytes) {
    for (u16 id : {0x1F45, 0xBF44}) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << id);
        board_.reset(new flashboard::Board());
        SpiFlash& part = SerialPart(id);
        board().Info().Size = 0;
        std::vector<u8> image = Image(3100, id);
        ASSERT_EQ(WriteImage(image), 0u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), part.Image().Data()));
        EXPECT_EQ(Progress(), (std::vector<u32>{0, 33, 66, 99}));
    }
}

TEST_F(FlashProgramTest, SerialPartsBehindTheWindowAreWrittenByteByByte) {
    for (u16 id : {0x1F45, 0xBF8D, 0x9D7C}) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << id);
        board_.reset(new flashboard::Board());
        SpiFlash& part = SerialPart(id);
        board().Info().Size = part.Image().Size();
        std::vector<u8> image = Image(2100, id);
        ASSERT_EQ(WriteImage(image), 0u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), part.Image().Data()));
        EXPECT_EQ(Progress(), ExpectedProgress(2100));
        // The controller's one-byte programs, none of the host's own.
        EXPECT_EQ(Count(part.Operations(), 0x02), 2100u);
        EXPECT_EQ(Count(part.Operations(), 0xAF), 0u);
        EXPECT_FALSE(board().writesEnabled);
    }
    // A window whose writes go nowhere: the chip's write style takes over.
    board_.reset(new flashboard::Board());
    SpiFlash& part = SerialPart(0xBF44);
    board().Info().Size = part.Image().Size();
    board().writesBroken = true;
    std::vector<u8> image = Image(600);
    ASSERT_EQ(WriteImage(image), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), part.Image().Data()));
    EXPECT_EQ(Count(part.Operations(), 0xAF), 600u);
}

TEST_F(FlashProgramTest, ImageAndRegionLimits) {
    // An image of the chip's size is written, one byte more is refused
    // before anything is erased.
    SpiFlash& part = SerialPart(0x1F65);  // 64 KB
    board().Info().Size = part.Image().Size();
    std::vector<u8> whole = Image(65536);
    ASSERT_EQ(WriteImage(whole), 0u);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), part.Image().Data()));
    std::vector<u8> oversize = Image(65537);
    part.ClearOperations();
    EXPECT_EQ(WriteImage(oversize), OXA_STATUS_FLASH_IMAGE_BAD());
    EXPECT_TRUE(part.Operations().empty());
    EXPECT_EQ(OxaGenericWriteFlashImage(adapter(), NULL, 10, NULL), OXA_STATUS_FLASH_IMAGE_BAD());

    // Regions: offsets on the erase unit only, inside the chip.
    board_.reset(new flashboard::Board());
    SpiFlash& part2 = SerialPart(0x1F45);  // 4 KB small sectors
    board().Info().Size = 0;
    std::vector<u8> data = Image(300);
    const struct {
        u32 offset;
        u32 bytes;
        OXA_STATUS (*status)();
    } refused[] = {
        {2048, 300, [] { return OXA_STATUS_FLASH_INDEX(); }},  // not on a sector
        {0x1000 + 1, 300, [] { return OXA_STATUS_FLASH_INDEX(); }},
        {(1u << 20) + 4096, 300, [] { return OXA_STATUS_FLASH_INDEX(); }},  // beyond the chip
        {(1u << 20) - 4096, 4097, [] { return OXA_STATUS_FLASH_IMAGE_BAD(); }},
    };
    std::vector<u8> big(5000, 0x11);
    for (const auto& r : refused) {
        EXPECT_EQ(OxaWriteFlashRegion(adapter(), big.data(), r.bytes, r.offset, NULL), r.status()) << r.offset;
    }
    EXPECT_TRUE(part2.Operations().empty());
    // A region of 300 bytes at 0x1000 goes out as two pages.
    Progress().clear();
    ASSERT_EQ(OxaWriteFlashRegion(adapter(), data.data(), 300, 0x1000, RecordProgress), 0u);
    std::vector<std::pair<u32, u32>> pages;
    for (const simhost::chips::SpiFlashOp& op : part2.Operations()) {
        if (op.opcode == 0x02) {
            pages.emplace_back(op.address, op.length);
        }
    }
    EXPECT_EQ(pages, (std::vector<std::pair<u32, u32>>{{0x1000, 256}, {0x1100, 44}}));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), part2.Image().Data() + 0x1000));
    EXPECT_EQ(part2.Image().Data()[0x0FFF], 0x00);
    EXPECT_EQ(part2.Image().Data()[0x1000 + 300], 0xFF);
    EXPECT_EQ(part2.Image().Data()[0x2000], 0x00);
    EXPECT_EQ(Progress(), ExpectedProgress(300));

    // A part without erase units takes regions nowhere but at offset 0.
    board_.reset(new flashboard::Board());
    SerialPart(0x2020);
    EXPECT_EQ(OxaGenericWriteFlashRegion(adapter(), data.data(), 300, 4096, NULL), OXA_STATUS_FLASH_INDEX());
    EXPECT_EQ(OxaGenericWriteFlashRegion(adapter(), data.data(), 300, 0, NULL), OXA_STATUS_TIMEOUT());
    // Regions are for serial parts.
    board_.reset(new flashboard::Board());
    ParallelPart(0xBFD5);
    EXPECT_EQ(OxaGenericWriteFlashRegion(adapter(), data.data(), 300, 0, NULL), OXA_STATUS_NOT_IMPLEMENTED());
}

TEST_F(FlashProgramTest, EraseUnitsAndRanges) {
    const struct {
        u16 id;
        u32 imageBytes;
        u8 opcode;
        u32 commands;
    } cases[] = {
        {0x1F45, 4096, 0x20, 1},     // fits one small sector
        {0x1F45, 4097, 0xD8, 1},     // larger: large sectors
        {0x1F65, 100, 0x52, 1},      // no small sector
        {0x1F66, 100000, 0xD7, 25},  // no large sector
        // 65546-byte large sectors: the steps drift into the next blocks,
        // whose start the chip takes.
        {0xBF8D, 150000, 0xD8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << c.id << std::dec << " bytes " << c.imageBytes);
        board_.reset(new flashboard::Board());
        SpiFlash& part = SerialPart(c.id);
        ASSERT_EQ(OxaEraseSectorsForImage(adapter(), c.imageBytes), 0u);
        EXPECT_EQ(Count(part.Operations(), c.opcode), c.commands);
        EXPECT_EQ(part.Operations().size(), c.commands);
        for (u32 i = 0; i < c.imageBytes; i++) {
            ASSERT_EQ(part.Image().Data()[i], 0xFF) << i;
        }
    }
    // An empty range or one that wraps touches nothing.
    board_.reset(new flashboard::Board());
    SpiFlash& part = SerialPart(0x1F45);
    EXPECT_EQ(OxaEraseFlashSectorRange(adapter(), 0x1000, 0), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(OxaEraseFlashSectorRange(adapter(), 0xFFFFF000u, 0x2000), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(OxaEraseSectorsForImage(adapter(), 0), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(board().grants, board().releases);
    EXPECT_TRUE(part.Operations().empty());
    ASSERT_EQ(OxaEraseFlashRegion(adapter(), 0x3000, 0x1001), 0u);
    EXPECT_EQ(Count(part.Operations(), 0x20), 2u);
    EXPECT_EQ(part.Image().Data()[0x2FFF], 0x00);
    EXPECT_EQ(part.Image().Data()[0x4FFF], 0xFF);
    EXPECT_EQ(part.Image().Data()[0x5000], 0x00);
}

TEST_F(FlashProgramTest, SerialChipEraseReportsWhatThePartDid) {
    // By the chip-erase opcode.
    SpiFlash& part = SerialPart(0x1F45);
    ASSERT_EQ(OxaEraseFlashImage(adapter()), 0u);
    EXPECT_EQ(Count(part.Operations(), 0xC7), 1u);
    EXPECT_TRUE(
        std::all_of(part.Image().Data(), part.Image().Data() + part.Image().Size(), [](u8 b) { return b == 0xFF; }));
    // A part that stays busy has not erased: a time-out, not success.
    part.Faults().stuckBusy = true;
    const u64 start = Clock();
    EXPECT_EQ(OxaEraseFlashImage(adapter()), OXA_STATUS_TIMEOUT());
    EXPECT_GE(Clock() - start, 100ull * 100 * 1000000);
    // Without a chip-erase opcode the sectors are erased, and their failure is passed on.
    board_.reset(new flashboard::Board());
    SpiFlash& pmc = SerialPart(0x9D7B);
    ASSERT_EQ(OxaEraseFlashImage(adapter()), 0u);
    EXPECT_EQ(Count(pmc.Operations(), 0xD8), 2u);
    EXPECT_EQ(pmc.Image().Data()[65535], 0xFF);
    pmc.Faults().stuckBusy = true;
    EXPECT_EQ(OxaEraseFlashImage(adapter()), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(board().grants, board().releases);
    // An erase that never completes fails the image write after its retries.
    std::vector<u8> image = Image(100);
    EXPECT_EQ(WriteImage(image), OXA_STATUS_TIMEOUT());
}

TEST_F(FlashProgramTest, SerialPageWritesTimeOutOnABusyPart) {
    SpiFlash& part = SerialPart(0x1F45);
    board().Info().Size = 0;
    ASSERT_EQ(OxaEraseSectorsForImage(adapter(), 600), 0u);
    part.Faults().stuckBusy = true;
    std::vector<u8> image = Image(600);
    EXPECT_EQ(_OxaWriteFlashVerifiedImage(adapter(), image.data(), 600, 0, NULL), OXA_STATUS_FLASH_WRITE_FAILED());
    EXPECT_EQ(Count(part.Operations(), 0x02), 1u) << "the first page never finished";
    EXPECT_EQ(board().grants, board().releases);
    // An unknown write style, and a record not filled from the serial table.
    board().Info().WriteStyle = 7;
    EXPECT_EQ(_OxaWriteFlashVerifiedImage(adapter(), image.data(), 600, 0, NULL), OXA_STATUS_FLASH_ID_UNKNOWN());
    board().Info().Serial = 0;
    EXPECT_EQ(_OxaWriteFlashVerifiedImage(adapter(), image.data(), 600, 0, NULL), OXA_STATUS_FLASH_ID_UNKNOWN());
    EXPECT_LT(OXA_STATUS_FLASH_ID_UNKNOWN(), 0x40000000u) << "informational";
}

TEST_F(FlashProgramTest, EveryParallelPartTakesAnImageByItsMethod) {
    enum Method { SetupVerify, Polling, Page };
    const struct {
        u16 id;
        Method method;
    } cases[] = {
        {0x012A, SetupVerify}, {0x2002, SetupVerify}, {0x31B4, SetupVerify}, {0x31B8, SetupVerify},
        {0x31B9, SetupVerify}, {0x31BD, SetupVerify}, {0x89B4, SetupVerify}, {0x89BD, SetupVerify},
        {0x1F03, Polling},     {0x1F05, Polling},     {0x1F07, Polling},     {0x1F13, Polling},
        {0x1F17, Polling},     {0x1F3D, Polling},     {0x2027, Polling},     {0xBFB4, Polling},
        {0xBFD4, Polling},     {0xBFD5, Polling},     {0xBFD6, Polling},     {0xBFD7, Polling},
        {0x1F35, Page},        {0x1FBA, Page},        {0x1FDC, Page},        {0xBF3D, Page},
    };
    const u32 bytes = 1300;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << c.id);
        board_.reset(new flashboard::Board());
        // The two-byte parts verify their erase byte by byte over the
        // window: a small one keeps that short.
        ParallelFlash& part = ParallelPart(c.id, c.method == SetupVerify ? 8192 : 32768);
        std::vector<u8> image = Image(bytes, c.id);
        const u32 erasedBytes = static_cast<u32>(std::count(image.begin(), image.end(), 0xFF));
        ASSERT_EQ(WriteImage(image), 0u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), part.Image().Data()));
        EXPECT_EQ(part.EraseCount(), 1u);
        EXPECT_EQ(board().droppedWindowWrites, 0u) << "every write ran with flash writes enabled";
        EXPECT_FALSE(board().writesEnabled);
        std::vector<u32> progress = ExpectedProgress(bytes);
        switch (c.method) {
        case SetupVerify:
            EXPECT_EQ(part.ProgramCount(), bytes) << "erased bytes are programmed as well";
            break;
        case Polling:
            EXPECT_EQ(part.ProgramCount(), bytes - erasedBytes) << "erased bytes are skipped";
            progress.push_back(100);
            break;
        case Page:
            EXPECT_EQ(part.ProgramCount(), (bytes + part.Config().pageSize - 1) / part.Config().pageSize);
            break;
        }
        EXPECT_EQ(Progress(), progress);
    }
}

TEST_F(FlashProgramTest, ParallelEraseAndItsFailures) {
    // A part that already reads erased throughout is left alone.
    ParallelFlash& blank = ParallelPart(0xBFD5);
    memset(blank.Image().Data(), 0xFF, blank.Image().Size());
    ASSERT_EQ(OxaEraseFlashImage(adapter()), 0u);
    EXPECT_EQ(blank.EraseCount(), 0u);
    // The toggle wait gives up after its polls.
    blank.Faults().stuckBusy = true;
    blank.Write(0x5555, 0xAA);
    blank.Write(0x2AAA, 0x55);
    blank.Write(0x5555, 0xA0);
    blank.Write(0x10, 0x00);
    const u64 start = Clock();
    EXPECT_EQ(_OxaFlashWaitBit6Toggle(adapter()), OXA_STATUS_FLASH_WRITE_FAILED());
    EXPECT_GE(Clock() - start, 1000ull * 10 * 1000);

    const struct {
        u16 id;
        void (*fault)(simhost::chips::ChipFaults&);
        OXA_STATUS (*status)();
    } cases[] = {
        // Two-byte parts verify every byte of the erase.
        {0x89B4, [](simhost::chips::ChipFaults& f) { f.failErase = true; }, [] { return OXA_STATUS_IO_FAILURE(); }},
        {0x89B4, [](simhost::chips::ChipFaults& f) { f.failProgram = true; },
         [] { return OXA_STATUS_FLASH_WRITE_FAILED(); }},
        {0xBFD5, [](simhost::chips::ChipFaults& f) { f.failProgram = true; },
         [] { return OXA_STATUS_FLASH_WRITE_FAILED(); }},
        {0x1F35, [](simhost::chips::ChipFaults& f) { f.failProgram = true; },
         [] { return OXA_STATUS_FLASH_WRITE_FAILED(); }},
        {0xBFD5, [](simhost::chips::ChipFaults& f) { f.writeProtected = true; },
         [] { return OXA_STATUS_FLASH_WRITE_FAILED(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "chip 0x" << c.id);
        board_.reset(new flashboard::Board());
        ParallelFlash& part = ParallelPart(c.id, 4096);
        c.fault(part.Faults());
        std::vector<u8> image = Image(200);
        EXPECT_EQ(WriteImage(image), c.status());
        EXPECT_FALSE(board().writesEnabled);
    }
}

// What the module's slots saw of a shared image.
struct SharedImageRecord {
    std::vector<u16> crcWords;     // the words handed to the CRC update
    std::vector<u16> eepromWords;  // the bank handed to the EEPROM write
    u8 keepMac = 0xFF, keepPointers = 0xFF;
    bool previousImage = true;
};
SharedImageRecord& Shared() {
    static SharedImageRecord record;
    return record;
}
OXA_STATUS UpdateCrcs(OXA_ADAPTER_HANDLE, u16* image, u32 words, u8 update) {
    Shared().crcWords.assign(image, image + words);
    if (update == 1) {
        image[0x10] = 0xC0DE;  // a CRC word the update writes
    }
    return OXA_SUCCESS;
}
OXA_STATUS WriteSharedEeprom(OXA_ADAPTER_HANDLE, u16* image, u32 words, u8 keepMac, u8 keepPointers, u16* previous) {
    Shared().eepromWords.assign(image, image + words);
    Shared().keepMac = keepMac;
    Shared().keepPointers = keepPointers;
    Shared().previousImage = previous != NULL;
    return OXA_SUCCESS;
}

TEST_F(FlashProgramTest, SharedImagesSplitIntoTheNvmBankAndTheFlash) {
    SpiFlash& part = SerialPart(0x1F45);
    board().Info().Size = 0;
    adapter()->EepromInfo.Type = OXA_EEPROM_FLASH;
    adapter()->Functions.EvaluateManageabilityCrcs = UpdateCrcs;
    adapter()->Functions.WriteSharedEepromImage = WriteSharedEeprom;
    for (u32 bank : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "bank " << bank);
        Shared() = SharedImageRecord();
        std::vector<u8> image = Image(8192 + 3000, bank + 7);
        image[0] = bank == 0 ? 0x40 : 0x80;  // bits 7-6 01 mark the valid bank
        image[4096] = 0x7F;
        const std::vector<u8> original = image;
        const u8* nvm = original.data() + 4096 * bank;
        Progress().clear();
        ASSERT_EQ(
            OxaGenericWriteSharedFlashImage(adapter(), image.data(), static_cast<u32>(image.size()), RecordProgress),
            0u);
        // The bank as it was, before the CRC update, went to the EEPROM write.
        ASSERT_EQ(Shared().eepromWords.size(), 2048u);
        for (u32 i = 0; i < 2048; i++) {
            ASSERT_EQ(Shared().eepromWords[i], static_cast<u16>(nvm[2 * i] | nvm[2 * i + 1] << 8)) << i;
        }
        EXPECT_EQ(Shared().keepMac, 0);
        EXPECT_EQ(Shared().keepPointers, 1);
        EXPECT_FALSE(Shared().previousImage);
        // The whole image was handed to the CRC update; its result came back.
        EXPECT_EQ(Shared().crcWords.size(), image.size() / 2);
        EXPECT_EQ(image[0x20], 0xDE);
        EXPECT_EQ(image[0x21], 0xC0);
        // The flash part behind the NVM banks holds the rest of the image.
        EXPECT_TRUE(std::equal(original.begin() + 8192, original.end(), part.Image().Data() + 8192));
        EXPECT_EQ(part.Image().Data()[8191], 0x00) << "the NVM banks of the flash are not touched";
        EXPECT_EQ(Progress(), ExpectedProgress(3000));
    }
    std::vector<u8> image = Image(9000);
    image[0] = 0x00;
    image[4096] = 0xC0;
    EXPECT_EQ(OxaGenericWriteSharedFlashImage(adapter(), image.data(), 9000, NULL), OXA_STATUS_EEPROM_IMAGE_BAD());
    EXPECT_EQ(OxaGenericWriteSharedFlashImage(adapter(), image.data(), 8191, NULL), OXA_STATUS_FLASH_IMAGE_BAD());
    EXPECT_EQ(OxaGenericWriteSharedFlashImage(adapter(), NULL, 9000, NULL), 1u);
    adapter()->EepromInfo.Type = OXA_EEPROM_SPI;
    EXPECT_EQ(OxaGenericWriteSharedFlashImage(adapter(), image.data(), 9000, NULL), OXA_STATUS_NOT_IMPLEMENTED());
}

TEST_F(FlashProgramTest, MemoryWindowAccessorsRefuseWhatLiesOutside) {
    u8 byte = 0;
    u16 word = 0;
    u32 dword = 0;
    board().Info().Size = 0x1000;
    EXPECT_EQ(OxaMemReadFlash8(adapter(), 0, &byte), 1u) << "not mapped";
    board().Info().MappedAddress = 0x10000;
    EXPECT_EQ(OxaMemReadFlash8(adapter(), 0x1000, &byte), 1u);
    EXPECT_EQ(OxaMemReadFlash16(adapter(), 0xFFF, &word), 1u);
    EXPECT_EQ(OxaMemReadFlash32(adapter(), 0xFFD, &dword), 1u);
    EXPECT_EQ(OxaMemReadFlash32(adapter(), 0, NULL), 1u);
    EXPECT_EQ(OxaMemWriteFlash16(adapter(), 0xFFF, 0), 1u);
    EXPECT_EQ(OxaMemWriteFlash8(reinterpret_cast<OXA_ADAPTER_HANDLE>(&byte), 0, 0), OXA_STATUS_INVALID_HANDLE());
    EXPECT_EQ(_OxaGenericEraseFlashRegion(adapter(), 0, 0x1000), OXA_STATUS_TIMEOUT());
}

}  // namespace
