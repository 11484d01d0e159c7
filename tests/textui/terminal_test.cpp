// Start and stop on a real pseudo-terminal: the bytes sent, the raw
// settings, their restoration, the key readers and Ctrl-Break.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::SplitStream;

// Eight upper-case digits, so that a status can be compared as text: 0 becomes "00000000".
std::string Hex(u32 value) {
    char text[16];
    snprintf(text, sizeof(text), "%08X", value);
    return text;
}

TEST(RuxTerminal, GraphicsStartAndStopBytes) {
    ScreenRun run;
    run.env = {{"TERM", "xterm"}};
    run.body = [] {
        const OXA_STATUS start = RuxInitializeLibrary(0);
        // Marks the border between the start bytes and the stop bytes. It goes through stdout like
        // the library's own output, so the order is kept. The globals are read after the stop and
        // still hold the values of the start.
        printf("#");
        RuxExitLibrary(1);
        return Hex(start) + " rows=" + std::to_string(Global_MaxRows) +
               " cursor=" + std::to_string(Global_CurrentCursor);
    };
    const auto result = RunScreen(run);
    ASSERT_TRUE(result.exit.exited) << result.report;
    EXPECT_EQ(result.report, "00000000 rows=25 cursor=1");
    EXPECT_EQ(SplitStream(result.output), "^[c|^[%@|^[[0;37m|^[[40m|^[[2J|^[[1;1H|#|^[[0;37m|^[[40m|^[c");
}

TEST(RuxTerminal, RawCopyFlagsAndRestore) {
    // Both modes turn off line editing and echo; they differ in OPOST, which only graphics mode
    // clears, and in the row count, which stays 0 in line mode.
    for (u8 graphics : {1, 0}) {
        ScreenRun run;
        run.env = {{"TERM", "xterm"}};
        run.body = [graphics] {
            struct termios before, during, after;
            // The structures are compared with memcmp, so bytes that tcgetattr leaves alone must
            // start out equal.
            memset(&before, 0, sizeof(before));
            memset(&after, 0, sizeof(after));
            tcgetattr(0, &before);
            const OXA_STATUS status = RuxInitializeLibraryEx(0, graphics);
            tcgetattr(0, &during);
            RuxExitLibrary(0);
            tcgetattr(0, &after);
            std::string report = Hex(status);
            // The masked bit may have any value; the conversion to bool turns each nonzero one
            // into 1.
            auto flag = [&](const char* name, bool set) {
                report += std::string(" ") + name + "=" + (set ? "1" : "0");
            };
            flag("ISTRIP", during.c_iflag & ISTRIP);
            flag("ICRNL", during.c_iflag & ICRNL);
            flag("IXON", during.c_iflag & IXON);
            flag("ICANON", during.c_lflag & ICANON);
            flag("ECHO", during.c_lflag & ECHO);
            flag("IEXTEN", during.c_lflag & IEXTEN);
            // ISIG is expected to stay on, so Ctrl-C still raises SIGINT. VMIN and VTIME of 0 make
            // a read return at once when nothing is typed.
            flag("ISIG", during.c_lflag & ISIG);
            flag("OPOST", during.c_oflag & OPOST);
            report += " VMIN=" + std::to_string(during.c_cc[VMIN]) + " VTIME=" + std::to_string(during.c_cc[VTIME]);
            report += " rows=" + std::to_string(Global_MaxRows);
            report += memcmp(&before, &after, sizeof(before)) == 0 ? " restored" : " changed";
            return report;
        };
        const auto result = RunScreen(run);
        const std::string opost = graphics ? "OPOST=0" : "OPOST=1";
        const std::string rows = graphics ? "rows=25" : "rows=0";
        EXPECT_EQ(result.report, "00000000 ISTRIP=0 ICRNL=0 IXON=0 ICANON=0 ECHO=0 IEXTEN=0 ISIG=1 " + opost +
                                     " VMIN=0 VTIME=0 " + rows + " restored")
            << int(graphics);
        if (!graphics) {
            // Line mode: the reset bytes only, no clear, no colours.
            EXPECT_EQ(SplitStream(result.output), "^[c|^[%@");
        }
    }
}

TEST(RuxTerminal, LineModeClearRunsTheClearCommand) {
    ScreenRun run;
    run.env = {{"TERM", "xterm"}};
    run.body = [] {
        RuxInitializeLibraryEx(0, 0);
        // A mark in the mirror: it is still there at the end, so the clear in line mode did not
        // touch the stored screen.
        Global_CurrentScreen[0][0].Character = 'k';
        RuxClearScreen();
        const std::string report = Hex(RuxSetCursorPosition(0, 0)) + " " +
                                   std::string(1, static_cast<char>(Global_CurrentScreen[0][0].Character));
        RuxExitLibrary(1);
        return report;
    };
    const auto result = RunScreen(run);
    // Every placement fails while no row count is set; the mirror stays.
    EXPECT_EQ(result.report, "C86C0006 k");
    // The clear command is seen in the trace, not in the output, which holds just the reset bytes.
    // The body's calls must run it twice in all.
    std::vector<std::string> runs;
    for (const auto& line : result.trace) {
        if (line.find("run clear") != std::string::npos) {
            runs.push_back(line);
        }
    }
    EXPECT_EQ(runs.size(), 2u) << ::testing::PrintToString(result.trace);
    EXPECT_EQ(SplitStream(result.output), "^[c|^[%@");
}

TEST(RuxTerminal, TermKeptToTwentyFourCharacters) {
    // A name of 30 characters is cut to its first 24, and an empty TERM stays empty.
    for (const auto& [term, kept] : std::vector<std::pair<std::string, std::string>>{
             {"ansi", "ansi"}, {std::string(30, 'x'), std::string(24, 'x')}, {"", ""}}) {
        ScreenRun run;
        run.env = {{"TERM", term}};
        run.body = [] {
            RuxInitializeLibraryEx(0, 0);
            RuxExitLibrary(0);
            return std::string(Global_TermType);
        };
        EXPECT_EQ(RunScreen(run).report, kept);
    }
}

TEST(RuxTerminal, StandardInputNotATerminal) {
    ScreenRun run;
    run.terminal = false;
    // The start is tried twice, once for the code and once for its description. The order of the
    // two is not fixed by the language, so both must fail alike.
    run.body = [] { return Hex(RuxInitializeLibrary(0)) + " " + OxaGetStatusCodeDescription(RuxInitializeLibrary(0)); };
    EXPECT_EQ(RunScreen(run).report, "C86C0002 RUX library initialization failed");
}

TEST(RuxTerminal, PendingPollWithNothingTyped) {
    ScreenRun run;
    run.body = [] {
        RuxInitializeLibrary(0);
        // Filled with 0x55 so that the zeros in the report prove the poll wrote to the key
        // although nothing was typed.
        _RUX_KEY key = {0x55, 0x55};
        const OXA_STATUS status = _RuxGetPendingKeyStroke(&key);
        RuxExitLibrary(0);
        return Hex(status) + " " + std::to_string(key.Code) + "/" + std::to_string(key.AsciiFlag);
    };
    EXPECT_EQ(RunScreen(run).report, "486C0003 0/0");
}

TEST(RuxTerminal, KeysOnePerRead) {
    ScreenRun run;
    // Each string arrives as one read and yields one key. "abc" gives only 61, the a; the b and c
    // are dropped, since the next key reported is the 8 for 7F. The escape sequences come back
    // with an ASCII flag of 0.
    run.keys = {"\x1b[A", "abc", "\x7f", "\x1b[3~", "\x1bOP"};
    run.body = [] {
        RuxInitializeLibrary(0);
        std::string report;
        for (int i = 0; i < 5; i++) {
            _RUX_KEY key = {};
            _RuxWaitForKeyPress(&key);
            char text[16];
            snprintf(text, sizeof(text), "%X/%u ", key.Code, key.AsciiFlag);
            report += text;
        }
        RuxExitLibrary(0);
        return report;
    };
    EXPECT_EQ(RunScreen(run).report, "48/0 61/1 8/1 1B/0 3B/0 ");
}

TEST(RuxTerminal, CtrlBreakTwiceKeepsRunning) {
    ScreenRun run;
    run.body = [] {
        RuxInitializeLibrary(0);
        std::string report;
        for (int i = 0; i < 2; i++) {
            // raise returns after the handler has run, so the flag can be read at once. The second
            // round shows that the handler is still installed and that the reset cleared the flag:
            // each round adds "10".
            raise(SIGINT);
            report += std::to_string(RuxWasCtrlBreakPressed());
            RuxResetCtrlBreak();
            report += std::to_string(RuxWasCtrlBreakPressed());
        }
        RuxExitLibrary(0);
        return report + " alive";
    };
    const auto result = RunScreen(run);
    EXPECT_TRUE(result.exit.exited);
    EXPECT_EQ(result.report, "1010 alive");
}

TEST(RuxTerminal, KilledWhileRawLeavesTerminalRestored) {
    ScreenRun run;
    run.body = [] {
        RuxInitializeLibrary(0);
        // The fatal-signal handler must restore the terminal and then let the process die of the
        // same signal, so the parent sees SIGTERM and not an exit code.
        raise(SIGTERM);
        return std::string("not reached");
    };
    const auto result = RunScreen(run);
    EXPECT_FALSE(result.exit.exited);
    EXPECT_EQ(result.exit.signal, SIGTERM);
    EXPECT_TRUE(result.terminalRestored);
}

TEST(RuxTerminal, ExitWhileRawLeavesTerminalRestored) {
    ScreenRun run;
    run.body = [] {
        RuxInitializeLibrary(0);
        // exit runs the functions registered with atexit, and one of them restores the terminal
        // although RuxExitLibrary is not called.
        exit(3);
        return std::string("not reached");
    };
    const auto result = RunScreen(run);
    EXPECT_EQ(result.exit.code, 3);
    EXPECT_TRUE(result.terminalRestored);
}

TEST(RuxTerminal, RunningScreenIsRaw) {
    // The check above means something: a child that stays started leaves
    // the terminal raw when it ends through _exit.
    ScreenRun run;
    run.body = [] {
        RuxInitializeLibrary(0);
        // _exit skips both the atexit functions and the flushing of stdout, so the buffered bytes
        // are sent by hand first.
        fflush(stdout);
        _exit(0);
        return std::string();
    };
    EXPECT_FALSE(RunScreen(run).terminalRestored);
}

}  // namespace
