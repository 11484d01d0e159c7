// The bit-error-rate tests, a transmitting and a receiving side that count
// frames (plain, and smart: the receiver tells the transmitter by command
// frame how many to send), and the wire speed from the byte counters.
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
// The state word of a side: the caller's stop flag as well.
const u32 kBerStopped = 1;
const u32 kBerWaitingForLink = 3;
const u32 kBerRunning = 4;
// The receive side's record: the statistics, then the count asked for in
// its last 8 bytes.
const u32 kIeeeRecordBytes = 32;

u8* Buffer() {
    return static_cast<u8*>(_OxaAllocateMemory(TEVO_FRAME_BUFFER_BYTES + TEVO_FRAME_BUFFER_SLACK, __FILE__, __LINE__));
}

u64 LittleEndian64(const u8* bytes) {
    u64 value = 0;
    for (u32 i = 0; i < 8; i++) {
        value |= static_cast<u64>(bytes[i]) << (8 * i);
    }
    return value;
}

// A side that could not take its buffer gives up after its pause with the
// adapter stopped: it ran no test, so it reports the failed allocation.
OXA_STATUS NoBuffer(ADAPTER_NODE* node, u32* state, u32 pauseMs) {
    OxaDelayMilliseconds(pauseMs);
    OxaStopAdapter(node->Handle);
    *state = kBerStopped;
    return OXA_STATUS_RESOURCE_ALLOCATION();
}

// The receiving side's loop: every frame taken counts, until `count` of
// them (a count of 0 ends at the first) or, with stopOnCommand, a stop
// command frame sets the state to stopped (or the caller does). Each
// receive's status replaces *result.
template <typename Count>
void ReceiveUntilStopped(ADAPTER_NODE* node, u8* frame, Count count, bool stopOnCommand, u32* state,
                         OXA_STATUS* result) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    while (*state != kBerStopped) {
        u32 waiting = 0;
        OxaGetReceiveResourceCount(handle, &waiting);
        for (; waiting != 0 && *state != kBerStopped; waiting--) {
            u32 length = TEVO_FRAME_BUFFER_BYTES;
            *result = OxaReceiveData(handle, frame, &length, NULL);
            if (*result != OXA_SUCCESS) {
                continue;
            }
            node->Stats.PacketsReceived++;
            if ((stopOnCommand && _TevoIdentifyCommandPacket(frame) == TEVO_COMMAND_STOP) ||
                node->Stats.PacketsReceived >= count) {
                *state = kBerStopped;
            }
        }
    }
}

}  // namespace

OXA_STATUS _TevoGenericPerformBerTransmit(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                          u32* state) {
    if (node == NULL || parameters == NULL || state == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaStartAdapter(handle);
    TevoClearAdapterStatistics(node);
    OxaResetLink(handle, link, NULL);
    OxaSetTransmitUnit(handle, 1);
    *state = kBerWaitingForLink;
    u32 stop = 0;
    if (TevoPollForValidLinkState(node, &stop, 0) != 1) {
        *state = kBerStopped;
        OxaDelayMilliseconds(5000);
        return OXA_STATUS_NO_LINK();
    }
    *state = kBerRunning;
    u8* frame = Buffer();
    if (frame == NULL) {
        return NoBuffer(node, state, 1000);
    }
    OxaDelayMilliseconds(5000);
    OXA_STATUS result = OXA_SUCCESS;
    if (*state != kBerStopped && parameters->PacketsToSend != 0) {
        while (node->Stats.PacketsSent < parameters->PacketsToSend && *state != kBerStopped) {
            TevoBuildPacket(node, parameters, kBroadcast, 0, NULL, frame);
            for (u32 tries = 0; tries < 10; tries++) {
                u32 free = 0;
                if (OxaGetTransmitResourceCount(handle, &free) == OXA_SUCCESS && free > 2) {
                    break;
                }
                OxaDelayMilliseconds(2);
            }
            u32 flags = 1;
            result = OxaTransmitDataAndConfirm(handle, frame, parameters->PacketSize, 1000, &flags);
            if (result != OXA_SUCCESS) {
                OxaMaskedDebugPrint(0x900000u, "OxaTransmitDataAndConfirm Failed code %x - %s\n", result,
                                    OxaGetStatusCodeDescription(result));
                break;
            }
            _TevoUpdateTxStats(node, parameters);
            if (parameters->PacketPacingMicrosecondValue != 0) {
                OxaDelayMicroseconds(parameters->PacketPacingMicrosecondValue);
            }
        }
    }
    *state = kBerStopped;
    _OxaFreeMemory(frame, __FILE__, __LINE__);
    OxaDelayMilliseconds(1000);
    OxaStopAdapter(handle);
    return result;
}

OXA_STATUS _TevoGenericPerformBerReceive(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                         u32* state) {
    if (node == NULL || parameters == NULL || state == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    u8* frame = Buffer();
    if (frame == NULL) {
        return NoBuffer(node, state, 1000);
    }
    OxaStartAdapter(handle);
    TevoClearAdapterStatistics(node);
    OxaResetLink(handle, link, NULL);
    OxaSetReceiveUnit(handle, 1);
    *state = kBerRunning;
    OXA_STATUS result = OXA_SUCCESS;
    ReceiveUntilStopped(node, frame, parameters->PacketsToReceive, false, state, &result);
    _OxaFreeMemory(frame, __FILE__, __LINE__);
    OxaDelayMilliseconds(1000);
    OxaStopAdapter(handle);
    return result;
}

OXA_STATUS _TevoGenericPerformSmartBerReceive(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                              u32* state, void* record) {
    if (node == NULL || parameters == NULL || state == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    u8* frame = Buffer();
    if (frame == NULL) {
        return NoBuffer(node, state, 0);
    }
    _TevoStartAdapterForTest(node, parameters, link, 1);
    TevoClearAdapterStatistics(node);
    *state = kBerWaitingForLink;
    u32 stop = 0;
    OXA_STATUS result = OXA_SUCCESS;
    if (TevoPollForValidLinkState(node, &stop, 0) != 1) {
        *state = kBerStopped;
        result = OXA_STATUS_NO_LINK();
    } else {
        *state = kBerRunning;
        u8 count[8];
        for (u32 i = 0; i < 8; i++) {
            count[i] = static_cast<u8>(parameters->PacketsToReceive >> (8 * i));
        }
        result = _TevoSendCommandPacket(node, kBroadcast, TEVO_COMMAND_START_SMART_BER, count, sizeof(count));
        ReceiveUntilStopped(node, frame, parameters->PacketsToReceive, true, state, &result);
        OxaDelayMilliseconds(1000);
        if (record != NULL) {
            TevoGetIeeeStats(node, record);
            memcpy(static_cast<u8*>(record) + kIeeeRecordBytes - 8, &parameters->PacketsToReceive, 8);
        }
    }
    _OxaFreeMemory(frame, __FILE__, __LINE__);
    OxaStopAdapter(handle);
    return result;
}

OXA_STATUS _TevoGenericPerformSmartBerTransmit(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                               u32* state) {
    if (node == NULL || parameters == NULL || state == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    _TevoStartAdapterForTest(node, parameters, link, 1);
    TevoClearAdapterStatistics(node);
    *state = kBerWaitingForLink;
    u32 stop = 0;
    if (TevoPollForValidLinkState(node, &stop, 0) != 1) {
        *state = kBerStopped;
        return OXA_STATUS_NO_LINK();
    }
    *state = kBerRunning;
    u8* frame = Buffer();
    if (frame == NULL) {
        return NoBuffer(node, state, 3000);
    }
    // The receiver's command 5 names the count.
    while (*state != kBerStopped) {
        u32 length = TEVO_FRAME_BUFFER_BYTES;
        if (_TevoPollForAndReceivePacket(node, parameters, 0, frame, &length, state, NULL) != OXA_SUCCESS) {
            continue;
        }
        if (_TevoIdentifyCommandPacket(frame) == TEVO_COMMAND_START_SMART_BER) {
            parameters->PacketsToSend = LittleEndian64(frame + TEVO_COMMAND_OFFSET_DATA);
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Packets To Send = (UINT32)%d\n",
                                static_cast<u32>(parameters->PacketsToSend));
            break;
        }
    }
    TevoClearAdapterStatistics(node);
    OXA_STATUS result = OXA_SUCCESS;
    if (*state != kBerStopped) {
        // The stop command is the receiver's last frame: N asked, N - 1
        // test frames. None for 1, and none for 0 either, where N - 1
        // would wrap to an endless flood.
        const u64 frames = parameters->PacketsToSend <= 1 ? 0 : parameters->PacketsToSend - 1;
        while (node->Stats.PacketsSent < frames && *state != kBerStopped) {
            const u16 length = TevoBuildPacket(node, parameters, kBroadcast, 0, NULL, frame);
            u32 flags = 1;
            result = _TevoSendOnePacket(node, parameters, 0, frame, length, &flags);
            if (result != OXA_SUCCESS) {
                OxaMaskedDebugPrint(0x900000u, "OxaTransmitDataAndConfirm Failed code %x - %s\n", result,
                                    OxaGetStatusCodeDescription(result));
                break;
            }
        }
        _TevoSendCommandPacket(node, kBroadcast, TEVO_COMMAND_STOP, NULL, 0);
    }
    OxaDelayMilliseconds(3000);
    _OxaFreeMemory(frame, __FILE__, __LINE__);
    OxaStopAdapter(handle);
    *state = kBerStopped;
    return result;
}

u64 _TevoCalculateCurrentWireSpeed(ADAPTER_NODE* node) {
    if (node == NULL) {
        return 1;
    }
    TEVO_DIAGS_STATS& s = node->Stats;
    const u64 now = OxaGetTimeStamp();
    const u64 dt = now - s.PreviousTimeStamp;
    if (dt == 0) {
        // Two calls at one time stamp measure nothing: every figure stays.
        return 0;
    }
    s.CurrentTimeStamp = now;
    if (node->FuncPointers.TevoFuncGetTotalBytesTransmitted != NULL) {
        node->FuncPointers.TevoFuncGetTotalBytesTransmitted(node, &s.TotalBytesTransmitted);
    }
    if (node->FuncPointers.TevoFuncGetTotalBytesReceived != NULL) {
        node->FuncPointers.TevoFuncGetTotalBytesReceived(node, &s.TotalBytesReceived);
    }
    const u64 ticksPerMs = OxaGetTimeStampsPerMillisecond();
    s.TotalSpeed = 0;
    s.TransmitSpeed = (((s.TotalBytesTransmitted - s.PreviousBytesTransmitted) * 1000 * ticksPerMs) / dt * 8) >> 20;
    s.ReceiveSpeed = (((s.TotalBytesReceived - s.PreviousBytesReceived) * 1000 * ticksPerMs) / dt * 8) >> 20;
    s.TotalSpeed = s.TransmitSpeed + s.ReceiveSpeed;
    s.PreviousBytesTransmitted = s.TotalBytesTransmitted;
    s.PreviousBytesReceived = s.TotalBytesReceived;
    s.PreviousTimeStamp = now;
    return 0;
}
