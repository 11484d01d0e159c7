// ruxdemo in a real terminal emulator (tmux) at 80x25: keys as the
// emulator sends them, Ctrl-C, boxes as the emulator shows them, the editor
// and a form, keystroke scripts, 50 rows, the shell's terminal settings
// after a run, colours as the emulator keeps them and the premade schemes.
#include "tests/support/testsupport.h"
#include "tests/support/tmux.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oxatest::ReadFile;
using oxatest::TmuxCell;
using oxatest::TmuxPane;

using Cells = std::vector<std::vector<TmuxCell>>;

// One cell's character and colours for a failure message and a comparison.
std::string Describe(const Cells& cells, size_t row, size_t column) {
    if (row >= cells.size() || column >= cells[row].size()) {
        return "(off the capture)";
    }
    const TmuxCell& c = cells[row][column];
    return std::string("'") + c.ch + "' fg " + std::to_string(c.foreground) + (c.bold ? " bold" : "") + " bg " +
           std::to_string(c.background);
}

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
        } keys[] = {{"Up", "48/0"},    {"DC", "1B/0"}, {"F5", "3F/0"},   {"F12", "86/0"},
                    {"BSpace", "8/1"}, {"a", "61/1"},  {"NPage", "51/0"}};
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
        EXPECT_EQ(Out(), "status=0x00000000 value=10\n48/0\n1B/0\n3F/0\n86/0\n8/1\n61/1\n51/0\n3B/0\nBRK\n78/1\n51/1\n")
            << term;
    }
}

TEST_F(RuxDemoTmux, RecordThenPlayGivesTheSameLines) {
    const std::string script = HostFile("keys.txt");
    {
        TmuxPane pane(Demo({"--record", script, "keys"}), host_, {{"TERM", "tmux-256color"}});
        ASSERT_TRUE(pane.WaitFor("Q ends"));
        const std::pair<const char*, const char*> keys[] = {
            {"b", "62/1"}, {"Up", "48/0"}, {"Enter", "D/1"}, {"F3", "3D/0"}};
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

// The shell in the pane reads its settings before and after ruxdemo: the
// run must give back exactly what it found, while it runs in raw mode.
TEST_F(RuxDemoTmux, ShellTerminalSettingsAreTheSameAfterARun) {
    for (const char* term : {"tmux-256color", "ansi"}) {
        const std::string before = HostFile("before"), after = HostFile("after");
        const std::string script = "stty -g > " + before + "; " + oxatest::SimProgram("ruxdemo") + " --out " + out_ +
                                   " keys; stty -g > " + after;
        TmuxPane pane({"/bin/sh", "-c", script}, host_, {{"TERM", term}});
        ASSERT_TRUE(pane.Started());
        ASSERT_TRUE(pane.WaitFor("Q ends"));
        const oxatest::RunResult during = oxatest::RunProgram("/usr/bin/stty", {"-F", pane.Tty(), "-g"}, "");
        pane.Key("a");
        ASSERT_TRUE(pane.WaitFor("61/1"));
        pane.Key("Q");
        ASSERT_TRUE(pane.WaitForExit());
        ASSERT_TRUE(oxatest::FileExists(after)) << term << ": " << pane.Capture();
        const std::string saved = ReadFile(before);
        EXPECT_NE(saved.find(':'), std::string::npos) << term << ": " << saved;
        EXPECT_EQ(ReadFile(after), saved) << term;
        EXPECT_EQ(during.exitCode, 0) << during.output;
        EXPECT_NE(during.output, saved) << term << ": the run did not change the settings";
        EXPECT_EQ(Out(), "status=0x00000000 value=2\n61/1\n51/1\n") << term;
    }
}

// A box, a text box in the scheme and the screen around them, in the colours
// the emulator shows, with no scheme chosen and with each premade scheme:
// blue (4) or cyan (6) backgrounds, bright white (bold 7) border lines, the
// black (0) shadow of the text box where the scheme turns shadows on.
TEST_F(RuxDemoTmux, SchemeColoursAsTheEmulatorShowsThem) {
    const struct {
        const char* scheme;
        int screen;  // the background left of the boxes
        int box;     // the boxes' background
        bool shadow;
    } cases[] = {{nullptr, 0, 4, false}, {"0", 4, 4, true}, {"1", 4, 4, false}, {"2", 6, 6, true}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"box", "--title", "Demo", "--text", "hello"};
        if (c.scheme != nullptr) {
            args.insert(args.begin(), {"--scheme", c.scheme});
        }
        const std::string name = c.scheme != nullptr ? c.scheme : "none";
        TmuxPane pane(Demo(args), host_, {{"TERM", "tmux-256color"}});
        ASSERT_TRUE(pane.WaitFor("hello"));
        const Cells cells = pane.CaptureCells();
        const auto at = [&](size_t row, size_t column) {
            TmuxCell none;
            none.ch = '\0';
            return row < cells.size() && column < cells[row].size() ? cells[row][column] : none;
        };
        const auto expect = [&](size_t row, size_t column, char ch, int fg, bool bold, int bg) {
            const TmuxCell cell = at(row, column);
            EXPECT_TRUE(cell.ch == ch && cell.foreground == fg && cell.bold == bold && cell.background == bg)
                << "scheme " << name << " at " << row << "," << column << ": " << Describe(cells, row, column);
        };
        // The top-left corner and the fill of the box; the screen beside it.
        expect(3, 10, 'l', 7, true, c.box);
        expect(8, 30, ' ', 7, true, c.box);
        EXPECT_EQ(at(8, 5).background, c.screen) << name << ": " << Describe(cells, 8, 5);
        // The text box (rows 13 to 17, columns 10 to 60): its text in the
        // caller's colours (the start's 7 on 0, or the scheme's once chosen),
        // then its right edge, taken one column in by the shadow.
        if (c.scheme != nullptr) {
            expect(14, 11, 'h', 7, true, c.box);
        } else {
            expect(14, 11, 'h', 7, false, 0);
        }
        if (c.shadow) {
            expect(14, 59, 'x', 7, true, c.box);
            EXPECT_EQ(at(14, 60).background, 0) << name << ": " << Describe(cells, 14, 60);
            EXPECT_EQ(at(17, 30).background, 0) << name << ": " << Describe(cells, 17, 30);
        } else {
            expect(14, 60, 'x', 7, true, c.box);
            EXPECT_EQ(at(17, 30).ch, 'q') << name << ": " << Describe(cells, 17, 30);
        }
        pane.Key("z");
        ASSERT_TRUE(pane.WaitForExit());
        EXPECT_EQ(Out(), "status=0x00000000 value=7A/1\n") << name;
    }
}

// A field with the focus is drawn in the scheme's highlighter: text 0 on 7 by
// default, bright white on black in scheme 2.
TEST_F(RuxDemoTmux, FocusedFieldInTheHighlighter) {
    const struct {
        const char* scheme;
        int fg;
        bool bold;
        int bg;
    } cases[] = {{"1", 0, false, 7}, {"2", 7, true, 0}};
    for (const auto& c : cases) {
        TmuxPane pane(Demo({"--scheme", c.scheme, "edit", "3", "9", "abc"}), host_, {{"TERM", "tmux-256color"}});
        ASSERT_TRUE(pane.WaitFor("abc"));
        const Cells cells = pane.CaptureCells();
        ASSERT_GE(cells.size(), 4u);
        ASSERT_GE(cells[3].size(), 19u) << pane.Capture();
        for (size_t column = 10; column < 19; column++) {
            const TmuxCell& cell = cells[3][column];
            EXPECT_TRUE(cell.foreground == c.fg && cell.bold == c.bold && cell.background == c.bg)
                << "scheme " << c.scheme << " at column " << column << ": " << Describe(cells, 3, column);
        }
        EXPECT_EQ(cells[3][10].ch, 'a');
        pane.Key("Enter");
        ASSERT_TRUE(pane.WaitForExit());
    }
}

}  // namespace
