// The controller hub's flash window (hubflash_model.cpp) over the
// platform's SPI flash image: a device of its own (model "hubflash"), or
// BAR 1 of an integrated-LAN function of the gigabit model.
#pragma once

#include "access/src/oxatypes.h"
#include "simhost/chips/spiflash.h"

namespace simhost {

struct ModelContext;
namespace chips {
class ChipImage;
}

struct HubFlashState {
    u32 hsfsts;  // bits 0-2 as the cycles left them
    u32 hsfctl;
    u32 faddr;
    u32 fdata0;
    u32 bytesWritten;  // programmed since power-on (knob hub_write_fail_after)
    u32 Pad0;
    u64 busyUntilNs;  // another user holds the cycle-in-progress bit
    // Software sequencing: SSFSTS bits 2-3, SSFCTL (bits 31-8 of the
    // dword at 0x90), the prefix opcodes, the opcode types and the menu.
    u32 ssfsts;
    u32 ssfctl;
    u16 preop;
    u16 optype;
    u32 partValid;  // part holds the flash chip's own state
    u32 opmenu[2];
    chips::SpiFlashPartState part;
};

// The image of the device's `flash` file (`flash_bytes` long), shared by
// every process and every function naming it; nullptr without one.
chips::ChipImage* HubFlashImage(ModelContext& m);
void HubFlashPowerOn(ModelContext& m, HubFlashState& s);
u32 HubFlashRead(ModelContext& m, HubFlashState& s, u64 offset, u32 width);
void HubFlashWrite(ModelContext& m, HubFlashState& s, u64 offset, u32 width, u32 value);

}  // namespace simhost
