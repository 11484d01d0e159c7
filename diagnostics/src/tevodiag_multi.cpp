// Several adapters of one machine served in turn from the multi-adapter
// list: the lock-step run (one frame out and one in per adapter per turn),
// used once an external loopback is set up on every adapter.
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

}  // namespace

OXA_STATUS _TevoGenericMultiTransmitAndReceiveLockStep(TxrxParameters* p, u32* stop) {
    const u32 count = Global_TxRxAdapterCount < TEVO_TXRX_LIST_SIZE ? Global_TxRxAdapterCount : TEVO_TXRX_LIST_SIZE;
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
