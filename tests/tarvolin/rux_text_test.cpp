// The text UI library's character and string functions: case conversion of
// ASCII letters only (other bytes come back as signed chars), the
// comparison over the longer length, replacement, separators, padding and
// the version line.
#include "textui/src/ruxhelper_i.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(RuxText, CharacterCase) {
    const struct {
        u8 character;
        i32 upper;
        i32 lower;
    } cases[] = {
        {'a', 'A', 'a'},
        {'z', 'Z', 'z'},
        {'A', 'A', 'a'},
        {'Z', 'Z', 'z'},
        {'m', 'M', 'm'},
        {'@', '@', '@'},
        {'[', '[', '['},
        {'`', '`', '`'},
        {'{', '{', '{'},
        {'0', '0', '0'},
        {0, 0, 0},
        {0x7F, 0x7F, 0x7F},
        // Bytes above 127 are no letters and read as signed chars.
        {0xE9, -23, -23},
        {0xC9, -55, -55},
        {0x80, -128, -128},
        {0xFF, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.character));
        EXPECT_EQ(RuxCharToUpper(c.character), c.upper);
        EXPECT_EQ(RuxCharToLower(c.character), c.lower);
    }
}

TEST(RuxText, InsensitiveComparison) {
    const struct {
        const char* a;
        const char* b;
        i32 result;
    } cases[] = {
        {"NIC", "nic", 0},
        {"", "", 0},
        // The shorter text's terminator takes part.
        {"ab", "abc", -99},
        {"abc", "ab", 99},
        {"b", "A", 1},
        {"A", "b", -1},
        {"Nic", "NID", 'c' - 'd'},
        {"", "x", -'x'},
        // A byte above 127 compares as a negative value.
        {"\xE9", "e", -23 - 'e'},
        {"\xE9", "\xC9", -23 + 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(RuxInsensitiveStrCmp(c.a, c.b), c.result);
    }
    EXPECT_LT(RuxInsensitiveStrCmp("\xE9", "e"), 0);
}

TEST(RuxText, InPlaceConversions) {
    const struct {
        const char* what;
        const char* before;
        void (*convert)(char*);
        const char* after;
    } cases[] = {
        {"upper", "tx-10", [](char* t) { RuxStrUpper(t); }, "TX-10"},
        {"upper keeps other bytes", "Caf\xE9 z{", [](char* t) { RuxStrUpper(t); }, "CAF\xE9 Z{"},
        {"lower", "NIC=1 -QUIET", [](char* t) { RuxStrLower(t); }, "nic=1 -quiet"},
        {"lower empty", "", [](char* t) { RuxStrLower(t); }, ""},
        {"separators", "a\\b\\c", RuxFixPathSeparators, "a/b/c"},
        {"separators none", "a/b.flb", RuxFixPathSeparators, "a/b.flb"},
        {"swap", "1-2-3", [](char* t) { RuxStrCharSwap(t, '-', '.'); }, "1.2.3"},
        {"swap high byte", "x\xE9y\xE9", [](char* t) { RuxStrCharSwap(t, 0xE9, 'e'); }, "xeye"},
        {"swap absent", "abc", [](char* t) { RuxStrCharSwap(t, 'z', 'y'); }, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char text[32] = {};
        snprintf(text, sizeof(text), "%s", c.before);
        c.convert(text);
        EXPECT_STREQ(text, c.after);
    }
    EXPECT_EQ(RuxStrUpper(nullptr), 0);
    EXPECT_EQ(RuxStrLower(nullptr), 0);
}

TEST(RuxText, Padding) {
    const struct {
        const char* text;
        u32 length;
        u8 fill;
        const char* padded;
    } cases[] = {
        {"abc", 6, '.', "abc..."}, {"abc", 2, '.', "abc"}, {"abc", 3, '.', "abc"},
        {"", 4, ' ', "    "},      {"", 0, ' ', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.length));
        // Bytes after the terminator must not leak into the result.
        char buffer[16];
        memset(buffer, '#', sizeof(buffer));
        memcpy(buffer, c.text, strlen(c.text) + 1);
        RuxPadString(buffer, c.length, c.fill);
        EXPECT_STREQ(buffer, c.padded);
        if (strlen(c.text) < c.length) {
            EXPECT_EQ(buffer[c.length + 1], '#') << "wrote past length + 1 bytes";
        }
    }
}

TEST(RuxText, VersionLine) {
    testing::internal::CaptureStdout();
    const i32 written = RuxPrintVersion("1.2.33.0");
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "\nTool version: 1.2.33.0\n");
    EXPECT_EQ(written, static_cast<i32>(printed.size()));
}

}  // namespace
