// The copper PHY behind a gigabit controller's MDI control register
// (MDIC, 0x0020). The controller hands each MDIC command to the PHY at the
// command's address and reports it done (ready, bit 28) a moment of virtual
// time later, or with the error bit (30) when no PHY answers there.
//
// The PHY has the clause-22 registers with its identifier in 2 and 3, the
// control register's reset (bit 15) and restart (bit 9) clearing
// themselves, and a link partner: auto-negotiation completes a while after
// it is (re)started, the status register then shows link and completion,
// register 5 the partner's abilities, register 10 the partner's gigabit
// abilities and receiver status, register 17 the resolved speed and duplex
// in the layout of the PHY's family. The Ptg family selects its pages with
// register 31 (the whole register value), the m88 family with register 22;
// registers 16-30 of other pages are plain storage, except the four cable
// gain registers of the Ptg family. The pqb family keeps its copper
// registers at address 2, with the debug registers behind 29 (the number)
// and 30 (the value); address 1 holds the pages from 768 up (page << 5 in
// register 31 there, paging registers 16-30; page 0 stands for 768;
// registers 0-15 there are one set, whatever the page) and behind page 800
// the wake-up registers (17 the number, 18 the value, open while page 769
// register 17 has bit 2). The pqc family splits its registers between the
// two addresses in the same way, without the debug registers. The pqa
// family answers at address 2 as well,
// with page select register 22 there for its pages below 768. The pkf PHYs (10/100) keep register
// 17 as written: their polarity and crossover bits are what a test sets.
//
// With control bit 14 (loopback) the PHY reports link at once at the speed
// and duplex its control register selects. With a loopback plug it is its
// own partner: a forced PHY links at its forced speed (gigabit too), and
// negotiation resolves against its own advertisement.
//
// The controller pulses the PHY's reset pin with CTRL bit 31, and shows the
// PHY's link in STATUS (bits 0, 1, 6, 7) while the MAC is told to set the
// link up (CTRL bit 6).
#pragma once

#include "access/src/oxatypes.h"

namespace simhost {
namespace models {

constexpr u32 kGbMdic = 0x0020;
constexpr u32 kGbMdicData = 0x0000FFFF;
constexpr u32 kGbMdicRegShift = 16;
constexpr u32 kGbMdicPhyShift = 21;
constexpr u32 kGbMdicOpWrite = 0x04000000;
constexpr u32 kGbMdicOpRead = 0x08000000;
constexpr u32 kGbMdicReady = 0x10000000;
constexpr u32 kGbMdicError = 0x40000000;
constexpr u32 kGbMdicUs = 20;  // time a command takes
constexpr u32 kGbCtrlSetLinkUp = 0x00000040;
constexpr u32 kGbCtrlPhyReset = 0x80000000;
constexpr u32 kGbStatusFullDuplex = 0x00000001;
constexpr u32 kGbStatusSpeed100 = 0x00000040;
constexpr u32 kGbStatusSpeed1000 = 0x00000080;
constexpr u32 kGbPhyAutonegMs = 1000;  // time negotiation takes unless the knob says otherwise
constexpr u32 kGbPhyPagedSlots = 48;

// The identifiers of the PHYs the controllers carry.
constexpr u32 kGbPhyIdPtg2 = 0x02A80380;  // revision 0
constexpr u32 kGbPhyIdM88 = 0x01410CC2;   // revision 2
constexpr u32 kGbPhyIdPqa = 0x01410CB1;
constexpr u32 kGbPhyIdPtg3 = 0x02A80390;  // the Vrb ports' PHY
constexpr u32 kGbPhyIdPqb = 0x004DD040;   // the Qsh ports' PHY
constexpr u32 kGbPhyIdZqu = 0x015403A0;   // the zqu and zqx ports' internal PHY
constexpr u32 kGbPhyIdZqe = 0x01410C30;
constexpr u32 kGbPhyIdZqd = 0x01410C50;
constexpr u32 kGbPhyIdM88Zqa = 0x01410C20;  // the zqa/zqf/zqg copper ports' m88
constexpr u32 kGbPhyIdPqe = 0x01410CA0;
// The management block of the zqf/zqg fiber and serdes ports (types 6 and
// 8) at address 1: registers 26, 29 and 30 (30 paged by 29); no link of its own.
constexpr u32 kGbPhyIdSerdesBlock = 0x01410E10;
constexpr u32 kGbCtrlMdio = 0x00100000;
constexpr u32 kGbCtrlMdc = 0x00200000;
constexpr u32 kGbCtrlMdioDir = 0x01000000;
constexpr u32 kGbCtrlMdcDir = 0x02000000;
constexpr u32 kGbCtrlExtPhyReset = 0x00000010;
constexpr u32 kGbCtrlExtPhyResetDir = 0x00000100;

// The test's knobs: faults and the partner at the other end of the cable.
struct GigabitPhyKnobs {
    u8 mdicNeverReady;       // MDIC bit 28 never sets
    u8 mdicError;            // every command ends with the error bit
    u8 noPartner;            // no cable: negotiation never completes, no link
    u8 customPartner;        // use the two words below instead of a partner offering everything:
                             // kGbPartnerSetInProcess, or kGbPartnerFromHost (the host key's abilities)
    u16 partnerAbility;      // register 5 as the partner sends it (without the acknowledge bit)
    u16 partner1000t;        // the partner's gigabit abilities: 0x0800 full duplex, 0x0400 half
    u8 agc[4];               // cable gain of the four pairs (Ptg family; 0 takes the default)
    u8 cableIndex;           // cable-length class of the m88 family (register 17 bits 7-9)
    u8 loopbackPlug;         // a plug in the port: the PHY is its own partner
    u8 parallelDetectFault;  // register 6 bit 4: the partner was found by parallel detection, wrongly
    u8 idleErrors;           // Ptg family: idle errors counted between two reads of register 10 (its low byte)
};

// Who set the partner's words of GigabitPhyKnobs.
constexpr u8 kGbPartnerSetInProcess = 1;
constexpr u8 kGbPartnerFromHost = 2;
// The partner's register 5 and gigabit words for the abilities of the host
// key (bits of the link speed masks).
void GigabitPartnerWords(u32 abilities, u16* ability, u16* partner1000t);

// The PHY's live state: fixed-width fields, for the host's shared memory.
struct GigabitPhyState {
    u16 regs[32];                    // page 0
    u16 pagedKey[kGbPhyPagedSlots];  // (page << 5 | register) + 1; 0 = free
    u16 pagedValue[kGbPhyPagedSlots];
    u32 mdicBusy;       // a command is running ...
    u32 mdicCommands;   // counts for tests: commands completed
    u64 mdicDoneNs;     // ... and completes at this virtual time
    u64 autonegDoneNs;  // negotiation (or the forced link) settles
    u32 autonegRunning;
    u32 autonegComplete;
    u32 link;
    u32 speed;  // 10, 100, 1000
    u32 fullDuplex;
    u32 resets;  // counts for tests: resets by bit 15 or the reset pin
    GigabitPhyKnobs knobs;
    u32 autonegMs;   // the time negotiation takes (0: kGbPhyAutonegMs)
    u32 faultReads;  // reads the PHY-register fault knob has spoilt (kept by resets)
};
static_assert(sizeof(GigabitPhyKnobs) == 16, "gigabit PHY knobs: one layout in both builds");
static_assert(sizeof(GigabitPhyState) == 328, "gigabit PHY state: one layout in both builds");

// The PHY's behaviour over its state; `id` 0 means no PHY (the fiber and
// serdes ports).
class GigabitPhy {
public:
    GigabitPhy(GigabitPhyState& state, u32 id, u64 nowNs) : s_(state), id_(id), now_(nowNs) {}
    // A cable to another port's PHY: that PHY is the partner negotiation
    // finds, and either end restarting its link drops the other's too.
    void AttachCable(GigabitPhyState* partner) { partner_ = partner; }

    // Power-on: registers to their defaults, negotiation started; the knobs stay.
    void PowerOn();
    // The controller's reset pin (CTRL bit 31): the same as power-on.
    void PinReset();
    u16 Read(u32 reg);
    void Write(u32 reg, u16 value);
    // What is at the other end of the cable changed (the knobs say what):
    // the link drops and negotiation starts again.
    void PartnerChanged() { StartLink(); }
    // The MAC's view: link, and with it speed and duplex.
    bool Link();
    u32 Speed();
    bool FullDuplex();
    bool Present() const { return id_ != 0; }
    // The MDI addresses it answers at: its own, and 1 and 2 for the pqa,
    // pqb and pqc PHYs, which split their pages between the two.
    bool Answers(u32 address, u32 own) const;
    u16 ReadAt(u32 address, u32 reg);
    void WriteAt(u32 address, u32 reg, u16 value);
    // The page register 31 selects on a Ptg PHY; 0 on the others.
    u32 PtgPage() const { return PtgFamily() ? Page() : 0; }

private:
    bool PtgFamily() const { return (id_ >> 16) == 0x02A8 && !PkfFamily(); }
    bool PqaFamily() const { return (id_ & 0xFFFFFFF0u) == 0x01410CB0u; }
    bool PqbFamily() const { return (id_ & 0xFFFFFFF0u) == 0x004DD040u || (id_ & 0xFFFFFFF0u) == 0x004DD3A0u; }
    bool PqcFamily() const { return (id_ & 0xFFFFFFF0u) == 0x01410CD0u || (id_ & 0xFFFFFFF0u) == 0x01540090u; }
    // Copper registers at address 2, the pages from 768 up at address 1.
    bool UpperPagesAtAddress1() const { return PqbFamily() || PqcFamily(); }
    bool PkfFamily() const {
        return id_ == 0x001378E0u || id_ == 0x02A80310u || id_ == 0x02A80320u || id_ == 0x02A80330u;
    }
    bool PagesByRegister31() const { return PtgFamily(); }
    // pqe: page select 22 for registers 16-29, 29 for 30 and 31 (registers
    // 16-31 are per page; both selects read back what was written).
    bool PqeFamily() const { return (id_ & 0xFFFFFFF0u) == kGbPhyIdPqe; }
    bool SerdesBlock() const { return id_ == kGbPhyIdSerdesBlock; }
    u16* PqePaged(u32 reg, bool create);
    u16* SerdesBlockPaged(bool create);
    u16* SecondAddress(u32 reg, bool create);
    u16* PqbDebug(bool create);
    u16* PqbUpperPages(u32 reg, bool create);
    u16* WakeUp(bool create);
    u32 Page() const;
    u16* Paged(u32 page, u32 reg, bool create);
    void Settle();
    void StartLink();
    void RestartPartner();
    bool SettleWithCable(u16* partner, u16* partner1000t);
    void Loopback();
    u16 Status();
    u16 SpecificStatus();
    u16 CableGain(u32 page);

    GigabitPhyState& s_;
    u32 id_;
    u64 now_;
    GigabitPhyState* partner_ = nullptr;
};

// The identifier of the PHY of a device (0: a port without copper PHY).
u32 DefaultPhyId(u16 deviceId);

}  // namespace models
}  // namespace simhost
