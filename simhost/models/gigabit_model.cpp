// The gigabit controller as a device model of the host: its record is the
// function's shared state, its EEPROM the adapter's image file.
//
// BAR 0 is the register window, the I/O BAR the address/data pair in front
// of it; the configuration window (dwords 38/39) reaches BAR 0 through the
// framework. The flash window (BAR 1) is not modelled: it reads all ones.
//
// The registers live in memory.bin, so every process of the host sees one
// controller. The EEPROM's contents are the image file (mapped shared); what
// the part is in the middle of (its pins, a command being clocked in, the
// time a write completes, which function holds the grant) stays with the
// process that drives it, as the chip models keep it.
#include "simhost/devmodel.h"
#include "simhost/models/gigabit.h"

#include <map>
#include <memory>
#include <sys/stat.h>

namespace simhost {

namespace {

using models::EepromGeometry;
using models::EepromKind;
using models::GigabitConfig;
using models::GigabitController;
using models::GigabitEeprom;
using models::GigabitFaults;
using models::GigabitState;

// The call in progress: the chips' time source and trace sink reach the
// host through it (they outlive any one call).
ModelContext* Global_GigabitCall = nullptr;

class CallScope {
public:
    explicit CallScope(ModelContext& m) : previous_(Global_GigabitCall) { Global_GigabitCall = &m; }
    ~CallScope() { Global_GigabitCall = previous_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    ModelContext* previous_;
};

u64 CallClockNs() {
    return Global_GigabitCall != nullptr ? Global_GigabitCall->NowNs() : 0;
}

// The controllers that drive their EEPROM by hand (no read engine) come
// with a Microwire part unless host.json says otherwise.
bool MicrowireFamily(u16 device) {
    return !models::DefaultConfig(device, 0, EepromGeometry()).hasEerd;
}

EepromGeometry GeometryOf(const DeviceSpec& setup) {
    EepromKind kind = setup.eepromKind == "spi"         ? EepromKind::Spi
                      : setup.eepromKind == "microwire" ? EepromKind::Microwire
                      : MicrowireFamily(setup.device)   ? EepromKind::Microwire
                                                       : EepromKind::Spi;
    return models::DefaultGeometry(kind, setup.eepromWords);
}

// The process's parts, one per image file, remade when the file is another
// one (a host made again in the same directory).
struct OpenEeprom {
    dev_t fileDevice;
    ino_t fileInode;
    EepromKind kind;
    u32 words;
    std::unique_ptr<GigabitEeprom> part;
};

std::map<std::string, OpenEeprom>& OpenEeproms() {
    static auto* parts = new std::map<std::string, OpenEeprom>();  // never destroyed: static destructors may still call
    return *parts;
}

GigabitEeprom* EepromOf(ModelContext& m) {
    if (m.setup.eeprom.empty()) {
        return nullptr;
    }
    const std::string path = m.HostDir() + "/" + m.setup.eeprom;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return nullptr;
    }
    const EepromGeometry geometry = GeometryOf(m.setup);
    OpenEeprom& open = OpenEeproms()[path];
    if (open.part && open.fileDevice == info.st_dev && open.fileInode == info.st_ino && open.kind == geometry.kind &&
        open.words == geometry.words) {
        return open.part.get();
    }
    std::unique_ptr<GigabitEeprom> part(new GigabitEeprom(geometry, CallClockNs));
    std::string error;
    if (!part->OpenImage(path, &error)) {
        OpenEeproms().erase(path);
        return nullptr;
    }
    part->SetTraceSink([](const std::string& line) {
        if (Global_GigabitCall != nullptr) {
            Global_GigabitCall->Trace("%s", line.c_str());
        }
    });
    open.fileDevice = info.st_dev;
    open.fileInode = info.st_ino;
    open.kind = geometry.kind;
    open.words = geometry.words;
    open.part = std::move(part);
    return open.part.get();
}

GigabitConfig ConfigOf(ModelContext& m) {
    const u32 function = (m.info.devfn >> 5) & 0x7;
    return models::DefaultConfig(m.setup.device, function, GeometryOf(m.setup));
}

// The knobs of host.json, as the record keeps them.
GigabitFaults FaultsOf(const GigabitFaultSpec& f) {
    GigabitFaults faults = {};
    faults.withholdGrant = f.withholdGrant ? 1 : 0;
    faults.firmwareHoldsSmbi = f.firmwareHoldsSmbi ? 1 : 0;
    faults.refuseSwesmbi = f.refuseSwesmbi ? 1 : 0;
    faults.eerdNeverCompletes = f.eerdNeverCompletes ? 1 : 0;
    faults.masterRequestsStuck = f.masterRequestsStuck ? 1 : 0;
    faults.firmwareHoldsMdio = f.firmwareHoldsMdio ? 1 : 0;
    faults.commitNeverCompletes = f.commitNeverCompletes ? 1 : 0;
    faults.firmwareSilent = f.firmwareSilent ? 1 : 0;
    faults.firmwareNoStatus = f.firmwareNoStatus ? 1 : 0;
    faults.firmwareSyncBits = f.firmwareSyncBits & 0xFFFF0000u;
    return faults;
}

u32 GigabitStateSize(const DeviceSpec&, const FunctionInfo&) {
    return sizeof(GigabitState);
}

bool IsIoBar(const ModelContext& m, u32 bar) {
    return (m.info.bars[bar] & 1u) != 0;
}

// Power-on: the record starts zeroed; the knobs come from host.json and
// survive the controller's own power-on.
void GigabitReset(ModelContext& m) {
    CallScope call(m);
    GigabitState& state = m.State<GigabitState>();
    state.faults = FaultsOf(m.setup.gigabitFaults);
    GigabitController controller(ConfigOf(m), EepromOf(m), CallClockNs, &state, true);
}

u32 Shift(u64 offset) {
    return static_cast<u32>(offset % 4) * 8;
}

u32 WidthMask(u32 width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// A narrower access takes its bytes of the dword (with the dword's read
// side effects, as the controller decodes whole dwords).
u32 GigabitRead(ModelContext& m, u32 bar, u64 offset, u32 width) {
    CallScope call(m);
    GigabitController controller(ConfigOf(m), EepromOf(m), CallClockNs, &m.State<GigabitState>(), false);
    const u32 dword = static_cast<u32>(offset & ~3ull);
    u32 value = 0xFFFFFFFFu;
    if (bar == 0) {
        value = controller.Read32(dword);
    } else if (IsIoBar(m, bar)) {
        value = controller.IoRead32(dword);
    }
    return (value >> Shift(offset)) & WidthMask(width);
}

// What a port of the I/O window holds without side effects: the address
// register, the register it names, all ones beyond.
u32 IoStored(const GigabitController& controller, const GigabitState& state, u32 port) {
    return port == 0 ? state.ioAddress : port == 4 ? controller.Peek(state.ioAddress) : 0xFFFFFFFFu;
}

u32 GigabitPeek(ModelContext& m, u32 bar, u64 offset, u32 width) {
    CallScope call(m);
    GigabitController controller(ConfigOf(m), EepromOf(m), CallClockNs, &m.State<GigabitState>(), false);
    u32 value = 0xFFFFFFFFu;
    if (bar == 0) {
        value = controller.Peek(static_cast<u32>(offset & ~3ull));
    } else if (IsIoBar(m, bar)) {
        value = IoStored(controller, m.State<GigabitState>(), static_cast<u32>(offset & ~3ull));
    }
    return (value >> Shift(offset)) & WidthMask(width);
}

// A narrower write keeps the other bytes of the register as stored.
void GigabitWrite(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value) {
    CallScope call(m);
    GigabitController controller(ConfigOf(m), EepromOf(m), CallClockNs, &m.State<GigabitState>(), false);
    const u32 dword = static_cast<u32>(offset & ~3ull);
    const u32 mask = WidthMask(width) << Shift(offset);
    if (bar == 0) {
        const u32 merged = width == 4 ? value : (controller.Peek(dword) & ~mask) | ((value << Shift(offset)) & mask);
        controller.Write32(dword, merged);
    } else if (IsIoBar(m, bar)) {
        const u32 stored = IoStored(controller, m.State<GigabitState>(), dword);
        const u32 merged = width == 4 ? value : (stored & ~mask) | ((value << Shift(offset)) & mask);
        controller.IoWrite32(dword, merged);
    } else if (m.machine.traced) {
        m.Trace("bar%u+0x%llx write dropped: the flash window is not modelled", bar,
                static_cast<unsigned long long>(offset));
    }
}

}  // namespace

const DeviceModel Global_GigabitModel = {
    "gigabit", GigabitStateSize, GigabitReset, GigabitRead, GigabitWrite, GigabitPeek,
    (1u << 1) | (1u << 2) | (1u << 4), true,
};

}  // namespace simhost
