// The runs that need a peer or a speed: the virtual-function run, the
// dual- and multi-adapter runs, the network tests against a responder and
// the bit-error-rate runs with their link settings per speed.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevorun.h"

#include <cstring>

#define TEVO_STATUS_TXRX_LIST_EMPTY() \
    OxaMakeCode(3, OXA_FACILITY_DIAGNOSTICS, 0x600E, "Multi adapter tx/rx list is empty")

// ---- Virtual function, dual and multiple adapters ----

OXA_STATUS TevoTestIovTransmitAndReceive(ADAPTER_NODE* node, u32* stop) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    TxrxParameters* set = TevoAllocateTxrxParametersStructure(1);
    if (set == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    set->ClearStatsCounts = 1;
    set->VerifyReceiveData = 1;
    set->GenerateRandomPacketData = 1;
    set->GenerateRandomPayloadData = 1;
    set->GenerateRandomPacketSize = 1;
    set->ConfirmEveryTransmit = 1;
    set->ContinueOnMissingPacket = 0;
    set->DontResetAdapter = 0;
    set->ResetOnMissingPacket = 1;
    set->StopOnRxDescriptorCrcError = 1;
    set->PacketsToSend = 500;
    set->MaxMissingPackets = 10;
    set->PacketSize = 1008;
    set->PacketVerifyPercentage = 100;
    set->PacketFormat = 0xFF020001u;
    set->MinRandomPacketSize = 64;
    set->MaxRandomPacketSize = 1500;
    set->MaxHwStatFailures = 1;
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaResetAdapter(handle);
    OxaSetTransmitUnit(handle, 1);
    OxaSetReceiveUnit(handle, 1);
    OxaSetTxDescriptorType(handle, 1);
    OxaSetRxDescriptorType(handle, 1);
    OXA_STATUS status = Global_TevoEngineCalls.GenericTestTransmitAndReceiveLockStep(
        node, set, node->PermanentMacAddress, 0, NULL, stop);
    if (status != OXA_SUCCESS) {
        // One more run after a reset; its result counts.
        OxaResetAdapter(handle);
        status = Global_TevoEngineCalls.GenericTestTransmitAndReceiveLockStep(node, set, node->PermanentMacAddress, 0,
                                                                              NULL, stop);
    }
    OxaStopAdapter(handle);
    _OxaFreeMemory(set, __FILE__, __LINE__);
    return status;
}

OXA_STATUS TevoTestDualAdapterSenderResponder(ADAPTER_NODE* sender, ADAPTER_NODE* responder, TxrxParameters* parameters,
                                              OXA_LINK_SETTINGS* link, u16 length, u8* data, u32* stop) {
    return Global_TevoEngineCalls.GenericTestDualAdapterSenderResponder(sender, responder, parameters, link, length,
                                                                        data, stop);
}

OXA_STATUS TevoTestMultipleAdapterExternalLoopback(TxrxParameters params, u32 word, u32* stop) {
    if (stop != NULL) {
        *stop = 0;
    }
    return Global_TevoEngineCalls.LaunchMultipleAdapterExternalLoopback(&params, word, stop);
}

OXA_STATUS TevoTestMultipleAdapterTransmitAndReceive(TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u16 length,
                                                     u8* data, u32* stop) {
    if (Global_TxRxAdapterCount == 0) {
        return TEVO_STATUS_TXRX_LIST_EMPTY();
    }
    if (parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return Global_TevoEngineCalls.GenericTestMultipleAdapterTransmitAndReceive(parameters, link, length, data, stop);
}

// ---- Network ----

OXA_STATUS TevoFindResponderOnNetwork(ADAPTER_NODE* node, u8* responder, OXA_LINK_SETTINGS* link, u32* stop) {
    if (node == NULL || responder == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TevoStartAdapterForTest(node, NULL, NULL, 1);
    u32 local = 0;
    return Global_TevoEngineCalls.FindResponder(node, responder, link, stop != NULL ? stop : &local);
}

OXA_STATUS TevoStrictNetworkTest(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32 count, u8 retry, u32* stop) {
    if (count == 0) {
        count = 20000;
    }
    if (node == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TevoStartAdapterForTest(node, NULL, link, 1);
    node->CurrentTestStatus = 3;
    u8 responder[6] = {0, 0, 0, 0, 0, 0};
    OXA_STATUS status = Global_TevoEngineCalls.FindResponder(node, responder, link, stop);
    if (status != OXA_SUCCESS) {
        OxaStopAdapter(node->Handle);
        return status;
    }
    node->CurrentTestStatus = 4;
    const u32 kRuns = 6;
    for (u32 run = 1;; run++) {
        status = Global_TevoEngineCalls.GenericTransmitToSenderLockStep(node, count, link, 0, NULL, 0xFF020001u,
                                                                        responder, stop);
        if (status != TEVO_STATUS_EXPECTED_PACKET() || retry != 1 || run == kRuns) {
            break;
        }
        _TevoStartAdapterForTest(node, NULL, link, 1);
        if (run + 1 == kRuns) {
            OxaDelayMilliseconds(3000);
        }
    }
    OxaStopAdapter(node->Handle);
    return status;
}

namespace {

struct Speed {
    u32 Bit;
    u32 Frames;  // with a count of 0
    const char* Text;
};
const Speed kSpeeds[] = {
    {0x1, 2000, "Network test linking at 10 mbit half sending %d packets\n"},
    {0x2, 2000, "Network test linking at 10 mbit full sending %d packets\n"},
    {0x4, 5000, "Network test linking at 100 mbit half sending %d packets\n"},
    {0x8, 5000, "Network test linking at 100 mbit full sending %d packets\n"},
    {0x20, 15000, "Network test linking at 1gb full sending %d packets\n"},
    {0x80, 15000, "Network test linking at 10 gb full sending %d packets\n"},
};

}  // namespace

OXA_STATUS TevoMultispeedStrictNetworkTest(ADAPTER_NODE* node, u32 count, u8 retry, u32* stop) {
    if (node == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 mask = 0;
    if (OxaGetLinkCapabilities(node->Handle, &mask) != OXA_SUCCESS) {
        mask = 0;
    }
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    const OXA_STATUS defaults = _TevoGetDefaultLinkSettings(node, &settings);
    if (mask == 0xFFFFu || (mask & ~(0x10u | 0x40u | 0x8000u)) == 0 || defaults != OXA_SUCCESS) {
        return defaults;
    }
    OXA_STATUS status = OXA_SUCCESS;
    for (const Speed& speed : kSpeeds) {
        if ((mask & speed.Bit) == 0) {
            continue;
        }
        settings.AutoNegAdvertisedSpeedDuplex = speed.Bit;
        mask &= ~speed.Bit;
        const u32 frames = count != 0 ? count : speed.Frames;
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, speed.Text, frames);
        status = TevoStrictNetworkTest(node, &settings, frames, retry, stop);
        if (status != OXA_SUCCESS) {
            break;
        }
    }
    return status;
}

OXA_STATUS TevoPreconfiguredNetworkTest(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop) {
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < 3; i++) {
        status = TevoStrictNetworkTest(node, link, 5000, 1, stop);
        if (status != TEVO_STATUS_RESPONDER_NOT_FOUND()) {
            break;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Iteration %d result = %x\n", i, status);
        OxaResetAdapter(node->Handle);
    }
    return status;
}

// ---- Bit error rate ----

namespace {

// The link settings of a bit-error-rate run by speed selector: which
// selectors a rule takes, auto-negotiation, the advertised and forced
// values (kSelector: the selector itself, kKeep: as read) and the pacing
// (kKeep: not set).
const u32 kKeep = 0xFFFFFFFFu;
const u32 kSelector = 0xFFFFFFFEu;
struct BerRule {
    u32 Selectors;  // bit mask of selector values 1, 2, 4, 8, 16, 32; 0 the rest
    u32 AutoNeg, Advertised, Forced, Pacing;
};
enum BerCall { kBerTransmit, kBerReceive, kSmartTransmit, kSmartReceive };
const BerRule kBerRules[4][4] = {
    {{0x1 | 0x2, 0, kSelector, kSelector, 500},
     {0x4 | 0x8, 1, kSelector, kKeep, 300},
     {0x20, 1, 32, kKeep, 2},
     {0, 1, kKeep, 0, kKeep}},
    {{0x1 | 0x2, 0, kSelector, kSelector, kKeep},
     {0x4 | 0x8, 1, 4, 4, kKeep},
     {0x10 | 0x20, 1, 32, 32, kKeep},
     {0, 1, kKeep, 0, kKeep}},
    {{0x1 | 0x2, 1, 2, kKeep, 500}, {0x4 | 0x8, 1, 8, kKeep, 300}, {0x20, 1, 32, kKeep, 2}, {0, 1, kKeep, 0, kKeep}},
    {{0, 1, kSelector, kKeep, kKeep},
     {0, 1, kSelector, kKeep, kKeep},
     {0, 1, kSelector, kKeep, kKeep},
     {0, 1, kSelector, kKeep, kKeep}},
};

const BerRule& RuleFor(BerCall call, u32 selector) {
    const bool listed =
        selector == 1 || selector == 2 || selector == 4 || selector == 8 || selector == 16 || selector == 32;
    for (const BerRule& rule : kBerRules[call]) {
        if (rule.Selectors == 0 || (listed && (rule.Selectors & selector) != 0)) {
            return rule;
        }
    }
    return kBerRules[call][3];
}

u32 Pick(u32 value, u32 selector, u32 current) {
    return value == kKeep ? current : value == kSelector ? selector : value;
}

OXA_STATUS RunBer(ADAPTER_NODE* node, BerCall call, u32 selector, u64 count, u32* stop, void* result) {
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    settings.Size = sizeof(settings);
    OxaGetLinkSettings(node->Handle, &settings);
    OxaResetAdapter(node->Handle);
    const BerRule& rule = RuleFor(call, selector);
    settings.AutoNegEnabled = rule.AutoNeg;
    settings.AutoNegAdvertisedSpeedDuplex = Pick(rule.Advertised, selector, settings.AutoNegAdvertisedSpeedDuplex);
    settings.ForcedSpeedDuplex = Pick(rule.Forced, selector, settings.ForcedSpeedDuplex);
    TxrxParameters* set = TevoAllocateTxrxParametersStructure(0);
    if (set == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (rule.Pacing != kKeep) {
        set->PacketPacingMicrosecondValue = rule.Pacing;
    }
    switch (call) {
    case kBerTransmit:
        set->PacketSize = 1024;
        set->GenerateRandomPacketData = 1;
        set->PacketsToSend = count;
        set->PacketFormat = 0xFF010001u;
        break;
    case kBerReceive:
        set->PacketsToReceive = count;
        break;
    case kSmartTransmit:
        set->GenerateRandomPacketData = 1;
        set->AcceptBroadcastPackets = 1;
        set->TxPacketPacingDisabled = 0;
        set->ConfirmEveryTransmit = 1;
        set->PacketSize = 1024;
        set->PacketFormat = 0xFF010001u;
        break;
    case kSmartReceive:
        set->GenerateRandomPacketData = 1;
        set->AcceptBroadcastPackets = 1;
        set->PacketsToSend = count;
        set->PacketsToReceive = count;
        set->PacketSize = 1024;
        set->PacketFormat = 0xFF010001u;
        break;
    }
    node->CurrentTestStatus = 1;
    OXA_STATUS status;
    switch (call) {
    case kBerTransmit:
        status = node->FuncPointers.TevoFuncTestPerformBerTransmit == NULL
                     ? OXA_STATUS_NOT_IMPLEMENTED()
                     : node->FuncPointers.TevoFuncTestPerformBerTransmit(node, &settings, set, stop);
        break;
    case kBerReceive:
        status = node->FuncPointers.TevoFuncTestPerformBerReceive == NULL
                     ? OXA_STATUS_NOT_IMPLEMENTED()
                     : node->FuncPointers.TevoFuncTestPerformBerReceive(node, &settings, set, stop);
        break;
    case kSmartTransmit:
        status = Global_TevoEngineCalls.GenericPerformSmartBerTransmit(node, &settings, set, stop);
        break;
    default:
        status = Global_TevoEngineCalls.GenericPerformSmartBerReceive(node, &settings, set, stop, result);
        break;
    }
    node->CurrentTestStatus = 0;
    _OxaFreeMemory(set, __FILE__, __LINE__);
    return status;
}

}  // namespace

OXA_STATUS TevoTestPerformBerTransmit(ADAPTER_NODE* node, u32 selector, u64 count, u32* stop) {
    return node == NULL ? OXA_INVALID_PARAMETER : RunBer(node, kBerTransmit, selector, count, stop, NULL);
}

OXA_STATUS TevoTestPerformBerReceive(ADAPTER_NODE* node, u32 selector, u64 count, u32* stop) {
    return node == NULL ? OXA_INVALID_PARAMETER : RunBer(node, kBerReceive, selector, count, stop, NULL);
}

OXA_STATUS TevoTestPeformSmartBerTransmit(ADAPTER_NODE* node, u32 selector, u32* stop) {
    return node == NULL ? OXA_INVALID_PARAMETER : RunBer(node, kSmartTransmit, selector, 0, stop, NULL);
}

OXA_STATUS TevoTestPeformSmartBerReceive(ADAPTER_NODE* node, u32 selector, u64 count, u32* stop, void* result) {
    return node == NULL || result == NULL ? OXA_INVALID_PARAMETER
                                          : RunBer(node, kSmartReceive, selector, count, stop, result);
}
