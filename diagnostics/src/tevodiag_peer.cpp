// Two adapters testing the link between them: the command frame, the
// responder that echoes every diagnostic frame and obeys the commands, the
// search for a responder by broadcast, the sender and its verdict, and the
// lock-step sender.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"

#include <cstring>

namespace {

const u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const u32 kConfirmTimeout = 500;
// The IEEE statistics record a responder sends back for command 6.
const u32 kIeeeRecordBytes = 32;
// A responder search sends rounds of 8, 16, ... 72 frames.
const u32 kFindAttempts = 9;
const u32 kFramesPerAttempt = 8;

u8* Buffer() {
    return static_cast<u8*>(_OxaAllocateMemory(TEVO_FRAME_BUFFER_BYTES + TEVO_FRAME_BUFFER_SLACK, __FILE__, __LINE__));
}
void Release(u8* buffer) {
    if (buffer != NULL) {
        _OxaFreeMemory(buffer, __FILE__, __LINE__);
    }
}

u32 WaitingFrames(ADAPTER_NODE* node) {
    u32 count = 0;
    if (OxaGetReceiveResourceCount(node->Handle, &count) != OXA_SUCCESS) {
        return 0;
    }
    return count;
}

void QueryLink(ADAPTER_NODE* node) {
    node->CachedLinkState.Size = sizeof(node->CachedLinkState);
    OxaGetLinkState(node->Handle, &node->CachedLinkState);
}

// What the responder does with a frame it read: echo it, or a command's
// own action.
void ObeyOrEcho(ADAPTER_NODE* node, TxrxParameters* parameters, u8* frame, u32 length, u32* stop, bool* sendFailed) {
    const u32 command = _TevoIdentifyCommandPacket(frame);
    switch (command) {
    case TEVO_COMMAND_RESET:
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Responder received reset adapter command\n");
        OxaResetAdapter(node->Handle);
        return;
    case TEVO_COMMAND_STOP:
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Responder received stop command\n");
        *stop = 1;
        return;
    case TEVO_COMMAND_CLEAR_STATS:
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Responder received clear stats command\n");
        TevoClearAdapterStatistics(node);
        return;
    case TEVO_COMMAND_SEND_IEEE_STATS: {
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Responder received get IEEE stats command\n");
        u64 record[kIeeeRecordBytes / 8];
        memset(record, 0, sizeof(record));
        TevoGetIeeeStats(node, record);
        record[0] -= 1;  // the peers' protocol sends the count one lower
        _TevoSendCommandPacket(node, frame + TEVO_COMMAND_OFFSET_SOURCE, TEVO_COMMAND_SEND_IEEE_STATS,
                               reinterpret_cast<const u8*>(record), kIeeeRecordBytes);
        return;
    }
    case 0:
        break;
    default:
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Responder received unhandled command 0x%x\n", command);
        break;
    }
    if (parameters->SmartEchoDisabled != 1) {
        memcpy(frame, frame + 6, 6);
        memcpy(frame + 6, node->PermanentMacAddress, 6);
    }
    node->Stats.PacketsReceived++;
    u32 flags = 1;
    const u32 queue = OxaGetCurrentTxQueue(node->Handle);
    const OXA_STATUS sent = _TevoSendOnePacket(node, parameters, queue, frame, length, &flags);
    if (sent != OXA_SUCCESS) {
        node->Stats.TransmitFailures++;
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "OxaTransmitDataAndConfirm on queue %d failed code %08x, %s\n",
                            queue, sent, OxaGetStatusCodeDescription(sent));
        *sendFailed = true;
    }
}

}  // namespace

OXA_STATUS _TevoSendCommandPacket(ADAPTER_NODE* node, const u8* destination, u32 command, const u8* data, u32 length) {
    if (node == NULL || destination == NULL || length > TEVO_COMMAND_DATA_BYTES) {
        return OXA_INVALID_PARAMETER;
    }
    u8* frame = static_cast<u8*>(_OxaAllocateMemory(TEVO_COMMAND_FRAME_BYTES, __FILE__, __LINE__));
    if (frame == NULL) {
        return 1;
    }
    memset(frame, 0, TEVO_COMMAND_FRAME_BYTES);
    memcpy(frame + TEVO_COMMAND_OFFSET_DESTINATION, destination, 6);
    memcpy(frame + TEVO_COMMAND_OFFSET_SOURCE, node->PermanentMacAddress, 6);
    frame[TEVO_COMMAND_OFFSET_LENGTH] = static_cast<u8>(TEVO_COMMAND_FRAME_BYTES);
    frame[TEVO_COMMAND_OFFSET_LENGTH + 1] = 0;
    memcpy(frame + TEVO_COMMAND_OFFSET_SIGNATURE, TEVO_COMMAND_SIGNATURE, TEVO_COMMAND_SIGNATURE_BYTES);
    for (u32 i = 0; i < 4; i++) {
        frame[TEVO_COMMAND_OFFSET_COMMAND + i] = static_cast<u8>(command >> (8 * i));
    }
    if (data != NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Data not null. Copying %d bytes\n", length);
        memcpy(frame + TEVO_COMMAND_OFFSET_DATA, data, length);
    }
    const OXA_STATUS status =
        OxaTransmitDataOnQueueAndConfirm(node->Handle, 0, frame, TEVO_COMMAND_FRAME_BYTES, kConfirmTimeout, NULL);
    _OxaFreeMemory(frame, __FILE__, __LINE__);
    return status;
}

OXA_STATUS _TevoDetermineSenderResults(ADAPTER_NODE* node) {
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "_TevoDetermineSenderResults:\n");
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, " PacketsReceived = %d\n",
                        static_cast<u32>(node->Stats.PacketsReceived));
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, " PacketsSent = %d\n", static_cast<u32>(node->Stats.PacketsSent));
    if (node->Stats.PacketsReceived > (node->Stats.PacketsSent >> 2)) {
        return OXA_SUCCESS;
    }
    return TEVO_STATUS_TOO_MANY_MISSING();
}

OXA_STATUS _TevoGenericActAsResponder(ADAPTER_NODE* node, TxrxParameters* parameters, u32, u32* stop) {
    if (node == NULL) {
        return TEVO_STATUS_TRANSMIT_FAILURE();
    }
    if (parameters == NULL || stop == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    u8* frame = Buffer();
    if (frame == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    TevoClearAdapterStatistics(node);
    _TevoDetermineAndRunTxRxCallback(node);
    if (parameters->DisableStoreBadPackets == 1) {
        OxaSetStoreBadPacket(handle, 0);
    }
    if ((parameters->OffloadMode & 0x4000u) != 0 && OxaIsOffloadCapable(handle, 0x4000u)) {
        OxaSetTxDescriptorType(handle, 1);
        OxaSetRxDescriptorType(handle, 1);
        OxaSetOffloadMode(handle, 0x4000u);
    }
    while (*stop != 1) {
        if (OxaHasLinkChanged(handle)) {
            OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Link changed interrupt - querying\n");
            QueryLink(node);
        }
        bool sendFailed = false;
        for (u32 waiting = WaitingFrames(node); waiting != 0 && !sendFailed && *stop != 1; waiting--) {
            u32 length = TEVO_FRAME_BUFFER_BYTES;
            if (OxaReceiveData(handle, frame, &length, NULL) != OXA_SUCCESS) {
                node->Stats.ReceiveFailures++;
                continue;
            }
            if (node->CachedLinkState.LinkEstablished != 1) {
                OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Link changed rx packet - querying\n");
                QueryLink(node);
            }
            ObeyOrEcho(node, parameters, frame, length, stop, &sendFailed);
        }
        _TevoDetermineAndRunTxRxCallback(node);
    }
    const OXA_STATUS result = _TevoDetermineSenderResults(node);
    OxaSetOffloadMode(handle, 0);
    Release(frame);
    return result;
}

OXA_STATUS _TevoGenericTestResponder(ADAPTER_NODE* node, TxrxParameters* parameters, u32 word, u32* stop) {
    if (node == NULL) {
        return 1;
    }
    // The call's word cannot carry link settings: the responder keeps the
    // adapter's own.
    _TevoStartAdapterForTest(node, parameters, NULL, 1);
    const OXA_STATUS result = _TevoGenericActAsResponder(node, parameters, word, stop);
    OxaStopAdapter(node->Handle);
    return result;
}

OXA_STATUS _TevoLocateResponder(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destination, u8* responder,
                                u32* stop) {
    u8* tx = Buffer();
    u8* rx = Buffer();
    if (tx == NULL || rx == NULL) {
        Release(tx);
        Release(rx);
        return 1;
    }
    node->CurrentTestStatus = 3;
    OXA_STATUS result = TEVO_STATUS_RESPONDER_NOT_FOUND();
    parameters->TxPacketPacingDisabled = 1;
    parameters->PacketFormat = 0xFF020000u;
    TevoClearAdapterStatistics(node);
    const u16 length = _TevoBuildPacket(node, parameters, destination, 0, NULL, tx);
    _TevoDetermineAndRunTxRxCallback(node);
    while (*stop != 1 && result != TEVO_STATUS_RESPONDER_FOUND() &&
           (_TevoIsUnlimitedCount(parameters->PacketsToSend) || node->Stats.PacketsSent < parameters->PacketsToSend)) {
        u32 flags = 1;
        if (OxaTransmitDataAndConfirm(node->Handle, tx, length, kConfirmTimeout, &flags) == OXA_SUCCESS) {
            node->Stats.PacketsSent++;
        }
        OxaDelayMilliseconds(5);
        for (u32 waiting = WaitingFrames(node); waiting != 0; waiting--) {
            u32 got = TEVO_FRAME_BUFFER_BYTES;
            if (OxaReceiveData(node->Handle, rx, &got, NULL) != OXA_SUCCESS) {
                continue;
            }
            if (_TevoIsPacketMyPacket(node, rx, parameters) != 1 || _TevoPacketHasDiagnosticSignature(rx) != 1) {
                continue;
            }
            if (responder != NULL) {
                memcpy(responder, rx + 6, 6);
                result = TEVO_STATUS_RESPONDER_FOUND();
                break;
            }
            node->Stats.PacketsReceived++;
        }
        _TevoDetermineAndRunTxRxCallback(node);
    }
    Release(tx);
    Release(rx);
    return result;
}

OXA_STATUS _TevoFindResponder(ADAPTER_NODE* node, u8* responder, OXA_LINK_SETTINGS* link, u32* stop) {
    if (node == NULL || stop == NULL) {
        return 1;
    }
    TxrxParameters parameters;
    memset(&parameters, 0, sizeof(parameters));
    TevoClearAdapterStatistics(node);
    node->CurrentTestStatus = 2;
    if (_TevoPollForValidLinkState(node, stop, 0, 0) != 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "_TevoFindResponder - Adapter didnt link. Resetting and retrying..\n");
        OxaResetAdapter(node->Handle);
        OxaResetLink(node->Handle, link, NULL);
        OxaSetTransmitUnit(node->Handle, 1);
        OxaSetReceiveUnit(node->Handle, 1);
        if (_TevoPollForValidLinkState(node, stop, 0, 0) != 1) {
            OxaMaskedDebugPrint(0x900000u, "_TevoFindResponder - *Invalid* link state!\n");
            return OXA_STATUS_NO_LINK();
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoFindResponder - Adapter has valid link state!\n");
    node->CurrentTestStatus = 3;
    node->Stats.PacketsReceived = 0;
    parameters.PacketFormat = 0xFF020000u;
    parameters.AcceptBroadcastPackets = 0;
    parameters.PacketSize = 1008;
    OXA_STATUS status = TEVO_STATUS_RESPONDER_NOT_FOUND();
    u32 attempt = 1;
    for (; attempt <= kFindAttempts && node->Stats.PacketsReceived == 0 && *stop != 1; attempt++) {
        parameters.PacketsToSend = kFramesPerAttempt * attempt;
        status = _TevoLocateResponder(node, &parameters, kBroadcast, responder, stop);
        if (status == TEVO_STATUS_RESPONDER_FOUND()) {
            node->CurrentTestStatus = 4;
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Responder Found!\n");
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%d attempts to find responder\n", attempt);
            return OXA_SUCCESS;
        }
        if (attempt == 4) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Responder not found first try, resetting and trying again\n");
            _TevoStartAdapterForTest(node, NULL, link, 1);
            _TevoPollForValidLinkState(node, stop, 0, 0);
        }
        OxaDelayMilliseconds(100);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%d attempts to find responder\n", attempt - 1);
    return status;
}

OXA_STATUS _TevoTransmitToResponder(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* responder, u32,
                                    u16 length, u8* data, u32* stop) {
    if (node == NULL || parameters == NULL || stop == NULL) {
        return 1;
    }
    u8* rx = Buffer();
    u8* tx = Buffer();
    if (rx == NULL || tx == NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoTransmitToResponder could not allocate Rx/Tx resources\n");
        Release(rx);
        Release(tx);
        return 1;
    }
    OXA_STATUS status = TEVO_STATUS_TRANSMIT_FAILURE();
    if (_TevoPollForValidLinkState(node, stop, 0, parameters->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoTransmitToResponder: No Link!\n");
        Release(rx);
        Release(tx);
        return OXA_STATUS_NO_LINK();
    }
    u16 frameLength = 0;
    for (u32 pass = 0; pass < 2 && *stop != 1; pass++) {
        parameters->TxPacketPacingDisabled = pass == 0 ? 1 : 0;
        TevoClearAdapterStatistics(node);
        parameters->PacketFormat = 0xFF020000u;
        if (pass == 0 || parameters->GenerateRandomPacketData == 1 || parameters->GenerateRandomPayloadData == 1) {
            _TevoSetIpSec(node, parameters, pass);
            frameLength = _TevoBuildPacket(node, parameters, responder, length, data, tx);
        }
        _TevoDetermineAndRunTxRxCallback(node);
        while (_TevoIsUnlimitedCount(parameters->PacketsToSend) ||
               node->Stats.PacketsSent < parameters->PacketsToSend) {
            for (u32 waiting = WaitingFrames(node); waiting != 0; waiting--) {
                u32 got = TEVO_FRAME_BUFFER_BYTES;
                if (OxaReceiveData(node->Handle, rx, &got, NULL) == OXA_SUCCESS &&
                    _TevoPacketHasDiagnosticSignature(rx) == 1) {
                    node->Stats.PacketsReceived++;
                }
            }
            u32 flags = 1;
            const u32 queue = OxaGetCurrentTxQueue(node->Handle);
            const OXA_STATUS sent = _TevoSendOnePacket(node, parameters, queue, tx, frameLength, &flags);
            if (sent != OXA_SUCCESS) {
                OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Transmit on queue %d failed code %08x, %s\n", queue, sent,
                                    OxaGetStatusCodeDescription(sent));
            }
            _TevoDetermineAndRunTxRxCallback(node);
            if (*stop == 1) {
                Release(rx);
                Release(tx);
                return status;
            }
        }
        status = _TevoDetermineSenderResults(node);
        if (status == OXA_SUCCESS) {
            break;
        }
    }
    Release(rx);
    Release(tx);
    return status;
}

OXA_STATUS _TevoGenericTestSender(ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                                  u32* stop) {
    if (node == NULL || stop == NULL) {
        return 1;
    }
    _TevoStartAdapterForTest(node, NULL, link, 1);
    node->CurrentTestStatus = 3;
    u8 responder[6] = {0, 0, 0, 0, 0, 0};
    const OXA_STATUS found = _TevoFindResponder(node, responder, link, stop);
    if (found != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoGenericTestSender: Responder Not Found\n");
        return found;
    }
    TxrxParameters parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.AcceptBroadcastPackets = 0;
    parameters.TxPacketPacingDisabled = 0;
    parameters.PacketFormat = 0xFF020000u;
    parameters.PacketsToSend = count;
    parameters.PacketSize = 1008;
    node->CurrentTestStatus = 5;
    return _TevoTransmitToResponder(node, &parameters, responder, 0, length, data, stop);
}

OXA_STATUS _TevoGenericTransmitToSenderLockStep(ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS*, u16 length, u8* data,
                                                u32 format, u8* responder, u32* stop) {
    if (node == NULL || responder == NULL) {
        return 1;
    }
    TevoClearAdapterStatistics(node);
    TxrxParameters parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.AcceptBroadcastPackets = 0;
    parameters.TxPacketPacingDisabled = 0;
    parameters.VerifyReceiveData = 1;
    parameters.ClearStatsCounts = 1;
    parameters.PacketsToSend = count;
    parameters.GenerateRandomPacketSize = 1;
    parameters.ConfirmEveryTransmit = 1;
    parameters.PacketSize = 1008;
    parameters.PacketFormat = format;
    parameters.PacketVerifyPercentage = 100;
    parameters.MinRandomPacketSize = 100;
    parameters.MaxRandomPacketSize = 1024;
    if (count == 0 || count == 0xFFFFFFFFu) {
        parameters.ContinueAfterVerifyError = 1;
    }
    if ((format & 0xFFFFu) == 1) {
        parameters.GenerateRandomPacketData = 1;
        parameters.GenerateRandomPayloadData = 1;
    }
    node->CurrentTestStatus = 5;
    return _TevoGenericTestTransmitAndReceiveLockStep(node, &parameters, responder, length, data, stop);
}

OXA_STATUS _TevoGenericTestSenderLockStep(ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                                          u32 format, u32* stop) {
    if (node == NULL || stop == NULL) {
        return 1;
    }
    _TevoStartAdapterForTest(node, NULL, link, 1);
    node->CurrentTestStatus = 3;
    u8 responder[6] = {0, 0, 0, 0, 0, 0};
    const OXA_STATUS found = _TevoFindResponder(node, responder, link, stop);
    if (found != OXA_SUCCESS) {
        // No responder, no address to send to: the search's outcome stands.
        return found;
    }
    node->CurrentTestStatus = 4;
    return _TevoGenericTransmitToSenderLockStep(node, count, link, length, data, format, responder, stop);
}
