// The tests that load the link rather than check frames one by one: the
// transmit test (one frame preloaded into the whole ring when every frame
// is the same), and the blast test, whose frames (built, or read from a
// file) the hardware repeats over every transmit queue.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"

#include <cstdio>
#include <cstring>

namespace {

const u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const u32 kSetupMask = 0x18u;
// The least frame the builder makes: the Ethernet header.
const u32 kLeastFrame = 14;

u32 HeaderType(u32 format) {
    return (format >> 16) & 0xFFu;
}

}  // namespace

OXA_STATUS _TevoGenericTransmitSamePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length,
                                          u8* data, u32* stop) {
    OxaMaskedDebugPrint(kSetupMask, "Entering _TevoGenericTransmitSamePacket\n");
    OxaMaskedDebugPrint(kSetupMask, "This routine is used when one packet can be generated and\n");
    OxaMaskedDebugPrint(kSetupMask, "sent over and over again. It loads the whole ring with the\n");
    OxaMaskedDebugPrint(kSetupMask, "packet once, then only moves the tail, so the adapter can\n");
    OxaMaskedDebugPrint(kSetupMask, "send at full rate without a copy per packet. It will then\n");
    OxaMaskedDebugPrint(kSetupMask, "keep transmitting as fast as possible (move tail to head - 1).\n");
    if (node == NULL || parameters == NULL || stop == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    // Made current as given: a round-robin value is refused by the module
    // and the current queue stays.
    OxaSetCurrentTxQueue(handle, parameters->TxQueueNumber);
    if (_TevoPollForValidLinkState(node, stop, 0, parameters->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoTransmitSamePacket: Quitting because no link.\n");
        return OXA_STATUS_NO_LINK();
    }
    u8* frame = _TevoAllocateFrameBuffer();
    if (frame == NULL) {
        return 1;
    }
    const u16 frameLength = _TevoBuildPacket(node, parameters, destination, length, data, frame);
    u32 ring = 0;
    OxaGetTxResourceAllocationAmount(handle, &ring);
    const u64 wanted = parameters->PacketsToSend;
    const u32 burst = (wanted >> 32) == 0 && ring >= static_cast<u32>(wanted) ? static_cast<u32>(wanted) : 0xFFFFFFFFu;
    const u32 queue = OxaGetCurrentTxQueue(handle);
    u32 loaded = burst;
    OxaLoadPackets(handle, queue, frame, frameLength, frameLength, &loaded);
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "OxaLoadPackets added %d packets\n", loaded);
    _TevoDetermineAndRunTxRxCallback(node);
    while (*stop != 1) {
        u32 count = burst;
        OxaTransmitPackets(handle, queue, NULL, 0, 0, &count);
        if (parameters->UseTevoHardwareStats == 1) {
            _TevoUpdateTxStats(node, parameters);
        } else {
            node->Stats.PacketsSent += count;
        }
        if (parameters->PacketPacingMicrosecondValue != 0) {
            OxaDelayMicroseconds(parameters->PacketPacingMicrosecondValue);
        }
        _TevoDetermineAndRunTxRxCallback(node);
        if (!_TevoIsUnlimitedCount(wanted) && node->Stats.PacketsSent >= wanted) {
            break;
        }
    }
    _OxaFreeMemory(frame, __FILE__, __LINE__);
    return OXA_SUCCESS;
}

OXA_STATUS _TevoGenericTestTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS*, u8* destination,
                                    u16 length, u8* data, u32* stop) {
    if (node == NULL || parameters == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(kSetupMask, "_TevoGenericTestTransmit: starting the adapter\n");
    OxaStartAdapter(handle);
    OxaMaskedDebugPrint(kSetupMask, "_TevoGenericTestTransmit: enabling the transmitter\n");
    OxaSetTransmitUnit(handle, 1);
    u8* to = destination != NULL ? destination : const_cast<u8*>(kBroadcast);
    OxaSetOffloadMode(handle, parameters->OffloadMode);
    if (parameters->PacketFormat == 0xFF020001u || parameters->PacketFormat == 0xFF010001u) {
        parameters->GenerateRandomPacketData = 1;
    }
    node->CurrentTestStatus = 5;
    const u32 offload = parameters->OffloadMode;
    const bool samePacket = parameters->GenerateRandomPacketData != 1 && parameters->GenerateRandomPacketSize != 1 &&
                            OxaGetTxDescriptorType(handle) == 0 && parameters->UseTxDescriptors != 1 &&
                            (offload == 0 || (offload & 0x70000000u) != 0);
    OXA_STATUS result;
    if (samePacket) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Using _TevoTransmitSamePacket for speed.\n");
        result = node->FuncPointers.TevoFuncTransmit == NULL
                     ? OXA_STATUS_NOT_IMPLEMENTED()
                     : node->FuncPointers.TevoFuncTransmit(node, parameters, to, length, data, stop);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Random packet or Random size. Using _TevoTransmit\n");
        result = _TevoTransmit(node, parameters, to, length, data, stop);
    }
    OxaDelayMilliseconds(2);
    return result;
}

OXA_STATUS _TevoCustomBlastTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, u8*, u32* stop) {
    OxaMaskedDebugPrint(kSetupMask, "Entering _TevoCustomBlastTransmit\n");
    OxaMaskedDebugPrint(kSetupMask, "This routine is used when all the packets are preload from a file and \n");
    OxaMaskedDebugPrint(kSetupMask, "transmitted over again accross multiple Q. \n");
    if (node == NULL || parameters == NULL || stop == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    if (_TevoPollForValidLinkState(node, stop, 0, parameters->BlindLinkWait) != 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "_TevoTransmitSamePacket: Quitting because no link.\n");
        return OXA_STATUS_NO_LINK();
    }
    _TevoDetermineAndRunTxRxCallback(node);
    const u32 queues = OxaGetTxQueueCount(handle);
    while (*stop != 1) {
        for (u32 queue = 0; queue < queues && *stop != 1; queue++) {
            u32 count = 0;
            if (OxaBlastTransmitPackets(handle, queue, &count) != OXA_SUCCESS) {
                break;  // the next sweep starts at queue 0
            }
            node->Stats.PacketsSent += count;
            if (parameters->PacketPacingMicrosecondValue != 0) {
                OxaDelayMicroseconds(parameters->PacketPacingMicrosecondValue);
            }
        }
        _TevoDetermineAndRunTxRxCallback(node);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoGenericTestBlastTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                         u8* destination, const char* path, u32* stop) {
    if (node == NULL || parameters == NULL) {
        return 1;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OxaMaskedDebugPrint(kSetupMask, "_TevoGenericTestTransmit: starting the adapter\n");
    _TevoStartAdapterForTest(node, parameters, link, 0);
    const u32 size = parameters->PacketSize;
    u8* frame = static_cast<u8*>(_OxaAllocateMemory(size + TEVO_FRAME_BUFFER_SLACK, __FILE__, __LINE__));
    u8* payload = static_cast<u8*>(_OxaAllocateMemory(size + TEVO_FRAME_BUFFER_SLACK, __FILE__, __LINE__));
    auto release = [&]() {
        if (frame != NULL) {
            _OxaFreeMemory(frame, __FILE__, __LINE__);
        }
        if (payload != NULL) {
            _OxaFreeMemory(payload, __FILE__, __LINE__);
        }
    };
    if (size == 0 || frame == NULL || payload == NULL) {
        release();
        return 1;
    }
    u8* to = destination != NULL ? destination : const_cast<u8*>(kBroadcast);
    if (TEVO_DATA_PATTERN(parameters->PacketFormat) == TEVO_DATA_PATTERN_CALLER) {
        const u32 header = TevoGetHeaderSize(node, HeaderType(parameters->PacketFormat));
        // A size below the header leaves no room for file bytes, and an
        // unreadable file no frames: nothing is loaded in either case.
        FILE* file = path != NULL && size >= header ? fopen(path, "rb") : NULL;
        if (file == NULL) {
            release();
            return 1;
        }
        for (u64 i = 0; i < parameters->PacketsToSend; i++) {
            const u16 bytes = _TevoReadOneBlastPacket(file, payload, size - header);
            const u32 built = bytes + header < kLeastFrame ? kLeastFrame : bytes + header;
            parameters->PacketSize = built;
            const u16 length = _TevoBuildPacket(node, parameters, to, bytes, payload, frame);
            OxaLoadBlastPacket(handle, frame, length);
        }
        fclose(file);
        parameters->PacketSize = size;
    } else {
        for (u64 i = 0; i < parameters->PacketsToSend; i++) {
            const u16 length = _TevoBuildPacket(node, parameters, to, 0, NULL, frame);
            OxaLoadBlastPacket(handle, frame, length);
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Setting All queues for RX and TX in Custom Blast mode\n");
    const u32 queues = OxaGetTxQueueCount(handle);
    for (u32 queue = 0; queue < queues; queue++) {
        OxaSetCurrentTxQueue(handle, queue);
    }
    OxaSetCurrentRxQueue(handle, parameters->RxQueueNumber);
    OxaMaskedDebugPrint(kSetupMask, "_TevoGenericTestTransmit: enabling the transmitter\n");
    OxaSetTransmitUnit(handle, 1);
    node->CurrentTestStatus = 5;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Custom Packets Blasting Using _TevoCustomBlastTransmit\n");
    const OXA_STATUS result = node->FuncPointers.TevoFuncBlastTransmit == NULL
                                  ? OXA_STATUS_NOT_IMPLEMENTED()
                                  : node->FuncPointers.TevoFuncBlastTransmit(node, parameters, to, stop);
    OxaDelayMilliseconds(2);
    release();
    return result;
}
