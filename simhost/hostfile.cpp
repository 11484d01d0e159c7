// host.json: what the simulated machine is. One table per object lists its
// keys; the reader and the writer both walk the tables, and a key that no
// table knows is refused (a typo in a test fixture must not pass unnoticed).
#include "hostimpl.h"
#include "json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace simhost {

namespace {

enum class FieldKind {
    Text,   // std::string
    Flag,   // bool
    Count,  // uint32_t, a JSON number
    Errno,  // int 0-4095, a JSON number
    Hex16,  // uint16_t, a string "0x105E"
    Hex8,   // uint8_t, a string "0x06"
    Node,   // DriverSpec::Node, "auto" | "present" | "absent"
};

struct FieldRow {
    const char* key;
    FieldKind kind;
    void* (*member)(void* record);  // the field inside the record
    bool required;
};

#define SIM_FIELD(Record, key, kind, member, required) \
    { key, FieldKind::kind, [](void* r) -> void* { return &static_cast<Record*>(r)->member; }, required }

// Top level; "driver" and "devices" are objects of their own below.
const FieldRow Global_HostFields[] = {
    SIM_FIELD(HostSpec, "machine", Text, machine, false),
    SIM_FIELD(HostSpec, "release", Text, release, false),
    SIM_FIELD(HostSpec, "uid", Count, uid, false),
    SIM_FIELD(HostSpec, "page_size", Count, pageSize, false),
    SIM_FIELD(HostSpec, "cpus", Count, cpus, false),
    SIM_FIELD(HostSpec, "devmem_open_errno", Errno, devmemOpenErrno, false),
    SIM_FIELD(HostSpec, "socket_fails", Flag, socketFails, false),
    SIM_FIELD(HostSpec, "setitimer_fails", Flag, setitimerFails, false),
    SIM_FIELD(HostSpec, "clock_fails", Flag, clockFails, false),
};

const FieldRow Global_DriverFields[] = {
    SIM_FIELD(DriverSpec, "version", Text, version, false),
    SIM_FIELD(DriverSpec, "loaded", Flag, loaded, false),
    SIM_FIELD(DriverSpec, "major", Count, major, false),
    SIM_FIELD(DriverSpec, "proc_devices_line", Flag, procDevicesLine, false),
    SIM_FIELD(DriverSpec, "proc_devices_name", Text, procDevicesName, false),
    SIM_FIELD(DriverSpec, "insmod_fails", Flag, insmodFails, false),
    SIM_FIELD(DriverSpec, "open_errno", Errno, openErrno, false),
    SIM_FIELD(DriverSpec, "reference_count", Count, referenceCount, false),
    SIM_FIELD(DriverSpec, "node", Node, node, false),
    SIM_FIELD(DriverSpec, "node_major", Count, nodeMajor, false),
};

const FieldRow Global_DeviceFields[] = {
    SIM_FIELD(DeviceSpec, "slot", Text, slot, true),
    SIM_FIELD(DeviceSpec, "vendor", Hex16, vendor, true),
    SIM_FIELD(DeviceSpec, "device", Hex16, device, true),
    SIM_FIELD(DeviceSpec, "subsystem_vendor", Hex16, subsystemVendor, false),
    SIM_FIELD(DeviceSpec, "subsystem", Hex16, subsystem, false),
    SIM_FIELD(DeviceSpec, "revision", Hex8, revision, false),
    SIM_FIELD(DeviceSpec, "eeprom", Text, eeprom, false),
    SIM_FIELD(DeviceSpec, "eeprom_words", Count, eepromWords, false),
    SIM_FIELD(DeviceSpec, "flash", Text, flash, false),
    SIM_FIELD(DeviceSpec, "flash_chip", Text, flashChip, false),
    SIM_FIELD(DeviceSpec, "flash_bytes", Count, flashBytes, false),
    SIM_FIELD(DeviceSpec, "interface", Text, interface, false),
    SIM_FIELD(DeviceSpec, "interface_up", Flag, interfaceUp, false),
    SIM_FIELD(DeviceSpec, "bus_info", Text, busInfo, false),
};

#undef SIM_FIELD

template <size_t N>
std::string KnownKeys(const FieldRow (&rows)[N], const char* extra = nullptr) {
    std::string keys;
    for (const FieldRow& row : rows) {
        keys += keys.empty() ? "" : ", ";
        keys += row.key;
    }
    if (extra != nullptr) {
        keys += std::string(", ") + extra;
    }
    return keys;
}

std::string Where(const json::Value& v) {
    return "line " + std::to_string(v.line) + " column " + std::to_string(v.column);
}

bool Fail(std::string* error, const std::string& path, const json::Value& v, const std::string& what) {
    *error = "host.json: " + path + " (" + Where(v) + "): " + what;
    return false;
}

bool ParseHex(const std::string& text, unsigned maxDigits, unsigned* value) {
    if (text.size() < 3 || text.size() > 2 + maxDigits || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    unsigned v = 0;
    for (size_t i = 2; i < text.size(); i++) {
        const char c = text[i];
        v <<= 4;
        if (c >= '0' && c <= '9') {
            v |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
    }
    *value = v;
    return true;
}

const char* const Global_NodeNames[] = {"auto", "present", "absent"};

bool ReadField(const FieldRow& row, const json::Value& v, void* record, const std::string& path, std::string* error) {
    void* field = row.member(record);
    auto expect = [&](json::Value::Kind kind) {
        if (v.kind == kind) {
            return true;
        }
        return Fail(error, path, v, std::string("expected ") + json::KindName(kind) + ", found " + json::KindName(v.kind));
    };
    switch (row.kind) {
    case FieldKind::Text:
        if (!expect(json::Value::String)) {
            return false;
        }
        *static_cast<std::string*>(field) = v.text;
        return true;
    case FieldKind::Flag:
        if (!expect(json::Value::Bool)) {
            return false;
        }
        *static_cast<bool*>(field) = v.boolean;
        return true;
    case FieldKind::Count:
        if (!expect(json::Value::Number)) {
            return false;
        }
        if (v.number < 0 || v.number > 0xFFFFFFFFll) {
            return Fail(error, path, v, "expected a number from 0 to 4294967295");
        }
        *static_cast<uint32_t*>(field) = static_cast<uint32_t>(v.number);
        return true;
    case FieldKind::Errno:
        if (!expect(json::Value::Number)) {
            return false;
        }
        if (v.number < 0 || v.number > 4095) {
            return Fail(error, path, v, "expected an error number from 0 to 4095");
        }
        *static_cast<int*>(field) = static_cast<int>(v.number);
        return true;
    case FieldKind::Hex16:
    case FieldKind::Hex8: {
        const bool wide = row.kind == FieldKind::Hex16;
        unsigned value = 0;
        if (v.kind != json::Value::String || !ParseHex(v.text, wide ? 4 : 2, &value)) {
            return Fail(error, path, v, wide ? "expected a hex string like \"0x105E\"" : "expected a hex string like \"0x06\"");
        }
        if (wide) {
            *static_cast<uint16_t*>(field) = static_cast<uint16_t>(value);
        } else {
            *static_cast<uint8_t*>(field) = static_cast<uint8_t>(value);
        }
        return true;
    }
    case FieldKind::Node:
        if (!expect(json::Value::String)) {
            return false;
        }
        for (size_t i = 0; i < sizeof(Global_NodeNames) / sizeof(Global_NodeNames[0]); i++) {
            if (v.text == Global_NodeNames[i]) {
                *static_cast<DriverSpec::Node*>(field) = static_cast<DriverSpec::Node>(i);
                return true;
            }
        }
        return Fail(error, path, v, "expected \"auto\", \"present\" or \"absent\"");
    }
    return false;
}

json::Value WriteField(const FieldRow& row, void* record) {
    void* field = row.member(record);
    char hex[8];
    switch (row.kind) {
    case FieldKind::Text:
        return json::Value::MakeString(*static_cast<std::string*>(field));
    case FieldKind::Flag:
        return json::Value::MakeBool(*static_cast<bool*>(field));
    case FieldKind::Count:
        return json::Value::MakeNumber(*static_cast<uint32_t*>(field));
    case FieldKind::Errno:
        return json::Value::MakeNumber(*static_cast<int*>(field));
    case FieldKind::Hex16:
        snprintf(hex, sizeof(hex), "0x%04X", *static_cast<uint16_t*>(field));
        return json::Value::MakeString(hex);
    case FieldKind::Hex8:
        snprintf(hex, sizeof(hex), "0x%02X", *static_cast<uint8_t*>(field));
        return json::Value::MakeString(hex);
    case FieldKind::Node:
        return json::Value::MakeString(Global_NodeNames[static_cast<int>(*static_cast<DriverSpec::Node*>(field))]);
    }
    return json::Value();
}

// Reads the members of object v into record by rows. Members named in
// nested (handled by the caller) are skipped.
template <size_t N>
bool ReadObject(const json::Value& v, const FieldRow (&rows)[N], void* record, const std::string& path,
                const std::set<std::string>& nested, std::string* error) {
    if (v.kind != json::Value::Object) {
        return Fail(error, path.empty() ? "the document" : path, v,
                    std::string("expected an object, found ") + json::KindName(v.kind));
    }
    std::set<std::string> seen;
    for (const auto& [key, value] : v.members) {
        const std::string memberPath = path.empty() ? "\"" + key + "\"" : path + "." + key;
        if (nested.count(key) != 0) {
            continue;
        }
        const FieldRow* row = nullptr;
        for (const FieldRow& r : rows) {
            if (key == r.key) {
                row = &r;
            }
        }
        if (row == nullptr) {
            std::string extra;
            for (const auto& n : nested) {
                extra += ", " + n;
            }
            *error = "host.json: unknown key \"" + key + "\" in " + (path.empty() ? "the top level" : path) +
                     " (line " + std::to_string(value.keyLine) + " column " + std::to_string(value.keyColumn) +
                     "); known keys: " + KnownKeys(rows) + extra;
            return false;
        }
        if (!ReadField(*row, value, record, memberPath, error)) {
            return false;
        }
        seen.insert(key);
    }
    for (const FieldRow& row : rows) {
        if (row.required && seen.count(row.key) == 0) {
            return Fail(error, path.empty() ? "the top level" : path, v, std::string("the key \"") + row.key + "\" is missing");
        }
    }
    return true;
}

template <size_t N>
void WriteObject(json::Value* out, const FieldRow (&rows)[N], void* record) {
    for (const FieldRow& row : rows) {
        out->Add(row.key, WriteField(row, record));
    }
}

bool IsFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 128) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// What the tables cannot say: formats, limits and names that must be unique.
bool CheckSpec(const HostSpec& spec, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = "host.json: " + what;
        return false;
    };
    if (spec.machine.size() > 64 || spec.release.size() > 64) {
        return fail("machine and release are at most 64 characters (the fields of uname)");
    }
    if (spec.pageSize < 512 || spec.pageSize > (1u << 24) || (spec.pageSize & (spec.pageSize - 1)) != 0) {
        return fail("page_size " + std::to_string(spec.pageSize) + " is not a power of two from 512 to 16777216");
    }
    if (spec.cpus < 1 || spec.cpus > 4096) {
        return fail("cpus is from 1 to 4096");
    }
    if (spec.driver.version.size() > 32) {
        return fail("driver.version is at most 32 characters (the driver's version field)");
    }
    if (spec.driver.major < 1 || spec.driver.major > 4095 || spec.driver.nodeMajor > 4095) {
        return fail("driver.major is from 1 to 4095 and driver.node_major from 0 to 4095");
    }
    if (spec.driver.procDevicesName.empty() || spec.driver.procDevicesName.size() > 31 ||
        spec.driver.procDevicesName.find_first_of(" \t\n") != std::string::npos) {
        return fail("driver.proc_devices_name is one word of 1 to 31 characters");
    }
    if (spec.devices.size() > kMaxDevices) {
        return fail("at most " + std::to_string(kMaxDevices) + " devices");
    }
    std::set<std::string> slots;
    std::set<std::string> interfaces;
    for (size_t i = 0; i < spec.devices.size(); i++) {
        const DeviceSpec& d = spec.devices[i];
        const std::string at = "devices[" + std::to_string(i) + "].";
        u16 segment;
        u8 bus, device, function;
        if (!ParseSlot(d.slot, &segment, &bus, &device, &function)) {
            return fail(at + "slot \"" + d.slot + "\" is not SSSS:BB:DD.F (hex; device up to 1F, function up to 7)");
        }
        if (!slots.insert(d.slot).second) {
            return fail(at + "slot \"" + d.slot + "\" is named twice");
        }
        if (!d.eeprom.empty() && !IsFileName(d.eeprom)) {
            return fail(at + "eeprom \"" + d.eeprom + "\" must be a plain file name inside the host");
        }
        if (!d.flash.empty() && !IsFileName(d.flash)) {
            return fail(at + "flash \"" + d.flash + "\" must be a plain file name inside the host");
        }
        if (d.eepromWords < 1 || d.eepromWords > 0x10000) {
            return fail(at + "eeprom_words is from 1 to 65536");
        }
        if (d.flashBytes < 1 || d.flashBytes > (64u << 20)) {
            return fail(at + "flash_bytes is from 1 to 67108864");
        }
        if (d.busInfo.size() > 31) {
            return fail(at + "bus_info is at most 31 characters");
        }
        if (!d.interface.empty()) {
            if (d.interface.size() >= kInterfaceNameSize || d.interface.find_first_of(" \t/:") != std::string::npos) {
                return fail(at + "interface \"" + d.interface + "\" is not an interface name (at most 15 characters)");
            }
            if (!interfaces.insert(d.interface).second) {
                return fail(at + "interface \"" + d.interface + "\" is named twice");
            }
        }
    }
    return true;
}

}  // namespace

bool ParseSlot(const std::string& slot, u16* segment, u8* bus, u8* device, u8* function) {
    if (slot.size() != 12 || slot[4] != ':' || slot[7] != ':' || slot[10] != '.') {
        return false;
    }
    unsigned s, b, d, f;
    if (!ParseHex("0x" + slot.substr(0, 4), 4, &s) || !ParseHex("0x" + slot.substr(5, 2), 2, &b) ||
        !ParseHex("0x" + slot.substr(8, 2), 2, &d) || !ParseHex("0x" + slot.substr(11, 1), 1, &f)) {
        return false;
    }
    if (d > 0x1F || f > 7) {
        return false;
    }
    *segment = static_cast<u16>(s);
    *bus = static_cast<u8>(b);
    *device = static_cast<u8>(d);
    *function = static_cast<u8>(f);
    return true;
}

bool SpecFromJson(const std::string& text, HostSpec* spec, std::string* error) {
    json::Value root;
    std::string parseError;
    if (!json::Parse(text, &root, &parseError)) {
        *error = "host.json: " + parseError;
        return false;
    }
    HostSpec result;
    if (!ReadObject(root, Global_HostFields, &result, "", {"driver", "devices"}, error)) {
        return false;
    }
    for (const auto& [key, value] : root.members) {
        if (key == "driver") {
            if (!ReadObject(value, Global_DriverFields, &result.driver, "driver", {}, error)) {
                return false;
            }
        } else if (key == "devices") {
            if (value.kind != json::Value::Array) {
                return Fail(error, "devices", value, std::string("expected an array, found ") + json::KindName(value.kind));
            }
            for (size_t i = 0; i < value.items.size(); i++) {
                DeviceSpec device;
                if (!ReadObject(value.items[i], Global_DeviceFields, &device, "devices[" + std::to_string(i) + "]", {},
                                error)) {
                    return false;
                }
                result.devices.push_back(device);
            }
        }
    }
    if (!CheckSpec(result, error)) {
        return false;
    }
    *spec = result;
    return true;
}

std::string SpecToJson(const HostSpec& spec) {
    HostSpec copy = spec;
    json::Value root = json::Value::MakeObject();
    WriteObject(&root, Global_HostFields, &copy);
    json::Value& driver = root.Add("driver", json::Value::MakeObject());
    WriteObject(&driver, Global_DriverFields, &copy.driver);
    json::Value& devices = root.Add("devices", json::Value::MakeArray());
    for (DeviceSpec& device : copy.devices) {
        json::Value entry = json::Value::MakeObject();
        WriteObject(&entry, Global_DeviceFields, &device);
        devices.items.push_back(entry);
    }
    return json::Write(root);
}

bool LoadSpec(const std::string& dir, HostSpec* spec, std::string* error) {
    const std::string path = dir + "/host.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return SpecFromJson(text.str(), spec, error);
}

// ---- presets ----

namespace {

// One two-port gigabit adapter: both functions share the EEPROM image.
HostSpec TwoPortGigabitHost(const char* machine, const char* release) {
    HostSpec spec;
    spec.machine = machine;
    spec.release = release;
    spec.uid = 0;
    for (int function = 0; function < 2; function++) {
        DeviceSpec device;
        device.slot = "0000:01:00." + std::to_string(function);
        device.vendor = 0x8086;
        device.device = 0x105E;
        device.subsystemVendor = 0x8086;
        device.subsystem = 0x115E;
        device.revision = 0x06;
        device.eeprom = "eeprom-01-00.bin";
        device.interface = "eth" + std::to_string(function);
        spec.devices.push_back(device);
    }
    return spec;
}

struct PresetRow {
    const char* name;
    HostSpec (*make)();
};

const PresetRow Global_Presets[] = {
    {"default", [] { return TwoPortGigabitHost("i686", "2.6.32-5-686"); }},
    {"x86_64", [] { return TwoPortGigabitHost("x86_64", "2.6.32-5-amd64"); }},
};

}  // namespace

bool PresetSpec(const std::string& name, HostSpec* spec) {
    for (const PresetRow& row : Global_Presets) {
        if (name == row.name) {
            *spec = row.make();
            return true;
        }
    }
    return false;
}

std::vector<std::string> PresetNames() {
    std::vector<std::string> names;
    for (const PresetRow& row : Global_Presets) {
        names.push_back(row.name);
    }
    return names;
}

}  // namespace simhost
