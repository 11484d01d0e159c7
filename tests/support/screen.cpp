/*
 * Runs a test body in a forked child against a simulated host and gathers what it left: stdout,
 * the report the body returns, the host's trace and clock, and the exit status. The child does not
 * exec, so the body can use the mirror and snapshot functions directly on the screen state of its
 * own process. Snapshots taken there stay in the child's memory; what the test needs of them has
 * to go into the report string. The parent meanwhile writes the keys one at a time and ends the
 * child at the deadline.
 */
#include "tests/support/screen.h"

#include "textui/src/rux.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace oxatest {

namespace {

bool SlaveIsRaw(int slave) {
    struct termios settings;
    return tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ICANON) == 0;
}

// A failed query counts as nothing pending.
int Pending(int slave) {
    int count = 0;
    return ioctl(slave, FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace

ScreenResult RunScreen(const ScreenRun& run) {
    ScreenResult result;
    TempDir dir("screen");
    result.host = MakeTempDir("screenhost");
    std::string error;
    if (!simhost::CreateHost(result.host, run.machine, &error)) {
        ADD_FAILURE() << error;
        return result;
    }
    const std::string outputPath = dir.Path() + "/stdout";
    const std::string reportPath = dir.Path() + "/report";

    // Both stay -1 in a run without a terminal, and the later steps test for that.
    int master = -1;
    int slave = -1;
    if (run.terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << strerror(errno);
            return result;
        }
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) {
            ADD_FAILURE() << "no pseudo-terminal slave: " << strerror(errno);
            close(master);
            return result;
        }
    }
    struct termios before;
    memset(&before, 0, sizeof(before));
    if (slave >= 0) {
        tcgetattr(slave, &before);
    }
    // The child flushes stdout itself after the body, so text still buffered here would otherwise
    // end up in its output file as well.
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // Without a terminal the body reads end of file at once instead of waiting for input.
        const int input = run.terminal ? slave : open("/dev/null", O_RDONLY);
        dup2(input, 0);
        // Output to a file needs no reader, so the parent's loops can sleep without emptying the
        // master.
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(output, 1);
        if (master >= 0) {
            close(master);
        }
        for (const auto& [name, value] : run.env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        simhost::AttachProcess(result.host);
        const std::string report = run.body();
        fflush(stdout);
        // The report exists only if the body returned; a child killed or crashed before that
        // leaves no file, hence the FileExists test in the parent. _exit skips the destructors and
        // exit handlers copied from the test process.
        WriteFile(reportPath, report);
        _exit(0);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeoutMs);
    auto late = [&]() { return std::chrono::steady_clock::now() > deadline; };
    if (!run.keys.empty() && slave >= 0) {
        // Before the terminal is raw, a key without a line end would be held back from the reader.
        // This is checked once, ahead of the first key; without a terminal the keys are not sent
        // at all.
        while (!SlaveIsRaw(slave) && !late()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (const auto& key : run.keys) {
            if (write(master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
                ADD_FAILURE() << "key not written";
            }
            // The next key only once this one was read, so keys never merge.
            // The terminal hands written bytes to the reader's side a little
            // later: wait for them to arrive there, then to be read (a key
            // read before it was ever seen waiting ends the first wait by
            // its bound).
            const auto arrival = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            bool arrived = false;
            while (!late()) {
                const int pending = Pending(slave);
                arrived = arrived || pending > 0;
                // With counts 0, 3, 0 the 3 sets arrived and the second 0 ends the loop. If only 0
                // is ever seen, the loop ends after 200 ms.
                if (arrived ? pending == 0 : std::chrono::steady_clock::now() > arrival) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            // An empty queue shows that the key was read, not that it was acted on, so the program
            // gets a moment more.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }
    int status = 0;
    for (;;) {
        // WNOHANG keeps the loop able to notice the deadline; after SIGKILL the blocking call
        // reaps the child.
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child) {
            break;
        }
        if (late()) {
            result.timedOut = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.exit.waited = true;
    result.exit.exited = WIFEXITED(status);
    result.exit.code = result.exit.exited ? WEXITSTATUS(status) : -1;
    result.exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (slave >= 0) {
        struct termios after;
        memset(&after, 0, sizeof(after));
        result.terminalRestored = tcgetattr(slave, &after) == 0 && memcmp(&before, &after, sizeof(before)) == 0;
        close(slave);
        close(master);
    }
    result.output = ReadFile(outputPath);
    if (FileExists(reportPath)) {
        result.report = ReadFile(reportPath);
    }
    // Trace and state live in the host's directory and must be read before RemoveTree; result.host
    // then names a directory that is gone.
    result.trace = simhost::ReadTrace(result.host);
    simhost::HostState state;
    if (simhost::ReadState(result.host, &state)) {
        result.clockNs = state.clockNs;
    }
    RemoveTree(result.host);
    return result;
}

// Columns past the right edge are left out, so the text can be shorter than count. The row is not
// checked: the caller keeps it within the screen.
std::string MirrorText(unsigned row, unsigned first, unsigned count) {
    std::string text;
    for (unsigned c = first; c < first + count && c < RUX_COLUMNS; c++) {
        text += static_cast<char>(Global_CurrentScreen[row][c].Character);
    }
    return text;
}

// Two hex digits a cell, foreground first: 7 on 1 gives "71". The cell in column c starts at index
// 2 * (c - first).
std::string MirrorColours(unsigned row, unsigned first, unsigned count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned c = first; c < first + count && c < RUX_COLUMNS; c++) {
        text += digits[Global_CurrentScreen[row][c].Foreground & 0xF];
        text += digits[Global_CurrentScreen[row][c].Background & 0xF];
    }
    return text;
}

namespace {
// The two lists grow together, so one index names the same moment in both; whoever clears one must
// clear the other.
std::vector<std::vector<std::string>> SnapshotList;
std::vector<std::vector<std::string>> SnapshotColourList;

void TakeSnapshot(u32) {
    std::vector<std::string> rows;
    std::vector<std::string> colours;
    for (unsigned row = 0; row < Global_MaxRows; row++) {
        rows.push_back(MirrorText(row));
        colours.push_back(MirrorColours(row));
    }
    SnapshotList.push_back(rows);
    SnapshotColourList.push_back(colours);
}
}  // namespace

// Call this within the body; an F12 among the run's keys then takes a snapshot at that point.
void TrapSnapshots() {
    RuxRegisterKeyTrapFunction(RUX_KEY_F12, TakeSnapshot, 0);
}

std::vector<std::vector<std::string>>& Snapshots() {
    return SnapshotList;
}

std::vector<std::vector<std::string>>& SnapshotColours() {
    return SnapshotColourList;
}

// Rows first to last, last included, joined by line ends; an index without a snapshot gives an
// empty string.
std::string SnapshotRows(size_t index, unsigned first, unsigned last) {
    if (index >= SnapshotList.size()) {
        return "";
    }
    std::string text;
    for (unsigned row = first; row <= last && row < SnapshotList[index].size(); row++) {
        std::string line = SnapshotList[index][row];
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        if (row != first) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

// Cuts a terminal stream into escape sequences and the text between them, with ESC shown as "^[".
// ESC [1m, Hi, ESC (B becomes "^[[1m|Hi|^[(B". A '|' in the text itself is not marked.
std::string SplitStream(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    auto piece = [&](const std::string& p) {
        if (!out.empty()) {
            out += '|';
        }
        out += p;
    };
    while (i < bytes.size()) {
        if (bytes[i] == '\x1b') {
            size_t end = i + 1;
            if (end < bytes.size() && bytes[end] == '[') {
                end++;
                // Parameter bytes such as digits and semicolons lie below 0x40; the first byte
                // from 0x40 to 0x7E ends the sequence and belongs to it.
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
                    end++;
                }
                end++;
            } else if (end < bytes.size() && (bytes[end] == '(' || bytes[end] == '%')) {
                end += 2;
            } else {
                end++;
            }
            // A sequence cut off by the end of the stream can push end past it: a lone last ESC
            // gives size + 1. The clamp keeps i within the string.
            end = std::min(end, bytes.size());
            piece("^[" + bytes.substr(i + 1, end - i - 1));
            i = end;
        } else {
            size_t end = bytes.find('\x1b', i);
            if (end == std::string::npos) {
                end = bytes.size();
            }
            piece(bytes.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// Each character becomes a key of its own, so RunScreen waits for it to be read before the next;
// the entries of after stay whole, as a multi-byte key must.
std::vector<std::string> keys::Typed(const std::string& text, std::vector<std::string> after) {
    std::vector<std::string> typed;
    for (char c : text) {
        typed.push_back(std::string(1, c));
    }
    typed.insert(typed.end(), after.begin(), after.end());
    return typed;
}

std::vector<std::string> keys::Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace oxatest
