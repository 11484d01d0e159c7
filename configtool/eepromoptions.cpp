// Handlers of the device section: the port list of -E, the LED blink and
// Wake-on-LAN.
#include "tarvolin.h"

// ---- Not built yet ----
//
// These options need the EEPROM layer of the gigabit adapter module; until
// it is built each reports that it is not available.
UTL_OPTION_NOT_AVAILABLE(UtlEnumerateNics)
UTL_OPTION_NOT_AVAILABLE(UtlBlinkNicLed)
UTL_OPTION_NOT_AVAILABLE(UtlWolEnable)
UTL_OPTION_NOT_AVAILABLE(UtlWolDisable)
