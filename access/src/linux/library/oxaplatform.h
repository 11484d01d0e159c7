// The platform seam: every way the libraries touch the machine.
//
// Nothing outside this list makes a system call that concerns the machine
// (the driver, /dev/mem, fixed system files, programs, network interfaces,
// identity, time). Two backends implement it and the link picks one: the
// product links platform_linux.cpp (the real system calls); the simulated
// programs and the tests link the simulated host (simhost/). A test binary
// therefore never reaches real hardware, and a product binary never falls
// into the simulation.
//
// Plain file I/O on files that a user names (images, reports, configuration)
// does not go through here, except their creation for writing
// (OxaPlatCreateUserFile), which holds the rule on whose files a program
// may write into.
#pragma once

#include "../../oxatypes.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

// Identity of the running system. Both return 0, or -1 with errno set.
int OxaPlatUname(char* machine, size_t machineSize, char* release, size_t releaseSize);
u32 OxaPlatGetRealUid(void);

// Fixed system files that the libraries read or append to with stdio:
// "/proc/devices", the driver log "/var/log/vkrlinux.log" and the
// distribution release file "/etc/SuSE-release" (read-only). A file opened
// for appending is created readable and writable by its owner only. NULL
// with errno set when the file cannot be opened.
FILE* OxaPlatOpenSystemFile(const char* linuxPath, const char* mode);

// Character devices: only "/dev/oxa" (read-only) and "/dev/mem". Results and
// errno as the system calls give them.
int OxaPlatOpen(const char* path, int flags);
int OxaPlatClose(int fd);
// Driver requests on a /dev/oxa descriptor, and SIOCETHTOOL, SIOCGIFFLAGS and
// SIOCSIFFLAGS on a socket descriptor.
int OxaPlatIoctl(int fd, unsigned long request, void* argument);
// An AF_INET datagram socket for the interface requests.
int OxaPlatSocket(int domain, int type, int protocol);

// Mappings of /dev/mem. Mmap returns MAP_FAILED with errno set on failure.
void* OxaPlatMmap(size_t length, int protection, int flags, int fd, u64 offset);
int OxaPlatMunmap(void* address, size_t length);
long OxaPlatPageSize(void);
// Device registers reached directly through a /dev/mem mapping (width 1, 2
// or 4 bytes).
u32 OxaPlatMmioRead(OXA_UPTR address, u32 width);
void OxaPlatMmioWrite(OXA_UPTR address, u32 width, u32 value);

// Runs a program from an argument vector, never through a shell. A name
// without a slash is looked up in the fixed path /usr/sbin:/usr/bin:/sbin:/bin
// only. Returns the wait status, or -1 when the program could not start.
int OxaPlatRun(const char* const* argv);
// The same with the program's standard output and standard error sent to
// the null device.
int OxaPlatRunDiscardingOutput(const char* const* argv);

// Time: the monotonic clock (0 on success), sleeps, the real-time interval
// timer and its SIGALRM handler.
int OxaPlatMonotonicNs(u64* nanoseconds);
void OxaPlatSleepMicroseconds(u32 microseconds);
int OxaPlatSetRealIntervalTimer(const struct itimerval* value);
void OxaPlatSetAlarmHandler(void (*handler)(int));

// The calendar time now, in seconds since the epoch.
time_t OxaPlatWallClock(void);

// The status of a file a user's program meets in its working directory,
// without following a symbolic link (lstat), its owner as the machine's
// users are numbered: 0, or -1 with errno set.
int OxaPlatFileStatus(const char* path, struct stat* info);

// Number of configured processors.
long OxaPlatConfiguredCpuCount(void);

// An exclusive lock on one adapter that every process of the system
// respects: the lock file at linuxPath (in the system's lock directory) is
// opened or created (mode 0644, never through a symbolic link; a file that
// is not a plain file of the caller's with one name is refused) and held
// with an advisory lock that the kernel drops when the process ends. Waits
// up to waitMilliseconds while another process holds it. Returns the lock's
// descriptor, or -1 with errno set: EWOULDBLOCK when the wait ran out.
int OxaPlatLockAdapter(const char* linuxPath, u32 waitMilliseconds);
// Gives a lock of OxaPlatLockAdapter back.
void OxaPlatUnlockAdapter(int lock);
// Creates a file that a user names for writing (saved images, reports,
// logs, port lists, settings dumps), or empties an existing one. The
// programs run as root in directories others may write to, so a file is
// never reached through a symbolic link, and an existing file must be a
// plain file of the running user with no second name (a hard link): any
// other is refused and keeps what it holds and its owner. A new file gets
// permissions (less the umask); with ownerOnly an existing one is made
// readable and writable by its owner only too. mode is the stdio mode of
// the stream ("w" or "wb"). NULL with errno set when the file is refused or
// cannot be made: ELOOP for a link, EPERM for another user's file, EMLINK
// for one with a second name, EINVAL for one that is not a plain file.
FILE* OxaPlatCreateUserFile(const char* path, const char* mode, u32 permissions, BOOLEAN ownerOnly);
