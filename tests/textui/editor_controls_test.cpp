// The line editor and the controls with their focus loop, driven by typed
// keys on a started screen.
#include "tests/support/screen.h"
#include "textui/src/rux.h"
#include "textui/src/ruxhelper_i.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using oxatest::MirrorColours;
using oxatest::MirrorText;
using oxatest::RunScreen;
using oxatest::ScreenRun;
namespace keys = oxatest::keys;

struct EditCase {
    const char* name;
    const char* initial;
    u8 maximum;
    i32 mode;
    u8 inlineCursor;
    std::vector<std::string> typed;
    std::string text;
    u32 result;
};

std::string RunEdit(const EditCase& c) {
    ScreenRun run;
    run.keys = c.typed;
    run.body = [&c] {
        RuxInitializeLibrary(0);
        char text[256] = {};
        strcpy(text, c.initial);
        RuxSetCursorPosition(2, 10);
        const u32 result = RuxGetStringFromKeyboardEx(text, c.maximum, c.mode, c.inlineCursor);
        RuxExitLibrary(0);
        return std::string(text) + "|" + std::to_string(result);
    };
    return RunScreen(run).report;
}

TEST(RuxLineEditor, Table) {
    using namespace keys;
    const std::string a85(85, 'a');
    std::vector<std::string> many;
    for (char ch : a85) {
        many.push_back(std::string(1, ch));
    }
    many.push_back(Enter);
    const EditCase cases[] = {
        {"decimal filter and maximum", "", 4, 0, 0, {"1", "2", "a", "3", "4", "5", Enter}, "1234", 0},
        {"hex", "", 10, 2, 0, {"F", "f", "g", Enter}, "Ff", 0},
        {"dotted", "", 10, 1, 0, {"1", ".", "x", "2", Enter}, "1.2", 0},
        {"string", "", 10, 3, 0, {"g", "#", Enter}, "g#", 0},
        {"any", "", 10, 4, 0, {"g", ".", Tab}, "g.", 1},
        {"overwrite", "ABCDEF", 10, 4, 0, {"X", Enter}, "XBCDEF", 0},
        {"backspace ends text", "ABCDEF", 10, 4, 0, {"X", Backspace, Enter}, "", 0},
        {"backspace keeps length", "ABCDEF", 10, 4, 0, {"X", Backspace, "Y", Enter}, "YBCDEF", 0},
        {"backspace at start", "AB", 10, 4, 0, {Backspace, "X", Enter}, "XB", 0},
        {"right leaves", "AB", 10, 4, 0, {Right}, "AB", 5},
        {"left leaves", "AB", 10, 4, 0, {Left}, "AB", 6},
        {"inline right stops at end", "AB", 10, 4, 1, {Right, Right, Right, "X", Enter}, "ABX", 0},
        {"inline left at start", "AB", 10, 4, 1, {Left, "X", Left, "Y", Enter}, "YB", 0},
        {"letters are characters",
         "",
         10,
         4,
         0,
         {"H", "P", "M", "K", "G", "O", "I", "Q", "R", "S", Enter},
         "HPMKGOIQRS",
         0},
        {"F11 stores nothing", "AB", 10, 4, 0, {F11, F12, "x", Enter}, "xB", 0},
        {"F1", "", 10, 4, 0, {F1}, "", 7},
        {"F10", "", 10, 4, 0, {F10}, "", 16},
        {"Home", "", 10, 4, 0, {Home}, "", 17},
        {"End", "", 10, 4, 0, {End}, "", 18},
        {"PgDn", "", 10, 4, 0, {PgDn}, "", 19},
        {"PgUp", "", 10, 4, 0, {PgUp}, "", 20},
        {"Insert", "", 10, 4, 0, {Insert}, "", 22},
        {"Delete reads as Esc", "", 10, 4, 0, {Delete}, "", 2},
        {"Esc", "ab", 10, 4, 0, {Esc}, "ab", 2},
        {"Up", "", 10, 4, 0, {Up}, "", 3},
        {"Down", "", 10, 4, 0, {Down}, "", 4},
        {"maximum 200 is 79", "", 200, 4, 0, many, std::string(79, 'a'), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunEdit(c), c.text + "|" + std::to_string(c.result)) << c.name;
    }
}

TEST(RuxLineEditor, EchoInMirrorAndLineMode) {
    ScreenRun run;
    run.keys = {"a", "b", keys::Backspace, keys::Enter};
    run.body = [] {
        RuxInitializeLibrary(0);
        char text[16] = "";
        RuxSetCursorPosition(3, 0);
        RuxGetStringFromKeyboardEx(text, 10, 4, 0);
        return MirrorText(3, 0, 3) + "|" + std::to_string(Global_CurrentColumn);
    };
    EXPECT_EQ(RunScreen(run).report, "a  |1");

    ScreenRun line;
    line.keys = {"a", "b", keys::Backspace, keys::Enter};
    line.body = [] {
        RuxInitializeLibraryEx(0, 0);
        printf("\x01");
        char text[16] = "";
        RuxGetStringFromKeyboardEx(text, 10, 4, 0);
        RuxExitLibrary(0);
        return std::string(text);
    };
    const auto result = RunScreen(line);
    EXPECT_EQ(result.report, "a");
    EXPECT_EQ(result.output.substr(result.output.find('\x01') + 1), "ab\b \b");
}

// ---- Controls ----

std::string Log;
void Act(_RUX_CONTROL* c) {
    Log += "action:" + std::string(1, static_cast<char>(c->Tag)) + " ";
}
void Escape(_RUX_CONTROL* c) {
    Log += "escape:" + std::string(1, static_cast<char>(c->Tag)) + " ";
}
void FunctionKey(_RUX_CONTROL* c, u32 result) {
    Log += "key:" + std::string(1, static_cast<char>(c->Tag)) + std::to_string(result) + " ";
}
void RefuseUnlessOk(_RUX_CONTROL* c) {
    RuxEditLostFocus(c);
    if (strncmp(c->Text, "ok", 2) != 0) {
        c->HasFocus = 1;
        Log += "refused ";
    }
}

void Init(_RUX_CONTROL* c, u32 type, char tag, u8 row) {
    RuxInitializeControl(c, type, 1);
    c->Tag = static_cast<u32>(tag);
    c->Row = row;
    c->Column = 5;
    c->Action = Act;
    c->FunctionKey = FunctionKey;
}

std::string RunLoop(const std::vector<std::string>& typed, const std::function<void()>& body) {
    ScreenRun run;
    run.keys = typed;
    run.body = [&body] {
        RuxInitializeLibrary(0);
        body();
        RuxExitLibrary(0);
        return Log;
    };
    return RunScreen(run).report;
}

TEST(RuxControls, TwoLinkedButtons) {
    EXPECT_EQ(RunLoop({keys::Right, keys::Right, keys::Left, keys::Tab, keys::Enter},
                      [] {
                          _RUX_CONTROL a, b;
                          Init(&a, RUX_CONTROL_SELECTABLE, 'A', 3);
                          Init(&b, RUX_CONTROL_SELECTABLE, 'B', 3);
                          b.Column = 20;
                          strcpy(a.Text, "One");
                          strcpy(b.Text, "Two");
                          RuxLinkControls(&a, &b, 0);
                          RuxGotFocus(&a);
                          Log += MirrorText(3, 5, 3) + MirrorColours(3, 5, 1) + MirrorText(3, 20, 3) +
                                 MirrorColours(3, 20, 1);
                      }),
              "action:B Onef1Twof1");
}

TEST(RuxControls, FieldKeepsFocusUntilValid) {
    EXPECT_EQ(RunLoop({"x", keys::Down, "o", "k", keys::Down, keys::Enter},
                      [] {
                          _RUX_CONTROL field, button;
                          Init(&field, RUX_CONTROL_TEXT, 'F', 2);
                          Init(&button, RUX_CONTROL_SELECTABLE, 'B', 4);
                          field.LostFocus = RefuseUnlessOk;
                          RuxLinkControls(&field, &button, 1);
                          RuxGotFocus(&field);
                          Log += field.Text + std::string(" ") + std::to_string(field.Changed);
                      }),
              "refused action:B ok 1");
}

TEST(RuxControls, LoneControlEndsByKey) {
    const struct {
        const char* name;
        u32 type;
        bool escape;     // an escape function of its own
        bool nullRight;  // the right link is NULL rather than itself
        std::vector<std::string> typed;
        std::string log;
    } cases[] = {
        // Esc and F3 are ignored in a field without an escape function;
        // Enter ends a field linked only to itself.
        {"field Enter", RUX_CONTROL_TEXT, false, false, {"a", keys::Esc, keys::F3, keys::Enter}, "action:F a"},
        {"field Esc", RUX_CONTROL_TEXT, true, false, {keys::Esc}, "escape:F "},
        {"field F3", RUX_CONTROL_TEXT, true, false, {keys::F3}, "key:F9 "},
        {"field PgDn stays", RUX_CONTROL_TEXT, true, false, {keys::PgDn, keys::Home, keys::Esc}, "escape:F "},
        // A NULL link stays: Enter neither moves nor ends.
        {"field NULL link", RUX_CONTROL_TEXT, true, true, {keys::Enter, keys::Esc}, "escape:F "},
        // A selectable item without an escape function ignores Esc but
        // ends on any function key.
        {"item F3", RUX_CONTROL_SELECTABLE, false, false, {keys::Esc, keys::F3}, "key:F9 "},
        {"item Esc", RUX_CONTROL_SELECTABLE, true, false, {keys::Esc}, "escape:F "},
        {"item PgDn", RUX_CONTROL_SELECTABLE, false, false, {keys::PgDn}, "key:F19 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunLoop(c.typed,
                          [&c] {
                              _RUX_CONTROL control;
                              Init(&control, c.type, 'F', 2);
                              if (c.escape) {
                                  control.Escape = Escape;
                              }
                              if (c.nullRight) {
                                  control.Right = nullptr;
                              }
                              RuxGotFocus(&control);
                              if (c.type != RUX_CONTROL_SELECTABLE && c.log.rfind("action", 0) == 0) {
                                  Log += control.Text;
                              }
                          }),
                  c.log)
            << c.name;
    }
}

TEST(RuxControls, EnterEndsLoopAndFieldToField) {
    EXPECT_EQ(RunLoop({"1", keys::Tab, "2", keys::Enter},
                      [] {
                          _RUX_CONTROL a, b;
                          Init(&a, RUX_CONTROL_DECIMAL, 'A', 2);
                          Init(&b, RUX_CONTROL_HEX, 'B', 3);
                          b.EnterEndsLoop = 1;
                          RuxLinkControls(&a, &b, 0);
                          RuxGotFocus(&a);
                          Log += std::string(a.Text) + b.Text;
                      }),
              "action:B 12");
}

TEST(RuxControls, SpinnerFrames) {
    ScreenRun run;
    run.body = [] {
        RuxInitializeLibrary(0);
        _RUX_CONTROL spinner;
        RuxInitializeControl(&spinner, RUX_CONTROL_SPINNER, 1);
        spinner.Row = 1;
        std::string frames;
        for (int i = 0; i < 5; i++) {
            spinner.Action(&spinner);
            frames += MirrorText(1, 0, 1);
        }
        _RUX_CONTROL dots;
        RuxInitializeControl(&dots, RUX_CONTROL_SPINNER, 1);
        dots.Width = 3;
        dots.Row = 2;
        for (int i = 0; i < 5; i++) {
            RuxDrawSpinnerControl(&dots);
            frames += "|" + MirrorText(2, 0, 3);
        }
        return frames;
    };
    EXPECT_EQ(RunScreen(run).report, "\\|/-\\|.  |.. |...|   |.  ");
}

TEST(RuxControls, ProgressBar) {
    ScreenRun run;
    run.body = [] {
        RuxInitializeLibrary(0);
        _RUX_CONTROL bar;
        RuxInitializeControl(&bar, RUX_CONTROL_PROGRESS_BAR, 1);
        std::string report = std::to_string(bar.Width) + "x" + std::to_string(bar.Height) + " ";
        bar.Row = 4;
        bar.Column = 10;
        bar.Width = 20;
        bar.Value = 50;
        RuxDrawProgressBarControl(&bar);
        report += MirrorText(4, 10, 20) + "|" + MirrorText(5, 11, 18) + "|" + MirrorColours(5, 11, 18) + "|" +
                  MirrorText(6, 10, 1);
        bar.Value = 250;
        _RuxUpdateProgressBar(&bar);
        report += "|" + MirrorColours(5, 28, 1);
        return report;
    };
    EXPECT_EQ(RunScreen(run).report, "78x3 \xc9" + std::string(18, '\xcd') + "\xbb|         50       |" +
                                         "070707070707070707f1f1f1f1f1f1f1f1f1|\xc8|07");
}

TEST(RuxControls, InitialValuesAndRefusedType) {
    _RUX_CONTROL c;
    memset(&c, 0xAB, sizeof(c));
    EXPECT_EQ(RuxInitializeControl(&c, 11, 0), 1u);
    EXPECT_EQ(c.Width, 0xAB);
    EXPECT_EQ(RuxInitializeControl(nullptr, 0, 0), 1u);
    ASSERT_EQ(RuxInitializeControl(&c, RUX_CONTROL_HEX_INLINE, 0), 0u);
    EXPECT_EQ(c.Width, 10);
    EXPECT_EQ(c.Height, 1);
    EXPECT_EQ(c.Left, &c);
    EXPECT_EQ(c.Down, &c);
    EXPECT_EQ(c.Visible, 1);
    EXPECT_EQ(c.Escape, RuxControlDefault);
    EXPECT_EQ(c.GotFocus, RuxGotFocus);
    EXPECT_EQ(c.LostFocus, RuxEditLostFocus);
    EXPECT_EQ(_RuxEditGotFocus(nullptr), 23u);
    EXPECT_EQ(_RuxSelectableGotFocus(nullptr), 23u);
}

}  // namespace
