// The public test calls: the step runner behind the call table, the calls
// themselves, the node's callback and statistics services.
#include "diagnostics/src/tevoapi.h"
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstring>

#define TEVO_CALL_ROW_ENTRY(Call, slot, steps, begin, end) {#Call, (slot), (steps), (begin), (end)},
const TEVO_CALL_ROW Global_TevoCallTable[TEVO_CALL_COUNT] = {TEVO_CALL_TABLE(TEVO_CALL_ROW_ENTRY)};
#undef TEVO_CALL_ROW_ENTRY

// ---- The test table's own queries ----

BOOLEAN _TevoIsSlotSet(const _TEVO_FUNC_POINTERS* table, u32 slot) {
    if (table == NULL) {
        return FALSE;
    }
    switch (slot) {
#define TEVO_SLOT_CASE(n, Name, Ret, Params) \
    case n:                                  \
        return table->TevoFunc##Name != NULL;
        TEVO_SLOT_TABLE(TEVO_SLOT_CASE)
#undef TEVO_SLOT_CASE
    default:
        return FALSE;
    }
}

const char* _TevoSlotName(u32 slot) {
    switch (slot) {
#define TEVO_SLOT_NAME(n, Name, Ret, Params) \
    case n:                                  \
        return #Name;
        TEVO_SLOT_TABLE(TEVO_SLOT_NAME)
#undef TEVO_SLOT_NAME
    default:
        return NULL;
    }
}

// ---- The step runner ----

namespace {

bool RunsWithoutNode(char step) {
    return step == 'D' || step == 'Z' || step == 'I' || step == 'e';
}

const char* Describe(OXA_STATUS status) {
    // A family's raw value or an unregistered code has no text; "%s" must
    // still get a string.
    const char* text = OxaGetStatusCodeDescription(status);
    return text != NULL ? text : "";
}

}  // namespace

OXA_STATUS _TevoRunCall(const TEVO_CALL_ROW& row, const TEVO_CALL_CONTEXT& context,
                        const std::function<OXA_STATUS()>& slotCall) {
    ADAPTER_NODE* node = context.Node;
    TxrxParameters* params = context.Parameters;
    OXA_STATUS result = OXA_SUCCESS;
    bool describe = false;
    bool statusSet = false;
    bool checked = false;
    for (const char* step = row.Steps; *step != '\0'; step++) {
        if (!checked && !RunsWithoutNode(*step)) {
            checked = true;
            if (node == NULL || context.Refused) {
                result = OXA_INVALID_PARAMETER;
                break;
            }
        }
        bool stop = false;
        switch (*step) {
        case 'D':
            describe = row.BeginText != NULL;
            if (describe) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%s", row.BeginText);
            }
            break;
        case 'Z':
            if (context.Stop != NULL) {
                *context.Stop = 0;
            }
            break;
        case 'I':
            if (node == NULL) {
                OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "TevoTestTcvrLoopback Adapter node is invalid\n");
            }
            break;
        case 'e':
            OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP, "Entering TevoTestTransmit\n");
            break;
        case 'S':
            node->CurrentTestStatus = 1;
            statusSet = true;
            break;
        case 'R':
            if (OxaResetAdapter(node->Handle) != OXA_SUCCESS) {
                result = TEVO_STATUS_ADAPTER_NOT_READY();
                stop = true;
            }
            break;
        case 'r':
            OxaResetAdapter(node->Handle);
            break;
        case 'p':
            if (params == NULL || params->DontResetAdapter != 1) {
                OxaResetAdapter(node->Handle);
            }
            break;
        case 'g':
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Resetting adapter to put it into a known state\n");
            break;
        case 'q':
            if (params != NULL) {
                OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                                    "Setting queues: TX Queue: %d, RX Queue: %d\n", params->TxQueueNumber,
                                    params->RxQueueNumber);
            }
            break;
        case 'Q':
            if (params != NULL) {
                OxaSetCurrentTxQueue(node->Handle, params->TxQueueNumber);
                OxaSetCurrentRxQueue(node->Handle, params->RxQueueNumber);
            }
            break;
        case 'X':
            if (params != NULL) {
                OxaSetCurrentRxQueue(node->Handle, params->RxQueueNumber);
            }
            break;
        case 'T':
            _TevoStartAdapterForTest(node, params, context.Link, 1);
            break;
        case 'L': {
            OXA_LINK_SETTINGS settings;
            memset(&settings, 0, sizeof(settings));
            _TevoGetDefaultLinkSettings(node, &settings);
            _TevoStartAdapterForTest(node, NULL, &settings, 0);
            break;
        }
        case 'K':
            if (context.Link != NULL) {
                OxaResetLink(node->Handle, context.Link, NULL);
            }
            break;
        case 'C':
            if (params != NULL && params->ClearStatsCounts == 1) {
                TevoClearAdapterStatistics(node);
            }
            break;
        case 'E':
            TevoClearAdapterStatistics(node);
            break;
        case 'c':
            OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "Calling TevoFuncTestTcvrLoopback\n");
            break;
        case '*':
            result = _TevoIsSlotSet(&node->FuncPointers, row.Slot) ? slotCall() : OXA_STATUS_NOT_IMPLEMENTED();
            break;
        case 'V':
            if (params != NULL && params->VerifyReceiveData == 1 && node->Stats.VerificationErrors != 0) {
                result = TEVO_STATUS_PACKET_VALIDATION();
            }
            break;
        case 'N':
            if (result == OXA_STATUS_NOT_IMPLEMENTED()) {
                OxaMaskedDebugPrint(OXA_DEBUG_FAILURES | OXA_DEBUG_DIAGNOSTIC, "TDR not supported by this adapter\n");
            }
            break;
        default:
            break;
        }
        if (stop) {
            break;
        }
    }
    if (statusSet) {
        node->CurrentTestStatus = 0;
    }
    if (describe) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, row.EndText, result, Describe(result));
    }
    return result;
}

// ---- The public calls ----

namespace {

const TEVO_CALL_ROW& Row(TEVO_CALL call) {
    return Global_TevoCallTable[call];
}

TEVO_CALL_CONTEXT Context(ADAPTER_NODE* node, TxrxParameters* params = NULL, OXA_LINK_SETTINGS* link = NULL,
                          u32* stop = NULL, bool refused = false) {
    TEVO_CALL_CONTEXT context;
    context.Node = node;
    context.Parameters = params;
    context.Link = link;
    context.Stop = stop;
    context.Refused = refused ? TRUE : FALSE;
    return context;
}

}  // namespace

#define TEVO_SLOT(node, Name) ((node)->FuncPointers.TevoFunc##Name)

OXA_STATUS TevoGetIeeeStats(ADAPTER_NODE* node, void* buffer) {
    return _TevoRunCall(Row(TEVO_CALL_TevoGetIeeeStats), Context(node, NULL, NULL, NULL, buffer == NULL),
                        [&] { return TEVO_SLOT(node, GetIeeeStats)(node, buffer); });
}

OXA_STATUS TevoSetMacAddressPacketClassification(ADAPTER_NODE* node, u32 count, u8 on) {
    return _TevoRunCall(Row(TEVO_CALL_TevoSetMacAddressPacketClassification), Context(node),
                        [&] { return TEVO_SLOT(node, SetMacAddressPacketClassification)(node, count, on); });
}

OXA_STATUS TevoTestPhyLoopback(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestPhyLoopback), Context(node, &params, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestPhyLoopback)(node, &params, dest, length, data, stop); });
}

OXA_STATUS TevoTestMacLoopback(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestMacLoopback), Context(node, &params, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestMacLoopback)(node, &params, dest, length, data, stop); });
}

OXA_STATUS TevoTestTcvrLoopback(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestTcvrLoopback), Context(node, &params, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestTcvrLoopback)(node, &params, dest, length, data, stop); });
}

OXA_STATUS TevoTestAdapterRegisters(ADAPTER_NODE* node, u32* result, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestAdapterRegisters), Context(node, NULL, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestAdapterRegisters)(node, result, stop); });
}

OXA_STATUS TevoTestAdapterInterrupt(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestAdapterInterrupt), Context(node),
                        [&] { return TEVO_SLOT(node, TestAdapterInterrupt)(node); });
}

OXA_STATUS TevoTestFifo(ADAPTER_NODE* node, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestFifo), Context(node, NULL, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestFifo)(node, stop); });
}

OXA_STATUS TevoTestForLink(ADAPTER_NODE* node, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestForLink), Context(node, NULL, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestForLink)(node, stop); });
}

OXA_STATUS TevoTestTransmit(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u8* dest, u16 length,
                            u8* data, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestTransmit), Context(node, &params, link, stop),
                        [&] { return TEVO_SLOT(node, TestTransmit)(node, &params, link, dest, length, data, stop); });
}

OXA_STATUS TevoTestBlastTransmit(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u8* dest,
                                 const char* fileName, u32* stop) {
    // Without a file there are no frames for the caller's data pattern.
    const bool refused = fileName == NULL && TEVO_DATA_PATTERN(params.PacketFormat) == TEVO_DATA_PATTERN_CALLER;
    return _TevoRunCall(Row(TEVO_CALL_TevoTestBlastTransmit), Context(node, &params, link, stop, refused),
                        [&] { return TEVO_SLOT(node, TestBlastTransmit)(node, &params, link, dest, fileName, stop); });
}

OXA_STATUS TevoTestReceive(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                           u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestReceive), Context(node, &params, link, stop),
                        [&] { return TEVO_SLOT(node, TestReceive)(node, &params, link, length, data, stop); });
}

OXA_STATUS TevoTestTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u8* dest,
                                      u16 length, u8* data, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestTransmitAndReceive), Context(node, &params, link, stop), [&] {
        return TEVO_SLOT(node, TestTransmitAndReceive)(node, &params, link, dest, length, data, stop);
    });
}

OXA_STATUS TevoTestSender(ADAPTER_NODE* node, u32 frames, OXA_LINK_SETTINGS* link, u16 length, u8* data, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestSender), Context(node, NULL, link, stop),
                        [&] { return TEVO_SLOT(node, TestSender)(node, frames, link, length, data, stop); });
}

OXA_STATUS TevoTestResponder(ADAPTER_NODE* node, TxrxParameters params, u32 word, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestResponder), Context(node, &params, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestResponder)(node, &params, word, stop); });
}

OXA_STATUS TevoTestEeprom(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestEeprom), Context(node),
                        [&] { return TEVO_SLOT(node, TestEeprom)(node); });
}

OXA_STATUS TevoTestTransmitAndReceiveLockStep(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data,
                                              u32* stop) {
    // The stop flag is left as the caller set it: a lock-step run may be
    // asked to end before it starts.
    return _TevoRunCall(Row(TEVO_CALL_TevoTestTransmitAndReceiveLockStep), Context(node, &params, NULL, stop), [&] {
        return TEVO_SLOT(node, TestTransmitAndReceiveLockStep)(node, &params, dest, length, data, stop);
    });
}

OXA_STATUS TevoTestTransmitAndReceiveIncPayload(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestTransmitAndReceiveIncPayload), Context(node, &params, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestTransmitAndReceiveIncPayload)(node, &params, dest, stop); });
}

OXA_STATUS TevoTestIPSecurity(ADAPTER_NODE* node, void* testData, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestIPSecurity), Context(node, NULL, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestIPSecurity)(node, testData, stop); });
}

OXA_STATUS TevoTestForModem(ADAPTER_NODE* node, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestForModem), Context(node, NULL, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestForModem)(node); });
}

BOOLEAN TevoIsDesSupported(ADAPTER_NODE* node, u32 word) {
    if (node == NULL || TEVO_SLOT(node, IsDesSupported) == NULL) {
        return FALSE;
    }
    return TEVO_SLOT(node, IsDesSupported)(node, word);
}

OXA_STATUS TevoGetCableQuality(ADAPTER_NODE* node, u8* quality, _TEVO_CABLE_QUALITY* cable) {
    return _TevoRunCall(Row(TEVO_CALL_TevoGetCableQuality), Context(node, NULL, NULL, NULL, quality == NULL),
                        [&] { return TEVO_SLOT(node, GetCableQuality)(node, quality, cable); });
}

OXA_STATUS TevoTestFirmwareInterface(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestFirmwareInterface), Context(node),
                        [&] { return TEVO_SLOT(node, TestFirmwareInterface)(node); });
}

OXA_STATUS TevoTestHmx(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestHmx), Context(node), [&] { return TEVO_SLOT(node, TestHmx)(node); });
}

OXA_STATUS TevoGetHmxStatus(ADAPTER_NODE* node, u32* a, u32* b, u32* c) {
    const bool refused = a == NULL || b == NULL || c == NULL;
    const OXA_STATUS status = _TevoRunCall(Row(TEVO_CALL_TevoGetHmxStatus), Context(node, NULL, NULL, NULL, refused),
                                           [&] { return TEVO_SLOT(node, GetHmxStatus)(node, a, b, c); });
    if (status == OXA_STATUS_NOT_IMPLEMENTED()) {
        *a = 0;
        *b = 1;
        *c = 0;
    }
    return status;
}

OXA_STATUS TevoTestCircuitBreakerFilter(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestCircuitBreakerFilter), Context(node),
                        [&] { return TEVO_SLOT(node, TestCircuitBreakerFilter)(node); });
}

OXA_STATUS TevoTestPhyPowerDown(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestPhyPowerDown), Context(node),
                        [&] { return TEVO_SLOT(node, TestPhyPowerDown)(node); });
}

OXA_STATUS TevoTestLinkDisconnect(ADAPTER_NODE* node, u8 flag) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestLinkDisconnect), Context(node),
                        [&] { return TEVO_SLOT(node, TestLinkDisconnect)(node, flag); });
}

OXA_STATUS TevoTestIov(ADAPTER_NODE* node, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestIov), Context(node, NULL, NULL, stop, stop == NULL),
                        [&] { return TEVO_SLOT(node, TestIov)(node, stop); });
}

OXA_STATUS TevoPreconfiguredRxFilterTest(ADAPTER_NODE* node, u32* stop) {
    const bool refused = stop == NULL || *stop == 1;
    return _TevoRunCall(Row(TEVO_CALL_TevoPreconfiguredRxFilterTest), Context(node, NULL, NULL, stop, refused),
                        [&] { return TEVO_SLOT(node, PreconfiguredRxFilterTest)(node, stop); });
}

u64 TevoCalculateCurrentWireSpeed(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (TEVO_SLOT(node, CalculateCurrentWireSpeed) == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return TEVO_SLOT(node, CalculateCurrentWireSpeed)(node);
}

u64 TevoGetTotalBytesTransmitted(ADAPTER_NODE* node, u64* count) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (TEVO_SLOT(node, GetTotalBytesTransmitted) == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return TEVO_SLOT(node, GetTotalBytesTransmitted)(node, count);
}

u64 TevoGetTotalBytesReceived(ADAPTER_NODE* node, u64* count) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (TEVO_SLOT(node, GetTotalBytesReceived) == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return TEVO_SLOT(node, GetTotalBytesReceived)(node, count);
}

OXA_STATUS TevoTestExternalLoopback(ADAPTER_NODE* node, u32* frameCounts, u8* result, u32* stop) {
    u32 localStop = 0;
    u32* flag = stop != NULL ? stop : &localStop;
    return _TevoRunCall(Row(TEVO_CALL_TevoTestExternalLoopback), Context(node, NULL, NULL, flag),
                        [&] { return TEVO_SLOT(node, TestExternalLoopback)(node, frameCounts, result, flag); });
}

OXA_STATUS TevoTestTdr(ADAPTER_NODE* node, char* resultText, u32* stop) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestTdr), Context(node, NULL, NULL, stop),
                        [&] { return TEVO_SLOT(node, TestTdr)(node, resultText, stop); });
}

OXA_STATUS TevoTestFanFailure(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestFanFailure), Context(node),
                        [&] { return TEVO_SLOT(node, TestFanFailure)(node); });
}

OXA_STATUS TevoTestAdapterMsiXInterrupt(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestAdapterMsiXInterrupt), Context(node),
                        [&] { return TEVO_SLOT(node, TestAdapterMsiXInterrupt)(node); });
}

OXA_STATUS TevoTestMemoryShorts(ADAPTER_NODE* node, u32* stop) {
    u32 localStop = 0;
    u32* flag = stop != NULL ? stop : &localStop;
    return _TevoRunCall(Row(TEVO_CALL_TevoTestMemoryShorts), Context(node, NULL, NULL, flag),
                        [&] { return TEVO_SLOT(node, TestMemoryShorts)(node, flag); });
}

OXA_STATUS TevoTestEcc(ADAPTER_NODE* node, u32* stop) {
    u32 localStop = 0;
    u32* flag = stop != NULL ? stop : &localStop;
    return _TevoRunCall(Row(TEVO_CALL_TevoTestEcc), Context(node, NULL, NULL, flag),
                        [&] { return TEVO_SLOT(node, TestEcc)(node, flag); });
}

OXA_STATUS TevoCheckHwAlarm(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoCheckHwAlarm), Context(node),
                        [&] { return TEVO_SLOT(node, CheckHwAlarm)(node); });
}

OXA_STATUS TevoTestHwAlarm(ADAPTER_NODE* node) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestHwAlarm), Context(node),
                        [&] { return TEVO_SLOT(node, TestHwAlarm)(node); });
}

OXA_STATUS TevoTestEee(ADAPTER_NODE* node, u32 a, u32 b) {
    return _TevoRunCall(Row(TEVO_CALL_TevoTestEee), Context(node),
                        [&] { return TEVO_SLOT(node, TestEee)(node, a, b); });
}

OXA_STATUS TevoGetCableDiagnostics(...) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

// ---- Node services ----

OXA_STATUS TevoClearAdapterStatistics(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memset(&node->Stats, 0, sizeof(node->Stats));
    OxaClearAdapterStatistics(node->Handle);
    _TevoGenericClearMultiQueueStats(node);
    return OXA_SUCCESS;
}

_TEVO_CORRUPTED_PACKET* TevoGetCorruptedPacketData(ADAPTER_NODE* node) {
    if (node == NULL || node->CorruptedPacket.Corrupted != 1) {
        return NULL;
    }
    return &node->CorruptedPacket;
}

OXA_STATUS TevoRegisterTxRxCallback(ADAPTER_NODE* node, TEVO_TXRX_CALLBACK callback, u32 interval, void* context) {
    if (node == NULL || callback == NULL || interval == 0) {
        return OXA_INVALID_PARAMETER;
    }
    if (node->CallbackInterval != 0) {
        return TEVO_STATUS_CALLBACK_REGISTRATION();
    }
    node->CallbackInterval = interval;
    node->CallbackFunction = callback;
    node->CallbackContext = context;
    node->LastCallbackTime = 0;
    return OXA_SUCCESS;
}

OXA_STATUS TevoUnregisterTxRxCallback(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const bool registered = node->CallbackInterval != 0 && node->CallbackFunction != NULL;
    node->CallbackInterval = 0;
    node->CallbackFunction = NULL;
    node->LastCallbackTime = 0;
    node->CallbackContext = NULL;
    return registered ? OXA_SUCCESS : TEVO_STATUS_CALLBACK_REGISTRATION();
}

// ---- Test parameters, supported tests and the runner ----

#include "access/src/oxaos.h"
#include "diagnostics/src/tevorun.h"

TxrxParameters* TevoAllocateTxrxParametersStructure(u8 setDefaults) {
    TxrxParameters* params =
        static_cast<TxrxParameters*>(_OxaAllocateMemory(sizeof(TxrxParameters), __FILE__, __LINE__));
    if (params == NULL) {
        return NULL;
    }
    memset(params, 0, sizeof(*params));
    if (setDefaults == 1) {
        params->ClearStatsCounts = 1;
        params->PacketFormat = 0xFF020000u;
    }
    return params;
}

OXA_STATUS TevoGetSupportedTests(ADAPTER_NODE* node, u32* count, u32* ids) {
    if (node == NULL || count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (ids == NULL) {
        *count = TEVO_SUPPORTED_TEST_CAPACITY;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (TEVO_SLOT(node, GetSupportedTests) == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    const u32 capacity = *count;
    const OXA_STATUS status = TEVO_SLOT(node, GetSupportedTests)(node, count, ids);
    // The generic loopback stands for the MAC and PHY loopbacks; it is
    // appended only where the caller's array has room for it.
    if (status == OXA_SUCCESS && *count >= 1 && *count <= TEVO_SUPPORTED_TEST_CAPACITY - 1 && *count < capacity) {
        for (u32 i = 0; i < *count; i++) {
            if (ids[i] == TEVO_TEST_MAC_LOOPBACK || ids[i] == TEVO_TEST_PHY_LOOPBACK) {
                ids[*count] = TEVO_TEST_LOOPBACK;
                (*count)++;
                break;
            }
        }
    }
    return status;
}

u8 TevoIsTestSupported(ADAPTER_NODE* node, u32 id) {
    u32 list[TEVO_SUPPORTED_TEST_CAPACITY];
    memset(list, 0, sizeof(list));
    u32 count = TEVO_SUPPORTED_TEST_CAPACITY;
    TevoGetSupportedTests(node, &count, list);
    for (u32 i = 0; i < count && i < TEVO_SUPPORTED_TEST_CAPACITY; i++) {
        if (list[i] == id) {
            return 1;
        }
    }
    return 0;
}

namespace {

typedef OXA_LINK_SETTINGS* LinkArg;

OXA_STATUS RunEeprom(ADAPTER_NODE* node, LinkArg, u32*, void*, OXA_UPTR) {
    return TevoTestEeprom(node);
}
OXA_STATUS RunFifo(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return TevoTestFifo(node, stop);
}
OXA_STATUS RunRegisters(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    u32 result = 0;
    return TevoTestAdapterRegisters(node, &result, stop);
}
OXA_STATUS RunInterrupt(ADAPTER_NODE* node, LinkArg, u32*, void*, OXA_UPTR) {
    return TevoTestAdapterInterrupt(node);
}
// Slot 73 directly, without the statistics clearing and test status of
// TevoTestExternalLoopback.
OXA_STATUS RunExternalLoopback(ADAPTER_NODE* node, LinkArg, u32* stop, void* testData, OXA_UPTR extra) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (testData == NULL) {
        return TEVO_STATUS_LOOPBACK_FAILED();
    }
    if (TEVO_SLOT(node, TestExternalLoopback) == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    return TEVO_SLOT(node, TestExternalLoopback)(node, static_cast<u32*>(testData), reinterpret_cast<u8*>(extra), stop);
}
OXA_STATUS RunLink(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return TevoTestForLink(node, stop);
}
OXA_STATUS RunNetwork(ADAPTER_NODE* node, LinkArg settings, u32* stop, void* testData, OXA_UPTR) {
    if (testData != NULL) {
        settings->AutoNegEnabled = 1;
        settings->AutoNegAdvertisedSpeedDuplex = *static_cast<u32*>(testData);
    }
    return TevoPreconfiguredNetworkTest(node, settings, stop);
}
OXA_STATUS RunTdr(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR extra) {
    return TevoTestTdr(node, reinterpret_cast<char*>(extra), stop);
}
OXA_STATUS RunIpSecurity(ADAPTER_NODE* node, LinkArg, u32* stop, void* testData, OXA_UPTR) {
    if (testData == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return TevoTestIPSecurity(node, testData, stop);
}
OXA_STATUS RunModem(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return TevoTestForModem(node, stop);
}
OXA_STATUS RunHmx(ADAPTER_NODE* node, LinkArg, u32*, void*, OXA_UPTR) {
    return TevoTestHmx(node);
}
OXA_STATUS RunTso(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Calling Preconfigured Tso Test\n");
    return TevoPreconfiguredTsoTest(node, stop);
}
OXA_STATUS RunRxFilters(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return TevoPreconfiguredRxFilterTest(node, stop);
}
OXA_STATUS RunIov(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return TevoTestIov(node, stop);
}
OXA_STATUS RunPhyPowerDown(ADAPTER_NODE* node, LinkArg, u32*, void*, OXA_UPTR) {
    return TevoTestPhyPowerDown(node);
}
OXA_STATUS RunLinkDisconnect(ADAPTER_NODE* node, LinkArg, u32*, void*, OXA_UPTR) {
    return TevoTestLinkDisconnect(node, 1);
}
OXA_STATUS RunMsiX(ADAPTER_NODE* node, LinkArg, u32*, void*, OXA_UPTR) {
    return TevoTestAdapterMsiXInterrupt(node);
}
OXA_STATUS RunHwAlarm(ADAPTER_NODE* node, LinkArg, u32*, void*, OXA_UPTR) {
    return TevoTestHwAlarm(node);
}

// The offload and feature tests run with the node's preferred loopback.
template <OXA_STATUS (*Call)(ADAPTER_NODE*, OXA_LINK_SETTINGS*, u32*)>
OXA_STATUS RunOffload(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return Call(node, NULL, stop);
}
template <OXA_STATUS (*Call)(ADAPTER_NODE*, u32*)>
OXA_STATUS RunStop(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return Call(node, stop);
}
template <u32 Selector>
OXA_STATUS RunBcnRx(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return TevoTestBcnRx(node, NULL, Selector, stop);
}
OXA_STATUS RunWakeUpFilters(ADAPTER_NODE* node, LinkArg, u32* stop, void*, OXA_UPTR) {
    return TevoTestWakeUpFilters(node, stop);
}

// One row per id; ids 7, 9 and 10 have no test.
const TEVO_TEST_ROW kTestRows[] = {
    {1, 0, RunEeprom},
    {2, 0, RunFifo},
    {3, 0, RunRegisters},
    {4, 0, RunInterrupt},
    {5, 1, RunStop<TevoPreconfiguredMacLoopbackTest>},
    {6, 1, RunStop<TevoPreconfiguredPhyLoopbackTest>},
    {8, 0, RunExternalLoopback},
    {11, 0, RunLink},
    {12, 1, RunNetwork},
    {13, 0, RunTdr},
    {14, 0, RunIpSecurity},
    {15, 0, RunModem},
    {16, 0, RunHmx},
    {17, 0, RunStop<TevoPreconfiguredLoopbackTest>},
    {18, 0, RunStop<TevoPreconfiguredExtendedLoopbackTest>},
    {19, 0, RunTso},  // TevoPreconfiguredTsoTest (stop)
    {20, 0, RunOffload<TevoTestTxChecksumOffload>},
    {21, 0, RunOffload<TevoTestRxChecksumOffload>},
    {22, 0, RunOffload<TevoTestVlan>},
    {23, 0, RunOffload<TevoTestPoolqSupportInHw>},
    {24, 0, RunOffload<TevoTestNfsPacketIdentification>},
    {25, 0, RunOffload<TevoTestDceArbiters>},
    {26, 0, RunOffload<TevoTestMultipleRxQueues>},
    {27, 0, RunOffload<TevoTestMacSecOffload>},
    {28, 0, RunOffload<TevoTestIpSecOffload>},
    {29, 0, RunOffload<TevoTestIpSecTsoOffload>},
    {30, 0, RunOffload<TevoTestTimeSyncOffload>},
    {31, 0, RunRxFilters},
    {32, 0, RunOffload<TevoTestTupleOffload>},
    {33, 0, RunOffload<TevoTestSctpTxCrcOffload>},
    {34, 0, RunOffload<TevoTestBcnTx>},
    {35, 0, RunBcnRx<1>},
    {36, 0, RunBcnRx<2>},
    {37, 0, RunOffload<TevoTestRscOffload>},
    {38, 0, RunIov},
    {39, 0, RunOffload<TevoTestFcoeTxRxFeatures>},
    {40, 0, RunOffload<TevoTestSctpRxCrcOffload>},
    {41, 0, RunOffload<TevoTestRss>},
    {42, 0, RunPhyPowerDown},
    {43, 0, RunLinkDisconnect},
    {44, 0, RunMsiX},
    {45, 0, RunOffload<TevoTestRivtarOffload>},
    {46, 0, RunWakeUpFilters},
    {47, 0, RunHwAlarm},
};

const u32 kDefaultCallbackInterval = 500;

}  // namespace

const TEVO_TEST_ROW* _TevoFindTestRow(u32 id) {
    for (const TEVO_TEST_ROW& row : kTestRows) {
        if (row.Id == id) {
            return &row;
        }
    }
    return NULL;
}

OXA_STATUS TevoPerformDiagnosticTest(ADAPTER_NODE* node, TEVO_TXRX_CALLBACK callback, u32 interval, u32 id, u32* stop,
                                     void* testData, OXA_UPTR extra) {
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    _TevoGetDefaultLinkSettings(node, &settings);
    u32 localStop = 0;
    u32* flag = stop != NULL ? stop : &localStop;
    *flag = 0;

    const TEVO_TEST_ROW* row = _TevoFindTestRow(id);
    const bool onNode = row != NULL && row->NodeCallback == 1;
    // The handle stays 0 unless a registration succeeds, so that a refused
    // one never unregisters the timer of whoever holds it.
    u32 timer = 0;
    if (callback != NULL) {
        if (interval == 0) {
            interval = kDefaultCallbackInterval;
        }
        if (onNode) {
            TevoRegisterTxRxCallback(node, callback, interval, node);
        } else {
            u32 period = interval;
            u32 handle = 0;
            if (OxaRegisterTimerCallback(callback, &period, node, &handle) == OXA_SUCCESS) {
                timer = handle;
            }
        }
    }

    OXA_STATUS status = OXA_STATUS_NOT_IMPLEMENTED();
    if (row != NULL) {
        status = row->Run(node, &settings, flag, testData, extra);
    }

    if (callback != NULL) {
        if (onNode) {
            TevoUnregisterTxRxCallback(node);
        } else if (timer != 0) {
            OxaUnregisterTimerCallback(timer);
        }
        OxaDelayMilliseconds(interval);
    }
    return status;
}
