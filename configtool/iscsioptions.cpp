// Handlers of the iSCSI section: snapshots of a port's iSCSI settings, the
// configuration pass over the iSCSI boot block and its display.
#include "tarvolin.h"

// ---- Not built yet ----
//
// These options need the iSCSI boot block of the image library; until it is
// built each reports that it is not available.
UTL_OPTION_NOT_AVAILABLE(UtlIscsiSaveConfig)
UTL_OPTION_NOT_AVAILABLE(UtlIscsiRestoreConfig)

void UtlIscsiDispatchConfig(void) {
    // Without an option of its own the handler was asked for the display of
    // -NIC alone.
    UtlReportOptionNotAvailable("Showing the iSCSI boot configuration");
}
