// The copper PHY of the gigabit controllers: see gigabit_phy.h.
#include "simhost/models/gigabit_phy.h"

#include <cstdio>

#include "simhost/models/gigabit.h"

#include <cstring>

namespace simhost {
namespace models {

namespace {

// Clause-22 registers and bits.
constexpr u32 kControl = 0;
constexpr u32 kStatus = 1;
constexpr u32 kId1 = 2;
constexpr u32 kId2 = 3;
constexpr u32 kAdvertisement = 4;
constexpr u32 kPartnerAbility = 5;
constexpr u32 kExpansion = 6;
constexpr u32 kGigabitControl = 9;
constexpr u32 kGigabitStatus = 10;
constexpr u32 kExtendedStatus = 15;
constexpr u32 kSpecificStatus = 17;
constexpr u32 kM88PageSelect = 22;
constexpr u32 kPtgPageSelect = 31;
constexpr u32 kPqbDebugAddress = 29;
constexpr u32 kPqbDebugData = 30;
constexpr u32 kPqbPortControlPage = 769;
constexpr u32 kPqbWakeUpPage = 800;
constexpr u32 kWakeUpData = 18;
// Where the paged store keeps what is not a page of address 1.
constexpr u32 kSecondPage = 1024;        // + page: the second address
constexpr u32 kDebugPage = 1900;         // + number / 32: pqb debug registers
constexpr u32 kWakeUpStore = 2000;       // + number / 32: pqb wake-up registers
constexpr u32 kSerdesBlockPages = 1950;  // + register 29: the serdes block's register 30
constexpr u32 kPqeHighPageSelect = 29;

constexpr u16 kControlSpeedMsb = 0x0040;
constexpr u16 kControlFullDuplex = 0x0100;
constexpr u16 kControlRestart = 0x0200;
constexpr u16 kControlPowerDown = 0x0800;
constexpr u16 kControlAutoneg = 0x1000;
constexpr u16 kControlSpeedLsb = 0x2000;
constexpr u16 kControlReset = 0x8000;
constexpr u16 kControlLoopback = 0x4000;
constexpr u16 kControlDefault = kControlAutoneg | kControlFullDuplex | kControlSpeedMsb;  // 0x1140

// 100/10 full and half, extended status, preamble suppression, negotiation, extended registers.
constexpr u16 kStatusAbilities = 0x7949;
constexpr u16 kStatusLink = 0x0004;
constexpr u16 kStatusAutonegComplete = 0x0020;
constexpr u16 kAdvertisementDefault = 0x01E1;  // 10/100 full and half, selector 802.3
constexpr u16 kAbility10Half = 0x0020;
constexpr u16 kAbility10Full = 0x0040;
constexpr u16 kAbility100Half = 0x0080;
constexpr u16 kAbility100Full = 0x0100;
constexpr u16 kPartnerAcknowledge = 0x4000;
constexpr u16 kGigabitControlDefault = 0x0300;  // 1000 full and half
constexpr u16 kGigabitAdvertiseFull = 0x0200;
constexpr u16 kPartner1000Full = 0x0800;
constexpr u16 kReceiversOk = 0x3000;  // local and remote receiver status
constexpr u16 kExtendedStatusDefault = 0x3000;

// A partner that offers everything, pause both ways.
constexpr u16 kDefaultPartnerAbility = 0x0DE1;
constexpr u16 kDefaultPartner1000t = 0x0C00;

// The Ptg family's cable gain registers (register 17 of these pages) and
// their defaults: table entries 10, 21, 30, 41 (about 25 m).
constexpr u32 kPtgGainPages[4] = {0x11B1 >> 5, 0x12B1 >> 5, 0x14B1 >> 5, 0x18B1 >> 5};
constexpr u8 kDefaultGain[4] = {21, 15, 38, 31};

// Devices whose port has another PHY than the family's usual Ptg one.
struct DevicePhy {
    u16 deviceId;
    u32 phyId;
};
const DevicePhy kDevicePhys[] = {
    // Fiber and internal serdes ports: no copper PHY.
    {0x105F, 0},
    {0x107E, 0},
    {0x10A1, 0},
    {0x10A5, 0},
    {0x10C1, 0},
    {0x1060, 0},
    {0x107F, 0},
    {0x10D9, 0},
    {0x10DA, 0},
    {0x108B, kGbPhyIdM88},
    {0x108C, kGbPhyIdM88},
    {0x109A, kGbPhyIdM88},
    {0x10D3, kGbPhyIdPqa},
    {0x10F6, kGbPhyIdPqa},
    {0xF0F3, kGbPhyIdPqa},
    {0x150C, kGbPhyIdPqa},
    {0x1096, kGbPhyIdPqe},
    {0x10BA, kGbPhyIdPqe},
    {0x10BB, kGbPhyIdPqe},
    {0x1098, 0},
    // Virtual functions: the PHY is the PF's.
    {0x10CA, 0},
    {0x1520, 0},
};

}  // namespace

u32 DefaultPhyId(u16 deviceId) {
    for (const DevicePhy& d : kDevicePhys) {
        if (d.deviceId == deviceId) {
            return d.phyId;
        }
    }
    return kGbPhyIdPtg2;
}

void GigabitPhy::PowerOn() {
    const GigabitPhyKnobs knobs = s_.knobs;
    const u32 resets = s_.resets;
    const u32 autonegMs = s_.autonegMs;
    const u32 faultReads = s_.faultReads;
    memset(&s_, 0, sizeof(s_));
    s_.knobs = knobs;
    s_.resets = resets;
    s_.autonegMs = autonegMs;
    s_.faultReads = faultReads;
    s_.regs[kControl] = kControlDefault;
    s_.regs[kId1] = static_cast<u16>(id_ >> 16);
    s_.regs[kId2] = static_cast<u16>(id_);
    s_.regs[kAdvertisement] = kAdvertisementDefault;
    s_.regs[kGigabitControl] = kGigabitControlDefault;
    s_.regs[kExtendedStatus] = kExtendedStatusDefault;
    if (Present()) {
        StartLink();
    }
}

void GigabitPhy::PinReset() {
    PowerOn();
    ++s_.resets;
}

u32 GigabitPhy::Page() const {
    return PagesByRegister31() ? static_cast<u32>(s_.regs[kPtgPageSelect] >> 5) : s_.regs[kM88PageSelect];
}

bool GigabitPhy::Answers(u32 address, u32 own) const {
    return address == own || ((PqaFamily() || UpperPagesAtAddress1()) && (address == 1 || address == 2));
}

// The pqa PHY's second address holds its pages below 768 (page select
// register 22 there). The pqb PHY keeps its copper registers at address 2,
// with the debug registers behind 29 (number) and 30 (value), and at
// address 1 the pages from 768 up (page << 5 in register 31 there; page 0
// stands for 768), which page only registers 16-30: registers 0-15 there
// are kept as page 768's whatever the page, as the pqa's second address
// keeps its registers 0-15. Both kept in the paged store above every real
// page.
u16* GigabitPhy::SecondAddress(u32 reg, bool create) {
    u32 page = 0;
    if (reg > 15 && reg != kM88PageSelect) {
        const u16* select = Paged(kSecondPage, kM88PageSelect, false);
        page = select != nullptr ? (*select % 768) : 0;
    }
    return Paged(kSecondPage + page, reg, create);
}

u16* GigabitPhy::PqbDebug(bool create) {
    const u16* number = Paged(kSecondPage, kPqbDebugAddress, false);
    const u32 debug = number != nullptr ? (*number & 0x3F) : 0;
    return Paged(kDebugPage + (debug >> 5), debug & 0x1F, create);
}

u16* GigabitPhy::PqbUpperPages(u32 reg, bool create) {
    if (reg == kPtgPageSelect) {
        return Paged(kSecondPage, kPtgPageSelect, create);
    }
    if (reg <= 15) {
        return Paged(768, reg, create);
    }
    const u16* select = Paged(kSecondPage, kPtgPageSelect, false);
    u32 page = select != nullptr ? (*select >> 5) : 0;
    if (page == 0) {
        page = 768;
    }
    if (page == kPqbWakeUpPage && reg == kWakeUpData) {
        return WakeUp(create);
    }
    return Paged(page, reg, create);
}

u16 GigabitPhy::ReadAt(u32 address, u32 reg) {
    reg &= 0x1F;
    const u16* value = nullptr;
    if (PqaFamily() && address == 2) {
        value = SecondAddress(reg, false);
    } else if (UpperPagesAtAddress1() && address == 1) {
        value = PqbUpperPages(reg, false);
    } else if (PqbFamily() && (reg == kPqbDebugAddress || reg == kPqbDebugData)) {
        value = reg == kPqbDebugData ? PqbDebug(false) : Paged(kSecondPage, kPqbDebugAddress, false);
    } else {
        return Read(reg);
    }
    return value != nullptr ? *value : 0;
}

void GigabitPhy::WriteAt(u32 address, u32 reg, u16 value) {
    reg &= 0x1F;
    u16* stored = nullptr;
    if (PqaFamily() && address == 2) {
        stored = SecondAddress(reg, true);
    } else if (UpperPagesAtAddress1() && address == 1) {
        stored = PqbUpperPages(reg, true);
    } else if (PqbFamily() && (reg == kPqbDebugAddress || reg == kPqbDebugData)) {
        stored = reg == kPqbDebugData ? PqbDebug(true) : Paged(kSecondPage, kPqbDebugAddress, true);
    } else {
        Write(reg, value);
        return;
    }
    if (stored != nullptr) {
        *stored = value;
    }
}

// pqb page 800: register 17 names a wake-up register, 18 carries its
// value, while page 769 register 17 bit 2 opens the access.
u16* GigabitPhy::WakeUp(bool create) {
    const u16* enable = Paged(kPqbPortControlPage, kSpecificStatus, false);
    if (enable == nullptr || !(*enable & 0x0004)) {
        return nullptr;
    }
    const u16* number = Paged(kPqbWakeUpPage, kSpecificStatus, false);
    const u32 wake = number != nullptr ? *number : 0;
    return Paged(kWakeUpStore + ((wake >> 5) & 0x1F), wake & 0x1F, create);
}

// A register of a page other than 0 (registers 16-30).
u16* GigabitPhy::Paged(u32 page, u32 reg, bool create) {
    const u16 key = static_cast<u16>(((page << 5) | reg) + 1);
    for (u32 i = 0; i < kGbPhyPagedSlots; ++i) {
        if (s_.pagedKey[i] == key) {
            return &s_.pagedValue[i];
        }
    }
    if (!create) {
        return nullptr;
    }
    for (u32 i = 0; i < kGbPhyPagedSlots; ++i) {
        if (s_.pagedKey[i] == 0) {
            s_.pagedKey[i] = key;
            s_.pagedValue[i] = 0;
            return &s_.pagedValue[i];
        }
    }
    return nullptr;  // full: the write is lost
}

// Negotiation (or the forced link) restarts: the link drops until it settles.
void GigabitPhy::StartLink() {
    s_.link = 0;
    s_.autonegComplete = 0;
    s_.regs[kPartnerAbility] = 0;
    s_.regs[kExpansion] = 0;
    s_.regs[kGigabitStatus] = 0;
    s_.autonegRunning = 1;
    const u32 ms = s_.autonegMs != 0 ? s_.autonegMs : kGbPhyAutonegMs;
    s_.autonegDoneNs = now_ + static_cast<u64>(ms) * 1000000u;
    RestartPartner();
}

// The far end of a cable loses our signal whenever our link restarts (or
// we power down) and negotiates again from then.
void GigabitPhy::RestartPartner() {
    if (partner_ == nullptr || (partner_->regs[kControl] & kControlPowerDown) != 0) {
        return;
    }
    GigabitPhy far(*partner_, 1, now_);  // no cable of its own here: the restart stops at the far end
    far.StartLink();
}

namespace {

u32 ForcedSpeed(u16 control) {
    return (control & kControlSpeedMsb) && !(control & kControlSpeedLsb) ? 1000
           : (control & kControlSpeedLsb)                                ? 100
                                                                         : 10;
}

}  // namespace

// Negotiation against the PHY at the far end of a cable, from what that
// PHY's registers hold now. False: it settled without a common link (or
// settled it alone); true: the partner's words to resolve against are in
// partner and partner1000t.
bool GigabitPhy::SettleWithCable(u16* partner, u16* partner1000t) {
    const GigabitPhyState& far = *partner_;
    const u16 farControl = far.regs[kControl];
    if (far.regs[kId1] == 0 && far.regs[kId2] == 0) {
        return false;  // no PHY at the other end: no signal
    }
    if (farControl & kControlPowerDown) {
        return false;
    }
    if (!(farControl & kControlAutoneg)) {
        // Parallel detection: the far end's forced 10 or 100 Mb/s is found
        // from its signal, at half duplex; a forced gigabit end never links.
        const u32 speed = ForcedSpeed(farControl);
        if (speed == 1000) {
            return false;
        }
        s_.autonegComplete = 1;
        s_.regs[kPartnerAbility] = speed == 100 ? kAbility100Half : kAbility10Half;
        s_.regs[kExpansion] = 0;  // the partner does not negotiate
        s_.link = 1;
        s_.speed = speed;
        s_.fullDuplex = 0;
        return false;
    }
    *partner = far.regs[kAdvertisement];
    *partner1000t = static_cast<u16>((far.regs[kGigabitControl] & 0x0300) << 2);
    return true;
}

// What the partner and we agreed on, once the time is up.
// In loopback the PHY links with itself at once, at the control register's
// speed and duplex.
void GigabitPhy::Loopback() {
    const u16 control = s_.regs[kControl];
    s_.autonegRunning = 0;
    s_.autonegComplete = 0;
    s_.link = 1;
    s_.speed = (control & kControlSpeedMsb) ? 1000 : (control & kControlSpeedLsb) ? 100 : 10;
    s_.fullDuplex = (control & kControlFullDuplex) ? 1 : 0;
}

void GigabitPhy::Settle() {
    if (s_.regs[kControl] & kControlLoopback) {
        Loopback();
        return;
    }
    if (!s_.autonegRunning || now_ < s_.autonegDoneNs) {
        return;
    }
    s_.autonegRunning = 0;
    const u16 control = s_.regs[kControl];
    const bool plug = s_.knobs.loopbackPlug != 0;
    if ((s_.knobs.noPartner && !plug) || (control & kControlPowerDown)) {
        return;
    }
    if (!(control & kControlAutoneg)) {
        // The partner detects a forced 10 or 100 Mb/s link; a forced gigabit
        // one needs negotiation, except against a plug.
        const bool gigabit = (control & kControlSpeedMsb) && !(control & kControlSpeedLsb);
        if (gigabit && !plug) {
            return;
        }
        if (partner_ != nullptr && !plug) {
            // Across a cable a negotiating end detects our speed; a forced
            // end links only at the same speed.
            const u16 farControl = partner_->regs[kControl];
            if ((partner_->regs[kId1] == 0 && partner_->regs[kId2] == 0) || (farControl & kControlPowerDown) ||
                (!(farControl & kControlAutoneg) && ForcedSpeed(farControl) != ForcedSpeed(control))) {
                return;
            }
        }
        s_.speed = gigabit ? 1000 : (control & kControlSpeedLsb) ? 100 : 10;
        s_.fullDuplex = (control & kControlFullDuplex) ? 1 : 0;
        s_.link = 1;
        return;
    }
    u16 partner = s_.knobs.customPartner ? s_.knobs.partnerAbility : kDefaultPartnerAbility;
    u16 partner1000t = s_.knobs.customPartner ? s_.knobs.partner1000t : kDefaultPartner1000t;
    if (plug) {
        // The port hears its own advertisement.
        partner = s_.regs[kAdvertisement];
        partner1000t = static_cast<u16>((s_.regs[kGigabitControl] & 0x0300) << 2);
    } else if (partner_ != nullptr && !SettleWithCable(&partner, &partner1000t)) {
        return;
    }
    s_.autonegComplete = 1;
    s_.regs[kPartnerAbility] = static_cast<u16>(partner | kPartnerAcknowledge);
    s_.regs[kExpansion] = 0x0001;  // the partner negotiates
    s_.regs[kGigabitStatus] = static_cast<u16>(partner1000t | kReceiversOk);

    // The highest ability both sides offer.
    const u16 common = s_.regs[kAdvertisement] & partner;
    s_.link = 1;
    if ((s_.regs[kGigabitControl] & kGigabitAdvertiseFull) && (partner1000t & kPartner1000Full)) {
        s_.speed = 1000;
        s_.fullDuplex = 1;
    } else if (common & kAbility100Full) {
        s_.speed = 100;
        s_.fullDuplex = 1;
    } else if (common & kAbility100Half) {
        s_.speed = 100;
        s_.fullDuplex = 0;
    } else if (common & kAbility10Full) {
        s_.speed = 10;
        s_.fullDuplex = 1;
    } else if (common & kAbility10Half) {
        s_.speed = 10;
        s_.fullDuplex = 0;
    } else {
        s_.link = 0;
    }
}

u16 GigabitPhy::Status() {
    u16 status = kStatusAbilities;
    if (s_.link) {
        status |= kStatusLink;
    }
    if (s_.autonegComplete) {
        status |= kStatusAutonegComplete;
    }
    return status;
}

// Register 17 in the layout of the PHY's family.
u16 GigabitPhy::SpecificStatus() {
    if (!s_.link) {
        return 0;
    }
    if (PtgFamily()) {
        // Bits 15-14 speed (11 gigabit, 10 100, 01 10), 10 link, 9 full duplex.
        const u16 speed = s_.speed == 1000 ? 0xC000 : s_.speed == 100 ? 0x8000 : 0x4000;
        return static_cast<u16>(speed | 0x0400 | (s_.fullDuplex ? 0x0200 : 0));
    }
    // Bits 15-14 speed (10 gigabit, 01 100, 00 10), 13 full duplex, 11 resolved,
    // 10 link, 9-7 cable length class.
    const u16 speed = s_.speed == 1000 ? 0x8000 : s_.speed == 100 ? 0x4000 : 0;
    return static_cast<u16>(speed | (s_.fullDuplex ? 0x2000 : 0) | 0x0C00 | ((s_.knobs.cableIndex & 0x7) << 7));
}

u16 GigabitPhy::CableGain(u32 page) {
    for (u32 i = 0; i < 4; ++i) {
        if (kPtgGainPages[i] == page) {
            const u8 gain = s_.knobs.agc[i] != 0 ? s_.knobs.agc[i] : kDefaultGain[i];
            return static_cast<u16>((gain & 0x7F) << 9);
        }
    }
    return 0;
}

// pqe registers 16-31 of a page other than 0 (the selects excepted).
u16* GigabitPhy::PqePaged(u32 reg, bool create) {
    const u32 page = s_.regs[reg >= 30 ? kPqeHighPageSelect : kM88PageSelect];
    return Paged(page, reg, create);
}

u16* GigabitPhy::SerdesBlockPaged(bool create) {
    return Paged(kSerdesBlockPages + (s_.regs[kPqeHighPageSelect] & 0x1F), 30, create);
}

u16 GigabitPhy::Read(u32 reg) {
    reg &= 0x1F;
    Settle();
    if (SerdesBlock() && reg == 30) {
        const u16* value = SerdesBlockPaged(false);
        return value != nullptr ? *value : 0;
    }
    if (PqeFamily() && reg >= 16 && reg != kM88PageSelect && reg != kPqeHighPageSelect) {
        if (s_.regs[reg >= 30 ? kPqeHighPageSelect : kM88PageSelect] != 0) {
            const u16* value = PqePaged(reg, false);
            return value != nullptr ? *value : 0;
        }
        return reg == kSpecificStatus ? SpecificStatus() : s_.regs[reg];  // page 0
    }
    const bool pageSelect = reg == (PagesByRegister31() ? kPtgPageSelect : kM88PageSelect);
    if (reg >= 16 && !pageSelect && Page() != 0) {
        if (PtgFamily() && reg == kSpecificStatus && CableGain(Page()) != 0) {
            return CableGain(Page());
        }
        const u16* value = Paged(Page(), reg, false);
        return value != nullptr ? *value : 0;
    }
    switch (reg) {
    case kStatus:
        return Status();
    case kExpansion:
        return static_cast<u16>(s_.regs[kExpansion] | (s_.knobs.parallelDetectFault ? 0x0010 : 0));
    case kSpecificStatus:
        return PkfFamily() ? s_.regs[reg] : SpecificStatus();
    case kGigabitStatus:
        // The low byte counts the idle errors since the last read.
        return PtgFamily() ? static_cast<u16>((s_.regs[reg] & 0xFF00) | s_.knobs.idleErrors) : s_.regs[reg];
    default:
        return s_.regs[reg];
    }
}

void GigabitPhy::Write(u32 reg, u16 value) {
    reg &= 0x1F;
    Settle();
    if (SerdesBlock() && reg == 30) {
        u16* stored = SerdesBlockPaged(true);
        if (stored != nullptr) {
            *stored = value;
        }
        return;
    }
    if (PqeFamily() && reg >= 16 && reg != kM88PageSelect && reg != kPqeHighPageSelect) {
        if (s_.regs[reg >= 30 ? kPqeHighPageSelect : kM88PageSelect] != 0) {
            u16* stored = PqePaged(reg, true);
            if (stored != nullptr) {
                *stored = value;
            }
            return;
        }
        if (reg != kSpecificStatus) {
            s_.regs[reg] = value;  // page 0
            return;
        }
    }
    const bool pageSelect = reg == (PagesByRegister31() ? kPtgPageSelect : kM88PageSelect);
    if (reg >= 16 && !pageSelect && Page() != 0) {
        u16* stored = Paged(Page(), reg, true);
        if (stored != nullptr) {
            *stored = value;
        }
        return;
    }
    switch (reg) {
    case kControl: {
        const u16 before = s_.regs[kControl];
        // Reset and restart clear themselves once done (at once here).
        s_.regs[kControl] = static_cast<u16>(value & ~(kControlReset | kControlRestart));
        if (value & kControlReset) {
            ++s_.resets;
        }
        const bool powerDown = (value & kControlPowerDown) != 0;
        if (powerDown) {
            s_.link = 0;
            s_.autonegComplete = 0;
            s_.autonegRunning = 0;
            if (!(before & kControlPowerDown)) {
                RestartPartner();
            }
        } else if ((value & (kControlReset | kControlRestart)) || (before & kControlPowerDown) ||
                   ((before ^ value) &
                    (kControlAutoneg | kControlSpeedMsb | kControlSpeedLsb | kControlFullDuplex | kControlLoopback))) {
            StartLink();
        }
        if (value & kControlReset) {
            s_.regs[kControl] &= static_cast<u16>(~kControlLoopback);  // a reset ends the loopback
        }
        if (s_.regs[kControl] & kControlLoopback) {
            Loopback();
        }
        return;
    }
    case kStatus:
    case kId1:
    case kId2:
    case kPartnerAbility:
    case kExpansion:
    case kGigabitStatus:
    case kExtendedStatus:
        return;  // read-only
    case kSpecificStatus:
        if (PkfFamily()) {
            s_.regs[reg] = value;
        }
        return;
    default:
        s_.regs[reg] = value;
        return;
    }
}

bool GigabitPhy::Link() {
    Settle();
    return Present() && !SerdesBlock() && s_.link != 0;
}

u32 GigabitPhy::Speed() {
    return Link() ? s_.speed : 0;
}

bool GigabitPhy::FullDuplex() {
    return Link() && s_.fullDuplex != 0;
}

void GigabitPartnerWords(u32 abilities, u16* ability, u16* partner1000t) {
    // Selector 802.3 and pause both ways, as the partner offering everything.
    u16 words = kDefaultPartnerAbility & 0x0C01;
    const u16 speeds[4] = {kAbility10Half, kAbility10Full, kAbility100Half, kAbility100Full};
    for (u32 bit = 0; bit < 4; ++bit) {
        if (abilities & (1u << bit)) {
            words = static_cast<u16>(words | speeds[bit]);
        }
    }
    *ability = words;
    *partner1000t = static_cast<u16>(((abilities & 0x10) ? 0x0400 : 0) | ((abilities & 0x20) ? kPartner1000Full : 0));
}

// ---- The controller's side: MDIC and the link in STATUS ----

GigabitPhy GigabitController::Phy() {
    GigabitPhy phy(state_->phy, config_.phyId, Now());
    phy.AttachCable(cablePhy_);
    return phy;
}

void GigabitController::ConnectorChanged() {
    GigabitPhyKnobs& knobs = state_->phy.knobs;
    const u8 noPartner = state_->faults.phyNoCable ? 1 : 0;
    const u8 plug = state_->faults.loopbackPlug ? 1 : 0;
    bool changed = knobs.noPartner != noPartner || knobs.loopbackPlug != plug;
    knobs.noPartner = noPartner;
    knobs.loopbackPlug = plug;
    // The host's partner abilities; words a test set in-process stay while
    // the host names none.
    const u32 abilities = state_->faults.phyPartnerAbilities;
    if (abilities != 0) {
        u16 ability = 0;
        u16 partner1000t = 0;
        GigabitPartnerWords(abilities, &ability, &partner1000t);
        changed = changed || knobs.customPartner != kGbPartnerFromHost || knobs.partnerAbility != ability ||
                  knobs.partner1000t != partner1000t;
        knobs.customPartner = kGbPartnerFromHost;
        knobs.partnerAbility = ability;
        knobs.partner1000t = partner1000t;
    } else if (knobs.customPartner == kGbPartnerFromHost) {
        knobs.customPartner = 0;
        changed = true;
    }
    state_->phy.autonegMs = state_->faults.phyAutonegMs;
    if (changed && config_.phyId != 0) {
        Phy().PartnerChanged();
    }
    NoteLinkChange();
}

// The stuck bits of the PHY-register fault knob, for the register's first
// reads since the host started (PHY resets included) or for all.
u16 GigabitController::PhyRegisterFault(u16 data) {
    GigabitPhyState& phy = state_->phy;
    if (state_->faults.phyFaultReads != 0 && phy.faultReads >= state_->faults.phyFaultReads) {
        return data;
    }
    phy.faultReads++;
    return static_cast<u16>((data & ~state_->faults.phyStuck0) | state_->faults.phyStuck1);
}

// A command runs for a moment of virtual time; reading MDIC after that
// finds it done: the data of a read in bits 15-0, ready set, and the error
// bit when nobody answered at the command's address.
u32 GigabitController::ReadMdic() {
    GigabitPhyState& phy = state_->phy;
    if (phy.mdicBusy && !phy.knobs.mdicNeverReady && !state_->faults.phyMdicNeverReady && Now() >= phy.mdicDoneNs) {
        const u32 command = Reg(kGbMdic);
        const u32 reg = (command >> kGbMdicRegShift) & 0x1F;
        const u32 address = (command >> kGbMdicPhyShift) & 0x1F;
        u32 result = command & ~(kGbMdicReady | kGbMdicError);
        GigabitPhy device = Phy();
        if (!device.Present() || !device.Answers(address, config_.phyAddress) || phy.knobs.mdicError ||
            state_->faults.phyMdicError) {
            result |= kGbMdicError;
        } else if (command & kGbMdicOpRead) {
            u16 data = device.ReadAt(address, reg);
            if (state_->faults.pqeSelectMisread && (config_.phyId & 0xFFFFFFF0u) == kGbPhyIdPqe &&
                (reg == 22 || reg == 29)) {
                data = static_cast<u16>(data + 1);
            }
            if (state_->faults.phyLockLoss && config_.integratedLan != 0 && reg == 19 && device.PtgPage() == 770) {
                data |= 0x0002;
            }
            if (reg == state_->faults.phyFaultRegister) {
                data = PhyRegisterFault(data);
            }
            result = (result & ~kGbMdicData) | data;
        } else {
            device.WriteAt(address, reg, static_cast<u16>(command & kGbMdicData));
        }
        if (config_.integratedLan != 0 && trace_) {
            char line[80];
            snprintf(line, sizeof(line), "mdic phy=%u reg=%u %s 0x%04x%s", address, reg,
                     (command & kGbMdicOpRead) ? "read" : "write", result & kGbMdicData,
                     (result & kGbMdicError) ? " error" : "");
            trace_(line);
        }
        Reg(kGbMdic) = result | kGbMdicReady;
        phy.mdicBusy = 0;
        ++phy.mdicCommands;
    }
    return Reg(kGbMdic);
}

void GigabitController::WriteMdic(u32 value) {
    GigabitPhyState& phy = state_->phy;
    Reg(kGbMdic) = value & ~(kGbMdicReady | kGbMdicError);
    // A command needs one of the two opcodes; a new one replaces one still running.
    if ((value & (kGbMdicOpRead | kGbMdicOpWrite)) != 0) {
        phy.mdicBusy = 1;
        phy.mdicDoneNs = Now() + static_cast<u64>(kGbMdicUs) * 1000u;
    }
}

// I2C: the command names the register (bits 23-16) and the I2C address
// (bits 26-24); the data travel with their bytes swapped.
static u16 SwapBytes(u32 value) {
    return static_cast<u16>(((value & 0xFF) << 8) | ((value >> 8) & 0xFF));
}

u32 GigabitController::ReadI2c() {
    if (state_->i2cBusy && Now() >= state_->i2cDoneNs) {
        const u32 command = Reg(kGbI2ccmd);
        const u32 reg = (command >> 16) & 0xFF;
        const u32 address = (command >> 24) & 0x7;
        u32 result = command & ~(kGbI2cReady | kGbI2cError);
        GigabitPhy device = Phy();
        if (!device.Present() || address != config_.phyI2cAddress || reg > 31) {
            result |= kGbI2cError;
        } else if (command & kGbI2cRead) {
            result = (result & ~0xFFFFu) | SwapBytes(device.Read(reg));
        } else {
            device.Write(reg, SwapBytes(command));
        }
        Reg(kGbI2ccmd) = result | kGbI2cReady;
        state_->i2cBusy = 0;
        ++state_->i2cCommands;
    }
    return Reg(kGbI2ccmd);
}

void GigabitController::WriteI2c(u32 value) {
    Reg(kGbI2ccmd) = value & ~(kGbI2cReady | kGbI2cError);
    state_->i2cBusy = 1;
    state_->i2cDoneNs = Now() + static_cast<u64>(kGbI2cUs) * 1000u;
}

u32 GigabitController::PhyLinkStatus() {
    if (!(Reg(kGbCtrl) & kGbCtrlSetLinkUp)) {
        return 0;
    }
    GigabitPhy device = Phy();
    if (!device.Link()) {
        return 0;
    }
    const u32 speed = device.Speed();
    return kGbStatusLinkUp | (device.FullDuplex() ? kGbStatusFullDuplex : 0) |
           (speed == 1000  ? kGbStatusSpeed1000
            : speed == 100 ? kGbStatusSpeed100
                           : 0);
}

}  // namespace models
}  // namespace simhost
