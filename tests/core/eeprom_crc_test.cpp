// The manageability CRCs and the ASF2 checksum on EEPROM images and on the
// adapter's EEPROM: each computed here bit by bit from the layouts, then
// written by the update mode and checked by the check mode.
#include "access/src/oxacodes.h"
#include "access/src/oxaeeprom.h"
#include "tests/core/flash_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using flashboard::BoardTest;

// CRC-8, x^8 + x^2 + x + 1, most significant bit first, from 0.
u8 Crc8(const std::vector<u8>& bytes) {
    u8 crc = 0;
    for (u8 b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; i++) {
            crc = static_cast<u8>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

u16 Swap(u16 v) {
    return static_cast<u16>(v << 8 | v >> 8);
}

std::vector<u16> Image(u32 words) {
    std::vector<u16> image(words);
    for (u32 i = 0; i < words; i++) {
        image[i] = static_cast<u16>(i * 0x9E37 + 0x1234);
    }
    return image;
}

class EepromCrcTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        // The adapter's own EEPROM; an image routine must never write it.
        eeprom_ = &board().AttachEeprom(1024);
    }
    simhost::chips::EepromArray* eeprom_ = nullptr;
};

TEST_F(EepromCrcTest, Asf1CrcIsTheHighByteAfterItsRange) {
    std::vector<u16> image = Image(256);
    // start 0x80: words 0x40-0xF6 and the low byte of 0xF7; the CRC is 0xF7's high byte.
    std::vector<u8> bytes;
    for (u32 w = 0x40; w <= 0xF6; w++) {
        bytes.push_back(static_cast<u8>(image[w]));
        bytes.push_back(static_cast<u8>(image[w] >> 8));
    }
    bytes.push_back(static_cast<u8>(image[0xF7]));
    ASSERT_EQ(bytes.size(), 367u);
    const u8 expected = Crc8(bytes);
    u8 crc = 0;
    ASSERT_EQ(_OxaCalculateEepromAsf1Crc(adapter(), image.data(), 256, 0x80, &crc), 0u);
    EXPECT_EQ(crc, expected);

    const u16 low = image[0xF7] & 0xFF;
    ASSERT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), image.data(), 256, 0xF7, 0x80, 1), 0u);
    EXPECT_EQ(image[0xF7], static_cast<u16>(expected << 8 | low));
    EXPECT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), image.data(), 256, 0xF7, 0x80, 0), 0u);
    image[0x3F] ^= 1;  // outside the range
    EXPECT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), image.data(), 256, 0xF7, 0x80, 0), 0u);
    image[0x90] ^= 0x100;
    EXPECT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), image.data(), 256, 0xF7, 0x80, 0), OXA_STATUS_ASF2_CHECKSUM());
    EXPECT_EQ(_OxaCalculateEepromAsf1Crc(adapter(), image.data(), 255, 0x80, &crc), 1u);
    EXPECT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), image.data(), 255, 0xF7, 0x80, 1), 1u);
    EXPECT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), image.data(), 0xF0, 0xF7, 0x80, 1), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(eeprom_->WriteCount(), 0u);

    // Without an image the adapter's EEPROM is read and written.
    for (u32 w = 0; w < 256; w++) {
        eeprom_->Image().SetByte(2 * w, static_cast<u8>(image[w]));
        eeprom_->Image().SetByte(2 * w + 1, static_cast<u8>(image[w] >> 8));
    }
    ASSERT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), NULL, 0, 0xF7, 0x80, 1), 0u);
    EXPECT_EQ(eeprom_->WriteCount(), 1u);
    EXPECT_EQ(_OxaEvaluateEepromAsf1Crc(adapter(), NULL, 0, 0xF7, 0x80, 0), 0u);
}

TEST_F(EepromCrcTest, Asf2AndSidebandBlocks) {
    std::vector<u16> image = Image(512);
    // ASF2 block at 0x150, 16 words; its pointer in word 0x0A.
    image[0x0A] = 0x150;
    image[0x150] = static_cast<u16>(0xAB00 | 16);
    std::vector<u8> bytes;
    for (u32 w = 0x150; w < 0x150 + 16; w++) {
        bytes.push_back(static_cast<u8>(image[w]));
        bytes.push_back(w == 0x150 ? 0 : static_cast<u8>(image[w] >> 8));
    }
    const u8 asf2 = Crc8(bytes);
    u8 crc = 0;
    u16 start = 0;
    ASSERT_EQ(_OxaCalculateEepromAsf2Crc(adapter(), image.data(), 512, 0x0A, &crc, &start), 0u);
    EXPECT_EQ(start, 0x150);
    EXPECT_EQ(crc, asf2);
    ASSERT_EQ(_OxaEvaluateEepromAsf2Crc(adapter(), image.data(), 512, 0x0A, 1), 0u);
    EXPECT_EQ(image[0x150], static_cast<u16>(asf2 << 8 | 16));
    EXPECT_EQ(_OxaEvaluateEepromAsf2Crc(adapter(), image.data(), 512, 0x0A, 0), 0u);
    image[0x150 + 16] ^= 1;  // the word after the block
    EXPECT_EQ(_OxaEvaluateEepromAsf2Crc(adapter(), image.data(), 512, 0x0A, 0), 0u);
    image[0x153] ^= 0x8000;
    EXPECT_EQ(_OxaEvaluateEepromAsf2Crc(adapter(), image.data(), 512, 0x0A, 0), OXA_STATUS_MANAGEABILITY_CRC2());

    // Sideband block at 0x180: length 6 in word p, the CRC in word p + 1.
    image[0x0B] = 0x180;
    image[0x180] = 6;
    bytes.clear();
    for (u32 w = 0x182; w < 0x182 + 6; w++) {
        bytes.push_back(static_cast<u8>(image[w]));
        bytes.push_back(static_cast<u8>(image[w] >> 8));
    }
    const u8 sideband = Crc8(bytes);
    ASSERT_EQ(_OxaCalculateEepromSidebandCrc(adapter(), image.data(), 512, 0x0B, &crc, &start), 0u);
    EXPECT_EQ(crc, sideband);
    ASSERT_EQ(_OxaEvaluateEepromSidebandCrc(adapter(), image.data(), 512, 0x0B, 1), 0u);
    EXPECT_EQ(image[0x181], sideband);
    EXPECT_EQ(_OxaEvaluateEepromSidebandCrc(adapter(), image.data(), 512, 0x0B, 0), 0u);
    image[0x181] |= 0x0100;  // the whole word is compared
    EXPECT_EQ(_OxaEvaluateEepromSidebandCrc(adapter(), image.data(), 512, 0x0B, 0), OXA_STATUS_MANAGEABILITY_CRC2());

    // No block, an unreadable pointer, an image too small.
    const std::vector<u16> kept = image;
    for (auto evaluate : {_OxaEvaluateEepromAsf2Crc, _OxaEvaluateEepromSidebandCrc}) {
        image[0x0C] = 0;
        EXPECT_EQ(evaluate(adapter(), image.data(), 512, 0x0C, 1), 0u);
        image[0x0C] = 0xFFFF;
        EXPECT_EQ(evaluate(adapter(), image.data(), 512, 0x0C, 1), OXA_STATUS_EEPROM_READ());
        EXPECT_EQ(evaluate(adapter(), image.data(), 510, 0x0A, 1), OXA_STATUS_MANAGEABILITY_CRC());
        image[0x0C] = kept[0x0C];
    }
    EXPECT_EQ(_OxaCalculateEepromAsf2Crc(adapter(), image.data(), 510, 0x0A, &crc, &start), 1u);
    EXPECT_EQ(_OxaCalculateEepromSidebandCrc(adapter(), image.data(), 510, 0x0B, &crc, &start), 1u);
    EXPECT_EQ(image, kept);
    EXPECT_EQ(eeprom_->WriteCount(), 0u) << "updates of an image stay in the image";
}

TEST_F(EepromCrcTest, Asf2PointerBeyondTheEepromComesFromFlash) {
    board().AttachEeprom(64);
    simhost::chips::ParallelFlashConfig config;
    ASSERT_TRUE(simhost::chips::ParallelFlashConfigForChip(0xBFD5, &config));
    simhost::chips::ParallelFlash& flash = board().AttachParallelFlash(config);
    board().Info().Size = 0x1000;
    std::vector<u16> image = Image(512);
    image[0x120] = static_cast<u16>(0x0000 | 4);
    // Pointer word 0x100 lies beyond the 64-word EEPROM: flash bytes 0x200-0x201.
    flash.Image().SetByte(0x200, 0x20);
    flash.Image().SetByte(0x201, 0x01);
    u8 crc = 0;
    u16 start = 0;
    ASSERT_EQ(_OxaCalculateEepromAsf2Crc(adapter(), image.data(), 512, 0x100, &crc, &start), 0u);
    EXPECT_EQ(start, 0x120);
    std::vector<u8> bytes = {4, 0};
    for (u32 w = 0x121; w < 0x124; w++) {
        bytes.push_back(static_cast<u8>(image[w]));
        bytes.push_back(static_cast<u8>(image[w] >> 8));
    }
    EXPECT_EQ(crc, Crc8(bytes));
    // A flash pointer past the image names no block; one past the flash is refused.
    flash.Image().SetByte(0x201, 0x02);
    ASSERT_EQ(_OxaCalculateEepromAsf2Crc(adapter(), image.data(), 512, 0x100, &crc, &start), 0u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(_OxaEvaluateEepromAsf2Crc(adapter(), image.data(), 512, 0x100, 1), 0u);
    EXPECT_EQ(_OxaCalculateEepromAsf2Crc(adapter(), image.data(), 512, 0x1000, &crc, &start), 1u);
}

TEST_F(EepromCrcTest, Asf2ChecksumMakesItsWordsSumToZero) {
    std::vector<u16> image = Image(512);
    const u16 p = 0x1A0;
    image[0xF8] = Swap(p);
    u16 sum = 0;
    for (u32 i = 0x100; i <= 0x190; i++) {
        sum = static_cast<u16>(sum + Swap(image[i]));
    }
    for (u32 i = p; i < p + 92u; i++) {
        sum = static_cast<u16>(sum + Swap(image[i]));
    }
    const u16 checksum = static_cast<u16>(-sum);
    u16 computed = 0;
    ASSERT_EQ(_OxaCalculateEepromAsf2Checksum(adapter(), image.data(), 512, p, &computed), 0u);
    EXPECT_EQ(computed, checksum);
    ASSERT_EQ(_OxaEvaluateEepromAsf2Checksum(adapter(), image.data(), 512, 7, 9, 1), 0u);
    EXPECT_EQ(image[p + 92], Swap(checksum));
    EXPECT_EQ(_OxaEvaluateEepromAsf2Checksum(adapter(), image.data(), 512, 0, 0, 0), 0u);
    image[0x150] ^= 0x0001;
    EXPECT_EQ(_OxaEvaluateEepromAsf2Checksum(adapter(), image.data(), 512, 0, 0, 0), OXA_STATUS_ASF2_CRC());

    image[0xF8] = 0;
    EXPECT_EQ(_OxaEvaluateEepromAsf2Checksum(adapter(), image.data(), 512, 0, 0, 0), 0u);
    image[0xF8] = 0xFFFF;
    EXPECT_EQ(_OxaEvaluateEepromAsf2Checksum(adapter(), image.data(), 512, 0, 0, 0), OXA_STATUS_EEPROM_READ());
    image[0xF8] = Swap(0x1B0);  // the checksum word would lie past the image
    EXPECT_EQ(_OxaEvaluateEepromAsf2Checksum(adapter(), image.data(), 0x1B0 + 91, 0, 0, 1), OXA_STATUS_EEPROM_INDEX());
    image[0xF8] = Swap(0x100);
    EXPECT_EQ(_OxaEvaluateEepromAsf2Checksum(adapter(), image.data(), 495, 0, 0, 1), OXA_STATUS_MANAGEABILITY_CRC());
    EXPECT_EQ(eeprom_->WriteCount(), 0u);
}

TEST_F(EepromCrcTest, WordAccessToImageOrAdapter) {
    std::vector<u16> image = Image(16);
    u16 value = 0;
    EXPECT_EQ(_OxaReadEepromBuffer16(adapter(), 15, image.data(), 16, &value), 0u);
    EXPECT_EQ(value, image[15]);
    EXPECT_EQ(_OxaReadEepromBuffer16(adapter(), 16, image.data(), 16, &value), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(_OxaReadEepromBuffer16(adapter(), 0, image.data(), 16, NULL), 1u);
    EXPECT_EQ(_OxaWriteEepromBuffer16(adapter(), 16, image.data(), 16, 1), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(_OxaWriteEepromBuffer16(adapter(), 3, image.data(), 16, 0xBEEF), 0u);
    EXPECT_EQ(image[3], 0xBEEF);
    // Without an image: the adapter's word access with the module's bounds.
    EXPECT_EQ(_OxaWriteEepromBuffer16(adapter(), 3, NULL, 0, 0xCAFE), 0u);
    EXPECT_EQ(eeprom_->ReadWord(3), 0xCAFE);
    EXPECT_EQ(_OxaReadEepromBuffer16(adapter(), 3, NULL, 0, &value), 0u);
    EXPECT_EQ(value, 0xCAFE);
    EXPECT_EQ(_OxaReadEepromBuffer16(adapter(), 1024, NULL, 0, &value), OXA_STATUS_EEPROM_INDEX());
}

}  // namespace
