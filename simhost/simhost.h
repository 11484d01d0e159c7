// The simulated host: a directory that stands for one machine.
//
// A host directory holds host.json (what the machine is: identity, driver,
// firmware, PCI functions), state.bin (the live state that every process on
// the host shares: driver, device node, user count, virtual clock, in-use
// marks ...), memory.bin (physical memory, the functions' configuration
// spaces, the driver's DMA blocks and mappings, the device models'
// registers), the chip images named by host.json, lock.bin (the host lock
// and the trace lines not yet written out) and trace.log. Simulated
// programs find it through the environment variable OXA_SIM_HOST; tests
// build hosts with this API and either run simulated programs on them or
// attach in-process.
//
// trace.log holds one event a line, in order, from every process on the
// host; lines are gathered in lock.bin and written out when a process ends
// or starts a program, when the buffer fills and whenever ReadTrace reads
// them, and a process's repeats are folded into counted lines. The format
// of host.json and of the trace lines is in simhost/README.md.
#pragma once

#include "simhost/knobs.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace simhost {

// A run of bytes at an address: raw configuration bytes (address = byte
// offset in the configuration space) or bytes of physical memory.
struct ByteRun {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
};

// A base address register as the function presents it at reset.
//   value: the register's reset value, base address | type bits: bit 0 set
//          for I/O; for memory, bits 2:1 = 2 make a 64-bit BAR whose upper
//          half is the next register (whose value is the upper address
//          bits), bit 3 prefetchable.
//   size:  the window's size, a power of two (memory at least 16 bytes, I/O
//          at least 4); 0: as large as the base's alignment allows, at most
//          128 KB (memory) or 32 bytes (I/O).
// A register with value 0 and size 0 is not implemented (reads 0, ignores
// writes). A register with a size but no base address gets one from the
// host, as the firmware would assign it.
struct BarSpec {
    uint32_t value = 0;
    uint64_t size = 0;
};

enum class CapabilityKind { PowerManagement, Msi, MsiX, PciExpress };
// Device/port type of a PCI Express capability (its register value).
enum class PciePort : uint8_t { Endpoint = 0, RootPort = 4, UpstreamPort = 5, DownstreamPort = 6 };

// A capability of the standard list (status bit 4, pointer at 0x34).
struct CapabilitySpec {
    CapabilityKind kind = CapabilityKind::PowerManagement;
    uint32_t offset = 0;     // 0: after the previous one (the first at 0x40); 4-aligned
    uint32_t vectors = 1;    // MSI: messages asked for (1-32, a power of two)
    uint32_t tableSize = 1;  // MSI-X: table entries (1-2048)
    uint32_t tableBar = 0;   // MSI-X: BAR index (0-5) and 8-aligned offset of the table
    uint32_t tableOffset = 0;
    uint32_t pbaBar = 0;  // MSI-X: ... and of the pending-bit array
    uint32_t pbaOffset = 0x800;
    PciePort port = PciePort::Endpoint;  // PCI Express: device/port type
    // PCI Express: capability version 2 (0x3C bytes) or 1 (0x14 bytes for an
    // endpoint, 0x24 with the slot and root registers of a port).
    uint32_t version = 2;
};

// A capability of the extended list (from 0x100): its header, then
// plain storage.
struct ExtendedCapabilitySpec {
    uint16_t id = 0x0001;
    uint8_t version = 1;
    uint32_t length = 8;  // bytes, the 4-byte header included
    uint32_t offset = 0;  // 0: after the previous one (the first at 0x100); 4-aligned
    // SR-IOV (id 0x10): control +0x08 (bits 0, 3 and 4 writable), total
    // VFs +0x0C bits 31-16, NumVFs +0x10, first-VF offset and stride +0x14,
    // supported page sizes +0x1C, system page size +0x20, VF base
    // addresses +0x24-+0x38; the rest of the capability plain storage.
    uint32_t totalVfs = 7;
    uint32_t vfOffset = 128;
    uint32_t vfStride = 2;
};

// The hot-plug slot of a PCI Express bridge (downstream or root port):
// the slot registers of its PCI Express capability. Writing 1 to the power
// controller control bit (slot control bit 10) powers the slot off: the
// functions on the bridge's buses then read as absent, and when power
// returns their configuration spaces and device models are as at reset.
struct HotPlugSlotSpec {
    bool present = false;         // the bridge has a slot
    bool powerController = true;  // slot capabilities bit 1
    bool powerIndicator = true;   // bit 4
    bool hotPlugCapable = true;   // bit 6
    uint32_t number = 0;          // physical slot number, bits 31-19 (0-8191)
    bool cardPresent = true;      // slot status bit 6 (presence detect state)
    bool stuck = false;           // the power controller ignores its control bit
};

enum class Choice : uint8_t { Auto, Yes, No };

// Fault knobs of the gigabit controller model ("gigabit_faults"): each makes
// the controller misbehave the way a stuck part or busy firmware does. The
// rows are in knobs.h.
struct GigabitFaultSpec {
#define SIMHOST_KNOB_FIELD(member, key, kind, value, meaning) knob::kind member = value;
    SIMHOST_GIGABIT_KNOBS(SIMHOST_KNOB_FIELD)
#undef SIMHOST_KNOB_FIELD
};

// Fault knobs of the 10/100 controller model ("sena_faults"); the rows are
// in knobs.h.
struct SenaFaultSpec {
#define SIMHOST_KNOB_FIELD(member, key, kind, value, meaning) knob::kind member = value;
    SIMHOST_SENA_KNOBS(SIMHOST_KNOB_FIELD)
#undef SIMHOST_KNOB_FIELD
};

// Fault knobs of the 10-gigabit controller model ("tengig_faults"); the
// rows are in knobs.h.
struct TengigFaultSpec {
#define SIMHOST_KNOB_FIELD(member, key, kind, value, meaning) knob::kind member = value;
    SIMHOST_TENGIG_KNOBS(SIMHOST_KNOB_FIELD)
#undef SIMHOST_KNOB_FIELD
};

// Fault knobs of the Pesk cluster controller model ("pesk_faults"); the
// rows are in knobs.h.
struct PeskFaultSpec {
#define SIMHOST_KNOB_FIELD(member, key, kind, value, meaning) knob::kind member = value;
    SIMHOST_PESK_KNOBS(SIMHOST_KNOB_FIELD)
#undef SIMHOST_KNOB_FIELD
};

// Fault knobs of the first 10-gigabit controller model ("doro_faults"); the
// rows are in knobs.h.
struct DoroFaultSpec {
#define SIMHOST_KNOB_FIELD(member, key, kind, value, meaning) knob::kind member = value;
    SIMHOST_DORO_KNOBS(SIMHOST_KNOB_FIELD)
#undef SIMHOST_KNOB_FIELD
};

// The 10-gigabit port's PHY and module ("tengig_port"); the rows are in
// knobs.h.
struct TengigPortSpec {
#define SIMHOST_KNOB_FIELD(member, key, kind, value, meaning) knob::kind member = value;
    SIMHOST_TENGIG_PORT(SIMHOST_KNOB_FIELD)
#undef SIMHOST_KNOB_FIELD
};

// A register's value at power-up and after every global reset, as the
// board's straps and the NVM load leave it ("register_power_up").
struct RegisterValue {
    uint32_t offset = 0;
    uint32_t value = 0;
};

// Fault knobs of a chip ("eeprom_faults", "flash_faults"): the ways a worn
// or locked part fails.
struct ChipFaultSpec {
    bool stuckBusy = false;       // once a write or erase starts, the part reports busy for good
    bool failProgram = false;     // programming is taken and timed, but no bit changes
    bool failErase = false;       // erasing is taken and timed, but no byte changes
    bool writeProtected = false;  // every program, erase and status write is ignored
};

// kAuto for DeviceSpec::command: enable what the BARs decode (memory,
// I/O), as the firmware leaves a configured function.
constexpr uint32_t kAuto = 0xFFFFFFFFu;

// One row of a port's per-frame faults ("frame_faults"; the kinds are
// knobs.h's SIMHOST_FRAME_FAULTS). Frames the port sends are numbered from
// 1 since the rows were set.
struct FrameFaultSpec {
    std::string fault;     // "drop", "corrupt", "crc_error", "foreign_before", "replace"
    uint32_t frame = 0;    // the frame it acts on; 0 with every
    uint32_t every = 0;    // every n-th frame instead; 0: only frame
    uint32_t offset = 0;   // corrupt: the byte
    uint32_t mask = 0xFF;  // corrupt: what it is XORed with
    uint32_t count = 1;    // foreign_before: frames that come before it
    uint32_t delayMs = 0;  // delay: virtual milliseconds until it arrives
};

// A link flap of a port ("link_flaps"): from atMs of virtual time after the
// host was made, the link goes down for downMs and comes back, count times,
// periodMs from one going down to the next.
struct LinkFlapSpec {
    uint32_t atMs = 0;
    uint32_t downMs = 0;
    uint32_t count = 1;
    uint32_t periodMs = 0;
};

// One row of the host's timed events ("events"; the kinds are knobs.h's
// SIMHOST_EVENTS): what happens to the port at slot, atMs of virtual time
// after the host was made.
struct EventSpec {
    uint32_t atMs = 0;
    std::string slot;
    std::string what;            // "unplug", "plug", "flap", "fit_loopback_plug", ...
    uint32_t downMs = 0;         // flap
    uint32_t count = 1;          // flap
    uint32_t periodMs = 0;       // flap
    std::vector<uint8_t> bytes;  // inject: the frame
    std::string knob;            // knob: the key of a gigabit_faults or tengig_faults row
    uint32_t value = 0;          // knob: its new value
};

// A cable between two ports of the host ("cable"): what one sends the
// other receives, and each end's PHY is the other's link partner.
struct CableSpec {
    std::string a;  // the ports' slots
    std::string b;
};

// A scripted peer at the far end of a port's cable ("peer"): the other
// machine, running the diagnostics' responder ("responder": every frame
// that is no command frame comes back with its addresses swapped), only
// listening ("silent"), or one side of a bit-error-rate test or a bridge
// sending spanning-tree frames (the modes that act on the virtual clock,
// gigabit ports). "": none.
struct PeerSpec {
    std::string mode;
    uint32_t unicastEchoLimit = 0;  // responder: frames sent to its own address echoed at most (0: no limit)
    uint32_t dropEcho = 0;          // responder: its n-th echo is lost on the way back (0: none)
    // The bit-error-rate modes and the bridge.
    uint32_t count = 0;        // frames a transmitter sends, or a smart receiver asks for
    uint32_t gapUs = 10;       // transmitters: from one frame to the next
    uint32_t startMs = 0;      // ber_transmitter, bridge: from the link coming up to the first frame
    uint32_t resendMs = 0;     // smart_ber_receiver: its start command again until a frame comes (0: once)
    uint32_t periodMs = 2000;  // bridge: from one spanning-tree frame to the next
};

// What a port's scripted peer heard and sent (ReadPeerCounts).
struct PeerCounts {
    uint32_t heard = 0;        // frames that reached it
    uint32_t unicast = 0;      // of them, to its own address
    uint32_t echoes = 0;       // echoes it sent
    uint32_t commands = 0;     // command frames among them
    uint32_t counted = 0;      // bit-error-rate receivers: the frames they counted
    uint32_t sent = 0;         // frames of its own it sent (test frames, commands, spanning-tree frames)
    uint32_t lastCommand = 0;  // the number of the last command frame it heard
};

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
    // The EEPROM part: "spi" or "microwire"; "": the family's (Microwire on
    // the controllers that drive their EEPROM by hand, SPI on the rest).
    std::string eepromKind;
    // Address bits of an SPI part (8 or 16); 0: the part's for its size
    // (8 up to 256 words, else 16).
    uint32_t eepromAddressBits = 0;
    ChipFaultSpec eepromFaults;
    ChipFaultSpec flashFaults;
    // The EEPROM part's cells from this word index on keep their contents
    // when written (a worn or partly protected part); -1 for none. The
    // part's: functions naming the same image share it.
    int eepromUnwritableFrom = -1;
    // Words laid into the EEPROM image when init makes it (a byte run at a
    // byte offset of the image, words little-endian).
    std::vector<ByteRun> eepromBytes;
    uint32_t flashBytes = 65536;
    // The gigabit controller keeps its NVM words in flash (EECD bits 15-16
    // both set): EERD and EEWR work on its shadow of them, EECD bit 19
    // commits the shadow to the EEPROM image. With flash_host_access EECD
    // bit 25 says the host may drive the flash; without it the flash is the
    // firmware's (shared and protected).
    bool nvmInFlash = false;
    bool flashHostAccess = false;
    // Bytes laid into the flash image when init makes it (byte runs at byte
    // offsets of the image), such as boot firmware already flashed.
    std::vector<ByteRun> flashContent;
    std::string busInfo;              // ethtool bus information; empty: the slot
    bool interfaceUp = true;          // interface flags at start: up and running
    bool interfaceFlagsFail = false;  // SIOCGIFFLAGS on its interface fails (EOPNOTSUPP)
    bool interfaceSetFails = false;   // SIOCSIFFLAGS on its interface fails (EIO)

    // ---- configuration space ----
    uint32_t classCode = 0x020000;  // base class << 16 | subclass << 8 | programming interface
    // Header type bit 7. Auto: set when other functions share the device.
    Choice multiFunction = Choice::Auto;
    uint32_t command = kAuto;  // command register at reset (16 bits) or kAuto
    uint8_t interruptLine = 10;
    uint8_t interruptPin = 1;  // INTA
    // The gigabit adapter's layout: registers (128 KB), the flash window
    // (128 KB), the I/O window (32 bytes), at addresses the host assigns.
    // A bridge (class 0x0604) has BARs 0 and 1 only: entries 2-5 are not used.
    std::array<BarSpec, 6> bars = {{{0, 0x20000}, {0, 0x20000}, {1, 32}, {}, {}, {}}};
    std::vector<CapabilitySpec> capabilities;
    std::vector<ExtendedCapabilitySpec> extendedCapabilities;
    std::vector<ByteRun> configBytes;  // laid over the built space last (offset, bytes)
    uint8_t secondaryBus = 0;          // bridges: bytes 0x19 and 0x1A
    uint8_t subordinateBus = 0;        // 0: the secondary bus
    HotPlugSlotSpec hotPlugSlot;       // bridges; adds a PCI Express capability when none is listed
    // Register access through configuration space: writing 0x80000000 |
    // offset to dword 38 (0x98) makes dword 39 (0x9C) the register at that
    // offset of the first memory BAR; a value without bit 31 turns it off.
    bool configWindow = false;
    // Fault knobs: the driver's requests on this dword (0x802 fns 3-6) or
    // byte (0x804 fns 12, 13) answer a failure result; -1 for none.
    int failConfigDword = -1;
    int failConfigByte = -1;

    // ---- the driver's view ----
    bool inUse = false;          // in-use mark set at start: another program holds the function
    bool markRefused = false;    // 0x804/2 will not set the mark
    uint32_t regionsResult = 0;  // 0x804/3 answers this result; 0 grants the regions

    // Device model of the function's registers: "" chooses by vendor and
    // device (plain storage when no model claims them); "plain" is plain
    // 32-bit storage over each BAR; "gigabit" the gigabit controller.
    std::string model;
    GigabitFaultSpec gigabitFaults;  // the gigabit controller model's knobs
    TengigFaultSpec tengigFaults;    // the 10-gigabit controller model's knobs
    TengigPortSpec tengigPort;       // the 10-gigabit port's PHY and SFP+ module
    // The SFP+ module's identification EEPROM (256 bytes, erased 0xFF
    // beyond the runs given).
    std::vector<ByteRun> sfpBytes;
    // The 10-gigabit controller's traceability fuses, one 64-bit value: the
    // low word reads at 0x16004 (first generation) or 0x1603C, the high
    // word at 0x16008 or 0x16040; read-only.
    uint64_t tengigFuses = 0;
    // The gigabit controller's LEDCTL after power-on and every reset.
    uint32_t ledctl = 0x07060302;
    // The bus the PCI and PCI-X gigabit controllers sit on, as STATUS bits
    // 11-15 report it: "pci", "pci66", "pcix66", "pcix100" or "pcix133"
    // ("" is "pci"), 64 bits wide with bus64bit.
    std::string bus;
    bool bus64bit = false;
    // A gigabit PF with SR-IOV: the model plays the PF's driver on the
    // mailbox of each enabled VF (answers its requests).
    bool pfDriverStandIn = false;
    // The gigabit port's PHY behind MDIC (or the CTRL pins): its identifier
    // (0: the device's own) and MDIO address (-1: the device's own, 1); the
    // I2C address (0-7) of a PHY behind I2CCMD (-1: none answers there); the
    // partner at the other end of a fiber or serdes link ("": the device's,
    // "negotiating", "forced", "none").
    uint32_t phyId = 0;
    int phyAddress = -1;
    int phyI2cAddress = -1;
    std::string linkPartner;
    // The zqn family's link mode strap (CTRL_EXT bits 22-23): "copper",
    // "kx", "sgmii" or "serdes" ("": bits 22-23 clear and PCS_LSTAT plain
    // storage); with sgmiiMdio the SGMII PHY answers on MDIO at phyAddress.
    std::string linkMode;
    bool sgmiiMdio = false;

    // The gigabit controller's registers that power up (and come out of
    // every global reset) with a value of the board's: dword offsets in the
    // register file, each with its value.
    std::vector<RegisterValue> registerPowerUp;

    // ---- the 10/100 controller model ("sena") ----
    SenaFaultSpec senaFaults;
    // Its PHY: the identifier (register 2 << 16 | register 3; 0 the model's
    // discrete PHY) and register 27 bit 15, which tells the PHY variants.
    uint32_t senaPhyId = 0;
    bool senaPhyVariant = false;
    // A loopback plug in the port: frames sent come back while the link is up.
    bool loopbackPlug = false;
    // An expansion-ROM base register (dword 12): its window size (0: none,
    // the register reads 0) and its value at reset.
    uint32_t expansionRomSize = 0;
    uint32_t expansionRom = 0;
    // The Pesk controller's port on this function: its PHY ("" or "none"
    // SerDes, "10g" a clause-45 PHY, "1g" a clause-22 PHY), the PHY's MDIO
    // address (-1: the function number) and the model's knobs.
    std::string peskPhy;
    int peskPhyAddress = -1;
    PeskFaultSpec peskFaults;
    // A loopback plug in the port: its frames come back to it. The two
    // ports cabled to each other (read from the adapter's first function).
    bool peskLoopbackPlug = false;
    bool peskPortsCabled = false;

    // ---- the first 10-gigabit controller model ("doro") ----
    DoroFaultSpec doroFaults;
    // ---- any model on the shared ring engine ----
    std::vector<FrameFaultSpec> frameFaults;
    // Link flaps of the port, put on the host's event list when it is made.
    std::vector<LinkFlapSpec> linkFlaps;
    // The peer at the other end of the port's cable (not on a "cable").
    PeerSpec peer;
    // The optics' vendor text (MDIO device 1, registers 0x803A-0x803E, one
    // character each) and the bus bits 11-15 of its STATUS register.
    std::string doroOpticsVendor = "KAVEX";
    uint32_t doroStatusBus = 0;
};

// Firmware tables in physical memory; each is there only when asked for.
struct FirmwareSpec {
    bool acpi = false;               // "RSD PTR " at 0xF6A40 and its "RSDT" (at 0x7FEF0000)
    uint64_t mcfgBase = 0;           // an "MCFG" table with this base in the RSDT; 0: none
    bool asf = false;                // an "ASF!" table in the RSDT
    bool smbios = false;             // "_SM_" entry point at 0xF6A60 and its structure table
    bool pir = false;                // "$PIR" interrupt routing table at 0xFDF30
    bool ibft = false;               // iSCSI boot firmware table
    std::string ibftOem = "KAVEX";   // its OEM identifier (at most 6 characters)
    uint32_t ibftAddress = 0xE9000;  // 16-aligned, from 0xA0000, its 470 bytes below 1 MB
    std::string ibftNic1;            // slots of the boot NICs, "" for none
    std::string ibftNic2;
};

struct DriverSpec {
    std::string version = "1.1.1.0";  // text the driver reports (fn 9)
    bool loaded = false;              // module loaded at start
    uint32_t major = 250;             // major number given when the module loads
    bool procDevicesLine = true;      // /proc/devices lists the module while loaded
    std::string procDevicesName = "oxa";
    bool insmodFails = false;     // insmod leaves the module unloaded
    int openErrno = 0;            // when not 0, opening /dev/oxa fails with it
    uint32_t referenceCount = 0;  // users already holding the driver (another instance)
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
    uint32_t cpus = 4;            // configured processors
    int devmemOpenErrno = 0;      // when not 0, opening /dev/mem fails with it
    bool socketFails = false;     // socket() fails (EMFILE)
    bool setitimerFails = false;  // setitimer() fails (EINVAL)
    bool clockFails = false;      // the monotonic clock cannot be read
    FirmwareSpec firmware;
    std::vector<ByteRun> physicalMemory;  // bytes placed in physical memory at start (over the firmware)
    std::vector<CableSpec> cable;         // ports cabled to each other
    uint64_t mcfgWindow = 0;  // memory-mapped configuration window (segment 0, 256 MB) at this base; 0: none
    uint64_t mapLimit = 0;    // mappings longer than this fail (0x801/25, 57 and /dev/mem); 0: none
    // The text of the distribution release file /etc/SuSE-release; empty:
    // the machine has no such file.
    std::string suseRelease;
    // The calendar time when the host's virtual clock reads 0 (seconds
    // since the epoch); the wall clock runs with the virtual clock.
    uint32_t wallClockStart = 1797311636;  // Tue Dec 15 05:13:56 2026 UTC
    // The owner that files of the user running the simulation show on the
    // host (the working directory's files); -1: the host's user (uid).
    int fileOwner = -1;
    uint32_t dmaBlockLimit = 0;  // DMA allocations beyond this many live blocks fail; 0: none
    // Each frame a transmit engine sends moves the virtual clock by its
    // time on the medium at the link's speed; off: frames take no time.
    bool wireTime = false;
    bool traceAbsentConfig = false;  // trace the configuration requests on absent functions too
    // The real time a program waits at most for an adapter that another
    // process holds (milliseconds; the virtual clock moves with it).
    uint32_t adapterLockWaitMs = 10000;
    // Virtual time every driver request costs (0: time moves only by waits).
    uint32_t requestCostNs = 0;
    // Timed events, put on the host's event list when it is made.
    std::vector<EventSpec> events;
};

struct InterfaceState {
    std::string name;
    uint32_t flags = 0;  // IFF_UP 0x1, IFF_RUNNING 0x40, ...
};

struct DeviceState {
    std::string slot;
    bool powered = true;                // false while a hot-plug slot above it is powered off
    bool inUse = false;                 // the in-use mark of its location
    uint32_t regionsHeld = 0;           // region requests granted and not released
    uint16_t command = 0;               // the live command register
    std::array<uint32_t, 6> bars = {};  // the live BAR registers
};

// A DMA block the driver handed out.
struct DmaBlockState {
    uint64_t kernelAddress = 0;
    uint64_t physical = 0;
    uint32_t size = 0;
};

// Snapshot of the live state for assertions.
struct HostState {
    bool driverLoaded = false;
    bool nodePresent = false;
    uint32_t nodeMajor = 0;
    uint32_t referenceCount = 0;
    uint64_t clockNs = 0;
    uint32_t refusedRequests = 0;   // malformed request blocks
    uint32_t refusedAddresses = 0;  // well-formed requests naming memory the driver never issued
    uint32_t nodeMode = 0;          // permission bits of /dev/oxa
    std::vector<InterfaceState> interfaces;
    std::vector<DeviceState> devices;      // in host.json order
    std::vector<std::string> marks;        // locations marked in use ("SSSS:BB:DD.F")
    std::vector<DmaBlockState> dmaBlocks;  // in physical order
    uint32_t mappings = 0;                 // live mappings of 0x801/25, 57
    uint32_t interruptContexts = 0;        // kernel contexts registered with 0x803/1
};

// Makes (or remakes) a host in dir: writes host.json from setup and the
// initial live state. Returns false with a message on failure.
bool CreateHost(const std::string& dir, const HostSpec& setup, std::string* error = nullptr);
// Makes a host from host.json already present in dir (what `simhost init`
// does after writing a preset).
bool InitHostFromJson(const std::string& dir, std::string* error = nullptr);
// Whether the live state in dir was made from its host.json as it is now
// (programs refuse a host edited since); if not, *why says which file
// changed and the command that remakes the host from it.
bool HostJsonCurrent(const std::string& dir, std::string* why);
// Names of the presets `simhost init --preset NAME` knows; the first is the default.
std::vector<std::string> PresetNames();
bool CreateHostFromPreset(const std::string& dir, const std::string& preset, std::string* error = nullptr);

bool ReadState(const std::string& dir, HostState* state);
std::vector<std::string> ReadTrace(const std::string& dir);
void ClearTrace(const std::string& dir);
// Writes a small FLB file of boot firmware for the adapters of the host in
// dir (what `simhost flb` does): the combo rules, a PXE image 1.3.05 and an
// iSCSI image 2.1.01 for each of their device identifiers; with combo also
// the combo head 1.4.05 and rules giving every identifier the head and PXE.
bool WriteFlbFile(const std::string& dir, const std::string& file, bool combo = false, std::string* error = nullptr);
// The keys of host.json as the host reference lists them (`simhost keys`):
// a Markdown table per object, every key with its kind, default and meaning.
std::string KeyReference();
// Human-readable description of a host (what `simhost show` prints).
std::string Describe(const std::string& dir);

// In-process use: makes the calling process a fresh process of the host in
// dir, as if it had just started with OXA_SIM_HOST=dir (descriptors, mappings
// and the interval timer of an earlier attachment are forgotten).
void AttachProcess(const std::string& dir);

// An in-process hook: function(context) runs in the attached process when
// its virtual clock passes atNs, in one of its waits (or with the request
// cost, in any driver request), the way the interval timer's handler runs:
// outside the host's lock, in time order. A hook due already runs at the
// next wait. A new attachment forgets them.
void AddClockHook(uint64_t atNs, void (*function)(void*), void* context);
// The host's virtual clock (nanoseconds) as the attached process reads it.
uint64_t VirtualClockNs();

// ---- the hardware, as a test sees it ----
// These read the files of the host; they do not attach the process.

// The live 4,096 configuration bytes of a function (as stored: a function
// behind a powered-off slot still shows them).
bool ReadConfigSpace(const std::string& dir, const std::string& slot, std::vector<uint8_t>* bytes);
// Driver requests answered so far (refused blocks are not counted).
uint64_t RequestCount(const std::string& dir, uint32_t request, uint32_t function);
// Bytes of physical memory (low memory, firmware areas, DMA blocks).
bool ReadPhysicalMemory(const std::string& dir, uint64_t address, uint32_t length, std::vector<uint8_t>* bytes);
bool WritePhysicalMemory(const std::string& dir, uint64_t address, const std::vector<uint8_t>& bytes);

// These go through the function's device model, with its side effects, as
// the hardware would see the access; they attach the calling process to
// dir when it is attached elsewhere (or not at all).
//   bar: BAR index; offset: from the window's start; width 1, 2 or 4.
bool ReadRegister(const std::string& dir, const std::string& slot, uint32_t bar, uint32_t offset, uint32_t width,
                  uint32_t* value);
bool WriteRegister(const std::string& dir, const std::string& slot, uint32_t bar, uint32_t offset, uint32_t width,
                   uint32_t value);
// The windows of VF vf of a PF with an SR-IOV capability, as the bar of
// ReadRegister and WriteRegister: VfBar(vf) its registers, VfBar(vf) + 1
// its MSI-X table (whether the VF is enabled now or not).
inline uint32_t VfBar(uint32_t vf) {
    return 8 + 2 * vf;
}
// Traffic VF vf of a gigabit PF counts in its free-running statistics
// register at offset (0x0F10, 0x0F14, 0x0F18, 0x0F34, 0x0F3C): events are
// added, modulo 2^32. False for another register or VF.
bool CountVfTraffic(const std::string& dir, const std::string& slot, uint32_t vf, uint32_t offset, uint32_t events);
// The frames each queue of a gigabit function carried since the host was
// made: [q] the frames its ring engine took from transmit queue q, and put
// on receive queue q (queues 0-31). False for a slot without that model.
bool ReadQueueFrames(const std::string& dir, const std::string& slot, std::vector<uint32_t>* transmitted,
                     std::vector<uint32_t>* received);
// The function raises its interrupt: the flag byte of every kernel context
// registered for it becomes 1. Returns how many were flagged, -1 for an
// unknown slot.
int RaiseInterrupt(const std::string& dir, const std::string& slot);
// Replaces the per-frame faults of the function at slot (its frames are
// numbered from 1 again). False: no such function, or its model has no
// rings.
bool SetFrameFaults(const std::string& dir, const std::string& slot, const std::vector<FrameFaultSpec>& rows);
// A frame enters the receive path of the function at slot as from its
// cable: filter, free descriptors, missed-frame counter and statistics as
// for any frame received. True: a receive queue took it.
bool InjectFrame(const std::string& dir, const std::string& slot, const std::vector<uint8_t>& frame);
// The counts of the scripted peer of the port at slot. False: no such
// port, or no peer.
bool ReadPeerCounts(const std::string& dir, const std::string& slot, PeerCounts* out);
// Puts an event on the host's event list for virtual time atNs (as
// VirtualClockNs reads it; event.atMs is not used). It happens in the first
// wait of any process of the host (or, with the request cost, any request)
// that passes atNs, before the wait returns; trace line
// "event NS SLOT WHAT". False, with the reason: no such port, a port whose
// model has no link, an unknown kind or knob, or a full list.
bool ScheduleEvent(const std::string& dir, uint64_t atNs, const EventSpec& event, std::string* error = nullptr);

}  // namespace simhost
