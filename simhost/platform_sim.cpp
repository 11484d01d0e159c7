// The simulated backend of the platform seam: every OxaPlat* function, each
// answered by the simulated host named by OXA_SIM_HOST. Nothing here touches
// the real machine's devices, system files, network interfaces or programs;
// descriptors are numbers of the simulation that no real call ever sees.
#include "access/src/linux/library/oxaplatform.h"

#include "access/src/linux/library/lockfile_i.h"

#include "hostimpl.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace simhost;

namespace {

// ---- fixed system files ----

// /proc/devices as the live state makes it: read-only.
FILE* OpenProcDevices(const char* mode) {
    if (strcmp(mode, "r") != 0 && strcmp(mode, "rb") != 0) {
        errno = EACCES;
        return nullptr;
    }
    const std::string text = ProcDevicesText();
    FILE* file = tmpfile();
    if (file == nullptr) {
        return nullptr;
    }
    fputs(text.c_str(), file);
    rewind(file);
    return file;
}

// A file that the machine keeps: it lives under the host directory at the
// same path. Files made here are for their owner only.
FILE* OpenHostFile(const char* linuxPath, const char* mode) {
    const std::string path = CurrentProcess().dir + linuxPath;
    if (mode[0] == 'r' && strchr(mode, '+') == nullptr) {
        return fopen(path.c_str(), mode);
    }
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
    }
    int flags = strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    if (mode[0] == 'a') {
        flags |= O_CREAT | O_APPEND;
    } else if (mode[0] == 'w') {
        flags |= O_CREAT | O_TRUNC;
    }
    const int fd = open(path.c_str(), flags | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

// /etc/SuSE-release, the distribution's release file: read-only, its text
// the host's; a machine without the text has no such file.
FILE* OpenSuseRelease(const char* mode) {
    const std::string& text = CurrentProcess().setup.suseRelease;
    if (text.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (strcmp(mode, "r") != 0 && strcmp(mode, "rb") != 0) {
        errno = EACCES;
        return nullptr;
    }
    FILE* file = tmpfile();
    if (file == nullptr) {
        return nullptr;
    }
    fputs(text.c_str(), file);
    rewind(file);
    return file;
}

struct SystemFileRow {
    const char* path;
    FILE* (*generated)(const char* mode);  // nullptr: a file of the host directory
};

const SystemFileRow Global_SystemFiles[] = {
    {"/proc/devices", OpenProcDevices},
    {"/var/log/vkrlinux.log", nullptr},
    {"/etc/SuSE-release", OpenSuseRelease},
};

// ---- character devices ----

const char* const kDriverNode = "/dev/oxa";
const char* const kDevMem = "/dev/mem";

// 0, or the errno of opening /dev/mem.
int DevMemOpenError() {
    const HostSpec& setup = CurrentProcess().setup;
    if (setup.devmemOpenErrno != 0) {
        return setup.devmemOpenErrno;
    }
    return setup.uid != 0 ? EACCES : 0;  // physical memory is root's
}

u32 AllOnes(u32 width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

}  // namespace

int OxaPlatUname(char* machine, size_t machineSize, char* release, size_t releaseSize) {
    const HostSpec& setup = CurrentProcess().setup;
    if (machine != nullptr && machineSize > 0) {
        snprintf(machine, machineSize, "%s", setup.machine.c_str());
    }
    if (release != nullptr && releaseSize > 0) {
        snprintf(release, releaseSize, "%s", setup.release.c_str());
    }
    return 0;
}

u32 OxaPlatGetRealUid(void) {
    return CurrentProcess().setup.uid;
}

FILE* OxaPlatOpenSystemFile(const char* linuxPath, const char* mode) {
    CurrentProcess();
    if (linuxPath == nullptr || mode == nullptr || mode[0] == '\0') {
        errno = EINVAL;
        return nullptr;
    }
    FILE* file = nullptr;
    errno = ENOENT;
    for (const SystemFileRow& row : Global_SystemFiles) {
        if (strcmp(linuxPath, row.path) == 0) {
            file = row.generated != nullptr ? row.generated(mode) : OpenHostFile(linuxPath, mode);
            break;
        }
    }
    const int error = errno;
    if (file != nullptr) {
        Trace("fopen %s mode=%s", linuxPath, mode);
    } else {
        Trace("fopen %s mode=%s errno=%s", linuxPath, mode, ErrnoName(error).c_str());
        errno = error;
    }
    return file;
}

int OxaPlatOpen(const char* path, int flags) {
    CurrentProcess();
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    int error = ENOENT;
    FdKind kind = FdKind::Free;
    if (strcmp(path, kDriverNode) == 0) {
        error = DriverOpenError(flags);
        kind = FdKind::DriverNode;
    } else if (strcmp(path, kDevMem) == 0) {
        error = DevMemOpenError();
        kind = FdKind::DevMem;
    }
    const int fd = error == 0 ? NewDescriptor(kind, flags) : -1;
    if (fd < 0) {
        error = error != 0 ? error : errno;  // or no descriptor was left
        Trace("open %s errno=%s", path, ErrnoName(error).c_str());
        errno = error;
        return -1;
    }
    Trace("open %s fd=%d", path, fd);
    return fd;
}

int OxaPlatClose(int fd) {
    Descriptor* d = FindDescriptor(fd);
    if (d == nullptr) {
        Trace("close fd=%d errno=EBADF", fd);
        errno = EBADF;
        return -1;
    }
    *d = Descriptor();
    Trace("close fd=%d", fd);
    return 0;
}

int OxaPlatIoctl(int fd, unsigned long request, void* argument) {
    Descriptor* d = FindDescriptor(fd);
    if (d == nullptr) {
        Trace("ioctl 0x%lx fd=%d rc=-1 errno=EBADF", request, fd);
        errno = EBADF;
        return -1;
    }
    switch (d->kind) {
    case FdKind::DriverNode:
        return DriverIoctl(fd, request, argument);
    case FdKind::Socket:
        return InterfaceIoctl(fd, request, argument);
    default:
        Trace("ioctl 0x%lx fd=%d rc=-1 errno=ENOTTY", request, fd);
        errno = ENOTTY;
        return -1;
    }
}

int OxaPlatSocket(int domain, int type, int protocol) {
    const HostSpec& setup = CurrentProcess().setup;
    int error = 0;
    if (setup.socketFails) {
        error = EMFILE;
    } else if (domain != AF_INET) {
        error = EAFNOSUPPORT;
    } else if ((type & 0xF) != SOCK_DGRAM || (protocol != 0 && protocol != IPPROTO_UDP)) {
        error = EPROTONOSUPPORT;
    }
    int fd = -1;
    if (error == 0) {
        fd = NewDescriptor(FdKind::Socket, type);
        error = fd < 0 ? errno : 0;
    }
    if (error != 0) {
        Trace("socket errno=%s", ErrnoName(error).c_str());
        errno = error;
        return -1;
    }
    Trace("socket fd=%d", fd);
    return fd;
}

void* OxaPlatMmap(size_t length, int protection, int flags, int fd, u64 offset) {
    Descriptor* d = FindDescriptor(fd);
    int error = 0;
    std::string what;
    void* address = MAP_FAILED;
    if (d == nullptr) {
        error = EBADF;
    } else if (d->kind != FdKind::DevMem) {
        error = ENODEV;
    } else if ((d->flags & O_ACCMODE) == O_RDONLY && (protection & PROT_WRITE) && (flags & MAP_SHARED)) {
        error = EACCES;  // a shared writable mapping of a read-only descriptor
    } else {
        address = DevMemMap(length, protection, flags, offset, &error, &what);
    }
    if (address == MAP_FAILED) {
        Trace("mmap fd=%d offset=0x%llx length=%zu%s%s errno=%s", fd, static_cast<unsigned long long>(offset), length,
              what.empty() ? "" : " ", what.c_str(), ErrnoName(error).c_str());
        errno = error;
        return MAP_FAILED;
    }
    Trace("mmap fd=%d offset=0x%llx length=%zu %s rc=0", fd, static_cast<unsigned long long>(offset), length,
          what.c_str());
    return address;
}

int OxaPlatMunmap(void* address, size_t length) {
    const int error = DevMemUnmap(address, length);
    if (error != 0) {
        Trace("munmap %p length=%zu errno=%s", address, length, ErrnoName(error).c_str());
        errno = error;
        return -1;
    }
    Trace("munmap length=%zu rc=0", length);
    return 0;
}

long OxaPlatPageSize(void) {
    return static_cast<long>(CurrentProcess().setup.pageSize);
}

u32 OxaPlatMmioRead(OXA_UPTR address, u32 width) {
    u32 value = AllOnes(width);
    std::string what;
    if (!DevMemRead(address, width, &value, &what)) {
        // Nothing is mapped there: a read where no device answers gives all ones.
        Trace("mmio read 0x%llx width=%u value=0x%x unmapped", static_cast<unsigned long long>(address), width, value);
        return value;
    }
    Trace("mmio read %s width=%u value=0x%x", what.c_str(), width, value);
    return value;
}

void OxaPlatMmioWrite(OXA_UPTR address, u32 width, u32 value) {
    std::string what;
    if (!DevMemWrite(address, width, value, &what)) {
        Trace("mmio write 0x%llx width=%u value=0x%x unmapped", static_cast<unsigned long long>(address), width, value);
        return;
    }
    Trace("mmio write %s width=%u value=0x%x", what.c_str(), width, value);
}

int OxaPlatRun(const char* const* argv) {
    return RunProgram(argv, false);
}

int OxaPlatRunDiscardingOutput(const char* const* argv) {
    return RunProgram(argv, true);
}

int OxaPlatMonotonicNs(u64* nanoseconds) {
    if (CurrentProcess().setup.clockFails || nanoseconds == nullptr) {
        errno = nanoseconds == nullptr ? EFAULT : EINVAL;
        return -1;
    }
    *nanoseconds = ClockNs();
    return 0;
}

void OxaPlatSleepMicroseconds(u32 microseconds) {
    Trace("sleep us=%u", microseconds);
    AdvanceClock(microseconds);
}

int OxaPlatSetRealIntervalTimer(const struct itimerval* value) {
    return SetIntervalTimer(value);
}

void OxaPlatSetAlarmHandler(void (*handler)(int)) {
    CurrentProcess().alarmHandler = handler;
}

time_t OxaPlatWallClock(void) {
    return static_cast<time_t>(CurrentProcess().setup.wallClockStart + ClockNs() / 1000000000ull);
}

int OxaPlatFileStatus(const char* path, struct stat* info) {
    const HostSpec& setup = CurrentProcess().setup;
    if (lstat(path, info) != 0) {
        const int error = errno;
        Trace("lstat %s errno=%s", path, ErrnoName(error).c_str());
        errno = error;
        return -1;
    }
    // The files are the real user's; on the host they are the owner's
    // that file_owner names (the host's user by default).
    if (info->st_uid == getuid()) {
        info->st_uid = static_cast<uid_t>(setup.fileOwner >= 0 ? static_cast<u32>(setup.fileOwner) : setup.uid);
    }
    Trace("lstat %s uid=%u mode=0%o", path, static_cast<unsigned>(info->st_uid), static_cast<unsigned>(info->st_mode));
    return 0;
}

long OxaPlatConfiguredCpuCount(void) {
    return static_cast<long>(CurrentProcess().setup.cpus);
}

namespace {

constexpr u32 kLockPauseUs = 2000;
u32 Global_LockPauses = 0;

// A pause of the lock wait: real time, for the other process to get on
// with its work, and a tenth of it on the host's clock, the pace at which
// other processes' waits run it. The holder's own polls keep to the clock
// it sees; a faster clock would run out their time-outs while it is not
// scheduled.
void LockPause(u32 microseconds) {
    const struct timespec pause = {0, static_cast<long>(microseconds) * 1000L};
    nanosleep(&pause, nullptr);
    AdvanceClock(microseconds / 10);
    Global_LockPauses++;
}

}  // namespace

// The lock file lives under the host directory at the same path, so the
// programs of one host exclude each other and other hosts are not touched.
int OxaPlatLockAdapter(const char* linuxPath, u32 waitMilliseconds) {
    const Process& p = CurrentProcess();
    if (linuxPath == nullptr || linuxPath[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    const std::string path = p.dir + linuxPath;
    for (size_t slash = path.find('/', p.dir.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
    }
    const u32 wait = waitMilliseconds < p.setup.adapterLockWaitMs ? waitMilliseconds : p.setup.adapterLockWaitMs;
    u32 waited = 0;
    Global_LockPauses = 0;
    const int fd = _OxaTakeLockFile(path.c_str(), wait, LockPause, kLockPauseUs, &waited);
    // The real time waited varies from run to run; the trace says only
    // whether the lock was free.
    const char* const how = Global_LockPauses != 0 ? " after a wait" : "";
    if (fd < 0) {
        const int error = errno;
        Trace("lock %s%s errno=%s", linuxPath, how, ErrnoName(error).c_str());
        errno = error;
        return -1;
    }
    Trace("lock %s%s rc=0", linuxPath, how);
    return fd;
}

void OxaPlatUnlockAdapter(int lock) {
    if (lock >= 0) {
        close(lock);
    }
}
// ---- files a user names ----

// The real file, created or emptied as the product's backend does; the
// owner it is judged by is the one OxaPlatFileStatus shows, and the running
// user the host's, so that a test can show another user's file refused.
FILE* OxaPlatCreateUserFile(const char* path, const char* mode, u32 permissions, BOOLEAN ownerOnly) {
    const HostSpec& setup = CurrentProcess().setup;
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path, flags | O_CREAT | O_EXCL, permissions);
    int error = fd < 0 ? errno : 0;
    if (fd < 0 && error == EEXIST) {
        fd = open(path, flags);
        error = fd < 0 ? errno : 0;
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) != 0) {
            error = errno;
        } else if (fd >= 0) {
            const u32 owner = info.st_uid != getuid() ? static_cast<u32>(info.st_uid)
                              : setup.fileOwner >= 0  ? static_cast<u32>(setup.fileOwner)
                                                      : setup.uid;
            if (!S_ISREG(info.st_mode)) {
                error = EINVAL;
            } else if (owner != setup.uid) {
                error = EPERM;
            } else if (info.st_nlink != 1) {
                error = EMLINK;
            } else if ((ownerOnly && fchmod(fd, S_IRUSR | S_IWUSR) != 0) || ftruncate(fd, 0) != 0) {
                error = errno;
            }
        }
    }
    FILE* file = nullptr;
    if (error == 0) {
        file = fcntl(fd, F_SETFL, O_WRONLY) == 0 ? fdopen(fd, mode) : nullptr;
        error = file == nullptr ? errno : 0;
    }
    if (error != 0) {
        if (fd >= 0) {
            close(fd);
        }
        Trace("create %s refused errno=%s", path, ErrnoName(error).c_str());
        errno = error;
    }
    return file;
}
