// What the register screens and their edit callbacks share inside the
// library.
#pragma once

#include "textui/src/rux.h"

// The adapter of the register screen on display (a handle does not fit a
// control's 32-bit user word).
extern OXA_ADAPTER_HANDLE Global_RuxRegisterAdapter;

// A register's value by kind; a failed read gives 0.
u32 _RuxReadRegisterOfKind(OXA_ADAPTER_HANDLE adapter, u32 kind, u32 page, u32 offset);
