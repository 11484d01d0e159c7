// The first 10-gigabit controller as a device model of the host (see
// doro.h): the register file and FIFO memory in the function's shared
// record, the EEPROM the image file behind a Microwire part on register
// 0x18, the flash the image file behind a parallel part on BAR 1.
#include "simhost/devmodel.h"
#include "simhost/models/boardparts.h"
#include "simhost/models/doro.h"

#include <cstring>

namespace simhost {

namespace {

using models::DoroState;

// Register offsets are in bytes; Reg divides them by 4 to index the array. The 64-bit ring bases
// and frame counters keep their upper half at the offset plus 4.
constexpr u32 kCtrl = 0x0000;
constexpr u32 kCtrlExt = 0x0008;
constexpr u32 kStatus = 0x0010;
constexpr u32 kEecd = 0x0018;
constexpr u32 kIcr = 0x0080;
constexpr u32 kIms = 0x0090;
constexpr u32 kImc = 0x0098;
constexpr u32 kRctl = 0x0100;
constexpr u32 kRdbal = 0x0118;
constexpr u32 kRdlen = 0x0120;
constexpr u32 kRdh = 0x0128;
constexpr u32 kRdt = 0x0130;
constexpr u32 kRar0 = 0x0180;
constexpr u32 kTctl = 0x0600;
constexpr u32 kTdbal = 0x0608;
constexpr u32 kTdlen = 0x0610;
constexpr u32 kTdh = 0x0618;
constexpr u32 kTdt = 0x0620;
constexpr u32 kXpcss = 0x0720;
constexpr u32 kMdioCommand = 0x0758;
constexpr u32 kMdioData = 0x0760;
constexpr u32 kLoopback = 0x4050;
constexpr u32 kRxFifoPage = 0x4058;
constexpr u32 kTxFifoPage = 0x4060;
constexpr u32 kStatsFirst = 0x2000;
// The last offset is inclusive. The receive error register and the two knob counts lie inside this
// range too, but RegisterRead answers the knob counts before it reaches the clear-on-read step.
constexpr u32 kStatsLast = 0x21D8;
constexpr u32 kRxErrors = 0x2068;
constexpr u32 kLfc = 0x2188;
constexpr u32 kRfc = 0x2190;
constexpr u32 kStatsRxFrames = 0x2000;
constexpr u32 kStatsTxFrames = 0x2100;

constexpr u32 kCtrlLinkReset = 1u << 3;
constexpr u32 kCtrlLoopback = 1u << 5;
constexpr u32 kCtrlLedOff = 1u << 18;
// Several bits, among them bit 18, which is also the LED bit. A test for a global reset must
// therefore compare the whole mask.
constexpr u32 kCtrlGlobalReset = 0x07F40000u;
constexpr u32 kStatusLinkUp = 1u << 1;
constexpr u32 kStatusBusBits = 0xF800u;
constexpr u32 kEecdPins = 0x07u;
constexpr u32 kEecdSk = 0x01u;
constexpr u32 kEecdCs = 0x02u;
constexpr u32 kEecdDi = 0x04u;
constexpr u32 kEecdDo = 0x08u;
constexpr u32 kEecdFlashEnable = 0x20u;
constexpr u32 kEecdFlashBits = 0x30u;
constexpr u32 kIcrLinkChange = 1u << 2;
constexpr u32 kUnitEnable = 1u << 1;
constexpr u32 kLanesAligned = 1u << 12;
constexpr u32 kMdioBusy = 1u << 30;
constexpr u32 kLoopbackBit = 1u << 10;

// Rounds the offset down to its 32-bit register and wraps it at 128 KB, so the index stays inside
// regs. The reference points straight into the function's record, without the side effects of
// RegisterRead and RegisterWrite.
u32& Reg(DoroState& s, u32 offset) {
    return s.regs[(offset & (models::kDoroRegisterBytes - 1)) / 4];
}

// Puts the little-endian value together byte by byte, so descriptor fields need no alignment.
u32 Get32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

u64 Get64(const u8* p) {
    return static_cast<u64>(Get32(p)) | static_cast<u64>(Get32(p + 4)) << 32;
}

void Put16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

// ---- Interrupts and the link ----

void Signal(ModelContext& m, u32 cause) {
    DoroState& s = m.State<DoroState>();
    Reg(s, kIcr) |= cause;
    if (Reg(s, kIcr) & Reg(s, kIms)) {
        m.RaiseInterrupt();
    }
}

void SetLink(ModelContext& m, u32 up) {
    DoroState& s = m.State<DoroState>();
    // Only a real change signals, so a link reset completing on a link that is already up causes
    // no second interrupt.
    if (s.linkUp != up) {
        s.linkUp = up;
        Signal(m, kIcrLinkChange);
    }
}

// No timer runs here: what is due completes at the next register access, which calls this first. A
// link reset at 5000 ns is due at 25000 ns; an access at 24999 ns still sees the old state, and
// the first one from 25000 ns on raises the link-change cause.
void Settle(ModelContext& m) {
    DoroState& s = m.State<DoroState>();
    if (s.linkPending && m.NowNs() >= s.linkUpNs) {
        // Cleared even when the knob keeps the link down, so the reset counts as finished and is
        // not looked at again.
        s.linkPending = 0;
        if (!s.faults.linkNeverUp) {
            SetLink(m, 1);
        }
    }
    if (s.mdioBusy && !s.faults.mdioNeverDone && m.NowNs() >= s.mdioDoneNs) {
        s.mdioBusy = 0;
    }
}

// ---- The optics behind the MDIO ----

u16* OpticsRegister(DoroState& s, u32 device, u32 reg) {
    if (reg < 64) {
        return &s.mdioLow[device & 31][reg];
    }
    if (reg >= 0x8000 && reg < 0x8040) {
        return &s.mdioHigh[device & 31][reg - 0x8000];
    }
    return nullptr;
}

void OpticsPowerOn(ModelContext& m) {
    DoroState& s = m.State<DoroState>();
    memset(s.mdioLow, 0, sizeof(s.mdioLow));
    memset(s.mdioHigh, 0, sizeof(s.mdioHigh));
    const std::string& vendor = m.setup.doroOpticsVendor;
    for (u32 i = 0; i < 5; i++) {
        // A name shorter than five characters is filled up with zeros: "ABC" gives 0x41, 0x42,
        // 0x43, 0, 0. The cast to u8 keeps a character above 0x7F from being sign-extended into
        // the upper byte.
        s.mdioHigh[1][0x3A + i] = static_cast<u16>(i < vendor.size() ? static_cast<u8>(vendor[i]) : 0);
    }
}

// An access takes two commands. 0x4001803A (busy, opcode 0, device 1) stores register 0x803A in
// mdioAddress; 0x48010000 (opcode 2) then reads it, and the first vendor character arrives in the
// upper half of the data register.
void MdioCommand(ModelContext& m, u32 value) {
    DoroState& s = m.State<DoroState>();
    Settle(m);
    // The busy bit is kept out of the stored register and lives in mdioBusy, from which
    // RegisterRead puts it back. A write without that bit is stored and starts no cycle.
    Reg(s, kMdioCommand) = value & ~kMdioBusy;
    if ((value & kMdioBusy) == 0) {
        return;
    }
    const u32 reg = value & 0xFFFF;
    const u32 device = (value >> 16) & 0x1F;
    const u32 phy = (value >> 21) & 0x1F;
    const u32 op = (value >> 26) & 3;
    s.mdioBusy = 1;
    // The transfer itself is done at once below; only the busy bit lasts 15000 ns. A new command
    // while busy starts the time again.
    s.mdioDoneNs = m.NowNs() + static_cast<u64>(models::kDoroMdioUs) * 1000u;
    m.Trace("mdio op=%u phy=%u device=%u register=0x%04X", op, phy, device, op == 0 ? reg : s.mdioAddress);
    if (op == 0) {
        s.mdioAddress = reg;
        return;
    }
    // PHY addresses other than 0 have no target: writes to them are lost and reads give 0xFFFF, as
    // for an unmapped register.
    u16* target = phy == 0 ? OpticsRegister(s, device, s.mdioAddress) : nullptr;
    if (op == 1) {
        if (target != nullptr) {
            // Register 0's reset bit clears itself.
            *target = static_cast<u16>(s.mdioAddress == 0 ? (Reg(s, kMdioData) & 0x7FFF) : Reg(s, kMdioData));
        }
    } else if (op == 2) {
        const u16 data = target != nullptr ? *target : 0xFFFF;
        // The lower half keeps the last write data; just the upper half takes the value read.
        Reg(s, kMdioData) = (Reg(s, kMdioData) & 0xFFFF) | static_cast<u32>(data) << 16;
    }
}

// ---- Frames ----

bool Loopback(DoroState& s) {
    return (Reg(s, kCtrl) & kCtrlLoopback) != 0 || (Reg(s, kLoopback) & kLoopbackBit) != 0;
}

// Carries into the register above when the lower half wraps from 0xFFFFFFFF to 0. Each half is
// cleared by its own read.
void Count(DoroState& s, u32 low) {
    u32& counter = Reg(s, low);
    if (++counter == 0) {
        Reg(s, low + 4)++;
    }
}

// Takes the one descriptor at the head. Equal head and tail means that no descriptor is free, and
// a head outside the ring is refused before any address is formed from it. With a length register
// of 128 the ring has 8 descriptors.
void Receive(ModelContext& m, const u8* frame, u32 length) {
    DoroState& s = m.State<DoroState>();
    const u32 count = Reg(s, kRdlen) / 16;
    const u32 head = Reg(s, kRdh);
    if ((Reg(s, kRctl) & kUnitEnable) == 0 || count == 0 || head >= count || head == Reg(s, kRdt)) {
        s.framesDropped++;
        m.Trace("frame length=%u dropped: no receive descriptor", length);
        return;
    }
    const u64 ring = static_cast<u64>(Reg(s, kRdbal + 4)) << 32 | Reg(s, kRdbal);
    u8 d[16];
    if (!m.DmaRead(ring + 16ull * head, d, sizeof(d))) {
        m.Trace("receive descriptor %u not readable", head);
        return;
    }
    // A longer frame is cut, not spread over further descriptors: 5000 bytes arrive as 4096, and
    // the descriptor reports 4096.
    const u32 bytes = length < models::kDoroRxBuffer ? length : models::kDoroRxBuffer;
    // The data must be in the buffer before the descriptor is written back, because the done bit
    // tells the driver that it may read the buffer.
    if (!m.DmaWrite(Get64(d), frame, bytes)) {
        m.Trace("receive buffer of descriptor %u not writable", head);
        return;
    }
    // The buffer address in bytes 0-7 goes back as it was read, while the old length and status
    // are wiped before the new ones go in.
    memset(d + 8, 0, 8);
    Put16(d + 8, static_cast<u16>(bytes));
    d[12] = 0x03;
    m.DmaWrite(ring + 16ull * head, d, sizeof(d));
    // The head moves after the write-back and wraps to 0 after the last descriptor; the early
    // returns above leave it in place.
    Reg(s, kRdh) = (head + 1) % count;
    s.framesLooped++;
    Count(s, kStatsRxFrames);
    m.Trace("frame received descriptor=%u length=%u", head, bytes);
}

// Counts the frame as sent whether or not anything receives it. Receive does its own counting of
// looped and dropped frames.
void Send(ModelContext& m, const u8* frame, u32 length) {
    DoroState& s = m.State<DoroState>();
    s.framesSent++;
    Count(s, kStatsTxFrames);
    if (Loopback(s)) {
        Receive(m, frame, length);
    } else {
        s.framesDropped++;
        m.Trace("frame sent length=%u: no receiver", length);
    }
}

void RunTransmit(ModelContext& m) {
    DoroState& s = m.State<DoroState>();
    // With the unit disabled the tail stays stored but the ring is not walked. Enabling the unit
    // does not start it; the next tail write does, from the unchanged head.
    if ((Reg(s, kTctl) & kUnitEnable) == 0) {
        return;
    }
    const u32 count = Reg(s, kTdlen) / 16;
    const u64 ring = static_cast<u64>(Reg(s, kTdbal + 4)) << 32 | Reg(s, kTdbal);
    // One static buffer serves every call, and only its first length bytes belong to the frame
    // being gathered.
    static u8 frame[models::kDoroMaxFrame];
    u32 length = 0;
    // The tail is reduced modulo the ring size, so a tail equal to count means 0. The count test
    // comes first because it guards that division, and the walk handles at most count - 1
    // descriptors.
    while (count != 0 && Reg(s, kTdh) < count && Reg(s, kTdh) != Reg(s, kTdt) % count) {
        const u32 head = Reg(s, kTdh);
        u8 d[16];
        if (!m.DmaRead(ring + 16ull * head, d, sizeof(d))) {
            m.Trace("transmit descriptor %u not readable", head);
            return;
        }
        const u32 word = Get32(d + 8);
        const u32 bytes = word & 0xFFFFF;
        m.Trace("transmit descriptor=%u length=%u", head, bytes);
        if (((word >> 20) & 0xF) == 1) {
            const u32 room = models::kDoroMaxFrame - length;
            // Keeps the gathered frame within 16384 bytes: with 16000 already there, a descriptor
            // of 1000 adds 384 and the rest is left out.
            const u32 take = bytes < room ? bytes : room;
            if (take != 0 && m.DmaRead(Get64(d), frame + length, take)) {
                length += take;
            }
            if (word & (1u << 24)) {
                Send(m, frame, length);
                length = 0;
            }
        }
        // Done after the data was fetched and the frame sent, since the driver may reuse the
        // buffer once it sees the bit. Just the status byte is written, leaving the rest of the
        // descriptor alone.
        if (word & (1u << 27)) {
            d[12] |= 0x01;
            m.DmaWrite(ring + 16ull * head + 12, d + 12, 1);
        }
        // Moves past descriptors of every type, so one that sends nothing cannot hold up the ring.
        Reg(s, kTdh) = (head + 1) % count;
    }
}

// ---- Resets ----

void LoadStationAddress(ModelContext& m) {
    DoroState& s = m.State<DoroState>();
    boardparts::EepromScope scope(m, s.eeprom, s.eepromValid);
    models::GigabitEeprom* part = scope.Part();
    if (part == nullptr) {
        return;
    }
    const u16 w0 = part->Word(0);
    const u16 w1 = part->Word(1);
    const u16 w2 = part->Word(2);
    Reg(s, kRar0) = static_cast<u32>(w0) | static_cast<u32>(w1) << 16;
    Reg(s, kRar0 + 4) = w2 | 0x80000000u;
}

void GlobalReset(ModelContext& m) {
    DoroState& s = m.State<DoroState>();
    m.Trace("global reset");
    Reg(s, kCtrl) &= ~kCtrlGlobalReset;
    Reg(s, kRctl) = 0;
    Reg(s, kTctl) = 0;
    Reg(s, kImc) = 0;
    // The mask is emptied before the link drops below, so the link-change cause is latched but
    // raises no interrupt during the reset.
    Reg(s, kIms) = 0;
    for (u32 r = kStatsFirst; r <= kStatsLast; r += 4) {
        Reg(s, r) = 0;
    }
    // Must follow the loop, which has just cleared this register along with the other statistics.
    Reg(s, kRxErrors) = s.faults.rxErrors;
    // Cancels a link reset still waiting, or Settle would bring the link up again without a new
    // request.
    s.linkPending = 0;
    SetLink(m, 0);
    LoadStationAddress(m);
}

// ---- The register file ----

u32 RegisterRead(ModelContext& m, u32 offset) {
    DoroState& s = m.State<DoroState>();
    Settle(m);
    switch (offset) {
    case kStatus:
        // Put together from the link state and the setup at each read. The stored word behind this
        // offset is not used, and writes to it are ignored.
        return (s.linkUp ? kStatusLinkUp : 0) | (m.setup.doroStatusBus & kStatusBusBits);
    case kEecd: {
        boardparts::EepromScope scope(m, s.eeprom, s.eepromValid);
        // Without a part the data line reads as 1.
        const bool out = scope.Part() == nullptr || scope.Part()->DataOut();
        return (Reg(s, kEecd) & ~kEecdDo) | (out ? kEecdDo : 0);
    }
    case kIcr: {
        const u32 cause = Reg(s, kIcr);
        // Reading takes the causes away, so the caller must act on the value returned; a second
        // read gives 0 unless something new was signalled.
        Reg(s, kIcr) = 0;
        return cause;
    }
    case kXpcss:
        return s.linkUp && !s.faults.lanesNeverAlign ? kLanesAligned : 0;
    case kMdioCommand:
        return Reg(s, kMdioCommand) | (s.mdioBusy ? kMdioBusy : 0);
    case kLfc:
        return s.faults.lfcCount;
    case kRfc:
        return s.faults.rfcCount;
    default:
        break;
    }
    if (offset >= 0x5000 && offset < 0x6000) {
        const u32 at = (Reg(s, kRxFifoPage) + (offset & 0xFFC)) % models::kDoroRxFifoBytes;
        return Get32(s.rxFifo + at);
    }
    if (offset >= 0x6000 && offset < 0x7000) {
        const u32 at = (Reg(s, kTxFifoPage) + (offset & 0xFFC)) % models::kDoroTxFifoBytes;
        return Get32(s.txFifo + at);
    }
    const u32 value = Reg(s, offset);
    // The receive error count passes through here, so it shows its knob value once and then 0
    // until it is loaded again.
    if (offset >= kStatsFirst && offset <= kStatsLast) {
        Reg(s, offset) = 0;
    }
    return value;
}

void RegisterWrite(ModelContext& m, u32 offset, u32 value) {
    DoroState& s = m.State<DoroState>();
    Settle(m);
    switch (offset) {
    case kCtrl: {
        // The old value is needed to see whether the LED bit changed; writing the same state again
        // leaves no trace line.
        const u32 before = Reg(s, kCtrl);
        Reg(s, kCtrl) = value & ~kCtrlLinkReset;
        if ((before ^ value) & kCtrlLedOff) {
            m.Trace("led %s us=%llu", (value & kCtrlLedOff) ? "off" : "on",
                    static_cast<unsigned long long>(m.NowNs() / 1000u));
        }
        // Every bit of the mask must be set, since a write of the LED bit alone must not reset. A
        // global reset wins over a link reset in the same write.
        if ((value & kCtrlGlobalReset) == kCtrlGlobalReset) {
            GlobalReset(m);
        } else if (value & kCtrlLinkReset) {
            // Settle finishes this later. Until then linkUp keeps its value, so a link that was up
            // stays up while the reset is pending.
            s.linkPending = 1;
            s.linkUpNs = m.NowNs() + static_cast<u64>(models::kDoroLinkUpUs) * 1000u;
        }
        return;
    }
    case kCtrlExt:
        Reg(s, kCtrlExt) = value & ~0x2000u;
        if (value & 0x2000u) {
            m.Trace("eeprom reset");
        }
        return;
    case kStatus:
    case kXpcss:
        return;
    case kEecd: {
        boardparts::EepromScope scope(m, s.eeprom, s.eepromValid);
        // The three pins follow each write, and the data-out bit is never stored, as reads take it
        // from the part.
        u32 stored = (Reg(s, kEecd) & ~(kEecdPins | kEecdDo)) | (value & kEecdPins);
        // A write with both flash bits clear keeps the earlier choice, so clocking the EEPROM does
        // not undo an enabled flash write.
        if (value & kEecdFlashBits) {
            stored = (stored & ~kEecdFlashBits) | (value & kEecdFlashBits);
        }
        Reg(s, kEecd) = stored;
        if (scope.Part() != nullptr) {
            scope.Part()->Drive((value & kEecdCs) != 0, (value & kEecdSk) != 0, (value & kEecdDi) != 0);
        }
        return;
    }
    case kIcr:
        Reg(s, kIcr) &= ~value;
        return;
    case kIms:
        Reg(s, kIms) |= value;
        // A cause latched while it was masked raises the interrupt as soon as its bit is enabled.
        if (Reg(s, kIcr) & Reg(s, kIms)) {
            m.RaiseInterrupt();
        }
        return;
    case kImc:
        Reg(s, kIms) &= ~value;
        return;
    case kMdioCommand:
        MdioCommand(m, value);
        return;
    case kRdt:
        // Only stores the tail: a frame dropped earlier for want of a descriptor is not delivered
        // afterwards.
        Reg(s, kRdt) = value;
        m.Trace("receive tail=%u", value);
        return;
    case kTdt:
        Reg(s, kTdt) = value;
        m.Trace("transmit tail=%u", value);
        RunTransmit(m);
        return;
    default:
        break;
    }
    if (offset >= 0x5000 && offset < 0x6000) {
        const u32 at = (Reg(s, kRxFifoPage) + (offset & 0xFFC)) % models::kDoroRxFifoBytes;
        memcpy(s.rxFifo + at, &value, 4);
        return;
    }
    if (offset >= 0x6000 && offset < 0x7000) {
        const u32 at = (Reg(s, kTxFifoPage) + (offset & 0xFFC)) % models::kDoroTxFifoBytes;
        memcpy(s.txFifo + at, &value, 4);
        return;
    }
    Reg(s, offset) = value;
}

// Byte and 16-bit accesses take their part of the 32-bit register.
u32 Read(ModelContext& m, u32 offset, u32 width) {
    const u32 shift = 8 * (offset & 3);
    const u32 value = RegisterRead(m, offset & ~3u) >> shift;
    return width == 4 ? value : value & ((1u << (8 * width)) - 1);
}

void Write(ModelContext& m, u32 offset, u32 width, u32 value) {
    if (width == 4) {
        RegisterWrite(m, offset, value);
        return;
    }
    const u32 shift = 8 * (offset & 3);
    const u32 mask = ((1u << (8 * width)) - 1) << shift;
    // Taken from the stored word, not through RegisterRead, so that a narrow write sets off no
    // read effects. Writing byte 0xAB at 0x0101 over 0x11223344 passes 0x1122AB44 on.
    const u32 old = m.State<DoroState>().regs[(offset & ~3u) / 4];
    RegisterWrite(m, offset & ~3u, (old & ~mask) | ((value << shift) & mask));
}

// Bit 0 of a base address register marks I/O space. The range check comes first because bars has
// six entries.
bool IsIoBar(const ModelContext& m, u32 bar) {
    return bar < 6 && (m.info.bars[bar] & 1u) != 0;
}

// ---- The model's entry points ----

u32 DoroStateSize(const DeviceSpec&, const FunctionInfo&) {
    return sizeof(DoroState);
}

void DoroReset(ModelContext& m) {
    boardparts::CallScope call(m);
    DoroState& s = m.State<DoroState>();
    const DoroFaultSpec f = m.setup.doroFaults;
#define SIMHOST_KNOB_COPY(member, key, kind, value, meaning) s.faults.member = static_cast<u32>(f.member);
    // The knobs are copied into the record, where Settle, RegisterRead and GlobalReset look them
    // up. The receive error count below depends on this copy having been made.
    SIMHOST_DORO_KNOBS(SIMHOST_KNOB_COPY)
#undef SIMHOST_KNOB_COPY
    Reg(s, kRxErrors) = s.faults.rxErrors;
    OpticsPowerOn(m);
}

u32 DoroRead(ModelContext& m, u32 bar, u64 offset, u32 width) {
    boardparts::CallScope call(m);
    // BAR 1 is the flash only while it is a memory BAR; as an I/O BAR it falls through to the
    // indirect window.
    if (bar == 1 && !IsIoBar(m, bar)) {
        chips::ParallelFlash* flash = boardparts::FlashOf(m);
        if (flash == nullptr) {
            return 0xFFFFFFFFu;
        }
        u32 value = 0;
        for (u32 i = 0; i < width; i++) {
            // The part is read byte by byte, the lowest address going into the lowest bits.
            value |= static_cast<u32>(flash->Read(static_cast<u32>(offset) + i)) << (8 * i);
        }
        return value;
    }
    if (IsIoBar(m, bar)) {
        DoroState& s = m.State<DoroState>();
        if (offset == 0 && width == 4) {
            return s.ioAddress;
        }
        // The address stays where it was after a data access, so reading the data register again
        // reads the same register again. An address of 0x20000 or more gives all ones.
        if (offset == 4 && width == 4 && s.ioAddress < models::kDoroRegisterBytes) {
            return Read(m, s.ioAddress & ~3u, 4);
        }
        return 0xFFFFFFFFu;
    }
    if (bar != 0 || offset + width > models::kDoroRegisterBytes) {
        return 0xFFFFFFFFu;
    }
    return Read(m, static_cast<u32>(offset), width);
}

// Copies the stored bytes without Settle or RegisterRead, so looking clears no cause or statistic
// and completes no timer. Registers put together at read time, such as the status, show their
// stored word here.
u32 DoroPeek(ModelContext& m, u32 bar, u64 offset, u32 width) {
    if (bar != 0 || offset + width > models::kDoroRegisterBytes) {
        return 0xFFFFFFFFu;
    }
    u32 value = 0;
    memcpy(&value, reinterpret_cast<const u8*>(m.State<DoroState>().regs) + offset, width);
    return value;
}

void DoroWrite(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value) {
    boardparts::CallScope call(m);
    DoroState& s = m.State<DoroState>();
    if (bar == 1 && !IsIoBar(m, bar)) {
        chips::ParallelFlash* flash = boardparts::FlashOf(m);
        // Both bits are compared: 0x20 lets the write through, while 0x10, 0x30 and 0 drop it.
        // Reads of the flash need no enable.
        if ((Reg(s, kEecd) & kEecdFlashBits) != kEecdFlashEnable || flash == nullptr) {
            m.Trace("flash write offset=0x%05llX value=0x%02X dropped: %s", static_cast<unsigned long long>(offset),
                    value & 0xFF, flash == nullptr ? "no part" : "write not enabled");
            return;
        }
        for (u32 i = 0; i < width; i++) {
            flash->Write(static_cast<u32>(offset) + i, static_cast<u8>(value >> (8 * i)));
        }
        return;
    }
    if (IsIoBar(m, bar)) {
        if (offset == 0 && width == 4) {
            s.ioAddress = value;
        } else if (offset == 4 && width == 4 && s.ioAddress < models::kDoroRegisterBytes) {
            Write(m, s.ioAddress & ~3u, 4, value);
        }
        return;
    }
    if (bar != 0 || offset + width > models::kDoroRegisterBytes) {
        m.Trace("bar%u+0x%llx write dropped: outside the registers", bar, static_cast<unsigned long long>(offset));
        return;
    }
    Write(m, static_cast<u32>(offset), width, value);
}

}  // namespace

// The entries go by position. DoroRead and DoroPeek have the same signature, so swapping them
// would still compile, but peeks would then clear registers.
const DeviceModel Global_DoroModel = {
    "doro", DoroStateSize, DoroReset, DoroRead, DoroWrite, DoroPeek, (1u << 1) | (1u << 2) | (1u << 4), true, nullptr,
};

std::array<BarSpec, 6> DoroDefaultBars(const DeviceSpec&) {
    std::array<BarSpec, 6> bars = {};
    bars[0].size = models::kDoroRegisterBytes;
    bars[1].size = 0x80000;
    // Bit 0 makes this an I/O BAR, which is what IsIoBar tests. Its 8 bytes hold the address
    // register at 0 and the data register at 4.
    bars[2].value = 1;
    bars[2].size = 8;
    return bars;
}

}  // namespace simhost
