// The cluster adapter's sectioned EEPROM through the public adapter API on
// a simulated host: the section table, signatures, word access through the
// controller's engine, the section-2 checksum, the station address and the
// image writes.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PeskEeprom : public oxatest::PeskHostTest {
protected:
    OXA_ADAPTER_HANDLE OpenWith(const pesktest::ImageSpec& image, u32 port = 0,
                                const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        MakePesk(image, edit);
        OXA_ADAPTER_HANDLE handle = OpenPort(port, OXA_INIT_BOOT_UTILITY);
        simhost::ClearTrace(host_);
        return handle;
    }
    std::vector<std::string> EepromWrites() { return ModelLines("eeprom write"); }
    static std::string Write(u32 word, u16 value) {
        char line[64];
        snprintf(line, sizeof(line), "eeprom write word=0x%03X value=0x%04X", word, value);
        return line;
    }
};

TEST_F(PeskEeprom, SectionStartsFollowTheSizeWords) {
    struct Case {
        u8 word0Low;
        u16 sizes[4];
        u16 s1;
        u16 s2;
    } cases[] = {
        {0x85, {0x0004, 0x0010, 0x0004, 0x0004}, 41, 57},
        {0x05, {0x0004, 0x0010, 0x0004, 0x0004}, 21, 37},
        {0x00, {0x0004, 0x0010, 0x0004, 0x0004}, 1, 17},
        {0x05, {0x0102, 0x0010, 0x0004, 0x0004}, 21, 37},  // L = 2, H = 1: s1 + 16
        {0x05, {0x0102, 0x0110, 0x0203, 0x0104}, 21, 37},  // s5 from the low bytes only
    };
    for (const Case& c : cases) {
        pesktest::ImageSpec layout;
        layout.word0Low = c.word0Low;
        for (int k = 0; k < 4; ++k) {
            layout.sizeWords[k] = c.sizes[k];
        }
        OXA_ADAPTER_HANDLE port = OpenWith(layout);
        ASSERT_NE(port, nullptr);
        u16 expected[5];
        pesktest::SectionStarts(layout, expected);
        EXPECT_EQ(_OxaPeskGetEepromSectionStartOffset(port, 1), c.s1);
        EXPECT_EQ(_OxaPeskGetEepromSectionStartOffset(port, 2), c.s2);
        for (u32 k = 1; k <= 5; ++k) {
            EXPECT_EQ(_OxaPeskGetEepromSectionStartOffset(port, k), expected[k - 1]) << "section " << k;
            EXPECT_EQ(_OxaPeskVerifyEepromSignature(port, k), 0u) << "section " << k;
        }
        const u16 s4 = expected[3];
        const u32 lows = (c.sizes[0] & 0xFF) + (c.sizes[1] & 0xFF) + (c.sizes[2] & 0xFF) + (c.sizes[3] & 0xFF);
        EXPECT_EQ(_OxaPeskGetEepromSectionStartOffset(port, 5), s4 + 4 * lows);
        EXPECT_EQ(_OxaPeskGetEepromSectionStartOffset(port, 6), 0u);
    }
}

TEST_F(PeskEeprom, EachSignatureIsChecked) {
    for (u32 broken = 0; broken < 5; ++broken) {
        pesktest::ImageSpec layout;
        layout.signatures[broken] = 0x1234;
        OXA_ADAPTER_HANDLE port = OpenWith(layout);
        ASSERT_NE(port, nullptr);
        for (u32 k = 1; k <= 5; ++k) {
            EXPECT_EQ(_OxaPeskVerifyEepromSignature(port, k), k == broken + 1 ? OXA_STATUS_EEPROM_IMAGE_BAD() : 0u)
                << "section " << k << ", broken " << broken + 1;
        }
    }
}

TEST_F(PeskEeprom, WordRangeAndAStuckEngine) {
    OXA_ADAPTER_HANDLE port = OpenWith(pesktest::ImageSpec());
    ASSERT_NE(port, nullptr);
    u32 words = 0;
    EXPECT_EQ(OxaGetEepromSize(port, &words), 0u);
    EXPECT_EQ(words, 1024u);
    u16 value = 0;
    EXPECT_EQ(OxaReadEeprom16(port, 1023, &value), 0u);
    EXPECT_EQ(value, 0xFFFFu);
    EXPECT_EQ(OxaReadEeprom16(port, 1024, &value), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(OxaWriteEeprom16(port, 1024, 0), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(OxaWriteEeprom16(port, 1023, 0x1234), 0u);
    EXPECT_EQ(EepromWords()[1023], 0x1234u);
    ASSERT_EQ(OxaReleaseAdapter(port), 0u);

    port = OpenWith(pesktest::ImageSpec(), 0, [](simhost::DeviceSpec& d) { d.peskFaults.eepromNeverFinishes = true; });
    ASSERT_NE(port, nullptr);
    const u64 before = State().clockNs;
    EXPECT_EQ(OxaReadEeprom16(port, 5, &value), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(OxaWriteEeprom16(port, 5, 0x1111), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(EepromWords()[5], 0u);
    // 100,000 polls 10 us apart, each time.
    EXPECT_GE(State().clockNs - before, 2ull * 100000 * 10 * 1000);
}

TEST_F(PeskEeprom, ChecksumIsThePlainSumAndTheUpdateRewritesTheSignature) {
    pesktest::ImageSpec layout;
    layout.checksum = false;
    OXA_ADAPTER_HANDLE port = OpenWith(layout);
    ASSERT_NE(port, nullptr);
    const std::vector<u16> image = pesktest::Image(layout);
    u16 sum = 0;
    EXPECT_EQ(OxaCalculateEepromChecksum(port, &sum), 0u);
    EXPECT_EQ(sum, pesktest::Section2Sum(image, 37));
    EXPECT_EQ(_OxaPeskVerifyEepromSwChecksum(port), OXA_STATUS_MANAGEABILITY_CRC());
    EXPECT_EQ(OxaUpdateEepromChecksum(port), 0u);
    EXPECT_EQ(EepromWrites(), (std::vector<std::string>{Write(37 + 2, 0x5753), Write(37 + 63, sum)}));
    EXPECT_EQ(_OxaPeskVerifyEepromSwChecksum(port), 0u);
    const std::vector<u16> after = EepromWords();
    EXPECT_EQ(after[37 + 63], pesktest::Section2Sum(after, 37));

    // An image the same as the one before writes only signature and checksum.
    simhost::ClearTrace(host_);
    std::vector<u16> same = after;
    std::vector<u16> previous = after;
    EXPECT_EQ(OxaWriteEepromImage(port, same.data(), 1024, 1, previous.data()), 0u);
    EXPECT_EQ(EepromWrites(), (std::vector<std::string>{Write(37 + 2, 0x5753), Write(37 + 63, sum)}));
}

TEST_F(PeskEeprom, StationAddressHighByteFirstAndByPort) {
    pesktest::ImageSpec layout;
    const u8 mac[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0xFF};
    memcpy(layout.mac, mac, 6);
    MakePesk(layout);
    OXA_ADAPTER_HANDLE port0 = OpenPort(0, OXA_INIT_BOOT_UTILITY);
    OXA_ADAPTER_HANDLE port1 = OpenPort(1, OXA_INIT_BOOT_UTILITY);
    ASSERT_TRUE(port0 != nullptr && port1 != nullptr);
    u8 address[6] = {0};
    EXPECT_EQ(OxaReadAdapterMacAddress(port0, address), 0u);
    EXPECT_EQ(std::vector<u8>(address, address + 6), std::vector<u8>(mac, mac + 6));
    EXPECT_EQ(OxaReadAdapterMacAddress(port1, address), 0u);
    EXPECT_EQ(std::vector<u8>(address, address + 6), (std::vector<u8>{0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x00}));

    simhost::ClearTrace(host_);
    const u8 next[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(OxaWriteMacAddressToEeprom(port0, 1, next), OXA_STATUS_FEATURE_UNSUPPORTED());
    EXPECT_TRUE(EepromWrites().empty());
    EXPECT_EQ(OxaWriteMacAddressToEeprom(port0, 0, next), 0u);
    EXPECT_EQ(EepromWrites(), (std::vector<std::string>{Write(42, 0x0211), Write(43, 0x2233), Write(44, 0x4455)}));
}

// The image write forgets the section table: a new size word of section 1
// moves section 2, and the signature and checksum go to the new place.
TEST_F(PeskEeprom, ImageWriteWithAMovedSectionUpdatesTheNewSection) {
    OXA_ADAPTER_HANDLE port = OpenWith(pesktest::ImageSpec());
    ASSERT_NE(port, nullptr);
    pesktest::ImageSpec moved;
    moved.sizeWords[0] = 0x0008;  // s2 = 21 + 32 = 53
    moved.mac[5] = 0x77;
    std::vector<u16> image = pesktest::Image(moved);
    image[53 + 2] = 0;  // signature and checksum left to the update
    image[53 + 63] = 0;
    EXPECT_EQ(OxaWriteEepromImage(port, image.data(), 1024, 1, NULL), 0u);
    EXPECT_EQ(EepromWords(), pesktest::Image(moved));
    EXPECT_EQ(_OxaPeskGetEepromSectionStartOffset(port, 2), 53u);
}

// The adapter's address words are copied into the caller's image only from
// a section 2 that is valid and lies inside both the image and the part.
TEST_F(PeskEeprom, AddressCopyStaysInsideTheImage) {
    struct Case {
        const char* what;
        pesktest::ImageSpec eeprom;
        u32 imageWords;
    } cases[] = {
        {"blank section 2 signature", pesktest::ImageSpec(), 64},
        {"section 2 beyond a short image", pesktest::ImageSpec(), 40},
    };
    cases[0].eeprom.signatures[1] = 0xFFFF;
    for (const Case& c : cases) {
        OXA_ADAPTER_HANDLE port = OpenWith(c.eeprom);
        ASSERT_NE(port, nullptr);
        std::vector<u16> image(c.imageWords, 0xABCD);
        const std::vector<u16> original = image;
        std::vector<u16> buffer(c.imageWords, 0);
        EXPECT_EQ(OxaWriteEepromImageToBuffer(port, image.data(), c.imageWords, 0, buffer.data(), c.imageWords), 0u)
            << c.what;
        EXPECT_EQ(image, original) << c.what;
        EXPECT_EQ(buffer, original) << c.what;
        ASSERT_EQ(OxaReleaseAdapter(port), 0u);
    }
    // A crafted word 0 and size word put section 2 at word 765.
    pesktest::ImageSpec far;
    far.word0Low = 0x7F;        // s1 = 509
    far.sizeWords[0] = 0x0040;  // s2 = 765
    OXA_ADAPTER_HANDLE port = OpenWith(far);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(_OxaPeskGetEepromSectionStartOffset(port, 2), 765u);
    std::vector<u16> image(100, 0x1111);
    EXPECT_EQ(OxaWriteEepromImageToBuffer(port, image.data(), 100, 0, image.data(), 100), 0u);
    EXPECT_EQ(image, std::vector<u16>(100, 0x1111));
    // A whole image does take the adapter's address.
    std::vector<u16> whole(1024, 0x2222);
    EXPECT_EQ(OxaWriteEepromImageToBuffer(port, whole.data(), 1024, 0, whole.data(), 1024), 0u);
    EXPECT_EQ(whole[765 + 5], 0x001Bu);
}

// A word that cannot be written fails the image write even though the
// checksum update after it succeeds.
TEST_F(PeskEeprom, AFailedWordFailsTheImageWrite) {
    OXA_ADAPTER_HANDLE port =
        OpenWith(pesktest::ImageSpec(), 0, [](simhost::DeviceSpec& d) { d.peskFaults.eepromBadWord = 16; });
    ASSERT_NE(port, nullptr);
    std::vector<u16> image = pesktest::Image(pesktest::ImageSpec());
    std::vector<u16> previous = image;
    image[16] = 0x5555;
    image[17] = 0x6666;
    EXPECT_EQ(OxaWriteEepromImage(port, image.data(), 1024, 1, previous.data()), OXA_STATUS_TIMEOUT());
    const std::vector<u16> after = EepromWords();
    EXPECT_EQ(after[16], 0u);
    EXPECT_EQ(after[17], 0x6666u);
    EXPECT_EQ(after[37 + 63], pesktest::Section2Sum(after, 37));  // the update still ran
}

}  // namespace
