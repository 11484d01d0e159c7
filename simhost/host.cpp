// The host directory: making a host, attaching a process to it, the host
// lock, the trace and the snapshots that tests and `simhost show` read.
#include "hostimpl.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simhost {

namespace {

// A simulated program that cannot reach its host stops with this status.
constexpr int kNoHostExitStatus = 70;

std::string StatePath(const std::string& dir) {
    return dir + "/state.bin";
}

std::string TracePath(const std::string& dir) {
    return dir + "/trace.log";
}

int LockFd(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

bool MakeDirectories(const std::string& path, std::string* error) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') {
        partial = "/";
    }
    while (std::getline(parts, part, '/')) {
        if (part.empty()) {
            continue;
        }
        partial += part + "/";
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot make " + partial + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

// A chip image that does not exist yet starts erased.
bool MakeImage(const std::string& path, size_t bytes, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    const std::string erased(bytes, '\xFF');
    out.write(erased.data(), static_cast<std::streamsize>(erased.size()));
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

void InitialState(const HostSpec& spec, SimStateRecord* s) {
    memset(s, 0, sizeof(*s));
    s->magic = kStateMagic;
    s->layout = kStateLayout;
    s->size = sizeof(SimStateRecord);
    s->clockNs = kInitialClockNs;

    SimDriverState& d = s->driver;
    d.loaded = spec.driver.loaded ? 1 : 0;
    d.major = spec.driver.major;
    d.referenceCount = spec.driver.referenceCount;
    const bool node = spec.driver.node == DriverSpec::Node::Present ||
                      (spec.driver.node == DriverSpec::Node::Auto && spec.driver.loaded);
    d.nodePresent = node ? 1 : 0;
    d.nodeMajor = node ? (spec.driver.nodeMajor != 0 ? spec.driver.nodeMajor : spec.driver.major) : 0;
    d.nodeMode = node ? 0400 : 0;

    s->deviceCount = static_cast<u32>(spec.devices.size());
    for (u32 i = 0; i < s->deviceCount; i++) {
        const DeviceSpec& device = spec.devices[i];
        SimDeviceState& ds = s->devices[i];
        ParseSlot(device.slot, &ds.segment, &ds.bus, &ds.device, &ds.function);
        if (!device.interface.empty() && s->interfaceCount < kMaxInterfaces) {
            SimInterfaceState& iface = s->interfaces[s->interfaceCount++];
            snprintf(iface.name, sizeof(iface.name), "%s", device.interface.c_str());
            iface.flags = kIffBroadcast | kIffMulticast | (device.interfaceUp ? kIffUp | kIffRunning : 0);
            iface.device = i;
        }
    }
}

bool ReadRecord(const std::string& dir, SimStateRecord* record, std::string* error) {
    const int fd = open(StatePath(dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + StatePath(dir) + ": " + strerror(errno);
        return false;
    }
    LockFd(fd, LOCK_SH);
    const ssize_t got = pread(fd, record, sizeof(*record), 0);
    LockFd(fd, LOCK_UN);
    close(fd);
    if (got != static_cast<ssize_t>(sizeof(*record)) || record->magic != kStateMagic ||
        record->layout != kStateLayout || record->size != sizeof(*record)) {
        *error = StatePath(dir) + " is not the state of this simulated host version: run `simhost init` again";
        return false;
    }
    return true;
}

[[noreturn]] void NoHost(const std::string& message) {
    fflush(stdout);
    fprintf(stderr, "%s\n", message.c_str());
    fflush(stderr);
    _exit(kNoHostExitStatus);
}

Process* Global_Process = nullptr;

Process& ProcessRecord() {
    // Never destroyed: a seam call from a static destructor must still work.
    if (Global_Process == nullptr) {
        Global_Process = new Process();
    }
    return *Global_Process;
}

bool Attach(Process& p, const std::string& given, std::string* error) {
    // Children run by this process get the host as an absolute path: they
    // may start in another directory.
    char* resolved = realpath(given.c_str(), nullptr);
    const std::string dir = resolved != nullptr ? resolved : given;
    free(resolved);
    HostSpec spec;
    if (!LoadSpec(dir, &spec, error)) {
        return false;
    }
    SimStateRecord check;
    if (!ReadRecord(dir, &check, error)) {
        return false;
    }
    const int stateFd = open(StatePath(dir).c_str(), O_RDWR | O_CLOEXEC);
    if (stateFd < 0) {
        *error = "cannot open " + StatePath(dir) + ": " + strerror(errno);
        return false;
    }
    void* map = mmap(nullptr, sizeof(SimStateRecord), PROT_READ | PROT_WRITE, MAP_SHARED, stateFd, 0);
    if (map == MAP_FAILED) {
        *error = "cannot map " + StatePath(dir) + ": " + strerror(errno);
        close(stateFd);
        return false;
    }
    const int traceFd = open(TracePath(dir).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (traceFd < 0) {
        *error = "cannot open " + TracePath(dir) + ": " + strerror(errno);
        munmap(map, sizeof(SimStateRecord));
        close(stateFd);
        return false;
    }
    p.dir = dir;
    p.spec = spec;
    p.stateFd = stateFd;
    p.state = static_cast<SimStateRecord*>(map);
    p.traceFd = traceFd;
    p.pid = getpid();
    p.lockDepth = 0;
    p.attached = true;
    return true;
}

// A forked child shares the parent's open state file, and flock locks belong
// to the open file: the child opens its own so that the two exclude each
// other. Like a real child it does not inherit the interval timer.
void AfterFork(Process& p) {
    const int fd = open(StatePath(p.dir).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        NoHost("simulated host " + p.dir + ": cannot reopen state.bin: " + strerror(errno));
    }
    close(p.stateFd);
    p.stateFd = fd;
    p.lockDepth = 0;
    p.timer = IntervalTimer();
    p.inAlarm = false;
    p.pid = getpid();
}

}  // namespace

Process& CurrentProcess() {
    Process& p = ProcessRecord();
    if (!p.attached) {
        const char* dir = getenv("OXA_SIM_HOST");
        if (dir == nullptr || *dir == '\0') {
            NoHost("OXA_SIM_HOST is not set: a simulated program needs a simulated host directory");
        }
        std::string error;
        if (!Attach(p, dir, &error)) {
            NoHost(std::string("OXA_SIM_HOST=") + dir + " is not a usable simulated host: " + error);
        }
    }
    if (p.pid != getpid()) {
        AfterFork(p);
    }
    return p;
}

void DetachProcess() {
    Process& p = ProcessRecord();
    if (p.attached) {
        munmap(p.state, sizeof(SimStateRecord));
        close(p.stateFd);
        close(p.traceFd);
    }
    p = Process();
}

void AttachProcess(const std::string& dir) {
    DetachProcess();
    std::string error;
    if (!Attach(ProcessRecord(), dir, &error)) {
        NoHost("simulated host " + dir + " cannot be attached: " + error);
    }
}

HostLock::HostLock() : process_(CurrentProcess()) {
    if (process_.lockDepth++ == 0) {
        LockFd(process_.stateFd, LOCK_EX);
    }
}

HostLock::~HostLock() {
    if (--process_.lockDepth == 0) {
        LockFd(process_.stateFd, LOCK_UN);
    }
}

void Trace(const char* format, ...) {
    HostLock lock;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof(buffer) - 1, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    if (n > static_cast<int>(sizeof(buffer)) - 2) {
        n = static_cast<int>(sizeof(buffer)) - 2;
    }
    buffer[n++] = '\n';
    const char* p = buffer;
    while (n > 0) {
        const ssize_t written = write(lock.Proc().traceFd, p, static_cast<size_t>(n));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        p += written;
        n -= static_cast<int>(written);
    }
}

std::string ErrnoName(int error) {
    const char* name = strerrorname_np(error);
    return name != nullptr ? name : std::to_string(error);
}

Descriptor* FindDescriptor(int fd) {
    Process& p = CurrentProcess();
    if (fd < kFirstFd || fd >= kFirstFd + kMaxFds) {
        return nullptr;
    }
    Descriptor& d = p.fds[fd - kFirstFd];
    return d.kind == FdKind::Free ? nullptr : &d;
}

int NewDescriptor(FdKind kind, int flags) {
    Process& p = CurrentProcess();
    for (int i = 0; i < kMaxFds; i++) {
        if (p.fds[i].kind == FdKind::Free) {
            p.fds[i].kind = kind;
            p.fds[i].flags = flags;
            return kFirstFd + i;
        }
    }
    errno = EMFILE;
    return -1;
}

// ---- the public API ----

bool InitHostFromJson(const std::string& dir, std::string* error) {
    std::string ignored;
    std::string* err = error != nullptr ? error : &ignored;
    HostSpec spec;
    if (!LoadSpec(dir, &spec, err)) {
        return false;
    }
    for (const DeviceSpec& device : spec.devices) {
        if (!device.eeprom.empty() && !MakeImage(dir + "/" + device.eeprom, device.eepromWords * 2u, err)) {
            return false;
        }
        if (!device.flash.empty() && !MakeImage(dir + "/" + device.flash, device.flashBytes, err)) {
            return false;
        }
    }
    SimStateRecord record;
    InitialState(spec, &record);
    // Written in place under the lock, so that a process still mapping the
    // file sees the new host rather than a stale copy.
    const int fd = open(StatePath(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *err = "cannot write " + StatePath(dir) + ": " + strerror(errno);
        return false;
    }
    LockFd(fd, LOCK_EX);
    bool ok = ftruncate(fd, sizeof(record)) == 0 && pwrite(fd, &record, sizeof(record), 0) == sizeof(record);
    const int traceFd = open(TracePath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = ok && traceFd >= 0;
    if (traceFd >= 0) {
        close(traceFd);
    }
    // The driver's log belongs to the run, not to the machine.
    unlink((dir + "/var/log/vkrlinux.log").c_str());
    LockFd(fd, LOCK_UN);
    close(fd);
    if (!ok) {
        *err = "cannot write the state of " + dir + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool CreateHost(const std::string& dir, const HostSpec& spec, std::string* error) {
    std::string ignored;
    std::string* err = error != nullptr ? error : &ignored;
    const std::string text = SpecToJson(spec);
    HostSpec check;
    if (!SpecFromJson(text, &check, err)) {
        return false;
    }
    if (!MakeDirectories(dir, err)) {
        return false;
    }
    std::ofstream out(dir + "/host.json", std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        *err = "cannot write " + dir + "/host.json";
        return false;
    }
    return InitHostFromJson(dir, err);
}

bool CreateHostFromPreset(const std::string& dir, const std::string& preset, std::string* error) {
    HostSpec spec;
    if (!PresetSpec(preset, &spec)) {
        if (error != nullptr) {
            std::string names;
            for (const auto& name : PresetNames()) {
                names += (names.empty() ? "" : ", ") + name;
            }
            *error = "unknown preset \"" + preset + "\"; presets: " + names;
        }
        return false;
    }
    return CreateHost(dir, spec, error);
}

bool ReadState(const std::string& dir, HostState* state) {
    SimStateRecord record;
    std::string error;
    if (!ReadRecord(dir, &record, &error)) {
        return false;
    }
    *state = HostState();
    state->driverLoaded = record.driver.loaded != 0;
    state->nodePresent = record.driver.nodePresent != 0;
    state->nodeMajor = record.driver.nodeMajor;
    state->nodeMode = record.driver.nodeMode;
    state->referenceCount = record.driver.referenceCount;
    state->clockNs = record.clockNs;
    state->refusedRequests = record.driver.refusedRequests;
    for (u32 i = 0; i < record.interfaceCount && i < kMaxInterfaces; i++) {
        InterfaceState iface;
        iface.name.assign(record.interfaces[i].name, strnlen(record.interfaces[i].name, kInterfaceNameSize));
        iface.flags = record.interfaces[i].flags;
        state->interfaces.push_back(iface);
    }
    return true;
}

std::vector<std::string> ReadTrace(const std::string& dir) {
    std::vector<std::string> lines;
    const int fd = open(StatePath(dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        LockFd(fd, LOCK_SH);
    }
    std::ifstream in(TracePath(dir));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    if (fd >= 0) {
        LockFd(fd, LOCK_UN);
        close(fd);
    }
    return lines;
}

void ClearTrace(const std::string& dir) {
    const int fd = open(StatePath(dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        LockFd(fd, LOCK_EX);
    }
    const int trace = open(TracePath(dir).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (trace >= 0) {
        close(trace);
    }
    if (fd >= 0) {
        LockFd(fd, LOCK_UN);
        close(fd);
    }
}

std::string Describe(const std::string& dir) {
    HostSpec spec;
    std::string error;
    if (!LoadSpec(dir, &spec, &error)) {
        return error + "\n";
    }
    SimStateRecord s;
    if (!ReadRecord(dir, &s, &error)) {
        return error + "\n";
    }
    std::ostringstream out;
    char line[512];
    out << "host " << dir << "\n";
    snprintf(line, sizeof(line), "machine %s, release %s, uid %u, %u cpus, page size %u\n", spec.machine.c_str(),
             spec.release.c_str(), spec.uid, spec.cpus, spec.pageSize);
    out << line;
    snprintf(line, sizeof(line), "driver vkrlinux: %s, major %u, version \"%s\", users %u\n",
             s.driver.loaded ? "loaded" : "not loaded", s.driver.major, spec.driver.version.c_str(),
             s.driver.referenceCount);
    out << line;
    if (s.driver.loaded && spec.driver.procDevicesLine) {
        snprintf(line, sizeof(line), "/proc/devices: \"%3u %s\"\n", s.driver.major,
                 spec.driver.procDevicesName.c_str());
    } else {
        snprintf(line, sizeof(line), "/proc/devices: no line for the driver\n");
    }
    out << line;
    if (s.driver.nodePresent) {
        snprintf(line, sizeof(line), "node /dev/oxa: present, major %u, minor %u, mode %04o\n", s.driver.nodeMajor,
                 s.driver.nodeMinor, s.driver.nodeMode);
    } else {
        snprintf(line, sizeof(line), "node /dev/oxa: absent\n");
    }
    out << line;
    snprintf(line, sizeof(line), "clock %llu.%09llu s\n", static_cast<unsigned long long>(s.clockNs / 1000000000ull),
             static_cast<unsigned long long>(s.clockNs % 1000000000ull));
    out << line;
    out << "refused requests " << s.driver.refusedRequests << "\n";
    out << "devices " << spec.devices.size() << "\n";
    for (size_t i = 0; i < spec.devices.size(); i++) {
        const DeviceSpec& d = spec.devices[i];
        std::string iface = "-";
        for (u32 k = 0; k < s.interfaceCount && k < kMaxInterfaces; k++) {
            if (s.interfaces[k].device == i) {
                snprintf(line, sizeof(line), "%.*s %s (flags 0x%04x)", static_cast<int>(kInterfaceNameSize),
                         s.interfaces[k].name, (s.interfaces[k].flags & kIffUp) ? "up" : "down",
                         s.interfaces[k].flags);
                iface = line;
            }
        }
        snprintf(line, sizeof(line),
                 "  %s %04X:%04X subsystem %04X:%04X revision 0x%02X eeprom %s flash %s interface %s%s\n",
                 d.slot.c_str(), d.vendor, d.device, d.subsystemVendor, d.subsystem, d.revision,
                 d.eeprom.empty() ? "-" : d.eeprom.c_str(), d.flash.empty() ? "-" : d.flash.c_str(), iface.c_str(),
                 (i < s.deviceCount && s.devices[i].inUse) ? " in use" : "");
        out << line;
    }
    return out.str();
}

}  // namespace simhost
