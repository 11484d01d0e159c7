// The test-table filler of adapter module 0 (Varo family). The family's
// diagnostics fill the table behind this entry point; until they do, a
// device of the module opens with an empty table.
#include "access/src/oxacodes.h"
#include "access/src/oxamodules.h"
#include "diagnostics/src/tevoapi.h"

OXA_STATUS TevoInitFuncPointersModule0(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node) {
    if (node == NULL || !OxaModuleIsSupportedDevice(location, 0)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return OXA_SUCCESS;
}
