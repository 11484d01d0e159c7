// Module 1's flash: detection (BAR 2, the combo boards' expansion-ROM
// register, the LOM rule), identification and the capped mapping, and
// erase and programming through the core against the parallel part.
#include "tests/sena/sena_host.h"

namespace {

using senatest::kBootUtilityFlags;

class SenaFlash : public senatest::SenaHostTest {};

TEST_F(SenaFlash, NoFlashWithoutItsBar) {
    Start([](simhost::DeviceSpec& d) {
        d.flash = "";
        d.bars[2] = {};
    });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(adapter_->FlashInfo.PhysicalAddress, 0u);
    EXPECT_EQ(adapter_->FlashInfo.MappedAddress, 0u);
    EXPECT_EQ(adapter_->FlashInfo.Size, 0u);
}

struct ChipCase {
    const char* chip;
    u32 bytes;
    u32 mapped;
};

TEST_F(SenaFlash, APartIsIdentifiedAndMappedUpTo64Kb) {
    const ChipCase cases[] = {{"0xBFD4", 0x10000, 0x10000}, {"0xBFD5", 0x20000, 0x10000}, {"0x1F05", 0x20000, 0x10000}};
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.chip);
        Start([&](simhost::DeviceSpec& d) {
            d.flashChip = c.chip;
            d.flashBytes = c.bytes;
        });
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        const OXA_FLASH_INFO& flash = adapter_->FlashInfo;
        EXPECT_EQ(flash.PhysicalAddress, 0xFEA00000u);
        EXPECT_EQ(flash.ChipId, static_cast<u16>(strtoul(c.chip, NULL, 16)));
        EXPECT_EQ(flash.PhysicalSize, c.bytes);
        EXPECT_EQ(flash.Size, c.mapped);
        u32 size = 0;
        ASSERT_EQ(OxaGetFlashSize(adapter_, &size), 0u);
        EXPECT_EQ(size, c.mapped);
        Release();
        EXPECT_EQ(State().mappings, 0u);
        oxatest::ForgetCore();
    }
}

TEST_F(SenaFlash, EraseAndProgrammingReadBackAndWritesNeedTheEnable) {
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    std::vector<u8> image(0x4000);
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = static_cast<u8>(i * 7 + 3);
    }
    image[0] = 0x55;
    image[1] = 0xAA;
    ASSERT_EQ(OxaEraseFlashImage(adapter_), 0u);
    ASSERT_EQ(OxaWriteFlashImage(adapter_, image.data(), static_cast<u32>(image.size()), NULL), 0u);
    std::vector<u8> bytes = FlashBytes();
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + image.size()), image);
    u8 value = 0;
    ASSERT_EQ(OxaReadFlash8(adapter_, 0x123, &value), 0u);
    EXPECT_EQ(value, image[0x123]);
    // With the flash control's write disable the part never sees the cycles.
    ASSERT_EQ(OxaFlashWriteDisable(adapter_), 0u);
    simhost::ClearTrace(host_);
    OxaWriteFlash8(adapter_, 0x5555, 0xAA);
    OxaWriteFlash8(adapter_, 0x2AAA, 0x55);
    OxaWriteFlash8(adapter_, 0x5555, 0x80);
    OxaWriteFlash8(adapter_, 0x5555, 0xAA);
    OxaWriteFlash8(adapter_, 0x2AAA, 0x55);
    OxaWriteFlash8(adapter_, 0x5555, 0x10);
    EXPECT_EQ(FlashBytes(), bytes);
    EXPECT_EQ(ModelLines("dropped: write not enabled").size(), 6u);
}

TEST_F(SenaFlash, TheComboBoardsExpansionRomIsEnabledAtOpenAndRestoredAtRelease) {
    Start([](simhost::DeviceSpec& d) {
        d.subsystem = 0x2010;
        d.expansionRomSize = 0x20000;
        d.expansionRom = 0;
    });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(ConfigDword(12), 0xFEA00001u) << "BAR 2 with the enable bit";
    EXPECT_EQ(adapter_->FlashInfo.ModuleWord[OXA_SENA_ROM_ENABLED_WORD], 1u);
    EXPECT_NE(adapter_->FlashInfo.ChipId, 0u);
    Release();
    EXPECT_EQ(ConfigDword(12) & 1u, 0u);
}

TEST_F(SenaFlash, OnALomBoardTheFlashNeedsTheExpansionRom) {
    struct {
        u32 rom;
        bool flash;
    } cases[] = {{0, false}, {0xFEA00000u, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rom);
        Start([&](simhost::DeviceSpec& d) {
            d.eepromBytes = {senatest::Run(senatest::Image(256, {{3, 0x0800}}))};
            d.expansionRomSize = 0x20000;
            d.expansionRom = c.rom;
        });
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        EXPECT_EQ(adapter_->FlashInfo.PhysicalAddress != 0, c.flash);
        EXPECT_EQ(adapter_->FlashInfo.Size != 0, c.flash);
        Release();
        oxatest::ForgetCore();
    }
}

}  // namespace
