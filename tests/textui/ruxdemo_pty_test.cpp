// ruxdemo on a pseudo-terminal of its own: the exact bytes of a start and a
// stop, Ctrl-C as the terminal raises it, and a kill while raw.
#include "tests/support/ptyrun.h"
#include "tests/support/screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using oxatest::PtyRun;
using oxatest::RunOnPty;

class RuxDemoPty : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeHost(oxatest::HostBuilder());
    }
};

TEST_F(RuxDemoPty, StartAndStopBytesAndCtrlC) {
    PtyRun run;
    run.argv = {"ruxdemo", "--out", HostFile("out.txt"), "keys"};
    run.host = host_;
    run.env = {{"TERM", "xterm"}};
    run.keys = {{"\x03", "Q ends"}, {"x", ""}, {"\x03", "78/1"}, {"Q", ""}};
    // Byte 0x03 raises SIGINT: the program shows BRK, keeps running and
    // never sees it as a key.
    const auto result = RunOnPty(run);
    ASSERT_TRUE(result.exit.exited) << result.output;
    EXPECT_EQ(result.exit.code, 0);
    EXPECT_TRUE(result.terminalRestored);
    EXPECT_EQ(oxatest::SplitStream(result.output.substr(0, 27)), "^[c|^[%@|^[[0;37m|^[[40m|^[[2J|^[[1;1H");
    EXPECT_EQ(oxatest::SplitStream(result.output.substr(result.output.size() - 14)), "^[[0;37m|^[[40m|^[c");
    EXPECT_EQ(oxatest::ReadFile(HostFile("out.txt")), "status=0x00000000 value=2\nBRK\n78/1\nBRK\n51/1\n");
}

TEST_F(RuxDemoPty, PollingShowsBreakAtOnceAndTrappedKeys) {
    PtyRun run;
    run.argv = {"ruxdemo", "--out", HostFile("out.txt"), "keys", "--poll", "--trap", "F2"};
    run.host = host_;
    run.env = {{"TERM", "xterm"}};
    // A polled trapped key is returned after its trap ran; the break flag
    // shows without a key.
    run.keys = {{"\x1bOQ", "Q ends"}, {"\x03", "3C/0"}, {"Q", "BRK"}};
    const auto result = RunOnPty(run);
    ASSERT_TRUE(result.exit.exited) << result.output;
    EXPECT_EQ(oxatest::ReadFile(HostFile("out.txt")), "status=0x00000000 value=2\nTRAP\n3C/0\nBRK\n51/1\n");
}

TEST_F(RuxDemoPty, LineModeKeepsOutputProcessing) {
    PtyRun run;
    run.argv = {"ruxdemo", "--line", "keys"};
    run.host = host_;
    run.env = {{"TERM", "xterm"}};
    run.keys = {{"a", ""}, {"Q", "61/1"}};
    const auto result = RunOnPty(run);
    ASSERT_TRUE(result.exit.exited) << result.output;
    // The terminal still turns line ends into CR LF; no clear, no colours.
    EXPECT_EQ(oxatest::SplitStream(result.output), "^[c|^[%@|61/1\r\n51/1\r\n");
    EXPECT_EQ(Trace("run clear").size(), 1u);
}

TEST_F(RuxDemoPty, TerminatedWhileRawRestoresTheTerminal) {
    PtyRun run;
    run.argv = {"ruxdemo", "keys"};
    run.host = host_;
    run.env = {{"TERM", "xterm"}};
    run.keys = {{"a", "Q ends"}};
    run.after = [](pid_t child) { kill(child, SIGTERM); };
    const auto result = RunOnPty(run);
    EXPECT_FALSE(result.exit.exited);
    EXPECT_EQ(result.exit.signal, SIGTERM);
    EXPECT_TRUE(result.terminalRestored);
}

// The screen subcommands, each driven to an answer that lands in --out.
TEST_F(RuxDemoPty, ScreenSubcommandsAnswer) {
    struct Case {
        std::vector<std::string> args;
        std::vector<PtyRun::Key> keys;
        std::string out;
    };
    const std::string right = "\x1b[C", enter = "\r", esc = "\x1b", f6 = "\x1b[17~";
    const Case cases[] = {
        {{"msg", "hello", "3", "0"}, {{right, "CANCEL"}, {enter, ""}}, "value=8\n"},
        {{"input", "Name?", "abc"}, {{"x", "CANCEL"}, {enter, ""}, {enter, ""}}, "value=xbc\n"},
        {{"event", "Working"}, {{"a", "Working"}}, "value=61/1\n"},
        {{"list", "40", "17", "30", "--trigger", "b"}, {{"b", "E Item 030"}, {enter, ""}}, "value=30\ntrigger 30\n"},
        {{"list", "5", "0", "0", "--hotkeys", "--trigger", "b", "--exit-trigger"},
         {{"b", " Item 004"}},
         "value=255\ntrigger 0\n"},
        {{"bar", "File", "Edit", "Help"}, {{right, "Help"}, {enter, ""}}, "value=1\n"},
        {{"menu"}, {{"q", "[Action Description]"}}, "value=2\n"},
        {{"debug", HostFile("debug.log")},
         {{f6, "[Debug Print Options]"}, {esc, ""}},
         "value=0xFFFFFFFF\ntarget=file\n"},
    };
    for (const Case& c : cases) {
        PtyRun run;
        run.argv = {"ruxdemo", "--out", HostFile("out.txt")};
        run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
        run.host = host_;
        run.env = {{"TERM", "xterm"}};
        run.keys = c.keys;
        const auto result = RunOnPty(run);
        ASSERT_TRUE(result.exit.exited) << c.args[0] << " " << c.args[1] << " " << result.timedOut << " "
                                        << result.exit.signal << " "
                                        << oxatest::SplitStream(result.output.substr(
                                               result.output.size() > 600 ? result.output.size() - 600 : 0));
        EXPECT_EQ(oxatest::ReadFile(HostFile("out.txt")), "status=0x00000000 " + c.out) << c.args[0];
    }
}

}  // namespace
