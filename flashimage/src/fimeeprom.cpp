#include "fimeeprom.h"

// ---- Not built yet ----
//
// The family tables behind these readers come with the gigabit adapter
// module. Until then they give the answers of a port that has none of the
// settings: no flash the firmware may use, no Wake-on-LAN setting, no iSCSI
// block. Each of them writes nothing.

OXA_STATUS FimGetFlashStatusForFirmware(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    return FIM_STATUS_UNSUPPORTED_FEATURE();
}

OXA_STATUS FimGetWakeOnLanStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled) {
    if (adapter == nullptr || enabled == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    *enabled = 0;
    return FIM_STATUS_UNSUPPORTED_FEATURE();
}

OXA_STATUS FimVerifyIscsiBlock(OXA_ADAPTER_HANDLE adapter, u16* start, u16* lengthBytes) {
    if (start != nullptr) {
        *start = 0;
    }
    if (lengthBytes != nullptr) {
        *lengthBytes = 0;
    }
    if (adapter == nullptr || start == nullptr || lengthBytes == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    *start = FIM_NO_ISCSI_BLOCK;
    return OXA_SUCCESS;
}
