// Module 2's descriptor rings in DMA memory (16-byte descriptors, one DMA
// buffer each), ring programming, transmit with and without confirmation,
// bulk load and send, receive, and the two statistics records built from
// the controller's clear-on-read counters. Descriptors are copied out of
// and back into DMA memory through the core's descriptor services.
#include "adapters/module2/doro_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/tova/tova_osdep.h"

#include <cstring>

// ---- Descriptor fields (little-endian) ----

static u32 _OxaDoroGet32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

static void _OxaDoroPut32(u8* p, u32 v) {
    for (u32 i = 0; i < 4; i++) {
        p[i] = static_cast<u8>(v >> (8 * i));
    }
}

static void _OxaDoroPut64(u8* p, u64 v) {
    _OxaDoroPut32(p, static_cast<u32>(v));
    _OxaDoroPut32(p + 4, static_cast<u32>(v >> 32));
}

static OXA_UPTR _OxaDoroEntry(OXA_UPTR ring, u32 index) {
    return ring + static_cast<OXA_UPTR>(index) * OXA_DORO_DESCRIPTOR_BYTES;
}

static void _OxaDoroFetch(OXA_UPTR ring, u32 index, u8* descriptor) {
    void* d = _OxaFetchGenericDescriptor(_OxaDoroEntry(ring, index), descriptor, 0, 0);
    if (d != descriptor) {
        memcpy(descriptor, d, OXA_DORO_DESCRIPTOR_BYTES);
    }
}

static void _OxaDoroStore(OXA_UPTR ring, u32 index, u8* descriptor) {
    _OxaReturnGenericDescriptor(_OxaDoroEntry(ring, index), descriptor, 0, 0);
}

static u32 _OxaDoroBufferBytes(void) {
    const u32 largest = OxaGetMaximumContiguousAllocationSize();
    return largest < OXA_DORO_MAX_BUFFER ? largest : OXA_DORO_MAX_BUFFER;
}

// ---- Allocation ----

// One direction's ring memory and buffers; the records of both directions
// share these fields.
struct _OXA_DORO_RING_PARTS {
    u64* RingPhysical;
    OXA_UPTR* RingAddress;
    u32* Count;
    u64** BufferPhysical;
    OXA_UPTR** BufferAddress;
    u32* BufferCount;
};

static _OXA_DORO_RING_PARTS _OxaDoroTxParts(OXA_DORO_TX_RING* r) {
    return {&r->PhysicalAddress, &r->RingAddress, &r->Count, &r->BufferPhysical, &r->BufferAddress, &r->BufferCount};
}

static _OXA_DORO_RING_PARTS _OxaDoroRxParts(OXA_DORO_RX_RING* r) {
    return {&r->PhysicalAddress, &r->RingAddress, &r->Count, &r->BufferPhysical, &r->BufferAddress, &r->BufferCount};
}

static void _OxaDoroFreeRing(const _OXA_DORO_RING_PARTS& p) {
    if (*p.RingAddress != 0) {
        _OxaFreeMemoryNonPaged(*p.RingAddress, __FILE__, __LINE__);
    }
    *p.RingAddress = 0;
    *p.RingPhysical = 0;
    if (*p.BufferAddress != NULL) {
        for (u32 i = 0; i < *p.BufferCount; i++) {
            if ((*p.BufferAddress)[i] != 0) {
                _OxaFreeMemoryNonPaged((*p.BufferAddress)[i], __FILE__, __LINE__);
            }
            (*p.BufferAddress)[i] = 0;
            (*p.BufferPhysical)[i] = 0;
        }
    }
    _OxaFreeMemory(*p.BufferAddress, __FILE__, __LINE__);
    _OxaFreeMemory(*p.BufferPhysical, __FILE__, __LINE__);
    *p.BufferAddress = NULL;
    *p.BufferPhysical = NULL;
    *p.BufferCount = 0;
    *p.Count = 0;
}

static OXA_STATUS _OxaDoroAllocateRing(const _OXA_DORO_RING_PARTS& p, u32 count) {
    if (count == 0 || count == 0xFFFFFFFFu) {
        count = OXA_DORO_DEFAULT_DESCRIPTORS;
    }
    OXA_STATUS status = OXA_SUCCESS;
    if (*p.RingAddress == 0) {
        count = (count + 7u) & ~7u;
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Adjusted TxDescCount %d\n", count);
        *p.RingAddress = _OxaAllocateMemoryNonPaged(count * OXA_DORO_DESCRIPTOR_BYTES, OXA_DORO_RING_ALIGNMENT,
                                                    p.RingPhysical, __FILE__, __LINE__);
        if (*p.RingAddress == 0) {
            status = OXA_STATUS_RESOURCE_ALLOCATION();
        } else {
            *p.Count = count;
        }
    }
    if (*p.BufferAddress != NULL || status != OXA_SUCCESS) {
        return status;
    }
    count = *p.Count;
    *p.BufferPhysical = static_cast<u64*>(_OxaAllocateMemory(count * sizeof(u64), __FILE__, __LINE__));
    *p.BufferAddress = static_cast<OXA_UPTR*>(_OxaAllocateMemory(count * sizeof(OXA_UPTR), __FILE__, __LINE__));
    if (*p.BufferPhysical == NULL || *p.BufferAddress == NULL) {
        _OxaDoroFreeRing(p);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(*p.BufferPhysical, 0, count * sizeof(u64));
    memset(*p.BufferAddress, 0, count * sizeof(OXA_UPTR));
    *p.BufferCount = count;
    const u32 bytes = _OxaDoroBufferBytes();
    for (u32 i = 0; i < count; i++) {
        (*p.BufferAddress)[i] = _OxaAllocateMemoryNonPaged(bytes, 0, &(*p.BufferPhysical)[i], __FILE__, __LINE__);
        if ((*p.BufferAddress)[i] == 0) {
            _OxaDoroFreeRing(p);
            return OXA_STATUS_RESOURCE_ALLOCATION();
        }
        OxaKMemset((*p.BufferAddress)[i], 0, bytes);
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Allocating %d TX resources\n", count);
    return _OxaDoroAllocateRing(_OxaDoroTxParts(&OXA_DORO_INTERFACE(adapter)->Tx), count);
}

OXA_STATUS OxaDoroAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Allocating %d receive resources\n", count);
    return _OxaDoroAllocateRing(_OxaDoroRxParts(&OXA_DORO_INTERFACE(adapter)->Rx), count);
}

OXA_STATUS OxaDoroFreeTransmitResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter) || OXA_DORO_INTERFACE(adapter) == NULL) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing TX Resources\n");
    OXA_DORO_TX_RING& tx = OXA_DORO_INTERFACE(adapter)->Tx;
    _OxaDoroFreeRing(_OxaDoroTxParts(&tx));
    tx.NextToClean = tx.NextToUse = tx.FreeCount = 0;
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroFreeReceiveResources(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter) || OXA_DORO_INTERFACE(adapter) == NULL) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Freeing RX Resources\n");
    OXA_DORO_RX_RING& rx = OXA_DORO_INTERFACE(adapter)->Rx;
    _OxaDoroFreeRing(_OxaDoroRxParts(&rx));
    rx.NextToExamine = rx.ReadyCount = 0;
    return OXA_SUCCESS;
}

// ---- Programming the rings ----

OXA_STATUS _OxaDoroSetupTxRxResources(OXA_ADAPTER_HANDLE adapter) {
    OXA_DORO_ADAPTER_INTERFACE* doro = OXA_DORO_INTERFACE(adapter);
    OXA_DORO_RX_RING& rx = doro->Rx;
    OXA_DORO_TX_RING& tx = doro->Tx;
    if (rx.RingAddress == 0 || tx.RingAddress == 0 || rx.BufferAddress == NULL || tx.BufferAddress == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    rx.NextToExamine = 0;
    rx.ReadyCount = 0;
    for (u32 i = 0; i < rx.Count; i++) {
        u8 d[OXA_DORO_DESCRIPTOR_BYTES] = {};
        _OxaDoroPut64(d, rx.BufferPhysical[i]);
        _OxaDoroStore(rx.RingAddress, i, d);
    }
    _OxaDoroWrite32(adapter, TOVA_RDBAL, static_cast<u32>(rx.PhysicalAddress));
    _OxaDoroWrite32(adapter, TOVA_RDBAH, static_cast<u32>(rx.PhysicalAddress >> 32));
    _OxaDoroWrite32(adapter, TOVA_RDLEN, rx.Count * OXA_DORO_DESCRIPTOR_BYTES);
    _OxaDoroWrite32(adapter, TOVA_RDH, 0);
    _OxaDoroWrite32(adapter, TOVA_RDT, rx.Count - 1);

    OxaKMemset(tx.RingAddress, 0, tx.Count * OXA_DORO_DESCRIPTOR_BYTES);
    tx.NextToUse = 0;
    tx.NextToClean = 0;
    tx.FreeCount = tx.Count;
    _OxaDoroWrite32(adapter, TOVA_TDBAL, static_cast<u32>(tx.PhysicalAddress));
    _OxaDoroWrite32(adapter, TOVA_TDBAH, static_cast<u32>(tx.PhysicalAddress >> 32));
    _OxaDoroWrite32(adapter, TOVA_TDLEN, tx.Count * OXA_DORO_DESCRIPTOR_BYTES);
    _OxaDoroWrite32(adapter, TOVA_TDH, 0);
    _OxaDoroWrite32(adapter, TOVA_TDT, 0);
    return OXA_SUCCESS;
}

// ---- Transmit ----

// Free descriptors from the head and tail registers: equal head and tail
// is an empty ring.
static u32 _OxaDoroTxFreeFromRegisters(OXA_ADAPTER_HANDLE adapter) {
    const OXA_DORO_TX_RING& tx = OXA_DORO_INTERFACE(adapter)->Tx;
    const u32 head = _OxaDoroRead32(adapter, TOVA_TDH);
    const u32 tail = _OxaDoroRead32(adapter, TOVA_TDT);
    return head > tail ? head - tail : tx.Count - (tail - head);
}

OXA_STATUS _OxaDoroGetTransmitResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32, u32* free) {
    const u32 count = _OxaDoroTxFreeFromRegisters(adapter);
    if (free == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *free = count;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaDoroTransmitDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32, const void* data, u32 length, u32*,
                                                    void* descriptor) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (descriptor == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_DORO_TX_RING& tx = OXA_DORO_INTERFACE(adapter)->Tx;
    if (tx.RingAddress == 0 || tx.BufferAddress == NULL || tx.Count == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    // The stored count is refreshed from the registers; one descriptor
    // always stays unused, so a full ring never looks empty to the
    // controller.
    const u32 free = _OxaDoroTxFreeFromRegisters(adapter);
    tx.FreeCount = free != 0 ? free - 1 : 0;
    if (tx.FreeCount < 3) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    u8 d[OXA_DORO_DESCRIPTOR_BYTES];
    memcpy(d, descriptor, sizeof(d));
    const u32 index = tx.NextToUse;
    if (((_OxaDoroGet32(d + 8) >> 20) & 0xFu) != 0 && data != NULL) {
        if (length > _OxaDoroBufferBytes()) {
            return OXA_STATUS_PACKET_TOO_LARGE();
        }
        OxaUtoKMemcpy(tx.BufferAddress[index], data, length);
        _OxaDoroPut64(d, tx.BufferPhysical[index]);
        _OxaDoroPut32(d + 8, _OxaDoroGet32(d + 8) | (length & OXA_DORO_TX_LENGTH_MASK));
    }
    _OxaDoroStore(tx.RingAddress, index, d);
    tx.NextToUse = (index + 1) % tx.Count;
    _OxaDoroWrite32(adapter, TOVA_TDT, tx.NextToUse);
    return OXA_SUCCESS;
}

static void _OxaDoroDataDescriptor(u8* d, const u32* flags) {
    memset(d, 0, OXA_DORO_DESCRIPTOR_BYTES);
    // The flags word's first byte is the options byte: bit 0 clear asks
    // for status only, without end of packet.
    u32 command = OXA_DORO_TX_DATA_EOP_RS;
    if (flags != NULL && (*reinterpret_cast<const u8*>(flags) & 1u) == 0) {
        command = OXA_DORO_TX_DATA_RS;
    }
    _OxaDoroPut32(d + 8, command);
}

OXA_STATUS _OxaDoroTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                       u32* flags) {
    u8 d[OXA_DORO_DESCRIPTOR_BYTES];
    _OxaDoroDataDescriptor(d, flags);
    return _OxaDoroTransmitDataAndDescriptorOnQueue(adapter, queue, data, length, flags, d);
}

OXA_STATUS _OxaDoroTransmitDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* descriptor) {
    return _OxaDoroTransmitDataAndDescriptorOnQueue(adapter, queue, NULL, 0, NULL, descriptor);
}

OXA_STATUS _OxaDoroTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                 u32 polls, u32* flags) {
    const OXA_STATUS status = _OxaDoroTransmitDataOnQueue(adapter, queue, data, length, flags);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const OXA_DORO_TX_RING& tx = OXA_DORO_INTERFACE(adapter)->Tx;
    const u32 index = tx.NextToUse == 0 ? tx.Count - 1 : tx.NextToUse - 1;
    for (u32 i = 0; i < polls; i++) {
        u8 d[OXA_DORO_DESCRIPTOR_BYTES];
        _OxaDoroFetch(tx.RingAddress, index, d);
        if (d[12] & 1u) {
            return OXA_SUCCESS;
        }
        OxaDelayMicroseconds(1);
    }
    return OXA_STATUS_TRANSMIT_TIMEOUT();
}

OXA_STATUS _OxaDoroLoadPackets(OXA_ADAPTER_HANDLE adapter, u32, const void* pool, u32 poolSize, u32 packetSize,
                               u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (count == NULL || pool == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_DORO_TX_RING& tx = OXA_DORO_INTERFACE(adapter)->Tx;
    const u32 free = _OxaDoroTxFreeFromRegisters(adapter);
    *count = *count < free ? *count : free;
    if (*count == 0 || tx.Count == 0 || tx.BufferAddress == NULL) {
        return OXA_SUCCESS;
    }
    if (packetSize > _OxaDoroBufferBytes()) {
        return OXA_STATUS_PACKET_TOO_LARGE();
    }
    const u8* bytes = static_cast<const u8*>(pool);
    u32 index = _OxaDoroRead32(adapter, TOVA_TDT) % tx.Count;
    u32 offset = 0;
    for (u32 n = 0; n < *count && n < tx.Count; n++) {
        if (offset + packetSize > poolSize) {
            offset = 0;
        }
        OxaUtoKMemcpy(tx.BufferAddress[index], bytes + offset, packetSize);
        offset += packetSize;
        u8 d[OXA_DORO_DESCRIPTOR_BYTES] = {};
        _OxaDoroPut64(d, tx.BufferPhysical[index]);
        _OxaDoroPut32(d + 8, OXA_DORO_TX_DATA_EOP_RS | (packetSize & OXA_DORO_TX_LENGTH_MASK));
        _OxaDoroStore(tx.RingAddress, index, d);
        index = (index + 1) % tx.Count;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaDoroTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* pool, u32 poolSize,
                                   u32 packetSize, u32* count) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_DORO_TX_RING& tx = OXA_DORO_INTERFACE(adapter)->Tx;
    if (tx.Count == 0) {
        *count = 0;
        return OXA_SUCCESS;
    }
    OXA_STATUS status = OXA_SUCCESS;
    if (pool != NULL) {
        status = OxaLoadPackets(adapter, queue, pool, poolSize, packetSize, count);
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet Count from OxaLoadPackets = %d\n", *count);
        if (status != OXA_SUCCESS) {
            return status;
        }
    } else {
        const u32 free = _OxaDoroTxFreeFromRegisters(adapter);
        *count = *count < free ? *count : free;
    }
    if (*count == tx.Count) {
        *count = tx.Count - 1;
    }
    const u32 advance = *count < tx.Count ? *count : tx.Count;
    const u32 index = (_OxaDoroRead32(adapter, TOVA_TDT) + advance) % tx.Count;
    tx.NextToUse = index;
    _OxaDoroWrite32(adapter, TOVA_TDT, index);
    return status;
}

// ---- Receive ----

OXA_STATUS _OxaDoroReceiveDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32, void* buffer, u32* length,
                                                   u32* endOfPacket, void* descriptor) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_DORO_RX_RING& rx = OXA_DORO_INTERFACE(adapter)->Rx;
    if (rx.RingAddress == 0 || rx.Count == 0 || rx.BufferAddress == NULL) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    const u32 index = rx.NextToExamine;
    u8 d[OXA_DORO_DESCRIPTOR_BYTES];
    _OxaDoroFetch(rx.RingAddress, index, d);
    if (endOfPacket != NULL) {
        *endOfPacket = (d[12] >> 1) & 1u;
    }
    OXA_STATUS status = OXA_SUCCESS;
    if ((d[12] & 1u) == 0) {
        status = OXA_STATUS_RESOURCE_UNAVAILABLE();
    } else {
        if (buffer != NULL && length != NULL && *length != 0) {
            const u32 received = static_cast<u32>(d[8] | d[9] << 8);
            OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Packet length: %d\n", received);
            // The hardware's length is clamped to the buffer as well.
            const u32 room = _OxaDoroBufferBytes();
            u32 size = *length;
            size = received < size ? received : size;
            size = room < size ? room : size;
            *length = size;
            OxaKtoUMemcpy(buffer, rx.BufferAddress[index], size);
        }
        u8 back[OXA_DORO_DESCRIPTOR_BYTES];
        memcpy(back, d, sizeof(back));
        memset(back + 8, 0, 8);
        _OxaDoroStore(rx.RingAddress, index, back);
        _OxaDoroWrite32(adapter, TOVA_RDT, index);
        rx.NextToExamine = (index + 1) % rx.Count;
    }
    if (descriptor != NULL) {
        memcpy(descriptor, _OxaSwapGenericDescriptor(d), OXA_DORO_DESCRIPTOR_BYTES);
    }
    return status;
}

OXA_STATUS _OxaDoroReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length,
                                      u32* endOfPacket) {
    return _OxaDoroReceiveDataAndDescriptorOnQueue(adapter, queue, buffer, length, endOfPacket, NULL);
}

OXA_STATUS _OxaDoroGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32, u32* ready) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_DORO_RX_RING& rx = OXA_DORO_INTERFACE(adapter)->Rx;
    u32 count = 0;
    if (rx.RingAddress != 0) {
        for (u32 i = 0; i < rx.Count; i++) {
            u8 d[OXA_DORO_DESCRIPTOR_BYTES];
            _OxaDoroFetch(rx.RingAddress, (rx.NextToExamine + i) % rx.Count, d);
            if ((d[12] & 1u) == 0) {
                break;
            }
            count++;
        }
    }
    rx.ReadyCount = count;
    if (ready == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *ready = count;
    return OXA_SUCCESS;
}

// ---- Records ----

OXA_STATUS OxaDoroGetRxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(record, &OXA_DORO_INTERFACE(adapter)->Rx, sizeof(OXA_DORO_RX_RING));
    return OXA_SUCCESS;
}

OXA_STATUS OxaDoroGetTxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(record, &OXA_DORO_INTERFACE(adapter)->Tx, sizeof(OXA_DORO_TX_RING));
    return OXA_SUCCESS;
}

OXA_STATUS _OxaDoroGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *count = OXA_DORO_INTERFACE(adapter)->Tx.Count;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaDoroGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count) {
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *count = OXA_DORO_INTERFACE(adapter)->Rx.Count;
    return OXA_SUCCESS;
}

// ---- Statistics ----

// The counter registers in record order: the per-register record has one
// entry per register, the 64-bit record one per pair or single register.
struct _OXA_DORO_COUNTER_RUN {
    u32 First;
    u32 Count;
    u32 Step;
};
static const _OXA_DORO_COUNTER_RUN Global_DoroCounterRuns[] = {
    {0x2000, 18, 4}, {0x2048, 8, 8}, {0x2100, 18, 4}, {0x2148, 1, 8}, {0x2150, 1, 8}, {0x2170, 14, 8},
};

// Index of a register's counter in the per-register record, -1 for none.
static int _OxaDoroRegisterIndex(u32 reg) {
    int index = 0;
    for (const _OXA_DORO_COUNTER_RUN& run : Global_DoroCounterRuns) {
        for (u32 i = 0; i < run.Count; i++, index++) {
            if (run.First + i * run.Step == reg) {
                return index;
            }
        }
    }
    return -1;
}

// The 64-bit record: pairs 0x2000-0x2044 (9), singles 0x2048-0x2080 (8),
// pairs 0x2100-0x2144 (9), singles 0x2148, 0x2150, 0x2170-0x21D8 (16).
static int _OxaDoroWideIndex(u32 reg) {
    if (reg >= 0x2000 && reg <= 0x2044) {
        return static_cast<int>((reg - 0x2000) / 8);
    }
    if (reg >= 0x2048 && reg <= 0x2080) {
        return 9 + static_cast<int>((reg - 0x2048) / 8);
    }
    if (reg >= 0x2100 && reg <= 0x2144) {
        return 17 + static_cast<int>((reg - 0x2100) / 8);
    }
    if (reg == 0x2148) {
        return 26;
    }
    if (reg == 0x2150) {
        return 27;
    }
    if (reg >= 0x2170 && reg <= 0x21D8) {
        return 28 + static_cast<int>((reg - 0x2170) / 8);
    }
    return -1;
}

static BOOLEAN _OxaDoroIsPairRegister(u32 reg) {
    return (reg >= 0x2000 && reg <= 0x2044) || (reg >= 0x2100 && reg <= 0x2144);
}

// Reads a counter register (a pair: its low and high register) and adds
// it to both records.
static void _OxaDoroAccumulate(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    OXA_DORO_ADAPTER_INTERFACE* doro = OXA_DORO_INTERFACE(adapter);
    if (_OxaDoroIsPairRegister(reg)) {
        const u32 low = _OxaDoroRead32(adapter, reg);
        const u32 high = _OxaDoroRead32(adapter, reg + 4);
        doro->RegisterCounters[_OxaDoroRegisterIndex(reg)] += low;
        doro->RegisterCounters[_OxaDoroRegisterIndex(reg + 4)] += high;
        doro->WideCounters[_OxaDoroWideIndex(reg)] += static_cast<u64>(high) << 32 | low;
        return;
    }
    const u32 value = _OxaDoroRead32(adapter, reg);
    const int r = _OxaDoroRegisterIndex(reg);
    const int w = _OxaDoroWideIndex(reg);
    if (r >= 0) {
        doro->RegisterCounters[r] += value;
    }
    if (w >= 0 && w < OXA_DORO_WIDE_COUNTERS) {
        doro->WideCounters[w] += value;
    }
}

OXA_STATUS OxaDoroUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive) {
    if (transmit == 1) {
        _OxaDoroAccumulate(adapter, 0x2100);
    }
    if (receive == 1) {
        _OxaDoroAccumulate(adapter, 0x2000);
    }
    return OXA_SUCCESS;
}

#define OXA_DORO_HW_FAILURES 0x2068u

u32 _OxaDoroGetHwStatFailures(OXA_ADAPTER_HANDLE adapter) {
    _OxaDoroAccumulate(adapter, OXA_DORO_HW_FAILURES);
    return static_cast<u32>(OXA_DORO_INTERFACE(adapter)->WideCounters[_OxaDoroWideIndex(OXA_DORO_HW_FAILURES)]);
}

OXA_STATUS OxaDoroGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaDoroUpdateTxRxStatistics(adapter, 1, 1);
    _OxaDoroGetHwStatFailures(adapter);
    for (const _OXA_DORO_COUNTER_RUN& run : Global_DoroCounterRuns) {
        for (u32 i = 0; i < run.Count; i++) {
            const u32 reg = run.First + i * run.Step;
            if (reg == 0x2000 || reg == 0x2004 || reg == 0x2100 || reg == 0x2104 || reg == OXA_DORO_HW_FAILURES) {
                continue;
            }
            if (_OxaDoroIsPairRegister(reg) && ((reg & 0xFFu) % 8) != 0) {
                continue;  // the high half of a pair, read with its low half
            }
            _OxaDoroAccumulate(adapter, reg);
        }
    }
    OXA_DORO_ADAPTER_INTERFACE* doro = OXA_DORO_INTERFACE(adapter);
    if (buffer != NULL && size == OXA_DORO_WIDE_RECORD_BYTES) {
        memcpy(buffer, doro->WideCounters, OXA_DORO_WIDE_RECORD_BYTES);
        return OXA_SUCCESS;
    }
    if (buffer != NULL && size == OXA_DORO_REGISTER_RECORD_BYTES) {
        memcpy(buffer, doro->RegisterCounters, OXA_DORO_REGISTER_RECORD_BYTES);
        return OXA_SUCCESS;
    }
    return OXA_STATUS_NOT_ENOUGH_SPACE();
}

OXA_STATUS OxaDoroClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OXA_DORO_ADAPTER_INTERFACE* doro = OXA_DORO_INTERFACE(adapter);
    tova_clear_hw_cntrs(&doro->Hw);
    memset(doro->RegisterCounters, 0, sizeof(doro->RegisterCounters));
    memset(doro->WideCounters, 0, sizeof(doro->WideCounters));
    return OXA_SUCCESS;
}
