#include "fimflafw.h"

// ---- Not built yet ----
//
// The flash walk comes with the flash layer of the adapter modules; until
// then no image is found, which is what a reading of an erased flash gives.
OXA_STATUS FimGetAdapterFlashFirmwareVersions(OXA_ADAPTER_HANDLE adapter, u16 versions[], u16* types) {
    if (adapter == nullptr || versions == nullptr || types == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    *types = 0;
    return OXA_SUCCESS;
}
