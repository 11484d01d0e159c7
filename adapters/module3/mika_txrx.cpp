// Module 3's transmit and receive side: the queue records and their rings,
// the transmit and receive paths, the statistics block and time
// synchronisation.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_api.h"
#include "shared/mika/mika_regs.h"

#include <cstring>

// ---- Queues and paths ----

// Transmit descriptor word 2: command bits and the kind of an advanced one.
#define OXA_MIKA_TXD_EOP 0x01000000u
#define OXA_MIKA_TXD_VLE 0x40000000u
#define OXA_MIKA_TXD_KIND_MASK 0x20F00000u
#define OXA_MIKA_TXD_ADV_CONTEXT 0x20200000u
#define OXA_MIKA_TXD_ADV_DATA 0x20300000u
#define OXA_MIKA_TXD_CONTEXT_TYPE_MASK 0x00F00000u
#define OXA_MIKA_TXD_CONTEXT_TYPE 0x00200000u
#define OXA_MIKA_TXD_ADV_COMMAND 0x2B300000u  // end of packet, FCS, report status, extended, type 3
#define OXA_MIKA_TXD_LEGACY_COMMAND 0x0B000000u
#define OXA_MIKA_DESCRIPTOR_DONE 0x1u
#define OXA_MIKA_RXD_EOP 0x2u
#define OXA_MIKA_RXD_VLAN 0x8u

// The counters of the statistics block these slots feed besides the
// frames transmitted, which the module's header names.
#define OXA_MIKA_STAT_CRC_ERRORS 0
#define OXA_MIKA_STAT_FRAMES_RECEIVED 80

// The offload mode bits the send path looks at.
#define OXA_MIKA_OFFLOAD_TSO 0x00002000u
#define OXA_MIKA_OFFLOAD_FCOE_CRC 0x00800000u
#define OXA_MIKA_OFFLOAD_DCB 0x00100000u
#define OXA_MIKA_HEADER_TCP 0x10u

static void _OxaMikaSetBits(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bits, BOOLEAN set) {
    const u32 value = _OxaMikaRead(adapter, offset);
    _OxaMikaWrite(adapter, offset, set ? (value | bits) : (value & ~bits));
}

u32 _OxaMikaBufferSize(void) {
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    return largest < 16384u ? largest : 16384u;
}

// A count raised to the next multiple of 8 in 32 bits (0 when it wraps).
static u32 _OxaMikaRoundCount(u32 count) {
    return (count + 7u) & ~7u;
}

static u32 _OxaMikaPrevious(u32 index, u32 count) {
    return index == 0 ? count - 1 : index - 1;
}

OXA_MIKA_TX_QUEUE* _OxaMikaTxRecord(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    return mika != NULL && mika->TxQueues != NULL && queue < mika->TxQueueCount ? &mika->TxQueues[queue] : NULL;
}

OXA_MIKA_RX_QUEUE* _OxaMikaRxRecord(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    return mika != NULL && mika->RxQueues != NULL && queue < mika->RxQueueCount ? &mika->RxQueues[queue] : NULL;
}

OXA_MIKA_DESCRIPTOR _OxaMikaFetchDescriptor(OXA_UPTR ring, u32 index) {
    OXA_MIKA_DESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    _OxaFetchGenericDescriptor(ring + index * OXA_DESCRIPTOR_BYTES, &descriptor, 0, 0);
    return descriptor;
}

void _OxaMikaStoreDescriptor(OXA_UPTR ring, u32 index, OXA_MIKA_DESCRIPTOR* descriptor) {
    _OxaReturnGenericDescriptor(ring + index * OXA_DESCRIPTOR_BYTES, descriptor, 0, 0);
}

void _OxaMikaComplementDescriptor(OXA_MIKA_DESCRIPTOR* descriptor) {
    for (u32& word : descriptor->d) {
        word = ~word;
    }
}

OXA_MIKA_DESCRIPTOR _OxaMikaReadRingDescriptor(OXA_UPTR ring, u32 index, BOOLEAN complemented, BOOLEAN* inverted) {
    OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaFetchDescriptor(ring, index);
    const BOOLEAN marked = complemented && (descriptor.d[1] >> 24) == 0xFFu;
    if (marked) {
        _OxaMikaComplementDescriptor(&descriptor);
    }
    if (inverted != NULL) {
        *inverted = marked;
    }
    return descriptor;
}

void _OxaMikaWriteRingDescriptor(OXA_UPTR ring, u32 index, OXA_MIKA_DESCRIPTOR descriptor, BOOLEAN complemented) {
    if (complemented) {
        _OxaMikaComplementDescriptor(&descriptor);
    }
    _OxaMikaStoreDescriptor(ring, index, &descriptor);
}

void _OxaMikaSetDescriptorAddress(OXA_MIKA_DESCRIPTOR* descriptor, u64 physical) {
    descriptor->d[0] = static_cast<u32>(physical);
    descriptor->d[1] = static_cast<u32>(physical >> 32);
}

void _OxaMikaReleaseTxBuffer(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 index, u32 queue) {
    if (record->BufferIndexes != NULL && record->BufferIndexes[index] != OXA_MIKA_NO_BUFFER) {
        _OxaReleaseTransmitBufferAt(adapter, reinterpret_cast<i32*>(&record->BufferIndexes[index]), queue);
    }
}

// ---- Allocation ----

// A ring of `descriptors` into the record, which keeps the count also when
// the DMA block cannot be had (the ring address stays 0).
template <typename Record>
static void _OxaMikaAllocateRing(OXA_ADAPTER_HANDLE adapter, u32 descriptors, Record* record) {
    u64 physical = 0;
    record->DescriptorCount = descriptors;
    record->Ring =
        _OxaAllocateDeviceDmaMemory(adapter, descriptors * OXA_DESCRIPTOR_BYTES, 4096, &physical, __FILE__, __LINE__);
    record->RingPhysicalLow = static_cast<u32>(physical);
    record->RingPhysicalHigh = static_cast<u32>(physical >> 32);
}

static OXA_STATUS _OxaMikaFreeTransmitResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record) {
    if (record == NULL) {
        return OXA_SUCCESS;
    }
    if (record->Ring != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing TX descriptors.\n");
        _OxaFreeDeviceDmaMemory(adapter, record->Ring, __FILE__, __LINE__);
    }
    record->Ring = 0;
    record->RingPhysicalLow = 0;
    record->RingPhysicalHigh = 0;
    if (record->WriteBack != 0) {
        _OxaFreeDeviceDmaMemory(adapter, record->WriteBack, __FILE__, __LINE__);
    }
    record->WriteBack = 0;
    record->WriteBackPhysicalLow = 0;
    record->WriteBackPhysicalHigh = 0;
    if (record->BufferIndexes != NULL) {
        _OxaFreeMemory(record->BufferIndexes, __FILE__, __LINE__);
        record->BufferIndexes = NULL;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaAllocateTransmitResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 count,
                                                            OXA_MIKA_TX_QUEUE* record) {
    if (record == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (count == 0 || count == 0xFFFFFFFFu) {
        count = 64;
    }
    BOOLEAN failed = FALSE;
    if (record->Ring == 0) {
        const u32 descriptors = _OxaMikaRoundCount(count);
        if (descriptors != 0) {
            _OxaMikaAllocateRing(adapter, descriptors, record);
            record->BufferIndexes =
                static_cast<u32*>(_OxaAllocateMemory(descriptors * static_cast<u32>(sizeof(u32)), __FILE__, __LINE__));
        }
        failed = descriptors == 0 || record->Ring == 0 || record->BufferIndexes == NULL;
        for (u32 i = 0; !failed && i < descriptors; i++) {
            record->BufferIndexes[i] = OXA_MIKA_NO_BUFFER;
        }
    }
    if (!failed && record->WriteBack == 0) {
        u64 physical = 0;
        record->WriteBack = _OxaAllocateDeviceDmaMemory(adapter, 4, 16, &physical, __FILE__, __LINE__);
        record->WriteBackPhysicalLow = static_cast<u32>(physical);
        record->WriteBackPhysicalHigh = static_cast<u32>(physical >> 32);
        failed = record->WriteBack == 0;
    }
    if (failed) {
        _OxaMikaFreeTransmitResourcesPerQueue(adapter, record);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 ignored) {
    (void)ignored;
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const BOOLEAN defaults = count == 0 || count == 0xFFFFFFFFu;
    if (adapter->TransmitPool.Entries == NULL || adapter->TransmitPool.Count == 0) {
        const u32 pool = defaults ? (mika->TxQueueCount > 64 ? mika->TxQueueCount : 64u) : count;
        const OXA_STATUS status = _OxaAllocateTransmitBuffers(adapter, pool, _OxaMikaBufferSize(), 4096);
        if (status != OXA_SUCCESS && status != OXA_STATUS_PARTIAL_ALLOCATION()) {
            return status;
        }
    }
    OXA_STATUS result = OXA_SUCCESS;
    for (u32 q = 0; mika->TxQueues != NULL && q < mika->TxQueueCount; q++) {
        const u32 descriptors = defaults ? (q == 0 ? 32u : 8u) : count;
        result = _OxaMikaAllocateTransmitResourcesPerQueue(adapter, descriptors, &mika->TxQueues[q]);
        if (result != OXA_SUCCESS) {
            break;
        }
    }
    return result;
}

OXA_STATUS _OxaMikaFreeReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (record->Ring != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing RX descriptors.\n");
        _OxaFreeDeviceDmaMemory(adapter, record->Ring, __FILE__, __LINE__);
    }
    record->Ring = 0;
    record->RingPhysicalLow = 0;
    record->RingPhysicalHigh = 0;
    if (record->Buffers != NULL) {
        for (u32 i = 0; i < record->BufferCount; i++) {
            if (record->Buffers[i] != 0) {
                _OxaFreeDeviceDmaMemory(adapter, record->Buffers[i], __FILE__, __LINE__);
            }
        }
        _OxaFreeMemory(record->Buffers, __FILE__, __LINE__);
        record->Buffers = NULL;
    }
    if (record->BufferPhysical != NULL) {
        _OxaFreeMemory(record->BufferPhysical, __FILE__, __LINE__);
        record->BufferPhysical = NULL;
    }
    if (record->Shadow != NULL) {
        _OxaFreeMemory(record->Shadow, __FILE__, __LINE__);
        record->Shadow = NULL;
    }
    record->BufferCount = 0;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaAllocateReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 count, u32 ignored, u32 queue) {
    (void)ignored;
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (count == 0 || count == 0xFFFFFFFFu) {
        count = queue == 0 ? 64u : 8u;
    }
    BOOLEAN failed = FALSE;
    if (record->Ring == 0) {
        const u32 descriptors = _OxaMikaRoundCount(count);
        if (descriptors != 0) {
            _OxaMikaAllocateRing(adapter, descriptors, record);
            record->Shadow =
                static_cast<u8*>(_OxaAllocateMemory(descriptors * OXA_DESCRIPTOR_BYTES, __FILE__, __LINE__));
        }
        failed = descriptors == 0 || record->Ring == 0 || record->Shadow == NULL;
        if (!failed) {
            memset(record->Shadow, 0, descriptors * OXA_DESCRIPTOR_BYTES);
        }
    }
    if (!failed && record->Buffers == NULL) {
        const u32 n = record->DescriptorCount;
        record->BufferPhysical =
            static_cast<u64*>(_OxaAllocateMemory(n * static_cast<u32>(sizeof(u64)), __FILE__, __LINE__));
        record->Buffers =
            static_cast<OXA_UPTR*>(_OxaAllocateMemory(n * static_cast<u32>(sizeof(OXA_UPTR)), __FILE__, __LINE__));
        failed = n == 0 || record->BufferPhysical == NULL || record->Buffers == NULL;
        if (!failed) {
            memset(record->BufferPhysical, 0, n * sizeof(u64));
            memset(record->Buffers, 0, n * sizeof(OXA_UPTR));
            record->BufferCount = n;
            const u32 size = _OxaMikaBufferSize();
            for (u32 i = 0; i < n && !failed; i++) {
                record->Buffers[i] =
                    _OxaAllocateDeviceDmaMemory(adapter, size, 4096, &record->BufferPhysical[i], __FILE__, __LINE__);
                failed = record->Buffers[i] == 0;
                if (!failed) {
                    OxaKMemset(record->Buffers[i], 0, size);
                }
            }
        }
    }
    if (failed) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Receive resources of queue %d could not be allocated\n", queue);
        _OxaMikaFreeReceiveResourcesPerQueue(adapter, record);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 ignored) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    return _OxaMikaAllocateReceiveResourcesPerQueue(adapter, count, ignored, 0);
}

// ---- Release ----

OXA_STATUS _OxaMikaFreeTransmitResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    for (u32 q = 0; mika->TxQueues != NULL && q < mika->TxQueueCount; q++) {
        _OxaMikaFreeTransmitResourcesPerQueue(adapter, &mika->TxQueues[q]);
    }
    return _OxaFreeTransmitBuffers(adapter);
}

OXA_STATUS _OxaMikaFreeReceiveResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    for (u32 q = 0; mika->RxQueues != NULL && q < mika->RxQueueCount; q++) {
        _OxaMikaFreeReceiveResourcesPerQueue(adapter, &mika->RxQueues[q]);
    }
    return OXA_SUCCESS;
}

// A queue number beyond the records is refused here: the core passes it
// through unchecked.
static OXA_STATUS _OxaMikaReleaseReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaMikaFreeReceiveResourcesPerQueue(adapter, record);
    return OXA_SUCCESS;
}

// ---- Set-up ----

static void _OxaMikaWriteTransmitRegisterDefaults(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 queue) {
    if (adapter->VirtualFunction) {
        _OxaMikaVirtWriteTransmitRegisterDefaults(adapter, record, queue);
        return;
    }
    _OxaMikaWrite(adapter, MIKA_TDBAL(queue), record->RingPhysicalLow);
    _OxaMikaWrite(adapter, MIKA_TDBAH(queue), record->RingPhysicalHigh);
    _OxaMikaWrite(adapter, MIKA_TDLEN(queue), record->DescriptorCount * OXA_DESCRIPTOR_BYTES);
    record->HeadRegister = MIKA_TDH(queue);
    record->TailRegister = MIKA_TDT(queue);
    _OxaMikaWrite(adapter, record->HeadRegister, 0);
    _OxaMikaWrite(adapter, record->TailRegister, 0);
    if (adapter->TxResourceMethod == 4 && record->WriteBack != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Turning on head write-back feature.\n");
        OxaKMemset(record->WriteBack, 0, 4);
        _OxaMikaWrite(adapter, MIKA_TDWBAL(queue), record->WriteBackPhysicalLow | MIKA_TDWBAL_HEAD_WB_EN);
        _OxaMikaWrite(adapter, MIKA_TDWBAH(queue), record->WriteBackPhysicalHigh);
    }
}

OXA_STATUS _OxaMikaSetupTransmitStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 count = record->DescriptorCount;
    OxaKMemset(record->Ring, 0, count * OXA_DESCRIPTOR_BYTES);
    record->NextDescriptor = 0;
    record->FreeDescriptors = count;
    for (u32 i = 0; record->BufferIndexes != NULL && i < count; i++) {
        record->BufferIndexes[i] = OXA_MIKA_NO_BUFFER;
    }
    record->Reserved = 0;
    _OxaMikaWriteTransmitRegisterDefaults(adapter, record, queue);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetupTransmitStructures(OXA_ADAPTER_HANDLE adapter) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    OXA_STATUS result = OXA_SUCCESS;
    for (u32 q = 0; mika->TxQueues != NULL && q < mika->TxQueueCount; q++) {
        result = _OxaMikaSetupTransmitStructuresPerQueue(adapter, &mika->TxQueues[q], q);
        if (result != OXA_SUCCESS) {
            break;
        }
    }
    return result;
}

// The receive images of the queue's descriptor type, complemented for a
// ring that keeps them so.
void _OxaMikaWriteReceiveImages(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record, u32 queue,
                                BOOLEAN complemented) {
    record->HeadRegister = MIKA_RDH(queue);
    record->TailRegister = MIKA_RDT(queue);
    record->CompletedDescriptors = 0;
    for (u32 i = 0; i < record->DescriptorCount; i++) {
        const u64 physical = record->BufferPhysical != NULL && i < record->BufferCount ? record->BufferPhysical[i] : 0;
        OXA_MIKA_DESCRIPTOR descriptor;
        memset(&descriptor, 0, sizeof(descriptor));
        _OxaMikaSetDescriptorAddress(&descriptor, physical);
        if (record->DescriptorType == 1) {
            descriptor.d[2] = descriptor.d[0];
            descriptor.d[3] = descriptor.d[1];
        }
        _OxaMikaWriteRingDescriptor(record->Ring, i, descriptor, complemented);
        if (record->Shadow != NULL) {
            memset(record->Shadow + i * OXA_DESCRIPTOR_BYTES, 0, OXA_DESCRIPTOR_BYTES);
        }
    }
    (void)adapter;
}

void _OxaMikaProgramReceiveQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record, u32 queue) {
    // The queue is enabled before its ring is programmed.
    _OxaMikaSetBits(adapter, MIKA_RXDCTL(queue), MIKA_QUEUE_ENABLE, TRUE);
    _OxaMikaSetupRxDefaultsOnQueue(adapter, queue);
    _OxaMikaWrite(adapter, MIKA_RDBAL(queue), record->RingPhysicalLow);
    _OxaMikaWrite(adapter, MIKA_RDBAH(queue), record->RingPhysicalHigh);
    _OxaMikaWrite(adapter, MIKA_RDLEN(queue), record->DescriptorCount * OXA_DESCRIPTOR_BYTES);
    _OxaMikaWrite(adapter, MIKA_RDH(queue), 0);
    _OxaMikaWrite(adapter, MIKA_RDT(queue), record->DescriptorCount - 1);
    record->NextDescriptor = 0;
}

OXA_STATUS _OxaMikaSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record, u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (_OxaMikaIsZrmRev0(adapter)) {
        return _OxaMikaZrmRev0SetupReceiveStructuresPerQueue(adapter, record, queue);
    }
    if (adapter->VirtualFunction) {
        return _OxaMikaVirtSetupReceiveStructuresPerQueue(adapter, queue);
    }
    _OxaMikaWriteReceiveImages(adapter, record, queue, FALSE);
    _OxaMikaProgramReceiveQueue(adapter, record, queue);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetupReceiveStructuresPerQueueEx(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    return _OxaMikaSetupReceiveStructuresPerQueue(adapter, _OxaMikaRxRecord(adapter, queue), queue);
}

static OXA_STATUS _OxaMikaSetupReceiveStructures(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaSetupReceiveStructuresPerQueueEx(adapter, 0);
}

OXA_STATUS _OxaMikaSetupTxRxResources(OXA_ADAPTER_HANDLE adapter) {
    const OXA_STATUS status = _OxaMikaSetupReceiveStructures(adapter);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaMikaSetupTransmitStructures(adapter);
}

OXA_STATUS _OxaMikaSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    _OxaMikaSetBits(adapter, MIKA_FCTRL, MIKA_FCTRL_RX_DEFAULTS, TRUE);
    const u32 size = _OxaMikaBufferSize();
    u32 kilobytes = 16;
    if (size < 16384u) {
        kilobytes = size % 1024u == 0 ? size / 1024u : 2u;
    }
    const OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    const u32 type = record != NULL ? record->DescriptorType : 0;
    u32 srrctl = _OxaMikaRead(adapter, MIKA_SRRCTL(queue));
    srrctl &= ~(MIKA_SRRCTL_BSIZEPKT_MASK | MIKA_SRRCTL_BSIZEHDR_MASK | MIKA_SRRCTL_DESCTYPE_MASK);
    srrctl |=
        (kilobytes & MIKA_SRRCTL_BSIZEPKT_MASK) | ((type << MIKA_SRRCTL_DESCTYPE_SHIFT) & MIKA_SRRCTL_DESCTYPE_MASK);
    _OxaMikaWrite(adapter, MIKA_SRRCTL(queue), srrctl);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the SRRCTL%d\n", srrctl, queue);
    if (adapter->MacType >= OXA_MIKA_MAC_ZRN) {
        const u32 vmolr = _OxaMikaRead(adapter, MIKA_VMOLR(queue)) | MIKA_VMOLR_DEFAULTS;
        _OxaMikaWrite(adapter, MIKA_VMOLR(queue), vmolr);
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the VMOLR\n", vmolr);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaSetupRxDefaults(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaSetupRxDefaultsOnQueue(adapter, 0);
}

OXA_STATUS _OxaMikaSetupTxDefaults(OXA_ADAPTER_HANDLE adapter) {
    _OxaMikaSetBits(adapter, MIKA_HLREG0, MIKA_HLREG0_TX_DEFAULTS, TRUE);
    const u32 size = _OxaMikaBufferSize();
    const u32 frame = size < 16384u ? size + 4u : 0x4004u;
    const u32 mhadd = (_OxaMikaRead(adapter, MIKA_MHADD) & 0xFFFFu) | (frame << MIKA_MHADD_MFS_SHIFT);
    _OxaMikaWrite(adapter, MIKA_MHADD, mhadd);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to MHADD reg\n", mhadd);
    return OXA_SUCCESS;
}

// ---- Packet buffers ----

// One split of the packet-buffer memory of `size` bytes over the eight
// registers of `base`: one buffer, eight or four.
static BOOLEAN _OxaMikaSplitPacketBuffer(OXA_ADAPTER_HANDLE adapter, u32 base, u32 size, u32 number, const char* side) {
    u32 parts = 0;
    switch (number) {
    case 0:
        parts = 1;
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting %s FIFO size to %dK\n", side, size / 1024u);
        break;
    case 1:
        parts = 8;
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting %s FIFO size to 8 buffers of %dK\n", side, size / 8192u);
        break;
    case 2:
        parts = 4;
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting %s FIFO size to 4 buffers of %dK\n", side, size / 4096u);
        break;
    default:
        return FALSE;
    }
    const u32 share = size / parts;
    for (u32 n = 0; n < 8; n++) {
        const u32 reg = base + 4u * n;
        const u32 value = _OxaMikaRead(adapter, reg);
        if (n < parts) {
            if ((value & MIKA_PBSIZE_MASK) != share) {
                _OxaMikaWrite(adapter, reg, share & MIKA_PBSIZE_MASK);
            }
        } else if ((value & MIKA_PBSIZE_MASK) != 0) {
            _OxaMikaWrite(adapter, reg, value & ~MIKA_PBSIZE_MASK);
        }
    }
    return TRUE;
}

OXA_STATUS _OxaMikaSetNumberOfTxPB(OXA_ADAPTER_HANDLE adapter, u32 number) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (!_OxaMikaSplitPacketBuffer(adapter, MIKA_TXPBSIZE(0), mika->TxFifoSize, number, "TX")) {
        return OXA_INVALID_PARAMETER;
    }
    mika->TxPacketBuffers = number;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaSetNumberOfRxPB(OXA_ADAPTER_HANDLE adapter, u32 number) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    (void)_OxaMikaSplitPacketBuffer(adapter, MIKA_RXPBSIZE(0), mika->RxFifoSize, number, "RX");
    mika->RxPacketBuffers = number;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaGetNumberOfTxPB(OXA_ADAPTER_HANDLE adapter, u32* number) {
    if (number == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *number = OXA_MIKA_INTERFACE(adapter)->TxPacketBuffers;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaGetNumberOfRxPB(OXA_ADAPTER_HANDLE adapter, u32* number) {
    if (number == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *number = OXA_MIKA_INTERFACE(adapter)->RxPacketBuffers;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaResetAllTransmitBuffers(OXA_ADAPTER_HANDLE adapter) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (mika == NULL || mika->TxQueues == NULL) {
        return OXA_SUCCESS;
    }
    (void)_OxaResetAllTransmitBuffers(adapter);
    for (u32 q = 0; q < mika->TxQueueCount; q++) {
        const OXA_MIKA_TX_QUEUE& record = mika->TxQueues[q];
        for (u32 i = 0; record.BufferIndexes != NULL && i < record.DescriptorCount; i++) {
            record.BufferIndexes[i] = OXA_MIKA_NO_BUFFER;
        }
    }
    return OXA_SUCCESS;
}

// ---- Queue selection and the units ----

static BOOLEAN _OxaMikaIsQueueEnabled(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 transmit) {
    const u32 control = transmit ? MIKA_TXDCTL(queue) : MIKA_RXDCTL(queue);
    return (_OxaMikaRead(adapter, control) & MIKA_QUEUE_ENABLE) != 0;
}

static OXA_STATUS _OxaMikaSetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    mika->CurrentTxQueue = queue;
    OXA_STATUS result = OXA_SUCCESS;
    if (record->Ring == 0) {
        result = _OxaMikaAllocateTransmitResources(adapter, 0xFFFFFFFFu, 0);
        if (result == OXA_SUCCESS) {
            _OxaMikaSetupTransmitStructuresPerQueue(adapter, record, queue);
        }
    }
    if (!_OxaMikaIsQueueEnabled(adapter, queue, 1)) {
        _OxaMikaSetBits(adapter, MIKA_TXDCTL(queue), MIKA_QUEUE_ENABLE, TRUE);
        if (mika->Hw.mac.restricted_device) {
            OxaDelayMicroseconds(100);
        }
    }
    if (adapter->OffloadMode == OXA_MIKA_OFFLOAD_DCB) {
        (void)OxaEnableTxRoundRobinQueue(adapter, 1);
    }
    return result;
}

static OXA_STATUS _OxaMikaSetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_INTERFACE(adapter)->CurrentRxQueue = queue;
    if (record->Ring != 0) {
        return OXA_SUCCESS;
    }
    const OXA_STATUS result = _OxaMikaAllocateReceiveResourcesPerQueue(adapter, 0xFFFFFFFFu, 0, queue);
    if (result == OXA_SUCCESS) {
        _OxaMikaSetupReceiveStructuresPerQueue(adapter, record, queue);
    }
    return result;
}

static u32 _OxaMikaGetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter) {
    return OXA_MIKA_INTERFACE(adapter)->CurrentTxQueue;
}

static u32 _OxaMikaGetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter) {
    return OXA_MIKA_INTERFACE(adapter)->CurrentRxQueue;
}

// The source keeps what it owns when the move fails; on success it is
// left without ring and buffers.
static OXA_STATUS _OxaMikaMoveRxResourcesToQueue(OXA_ADAPTER_HANDLE adapter, u32 to, u32 from) {
    OXA_MIKA_RX_QUEUE* destination = _OxaMikaRxRecord(adapter, to);
    if (destination == NULL || destination->Ring != 0) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_RX_QUEUE* source = _OxaMikaRxRecord(adapter, from);
    if (source == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *destination = *source;
    if (destination->Buffers == NULL || destination->BufferCount == 0) {
        memset(destination, 0, sizeof(*destination));
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    for (u32 i = 0; i < destination->BufferCount; i++) {
        if (destination->Buffers[i] != 0) {
            OxaKMemset(destination->Buffers[i], 0, _OxaMikaBufferSize());
        }
    }
    memset(source, 0, sizeof(*source));
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaMoveAndSetupRxResourcesToQueue(OXA_ADAPTER_HANDLE adapter, u32 to, u32 from) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status = _OxaMikaMoveRxResourcesToQueue(adapter, to, from);
    if (status != OXA_SUCCESS) {
        return status;
    }
    _OxaMikaSetupReceiveStructuresPerQueue(adapter, _OxaMikaRxRecord(adapter, to), to);
    OXA_MIKA_INTERFACE(adapter)->CurrentRxQueue = to;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaDisableRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (_OxaMikaRxRecord(adapter, queue) == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaMikaSetBits(adapter, MIKA_RXDCTL(queue), MIKA_QUEUE_ENABLE, FALSE);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const BOOLEAN dmaControl = adapter->MacType >= OXA_MIKA_MAC_ZRN;
    if (enable != 0) {
        (void)OxaSetCurrentTxQueue(adapter, mika->CurrentTxQueue);
        if (dmaControl) {
            _OxaMikaSetBits(adapter, MIKA_DMATXCTL, MIKA_DMATXCTL_TE, TRUE);
        }
        return OXA_SUCCESS;
    }
    for (u32 q = 0; q < mika->TxQueueCount; q++) {
        if (_OxaMikaIsQueueEnabled(adapter, q, 1)) {
            _OxaMikaSetBits(adapter, MIKA_TXDCTL(q), MIKA_QUEUE_ENABLE, FALSE);
        }
    }
    if (dmaControl) {
        _OxaMikaSetBits(adapter, MIKA_DMATXCTL, MIKA_DMATXCTL_TE, FALSE);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const u32 rxctrl = _OxaMikaRead(adapter, MIKA_RXCTRL);
    if (enable == 0) {
        _OxaMikaWrite(adapter, MIKA_RXCTRL, rxctrl & ~MIKA_RXCTRL_RXEN);
        return OXA_SUCCESS;
    }
    const u32 queue = mika->CurrentRxQueue;
    _OxaMikaSetBits(adapter, MIKA_RXDCTL(queue), MIKA_QUEUE_ENABLE, TRUE);
    const OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record != NULL && record->DescriptorCount != 0) {
        _OxaMikaWrite(adapter, MIKA_RDT(queue), record->DescriptorCount - 1);
    }
    if (adapter->MacType == OXA_MIKA_MAC_ZRN) {
        (void)mika_enable_rx_dma(&mika->Hw, rxctrl | MIKA_RXCTRL_RXEN);
    } else {
        _OxaMikaWrite(adapter, MIKA_RXCTRL, rxctrl | MIKA_RXCTRL_RXEN);
    }
    return OXA_SUCCESS;
}

static BOOLEAN _OxaMikaIsQueueEnabledSlot(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 transmit) {
    return _OxaMikaIsQueueEnabled(adapter, queue, transmit);
}

// Round-robin transmit arbitration: the arbiter's own bit off, and with
// eight packet buffers the priority arbiter cleared.
static OXA_STATUS _OxaMikaEnableRoundRobinTxQueue(OXA_ADAPTER_HANDLE adapter, u32 arbiter) {
    const u32 value = _OxaMikaRead(adapter, arbiter);
    if (value & 0x1u) {
        _OxaMikaWrite(adapter, arbiter, value & ~0x1u);
    }
    if (OXA_MIKA_INTERFACE(adapter)->TxPacketBuffers == 1 && (_OxaMikaRead(adapter, MIKA_RTTPCS) & 0x20u) != 0) {
        _OxaMikaWrite(adapter, MIKA_RTTPCS, 0);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaZrnEnableRoundRobinTxQueue(OXA_ADAPTER_HANDLE adapter, u8) {
    return _OxaMikaEnableRoundRobinTxQueue(adapter, MIKA_RTTDCS);
}

static OXA_STATUS _OxaMikaZrmEnableRoundRobinTxQueue(OXA_ADAPTER_HANDLE adapter, u8) {
    return _OxaMikaEnableRoundRobinTxQueue(adapter, MIKA_ZRM_DPMCS);
}

// ---- Descriptor types and resource methods ----

static OXA_STATUS _OxaMikaSetTxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    if (type > 1) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    for (u32 q = 0; mika->TxQueues != NULL && q < mika->TxQueueCount; q++) {
        mika->TxQueues[q].DescriptorType = type;
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting TX descriptor type %d for queue %d\n", type, q);
    }
    return OXA_SUCCESS;
}

// Every allocated ring whose type changes is rebuilt at once.
static OXA_STATUS _OxaMikaSetRxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (type > 1 || mika->RxQueues == NULL || mika->RxQueueCount == 0) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 q = 0; q < mika->RxQueueCount; q++) {
        OXA_MIKA_RX_QUEUE& record = mika->RxQueues[q];
        if (record.DescriptorType == type) {
            continue;
        }
        record.DescriptorType = type;
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting descriptor type %d in queue %d\n", type, q);
        if (record.Ring != 0) {
            _OxaMikaSetupReceiveStructuresPerQueue(adapter, &record, q);
        }
    }
    return OXA_SUCCESS;
}

static u32 _OxaMikaGetTxDescriptorType(OXA_ADAPTER_HANDLE adapter) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, mika->CurrentTxQueue);
    const u32 type = record != NULL ? record->DescriptorType : 0;
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Getting TX descriptor type %d for queue %d\n", type, mika->CurrentTxQueue);
    return type;
}

static u32 _OxaMikaGetRxDescriptorType(OXA_ADAPTER_HANDLE adapter) {
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, mika->CurrentRxQueue);
    const u32 type = record != NULL ? record->DescriptorType : 0;
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Getting RX descriptor type %d for queue %d\n", type, mika->CurrentRxQueue);
    return type;
}

static OXA_STATUS _OxaMikaSetResourceCalculationMethod(OXA_ADAPTER_HANDLE adapter, u32 method, u8 transmit) {
    const char* side = transmit ? "transmit" : "receive";
    const char* name = NULL;
    switch (method) {
    case 0:
        name = "default";
        break;
    case 1:
        name = "descriptor writeback";
        break;
    case 2:
        name = "head/tail math";
        break;
    case 4:
        if (transmit) {
            name = "head writeback";
        }
        break;
    default:
        break;
    }
    if (name == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting %s resource calculation method to %s\n", side, name);
    (transmit ? adapter->TxResourceMethod : adapter->RxResourceMethod) = method;
    return OXA_SUCCESS;
}

static u32 _OxaMikaGetSupportedResourceMethods(OXA_ADAPTER_HANDLE, u8 transmit) {
    return transmit ? 7u : 3u;
}

// ---- Frame counters ----

static OXA_STATUS _OxaMikaUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u64* counters = OXA_MIKA_INTERFACE(adapter)->Statistics;
    if (transmit == 1) {
        counters[OXA_MIKA_STAT_FRAMES_TRANSMITTED] += _OxaMikaRead(adapter, MIKA_GPTC);
    }
    if (receive == 1) {
        counters[OXA_MIKA_STAT_FRAMES_RECEIVED] += _OxaMikaRead(adapter, MIKA_GPRC);
    }
    return OXA_SUCCESS;
}

static u32 _OxaMikaGetHwStatFailures(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return 0;
    }
    u64* counters = OXA_MIKA_INTERFACE(adapter)->Statistics;
    counters[OXA_MIKA_STAT_CRC_ERRORS] += _OxaMikaRead(adapter, MIKA_CRCERRS);
    return static_cast<u32>(counters[OXA_MIKA_STAT_CRC_ERRORS]);
}

// ---- Records for the callers ----

static OXA_STATUS _OxaMikaGetRxControlStructureForQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* out) {
    const OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (out == NULL || record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(out, record, sizeof(*record));
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetTxControlStructureForQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* out) {
    const OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (out == NULL || record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(out, record, sizeof(*record));
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetRxControlStructure(OXA_ADAPTER_HANDLE adapter, void* out) {
    return _OxaMikaGetRxControlStructureForQueue(adapter, OXA_MIKA_INTERFACE(adapter)->CurrentRxQueue, out);
}

static OXA_STATUS _OxaMikaGetTxControlStructure(OXA_ADAPTER_HANDLE adapter, void* out) {
    return _OxaMikaGetTxControlStructureForQueue(adapter, OXA_MIKA_INTERFACE(adapter)->CurrentTxQueue, out);
}

OXA_STATUS _OxaMikaGetTxControlPointer(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE** record) {
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    *record = _OxaMikaTxRecord(adapter, OXA_MIKA_INTERFACE(adapter)->CurrentTxQueue);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    const OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, OXA_MIKA_INTERFACE(adapter)->CurrentTxQueue);
    if (record == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = record->DescriptorCount;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    const OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, OXA_MIKA_INTERFACE(adapter)->CurrentRxQueue);
    if (record == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = record->DescriptorCount;
    return OXA_SUCCESS;
}

// ---- Free transmit and completed receive descriptors ----

OXA_STATUS _OxaMikaCountFreeTransmitDescriptors(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count,
                                                BOOLEAN complemented) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    // The core hands the queue number over unchecked.
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 n = record->DescriptorCount;
    const u32 method = adapter->TxResourceMethod;
    u32 free = 0;
    if (method == 2 || method == 4) {
        u32 head = 0;
        if (method == 4) {
            OxaKtoUMemcpy(&head, record->WriteBack, sizeof(head));
            if (head >= n) {
                OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING,
                                    "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n",
                                    head, n);
                record->FreeDescriptors = 0;
                *count = 0;
                return OXA_SUCCESS;
            }
        } else {
            head = _OxaMikaRead(adapter, record->HeadRegister);
        }
        const u32 tail = _OxaMikaRead(adapter, record->TailRegister);
        free = head > tail ? head - tail - 1 : n - (tail - head) - 1;
        // The frames behind the head are sent: their buffers go back.
        u32 index = head % n;
        for (u32 walked = 0; walked < free && walked < n; walked++) {
            index = _OxaMikaPrevious(index, n);
            const u32 entry = record->BufferIndexes[index];
            if (entry == OXA_MIKA_BUFFER_WALK_END || entry == OXA_MIKA_NO_BUFFER) {
                break;
            }
            _OxaMikaReleaseTxBuffer(adapter, record, index, queue);
        }
    } else {
        u32 counted = 0;
        u32 index = record->NextDescriptor % n;
        for (u32 passed = 0; passed < n; passed++) {
            const OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaReadRingDescriptor(record->Ring, index, complemented, NULL);
            const BOOLEAN empty = (descriptor.d[0] | descriptor.d[1] | descriptor.d[2] | descriptor.d[3]) == 0;
            const BOOLEAN context = (descriptor.d[2] & OXA_MIKA_TXD_CONTEXT_TYPE_MASK) == OXA_MIKA_TXD_CONTEXT_TYPE;
            if (!empty && !context) {
                if ((descriptor.d[3] & OXA_MIKA_DESCRIPTOR_DONE) == 0) {
                    break;
                }
                _OxaMikaReleaseTxBuffer(adapter, record, index, queue);
            }
            counted++;
            index = (index + 1) % n;
        }
        free = counted != 0 ? counted - 1 : 0;
    }
    record->FreeDescriptors = free;
    *count = free;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetTransmitDescriptorCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    return _OxaMikaCountFreeTransmitDescriptors(adapter, queue, count, FALSE);
}

OXA_STATUS _OxaMikaCountReceiveDescriptors(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count, BOOLEAN complemented) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 n = record->DescriptorCount;
    u32 completed = 0;
    if (adapter->RxResourceMethod == 2) {
        const u32 head = _OxaMikaRead(adapter, MIKA_RDH(queue));
        const u32 tail = _OxaMikaRead(adapter, MIKA_RDT(queue));
        completed = tail >= head ? n - (tail - head) : head - tail;
    } else if (record->DescriptorType <= 1) {
        u32 index = record->NextDescriptor % n;
        for (; completed < n; completed++) {
            const OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaReadRingDescriptor(record->Ring, index, complemented, NULL);
            const u32 status = record->DescriptorType == 0 ? descriptor.d[3] : descriptor.d[2];
            if ((status & OXA_MIKA_DESCRIPTOR_DONE) == 0) {
                break;
            }
            index = (index + 1) % n;
        }
    }
    record->CompletedDescriptors = completed;
    *count = completed;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    return _OxaMikaCountReceiveDescriptors(adapter, queue, count, FALSE);
}

// ---- Transmit ----

OXA_STATUS _OxaMikaSendDescriptor(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                  const void* descriptorIn, BOOLEAN complemented) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (descriptorIn == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        // Without a ring the descriptor would go to address 0.
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    OXA_MIKA_DESCRIPTOR descriptor;
    memcpy(&descriptor, descriptorIn, sizeof(descriptor));
    const u32 kind = descriptor.d[2] & OXA_MIKA_TXD_KIND_MASK;
    const BOOLEAN advanced = kind == OXA_MIKA_TXD_ADV_DATA;
    const BOOLEAN carries = kind != OXA_MIKA_TXD_ADV_CONTEXT && data != NULL;
    // A frame longer than a pool buffer would be copied past its block.
    if (carries && length > adapter->TransmitPool.BufferSize) {
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    u32 free = 0;
    if (data != NULL) {
        (void)_OxaGetTransmitResourceCountOnQueue(adapter, queue, &free);
    } else {
        (void)_OxaGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
    }
    record->FreeDescriptors = free;
    if (free < 4 && !(free == 3 && (descriptor.d[2] & OXA_MIKA_TXD_EOP) != 0)) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (carries) {
        const i32 buffer = _OxaGetNextAvailableTransmitBuffer(adapter, queue);
        if (buffer < 0) {
            return OXA_STATUS_RESOURCE_UNAVAILABLE();
        }
        record->BufferIndexes[record->NextDescriptor] = static_cast<u32>(buffer);
        const _OXA_TRANSMIT_BUFFER& entry = adapter->TransmitPool.Entries[buffer];
        OxaUtoKMemcpy(entry.KernelAddress, data, length);
        _OxaMikaSetDescriptorAddress(&descriptor, entry.PhysicalAddress);
        if (advanced) {
            descriptor.d[2] = (descriptor.d[2] & ~0xFFFFu) | (length & 0xFFFFu);
            const u32 mode = adapter->OffloadMode;
            const BOOLEAN segmenting =
                (mode & OXA_MIKA_OFFLOAD_TSO) != 0 && (adapter->PacketContext.HeaderFlags & OXA_MIKA_HEADER_TCP) != 0;
            const BOOLEAN fcoe = (mode & OXA_MIKA_OFFLOAD_FCOE_CRC) != 0 && adapter->FcoeFrameLength == 0;
            if (!complemented && !segmenting && !fcoe) {
                descriptor.d[3] = (descriptor.d[3] & 0x3FFFu) | (length << 14);
            }
            descriptor.d[3] &= ~0xFu;
        } else {
            descriptor.d[2] |= length & 0xFFFFu;
            descriptor.d[3] &= ~0xFFu;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                        descriptor.d[1], descriptor.d[0], descriptor.d[3], descriptor.d[2]);
    _OxaMikaWriteRingDescriptor(record->Ring, record->NextDescriptor, descriptor, complemented);
    record->NextDescriptor = (record->NextDescriptor + 1) % record->DescriptorCount;
    _OxaMikaWrite(adapter, record->TailRegister, record->NextDescriptor);
    if (adapter->VirtualFunction && carries) {
        _OxaMikaVirtCountFrame(adapter, TRUE, length);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTransmitDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data,
                                                           u32 length, u32*, void* descriptor) {
    return _OxaMikaSendDescriptor(adapter, queue, data, length, descriptor, FALSE);
}

static OXA_STATUS _OxaMikaTransmitDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* descriptor) {
    return OxaTransmitDataAndDescriptorOnQueue(adapter, queue, NULL, 0, NULL, descriptor);
}

OXA_STATUS _OxaMikaTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                       u32* options) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const BOOLEAN endOfPacket = options == NULL || (*options & 0x1u) != 0;
    OXA_MIKA_DESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    if (record->DescriptorType == 1) {
        descriptor.d[2] = OXA_MIKA_TXD_ADV_COMMAND & ~(endOfPacket ? 0u : OXA_MIKA_TXD_EOP);
        if (adapter->OffloadMode != 0 && adapter->PacketContext.HeaderFlags != 0) {
            adapter->PacketContext.Changed = 0;
            OXA_MIKA_DESCRIPTOR context;
            memset(&context, 0, sizeof(context));
            u8 needed = 0;
            if (_OxaMikaSetupHwOffloadInDesc(adapter, queue, &descriptor, &context, &needed) == OXA_SUCCESS &&
                needed != 0) {
                const OXA_STATUS status = OxaTransmitDescriptorOnQueue(adapter, queue, &context);
                if (status != OXA_SUCCESS) {
                    return status;
                }
            }
        }
    } else {
        descriptor.d[2] = OXA_MIKA_TXD_LEGACY_COMMAND & ~(endOfPacket ? 0u : OXA_MIKA_TXD_EOP);
        if (options != NULL && (*options & 0x4u) != 0) {
            descriptor.d[2] |= OXA_MIKA_TXD_VLE;
            descriptor.d[3] = *options & 0xFFFF0000u;
        }
    }
    return OxaTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, options, &descriptor);
}

BOOLEAN _OxaMikaPollTransmit(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 polls, u32 queue,
                             BOOLEAN complemented) {
    const u32 last = _OxaMikaPrevious(record->NextDescriptor, record->DescriptorCount);
    const u32 tail = _OxaMikaRead(adapter, record->TailRegister);
    const BOOLEAN writeBack = adapter->TxResourceMethod == 4 && record->WriteBack != 0;
    for (u32 i = 0; i < polls; i++) {
        BOOLEAN done = FALSE;
        if (writeBack) {
            u32 head = 0;
            OxaKtoUMemcpy(&head, record->WriteBack, sizeof(head));
            done = head == tail;
        } else {
            const OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaReadRingDescriptor(record->Ring, last, complemented, NULL);
            done = (descriptor.d[3] & OXA_MIKA_DESCRIPTOR_DONE) != 0;
        }
        if (done) {
            _OxaMikaReleaseTxBuffer(adapter, record, last, queue);
            return TRUE;
        }
        OxaDelayMicroseconds(1);
    }
    return FALSE;
}

OXA_STATUS _OxaMikaConfirmTransmit(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 polls, u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    return _OxaMikaPollTransmit(adapter, record, polls, queue, FALSE) ? OXA_SUCCESS : OXA_STATUS_TRANSMIT_TIMEOUT();
}

static OXA_STATUS _OxaMikaTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data,
                                                        u32 length, u32 polls, u32* options) {
    const OXA_STATUS status = _OxaMikaTransmitDataOnQueue(adapter, queue, data, length, options);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaMikaConfirmTransmit(adapter, _OxaMikaTxRecord(adapter, queue), polls, queue);
}

static OXA_STATUS _OxaMikaTransmitDataAndDescOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data,
                                                               u32 length, u32 polls, u32* options, void* descriptor) {
    const OXA_STATUS status = OxaTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, options, descriptor);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaMikaConfirmTransmit(adapter, _OxaMikaTxRecord(adapter, queue), polls, queue);
}

// ---- Receive ----

void _OxaMikaRenewRxDescriptor(OXA_MIKA_RX_QUEUE* record, u32 index, OXA_MIKA_DESCRIPTOR* descriptor) {
    if (record->Shadow != NULL) {
        memcpy(record->Shadow + index * OXA_DESCRIPTOR_BYTES, descriptor, sizeof(*descriptor));
    }
    descriptor->d[2] = 0;
    descriptor->d[3] = 0;
    if (record->DescriptorType == 1) {
        const u64 physical =
            record->BufferPhysical != NULL && index < record->BufferCount ? record->BufferPhysical[index] : 0;
        _OxaMikaSetDescriptorAddress(descriptor, physical);
        descriptor->d[2] = descriptor->d[0];
        descriptor->d[3] = descriptor->d[1];
    }
}

void _OxaMikaGiveBack(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index, BOOLEAN complemented) {
    if (adapter->VirtualFunction && !complemented) {
        _OxaMikaVirtGiveRxDescToHardware(adapter, queue, index);
        return;
    }
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0 || index >= record->DescriptorCount) {
        return;
    }
    OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaReadRingDescriptor(record->Ring, index, complemented, NULL);
    _OxaMikaRenewRxDescriptor(record, index, &descriptor);
    _OxaMikaWriteRingDescriptor(record->Ring, index, descriptor, complemented);
    _OxaMikaWrite(adapter, complemented ? MIKA_RDT(queue) : record->TailRegister, index);
    record->NextDescriptor = (index + 1) % record->DescriptorCount;
}

void _OxaMikaGiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index) {
    _OxaMikaGiveBack(adapter, queue, index, FALSE);
}

// The receive status flags of a descriptor as written back.
static u32 _OxaMikaReceiveFlags(OXA_ADAPTER_HANDLE adapter, u32 queue, const OXA_MIKA_DESCRIPTOR& descriptor, u32 type,
                                BOOLEAN plain) {
    struct Bit {
        u32 bit;
        u32 flag;
    };
    static const Bit kAdvanced[] = {{24, 0x2},   {25, 0x100}, {27, 0x200}, {28, 0x400},
                                    {29, 0x800}, {30, 0x20},  {31, 0x40}};
    static const Bit kLegacy[] = {{8, 0x2}, {9, 0x100}, {11, 0x200}, {12, 0x400}, {13, 0x800}, {14, 0x20}, {15, 0x40}};
    const u32 status = type == 1 ? descriptor.d[2] : descriptor.d[3];
    const Bit* bits = type == 1 ? kAdvanced : kLegacy;
    u32 flags = 0;
    if (status & OXA_MIKA_RXD_EOP) {
        flags = 1;
        for (u32 i = 0; i < 7; i++) {
            if (status & (1u << bits[i].bit)) {
                flags |= bits[i].flag;
            }
        }
        if (type == 1 && plain) {
            _OxaMikaAddRxOffloadResults(adapter, queue, &descriptor, &flags);
        }
        if (type == 0 && (status & OXA_MIKA_RXD_VLAN) != 0) {
            flags |= descriptor.d[3] & 0xFFFF0000u;
        }
    }
    const BOOLEAN packetInformation = adapter->MacType == OXA_MIKA_MAC_ZRN || adapter->MacType == OXA_MIKA_MAC_ZRP;
    if (type == 1 && plain && packetInformation && (descriptor.d[0] & 0x8000u) != 0) {
        flags |= ((descriptor.d[0] >> 4) & 0x7u) << 20;
    }
    return flags;
}

OXA_STATUS _OxaMikaReceiveDescriptor(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* size, u32* flags,
                                     void* descriptorOut, BOOLEAN complemented) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_RX_QUEUE* record = _OxaMikaRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0 || record->DescriptorType > 1) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 index = record->NextDescriptor;
    BOOLEAN inverted = FALSE;
    const OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaReadRingDescriptor(record->Ring, index, complemented, &inverted);
    if (complemented) {
        if (inverted) {
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING,
                                "Inverting RX descriptor because buffer address starting in FF detected.\n");
        }
        _OxaDebugPrintDescriptor(&descriptor);
    }
    const u32 type = record->DescriptorType;
    if (flags != NULL) {
        *flags = _OxaMikaReceiveFlags(adapter, queue, descriptor, type, !complemented);
    }
    const u32 status = type == 1 ? descriptor.d[2] : descriptor.d[3];
    if ((status & OXA_MIKA_DESCRIPTOR_DONE) == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 frame = (type == 1 ? descriptor.d[3] : descriptor.d[2]) & 0xFFFFu;
    if (buffer != NULL && size != NULL && *size != 0) {
        u32 length = *size < frame ? *size : frame;
        const u32 limit = _OxaMikaBufferSize();
        length = length < limit ? length : limit;
        if (record->Buffers != NULL && index < record->BufferCount && record->Buffers[index] != 0) {
            OxaKtoUMemcpy(buffer, record->Buffers[index], length);
        }
        *size = length;
    }
    if (descriptorOut != NULL) {
        memcpy(descriptorOut, &descriptor, sizeof(descriptor));
    }
    _OxaMikaGiveBack(adapter, queue, index, complemented);
    if (adapter->VirtualFunction) {
        _OxaMikaVirtCountFrame(adapter, FALSE, frame);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaReceiveDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer,
                                                          u32* size, u32* flags, void* descriptor) {
    return _OxaMikaReceiveDescriptor(adapter, queue, buffer, size, flags, descriptor, FALSE);
}

static OXA_STATUS _OxaMikaReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* size,
                                             u32* flags) {
    return OxaReceiveDataAndDescriptorOnQueue(adapter, queue, buffer, size, flags, NULL);
}

// ---- Preloaded frames ----

// Every preloaded descriptor carries the one pool buffer taken for the
// batch, so all of them send the frame copied last.
OXA_STATUS _OxaMikaPreload(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize, u32 frameSize,
                           u32* count, BOOLEAN complemented) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL || count == NULL || data == NULL || frameSize == 0 || dataSize < frameSize) {
        return OXA_INVALID_PARAMETER;
    }
    if (record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (frameSize > adapter->TransmitPool.BufferSize) {
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    u32 free = 0;
    (void)_OxaGetTransmitResourceCountOnQueue(adapter, queue, &free);
    if (free == 0) {
        return OXA_SUCCESS;
    }
    const i32 buffer = _OxaGetNextAvailableTransmitBuffer(adapter, queue);
    if (buffer < 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const _OXA_TRANSMIT_BUFFER& entry = adapter->TransmitPool.Entries[buffer];
    const u32 n = record->DescriptorCount;
    if (*count == 0xFFFFFFFFu) {
        *count = n;
    } else if (*count > free) {
        *count = free;
    }
    OXA_MIKA_DESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    descriptor.d[2] = record->DescriptorType == 1 ? (OXA_MIKA_TXD_ADV_COMMAND | (frameSize & 0xFFFFu))
                                                  : (OXA_MIKA_TXD_LEGACY_COMMAND | frameSize);
    descriptor.d[3] = OXA_MIKA_DESCRIPTOR_DONE;  // not the hardware's until released
    _OxaMikaSetDescriptorAddress(&descriptor, entry.PhysicalAddress);
    u32 index = _OxaMikaRead(adapter, record->TailRegister) % n;
    u32 offset = 0;
    for (u32 i = 0; i < *count && i < n; i++) {
        // Never past the end of the caller's data.
        if (offset + frameSize > dataSize) {
            offset = 0;
        }
        OxaUtoKMemcpy(entry.KernelAddress, static_cast<const u8*>(data) + offset, frameSize);
        if (i != 0) {
            _OxaIncrementTransmitBufferReferenceAt(adapter, static_cast<u32>(buffer), queue);
        }
        record->BufferIndexes[index] = static_cast<u32>(buffer);
        _OxaMikaWriteRingDescriptor(record->Ring, index, descriptor, complemented);
        index = (index + 1) % n;
        offset += frameSize;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaLoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize,
                                      u32 frameSize, u32* count) {
    return _OxaMikaPreload(adapter, queue, data, dataSize, frameSize, count, FALSE);
}

// The batch to hand over: preloaded now from data, or the descriptors
// preloaded before; never the whole ring, whose tail would meet its head.
OXA_STATUS _OxaMikaPreparePreloadedRelease(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize,
                                           u32 frameSize, u32* count) {
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (count == NULL || record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (data != NULL) {
        const OXA_STATUS status = OxaLoadPackets(adapter, queue, data, dataSize, frameSize, count);
        if (status != OXA_SUCCESS) {
            return status;
        }
    } else {
        u32 free = 0;
        (void)_OxaGetTransmitResourceCountOnQueue(adapter, queue, &free);
        if (*count > free) {
            *count = free;
        }
    }
    if (*count == record->DescriptorCount) {
        *count = record->DescriptorCount - 1;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize,
                                          u32 frameSize, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const OXA_STATUS status = _OxaMikaPreparePreloadedRelease(adapter, queue, data, dataSize, frameSize, count);
    if (status != OXA_SUCCESS) {
        return status;
    }
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    const u32 n = record->DescriptorCount;
    u32 tail = _OxaMikaRead(adapter, record->TailRegister);
    for (u32 reads = 1; tail > n && reads < 20; reads++) {
        tail = _OxaMikaRead(adapter, record->TailRegister);
    }
    u32 index = tail % n;
    for (u32 i = 0; i < *count && i < n; i++) {
        OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaFetchDescriptor(record->Ring, index);
        descriptor.d[3] &= ~OXA_MIKA_DESCRIPTOR_DONE;
        _OxaMikaStoreDescriptor(record->Ring, index, &descriptor);
        index = (index + 1) % n;
    }
    record->NextDescriptor = index;
    _OxaMikaWrite(adapter, record->TailRegister, index);
    return OXA_SUCCESS;
}

// ---- Blast mode ----

struct _OXA_MIKA_BLAST_LAYOUT {
    u32 CurrentSlot;
    u32 FramesPerBuffer;
    u32 SlotSize;
};

// Rings of the default sizes again, programmed into their queues.
static void _OxaMikaRestoreDefaultTransmitRings(OXA_ADAPTER_HANDLE adapter) {
    (void)_OxaMikaFreeTransmitResources(adapter);
    if (_OxaMikaAllocateTransmitResources(adapter, 0xFFFFFFFFu, 0) == OXA_SUCCESS) {
        (void)_OxaMikaSetupTransmitStructures(adapter);
    }
}

static OXA_STATUS _OxaMikaAllocateTxBlastResources(OXA_ADAPTER_HANDLE adapter, u32 frameSize, u32* total) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const u32 queues = mika->TxQueueCount;
    const u32 size = _OxaMikaBufferSize();
    const u32 slot = (frameSize + 63u) & ~63u;
    if (total == NULL || queues == 0 || slot == 0 || slot > size) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 framesPerBuffer = size / slot;
    const u32 perQueue = _OxaMikaRoundCount((*total + queues - 1) / queues);
    *total = perQueue * queues;
    const u32 buffers = (perQueue + framesPerBuffer - 1) / framesPerBuffer * queues;
    (void)_OxaMikaFreeTransmitResources(adapter);
    const u32 limit = adapter->MacType == OXA_MIKA_MAC_ZRM ? 65536u : 8192u;
    if (perQueue > limit || perQueue * OXA_DESCRIPTOR_BYTES > OxaGetMaximumContiguousAllocationSize()) {
        OxaMaskedDebugPrint(
            OXA_DEBUG_TXRX_LOOPING,
            "Error in _OxaMikaAllocateTxBlastResources: Cannot allocate so many desriptors (%d) in a Q\n", perQueue);
        _OxaMikaRestoreDefaultTransmitRings(adapter);
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 q = 0; q < queues && status == OXA_SUCCESS; q++) {
        status = _OxaMikaAllocateTransmitResourcesPerQueue(adapter, perQueue, &mika->TxQueues[q]);
    }
    if (status == OXA_SUCCESS) {
        // A smaller pool would leave slots the loading walks into.
        status = _OxaAllocateTransmitBuffers(adapter, buffers, size, 4096);
    }
    _OXA_MIKA_BLAST_LAYOUT* layout = NULL;
    if (status == OXA_SUCCESS) {
        layout = static_cast<_OXA_MIKA_BLAST_LAYOUT*>(_OxaAllocateMemory(sizeof(*layout), __FILE__, __LINE__));
        status = layout != NULL ? OXA_SUCCESS : OXA_STATUS_RESOURCE_ALLOCATION();
    }
    if (status != OXA_SUCCESS) {
        _OxaMikaRestoreDefaultTransmitRings(adapter);
        return status;
    }
    layout->CurrentSlot = 0;
    layout->FramesPerBuffer = framesPerBuffer;
    layout->SlotSize = slot;
    adapter->BlastLayout = layout;
    // The new rings replace the freed ones in the queue registers.
    (void)_OxaMikaSetupTransmitStructures(adapter);
    mika->CurrentTxQueue = 0;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaLoadBlastPacket(OXA_ADAPTER_HANDLE adapter, const void* frame, u32 length) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    _OXA_MIKA_BLAST_LAYOUT* layout = static_cast<_OXA_MIKA_BLAST_LAYOUT*>(adapter->BlastLayout);
    _OXA_TRANSMIT_POOL& pool = adapter->TransmitPool;
    if (frame == NULL || layout == NULL || pool.Entries == NULL || pool.Count == 0) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 queue = mika->CurrentTxQueue;
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    // A longer frame would run into the next slot.
    if (length > layout->SlotSize) {
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    const _OXA_TRANSMIT_BUFFER& entry = pool.Entries[pool.NextIndex % pool.Count];
    const u32 offset = layout->CurrentSlot * layout->SlotSize;
    OxaUtoKMemcpy(entry.KernelAddress + offset, frame, length);
    OXA_MIKA_DESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    descriptor.d[2] = record->DescriptorType == 1 ? (OXA_MIKA_TXD_ADV_COMMAND | (length & 0xFFFFu))
                                                  : (OXA_MIKA_TXD_LEGACY_COMMAND | length);
    descriptor.d[3] = OXA_MIKA_DESCRIPTOR_DONE;
    _OxaMikaSetDescriptorAddress(&descriptor, entry.PhysicalAddress + offset);
    record->BufferIndexes[record->NextDescriptor] = record->NextDescriptor;
    _OxaMikaStoreDescriptor(record->Ring, record->NextDescriptor, &descriptor);
    if (++layout->CurrentSlot >= layout->FramesPerBuffer) {
        layout->CurrentSlot = 0;
        pool.NextIndex = (pool.NextIndex + 1) % pool.Count;
    }
    if (++record->NextDescriptor >= record->DescriptorCount) {
        record->NextDescriptor = 0;
        // After the last queue the loading starts over at queue 0, never
        // past the records.
        mika->CurrentTxQueue = queue + 1 < mika->TxQueueCount ? queue + 1 : 0;
    }
    return OXA_SUCCESS;
}

// The whole ring but one descriptor behind the head goes to the hardware.
static OXA_STATUS _OxaMikaBlastTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_MIKA_TX_QUEUE* record = _OxaMikaTxRecord(adapter, queue);
    if (record == NULL || count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 n = record->DescriptorCount;
    u32 head = 0;
    OxaKtoUMemcpy(&head, record->WriteBack, sizeof(head));
    head %= n;
    const u32 tail = (n + head - 1) % n;
    _OxaMikaWrite(adapter, record->TailRegister, tail);
    record->NextDescriptor = tail;
    *count = (n - head + tail) % n;
    return OXA_SUCCESS;
}

// ---- The operation table ----

void _OxaMikaFillTxRxFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.AllocateTransmitResources = _OxaMikaAllocateTransmitResources;
    f.AllocateTxBlastResources = _OxaMikaAllocateTxBlastResources;
    f.AllocateReceiveResources = _OxaMikaAllocateReceiveResources;
    f.FreeTransmitResources = _OxaMikaFreeTransmitResources;
    f.FreeReceiveResources = _OxaMikaFreeReceiveResources;
    f.ReleaseReceiveResourcesPerQueue = _OxaMikaReleaseReceiveResourcesPerQueue;
    f.MoveAndSetupRxResourcesToQueue = _OxaMikaMoveAndSetupRxResourcesToQueue;
    f.DisableRxQueue = _OxaMikaDisableRxQueue;
    f.SetTransmitUnit = _OxaMikaSetTransmitUnit;
    f.SetReceiveUnit = _OxaMikaSetReceiveUnit;
    f.TransmitDataOnQueue = _OxaMikaTransmitDataOnQueue;
    f.TransmitDataOnQueueAndConfirm = _OxaMikaTransmitDataOnQueueAndConfirm;
    f.TransmitDataAndDescOnQueueAndConfirm = _OxaMikaTransmitDataAndDescOnQueueAndConfirm;
    f.TransmitDescriptorOnQueue = _OxaMikaTransmitDescriptorOnQueue;
    f.ReceiveDataOnQueue = _OxaMikaReceiveDataOnQueue;
    f.ReceiveDataAndDescriptorOnQueue = _OxaMikaReceiveDataAndDescriptorOnQueue;
    f.GetTransmitResourceCountOnQueue = _OxaGetTransmitResourceCountOnQueue;
    f.GetReceiveResourceCountOnQueue = _OxaMikaGetReceiveResourceCountOnQueue;
    f.TransmitDataAndDescriptorOnQueue = _OxaMikaTransmitDataAndDescriptorOnQueue;
    f.SetRxDescriptorType = _OxaMikaSetRxDescriptorType;
    f.SetTxDescriptorType = _OxaMikaSetTxDescriptorType;
    f.GetRxDescriptorType = _OxaMikaGetRxDescriptorType;
    f.GetTxDescriptorType = _OxaMikaGetTxDescriptorType;
    f.SetResourceCalculationMethod = _OxaMikaSetResourceCalculationMethod;
    f.GetSupportedResourceMethods = _OxaMikaGetSupportedResourceMethods;
    f.UpdateTxRxStatistics = _OxaMikaUpdateTxRxStatistics;
    f.GetHwStatFailures = _OxaMikaGetHwStatFailures;
    f.GetRxControlStructure = _OxaMikaGetRxControlStructure;
    f.GetRxControlStructureForQueue = _OxaMikaGetRxControlStructureForQueue;
    f.GetTxControlStructure = _OxaMikaGetTxControlStructure;
    f.GetTxControlStructureForQueue = _OxaMikaGetTxControlStructureForQueue;
    f.SetCurrentTxQueue = _OxaMikaSetCurrentTxQueue;
    f.SetCurrentRxQueue = _OxaMikaSetCurrentRxQueue;
    f.EnableTxRoundRobinQueue =
        adapter->MacType == OXA_MIKA_MAC_ZRM ? _OxaMikaZrmEnableRoundRobinTxQueue : _OxaMikaZrnEnableRoundRobinTxQueue;
    f.GetCurrentTxQueue = _OxaMikaGetCurrentTxQueue;
    f.GetCurrentRxQueue = _OxaMikaGetCurrentRxQueue;
    f.IsQueueEnabled = _OxaMikaIsQueueEnabledSlot;
    f.GetTxResourceAllocationAmount = _OxaMikaGetTxResourceAllocationAmount;
    f.GetRxResourceAllocationAmount = _OxaMikaGetRxResourceAllocationAmount;
    f.LoadPackets = _OxaMikaLoadPackets;
    f.LoadBlastPacket = _OxaMikaLoadBlastPacket;
    f.TransmitPackets = _OxaMikaTransmitPackets;
    f.BlastTransmitPackets = _OxaMikaBlastTransmitPackets;
    f.GetTransmitDescriptorCountOnQueue = _OxaMikaGetTransmitDescriptorCountOnQueue;
    if (_OxaMikaIsZrmRev0(adapter)) {
        _OxaMikaFillTxRxZrmRev0Functions(adapter);
    }
}

// ---- End of queues and paths ----
//
// The statistics block and time synchronisation follow; they share no
// state with the rings above beyond the private block.
//

// ---- Statistics and time synchronisation ----

#include "access/src/oxaoffload.h"

// Where each counter of the block comes from. A row feeds `Count`
// counters from `Register` on, `Step` bytes apart; with a `High` register
// the pair is one 64-bit count. Column 0 is the general layout (zrn, zrp
// and the zrm of revision 0), column 1 the other zrm's. A register of 0
// feeds nothing in that column.
struct _OXA_MIKA_STAT_FEED {
    u8 Counter;
    u8 Count;
    u32 Register[2];
    u32 High[2];
    u32 Step[2];
};

#define OXA_MIKA_STAT_PER_BUFFER 5u  // counters 5-12: missed frames of the eight packet buffers
#define OXA_MIKA_STAT_PER_BUFFER_REGISTER 0x3FA0u
#define OXA_MIKA_STAT_SUM 4u
#define OXA_MIKA_STAT_CORRECTED_BY_BUFFERS 58u
#define OXA_MIKA_STAT_CORRECTING 59u
#define OXA_MIKA_STAT_CORRECTED 60u
#define OXA_MIKA_STAT_PER_QUEUE_DROPS 139u

static const _OXA_MIKA_STAT_FEED Global_MikaStatFeeds[] = {
    {1, 2, {0x4004, 0x4004}, {0, 0}, {4, 4}},          {3, 1, {0x4010, 0x4010}, {0, 0}, {4, 4}},
    {5, 8, {0x3FA0, 0x3FA0}, {0, 0}, {4, 4}},          {13, 2, {0x4034, 0x4034}, {0, 0}, {4, 4}},
    {15, 1, {0x4040, 0x4040}, {0, 0}, {4, 4}},         {16, 1, {0x3F60, 0x3F60}, {0, 0}, {4, 4}},
    {17, 1, {0x41A4, 0xCF60}, {0, 0}, {4, 4}},         {18, 1, {0x3F68, 0x3F68}, {0, 0}, {4, 4}},
    {19, 1, {0x41A8, 0xCF68}, {0, 0}, {4, 4}},         {20, 8, {0x3F00, 0x3F00}, {0, 0}, {4, 4}},
    {28, 8, {0x4140, 0xCF00}, {0, 0}, {4, 4}},         {36, 8, {0x3F20, 0x3F20}, {0, 0}, {4, 4}},
    {44, 8, {0x4160, 0xCF20}, {0, 0}, {4, 4}},         {52, 10, {0x405C, 0x405C}, {0, 0}, {4, 4}},
    {62, 1, {0x4088, 0x408C}, {0x408C, 0}, {4, 4}},    {63, 1, {0x4090, 0x4094}, {0x4094, 0}, {4, 4}},
    {64, 8, {0x3FC0, 0x3FC0}, {0, 0}, {4, 4}},         {72, 6, {0x40A4, 0x40A4}, {0, 0}, {4, 4}},
    {78, 1, {0xCF90, 0xCF90}, {0, 0}, {4, 4}},         {79, 1, {0x40C0, 0x40C4}, {0x40C4, 0}, {4, 4}},
    {82, 8, {0x40D8, 0x40D8}, {0, 0}, {4, 4}},         {90, 1, {0x4120, 0x4120}, {0, 0}, {4, 4}},
    {91, 16, {0x1030, 0x1030}, {0, 0}, {0x40, 0x40}},  {107, 16, {0x6030, 0x6030}, {0, 0}, {0x40, 0x40}},
    {123, 16, {0x1034, 0x1034}, {0, 0}, {0x40, 0x40}}, {139, 16, {0x8700, 0x6034}, {0, 0}, {8, 0x40}},
};

static OXA_STATUS _OxaMikaReadStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size, u32 column) {
    if (size < sizeof(u64) * OXA_MIKA_STATISTICS_COUNT) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u64* counters = OXA_MIKA_INTERFACE(adapter)->Statistics;
    (void)OxaUpdateTxRxStatistics(adapter, 1, 1);
    (void)OxaGetHwStatFailures(adapter);
    // The other zrm's corrections need the per-buffer counts before
    // counter 58 is fed, and they feed its counter 4.
    u32 perBuffer[8] = {};
    u64 perBufferSum = 0;
    if (column == 1) {
        for (u32 i = 0; i < 8; i++) {
            perBuffer[i] = _OxaMikaRead(adapter, OXA_MIKA_STAT_PER_BUFFER_REGISTER + 4u * i);
            perBufferSum += perBuffer[i];
        }
        counters[OXA_MIKA_STAT_SUM] += perBufferSum;
    }
    // The revision-0 zrm keeps the zrm's per-queue drop counters.
    const u32 dropColumn = adapter->MacType == OXA_MIKA_MAC_ZRM ? 1u : column;
    u32 correcting = 0;
    for (const _OXA_MIKA_STAT_FEED& feed : Global_MikaStatFeeds) {
        const u32 c = feed.Counter == OXA_MIKA_STAT_PER_QUEUE_DROPS ? dropColumn : column;
        for (u32 i = 0; i < feed.Count; i++) {
            const u32 n = feed.Counter + i;
            if (column == 1 && n >= OXA_MIKA_STAT_PER_BUFFER && n < OXA_MIKA_STAT_PER_BUFFER + 8) {
                counters[n] += perBuffer[n - OXA_MIKA_STAT_PER_BUFFER];
                continue;
            }
            u64 value = _OxaMikaRead(adapter, feed.Register[c] + feed.Step[c] * i);
            if (feed.High[c] != 0) {
                value |= static_cast<u64>(_OxaMikaRead(adapter, feed.High[c])) << 32;
            }
            counters[n] += value;
            if (column != 1) {
                continue;
            }
            if (n == OXA_MIKA_STAT_CORRECTED_BY_BUFFERS && counters[n] >= perBufferSum) {
                counters[n] -= perBufferSum;
            } else if (n == OXA_MIKA_STAT_CORRECTING) {
                correcting = static_cast<u32>(value);
            } else if (n == OXA_MIKA_STAT_CORRECTED && counters[n] >= correcting) {
                counters[n] -= correcting;
            }
        }
    }
    memcpy(buffer, counters, sizeof(u64) * OXA_MIKA_STATISTICS_COUNT);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    return _OxaMikaReadStatistics(adapter, buffer, size, 0);
}

static OXA_STATUS _OxaMikaZrmGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    return _OxaMikaReadStatistics(adapter, buffer, size, 1);
}

static OXA_STATUS _OxaMikaClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    (void)mika_clear_hw_cntrs(OXA_MIKA_HW(adapter));
    memset(OXA_MIKA_INTERFACE(adapter)->Statistics, 0, sizeof(OXA_MIKA_INTERFACE(adapter)->Statistics));
    return OXA_SUCCESS;
}

// ---- Time synchronisation ----

#define OXA_MIKA_TSYNCTXCTL 0x8C00u
#define OXA_MIKA_TXSTMPL 0x8C04u
#define OXA_MIKA_TXSTMPH 0x8C08u
#define OXA_MIKA_SYSTIML 0x8C0Cu
#define OXA_MIKA_SYSTIMH 0x8C10u
#define OXA_MIKA_TIMINCA 0x8C14u
#define OXA_MIKA_TIMADJL 0x8C18u
#define OXA_MIKA_TIMADJH 0x8C1Cu
#define OXA_MIKA_TSYNCRXCTL 0x5188u
#define OXA_MIKA_RXSTMPL 0x51E8u
#define OXA_MIKA_RXSTMPH 0x51A4u
#define OXA_MIKA_RXSATRH 0x51A8u
#define OXA_MIKA_ETQF_PTP 0x5128u
#define OXA_MIKA_RXMTRL 0x5120u
#define OXA_MIKA_TS_VALID 0x01u
#define OXA_MIKA_TS_ENABLE 0x10u
#define OXA_MIKA_TIMINCA_VALUE 0x00FFFFFFu
#define OXA_MIKA_TIMINCA_PERIOD_ONE 0x01000000u
#define OXA_MIKA_TIMADJ_NEGATIVE 0x80000000u
// Filter enabled, frames of it stamped, EtherType 0x88F7 (PTP over Ethernet).
#define OXA_MIKA_ETQF_PTP_VALUE 0xC00088F7u
#define OXA_MIKA_RXMTRL_SYNC_AND_DELAY 0x100u

OXA_STATUS _OxaMikaSetupTimeSyncDefaults(OXA_ADAPTER_HANDLE adapter) {
    _OXA_TIMESYNC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Mode = 0;
    params.Resolution.Count = 1;
    params.Resolution.Exponent = 0;
    return OxaSetTimesyncParams(adapter, &params);
}

OXA_STATUS _OxaMikaTimesyncSetupSystemTimer(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME resolution) {
    // The timer ticks every 16 ns; the increment is the resolution's
    // units per tick.
    _OXA_TIMESYNC_TIME base = {16, 2};
    _OxaTimesyncConvertPeriod(&base, &resolution);
    if (resolution.Count != 0 && base.Count >= resolution.Count) {
        _OxaMikaWrite(adapter, OXA_MIKA_TIMINCA,
                      static_cast<u32>(base.Count / resolution.Count) | OXA_MIKA_TIMINCA_PERIOD_ONE);
    } else {
        adapter->TimesyncParams.Resolution = base;
        _OxaMikaWrite(adapter, OXA_MIKA_TIMINCA, OXA_MIKA_TIMINCA_PERIOD_ONE | 1u);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaSetupTimeSyncOffload(OXA_ADAPTER_HANDLE adapter, u8 loadDefaults, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (enable == 0) {
        _OxaMikaWrite(adapter, OXA_MIKA_TSYNCTXCTL, _OxaMikaRead(adapter, OXA_MIKA_TSYNCTXCTL) & ~OXA_MIKA_TS_ENABLE);
        _OxaMikaWrite(adapter, OXA_MIKA_TSYNCRXCTL, _OxaMikaRead(adapter, OXA_MIKA_TSYNCRXCTL) & ~OXA_MIKA_TS_ENABLE);
        (void)_OxaMikaRead(adapter, OXA_MIKA_RXSTMPH);
        (void)_OxaMikaRead(adapter, OXA_MIKA_TXSTMPH);
        return OXA_SUCCESS;
    }
    if (loadDefaults == 1) {
        (void)_OxaMikaSetupTimeSyncDefaults(adapter);
    }
    _OxaMikaWrite(adapter, OXA_MIKA_TSYNCTXCTL, OXA_MIKA_TS_ENABLE);
    _OxaMikaWrite(adapter, OXA_MIKA_TSYNCRXCTL, OXA_MIKA_TS_ENABLE);
    (void)_OxaMikaTimesyncSetupSystemTimer(adapter, adapter->TimesyncParams.Resolution);
    _OxaMikaWrite(adapter, OXA_MIKA_ETQF_PTP, OXA_MIKA_ETQF_PTP_VALUE);
    _OxaMikaWrite(adapter, OXA_MIKA_RXMTRL, adapter->TimesyncParams.Mode == 0 ? OXA_MIKA_RXMTRL_SYNC_AND_DELAY : 0u);
    // Reading the high stamp words frees a latch an earlier frame left.
    (void)_OxaMikaRead(adapter, OXA_MIKA_RXSTMPH);
    (void)_OxaMikaRead(adapter, OXA_MIKA_TXSTMPH);
    (void)_OxaMikaRead(adapter, OXA_MIKA_TSYNCTXCTL);
    (void)_OxaMikaRead(adapter, OXA_MIKA_TSYNCRXCTL);
    (void)_OxaMikaRead(adapter, OXA_MIKA_TSYNCRXCTL);
    return OXA_SUCCESS;
}

// A latched stamp, low word first (the high word's read frees the latch);
// "No timestamp found" with 0 when nothing is latched.
static OXA_STATUS _OxaMikaReadStamp(OXA_ADAPTER_HANDLE adapter, u32 control, u32 low, u32 high, u64* time) {
    if (!(_OxaMikaRead(adapter, control) & OXA_MIKA_TS_VALID)) {
        if (time != NULL) {
            *time = 0;
        }
        return OXA_STATUS_NO_TIMESTAMP();
    }
    const u32 l = _OxaMikaRead(adapter, low);
    const u32 h = _OxaMikaRead(adapter, high);
    if (time != NULL) {
        *time = static_cast<u64>(h) << 32 | l;
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTimesyncGetSystemTime(OXA_ADAPTER_HANDLE adapter, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 low = _OxaMikaRead(adapter, OXA_MIKA_SYSTIML);
    *time = static_cast<u64>(_OxaMikaRead(adapter, OXA_MIKA_SYSTIMH)) << 32 | low;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTimesyncGetTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCTXCTL, OXA_MIKA_TXSTMPL, OXA_MIKA_TXSTMPH, time);
}

static OXA_STATUS _OxaMikaTimesyncGetRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time) {
    if (time == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCRXCTL, OXA_MIKA_RXSTMPL, OXA_MIKA_RXSTMPH, time);
}

static OXA_STATUS _OxaMikaTimesyncClearTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCTXCTL, OXA_MIKA_TXSTMPL, OXA_MIKA_TXSTMPH, NULL);
}

static OXA_STATUS _OxaMikaTimesyncClearRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaReadStamp(adapter, OXA_MIKA_TSYNCRXCTL, OXA_MIKA_RXSTMPL, OXA_MIKA_RXSTMPH, NULL);
}

static OXA_STATUS _OxaMikaTimesyncGetRxTimestampSequenceId(OXA_ADAPTER_HANDLE adapter, u16* sequenceId) {
    if (sequenceId == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *sequenceId = static_cast<u16>(_OxaMikaRead(adapter, OXA_MIKA_RXSATRH) >> 16);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaTimesyncAdjustForClockRateError(OXA_ADAPTER_HANDLE adapter, u64 interval, i64 offset) {
    if (interval == 0) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 value = _OxaMikaRead(adapter, OXA_MIKA_TIMINCA) & OXA_MIKA_TIMINCA_VALUE;
    const u64 magnitude = offset < 0 ? 0 - static_cast<u64>(offset) : static_cast<u64>(offset);
    const u32 delta = static_cast<u32>((static_cast<u64>(value) * magnitude) / interval);
    const i32 next = offset > 0 ? static_cast<i32>(value + delta) : static_cast<i32>(value - delta);
    u32 written = 0;
    if (next < 1) {
        written = OXA_MIKA_TIMINCA_PERIOD_ONE | 1u;
    } else if (static_cast<u32>(next) > OXA_MIKA_TIMINCA_VALUE) {
        written = OXA_MIKA_TIMINCA_PERIOD_ONE | OXA_MIKA_TIMINCA_VALUE;
    } else {
        written = OXA_MIKA_TIMINCA_PERIOD_ONE | static_cast<u32>(next);
    }
    return OxaWriteMacRegister32(adapter, OXA_MIKA_TIMINCA, written);
}

static OXA_STATUS _OxaMikaTimesyncWriteTimeAdjustment(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high) {
    const i64 adjustment = static_cast<i64>(static_cast<u64>(high) << 32 | low);
    const u64 magnitude = adjustment < 0 ? 0 - static_cast<u64>(adjustment) : static_cast<u64>(adjustment);
    _OxaMikaWrite(adapter, OXA_MIKA_TIMADJL, static_cast<u32>(magnitude));
    _OxaMikaWrite(adapter, OXA_MIKA_TIMADJH,
                  (static_cast<u32>(magnitude >> 32) & ~OXA_MIKA_TIMADJ_NEGATIVE) |
                      (adjustment < 0 ? OXA_MIKA_TIMADJ_NEGATIVE : 0u));
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaCheckValidTimeStamp(OXA_ADAPTER_HANDLE adapter) {
    const u32 rx = _OxaMikaRead(adapter, OXA_MIKA_TSYNCRXCTL);
    if (!(rx & OXA_MIKA_TS_VALID)) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Valid Bit not set for Rx: %08X\n", rx);
        return OXA_STATUS_REGISTER_TEST();
    }
    const u32 tx = _OxaMikaRead(adapter, OXA_MIKA_TSYNCTXCTL);
    if (!(tx & OXA_MIKA_TS_VALID)) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Valid Bit not set for Tx: %08X\n", tx);
        return OXA_STATUS_REGISTER_TEST();
    }
    // High word first: the latch frees, but the words keep their values.
    const u32 rxHigh = _OxaMikaRead(adapter, OXA_MIKA_RXSTMPH);
    const u32 rxLow = _OxaMikaRead(adapter, OXA_MIKA_RXSTMPL);
    if (rxHigh == 0 && rxLow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Timestamp is 0 for Rx: %08X'%08X\n", rxHigh, rxLow);
        return OXA_STATUS_REGISTER_TEST();
    }
    const u32 txHigh = _OxaMikaRead(adapter, OXA_MIKA_TXSTMPH);
    const u32 txLow = _OxaMikaRead(adapter, OXA_MIKA_TXSTMPL);
    if (txHigh == 0 && txLow == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_TIMESYNC, "Timestamp is 0 for Tx: %08X'%08X\n", txHigh, txLow);
        return OXA_STATUS_REGISTER_TEST();
    }
    return OXA_SUCCESS;
}

void _OxaMikaFillStatisticsFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    const bool zrmRevision0 = adapter->MacType == OXA_MIKA_MAC_ZRM && adapter->VendorInfo.RevisionId == 0;
    f.GetAdapterStatistics = adapter->MacType == OXA_MIKA_MAC_ZRM && !zrmRevision0 ? _OxaMikaZrmGetAdapterStatistics
                                                                                   : _OxaMikaGetAdapterStatistics;
    f.ClearAdapterStatistics = _OxaMikaClearAdapterStatistics;
    if (adapter->MacType == OXA_MIKA_MAC_ZRN || adapter->MacType == OXA_MIKA_MAC_ZRP) {
        f.CheckValidTimeStamp = _OxaMikaCheckValidTimeStamp;
        f.TimesyncGetSystemTime = _OxaMikaTimesyncGetSystemTime;
        f.TimesyncGetTxPacketTimestamp = _OxaMikaTimesyncGetTxPacketTimestamp;
        f.TimesyncGetRxPacketTimestamp = _OxaMikaTimesyncGetRxPacketTimestamp;
        f.TimesyncClearTxPacketTimestamp = _OxaMikaTimesyncClearTxPacketTimestamp;
        f.TimesyncClearRxPacketTimestamp = _OxaMikaTimesyncClearRxPacketTimestamp;
        f.TimesyncGetRxSequenceId = _OxaMikaTimesyncGetRxTimestampSequenceId;
        f.TimesyncAdjustForClockRateError = _OxaMikaTimesyncAdjustForClockRateError;
        f.TimesyncWriteTimeAdjustment = _OxaMikaTimesyncWriteTimeAdjustment;
    }
}
