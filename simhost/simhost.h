// The simulated host: a directory that stands for one machine.
//
// A host directory holds host.json (what the machine is: identity, driver,
// devices), state.bin (the live state that every process on the host shares:
// driver, device node, user count, virtual clock, configuration spaces ...),
// the chip images named by host.json and trace.log. Simulated programs find
// it through the environment variable OXA_SIM_HOST; tests build hosts with
// this API and either run simulated programs on them or attach in-process.
//
// Trace lines (trace.log, one event a line, appended in order by every
// process on the host):
//   open PATH fd=N              | open PATH errno=E
//   close fd=N
//   ioctl 0xRRR/F KEY=VALUE ... rc=R     (a driver request and its answer)
//   refused 0xRRR/F REASON               (a malformed request block)
//   run ARG0 ARG1 ...                    (a program started, arguments as given)
//   iface NAME up|down                   (an interface flag change)
//   mmap ... / munmap ...
//   socket fd=N | socket errno=E          (an interface-request socket)
//   netioctl REQUEST NAME KEY=VALUE ... rc=R  (a socket ioctl on interface NAME)
//   exit STATUS PROGRAM[: REASON]         (the end of a program run)
//   fopen PATH mode=M | fopen PATH mode=M errno=E  (a fixed system file)
//   sleep us=N                            (a sleep of the process)
//   itimer interval=S.UUUUUU value=S.UUUUUU rc=R   (the interval timer set)
//   alarm ns=N                            (SIGALRM delivered at virtual time N)
// The whole format of host.json and of these lines is in HOSTFORMAT.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simhost {

struct DeviceSpec {
    std::string slot = "0000:01:00.0";  // SSSS:BB:DD.F
    uint16_t vendor = 0x8086;
    uint16_t device = 0x105E;
    uint16_t subsystemVendor = 0x8086;
    uint16_t subsystem = 0x0000;
    uint8_t revision = 0;
    std::string eeprom;     // image file name inside the host (shared by the functions naming it)
    std::string flash;      // image file name inside the host
    std::string flashChip;  // chip identity of the flash, e.g. "0x1F45"
    std::string interface;  // network interface, e.g. "eth0"; empty for none
    // Sizes of chip images that init creates when the named file is missing
    // (erased: EEPROM words 0xFFFF, flash bytes 0xFF).
    uint32_t eepromWords = 256;
    uint32_t flashBytes = 65536;
    std::string busInfo;       // ethtool bus information; empty: the slot
    bool interfaceUp = true;   // interface flags at start: up and running
};

struct DriverSpec {
    std::string version = "1.1.1.0";  // text the driver reports (fn 9)
    bool loaded = false;               // module loaded at start
    uint32_t major = 250;              // major number given when the module loads
    bool procDevicesLine = true;       // /proc/devices lists the module while loaded
    std::string procDevicesName = "oxa";
    bool insmodFails = false;          // insmod leaves the module unloaded
    int openErrno = 0;                 // when not 0, opening /dev/oxa fails with it
    uint32_t referenceCount = 0;       // users already holding the driver (another instance)
    // /dev/oxa at start: present exactly when the module is loaded (Auto),
    // or present / absent whatever the module's state.
    enum class Node { Auto, Present, Absent } node = Node::Auto;
    uint32_t nodeMajor = 0;  // major of a node present at start; 0: the driver's major
};

struct HostSpec {
    std::string machine = "i686";  // uname machine
    std::string release = "2.6.32-5-686";
    uint32_t uid = 0;
    DriverSpec driver;
    std::vector<DeviceSpec> devices;
    uint32_t pageSize = 4096;
    uint32_t cpus = 4;           // configured processors
    int devmemOpenErrno = 0;     // when not 0, opening /dev/mem fails with it
    bool socketFails = false;    // socket() fails (EMFILE)
    bool setitimerFails = false; // setitimer() fails (EINVAL)
    bool clockFails = false;     // the monotonic clock cannot be read
};

struct InterfaceState {
    std::string name;
    uint32_t flags = 0;  // IFF_UP 0x1, IFF_RUNNING 0x40, ...
};

// Snapshot of the live state for assertions.
struct HostState {
    bool driverLoaded = false;
    bool nodePresent = false;
    uint32_t nodeMajor = 0;
    uint32_t referenceCount = 0;
    uint64_t clockNs = 0;
    uint32_t refusedRequests = 0;
    uint32_t nodeMode = 0;  // permission bits of /dev/oxa
    std::vector<InterfaceState> interfaces;
};

// Makes (or remakes) a host in dir: writes host.json from spec and the
// initial live state. Returns false with a message on failure.
bool CreateHost(const std::string& dir, const HostSpec& spec, std::string* error = nullptr);
// Makes a host from host.json already present in dir (what `simhost init`
// does after writing a preset).
bool InitHostFromJson(const std::string& dir, std::string* error = nullptr);
// Names of the presets `simhost init --preset NAME` knows; the first is the default.
std::vector<std::string> PresetNames();
bool CreateHostFromPreset(const std::string& dir, const std::string& preset, std::string* error = nullptr);

bool ReadState(const std::string& dir, HostState* state);
std::vector<std::string> ReadTrace(const std::string& dir);
void ClearTrace(const std::string& dir);
// Human-readable description of a host (what `simhost show` prints).
std::string Describe(const std::string& dir);

// In-process use: makes the calling process a fresh process of the host in
// dir, as if it had just started with OXA_SIM_HOST=dir (descriptors, mappings
// and the interval timer of an earlier attachment are forgotten).
void AttachProcess(const std::string& dir);

}  // namespace simhost
