// The lock-step loops: one frame (or one burst) out, that very frame back,
// checked, and only then the next. The central loop of test-table slot 34
// with its extended and transmit-offload forms, the form that tolerates
// manageability traffic, the incrementing-payload test of slot 35 and the
// parameter dump the loops write at their start.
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

const u32 kAttemptsPerFrame = 500;
const u32 kReceiveWaitMs = 200;
const u32 kConfirmTimeout = 500;
const u32 kMissingFramesPassed = 10;
const u32 kSegmentAreaBytes = 18252;
const u32 kSegmentCount = 32;
const u32 kDescriptorCrcError = 0x2u;
const u32 kTxFlagMore = 0x2u;
const u32 kSegmentationOffload = 0x2000u;

bool IsValidationFailure(OXA_STATUS status) {
    return status == TEVO_STATUS_PACKET_VALIDATION() || status == TEVO_STATUS_VLAN_VALIDATION();
}

bool Stopped(const u32* stop) {
    return stop != NULL && *stop == 1;
}

// The frame is built again every round when it must differ from the last.
bool RandomFrames(const TxrxParameters* p) {
    return p->GenerateRandomPacketData != 0 || p->GenerateRandomPayloadData != 0 || p->GenerateRandomPacketSize != 0;
}

// The end of a round: receive-done once a real receive target is reached,
// transmit-done once a real send target is; the loop ends when both are.
bool TargetsReached(ADAPTER_NODE* node, const TxrxParameters* p, bool* rxDone) {
    if (!*rxDone && !_TevoIsUnlimitedCount(p->PacketsToReceive) && node->Stats.PacketsReceived >= p->PacketsToReceive) {
        *rxDone = true;
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "RxDone - PacketsSent = %d/%d\n",
                            static_cast<u32>(node->Stats.PacketsSent), static_cast<u32>(p->PacketsToSend));
    }
    const bool txDone = !_TevoIsUnlimitedCount(p->PacketsToSend) && node->Stats.PacketsSent >= p->PacketsToSend;
    return txDone && *rxDone;
}

void Pace(const TxrxParameters* p) {
    if (p->TxPacketPacingDisabled == 0) {
        OxaDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue : 2);
    }
}

void TraceRejected(ADAPTER_NODE* node, u32 mine, OXA_STATUS status) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Corrupted packet #%d or it wasnt ours we sent, MyPacket = %d\n",
                        static_cast<u32>(node->Stats.PacketsReceived), mine);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "The packet may have arrived from an external source.\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "We'll attempt to receive again to see if other packets are pending.\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Status = %x.\n", status);
}

void TraceFinish(ADAPTER_NODE* node, const TxrxParameters* p, const char* form, const char* sentFormat,
                 OXA_STATUS result) {
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%s Finish stats:\n", form);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, sentFormat, static_cast<u32>(node->Stats.PacketsSent));
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "   PacketsReceived: %d\n",
                        static_cast<u32>(node->Stats.PacketsReceived));
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "   PacketsToSend: %d\n", static_cast<u32>(p->PacketsToSend));
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "   Verification Success: %d\n",
                        static_cast<u32>(node->Stats.VerificationSuccesses));
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "   Verification Errors: %d\n",
                        static_cast<u32>(node->Stats.VerificationErrors));
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "   Returning code 0x%08x - %s\n", result,
                        OxaGetStatusCodeDescription(result));
}

// What every form does before its first frame: the checks, the link wait,
// the callback and the two frame buffers. 0 when the loop may run, else
// the loop's result.
OXA_STATUS StartLoop(ADAPTER_NODE* node, TxrxParameters* p, u32* stop, u8** tx, u8** rx) {
    *tx = NULL;
    *rx = NULL;
    if (node == NULL || p == NULL) {
        OxaMaskedDebugPrint(0x900000u, "Invalid adapter node so test cannot be run\n");
        return 1;
    }
    if (_TevoFrameTooLarge(p)) {
        return 1;
    }
    if (_TevoPollForValidLinkState(node, stop, 0, p->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(0x900000u, "Quitting because no valid link or loopback state.\n");
        return OXA_STATUS_NO_LINK();
    }
    _TevoDetermineAndRunTxRxCallback(node);
    node->CurrentTestStatus = 7;
    *tx = _TevoAllocateFrameBuffer();
    *rx = _TevoAllocateFrameBuffer();
    return OXA_SUCCESS;
}

void EndLoop(u8* tx, u8* rx) {
    _OxaFreeMemory(tx, __FILE__, __LINE__);
    _OxaFreeMemory(rx, __FILE__, __LINE__);
}

// Judges the frame in the receive buffer: a CRC error the descriptor
// reports, or a comparison that fails, rejects it. A failed comparison is
// not yet an error (the frame may be someone else's): its count is taken
// back, and only a following time-out counts one.
bool Judge(ADAPTER_NODE* node, const TxrxParameters* p, const u8* rx, u32 rxLength, const u8* tx, u32 txLength,
           u32 descriptor) {
    if (p->StopOnRxDescriptorCrcError == 1 && (descriptor & kDescriptorCrcError) != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Descriptor write-back shows a CRC error! Stopping the loop\n");
        return false;
    }
    if (p->VerifyReceiveData != 1) {
        return true;
    }
    if (_TevoFastCheckPacketData(node, rx, rxLength, tx, txLength, p->PacketVerifyPercentage) == 1) {
        return true;
    }
    node->Stats.VerificationErrors--;
    return false;
}

// The time-out of a receive phase: the first frame of the step never came
// (missing), or frames came and were rejected, which makes one
// verification error.
OXA_STATUS TimedOut(ADAPTER_NODE* node, bool anythingBefore) {
    if (!anythingBefore) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Expected packet is not received. No data corruption occurred, but packet is missing\n");
        return TEVO_STATUS_EXPECTED_PACKET();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Incrementing packet validation error count\n");
    node->Stats.VerificationErrors++;
    return TEVO_STATUS_PACKET_VALIDATION();
}

// The receive phase of one frame of the central loop.
OXA_STATUS ReceiveOne(ADAPTER_NODE* node, TxrxParameters* p, u32* stop, u8* rx, const u8* tx, u32 txLength, u32 flags,
                      u32 vlanId) {
    memset(rx, 0, TEVO_FRAME_BUFFER_BYTES);
    u32 attempts = 0;
    for (;;) {
        u32 rxLength = TEVO_FRAME_BUFFER_BYTES;
        u32 descriptor = 0;
        OXA_STATUS result =
            _TevoPollForAndReceivePacket(node, p, OxaGetCurrentRxQueue(node->Handle), rx, &rxLength, stop, &descriptor);
        if (result == OXA_SUCCESS) {
            result = _TevoGetVlanResult(node, p, flags, descriptor, vlanId, result);
        }
        if (result == TEVO_STATUS_EXPECTED_PACKET()) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "RxResources = 0, timed out retry %d of %d\n", attempts,
                                kAttemptsPerFrame);
            result = TimedOut(node, attempts != 0);
            if (result != TEVO_STATUS_EXPECTED_PACKET() && p->ContinueAfterVerifyError != 0) {
                TraceRejected(node, 0, result);
            }
            return result;
        }
        if (Judge(node, p, rx, rxLength, tx, txLength, descriptor)) {
            return result;
        }
        TraceRejected(node, 1, result);
        attempts++;
        if (attempts >= kAttemptsPerFrame || result != OXA_SUCCESS) {
            return result;
        }
    }
}

// One frame out on the queue; a failure is traced and ends the loop.
OXA_STATUS SendFrame(ADAPTER_NODE* node, TxrxParameters* p, u32 queue, const u8* tx, u32 txLength, u32* flags) {
    const OXA_STATUS sent = _TevoSendOnePacket(node, p, queue, tx, txLength, flags);
    if (sent != OXA_SUCCESS) {
        OxaMaskedDebugPrint(0x900000u, "OxaTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue, sent,
                            OxaGetStatusCodeDescription(sent));
    }
    return sent;
}

// The verdict after a receive phase: false when the loop ends.
bool GoOn(const TxrxParameters* p, OXA_STATUS phase, ADAPTER_NODE* node, u8 continueOnMissing) {
    if (phase == TEVO_STATUS_EXPECTED_PACKET()) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Expected packet not received, total rx packets so far: %d\n",
                            static_cast<u32>(node->Stats.PacketsReceived));
        return continueOnMissing != 0;
    }
    if (IsValidationFailure(phase)) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Breaking due to corrupted packet\n");
        return p->ContinueAfterVerifyError != 0;
    }
    return true;
}

}  // namespace

bool _TevoIsUnlimitedCount(u64 count) {
    return count == 0 || count == 0xFFFFFFFFull;
}

OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStep(ADAPTER_NODE* node, TxrxParameters* p, u8* destination,
                                                      u16 length, u8* data, u32* stop) {
    if (node != NULL && p != NULL) {
        if (_TevoCheckIfTxOffloadIsRequired(node, p) == 1) {
            return _TevoGenericTestTransmitAndReceiveLockStepWithTxOffload(node, p, destination, length, data, stop);
        }
        if (p->LockStepExCount != 0) {
            return _TevoGenericTestTransmitAndReceiveLockStepEx(node, p, destination, length, data, stop);
        }
    }
    TevoDebugPrintTxrxParametersStructure(p);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering _TevoGenericTestTransmitAndReceiveLockStep\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "This routine performs tx/rx in lock-step. This means\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "we TX one packet, poll for write-back to show packet is transmitted,\n");
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "we poll hardware for a packet to receive, and we receive the packet\n");
    if (p != NULL && p->VerifyReceiveData == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Then we byte compare the sent to the received packet.\n");
    }
    u8* tx;
    u8* rx;
    OXA_STATUS result = StartLoop(node, p, stop, &tx, &rx);
    if (result != OXA_SUCCESS) {
        return result;
    }
    bool rxDone = _TevoIsUnlimitedCount(p->PacketsToReceive);
    u32 flags = 1;
    u32 vlanId = 0;
    u32 association = 0;
    u32 tuple = 0;
    u16 txLength = 0;
    bool built = false;
    const bool rebuild = RandomFrames(p) || p->OffloadMode != 0;
    // A stop before the first frame: nothing came back.
    result = TEVO_STATUS_EXPECTED_PACKET();
    while (!Stopped(stop) && tx != NULL && rx != NULL) {
        _TevoDetermineAndRunTxRxCallback(node);
        if (!built || rebuild) {
            _TevoSetIpSec(node, p, association++);
            _TevoSetTuplePacket(node, p, tuple++);
            txLength = _TevoBuildPacket(node, p, destination, length, data, tx);
            built = true;
        }
        _TevoSetVlanTxFlag(node, p, &flags, &vlanId);
        _TevoSetTxRxQueue(node, p, 1);
        const u32 queue = OxaGetCurrentTxQueue(node->Handle);
        const OXA_STATUS sent = SendFrame(node, p, queue, tx, txLength, &flags);
        if (sent != OXA_SUCCESS) {
            result = sent;
            break;
        }
        result = ReceiveOne(node, p, stop, rx, tx, txLength, flags, vlanId);
        if (!GoOn(p, result, node, p->ContinueOnMissingPacket) || TargetsReached(node, p, &rxDone)) {
            break;
        }
    }
    EndLoop(tx, rx);
    TraceFinish(node, p, "_TevoGenericTransmitAndReceiveLockStep", "   PacketsSent: %d\n", result);
    return result;
}

OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStepEx(ADAPTER_NODE* node, TxrxParameters* p, u8* destination,
                                                        u16 length, u8* data, u32* stop) {
    TevoDebugPrintTxrxParametersStructure(p);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering _TevoGenericTestTransmitAndReceiveLockStepEx\n");
    u8* tx;
    u8* rx;
    OXA_STATUS result = StartLoop(node, p, stop, &tx, &rx);
    if (result != OXA_SUCCESS) {
        return result;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    bool rxDone = _TevoIsUnlimitedCount(p->PacketsToReceive);
    u16 txLength = 0;
    bool built = false;
    result = TEVO_STATUS_EXPECTED_PACKET();
    while (!Stopped(stop) && tx != NULL && rx != NULL) {
        _TevoDetermineAndRunTxRxCallback(node);
        if (!built || RandomFrames(p)) {
            txLength = _TevoBuildPacket(node, p, destination, length, data, tx);
            built = true;
        }
        // The burst covers LockStepExBytes: ceil(X / L) frames, all but the
        // last flagged as followed by more.
        const u32 burst = txLength == 0 ? 1 : (p->LockStepExCount + txLength - 1) / txLength;
        _TevoSetTxRxQueue(node, p, 1);
        OXA_STATUS sent = OXA_SUCCESS;
        for (u32 i = 0; i < burst && sent == OXA_SUCCESS; i++) {
            u32 flags = i + 1 < burst ? 1u | kTxFlagMore : 1u;
            sent = p->ConfirmEveryTransmit == 1
                       ? OxaTransmitDataAndConfirm(handle, tx, txLength, kConfirmTimeout, &flags)
                       : OxaTransmitData(handle, tx, txLength, &flags);
            if (sent == OXA_SUCCESS) {
                _TevoUpdateTxStats(node, p);
            }
        }
        if (sent != OXA_SUCCESS) {
            OxaMaskedDebugPrint(0x900000u, "OxaTransmitDataAndConfirm failed code %08x, %s\n", sent,
                                OxaGetStatusCodeDescription(sent));
            result = sent;
            break;
        }
        Pace(p);
        // The burst's receive phase: each accepted frame is counted and the
        // next one read as soon as it waits. A read that fails is a
        // time-out: a frame of the burst that is not there was not carried.
        memset(rx, 0, TEVO_FRAME_BUFFER_BYTES);
        u32 accepted = 0;
        u32 attempts = 0;
        bool lastLook = false;
        for (;;) {
            u32 rxLength = TEVO_FRAME_BUFFER_BYTES;
            u32 descriptor = 0;
            OXA_STATUS read = TEVO_STATUS_EXPECTED_PACKET();
            if (lastLook || _TevoPollForPendingRxResource(node, 0, kReceiveWaitMs) != 0) {
                read = OxaReceiveData(handle, rx, &rxLength, &descriptor);
            }
            if (read != OXA_SUCCESS) {
                if (lastLook) {
                    break;
                }
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                    "_TevoGenericTestTransmitAndReceiveLockStepEx - RxResources = 0, timed out retry "
                                    "%d of %d\n",
                                    attempts, kAttemptsPerFrame);
                result = TimedOut(node, attempts != 0 || accepted != 0);
                if (attempts != 0 && p->ContinueAfterVerifyError != 0) {
                    // One more read without waiting, for a frame that came
                    // behind the rejected ones.
                    lastLook = true;
                    continue;
                }
                break;
            }
            const u32 mine = _TevoIsPacketMyPacket(node, rx, p);
            if (mine != 1) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Received packet not destined for this adapter\n");
            }
            if (mine == 1 && Judge(node, p, rx, rxLength, tx, txLength, descriptor)) {
                node->Stats.PacketsReceived++;
                accepted++;
                result = OXA_SUCCESS;
                lastLook = false;
                if (accepted >= burst) {
                    break;
                }
                continue;
            }
            TraceRejected(node, mine, read);
            attempts++;
            if (lastLook) {
                break;
            }
            if (attempts >= kAttemptsPerFrame) {
                result = read;
                break;
            }
        }
        if (!GoOn(p, result, node, p->ContinueAfterVerifyError) || TargetsReached(node, p, &rxDone)) {
            break;
        }
    }
    EndLoop(tx, rx);
    TraceFinish(node, p, "_TevoGenericTransmitAndReceiveLockStepEx", "   PacketsSent = %d\n", result);
    return result;
}

OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStepWithTxOffload(ADAPTER_NODE* node, TxrxParameters* p,
                                                                   u8* destination, u16 length, u8* data, u32* stop) {
    TevoDebugPrintTxrxParametersStructure(p);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering _TevoGenericTestTransmitAndReceiveLockStepWithTxOffload\n");
    u8* tx;
    u8* rx;
    OXA_STATUS result = StartLoop(node, p, stop, &tx, &rx);
    if (result != OXA_SUCCESS) {
        return result;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const bool segmenting = (OxaGetOffloadMode(handle) & kSegmentationOffload) != 0;
    u8* segments = NULL;
    u32* segmentLengths = NULL;
    if (segmenting) {
        segments = static_cast<u8*>(_OxaAllocateMemory(kSegmentAreaBytes, __FILE__, __LINE__));
        segmentLengths = static_cast<u32*>(_OxaAllocateMemory(kSegmentCount * sizeof(u32), __FILE__, __LINE__));
    }
    const bool haveBuffers = tx != NULL && rx != NULL && (!segmenting || (segments != NULL && segmentLengths != NULL));
    bool rxDone = _TevoIsUnlimitedCount(p->PacketsToReceive);
    u32 flags = 1;
    u32 association = 0;
    u32 segmentCount = 0;
    u32 missing = 0;
    u16 txLength = 0;
    bool built = false;
    result = TEVO_STATUS_EXPECTED_PACKET();
    while (!Stopped(stop) && haveBuffers) {
        _TevoDetermineAndRunTxRxCallback(node);
        if (!built || RandomFrames(p)) {
            _TevoSetIpSec(node, p, association++);
            txLength = _TevoBuildPacketForOffload(node, p, destination, length, data, tx);
            segmentCount = 0;
            if (segmenting) {
                memset(segmentLengths, 0, kSegmentCount * sizeof(u32));
                if (_TevoBuildPacketSegments(node, tx, txLength, segments, segmentLengths, &segmentCount) !=
                        OXA_SUCCESS ||
                    segmentCount > kSegmentCount) {
                    segmentCount = 0;
                }
            }
            built = true;
        }
        const u32 queue = OxaGetCurrentTxQueue(handle);
        const OXA_STATUS sent = SendFrame(node, p, queue, tx, txLength, &flags);
        if (sent != OXA_SUCCESS) {
            result = sent;
            break;
        }
        // One frame back, or one per segment, each compared with its own
        // expected bytes. An accepted segment is also an attempt.
        const u32 expected = segmentCount != 0 ? segmentCount : 1;
        const u32 rxQueue = OxaGetCurrentRxQueue(handle);
        memset(rx, 0, TEVO_FRAME_BUFFER_BYTES);
        u32 accepted = 0;
        u32 attempts = 0;
        u32 offset = 0;
        bool lastLook = false;
        while (attempts < kAttemptsPerFrame) {
            u32 rxLength = TEVO_FRAME_BUFFER_BYTES;
            u32 descriptor = 0;
            OXA_STATUS read = TEVO_STATUS_EXPECTED_PACKET();
            if (lastLook || _TevoPollForPendingRxResource(node, rxQueue, kReceiveWaitMs) != 0) {
                read = OxaReceiveDataOnQueue(handle, rxQueue, rx, &rxLength, &descriptor);
            }
            if (read != OXA_SUCCESS) {
                if (lastLook) {
                    break;
                }
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                    "_TevoGenericTestTransmitAndReceiveLockStepWithTxOffload - RxResources = 0, timed "
                                    "out retry %d or %d\n",
                                    attempts, kAttemptsPerFrame);
                result = TimedOut(node, attempts != 0);
                if (attempts != accepted && p->ContinueAfterVerifyError != 0) {
                    lastLook = true;
                    continue;
                }
                break;
            }
            attempts++;
            const u32 mine = _TevoIsPacketMyPacketOnQueue(node, rx, p, rxQueue);
            bool good = false;
            if (mine != 1) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Received packet not destined for this adapter\n");
            } else if (segmentCount == 0) {
                good = Judge(node, p, rx, rxLength, tx, txLength, descriptor);
            } else if (p->StopOnRxDescriptorCrcError == 1 && (descriptor & kDescriptorCrcError) != 0) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                    "Descriptor write-back shows a CRC error! Stopping the loop\n");
            } else if (p->VerifyReceiveData != 1 ||
                       _TevoFastCheckPacketDataWithHeader(node, rx, rxLength, segments + offset,
                                                          segmentLengths[accepted], 100) == 1) {
                good = true;
            } else {
                node->Stats.VerificationErrors--;
            }
            if (good) {
                node->Stats.PacketsReceived++;
                if (segmentCount != 0) {
                    offset += segmentLengths[accepted];
                }
                accepted++;
                result = OXA_SUCCESS;
                lastLook = false;
                if (accepted >= expected) {
                    break;
                }
                continue;
            }
            TraceRejected(node, mine, read);
            if (lastLook) {
                break;
            }
        }
        if (result == TEVO_STATUS_EXPECTED_PACKET()) {
            missing++;
            if (missing > kMissingFramesPassed) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Expected packet not received, total rx packets so far: %d\n",
                                    static_cast<u32>(node->Stats.PacketsReceived));
                break;
            }
        }
        if (!GoOn(p, result, node, p->ContinueOnMissingPacket) || TargetsReached(node, p, &rxDone)) {
            break;
        }
    }
    _OxaFreeMemory(segments, __FILE__, __LINE__);
    _OxaFreeMemory(segmentLengths, __FILE__, __LINE__);
    EndLoop(tx, rx);
    TraceFinish(node, p, "_TevoGenericTestTransmitAndReceiveLockStepWithTxOffload", "   PacketsSent: %d\n", result);
    return result;
}

OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStepWithMngTolerance(ADAPTER_NODE* node, TxrxParameters* p,
                                                                      u8* destination, u16 length, u8* data,
                                                                      u32* stop) {
    TevoDebugPrintTxrxParametersStructure(p);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering _TevoGenericTestTransmitAndReceiveLockStepWithMngTolerance\n");
    u8* tx;
    u8* rx;
    OXA_STATUS result = StartLoop(node, p, stop, &tx, &rx);
    if (result != OXA_SUCCESS) {
        return result;
    }
    bool rxDone = _TevoIsUnlimitedCount(p->PacketsToReceive);
    const bool rebuild = RandomFrames(p) || p->OffloadMode != 0;
    u32 flags = 1;
    u16 txLength = 0;
    bool built = false;
    result = TEVO_STATUS_EXPECTED_PACKET();
    while (!Stopped(stop) && tx != NULL && rx != NULL) {
        _TevoDetermineAndRunTxRxCallback(node);
        if (!built || rebuild) {
            txLength = _TevoBuildPacket(node, p, destination, length, data, tx);
            built = true;
        }
        _TevoSetTxRxQueue(node, p, 1);
        const u32 queue = OxaGetCurrentTxQueue(node->Handle);
        const OXA_STATUS sent = SendFrame(node, p, queue, tx, txLength, &flags);
        if (sent != OXA_SUCCESS) {
            result = sent;
            break;
        }
        memset(rx, 0, TEVO_FRAME_BUFFER_BYTES);
        u32 rxLength = TEVO_FRAME_BUFFER_BYTES;
        result = _TevoPollForAndReceivePacket(node, p, OxaGetCurrentRxQueue(node->Handle), rx, &rxLength, stop, NULL);
        if (result == TEVO_STATUS_PACKET_VALIDATION()) {
            // Only someone else's frames were waiting: manageability
            // traffic on the same port.
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Unexpected packet detected, possibly MNG packet. Ignoring\n");
            result = OXA_SUCCESS;
        } else if (result == OXA_SUCCESS && p->VerifyReceiveData == 1 &&
                   _TevoFastCheckPacketData(node, rx, rxLength, tx, txLength, p->PacketVerifyPercentage) != 1) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Corrupted packet #%d detected\n",
                                static_cast<u32>(node->Stats.PacketsReceived));
            result = TEVO_STATUS_PACKET_VALIDATION();
        }
        if (!GoOn(p, result, node, p->ContinueOnMissingPacket) || TargetsReached(node, p, &rxDone)) {
            break;
        }
    }
    EndLoop(tx, rx);
    TraceFinish(node, p, "_TevoGenericTestTransmitAndReceiveLockStepWithMngTolerance", "   PacketsSent: %d\n", result);
    return result;
}

OXA_STATUS _TevoGenericTestTransmitAndReceiveIncPayload(ADAPTER_NODE* node, TxrxParameters* p, u8* destination,
                                                        u32* stop) {
    if (node == NULL || p == NULL || destination == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    _TevoStartAdapterForTest(node, p, NULL, 1);
    if (_TevoPollForValidLinkState(node, stop, 0, p->BlindLinkWait) != 1) {
        return 1;
    }
    p->PacketFormat = 0xFF010000u;
    p->GenerateRandomPacketSize = 1;
    memset(destination, 0xFF, 6);
    if (_TevoFrameTooLarge(p)) {
        return 1;
    }
    u8* tx = _TevoAllocateFrameBuffer();
    u8* rx = _TevoAllocateFrameBuffer();
    u8* reference = _TevoAllocateFrameBuffer();
    if (tx == NULL || rx == NULL || reference == NULL) {
        EndLoop(tx, rx);
        _OxaFreeMemory(reference, __FILE__, __LINE__);
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    memset(reference, 0, TEVO_FRAME_BUFFER_BYTES);
    for (u32 i = 0; i + 14 < TEVO_FRAME_BUFFER_BYTES; i++) {
        reference[14 + i] = static_cast<u8>(i);
    }
    _TevoDetermineAndRunTxRxCallback(node);
    node->CurrentTestStatus = 7;
    OXA_STATUS result = OXA_SUCCESS;
    bool nothingWaited = false;
    while (!Stopped(stop)) {
        const u16 txLength = _TevoBuildPacket(node, p, destination, 0, NULL, tx);
        _TevoSetTxRxQueue(node, p, 1);
        result = _TevoSendOnePacket(node, p, OxaGetCurrentTxQueue(handle), tx, txLength, NULL);
        if (result != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoSendOnePacket failed code %08x, %s\n", result,
                                OxaGetStatusCodeDescription(result));
        }
        u32 waiting = 0;
        if (OxaGetReceiveResourceCount(handle, &waiting) != OXA_SUCCESS) {
            waiting = 0;
        }
        if (waiting == 0) {
            result = TEVO_STATUS_EXPECTED_PACKET();
            nothingWaited = true;
        } else {
            _TevoSetTxRxQueue(node, p, 0);
            u32 rxLength = TEVO_FRAME_BUFFER_BYTES;
            result = OxaReceiveData(handle, rx, &rxLength, NULL);
            if (result == OXA_SUCCESS) {
                node->Stats.PacketsReceived++;
                // The 802.3 length field names the bytes to compare; never
                // more than the frame that came.
                u32 compare = static_cast<u32>(rx[12]) << 8 | rx[13];
                if (compare > rxLength) {
                    compare = rxLength;
                }
                if (_TevoFastCheckPacketData(node, rx, compare, reference, compare, 100) != 1) {
                    const u32 dump = compare > 14 ? compare - 14 : 0;
                    for (u32 i = 0; i < dump; i++) {
                        if (i % 8 == 0) {
                            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "\n    ");
                        }
                        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%02X ", rx[14 + i]);
                    }
                    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "\n-- END OF RX PACKET DATA---\n");
                    result = nothingWaited ? TEVO_STATUS_EXPECTED_PACKET() : 1;
                    break;
                }
            }
        }
        _TevoDetermineAndRunTxRxCallback(node);
    }
    EndLoop(tx, rx);
    _OxaFreeMemory(reference, __FILE__, __LINE__);
    return result;
}

OXA_STATUS TevoDebugPrintTxrxParametersStructure(const TxrxParameters* p) {
    if (p == NULL) {
        return 1;
    }
    const u32 mask = 0x18u;
    const char* dashes = "---------------------------------------\n";
    OxaMaskedDebugPrint(mask, "%s", dashes);
#define TEVO_DUMP(name, field) OxaMaskedDebugPrint(mask, "TxrxParameters->" name " = %d\n", static_cast<u32>(p->field))
    TEVO_DUMP("AcceptBroadcastPackets", AcceptBroadcastPackets);
    TEVO_DUMP("CalculatePacketDataCrc", CalculatePacketDataCrc);
    TEVO_DUMP("GenerateRandomPacketData", GenerateRandomPacketData);
    TEVO_DUMP("GenerateRandomPacketSize", GenerateRandomPacketSize);
    TEVO_DUMP("GenerateRandomPayloadData", GenerateRandomPayloadData);
    TEVO_DUMP("GenerateRandomPayloadSize", GenerateRandomPayloadSize);
    TEVO_DUMP("MaxRandomPacketSize", MaxRandomPacketSize);
    TEVO_DUMP("MinRandomPacketSize", MinRandomPacketSize);
    TEVO_DUMP("PacketCountLimit", PacketCountLimit);
    TEVO_DUMP("PacketFormat", PacketFormat);
    TEVO_DUMP("PacketPacingMicrosecondValue", PacketPacingMicrosecondValue);
    TEVO_DUMP("PacketSize", PacketSize);
    TEVO_DUMP("PacketsToReceive", PacketsToReceive);
    TEVO_DUMP("PacketsToSend", PacketsToSend);
    TEVO_DUMP("PacketVerifyPercentage", PacketVerifyPercentage);
    TEVO_DUMP("RxQueueNumber", RxQueueNumber);
    TEVO_DUMP("SmartEchoDisabled", SmartEchoDisabled);
    TEVO_DUMP("TxPacketPacingDisabled", TxPacketPacingDisabled);
    TEVO_DUMP("TxQueueNumber", TxQueueNumber);
    TEVO_DUMP("UseTevoHardwareStats", UseTevoHardwareStats);
    TEVO_DUMP("VerifyHwGeneratedCrc", VerifyHwGeneratedCrc);
    TEVO_DUMP("VerifyPacketDataCrc", VerifyPacketDataCrc);
    TEVO_DUMP("VerifyReceiveData", VerifyReceiveData);
    TEVO_DUMP("ClearStatsCounts", ClearStatsCounts);
    OxaMaskedDebugPrint(mask, "TxrxParameters->PacketFormat = 0x%x\n", p->PacketFormat);
    TEVO_DUMP("ContinueAfterVerifyError", ContinueAfterVerifyError);
    TEVO_DUMP("ConfirmEveryTransmit", ConfirmEveryTransmit);
    TEVO_DUMP("ContinueOnMissingPacket", ContinueOnMissingPacket);
    TEVO_DUMP("DontResetAdapter", DontResetAdapter);
    TEVO_DUMP("VlanStrippingEnabled", VlanStrippingEnabled);
    TEVO_DUMP("VlanFilterintEnabled", VlanFilterintEnabled);
#undef TEVO_DUMP
    OxaMaskedDebugPrint(mask, "%s", dashes);
    return OXA_SUCCESS;
}
