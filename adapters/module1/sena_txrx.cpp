// Module 1's command-block ring and receive ring in DMA memory, transmit
// and receive, the free-block accounting, bulk load and transmit, and the
// statistics counters. DMA memory is never touched directly: a block is
// copied into a work buffer, changed and copied back.
#include "adapters/module1/sena_i.h"

#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

// ---- Allocation ----

static u32 _OxaSenaRingCount(u32 count, u32 standard) {
    return count == 0 || count == 0xFFFFFFFFu ? standard : count;
}

static void _OxaSenaFreeCbNodes(OXA_SENA_CB_NODE* nodes, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (nodes[i].KernelAddress != 0) {
            _OxaFreeMemoryNonPaged(nodes[i].KernelAddress, __FILE__, __LINE__);
        }
        _OxaFreeMemory(nodes[i].PacketBuffer, __FILE__, __LINE__);
    }
    _OxaFreeMemory(nodes, __FILE__, __LINE__);
}

OXA_STATUS OxaSenaAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    sena->CbToUse = NULL;
    sena->CbToClean = NULL;
    count = _OxaSenaRingCount(count, OXA_SENA_DEFAULT_CBS);
    OXA_SENA_CB_NODE* nodes =
        static_cast<OXA_SENA_CB_NODE*>(_OxaAllocateMemory(count * sizeof(OXA_SENA_CB_NODE), __FILE__, __LINE__));
    if (nodes == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(nodes, 0, count * sizeof(OXA_SENA_CB_NODE));
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Allocating %d command block descriptors\n", count);
    for (u32 i = 0; i < count; i++) {
        OXA_SENA_CB_NODE& node = nodes[i];
        node.Next = &nodes[(i + 1) % count];
        node.Previous = &nodes[(i + count - 1) % count];
        node.KernelAddress = _OxaAllocateMemoryNonPaged(OXA_SENA_CB_BYTES, OXA_SENA_RING_ALIGNMENT,
                                                        &node.PhysicalAddress, __FILE__, __LINE__);
        node.PacketBuffer = static_cast<u8*>(_OxaAllocateMemory(OXA_SENA_CB_BYTES, __FILE__, __LINE__));
        if (node.KernelAddress == 0 || node.PacketBuffer == NULL) {
            _OxaSenaFreeCbNodes(nodes, count);
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "CB resource allocation failed.\n");
            return OXA_STATUS_RESOURCE_ALLOCATION();
        }
        OxaKMemset(node.KernelAddress, 0, OXA_SENA_CB_BYTES);
    }
    sena->CbRing = nodes;
    sena->CbToUse = sena->CbToClean = nodes;
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "CB descriptor ring at physical addr: 0x%08X'%08X\n",
                        static_cast<u32>(nodes[0].PhysicalAddress >> 32), static_cast<u32>(nodes[0].PhysicalAddress));
    return OXA_SUCCESS;
}

static u32 _OxaSenaCountNodes(const OXA_SENA_CB_NODE* first) {
    u32 count = 0;
    const OXA_SENA_CB_NODE* node = first;
    do {
        count++;
        node = node->Next;
    } while (node != first);
    return count;
}

static u32 _OxaSenaCountRfds(const OXA_SENA_RFD_NODE* first) {
    u32 count = 0;
    const OXA_SENA_RFD_NODE* node = first;
    do {
        count++;
        node = node->Next;
    } while (node != first);
    return count;
}

static void _OxaSenaFreeRfdNodes(OXA_SENA_RFD_NODE* nodes, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (nodes[i].KernelAddress != 0) {
            _OxaFreeMemoryNonPaged(nodes[i].KernelAddress, __FILE__, __LINE__);
        }
    }
    _OxaFreeMemory(nodes, __FILE__, __LINE__);
}

OXA_STATUS OxaSenaAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    sena->RxCurrent = NULL;
    count = _OxaSenaRingCount(count, OXA_SENA_DEFAULT_RFDS);
    OXA_SENA_RFD_NODE* nodes =
        static_cast<OXA_SENA_RFD_NODE*>(_OxaAllocateMemory(count * sizeof(OXA_SENA_RFD_NODE), __FILE__, __LINE__));
    if (nodes == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(nodes, 0, count * sizeof(OXA_SENA_RFD_NODE));
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Allocating %d receive resources\n", count);
    for (u32 i = 0; i < count; i++) {
        OXA_SENA_RFD_NODE& node = nodes[i];
        node.Next = &nodes[(i + 1) % count];
        node.Previous = &nodes[(i + count - 1) % count];
        node.KernelAddress = _OxaAllocateMemoryNonPaged(OXA_SENA_RFD_BYTES, OXA_SENA_RING_ALIGNMENT,
                                                        &node.PhysicalAddress, __FILE__, __LINE__);
        if (node.KernelAddress == 0) {
            _OxaSenaFreeRfdNodes(nodes, count);
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "RX resource allocation failed.\n");
            return OXA_STATUS_RESOURCE_ALLOCATION();
        }
        OxaKMemset(node.KernelAddress, 0, OXA_SENA_RFD_BYTES);
    }
    sena->RxRing = nodes;
    sena->RxCurrent = nodes;
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                        static_cast<u32>(nodes[0].PhysicalAddress >> 32), static_cast<u32>(nodes[0].PhysicalAddress));
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaFreeTransmitResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "OxaSenaFreeTransmitResources: Handle is not valid\n");
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->CbRing == NULL || sena->CbRing->KernelAddress == 0) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "OxaSenaFreeTransmitResources: freeing virtual memory.\n");
    _OxaSenaFreeCbNodes(sena->CbRing, _OxaSenaCountNodes(sena->CbRing));
    sena->CbRing = sena->CbToUse = sena->CbToClean = NULL;
    sena->CommandUnitRunning = 0;
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaFreeReceiveResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "OxaSenaFreeReceiveResources: Handle is not valid\n");
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->RxRing == NULL || sena->RxRing->KernelAddress == 0) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "OxaSenaFreeReceiveResources: freeing virtual memory.\n");
    _OxaSenaFreeRfdNodes(sena->RxRing, _OxaSenaCountRfds(sena->RxRing));
    sena->RxRing = sena->RxCurrent = NULL;
    return OXA_SUCCESS;
}

// ---- Building the rings at start ----

// A block as freshly built: no-operation, its link, no buffer descriptors.
static void _OxaSenaFreshBlock(u8* block, u32 link) {
    memset(block, 0, 16);
    _OxaSenaPut32(block + 4, link);
    _OxaSenaPut32(block + 8, 0xFFFFFFFFu);
    _OxaSenaPut16(block + 12, 0x8000);
}

OXA_STATUS _OxaSenaSetupTransmitStructures(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->CbRing == NULL) {
        return OXA_SUCCESS;
    }
    OXA_SENA_CB_NODE* node = sena->CbRing;
    do {
        u8 block[16];
        _OxaSenaFreshBlock(block, static_cast<u32>(node->Next->PhysicalAddress));
        OxaUtoKMemcpy(node->KernelAddress, block, sizeof(block));
        node->BytesQueued = 0;
        node = node->Next;
    } while (node != sena->CbRing);
    sena->CbToUse = sena->CbToClean = sena->CbRing;
    return OXA_SUCCESS;
}

static void _OxaSenaFreshRfd(u8* rfd, u32 link, BOOLEAN last) {
    memset(rfd, 0, 16);
    _OxaSenaPut16(rfd + 2, last ? 0x8000 : 0);
    _OxaSenaPut32(rfd + 4, link);
    _OxaSenaPut32(rfd + 8, 0xFFFFFFFFu);
    _OxaSenaPut16(rfd + 14, OXA_SENA_RFD_DATA);
}

OXA_STATUS _OxaSenaSetupReceiveStructures(OXA_ADAPTER_HANDLE adapter) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "Entering _OxaSenaSetupReceiveStructures\n");
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->RxRing == NULL) {
        return OXA_SUCCESS;
    }
    OXA_SENA_RFD_NODE* node = sena->RxRing;
    do {
        u8 rfd[16];
        _OxaSenaFreshRfd(rfd, static_cast<u32>(node->Next->PhysicalAddress), node->Next == sena->RxRing);
        OxaUtoKMemcpy(node->KernelAddress, rfd, sizeof(rfd));
        node = node->Next;
    } while (node != sena->RxRing);
    sena->RxCurrent = sena->RxRing;
    return OXA_SUCCESS;
}

// ---- Transmit ----

OXA_STATUS _OxaSenaTransmitFrame(OXA_ADAPTER_HANDLE adapter, u8* block, const void* data, u32 length) {
    OXA_STATUS status = OXA_SUCCESS;
    if (length > OXA_SENA_MAX_FRAME) {
        length = OXA_SENA_MAX_FRAME;
        status = OXA_STATUS_PACKET_TOO_LARGE();
    }
    memcpy(block + 16, data, length);
    _OxaSenaPut16(block + 2, OXA_SENA_CB_TRANSMIT);
    _OxaSenaPut32(block + 8, 0xFFFFFFFFu);
    _OxaSenaPut16(block + 12, static_cast<u16>(length | 0x8000u));
    block[14] = static_cast<u8>(length / 8);
    block[15] = 1;
    OXA_SENA_INTERFACE(adapter)->CbToUse->BytesQueued = length;
    return status;
}

OXA_STATUS _OxaSenaTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32, const void* frame, u32 length, u32*) {
    if (!OXA_SENA_INTERFACE(adapter)->CommandUnitRunning) {
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "OxaSenaTransmitData: OXA_ADAPTER_START_REQUIRED!!!\n");
        return OXA_STATUS_START_REQUIRED();
    }
    return _OxaSenaExecuteCb(adapter, frame, length, _OxaSenaTransmitFrame);
}

OXA_STATUS _OxaSenaTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32, const void* frame, u32 length,
                                                 u32 polls, u32*) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    u8* work = static_cast<u8*>(_OxaAllocateMemory(OXA_SENA_CB_BYTES, __FILE__, __LINE__));
    if (work == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    if (!sena->CommandUnitRunning) {
        _OxaFreeMemory(work, __FILE__, __LINE__);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "OxaSenaTransmitData: OXA_ADAPTER_START_REQUIRED!!!\n");
        return OXA_STATUS_START_REQUIRED();
    }
    OXA_STATUS status = _OxaSenaExecuteCb(adapter, frame, length, _OxaSenaTransmitFrame);
    if (status == OXA_SUCCESS) {
        status = OXA_STATUS_TRANSMIT_TIMEOUT();
        const OXA_SENA_CB_NODE* used = sena->CbToUse->Previous;
        for (u32 i = 0; i < polls; i++) {
            OxaKtoUMemcpy(work, used->KernelAddress, 2);
            if (_OxaSenaGet16(work) & OXA_SENA_CB_COMPLETE) {
                status = OXA_SUCCESS;
                break;
            }
            OxaDelayMicroseconds(1);
        }
    }
    _OxaFreeMemory(work, __FILE__, __LINE__);
    return status;
}

// ---- Free blocks ----

u32 _OxaSenaCountFreeBlocks(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->CbRing == NULL) {
        return 0;
    }
    if (sena->CbToUse != sena->CbToClean) {
        // The newest completed block, walking back from next-to-use.
        OXA_SENA_CB_NODE* newest = NULL;
        for (OXA_SENA_CB_NODE* node = sena->CbToUse; node != sena->CbToClean; node = node->Previous) {
            u8 status[2];
            OxaKtoUMemcpy(status, node->KernelAddress, 2);
            if (_OxaSenaGet16(status) & OXA_SENA_CB_COMPLETE) {
                newest = node;
                break;
            }
        }
        // Everything before it is done with; it stays, the unit suspended on it.
        while (newest != NULL && sena->CbToClean != newest) {
            OXA_SENA_CB_NODE* node = sena->CbToClean;
            u8 block[16];
            OxaKtoUMemcpy(block, node->KernelAddress, sizeof(block));
            if (_OxaSenaGet16(block) & OXA_SENA_CB_COMPLETE) {
                sena->Statistics.Counter[OXA_SENA_TX_BYTES] += node->BytesQueued;
            }
            node->BytesQueued = 0;
            const u32 link = _OxaSenaGet32(block + 4);
            memset(block, 0, sizeof(block));
            _OxaSenaPut32(block + 4, link);
            _OxaSenaPut32(block + 8, 0xFFFFFFFFu);
            OxaUtoKMemcpy(node->KernelAddress, block, sizeof(block));
            sena->CbToClean = node->Next;
        }
    }
    // Nodes strictly between next-to-use and next-to-clean going forward.
    u32 between = 0;
    for (const OXA_SENA_CB_NODE* node = sena->CbToUse->Next; node != sena->CbToClean && node != sena->CbToUse;
         node = node->Next) {
        between++;
    }
    if (sena->CbToUse == sena->CbToClean) {
        return _OxaSenaCountNodes(sena->CbRing) - 1;
    }
    return between;
}

OXA_STATUS _OxaSenaGetTransmitResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32, u32* free) {
    if (free == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *free = _OxaSenaCountFreeBlocks(adapter);
    return OXA_SUCCESS;
}

// ---- Receive ----

static OXA_STATUS _OxaSenaCheckReceiveNoResources(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    const u16 status = _OxaSenaRead16(adapter, OXA_SENA_SCB_STATUS);
    if ((status & OXA_SENA_RU_STATUS_MASK) != OXA_SENA_RU_NO_RESOURCES || sena->RxCurrent == NULL) {
        return status;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "RNR at Rx pointers: RxToProcess=%p\n",
                        static_cast<void*>(sena->RxCurrent));
    return _OxaSenaCsrIssueCommand(adapter, OXA_SENA_RU_START, static_cast<u32>(sena->RxCurrent->PhysicalAddress));
}

// The descriptor goes back as the new end of the list before the one
// before it stops being the end, so the unit never runs into a descriptor
// the host still holds.
static void _OxaSenaReturnRfdToRfa(OXA_SENA_ADAPTER_INTERFACE* sena) {
    OXA_SENA_RFD_NODE* node = sena->RxCurrent;
    u8 rfd[16];
    OxaKtoUMemcpy(rfd, node->KernelAddress, sizeof(rfd));
    _OxaSenaFreshRfd(rfd, _OxaSenaGet32(rfd + 4), TRUE);
    OxaUtoKMemcpy(node->KernelAddress, rfd, sizeof(rfd));
    u8 control[2] = {0, 0};
    OxaUtoKMemcpy(node->Previous->KernelAddress + 2, control, sizeof(control));
}

OXA_STATUS _OxaSenaReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32, void* buffer, u32* length, u32* endOfFrame) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->RxCurrent == NULL) {
        return OXA_STATUS_NO_RECEIVE_PENDING();
    }
    u8* rfd = static_cast<u8*>(_OxaAllocateMemory(OXA_SENA_RFD_BYTES, __FILE__, __LINE__));
    if (rfd == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    OxaKtoUMemcpy(rfd, sena->RxCurrent->KernelAddress, OXA_SENA_RFD_BYTES);
    if ((_OxaSenaGet16(rfd) & 0x8000u) == 0) {
        _OxaSenaCheckReceiveNoResources(adapter);
        _OxaFreeMemory(rfd, __FILE__, __LINE__);
        return OXA_STATUS_NO_RECEIVE_PENDING();
    }
    const u16 actual = _OxaSenaGet16(rfd + 12);
    const OXA_STATUS result = (actual & 0xC000u) == 0xC000u ? OXA_SUCCESS : OXA_STATUS_HARDWARE_FAILURE();
    if (endOfFrame != NULL) {
        *endOfFrame = (actual & 0x8000u) != 0 ? 1 : 0;
    }
    const u32 received = actual & 0x3FFFu;
    if (buffer != NULL && length != NULL && *length != 0) {
        // The length is the hardware's: never more than the descriptor holds.
        u32 copy = *length < received ? *length : received;
        copy = copy < OXA_SENA_RFD_DATA ? copy : OXA_SENA_RFD_DATA;
        memcpy(buffer, rfd + 16, copy);
        if (*length > copy) {
            *length = copy;
        }
    }
    sena->Statistics.Counter[OXA_SENA_RX_BYTES] += received;
    _OxaSenaReturnRfdToRfa(sena);
    _OxaSenaCheckReceiveNoResources(adapter);
    sena->RxCurrent = sena->RxCurrent->Next;
    _OxaFreeMemory(rfd, __FILE__, __LINE__);
    return result;
}

OXA_STATUS _OxaSenaGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32, u32* ready) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (ready == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    *ready = 0;
    if (sena->RxRing == NULL) {
        return OXA_SUCCESS;
    }
    const u32 size = _OxaSenaCountRfds(sena->RxRing);
    const OXA_SENA_RFD_NODE* node = sena->RxCurrent;
    for (u32 i = 0; i < size; i++, node = node->Next) {
        u8 status[2];
        OxaKtoUMemcpy(status, node->KernelAddress, 2);
        if ((_OxaSenaGet16(status) & 0x8000u) == 0) {
            break;
        }
        (*ready)++;
    }
    if (*ready == 0) {
        _OxaSenaCheckReceiveNoResources(adapter);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (enable == 1 && !sena->ReceiveUnitEnabled) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Enabling the receive unit\n");
        const u32 first = sena->RxRing != NULL ? static_cast<u32>(sena->RxRing->PhysicalAddress) : 0;
        const OXA_STATUS status = _OxaSenaCsrIssueCommand(adapter, OXA_SENA_RU_START, first);
        OxaDelayMilliseconds(10);
        const u16 ru = _OxaSenaRead16(adapter, OXA_SENA_SCB_STATUS) & OXA_SENA_RU_STATUS_MASK;
        if (ru == OXA_SENA_RU_READY) {
            sena->ReceiveUnitEnabled = 1;
            return status;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "RU did not start RuStatus = %02X\n", ru);
        return OXA_STATUS_START_REQUIRED();
    }
    if (enable == 0 && sena->ReceiveUnitEnabled) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Stopping the receive unit\n");
        const OXA_STATUS status = _OxaSenaCsrIssueCommand(adapter, OXA_SENA_RU_ABORT, 0);
        OxaDelayMilliseconds(10);
        const u16 ru = _OxaSenaRead16(adapter, OXA_SENA_SCB_STATUS) & OXA_SENA_RU_STATUS_MASK;
        if (ru != OXA_SENA_RU_READY) {
            sena->ReceiveUnitEnabled = 0;
            return status;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "RU did not stop\n");
        return OXA_STATUS_START_REQUIRED();
    }
    return OXA_SUCCESS;
}

// ---- Bulk load and transmit ----

OXA_STATUS _OxaSenaLoadPackets(OXA_ADAPTER_HANDLE adapter, u32, const void* pool, u32 poolSize, u32 packetSize,
                               u32* count) {
    if (count == NULL || pool == NULL || packetSize > adapter->MaxPacketSize || packetSize > OXA_SENA_CB_BYTES) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 free = _OxaSenaCountFreeBlocks(adapter);
    *count = *count < free ? *count : free;
    OXA_SENA_CB_NODE* node = OXA_SENA_INTERFACE(adapter)->CbToUse;
    u32 offset = 0;
    for (u32 i = 0; i < *count && node != NULL; i++, node = node->Next) {
        memcpy(node->PacketBuffer, static_cast<const u8*>(pool) + offset, packetSize);
        node->LoadedLength = packetSize;
        offset += packetSize;
        if (offset >= poolSize) {
            offset = 0;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* pool, u32 poolSize,
                                   u32 packetSize, u32* count) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    OXA_SENA_CB_NODE* node = sena->CbToUse;
    OXA_STATUS status = OXA_SUCCESS;
    if (pool != NULL) {
        status = OxaLoadPackets(adapter, queue, pool, poolSize, packetSize, count);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet Count from OxaLoadPackets = %d\n", *count);
    } else {
        const u32 free = _OxaSenaCountFreeBlocks(adapter);
        *count = *count < free ? *count : free;
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet Count = %d\n", *count);
    }
    for (u32 i = 0; i < *count && node != NULL; i++, node = node->Next) {
        status = OxaTransmitData(adapter, node->PacketBuffer, node->LoadedLength, NULL);
    }
    return status;
}

// ---- Control structures ----

OXA_STATUS _OxaSenaGetRxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->RxRing == NULL) {
        return OXA_STATUS_START_REQUIRED();
    }
    memcpy(record, sena->RxRing, sizeof(OXA_SENA_RFD_NODE));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaGetTxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->CbRing == NULL) {
        return OXA_STATUS_START_REQUIRED();
    }
    memcpy(record, sena->CbRing, sizeof(OXA_SENA_CB_NODE));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    const OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->CbRing == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = _OxaSenaCountNodes(sena->CbRing);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSenaGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    const OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->RxRing == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = _OxaSenaCountRfds(sena->RxRing);
    return OXA_SUCCESS;
}

// ---- Statistics ----

OXA_STATUS _OxaSenaAllocateStatisticsArea(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->StatisticsDump != 0) {
        return OXA_SUCCESS;
    }
    u64 physical = 0;
    const OXA_UPTR dump = _OxaAllocateMemoryNonPaged(OXA_SENA_DUMP_BYTES, 4, &physical, __FILE__, __LINE__);
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY | OXA_DEBUG_INITIALIZATION, "Allocated stats memory at 0x%08x'%08x\n",
                        static_cast<u32>(physical >> 32), static_cast<u32>(physical));
    // The controller takes a 32-bit dump address.
    if (dump == 0 || (physical >> 32) != 0 || static_cast<u32>(physical) == 0xFFFFFFFFu) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY | OXA_DEBUG_INITIALIZATION,
                            "Stats memory either out of range for adapter or failed to allocate\n");
        if (dump != 0) {
            _OxaFreeMemoryNonPaged(dump, __FILE__, __LINE__);
        }
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    sena->StatisticsDump = dump;
    sena->StatisticsDumpPhysical = physical;
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY | OXA_DEBUG_INITIALIZATION,
                        "Issuing CSR command giving HW stats memory address\n");
    _OxaSenaCsrIssueCommand(adapter, OXA_SENA_CU_DUMP_ADDRESS, static_cast<u32>(physical));
    return OXA_SUCCESS;
}

void _OxaSenaFreeStatisticsArea(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (sena->StatisticsDump != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing statistics memory\n");
        _OxaFreeMemoryNonPaged(sena->StatisticsDump, __FILE__, __LINE__);
        sena->StatisticsDump = 0;
        sena->StatisticsDumpPhysical = 0;
    }
}

static OXA_STATUS _OxaSenaUpdateStatistics(OXA_ADAPTER_HANDLE adapter) {
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    if (!sena->AdapterStarted || sena->StatisticsDump == 0) {
        return OXA_STATUS_START_REQUIRED();
    }
    u8 dump[OXA_SENA_DUMP_COPY];
    _OxaSenaCsrIssueCommand(adapter, OXA_SENA_CU_DUMP_RESET, 0);
    OxaDelayMilliseconds(20);
    OxaKtoUMemcpy(dump, sena->StatisticsDump, OXA_SENA_DUMP_COPY);
    if (_OxaSenaGet32(dump + 64) == OXA_SENA_DUMP_DONE) {
        u8 cleared[4] = {0, 0, 0, 0};
        OxaUtoKMemcpy(sena->StatisticsDump + 64, cleared, sizeof(cleared));
        for (u32 k = 0; k < 16; k++) {
            sena->Statistics.Counter[k] += _OxaSenaGet32(dump + 4 * k);
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaSenaGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_SUCCESS;
    }
    const OXA_STATUS status = _OxaSenaUpdateStatistics(adapter);
    if (buffer == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (size < OXA_SENA_DUMP_BYTES) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    memcpy(buffer, &OXA_SENA_INTERFACE(adapter)->Statistics, sizeof(_OXA_SENA_STATISTICS));
    return status;
}

OXA_STATUS OxaSenaUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8, u8) {
    if (_OxaIsHandleValidFunc(adapter)) {
        _OxaSenaUpdateStatistics(adapter);
    }
    return OXA_SUCCESS;
}

u32 _OxaSenaGetHwStatFailures(OXA_ADAPTER_HANDLE adapter) {
    _OxaSenaUpdateStatistics(adapter);
    const _OXA_SENA_STATISTICS& s = OXA_SENA_INTERFACE(adapter)->Statistics;
    return static_cast<u32>(s.Counter[10]) + static_cast<u32>(s.Counter[11]);
}

OXA_STATUS OxaSenaClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_SENA_ADAPTER_INTERFACE* sena = OXA_SENA_INTERFACE(adapter);
    OxaUpdateTxRxStatistics(adapter, 1, 1);
    memset(&sena->Statistics, 0, sizeof(sena->Statistics));
    if (sena->StatisticsDump != 0) {
        OxaKMemset(sena->StatisticsDump, 0, OXA_SENA_DUMP_COPY);
    }
    return OXA_SUCCESS;
}
