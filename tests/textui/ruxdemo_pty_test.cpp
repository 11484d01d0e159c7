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

}  // namespace
