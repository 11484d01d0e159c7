/*
 * Puts plain functions over the Linux calls for the terminal, signals, sleeping and directories.
 * Arming the restore stores a copy of the terminal settings, which an exit handler and a
 * fatal-signal handler put back if the process ends early. Disarming stops that and reinstates the
 * earlier signal actions. Break signals go a separate way, through a stored callback.
 */
#include "textui/src/linux/ruxlinux_i.h"

#include "access/src/linux/library/oxaplatform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int _RuxLinuxGetTerminal(struct termios* settings) {
    return tcgetattr(STDIN_FILENO, settings);
}

int _RuxLinuxSetTerminal(const struct termios* settings) {
    return tcsetattr(STDIN_FILENO, TCSANOW, settings);
}

// End of input and errors also return 0, so a caller cannot tell them from nothing typed.
int _RuxLinuxReadInput(u8* buffer, size_t length) {
    const ssize_t count = read(STDIN_FILENO, buffer, length);
    return count > 0 ? static_cast<int>(count) : 0;
}

void _RuxLinuxWriteOutput(const char* bytes, size_t length) {
    if (length != 0) {
        fwrite(bytes, 1, length, stdout);
    }
    fflush(stdout);
}

void _RuxLinuxSleepMilliseconds(u32 milliseconds) {
    struct timespec wait;
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted nanosleep leaves the remaining time in wait, so the loop sleeps only the
    // rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void _RuxLinuxGetTermType(char* out, size_t size) {
    const char* term = getenv("TERM");
    if (term == nullptr) {
        term = "";
    }
    // strncpy adds no NUL when it cuts, hence the next line. The size must be at least 1; a size
    // of 25 keeps 24 characters.
    strncpy(out, term, size - 1);
    out[size - 1] = '\0';
}

// The signal handler may only reach plain data.
static void (*volatile Global_LinuxBreakHandler)(void) = nullptr;

static void _RuxLinuxBreakTrampoline(int) {
    void (*handler)(void) = Global_LinuxBreakHandler;
    if (handler != nullptr) {
        handler();
    }
}

// The callback is stored before the signals are redirected, so an early signal finds it. Null
// restores the default actions.
void _RuxLinuxSetBreakSignals(void (*handler)(void)) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    if (handler != nullptr) {
        Global_LinuxBreakHandler = handler;
        action.sa_handler = _RuxLinuxBreakTrampoline;
    } else {
        action.sa_handler = SIG_DFL;
    }
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTRAP, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);
}

static const int Global_LinuxFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
#define RUX_FATAL_SIGNAL_COUNT (sizeof(Global_LinuxFatalSignals) / sizeof(Global_LinuxFatalSignals[0]))
static struct termios Global_LinuxRestoreSettings;
static volatile sig_atomic_t Global_LinuxRestoreArmed = 0;
static u8 Global_LinuxExitHandlerSet = 0;
static struct sigaction Global_LinuxPreviousFatal[RUX_FATAL_SIGNAL_COUNT];

static void _RuxLinuxRestoreAtExit(void) {
    if (Global_LinuxRestoreArmed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &Global_LinuxRestoreSettings);
    }
}

// The raised signal is blocked until this handler returns; then the default action ends the
// process with the original signal.
static void _RuxLinuxFatalSignal(int signalNumber) {
    if (Global_LinuxRestoreArmed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &Global_LinuxRestoreSettings);
        Global_LinuxRestoreArmed = 0;
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void _RuxLinuxArmTerminalRestore(const struct termios* settings) {
    Global_LinuxRestoreSettings = *settings;
    if (!Global_LinuxExitHandlerSet) {
        atexit(_RuxLinuxRestoreAtExit);
        Global_LinuxExitHandlerSet = 1;
    }
    // Arming again only replaces the settings. Installing twice would save this file's own handler
    // as the previous one.
    if (!Global_LinuxRestoreArmed) {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        sigemptyset(&action.sa_mask);
        action.sa_handler = _RuxLinuxFatalSignal;
        for (size_t i = 0; i < RUX_FATAL_SIGNAL_COUNT; i++) {
            sigaction(Global_LinuxFatalSignals[i], &action, &Global_LinuxPreviousFatal[i]);
        }
    }
    Global_LinuxRestoreArmed = 1;
}

void _RuxLinuxDisarmTerminalRestore(void) {
    // Without a prior arming there are no saved actions to put back.
    if (!Global_LinuxRestoreArmed) {
        return;
    }
    Global_LinuxRestoreArmed = 0;
    for (size_t i = 0; i < RUX_FATAL_SIGNAL_COUNT; i++) {
        sigaction(Global_LinuxFatalSignals[i], &Global_LinuxPreviousFatal[i], nullptr);
    }
}

FILE* _RuxLinuxCreateFileNoFollow(const char* name) {
    return OxaPlatCreateUserFile(name, "w", 0666, FALSE);
}

void* _RuxLinuxOpenDir(const char* path) {
    return path != nullptr ? opendir(path) : nullptr;
}

// Null means the end or an error. The name points into the entry and may be overwritten by the
// next read of the same stream. A symbolic link to a directory does not count as a directory.
void* _RuxLinuxReadDir(void* stream, const char** name, u8* directory) {
    struct dirent* entry = readdir(static_cast<DIR*>(stream));
    if (entry == nullptr) {
        return nullptr;
    }
    *name = entry->d_name;
    *directory = entry->d_type == DT_DIR;
    return entry;
}

void _RuxLinuxRewindDir(void* stream) {
    rewinddir(static_cast<DIR*>(stream));
}

void _RuxLinuxCloseDir(void* stream) {
    closedir(static_cast<DIR*>(stream));
}

// Also gives -1 when the path and its NUL do not fit in size.
int _RuxLinuxGetWorkingDirectory(char* out, size_t size) {
    return getcwd(out, size) != nullptr ? 0 : -1;
}

int _RuxLinuxChangeDir(const char* path) {
    return chdir(path);
}
