// The host directory: making a host, attaching a process to it, the host
// lock, the trace and the snapshots that tests and `simhost show` read.
#include "devmodel.h"

#include "access/src/oxaioctl.h"

#include <algorithm>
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

std::string MemoryPath(const std::string& dir) {
    return dir + "/memory.bin";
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
// A missing chip image: erased, with the runs laid over it (an image that
// is there already keeps its contents).
bool MakeImage(const std::string& path, size_t bytes, std::string* error,
               const std::vector<ByteRun>& runs = std::vector<ByteRun>()) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    std::string erased(bytes, '\xFF');
    for (const ByteRun& run : runs) {
        for (size_t i = 0; i < run.bytes.size() && run.address + i < bytes; i++) {
            erased[run.address + i] = static_cast<char>(run.bytes[i]);
        }
    }
    out.write(erased.data(), static_cast<std::streamsize>(erased.size()));
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

void InitialState(const HostSpec& setup, SimStateRecord* s) {
    memset(s, 0, sizeof(*s));
    s->magic = kStateMagic;
    s->layout = kStateLayout;
    s->size = sizeof(SimStateRecord);
    s->clockNs = kInitialClockNs;

    SimDriverState& d = s->driver;
    d.loaded = setup.driver.loaded ? 1 : 0;
    d.major = setup.driver.major;
    d.referenceCount = setup.driver.referenceCount;
    const bool node = setup.driver.node == DriverSpec::Node::Present ||
                      (setup.driver.node == DriverSpec::Node::Auto && setup.driver.loaded);
    d.nodePresent = node ? 1 : 0;
    d.nodeMajor = node ? (setup.driver.nodeMajor != 0 ? setup.driver.nodeMajor : setup.driver.major) : 0;
    d.nodeMode = node ? 0400 : 0;

    s->deviceCount = static_cast<u32>(setup.devices.size());
    for (u32 i = 0; i < s->deviceCount; i++) {
        const DeviceSpec& device = setup.devices[i];
        SimDeviceState& ds = s->devices[i];
        ParseSlot(device.slot, &ds.segment, &ds.bus, &ds.device, &ds.function);
        if (device.inUse) {
            // Another program holds the function: its mark is there from the start.
            SimMark& mark = s->marks[i];
            mark.inUse = 1;
            mark.word = static_cast<u32>(ds.bus) | static_cast<u32>(ds.device | ds.function << 5) << 8 |
                        static_cast<u32>(ds.segment & 0xFF) << 24;
        }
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

// memory.bin of a new host: the firmware's tables and the placements in
// physical memory, every function's configuration space, every device
// model after its power-on reset. A fresh file, so that a process still
// mapping the old one keeps what it had until it attaches again.
bool BuildMemoryFile(const std::string& dir, const HostSpec& setup, const std::vector<FunctionInfo>& functions,
                     SimStateRecord* record, std::string* error) {
    const std::string path = MemoryPath(dir);
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(record->memoryFileSize)) != 0) {
        *error = "cannot make " + path + ": " + strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    void* map = mmap(nullptr, record->memoryFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        *error = "cannot map " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    Machine m;
    m.setup = &setup;
    m.state = record;
    m.memory = static_cast<u8*>(map);
    m.memorySize = record->memoryFileSize;
    m.memoryFd = fd;
    m.functions = functions;
    m.dir = dir;
    m.traced = false;
    IndexFunctions(m);
    memset(m.memory + record->onesOffset, 0xFF, kPage);
    std::vector<ByteRun> runs = FirmwareTables(setup);
    runs.insert(runs.end(), setup.physicalMemory.begin(), setup.physicalMemory.end());
    for (const ByteRun& run : runs) {
        if (u8* bytes = PhysicalBytes(m, run.address, run.bytes.size())) {
            memcpy(bytes, run.bytes.data(), run.bytes.size());
        }
    }
    BuildConfigSpaces(m);
    for (u32 i = 0; i < functions.size(); i++) {
        ResetDeviceModel(m, i);
    }
    munmap(map, record->memoryFileSize);
    close(fd);
    return true;
}

Process* Global_Process = nullptr;

Process& ProcessRecord() {
    // Never destroyed: a seam call from a static destructor must still work.
    if (Global_Process == nullptr) {
        Global_Process = new Process();
    }
    return *Global_Process;
}

// The driver's kernel addresses lie in a 32-bit process's own address
// space: keep them unmapped for the process's life, so that a stray
// dereference faults rather than finding memory of the process.
void ReserveKernelAddresses() {
#if !OXA_64BIT_BUILD
#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif
    static bool reserved = false;
    if (reserved) {
        return;
    }
    reserved = true;
    void* const hint = reinterpret_cast<void*>(kDeviceHandleBase);
    const size_t size = kTokenBase + kTokenSpace - kDeviceHandleBase;
    void* at = mmap(hint, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (at != MAP_FAILED && at != hint) {
        munmap(at, size);  // somewhere else: no use
    }
#endif
}

bool Attach(Process& p, const std::string& given, std::string* error) {
    ReserveKernelAddresses();
    // Children run by this process get the host as an absolute path: they
    // may start in another directory.
    char* resolved = realpath(given.c_str(), nullptr);
    const std::string dir = resolved != nullptr ? resolved : given;
    free(resolved);
    HostSpec setup;
    if (!LoadSpec(dir, &setup, error)) {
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
    p.setup = setup;
    p.stateFd = stateFd;
    p.state = static_cast<SimStateRecord*>(map);
    p.traceFd = traceFd;
    p.pid = getpid();
    p.lockDepth = 0;
    p.machine = Machine();
    p.machine.setup = &p.setup;
    p.machine.state = p.state;
    p.machine.dir = dir;
    p.machine.functions = BuildFunctions(p.setup);
    IndexFunctions(p.machine);
    if (!MapMemory(p.machine, error)) {
        munmap(map, sizeof(SimStateRecord));
        close(stateFd);
        close(traceFd);
        p = Process();
        return false;
    }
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

bool MapMemory(Machine& m, std::string* error) {
    const std::string path = MemoryPath(m.dir);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || static_cast<u64>(info.st_size) != m.state->memoryFileSize) {
        *error = path + " is missing or not the size state.bin says: run `simhost init` again";
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    void* map = mmap(nullptr, m.state->memoryFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        *error = "cannot map " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    m.memory = static_cast<u8*>(map);
    m.memorySize = m.state->memoryFileSize;
    m.memoryFd = fd;
    return true;
}

void UnmapMemory(Machine& m) {
    if (m.memory != nullptr) {
        munmap(m.memory, m.memorySize);
        close(m.memoryFd);
    }
    m.memory = nullptr;
    m.memoryFd = -1;
}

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
        ForgetDevMem(p);
        UnmapMemory(p.machine);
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
    HostSpec setup;
    if (!LoadSpec(dir, &setup, err)) {
        return false;
    }
    for (const DeviceSpec& device : setup.devices) {
        if (!device.eeprom.empty() && !MakeImage(dir + "/" + device.eeprom, device.eepromWords * 2u, err, device.eepromBytes)) {
            return false;
        }
        if (!device.flash.empty() && !MakeImage(dir + "/" + device.flash, device.flashBytes, err, device.flashContent)) {
            return false;
        }
    }
    SimStateRecord record;
    InitialState(setup, &record);
    const std::vector<FunctionInfo> functions = BuildFunctions(setup);
    if (!LayOutMemory(setup, functions, &record, err)) {
        *err = "host.json: " + *err;
        return false;
    }
    // Written in place under the lock, so that a process still mapping the
    // file sees the new host rather than a stale copy.
    const int fd = open(StatePath(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *err = "cannot write " + StatePath(dir) + ": " + strerror(errno);
        return false;
    }
    LockFd(fd, LOCK_EX);
    bool ok = BuildMemoryFile(dir, setup, functions, &record, err);
    ok = ok && ftruncate(fd, sizeof(record)) == 0 && pwrite(fd, &record, sizeof(record), 0) == sizeof(record);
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
        if (err->empty()) {
            *err = "cannot write the state of " + dir + ": " + strerror(errno);
        }
        return false;
    }
    return true;
}

bool CreateHost(const std::string& dir, const HostSpec& setup, std::string* error) {
    std::string ignored;
    std::string* err = error != nullptr ? error : &ignored;
    const std::string text = SpecToJson(setup);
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
    HostSpec setup;
    if (!PresetSpec(preset, &setup)) {
        if (error != nullptr) {
            std::string names;
            for (const auto& name : PresetNames()) {
                names += (names.empty() ? "" : ", ") + name;
            }
            *error = "unknown preset \"" + preset + "\"; presets: " + names;
        }
        return false;
    }
    return CreateHost(dir, setup, error);
}

namespace {

// A host's files opened for reading (or writing) from outside its
// processes, under the host lock for the view's lifetime.
class FileView {
public:
    FileView(const std::string& dir, bool write) {
        if (!LoadSpec(dir, &spec_, &error_)) {
            return;
        }
        fd_ = open(StatePath(dir).c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = "cannot open " + StatePath(dir) + ": " + strerror(errno);
            return;
        }
        LockFd(fd_, write ? LOCK_EX : LOCK_SH);
        void* map = mmap(nullptr, sizeof(SimStateRecord), write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
        struct stat info;
        if (fstat(fd_, &info) != 0 || info.st_size != static_cast<off_t>(sizeof(SimStateRecord)) || map == MAP_FAILED) {
            if (map != MAP_FAILED) {
                munmap(map, sizeof(SimStateRecord));
            }
            error_ = StatePath(dir) + " is not the state of this simulated host version: run `simhost init` again";
            return;
        }
        state_ = static_cast<SimStateRecord*>(map);
        if (state_->magic != kStateMagic || state_->layout != kStateLayout || state_->size != sizeof(SimStateRecord)) {
            error_ = StatePath(dir) + " is not the state of this simulated host version: run `simhost init` again";
            return;
        }
        machine_.setup = &spec_;
        machine_.state = state_;
        machine_.dir = dir;
        machine_.traced = false;
        machine_.functions = BuildFunctions(spec_);
        IndexFunctions(machine_);
        ok_ = MapMemory(machine_, &error_);
    }
    ~FileView() {
        UnmapMemory(machine_);
        if (state_ != nullptr) {
            munmap(state_, sizeof(SimStateRecord));
        }
        if (fd_ >= 0) {
            LockFd(fd_, LOCK_UN);
            close(fd_);
        }
    }
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    Machine& M() { return machine_; }
    const HostSpec& Setup() const { return spec_; }
    SimStateRecord& S() { return *state_; }
    // The function in a slot string, kNoDevice when none.
    u32 Function(const std::string& slot) const {
        for (u32 i = 0; i < spec_.devices.size(); i++) {
            if (spec_.devices[i].slot == slot) {
                return i;
            }
        }
        u16 segment;
        u8 bus, device, function;
        if (!ParseSlot(slot, &segment, &bus, &device, &function)) {
            return kNoDevice;
        }
        return FindFunction(machine_, static_cast<u32>(bus) | static_cast<u32>(device | function << 5) << 8 |
                                          static_cast<u32>(segment & 0xFF) << 24);
    }

private:
    HostSpec spec_;
    std::string error_;
    int fd_ = -1;
    SimStateRecord* state_ = nullptr;
    Machine machine_;
    bool ok_ = false;
};

u16 Get16(const u8* bytes) {
    return static_cast<u16>(bytes[0] | bytes[1] << 8);
}

u32 Get32(const u8* bytes) {
    return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
           static_cast<u32>(bytes[3]) << 24;
}

bool Marked(const SimStateRecord& s, u32 word) {
    for (const SimMark& mark : s.marks) {
        if (mark.inUse && mark.word == (word & 0xFF00FFFFu)) {
            return true;
        }
    }
    return false;
}

// Makes sure the calling process is a process of dir.
void AttachTo(const std::string& dir) {
    char* resolved = realpath(dir.c_str(), nullptr);
    const std::string wanted = resolved != nullptr ? resolved : dir;
    free(resolved);
    Process& p = ProcessRecord();
    if (!p.attached || p.dir != wanted) {
        AttachProcess(dir);
    }
}

}  // namespace

bool ReadState(const std::string& dir, HostState* state) {
    FileView view(dir, false);
    if (!view.Ok()) {
        return false;
    }
    const SimStateRecord& record = view.S();
    Machine& m = view.M();
    *state = HostState();
    state->driverLoaded = record.driver.loaded != 0;
    state->nodePresent = record.driver.nodePresent != 0;
    state->nodeMajor = record.driver.nodeMajor;
    state->nodeMode = record.driver.nodeMode;
    state->referenceCount = record.driver.referenceCount;
    state->clockNs = record.clockNs;
    state->refusedRequests = record.driver.refusedRequests;
    state->refusedAddresses = record.driver.refusedAddresses;
    for (u32 i = 0; i < record.interfaceCount && i < kMaxInterfaces; i++) {
        InterfaceState iface;
        iface.name.assign(record.interfaces[i].name, strnlen(record.interfaces[i].name, kInterfaceNameSize));
        iface.flags = record.interfaces[i].flags;
        state->interfaces.push_back(iface);
    }
    for (u32 i = 0; i < m.functions.size(); i++) {
        DeviceState d;
        d.slot = view.Setup().devices[i].slot;
        d.powered = Powered(m, i);
        d.inUse = Marked(record, m.functions[i].word);
        d.regionsHeld = record.devices[i].regionsHeld;
        const u8* live = ConfigSlot(m, i).live;
        d.command = Get16(live + 4);
        for (u32 b = 0; b < 6; b++) {
            d.bars[b] = Get32(live + 0x10 + 4 * b);
        }
        state->devices.push_back(d);
    }
    for (const SimMark& mark : record.marks) {
        if (mark.inUse) {
            state->marks.push_back(SlotText(mark.word));
        }
    }
    const SimKernelTables& k = KernelTables(m);
    std::vector<DmaBlockState> blocks;
    for (const SimDmaBlock& b : k.dma) {
        if (b.inUse) {
            const u64 offset = static_cast<u64>(b.firstPage) * kPage;
            blocks.push_back({kDmaKernelBase + offset, kDmaPhysicalBase + offset, b.size});
        }
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const DmaBlockState& a, const DmaBlockState& b) { return a.physical < b.physical; });
    state->dmaBlocks = blocks;
    for (const SimMapping& mp : k.mappings) {
        state->mappings += mp.inUse ? 1 : 0;
    }
    for (const SimContext& c : k.contexts) {
        state->interruptContexts += c.inUse ? 1 : 0;
    }
    return true;
}

// Tests read configuration spaces and counts often: these go by the state
// record and one read of memory.bin, without host.json.
bool ReadConfigSpace(const std::string& dir, const std::string& slot, std::vector<uint8_t>* bytes) {
    u16 segment = 0;
    u8 bus = 0, device = 0, function = 0;
    if (!ParseSlot(slot, &segment, &bus, &device, &function)) {
        return false;
    }
    const int fd = open(StatePath(dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    LockFd(fd, LOCK_SH);
    SimStateRecord record;
    bool ok = pread(fd, &record, sizeof(record), 0) == static_cast<ssize_t>(sizeof(record)) &&
              record.magic == kStateMagic && record.layout == kStateLayout && record.size == sizeof(record);
    u32 index = kNoDevice;
    for (u32 i = 0; ok && i < record.deviceCount && i < kMaxDevices; i++) {
        const SimDeviceState& d = record.devices[i];
        if (d.segment == segment && d.bus == bus && d.device == device && d.function == function) {
            index = i;
        }
    }
    ok = ok && index != kNoDevice;
    if (ok) {
        const int memory = open(MemoryPath(dir).c_str(), O_RDONLY | O_CLOEXEC);
        bytes->resize(kConfigSize);
        const off_t at = static_cast<off_t>(record.configOffset + sizeof(SimConfigSlot) * index);
        ok = memory >= 0 && pread(memory, bytes->data(), kConfigSize, at) == static_cast<ssize_t>(kConfigSize);
        if (memory >= 0) {
            close(memory);
        }
    }
    LockFd(fd, LOCK_UN);
    close(fd);
    return ok;
}

uint64_t RequestCount(const std::string& dir, uint32_t request, uint32_t function) {
    SimStateRecord record;
    std::string error;
    if (!ReadRecord(dir, &record, &error) || request < OXA_IOCTL_OS_SERVICES ||
        request - OXA_IOCTL_OS_SERVICES >= kRequestKinds || function >= kRequestFunctions) {
        return 0;
    }
    return record.requestCounts[request - OXA_IOCTL_OS_SERVICES][function];
}

bool ReadPhysicalMemory(const std::string& dir, uint64_t address, uint32_t length, std::vector<uint8_t>* bytes) {
    FileView view(dir, false);
    const u8* at = view.Ok() ? PhysicalBytes(view.M(), address, length) : nullptr;
    if (at == nullptr) {
        return false;
    }
    bytes->assign(at, at + length);
    return true;
}

bool WritePhysicalMemory(const std::string& dir, uint64_t address, const std::vector<uint8_t>& bytes) {
    FileView view(dir, true);
    u8* at = view.Ok() ? PhysicalBytes(view.M(), address, bytes.size()) : nullptr;
    if (at == nullptr) {
        return false;
    }
    memcpy(at, bytes.data(), bytes.size());
    return true;
}

bool ReadRegister(const std::string& dir, const std::string& slot, uint32_t bar, uint32_t offset, uint32_t width,
                  uint32_t* value) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    u32 device = kNoDevice;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        device = m.setup->devices[i].slot == slot ? i : device;
    }
    if (device == kNoDevice || bar >= 6 || m.functions[device].barSize[bar] == 0) {
        return false;
    }
    *value = DeviceRead(m, device, bar, offset, width, true);
    return true;
}

bool WriteRegister(const std::string& dir, const std::string& slot, uint32_t bar, uint32_t offset, uint32_t width,
                   uint32_t value) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    u32 device = kNoDevice;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        device = m.setup->devices[i].slot == slot ? i : device;
    }
    if (device == kNoDevice || bar >= 6 || m.functions[device].barSize[bar] == 0) {
        return false;
    }
    DeviceWrite(m, device, bar, offset, width, value);
    return true;
}

int RaiseInterrupt(const std::string& dir, const std::string& slot) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        if (m.setup->devices[i].slot == slot) {
            return RaiseDeviceInterrupt(m, i);
        }
    }
    return -1;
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

namespace {

std::string Size(u64 size) {
    char text[32];
    if (size >= (1u << 20) && size % (1u << 20) == 0) {
        snprintf(text, sizeof(text), "%llu MB", static_cast<unsigned long long>(size >> 20));
    } else if (size >= 1024 && size % 1024 == 0) {
        snprintf(text, sizeof(text), "%llu KB", static_cast<unsigned long long>(size >> 10));
    } else {
        snprintf(text, sizeof(text), "%llu bytes", static_cast<unsigned long long>(size));
    }
    return text;
}

const char* const Global_CapabilityShowNames[] = {"pm", "msi", "msix", "pcie"};

// The configuration, BARs and live state of one function.
void DescribeFunction(Machine& m, const SimStateRecord& s, u32 i, std::ostringstream& out) {
    const DeviceSpec& d = m.setup->devices[i];
    const FunctionInfo& f = m.functions[i];
    const u8* live = ConfigSlot(m, i).live;
    char line[256];
    snprintf(line, sizeof(line), "    class 0x%06X, header type 0x%02X, command 0x%04X, interrupt line %u pin %u, model %s\n",
             d.classCode, live[0x0E], Get16(live + 4), live[0x3C], live[0x3D], f.model->name);
    out << line;
    for (u32 b = 0; b < 6; b++) {
        if (f.barSize[b] == 0) {
            continue;
        }
        const bool io = (f.bars[b] & 1) != 0;
        const bool wide = b + 1 < 6 && f.barUpper[b + 1];
        snprintf(line, sizeof(line), "    bar%u %s%s 0x%llX, %s\n", b, io ? "i/o" : wide ? "memory64" : "memory32",
                 (!io && (f.bars[b] & 8)) ? " prefetchable" : "", static_cast<unsigned long long>(LiveBarBase(m, i, b)),
                 Size(f.barSize[b]).c_str());
        out << line;
    }
    if (!f.caps.capabilities.empty() || !f.caps.extendedOffsets.empty()) {
        std::string caps = "    capabilities";
        for (size_t c = 0; c < f.caps.capabilities.size(); c++) {
            snprintf(line, sizeof(line), "%s %s at 0x%02X", c == 0 ? "" : ",",
                     Global_CapabilityShowNames[static_cast<int>(f.caps.capabilities[c].kind)], f.caps.offsets[c]);
            caps += line;
        }
        for (size_t e = 0; e < f.caps.extendedOffsets.size(); e++) {
            snprintf(line, sizeof(line), "%s 0x%04X at 0x%03X", e == 0 ? "; extended" : ",",
                     d.extendedCapabilities[e].id, f.caps.extendedOffsets[e]);
            caps += line;
        }
        out << caps << "\n";
    }
    if (f.bridge) {
        snprintf(line, sizeof(line), "    bridge to buses %u-%u", f.secondaryBus, f.subordinateBus);
        out << line;
        if (f.hotPlugSlot) {
            snprintf(line, sizeof(line), ", hot-plug slot %u power %s%s", d.hotPlugSlot.number,
                     s.devices[i].slotPowerOff ? "off" : "on", d.hotPlugSlot.stuck ? " (stuck)" : "");
            out << line;
        }
        out << "\n";
    }
    if (!Powered(m, i)) {
        out << "    absent: a slot above it is powered off\n";
    }
    if (s.devices[i].regionsHeld != 0) {
        out << "    regions held " << s.devices[i].regionsHeld << "\n";
    }
}

}  // namespace

std::string Describe(const std::string& dir) {
    FileView view(dir, false);
    if (!view.Ok()) {
        return view.Error() + "\n";
    }
    const HostSpec& setup = view.Setup();
    const SimStateRecord& s = view.S();
    Machine& m = view.M();
    std::ostringstream out;
    char line[512];
    out << "host " << dir << "\n";
    snprintf(line, sizeof(line), "machine %s, release %s, uid %u, %u cpus, page size %u\n", setup.machine.c_str(),
             setup.release.c_str(), setup.uid, setup.cpus, setup.pageSize);
    out << line;
    snprintf(line, sizeof(line), "driver vkrlinux: %s, major %u, version \"%s\", users %u\n",
             s.driver.loaded ? "loaded" : "not loaded", s.driver.major, setup.driver.version.c_str(),
             s.driver.referenceCount);
    out << line;
    if (s.driver.loaded && setup.driver.procDevicesLine) {
        snprintf(line, sizeof(line), "/proc/devices: \"%3u %s\"\n", s.driver.major,
                 setup.driver.procDevicesName.c_str());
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
    out << "refused requests " << s.driver.refusedRequests << ", refused addresses " << s.driver.refusedAddresses
        << "\n";
    const FirmwareSpec& fw = setup.firmware;
    std::string firmware;
    auto add = [&](const std::string& what) { firmware += (firmware.empty() ? "" : ", ") + what; };
    if (fw.acpi) {
        std::string acpi = "ACPI (RSDT";
        if (fw.mcfgBase != 0) {
            snprintf(line, sizeof(line), ", MCFG base 0x%llX", static_cast<unsigned long long>(fw.mcfgBase));
            acpi += line;
        }
        add(acpi + (fw.asf ? ", ASF!)" : ")"));
    }
    if (fw.smbios) {
        add("SMBIOS");
    }
    if (fw.pir) {
        add("$PIR");
    }
    if (fw.ibft) {
        snprintf(line, sizeof(line), "iBFT at 0x%X (OEM \"%s\")", fw.ibftAddress, fw.ibftOem.c_str());
        add(line);
    }
    if (!setup.physicalMemory.empty()) {
        add(std::to_string(setup.physicalMemory.size()) + " placements");
    }
    out << "firmware: " << (firmware.empty() ? "none" : firmware);
    if (setup.mcfgWindow != 0) {
        snprintf(line, sizeof(line), "; configuration window at 0x%llX", static_cast<unsigned long long>(setup.mcfgWindow));
        out << line;
    }
    out << "\n";
    out << "devices " << setup.devices.size() << "\n";
    for (u32 i = 0; i < setup.devices.size(); i++) {
        const DeviceSpec& d = setup.devices[i];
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
                 Marked(s, m.functions[i].word) ? " in use" : "");
        out << line;
        DescribeFunction(m, s, i, out);
    }
    std::string marks;
    for (const SimMark& mark : s.marks) {
        if (mark.inUse) {
            marks += (marks.empty() ? "" : ", ") + SlotText(mark.word);
        }
    }
    out << "in-use marks: " << (marks.empty() ? "none" : marks) << "\n";
    const SimKernelTables& k = KernelTables(m);
    u32 blocks = 0;
    std::string list;
    for (const SimDmaBlock& b : k.dma) {
        if (b.inUse) {
            blocks++;
            const u64 offset = static_cast<u64>(b.firstPage) * kPage;
            snprintf(line, sizeof(line), "  physical 0x%llX, %u bytes, kernel address 0x%llX\n",
                     static_cast<unsigned long long>(kDmaPhysicalBase + offset), b.size,
                     static_cast<unsigned long long>(kDmaKernelBase + offset));
            list += line;
        }
    }
    out << "dma blocks " << blocks << "\n" << list;
    u32 mappings = 0, contexts = 0;
    for (const SimMapping& mp : k.mappings) {
        mappings += mp.inUse ? 1 : 0;
    }
    for (const SimContext& c : k.contexts) {
        contexts += c.inUse ? 1 : 0;
    }
    out << "mappings " << mappings << ", interrupt contexts " << contexts << "\n";
    return out.str();
}

}  // namespace simhost
