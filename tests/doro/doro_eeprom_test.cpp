// Module 2's 64-word Microwire EEPROM and its cache, and its parallel
// flash sized by the EEPROM, through the public adapter API.
#include "tests/doro/doro_host.h"

namespace {

using dorotest::Image;
using dorotest::kBootUtilityFlags;
using dorotest::kInventoryFlags;

// Runs the EEPROM and flash calls on a simulated port and compares their results with the image
// files behind the model, its trace lines and the shared code's cached copy. A test goes through
// Start, Open, its checks and Release in that order, and the looping ones add ForgetCore so that
// the next Start reconnects the core to a fresh host. The two parts meet in EEPROM word 15, which
// limits how much flash is mapped and counts only while the EEPROM checksum is good.
class DoroEeprom : public dorotest::DoroHostTest {};

TEST_F(DoroEeprom, WordReadWriteChecksumAndTheirCommands) {
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    u32 words = 0;
    EXPECT_EQ(OxaGetEepromSize(adapter_, &words), 0u);
    EXPECT_EQ(words, 64u);
    u16 value = 0;
    EXPECT_EQ(OxaReadEeprom16(adapter_, 13, &value), 0u);
    EXPECT_EQ(value, 0x1A48u);
    EXPECT_EQ(OxaReadEeprom16(adapter_, 64, &value), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(OxaWriteEeprom16(adapter_, 64, 1), OXA_STATUS_EEPROM_INDEX());

    simhost::ClearTrace(host_);
    // The clock is virtual, so the wait can be bounded: 40 line changes of 50 us each make
    // 2,000,000 ns, the least that one word's write may take.
    const u64 before = State().clockNs;
    ASSERT_EQ(OxaWriteEeprom16(adapter_, 5, 0xBEEF), 0u);
    // A single word costs the whole sequence of write enable, write and write disable, so the part
    // does not stay writable afterwards.
    EXPECT_EQ(ModelLines("eeprom microwire EWEN").size(), 1u);
    EXPECT_EQ(ModelLines("eeprom microwire WRITE word=0x05").size(), 1u);
    EXPECT_EQ(ModelLines("eeprom microwire EWDS").size(), 1u);
    EXPECT_GE(State().clockNs - before, 50u * 1000u * 40u);  // 50 us after every line change
    EXPECT_EQ(Words()[5], 0xBEEFu);
    u16 checksum = 0;
    // The calculation only returns a value. Writing word 5 left word 63 stale, so the stored word
    // is taken out of the sum and the calculated one put in, and the 16-bit total must then be
    // OXA_NVM_SUM. The update call is what stores it.
    ASSERT_EQ(OxaCalculateEepromChecksum(adapter_, &checksum), 0u);
    std::vector<u16> image = Words();
    EXPECT_EQ(static_cast<u16>(Sum(image) - image[63] + checksum), OXA_NVM_SUM);
    ASSERT_EQ(OxaUpdateEepromChecksum(adapter_), 0u);
    EXPECT_EQ(Sum(Words()), OXA_NVM_SUM);
    Release();
}

TEST_F(DoroEeprom, AWriteThatNeverCompletesIsATimeout) {
    Start([](simhost::DeviceSpec& d) { d.eepromFaults.stuckBusy = true; });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    // Both the plain write and the checksum update, which itself has to write a word, must pass
    // the timeout up to the caller.
    EXPECT_EQ(OxaWriteEeprom16(adapter_, 5, 0xBEEF), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(OxaUpdateEepromChecksum(adapter_), OXA_STATUS_TIMEOUT());
    Release();
}

TEST_F(DoroEeprom, TheCacheNeedsTheChecksumAndTheSignatureAndReloadsAfterAWrite) {
    // The second case has a good checksum but 0x8123 where the signature belongs; the third has
    // the signature but a checksum off by one. 0x4123 passes although the preset holds 0x4000, so
    // the low bits of word 10 do not take part in the signature check.
    struct {
        u16 word10;
        bool checksum;
        bool valid;
    } cases[] = {{0x4123, true, true}, {0x8123, true, false}, {0x4123, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word10 << " " << c.checksum);
        Start([&](simhost::DeviceSpec& d) { d.eepromBytes = {oxatest::WordRun(Image({{10, c.word10}}, c.checksum))}; });
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        EXPECT_EQ(tova_check_and_get_eeprom_data(Hw()), c.valid ? TRUE : FALSE);
        EXPECT_EQ(tova_get_ee_device_id(Hw()), c.valid ? 0x1A48u : 0u);
        // The 0xEE filler shows whether the call wrote to the buffer. With an invalid image it
        // still returns 0 and leaves the six bytes alone, so its status does not tell whether an
        // address was delivered.
        u8 address[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(OxaReadAdapterMacAddress(adapter_, address), 0u);
        const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
        const u8 untouched[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(memcmp(address, c.valid ? expected : untouched, 6), 0);
        if (c.valid) {
            ASSERT_EQ(OxaWriteEeprom16(adapter_, 5, 0x1234), 0u);
            EXPECT_EQ(Hw()->tova_ee_image[10], 0u);        // invalidated
            EXPECT_EQ(tova_get_eeprom_word(Hw(), 5), 0u);  // the reload fails the checksum
            ASSERT_EQ(OxaUpdateEepromChecksum(adapter_), 0u);
            // Cleared after the checksum update so that the update's own reads are not counted.
            // Asking for one word then reloads the whole image, hence 64 READ lines.
            simhost::ClearTrace(host_);
            EXPECT_EQ(tova_get_eeprom_word(Hw(), 5), 0x1234u);
            EXPECT_EQ(ModelLines("eeprom microwire READ").size(), 64u);
        }
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(DoroEeprom, ImageWritesStopAtWord63AndEndWithTheChecksum) {
    for (u8 include : {0, 1}) {
        SCOPED_TRACE(+include);
        Start();
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        // Seventy words are offered to a 64-word part: the surplus is ignored and the call still
        // succeeds.
        std::vector<u16> image(70);
        for (u32 i = 0; i < image.size(); i++) {
            image[i] = static_cast<u16>(0x5000 + i);
        }
        const std::vector<u16> before = Words();
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaWriteEepromImage(adapter_, image.data(), 70, include, NULL), 0u);
        const std::vector<u16> after = Words();
        for (u32 i = 0; i < 63; i++) {
            // With include 0, words 0 to 2, the station address, keep what the device had; with 1
            // they become 0x5000 to 0x5002 from the image.
            EXPECT_EQ(after[i], i < 3 && !include ? before[i] : image[i]) << i;
        }
        EXPECT_EQ(Sum(after), OXA_NVM_SUM);
        EXPECT_EQ(ModelLines("eeprom microwire WRITE word=0x3F").size(), 2u);  // the image's, then the checksum
        Release();
        oxatest::ForgetCore();
    }
}

class DoroFlash : public dorotest::DoroHostTest {};

TEST_F(DoroFlash, TheMappedSizeIsTheSmallerOfThePartAndTheEepromsWord) {
    // Word 15 set to 0x0400 allows 0x40000 bytes, so the 0x80000 part maps 0x40000 while the
    // 0x10000 part maps all of its 0x10000. A zero word or a bad checksum brings the mapped size
    // down to 0x10000, whatever the part could hold.
    struct {
        const char* chip;
        u32 bytes;
        u16 word15;
        bool checksum;
        u32 mapped;
    } cases[] = {
        {"0xBFD7", 0x80000, 0x0400, true, 0x40000},  {"0xBFD4", 0x10000, 0x0400, true, 0x10000},
        {"0xBFD7", 0x80000, 0x0400, false, 0x10000}, {"0xBFD7", 0x80000, 0x0000, true, 0x10000},
        {"0xBFD7", 0x80000, 0x0200, true, 0x20000},  {"0xBFD7", 0x80000, 0x0600, true, 0x80000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chip << std::hex << " " << c.word15 << " " << c.checksum);
        Start([&](simhost::DeviceSpec& d) {
            d.flashChip = c.chip;
            d.flashBytes = c.bytes;
            d.eepromBytes = {oxatest::WordRun(Image({{15, c.word15}}, c.checksum))};
        });
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        const OXA_FLASH_INFO& flash = adapter_->FlashInfo;
        EXPECT_EQ(flash.ChipId, static_cast<u16>(strtoul(c.chip, NULL, 16)));
        EXPECT_EQ(flash.PhysicalSize, c.bytes);
        EXPECT_EQ(flash.Size, c.mapped);
        OXA_UPTR mapped = 0;
        u64 physical = 0;
        EXPECT_EQ(OxaGetFlashAddress(adapter_, &mapped, &physical), 0u);
        EXPECT_EQ(mapped, flash.MappedAddress);
        EXPECT_EQ(physical, 0xFE900000u);
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(DoroFlash, EraseAndProgrammingReadBackAndWritesNeedTheEnable) {
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    std::vector<u8> image(0x4000);
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = static_cast<u8>(i * 7 + 3);
    }
    // Programming flash can only clear bits, so the erase has to come first for the file to match
    // the image.
    ASSERT_EQ(OxaEraseFlashImage(adapter_), 0u);
    ASSERT_EQ(OxaWriteFlashImage(adapter_, image.data(), static_cast<u32>(image.size()), NULL), 0u);
    std::vector<u8> bytes = FlashBytes();
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + image.size()), image);
    u8 value = 0;
    ASSERT_EQ(OxaReadFlash8(adapter_, 0x123, &value), 0u);
    EXPECT_EQ(value, image[0x123]);
    ASSERT_EQ(OxaFlashWriteDisable(adapter_), 0u);
    EXPECT_EQ(Reg(0x0018) & 0x30u, 0x10u);
    simhost::ClearTrace(host_);
    // These six writes form the usual chip-erase command sequence. Their statuses are not looked
    // at: the proof is that the flash file stays the same and that the model logs six dropped
    // writes.
    OxaWriteFlash8(adapter_, 0x5555, 0xAA);
    OxaWriteFlash8(adapter_, 0x2AAA, 0x55);
    OxaWriteFlash8(adapter_, 0x5555, 0x80);
    OxaWriteFlash8(adapter_, 0x5555, 0xAA);
    OxaWriteFlash8(adapter_, 0x2AAA, 0x55);
    OxaWriteFlash8(adapter_, 0x5555, 0x10);
    EXPECT_EQ(FlashBytes(), bytes);
    EXPECT_EQ(ModelLines("dropped: write not enabled").size(), 6u);
    Release();
}

TEST_F(DoroFlash, NoFlashBarNoFlash) {
    // The second BAR has neither address nor size. The port still opens, but with a flash size of
    // 0, and asking for the flash address is an error.
    Start([](simhost::DeviceSpec& d) { d.bars = {{{0xFEA00000u, 0x20000}, {0, 0}, {0x0000D001u, 8}, {}, {}, {}}}; });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(adapter_->FlashInfo.Size, 0u);
    OXA_UPTR mapped = 0;
    EXPECT_EQ(OxaGetFlashAddress(adapter_, &mapped, NULL), OXA_STATUS_FLASH_NOT_EXIST());
    Release();
}

}  // namespace
