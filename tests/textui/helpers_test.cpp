// The number, bit-field and file-name helpers of the screens.
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(RuxHelpers, NumberToText) {
    char out[40];
    const struct {
        u64 value;
        const char* text;
    } grouped[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : grouped) {
        EXPECT_STREQ(RuxU64ToDecimalString(out, c.value), c.text) << c.value;
    }
    EXPECT_STREQ(RuxU64ToHexString(out, 0x1A), "000000000000001A");
    EXPECT_STREQ(RuxU64ToXXString(out, 1234, 1, 0), "1234");
    EXPECT_STREQ(RuxFormatVeryLargeNumber(out, "123"), "123");
    EXPECT_STREQ(RuxFormatVeryLargeNumber(out, "1234"), "1,234");
    char text[] = "abc";
    EXPECT_STREQ(_RuxStrRev(text), "cba");
}

TEST(RuxHelpers, TextToNumberWithoutValidation) {
    EXPECT_EQ(RuxDecimalStringToU64(""), 0u);
    EXPECT_EQ(RuxDecimalStringToU64("007"), 7u);
    EXPECT_EQ(RuxDecimalStringToU64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(RuxBinaryStringToNumber(""), 0u);
    EXPECT_EQ(RuxBinaryStringToNumber("1010"), 10u);
    EXPECT_EQ(RuxBinaryStringToNumber("1x1"), 5u);
}

TEST(RuxHelpers, HexToBinary) {
    EXPECT_STREQ(RuxHexToBinary(0xF, 1, 1), "1111");
    EXPECT_STREQ(RuxHexToBinary(0x5A, 2, 1), "0101 1010");
    EXPECT_STREQ(RuxHexToBinary(0x5A, 2, 0), "01011010");
    EXPECT_EQ(strlen(RuxHexToBinary(0x12345678, 8, 0)), 32u);
    EXPECT_EQ(strlen(RuxHexToBinary(0xFFFFFFFF, 8, 1)), 39u);
    EXPECT_EQ(strlen(RuxHexToBinary(0xFFFFFFFF, 9, 1)), 39u);
    EXPECT_STREQ(RuxHexToBinary(0xFF, 0, 1), "");
    EXPECT_STREQ(RuxHexAsciiToBinary("A5", 1), "1010 0101");
    EXPECT_EQ(RuxHexAsciiToBinary(nullptr, 1), nullptr);
}

TEST(RuxHelpers, BitFields) {
    EXPECT_EQ(RuxExtractBits(0xABCD, 4, 8), 0xBCu);
    EXPECT_EQ(RuxExtractBits(0xABCD, 4, 0), 0xABCDu);
    EXPECT_EQ(RuxExtractBits(0x80000000u, 31, 1), 1u);
    EXPECT_EQ(RuxInsertBits(0xABCD, 0x12, 4, 8), 0xA12Du);
    EXPECT_EQ(RuxInsertBits(0xABCD, 0xFF, 0, 4), 0xABCFu);
    EXPECT_EQ(RuxInsertBits(0xABCD, 0x1234, 0, 0), 0x1234u);
    // A field running past bit 31 is cut there, never shifted beyond it.
    EXPECT_EQ(RuxInsertBits(0, 0xF, 30, 4), 0xC0000000u);
    const struct { u8 bits, digits; } widths[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {16, 4}, {29, 8}, {32, 8}};
    for (const auto& w : widths) {
        EXPECT_EQ(RuxGetMinWidth(w.bits), w.digits) << int(w.bits);
    }
}

TEST(RuxHelpers, FileNames) {
    char out[80];
    EXPECT_EQ(RuxExtractExtension("a.tar.gz", out), 0u);
    EXPECT_STREQ(out, "gz");
    EXPECT_EQ(RuxExtractExtension("noext", out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(RuxExtractFilenameFromPath("/a/b/file.flb", out), 0u);
    EXPECT_STREQ(out, "file");
    EXPECT_EQ(RuxExtractFilenameFromPath("c:\\x\\boot.img", out), 0u);
    EXPECT_STREQ(out, "boot");
    EXPECT_EQ(RuxExtractFilenameFromPath("/a.d/file", out), 1u);
    EXPECT_EQ(RuxExtractFilenameFromPath(nullptr, out), 1u);
    EXPECT_EQ(RuxExtractFilename("image.flb", out), 0u);
    EXPECT_STREQ(out, "image");
    EXPECT_EQ(RuxExtractFilename(".hidden", out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(RuxExtractFilename("plain", out), 0u);
    EXPECT_STREQ(out, "plain");
    char text[] = "tx-10\xe9";
    EXPECT_EQ(RuxConvertToUppercase(text), 0u);
    EXPECT_STREQ(text, "TX-10\xe9");
}

TEST(RuxHelpers, LinkControlsOneDirectionPair) {
    _RUX_CONTROL a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    EXPECT_EQ(RuxLinkControls(&a, &b, 0), 0u);
    EXPECT_EQ(a.Right, &b);
    EXPECT_EQ(b.Left, &a);
    EXPECT_EQ(a.Left, nullptr);
    EXPECT_EQ(b.Right, nullptr);
    EXPECT_EQ(RuxLinkControls(&a, &b, 1), 0u);
    EXPECT_EQ(a.Down, &b);
    EXPECT_EQ(b.Up, &a);
    EXPECT_EQ(RuxLinkControls(&a, nullptr, 1), 1u);
}

}  // namespace
