// The free-running runs of test-table slot 1: frames go out without
// waiting for each to come back, and whatever arrives is received and
// checked. The plain form builds frames as the test asks; the same-packet
// form loads one fixed frame into the transmit ring and lets the adapter
// send it again and again. Either may run as a transmit side and a receive
// side, which the platform runs one after the other.
#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"

#include <cstring>

namespace {

const u32 kReceiveWaitMs = 200;
const u32 kRoundRobin = 0xFFFFFFFFu;
const u32 kFillRing = 0xFFFFFFFFu;

bool Stopped(const u32* stop) {
    return stop != NULL && *stop == 1;
}

bool RandomFrames(const TxrxParameters* p) {
    return p->GenerateRandomPacketData != 0 || p->GenerateRandomPayloadData != 0 || p->GenerateRandomPacketSize != 0 ||
           p->GenerateRandomPayloadSize != 0;
}

bool SendTargetReached(ADAPTER_NODE* node, const TxrxParameters* p) {
    return !_TevoIsUnlimitedCount(p->PacketsToSend) && node->Stats.PacketsSent >= p->PacketsToSend;
}

// The frame's destination for a run over several addresses: the base
// address with the index added, the index stepping through the count.
void RotateDestination(const TxrxParameters* p, const u8* destination, u8* frame, u32* index) {
    if (p->DestinationMacCount <= 1 || destination == NULL) {
        return;
    }
    u8 address[6];
    if (_OxaComputeMacAddress(destination, *index, address) == OXA_SUCCESS) {
        memcpy(frame, address, 6);
    }
    *index = *index + 1 >= p->DestinationMacCount ? 0 : *index + 1;
}

// Counts frames the adapter sent in a batch.
void CountSent(ADAPTER_NODE* node, TxrxParameters* p, u32 sent) {
    if (p->UseTevoHardwareStats == 1) {
        _TevoUpdateTxStats(node, p);
    } else {
        node->Stats.PacketsSent += sent;
    }
}

struct TransmitSide {
    ADAPTER_NODE* Node;
    TxrxParameters* Parameters;
    u64 FramesToSend;
    u32 Burst;
    u8* Frame;
    u32 FrameLength;
    u32* Stop;
    u8* Destination;
    u16 DataLength;
    u8* Data;
    OXA_STATUS Result;
};

struct ReceiveSide {
    ADAPTER_NODE* Node;
    TxrxParameters* Parameters;
    u64 FramesToSend;
    u8* Expected;
    u32 ExpectedLength;
    u8* Buffer;
    u32 BufferLength;
    u32* Stop;
    OXA_STATUS Result;
    // Set once the transmit side has ended: from then on a read that finds
    // nothing waits a while for a late frame, and no frame ends the side.
    bool TransmitEnded;
};

// The ring's one fixed frame, sent in batches of the burst size (or of
// what is still to send) until the send target or the stop flag.
OXA_STATUS SendBatch(ADAPTER_NODE* node, TxrxParameters* p, u32 burst, u64* remaining) {
    OXA_ADAPTER_HANDLE handle = node->Handle;
    if (p->TxQueueNumber == kRoundRobin) {
        _TevoSetTxRxQueue(node, p, 1);
    }
    u32 count = burst;
    if (!_TevoIsUnlimitedCount(p->PacketsToSend) && *remaining < count) {
        count = static_cast<u32>(*remaining);
    }
    const OXA_STATUS status = OxaTransmitPackets(handle, OxaGetCurrentTxQueue(handle), NULL, 0, 0, &count);
    if (status != OXA_SUCCESS) {
        count = 0;
    }
    *remaining = *remaining > count ? *remaining - count : 0;
    CountSent(node, p, count);
    if (p->PacketPacingMicrosecondValue != 0) {
        OxaDelayMicroseconds(p->PacketPacingMicrosecondValue);
    }
    return status;
}

// Reads one waiting frame: validated against the expected frame when the
// run verifies, else read, dropped and counted. False when the run ends on
// a failed validation.
bool ReadAndValidate(ADAPTER_NODE* node, const TxrxParameters* p, u8* buffer, const u8* expected, u32 expectedLength,
                     OXA_STATUS* read) {
    if (p->VerifyReceiveData == 1) {
        u32 length = TEVO_FRAME_BUFFER_BYTES;
        *read = OxaReceiveData(node->Handle, buffer, &length, NULL);
        if (*read != OXA_SUCCESS) {
            return true;
        }
        return _TevoValidatePacketAndIncrementStats(node, p, buffer, length, expected, expectedLength) == 1 ||
               p->ContinueAfterVerifyError != 0;
    }
    u32 length = 0;
    *read = OxaReceiveData(node->Handle, NULL, &length, NULL);
    if (*read == OXA_SUCCESS) {
        node->Stats.PacketsReceived++;
        node->Stats.PacketsReceivedGood++;
    }
    return true;
}

void TransmitThread(void* context) {
    _TevoGenericTransmitThread(context);
}
void ReceiveThread(void* context) {
    _TevoGenericReceiveThread(context);
}
void TransmitSamePacketThread(void* context) {
    _TevoGenericTransmitSamePacketThread(context);
}

// Runs the two sides in turn (the platform's threads run to completion)
// and ends the run by setting the caller's stop flag.
OXA_STATUS RunSides(OXA_THREAD_FUNCTION transmit, TransmitSide* tx, ReceiveSide* rx, u32* stop) {
    if (OxaCreateThread(transmit, tx) == 0) {
        rx->TransmitEnded = true;
        OxaCreateThread(ReceiveThread, rx);
    }
    while (OxaIsThreadRunning() == TRUE) {
        OxaDelayMilliseconds(100);
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Thread %d ended\n", 0);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Thread %d ended\n", 1);
    if (stop != NULL) {
        *stop = 1;
    }
    return rx->Result != OXA_SUCCESS ? rx->Result : tx->Result;
}

}  // namespace

void _TevoGenericTransmitThread(void* context) {
    TransmitSide* side = static_cast<TransmitSide*>(context);
    ADAPTER_NODE* node = side->Node;
    TxrxParameters* p = side->Parameters;
    bool built = false;
    u32 index = 0;
    u32 round = 0;
    u16 length = 0;
    while (!Stopped(side->Stop) && side->Frame != NULL) {
        _TevoSetTxRxQueue(node, p, 0);
        if (!built || RandomFrames(p)) {
            _TevoSetIpSec(node, p, round);
            length = _TevoBuildPacket(node, p, side->Destination, side->DataLength, side->Data, side->Frame);
            built = true;
        }
        round++;
        _TevoSetTxRxQueue(node, p, 1);
        RotateDestination(p, side->Destination, side->Frame, &index);
        side->Result = _TevoSendOnePacket(node, p, OxaGetCurrentTxQueue(node->Handle), side->Frame, length, NULL);
        if (side->Result != OXA_SUCCESS) {
            OxaMaskedDebugPrint(0x900000u, "OxaTransmitDataAndConfirm failed code %08x, %s\n", side->Result,
                                OxaGetStatusCodeDescription(side->Result));
        }
        if (SendTargetReached(node, p)) {
            break;
        }
    }
}

void _TevoGenericReceiveThread(void* context) {
    ReceiveSide* side = static_cast<ReceiveSide*>(context);
    ADAPTER_NODE* node = side->Node;
    const TxrxParameters* p = side->Parameters;
    side->Result = OXA_SUCCESS;
    while (!Stopped(side->Stop)) {
        OXA_STATUS read;
        if (!ReadAndValidate(node, p, side->Buffer, side->Expected, side->ExpectedLength, &read)) {
            side->Result = TEVO_STATUS_PACKET_VALIDATION();
            return;
        }
        // Nothing more comes once the transmit side has ended and a wait
        // finds the queue empty.
        if (read != OXA_SUCCESS && side->TransmitEnded &&
            _TevoPollForPendingRxResource(node, OxaGetCurrentRxQueue(node->Handle), kReceiveWaitMs) == 0) {
            return;
        }
    }
}

void _TevoGenericTransmitSamePacketThread(void* context) {
    TransmitSide* side = static_cast<TransmitSide*>(context);
    u64 remaining = side->FramesToSend;
    while (!Stopped(side->Stop)) {
        SendBatch(side->Node, side->Parameters, side->Burst, &remaining);
        if (SendTargetReached(side->Node, side->Parameters)) {
            break;
        }
    }
    side->Result = OXA_SUCCESS;
}

OXA_STATUS _TevoGenericTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters* p, u8* destination, u16 length, u8* data,
                                          u32* stop) {
    if (node == NULL || p == NULL) {
        return 1;
    }
    if (TEVO_DATA_PATTERN(p->PacketFormat) == TEVO_PATTERN_RANDOM) {
        p->GenerateRandomPayloadData = 1;
    }
    // Asked to stop before it began: nothing to do, and nothing failed.
    if (Stopped(stop)) {
        return OXA_SUCCESS;
    }
    if (_TevoPollForValidLinkState(node, stop, 0, p->BlindLinkWait) != 1) {
        return OXA_STATUS_NO_LINK();
    }
    if (p->ClearStatsCounts == 1) {
        TevoClearAdapterStatistics(node);
    }
    if (_TevoFrameTooLarge(p)) {
        return 1;
    }
    u8* rx = _TevoAllocateFrameBuffer();
    u8* tx = _TevoAllocateFrameBuffer();
    u8* expected = NULL;
    u32 expectedLength = 0;
    bool ready = rx != NULL && tx != NULL;
    if (ready && p->VerifyReceiveData != 0) {
        expected = _TevoAllocateFrameBuffer();
        ready = expected != NULL;
        if (ready) {
            _TevoSetIpSec(node, p, 0);
            expectedLength = _TevoBuildPacket(node, p, destination, length, data, expected);
        }
    }
    _TevoDetermineAndRunTxRxCallback(node);
    node->CurrentTestStatus = 7;
    OXA_STATUS result = OXA_SUCCESS;
    if (Stopped(stop)) {
        result = OXA_SUCCESS;
    } else if (!ready) {
        // Nothing could be sent: that is no pass.
        result = OXA_STATUS_RESOURCE_UNAVAILABLE();
    } else if (p->ThreadCount < 2) {
        bool built = false;
        u32 index = 0;
        u32 round = 0;
        u16 txLength = 0;
        for (;;) {
            if (!built || RandomFrames(p)) {
                _TevoSetIpSec(node, p, round);
                txLength = _TevoBuildPacket(node, p, destination, length, data, tx);
                built = true;
            }
            round++;
            _TevoSetTxRxQueue(node, p, 1);
            RotateDestination(p, destination, tx, &index);
            const OXA_STATUS sent = _TevoSendOnePacket(node, p, OxaGetCurrentTxQueue(node->Handle), tx, txLength, NULL);
            if (sent != OXA_SUCCESS) {
                OxaMaskedDebugPrint(0x900000u, "_TevoSendOnePacket failed code %08x, %s\n", sent,
                                    OxaGetStatusCodeDescription(sent));
            }
            _TevoSetTxRxQueue(node, p, 0);
            u32 rxLength = TEVO_FRAME_BUFFER_BYTES;
            if (OxaReceiveData(node->Handle, rx, &rxLength, NULL) == OXA_SUCCESS &&
                _TevoValidatePacketAndIncrementStats(node, p, rx, rxLength, expected, expectedLength) != 1 &&
                p->VerifyReceiveData == 1 && p->ContinueAfterVerifyError == 0) {
                result = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
            if (SendTargetReached(node, p)) {
                break;
            }
            _TevoDetermineAndRunTxRxCallback(node);
            if (Stopped(stop)) {
                break;
            }
        }
    } else {
        TransmitSide txSide = {node, p, p->PacketsToSend, 0, tx, 0, stop, destination, length, data, OXA_SUCCESS};
        ReceiveSide rxSide = {
            node, p, p->PacketsToSend, expected, expectedLength, rx, TEVO_FRAME_BUFFER_BYTES, stop, OXA_SUCCESS, false};
        result = RunSides(TransmitThread, &txSide, &rxSide, stop);
    }
    _OxaFreeMemory(rx, __FILE__, __LINE__);
    _OxaFreeMemory(tx, __FILE__, __LINE__);
    _OxaFreeMemory(expected, __FILE__, __LINE__);
    return result;
}

OXA_STATUS _TevoGenericTransmitAndReceiveSamePacket(ADAPTER_NODE* node, TxrxParameters* p, u8* destination, u16 length,
                                                    u8* data, u32* stop) {
    if (node == NULL || p == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaSetOffloadMode(handle, p->OffloadMode);
    if (p->GenerateRandomPacketSize == 1 || TEVO_DATA_PATTERN(p->PacketFormat) == TEVO_PATTERN_RANDOM ||
        OxaGetTxDescriptorType(handle) != 0 || p->UseTxDescriptors == 1 || p->OffloadMode != 0) {
        return _TevoGenericTransmitAndReceive(node, p, destination, length, data, stop);
    }
    OxaMaskedDebugPrint(0x18u, "Entering _TevoGenericTransmitAndReceiveSamePacket\n");
    OxaMaskedDebugPrint(0x18u, "This routine is used when one packet can be generated and\n");
    OxaMaskedDebugPrint(0x18u, "transmitted over again - data pattern and size are fixed\n");
    OxaMaskedDebugPrint(0x18u, "not random. The packet is built and the adapter's resources\n");
    OxaMaskedDebugPrint(0x18u, "are filled with this packet. Then the adapter is told to\n");
    OxaMaskedDebugPrint(0x18u, "keep transmitting as fast as possible (move tail to head - 1).\n");
    _TevoSetTxRxQueue(node, p, 1);
    if (_TevoPollForValidLinkState(node, stop, 0, p->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(0x900000u, "_TevoTransmitAndReceive: Quitting because no link.\n");
        return OXA_STATUS_NO_LINK();
    }
    if (_TevoFrameTooLarge(p)) {
        return 1;
    }
    u8* tx = _TevoAllocateFrameBuffer();
    u8* rx = NULL;
    u8* expected = NULL;
    bool ready = tx != NULL;
    u16 txLength = 0;
    if (ready) {
        txLength = _TevoBuildPacket(node, p, destination, length, data, tx);
        if (p->VerifyReceiveData == 1) {
            rx = _TevoAllocateFrameBuffer();
            expected = _TevoAllocateFrameBuffer();
            ready = rx != NULL && expected != NULL;
            if (ready) {
                memcpy(expected, tx, txLength);
            }
        }
    }
    OXA_STATUS result = OXA_SUCCESS;
    if (Stopped(stop)) {
        result = OXA_SUCCESS;
    } else if (!ready) {
        result = OXA_STATUS_RESOURCE_UNAVAILABLE();
    } else {
        u32 ring = 0;
        if (OxaGetTxResourceAllocationAmount(handle, &ring) != OXA_SUCCESS) {
            ring = 0;
        }
        const u64 toSend = p->PacketsToSend;
        const u32 burst = (toSend >> 32) == 0 && ring > static_cast<u32>(toSend) ? static_cast<u32>(toSend) : kFillRing;
        if (p->TxQueueNumber == kRoundRobin) {
            const u32 queues = OxaGetTxQueueCount(handle) != 0 ? OxaGetTxQueueCount(handle) : 1;
            for (u32 q = 0; q < queues; q++) {
                _TevoSetTxRxQueue(node, p, 1);
                u32 count = kFillRing;
                OxaLoadPackets(handle, OxaGetCurrentTxQueue(handle), tx, txLength, txLength, &count);
                OxaMaskedDebugPrint(0x18u, "OxaLoadPackets added %d packets\n", count);
            }
        } else {
            u32 count = burst;
            OxaLoadPackets(handle, OxaGetCurrentTxQueue(handle), tx, txLength, txLength, &count);
            OxaMaskedDebugPrint(0x18u, "OxaLoadPackets added %d packets\n", count);
        }
        if (p->ThreadCount < 2) {
            u64 remaining = toSend;
            while (!Stopped(stop)) {
                SendBatch(node, p, burst, &remaining);
                u32 waiting = 0;
                bool goOn = true;
                while (goOn && OxaGetReceiveResourceCount(handle, &waiting) == OXA_SUCCESS && waiting != 0) {
                    OXA_STATUS read;
                    goOn = ReadAndValidate(node, p, rx, expected, txLength, &read);
                    if (read != OXA_SUCCESS) {
                        break;
                    }
                }
                if (!goOn) {
                    result = TEVO_STATUS_PACKET_VALIDATION();
                    break;
                }
                if (SendTargetReached(node, p)) {
                    break;
                }
                _TevoDetermineAndRunTxRxCallback(node);
            }
        } else {
            TransmitSide txSide = {node, p, toSend, burst, tx, txLength, stop, destination, length, data, OXA_SUCCESS};
            ReceiveSide rxSide = {node, p,           toSend, expected, txLength, rx, TEVO_FRAME_BUFFER_BYTES,
                                  stop, OXA_SUCCESS, false};
            result = RunSides(TransmitSamePacketThread, &txSide, &rxSide, stop);
        }
    }
    _OxaFreeMemory(tx, __FILE__, __LINE__);
    _OxaFreeMemory(rx, __FILE__, __LINE__);
    _OxaFreeMemory(expected, __FILE__, __LINE__);
    return result;
}
