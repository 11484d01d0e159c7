// A recording module under an opened node: the adapter calls of the test
// engine's transmit, receive, ring-load, queue, VLAN and SA questions
// answered from a script and recorded, where the device models cannot show
// what a test needs (the segments a segmentation engine cuts, the sizes of
// rings and queue sets the hardware does not have). Installed over a
// handle's function table; every other call stays the real module's. One
// recorder per process, since the table holds plain function pointers.
#pragma once

#include "access/src/device_i.h"

#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <vector>

namespace oxatest {

struct RecordedSend {
    u32 queue;
    u32 length;
    u32 flags;             // the flags word the caller passed (0: none)
    std::vector<u8> head;  // its first bytes (at most 16)
};

// A frame, or a piece of one, the receive side hands out: its bytes, the
// end-of-frame flag and the descriptor's status word.
struct ScriptedFrame {
    std::vector<u8> bytes;
    u32 status = 0;
    bool endOfFrame = true;
};

struct RecordingModule {
    // Transmit: every call; a frame sent comes back on the receive queue
    // (as a port in loopback) unless loopBack is off or it is frame number
    // (from 1) of lostFrames.
    std::vector<RecordedSend> sends;
    bool loopBack = true;
    std::set<u32> lostFrames;
    // With the adapter's offload mode 0x2000 a frame comes back as the
    // segments the segmenter cuts it into, less those of droppedSegments
    // (by index from 0); a segmenter that answers false leaves it whole.
    std::function<bool(const u8*, u32, std::vector<std::vector<u8>>*)> segmenter;
    std::set<u32> droppedSegments;
    // Receive: the scripted queue (every receive queue reads it).
    std::deque<ScriptedFrame> received;
    // Ring loads: the ring's size, and the counts asked for.
    u32 ringSize = 64;
    std::vector<u32> loads;
    std::vector<u32> fires;
    // Queues: counts, and the enabled ones (bit q).
    u32 txQueues = 1;
    u32 rxQueues = 1;
    u32 enabledTx = 1;
    u32 enabledRx = 1;
    // VLAN identifiers the filter table has enabled; SAs in use.
    std::set<u32> vlansEnabled;
    u32 saCount = 0;

    void Reset() { *this = RecordingModule(); }
    void Install(OXA_ADAPTER_HANDLE handle);
};

inline RecordingModule& Recorder() {
    static RecordingModule module;
    return module;
}

namespace recording {

const OXA_STATUS kNothingWaiting = 0xC86A2014u;  // "Resource is unavailable"

inline void Sent(OXA_ADAPTER_HANDLE handle, u32 queue, const void* data, u32 length, u32* flags) {
    RecordingModule& r = Recorder();
    const u8* bytes = static_cast<const u8*>(data);
    r.sends.push_back(
        {queue, length, flags != NULL ? *flags : 0, std::vector<u8>(bytes, bytes + (length < 16 ? length : 16))});
    const u32 number = static_cast<u32>(r.sends.size());
    if (!r.loopBack || r.lostFrames.count(number) != 0) {
        return;
    }
    std::vector<std::vector<u8>> segments;
    if ((OxaGetOffloadMode(handle) & 0x2000u) != 0 && r.segmenter && r.segmenter(bytes, length, &segments)) {
        for (u32 i = 0; i < segments.size(); i++) {
            if (r.droppedSegments.count(i) == 0) {
                r.received.push_back({segments[i], 0, true});
            }
        }
        return;
    }
    r.received.push_back({std::vector<u8>(bytes, bytes + length), 0, true});
}
inline OXA_STATUS Transmit(OXA_ADAPTER_HANDLE h, u32 queue, const void* data, u32 length, u32* flags) {
    Sent(h, queue, data, length, flags);
    return OXA_SUCCESS;
}
inline OXA_STATUS TransmitAndConfirm(OXA_ADAPTER_HANDLE h, u32 queue, const void* data, u32 length, u32, u32* flags) {
    Sent(h, queue, data, length, flags);
    return OXA_SUCCESS;
}
inline OXA_STATUS Take(void* buffer, u32* length, u32* status, u32* endOfFrame) {
    RecordingModule& r = Recorder();
    if (r.received.empty()) {
        return kNothingWaiting;
    }
    const ScriptedFrame f = r.received.front();
    r.received.pop_front();
    const u32 n = static_cast<u32>(f.bytes.size()) < *length ? static_cast<u32>(f.bytes.size()) : *length;
    if (n != 0) {
        memcpy(buffer, f.bytes.data(), n);
    }
    *length = n;
    if (status != NULL) {
        *status = f.status;
    }
    if (endOfFrame != NULL) {
        *endOfFrame = f.endOfFrame ? 1 : 0;
    }
    return OXA_SUCCESS;
}
inline OXA_STATUS Receive(OXA_ADAPTER_HANDLE, u32, void* buffer, u32* length, u32* status) {
    return Take(buffer, length, status, NULL);
}
inline OXA_STATUS ReceiveWithDescriptor(OXA_ADAPTER_HANDLE, u32, void* buffer, u32* length, u32* endOfFrame, void*) {
    return Take(buffer, length, NULL, endOfFrame);
}
inline OXA_STATUS Waiting(OXA_ADAPTER_HANDLE, u32, u32* count) {
    *count = static_cast<u32>(Recorder().received.size());
    return OXA_SUCCESS;
}
inline OXA_STATUS Ring(OXA_ADAPTER_HANDLE, u32* count) {
    *count = Recorder().ringSize;
    return OXA_SUCCESS;
}
inline OXA_STATUS Load(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32, u32* count) {
    Recorder().loads.push_back(*count);
    return OXA_SUCCESS;
}
// The ring fires at most its size less one descriptor.
inline OXA_STATUS Fire(OXA_ADAPTER_HANDLE, u32, const void*, u32, u32, u32* count) {
    RecordingModule& r = Recorder();
    r.fires.push_back(*count);
    if (*count > r.ringSize - 1) {
        *count = r.ringSize - 1;
    }
    return OXA_SUCCESS;
}
inline u32 TxQueues(OXA_ADAPTER_HANDLE) {
    return Recorder().txQueues;
}
inline u32 RxQueues(OXA_ADAPTER_HANDLE) {
    return Recorder().rxQueues;
}
inline BOOLEAN QueueEnabled(OXA_ADAPTER_HANDLE, u32 queue, u8 transmit) {
    const u32 mask = transmit != 0 ? Recorder().enabledTx : Recorder().enabledRx;
    return queue < 32 && (mask >> queue & 1u) != 0 ? TRUE : FALSE;
}
inline BOOLEAN VlanEnabled(OXA_ADAPTER_HANDLE, u32 id) {
    return Recorder().vlansEnabled.count(id) != 0 ? TRUE : FALSE;
}
inline u32 SaCount(OXA_ADAPTER_HANDLE) {
    return Recorder().saCount;
}

}  // namespace recording

inline void RecordingModule::Install(OXA_ADAPTER_HANDLE handle) {
    auto& f = handle->Functions;
    f.TransmitDataOnQueue = recording::Transmit;
    f.TransmitDataOnQueueAndConfirm = recording::TransmitAndConfirm;
    f.ReceiveDataOnQueue = recording::Receive;
    f.ReceiveDataAndDescriptorOnQueue = recording::ReceiveWithDescriptor;
    f.GetReceiveResourceCountOnQueue = recording::Waiting;
    f.GetTxResourceAllocationAmount = recording::Ring;
    f.LoadPackets = recording::Load;
    f.TransmitPackets = recording::Fire;
    f.GetTxQueueCount = recording::TxQueues;
    f.GetRxQueueCount = recording::RxQueues;
    f.IsQueueEnabled = recording::QueueEnabled;
    f.IsVlanIdEnabled = recording::VlanEnabled;
    f.GetUsedIpSecSaCount = recording::SaCount;
}

}  // namespace oxatest
