// The descriptor ring engine the controller models share: the transmit
// walk from head to tail, frame assembly, the done bits and the head
// write-back, where a frame goes (back to the port, down a cable, out on
// the wire), the receive filter, the copy into the receive buffers with its
// write-back, the missed-frame and traffic counters and the per-frame trace
// lines. A model describes its registers in a RingLayout (where the queue
// blocks are, their enable bit, the receive filter's bits and address
// table, the counters frames feed) and answers what only it knows through
// a RingPort (is the unit on, where does a frame go, how big are the
// receive buffers, the timestamps and interrupt causes a frame raises).
//
// The descriptor formats are the ones the PCI Express controllers share:
//   - transmit, legacy (D2 bit 29 clear): buffer D0-D1, length D2[15:0],
//     end of packet D2 bit 24, report status bit 27, VLAN insert bit 30
//     with the tag in D3[31:16]; extended or advanced (D2 bit 29 set): the
//     kind in D2[23:20], 0 and 2 context (taken without data), 1 and 3
//     data with the length and command bits where legacy has them. Report
//     status writes the done bit (D3 bit 0) back.
//   - receive, read format: buffer D0-D1; written back legacy (length
//     D2[15:0], status D3[7:0] with done bit 0 and end of packet bit 1,
//     errors D3[15:8]) or advanced (D0 packet information, D1 hash 0,
//     status D2[7:0] with the same bits, errors D2[31:24], length D3[15:0]).
// The receive checks a port asks for (RingRxChecks) show in the write-back:
// legacy status bit 3 a stripped VLAN tag (its control field in D3[31:16]),
// bit 6 the IPv4 header checksum examined, error bit 6 (D3 bit 14) found
// wrong; advanced status D2 bit 3 the stripped tag (D3[31:16]), bit 5 the
// layer-4 checksum examined, bit 6 the IPv4 one, D2 bit 29 the layer-4 one
// wrong, bit 30 the IPv4 one, and D0 bit 10 an SCTP packet.
// With `complemented` (a revision of a controller that inverts its
// descriptor bus) every descriptor word is read complemented and every
// word written back is written complemented; buffers and the head
// write-back word are plain.
#pragma once

#include "access/src/oxatypes.h"
#include "simhost/simhost.h"

#include <functional>
#include <string>
#include <vector>

namespace simhost {
namespace models {

// Host memory as the function masters it, its interrupt line and where its
// trace lines go. A read or write that returns false moved nothing (bus
// mastering off, or not host memory).
struct RingBus {
    std::function<bool(u64, void*, u32)> read;
    std::function<bool(u64, const void*, u32)> write;
    std::function<void()> interrupt;
    std::function<void(const std::string&)> trace;
    // Moves the host's virtual clock on by a frame's time on the medium
    // (nanoseconds); unset, or a host without wire time: frames take none.
    std::function<void(u64)> elapse;
    // A frame reaches the port's own receive side ns later (through the
    // host's event list); unset: at once.
    std::function<void(u64, const std::vector<u8>&)> later;
    // A cable at the port: carries a frame to the port at its other end
    // (false: it did not get there). Unset: no cable, a frame the port
    // sends to the wire is gone.
    std::function<bool(const std::vector<u8>&)> cable;
    // The same cable, for a frame that takes ns longer on its way: the far
    // end gets it through the host's event list (false: this end has no
    // link). Unset: a delayed frame crosses at once.
    std::function<bool(u64, const std::vector<u8>&)> cableLater;
};

// The per-frame faults of a port (host.json "frame_faults", knobs.h's
// SIMHOST_FRAME_FAULTS) as its model keeps them in the host's shared
// state: fixed-width, the same in 32- and 64-bit processes. frames counts
// the frames the port sent since the rows were set.
constexpr u32 kRingFrameFaultRows = 8;
enum RingFaultKind : u32 {
    kRingFaultNone = 0,
#define SIMHOST_FRAME_FAULT_KIND(kind, name, meaning) kRingFault##kind,
    SIMHOST_FRAME_FAULTS(SIMHOST_FRAME_FAULT_KIND)
#undef SIMHOST_FRAME_FAULT_KIND
};
struct RingFrameFault {
    u32 kind;
    u32 frame;
    u32 every;
    u32 offset;
    u32 mask;
    u32 count;
    u32 delayMs;
};
struct RingFrameFaults {
    u32 rows;
    u32 frames;
    RingFrameFault row[kRingFrameFaultRows];
};
static_assert(sizeof(RingFrameFaults) == 8 + 28 * kRingFrameFaultRows, "frame faults: one layout in both builds");
// The rows of a host's setup; false when a row names no fault of the table
// or there are more than kRingFrameFaultRows.
bool RingFrameFaultsOf(const std::vector<FrameFaultSpec>& rows, RingFrameFaults* out);
// The foreign station that foreign_before and replace frames go to.
constexpr u8 kRingForeignStation[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// The scripted peer of a port (host.json "peer") as its model keeps it:
// what reached it and what it sent back. Fixed-width, in the host's shared
// state.
struct RingPeerState {
    u32 heard;     // frames that reached it
    u32 unicast;   // of them, to its own address
    u32 echoes;    // echoes it sent (a lost one too)
    u32 commands;  // command frames among them
    // The modes that act on the clock.
    u32 counted;      // bit-error-rate receivers: frames counted
    u32 sent;         // frames of its own sent
    u32 lastCommand;  // the last command frame's number
    u32 linkUp;       // the port's link as the last tick found it
    u32 generation;   // ticks of an older chain are stale
    u32 toSend;       // transmitters: test frames still to send
    u32 stopPending;  // smart transmitter: command 3 follows the test frames
    u32 counting;     // smart receiver: counting (from its command 5 to command 3)
    u32 waiting;      // smart receiver: no test frame came since its command 5
    u32 kick;         // a frame it heard wants a tick at once (a new chain)
    u32 armed;        // its next frame is due in dueUs
    u32 dueUs;        // virtual microseconds to its next frame
    u32 lastWaitUs;   // the wait its last tick asked for
    u32 pad;
};
static_assert(sizeof(RingPeerState) == 72, "ring peer state: one layout in both builds");
// The peer's own address.
constexpr u8 kRingPeerStation[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
// A frame reaching the peer: counted, and for a responder its echo; true
// when *echo is to go back to the port. A frame that starts the smart
// transmitter sets state.kick: the model then starts a new chain of ticks,
// the first a gap later (RingPeerGapNs).
bool RingPeerHears(const PeerSpec& setup, RingPeerState& state, const std::vector<u8>& frame, std::vector<u8>* echo);
// The peer's modes that act on the virtual clock: the model gives such a
// peer ticks through the host's event list, the first when the host is
// made.
bool RingPeerTimed(const PeerSpec& setup);
// One tick: the frames the peer sends to the port now (the port's link
// up), and the virtual nanoseconds to its next tick (0: none).
u64 RingPeerTick(const PeerSpec& setup, RingPeerState& state, bool linkUp, std::vector<std::vector<u8>>* frames);
u64 RingPeerGapNs(const PeerSpec& setup);
// The counts as the host's API gives them.
PeerCounts RingPeerCountsOf(const RingPeerState& state);

// Queues first to first + queues - 1 have their register blocks at
// base + stride * (q - first). A range of 0 queues ends the list.
struct RingQueueRange {
    u32 first;
    u32 queues;
    u32 base;
    u32 stride;
};
constexpr u32 kRingRanges = 3;

// Receive-address entries first to first + entries - 1: low word at
// base + 8 * (n - first), high word (bytes 4-5, valid bit) 4 above.
struct RingAddressRange {
    u32 first;
    u32 entries;
    u32 base;
};

// A per-queue counter: queues 0 to queues - 1 at base + stride * q.
struct RingQueueCounter {
    u32 base;
    u32 stride;
    u32 queues;
};

// The counters frames feed; 0: the model has no such counter. Octet
// counters name the low register of a low/high pair (the carry goes 4
// above).
struct RingCounters {
    u32 txTotal;
    u32 txGood;
    u32 txOctets[2];
    u32 txMulticast;
    u32 txBroadcast;
    u32 txBuckets;  // six: 64, 65-127, 128-255, 256-511, 512-1023, 1024 and more
    u32 rxTotal;
    u32 rxGood;
    u32 rxOctets[2];
    u32 rxBroadcast;
    u32 rxMulticast;
    u32 rxBuckets;
    u32 missed;
    u32 crcErrors;
    RingQueueCounter txQueuePackets;
    RingQueueCounter txQueueOctets;
    RingQueueCounter rxQueuePackets;
    RingQueueCounter rxQueueOctets;
};

struct RingLayout {
    RingQueueRange tx[kRingRanges];
    RingQueueRange rx[kRingRanges];
    // Inside a queue's block.
    u32 baseLow;
    u32 baseHigh;
    u32 length;  // the ring's length in bytes
    u32 head;
    u32 tail;
    u32 control;
    u32 queueEnable;   // the control register's enable bit, both directions; 0: the port decides
                       // (RingPort::TransmitRuns, ReceiveRuns)
    u32 writeBackLow;  // transmit: head write-back address, bit 0 the enable; 0: none
    u32 writeBackHigh;
    // The receive filter: the register holding the promiscuous and
    // broadcast bits, and the receive-address table.
    u32 filterControl;
    u32 unicastPromiscuous;
    u32 multicastPromiscuous;
    u32 broadcastAccept;
    RingAddressRange addresses[2];
    u32 addressValid;
    // The trace shows VLAN insertion asked by advanced descriptors too
    // (else only by legacy ones).
    bool advancedVlan;
    RingCounters counters;
};
// The block offsets both families use, and no queue, filter or counter yet.
RingLayout RingLayoutDefaults();

// Where a frame the transmit engine sent goes.
enum class RingRoute { Wire, Loopback, Cable };

// What raised an interrupt cause.
enum class RingCause { TransmitDone, Received, Missed };

// A frame sent, as the engine took it from the ring.
struct RingSent {
    u32 queue;
    u32 descriptors;  // taken for it, context descriptors too
    u32 firstD2;      // the first data descriptor's command and status words
    u32 firstD3;
    // The last context descriptor taken for the frame (all 0: none): the
    // header lengths and kinds its offloads act on.
    u32 context[4];
};

// What a frame's descriptors ask the transmit engine to do to its bytes,
// as the port reads its own descriptor layout; offsets count from the
// frame's first byte, as the frame is before any tag is inserted.
//   - IPv4 header checksum: over ipStart to ipEnd (inclusive) with the
//     field at ipOffset taken as 0, stored at the field.
//   - Layer-4 checksum: the one's-complement sum from l4Start to l4End
//     (0: the end of the frame), the field at l4Offset included as it
//     stands (the pseudo-header sum the sender left there), complemented
//     and stored; a UDP result of 0 goes out as 0xFFFF. SCTP: the CRC32c
//     over l4Start to the end with the field (4 bytes) taken as 0, stored
//     least significant byte first.
//   - Segmentation: the first headerLength bytes are copied to each
//     segment of at most mss payload bytes; IPv4 total length and
//     identification + i (its checksum recomputed) or the IPv6 payload
//     length, TCP sequence + i x mss, FIN and PSH only on the last one, a
//     complete TCP checksum each.
//   - VLAN: a tag of tpid and tag 4 bytes after the source address.
struct RingTxOffload {
    bool ipChecksum;
    u32 ipStart;
    u32 ipOffset;
    u32 ipEnd;
    bool l4Checksum;
    u32 l4Start;
    u32 l4Offset;
    u32 l4End;
    bool udp;
    bool sctp;
    bool segment;
    u32 headerLength;
    u32 mss;
    bool vlan;
    u16 tpid;
    u16 tag;
};

// What the receive side checks on a frame, as the port's registers say.
struct RingRxChecks {
    bool ipv4;      // the IPv4 header checksum
    bool sctpType;  // the advanced write-back names SCTP packets (D0 bit 10)
    bool sctp;      // the SCTP CRC32c (advanced write-back only)
    bool strip;     // a tag of tpid is taken out of the frame
    u16 tpid;       // the VLAN EtherType tags are known by
    bool lies;      // a fault: every checksum is reported good
};

// The frames a transmit offload makes of one frame (several when it is
// segmented); "" or what was done, for the trace.
std::vector<std::vector<u8>> RingApplyTxOffload(const RingTxOffload& offload, const std::vector<u8>& frame,
                                                std::string* done);
// The receive checks on a frame that arrived: the write-back bits they
// give (or-ed into D0-D3 of the frame's last descriptor, in the advanced or
// the legacy layout) and the frame as it is stored, its tag taken out when
// the port strips tags.
std::vector<u8> RingReceiveOffload(const RingRxChecks& checks, bool advanced, const std::vector<u8>& arrived,
                                   u32 findings[4]);
// The CRC32c (Castagnoli) of bytes, as SCTP carries it.
u32 RingCrc32c(const u8* bytes, size_t length);

// The receive buffers of a queue.
struct RingBuffers {
    u32 bytes;      // of each descriptor's buffer
    bool advanced;  // advanced write-back, else legacy
};

// What the engine asks of the model of the port.
class RingPort {
public:
    virtual ~RingPort() = default;
    // The register file (the counters are plain adds to it).
    virtual u32& Reg(u32 offset) = 0;
    // The transmit engine of queue q takes descriptors now (unit and queue
    // enabled, not stalled). With a layout queueEnable the engine checks
    // the queue's bit itself first.
    virtual bool TransmitRuns(u32 queue) = 0;
    virtual RingRoute Route() = 0;
    // A frame leaving by cable: the function at the other end takes it.
    // False: no cable, and the frame is lost on the wire.
    virtual bool ToCable(const std::vector<u8>& frame) {
        (void)frame;
        return false;
    }
    // The receive queue a frame goes to, and the advanced write-back's
    // packet information word for it.
    virtual u32 ReceiveQueue(const std::vector<u8>& frame, u32* packetInfo) {
        (void)frame;
        *packetInfo = 0;
        return 0;
    }
    // The receive unit and queue q take frames (with a layout queueEnable
    // the engine checks the queue's bit itself first).
    virtual bool ReceiveRuns(u32 queue) = 0;
    // A filter of the model's own past the address filter: the trace's
    // reason for dropping the frame, nullptr to keep it.
    virtual const char* Filtered(const std::vector<u8>& frame) {
        (void)frame;
        return nullptr;
    }
    // The frame arrives bad (a fault knob): counted, and kept only when
    // *deliver says the port stores bad frames.
    virtual bool ArrivesBad(bool* deliver) {
        *deliver = false;
        return false;
    }
    virtual RingBuffers Buffers(u32 queue) = 0;
    // After a frame was sent (before it is routed) and after one was
    // received: the timestamps it latches.
    virtual void Sent(const std::vector<u8>& frame, const RingSent& sent) {
        (void)frame;
        (void)sent;
    }
    // The offloads a frame's descriptors ask for, done on its bytes before
    // it is sent (checksums inserted).
    virtual void Offload(std::vector<u8>& frame, const RingSent& sent) {
        (void)frame;
        (void)sent;
    }
    // The offloads the port's own descriptor layout asks of the shared
    // engine for a frame (false: none, the frame goes as it is).
    virtual bool TransmitOffloads(const RingSent& sent, RingTxOffload* offload) {
        (void)sent;
        (void)offload;
        return false;
    }
    // The checks the receive side runs on frames for queue q (none by
    // default).
    virtual RingRxChecks ReceiveChecks(u32 queue) {
        (void)queue;
        return RingRxChecks{false, false, false, false, 0, false};
    }
    virtual void Received(const std::vector<u8>& frame, u32 queue) {
        (void)frame;
        (void)queue;
    }
    virtual void Cause(RingCause cause) { (void)cause; }
    virtual void Count(u32 offset, u32 events) { Reg(offset) += events; }
    // The port's per-frame faults; nullptr: it has none.
    virtual RingFrameFaults* FrameFaults() { return nullptr; }
    // The link's speed in Mb/s, for the frames' time on the medium; 0: no
    // link speed to go by.
    virtual u32 WireMbps() { return 0; }
};

constexpr u32 kRingNoBlock = 0xFFFFFFFFu;

class RingEngine {
public:
    // bus nullptr: the engines stay idle.
    RingEngine(const RingLayout& layout, RingPort& port, const RingBus* bus, bool complemented = false)
        : layout_(layout), port_(port), bus_(bus), complemented_(complemented) {}

    // The register block of a queue; kRingNoBlock: no such queue.
    u32 TransmitBlock(u32 queue) const;
    u32 ReceiveBlock(u32 queue) const;
    // The offset is a transmit queue's tail register.
    static bool IsTransmitTail(const RingLayout& layout, u32 offset, u32* queue);
    // A tail write: take the queued frames of transmit queue q.
    void Transmit(u32 queue);
    // A frame reaching the port's receive side (loopback, a cable, a test):
    // filter, buffers, write-back, counters. True: it was delivered.
    bool Receive(const std::vector<u8>& frame);
    // The receive filter's address check alone.
    bool Accepts(const std::vector<u8>& frame);

private:
    void Trace(const std::string& line);
    bool ReadDescriptor(u64 address, u32 d[4]);
    bool WriteDescriptor(u64 address, const u32* words, u32 count);
    void Bump(u32 offset, u32 events);
    void Count64(u32 low, u64 value);
    void CountQueue(const RingQueueCounter& counter, u32 queue, u32 value);
    struct Traffic;
    void CountTraffic(const Traffic& traffic, const std::vector<u8>& frame, u32 queue);
    void Send(const std::vector<u8>& frame, const RingSent& sent);
    bool Deliver(const std::vector<u8>& frame, bool crcError);
    bool ToCable(const std::vector<u8>& frame);

    const RingLayout& layout_;
    RingPort& port_;
    const RingBus* bus_;
    bool complemented_;
};

// The size bucket (0-5) of a frame's length, and its destination kind.
u32 RingBucket(u32 length);
bool RingIsBroadcast(const std::vector<u8>& frame);
bool RingIsMulticast(const std::vector<u8>& frame);

}  // namespace models
}  // namespace simhost
