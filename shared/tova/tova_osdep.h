// The ways out of the 10-gigabit shared code: the controller's registers
// through the adapter's register slots (the record's back pointer), delays
// and the debug print.
#pragma once

#include "access/src/oxadebug.h"
#include "access/src/oxatypes.h"
#include "shared/tova/tova_hw.h"

u32 tova_read_reg(tova_hw* hw, u32 offset);
void tova_write_reg(tova_hw* hw, u32 offset, u32 value);
void tova_usec_delay(u32 microseconds);
void tova_msec_delay(u32 milliseconds);

// A diagnostic line of the shared code; the format starts with "%s:", which
// receives the function's name.
#define TOVA_DEBUG_OUT(format, ...) OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, format, __func__, ##__VA_ARGS__)
