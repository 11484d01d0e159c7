// The device list and the file dialog of ruxdemo in a real terminal
// emulator (tmux) at 80x25, each driven to a choice.
#include "tests/support/testsupport.h"
#include "tests/support/tmux.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oxatest::ReadFile;
using oxatest::TmuxPane;

class ScreensTmux : public oxatest::HostTest {
protected:
    void Start(const simhost::HostSpec& setup) {
        MakeHost(setup);
        out_ = HostFile("out.txt");
    }
    std::vector<std::string> Demo(std::vector<std::string> args) {
        args.insert(args.begin(), {"ruxdemo", "--out", out_});
        return args;
    }
    std::string Out() { return oxatest::FileExists(out_) ? ReadFile(out_) : "(no result file)"; }
    std::string out_;
};

simhost::HostSpec TwoPorts() {
    return oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default").Driver().Setup();
}

const std::string kSecond = " 02) Kavex Varo zqj Gigabit Adapter                    8086-105E    1:00.1";

TEST_F(ScreensTmux, DeviceListInGraphicsMode) {
    Start(TwoPorts());
    TmuxPane pane(Demo({"device", "3"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("[Select a Device]", 10000));
    ASSERT_TRUE(pane.WaitFor(kSecond));
    ASSERT_TRUE(pane.WaitFor("Exit = X    Blink Adapter = B"));
    pane.Key("Down");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitForExit(10000));
    EXPECT_EQ(Out(), "status=0x00000000 value=01:00.1\n");
}

// The zqp's first port with two VFs enabled: both listed, the second
// chosen.
TEST_F(ScreensTmux, VirtualFunctionListChoosesTheSecond) {
    Start(oxatest::HostBuilder("zqp").Machine(oxatest::TreeMachine()).Driver().Setup());
    TmuxPane pane(Demo({"vf", "--enable", "2"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("[Select a Virtual Function]", 10000));
    ASSERT_TRUE(pane.WaitFor(" 01) Kavex Varo zqp Virtual Function                   8086-10CA    1:16.0"));
    ASSERT_TRUE(pane.WaitFor(" 02) Kavex Varo zqp Virtual Function                   8086-10CA    1:18.0"));
    pane.Key("Down");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitForExit(10000));
    EXPECT_EQ(Out(), "status=0x00000000 value=01:12.0\n");
}

TEST_F(ScreensTmux, DeviceListInLineMode) {
    Start(TwoPorts());
    TmuxPane pane(Demo({"device", "3", "--line"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("Enter Device Number or 'exit' to quit:", 10000));
    // Every line in full, past the 80th character written since the clear.
    ASSERT_TRUE(pane.WaitFor(kSecond));
    pane.Key("2");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitForExit(10000));
    EXPECT_EQ(Out(), "status=0x00000000 value=01:00.1\n");
}

TEST_F(ScreensTmux, FileDialogEntersADirectoryAndChoosesAFile) {
    Start(oxatest::HostBuilder());
    const std::string dir = HostFile("files");
    ASSERT_TRUE(oxatest::MakeDirs(dir + "/sub"));
    oxatest::WriteFile(dir + "/sub/inner.flb", "x");
    oxatest::WriteFile(dir + "/notes.txt", "x");
    TmuxPane pane(Demo({"file", "0", "0", "--enter-dirs", "--dir", dir}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("[ Open File... ]", 10000));
    ASSERT_TRUE(pane.WaitFor("[F8] Manual Entry"));
    pane.Key("Down");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitFor("inner.flb"));
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitForExit(10000));
    EXPECT_EQ(Out(), "status=0x00000000 value=" + dir + "/sub/inner.flb\n");
}

}  // namespace

// A MAC register screen in the emulator: the value edited through the
// binary pop-up is written to the port and read back on the refresh.
namespace {

TEST_F(ScreensTmux, RegisterScreenEditReadBack) {
    Start(TwoPorts());
    TmuxPane pane(Demo({"regs", "mac"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.WaitFor("[ESC] Exit", 20000));
    ASSERT_TRUE(pane.WaitFor("LED Control          0x00E00 07060302"));
    pane.Key("Down");
    pane.Key("Down");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitFor("Hex: 07060302"));
    for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        pane.Key(key);
    }
    pane.Key("Enter");
    pane.Key("F5");
    ASSERT_TRUE(pane.WaitFor("LED Control          0x00E00 12345678"));
    pane.Key("Escape");
    ASSERT_TRUE(pane.WaitForExit(20000));
    EXPECT_EQ(Out(), "status=0x00000000 value=0x00000000\n");
}

}  // namespace

// A memory buffer in the emulator: a page down, an edit on the second page
// and F6 commit it.
namespace {

TEST_F(ScreensTmux, MemoryBufferPageEditCommit) {
    Start(TwoPorts());
    TmuxPane pane(Demo({"buf", "32", "1024", "16"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.WaitFor("[PGDN] - Page Down", 20000));
    pane.Key("NPage");
    ASSERT_TRUE(pane.WaitFor("0x00000100 00000040"));
    pane.Key("Down");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitFor("Hex: 00000040"));
    for (const char* key : {"0", "0", "0", "0", "a", "b", "c", "d"}) {
        pane.Key(key);
    }
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitFor("0x00000100 0000ABCD"));
    pane.Key("F6");
    ASSERT_TRUE(pane.WaitForExit(20000));
    EXPECT_EQ(Out(), "status=0x00000000 value=1\n64=ABCD\n");
}

}  // namespace
