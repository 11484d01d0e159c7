// The 10/100 controller as a device model of the host (see sena.h): its
// record is the function's shared state, its EEPROM the image file behind a
// Microwire part, its flash the image file behind a parallel part.
#include "simhost/chips/parallelflash.h"
#include "simhost/devmodel.h"
#include "simhost/models/boardparts.h"
#include "simhost/models/sena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace simhost {

namespace {

using models::SenaPhyState;
using models::SenaState;

using boardparts::CallScope;
using boardparts::FlashOf;

// For one access: the EEPROM part's state from the record into the
// process's part, and back when the access is over.
class EepromScope : public boardparts::EepromScope {
public:
    // The base class gets the shared EEPROM record and its validity flag from the same SenaState,
    // so each process works on one common part state.
    explicit EepromScope(ModelContext& m)
        : boardparts::EepromScope(m, m.State<SenaState>().eeprom, m.State<SenaState>().eepromValid) {}
};

// ---- The PHY ----

constexpr u16 kPhyReset = 0x8000;
constexpr u16 kPhyLoopback = 0x4000;
constexpr u16 kPhySpeed100 = 0x2000;
constexpr u16 kPhyAutoneg = 0x1000;
constexpr u16 kPhyPowerDown = 0x0800;
constexpr u16 kPhyIsolate = 0x0400;
// Write acts on this bit but never stores it, so register 0 reads back with restart already clear.
constexpr u16 kPhyRestart = 0x0200;
constexpr u16 kPhyFullDuplex = 0x0100;
// Comes to 0x3100: 0x2000 for 100 Mbit/s, 0x1000 for negotiation and 0x0100 for full duplex.
constexpr u16 kPhyControlDefault = kPhySpeed100 | kPhyAutoneg | kPhyFullDuplex;
// 100 full and half, 10 full and half, preamble suppression, negotiation, extended registers.
constexpr u16 kPhyStatusAbilities = 0x7849;
// Read adds this bit and the next one to the abilities when register 1 is read; neither is kept in
// regs.
constexpr u16 kPhyStatusLink = 0x0004;
constexpr u16 kPhyStatusAutonegDone = 0x0020;
// All four 10/100 modes (0x01E0) plus the selector value 1. ANDed with the partner's word it stays
// 0x01E1, so the default outcome is 100 full duplex.
constexpr u16 kPhyAdvertisementDefault = 0x01E1;
// A partner offering 10/100 full and half and pause, with its acknowledge.
constexpr u16 kPhyPartner = 0x45E1;

// A zero id in the setup means the default part. 0x02A80350 then shows up as 0x02A8 in register 2
// and 0x0350 in register 3.
u32 PhyIdOf(const DeviceSpec& setup) {
    return setup.senaPhyId != 0 ? setup.senaPhyId : models::kSenaDiscretePhyId;
}

// The subsystem id goes in the upper half and its vendor in the lower: 0xB0E1 with 0x0E11 gives
// 0xB0E10E11 and address 0, any other pair gives address 1.
u32 PhyAddressOf(const DeviceSpec& setup) {
    const u32 subsystem = static_cast<u32>(setup.subsystem) << 16 | setup.subsystemVendor;
    return subsystem == models::kSenaFiberSubsystem ? 0 : 1;
}

// A short-lived view on the PHY state in the shared record. It takes the virtual time once, at
// construction, so make a new one for each access; link changes have no timer and are worked out
// when somebody looks.
class SenaPhy {
public:
    SenaPhy(ModelContext& m) : m_(m), s_(m.State<SenaState>().phy), now_(m.NowNs()) {}

    // Clears the whole PHY state except the reset count, which has to be saved around the memset.
    // Register 0 must be filled before StartLink, because StartLink picks its delay from the
    // negotiation bit there.
    void PowerOn() {
        const u32 resets = s_.resets;
        memset(&s_, 0, sizeof(s_));
        s_.resets = resets;
        const u32 id = PhyIdOf(m_.setup);
        s_.regs[0] = kPhyControlDefault;
        s_.regs[2] = static_cast<u16>(id >> 16);
        s_.regs[3] = static_cast<u16>(id);
        s_.regs[4] = kPhyAdvertisementDefault;
        StartLink();
    }

    // In loopback the PHY is cut off from the wire: no link.
    bool Link() {
        Settle();
        return s_.link != 0 && (s_.regs[0] & kPhyLoopback) == 0;
    }

    // Every read settles the link first, so a negotiation whose time has passed is visible at
    // once. Registers 1, 16 and 17 are computed here, and whatever regs holds for them is ignored.
    u16 Read(u32 reg) {
        Settle();
        switch (reg) {
        case 1: {
            u16 status = kPhyStatusAbilities;
            // After a drop the first read shows no link even if the link is back; that read clears
            // the latch and the next one shows the true state. Code that only wants the link must
            // call Link(), which leaves the latch alone.
            if (Link() && !s_.latchedLow) {
                status |= kPhyStatusLink;
            }
            if (s_.autonegComplete) {
                status |= kPhyStatusAutonegDone;
            }
            s_.latchedLow = 0;  // the read clears the latch
            return status;
        }
        case 16:
            // Bit 0 is full duplex and bit 1 is 100 Mbit/s, so 100 full reads 0x3. Without a link
            // the register is 0, whatever speed was last settled.
            return static_cast<u16>(Link() ? ((s_.fullDuplex ? 0x1 : 0) | (s_.speed100 ? 0x2 : 0)) : 0);
        case 17:
            // Bit 10 is link, bit 13 full duplex and bit 14 100 Mbit/s: 100 full reads 0x6400, 10
            // half reads 0x0400.
            return static_cast<u16>(Link() ? (0x0400 | (s_.fullDuplex ? 0x2000 : 0) | (s_.speed100 ? 0x4000 : 0)) : 0);
        case 27:
            return static_cast<u16>(s_.regs[27] | (m_.setup.senaPhyVariant ? 0x8000 : 0));
        default:
            return s_.regs[reg & 0x1F];
        }
    }

    // Settles under the old settings before the new value lands, so a link that was already due is
    // not lost to the write.
    void Write(u32 reg, u16 value) {
        Settle();
        switch (reg) {
        case 0: {
            if (value & kPhyReset) {
                // A reset returns the standard registers to their defaults;
                // the vendor registers (16-31) keep their settings.
                u16 vendor[16];
                // PowerOn wipes all 32 registers, so the upper 16 are set aside first and put back
                // after it. The other bits of the written value are ignored on a reset.
                memcpy(vendor, s_.regs + 16, sizeof(vendor));
                ++s_.resets;
                PowerOn();
                memcpy(s_.regs + 16, vendor, sizeof(vendor));
                return;
            }
            // Only a restart or a change in one of the link bits takes the link down; writing the
            // same value again leaves it alone. Loopback is not among them, since Link() hides the
            // link while that bit is set and shows it again afterwards without a new negotiation.
            const u16 before = s_.regs[0];
            s_.regs[0] = static_cast<u16>(value & ~kPhyRestart);
            const u16 linkBits = kPhySpeed100 | kPhyAutoneg | kPhyFullDuplex | kPhyPowerDown | kPhyIsolate;
            if ((value & kPhyRestart) || ((before ^ value) & linkBits)) {
                StartLink();
            }
            return;
        }
        case 1:
        case 2:
        case 3:
        case 5:
        case 16:
        case 17:
            return;  // read-only
        case 25:
        case 27:
            m_.Trace("phy led register=%u value=0x%04X us=%llu", reg, value,
                     static_cast<unsigned long long>(now_ / 1000u));
            // Bit 15 of register 27 is never stored, because Read supplies it from the setup.
            s_.regs[reg] = static_cast<u16>(reg == 27 ? (value & 0x7FFF) : value);
            return;
        default:
            s_.regs[reg & 0x1F] = value;
            return;
        }
    }

private:
    // Drops the link and sets the time at which Settle may bring it back. The latch is set only if
    // the link was up, so a start from power-on does not count as a drop. With negotiation on and
    // now at 5 ms, the link is due at 1005 ms.
    void StartLink() {
        if (s_.link) {
            s_.latchedLow = 1;
        }
        s_.link = 0;
        s_.autonegComplete = 0;
        s_.regs[5] = 0;
        s_.linkPending = 1;
        const u32 ms = (s_.regs[0] & kPhyAutoneg) ? models::kSenaAutonegMs : models::kSenaForcedLinkMs;
        s_.linkDoneNs = now_ + static_cast<u64>(ms) * 1000000u;
    }

    // Decides the outcome of a pending link once its time has come, and does so once per
    // StartLink. Until then it changes nothing, so it can be called before every access.
    void Settle() {
        if (!s_.linkPending || now_ < s_.linkDoneNs) {
            return;
        }
        // Pending is cleared before the checks below, so a link refused for want of a partner, for
        // power-down, isolation or the held reset line stays down until something calls StartLink
        // again.
        s_.linkPending = 0;
        const u16 control = s_.regs[0];
        if (m_.State<SenaState>().faults.noLinkPartner || (control & (kPhyPowerDown | kPhyIsolate)) ||
            (m_.State<SenaState>().csr[models::kSenaEngineControl] & models::kSenaEnginePhyReset)) {
            return;
        }
        // A forced link takes speed and duplex straight from register 0 and leaves autonegComplete
        // and the partner register at 0.
        if (!(control & kPhyAutoneg)) {
            s_.speed100 = (control & kPhySpeed100) ? 1 : 0;
            s_.fullDuplex = (control & kPhyFullDuplex) ? 1 : 0;
            s_.link = 1;
            return;
        }
        s_.autonegComplete = 1;
        s_.regs[5] = kPhyPartner;
        // The best mode both sides offer wins, tested from 100 full down to 10 half. An
        // advertisement of 0x0061 leaves 0x0061 in common, which has no 100 Mbit/s bit, so 0x0040
        // selects 10 full.
        const u16 common = s_.regs[4] & kPhyPartner;
        s_.link = 1;
        if (common & 0x0100) {
            s_.speed100 = 1;
            s_.fullDuplex = 1;
        } else if (common & 0x0080) {
            s_.speed100 = 1;
            s_.fullDuplex = 0;
        } else if (common & 0x0040) {
            s_.speed100 = 0;
            s_.fullDuplex = 1;
        } else if (common & 0x0020) {
            s_.speed100 = 0;
            s_.fullDuplex = 0;
        } else {
            // No mode in common: negotiation counts as complete, but there is no link.
            s_.link = 0;
        }
    }

    ModelContext& m_;
    SenaPhyState& s_;
    u64 now_;
};

// ---- Host memory ----

u16 Get16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}

u32 Get32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

void Put16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

void Put32(u8* p, u32 v) {
    for (u32 i = 0; i < 4; i++) {
        p[i] = static_cast<u8>(v >> (8 * i));
    }
}

// ---- Interrupts ----

void Signal(ModelContext& m, u8 cause) {
    SenaState& s = m.State<SenaState>();
    s.csr[models::kSenaScbStatAck] |= cause;
    if ((s.csr[models::kSenaScbMask] & models::kSenaMaskAll) == 0) {
        m.RaiseInterrupt();
    }
}

// ---- Receive unit ----

void Receive(ModelContext& m, const u8* frame, u32 length) {
    SenaState& s = m.State<SenaState>();
    if (s.ruState != models::kSenaRuReady) {
        s.counters[12]++;
        m.Trace("frame lost length=%u: receive unit not ready", length);
        return;
    }
    u8 rfd[16];
    if (!m.DmaRead(s.ruNext, rfd, sizeof(rfd))) {
        m.Trace("rfd at 0x%08X not readable: receive unit idle", s.ruNext);
        s.ruState = models::kSenaRuIdle;
        return;
    }
    // Byte 14 holds the buffer size in its low 14 bits. A longer frame is cut to that size, and
    // never more than 2048 bytes are written.
    u32 room = Get16(rfd + 14) & 0x3FFF;
    room = room < models::kSenaRfdData ? room : models::kSenaRfdData;
    const u32 count = length < room ? length : room;
    // The data goes out before the header, so a host that sees the complete bit finds the frame
    // already in place.
    if (count != 0 && !m.DmaWrite(s.ruNext + 16, frame, count)) {
        m.Trace("rfd at 0x%08X not writable", s.ruNext);
    }
    // The two top bits mark the count as valid: a frame of 1514 bytes (0x05EA) is stored as
    // 0xC5EA.
    Put16(rfd + 12, static_cast<u16>(count | 0xC000));
    Put16(rfd, static_cast<u16>(Get16(rfd) | models::kSenaBlockComplete | models::kSenaBlockOk));
    m.DmaWrite(s.ruNext, rfd, 16);
    m.Trace("rfd filled length=%u address=0x%08X", count, s.ruNext);
    s.counters[9]++;
    Signal(m, models::kSenaStatFrame);
    // The end-of-list bit comes from the header read at the start. On the last descriptor ruNext
    // stays where it is, and the host must issue RU start with a new pointer before more frames
    // are taken.
    if (Get16(rfd + 2) & 0x8000) {
        s.ruState = models::kSenaRuNoResources;
        Signal(m, models::kSenaStatNoResources);
    } else {
        s.ruNext = s.ruBase + Get32(rfd + 4);
    }
}

// ---- Command unit ----

void Transmit(ModelContext& m, const u8* frame, u32 length) {
    SenaState& s = m.State<SenaState>();
    s.framesSent++;
    s.counters[0]++;
    SenaPhy phy(m);
    // Register 0 is read directly because Link() reports no link during PHY loopback; the plug
    // counts only with a real link.
    const bool loopback =
        ((s.config[10] >> 6) & 3) != 0 || (phy.Read(0) & kPhyLoopback) != 0 || (m.setup.loopbackPlug && phy.Link());
    if (loopback) {
        s.framesLooped++;
        Receive(m, frame, length);
    } else {
        s.framesDropped++;
        m.Trace("frame sent length=%u: no receiver", length);
    }
}

// Does the work of one block, whose parameters are read from host memory here. Status bits,
// suspend and link are left to RunCommandUnit; codes without a case do nothing and still complete
// there.
void Execute(ModelContext& m, u32 address, const u8* header) {
    SenaState& s = m.State<SenaState>();
    const u16 command = Get16(header + 2);
    const u32 code = command & 7u;
    m.Trace("cu block code=%u address=0x%08X", code, address);
    s.blocks++;
    switch (code) {
    case 1:
        m.DmaRead(address + 8, s.address, 6);
        break;
    case 2: {
        m.DmaRead(address + 8, s.config, sizeof(s.config));
        char bytes[2 * sizeof(s.config) + 1];
        for (u32 i = 0; i < sizeof(s.config); i++) {
            // Each call writes two digits and a terminator that the next call overwrites; the last
            // one ends at index 64, which is why the buffer has 65 bytes.
            snprintf(bytes + 2 * i, 3, "%02X", s.config[i]);
        }
        m.Trace("configure bytes=%s", bytes);
        break;
    }
    case 4: {
        u8 count[2];
        if (!m.DmaRead(address + 12, count, 2)) {
            break;
        }
        u32 length = Get16(count) & 0x3FFFu;
        // At most 2032 bytes are taken, a 2048-byte block less its 16 header bytes. An empty frame
        // skips the DMA read and is still sent.
        length = length < models::kSenaBlockBytes - 16 ? length : models::kSenaBlockBytes - 16;
        u8 frame[models::kSenaBlockBytes];
        if (length == 0 || m.DmaRead(address + 16, frame, length)) {
            Transmit(m, frame, length);
        }
        break;
    }
    default:
        break;
    }
}

// Runs from the current block until a block suspends or ends the list.
void RunCommandUnit(ModelContext& m) {
    SenaState& s = m.State<SenaState>();
    s.cuState = models::kSenaCuActive;
    // The limit ends a ring that has neither a suspend nor an end-of-list bit; after 4096 blocks
    // the unit goes idle as if the list had ended.
    for (u32 n = 0; n < models::kSenaMaxBlocksPerCommand; n++) {
        u8 header[8];
        if (!m.DmaRead(s.cuBlock, header, sizeof(header))) {
            m.Trace("cu block at 0x%08X not readable: command unit idle", s.cuBlock);
            break;
        }
        Execute(m, s.cuBlock, header);
        Put16(header, static_cast<u16>(Get16(header) | models::kSenaBlockComplete | models::kSenaBlockOk));
        // Only the two status bytes are written back, so the command word and the link, which the
        // host may edit to extend the list, are left alone.
        m.DmaWrite(s.cuBlock, header, 2);
        const u16 command = Get16(header + 2);
        // End of list is tested before suspend, so a block with both bits leaves the unit idle and
        // a later resume does nothing.
        if (command & models::kSenaCommandEndOfList) {
            break;
        }
        if (command & models::kSenaCommandSuspend) {
            s.cuState = models::kSenaCuSuspended;
            Signal(m, models::kSenaStatCuLeft);
            return;
        }
        s.cuBlock = s.cuBase + Get32(header + 4);
    }
    s.cuState = models::kSenaCuIdle;
    Signal(m, models::kSenaStatCuLeft);
}

// Continues behind the suspended block without executing it again. A host extends the list by
// linking a new block, clearing the old block's suspend bit and then issuing resume; the header is
// read afresh here to see that edit.
void Resume(ModelContext& m) {
    SenaState& s = m.State<SenaState>();
    if (s.cuState != models::kSenaCuSuspended) {
        return;
    }
    u8 header[8];
    if (!m.DmaRead(s.cuBlock, header, sizeof(header))) {
        s.cuState = models::kSenaCuIdle;
        return;
    }
    const u16 command = Get16(header + 2);
    if (command & models::kSenaCommandSuspend) {
        return;  // still the end of the work
    }
    if (command & models::kSenaCommandEndOfList) {
        s.cuState = models::kSenaCuIdle;
        return;
    }
    s.cuBlock = s.cuBase + Get32(header + 4);
    RunCommandUnit(m);
}

// Sends the 64 counter bytes and the completion word in one write. With the dumpNoCompletion knob
// only the first 64 bytes go out, so a host waiting for 0xA007 at byte 64 never sees it.
void DumpCounters(ModelContext& m) {
    SenaState& s = m.State<SenaState>();
    // The error knobs are added at each dump, so every dump reports the configured number again
    // after the reset below.
    s.counters[10] += s.faults.rxCrcErrors;
    s.counters[11] += s.faults.rxAlignmentErrors;
    u8 dump[68];
    for (u32 i = 0; i < 16; i++) {
        Put32(dump + 4 * i, s.counters[i]);
    }
    Put32(dump + 64, 0xA007u);
    const u32 bytes = s.faults.dumpNoCompletion ? 64u : 68u;
    if (!m.DmaWrite(s.dumpAddress, dump, bytes)) {
        m.Trace("counter dump to 0x%08X refused", s.dumpAddress);
    }
    memset(s.counters, 0, sizeof(s.counters));
}

// The low three bits go to the receive unit and the high four to the command unit, both with the
// same general pointer. The pointer must be written first, since it is read when the command byte
// arrives.
void Command(ModelContext& m, u8 command) {
    SenaState& s = m.State<SenaState>();
    const u32 pointer = Get32(s.csr + models::kSenaGeneralPointer);
    if (s.faults.scbCommandStuck) {
        // A taken command is never stored, so the byte reads 0; here it stays in the window and a
        // host polling for 0 keeps waiting.
        s.csr[models::kSenaScbCommand] = command;
        m.Trace("scb command=0x%02X pointer=0x%08X not taken", command, pointer);
        return;
    }
    m.Trace("scb command=0x%02X pointer=0x%08X", command, pointer);
    switch (command & 0x07) {
    case 0x01:
        if (!s.faults.ruNeverStarts) {
            // Only offsets are given to the start commands: with base 0x00100000 and pointer 0x40
            // the first descriptor is at 0x00100040.
            s.ruNext = s.ruBase + pointer;
            s.ruState = models::kSenaRuReady;
        }
        break;
    case 0x04:
        s.ruState = models::kSenaRuIdle;
        break;
    case 0x06:
        s.ruBase = pointer;
        break;
    default:
        break;
    }
    // The receive half has already run, so a transmit started by the same byte can loop back into
    // a receive unit that is ready.
    switch (command & 0xF0) {
    case 0x10:
        s.cuBlock = s.cuBase + pointer;
        RunCommandUnit(m);
        break;
    case 0x20:
        Resume(m);
        break;
    case 0x40:
        s.dumpAddress = pointer;
        break;
    case 0x60:
        s.cuBase = pointer;
        break;
    case 0x70:
        DumpCounters(m);
        break;
    default:
        break;
    }
}

// ---- The CSR window ----

// The link as the controller sees it: a change sets dword 24 bit 31.
void WatchLink(ModelContext& m) {
    SenaState& s = m.State<SenaState>();
    SenaPhy phy(m);
    const u32 up = phy.Link() ? 1 : 0;
    if (up != s.linkWasUp) {
        s.linkWasUp = up;
        s.csr[models::kSenaLinkChange + 3] |= 0x80;
    }
}

u8 ReadByte(ModelContext& m, u32 offset, models::GigabitEeprom* eeprom) {
    SenaState& s = m.State<SenaState>();
    switch (offset) {
    case models::kSenaScbStatus:
        // Both units share one byte: a suspended command unit (1) and a ready receive unit (0x10)
        // read as 0x50.
        return static_cast<u8>(s.cuState << 6 | s.ruState);
    case models::kSenaEepromControl:
        // Bits 0-2 return what the host last drove. Bit 3 comes from the part, or is high when
        // there is none.
        return static_cast<u8>((s.csr[offset] & 0x07) | (eeprom == nullptr || eeprom->DataOut() ? 0x08 : 0));
    case models::kSenaEngineStatus:
        return static_cast<u8>(s.csr[offset] | models::kSenaEngineIdle);
    default:
        // PORT reads as 0, though the bytes written to it are stored in the window.
        if (offset >= models::kSenaPort && offset < models::kSenaPort + 4) {
            return 0;
        }
        return s.csr[offset];
    }
}

// The ready bit is set when the host polls after the delay has passed; until then the same value
// is returned without it.
u32 ReadMdi(ModelContext& m) {
    SenaState& s = m.State<SenaState>();
    if (s.mdiBusy && !s.faults.mdiNeverReady && m.NowNs() >= s.mdiDoneNs) {
        s.mdi |= models::kSenaMdiReady;
        s.mdiBusy = 0;
    }
    return s.mdi;
}

// The PHY access itself happens at once and only the ready bit waits. For example, 0x08210000 has
// opcode 2, PHY address 1 and register 1; before the link settles the data is 0x7849, so the
// register reads 0x08217849 and, 10 microseconds later, 0x18217849.
void WriteMdi(ModelContext& m, u32 value) {
    SenaState& s = m.State<SenaState>();
    const u32 opcode = (value >> 26) & 3;
    const u32 reg = (value >> 16) & 0x1F;
    const u32 address = (value >> 21) & 0x1F;
    u32 data = value & 0xFFFF;
    SenaPhy phy(m);
    const bool here = address == PhyAddressOf(m.setup);
    if (opcode == 1 && here && !s.faults.mdiNeverReady) {
        phy.Write(reg, static_cast<u16>(data));
    } else if (opcode == 2) {
        data = here && !s.faults.mdiNeverReady ? phy.Read(reg) : 0xFFFF;
    }
    // The mask clears bits 28-31, so an old ready bit cannot pass for the end of this operation.
    s.mdi = (value & 0x0FFF0000u) | data;
    s.mdiBusy = opcode == 1 || opcode == 2 ? 1 : 0;
    s.mdiDoneNs = m.NowNs() + static_cast<u64>(models::kSenaMdiUs) * 1000u;
}

// Bytes of a wider write arrive here in rising order, so a word write at offset 2 runs the command
// before the mask in byte 3 changes.
void WriteByte(ModelContext& m, u32 offset, u8 value, models::GigabitEeprom* eeprom) {
    SenaState& s = m.State<SenaState>();
    switch (offset) {
    case models::kSenaScbStatus:
        return;  // read-only status
    case models::kSenaScbStatAck:
        // Only the written ones are cleared: 0x60 pending and 0x40 written leaves 0x20.
        s.csr[offset] = static_cast<u8>(s.csr[offset] & ~value);
        return;
    case models::kSenaScbCommand:
        Command(m, value);
        return;
    case models::kSenaEepromControl:
        s.csr[offset] = static_cast<u8>(value & 0x07);
        if (eeprom != nullptr) {
            eeprom->Drive((value & models::kSenaEeCs) != 0, (value & models::kSenaEeSk) != 0,
                          (value & models::kSenaEeDi) != 0);
        }
        return;
    case models::kSenaEngineControl: {
        const bool wasReset = (s.csr[offset] & models::kSenaEnginePhyReset) != 0;
        s.csr[offset] = value;
        // Only the change of bit 3 from set to clear restarts the PHY. Unlike a reset through
        // register 0, this also clears registers 16-31.
        if (wasReset && (value & models::kSenaEnginePhyReset) == 0) {
            // Out of reset the PHY starts from its power-on state.
            SenaPhy phy(m);
            phy.PowerOn();
            s.phy.resets++;
        }
        return;
    }
    case models::kSenaEngineStatus:
        return;
    default:
        s.csr[offset] = value;
        return;
    }
}

// Values 0 and 2 have the same effect here. A mask of 0 means interrupts are enabled after the
// reset, so a driver that wants them off must write byte 3 again.
void Port(ModelContext& m, u32 value) {
    SenaState& s = m.State<SenaState>();
    m.Trace("port command=%u", value & 0xF);
    if ((value & 0xF) == 0 || (value & 0xF) == 2) {
        s.cuState = models::kSenaCuIdle;
        s.ruState = models::kSenaRuIdle;
        s.csr[models::kSenaScbStatAck] = 0;
        s.csr[models::kSenaScbMask] = 0;
        s.csr[models::kSenaScbCommand] = 0;
        memset(s.csr + models::kSenaGeneralPointer, 0, 4);
    }
}

bool IsFlashBar(const ModelContext& m, u32 bar) {
    // Bit 0 of a BAR is set for I/O space, so an I/O BAR in slot 2 is not taken for the flash.
    return bar == 2 && (m.info.bars[bar] & 1u) == 0;
}

u32 CsrRead(ModelContext& m, u32 offset, u32 width) {
    EepromScope eeprom(m);
    WatchLink(m);
    // A dword read at MDI bypasses the byte loop because its value lives in s.mdi, not in csr.
    if (offset == models::kSenaMdi && width == 4) {
        return ReadMdi(m);
    }
    u32 value = 0;
    for (u32 i = 0; i < width; i++) {
        value |= static_cast<u32>(ReadByte(m, offset + i, eeprom.Part())) << (8 * i);
    }
    return value;
}

void CsrWrite(ModelContext& m, u32 offset, u32 width, u32 value) {
    EepromScope eeprom(m);
    WatchLink(m);
    SenaState& s = m.State<SenaState>();
    if (offset == models::kSenaMdi && width == 4) {
        WriteMdi(m, value);
        return;
    }
    // A dword write here only acknowledges the link change; its other bits are dropped.
    if (offset == models::kSenaLinkChange && width == 4) {
        if (value & models::kSenaLinkChanged) {
            s.csr[models::kSenaLinkChange + 3] &= 0x7F;
        }
        return;
    }
    for (u32 i = 0; i < width; i++) {
        WriteByte(m, offset + i, static_cast<u8>(value >> (8 * i)), eeprom.Part());
    }
    // The reset runs after the byte loop and only for a full dword, as the command is not complete
    // before that.
    if (offset == models::kSenaPort && width == 4) {
        Port(m, value);
    }
}

u32 FlashRead(ModelContext& m, u64 offset, u32 width) {
    chips::ParallelFlash* flash = FlashOf(m);
    if (flash == nullptr) {
        // Without a part the bus reads as all ones.
        return 0xFFFFFFFFu;
    }
    u32 value = 0;
    for (u32 i = 0; i < width; i++) {
        value |= static_cast<u32>(flash->Read(static_cast<u32>(offset) + i)) << (8 * i);
    }
    return value;
}

void FlashWrite(ModelContext& m, u64 offset, u32 width, u32 value) {
    const u8 control = m.State<SenaState>().csr[models::kSenaFlashControl];
    const bool enabled =
        (control & models::kSenaFlashWriteEnable) != 0 && (control & models::kSenaFlashWriteDisable) == 0;
    chips::ParallelFlash* flash = FlashOf(m);
    if (!enabled || flash == nullptr) {
        m.Trace("flash write offset=0x%05llX value=0x%02X dropped: %s", static_cast<unsigned long long>(offset),
                value & 0xFF, flash == nullptr ? "no part" : "write not enabled");
        return;
    }
    // A wide write reaches the part as separate byte cycles, lowest address first.
    for (u32 i = 0; i < width; i++) {
        flash->Write(static_cast<u32>(offset) + i, static_cast<u8>(value >> (8 * i)));
    }
}

// ---- The model's entry points ----

u32 SenaStateSize(const DeviceSpec&, const FunctionInfo&) {
    return sizeof(SenaState);
}

SenaFaultSpec FaultSpecOf(const DeviceSpec& setup) {
    return setup.senaFaults;
}

void SenaReset(ModelContext& m) {
    CallScope call(m);
    SenaState& s = m.State<SenaState>();
    const SenaFaultSpec f = FaultSpecOf(m.setup);
// One assignment is made for each row of the knob table, so a knob added there is copied without
// an edit here.
#define SIMHOST_KNOB_COPY(member, key, kind, value, meaning) s.faults.member = static_cast<u32>(f.member);
    SIMHOST_SENA_KNOBS(SIMHOST_KNOB_COPY)
#undef SIMHOST_KNOB_COPY
    s.csr[models::kSenaScbMask] = models::kSenaMaskAll;
    SenaPhy phy(m);
    phy.PowerOn();
}

u32 SenaRead(ModelContext& m, u32 bar, u64 offset, u32 width) {
    CallScope call(m);
    if (IsFlashBar(m, bar)) {
        return FlashRead(m, offset, width);
    }
    // Memory BAR 0 is 0x1000 bytes long but only its first 32 are registers; an access that
    // reaches past them reads all ones, even if it starts inside.
    if (offset + width > models::kSenaCsrWindow) {
        return 0xFFFFFFFFu;
    }
    return CsrRead(m, static_cast<u32>(offset), width);
}

// Returns the bytes as stored, with no side effects: no link check, no latch cleared and no MDI
// progress. Values computed on a read, such as the unit states in byte 0, do not appear here.
u32 SenaPeek(ModelContext& m, u32 bar, u64 offset, u32 width) {
    if (IsFlashBar(m, bar) || offset + width > models::kSenaCsrWindow) {
        return 0xFFFFFFFFu;
    }
    const SenaState& s = m.State<SenaState>();
    u32 value = 0;
    memcpy(&value, s.csr + offset, width);
    return value;
}

void SenaWrite(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value) {
    CallScope call(m);
    if (IsFlashBar(m, bar)) {
        FlashWrite(m, offset, width, value);
        return;
    }
    if (offset + width > models::kSenaCsrWindow) {
        m.Trace("bar%u+0x%llx write dropped: outside the CSR", bar, static_cast<unsigned long long>(offset));
        return;
    }
    CsrWrite(m, static_cast<u32>(offset), width, value);
}

}  // namespace

const DeviceModel Global_SenaModel = {
    "sena", SenaStateSize, SenaReset, SenaRead, SenaWrite, SenaPeek, (1u << 1) | (1u << 2) | (1u << 4), true, nullptr,
};

std::array<BarSpec, 6> SenaDefaultBars(const DeviceSpec& setup) {
    std::array<BarSpec, 6> bars = {};
    bars[0].size = 0x1000;
    // Bit 0 set marks this BAR as I/O space; its 32 bytes match the CSR window exactly.
    bars[1].value = 1;
    bars[1].size = 32;
    // The flash BAR, 1 MiB long, is given a size only when the setup names a flash.
    if (!setup.flash.empty()) {
        bars[2].size = 0x100000;
    }
    return bars;
}

}  // namespace simhost
