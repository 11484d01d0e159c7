// The only ways out of the 10-gigabit driver code: the device registers,
// the PCI Express configuration words, the delays and the debug print, all
// through the adapter access core on the adapter handle of the record.
#pragma once

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_hw.h"
#include "shared/mika/mika_regs.h"

inline u32 mika_read_reg(mika_hw* hw, u32 reg) {
    return _OxaReadMacReg(hw->adapter, reg);
}

// The core's result is not looked at: a write that did not land shows in
// the next read.
inline void mika_write_reg(mika_hw* hw, u32 reg, u32 value) {
    (void)OxaWriteMacRegister32(hw->adapter, reg, value);
}

inline void mika_write_flush(mika_hw* hw) {
    (void)mika_read_reg(hw, MIKA_STATUS);
}

inline u16 mika_read_pci_cfg_word(mika_hw* hw, u32 offset) {
    return _OxaReadPciExWord(hw->adapter, offset);
}

inline void mika_write_pci_cfg_word(mika_hw* hw, u32 offset, u16 value) {
    _OxaWritePciExWord(hw->adapter, offset, value);
}

inline void mika_usec_delay(u32 microseconds) {
    OxaDelayMicroseconds(microseconds);
}

inline void mika_msec_delay(u32 milliseconds) {
    OxaDelayMilliseconds(milliseconds);
}

// "Entering <function>" under the SDK function trace.
#define MIKA_DEBUG_FUNC() OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "Entering %s\n", __func__)
// A detail line of the driver code; the format starts with "%s:", which
// receives the function's name.
#define MIKA_DEBUG_OUT(format, ...) OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, format, __func__, ##__VA_ARGS__)
