// The 10-gigabit shared code's register access, delays (see tova_osdep.h).
#include "shared/tova/tova_osdep.h"

#include "access/src/device_i.h"
#include "access/src/oxaadapter.h"
#include "access/src/oxaos.h"

u32 tova_read_reg(tova_hw* hw, u32 offset) {
    u32 value = 0;
    if (OxaReadMacRegister32(static_cast<OXA_ADAPTER_HANDLE>(hw->back), offset, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

void tova_write_reg(tova_hw* hw, u32 offset, u32 value) {
    (void)OxaWriteMacRegister32(static_cast<OXA_ADAPTER_HANDLE>(hw->back), offset, value);
}

void tova_usec_delay(u32 microseconds) {
    OxaDelayMicroseconds(microseconds);
}

void tova_msec_delay(u32 milliseconds) {
    OxaDelayMilliseconds(milliseconds);
}
