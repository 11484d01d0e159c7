// The 10/100 controller: one PCI function whose control/status registers
// (CSR) are a 32-byte window, reached through memory BAR 0 and, at the
// same offsets, through the I/O BAR. Byte, word and dword accesses:
//   - byte 0: command-unit status in bits 6-7 (0 idle, 1 suspended, 2
//     active) and, in the word at 0, receive-unit status in bits 2-5
//     (0x00 idle, 0x08 no resources, 0x10 ready);
//   - byte 1: interrupt status (0x40 frame received, 0x20 command unit
//     left the active state, 0x10 receive unit out of resources), written 1
//     to clear; the function's interrupt is raised while byte 3 bit 0 is
//     clear;
//   - byte 2: the SCB command byte, taken at once (it reads 0 again) with
//     the general pointer (dword 4) as argument: 0x01 RU start, 0x04 RU
//     abort, 0x06 / 0x60 load the RU / CU base, 0x10 CU start, 0x20 CU
//     resume, 0x40 load the dump address, 0x70 dump and reset the counters;
//   - dword 8 PORT: 2 selective reset, 0 software reset (both units idle,
//     interrupts unmasked, the general pointer 0; the bases and the dump
//     address are kept);
//   - byte 12 flash control: bit 0 write enable, bit 1 write disable;
//   - byte 14 the EEPROM pins: bit 0 SK, 1 CS, 2 DI, 3 DO from the part
//     (read-only, the board's pull-up while nothing drives it);
//   - dword 16 MDI: data in bits 0-15, register 16-20, PHY address 21-25,
//     opcode 26-27 (01 write, 10 read), ready bit 28 a short virtual time
//     after the write; only the PHY's address answers (a read elsewhere
//     gives 0xFFFF);
//   - dword 24 bit 31: the PHY's link changed, written 1 to clear;
//   - byte 28 bit 2 the IPsec engine enable, bit 3 holds the integrated
//     PHY in reset; byte 29 bit 6 the engine is idle (always).
// The command unit walks command blocks in host memory by bus mastering
// (physical address = CU base + pointer): each finished block gets bit 15
// (complete) and bit 13 (OK) in its status; code 0 no-operation, 1
// individual address (6 bytes from byte 8), 2 configure (32 bytes from byte
// 8: byte 10 bits 6-7 01 MAC loopback, 11 PHY loopback; byte 19 bit 6 full
// duplex), 4 transmit in simplified mode (count in bits 0-13 of byte 12,
// the frame from byte 16). After a block with bit 14 of its command the
// unit suspends on it, after one with bit 15 it ends in idle, else it
// follows the link; resume re-reads the block it suspended on and goes on
// along its link once that block no longer has bit 14. Everything completes
// at once in virtual time.
// The receive unit fills the current receive frame descriptor (data from
// byte 16, actual count = length | bit 14 | bit 15, status bits 15 and 13)
// and moves along the link; after filling one with end of list (control
// bit 15) it reports no resources. A frame sent while the last configure
// block asked for MAC or PHY loopback, while PHY register 0 bit 14 is set,
// or, with a loopback plug in the port, while the link is up, comes back to
// the receive unit; other frames are counted and dropped.
// The counter dump writes 16 u32 counters and the completion word 0xA007
// at byte 64 of the dump area, then zeroes them. Counters: 0 frames sent,
// 9 frames received, 10 receive CRC errors, 11 receive alignment errors
// (both from the knobs), 12 frames lost for want of a ready receive unit;
// the others stay 0.
// The EEPROM is a Microwire part (64 words on 6 address bits or 256 on 8)
// on byte 14; the flash a parallel part behind BAR 2, read at any time and
// written only while byte 12 has write enable (bit 0 set, bit 1 clear);
// other writes are dropped with a trace line.
// The PHY answers at address 1 (0 on the fiber board, subsystem
// 0xB0E10E11): clause-22 control and status (reset and restart clear
// themselves, a reset keeps registers 16-31; link in register 1 latched
// low, no link while in loopback), identifier registers 2 and
// 3, advertisement 4 and partner 5 (bit 14 acknowledge, once
// auto-negotiation completed), register 16 bits 0-1 and register 17 bits
// 10 and 13-14 showing duplex, speed and link, register 19, LED registers
// 25 and 27 (every write traced with its virtual time), register 27 bit 15
// from the setup, register 28 (bit 7 MDI-X).
#pragma once

#include "access/src/oxatypes.h"
#include "simhost/knobs.h"
#include "simhost/models/gigabit.h"

#include <cstddef>

namespace simhost {
namespace models {

// ---- CSR offsets ----
constexpr u32 kSenaCsrWindow = 32;
constexpr u32 kSenaScbStatus = 0;
constexpr u32 kSenaScbStatAck = 1;
constexpr u32 kSenaScbCommand = 2;
constexpr u32 kSenaScbMask = 3;
constexpr u32 kSenaGeneralPointer = 4;
constexpr u32 kSenaPort = 8;
constexpr u32 kSenaFlashControl = 12;
constexpr u32 kSenaEepromControl = 14;
constexpr u32 kSenaMdi = 16;
constexpr u32 kSenaLinkChange = 24;
constexpr u32 kSenaEngineControl = 28;
constexpr u32 kSenaEngineStatus = 29;

// ---- Bits ----
constexpr u8 kSenaStatFrame = 0x40;
constexpr u8 kSenaStatCuLeft = 0x20;
constexpr u8 kSenaStatNoResources = 0x10;
constexpr u8 kSenaMaskAll = 0x01;
constexpr u8 kSenaFlashWriteEnable = 0x01;
constexpr u8 kSenaFlashWriteDisable = 0x02;
constexpr u8 kSenaEeSk = 0x01;
constexpr u8 kSenaEeCs = 0x02;
constexpr u8 kSenaEeDi = 0x04;
constexpr u8 kSenaEeDo = 0x08;
constexpr u32 kSenaMdiReady = 0x10000000;
constexpr u32 kSenaMdiUs = 10;
constexpr u8 kSenaEnginePhyReset = 0x08;
constexpr u8 kSenaEngineIdle = 0x40;
constexpr u32 kSenaLinkChanged = 0x80000000;

// Command unit and receive unit states (their SCB status codes).
constexpr u32 kSenaCuIdle = 0;
constexpr u32 kSenaCuSuspended = 1;
constexpr u32 kSenaCuActive = 2;
constexpr u32 kSenaRuIdle = 0x00;
constexpr u32 kSenaRuNoResources = 0x08;
constexpr u32 kSenaRuReady = 0x10;

// Block fields.
constexpr u16 kSenaBlockComplete = 0x8000;
constexpr u16 kSenaBlockOk = 0x2000;
constexpr u16 kSenaCommandEndOfList = 0x8000;
constexpr u16 kSenaCommandSuspend = 0x4000;
constexpr u32 kSenaBlockBytes = 2048;
constexpr u32 kSenaRfdData = 2048;
constexpr u32 kSenaMaxBlocksPerCommand = 4096;  // a ring that never ends stops here

constexpr u32 kSenaFiberSubsystem = 0xB0E10E11u;
constexpr u32 kSenaDiscretePhyId = 0x02A80350u;
constexpr u32 kSenaAutonegMs = 1000;   // time negotiation takes against the partner
constexpr u32 kSenaForcedLinkMs = 50;  // a forced link comes up this long after it is set

// The PHY's live state.
struct SenaPhyState {
    u16 regs[32];
    u64 linkDoneNs;  // negotiation (or the forced link) settles at this virtual time
    u32 linkPending;
    u32 autonegComplete;
    u32 link;
    u32 latchedLow;  // the link dropped since register 1 was last read
    u32 speed100;
    u32 fullDuplex;
    u32 resets;  // counts for tests: resets by bit 15 or the reset line
    u32 Pad0;
};
static_assert(sizeof(SenaPhyState) == 104, "10/100 PHY state: one layout in both builds");

// Knobs a test turns to reach the error paths: the rows of knobs.h.
struct SenaFaults {
#define SIMHOST_KNOB_WORD(member, key, kind, value, meaning) u32 member;
    SIMHOST_SENA_KNOBS(SIMHOST_KNOB_WORD)
#undef SIMHOST_KNOB_WORD
    u32 Pad0;
};
static_assert(sizeof(SenaFaults) % 8 == 0, "10/100 knobs: one layout in both builds");

// The live state of the controller: fixed-width fields only, so that it can
// sit in memory every process of a host shares.
struct SenaState {
    u8 csr[kSenaCsrWindow];  // the window's bytes as stored
    u32 cuState;
    u32 ruState;
    u32 cuBase;
    u32 ruBase;
    u32 cuBlock;  // the block the command unit works on or suspended on
    u32 ruNext;   // the descriptor the next frame fills
    u32 dumpAddress;
    u32 mdi;  // the MDI register as read
    u32 mdiBusy;
    u32 linkWasUp;  // the link as last seen, for dword 24 bit 31
    u64 mdiDoneNs;
    u8 config[32];  // the last configure block's bytes
    u8 address[8];  // the last individual address
    u32 counters[16];
    u32 framesSent;
    u32 framesLooped;
    u32 framesDropped;
    u32 blocks;  // counts for tests: command blocks executed
    SenaPhyState phy;
    SenaFaults faults;
    u32 eepromValid;  // eeprom below was set up from the part at power-up
    u32 Pad0;
    GigabitEepromShared eeprom;
};
static_assert(offsetof(SenaState, mdiDoneNs) % 8 == 0, "10/100 state: MDI");
static_assert(offsetof(SenaState, phy) % 8 == 0, "10/100 state: PHY");
static_assert(offsetof(SenaState, eeprom) % 8 == 0, "10/100 state: EEPROM");
static_assert(sizeof(SenaState) % 8 == 0, "10/100 state: one layout in both builds");

}  // namespace models
}  // namespace simhost
