// The debug print options screen: the check boxes and their marks, all
// bits with F6, the links between the boxes, the output target with F7 and
// the log files it closes and opens.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include "access/src/linux/library/oxaplatform.h"
#include "access/src/oxadebug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::Snapshots;
namespace keys = oxatest::keys;

// The marks of the 26 boxes in a snapshot: '*' or ' ' in screen order.
std::string Marks(size_t snapshot) {
    if (snapshot >= Snapshots().size()) {
        return "<no snapshot>";
    }
    std::string marks;
    for (unsigned column : {5u, 45u}) {
        for (unsigned row = 2; row <= 14; row++) {
            marks += Snapshots()[snapshot][row][column];
        }
    }
    return marks;
}

void PrintALine(u32) {
    OxaDebugPrint("a line from the debug screen\n");
}

std::string DriverLog() {
    FILE* log = OxaPlatOpenSystemFile(OXA_DRIVER_LOG_PATH, "r");
    if (log == nullptr) {
        return "";
    }
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), log) != nullptr) {
        text += buffer;
    }
    fclose(log);
    return text;
}

// Runs the screen from the mask and target given; the mask and target at
// the end and what the body adds.
std::string Screen(std::vector<std::string> typed, u32 mask, u8 toFile, const std::string& file,
                   std::function<std::string()> after = nullptr) {
    ScreenRun run;
    run.timeoutMs = 30000;  // generous: the machine is shared
    run.keys = std::move(typed);
    run.body = [=] {
        RuxInitializeLibrary(0);
        oxatest::TrapSnapshots();
        RuxRegisterKeyTrapFunction(RUX_KEY_F11, PrintALine, 0);
        OxaEnableDebugPrint(mask);
        u8 target = toFile;
        RuxSetDebugMaskScreen(file.c_str(), &target);
        char text[32];
        snprintf(text, sizeof(text), "%08X %u", OxaGetCurrentDebugPrintMask(), target);
        return std::string(text) + (after ? "|" + after() : "");
    };
    const auto result = RunScreen(run);
    EXPECT_FALSE(result.timedOut);
    return result.report;
}

class RuxDebugMask : public ::testing::Test {
protected:
    void SetUp() override { dir_ = oxatest::MakeTempDir("tui-debug"); }
    void TearDown() override { oxatest::RemoveTree(dir_); }
    std::string Log() const { return dir_ + "/debug.log"; }
    std::string dir_;
};

TEST_F(RuxDebugMask, KeysMovesAndMarks) {
    using namespace keys;
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string report;
    };
    const std::string none(26, ' '), all(26, '*');
    const Case cases[] = {
        {"F6 sets every bit", {F6, Snap, Esc}, "FFFFFFFF 1|" + all},
        {"F6 again clears them", {F6, F6, Snap, Esc}, "00000000 1|" + none},
        {"Enter on Link Reset Flow",
         {Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Enter, Snap, Esc},
         "00001000 1|" + std::string(12, ' ') + "*" + std::string(13, ' ')},
        {"Right from row 3 to the second column", {Down, Down, Down, Right, Enter, Esc}, "00010000 1|"},
        {"Down from box 12 to F6",
         {Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Enter, Esc},
         "FFFFFFFF 1|"},
        {"F1 resumes at box 0", {Down, Down, Down, Down, Down, F1, Enter, Esc}, "00000001 1|"},
        {"Up from box 0 to F7", {Up, Enter, Esc}, "00000000 0|"},
    };
    for (const Case& c : cases) {
        const std::string report =
            Screen(c.keys, 0, 1, Log(), [] { return Marks(0) == "<no snapshot>" ? "" : Marks(0); });
        EXPECT_EQ(report, c.report) << c.name;
    }
}

TEST_F(RuxDebugMask, F7SwitchesTheTargetAndTheLogFile) {
    using namespace keys;
    // A name longer than both lines have room for: each keeps the name's
    // end, and the mode line its closing parenthesis, inside the box.
    const std::string file = dir_ + "/" + std::string(40, 'd') + "-debug.log";
    const std::string report = Screen({F7, Snap, F11, F7, Snap, Esc}, 1, 1, file, [file] {
        const auto& s = Snapshots();
        std::string out = s[0][19].substr(4, 74) + "|" + s[0][22].substr(4, 74) + "|";
        out += s[1][19].substr(4, 74) + "|" + s[1][22].substr(4, 74) + "|";
        const std::string log = DriverLog();
        out += log.find("a line from the debug screen") != std::string::npos ? "in the driver log" : "not logged";
        return out;
    });
    auto pad = [](std::string text, size_t width) {
        text.resize(width, ' ');
        return text;
    };
    auto tail = [&file](size_t n) { return "..." + file.substr(file.size() - n); };
    EXPECT_EQ(report, "00000001 1|" + pad("[ESC]   - Exit with current options. (Mode: Output to Debugger)", 74) + "|" +
                          "[F7]    - Send debug output to file: " + tail(66 - 29 - 3) + "|" +
                          "[ESC]   - Exit with current options. (Mode: Output to File " + tail(74 - 60 - 3) + ")" +
                          "|" + pad("[F7]    - Send debug output to debugger", 74) + "|in the driver log");
    EXPECT_EQ(oxatest::ReadFile(file),
              "-------------Opening debuglog file-------------\n"
              "-------------Closing debuglog file-------------\n"
              "-------------Opening debuglog file-------------\n");
}

// A log file that cannot be opened is said so; the screen goes on.
TEST_F(RuxDebugMask, UnopenedLogFileIsShown) {
    using namespace keys;
    const std::string file = dir_ + "/missing/debug.log";
    const std::string report = Screen({Snap, Enter, Snap, Esc}, 0, 1, file, [file] {
        const auto& s = Snapshots();
        std::string all;
        for (const std::string& row : s[0]) {
            all += row;
        }
        std::string out = all.find("not be opened") != std::string::npos ? "error shown" : "no error";
        out += all.find(file.substr(file.size() - 20)) != std::string::npos ? " with the name" : "";
        out += "|" + s[1][0].substr(28, 21);
        return out;
    });
    EXPECT_EQ(report, "00000000 1|error shown with the name|[Debug Print Options]");
}

}  // namespace
