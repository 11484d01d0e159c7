// The 10-gigabit controller as a device model of the host: BAR 0 is its
// 128 KB register file in the function's record, its EEPROM the adapter's
// image file behind the SPI pins of EEC and the word-read register.
//
// The functions of one adapter (those naming one image file) share the
// part, the grant and the semaphores, kept behind the lead function's
// record; what the part is in the middle of is taken into the process's
// part for each EEPROM access and put back after it, as the gigabit model
// does.
//
// Power-on and every device reset (CTRL bit 26) load what the hardware
// loads from a valid EEPROM: the port swap (bit 10 of word +5 of the
// section word 0x06 names) into 0x10150 bit 30, and receive address entry
// 0 from the MAC section of the function's LAN port (word 0x09 for port 0,
// 0x0A for port 1; words +1 to +3, low byte first) with the valid bit. The
// swap decides the port: function f serves LAN port f ^ swap.
#include "simhost/chips/chipbase.h"
#include "simhost/devmodel.h"
#include "simhost/models/boardparts.h"
#include "simhost/models/tengig.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace simhost {

namespace models {

bool TengigIsCounter(u32 offset) {
    static const std::vector<bool>* counters = [] {
        auto* set = new std::vector<bool>(kTgRegisterBytes / 4, false);  // never destroyed
        auto add = [set](u32 first, u32 count, u32 step) {
            for (u32 i = 0; i < count; ++i) {
                (*set)[(first + i * step) / 4] = true;
            }
        };
        // Both layouts of the statistics (the first generation's and the later ones').
        add(0x04000, 3, 4);
        add(0x04010, 1, 4);
        add(0x03FA0, 8, 4);
        add(0x04034, 2, 4);
        add(0x04040, 1, 4);
        add(0x03F60, 1, 4);
        add(0x03F68, 1, 4);
        add(0x0CF60, 1, 4);
        add(0x0CF68, 1, 4);
        add(0x041A4, 2, 4);
        add(0x03F00, 8, 4);
        add(0x03F20, 8, 4);
        add(0x04140, 8, 4);
        add(0x04160, 8, 4);
        add(0x0CF00, 8, 4);
        add(0x0CF20, 8, 4);
        add(0x03240, 8, 4);
        add(0x0405C, 10, 4);
        add(0x04088, 4, 4);
        add(0x03FC0, 8, 4);
        add(0x040A4, 6, 4);
        add(0x0CF90, 1, 4);
        add(0x040C0, 2, 4);
        add(0x040D0, 2, 4);
        add(0x040D8, 8, 4);
        add(0x04120, 1, 4);
        // Per queue (16 of them).
        add(0x01030, 16, 0x40);
        add(0x01034, 16, 0x40);
        add(0x01038, 16, 0x40);
        add(0x01430, 16, 0x40);
        add(0x06030, 16, 0x40);
        add(0x06034, 16, 0x40);
        add(0x08700, 16, 8);
        add(0x08704, 16, 8);
        return set;
    }();
    return offset < kTgRegisterBytes && (*counters)[offset / 4];
}

}  // namespace models

namespace {

using models::EepromGeometry;
using models::EepromKind;
using models::GigabitEeprom;
using models::TengigAdapterState;
using models::TengigState;

using boardparts::CallClockNs;
using boardparts::CallScope;
using boardparts::TraceFromCall;

// An SPI part: 8 address bits up to 256 words, else 16, unless host.json
// names the width.
EepromGeometry GeometryOf(const DeviceSpec& setup) {
    EepromGeometry geometry = models::DefaultGeometry(EepromKind::Spi, setup.eepromWords);
    if (setup.eepromAddressBits == 8 || setup.eepromAddressBits == 16) {
        geometry.addressBits = setup.eepromAddressBits;
        geometry.pageBytes = geometry.addressBits == 8 ? 8 : 32;
    }
    if (setup.tengigFaults.spiWriteUs != 0) {
        geometry.writeUs = setup.tengigFaults.spiWriteUs;
    }
    return geometry;
}

// The process's parts, one per image file (see boardparts::ChipCache).
GigabitEeprom* EepromOf(ModelContext& m) {
    if (m.setup.eeprom.empty()) {
        return nullptr;
    }
    using Key = std::pair<u32, u32>;
    static auto* parts = new boardparts::ChipCache<GigabitEeprom, Key>();
    const EepromGeometry geometry = GeometryOf(m.setup);
    return parts->Get(m, m.HostDir() + "/" + m.setup.eeprom, Key(geometry.words, geometry.addressBits),
                      [&geometry](const std::string& path) { return boardparts::EepromPart(geometry, path); });
}

// The adapter's shared record: the lead function's (the first 10-gigabit
// function naming the same image file).
TengigAdapterState& AdapterState(ModelContext& m) {
    u32 lead = m.device;
    // The third generation's NVM is the flash: its functions share the flash file.
    const bool byFlash = m.setup.eeprom.empty() && !m.setup.flash.empty();
    if (!m.setup.eeprom.empty() || byFlash) {
        const std::vector<DeviceSpec>& devices = m.machine.setup->devices;
        for (u32 j = 0; j < m.device && j < devices.size(); ++j) {
            const bool same = byFlash ? devices[j].eeprom.empty() && devices[j].flash == m.setup.flash
                                      : devices[j].eeprom == m.setup.eeprom;
            if (same && m.machine.functions[j].model == &Global_TengigModel) {
                lead = j;
                break;
            }
        }
    }
    const SimDeviceState& d = m.machine.state->devices[lead];
    return *reinterpret_cast<TengigAdapterState*>(m.machine.memory + d.modelOffset + models::kTgAdapterStateOffset);
}

u32 Function(const ModelContext& m) {
    return (m.info.devfn >> 5) & 0x7;
}

// For one EEPROM access: the part's state from the adapter's record into
// the process's part and back afterwards, with the part's fault knobs.
class SharedPart {
public:
    SharedPart(ModelContext& m, GigabitEeprom* part) : part_(part), adapter_(&AdapterState(m)) {
        if (part_ == nullptr) {
            return;
        }
        if (!adapter_->eepromValid) {
            GigabitEeprom fresh(part_->Geometry(), chips::TimeSource());
            fresh.SaveState(&adapter_->eeprom);
            adapter_->eepromValid = 1;
        }
        part_->LoadState(adapter_->eeprom);
        chips::ChipFaults& faults = part_->Array().Faults();
        faults = EepromFaultsOf(m);
        const models::TengigFaults& knobs = m.State<TengigState>().faults;
        const bool worn = knobs.spiBusyAfterWrites != 0 && part_->Array().WriteCount() >= knobs.spiBusyAfterWrites;
        if (knobs.spiBusy || worn) {
            faults.stuckBusy = true;
            if (!part_->Array().Busy()) {
                part_->Array().StartWrite();
            }
        }
    }
    ~SharedPart() {
        if (part_ != nullptr) {
            part_->SaveState(&adapter_->eeprom);
        }
    }
    SharedPart(const SharedPart&) = delete;
    SharedPart& operator=(const SharedPart&) = delete;

private:
    GigabitEeprom* part_;
    TengigAdapterState* adapter_;
};

bool Valid(u16 word) {
    return word != 0x0000 && word != 0xFFFF;
}

// The load found a present, valid EEPROM.
bool EepromLoads(ModelContext& m, GigabitEeprom* part) {
    return part != nullptr && m.State<TengigState>().faults.eepromInvalid == 0;
}

bool IsThirdGeneration(const ModelContext& m) {
    return m.setup.device == 0x1512 || m.setup.device == 0xF0C2;
}

// What the hardware loads from the EEPROM (the third generation: from the
// NVM's shadow) at power-on and device reset.
void LoadFromEeprom(ModelContext& m, GigabitEeprom* part) {
    TengigState& state = m.State<TengigState>();
    state.lanPort = Function(m) & 1;
    std::function<u16(u32)> word;
    u32 words = 0;
    if (IsThirdGeneration(m)) {
        const models::TengigNvmShared& nvm = AdapterState(m).nvm;
        if (!nvm.loaded || state.faults.eepromInvalid != 0) {
            return;
        }
        words = models::kTgNvmBankWords;
        word = [&nvm](u32 at) { return nvm.shadow[at % models::kTgNvmBankWords]; };
    } else {
        if (!EepromLoads(m, part)) {
            return;
        }
        words = part->Geometry().words;
        word = [part](u32 at) { return part->Word(at); };
    }
    u32 swap = 0;
    const u16 control = word(0x06);
    if (Valid(control) && control + 5u < words) {
        swap = (word(control + 5u) >> 10) & 1;
    }
    state.regs[models::kTgFactps / 4] = swap ? models::kTgFactpsSwap : 0;
    state.lanPort = (Function(m) & 1) ^ swap;
    const u16 section = word(0x09 + state.lanPort);
    if (Valid(section) && section + 3u < words) {
        const u16 w1 = word(section + 1u);
        const u16 w2 = word(section + 2u);
        const u16 w3 = word(section + 3u);
        state.regs[models::kTgRal0 / 4] = static_cast<u32>(w1) | (static_cast<u32>(w2) << 16);
        state.regs[models::kTgRah0 / 4] = static_cast<u32>(w3) | models::kTgRahValid;
    }
}

// ---- The PHY behind MDIO ----
//
// One clause-45 PHY per port at host.json's MDIO address (none: every
// read gives 0xFFFF). Identity and abilities are fixed; the soft reset and
// autonegotiation run on the virtual clock; everything else is plain
// storage per MMD. The PHY is not reset with the MAC.

u64 Join(u32 lo, u32 hi) {
    return static_cast<u64>(lo) | (static_cast<u64>(hi) << 32);
}
void Split(u64 value, u32* lo, u32* hi) {
    *lo = static_cast<u32>(value);
    *hi = static_cast<u32>(value >> 32);
}

models::TengigPhyCell* PhyCell(models::TengigPhyState& phy, u32 mmd, u32 reg, bool make) {
    models::TengigPhyCell* free = nullptr;
    for (models::TengigPhyCell& cell : phy.cells) {
        if (cell.used && cell.mmd == mmd && cell.reg == reg) {
            return &cell;
        }
        if (!cell.used && free == nullptr) {
            free = &cell;
        }
    }
    if (!make || free == nullptr) {
        return nullptr;  // a full store forgets further registers
    }
    free->used = 1;
    free->mmd = static_cast<u16>(mmd);
    free->reg = static_cast<u16>(reg);
    free->value = 0;
    return free;
}

u16 Stored(models::TengigPhyState& phy, u32 mmd, u32 reg) {
    const models::TengigPhyCell* cell = PhyCell(phy, mmd, reg, false);
    return cell != nullptr ? cell->value : 0;
}

bool IsSfpPhy(const TengigState& state) {
    return (state.port.phyId & ~0xFu) == models::kTgPhyIdSfp;
}

bool Passed(ModelContext& m, u32 lo, u32 hi) {
    return m.NowNs() >= Join(lo, hi);
}

bool AutonegDone(ModelContext& m, TengigState& state) {
    return state.phy.anStarted && state.port.phyPartner && Passed(m, state.phy.anDoneLo, state.phy.anDoneHi);
}

u16 PhyRead(ModelContext& m, u32 mmd, u32 reg, bool sideEffects) {
    TengigState& state = m.State<TengigState>();
    models::TengigPhyState& phy = state.phy;
    const u16 stored = Stored(phy, mmd, reg);
    switch (mmd) {
    case 1:
        if (reg == 2) {
            return static_cast<u16>(state.port.phyId >> 16);
        }
        if (reg == 3) {
            return static_cast<u16>(state.port.phyId);
        }
        if (reg == 4) {
            return static_cast<u16>(state.port.phyAbilities);
        }
        if (reg == 0xB) {
            return static_cast<u16>(state.port.phyExtAbilities);
        }
        if (reg == 0x9005) {
            return static_cast<u16>((stored & ~0x8u) | (state.faults.phyOvertemp ? 0x8u : 0u));
        }
        if (IsSfpPhy(state)) {
            const bool module = state.sfp.present != 0;
            if (reg == 0xC79F) {
                // Latched: a read shows what happened since the last one.
                const u16 value = static_cast<u16>(phy.serdesLatched);
                if (sideEffects) {
                    phy.serdesLatched = module ? 1u : 0u;
                }
                return value;
            }
            if (reg == 0xC00C) {
                return module ? 0 : 1;
            }
            if (reg == 0xC30C) {
                if (phy.eepromBusy && !Passed(m, phy.eepromDoneLo, phy.eepromDoneHi)) {
                    return 3;
                }
                return phy.eepromBusy ? (module ? 1 : 2) : 0;
            }
            if (reg == 0xC30B) {
                return module ? static_cast<u16>(state.sfp.bytes[phy.eepromOffset & 0xFF] << 8) : 0;
            }
        }
        return stored;
    case 4:
        if (reg == 0 && (stored & 0x8000u) && state.faults.phyResetStuck == 0 &&
            Passed(m, phy.resetDoneLo, phy.resetDoneHi)) {
            PhyCell(phy, 4, 0, true)->value = static_cast<u16>(stored & ~0x8000u);
            return static_cast<u16>(stored & ~0x8000u);
        }
        return stored;
    case 7:
        if (reg == 1) {
            return static_cast<u16>((stored & ~0x24u) | (AutonegDone(m, state) ? 0x24u : 0u));
        }
        return stored;
    case 30:
        if (reg == 1) {
            u16 value = static_cast<u16>(stored & ~0x18u);
            if (AutonegDone(m, state)) {
                value |= 0x8u;
                // The best speed both advertise: 10 Gb/s unless left out.
                if (!(Stored(phy, 7, 0x20) & 0x1000u)) {
                    value |= 0x10u;
                }
            }
            return value;
        }
        if (reg == 0xB) {
            return static_cast<u16>(state.port.phyFirmware);
        }
        if (reg == 0x20) {
            return static_cast<u16>(state.port.phyFirmware >> 16);
        }
        return stored;
    default:
        return stored;
    }
}

void PhyWrite(ModelContext& m, u32 mmd, u32 reg, u16 value) {
    TengigState& state = m.State<TengigState>();
    models::TengigPhyState& phy = state.phy;
    if (mmd == 4 && reg == 0 && (value & 0x8000u)) {
        m.Trace("phy reset");
        Split(m.NowNs() + static_cast<u64>(state.port.phyResetMs) * 1000000u, &phy.resetDoneLo, &phy.resetDoneHi);
    }
    if (mmd == 7 && reg == 0 && (value & 0x0200u)) {
        // Restart: the partner answers within a few microseconds.
        phy.anStarted = 1;
        Split(m.NowNs() + 20000u, &phy.anDoneLo, &phy.anDoneHi);
        value = static_cast<u16>(value & ~0x0200u);
    }
    if (mmd == 1 && reg == 0xC30A && IsSfpPhy(state) && (value & 0xFF00u) == 0xA100u) {
        phy.eepromOffset = value & 0xFFu;
        phy.eepromBusy = 1;
        Split(m.NowNs() + 1000000u, &phy.eepromDoneLo, &phy.eepromDoneHi);
    }
    models::TengigPhyCell* cell = PhyCell(phy, mmd, reg, true);
    if (cell != nullptr) {
        cell->value = value;
    }
    m.Trace("phy write %u.0x%04X=0x%04X", mmd, reg, value);
}

// A write of the MDIO command register: the cycle acts at once and stays
// busy for its virtual time.
void MdioWrite(ModelContext& m, u32 value) {
    TengigState& state = m.State<TengigState>();
    u32& command = state.regs[models::kTgMdioCommand / 4];
    command = value;
    if (!(value & models::kTgMdioBusy)) {
        return;
    }
    const u32 reg = value & 0xFFFFu;
    const u32 mmd = (value >> 16) & 0x1Fu;
    const u32 address = (value >> 21) & 0x1Fu;
    const u32 operation = (value >> 26) & 0x3u;
    const bool answers = state.port.phyId != 0 && address == state.port.phyAddress;
    u32& data = state.regs[models::kTgMdioData / 4];
    if (operation == 0) {
        if (answers) {
            state.phy.mmdAddress[mmd] = static_cast<u16>(reg);
        }
    } else if (operation == 1) {
        if (answers) {
            PhyWrite(m, mmd, state.phy.mmdAddress[mmd], static_cast<u16>(data));
        }
    } else if (operation == 2) {
        const u16 read = answers ? PhyRead(m, mmd, state.phy.mmdAddress[mmd], true) : 0xFFFF;
        data = (data & 0xFFFFu) | (static_cast<u32>(read) << 16);
    }
    Split(m.NowNs() + models::kTgMdioCycleNs, &state.phy.mdioDoneLo, &state.phy.mdioDoneHi);
}

u32 MdioCommandValue(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    u32 command = state.regs[models::kTgMdioCommand / 4];
    if ((command & models::kTgMdioBusy) && state.faults.mdioNeverCompletes == 0 &&
        Passed(m, state.phy.mdioDoneLo, state.phy.mdioDoneHi)) {
        command &= ~models::kTgMdioBusy;
        state.regs[models::kTgMdioCommand / 4] = command;
    }
    return command;
}

// ---- The SFP+ module's pins ----

u32 I2cValue(const TengigState& state) {
    const u32 pins = state.i2cPins;
    u32 value = pins & (models::kTgI2cClkOut | models::kTgI2cDataOut);
    if (pins & models::kTgI2cClkOut) {
        value |= models::kTgI2cClkIn;
    }
    if ((pins & models::kTgI2cDataOut) && state.sfp.drive != 0) {
        value |= models::kTgI2cDataIn;
    }
    return value;
}

void I2cWrite(TengigState& state, u32 value) {
    state.i2cPins = value & (models::kTgI2cClkOut | models::kTgI2cDataOut);
    chips::I2cEepromDrive(&state.sfp, (value & models::kTgI2cClkOut) != 0, (value & models::kTgI2cDataOut) != 0);
}

u32 SizeCode(u32 words);

// ---- The link ----
//
// With tengig_port's link_model the link status follows a link partner:
// after power-on, a restart (0x042A0 bit 12), a rate or a laser change the
// link trains for training_ms, then comes up at a speed both sides offer
// in the link mode set; in the negotiating modes the best common kind wins
// (KR, KX4, KX), and a KR the training_fails knob breaks gives no link.
// Copper ports show their PHY's link; MAC loopback is up at 10 Gb/s.

bool IsFirstGeneration(const ModelContext& m) {
    switch (m.setup.device) {
    case 0x10B6:
    case 0x1508:
    case 0x10C6:
    case 0x10C7:
    case 0x10C8:
    case 0x10DB:
    case 0x10DD:
    case 0x10E1:
    case 0x10EC:
    case 0x10F1:
    case 0x10F4:
    case 0x150B:
        return true;
    default:
        return false;
    }
}

void RestartTraining(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    Split(m.NowNs(), &state.trainLo, &state.trainHi);
}

constexpr int kTgNoLink = -1;
constexpr int kTgSpeed10G = 0;
constexpr int kTgSpeed1G = 1;
constexpr int kTgSpeed100M = 2;

// The speed the link is up at (kTgNoLink when down), and whether it was negotiated.
int LinkSpeed(ModelContext& m, bool* negotiated) {
    TengigState& state = m.State<TengigState>();
    *negotiated = false;
    const u16 device = m.setup.device;
    const bool restricted = device == 0xF0C4 || device == 0xF0C2;
    if (models::TengigInternalLoopback(m)) {
        return kTgSpeed10G;
    }
    if (state.port.phyId != 0 && !IsSfpPhy(state)) {
        if (!AutonegDone(m, state)) {
            return kTgNoLink;
        }
        return restricted || !(Stored(state.phy, 7, 0x20) & 0x1000u) ? kTgSpeed1G : kTgSpeed10G;
    }
    const u32 esdp = state.regs[models::kTgEsdp / 4];
    // A loopback plug is a partner that offers whatever the port sends.
    const bool plug = state.faults.loopbackPlug != 0;
    if ((!state.port.partner && !plug) || (esdp & 0x8u) ||
        m.NowNs() < Join(state.trainLo, state.trainHi) + static_cast<u64>(state.port.trainingMs) * 1000000u) {
        return kTgNoLink;
    }
    const u32 autoc = state.regs[models::kTgAutoc / 4];
    const u32 speeds = plug ? 0x7u : state.port.partnerSpeeds;
    const u32 kinds = plug ? 0x7u : state.port.partnerAn;
    const bool kr = !IsFirstGeneration(m);
    int speed = kTgNoLink;
    switch ((autoc >> 13) & 0x7u) {
    case 0:
    case 2:
        speed = (speeds & 0x2u) ? kTgSpeed1G : kTgNoLink;
        break;
    case 1:
    case 3: {
        const bool krSerial = kr && ((autoc >> 13) & 0x7u) == 3 && (state.regs[models::kTgAutoc2 / 4] & 0x30000u) == 0;
        speed = (speeds & 0x1u) && !(krSerial && state.faults.krTrainingFails) ? kTgSpeed10G : kTgNoLink;
        break;
    }
    case 5:
        speed = (speeds & 0x2u) ? kTgSpeed1G : (speeds & 0x4u) ? kTgSpeed100M : kTgNoLink;
        break;
    default:
        *negotiated = true;
        if (kr && (autoc & 0x10000u) && (kinds & 0x1u)) {
            speed = state.faults.krTrainingFails ? kTgNoLink : kTgSpeed10G;
        } else if ((autoc & 0x80000000u) && (kinds & 0x2u)) {
            speed = kTgSpeed10G;
        } else if ((autoc & 0x40000000u) && (kinds & 0x4u)) {
            speed = kTgSpeed1G;
        }
        break;
    }
    if (restricted && speed != kTgNoLink) {
        speed = (speeds & 0x2u) ? kTgSpeed1G : kTgNoLink;
    }
    // Dual-speed optics: the module runs at the rate its line selects.
    if (state.sfp.present && (esdp & 0x2000u) && speed != kTgNoLink &&
        (speed == kTgSpeed10G) != ((esdp & 0x20u) != 0)) {
        speed = kTgNoLink;
    }
    return speed;
}

u32 LinksValue(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    if (!state.port.linkModel) {
        return state.regs[models::kTgLinks / 4];
    }
    bool negotiated = false;
    const int speed = LinkSpeed(m, &negotiated);
    if (speed == kTgNoLink) {
        return 0;
    }
    u32 value = models::kTgLinksUp | (negotiated ? models::kTgLinksAnComplete : 0u);
    if (IsFirstGeneration(m)) {
        return value | (speed == kTgSpeed10G ? 0x20000000u : 0u);
    }
    return value | (speed == kTgSpeed10G ? 0x30000000u : speed == kTgSpeed1G ? 0x20000000u : 0x10000000u);
}

// The partner's pause abilities where the negotiation shows them.
u32 LinkPartnerValue(ModelContext& m, u32 offset) {
    TengigState& state = m.State<TengigState>();
    const u32 stored = state.regs[offset / 4];
    if (!state.port.linkModel) {
        return stored;
    }
    bool negotiated = false;
    const int speed = LinkSpeed(m, &negotiated);
    const u32 pause = state.port.partnerPause;
    const bool fiberNegotiated = speed == kTgSpeed1G && ((state.regs[models::kTgAutoc / 4] >> 13) & 0x7u) == 2;
    switch (offset) {
    case models::kTgPcs1gLsta:
        return fiberNegotiated ? stored | 0x10000u : stored & ~0x10000u;
    case models::kTgPcs1gAnlp:
        return fiberNegotiated ? (stored & ~0x180u) | ((pause & 1u) << 7) | ((pause & 2u) << 7) : stored;
    case models::kTgMmngc:
        return speed != kTgNoLink && negotiated ? stored | 0x40u : stored & ~0x40u;
    default:
        return stored;
    }
}

// ---- The third generation's NVM in flash ----
//
// No SPI part: the words live in the flash image, two banks of 0x800 words
// at flash offset 0; the valid bank has word 0 bits 7:6 = 01 (the first
// one when both are). Power-on loads it into the shadow that the word
// registers act on; a flash update writes the shadow back into that bank.

// The process's mappings of the flash files (see boardparts::ChipCache).
chips::ChipImage* NvmFlashOf(ModelContext& m) {
    if (m.setup.flash.empty() || m.setup.flashBytes < 2u * models::kTgNvmBankWords) {
        return nullptr;
    }
    static auto* images = new boardparts::ChipCache<chips::ChipImage, u32>();
    return images->Get(m, m.HostDir() + "/" + m.setup.flash, m.setup.flashBytes, [&m](const std::string& path) {
        std::unique_ptr<chips::ChipImage> image(new chips::ChipImage());
        if (!image->Open(path, m.setup.flashBytes, 0xFF)) {
            image.reset();
        }
        return image;
    });
}

u16 FlashWord(const chips::ChipImage& flash, u32 byte) {
    return static_cast<u16>(flash.Byte(byte) | (flash.Byte(byte + 1) << 8));
}

bool BankValid(const chips::ChipImage& flash, u32 bank) {
    const u32 at = bank * models::kTgNvmBankWords * 2u;
    return at + models::kTgNvmBankWords * 2u <= flash.Size() && ((FlashWord(flash, at) >> 6) & 0x3u) == 0x1u;
}

void NvmPowerOn(ModelContext& m) {
    AdapterState(m).registerSemaphore = m.State<TengigState>().faults.registerSemaphoreHeld != 0 ? 1u : 0u;
    models::TengigNvmShared& nvm = AdapterState(m).nvm;
    nvm = models::TengigNvmShared();
    memset(nvm.shadow, 0xFF, sizeof(nvm.shadow));
    chips::ChipImage* flash = NvmFlashOf(m);
    if (flash == nullptr) {
        return;
    }
    for (u32 bank = 0; bank < 2; ++bank) {
        if (BankValid(*flash, bank)) {
            nvm.loaded = 1;
            nvm.bank = bank;
            for (u32 i = 0; i < models::kTgNvmBankWords; ++i) {
                nvm.shadow[i] = FlashWord(*flash, bank * models::kTgNvmBankWords * 2u + 2u * i);
            }
            return;
        }
    }
}

// A flash update whose time has come writes the shadow into its bank.
void NvmCatchUp(ModelContext& m) {
    models::TengigNvmShared& nvm = AdapterState(m).nvm;
    if (!nvm.updating || m.State<TengigState>().faults.flashUpdateNeverCompletes ||
        !Passed(m, nvm.updateDoneLo, nvm.updateDoneHi)) {
        return;
    }
    nvm.updating = 0;
    chips::ChipImage* flash = NvmFlashOf(m);
    if (flash == nullptr) {
        return;
    }
    const u32 at = nvm.bank * models::kTgNvmBankWords * 2u;
    for (u32 i = 0; i < models::kTgNvmBankWords; ++i) {
        flash->SetByte(at + 2u * i, static_cast<u8>(nvm.shadow[i]));
        flash->SetByte(at + 2u * i + 1u, static_cast<u8>(nvm.shadow[i] >> 8));
    }
    m.Trace("nvm flash update bank=%u", nvm.bank);
}

u32 NvmEecValue(ModelContext& m) {
    NvmCatchUp(m);
    const models::TengigNvmShared& nvm = AdapterState(m).nvm;
    const TengigState& state = m.State<TengigState>();
    u32 eec = SizeCode(models::kTgNvmBankWords) << models::kTgEecSizeShift;
    if (nvm.loaded && state.faults.eepromInvalid == 0) {
        eec |= models::kTgEecPresent;
    }
    eec |= nvm.updating ? models::kTgEecFlashUpdate : models::kTgEecUpdateDone;
    if (state.faults.flashSecondUpdate) {
        eec |= models::kTgEecSecondUpdate;
    }
    return eec;
}

void NvmEecWrite(ModelContext& m, u32 value) {
    NvmCatchUp(m);
    models::TengigNvmShared& nvm = AdapterState(m).nvm;
    if ((value & models::kTgEecFlashUpdate) && !nvm.updating) {
        nvm.updating = 1;
        Split(m.NowNs() + 2000000u, &nvm.updateDoneLo, &nvm.updateDoneHi);
        m.Trace("nvm flash update start");
    }
}

void NvmEerdWrite(ModelContext& m, u32 value) {
    TengigState& state = m.State<TengigState>();
    const models::TengigNvmShared& nvm = AdapterState(m).nvm;
    u32& eerd = state.regs[models::kTgEerd / 4];
    if (!(value & 1u)) {
        eerd = value;
        return;
    }
    const u32 word = (value >> 2) & 0x3FFF;
    const u16 data = nvm.loaded ? nvm.shadow[word % models::kTgNvmBankWords] : 0xFFFF;
    eerd = (static_cast<u32>(data) << 16) | (value & 0xFFFCu);
    if (state.faults.eerdNeverCompletes == 0 && word != state.faults.eerdFailsWord) {
        eerd |= 2u;
    }
}

u32 NvmEewrValue(ModelContext& m) {
    const models::TengigNvmShared& nvm = AdapterState(m).nvm;
    const TengigState& state = m.State<TengigState>();
    const u32 value = state.regs[models::kTgEewr / 4] & ~0x3u;
    if (state.faults.eewrNeverCompletes || !Passed(m, nvm.eewrDoneLo, nvm.eewrDoneHi)) {
        return value;
    }
    return value | 0x2u;
}

void NvmEewrWrite(ModelContext& m, u32 value) {
    TengigState& state = m.State<TengigState>();
    models::TengigNvmShared& nvm = AdapterState(m).nvm;
    state.regs[models::kTgEewr / 4] = value & ~0x3u;
    if (!(value & 1u)) {
        return;
    }
    const u32 word = ((value >> 2) & 0x3FFF) % models::kTgNvmBankWords;
    nvm.shadow[word] = static_cast<u16>(value >> 16);
    Split(m.NowNs() + 10000u, &nvm.eewrDoneLo, &nvm.eewrDoneHi);
    m.Trace("nvm write word=0x%03X data=0x%04X", word, value >> 16);
}

// The PHY and the module as fitted, at power-on.
void PortPowerOn(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    const TengigPortSpec& fitted = m.setup.tengigPort;
#define SIMHOST_KNOB_COPY(member, key, kind, value, meaning) state.port.member = static_cast<u32>(fitted.member);
    SIMHOST_TENGIG_PORT(SIMHOST_KNOB_COPY)
#undef SIMHOST_KNOB_COPY
    memset(&state.phy, 0, sizeof(state.phy));
    if (state.port.phyId != 0 && !IsSfpPhy(state)) {
        // A copper PHY comes out of power-on negotiating with the 10 Gb/s
        // advertisement it resets to (MMD 7 register 0x20 bit 12); a
        // partner answers within a few microseconds, as after a restart.
        PhyCell(state.phy, 7, 0x20, true)->value = 0x1000u;
        state.phy.anStarted = 1;
        Split(m.NowNs() + 20000u, &state.phy.anDoneLo, &state.phy.anDoneHi);
    }
    memset(state.analog, 0, sizeof(state.analog));
    memset(state.analogBanks, 0, sizeof(state.analogBanks));
    state.analogBank = 0;
    state.anRestarted = 0;
    memset(state.sfp.bytes, 0xFF, sizeof(state.sfp.bytes));
    for (const ByteRun& run : m.setup.sfpBytes) {
        for (size_t i = 0; i < run.bytes.size() && run.address + i < chips::kI2cEepromBytes; ++i) {
            state.sfp.bytes[run.address + i] = run.bytes[i];
        }
    }
    state.sfp.present = fitted.sfpPresent ? 1u : 0u;
    state.sfp.holdNack = state.faults.sfpHoldsNack ? 1u : 0u;
    chips::I2cEepromReset(&state.sfp);
    state.i2cPins = models::kTgI2cClkOut | models::kTgI2cDataOut;
}

// Registers at their power-on values, then the EEPROM's load.
void DeviceReset(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    memset(state.regs, 0, sizeof(state.regs));
    // The system time starts again at 0, its increment cleared.
    memset(state.tsTime, 0, sizeof(state.tsTime));
    memset(state.tsResidue, 0, sizeof(state.tsResidue));
    state.tsSnapshot = 0;
    Split(m.NowNs(), &state.tsLast[0], &state.tsLast[1]);
    // Queued completions die with the rings.
    memset(state.txPending, 0, sizeof(state.txPending));
    models::TengigOffloadReset(m);
    state.regs[models::kTgAutoc / 4] = state.port.autoc;
    state.regs[models::kTgAutoc2 / 4] = state.port.autoc2;
    state.regs[models::kTgGcr / 4] = state.port.gcr;
    RestartTraining(m);
    LoadFromEeprom(m, EepromOf(m));
}

models::TengigFaults FaultsOf(const TengigFaultSpec& f) {
    models::TengigFaults faults = {};
#define SIMHOST_KNOB_COPY(member, key, kind, value, meaning) faults.member = static_cast<u32>(f.member);
    SIMHOST_TENGIG_KNOBS(SIMHOST_KNOB_COPY)
#undef SIMHOST_KNOB_COPY
    return faults;
}

u32 TengigStateSize(const DeviceSpec&, const FunctionInfo&) {
    return models::kTgAdapterStateOffset + sizeof(TengigAdapterState);
}

void TengigPowerOn(ModelContext& m) {
    CallScope call(m);
    m.State<TengigState>().faults = FaultsOf(m.setup.tengigFaults);
    models::RingFrameFaultsOf(m.setup.frameFaults, &m.State<TengigState>().frameFaults);
    PortPowerOn(m);
    models::TengigVfPowerOn(m);
    if (IsThirdGeneration(m)) {
        NvmPowerOn(m);
    }
    DeviceReset(m);
}

u32 StatusValue(ModelContext& m) {
    const TengigState& state = m.State<TengigState>();
    const bool mastering = (m.Config()[4] & 0x04) != 0;
    const bool disabled = (state.regs[models::kTgCtrl / 4] & models::kTgCtrlMasterDisable) != 0;
    u32 status = (state.lanPort & 3) << 2;
    if (mastering && (!disabled || state.faults.masterRequestsStuck)) {
        status |= models::kTgStatusMasterActive;
    }
    return status;
}

u32 SizeCode(u32 words) {
    u32 code = 0;
    while ((64u << code) < words) {
        ++code;
    }
    return code;
}

u32 EecValue(ModelContext& m, GigabitEeprom* part) {
    const TengigState& state = m.State<TengigState>();
    u32 eec = state.regs[models::kTgEec / 4] & (models::kTgEecSk | models::kTgEecCs | models::kTgEecDi |
                                                models::kTgEecFlashField | models::kTgEecRequest);
    if (part == nullptr) {
        return eec;
    }
    const bool holds = part->Holds(Function(m)) && state.faults.withholdGrant == 0;
    if (holds) {
        eec |= models::kTgEecGrant;
        if (part->DataOut()) {
            eec |= models::kTgEecDo;
        }
    }
    if (EepromLoads(m, part)) {
        eec |= models::kTgEecPresent;
    }
    if (part->Geometry().addressBits == 16) {
        eec |= models::kTgEecAddress16;
    }
    eec |= SizeCode(part->Geometry().words) << models::kTgEecSizeShift;
    return eec;
}

void EecWrite(ModelContext& m, GigabitEeprom* part, u32 value) {
    TengigState& state = m.State<TengigState>();
    state.regs[models::kTgEec / 4] = value & (models::kTgEecSk | models::kTgEecCs | models::kTgEecDi |
                                              models::kTgEecFlashField | models::kTgEecRequest);
    if (part == nullptr) {
        return;
    }
    const u32 function = Function(m);
    if ((value & models::kTgEecRequest) && state.faults.withholdGrant == 0) {
        part->Request(function, true);
    } else if (!(value & models::kTgEecRequest)) {
        part->Request(function, false);
    }
    // The pins reach the part only while the function holds the grant.
    if (part->Holds(function) && state.faults.withholdGrant == 0) {
        part->Drive((value & models::kTgEecCs) != 0, (value & models::kTgEecSk) != 0, (value & models::kTgEecDi) != 0);
    }
}

void EerdWrite(ModelContext& m, GigabitEeprom* part, u32 value) {
    TengigState& state = m.State<TengigState>();
    u32& eerd = state.regs[models::kTgEerd / 4];
    if (!(value & 1u)) {
        eerd = value;
        return;
    }
    const u32 word = (value >> 2) & 0x3FFF;
    u16 data = 0xFFFF;
    if (part != nullptr) {
        data = part->Word(word % part->Geometry().words);
    }
    eerd = (static_cast<u32>(data) << 16) | (value & 0xFFFCu);
    if (state.faults.eerdNeverCompletes == 0 && word != state.faults.eerdFailsWord) {
        eerd |= 2u;
    }
}

// A register of the management unit that the host cannot change: it reads
// its fixed value and drops writes.
constexpr u32 kTgFixedRegister = 0x05010;
constexpr u32 kTgFixedValue = 0x00000000;

bool IsEepromRegister(u32 offset) {
    return offset == models::kTgEec || offset == models::kTgEerd;
}

// The traceability fuses: host.json's 64-bit value, low word first, at
// 0x16004/0x16008 on the first generation and 0x1603C/0x16040 on the later
// ones. False: not a fuse register.
bool FuseValue(const ModelContext& m, u32 offset, u32* value) {
    const u32 low = IsFirstGeneration(m) ? 0x16004u : 0x1603Cu;
    if (offset != low && offset != low + 4) {
        return false;
    }
    *value = static_cast<u32>(offset == low ? m.setup.tengigFuses : m.setup.tengigFuses >> 32);
    return true;
}

u32 Access(ModelContext& m, u32 offset, bool sideEffects) {
    TengigState& state = m.State<TengigState>();
    u32 fuses = 0;
    if (FuseValue(m, offset, &fuses)) {
        return fuses;
    }
    u32 timesync = 0;
    if (models::TengigTimesyncRead(m, offset, sideEffects, &timesync)) {
        return timesync;
    }
    u32 security = 0;
    if (models::TengigOffloadRead(m, offset, sideEffects, &security)) {
        return security;
    }
    u32 vf = 0;
    if (models::TengigVfRead(m, offset, sideEffects, &vf)) {
        return vf;
    }
    switch (offset) {
    case models::kTgStatus:
        return StatusValue(m);
    case models::kTgEec: {
        if (IsThirdGeneration(m)) {
            return NvmEecValue(m);
        }
        GigabitEeprom* part = EepromOf(m);
        SharedPart shared(m, part);
        return EecValue(m, part);
    }
    case models::kTgEewr:
        return IsThirdGeneration(m) ? NvmEewrValue(m) : state.regs[offset / 4];
    case models::kTgLinks:
        return LinksValue(m);
    case models::kTgPcs1gLsta:
    case models::kTgPcs1gAnlp:
    case models::kTgMmngc:
        return LinkPartnerValue(m, offset);
    case models::kTgSwsm: {
        TengigAdapterState& adapter = AdapterState(m);
        const u32 value = adapter.swsm | (state.faults.smbiHeld ? models::kTgSwsmSmbi : 0);
        // A read that finds bit 0 clear takes it.
        if (sideEffects && !(value & models::kTgSwsmSmbi)) {
            adapter.swsm |= models::kTgSwsmSmbi;
        }
        return value;
    }
    case models::kTgGssr: {
        TengigAdapterState& adapter = AdapterState(m);
        u32 value = adapter.swFwSync | (state.faults.firmwareSyncBits & (models::kTgGssrSoftware << 5));
        if (IsThirdGeneration(m)) {
            value |= state.faults.nvmHardwareHeld ? models::kTgGssrNvmHardware : 0u;
            value |= adapter.registerSemaphore ? models::kTgGssrRegisterSemaphore : 0u;
            // A read that finds the register semaphore clear takes it.
            if (sideEffects) {
                adapter.registerSemaphore = 1;
            }
        }
        return value;
    }
    case models::kTgMdioCommand:
        return sideEffects ? MdioCommandValue(m) : state.regs[offset / 4];
    case models::kTgI2cCtl:
        return I2cValue(state);
    case models::kTgAnlp1: {
        u32 value = state.regs[offset / 4] & ~0x000F0000u;
        // A few milliseconds after a restart the negotiation with the module starts.
        if (state.anRestarted && state.sfp.present && state.faults.anStateStuck == 0 &&
            m.NowNs() >= Join(state.anRestartLo, state.anRestartHi) + 2000000u) {
            value |= 0x00010000u;
        }
        bool negotiated = false;
        if (state.port.linkModel && LinkSpeed(m, &negotiated) != kTgNoLink && negotiated) {
            value = (value & ~0xC00u) | ((state.port.partnerPause & 0x3u) << 10);
        }
        return value;
    }
    case models::kTgSecRxStat:
        return (state.regs[models::kTgSecRxCtrl / 4] & 0x2u) && state.faults.securityNeverIdle == 0 ? 0x1u : 0x0u;
    case kTgFixedRegister:
        return state.faults.probeWritable ? state.regs[offset / 4] : kTgFixedValue;
    default:
        break;
    }
    if (models::TengigIsFlashRegister(offset)) {
        return models::TengigFlashRegisterRead(m, AdapterState(m), offset);
    }
    if (offset >= models::kTgRegisterBytes) {
        return 0xFFFFFFFFu;
    }
    if (offset == models::kTgEicr) {
        // A change of the link since the cause was last looked at latches
        // the link status change cause.
        const u32 up = models::TengigLinkUp(m) ? 1u : 0u;
        if (up != state.linkSeen) {
            state.regs[offset / 4] |= models::kTgEicrLinkChange;
            state.linkSeen = up;
        }
    }
    const u32 value = state.regs[offset / 4];
    if (sideEffects && (offset == models::kTgEicr || models::TengigIsCounter(offset))) {
        state.regs[offset / 4] = 0;
    }
    return value;
}

// A register read narrower than 32 bits: its lanes of the dword.
u32 Lanes(u32 dword, u64 offset, u32 width) {
    if (width >= 4) {
        return dword;
    }
    const u32 value = dword >> (8 * (offset & 3u));
    return width == 2 ? value & 0xFFFFu : value & 0xFFu;
}

// The I/O BAR: port offset 0 the register offset, offset 4 the data of
// that register, in front of the same registers as BAR 0.
bool IsIoBar(const ModelContext& m, u32 bar) {
    return bar < 6 && (m.info.bars[bar] & 1u) != 0;
}

void TengigWrite(ModelContext& m, u32 bar, u64 at, u32 width, u32 value);

// The MSI-X table's dword an access names; false: not the table's BAR (a
// table in BAR 0 is not modelled apart from the registers).
bool MsixDword(const ModelContext& m, u32 bar, u64 offset, u32* dword) {
    for (const CapabilitySpec& cap : m.setup.capabilities) {
        if (cap.kind == CapabilityKind::MsiX && cap.tableBar == bar && bar != 0 && offset < models::kTgMsixBytes) {
            *dword = static_cast<u32>(offset / 4);
            return true;
        }
    }
    return false;
}

u32 TengigRead(ModelContext& m, u32 bar, u64 offset, u32 width) {
    u32 dword = 0;
    if (MsixDword(m, bar, offset, &dword)) {
        return Lanes(m.State<TengigState>().msix[dword], offset, width);
    }
    if (IsIoBar(m, bar)) {
        TengigState& state = m.State<TengigState>();
        if (offset == 0) {
            return state.ioAddress;
        }
        if (offset == 4 && state.ioAddress < models::kTgRegisterBytes) {
            return TengigRead(m, 0, state.ioAddress & ~3u, 4);
        }
        return 0xFFFFFFFFu;
    }
    CallScope call(m);
    u32 flashOffset = 0;
    if (models::TengigFlashWindow(m, bar, offset, &flashOffset)) {
        return models::TengigFlashWindowRead(m, AdapterState(m), flashOffset, width);
    }
    if (bar != 0) {
        return 0xFFFFFFFFu;
    }
    models::TengigRingsCatchUp(m);
    return Lanes(Access(m, models::TengigRegisterAlias(static_cast<u32>(offset & ~3ull)), true), offset, width);
}

u32 TengigPeek(ModelContext& m, u32 bar, u64 offset, u32 width) {
    u32 dword = 0;
    if (MsixDword(m, bar, offset, &dword)) {
        return Lanes(m.State<TengigState>().msix[dword], offset, width);
    }
    CallScope call(m);
    u32 flashOffset = 0;
    if (models::TengigFlashWindow(m, bar, offset, &flashOffset)) {
        return models::TengigFlashWindowRead(m, AdapterState(m), flashOffset, width);
    }
    if (bar != 0) {
        return 0xFFFFFFFFu;
    }
    return Lanes(Access(m, models::TengigRegisterAlias(static_cast<u32>(offset & ~3ull)), false), offset, width);
}

void TengigWrite(ModelContext& m, u32 bar, u64 at, u32 width, u32 value) {
    u32 dword = 0;
    if (MsixDword(m, bar, at, &dword)) {
        if (width == 4) {
            m.State<TengigState>().msix[dword] = value;
        }
        return;
    }
    if (IsIoBar(m, bar)) {
        TengigState& state = m.State<TengigState>();
        if (at == 0) {
            state.ioAddress = value;
        } else if (at == 4 && state.ioAddress < models::kTgRegisterBytes) {
            TengigWrite(m, 0, state.ioAddress & ~3u, 4, value);
        }
        return;
    }
    CallScope call(m);
    u32 flashOffset = 0;
    if (models::TengigFlashWindow(m, bar, at, &flashOffset)) {
        models::TengigFlashWindowWrite(m, AdapterState(m), flashOffset, width, value);
        return;
    }
    if (bar != 0 || at >= models::kTgRegisterBytes || width != 4) {
        return;
    }
    models::TengigRingsCatchUp(m);
    const u32 offset = models::TengigRegisterAlias(static_cast<u32>(at));
    TengigState& state = m.State<TengigState>();
    u32 fuses = 0;
    if (FuseValue(m, offset, &fuses)) {
        return;
    }
    if (IsEepromRegister(offset) && IsThirdGeneration(m)) {
        if (offset == models::kTgEec) {
            NvmEecWrite(m, value);
        } else {
            NvmEerdWrite(m, value);
        }
        return;
    }
    if (IsEepromRegister(offset)) {
        GigabitEeprom* part = EepromOf(m);
        SharedPart shared(m, part);
        if (offset == models::kTgEec) {
            EecWrite(m, part, value);
        } else {
            EerdWrite(m, part, value);
        }
        return;
    }
    if (models::TengigTimesyncWrite(m, offset, value)) {
        return;
    }
    if (models::TengigOffloadWrite(m, offset, value)) {
        return;
    }
    if (models::TengigVfWrite(m, offset, value)) {
        return;
    }
    switch (offset) {
    case models::kTgCtrl:
        if (value & models::kTgCtrlDeviceReset) {
            m.Trace("device reset");
            DeviceReset(m);
            if (state.faults.macResetStuck) {
                state.regs[0] = models::kTgCtrlDeviceReset;
            }
            return;
        }
        if (value & models::kTgCtrlLinkReset) {
            m.Trace("link reset");
        }
        state.regs[0] = state.faults.macResetStuck ? value : value & ~models::kTgCtrlLinkReset;
        return;
    case models::kTgAutoc:
        state.regs[offset / 4] = value;
        if (value & 0x1000u) {
            state.anRestarted = 1;
            Split(m.NowNs(), &state.anRestartLo, &state.anRestartHi);
            RestartTraining(m);
        }
        return;
    case models::kTgEsdp:
        // A new rate or the laser switched: the link trains anew.
        if ((state.regs[offset / 4] ^ value) & 0x28u) {
            RestartTraining(m);
        }
        state.regs[offset / 4] = value;
        return;
    case models::kTgEewr:
        if (IsThirdGeneration(m)) {
            NvmEewrWrite(m, value);
        } else {
            state.regs[offset / 4] = value;
        }
        return;
    case models::kTgAnalogCtlBanked: {
        m.Trace("analog 0x14F00=0x%08X", value);
        const u32 reg = (value >> 8) & 0xFFu;
        u8* bank = state.analogBanks[state.analogBank & 0xFu];
        if (value & models::kTgAnalogRead) {
            state.regs[offset / 4] = (value & ~0xFFu) | (reg == 1 ? state.analogBank : bank[reg]);
        } else {
            if (reg == 1) {
                state.analogBank = value & 0xFFu;
            } else {
                bank[reg] = static_cast<u8>(value);
            }
            state.regs[offset / 4] = value;
        }
        return;
    }
    case models::kTgAnalogCtl: {
        const u32 reg = (value >> 8) & 0xFFu;
        if (value & models::kTgAnalogRead) {
            state.regs[offset / 4] = value & ~0xFFu;
            state.regs[offset / 4] |= state.analog[reg];
        } else {
            state.analog[reg] = static_cast<u8>(value);
            state.regs[offset / 4] = value;
        }
        return;
    }
    case kTgFixedRegister:
        if (state.faults.probeWritable) {
            state.regs[offset / 4] = value;
        }
        return;
    case models::kTgStatus:
        return;
    case models::kTgSwsm: {
        TengigAdapterState& adapter = AdapterState(m);
        if (!(value & models::kTgSwsmSmbi)) {
            adapter.swsm &= ~models::kTgSwsmSmbi;
        }
        if ((value & models::kTgSwsmSwesmbi) && state.faults.refuseSwesmbi == 0) {
            adapter.swsm |= models::kTgSwsmSwesmbi;
        } else if (!(value & models::kTgSwsmSwesmbi)) {
            adapter.swsm &= ~models::kTgSwsmSwesmbi;
        }
        return;
    }
    case models::kTgGssr:
        AdapterState(m).swFwSync = value & models::kTgGssrSoftware;
        if (!(value & models::kTgGssrRegisterSemaphore)) {
            AdapterState(m).registerSemaphore = 0;
        }
        return;
    case models::kTgMdioCommand:
        MdioWrite(m, value);
        return;
    case models::kTgI2cCtl:
        I2cWrite(state, value);
        return;
    case models::kTgLedctl:
        state.regs[offset / 4] = value;
        m.Trace("ledctl=0x%08X us=%llu", value, static_cast<unsigned long long>(m.NowNs() / 1000u));
        return;
    default:
        if (models::TengigIsFlashRegister(offset)) {
            models::TengigFlashRegisterWrite(m, AdapterState(m), offset, value);
            return;
        }
        state.regs[offset / 4] = value;
        models::TengigRingsWrite(m, offset);
        return;
    }
}

}  // namespace

namespace models {

u16 TengigPhyStored(TengigPhyState& phy, u32 mmd, u32 reg) {
    return Stored(phy, mmd, reg);
}

bool TengigLinkUp(ModelContext& m) {
    return (LinksValue(m) & kTgLinksUp) != 0;
}

}  // namespace models

// A change at the port's connector: the partner goes or comes back (the
// fiber or backplane partner and the copper PHY's alike), a plug in the
// cage, a knob; the link trains again, and the copper PHY negotiates again
// as after a restart.
bool TengigPeerCounts(Machine& machine, u32 device, PeerCounts* out) {
    ModelContext m = ModelContextOf(machine, device);
    if (m.setup.peer.mode.empty()) {
        return false;
    }
    *out = models::RingPeerCountsOf(m.State<TengigState>().peer);
    return true;
}

bool TengigPortEvent(Machine& machine, u32 device, u32 kind, u32 a, u32 b) {
    ModelContext m = ModelContextOf(machine, device);
    CallScope call(m);
    TengigState& state = m.State<TengigState>();
    switch (kind) {
    case kEventUnplug:
    case kEventPlug:
        state.port.partner = kind == kEventPlug ? 1 : 0;
        state.port.phyPartner = kind == kEventPlug ? 1 : 0;
        break;
    case kEventFitLoopbackPlug:
    case kEventRemoveLoopbackPlug:
        state.faults.loopbackPlug = kind == kEventFitLoopbackPlug ? 1 : 0;
        break;
    case kEventKnob:
        if (a >= sizeof(models::TengigFaults) / sizeof(u32)) {
            return false;
        }
        reinterpret_cast<u32*>(&state.faults)[a] = b;
        return true;
    default:
        return false;
    }
    RestartTraining(m);
    if (state.phy.anStarted) {
        Split(m.NowNs() + 20000u, &state.phy.anDoneLo, &state.phy.anDoneHi);
    }
    return true;
}

const DeviceModel Global_TengigModel = {
    "tengig", TengigStateSize, TengigPowerOn, TengigRead, TengigWrite, TengigPeek, (1u << 1) | (1u << 2) | (1u << 4),
    true,     nullptr,
};

}  // namespace simhost
