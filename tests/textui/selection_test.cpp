// Selection screens, bars and menus on a started screen: the page shown
// for a start item, the moves of the arrow and page keys, hot keys,
// triggers, extended descriptions, and the limits of the item list.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using oxatest::MirrorText;
using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::SnapshotColours;
using oxatest::Snapshots;
namespace keys = oxatest::keys;

// Copies count columns out of one row of a saved screen. A snapshot that was never taken gives a
// placeholder text, so the comparison fails readably. That also covers a caller's size() - 1 on an
// empty list, which wraps to the largest size_t.
std::string Row(size_t snapshot, unsigned row, unsigned column, unsigned count) {
    if (snapshot >= Snapshots().size()) {
        return "<no snapshot>";
    }
    return Snapshots()[snapshot][row].substr(column, count);
}

// Starts the library, begins trapping snapshots, then runs body while the typed keys are fed in.
// The order matters because the bodies expect a started screen. The body runs in a process of its
// own, so the returned string is its way to hand results back, and the checks are made on that
// string out here.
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

// Two-digit labels keep each item seven characters wide, so the tests can read a whole label with
// a fixed count of 7.
void AddItems(_RUX_SELECTION_SCREEN* screen, int count) {
    for (int i = 0; i < count; i++) {
        char label[16];
        snprintf(label, sizeof(label), "Item %02d", i);
        RuxAddSelectionScreenItem(screen, label, 0, 0, nullptr);
    }
}

// 40 items in pages of 17: a centred box from row 3, items from row 4 at
// column 37; the first and last rows of the page show which items are up.
TEST(RuxSelectionScreen, PagesAndMoves) {
    using namespace keys;
    struct Case {
        const char* name;
        u8 start;
        std::vector<std::string> keys;
        u32 result;
        std::string first, last;  // rows 4 and 20 at the end
    };
    // With 17 items to a page, an item brought in at the bottom has the top one 16 below it: start
    // 30 shows 14 to 30. Page up from 20 stays on the page 4 to 20 and goes to its top, 4. Page
    // down from 35 stops at the last item, 39. From 17 the page is 1 to 17, so sixteen Ups reach
    // item 1 and the seventeenth scrolls to 0.
    const Case cases[] = {
        {"start beyond the first page", 30, {Snap, Enter}, 30, "Item 14", "Item 30"},
        {"start on the first item past the page", 17, {Snap, Enter}, 17, "Item 01", "Item 17"},
        {"down on the last item", 39, {Down, Snap, Enter}, 39, "Item 23", "Item 39"},
        {"page down near the end", 35, {PgDn, Snap, Enter}, 39, "Item 23", "Item 39"},
        {"page up", 20, {PgUp, Snap, Enter}, 4, "Item 04", "Item 20"},
        {"down off the page", 16, {Down, Snap, Enter}, 17, "Item 01", "Item 17"},
        {"up off the page",
         17,
         {Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Up, Snap, Enter},
         0,
         "Item 00",
         "Item 16"},
        {"esc", 3, {Snap, Esc}, 255, "Item 00", "Item 16"},
    };
    for (const Case& c : cases) {
        const std::string report = Drive(c.keys, [&c] {
            _RUX_SELECTION_SCREEN screen;
            RuxInitializeSelectionScreen(&screen);
            AddItems(&screen, 40);
            // Seventeen rows from row 4 end at row 20, which puts the box's edges on rows 3 and
            // 21.
            screen.PageRows = 17;
            RuxSetSelectionScreenItem(&screen, c.start);
            u8 result = 0;
            RuxShowSelectionScreen(&screen, &result);
            const size_t last = Snapshots().size() - 1;
            // Besides the result and the two labels, the report takes the box's top left and
            // bottom right corners. The labels fill columns 37 to 43, so the right edge is at
            // column 44.
            const std::string out = std::to_string(result) + "|" + Row(last, 4, 37, 7) + "|" + Row(last, 20, 37, 7) +
                                    "|" + Row(last, 3, 36, 1) + Row(last, 21, 44, 1);
            RuxFreeSelectionScreen(&screen);
            return out;
        });
        EXPECT_EQ(report, std::to_string(c.result) + "|" + c.first + "|" + c.last + "|\xC9\xBC") << c.name;
    }
}

// Filled by the callback and read by the body in the same process, which is why each body clears
// it and puts it into its own report.
std::string TriggerLog;
void LogTrigger(OXA_UPTR context, u8 index) {
    TriggerLog += std::to_string(context) + ":" + std::to_string(index) + " ";
}
// The context carries the address of the screen itself, so the screen must still exist while the
// trigger can fire. Setting the field makes the running screen return without an Enter.
void ExitTrigger(OXA_UPTR context, u8) {
    reinterpret_cast<_RUX_SELECTION_SCREEN*>(context)->ExitAfterTrigger = 1;
}

TEST(RuxSelectionScreen, HotKeysAndTriggers) {
    using namespace keys;
    struct Case {
        const char* name;
        u8 hotKeys;
        int trigger;  // 0 none, 1 logging trigger on b, 2 exit trigger on b
        std::vector<std::string> keys;
        std::string report;
    };
    // A hot key selects at once: "x" gives index 1 with no Enter typed. Without hot keys the
    // letter is ignored and two Downs lead to 2. In the fourth case Down highlights item 1, and
    // both B and b log 7:1 without ending the screen. In the fifth, b would select Bravo at 3 as a
    // hot key, but the trigger takes it with the highlight on 2, and "c" then selects Charlie.
    const Case cases[] = {
        {"x with hot keys", 1, 0, {"x"}, "1|"},
        {"X with hot keys", 1, 0, {"X"}, "1|"},
        {"x without hot keys", 0, 0, {"x", Down, Down, Enter}, "2|"},
        {"trigger for b called for B", 0, 1, {Down, "B", "b", Enter}, "1|7:1 7:1 "},
        {"trigger before the hot key", 1, 1, {Down, Down, "b", "c"}, "2|7:2 "},
        {"exit after trigger", 1, 2, {"b"}, "255|"},
    };
    for (const Case& c : cases) {
        const std::string report = Drive(c.keys, [&c] {
            TriggerLog.clear();
            _RUX_SELECTION_SCREEN screen;
            RuxInitializeSelectionScreen(&screen);
            // The third item starts with C and the fourth with B, so the index of a hot key's item
            // does not follow the alphabet.
            RuxAddSelectionScreenItem(&screen, "Alpha", 0, 'A', nullptr);
            RuxAddSelectionScreenItem(&screen, "eXit", 0, 'X', nullptr);
            RuxAddSelectionScreenItem(&screen, "Charlie", 0, 'C', nullptr);
            RuxAddSelectionScreenItem(&screen, "Bravo", 0, 'B', nullptr);
            RuxEnableSelectionHotKeys(&screen, c.hotKeys);
            if (c.trigger == 1) {
                // Registered in lower case, yet the cases expect a typed B to reach it too. The 7
                // is the context that LogTrigger prints before the index.
                RuxRegisterSelectionTriggerKey(&screen, LogTrigger, 'b', 7);
            } else if (c.trigger == 2) {
                // The result of this case is 255, the same value Esc gives, since no item was
                // chosen.
                RuxRegisterSelectionTriggerKey(&screen, ExitTrigger, 'b', reinterpret_cast<OXA_UPTR>(&screen));
            }
            u8 result = 0;
            RuxShowSelectionScreen(&screen, &result);
            RuxFreeSelectionScreen(&screen);
            return std::to_string(result) + "|" + TriggerLog;
        });
        EXPECT_EQ(report, c.report) << c.name;
    }
}

// Hot-key letters in the hot-key colours, the highlighted item in the
// highlighter's; an extended description at its place in its colours,
// blanked in the item colours when the highlight moves on.
TEST(RuxSelectionScreen, ColoursAndExtendedDescriptions) {
    using namespace keys;
    // The first Snap catches Alpha highlighted and the second catches Bravo, so snapshot 0 and
    // snapshot 1 differ by one Down.
    const std::string report = Drive({Snap, Down, Snap, Enter}, [] {
        _RUX_SELECTION_SCREEN screen;
        RuxInitializeSelectionScreen(&screen);
        RuxAddSelectionScreenItem(&screen, "Alpha", 0, 'L', nullptr);
        RuxAddSelectionScreenItem(&screen, "Bravo", 0, 'V', nullptr);
        RuxEnableSelectionHotKeys(&screen, 1);
        RuxSetSelectionItemExtendedDescription(&screen, 0, "first thing");
        RuxSetSelectionItemExtendedDescription(&screen, 1, "two");
        // Row first, then column: the text begins at row 22, column 2.
        RuxSetSelectionDescriptionPosition(&screen, 22, 2);
        RuxSetSelectionExtendedDescriptionColors(&screen, 14, 4);
        u8 result = 0;
        RuxShowSelectionScreen(&screen, &result);
        RuxFreeSelectionScreen(&screen);
        // Items at row 12 and 13, column 38 (a box of 6 by 3 from (11, 37)).
        const auto& colours = SnapshotColours();
        // The colour rows hold two hex digits a cell, foreground then background, so column 2 is
        // at offset 4 and column 38 at offset 76. Offset 13 is the background digit of column 6,
        // which lies past "two" but inside the old "first thing". It reads 1 instead of 4, which
        // shows that the rest of the longer text was blanked in the item colours.
        return std::to_string(result) + "|" + Row(0, 22, 2, 11) + colours[0][22].substr(4, 2) + "|" +
               Row(1, 22, 2, 11) + colours[1][22].substr(4, 2) + colours[1][22].substr(13, 1) + "|" +
               colours[1][12].substr(76, 6) + "|" + colours[1][13].substr(76, 6);
    });
    // Alpha plain with its L in the hot-key colours (yellow on blue),
    // Bravo highlighted (black on white) without hot-key colouring.
    EXPECT_EQ(report, "1|first thinge4|two        e41|f1e1f1|070707");
}

TEST(RuxSelectionScreen, BarAndMenu) {
    using namespace keys;
    // The highlight goes 0, 1, 2 and back to 1, so Enter returns Edit.
    const std::string bar = Drive({Right, Right, Left, Enter}, [] {
        _RUX_SELECTION_SCREEN screen;
        RuxInitializeSelectionScreen(&screen);
        RuxAddSelectionScreenItem(&screen, "File", 0, 0, nullptr);
        RuxAddSelectionScreenItem(&screen, "Edit", 0, 0, nullptr);
        RuxAddSelectionScreenItem(&screen, "Help", 0, 0, nullptr);
        u8 result = 0;
        RuxShowSelectionScreenAsBar(&screen, &result);
        RuxFreeSelectionScreen(&screen);
        // Each label has one space on either side: 3 times 6 columns less the last space makes the
        // 17 read here.
        return std::to_string(result) + "|" + MirrorText(0, 0, 17);
    });
    EXPECT_EQ(bar, "1| File  Edit  Help");

    // The snapshot comes before the "s", so it shows the menu with its starting item, Quit, and
    // that item's description. The "s" then selects Stop without Enter.
    const std::string menu = Drive({Snap, "s"}, [] {
        // An entry whose key is 0 ends the table. "Never" stands behind it to prove that reading
        // stops there.
        static const _RUX_MENU_ITEM table[] = {
            {'R', "Run", "run it"}, {'S', "Stop", "stop it"}, {'Q', "Quit", "leave"},
            {0, "End", nullptr},    {'N', "Never", nullptr},
        };
        _RUX_SELECTION_SCREEN screen;
        u8 current = 2;
        // The variable is both input and output: 2 is the item highlighted first, and the chosen
        // index, 1, is written back. The item count of 0 in the report shows that the call has
        // also emptied the screen, so no free follows here.
        RuxCreateMenuScreen(&screen, "[Menu]", table, &current, 1);
        std::string shown;
        for (const std::string& row : Snapshots()[0]) {
            if (row.find("Never") != std::string::npos) {
                shown += "Never shown";
            }
        }
        // The description box over rows 21 to 23, the highlighted row's text.
        return std::to_string(current) + "|" + Row(0, 22, 3, 5) + "|" + Row(0, 21, 30, 20) + "|" + shown +
               std::to_string(screen.ItemCount);
    });
    EXPECT_EQ(menu, "1|leave|[Action Description]|0");
}

// Appearance: a full-screen list with a border round the whole screen in
// the given colours; a list with a panel, two in from its corner, in the
// panel's colours.
TEST(RuxSelectionScreen, FullScreenAndPanel) {
    using namespace keys;
    // One Snap and Enter for each of the two screens. The snapshot numbers run on, so the second
    // screen is snapshot 1.
    const std::string report = Drive({Snap, Enter, Snap, Enter}, [] {
        _RUX_SELECTION_SCREEN screen;
        RuxInitializeSelectionScreen(&screen);
        RuxAddSelectionScreenItem(&screen, "Alpha", 0, 0, nullptr);
        RuxAddSelectionScreenItem(&screen, "Bravo", 0, 0, nullptr);
        // Here the background comes before the foreground: 4 and 14 read back as "e4". The setter
        // for the extended description's colours takes them the other way round.
        RuxSetSelectionScreenAppearance(&screen, 1, 0, 4, 14);
        // The corner is expected as "c1": 12 is taken as the foreground, while 255 leaves the
        // background at 1.
        RuxEnableSelectionScreenBorder(&screen, 1, 12, 255);
        u8 result = 0;
        RuxShowSelectionScreen(&screen, &result);
        RuxFreeSelectionScreen(&screen);
        const auto& colours = SnapshotColours();
        // The border's corners; items centred from (11, 37), one in.
        std::string out = Row(0, 0, 0, 1) + Row(0, 24, 0, 1) + colours[0][0].substr(0, 2) + "|" + Row(0, 13, 38, 5) +
                          colours[0][13].substr(76, 2) + "|";

        // The same variable is used again, so it has to be initialized anew after the free, before
        // items are added.
        RuxInitializeSelectionScreen(&screen);
        RuxAddSelectionScreenItem(&screen, "Alpha", 0, 0, nullptr);
        RuxAddSelectionScreenItem(&screen, "Bravo", 0, 0, nullptr);
        // The check reads Bravo, the second item, because the highlighted Alpha would show black
        // on white whatever the panel's colours were.
        RuxEnableSelectionScreenPanel(&screen, 1, 0, 7);
        RuxShowSelectionScreen(&screen, &result);
        RuxFreeSelectionScreen(&screen);
        // 5 + 4 wide, 2 + 4 high less one each without shadow: (10, 36) to
        // (15, 44); items from (12, 38).
        out += Row(1, 10, 36, 1) + Row(1, 15, 44, 1) + Row(1, 13, 38, 5) + colours[1][13].substr(76, 2);
        return out;
    });
    EXPECT_EQ(report,
              "\xC9\xC8"
              "c1|Bravoe4|\xC9\xBC"
              "Bravo07");
}

TEST(RuxSelectionScreen, ItemLimitsAndBadArguments) {
    const std::string report = Drive({}, [] {
        _RUX_SELECTION_SCREEN screen;
        RuxInitializeSelectionScreen(&screen);
        std::string out;
        // 300 items: indexes stop below 255, which Esc uses.
        u32 added = 0;
        // Keeps the first refusal only. Of the 300 calls, 255 succeed with indexes 0 to 254 and
        // the other 45 fail.
        OXA_STATUS refused = 0;
        for (int i = 0; i < 300; i++) {
            const OXA_STATUS status = RuxAddSelectionScreenItem(&screen, "x", 0, 0, nullptr);
            if (status == OXA_SUCCESS) {
                added++;
            } else if (refused == 0) {
                refused = status;
            }
        }
        out += std::to_string(added) + "," + std::to_string(refused == RUX_STATUS_OUT_OF_RANGE()) + ",";
        RuxFreeSelectionScreen(&screen);

        // Deleting does not renumber.
        RuxInitializeSelectionScreen(&screen);
        AddItems(&screen, 3);
        // The entry behind moves up to position 0 but keeps its Value of 1. Two entries remain, so
        // deleting position 2 fails with 1, and position 1 now reads "Item 02".
        RuxDeleteSelectionScreenItem(&screen, 0);
        out += std::to_string(RuxGetSelectionScreenItem(&screen, 0)->Control->Value) + ",";
        out += std::to_string(RuxDeleteSelectionScreenItem(&screen, 2)) + ",";
        char label[80] = "";
        RuxGetSelectionItemDescription(&screen, 1, label);
        out += std::string(label) + ",";
        // 26 triggers, then code 6.
        for (int i = 0; i < 26; i++) {
            // The letters a to z take up the 26 places, so the next key is refused as out of
            // range. A null callback gives status 1 instead, even with the table full.
            RuxRegisterSelectionTriggerKey(&screen, LogTrigger, 'a' + i, 0);
        }
        out += std::to_string(RuxRegisterSelectionTriggerKey(&screen, LogTrigger, '1', 0) == RUX_STATUS_OUT_OF_RANGE());
        out += std::to_string(RuxRegisterSelectionTriggerKey(&screen, nullptr, '1', 0)) + ",";
        // Positions count from 0 on a screen of 25 rows by 80 columns: row 25 and column 80 are
        // refused, while (24, 79), the last cell, is accepted.
        out += std::to_string(RuxSetSelectionDescriptionPosition(&screen, 25, 0) == RUX_STATUS_OUT_OF_RANGE());
        out += std::to_string(RuxSetSelectionDescriptionPosition(&screen, 24, 80) == RUX_STATUS_OUT_OF_RANGE());
        out += std::to_string(RuxSetSelectionDescriptionPosition(&screen, 24, 79));
        out += std::to_string(RuxSetSelectionExtendedDescriptionColors(&screen, 17, 0));
        out += std::to_string(RuxSetSelectionExtendedDescriptionColors(&screen, 16, 99)) + ",";
        // Only two items are left, so index 5 fails with 1. So does showing the screen with
        // nowhere to put the result, and no keys are typed in this test for a screen to wait on.
        out += std::to_string(RuxSetSelectionItemExtendedDescription(&screen, 5, "x"));
        out += std::to_string(RuxShowSelectionScreen(&screen, nullptr));
        RuxFreeSelectionScreen(&screen);
        // No memory for the colour blocks: code 9, and the scheme's colours.
        Global_RuxFailAllocations = 1;
        // Nothing switches the failing allocations off again, so this step comes last. Freeing the
        // screen afterwards has to work with both colour pointers null.
        out += "," + std::to_string(RuxInitializeSelectionScreen(&screen) == RUX_STATUS_ALLOCATION());
        out += std::to_string(screen.BorderColors == nullptr && screen.PanelColors == nullptr);
        RuxFreeSelectionScreen(&screen);
        return out;
    });
    EXPECT_EQ(report, "255,1,1,1,Item 02,11,11010,11,11");
}

}  // namespace
