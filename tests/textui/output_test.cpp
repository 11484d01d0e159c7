// Text output, the mirror, colours, clear, save and restore, schemes and
// boxes, seen in the mirror and in the bytes sent.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using oxatest::MirrorColours;
using oxatest::MirrorText;
using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::SplitStream;

std::string Hex(u32 value) {
    char text[16];
    snprintf(text, sizeof(text), "%08X", value);
    return text;
}

// Runs body on a started 25-row graphics screen; the output is what body
// wrote after the start.
struct Screen {
    std::string report;
    std::string output;
};
Screen OnScreen(const std::function<std::string()>& body, const std::string& term = "xterm", u8 fifty = 0) {
    ScreenRun run;
    run.env = {{"TERM", term}};
    run.body = [&] {
        RuxInitializeLibrary(fifty);
        printf("\x01");  // marks the end of the start's bytes
        fflush(stdout);
        return body();
    };
    const auto result = RunScreen(run);
    EXPECT_TRUE(result.exit.exited) << result.report;
    const size_t mark = result.output.find('\x01');
    return {result.report, mark == std::string::npos ? result.output : result.output.substr(mark + 1)};
}

TEST(RuxOutput, BoxCharacterTranslatedByTerm) {
    auto body = [] {
        RuxSetCursorPosition(3, 4);
        RuxPrintText("%c%c", 201, 'a');
        return MirrorText(3, 4, 2) + "|" + MirrorColours(3, 4, 2) + "|" + std::to_string(Global_CurrentColumn);
    };
    const Screen xterm = OnScreen(body);
    EXPECT_EQ(xterm.report,
              "\xc9"
              "a|7070|6");
    EXPECT_EQ(SplitStream(xterm.output), "^[[4;5H|^[[0;37m|^[[40m|^[(0|l|^[(B|a");
    const Screen ansi = OnScreen(body, "ansi");
    EXPECT_EQ(ansi.report,
              "\xc9"
              "a|7070|6");
    EXPECT_EQ(SplitStream(ansi.output), "^[[4;5H|^[[0;37m|^[[40m|-a");
}

TEST(RuxOutput, TextCutAtRowEnd) {
    const Screen s = OnScreen([] {
        std::string report;
        RuxSetCursorPosition(1, 75);
        RuxPrintText("%s", "0123456789");
        report += MirrorText(1, 70) + "|" + std::to_string(Global_CurrentColumn);
        RuxPrintText("more");
        report += "|" + MirrorText(2, 0, 4) + "|" + std::to_string(Global_CurrentColumn);
        RuxSetCursorPosition(2, 0);
        RuxPrintText("%s", std::string(300, 'x').c_str());
        report +=
            "|" + std::to_string(MirrorText(2).find_first_not_of('x')) + "|" + std::to_string(Global_CurrentColumn);
        return report;
    });
    EXPECT_EQ(s.report, "     01234|80|    |80|" + std::to_string(std::string::npos) + "|80");
    EXPECT_NE(s.output.find("01234"), std::string::npos);
    EXPECT_EQ(s.output.find("012345"), std::string::npos);
    EXPECT_EQ(s.output.find("more"), std::string::npos);
}

TEST(RuxOutput, RefusedColoursAndPlacements) {
    const Screen s = OnScreen([] {
        std::string report;
        report += Hex(RuxSetBackgroundColor(9)) + " " + Hex(RuxSetBackgroundColor(16)) + " " +
                  Hex(RuxSetForegroundColor(16)) + " bg=" + std::to_string(RuxGetCurrentBackgroundColor());
        report += " " + Hex(RuxSetCursorPosition(25, 0)) + " " + Hex(RuxSetCursorPosition(0, 80)) + " " +
                  Hex(RuxSetCursorPosition(24, 79)) + " mode=" + std::to_string(RuxGetScreenMode());
        return report;
    });
    EXPECT_EQ(s.report, "C86C0005 00000001 00000001 bg=0 C86C0006 C86C0006 00000000 mode=0");
    EXPECT_EQ(SplitStream(s.output), "^[[25;80H");
}

TEST(RuxOutput, PrintAtAndCentred) {
    const Screen s = OnScreen([] {
        std::string report;
        RuxCenterTextAt(4, "%s", "12345678901234567890");
        report += std::to_string(MirrorText(4).find('1'));
        RuxCenterTextAt(5, "%s", std::string(85, 'c').c_str());
        report += " " + std::to_string(MirrorText(5).find('c')) + " " + std::to_string(Global_CurrentColumn);
        report += " " + Hex(RuxPrintTextAt(25, 0, "no"));
        // A label is printed, never used as a format.
        RuxPrintTextAt(6, 0, "%s", "100%d");
        report += " " + MirrorText(6, 0, 5);
        return report;
    });
    EXPECT_EQ(s.report, "30 0 79 C86C0006 100%d");
}

TEST(RuxOutput, SaveDrawRestore) {
    const Screen s = OnScreen([] {
        RuxSetForegroundColor(14);
        RuxSetBackgroundColor(1);
        RuxPrintTextAt(0, 0, "top");
        RuxSetForegroundColor(2);
        RuxPrintTextAt(24, 70, "bottom%c", 205);
        static RUX_SCREEN saved;
        RuxSaveScreen(saved);
        std::string before;
        for (unsigned r = 0; r < 25; r++) {
            before += MirrorText(r) + MirrorColours(r);
        }
        RuxSetBackgroundColor(4);
        RuxClearScreen();
        RuxPrintTextAt(0, 0, "XXXXXXXX");
        RuxRestoreScreen(saved);
        std::string after;
        for (unsigned r = 0; r < 25; r++) {
            after += MirrorText(r) + MirrorColours(r);
        }
        return std::string(before == after ? "same" : "differs") +
               " fg=" + std::to_string(Global_CurrentForegroundColor) + " " + Hex(RuxSaveScreen(nullptr));
    });
    EXPECT_EQ(s.report, "same fg=7 00000001");
    // Restore goes from the bottom row up: the first cell drawn is (24, 0).
    const size_t restore = s.output.find("XXXXXXXX") + 8;
    EXPECT_EQ(SplitStream(s.output.substr(restore, 19)), "^[[25;1H|^[[40m|^[[0;37m");
}

TEST(RuxOutput, ClearFillsMirrorInCurrentColours) {
    const Screen s = OnScreen([] {
        RuxPrintTextAt(3, 3, "abc");
        RuxSetForegroundColor(4);
        RuxSetBackgroundColor(2);
        RuxClearScreen();
        return MirrorText(3, 0, 8) + "|" + MirrorColours(49 - 25, 0, 2) + "|" + std::to_string(Global_CurrentRow) +
               "," + std::to_string(Global_CurrentColumn);
    });
    EXPECT_EQ(s.report, "        |4242|0,0");
}

TEST(RuxOutput, LastUsableRowAndDebugLine) {
    const Screen s = OnScreen([] {
        std::string report = std::to_string(RuxGetLastUsableScreenRow());
        Global_DefaultColorScheme.ScreenBorderOn = 1;
        report += " " + std::to_string(RuxGetLastUsableScreenRow());
        RuxSetCursorPosition(5, 6);
        RuxDebugPrint("%s", std::string(90, 'd').c_str());
        report += " " + std::to_string(MirrorText(23).find_last_of('d')) + " " + MirrorText(23, 0, 2) + " " +
                  std::to_string(Global_CurrentRow) + "," + std::to_string(Global_CurrentColumn);
        RuxDebugErase("%s", "ddd");
        report += " " + MirrorText(23, 0, 6);
        return report;
    });
    EXPECT_EQ(s.report, "24 23 78  d 5,6     dd");
}

TEST(RuxOutput, FiftyRows) {
    const Screen s = OnScreen(
        [] {
            return std::to_string(Global_MaxRows) + " " + std::to_string(RuxGetScreenMode()) + " " +
                   Hex(RuxSetCursorPosition(49, 0));
        },
        "xterm", 1);
    EXPECT_EQ(s.report, "50 1 00000000");
}

TEST(RuxOutput, ScreenModeBeforeStart) {
    EXPECT_EQ(Global_MaxRows, 0);
    EXPECT_EQ(RuxGetScreenMode(), 1);
}

// ---- Schemes and boxes ----

TEST(RuxBox, SchemeBoxWithShadow) {
    const Screen s = OnScreen([] {
        Global_DefaultColorScheme.ShadowsOn = 1;
        RuxClearScreenWithColorScheme();
        _RUX_BOX box = {};
        box.TopRow = 5;
        box.LeftColumn = 10;
        box.BottomRow = 10;
        box.RightColumn = 40;
        box.UseScheme = 1;
        box.Title = "T";
        std::string report = Hex(RuxDrawBox(&box));
        for (unsigned r = 5; r <= 10; r++) {
            report += "\n" + MirrorText(r, 10, 31) + "|" + MirrorColours(r, 9, 1) + MirrorColours(r, 10, 1) +
                      MirrorColours(r, 11, 1) + MirrorColours(r, 39, 1) + MirrorColours(r, 40, 1);
        }
        report += "\nfg=" + std::to_string(Global_CurrentForegroundColor) +
                  " bg=" + std::to_string(Global_CurrentBackgroundColor);
        return report;
    });
    const std::string line(28, '\xcd');
    // The title starts at index (29 - 1) / 2; the shadow is black under the
    // caller's foreground.
    const std::string top = "\xc9" + line.substr(0, 13) + "T" + line.substr(0, 14) + "\xbb";
    const std::string side = "\n\xba" + std::string(28, ' ') + "\xba |f1f1f1f1f0";
    EXPECT_EQ(s.report, "00000000\n" + top + " |f1f1f1f1f1" + side + side + side + "\n\xc8" + line +
                            "\xbc |f1f1f1f1f0" + "\n" + std::string(31, ' ') + "|f1f1f0f0f0" + "\nfg=15 bg=1");
}

TEST(RuxBox, WholeScreenTakesScreenBorderAndNoShadow) {
    const Screen s = OnScreen([] {
        Global_DefaultColorScheme.ShadowsOn = 1;
        Global_DefaultColorScheme.ScreenBorderOn = 1;
        Global_DefaultColorScheme.ScreenBorderForeground = 14;
        Global_DefaultColorScheme.ScreenBorderBackground = 4;
        RuxClearScreenWithColorScheme();
        return MirrorText(0, 0, 3) + MirrorColours(0, 0, 1) + "|" + MirrorText(24, 0, 2) + "|" + MirrorText(12, 0, 2) +
               MirrorColours(12, 1, 1) + "|" + MirrorColours(24, 79, 1);
    });
    EXPECT_EQ(s.report,
              "\xc9\xcd\xcd"
              "e4|\xc8\xcd|\xba e1|f4");
}

TEST(RuxBox, TooSmallAndLongTitle) {
    const Screen s = OnScreen([] {
        _RUX_BOX box = {};
        box.TopRow = 5;
        box.LeftColumn = 10;
        box.BottomRow = 9;
        box.RightColumn = 10;
        std::string report = Hex(RuxDrawBox(&box));
        box.BottomRow = 3;
        box.RightColumn = 20;
        report += " " + Hex(RuxDrawBox(&box)) + " " + Hex(RuxDrawBox(nullptr));
        const u32 colours[2] = {2, 14};
        box.BottomRow = 7;
        box.RightColumn = 20;
        box.BorderColors = colours;
        box.Title = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        report += " " + Hex(RuxDrawBox(&box));
        report += " " + MirrorText(5, 10, 11) + " " + MirrorColours(5, 10, 1);
        return report;
    });
    EXPECT_EQ(s.report, "C86C0006 C86C0006 00000001 00000000 ABCDEFGHI\xcd\xbb e2");
}

TEST(RuxBox, TextBoxShowsItsRows) {
    const Screen s = OnScreen([] {
        _RUX_BOX box = {};
        box.TopRow = 2;
        box.LeftColumn = 0;
        box.BottomRow = 6;
        box.RightColumn = 12;
        box.UseScheme = 1;
        RuxTypeTextInBox(&box, "%s", "one two three four five six seven");
        std::string report;
        for (unsigned r = 3; r <= 5; r++) {
            report += MirrorText(r, 1, 11) + "|";
        }
        return report;
    });
    EXPECT_EQ(s.report, "one two    |three four |five six   |");
}

TEST(RuxBox, DescriptionStrip) {
    const Screen s = OnScreen([] {
        RuxDrawMenuItemDescriptionBox("Help");
        std::string report = MirrorText(21, 2, 3) + "|" + MirrorText(23, 2, 3);
        Global_DefaultColorScheme.ShadowsOn = 1;
        RuxDrawMenuItemDescriptionBox("Help");
        report += "|" + MirrorText(20, 2, 3);
        return report;
    });
    EXPECT_EQ(s.report, "\xc9\xcd\xcd|\xc8\xcd\xcd|\xc9\xcd\xcd");
}

TEST(RuxBox, SelectingASchemeEmitsItsColours) {
    const Screen s = OnScreen([] {
        _RUX_COLOR_SCHEME* mine = nullptr;
        RuxCreateEmptyColorScheme(&mine);
        RuxSetColorSchemeColors(mine, 14, 4);
        RuxSelectColorScheme(mine);
        std::string report = std::to_string(mine->PanelBackground) + "/" + std::to_string(mine->PanelText);
        report += " " + Hex(RuxFreeColorScheme(mine));
        report += " " + std::to_string(RuxGetCurrentColorScheme() == &Global_DefaultColorScheme);
        return report;
    });
    EXPECT_EQ(s.report, "4/14 00000000 1");
    EXPECT_EQ(SplitStream(s.output), "^[[1;33m|^[[41m");
}

}  // namespace
