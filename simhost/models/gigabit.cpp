// The gigabit controller model: see gigabit.h.
#include "simhost/models/gigabit.h"
#include "simhost/simhost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace simhost {
namespace models {

namespace {

bool IsPowerOfTwo(u32 v) {
    return v != 0 && (v & (v - 1)) == 0;
}

u32 Log2(u32 v) {
    u32 n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}

// ---- Interrupt and packet-buffer registers ----
constexpr u32 kGbIcs = 0x00C8;  // write: sets causes in ICR
constexpr u32 kGbIms = 0x00D0;  // read: the mask; write: enables causes
constexpr u32 kGbImc = 0x00D8;  // write: masks causes (write-only)
constexpr u32 kGbPba = 0x1000;  // bits 15-0 receive share in KB; 31-16 the rest (read-only)
// The statistics registers clear when read, up to the last counter of the
// newest generations.
constexpr u32 kGbStatsEnd = 0x4138;

// The packet buffer the receive and transmit shares split: 64 KB on the
// controllers that drive their EEPROM by hand, 48 KB on the later ones,
// which power up with 32 KB for receive.
u32 PacketBufferKb(const GigabitConfig& config) {
    return config.hasEerd ? 48 : 64;
}
u32 PacketBufferValue(const GigabitConfig& config, u32 rxKb) {
    const u32 total = PacketBufferKb(config);
    rxKb = std::min(rxKb & 0xFFFFu, total);
    return ((total - rxKb) << 16) | rxKb;
}

}  // namespace

EepromGeometry DefaultGeometry(EepromKind kind, u32 words) {
    EepromGeometry g;
    g.kind = kind;
    g.words = IsPowerOfTwo(words) ? words : 64;
    if (kind == EepromKind::Spi) {
        g.addressBits = g.words <= 256 ? 8 : 16;
        g.pageBytes = g.addressBits == 8 ? 8 : 32;
        g.writeUs = 500;
    } else {
        g.addressBits = g.words <= 64 ? 6 : 8;
        g.writeUs = 2000;
    }
    return g;
}

// ---- The adapter's EEPROM ----

GigabitEeprom::GigabitEeprom(const EepromGeometry& geometry, chips::TimeSource time) : geometry_(geometry) {
    if (geometry_.kind == EepromKind::Spi) {
        chips::SpiEepromConfig c;
        c.words = geometry_.words;
        c.addressBits = geometry_.addressBits;
        c.pageBytes = geometry_.pageBytes;
        c.writeUs = geometry_.writeUs;
        spi_.reset(new chips::SpiEeprom(c, std::move(time)));
    } else {
        chips::MicrowireEepromConfig c;
        c.words = geometry_.words;
        c.addressBits = geometry_.addressBits;
        c.writeUs = geometry_.writeUs;
        microwire_.reset(new chips::MicrowireEeprom(c, std::move(time)));
        geometry_.kind = EepromKind::Microwire;
    }
}

GigabitEeprom::~GigabitEeprom() = default;

chips::EepromArray& GigabitEeprom::Array() {
    return spi_ ? spi_->Array() : microwire_->Array();
}

bool GigabitEeprom::OpenImage(const std::string& path, std::string* error) {
    return Array().OpenImage(path, error);
}

void GigabitEeprom::UseAnonymousImage() {
    Array().UseAnonymousImage();
}

void GigabitEeprom::SetWord(u32 index, u16 value) {
    chips::ChipImage& image = Array().Image();
    const u32 at = (index % geometry_.words) * 2;
    image.SetByte(at, static_cast<u8>(value));
    image.SetByte(at + 1, static_cast<u8>(value >> 8));
}

bool GigabitEeprom::Selected() const {
    // Microwire parts are selected with chip select high, SPI parts with it low.
    return spi_ ? !cs_ : cs_;
}

void GigabitEeprom::Drive(bool cs, bool sk, bool di) {
    const bool wasSelected = Selected();
    const bool wasClock = sk_;
    cs_ = cs;
    if (spi_) {
        spi_->Drive(cs, sk, di);
    } else {
        microwire_->Drive(cs, sk, di);
    }
    const bool selected = Selected();
    if (wasSelected && !selected) {
        CommandEnded();
        bitCount_ = 0;
    } else if (!wasSelected && selected) {
        bitCount_ = 0;
    }
    if (selected && sk && !wasClock) {
        if (bitCount_ < kGbEepromTraceBits) {
            bits_[bitCount_] = di ? 1 : 0;
        }
        ++bitCount_;
    }
    sk_ = sk;
    if (selectSink_) {
        selectSink_(selected);
    }
}

u32 GigabitEeprom::Bits(u32 first, u32 count) const {
    u32 v = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 at = first + i;
        v = (v << 1) | (at < kGbEepromTraceBits ? bits_[at] : 0);
    }
    return v;
}

void GigabitEeprom::SaveState(GigabitEepromShared* state) const {
    state->owner = owner_;
    state->cs = cs_ ? 1 : 0;
    state->sk = sk_ ? 1 : 0;
    state->bitCount = bitCount_;
    memcpy(state->bits, bits_, sizeof(bits_));
    if (spi_) {
        spi_->SaveState(&state->part);
    } else {
        microwire_->SaveState(&state->part);
    }
}

void GigabitEeprom::LoadState(const GigabitEepromShared& state) {
    owner_ = state.owner;
    cs_ = state.cs != 0;
    sk_ = state.sk != 0;
    bitCount_ = state.bitCount;
    memcpy(bits_, state.bits, sizeof(bits_));
    if (spi_) {
        spi_->LoadState(state.part);
    } else {
        microwire_->LoadState(state.part);
    }
}

bool GigabitEeprom::DataOut() const {
    return spi_ ? spi_->DataOut() : microwire_->DataOut();
}

bool GigabitEeprom::Request(u32 function, bool request) {
    if (request) {
        if (owner_ < 0) {
            owner_ = static_cast<int>(function);
        }
        return owner_ == static_cast<int>(function);
    }
    if (owner_ == static_cast<int>(function)) {
        owner_ = -1;
    }
    return false;
}

void GigabitEeprom::Trace(const std::string& line) {
    if (sink_) {
        sink_(line);
    }
}

// Names the command that just ended on the pins.
void GigabitEeprom::CommandEnded() {
    if (spi_) {
        const size_t bytes = bitCount_ / 8;
        if (bytes == 0) {
            return;
        }
        const u32 opcode = Bits(0, 8);
        const u32 addressBytes = geometry_.addressBits > 8 ? 2 : 1;
        const u32 base = opcode & ~0x08u;
        if ((base == 0x03 || base == 0x02) && bytes >= 1 + addressBytes) {
            u32 address = Bits(8, 8 * addressBytes);
            if (geometry_.addressBits <= 8 && (opcode & 0x08)) {
                address |= 0x100;
            }
            const u32 dataWords = static_cast<u32>(bytes - 1 - addressBytes) / 2;
            Trace(Format("eeprom spi %s opcode=0x%02X word=0x%04X words=%u", base == 0x03 ? "READ" : "WRITE", opcode,
                         address / 2, dataWords));
            return;
        }
        switch (opcode) {
        case 0x06:
            Trace("eeprom spi WREN");
            return;
        case 0x04:
            Trace("eeprom spi WRDI");
            return;
        case 0x05:
            Trace("eeprom spi RDSR");
            return;
        case 0x01:
            Trace("eeprom spi WRSR");
            return;
        default:
            Trace(Format("eeprom spi opcode=0x%02X", opcode));
            return;
        }
    }
    // Microwire: leading zeros until the start bit, two opcode bits, the address.
    u32 at = 0;
    while (at < bitCount_ && at < kGbEepromTraceBits && bits_[at] == 0) {
        ++at;
    }
    const u32 addressBits = geometry_.addressBits;
    if (bitCount_ < at + 3 + addressBits) {
        return;
    }
    const u32 opcode = Bits(at + 1, 2);
    const u32 address = Bits(at + 3, addressBits);
    const u32 dataAt = at + 3 + addressBits;
    switch (opcode) {
    case 0x2:
        Trace(Format("eeprom microwire READ word=0x%02X", address));
        return;
    case 0x1:
        if (bitCount_ >= dataAt + 16) {
            Trace(Format("eeprom microwire WRITE word=0x%02X data=0x%04X", address, Bits(dataAt, 16)));
        }
        return;
    case 0x3:
        Trace(Format("eeprom microwire ERASE word=0x%02X", address));
        return;
    default: {
        static const char* const kNames[4] = {"EWDS", "WRAL", "ERAL", "EWEN"};
        Trace(std::string("eeprom microwire ") + kNames[address >> (addressBits - 2)]);
        return;
    }
    }
}

// ---- One function of the controller ----

GigabitController::GigabitController(const GigabitConfig& config, GigabitEeprom* eeprom, chips::TimeSource time,
                                     GigabitState* state, bool powerOn)
    : config_(config), eeprom_(eeprom), time_(std::move(time)), state_(state) {
    if (state_ == nullptr) {
        own_.reset(new GigabitState());
        state_ = own_.get();
        powerOn = true;
    }
    if (powerOn) {
        PowerOn();
    }
}

u32 GigabitController::IoRead32(u32 port) {
    switch (port) {
    case 0:
        return state_->ioAddress;
    case 4:
        return Read32(state_->ioAddress);
    default:
        return 0xFFFFFFFFu;
    }
}

void GigabitController::IoWrite32(u32 port, u32 value) {
    switch (port) {
    case 0:
        state_->ioAddress = value % kGbRegisterWindow;
        return;
    case 4:
        Write32(state_->ioAddress, value);
        return;
    default:
        return;
    }
}

// The knobs are the test's, not the hardware's: they survive power-on.
void GigabitController::PowerOn() {
    const GigabitFaults faults = state_->faults;
    const GigabitPhyKnobs phyKnobs = state_->phy.knobs;
    const RingFrameFaults frameFaults = state_->frameFaults;
    const RingPeerState peer = state_->peer;  // the other machine's, not the port's
    memset(state_, 0, sizeof(*state_));
    state_->peer = peer;
    state_->faults = faults;
    state_->phy.knobs = phyKnobs;
    state_->phy.autonegMs = faults.phyAutonegMs;
    state_->frameFaults = frameFaults;
    Phy().PowerOn();
    Reset();
    state_->resets = 0;
}

// A global reset: the MAC's registers to their defaults, then the load of
// the NVM-backed ones. The EEPROM, the PHY and the fault knobs stay.
void GigabitController::Reset() {
    // The mailboxes (buffers, VFICR, VFLRE) live through the reset.
    u32 mailboxes[(kGbMbxVflre + 4 - kGbMbxPfMemory) / 4];
    memcpy(mailboxes, &Reg(kGbMbxPfMemory), sizeof(mailboxes));
    // So does the packet buffer where it is mapped into the register
    // space (the generations before the zqn).
    const bool mappedBuffer = config_.zqnType == 0 && !config_.portSections;
    std::vector<u32> buffer;
    if (mappedBuffer) {
        buffer.assign(&Reg(kGbPacketWindow), &Reg(kGbPacketWindow) + (kGbRegisterWindow - kGbPacketWindow) / 4);
    }
    memset(state_->regs, 0, sizeof(state_->regs));
    if (config_.mailbox != GigabitMailbox::None) {
        memcpy(&Reg(kGbMbxPfMemory), mailboxes, sizeof(mailboxes));
    }
    if (mappedBuffer) {
        memcpy(&Reg(kGbPacketWindow), buffer.data(), buffer.size() * 4);
    }
    if (eeprom_ != nullptr) {
        eeprom_->Request(config_.function, false);
    }
    if (flash_ != nullptr) {
        flash_->Request(config_.function, false);
    }
    state_->eecd = 0;
    memset(state_->eerd, 0, sizeof(state_->eerd));
    if (config_.ipsecRxTable) {
        IpsecReset();
    }
    PacketBufferReset();
    // A register test's pattern does not stay in the VLAN EtherType.
    Reg(kGbVet) = kGbVetResetLow;
    Reg(kGbLedctl) = config_.ledctlDefault;
    Reg(kGbVet) = kGbVetPowerOn;
    Reg(kGbPba) = PacketBufferValue(config_, config_.hasEerd ? 32 : 48);
    Reg(kGbEemngctl) = config_.cfgDone;
    // The firmware owns the enable bit; a command it was working on is lost.
    Reg(kGbHicr) = config_.hostInterface ? kGbHicrEnable : 0;
    state_->hostIfBusy = 0;
    state_->flashHandshake = 0;
    if (config_.integratedLan != 0) {
        Reg(kGbStatus) = kGbStatusPhyResetAsserted | (config_.integratedLan >= 21 ? kGbStatusLanInitDone : 0);
        Reg(kGbFwsm) = state_->faults.fwsmPowerUp != 0 ? state_->faults.fwsmPowerUp : kGbFwsmIntegratedDefault;
    }
    if (config_.zqnType != 0) {
        Reg(kGbCtrl) = kGbCtrlZqnReset;
        Reg(kGbFcal) = kGbFcalReset;
        Reg(kGbFcah) = kGbFcahReset;
        Reg(kGbFct) = kGbFctReset;
        Reg(kGbVet) = kGbVetReset;
        state_->eecd = kGbEecdFlashWriteDisabled;
        Reg(kGbCtrlExt) = (config_.linkMode << kGbCtrlExtLinkModeShift) & kGbCtrlExtLinkModeMask;
        Reg(kGbStatus) = kGbStatusZqnResetDone;
        const u32 address = (config_.phyAddress << 21) & kGbMdicnfgAddressMask;
        if (config_.sgmiiMdio && config_.zqnType <= 25) {
            Reg(kGbMdic) = kGbMdicDestination | address;
        } else if (config_.sgmiiMdio) {
            Reg(kGbMdicnfg) = address;
        }
        memset(state_->control8, 0, sizeof(state_->control8));
    }
    if (config_.powerUp != nullptr) {
        for (const RegisterValue& r : *config_.powerUp) {
            Reg(r.offset) = r.value;
        }
    }
    LoadFromNvm();
    ++state_->resets;
}

// The zqn family's 8-bit control registers by offset: SCTL, GIOCTL,
// CCMCTL, SCCTL (0-3); -1 for another offset.
int GigabitController::Control8Index(u32 offset) const {
    if (config_.zqnType == 0) {
        return -1;
    }
    switch (offset) {
    case kGbSctl:
        return 0;
    case kGbGioctl:
        return 1;
    case kGbCcmctl:
        return 2;
    case kGbScctl:
        return 3;
    default:
        return -1;
    }
}

void GigabitController::WriteControl8(u32 offset, u32 value) {
    const u32 index = (value >> 8) & 0xFF;
    const u8 data = static_cast<u8>(value);
    state_->control8[Control8Index(offset)][index] = data;
    Reg(offset) = (index << 8) | data | kGbControl8Ready;
    if (trace_) {
        trace_(Format("control8 reg=0x%04X index=0x%02X data=0x%02X", offset, index, data));
    }
}

bool GigabitController::SerdesLoopback() const {
    return config_.zqnType != 0 && (Reg(kGbCtrlExt) & kGbCtrlExtLinkModeMask) != 0 &&
           (state_->control8[0][4] & 0x10) != 0;
}

// The PCS link status of a zqn-family port whose SerDes partner is modelled.
u32 GigabitController::PcsLinkStatus() const {
    if (!config_.pcsPartner || state_->faults.pcsNoPartner || (Reg(kGbCtrlExt) & kGbCtrlExtLinkModeMask) == 0) {
        return 0;
    }
    return kGbPcsLinkUp1000Full;
}

// The integrated LAN: the valid bank of the platform flash's NVM region
// (none valid: bank 0's words, with receive address 0 not valid).
void GigabitController::LoadFromPlatformFlash() {
    const u32 first = gfpreg_ & 0x1FFF;
    const u32 last = (gfpreg_ >> 16) & 0x1FFF;
    const u32 bankBytes = last >= first ? (last - first + 1) * 2048 : 0;
    const u32 base = first * 4096;
    const auto byte = [&](u32 at) -> u8 {
        return platformFlash_ != nullptr && at < platformFlashBytes_ ? platformFlash_[at] : 0xFF;
    };
    state_->nvmBank = 2;
    for (u32 bank = 0; bank < 2 && bankBytes != 0; ++bank) {
        if ((byte(base + bank * bankBytes + 0x27) & 0xC0) == 0x80) {
            state_->nvmBank = bank;
            break;
        }
    }
    const u32 at = base + (state_->nvmBank == 1 ? bankBytes : 0);
    Reg(kGbRa) = static_cast<u32>(byte(at)) | (static_cast<u32>(byte(at + 1)) << 8) |
                 (static_cast<u32>(byte(at + 2)) << 16) | (static_cast<u32>(byte(at + 3)) << 24);
    Reg(kGbRa + 4) = static_cast<u32>(byte(at + 4)) | (static_cast<u32>(byte(at + 5)) << 8) |
                     (state_->nvmBank < 2 ? kGbRahValid : 0);
}

void GigabitController::LoadFromNvm() {
    if (config_.integratedLan != 0) {
        LoadFromPlatformFlash();
        return;
    }
    if (eeprom_ == nullptr) {
        return;
    }
    // The shadow starts as the flash holds it: writes not committed are lost.
    if (config_.flashBehindMac && !state_->commitBusy) {
        for (u32 i = 0; i < kGbFlashShadowWords; ++i) {
            state_->shadow[i] = eeprom_->Word(i);
        }
    }
    // The LAN port picks the address words; word 0x21 may exchange the
    // first two ports (an erased word says nothing).
    u32 port = config_.function & 0x3;
    const u16 swapWord = eeprom_->Word(kGbPortSwapWord);
    if (config_.portSwap && port < 2 && swapWord != 0xFFFF && (swapWord & kGbPortSwap) != 0) {
        port ^= 1;
    }
    static const u32 kSection[4] = {0x000, 0x080, 0x0C0, 0x100};
    const u32 first = config_.portSections ? kSection[port] : 0;
    u8 address[6];
    for (u32 i = 0; i < 3; ++i) {
        const u16 word = first + i < eeprom_->Geometry().words ? eeprom_->Word(first + i) : 0xFFFF;
        address[2 * i] = static_cast<u8>(word);
        address[2 * i + 1] = static_cast<u8>(word >> 8);
    }
    if (!config_.portSections && port == 1) {
        address[5] ^= 1;
    }
    const u32 ra = config_.legacyLayout ? kGbLegacyRa : kGbRa;
    Reg(ra) = static_cast<u32>(address[0]) | (static_cast<u32>(address[1]) << 8) |
              (static_cast<u32>(address[2]) << 16) | (static_cast<u32>(address[3]) << 24);
    Reg(ra + 4) = static_cast<u32>(address[4]) | (static_cast<u32>(address[5]) << 8) | kGbRahValid;
}

u32 GigabitController::Peek(u32 offset) const {
    offset %= kGbRegisterWindow;
    if (offset == kGbSwsm && swsm_ != nullptr) {
        return *swsm_;
    }
    if (offset == kGbSwFwSync && swFwSync_ != nullptr) {
        return *swFwSync_;
    }
    u32 value = 0;
    if (config_.ipsecRxTable && IpsecRead(offset, &value)) {
        return value;
    }
    if (config_.zqnType != 0 && PacketBufferRead(offset, &value)) {
        return value;
    }
    return state_->regs[offset / 4];
}

void GigabitController::Count(u32 offset, u32 events) {
    Reg(offset) += events;
}

// The commit programs the backing part with every word of the shadow.
void GigabitController::FinishCommit() {
    if (!state_->commitBusy || state_->faults.commitNeverCompletes || Now() < state_->commitDoneNs) {
        return;
    }
    if (eeprom_ != nullptr) {
        const u32 words = std::min<u32>(kGbFlashShadowWords, eeprom_->Geometry().words);
        for (u32 i = 0; i < words; ++i) {
            if (eeprom_->Word(i) != state_->shadow[i]) {
                eeprom_->SetWord(i, state_->shadow[i]);
            }
        }
        eeprom_->Trace(Format("flash commit words=%u", words));
    }
    state_->commitBusy = 0;
    state_->eecd &= ~kGbEecdFlashUpdate;
    ++state_->commits;
}

u32 GigabitController::ReadEecd() {
    const u32 flashStraps = config_.flashBehindMac ? kGbEecdFlashKind : 0;
    const u32 readOnly = kGbEecdDo | kGbEecdGnt | kGbEecdAutoReadDone | config_.eecdStraps | flashStraps;
    FinishCommit();
    u32 value = (state_->eecd & ~readOnly) | config_.eecdStraps | flashStraps;
    if (state_->commitBusy) {
        value |= kGbEecdFlashUpdate;
    }
    if (eeprom_ != nullptr && eeprom_->DataOut()) {
        value |= kGbEecdDo;
    }
    if ((state_->eecd & kGbEecdReq) && eeprom_ != nullptr && eeprom_->Holds(config_.function)) {
        value |= kGbEecdGnt;
    }
    if (config_.autoReadDone) {
        value |= kGbEecdAutoReadDone;
    }
    if (config_.integratedLan == 19 || config_.integratedLan == 20) {
        value |= kGbEecdPresent | kGbEecdAutoReadDone;
        if (state_->nvmBank == 1) {
            value |= kGbEecdValidBank;
        }
        if (state_->faults.hubBankBitsInvalid) {
            value &= ~(kGbEecdPresent | kGbEecdValidBank);
        }
    }
    if (state_->faults.eepromInvalid) {
        value &= ~kGbEecdPresent;
    }
    if (state_->eecd & kGbEecdReq) {
        ++state_->eecdReadsWhileRequesting;
    }
    return value;
}

void GigabitController::WriteEecd(u32 value) {
    if (config_.flashBehindMac) {
        // Bit 19 starts a commit; while one runs it reads set whatever is written.
        FinishCommit();
        if ((value & kGbEecdFlashUpdate) && !state_->commitBusy) {
            state_->commitBusy = 1;
            state_->commitDoneNs = Now() + static_cast<u64>(config_.commitMs) * 1000000u;
            // The commit first erases the part's first sector with the
            // sector-erase opcode FLOP bits 15-8 give it: a part that does
            // not know the opcode keeps its bytes.
            if (flash_ != nullptr) {
                flash_->EraseSector(static_cast<u8>(Reg(kGbFlop) >> 8), 0);
            }
        }
        state_->eecd = value & ~kGbEecdFlashUpdate;
        if (state_->commitBusy) {
            state_->eecd |= kGbEecdFlashUpdate;
        }
        // The part's pins belong to the controller.
        return;
    }
    state_->eecd = value;
    if (eeprom_ == nullptr) {
        return;
    }
    const bool request = (value & kGbEecdReq) != 0 && !state_->faults.withholdGrant;
    const bool granted = eeprom_->Request(config_.function, request);
    // On the parts with a grant the controller keeps the pins to itself
    // until the driver holds it.
    if (config_.grantRequired && !granted) {
        return;
    }
    // While the size word is locked the part's word 0x12 keeps its value
    // whatever the host clocks in.
    const bool locked = SizeWordLocked();
    const u16 sizeWord = locked ? eeprom_->Word(kGbSizeWord) : 0;
    eeprom_->Drive((value & kGbEecdCs) != 0, (value & kGbEecdSk) != 0, (value & kGbEecdDi) != 0);
    if (locked && eeprom_->Word(kGbSizeWord) != sizeWord) {
        eeprom_->SetWord(kGbSizeWord, sizeWord);
        eeprom_->Trace("eeprom word 0x12 locked: write dropped");
    }
}

// The agent's request; for a start a slot is taken (a free one, else the
// one whose request is oldest) when the agent has none.
GigabitEerdRequest& GigabitController::EerdRequest(bool start) {
    GigabitEerdRequest* oldest = &state_->eerd[0];
    for (GigabitEerdRequest& r : state_->eerd) {
        if (r.agent == agent_) {
            return r;
        }
        if (r.agent == 0 ? oldest->agent != 0 : (oldest->agent != 0 && r.doneNs < oldest->doneNs)) {
            oldest = &r;
        }
    }
    if (start) {
        *oldest = GigabitEerdRequest{};
        oldest->agent = agent_;
    }
    return *oldest;
}

u32 GigabitController::StatusValue() {
    u32 status = (config_.function & 0x3) << kGbStatusFunctionShift;
    status |= config_.statusStraps & ~(0x3u << kGbStatusFunctionShift) & ~kGbStatusMasterEnable;
    if ((Reg(kGbCtrl) & kGbCtrlMasterDisable) == 0 || state_->faults.masterRequestsStuck) {
        status |= kGbStatusMasterEnable;
    }
    if (state_->linkUp) {
        status |= kGbStatusLinkUp;
    }
    if (config_.integratedLan != 0) {
        status |= Reg(kGbStatus) & kGbStatusIntegratedBits;
    }
    if (config_.zqnType != 0) {
        status |= Reg(kGbStatus) & kGbStatusZqnResetDone;
        if ((Reg(kGbCtrl) & kGbCtrlSetLinkUp) && PcsLinkStatus() != 0) {
            status |= kGbStatusLinkUp | kGbStatusFullDuplex | kGbStatusSpeed1000;
        }
    }
    if (config_.fiberPartner != GigabitFiberPartner::Off && FiberLink()) {
        status |= kGbStatusLinkUp | kGbStatusFullDuplex | kGbStatusSpeed1000;
    }
    return status | PhyLinkStatus();
}

// A read as the host sees it: the register's value with the stuck bits
// of the register fault knob.
u32 GigabitController::Read32(u32 offset) {
    offset %= kGbRegisterWindow;
    u32 value = ReadRegister(offset);
    const GigabitFaults& f = state_->faults;
    u32 at = 0;
    if (f.fifoFaultDword != 0xFFFFFFFFu && PacketBufferByte(offset, &at)) {
        value = FifoFault(at, value);
    }
    if (offset != f.registerFaultOffset) {
        return value;
    }
    return (value & ~f.registerStuck0) | f.registerStuck1;
}

namespace {

// The registers of the register-test tables keep only their implemented
// bits, and which bits those are depends on the generation: ring bases
// 16-byte aligned (4 KB on the oldest controllers), lengths in 128-byte
// units, heads, tails and delay timers 16 bits, the flow-control
// thresholds in 8-byte units. Offsets not listed keep every bit, and so
// does every register of the zqn family and of the Qsh generations, whose
// tests do not write patterns.
struct WritableRow {
    u32 Offset;
    u32 Bits;
};
// The oldest controller, at the offsets of its own layout: the receive
// queues at 0x0110 and 0x0138, the transmit queue at 0x0420, the
// flow-control thresholds at 0x0168 (low) and 0x0160 (high), the multicast
// table at 0x0200 (all bits).
const WritableRow kWritableOldest[] = {
    {0x0038, 0x0000FFFF}, {0x0110, 0xFFFFF000}, {0x0118, 0x000FFF80}, {0x0120, 0x0000FFFF}, {0x0128, 0x0000FFFF},
    {0x0138, 0xFFFFF000}, {0x0140, 0x000FFF80}, {0x0148, 0x0000FFFF}, {0x0150, 0x0000FFFF}, {0x0160, 0x0000FFF8},
    {0x0168, 0x8000FFF8}, {0x0170, 0x0000FFFF}, {0x0178, 0xC000FFFF}, {0x0408, 0xFFFFFFC0}, {0x0410, 0x3FFFFFFF},
    {0x0420, 0xFFFFF000}, {0x0428, 0x000FFF80}, {0x0430, 0x0000FFFF}, {0x0438, 0x0000FFFF}, {0x0440, 0x0000FFFF},
};
// The discrete controllers after them.
const WritableRow kWritableDiscrete[] = {
    {0x0038, 0x0000FFFF}, {0x0170, 0x0000FFFF}, {0x0178, 0xC000FFFF}, {0x0410, 0x3FFFFFFF},
    {0x2160, 0x8000FFF8}, {0x2168, 0x0000FFF8}, {0x2800, 0xFFFFFFF0}, {0x2808, 0x000FFF80},
    {0x2810, 0x0000FFFF}, {0x2818, 0x0000FFFF}, {0x2820, 0x0000FFFF}, {0x3800, 0xFFFFFFF0},
    {0x3808, 0x000FFF80}, {0x3810, 0x0000FFFF}, {0x3818, 0x0000FFFF}, {0x3820, 0x0000FFFF},
};
// The integrated LAN of shared-code types 19-21: the same less the VLAN
// EtherType and 0x0178, which keep every bit.
const WritableRow kWritableIntegrated[] = {
    {0x0170, 0x0000FFFF}, {0x0410, 0x3FFFFFFF}, {0x2160, 0x8000FFF8}, {0x2168, 0x0000FFF8}, {0x2800, 0xFFFFFFF0},
    {0x2808, 0x000FFF80}, {0x2810, 0x0000FFFF}, {0x2818, 0x0000FFFF}, {0x2820, 0x0000FFFF}, {0x3800, 0xFFFFFFF0},
    {0x3808, 0x000FFF80}, {0x3810, 0x0000FFFF}, {0x3818, 0x0000FFFF}, {0x3820, 0x0000FFFF},
};

template <size_t N>
u32 BitsOf(const WritableRow (&rows)[N], u32 offset) {
    for (const WritableRow& row : rows) {
        if (row.Offset == offset) {
            return row.Bits;
        }
    }
    return 0xFFFFFFFFu;
}

}  // namespace

u32 GigabitController::WritableBits(u32 offset) const {
    if (config_.zqnType != 0 || config_.integratedLan >= 22) {
        return 0xFFFFFFFFu;
    }
    if (config_.legacyLayout) {
        return BitsOf(kWritableOldest, offset);
    }
    if (config_.integratedLan != 0) {
        return BitsOf(kWritableIntegrated, offset);
    }
    return BitsOf(kWritableDiscrete, offset);
}

u32 GigabitController::ReadRegister(u32 offset) {
    u32 mailbox = 0;
    if (config_.mailbox != GigabitMailbox::None && MailboxRead(offset, &mailbox)) {
        return mailbox;
    }
    if (config_.timesync != GigabitTimesync::None) {
        u32 value = 0;
        if (TimesyncRead(offset, &value)) {
            return value;
        }
    }
    if (config_.ipsecRxTable) {
        u32 value = 0;
        if (IpsecRead(offset, &value)) {
            return value;
        }
    }
    if (config_.zqnType != 0) {
        u32 value = 0;
        if (PacketBufferRead(offset, &value)) {
            return value;
        }
    }
    if (HasExtendedCauses()) {
        u32 value = 0;
        if (ExtendedCauseRead(offset, &value)) {
            return value;
        }
    }
    switch (offset) {
    case kGbCtrl:
    case kGbCtrlAlias: {
        if (config_.timesync != GigabitTimesync::None) {
            TimesyncAdvance();  // the target time may have toggled SDP0
        }
        u32 ctrl = FlashDataInOnCtrl(Reg(kGbCtrl));
        if (config_.phyOnPins && !(ctrl & kGbCtrlMdioDir)) {
            ctrl = state_->mdioOut ? (ctrl | kGbCtrlMdio) : (ctrl & ~kGbCtrlMdio);
        }
        if (config_.fiberPartner != GigabitFiberPartner::Off && !(ctrl & kGbCtrlSwdpio1)) {
            ctrl &= ~kGbCtrlSwdpin1;
            if (FiberLight() != config_.signalDetectLow) {
                ctrl |= kGbCtrlSwdpin1;
            }
        }
        return ctrl;
    }
    case kGbStatus:
        NoteLinkChange();
        return StatusValue();
    case kGbEecd:
        return ReadEecd();
    case kGbMdic:
        return config_.phyOnPins ? Reg(kGbMdic) : ReadMdic();
    case kGbI2ccmd:
        return config_.phyI2cAddress != kGbNoI2cPhy || config_.zqnType != 0 ? ReadI2c() : Reg(kGbI2ccmd);
    case kGbFla:
        return ReadFla();
    case kGbEerd: {
        GigabitEerdRequest& r = EerdRequest(false);
        if (r.agent != agent_) {
            return Reg(kGbEerd);
        }
        if (config_.hasEerd && r.busy && !state_->faults.eerdNeverCompletes && Now() >= r.doneNs) {
            u16 word = eeprom_ != nullptr ? eeprom_->Word(r.word) : 0xFFFF;
            if (config_.flashBehindMac) {
                word = state_->shadow[r.word % kGbFlashShadowWords];
            }
            r.value = (static_cast<u32>(word) << 16) | (r.word << 2) | kGbNvmDone;
            r.busy = 0;
            Reg(kGbEerd) = r.value;
        }
        return r.value;
    }
    case kGbEewr:
        if (config_.hasEerd) {
            const bool busy = !config_.flashBehindMac && eeprom_ != nullptr && eeprom_->Array().Busy();
            return (Reg(kGbEewr) & ~kGbNvmDone) | (busy ? 0 : kGbNvmDone);
        }
        return Reg(kGbEewr);
    case kGbIcr: {
        NoteLinkChange();
        const u32 value = Reg(kGbIcr);
        Reg(kGbIcr) = 0;
        return value;
    }
    case kGbIcs:
    case kGbImc:
        return 0;  // write-only
    case kGbSwsm: {
        u32& swsm = Swsm();
        const u32 value = swsm | (state_->faults.firmwareHoldsSmbi ? kGbSwsmSmbi : 0);
        // The read that finds the semaphore free takes it for the reader.
        if ((value & kGbSwsmSmbi) == 0) {
            swsm |= kGbSwsmSmbi;
        }
        return value;
    }
    case kGbSwFwSync:
        return (SwFwSync() & 0xFFFF) | (state_->faults.firmwareSyncBits & 0xFFFF0000u);
    case kGbRxcw:
        return config_.fiberPartner != GigabitFiberPartner::Off ? FiberRxcw() : state_->rxcw;
    case kGbHicr:
        RunFirmware();
        return Reg(kGbHicr);
    case kGbFwsm:
        RunPatch();
        return Reg(kGbFwsm) | ((state_->faults.firmwareMode & 0x7) << 1);
    case kGbManc:
        return Reg(kGbManc) | (state_->faults.firmwareBlocksPhyReset ? kGbMancBlockPhyReset : 0) |
               (state_->faults.firmwareSmbus ? kGbMancSmbus : 0);
    case kGbPcsLstat:
        if (config_.pcsPartner) {
            return PcsLinkStatus();
        }
        break;
    case kGbEemngctl:
        return state_->faults.withholdCfgDone ? (Reg(kGbEemngctl) & ~config_.cfgDone) : Reg(kGbEemngctl);
    case kGbIpsecRxSaControl:
        return Reg(offset) | (state_->faults.ipsecBusyStuck ? kGbIpsecBusy : 0);
    case kGbFlashPresence:
        if (config_.flashInRegisterBar) {
            return flash_ != nullptr ? FlashPresence(flash_->Chip().Config().size) : 0;
        }
        break;
    default:
        break;
    }
    if (offset >= kGbStatsFirst && offset <= kGbStatsEnd) {
        const u32 value = Reg(offset);
        Reg(offset) = 0;
        return value;
    }
    return Reg(offset);
}

void GigabitController::Write32(u32 offset, u32 value) {
    u32 byte = 0;
    if (state_->faults.fifoFaultDword != 0xFFFFFFFFu && PacketBufferByte(offset % kGbRegisterWindow, &byte)) {
        FifoWritten(byte);
    }
    WriteRegister(offset, value);
    // A reset, a PHY command or the set-link-up bit can change the link
    // the MAC shows.
    const u32 at = offset % kGbRegisterWindow;
    if (at == kGbCtrl || at == kGbCtrlAlias || at == kGbMdic || at == kGbRctl) {
        NoteLinkChange();
    }
}

void GigabitController::NoteLinkChange() {
    const u32 shown = (StatusValue() & kGbStatusLinkUp) != 0 ? 1 : 0;
    if (shown != state_->shownLink) {
        state_->shownLink = shown;
        Cause(kGbIcrLinkChange);
    }
}

void GigabitController::WriteRegister(u32 offset, u32 value) {
    offset %= kGbRegisterWindow;
    value &= WritableBits(offset);
    if (config_.mailbox != GigabitMailbox::None && MailboxWrite(offset, value)) {
        return;
    }
    if (config_.timesync != GigabitTimesync::None && TimesyncWrite(offset, value)) {
        return;
    }
    if (config_.ipsecRxTable && IpsecWrite(offset, value)) {
        return;
    }
    if (config_.zqnType != 0 && PacketBufferWrite(offset, value)) {
        return;
    }
    if (HasExtendedCauses() && ExtendedCauseWrite(offset, value)) {
        return;
    }
    if (Control8Index(offset) >= 0) {
        WriteControl8(offset, value);
        return;
    }
    if (config_.integratedLan != 0 && state_->faults.shraLocked && offset >= kGbShraFirst && offset < kGbShraEnd) {
        if (trace_) {
            trace_(Format("shra 0x%04X=0x%08X dropped: locked by the firmware", offset, value));
        }
        return;
    }
    switch (offset) {
    case kGbCtrl:
    case kGbCtrlAlias:
        if (value & kGbCtrlReset) {
            Reset();
            if (config_.mailbox == GigabitMailbox::Vf) {
                MailboxFunctionReset();  // a VF's reset is its function's
            }
            return;
        }
        if (value & kGbCtrlPhyReset) {
            Phy().PinReset();
            if (config_.integratedLan != 0) {
                Reg(kGbStatus) |= kGbStatusPhyResetAsserted | (config_.integratedLan >= 21 ? kGbStatusLanInitDone : 0);
            }
        }
        // Leaving link reset restarts the partner's negotiation.
        if ((Reg(kGbCtrl) & kGbCtrlLinkReset) && !(value & kGbCtrlLinkReset)) {
            state_->fiberAnStartNs = Now();
        }
        if (config_.phyOnPins) {
            DriveMdioPins(Reg(kGbCtrl), value);
        }
        Reg(kGbCtrl) = value;
        DriveFlashFromCtrlExt();
        return;
    case kGbStatus:
        if (config_.integratedLan != 0) {
            // Bits 9 and 10 are cleared by writing them 0; bit 31 is stored.
            Reg(kGbStatus) =
                (Reg(kGbStatus) & value & (kGbStatusPhyResetAsserted | kGbStatusLanInitDone)) | (value & 0x80000000u);
        }
        if (config_.zqnType != 0 && (value & kGbStatusZqnResetDone)) {
            Reg(kGbStatus) &= ~kGbStatusZqnResetDone;
        }
        return;
    case kGbMdic:
        if (config_.phyOnPins) {
            break;  // no MDI control register on this controller
        }
        WriteMdic(value);
        return;
    case kGbI2ccmd:
        if (config_.phyI2cAddress == kGbNoI2cPhy && config_.zqnType == 0) {
            break;
        }
        WriteI2c(value);
        return;
    case kGbMdicnfg:
        if (config_.zqnType >= 26) {
            Reg(kGbMdicnfg) = (Reg(kGbMdicnfg) & kGbMdicnfgAddressMask) | (value & ~kGbMdicnfgAddressMask);
            return;
        }
        break;
    case kGbPcsLstat:
        if (config_.pcsPartner) {
            return;  // read-only status
        }
        break;
    case kGbDastrel:
        if (!config_.dastrel) {
            break;
        }
        // Only five offset bits reach the interconnect.
        if (value & kGbDastrelRead) {
            Reg(kGbDastrel) = (value & ~0xFFFFu) | state_->dastrel[(value >> 16) & 0x1F];
        } else {
            state_->dastrel[(value >> 16) & 0x1F] = static_cast<u16>(value);
            Reg(kGbDastrel) = value;
        }
        return;
    case kGbEecd:
        WriteEecd(value);
        return;
    case kGbFla:
        WriteFla(value);
        return;
    case kGbEerd: {
        Reg(kGbEerd) = value & 0xFFFFu & ~kGbNvmDone;
        GigabitEerdRequest& r = EerdRequest(true);
        r.value = Reg(kGbEerd);
        if (config_.hasEerd && (value & kGbNvmStart)) {
            r.word = (value >> 2) & 0x3FFF;
            r.busy = 1;
            r.doneNs = Now() + static_cast<u64>(config_.eerdUs) * 1000u;
        }
        return;
    }
    case kGbEewr:
        Reg(kGbEewr) = value & ~kGbNvmDone;
        if (config_.hasEerd && config_.flashBehindMac && (value & kGbNvmStart)) {
            const u32 word = (value >> 2) & 0x3FFF;
            if (word != state_->faults.nvmWordWriteIgnored) {
                state_->shadow[word % kGbFlashShadowWords] = static_cast<u16>(value >> 16);
            }
            return;
        }
        if (config_.hasEerd && (value & kGbNvmStart) && eeprom_ != nullptr) {
            const u32 word = (value >> 2) & 0x3FFF;
            const u16 data = static_cast<u16>(value >> 16);
            const bool taken = eeprom_->Array().WriteWord(word, data);
            eeprom_->Trace(Format("eewr word=0x%04X data=0x%04X%s", word, data, taken ? "" : " refused"));
        }
        return;
    case kGbCtrlExt:
        if (value & kGbCtrlExtEeReset) {
            LoadFromNvm();
            ++state_->reloads;
        }
        if (config_.phyOnPins) {
            DrivePhyResetPin(Reg(kGbCtrlExt), value);
        }
        Reg(kGbCtrlExt) = value & ~kGbCtrlExtEeReset;
        DriveFlashFromCtrlExt();
        return;
    case kGbIcr:
        Reg(kGbIcr) &= ~value;
        return;

    // The write-only registers keep what was last written for Peek.
    case kGbIcs: {
        const u32 before = Reg(kGbIcr) & Reg(kGbIms);
        Reg(kGbIcs) = value;
        Reg(kGbIcr) |= value & ~state_->faults.icsIgnoredBits;
        SignalOnNewCause(before);
        return;
    }
    case kGbIms: {
        const u32 before = Reg(kGbIcr) & Reg(kGbIms);
        Reg(kGbIms) |= value;
        SignalOnNewCause(before);
        return;
    }
    case kGbImc:
        Reg(kGbImc) = value;
        Reg(kGbIms) &= ~value;
        return;
    case kGbPba:
        Reg(kGbPba) = PacketBufferValue(config_, value);
        return;
    case kGbSwsm: {
        u32 swsm = value & (kGbSwsmSmbi | kGbSwsmSwesmbi);
        if (value & kGbSwsmFwRequest) {
            state_->patchRequest = 1;  // taken by the firmware; the bit does not stay
        }
        if (state_->faults.refuseSwesmbi) {
            swsm &= ~kGbSwsmSwesmbi;
        }
        Swsm() = swsm;
        return;
    }
    case kGbSwFwSync:
        SwFwSync() = value & 0xFFFF;
        return;
    case kGbExtcnfCtrl:
        Reg(kGbExtcnfCtrl) = state_->faults.firmwareHoldsMdio ? (value & ~kGbExtcnfSwFlag) : value;
        return;
    case kGbRxcw:
        return;
    case kGbTxcw:
        if (value & kGbTxcwAutoneg) {
            state_->fiberAnStartNs = Now();
        }
        Reg(kGbTxcw) = value;
        return;
    case kGbHicr: {
        if (value == kGbHicrRunPatch) {
            StartPatch();
        }
        // Bits 6 and 7 tell the firmware a flash commit is coming.
        if (value == 0x40) {
            state_->flashHandshake = 1;
        } else if (value == 0x80 && state_->flashHandshake == 1) {
            state_->flashHandshake = 2;
        }
        if (!config_.hostInterface) {
            break;  // no firmware: plain storage
        }
        RunFirmware();
        const u32 enable = Reg(kGbHicr) & kGbHicrEnable;
        u32 hicr = (value & ~kGbHicrEnable) | enable;
        if ((value & kGbHicrCommand) && enable && !state_->hostIfBusy) {
            hicr &= ~kGbHicrStatusValid;
            state_->hostIfBusy = 1;
            state_->hostIfDoneNs = Now() + static_cast<u64>(config_.firmwareReplyMs) * 1000000u;
        }
        Reg(kGbHicr) = hicr;
        return;
    }
    default:
        break;
    }
    if (offset >= kGbStatsFirst && offset <= kGbStatsEnd) {
        return;
    }
    Reg(offset) = value;
    u32 queue = 0;
    if (IsTransmitTail(offset, &queue)) {
        RunTransmit(queue);
    }
}

// A cause pending under its mask where none was (ICR & IMS going from 0
// to non-zero) signals the function's interrupt: INTx, or the MSI message.
void GigabitController::SignalOnNewCause(u32 before) {
    if (before == 0 && (Reg(kGbIcr) & Reg(kGbIms)) != 0 && bus_ != nullptr && bus_->interrupt) {
        bus_->interrupt();
    }
}

// The firmware stand-in: once its time is up it checks the command (header
// and payload bytes add up to 0), answers in byte 2 of the header (1 taken,
// 2 bad checksum) with the header's checksum made good again, and hands the
// interface back.
void GigabitController::RunFirmware() {
    if (!state_->hostIfBusy || state_->faults.firmwareSilent || Now() < state_->hostIfDoneNs) {
        return;
    }
    u8 ram[0x700];
    for (u32 i = 0; i < sizeof(ram) / 4; ++i) {
        const u32 dword = Reg(kGbHostIf + 4 * i);
        for (u32 j = 0; j < 4; ++j) {
            ram[4 * i + j] = static_cast<u8>(dword >> (8 * j));
        }
    }
    const u32 length = std::min<u32>(8u + (ram[6] | (static_cast<u32>(ram[7]) << 8)), sizeof(ram));
    u8 sum = 0;
    for (u32 i = 0; i < length; ++i) {
        sum = static_cast<u8>(sum + ram[i]);
    }
    const u8 reply = sum == 0 ? kGbHostIfReplyOk : kGbHostIfReplyBadChecksum;
    ram[1] = static_cast<u8>(ram[1] + ram[2] - reply);  // keeps the byte sum unchanged
    ram[2] = reply;
    Reg(kGbHostIf) = static_cast<u32>(ram[0]) | (static_cast<u32>(ram[1]) << 8) | (static_cast<u32>(ram[2]) << 16) |
                     (static_cast<u32>(ram[3]) << 24);
    if (eeprom_ != nullptr) {
        eeprom_->Trace(Format("hostif command=0x%02X length=%u reply=0x%02X", ram[0], length - 8, reply));
    }
    state_->hostIfBusy = 0;
    ++state_->hostIfCommands;
    u32 hicr = Reg(kGbHicr) & ~kGbHicrCommand;
    if (!state_->faults.firmwareNoStatus) {
        hicr |= kGbHicrStatusValid;
    }
    Reg(kGbHicr) = hicr;
}

// ---- MDIO on the CTRL pins ----

void GigabitController::DriveMdioPins(u32 before, u32 ctrl) {
    const bool rising = !(before & kGbCtrlMdc) && (ctrl & kGbCtrlMdc) && (ctrl & kGbCtrlMdcDir);
    if (!rising) {
        return;
    }
    GigabitState& s = *state_;
    const bool hostDrives = (ctrl & kGbCtrlMdioDir) != 0;
    const u32 bit = (ctrl & kGbCtrlMdio) ? 1 : 0;
    switch (s.mdioPhase) {
    case 0:  // preamble: 32 or more ones, then the start's 0
        if (!hostDrives) {
            break;
        }
        if (bit) {
            ++s.mdioOnes;
        } else {
            if (s.mdioOnes >= 32) {
                s.mdioPhase = 1;
                s.mdioBits = 0;
                s.mdioCount = 1;
            }
            s.mdioOnes = 0;
        }
        break;
    case 1:  // start, opcode, address, register: 14 bits
        if (!hostDrives) {
            s.mdioPhase = 0;
            break;
        }
        s.mdioBits = (s.mdioBits << 1) | bit;
        if (++s.mdioCount == 14) {
            s.mdioHeader = s.mdioBits;
            const u32 start = (s.mdioHeader >> 12) & 0x3;
            const u32 op = (s.mdioHeader >> 10) & 0x3;
            s.mdioBits = 0;
            s.mdioCount = 0;
            if (start == 1 && op == 1) {
                s.mdioPhase = 2;
            } else if (start == 1 && op == 2) {
                s.mdioPhase = 3;
                const bool ours = ((s.mdioHeader >> 5) & 0x1F) == config_.phyAddress;
                s.mdioValue = ours ? Phy().Read(s.mdioHeader & 0x1F) : 0xFFFF;
            } else {
                s.mdioPhase = 0;
            }
        }
        break;
    case 2:  // turnaround 10, then 16 data bits
        s.mdioBits = (s.mdioBits << 1) | bit;
        if (++s.mdioCount == 18) {
            if (((s.mdioBits >> 16) & 0x3) == 2 && ((s.mdioHeader >> 5) & 0x1F) == config_.phyAddress) {
                Phy().Write(s.mdioHeader & 0x1F, static_cast<u16>(s.mdioBits));
                if (trace_) {
                    char line[48];
                    snprintf(line, sizeof(line), "mdio phy=%u reg=%u write 0x%04x", config_.phyAddress,
                             s.mdioHeader & 0x1F, s.mdioBits & 0xFFFF);
                    trace_(line);
                }
            }
            s.mdioPhase = 0;
            s.mdioOnes = 0;
        }
        break;
    default: {  // read: the turnaround's 0, then the data, most significant first
        const bool ours = ((s.mdioHeader >> 5) & 0x1F) == config_.phyAddress;
        if (s.mdioCount == 0) {
            s.mdioOut = ours ? 0 : 1;
        } else if (s.mdioCount <= 16) {
            s.mdioOut = (s.mdioValue >> (16 - s.mdioCount)) & 1;
        } else {
            s.mdioOut = 1;
            s.mdioPhase = 0;
            s.mdioOnes = 0;
        }
        ++s.mdioCount;
        break;
    }
    }
}

void GigabitController::DrivePhyResetPin(u32 before, u32 ctrlExt) {
    const auto low = [](u32 v) { return (v & kGbCtrlExtPhyResetDir) && !(v & kGbCtrlExtPhyReset); };
    if (low(before) && !low(ctrlExt)) {
        Phy().PinReset();
    }
}

// ---- The fiber partner ----

bool GigabitController::FiberLight() const {
    return config_.fiberPartner == GigabitFiberPartner::Negotiating ||
           config_.fiberPartner == GigabitFiberPartner::Forced;
}

bool GigabitController::FiberLink() {
    if (!FiberLight()) {
        return false;
    }
    const u32 ctrl = Reg(kGbCtrl);
    const u32 txcw = Reg(kGbTxcw);
    if (!(txcw & kGbTxcwAutoneg)) {
        return (ctrl & kGbCtrlSetLinkUp) != 0;
    }
    return config_.fiberPartner == GigabitFiberPartner::Negotiating && !(ctrl & kGbCtrlLinkReset) &&
           Now() >= state_->fiberAnStartNs + static_cast<u64>(kGbFiberAutonegUs) * 1000u;
}

u32 GigabitController::FiberRxcw() const {
    if (!FiberLight()) {
        return 0;
    }
    if (config_.fiberPartner == GigabitFiberPartner::Forced) {
        return kGbRxcwSync;
    }
    return kGbRxcwSync | kGbRxcwConfig | kGbFiberPartnerWord;
}

// ---- Family defaults ----

namespace {

// Device identifiers of the controllers that drive their EEPROM by hand.
struct OldFamily {
    u16 id;
    bool legacy;
    bool grant;
};
const OldFamily kOldFamilies[] = {
    {0x1000, true, false},  {0x1001, false, false}, {0x1004, false, false}, {0x1008, false, false},
    {0x1009, false, false}, {0x100C, false, false}, {0x100D, false, false}, {0x100E, false, true},
    {0x1015, false, true},  {0x1016, false, true},  {0x1017, false, true},  {0x101E, false, true},
    {0x100F, false, true},  {0x1011, false, true},  {0x1026, false, true},  {0x1027, false, true},
    {0x1028, false, true},  {0x1010, false, true},  {0x1012, false, true},  {0x101D, false, true},
    {0x1079, false, true},  {0x107A, false, true},  {0x107B, false, true},  {0x108A, false, true},
    {0x1099, false, true},  {0x109B, false, true},  {0x10B5, false, true},  {0x1013, false, true},
    {0x1014, false, true},  {0x1018, false, true},  {0x1076, false, true},  {0x1077, false, true},
    {0x1078, false, true},  {0x107C, false, true},  {0x1019, false, true},  {0x101A, false, true},
    {0x1075, false, true},
};

// The families whose ports share one register block take a
// configuration-done bit each (bit 18 + port), and their first two ports
// may trade places by word 0x21; the newest keep a section of words per
// port.
struct PortFamily {
    u16 id;
    u8 cfgDoneBits;  // 1: bit 18 on every port; 2 or 4: bit 18 + function
    bool swap;
    bool sections;
};
const PortFamily kPortFamilies[] = {
    // zqj
    {0x105E, 1, true, false},
    {0x105F, 1, true, false},
    {0x1060, 1, true, false},
    {0x10A0, 1, true, false},
    {0x10A1, 1, true, false},
    {0x10A4, 1, true, false},
    {0x10A5, 1, true, false},
    {0x10BC, 1, true, false},
    {0x10C1, 1, true, false},
    {0x10D5, 1, true, false},
    {0x10D9, 1, true, false},
    {0x10DA, 1, true, false},
    // zqwlan
    {0x1096, 2, false, false},
    {0x1098, 2, false, false},
    {0x10BA, 2, false, false},
    {0x10BB, 2, false, false},
    // zqn, zqp
    {0x10A7, 4, true, false},
    {0x10A9, 4, true, false},
    {0x10AA, 4, true, false},
    {0x10AC, 4, true, false},
    {0x10D6, 4, true, false},
    {0x10E2, 4, true, false},
    {0xF0E0, 4, true, false},
    {0x10C9, 4, true, false},
    {0x10E6, 4, true, false},
    {0x10E7, 4, true, false},
    {0x10E8, 4, true, false},
    {0x150A, 4, true, false},
    {0x150D, 4, true, false},
    {0x1518, 4, true, false},
    {0x1526, 4, true, false},
    {0xF0E1, 4, true, false},
    // zqu, zqx
    {0x0436, 4, false, true},
    {0x0438, 4, false, true},
    {0x1509, 4, false, true},
    {0x150E, 4, false, true},
    {0x150F, 4, false, true},
    {0x1510, 4, false, true},
    {0x1511, 4, false, true},
    {0x1516, 4, false, true},
    {0x1527, 4, false, true},
    {0xF0E2, 4, false, true},
    {0x151F, 4, false, true},
    {0x1521, 4, false, true},
    {0x1522, 4, false, true},
    {0x1523, 4, false, true},
    {0x1524, 4, false, true},
    {0xF0F8, 4, false, true},
    {0xF0F9, 4, false, true},
};

// The integrated-LAN functions by shared-code MAC type. The FPGA boards
// (0xF0FC-0xF0FE, type 21) are modelled only where the host names the
// "gigabit" model: no row of the device table claims them.
struct IntegratedLan {
    u16 id;
    u32 type;
};
const IntegratedLan kIntegratedLan[] = {
    {0x1049, 19}, {0x104A, 19}, {0x104B, 19}, {0x104C, 19}, {0x104D, 19}, {0x10C4, 19}, {0x10C5, 19},
    {0x1501, 19}, {0x10BD, 20}, {0x10BF, 20}, {0x10C0, 20}, {0x10C2, 20}, {0x10C3, 20}, {0x10CB, 20},
    {0x10CC, 20}, {0x10CD, 20}, {0x10CE, 20}, {0x10E5, 20}, {0x10F5, 20}, {0x294C, 20}, {0x10DE, 21},
    {0x10DF, 21}, {0x1525, 21}, {0xF0FC, 21}, {0xF0FD, 21}, {0xF0FE, 21}, {0x10EA, 22}, {0x10EB, 22},
    {0x10EF, 22}, {0x10F0, 22}, {0x1506, 22}, {0x1519, 22}, {0x1502, 23}, {0x1503, 23},
};

// The newer controllers whose EEPROM needs no grant.
const u16 kNoGrantIds[] = {0x108B, 0x108C, 0x109A, 0x10D3, 0x10F6, 0xF0F3, 0x150C};

// zqb and zqh: copper ports with a Ptg PHY.
bool IsZqbFamily(u16 deviceId) {
    static const u16 kIds[] = {0x1013, 0x1014, 0x1018, 0x1076, 0x1077, 0x1078, 0x107C, 0x1019, 0x101A, 0x1075};
    for (u16 id : kIds) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

// The PHYs and partners of the zqa/zqf/zqg and zqb/zqh ports: m88 copper,
// fiber with (types 6 and 8) or without a management block at address 1,
// internal serdes with one; zqb/zqh the Ptg.
void SetOldFamilyPorts(GigabitConfig* c) {
    struct Port {
        u16 id;
        u32 phyId;
        bool partner;
    };
    static const Port kPorts[] = {
        {0x1011, 0, true},
        {0x1012, 0, true},
        {0x1027, kGbPhyIdSerdesBlock, true},
        {0x1028, kGbPhyIdSerdesBlock, true},
        {0x107A, kGbPhyIdSerdesBlock, true},
        {0x107B, kGbPhyIdSerdesBlock, true},
        {0x109B, kGbPhyIdSerdesBlock, true},
    };
    static const u16 kZqaIds[] = {0x100E, 0x1015, 0x1016, 0x1017, 0x101E, 0x100F, 0x1026,
                                  0x1010, 0x101D, 0x1079, 0x108A, 0x1099, 0x10B5};
    if (IsZqbFamily(c->deviceId)) {
        c->phyId = kGbPhyIdPtg2;
        return;
    }
    for (u16 id : kZqaIds) {
        if (id == c->deviceId) {
            c->phyId = kGbPhyIdM88Zqa;
            return;
        }
    }
    for (const Port& p : kPorts) {
        if (p.id == c->deviceId) {
            c->phyId = p.phyId;
            c->fiberPartner = p.partner ? GigabitFiberPartner::Negotiating : GigabitFiberPartner::Off;
        }
    }
}

bool IsMailboxPf(u16 deviceId) {
    static const u16 kIds[] = {0x10C9, 0x10E6, 0x10E7, 0x10E8, 0x150A, 0x150D, 0x1518, 0x1526,
                               0xF0E1, 0x151F, 0x1521, 0x1522, 0x1523, 0x1524, 0xF0F8, 0xF0F9};
    for (u16 id : kIds) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

}  // namespace

u32 FlashPresence(u32 bytes) {
    u32 code = 0;
    while (code < 7 && (0x10000u << code) < bytes) {
        ++code;
    }
    return 0x2000u | (code << 8);
}

bool HasMsixWindow(u16 deviceId) {
    static const u16 kZqmIds[] = {0x10D3, 0x10F6, 0xF0F3, 0x150C};
    for (u16 id : kZqmIds) {
        if (id == deviceId) {
            return true;
        }
    }
    const GigabitConfig c = DefaultConfig(deviceId, 0, EepromGeometry());
    return c.queueEnables && c.mailbox != GigabitMailbox::Vf;
}

u32 IntegratedLanType(u16 deviceId) {
    for (const IntegratedLan& f : kIntegratedLan) {
        if (f.id == deviceId) {
            return f.type;
        }
    }
    return 0;
}

GigabitConfig DefaultConfig(u16 deviceId, u32 function, const EepromGeometry& geometry) {
    GigabitConfig c;
    c.deviceId = deviceId;
    c.function = function;
    for (const OldFamily& f : kOldFamilies) {
        if (f.id == deviceId) {
            c.legacyLayout = f.legacy;
            c.grantRequired = f.grant;
            // The copper ports' PHYs: the zqe's behind MDIC, the zqd's on the pins.
            if (deviceId == 0x1008 || deviceId == 0x100C || deviceId == 0x100D) {
                c.phyId = kGbPhyIdZqe;
            } else if (deviceId == 0x1004) {
                c.phyId = kGbPhyIdZqd;
                c.phyOnPins = true;
            }
            if (deviceId == 0x1000 || deviceId == 0x1001 || deviceId == 0x1009) {
                c.fiberPartner = GigabitFiberPartner::Negotiating;
                c.signalDetectLow = deviceId == 0x1001;
            }
            c.hasEerd = false;
            c.autoReadDone = false;
            if (geometry.kind == EepromKind::Spi) {
                c.eecdStraps = 0x2000 | (geometry.addressBits > 8 ? 0x400 : 0);  // SPI part, address width
            } else if (geometry.addressBits == 8) {
                // The large Microwire part: bit 9 on zqa/zqf/zqg, the
                // address-width bit 10 on zqb/zqh.
                c.eecdStraps = IsZqbFamily(deviceId) ? 0x400 : 0x200;
            }
            SetOldFamilyPorts(&c);
            return c;
        }
    }
    for (const IntegratedLan& f : kIntegratedLan) {
        if (f.id == deviceId) {
            c.integratedLan = f.type;
            c.grantRequired = false;
            c.dastrel = true;
            c.phyId = f.type >= 22 ? kGbPhyIdPqb : kGbPhyIdPtg3;
            return c;
        }
    }
    c.grantRequired = true;
    for (u16 id : kNoGrantIds) {
        if (id == deviceId) {
            c.grantRequired = false;
        }
    }
    // Present, address width, size field: words = 1 << (field + 6).
    const u32 sizeField = geometry.words >= 64 ? std::min<u32>(Log2(geometry.words) - 6, 15) : 0;
    c.eecdStraps = 0x100 | (geometry.addressBits > 8 ? 0x400 : 0) | (sizeField << 11);
    c.sizeWordLock = IsSizeWordLockFamily(deviceId);
    c.phyId = DefaultPhyId(deviceId);
    c.mailbox = IsMailboxPf(deviceId)                        ? GigabitMailbox::Pf
                : (deviceId == 0x10CA || deviceId == 0x1520) ? GigabitMailbox::Vf
                                                             : GigabitMailbox::None;
    if (deviceId == 0x1096 || deviceId == 0x1098 || deviceId == 0x10BA || deviceId == 0x10BB) {
        c.dastrel = true;  // the pqe PHY's interconnect
        if (deviceId == 0x1098) {
            c.fiberPartner = GigabitFiberPartner::Negotiating;  // the serdes port
        }
    }
    for (const PortFamily& f : kPortFamilies) {
        if (f.id == deviceId) {
            c.cfgDone = kGbEemngctlCfgDone0 << (f.cfgDoneBits > 1 ? function % f.cfgDoneBits : 0);
            c.queueEnables = f.cfgDoneBits == 4;
            // The zqn family's internal PHYs: m88 on zqn and zqp, the zqu PHY on zqu and zqx.
            if (f.cfgDoneBits == 4) {
                c.phyId = f.sections ? kGbPhyIdZqu : kGbPhyIdM88;
                // zqn 24, zqp 25 (a PF mailbox), zqu 26 and zqx 27 (a PF mailbox).
                c.zqnType = (f.sections ? 26 : 24) + (IsMailboxPf(deviceId) ? 1 : 0);
                c.ipsecRxTable = c.zqnType == 25;
            }
            c.portSwap = f.swap;
            c.portSections = f.sections;
            c.flashInRegisterBar = f.sections;
        }
    }
    // The system time: the zqm and zqv count increments, the zqp too; the
    // zqu and zqx (the families with a section of words per port) count
    // nanoseconds.
    static const u16 kIncrementClockIds[] = {0x10D3, 0x10F6, 0xF0F3, 0x150C, 0x10C9, 0x10E6, 0x10E7,
                                             0x10E8, 0x150A, 0x150D, 0x1518, 0x1526, 0xF0E1};
    for (u16 id : kIncrementClockIds) {
        if (id == deviceId) {
            c.timesync = GigabitTimesync::Increment;
        }
    }
    if (c.portSections) {
        c.timesync = GigabitTimesync::Nanosecond;
    }

    return c;
}

}  // namespace models
}  // namespace simhost
