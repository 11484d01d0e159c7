// host.json: what the simulated machine is. One table per object lists its
// keys; the reader and the writer both walk the tables, and a key that no
// table knows is refused (a typo in a test fixture must not pass unnoticed).
#include "devmodel.h"
#include "json.h"
#include "tests/support/flbbuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace simhost {

namespace {

enum class FieldKind {
    Text,    // std::string
    Flag,    // bool
    Count,   // uint32_t, a JSON number
    Byte,    // uint8_t, a JSON number 0-255
    Errno,   // int 0-4095, a JSON number
    Index,   // int, a JSON number from -1 (none)
    Hex16,   // uint16_t, a string "0x105E"
    Hex8,    // uint8_t, a string "0x06"
    Hex32,   // uint32_t, a string of up to 8 hex digits
    Hex64,   // uint64_t, a string of up to 16 hex digits
    Command, // uint32_t, a string "0x0006"; kAuto when absent (not written)
    Bytes,   // std::vector<uint8_t>, a string of hex digit pairs
    Node,    // DriverSpec::Node, "auto" | "present" | "absent"
    Choice,  // simhost::Choice, a boolean; Auto when absent (not written)
    CapKind, // CapabilityKind, "pm" | "msi" | "msix" | "pcie"
    Port,    // PciePort, "endpoint" | "root_port" | "upstream_port" | "downstream_port"
    Object,  // a record of its own rows
    Array,   // records of their own rows
};

struct FieldRow;

struct RowTable {
    const FieldRow* rows;
    size_t count;
};

struct FieldRow {
    const char* key;
    FieldKind kind;
    void* (*member)(void* record);  // the field inside the record
    bool required;
    const RowTable* sub;  // Object, Array: the rows of the inner record
    // Array: empties the container; the element at index (nullptr when the
    // container holds no more); the number of elements to write.
    void (*clear)(void* container);
    void* (*element)(void* container, size_t index);
    size_t (*size)(void* container);
    size_t limit;  // Array: most elements
};

#define SIM_FIELD(Record, key, kind, member, required) \
    { key, FieldKind::kind, [](void* r) -> void* { return &static_cast<Record*>(r)->member; }, required, \
      nullptr, nullptr, nullptr, nullptr, 0 }
#define SIM_OBJECT(Record, key, member, table) \
    { key, FieldKind::Object, [](void* r) -> void* { return &static_cast<Record*>(r)->member; }, false, \
      &table, nullptr, nullptr, nullptr, 0 }
// A std::vector of records.
#define SIM_LIST(Record, key, member, Element, table, most) \
    { key, FieldKind::Array, [](void* r) -> void* { return &static_cast<Record*>(r)->member; }, false, &table, \
      [](void* c) { static_cast<std::vector<Element>*>(c)->clear(); }, \
      [](void* c, size_t i) -> void* { \
          auto* v = static_cast<std::vector<Element>*>(c); \
          if (i >= v->size()) { v->resize(i + 1); } \
          return &(*v)[i]; }, \
      [](void* c) { return static_cast<std::vector<Element>*>(c)->size(); }, most }

template <size_t N>
constexpr RowTable Rows(const FieldRow (&rows)[N]) {
    return RowTable{rows, N};
}

// ---- the tables ----

const FieldRow Global_BarFields[] = {
    SIM_FIELD(BarSpec, "value", Hex32, value, false),
    SIM_FIELD(BarSpec, "size", Hex64, size, false),
};
const RowTable Global_BarTable = Rows(Global_BarFields);

const FieldRow Global_CapabilityFields[] = {
    SIM_FIELD(CapabilitySpec, "id", CapKind, kind, true),
    SIM_FIELD(CapabilitySpec, "offset", Hex32, offset, false),
    SIM_FIELD(CapabilitySpec, "vectors", Count, vectors, false),
    SIM_FIELD(CapabilitySpec, "table_size", Count, tableSize, false),
    SIM_FIELD(CapabilitySpec, "table_bar", Count, tableBar, false),
    SIM_FIELD(CapabilitySpec, "table_offset", Hex32, tableOffset, false),
    SIM_FIELD(CapabilitySpec, "pba_bar", Count, pbaBar, false),
    SIM_FIELD(CapabilitySpec, "pba_offset", Hex32, pbaOffset, false),
    SIM_FIELD(CapabilitySpec, "port", Port, port, false),
    SIM_FIELD(CapabilitySpec, "version", Count, version, false),
};
const RowTable Global_CapabilityTable = Rows(Global_CapabilityFields);

const FieldRow Global_ExtendedCapabilityFields[] = {
    SIM_FIELD(ExtendedCapabilitySpec, "id", Hex16, id, true),
    SIM_FIELD(ExtendedCapabilitySpec, "version", Hex8, version, false),
    SIM_FIELD(ExtendedCapabilitySpec, "length", Count, length, false),
    SIM_FIELD(ExtendedCapabilitySpec, "offset", Hex32, offset, false),
};
const RowTable Global_ExtendedCapabilityTable = Rows(Global_ExtendedCapabilityFields);

const FieldRow Global_ConfigByteFields[] = {
    SIM_FIELD(ByteRun, "offset", Hex64, address, true),
    SIM_FIELD(ByteRun, "bytes", Bytes, bytes, true),
};
const RowTable Global_ConfigByteTable = Rows(Global_ConfigByteFields);

const FieldRow Global_PlacementFields[] = {
    SIM_FIELD(ByteRun, "address", Hex64, address, true),
    SIM_FIELD(ByteRun, "bytes", Bytes, bytes, true),
};
const RowTable Global_PlacementTable = Rows(Global_PlacementFields);

const FieldRow Global_SlotFields[] = {
    SIM_FIELD(HotPlugSlotSpec, "present", Flag, present, false),
    SIM_FIELD(HotPlugSlotSpec, "power_controller", Flag, powerController, false),
    SIM_FIELD(HotPlugSlotSpec, "power_indicator", Flag, powerIndicator, false),
    SIM_FIELD(HotPlugSlotSpec, "hot_plug_capable", Flag, hotPlugCapable, false),
    SIM_FIELD(HotPlugSlotSpec, "number", Count, number, false),
    SIM_FIELD(HotPlugSlotSpec, "card_present", Flag, cardPresent, false),
    SIM_FIELD(HotPlugSlotSpec, "stuck", Flag, stuck, false),
};
const RowTable Global_SlotTable = Rows(Global_SlotFields);

const FieldRow Global_GigabitFaultFields[] = {
    SIM_FIELD(GigabitFaultSpec, "withhold_grant", Flag, withholdGrant, false),
    SIM_FIELD(GigabitFaultSpec, "firmware_holds_smbi", Flag, firmwareHoldsSmbi, false),
    SIM_FIELD(GigabitFaultSpec, "refuse_swesmbi", Flag, refuseSwesmbi, false),
    SIM_FIELD(GigabitFaultSpec, "eerd_never_completes", Flag, eerdNeverCompletes, false),
    SIM_FIELD(GigabitFaultSpec, "master_requests_stuck", Flag, masterRequestsStuck, false),
    SIM_FIELD(GigabitFaultSpec, "firmware_holds_mdio", Flag, firmwareHoldsMdio, false),
    SIM_FIELD(GigabitFaultSpec, "commit_never_completes", Flag, commitNeverCompletes, false),
    SIM_FIELD(GigabitFaultSpec, "firmware_silent", Flag, firmwareSilent, false),
    SIM_FIELD(GigabitFaultSpec, "firmware_no_status", Flag, firmwareNoStatus, false),
    SIM_FIELD(GigabitFaultSpec, "firmware_sync_bits", Hex32, firmwareSyncBits, false),
    SIM_FIELD(GigabitFaultSpec, "firmware_ignores_patch", Flag, firmwareIgnoresPatch, false),
    SIM_FIELD(GigabitFaultSpec, "eeprom_invalid", Flag, eepromInvalid, false),

    SIM_FIELD(GigabitFaultSpec, "flash_withhold_grant", Flag, flashWithholdGrant, false),
    SIM_FIELD(GigabitFaultSpec, "flash_busy_stuck", Flag, flashBusyStuck, false),
    SIM_FIELD(GigabitFaultSpec, "flash_window_writes_ignored", Flag, flashWindowWritesIgnored, false),
    SIM_FIELD(GigabitFaultSpec, "flash_erase_ms", Count, flashEraseMs, false),

    SIM_FIELD(GigabitFaultSpec, "phy_mdic_never_ready", Flag, phyMdicNeverReady, false),
    SIM_FIELD(GigabitFaultSpec, "phy_mdic_error", Flag, phyMdicError, false),
    SIM_FIELD(GigabitFaultSpec, "phy_no_cable", Flag, phyNoCable, false),
};
const RowTable Global_GigabitFaultTable = Rows(Global_GigabitFaultFields);

const FieldRow Global_ChipFaultFields[] = {
    SIM_FIELD(ChipFaultSpec, "stuck_busy", Flag, stuckBusy, false),
    SIM_FIELD(ChipFaultSpec, "fail_program", Flag, failProgram, false),
    SIM_FIELD(ChipFaultSpec, "fail_erase", Flag, failErase, false),
    SIM_FIELD(ChipFaultSpec, "write_protected", Flag, writeProtected, false),
};
const RowTable Global_ChipFaultTable = Rows(Global_ChipFaultFields);

const FieldRow Global_FirmwareFields[] = {
    SIM_FIELD(FirmwareSpec, "acpi", Flag, acpi, false),
    SIM_FIELD(FirmwareSpec, "mcfg_base", Hex64, mcfgBase, false),
    SIM_FIELD(FirmwareSpec, "asf", Flag, asf, false),
    SIM_FIELD(FirmwareSpec, "smbios", Flag, smbios, false),
    SIM_FIELD(FirmwareSpec, "pir", Flag, pir, false),
    SIM_FIELD(FirmwareSpec, "ibft", Flag, ibft, false),
    SIM_FIELD(FirmwareSpec, "ibft_oem", Text, ibftOem, false),
    SIM_FIELD(FirmwareSpec, "ibft_address", Hex32, ibftAddress, false),
    SIM_FIELD(FirmwareSpec, "ibft_nic1", Text, ibftNic1, false),
    SIM_FIELD(FirmwareSpec, "ibft_nic2", Text, ibftNic2, false),
};
const RowTable Global_FirmwareTable = Rows(Global_FirmwareFields);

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
const RowTable Global_DriverTable = Rows(Global_DriverFields);

// The six BAR registers: an array of up to six entries, by index.
constexpr FieldRow BarsRow() {
    return {"bars", FieldKind::Array,
            [](void* r) -> void* { return &static_cast<DeviceSpec*>(r)->bars; }, false, &Global_BarTable,
            [](void* c) { static_cast<std::array<BarSpec, 6>*>(c)->fill(BarSpec()); },
            [](void* c, size_t i) -> void* { return i < 6 ? &(*static_cast<std::array<BarSpec, 6>*>(c))[i] : nullptr; },
            [](void* c) {
                const auto& bars = *static_cast<std::array<BarSpec, 6>*>(c);
                size_t n = 6;
                while (n > 0 && bars[n - 1].value == 0 && bars[n - 1].size == 0) {
                    n--;
                }
                return n;
            },
            6};
}

const FieldRow Global_DeviceFields[] = {
    SIM_FIELD(DeviceSpec, "slot", Text, slot, true),
    SIM_FIELD(DeviceSpec, "vendor", Hex16, vendor, true),
    SIM_FIELD(DeviceSpec, "device", Hex16, device, true),
    SIM_FIELD(DeviceSpec, "subsystem_vendor", Hex16, subsystemVendor, false),
    SIM_FIELD(DeviceSpec, "subsystem", Hex16, subsystem, false),
    SIM_FIELD(DeviceSpec, "revision", Hex8, revision, false),
    SIM_FIELD(DeviceSpec, "class", Hex32, classCode, false),
    SIM_FIELD(DeviceSpec, "multi_function", Choice, multiFunction, false),
    SIM_FIELD(DeviceSpec, "command", Command, command, false),
    SIM_FIELD(DeviceSpec, "interrupt_line", Byte, interruptLine, false),
    SIM_FIELD(DeviceSpec, "interrupt_pin", Byte, interruptPin, false),
    BarsRow(),
    SIM_LIST(DeviceSpec, "capabilities", capabilities, CapabilitySpec, Global_CapabilityTable, 16),
    SIM_LIST(DeviceSpec, "extended_capabilities", extendedCapabilities, ExtendedCapabilitySpec,
             Global_ExtendedCapabilityTable, 64),
    SIM_LIST(DeviceSpec, "config_bytes", configBytes, ByteRun, Global_ConfigByteTable, 256),
    SIM_FIELD(DeviceSpec, "secondary_bus", Byte, secondaryBus, false),
    SIM_FIELD(DeviceSpec, "subordinate_bus", Byte, subordinateBus, false),
    SIM_OBJECT(DeviceSpec, "hot_plug_slot", hotPlugSlot, Global_SlotTable),
    SIM_FIELD(DeviceSpec, "config_window", Flag, configWindow, false),
    SIM_FIELD(DeviceSpec, "fail_config_dword", Index, failConfigDword, false),
    SIM_FIELD(DeviceSpec, "fail_config_byte", Index, failConfigByte, false),
    SIM_FIELD(DeviceSpec, "in_use", Flag, inUse, false),
    SIM_FIELD(DeviceSpec, "mark_refused", Flag, markRefused, false),
    SIM_FIELD(DeviceSpec, "regions_result", Hex32, regionsResult, false),
    SIM_FIELD(DeviceSpec, "model", Text, model, false),
    SIM_FIELD(DeviceSpec, "eeprom", Text, eeprom, false),
    SIM_FIELD(DeviceSpec, "eeprom_words", Count, eepromWords, false),
    SIM_FIELD(DeviceSpec, "eeprom_kind", Text, eepromKind, false),
    SIM_FIELD(DeviceSpec, "eeprom_address_bits", Count, eepromAddressBits, false),
    SIM_OBJECT(DeviceSpec, "eeprom_faults", eepromFaults, Global_ChipFaultTable),
    SIM_OBJECT(DeviceSpec, "flash_faults", flashFaults, Global_ChipFaultTable),
    SIM_LIST(DeviceSpec, "eeprom_bytes", eepromBytes, ByteRun, Global_ConfigByteTable, 256),
    SIM_OBJECT(DeviceSpec, "gigabit_faults", gigabitFaults, Global_GigabitFaultTable),
    SIM_FIELD(DeviceSpec, "flash", Text, flash, false),
    SIM_FIELD(DeviceSpec, "flash_chip", Text, flashChip, false),
    SIM_FIELD(DeviceSpec, "flash_bytes", Count, flashBytes, false),
    SIM_FIELD(DeviceSpec, "nvm_in_flash", Flag, nvmInFlash, false),
    SIM_FIELD(DeviceSpec, "flash_host_access", Flag, flashHostAccess, false),
    SIM_LIST(DeviceSpec, "flash_content", flashContent, ByteRun, Global_ConfigByteTable, 256),
    SIM_FIELD(DeviceSpec, "interface", Text, interface, false),
    SIM_FIELD(DeviceSpec, "interface_up", Flag, interfaceUp, false),
    SIM_FIELD(DeviceSpec, "interface_flags_fail", Flag, interfaceFlagsFail, false),
    SIM_FIELD(DeviceSpec, "interface_set_fails", Flag, interfaceSetFails, false),
    SIM_FIELD(DeviceSpec, "bus_info", Text, busInfo, false),
};
const RowTable Global_DeviceTable = Rows(Global_DeviceFields);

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
    SIM_FIELD(HostSpec, "mcfg_window", Hex64, mcfgWindow, false),
    SIM_FIELD(HostSpec, "map_limit", Hex64, mapLimit, false),
    SIM_FIELD(HostSpec, "trace_absent_config", Flag, traceAbsentConfig, false),
    SIM_OBJECT(HostSpec, "driver", driver, Global_DriverTable),
    SIM_OBJECT(HostSpec, "firmware", firmware, Global_FirmwareTable),
    SIM_LIST(HostSpec, "devices", devices, DeviceSpec, Global_DeviceTable, kMaxDevices),
    SIM_LIST(HostSpec, "physical_memory", physicalMemory, ByteRun, Global_PlacementTable, 256),
};
const RowTable Global_HostTable = Rows(Global_HostFields);

#undef SIM_FIELD
#undef SIM_OBJECT
#undef SIM_LIST

std::string KnownKeys(const RowTable& table) {
    std::string keys;
    for (size_t i = 0; i < table.count; i++) {
        keys += keys.empty() ? "" : ", ";
        keys += table.rows[i].key;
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

bool ParseHex(const std::string& text, unsigned maxDigits, u64* value) {
    if (text.size() < 3 || text.size() > 2 + maxDigits || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    u64 v = 0;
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

bool ParseHex(const std::string& text, unsigned maxDigits, unsigned* value) {
    u64 v = 0;
    if (!ParseHex(text, maxDigits, &v)) {
        return false;
    }
    *value = static_cast<unsigned>(v);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "0011aabb" or "00 11 aa bb".
bool ParseBytes(const std::string& text, std::vector<u8>* bytes) {
    bytes->clear();
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            i++;
            continue;
        }
        const int high = HexDigit(text[i]);
        const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        bytes->push_back(static_cast<u8>(high << 4 | low));
        i += 2;
    }
    return true;
}

const char* const Global_NodeNames[] = {"auto", "present", "absent"};
const char* const Global_CapabilityNames[] = {"pm", "msi", "msix", "pcie"};
struct PortName {
    const char* name;
    PciePort port;
};
const PortName Global_PortNames[] = {{"endpoint", PciePort::Endpoint},
                                     {"root_port", PciePort::RootPort},
                                     {"upstream_port", PciePort::UpstreamPort},
                                     {"downstream_port", PciePort::DownstreamPort}};

bool ReadObject(const json::Value& v, const RowTable& table, void* record, const std::string& path,
                std::string* error);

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
    case FieldKind::Choice:
        if (!expect(json::Value::Bool)) {
            return false;
        }
        *static_cast<Choice*>(field) = v.boolean ? Choice::Yes : Choice::No;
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
    case FieldKind::Byte:
        if (!expect(json::Value::Number)) {
            return false;
        }
        if (v.number < 0 || v.number > 255) {
            return Fail(error, path, v, "expected a number from 0 to 255");
        }
        *static_cast<uint8_t*>(field) = static_cast<uint8_t>(v.number);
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
    case FieldKind::Index:
        if (!expect(json::Value::Number)) {
            return false;
        }
        if (v.number < -1 || v.number > 0x7FFFFFFF) {
            return Fail(error, path, v, "expected a number from -1 (none) up");
        }
        *static_cast<int*>(field) = static_cast<int>(v.number);
        return true;
    case FieldKind::Hex16:
    case FieldKind::Hex8:
    case FieldKind::Command: {
        const bool wide = row.kind != FieldKind::Hex8;
        unsigned value = 0;
        if (v.kind != json::Value::String || !ParseHex(v.text, wide ? 4 : 2, &value)) {
            return Fail(error, path, v, wide ? "expected a hex string like \"0x105E\"" : "expected a hex string like \"0x06\"");
        }
        if (row.kind == FieldKind::Command) {
            *static_cast<uint32_t*>(field) = value;
        } else if (wide) {
            *static_cast<uint16_t*>(field) = static_cast<uint16_t>(value);
        } else {
            *static_cast<uint8_t*>(field) = static_cast<uint8_t>(value);
        }
        return true;
    }
    case FieldKind::Hex32:
    case FieldKind::Hex64: {
        const bool wide = row.kind == FieldKind::Hex64;
        u64 value = 0;
        if (v.kind != json::Value::String || !ParseHex(v.text, wide ? 16 : 8, &value)) {
            return Fail(error, path, v,
                        wide ? "expected a hex string of up to 16 digits like \"0xE0000000\""
                             : "expected a hex string of up to 8 digits like \"0xFEB00000\"");
        }
        if (wide) {
            *static_cast<uint64_t*>(field) = value;
        } else {
            *static_cast<uint32_t*>(field) = static_cast<uint32_t>(value);
        }
        return true;
    }
    case FieldKind::Bytes:
        if (v.kind != json::Value::String || !ParseBytes(v.text, static_cast<std::vector<u8>*>(field))) {
            return Fail(error, path, v, "expected a string of hex digit pairs like \"52534420\"");
        }
        return true;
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
    case FieldKind::CapKind:
        if (!expect(json::Value::String)) {
            return false;
        }
        for (size_t i = 0; i < sizeof(Global_CapabilityNames) / sizeof(Global_CapabilityNames[0]); i++) {
            if (v.text == Global_CapabilityNames[i]) {
                *static_cast<CapabilityKind*>(field) = static_cast<CapabilityKind>(i);
                return true;
            }
        }
        return Fail(error, path, v, "expected \"pm\", \"msi\", \"msix\" or \"pcie\"");
    case FieldKind::Port:
        if (!expect(json::Value::String)) {
            return false;
        }
        for (const PortName& p : Global_PortNames) {
            if (v.text == p.name) {
                *static_cast<PciePort*>(field) = p.port;
                return true;
            }
        }
        return Fail(error, path, v, "expected \"endpoint\", \"root_port\", \"upstream_port\" or \"downstream_port\"");
    case FieldKind::Object:
        return ReadObject(v, *row.sub, field, path, error);
    case FieldKind::Array:
        if (!expect(json::Value::Array)) {
            return false;
        }
        if (v.items.size() > row.limit) {
            return Fail(error, path, v, "at most " + std::to_string(row.limit) + " entries");
        }
        // A list given replaces the default one.
        row.clear(field);
        for (size_t i = 0; i < v.items.size(); i++) {
            if (!ReadObject(v.items[i], *row.sub, row.element(field, i), path + "[" + std::to_string(i) + "]", error)) {
                return false;
            }
        }
        return true;
    }
    return false;
}

json::Value WriteObject(const RowTable& table, void* record);

// false: the field keeps its default and is not written.
bool WriteField(const FieldRow& row, void* record, json::Value* out) {
    void* field = row.member(record);
    char hex[24];
    switch (row.kind) {
    case FieldKind::Text:
        *out = json::Value::MakeString(*static_cast<std::string*>(field));
        return true;
    case FieldKind::Flag:
        *out = json::Value::MakeBool(*static_cast<bool*>(field));
        return true;
    case FieldKind::Choice: {
        const Choice c = *static_cast<Choice*>(field);
        *out = json::Value::MakeBool(c == Choice::Yes);
        return c != Choice::Auto;
    }
    case FieldKind::Count:
        *out = json::Value::MakeNumber(*static_cast<uint32_t*>(field));
        return true;
    case FieldKind::Byte:
        *out = json::Value::MakeNumber(*static_cast<uint8_t*>(field));
        return true;
    case FieldKind::Errno:
    case FieldKind::Index:
        *out = json::Value::MakeNumber(*static_cast<int*>(field));
        return true;
    case FieldKind::Hex16:
        snprintf(hex, sizeof(hex), "0x%04X", *static_cast<uint16_t*>(field));
        *out = json::Value::MakeString(hex);
        return true;
    case FieldKind::Command: {
        const uint32_t command = *static_cast<uint32_t*>(field);
        snprintf(hex, sizeof(hex), "0x%04X", command & 0xFFFFu);
        *out = json::Value::MakeString(hex);
        return command != kAuto;
    }
    case FieldKind::Hex8:
        snprintf(hex, sizeof(hex), "0x%02X", *static_cast<uint8_t*>(field));
        *out = json::Value::MakeString(hex);
        return true;
    case FieldKind::Hex32:
        snprintf(hex, sizeof(hex), "0x%08X", *static_cast<uint32_t*>(field));
        *out = json::Value::MakeString(hex);
        return true;
    case FieldKind::Hex64:
        snprintf(hex, sizeof(hex), "0x%llX", static_cast<unsigned long long>(*static_cast<uint64_t*>(field)));
        *out = json::Value::MakeString(hex);
        return true;
    case FieldKind::Bytes: {
        std::string text;
        for (const u8 b : *static_cast<std::vector<u8>*>(field)) {
            snprintf(hex, sizeof(hex), "%02x", b);
            text += hex;
        }
        *out = json::Value::MakeString(text);
        return true;
    }
    case FieldKind::Node:
        *out = json::Value::MakeString(Global_NodeNames[static_cast<int>(*static_cast<DriverSpec::Node*>(field))]);
        return true;
    case FieldKind::CapKind:
        *out = json::Value::MakeString(Global_CapabilityNames[static_cast<int>(*static_cast<CapabilityKind*>(field))]);
        return true;
    case FieldKind::Port:
        for (const PortName& p : Global_PortNames) {
            if (p.port == *static_cast<PciePort*>(field)) {
                *out = json::Value::MakeString(p.name);
            }
        }
        return true;
    case FieldKind::Object:
        *out = WriteObject(*row.sub, field);
        return true;
    case FieldKind::Array: {
        *out = json::Value::MakeArray();
        const size_t n = row.size(field);
        for (size_t i = 0; i < n; i++) {
            out->items.push_back(WriteObject(*row.sub, row.element(field, i)));
        }
        return true;
    }
    }
    return false;
}

// Reads the members of object v into record by the table's rows.
bool ReadObject(const json::Value& v, const RowTable& table, void* record, const std::string& path,
                std::string* error) {
    if (v.kind != json::Value::Object) {
        return Fail(error, path.empty() ? "the document" : path, v,
                    std::string("expected an object, found ") + json::KindName(v.kind));
    }
    std::set<std::string> seen;
    for (const auto& [key, value] : v.members) {
        const std::string memberPath = path.empty() ? "\"" + key + "\"" : path + "." + key;
        const FieldRow* row = nullptr;
        for (size_t i = 0; i < table.count; i++) {
            if (key == table.rows[i].key) {
                row = &table.rows[i];
            }
        }
        if (row == nullptr) {
            *error = "host.json: unknown key \"" + key + "\" in " + (path.empty() ? "the top level" : path) +
                     " (line " + std::to_string(value.keyLine) + " column " + std::to_string(value.keyColumn) +
                     "); known keys: " + KnownKeys(table);
            return false;
        }
        // Nested records are named by their key alone ("devices[0]").
        const std::string fieldPath = row->kind == FieldKind::Object || row->kind == FieldKind::Array
                                          ? (path.empty() ? key : path + "." + key)
                                          : memberPath;
        if (!ReadField(*row, value, record, fieldPath, error)) {
            return false;
        }
        seen.insert(key);
    }
    for (size_t i = 0; i < table.count; i++) {
        if (table.rows[i].required && seen.count(table.rows[i].key) == 0) {
            return Fail(error, path.empty() ? "the top level" : path, v,
                        std::string("the key \"") + table.rows[i].key + "\" is missing");
        }
    }
    return true;
}

json::Value WriteObject(const RowTable& table, void* record) {
    json::Value out = json::Value::MakeObject();
    for (size_t i = 0; i < table.count; i++) {
        json::Value value;
        if (WriteField(table.rows[i], record, &value)) {
            out.Add(table.rows[i].key, value);
        }
    }
    return out;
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

std::string HexText(u64 value) {
    char text[24];
    snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

bool PowerOfTwo(u64 value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The configuration space a device asks for.
bool CheckConfiguration(const DeviceSpec& d, const std::string& at, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = "host.json: " + at + what;
        return false;
    };
    u16 segment = 0;
    u8 bus = 0, device = 0, function = 0;
    ParseSlot(d.slot, &segment, &bus, &device, &function);
    if (segment > 0xFF) {
        return fail("slot \"" + d.slot + "\": the segment is at most 00FF (one byte of a device location)");
    }
    if (d.classCode > 0xFFFFFF) {
        return fail("class " + HexText(d.classCode) + " is more than 3 bytes");
    }
    if (d.command != kAuto && d.command > 0xFFFF) {
        return fail("command " + HexText(d.command) + " is more than 16 bits");
    }
    const bool bridge = IsBridgeClass(d.classCode);
    const u32 barCount = bridge ? 2 : 6;
    for (u32 b = 0; b < barCount; b++) {
        const BarSpec& bar = d.bars[b];
        const std::string which = "bars[" + std::to_string(b) + "] ";
        if (bar.value == 0 && bar.size == 0) {
            continue;
        }
        const bool io = (bar.value & 1) != 0;
        const bool wide = !io && ((bar.value >> 1) & 3) == 2 && b + 1 < barCount;
        u64 base = io ? (bar.value & ~0x3u) : (bar.value & ~0xFu);
        if (wide) {
            base |= static_cast<u64>(d.bars[b + 1].value) << 32;
        }
        if (bar.size != 0) {
            if (!PowerOfTwo(bar.size) || bar.size < (io ? 4u : 16u) || bar.size > (io ? 256u : (1ull << 40))) {
                return fail(which + "size " + HexText(bar.size) +
                            (io ? " is not a power of two from 4 to 256 (I/O)" : " is not a power of two from 16 bytes to 1 TB"));
            }
            if ((base & (bar.size - 1)) != 0) {
                return fail(which + "base " + HexText(base) + " is not aligned to its size " + HexText(bar.size));
            }
            if (!wide && !io && base + bar.size > (1ull << 32)) {
                return fail(which + "a 32-bit window ends above 4 GB");
            }
            if (io && base + bar.size > 0x10000) {
                return fail(which + "an I/O window ends above port 0xFFFF");
            }
        }
        if (wide) {
            b++;  // the upper half
        }
    }
    CapabilityLayout layout;
    std::string why;
    if (!LayOutCapabilities(d, &layout, &why)) {
        return fail("capabilities: " + why);
    }
    u32 pcie = 0;
    for (const CapabilitySpec& c : d.capabilities) {
        if (c.kind == CapabilityKind::PciExpress) {
            pcie++;
        }
        if (c.kind == CapabilityKind::PciExpress && c.version != 1 && c.version != 2) {
            return fail("a PCI Express capability is of version 1 or 2");
        }
        if (c.kind == CapabilityKind::Msi && (!PowerOfTwo(c.vectors) || c.vectors > 32)) {
            return fail("an MSI capability asks for 1, 2, 4, 8, 16 or 32 vectors");
        }
        if (c.kind == CapabilityKind::MsiX &&
            (c.tableSize < 1 || c.tableSize > 2048 || c.tableBar > 5 || c.pbaBar > 5 || (c.tableOffset & 7) != 0 ||
             (c.pbaOffset & 7) != 0)) {
            return fail("an MSI-X capability has 1 to 2048 entries, BARs 0 to 5 and 8-aligned offsets");
        }
    }
    if (pcie > 1) {
        return fail("capabilities: one PCI Express capability at most");
    }
    for (const ExtendedCapabilitySpec& e : d.extendedCapabilities) {
        if (e.version > 15) {
            return fail("an extended capability's version is 0 to 15");
        }
    }
    for (const ByteRun& run : d.configBytes) {
        if (run.address >= kConfigSize || run.bytes.size() > kConfigSize - run.address) {
            return fail("config_bytes at " + HexText(run.address) + " run past the 4096-byte space");
        }
    }
    if (d.hotPlugSlot.present && !bridge) {
        return fail("hot_plug_slot belongs to a bridge (class 0x0604xx)");
    }
    if (d.hotPlugSlot.number > 0x1FFF) {
        return fail("hot_plug_slot.number is from 0 to 8191");
    }
    if (bridge && d.subordinateBus != 0 && d.subordinateBus < d.secondaryBus) {
        return fail("subordinate_bus is below secondary_bus");
    }
    if (d.failConfigDword < -1 || d.failConfigDword > 1023 || d.failConfigByte < -1 || d.failConfigByte > 4095) {
        return fail("fail_config_dword is -1 or 0 to 1023, fail_config_byte -1 or 0 to 4095");
    }
    if (FindDeviceModel(d) == nullptr) {
        std::string names;
        for (const std::string& n : DeviceModelNames()) {
            names += (names.empty() ? "" : ", ") + n;
        }
        return fail("model \"" + d.model + "\" is not known; models: " + names);
    }
    if (d.configWindow) {
        bool memoryBar = false;
        for (u32 b = 0; b < barCount; b++) {
            memoryBar = memoryBar || ((d.bars[b].value != 0 || d.bars[b].size != 0) && (d.bars[b].value & 1) == 0);
        }
        if (!memoryBar) {
            return fail("config_window reaches the first memory BAR, and there is none");
        }
    }
    return true;
}

// Firmware, physical memory and the windows of the machine.
bool CheckMachine(const HostSpec& setup, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = "host.json: " + what;
        return false;
    };
    const FirmwareSpec& f = setup.firmware;
    if ((f.mcfgBase != 0 || f.asf) && !f.acpi) {
        return fail("firmware.mcfg_base and firmware.asf are tables of the ACPI root table: they need firmware.acpi");
    }
    if (f.ibft) {
        if ((f.ibftAddress & 0xF) != 0 || f.ibftAddress < 0xA0000 || f.ibftAddress + 470 > 0x100000) {
            return fail("firmware.ibft_address " + HexText(f.ibftAddress) +
                        " is not 16-aligned from 0xA0000 with its 470 bytes below 1 MB");
        }
        if (f.ibftOem.size() > 6) {
            return fail("firmware.ibft_oem is at most 6 characters");
        }
        u16 segment;
        u8 bus, device, function;
        for (const std::string* nic : {&f.ibftNic1, &f.ibftNic2}) {
            if (!nic->empty() && !ParseSlot(*nic, &segment, &bus, &device, &function)) {
                return fail("firmware.ibft_nic \"" + *nic + "\" is not SSSS:BB:DD.F");
            }
        }
    }
    if (setup.mcfgWindow != 0) {
        const u64 w = setup.mcfgWindow;
        if ((w & ((1ull << 20) - 1)) != 0 || w + kMcfgWindowSize > (1ull << 52) ||
            w < kLowMemorySize ||
            (w < kDmaPhysicalBase + kDmaArenaSize && kDmaPhysicalBase < w + kMcfgWindowSize) ||
            (f.acpi && w < kFirmwareHighBase + kFirmwareHighSize && kFirmwareHighBase < w + kMcfgWindowSize)) {
            return fail("mcfg_window " + HexText(w) +
                        " is not a 1 MB-aligned window of 256 MB clear of low memory, the DMA arena and the firmware");
        }
    }
    SimStateRecord scratch;
    memset(&scratch, 0, sizeof(scratch));
    std::string why;
    if (!LayOutMemory(setup, BuildFunctions(setup), &scratch, &why)) {
        return fail(why);
    }
    return true;
}

// What the tables cannot say: formats, limits and names that must be unique.
bool CheckSpec(const HostSpec& setup, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = "host.json: " + what;
        return false;
    };
    if (setup.machine.size() > 64 || setup.release.size() > 64) {
        return fail("machine and release are at most 64 characters (the fields of uname)");
    }
    if (setup.pageSize < 512 || setup.pageSize > (1u << 24) || (setup.pageSize & (setup.pageSize - 1)) != 0) {
        return fail("page_size " + std::to_string(setup.pageSize) + " is not a power of two from 512 to 16777216");
    }
    if (setup.cpus < 1 || setup.cpus > 4096) {
        return fail("cpus is from 1 to 4096");
    }
    if (setup.driver.version.size() > 32) {
        return fail("driver.version is at most 32 characters (the driver's version field)");
    }
    if (setup.driver.major < 1 || setup.driver.major > 4095 || setup.driver.nodeMajor > 4095) {
        return fail("driver.major is from 1 to 4095 and driver.node_major from 0 to 4095");
    }
    if (setup.driver.procDevicesName.empty() || setup.driver.procDevicesName.size() > 31 ||
        setup.driver.procDevicesName.find_first_of(" \t\n") != std::string::npos) {
        return fail("driver.proc_devices_name is one word of 1 to 31 characters");
    }
    if (setup.devices.size() > kMaxDevices) {
        return fail("at most " + std::to_string(kMaxDevices) + " devices");
    }
    std::set<std::string> slots;
    std::set<std::string> interfaces;
    for (size_t i = 0; i < setup.devices.size(); i++) {
        const DeviceSpec& d = setup.devices[i];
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
        if (FindDeviceModel(d) == &Global_GigabitModel && !d.eeprom.empty() &&
            (d.eepromWords < 64 || (d.eepromWords & (d.eepromWords - 1)) != 0)) {
            return fail(at + "eeprom_words of a gigabit controller's part is a power of two from 64 to 65536");
        }
        if (!d.eepromKind.empty() && d.eepromKind != "spi" && d.eepromKind != "microwire") {
            return fail(at + "eeprom_kind \"" + d.eepromKind + "\" is \"spi\" or \"microwire\"");
        }
        if (d.eepromAddressBits != 0 && d.eepromAddressBits != 8 && d.eepromAddressBits != 16) {
            return fail(at + "eeprom_address_bits of an SPI part is 8 or 16");
        }
        if (d.eepromAddressBits != 0 && d.eepromKind == "microwire") {
            return fail(at + "eeprom_address_bits is for an SPI part");
        }
        if (d.eepromAddressBits == 8 && d.eepromWords > 256) {
            return fail(at + "eeprom_address_bits 8 reach at most 256 words");
        }
        for (const ByteRun& run : d.eepromBytes) {
            if (d.eeprom.empty() || run.address + run.bytes.size() > 2ull * d.eepromWords) {
                return fail(at + "eeprom_bytes lie inside the image of eeprom_words words (and need eeprom)");
            }
        }
        if ((d.gigabitFaults.firmwareSyncBits & 0xFFFFu) != 0) {
            return fail(at + "gigabit_faults.firmware_sync_bits are the firmware's: bits 16-31 only");
        }
        if (d.flashBytes < 1 || d.flashBytes > (64u << 20)) {
            return fail(at + "flash_bytes is from 1 to 67108864");
        }
        for (const ByteRun& run : d.flashContent) {
            if (d.flash.empty() || run.address + run.bytes.size() > d.flashBytes) {
                return fail(at + "flash_content lies inside the image of flash_bytes bytes (and needs flash)");
            }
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
        if (!CheckConfiguration(d, at, error)) {
            return false;
        }
    }
    return CheckMachine(setup, error);
}

}  // namespace

bool ParseSlot(const std::string& slot, u16* segment, u8* bus, u8* device, u8* function) {
    if (slot.size() != 12 || slot[4] != ':' || slot[7] != ':' || slot[10] != '.') {
        return false;
    }
    unsigned s = 0, b = 0, d = 0, f = 0;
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

bool SpecFromJson(const std::string& text, HostSpec* setup, std::string* error) {
    json::Value root;
    std::string parseError;
    if (!json::Parse(text, &root, &parseError)) {
        *error = "host.json: " + parseError;
        return false;
    }
    HostSpec result;
    if (!ReadObject(root, Global_HostTable, &result, "", error)) {
        return false;
    }
    if (!CheckSpec(result, error)) {
        return false;
    }
    *setup = result;
    return true;
}

std::string SpecToJson(const HostSpec& setup) {
    HostSpec copy = setup;
    return json::Write(WriteObject(Global_HostTable, &copy));
}

std::string SlotText(u32 word) {
    char text[16];
    snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", word >> 24, word & 0xFF, (word >> 8) & 0x1F, (word >> 13) & 0x7);
    return text;
}

bool LoadSpec(const std::string& dir, HostSpec* setup, std::string* error) {
    const std::string path = dir + "/host.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return SpecFromJson(text.str(), setup, error);
}

// ---- presets ----

namespace {

// The adapter's EEPROM as it leaves the factory: station address
// 00-11-22-33-44-56 in words 0-2, the size word 0x5001 at word 0x12, and
// word 0x3F making words 0x00-0x3F add up to 0xBABA.
ByteRun FixtureEepromWords() {
    u16 words[0x40] = {};
    words[0] = 0x1100;
    words[1] = 0x3322;
    words[2] = 0x5644;
    words[0x12] = 0x5001;
    u16 sum = 0;
    for (u32 i = 0; i < 0x3F; i++) {
        sum = static_cast<u16>(sum + words[i]);
    }
    words[0x3F] = static_cast<u16>(0xBABA - sum);
    ByteRun run;
    run.address = 0;
    for (u16 w : words) {
        run.bytes.push_back(static_cast<u8>(w));
        run.bytes.push_back(static_cast<u8>(w >> 8));
    }
    return run;
}

// One two-port gigabit adapter on bus 1: both functions share the EEPROM
// image. Each function has its register window (BAR 0, 128 KB), the flash
// window (BAR 1) and the I/O window (BAR 2, 32 bytes), power management,
// MSI and PCI Express capabilities where the part has them, and advanced
// error reporting and a serial number in the extended space. The firmware
// has ACPI with "MCFG" and its configuration window, SMBIOS and "$PIR".
HostSpec TwoPortGigabitHost(const char* machine, const char* release) {
    HostSpec setup;
    setup.machine = machine;
    setup.release = release;
    setup.uid = 0;
    setup.firmware.acpi = true;
    setup.firmware.mcfgBase = 0xE0000000ull;
    setup.firmware.smbios = true;
    setup.firmware.pir = true;
    setup.mcfgWindow = 0xE0000000ull;
    for (u32 function = 0; function < 2; function++) {
        DeviceSpec device;
        device.slot = "0000:01:00." + std::to_string(function);
        device.vendor = 0x8086;
        device.device = 0x105E;
        device.subsystemVendor = 0x8086;
        device.subsystem = 0x115E;
        device.revision = 0x06;
        // One SPI part of 1,024 words and one flash serve both ports.
        device.eeprom = "eeprom-01-00.bin";
        device.eepromKind = "spi";
        device.eepromWords = 1024;
        device.eepromBytes = {FixtureEepromWords()};
        device.flash = "flash-01-00.bin";
        // The controller's registers through configuration dwords 38/39.
        device.configWindow = true;
        device.interface = "eth" + std::to_string(function);
        device.interruptLine = static_cast<u8>(16 + function);
        device.interruptPin = static_cast<u8>(1 + function);
        device.bars = {{{0xFEBE0000u - 0x40000u * function, 0x20000},
                        {0xFEBC0000u - 0x40000u * function, 0x20000},
                        {0x0000EC01u + 0x20u * function, 32},
                        {},
                        {},
                        {}}};
        CapabilitySpec pm, msi, pcie;
        pm.kind = CapabilityKind::PowerManagement;
        pm.offset = 0xC8;
        msi.kind = CapabilityKind::Msi;
        msi.offset = 0xD0;
        pcie.kind = CapabilityKind::PciExpress;
        pcie.offset = 0xE0;
        pcie.version = 1;
        device.capabilities = {pm, msi, pcie};
        ExtendedCapabilitySpec aer, serial;
        aer.id = 0x0001;
        aer.length = 0x40;
        serial.id = 0x0003;
        serial.length = 12;
        device.extendedCapabilities = {aer, serial};
        setup.devices.push_back(device);
    }
    return setup;
}

// The adapter behind a PCI Express root port with a hot-plug slot (slot 1,
// power controller and indicator), listed after the adapter's functions.
HostSpec HotPlugHost() {
    HostSpec setup = TwoPortGigabitHost("x86_64", "2.6.32-5-amd64");
    DeviceSpec port;
    port.slot = "0000:00:1c.0";
    port.vendor = 0x8086;
    port.device = 0x3A40;
    port.subsystem = 0x0000;
    port.classCode = 0x060400;
    port.bars = {};
    port.secondaryBus = 1;
    port.subordinateBus = 1;
    port.hotPlugSlot.present = true;
    port.hotPlugSlot.number = 1;
    CapabilitySpec pcie;
    pcie.kind = CapabilityKind::PciExpress;
    pcie.port = PciePort::RootPort;
    pcie.offset = 0x40;
    port.capabilities = {pcie};
    setup.devices.push_back(port);
    return setup;
}

struct PresetRow {
    const char* name;
    HostSpec (*make)();
};

// The two-port host as a PXE update leaves it: the PXE option-ROM image
// (version 1.3.02, made in the FLB builder's image layout) at the start of
// the flash both ports share, and the preboot capability word 0x33 saying
// that PXE is flashed, with the checksum word made anew.
HostSpec FlashedGigabitHost(const char* machine, const char* release) {
    HostSpec setup = TwoPortGigabitHost(machine, release);
    const flbtest::Bytes rom = flbtest::PxeRom(1, 3, 2, 0x105E);
    for (DeviceSpec& device : setup.devices) {
        ByteRun flashed;
        flashed.address = 0;
        flashed.bytes = rom;
        device.flashContent = {flashed};
        std::vector<u8>& eeprom = device.eepromBytes[0].bytes;
        eeprom[2 * 0x33] = 0x03;
        eeprom[2 * 0x33 + 1] = 0x40;
        u16 sum = 0;
        for (u32 i = 0; i < 0x3F; i++) {
            sum = static_cast<u16>(sum + (eeprom[2 * i] | (eeprom[2 * i + 1] << 8)));
        }
        const u16 checksum = static_cast<u16>(0xBABA - sum);
        eeprom[2 * 0x3F] = static_cast<u8>(checksum);
        eeprom[2 * 0x3F + 1] = static_cast<u8>(checksum >> 8);
    }
    return setup;
}

const PresetRow Global_Presets[] = {
    {"default", [] { return FlashedGigabitHost("i686", "2.6.32-5-686"); }},
    {"x86_64", [] { return FlashedGigabitHost("x86_64", "2.6.32-5-amd64"); }},
    {"hotplug", HotPlugHost},
};

}  // namespace

bool PresetSpec(const std::string& name, HostSpec* setup) {
    for (const PresetRow& row : Global_Presets) {
        if (name == row.name) {
            *setup = row.make();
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
