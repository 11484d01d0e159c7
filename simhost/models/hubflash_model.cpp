// The controller hub's flash window of the integrated LAN: the hardware
// sequencing registers over the platform's SPI flash image.
//
//   0x00 GFPREG  first (bits 0-12) and last (bits 16-28) 4 KB sector of the
//                NVM region (knob hub_nvm_region)
//   0x04 HSFSTS  16-bit: bit 0 cycle done, 1 cycle error, 2 access error
//                (the three cleared by writing 1), 3-4 erase unit (knob),
//                5 cycle in progress (another user, knob hub_busy_us),
//                14 descriptor valid (signature 0x0FF0A55A at bytes 0-3,
//                knob hub_descriptor_invalid)
//   0x06 HSFCTL  16-bit: bit 0 go, bits 1-2 kind (0 read, 2 write, 3 erase),
//                bits 8-9 byte count - 1
//   0x08 FADDR   linear flash address (24 bits)
//   0x10 FDATA0  data of the cycle, first byte in bits 0-7
//
//   0x90 SSFSTS  8-bit: bit 0 cycle in progress (the chip busy, or another
//                user), 2 cycle done, 3 cycle error (2-3 cleared by writing 1)
//   0x91 SSFCTL  bits 31-8 of the dword at 0x90: bit 1 go, 2 atomic (prefix
//                opcode first), 3 prefix 0 or 1, 6-4 menu entry, 13-8 data
//                bytes - 1, 14 data cycle
//   0x94 PREOP, 0x96 OPTYPE (two bits an entry: bit 1 address, bit 0 write),
//   0x98/0x9C OPMENU: the software-sequencing cycle's opcodes
//
// A software-sequenced cycle puts its bytes on the SPI wire of the flash
// chip (the serial-flash part model of the host's flash_chip): the prefix
// opcode when atomic, then the menu opcode, the 24-bit FADDR when OPTYPE
// says so, and up to four data bytes out of or into FDATA0. It is done once
// the chip is no longer busy. Traced: "hubflash ss 0xOPCODE 0xADDRESS N".
//
// The flash is NOR: a write cycle ANDs its bytes into the image (programming
// over bytes not erased is no error), an erase cycle sets the aligned unit
// at FADDR to 0xFF. The bytes of the word the knob nvm_word_write_ignored
// names, in either bank of the NVM region, are not programmed. A cycle runs at its go and is done by the next status
// read. Every cycle is traced: "hubflash read|write|erase 0xADDRESS N".
#include "simhost/models/hubflash.h"

#include "simhost/chips/chipbase.h"
#include "simhost/chips/spiflash.h"
#include "simhost/devmodel.h"
#include "simhost/models/boardparts.h"
#include "simhost/models/gigabit.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace simhost {

namespace {

constexpr u32 kGfpreg = 0x00;
constexpr u32 kHsfsts = 0x04;
constexpr u32 kHsfctl = 0x06;
constexpr u32 kFaddr = 0x08;
constexpr u32 kFdata0 = 0x10;
constexpr u32 kSsfsts = 0x90;
constexpr u32 kPreop = 0x94;
constexpr u32 kOptype = 0x96;
constexpr u32 kOpmenu = 0x98;

constexpr u32 kSsInProgress = 0x01;
constexpr u32 kSsDone = 0x04;
constexpr u32 kSsError = 0x08;

constexpr u16 kDone = 0x0001;
constexpr u16 kError = 0x0002;
constexpr u16 kAccessError = 0x0004;
constexpr u16 kInProgress = 0x0020;
constexpr u16 kDescriptorValid = 0x4000;

u32 StateSize(const DeviceSpec&, const FunctionInfo&) {
    return sizeof(HubFlashState);
}

// The image of this process for a host file: mapped shared, so every process
// and a test reading the file see the same bytes.
}  // namespace

chips::ChipImage* HubFlashImage(ModelContext& m) {
    if (m.setup.flash.empty()) {
        return nullptr;
    }
    static auto* images = new boardparts::ChipCache<chips::ChipImage, u32>();
    return images->Get(m, m.HostDir() + "/" + m.setup.flash, m.setup.flashBytes, [&m](const std::string& path) {
        std::unique_ptr<chips::ChipImage> image(new chips::ChipImage);
        if (!image->Open(path, m.setup.flashBytes, 0xFF)) {
            image.reset();
        }
        return image;
    });
}

namespace {

bool DescriptorValid(ModelContext& m) {
    chips::ChipImage* image = HubFlashImage(m);
    if (image == nullptr || image->Size() < 4 || m.setup.gigabitFaults.hubDescriptorInvalid) {
        return false;
    }
    const u8* d = image->Data();
    return d[0] == 0x5A && d[1] == 0xA5 && d[2] == 0xF0 && d[3] == 0x0F;
}

u16 Hsfsts(ModelContext& m, const HubFlashState& s) {
    u16 value = static_cast<u16>(s.hsfsts & 0x7);
    value |= static_cast<u16>((m.setup.gigabitFaults.hubEraseUnit & 0x3) << 3);
    if (m.NowNs() < s.busyUntilNs) {
        value |= kInProgress;
    }
    if (DescriptorValid(m)) {
        value |= kDescriptorValid;
    }
    return value;
}

void Reset(ModelContext& m) {
    memset(m.state, 0, m.stateSize);
    HubFlashPowerOn(m, m.State<HubFlashState>());
}

}  // namespace

void HubFlashPowerOn(ModelContext& m, HubFlashState& s) {
    memset(&s, 0, sizeof(s));
    s.busyUntilNs = m.NowNs() + static_cast<u64>(m.setup.gigabitFaults.hubBusyUs) * 1000u;
}

namespace {

u32 EraseUnit(u32 knob) {
    static const u32 kUnits[4] = {256, 4096, 8192, 65536};
    return kUnits[knob & 0x3];
}

// A byte of the NVM word whose writes do not take (knob
// nvm_word_write_ignored), in either bank of the region GFPREG names.
bool IgnoredNvmByte(const GigabitFaultSpec& faults, u32 address) {
    if (faults.nvmWordWriteIgnored == 0xFFFFFFFFu) {
        return false;
    }
    const u32 first = faults.hubNvmRegion & 0x1FFF;
    const u32 last = (faults.hubNvmRegion >> 16) & 0x1FFF;
    const u32 bankBytes = last >= first ? (last - first + 1) * 2048 : 0;
    const u32 base = first * 4096;
    if (bankBytes == 0 || address < base || address >= base + 2 * bankBytes) {
        return false;
    }
    return ((address - base) % bankBytes) / 2 == faults.nvmWordWriteIgnored;
}

void RunCycle(ModelContext& m, HubFlashState& s) {
    const GigabitFaultSpec& faults = m.setup.gigabitFaults;
    const u32 kind = (s.hsfctl >> 1) & 0x3;
    const u32 count = ((s.hsfctl >> 8) & 0x3) + 1;
    const u32 address = s.faddr & 0xFFFFFF;
    chips::ChipImage* image = HubFlashImage(m);
    static const char* const kNames[4] = {"read", "kind1", "write", "erase"};
    m.Trace("hubflash %s 0x%06x %u", kNames[kind], address, kind == 3 ? EraseUnit(faults.hubEraseUnit) : count);
    bool ok = image != nullptr && !faults.hubCycleError;
    if (ok && kind == 0) {
        ok = address + count <= image->Size();
        if (ok) {
            s.fdata0 = 0;
            for (u32 i = 0; i < count; i++) {
                s.fdata0 |= static_cast<u32>(image->Byte(address + i)) << (8 * i);
            }
        }
    } else if (ok && kind == 2) {
        ok = address + count <= image->Size() &&
             (faults.hubWriteFailAfter == 0 || s.bytesWritten + count <= faults.hubWriteFailAfter);
        if (ok) {
            for (u32 i = 0; i < count; i++) {
                if (IgnoredNvmByte(faults, address + i)) {
                    continue;
                }
                const u8 byte = static_cast<u8>(s.fdata0 >> (8 * i));
                image->SetByte(address + i, static_cast<u8>(image->Byte(address + i) & byte));
            }
            s.bytesWritten += count;
        }
    } else if (ok && kind == 3) {
        const u32 unit = EraseUnit(faults.hubEraseUnit);
        const u32 start = address & ~(unit - 1);
        ok = !faults.hubEraseFails && start + unit <= image->Size();
        if (ok) {
            memset(image->Data() + start, 0xFF, unit);
        }
    } else {
        ok = false;
    }
    s.hsfsts = (s.hsfsts & ~0x7u) | (ok ? kDone : (kDone | kError));
}

void WriteHsfctl(ModelContext& m, HubFlashState& s, u32 value) {
    s.hsfctl = value & 0xFFFE;  // go clears itself
    if ((value & 1) != 0) {
        RunCycle(m, s);
    }
}

// ---- software sequencing ----

using boardparts::CallClockNs;

// The flash chip on the platform's SPI bus, over the same image file; its
// own state (latches, status, busy time) is loaded from the window's state.
chips::SpiFlash* PartOf(ModelContext& m, HubFlashState& s) {
    if (m.setup.flash.empty()) {
        return nullptr;
    }
    using Key = std::pair<u32, std::string>;
    static auto* parts = new boardparts::ChipCache<chips::SpiFlash, Key>();
    bool made = false;
    chips::SpiFlash* part = parts->Get(
        m, m.HostDir() + "/" + m.setup.flash, Key(m.setup.flashBytes, m.setup.flashChip),
        [&m](const std::string& path) {
            std::unique_ptr<chips::SpiFlash> chip;
            chips::SpiFlashConfig config;
            if (models::GigabitFlashConfig(m.setup.flashChip, m.setup.flashBytes, &config)) {
                boardparts::QuickSpiTimes(&config);
                chip.reset(new chips::SpiFlash(config, CallClockNs));
                if (!chip->OpenImage(path)) {
                    chip.reset();
                }
            }
            return chip;
        },
        &made);
    if (part == nullptr) {
        return nullptr;
    }
    if (made || s.partValid == 0) {
        chips::SpiFlash fresh(part->Config(), chips::TimeSource());
        fresh.SaveState(&s.part);
        s.partValid = 1;
    }
    part->LoadState(s.part);
    return part;
}

// One transaction on the chip's pins: bytes out, answer bytes in.
class Wire {
public:
    explicit Wire(chips::SpiFlash& part) : part_(part) { part_.Drive(false, false, false); }
    ~Wire() {
        part_.Drive(false, false, false);
        part_.Drive(true, false, false);
    }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;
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

void RunSsCycle(ModelContext& m, HubFlashState& s) {
    const u32 control = s.ssfctl;
    const u32 entry = (control >> 4) & 7;
    const u8 opcode = static_cast<u8>(s.opmenu[entry / 4] >> (8 * (entry % 4)));
    const u32 type = (s.optype >> (2 * entry)) & 3;
    const u32 count = ((control >> 8) & 0x3F) + 1;
    const bool data = (control & 0x4000) != 0;
    const u32 address = s.faddr & 0xFFFFFF;
    m.Trace("hubflash ss 0x%02x 0x%06x %u", opcode, address, data ? count : 0);
    chips::SpiFlash* part = PartOf(m, s);
    if (part == nullptr || m.setup.gigabitFaults.hubSsError || (data && count > 4)) {
        s.ssfsts |= kSsDone | kSsError;
        return;
    }
    if ((control & 0x4) != 0) {
        const u8 prefix = static_cast<u8>(s.preop >> ((control & 0x8) != 0 ? 8 : 0));
        Wire wire(*part);
        wire.Exchange(prefix);
    }
    {
        Wire wire(*part);
        wire.Exchange(opcode);
        if ((type & 2) != 0) {
            wire.Exchange(static_cast<u8>(address >> 16));
            wire.Exchange(static_cast<u8>(address >> 8));
            wire.Exchange(static_cast<u8>(address));
        }
        if (data && (type & 1) != 0) {
            for (u32 i = 0; i < count; i++) {
                wire.Exchange(static_cast<u8>(s.fdata0 >> (8 * i)));
            }
        } else if (data) {
            u32 value = 0;
            for (u32 i = 0; i < count; i++) {
                value |= static_cast<u32>(wire.Exchange(0)) << (8 * i);
            }
            s.fdata0 = value;
        }
    }
    part->SaveState(&s.part);
    s.ssfsts |= kSsDone;
}

// The done bit shows once the chip has finished what the cycle started.
u32 Ssfsts(ModelContext& m, HubFlashState& s) {
    bool busy = m.NowNs() < s.busyUntilNs;
    if (s.partValid != 0) {
        chips::SpiFlash* part = PartOf(m, s);
        busy = busy || (part != nullptr && part->Busy());
    }
    u32 value = s.ssfsts & (kSsDone | kSsError);
    if (busy) {
        value = (value & ~kSsDone) | kSsInProgress;
    }
    return value;
}

void WriteSs(ModelContext& m, HubFlashState& s, u32 width, u32 value) {
    s.ssfsts &= ~(value & (kSsDone | kSsError));
    if (width == 4) {
        s.ssfctl = (value >> 8) & 0xFFFFFD;  // go clears itself
        if ((value & 0x200) != 0) {
            RunSsCycle(m, s);
        }
    }
}

}  // namespace

u32 HubFlashRead(ModelContext& m, HubFlashState& s, u64 offset, u32 width) {
    boardparts::CallScope scope(m);
    switch (offset) {
    case kGfpreg:
        return m.setup.gigabitFaults.hubNvmRegion;
    case kHsfsts:
        return width == 2 ? Hsfsts(m, s) : (Hsfsts(m, s) | (s.hsfctl << 16));
    case kHsfctl:
        return s.hsfctl & 0xFFFF;
    case kFaddr:
        return s.faddr & 0xFFFFFF;
    case kFdata0:
        return s.fdata0;
    case kSsfsts:
        return width == 1 ? Ssfsts(m, s) : (Ssfsts(m, s) | s.ssfctl << 8);
    case kPreop:
        return width == 2 ? s.preop : (s.preop | static_cast<u32>(s.optype) << 16);
    case kOptype:
        return s.optype;
    case kOpmenu:
        return s.opmenu[0];
    case kOpmenu + 4:
        return s.opmenu[1];
    default:
        return 0;
    }
}

void HubFlashWrite(ModelContext& m, HubFlashState& s, u64 offset, u32 width, u32 value) {
    boardparts::CallScope scope(m);
    switch (offset) {
    case kHsfsts:
        s.hsfsts &= ~(value & (kDone | kError | kAccessError));
        if (width == 4) {
            WriteHsfctl(m, s, value >> 16);
        }
        break;
    case kHsfctl:
        WriteHsfctl(m, s, value);
        break;
    case kFaddr:
        s.faddr = value & 0xFFFFFF;
        break;
    case kFdata0:
        s.fdata0 = value;
        break;
    case kSsfsts:
        WriteSs(m, s, width, value);
        break;
    case kPreop:
        s.preop = static_cast<u16>(value);
        if (width == 4) {
            s.optype = static_cast<u16>(value >> 16);
        }
        break;
    case kOptype:
        s.optype = static_cast<u16>(value);
        break;
    case kOpmenu:
        s.opmenu[0] = value;
        break;
    case kOpmenu + 4:
        s.opmenu[1] = value;
        break;
    default:
        break;
    }
}

namespace {

u32 Read(ModelContext& m, u32 bar, u64 offset, u32 width) {
    return bar == 0 ? HubFlashRead(m, m.State<HubFlashState>(), offset, width) : 0xFFFFFFFFu;
}

void Write(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value) {
    if (bar == 0) {
        HubFlashWrite(m, m.State<HubFlashState>(), offset, width, value);
    }
}

u32 Peek(ModelContext& m, u32 bar, u64 offset, u32 width) {
    return Read(m, bar, offset, width);
}

}  // namespace

const DeviceModel Global_HubFlashModel = {
    "hubflash", StateSize, Reset, Read, Write, Peek, (1u << 2) | (1u << 4), true, nullptr,
};

}  // namespace simhost
