// Both ends of a link on one machine: the dual-adapter test (one port
// sends, the other echoes, frame by frame), the peer test repeating it at
// every speed both ports support, and the spanning-tree listener.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"

#include <cstring>

#define TEVO_STATUS_NO_COMMON_SPEED() \
    OxaMakeCode(3, OXA_FACILITY_DIAGNOSTICS, 0x701F, "No compatible link partner or link speed was found.")
#define TEVO_STATUS_UNKNOWN_FAILURE() OxaMakeCode(3, OXA_FACILITY_DIAGNOSTICS, 0x6003, "Unknown failure")

namespace {

const u8 kBridgeGroup[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
const u32 kBridgeBufferBytes = 2048;
const u32 kSpanningTreeDefaultMs = 90000;

bool RandomFrames(const TxrxParameters* p) {
    return p->GenerateRandomPacketData == 1 || p->GenerateRandomPayloadData == 1 || p->GenerateRandomPacketSize == 1;
}

// The speeds of the peer test, in the order they run.
struct PeerSpeed {
    u32 Bit;
    u64 Frames;
    u32 TestStatus;
    const char* Entered;
};
const PeerSpeed kPeerSpeeds[] = {
    {OXA_LINK_10_FULL, 500, 8, "Link 10mbit entered for testing\n"},
    {OXA_LINK_100_FULL, 5000, 9, "Link 100mbit entered for testing\n"},
    {OXA_LINK_1000_FULL, 15000, 10, "Link 1 gbit entered for testing\n"},
    {OXA_LINK_10G_FULL, 15000, 11, "Link 10 gbit entered for testing\n"},
};
const u32 kPeerPasses = 5;
const u32 kPeerResetTries = 3;

bool Retried(OXA_STATUS status) {
    return status == TEVO_STATUS_EXPECTED_PACKET() || status == OXA_STATUS_NO_LINK() ||
           status == OXA_STATUS_TRANSMIT_TIMEOUT();
}

void Release(u8* buffer) {
    if (buffer != NULL) {
        _OxaFreeMemory(buffer, __FILE__, __LINE__);
    }
}

}  // namespace

OXA_STATUS _TevoGenericTestDualAdapterSenderResponder(ADAPTER_NODE* sender, ADAPTER_NODE* responder, TxrxParameters* p,
                                                      OXA_LINK_SETTINGS* link, u16 length, u8* data, u32* stop) {
    if (sender == NULL || responder == NULL || p == NULL || stop == NULL) {
        return 1;
    }
    _TevoStartAdapterForTest(sender, p, link, 1);
    _TevoStartAdapterForTest(responder, p, link, 1);
    if (p->ClearStatsCounts == 1) {
        TevoClearAdapterStatistics(sender);
        TevoClearAdapterStatistics(responder);
    }
    _TevoSetTxRxQueue(sender, p, 1);
    _TevoSetTxRxQueue(sender, p, 0);
    sender->CurrentTestStatus = 2;
    if (_TevoPollForValidLinkState(sender, stop, 0, p->BlindLinkWait) != 1 ||
        _TevoPollForValidLinkState(responder, stop, 0, p->BlindLinkWait) != 1) {
        const OXA_STATUS none = OXA_STATUS_NO_LINK();
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Test did not start because one of the adapters did not have link - returning 0x%x\n",
                            none);
        OxaStopAdapter(sender->Handle);
        OxaStopAdapter(responder->Handle);
        return none;
    }
    u8* tx = _TevoAllocateFrameBuffer();
    u8* rx = _TevoAllocateFrameBuffer();
    u8* echo = _TevoAllocateFrameBuffer();
    OXA_STATUS result = OXA_SUCCESS;
    if (tx == NULL || rx == NULL || echo == NULL) {
        result = OXA_STATUS_RESOURCE_ALLOCATION();
    } else {
        _TevoDetermineAndRunTxRxCallback(sender);
        sender->CurrentTestStatus = 7;
        bool rxDone = _TevoIsUnlimitedCount(p->PacketsToReceive);
        u16 txLength = 0;
        for (u32 round = 0; *stop != 1; round++) {
            if (round == 0 || RandomFrames(p)) {
                _TevoSetIpSec(sender, p, round);
                txLength = _TevoBuildPacket(sender, p, responder->PermanentMacAddress, length, data, tx);
            }
            if (p->TxQueueNumber == 0xFFFFFFFFu) {
                _TevoSetTxRxQueue(sender, p, 1);
            }
            const u32 txQueue = OxaGetCurrentTxQueue(sender->Handle);
            result = _TevoSendOnePacket(sender, p, txQueue, tx, txLength, NULL);
            if (result != OXA_SUCCESS) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "OxaTransmitDataAndConfirm failed code %08x, %s\n", result,
                                    OxaGetStatusCodeDescription(result));
                break;
            }
            if (p->CheckSourceMac == 1) {
                memcpy(p->ExpectedSourceMac, sender->PermanentMacAddress, 6);
            }
            u32 got = TEVO_FRAME_BUFFER_BYTES;
            result = _TevoPollForAndReceivePacket(responder, p, OxaGetCurrentRxQueue(responder->Handle), echo, &got,
                                                  stop, NULL);
            if (result != OXA_SUCCESS) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Packet was sent but was not received by responder\n");
                break;
            }
            if (p->SmartEchoDisabled != 1) {
                memmove(echo, echo + 6, 6);
                memcpy(echo + 6, responder->PermanentMacAddress, 6);
            }
            const u32 echoQueue = OxaGetCurrentTxQueue(responder->Handle);
            result = _TevoSendOnePacket(responder, p, echoQueue, echo, got, NULL);
            if (result != OXA_SUCCESS) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                    "Responder was unable to transmit on queue %d failed code %08x, %s\n", echoQueue,
                                    result, OxaGetStatusCodeDescription(result));
                break;
            }
            if (p->CheckSourceMac == 1 && p->SmartEchoDisabled != 1) {
                memcpy(p->ExpectedSourceMac, responder->PermanentMacAddress, 6);
            }
            u32 back = TEVO_FRAME_BUFFER_BYTES;
            result =
                _TevoPollForAndReceivePacket(sender, p, OxaGetCurrentRxQueue(sender->Handle), rx, &back, stop, NULL);
            if (result != OXA_SUCCESS) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Packet was not received from the responder\n");
                break;
            }
            if (p->VerifyReceiveData == 1 &&
                _TevoFastCheckPacketData(sender, rx, back, tx, txLength, p->PacketVerifyPercentage) != 1) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Packet was received but failed verification (corrupted)\n");
                if (p->ContinueAfterVerifyError != 1) {
                    result = TEVO_STATUS_PACKET_VALIDATION();
                    break;
                }
            }
            _TevoDetermineAndRunTxRxCallback(sender);
            if (!rxDone && sender->Stats.PacketsReceived >= p->PacketsToReceive) {
                rxDone = true;
            }
            if (rxDone && !_TevoIsUnlimitedCount(p->PacketsToSend) && sender->Stats.PacketsSent >= p->PacketsToSend) {
                break;
            }
        }
    }
    Release(tx);
    Release(rx);
    Release(echo);
    OxaStopAdapter(sender->Handle);
    OxaStopAdapter(responder->Handle);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoGenericTestDualAdapterSenderResponder returning 0x%08x!\n", result);
    return result;
}

u8 _TevoGenericTestPeerSenderResponderReset(ADAPTER_NODE* a, ADAPTER_NODE* b, OXA_LINK_SETTINGS* link, u32* stop) {
    for (u32 attempt = 1; attempt <= kPeerResetTries; attempt++) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Resetting both adapters\n");
        OxaResetAdapter(a->Handle);
        OxaResetAdapter(b->Handle);
        OxaResetLink(a->Handle, link, NULL);
        OxaResetLink(b->Handle, link, NULL);
        if (TevoPollForValidLinkState(a, stop, 0) == 1 && TevoPollForValidLinkState(b, stop, 0) == 1) {
            return 1;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Could not link at speed %d... resetting and retrying - previous link attempts %d\n",
                            link->AutoNegAdvertisedSpeedDuplex, attempt);
    }
    return 0;
}

OXA_STATUS _TevoGenericTestPeerSenderResponder(ADAPTER_NODE* a, ADAPTER_NODE* b, TxrxParameters* p, u32* stop) {
    if (a == NULL || b == NULL || p == NULL || stop == NULL) {
        return 1;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Entering peer sender responder test.\n");
    u32 capsA = 0;
    u32 capsB = 0;
    OxaGetLinkCapabilities(a->Handle, &capsA);
    OxaGetLinkCapabilities(b->Handle, &capsB);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Link Capabilities: 0x%08x, 0x%08x\n", capsA, capsB);
    bool any = false;
    for (const PeerSpeed& speed : kPeerSpeeds) {
        if ((capsA & capsB & speed.Bit) != 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "%s", speed.Entered);
            any = true;
        }
    }
    if (!any) {
        OxaMaskedDebugPrint(0x900000u,
                            "The test was unable to run. No link speeds were in common on the two adapters.\n");
        return TEVO_STATUS_NO_COMMON_SPEED();
    }
    p->DontResetAdapter = 1;
    p->DontStartAdapter = 1;
    p->ClearStatsCounts = 1;
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 index = 0; index < sizeof(kPeerSpeeds) / sizeof(kPeerSpeeds[0]) && *stop != 1; index++) {
        const PeerSpeed& speed = kPeerSpeeds[index];
        if ((capsA & capsB & speed.Bit) == 0) {
            continue;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Linking at speed %d (0=10, 1=100, 2=1gb, 3=10gb)\n", index);
        OXA_LINK_SETTINGS link;
        memset(&link, 0, sizeof(link));
        link.Size = sizeof(link);
        link.AutoNegEnabled = 1;
        link.AutoNegAdvertisedSpeedDuplex = speed.Bit;
        p->PacketsToSend = speed.Frames;
        u32 pass = 1;
        for (; pass <= kPeerPasses && *stop != 1; pass++) {
            a->CurrentTestStatus = speed.TestStatus;
            if (_TevoGenericTestPeerSenderResponderReset(a, b, &link, stop) != 1) {
                status = OXA_STATUS_NO_LINK();
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Breaking out due to no link\n");
                continue;
            }
            if (pass > 1) {
                OxaDelayMilliseconds(2000);
            }
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Calling TevoTestDualAdapterSenderResponder\n");
            a->CurrentTestStatus = 7;
            status = TevoTestDualAdapterSenderResponder(a, b, p, NULL, 0, NULL, stop);
            if (status == OXA_SUCCESS) {
                break;
            }
            if (!Retried(status)) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Error: %s on pass %d. breaking and ending test...\n",
                                    OxaGetStatusCodeDescription(status), pass);
                break;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Error: %s on pass %d. Retrying....\n",
                                OxaGetStatusCodeDescription(status), pass);
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Pass %d of TevoTestDualAdapterSenderResponder returned code 0x%08x %s\n", pass, status,
                            OxaGetStatusCodeDescription(status));
        if (*stop == 1) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Breaking due to user hitting escape - pass %d\n", pass);
        }
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return status;
}

OXA_STATUS _TevoTestForSpanningTree(ADAPTER_NODE* node, u32 timeout, u8* found, u32* stop) {
    if (node == NULL || found == NULL || stop == NULL) {
        return 1;
    }
    *stop = 0;
    *found = 0;
    u8* frame = static_cast<u8*>(_OxaAllocateMemory(kBridgeBufferBytes, __FILE__, __LINE__));
    if (frame == NULL) {
        return TEVO_STATUS_UNKNOWN_FAILURE();
    }
    if (OxaResetAdapter(node->Handle) != OXA_SUCCESS || OxaSetReceiveUnit(node->Handle, 1) != OXA_SUCCESS) {
        _OxaFreeMemory(frame, __FILE__, __LINE__);
        return TEVO_STATUS_ADAPTER_NOT_READY();
    }
    const u64 ticks =
        static_cast<u64>(timeout != 0 ? timeout : kSpanningTreeDefaultMs) * OxaGetTimeStampsPerMillisecond();
    const u64 start = OxaGetTimeStamp();
    while (*stop != 1 && OxaGetTimeStamp() - start < ticks) {
        u32 waiting = 0;
        OxaGetReceiveResourceCount(node->Handle, &waiting);
        for (; waiting != 0; waiting--) {
            u32 length = kBridgeBufferBytes;
            if (OxaReceiveData(node->Handle, frame, &length, NULL) == OXA_SUCCESS && length >= 6 &&
                memcmp(frame, kBridgeGroup, 6) == 0) {
                *found = 1;
                _OxaFreeMemory(frame, __FILE__, __LINE__);
                return OXA_SUCCESS;
            }
        }
    }
    _OxaFreeMemory(frame, __FILE__, __LINE__);
    return OXA_SUCCESS;
}
