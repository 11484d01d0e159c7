// Inside the simulated host: the shared state record and the layout of
// memory.bin, what a process derives from host.json (its functions, built),
// the process's view of its host, the lock and the trace, and the entry
// points of the models (the driver, the configuration spaces, physical and
// kernel memory, the firmware, the programs, the network interfaces, the
// clock) that the seam functions of platform_sim.cpp call.
#pragma once

#include "simhost.h"

#include "access/src/oxatypes.h"

#include <cstddef>
#include <string>
#include <sys/time.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace simhost {

// ---- state.bin: the live state every process of the host shares ----
//
// 32-bit and 64-bit processes map the same file, so the record has fixed-
// width fields only, no pointers, padding spelled out, and its size checked
// below in both builds. Every access holds the host lock (in lock.bin).
// The bulk of the machine (physical memory, configuration spaces, the
// driver's tables, the device models' registers) lives in memory.bin, laid
// out as the record's memory fields say.

constexpr u32 kStateMagic = 0x4853584Fu;  // "OXSH"
constexpr u32 kStateLayout = 4;           // bump when the record changes
constexpr u32 kMaxDevices = 64;
constexpr u32 kMaxInterfaces = 128;
constexpr u32 kInterfaceNameSize = 16;  // IFNAMSIZ
constexpr u32 kNoDevice = 0xFFFFFFFFu;
constexpr u32 kMaxMarks = 128;
constexpr u32 kMaxRegions = 32;
constexpr u32 kRequestKinds = 4;       // 0x801 to 0x804
constexpr u32 kRequestFunctions = 64;  // function numbers counted: 0-63

// The kernel driver vkrlinux and its device node.
struct SimDriverState {
    u32 loaded;       // module loaded
    u32 major;        // major number the loaded module registered
    u32 nodePresent;  // /dev/oxa exists
    u32 nodeMajor;    // its major number
    u32 nodeMinor;
    u32 nodeMode;          // its permission bits
    u32 referenceCount;    // users of the driver (0x804 fns 5, 6, 7); lives with the module
    u32 debugPrint;        // the driver's own debug output (0x801 fn 54)
    u32 refusedRequests;   // malformed request blocks refused
    u32 refusedAddresses;  // well-formed requests on memory the driver never issued
};

// A PCI function of the host; its configuration space and registers are in
// memory.bin.
struct SimDeviceState {
    u16 segment;
    u8 bus;
    u8 device;
    u8 function;
    u8 Pad0[3];
    u32 regionsHeld;   // 0x804/3 granted and not released; the module's, gone with it
    u32 slotPowerOff;  // bridges with a hot-plug slot: the slot's power is off
    u32 modelSize;     // bytes of its device model's state record
    u32 Pad1;
    u64 modelOffset;  // where that record is in memory.bin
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

// An in-use mark (0x804 fns 1, 2): the first word of a device location
// without its byte 2 (bus, device/function, segment).
struct SimMark {
    u32 inUse;
    u32 word;
};

// A stretch of physical memory that memory.bin backs.
struct SimMemoryRegion {
    u64 physical;
    u64 length;
    u64 fileOffset;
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
    SimMark marks[kMaxMarks];
    u64 requestCounts[kRequestKinds][kRequestFunctions];  // well-formed requests, by request and function
    // memory.bin
    u64 memoryFileSize;
    u64 configOffset;  // kMaxDevices configuration slots (SimConfigSlot)
    u64 kernelOffset;  // SimKernelTables
    u64 onesOffset;    // a page of 0xFF bytes (absent functions in a mapped configuration window)
    u64 dmaOffset;     // the DMA arena
    u32 regionCount;   // passive physical memory: low memory, firmware areas, placements
    u32 Pad1;
    SimMemoryRegion regions[kMaxRegions];
    u64 hostJsonDigest;  // of the host.json the state was made from (LoadSpec)
    u64 eventsOffset;    // SimEventList
};
static_assert(offsetof(SimStateRecord, clockNs) == 16, "state.bin: clock");
static_assert(offsetof(SimStateRecord, devices) == 72, "state.bin: devices");
static_assert(offsetof(SimStateRecord, interfaces) == 2120, "state.bin: interfaces");
static_assert(offsetof(SimStateRecord, marks) == 5192, "state.bin: marks");
static_assert(offsetof(SimStateRecord, requestCounts) == 6216, "state.bin: request counts");
static_assert(sizeof(SimStateRecord) == 9096, "state.bin is the same file for 32-bit and 64-bit processes");

// The clock of a freshly made host: one second, so that a time stamp of 0
// can only mean a clock that could not be read.
constexpr u64 kInitialClockNs = 1000000000ull;

// ---- memory.bin ----

constexpr u64 kPage = 4096;  // the granule of memory.bin and of the simulation's own mappings
constexpr u32 kConfigSize = 4096;
// A function's configuration slot: the live bytes, the reset defaults, the
// writable bits and the write-1-to-clear bits, one page each.
struct SimConfigSlot {
    u8 live[kConfigSize];
    u8 defaults[kConfigSize];
    u8 writable[kConfigSize];
    u8 clearOnWrite[kConfigSize];
};
static_assert(sizeof(SimConfigSlot) == 4 * kPage, "configuration slot");

// Physical memory the host has besides its device windows.
constexpr u64 kLowMemorySize = 0x100000;       // 0 to 1 MB: RAM and the legacy area 0xA0000-0xFFFFF
constexpr u64 kFirmwareHighBase = 0x7FEF0000;  // the ACPI tables the firmware leaves at the top of RAM
constexpr u64 kFirmwareHighSize = 0x10000;
constexpr u64 kDmaPhysicalBase = 0x10000000;  // the DMA arena the driver allocates from
constexpr u64 kDmaArenaSize = 64ull << 20;
constexpr u32 kDmaPages = static_cast<u32>(kDmaArenaSize / kPage);
constexpr u32 kMaxDmaSize = 0x20000;  // the driver's largest block
constexpr u32 kMaxDmaBlocks = 4096;
constexpr u32 kMaxMappings = 1024;
constexpr u32 kMaxContexts = 64;
constexpr u64 kMcfgWindowSize = 256ull << 20;  // buses 0-255, 1 MB each

// Kernel addresses of the simulated driver, never dereferenceable by the
// process: DMA blocks are its linear map of the arena, mappings (0x801/25)
// take token space. The tables keep offsets, so that 32-bit and 64-bit
// processes see the same memory each at its own addresses.
// The driver's handles of functions (0x804/3) are its own too.
#if OXA_64BIT_BUILD
constexpr OXA_UPTR kDeviceHandleBase = 0xFFFF888000100000ull;
constexpr OXA_UPTR kDmaKernelBase = 0xFFFF888010000000ull;
constexpr OXA_UPTR kTokenBase = 0xFFFFC90000000000ull;
constexpr OXA_UPTR kTokenSpace = 0x100000000ull;
#else
// A 32-bit process could have its own memory there: attaching keeps
// 0xC6000000-0xEFFFFFFF unmapped, so that dereferencing one faults.
constexpr OXA_UPTR kDeviceHandleBase = 0xC6000000u;
constexpr OXA_UPTR kDmaKernelBase = 0xC8000000u;
constexpr OXA_UPTR kTokenBase = 0xD0000000u;
constexpr OXA_UPTR kTokenSpace = 0x20000000u;
#endif

struct SimDmaBlock {
    u32 inUse;
    u32 firstPage;  // in the arena
    u32 pages;
    u32 size;  // bytes asked for: the bounds of every access
};

struct SimMapping {
    u32 inUse;
    u32 Pad0;
    u64 physical;  // what was asked for
    u64 length;
    u64 tokenOffset;  // the mapped address less kTokenBase (page offset included)
};

// A kernel context registered for interrupts (0x803/1).
struct SimContext {
    u32 inUse;
    u32 device;  // the function whose interrupt flags it, kNoDevice: any on its line
    u32 line;    // interrupt line from the context
    u32 Pad0;
    u64 physical;
};

struct SimKernelTables {
    u8 dmaPageMap[kDmaPages / 8];  // bit set: page in use
    SimDmaBlock dma[kMaxDmaBlocks];
    SimMapping mappings[kMaxMappings];
    SimContext contexts[kMaxContexts];
};
static_assert(sizeof(SimKernelTables) == 2048 + 16 * kMaxDmaBlocks + 32 * kMaxMappings + 24 * kMaxContexts,
              "kernel tables have one layout in both builds");

// The host's timed events (events.cpp): one list in memory.bin for every
// process of the host, kept unsorted with the earliest time at hand, so
// that a wait or a request that passes no event costs one comparison. A
// frame an event carries (an injection, a delayed frame) has a slot of its
// own.
constexpr u32 kMaxEvents = 256;
constexpr u32 kEventFrames = 16;
constexpr u32 kEventFrameBytes = 16384 + 64;
enum SimEventKind : u32 {
    kEventNone = 0,
#define SIMHOST_EVENT_KIND(kind, what, meaning) kEvent##kind,
    SIMHOST_EVENTS(SIMHOST_EVENT_KIND)
#undef SIMHOST_EVENT_KIND
};
struct SimEvent {
    u64 atNs;
    u64 order;  // events due at one time happen in the order they were listed
    u32 kind;   // kEventNone: a free row
    u32 device;
    // flap: down ms, times, period ms; knob: its index in the model's
    // knob record, its value; inject, deliver: the frame's slot
    u32 a;
    u32 b;
    u32 c;
    u32 Pad0;
};
struct SimEventFrame {
    u32 inUse;
    u32 length;
    u8 bytes[kEventFrameBytes];
};
struct SimEventList {
    u64 nextNs;  // the earliest row's time; meaningful while count > 0
    u64 order;
    u32 count;
    u32 Pad0;
    SimEvent rows[kMaxEvents];
    SimEventFrame frames[kEventFrames];
};
static_assert(sizeof(SimEvent) == 40 && sizeof(SimEventFrame) % 8 == 0 &&
                  sizeof(SimEventList) == 24 + 40 * kMaxEvents + sizeof(SimEventFrame) * kEventFrames,
              "the event list has one layout in both builds");

// ---- lock.bin: the host lock and the trace lines not yet in trace.log ----
//
// A driver request must cost about what a real one does, one system call,
// so the lock is a word in memory every process of the host maps: taken
// and given back with an atomic exchange when nobody waits, and with a
// futex wait and wake when someone does. The word holds the holder's
// process id, so a waiter can see that the holder died with the lock and
// take it over. 32-bit and 64-bit processes share the file: fixed-width
// fields only.
//
// Trace lines are gathered here under the lock, in the order the processes
// made them, and written to trace.log when the buffer fills, when a process
// ends or starts a program, and before the trace is read; lines of a
// process that was killed stay here for the next writer.
//
// Repeats are folded, so that a trace stays small whatever a poll does. A
// line that the same process makes again right after itself is written
// once, with its count: "LINE [xN]" (N the times it came, 2 or more). A
// group of 2 to kMaxFoldLines lines in a row that comes again and again (a
// poll: its status reads, register writes and delay, however many lines a
// round takes) is written as it is for its first FoldAfterRounds(K) rounds,
// and its further repeats as the group once more with their count on its
// last line: "LINE [xN/K]", the K lines ending with LINE came N times more.
//
// The lines written last are kept to find such groups: their text, a hash
// of each, and for each hash where the line came last, so that a line that
// came before names the distance back as a group size to try; a size stays
// tried while every line equals the one that far back.
constexpr u32 kLockMagic = 0x4B4C584Fu;  // "OXLK"
constexpr u32 kLockLayout = 3;
constexpr u32 kLockWaiters = 0x80000000u;  // in the lock word: someone sleeps on it
constexpr u32 kMaxTraceLine = 1024;
constexpr u32 kTraceBufferSize = 60 * 1024;
constexpr u32 kMaxFoldLines = 1024;
constexpr u32 kFoldAfter = 32;              // rounds of a two-line group written as they are
constexpr u32 kFoldTextBytes = 128 * 1024;  // text of the lines kept
constexpr u32 kFoldHashSlots = 2048;
constexpr u32 kFoldSizes = 8;  // group sizes tried at once
constexpr u32 kFoldChain = 4;  // earlier places of a line that name a size

// A group's first rounds, written as they are: 2 * kFoldAfter lines, and
// at least two rounds.
constexpr u32 FoldAfterRounds(u32 lines) {
    return (2 * kFoldAfter + lines - 1) / lines < 2 ? 2 : (2 * kFoldAfter + lines - 1) / lines;
}

// A line kept: its hash, where its text is (a position in recentText that
// only grows), where the line of the same hash came before it.
struct SimRecentLine {
    u64 hash;
    u64 textAt;
    u64 before;  // its sequence number + 1, 0: none
    u32 length;
    u32 Pad0;
};

struct SimFoldSize {
    u32 lines;  // the group size tried
    u32 run;    // lines in a row that equalled the one that far back
};

struct SimLockFile {
    u32 magic;
    u32 layout;
    u32 size;
    u32 lock;          // 0 free, else the holder's process id | kLockWaiters
    u32 pendingBytes;  // of pending[]
    u32 process;       // whose lines the fields below follow
    // The last line, held back to count its repeats.
    u32 heldLength;   // with its newline; 0: none
    u32 heldRepeats;  // times it came after its first
    char held[kMaxTraceLine];
    // The last lines written (a held line with its count is one), by
    // sequence number: recentFirst up to recentEnd.
    u64 recentFirst;
    u64 recentEnd;
    u64 textEnd;    // where the next line's text goes in recentText
    u32 sizeCount;  // of sizes[]
    u32 Pad0;
    SimFoldSize sizes[kFoldSizes];
    // A group being counted: the last groupLines of the recent lines.
    u32 groupLines;    // 0: none
    u32 groupRepeats;  // whole repeats counted
    u32 groupMatched;  // lines of the next repeat seen so far
    u32 Pad1;
    u64 lastSeen[kFoldHashSlots];         // by hash: the sequence number + 1 of its last line, 0: none
    SimRecentLine recent[kMaxFoldLines];  // by sequence number modulo kMaxFoldLines
    char recentText[kFoldTextBytes];
    char pending[kTraceBufferSize];
};
static_assert(sizeof(SimLockFile) == 32 + kMaxTraceLine + 32 + 8 * kFoldSizes + 16 + 8 * kFoldHashSlots +
                                         32 * kMaxFoldLines + kFoldTextBytes + kTraceBufferSize,
              "lock.bin has one layout in both builds");
static_assert(offsetof(SimLockFile, lastSeen) % 8 == 0 && offsetof(SimLockFile, recent) % 8 == 0,
              "lock.bin's 64-bit fields are aligned alike in both builds");

// ---- what a process derives from host.json ----

constexpr u32 kNoBar = 6;

// The windows of a physical function's virtual functions, decoded while its
// SR-IOV capability has VF enable (control bit 0) and VF memory space (bit
// 3) set: NumVFs of them (at most the capability's total VFs and
// kMaxVfsPerFunction). VF n's 16 KB register window starts at VF base 0 +
// n * S and its 16 KB MSI-X window at VF base 3 + 2 * n * S, S = max(system
// page size * 4 KB, 16 KB). A model sees them as bar kVfBar + 2n (the
// registers) and kVfBar + 2n + 1 (the MSI-X table) of the PF.
constexpr u32 kVfBar = 8;
static_assert(kVfBar == 8, "VfBar in simhost.h");
constexpr u64 kVfWindowSize = 0x4000;
constexpr u32 kMaxVfsPerFunction = 64;
constexpr u32 kSriovId = 0x10;
inline bool IsVfBar(u32 bar) {
    return bar >= kVfBar && bar < kVfBar + 2 * kMaxVfsPerFunction;
}
inline u32 VfOfBar(u32 bar) {
    return (bar - kVfBar) / 2;
}
inline bool IsVfMsixBar(u32 bar) {
    return IsVfBar(bar) && (bar - kVfBar) % 2 == 1;
}
// "bar0", "vf3", "vf3-msix": a window in trace lines.
std::string BarText(u32 bar);

struct DeviceModel;

// Where a function's capabilities go: the standard list (with the PCI
// Express capability a hot-plug slot adds when none is listed) and the
// extended list. False with the reason when they do not fit.
struct CapabilityLayout {
    std::vector<CapabilitySpec> capabilities;
    std::vector<u32> offsets;
    std::vector<u32> extendedOffsets;
};
bool LayOutCapabilities(const DeviceSpec& device, CapabilityLayout* layout, std::string* error);
bool IsBridgeClass(u32 classCode);

// A function as the host built it (BAR addresses assigned, capabilities placed).
struct FunctionInfo {
    u16 segment = 0;
    u8 bus = 0;
    u8 devfn = 0;            // device | function << 5, as in a device location
    u32 word = 0;            // first word of its device location (byte 2 zero)
    bool bridge = false;     // header type 1
    u32 bars[6] = {};        // BAR registers at reset
    u64 barSize[6] = {};     // window sizes; 0: not implemented, or the upper half of a 64-bit BAR
    bool barUpper[6] = {};   // the upper half of the previous BAR
    u32 windowBar = kNoBar;  // the first memory BAR: the register window of dwords 38/39
    u32 pcieCap = 0;         // offset of the PCI Express capability, 0 for none
    CapabilityLayout caps;
    bool hotPlugSlot = false;
    u8 secondaryBus = 0;
    u8 subordinateBus = 0;
    std::vector<u32> bridgesAbove;  // bridges with a hot-plug slot over its bus
    const DeviceModel* model = nullptr;
    u32 sriovCap = 0;   // offset of the SR-IOV capability, 0 for none
    u32 vfRecords = 0;  // VFs the function can have: total VFs, at most kMaxVfsPerFunction
};

// The machine a piece of the simulation works on: the setup, the shared
// state and memory.bin. The process has one; making a host builds one for
// the new files.
struct Machine {
    const HostSpec* setup = nullptr;
    SimStateRecord* state = nullptr;
    u8* memory = nullptr;  // memory.bin mapped shared
    u64 memorySize = 0;
    int memoryFd = -1;
    std::vector<FunctionInfo> functions;
    std::unordered_map<u32, u32> byLocation;  // location word (byte 2 zero) -> function
    std::string dir;
    bool traced = true;  // false while a host is being made
    // Numbers a process's attachments, 0 for a machine outside any: within
    // one attachment the host's files stay the files they were, so a model
    // need not look at a chip image's file again on every access.
    u64 attachment = 0;
    // Bit (segment & 0xFF) << 8 | bus set: some function is on that bus. A
    // bus scan asks about every location; most have no bus at all. Empty
    // for a machine outside a process (every location is looked up).
    std::vector<u64> busesInUse;
    // The function whose hand-clocked part this process holds selected
    // (kNoDevice: none), and for the access in progress whether it moved
    // those pins or only data through a chip's window: such requests leave
    // no line of their own (ModelContext::PinsSelected, ChipData).
    u32 pinsSelected = kNoDevice;
    bool pinWrite = false;
    bool chipData = false;
};

// The buses with functions, for Machine::busesInUse.
void IndexBuses(Machine& m);
// False when no function can be at the location word (byte 2 ignored).
inline bool BusInUse(const Machine& m, u32 word) {
    if (m.busesInUse.empty()) {
        return true;
    }
    const u32 bus = (word & 0xFF) | (word >> 24) << 8;
    return (m.busesInUse[bus / 64] >> (bus % 64) & 1) != 0;
}

// Functions of setup as built: BAR addresses, capability offsets, bridges.
std::vector<FunctionInfo> BuildFunctions(const HostSpec& setup);
// Fills byLocation and the bridges over each function.
void IndexFunctions(Machine& m);
// memory.bin of m's state and directory, mapped shared. False with the reason.
bool MapMemory(Machine& m, std::string* error);
void UnmapMemory(Machine& m);

// ---- host.json ----

bool SpecFromJson(const std::string& text, HostSpec* setup, std::string* error);
std::string SpecToJson(const HostSpec& setup);
// With digest, also the digest of the text read (what the state record
// keeps of the host.json it was made from).
bool LoadSpec(const std::string& dir, HostSpec* setup, std::string* error, u64* digest = nullptr);
// What a program on a host whose host.json changed since init is told:
// the file, and the command that remakes the host from it.
std::string HostJsonChanged(const std::string& dir);
// "SSSS:BB:DD.F" in hex.
bool ParseSlot(const std::string& slot, u16* segment, u8* bus, u8* device, u8* function);
bool PresetSpec(const std::string& name, HostSpec* setup);
// "SSSS:BB:DD.F" of a location word.
std::string SlotText(u32 word);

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

// A mapping of /dev/mem in this process.
struct DevMemRange {
    OXA_UPTR address;  // what the caller got
    u64 length;        // what it asked for
    u64 physical;      // the physical address at address
    void* realBase;    // the whole mapping, page-aligned
    size_t realLength;
};

// A function of the attached process run when the clock passes atNs.
struct ClockHook {
    u64 atNs;
    u64 order;  // hooks due at one time run in the order they were added
    void (*function)(void*);
    void* context;
};

struct Process {
    bool attached = false;
    std::string dir;
    HostSpec setup;
    Machine machine;
    std::vector<DevMemRange> devmem;
    int stateFd = -1;
    SimStateRecord* state = nullptr;
    SimLockFile* lock = nullptr;  // lock.bin mapped shared
    int traceFd = -1;
    u32 pid = 0;  // known once, and again in a child after fork
    int lockDepth = 0;
    Descriptor fds[kMaxFds] = {};
    IntervalTimer timer = {};
    void (*alarmHandler)(int) = nullptr;
    bool inAlarm = false;
    // The test's in-process hooks on the virtual clock, by time (ClockHook).
    std::vector<ClockHook> hooks;
    bool inHook = false;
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

// Adds one line to the trace (under the host lock; see lock.bin above).
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a line made already (without its newline): the driver's
// request lines, made without a format.
void TraceMade(const char* text, u32 length);
// Writes the trace lines gathered so far to trace.log: before a program
// starts, so that the file is whole for anyone who reads it meanwhile.
void FlushTrace();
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
int RunProgram(const char* const* argv, bool discardOutput);

// The clock: advances virtual time by the process's delay or sleep and
// delivers the SIGALRMs that fall into it.
void AdvanceClock(u64 microseconds);
// The same in nanoseconds (the driver's request cost).
void AdvanceClockNs(u64 nanoseconds);
u64 ClockNs();
int SetIntervalTimer(const struct itimerval* value);

// ---- the event list (events.cpp) ----

struct Machine;
SimEventList& EventList(Machine& m);
// Nanoseconds from now until the earliest event, ~0 for none.
u64 NextEventIn(Machine& m, u64 nowNs);
// Every event due at the clock's time now, in time order (and those they
// put on the list for now).
void RunDueEvents(Machine& m);
// Puts an event on the list; false, with the reason, when it cannot be.
bool PostEvent(Machine& m, u64 atNs, u32 kind, u32 device, u32 a, u32 b, u32 c, const std::vector<u8>* frame,
               std::string* error);
// The event kind named what (kEventNone: none).
u32 EventKindOf(const std::string& what);
// The index of a knob in a model's knob record, by its host.json key;
// false when the function's model has no such knob.
bool EventKnobIndex(Machine& m, u32 device, const std::string& key, u32* index);
// A row of the setup's events as the list keeps it.
bool PostEventSpec(Machine& m, u64 atNs, const EventSpec& event, std::string* error);
// Making a host: the list empty, then the setup's events and link flaps.
void InitEventList(Machine& m);

// ---- PCI configuration space (pci.cpp) ----

SimConfigSlot& ConfigSlot(Machine& m, u32 device);
// Making a host: every function's reset defaults, writable and
// write-1-to-clear bits, and its live space set to the defaults.
void BuildConfigSpaces(Machine& m);
// The function at a location word (byte 2 ignored), or kNoDevice.
u32 FindFunction(const Machine& m, u32 word);
// Present on the bus: no hot-plug slot above it is powered off.
bool Powered(const Machine& m, u32 device);
// Configuration access of a present function, with the registers'
// behaviour. Value bytes sit in their dword positions; enables: bit n
// writes byte n.
u32 ConfigRead(Machine& m, u32 device, u32 dword);
void ConfigWrite(Machine& m, u32 device, u32 dword, u8 enables, u32 value);
u16 LiveCommand(Machine& m, u32 device);
// The live base of a BAR (both halves of a 64-bit BAR).
u64 LiveBarBase(Machine& m, u32 device, u32 bar);
// The function, BAR and offset that decode [physical, physical + length):
// present, powered, memory decoding enabled (decoding false: whatever the
// power and the command register). False when none does.
bool DecodeMemory(Machine& m, u64 physical, u64 length, u32* device, u32* bar, u64* offset, bool decoding = true);
bool DecodePort(Machine& m, u32 port, u32 width, u32* device, u32* bar, u64* offset);
// The virtual functions a function has enabled now (0 when its SR-IOV
// capability does not enable them) and where their windows start.
struct VfWindows {
    u32 count = 0;
    u64 registers = 0;  // VF 0's register window (VF base 0)
    u64 msix = 0;       // VF 0's MSI-X window (VF base 3)
    u64 stride = 0;     // S
};
VfWindows EnabledVfs(Machine& m, u32 device);
// The memory-mapped configuration window: location word and byte offset.
bool DecodeMcfg(const Machine& m, u64 physical, u64 length, u32* word, u32* offset);

// ---- physical memory and the driver's kernel memory (memory.cpp) ----

// Making a host: the regions of passive memory and where memory.bin keeps
// everything. False with the reason when the setup does not fit.
bool LayOutMemory(const HostSpec& setup, const std::vector<FunctionInfo>& functions, SimStateRecord* state,
                  std::string* error);
// Passive memory at [physical, physical + length): low memory, firmware
// areas, placements and the DMA arena. nullptr when it is not all there.
u8* PhysicalBytes(Machine& m, u64 physical, u64 length);
SimKernelTables& KernelTables(Machine& m);
// rmmod: the driver's blocks, mappings and interrupt contexts go with it.
void ForgetKernelMemory(Machine& m);

// DMA blocks (zero-filled). 0 when the block cannot be had.
OXA_UPTR AllocateDma(Machine& m, u64 size, u32 alignment, u64* physical);
// False when address is not the start of a live block.
bool FindDma(Machine& m, OXA_UPTR address, u64* physical, u32* size);
bool FreeDma(Machine& m, OXA_UPTR address, u64* physical, u32* size);

// What a kernel address (or a process's /dev/mem alias of passive memory or
// of a register window) names, for length bytes.
struct KernelTarget {
    // None: not an address the driver issued (or beyond its bounds);
    // Unclaimed: issued, but nothing decodes there now.
    enum Kind { None, Memory, Registers, Config, Unclaimed } kind = None;
    u8* bytes = nullptr;  // Memory
    u64 physical = 0;
    u32 device = kNoDevice;  // Registers, Config (kNoDevice: an absent function)
    u32 bar = 0;             // Registers
    u64 offset = 0;          // Registers: in the window; Config: in the space
    u32 word = 0;            // Config: the location word
    std::string reason;      // None: why
};
KernelTarget ResolveKernel(Machine& m, OXA_UPTR address, u64 length);
// The physical address behind a kernel address, 0 when none.
u64 KernelToPhysical(Machine& m, OXA_UPTR address);

// Mappings of the driver (0x801/25, 26): 0 and the mapped address, or a
// non-zero result.
u32 MapPhysical(Machine& m, u64 physical, u64 length, OXA_UPTR* mapped, std::string* what);
u32 UnmapPhysical(Machine& m, OXA_UPTR mapped);

// /dev/mem of this process.
void* DevMemMap(size_t length, int protection, int flags, u64 offset, int* error, std::string* what);
int DevMemUnmap(void* address, size_t length);
void ForgetDevMem(Process& p);
// MMIO through a /dev/mem mapping: false when address is in none.
bool DevMemRead(OXA_UPTR address, u32 width, u32* value, std::string* what);
bool DevMemWrite(OXA_UPTR address, u32 width, u32 value, std::string* what);

// ---- firmware (firmware.cpp) ----

// The tables the firmware leaves in physical memory, as byte runs.
std::vector<ByteRun> FirmwareTables(const HostSpec& setup);

}  // namespace simhost
