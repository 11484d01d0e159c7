// Module 4's transmit, receive and statistics: frames go out of buffers of
// the core's transmit-buffer pool, described by transmit work entries on
// the NIC queue pair's send queue; received frames land in the module's
// own receive buffers, described by receive work entries posted at start
// and reposted one by one; completions come back as 16-byte entries on the
// NIC completion queue. One queue pair exists: queue 0 is the only one.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

#define OXA_PESK_TX_CONFIRM_ATTEMPTS 10000u
#define OXA_PESK_RX_ATTEMPTS 500u
#define OXA_PESK_CQE_TRANSMIT 0x01000000u
#define OXA_PESK_CQE_ERROR 0x00FF0000u
#define OXA_PESK_TX_WANT_COMPLETION 0x8u

static u32 _OxaPeskBufferSize(void) {
    return OxaGetMaximumContiguousAllocationSize();
}

static _OXA_PESK_QUEUE_PAIR* _OxaPeskQueuePairOf(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    return queue == 0 ? OXA_PESK_INTERFACE(adapter)->QueuePairs : NULL;
}

static void _OxaPeskSendDoorbell(OXA_ADAPTER_HANDLE adapter, const _OXA_PESK_QUEUE_PAIR* qp, u32 count) {
    _OxaPeskWriteMacRegister32(adapter, OXA_PESK_WORK_QUEUE_DOORBELL,
                               (qp->Number & 0x3FFFFu) | 0x800000u | count << 24);
}

static void _OxaPeskReceiveDoorbell(OXA_ADAPTER_HANDLE adapter, const _OXA_PESK_QUEUE_PAIR* qp, u32 count) {
    _OxaPeskWriteMacRegister32(adapter, OXA_PESK_WORK_QUEUE_DOORBELL, count << 24 | (qp->Number & 0x3FFFFu));
}

static void _OxaPeskTransmitEntry(_OXA_PESK_WQE* entry, u32 w0, u32 length, u64 physical) {
    memset(entry, 0, sizeof(*entry));
    entry->w[0] = w0;
    entry->w[1] = length;
    entry->w[3] = length << 16;
    entry->w[6] = static_cast<u32>(physical);
    entry->w[7] = static_cast<u32>(physical >> 32);
}

// ---- Resources ----

OXA_STATUS _OxaPeskAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32) {
    const BOOLEAN byDefault = count == 0 || count == 0xFFFFFFFFu;
    OXA_STATUS status = OXA_SUCCESS;
    if (adapter->TransmitPool.Entries == NULL) {
        status = _OxaAllocateTransmitBuffers(adapter, byDefault ? OXA_PESK_TX_BUFFERS : count, _OxaPeskBufferSize(),
                                             OXA_PESK_DMA_ALIGNMENT);
    }
    _OXA_PESK_QUEUE_PAIR* qp = OXA_PESK_INTERFACE(adapter)->QueuePairs;
    if (qp != NULL && qp->BufferIds == NULL) {
        // Entry k names the buffer of send entry k: never fewer entries
        // than the send ring has.
        u32 ids = byDefault ? OXA_PESK_BUFFER_IDS : count;
        if (ids < OXA_PESK_QP_ENTRIES) {
            ids = OXA_PESK_QP_ENTRIES;
        }
        qp->BufferIds = static_cast<u32*>(_OxaAllocateMemory(ids * sizeof(u32), __FILE__, __LINE__));
        if (qp->BufferIds != NULL) {
            memset(qp->BufferIds, 0, ids * sizeof(u32));
            qp->BufferIdCount = ids;
        }
    }
    return status;
}

OXA_STATUS _OxaPeskReleaseReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    if (qp == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (qp->ReceiveBuffers != NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing RX buffers.\n");
        for (u32 i = 0; i < qp->ReceiveBufferCount; i++) {
            if (qp->ReceiveBuffers[i] != 0) {
                _OxaFreeDeviceDmaMemory(adapter, qp->ReceiveBuffers[i], __FILE__, __LINE__);
            }
            qp->ReceiveBuffers[i] = 0;
            if (qp->ReceiveBufferPhysical != NULL) {
                qp->ReceiveBufferPhysical[i] = 0;
            }
        }
        _OxaFreeMemory(qp->ReceiveBuffers, __FILE__, __LINE__);
        qp->ReceiveBuffers = NULL;
    }
    if (qp->ReceiveBufferPhysical != NULL) {
        _OxaFreeMemory(qp->ReceiveBufferPhysical, __FILE__, __LINE__);
        qp->ReceiveBufferPhysical = NULL;
    }
    qp->ReceiveBufferCount = 0;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskAllocateReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 count) {
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    if (qp == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (qp->ReceiveBuffers != NULL) {
        return OXA_SUCCESS;
    }
    // Receive entry i describes buffer i: at least a ring's worth.
    u32 n = count == 0 || count == 0xFFFFFFFFu ? OXA_PESK_RX_BUFFERS : count;
    if (n < OXA_PESK_QP_ENTRIES) {
        n = OXA_PESK_QP_ENTRIES;
    }
    qp->ReceiveBufferPhysical = static_cast<u64*>(_OxaAllocateMemory(n * sizeof(u64), __FILE__, __LINE__));
    qp->ReceiveBuffers = static_cast<OXA_UPTR*>(_OxaAllocateMemory(n * sizeof(OXA_UPTR), __FILE__, __LINE__));
    if (qp->ReceiveBufferPhysical == NULL || qp->ReceiveBuffers == NULL) {
        _OxaPeskReleaseReceiveResourcesPerQueue(adapter, queue);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(qp->ReceiveBufferPhysical, 0, n * sizeof(u64));
    memset(qp->ReceiveBuffers, 0, n * sizeof(OXA_UPTR));
    qp->ReceiveBufferCount = n;
    const u32 size = _OxaPeskBufferSize();
    for (u32 i = 0; i < n; i++) {
        qp->ReceiveBuffers[i] = _OxaAllocateDeviceDmaMemory(adapter, size, OXA_PESK_DMA_ALIGNMENT,
                                                            &qp->ReceiveBufferPhysical[i], __FILE__, __LINE__);
        if (qp->ReceiveBuffers[i] == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "OxaPeskAllocateReceiveResources: Rx Buffer Alloc Failed\n");
            _OxaPeskReleaseReceiveResourcesPerQueue(adapter, queue);
            return OXA_STATUS_RESOURCE_ALLOCATION();
        }
        OxaKMemset(qp->ReceiveBuffers[i], 0, size);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32) {
    if (OXA_PESK_INTERFACE(adapter)->QueuePairs == NULL) {
        return OXA_SUCCESS;
    }
    return _OxaPeskAllocateReceiveResourcesPerQueue(adapter, 0, count);
}

OXA_STATUS _OxaPeskFreeReceiveResources(OXA_ADAPTER_HANDLE adapter) {
    if (OXA_PESK_INTERFACE(adapter)->QueuePairs != NULL) {
        (void)_OxaPeskReleaseReceiveResourcesPerQueue(adapter, 0);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskFreeTransmitResources(OXA_ADAPTER_HANDLE adapter) {
    _OXA_PESK_QUEUE_PAIR* qp = OXA_PESK_INTERFACE(adapter)->QueuePairs;
    if (qp != NULL && qp->BufferIds != NULL) {
        _OxaFreeMemory(qp->BufferIds, __FILE__, __LINE__);
        qp->BufferIds = NULL;
        qp->BufferIdCount = 0;
    }
    return _OxaFreeTransmitBuffers(adapter);
}

// ---- Units and queues ----

OXA_STATUS _OxaPeskSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    _OxaPeskWriteIndexed(adapter, _OxaPeskPortBlock(adapter) + OXA_PESK_TX_ENABLE, enable ? 1 : 0);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    _OxaPeskWriteIndexed(adapter, _OxaPeskPortBlock(adapter) + OXA_PESK_RX_ENABLE, enable ? 1 : 0);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskSetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->QueuePairs == NULL || queue >= pesk->TxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    pesk->CurrentTxQueue = queue;
    const OXA_STATUS status = _OxaPeskAllocateTransmitResources(adapter, 0, 0);
    return pesk->QueuePairs->Context != 0 ? OXA_SUCCESS : status;
}

OXA_STATUS _OxaPeskSetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    if (pesk->QueuePairs == NULL || queue >= pesk->RxQueueCount) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    pesk->CurrentRxQueue = queue;
    return _OxaPeskAllocateReceiveResourcesPerQueue(adapter, queue, 0);
}

u32 _OxaPeskGetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter) {
    return OXA_PESK_INTERFACE(adapter)->CurrentTxQueue;
}

u32 _OxaPeskGetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter) {
    return OXA_PESK_INTERFACE(adapter)->CurrentRxQueue;
}

u32 _OxaPeskGetTxQueueCount(OXA_ADAPTER_HANDLE adapter) {
    return OXA_PESK_INTERFACE(adapter)->TxQueueCount;
}

u32 _OxaPeskGetRxQueueCount(OXA_ADAPTER_HANDLE adapter) {
    return OXA_PESK_INTERFACE(adapter)->RxQueueCount;
}

OXA_STATUS _OxaPeskGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    _OXA_PESK_QUEUE_PAIR* qp = OXA_PESK_INTERFACE(adapter)->QueuePairs;
    if (qp == NULL) {
        *count = 0;
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = qp->SendCount;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    _OXA_PESK_QUEUE_PAIR* qp = OXA_PESK_INTERFACE(adapter)->QueuePairs;
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (qp == NULL) {
        *count = 0;
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = qp->ReceiveCount;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskGetTransmitDescriptorCountOnQueue(OXA_ADAPTER_HANDLE, u32, u32* count) {
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *count = OXA_PESK_QP_ENTRIES;
    return OXA_SUCCESS;
}

// ---- Receive setup at start ----

OXA_STATUS _OxaPeskSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    if (qp == NULL || qp->ReceiveRing == 0 || qp->ReceiveBuffers == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    for (u32 i = 0; i < qp->ReceiveCount && i < qp->ReceiveBufferCount; i++) {
        _OXA_PESK_WQE entry;
        memset(&entry, 0, sizeof(entry));
        entry.w[0] = _OxaPeskBufferSize();
        entry.w[2] = static_cast<u32>(qp->ReceiveBufferPhysical[i]);
        entry.w[3] = static_cast<u32>(qp->ReceiveBufferPhysical[i] >> 32);
        OxaUtoKMemcpy(qp->ReceiveRing + i * OXA_PESK_WQE_BYTES, &entry, OXA_PESK_WQE_BYTES);
    }
    qp->ReceiveIndex = 0;
    qp->ReceiveConsumer = 0;
    _OxaPeskReceiveDoorbell(adapter, qp, OXA_PESK_RX_POSTED_AT_START);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskSetupReceiveStructures(OXA_ADAPTER_HANDLE adapter) {
    return _OxaPeskSetupReceiveStructuresPerQueue(adapter, 0);
}

OXA_STATUS _OxaPeskSetupTxRxResources(OXA_ADAPTER_HANDLE adapter) {
    return _OxaPeskSetupReceiveStructures(adapter);
}

// ---- Events and completions ----

// The event entry at the event queue's index, or 0 when there is none.
static u64 _OxaPeskPeekEvent(_OXA_PESK_CE_QUEUE* eq) {
    u64 entry = 0;
    if (eq != NULL && eq->Ring != 0) {
        OxaKtoUMemcpy(&entry, eq->Ring + eq->Index * OXA_PESK_EVENT_BYTES, OXA_PESK_EVENT_BYTES);
    }
    return entry;
}

static void _OxaPeskConsumeEvent(_OXA_PESK_CE_QUEUE* eq, u64 entry) {
    entry &= ~OXA_PESK_EVENT_VALID;
    OxaUtoKMemcpy(eq->Ring + eq->Index * OXA_PESK_EVENT_BYTES, &entry, OXA_PESK_EVENT_BYTES);
    eq->Index = (eq->Index + 1) % OXA_PESK_EVENT_ENTRIES;
}

// The whole NIC completion ring, e3 of entry i at words[4 * i + 3].
static BOOLEAN _OxaPeskReadNicRing(const _OXA_PESK_COMPLETION_QUEUE* cq, u32* words) {
    if (cq == NULL || cq->Ring == 0 || cq->Count != OXA_PESK_NIC_CQ_ENTRIES) {
        return FALSE;
    }
    OxaKtoUMemcpy(words, cq->Ring, OXA_PESK_NIC_CQ_ENTRIES * OXA_PESK_NIC_CQE_BYTES);
    return TRUE;
}

static void _OxaPeskTakeNicEntry(OXA_ADAPTER_HANDLE adapter, _OXA_PESK_COMPLETION_QUEUE* cq, u32 i) {
    OxaKMemset(cq->Ring + i * OXA_PESK_NIC_CQE_BYTES, 0, OXA_PESK_NIC_CQE_BYTES);
    cq->Index = i;
    _OxaPeskWriteMacRegister32(adapter, OXA_PESK_COMPLETION_DOORBELL, cq->Number | 0x20010000u);
}

OXA_STATUS _OxaPeskCheckCompletionForNICWqe(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 consumeEvent) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OXA_PESK_COMPLETION_QUEUE* cq =
        pesk->CompletionQueues != NULL ? &pesk->CompletionQueues[_OxaPeskGetIndexfromQueue(adapter, queue)] : NULL;
    _OXA_PESK_QUEUE_PAIR* qp = pesk->QueuePairs;
    u32 words[4 * OXA_PESK_NIC_CQ_ENTRIES];
    i32 found = -1;
    u32 attempt = 0;
    while (attempt < OXA_PESK_TX_CONFIRM_ATTEMPTS && found < 0) {
        attempt++;
        OxaDelayMicroseconds(10);
        if (consumeEvent) {
            const u64 entry = _OxaPeskPeekEvent(pesk->EventQueue);
            if ((entry & OXA_PESK_EVENT_VALID) == 0) {
                continue;
            }
            if ((entry & ~OXA_PESK_EVENT_VALID) != (_OxaPeskCookieOf(cq != NULL ? cq->Cookie : 0) >> 1)) {
                break;
            }
            _OxaPeskConsumeEvent(pesk->EventQueue, entry);
        }
        if (!_OxaPeskReadNicRing(cq, words)) {
            break;
        }
        for (u32 i = 0; i < OXA_PESK_NIC_CQ_ENTRIES; i++) {
            const u32 e3 = words[4 * i + 3];
            if ((e3 & OXA_PESK_VALID) && (e3 & OXA_PESK_CQE_ERROR) == 0 && (e3 & OXA_PESK_CQE_TRANSMIT)) {
                found = static_cast<i32>(i);
                break;
            }
        }
    }
    // Whatever the outcome, the entry at the consumer index is done with.
    if (qp != NULL && qp->BufferIds != NULL && qp->SendCount != 0) {
        i32 buffer = static_cast<i32>(qp->BufferIds[qp->SendConsumer]);
        (void)_OxaReleaseTransmitBufferAt(adapter, &buffer, pesk->CurrentTxQueue);
        if (qp->SendOutstanding != 0) {
            qp->SendOutstanding--;
            qp->SendConsumer = (qp->SendConsumer + 1) % qp->SendCount;
        }
    }
    if (found < 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC,
                            "Failed to recieve CQE after Attempt %d in check for NIC completion WQE \n", attempt);
        return OXA_STATUS_OS_INIT_FAILED();
    }
    _OxaPeskTakeNicEntry(adapter, cq, static_cast<u32>(found));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskCheckCompletionForReceiveWqe(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* length) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    _OXA_PESK_COMPLETION_QUEUE* cq = qp != NULL ? qp->ReceiveCompletion : NULL;
    u32 words[4 * OXA_PESK_NIC_CQ_ENTRIES];
    BOOLEAN invalidMet = FALSE;
    for (u32 attempt = 0; attempt < OXA_PESK_RX_ATTEMPTS; attempt++) {
        OxaDelayMicroseconds(10);
        const u64 entry = _OxaPeskPeekEvent(pesk->EventQueue);
        if ((entry & OXA_PESK_EVENT_VALID) == 0) {
            invalidMet = TRUE;
        } else if (!invalidMet) {
            _OxaPeskConsumeEvent(pesk->EventQueue, entry);
        }
        if (!_OxaPeskReadNicRing(cq, words)) {
            break;
        }
        for (u32 i = 0; i < OXA_PESK_NIC_CQ_ENTRIES; i++) {
            const u32 e3 = words[4 * i + 3];
            if ((e3 & OXA_PESK_VALID) == 0 || (e3 & OXA_PESK_CQE_ERROR) != 0) {
                continue;
            }
            if (e3 & OXA_PESK_CQE_TRANSMIT) {
                OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP, "Transmit CQE found\n");
                continue;
            }
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "receive CQE found\n");
            *length = e3 & 0xFFFFu;
            _OxaPeskTakeNicEntry(adapter, cq, i);
            return OXA_SUCCESS;
        }
    }
    return OXA_STATUS_OS_INIT_FAILED();
}

// ---- Transmit ----

OXA_STATUS _OxaPeskTransmitDataOnQueueBase(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                           u32 flags) {
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    if (qp == NULL || qp->SendRing == 0 || qp->BufferIds == NULL || data == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    _OXA_TRANSMIT_POOL& pool = adapter->TransmitPool;
    // The work entry carries the length the controller sends: never more
    // than the buffer holds.
    if (length > pool.BufferSize) {
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    const i32 index = _OxaGetNextAvailableTransmitBuffer(adapter, queue);
    if (index < 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const _OXA_TRANSMIT_BUFFER& buffer = pool.Entries[index];
    _OXA_PESK_WQE entry;
    _OxaPeskTransmitEntry(&entry, (flags & OXA_PESK_TX_WANT_COMPLETION) ? OXA_PESK_VALID : 0, length,
                          buffer.PhysicalAddress);
    OxaUtoKMemcpy(buffer.KernelAddress, data, length);
    qp->BufferIds[qp->SendProducer] = static_cast<u32>(index);
    OxaUtoKMemcpy(qp->SendRing + qp->SendProducer * OXA_PESK_WQE_BYTES, &entry, OXA_PESK_WQE_BYTES);
    _OxaPeskSendDoorbell(adapter, qp, 1);
    qp->SendProducer = (qp->SendProducer + 1) % qp->SendCount;
    qp->SendOutstanding++;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                 u32, u32* flags) {
    const u32 forced = (flags != NULL ? *flags : 0) | OXA_PESK_TX_WANT_COMPLETION;
    const OXA_STATUS status = _OxaPeskTransmitDataOnQueueBase(adapter, queue, data, length, forced);
    if (status != OXA_SUCCESS) {
        return status;
    }
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    return _OxaPeskCheckCompletionForNICWqe(adapter, qp->SendCompletion->Number, 1);
}

OXA_STATUS _OxaPeskTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                       u32* flags) {
    return OxaTransmitDataOnQueueAndConfirm(adapter, queue, data, length, 500, flags);
}

static u32 _OxaPeskAvailableTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    u32 available = 0;
    if (OxaGetTransmitResourceCountOnQueue(adapter, queue, &available) != OXA_SUCCESS) {
        return 0;
    }
    return available;
}

// Prepares send entries without ringing the doorbell. One pool buffer
// carries the whole run; each further entry takes another reference to it.
OXA_STATUS _OxaPeskLoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 total, u32 packetSize,
                               u32* count) {
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    const u32 available = _OxaPeskAvailableTransmitResources(adapter, queue);
    if (available == 0 || qp == NULL || qp->SendRing == 0 || qp->BufferIds == NULL || count == NULL) {
        return OXA_SUCCESS;
    }
    u32 n = *count == 0xFFFFFFFFu ? qp->SendCount : (*count < available ? *count : available);
    if (n == 0 || qp->SendCount == 0) {
        return OXA_SUCCESS;
    }
    const i32 index = _OxaGetNextAvailableTransmitBuffer(adapter, queue);
    if (index < 0) {
        *count = 0;
        return OXA_SUCCESS;
    }
    const _OXA_TRANSMIT_BUFFER& buffer = adapter->TransmitPool.Entries[index];
    const u32 copy = packetSize < adapter->TransmitPool.BufferSize ? packetSize : adapter->TransmitPool.BufferSize;
    const u8* bytes = static_cast<const u8*>(data);
    u32 offset = 0;
    u32 loaded = 0;
    for (; loaded < n && loaded < qp->SendCount; loaded++) {
        if (offset >= total) {
            offset = 0;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING,
                            "Copying buffer offset %d to descriptor index %d for packetsize %d\n", offset,
                            qp->SendProducer, packetSize);
        OxaUtoKMemcpy(buffer.KernelAddress, bytes + offset, copy);
        if (loaded > 0) {
            (void)_OxaIncrementTransmitBufferReferenceAt(adapter, static_cast<u32>(index), queue);
        }
        qp->BufferIds[qp->SendProducer] = static_cast<u32>(index);
        _OXA_PESK_WQE entry;
        _OxaPeskTransmitEntry(&entry, OXA_PESK_VALID, copy, buffer.PhysicalAddress);
        OxaUtoKMemcpy(qp->SendRing + qp->SendProducer * OXA_PESK_WQE_BYTES, &entry, OXA_PESK_WQE_BYTES);
        qp->SendProducer = (qp->SendProducer + 1) % qp->SendCount;
        offset += packetSize;
    }
    *count = loaded;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 total, u32 packetSize,
                                   u32* count) {
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    OXA_STATUS status = OXA_SUCCESS;
    if (data != NULL) {
        status = OxaLoadPackets(adapter, queue, data, total, packetSize, count);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet Count from OxaLoadPackets = %d\n", *count);
        if (status != OXA_SUCCESS) {
            return status;
        }
    } else {
        const u32 available = _OxaPeskAvailableTransmitResources(adapter, queue);
        if (*count > available) {
            *count = available;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet Count = %d\n", *count);
    }
    if (qp == NULL || qp->SendRing == 0) {
        *count = 0;
        return status;
    }
    u32 n = *count;
    if (n == qp->SendCount) {
        n--;
    }
    u32 posted = 0;
    for (; posted < n && posted < qp->SendCount; posted++) {
        _OxaPeskSendDoorbell(adapter, qp, 1);
        qp->SendOutstanding++;
    }
    *count = posted;
    return status;
}

// ---- Receive ----

OXA_STATUS _OxaPeskReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* size, u32* status) {
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "In OxaReceiveDataAndDescriptorOnQueue function\n");
    _OXA_PESK_QUEUE_PAIR* qp = _OxaPeskQueuePairOf(adapter, queue);
    if (qp == NULL || qp->ReceiveRing == 0 || qp->ReceiveBuffers == NULL || qp->ReceiveCount == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    u32 length = 0;
    const OXA_STATUS wait = _OxaPeskCheckCompletionForReceiveWqe(adapter, queue, &length);
    if (wait != OXA_SUCCESS) {
        return wait;
    }
    const u32 i = qp->ReceiveConsumer;
    qp->ReceiveConsumer = (qp->ReceiveConsumer + 1) % qp->ReceiveCount;
    if (buffer != NULL && size != NULL && *size != 0) {
        u32 n = *size < length ? *size : length;
        if (n > adapter->MaxPacketSize) {
            n = adapter->MaxPacketSize;
        }
        OxaKtoUMemcpy(buffer, qp->ReceiveBuffers[i], n);
        *size = n;
        OxaKMemset(qp->ReceiveBuffers[i], 0, _OxaPeskBufferSize());
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "%d) Length of packet = %d\n", i, length);
    }
    // Every receive completion is a whole frame.
    if (status != NULL) {
        *status = 1;
    }
    _OxaPeskReceiveDoorbell(adapter, qp, 1);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    OXA_PESK_ADAPTER_INTERFACE* pesk = OXA_PESK_INTERFACE(adapter);
    *count = 0;
    if (pesk->CompletionQueues == NULL || queue + 1 >= 2) {
        return OXA_SUCCESS;
    }
    u32 words[4 * OXA_PESK_NIC_CQ_ENTRIES];
    if (!_OxaPeskReadNicRing(&pesk->CompletionQueues[queue + 1], words)) {
        return OXA_SUCCESS;
    }
    for (u32 i = 0; i < OXA_PESK_NIC_CQ_ENTRIES; i++) {
        const u32 e3 = words[4 * i + 3];
        if ((e3 & OXA_PESK_VALID) == 0 || (e3 & OXA_PESK_CQE_ERROR) != 0) {
            continue;
        }
        if (e3 & OXA_PESK_CQE_TRANSMIT) {
            OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Transmit CQE found\n");
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Receive CQE found\n");
            (*count)++;
        }
    }
    return OXA_SUCCESS;
}

// ---- Statistics ----

static u64 _OxaPeskCounter(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    return _OxaPeskReadIndexed(adapter, _OxaPeskPortBlock(adapter) + reg);
}

static u64 _OxaPeskCounterPair(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high) {
    const u64 lo = _OxaPeskCounter(adapter, low);
    const u64 hi = _OxaPeskCounter(adapter, high);
    return hi << 32 | lo;
}

OXA_STATUS _OxaPeskUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive) {
    u64* c = OXA_PESK_INTERFACE(adapter)->Statistics;
    if (transmit == 1) {
        u64 v = _OxaPeskCounterPair(adapter, 0x2108, 0x210C);
        c[12] += v;
        c[14] += v;
        v = _OxaPeskCounter(adapter, 0x2118);
        c[12] += v;
        c[18] += v;
        v = _OxaPeskCounter(adapter, 0x2138);
        c[12] += v;
        c[15] += v;
    }
    if (receive == 1) {
        static const struct {
            u32 reg;
            u32 counter;
        } singles[] = {{0x2154, 9}, {0x217C, 7}, {0x2180, 0}, {0x2184, 1}, {0x2188, 10}};
        const u64 v = _OxaPeskCounterPair(adapter, 0x2144, 0x2148);
        c[11] += v;
        c[2] += v;
        for (const auto& s : singles) {
            const u64 w = _OxaPeskCounter(adapter, s.reg);
            c[11] += w;
            c[s.counter] += w;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    if (size < OXA_PESK_STATISTICS_BYTES) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (!_OxaIsHandleValidFunc(adapter, __FILE__, __LINE__)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (buffer == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u64* c = OXA_PESK_INTERFACE(adapter)->Statistics;
    _OxaPeskUpdateTxRxStatistics(adapter, 1, 1);
    c[17] += _OxaPeskCounter(adapter, 0x2110);
    c[16] += _OxaPeskCounter(adapter, 0x2114);
    c[3] += _OxaPeskCounter(adapter, 0x214C);
    c[4] += _OxaPeskCounter(adapter, 0x2150);
    c[6] += _OxaPeskCounter(adapter, 0x2174);
    c[8] += _OxaPeskCounter(adapter, 0x2178);
    c[5] += _OxaPeskCounterPair(adapter, 0x213C, 0x2140);
    c[13] += _OxaPeskCounterPair(adapter, 0x2100, 0x2104);
    memcpy(buffer, c, OXA_PESK_STATISTICS_BYTES);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter) {
    static const u32 restarted[] = {0x2110, 0x2114, 0x214C, 0x2150, 0x213C, 0x2140, 0x2100, 0x2104, 0x2108, 0x210C,
                                    0x2118, 0x2138, 0x2144, 0x2148, 0x2154, 0x217C, 0x2180, 0x2184, 0x2188};
    for (u32 reg : restarted) {
        (void)_OxaPeskCounter(adapter, reg);
    }
    memset(OXA_PESK_INTERFACE(adapter)->Statistics, 0, OXA_PESK_STATISTICS_BYTES);
    return OXA_SUCCESS;
}

// ---- Receive filtering (not installed) ----

OXA_STATUS _OxaPeskSetPromiscuousMode(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    _OxaPeskWriteIndexed(adapter, 0x6020, 0);
    _OxaPeskWriteIndexed(adapter, 0x6028, 0);
    _OxaPeskWriteIndexed(adapter, 0x6018, 0);
    _OxaPeskWriteIndexed(adapter, 0x6030, 0);
    if (flags & 4u) {
        _OxaPeskWriteIndexed(adapter, 0x6030, 1);
    }
    if (flags & 2u) {
        _OxaPeskWriteIndexed(adapter, 0x6020, 1);
        _OxaPeskWriteIndexed(adapter, 0x6028, 1);
    }
    if (flags & 1u) {
        _OxaPeskWriteIndexed(adapter, 0x6018, 1);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskSetupRxDefaults(OXA_ADAPTER_HANDLE adapter) {
    _OxaPeskWriteIndexed(adapter, 0x6020, 1);
    _OxaPeskWriteIndexed(adapter, 0x6028, 1);
    _OxaPeskWriteIndexed(adapter, 0x6018, 1);
    _OxaPeskWriteIndexed(adapter, 0x6030, 1);
    _OxaPeskWriteIndexed(adapter, 0x5800, 0x10002);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaPeskSetStoreBadPacket(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    _OxaPeskWriteIndexed(adapter, 0x5800, enable ? 1 : 0);
    return OXA_SUCCESS;
}
