// Device models: what answers a function's register windows.
//
// Each function of the host has one model, chosen by vendor and device (the
// table in devmodel.cpp) or by the device's "model" key, plain 32-bit
// storage over every BAR when no model claims it. A model is shaped like a
// small hardware model: one state record, one read and one write function
// switching on the register offset, the access sizes it takes declared once.
//
// The state record lives in the host's shared memory (memory.bin), so that
// every process of the host, 32-bit or 64-bit, sees the same registers: it
// has fixed-width fields only, no pointers, its padding spelled out. Work
// that takes time on the hardware completes on the virtual clock: keep the
// completion time in the record and let the status read compare it with
// NowNs(), so that no process has to be running when it "happens".
//
// The framework checks before a model is called that the function is
// present and powered, that its command register decodes the access (memory
// or I/O enable) and that the access lies inside the window; accesses the
// model does not take (a width missing from accessWidths, a misaligned
// offset) read all ones and are dropped, with a trace line.
#pragma once

#include "hostimpl.h"
#include "simhost/chips/chipbase.h"

namespace simhost {

struct ModelContext;

struct DeviceModel {
    const char* name;
    // Bytes of the state record for the function (at most 16 MB).
    u32 (*stateSize)(const DeviceSpec& setup, const FunctionInfo& info);
    // Power-on and every reset that returns the registers to their
    // defaults: fills the record (it starts zeroed when the host is made).
    void (*reset)(ModelContext& m);
    // Register access. bar: the BAR index (the lower register of a 64-bit
    // pair); offset: from the window's start; width 1, 2 or 4. A read
    // returns the value in its low bits.
    u32 (*read)(ModelContext& m, u32 bar, u64 offset, u32 width);
    void (*write)(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value);
    // A read without side effects for tests and `simhost show`; nullptr:
    // read is free of side effects.
    u32 (*peek)(ModelContext& m, u32 bar, u64 offset, u32 width);
    u32 accessWidths;  // bit set per width it takes: 1 << 1, 1 << 2, 1 << 4
    bool alignedOnly;  // the offset must be a multiple of the width
    // A model of a PF with virtual functions (an SR-IOV capability): VF vf
    // comes into being (VF enable set, or NumVFs raised) with its registers
    // at their defaults. Its windows reach read, write and peek as bars
    // kVfBar + 2 * vf and kVfBar + 2 * vf + 1 (hostimpl.h). nullptr: the
    // model has none, and VF windows read all ones.
    void (*vfPowerOn)(ModelContext& m, u32 vf);
};

// What a model sees of its function and of the host, for one call.
struct ModelContext {
    Machine& machine;
    u32 device;  // the function's index in the host
    const DeviceSpec& setup;
    const FunctionInfo& info;
    u8* state;  // the record, stateSize bytes in shared memory
    u32 stateSize;

    template <typename RECORD>
    RECORD& State() {
        static_assert(sizeof(RECORD) > 0, "a state record");
        return *reinterpret_cast<RECORD*>(state);
    }
    // Virtual time of the host, in nanoseconds.
    u64 NowNs() const;
    // A frame's time on the medium: the host's clock moves on by it when
    // the host has wire time on.
    void ElapseWireTime(u64 ns);
    // The function's interrupt: flags every kernel context registered for it.
    int RaiseInterrupt();
    // The function's live configuration space (raw bytes).
    u8* Config();
    // Size of a BAR's window, 0 when the BAR is not implemented.
    u64 BarSize(u32 bar) const { return bar < 6 ? info.barSize[bar] : 0; }
    // The host directory (chip images named by the setup live there).
    const std::string& HostDir() const { return machine.dir; }
    // Bus-master access: the function reads or writes host memory by
    // physical address, as its DMA engine does. False, with nothing moved,
    // when bus mastering is off in its command register (bit 2) or the
    // range is not all host memory (a DMA block, low memory); the model
    // then behaves as its hardware does on a failed master cycle. A refused
    // cycle counts with the driver's refused addresses and is traced.
    bool DmaRead(u64 physical, void* out, u32 length);
    bool DmaWrite(u64 physical, const void* data, u32 length);
    // A trace line from the model (not while the host is being made).
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A part the driver clocks by hand on the function's pins is selected
    // (or no longer) after this access. While it is, the process's register
    // reads of the function, its writes that move the pins and its delays
    // leave no trace line: the part's line for the command stands for the
    // toggles, which would otherwise make a trace of megabytes for a few
    // hundred words.
    void PinsSelected(bool selected);
    // This access only moves data through a chip's window: the chip's own
    // lines (a byte programmed, a write dropped) record what it changed,
    // the request leaves none.
    void ChipData() { machine.chipData = true; }
};

// The chip knobs, one table for every model's parts: a part's knobs as the
// setup gives them, and an EEPROM part's (owner's image, by default the
// function's own) with the first word that no longer changes, which is the
// part's: any function naming the same image may set it.
chips::ChipFaults ChipFaultsOf(const ChipFaultSpec& setup);
chips::ChipFaults EepromFaultsOf(const ModelContext& m);
chips::ChipFaults EepromFaultsOf(const ModelContext& m, const DeviceSpec& owner);

// One row of the model table: vendor and device it claims.
struct DeviceModelRow {
    u16 vendor;
    u16 device;
    const DeviceModel* model;
};

// Plain storage: every BAR a register file of 32-bit registers (up to 256 KB
// stored; beyond that reads 0 and writes are dropped), any width.
extern const DeviceModel Global_PlainStorageModel;
// The gigabit controller (models/gigabit_model.cpp): BAR 0 its registers,
// the I/O BAR its address/data window.
extern const DeviceModel Global_GigabitModel;
// A frame from outside (a cable, a test) enters the receive path of a
// gigabit function. True: a receive queue took it.
bool GigabitReceiveFrame(Machine& m, u32 device, const std::vector<u8>& frame);
bool GigabitSetFrameFaults(Machine& m, u32 device, const std::vector<FrameFaultSpec>& rows);
// ... of a 10-gigabit function (models/tengig_rings.cpp).
bool TengigReceiveFrame(Machine& m, u32 device, const std::vector<u8>& frame);
void TengigRunDueWork(Machine& m, u32 device);
bool TengigSetFrameFaults(Machine& m, u32 device, const std::vector<FrameFaultSpec>& rows);
// Traffic VF vf of a gigabit PF counts in a statistics register.
bool GigabitCountVfTraffic(Machine& m, u32 device, u32 vf, u32 offset, u32 events);
// The frames each queue of a gigabit function carried (see
// models::GigabitQueueFrames).
void GigabitReadQueueFrames(Machine& m, u32 device, std::vector<u32>* transmitted, std::vector<u32>* received);

// Its layout where the setup keeps the default: BAR 3 the 16 KB MSI-X
// window on the zqm, zqv and zqn-family ports; on zqu and zqx BAR 0 the
// register file with the flash from 0x20000 and no flash BAR.
std::array<BarSpec, 6> GigabitDefaultBars(const DeviceSpec& setup);
// The 10/100 controller (models/sena_model.cpp): BAR 0 and the I/O BAR its
// 32-byte CSR window, BAR 2 its parallel flash.
extern const DeviceModel Global_SenaModel;
std::array<BarSpec, 6> SenaDefaultBars(const DeviceSpec& setup);
// The 10-gigabit controller (models/tengig_model.cpp): BAR 0 its registers.
extern const DeviceModel Global_TengigModel;
// The Pesk cluster controller (models/pesk_model.cpp): BAR 0 its 4 KB
// window; both functions reach one controller.
extern const DeviceModel Global_PeskModel;
// The first 10-gigabit controller (models/doro_model.cpp): BAR 0 its 128 KB
// registers, BAR 1 its parallel flash, the I/O BAR its address/data window.
extern const DeviceModel Global_DoroModel;
std::array<BarSpec, 6> DoroDefaultBars(const DeviceSpec& setup);
// The controller hub's flash window of the integrated LAN
// (models/hubflash_model.cpp): BAR 0 its registers over the platform flash
// image ("flash"), chosen by "model": "hubflash".
extern const DeviceModel Global_HubFlashModel;

// The model of a function: the setup's "model" name, else the table's row for
// its vendor and device, else plain storage. nullptr for an unknown name.
const DeviceModel* FindDeviceModel(const DeviceSpec& setup);
// The BARs of a function: its setup's, or its model's own layout when the
// setup keeps the default one and the model has a layout of its own.
std::array<BarSpec, 6> ModelBars(const DeviceSpec& setup);
// Names the "model" key accepts.
std::vector<std::string> DeviceModelNames();

// ---- the framework's side (devmodel.cpp) ----

// What the model of a function sees of it, for one call.
ModelContext ModelContextOf(Machine& m, u32 device);
// Power-on reset of a function's model.
void ResetDeviceModel(Machine& m, u32 device);
// VF vf of a function comes into being (its model's vfPowerOn).
void ResetVirtualFunction(Machine& m, u32 device, u32 vf);
// Register access of a present, decoding function (the caller decoded it).
u32 DeviceRead(Machine& m, u32 device, u32 bar, u64 offset, u32 width, bool peek = false);
void DeviceWrite(Machine& m, u32 device, u32 bar, u64 offset, u32 width, u32 value);
int RaiseDeviceInterrupt(Machine& m, u32 device);
// After a configuration write to dword `dword` of a function (before: the
// dword as it was): the model's own behaviour of its capability registers.
void DeviceConfigWritten(Machine& m, u32 device, u32 dword, u32 before);
void GigabitConfigWritten(Machine& m, u32 device, u32 dword, u32 before);
// A frame reaching a function from outside its own port (the other end of
// a cable, a test's injection) enters its model's receive path, as a
// frame from the wire would. False: the model has no rings, or no receive
// queue took it.
bool DeliverFrame(Machine& m, u32 device, const std::vector<u8>& frame);
// The function at the other end of the cable at a function's port
// (host.json "cable"), or kNoDevice.
u32 CablePartner(const Machine& m, u32 device);
// Replaces a function's per-frame faults and numbers its frames from 1
// again. False: its model has no rings, or a row names no fault.
bool SetDeviceFrameFaults(Machine& m, u32 device, const std::vector<FrameFaultSpec>& rows);
// A change at a port's connector, from the host's event list (kind a
// SimEventKind): the cable pulled or plugged back, a loopback plug fitted
// or taken out, a knob of its record set (a: the knob's index, b: its
// value). HasPortEvents: the function's model has a link to change.
bool DevicePortEvent(Machine& m, u32 device, u32 kind, u32 a, u32 b);
bool HasPortEvents(const Machine& m, u32 device);
bool GigabitPortEvent(Machine& m, u32 device, u32 kind, u32 a, u32 b);
bool TengigPortEvent(Machine& m, u32 device, u32 kind, u32 a, u32 b);
// The port's scripted peer gets its next tick ns later (generation: the
// chain it belongs to, see RingPeerState); its counts for ReadPeerCounts
// (false: no peer).
void PostPeerTick(Machine& m, u32 device, u64 ns, u32 generation);
bool GigabitPeerCounts(Machine& m, u32 device, PeerCounts* out);
bool TengigPeerCounts(Machine& m, u32 device, PeerCounts* out);
// A frame the ring engine holds back (a delay fault) reaches the
// function's receive side ns later, through the event list.
void DeliverFrameLater(Machine& m, u32 device, u64 ns, const std::vector<u8>& frame);
// Work of the device models that falls due as the virtual clock advances
// (the 10-gigabit model's delayed transmit completions).
void RunDueDeviceWork(Machine& m);

}  // namespace simhost
