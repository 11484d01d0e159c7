// Register tables: the layout of items in one or two columns, the width
// limit and its message, the right-aligned fields of multiple tables, and
// the dump file written from the values last shown.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::Snapshots;
namespace keys = oxatest::keys;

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

_RUX_REGISTER_ITEM* Item(_RUX_REGISTER_TABLE* table, u32 index) {
    _RUX_REGISTER_ITEM* item = table->FirstItem;
    while (item != nullptr && index-- > 0) {
        item = item->Next;
    }
    return item;
}

std::string Place(_RUX_REGISTER_TABLE* table, u32 index) {
    const _RUX_REGISTER_ITEM* item = Item(table, index);
    char text[64];
    snprintf(text, sizeof(text), "%u:%u,%u,%u,%u/%u", index, item->Description.Row, item->Description.Column,
             item->Offset.Column, item->Value.Column, item->Value.Width);
    return text;
}

struct LayoutCase {
    u32 kind;
    u32 count;
    u32 columns;
    std::vector<u32> shown;  // items whose places are reported
    std::string expected;    // "mode|index:row,description,offset,value/width ..."
};

// Descriptions of 10 characters in the first half, 5 in the second.
std::string Layout(const LayoutCase& c) {
    return Drive({}, [c] {
        _RUX_REGISTER_TABLE* table = RuxCreateRegisterTable(nullptr, c.kind, c.columns, "Test", 0);
        for (u32 i = 0; i < c.count; i++) {
            RuxAddItemToRegisterTable(table, i * 4, i < c.count / 2 ? "0123456789" : "abcde", 1, 1);
        }
        const OXA_STATUS status = RuxFormatRegisterTable(table);
        std::string report = std::to_string(table->Columns) + (status == 0 ? "" : " failed") + "|";
        for (u32 i : c.shown) {
            report += Place(table, i) + " ";
        }
        RuxFreeRegisterTable(table);
        return report;
    });
}

TEST(RuxRegisterTable, LayoutModesAndPlaces) {
    const LayoutCase cases[] = {
        // 21 MAC items: two columns of 10 and 11; c2 = 10 + 7 + 6 + 8 = 31.
        {RUX_REGISTER_MAC, 21, 0, {0, 9, 10, 20}, "2|0:2,2,13,21/8 9:11,2,13,21/8 10:2,31,37,45/8 20:12,31,37,45/8 "},
        // 20 MAC items stay in one column, the longest description over all.
        {RUX_REGISTER_MAC, 20, 0, {0, 19}, "1|0:2,2,13,21/8 19:21,2,13,21/8 "},
        // PHY: two rows more, so 19 items already need two columns; c2 = 10 + 6 + 6 + 4.
        {RUX_REGISTER_PHY, 19, 0, {0, 9, 18}, "2|0:4,2,13,20/4 9:4,26,32,39/4 18:13,26,32,39/4 "},
        {RUX_REGISTER_PHY, 18, 0, {17}, "1|17:21,2,13,20/4 "},
        {RUX_REGISTER_EEPROM, 4, 1, {3}, "1|3:7,2,13,20/4 "},
        {RUX_REGISTER_ANALOG, 2, 2, {0, 1}, "2|0:2,2,13,20/2 1:2,24,30,37/2 "},
        // A columns value other than 0, 1 and 2 places nothing.
        {RUX_REGISTER_MAC, 3, 3, {0}, "3|0:0,0,0,0/10 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Layout(c), c.expected) << "kind " << c.kind << " count " << c.count;
    }
}

TEST(RuxRegisterTable, TooWideShowsTheExcessAndPlacesNothing) {
    const std::string report = Drive({keys::Snap, keys::Enter}, [] {
        _RUX_REGISTER_TABLE* table = RuxCreateRegisterTable(nullptr, RUX_REGISTER_MAC, 2, "Wide", 0);
        for (u32 i = 0; i < 4; i++) {
            RuxAddItemToRegisterTable(table, i, "abcdefghijklmnopqrstuvwxyz0123", 1, 1);
        }
        const OXA_STATUS status = RuxFormatRegisterTable(table);
        char text[64];
        snprintf(text, sizeof(text), "%d|%u|", status == RUX_STATUS_SCREEN_TOO_WIDE(), Item(table, 3)->Value.Column);
        RuxFreeRegisterTable(table);
        std::string shown;
        for (const auto& row : Snapshots().at(0)) {
            if (row.find("Internal Error") != std::string::npos) {
                shown = row.substr(row.find("Internal Error"));
                shown.erase(shown.find_last_not_of(" \xBA") + 1);
            }
        }
        return text + shown;
    });
    EXPECT_EQ(report, "1|0|Internal Error: Screen exceeds horizontal columns by 19 characters");
}

TEST(RuxRegisterTable, MultipleItemsRightAlignedByFieldWidth) {
    const std::string report = Drive({}, [] {
        _RUX_REGISTER_TABLE* table = RuxCreateRegisterTable(nullptr, RUX_REGISTER_MULTIPLE, 1, "Mixed", 0);
        struct {
            u32 kind;
            u8 bits;
        } items[] = {{RUX_REGISTER_MAC, 3},    {RUX_REGISTER_MAC, 0},  {RUX_REGISTER_PHY, 0}, {RUX_REGISTER_EEPROM, 0},
                     {RUX_REGISTER_ANALOG, 0}, {RUX_REGISTER_PHY, 20}, {RUX_REGISTER_MAC, 9}};
        for (const auto& i : items) {
            RuxAddItemToRegisterTableWithExtras(table, 0x10, 0, 0, i.bits, i.kind, "0123456789", 1, 1);
        }
        RuxFormatRegisterTable(table);
        std::string placed;
        for (u32 i = 0; i < 7; i++) {
            placed +=
                std::to_string(Item(table, i)->Value.Column) + "/" + std::to_string(Item(table, i)->Value.Width) + " ";
        }
        RuxFreeRegisterTable(table);
        return placed;
    });
    // The value column runs from 21 to 28.
    EXPECT_EQ(report, "28/1 21/8 25/4 25/4 27/2 25/4 26/3 ");
}

TEST(RuxRegisterTable, OutOfMemory) {
    const std::string report = Drive({}, [] {
        Global_RuxFailAllocations = 1;
        const bool noTable = RuxCreateRegisterTable(nullptr, RUX_REGISTER_MAC, 0, "T", 0) == nullptr;
        _RUX_REGISTER_TABLE* table = RuxCreateRegisterTable(nullptr, RUX_REGISTER_MAC, 0, "T", 0);
        Global_RuxFailAllocations = 1;
        char text[160];
        snprintf(text, sizeof(text), "%d %d %u %d %s", noTable,
                 RuxAddItemToRegisterTable(table, 4, "x", 1, 1) == RUX_STATUS_ALLOCATION(), table->ItemCount,
                 table->FirstItem == nullptr, table->Title);
        RuxFreeRegisterTable(table);
        RuxFreeRegisterTable(nullptr);
        return std::string(text);
    });
    EXPECT_EQ(report, "1 1 0 1 [ T ]");
}

class RuxRegisterDump : public ::testing::Test {
protected:
    void SetUp() override { dir_ = oxatest::MakeTempDir("tui-dump"); }
    void TearDown() override { oxatest::RemoveTree(dir_); }

    // Dumps a small table of the kind with the keys given; what was shown.
    std::string Dump(u32 kind, std::vector<std::string> typed) {
        return Drive(std::move(typed), [kind] {
            _RUX_REGISTER_TABLE* table = RuxCreateRegisterTable(nullptr, kind, 0, "Dump", 0);
            RuxAddItemToRegisterTable(table, 0x5400, "Receive Address Low", 1, 1);
            RuxAddItemToRegisterTable(table, 0x0E00, "LED Control", 1, 1);
            strcpy(Item(table, 0)->Value.Text, "12345678");
            strcpy(Item(table, 1)->Value.Text, "0000ABCD");
            RuxDumpRegisterImageToFile(table);
            RuxFreeRegisterTable(table);
            std::string shown;
            for (const auto& snapshot : Snapshots()) {
                for (const auto& row : snapshot) {
                    if (row.find("Cannot open") != std::string::npos) {
                        shown = "Cannot open file for writing.";
                    }
                }
            }
            return shown;
        });
    }
    std::string dir_;
};

TEST_F(RuxRegisterDump, MacAndPhyTablesByteForByte) {
    const std::string mac = dir_ + "/mac.txt";
    EXPECT_EQ(Dump(RUX_REGISTER_MAC, keys::Typed(mac, {keys::Enter, keys::Enter})), "");
    EXPECT_EQ(oxatest::ReadFile(mac),
              "MAC Registers\nOffset   Value     Description\n"
              "0x05400  12345678  Receive Address Low\n0x00E00  0000ABCD  LED Control\n");
    const std::string phy = dir_ + "/phy.txt";
    EXPECT_EQ(Dump(RUX_REGISTER_PHY, keys::Typed(phy, {keys::Enter, keys::Enter})), "");
    EXPECT_EQ(oxatest::ReadFile(phy), "PHY Registers\nOffset   Value\n0x05400  12345678\n0x00E00  0000ABCD\n");
    // An existing file is truncated.
    EXPECT_EQ(Dump(RUX_REGISTER_EEPROM, keys::Typed(phy, {keys::Enter, keys::Enter})), "");
    EXPECT_EQ(oxatest::ReadFile(phy).substr(0, 14), "Eeprom Values\n");
}

TEST_F(RuxRegisterDump, NoNameLeavesNoFile) {
    const std::string name = dir_ + "/none.txt";
    EXPECT_EQ(Dump(RUX_REGISTER_MAC, keys::Typed(name, {keys::Esc})), "");
    EXPECT_EQ(Dump(RUX_REGISTER_MAC, {keys::Enter, keys::Enter}), "");
    struct stat info;
    EXPECT_NE(stat(name.c_str(), &info), 0);
}

TEST_F(RuxRegisterDump, UnopenablePathAndPlantedLinkAreRefused) {
    EXPECT_EQ(
        Dump(RUX_REGISTER_MAC, keys::Typed(dir_ + "/no/such/dir", {keys::Enter, keys::Enter, keys::Snap, keys::Enter})),
        "Cannot open file for writing.");
    const std::string target = dir_ + "/target";
    oxatest::WriteFile(target, "keep");
    const std::string link = dir_ + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(Dump(RUX_REGISTER_MAC, keys::Typed(link, {keys::Enter, keys::Enter, keys::Snap, keys::Enter})),
              "Cannot open file for writing.");
    EXPECT_EQ(oxatest::ReadFile(target), "keep");
}

}  // namespace
