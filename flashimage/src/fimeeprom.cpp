#include "fimeeprom.h"

// The readers declared in fimeeprom.h live with the rest of their family
// tables: FimGetFlashStatusForFirmware in fimflash.cpp, FimGetWakeOnLanStatus
// in fimpower.cpp, FimVerifyIscsiBlock in fimiscsi.cpp.
