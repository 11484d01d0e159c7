// The device models of the host's functions: the table that chooses one
// per function, the plain storage model, and the framework's checks around
// every register access.
#include "devmodel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace simhost {

namespace {

// ---- plain storage ----

// Each implemented BAR keeps this much of its window; the rest of a larger
// window reads 0.
constexpr u64 kPlainStoredPerBar = 256u * 1024u;

u64 PlainStored(const FunctionInfo& info, u32 bar) {
    return info.barSize[bar] < kPlainStoredPerBar ? info.barSize[bar] : kPlainStoredPerBar;
}

// Where a BAR's registers start in the record: the BARs' stores one after
// the other.
u64 PlainStart(const FunctionInfo& info, u32 bar) {
    u64 start = 0;
    for (u32 b = 0; b < bar; b++) {
        start += PlainStored(info, b);
    }
    return start;
}

u32 PlainStateSize(const DeviceSpec&, const FunctionInfo& info) {
    return static_cast<u32>(PlainStart(info, 6));
}

void PlainReset(ModelContext& m) {
    memset(m.state, 0, m.stateSize);
}

u32 PlainRead(ModelContext& m, u32 bar, u64 offset, u32 width) {
    if (offset + width > PlainStored(m.info, bar)) {
        return 0;
    }
    u32 value = 0;
    memcpy(&value, m.state + PlainStart(m.info, bar) + offset, width);  // little-endian, as the bus
    return value;
}

void PlainWrite(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value) {
    if (offset + width <= PlainStored(m.info, bar)) {
        memcpy(m.state + PlainStart(m.info, bar) + offset, &value, width);
    }
}

// ---- the table ----

struct NamedModel {
    const char* name;
    const DeviceModel* model;
};

const NamedModel Global_NamedModels[] = {
    {"plain", &Global_PlainStorageModel},
    {"hubflash", &Global_HubFlashModel},
};

// Models that claim a vendor and device. A family model adds its rows here.
// clang-format off
const DeviceModelRow Global_DeviceModels[] = {
    // The older gigabit controllers (shared-code types 1 to 12), which drive
    // their EEPROM by hand.
    {0x8086, 0x1000, &Global_GigabitModel}, {0x8086, 0x1001, &Global_GigabitModel},
    {0x8086, 0x1004, &Global_GigabitModel}, {0x8086, 0x1008, &Global_GigabitModel},
    {0x8086, 0x1009, &Global_GigabitModel}, {0x8086, 0x100C, &Global_GigabitModel},
    {0x8086, 0x100D, &Global_GigabitModel}, {0x8086, 0x100E, &Global_GigabitModel},
    {0x8086, 0x1015, &Global_GigabitModel}, {0x8086, 0x1016, &Global_GigabitModel},
    {0x8086, 0x1017, &Global_GigabitModel}, {0x8086, 0x101E, &Global_GigabitModel},
    {0x8086, 0x100F, &Global_GigabitModel}, {0x8086, 0x1011, &Global_GigabitModel},
    {0x8086, 0x1026, &Global_GigabitModel}, {0x8086, 0x1027, &Global_GigabitModel},
    {0x8086, 0x1028, &Global_GigabitModel}, {0x8086, 0x1010, &Global_GigabitModel},
    {0x8086, 0x1012, &Global_GigabitModel}, {0x8086, 0x101D, &Global_GigabitModel},
    {0x8086, 0x1079, &Global_GigabitModel}, {0x8086, 0x107A, &Global_GigabitModel},
    {0x8086, 0x107B, &Global_GigabitModel}, {0x8086, 0x108A, &Global_GigabitModel},
    {0x8086, 0x1099, &Global_GigabitModel}, {0x8086, 0x109B, &Global_GigabitModel},
    {0x8086, 0x10B5, &Global_GigabitModel}, {0x8086, 0x1013, &Global_GigabitModel},
    {0x8086, 0x1014, &Global_GigabitModel}, {0x8086, 0x1018, &Global_GigabitModel},
    {0x8086, 0x1076, &Global_GigabitModel}, {0x8086, 0x1077, &Global_GigabitModel},
    {0x8086, 0x1078, &Global_GigabitModel}, {0x8086, 0x107C, &Global_GigabitModel},
    {0x8086, 0x1019, &Global_GigabitModel}, {0x8086, 0x101A, &Global_GigabitModel},
    {0x8086, 0x1075, &Global_GigabitModel},
    // The gigabit controllers of the PCI Express generation (shared-code
    // types 13 to 17).
    {0x8086, 0x105E, &Global_GigabitModel}, {0x8086, 0x105F, &Global_GigabitModel},
    {0x8086, 0x1060, &Global_GigabitModel}, {0x8086, 0x10A0, &Global_GigabitModel},
    {0x8086, 0x10A1, &Global_GigabitModel}, {0x8086, 0x10A4, &Global_GigabitModel},
    {0x8086, 0x10A5, &Global_GigabitModel}, {0x8086, 0x10BC, &Global_GigabitModel},
    {0x8086, 0x10C1, &Global_GigabitModel}, {0x8086, 0x10D5, &Global_GigabitModel},
    {0x8086, 0x10D9, &Global_GigabitModel}, {0x8086, 0x10DA, &Global_GigabitModel},
    {0x8086, 0x107D, &Global_GigabitModel}, {0x8086, 0x107E, &Global_GigabitModel},
    {0x8086, 0x107F, &Global_GigabitModel}, {0x8086, 0x10B9, &Global_GigabitModel},
    {0x8086, 0x108B, &Global_GigabitModel}, {0x8086, 0x108C, &Global_GigabitModel},
    {0x8086, 0x109A, &Global_GigabitModel},
    {0x8086, 0x10D3, &Global_GigabitModel}, {0x8086, 0x10F6, &Global_GigabitModel},
    {0x8086, 0xF0F3, &Global_GigabitModel},
    {0x8086, 0x150C, &Global_GigabitModel},
    // zqwlan, and the virtual function of the zqp.
    {0x8086, 0x1096, &Global_GigabitModel}, {0x8086, 0x1098, &Global_GigabitModel},
    {0x8086, 0x10BA, &Global_GigabitModel}, {0x8086, 0x10BB, &Global_GigabitModel},
    {0x8086, 0x10CA, &Global_GigabitModel},
    // The integrated LAN (shared-code types 19 to 23).
    {0x8086, 0x1049, &Global_GigabitModel}, {0x8086, 0x104A, &Global_GigabitModel},
    {0x8086, 0x104B, &Global_GigabitModel}, {0x8086, 0x104C, &Global_GigabitModel},
    {0x8086, 0x104D, &Global_GigabitModel}, {0x8086, 0x10C4, &Global_GigabitModel},
    {0x8086, 0x10C5, &Global_GigabitModel}, {0x8086, 0x1501, &Global_GigabitModel},
    {0x8086, 0x10BD, &Global_GigabitModel}, {0x8086, 0x10BF, &Global_GigabitModel},
    {0x8086, 0x10C0, &Global_GigabitModel}, {0x8086, 0x10C2, &Global_GigabitModel},
    {0x8086, 0x10C3, &Global_GigabitModel}, {0x8086, 0x10CB, &Global_GigabitModel},
    {0x8086, 0x10CC, &Global_GigabitModel}, {0x8086, 0x10CD, &Global_GigabitModel},
    {0x8086, 0x10CE, &Global_GigabitModel}, {0x8086, 0x10E5, &Global_GigabitModel},
    {0x8086, 0x10F5, &Global_GigabitModel}, {0x8086, 0x294C, &Global_GigabitModel},
    {0x8086, 0x10DE, &Global_GigabitModel}, {0x8086, 0x10DF, &Global_GigabitModel},
    {0x8086, 0x1525, &Global_GigabitModel}, {0x8086, 0x10EA, &Global_GigabitModel},
    {0x8086, 0x10EB, &Global_GigabitModel}, {0x8086, 0x10EF, &Global_GigabitModel},
    {0x8086, 0x10F0, &Global_GigabitModel}, {0x8086, 0x1506, &Global_GigabitModel},
    {0x8086, 0x1519, &Global_GigabitModel}, {0x8086, 0x1502, &Global_GigabitModel},
    {0x8086, 0x1503, &Global_GigabitModel},
    // The zqn family (shared-code types 24 to 27).
    {0x8086, 0x10A7, &Global_GigabitModel}, {0x8086, 0x10A9, &Global_GigabitModel},
    {0x8086, 0x10AA, &Global_GigabitModel}, {0x8086, 0x10AC, &Global_GigabitModel},
    {0x8086, 0x10D6, &Global_GigabitModel}, {0x8086, 0x10E2, &Global_GigabitModel},
    {0x8086, 0x10C9, &Global_GigabitModel}, {0x8086, 0x10E6, &Global_GigabitModel},
    {0x8086, 0x10E7, &Global_GigabitModel}, {0x8086, 0x10E8, &Global_GigabitModel},
    {0x8086, 0x150A, &Global_GigabitModel}, {0x8086, 0x150D, &Global_GigabitModel},
    {0x8086, 0x1518, &Global_GigabitModel}, {0x8086, 0x1526, &Global_GigabitModel},
    {0x8086, 0x0436, &Global_GigabitModel}, {0x8086, 0x0438, &Global_GigabitModel},
    {0x8086, 0x1509, &Global_GigabitModel}, {0x8086, 0x150E, &Global_GigabitModel},
    {0x8086, 0x150F, &Global_GigabitModel}, {0x8086, 0x1510, &Global_GigabitModel},
    {0x8086, 0x1511, &Global_GigabitModel}, {0x8086, 0x1516, &Global_GigabitModel},
    {0x8086, 0x1527, &Global_GigabitModel}, {0x8086, 0x151F, &Global_GigabitModel},
    {0x8086, 0x1521, &Global_GigabitModel}, {0x8086, 0x1522, &Global_GigabitModel},
    {0x8086, 0x1523, &Global_GigabitModel}, {0x8086, 0x1524, &Global_GigabitModel},
    // The 10/100 controllers, discrete and integrated.
    {0x8086, 0x1029, &Global_SenaModel}, {0x8086, 0x1030, &Global_SenaModel}, {0x8086, 0x1059, &Global_SenaModel},
    {0x8086, 0x1209, &Global_SenaModel}, {0x8086, 0x1229, &Global_SenaModel}, {0x8086, 0x2449, &Global_SenaModel},
    {0x8086, 0x2459, &Global_SenaModel}, {0x8086, 0x1031, &Global_SenaModel}, {0x8086, 0x1032, &Global_SenaModel},
    {0x8086, 0x1033, &Global_SenaModel}, {0x8086, 0x1034, &Global_SenaModel}, {0x8086, 0x1038, &Global_SenaModel},
    {0x8086, 0x1039, &Global_SenaModel}, {0x8086, 0x103A, &Global_SenaModel}, {0x8086, 0x103B, &Global_SenaModel},
    {0x8086, 0x103C, &Global_SenaModel}, {0x8086, 0x103D, &Global_SenaModel}, {0x8086, 0x103E, &Global_SenaModel},
    {0x8086, 0x1050, &Global_SenaModel}, {0x8086, 0x1051, &Global_SenaModel}, {0x8086, 0x1052, &Global_SenaModel},
    {0x8086, 0x1053, &Global_SenaModel}, {0x8086, 0x1054, &Global_SenaModel}, {0x8086, 0x1055, &Global_SenaModel},
    {0x8086, 0x1056, &Global_SenaModel}, {0x8086, 0x1057, &Global_SenaModel}, {0x8086, 0x1064, &Global_SenaModel},
    {0x8086, 0x1065, &Global_SenaModel}, {0x8086, 0x1066, &Global_SenaModel}, {0x8086, 0x1067, &Global_SenaModel},
    {0x8086, 0x1068, &Global_SenaModel}, {0x8086, 0x1069, &Global_SenaModel}, {0x8086, 0x106A, &Global_SenaModel},
    {0x8086, 0x106B, &Global_SenaModel}, {0x8086, 0x27DC, &Global_SenaModel}, {0x8086, 0x1091, &Global_SenaModel},
    {0x8086, 0x1092, &Global_SenaModel}, {0x8086, 0x1093, &Global_SenaModel}, {0x8086, 0x1094, &Global_SenaModel},
    {0x8086, 0x1095, &Global_SenaModel}, {0x8086, 0x10FE, &Global_SenaModel},
    // The 10-gigabit controllers' physical functions (their virtual
    // functions never appear on the bus).
    {0x8086, 0x10B6, &Global_TengigModel}, {0x8086, 0x10C6, &Global_TengigModel},
    {0x8086, 0x10C7, &Global_TengigModel}, {0x8086, 0x10C8, &Global_TengigModel},
    {0x8086, 0x10DB, &Global_TengigModel}, {0x8086, 0x10DD, &Global_TengigModel},
    {0x8086, 0x10E1, &Global_TengigModel}, {0x8086, 0x10EC, &Global_TengigModel},
    {0x8086, 0x10F1, &Global_TengigModel}, {0x8086, 0x10F4, &Global_TengigModel},
    {0x8086, 0x1508, &Global_TengigModel}, {0x8086, 0x150B, &Global_TengigModel},
    {0x8086, 0x10D8, &Global_TengigModel}, {0x8086, 0x10F7, &Global_TengigModel},
    {0x8086, 0x10F8, &Global_TengigModel}, {0x8086, 0x10F9, &Global_TengigModel},
    {0x8086, 0x10FA, &Global_TengigModel}, {0x8086, 0x10FB, &Global_TengigModel},
    {0x8086, 0x10FC, &Global_TengigModel}, {0x8086, 0x1507, &Global_TengigModel},
    {0x8086, 0x1514, &Global_TengigModel}, {0x8086, 0x1517, &Global_TengigModel},
    {0x8086, 0x151C, &Global_TengigModel}, {0x8086, 0x1529, &Global_TengigModel},
    {0x8086, 0x152A, &Global_TengigModel}, {0x8086, 0xF0C4, &Global_TengigModel},
    {0x8086, 0x1512, &Global_TengigModel}, {0x8086, 0xF0C2, &Global_TengigModel},
    // The Pesk cluster controller.
    {0x1678, 0x0100, &Global_PeskModel}, {0x1678, 0x0110, &Global_PeskModel},
    // The first 10-gigabit controllers.
    {0x8086, 0x1048, &Global_DoroModel}, {0x8086, 0x109E, &Global_DoroModel},
    {0x8086, 0x1A48, &Global_DoroModel}, {0x8086, 0x1B48, &Global_DoroModel},
};
// clang-format on

u32 AllOnes(u32 width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// The access a model takes: its widths, its alignment, inside the window.
bool Takes(const DeviceModel& model, const FunctionInfo& info, u32 bar, u64 offset, u32 width) {
    const u64 size = bar < 6                                                                       ? info.barSize[bar]
                     : IsVfBar(bar) && model.vfPowerOn != nullptr && VfOfBar(bar) < info.vfRecords ? kVfWindowSize
                                                                                                   : 0;
    return (width == 1 || width == 2 || width == 4) && (model.accessWidths & (1u << width)) != 0 &&
           (!model.alignedOnly || offset % width == 0) && offset + width <= size;
}

}  // namespace

const DeviceModel Global_PlainStorageModel = {
    "plain", PlainStateSize, PlainReset, PlainRead, PlainWrite, nullptr, (1u << 1) | (1u << 2) | (1u << 4),
    true,    nullptr,
};

const DeviceModel* FindDeviceModel(const DeviceSpec& setup) {
    if (!setup.model.empty()) {
        for (const NamedModel& row : Global_NamedModels) {
            if (setup.model == row.name) {
                return row.model;
            }
        }
        for (const DeviceModelRow& row : Global_DeviceModels) {
            if (row.model != nullptr && setup.model == row.model->name) {
                return row.model;
            }
        }
        return nullptr;
    }
    for (const DeviceModelRow& row : Global_DeviceModels) {
        if (row.model != nullptr && row.vendor == setup.vendor && row.device == setup.device) {
            return row.model;
        }
    }
    return &Global_PlainStorageModel;
}

std::array<BarSpec, 6> ModelBars(const DeviceSpec& setup) {
    const std::array<BarSpec, 6> standard = DeviceSpec().bars;
    bool kept = true;
    for (u32 b = 0; b < 6; b++) {
        kept = kept && setup.bars[b].value == standard[b].value && setup.bars[b].size == standard[b].size;
    }
    if (kept && FindDeviceModel(setup) == &Global_SenaModel) {
        return SenaDefaultBars(setup);
    }
    if (kept && FindDeviceModel(setup) == &Global_DoroModel) {
        return DoroDefaultBars(setup);
    }
    if (kept && FindDeviceModel(setup) == &Global_GigabitModel && setup.device == 0x10CA) {
        // The zqp's virtual function on its own: its 16 KB register window.
        std::array<BarSpec, 6> bars = {};
        bars[0].size = 0x4000;
        return bars;
    }
    if (kept && FindDeviceModel(setup) == &Global_GigabitModel) {
        return GigabitDefaultBars(setup);
    }
    return setup.bars;
}

std::vector<std::string> DeviceModelNames() {
    std::vector<std::string> names;
    for (const NamedModel& row : Global_NamedModels) {
        names.push_back(row.name);
    }
    for (const DeviceModelRow& row : Global_DeviceModels) {
        if (row.model != nullptr) {
            bool known = false;
            for (const std::string& n : names) {
                known = known || n == row.model->name;
            }
            if (!known) {
                names.push_back(row.model->name);
            }
        }
    }
    return names;
}

ModelContext ModelContextOf(Machine& m, u32 device) {
    const SimDeviceState& d = m.state->devices[device];
    return ModelContext{m,          device, m.setup->devices[device], m.functions[device], m.memory + d.modelOffset,
                        d.modelSize};
}

u64 ModelContext::NowNs() const {
    return machine.state->clockNs;
}

void ModelContext::ElapseWireTime(u64 ns) {
    if (machine.setup != nullptr && machine.setup->wireTime) {
        machine.state->clockNs += ns;
    }
}

int ModelContext::RaiseInterrupt() {
    return RaiseDeviceInterrupt(machine, device);
}

u8* ModelContext::Config() {
    return ConfigSlot(machine, device).live;
}

// A refused cycle counts with the driver's refused addresses.
static u8* MasterBytes(ModelContext& c, u64 physical, u32 length, const char* kind) {
    const u8* config = c.Config();
    u8* bytes = nullptr;
    if (length != 0 && (config[4] & 0x04) != 0) {
        bytes = PhysicalBytes(c.machine, physical, length);
    }
    if (bytes == nullptr && length != 0) {
        c.machine.state->driver.refusedAddresses++;
        c.Trace("bus master %s physical=0x%llx length=%u refused%s", kind, static_cast<unsigned long long>(physical),
                length, (config[4] & 0x04) == 0 ? ": bus mastering off" : "");
    }
    return bytes;
}

bool ModelContext::DmaRead(u64 physical, void* out, u32 length) {
    u8* bytes = MasterBytes(*this, physical, length, "read");
    if (bytes == nullptr) {
        return false;
    }
    memcpy(out, bytes, length);
    return true;
}

bool ModelContext::DmaWrite(u64 physical, const void* data, u32 length) {
    u8* bytes = MasterBytes(*this, physical, length, "write");
    if (bytes == nullptr) {
        return false;
    }
    memcpy(bytes, data, length);
    return true;
}

void ModelContext::Trace(const char* format, ...) {
    if (!machine.traced) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    simhost::Trace("model %s %s", SlotText(info.word).c_str(), text);
}

void ModelContext::PinsSelected(bool selected) {
    machine.pinWrite = true;
    if (selected) {
        machine.pinsSelected = device;
    } else if (machine.pinsSelected == device) {
        machine.pinsSelected = kNoDevice;
    }
}

bool DeliverFrame(Machine& m, u32 device, const std::vector<u8>& frame) {
    if (device >= m.functions.size()) {
        return false;
    }
    const DeviceModel* model = m.functions[device].model;
    if (model == &Global_GigabitModel) {
        return GigabitReceiveFrame(m, device, frame);
    }
    if (model == &Global_TengigModel) {
        return TengigReceiveFrame(m, device, frame);
    }
    return false;
}

u32 CablePartner(const Machine& m, u32 device) {
    if (device >= m.setup->devices.size()) {
        return kNoDevice;
    }
    const std::string& slot = m.setup->devices[device].slot;
    for (const CableSpec& cable : m.setup->cable) {
        const std::string* far = cable.a == slot ? &cable.b : cable.b == slot ? &cable.a : nullptr;
        if (far == nullptr) {
            continue;
        }
        for (u32 i = 0; i < m.setup->devices.size(); ++i) {
            if (m.setup->devices[i].slot == *far) {
                return i;
            }
        }
    }
    return kNoDevice;
}

bool SetDeviceFrameFaults(Machine& m, u32 device, const std::vector<FrameFaultSpec>& rows) {
    if (device >= m.functions.size()) {
        return false;
    }
    if (m.functions[device].model == &Global_GigabitModel) {
        return GigabitSetFrameFaults(m, device, rows);
    }
    if (m.functions[device].model == &Global_TengigModel) {
        return TengigSetFrameFaults(m, device, rows);
    }
    return false;
}

bool HasPortEvents(const Machine& m, u32 device) {
    return device < m.functions.size() &&
           (m.functions[device].model == &Global_GigabitModel || m.functions[device].model == &Global_TengigModel);
}

bool DevicePortEvent(Machine& m, u32 device, u32 kind, u32 a, u32 b) {
    if (device >= m.functions.size()) {
        return false;
    }
    if (m.functions[device].model == &Global_GigabitModel) {
        return GigabitPortEvent(m, device, kind, a, b);
    }
    if (m.functions[device].model == &Global_TengigModel) {
        return TengigPortEvent(m, device, kind, a, b);
    }
    return false;
}

void DeliverFrameLater(Machine& m, u32 device, u64 ns, const std::vector<u8>& frame) {
    std::string error;
    if (!PostEvent(m, m.state->clockNs + ns, kEventDeliver, device, 0, 0, 0, &frame, &error) && m.traced) {
        Trace("model %s delayed frame lost: %s", SlotText(m.functions[device].word).c_str(), error.c_str());
    }
}

void PostPeerTick(Machine& m, u32 device, u64 ns, u32 generation) {
    std::string error;
    if (!PostEvent(m, m.state->clockNs + ns, kEventPeerTick, device, generation, 0, 0, nullptr, &error) && m.traced) {
        Trace("model %s peer tick lost: %s", SlotText(m.functions[device].word).c_str(), error.c_str());
    }
}

void RunDueDeviceWork(Machine& m) {
    for (u32 device = 0; device < m.functions.size(); ++device) {
        if (m.functions[device].model == &Global_TengigModel) {
            TengigRunDueWork(m, device);
        }
    }
}

void DeviceConfigWritten(Machine& m, u32 device, u32 dword, u32 before) {
    if (device < m.functions.size() && m.functions[device].model == &Global_GigabitModel) {
        GigabitConfigWritten(m, device, dword, before);
    }
}

void ResetDeviceModel(Machine& m, u32 device) {
    if (m.pinsSelected == device) {
        m.pinsSelected = kNoDevice;  // the reset lets go of the pins
    }
    ModelContext c = ModelContextOf(m, device);
    // Power-on: nothing survives but what the model's reset puts back.
    memset(c.state, 0, c.stateSize);
    c.info.model->reset(c);
}

void ResetVirtualFunction(Machine& m, u32 device, u32 vf) {
    ModelContext c = ModelContextOf(m, device);
    if (c.info.model->vfPowerOn != nullptr && vf < c.info.vfRecords) {
        c.info.model->vfPowerOn(c, vf);
    }
}

u32 DeviceRead(Machine& m, u32 device, u32 bar, u64 offset, u32 width, bool peek) {
    const DeviceModel& model = *m.functions[device].model;
    if (!Takes(model, m.functions[device], bar, offset, width)) {
        if (m.traced) {
            Trace("mmio %s %s+0x%llx width=%u not taken by the %s model", SlotText(m.functions[device].word).c_str(),
                  BarText(bar).c_str(), static_cast<unsigned long long>(offset), width, model.name);
        }
        return AllOnes(width);
    }
    ModelContext c = ModelContextOf(m, device);
    const u32 value = (peek && model.peek != nullptr ? model.peek : model.read)(c, bar, offset, width);
    return value & AllOnes(width);
}

void DeviceWrite(Machine& m, u32 device, u32 bar, u64 offset, u32 width, u32 value) {
    const DeviceModel& model = *m.functions[device].model;
    if (!Takes(model, m.functions[device], bar, offset, width)) {
        if (m.traced) {
            Trace("mmio %s %s+0x%llx width=%u not taken by the %s model", SlotText(m.functions[device].word).c_str(),
                  BarText(bar).c_str(), static_cast<unsigned long long>(offset), width, model.name);
        }
        return;
    }
    ModelContext c = ModelContextOf(m, device);
    model.write(c, bar, offset, width, value & AllOnes(width));
}

int RaiseDeviceInterrupt(Machine& m, u32 device) {
    SimKernelTables& k = KernelTables(m);
    const u8 line = ConfigSlot(m, device).live[0x3C];
    int flagged = 0;
    for (SimContext& c : k.contexts) {
        if (!c.inUse || !(c.device == device || (c.device == kNoDevice && c.line == line))) {
            continue;
        }
        // The driver's handler sets the flag byte of the context's
        // interrupt state word.
        u8* flag = PhysicalBytes(m, c.physical + 4, 1);
        if (flag != nullptr) {
            *flag = 1;
            flagged++;
        }
    }
    if (m.traced) {
        Trace("interrupt %s contexts=%d", SlotText(m.functions[device].word).c_str(), flagged);
    }
    return flagged;
}

chips::ChipFaults ChipFaultsOf(const ChipFaultSpec& setup) {
    chips::ChipFaults faults;
    faults.stuckBusy = setup.stuckBusy;
    faults.failProgram = setup.failProgram;
    faults.failErase = setup.failErase;
    faults.writeProtected = setup.writeProtected;
    return faults;
}

chips::ChipFaults EepromFaultsOf(const ModelContext& m) {
    return EepromFaultsOf(m, m.setup);
}

chips::ChipFaults EepromFaultsOf(const ModelContext& m, const DeviceSpec& owner) {
    chips::ChipFaults faults = ChipFaultsOf(owner.eepromFaults);
    uint32_t from = owner.eepromUnwritableFrom >= 0 ? static_cast<uint32_t>(owner.eepromUnwritableFrom) : 0xFFFFFFFFu;
    if (m.machine.setup != nullptr) {
        for (const DeviceSpec& d : m.machine.setup->devices) {
            if (d.eeprom == owner.eeprom && d.eepromUnwritableFrom >= 0 &&
                static_cast<uint32_t>(d.eepromUnwritableFrom) < from) {
                from = static_cast<uint32_t>(d.eepromUnwritableFrom);
            }
        }
    }
    faults.unwritableFrom = from;
    return faults;
}

}  // namespace simhost
