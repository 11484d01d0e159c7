// Handlers of the PXE section: the boot settings the network boot firmware
// reads from the port setup and mode words, and the wake-up settings.
#include "tarvolin.h"

// ---- Not built yet ----
//
// These options need the EEPROM layer of the gigabit adapter module and the
// boot-setting library; until they are built each reports that it is not
// available.
UTL_OPTION_NOT_AVAILABLE(UtlPxeSet100F)
UTL_OPTION_NOT_AVAILABLE(UtlPxeSet10F)
UTL_OPTION_NOT_AVAILABLE(UtlPxeSet100H)
UTL_OPTION_NOT_AVAILABLE(UtlPxeSet10H)
UTL_OPTION_NOT_AVAILABLE(UtlPxeAutoNeg)
UTL_OPTION_NOT_AVAILABLE(UtlPxeApmPmeD)
UTL_OPTION_NOT_AVAILABLE(UtlPxeApmPmeE)
UTL_OPTION_NOT_AVAILABLE(UtlPxeApmE)
UTL_OPTION_NOT_AVAILABLE(UtlPxeApmD)
UTL_OPTION_NOT_AVAILABLE(UtlPxeLowsoD)
UTL_OPTION_NOT_AVAILABLE(UtlPxeLowsoE)
UTL_OPTION_NOT_AVAILABLE(UtlPxeSetRetry)
UTL_OPTION_NOT_AVAILABLE(UtlPxeClearRetry)
UTL_OPTION_NOT_AVAILABLE(UtlPxeDefaultConfig)
UTL_OPTION_NOT_AVAILABLE(UtlPxeMessageEnable)
UTL_OPTION_NOT_AVAILABLE(UtlPxeMessageDisable)
UTL_OPTION_NOT_AVAILABLE(UtlPxeSetupEnable)
UTL_OPTION_NOT_AVAILABLE(UtlPxeSetupDisable)
UTL_OPTION_NOT_AVAILABLE(UtlPxeTitleEnable)
UTL_OPTION_NOT_AVAILABLE(UtlPxeTitleDisable)
UTL_OPTION_NOT_AVAILABLE(UtlPxeSetWaitTime)
UTL_OPTION_NOT_AVAILABLE(UtlPxeMode)
