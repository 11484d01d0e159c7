// The adapter lock file, as both backends of the platform seam take it: the
// real one in the system's lock directory, the simulated one in the host's.
#pragma once

#include "../../oxatypes.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens or creates the lock file. The lock directory is writable by others,
// so nothing is followed there: a symbolic link fails the open, and a file
// that is no plain file of this user's with one name (a hard link, a file
// someone else planted) is refused with EPERM.
inline int _OxaOpenLockFile(const char* path) {
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

inline u64 _OxaLockClockMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<u64>(now.tv_sec) * 1000u + static_cast<u64>(now.tv_nsec) / 1000000u;
}

// Takes the lock file's advisory lock, trying again after pause() until
// waitMilliseconds of real time have passed. The lock's descriptor, or -1
// with errno set (EWOULDBLOCK: another process held it all along);
// *waitedMilliseconds gets the real time the wait took.
inline int _OxaTakeLockFile(const char* path, u32 waitMilliseconds, void (*pause)(u32 microseconds),
                            u32 pauseMicroseconds, u32* waitedMilliseconds) {
    *waitedMilliseconds = 0;
    const int fd = _OxaOpenLockFile(path);
    if (fd < 0) {
        return -1;
    }
    const u64 start = _OxaLockClockMs();
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            *waitedMilliseconds = static_cast<u32>(_OxaLockClockMs() - start);
            return fd;
        }
        const int error = errno;
        const u64 waited = _OxaLockClockMs() - start;
        if ((error != EWOULDBLOCK && error != EINTR) || waited >= waitMilliseconds) {
            *waitedMilliseconds = static_cast<u32>(waited);
            close(fd);
            errno = error == EINTR ? EWOULDBLOCK : error;
            return -1;
        }
        pause(pauseMicroseconds);
    }
}
