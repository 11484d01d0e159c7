// The EEPROM side of the image library on open zqj ports of a simulated
// host: the station address of each LAN port, the LAN-port swap, the
// EEPROM version text, word bounds, the checksum switch, the manageability
// addresses of an image and the flash-disable bit, judged by the words the
// EEPROM holds afterwards.
#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "configtool/tarvolin.h"
#include "tests/tarvolin/opened_ports.h"
#include "tests/tarvolin/zqj_host.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tarvtest::ChecksumSum;
using tarvtest::Word;
using tarvtest::Zqj;
using tarvtest::ZqjSetup;

class FimEepromTest : public oxatest::HostTest, protected tarvtest::OpenedPorts {
protected:
    void TearDown() override {
        Close();
        HostTest::TearDown();
    }
    // A host from setup, attached, with its driver loaded and connected.
    void Start(const ZqjSetup& zqj) {
        simhost::HostSpec setup = tarvtest::ZqjHost(zqj);
        setup.driver.loaded = true;
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    std::vector<uint16_t> Words() const { return tarvtest::EepromWords(host_); }
};

std::vector<u8> Mac(const u8* bytes) {
    return std::vector<u8>(bytes, bytes + 6);
}

// Words 0-2 hold the LAN port 0 address; LAN port 1 reads and writes it
// with the lowest bit of byte 5 inverted. Address writes always update the
// checksum.
TEST_F(FimEepromTest, StationAddressOfEachLanPort) {
    Start(Zqj({{0, 0x1100}, {1, 0x3322}, {2, 0x5444}}, 2));
    OXA_ADAPTER_HANDLE port0 = Open(0);
    OXA_ADAPTER_HANDLE port1 = Open(1);
    ASSERT_NE(port1, nullptr);
    EXPECT_EQ(FimGetFamilyType(port0), 8);
    u8 mac[6] = {};
    ASSERT_EQ(FimReadMacAddress(port0, mac), 0u);
    EXPECT_EQ(Mac(mac), (std::vector<u8>{0x00, 0x11, 0x22, 0x33, 0x44, 0x54}));
    ASSERT_EQ(FimReadMacAddress(port1, mac), 0u);
    EXPECT_EQ(Mac(mac), (std::vector<u8>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));

    FimEnableChecksumCalculation(0);
    const u8 written[6] = {0x00, 0x1B, 0x21, 0xAB, 0xCD, 0x77};
    ASSERT_EQ(FimWriteMacAddress(port1, written), 0u);
    auto words = Words();
    EXPECT_EQ(words[0], 0x1B00);
    EXPECT_EQ(words[1], 0xAB21);
    EXPECT_EQ(words[2], 0x76CD);
    EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);

    // With the switch off an id writer leaves the checksum word alone.
    const uint16_t checksum = words[tarvtest::kChecksumWord];
    ASSERT_EQ(FimWriteSubsystemId(port0, 0x1234), 0u);
    words = Words();
    EXPECT_EQ(words[0x0B], 0x1234);
    EXPECT_EQ(words[tarvtest::kChecksumWord], checksum);
    FimEnableChecksumCalculation(1);
    ASSERT_EQ(FimWriteSubvendorId(port0, 0x8086), 0u);
    words = Words();
    EXPECT_EQ(words[0x0C], 0x8086);
    EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
    u16 id = 0;
    ASSERT_EQ(FimReadSubsystemId(port0, &id), 0u);
    EXPECT_EQ(id, 0x1234);
}

// Bit 12 of word 0x21: function 0 serves LAN port 1, whose manageability
// address is at word 0x52 and whose device id is at word 0x11.
TEST_F(FimEepromTest, SwappedLanPorts) {
    Start(Zqj({{0x21, 0x1000},
               {0x11, 0x10A5},
               {0x0D, 0x105E},
               {0x52, 0x1B00},
               {0x53, 0x0021},
               {0x54, 0x5200},
               {0x42, 0x1B00},
               {0x43, 0x0021},
               {0x44, 0x4200}},
              2));
    const struct {
        u32 function;
        u8 lanPort;
        u16 deviceId;
        u8 mngLast;
    } cases[] = {{0, 1, 0x10A5, 0x52}, {1, 0, 0x105E, 0x42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        OXA_ADAPTER_HANDLE handle = Open(c.function);
        u8 port = 0xFF;
        ASSERT_EQ(FimGetLanPort(handle, &port), 0u);
        EXPECT_EQ(port, c.lanPort);
        u16 device = 0;
        ASSERT_EQ(FimReadDeviceId(handle, &device), 0u);
        EXPECT_EQ(device, c.deviceId);
        u8 mac[6] = {};
        ASSERT_EQ(FimReadBmcMacAddress(handle, mac), 0u);
        EXPECT_EQ(Mac(mac), (std::vector<u8>{0x00, 0x1B, 0x21, 0x00, 0x00, c.mngLast}));
    }
}

TEST_F(FimEepromTest, EepromVersionText) {
    const struct {
        uint16_t word3;
        const char* text;
    } cases[] = {{0x0000, "1234abcd"}, {0x0800, "1.35.4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Start(Zqj({{0x03, c.word3}, {0x08, 0x1234}, {0x09, 0xABCD}, {0x05, 0x3456}}));
        char text[FIM_EEPROM_VERSION_TEXT] = {};
        ASSERT_EQ(FimReadEepromVersion(Open(0), text), 0u);
        EXPECT_STREQ(text, c.text);
        TearDown();
        SetUp();
    }
}

// Words beyond the image or the EEPROM are refused before any access.
TEST_F(FimEepromTest, WordBounds) {
    Start(Zqj());
    OXA_ADAPTER_HANDLE handle = Open(0);
    std::vector<u16> image(64, 0x5A5A);
    u16 value = 0;
    EXPECT_EQ(FimReadEeprom16(handle, 63, &value, image.data(), 64), 0u);
    EXPECT_EQ(value, 0x5A5A);
    EXPECT_EQ(FimReadEeprom16(handle, 64, &value, image.data(), 64), FIM_STATUS_EEPROM_WORD_BOUNDS());
    u16* imageRef = image.data();
    EXPECT_EQ(FimWriteEeprom16(handle, 64, 1, &imageRef, 64), FIM_STATUS_EEPROM_WORD_BOUNDS());
    EXPECT_EQ(FimReadEeprom16(handle, tarvtest::kEepromWords, &value, nullptr, 0), FIM_STATUS_EEPROM_WORD_BOUNDS());
    const auto before = Words();
    EXPECT_EQ(FimWriteEeprom16(handle, tarvtest::kEepromWords, 0, nullptr, 0), FIM_STATUS_EEPROM_WORD_BOUNDS());
    EXPECT_EQ(Words(), before);
}

// The manageability addresses go into an image: both slots of this family,
// no further one, and nothing reaches the adapter.
TEST_F(FimEepromTest, ManageabilityAddressesIntoAnImage) {
    Start(Zqj());
    OXA_ADAPTER_HANDLE handle = Open(0);
    const auto before = Words();
    std::vector<u16> image(0x80, 0xFFFF);
    u16* imageRef = image.data();
    const u8 macs[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    ASSERT_EQ(FimWriteManageabilityMacAddressesBuffer(handle, macs, 3, &imageRef, 0x80), 0u);
    EXPECT_EQ(std::vector<u16>(image.begin() + 0x52, image.begin() + 0x55), (std::vector<u16>{0x0201, 0x0403, 0x0605}));
    EXPECT_EQ(std::vector<u16>(image.begin() + 0x42, image.begin() + 0x45), (std::vector<u16>{0x0807, 0x0A09, 0x0C0B}));
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xFFFF), 0x80 - 6);
    EXPECT_EQ(Words(), before);
}

// The flash-disable bit of the family (word 0x24 bit 11 for LAN port 0):
// written with the checksum, and read back by the status queries.
TEST_F(FimEepromTest, FlashEnableBit) {
    Start(Zqj());
    OXA_ADAPTER_HANDLE handle = Open(0);
    u32 start = 1;
    ASSERT_EQ(FimGetFlashImageStart(handle, &start), 0u);
    EXPECT_EQ(start, 0u);
    u32 flashSize = 0;
    u32 imageSize = 0;
    ASSERT_EQ(OxaGetFlashSize(handle, &flashSize), 0u);
    ASSERT_EQ(FimGetMaximumFlashImageSize(handle, &imageSize), 0u);
    EXPECT_EQ(imageSize, flashSize);
    EXPECT_EQ(FimGetFlashStatusForFirmware(handle), 0u);

    ASSERT_EQ(FimEnableFlash(handle, FALSE), 0u);
    auto words = Words();
    EXPECT_EQ(words[0x24], 0x0C00);
    EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
    BOOLEAN enabled = TRUE;
    ASSERT_EQ(FimGetFlashStatus(handle, &enabled), 0u);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(FimGetFlashStatusForFirmware(handle), FIM_STATUS_FLASH_DISABLED());

    ASSERT_EQ(FimEnableFlash(handle, TRUE), 0u);
    words = Words();
    EXPECT_EQ(words[0x24], 0x0400);
    EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
    EXPECT_EQ(FimGetFlashStatusForFirmware(handle), 0u);
}

// The flash-size code of this family is bits 10:8 of word 0x0F.
TEST_F(FimEepromTest, FlashSizeCode) {
    Start(Zqj({{0x0F, 0x8000}}));
    OXA_ADAPTER_HANDLE handle = Open(0);
    u32 code = 0;
    ASSERT_EQ(FimGetMaximumFlashSize(handle, &code), 0u);
    EXPECT_EQ(code, 7u);
    ASSERT_EQ(FimSetFlashSizeInEeprom(handle, 5), 0u);
    const auto words = Words();
    EXPECT_EQ(words[0x0F], 0x8500);
    EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
    code = 0;
    ASSERT_EQ(FimGetFlashSizeFromEeprom(handle, &code), 0u);
    EXPECT_EQ(code, 5u);
    // Only an EEPROM kept in flash is reloaded from the NVM.
    EXPECT_EQ(FimLoadVirtualEepromFromNvm(handle), FIM_STATUS_INVALID_ADAPTER());
}

}  // namespace
