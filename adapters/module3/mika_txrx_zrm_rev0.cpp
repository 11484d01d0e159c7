// The zrm of revision 0 reads and writes its descriptors complemented: the
// variants of the transmit and receive paths that keep its rings that way.
// A descriptor whose word 1 starts with 0xFF is complemented back before it
// is read, always on a copy.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_regs.h"

#include <cstring>

OXA_STATUS _OxaMikaZrmRev0SetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record,
                                                         u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    _OxaMikaWriteReceiveImages(adapter, record, queue, TRUE);
    _OxaMikaProgramReceiveQueue(adapter, record, queue);
    return OXA_SUCCESS;
}

void _OxaMikaZrmRev0GiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index) {
    _OxaMikaGiveBack(adapter, queue, index, TRUE);
}

static OXA_STATUS _OxaMikaZrmRev0ReceiveDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer,
                                                                 u32* size, u32* flags, void* descriptor) {
    return _OxaMikaReceiveDescriptor(adapter, queue, buffer, size, flags, descriptor, TRUE);
}

static OXA_STATUS _OxaMikaZrmRev0GetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    return _OxaMikaCountReceiveDescriptors(adapter, queue, count, TRUE);
}

static OXA_STATUS _OxaMikaZrmRev0GetTransmitDescriptorCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    return _OxaMikaCountFreeTransmitDescriptors(adapter, queue, count, TRUE);
}

static OXA_STATUS _OxaMikaZrmRev0TransmitDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue,
                                                                  const void* data, u32 length, u32*,
                                                                  void* descriptor) {
    return _OxaMikaSendDescriptor(adapter, queue, data, length, descriptor, TRUE);
}

// Polls the complemented ring like the general confirmation but answers 0
// in every case: a send on this revision never ends in a timeout.
static OXA_STATUS _OxaMikaZrmRev0ConfirmTransmit(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 polls,
                                                 u32 queue) {
    if (record == NULL || record->Ring == 0) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    (void)_OxaMikaPollTransmit(adapter, record, polls, queue, TRUE);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaZrmRev0TransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data,
                                                               u32 length, u32 polls, u32* options) {
    const OXA_STATUS status = _OxaMikaTransmitDataOnQueue(adapter, queue, data, length, options);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _OxaMikaZrmRev0ConfirmTransmit(adapter, _OxaMikaTxRecord(adapter, queue), polls, queue);
}

static OXA_STATUS _OxaMikaZrmRev0LoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize,
                                             u32 frameSize, u32* count) {
    return _OxaMikaPreload(adapter, queue, data, dataSize, frameSize, count, TRUE);
}

// Hands over preloaded descriptors: one not yet in complemented form is
// complemented first; setting bit 0 of the stored word 3 clears the done
// bit of the complemented form.
static OXA_STATUS _OxaMikaZrmRev0TransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize,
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
    u32 index = _OxaMikaRead(adapter, record->TailRegister) % n;
    for (u32 i = 0; i < *count && i < n; i++) {
        OXA_MIKA_DESCRIPTOR descriptor = _OxaMikaFetchDescriptor(record->Ring, index);
        if (descriptor.d[1] < 0x01000000u) {
            _OxaMikaComplementDescriptor(&descriptor);
        }
        descriptor.d[3] |= 0x1u;
        _OxaMikaStoreDescriptor(record->Ring, index, &descriptor);
        index = (index + 1) % n;
    }
    record->NextDescriptor = index;
    _OxaMikaWrite(adapter, record->TailRegister, index);
    return OXA_SUCCESS;
}

void _OxaMikaFillTxRxZrmRev0Functions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.TransmitDataOnQueueAndConfirm = _OxaMikaZrmRev0TransmitDataOnQueueAndConfirm;
    f.ReceiveDataAndDescriptorOnQueue = _OxaMikaZrmRev0ReceiveDataAndDescriptorOnQueue;
    f.GetReceiveResourceCountOnQueue = _OxaMikaZrmRev0GetReceiveResourceCountOnQueue;
    f.TransmitDataAndDescriptorOnQueue = _OxaMikaZrmRev0TransmitDataAndDescriptorOnQueue;
    f.LoadPackets = _OxaMikaZrmRev0LoadPackets;
    f.TransmitPackets = _OxaMikaZrmRev0TransmitPackets;
    f.GetTransmitDescriptorCountOnQueue = _OxaMikaZrmRev0GetTransmitDescriptorCountOnQueue;
}
