// The test-table filler of adapter module 0 (Varo family): a device the
// module claims gets the family's table (adapters/module0/varo_d*).
#include "access/src/oxacodes.h"
#include "access/src/oxamodules.h"
#include "adapters/module0/varo_d.h"
#include "diagnostics/src/tevoapi.h"

OXA_STATUS TevoInitFuncPointersModule0(const OXA_DEVICE_LOCATION* location, ADAPTER_NODE* node) {
    if (node == NULL || !OxaModuleIsSupportedDevice(location, 0)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    return _TevoVaroInitFuncPointers(node);
}
