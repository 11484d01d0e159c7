// The loopback calls that need more than one dispatch: the loopback in the
// node's preferred mode, the preconfigured loopbacks with their generic
// fallback, the segmentation loopback and the lock-step run that waits for
// link first.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevorun.h"

#include <cstring>

namespace {

// The generic loopback set: 50000 diagnostic frames of 100 to 1024 bytes.
TxrxParameters GenericLoopbackSet() {
    TxrxParameters set;
    memset(&set, 0, sizeof(set));
    set.PacketsToSend = 50000;
    set.PacketSize = 1008;
    set.ClearStatsCounts = 1;
    set.VerifyReceiveData = 1;
    set.PacketVerifyPercentage = 100;
    set.GenerateRandomPacketData = 1;
    set.GenerateRandomPayloadData = 1;
    set.GenerateRandomPacketSize = 1;
    set.PacketFormat = 0xFF020001u;
    set.MinRandomPacketSize = 100;
    set.MaxRandomPacketSize = 1024;
    set.ConfirmEveryTransmit = 1;
    set.ContinueOnMissingPacket = 1;
    set.ResetOnMissingPacket = 1;
    set.MaxHwStatFailures = 1;
    set.StopOnRxDescriptorCrcError = 1;
    return set;
}

bool Refused(ADAPTER_NODE* node, u32* stop) {
    return node == NULL || stop == NULL || *stop == 1;
}

OXA_STATUS Preconfigured(ADAPTER_NODE* node, u32* stop, u32 selector) {
    if (Refused(node, stop)) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = node->FuncPointers.TevoFuncPreconfiguredLoopbackTest == NULL
                                  ? OXA_STATUS_NOT_IMPLEMENTED()
                                  : node->FuncPointers.TevoFuncPreconfiguredLoopbackTest(node, selector, stop);
    // Any answer but "Not Implemented" is the family's own test.
    if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
        return status;
    }
    const TxrxParameters set = GenericLoopbackSet();
    if (selector == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Using generic preconfigured MAC loopback\n");
        return TevoTestMacLoopback(node, set, NULL, 0, NULL, stop);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Using generic preconfigured PHY loopback\n");
    if (OxaGetMediaType(node->Handle) == 0) {
        return TevoTestPhyLoopback(node, set, NULL, 0, NULL, stop);
    }
    return TevoTestTcvrLoopback(node, set, NULL, 0, NULL, stop);
}

OXA_STATUS PreconfiguredExtended(ADAPTER_NODE* node, u32* stop, u32 selector) {
    if (Refused(node, stop)) {
        return OXA_INVALID_PARAMETER;
    }
    if (node->FuncPointers.TevoFuncPreconfiguredExtendedLoopbackTest == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return node->FuncPointers.TevoFuncPreconfiguredExtendedLoopbackTest(node, selector, stop);
}

bool PrefersPhy(ADAPTER_NODE* node) {
    return node->PreferredLoopbackMode == 2 || node->PreferredLoopbackMode == 3;
}

}  // namespace

OXA_STATUS TevoTestLoopback(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                            u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 mode = link != NULL ? link->LoopbackMode : node->PreferredLoopbackMode;
    if (stop != NULL) {
        *stop = 0;
    }
    if (params.DontResetAdapter == 0) {
        OxaResetAdapter(node->Handle);
    }
    OxaSetCurrentTxQueue(node->Handle, params.TxQueueNumber);
    OxaSetCurrentRxQueue(node->Handle, params.RxQueueNumber);
    node->CurrentTestStatus = 1;
    if (params.ClearStatsCounts == 1) {
        TevoClearAdapterStatistics(node);
    }
    OXA_STATUS status = node->FuncPointers.TevoFuncTestLoopback == NULL
                            ? OXA_STATUS_NOT_IMPLEMENTED()
                            : node->FuncPointers.TevoFuncTestLoopback(node, &params, link, length, data, stop, mode);
    if (params.VerifyReceiveData == 1 && node->Stats.VerificationErrors != 0) {
        status = TEVO_STATUS_PACKET_VALIDATION();
    }
    node->CurrentTestStatus = 0;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Loopback Test ending returning %08x - %s\n", status,
                        OxaGetStatusCodeDescription(status) != NULL ? OxaGetStatusCodeDescription(status) : "");
    return status;
}

OXA_STATUS TevoPreconfiguredMacLoopbackTest(ADAPTER_NODE* node, u32* stop) {
    return Preconfigured(node, stop, 0);
}

OXA_STATUS TevoPreconfiguredPhyLoopbackTest(ADAPTER_NODE* node, u32* stop) {
    return Preconfigured(node, stop, 1);
}

OXA_STATUS TevoPreconfiguredLoopbackTest(ADAPTER_NODE* node, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (PrefersPhy(node)) {
        return TevoPreconfiguredPhyLoopbackTest(node, stop);
    }
    if (TevoIsTestSupported(node, TEVO_TEST_MAC_LOOPBACK) == 1) {
        return TevoPreconfiguredMacLoopbackTest(node, stop);
    }
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS TevoPreconfiguredExtendedMacLoopbackTest(ADAPTER_NODE* node, u32* stop) {
    return PreconfiguredExtended(node, stop, 0);
}

OXA_STATUS TevoPreconfiguredExtendedPhyLoopbackTest(ADAPTER_NODE* node, u32* stop) {
    return PreconfiguredExtended(node, stop, 1);
}

OXA_STATUS TevoPreconfiguredExtendedLoopbackTest(ADAPTER_NODE* node, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (PrefersPhy(node)) {
        return TevoPreconfiguredExtendedPhyLoopbackTest(node, stop);
    }
    if (TevoIsTestSupported(node, TEVO_TEST_MAC_LOOPBACK) == 1) {
        return TevoPreconfiguredExtendedMacLoopbackTest(node, stop);
    }
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS TevoPreconfiguredTsoTest(ADAPTER_NODE* node, u32* stop) {
    if (Refused(node, stop)) {
        return OXA_INVALID_PARAMETER;
    }
    OxaResetAdapter(node->Handle);
    const u32 saved = OxaGetOffloadMode(node->Handle);
    OxaSetOffloadMode(node->Handle, 0x2000u);
    OxaSetTxDescriptorType(node->Handle, 1);
    TxrxParameters set;
    memset(&set, 0, sizeof(set));
    set.ClearStatsCounts = 1;
    set.VerifyReceiveData = 1;
    set.GenerateRandomPacketData = 1;
    set.GenerateRandomPayloadData = 1;
    set.GenerateRandomPacketSize = 1;
    set.PacketsToSend = 50000;
    set.PacketSize = 1008;
    set.PacketFormat = 0xFF060001u;
    set.MinRandomPacketSize = 64;
    u32 max = 0;
    if (OxaGetMaxPacketSize(node->Handle, &max) != OXA_SUCCESS) {
        max = 0;
    }
    set.MaxRandomPacketSize = max;
    set.ConfirmEveryTransmit = 1;
    set.ContinueOnMissingPacket = 1;
    set.ResetOnMissingPacket = 1;
    set.MaxHwStatFailures = 1;
    set.StopOnRxDescriptorCrcError = 1;
    set.DontResetAdapter = 1;
    set.OffloadMode = 0x2000u;
    const OXA_STATUS status = TevoTestLoopback(node, set, NULL, 0, NULL, stop);
    OxaSetOffloadMode(node->Handle, saved);
    return status;
}

OXA_STATUS TevoTestTransmitAndReceiveLockStepWithLink(ADAPTER_NODE* node, TxrxParameters params,
                                                      OXA_LINK_SETTINGS* link, u8* destination, u16 length, u8* data,
                                                      u32* stop) {
    if (node == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *stop = 0;
    _TevoStartAdapterForTest(node, &params, link, 1);
    if (params.ClearStatsCounts == 1) {
        TevoClearAdapterStatistics(node);
    }
    OxaDelayMilliseconds(1500);
    OXA_STATUS status;
    if (_TevoPollForValidLinkState(node, stop, 0, params.BlindLinkWait) != 1) {
        status = OXA_STATUS_NO_LINK();
    } else {
        node->CurrentTestStatus = 1;
        // A missing frame is tried again only while nobody asked the run to
        // stop.
        do {
            status = node->FuncPointers.TevoFuncTestTransmitAndReceiveLockStep == NULL
                         ? OXA_STATUS_NOT_IMPLEMENTED()
                         : node->FuncPointers.TevoFuncTestTransmitAndReceiveLockStep(node, &params, destination, length,
                                                                                     data, stop);
        } while (status == TEVO_STATUS_EXPECTED_PACKET() && params.ContinueOnMissingPacket == 1 && *stop != 1);
        node->CurrentTestStatus = 0;
    }
    return *stop == 1 ? OXA_SUCCESS : status;
}
