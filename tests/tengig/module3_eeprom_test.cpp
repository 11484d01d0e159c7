// Module 3's EEPROM layer through the core's public calls on simulated
// 10-gigabit ports: which settings the detection ends with (stored ones
// that work, or found by trial and sized by aliasing) and that the part
// holds every word it held before; the size word; image writes, the
// addresses in the EEPROM and the LAN port.
#include "adapters/module3/mika_i.h"

#include "tests/tengig/tengig_host.h"

namespace {

using tgtest::Function;
using tgtest::Image;

class Module3Eeprom : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
    }
    // Two functions of `deviceId` sharing `image`, each edited by `edit`.
    void Start(u16 deviceId, const std::vector<u16>& image, u32 addressBits = 0,
               const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        simhost::HostSpec setup = oxatest::DriverHost();
        for (u32 f = 0; f < 2; ++f) {
            setup.devices.push_back(Function(deviceId, f, image, addressBits));
            if (edit) {
                edit(setup.devices.back());
            }
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    OXA_ADAPTER_HANDLE Open(u32 flags = 0x20000000, u32 function = 0) {
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(
            OxaInitializeAdapter(OxaMakeLocationWord(0, tgtest::kBus, 0, function), 0, 0, 0, NULL, &handle, flags), 0u);
        return handle;
    }
    std::vector<u16> FileWords() { return oxatest::ReadWords(HostFile("eeprom.bin")); }
};

// The detection's outcome over the kinds of port it meets, and the part
// word for word as it was before (the trial writes of a wrong width put
// back).
TEST_F(Module3Eeprom, DetectionEndsWithWorkingSettingsAndTheChipAsItWas) {
    const struct {
        const char* what;
        u16 device;
        u32 words;
        u32 addressBits;
        bool badChecksum;
        bool eecInvalid;
        u32 size;
        u16 bits;
        bool byTrial;
    } cases[] = {
        {"stored settings workable", 0x10FB, 512, 16, false, false, 512, 16, false},
        {"zrm, bad checksum, 16-bit part", 0x10C6, 512, 16, true, false, 512, 16, true},
        {"256 words with 8-bit addresses, bad checksum", 0x10FB, 256, 8, true, false, 256, 8, true},
        // The stored settings read the part bit by bit and pass the checksum.
        {"EEC shows no valid EEPROM", 0x10FB, 512, 16, false, true, 512, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u16> image = Image(c.words);
        if (c.badChecksum) {
            image[0x3F] ^= 0x0101;
        }
        Start(c.device, image, c.addressBits,
              [&](simhost::DeviceSpec& d) { d.tengigFaults.eepromInvalid = c.eecInvalid; });
        const std::vector<u16> before = FileWords();
        OXA_ADAPTER_HANDLE handle = Open();
        ASSERT_NE(handle, nullptr);
        u32 size = 0;
        ASSERT_EQ(OxaGetEepromSize(handle, &size), 0u);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(handle->EepromInfo.Type, OXA_EEPROM_SPI);
        EXPECT_EQ(handle->EepromInfo.AddressBits, c.bits);
        EXPECT_EQ(handle->EepromInfo.FoundByTrial, c.byTrial ? 1 : 0);
        if (!c.byTrial && !c.eecInvalid) {
            EXPECT_EQ(OXA_MIKA_HW(handle)->eeprom.semaphore_delay, 10u);
        }
        // A word read with the settings found is the part's word.
        u16 word = 0;
        ASSERT_EQ(OxaReadEeprom16(handle, 0x09, &word), 0u);
        EXPECT_EQ(word, image[0x09]);
        EXPECT_EQ(FileWords(), before) << "the part holds what it held";
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// A zrp keeps its NVM words in the flash's bank: with a bad checksum the
// detection keeps the settings as they are (no trial), and the bank is
// left as it was.
TEST_F(Module3Eeprom, ZrpWithABadChecksumKeepsItsSettings) {
    std::vector<u16> bank = Image(0x800);
    bank[0] |= 0x0040;  // the valid bank's signature
    bank[0x3F] = static_cast<u16>(tgtest::SectionChecksum(bank) ^ 0x0101);
    Start(0x1512, bank, 0, [&](simhost::DeviceSpec& d) {
        d.eeprom.clear();
        d.eepromBytes.clear();
        d.flash = "flash.bin";
        d.flashBytes = 0x100000;
        d.flashChip = "0xC220";
        d.flashContent = {tgtest::Bytes(bank)};
        d.bars[0] = {0, 0x200000};
    });
    const std::vector<u16> before = oxatest::ReadWords(HostFile("flash.bin"));
    OXA_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    u32 size = 0;
    ASSERT_EQ(OxaGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x800u);
    EXPECT_EQ(handle->EepromInfo.Type, OXA_EEPROM_FLASH);
    EXPECT_EQ(handle->EepromInfo.FoundByTrial, 0);
    u16 word = 0;
    ASSERT_EQ(OxaReadEeprom16(handle, tgtest::kMacSection0 + 1, &word), 0u);
    EXPECT_EQ(word, bank[tgtest::kMacSection0 + 1]);
    EXPECT_EQ(oxatest::ReadWords(HostFile("flash.bin")), before);
}

// Without flag 0x20000000 the EEPROM is not touched: size 0 and every
// word refused with 1.
TEST_F(Module3Eeprom, WithoutTheNvmFlagTheEepromIsLeftAlone) {
    Start(0x10FB, Image(512));
    OXA_ADAPTER_HANDLE handle = Open(0x08000000);
    ASSERT_NE(handle, nullptr);
    u32 size = 99;
    EXPECT_EQ(OxaGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0u);
    u16 word = 0;
    EXPECT_EQ(OxaReadEeprom16(handle, 0, &word), 1u);
    EXPECT_EQ(OxaWriteEeprom16(handle, 0, 0x1234), 1u);
    EXPECT_EQ(OxaGetEepromSize(handle, NULL), 1u);
}

// Bits 8-11 of word 0: log2(size) - 6; the update writes only a
// difference; verify reports one with 8219.
TEST_F(Module3Eeprom, SizeWordCarriesTheSizeCode) {
    const struct {
        u32 words;
        u16 code;
    } cases[] = {{16384, 8}, {256, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        std::vector<u16> image = Image(c.words);
        image[0] = 0x0F5A;  // a wrong code beside other bits
        image[0x3F] = tgtest::SectionChecksum(image);
        Start(0x10FB, image);
        OXA_ADAPTER_HANDLE handle = Open();
        ASSERT_NE(handle, nullptr);
        u16 sizeWord = 0;
        ASSERT_EQ(OxaCalculateEepromSizeWord(handle, &sizeWord), 0u);
        EXPECT_EQ(sizeWord, static_cast<u16>(0x005A | (c.code << 8)));
        EXPECT_EQ(OxaVerifyEepromSizeWord(handle), OXA_STATUS_EEPROM_SIZE());
        u8 changed = 0;
        ASSERT_EQ(OxaUpdateEepromSizeWord(handle, NULL, 0, &changed), 0u);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(FileWords()[0], sizeWord);
        EXPECT_EQ(OxaVerifyEepromSizeWord(handle), 0u);
        ASSERT_EQ(OxaUpdateEepromSizeWord(handle, NULL, 0, &changed), 0u);
        EXPECT_EQ(changed, 0);
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// An image equal to the previous one writes no word but still makes the
// checksum; a word write that fails stops the image with 8204 and no
// checksum is made over the half-written image.
TEST_F(Module3Eeprom, ImageWritesStopAtTheFirstFailedWord) {
    std::vector<u16> image = Image(512);
    // A manageability area at word 0x180 whose one block (at 0x1C0) has no
    // CRC yet.
    image[0x0F] = 0x0180;
    for (u32 i = 0x180; i <= 0x18A; ++i) {
        image[i] = 0;
    }
    image[0x185] = 0x01C0;
    image[0x1C0] = 0x0004;
    image[0x1C1] = 0x1234;
    image[0x1C2] = 0x5678;
    image[0x1C3] = 0x9ABC;
    image[0x3F] = tgtest::SectionChecksum(image) ^ 0x0001;  // a checksum to make anew
    Start(0x10FB, image);
    OXA_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    std::vector<u16> same = image;
    std::vector<u16> previous = image;
    ASSERT_EQ(OxaWriteEepromImage(handle, same.data(), 512, 1, previous.data()), 0u);
    std::vector<u16> words = FileWords();
    EXPECT_EQ(words[0x3F], tgtest::SectionChecksum(words));
    EXPECT_EQ(words[0x1C0] & 0xFFu, 0x04u);
    EXPECT_NE(words[0x1C0] >> 8, 0u) << "the block's CRC made";
    words[0x3F] = image[0x3F];
    words[0x1C0] = image[0x1C0];
    EXPECT_EQ(words, image) << "only the checksum and the CRC changed";
    oxatest::ReleaseAdapters();
    CoreHostTest::TearDown();
    CoreHostTest::SetUp();

    Start(0x10FB, image, 0, [](simhost::DeviceSpec& d) { d.tengigFaults.spiBusyAfterWrites = 2; });
    handle = Open();
    ASSERT_NE(handle, nullptr);
    std::vector<u16> next = image;
    for (u32 i = 0x100; i < 0x110; ++i) {
        next[i] = static_cast<u16>(0x5A00 + i);
    }
    EXPECT_EQ(OxaWriteEepromImage(handle, next.data(), 512, 1, image.data()), OXA_STATUS_EEPROM_WRITE_FAILURE());
    words = FileWords();
    EXPECT_EQ(words[0x3F], image[0x3F]) << "no checksum over a half-written image";
    EXPECT_NE(words[0x10F], next[0x10F]);
    oxatest::ReleaseAdapters();
    CoreHostTest::TearDown();
    CoreHostTest::SetUp();

    // A slow part: the second word finds it busy with the first, the third
    // would find it ready again. The image stops at the second word.
    std::vector<u16> good = Image(512);
    next = good;
    for (u32 i = 0x100; i < 0x110; ++i) {
        next[i] = static_cast<u16>(0x5A00 + i);
    }
    Start(0x10FB, good, 0, [](simhost::DeviceSpec& d) { d.tengigFaults.spiWriteUs = 80000; });
    handle = Open();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaWriteEepromImage(handle, next.data(), 512, 1, good.data()), OXA_STATUS_EEPROM_WRITE_FAILURE());
    words = FileWords();
    EXPECT_EQ(words[0x100], next[0x100]);
    for (u32 i = 0x101; i < 0x110; ++i) {
        EXPECT_EQ(words[i], good[i]) << std::hex << i;
    }
    EXPECT_EQ(words[0x3F], good[0x3F]);
}

// The port's address in its MAC section: read back as written (with the
// zrn's copy of port 0's address in the LAN section); a read or write that
// fails is reported as it fails.
TEST_F(Module3Eeprom, AddressInTheEepromAndItsFailures) {
    Start(0x10FB, Image(512));
    OXA_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    u8 address[6] = {};
    ASSERT_EQ(OxaReadMacAddressFromEeprom(handle, 0, address), 0u);
    EXPECT_EQ(memcmp(address, tgtest::kPort0Mac, 6), 0);
    const u8 next[6] = {0x00, 0x1B, 0x21, 0x77, 0x88, 0x99};
    ASSERT_EQ(OxaWriteMacAddressToEeprom(handle, 0, next), 0u);
    const std::vector<u16> words = FileWords();
    EXPECT_EQ(words[tgtest::kMacSection0 + 1], 0x1B00);
    EXPECT_EQ(words[tgtest::kMacSection0 + 3], 0x9988);
    EXPECT_EQ(words[tgtest::kControlSection + 17], 0x1B00);
    EXPECT_EQ(words[tgtest::kControlSection + 19], 0x9988);
    EXPECT_EQ(OxaReadMacAddressFromEeprom(handle, 2, address), OXA_STATUS_FEATURE_UNSUPPORTED());
    char version[16] = {};
    ASSERT_EQ(OxaGetEepromVersion(handle, version), 0u);
    EXPECT_STREQ(version, "0129.012a");
    oxatest::ReleaseAdapters();
    CoreHostTest::TearDown();
    CoreHostTest::SetUp();

    std::vector<u16> image = Image(512);
    image[tgtest::kControlSection] = 19;
    image[0x3F] = tgtest::SectionChecksum(image);
    Start(0x10FB, image, 0, [](simhost::DeviceSpec& d) { d.tengigFaults.spiBusyAfterWrites = 1; });
    handle = Open();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaWriteMacAddressToEeprom(handle, 0, next), OXA_STATUS_EEPROM_WRITE_FAILURE());
    oxatest::ReleaseAdapters();
    CoreHostTest::TearDown();
    CoreHostTest::SetUp();

    // A slow part: the second word's write finds it still busy with the
    // first (its status poll gives up), the third would find it ready. The
    // failure is reported and nothing after it is written.
    image = Image(512);
    Start(0x10FB, image, 0, [](simhost::DeviceSpec& d) { d.tengigFaults.spiWriteUs = 80000; });
    handle = Open(0x20000000, 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaWriteMacAddressToEeprom(handle, 0, next), OXA_STATUS_EEPROM_WRITE_FAILURE());
    std::vector<u16> slow = FileWords();
    EXPECT_EQ(slow[tgtest::kMacSection1 + 1], 0x1B00);
    EXPECT_EQ(slow[tgtest::kMacSection1 + 2], image[tgtest::kMacSection1 + 2]);
    EXPECT_EQ(slow[tgtest::kMacSection1 + 3], image[tgtest::kMacSection1 + 3]);
    oxatest::ReleaseAdapters();
    CoreHostTest::TearDown();
    CoreHostTest::SetUp();

    // The address's second word cannot be read: no address, though the
    // third word reads.
    Start(0x10FB, Image(512), 0,
          [](simhost::DeviceSpec& d) { d.tengigFaults.eerdFailsWord = tgtest::kMacSection0 + 2; });
    handle = Open();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaReadMacAddressFromEeprom(handle, 0, address), OXA_STATUS_EEPROM_READ());
    oxatest::ReleaseAdapters();
    CoreHostTest::TearDown();
    CoreHostTest::SetUp();

    // A word-read register that never completes: no detection trial can
    // read what it would overwrite, so none writes.
    Start(0x10FB, Image(512), 0, [](simhost::DeviceSpec& d) { d.tengigFaults.eerdNeverCompletes = true; });
    const std::vector<u16> before = FileWords();
    handle = Open();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxaReadMacAddressFromEeprom(handle, 0, address), OXA_STATUS_EEPROM_READ());
    EXPECT_EQ(FileWords(), before);
}

// The manageability pointer (word 0x0F) gives the base of the CRC'd
// blocks' pointers: with bit 15 in units of 0x800 words (0x8003 is word
// 0x1800), else a word index. The update fills in the block's CRC byte;
// a block reached only by a wrong base stays untouched.
TEST_F(Module3Eeprom, ManageabilityBaseAndItsBlocks) {
    Start(0x10FB, Image(16384));
    OXA_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    for (u16 pointer : {u16(0x8003), u16(0x1800)}) {
        SCOPED_TRACE(pointer);
        std::vector<u16> image(0x4000, 0);
        image[0x0F] = pointer;
        image[0x1800 + 5] = 0x1900;  // a block of four words
        image[0x1900] = 0x0004;
        image[0x1901] = 0x1234;
        image[0x1902] = 0x5678;
        image[0x1903] = 0x9ABC;
        image[0x0003 + 5] = 0x1A00;  // what base 3 would reach
        image[0x1A00] = 0x0004;
        image[0x1A01] = 0x1111;
        EXPECT_EQ(OxaValidateManageabilityCrcs(handle, image.data(), 0x4000), OXA_STATUS_MANAGEABILITY_CRC2());
        ASSERT_EQ(OxaUpdateManageabilityCrcs(handle, image.data(), 0x4000), 0u);
        EXPECT_EQ(image[0x1900] & 0xFFu, 0x04u);
        EXPECT_NE(image[0x1900] >> 8, 0u) << "the block's CRC";
        EXPECT_EQ(image[0x1A00], 0x0004);
        EXPECT_EQ(OxaValidateManageabilityCrcs(handle, image.data(), 0x4000), 0u);
    }
}

// Devices 0x10C7 and 0x10C8 keep function = LAN port with the swap bit
// set; others swap.
TEST_F(Module3Eeprom, LanPortFollowsTheSwapBitExceptOnTwoDevices) {
    for (u16 device : {0x10C7, 0x10C8, 0x10C6, 0x10FB}) {
        SCOPED_TRACE(testing::Message() << std::hex << device);
        std::vector<u16> image = Image(512);
        image[tgtest::kControlSection + 5] = 0x0400;
        image[0x3F] = tgtest::SectionChecksum(image);
        Start(device, image);
        const bool keeps = device == 0x10C7 || device == 0x10C8;
        for (u32 f = 0; f < 2; ++f) {
            OXA_ADAPTER_HANDLE handle = Open(0x20000000, f);
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(OxaGetLanPort(handle), keeps ? f : 1 - f) << "function " << f;
        }
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

}  // namespace
