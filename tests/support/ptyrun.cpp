/*
 * Forks a program onto the slave side of a new pseudo-terminal and plays the keys into the master.
 * The parent keeps probe, its own descriptor of the slave, to see when input is raw and when a key
 * has been taken. Each waiting loop also calls Drain, so the output grows while keys are paced and
 * the program is not held up by a full terminal. One deadline, set after the fork, bounds the key
 * waits and the wait for the exit.
 */
#include "tests/support/ptyrun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace oxatest {

namespace {

// Only the first poll waits up to waitMs; after a read the wait drops to 0, so the call takes what
// is there and returns. A hang-up without POLLIN ends it too.
void Drain(int master, std::string* output, int waitMs) {
    struct pollfd p = {master, POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = read(master, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        output->append(buffer, static_cast<size_t>(n));
        waitMs = 0;
    }
}

}  // namespace

PtyResult RunOnPty(const PtyRun& run) {
    PtyResult result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << strerror(errno);
        return result;
    }
    const std::string slaveName = ptsname(master);
    // The parent's own view of the terminal, for the pending count and the
    // settings.
    const int probe = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    struct termios before;
    memset(&before, 0, sizeof(before));
    tcgetattr(probe, &before);

    std::vector<std::string> args = run.argv;
    if (!args.empty() && args[0].find('/') == std::string::npos) {
        args[0] = SimProgram(args[0].c_str());
    }
    // These pointers lead into the strings of args, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // TIOCSCTTY needs a session leader without a controlling terminal, so setsid comes first.
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(probe);
        // An inherited value must not reach a run with an empty host; run.env comes later and can
        // still set it.
        unsetenv("OXA_SIM_HOST");
        if (!run.host.empty()) {
            setenv("OXA_SIM_HOST", run.host.c_str(), 1);
        }
        for (const auto& [name, value] : run.env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        // execv returns only when it failed, which the parent then sees as exit code 127.
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeoutMs);
    auto late = [&]() { return std::chrono::steady_clock::now() > deadline; };
    auto raw = [&]() {
        struct termios now;
        return tcgetattr(probe, &now) == 0 && (now.c_lflag & ICANON) == 0;
    };
    for (const auto& key : run.keys) {
        // The search covers all output since the start, so text already shown for an earlier key
        // satisfies wait at once. Past the deadline the key is written anyway.
        while (!late() && (!raw() || (!key.wait.empty() && result.output.find(key.wait) == std::string::npos))) {
            Drain(master, &result.output, 5);
        }
        if (write(master, key.bytes.data(), key.bytes.size()) != static_cast<ssize_t>(key.bytes.size())) {
            ADD_FAILURE() << "key not written";
        }
        // Wait for the bytes to reach the program's side, then to be read
        // there, so that keys never merge into one read (a key read before
        // it was ever seen waiting ends the first wait by its bound).
        const auto arrival = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        bool arrived = false;
        int pending = 0;
        while (!late() && ioctl(probe, FIONREAD, &pending) == 0) {
            arrived = arrived || pending > 0;
            if (arrived ? pending == 0 : std::chrono::steady_clock::now() > arrival) {
                break;
            }
            Drain(master, &result.output, 1);
        }
        Drain(master, &result.output, 15);
    }
    // The child has not been waited for yet, so its pid still belongs to it even if it has already
    // ended.
    if (run.after) {
        run.after(child);
    }
    int status = 0;
    for (;;) {
        Drain(master, &result.output, 2);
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
    }
    // The open probe keeps the slave alive after the program's end, so its last output can still
    // be read.
    Drain(master, &result.output, 10);
    result.exit.waited = true;
    result.exit.exited = WIFEXITED(status);
    result.exit.code = result.exit.exited ? WEXITSTATUS(status) : -1;
    result.exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    struct termios after;
    // Both structures are zeroed before they are filled, so memcmp meets no stray padding bytes.
    memset(&after, 0, sizeof(after));
    result.terminalRestored = tcgetattr(probe, &after) == 0 && memcmp(&before, &after, sizeof(before)) == 0;
    close(probe);
    close(master);
    return result;
}

}  // namespace oxatest
