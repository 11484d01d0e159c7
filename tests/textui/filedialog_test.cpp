// The pattern matcher, the directory scan's filters and sort orders, and
// the open-file dialog on a temporary directory of four entries.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::Snapshots;
namespace keys = oxatest::keys;

TEST(RuxStrMatch, Table) {
    struct Case {
        const char* name;
        const char* pattern;
        u8 insensitive;
        u8 match;
    };
    const Case cases[] = {
        {"BOOTIMG.FLB", "*.flb", 1, 1},
        {"BOOTIMG.FLB", "*.flb", 0, 0},
        {"x.txt", "!*.flb", 1, 1},
        {"a.FLB", "!*.flb", 1, 0},
        {"a", "a?", 0, 1},
        {"ab", "a?", 0, 1},
        {"abc", "a?", 0, 0},
        {"ab", "*abc", 0, 0},
        {"", "", 0, 1},
        {"abc", "a*c", 0, 1},
        {"abd", "a*c", 0, 0},
        {"ab", "a", 0, 0},
        {".", "!.", 0, 0},
        {"..", "!.", 0, 1},
        {"x", "*", 0, 1},
    };
    for (const Case& c : cases) {
        const u8 got = c.insensitive ? RuxInsensitiveStrMatch(c.name, c.pattern) : RuxStrMatch(c.name, c.pattern);
        EXPECT_EQ(got, c.match) << c.name << " " << c.pattern << " " << int(c.insensitive);
    }
}

// ".", "..", the directory sub (holding inner.flb), BOOTIMG.FLB and notes.txt.
class RuxDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = oxatest::MakeTempDir("tui-files");
        ASSERT_TRUE(oxatest::MakeDirs(dir_ + "/sub"));
        oxatest::WriteFile(dir_ + "/sub/inner.flb", "x");
        oxatest::WriteFile(dir_ + "/BOOTIMG.FLB", "x");
        oxatest::WriteFile(dir_ + "/notes.txt", "x");
    }
    void TearDown() override { oxatest::RemoveTree(dir_); }
    std::string dir_;
};

std::string Names(const _RUX_DIR_ENTRY* entries, i32 count) {
    std::string text;
    for (i32 i = 0; i < count; i++) {
        text += std::string(entries[i].Name) + (entries[i].Kind == RUX_DIR_ENTRY_DIRECTORY ? "/ " : " ");
    }
    return text;
}

TEST_F(RuxDirectory, FiltersAndSortOrders) {
    static const char* const flb[] = {"*.flb", nullptr};
    struct Case {
        i32 filter, sort;
        const char* const* patterns;
        std::string names;
    };
    const Case cases[] = {
        {0, 0, nullptr, "./ ../ sub/ BOOTIMG.FLB notes.txt "},
        {0, 1, nullptr, "BOOTIMG.FLB notes.txt ./ ../ sub/ "},
        {0, 2, nullptr, "./ sub/ BOOTIMG.FLB notes.txt ../ "},
        {0, 3, nullptr, "BOOTIMG.FLB notes.txt ./ sub/ ../ "},
        {0, 4, nullptr, "./ ../ BOOTIMG.FLB notes.txt sub/ "},
        {1, 0, nullptr, "./ ../ sub/ "},
        {2, 0, nullptr, "BOOTIMG.FLB notes.txt "},
        {3, 3, flb, "BOOTIMG.FLB ../ "},
        {4, 0, flb, "./ BOOTIMG.FLB "},
        {5, 0, flb, "./ ../ BOOTIMG.FLB "},
        {0, 0, flb, "BOOTIMG.FLB "},
    };
    for (const Case& c : cases) {
        _RUX_DIR_ENTRY* entries = nullptr;
        const i32 count = RuxScanDir(dir_.c_str(), &entries, c.filter, c.sort, c.patterns);
        EXPECT_EQ(Names(entries, count), c.names) << c.filter << " " << c.sort;
        RuxFreeDirEntryList(entries, count);
    }
    // Sort 5 keeps the order of the directory's own read.
    std::string read;
    _RUX_DIR* handle = RuxOpenDir(dir_.c_str());
    ASSERT_NE(handle, nullptr);
    for (_RUX_DIR_ENTRY* entry = RuxReadDir(handle); entry != nullptr; entry = RuxReadDir(handle)) {
        EXPECT_EQ(static_cast<void*>(entry), static_cast<void*>(handle));
        read += std::string(entry->Name) + (entry->Kind == RUX_DIR_ENTRY_DIRECTORY ? "/ " : " ");
    }
    RuxCloseDir(handle);
    _RUX_DIR_ENTRY* entries = nullptr;
    const i32 count = RuxScanDir(dir_.c_str(), &entries, 0, 5, nullptr);
    EXPECT_EQ(Names(entries, count), read);
    RuxFreeDirEntryList(entries, count);
}

TEST_F(RuxDirectory, ScanFailures) {
    _RUX_DIR_ENTRY sentinel;
    _RUX_DIR_ENTRY* entries = &sentinel;
    EXPECT_EQ(RuxCustomScanDir(dir_.c_str(), &entries, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(entries, &sentinel) << "a NULL filter leaves the array alone";
    EXPECT_EQ(RuxScanDir((dir_ + "/missing").c_str(), &entries, 0, 0, nullptr), 0);
    EXPECT_EQ(entries, nullptr);
    static const char* const none[] = {"*.zzz", nullptr};
    entries = &sentinel;
    EXPECT_EQ(RuxScanDir(dir_.c_str(), &entries, 0, 0, none), 0);
    EXPECT_EQ(entries, nullptr);
    // Memory running out while the names are copied: everything released.
    for (u32 before : {2u, 4u}) {
        entries = &sentinel;
        Global_RuxAllocationsBeforeFailure = before;
        Global_RuxFailAllocations = 1;
        EXPECT_EQ(RuxScanDir(dir_.c_str(), &entries, 0, 0, nullptr), 0) << before;
        EXPECT_EQ(entries, nullptr);
        Global_RuxFailAllocations = 0;
        Global_RuxAllocationsBeforeFailure = 0;
    }
}

std::string Dialog(const std::string& dir, std::vector<std::string> typed, u8 enter, u8 noManual = 0) {
    ScreenRun run;
    run.timeoutMs = 30000;  // generous: the machine is shared
    run.keys = std::move(typed);
    run.body = [dir, enter, noManual] {
        RuxInitializeLibrary(0);
        oxatest::TrapSnapshots();
        RuxChangeDir(dir.c_str());
        const std::string before = RuxGetWorkingDirectory();
        const char* path = RuxOpenFileDialog(nullptr, 0, 0, nullptr, enter, 1, noManual);
        const char* after = RuxGetWorkingDirectory();
        std::string out = path != nullptr ? std::string(path) : std::string("NULL");
        out += before == std::string(after != nullptr ? after : "") ? "|same" : "|moved";
        for (const auto& snapshot : Snapshots()) {
            out += "|" + snapshot[21].substr(2, 77) + "|" + snapshot[22].substr(3, 40);
        }
        return out;
    };
    const auto result = RunScreen(run);
    EXPECT_FALSE(result.timedOut);
    return result.report;
}

TEST_F(RuxDirectory, WorkingDirectoryEndsInASlash) {
    ScreenRun run;
    run.timeoutMs = 30000;  // generous: the machine is shared
    const std::string dir = dir_;
    run.body = [dir] {
        RuxChangeDir(dir.c_str());
        const std::string got = RuxGetWorkingDirectory();
        return got + "|" + std::to_string(RuxChangeDir("missing"));
    };
    EXPECT_EQ(RunScreen(run).report, dir_ + "/|1");
}

TEST_F(RuxDirectory, DialogChoosesAndEntersDirectories) {
    using namespace keys;
    // The list: "..", "sub", "BOOTIMG.FLB", "notes.txt".
    // Entering sub highlights its second entry (the same index): inner.flb.
    EXPECT_EQ(Dialog(dir_, {Down, Enter, Enter}, 1), dir_ + "/sub/inner.flb|same");
    // Without entering, a directory is an answer too.
    EXPECT_EQ(Dialog(dir_, {Down, Enter}, 0), dir_ + "/sub|same");
    EXPECT_EQ(Dialog(dir_, {Down, Down, Enter}, 1), dir_ + "/BOOTIMG.FLB|same");
    EXPECT_EQ(Dialog(dir_, {Esc}, 1), "NULL|same");
}

TEST_F(RuxDirectory, DialogManualEntry) {
    using namespace keys;
    const std::string box =
        "\xC9" + std::string(21, '\xCD') + "[Current Directory and Controls]" + std::string(22, '\xCD') + "\xBB";
    const std::string description = ("[F8] Manual Entry  " + dir_ + "/").substr(0, 40);
    EXPECT_EQ(Dialog(dir_, {Snap, F8, "/", "x", "/", "y", Enter, Enter}, 1), "/x/y|same|" + box + "|" + description);
    EXPECT_EQ(Dialog(dir_, {F8, Enter, Enter}, 1), "NULL|same");
    // Without manual entry F8 is an ordinary key.
    EXPECT_EQ(Dialog(dir_, {F8, Snap, Enter}, 0, 1).substr(0, dir_.size() + 10), dir_ + "/..|same|\xC9");
}

// Paths past the dialog's 1026-character buffers are refused, never cut.
TEST_F(RuxDirectory, LongPathsGiveNoAnswer) {
    using namespace keys;
    std::string deep = dir_;
    while (deep.size() < 1100) {
        deep += "/" + std::string(100, 'd');
    }
    ASSERT_TRUE(oxatest::MakeDirs(deep));
    oxatest::WriteFile(deep + "/file", "x");
    ScreenRun run;
    run.timeoutMs = 30000;  // generous: the machine is shared
    run.body = [deep] {
        RuxInitializeLibrary(0);
        RuxChangeDir(deep.c_str());
        const char* wd = RuxGetWorkingDirectory();
        const char* path = RuxOpenFileDialog(nullptr, 0, 0, nullptr, 1, 1, 0);
        return std::string(wd == nullptr ? "NULL" : wd) + "|" + (path == nullptr ? "NULL" : path);
    };
    EXPECT_EQ(RunScreen(run).report, "NULL|NULL");

    // A working directory that fits, with a name that would not.
    std::string near = dir_;
    while (near.size() < 1010) {
        near += "/" + std::string(std::min<size_t>(100, 1015 - near.size()), 'n');
    }
    ASSERT_TRUE(oxatest::MakeDirs(near));
    oxatest::WriteFile(near + "/" + std::string(20, 'f'), "x");
    const std::string result = Dialog(near, {Down, Enter}, 1);
    EXPECT_EQ(result, "NULL|same");
}

}  // namespace
