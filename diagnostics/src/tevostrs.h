// Test names and status texts of the diagnostics library.
#pragma once

#include "access/src/oxatypes.h"

struct TEVO_TEST_NAME_ROW {
    i32 Id;
    const char* Name;
};
// Searched front to back; the last row (-1, "Unknown") ends it.
extern const TEVO_TEST_NAME_ROW TevoTestNameString[34];

const char* TevoGetTestNameString(u32 id);
OXA_STATUS TevoGetStatusCodeString(OXA_STATUS code, char* buffer, u32* size);
// The code's registered text and its length; NULL (length 0) when it has none.
const char* _TevoLookupStatusCodeString(OXA_STATUS code, u32* length);
