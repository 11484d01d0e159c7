// The controller hub's flash window of the integrated LAN: the hardware
// sequencing registers over the platform's SPI flash image.
//
//   0x00 GFPREG  first (bits 0-12) and last (bits 16-28) 4 KB sector of the
//                NVM region (knob hub_nvm_region)
//   0x04 HSFSTS  16-bit: bit 0 cycle done, 1 cycle error, 2 access error
//                (the three cleared by writing 1), 3-4 erase unit (knob),
//                5 cycle in progress (another user, knob hub_busy_us),
//                14 descriptor valid (signature 0x0FF0A55A at bytes 0-3)
//   0x06 HSFCTL  16-bit: bit 0 go, bits 1-2 kind (0 read, 2 write, 3 erase),
//                bits 8-9 byte count - 1
//   0x08 FADDR   linear flash address (24 bits)
//   0x10 FDATA0  data of the cycle, first byte in bits 0-7
//
// The flash is NOR: a write cycle ANDs its bytes into the image (programming
// over bytes not erased is no error), an erase cycle sets the aligned unit
// at FADDR to 0xFF. A cycle runs at its go and is done by the next status
// read. Every cycle is traced: "hubflash read|write|erase 0xADDRESS N".
#include "simhost/models/hubflash.h"

#include "simhost/chips/chipbase.h"
#include "simhost/devmodel.h"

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
    struct Open {
        dev_t device = 0;
        ino_t inode = 0;
        std::unique_ptr<chips::ChipImage> image;
    };
    static auto* images = new std::map<std::string, Open>();  // never destroyed: static destructors may still call
    const std::string path = m.HostDir() + "/" + m.setup.flash;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return nullptr;
    }
    Open& open = (*images)[path];
    // A host made again in the same place has a new file: map that one.
    if (!open.image || open.image->Size() != m.setup.flashBytes || open.device != info.st_dev ||
        open.inode != info.st_ino) {
        open.image.reset(new chips::ChipImage);
        open.device = info.st_dev;
        open.inode = info.st_ino;
        if (!open.image->Open(path, m.setup.flashBytes, 0xFF)) {
            open.image.reset();
            return nullptr;
        }
    }
    return open.image.get();
}

namespace {

bool DescriptorValid(ModelContext& m) {
    chips::ChipImage* image = HubFlashImage(m);
    if (image == nullptr || image->Size() < 4) {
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

}  // namespace

u32 HubFlashRead(ModelContext& m, HubFlashState& s, u64 offset, u32 width) {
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
        default:
            return 0;
    }
}

void HubFlashWrite(ModelContext& m, HubFlashState& s, u64 offset, u32 width, u32 value) {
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
    "hubflash", StateSize, Reset, Read, Write, Peek, (1u << 2) | (1u << 4), true,
};

}  // namespace simhost
