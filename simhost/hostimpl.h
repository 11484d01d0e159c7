// Inside the simulated host: the shared state record, the process's view of
// its host, the lock and the trace, and the entry points of the models (the
// driver, the programs, the network interfaces, the clock) that the seam
// functions of platform_sim.cpp call.
#pragma once

#include "simhost.h"

#include "access/src/oxatypes.h"

#include <string>
#include <sys/time.h>
#include <sys/types.h>

namespace simhost {

// ---- state.bin: the live state every process of the host shares ----
//
// 32-bit and 64-bit processes map the same file, so the record has fixed-
// width fields only, no pointers, padding spelled out, and its size checked
// below in both builds. Every access holds the host lock (flock on the file).

constexpr u32 kStateMagic = 0x4853584Fu;  // "OXSH"
constexpr u32 kStateLayout = 1;           // bump when the record changes
constexpr u32 kMaxDevices = 64;
constexpr u32 kMaxInterfaces = 128;
constexpr u32 kInterfaceNameSize = 16;  // IFNAMSIZ
constexpr u32 kNoDevice = 0xFFFFFFFFu;

// The kernel driver vkrlinux and its device node.
struct SimDriverState {
    u32 loaded;           // module loaded
    u32 major;            // major number the loaded module registered
    u32 nodePresent;      // /dev/oxa exists
    u32 nodeMajor;        // its major number
    u32 nodeMinor;
    u32 nodeMode;         // its permission bits
    u32 referenceCount;   // users of the driver (0x804 fns 5, 6, 7); lives with the module
    u32 debugPrint;       // the driver's own debug output (0x801 fn 54)
    u32 refusedRequests;  // malformed request blocks refused
    u32 Pad0;
};

// A PCI function of the host. The configuration space and the chips behind
// it grow here.
struct SimDeviceState {
    u16 segment;
    u8 bus;
    u8 device;
    u8 function;
    u8 Pad0[3];
    u32 inUse;  // in-use mark (0x804 fns 1, 2); cleared when the module unloads
};

// Interface flags as SIOCGIFFLAGS reports them.
constexpr u32 kIffUp = 0x1;
constexpr u32 kIffBroadcast = 0x2;
constexpr u32 kIffRunning = 0x40;  // follows IFF_UP: the link is taken as present
constexpr u32 kIffMulticast = 0x1000;

struct SimInterfaceState {
    char name[kInterfaceNameSize];
    u32 flags;
    u32 device;  // index into devices[], kNoDevice for none
};

struct SimStateRecord {
    u32 magic;
    u32 layout;
    u32 size;
    u32 Pad0;
    u64 clockNs;  // the virtual monotonic clock of the host
    SimDriverState driver;
    u32 deviceCount;
    u32 interfaceCount;
    SimDeviceState devices[kMaxDevices];
    SimInterfaceState interfaces[kMaxInterfaces];
};
static_assert(offsetof(SimStateRecord, clockNs) == 16, "state.bin: clock");
static_assert(offsetof(SimStateRecord, devices) == 72, "state.bin: devices");
static_assert(offsetof(SimStateRecord, interfaces) == 840, "state.bin: interfaces");
static_assert(sizeof(SimStateRecord) == 3912, "state.bin is the same file for 32-bit and 64-bit processes");

// The clock of a freshly made host: one second, so that a time stamp of 0
// can only mean a clock that could not be read.
constexpr u64 kInitialClockNs = 1000000000ull;

// ---- host.json ----

bool SpecFromJson(const std::string& text, HostSpec* spec, std::string* error);
std::string SpecToJson(const HostSpec& spec);
bool LoadSpec(const std::string& dir, HostSpec* spec, std::string* error);
// "SSSS:BB:DD.F" in hex.
bool ParseSlot(const std::string& slot, u16* segment, u8* bus, u8* device, u8* function);
bool PresetSpec(const std::string& name, HostSpec* spec);

// ---- the process's view of its host ----

enum class FdKind : u8 { Free, DriverNode, DevMem, Socket };

struct Descriptor {
    FdKind kind;
    int flags;
};

// Descriptors handed out by the simulation are these numbers, far above the
// ones a process really holds, so the two can never be confused.
constexpr int kFirstFd = 1000;
constexpr int kMaxFds = 64;

// The real-time interval timer of the process, on the virtual clock.
struct IntervalTimer {
    bool armed;
    u64 expiryNs;    // virtual time of the next SIGALRM
    u64 intervalNs;  // 0: one shot
};

struct Process {
    bool attached = false;
    std::string dir;
    HostSpec spec;
    int stateFd = -1;
    SimStateRecord* state = nullptr;
    int traceFd = -1;
    pid_t pid = 0;
    int lockDepth = 0;
    Descriptor fds[kMaxFds] = {};
    IntervalTimer timer = {};
    void (*alarmHandler)(int) = nullptr;
    bool inAlarm = false;
};

// The process's host, attached at first use from OXA_SIM_HOST. A process
// without one stops with exit status 70.
Process& CurrentProcess();
// Forgets the attachment (descriptors, timer, handler); the next use
// attaches again from OXA_SIM_HOST.
void DetachProcess();

// Holds the host lock for its lifetime; nests within one process.
class HostLock {
public:
    HostLock();
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    SimStateRecord& State() { return *process_.state; }
    Process& Proc() { return process_; }

private:
    Process& process_;
};

// Appends one line to trace.log (under the host lock).
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "ENOENT" for ENOENT, the number for an errno without a name.
std::string ErrnoName(int error);

Descriptor* FindDescriptor(int fd);
// A new descriptor of the kind, or -1 with errno EMFILE.
int NewDescriptor(FdKind kind, int flags);

// ---- models ----

// The driver: a request on a /dev/oxa descriptor. Returns the value of ioctl.
int DriverIoctl(int fd, unsigned long request, void* block);
// /dev/oxa opened by this process: 0, or an errno.
int DriverOpenError(int flags);
// The text of /proc/devices as the live state makes it.
std::string ProcDevicesText();

// The network interfaces: a request on a socket descriptor.
int InterfaceIoctl(int fd, unsigned long request, void* argument);
// ifconfig NAME up|down: 0, or an errno (ENODEV for an unknown name).
int SetInterfaceUp(const std::string& name, bool up);

// The programs: the wait status of argv run on the host.
int RunProgram(const char* const* argv);

// The clock: advances virtual time by the process's delay or sleep and
// delivers the SIGALRMs that fall into it.
void AdvanceClock(u64 microseconds);
u64 ClockNs();
int SetIntervalTimer(const struct itimerval* value);

}  // namespace simhost
