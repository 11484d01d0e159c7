// host.json: what the simulated machine is. One table per object lists its
// keys with their default and meaning; the reader, the writer and the host
// reference's key tables (`simhost keys`, simhost/README.md) all walk the
// tables, and a key that no table knows is refused (a typo in a test
// fixture must not pass unnoticed). A new key is one row; the fault knobs'
// rows are knobs.h's.
#include "devmodel.h"
#include "json.h"
#include "simhost/flbbuilder.h"
#include "simhost/peskimage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace simhost {

namespace {

// The kind decides which C++ type ReadField and WriteField cast a row's void pointer to, and the
// compiler cannot check that choice. A row must therefore name the kind that fits its member:
// Hex32 on a uint16_t member would store four bytes into two. A new kind needs a case in KindText,
// ReadField and WriteField.
enum class FieldKind {
    Text,     // std::string
    Flag,     // bool
    Count,    // uint32_t, a JSON number
    Byte,     // uint8_t, a JSON number 0-255
    Errno,    // int 0-4095, a JSON number
    Index,    // int, a JSON number from -1 (none)
    Hex16,    // uint16_t, a string "0x105E"
    Hex8,     // uint8_t, a string "0x06"
    Hex32,    // uint32_t, a string of up to 8 hex digits
    Hex64,    // uint64_t, a string of up to 16 hex digits
    Command,  // uint32_t, a string "0x0006"; kAuto when absent (not written)
    Bytes,    // std::vector<uint8_t>, a string of hex digit pairs
    Node,     // DriverSpec::Node, "auto" | "present" | "absent"
    Choice,   // simhost::Choice, a boolean; Auto when absent (not written)
    CapKind,  // CapabilityKind, "pm" | "msi" | "msix" | "pcie"
    Port,     // PciePort, "endpoint" | "root_port" | "upstream_port" | "downstream_port"
    Object,   // a record of its own rows
    Array,    // records of their own rows
};

// Declared ahead because the two types refer to each other: a table points to rows, and a row may
// point to the table of its inner record.
struct FieldRow;

// A pointer and a length that own nothing. The row arrays live at namespace scope, so the pointer
// stays valid for the whole run.
struct RowTable {
    const FieldRow* rows;
    size_t count;
};

// One key of one JSON object. The row macros and BarsRow fill this struct by position, so a member
// added, removed or moved here has to be followed in each of them. Scalar rows leave sub and the
// three container functions null and limit at 0.
struct FieldRow {
    const char* key;
    FieldKind kind;
    // A lambda without captures, stored as a plain function pointer. It casts the record back to
    // the type the row was written for, so a table may only be applied to records of that type. A
    // row that names one table but sits in another record's list would compile and reach into
    // foreign memory.
    void* (*member)(void* record);  // the field inside the record
    bool required;
    // Non-null for exactly the Object and Array rows. ReadField and WriteField dereference it
    // without a test for these two kinds, and AppendReference uses it to tell which rows have a
    // table of their own to print.
    const RowTable* sub;  // Object, Array: the rows of the inner record
    // Array: empties the container; the element at index (nullptr when the
    // container holds no more); the number of elements to write.
    void (*clear)(void* container);
    // The vector version in SIM_LIST grows the container up to the index, so it hands out an
    // element for any index; the BAR version answers nullptr from index 6. Growth may move the
    // elements, so a returned pointer holds only until the next larger index is asked for. The
    // reader finishes one element before it asks for the next.
    void* (*element)(void* container, size_t index);
    size_t (*size)(void* container);
    // ReadField compares the list's length with this before it touches the container, so element
    // is called by the reader only with indexes below the limit. For an array of fixed size the
    // limit must not exceed that size.
    size_t limit;  // Array: most elements
    // The host reference: the default as it reads there ("" for none or a
    // required key) and what the key means.
    const char* fallback;
    // Both texts serve the printed reference alone. When a key is absent the reader leaves the
    // field as the record's constructor set it, so the fallback text of a hand-written row has to
    // be kept in step with the struct's initializer. The knob rows take their text from the knob
    // list itself.
    const char* meaning;
};

// A scalar row. The kind is given as a bare name and completed to FieldKind::kind here. The macros
// are undefined after the last table, so rows can be written only in this part of the file.
#define SIM_FIELD(Record, key, kind, member, required, fallback, meaning)                                           \
    {                                                                                                               \
        key, FieldKind::kind, [](void* r) -> void* { return &static_cast<Record*>(r)->member; }, required, nullptr, \
            nullptr, nullptr, nullptr, 0, fallback, meaning                                                         \
    }
// An object row is not required. When the key is absent the inner record keeps its defaults and
// its own required keys are not asked for; when it is present, ReadObject checks the inner table
// in full.
#define SIM_OBJECT(Record, key, member, table, fallback, meaning)                                                 \
    {                                                                                                             \
        key, FieldKind::Object, [](void* r) -> void* { return &static_cast<Record*>(r)->member; }, false, &table, \
            nullptr, nullptr, nullptr, 0, fallback, meaning                                                       \
    }
// A std::vector of records.
#define SIM_LIST(Record, key, member, Element, table, most, fallback, meaning)                                   \
    {                                                                                                            \
        key, FieldKind::Array, [](void* r) -> void* { return &static_cast<Record*>(r)->member; }, false, &table, \
            [](void* c) { static_cast<std::vector<Element>*>(c)->clear(); },                                     \
            [](void* c, size_t i) -> void* {                                                                     \
                auto* v = static_cast<std::vector<Element>*>(c);                                                 \
                if (i >= v->size()) {                                                                            \
                    v->resize(i + 1);                                                                            \
                }                                                                                                \
                return &(*v)[i];                                                                                 \
            },                                                                                                   \
            [](void* c) { return static_cast<std::vector<Element>*>(c)->size(); }, most, fallback, meaning       \
    }

// Takes the array by reference, so its length is deduced and the count follows whenever a row is
// added.
template <size_t N>
constexpr RowTable Rows(const FieldRow (&rows)[N]) {
    return RowTable{rows, N};
}

// ---- the tables ----

const FieldRow Global_BarFields[] = {
    SIM_FIELD(BarSpec, "value", Hex32, value, false, "`\"0x0\"`",
              "the register's reset value: base address | type bits (bit 0 I/O; for memory bits 2:1 = 2 make a 64-bit "
              "BAR whose upper half is the next entry's `value`; bit 3 prefetchable)"),
    SIM_FIELD(BarSpec, "size", Hex64, size, false, "`\"0x0\"`",
              "the window's size, a power of two (memory 16 bytes to 1 TB, I/O 4 to 256 bytes), the base aligned to "
              "it; 0: as large as the base's alignment allows, at most 128 KB (memory) or 32 bytes (I/O)"),
};
// Neither key is required, so an empty object is a valid entry. It stands for a BAR that is not
// there, and it lets a list skip an index: the second of three entries can be {} to leave BAR 1
// unused.
const RowTable Global_BarTable = Rows(Global_BarFields);

// The kinds check only the JSON form. Ranges such as 1-32 or 1-2048 are stated here as text and
// enforced by CheckConfiguration: a table_size of 0 is read without complaint and refused there. A
// range changed in one place has to be changed in the other.
const FieldRow Global_CapabilityFields[] = {
    SIM_FIELD(CapabilitySpec, "id", CapKind, kind, true, "", "`\"pm\"`, `\"msi\"`, `\"msix\"` or `\"pcie\"`"),
    SIM_FIELD(CapabilitySpec, "offset", Hex32, offset, false, "after the previous one",
              "4-aligned place in the list (the first from 0x40)"),
    SIM_FIELD(CapabilitySpec, "vectors", Count, vectors, false, "1",
              "`msi`: messages asked for (1-32, a power of two)"),
    SIM_FIELD(CapabilitySpec, "table_size", Count, tableSize, false, "1", "`msix`: table entries (1-2048)"),
    SIM_FIELD(CapabilitySpec, "table_bar", Count, tableBar, false, "0", "`msix`: BAR index of the table"),
    SIM_FIELD(CapabilitySpec, "table_offset", Hex32, tableOffset, false, "`\"0x0\"`",
              "`msix`: 8-aligned offset of the table in its BAR"),
    SIM_FIELD(CapabilitySpec, "pba_bar", Count, pbaBar, false, "0", "`msix`: BAR index of the pending-bit array"),
    SIM_FIELD(CapabilitySpec, "pba_offset", Hex32, pbaOffset, false, "`\"0x800\"`",
              "`msix`: 8-aligned offset of the pending-bit array"),
    SIM_FIELD(
        CapabilitySpec, "port", Port, port, false, "`\"endpoint\"`",
        "`pcie`: device/port type, `\"endpoint\"`, `\"root_port\"`, `\"upstream_port\"` or `\"downstream_port\"`"),
    SIM_FIELD(CapabilitySpec, "version", Count, version, false, "2",
              "`pcie`: capability version 2 (0x3C bytes) or 1 (0x14 bytes for an endpoint, 0x24 for a port)"),
};
const RowTable Global_CapabilityTable = Rows(Global_CapabilityFields);

// The version is read as two hex digits, so up to 0xFF gets through the reader; CheckConfiguration
// then holds it to 0-15, the four bits the capability header has for it.
const FieldRow Global_ExtendedCapabilityFields[] = {
    SIM_FIELD(ExtendedCapabilitySpec, "id", Hex16, id, true, "", "capability identifier"),
    SIM_FIELD(ExtendedCapabilitySpec, "version", Hex8, version, false, "`\"0x01\"`", "capability version"),
    SIM_FIELD(ExtendedCapabilitySpec, "length", Count, length, false, "8", "bytes, the 4-byte header included"),
    SIM_FIELD(ExtendedCapabilitySpec, "offset", Hex32, offset, false, "after the previous one",
              "4-aligned place (the first at 0x100)"),
    SIM_FIELD(ExtendedCapabilitySpec, "total_vfs", Count, totalVfs, false, "7",
              "id 0x10 (SR-IOV, at least 0x40 bytes): total VFs, read-only in bits 31-16 of +0x0C"),
    SIM_FIELD(ExtendedCapabilitySpec, "vf_offset", Count, vfOffset, false, "128",
              "id 0x10: first-VF offset, read-only in bits 15-0 of +0x14"),
    SIM_FIELD(ExtendedCapabilitySpec, "vf_stride", Count, vfStride, false, "2",
              "id 0x10: VF stride, read-only in bits 31-16 of +0x14"),
};
const RowTable Global_ExtendedCapabilityTable = Rows(Global_ExtendedCapabilityFields);

// The same rows serve config_bytes, eeprom_bytes, sfp_bytes and flash_content, so a change here
// changes the format of all four. The key is "offset" although the member is called address,
// because ByteRun is shared with the physical memory placements.
const FieldRow Global_ConfigByteFields[] = {
    SIM_FIELD(ByteRun, "offset", Hex64, address, true, "", "byte offset of the run"),
    SIM_FIELD(ByteRun, "bytes", Bytes, bytes, true, "", "the bytes, hex digit pairs"),
};
const RowTable Global_ConfigByteTable = Rows(Global_ConfigByteFields);

// Both keys are required: a register entry without an offset or a value says nothing. That the
// offset is a multiple of 4 below 0x20000 is checked in CheckSpec.
const FieldRow Global_RegisterValueFields[] = {
    SIM_FIELD(RegisterValue, "offset", Hex32, offset, true, "", "dword offset of the register"),
    SIM_FIELD(RegisterValue, "value", Hex32, value, true, "", "its value"),
};
const RowTable Global_RegisterValueTable = Rows(Global_RegisterValueFields);

// Fills the same ByteRun record as the config byte rows but under the key "address", since the
// number here is a physical address and not a place inside an image. Two tables are needed because
// a row has one key.
const FieldRow Global_PlacementFields[] = {
    SIM_FIELD(ByteRun, "address", Hex64, address, true, "", "physical address of the run"),
    SIM_FIELD(ByteRun, "bytes", Bytes, bytes, true, "", "the bytes, hex digit pairs"),
};
const RowTable Global_PlacementTable = Rows(Global_PlacementFields);

// Giving the object does not by itself make a slot: present defaults to false and has to be set.
// CheckConfiguration accordingly refuses the slot on a device that is no bridge only when present
// is true.
const FieldRow Global_SlotFields[] = {
    SIM_FIELD(HotPlugSlotSpec, "present", Flag, present, false, "false", "the bridge has a slot"),
    SIM_FIELD(HotPlugSlotSpec, "power_controller", Flag, powerController, false, "true",
              "slot capabilities bits 1, 4, 6"),
    SIM_FIELD(HotPlugSlotSpec, "power_indicator", Flag, powerIndicator, false, "true",
              "slot capabilities bits 1, 4, 6"),
    SIM_FIELD(HotPlugSlotSpec, "hot_plug_capable", Flag, hotPlugCapable, false, "true",
              "slot capabilities bits 1, 4, 6"),
    SIM_FIELD(HotPlugSlotSpec, "number", Count, number, false, "0",
              "physical slot number, slot capabilities bits 31-19 (0-8191)"),
    SIM_FIELD(HotPlugSlotSpec, "card_present", Flag, cardPresent, false, "true", "slot status bit 6"),
    SIM_FIELD(HotPlugSlotSpec, "stuck", Flag, stuck, false, "false",
              "the power controller ignores its control bit (a slot that does not switch)"),
};
const RowTable Global_SlotTable = Rows(Global_SlotFields);

// The knobs' rows are knobs.h's; their default is the knob's.
#define SIM_KNOB_ROW(member, key, kind, value, meaning) \
    SIM_FIELD(GigabitFaultSpec, key, kind, member, false, #value, meaning),
// The knob list calls SIM_KNOB_ROW once per knob, and the comma that ends the macro's body makes
// the expansions an initializer list. The default column shows the value as spelled in the list,
// turned into text by the # operator. A knob added to the list thus gets its key, its reader, its
// writer and its reference line without a change here.
const FieldRow Global_GigabitFaultFields[] = {SIMHOST_GIGABIT_KNOBS(SIM_KNOB_ROW)};
const RowTable Global_GigabitFaultTable = Rows(Global_GigabitFaultFields);
#undef SIM_KNOB_ROW

// The record type is part of the macro's body, so every knob list needs a definition of its own.
// Pasting a list with another record's macro would take member addresses in the wrong struct, or
// fail to compile.
#define SIM_SENA_KNOB_ROW(member, key, kind, value, meaning) \
    SIM_FIELD(SenaFaultSpec, key, kind, member, false, #value, meaning),
const FieldRow Global_SenaFaultFields[] = {SIMHOST_SENA_KNOBS(SIM_SENA_KNOB_ROW)};
const RowTable Global_SenaFaultTable = Rows(Global_SenaFaultFields);
#undef SIM_SENA_KNOB_ROW
// The name is reused for the next record. The #undef before it is necessary, since defining a
// macro again with a different body is an error.
#define SIM_KNOB_ROW(member, key, kind, value, meaning) \
    SIM_FIELD(TengigFaultSpec, key, kind, member, false, #value, meaning),
const FieldRow Global_TengigFaultFields[] = {SIMHOST_TENGIG_KNOBS(SIM_KNOB_ROW)};
const RowTable Global_TengigFaultTable = Rows(Global_TengigFaultFields);
#undef SIM_KNOB_ROW
#define SIM_KNOB_ROW(member, key, kind, value, meaning) \
    SIM_FIELD(PeskFaultSpec, key, kind, member, false, #value, meaning),
const FieldRow Global_PeskFaultFields[] = {SIMHOST_PESK_KNOBS(SIM_KNOB_ROW)};
const RowTable Global_PeskFaultTable = Rows(Global_PeskFaultFields);
#undef SIM_KNOB_ROW

#define SIM_DORO_KNOB_ROW(member, key, kind, value, meaning) \
    SIM_FIELD(DoroFaultSpec, key, kind, member, false, #value, meaning),
const FieldRow Global_DoroFaultFields[] = {SIMHOST_DORO_KNOBS(SIM_DORO_KNOB_ROW)};
const RowTable Global_DoroFaultTable = Rows(Global_DoroFaultFields);
#undef SIM_DORO_KNOB_ROW

// These rows describe the port and not its faults, but they come from a list of the same shape and
// so go through the same mechanism.
#define SIM_KNOB_ROW(member, key, kind, value, meaning) \
    SIM_FIELD(TengigPortSpec, key, kind, member, false, #value, meaning),
const FieldRow Global_TengigPortFields[] = {SIMHOST_TENGIG_PORT(SIM_KNOB_ROW)};
const RowTable Global_TengigPortTable = Rows(Global_TengigPortFields);
#undef SIM_KNOB_ROW

// One table for two chips: eeprom_faults and flash_faults both point to it, so a knob added here
// becomes a key of both objects.
const FieldRow Global_ChipFaultFields[] = {
    SIM_FIELD(ChipFaultSpec, "stuck_busy", Flag, stuckBusy, false, "false",
              "once a write or erase started the chip reports busy for good (an EEPROM's write then never lands)"),
    SIM_FIELD(ChipFaultSpec, "fail_program", Flag, failProgram, false, "false",
              "programming is taken and timed but changes no bit"),
    SIM_FIELD(ChipFaultSpec, "fail_erase", Flag, failErase, false, "false",
              "erasing is taken and timed but changes no byte"),
    SIM_FIELD(ChipFaultSpec, "write_protected", Flag, writeProtected, false, "false",
              "every program, erase and status write is ignored"),
};
const RowTable Global_ChipFaultTable = Rows(Global_ChipFaultFields);

// The kinds of frame faults are knobs.h's rows.
#define SIM_FRAME_FAULT_TEXT(kind, name, meaning) "`\"" name "\"` " meaning "; "
// The meaning of "fault" is put together at compile time: the list expands to adjacent string
// literals, one per kind, which the compiler joins with the text before and after. The reader
// takes any string for it; CheckSpec compares it with the names of the same list, so the reference
// and the check cannot drift apart.
const FieldRow Global_FrameFaultFields[] = {
    SIM_FIELD(FrameFaultSpec, "fault", Text, fault, true, "",
              "what is done to the frame: " SIMHOST_FRAME_FAULTS(SIM_FRAME_FAULT_TEXT) "a port keeps at most 8 rows"),
    SIM_FIELD(FrameFaultSpec, "frame", Count, frame, false, "0",
              "the number of the frame it acts on (from 1: the first frame the port sends after the rows were set)"),
    SIM_FIELD(FrameFaultSpec, "every", Count, every, false, "0", "instead of `frame`: every n-th frame"),
    SIM_FIELD(FrameFaultSpec, "offset", Count, offset, false, "0", "`corrupt`: the byte of the frame"),
    SIM_FIELD(FrameFaultSpec, "mask", Count, mask, false, "255", "`corrupt`: what the byte is XORed with"),
    SIM_FIELD(FrameFaultSpec, "count", Count, count, false, "1", "`foreign_before`: frames that arrive before it"),
    SIM_FIELD(FrameFaultSpec, "delay_ms", Count, delayMs, false, "0",
              "`delay`: the virtual milliseconds the frame takes to arrive"),
};
#undef SIM_FRAME_FAULT_TEXT
const RowTable Global_FrameFaultTable = Rows(Global_FrameFaultFields);

// By these meanings at_ms 1000, down_ms 200, count 3 and period_ms 500 take the link down at 1000,
// 1500 and 2000 ms and let it return at 1200, 1700 and 2200 ms. The rows are accepted only on a
// port for which HasLink holds.
const FieldRow Global_LinkFlapFields[] = {
    SIM_FIELD(LinkFlapSpec, "at_ms", Count, atMs, false, "0",
              "when the link first goes down: virtual milliseconds after the host was made"),
    SIM_FIELD(LinkFlapSpec, "down_ms", Count, downMs, false, "0",
              "how long it stays down; the PHY then negotiates again"),
    SIM_FIELD(LinkFlapSpec, "count", Count, count, false, "1", "times it goes down"),
    SIM_FIELD(LinkFlapSpec, "period_ms", Count, periodMs, false, "0", "from one going down to the next"),
};
const RowTable Global_LinkFlapTable = Rows(Global_LinkFlapFields);

// The kinds of events are knobs.h's rows.
#define SIM_EVENT_TEXT(kind, what, meaning) "`\"" what "\"` " meaning "; "
// One record shape serves all kinds of events. The reader does not tie a key to a kind, so down_ms
// on an inject event is read and kept. CheckSpec checks the slot and the kind for each event, the
// frame size and number for inject, and the knob's name for knob.
const FieldRow Global_EventFields[] = {
    SIM_FIELD(EventSpec, "at_ms", Count, atMs, false, "0",
              "when it happens: virtual milliseconds after the host was made"),
    SIM_FIELD(EventSpec, "slot", Text, slot, true, "", "the port it happens to (a gigabit or 10-gigabit function)"),
    SIM_FIELD(EventSpec, "what", Text, what, true, "",
              "what happens: " SIMHOST_EVENTS(SIM_EVENT_TEXT) "at most 256 events (16 of them frames) wait at a time"),
    SIM_FIELD(EventSpec, "down_ms", Count, downMs, false, "0", "`flap`: how long the link stays down"),
    SIM_FIELD(EventSpec, "count", Count, count, false, "1", "`flap`: times"),
    SIM_FIELD(EventSpec, "period_ms", Count, periodMs, false, "0", "`flap`: from one going down to the next"),
    SIM_FIELD(EventSpec, "bytes", Bytes, bytes, false, "`\"\"`",
              "`inject`: the frame, hex digit pairs (at most 16,448 bytes)"),
    SIM_FIELD(EventSpec, "knob", Text, knob, false, "`\"\"`",
              "`knob`: the key of a row of the port's `gigabit_faults` or `tengig_faults`"),
    SIM_FIELD(EventSpec, "value", Count, value, false, "0", "`knob`: its new value (a boolean knob: 0 or 1)"),
};
#undef SIM_EVENT_TEXT
const RowTable Global_EventTable = Rows(Global_EventFields);
// The mode is a free string to the reader and is compared with a fixed list in CheckSpec, so a new
// mode has to be added there as well as to this text. A mode that is not empty also occupies the
// port: CheckSpec then refuses a cable on it.
const FieldRow Global_PeerFields[] = {
    SIM_FIELD(
        PeerSpec, "mode", Text, mode, false, "`\"\"`",
        "`\"responder\"`: every frame reaching it that is no command frame (bytes 14-25 \"TEVO COMMAND\") comes "
        "back at once, to its source from 02-00-00-00-00-02; `\"silent\"`: it only listens; "
        "`\"ber_receiver\"`: it counts every frame; `\"smart_ber_receiver\"`: at every link-up it sends command 5 "
        "to broadcast asking for `count` frames (a little-endian u64 in bytes 30-37), then counts every frame up "
        "to and with command 3; `\"ber_transmitter\"`: `start_ms` after every link-up `count` 802.3 frames of 100 "
        "bytes to broadcast, `gap_us` apart; `\"smart_ber_transmitter\"`: on command 5 the number it carries less "
        "one diagnostic frames to broadcast, `gap_us` apart, then command 3 to broadcast (none for 0 or 1); "
        "`\"bridge\"`: `start_ms` after every link-up a 60-byte frame to 01-80-C2-00-00-00 every `period_ms`; "
        "the modes that act on the clock are the gigabit model's; `\"\"`: no peer"),
    SIM_FIELD(PeerSpec, "unicast_echo_limit", Count, unicastEchoLimit, false, "0",
              "a responder echoes at most this many frames sent to its own address 02-00-00-00-00-02 (0: no limit); "
              "broadcasts are always echoed"),
    SIM_FIELD(PeerSpec, "drop_echo", Count, dropEcho, false, "0",
              "a responder's n-th echo (from 1) is lost on the way back (0: none)"),
    // The bit-error-rate modes and the bridge.
    SIM_FIELD(PeerSpec, "count", Count, count, false, "0",
              "`ber_transmitter`: the frames it sends; `smart_ber_receiver`: the frames its command 5 asks for"),
    SIM_FIELD(PeerSpec, "gap_us", Count, gapUs, false, "10",
              "the transmitters: virtual microseconds from one frame to the next"),
    SIM_FIELD(PeerSpec, "start_ms", Count, startMs, false, "0",
              "`ber_transmitter`, `bridge`: virtual milliseconds from the link coming up to the first frame"),
    SIM_FIELD(PeerSpec, "resend_ms", Count, resendMs, false, "0",
              "`smart_ber_receiver`: its command 5 again this often until a frame that is no command comes (0: once)"),
    SIM_FIELD(PeerSpec, "period_ms", Count, periodMs, false, "2000",
              "`bridge`: virtual milliseconds from one spanning-tree frame to the next"),
};
const RowTable Global_PeerTable = Rows(Global_PeerFields);

// CheckSpec looks both ends up among the devices' slots as text. They must therefore be spelled as
// the device spells its slot, the case of the hex digits included: "0000:0A:00.0" does not find
// "0000:0a:00.0".
const FieldRow Global_CableFields[] = {
    SIM_FIELD(CableSpec, "a", Text, a, true, "", "the slot of the port at one end"),
    SIM_FIELD(CableSpec, "b", Text, b, true, "", "the slot of the port at the other end"),
};
const RowTable Global_CableTable = Rows(Global_CableFields);

// The rows depend on each other in ways a table cannot express. CheckMachine refuses mcfg_base and
// asf without acpi, and it checks the ibft address, OEM identifier and NIC slots only when ibft is
// set.
const FieldRow Global_FirmwareFields[] = {
    SIM_FIELD(FirmwareSpec, "acpi", Flag, acpi, false, "false",
              "\"RSD PTR \" (ACPI 1.0, 20 bytes) at 0xF6A40 and its \"RSDT\" at 0x7FEF0000 (the firmware's area "
              "0x7FEF0000-0x7FEFFFFF becomes memory)"),
    SIM_FIELD(
        FirmwareSpec, "mcfg_base", Hex64, mcfgBase, false, "`\"0x0\"`",
        "an \"MCFG\" table (60 bytes, at 0x7FEF0100) in the RSDT whose first allocation has this base; needs `acpi`"),
    SIM_FIELD(FirmwareSpec, "asf", Flag, asf, false, "false",
              "an \"ASF!\" table (0x60 bytes, at 0x7FEF0200) in the RSDT; needs `acpi`"),
    SIM_FIELD(FirmwareSpec, "smbios", Flag, smbios, false, "false",
              "the \"_SM_\" entry point (31 bytes) at 0xF6A60 and its structure table (BIOS information, system "
              "information, end of table) at 0xF7000"),
    SIM_FIELD(
        FirmwareSpec, "pir", Flag, pir, false, "false",
        "\"$PIR\" at 0xFDF30: a 32-byte header and a slot entry per device of segment 0 (the host bridge's when none)"),
    SIM_FIELD(FirmwareSpec, "ibft", Flag, ibft, false, "false",
              "the iSCSI boot firmware table, 470 bytes: \"iBFT\" at 0, length 470, OEM identifier at 10, boot NICs' "
              "bus << 8 | device << 3 | function at 248 and 408"),
    SIM_FIELD(FirmwareSpec, "ibft_oem", Text, ibftOem, false, "`\"KAVEX\"`",
              "its OEM identifier (at most 6 characters, blank-padded)"),
    SIM_FIELD(FirmwareSpec, "ibft_address", Hex32, ibftAddress, false, "`\"0xE9000\"`",
              "where it is: 16-aligned, from 0xA0000, its 470 bytes below 1 MB"),
    SIM_FIELD(FirmwareSpec, "ibft_nic1", Text, ibftNic1, false, "`\"\"`",
              "slots (\"SSSS:BB:DD.F\") of the boot NICs; empty: 0"),
    SIM_FIELD(FirmwareSpec, "ibft_nic2", Text, ibftNic2, false, "`\"\"`",
              "slots (\"SSSS:BB:DD.F\") of the boot NICs; empty: 0"),
};
const RowTable Global_FirmwareTable = Rows(Global_FirmwareFields);

// The number ranges are CheckSpec's: major from 1 to 4095, node_major from 0 because 0 stands for
// the value of major. open_errno needs no check there, as its kind already limits it to 0-4095.
const FieldRow Global_DriverFields[] = {
    SIM_FIELD(DriverSpec, "version", Text, version, false, "`\"1.1.1.0\"`",
              "the text 0x804 fn 9 answers, up to 32 characters (32 leave no terminator; empty is allowed)"),
    SIM_FIELD(DriverSpec, "loaded", Flag, loaded, false, "false", "the module is loaded when the host starts"),
    SIM_FIELD(DriverSpec, "major", Count, major, false, "250",
              "the major number the module registers when it loads (1 to 4095)"),
    SIM_FIELD(DriverSpec, "proc_devices_line", Flag, procDevicesLine, false, "true",
              "`/proc/devices` lists the module while it is loaded"),
    SIM_FIELD(DriverSpec, "proc_devices_name", Text, procDevicesName, false, "`\"oxa\"`",
              "the name on that line (one word)"),
    SIM_FIELD(DriverSpec, "insmod_fails", Flag, insmodFails, false, "false",
              "insmod of the module fails and leaves it unloaded"),
    SIM_FIELD(DriverSpec, "open_errno", Errno, openErrno, false, "0",
              "when not 0, every open of `/dev/oxa` fails with this errno (9 is EBADF)"),
    SIM_FIELD(DriverSpec, "reference_count", Count, referenceCount, false, "0",
              "users that already hold the driver when the host starts (another instance)"),
    SIM_FIELD(DriverSpec, "node", Node, node, false, "`\"auto\"`",
              "`/dev/oxa` at start: `\"auto\"` present exactly when `loaded`, `\"present\"`, `\"absent\"`"),
    SIM_FIELD(DriverSpec, "node_major", Count, nodeMajor, false, "0",
              "major of a node present at start; 0 means `major`"),
};
const RowTable Global_DriverTable = Rows(Global_DriverFields);

// The six BAR registers: an array of up to six entries, by index.
constexpr FieldRow BarsRow() {
    // Written out by hand because the BARs are a std::array of six and SIM_LIST works on vectors.
    // Clearing sets all six entries to an empty BarSpec before the given ones are read, so a
    // shorter list leaves the rest empty. "bars": [] therefore means no BARs, while leaving the
    // key out keeps the gigabit layout.
    return {"bars",
            FieldKind::Array,
            [](void* r) -> void* { return &static_cast<DeviceSpec*>(r)->bars; },
            false,
            &Global_BarTable,
            [](void* c) { static_cast<std::array<BarSpec, 6>*>(c)->fill(BarSpec()); },
            [](void* c, size_t i) -> void* { return i < 6 ? &(*static_cast<std::array<BarSpec, 6>*>(c))[i] : nullptr; },
            [](void* c) {
                // The number of entries to write ends at the last BAR in use, but gaps before it
                // must be kept, since an entry's place in the list is its BAR index.
                const auto& bars = *static_cast<std::array<BarSpec, 6>*>(c);
                size_t n = 6;
                // With BARs 0 and 2 in use, n falls from 6 to 3 and stops at bars[2]; three
                // entries are written, the middle one with zeros. When all six are empty n reaches
                // 0 and an empty list is written, which reads back as no BARs and not as the
                // default layout.
                while (n > 0 && bars[n - 1].value == 0 && bars[n - 1].size == 0) {
                    n--;
                }
                return n;
            },
            6,
            "the gigabit layout",
            "up to six BAR entries, by index (below); `[]` for none. The default is the gigabit adapter's: "
            "registers, flash window, I/O window (`[{\"size\": \"0x20000\"}, {\"size\": \"0x20000\"}, "
            "{\"value\": \"0x00000001\", \"size\": \"0x20\"}]`)"};
}

// The order of the rows is the order in which the writer emits the keys and the reference prints
// them; reading does not depend on it. Several Text rows take one of a few names, such as bus,
// eeprom_kind, link_mode and pesk_phy. The reader accepts any string for them, so a new name must
// also be added to the comparisons in CheckSpec.
const FieldRow Global_DeviceFields[] = {
    SIM_FIELD(DeviceSpec, "slot", Text, slot, true, "",
              "`\"SSSS:BB:DD.F\"` in hex (segment up to 00FF, device up to 1F, function up to 7); unique"),
    SIM_FIELD(DeviceSpec, "vendor", Hex16, vendor, true, "", "PCI identity"),
    SIM_FIELD(DeviceSpec, "device", Hex16, device, true, "", "PCI identity"),
    SIM_FIELD(DeviceSpec, "subsystem_vendor", Hex16, subsystemVendor, false, "`\"0x8086\"`", ""),
    SIM_FIELD(DeviceSpec, "subsystem", Hex16, subsystem, false, "`\"0x0000\"`", ""),
    SIM_FIELD(DeviceSpec, "revision", Hex8, revision, false, "`\"0x00\"`", ""),
    SIM_FIELD(DeviceSpec, "class", Hex32, classCode, false, "`\"0x020000\"`",
              "base class, subclass, programming interface; 0x0604xx (and 0x0609xx) is a PCI-to-PCI bridge: header "
              "type 1, BARs 0 and 1 only"),
    SIM_FIELD(DeviceSpec, "multi_function", Choice, multiFunction, false, "when functions share the device",
              "header type bit 7"),
    SIM_FIELD(DeviceSpec, "command", Command, command, false, "the BARs' decoding",
              "command register at reset; by default I/O and memory enable as the BARs have them, as the firmware "
              "leaves a configured function"),
    SIM_FIELD(DeviceSpec, "interrupt_line", Byte, interruptLine, false, "10", "configuration byte 0x3C"),
    SIM_FIELD(DeviceSpec, "interrupt_pin", Byte, interruptPin, false, "1", "configuration byte 0x3D"),
    BarsRow(),
    SIM_LIST(DeviceSpec, "capabilities", capabilities, CapabilitySpec, Global_CapabilityTable, 16, "`[]`",
             "the standard capability list (below)"),
    SIM_LIST(DeviceSpec, "extended_capabilities", extendedCapabilities, ExtendedCapabilitySpec,
             Global_ExtendedCapabilityTable, 64, "`[]`",
             "the extended capability list: the 4-byte header (id, version, next), then plain storage; placed from "
             "0x100 on unless `offset` says"),
    SIM_LIST(DeviceSpec, "config_bytes", configBytes, ByteRun, Global_ConfigByteTable, 256, "`[]`",
             "`{\"offset\": hex, \"bytes\": bytes}` laid over the built 4,096 bytes last (reset values; writability "
             "stays as built)"),
    SIM_FIELD(
        DeviceSpec, "secondary_bus", Byte, secondaryBus, false, "0",
        "a bridge's buses (configuration bytes 0x19, 0x1A); a hot-plug slot's power reaches the functions on them"),
    SIM_FIELD(
        DeviceSpec, "subordinate_bus", Byte, subordinateBus, false, "the secondary",
        "a bridge's buses (configuration bytes 0x19, 0x1A); a hot-plug slot's power reaches the functions on them"),
    SIM_OBJECT(DeviceSpec, "hot_plug_slot", hotPlugSlot, Global_SlotTable, "none",
               "a bridge's PCI Express slot (below)"),
    SIM_FIELD(DeviceSpec, "config_window", Flag, configWindow, false, "false",
              "register access through configuration space (below)"),
    SIM_FIELD(DeviceSpec, "fail_config_dword", Index, failConfigDword, false, "-1",
              "the driver's configuration requests (0x802 fns 3-6) on this dword answer a failure result (0x88); -1 "
              "for none"),
    SIM_FIELD(DeviceSpec, "fail_config_byte", Index, failConfigByte, false, "-1",
              "0x804 fns 12 and 13 on this byte answer a failure result (0x88)"),
    SIM_FIELD(DeviceSpec, "in_use", Flag, inUse, false, "false",
              "the function's in-use mark is set at start: another program holds it"),
    SIM_FIELD(DeviceSpec, "mark_refused", Flag, markRefused, false, "false", "0x804/2 will not set its mark"),
    SIM_FIELD(DeviceSpec, "regions_result", Hex32, regionsResult, false, "`\"0x0\"`",
              "0x804/3 answers this result instead of granting the regions (e.g. `\"0xFFFFFFF0\"`, -EBUSY)"),
    SIM_FIELD(DeviceSpec, "ledctl", Hex32, ledctl, false, "`\"0x07060302\"`",
              "the gigabit controller's LEDCTL (0x0E00) after power-on and every reset: one byte per LED, its "
              "mode in bits 3:0"),
    SIM_LIST(DeviceSpec, "register_power_up", registerPowerUp, RegisterValue, Global_RegisterValueTable, 64, "`[]`",
             "gigabit controller registers `{\"offset\": hex, \"value\": hex}` holding the board's value at power-up "
             "and after every global reset (e.g. `EXTCNF_CTRL` 0x0F00, `EXTCNF_SIZE` 0x0F08, `FEXTNVM` 0x0028, `STRAP` "
             "0x000C); dword offsets below 0x20000"),
    SIM_FIELD(DeviceSpec, "bus", Text, bus, false, "`\"pci\"`",
              "the bus of a PCI or PCI-X gigabit controller, in STATUS bits 11-15: `\"pci\"`, `\"pci66\"`, "
              "`\"pcix66\"`, `\"pcix100\"` or `\"pcix133\"`"),
    SIM_FIELD(DeviceSpec, "bus_64bit", Flag, bus64bit, false, "false", "that bus is 64 bits wide (STATUS bit 12)"),
    SIM_FIELD(DeviceSpec, "pf_driver_stand_in", Flag, pfDriverStandIn, false, "false",
              "a gigabit PF with SR-IOV: the model plays the PF's driver on the mailbox of each enabled VF "
              "(VF_RESET answered with ACK | 1 and the PF's receive-address entry n, other requests with ACK); "
              "a zrn or zrp: on each VF's mailbox, answering by the message table (reset: 0x80000001, the "
              "address of receive-address entry i + 1 and the multicast filter type)"),
    SIM_FIELD(DeviceSpec, "phy_id", Hex32, phyId, false, "`\"0x0\"`",
              "the gigabit port's PHY identifier (register 2 << 16 | register 3), answering in that PHY's "
              "register layout; 0: the device's own (none on the fiber ports)"),
    SIM_FIELD(DeviceSpec, "phy_address", Index, phyAddress, false, "-1",
              "MDIO address (0-31) the gigabit port's PHY answers at; -1: 1"),
    SIM_FIELD(DeviceSpec, "phy_i2c_address", Index, phyI2cAddress, false, "-1",
              "I2C address (0-7) at which the gigabit port's PHY answers behind I2CCMD (0x1028); -1: none answers"),
    SIM_FIELD(DeviceSpec, "link_mode", Text, linkMode, false, "`\"\"`",
              "the zqn family's link mode strap, CTRL_EXT bits 22-23 after power-up and every reset: `\"copper\"` "
              "(internal PHY), `\"kx\"`, `\"sgmii\"` or `\"serdes\"`; with any of them PCS_LSTAT (0x420C) shows the "
              "SerDes partner (0x1D in the three SerDes modes, see `pcs_no_partner`); `\"\"`: bits 22-23 clear, "
              "PCS_LSTAT plain storage. With `\"sgmii\"` the port's PHY is an external m88 (0x01410CC2) unless "
              "`phy_id` says"),
    SIM_FIELD(DeviceSpec, "sgmii_mdio", Flag, sgmiiMdio, false, "false",
              "the zqn family's SGMII PHY answers on MDIO at `phy_address`: MDIC (0x0020) reads bit 31 and the "
              "address in bits 21-25 until the first command (types 24-25), MDICNFG (0x0E04) bits 21-25 read the "
              "address (types 26-27)"),
    SIM_FIELD(DeviceSpec, "link_partner", Text, linkPartner, false, "`\"\"`",
              "the partner at the other end of the gigabit port's fiber or serdes link: `\"negotiating\"` (light, "
              "sync, /C/ words offering full duplex and both pause bits), `\"forced\"` (light and sync, no /C/), "
              "`\"none\"` (no light); `\"\"`: negotiating on the fiber ports, on others what the test sets in "
              "RXCW and STATUS"),
    SIM_FIELD(DeviceSpec, "model", Text, model, false, "`\"\"`",
              "the device model of its registers: `\"\"` by vendor and device, `\"plain\"` plain storage, "
              "`\"gigabit\"` the gigabit controller, `\"sena\"` the 10/100 controller, `\"tengig\"` the 10-gigabit "
              "controller, `\"pesk\"` the Pesk cluster controller, `\"doro\"` the first 10-gigabit controller, "
              "`\"hubflash\"` the controller hub's flash window of the integrated LAN (BAR 0; its flash the device's "
              "`flash` image, its knobs the `hub_` rows of `gigabit_faults`)"),
    SIM_FIELD(DeviceSpec, "eeprom", Text, eeprom, false, "`\"\"`",
              "EEPROM image file in the host; functions naming the same file share one chip"),
    SIM_FIELD(DeviceSpec, "eeprom_words", Count, eepromWords, false, "256",
              "words of the EEPROM chip (a power of two for the gigabit model), and the size of an image made because "
              "it was missing"),
    SIM_FIELD(DeviceSpec, "eeprom_kind", Text, eepromKind, false, "`\"\"`",
              "the EEPROM chip: `\"spi\"` or `\"microwire\"`; `\"\"` the family's (Microwire on the older controllers "
              "that drive their EEPROM by hand, SPI on the rest)"),
    SIM_FIELD(DeviceSpec, "eeprom_address_bits", Count, eepromAddressBits, false, "0",
              "address bits of an SPI chip, 8 or 16 (0: 8 up to 256 words, else 16); EECD bit 10 reports 16"),
    SIM_OBJECT(DeviceSpec, "eeprom_faults", eepromFaults, Global_ChipFaultTable, "none",
               "fault knobs of the EEPROM chip itself (below)"),
    SIM_OBJECT(DeviceSpec, "flash_faults", flashFaults, Global_ChipFaultTable, "none",
               "fault knobs of the flash chip itself (below)"),
    SIM_FIELD(
        DeviceSpec, "eeprom_unwritable_from", Index, eepromUnwritableFrom, false, "-1",
        "the EEPROM chip's cells from this word index on keep their contents when written (writes are taken and timed, "
        "the words read back as they were); the chip's, shared by the functions naming its image; -1 for none"),
    SIM_LIST(DeviceSpec, "eeprom_bytes", eepromBytes, ByteRun, Global_ConfigByteTable, 256, "`[]`",
             "byte runs `{\"offset\": hex, \"bytes\": \"hex pairs\"}` laid into an EEPROM image made because it was "
             "missing (words little-endian; inside `eeprom_words`)"),
    SIM_OBJECT(DeviceSpec, "gigabit_faults", gigabitFaults, Global_GigabitFaultTable, "none",
               "fault knobs of the gigabit controller model (below)"),
    SIM_OBJECT(DeviceSpec, "tengig_faults", tengigFaults, Global_TengigFaultTable, "none",
               "fault knobs of the 10-gigabit controller model (below)"),
    SIM_FIELD(DeviceSpec, "pesk_phy", Text, peskPhy, false, "`\"\"`",
              "the Pesk controller's PHY of this port (function): `\"\"` or `\"none\"` SerDes, `\"10g\"` a 10-gigabit "
              "clause-45 PHY, `\"1g\"` a 1-gigabit clause-22 PHY"),
    SIM_FIELD(DeviceSpec, "pesk_phy_address", Index, peskPhyAddress, false, "-1",
              "MDIO address (0-31) of that PHY; -1: the function number"),
    SIM_OBJECT(DeviceSpec, "pesk_faults", peskFaults, Global_PeskFaultTable, "none",
               "fault knobs of the Pesk controller model (below)"),
    SIM_FIELD(DeviceSpec, "pesk_loopback_plug", Flag, peskLoopbackPlug, false, "false",
              "a loopback plug in the Pesk port (function): the frames it sends come back to it"),
    SIM_FIELD(DeviceSpec, "pesk_ports_cabled", Flag, peskPortsCabled, false, "false",
              "on the Pesk adapter's first function: its two ports are cabled to each other"),
    SIM_OBJECT(DeviceSpec, "tengig_port", tengigPort, Global_TengigPortTable, "none",
               "the 10-gigabit port's PHY and SFP+ module (below)"),
    SIM_LIST(DeviceSpec, "sfp_bytes", sfpBytes, ByteRun, Global_ConfigByteTable, 256, "`[]`",
             "byte runs `{\"offset\": hex, \"bytes\": \"hex pairs\"}` of the SFP+ module's identification EEPROM (256 "
             "bytes, 0xFF elsewhere)"),
    SIM_FIELD(
        DeviceSpec, "tengig_fuses", Hex64, tengigFuses, false, "`\"0x0\"`",
        "the 10-gigabit controller's traceability fuses, one 64-bit value (up to 16 hex digits): its low word reads at "
        "0x16004 on the first generation, 0x1603C on the later ones, its high word at 0x16008 or 0x16040; read-only"),
    SIM_FIELD(DeviceSpec, "flash", Text, flash, false, "`\"\"`", "flash image file in the host"),
    SIM_FIELD(DeviceSpec, "flash_chip", Text, flashChip, false, "`\"\"`",
              "identity of the serial flash chip, e.g. `\"0x1F45\"`; `\"\"` picks 0x20FC for 64 KB, 0x20FD for 128 KB "
              "and for larger sizes a chip 0x20 answering its capacity; an identity of no chip (`\"0x0000\"`) makes "
              "the flash read as absent"),
    SIM_FIELD(DeviceSpec, "flash_bytes", Count, flashBytes, false, "65536",
              "size of a flash image made because it was missing"),
    SIM_FIELD(DeviceSpec, "nvm_in_flash", Flag, nvmInFlash, false, "false",
              "the controller keeps its NVM words in flash (EECD bits 15-16 both set)"),
    SIM_FIELD(DeviceSpec, "flash_host_access", Flag, flashHostAccess, false, "false",
              "EECD bit 25: the host may drive the flash; without it a controller whose NVM is in flash treats the "
              "flash as the firmware's, shared and protected"),
    SIM_OBJECT(DeviceSpec, "sena_faults", senaFaults, Global_SenaFaultTable, "none",
               "fault knobs of the 10/100 controller model (below)"),
    SIM_FIELD(DeviceSpec, "sena_phy_id", Hex32, senaPhyId, false, "`\"0x0\"`",
              "the 10/100 model's PHY identifier, register 2 << 16 | register 3 (0: its discrete PHY 0x02A80350; "
              "0x00154061 and 0x004DD061 are integrated PHYs)"),
    SIM_FIELD(DeviceSpec, "sena_phy_variant", Flag, senaPhyVariant, false, "false",
              "the 10/100 model's PHY register 27 bit 15 reads set"),
    SIM_OBJECT(DeviceSpec, "doro_faults", doroFaults, Global_DoroFaultTable, "none",
               "fault knobs of the first 10-gigabit controller model (below)"),
    SIM_FIELD(
        DeviceSpec, "doro_optics_vendor", Text, doroOpticsVendor, false, "`\"KAVEX\"`",
        "the 10-gigabit model's optics vendor text, one character in each of MDIO device 1 registers 0x803A-0x803E"),
    SIM_FIELD(DeviceSpec, "doro_status_bus", Hex32, doroStatusBus, false, "`\"0x0\"`",
              "the 10-gigabit model's STATUS bus bits 11-15: bit 11 66 MHz, 12 64-bit, 13 PCI-X, 14-15 the PCI-X speed "
              "(e.g. `\"0x7000\"`)"),
    SIM_FIELD(DeviceSpec, "loopback_plug", Flag, loopbackPlug, false, "false",
              "a loopback plug in the port (10/100 model): a frame sent comes back while the link is up"),
    SIM_OBJECT(DeviceSpec, "peer", peer, Global_PeerTable, "none",
               "a scripted peer at the far end of the port's cable, the other machine of the diagnostics' peer tests "
               "(below); the port's PHY links with the built-in partner. A port with a peer is on no `cable`"),
    SIM_LIST(DeviceSpec, "frame_faults", frameFaults, FrameFaultSpec, Global_FrameFaultTable, 8, "`[]`",
             "per-frame faults of the port's frames on every route they take (models on the shared ring engine: the "
             "gigabit and 10-gigabit controllers), below; `SetFrameFaults` replaces them at run time"),
    SIM_FIELD(DeviceSpec, "expansion_rom_size", Hex32, expansionRomSize, false, "`\"0x0\"`",
              "an expansion-ROM base register (dword 12) decoding a window of this size, a power of two from 2 KB; 0: "
              "none (the register reads 0 and ignores writes)"),
    SIM_FIELD(DeviceSpec, "expansion_rom", Hex32, expansionRom, false, "`\"0x0\"`",
              "the expansion-ROM register at reset (address bits above its size and the enable bit 0)"),
    SIM_LIST(DeviceSpec, "flash_content", flashContent, ByteRun, Global_ConfigByteTable, 256, "`[]`",
             "byte runs `{\"offset\": hex, \"bytes\": \"hex pairs\"}` laid into a flash image made because it was "
             "missing (inside `flash_bytes`)"),
    SIM_FIELD(DeviceSpec, "interface", Text, interface, false, "`\"\"`",
              "the network interface of the function, e.g. `\"eth0\"` (unique, at most 15 characters)"),
    SIM_FIELD(DeviceSpec, "interface_up", Flag, interfaceUp, false, "true",
              "interface flags at start: up and running (0x1043), else 0x1002"),
    SIM_FIELD(DeviceSpec, "interface_flags_fail", Flag, interfaceFlagsFail, false, "false",
              "SIOCGIFFLAGS on its interface fails with EOPNOTSUPP (the ifconfig fallback)"),
    SIM_FIELD(DeviceSpec, "interface_set_fails", Flag, interfaceSetFails, false, "false",
              "SIOCSIFFLAGS on its interface fails with EIO (the interface cannot be taken down or up)"),
    SIM_FIELD(DeviceSpec, "bus_info", Text, busInfo, false, "the slot",
              "what the ethtool driver information reports as bus information: any text up to 31 characters "
              "(`\"0000:01:00.1\"`, `\"01:00.1\"`, `\"N/A\"`)"),
    SIM_LIST(DeviceSpec, "link_flaps", linkFlaps, LinkFlapSpec, Global_LinkFlapTable, 64, "`[]`",
             "link flaps of the gigabit or 10-gigabit port, put on the host's event list (see `events`) when the host "
             "is made, below"),
};
const RowTable Global_DeviceTable = Rows(Global_DeviceFields);

// No row is required at this level, so an empty object reads as a host made of defaults. The limit
// for cable is half of kMaxDevices because a cable takes two ports and CheckSpec lets a port be on
// one cable at most.
const FieldRow Global_HostFields[] = {
    SIM_FIELD(HostSpec, "machine", Text, machine, false, "`\"i686\"`",
              "machine field of uname (at most 64 characters)"),
    SIM_FIELD(HostSpec, "release", Text, release, false, "`\"2.6.32-5-686\"`",
              "release field of uname; names the module directory `/lib/modules/RELEASE/`"),
    SIM_FIELD(HostSpec, "uid", Count, uid, false, "0", "the real user id of every process on the host"),
    SIM_FIELD(HostSpec, "page_size", Count, pageSize, false, "4096", "the page size (a power of two, 512 to 16 MiB)"),
    SIM_FIELD(HostSpec, "cpus", Count, cpus, false, "4", "configured processors (1 to 4096)"),
    SIM_FIELD(HostSpec, "devmem_open_errno", Errno, devmemOpenErrno, false, "0",
              "when not 0, opening `/dev/mem` fails with this errno"),
    SIM_FIELD(HostSpec, "socket_fails", Flag, socketFails, false, "false", "creating a socket fails with EMFILE"),
    SIM_FIELD(HostSpec, "setitimer_fails", Flag, setitimerFails, false, "false",
              "setting the interval timer fails with EINVAL"),
    SIM_FIELD(HostSpec, "clock_fails", Flag, clockFails, false, "false", "the monotonic clock cannot be read (EINVAL)"),
    SIM_FIELD(HostSpec, "mcfg_window", Hex64, mcfgWindow, false, "`\"0x0\"`",
              "base of a memory-mapped configuration window (segment 0, buses 0-255, 256 MB, 1 MB-aligned) that "
              "aliases the functions' configuration spaces; 0: none. Independent of the firmware's \"MCFG\" table"),
    SIM_FIELD(HostSpec, "map_limit", Hex64, mapLimit, false, "`\"0x0\"`",
              "mappings longer than this fail: 0x801/25 and 57 answer a failure result, `/dev/mem` ENOMEM (a firmware "
              "scan that halves its size on failure); 0: no limit"),
    SIM_FIELD(HostSpec, "suse_release", Text, suseRelease, false, "`\"\"`",
              "the text of the distribution release file `/etc/SuSE-release` (read-only); empty: the file is missing"),
    SIM_FIELD(HostSpec, "wall_clock_start", Count, wallClockStart, false, "1797311636",
              "the calendar time (seconds since the epoch, UTC) when the virtual clock reads 0; the wall clock runs "
              "with the virtual clock"),
    SIM_FIELD(HostSpec, "file_owner", Index, fileOwner, false, "-1",
              "the user id that files of the user running the simulation (a program's working directory) show as their "
              "owner; -1: `uid`"),
    SIM_FIELD(HostSpec, "dma_block_limit", Count, dmaBlockLimit, false, "0",
              "a DMA allocation (0x804/10, 11) while this many blocks are live fails (result 0); 0: no limit"),
    SIM_FIELD(HostSpec, "wire_time", Flag, wireTime, false, "false",
              "each frame a transmit engine sends moves the virtual clock by its time on the medium at the link's "
              "speed (STATUS speed bits; without a link, as in MAC loopback, the speed CTRL sets): 8 bytes of "
              "preamble, the frame padded to 60 bytes, 4 of frame check sequence, 12 of gap (1,024 bytes at 1,000 "
              "Mb/s: 8,384 ns); off: frames take no time"),
    SIM_FIELD(HostSpec, "trace_absent_config", Flag, traceAbsentConfig, false, "false",
              "trace configuration requests on locations without a function too"),
    SIM_FIELD(HostSpec, "adapter_lock_wait_ms", Count, adapterLockWaitMs, false, "10000",
              "the real time (milliseconds) a program waits at most for an adapter lock that another process holds, or "
              "the program's own wait when that is shorter; the virtual clock moves on by a tenth of the time waited"),
    SIM_FIELD(HostSpec, "request_cost_ns", Count, requestCostNs, false, "0",
              "the virtual time every driver request costs, in nanoseconds: a loop that polls without sleeping sees "
              "time pass and the clock's hooks and interval timer fire in it; 0: time moves only by waits"),
    SIM_OBJECT(HostSpec, "driver", driver, Global_DriverTable, "", "the kernel driver vkrlinux (below)"),
    SIM_OBJECT(HostSpec, "firmware", firmware, Global_FirmwareTable, "", "tables in physical memory (below)"),
    SIM_LIST(HostSpec, "devices", devices, DeviceSpec, Global_DeviceTable, kMaxDevices, "`[]`",
             "PCI functions (below), at most 64"),
    SIM_LIST(HostSpec, "physical_memory", physicalMemory, ByteRun, Global_PlacementTable, 256, "`[]`",
             "raw placements: `{\"address\": hex, \"bytes\": bytes}`, laid over the firmware's tables; anywhere but "
             "the DMA arena and the configuration window. A placement outside low memory makes its pages memory"),
    SIM_LIST(HostSpec, "events", events, EventSpec, Global_EventTable, 256, "`[]`",
             "timed events of the ports (below): each happens in the first wait of any process of the host (or, with "
             "`request_cost_ns`, any request) that passes its time, before the wait returns, with the trace line "
             "`event NS SLOT WHAT`; `simhost::ScheduleEvent` adds one at run time"),
    SIM_LIST(HostSpec, "cable", cable, CableSpec, Global_CableTable, kMaxDevices / 2, "`[]`",
             "cables `{\"a\": slot, \"b\": slot}` between two ports of the host (gigabit and 10-gigabit models): a "
             "frame one end sends arrives at the other, and a gigabit end's PHY negotiates with the PHY at the other "
             "end instead of the built-in partner (a forced end against a negotiating one links at the forced speed, "
             "the negotiating end at half duplex; forced ends link only at the same speed; forced 1,000 Mb/s never "
             "links); a port is at most on one cable"),
};
// The root of all tables: SpecFromJson, SpecToJson and KeyReference start here and reach the
// others through the sub pointers. A table has to be defined before the row that takes its
// address, which is why the innermost ones come first.
const RowTable Global_HostTable = Rows(Global_HostFields);

#undef SIM_FIELD
#undef SIM_OBJECT
#undef SIM_LIST

// Names a kind as the reader of the reference sees it, so several kinds share a word. The names
// show how the value is written and not how it is stored: Command is a uint32_t but reads "hex".
// The two-digit kind is named apart from the wider ones, and ParseHex also takes fewer digits,
// such as "0x6".
const char* KindText(const FieldRow& row) {
    switch (row.kind) {
    case FieldKind::Text:
    case FieldKind::Node:
    case FieldKind::CapKind:
    case FieldKind::Port:
        return "string";
    case FieldKind::Flag:
    case FieldKind::Choice:
        return "boolean";
    case FieldKind::Count:
    case FieldKind::Byte:
    case FieldKind::Errno:
    case FieldKind::Index:
        return "number";
    case FieldKind::Hex8:
        return "hex (2 digits)";
    case FieldKind::Hex16:
    case FieldKind::Hex32:
    case FieldKind::Hex64:
    case FieldKind::Command:
        return "hex";
    case FieldKind::Bytes:
        return "bytes";
    case FieldKind::Object:
        return "object";
    case FieldKind::Array:
        return "array";
    }
    // The switch has no default, which lets a compiler warn about an enumerator without a case.
    // This return only satisfies the paths the cases do not cover.
    return "";
}

// A cell of a Markdown table: a bar inside it is escaped.
std::string Cell(const char* text) {
    std::string cell;
    for (const char* c = text; *c != '\0'; c++) {
        // Meanings contain bars, as in "register 2 << 16 | register 3". Unescaped, such a bar
        // would end the cell and push the rest of the text into a column that does not exist.
        if (*c == '|') {
            cell += '\\';
        }
        cell += *c;
    }
    return cell;
}

// Appends the Markdown reference of one table and then, depth first, of the tables below it. The
// path is empty at the top and grows on the way down, as in "devices[]" and then
// "devices[].capabilities[]". The recursion ends because no table refers back to one above it.
void AppendReference(const RowTable& table, const std::string& path, std::string* out) {
    *out += (path.empty() ? std::string("Top level") : "`" + path + "`") + ":\n\n";
    *out += "| key | kind | default | meaning |\n|---|---|---|---|\n";
    for (size_t i = 0; i < table.count; i++) {
        const FieldRow& row = table.rows[i];
        *out += std::string("| `") + row.key + "` | " + KindText(row) + (row.required ? ", required" : "") + " | " +
                Cell(row.fallback) + " | " + Cell(row.meaning) + " |\n";
    }
    // A second pass over the rows, since the Markdown table must be complete before the heading of
    // a nested one follows. Recursing in the first loop would tear the parent's table apart.
    for (size_t i = 0; i < table.count; i++) {
        const FieldRow& row = table.rows[i];
        if (row.sub != nullptr) {
            *out += "\n";
            // Builds the nested heading: path "devices[]" with the key "peer" gives
            // "devices[].peer", and an array adds "[]". A table used by several rows is printed
            // once for each of them, under its own path.
            AppendReference(
                *row.sub, (path.empty() ? "" : path + ".") + row.key + (row.kind == FieldKind::Array ? "[]" : ""), out);
        }
    }
}

// The keys in table order, for the message about an unknown key, so that whoever mistyped one sees
// the right spelling at once.
std::string KnownKeys(const RowTable& table) {
    std::string keys;
    for (size_t i = 0; i < table.count; i++) {
        // The separator goes in front of each key but the first, which is recognized by the still
        // empty result.
        keys += keys.empty() ? "" : ", ";
        keys += table.rows[i].key;
    }
    return keys;
}

// The position the parser noted for the value. For an object or array it is the position of the
// whole value, which is why a message about a missing key points to the object.
std::string Where(const json::Value& v) {
    return "line " + std::to_string(v.line) + " column " + std::to_string(v.column);
}

bool Fail(std::string* error, const std::string& path, const json::Value& v, const std::string& what) {
    *error = "host.json: " + path + " (" + Where(v) + "): " + what;
    return false;
}

// Accepts "0x" or "0X" and then one to maxDigits hex digits, with no sign, blank or suffix. The
// lower length limit of 3 refuses a bare "0x". Callers pass at most 16 digits, so no digit is
// shifted out of the 64 bits. On failure *value is left as it was.
bool ParseHex(const std::string& text, unsigned maxDigits, u64* value) {
    if (text.size() < 3 || text.size() > 2 + maxDigits || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    u64 v = 0;
    // Each digit moves the earlier ones up by four bits: "0x105E" goes through 0x1, 0x10 and 0x105
    // to 0x105E. The loop starts at 2, behind the prefix.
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

// The same for an unsigned result, chosen by the type of the pointer. maxDigits must not exceed 8
// here or the cast would drop the upper digits; the callers pass 4, 2 or 1, and 32-bit fields go
// through the 64-bit version.
bool ParseHex(const std::string& text, unsigned maxDigits, unsigned* value) {
    u64 v = 0;
    if (!ParseHex(text, maxDigits, &v)) {
        return false;
    }
    *value = static_cast<unsigned>(v);
    return true;
}

// Returns 0-15, or -1 for a character that is no hex digit; ParseBytes relies on the negative
// value to tell the two apart.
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
    // Emptied first so that the text replaces what the field held, as a list does. When a bad pair
    // follows, the bytes before it remain in the vector; SpecFromJson then drops the whole record.
    bytes->clear();
    // The index moves by 1 over a blank and by 2 over a pair, so the loop header has no step.
    // Blanks may stand between pairs but not inside one: "00 11" gives two bytes and "0 0" is
    // refused. An empty string gives no bytes and succeeds.
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            i++;
            continue;
        }
        const int high = HexDigit(text[i]);
        // A lone digit at the end has no partner and counts as bad: in "001" the last 1 meets the
        // end of the text, low becomes -1 and the whole string is refused.
        const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        bytes->push_back(static_cast<u8>(high << 4 | low));
        i += 2;
    }
    return true;
}

// The place in this list is the enumerator's value: ReadField casts the index to DriverSpec::Node
// and WriteField uses the enumerator as the index. The order must follow the enum, or names would
// silently swap meanings.
const char* const Global_NodeNames[] = {"auto", "present", "absent"};
// Tied to the values of CapabilityKind by its order, in the same way as the node names above.
const char* const Global_CapabilityNames[] = {"pm", "msi", "msix", "pcie"};
// Pairs each name with its enumerator, so unlike the two lists above this one does not depend on
// the numeric values of PciePort.
struct PortName {
    const char* name;
    PciePort port;
};
// Searched by name when reading and by enumerator when writing, so one entry covers both
// directions. The message in ReadField spells the names out again and has to be extended along
// with this list.
const PortName Global_PortNames[] = {{"endpoint", PciePort::Endpoint},
                                     {"root_port", PciePort::RootPort},
                                     {"upstream_port", PciePort::UpstreamPort},
                                     {"downstream_port", PciePort::DownstreamPort}};

// Declared ahead because ReadField and ReadObject call each other: an object's members are fields,
// and a field may be an object or a list of objects.
bool ReadObject(const json::Value& v, const RowTable& table, void* record, const std::string& path, std::string* error);

// Checks one JSON value against the row's kind and stores it in the record. On failure it returns
// false with the error set, and members read earlier keep their new values. That does no harm as
// long as the record is a working copy, which it is in SpecFromJson.
bool ReadField(const FieldRow& row, const json::Value& v, void* record, const std::string& path, std::string* error) {
    void* field = row.member(record);
    // Tests the JSON type and reports a mismatch with both type names. Text, Flag, the number
    // kinds, the named choices and Array use it; the hex and byte kinds give one message for a
    // wrong type and a wrong format, since an example of the right form helps in both cases.
    auto expect = [&](json::Value::Kind kind) {
        if (v.kind == kind) {
            return true;
        }
        return Fail(error, path, v,
                    std::string("expected ") + json::KindName(kind) + ", found " + json::KindName(v.kind));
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
        // Checked before the cast, which could not keep a value outside the range: 4294967296 is
        // one more than a uint32_t holds. The narrower kinds below do the same with their own
        // limits.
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
        // -1 is the one negative value let through, as the mark for none. The upper limit is the
        // largest int. A field with a smaller range, such as an MDIO address, needs only its upper
        // limit checked in CheckSpec.
        if (v.number < -1 || v.number > 0x7FFFFFFF) {
            return Fail(error, path, v, "expected a number from -1 (none) up");
        }
        *static_cast<int*>(field) = static_cast<int>(v.number);
        return true;
    case FieldKind::Hex16:
    case FieldKind::Hex8:
    case FieldKind::Command: {
        // Hex16 and Command both take up to four digits, Hex8 up to two. They differ in the
        // member's width: Command goes into a uint32_t, because that member also has to hold kAuto
        // for a key that was not given.
        const bool wide = row.kind != FieldKind::Hex8;
        unsigned value = 0;
        // The JSON type is tested first, so the text is looked at only when there is one. A number
        // such as 4190 is refused even though it equals 0x105E; identifiers have to be written as
        // hex strings.
        if (v.kind != json::Value::String || !ParseHex(v.text, wide ? 4 : 2, &value)) {
            return Fail(error, path, v,
                        wide ? "expected a hex string like \"0x105E\"" : "expected a hex string like \"0x06\"");
        }
        // Each branch stores with the exact width of the member. The value already fits, since the
        // digit count limited it to 16 or 8 bits.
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
        // Both kinds parse into 64 bits and differ in the digits allowed, so the cast to uint32_t
        // below loses nothing: eight digits fill 32 bits exactly.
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
        // The bytes are written straight into the field while parsing. An empty string is accepted
        // and leaves an empty run.
        if (v.kind != json::Value::String || !ParseBytes(v.text, static_cast<std::vector<u8>*>(field))) {
            return Fail(error, path, v, "expected a string of hex digit pairs like \"52534420\"");
        }
        return true;
    case FieldKind::Node:
        if (!expect(json::Value::String)) {
            return false;
        }
        // The index of the matching name becomes the enumerator. The comparison is exact, so
        // "Auto" with a capital letter is refused.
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
        // No type test here: ReadObject makes its own and words the message for objects. Members
        // are read over the record as it stands, so keys not given keep the outer record's
        // defaults.
        return ReadObject(v, *row.sub, field, path, error);
    case FieldKind::Array:
        if (!expect(json::Value::Array)) {
            return false;
        }
        // Refused before anything is cleared or grown. For the BARs this also keeps the index
        // below 6, from where on element would answer nullptr.
        if (v.items.size() > row.limit) {
            return Fail(error, path, v, "at most " + std::to_string(row.limit) + " entries");
        }
        // A list given replaces the default one.
        row.clear(field);
        // The elements are made one by one with their default values and then filled, so each
        // entry starts from the defaults and not from the entry before it. The index goes into the
        // path, giving names like "devices[0]" in messages.
        for (size_t i = 0; i < v.items.size(); i++) {
            if (!ReadObject(v.items[i], *row.sub, row.element(field, i), path + "[" + std::to_string(i) + "]", error)) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// Declared ahead for the same reason as ReadObject: WriteField and WriteObject call each other for
// nested records.
json::Value WriteObject(const RowTable& table, void* record);

// false: the field keeps its default and is not written.
bool WriteField(const FieldRow& row, void* record, json::Value* out) {
    // The record is not const because the row's functions hand out plain pointers that the reader
    // writes through. Nothing is changed here, but a caller with a const record has to pass a
    // copy.
    void* field = row.member(record);
    // Room for the longest form: "0x", 16 digits and the terminator are 19 characters.
    char hex[24];
    switch (row.kind) {
    case FieldKind::Text:
        *out = json::Value::MakeString(*static_cast<std::string*>(field));
        return true;
    case FieldKind::Flag:
        *out = json::Value::MakeBool(*static_cast<bool*>(field));
        return true;
    case FieldKind::Choice: {
        // A value is made even for Auto, where it would say false, but the returned false makes
        // the caller drop it. The absent key then reads back as Auto, so the third state survives
        // the round trip.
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
        // For kAuto the text is cut to 16 bits and means nothing; the comparison in the return
        // keeps it out of the output. Writing it would turn "as the BARs decode" into a fixed
        // command value.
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
        // Written without leading zeros, so 0 becomes "0x0", which the reader's minimum of one
        // digit accepts. The cast fits the argument to the format on platforms where uint64_t is
        // an unsigned long.
        snprintf(hex, sizeof(hex), "0x%llX", static_cast<unsigned long long>(*static_cast<uint64_t*>(field)));
        *out = json::Value::MakeString(hex);
        return true;
    case FieldKind::Bytes: {
        // Pairs without blanks, in lower case: the bytes 0x00 and 0xAB become "00ab". The reader
        // takes both cases, so text and bytes survive a round trip even if the spelling differs
        // from the original document.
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
        // Runs on after a match, which is harmless because each enumerator stands in the list
        // once.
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
        // The row's own count, which for the BARs leaves out the empty ones at the end. Staying
        // below it also means that the element function of a vector does not grow the list while
        // it is being written.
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
    // An empty path stands for the document itself, which has no name to show, so the messages
    // here choose a wording for it.
    if (v.kind != json::Value::Object) {
        return Fail(error, path.empty() ? "the document" : path, v,
                    std::string("expected an object, found ") + json::KindName(v.kind));
    }
    // The keys met in this object, kept for the check of the required ones after the loop.
    std::set<std::string> seen;
    for (const auto& [key, value] : v.members) {
        // A member of the top level is shown in quotes, as "cpus"; deeper ones are shown with
        // their path, as devices[0].slot.
        const std::string memberPath = path.empty() ? "\"" + key + "\"" : path + "." + key;
        const FieldRow* row = nullptr;
        // A plain search, as the tables are short. It does not stop at the first match, so a key
        // entered twice in a table would be served by its last row; keys have to be unique within
        // a table.
        for (size_t i = 0; i < table.count; i++) {
            if (key == table.rows[i].key) {
                row = &table.rows[i];
            }
        }
        // The position given is that of the key and not of its value, as the key is what was
        // mistyped. The message ends with the keys this object does know.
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
        // The first error ends the reading, so one problem is reported at a time, in the order of
        // the document.
        if (!ReadField(*row, value, record, fieldPath, error)) {
            return false;
        }
        seen.insert(key);
    }
    // Done after all members were read, because the order of keys in the document is free. The
    // message carries the object's position, there being no value to point to.
    for (size_t i = 0; i < table.count; i++) {
        if (table.rows[i].required && seen.count(table.rows[i].key) == 0) {
            return Fail(error, path.empty() ? "the top level" : path, v,
                        std::string("the key \"") + table.rows[i].key + "\" is missing");
        }
    }
    return true;
}

// Writes a key for every row whose WriteField answers true, defaults included. The result thus
// shows the complete record, and a later change of a default does not alter a host that was
// written out before. What is left out are the automatic states of Choice and Command.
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

// A list of allowed characters, so the name holds no slash of either kind and no blank and stays
// one entry in the host's directory. Dots are allowed, which is why "." and ".." are refused by
// name: "nvm_0.bin" passes, "../nvm.bin" does not.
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

// Hex without leading zeros, for messages: 0x20000 appears as it would be typed in the document.
std::string HexText(u64 value) {
    char text[24];
    snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Taking 1 away flips the lowest set bit and all below it, so nothing is left in common when there
// was one bit: 64 & 63 is 0, while 96 & 95 is 64. Zero has to be excluded, because it would pass
// the test.
bool PowerOfTwo(u64 value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The configuration space a device asks for.
bool CheckConfiguration(const DeviceSpec& d, const std::string& at, std::string* error) {
    // The prefix comes from CheckSpec and already ends in a dot, as in "devices[2].", so the texts
    // below start with the key's name.
    auto fail = [&](const std::string& what) {
        *error = "host.json: " + at + what;
        return false;
    };
    u16 segment = 0;
    u8 bus = 0, device = 0, function = 0;
    // The result is not looked at, because CheckSpec has refused a malformed slot before it calls
    // this function. That order has to stay.
    ParseSlot(d.slot, &segment, &bus, &device, &function);
    // ParseSlot takes four hex digits of segment, but the packed location that SlotText prints has
    // 8 bits for it.
    if (segment > 0xFF) {
        return fail("slot \"" + d.slot + "\": the segment is at most 00FF (one byte of a device location)");
    }
    // The key is read as up to eight digits, while the class code of a PCI function has three
    // bytes: base class, subclass and programming interface.
    if (d.classCode > 0xFFFFFF) {
        return fail("class " + HexText(d.classCode) + " is more than 3 bytes");
    }
    if (d.command != kAuto && d.command > 0xFFFF) {
        return fail("command " + HexText(d.command) + " is more than 16 bits");
    }
    const bool bridge = IsBridgeClass(d.classCode);
    // A type 1 header has two base address registers, the other one six. The loop below must not
    // go further, since what follows them in a bridge are bus numbers and windows.
    const u32 barCount = bridge ? 2 : 6;
    for (u32 b = 0; b < barCount; b++) {
        const BarSpec& bar = d.bars[b];
        const std::string which = "bars[" + std::to_string(b) + "] ";
        // An entry of zeros is a register that is not implemented, so there is nothing to check.
        if (bar.value == 0 && bar.size == 0) {
            continue;
        }
        const bool io = (bar.value & 1) != 0;
        // Bits 2:1 equal to 2 mark a 64-bit memory BAR. With value 0xE000000C bit 0 is clear and
        // (0xC >> 1) & 3 is 2, so the next entry holds the upper half. The last register has no
        // successor and is taken as a 32-bit one.
        const bool wide = !io && ((bar.value >> 1) & 3) == 2 && b + 1 < barCount;
        // The type bits are masked off: two for I/O, four for memory. 0xE000000C leaves
        // 0xE0000000, and with 1 in the next entry the base becomes 0x1E0000000.
        u64 base = io ? (bar.value & ~0x3u) : (bar.value & ~0xFu);
        if (wide) {
            base |= static_cast<u64>(d.bars[b + 1].value) << 32;
        }
        if (bar.size != 0) {
            // An I/O window is 4 to 256 bytes and a memory window 16 bytes to 1 TB, the smallest
            // sizes being what the type bits leave. 0x20000 passes and 0x30000 does not, having
            // two bits set.
            if (!PowerOfTwo(bar.size) || bar.size < (io ? 4u : 16u) || bar.size > (io ? 256u : (1ull << 40))) {
                return fail(which + "size " + HexText(bar.size) +
                            (io ? " is not a power of two from 4 to 256 (I/O)"
                                : " is not a power of two from 16 bytes to 1 TB"));
            }
            // For a power of two, size - 1 masks the address bits inside the window, and these
            // must be clear. Base 0xFEB10000 with size 0x20000 leaves 0x10000 and is refused;
            // 0xFEB20000 leaves 0.
            if ((base & (bar.size - 1)) != 0) {
                return fail(which + "base " + HexText(base) + " is not aligned to its size " + HexText(bar.size));
            }
            // The sum is formed in 64 bits, so a window that ends exactly at 4 GB is recognized as
            // fitting: 0xFFFE0000 + 0x20000 is 0x100000000, which is not above the limit.
            if (!wide && !io && base + bar.size > (1ull << 32)) {
                return fail(which + "a 32-bit window ends above 4 GB");
            }
            if (io && base + bar.size > 0x10000) {
                return fail(which + "an I/O window ends above port 0xFFFF");
            }
        }
        // The entry after a 64-bit BAR is address bits and not a register of its own. Without the
        // extra step an upper half of 1 would be judged as an I/O BAR.
        if (wide) {
            b++;  // the upper half
        }
    }
    CapabilityLayout layout;
    std::string why;
    // Run here for its verdict. The layout it produces is dropped; the reason it gives for a
    // failure goes into the message.
    if (!LayOutCapabilities(d, &layout, &why)) {
        return fail("capabilities: " + why);
    }
    // Counted over the whole list and judged after the loop, since each capability taken alone may
    // be correct.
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
        // The offsets are 8-aligned because the table and pending-bit registers keep the BAR index
        // in their low three bits. An offset with one of these bits set would change the BAR
        // number.
        if (c.kind == CapabilityKind::MsiX && (c.tableSize < 1 || c.tableSize > 2048 || c.tableBar > 5 ||
                                               c.pbaBar > 5 || (c.tableOffset & 7) != 0 || (c.pbaOffset & 7) != 0)) {
            return fail("an MSI-X capability has 1 to 2048 entries, BARs 0 to 5 and 8-aligned offsets");
        }
    }
    if (pcie > 1) {
        return fail("capabilities: one PCI Express capability at most");
    }
    // The version has four bits in the extended capability header, between the 16-bit identifier
    // and the 12-bit pointer to the next one.
    for (const ExtendedCapabilitySpec& e : d.extendedCapabilities) {
        if (e.version > 15) {
            return fail("an extended capability's version is 0 to 15");
        }
    }
    for (const ByteRun& run : d.configBytes) {
        // Written with a subtraction so that a large 64-bit address cannot wrap around: the first
        // test makes sure that kConfigSize - address is not negative. Four bytes at 0xFFE are
        // refused because only 2 remain.
        if (run.address >= kConfigSize || run.bytes.size() > kConfigSize - run.address) {
            return fail("config_bytes at " + HexText(run.address) + " run past the 4096-byte space");
        }
    }
    if (d.hotPlugSlot.present && !bridge) {
        return fail("hot_plug_slot belongs to a bridge (class 0x0604xx)");
    }
    // The physical slot number has 13 bits in the slot capabilities register, so 0x1FFF is the
    // largest.
    if (d.hotPlugSlot.number > 0x1FFF) {
        return fail("hot_plug_slot.number is from 0 to 8191");
    }
    // A subordinate bus of 0 means that it was not given and follows the secondary one, so it is
    // exempt. Otherwise the range from secondary to subordinate must not run backwards.
    if (bridge && d.subordinateBus != 0 && d.subordinateBus < d.secondaryBus) {
        return fail("subordinate_bus is below secondary_bus");
    }
    // The 4096-byte space has 1024 dwords, so the dword index ends at 1023 and the byte index at
    // 4095. -1 switches the failure off.
    if (d.failConfigDword < -1 || d.failConfigDword > 1023 || d.failConfigByte < -1 || d.failConfigByte > 4095) {
        return fail("fail_config_dword is -1 or 0 to 1023, fail_config_byte -1 or 0 to 4095");
    }
    // No model was found for the device's model key, so the message lists the names that are
    // known. Checks placed after this function can count on a model being there.
    if (FindDeviceModel(d) == nullptr) {
        std::string names;
        for (const std::string& n : DeviceModelNames()) {
            names += (names.empty() ? "" : ", ") + n;
        }
        return fail("model \"" + d.model + "\" is not known; models: " + names);
    }
    // Registers are reached through the first memory BAR, so one must exist. A BAR counts when it
    // is in use and bit 0 of its value is clear; a device with I/O BARs alone is refused.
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
    // Both tables are found through the ACPI root table. Without it they would have no entry
    // pointing to them, so asking for them alone is an error and not silently ignored.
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
        // Checks only the form of the two boot NIC slots; the parsed parts are not used. An empty
        // text is allowed and means no NIC. The devices are not searched, so a slot without a
        // function passes here.
        for (const std::string* nic : {&f.ibftNic1, &f.ibftNic2}) {
            if (!nic->empty() && !ParseSlot(*nic, &segment, &bus, &device, &function)) {
                return fail("firmware.ibft_nic \"" + *nic + "\" is not SSSS:BB:DD.F");
            }
        }
    }
    if (setup.mcfgWindow != 0) {
        const u64 w = setup.mcfgWindow;
        // Two ranges overlap when each starts before the other ends, which is what the pairs of
        // comparisons test. A window that ends exactly where the DMA arena begins does not overlap
        // it. The firmware's area counts only with acpi, since it becomes memory only then.
        if ((w & ((1ull << 20) - 1)) != 0 || w + kMcfgWindowSize > (1ull << 52) || w < kLowMemorySize ||
            (w < kDmaPhysicalBase + kDmaArenaSize && kDmaPhysicalBase < w + kMcfgWindowSize) ||
            (f.acpi && w < kFirmwareHighBase + kFirmwareHighSize && kFirmwareHighBase < w + kMcfgWindowSize)) {
            return fail("mcfg_window " + HexText(w) +
                        " is not a 1 MB-aligned window of 256 MB clear of low memory, the DMA arena and the firmware");
        }
    }
    // A trial run of the memory layout into a record that is thrown away, so that conflicts
    // between placements, tables and windows show up while the document is being checked.
    // BuildFunctions works on devices that have passed their own checks by now, which is why
    // CheckSpec calls this function last.
    SimStateRecord scratch;
    memset(&scratch, 0, sizeof(scratch));
    std::string why;
    if (!LayOutMemory(setup, BuildFunctions(setup), &scratch, &why)) {
        return fail(why);
    }
    return true;
}

// A port whose model has a link that events can change.
bool HasLink(const DeviceSpec& d) {
    // Models are compared by address, as each is one global object. Devices without a known model
    // yield a null pointer and so count as having no link.
    const DeviceModel* model = FindDeviceModel(d);
    return model == &Global_GigabitModel || model == &Global_TengigModel;
}

// Answers whether the key names a knob of the port's model. Anything that is not the gigabit model
// is taken for the 10-gigabit one, so it may be asked only about a port for which HasLink is true.
bool KnobOfModel(const DeviceSpec& d, const std::string& key) {
    bool known = false;
// Each knob of the list becomes one statement that compares the key with its name. As the list is
// the one that makes the fault tables' rows, a knob that can be set in the document can also be
// changed by an event.
#define SIM_KNOB_KNOWN(member, name, kind, value, meaning) known = known || key == name;
    if (FindDeviceModel(d) == &Global_GigabitModel) {
        SIMHOST_GIGABIT_KNOBS(SIM_KNOB_KNOWN)
    } else {
        SIMHOST_TENGIG_KNOBS(SIM_KNOB_KNOWN)
    }
#undef SIM_KNOB_KNOWN
    return known;
}

// What the tables cannot say: formats, limits and names that must be unique.
bool CheckSpec(const HostSpec& setup, std::string* error) {
    // These checks work on the finished record and no longer on the JSON, so their messages name
    // the key but give no line or column. The first problem found ends the check.
    auto fail = [&](const std::string& what) {
        *error = "host.json: " + what;
        return false;
    };
    // The fields of uname on Linux hold 64 characters and a terminator.
    if (setup.machine.size() > 64 || setup.release.size() > 64) {
        return fail("machine and release are at most 64 characters (the fields of uname)");
    }
    // The range is tested before the bit test, so zero does not reach it. 4096 & 4095 is 0 and
    // passes; 6000 & 5999 is not 0 and is refused.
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
    // The name becomes one column of a line in /proc/devices, where a blank would split it in two
    // and an empty name would leave the column out.
    if (setup.driver.procDevicesName.empty() || setup.driver.procDevicesName.size() > 31 ||
        setup.driver.procDevicesName.find_first_of(" \t\n") != std::string::npos) {
        return fail("driver.proc_devices_name is one word of 1 to 31 characters");
    }
    if (setup.devices.size() > kMaxDevices) {
        return fail("at most " + std::to_string(kMaxDevices) + " devices");
    }
    // The slots are also needed after the loop, to look up the ends of the cables.
    std::set<std::string> slots;
    std::set<std::string> interfaces;
    for (size_t i = 0; i < setup.devices.size(); i++) {
        const DeviceSpec& d = setup.devices[i];
        const std::string at = "devices[" + std::to_string(i) + "].";
        u16 segment;
        u8 bus, device, function;
        // Stands first because CheckConfiguration parses the slot again without testing the
        // result.
        if (!ParseSlot(d.slot, &segment, &bus, &device, &function)) {
            return fail(at + "slot \"" + d.slot + "\" is not SSSS:BB:DD.F (hex; device up to 1F, function up to 7)");
        }
        // Inserting returns false in its second part when the text was there before, so one call
        // both tests and records.
        if (!slots.insert(d.slot).second) {
            return fail(at + "slot \"" + d.slot + "\" is named twice");
        }
        // The image is a file in the host's own directory, so a path is not accepted. An empty
        // name means no image and skips the test.
        if (!d.eeprom.empty() && !IsFileName(d.eeprom)) {
            return fail(at + "eeprom \"" + d.eeprom + "\" must be a plain file name inside the host");
        }
        if (!d.flash.empty() && !IsFileName(d.flash)) {
            return fail(at + "flash \"" + d.flash + "\" must be a plain file name inside the host");
        }
        // The limits that hold for any part come first. The tests that follow narrow them by
        // model, and only when the device names an image.
        if (d.eepromWords < 1 || d.eepromWords > 0x10000) {
            return fail(at + "eeprom_words is from 1 to 65536");
        }
        if (FindDeviceModel(d) == &Global_GigabitModel && !d.eeprom.empty() &&
            (d.eepromWords < 64 || (d.eepromWords & (d.eepromWords - 1)) != 0)) {
            return fail(at + "eeprom_words of a gigabit controller's part is a power of two from 64 to 65536");
        }
        // The upper limit is half of the general one, and a Microwire part is ruled out by name.
        // An empty eeprom_kind passes, since it leaves the choice to the model.
        if (FindDeviceModel(d) == &Global_TengigModel && !d.eeprom.empty() &&
            (d.eepromWords < 64 || d.eepromWords > 32768 || (d.eepromWords & (d.eepromWords - 1)) != 0 ||
             d.eepromKind == "microwire")) {
            return fail(at +
                        "the 10-gigabit controller's EEPROM is an SPI part of a power of two from 64 to 32768 words");
        }
        if (!d.bus.empty() && d.bus != "pci" && d.bus != "pci66" && d.bus != "pcix66" && d.bus != "pcix100" &&
            d.bus != "pcix133") {
            return fail(at + "bus \"" + d.bus + "\" is \"pci\", \"pci66\", \"pcix66\", \"pcix100\" or \"pcix133\"");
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
            // The key counts words and a run counts bytes, hence the factor 2, in 64 bits so that
            // the product keeps its value. With 256 words the image has 512 bytes: two bytes at
            // 0x1FE end exactly at 512 and pass, three do not. Runs without an image name are
            // refused, as there is nothing to lay them into.
            if (d.eeprom.empty() || run.address + run.bytes.size() > 2ull * d.eepromWords) {
                return fail(at + "eeprom_bytes lie inside the image of eeprom_words words (and need eeprom)");
            }
        }
        if (FindDeviceModel(d) == &Global_SenaModel && !d.eeprom.empty() && d.eepromWords != 64 &&
            d.eepromWords != 256) {
            return fail(at + "eeprom_words of a 10/100 controller's part is 64 or 256");
        }
        if (FindDeviceModel(d) == &Global_DoroModel && !d.eeprom.empty() && d.eepromWords != 64) {
            return fail(at + "eeprom_words of a 10-gigabit controller's part is 64");
        }
        // 0x800 is 2 KB, the smallest window an expansion ROM register can decode, because its
        // address bits begin at bit 11.
        if (d.expansionRomSize != 0 &&
            (d.expansionRomSize < 0x800 || (d.expansionRomSize & (d.expansionRomSize - 1)) != 0)) {
            return fail(at + "expansion_rom_size is 0 or a power of two from 0x800");
        }
        if (!d.peskPhy.empty() && d.peskPhy != "none" && d.peskPhy != "10g" && d.peskPhy != "1g") {
            return fail(at + "pesk_phy \"" + d.peskPhy + "\" is \"none\", \"10g\" or \"1g\"");
        }
        // Only the upper limit is tested, here and for the two addresses below: the Index kind has
        // already refused anything under -1.
        if (d.peskPhyAddress > 31) {
            return fail(at + "pesk_phy_address is an MDIO address from 0 to 31, or -1");
        }
        if (d.phyAddress > 31) {
            return fail(at + "phy_address is an MDIO address from 0 to 31, or -1");
        }
        if (d.phyI2cAddress > 7) {
            return fail(at + "phy_i2c_address is an I2C address from 0 to 7, or -1");
        }
        if (!d.linkMode.empty() && d.linkMode != "copper" && d.linkMode != "kx" && d.linkMode != "sgmii" &&
            d.linkMode != "serdes") {
            return fail(at + "link_mode \"" + d.linkMode + "\" is \"copper\", \"kx\", \"sgmii\" or \"serdes\"");
        }
        if (!d.linkPartner.empty() && d.linkPartner != "negotiating" && d.linkPartner != "forced" &&
            d.linkPartner != "none") {
            return fail(at + "link_partner \"" + d.linkPartner + "\" is \"negotiating\", \"forced\" or \"none\"");
        }
        // Registers are 4 bytes wide, so an offset such as 0x0F02 would fall inside one. 0x1FFFC
        // is the highest offset accepted.
        for (const RegisterValue& r : d.registerPowerUp) {
            if (r.offset % 4 != 0 || r.offset >= 0x20000) {
                return fail(at + "register_power_up offsets are dword offsets below 0x20000");
            }
        }
        for (const FrameFaultSpec& f : d.frameFaults) {
            bool known = false;
// Each kind in the list becomes one comparison, so a kind added to knobs.h is accepted here and
// described in the reference without a change in this file.
#define SIM_FRAME_FAULT_KNOWN(kind, name, meaning) known = known || f.fault == name;
            SIMHOST_FRAME_FAULTS(SIM_FRAME_FAULT_KNOWN)
#undef SIM_FRAME_FAULT_KNOWN
            if (!known) {
                return fail(at + "frame_faults: \"" + f.fault + "\" is no frame fault");
            }
        }
        // The lower half of the value must be clear: 0x00010000 passes, 0x00010001 does not.
        if ((d.gigabitFaults.firmwareSyncBits & 0xFFFFu) != 0) {
            return fail(at + "gigabit_faults.firmware_sync_bits are the firmware's: bits 16-31 only");
        }
        if (d.flashBytes < 1 || d.flashBytes > (64u << 20)) {
            return fail(at + "flash_bytes is from 1 to 67108864");
        }
        // The counterpart of the EEPROM runs, with both sides in bytes. As flash_bytes defaults to
        // 65536, content beyond that needs the key to be set.
        for (const ByteRun& run : d.flashContent) {
            if (d.flash.empty() || run.address + run.bytes.size() > d.flashBytes) {
                return fail(at + "flash_content lies inside the image of flash_bytes bytes (and needs flash)");
            }
        }
        if (d.busInfo.size() > 31) {
            return fail(at + "bus_info is at most 31 characters");
        }
        if (!d.interface.empty()) {
            // The comparison is >= because the size includes the terminator, which leaves 15
            // characters for the name. A blank, slash or colon would break the files and tools in
            // which the name is one field.
            if (d.interface.size() >= kInterfaceNameSize || d.interface.find_first_of(" \t/:") != std::string::npos) {
                return fail(at + "interface \"" + d.interface + "\" is not an interface name (at most 15 characters)");
            }
            if (!interfaces.insert(d.interface).second) {
                return fail(at + "interface \"" + d.interface + "\" is named twice");
            }
        }
        // Passes the error through as it is, because the function has already put the device's
        // name in front.
        if (!CheckConfiguration(d, at, error)) {
            return false;
        }
        // Placed after CheckConfiguration, so that an unknown model is reported as such and not as
        // a port without a link.
        if (!d.linkFlaps.empty() && !HasLink(d)) {
            return fail(at + "link_flaps need a gigabit or 10-gigabit port");
        }
    }
    // Counted over all events and not per port, since the limit is for the host as a whole.
    u32 frames = 0;
    for (size_t i = 0; i < setup.events.size(); i++) {
        const EventSpec& e = setup.events[i];
        const std::string at = "events[" + std::to_string(i) + "]: ";
        const DeviceSpec* port = nullptr;
        for (const DeviceSpec& d : setup.devices) {
            // Keeps the match and goes on to the end; as slots are unique there is at most one. No
            // match leaves the pointer null, and the test below looks at that before it asks for
            // the link.
            port = d.slot == e.slot ? &d : port;
        }
        if (port == nullptr || !HasLink(*port)) {
            return fail(at + "slot \"" + e.slot + "\" is no gigabit or 10-gigabit port of the host");
        }
        const u32 kind = EventKindOf(e.what);
        if (kind == kEventNone) {
            return fail(at + "\"" + e.what + "\" is no event");
        }
        // The order of the conditions matters: the counter moves only for an inject event whose
        // frame has an allowed size. The first frame above kEventFrames raises it past the limit
        // and is refused.
        if (kind == kEventInject && (e.bytes.size() > kEventFrameBytes || ++frames > kEventFrames)) {
            return fail(at + "inject: at most " + std::to_string(kEventFrames) + " frames of at most " +
                        std::to_string(kEventFrameBytes) + " bytes");
        }
        // The name is looked up in the knobs of the model behind the event's slot, so a gigabit
        // knob named for a 10-gigabit port is refused unless both lists have it. HasLink was
        // tested above, as KnobOfModel requires.
        if (kind == kEventKnob && !KnobOfModel(*port, e.knob)) {
            return fail(at + "knob \"" + e.knob + "\" is no knob of the port's model");
        }
    }
    for (size_t i = 0; i < setup.devices.size(); i++) {
        const PeerSpec& p = setup.devices[i].peer;
        // The empty text is the first entry, so a device without a peer passes the same search.
        static const char* const kModes[] = {"",
                                             "responder",
                                             "silent",
                                             "ber_receiver",
                                             "smart_ber_receiver",
                                             "ber_transmitter",
                                             "smart_ber_transmitter",
                                             "bridge"};
        if (std::find(std::begin(kModes), std::end(kModes), p.mode) == std::end(kModes)) {
            return fail("devices[" + std::to_string(i) + "].peer.mode \"" + p.mode +
                        "\" is none of \"responder\", \"silent\", \"ber_receiver\", \"smart_ber_receiver\", "
                        "\"ber_transmitter\", \"smart_ber_transmitter\", \"bridge\"");
        }
        // The period is the time from one frame to the next; with 0 the frames would follow each
        // other without the clock moving on.
        if (p.mode == "bridge" && p.periodMs == 0) {
            return fail("devices[" + std::to_string(i) + "].peer.period_ms of a bridge is at least 1");
        }
    }
    // The ports that are taken. Those with a peer go in first, because the peer sits at the far
    // end of the port's cable; a cable naming such a port then fails the same test as a second
    // cable would.
    std::set<std::string> cabled;
    for (const DeviceSpec& d : setup.devices) {
        if (!d.peer.mode.empty()) {
            cabled.insert(d.slot);
        }
    }
    for (size_t i = 0; i < setup.cable.size(); i++) {
        const CableSpec& c = setup.cable[i];
        const std::string at = "cable[" + std::to_string(i) + "]: ";
        // Both ends must be slots of devices listed in the document, and a port cannot be cabled
        // to itself. Tested before the insertion below, so the set holds only real ports.
        if (slots.count(c.a) == 0 || slots.count(c.b) == 0 || c.a == c.b) {
            return fail(at + "a cable joins two ports of devices");
        }
        // Both ends are entered as they are tested. With cables from port 1 to port 2 and from
        // port 2 to port 3, the second one fails because port 2 is already in the set.
        if (!cabled.insert(c.a).second || !cabled.insert(c.b).second) {
            return fail(at + "a port is on one cable at most");
        }
    }
    // Comes last because it builds the functions and lays out the memory, which needs devices that
    // have passed the checks above.
    return CheckMachine(setup, error);
}

}  // namespace

// Takes the fixed form of 12 characters, as in "0000:01:00.1", with separators at 4, 7 and 10.
// Short forms such as "01:00.1" are refused. The four results are written only when everything
// fits, so on failure they keep what they held.
bool ParseSlot(const std::string& slot, u16* segment, u8* bus, u8* device, u8* function) {
    if (slot.size() != 12 || slot[4] != ':' || slot[7] != ':' || slot[10] != '.') {
        return false;
    }
    unsigned s = 0, b = 0, d = 0, f = 0;
    // The parts are given a "0x" in front so that ParseHex can judge them. Digits of both cases
    // are accepted.
    if (!ParseHex("0x" + slot.substr(0, 4), 4, &s) || !ParseHex("0x" + slot.substr(5, 2), 2, &b) ||
        !ParseHex("0x" + slot.substr(8, 2), 2, &d) || !ParseHex("0x" + slot.substr(11, 1), 1, &f)) {
        return false;
    }
    // A PCI device number has 5 bits and a function number 3, but two hex digits and one hex digit
    // can say more: "20" as device or "8" as function passes ParseHex and stops here.
    if (d > 0x1F || f > 7) {
        return false;
    }
    *segment = static_cast<u16>(s);
    *bus = static_cast<u8>(b);
    *device = static_cast<u8>(d);
    *function = static_cast<u8>(f);
    return true;
}

// Parses, reads by the tables and checks, in that order, since each step relies on the one before.
// The result is assigned only at the end, so on failure *setup is unchanged and *error says why.
bool SpecFromJson(const std::string& text, HostSpec* setup, std::string* error) {
    json::Value root;
    std::string parseError;
    if (!json::Parse(text, &root, &parseError)) {
        *error = "host.json: " + parseError;
        return false;
    }
    // Starts with all defaults; a key that the document leaves out keeps the value it has here.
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

// Walks the same tables as the reader, so the reference lists exactly the keys that are accepted.
std::string KeyReference() {
    std::string out;
    AppendReference(Global_HostTable, "", &out);
    return out;
}

std::string SpecToJson(const HostSpec& setup) {
    // The tables' functions need a record that is not const, so the writer works on a copy.
    HostSpec copy = setup;
    return json::Write(WriteObject(Global_HostTable, &copy));
}

// Unpacks a location with the segment in bits 24-31, the function in 13-15, the device in 8-12 and
// the bus in 0-7. 0x00002301 is bus 1, device 3, function 1 and gives "0000:01:03.1". The digits
// come out in lower case, which matters when the text is compared with a slot from the document.
std::string SlotText(u32 word) {
    char text[16];
    snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", word >> 24, word & 0xFF, (word >> 8) & 0x1F, (word >> 13) & 0x7);
    return text;
}

namespace {

// FNV-1a over the file's bytes: any edit, even of spacing, is a change.
u64 TextDigest(const std::string& text) {
    u64 digest = 0xCBF29CE484222325ull;
    // The characters are taken as unsigned, so a byte above 0x7F enters as 128-255 and not as a
    // negative number that would disturb the upper bits. The product wraps at 64 bits, as the hash
    // intends. An empty text gives the starting value.
    for (unsigned char c : text) {
        digest = (digest ^ c) * 0x100000001B3ull;
    }
    return digest;
}

bool ReadHostJson(const std::string& dir, std::string* text, std::string* error) {
    const std::string path = dir + "/host.json";
    // Binary mode keeps line ends as they are in the file, so the digest is taken over the bytes
    // on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::stringstream read;
    // Copies the whole file at once. For an empty file nothing is inserted and the text stays
    // empty; reading still succeeds, and it is left to the parser to judge the empty document.
    read << in.rdbuf();
    *text = read.str();
    return true;
}

}  // namespace

// Digest and record come from one reading of the file, so they belong together even if the file is
// changed right afterwards. The digest is optional and may be null.
bool LoadSpec(const std::string& dir, HostSpec* setup, std::string* error, u64* digest) {
    std::string text;
    if (!ReadHostJson(dir, &text, error)) {
        return false;
    }
    // Set before the text is parsed, so a caller that passed a pointer gets the digest of a
    // document that is then refused, too.
    if (digest != nullptr) {
        *digest = TextDigest(text);
    }
    return SpecFromJson(text, setup, error);
}

// Only words the message; the file is not looked at here. The command it shows takes the
// directory's own host.json as the source for making the host again.
std::string HostJsonChanged(const std::string& dir) {
    return dir + "/host.json changed after the host was made from it; remake the host from it with: simhost init " +
           dir + " --from " + dir + "/host.json";
}

}  // namespace simhost
