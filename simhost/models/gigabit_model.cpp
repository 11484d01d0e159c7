// The gigabit controller as a device model of the host: its record is the
// function's shared state, its EEPROM the adapter's image file.
//
// BAR 0 is the register window, the I/O BAR the address/data pair in front
// of it; the configuration window (dwords 38/39) reaches BAR 0 through the
// framework. The flash window (BAR 1) and FLA reach the adapter's serial
// flash, one part per image file (gigabit_flash.cpp). The MSI-X window (the
// BAR the MSI-X capability names, else BAR 3) holds the vector table.
//
// The registers live in memory.bin, so every process of the host sees one
// controller. The EEPROM's contents are the image file (mapped shared); what
// the part is in the middle of (its pins, a command being clocked in, the
// time a write completes, which function holds the grant) lives behind the
// record of the adapter's lead function, with the semaphores the functions
// share, and is taken into the process's part for each access and put back
// after it: two programs on one host drive one part, as two agents on one
// adapter do.
#include "simhost/devmodel.h"
#include "simhost/models/boardparts.h"
#include "simhost/models/gigabit.h"
#include "simhost/models/hubflash.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace simhost {

namespace {

using models::EepromGeometry;
using models::EepromKind;
using models::GigabitConfig;
using models::GigabitController;
using models::GigabitEeprom;
using models::GigabitFaults;
using models::GigabitState;

using boardparts::CallClockNs;
using boardparts::CallScope;
using boardparts::TraceFromCall;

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
    EepromGeometry geometry = models::DefaultGeometry(kind, setup.eepromWords);
    if (kind == EepromKind::Spi && (setup.eepromAddressBits == 8 || setup.eepromAddressBits == 16)) {
        geometry.addressBits = setup.eepromAddressBits;
        geometry.pageBytes = geometry.addressBits == 8 ? 8 : 32;
    }
    return geometry;
}

// The process's parts, one per image file (see boardparts::ChipCache).
GigabitEeprom* EepromOf(ModelContext& m) {
    if (m.setup.eeprom.empty()) {
        return nullptr;
    }
    using Key = std::pair<EepromKind, u32>;
    static auto* parts = new boardparts::ChipCache<GigabitEeprom, Key>();
    const EepromGeometry geometry = GeometryOf(m.setup);
    return parts->Get(m, m.HostDir() + "/" + m.setup.eeprom, Key(geometry.kind, geometry.words),
                      [&geometry](const std::string& path) { return boardparts::EepromPart(geometry, path); });
}

// ---- The adapter's serial flash ----
//
// One part per image file, like the EEPROMs: every function naming the file
// shares the part and its grant.
models::GigabitFlash* FlashOf(ModelContext& m) {
    // The integrated LAN's flash file is the platform flash behind the hub.
    if (models::IntegratedLanType(m.setup.device) != 0) {
        return nullptr;
    }
    return boardparts::SerialFlashOf(m);
}

// ---- What the adapter's functions share ----

// The record the functions naming the same image file share: the lead
// function's (the first gigabit function naming it), behind its own record.
// The adapter's lead function: the first naming the same image (m's own
// device without one).
u32 LeadDevice(ModelContext& m, const std::string& image) {
    u32 lead = m.device;
    if (!image.empty()) {
        const std::vector<DeviceSpec>& devices = m.machine.setup->devices;
        const bool eeprom = &image == &m.setup.eeprom;
        for (u32 j = 0; j < m.device && j < devices.size(); ++j) {
            const std::string& other = eeprom ? devices[j].eeprom : devices[j].flash;
            if (other == image && m.machine.functions[j].model == &Global_GigabitModel) {
                lead = j;
                break;
            }
        }
    }
    return lead;
}

GigabitState& LeadState(ModelContext& m, const std::string& image) {
    const SimDeviceState& d = m.machine.state->devices[LeadDevice(m, image)];
    return *reinterpret_cast<GigabitState*>(m.machine.memory + d.modelOffset);
}

models::GigabitAdapterState& AdapterState(ModelContext& m, const std::string& image) {
    return *reinterpret_cast<models::GigabitAdapterState*>(reinterpret_cast<u8*>(&LeadState(m, image)) +
                                                           sizeof(GigabitState));
}

models::GigabitVfState* VfRecords(ModelContext& m);

// For one access: the parts' state from the adapter's record into the
// process's parts, and back when the access is over; the chips' fault knobs
// from host.json.
class SharedParts {
public:
    SharedParts(ModelContext& m, GigabitEeprom* eeprom, models::GigabitFlash* flash)
        : eeprom_(eeprom), flash_(flash), semaphores_(&AdapterState(m, m.setup.eeprom)) {
        if (eeprom_ != nullptr) {
            adapter_ = semaphores_;
            if (!adapter_->eepromValid) {
                // The part as it powers up.
                GigabitEeprom fresh(eeprom_->Geometry(), chips::TimeSource());
                fresh.SaveState(&adapter_->eeprom);
                adapter_->eepromValid = 1;
            }
            eeprom_->LoadState(adapter_->eeprom);
            eeprom_->Array().Faults() = EepromFaultsOf(m);
            eeprom_->Array().Faults().unwritableWord = m.setup.gigabitFaults.nvmWordWriteIgnored;
        }
        if (flash_ != nullptr) {
            flashAdapter_ = &AdapterState(m, m.setup.flash);
            if (!flashAdapter_->flashValid) {
                models::GigabitFlash fresh(flash_->Chip().Config(), chips::TimeSource());
                fresh.SaveState(&flashAdapter_->flash);
                flashAdapter_->flashValid = 1;
            }
            flash_->LoadState(flashAdapter_->flash);
            flash_->Chip().Faults() = ChipFaultsOf(m.setup.flashFaults);
        }
    }
    ~SharedParts() {
        if (eeprom_ != nullptr) {
            eeprom_->SaveState(&adapter_->eeprom);
        }
        if (flash_ != nullptr) {
            flash_->SaveState(&flashAdapter_->flash);
        }
    }
    SharedParts(const SharedParts&) = delete;
    SharedParts& operator=(const SharedParts&) = delete;

    void Attach(ModelContext& m, GigabitController& controller) {
        controller.SetTraceSink(TraceFromCall);
        if (models::IntegratedLanType(m.setup.device) != 0) {
            chips::ChipImage* image = HubFlashImage(m);
            controller.AttachPlatformFlash(image != nullptr ? image->Data() : nullptr,
                                           image != nullptr ? image->Size() : 0, m.setup.gigabitFaults.hubNvmRegion);
        } else if (controller.Config().zqnType != 0) {
            controller.SetTraceSink(TraceFromCall);  // the 8-bit control registers
        }
        // Each program is an agent of its own (not while the host is made).
        if (m.machine.traced) {
            controller.SetAgent(static_cast<u32>(CurrentProcess().pid));
        }
        controller.AttachFlash(flash_);
        if (controller.Config().portSections) {
            controller.AttachAdapterLead(&LeadState(m, m.setup.eeprom));
        }
        controller.AttachSemaphores(&semaphores_->swsm, &semaphores_->swFwSync);
        const u32 far = CablePartner(m.machine, m.device);
        if (far != kNoDevice && m.machine.functions[far].model == &Global_GigabitModel) {
            controller.AttachCable(&ModelContextOf(m.machine, far).State<GigabitState>().phy);
        }
        if (m.info.vfRecords != 0) {
            controller.AttachVirtualFunctions(VfRecords(m), EnabledVfs(m.machine, m.device).count);
        }
    }

private:
    GigabitEeprom* eeprom_;
    models::GigabitFlash* flash_;
    models::GigabitAdapterState* semaphores_;
    models::GigabitAdapterState* adapter_ = nullptr;
    models::GigabitAdapterState* flashAdapter_ = nullptr;
};

// The oldest families (shared-code types 1-3 and 5-8) carry a parallel
// flash: their flash window and the I/O window's flash range reach its
// byte bus, and FLA is no flash interface there.
const u16 kParallelFlashIds[] = {
    0x1000, 0x1001, 0x1004, 0x1008, 0x1009, 0x100C, 0x100D, 0x100F, 0x1011, 0x1026, 0x1027,
    0x1028, 0x1010, 0x1012, 0x101D, 0x1079, 0x107A, 0x107B, 0x108A, 0x1099, 0x109B, 0x10B5,
};

bool HasParallelFlash(const ModelContext& m) {
    for (u16 id : kParallelFlashIds) {
        if (id == m.setup.device) {
            return true;
        }
    }
    return false;
}

models::GigabitFlash* SerialFlashOf(ModelContext& m) {
    return HasParallelFlash(m) ? nullptr : FlashOf(m);
}

// The parallel part's bytes, one bus cycle each. Writes reach the part
// only while EECD's flash-write field says enabled; a peek reads the
// array without the part's read side effects.
u32 ParallelRead(ModelContext& m, u32 offset, u32 width, bool peek) {
    boardparts::CallScope call(m);
    chips::ParallelFlash* flash = boardparts::FlashOf(m, true);
    if (flash == nullptr) {
        return 0xFFFFFFFFu >> (32 - 8 * std::min<u32>(width, 4));
    }
    u32 value = 0;
    for (u32 i = 0; i < width && i < 4; ++i) {
        const u32 at = (offset + i) % flash->Config().size;
        const u8 byte = peek ? (flash->Image().IsOpen() ? flash->Image().Byte(at) : 0xFF) : flash->Read(at);
        value |= static_cast<u32>(byte) << (8 * i);
    }
    return value;
}

void ParallelWrite(ModelContext& m, u32 offset, u32 width, u32 value) {
    boardparts::CallScope call(m);
    chips::ParallelFlash* flash = boardparts::FlashOf(m, true);
    const GigabitState& state = m.State<GigabitState>();
    if (flash == nullptr || state.faults.flashWindowWritesIgnored ||
        (state.eecd & models::kGbEecdFlashWriteMask) != models::kGbEecdFlashWriteEnabled) {
        if (m.machine.traced) {
            m.Trace("flash write offset=0x%05X value=0x%02X dropped: %s", offset, value & 0xFF,
                    flash == nullptr ? "no part" : "write not enabled");
        }
        return;
    }
    for (u32 i = 0; i < width && i < 4; ++i) {
        flash->Write((offset + i) % flash->Config().size, static_cast<u8>(value >> (8 * i)));
    }
}

// The flash window is BAR 1 on the controllers that have one.
bool IsFlashBar(const ModelContext& m, u32 bar) {
    return bar == 1 && (m.info.bars[bar] & 1u) == 0;
}

// Every LEDCTL write with its virtual time, for the blink's sequence.
void TraceLedctl(ModelContext& m, u32 value) {
    m.Trace("ledctl=0x%08X us=%llu", value, static_cast<unsigned long long>(m.NowNs() / 1000u));
}

// Software pin 0 is the LED of the boards that blink in software: every
// change of it as an output, with its virtual time.
void TraceLedPin(ModelContext& m, u32 before, u32 after) {
    constexpr u32 kPin = 0x00040000;
    constexpr u32 kOutput = 0x00400000;
    if ((after & kOutput) && ((before ^ after) & (kPin | kOutput))) {
        m.Trace("swdpin0=%u us=%llu", (after & kPin) ? 1u : 0u, static_cast<unsigned long long>(m.NowNs() / 1000u));
    }
}

// STATUS bits 11-15 for the bus the device key names: 66 MHz PCI (11),
// 64 bits wide (12), PCI-X (13) and its clock (14-15).
u32 BusStatus(const DeviceSpec& setup) {
    u32 status = setup.bus64bit ? 0x00001000u : 0;
    if (setup.bus == "pci66") {
        status |= 0x00000800u;
    } else if (setup.bus == "pcix66") {
        status |= 0x00002000u;
    } else if (setup.bus == "pcix100") {
        status |= 0x00006000u;
    } else if (setup.bus == "pcix133") {
        status |= 0x0000A000u;
    }
    return status;
}

GigabitConfig BuildConfig(ModelContext& m) {
    const u32 function = (m.info.devfn >> 5) & 0x7;
    GigabitConfig config = models::DefaultConfig(m.setup.device, function, GeometryOf(m.setup));
    config.flashBehindMac = m.setup.nvmInFlash;
    config.ledctlDefault = m.setup.ledctl;
    config.statusStraps |= BusStatus(m.setup);
    config.powerUp = &m.setup.registerPowerUp;
    if (m.setup.flashHostAccess) {
        config.eecdStraps |= models::kGbEecdFlashHostAccess;
    }
    if (config.zqnType != 0 && !m.setup.linkMode.empty()) {
        static const char* const kModes[] = {"copper", "kx", "sgmii", "serdes"};
        for (u32 mode = 0; mode < 4; ++mode) {
            if (m.setup.linkMode == kModes[mode]) {
                config.linkMode = mode;
            }
        }
        config.pcsPartner = true;
        if (config.linkMode == 2) {
            config.phyId = models::kGbPhyIdM88;  // the external SGMII PHY
        }
    }
    if (config.portSections && !m.setup.eeprom.empty()) {
        // The functions naming the same EEPROM image are the adapter's ports.
        const std::vector<DeviceSpec>& devices = m.machine.setup->devices;
        for (u32 j = 0; j < devices.size(); ++j) {
            u16 segment = 0;
            u8 bus = 0;
            u8 device = 0;
            u8 fn = 0;
            if (devices[j].eeprom == m.setup.eeprom && devices[j].device == m.setup.device &&
                ParseSlot(devices[j].slot, &segment, &bus, &device, &fn)) {
                config.adapterPorts |= 1u << (fn & 7);
            }
        }
    }
    config.adapterPorts |= 1u << function;
    config.sgmiiMdio = m.setup.sgmiiMdio;
    if (m.setup.phyId != 0) {
        config.phyId = m.setup.phyId;
    }
    if (m.setup.phyAddress >= 0) {
        config.phyAddress = static_cast<u32>(m.setup.phyAddress);
    }
    if (m.setup.phyI2cAddress >= 0) {
        config.phyI2cAddress = static_cast<u32>(m.setup.phyI2cAddress);
    }
    const std::string& partner = m.setup.linkPartner;
    if (!partner.empty()) {
        config.fiberPartner = partner == "negotiating" ? models::GigabitFiberPartner::Negotiating
                              : partner == "forced"    ? models::GigabitFiberPartner::Forced
                                                       : models::GigabitFiberPartner::None;
    }
    return config;
}

// The configuration depends on the setup alone, which stays as it is for
// an attachment: it is made once per function and attachment, not for
// every register access.
GigabitConfig ConfigOf(ModelContext& m) {
    struct Made {
        u64 attachment = 0;
        const DeviceSpec* setup = nullptr;
        GigabitConfig config;
    };
    static auto* Global_Configs = new std::vector<Made>();
    if (m.machine.attachment == 0) {
        return BuildConfig(m);
    }
    if (Global_Configs->size() <= m.device) {
        Global_Configs->resize(m.device + 1);
    }
    Made& made = (*Global_Configs)[m.device];
    if (made.attachment != m.machine.attachment || made.setup != &m.setup) {
        made.config = BuildConfig(m);
        made.attachment = m.machine.attachment;
        made.setup = &m.setup;
    }
    return made.config;
}

// The knobs of host.json, as the record keeps them.
GigabitFaults FaultsOf(const GigabitFaultSpec& f) {
    GigabitFaults faults = {};
#define SIMHOST_KNOB_COPY(member, key, kind, value, meaning) faults.member = static_cast<u32>(f.member);
    SIMHOST_GIGABIT_KNOBS(SIMHOST_KNOB_COPY)
#undef SIMHOST_KNOB_COPY
    return faults;
}

// ---- The MSI-X window ----
//
// The controllers with MSI-X keep their vector table (16 bytes a vector)
// and pending bits in a 16 KB window of their own: the BAR that the MSI-X
// capability names, else BAR 3. The table is storage the driver writes;
// the pending-bit array (where the capability puts it in the same window)
// is read-only: only the controller's MSI-X logic sets and clears its bits
// (MAC types above 61, see FireVectors).
constexpr u32 kGbMsixWindow = 0x4000;

const CapabilitySpec* MsixSpec(const DeviceSpec& setup) {
    for (const CapabilitySpec& c : setup.capabilities) {
        if (c.kind == CapabilityKind::MsiX) {
            return &c;
        }
    }
    return nullptr;
}

u32 MsixBar(const DeviceSpec& setup) {
    const CapabilitySpec* c = MsixSpec(setup);
    return c != nullptr ? c->tableBar : 3;
}

bool IsMsixBar(const ModelContext& m, u32 bar) {
    return bar != 0 && bar == MsixBar(m.setup) && (m.info.bars[bar] & 1u) == 0 && m.BarSize(bar) != 0;
}

// The pending-bit array's bytes in the window, 0 when it lies elsewhere.
u32 PbaBytes(const ModelContext& m) {
    const CapabilitySpec* c = MsixSpec(m.setup);
    if (c == nullptr || c->pbaBar != c->tableBar || c->pbaOffset >= kGbMsixWindow) {
        return 0;
    }
    return std::min<u32>(8u * ((c->tableSize + 63) / 64), kGbMsixWindow - c->pbaOffset);
}

bool IsMsixPending(const ModelContext& m, u64 offset) {
    const u32 bytes = PbaBytes(m);
    return bytes != 0 && offset >= MsixSpec(m.setup)->pbaOffset && offset < MsixSpec(m.setup)->pbaOffset + bytes;
}

u8* MsixTable(ModelContext& m) {
    return m.state + sizeof(GigabitState) + sizeof(models::GigabitAdapterState);
}

// Entry v of the vector table, nullptr beyond the window.
u8* MsixEntry(ModelContext& m, u32 v) {
    const CapabilitySpec* c = MsixSpec(m.setup);
    const u32 at = (c != nullptr ? c->tableOffset : 0) + models::kGbMsixEntryBytes * v;
    return at + models::kGbMsixEntryBytes <= kGbMsixWindow ? MsixTable(m) + at : nullptr;
}

u32 EntryWord(const u8* entry, u32 word) {
    u32 value = 0;
    memcpy(&value, entry + 4 * word, 4);
    return value;
}

// Pending bit v of the array (entries beyond it have none).
bool Pending(ModelContext& m, u32 v) {
    return v < 8 * PbaBytes(m) && (MsixTable(m)[MsixSpec(m.setup)->pbaOffset + v / 8] >> (v % 8) & 1u) != 0;
}

void SetPending(ModelContext& m, u32 v, bool pending) {
    if (v >= 8 * PbaBytes(m)) {
        return;
    }
    u8& byte = MsixTable(m)[MsixSpec(m.setup)->pbaOffset + v / 8];
    byte = static_cast<u8>(pending ? byte | (1u << (v % 8)) : byte & ~(1u << (v % 8)));
}

// PBACL: the pending bits of entries 0-31.
u32 PendingLow(ModelContext& m) {
    u32 bits = 0;
    for (u32 v = 0; v < 32; ++v) {
        bits |= Pending(m, v) ? 1u << v : 0;
    }
    return bits;
}

// The offset of the function's capability with the identifier, 0 for none.
u32 FindCapability(const u8* config, u8 id) {
    if ((config[6] & 0x10) == 0) {
        return 0;
    }
    u32 at = config[0x34] & 0xFC;
    for (u32 hops = 0; at >= 0x40 && at < 0x100 && hops < 48; hops++) {
        if (config[at] == id) {
            return at;
        }
        at = config[at + 1] & 0xFC;
    }
    return 0;
}

u32 ConfigDword(const u8* config, u32 offset) {
    u32 value = 0;
    memcpy(&value, config + offset, 4);
    return value;
}

// The MSI-X message control word while MSI-X is enabled (bit 15), else 0.
u32 MsixEnabled(ModelContext& m) {
    const u8* config = m.Config();
    const u32 cap = FindCapability(config, 0x11);
    const u32 control = cap != 0 ? ConfigDword(config, cap) >> 16 : 0;
    return (control & 0x8000u) != 0 ? control : 0;
}

// ... and the function may send: its function mask (bit 14) clear.
u32 MsixSending(ModelContext& m) {
    const u32 control = MsixEnabled(m);
    return (control & 0x4000u) == 0 ? control : 0;
}

// Entry v's message: its 32-bit data to its 64-bit address, as a
// bus-master write (refused outside the driver's DMA blocks); after it
// the cause's EIAC bit clears the cause from EICR.
void DeliverVector(ModelContext& m, u32 v) {
    GigabitState& state = m.State<GigabitState>();
    if ((state.faults.msixDropVectors >> v & 1u) != 0) {
        m.Trace("msix vector %u message withheld", v);
        return;
    }
    const u8* entry = MsixEntry(m, v);
    const u64 address = EntryWord(entry, 0) | static_cast<u64>(EntryWord(entry, 1)) << 32;
    const u32 data = EntryWord(entry, 2);
    if (!m.DmaWrite(address, &data, 4)) {
        m.Trace("msix vector %u message to 0x%llx refused", v, static_cast<unsigned long long>(address));
        return;
    }
    state.regs[models::kGbEicr / 4] &= ~(state.regs[models::kGbEiac / 4] & (1u << v));
}

// Extended causes that fired: cause v goes through entry v, or becomes
// pending while the entry or the function is masked. With MSI-X off they
// stay in EICR only.
void FireVectors(ModelContext& m, u32 causes) {
    const u32 control = MsixEnabled(m);
    if (control == 0) {
        m.Trace("msix off: causes 0x%08x stay in EICR", causes);
        return;
    }
    const u32 entries = (control & 0x7FFu) + 1;
    for (u32 v = 0; v < 32; ++v) {
        if ((causes >> v & 1u) == 0) {
            continue;
        }
        const u8* entry = v < entries ? MsixEntry(m, v) : nullptr;
        if (entry == nullptr) {
            m.Trace("msix cause %u has no table entry", v);
        } else if ((control & 0x4000u) != 0 || (EntryWord(entry, 3) & models::kGbMsixVectorMasked) != 0) {
            SetPending(m, v, true);
        } else {
            DeliverVector(m, v);
        }
    }
}

// A pending vector whose entry is unmasked sends its message now, while
// the function may send.
void SendUnmaskedPending(ModelContext& m) {
    if (PbaBytes(m) == 0 || MsixSending(m) == 0) {
        return;
    }
    for (u32 v = 0; v < 8 * PbaBytes(m); ++v) {
        const u8* entry = MsixEntry(m, v);
        if (entry != nullptr && Pending(m, v) && (EntryWord(entry, 3) & models::kGbMsixVectorMasked) == 0) {
            SetPending(m, v, false);
            DeliverVector(m, v);
        }
    }
}

// With a capability, the window beyond its table and pending bits holds no
// entries: their words read 0 but the vector control word, which reads 1
// (masked), and writes to them are dropped.
bool BeyondTable(const ModelContext& m, u64 offset) {
    const CapabilitySpec* c = MsixSpec(m.setup);
    if (c == nullptr || IsMsixPending(m, offset)) {
        return false;
    }
    return offset < c->tableOffset || offset >= c->tableOffset + u64{models::kGbMsixEntryBytes} * c->tableSize;
}

u32 MsixRead(ModelContext& m, u64 offset, u32 width) {
    if (offset + width > kGbMsixWindow) {
        return 0xFFFFFFFFu >> (32 - 8 * width);
    }
    if (BeyondTable(m, offset)) {
        const u64 within = (offset - MsixSpec(m.setup)->tableOffset) % models::kGbMsixEntryBytes;
        return within == models::kGbMsixVectorControl ? models::kGbMsixVectorMasked : 0;
    }
    u32 value = 0;
    memcpy(&value, MsixTable(m) + offset, width);
    return value;
}

void MsixWrite(ModelContext& m, u64 offset, u32 width, u32 value) {
    if (offset + width <= kGbMsixWindow && !IsMsixPending(m, offset) && !BeyondTable(m, offset)) {
        memcpy(MsixTable(m) + offset, &value, width);
        SendUnmaskedPending(m);
    }
}

// At power-on every vector is masked (bit 0 of its control word) and holds
// no address or data.
void MsixPowerOn(ModelContext& m) {
    u8* table = MsixTable(m);
    memset(table, 0, kGbMsixWindow);
    for (u32 entry = 0; entry < kGbMsixWindow / 16; ++entry) {
        table[16 * entry + 12] = 1;
    }
    if (PbaBytes(m) != 0) {
        memset(table + MsixSpec(m.setup)->pbaOffset, 0, PbaBytes(m));
    }
}

// BAR 0 of a port whose flash follows the register file: both, rounded up
// to a power of two (256 KB for a 128 KB flash).
bool IsFlashInRegisterBar(const ModelContext& m, u32 bar, u64 offset) {
    return bar == 0 && offset >= models::kGbRegisterWindow &&
           models::DefaultConfig(m.setup.device, 0, EepromGeometry()).flashInRegisterBar;
}

// The records of the PF's virtual functions (one per VF it can have, the
// capability's total VFs) follow, on an 8-byte boundary.
constexpr u32 kGbVfRecordsAt =
    (sizeof(GigabitState) + sizeof(models::GigabitAdapterState) + kGbMsixWindow + sizeof(HubFlashState) + 7) & ~7u;

u32 GigabitStateSize(const DeviceSpec&, const FunctionInfo& info) {
    return kGbVfRecordsAt + info.vfRecords * static_cast<u32>(sizeof(models::GigabitVfState));
}

models::GigabitVfState* VfRecords(ModelContext& m) {
    return m.info.vfRecords != 0 ? reinterpret_cast<models::GigabitVfState*>(m.state + kGbVfRecordsAt) : nullptr;
}

// The integrated LAN's BAR 1: the controller hub's flash window, its state
// behind the MSI-X table.
bool IsHubBar(const ModelContext& m, u32 bar) {
    return bar == 1 && (m.info.bars[bar] & 1u) == 0 && models::IntegratedLanType(m.setup.device) != 0;
}

HubFlashState& HubState(ModelContext& m) {
    return *reinterpret_cast<HubFlashState*>(m.state + sizeof(GigabitState) + sizeof(models::GigabitAdapterState) +
                                             kGbMsixWindow);
}

bool IsIoBar(const ModelContext& m, u32 bar) {
    return (m.info.bars[bar] & 1u) != 0;
}

// The I/O window's data register (port 4, byte lanes 4-7) while the
// address register names a flash byte.
bool IsIoFlashData(ModelContext& m, u32 bar, u64 offset) {
    return IsIoBar(m, bar) && offset >= 4 && offset < 8 && m.State<GigabitState>().flash.ioFlash != 0;
}

// The flash byte a data-register lane holds: the named offset's dword.
u32 IoFlashByte(ModelContext& m, u64 offset) {
    return (m.State<GigabitState>().flash.ioFlashOffset & ~3u) + static_cast<u32>(offset - 4);
}

// Power-on: the record starts zeroed; the knobs come from host.json and
// survive the controller's own power-on.
void GigabitReset(ModelContext& m) {
    CallScope call(m);
    MsixPowerOn(m);
    HubFlashPowerOn(m, HubState(m));
    GigabitState& state = m.State<GigabitState>();
    state.faults = FaultsOf(m.setup.gigabitFaults);
    models::RingFrameFaultsOf(m.setup.frameFaults, &state.frameFaults);
    // The PHY's knobs, kept through the controller's power-on like the faults.
    state.phy.knobs = models::GigabitPhyKnobs{};
    // No cable is the PHY's own state: it decides what negotiation finds.
    state.phy.knobs.noPartner = m.setup.gigabitFaults.phyNoCable ? 1 : 0;
    state.phy.knobs.loopbackPlug = m.setup.gigabitFaults.loopbackPlug ? 1 : 0;
    if (m.setup.gigabitFaults.phyPartnerAbilities != 0) {
        state.phy.knobs.customPartner = models::kGbPartnerFromHost;
        models::GigabitPartnerWords(m.setup.gigabitFaults.phyPartnerAbilities, &state.phy.knobs.partnerAbility,
                                    &state.phy.knobs.partner1000t);
    }
    GigabitEeprom* eeprom = EepromOf(m);
    SharedParts parts(m, eeprom, nullptr);
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &state, false);
    parts.Attach(m, controller);
    controller.PowerOn();
    for (u32 vf = 0; vf < m.info.vfRecords; ++vf) {
        models::GigabitVirtualFunction(controller, VfRecords(m)[vf], vf, false).PowerOn();
    }
}

u32 Shift(u64 offset) {
    return static_cast<u32>(offset % 4) * 8;
}

u32 WidthMask(u32 width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// ---- The PF's virtual functions ----

// VF vf's window access, with the PF's controller at hand (the mailbox,
// the link, the receive addresses are the PF's).
template <typename ACCESS>
u32 WithVirtualFunction(ModelContext& m, u32 vf, ACCESS access) {
    CallScope call(m);
    GigabitEeprom* eeprom = EepromOf(m);
    SharedParts parts(m, eeprom, SerialFlashOf(m));
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &m.State<GigabitState>(), false);
    parts.Attach(m, controller);
    models::GigabitVirtualFunction function(controller, VfRecords(m)[vf], vf, m.setup.pfDriverStandIn);
    return access(function);
}

void GigabitVfPowerOn(ModelContext& m, u32 vf) {
    WithVirtualFunction(m, vf, [](models::GigabitVirtualFunction& f) {
        f.PowerOn();
        return 0u;
    });
}

u32 VfRead(ModelContext& m, u32 bar, u64 offset, u32 width, bool peek) {
    return WithVirtualFunction(m, VfOfBar(bar), [&](models::GigabitVirtualFunction& f) {
        if (IsVfMsixBar(bar)) {
            return f.MsixRead(static_cast<u32>(offset), width);
        }
        const u32 dword = static_cast<u32>(offset & ~3ull);
        const u32 value = peek ? f.Peek(dword) : f.Read32(dword);
        return (value >> Shift(offset)) & WidthMask(width);
    });
}

void VfWrite(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value) {
    WithVirtualFunction(m, VfOfBar(bar), [&](models::GigabitVirtualFunction& f) {
        if (IsVfMsixBar(bar)) {
            f.MsixWrite(static_cast<u32>(offset), width, value);
            return 0u;
        }
        const u32 dword = static_cast<u32>(offset & ~3ull);
        const u32 mask = WidthMask(width) << Shift(offset);
        f.Write32(dword, width == 4 ? value : (f.Peek(dword) & ~mask) | ((value << Shift(offset)) & mask));
        return 0u;
    });
}

// A narrower access takes its bytes of the dword (with the dword's read
// side effects, as the controller decodes whole dwords).
u32 GigabitRead(ModelContext& m, u32 bar, u64 offset, u32 width) {
    if (IsVfBar(bar)) {
        return VfRead(m, bar, offset, width, false);
    }
    if (IsMsixBar(m, bar)) {
        return MsixRead(m, offset, width);
    }
    if (IsHubBar(m, bar)) {
        return HubFlashRead(m, HubState(m), offset, width);
    }
    CallScope call(m);
    GigabitEeprom* eeprom = EepromOf(m);
    if (HasParallelFlash(m) && (IsFlashBar(m, bar) || IsIoFlashData(m, bar, offset))) {
        return ParallelRead(m, IsFlashBar(m, bar) ? static_cast<u32>(offset) : IoFlashByte(m, offset), width, false);
    }
    SharedParts parts(m, eeprom, SerialFlashOf(m));
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &m.State<GigabitState>(), false);
    parts.Attach(m, controller);
    if (IsFlashBar(m, bar)) {
        return controller.FlashWindowRead(static_cast<u32>(offset), width);
    }
    if (IsFlashInRegisterBar(m, bar, offset)) {
        return controller.FlashWindowRead(static_cast<u32>(offset) - models::kGbRegisterWindow, width);
    }
    if (IsIoFlashData(m, bar, offset)) {
        return controller.FlashWindowRead(IoFlashByte(m, offset), width);
    }
    const u32 dword = static_cast<u32>(offset & ~3ull);
    u32 value = 0xFFFFFFFFu;
    if (bar == 0 && dword == models::kGbPbacl && controller.HasExtendedCauses()) {
        value = PendingLow(m);
    } else if (bar == 0) {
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
    if (IsVfBar(bar)) {
        return VfRead(m, bar, offset, width, true);
    }
    if (IsMsixBar(m, bar)) {
        return MsixRead(m, offset, width);
    }
    if (IsHubBar(m, bar)) {
        return HubFlashRead(m, HubState(m), offset, width);
    }
    CallScope call(m);
    GigabitEeprom* eeprom = EepromOf(m);
    if (HasParallelFlash(m) && (IsFlashBar(m, bar) || IsIoFlashData(m, bar, offset))) {
        return ParallelRead(m, IsFlashBar(m, bar) ? static_cast<u32>(offset) : IoFlashByte(m, offset), width, true);
    }
    SharedParts parts(m, eeprom, SerialFlashOf(m));
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &m.State<GigabitState>(), false);
    parts.Attach(m, controller);
    if (IsFlashBar(m, bar)) {
        return controller.FlashWindowRead(static_cast<u32>(offset), width);
    }
    if (IsFlashInRegisterBar(m, bar, offset)) {
        return controller.FlashWindowRead(static_cast<u32>(offset) - models::kGbRegisterWindow, width);
    }
    if (IsIoFlashData(m, bar, offset)) {
        return controller.FlashWindowRead(IoFlashByte(m, offset), width);
    }
    u32 value = 0xFFFFFFFFu;
    if (bar == 0 && (offset & ~3ull) == models::kGbPbacl && controller.HasExtendedCauses()) {
        value = PendingLow(m);
    } else if (bar == 0) {
        value = controller.Peek(static_cast<u32>(offset & ~3ull));
    } else if (IsIoBar(m, bar)) {
        value = IoStored(controller, m.State<GigabitState>(), static_cast<u32>(offset & ~3ull));
    }
    return (value >> Shift(offset)) & WidthMask(width);
}

// The function's interrupt signal: with MSI enabled (message control bit
// 0) one message, the 16-bit data as a dword with its upper half 0, to the
// message address, as a bus-master write (refused outside the driver's
// DMA blocks); with MSI-X enabled nothing here; else INTx.
void SignalInterrupt(ModelContext& m) {
    const u8* config = m.Config();
    const u32 msix = FindCapability(config, 0x11);
    if (msix != 0 && (ConfigDword(config, msix) & 0x80000000u) != 0) {
        return;
    }
    const u32 msi = FindCapability(config, 0x05);
    if (msi == 0 || (ConfigDword(config, msi) & 0x10000u) == 0) {
        m.RaiseInterrupt();
        return;
    }
    const GigabitFaults& faults = m.State<GigabitState>().faults;
    if (faults.msiNotDelivered) {
        m.Trace("msi message withheld");
        return;
    }
    // Message control bit 7: a 64-bit address, the data in dword 3.
    const bool wide = (ConfigDword(config, msi) & 0x800000u) != 0;
    u64 address = ConfigDword(config, msi + 4);
    u32 data = 0;
    if (wide) {
        address |= static_cast<u64>(ConfigDword(config, msi + 8)) << 32;
        data = ConfigDword(config, msi + 12) & 0xFFFFu;
    } else {
        data = ConfigDword(config, msi + 8) & 0xFFFFu;
    }
    if (faults.msiWrongData) {
        data ^= 1u;
    }
    if (!m.DmaWrite(address, &data, 4)) {
        m.Trace("msi message to 0x%llx refused", static_cast<unsigned long long>(address));
    }
}

// The function's bus-master cycles for the DMA engines, for one access.
class BusScope {
public:
    BusScope(ModelContext& m, GigabitController& controller) {
        bus_.read = [&m](u64 physical, void* out, u32 length) { return m.DmaRead(physical, out, length); };
        bus_.write = [&m](u64 physical, const void* data, u32 length) { return m.DmaWrite(physical, data, length); };
        bus_.interrupt = [&m]() { SignalInterrupt(m); };
        bus_.trace = [&m](const std::string& line) { m.Trace("%s", line.c_str()); };
        controller.AttachVectorSink([&m](u32 causes) { FireVectors(m, causes); });
        bus_.elapse = [&m](u64 ns) { m.ElapseWireTime(ns); };
        bus_.later = [&m](u64 ns, const std::vector<u8>& frame) { DeliverFrameLater(m.machine, m.device, ns, frame); };
        const u32 far = CablePartner(m.machine, m.device);
        if (far != kNoDevice) {
            // A frame crosses the cable while this end has a link.
            bus_.cable = [&m, &controller, far](const std::vector<u8>& frame) {
                return controller.PortLinkUp() && DeliverFrame(m.machine, far, frame);
            };
            bus_.cableLater = [&m, &controller, far](u64 ns, const std::vector<u8>& frame) {
                if (!controller.PortLinkUp()) {
                    return false;
                }
                DeliverFrameLater(m.machine, far, ns, frame);
                return true;
            };
        } else if (!m.setup.peer.mode.empty()) {
            bus_.cable = [&m, &controller](const std::vector<u8>& frame) {
                if (!controller.PortLinkUp()) {
                    return false;
                }
                std::vector<u8> echo;
                models::RingPeerState& peer = m.State<GigabitState>().peer;
                if (models::RingPeerHears(m.setup.peer, peer, frame, &echo)) {
                    controller.ReceiveFrame(echo);
                }
                if (peer.kick) {
                    // The frame started a run of the peer's: a new chain of ticks.
                    peer.kick = 0;
                    PostPeerTick(m.machine, m.device, models::RingPeerGapNs(m.setup.peer), ++peer.generation);
                }
                return true;
            };
        }
        controller.AttachBus(&bus_);
    }

private:
    models::GigabitBus bus_;
};

// A narrower write keeps the other bytes of the register as stored.
void GigabitWrite(ModelContext& m, u32 bar, u64 offset, u32 width, u32 value) {
    if (IsVfBar(bar)) {
        VfWrite(m, bar, offset, width, value);
        return;
    }
    if (IsMsixBar(m, bar)) {
        MsixWrite(m, offset, width, value);
        return;
    }
    if (IsHubBar(m, bar)) {
        HubFlashWrite(m, HubState(m), offset, width, value);
        return;
    }
    CallScope call(m);
    if (HasParallelFlash(m) && (IsFlashBar(m, bar) || IsIoFlashData(m, bar, offset))) {
        ParallelWrite(m, IsFlashBar(m, bar) ? static_cast<u32>(offset) : IoFlashByte(m, offset), width, value);
        return;
    }
    GigabitEeprom* eeprom = EepromOf(m);
    SharedParts parts(m, eeprom, SerialFlashOf(m));
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &m.State<GigabitState>(), false);
    parts.Attach(m, controller);
    BusScope bus(m, controller);
    const u32 dword = static_cast<u32>(offset & ~3ull);
    const u32 mask = WidthMask(width) << Shift(offset);
    if (IsFlashInRegisterBar(m, bar, offset)) {
        controller.FlashWindowWrite(static_cast<u32>(offset) - models::kGbRegisterWindow, width, value);
    } else if (bar == 0) {
        const u32 merged = width == 4 ? value : (controller.Peek(dword) & ~mask) | ((value << Shift(offset)) & mask);
        const u32 ctrlBefore = controller.Peek(models::kGbCtrl);
        controller.Write32(dword, merged);
        if (dword == models::kGbLedctl) {
            TraceLedctl(m, merged);
        }
        if (dword == models::kGbCtrl || dword == models::kGbCtrlAlias) {
            TraceLedPin(m, ctrlBefore, controller.Peek(models::kGbCtrl));
        }
    } else if (IsIoFlashData(m, bar, offset)) {
        controller.FlashWindowWrite(IoFlashByte(m, offset), width, value);
    } else if (IsIoBar(m, bar)) {
        if (dword == 0 && width == 4) {
            // The address register names a register or, from 0x80000, a flash byte.
            models::GigabitFlashState& f = m.State<GigabitState>().flash;
            f.ioFlash = value >= models::kGbIoFlashBase ? 1 : 0;
            f.ioFlashOffset = value - models::kGbIoFlashBase;
        }
        const u32 stored = IoStored(controller, m.State<GigabitState>(), dword);
        const u32 merged = width == 4 ? value : (stored & ~mask) | ((value << Shift(offset)) & mask);
        const u32 target = m.State<GigabitState>().ioAddress;
        controller.IoWrite32(dword, merged);
        if (dword == 4 && target == models::kGbLedctl) {
            TraceLedctl(m, merged);
        }
    } else if (IsFlashBar(m, bar)) {
        controller.FlashWindowWrite(static_cast<u32>(offset), width, value);
    } else if (m.machine.traced) {
        m.Trace("bar%u+0x%llx write dropped: nothing decodes it", bar, static_cast<unsigned long long>(offset));
    }
}

}  // namespace

bool GigabitReceiveFrame(Machine& machine, u32 device, const std::vector<u8>& frame) {
    ModelContext m = ModelContextOf(machine, device);
    CallScope call(m);
    GigabitEeprom* eeprom = EepromOf(m);
    SharedParts parts(m, eeprom, SerialFlashOf(m));
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &m.State<GigabitState>(), false);
    parts.Attach(m, controller);
    BusScope bus(m, controller);
    return controller.ReceiveFrame(frame);
}

// The capabilities' enable bits: with capability_enable_stuck an enable
// bit (MSI dword 0 bit 16, MSI-X dword 0 bit 31) keeps what it was. An
// MSI-X enable or function unmask sends the messages of pending vectors
// whose entries are unmasked.
void GigabitConfigWritten(Machine& machine, u32 device, u32 dword, u32 before) {
    ModelContext m = ModelContextOf(machine, device);
    u8* config = m.Config();
    const u32 at = 4 * dword;
    const u32 msi = FindCapability(config, 0x05);
    const u32 msix = FindCapability(config, 0x11);
    if (at == 0 || (at != msi && at != msix)) {
        return;
    }
    const u32 stuck = m.State<GigabitState>().faults.capabilityEnableStuck;
    const u32 bit = at == msi ? 0x00010000u : 0x80000000u;
    if ((stuck & (at == msi ? 0x1u : 0x2u)) != 0) {
        const u32 kept = (ConfigDword(config, at) & ~bit) | (before & bit);
        memcpy(config + at, &kept, 4);
    }
    if (at == msix) {
        CallScope call(m);
        SendUnmaskedPending(m);
    }
}

// A tick of the port's scripted peer: what it sends now enters the port's
// receive path, and its next tick goes on the event list. A tick of an
// older chain does nothing.
bool GigabitPeerTick(ModelContext& m, u32 generation) {
    models::RingPeerState& peer = m.State<GigabitState>().peer;
    if (generation != peer.generation) {
        return true;
    }
    CallScope call(m);
    GigabitEeprom* eeprom = EepromOf(m);
    SharedParts parts(m, eeprom, SerialFlashOf(m));
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &m.State<GigabitState>(), false);
    parts.Attach(m, controller);
    BusScope bus(m, controller);
    std::vector<std::vector<u8>> frames;
    const u64 next = models::RingPeerTick(m.setup.peer, peer, controller.PortLinkUp(), &frames);
    for (const std::vector<u8>& frame : frames) {
        m.Trace("peer tx length=%u", static_cast<u32>(frame.size()));
        controller.ReceiveFrame(frame);
    }
    if (next != 0) {
        PostPeerTick(m.machine, m.device, next, peer.generation);
    }
    return true;
}

bool GigabitPeerCounts(Machine& machine, u32 device, PeerCounts* out) {
    ModelContext m = ModelContextOf(machine, device);
    if (m.setup.peer.mode.empty()) {
        return false;
    }
    *out = models::RingPeerCountsOf(m.State<GigabitState>().peer);
    return true;
}

bool GigabitPortEvent(Machine& machine, u32 device, u32 kind, u32 a, u32 b) {
    ModelContext m = ModelContextOf(machine, device);
    if (kind == kEventPeerTick) {
        return GigabitPeerTick(m, a);
    }
    GigabitFaults& faults = m.State<GigabitState>().faults;
    switch (kind) {
    case kEventUnplug:
    case kEventPlug:
        faults.phyNoCable = kind == kEventUnplug ? 1 : 0;
        break;
    case kEventFitLoopbackPlug:
    case kEventRemoveLoopbackPlug:
        faults.loopbackPlug = kind == kEventFitLoopbackPlug ? 1 : 0;
        break;
    case kEventKnob:
        if (a >= sizeof(GigabitFaults) / sizeof(u32)) {
            return false;
        }
        reinterpret_cast<u32*>(&faults)[a] = b;
        break;
    default:
        return false;
    }
    CallScope call(m);
    GigabitEeprom* eeprom = EepromOf(m);
    SharedParts parts(m, eeprom, SerialFlashOf(m));
    GigabitController controller(ConfigOf(m), eeprom, CallClockNs, &m.State<GigabitState>(), false);
    parts.Attach(m, controller);
    BusScope bus(m, controller);
    controller.ConnectorChanged();
    return true;
}

bool GigabitSetFrameFaults(Machine& machine, u32 device, const std::vector<FrameFaultSpec>& rows) {
    ModelContext m = ModelContextOf(machine, device);
    models::RingFrameFaults faults;
    if (!models::RingFrameFaultsOf(rows, &faults)) {
        return false;
    }
    m.State<GigabitState>().frameFaults = faults;
    return true;
}

void GigabitReadQueueFrames(Machine& machine, u32 device, std::vector<u32>* transmitted, std::vector<u32>* received) {
    ModelContext m = ModelContextOf(machine, device);
    const models::GigabitQueueFrames& frames = m.State<GigabitState>().queueFrames;
    transmitted->assign(frames.transmitted, frames.transmitted + models::kGbQueueFrameSlots);
    received->assign(frames.received, frames.received + models::kGbQueueFrameSlots);
}

bool GigabitCountVfTraffic(Machine& machine, u32 device, u32 vf, u32 offset, u32 events) {
    ModelContext m = ModelContextOf(machine, device);
    bool counted = false;
    WithVirtualFunction(m, vf, [&](models::GigabitVirtualFunction& f) {
        counted = f.Count(offset, events);
        return 0u;
    });
    return counted;
}

std::array<BarSpec, 6> GigabitDefaultBars(const DeviceSpec& setup) {
    std::array<BarSpec, 6> bars = setup.bars;
    if (!models::HasMsixWindow(setup.device)) {
        return bars;
    }
    bars[3] = {0, kGbMsixWindow};
    if (models::DefaultConfig(setup.device, 0, EepromGeometry()).flashInRegisterBar) {
        u32 size = models::kGbRegisterWindow;
        while (!setup.flash.empty() && size < models::kGbRegisterWindow + setup.flashBytes) {
            size *= 2;
        }
        bars[0] = {0, size};
        bars[1] = {};
    }
    return bars;
}

const DeviceModel Global_GigabitModel = {
    "gigabit",
    GigabitStateSize,
    GigabitReset,
    GigabitRead,
    GigabitWrite,
    GigabitPeek,
    (1u << 1) | (1u << 2) | (1u << 4),
    true,
    GigabitVfPowerOn,
};

}  // namespace simhost
