// Handlers of the FCoE section: world-wide-name prefixes and boot targets.
#include "tarvolin.h"

// ---- Not built yet ----
//
// These options need the FCoE block of the image library; until it is built
// each reports that it is not available.
UTL_OPTION_NOT_AVAILABLE(UtlFcoeWWPNPrefix)
UTL_OPTION_NOT_AVAILABLE(UtlFcoeWWNNPrefix)
UTL_OPTION_NOT_AVAILABLE(UtlFcoeTargetConfig)
