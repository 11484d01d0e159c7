/*
 * Runs a program in a tmux pane and lets a test type into it and read the screen back. The
 * constructor finds tmux and starts the server, the session and the program with one command; the
 * later methods reach the same server through Tmux() and socket_. Nothing of the pane is cached,
 * so a capture shows the screen of that moment and the waits ask again until a deadline. A failed
 * start is reported to the test without an exception, and Started() then stays false.
 */
#include "tests/support/tmux.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace oxatest {

// Walks PATH entry by entry. With "/a::/b" it tries "/a/tmux", skips the empty entry (end equals
// start) and tries "/b/tmux"; start then passes the size and the loop ends.
std::string TmuxProgram() {
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string candidate = dirs.substr(start, end - start) + "/tmux";
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

TmuxPane::TmuxPane(const std::vector<std::string>& argv, const std::string& host,
                   const std::vector<std::pair<std::string, std::string>>& env, unsigned rows)
    : dir_("tmux") {
    tmux_ = TmuxProgram();
    // An empty tmux_ also tells the destructor that there is no server to kill.
    if (tmux_.empty()) {
        ADD_FAILURE() << "tmux is not installed: scripts/install-deps installs it";
        return;
    }
    socket_ = dir_.Path() + "/socket";
    // The pane stays after its program ends, so the end can be seen and
    // captured.
    std::vector<std::string> args = {"start-server", ";",  "set-option",         "-g", "remain-on-exit",
                                     "on",           ";",  "new-session",        "-d", "-x",
                                     "80",           "-y", std::to_string(rows), "--", "/usr/bin/env"};
    // These entries follow /usr/bin/env on the command line, so env sets them for the program.
    // Run() takes OXA_SIM_HOST out of the environment it passes on, so the host has to be named
    // here.
    if (!host.empty()) {
        args.push_back("OXA_SIM_HOST=" + host);
    }
    for (const auto& [name, value] : env) {
        args.push_back(name + "=" + value);
    }
    for (size_t i = 0; i < argv.size(); i++) {
        // Only the first word is looked up in sim/, and only without a slash: "/bin/sh" stays as
        // it is, as do all the arguments.
        args.push_back(i == 0 && argv[i].find('/') == std::string::npos ? SimProgram(argv[i].c_str()) : argv[i]);
    }
    // The ";" arguments separate three tmux commands in one call. The option is set before the
    // session exists, so even a program that ends at once leaves its pane behind.
    const RunResult result = Tmux(args);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "tmux did not start: " << result.output;
        return;
    }
    started_ = true;
}

// The body runs before the members are destroyed, so the server is gone before dir_ removes the
// directory with its socket.
TmuxPane::~TmuxPane() {
    if (!tmux_.empty()) {
        Tmux({"kill-server"});
    }
}

RunResult TmuxPane::Tmux(const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = tmux_;
    run.args = {"-S", socket_, "-f", "/dev/null"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    return Run(run);
}

void TmuxPane::Key(const std::string& key) {
    Tmux({"send-keys", "-t", "0", key});
    // One key per read: the program polls every 10 ms and drops whatever
    // else arrived with a key.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// Splits at spaces, skipping empty pieces, and sends all bytes in one call, so an escape sequence
// is not spread over several. Unlike Key() it does not pause afterwards.
void TmuxPane::Bytes(const std::string& hex) {
    std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
    size_t start = 0;
    while (start < hex.size()) {
        size_t end = hex.find(' ', start);
        if (end == std::string::npos) {
            end = hex.size();
        }
        if (end > start) {
            args.push_back(hex.substr(start, end - start));
        }
        start = end + 1;
    }
    Tmux(args);
}

std::string TmuxPane::Capture() {
    return Tmux({"capture-pane", "-p", "-t", "0"}).output;
}

std::string TmuxPane::CaptureEscapes() {
    return Tmux({"capture-pane", "-p", "-e", "-t", "0"}).output;
}

// Replays the escapes over a pen that carries on from row to row, and copies the pen into each
// printed cell. Each newline opens a row, so text that ends in one gives an empty last row.
std::vector<std::vector<TmuxCell>> TmuxPane::CaptureCells() {
    const std::string text = Tmux({"capture-pane", "-p", "-e", "-N", "-t", "0"}).output;
    std::vector<std::vector<TmuxCell>> rows(1);
    TmuxCell pen;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '\n') {
            rows.emplace_back();
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = i + 2;
            while (end < text.size() && (isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) {
                end++;
            }
            if (end < text.size() && text[end] == 'm') {
                std::vector<int> codes;
                int value = 0;
                // The final 'm' closes the last number just as ';' does: "1;34m" gives 1 and 34,
                // bold with foreground 4, and a bare "m" gives 0, the reset.
                for (size_t j = i + 2; j <= end; j++) {
                    if (text[j] == ';' || text[j] == 'm') {
                        codes.push_back(value);
                        value = 0;
                    } else {
                        value = value * 10 + (text[j] - '0');
                    }
                }
                for (size_t k = 0; k < codes.size(); k++) {
                    const int code = codes[k];
                    if (code == 0) {
                        pen = TmuxCell();
                    } else if (code == 1) {
                        pen.bold = true;
                    } else if (code == 22) {
                        pen.bold = false;
                    } else if (code >= 30 && code <= 37) {
                        pen.foreground = code - 30;
                    } else if (code == 39) {
                        pen.foreground = -1;
                    } else if (code >= 40 && code <= 47) {
                        pen.background = code - 40;
                    } else if (code == 49) {
                        pen.background = -1;
                    } else if (code >= 90 && code <= 97) {
                        pen.foreground = code - 90;
                        pen.bold = true;
                    } else if (code == 38 || code == 48) {
                        // Steps over the parameters of an extended colour, 5;N or 2;R;G;B, and
                        // leaves the pen's colour alone. Otherwise the 1 in 38;5;1 would be taken
                        // for bold.
                        k += k + 1 < codes.size() && codes[k + 1] == 5 ? 2 : 4;
                    }
                }
            }
            // Goes on after the sequence's last byte; one that does not end in 'm' is skipped
            // without changing the pen.
            i = end;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            TmuxCell cell = pen;
            cell.ch = c;
            rows.back().push_back(cell);
        }
        // SO and SI (the line-drawing set in and out) take no cell.
    }
    return rows;
}

std::string TmuxPane::Tty() {
    std::string tty = Tmux({"display-message", "-p", "-t", "0", "#{pane_tty}"}).output;
    while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) {
        tty.pop_back();
    }
    return tty;
}

// Captures at least once, even with a time-out of 0. Captured lines have lost their trailing
// spaces, so text should not count on them.
bool TmuxPane::WaitFor(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string last;
    do {
        last = Capture();
        if (last.find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "\"" << text << "\" did not appear; the pane shows:\n" << last;
    return false;
}

// The query can still be answered after the program's end because remain-on-exit keeps the pane;
// tmux then prints 1 for pane_dead.
bool TmuxPane::WaitForExit(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        const RunResult dead = Tmux({"display-message", "-p", "-t", "0", "#{pane_dead}"});
        if (dead.output.rfind("1", 0) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "the pane's program did not end; the pane shows:\n" << Capture();
    return false;
}

}  // namespace oxatest
