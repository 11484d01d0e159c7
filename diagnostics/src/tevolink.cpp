// The link wait the tests run before they send: the link-state test, the
// polling wait with its time-outs and the periodic tx/rx callback.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

namespace {

const u32 kDefaultLinkWait = 10000;
const u32 kPollInterval = 100;
const u32 kSettleTime = 1000;
const u32 kBlindWait = 5000;

u64 ElapsedMilliseconds(u64 start) {
    const u64 ticks = OxaGetTimeStampsPerMillisecond();
    return ticks != 0 ? (OxaGetTimeStamp() - start) / ticks : 0;
}

}  // namespace

void _TevoDetermineAndRunTxRxCallback(ADAPTER_NODE* node) {
    if (node == NULL) {
        return;
    }
    const u64 ticks = OxaGetTimeStampsPerMillisecond();
    if (ticks == 0) {
        OxaMaskedDebugPrint(0x900000u, "_TevoDetermineAndRunTxRxCallback: Oxa returned 0 TimestampsPerMicrosecond\n");
        return;
    }
    if (node->CallbackInterval == 0 || node->CallbackFunction == NULL) {
        return;
    }
    if ((OxaGetTimeStamp() - node->LastCallbackTime) / ticks >= node->CallbackInterval) {
        node->CallbackFunction(node->CallbackContext);
        node->LastCallbackTime = OxaGetTimeStamp();
    }
}

u32 _TevoCheckForValidLinkState(ADAPTER_NODE* node) {
    if (node == NULL) {
        return 0;
    }
    OXA_LINK_STATE* state = &node->CachedLinkState;
    if (OxaGetLinkState(node->Handle, state) != OXA_SUCCESS) {
        memset(state, 0, sizeof(*state));
    }
    const bool link = state->LinkEstablished == 1;
    const bool valid = link || state->LoopbackMode == 1 || state->LoopbackMode == 2 || state->LoopbackMode == 3;
    OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK,
                        "_TevoCheckForValidLinkState - link: %s, speed: 0x%x, loopback: 0x%x, returning %s\n",
                        link ? "TRUE" : "FALSE", state->LinkSpeedDuplex, state->LoopbackMode, valid ? "TRUE" : "FALSE");
    return valid ? 1 : 0;
}

u8 _TevoPollForValidLinkState(ADAPTER_NODE* node, u32* stop, u32 timeout, u8 blind) {
    if (node == NULL) {
        return 0;
    }
    if (node->FuncPointers.TevoFuncPollForValidLinkState != NULL) {
        return static_cast<u8>(node->FuncPointers.TevoFuncPollForValidLinkState(node, stop, timeout, blind));
    }
    if (blind == 1) {
        OxaDelayMilliseconds(kBlindWait);
        OxaDelayMilliseconds(kSettleTime);
        return 1;
    }
    if (timeout == 0) {
        timeout = kDefaultLinkWait;
    }
    const u64 start = OxaGetTimeStamp();
    if (stop != NULL && *stop == 1) {
        return 0;
    }
    u32 valid = 0;
    for (;;) {
        OxaDelayMilliseconds(kPollInterval);
        _TevoDetermineAndRunTxRxCallback(node);
        valid = _TevoCheckForValidLinkState(node);
        const u64 elapsed = ElapsedMilliseconds(start);
        if (elapsed >= timeout || valid == 1) {
            break;
        }
        if (stop != NULL && *stop == 1) {
            return static_cast<u8>(valid);
        }
    }
    if (valid == 1) {
        OxaDelayMilliseconds(kSettleTime);
    }
    return static_cast<u8>(valid);
}

u8 TevoPollForValidLinkState(ADAPTER_NODE* node, u32* stop, u32 timeout) {
    if (node == NULL) {
        return 0;
    }
    u32 local = 0;
    return _TevoPollForValidLinkState(node, stop != NULL ? stop : &local, timeout, 0);
}
