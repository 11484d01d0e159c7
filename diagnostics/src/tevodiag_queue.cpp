// The per-queue engine and the multi-queue receive: how many threads a run
// may use, a thread context per queue pair (its buffers, its queue's
// address, its own copy of the packet-information block and its counters),
// the lock-step loop of one queue, the runs of those loops one after
// another and the summary into the node; and the receive that drains every
// receive queue in use, counting each queue's frames.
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

const u32 kAttemptsPerFrame = 500;
const u32 kWaitStepMs = 50;
const u32 kThreadTrace = 0x10000u;
const u32 kQueueTrace = 0x20u;
const u32 kDescriptorCrcError = 0x2u;

_TEVO_THREAD_CONTEXT* Contexts(ADAPTER_NODE* node) {
    return static_cast<_TEVO_THREAD_CONTEXT*>(node->ThreadContexts);
}

bool Stopped(const u32* stop) {
    return stop != NULL && *stop == 1;
}

bool RandomFrames(const TxrxParameters* p) {
    return p->GenerateRandomPacketData != 0 || p->GenerateRandomPayloadData != 0 || p->GenerateRandomPacketSize != 0;
}

bool IsValidationFailure(OXA_STATUS status) {
    return status == TEVO_STATUS_PACKET_VALIDATION() || status == TEVO_STATUS_VLAN_VALIDATION();
}

// Loopback modes 1-4 bring the frames back to this port.
bool LoopsBack(const ADAPTER_NODE* node) {
    const u32 mode = node->CachedLinkState.LoopbackMode;
    return mode >= 1 && mode <= 4;
}

void TraceRejected(u64 received, u32 mine, OXA_STATUS status) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Corrupted packet #%d or it wasnt ours we sent, MyPacket = %d\n",
                        static_cast<u32>(received), mine);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "The packet may have arrived from an external source.\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "We'll attempt to receive again to see if other packets are pending.\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Status = %x.\n", status);
}

// The VLAN check of a frame received with filtering and stripping on: a
// frame of a disabled id should not have come, one of an enabled id must
// carry the expected tag in the descriptor status's high half.
OXA_STATUS CheckVlan(ADAPTER_NODE* node, const TxrxParameters* p, u32 descriptor, u32 vlanId) {
    if (p->VlanFilterintEnabled == 0 || p->VlanStrippingEnabled == 0) {
        return OXA_SUCCESS;
    }
    if (OxaIsVlanIdEnabled(node->Handle, vlanId) != TRUE) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Received VLAN packet with disabled VLAN ID\n");
        return TEVO_STATUS_VLAN_VALIDATION();
    }
    const u32 tag = descriptor >> 16;
    if (tag != (vlanId & 0xFFFFu)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Error in expected VLAN tag in received packet.  Expected = 0x%04X, Received = 0x%04X\n",
                            vlanId & 0xFFFFu, tag);
        return TEVO_STATUS_VLAN_VALIDATION();
    }
    OxaMaskedDebugPrint(kQueueTrace, "Received packet and stripped VLAN tag: 0x%04X\n", tag);
    return OXA_SUCCESS;
}

// The receive phase of one frame on the queue, as the central lock-step
// loop has it: a rejected frame is read past (at most 500 times), and only
// a following time-out makes it one verification error.
OXA_STATUS ReceiveOnQueue(ADAPTER_NODE* node, TxrxParameters* p, u32 queue, u32* stop, u8* rx, const u8* tx,
                          u32 txLength, u32 vlanId) {
    _TEVO_THREAD_CONTEXT* context = _TevoThreadContextOf(node, queue);
    const bool vlanChecked = p->VlanFilterintEnabled != 0 && p->VlanStrippingEnabled != 0;
    const bool disabledId = vlanChecked && OxaIsVlanIdEnabled(node->Handle, vlanId) != TRUE;
    memset(rx, 0, TEVO_FRAME_BUFFER_BYTES);
    u32 attempts = 0;
    for (;;) {
        u32 rxLength = TEVO_FRAME_BUFFER_BYTES;
        u32 descriptor = 0;
        OXA_STATUS result = _TevoPollForAndReceivePacket(node, p, queue, rx, &rxLength, stop, &descriptor);
        if (result == OXA_SUCCESS) {
            result = CheckVlan(node, p, descriptor, vlanId);
        }
        if (result == TEVO_STATUS_EXPECTED_PACKET()) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "_TevoGenericTransmitReceiveThread - RxResources = 0, timed out retry %d of %d\n",
                                attempts, kAttemptsPerFrame);
            if (attempts == 0 && disabledId) {
                return OXA_SUCCESS;  // the filter kept out what it should
            }
            if (attempts == 0) {
                OxaMaskedDebugPrint(
                    OXA_DEBUG_DIAGNOSTIC,
                    "Expected packet is not received. No data corruption occurred, but packet is missing\n");
                return result;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Incrementing packet validation error count\n");
            node->Stats.VerificationErrors++;
            result = TEVO_STATUS_PACKET_VALIDATION();
            if (p->ContinueAfterVerifyError != 0) {
                TraceRejected(context != NULL ? context->PacketsReceived : 0, 0, result);
            }
            return result;
        }
        bool accepted = true;
        if (p->StopOnRxDescriptorCrcError == 1 && (descriptor & kDescriptorCrcError) != 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Descriptor write-back shows a CRC error! Stopping the loop\n");
            accepted = false;
        } else if (p->VerifyReceiveData == 1 &&
                   _TevoFastCheckPacketData(node, rx, rxLength, tx, txLength, p->PacketVerifyPercentage) != 1) {
            node->Stats.VerificationErrors--;
            accepted = false;
        }
        if (accepted) {
            return result;
        }
        TraceRejected(context != NULL ? context->PacketsReceived : 0, 1, result);
        attempts++;
        if (attempts >= kAttemptsPerFrame || result != OXA_SUCCESS) {
            return result;
        }
    }
}

}  // namespace

u32 TevoGetTxrxThreadCount(ADAPTER_NODE* node, TxrxParameters* parameters) {
    if (node == NULL || parameters == NULL || parameters->UseMultipleThreads != 1 || parameters->ThreadCount < 2) {
        return 1;
    }
    u32 count = parameters->ThreadCount;
    const u32 rx = OxaGetRxQueueCount(node->Handle);
    const u32 tx = OxaGetTxQueueCount(node->Handle);
    count = rx < count ? rx : count;
    count = tx < count ? tx : count;
    const u32 cpus = OxaGetLogicalCpuCount();
    return cpus < count ? cpus : count;
}

_TEVO_THREAD_CONTEXT* _TevoThreadContextOf(ADAPTER_NODE* node, u32 queue) {
    if (node == NULL || node->ThreadContexts == NULL || queue >= node->ThreadContextCount) {
        return NULL;
    }
    return &Contexts(node)[queue];
}

_TEVO_THREAD_START* _TevoAllocateAndInitializeThreadContexts(ADAPTER_NODE* node, OXA_SPIN_LOCK* lock, u32 count) {
    if (lock != NULL) {
        OxaInitializeSpinLock(lock);
    }
    if (node == NULL || count == 0) {
        return NULL;
    }
    OxaMaskedDebugPrint(kThreadTrace, "Allocating %d thread contexts\n", count);
    _TEVO_THREAD_START* records =
        static_cast<_TEVO_THREAD_START*>(_OxaAllocateMemory(count * sizeof(_TEVO_THREAD_START), __FILE__, __LINE__));
    if (records == NULL) {
        return NULL;
    }
    memset(records, 0, count * sizeof(_TEVO_THREAD_START));
    _TEVO_THREAD_CONTEXT* contexts = static_cast<_TEVO_THREAD_CONTEXT*>(
        _OxaAllocateMemory(count * sizeof(_TEVO_THREAD_CONTEXT), __FILE__, __LINE__));
    if (contexts == NULL) {
        _OxaFreeMemory(records, __FILE__, __LINE__);
        return NULL;
    }
    memset(contexts, 0, count * sizeof(_TEVO_THREAD_CONTEXT));
    node->ThreadContexts = contexts;
    node->ThreadContextCount = count;
    bool complete = true;
    for (u32 q = 0; q < count && complete; q++) {
        _TEVO_THREAD_CONTEXT& context = contexts[q];
        context.PacketInfo =
            static_cast<_TEVO_PACKET_INFO*>(_OxaAllocateMemory(sizeof(_TEVO_PACKET_INFO), __FILE__, __LINE__));
        context.TxBuffer = _TevoAllocateFrameBuffer();
        context.RxBuffer = _TevoAllocateFrameBuffer();
        complete = context.PacketInfo != NULL && context.TxBuffer != NULL && context.RxBuffer != NULL;
        if (context.PacketInfo != NULL) {
            if (node->PacketInfo != NULL) {
                memcpy(context.PacketInfo, node->PacketInfo, sizeof(_TEVO_PACKET_INFO));
            } else {
                memset(context.PacketInfo, 0, sizeof(_TEVO_PACKET_INFO));
            }
        }
        _OxaComputeMacAddress(node->PermanentMacAddress, q, context.MacAddress);
        _TEVO_THREAD_START& record = records[q];
        record.Node = node;
        record.QueueIndex = q;
        memcpy(record.BaseMacAddress, node->PermanentMacAddress, 6);
    }
    if (!complete) {
        _TevoFreeThreadContexts(node, records, count);
        return NULL;
    }
    return records;
}

void _TevoFreeThreadContexts(ADAPTER_NODE* node, _TEVO_THREAD_START* records, u32) {
    OxaMaskedDebugPrint(kThreadTrace, "Freeing thread contexts\n");
    if (node != NULL && node->ThreadContexts != NULL) {
        _TEVO_THREAD_CONTEXT* contexts = Contexts(node);
        // The node's count, not the caller's, says how many there are.
        for (u32 q = 0; q < node->ThreadContextCount; q++) {
            _OxaFreeMemory(contexts[q].TxBuffer, __FILE__, __LINE__);
            _OxaFreeMemory(contexts[q].RxBuffer, __FILE__, __LINE__);
            _OxaFreeMemory(contexts[q].PacketInfo, __FILE__, __LINE__);
        }
        _OxaFreeMemory(contexts, __FILE__, __LINE__);
        node->ThreadContexts = NULL;
        node->ThreadContextCount = 0;
    }
    _OxaFreeMemory(records, __FILE__, __LINE__);
}

void _TevoGenericTransmitReceiveThread(void* argument) {
    _TEVO_THREAD_START* record = static_cast<_TEVO_THREAD_START*>(argument);
    OxaMaskedDebugPrint(kThreadTrace, "Starting Thread.  Context ptr => %p\n", argument);
    if (record == NULL) {
        return;
    }
    ADAPTER_NODE* node = record->Node;
    TxrxParameters* p = record->Parameters;
    const u32 q = record->QueueIndex;
    _TEVO_THREAD_CONTEXT* context = _TevoThreadContextOf(node, q);
    _TEVO_THREAD_CONTEXT* first = _TevoThreadContextOf(node, 0);
    if (p == NULL || context == NULL || first == NULL || _TevoFrameTooLarge(p) == 1) {
        record->Result = 1;
        return;
    }
    u32* stop = record->Stop;
    // The link wait brings the node's cached link state (its loopback
    // mode) up to date.
    if (_TevoPollForValidLinkState(node, stop, 0, p->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(0x900000u, "Quitting because no valid link or loopback state.\n");
        record->Result = OXA_STATUS_NO_LINK();
        return;
    }
    node->CurrentTestStatus = 7;
    // Outside the loopback modes the frames go to the base address from
    // the queue's own; in them, to the queue's address.
    u8 destination[6];
    const bool loopback = LoopsBack(node);
    _OxaComputeMacAddress(loopback ? record->BaseMacAddress : node->PermanentMacAddress, q, context->MacAddress);
    memcpy(destination, loopback ? context->MacAddress : record->BaseMacAddress, 6);
    // The queue builds its frames from its own copy of the block.
    _TEVO_PACKET_INFO* nodeInfo = node->PacketInfo;
    if (nodeInfo != NULL) {
        node->PacketInfo = context->PacketInfo;
    }
    u8* tx = context->TxBuffer;
    u8* rx = context->RxBuffer;
    bool rxDone = _TevoIsUnlimitedCount(p->PacketsToReceive);
    u32 flags = 1;
    u32 vlanId = 0;
    u32 association = 0;
    u16 txLength = 0;
    bool built = false;
    OXA_STATUS result = TEVO_STATUS_EXPECTED_PACKET();
    while (!Stopped(stop)) {
        if (q == 0) {
            _TevoDetermineAndRunTxRxCallback(node);
        }
        if (!built || RandomFrames(p)) {
            _TevoSetIpSec(node, p, association++);
            txLength = _TevoBuildPacket(node, p, destination, record->UserDataLength, record->UserData, tx);
            if (!loopback && txLength >= 12) {
                memcpy(tx + 6, context->MacAddress, 6);
            }
            built = true;
        }
        _TevoSetVlanTxFlag(node, p, &flags, &vlanId);
        const OXA_STATUS sent = _TevoSendOnePacket(node, p, q, tx, txLength, &flags);
        if (sent != OXA_SUCCESS) {
            OxaMaskedDebugPrint(0x900000u, "OxaTransmitDataAndConfirm on queue %d failed code %08x, %s\n", q, sent,
                                OxaGetStatusCodeDescription(sent));
            result = sent;
            break;
        }
        result = ReceiveOnQueue(node, p, q, stop, rx, tx, txLength, vlanId);
        if (result == TEVO_STATUS_EXPECTED_PACKET()) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Expected packet not received, total rx packets so far: %d\n",
                                static_cast<u32>(context->PacketsReceived));
            if (p->ContinueOnMissingPacket == 0) {
                break;
            }
        } else if (IsValidationFailure(result)) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Breaking due to corrupted packet\n");
            if (p->ContinueAfterVerifyError == 0) {
                break;
            }
        }
        // The targets are the first context's: it counts every queue's
        // sends.
        if (!rxDone && !_TevoIsUnlimitedCount(p->PacketsToReceive) && first->PacketsReceived >= p->PacketsToReceive) {
            rxDone = true;
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "RxDone - PacketsSent = %d/%d\n",
                                static_cast<u32>(first->PacketsSent), static_cast<u32>(p->PacketsToSend));
        }
        const bool txDone = !_TevoIsUnlimitedCount(p->PacketsToSend) && first->PacketsSent >= p->PacketsToSend;
        if (txDone && rxDone) {
            break;
        }
    }
    if (nodeInfo != NULL) {
        node->PacketInfo = nodeInfo;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoGenericTransmitReceiveThread queue %d Finish stats:\n", q);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "   PacketsReceived: %d\n", static_cast<u32>(context->PacketsReceived));
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "   Returning code 0x%08x - %s\n", result,
                        OxaGetStatusCodeDescription(result));
    record->Result = result;
}

OXA_STATUS _TevoCreateAndWaitForThreads(OXA_THREAD_FUNCTION function, _TEVO_THREAD_START* records, u32 count) {
    ADAPTER_NODE* node = records != NULL && count != 0 ? records[0].Node : NULL;
    if (function != NULL && records != NULL && count != 0) {
        OxaMaskedDebugPrint(kThreadTrace, "Creating %d threads\n", count);
        for (u32 i = 0; i < count; i++) {
            OxaCreateThread(function, &records[i]);
        }
        for (u32 i = 0; i < count; i++) {
            while (OxaIsThreadRunning() == TRUE) {
                if (i >= 2) {
                    _TevoUpdateThreadTxrxStats(node, count);
                }
                OxaDelayMilliseconds(kWaitStepMs);
            }
        }
    }
    _TevoUpdateThreadTxrxStats(node, count);
    return OXA_SUCCESS;
}

void _TevoUpdateThreadTxrxStats(ADAPTER_NODE* node, u32 count) {
    if (node == NULL) {
        return;
    }
    u64 sent = 0;
    u64 received = 0;
    for (u32 q = 0; q < count; q++) {
        if (const _TEVO_THREAD_CONTEXT* context = _TevoThreadContextOf(node, q)) {
            sent += context->PacketsSent;
            received += context->PacketsReceived;
        }
    }
    node->Stats.PacketsSent = sent;
    node->Stats.PacketsReceived = received;
    // The verification errors the queues' loops counted stay: the contexts
    // keep none of their own, so the node's count is the run's.
}

OXA_STATUS _TevoGenericMultiQueueReceive(ADAPTER_NODE* node, u32* stop) {
    OxaMaskedDebugPrint(kQueueTrace, "Entering _TevoGenericMultiQueueReceive\n");
    if (node == NULL || stop == NULL || node->RxQueueStats == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 queues = OxaGetRxQueueCount(handle);
    OXA_STATUS result = OXA_SUCCESS;
    OxaSetReceiveUnit(handle, 1);
    if (_TevoPollForValidLinkState(node, stop, 0, 0) != 1) {
        OxaMaskedDebugPrint(kQueueTrace, "_TevoGenericMultiQueueReceive quitting due to no link\n");
        result = OXA_STATUS_NO_LINK();
    } else {
        // Each queue in use gets its receive resources once, as it is made
        // current.
        for (u32 q = 0; q < queues; q++) {
            if (node->RxQueueStats[q].InUse != 0) {
                OxaSetCurrentRxQueue(handle, q);
            }
        }
        u8* frame = _TevoAllocateFrameBuffer();
        if (frame == NULL) {
            result = OXA_STATUS_RESOURCE_ALLOCATION();
        }
        while (frame != NULL && *stop != 1) {
            for (u32 q = 0; q < queues && *stop != 1; q++) {
                if (node->RxQueueStats[q].InUse == 0) {
                    OxaMaskedDebugPrint(kQueueTrace, "Skipping receive on queue %d - it's not marked in use\n", q);
                    continue;
                }
                OxaMaskedDebugPrint(kQueueTrace, "Attempting receive on queue %d\n", q);
                u32 waiting = 0;
                OxaGetReceiveResourceCountOnQueue(handle, q, &waiting);
                if (waiting != 0) {
                    OxaMaskedDebugPrint(kQueueTrace, "Queue %d has %d packets\n", q, waiting);
                }
                for (u32 n = 0; n < waiting; n++) {
                    u32 length = TEVO_FRAME_BUFFER_BYTES;
                    result = OxaReceiveDataOnQueue(handle, q, frame, &length, NULL);
                    if (result == OXA_SUCCESS) {
                        node->RxQueueStats[q].Frames++;
                    } else {
                        OxaMaskedDebugPrint(kQueueTrace, "Queue %d, packet %d failed OxaReceiveData code 0x%08x\n", q,
                                            n, result);
                    }
                }
            }
        }
        if (frame != NULL) {
            _OxaFreeMemory(frame, __FILE__, __LINE__);
        }
    }
    OxaFreeReceiveResources(handle);
    OxaSetCurrentTxQueue(handle, 0);
    OxaSetCurrentRxQueue(handle, 0);
    return result;
}
