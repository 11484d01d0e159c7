// The Pesk cluster controller as a device model of the host.
//
// The controller has two PCI functions (its ports 0 and 1), each with BAR 0
// a 4 KB window over one register file that both ports share:
//   - 0x20/0x24 the EEPROM engine: writing offset | 0x10000 reads the word
//     into 0x24's low half, offset | 0x20000 writes 0x24's low half; the
//     command's bit reads set while the part works (a virtual time);
//   - 0x28/0x2C the flash controller over a serial flash part: writing
//     opcode << 24 | address runs one SPI transaction (0x06 write enable,
//     0x05 read status into 0x2C, 0x01 write status from 0x2C's low byte,
//     0x0B fast read of the aligned little-endian dword holding the address
//     into 0x2C, 0x02 program of 0x2C's dword at the address with its low two
//     bits cleared, 0xD8 sector erase, 0xC7 chip erase; any other opcode is
//     traced and ignored); reads show bit 0 busy for a moment after each
//     command and bits 2-1 the FIFO state, 0x2 when ready;
//   - 0x30 MAC reset and control, 0x40/0x44 the doorbells: storage;
//   - 0x50 + 8n / 0x54 + 8n: index/data pair n, each with its own index
//     latch, over one indexed space.
// The indexed space: 0xA0 reads 0x80 (the MAC may be set up); 0x2084 the
// management frame (IEEE 802.3 clause 45 and 22: start 31-30, operation
// 29-28, PHY address 27-23, device or register 22-18, data 15-0) and 0x21F0
// its completion (bit 0 set when a clause-45 frame completed, written 1 to
// clear); P+0x280C and P+0x2800 (P = port x 0x200) show the port's SerDes
// link in their low 4 bits and bits 16-19 and 24-27; everything else
// storage that reads back what was written.
// Each port's PHY (host.json's pesk_phy) answers at its MDIO address: a
// 10-gigabit clause-45 PHY with a firmware (started by writing 0 then 2 to
// device 1 register 0xC300) whose heartbeat (device 3 register 0xD7EE)
// moves while it runs, or a 1-gigabit clause-22 PHY.
//
// The controller's record lives behind the record of the adapter's first
// function, so both functions reach the same registers; the EEPROM and the
// flash are image files of the host, mapped shared.
#include "simhost/chips/chipbase.h"
#include "simhost/chips/spiflash.h"
#include "simhost/devmodel.h"
#include "simhost/models/boardparts.h"

#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace simhost {

namespace {

constexpr u32 kWindow = 0x1000;
constexpr u32 kIndexedWords = 0x10000 / 4;  // indexed registers 0-0xFFFC kept
constexpr u32 kPairs = 8;
constexpr u32 kPhyRegisters = 96;  // (device, register) pairs a PHY keeps
constexpr u64 kUs = 1000ull;
constexpr u64 kMs = 1000000ull;

constexpr u32 kEepromCommand = 0x20;
constexpr u32 kEepromData = 0x24;
constexpr u32 kFlashCommand = 0x28;
constexpr u32 kFlashData = 0x2C;
constexpr u32 kIndexFirst = 0x50;
constexpr u32 kEepromRead = 0x10000;
constexpr u32 kEepromWrite = 0x20000;
constexpr u64 kEepromReadNs = 30 * kUs;
constexpr u64 kEepromWriteNs = 100 * kUs;
constexpr u64 kEepromStuckNs = ~0ull;  // the engine of a part stuck busy never finishes
constexpr u64 kFlashCommandNs = 2 * kUs;
constexpr u32 kFifoReady = 0x2;
constexpr u32 kFifoNotReady = 0x4;

constexpr u32 kQueueReady = 0xA0;
constexpr u32 kMdioFrame = 0x2084;
constexpr u32 kMdioDone = 0x21F0;
constexpr u32 kLinkA = 0x2800;
constexpr u32 kLinkB = 0x280C;
constexpr u32 kResetPulse = 0x2808;  // bit 0 pulsed by the MAC reset: the port's queues are dropped
constexpr u32 kLinkABits = 0x0F0F0000u;
constexpr u32 kLinkBBits = 0xFu;

// The PHY's firmware runs this long after it was started.
constexpr u64 kPhyFirmwareBootNs = 300 * kMs;
constexpr u32 kPhy1gResetReads = 3;  // reads of register 0 until the reset bit clears

enum PhyKind : u32 { kPhyNone = 0, kPhy10g = 1, kPhy1g = 2 };

struct PhyRegister {
    u32 key;  // device << 16 | register, 0xFFFFFFFF when the entry is free
    u32 value;
};

struct PeskPhyState {
    u64 firmwareStartNs;  // when the firmware was started (0xC300 := 2)
    u32 firmwareHeld;     // 0xC300 := 0 holds the firmware in reset
    u32 firmwareStarted;
    u32 addressLatch[32];  // clause 45: the register address per device
    u32 resetReads;        // 1-gigabit: reads of register 0 since its reset bit was set
    u32 recovered;         // register 0xE854 went 0xC0 then 0x40
    u32 lastE854;
    u32 Pad0;
    PhyRegister registers[kPhyRegisters];
};

// The queue engine of a port: what the controller keeps of the queues the
// host built in its memory.
struct PeskCompletionQueue {
    u64 ringPhysical;
    u64 cookie;      // w2-w3 of the create entry: how queue pairs name it
    u64 eventValue;  // w8-w9 of the create entry: what its events carry
    u32 valid;
    u32 number;
    u32 count;     // entries of the ring
    u32 producer;  // the next entry the controller writes
    u32 credits;   // entries the host has given and the controller not yet filled
    u32 Pad0;
};

struct PeskEventQueue {
    u64 ringPhysical;
    u32 valid;
    u32 count;
    u32 producer;
    u32 Pad0;
};

struct PeskQueuePair {
    u64 sendRing;
    u64 receiveRing;
    u64 completionCookie;  // the completion queue it reports to
    u32 valid;
    u32 number;
    u32 sendNext;          // the next send entry the controller takes
    u32 receiveNext;       // the next receive entry a frame goes into
    u32 receiveAvailable;  // receive entries posted and not yet filled
    u32 Pad0;
};

struct PeskPortQueues {
    u64 controlRing;
    u32 registered;
    u32 controlConsumer;  // the controller's own index into the control ring
    PeskEventQueue events;
    PeskCompletionQueue cq[2];
    PeskQueuePair qp;
};

struct PeskControllerState {
    u64 eepromDoneNs;
    u64 flashIdleNs;
    chips::SpiFlashPartState flashPart;
    u32 valid;  // the record was set up at power-on
    u32 flashPartValid;
    u32 flashCommands;  // commands written to 0x28 since power-on
    u32 Pad1;
    u32 direct[kWindow / 4];
    u32 latch[kPairs];
    u32 indexed[kIndexedWords];
    PeskPhyState phy[2];
    PeskPortQueues queues[2];
};
static_assert(sizeof(PeskPhyState) == 928, "PHY state: one layout in both builds");
static_assert(sizeof(PeskPortQueues) == 184, "queue engine: one layout in both builds");
static_assert(sizeof(PeskControllerState) == 70280 + 2 * 928 + 2 * 184, "controller state: one layout in both builds");

PeskControllerState& Controller(ModelContext& m);

// ---- the adapter's functions ----

// The functions of the adapter: the Pesk functions of the same bus and
// device number, by function number (index = the port).
struct Functions {
    u32 lead = 0;
    int port[2] = {-1, -1};
};

std::string DeviceOf(const std::string& slot) {
    const size_t dot = slot.rfind('.');
    return dot == std::string::npos ? slot : slot.substr(0, dot);
}

Functions FunctionsOf(ModelContext& m) {
    Functions f;
    f.lead = m.device;
    const std::vector<DeviceSpec>& devices = m.machine.setup->devices;
    const std::string mine = DeviceOf(m.setup.slot);
    bool found = false;
    for (u32 j = 0; j < devices.size(); ++j) {
        if (m.machine.functions[j].model != m.info.model || DeviceOf(devices[j].slot) != mine) {
            continue;
        }
        if (!found) {
            f.lead = j;
            found = true;
        }
        const u32 function = (m.machine.functions[j].devfn >> 5) & 0x7;
        if (function < 2 && f.port[function] < 0) {
            f.port[function] = static_cast<int>(j);
        }
    }
    return f;
}

PeskControllerState& Controller(ModelContext& m) {
    const SimDeviceState& d = m.machine.state->devices[FunctionsOf(m).lead];
    return *reinterpret_cast<PeskControllerState*>(m.machine.memory + d.modelOffset);
}

// The controller-wide knobs are those of the adapter's first function.
const PeskFaultSpec& ControllerFaults(ModelContext& m) {
    return m.machine.setup->devices[FunctionsOf(m).lead].peskFaults;
}

const DeviceSpec* PortSpec(ModelContext& m, u32 port) {
    const Functions f = FunctionsOf(m);
    return port < 2 && f.port[port] >= 0 ? &m.machine.setup->devices[static_cast<u32>(f.port[port])] : nullptr;
}

bool PortLinkUp(ModelContext& m, u32 port) {
    const DeviceSpec* portSetup = PortSpec(m, port);
    return portSetup != nullptr && !portSetup->peskFaults.linkDown;
}

// ---- the EEPROM image ----

chips::ChipImage* EepromOf(ModelContext& m) {
    const DeviceSpec& lead = m.machine.setup->devices[FunctionsOf(m).lead];
    if (lead.eeprom.empty()) {
        return nullptr;
    }
    static auto* images = new boardparts::ChipCache<chips::ChipImage, u32>();
    const u32 bytes = 2 * lead.eepromWords;
    return images->Get(m, m.HostDir() + "/" + lead.eeprom, bytes, [bytes](const std::string& path) {
        std::unique_ptr<chips::ChipImage> image(new chips::ChipImage);
        if (!image->Open(path, bytes, 0xFF)) {
            image.reset();
        }
        return image;
    });
}

u16 EepromWord(chips::ChipImage* image, u32 word) {
    if (image == nullptr || 2 * word + 1 >= image->Size()) {
        return 0xFFFF;
    }
    return static_cast<u16>(image->Byte(2 * word) | image->Byte(2 * word + 1) << 8);
}

// ---- the flash part ----

using boardparts::CallClockNs;
using boardparts::CallScope;

const char* SpiName(const chips::SpiFlashCommand& c) {
    if (c.erase) {
        return "ERASE";
    }
    switch (c.opcode) {
    case 0x05:
        return "RDSR";
    case 0x01:
        return "WRSR";
    case 0x06:
        return "WREN";
    case 0x0B:
        return "FAST-READ";
    case 0x02:
        return "PROGRAM";
    default:
        return "COMMAND";
    }
}

void TraceCommand(const chips::SpiFlashCommand& c) {
    ModelContext* call = boardparts::Call();
    if (call == nullptr || c.opcode == 0x05 || c.opcode == 0x0B) {
        return;  // the polls and reads would drown the trace
    }
    call->Trace("flash spi %s opcode=0x%02X address=0x%06X length=%u%s", SpiName(c), c.opcode, c.address, c.length,
                c.done ? "" : " refused");
}

chips::SpiFlash* FlashOf(ModelContext& m) {
    const DeviceSpec& lead = m.machine.setup->devices[FunctionsOf(m).lead];
    if (lead.flash.empty()) {
        return nullptr;
    }
    using Key = std::pair<u32, bool>;
    static auto* parts = new boardparts::ChipCache<chips::SpiFlash, Key>();
    const bool locked = ControllerFaults(m).flashProtected;
    return parts->Get(m, m.HostDir() + "/" + lead.flash, Key(lead.flashBytes, locked),
                      [&lead, locked](const std::string& path) {
                          std::unique_ptr<chips::SpiFlash> part;
                          chips::SpiFlashConfig config;
                          if (chips::SpiFlashConfigForChip(0x2020, lead.flashBytes, &config)) {
                              boardparts::QuickSpiTimes(&config);
                              config.protectedAtPowerUp = locked;
                              part.reset(new chips::SpiFlash(config, CallClockNs));
                              if (!part->OpenImage(path)) {
                                  part.reset();
                              } else {
                                  part->SetCommandSink(TraceCommand);
                              }
                          }
                          return part;
                      });
}

// One transaction on the part's pins: bytes out, then answer bytes in.
class SpiPins {
public:
    explicit SpiPins(chips::SpiFlash& part) : part_(part) { part_.Drive(false, false, false); }
    ~SpiPins() {
        part_.Drive(false, false, false);
        part_.Drive(true, false, false);
    }
    SpiPins(const SpiPins&) = delete;
    SpiPins& operator=(const SpiPins&) = delete;
    u8 Exchange(u8 out) {
        u8 in = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const bool level = ((out >> bit) & 1) != 0;
            part_.Drive(false, false, level);
            in = static_cast<u8>(in << 1 | (part_.DataOut() ? 1 : 0));
            part_.Drive(false, true, level);
        }
        return in;
    }

private:
    chips::SpiFlash& part_;
};

void SpiAddress(SpiPins& pins, u32 address) {
    pins.Exchange(static_cast<u8>(address >> 16));
    pins.Exchange(static_cast<u8>(address >> 8));
    pins.Exchange(static_cast<u8>(address));
}

void RunFlashCommand(ModelContext& m, PeskControllerState& c, u32 command) {
    const u8 opcode = static_cast<u8>(command >> 24);
    const u32 address = command & 0xFFFFFF;
    c.flashIdleNs = m.NowNs() + kFlashCommandNs;
    chips::SpiFlash* part = FlashOf(m);
    if (part == nullptr) {
        m.Trace("flash command 0x%08X: no flash part", command);
        return;
    }
    const DeviceSpec& lead = m.machine.setup->devices[FunctionsOf(m).lead];
    if (!c.flashPartValid) {
        chips::SpiFlash fresh(part->Config(), chips::TimeSource());
        fresh.SaveState(&c.flashPart);
        c.flashPartValid = 1;
    }
    part->LoadState(c.flashPart);
    part->Faults() = ChipFaultsOf(lead.flashFaults);
    {
        SpiPins pins(*part);
        switch (opcode) {
        case 0x06:
        case 0xC7:
            pins.Exchange(opcode);
            break;
        case 0x05:
            pins.Exchange(opcode);
            c.direct[kFlashData / 4] = pins.Exchange(0);
            break;
        case 0x01:
            pins.Exchange(opcode);
            pins.Exchange(static_cast<u8>(c.direct[kFlashData / 4]));
            break;
        case 0x0B: {
            pins.Exchange(opcode);
            SpiAddress(pins, address & ~3u);
            pins.Exchange(0);  // the dummy byte
            u32 dword = 0;
            for (u32 i = 0; i < 4; ++i) {
                dword |= static_cast<u32>(pins.Exchange(0)) << (8 * i);
            }
            c.direct[kFlashData / 4] = dword;
            break;
        }
        case 0x02: {
            pins.Exchange(opcode);
            SpiAddress(pins, address & ~3u);
            const u32 dword = c.direct[kFlashData / 4];
            for (u32 i = 0; i < 4; ++i) {
                pins.Exchange(static_cast<u8>(dword >> (8 * i)));
            }
            break;
        }
        case 0xD8:
            pins.Exchange(opcode);
            SpiAddress(pins, address);
            break;
        default:
            m.Trace("flash command 0x%08X: opcode 0x%02X not known, ignored", command, opcode);
            break;
        }
    }
    part->SaveState(&c.flashPart);
}

// ---- the PHYs ----

u32* PhyRegisterSlot(PeskPhyState& phy, u32 device, u32 reg, bool make) {
    const u32 key = (device & 0x1F) << 16 | (reg & 0xFFFF);
    PhyRegister* free = nullptr;
    for (PhyRegister& r : phy.registers) {
        if (r.key == key) {
            return &r.value;
        }
        if (free == nullptr && r.key == 0xFFFFFFFFu) {
            free = &r;
        }
    }
    if (!make || free == nullptr) {
        return nullptr;
    }
    free->key = key;
    free->value = 0;
    return &free->value;
}

u32 PhyStored(PeskPhyState& phy, u32 device, u32 reg) {
    const u32* slot = PhyRegisterSlot(phy, device, reg, false);
    return slot != nullptr ? *slot : 0;
}

void PhyStore(PeskPhyState& phy, u32 device, u32 reg, u32 value) {
    u32* slot = PhyRegisterSlot(phy, device, reg, true);
    if (slot != nullptr) {
        *slot = value & 0xFFFF;
    }
}

PhyKind KindOf(const DeviceSpec* portSetup) {
    if (portSetup == nullptr) {
        return kPhyNone;
    }
    return portSetup->peskPhy == "10g" ? kPhy10g : portSetup->peskPhy == "1g" ? kPhy1g : kPhyNone;
}

u32 PhyAddressOf(const DeviceSpec* portSetup, u32 port) {
    return portSetup != nullptr && portSetup->peskPhyAddress >= 0 ? static_cast<u32>(portSetup->peskPhyAddress) & 0x1F
                                                                  : port;
}

// The port whose PHY of this kind answers at address; -1 for none.
int PhyAt(ModelContext& m, u32 address, PhyKind kind) {
    for (u32 port = 0; port < 2; ++port) {
        const DeviceSpec* portSetup = PortSpec(m, port);
        if (portSetup != nullptr && KindOf(portSetup) == kind && PhyAddressOf(portSetup, port) == address) {
            return static_cast<int>(port);
        }
    }
    return -1;
}

bool FirmwareRuns(ModelContext& m, const PeskPhyState& phy) {
    return phy.firmwareStarted && !phy.firmwareHeld && m.NowNs() >= phy.firmwareStartNs + kPhyFirmwareBootNs;
}

u32 Phy10gRead(ModelContext& m, u32 port, u32 device, u32 reg) {
    PeskPhyState& phy = Controller(m).phy[port];
    const PeskFaultSpec& faults = ControllerFaults(m);
    const bool link = PortLinkUp(m, port);
    const bool runs = FirmwareRuns(m, phy);
    if (device == 1 && reg == 2) {
        return 0x0043;
    }
    if (device == 1 && reg == 3) {
        return 0xA401;
    }
    if (device == 3 && reg == 0xD7EE) {
        // A counter the firmware moves every 5 ms.
        return runs && !faults.phyHeartbeatStuck ? static_cast<u32>((m.NowNs() / (5 * kMs)) & 0xFFFF) : 0x1234;
    }
    if (device == 3 && reg == 55293) {
        if (!runs || faults.phyReadyNeverRises || (faults.phyReadyZeroAtFirst && !phy.recovered)) {
            return 0;
        }
        return link ? 0x70 : 0x30;
    }
    if (device == 3 && reg == 0x21) {
        return (PhyStored(phy, device, reg) & ~0x8000u) | (link && runs ? 0x8000u : 0);
    }
    if (device == 7 && reg == 0x30) {
        return link && runs ? 0x19 : 0;
    }
    return PhyStored(phy, device, reg);
}

void Phy10gWrite(ModelContext& m, u32 port, u32 device, u32 reg, u32 value) {
    PeskPhyState& phy = Controller(m).phy[port];
    if (device == 1 && reg == 0) {
        value &= ~0x8000u;  // the reset bit clears itself
    }
    if (device == 1 && reg == 0xC300) {
        if (value == 0) {
            phy.firmwareHeld = 1;
        } else if (value == 2) {
            phy.firmwareHeld = 0;
            phy.firmwareStarted = 1;
            phy.firmwareStartNs = m.NowNs();
        }
    }
    if (device == 3 && reg == 0xE854) {
        if (phy.lastE854 == 0xC0 && value == 0x40) {
            phy.recovered = 1;
        }
        phy.lastE854 = value;
    }
    PhyStore(phy, device, reg, value);
}

u32 Phy1gRead(ModelContext& m, u32 port, u32 reg) {
    PeskPhyState& phy = Controller(m).phy[port];
    if (reg == 0) {
        u32 value = PhyStored(phy, 0, 0);
        if ((value & 0x8000u) && !ControllerFaults(m).phyResetStuck && ++phy.resetReads >= kPhy1gResetReads) {
            value &= ~0x8000u;
            PhyStore(phy, 0, 0, value);
        }
        return value;
    }
    if (reg == 1) {
        return 0x7949 | (PortLinkUp(m, port) ? 0x0024u : 0);
    }
    if (reg == 2) {
        return 0x0141;
    }
    if (reg == 3) {
        return 0x0CC2;
    }
    return PhyStored(phy, 0, reg);
}

void Phy1gWrite(ModelContext& m, u32 port, u32 reg, u32 value) {
    PeskPhyState& phy = Controller(m).phy[port];
    if (reg == 0 && (value & 0x8000u)) {
        phy.resetReads = 0;
    }
    PhyStore(phy, 0, reg, value);
}

void RunFrame(ModelContext& m, PeskControllerState& c, u32 frame) {
    const u32 start = frame >> 30;
    const u32 operation = (frame >> 28) & 3;
    const u32 address = (frame >> 23) & 0x1F;
    const u32 field = (frame >> 18) & 0x1F;
    const u32 data = frame & 0xFFFF;
    u32& stored = c.indexed[kMdioFrame / 4];
    if (start == 0) {
        const int port = PhyAt(m, address, kPhy10g);
        u32 answer = 0xFFFF;
        if (port >= 0) {
            PeskPhyState& phy = c.phy[port];
            switch (operation) {
            case 0:
                phy.addressLatch[field] = data;
                break;
            case 1:
                Phy10gWrite(m, static_cast<u32>(port), field, phy.addressLatch[field], data);
                break;
            default:
                answer = Phy10gRead(m, static_cast<u32>(port), field, phy.addressLatch[field]);
                break;
            }
        }
        stored = operation >= 2 ? (frame & 0xFFFF0000u) | answer : frame;
        m.Trace("mdio c45 %s phy=%u dev=%u data=0x%04X%s",
                operation == 0   ? "address"
                : operation == 1 ? "write"
                                 : "read",
                address, field, operation >= 2 ? answer : data, port < 0 ? " no phy" : "");
        if (!ControllerFaults(m).mdioNoCompletion) {
            c.indexed[kMdioDone / 4] |= 1u;
        }
        return;
    }
    if (start == 1) {
        const int port = PhyAt(m, address, kPhy1g);
        u32 answer = 0xFFFF;
        if (port >= 0 && operation == 1) {
            Phy1gWrite(m, static_cast<u32>(port), field, data);
        } else if (port >= 0 && operation == 2) {
            answer = Phy1gRead(m, static_cast<u32>(port), field);
        }
        stored = operation == 2 ? (frame & 0xFFFF0000u) | answer : frame;
        m.Trace("mdio c22 %s phy=%u reg=%u data=0x%04X%s", operation == 1 ? "write" : "read", address, field,
                operation == 2 ? answer : data, port < 0 ? " no phy" : "");
        return;
    }
    stored = frame;
    m.Trace("mdio frame 0x%08X not decoded", frame);
}

// ---- the queue engine ----
//
// The host's queues live in its memory; the controller reaches them by bus
// mastering. The control queue of port p is registered by writing its
// context's physical address to indexed 8p + 4 (high half) and 8p (low
// half); 8p + 0x40 shows the port's queue status (bit 8 control queue,
// bit 9 control completion queue, bit 11 event queue). Doorbells at 0x40
// (work queues) and 0x44 (completion queues) act at once, so completions
// and events are in memory when the doorbell write returns.

constexpr u32 kWorkDoorbell = 0x40;
constexpr u32 kCompletionDoorbell = 0x44;
constexpr u32 kWqeBytes = 64;
constexpr u32 kControlEntries = 32;
constexpr u32 kQpEntries = 32;
constexpr u32 kNicBase = 16;
constexpr u32 kValid = 0x80000000u;
constexpr u64 kEventValid = 0x8000000000000000ull;
constexpr u32 kStatusControlQueue = 0x100;
constexpr u32 kStatusControlCq = 0x200;
constexpr u32 kStatusEventQueue = 0x800;
constexpr u32 kMaxFrame = 0xFFFF;

// Counters (indexed, P + offset), each counting since it was last read.
constexpr u32 kBytesSent = 0x2100;       // and 0x2104 the high half
constexpr u32 kFramesSent = 0x2108;      // and 0x210C
constexpr u32 kFramesLost = 0x2118;      // sent with nothing on the wire to take them
constexpr u32 kBytesReceived = 0x213C;   // and 0x2140
constexpr u32 kFramesReceived = 0x2144;  // and 0x2148
constexpr u32 kFramesDropped = 0x2154;   // reached the port with no receive or completion entry free
constexpr u32 kCountersFirst = 0x2100;
constexpr u32 kCountersLast = 0x2188;

u64 Word64(const u32* w, u32 i) {
    return static_cast<u64>(w[i + 1]) << 32 | w[i];
}

u32& StatusOf(PeskControllerState& c, u32 port) {
    return c.indexed[(8 * port + 0x40) / 4];
}

void Count(PeskControllerState& c, u32 port, u32 reg, u64 amount, bool wide) {
    u32& low = c.indexed[(port * 0x200 + reg) / 4];
    const u64 sum = static_cast<u64>(low) + amount;
    low = static_cast<u32>(sum);
    if (wide) {
        c.indexed[(port * 0x200 + reg + 4) / 4] += static_cast<u32>(sum >> 32);
    }
}

bool IsCounter(u32 reg) {
    for (u32 port = 0; port < 2; ++port) {
        const u32 p = port * 0x200;
        if (reg >= p + kCountersFirst && reg <= p + kCountersLast) {
            return true;
        }
    }
    return false;
}

void ResetQueues(ModelContext& m, PeskControllerState& c, u32 port) {
    memset(&c.queues[port], 0, sizeof(c.queues[port]));
    StatusOf(c, port) = 0;
    m.Trace("queues port=%u reset", port);
}

void Register(ModelContext& m, PeskControllerState& c, u32 port, u32 low) {
    const u64 context = static_cast<u64>(c.indexed[(8 * port + 4) / 4]) << 32 | low;
    u32 block[4];
    PeskPortQueues& q = c.queues[port];
    if (!m.DmaRead(context, block, sizeof(block))) {
        m.Trace("queues port=%u register context=0x%llx: no host memory", port, (unsigned long long)context);
        return;
    }
    q.controlRing = Word64(block, 2);
    q.controlConsumer = 0;
    q.registered = 1;
    if (!ControllerFaults(m).controlQueueNeverReady) {
        StatusOf(c, port) |= kStatusControlQueue;
    }
    m.Trace("queues port=%u register context=0x%llx ring=0x%llx", port, (unsigned long long)context,
            (unsigned long long)q.controlRing);
}

void PostEvent(ModelContext& m, PeskPortQueues& q, u32 port, const PeskCompletionQueue& cq) {
    PeskEventQueue& eq = q.events;
    if (!eq.valid || ControllerFaults(m).eventsNotWritten) {
        return;
    }
    const u64 at = eq.ringPhysical + 8ull * eq.producer;
    u64 entry = 0;
    if (!m.DmaRead(at, &entry, sizeof(entry)) || (entry & kEventValid) != 0) {
        m.Trace("event port=%u queue=%u dropped: entry %u still the host's", port, cq.number, eq.producer);
        return;
    }
    entry = kEventValid | cq.eventValue;
    m.DmaWrite(at, &entry, sizeof(entry));
    m.Trace("event port=%u queue=%u at=%u", port, cq.number, eq.producer);
    eq.producer = (eq.producer + 1) % eq.count;
}

// Writes one completion entry into cq when the host has given one.
bool PostCompletion(ModelContext& m, PeskPortQueues& q, u32 port, PeskCompletionQueue& cq, const u32* entry,
                    u32 bytes) {
    if (cq.credits == 0) {
        m.Trace("completion queue=%u dropped: no entry given", cq.number);
        return false;
    }
    m.DmaWrite(cq.ringPhysical + static_cast<u64>(bytes) * cq.producer, entry, bytes);
    m.Trace("completion queue=%u at=%u e=0x%08X", cq.number, cq.producer, entry[bytes / 4 - 1]);
    cq.producer = (cq.producer + 1) % cq.count;
    cq.credits--;
    PostEvent(m, q, port, cq);
    return true;
}

PeskCompletionQueue* FindCq(PeskControllerState& c, u32 number, u32* port) {
    for (u32 p = 0; p < 2; ++p) {
        for (PeskCompletionQueue& cq : c.queues[p].cq) {
            if (cq.valid && cq.number == number) {
                *port = p;
                return &cq;
            }
        }
    }
    return nullptr;
}

void ControlCompletion(ModelContext& m, PeskControllerState& c, u32 port, u32 opcode, u32 queue, const u32* w,
                       bool error) {
    const PeskFaultSpec& faults = ControllerFaults(m);
    if (opcode == faults.noCompletionOpcode) {
        m.Trace("control completion port=%u opcode=0x%02X: withheld", port, opcode);
        return;
    }
    PeskPortQueues& q = c.queues[port];
    PeskCompletionQueue* cq = nullptr;
    for (PeskCompletionQueue& k : q.cq) {
        if (k.valid && k.number == port) {
            cq = &k;
        }
    }
    if (cq == nullptr) {
        m.Trace("control completion port=%u opcode=0x%02X: no control completion queue", port, opcode);
        return;
    }
    u32 entry[8] = {0, 0, w[2], w[3], 0, queue, 0, kValid | 0x100u | (opcode & 0x3F)};
    if (error || opcode == faults.errorCompletionOpcode) {
        entry[6] = 1;
    }
    PostCompletion(m, q, port, *cq, entry, sizeof(entry));
}

void ControlEntry(ModelContext& m, PeskControllerState& c, u32 port) {
    PeskPortQueues& q = c.queues[port];
    if (!q.registered) {
        m.Trace("doorbell control port=%u: no control queue registered", port);
        return;
    }
    u32 w[16];
    const u32 at = q.controlConsumer;
    q.controlConsumer = (q.controlConsumer + 1) % kControlEntries;
    if (!m.DmaRead(q.controlRing + static_cast<u64>(kWqeBytes) * at, w, sizeof(w))) {
        m.Trace("control port=%u entry %u: no host memory", port, at);
        return;
    }
    const u32 opcode = w[0] & 0x3F;
    switch (opcode) {
    case 0x03: {
        const u32 number = w[1] & 0xFFFF;
        PeskCompletionQueue* cq = nullptr;
        for (PeskCompletionQueue& k : q.cq) {
            if (k.valid && k.number == number) {
                cq = &k;  // made again over the old one
            }
        }
        for (PeskCompletionQueue& k : q.cq) {
            if (cq == nullptr && !k.valid) {
                cq = &k;
            }
        }
        m.Trace("control port=%u opcode=0x03 create completion queue=%u entries=%u", port, number, w[0] >> 16);
        if (cq == nullptr || (w[0] >> 16) == 0) {
            ControlCompletion(m, c, port, opcode, number, w, true);
            return;
        }
        *cq = PeskCompletionQueue();
        cq->valid = 1;
        cq->number = number;
        cq->count = w[0] >> 16;
        cq->ringPhysical = Word64(w, 6);
        cq->cookie = Word64(w, 2);
        cq->eventValue = Word64(w, 8) & ~kEventValid;
        if (number == port) {
            StatusOf(c, port) |= kStatusControlCq;  // its own creation is reported by the status bit
            return;
        }
        ControlCompletion(m, c, port, opcode, number, w, false);
        return;
    }
    case 0x05: {
        const u32 number = w[1] & 0xFFFF;
        m.Trace("control port=%u opcode=0x05 destroy completion queue=%u", port, number);
        u32 owner = 0;
        PeskCompletionQueue* cq = FindCq(c, number, &owner);
        if (cq != nullptr) {
            cq->valid = 0;
        }
        if (number == port) {
            StatusOf(c, port) &= ~kStatusControlCq;
            return;  // the queue its completion would go to is gone
        }
        ControlCompletion(m, c, port, opcode, number, w, cq == nullptr);
        return;
    }
    case 0x16:
        m.Trace("control port=%u opcode=0x16 create event queue entries=%u", port, w[1]);
        q.events = PeskEventQueue();
        q.events.ringPhysical = Word64(w, 6);
        q.events.count = w[1] != 0 ? w[1] : 32;
        StatusOf(c, port) |= kStatusEventQueue;
        ControlCompletion(m, c, port, opcode, port, w, false);
        q.events.valid = 1;  // events follow the completions after its own
        return;
    case 0x18:
        m.Trace("control port=%u opcode=0x18 destroy event queue", port);
        q.events.valid = 0;
        StatusOf(c, port) &= ~kStatusEventQueue;
        ControlCompletion(m, c, port, opcode, port, w, false);
        return;
    case 0x00: {
        const u32 number = w[1];
        u32 context[6];
        m.Trace("control port=%u opcode=0x00 create queue pair=%u", port, number);
        if (number < kNicBase || !m.DmaRead(Word64(w, 6), context, sizeof(context))) {
            ControlCompletion(m, c, port, opcode, number, w, true);
            return;
        }
        q.qp = PeskQueuePair();
        q.qp.valid = 1;
        q.qp.number = number;
        q.qp.sendRing = Word64(context, 2);
        q.qp.receiveRing = Word64(context, 4);
        q.qp.completionCookie = Word64(w, 2);
        ControlCompletion(m, c, port, opcode, number, w, false);
        return;
    }
    case 0x02: {
        const u32 number = w[1];
        m.Trace("control port=%u opcode=0x02 destroy queue pair=%u", port, number);
        const bool known = q.qp.valid && q.qp.number == number;
        if (known) {
            q.qp.valid = 0;
        }
        ControlCompletion(m, c, port, opcode, number, w, !known);
        return;
    }
    default:
        m.Trace("control port=%u opcode=0x%02X not known", port, opcode);
        ControlCompletion(m, c, port, opcode, w[1], w, true);
        return;
    }
}

PeskCompletionQueue* QueuePairCq(PeskPortQueues& q) {
    for (PeskCompletionQueue& cq : q.cq) {
        if (cq.valid && cq.cookie == q.qp.completionCookie) {
            return &cq;
        }
    }
    return nullptr;
}

void NicCompletion(ModelContext& m, PeskPortQueues& q, u32 port, u32 e3) {
    PeskCompletionQueue* cq = QueuePairCq(q);
    if (cq == nullptr) {
        m.Trace("completion port=%u: no completion queue for the queue pair", port);
        return;
    }
    const u32 entry[4] = {0, 0, 0, e3};
    PostCompletion(m, q, port, *cq, entry, sizeof(entry));
}

// A frame reaching port: into its next posted receive buffer.
void Receive(ModelContext& m, PeskControllerState& c, u32 port, const std::vector<u8>& frame) {
    PeskPortQueues& q = c.queues[port];
    PeskCompletionQueue* cq = q.qp.valid ? QueuePairCq(q) : nullptr;
    if (cq == nullptr || q.qp.receiveAvailable == 0 || cq->credits == 0 || ControllerFaults(m).receivedFramesDropped) {
        Count(c, port, kFramesDropped, 1, false);
        m.Trace("receive port=%u length=%u dropped", port, static_cast<u32>(frame.size()));
        return;
    }
    u32 w[16];
    const u32 at = q.qp.receiveNext;
    q.qp.receiveNext = (q.qp.receiveNext + 1) % kQpEntries;
    q.qp.receiveAvailable--;
    u32 length = static_cast<u32>(frame.size());
    u32 error = 0;
    if (!m.DmaRead(q.qp.receiveRing + static_cast<u64>(kWqeBytes) * at, w, sizeof(w))) {
        error = 1;
        length = 0;
    } else {
        length = length < w[0] ? length : w[0];
        if (length != 0 && !m.DmaWrite(Word64(w, 2), frame.data(), length)) {
            error = 1;
        }
    }
    m.Trace("receive port=%u length=%u entry=%u%s", port, length, at, error ? " failed" : "");
    if (!error) {
        Count(c, port, kFramesReceived, 1, true);
        Count(c, port, kBytesReceived, length, true);
    }
    NicCompletion(m, q, port, kValid | error << 16 | (length & 0xFFFF));
}

bool LoopsBack(ModelContext& m, PeskControllerState& c, u32 port) {
    const DeviceSpec* portSetup = PortSpec(m, port);
    if (portSetup == nullptr) {
        return false;
    }
    if (portSetup->peskLoopbackPlug) {
        return true;
    }
    return KindOf(portSetup) == kPhy10g && (PhyStored(c.phy[port], 4, 0xC000) & 0x4000u) != 0;
}

void Wire(ModelContext& m, PeskControllerState& c, u32 port, const std::vector<u8>& frame) {
    if (LoopsBack(m, c, port)) {
        Receive(m, c, port, frame);
        return;
    }
    if (m.machine.setup->devices[FunctionsOf(m).lead].peskPortsCabled && PortSpec(m, 1 - port) != nullptr) {
        Receive(m, c, 1 - port, frame);
        return;
    }
    Count(c, port, kFramesLost, 1, false);
    m.Trace("wire port=%u length=%u: nothing takes it", port, static_cast<u32>(frame.size()));
}

void Send(ModelContext& m, PeskControllerState& c, u32 port, u32 count) {
    PeskPortQueues& q = c.queues[port];
    for (u32 k = 0; k < count; ++k) {
        u32 w[16];
        const u32 at = q.qp.sendNext;
        q.qp.sendNext = (q.qp.sendNext + 1) % kQpEntries;
        if (!m.DmaRead(q.qp.sendRing + static_cast<u64>(kWqeBytes) * at, w, sizeof(w))) {
            m.Trace("send port=%u entry=%u: no host memory", port, at);
            continue;
        }
        const u32 length = w[1];
        std::vector<u8> frame(length <= kMaxFrame ? length : 0);
        const bool read = length <= kMaxFrame && (length == 0 || m.DmaRead(Word64(w, 6), frame.data(), length));
        m.Trace("send port=%u entry=%u length=%u%s", port, at, length, read ? "" : " failed");
        if (read) {
            Count(c, port, kFramesSent, 1, true);
            Count(c, port, kBytesSent, length, true);
        }
        if ((w[0] & kValid) && !ControllerFaults(m).transmitCompletionsNeverCome) {
            NicCompletion(m, q, port, kValid | 0x01000000u | (read ? 0u : 1u << 16));
        }
        if (read) {
            Wire(m, c, port, frame);
        }
    }
}

void WorkDoorbell(ModelContext& m, PeskControllerState& c, u32 value) {
    const u32 count = value >> 24;
    const u32 queue = value & 0x3FFFF;
    const bool sendSide = (value & 0x800000u) != 0;
    m.Trace("doorbell work queue=%u count=%u%s", queue, count, sendSide ? " send" : " receive");
    if (sendSide && queue < 2) {
        for (u32 k = 0; k < count; ++k) {
            ControlEntry(m, c, queue);
        }
        return;
    }
    for (u32 port = 0; port < 2; ++port) {
        PeskQueuePair& qp = c.queues[port].qp;
        if (!qp.valid || qp.number != queue) {
            continue;
        }
        if (sendSide) {
            Send(m, c, port, count);
        } else {
            qp.receiveAvailable = qp.receiveAvailable + count < kQpEntries ? qp.receiveAvailable + count : kQpEntries;
        }
        return;
    }
    m.Trace("doorbell work queue=%u: no such queue", queue);
}

void CompletionDoorbell(ModelContext& m, PeskControllerState& c, u32 value) {
    const u32 number = value & 0x7FFF;
    const u32 count = (value >> 16) & 0x1FFF;
    m.Trace("doorbell completion queue=%u count=%u", number, count);
    u32 port = 0;
    PeskCompletionQueue* cq = FindCq(c, number, &port);
    if (cq == nullptr || (value & 0x20000000u) == 0) {
        return;
    }
    cq->credits = cq->credits + count < cq->count ? cq->credits + count : cq->count;
}

// ---- the indexed space ----

u32 IndexedRead(ModelContext& m, PeskControllerState& c, u32 reg, bool peek) {
    if (reg >= 4 * kIndexedWords) {
        return 0;
    }
    const u32 stored = c.indexed[reg / 4];
    if (IsCounter(reg)) {
        if (!peek) {
            c.indexed[reg / 4] = 0;  // a read restarts the count
        }
        return stored;
    }
    if (reg == kQueueReady) {
        return ControllerFaults(m).queueNotReady ? 0 : 0x80;
    }
    if (reg == kMdioDone) {
        return (stored & 1u) | ControllerFaults(m).mdioDoneExtraBits;
    }
    for (u32 port = 0; port < 2; ++port) {
        const u32 p = port * 0x200;
        const bool up = PortLinkUp(m, port) && KindOf(PortSpec(m, port)) != kPhy10g;
        if (reg == p + kLinkA) {
            return up ? stored | kLinkABits : stored & ~kLinkABits;
        }
        if (reg == p + kLinkB) {
            return up ? stored | kLinkBBits : stored & ~kLinkBBits;
        }
    }
    return stored;
}

void IndexedWrite(ModelContext& m, PeskControllerState& c, u32 reg, u32 value) {
    if (reg >= 4 * kIndexedWords) {
        m.Trace("indexed 0x%05X := 0x%08X dropped", reg, value);
        return;
    }
    if (reg == kMdioFrame) {
        RunFrame(m, c, value);
        return;
    }
    m.Trace("indexed 0x%04X := 0x%08X", reg, value);
    if (reg == kMdioDone) {
        c.indexed[reg / 4] &= ~(value & 1u);  // written 1 to clear
        return;
    }
    c.indexed[reg / 4] = value;
    for (u32 port = 0; port < 2; ++port) {
        if (reg == 8 * port) {
            Register(m, c, port, value);
        }
        if (reg == port * 0x200 + kResetPulse && (value & 1u)) {
            ResetQueues(m, c, port);
        }
    }
}

// ---- the direct registers ----

void PowerOn(ModelContext& m, PeskControllerState& c) {
    memset(&c, 0, sizeof(c));
    for (PeskPhyState& phy : c.phy) {
        for (PhyRegister& r : phy.registers) {
            r.key = 0xFFFFFFFFu;
        }
        // The 1-gigabit PHY's defaults: auto-negotiation on, all abilities.
        phy.registers[0] = {0, 0x1140};
        phy.registers[1] = {4, 0x01E1};
        phy.registers[2] = {9, 0x0300};
    }
    c.valid = 1;
    (void)m;
}

u32 DirectRead(ModelContext& m, PeskControllerState& c, u32 offset, bool peek) {
    switch (offset) {
    case kEepromCommand: {
        u32 value = c.direct[offset / 4];
        const bool stuck = ControllerFaults(m).eepromNeverFinishes ||
                           ((value & kEepromWrite) != 0 && (value & 0xFFFF) == ControllerFaults(m).eepromBadWord);
        if (!stuck && m.NowNs() >= c.eepromDoneNs) {
            value &= ~(kEepromRead | kEepromWrite);
        }
        return value;
    }
    case kFlashCommand: {
        const PeskFaultSpec& faults = ControllerFaults(m);
        u32 value = c.direct[offset / 4] & ~7u;
        const bool stuck = faults.flashBusyAfterCommands != 0 && c.flashCommands > faults.flashBusyAfterCommands;
        if (faults.flashControllerBusy || stuck || m.NowNs() < c.flashIdleNs) {
            value |= 1u;
        }
        value |= faults.fifoNeverReady ? kFifoNotReady : kFifoReady;
        return value;
    }
    default:
        break;
    }
    if (offset >= kIndexFirst && offset < kIndexFirst + 8 * kPairs) {
        const u32 pair = (offset - kIndexFirst) / 8;
        return (offset - kIndexFirst) % 8 == 0 ? c.latch[pair] : IndexedRead(m, c, c.latch[pair], peek);
    }
    return c.direct[offset / 4];
}

void DirectWrite(ModelContext& m, PeskControllerState& c, u32 offset, u32 value) {
    if (offset >= kIndexFirst && offset < kIndexFirst + 8 * kPairs) {
        const u32 pair = (offset - kIndexFirst) / 8;
        if ((offset - kIndexFirst) % 8 == 0) {
            c.latch[pair] = value;
        } else {
            IndexedWrite(m, c, c.latch[pair], value);
        }
        return;
    }
    switch (offset) {
    case kEepromCommand: {
        c.direct[offset / 4] = value;
        chips::ChipImage* image = EepromOf(m);
        const u32 word = value & 0xFFFF;
        const u32 words = image != nullptr ? image->Size() / 2 : 0;
        // The part behind the engine, with its chip knobs: a part stuck busy
        // never lets the engine finish again and takes no further command.
        const chips::ChipFaults part = EepromFaultsOf(m, m.machine.setup->devices[FunctionsOf(m).lead]);
        const bool stuck = c.eepromDoneNs == kEepromStuckNs;
        if (value & kEepromRead) {
            c.direct[kEepromData / 4] = word < words ? EepromWord(image, word) : 0xFFFF;
            c.eepromDoneNs = stuck ? kEepromStuckNs : m.NowNs() + kEepromReadNs;
        } else if (value & kEepromWrite) {
            const u16 data = static_cast<u16>(c.direct[kEepromData / 4]);
            const bool lost = ControllerFaults(m).eepromNeverFinishes || word == ControllerFaults(m).eepromBadWord ||
                              stuck || part.failProgram || part.writeProtected || word >= part.unwritableFrom;
            if (word < words && !lost) {
                image->SetByte(2 * word, static_cast<u8>(data));
                image->SetByte(2 * word + 1, static_cast<u8>(data >> 8));
            }
            m.Trace("eeprom write word=0x%03X value=0x%04X", word, data);
            c.eepromDoneNs = stuck || part.stuckBusy ? kEepromStuckNs : m.NowNs() + kEepromWriteNs;
        }
        return;
    }
    case kFlashCommand:
        c.direct[offset / 4] = value;
        c.flashCommands++;
        RunFlashCommand(m, c, value);
        return;
    case kWorkDoorbell:
        c.direct[offset / 4] = value;
        WorkDoorbell(m, c, value);
        return;
    case kCompletionDoorbell:
        c.direct[offset / 4] = value;
        CompletionDoorbell(m, c, value);
        return;
    default:
        m.Trace("reg 0x%03X := 0x%08X", offset, value);
        c.direct[offset / 4] = value;
        return;
    }
}

PeskControllerState& Ready(ModelContext& m) {
    PeskControllerState& c = Controller(m);
    if (!c.valid) {
        PowerOn(m, c);
    }
    return c;
}

u32 PeskStateSize(const DeviceSpec&, const FunctionInfo&) {
    return sizeof(PeskControllerState);
}

void PeskReset(ModelContext& m) {
    CallScope call(m);
    // The adapter powers on once, with its first function.
    if (FunctionsOf(m).lead == m.device) {
        PowerOn(m, m.State<PeskControllerState>());
    }
}

u32 PeskRead(ModelContext& m, u32 bar, u64 offset, u32) {
    if (bar != 0 || offset >= kWindow) {
        return 0xFFFFFFFFu;
    }
    CallScope call(m);
    return DirectRead(m, Ready(m), static_cast<u32>(offset), false);
}

// The counters restart when read: a peek leaves them counting.
u32 PeskPeek(ModelContext& m, u32 bar, u64 offset, u32) {
    if (bar != 0 || offset >= kWindow) {
        return 0xFFFFFFFFu;
    }
    CallScope call(m);
    return DirectRead(m, Ready(m), static_cast<u32>(offset), true);
}

void PeskWrite(ModelContext& m, u32 bar, u64 offset, u32, u32 value) {
    if (bar != 0 || offset >= kWindow) {
        return;
    }
    CallScope call(m);
    DirectWrite(m, Ready(m), static_cast<u32>(offset), value);
}

}  // namespace

const DeviceModel Global_PeskModel = {
    "pesk", PeskStateSize, PeskReset, PeskRead, PeskWrite, PeskPeek, 1u << 4, true, nullptr,
};

}  // namespace simhost
