// The real system calls behind the platform seam.
#include "oxaplatform.h"

#include "lockfile_i.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int OxaPlatUname(char* machine, size_t machineSize, char* release, size_t releaseSize) {
    struct utsname name;
    if (uname(&name) != 0) {
        return -1;
    }
    if (machine != nullptr && machineSize > 0) {
        snprintf(machine, machineSize, "%s", name.machine);
    }
    if (release != nullptr && releaseSize > 0) {
        snprintf(release, releaseSize, "%s", name.release);
    }
    return 0;
}

u32 OxaPlatGetRealUid(void) {
    return static_cast<u32>(getuid());
}

FILE* OxaPlatOpenSystemFile(const char* linuxPath, const char* mode) {
    if (mode[0] != 'a') {
        return fopen(linuxPath, mode);
    }
    const int fd = open(linuxPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

int OxaPlatOpen(const char* path, int flags) {
    return open(path, flags | O_CLOEXEC);
}

int OxaPlatClose(int fd) {
    return close(fd);
}

int OxaPlatIoctl(int fd, unsigned long request, void* argument) {
    return ioctl(fd, request, argument);
}

int OxaPlatSocket(int domain, int type, int protocol) {
    return socket(domain, type | SOCK_CLOEXEC, protocol);
}

void* OxaPlatMmap(size_t length, int protection, int flags, int fd, u64 offset) {
    return mmap64(nullptr, length, protection, flags, fd, static_cast<off64_t>(offset));
}

int OxaPlatMunmap(void* address, size_t length) {
    return munmap(address, length);
}

long OxaPlatPageSize(void) {
    return sysconf(_SC_PAGESIZE);
}

u32 OxaPlatMmioRead(OXA_UPTR address, u32 width) {
    switch (width) {
    case 1:
        return *reinterpret_cast<volatile u8*>(address);
    case 2:
        return *reinterpret_cast<volatile u16*>(address);
    default:
        return *reinterpret_cast<volatile u32*>(address);
    }
}

void OxaPlatMmioWrite(OXA_UPTR address, u32 width, u32 value) {
    switch (width) {
    case 1:
        *reinterpret_cast<volatile u8*>(address) = static_cast<u8>(value);
        break;
    case 2:
        *reinterpret_cast<volatile u16*>(address) = static_cast<u16>(value);
        break;
    default:
        *reinterpret_cast<volatile u32*>(address) = value;
        break;
    }
}

// Programs are found in the system's own directories only, never through
// the caller's PATH.
static const char* const Global_ProgramDirectories[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

static std::string _OxaPlatFindProgram(const char* name) {
    if (strchr(name, '/') != nullptr) {
        return name;
    }
    for (const char* directory : Global_ProgramDirectories) {
        std::string candidate = std::string(directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

static int _OxaPlatRunProgram(const char* const* argv, bool discardOutput) {
    if (argv == nullptr || argv[0] == nullptr) {
        return -1;
    }
    const std::string path = _OxaPlatFindProgram(argv[0]);
    if (path.empty()) {
        return -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (discardOutput) {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) {
                _exit(127);
            }
            if (null > STDERR_FILENO) {
                close(null);
            }
        }
        execve(path.c_str(), const_cast<char* const*>(argv), environ);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

int OxaPlatRun(const char* const* argv) {
    return _OxaPlatRunProgram(argv, false);
}

int OxaPlatRunDiscardingOutput(const char* const* argv) {
    return _OxaPlatRunProgram(argv, true);
}

int OxaPlatMonotonicNs(u64* nanoseconds) {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return -1;
    }
    *nanoseconds = static_cast<u64>(now.tv_sec) * 1000000000ull + static_cast<u64>(now.tv_nsec);
    return 0;
}

void OxaPlatSleepMicroseconds(u32 microseconds) {
    usleep(microseconds);
}

int OxaPlatSetRealIntervalTimer(const struct itimerval* value) {
    return setitimer(ITIMER_REAL, value, nullptr);
}

void OxaPlatSetAlarmHandler(void (*handler)(int)) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
}

time_t OxaPlatWallClock(void) {
    return time(nullptr);
}

int OxaPlatFileStatus(const char* path, struct stat* info) {
    return lstat(path, info);
}

long OxaPlatConfiguredCpuCount(void) {
    return sysconf(_SC_NPROCESSORS_CONF);
}

static void _OxaPlatLockPause(u32 microseconds) {
    usleep(microseconds);
}

int OxaPlatLockAdapter(const char* linuxPath, u32 waitMilliseconds) {
    u32 waited = 0;
    return _OxaTakeLockFile(linuxPath, waitMilliseconds, _OxaPlatLockPause, 20000, &waited);
}

void OxaPlatUnlockAdapter(int lock) {
    if (lock >= 0) {
        close(lock);
    }
}
// ---- files a user names ----

FILE* OxaPlatCreateUserFile(const char* path, const char* mode, u32 permissions, BOOLEAN ownerOnly) {
    // O_NONBLOCK: a pipe at the name is refused at once rather than waited
    // on; it is cleared again for a plain file.
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path, flags | O_CREAT | O_EXCL, permissions);
    if (fd < 0 && errno == EEXIST) {
        // Not truncated yet: a file that is refused keeps what it holds.
        fd = open(path, flags);
        struct stat info;
        int error = 0;
        if (fd < 0) {
            return nullptr;
        }
        if (fstat(fd, &info) != 0) {
            error = errno;
        } else if (!S_ISREG(info.st_mode)) {
            error = EINVAL;
        } else if (info.st_uid != geteuid()) {
            error = EPERM;
        } else if (info.st_nlink != 1) {
            error = EMLINK;
        } else if ((ownerOnly && fchmod(fd, S_IRUSR | S_IWUSR) != 0) || ftruncate(fd, 0) != 0) {
            error = errno;
        }
        if (error != 0) {
            close(fd);
            errno = error;
            return nullptr;
        }
    }
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fcntl(fd, F_SETFL, O_WRONLY) == 0 ? fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}
