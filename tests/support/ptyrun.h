// Whole-program runs on a pseudo-terminal of their own, for the raw byte
// stream and exact pacing: the program gets the slave as its controlling
// terminal (so byte 0x03 raises SIGINT in it), the master is read all the
// time, keys are paced by the slave's pending count, and the program is
// ended by its pid after the time limit.
#pragma once

#include "tests/support/testsupport.h"

#include <functional>
#include <string>
#include <vector>

namespace oxatest {

struct PtyRun {
    std::vector<std::string> argv;  // argv[0]: a path or a program of this tree's sim/ directory
    std::string host;
    std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment (set TERM)
    // Each key is written once the program reads input raw (and the one
    // before it was read); wait, when not empty, must appear in the output
    // first.
    struct Key {
        std::string bytes;
        std::string wait;
    };
    std::vector<Key> keys;
    int timeoutMs = 10000;
    // Runs in the parent after the keys, with the program's pid (to send
    // it a signal, say).
    std::function<void(pid_t)> after;
};

struct PtyResult {
    ChildExit exit;
    bool timedOut = false;
    std::string output;             // every byte the program wrote to the terminal
    bool terminalRestored = false;  // the terminal's settings at the end equal those at the start
};

PtyResult RunOnPty(const PtyRun& run);

}  // namespace oxatest
