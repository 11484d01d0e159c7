// Module 0's queues: the per-queue records, their rings of 16-byte
// descriptors in DMA memory with the receive buffers behind them and the
// adapter's transmit-buffer pool behind the transmit rings; allocation,
// release, programming into the queue registers, the unit defaults, the
// units themselves, the current queues and the descriptor type.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_vrblan.h"

#include <cstring>

#define OXA_VARO_RFCTL_EXTENDED 0x8000u
#define OXA_VARO_TX_POOL_DEFAULT 64u
#define OXA_VARO_NO_BUFFER 0xFFFFFFFFu

u32 _OxaVaroQueueBlock(u32 queue, BOOLEAN transmit) {
    if (queue < 4) {
        return transmit ? LUMO_TX_QUEUE(queue) : LUMO_RX_QUEUE(queue);
    }
    return transmit ? LUMO_TX_QUEUE_HIGH(queue) : LUMO_RX_QUEUE_HIGH(queue);
}

u32 _OxaVaroBufferSize(void) {
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    return largest < 16384 ? largest : 16384;
}

static u32 _OxaVaroTarc(u32 queue) {
    return LUMO_TARC(queue);
}

// A count raised to the next multiple of 8 in 32 bits (0 when it wraps).
static u32 _OxaVaroRoundCount(u32 count) {
    return (count + 7u) & ~7u;
}

OXA_VARO_TX_CONTROL* _OxaVaroAllocateTxRecords(u32 count) {
    if (count == 0) {
        return NULL;
    }
    auto* records = static_cast<OXA_VARO_TX_CONTROL*>(
        _OxaAllocateMemory(count * static_cast<u32>(sizeof(OXA_VARO_TX_CONTROL)), __FILE__, __LINE__));
    if (records != NULL) {
        memset(records, 0, count * sizeof(OXA_VARO_TX_CONTROL));
    }
    return records;
}

OXA_VARO_RX_CONTROL* _OxaVaroAllocateRxRecords(u32 count) {
    if (count == 0) {
        return NULL;
    }
    auto* records = static_cast<OXA_VARO_RX_CONTROL*>(
        _OxaAllocateMemory(count * static_cast<u32>(sizeof(OXA_VARO_RX_CONTROL)), __FILE__, __LINE__));
    if (records != NULL) {
        memset(records, 0, count * sizeof(OXA_VARO_RX_CONTROL));
    }
    return records;
}

// ---- Allocation ----

OXA_STATUS OxaVaroAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 flags) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    const BOOLEAN defaults = count == 0 || count == 0xFFFFFFFFu;
    const u32 pool = defaults ? OXA_VARO_TX_POOL_DEFAULT : count;
    OXA_STATUS result = OXA_SUCCESS;
    if (adapter->TransmitPool.Entries == NULL || adapter->TransmitPool.Count == 0) {
        result = _OxaAllocateTransmitBuffers(adapter, pool, _OxaVaroBufferSize(), 0);
        if (result != OXA_SUCCESS && result != OXA_STATUS_PARTIAL_ALLOCATION()) {
            return result;
        }
        // A smaller pool serves as well.
        result = OXA_SUCCESS;
    }
    if (varo->TxQueues == NULL || varo->TxQueueCount == 0) {
        return result;
    }
    for (u32 q = 0; q < varo->TxQueueCount; q++) {
        const u32 ring = defaults ? (q == 0 ? 32u : 8u) : count;
        result = _OxaVaroAllocateTransmitResourcesPerQueue(adapter, ring, flags, &varo->TxQueues[q]);
    }
    return result;
}

OXA_STATUS _OxaVaroAllocateTransmitResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 count, u32 flags,
                                                     OXA_VARO_TX_CONTROL* record) {
    (void)flags;
    if (record == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (count == 0 || count == 0xFFFFFFFFu) {
        count = 64;
    }
    OXA_STATUS result = OXA_SUCCESS;
    if (record->Ring == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "OxaVaroAllocateTransmitResources: AllocationAmount is %d\n", count);
        const u32 descriptors = _OxaVaroRoundCount(count);
        if (descriptors == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "TX descriptor count is zero - skipping allocation.\n");
            result = OXA_STATUS_RESOURCE_ALLOCATION();
        } else {
            record->DescriptorCount = descriptors;
            record->Ring = _OxaAllocateDeviceDmaMemory(adapter, descriptors * OXA_DESCRIPTOR_BYTES, 4096,
                                                       &record->RingPhysical, __FILE__, __LINE__);
            if (record->Ring == 0) {
                // A queue without its ring would hand the device descriptors
                // at address 0: the allocation fails instead.
                result = OXA_STATUS_RESOURCE_ALLOCATION();
            } else {
                OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                                    static_cast<u32>(record->RingPhysical >> 32),
                                    static_cast<u32>(record->RingPhysical));
                record->BufferIndexes =
                    static_cast<u32*>(_OxaAllocateMemory(descriptors * sizeof(u32), __FILE__, __LINE__));
                if (record->BufferIndexes == NULL) {
                    result = OXA_STATUS_RESOURCE_ALLOCATION();
                } else {
                    for (u32 i = 0; i < descriptors; i++) {
                        record->BufferIndexes[i] = OXA_VARO_NO_BUFFER;
                    }
                }
            }
        }
    }
    if (result == OXA_SUCCESS && OXA_VARO_TYPE(adapter) >= 60 && record->WriteBack == 0) {
        record->WriteBack = _OxaAllocateDeviceDmaMemory(adapter, 4, 16, &record->WriteBackPhysical, __FILE__, __LINE__);
        if (record->WriteBack == 0) {
            result = OXA_STATUS_RESOURCE_ALLOCATION();
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "TX head writeback at physical addr: 0x%08X'%08X\n",
                                static_cast<u32>(record->WriteBackPhysical >> 32),
                                static_cast<u32>(record->WriteBackPhysical));
        }
    }
    if (result != OXA_SUCCESS) {
        _OxaVaroFreeTransmitResourcesPerQueue(adapter, record);
        return result;
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 bufferSize) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (OXA_VARO_INTERFACE(adapter)->RxQueues == NULL) {
        return OXA_SUCCESS;
    }
    return _OxaVaroAllocateReceiveResourcesPerQueue(adapter, count, bufferSize, 0);
}

OXA_STATUS _OxaVaroAllocateReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 count, u32 bufferSize, u32 queue) {
    (void)bufferSize;
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo->RxQueues == NULL || queue >= varo->RxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_VARO_RX_CONTROL* record = &varo->RxQueues[queue];
    if (count == 0 || count == 0xFFFFFFFFu) {
        count = queue == 0 ? 64u : 16u;
    }
    OXA_STATUS result = OXA_SUCCESS;
    BOOLEAN ringFailed = FALSE;
    if (record->Ring == 0) {
        const u32 descriptors = _OxaVaroRoundCount(count);
        if (descriptors == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "RX descriptor count is zero - skipping allocation.\n");
            result = OXA_STATUS_RESOURCE_ALLOCATION();
            ringFailed = TRUE;
        } else {
            record->DescriptorCount = descriptors;
            record->Ring = _OxaAllocateDeviceDmaMemory(adapter, descriptors * OXA_DESCRIPTOR_BYTES, 4096,
                                                       &record->RingPhysical, __FILE__, __LINE__);
            if (record->Ring == 0) {
                result = OXA_STATUS_RESOURCE_ALLOCATION();
                ringFailed = TRUE;
            } else {
                OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                                    static_cast<u32>(record->RingPhysical >> 32),
                                    static_cast<u32>(record->RingPhysical));
                record->Shadow =
                    static_cast<u8*>(_OxaAllocateMemory(descriptors * OXA_DESCRIPTOR_BYTES, __FILE__, __LINE__));
                if (record->Shadow == NULL) {
                    result = OXA_STATUS_RESOURCE_ALLOCATION();
                    ringFailed = TRUE;
                } else {
                    memset(record->Shadow, 0, descriptors * OXA_DESCRIPTOR_BYTES);
                }
            }
        }
    }
    if (record->Buffers == NULL && !ringFailed) {
        const u32 n = record->DescriptorCount;
        record->BufferPhysical = static_cast<u64*>(_OxaAllocateMemory(n * sizeof(u64), __FILE__, __LINE__));
        record->Buffers = static_cast<OXA_UPTR*>(_OxaAllocateMemory(n * sizeof(OXA_UPTR), __FILE__, __LINE__));
        BOOLEAN arrays = record->BufferPhysical != NULL && record->Buffers != NULL;
        if (arrays) {
            memset(record->BufferPhysical, 0, n * sizeof(u64));
            memset(record->Buffers, 0, n * sizeof(OXA_UPTR));
        }
        record->BufferCount = n;
        if (n != 0 && arrays) {
            const u32 size = _OxaVaroBufferSize();
            for (u32 i = 0; i < n; i++) {
                record->Buffers[i] =
                    _OxaAllocateDeviceDmaMemory(adapter, size, 256, &record->BufferPhysical[i], __FILE__, __LINE__);
                if (record->Buffers[i] == 0) {
                    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "OxaVaroAllocateReceiveResources: Rx Buffer Alloc Failed\n");
                    result = OXA_STATUS_RESOURCE_ALLOCATION();
                    break;
                }
                OxaKMemset(record->Buffers[i], 0, size);
            }
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "RX buffers count is zero - skipping allocation.\n");
            result = OXA_STATUS_RESOURCE_ALLOCATION();
        }
    }
    if (result != OXA_SUCCESS) {
        _OxaVaroFreeReceiveResourcesPerQueue(adapter, record);
        return result;
    }
    return OXA_SUCCESS;
}

// ---- Release ----

OXA_STATUS _OxaVaroFreeTransmitResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL* record) {
    if (record == NULL) {
        return OXA_SUCCESS;
    }
    if (record->Ring != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing TX descriptors.\n");
        _OxaFreeDeviceDmaMemory(adapter, record->Ring, __FILE__, __LINE__);
        record->Ring = 0;
        record->RingPhysical = 0;
    }
    record->DescriptorCount = 0;
    if (record->WriteBack != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing TX Head write-back memory.\n");
        _OxaFreeDeviceDmaMemory(adapter, record->WriteBack, __FILE__, __LINE__);
        record->WriteBack = 0;
        record->WriteBackPhysical = 0;
    }
    if (record->BufferIndexes != NULL) {
        _OxaFreeMemory(record->BufferIndexes, __FILE__, __LINE__);
        record->BufferIndexes = NULL;
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroFreeTransmitResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    for (u32 q = 0; varo->TxQueues != NULL && q < varo->TxQueueCount; q++) {
        _OxaVaroFreeTransmitResourcesPerQueue(adapter, &varo->TxQueues[q]);
    }
    return _OxaFreeTransmitBuffers(adapter);
}

OXA_STATUS _OxaVaroFreeReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (record->Ring != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing RX descriptors.\n");
        _OxaFreeDeviceDmaMemory(adapter, record->Ring, __FILE__, __LINE__);
        record->Ring = 0;
        record->RingPhysical = 0;
    }
    record->DescriptorCount = 0;
    if (record->Buffers != NULL) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing RX buffers.\n");
        for (u32 i = 0; i < record->BufferCount; i++) {
            if (record->Buffers[i] != 0) {
                _OxaFreeDeviceDmaMemory(adapter, record->Buffers[i], __FILE__, __LINE__);
                record->Buffers[i] = 0;
                if (record->BufferPhysical != NULL) {
                    record->BufferPhysical[i] = 0;
                }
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

OXA_STATUS OxaVaroFreeReceiveResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo->RxQueues == NULL || varo->RxQueueCount == 0) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_STATUS result = OXA_SUCCESS;
    for (u32 q = 0; q < varo->RxQueueCount; q++) {
        result = _OxaVaroFreeReceiveResourcesPerQueue(adapter, &varo->RxQueues[q]);
    }
    return result;
}

OXA_STATUS _OxaVaroReleaseReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    // A queue beyond the records has nothing to free.
    if (varo->RxQueues == NULL || queue >= varo->RxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroFreeReceiveResourcesPerQueue(adapter, &varo->RxQueues[queue]);
    return OXA_SUCCESS;
}

// ---- Programming the rings ----

OXA_STATUS _OxaVaroSetupTxRxResources(OXA_ADAPTER_HANDLE adapter) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    for (u32 q = 0; varo->RxQueues != NULL && q < varo->RxQueueCount; q++) {
        _OxaVaroSetupReceiveStructuresPerQueue(adapter, &varo->RxQueues[q], q);
    }
    for (u32 q = 0; varo->TxQueues != NULL && q < varo->TxQueueCount; q++) {
        _OxaVaroSetupTransmitStructuresPerQueue(adapter, &varo->TxQueues[q], q);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupTransmitStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL* record, u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_SUCCESS;
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 count = record->DescriptorCount;
    OxaKMemset(record->Ring, 0, count * OXA_DESCRIPTOR_BYTES);
    record->NextDescriptor = 0;
    record->FreeCount = count;
    for (u32 i = 0; record->BufferIndexes != NULL && i < count; i++) {
        record->BufferIndexes[i] = OXA_VARO_NO_BUFFER;
    }
    record->Reserved = 0;
    const u32 block = _OxaVaroQueueBlock(queue, TRUE);
    _OxaVaroWrite(adapter, block + 0x00, static_cast<u32>(record->RingPhysical));
    _OxaVaroWrite(adapter, block + 0x04, static_cast<u32>(record->RingPhysical >> 32));
    _OxaVaroWrite(adapter, block + 0x08, count * OXA_DESCRIPTOR_BYTES);
    if (type == OXA_VARO_MAC_ZQC) {
        record->HeadRegister = 0x0430;
        record->TailRegister = 0x0438;
    } else {
        record->HeadRegister = block + 0x10;
        record->TailRegister = block + 0x18;
    }
    _OxaVaroWrite(adapter, record->HeadRegister, 0);
    _OxaVaroWrite(adapter, record->TailRegister, 0);
    if (type >= 60 && OxaGetCurrentResourceMethod(adapter, 1) == 4 && record->WriteBack != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP, "Turning on head write-back feature.\n");
        const u32 low = static_cast<u32>(record->WriteBackPhysical) | 1u;
        const u32 high = static_cast<u32>(record->WriteBackPhysical >> 32);
        _OxaVaroWrite(adapter, block + LUMO_QUEUE_WBAL, low);
        _OxaVaroWrite(adapter, block + LUMO_QUEUE_WBAH, high);
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP, "Wrote 0x%X to TDWBAL\n", low);
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP, "Wrote 0x%X to TDWBAH\n", high);
        OxaKMemset(record->WriteBack, 0, 4);
    }
    return OXA_SUCCESS;
}

// The ring's base and length into the queue's receive block.
static void _OxaVaroWriteRxRing(OXA_ADAPTER_HANDLE adapter, const OXA_VARO_RX_CONTROL* record, u32 block) {
    _OxaVaroWrite(adapter, block + 0x00, static_cast<u32>(record->RingPhysical));
    _OxaVaroWrite(adapter, block + 0x04, static_cast<u32>(record->RingPhysical >> 32));
    _OxaVaroWrite(adapter, block + 0x08, record->DescriptorCount * OXA_DESCRIPTOR_BYTES);
}

static void _OxaVaroSetRfctlForType(OXA_ADAPTER_HANDLE adapter, u32 descriptorType) {
    const u32 rfctl = _OxaVaroRead(adapter, LUMO_RFCTL);
    _OxaVaroWrite(adapter, LUMO_RFCTL,
                  descriptorType == 1 ? (rfctl | OXA_VARO_RFCTL_EXTENDED) : (rfctl & ~OXA_VARO_RFCTL_EXTENDED));
}

OXA_STATUS _OxaVaroSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue) {
    const u32 block = _OxaVaroQueueBlock(queue, FALSE);
    _OxaVaroWriteRxRing(adapter, record, block);
    _OxaVaroWrite(adapter, block + 0x10, 0);
    if (!adapter->VirtualFunction) {
        _OxaVaroWrite(adapter, block + 0x18, record->DescriptorCount - 1);
    }
    record->NextDescriptor = 0;
    if (OXA_VARO_TYPE(adapter) == OXA_VARO_MAC_ZQC) {
        static const u32 kSecondRing[] = {0x2900, 0x2904, 0x2908, 0x2910, 0x2918};
        for (u32 reg : kSecondRing) {
            _OxaVaroWrite(adapter, reg, 0);
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaZqjSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue) {
    _OxaVaroSetRfctlForType(adapter, OxaGetRxDescriptorType(adapter));
    _OxaVaroWrite(adapter, LUMO_RCTL, _OxaVaroRead(adapter, LUMO_RCTL) & ~0x0C00u);
    _OxaVaroSetupRxDefaultsOnQueue(adapter, queue);
    const u32 block = _OxaVaroQueueBlock(queue, FALSE);
    _OxaVaroWriteRxRing(adapter, record, block);
    _OxaVaroWrite(adapter, block + 0x10, 0);
    if (!adapter->VirtualFunction) {
        _OxaVaroWrite(adapter, block + 0x18, record->DescriptorCount - 1);
    }
    record->NextDescriptor = 0;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaZqnSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue) {
    const u32 block = _OxaVaroQueueBlock(queue, FALSE);
    const BOOLEAN vf = adapter->VirtualFunction != 0;
    if (!vf) {
        const u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL);
        if ((rctl & 0x2u) == 0) {
            _OxaVaroWrite(adapter, LUMO_RCTL, rctl | 0x2u);
        }
        if (!OxaIsQueueEnabled(adapter, queue, 0)) {
            _OxaVaroWrite(adapter, block + LUMO_QUEUE_DCTL,
                          _OxaVaroRead(adapter, block + LUMO_QUEUE_DCTL) | LUMO_QUEUE_ENABLE);
        }
    }
    _OxaVaroSetupRxDefaultsOnQueue(adapter, queue);
    _OxaVaroWriteRxRing(adapter, record, block);
    _OxaVaroWrite(adapter, block + 0x10, 0);
    if (!vf) {
        _OxaVaroWrite(adapter, block + 0x18, record->DescriptorCount - 1);
    }
    record->NextDescriptor = 0;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaZquSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue) {
    const u32 block = _OxaVaroQueueBlock(queue, FALSE);
    _OxaVaroWriteRxRing(adapter, record, block);
    if (!OxaIsQueueEnabled(adapter, queue, 0)) {
        _OxaVaroWrite(adapter, block + LUMO_QUEUE_DCTL,
                      _OxaVaroRead(adapter, block + LUMO_QUEUE_DCTL) | LUMO_QUEUE_ENABLE);
    }
    _OxaVaroSetupRxDefaultsOnQueue(adapter, queue);
    const u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL);
    if ((rctl & 0x2u) == 0) {
        _OxaVaroWrite(adapter, LUMO_RCTL, rctl | 0x2u);
    }
    _OxaVaroWrite(adapter, block + 0x10, 0);
    _OxaVaroWrite(adapter, block + 0x18, record->DescriptorCount - 1);
    record->NextDescriptor = 0;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_SUCCESS;
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "_OxaVaroSetupReceiveStructuresPerQueue: Queue Number is %d\n", queue);
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "_OxaVaroSetupReceiveStructuresPerQueue: RxControl is %p\n",
                        static_cast<void*>(record));
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "_OxaVaroSetupReceiveStructuresPerQueue: Desc Type is %d\n",
                        record->DescriptorType);
    const u32 block = _OxaVaroQueueBlock(queue, FALSE);
    record->HeadRegister = block + 0x10;
    record->TailRegister = block + 0x18;
    record->ReadyCount = 0;
    for (u32 i = 0; i < record->DescriptorCount; i++) {
        const u64 physical = record->BufferPhysical != NULL ? record->BufferPhysical[i] : 0;
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Setup: setting desc %d buffer address to 0x%08x'%08x\n", i,
                            static_cast<u32>(physical >> 32), static_cast<u32>(physical));
        u8 descriptor[OXA_DESCRIPTOR_BYTES];
        memset(descriptor, 0, sizeof(descriptor));
        memcpy(descriptor, &physical, sizeof(physical));
        if (type >= 60 && record->DescriptorType == 1) {
            memcpy(descriptor + 8, &physical, sizeof(physical));
        }
        _OxaReturnGenericDescriptor(record->Ring + i * OXA_DESCRIPTOR_BYTES, descriptor, record->DescriptorType, 0);
        if (record->Shadow != NULL) {
            memset(record->Shadow + i * OXA_DESCRIPTOR_BYTES, 0, OXA_DESCRIPTOR_BYTES);
        }
    }
    if (type < 20) {
        return _OxaVaroSetupReceiveRegistersPerQueue(adapter, record, queue);
    }
    if (type < 60) {
        return _OxaZqjSetupReceiveRegistersPerQueue(adapter, record, queue);
    }
    if (type < 64) {
        return _OxaZqnSetupReceiveRegistersPerQueue(adapter, record, queue);
    }
    return _OxaZquSetupReceiveRegistersPerQueue(adapter, record, queue);
}

// ---- Unit defaults ----

static u32 _OxaVaroRctlSizeCode(u32 size) {
    switch (size) {
    case 512:
        return 0x00020000u;
    case 1024:
        return 0x00010000u;
    case 2048:
        return 0;
    case 4096:
        return 0x02030000u;
    case 8192:
        return 0x02020000u;
    case 16384:
        return 0x02010000u;
    default:
        return 0x00030000u;
    }
}

OXA_STATUS _OxaVaroSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (adapter->VirtualFunction) {
        return _OxaVaroVirtSetupRxDefaultsOnQueue(adapter, queue);
    }
    const u32 size = _OxaVaroBufferSize();
    const u32 type = OXA_VARO_TYPE(adapter);
    u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL) | 0x04000020u;
    if (!(type >= 60 && size >= 4096)) {
        rctl = (rctl & ~0x02000000u) | _OxaVaroRctlSizeCode(size);
    }
    _OxaVaroWrite(adapter, LUMO_RCTL, rctl);
    if (type > 61) {
        const u32 vmolr = 0x5AD0u + 4u * queue;
        const u32 value = _OxaVaroRead(adapter, vmolr) | 0x59010000u;
        _OxaVaroWrite(adapter, vmolr, value);
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the VMOLR\n", value);
    }
    if (type >= 20 && type <= 59) {
        rctl = _OxaVaroRead(adapter, LUMO_RCTL) & ~0x0C00u;
        _OxaVaroWrite(adapter, LUMO_RCTL, rctl);
        OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Wrote 0x%08x to the RCTL\n", rctl);
        _OxaVaroSetRfctlForType(adapter, OxaGetRxDescriptorType(adapter));
    }
    if (type >= 60) {
        OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
        const u32 descriptorType =
            varo->RxQueues != NULL && queue < varo->RxQueueCount ? varo->RxQueues[queue].DescriptorType : 0;
        const u32 reg = _OxaVaroQueueBlock(queue, FALSE) + LUMO_QUEUE_SRRCTL;
        u32 srrctl = _OxaVaroRead(adapter, reg);
        if (size > 2048) {
            srrctl |= (size >> 10) & 0x7Fu;
        }
        srrctl &= ~(0x00003F00u | 0x06000000u);
        srrctl |= ((descriptorType & 0x3u) << 25) | 0x80000000u;
        _OxaVaroWrite(adapter, reg, srrctl);
        OxaMaskedDebugPrint(OXA_DEBUG_RESET | OXA_DEBUG_DIAGNOSTIC, "Wrote 0x%08x to the SRRCTL%d\n", srrctl, queue);
    }
    if (type == OXA_VARO_MAC_QSHB) {
        lumo_hw* hw = OXA_VARO_HW(adapter);
        if (adapter->LinkSettings.LoopbackMode == OXA_LOOPBACK_MAC) {
            lumo_pqc_jumbo_workaround_vrblan(hw, false);
            return OXA_SUCCESS;
        }
        // One entry past the counted ones takes every frame for the
        // workaround; every entry up to it is made valid.
        const u32 n = OxaGetNumberOfRarEntries(adapter);
        const u32 ral = _OxaVaroRarLow(n);
        _OxaVaroWrite(adapter, ral, 0xFFFFFFFFu);
        _OxaVaroWrite(adapter, ral + 4, 0x0000FFFFu);
        for (u32 entry = 0; entry <= n; entry++) {
            const u32 rah = _OxaVaroRarLow(entry) + 4;
            _OxaVaroWrite(adapter, rah, _OxaVaroRead(adapter, rah) | 0x80000000u);
        }
        lumo_pqc_jumbo_workaround_vrblan(hw, true);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupRxDefaults(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroSetupRxDefaultsOnQueue(adapter, 0);
}

OXA_STATUS _OxaVaroSetupTxDefaults(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    u32 tctl = _OxaVaroRead(adapter, LUMO_TCTL);
    if (type == OXA_VARO_MAC_VRB1 || type == OXA_VARO_MAC_VRB2) {
        tctl |= 0x10000000u;
    }
    _OxaVaroWrite(adapter, LUMO_TCTL, tctl | 0x0003F0F8u);
    u32 tipg = 0x00A0080Au;
    if (type >= 3) {
        tipg = OxaGetMediaType(adapter) != OXA_MEDIA_COPPER ? 0x00602009u : 0x00602008u;
    }
    _OxaVaroWrite(adapter, LUMO_TIPG, tipg);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroResetAllTransmitBuffers(OXA_ADAPTER_HANDLE adapter) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo == NULL || varo->TxQueues == NULL) {
        return OXA_SUCCESS;
    }
    _OxaResetAllTransmitBuffers(adapter);
    for (u32 q = 0; q < varo->TxQueueCount; q++) {
        const OXA_VARO_TX_CONTROL& record = varo->TxQueues[q];
        for (u32 i = 0; record.BufferIndexes != NULL && i < record.DescriptorCount; i++) {
            record.BufferIndexes[i] = OXA_VARO_NO_BUFFER;
        }
    }
    return OXA_SUCCESS;
}

// ---- Units ----

OXA_STATUS OxaVaroSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 tctl = _OxaVaroRead(adapter, LUMO_TCTL);
    tctl = enable != 0 ? (tctl | OXA_VARO_TCTL_ENABLE) : (tctl & ~OXA_VARO_TCTL_ENABLE);
    _OxaVaroWrite(adapter, LUMO_TCTL, tctl);
    if (enable != 0) {
        // The current queue is enabled again with the unit.
        OxaSetCurrentTxQueue(adapter, OXA_VARO_INTERFACE(adapter)->CurrentTxQueue);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL);
    if (enable == 1) {
        rctl |= OXA_VARO_RCTL_UNIT_BITS;
        if (type > 61 && (_OxaVaroRead(adapter, LUMO_MRQC) & 0x3u) == 0x3u) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                                "Poolq is set. Disabling promiscuious modes unicast, multicast, and broadcast in "
                                "RCTL register\n");
            rctl &= ~(0x8u | 0x10u | 0x8000u);
        }
        _OxaVaroWrite(adapter, LUMO_RCTL, rctl);
        // The late tail write of the newest generation's platform parts
        // comes with that generation's shared code.
        _OxaVaroWrite(adapter, LUMO_RAH(0), _OxaVaroRead(adapter, LUMO_RAH(0)) | OXA_VARO_RAH_VALID);
        if (type >= 60) {
            _OxaVaroWrite(adapter, LUMO_RDT(0), _OxaVaroRead(adapter, LUMO_RDT(0)));
        }
    } else {
        _OxaVaroWrite(adapter, LUMO_RCTL, rctl & ~OXA_VARO_RCTL_UNIT_BITS);
        // Without valid receive addresses nothing reaches the host while
        // the port is stopped; wake-up is switched off with them.
        for (u32 entry = 0; entry < 15; entry++) {
            const u32 rah = LUMO_RAH(0) + 8 * entry;
            _OxaVaroWrite(adapter, rah, _OxaVaroRead(adapter, rah) & ~OXA_VARO_RAH_VALID);
        }
        _OxaVaroWrite(adapter, LUMO_WUC, 0);
    }
    if (adapter->VendorInfo.DeviceId == 0xF0E0) {
        _OxaVaroWrite(adapter, LUMO_RX_QUEUE(0) + LUMO_QUEUE_HEAD_HIGH,
                      _OxaVaroRead(adapter, LUMO_RX_QUEUE(0) + LUMO_QUEUE_HEAD_HIGH) & ~0x1000u);
    }
    return OXA_SUCCESS;
}

// ---- Current queues ----

// A queue selected without a ring gets one only on a port opened for
// packet work (init flag bit 31, under which start builds the rings): a
// port opened for its NVM alone, whose reset selects queue 0 again, is
// given no DMA memory and no programmed ring.
static BOOLEAN _OxaVaroBuildsRingsOnDemand(OXA_ADAPTER_HANDLE adapter) {
    return (adapter->InitFlags & OXA_INIT_FULL) != 0;
}

OXA_STATUS _OxaVaroSetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo == NULL || varo->TxQueues == NULL || queue >= varo->TxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    varo->CurrentTxQueue = queue;
    OXA_STATUS result = OXA_SUCCESS;
    if (varo->TxQueueCount > 1 && varo->TxQueues[queue].Ring == 0 && _OxaVaroBuildsRingsOnDemand(adapter)) {
        result = OxaVaroAllocateTransmitResources(adapter, 0xFFFFFFFFu, 0);
        if (result == OXA_SUCCESS) {
            _OxaVaroSetupTransmitStructuresPerQueue(adapter, &varo->TxQueues[queue], queue);
        }
    }
    // The queue is enabled whatever the allocation gave.
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type >= 60) {
        const u32 control = _OxaVaroQueueBlock(queue, TRUE) + LUMO_QUEUE_DCTL;
        _OxaVaroWrite(adapter, control, _OxaVaroRead(adapter, control) | LUMO_QUEUE_ENABLE);
    } else if (type >= 20) {
        const u32 tarc = _OxaVaroTarc(queue);
        u32 value = _OxaVaroRead(adapter, tarc) | 0x400u;
        if (type == OXA_VARO_MAC_VRB2) {
            value = (value & ~0x3u) | 0x1u;
        }
        _OxaVaroWrite(adapter, tarc, value);
    }
    return result;
}

OXA_STATUS _OxaVaroSetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo == NULL || varo->RxQueues == NULL || queue >= varo->RxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    varo->CurrentRxQueue = queue;
    if (varo->RxQueueCount < 2 || varo->RxQueues[queue].Ring != 0 || !_OxaVaroBuildsRingsOnDemand(adapter)) {
        return OXA_SUCCESS;
    }
    const OXA_STATUS result = _OxaVaroAllocateReceiveResourcesPerQueue(adapter, 0, 0, queue);
    if (result == OXA_SUCCESS) {
        _OxaVaroSetupReceiveStructuresPerQueue(adapter, &varo->RxQueues[queue], queue);
    }
    return result;
}

u32 _OxaVaroGetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_INTERFACE(adapter) != NULL ? OXA_VARO_INTERFACE(adapter)->CurrentTxQueue : 0;
}

u32 _OxaVaroGetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_INTERFACE(adapter) != NULL ? OXA_VARO_INTERFACE(adapter)->CurrentRxQueue : 0;
}

u32 _OxaVaroGetTxQueueCount(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_INTERFACE(adapter) != NULL ? OXA_VARO_INTERFACE(adapter)->TxQueueCount : 0;
}

u32 _OxaVaroGetRxQueueCount(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_INTERFACE(adapter) != NULL ? OXA_VARO_INTERFACE(adapter)->RxQueueCount : 0;
}

BOOLEAN _OxaVaroIsQueueEnabled(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 direction) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (direction == 1) {
        if (type >= 60) {
            return (_OxaVaroRead(adapter, _OxaVaroQueueBlock(queue, TRUE) + LUMO_QUEUE_DCTL) & LUMO_QUEUE_ENABLE) != 0;
        }
        if (OXA_VARO_IS_INTEGRATED_LAN(type)) {
            return (_OxaVaroRead(adapter, _OxaVaroTarc(queue)) & 0x400u) != 0;
        }
        return queue == 0;
    }
    if (type >= 60) {
        return (_OxaVaroRead(adapter, _OxaVaroQueueBlock(queue, FALSE) + LUMO_QUEUE_DCTL) & LUMO_QUEUE_ENABLE) != 0;
    }
    if (type == OXA_VARO_MAC_VRB3 && queue != 0) {
        return (_OxaVaroRead(adapter, LUMO_MRQC) & 0x3u) != 0;
    }
    return queue == 0;
}

OXA_STATUS _OxaVaroDisableRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (OXA_VARO_TYPE(adapter) < 60 || queue >= varo->RxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 control = _OxaVaroQueueBlock(queue, FALSE) + LUMO_QUEUE_DCTL;
    _OxaVaroWrite(adapter, control, _OxaVaroRead(adapter, control) & ~LUMO_QUEUE_ENABLE);
    return OXA_SUCCESS;
}

// ---- Descriptor type ----

OXA_STATUS _OxaVaroSetTxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    if (OXA_VARO_TYPE(adapter) < 20) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (type > 1) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    for (u32 q = 0; varo->TxQueues != NULL && q < varo->TxQueueCount; q++) {
        if (varo->TxQueues[q].DescriptorType != type) {
            varo->TxQueues[q].DescriptorType = type;
            OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Setting TX descriptor type %d\n", type);
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetRxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type) {
    const u32 mac = OXA_VARO_TYPE(adapter);
    if (mac < 20) {
        return OXA_STATUS_FEATURE_UNSUPPORTED();
    }
    if (type > 1) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    const u32 before = varo->CurrentRxQueue;
    for (u32 q = 0; varo->RxQueues != NULL && q < varo->RxQueueCount; q++) {
        OXA_VARO_RX_CONTROL& record = varo->RxQueues[q];
        if (record.DescriptorType == type) {
            continue;
        }
        record.DescriptorType = type;
        if (mac >= 20 && mac <= 59) {
            _OxaVaroSetRfctlForType(adapter, type);
        }
        if (record.Ring != 0) {
            _OxaVaroSetupRxDefaultsOnQueue(adapter, q);
        }
    }
    if (varo->CurrentRxQueue != before) {
        OxaSetCurrentRxQueue(adapter, varo->CurrentRxQueue);
    }
    return OXA_SUCCESS;
}

u32 _OxaVaroGetTxDescriptorType(OXA_ADAPTER_HANDLE adapter) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (OXA_VARO_TYPE(adapter) < 20 || varo->TxQueues == NULL) {
        return 0;
    }
    return varo->TxQueues[varo->CurrentTxQueue].DescriptorType;
}

u32 _OxaVaroGetRxDescriptorType(OXA_ADAPTER_HANDLE adapter) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (OXA_VARO_TYPE(adapter) < 20 || varo->RxQueues == NULL) {
        return 0;
    }
    return varo->RxQueues[varo->CurrentRxQueue].DescriptorType;
}

// ---- Accessors ----

OXA_STATUS _OxaVaroGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    *count = 0;
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo->TxQueues == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = varo->TxQueues[varo->CurrentTxQueue].DescriptorCount;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    *count = 0;
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (varo->RxQueues == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    *count = varo->RxQueues[varo->CurrentRxQueue].DescriptorCount;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGetRxControlStructureForQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (record == NULL || varo->RxQueues == NULL || queue >= varo->RxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(record, &varo->RxQueues[queue], sizeof(OXA_VARO_RX_CONTROL));
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroGetRxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    return _OxaVaroGetRxControlStructureForQueue(adapter, OXA_VARO_INTERFACE(adapter)->CurrentRxQueue, record);
}

OXA_STATUS _OxaVaroGetTxControlStructureForQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    if (record == NULL || varo->TxQueues == NULL || queue >= varo->TxQueueCount) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(record, &varo->TxQueues[queue], sizeof(OXA_VARO_TX_CONTROL));
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroGetTxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    return _OxaVaroGetTxControlStructureForQueue(adapter, OXA_VARO_INTERFACE(adapter)->CurrentTxQueue, record);
}

OXA_STATUS OxaVaroGetTxControlPointer(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL** address) {
    if (address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    *address = varo->TxQueues != NULL ? &varo->TxQueues[varo->CurrentTxQueue] : NULL;
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroGetTransmitResourceCount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    return _OxaVaroGetTransmitDescriptorCountOnQueue(adapter, OXA_VARO_INTERFACE(adapter)->CurrentTxQueue, count);
}

OXA_STATUS OxaVaroGetReceiveResourceCount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    return _OxaVaroGetReceiveResourceCountOnQueue(adapter, OXA_VARO_INTERFACE(adapter)->CurrentRxQueue, count);
}
