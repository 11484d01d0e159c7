// The 10-gigabit controller model: the layout of its record in the host's
// shared memory and the registers it gives a meaning to. Everything else
// of its 128 KB register file is plain 32-bit storage.
#pragma once

#include "simhost/chips/i2ceeprom.h"
#include "simhost/devmodel.h"
#include "simhost/knobs.h"
#include "simhost/models/gigabit.h"

namespace simhost {
namespace models {

constexpr u32 kTgRegisterBytes = 0x20000;
constexpr u32 kTgMsixBytes = 0x4000;  // the BAR the MSI-X capability names

constexpr u32 kTgCtrl = 0x00000;
constexpr u32 kTgCtrlMasterDisable = 1u << 2;
constexpr u32 kTgCtrlLinkReset = 1u << 3;     // self-clearing
constexpr u32 kTgCtrlDeviceReset = 1u << 26;  // self-clearing
constexpr u32 kTgStatus = 0x00008;
constexpr u32 kTgStatusMasterActive = 1u << 19;
constexpr u32 kTgLedctl = 0x00200;
constexpr u32 kTgEicr = 0x00800;  // clears when read
constexpr u32 kTgEicrLinkChange = 1u << 20;
// The PF's mailbox cause words (VF v: bit v % 16 request, bit 16 + v % 16
// acknowledge, word v / 16) and the zrp's VF reset events (word v / 32);
// both clear the bits written with 1.
constexpr u32 kTgMbvficr = 0x00710;
constexpr u32 kTgMbvficrWords = 4;
// VF v's side of its mailbox (as its PF's register file holds it; see
// the virtual functions below).
constexpr u32 kTgVfMailbox = 0x04C00;
constexpr u32 kTgVflrec = 0x00700;
constexpr u32 kTgVflrecWords = 2;
constexpr u32 kTgRal0 = 0x05400;
constexpr u32 kTgRah0 = 0x05404;
constexpr u32 kTgRalHigh = 0x0A200;  // entry n > 15 at 0x0A200 + 8n
constexpr u32 kTgRahValid = 1u << 31;
// EEPROM control: SPI pins, the grant, the load's findings.
constexpr u32 kTgEec = 0x10010;
constexpr u32 kTgEecSk = 1u << 0;
constexpr u32 kTgEecCs = 1u << 1;  // active low: set = deselected
constexpr u32 kTgEecDi = 1u << 2;
constexpr u32 kTgEecDo = 1u << 3;
constexpr u32 kTgEecFlashField = 3u << 4;
constexpr u32 kTgEecRequest = 1u << 6;
constexpr u32 kTgEecGrant = 1u << 7;
constexpr u32 kTgEecPresent = 1u << 8;
constexpr u32 kTgEecAddress16 = 1u << 10;
constexpr u32 kTgEecSizeShift = 11;  // bits 14:11: words = 1 << (code + 6)
constexpr u32 kTgEerd = 0x10014;
constexpr u32 kTgSwsm = 0x10140;
constexpr u32 kTgSwsmSmbi = 1u << 0;  // read-to-set
constexpr u32 kTgSwsmSwesmbi = 1u << 1;
constexpr u32 kTgFactps = 0x10150;
constexpr u32 kTgFactpsSwap = 1u << 30;
constexpr u32 kTgGssr = 0x10160;
constexpr u32 kTgGssrSoftware = 0x0Fu;

constexpr u32 kTgAutoc = 0x042A0;
constexpr u32 kTgAutoc2 = 0x042A8;
constexpr u32 kTgGcr = 0x11000;
// Analog registers: a write of reg << 8 | value stores the value, one of
// reg << 8 | bit 16 makes the low byte read it.
constexpr u32 kTgAnalogCtl = 0x04800;
constexpr u32 kTgAnalogRead = 1u << 16;

constexpr u32 kTgAnalogCtlBanked = 0x14F00;
constexpr u32 kTgAnlp1 = 0x042B0;  // bits 19:16 the autonegotiation state
constexpr u32 kTgSecRxCtrl = 0x08D00;
constexpr u32 kTgSecRxStat = 0x08D04;

// MDIO and the clause-45 PHY.
constexpr u32 kTgMdioCommand = 0x0425C;  // 15:0 register, 20:16 MMD, 25:21 address, 27:26 operation
constexpr u32 kTgMdioData = 0x04260;     // 15:0 data to write, 31:16 data read
constexpr u32 kTgMdioBusy = 1u << 30;
constexpr u32 kTgMdioCycleNs = 2000;  // a cycle's virtual time
// The I2C pins of the SFP+ module.
constexpr u32 kTgI2cCtl = 0x00028;
constexpr u32 kTgI2cClkIn = 1u << 0;
constexpr u32 kTgI2cClkOut = 1u << 1;
constexpr u32 kTgI2cDataIn = 1u << 2;
constexpr u32 kTgI2cDataOut = 1u << 3;
// The SFP+ PHY's identifier (revision nibble clear): it also reads the
// module's EEPROM for the host and reports its SERDES link.
constexpr u32 kTgPhyIdSfp = 0x03429050;

// The link (fiber, backplane or copper through the PHY).
constexpr u32 kTgLinks = 0x042A4;
constexpr u32 kTgLinksUp = 1u << 30;
constexpr u32 kTgLinksAnComplete = 1u << 31;
constexpr u32 kTgEsdp = 0x00020;    // bit 3 laser off, bit 5 module rate (10 Gb/s), bit 13 rate driven
constexpr u32 kTgHlreg0 = 0x04240;  // bit 15 MAC loopback
constexpr u32 kTgPcs1gLsta = 0x0420C;
constexpr u32 kTgPcs1gAnlp = 0x0421C;
constexpr u32 kTgMmngc = 0x04324;
// The third generation's NVM in flash: two banks of 0x800 words at flash
// offset 0, the valid one with word 0 bits 7:6 = 01.
constexpr u32 kTgEewr = 0x10018;
constexpr u32 kTgNvmBankWords = 0x800;
constexpr u32 kTgEecFlashUpdate = 1u << 23;
constexpr u32 kTgEecSecondUpdate = 1u << 25;
constexpr u32 kTgEecUpdateDone = 1u << 26;
constexpr u32 kTgGssrNvmHardware = 0x10;
constexpr u32 kTgGssrRegisterSemaphore = 1u << 31;

// The rings (tengig_rings.cpp).
constexpr u32 kTgTxQueuesMax = 128;
constexpr u32 kTgRxctrl = 0x03000;    // bit 0 the receive unit
constexpr u32 kTgFctrl = 0x05080;     // bit 1 store bad frames, 8 multicast and 9 unicast promiscuous, 10 broadcast
constexpr u32 kTgDmatxctl = 0x04A80;  // zrn, zrp: bit 0 the transmit DMA
constexpr u32 kTgSrrctl0 = 0x02100;   // queues 0-15, also at 0x01014 + 0x40q
constexpr u32 kTgRxQueueEnable = 1u << 25;
constexpr u32 kTgHlreg0MacLoopback = 1u << 15;
// Time synchronisation (zrn, zrp): the transmit stamp's control (bit 4
// enable, bit 0 a stamp latched) and stamp, the system time, its
// increment (bits 0-23 the value, 24-31 the period in 16 ns ticks), the
// one-shot adjustment (0x08C1C bit 31: subtract), the receive side's.
constexpr u32 kTgTsyncTxCtl = 0x08C00;
constexpr u32 kTgTxStampLow = 0x08C04;
constexpr u32 kTgTxStampHigh = 0x08C08;
constexpr u32 kTgSysTimeLow = 0x08C0C;
constexpr u32 kTgSysTimeHigh = 0x08C10;
constexpr u32 kTgTimeIncrement = 0x08C14;
constexpr u32 kTgTimeAdjustLow = 0x08C18;
constexpr u32 kTgTimeAdjustHigh = 0x08C1C;
constexpr u32 kTgTsyncRxCtl = 0x05188;
constexpr u32 kTgRxStampLow = 0x051E8;
constexpr u32 kTgRxStampHigh = 0x051A4;
constexpr u32 kTgRxSequence = 0x051A8;  // bits 16-31 the PTP sequence identifier
constexpr u32 kTgEtqf0 = 0x05128;       // bits 0-15 EtherType, 30 stamp it, 31 enable
constexpr u32 kTgTsEnable = 1u << 4;
constexpr u32 kTgTsLatched = 1u << 0;
constexpr u32 kTgTsBaseTickNs = 16;

// A queue's register block and the registers inside it.
constexpr u32 TengigTxBlock(u32 q) {
    return 0x06000u + 0x40u * q;
}
constexpr u32 TengigRxBlock(u32 q) {
    return q < 64 ? 0x01000u + 0x40u * q : 0x0C000u + 0x40u * q;
}
constexpr u32 kTgQueueBaseLow = 0x00;
constexpr u32 kTgQueueBaseHigh = 0x04;
constexpr u32 kTgQueueLength = 0x08;
constexpr u32 kTgQueueHead = 0x10;
constexpr u32 kTgQueueTail = 0x18;
constexpr u32 kTgQueueControl = 0x28;       // bit 25 the queue's enable
constexpr u32 kTgQueueWriteBackLow = 0x38;  // transmit: bit 0 enables the head write-back
constexpr u32 kTgQueueWriteBackHigh = 0x3C;
// Counters frames feed (they clear when read).
constexpr u32 kTgStatCrcErrors = 0x04000;
constexpr u32 kTgStatMissed = 0x03FA0;  // packet buffer 0; 0x03FA4-0x03FBC the others
constexpr u32 kTgStatRxGood = 0x04074;
constexpr u32 kTgStatRxBroadcast = 0x04078;
constexpr u32 kTgStatRxMulticast = 0x0407C;
constexpr u32 kTgStatTxGood = 0x04080;
constexpr u32 kTgStatRxGoodOctets = 0x04088;
constexpr u32 kTgStatTxGoodOctets = 0x04090;
constexpr u32 kTgStatRxOctets = 0x040C0;
constexpr u32 kTgStatRxTotal = 0x040D0;
constexpr u32 kTgStatTxTotal = 0x040D4;
constexpr u32 kTgStatTxBuckets = 0x040D8;
constexpr u32 kTgStatTxMulticast = 0x040F0;
constexpr u32 kTgStatTxBroadcast = 0x040F4;
constexpr u32 kTgStatRxBuckets = 0x0405C;
constexpr u32 kTgStatTxQueuePackets = 0x06030;      // + 0x40q, q < 16
constexpr u32 kTgStatTxQueueOctetsFirst = 0x06034;  // + 0x40q, the first generation
constexpr u32 kTgStatTxQueueOctets = 0x08700;       // + 8q, the later ones
constexpr u32 kTgStatRxQueuePackets = 0x01030;      // + 0x40q
constexpr u32 kTgStatRxQueueOctets = 0x01034;       // + 0x40q

// The port's PHY and module as host.json fits them (one word each).
struct TengigPort {
#define SIMHOST_KNOB_WORD(member, key, kind, value, meaning) u32 member;
    SIMHOST_TENGIG_PORT(SIMHOST_KNOB_WORD)
#undef SIMHOST_KNOB_WORD
};

// A PHY register that was written: plain storage per MMD.
struct TengigPhyCell {
    u16 mmd;
    u16 reg;
    u16 value;
    u16 used;
};
constexpr u32 kTgPhyCells = 256;

// The PHY's state. Virtual times are nanoseconds split into two words, so
// the layout is one in 32- and 64-bit processes.
struct TengigPhyState {
    TengigPhyCell cells[kTgPhyCells];
    u16 mmdAddress[32];              // the address register of each MMD
    u32 mdioDoneLo, mdioDoneHi;      // a started MDIO cycle ends
    u32 resetDoneLo, resetDoneHi;    // the soft reset clears
    u32 anDoneLo, anDoneHi;          // autonegotiation completes
    u32 anStarted;                   // a restart was asked since power-on
    u32 serdesLatched;               // MMD 1 0xC79F as the next read returns it
    u32 eepromDoneLo, eepromDoneHi;  // the module read through the PHY ends
    u32 eepromOffset;
    u32 eepromBusy;
    u32 Pad0;
};

// The knobs of host.json as the record keeps them (one word each).
struct TengigFaults {
#define SIMHOST_KNOB_WORD(member, key, kind, value, meaning) u32 member;
    SIMHOST_TENGIG_KNOBS(SIMHOST_KNOB_WORD)
#undef SIMHOST_KNOB_WORD
};

// The security tables (zrn, zrp; tengig_offload.cpp): the transmit
// associations behind 0x08900, the receive IP, SPI and key tables behind
// 0x08E00, and when the last command on each index register is taken.
constexpr u32 kTgIpsTxIndex = 0x08900;
constexpr u32 kTgIpsRxIndex = 0x08E00;
constexpr u32 kTgIpsWrite = 1u << 31;
constexpr u32 kTgIpsRead = 1u << 30;
constexpr u32 kTgIpsSaEntries = 1024;
constexpr u32 kTgIpsIpEntries = 128;
constexpr u32 kTgIpsCommandNs = 2000;
struct TengigSecurityTables {
    u32 tx[kTgIpsSaEntries][5];   // salt, key 0-3
    u32 ip[kTgIpsIpEntries][4];   // address words
    u32 spi[kTgIpsSaEntries][2];  // SPI, IP index
    u32 key[kTgIpsSaEntries][6];  // key 0-3, salt, mode
    u32 txDoneLo, txDoneHi;
    u32 rxDoneLo, rxDoneHi;
};

// One function's record.
struct TengigState {
    u32 regs[kTgRegisterBytes / 4];
    TengigFaults faults;
    u32 lanPort;  // the LAN port the function serves, as the last load found it
    u32 i2cPins;  // 0x00028 bits 1 and 3 as the host drives them
    TengigPort port;
    TengigPhyState phy;
    chips::I2cEepromState sfp;
    u8 analog[256];           // analog registers behind 0x04800
    u8 analogBanks[16][256];  // behind 0x14F00, one set per bank (analog register 1)
    u32 analogBank;
    u32 anRestartLo, anRestartHi;  // the last link restart (0x042A0 bit 12)
    u32 anRestarted;
    u32 ioAddress;               // the I/O window's address register (port offset 0)
    u32 msix[kTgMsixBytes / 4];  // the MSI-X table's BAR, plain storage
    u32 trainLo, trainHi;        // link training started (power-on, restart, rate or laser change)
    u32 Pad1;
    // The rings: transmit tail writes waiting for tx_done_delay_us (bit
    // per queue) and the virtual time each is served.
    u32 txPending[kTgTxQueuesMax / 32];
    u32 txDue[kTgTxQueuesMax][2];
    // The system time (tengig_timesync.cpp), low word first: the virtual
    // time it was brought up to, its value then, the nanoseconds since its
    // last increment, and the high word a read of the low one latched.
    u32 tsLast[2];
    u32 tsTime[2];
    u32 tsResidue[2];
    u32 tsSnapshot;
    u32 Pad2;
    // The per-frame faults of the ring engine, kept through resets.
    RingFrameFaults frameFaults;
    TengigSecurityTables security;
    u32 linkSeen;  // the link as the cause register last saw it
    // The flow filters (tengig_offload.cpp): when the table
    // initialisation and the last command end, and the filters added.
    u32 rvtrInitLo, rvtrInitHi;
    u32 rvtrCommandLo, rvtrCommandHi;
    u32 rvtrFilters;
    u32 rvtrPending;       // bit 0 an initialisation, bit 1 a command running
    u32 cacheLo, cacheHi;  // the descriptor-cache line asked for is ready
    u32 Pad4;
    // The scripted peer at the far end of the port's cable.
    RingPeerState peer;
    // The virtual functions (tengig_vf.cpp): each one's mailbox and
    // configuration space.
    MailboxState mailboxes[64];
    u32 vfConfig[64][64];
};

// The virtual functions of zrn and zrp (tengig_vf.cpp). VF i's registers
// sit in the PF's register file:
//   - VF control 0x0300 + 4i: bit 26 resets the function and clears
//     itself: the mailbox shows 0x40 for kTgVfResetUs, then 0x80; the PF's
//     reset-event bit i is set (0x00700 + 4(i / 32), read on zrn at
//     0x00600 for i < 32 and 0x001C0 above; writing bit i % 32 to 0x00700 +
//     4(i / 32) clears it); both owners let go of the buffer and the VF's
//     queues (PF queues 4i to 4i + 3) lose their enable (bit 25). The VF's
//     configuration space, its bus-mastering bit with it, stays as it is;
//   - the mailbox (mailbox.h): buffer 0x13000 + 64i, PF control 0x04B00 +
//     4i, VF control 0x04C00 + 4i, the PF's cause bits in 0x00710 + 4(i /
//     16) (i % 16 request, 16 + i % 16 acknowledge, write 1 to clear);
//   - the configuration window 0x11088 (bit 31 enable, bits 16-21 the VF,
//     bits 0-11 the byte offset) with its data at 0x1108C, over a 256-byte
//     space per VF: vendor and the VF device id in dword 0, the command
//     register (bit 2 bus mastering) in dword 1, the rest storage.
// With the device key pf_driver_stand_in the PF's driver is played:
// kTgPfStandInUs after a VF's request it acknowledges it and answers by
// the message table (reset: 0x80000001, the address of receive-address
// entry i + 1, 0x5090 bits 1:0; set-MAC: 0x80000002 and the address;
// multicast and VLAN: the acknowledge only). The knobs mailbox_refuse,
// mailbox_peer_silent, mailbox_nack_reset and vf_reset_stuck change it.
constexpr u32 kTgVfs = 64;
constexpr u32 kTgVfControl = 0x00300;
constexpr u32 kTgVfControlReset = 1u << 26;
constexpr u32 kTgPfMailbox = 0x04B00;
constexpr u32 kTgMbxMemory = 0x13000;
constexpr u32 kTgVflreZrnLow = 0x00600;
constexpr u32 kTgVflreZrnHigh = 0x001C0;
constexpr u32 kTgVfConfigIndex = 0x11088;
constexpr u32 kTgVfConfigData = 0x1108C;
constexpr u32 kTgVfConfigEnable = 1u << 31;
constexpr u32 kTgVfConfigBytes = 256;
constexpr u32 kTgMcstCtrl = 0x05090;
// VF i's free-running counters (they wrap at 2^32 and keep their value
// when read): frames, octets and multicast frames received, frames and
// octets sent.
constexpr u32 kTgVfRxPackets = 0x0101C;    // + 64i
constexpr u32 kTgVfRxOctets = 0x01020;     // + 64i
constexpr u32 kTgVfRxMulticast = 0x0D01C;  // + 64i
constexpr u32 kTgVfTxPackets = 0x08300;    // + 4i
constexpr u32 kTgVfTxOctets = 0x08400;     // + 8i
constexpr u32 kTgGcrVtMode = 0x3;
constexpr u32 kTgVfResetUs = 20;
constexpr u32 kTgPfStandInUs = 50;
// VF queues (PF queues 4i to 4i + 3 of an enabled VF i) reach memory only
// while the VF's bus-mastering bit is set; the SR-IOV capability's control
// (bit 0 VF enable) and NumVFs words in the PF's configuration space.
constexpr u32 kTgVfCommandDword = 1;
constexpr u32 kTgVfBusMaster = 1u << 2;
constexpr u32 kTgIovControl = 0x168;
constexpr u32 kTgIovNumVfs = 0x170;
constexpr u32 kTgIovVfEnable = 1u << 0;

// The third generation's NVM: the shadow the word registers act on, the
// write register's busy time and the running flash update.
struct TengigNvmShared {
    u32 loaded;  // the shadow holds a bank
    u32 bank;    // the bank it came from and an update writes
    u32 eewrDoneLo, eewrDoneHi;
    u32 updateDoneLo, updateDoneHi;
    u32 updating;
    u32 Pad0;
    u16 shadow[kTgNvmBankWords];
};

// What the functions of one adapter share: the semaphores and what the
// EEPROM is in the middle of. It sits behind the record of the adapter's
// lead function (the first 10-gigabit function naming the image file).
struct TengigAdapterState {
    u32 eepromValid;        // eeprom below was set up from a part
    u32 swsm;               // 0x10140 bits 0-1
    u32 swFwSync;           // 0x10160 software bits
    u32 registerSemaphore;  // zrp: 0x10160 bit 31
    GigabitEepromShared eeprom;
    // The flash the functions share: its part, and a whole-device erase.
    u32 flashValid;  // flash below was set up from a part
    u32 erasing;     // 0x1001C bit 30 until eraseDone
    u32 eraseDoneLo, eraseDoneHi;
    GigabitFlashShared flash;
    TengigNvmShared nvm;
};
static_assert(sizeof(TengigAdapterState) ==
                  32 + sizeof(GigabitEepromShared) + sizeof(GigabitFlashShared) + sizeof(TengigNvmShared),
              "10-gigabit adapter state: one layout in both builds");
// Where it starts behind the function's record: 8-byte aligned, whatever
// knobs the record holds.
constexpr u32 kTgAdapterStateOffset = (sizeof(TengigState) + 7u) & ~7u;

// The flash (tengig_flash.cpp): 0x1001C's pins, grant and whole-device
// erase, the opcode register 0x1013C, the flash control register 0x110F4,
// and the flash window (BAR 1 on the first generation, BAR 0 from 0x20000
// on the later ones) over the adapter's serial flash part.
constexpr u32 kTgFla = 0x1001C;
constexpr u32 kTgFlaClock = 1u << 0;
constexpr u32 kTgFlaChipSelect = 1u << 1;  // set = deselected
constexpr u32 kTgFlaDataOut = 1u << 2;     // to the part
constexpr u32 kTgFlaDataIn = 1u << 3;      // from the part
constexpr u32 kTgFlaRequest = 1u << 4;
constexpr u32 kTgFlaGrant = 1u << 5;
constexpr u32 kTgFlaBusy = 1u << 30;
constexpr u32 kTgFlaErase = 1u << 31;
constexpr u32 kTgFlop = 0x1013C;
constexpr u32 kTgFlashControl = 0x110F4;
constexpr u32 kTgFlashWindowOffset = 0x20000;
constexpr u32 kTgEraseMsDefault = 2000;

bool TengigIsFirstGeneration(u16 deviceId);
bool TengigIsFlashRegister(u32 offset);
u32 TengigFlashRegisterRead(ModelContext& m, TengigAdapterState& adapter, u32 offset);
void TengigFlashRegisterWrite(ModelContext& m, TengigAdapterState& adapter, u32 offset, u32 value);
// The flash byte offset a window access names; false: not the flash window.
bool TengigFlashWindow(ModelContext& m, u32 bar, u64 offset, u32* flashOffset);
u32 TengigFlashWindowRead(ModelContext& m, TengigAdapterState& adapter, u32 offset, u32 width);
void TengigFlashWindowWrite(ModelContext& m, TengigAdapterState& adapter, u32 offset, u32 width, u32 value);

// Registers that count and clear when read: the statistics the driver
// code's clearing reads, and nothing else of their ranges.
bool TengigIsCounter(u32 offset);

// The rings (tengig_rings.cpp). The register a write or read reaches
// (SRRCTL of queues 0-15 answers at 0x01014 + 0x40q as well).
u32 TengigRegisterAlias(u32 offset);
// A register write the rings act on (a transmit tail), after it was stored.
void TengigRingsWrite(ModelContext& m, u32 offset);
// Tail writes whose delay (tx_done_delay_us) has passed are served.
void TengigRingsCatchUp(ModelContext& m);
// Frames loop back inside the port: MAC, PHY or transceiver loopback.
bool TengigInternalLoopback(ModelContext& m);
// The system time's registers (zrn, zrp); false: not one of them.
bool TengigTimesyncRead(ModelContext& m, u32 offset, bool sideEffects, u32* value);
bool TengigTimesyncWrite(ModelContext& m, u32 offset, u32 value);
// The stamps a frame sent (its first data descriptor's word 2) or
// received latches.
void TengigStampTransmit(ModelContext& m, u32 d2);
void TengigStampReceive(ModelContext& m, const std::vector<u8>& frame);
// Receive filtering and steering, transmit checksum insertion and the
// security tables (tengig_offload.cpp). The queue a received frame goes to
// and its packet information word; the reason a filter drops it (nullptr:
// kept); the offloads of a frame being sent.
u32 TengigReceiveQueue(ModelContext& m, const std::vector<u8>& frame, u32* packetInfo);
const char* TengigFiltered(ModelContext& m, const std::vector<u8>& frame);
void TengigTransmitOffload(ModelContext& m, std::vector<u8>& frame, const RingSent& sent);
// The registers with a behaviour of their own among them (security
// tables, flow filters, descriptor caches); false: not one of them.
bool TengigOffloadRead(ModelContext& m, u32 offset, bool sideEffects, u32* value);
bool TengigOffloadWrite(ModelContext& m, u32 offset, u32 value);
void TengigOffloadReset(ModelContext& m);
// The virtual functions' registers (tengig_vf.cpp); false: not one of
// them. VfPowerOn: every VF at its defaults.
bool TengigVfRead(ModelContext& m, u32 offset, bool sideEffects, u32* value);
bool TengigVfWrite(ModelContext& m, u32 offset, u32 value);
void TengigVfPowerOn(ModelContext& m);
// True (and traced) when queue belongs to an enabled VF whose bus
// mastering is off.
bool TengigVfQueueBlocked(ModelContext& m, u32 queue);
// A frame sent from or received into PF queue `queue`: while the port is
// in its virtualisation mode (0x11000 bits 0-1) the free-running counters
// of the VF owning the queue (queue / 4) count it.
void TengigVfCount(ModelContext& m, bool transmit, u32 queue, const std::vector<u8>& frame);
// From tengig_model.cpp: a PHY register as stored, and the link.
u16 TengigPhyStored(TengigPhyState& phy, u32 mmd, u32 reg);
bool TengigLinkUp(ModelContext& m);

}  // namespace models
}  // namespace simhost
