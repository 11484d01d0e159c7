// Text wrapping and the colour-scheme setters: no terminal involved.
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns the wrapped lines as strings. The counters start at 0xEE so that a parser which leaves
// them unset shows up. Each row must end in a NUL within its RUX_COLUMNS bytes, because the
// strings are built up to it.
std::vector<std::string> Wrap(const char* text, u32 maximum, u32 width, u8* longestOut = nullptr) {
    char lines[RUX_MAX_ROWS][RUX_COLUMNS] = {};
    u8 count = 0xEE;
    u8 longest = 0xEE;
    _RuxParseMessageForBox(text, lines, &count, &longest, maximum, width);
    if (longestOut != nullptr) {
        *longestOut = longest;
    }
    return std::vector<std::string>(lines, lines + count);
}

using Lines = std::vector<std::string>;

TEST(RuxWrap, Table) {
    // A line feed ends a line and does not open a new one: "abc\n" is one line, "abc\n\n" two.
    // Feeds before any text are skipped. A word longer than the width is cut, so "abcdefgh" at 5
    // gives "abcde" and "fgh". In the last case the maximum of 2 drops "four".
    const struct {
        const char* text;
        u32 maximum, width;
        Lines lines;
    } cases[] = {
        {"abc def", 15, 5, {"abc", "def"}},
        {"abcdefgh", 15, 5, {"abcde", "fgh"}},
        {"a\n\nb", 15, 5, {"a", "", "b"}},
        {"abc\n", 15, 5, {"abc"}},
        {"abc\n\n", 15, 5, {"abc", ""}},
        {"", 15, 5, {}},
        {"\r\n\n\r", 15, 5, {}},
        {"abc", 0, 5, {}},
        {"\n\nabc", 15, 5, {"abc"}},
        // The space just after the width counts as a break, the first one
        // does not.
        {"abcde fg", 15, 5, {"abcde", "fg"}},
        {" abcdefg", 15, 5, {" abcd", "efg"}},
        // A carriage return is an ordinary character.
        {"a\rb", 15, 5, {"a\rb"}},
        {"one two three four", 2, 8, {"one two", "three"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wrap(c.text, c.maximum, c.width), c.lines) << '"' << c.text << '"';
    }
    // Unlimited, this would be 21 lines: a, 19 empty ones and b. The maximum cuts it to 15.
    std::string feeds = "a" + std::string(20, '\n') + "b";
    EXPECT_EQ(Wrap(feeds.c_str(), 15, 5).size(), 15u);
    u8 longest = 0;
    Wrap("ab cdef gh", 15, 5, &longest);
    // The lines are "ab", "cdef" and "gh", so the longest is 4, below the width of 5.
    EXPECT_EQ(longest, 4);
}

TEST(RuxScheme, SettersKeepFieldsOnBadColours) {
    _RUX_COLOR_SCHEME scheme = {};
    ASSERT_EQ(RuxSetColorSchemeToDefaults(&scheme), 0u);
    EXPECT_EQ(scheme.Background, 1u);
    EXPECT_EQ(scheme.Foreground, 15u);
    EXPECT_EQ(scheme.HotkeyText, 14u);
    // The border setter judges each colour by itself: 20 is ignored and the foreground stays 15,
    // while the 2 is stored and the call returns 0.
    EXPECT_EQ(RuxSetColorSchemeBoxBorders(&scheme, 1, 20, 2), 0u);
    EXPECT_EQ(scheme.BoxBorderOn, 1);
    EXPECT_EQ(scheme.BoxBorderBackground, 2u);
    EXPECT_EQ(scheme.BoxBorderForeground, 15u);
    // This setter takes both colours or neither: the bad 16 also keeps the 3 out.
    EXPECT_EQ(RuxSetColorSchemeColors(&scheme, 3, 16), 1u);
    EXPECT_EQ(scheme.Foreground, 15u);
    EXPECT_EQ(scheme.Background, 1u);
    scheme.PanelText = 9;
    // With panels switched off the call succeeds but ignores the colours, so 1 and 9 remain.
    EXPECT_EQ(RuxSetColorSchemePanels(&scheme, 0, 4, 5), 0u);
    EXPECT_EQ(scheme.PanelBackground, 1u);
    EXPECT_EQ(scheme.PanelText, 9u);
    EXPECT_EQ(RuxSetColorSchemeHotkeyColors(&scheme, 2, 3), 0u);
    EXPECT_EQ(scheme.HotkeyBackground, 2u);
    EXPECT_EQ(scheme.HotkeyText, 3u);
    EXPECT_EQ(RuxSetColorSchemeHighlighterColors(&scheme, 4, 99), 0u);
    EXPECT_EQ(scheme.Highlighter, 4u);
    EXPECT_EQ(scheme.HighlighterText, 0u);
    EXPECT_EQ(RuxSetColorSchemeShadows(nullptr, 1), 1u);
}

// Depends on no other test leaving a scheme current, which is why those that set one put the
// pointer back to null at their end.
TEST(RuxScheme, NothingCurrentReadsZero) {
    // Before a graphics start no scheme is current: the getters never
    // follow a NULL pointer.
    ASSERT_EQ(RuxGetCurrentColorScheme(), nullptr);
    EXPECT_EQ(RuxGetColorSchemeBackground(), 0u);
    EXPECT_EQ(RuxGetColorSchemeHotkeyBackgroundColor(), 0u);
    EXPECT_EQ(RuxSelectPremadeColorScheme(0), 1u);
}

// The default record is a global and not an allocation, so freeing it returns 1 and it stays
// current.
TEST(RuxScheme, FreeingTheDefaultRecordIsRefused) {
    _RuxSetDefaultColorScheme();
    EXPECT_EQ(RuxFreeColorScheme(RuxGetCurrentColorScheme()), 1u);
    EXPECT_EQ(RuxGetCurrentColorScheme(), &Global_DefaultColorScheme);
    _RUX_COLOR_SCHEME* mine = nullptr;
    ASSERT_EQ(RuxCreateEmptyColorScheme(&mine), 0u);
    EXPECT_EQ(mine->Foreground, 15u);
    Global_CurrentColorScheme = mine;
    // Freeing the scheme in use moves the current pointer to the default record, so it does not
    // point at freed memory.
    EXPECT_EQ(RuxFreeColorScheme(mine), 0u);
    EXPECT_EQ(RuxGetCurrentColorScheme(), &Global_DefaultColorScheme);
    Global_CurrentColorScheme = nullptr;
}

// The choice overwrites the fields of the current record, here the default one. The unknown number
// 7 returns 1 but still changes it: the background goes from 3 back to 1 and the shadows go off.
TEST(RuxScheme, PremadeSchemesRestyleInPlace) {
    _RuxSetDefaultColorScheme();
    EXPECT_EQ(RuxSelectPremadeColorScheme(0), 0u);
    EXPECT_EQ(Global_DefaultColorScheme.ShadowsOn, 1);
    EXPECT_EQ(RuxSelectPremadeColorScheme(2), 0u);
    EXPECT_EQ(Global_DefaultColorScheme.Background, 3u);
    EXPECT_EQ(Global_DefaultColorScheme.BoxBorderBackground, 3u);
    EXPECT_EQ(Global_DefaultColorScheme.Highlighter, 0u);
    EXPECT_EQ(Global_DefaultColorScheme.HighlighterText, 15u);
    EXPECT_EQ(Global_DefaultColorScheme.HotkeyText, 0u);
    EXPECT_EQ(Global_DefaultColorScheme.HotkeyBackground, 3u);
    EXPECT_EQ(Global_DefaultColorScheme.ShadowsOn, 1);
    EXPECT_EQ(RuxSelectPremadeColorScheme(7), 1u);
    EXPECT_EQ(Global_DefaultColorScheme.Background, 1u);
    EXPECT_EQ(Global_DefaultColorScheme.ShadowsOn, 0);
    Global_CurrentColorScheme = nullptr;
}

}  // namespace
