// Whole-program runs in a real terminal emulator: a tmux server of the
// test's own (its socket in the test's temporary directory, no user
// configuration), one detached pane of exactly 80 columns and 25 or 50
// rows, keys sent one per call, captures of the pane. The server is killed
// when the object goes, also when the test fails; no other tmux server is
// ever touched.
#pragma once

#include "tests/support/testsupport.h"

#include <string>
#include <utility>
#include <vector>

namespace oxatest {

struct TmuxCell {
    char ch = ' ';
    int foreground = -1;
    int background = -1;
    bool bold = false;
};

class TmuxPane {
public:
    // Starts argv (a path or a program of this tree's sim/ directory) in
    // the pane with env added (TERM among them, set it), attached to host.
    // Fails the test when tmux is missing.
    TmuxPane(const std::vector<std::string>& argv, const std::string& host,
             const std::vector<std::pair<std::string, std::string>>& env, unsigned rows = 25);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool Started() const { return started_; }
    // One key in tmux's names ("Up", "Enter", "C-c", "a"), one call, then a
    // pause long enough for the program to read it on its own.
    void Key(const std::string& key);
    // Raw bytes in hexadecimal ("1b 5b 5b 41").
    void Bytes(const std::string& hex);
    // The pane's text, trailing spaces trimmed.
    std::string Capture();
    // The same with the cells' colours and attributes as SGR escapes, as
    // tmux writes them (one "ESC[...m" wherever they change).
    std::string CaptureEscapes();
    // The pane as cells (trailing spaces kept): colours as the SGR digits
    // 0-7 (-1 the emulator's default), bold for the bright foregrounds.
    std::vector<std::vector<TmuxCell>> CaptureCells();
    // The pane's terminal device ("/dev/pts/N").
    std::string Tty();
    // Waits until text appears in the capture; false (with the last capture
    // in the test's failure message) after the time-out.
    bool WaitFor(const std::string& text, int timeoutMs = 5000);
    // Waits until the pane's program has ended.
    bool WaitForExit(int timeoutMs = 5000);
    const std::string& Dir() const { return dir_.Path(); }

private:
    RunResult Tmux(const std::vector<std::string>& args);
    TempDir dir_;
    std::string tmux_;
    std::string socket_;
    bool started_ = false;
};

// The tmux program, or "" when none is installed.
std::string TmuxProgram();

}  // namespace oxatest
