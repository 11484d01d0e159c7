// Several adapters of one machine served in turn from the multi-adapter
// list: the lock-step run (one frame out and one in per adapter per turn),
// used once an external loopback is set up on every adapter, and the
// free-running run with roles that moves frames in 2,048-byte pieces.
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

const u32 kReceiveWaitMs = 200;

// The free-running run's pieces and its longest frame.
const u32 kPieceBytes = 2048;
const u32 kFreeRunMaxFrame = 12272;

enum Role : u32 { kRoleNone = 0, kRoleBoth = 1, kRoleTransmit = 2, kRoleReceive = 3 };

u32 ListCount() {
    return Global_TxRxAdapterCount < TEVO_TXRX_LIST_SIZE ? Global_TxRxAdapterCount : TEVO_TXRX_LIST_SIZE;
}

void Release(void* buffer) {
    if (buffer != NULL) {
        _OxaFreeMemory(buffer, __FILE__, __LINE__);
    }
}

// One frame read in pieces into the receive buffer until its end; false
// when a read failed (nothing waiting), the frame then not judged. *good
// tells a passing frame from a bad one.
bool ReceivePieces(ADAPTER_NODE* node, const TxrxParameters* p, u8* rx, const u8* expected, bool* good) {
    *good = true;
    for (bool first = true;; first = false) {
        u32 length = kPieceBytes;
        u32 flags = 0;
        if (OxaReceiveData(node->Handle, rx, &length, &flags) != OXA_SUCCESS) {
            return false;
        }
        bool checked = true;
        if (first && p->AcceptBroadcastPackets == 0) {
            checked = length > 13 && memcmp(rx, node->PermanentMacAddress, 6) == 0;
            if (!checked) {
                *good = false;
            }
        }
        if (checked && p->VerifyReceiveData == 1 &&
            _TevoFastCheckPacketData(node, rx, length, expected, kPieceBytes, p->PacketVerifyPercentage) != 1) {
            *good = false;
        }
        if ((flags & 1u) != 0) {
            return true;
        }
    }
}

// The frame's length sent in pieces, each from the start of the copy, the
// last with end of frame; true when every piece went.
bool SendPieces(ADAPTER_NODE* node, const u8* copy, u32 length) {
    for (u32 offset = 0; offset < length; offset += kPieceBytes) {
        const u32 piece = length - offset < kPieceBytes ? length - offset : kPieceBytes;
        u32 flags = offset + piece >= length ? 1u : 0u;
        if (OxaTransmitData(node->Handle, copy, piece, &flags) != OXA_SUCCESS) {
            return false;
        }
    }
    return true;
}

}  // namespace

OXA_STATUS _TevoGenericMultipleAdapterTransmitAndReceive(TxrxParameters* p, u16 length, u8* data, u32* stop) {
    const u32 count = ListCount();
    if (count == 0 || p == NULL || stop == NULL) {
        return 1;
    }
    u32 polled = 0;
    for (u32 i = 0; i < count; i++) {
        const _TEVO_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[i];
        if (entry.Parameter == kRoleNone || entry.Node == NULL) {
            continue;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Polling for link on adapter %d\n", i);
        if (_TevoPollForValidLinkState(entry.Node, stop, 0, p->BlindLinkWait) != 1) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Adapter %d does not have link, breaking\n", i);
            return OXA_STATUS_NO_LINK();
        }
        polled++;
    }
    if (polled == 0) {
        return 1;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Adapters have link. Proceeding with the test.\n");
    if (p->PacketSize > kFreeRunMaxFrame) {
        p->PacketSize = kFreeRunMaxFrame;
    }
    // The builder may write past PacketSize (random sizes, a header longer
    // than it), so the frame gets a buffer for the longest frame it builds.
    u8* rx = static_cast<u8*>(_OxaAllocateMemory(kPieceBytes, __FILE__, __LINE__));
    u8* frame = _TevoAllocateFrameBuffer();
    u8* copy[TEVO_TXRX_LIST_SIZE] = {NULL};
    u32 frameLength[TEVO_TXRX_LIST_SIZE] = {0};
    bool built[TEVO_TXRX_LIST_SIZE] = {false};
    bool allocated = rx != NULL && frame != NULL;
    for (u32 i = 0; i < count && allocated; i++) {
        copy[i] = static_cast<u8*>(_OxaAllocateMemory(kPieceBytes, __FILE__, __LINE__));
        if (copy[i] == NULL) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "_TevoGenericMultipleAdapterTxRx: Allocation of TxPacket[%d] failed!\n", i);
            allocated = false;
        } else {
            memset(copy[i], 0, kPieceBytes);
        }
    }
    bool turned = false;
    if (allocated) {
        for (u32 i = 0; i < count; i++) {
            if (Global_AdapterTxrxList[i].Node != NULL) {
                TevoClearAdapterStatistics(Global_AdapterTxrxList[i].Node);
                Global_AdapterTxrxList[i].Node->CurrentTestStatus = 7;
            }
        }
    }
    u32 run = 0;
    for (u32 i = 0; allocated && *stop != 1; i = (i + 1) % count) {
        const _TEVO_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[i];
        ADAPTER_NODE* node = entry.Node;
        if (entry.Parameter == kRoleNone || entry.Parameter > kRoleReceive || node == NULL) {
            continue;
        }
        turned = true;
        node->CurrentTestStatus = 7;
        if (!built[i] || p->GenerateRandomPacketData == 1 || p->GenerateRandomPayloadData == 1) {
            _TevoSetIpSec(node, p, run++);
            frameLength[i] = _TevoBuildPacket(node, p, entry.MacAddress, length, data, frame);
            memcpy(copy[i], frame, frameLength[i] < kPieceBytes ? frameLength[i] : kPieceBytes);
            built[i] = true;
        }
        if (entry.Parameter == kRoleBoth || entry.Parameter == kRoleReceive) {
            bool good = true;
            if (ReceivePieces(node, p, rx, copy[i], &good)) {
                if (good) {
                    node->Stats.PacketsReceived++;
                } else {
                    node->Stats.PacketsFailedValidation++;
                }
            }
        }
        if (entry.Parameter == kRoleBoth || entry.Parameter == kRoleTransmit) {
            if (SendPieces(node, copy[i], frameLength[i])) {
                _TevoUpdateTxStats(node, p);
            }
            if (p->TxPacketPacingDisabled != 1) {
                OxaDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue : 100);
            }
            if (!_TevoIsUnlimitedCount(p->PacketsToSend) && node->Stats.PacketsSent == p->PacketsToSend) {
                break;
            }
        }
    }
    Release(rx);
    Release(frame);
    for (u32 i = 0; i < count; i++) {
        Release(copy[i]);
    }
    if (!allocated) {
        return 1;
    }
    return turned ? OXA_SUCCESS : 1;
}

OXA_STATUS _TevoGenericTestMultipleAdapterTransmitAndReceive(TxrxParameters* p, OXA_LINK_SETTINGS* link, u16 length,
                                                             u8* data, u32* stop) {
    const u32 count = ListCount();
    if (count == 0 || p == NULL || stop == NULL) {
        return 1;
    }
    for (u32 i = 0; i < count; i++) {
        if (Global_AdapterTxrxList[i].Node == NULL) {
            return 1;
        }
    }
    for (u32 i = 0; i < count; i++) {
        ADAPTER_NODE* node = Global_AdapterTxrxList[i].Node;
        if (link != NULL) {
            OxaResetLink(node->Handle, link, NULL);
        }
        OxaStartAdapter(node->Handle);
        OxaSetTransmitUnit(node->Handle, 1);
        OxaSetReceiveUnit(node->Handle, 1);
        _TevoSetTxRxQueue(node, p, 1);
        _TevoSetTxRxQueue(node, p, 0);
    }
    const OXA_STATUS status = _TevoGenericMultipleAdapterTransmitAndReceive(p, length, data, stop);
    for (u32 i = 0; i < count; i++) {
        OxaStopAdapter(Global_AdapterTxrxList[i].Node->Handle);
    }
    return status;
}

OXA_STATUS _TevoGenericMultiTransmitAndReceiveLockStep(TxrxParameters* p, u32* stop) {
    const u32 count = ListCount();
    if (count == 0 || p == NULL || stop == NULL) {
        return 1;
    }
    for (u32 i = 0; i < count; i++) {
        ADAPTER_NODE* node = Global_AdapterTxrxList[i].Node;
        if (node == NULL) {
            return 1;
        }
        _TevoSetTxRxQueue(node, p, 1);
        _TevoSetTxRxQueue(node, p, 0);
        if (_TevoPollForValidLinkState(node, stop, 0, p->BlindLinkWait) != 1) {
            Global_AdapterTxrxList[i].NoLink = 1;
            OxaMaskedDebugPrint(0x900000u, "_TevoGenericMultiTransmitAndReceiveLockStep: No link adapter %d.\n", i);
            return OXA_STATUS_NO_LINK();
        }
    }
    bool rxDone = _TevoIsUnlimitedCount(p->PacketsToReceive);
    u8* rx = _TevoAllocateFrameBuffer();
    u8* tx[TEVO_TXRX_LIST_SIZE] = {NULL};
    u16 length[TEVO_TXRX_LIST_SIZE] = {0};
    bool built[TEVO_TXRX_LIST_SIZE] = {false};
    bool allocated = rx != NULL;
    for (u32 i = 0; i < count && allocated; i++) {
        tx[i] = _TevoAllocateFrameBuffer();
        allocated = tx[i] != NULL;
    }
    OXA_STATUS last = OXA_SUCCESS;
    u32 run = 0;
    for (u32 i = 0; allocated && *stop != 1; i = (i + 1) % count) {
        _TEVO_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[i];
        if (entry.Parameter == 0) {
            continue;
        }
        ADAPTER_NODE* node = entry.Node;
        node->CurrentTestStatus = 7;
        if (!built[i] || p->GenerateRandomPacketData == 1 || p->GenerateRandomPayloadData == 1) {
            _TevoSetIpSec(node, p, run++);
            length[i] = _TevoBuildPacket(node, p, entry.MacAddress, 0, NULL, tx[i]);
            built[i] = true;
        }
        u32 flags = 1;
        if (OxaTransmitData(node->Handle, tx[i], length[i], &flags) == OXA_SUCCESS) {
            _TevoUpdateTxStats(node, p);
        }
        if (p->TxPacketPacingDisabled != 1) {
            OxaDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue : 2);
        }
        const u32 queue = OxaGetCurrentRxQueue(node->Handle);
        if (_TevoPollForPendingRxResource(node, queue, kReceiveWaitMs) == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Expected packet not received.\n");
            last = TEVO_STATUS_EXPECTED_PACKET();
        } else {
            u32 got = TEVO_FRAME_BUFFER_BYTES;
            last = OxaReceiveDataOnQueue(node->Handle, queue, rx, &got, NULL);
            if (last == OXA_SUCCESS &&
                (p->VerifyReceiveData != 1 || _TevoFastCheckPacketData(node, rx, TEVO_FRAME_BUFFER_BYTES, tx[i],
                                                                       length[i], p->PacketVerifyPercentage) == 1)) {
                node->Stats.PacketsReceived++;
            }
        }
        if (!rxDone && node->Stats.PacketsReceived >= p->PacketsToReceive) {
            rxDone = true;
        }
        if (rxDone && !_TevoIsUnlimitedCount(p->PacketsToSend) && node->Stats.PacketsSent >= p->PacketsToSend) {
            break;
        }
    }
    if (rx != NULL) {
        _OxaFreeMemory(rx, __FILE__, __LINE__);
    }
    for (u32 i = 0; i < count; i++) {
        if (tx[i] != NULL) {
            _OxaFreeMemory(tx[i], __FILE__, __LINE__);
        }
    }
    if (!allocated) {
        return 1;
    }
    return last == OXA_SUCCESS ? OXA_SUCCESS : 1;
}

OXA_STATUS _TevoLaunchMultipleAdapterExternalLoopback(TxrxParameters* p, u32 argument, u32* stop) {
    if (p == NULL || stop == NULL) {
        return 1;
    }
    for (u32 i = 0; i < Global_TxRxAdapterCount && i < TEVO_TXRX_LIST_SIZE; i++) {
        const OXA_STATUS status = _TevoSetupExternalLoopback(Global_AdapterTxrxList[i].Node, argument, p);
        if (status != OXA_SUCCESS) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                                "_TevoLaunchMultipleAdapterExternalLoopback: Setup External Failed\n");
            return status;
        }
    }
    return _TevoGenericMultiTransmitAndReceiveLockStep(p, stop);
}
