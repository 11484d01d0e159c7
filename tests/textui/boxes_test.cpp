// Message, input and event boxes on a started screen: their geometry and
// colours while they are up (seen through snapshot keys), the answers the
// keys give, and the screen put back afterwards.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using oxatest::MirrorColours;
using oxatest::MirrorText;
using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::SnapshotColours;
using oxatest::Snapshots;
namespace keys = oxatest::keys;

const char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8';

std::string Cell(size_t snapshot, unsigned row, unsigned column, unsigned count = 1) {
    if (snapshot >= Snapshots().size()) {
        return "<no snapshot>";
    }
    return Snapshots()[snapshot][row].substr(column, count);
}

std::string Colours(size_t snapshot, unsigned row, unsigned column, unsigned count = 1) {
    if (snapshot >= SnapshotColours().size()) {
        return "<no snapshot>";
    }
    return SnapshotColours()[snapshot][row].substr(column * 2, count * 2);
}

// The background digit of a cell.
std::string Bg(size_t snapshot, unsigned row, unsigned column) {
    const std::string pair = Colours(snapshot, row, column);
    return pair.size() == 2 ? pair.substr(1) : pair;
}

std::string Drive(std::vector<std::string> typed, std::function<std::string()> body) {
    ScreenRun run;
    run.timeoutMs = 30000;  // generous: the machine is shared
    run.keys = std::move(typed);
    run.body = [body] {
        RuxInitializeLibrary(0);
        oxatest::TrapSnapshots();
        return body();
    };
    const auto result = RunScreen(run);
    EXPECT_FALSE(result.timedOut);
    return result.report;
}

// One line with OK: the box's corners, the text and the centred button for
// the widths a short text is raised to; Enter answers OK, Esc CANCEL, and
// the screen under the box comes back.
TEST(RuxMessageBox, ShortTextsWidenAndCentreTheButton) {
    struct Case {
        const char* text;
        std::string key;
        unsigned left, right, button;
        u32 response;
    };
    const Case cases[] = {
        {"abcdefghijklmno", keys::Enter, 27, 51, 34, 0},
        {"hello", keys::Esc, 32, 46, 34, 11},
    };
    for (const Case& c : cases) {
        const std::string report = Drive({keys::Snap, c.key}, [&c] {
            RuxPrintTextAt(8, 0, "%s", std::string(79, '.').c_str());
            const u32 response = RuxMessageBox(c.text, RUX_MB_OK, RUX_MB_STYLE_NORMAL);
            std::string out = std::to_string(response) + "|";
            out += Cell(0, 8, c.left) + Cell(0, 8, c.right) + Cell(0, 14, c.left) + "|";
            out +=
                Cell(0, 10, c.left + 2, static_cast<unsigned>(strlen(c.text))) + "|" + Cell(0, 12, c.button, 10) + "|";
            out += MirrorText(8, 0, 79) == std::string(79, '.') ? "restored" : "changed";
            return out;
        });
        EXPECT_EQ(report, std::to_string(c.response) + "|" + kTopLeft + kTopRight + kBottomLeft + "|" + c.text +
                              "|    OK    |restored")
            << c.text;
    }
}

TEST(RuxMessageBox, ButtonsAnswerWithTheirResponses) {
    struct Case {
        i32 choices;
        std::vector<std::string> keys;
        u32 response;
    };
    using namespace keys;
    const Case cases[] = {
        {RUX_MB_YES_NO_CANCEL, {Right, Right, Enter}, 11},
        {RUX_MB_YES_NO_CANCEL, {Right, Enter}, 8},
        {RUX_MB_YES_NO, {Enter}, 7},
        {RUX_MB_ABORT_RETRY_CANCEL, {Right, Enter}, 10},
        {RUX_MB_ABORT_RETRY, {Enter}, 9},
        {RUX_MB_OK_CANCEL, {Right, Enter}, 11},
        {RUX_MB_OK_CANCEL, {Esc}, 11},
        {99, {Enter}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> typed = {Snap};
        typed.insert(typed.end(), c.keys.begin(), c.keys.end());
        const std::string report = Drive(typed, [&c] { return std::to_string(RuxMessageBox("hi", c.choices, 0)); });
        EXPECT_EQ(report, std::to_string(c.response)) << c.choices;
    }
    // Three buttons: a box 30 wide from column 22, buttons at 24, 34 and 44.
    const std::string report = Drive({Snap, Esc}, [] {
        RuxMessageBox("hi", RUX_MB_YES_NO_CANCEL, 0);
        return Cell(0, 8, 22) + Cell(0, 8, 56) + "|" + Cell(0, 12, 24, 30);
    });
    EXPECT_EQ(report, std::string(1, kTopLeft) + kTopRight + "|    YES       NO      CANCEL  ");
}

// A box left without an answer of its own (a function key or a page key
// on a button) says CANCEL, never the answer of the box before it.
TEST(RuxMessageBox, FunctionKeyOnAButtonAnswersCancel) {
    using namespace keys;
    const std::string report = Drive({Enter, F2, Enter, PgDn}, [] {
        std::string out = std::to_string(RuxMessageBox("first", RUX_MB_YES_NO, 0));
        out += "," + std::to_string(RuxMessageBox("second", RUX_MB_OK, 0));
        out += "," + std::to_string(RuxMessageBox("third", RUX_MB_YES_NO, 0));
        out += "," + std::to_string(RuxMessageBox("fourth", RUX_MB_YES_NO, 0));
        return out;
    });
    EXPECT_EQ(report, "7,11,7,11");
}

TEST(RuxMessageBox, NullTextAndFailedMemory) {
    const std::string report = Drive({keys::Enter}, [] {
        std::string out = std::to_string(RuxMessageBox(nullptr, 0, 0));
        out += "," + std::to_string(RuxMessageBox("yes?", RUX_MB_YES_NO, 0));
        // Memory that cannot be had: nothing shown, and CANCEL rather than
        // the YES left over from the box before.
        Global_RuxFailAllocations = 1;
        out += "," + std::to_string(RuxMessageBox("no memory", RUX_MB_YES_NO, 0));
        Global_RuxFailAllocations = 0;
        out += "," + std::to_string(RuxShowEventBox(nullptr, 0, 0, 255, 255));
        return out;
    });
    EXPECT_EQ(report, "6,7,11,1");
}

TEST(RuxInputBox, OverwritesFromTheStartAndCancelEmpties) {
    using namespace keys;
    const std::string report = Drive({"x", Enter, Snap, Enter, Esc}, [] {
        std::string out = RuxInputBox("Name?", "abc", 0);
        // The field 68 wide in the highlighter background (also without the
        // focus) below the prompt, the buttons two rows lower.
        out += "|" + Cell(0, 12, 5, 4) + "|" + Colours(0, 12, 5) + Colours(0, 12, 72) + Bg(0, 12, 73) + "|" +
               Cell(0, 14, 29, 20);
        out += "|" + std::string(RuxInputBox("Name?", "abc", 0)) + "|";
        return out;
    });
    EXPECT_EQ(report, "xbc|xbc |f7f71|    OK      CANCEL  ||");
}

TEST(RuxMessageBox, ErrorBoxRedAndMessageInTheScheme) {
    const std::string report = Drive({keys::Snap, keys::Enter, keys::Snap, keys::Enter}, [] {
        RuxShowError("failed with code %d", 5);
        RuxShowMessage("finished the job %s", "%s");
        // Inside the box (a fill cell) and the text's colours.
        return Bg(0, 9, 28) + Colours(0, 10, 29) + "|" + Bg(1, 9, 28) + "|" + Cell(1, 10, 29, 19);
    });
    EXPECT_EQ(report, "4f1|1|finished the job %s");
}

TEST(RuxMessageBox, PanelsAndShadowGrowTheBox) {
    const std::string report = Drive({keys::Snap, keys::Enter}, [] {
        RuxSelectPremadeColorScheme(0);  // shadows on
        RuxSetColorSchemePanels(Global_CurrentColorScheme, 1, 0, 7);
        RuxMessageBox("abcdefghijklmno", RUX_MB_OK, 0);
        // Right 53 and bottom 16, the shadow taking the last column and row.
        return Cell(0, 8, 27) + Cell(0, 8, 52) + Cell(0, 15, 27) + "|" + Bg(0, 16, 30) + Bg(0, 9, 53) + "|" +
               Colours(0, 10, 29) + Cell(0, 10, 29, 15) + "|" + Cell(0, 12, 35, 10);
    });
    EXPECT_EQ(report, std::string(1, kTopLeft) + kTopRight + kBottomLeft + "|00|07abcdefghijklmno|    OK    ");
}

TEST(RuxMessageBox, TwentyLinesShowFifteen) {
    const std::string report = Drive({keys::Snap, keys::Enter}, [] {
        std::string text;
        for (int i = 1; i <= 20; i++) {
            text += "L" + std::to_string(100 + i) + "\n";
        }
        RuxMessageBox(text.c_str(), 99, 0);
        return Cell(0, 3, 29, 4) + Cell(0, 17, 29, 4) + "|" + Cell(0, 18, 29, 4) + "|" + Cell(0, 19, 34, 10);
    });
    EXPECT_EQ(report, "L101L115|    |    OK    ");
}

TEST(RuxEventBox, CentredInTheSchemeUntilHidden) {
    const std::string report = Drive({keys::Enter}, [] {
        RuxPrintTextAt(9, 0, "%s", std::string(79, '-').c_str());
        RuxShowEventBox("Working", 0, 0, 255, 255);
        std::string out = MirrorText(8, 36, 11) + "|" + MirrorText(9, 38, 7) + "|" + MirrorColours(9, 38, 1) + "|";
        RuxHideEventBox();
        out += MirrorText(9, 0, 79) + "|";
        // The pop-ups share one save area: a message box over the event box
        // puts back the screen with the event box on it, and so does hiding
        // the event box after it.
        RuxShowEventBox("Working", 0, 0, 255, 255);
        RuxMessageBox("over", RUX_MB_OK, 0);
        out += MirrorText(9, 38, 7) + "|";
        RuxHideEventBox();
        out += MirrorText(9, 38, 7);
        return out;
    });
    EXPECT_EQ(report, std::string(1, kTopLeft) + std::string(9, '\xCD') + kTopRight + "|Working|f1|" +
                          std::string(79, '-') + "|Working|Working");
    // Given colours and place; panels put the text a row lower.
    const std::string placed = Drive({}, [] {
        RuxSetColorSchemePanels(Global_CurrentColorScheme, 1, 0, 7);
        RuxShowEventBox("Hi", 3, 5, 14, 4);
        return MirrorText(5, 7, 2) + MirrorColours(5, 7, 1) + MirrorColours(4, 6, 1).substr(1) + "|" +
               MirrorText(3, 5, 1) + MirrorText(3, 11, 1);
    });
    EXPECT_EQ(placed, "Hie44|" + std::string(1, kTopLeft) + kTopRight);
}

// With shadows the shadow is outside the box: the text keeps its margin
// before the right border, as without them, and the shadow column follows
// the border.
TEST(RuxEventBox, ShadowOutsideTheBorder) {
    const struct {
        u8 panels;
        unsigned textRow;
        const char* row;  // from the box's left column to its shadow column
    } cases[] = {
        {0, 4, "\xBA Working hard \xBA "},
        {1, 5, "\xBA Working hard  \xBA "},
    };
    for (const auto& c : cases) {
        const std::string report = Drive({}, [&c] {
            RuxSetColorSchemeShadows(Global_CurrentColorScheme, 1);
            RuxSetColorSchemeBoxBorders(Global_CurrentColorScheme, 1, 15, 1);
            RuxSetColorSchemePanels(Global_CurrentColorScheme, c.panels, 0, 7);
            RuxShowEventBox("Working hard", 3, 5, 255, 255);
            const unsigned shadow = 5 + static_cast<unsigned>(strlen(c.row)) - 1;
            return MirrorText(c.textRow, 5, static_cast<unsigned>(strlen(c.row))) + "|" +
                   MirrorColours(c.textRow, shadow, 1).substr(1) + MirrorColours(c.textRow, shadow - 1, 1).substr(1);
        });
        EXPECT_EQ(report, std::string(c.row) + "|01") << "panels " << int(c.panels);
    }
}

}  // namespace
