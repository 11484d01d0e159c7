// In-process screen tests of the text UI library. Each case runs in a
// forked child, so the library's globals start clean: standard input is the
// slave of a fresh pseudo-terminal (so the terminal calls work), standard
// output goes to a file (a pipe could fill and block), and the process is
// attached to a simulated host (the seam's delays and the line-mode clear).
// The parent feeds keys, one per read, and ends the child by its pid after
// the time limit.
#pragma once

#include "tests/support/testsupport.h"

#include <string>
#include <vector>

namespace oxatest {

struct ScreenRun {
    // Runs in the child; what it returns is the case's report.
    std::function<std::string()> body;
    // Keys written to the terminal one at a time once the child has put it
    // into raw mode; each is read before the next is written.
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> env;  // set in the child (TERM: set it)
    bool terminal = true;                                  // false: standard input is /dev/null
    int timeoutMs = 10000;
    // The child's simulated host (by default a machine without devices).
    simhost::HostSpec machine = HostBuilder().Setup();
};

struct ScreenResult {
    ChildExit exit;
    bool timedOut = false;
    std::string report;  // what the body returned
    std::string output;  // every byte written to standard output
    std::string host;    // the child's simulated host (kept until the result is gone)
    std::vector<std::string> trace;
    uint64_t clockNs = 0;           // the host's virtual clock after the run
    bool terminalRestored = false;  // the terminal's settings after the run equal those before it
};

ScreenResult RunScreen(const ScreenRun& run);

// In the child: a mirror row as text (characters as bytes) and as colours
// ("fb" a cell: foreground and background in hexadecimal).
std::string MirrorText(unsigned row, unsigned first = 0, unsigned count = 80);
std::string MirrorColours(unsigned row, unsigned first = 0, unsigned count = 80);

// In the child: registers F12 (keys::Snap) as a key trap that copies the
// mirror's rows as text into Snapshots(), so a test sees a screen while it
// is up. F12 is then never seen by the screen itself.
void TrapSnapshots();
// The snapshots taken so far, each the screen's rows as text.
std::vector<std::vector<std::string>>& Snapshots();
// The same snapshots' rows as MirrorColours gives them.
std::vector<std::vector<std::string>>& SnapshotColours();
// A snapshot's rows from first to last (inclusive) joined by newlines,
// trailing spaces trimmed; "" for a missing snapshot.
std::string SnapshotRows(size_t index, unsigned first, unsigned last);

// A byte stream split into escape sequences and runs of text, escapes shown
// as "^[" followed by their bytes: "^[[0;37m|^[[40m|abc".
std::string SplitStream(const std::string& bytes);

// Keys as the terminal sends them.
namespace keys {
inline const std::string Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D";
inline const std::string Enter = "\r", Tab = "\t", Esc = "\x1b", Backspace = "\x7f";
inline const std::string F1 = "\x1bOP", F2 = "\x1bOQ", F3 = "\x1bOR", F4 = "\x1bOS", F10 = "\x1b[21~";
inline const std::string F5 = "\x1b[15~", F6 = "\x1b[17~", F7 = "\x1b[18~", F8 = "\x1b[19~", F9 = "\x1b[20~";
inline const std::string F11 = "\x1b[23~", F12 = "\x1b[24~", Insert = "\x1b[2~", Delete = "\x1b[3~";
inline const std::string Snap = F12;
inline const std::string Home = "\x1b[1~", End = "\x1b[4~", PgUp = "\x1b[5~", PgDn = "\x1b[6~";
// Each character of text as a key of its own, then the keys after it.
std::vector<std::string> Typed(const std::string& text, std::vector<std::string> after = {});
// The key lists one after the other.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts);
}  // namespace keys

}  // namespace oxatest
