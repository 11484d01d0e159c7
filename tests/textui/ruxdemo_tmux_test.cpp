// ruxdemo in a real terminal emulator (tmux) at 80x25: keys as the
// emulator sends them, Ctrl-C, boxes as the emulator shows them, the editor
// and a form, keystroke scripts, 50 rows.
#include "tests/support/testsupport.h"
#include "tests/support/tmux.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oxatest::ReadFile;
using oxatest::TmuxPane;

class RuxDemoTmux : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeHost(oxatest::HostBuilder());
        out_ = HostFile("out.txt");
    }
    std::vector<std::string> Demo(std::vector<std::string> args) {
        args.insert(args.begin(), {"ruxdemo", "--out", out_});
        return args;
    }
    std::string Out() { return oxatest::FileExists(out_) ? ReadFile(out_) : "(no result file)"; }
    std::string out_;
};

TEST_F(RuxDemoTmux, KeysAsTheEmulatorSendsThem) {
    for (const char* term : {"tmux-256color", "ansi"}) {
        TmuxPane pane(Demo({"keys"}), host_, {{"TERM", term}});
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitFor("Q ends"));
        const struct {
            const char* key;
            const char* shown;
        } keys[] = {{"Up", "48/0"}, {"DC", "1B/0"}, {"F5", "3F/0"}, {"F12", "86/0"}, {"BSpace", "8/1"},
                    {"a", "61/1"}, {"NPage", "51/0"}};
        for (const auto& k : keys) {
            pane.Key(k.key);
            ASSERT_TRUE(pane.WaitFor(k.shown)) << term << " " << k.key;
        }
        // A console form tmux never sends, as raw bytes: F1.
        pane.Bytes("1b 5b 5b 41");
        ASSERT_TRUE(pane.WaitFor("3B/0")) << term;
        pane.Key("C-c");
        pane.Key("x");
        ASSERT_TRUE(pane.WaitFor("BRK"));
        ASSERT_TRUE(pane.WaitFor("78/1"));
        pane.Key("Q");
        ASSERT_TRUE(pane.WaitForExit());
        EXPECT_EQ(Out(),
                  "status=0x00000000 value=10\n48/0\n1B/0\n3F/0\n86/0\n8/1\n61/1\n51/0\n3B/0\nBRK\n78/1\n51/1\n")
            << term;
    }
}

TEST_F(RuxDemoTmux, RecordThenPlayGivesTheSameLines) {
    const std::string script = HostFile("keys.txt");
    {
        TmuxPane pane(Demo({"--record", script, "keys"}), host_, {{"TERM", "tmux-256color"}});
        ASSERT_TRUE(pane.WaitFor("Q ends"));
        const std::pair<const char*, const char*> keys[] = {{"b", "62/1"}, {"Up", "48/0"}, {"Enter", "D/1"}, {"F3", "3D/0"}};
        for (const auto& [key, shown] : keys) {
            pane.Key(key);
            ASSERT_TRUE(pane.WaitFor(shown));
        }
        pane.Key("Q");
        ASSERT_TRUE(pane.WaitForExit());
    }
    const std::string recorded = Out();
    EXPECT_EQ(ReadFile(script), "354\n72\n269\n61\n337\n");
    TmuxPane pane(Demo({"--play", script, "keys"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.WaitForExit());
    EXPECT_EQ(Out(), recorded);
}

TEST_F(RuxDemoTmux, BoxWithBorderTitleShadowAndProgressBar) {
    for (const char* term : {"tmux-256color", "ansi"}) {
        TmuxPane pane(Demo({"box", "--title", "Demo", "--shadow", "--progress", "50", "--spin", "2"}), host_,
                      {{"TERM", term}});
        ASSERT_TRUE(pane.WaitFor("any key ends"));
        const std::string screen = pane.Capture();
        const bool ascii = std::string(term) == "ansi";
        const std::string h = ascii ? "-" : "q";
        std::string line;
        for (int i = 0; i < 21; i++) {
            line += h;
        }
        // The top and bottom lines of the box (the shadow takes column 60 and
        // row 12) and a side row.
        EXPECT_NE(screen.find((ascii ? "-" : "l") + line + "Demo"), std::string::npos) << screen;
        EXPECT_NE(screen.find((ascii ? "-" : "m") + line + h + h + h + h), std::string::npos) << screen;
        EXPECT_NE(screen.find(std::string(ascii ? "|" : "x") + std::string(48, ' ') + (ascii ? "|" : "x")),
                  std::string::npos)
            << screen;
        EXPECT_NE(screen.find("50"), std::string::npos);
        EXPECT_NE(screen.find("  |"), std::string::npos);  // the spinner's second frame
        pane.Key("z");
        ASSERT_TRUE(pane.WaitForExit());
        EXPECT_EQ(Out(), "status=0x00000000 value=7A/1\n");
    }
}

TEST_F(RuxDemoTmux, EditField) {
    TmuxPane pane(Demo({"edit", "0", "4", "9"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.WaitFor("Enter ends"));
    for (const char* key : {"1", "2", "a", "3", "4", "5"}) {
        pane.Key(key);
    }
    ASSERT_TRUE(pane.WaitFor("1234"));
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitForExit());
    EXPECT_EQ(Out(), "status=0x00000000 value=1234\nend=action field\nchanged=1\n");
}

TEST_F(RuxDemoTmux, FormMovesAndRefuses) {
    TmuxPane pane(Demo({"form"}), host_, {{"TERM", "tmux-256color"}});
    ASSERT_TRUE(pane.WaitFor("Hex:"));
    pane.Key("n");
    pane.Key("Down");
    // The count field refuses to be left empty (Backspace after an
    // overwritten first digit ends the text there).
    pane.Key("1");
    pane.Key("BSpace");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitFor("count must not be empty"));
    pane.Key("7");
    pane.Key("Enter");
    pane.Key("a");
    pane.Key("Down");
    pane.Key("Right");
    pane.Key("Enter");
    ASSERT_TRUE(pane.WaitForExit());
    EXPECT_EQ(Out(), "status=0x00000000 value=action Cancel\nname=n\ncount=7\nhex=a\n");
}

TEST_F(RuxDemoTmux, FiftyRows) {
    TmuxPane pane(Demo({"--rows", "50", "box", "--text", "fifty"}), host_, {{"TERM", "tmux-256color"}}, 50);
    ASSERT_TRUE(pane.WaitFor("fifty"));
    pane.Key("Escape");
    ASSERT_TRUE(pane.WaitForExit());
    EXPECT_EQ(Out(), "status=0x00000000 value=1B/0\n");
}

}  // namespace
