// Handlers of the options that write, save, restore, enable and read the
// boot firmware in a port's flash, and of the base options that read and
// build image files.
#include "tarvolin.h"

// ---- Not built yet ----
//
// These options need the flash layer of the adapter modules and the image
// file library; until they are built each reports that it is not available.
UTL_OPTION_NOT_AVAILABLE(UtlCreateImageFile)
UTL_OPTION_NOT_AVAILABLE(UtlDisplayFlbVersions)
UTL_OPTION_NOT_AVAILABLE(UtlUpdateFlb)
UTL_OPTION_NOT_AVAILABLE(UtlRestoreImage)
UTL_OPTION_NOT_AVAILABLE(UtlSaveImage)
UTL_OPTION_NOT_AVAILABLE(UtlBootEnable)
UTL_OPTION_NOT_AVAILABLE(UtlFlashEnable)
UTL_OPTION_NOT_AVAILABLE(UtlFlashDisable)
UTL_OPTION_NOT_AVAILABLE(UtlDispatchIv)
