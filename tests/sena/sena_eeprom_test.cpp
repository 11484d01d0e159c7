// Module 1's Microwire EEPROM on 64- and 256-word parts through the public
// API: size detection, words and their opcodes on the pins, the checksum
// in the last word, image writes, version and manageability words.
#include "tests/sena/sena_host.h"

namespace {

using senatest::Image;
using senatest::kBootUtilityFlags;

class SenaEeprom : public senatest::SenaHostTest {
protected:
    void StartWith(u32 words, const std::map<u32, u16>& set = {},
                   const std::function<void(simhost::DeviceSpec&)>& more = nullptr) {
        Start([&](simhost::DeviceSpec& d) {
            d.eepromWords = words;
            d.eepromBytes = {senatest::Run(Image(words, set))};
            if (more) {
                more(d);
            }
        });
    }
};

struct PartCase {
    u32 words;
    const char* ewen;  // the trace names the command; its width is the part's
};

TEST_F(SenaEeprom, SizeWordsAndTheWriteEnableOfEachPart) {
    for (u32 words : {64u, 256u}) {
        SCOPED_TRACE(words);
        StartWith(words);
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        u32 size = 0;
        ASSERT_EQ(OxaGetEepromSize(adapter_, &size), 0u);
        EXPECT_EQ(size, words);
        u16 value = 0;
        ASSERT_EQ(OxaReadEeprom16(adapter_, words - 1, &value), 0u);
        EXPECT_EQ(value, Words()[words - 1]);
        EXPECT_EQ(OxaReadEeprom16(adapter_, words, &value), OXA_STATUS_EEPROM_INDEX());
        EXPECT_EQ(OxaWriteEeprom16(adapter_, words, 1), OXA_STATUS_EEPROM_INDEX());
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaWriteEeprom16(adapter_, 5, 0xBEEF), 0u);
        EXPECT_EQ(Words()[5], 0xBEEF);
        // The part decodes EWEN and EWDS only from commands of its own
        // address width: 9 bits (0x130, 0x10F) or 11 (0x4C0, 0x43C).
        EXPECT_EQ(ModelLines("eeprom microwire EWEN").size(), 1u);
        EXPECT_EQ(ModelLines("eeprom microwire EWDS").size(), 1u);
        EXPECT_EQ(ModelLines("eeprom microwire WRITE word=0x05").size(), 1u);
        ASSERT_EQ(OxaReadEeprom16(adapter_, 5, &value), 0u);
        EXPECT_EQ(value, 0xBEEF);
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(SenaEeprom, WithoutAPartTheDetectionStopsAt256) {
    Start([](simhost::DeviceSpec& d) {
        d.eeprom = "";
        d.eepromBytes.clear();
    });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    u32 size = 0;
    ASSERT_EQ(OxaGetEepromSize(adapter_, &size), 0u);
    EXPECT_EQ(size, 256u);
}

TEST_F(SenaEeprom, AnUndetectedSizeIsDetectedBeforeAnyWordAccess) {
    // Opened without the size flags: the stored size is 0.
    StartWith(64);
    ASSERT_EQ(Open(0x08000000), 0u);
    EXPECT_EQ(Sena()->EepromSize, 0u);
    u16 value = 0;
    EXPECT_EQ(OxaReadEeprom16(adapter_, 100, &value), OXA_STATUS_EEPROM_INDEX()) << "not word 100 mod 64";
    EXPECT_EQ(Sena()->EepromSize, 64u);
    ASSERT_EQ(OxaWriteEeprom16(adapter_, 10, 0x1234), 0u);
    ASSERT_EQ(OxaUpdateEepromChecksum(adapter_), 0u);
    EXPECT_EQ(Sum(Words()), OXA_NVM_SUM);
}

TEST_F(SenaEeprom, TheChecksumGoesIntoTheLastWord) {
    for (u32 words : {64u, 256u}) {
        SCOPED_TRACE(words);
        StartWith(words, {{7, 0x4321}});
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        u16 checksum = 0;
        ASSERT_EQ(OxaCalculateEepromChecksum(adapter_, &checksum), 0u);
        EXPECT_EQ(checksum, Words()[words - 1]);
        ASSERT_EQ(OxaWriteEeprom16(adapter_, 7, 0x1111), 0u);
        ASSERT_EQ(OxaUpdateEepromChecksum(adapter_), 0u);
        EXPECT_EQ(Sum(Words()), OXA_NVM_SUM);
        EXPECT_EQ(Words()[7], 0x1111);
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(SenaEeprom, AWriteThatNeverCompletesIsReportedAndSoIsTheChecksumUpdate) {
    StartWith(64, {}, [](simhost::DeviceSpec& d) { d.eepromFaults.stuckBusy = true; });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(OxaWriteEeprom16(adapter_, 4, 0x5555), OXA_STATUS_TIMEOUT());
    EXPECT_EQ(OxaUpdateEepromChecksum(adapter_), OXA_STATUS_TIMEOUT());
}

TEST_F(SenaEeprom, ImageWrites) {
    StartWith(256);
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    const std::vector<u16> before = Words();
    // A longer image than the part: words up to the part's last, the
    // station address only with the flag.
    std::vector<u16> image(300);
    for (u32 i = 0; i < image.size(); i++) {
        image[i] = static_cast<u16>(0x100 + i);
    }
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaWriteEepromImage(adapter_, image.data(), 300, 0, NULL), 0u);
    std::vector<u16> words = Words();
    EXPECT_EQ(std::vector<u16>(words.begin(), words.begin() + 3), std::vector<u16>(before.begin(), before.begin() + 3));
    EXPECT_EQ(words[3], 0x103);
    EXPECT_EQ(words[254], 0x100 + 254);
    EXPECT_EQ(Sum(words), OXA_NVM_SUM) << "the checksum in word 255";
    EXPECT_EQ(ModelLines("eeprom microwire WRITE").size(), 253u + 1u) << "words 3-255, then the checksum";
    ASSERT_EQ(OxaWriteEepromImage(adapter_, image.data(), 300, 1, NULL), 0u);
    EXPECT_EQ(Words()[0], 0x100);
    // Against an equal current image nothing is written but the checksum.
    simhost::ClearTrace(host_);
    words = Words();
    ASSERT_EQ(OxaWriteEepromImage(adapter_, words.data(), 256, 1, words.data()), 0u);
    EXPECT_EQ(ModelLines("eeprom microwire WRITE").size(), 1u);
    EXPECT_EQ(ModelLines("eeprom microwire WRITE word=0xFF").size(), 1u);
    EXPECT_EQ(OxaWriteEepromImage(adapter_, NULL, 256, 1, NULL), 1u);
}

TEST_F(SenaEeprom, StationAddressAndVersion) {
    StartWith(256, {{8, 0x1234}}, [](simhost::DeviceSpec& d) { d.device = 0x1091; });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    u8 address[6];
    ASSERT_EQ(OxaReadAdapterMacAddress(adapter_, address), 0u);
    const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    EXPECT_EQ(memcmp(address, expected, 6), 0);
    char text[32] = "";
    ASSERT_EQ(OxaGetEepromVersion(adapter_, text), 0u);
    EXPECT_STREQ(text, "1.35.4");
    Release();
    oxatest::ForgetCore();
    StartWith(256, {{8, 0x1234}}, [](simhost::DeviceSpec& d) { d.device = 0x1050; });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(OxaGetEepromVersion(adapter_, text), OXA_STATUS_NOT_IMPLEMENTED());
}

// The CRC-8 of the manageability area (x^8 + x^2 + x + 1, MSB first, from 0).
u8 Crc8(const std::vector<u16>& words) {
    u8 crc = 0;
    for (u32 byte = 0x80; byte < 0x80 + 367; byte++) {
        crc ^= static_cast<u8>(words[byte / 2] >> (8 * (byte % 2)));
        for (int i = 0; i < 8; ++i) {
            crc = static_cast<u8>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

TEST_F(SenaEeprom, TheManageabilityCrcOfAnAsfCapableDevice) {
    StartWith(256, {{0x50, 0xA5A5}, {0xF7, 0x0012}}, [](simhost::DeviceSpec& d) { d.device = 0x1050; });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(OxaGetAsfEepromSupport(adapter_), 1u);
    ASSERT_EQ(OxaUpdateEepromChecksumAndCrc(adapter_), 0u);
    const std::vector<u16> words = Words();
    EXPECT_EQ(words[0xF7] >> 8, Crc8(words));
    EXPECT_EQ(words[0xF7] & 0xFF, 0x12);
    EXPECT_EQ(Sum(words), OXA_NVM_SUM);
    EXPECT_EQ(OxaValidateManageabilityCrcs(adapter_, NULL, 0), 0u);
}

}  // namespace
