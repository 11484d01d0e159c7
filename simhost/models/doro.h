// The first 10-gigabit controller ("doro"): one PCI-X function with a
// 128 KB register file on memory BAR 0, its parallel flash on memory BAR 1
// and an I/O BAR with the indirect window (offset 0 the address register,
// offset 4 the data register in front of the same registers). Registers are
// 32 bits; byte and 16-bit accesses take their part. Behaviour:
//   - CTRL 0x0000: bit 3 link reset (link up and lanes aligned
//     kDoroLinkUpUs of virtual time later; the bit clears itself); bit 5
//     MAC loopback; bit 18 LED off (every change traced with its virtual
//     time); a global reset (all of 0x07F40000 written) clears those bits, reload
//     receive address 0 from EEPROM words 0-2 with its valid bit and drop
//     the link until the next link reset;
//   - 0x0008 bit 13 EEPROM reset, clears itself;
//   - STATUS 0x0010: bit 1 link up; bits 11-15 the setup's "doro_status_bus";
//   - 0x0018: bit 0 SK, 1 CS, 2 DI to the Microwire part, bit 3 DO from
//     it; bits 4-5 the flash write control (0x20 enables flash writes, 0x10
//     disables them);
//   - 0x0080 interrupt cause, cleared when read, bit 2 link change; 0x0090 /
//     0x0098 set and clear mask bits: the function's interrupt is raised
//     while cause & mask;
//   - RCTL 0x0100 bit 1 enable; TCTL 0x0600 bit 1 enable;
//   - the rings: receive base 0x0118/0x011C, length 0x0120, head 0x0128,
//     tail 0x0130; transmit 0x0608/0x060C, 0x0610, 0x0618, 0x0620;
//   - 0x0720 bit 12 lanes aligned;
//   - MDIO 0x0758 command (register 0-15, device type 16-20, PHY address
//     21-25, opcode 26-27: 00 address, 01 write, 10 read; bit 30 busy for
//     kDoroMdioUs) and 0x0760 data (write data 0-15, read data 16-31). The
//     optics answer at PHY address 0: device 1 registers 0x803A-0x803E one
//     character each of "doro_optics_vendor", register 0 bit 15 a reset
//     that clears itself; other registers plain storage per device type;
//   - 0x4050 bit 10 MAC loopback; 0x4058 / 0x4060 page selects of the
//     receive (256 KB) and transmit (32 KB) FIFO memory seen through
//     0x5000-0x5FFF and 0x6000-0x6FFF;
//   - statistics 0x2000-0x21D8 cleared when read: 0x2000 frames received
//     (0x2004 their upper half), 0x2100 frames sent (0x2104 upper half),
//     0x2068 the knob's receive errors once after each power-on or global
//     reset, 0x2188 and 0x2190 the knobs' counts at every read;
//   - everything else plain storage.
// A transmit tail write with TCTL enabled walks the ring from the head to
// the tail by bus mastering: a data descriptor (type 1 in bits 20-23 of the
// word at byte 8) sends its buffer's bytes (length in bits 0-19; end of
// packet bit 24 ends the frame); report status (bit 27) sets done (byte 12
// bit 0); other types are consumed. With MAC loopback (CTRL bit 5 or 0x4050
// bit 10) and RCTL enabled a frame goes to the receive ring while its head
// differs from its tail (buffer at the descriptor's address, at most
// kDoroRxBuffer bytes, length at byte 8, status done | end of packet);
// otherwise it is counted and dropped.
#pragma once

#include "access/src/oxatypes.h"
#include "simhost/knobs.h"
#include "simhost/models/gigabit.h"

#include <cstddef>

namespace simhost {
namespace models {

constexpr u32 kDoroRegisterBytes = 0x20000;
constexpr u32 kDoroRxFifoBytes = 0x40000;
constexpr u32 kDoroTxFifoBytes = 0x8000;
constexpr u32 kDoroLinkUpUs = 20;
constexpr u32 kDoroMdioUs = 15;
constexpr u32 kDoroRxBuffer = 4096;
constexpr u32 kDoroMaxFrame = 16384;

struct DoroFaults {
#define SIMHOST_KNOB_WORD(member, key, kind, value, meaning) u32 member;
    SIMHOST_DORO_KNOBS(SIMHOST_KNOB_WORD)
#undef SIMHOST_KNOB_WORD
};

struct DoroState {
    u32 regs[kDoroRegisterBytes / 4];
    u8 rxFifo[kDoroRxFifoBytes];
    u8 txFifo[kDoroTxFifoBytes];
    u16 mdioLow[32][64];   // PHY address 0, per device type: registers 0-0x3F
    u16 mdioHigh[32][64];  // and 0x8000-0x803F; other registers read 0
    u64 linkUpNs;          // a pending link reset completes at this virtual time
    u64 mdioDoneNs;
    u32 linkPending;
    u32 linkUp;
    u32 mdioAddress;  // the register the last address cycle named
    u32 mdioBusy;
    u32 ioAddress;  // the indirect window's address register
    u32 framesSent;
    u32 framesLooped;
    u32 framesDropped;
    u32 eepromValid;
    DoroFaults faults;
    u32 Pad0;
    GigabitEepromShared eeprom;
};
static_assert(offsetof(DoroState, linkUpNs) % 8 == 0, "10-gigabit state: timers");
static_assert(offsetof(DoroState, eeprom) % 8 == 0, "10-gigabit state: EEPROM");
static_assert(sizeof(DoroState) % 8 == 0, "10-gigabit state: one layout in both builds");

}  // namespace models
}  // namespace simhost
