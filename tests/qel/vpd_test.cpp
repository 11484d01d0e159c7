// The Vital Product Data library in this process on a simulated zqj port:
// regions laid into the EEPROM image, loaded, edited and saved, and the
// image file compared byte for byte.
#include "inventory/vpd/vpd.h"

#include "access/src/device_i.h"
#include "inventory/qel/qel.h"
#include "tests/qel/vpd_region.h"
#include "tests/support/core.h"
#include "tests/tarvolin/zqj_host.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using qeltest::Key;
using qeltest::Region;
using tarvtest::Word;

constexpr u16 kStart = qeltest::kRegionStart;

std::vector<Word> RegionWords(const std::vector<u8>& bytes, bool swapped = false, u16 start = kStart) {
    return qeltest::RegionWords(bytes, swapped, start);
}

// A region whose every resource already has a length of 1 modulo 4, as
// SaveVPD leaves it: 45 characters, PN 7 + V0 8 + RV 1 (25), RW 2 (5).
std::vector<u8> AlignedRegion() {
    return Region("Kavex Mordaxe Dual Port Server Adapter, rev A", {{"PN", "KX-0042"}, {"V0", "FFV14.0."}},
                  {{"RW", std::string(2, '\0')}});
}

class VpdTest : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        if (adapter_ != nullptr) {
            OxaReleaseAdapter(adapter_);
            adapter_ = nullptr;
        }
        CoreHostTest::TearDown();
    }
    // A zqj port whose EEPROM holds the words given (the pointer word 0x2F
    // among them), the checksum sealed; edit changes the host further.
    void Make(std::vector<Word> words, const std::function<void(simhost::HostSpec&)>& edit = nullptr,
              uint32_t functions = 1) {
        simhost::HostSpec setup = tarvtest::ZqjHost(tarvtest::Zqj(std::move(words), functions));
        setup.driver.loaded = true;
        if (edit) {
            edit(setup);
        }
        // A host made again keeps an image it finds: start from the words.
        std::remove(HostFile("eeprom.bin").c_str());
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, nullptr, &adapter_,
                                       OXA_INIT_COMMAND_REGISTER | OXA_INIT_NVM_SETUP),
                  0u);
    }
    std::vector<u16> Words() const { return tarvtest::EepromWords(host_); }
    std::vector<u8> File() const { return oxatest::ReadBytes(HostFile("eeprom.bin")); }
    // Bytes of the region in the image file, normal order.
    std::vector<u8> RegionBytes(size_t count, u16 start = kStart) const {
        const std::vector<u8> all = File();
        return std::vector<u8>(all.begin() + 2 * start, all.begin() + 2 * start + count);
    }
    static VPD_FIELD Field(VPD_FIELD_TYPE type, const char* keyword, const std::string& data) {
        VPD_FIELD f;
        memset(&f, 0, sizeof(f));
        f.type = type;
        f.keyword[0] = keyword[0];
        f.keyword[1] = keyword[1];
        f.length = static_cast<u16>(data.size());
        memcpy(f.data, data.data(), data.size());
        return f;
    }
    OXA_ADAPTER_HANDLE adapter_ = nullptr;
    VPD_IMAGE image_;
};

TEST_F(VpdTest, LoadEdgeCases) {
    const struct {
        const char* what;
        std::vector<Word> words;
        u16 result;
    } cases[] = {
        {"pointer erased", {{0x2F, 0xFFFF}}, VPD_ERROR_NOT_FOUND},
        {"pointer 0", {{0x2F, 0x0000}}, VPD_ERROR_NOT_FOUND},
        {"region erased", {{0x2F, kStart}}, VPD_ERROR_BLANK},
        {"region of 0x3333", {{0x2F, kStart}, {kStart, 0x3333}, {kStart + 1, 0x3333}}, VPD_ERROR_BLANK},
        {"region of 0x1234", {{0x2F, kStart}, {kStart, 0x1234}, {kStart + 1, 0x1234}}, VPD_ERROR_DECODING},
        {"no end tag", {{0x2F, kStart}, {kStart, 0x0082}, {kStart + 1, 0x0000}}, VPD_ERROR_DECODING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.words);
        EXPECT_EQ(LoadVPD(adapter_, &image_), c.result);
        OxaReleaseAdapter(adapter_);
        adapter_ = nullptr;
    }
}

// A byte-swapped region loads and is saved in the normal order.
TEST_F(VpdTest, ByteSwappedRegionSavedInNormalOrder) {
    const std::vector<u8> region = AlignedRegion();
    ASSERT_EQ(region[1], 0x2D);
    std::vector<Word> words = RegionWords(region, true);
    words.push_back({0x2F, kStart});
    Make(words);
    ASSERT_EQ(LoadVPD(adapter_, &image_), VPD_SUCCESS);
    EXPECT_TRUE(IsVPDByteReversed(&image_));
    EXPECT_EQ(GetVPDChecksum(&image_), region[image_.fields[4].offset]);
    VPD_FIELD v0;
    ASSERT_EQ(FindVPDField(&image_, VPD_FIELD_READ_ONLY_KEY, "V0", &v0), VPD_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v0.data)), "FFV14.0.");
    ASSERT_EQ(SaveVPD(&image_), VPD_SUCCESS);
    EXPECT_EQ(RegionBytes(region.size()), region);
    EXPECT_FALSE(IsVPDByteReversed(&image_));
    EXPECT_EQ(tarvtest::ChecksumSum(Words()), tarvtest::kChecksumSum);
}

// Loading and saving a region already aligned changes no byte of the part.
TEST_F(VpdTest, LoadAndSaveKeepsAValidRegion) {
    std::vector<Word> words = RegionWords(AlignedRegion());
    words.push_back({0x2F, kStart});
    Make(words);
    const std::vector<u8> before = File();
    ASSERT_EQ(LoadVPD(adapter_, &image_), VPD_SUCCESS);
    EXPECT_FALSE(IsVPDModified(&image_));
    ASSERT_EQ(SaveVPD(&image_), VPD_SUCCESS);
    EXPECT_FALSE(IsVPDModified(&image_));
    const std::vector<u8> after = File();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
}

// A fresh region: 13 bytes, the identifier string and the read-only area
// grown to 1 modulo 4, the bytes through the checksum adding up to 0.
TEST_F(VpdTest, SetupThenSaveWritesThirteenBytes) {
    Make({});
    const std::vector<u8> before = File();
    ASSERT_EQ(SetupVPD(adapter_, VPD_POINTER_WORD, kStart, 256, &image_), VPD_SUCCESS);
    VPD_FIELD field;
    ASSERT_EQ(EnumFirstVPDField(&image_, &field), VPD_SUCCESS);
    EXPECT_EQ(field.type, VPD_FIELD_STRING);
    EXPECT_EQ(field.length, 0);
    EXPECT_EQ(EnumNextVPDField(&image_, &field), VPD_END);
    EXPECT_EQ(File(), before) << "nothing is written before SaveVPD";

    ASSERT_EQ(SaveVPD(&image_), VPD_SUCCESS);
    const std::vector<u8> bytes = RegionBytes(16);
    const std::vector<u8> expected = {0x82, 0x01, 0x00, ' ', 0x90, 0x05, 0x00, 'R', 'V', 0x02};
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 10), expected);
    u8 sum = 0;
    for (size_t i = 0; i <= 10; i++) {
        sum = static_cast<u8>(sum + bytes[i]);
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(bytes[11], 0x00);
    EXPECT_EQ(bytes[12], 0x78);
    // (13 + 1) / 2 words are written; the next stays erased.
    EXPECT_EQ(Words()[kStart + 7], 0xFFFF);
    EXPECT_EQ(Words()[0x2F], kStart);
    EXPECT_EQ(tarvtest::ChecksumSum(Words()), tarvtest::kChecksumSum);
}

TEST_F(VpdTest, FieldEdits) {
    ASSERT_EQ(LoadVPDFromDBG(0, &image_), VPD_SUCCESS);
    image_ = VPD_IMAGE();
    ClearVPD(&image_);
    const std::vector<u8> region = AlignedRegion();
    for (size_t i = 0; i < region.size(); i++) {
        PutVPDByte(&image_, static_cast<u32>(i), region[i]);
    }
    ASSERT_EQ(DissectVPD(&image_), VPD_SUCCESS);
    const VPD_IMAGE loaded = image_;

    VPD_FIELD pn = Field(VPD_FIELD_READ_ONLY_KEY, "PN", "other");
    EXPECT_EQ(CreateVPDField(&image_, &pn), VPD_ERROR_FIELD_EXISTS);

    // A new read-only keyword goes just before RV; its area grows by 3 + 4.
    VPD_FIELD v1 = Field(VPD_FIELD_READ_ONLY_KEY, "V1", "abcd");
    ASSERT_EQ(CreateVPDField(&image_, &v1), VPD_SUCCESS);
    EXPECT_TRUE(IsVPDModified(&image_));
    EXPECT_EQ(GetVPDByte(&image_, 49), 25 + 7);
    ASSERT_GE(image_.fieldCount, 6);
    EXPECT_EQ(std::string(image_.fields[4].keyword, 2), "V1");
    EXPECT_EQ(image_.fields[5].type, VPD_FIELD_CHECKSUM);
    VPD_FIELD read;
    ASSERT_EQ(FindVPDField(&image_, VPD_FIELD_READ_ONLY_KEY, "V1", &read), VPD_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.data)), "abcd");
    VPD_FIELD yb = Field(VPD_FIELD_READ_WRITE_KEY, "YB", "xy");
    ASSERT_EQ(CreateVPDField(&image_, &yb), VPD_SUCCESS);
    EXPECT_EQ(image_.fields[image_.fieldCount - 2].keyword[1], 'B');

    // V0 from 8 to 16 bytes: the read-only area grows by 8.
    image_ = loaded;
    VPD_FIELD v0 = Field(VPD_FIELD_READ_ONLY_KEY, "V0", "FFV14.0.12345678");
    ASSERT_EQ(ModifyVPDField(&image_, &v0), VPD_SUCCESS);
    EXPECT_EQ(GetVPDByte(&image_, 49), 25 + 8);
    ASSERT_EQ(FindVPDField(&image_, VPD_FIELD_READ_ONLY_KEY, "V0", &read), VPD_SUCCESS);
    EXPECT_EQ(read.length, 16);

    // Edits that do not fit or have no place leave the image as it was.
    image_ = loaded;
    VPD_FIELD huge = Field(VPD_FIELD_READ_ONLY_KEY, "V0", std::string(200, 'h'));
    EXPECT_EQ(ModifyVPDField(&image_, &huge), VPD_ERROR_NO_SPACE);
    EXPECT_EQ(memcmp(&image_, &loaded, sizeof(image_)), 0);
    VPD_FIELD missing = Field(VPD_FIELD_READ_ONLY_KEY, "V9", "x");
    EXPECT_EQ(ModifyVPDField(&image_, &missing), VPD_END);
    EXPECT_EQ(DeleteVPDField(&image_, &missing), VPD_END);
    VPD_FIELD area = Field(VPD_FIELD_READ_ONLY_AREA, "  ", "");
    EXPECT_EQ(CreateVPDField(&image_, &area), VPD_ERROR_INTERNAL);
    EXPECT_EQ(memcmp(&image_, &loaded, sizeof(image_)), 0);

    // Deleting PN shrinks the read-only area by 3 + 7.
    ASSERT_EQ(DeleteVPDField(&image_, &pn), VPD_SUCCESS);
    EXPECT_EQ(GetVPDByte(&image_, 49), 25 - 10);
    EXPECT_EQ(FindVPDField(&image_, VPD_FIELD_READ_ONLY_KEY, "PN", &read), VPD_END);

    // An image without a read/write area has no place for such a keyword.
    ASSERT_EQ(SetupVPD(nullptr, VPD_POINTER_WORD, kStart, 256, &image_), VPD_SUCCESS);
    const VPD_IMAGE fresh = image_;
    EXPECT_EQ(CreateVPDField(&image_, &yb), VPD_ERROR_INTERNAL);
    EXPECT_EQ(memcmp(&image_, &fresh, sizeof(image_)), 0);
}

TEST_F(VpdTest, DecodingErrors) {
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"RV in the read/write area", {0x82, 0, 0, 0x91, 4, 0, 'R', 'V', 1, 0, 0x78}},
        {"unknown keyword", {0x82, 0, 0, 0x90, 4, 0, 'Z', 'Z', 1, 0, 0x78}},
        {"keyword beyond its area", {0x82, 0, 0, 0x90, 2, 0, 'V', '0', 1, 0, 0x78}},
        {"unknown tag", {0x82, 0, 0, 0x11, 0x78}},
        {"string beyond the capacity", {0x82, 0xFF, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearVPD(&image_);
        for (size_t i = 0; i < c.bytes.size(); i++) {
            PutVPDByte(&image_, static_cast<u32>(i), c.bytes[i]);
        }
        EXPECT_EQ(DissectVPD(&image_), VPD_ERROR_DECODING);
    }
}

TEST_F(VpdTest, CreateAndDeleteRegions) {
    Make({{0x100, 0x1234}});
    EXPECT_EQ(CreateVPD(adapter_, VPD_POINTER_WORD, kStart, 13, &image_), VPD_ERROR_NO_SPACE);
    EXPECT_EQ(CreateVPD(adapter_, VPD_POINTER_WORD, kStart, 300, &image_), VPD_ERROR_NO_SPACE);
    EXPECT_EQ(CreateVPD(adapter_, VPD_POINTER_WORD, 0x0FE, 16, &image_), VPD_ERROR_REGION_NOT_EMPTY);
    EXPECT_EQ(CreateVPD(adapter_, VPD_POINTER_WORD, 0, 16, &image_), VPD_ERROR_NOT_FOUND);

    ASSERT_EQ(CreateVPD(adapter_, VPD_POINTER_WORD, kStart, 128, &image_), VPD_SUCCESS);
    VPD_FIELD v0 = Field(VPD_FIELD_READ_ONLY_KEY, "V0", "FFV15.1.0");
    ASSERT_EQ(CreateVPDField(&image_, &v0), VPD_SUCCESS);
    ASSERT_EQ(SaveVPD(&image_), VPD_SUCCESS);
    std::vector<u16> words = Words();
    EXPECT_EQ(words[0x2F], kStart);
    EXPECT_EQ(tarvtest::ChecksumSum(words), tarvtest::kChecksumSum);
    EXPECT_EQ(CreateVPD(adapter_, VPD_POINTER_WORD, 0x300, 16, &image_), VPD_ERROR_POINTER_EXISTS);

    VPD_IMAGE again;
    ASSERT_EQ(LoadVPD(adapter_, &again), VPD_SUCCESS);
    VPD_FIELD read;
    ASSERT_EQ(FindVPDField(&again, VPD_FIELD_READ_ONLY_KEY, "V0", &read), VPD_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.data)), "FFV15.1.0");
    const u16 used = again.usedLength;

    ASSERT_EQ(DeleteVPD(&again), VPD_SUCCESS);
    words = Words();
    EXPECT_EQ(words[0x2F], 0);
    for (u32 i = 0; i < (used + 1u) / 2u; i++) {
        EXPECT_EQ(words[kStart + i], 0xFFFF) << i;
    }
    EXPECT_EQ(tarvtest::ChecksumSum(words), tarvtest::kChecksumSum);
    EXPECT_EQ(LoadVPD(adapter_, &again), VPD_ERROR_NOT_FOUND);
}

// A part whose cells from inside the region no longer change: the save
// fails and leaves the EEPROM as it was, pointer and checksum included.
TEST_F(VpdTest, FailedSaveLeavesTheEepromAsItWas) {
    Make({}, [](simhost::HostSpec& h) { h.devices[0].eepromUnwritableFrom = kStart + 4; });
    const std::vector<u8> before = File();
    ASSERT_EQ(CreateVPD(adapter_, VPD_POINTER_WORD, kStart, 64, &image_), VPD_SUCCESS);
    VPD_FIELD v0 = Field(VPD_FIELD_READ_ONLY_KEY, "V0", "FFV15.1.0");
    ASSERT_EQ(CreateVPDField(&image_, &v0), VPD_SUCCESS);
    EXPECT_EQ(SaveVPD(&image_), VPD_ERROR_EEPROM_WRITE);
    EXPECT_EQ(File(), before);
}

// The knob is the part's: set on the second function, it holds for writes
// through the first, which read back unchanged (and so fail).
TEST_F(VpdTest, UnwritableCellsBelongToThePart) {
    Make(
        {}, [](simhost::HostSpec& h) { h.devices[1].eepromUnwritableFrom = 0x300; }, 2);
    u16 value = 0;
    EXPECT_EQ(OxaWriteEeprom16(adapter_, 0x2FF, 0x1234), 0u);
    EXPECT_NE(OxaWriteEeprom16(adapter_, 0x300, 0x1234), 0u);
    ASSERT_EQ(OxaReadEeprom16(adapter_, 0x300, &value), 0u);
    EXPECT_EQ(value, 0xFFFF);
    EXPECT_EQ(Words()[0x2FF], 0x1234);
    EXPECT_EQ(Words()[0x300], 0xFFFF);
}

TEST(VpdLibrary, SamplesAndTexts) {
    VPD_IMAGE image;
    for (u16 which : {0, 1}) {
        SCOPED_TRACE(which);
        ASSERT_EQ(LoadVPDFromDBG(which, &image), VPD_SUCCESS);
        EXPECT_TRUE(IsVPDByteReversed(&image));
        VPD_FIELD field;
        ASSERT_EQ(EnumFirstVPDField(&image, &field), VPD_SUCCESS);
        EXPECT_EQ(field.type, VPD_FIELD_STRING);
        ASSERT_EQ(FindVPDField(&image, VPD_FIELD_READ_ONLY_KEY, "PN", &field), VPD_SUCCESS);
        // A sample is never written.
        EXPECT_EQ(SaveVPD(&image), VPD_SUCCESS);
        EXPECT_EQ(DeleteVPD(&image), VPD_SUCCESS);
    }
    EXPECT_EQ(LoadVPDFromDBG(0, nullptr), VPD_ERROR_INTERNAL);
    EXPECT_STREQ(GetVPDErrorString(0), "No error");
    EXPECT_STREQ(GetVPDErrorString(13), "VPD is blank/empty");
    EXPECT_STREQ(GetVPDErrorString(14), "Unknown error code");
}

}  // namespace
