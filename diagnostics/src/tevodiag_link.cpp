// Bringing a port into shape for a test: the dispatchers into the family's
// loopback, transmit-and-receive and external-loopback slots, the
// preferred loopback, the offload question, the link test and the
// time-to-link test.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

namespace {

const u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const u32 kForcedLoopback = 0x8000;
const u32 kTxOffloadBits = 0x2005;

// Time to link: a link must hold through five quiet checks 600 ms apart;
// at most five rounds and 30 s of checks.
const u32 kRounds = 5;
const u32 kFlopChecks = 5;
const u32 kFlopCheckMs = 600;
const u32 kLinkCheckMs = 100;
const u32 kLinkBudgetMs = 30000;

}  // namespace

OXA_STATUS _TevoLoopback(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length, u8* data,
                         u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (node->FuncPointers.TevoFuncLoopback == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return node->FuncPointers.TevoFuncLoopback(node, parameters, destination, length, data, stop);
}

OXA_STATUS _TevoTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length,
                                   u8* data, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (node->FuncPointers.TevoFuncTransmitAndReceive == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return node->FuncPointers.TevoFuncTransmitAndReceive(node, parameters, destination, length, data, stop);
}

OXA_STATUS _TevoSetupExternalLoopback(ADAPTER_NODE* node, u32 argument, TxrxParameters* parameters) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (node->FuncPointers.TevoFuncSetupExternalLoopback == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return node->FuncPointers.TevoFuncSetupExternalLoopback(node, argument, parameters);
}

OXA_STATUS _TevoGenericTestTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS*,
                                              u8* destination, u16 length, u8* data, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u8 broadcast[6];
    if (destination == NULL) {
        memcpy(broadcast, kBroadcast, sizeof(broadcast));
        destination = broadcast;
    }
    node->CurrentTestStatus = 7;
    return _TevoTransmitAndReceive(node, parameters, destination, length, data, stop);
}

OXA_STATUS _TevoSetPreferredLoopbackMode(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OXA_SUCCESS;
    if (link != NULL) {
        status = OxaResetLink(node->Handle, link, NULL);
    } else if (node->PreferredLoopbackMode == 0) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    } else {
        OXA_LINK_SETTINGS forced;
        memset(&forced, 0, sizeof(forced));
        forced.ForcedSpeedDuplex = kForcedLoopback;
        forced.LoopbackMode = node->PreferredLoopbackMode;
        status = OxaResetLink(node->Handle, &forced, NULL);
    }
    // A loopback carries frames without a link partner.
    return status == OXA_STATUS_NO_LINK() ? OXA_SUCCESS : status;
}

u8 _TevoCheckIfTxOffloadIsRequired(ADAPTER_NODE* node, TxrxParameters* parameters) {
    if (node == NULL || parameters == NULL) {
        return 0;
    }
    return parameters->VerifyReceiveData == 1 && (OxaGetOffloadMode(node->Handle) & kTxOffloadBits) != 0 ? 1 : 0;
}

OXA_STATUS _TevoGenericTestForLink(ADAPTER_NODE* node, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 local = 0;
    OxaStartAdapter(node->Handle);
    node->CurrentTestStatus = 2;
    return _TevoPollForValidLinkState(node, stop != NULL ? stop : &local, 0, 0) == 1 ? OXA_SUCCESS
                                                                                     : TEVO_STATUS_LINK_TEST_FAILED();
}

i32 _TevoGenericTestTimeToLink(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop) {
    if (node == NULL) {
        return -1;
    }
    OXA_LINK_SETTINGS* settings =
        static_cast<OXA_LINK_SETTINGS*>(_OxaAllocateMemory(sizeof(OXA_LINK_SETTINGS), __FILE__, __LINE__));
    if (settings == NULL) {
        return -1;
    }
    u32 local = 0;
    volatile u32* flag = stop != NULL ? stop : &local;
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "\nBeginning Time To Link Test\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Reseting Adapter\n");
    OxaResetAdapter(handle);
    memset(settings, 0, sizeof(*settings));
    if (link != NULL) {
        *settings = *link;
    } else {
        OxaGetLinkSettings(handle, settings);
    }
    const u64 t0 = OxaGetTimeStamp();
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Reseting Link on Adapter\n");
    OxaResetLink(handle, settings, NULL);

    i32 result = -1;
    u32 elapsed = 0;
    for (u32 round = 0; round < kRounds && elapsed < kLinkBudgetMs;) {
        if (*flag == 1) {
            break;
        }
        bool linked = false;
        for (;;) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Starting Link Check Loop. %d of 30000 ms have passed\n",
                                elapsed);
            OxaDelayMilliseconds(kLinkCheckMs);
            _TevoDetermineAndRunTxRxCallback(node);
            if (_TevoCheckForValidLinkState(node) == 1) {
                linked = true;
                break;
            }
            elapsed += kLinkCheckMs;
            if (elapsed > kLinkBudgetMs - 1 || *flag == 1) {
                break;
            }
        }
        if (!linked) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "No link obtained, failing test\n");
            break;
        }
        const u64 t1 = OxaGetTimeStamp();
        OxaHasLinkChanged(handle);
        bool flopped = false;
        for (u32 check = 0; check < kFlopChecks; check++) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Starting Link Flop Check loop %d of 5.\n", check + 1);
            if (OxaHasLinkChanged(handle)) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Link Flopped, restarting link check\n");
                flopped = true;
                break;
            }
            OxaDelayMilliseconds(kFlopCheckMs);
            if (check + 1 < kFlopChecks) {
                elapsed += kFlopCheckMs;
            }
        }
        if (!flopped) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Link didnt flop, exiting with pass\n");
            const u64 ticks = OxaGetTimeStampsPerMillisecond();
            result = ticks != 0 ? static_cast<i32>((t1 - t0) / ticks) : 0;
            break;
        }
        round++;
        if (round == kRounds) {
            break;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Starting main TTL Loop %d of 5 max\n", round + 1);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Time To Link Test ending returning %d milliseconds\n", result);
    _OxaFreeMemory(settings, __FILE__, __LINE__);
    return result;
}
