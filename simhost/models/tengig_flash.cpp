// The 10-gigabit controller's serial flash: the pins of 0x1001C (bit 0
// clock, bit 1 chip select, bit 2 data to the part, bit 3 data from it),
// acting only while the function holds the grant (bit 5, asked for with bit
// 4; one function of the adapter at a time), the whole-device erase (bit 31,
// busy in bit 30 for the erase time), the opcode register 0x1013C (kept and
// traced), the flash control register 0x110F4 and the flash window. The
// window answers 8-, 16- and 32-bit reads little-endian; a byte written
// there programs the part (bits only cleared) while EEC bits 5:4 are 10,
// and is dropped and traced otherwise. Pins, window and erase act on one
// store: the part on the adapter's flash image file.
#include "simhost/models/tengig.h"

#include "simhost/models/boardparts.h"

#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace simhost {
namespace models {

namespace {

GigabitFlash* FlashOf(ModelContext& m) {
    return boardparts::SerialFlashOf(m);
}

// For one access: the part's state from the adapter's record and back.
class SharedFlash {
public:
    SharedFlash(ModelContext& m, TengigAdapterState& adapter) : part_(FlashOf(m)), adapter_(adapter) {
        if (part_ == nullptr) {
            return;
        }
        if (!adapter_.flashValid) {
            GigabitFlash fresh(part_->Chip().Config(), chips::TimeSource());
            fresh.SaveState(&adapter_.flash);
            adapter_.flashValid = 1;
        }
        part_->LoadState(adapter_.flash);
    }
    ~SharedFlash() {
        if (part_ != nullptr) {
            part_->SaveState(&adapter_.flash);
        }
    }
    SharedFlash(const SharedFlash&) = delete;
    SharedFlash& operator=(const SharedFlash&) = delete;
    GigabitFlash* part() { return part_; }

private:
    GigabitFlash* part_;
    TengigAdapterState& adapter_;
};

u64 Join(u32 lo, u32 hi) {
    return (static_cast<u64>(hi) << 32) | lo;
}

u32 Function(const ModelContext& m) {
    return (m.info.devfn >> 5) & 0x7;
}

TengigState& State(ModelContext& m) {
    return m.State<TengigState>();
}

void EndErase(ModelContext& m, TengigAdapterState& adapter) {
    if (adapter.erasing && State(m).faults.flashBusyStuck == 0 &&
        m.NowNs() >= Join(adapter.eraseDoneLo, adapter.eraseDoneHi)) {
        adapter.erasing = 0;
    }
}

// 0x110F4 by default: present with the image's size code, bit 13 set.
u32 FlashControl(ModelContext& m) {
    const u32 knob = State(m).faults.flashControl;
    if (knob != 0xFFFFFFFFu) {
        return knob;
    }
    if (m.setup.flash.empty()) {
        return 0;
    }
    u32 code = 0;
    while (code < 7 && (0x10000u << code) < m.setup.flashBytes) {
        ++code;
    }
    return 0x2000u | 0x0200u | (code << 8);
}

}  // namespace

bool TengigIsFirstGeneration(u16 deviceId) {
    static const u16 kIds[] = {0x10B6, 0x10C6, 0x10C7, 0x10C8, 0x10DB, 0x10DD,
                               0x10E1, 0x10EC, 0x10F1, 0x10F4, 0x1508, 0x150B};
    for (u16 id : kIds) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

bool TengigIsFlashRegister(u32 offset) {
    return offset == kTgFla || offset == kTgFlop || offset == kTgFlashControl;
}

u32 TengigFlashRegisterRead(ModelContext& m, TengigAdapterState& adapter, u32 offset) {
    TengigState& state = State(m);
    if (offset == kTgFlop) {
        return state.regs[offset / 4];
    }
    if (offset == kTgFlashControl) {
        return TengigIsFirstGeneration(m.setup.device) ? state.regs[offset / 4] : FlashControl(m);
    }
    SharedFlash shared(m, adapter);
    GigabitFlash* part = shared.part();
    u32 value = state.regs[kTgFla / 4] & (kTgFlaClock | kTgFlaChipSelect | kTgFlaDataOut | kTgFlaRequest);
    EndErase(m, adapter);
    if (adapter.erasing) {
        value |= kTgFlaBusy | kTgFlaErase;
    }
    const bool granted = part != nullptr && (value & kTgFlaRequest) != 0 && part->Holds(Function(m));
    if (granted) {
        value |= kTgFlaGrant;
    }
    // Without the grant the data line is the board's pull-up.
    if (!granted || part->DataOut()) {
        value |= kTgFlaDataIn;
    }
    return value;
}

void TengigFlashRegisterWrite(ModelContext& m, TengigAdapterState& adapter, u32 offset, u32 value) {
    TengigState& state = State(m);
    if (offset == kTgFlop) {
        state.regs[offset / 4] = value;
        m.Trace("flop=0x%08X", value);
        return;
    }
    if (offset == kTgFlashControl) {
        if (TengigIsFirstGeneration(m.setup.device)) {
            state.regs[offset / 4] = value;
        }
        return;
    }
    state.regs[kTgFla / 4] = value & (kTgFlaClock | kTgFlaChipSelect | kTgFlaDataOut | kTgFlaRequest);
    SharedFlash shared(m, adapter);
    GigabitFlash* part = shared.part();
    if (part == nullptr) {
        return;
    }
    const bool request = (value & kTgFlaRequest) != 0 && state.faults.flashWithholdGrant == 0;
    if (part->Request(Function(m), request)) {
        part->Drive((value & kTgFlaChipSelect) != 0, (value & kTgFlaClock) != 0, (value & kTgFlaDataOut) != 0);
    }
    EndErase(m, adapter);
    if ((value & kTgFlaErase) && !adapter.erasing) {
        part->EraseAll();
        adapter.erasing = 1;
        const u32 ms = state.faults.flashEraseMs != 0 ? state.faults.flashEraseMs : kTgEraseMsDefault;
        const u64 done = m.NowNs() + static_cast<u64>(ms) * 1000000u;
        adapter.eraseDoneLo = static_cast<u32>(done);
        adapter.eraseDoneHi = static_cast<u32>(done >> 32);
    }
}

bool TengigFlashWindow(ModelContext& m, u32 bar, u64 offset, u32* flashOffset) {
    if (TengigIsFirstGeneration(m.setup.device)) {
        if (bar != 1) {
            return false;
        }
        *flashOffset = static_cast<u32>(offset);
        return true;
    }
    if (bar != 0 || offset < kTgFlashWindowOffset) {
        return false;
    }
    *flashOffset = static_cast<u32>(offset - kTgFlashWindowOffset);
    return true;
}

u32 TengigFlashWindowRead(ModelContext& m, TengigAdapterState& adapter, u32 offset, u32 width) {
    m.ChipData();
    SharedFlash shared(m, adapter);
    GigabitFlash* part = shared.part();
    if (part == nullptr || offset >= m.setup.flashBytes) {
        return 0xFFFFFFFFu;
    }
    u32 value = 0;
    for (u32 i = 0; i < width && i < 4; ++i) {
        value |= static_cast<u32>(part->ReadByte(offset + i)) << (8 * i);
    }
    return value;
}

void TengigFlashWindowWrite(ModelContext& m, TengigAdapterState& adapter, u32 offset, u32 width, u32 value) {
    TengigState& state = State(m);
    SharedFlash shared(m, adapter);
    GigabitFlash* part = shared.part();
    const bool enabled = (state.regs[kTgEec / 4] & kTgEecFlashField) == 0x20u;
    m.ChipData();
    if (part == nullptr || offset >= m.setup.flashBytes || !enabled || state.faults.flashWindowWritesIgnored) {
        // A run of dropped bytes in a row (a whole image written while the
        // window refuses) is traced at its first.
        static u32 Global_DroppedDevice = kNoDevice;
        static u32 Global_DroppedNext = 0;
        if (Global_DroppedDevice != m.device || Global_DroppedNext != offset) {
            m.Trace("flash window write dropped offset=0x%06X", offset);
        }
        Global_DroppedDevice = m.device;
        Global_DroppedNext = offset + width;
        return;
    }
    for (u32 i = 0; i < width && i < 4; ++i) {
        const u8 byte = static_cast<u8>(value >> (8 * i));
        if (byte != part->ReadByte(offset + i)) {
            part->ProgramByte(offset + i, byte);
        }
    }
}

}  // namespace models
}  // namespace simhost
