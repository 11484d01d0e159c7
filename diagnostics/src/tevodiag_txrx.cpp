// The pieces every transmit/receive test is made of: counting a frame
// sent, choosing the queues, sending one frame, waiting for and taking the
// next frame of the test, and the free-running transmit and receive loops.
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

const u32 kUnlimited = 0xFFFFFFFFu;
const u32 kRoundRobin = 0xFFFFFFFFu;
const u32 kConfirmTimeout = 500;
const u32 kDefaultPacing = 2;
const u32 kPollStep = 5;
const u32 kReceiveWait = 200;
const u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The receive loop's expected frame goes to this address.
const u8 kReceiveDestination[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};

bool AnyWord(const u32* words, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (words[i] != 0) {
            return true;
        }
    }
    return false;
}

bool Unlimited(u64 count) {
    return count == kUnlimited;
}

bool RandomFrames(const TxrxParameters* p) {
    return p->GenerateRandomPacketData == 1 || p->GenerateRandomPayloadData == 1 || p->GenerateRandomPacketSize == 1 ||
           p->GenerateRandomPayloadSize == 1;
}

// The round-robin step: the next queue, back to 0 after the last. An
// adapter that reports no queue still has one.
u32 NextQueue(u32 counter, u32 count) {
    if (count == 0) {
        count = 1;
    }
    return counter >= count - 1 ? 0 : counter + 1;
}

void PrintAddress(const char* label, const u8* a) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%s 0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x\n", label, a[0], a[1], a[2],
                        a[3], a[4], a[5]);
}

}  // namespace

u8* _TevoAllocateFrameBuffer(void) {
    const u32 bytes = TEVO_FRAME_BUFFER_BYTES + TEVO_FRAME_BUFFER_SLACK;
    u8* buffer = static_cast<u8*>(_OxaAllocateMemory(bytes, __FILE__, __LINE__));
    if (buffer != NULL) {
        memset(buffer, 0, bytes);
    }
    return buffer;
}

u8 _TevoFrameTooLarge(const TxrxParameters* parameters) {
    if (parameters == NULL) {
        return 0;
    }
    const bool fixed = parameters->PacketSize > TEVO_FRAME_BUFFER_BYTES;
    const bool random =
        parameters->GenerateRandomPacketSize == 1 && parameters->MaxRandomPacketSize > TEVO_FRAME_BUFFER_BYTES;
    if (fixed || random) {
        OxaMaskedDebugPrint(0x900000u, "Frames of up to %d bytes do not fit the %d-byte frame buffers\n",
                            random ? parameters->MaxRandomPacketSize : parameters->PacketSize, TEVO_FRAME_BUFFER_BYTES);
        return 1;
    }
    return 0;
}

// Without the per-frame IPsec step every frame keeps the record's format.
__attribute__((weak)) OXA_STATUS _TevoSetIpSec(ADAPTER_NODE*, const TxrxParameters*, u32) {
    return OXA_SUCCESS;
}

OXA_STATUS _TevoUpdateTxStats(ADAPTER_NODE* node, TxrxParameters* parameters) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (parameters->UseTevoHardwareStats == 1) {
        const OXA_STATUS status = node->FuncPointers.TevoFuncUpdateTxStats == NULL
                                      ? OXA_STATUS_NOT_IMPLEMENTED()
                                      : node->FuncPointers.TevoFuncUpdateTxStats(node, parameters);
        if (status != OXA_STATUS_NOT_IMPLEMENTED()) {
            return status;
        }
    }
    if (_TEVO_THREAD_CONTEXT* first = _TevoThreadContextOf(node, 0)) {
        first->PacketsSent++;
    }
    node->Stats.PacketsSent++;
    return OXA_SUCCESS;
}

void _TevoSetTxRxQueue(ADAPTER_NODE* node, TxrxParameters* parameters, u8 transmit) {
    // Shared by every node and never reset: a second round-robin test goes
    // on where the first stopped.
    static u32 TxQueueNumber = 0;
    static u32 RxQueueNumber = 0;
    if (node == NULL || parameters == NULL) {
        return;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    if (transmit == 1) {
        if (parameters->TxQueueNumber == kRoundRobin) {
            TxQueueNumber = NextQueue(TxQueueNumber, OxaGetTxQueueCount(handle));
            OxaSetCurrentTxQueue(handle, TxQueueNumber);
        } else if (OxaGetCurrentTxQueue(handle) != parameters->TxQueueNumber) {
            OxaSetCurrentTxQueue(handle, parameters->TxQueueNumber);
        }
        return;
    }
    if (parameters->RxQueueNumber != kRoundRobin) {
        OxaSetCurrentRxQueue(handle, parameters->RxQueueNumber);
        return;
    }
    const u32 count = OxaGetRxQueueCount(handle);
    if (count <= RxQueueNumber) {
        return;
    }
    for (u32 tries = count - RxQueueNumber; tries > 0; tries--) {
        RxQueueNumber = NextQueue(RxQueueNumber, count);
        if (OxaIsQueueEnabled(handle, RxQueueNumber, 0) == 1) {
            OxaSetCurrentRxQueue(handle, RxQueueNumber);
            return;
        }
    }
}

OXA_STATUS _TevoSendOnePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 queue, const u8* frame, u32 length,
                              u32* flags) {
    if (node == NULL || parameters == NULL || frame == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    u32 own = 1;
    u32* txFlags = flags != NULL ? flags : &own;
    const bool confirm = parameters->ConfirmEveryTransmit == 1;
    OXA_STATUS status = OXA_SUCCESS;
    const bool descriptors = parameters->UseTxDescriptors == 1;
    u32* data = parameters->TxDataDescriptor;
    const bool dataTemplate = descriptors && (data[2] != 0 || data[3] != 0);
    const u32 templateLength = data[2] & 0xFFFFu;
    // The template may name up to 65535 bytes; the frame is one buffer of
    // TEVO_FRAME_BUFFER_BYTES.
    if (dataTemplate && templateLength > TEVO_FRAME_BUFFER_BYTES) {
        OxaMaskedDebugPrint(0x900000u, "Descriptor template length %d is above the frame buffer\n", templateLength);
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    if (descriptors && AnyWord(parameters->TxContextDescriptor, 4)) {
        status = OxaTransmitDescriptorOnQueue(handle, queue, parameters->TxContextDescriptor);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    if (dataTemplate) {
        const u32 sent = templateLength != 0 ? templateLength : length;
        status = confirm ? OxaTransmitDataAndDescOnQueueAndConfirm(handle, queue, frame, sent, kConfirmTimeout, txFlags,
                                                                   data)
                         : OxaTransmitDataAndDescriptorOnQueue(handle, queue, frame, sent, txFlags, data);
    } else {
        status = confirm ? OxaTransmitDataOnQueueAndConfirm(handle, queue, frame, length, kConfirmTimeout, txFlags)
                         : OxaTransmitDataOnQueue(handle, queue, frame, length, txFlags);
    }
    if (status != OXA_SUCCESS) {
        return status;
    }
    _TevoUpdateTxStats(node, parameters);
    if (node->ThreadContexts != NULL) {
        _TevoSetTxRxQueue(node, parameters, 1);
    }
    if (parameters->TxPacketPacingDisabled != 1) {
        OxaDelayMicroseconds(parameters->PacketPacingMicrosecondValue != 0 ? parameters->PacketPacingMicrosecondValue
                                                                           : kDefaultPacing);
    }
    return OXA_SUCCESS;
}

u32 _TevoPollForPendingRxResource(ADAPTER_NODE* node, u32 queue, u32 timeout) {
    if (node == NULL) {
        return 0;
    }
    const u64 polls = static_cast<u64>(timeout) * 1000 / kPollStep;
    for (u64 i = 0; i < polls; i++) {
        u32 waiting = 0;
        if (OxaGetReceiveResourceCountOnQueue(node->Handle, queue, &waiting) == OXA_SUCCESS && waiting != 0) {
            return waiting;
        }
        if (queue == 0) {
            _TevoDetermineAndRunTxRxCallback(node);
        }
        OxaDelayMicroseconds(kPollStep);
    }
    return 0;
}

u32 _TevoIsPacketMyPacketOnQueue(ADAPTER_NODE* node, const u8* frame, const TxrxParameters* parameters, u32 queue) {
    if (node == NULL || frame == NULL || parameters == NULL) {
        return 0;
    }
    bool mine = memcmp(frame, node->PermanentMacAddress, 6) == 0;
    const _TEVO_THREAD_CONTEXT* context = _TevoThreadContextOf(node, queue);
    if (!mine && context != NULL) {
        mine = memcmp(frame, context->MacAddress, 6) == 0;
    }
    if (!mine && parameters->AcceptBroadcastPackets == 1) {
        mine = memcmp(frame, kBroadcast, 6) == 0;
        if (!mine) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Allow broadcast is true, packet is not broadcast.\n");
        }
    }
    if (!mine) {
        const u32 steered = OxaCheckMacAdrForQueue(node->Handle, frame, queue);
        if (steered == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "Dest Address: 0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x Source Address: "
                                "0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x\n",
                                frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7],
                                frame[8], frame[9], frame[10], frame[11]);
            const u8* own = node->PermanentMacAddress;
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "Expected    Packet header: 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", own[0],
                                own[1], own[2], own[3], own[4], own[5]);
            return 0;
        }
        if (steered != 1) {
            return steered;
        }
    }
    const u8* expected = parameters->ExpectedSourceMac;
    const u8 zero[6] = {0, 0, 0, 0, 0, 0};
    if (parameters->CheckSourceMac == 1 && memcmp(expected, zero, 6) != 0 && memcmp(frame + 6, expected, 6) != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Packet rejected because from an unknown source\n");
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Source Address: 0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x Expected Address: "
                            "0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x\n",
                            frame[6], frame[7], frame[8], frame[9], frame[10], frame[11], expected[0], expected[1],
                            expected[2], expected[3], expected[4], expected[5]);
        return 0;
    }
    return 1;
}

u32 _TevoIsPacketMyPacket(ADAPTER_NODE* node, const u8* frame, const TxrxParameters* parameters) {
    return _TevoIsPacketMyPacketOnQueue(node, frame, parameters, 0);
}

OXA_STATUS _TevoPollForAndReceivePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 queue, u8* buffer,
                                        u32* length, u32*, u32* descriptorStatus) {
    if (node == NULL || parameters == NULL || buffer == NULL || length == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = TEVO_STATUS_EXPECTED_PACKET();
    if (_TevoPollForPendingRxResource(node, queue, kReceiveWait) == 0) {
        OxaMaskedDebugPrint(0x900000u, "_TevoPollForAndReceivePacket on Queue %X: RxResources = 0, receive timed out\n",
                            queue);
        return status;
    }
    // Each read is given the caller's whole buffer, not the length of the
    // foreign frame read before it.
    const u32 capacity = *length;
    for (;;) {
        u32 waiting = 0;
        OxaGetReceiveResourceCountOnQueue(node->Handle, queue, &waiting);
        if (waiting == 0) {
            return status;
        }
        memset(buffer, 0, capacity);
        *length = capacity;
        u32 descriptor = 0;
        if (OxaReceiveDataOnQueue(node->Handle, queue, buffer, length, &descriptor) != OXA_SUCCESS) {
            if (descriptorStatus != NULL) {
                *descriptorStatus = descriptor;
            }
            return TEVO_STATUS_EXPECTED_PACKET();
        }
        if (descriptorStatus != NULL) {
            *descriptorStatus = descriptor;
        }
        if (_TevoIsPacketMyPacketOnQueue(node, buffer, parameters, queue) == 1) {
            if (_TEVO_THREAD_CONTEXT* context = _TevoThreadContextOf(node, queue)) {
                context->PacketsReceived++;
            } else {
                node->Stats.PacketsReceived++;
            }
            return OXA_SUCCESS;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Foreign packet on queue %d\n", queue);
        PrintAddress("Destination:", buffer);
        if (const _TEVO_THREAD_CONTEXT* context = _TevoThreadContextOf(node, queue)) {
            const u8* a = context->MacAddress;
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Expected: %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n", a[0], a[1],
                                a[2], a[3], a[4], a[5]);
        }
        status = TEVO_STATUS_PACKET_VALIDATION();
    }
}

OXA_STATUS _TevoTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length, u8* data,
                         u32* stop) {
    if (node == NULL || parameters == NULL || _TevoFrameTooLarge(parameters) == 1) {
        return OXA_INVALID_PARAMETER;
    }
    u32 local = 0;
    volatile u32* flag = stop != NULL ? stop : &local;
    OxaMaskedDebugPrint(0x18u, "Entering _TevoTransmit. Polling for link\n");
    if (_TevoPollForValidLinkState(node, const_cast<u32*>(flag), 0, parameters->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(0x900000u, "_TevoTransmit: Quitting because no link.\n");
        return OXA_STATUS_NO_LINK();
    }
    OxaMaskedDebugPrint(0x18u, "Adapter has link\n");
    if (parameters->ClearStatsCounts == 1) {
        TevoClearAdapterStatistics(node);
    }
    u8* frame = _TevoAllocateFrameBuffer();
    _TevoDetermineAndRunTxRxCallback(node);
    OxaMaskedDebugPrint(0x18u, "Starting tx loop\n");
    bool ran = false;
    OXA_STATUS last = OXA_SUCCESS;
    if (*flag != 1 && frame != NULL) {
        u16 frameLength = 0;
        for (u32 round = 0;; round++) {
            if (round == 0 || RandomFrames(parameters)) {
                _TevoSetIpSec(node, parameters, round);
                frameLength = _TevoBuildPacket(node, parameters, destination, length, data, frame);
            }
            _TevoSetTxRxQueue(node, parameters, 1);
            const u32 queue = OxaGetCurrentTxQueue(node->Handle);
            last = _TevoSendOnePacket(node, parameters, queue, frame, frameLength, NULL);
            ran = true;
            if (last != OXA_SUCCESS) {
                const char* text = OxaGetStatusCodeDescription(last);
                OxaMaskedDebugPrint(0x900000u, "OxaTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue,
                                    last, text != NULL ? text : "");
            }
            if (!(node->Stats.PacketsSent < parameters->PacketsToSend || Unlimited(parameters->PacketsToSend))) {
                break;
            }
            _TevoDetermineAndRunTxRxCallback(node);
            if (*flag == 1) {
                break;
            }
        }
    }
    if (frame != NULL) {
        _OxaFreeMemory(frame, __FILE__, __LINE__);
    }
    return !ran || last != OXA_SUCCESS ? OXA_STATUS_RESOURCE_UNAVAILABLE() : OXA_SUCCESS;
}

OXA_STATUS _TevoReceive(ADAPTER_NODE* node, TxrxParameters* parameters, u16 length, u8* data, u32* stop) {
    if (node == NULL || parameters == NULL || _TevoFrameTooLarge(parameters) == 1) {
        return OXA_INVALID_PARAMETER;
    }
    u32 local = 0;
    // Only another party ends the loop, by writing 1 into the stop flag.
    volatile u32* flag = stop != NULL ? stop : &local;
    if (_TevoPollForValidLinkState(node, const_cast<u32*>(flag), 0, parameters->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(0x900000u, "_TevoReceive: Quitting because no link.\n");
        return OXA_STATUS_NO_LINK();
    }
    const bool verify = parameters->VerifyReceiveData == 1;
    u8* received = _TevoAllocateFrameBuffer();
    u8* expected = verify ? _TevoAllocateFrameBuffer() : NULL;
    OXA_STATUS result = OXA_SUCCESS;
    // A loop without its buffers receives nothing: that is no success.
    if (received == NULL || (verify && expected == NULL)) {
        result = OXA_STATUS_RESOURCE_UNAVAILABLE();
    } else {
        u32 expectedLength = 0;
        if (verify) {
            expectedLength = _TevoBuildPacket(node, parameters, kReceiveDestination, length, data, expected);
        }
        _TevoDetermineAndRunTxRxCallback(node);
        while (*flag != 1) {
            u32 got = TEVO_FRAME_BUFFER_BYTES;
            _TevoSetTxRxQueue(node, parameters, 0);
            if (OxaReceiveData(node->Handle, received, &got, NULL) == OXA_SUCCESS &&
                _TevoValidatePacketAndIncrementStats(node, parameters, received, got, expected, expectedLength) != 1 &&
                verify && parameters->ContinueAfterVerifyError == 0) {
                result = TEVO_STATUS_PACKET_VALIDATION();
                break;
            }
            _TevoDetermineAndRunTxRxCallback(node);
        }
    }
    if (received != NULL) {
        _OxaFreeMemory(received, __FILE__, __LINE__);
    }
    if (expected != NULL) {
        _OxaFreeMemory(expected, __FILE__, __LINE__);
    }
    return result;
}

OXA_STATUS _TevoGenericTestReceive(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS*, u16 length,
                                   u8* data, u32* stop) {
    if (node == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaStartAdapter(node->Handle);
    OxaSetReceiveUnit(node->Handle, 1);
    OxaSetOffloadMode(node->Handle, parameters->OffloadMode);
    node->CurrentTestStatus = 6;
    return _TevoReceive(node, parameters, length, data, stop);
}
