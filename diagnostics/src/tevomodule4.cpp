// The test-table filler of adapter module 4 (Pesk family). The family's
// diagnostics fill the table behind this entry point; until they do, a
// device of the module opens with an empty table.
#include "access/src/oxacodes.h"
#include "access/src/oxamodules.h"
#include "diagnostics/src/tevoapi.h"

OXA_STATUS TevoInitFuncPointersModule4(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node) {
    if (node == NULL || !OxaModuleIsSupportedDevice(location, 4)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return OXA_SUCCESS;
}
