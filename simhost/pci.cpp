// PCI configuration space of the host's functions: what each function's
// 4,096 bytes hold at reset, which bits software can write and which it
// clears by writing 1, and the registers whose writes do more than store:
// BAR sizing (the read-only low bits of a BAR make all-ones read back as the
// size mask), the hot-plug slot's power controller, and the register window
// at dwords 38/39. Also the decoding of memory and I/O addresses to the
// function and BAR that answer them.
#include "devmodel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace simhost {

namespace {

constexpr u32 kPciExpressLength = 0x3C;  // version 2 capability
constexpr u32 kWindowAddressDword = 38;  // 0x98
constexpr u32 kWindowDataDword = 39;     // 0x9C
constexpr u32 kWindowEnable = 0x80000000u;

// Slot registers in the PCI Express capability.
constexpr u32 kSlotCapabilities = 0x14;
constexpr u32 kSlotControl = 0x18;
constexpr u32 kSlotStatus = 0x1A;
constexpr u16 kSlotPowerOff = 1u << 10;    // power controller control: 1 off
constexpr u16 kSlotIndicatorOn = 1u << 8;  // power indicator control 01: on
constexpr u16 kSlotCommandCompleted = 1u << 4;
constexpr u16 kSlotPresence = 1u << 6;

u32 CapabilityLength(const CapabilitySpec& c) {
    if (c.kind == CapabilityKind::PciExpress && c.version == 1) {
        return c.port == PciePort::Endpoint ? 0x14 : 0x24;
    }
    switch (c.kind) {
    case CapabilityKind::PowerManagement:
        return 8;
    case CapabilityKind::Msi:
        return 14;  // 64-bit message address, no per-vector masking
    case CapabilityKind::MsiX:
        return 12;
    case CapabilityKind::PciExpress:
        return kPciExpressLength;
    }
    return 4;
}

u8 CapabilityId(CapabilityKind kind) {
    switch (kind) {
    case CapabilityKind::PowerManagement:
        return 0x01;
    case CapabilityKind::Msi:
        return 0x05;
    case CapabilityKind::MsiX:
        return 0x11;
    case CapabilityKind::PciExpress:
        return 0x10;
    }
    return 0;
}

u64 LowestBit(u64 value) {
    return value & (~value + 1);
}

// Little-endian fields of a page.
void Put16(u8* page, u32 offset, u16 value) {
    page[offset] = static_cast<u8>(value);
    page[offset + 1] = static_cast<u8>(value >> 8);
}

u32 Get32(const u8* page, u32 offset) {
    return static_cast<u32>(page[offset]) | static_cast<u32>(page[offset + 1]) << 8 |
           static_cast<u32>(page[offset + 2]) << 16 | static_cast<u32>(page[offset + 3]) << 24;
}

u16 Get16(const u8* page, u32 offset) {
    return static_cast<u16>(page[offset] | page[offset + 1] << 8);
}

// The reset value, writable bits and write-1-to-clear bits of a field.
struct Field {
    SimConfigSlot& slot;
    void Set(u32 offset, u32 bytes, u32 value, u32 writable = 0, u32 clearOnWrite = 0) {
        for (u32 i = 0; i < bytes; i++) {
            slot.defaults[offset + i] = static_cast<u8>(value >> (8 * i));
            slot.writable[offset + i] = static_cast<u8>(writable >> (8 * i));
            slot.clearOnWrite[offset + i] = static_cast<u8>(clearOnWrite >> (8 * i));
        }
    }
    void ReadOnly(u32 from, u32 to) {
        for (u32 i = from; i < to; i++) {
            slot.writable[i] = 0;
            slot.clearOnWrite[i] = 0;
        }
    }
};

void BuildPciExpress(Field& f, u32 at, const CapabilitySpec& c, const DeviceSpec& d) {
    const HotPlugSlotSpec& hp = d.hotPlugSlot;
    const bool slot = hp.present && c.port != PciePort::Endpoint && c.port != PciePort::UpstreamPort;
    const u32 length = CapabilityLength(c);
    f.ReadOnly(at, at + length);
    f.Set(at + 0x02, 2, (c.version & 0xFu) | static_cast<u32>(c.port) << 4 | (slot ? 0x0100u : 0));
    f.Set(at + 0x04, 4, 0x00008001u);          // device capabilities: 256-byte payload
    f.Set(at + 0x08, 2, 0x2810u, 0x7FFFu);     // device control
    f.Set(at + 0x0A, 2, 0, 0, 0x000Fu);        // device status: error bits RW1C
    f.Set(at + 0x0C, 4, 0x00000011u);          // link capabilities: 2.5 GT/s, x1
    f.Set(at + 0x10, 2, 0, 0x0FFBu);           // link control
    f.Set(at + 0x12, 2, 0x1011u, 0, 0xC000u);  // link status
    if (length <= 0x14) {
        return;
    }
    if (slot) {
        const u32 capabilities = (hp.powerController ? 1u << 1 : 0) | (hp.powerIndicator ? 1u << 4 : 0) |
                                 (hp.hotPlugCapable ? 1u << 6 : 0) | (hp.number & 0x1FFFu) << 19;
        f.Set(at + kSlotCapabilities, 4, capabilities);
        f.Set(at + kSlotControl, 2, hp.powerIndicator ? kSlotIndicatorOn : 0, 0x1FFFu);
        f.Set(at + kSlotStatus, 2, hp.cardPresent ? kSlotPresence : 0, 0, 0x011Fu);
    }
    if (c.port == PciePort::RootPort) {
        f.Set(at + 0x1C, 2, 0, 0x001Fu);         // root control
        f.Set(at + 0x20, 4, 0, 0, 0x00010000u);  // root status: PME status RW1C
    }
    if (length <= 0x24) {
        return;
    }
    f.Set(at + 0x28, 2, 0, 0xFFFFu);        // device control 2
    f.Set(at + 0x30, 2, 0x0001u, 0xFFFFu);  // link control 2
    if (slot) {
        f.Set(at + 0x38, 2, 0, 0xFFFFu);  // slot control 2
    }
}

void BuildCapability(Field& f, u32 at, u32 next, const CapabilitySpec& c, const DeviceSpec& d) {
    f.Set(at, 1, CapabilityId(c.kind));
    f.Set(at + 1, 1, next);
    switch (c.kind) {
    case CapabilityKind::PowerManagement:
        f.Set(at + 2, 2, 0x0003u);                    // version 3
        f.Set(at + 4, 2, 0x0008u, 0x0103u, 0x8000u);  // state, PME enable; PME status RW1C
        f.Set(at + 6, 2, 0);
        break;
    case CapabilityKind::Msi: {
        u32 log2 = 0;
        while ((1u << log2) < c.vectors) {
            log2++;
        }
        f.Set(at + 2, 2, 0x0080u | log2 << 1, 0x0071u);  // 64-bit; enable and enabled vectors writable
        f.Set(at + 4, 4, 0, 0xFFFFFFFCu);
        f.Set(at + 8, 4, 0, 0xFFFFFFFFu);
        f.Set(at + 12, 2, 0, 0xFFFFu);
        break;
    }
    case CapabilityKind::MsiX:
        f.Set(at + 2, 2, (c.tableSize - 1) & 0x7FFu, 0xC000u);  // enable and function mask writable
        f.Set(at + 4, 4, c.tableOffset | c.tableBar);
        f.Set(at + 8, 4, c.pbaOffset | c.pbaBar);
        break;
    case CapabilityKind::PciExpress:
        BuildPciExpress(f, at, c, d);
        break;
    }
}

// The header, BARs and lists of one function.
void BuildFunction(SimConfigSlot& slot, const DeviceSpec& d, const FunctionInfo& info, bool multiFunction) {
    memset(&slot, 0, sizeof(slot));
    // The device-specific area is plain storage unless a capability says
    // otherwise.
    memset(slot.writable + 0x40, 0xFF, kConfigSize - 0x40);
    Field f{slot};
    f.Set(0x00, 2, d.vendor);
    f.Set(0x02, 2, d.device);
    bool io = false;
    bool memory = false;
    for (u32 i = 0; i < 6; i++) {
        if (info.barSize[i] != 0) {
            ((info.bars[i] & 1) ? io : memory) = true;
        }
    }
    u32 command = d.command;
    if (command == kAuto) {
        command = (io ? 0x1u : 0) | (memory ? 0x2u : 0);
    }
    // A function without I/O (memory) BARs has the I/O (memory) enable
    // hardwired to 0; a bridge forwards both.
    const u32 enables = info.bridge ? 0x3u : (io ? 0x1u : 0) | (memory ? 0x2u : 0);
    f.Set(0x04, 2, command & (0x0554u | enables), 0x0554u | enables);
    const bool capabilities = !info.caps.capabilities.empty();
    f.Set(0x06, 2, capabilities ? 0x0010u : 0, 0, 0xF900u);
    f.Set(0x08, 1, d.revision);
    f.Set(0x09, 3, d.classCode);
    f.Set(0x0C, 1, 0, 0xFF);  // cache line size
    f.Set(0x0D, 1, 0, 0xFF);  // latency timer
    f.Set(0x0E, 1, (info.bridge ? 0x01u : 0x00u) | (multiFunction ? 0x80u : 0));
    f.Set(0x0F, 1, 0);
    const u32 barCount = info.bridge ? 2 : 6;
    for (u32 i = 0; i < barCount; i++) {
        const u32 at = 0x10 + 4 * i;
        if (info.barUpper[i]) {
            const u64 size = info.barSize[i - 1];
            f.Set(at, 4, info.bars[i], ~static_cast<u32>((size - 1) >> 32));
        } else if (info.barSize[i] != 0) {
            const u64 size = info.barSize[i];
            const u32 low = (info.bars[i] & 1) ? 0x3u : 0xFu;
            f.Set(at, 4, info.bars[i], ~static_cast<u32>(size - 1) & ~low);
        } else {
            f.Set(at, 4, 0);
        }
    }
    if (info.bridge) {
        f.Set(0x18, 1, info.bus, 0xFF);
        f.Set(0x19, 1, info.secondaryBus, 0xFF);
        f.Set(0x1A, 1, info.subordinateBus, 0xFF);
        f.Set(0x1B, 1, 0, 0xFF);
        f.Set(0x1C, 2, 0, 0xFFFF);       // I/O base and limit
        f.Set(0x1E, 2, 0, 0, 0xF900u);   // secondary status
        f.Set(0x20, 4, 0, 0xFFF0FFF0u);  // memory base and limit
        f.Set(0x24, 4, 0, 0xFFF0FFF0u);  // prefetchable base and limit
        f.Set(0x28, 4, 0, 0xFFFFFFFFu);  // their upper halves
        f.Set(0x2C, 4, 0, 0xFFFFFFFFu);
        f.Set(0x30, 4, 0, 0xFFFFFFFFu);  // I/O upper halves
        f.Set(0x38, 4, 0);               // expansion ROM: none
        f.Set(0x3E, 2, 0, 0x0FFFu);      // bridge control
    } else {
        f.Set(0x28, 4, 0);
        f.Set(0x2C, 2, d.subsystemVendor);
        f.Set(0x2E, 2, d.subsystem);
        // The expansion ROM: none, or its base register (address bits
        // above the window's size and the enable bit 0 writable).
        const u32 rom = d.expansionRomSize != 0 ? (~(d.expansionRomSize - 1) | 1u) : 0u;
        f.Set(0x30, 4, d.expansionRom & rom, rom);
        f.Set(0x38, 4, 0);
        f.Set(0x3E, 2, 0);
    }
    f.Set(0x34, 1, capabilities ? info.caps.offsets[0] : 0);
    f.Set(0x35, 3, 0);
    f.Set(0x3C, 1, d.interruptLine, 0xFF);
    f.Set(0x3D, 1, d.interruptPin);
    for (size_t i = 0; i < info.caps.capabilities.size(); i++) {
        const u32 next = i + 1 < info.caps.capabilities.size() ? info.caps.offsets[i + 1] : 0;
        BuildCapability(f, info.caps.offsets[i], next, info.caps.capabilities[i], d);
    }
    for (size_t i = 0; i < d.extendedCapabilities.size(); i++) {
        const ExtendedCapabilitySpec& e = d.extendedCapabilities[i];
        const u32 at = info.caps.extendedOffsets[i];
        const u32 next = i + 1 < d.extendedCapabilities.size() ? info.caps.extendedOffsets[i + 1] : 0;
        f.Set(at, 4, static_cast<u32>(e.id) | static_cast<u32>(e.version & 0xF) << 16 | next << 20);
        if (e.id == 0x10 && e.length >= 0x40) {
            // SR-IOV: VF enable and VF memory space writable, the counts,
            // offset and stride read-only, page size and VF bases writable.
            f.Set(at + 0x08, 4, 0, 0x19u);
            f.Set(at + 0x0C, 4, (e.totalVfs & 0xFFFF) << 16 | (e.totalVfs & 0xFFFF));
            f.Set(at + 0x10, 4, 0, 0xFFFFu);
            f.Set(at + 0x14, 4, (e.vfStride & 0xFFFF) << 16 | (e.vfOffset & 0xFFFF));
            f.Set(at + 0x18, 4, 0);
            f.Set(at + 0x1C, 4, 0x553u);
            f.Set(at + 0x20, 4, 1, 0xFFFFFFFFu);
            for (u32 bar = 0; bar < 6; ++bar) {
                f.Set(at + 0x24 + 4 * bar, 4, 0, 0xFFFFFFFFu);
            }
        }
    }
    for (const ByteRun& run : d.configBytes) {
        memcpy(slot.defaults + run.address, run.bytes.data(), run.bytes.size());
    }
    memcpy(slot.live, slot.defaults, kConfigSize);
}

// A function and those below it come back from a powered-off slot as at reset.
void PowerOn(Machine& m, u32 bridge) {
    for (u32 i = 0; i < m.functions.size(); i++) {
        const std::vector<u32>& above = m.functions[i].bridgesAbove;
        if (std::find(above.begin(), above.end(), bridge) == above.end() || !Powered(m, i)) {
            continue;
        }
        SimConfigSlot& slot = ConfigSlot(m, i);
        memcpy(slot.live, slot.defaults, kConfigSize);
        ResetDeviceModel(m, i);
    }
}

// After a write to the slot control register of a bridge with a slot.
void SlotControlWritten(Machine& m, u32 device, u16 before) {
    const FunctionInfo& info = m.functions[device];
    u8* live = ConfigSlot(m, device).live;
    const u32 control = info.pcieCap + kSlotControl;
    u16 after = Get16(live, control);
    if (m.setup->devices[device].hotPlugSlot.stuck) {
        after = static_cast<u16>((after & ~kSlotPowerOff) | (before & kSlotPowerOff));
        Put16(live, control, after);
    }
    // Every slot command completes at once.
    Put16(live, info.pcieCap + kSlotStatus, Get16(live, info.pcieCap + kSlotStatus) | kSlotCommandCompleted);
    if ((before ^ after) & kSlotPowerOff) {
        const bool off = (after & kSlotPowerOff) != 0;
        m.state->devices[device].slotPowerOff = off ? 1 : 0;
        if (m.traced) {
            Trace("slot %s power %s", SlotText(info.word).c_str(), off ? "off" : "on");
        }
        if (!off) {
            PowerOn(m, device);
        }
    }
}

bool WindowOn(Machine& m, u32 device) {
    return m.setup->devices[device].configWindow && m.functions[device].windowBar != kNoBar &&
           (Get32(ConfigSlot(m, device).live, 4 * kWindowAddressDword) & kWindowEnable) != 0;
}

u64 WindowOffset(Machine& m, u32 device) {
    return Get32(ConfigSlot(m, device).live, 4 * kWindowAddressDword) & ~kWindowEnable;
}

// The VF window of n windows of 16 KB, step apart from base, that holds
// [physical, physical + length): its VF and the offset into it.
bool InVfWindow(u64 base, u64 step, u32 count, u64 physical, u64 length, u32* vf, u64* offset) {
    if (base == 0 || count == 0 || physical < base) {
        return false;
    }
    const u64 n = (physical - base) / step;
    const u64 within = physical - base - n * step;
    if (n >= count || within + length > kVfWindowSize) {
        return false;
    }
    *vf = static_cast<u32>(n);
    *offset = within;
    return true;
}

// What else answers at a VF window: a BAR of any function, another VF
// window, the configuration window, passive memory. Empty for nothing.
std::string VfWindowClash(Machine& m, u32 device, u64 base, u32 vf, bool msix) {
    for (u32 i = 0; i < m.functions.size(); i++) {
        const FunctionInfo& f = m.functions[i];
        for (u32 b = 0; b < 6; b++) {
            if (f.barSize[b] == 0 || (f.bars[b] & 1) != 0) {
                continue;
            }
            const u64 at = LiveBarBase(m, i, b);
            if (at != 0 && base < at + f.barSize[b] && at < base + kVfWindowSize) {
                return SlotText(f.word) + " bar" + std::to_string(b);
            }
        }
    }
    for (u32 i = 0; i < m.functions.size(); i++) {
        const VfWindows w = EnabledVfs(m, i);
        for (u32 n = 0; n < w.count; n++) {
            for (u32 kind = 0; kind < 2; kind++) {
                const u64 at = kind == 0 ? w.registers + n * w.stride : w.msix + 2 * n * w.stride;
                if ((i == device && n == vf && (kind == 1) == msix) || at == 0) {
                    continue;
                }
                if (base < at + kVfWindowSize && at < base + kVfWindowSize) {
                    return SlotText(m.functions[i].word) + " vf" + std::to_string(n) + (kind == 1 ? "-msix" : "");
                }
            }
        }
    }
    if (m.setup->mcfgWindow != 0 && base < m.setup->mcfgWindow + kMcfgWindowSize &&
        m.setup->mcfgWindow < base + kVfWindowSize) {
        return "the configuration window";
    }
    if (PhysicalBytes(m, base, 1) != nullptr || PhysicalBytes(m, base + kVfWindowSize - 1, 1) != nullptr) {
        return "memory";
    }
    return "";
}

// After a write to the SR-IOV capability: VFs that came into being start
// from their power-on state; the change is traced, and so is a VF window
// that another window or memory hides (the other one answers there).
void VfsWritten(Machine& m, u32 device, const VfWindows& before) {
    const VfWindows after = EnabledVfs(m, device);
    const bool moved =
        after.registers != before.registers || after.msix != before.msix || after.stride != before.stride;
    if (after.count == before.count && (!moved || after.count == 0)) {
        return;
    }
    const DeviceModel& model = *m.functions[device].model;
    for (u32 vf = before.count; vf < after.count; vf++) {
        if (model.vfPowerOn != nullptr) {
            ResetVirtualFunction(m, device, vf);
        }
    }
    if (!m.traced) {
        return;
    }
    const std::string slot = SlotText(m.functions[device].word);
    Trace("sriov %s vfs=%u registers=0x%llx msix=0x%llx stride=0x%llx", slot.c_str(), after.count,
          static_cast<unsigned long long>(after.registers), static_cast<unsigned long long>(after.msix),
          static_cast<unsigned long long>(after.stride));
    for (u32 vf = 0; vf < after.count; vf++) {
        for (u32 kind = 0; kind < 2; kind++) {
            const u64 base = kind == 0 ? after.registers + vf * after.stride : after.msix + 2 * vf * after.stride;
            const std::string clash = base == 0 ? "" : VfWindowClash(m, device, base, vf, kind == 1);
            if (!clash.empty()) {
                Trace("sriov %s vf%u %s window at 0x%llx overlaps %s", slot.c_str(), vf,
                      kind == 0 ? "registers" : "msix", static_cast<unsigned long long>(base), clash.c_str());
            }
        }
    }
}

}  // namespace

bool IsBridgeClass(u32 classCode) {
    // PCI-to-PCI and semi-transparent PCI-to-PCI bridges have header type 1.
    return (classCode >> 8) == 0x0604 || (classCode >> 8) == 0x0609;
}

bool LayOutCapabilities(const DeviceSpec& d, CapabilityLayout* layout, std::string* error) {
    *layout = CapabilityLayout();
    layout->capabilities = d.capabilities;
    bool pcie = false;
    for (const CapabilitySpec& c : d.capabilities) {
        pcie = pcie || c.kind == CapabilityKind::PciExpress;
    }
    if (d.hotPlugSlot.present && !pcie) {
        CapabilitySpec c;
        c.kind = CapabilityKind::PciExpress;
        c.port = PciePort::RootPort;
        layout->capabilities.push_back(c);
    }
    struct Span {
        u32 from, to;
    };
    std::vector<Span> used;
    if (d.configWindow) {
        used.push_back({4 * kWindowAddressDword, 4 * kWindowDataDword + 4});
    }
    auto place = [&](u32 at, u32 length, u32 low, u32 high, const char* what) {
        char text[128];
        if (at % 4 != 0 || at < low || at + length > high) {
            snprintf(text, sizeof(text), "%s at 0x%X (%u bytes) does not fit in 0x%X-0x%X, 4-aligned", what, at, length,
                     low, high - 1);
            *error = text;
            return false;
        }
        for (const Span& s : used) {
            if (at < s.to && s.from < at + length) {
                snprintf(text, sizeof(text), "%s at 0x%X (%u bytes) overlaps 0x%X-0x%X", what, at, length, s.from,
                         s.to - 1);
                *error = text;
                return false;
            }
        }
        used.push_back({at, at + length});
        return true;
    };
    u32 next = 0x40;
    for (const CapabilitySpec& c : layout->capabilities) {
        const u32 length = CapabilityLength(c);
        u32 at = c.offset != 0 ? c.offset : next;
        if (c.offset == 0) {
            // Skip what is taken (the register window).
            for (bool moved = true; moved;) {
                moved = false;
                for (const Span& s : used) {
                    if (at < s.to && s.from < at + length) {
                        at = (s.to + 3) & ~3u;
                        moved = true;
                    }
                }
            }
        }
        if (!place(at, length, 0x40, 0x100, "a capability")) {
            return false;
        }
        layout->offsets.push_back(at);
        next = (at + length + 3) & ~3u;
    }
    next = 0x100;
    for (const ExtendedCapabilitySpec& e : d.extendedCapabilities) {
        const u32 at = e.offset != 0 ? e.offset : next;
        if (e.length < 4 || !place(at, e.length, 0x100, kConfigSize, "an extended capability")) {
            if (e.length < 4) {
                *error = "an extended capability is at least 4 bytes long";
            }
            return false;
        }
        layout->extendedOffsets.push_back(at);
        next = (at + e.length + 3) & ~3u;
    }
    return true;
}

std::vector<FunctionInfo> BuildFunctions(const HostSpec& setup) {
    std::vector<FunctionInfo> functions(setup.devices.size());
    struct Window {
        u64 base, size;
    };
    std::vector<Window> taken;
    auto overlaps = [&](u64 base, u64 size) {
        for (const Window& w : taken) {
            if (base < w.base + w.size && w.base < base + size) {
                return true;
            }
        }
        return false;
    };
    if (setup.mcfgWindow != 0) {
        taken.push_back({setup.mcfgWindow, kMcfgWindowSize});
    }
    struct Pending {
        u32 device, bar;
    };
    std::vector<Pending> automatic;
    for (u32 i = 0; i < setup.devices.size(); i++) {
        const DeviceSpec& d = setup.devices[i];
        FunctionInfo& f = functions[i];
        u8 device = 0, function = 0;
        ParseSlot(d.slot, &f.segment, &f.bus, &device, &function);
        f.devfn = static_cast<u8>(device | function << 5);
        f.word = static_cast<u32>(f.bus) | static_cast<u32>(f.devfn) << 8 | static_cast<u32>(f.segment & 0xFF) << 24;
        f.bridge = IsBridgeClass(d.classCode);
        f.secondaryBus = d.secondaryBus;
        f.subordinateBus = d.subordinateBus != 0 ? d.subordinateBus : d.secondaryBus;
        f.hotPlugSlot = f.bridge && d.hotPlugSlot.present;
        const u32 barCount = f.bridge ? 2 : 6;
        const std::array<BarSpec, 6> bars = ModelBars(d);
        for (u32 b = 0; b < barCount; b++) {
            if (f.barUpper[b]) {
                continue;
            }
            const BarSpec& bar = bars[b];
            if (bar.value == 0 && bar.size == 0) {
                continue;
            }
            const bool io = (bar.value & 1) != 0;
            const bool wide = !io && ((bar.value >> 1) & 3) == 2 && b + 1 < barCount;
            u64 base = io ? (bar.value & ~0x3u) : (bar.value & ~0xFu);
            if (wide) {
                base |= static_cast<u64>(bars[b + 1].value) << 32;
                f.barUpper[b + 1] = true;
                f.bars[b + 1] = bars[b + 1].value;
            }
            u64 size = bar.size;
            if (size == 0) {
                const u64 most = io ? 32 : 0x20000;
                size = base == 0 ? most : std::min(most, LowestBit(base));
            }
            f.bars[b] = io ? (bar.value & 0x1u) : (bar.value & 0xFu);
            f.barSize[b] = size;
            if (base == 0) {
                automatic.push_back({i, b});
            } else {
                f.bars[b] |= static_cast<u32>(base);
                taken.push_back({io ? base | (1ull << 62) : base, size});
            }
            if (!io && f.windowBar == kNoBar) {
                f.windowBar = b;
            }
        }
        std::string ignored;
        LayOutCapabilities(d, &f.caps, &ignored);
        for (size_t e = 0; e < d.extendedCapabilities.size() && e < f.caps.extendedOffsets.size(); e++) {
            const ExtendedCapabilitySpec& x = d.extendedCapabilities[e];
            if (x.id == kSriovId && x.length >= 0x40 && f.sriovCap == 0) {
                f.sriovCap = f.caps.extendedOffsets[e];
                f.vfRecords = std::min(x.totalVfs & 0xFFFFu, kMaxVfsPerFunction);
            }
        }
        for (size_t c = 0; c < f.caps.capabilities.size(); c++) {
            if (f.caps.capabilities[c].kind == CapabilityKind::PciExpress && f.pcieCap == 0) {
                f.pcieCap = f.caps.offsets[c];
            }
        }
    }
    // Addresses the firmware assigns: memory windows from 0xF0000000, I/O
    // windows from 0xE000, each aligned to its size. I/O windows are kept
    // apart from memory ones by a tag bit.
    u64 memory = 0xF0000000ull;
    u64 io = 0xE000;
    for (const Pending& p : automatic) {
        FunctionInfo& f = functions[p.device];
        const u64 size = f.barSize[p.bar];
        const bool isIo = (f.bars[p.bar] & 1) != 0;
        u64& cursor = isIo ? io : memory;
        const u64 tag = isIo ? 1ull << 62 : 0;
        u64 base = (cursor + size - 1) & ~(size - 1);
        while (overlaps(base | tag, size)) {
            base += size;
        }
        cursor = base + size;
        taken.push_back({base | tag, size});
        f.bars[p.bar] |= static_cast<u32>(base);
        if (p.bar + 1 < 6 && f.barUpper[p.bar + 1]) {
            f.bars[p.bar + 1] = static_cast<u32>(base >> 32);
        }
    }
    for (u32 i = 0; i < functions.size(); i++) {
        functions[i].model = FindDeviceModel(setup.devices[i]);
    }
    return functions;
}

void IndexFunctions(Machine& m) {
    m.byLocation.clear();
    for (u32 i = 0; i < m.functions.size(); i++) {
        m.byLocation[m.functions[i].word] = i;
    }
    for (u32 i = 0; i < m.functions.size(); i++) {
        FunctionInfo& f = m.functions[i];
        f.bridgesAbove.clear();
        for (u32 b = 0; b < m.functions.size(); b++) {
            const FunctionInfo& bridge = m.functions[b];
            if (b != i && bridge.hotPlugSlot && bridge.segment == f.segment && f.bus >= bridge.secondaryBus &&
                f.bus <= bridge.subordinateBus && bridge.secondaryBus != 0) {
                f.bridgesAbove.push_back(b);
            }
        }
    }
}

SimConfigSlot& ConfigSlot(Machine& m, u32 device) {
    return *reinterpret_cast<SimConfigSlot*>(m.memory + m.state->configOffset + sizeof(SimConfigSlot) * device);
}

void BuildConfigSpaces(Machine& m) {
    for (u32 i = 0; i < m.functions.size(); i++) {
        const DeviceSpec& d = m.setup->devices[i];
        bool multiFunction = d.multiFunction == Choice::Yes;
        if (d.multiFunction == Choice::Auto) {
            // Functions that share a device number share its header type bit.
            const u32 deviceWord = m.functions[i].word & 0xFF001FFFu;
            for (u32 k = 0; k < m.functions.size(); k++) {
                multiFunction = multiFunction || (k != i && (m.functions[k].word & 0xFF001FFFu) == deviceWord);
            }
        }
        BuildFunction(ConfigSlot(m, i), d, m.functions[i], multiFunction);
    }
}

u32 FindFunction(const Machine& m, u32 word) {
    const auto found = m.byLocation.find(word & 0xFF00FFFFu);
    return found == m.byLocation.end() ? kNoDevice : found->second;
}

bool Powered(const Machine& m, u32 device) {
    for (u32 bridge : m.functions[device].bridgesAbove) {
        // Read without the lock on the fast path: a word the other process
        // is writing is old or new, either answer is one the bus could give.
        if (__atomic_load_n(&m.state->devices[bridge].slotPowerOff, __ATOMIC_RELAXED) != 0) {
            return false;
        }
    }
    return true;
}

u32 ConfigRead(Machine& m, u32 device, u32 dword) {
    if (dword == kWindowDataDword && WindowOn(m, device)) {
        return DeviceRead(m, device, m.functions[device].windowBar, WindowOffset(m, device), 4);
    }
    return Get32(ConfigSlot(m, device).live, 4 * dword);
}

void ConfigWrite(Machine& m, u32 device, u32 dword, u8 enables, u32 value) {
    if (enables == 0) {
        return;
    }
    if (dword == kWindowDataDword && WindowOn(m, device)) {
        const u32 bar = m.functions[device].windowBar;
        const u64 offset = WindowOffset(m, device);
        if (enables != 0xF) {
            // A part of the register: the register's other bytes as they read.
            u32 merged = DeviceRead(m, device, bar, offset, 4);
            for (u32 i = 0; i < 4; i++) {
                if (enables & (1u << i)) {
                    merged = (merged & ~(0xFFu << (8 * i))) | (value & (0xFFu << (8 * i)));
                }
            }
            value = merged;
        }
        DeviceWrite(m, device, bar, offset, 4, value);
        return;
    }
    SimConfigSlot& slot = ConfigSlot(m, device);
    const FunctionInfo& info = m.functions[device];
    const u32 control = info.pcieCap + kSlotControl;
    const u16 controlBefore = info.hotPlugSlot && info.pcieCap != 0 ? Get16(slot.live, control) : 0;
    bool controlWritten = false;
    const bool sriov = info.sriovCap != 0 && 4 * dword >= info.sriovCap && 4 * dword < info.sriovCap + 0x40;
    const VfWindows vfsBefore = sriov ? EnabledVfs(m, device) : VfWindows();
    const u32 before = Get32(slot.live, 4 * dword);
    for (u32 i = 0; i < 4; i++) {
        if ((enables & (1u << i)) == 0) {
            continue;
        }
        const u32 at = 4 * dword + i;
        const u8 b = static_cast<u8>(value >> (8 * i));
        const u8 w = slot.writable[at];
        u8 next = static_cast<u8>((slot.live[at] & ~w) | (b & w));
        next = static_cast<u8>(next & ~(b & slot.clearOnWrite[at]));
        slot.live[at] = next;
        controlWritten = controlWritten || at == control || at == control + 1;
    }
    if (controlWritten && info.hotPlugSlot && info.pcieCap != 0) {
        SlotControlWritten(m, device, controlBefore);
    }
    if (sriov) {
        VfsWritten(m, device, vfsBefore);
    }
    DeviceConfigWritten(m, device, dword, before);
}

u16 LiveCommand(Machine& m, u32 device) {
    return Get16(ConfigSlot(m, device).live, 0x04);
}

u64 LiveBarBase(Machine& m, u32 device, u32 bar) {
    const u8* live = ConfigSlot(m, device).live;
    const u32 low = Get32(live, 0x10 + 4 * bar);
    if (low & 1) {
        return low & ~0x3u;
    }
    u64 base = low & ~0xFu;
    if (bar + 1 < 6 && m.functions[device].barUpper[bar + 1]) {
        base |= static_cast<u64>(Get32(live, 0x10 + 4 * (bar + 1))) << 32;
    }
    return base;
}

bool DecodeMemory(Machine& m, u64 physical, u64 length, u32* device, u32* bar, u64* offset, bool decoding) {
    for (u32 i = 0; i < m.functions.size(); i++) {
        const FunctionInfo& f = m.functions[i];
        if (decoding && (!Powered(m, i) || (LiveCommand(m, i) & 0x2) == 0)) {
            continue;
        }
        for (u32 b = 0; b < 6; b++) {
            if (f.barSize[b] == 0 || (f.bars[b] & 1) != 0) {
                continue;
            }
            const u64 base = LiveBarBase(m, i, b);
            if (base != 0 && physical >= base && physical - base + length <= f.barSize[b]) {
                *device = i;
                *bar = b;
                *offset = physical - base;
                return true;
            }
        }
    }
    // The windows of enabled virtual functions, behind every BAR.
    for (u32 i = 0; i < m.functions.size(); i++) {
        if (m.functions[i].sriovCap == 0 || (decoding && !Powered(m, i))) {
            continue;
        }
        const VfWindows w = EnabledVfs(m, i);
        u32 vf = 0;
        u64 within = 0;
        const bool registers = InVfWindow(w.registers, w.stride, w.count, physical, length, &vf, &within);
        if (registers || InVfWindow(w.msix, 2 * w.stride, w.count, physical, length, &vf, &within)) {
            *device = i;
            *bar = kVfBar + 2 * vf + (registers ? 0 : 1);
            *offset = within;
            return true;
        }
    }
    return false;
}

VfWindows EnabledVfs(Machine& m, u32 device) {
    VfWindows w;
    const FunctionInfo& f = m.functions[device];
    if (f.sriovCap == 0) {
        return w;
    }
    const u8* live = ConfigSlot(m, device).live;
    const u32 at = f.sriovCap;
    if ((Get32(live, at + 0x08) & 0x9u) != 0x9u) {
        return w;  // VF enable and VF memory space both needed
    }
    w.count = std::min(Get32(live, at + 0x10) & 0xFFFFu, f.vfRecords);
    w.stride = std::max(static_cast<u64>(Get32(live, at + 0x20)) * 4096u, kVfWindowSize);
    w.registers = Get32(live, at + 0x24) & ~0xFu;
    w.msix = Get32(live, at + 0x30) & ~0xFu;
    return w;
}

std::string BarText(u32 bar) {
    if (IsVfBar(bar)) {
        return "vf" + std::to_string(VfOfBar(bar)) + (IsVfMsixBar(bar) ? "-msix" : "");
    }
    return "bar" + std::to_string(bar);
}

bool DecodePort(Machine& m, u32 port, u32 width, u32* device, u32* bar, u64* offset) {
    for (u32 i = 0; i < m.functions.size(); i++) {
        const FunctionInfo& f = m.functions[i];
        if (!Powered(m, i) || (LiveCommand(m, i) & 0x1) == 0) {
            continue;
        }
        for (u32 b = 0; b < 6; b++) {
            if (f.barSize[b] == 0 || (f.bars[b] & 1) == 0) {
                continue;
            }
            const u64 base = LiveBarBase(m, i, b);
            if (base != 0 && port >= base && port - base + width <= f.barSize[b]) {
                *device = i;
                *bar = b;
                *offset = port - base;
                return true;
            }
        }
    }
    return false;
}

bool DecodeMcfg(const Machine& m, u64 physical, u64 length, u32* word, u32* offset) {
    const u64 base = m.setup->mcfgWindow;
    if (base == 0 || physical < base || physical - base >= kMcfgWindowSize) {
        return false;
    }
    const u64 at = physical - base;
    if ((at & 0xFFF) + length > kConfigSize) {
        return false;  // one function's space at a time
    }
    // The window is bus << 20 | device << 15 | function << 12; a location
    // keeps the device in bits 0-4 and the function in bits 5-7.
    const u32 device = static_cast<u32>((at >> 15) & 0x1F);
    const u32 function = static_cast<u32>((at >> 12) & 0x7);
    *word = static_cast<u32>(at >> 20) | (device | function << 5) << 8;
    *offset = static_cast<u32>(at & 0xFFF);
    return true;
}

}  // namespace simhost
