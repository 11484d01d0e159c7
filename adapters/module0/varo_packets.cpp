// Module 0's packet transfer over the rings: transmit descriptors queued
// with their frames copied into the adapter's transmit-buffer pool, free
// and ready descriptors counted by the resource-calculation methods,
// completion polled, received frames taken out of the receive ring and
// their descriptors handed back, batches of identical frames preloaded and
// fired, and the error counters the diagnostics compare.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

#define OXA_VARO_NO_BUFFER 0xFFFFFFFFu

// D2 of the transmit layouts.
#define OXA_VARO_TXD_EOP 0x01000000u
#define OXA_VARO_TXD_IFCS 0x02000000u
#define OXA_VARO_TXD_RS 0x08000000u
#define OXA_VARO_TXD_EXTENDED 0x20000000u
#define OXA_VARO_TXD_VLE 0x40000000u
#define OXA_VARO_TXD_KIND_MASK 0x20F00000u
#define OXA_VARO_TXD_EXT_CONTEXT 0x20000000u
#define OXA_VARO_TXD_EXT_DATA 0x20100000u
#define OXA_VARO_TXD_ADV_CONTEXT 0x20200000u
#define OXA_VARO_TXD_ADV_DATA 0x20300000u
#define OXA_VARO_DESCRIPTOR_DONE 0x1u

namespace {

struct _OXA_VARO_DESCRIPTOR {
    u32 d[4];
};

_OXA_VARO_DESCRIPTOR _OxaVaroFetch(OXA_UPTR ring, u32 index) {
    _OXA_VARO_DESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    _OxaFetchGenericDescriptor(ring + index * OXA_DESCRIPTOR_BYTES, &descriptor, 0, 0);
    return descriptor;
}

void _OxaVaroStore(OXA_UPTR ring, u32 index, _OXA_VARO_DESCRIPTOR* descriptor) {
    _OxaReturnGenericDescriptor(ring + index * OXA_DESCRIPTOR_BYTES, descriptor, 0, 0);
}

void _OxaVaroSetAddress(_OXA_VARO_DESCRIPTOR* descriptor, u64 physical) {
    descriptor->d[0] = static_cast<u32>(physical);
    descriptor->d[1] = static_cast<u32>(physical >> 32);
}

// The queue's record, or NULL for a queue beyond the records.
OXA_VARO_TX_CONTROL* _OxaVaroTxRecord(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    return varo->TxQueues != NULL && queue < varo->TxQueueCount ? &varo->TxQueues[queue] : NULL;
}

OXA_VARO_RX_CONTROL* _OxaVaroRxRecord(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    OXA_VARO_ADAPTER_INTERFACE* varo = OXA_VARO_INTERFACE(adapter);
    return varo->RxQueues != NULL && queue < varo->RxQueueCount ? &varo->RxQueues[queue] : NULL;
}

u32 _OxaVaroPrevious(u32 index, u32 count) {
    return index == 0 ? count - 1 : index - 1;
}

BOOLEAN _OxaVaroIsContext(OXA_ADAPTER_HANDLE adapter, const _OXA_VARO_DESCRIPTOR& descriptor) {
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 kind = descriptor.d[2] & OXA_VARO_TXD_KIND_MASK;
    return (type >= 21 && type <= 59 && kind == OXA_VARO_TXD_EXT_CONTEXT) ||
           (type >= 60 && kind == OXA_VARO_TXD_ADV_CONTEXT);
}

BOOLEAN _OxaVaroIsZero(const _OXA_VARO_DESCRIPTOR& descriptor) {
    return (descriptor.d[0] | descriptor.d[1] | descriptor.d[2] | descriptor.d[3]) == 0;
}

void _OxaVaroReleaseBuffer(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL* record, u32 index, u32 queue) {
    if (record->BufferIndexes != NULL && record->BufferIndexes[index] != OXA_VARO_NO_BUFFER) {
        _OxaReleaseTransmitBufferAt(adapter, reinterpret_cast<i32*>(&record->BufferIndexes[index]), queue);
    }
}

}  // namespace

// ---- Free transmit and ready receive descriptors ----

OXA_STATUS _OxaVaroGetTransmitDescriptorCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_VARO_TX_CONTROL* record = _OxaVaroTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        // A queue without a ring has nothing to offer.
        *count = 0;
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if ((type == OXA_VARO_MAC_ZQL || type == OXA_VARO_MAC_ZQM) && adapter->TxResourceMethod == 0) {
        adapter->TxResourceMethod = 1;
    }
    const u32 method = adapter->TxResourceMethod;
    const u32 n = record->DescriptorCount;
    u32 free = 0;
    if (method != 1) {
        u32 head = 0;
        if (method == 4) {
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Using Head-Writeback to calculate TX resource count\n");
            if (record->WriteBack != 0) {
                OxaKtoUMemcpy(&head, record->WriteBack, sizeof(head));
            }
            if (head >= n) {
                OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING,
                                    "Invalid value read from head writeback: Head = 0x%x, Descriptors 0x%x\n", head, n);
                record->FreeCount = 0;
                *count = 0;
                return OXA_SUCCESS;
            }
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Using Head/Tail position for TX resource count\n");
            head = _OxaVaroRead(adapter, record->HeadRegister);
        }
        const u32 tail = _OxaVaroRead(adapter, record->TailRegister);
        if (head > tail) {
            free = head - tail - 1;
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING,
                                "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail, head,
                                n, free);
        } else {
            free = n - (tail - head) - 1;
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING,
                                "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail, head,
                                n, free);
        }
        // A register that reads beyond the ring says nothing usable.
        if (head >= n || tail >= n) {
            free = 0;
        }
        // The frames behind the head are gone: their buffers are free.
        u32 index = head % n;
        for (u32 walked = 0; walked < free; walked++) {
            index = _OxaVaroPrevious(index, n);
            if (record->BufferIndexes == NULL || record->BufferIndexes[index] == OXA_VARO_NO_BUFFER) {
                break;
            }
            _OxaVaroReleaseBuffer(adapter, record, index, queue);
        }
    } else {
        u32 passed = 0;
        u32 index = record->NextDescriptor;
        for (; passed < n; passed++) {
            const _OXA_VARO_DESCRIPTOR descriptor = _OxaVaroFetch(record->Ring, index);
            if (!_OxaVaroIsZero(descriptor) && !_OxaVaroIsContext(adapter, descriptor)) {
                if ((descriptor.d[3] & OXA_VARO_DESCRIPTOR_DONE) == 0) {
                    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Desc index %d not clean, TX resources available: %d\n",
                                        index, passed);
                    break;
                }
                _OxaVaroReleaseBuffer(adapter, record, index, queue);
            }
            index = (index + 1) % n;
        }
        free = passed != 0 ? passed - 1 : 0;
    }
    record->FreeCount = free;
    *count = free;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_VARO_RX_CONTROL* record = _OxaVaroRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        *count = 0;
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 n = record->DescriptorCount;
    u32 ready = 0;
    if (adapter->RxResourceMethod == 2) {
        const u32 head = _OxaVaroRead(adapter, record->HeadRegister);
        const u32 tail = _OxaVaroRead(adapter, record->TailRegister);
        ready = head <= tail ? n - (tail - head) : head - tail;
    } else if (record->DescriptorType <= 1) {
        u32 index = record->NextDescriptor;
        for (; ready < n; ready++) {
            const _OXA_VARO_DESCRIPTOR descriptor = _OxaVaroFetch(record->Ring, index);
            const u32 status = record->DescriptorType == 0 ? descriptor.d[3] : descriptor.d[2];
            if ((status & OXA_VARO_DESCRIPTOR_DONE) == 0) {
                break;
            }
            index = (index + 1) % n;
        }
    }
    record->ReadyCount = ready;
    *count = ready;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetResourceCalculationMethod(OXA_ADAPTER_HANDLE adapter, u32 method, u8 direction) {
    const BOOLEAN transmit = direction == 1;
    const char* side = transmit ? "transmit" : "receive";
    u32* stored = transmit ? &adapter->TxResourceMethod : &adapter->RxResourceMethod;
    switch (method) {
    case 1:
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                            "Setting %s resource calculation method to writeback\n", side);
        break;
    case 2:
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                            "Setting %s resource calculation method to head/tail math\n", side);
        break;
    case 0:
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                            "Setting %s resource calculation method to default\n", side);
        break;
    case 4:
        if (!transmit || OXA_VARO_TYPE(adapter) < 60) {
            return OXA_INVALID_PARAMETER;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                            "Setting %s resource calculation method to head writeback\n", side);
        break;
    default:
        return OXA_INVALID_PARAMETER;
    }
    *stored = method;
    return OXA_SUCCESS;
}

u32 _OxaVaroGetSupportedResourceMethods(OXA_ADAPTER_HANDLE adapter, u8 direction) {
    return direction == 1 && OXA_VARO_TYPE(adapter) >= 60 ? 7u : 3u;
}

// ---- Transmit ----

OXA_STATUS _OxaVaroTransmitDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                    u32* flags, void* descriptorIn) {
    (void)flags;
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "In OxaTransmitDataAndDescriptorOnQueue function\n");
    if (!_OxaIsHandleValidFunc(adapter) || descriptorIn == NULL) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_TX_CONTROL* record = _OxaVaroTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        // Without a ring the descriptor would go to address 0.
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    _OXA_VARO_DESCRIPTOR descriptor;
    memcpy(&descriptor, descriptorIn, sizeof(descriptor));
    const u32 kind = descriptor.d[2] & OXA_VARO_TXD_KIND_MASK;
    const BOOLEAN context = kind == OXA_VARO_TXD_EXT_CONTEXT || kind == OXA_VARO_TXD_ADV_CONTEXT;
    const BOOLEAN typed = kind == OXA_VARO_TXD_EXT_DATA || kind == OXA_VARO_TXD_ADV_DATA;
    const BOOLEAN carries = !context && data != NULL;
    // A frame larger than a pool buffer would be copied past its block.
    if (carries && length > adapter->TransmitPool.BufferSize) {
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    u32 free = 0;
    if (data != NULL) {
        _OxaGetTransmitResourceCountOnQueue(adapter, queue, &free);
    } else {
        _OxaGetTransmitDescriptorCountOnQueue(adapter, queue, &free);
    }
    record->FreeCount = free;
    if (free < 4 && !(free == 3 && (descriptor.d[2] & OXA_VARO_TXD_EOP) != 0)) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (carries) {
        i32 buffer = _OxaGetNextAvailableTransmitBuffer(adapter, queue);
        if (buffer < 0) {
            return OXA_STATUS_RESOURCE_UNAVAILABLE();
        }
        record->BufferIndexes[record->NextDescriptor] = static_cast<u32>(buffer);
        const _OXA_TRANSMIT_BUFFER& entry = adapter->TransmitPool.Entries[buffer];
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Copying buffer - transmit flags = NULL\n");
        OxaUtoKMemcpy(entry.KernelAddress, data, length);
        _OxaVaroSetAddress(&descriptor, entry.PhysicalAddress);
        descriptor.d[2] |= length & 0xFFFFu;
        if (typed && type >= 60) {
            const BOOLEAN segmenting =
                (adapter->OffloadMode & 0x2000u) != 0 && (adapter->PacketContext.HeaderFlags & 0x10u) != 0;
            if (!segmenting) {
                descriptor.d[3] = (descriptor.d[3] & 0x3FFFu) | (length << 14);
            }
        }
        const BOOLEAN narrow = type == OXA_VARO_MAC_ZQM || type >= OXA_VARO_MAC_VRB3;
        descriptor.d[3] &= narrow ? ~0x0Fu : ~0xFFu;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n",
                        descriptor.d[1], descriptor.d[0], descriptor.d[3], descriptor.d[2]);
    _OxaVaroStore(record->Ring, record->NextDescriptor, &descriptor);
    record->NextDescriptor = (record->NextDescriptor + 1) % record->DescriptorCount;
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", record->TailRegister,
                        record->NextDescriptor);
    _OxaVaroWrite(adapter, record->TailRegister, record->NextDescriptor);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroTransmitDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* descriptor) {
    return _OxaVaroTransmitDataAndDescriptorOnQueue(adapter, queue, NULL, 0, NULL, descriptor);
}

OXA_STATUS _OxaVaroTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                       u32* flags) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_TX_CONTROL* record = _OxaVaroTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const BOOLEAN endOfPacket = flags == NULL || (*flags & 0x1u) != 0;
    _OXA_VARO_DESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    if (record->DescriptorType == 0) {
        descriptor.d[2] = OXA_VARO_TXD_IFCS | OXA_VARO_TXD_RS | (endOfPacket ? OXA_VARO_TXD_EOP : 0);
        if (flags != NULL && (*flags & 0x4u) != 0) {
            descriptor.d[2] |= OXA_VARO_TXD_VLE;
            descriptor.d[3] = *flags & 0xFFFF0000u;
        }
    } else {
        descriptor.d[2] =
            OXA_VARO_TXD_EXTENDED | OXA_VARO_TXD_IFCS | OXA_VARO_TXD_RS | (endOfPacket ? OXA_VARO_TXD_EOP : 0);
        descriptor.d[2] |= OXA_VARO_TYPE(adapter) >= 60 ? 0x00300000u : 0x00100000u;
        // The offload mode's fields; a context descriptor, when one is
        // needed, goes ahead of the frame.
        _OXA_VARO_DESCRIPTOR context;
        memset(&context, 0, sizeof(context));
        u8 needed = 0;
        const OXA_STATUS status = _OxaVaroSetupHwOffloadInDesc(adapter, queue, &descriptor, &context, &needed);
        if (status != OXA_SUCCESS) {
            return status;
        }
        if (needed) {
            const OXA_STATUS queued = _OxaVaroTransmitDescriptorOnQueue(adapter, queue, &context);
            if (queued != OXA_SUCCESS) {
                return queued;
            }
        }
    }
    return _OxaVaroTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, flags, &descriptor);
}

OXA_STATUS _OxaVaroConfirmTransmit(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL* record, u32 wait, u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 index = _OxaVaroPrevious(record->NextDescriptor, record->DescriptorCount);
    const u32 tail = _OxaVaroRead(adapter, record->TailRegister);
    const BOOLEAN writeBack = adapter->TxResourceMethod == 4 && record->WriteBack != 0;
    for (u32 i = 0; i < wait; i++) {
        BOOLEAN done = FALSE;
        if (writeBack) {
            u32 head = 0;
            OxaKtoUMemcpy(&head, record->WriteBack, sizeof(head));
            done = head == tail;
        } else {
            done = (_OxaVaroFetch(record->Ring, index).d[3] & OXA_VARO_DESCRIPTOR_DONE) != 0;
        }
        if (done) {
            _OxaVaroReleaseBuffer(adapter, record, index, queue);
            return OXA_SUCCESS;
        }
        OxaDelayMicroseconds(1);
    }
    return OXA_STATUS_TRANSMIT_TIMEOUT();
}

OXA_STATUS _OxaVaroTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                 u32 wait, u32* flags) {
    const OXA_STATUS status = _OxaVaroTransmitDataOnQueue(adapter, queue, data, length, flags);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaVaroConfirmTransmit(adapter, _OxaVaroTxRecord(adapter, queue), wait, queue);
}

OXA_STATUS _OxaVaroTransmitDataAndDescOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data,
                                                        u32 length, u32 wait, u32* flags, void* descriptor) {
    const OXA_STATUS status = _OxaVaroTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, flags, descriptor);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaVaroConfirmTransmit(adapter, _OxaVaroTxRecord(adapter, queue), wait, queue);
}

// ---- Receive ----

void _OxaVaroGiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index) {
    OXA_VARO_RX_CONTROL* record = _OxaVaroRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0 || index >= record->DescriptorCount) {
        return;
    }
    _OXA_VARO_DESCRIPTOR descriptor = _OxaVaroFetch(record->Ring, index);
    if (record->Shadow != NULL) {
        memcpy(record->Shadow + index * OXA_DESCRIPTOR_BYTES, &descriptor, sizeof(descriptor));
    }
    const u64 physical = record->BufferPhysical != NULL ? record->BufferPhysical[index] : 0;
    if (OXA_VARO_TYPE(adapter) < 60 || record->DescriptorType == 0) {
        descriptor.d[2] = 0;
        descriptor.d[3] = 0;
        if (record->DescriptorType == 1) {
            _OxaVaroSetAddress(&descriptor, physical);
        }
    } else {
        _OxaVaroSetAddress(&descriptor, physical);
        descriptor.d[2] = static_cast<u32>(physical);
        descriptor.d[3] = static_cast<u32>(physical >> 32);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Setting desc %d buffer address to 0x%08x'%08x\n", index,
                            static_cast<u32>(physical >> 32), static_cast<u32>(physical));
    }
    _OxaVaroStore(record->Ring, index, &descriptor);
    _OxaVaroWrite(adapter, record->TailRegister, index);
    record->NextDescriptor = (index + 1) % record->DescriptorCount;
}

OXA_STATUS _OxaVaroReceiveDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length,
                                                   u32* flags, void* descriptorOut) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_VARO_RX_CONTROL* record = _OxaVaroRxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 index = record->NextDescriptor;
    const _OXA_VARO_DESCRIPTOR descriptor = _OxaVaroFetch(record->Ring, index);
    u32 status = 0;
    u32 errors = 0;
    u32 frameLength = 0;
    if (record->DescriptorType == 0) {
        status = descriptor.d[3] & 0xFFu;
        errors = (descriptor.d[3] >> 8) & 0xFFu;
        frameLength = descriptor.d[2] & 0xFFFFu;
        if (flags != NULL) {
            *flags = 0;
            if (status & 0x2u) {
                *flags = 1;
                OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Legacy Descriptor Rx Error byte = 0x%08x\n", errors);
                static const u32 kErrorBits[] = {0, 1, 2, 4, 5, 6, 7};
                for (u32 i = 0; i < 7; i++) {
                    if (errors & (1u << kErrorBits[i])) {
                        *flags |= 1u << (i + 1);
                    }
                }
                if (status & 0x8u) {
                    *flags |= descriptor.d[3] & 0xFFFF0000u;
                    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Vlan packet is identified.  VLAN Tag = 0x%04X\n",
                                        descriptor.d[3] >> 16);
                }
            }
        }
    } else if (record->DescriptorType == 1) {
        status = descriptor.d[2];
        errors = descriptor.d[2] >> 24;
        frameLength = descriptor.d[3] & 0xFFFFu;
        if (flags != NULL) {
            *flags = 0;
            if (status & 0x2u) {
                *flags = 1;
                static const u32 kErrorBits[] = {24, 25, 26, 28, 29, 30, 31};
                for (u32 i = 0; i < 7; i++) {
                    if (descriptor.d[2] & (1u << kErrorBits[i])) {
                        *flags |= 1u << (i + 1);
                    }
                }
                _OxaVaroAddRxOffloadResults(adapter, queue, &descriptor, flags);
            }
        }
    }
    if ((status & OXA_VARO_DESCRIPTOR_DONE) == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "OxaVaroReceiveDataAndDescriptor: Resource not available\n");
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Descriptor:\n");
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "  Buffer Address: %08X'%08X\n", descriptor.d[1], descriptor.d[0]);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "  Length: 0x%X\n", frameLength);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "  Status: 0x%X\n", status);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "  Errors: 0x%X\n", errors);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Descriptor V-Address: %08X\n",
                            static_cast<u32>(record->Ring + index * OXA_DESCRIPTOR_BYTES));
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Descriptor Physical:  %08X\n",
                            static_cast<u32>(record->RingPhysical + index * OXA_DESCRIPTOR_BYTES));
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (buffer != NULL && length != NULL && *length != 0) {
        if (frameLength < *length) {
            *length = frameLength;
        }
        // A length the device wrote beyond its buffer is cut to the buffer.
        const u32 limit = _OxaVaroBufferSize();
        if (*length > limit) {
            *length = limit;
        }
        if (record->Buffers != NULL && record->Buffers[index] != 0) {
            OxaKtoUMemcpy(buffer, record->Buffers[index], *length);
        }
        const u64 physical = record->BufferPhysical != NULL ? record->BufferPhysical[index] : 0;
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "%d) Length of packet = %d\n", index, *length);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "%d) Buffer Address: %08X'%08X\n", index, descriptor.d[1],
                            descriptor.d[0]);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "%d) RX Ctrls Buffer Address: %08X'%08X\n", index,
                            static_cast<u32>(physical >> 32), static_cast<u32>(physical));
    }
    if (descriptorOut != NULL) {
        memcpy(descriptorOut, &descriptor, sizeof(descriptor));
    }
    _OxaVaroGiveRxDescToHardware(adapter, queue, index);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length, u32* flags) {
    return _OxaVaroReceiveDataAndDescriptorOnQueue(adapter, queue, buffer, length, flags, NULL);
}

OXA_STATUS _OxaVaroGiveCurrentRxResourceBackToHw(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (queue == 0xFFFFFFFFu) {
        queue = OXA_VARO_INTERFACE(adapter)->CurrentRxQueue;
    }
    OXA_VARO_RX_CONTROL* record = _OxaVaroRxRecord(adapter, queue);
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _OxaVaroGiveRxDescToHardware(adapter, queue, record->NextDescriptor);
    return OXA_SUCCESS;
}

OXA_UPTR _OxaVaroGetCurrentTxHwBuffer(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (queue == 0xFFFFFFFFu) {
        queue = OXA_VARO_INTERFACE(adapter)->CurrentTxQueue;
    }
    const OXA_VARO_TX_CONTROL* record = _OxaVaroTxRecord(adapter, queue);
    if (record == NULL || record->BufferIndexes == NULL) {
        return 0;
    }
    const u32 entry = record->BufferIndexes[record->NextDescriptor];
    if (entry == OXA_VARO_NO_BUFFER || entry >= adapter->TransmitPool.Count) {
        return 0;
    }
    return adapter->TransmitPool.Entries[entry].KernelAddress;
}

OXA_UPTR _OxaVaroGetCurrentRxHwBuffer(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (queue == 0xFFFFFFFFu) {
        queue = OXA_VARO_INTERFACE(adapter)->CurrentRxQueue;
    }
    const OXA_VARO_RX_CONTROL* record = _OxaVaroRxRecord(adapter, queue);
    if (record == NULL || record->Buffers == NULL || record->NextDescriptor >= record->BufferCount) {
        return 0;
    }
    return record->Buffers[record->NextDescriptor];
}

// ---- Batches ----

OXA_STATUS _OxaVaroLoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 totalSize, u32 packetSize,
                               u32* count) {
    OXA_VARO_TX_CONTROL* record = _OxaVaroTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0 || count == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (packetSize > adapter->TransmitPool.BufferSize) {
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    u32 free = 0;
    OxaGetTransmitResourceCountOnQueue(adapter, queue, &free);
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
    _OXA_VARO_DESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    descriptor.d[2] = packetSize | (record->DescriptorType == 1 ? 0x2B300000u : 0x0B000000u);
    descriptor.d[3] = OXA_VARO_DESCRIPTOR_DONE;  // finished until it is fired
    _OxaVaroSetAddress(&descriptor, entry.PhysicalAddress);
    u32 index = _OxaVaroRead(adapter, record->TailRegister) % n;
    u32 offset = 0;
    for (u32 i = 0; i < *count && i < n; i++) {
        if (offset >= totalSize) {
            offset = 0;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING,
                            "Copying buffer index %d offset %d to descriptor index %d for packetsize %d\n", buffer,
                            offset, index, packetSize);
        if (data != NULL) {
            // Never past the end of the caller's data.
            const u32 bytes = totalSize - offset < packetSize ? totalSize - offset : packetSize;
            OxaUtoKMemcpy(entry.KernelAddress, static_cast<const u8*>(data) + offset, bytes);
        }
        if (i != 0) {
            _OxaIncrementTransmitBufferReferenceAt(adapter, static_cast<u32>(buffer), queue);
        }
        record->BufferIndexes[index] = static_cast<u32>(buffer);
        _OxaVaroStore(record->Ring, index, &descriptor);
        index = (index + 1) % n;
        offset += packetSize;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 totalSize,
                                   u32 packetSize, u32* count) {
    OXA_VARO_TX_CONTROL* record = _OxaVaroTxRecord(adapter, queue);
    if (record == NULL || record->Ring == 0 || count == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    if (data != NULL) {
        const OXA_STATUS status = OxaLoadPackets(adapter, queue, data, totalSize, packetSize, count);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet Count from OxaLoadPackets = %d\n", *count);
        if (status != OXA_SUCCESS) {
            return status;
        }
    } else {
        u32 free = 0;
        OxaGetTransmitResourceCountOnQueue(adapter, queue, &free);
        if (*count > free) {
            *count = free;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet Count = %d\n", *count);
    }
    const u32 n = record->DescriptorCount;
    if (*count == n) {
        *count = n - 1;
    }
    u32 index = _OxaVaroRead(adapter, record->TailRegister) % n;
    for (u32 i = 0; i < *count && i < n; i++) {
        _OXA_VARO_DESCRIPTOR descriptor = _OxaVaroFetch(record->Ring, index);
        descriptor.d[3] &= ~OXA_VARO_DESCRIPTOR_DONE;
        _OxaVaroStore(record->Ring, index, &descriptor);
        index = (index + 1) % n;
    }
    record->NextDescriptor = index;
    _OxaVaroWrite(adapter, record->TailRegister, index);
    return OXA_SUCCESS;
}

// ---- Error counters ----

u32 _OxaVaroGetHwStatFailures(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return 0;
    }
    u64* counters = OXA_VARO_INTERFACE(adapter)->Statistics;
    counters[0] += _OxaVaroRead(adapter, LUMO_CRCERRS);
    u32 total = static_cast<u32>(counters[0]);
    if (OXA_VARO_TYPE(adapter) >= 3) {
        counters[1] += _OxaVaroRead(adapter, LUMO_ALGNERRC);
        total += static_cast<u32>(counters[1]);
    }
    return total;
}
