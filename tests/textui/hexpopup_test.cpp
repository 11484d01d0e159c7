// Hex and binary input pop-ups: the binary groups and bit numbers, group
// edits and their refusals, upper-casing, Esc on the field and in a group
// editor, the plain pop-up of long values, and where the pop-up opens.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::SnapshotRows;
namespace keys = oxatest::keys;

const auto Keys = keys::Joined;

// Opens the pop-up at (row, column) on text; "result text|snapshot rows".
std::string PopUp(const std::string& text, u8 width, u8 row, u8 column, std::vector<std::string> typed,
                  unsigned first = 0, unsigned last = 0) {
    ScreenRun run;
    run.timeoutMs = 30000;  // generous: the machine is shared
    run.keys = std::move(typed);
    run.body = [=] {
        RuxInitializeLibrary(0);
        oxatest::TrapSnapshots();
        char value[32];
        snprintf(value, sizeof(value), "%s", text.c_str());
        RuxSetCursorPosition(row, column);
        const bool confirmed = RuxHexInputPopUpWithReturn(value, width);
        std::string report = std::string(confirmed ? "true " : "false ") + value;
        for (size_t i = 0; i < oxatest::Snapshots().size(); i++) {
            report += "|" + SnapshotRows(i, first, last);
        }
        return report;
    };
    const auto result = RunScreen(run);
    EXPECT_FALSE(result.timedOut);
    return result.report;
}

TEST(RuxHexPopUp, GroupsBitNumbersAndAGroupEdit) {
    // Down to the first group, right twice to the third, its editor takes
    // 1010; the focus comes back to the third group, whose next edit (0000)
    // clears the same digit.
    const auto typed = Keys({{keys::Snap, keys::Down, keys::Right, keys::Right, keys::Enter},
                             keys::Typed("1010", {keys::Enter, keys::Snap, keys::Enter}),
                             keys::Typed("0000", {keys::Enter, keys::Up, keys::Enter})});
    EXPECT_EQ(PopUp("00FF", 4, 5, 10, typed, 6, 10),
              "true 000F"
              "|          \xBAHex: 00FF                \xBA\n          \xBA"
              "Bin: 0000 0000 1111 1111 \xBA\n"
              "          \xBA"
              "Bit#   12   08   04   00 \xBA\n          \xBA                         \xBA\n"
              "          \xBA[ENTER]=save   [ESC]=quit\xBA"
              "|          \xBAHex: 00AF                \xBA\n          \xBA"
              "Bin: 0000 0000 1010 1111 \xBA\n"
              "          \xBA"
              "Bit#   12   08   04   00 \xBA\n          \xBA                         \xBA\n"
              "          \xBA[ENTER]=save   [ESC]=quit\xBA");
}

TEST(RuxHexPopUp, GroupEditorTakesOnlyBits) {
    // 1211 is refused and the editor stays; an emptied group is digit 0.
    const auto typed = Keys({{keys::Down, keys::Left, keys::Enter},
                             keys::Typed("1211", {keys::Enter, keys::Snap}),
                             keys::Typed("0011", {keys::Enter, keys::Left, keys::Enter}),
                             {keys::Right, keys::Right, keys::Right, keys::Right},
                             {keys::Backspace, keys::Backspace, keys::Backspace, keys::Backspace, keys::Enter},
                             {keys::Up, keys::Enter}});
    const std::string report = PopUp("00FF", 4, 5, 10, typed, 7, 9);
    EXPECT_EQ(report.substr(0, 10), "true 0003|");
    EXPECT_NE(report.find("1211"), std::string::npos) << report;  // the editor still up with the refused text
}

TEST(RuxHexPopUp, UpperCaseEscAndLongValues) {
    EXPECT_EQ(PopUp("00", 2, 5, 10, keys::Typed("ab", {keys::Enter})), "true AB");
    EXPECT_EQ(PopUp("1234", 4, 5, 10, keys::Typed("9", {keys::Esc})), "false 1234");
    // Esc in a group editor ends the pop-up with the field's current text.
    EXPECT_EQ(PopUp("00FF", 4, 5, 10,
                    Keys({{keys::Down, keys::Enter},
                          keys::Typed("0001", {keys::Enter, keys::Right, keys::Enter, keys::Esc})})),
              "true 10FF");
    // 16 digits: the plain field in a three-row box, no binary rows.
    EXPECT_EQ(
        PopUp("0123456789ABCDEF", 16, 5, 10, keys::Typed("f", {keys::Snap, keys::Enter}), 5, 8),
        "true F123456789ABCDEF|          \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n"
        "          \xBA"
        "f123456789ABCDEF\xBA\n"
        "          \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n");
}

TEST(RuxHexPopUp, PlaceAndKeyHelpByWidth) {
    struct {
        std::string text;
        u8 row, column;
        unsigned helpRow, left;
        std::string help;
    } cases[] = {
        {"12", 5, 10, 10, 10, "ENT=save ESC=quit"},
        {"1234", 5, 70, 10, 53, "[ENTER]=save   [ESC]=quit"},  // 70 + 7 + 25 passes 79: 78 - 25
        {"12345678", 5, 10, 10, 10, "[ENTER] on hex=save  [ESC]=quit no save"},
        {"12", 22, 10, 23, 10, "ENT=save ESC=quit"},  // too low: moved to row 25 - 7
    };
    for (const auto& c : cases) {
        const std::string report = PopUp(c.text, static_cast<u8>(c.text.size()), c.row, c.column,
                                         {keys::Snap, keys::Esc}, c.helpRow, c.helpRow);
        const std::string expected = "false " + c.text + "|" + std::string(c.left, ' ') + "\xBA" + c.help;
        EXPECT_EQ(report.substr(0, expected.size()), expected) << c.text << " at " << int(c.column);
    }
}

}  // namespace
