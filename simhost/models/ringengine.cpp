// The shared descriptor ring engine (see ringengine.h).
#include "simhost/models/ringengine.h"

#include <algorithm>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace simhost {
namespace models {

namespace {

constexpr u32 kTxdEop = 0x01000000;
constexpr u32 kTxdReportStatus = 0x08000000;
constexpr u32 kTxdExtended = 0x20000000;
constexpr u32 kTxdVlan = 0x40000000;
constexpr u32 kDescriptorDone = 0x1;
constexpr u32 kRxEndOfPacket = 0x2;
constexpr u32 kRxCrcError = 0x01;

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

u32 Block(const RingQueueRange* ranges, u32 queue) {
    for (u32 i = 0; i < kRingRanges && ranges[i].queues != 0; ++i) {
        const RingQueueRange& r = ranges[i];
        if (queue >= r.first && queue - r.first < r.queues) {
            return r.base + r.stride * (queue - r.first);
        }
    }
    return kRingNoBlock;
}

// A data descriptor carries bytes; context descriptors (extended kinds 0
// and 2) only set up offloads.
bool IsContext(u32 d2) {
    const u32 kind = (d2 >> 20) & 0xF;
    return (d2 & kTxdExtended) != 0 && (kind == 0 || kind == 2);
}

u64 Address(u32 low, u32 high) {
    return static_cast<u64>(low) | (static_cast<u64>(high) << 32);
}

}  // namespace

RingLayout RingLayoutDefaults() {
    RingLayout layout;
    memset(&layout, 0, sizeof(layout));
    layout.baseLow = 0x00;
    layout.baseHigh = 0x04;
    layout.length = 0x08;
    layout.head = 0x10;
    layout.tail = 0x18;
    layout.control = 0x28;
    layout.writeBackLow = 0x38;
    layout.writeBackHigh = 0x3C;
    layout.addressValid = 0x80000000u;
    return layout;
}

u32 RingBucket(u32 length) {
    if (length <= 64) {
        return 0;
    }
    if (length < 128) {
        return 1;
    }
    if (length < 256) {
        return 2;
    }
    if (length < 512) {
        return 3;
    }
    return length < 1024 ? 4 : 5;
}

bool RingIsBroadcast(const std::vector<u8>& frame) {
    if (frame.size() < 6) {
        return false;
    }
    for (u32 i = 0; i < 6; ++i) {
        if (frame[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

bool RingIsMulticast(const std::vector<u8>& frame) {
    return frame.size() >= 6 && (frame[0] & 1) != 0 && !RingIsBroadcast(frame);
}

u32 RingEngine::TransmitBlock(u32 queue) const {
    return Block(layout_.tx, queue);
}

u32 RingEngine::ReceiveBlock(u32 queue) const {
    return Block(layout_.rx, queue);
}

bool RingEngine::IsTransmitTail(const RingLayout& layout, u32 offset, u32* queue) {
    for (u32 i = 0; i < kRingRanges && layout.tx[i].queues != 0; ++i) {
        const RingQueueRange& r = layout.tx[i];
        if (offset < r.base + layout.tail) {
            continue;
        }
        const u32 from = offset - r.base - layout.tail;
        if (from % r.stride == 0 && from / r.stride < r.queues) {
            *queue = r.first + from / r.stride;
            return true;
        }
    }
    return false;
}

void RingEngine::Trace(const std::string& line) {
    if (bus_ != nullptr && bus_->trace) {
        bus_->trace(line);
    }
}

bool RingEngine::ReadDescriptor(u64 address, u32 d[4]) {
    if (!bus_->read(address, d, 16)) {
        return false;
    }
    if (complemented_) {
        for (u32 i = 0; i < 4; ++i) {
            d[i] = ~d[i];
        }
    }
    return true;
}

bool RingEngine::WriteDescriptor(u64 address, const u32* words, u32 count) {
    u32 stored[4];
    for (u32 i = 0; i < count; ++i) {
        stored[i] = complemented_ ? ~words[i] : words[i];
    }
    return bus_->write(address, stored, 4 * count);
}

void RingEngine::Bump(u32 offset, u32 events) {
    if (offset != 0) {
        port_.Count(offset, events);
    }
}

// A low/high counter pair: the carry goes into the high register.
void RingEngine::Count64(u32 low, u64 value) {
    if (low == 0) {
        return;
    }
    const u64 sum = static_cast<u64>(port_.Reg(low)) + value;
    const u32 carry = static_cast<u32>(sum >> 32);
    port_.Count(low, static_cast<u32>(value));
    if (carry != 0) {
        port_.Count(low + 4, carry);
    }
}

void RingEngine::CountQueue(const RingQueueCounter& counter, u32 queue, u32 value) {
    if (queue < counter.queues) {
        Bump(counter.base + counter.stride * queue, value);
    }
}

void RingEngine::Transmit(u32 queue) {
    const u32 block = TransmitBlock(queue);
    if (bus_ == nullptr || block == kRingNoBlock) {
        return;
    }
    if (layout_.queueEnable != 0 && (port_.Reg(block + layout_.control) & layout_.queueEnable) == 0) {
        return;
    }
    if (!port_.TransmitRuns(queue)) {
        return;
    }
    const u64 base = Address(port_.Reg(block + layout_.baseLow), port_.Reg(block + layout_.baseHigh));
    const u32 count = port_.Reg(block + layout_.length) / 16;
    u32& head = port_.Reg(block + layout_.head);
    const u32 tail = port_.Reg(block + layout_.tail);
    if (count == 0 || tail >= count || head >= count) {
        return;
    }
    bool reported = false;
    while (head != tail) {
        // One frame: the descriptors up to the one with end of packet, all
        // of them queued already.
        u32 end = head;
        bool complete = false;
        u32 d[4];
        while (end != tail) {
            if (!ReadDescriptor(base + 16ull * end, d)) {
                Trace(Line("dma tx queue=%u descriptor=%u refused", queue, end));
                return;
            }
            end = (end + 1) % count;
            if (!IsContext(d[2]) && (d[2] & kTxdEop) != 0) {
                complete = true;
                break;
            }
        }
        if (!complete) {
            break;
        }
        std::vector<u8> frame;
        RingSent sent = {queue, 0, 0, 0, {0, 0, 0, 0}};
        bool first = true;
        while (head != end) {
            ReadDescriptor(base + 16ull * head, d);
            if (IsContext(d[2])) {
                memcpy(sent.context, d, sizeof(sent.context));
            } else {
                if (first) {
                    sent.firstD2 = d[2];
                    sent.firstD3 = d[3];
                    first = false;
                }
                const u32 length = d[2] & 0xFFFF;
                const u64 buffer = Address(d[0], d[1]);
                const size_t at = frame.size();
                frame.resize(at + length);
                if (length != 0 && !bus_->read(buffer, frame.data() + at, length)) {
                    Trace(Line("dma tx queue=%u buffer=0x%llx length=%u refused", queue,
                               static_cast<unsigned long long>(buffer), length));
                    frame.resize(at);
                }
            }
            if ((d[2] & kTxdReportStatus) != 0) {
                d[3] |= kDescriptorDone;
                WriteDescriptor(base + 16ull * head + 12, &d[3], 1);
                reported = true;
            }
            head = (head + 1) % count;
            ++sent.descriptors;
        }
        port_.Offload(frame, sent);
        RingTxOffload offload{};
        if (port_.TransmitOffloads(sent, &offload)) {
            std::string done;
            const std::vector<std::vector<u8>> pieces = RingApplyTxOffload(offload, frame, &done);
            if (!done.empty()) {
                Trace(Line("tx offload queue=%u%s", queue, done.c_str()));
            }
            for (const std::vector<u8>& piece : pieces) {
                Send(piece, sent);
            }
        } else {
            Send(frame, sent);
        }
    }
    if (layout_.writeBackLow != 0) {
        const u32 writeBack = port_.Reg(block + layout_.writeBackLow);
        if ((writeBack & 1) != 0) {
            const u64 address = Address(writeBack & ~3u, port_.Reg(block + layout_.writeBackHigh));
            if (!bus_->write(address, &head, 4)) {
                Trace(Line("dma tx queue=%u head write-back refused", queue));
            }
        }
    }
    if (reported) {
        port_.Cause(RingCause::TransmitDone);
    }
}

// The counters of one direction.
struct RingEngine::Traffic {
    u32 total;
    u32 good;
    const u32* octets;  // two
    u32 broadcast;
    u32 multicast;
    u32 buckets;
    RingQueueCounter queuePackets;
    RingQueueCounter queueOctets;
};

void RingEngine::CountTraffic(const Traffic& t, const std::vector<u8>& frame, u32 queue) {
    const u32 length = static_cast<u32>(frame.size());
    Bump(t.total, 1);
    Bump(t.good, 1);
    Count64(t.octets[0], length);
    Count64(t.octets[1], length);
    if (RingIsBroadcast(frame)) {
        Bump(t.broadcast, 1);
    } else if (RingIsMulticast(frame)) {
        Bump(t.multicast, 1);
    }
    if (t.buckets != 0) {
        Bump(t.buckets + 4 * RingBucket(length), 1);
    }
    CountQueue(t.queuePackets, queue, 1);
    CountQueue(t.queueOctets, queue, length);
}

namespace {

// What the port's frame faults do to one frame it sends.
struct FrameFate {
    bool lost = false;
    bool crcError = false;
    bool replaced = false;
    u32 foreignBefore = 0;
    u64 delayNs = 0;
    std::string trace;  // " frame=N" and what was done, for the frame's line
};

bool Names(const RingFrameFault& row, u32 number) {
    return row.every != 0 ? number % row.every == 0 : row.frame == number;
}

FrameFate ApplyFrameFaults(RingFrameFaults* faults, std::vector<u8>& frame) {
    FrameFate fate;
    if (faults == nullptr || faults->rows == 0) {
        return fate;
    }
    const u32 number = ++faults->frames;
    fate.trace = Line(" frame=%u", number);
    for (u32 i = 0; i < faults->rows && i < kRingFrameFaultRows; ++i) {
        const RingFrameFault& row = faults->row[i];
        if (!Names(row, number)) {
            continue;
        }
        switch (row.kind) {
        case kRingFaultDrop:
            fate.lost = true;
            fate.trace += " fault=drop";
            break;
        case kRingFaultCorrupt:
            if (row.offset < frame.size()) {
                frame[row.offset] ^= static_cast<u8>(row.mask);
                fate.trace += Line(" fault=corrupt offset=%u mask=0x%02X", row.offset, row.mask & 0xFF);
            }
            break;
        case kRingFaultCrcError:
            fate.crcError = true;
            fate.trace += " fault=crc_error";
            break;
        case kRingFaultForeignBefore:
            fate.foreignBefore += row.count;
            fate.trace += Line(" fault=foreign_before count=%u", row.count);
            break;
        case kRingFaultReplace:
            fate.replaced = true;
            fate.trace += " fault=replace";
            break;
        case kRingFaultDelay:
            fate.delayNs = static_cast<u64>(row.delayMs) * 1000000u;
            fate.trace += Line(" fault=delay ms=%u", row.delayMs);
            break;
        default:
            break;
        }
    }
    return fate;
}

// A frame of another station: the frame sent, to the foreign address.
std::vector<u8> ForeignFrame(const std::vector<u8>& frame) {
    std::vector<u8> foreign(frame);
    if (foreign.size() < 60) {
        foreign.resize(60);
    }
    memcpy(foreign.data(), kRingForeignStation, 6);
    return foreign;
}

// The time a frame takes on the medium: preamble, the frame padded to 60
// bytes, its frame check sequence and the gap after it.
u64 WireNs(u32 length, u32 mbps) {
    const u64 bytes = 8u + (length < 60 ? 60u : length) + 4u + 12u;
    return bytes * 8u * 1000u / mbps;
}

}  // namespace

bool RingFrameFaultsOf(const std::vector<FrameFaultSpec>& rows, RingFrameFaults* out) {
    memset(out, 0, sizeof(*out));
    if (rows.size() > kRingFrameFaultRows) {
        return false;
    }
    static const char* const kNames[] = {
#define SIMHOST_FRAME_FAULT_NAME(kind, name, meaning) name,
        SIMHOST_FRAME_FAULTS(SIMHOST_FRAME_FAULT_NAME)
#undef SIMHOST_FRAME_FAULT_NAME
    };
    for (const FrameFaultSpec& given : rows) {
        RingFrameFault& row = out->row[out->rows];
        for (u32 k = 0; k < sizeof(kNames) / sizeof(kNames[0]); ++k) {
            if (given.fault == kNames[k]) {
                row.kind = k + 1;
            }
        }
        if (row.kind == kRingFaultNone) {
            return false;
        }
        row.frame = given.frame;
        row.every = given.every;
        row.offset = given.offset;
        row.mask = given.mask;
        row.count = given.count;
        row.delayMs = given.delayMs;
        ++out->rows;
    }
    return true;
}

void RingEngine::Send(const std::vector<u8>& frame, const RingSent& sent) {
    const RingCounters& c = layout_.counters;
    const u32 length = static_cast<u32>(frame.size());
    CountTraffic(
        {c.txTotal, c.txGood, c.txOctets, c.txBroadcast, c.txMulticast, c.txBuckets, c.txQueuePackets, c.txQueueOctets},
        frame, sent.queue);
    port_.Sent(frame, sent);
    if (bus_->elapse) {
        const u32 mbps = port_.WireMbps();
        if (mbps != 0) {
            bus_->elapse(WireNs(length, mbps));
        }
    }
    std::vector<u8> carried(frame);
    const FrameFate fate = ApplyFrameFaults(port_.FrameFaults(), carried);
    RingRoute route = port_.Route();
    if (route == RingRoute::Wire && bus_->cable) {
        route = RingRoute::Cable;
    }
    const bool vlan = (sent.firstD2 & kTxdVlan) != 0 && (layout_.advancedVlan || (sent.firstD2 & kTxdExtended) == 0);
    Trace(Line("tx queue=%u descriptors=%u length=%u d2=0x%08X d3=0x%08X vlan=%s to=%s%s", sent.queue, sent.descriptors,
               length, sent.firstD2, sent.firstD3, vlan ? "insert" : "no",
               route == RingRoute::Loopback ? "loopback"
               : route == RingRoute::Cable  ? "cable"
                                            : "wire",
               fate.trace.c_str()));
    if (route == RingRoute::Wire) {
        return;
    }
    const std::vector<u8> foreign = fate.foreignBefore != 0 || fate.replaced ? ForeignFrame(frame) : frame;
    for (u32 i = 0; i < fate.foreignBefore + (fate.replaced ? 1u : 0u); ++i) {
        if (route == RingRoute::Loopback) {
            Receive(foreign);
        } else {
            ToCable(foreign);
        }
    }
    if (fate.lost || fate.replaced) {
        return;
    }
    if (route == RingRoute::Loopback) {
        if (fate.delayNs != 0 && bus_->later) {
            bus_->later(fate.delayNs, carried);
        } else {
            Deliver(carried, fate.crcError);
        }
    } else {
        // The far end sees the bad frame check sequence as its own receive
        // error: a frame whose sequence failed does not cross a cable whole.
        if (fate.crcError) {
            return;
        }
        if (fate.delayNs != 0 && bus_->cableLater) {
            bus_->cableLater(fate.delayNs, carried);
        } else {
            ToCable(carried);
        }
    }
}

namespace {

constexpr u64 kPeerNsPerUs = 1000ull;
constexpr u64 kPeerNsPerMs = 1000000ull;
// While the port has no link a timed peer looks again this often.
constexpr u64 kPeerLinkPollNs = kPeerNsPerMs;
constexpr u32 kPeerCommandFrameBytes = 100;
constexpr u32 kPeerCommandStart = 5;
constexpr u32 kPeerCommandStop = 3;
constexpr u32 kPeerTestFrameBytes = 100;
constexpr u32 kPeerBridgeFrameBytes = 60;
const u8 kPeerBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const u8 kPeerBridgeGroup[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
const char kPeerCommandSignature[] = "TEVO COMMAND";
const char kPeerDiagnosticSignature[] = "ADAPTER DIAGNOSTIC";

u32 GapUs(const PeerSpec& setup) {
    return setup.gapUs != 0 ? setup.gapUs : 1;
}

void PutBigEndian32(std::vector<u8>& frame, u32 at, u32 value) {
    for (u32 i = 0; i < 4; ++i) {
        frame[at + i] = static_cast<u8>(value >> (24 - 8 * i));
    }
}

std::vector<u8> PeerHeader(const u8* destination, u32 length) {
    std::vector<u8> frame(length, 0);
    std::copy(destination, destination + 6, frame.begin());
    std::copy(kRingPeerStation, kRingPeerStation + 6, frame.begin() + 6);
    return frame;
}

// The command frame: destination, source, u16 100 little-endian, the
// signature, the command little-endian at 26, its data from 30.
std::vector<u8> PeerCommand(u32 command, u64 data) {
    std::vector<u8> frame = PeerHeader(kPeerBroadcast, kPeerCommandFrameBytes);
    frame[12] = static_cast<u8>(kPeerCommandFrameBytes);
    std::copy(kPeerCommandSignature, kPeerCommandSignature + 12, frame.begin() + 14);
    for (u32 i = 0; i < 4; ++i) {
        frame[26 + i] = static_cast<u8>(command >> (8 * i));
    }
    for (u32 i = 0; i < 8; ++i) {
        frame[30 + i] = static_cast<u8>(data >> (8 * i));
    }
    return frame;
}

// A diagnostic frame: EtherType 0x8887, the signature at 18, the length
// less the header at 36, the sequence number at 40, no data CRC, payload
// from 48; header fields in network byte order.
std::vector<u8> PeerDiagnostic(u32 sequence) {
    std::vector<u8> frame = PeerHeader(kPeerBroadcast, kPeerTestFrameBytes);
    frame[12] = 0x88;
    frame[13] = 0x87;
    std::copy(kPeerDiagnosticSignature, kPeerDiagnosticSignature + 18, frame.begin() + 18);
    PutBigEndian32(frame, 36, kPeerTestFrameBytes - 14);
    PutBigEndian32(frame, 40, sequence);
    for (u32 i = 48; i < kPeerTestFrameBytes; ++i) {
        frame[i] = static_cast<u8>(i);
    }
    return frame;
}

// An 802.3 frame: the length of its payload at 12-13.
std::vector<u8> PeerPlainFrame(u32 sequence) {
    std::vector<u8> frame = PeerHeader(kPeerBroadcast, kPeerTestFrameBytes);
    frame[12] = 0;
    frame[13] = static_cast<u8>(kPeerTestFrameBytes - 14);
    PutBigEndian32(frame, 14, sequence);
    for (u32 i = 18; i < kPeerTestFrameBytes; ++i) {
        frame[i] = static_cast<u8>(0xA5 ^ i);
    }
    return frame;
}

// A configuration message of the spanning-tree protocol to the bridge group.
std::vector<u8> PeerBridgeFrame() {
    std::vector<u8> frame = PeerHeader(kPeerBridgeGroup, kPeerBridgeFrameBytes);
    frame[12] = 0;
    frame[13] = 38;    // LLC and the 35-byte message
    frame[14] = 0x42;  // DSAP, SSAP: the spanning tree
    frame[15] = 0x42;
    frame[16] = 0x03;  // unnumbered information
    return frame;
}

bool IsCommand(const std::vector<u8>& frame, u32* command) {
    if (frame.size() < 30 || !std::equal(kPeerCommandSignature, kPeerCommandSignature + 12, frame.begin() + 14)) {
        return false;
    }
    *command = static_cast<u32>(frame[26]) | static_cast<u32>(frame[27]) << 8 | static_cast<u32>(frame[28]) << 16 |
               static_cast<u32>(frame[29]) << 24;
    return true;
}

}  // namespace

bool RingPeerHears(const PeerSpec& setup, RingPeerState& state, const std::vector<u8>& frame, std::vector<u8>* echo) {
    if (frame.size() < 14) {
        return false;
    }
    ++state.heard;
    const bool unicast = std::equal(kRingPeerStation, kRingPeerStation + 6, frame.begin());
    if (unicast) {
        ++state.unicast;
    }
    u32 command = 0;
    const bool isCommand = IsCommand(frame, &command);
    if (isCommand) {
        ++state.commands;
        state.lastCommand = command;
    }
    if (setup.mode == "ber_receiver") {
        ++state.counted;
    } else if (setup.mode == "smart_ber_receiver" && state.counting) {
        // The stop command is counted as the last frame of the run.
        ++state.counted;
        if (isCommand && command == kPeerCommandStop) {
            state.counting = 0;
        } else if (!isCommand) {
            state.waiting = 0;
        }
    } else if (setup.mode == "smart_ber_transmitter" && isCommand && command == kPeerCommandStart &&
               frame.size() >= 38) {
        u64 asked = 0;
        for (u32 i = 0; i < 8; ++i) {
            asked |= static_cast<u64>(frame[30 + i]) << (8 * i);
        }
        // One test frame fewer than asked, the stop command making up the
        // count; for 0, as for 1, the stop command alone.
        const u64 frames = asked == 0 ? 0 : asked - 1;
        state.toSend = frames > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(frames);
        state.stopPending = 1;
        state.kick = 1;
        // The new chain's first tick comes a gap later and sends at once.
        state.armed = 1;
        state.dueUs = GapUs(setup);
        state.lastWaitUs = state.dueUs;
    }
    if (isCommand || setup.mode != "responder" ||
        (unicast && setup.unicastEchoLimit != 0 && state.unicast > setup.unicastEchoLimit)) {
        return false;
    }
    *echo = frame;
    std::copy(frame.begin() + 6, frame.begin() + 12, echo->begin());
    std::copy(kRingPeerStation, kRingPeerStation + 6, echo->begin() + 6);
    return ++state.echoes != setup.dropEcho;
}

bool RingPeerTimed(const PeerSpec& setup) {
    return setup.mode == "smart_ber_receiver" || setup.mode == "ber_transmitter" ||
           setup.mode == "smart_ber_transmitter" || setup.mode == "bridge";
}

u64 RingPeerGapNs(const PeerSpec& setup) {
    return GapUs(setup) * kPeerNsPerUs;
}

namespace {

void Arm(RingPeerState& state, u64 us) {
    state.armed = 1;
    state.dueUs = us == 0 ? 1 : us > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(us);
}

// The link came up: what each mode does then.
void PeerLinkUp(const PeerSpec& setup, RingPeerState& state, std::vector<std::vector<u8>>* frames) {
    state.armed = 0;
    if (setup.mode == "smart_ber_receiver") {
        state.counting = 1;
        state.waiting = 1;
        state.counted = 0;
        frames->push_back(PeerCommand(kPeerCommandStart, setup.count));
        ++state.sent;
        if (setup.resendMs != 0) {
            Arm(state, setup.resendMs * 1000ull);
        }
    } else if (setup.mode == "ber_transmitter") {
        state.toSend = setup.count;
        if (state.toSend != 0) {
            Arm(state, setup.startMs * 1000ull);
        }
    } else if (setup.mode == "bridge") {
        Arm(state, setup.startMs * 1000ull);
    } else if (setup.mode == "smart_ber_transmitter" && (state.toSend != 0 || state.stopPending)) {
        Arm(state, GapUs(setup));
    }
}

// Its next frame is due.
void PeerAct(const PeerSpec& setup, RingPeerState& state, std::vector<std::vector<u8>>* frames) {
    state.armed = 0;
    if (setup.mode == "smart_ber_receiver") {
        if (state.waiting && state.counting) {
            frames->push_back(PeerCommand(kPeerCommandStart, setup.count));
            ++state.sent;
            Arm(state, setup.resendMs * 1000ull);
        }
    } else if (setup.mode == "bridge") {
        frames->push_back(PeerBridgeFrame());
        ++state.sent;
        Arm(state, setup.periodMs * 1000ull);
    } else if (state.toSend != 0) {
        // The transmitters: one frame a gap, the smart one's stop command last.
        --state.toSend;
        ++state.sent;
        frames->push_back(setup.mode == "ber_transmitter" ? PeerPlainFrame(state.sent) : PeerDiagnostic(state.sent));
        if (state.toSend != 0 || state.stopPending) {
            Arm(state, GapUs(setup));
        }
    } else if (state.stopPending) {
        state.stopPending = 0;
        frames->push_back(PeerCommand(kPeerCommandStop, 0));
        ++state.sent;
    }
}

}  // namespace

// The peer looks at the port's link at least every kPeerLinkPollNs, so
// that a link that drops while it waits for its next frame is seen.
u64 RingPeerTick(const PeerSpec& setup, RingPeerState& state, bool linkUp, std::vector<std::vector<u8>>* frames) {
    if (!RingPeerTimed(setup)) {
        return 0;
    }
    if (!linkUp) {
        // A run the link loss cut off starts again at the next link-up.
        state.linkUp = 0;
        state.armed = 0;
        state.lastWaitUs = kPeerLinkPollNs / kPeerNsPerUs;
        return kPeerLinkPollNs;
    }
    if (!state.linkUp) {
        state.linkUp = 1;
        PeerLinkUp(setup, state, frames);
    } else if (state.armed) {
        state.dueUs = state.dueUs > state.lastWaitUs ? state.dueUs - state.lastWaitUs : 0;
        if (state.dueUs == 0) {
            PeerAct(setup, state, frames);
        }
    }
    const u32 pollUs = static_cast<u32>(kPeerLinkPollNs / kPeerNsPerUs);
    state.lastWaitUs = state.armed && state.dueUs < pollUs ? state.dueUs : pollUs;
    return state.lastWaitUs * kPeerNsPerUs;
}

PeerCounts RingPeerCountsOf(const RingPeerState& state) {
    PeerCounts counts;
    counts.heard = state.heard;
    counts.unicast = state.unicast;
    counts.echoes = state.echoes;
    counts.commands = state.commands;
    counts.counted = state.counted;
    counts.sent = state.sent;
    counts.lastCommand = state.lastCommand;
    return counts;
}

bool RingEngine::ToCable(const std::vector<u8>& frame) {
    return bus_->cable ? bus_->cable(frame) : port_.ToCable(frame);
}

bool RingEngine::Accepts(const std::vector<u8>& frame) {
    if (frame.size() < 6) {
        return false;
    }
    const u32 control = port_.Reg(layout_.filterControl);
    if (RingIsBroadcast(frame)) {
        if (control & layout_.broadcastAccept) {
            return true;
        }
    } else if (RingIsMulticast(frame)) {
        if (control & layout_.multicastPromiscuous) {
            return true;
        }
    } else if (control & layout_.unicastPromiscuous) {
        return true;
    }
    for (const RingAddressRange& range : layout_.addresses) {
        for (u32 n = 0; n < range.entries; ++n) {
            const u32 at = range.base + 8 * n;
            const u32 low = port_.Reg(at);
            const u32 high = port_.Reg(at + 4);
            if ((high & layout_.addressValid) == 0) {
                continue;
            }
            const u8 address[6] = {static_cast<u8>(low),       static_cast<u8>(low >> 8), static_cast<u8>(low >> 16),
                                   static_cast<u8>(low >> 24), static_cast<u8>(high),     static_cast<u8>(high >> 8)};
            if (memcmp(address, frame.data(), 6) == 0) {
                return true;
            }
        }
    }
    return false;
}

// ---- Offloads on the frame's bytes ----

namespace {

constexpr u16 kEtherIpv4 = 0x0800;
constexpr u8 kProtocolTcp = 6;
constexpr u8 kProtocolSctp = 132;
constexpr u8 kTcpFin = 0x01;
constexpr u8 kTcpPush = 0x08;

u16 Get16(const std::vector<u8>& f, size_t at) {
    return static_cast<u16>(f[at] << 8 | f[at + 1]);
}

void Put16(std::vector<u8>& f, size_t at, u16 value) {
    f[at] = static_cast<u8>(value >> 8);
    f[at + 1] = static_cast<u8>(value);
}

u32 OnesSum(const u8* bytes, size_t length, u32 sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<u32>(bytes[i]) << 8 | bytes[i + 1];
    }
    if ((length & 1) != 0) {
        sum += static_cast<u32>(bytes[length - 1]) << 8;
    }
    return sum;
}

u16 Folded(u32 sum) {
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<u16>(sum);
}

// The IPv4 header checksum of the header at ip, the field taken as 0.
u16 Ipv4HeaderChecksum(const std::vector<u8>& f, size_t ip, size_t length) {
    std::vector<u8> header(f.begin() + ip, f.begin() + ip + length);
    header[10] = header[11] = 0;
    return static_cast<u16>(~Folded(OnesSum(header.data(), header.size())));
}

// A complete TCP checksum of the segment at l4 behind the IP header at ip
// (IPv4 or IPv6 addresses in the pseudo-header).
u16 TcpChecksum(std::vector<u8>& f, size_t ip, size_t l4) {
    const size_t length = f.size() - l4;
    f[l4 + 16] = f[l4 + 17] = 0;
    const bool v6 = (f[ip] >> 4) == 6;
    u32 sum = v6 ? OnesSum(&f[ip + 8], 32) : OnesSum(&f[ip + 12], 8);
    sum += kProtocolTcp + static_cast<u32>(length);
    return static_cast<u16>(~Folded(OnesSum(&f[l4], length, sum)));
}

void InsertChecksums(const RingTxOffload& o, std::vector<u8>& f, std::string* done) {
    const size_t ipEnd = f.empty() ? 0 : std::min<size_t>(o.ipEnd, f.size() - 1);
    if (o.ipChecksum && ipEnd >= o.ipStart + 11 && o.ipOffset + 1 < f.size()) {
        f[o.ipOffset] = f[o.ipOffset + 1] = 0;
        const u16 sum = static_cast<u16>(~Folded(OnesSum(&f[o.ipStart], ipEnd + 1 - o.ipStart)));
        Put16(f, o.ipOffset, sum);
        *done += Line(" ip=0x%04X", sum);
    }
    if (!o.l4Checksum || o.l4Start >= f.size()) {
        return;
    }
    if (o.sctp) {
        if (o.l4Start + 12 > f.size()) {
            return;
        }
        memset(&f[o.l4Start + 8], 0, 4);
        const u32 crc = RingCrc32c(&f[o.l4Start], f.size() - o.l4Start);
        for (u32 i = 0; i < 4; ++i) {
            f[o.l4Start + 8 + i] = static_cast<u8>(crc >> (8 * i));
        }
        *done += Line(" sctp=0x%08X", crc);
        return;
    }
    const size_t end = o.l4End != 0 && o.l4End < f.size() ? o.l4End + 1 : f.size();
    if (o.l4Offset + 2 > f.size() || end <= o.l4Start) {
        return;
    }
    u16 sum = static_cast<u16>(~Folded(OnesSum(&f[o.l4Start], end - o.l4Start)));
    if (o.udp && sum == 0) {
        sum = 0xFFFF;  // UDP sends a computed 0 as all ones
    }
    Put16(f, o.l4Offset, sum);
    *done += Line(" l4=0x%04X", sum);
}

// The segments of a TCP frame: headers copied, payload cut at mss.
std::vector<std::vector<u8>> Segments(const RingTxOffload& o, const std::vector<u8>& frame, std::string* done) {
    const size_t header = o.headerLength;
    if (o.mss == 0 || header >= frame.size() || o.l4Start + 20 > header || o.ipStart + 20 > o.l4Start) {
        return {frame};
    }
    const size_t payload = frame.size() - header;
    const u32 count = static_cast<u32>((payload + o.mss - 1) / o.mss);
    const bool v4 = (frame[o.ipStart] >> 4) == 4;
    const u32 sequence = static_cast<u32>(Get16(frame, o.l4Start + 4)) << 16 | Get16(frame, o.l4Start + 6);
    const u16 identification = Get16(frame, o.ipStart + 4);
    std::vector<std::vector<u8>> out;
    for (u32 i = 0; i < count; ++i) {
        const size_t from = header + static_cast<size_t>(i) * o.mss;
        const size_t bytes = std::min<size_t>(o.mss, frame.size() - from);
        std::vector<u8> s(frame.begin(), frame.begin() + header);
        s.insert(s.end(), frame.begin() + from, frame.begin() + from + bytes);
        if (v4) {
            Put16(s, o.ipStart + 2, static_cast<u16>(s.size() - o.ipStart));
            Put16(s, o.ipStart + 4, static_cast<u16>(identification + i));
            // The header's own length, when the segment holds all of it.
            const size_t ihl = (s[o.ipStart] & 0xFu) * 4u;
            if (ihl >= 20 && o.ipStart + ihl <= s.size()) {
                Put16(s, o.ipStart + 10, Ipv4HeaderChecksum(s, o.ipStart, ihl));
            }
        } else {
            Put16(s, o.ipStart + 4, static_cast<u16>(s.size() - o.ipStart - 40));
        }
        const u32 seq = sequence + i * o.mss;
        Put16(s, o.l4Start + 4, static_cast<u16>(seq >> 16));
        Put16(s, o.l4Start + 6, static_cast<u16>(seq));
        if (i + 1 != count) {
            s[o.l4Start + 13] &= static_cast<u8>(~(kTcpFin | kTcpPush));
        }
        Put16(s, o.l4Start + 16, TcpChecksum(s, o.ipStart, o.l4Start));
        out.push_back(std::move(s));
    }
    *done += Line(" segments=%u mss=%u", count, o.mss);
    return out;
}

void InsertTag(const RingTxOffload& o, std::vector<u8>& f) {
    if (f.size() < 12) {
        return;
    }
    const u8 tag[4] = {static_cast<u8>(o.tpid >> 8), static_cast<u8>(o.tpid), static_cast<u8>(o.tag >> 8),
                       static_cast<u8>(o.tag)};
    f.insert(f.begin() + 12, tag, tag + 4);
}

// Where the IP header of a received frame starts (after a tag of the
// port's VLAN type and a SNAP header) and its EtherType.
size_t NetworkHeader(const std::vector<u8>& f, u16 tpid, u16* type) {
    size_t at = 12;
    if (f.size() >= 18 && tpid != 0 && Get16(f, 12) == tpid) {
        at = 16;
    }
    if (f.size() < at + 2) {
        *type = 0;
        return f.size();
    }
    *type = Get16(f, at);
    if (*type <= 1500 && f.size() >= at + 10 && f[at + 2] == 0xAA && f[at + 3] == 0xAA && f[at + 4] == 0x03) {
        at += 6;  // LLC and SNAP: the EtherType follows the organisation code
        *type = Get16(f, at);
    }
    return at + 2;
}

}  // namespace

u32 RingCrc32c(const u8* bytes, size_t length) {
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (u32 b = 0; b < 8; ++b) {
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::vector<std::vector<u8>> RingApplyTxOffload(const RingTxOffload& offload, const std::vector<u8>& frame,
                                                std::string* done) {
    std::vector<std::vector<u8>> out;
    if (offload.segment && !offload.sctp) {
        out = Segments(offload, frame, done);
    } else {
        out.push_back(frame);
    }
    for (std::vector<u8>& piece : out) {
        if (!offload.segment) {
            InsertChecksums(offload, piece, done);
        }
        if (offload.vlan) {
            InsertTag(offload, piece);
        }
    }
    if (offload.vlan) {
        *done += Line(" vlan=0x%04X", offload.tag);
    }
    return out;
}

std::vector<u8> RingReceiveOffload(const RingRxChecks& checks, bool advanced, const std::vector<u8>& arrived,
                                   u32 findings[4]) {
    constexpr u32 kVlanPresent = 0x08;
    constexpr u32 kL4Checked = 0x20;
    constexpr u32 kIpChecked = 0x40;
    constexpr u32 kL4Error = 0x20;
    constexpr u32 kIpError = 0x40;
    constexpr u32 kSctpPacket = 0x400;
    u32 status = 0;
    u32 errors = 0;
    u16 type = 0;
    const size_t ip = NetworkHeader(arrived, checks.tpid, &type);
    if (type == kEtherIpv4 && ip + 20 <= arrived.size() && (arrived[ip] >> 4) == 4) {
        const size_t ihl = (arrived[ip] & 0xFu) * 4u;
        const bool whole = ihl >= 20 && ip + ihl <= arrived.size();
        if (checks.ipv4 && whole) {
            status |= kIpChecked;
            if (!checks.lies && Folded(OnesSum(&arrived[ip], ihl)) != 0xFFFF) {
                errors |= kIpError;
            }
        }
        const size_t l4 = ip + ihl;
        const bool sctp = advanced && whole && arrived[ip + 9] == kProtocolSctp && l4 + 12 <= arrived.size();
        if (sctp && checks.sctpType) {
            findings[0] |= kSctpPacket;
        }
        if (sctp && checks.sctp) {
            status |= kL4Checked;
            std::vector<u8> copy(arrived.begin() + l4, arrived.end());
            const u32 carried = static_cast<u32>(copy[8]) | static_cast<u32>(copy[9]) << 8 |
                                static_cast<u32>(copy[10]) << 16 | static_cast<u32>(copy[11]) << 24;
            memset(&copy[8], 0, 4);
            if (!checks.lies && RingCrc32c(copy.data(), copy.size()) != carried) {
                errors |= kL4Error;
            }
        }
    }
    std::vector<u8> stored(arrived);
    if (checks.strip && checks.tpid != 0 && arrived.size() >= 18 && Get16(arrived, 12) == checks.tpid) {
        findings[3] |= static_cast<u32>(Get16(arrived, 14)) << 16;
        status |= kVlanPresent;
        stored.erase(stored.begin() + 12, stored.begin() + 16);
    }
    if (advanced) {
        findings[2] |= status | errors << 24;
    } else {
        findings[3] |= status | errors << 8;
    }
    return stored;
}

bool RingEngine::Receive(const std::vector<u8>& frame) {
    return Deliver(frame, false);
}

bool RingEngine::Deliver(const std::vector<u8>& arrived, bool crcError) {
    if (bus_ == nullptr) {
        return false;
    }
    u32 packetInfo = 0;
    const u32 queue = port_.ReceiveQueue(arrived, &packetInfo);
    const u32 block = ReceiveBlock(queue);
    const bool queueOff = block != kRingNoBlock && layout_.queueEnable != 0 &&
                          (port_.Reg(block + layout_.control) & layout_.queueEnable) == 0;
    if (block == kRingNoBlock || queueOff || !port_.ReceiveRuns(queue)) {
        Trace("rx dropped: receive unit off");
        return false;
    }
    if (!Accepts(arrived)) {
        Trace("rx dropped: filtered");
        return false;
    }
    if (const char* reason = port_.Filtered(arrived)) {
        Trace(Line("rx dropped: %s", reason));
        return false;
    }
    const RingCounters& c = layout_.counters;
    bool deliverBad = false;
    const bool bad = port_.ArrivesBad(&deliverBad) || crcError;
    if (bad) {
        Bump(c.crcErrors, 1);
        if (!deliverBad) {
            Trace("rx dropped: bad frame");
            return false;
        }
    }
    const RingBuffers buffers = port_.Buffers(queue);
    u32 findings[4] = {0, 0, 0, 0};
    const std::vector<u8> frame = RingReceiveOffload(port_.ReceiveChecks(queue), buffers.advanced, arrived, findings);
    const u32 bufferSize = buffers.bytes != 0 ? buffers.bytes : 2048;
    const u64 base = Address(port_.Reg(block + layout_.baseLow), port_.Reg(block + layout_.baseHigh));
    const u32 count = port_.Reg(block + layout_.length) / 16;
    u32& head = port_.Reg(block + layout_.head);
    const u32 tail = port_.Reg(block + layout_.tail);
    const u32 length = static_cast<u32>(frame.size());
    const u32 needed = length == 0 ? 1 : (length + bufferSize - 1) / bufferSize;
    const u32 room = count == 0 || head >= count || tail >= count ? 0 : (tail + count - head) % count;
    if (room < needed) {
        Bump(c.missed, 1);
        port_.Cause(RingCause::Missed);
        Trace(Line("rx missed length=%u room=%u", length, room));
        return false;
    }
    const u32 errors = bad ? kRxCrcError : 0;
    u32 offset = 0;
    const u32 first = head;
    for (u32 n = 0; n < needed; ++n) {
        u32 d[4];
        if (!ReadDescriptor(base + 16ull * head, d)) {
            Trace(Line("dma rx descriptor=%u refused", head));
            return false;
        }
        const u64 buffer = Address(d[0], d[1]);
        const u32 chunk = length - offset < bufferSize ? length - offset : bufferSize;
        if (chunk != 0 && !bus_->write(buffer, frame.data() + offset, chunk)) {
            Trace(Line("dma rx buffer=0x%llx length=%u refused", static_cast<unsigned long long>(buffer), chunk));
        }
        offset += chunk;
        const bool last = n + 1 == needed;
        const u32 status = kDescriptorDone | (last ? kRxEndOfPacket : 0u);
        if (buffers.advanced) {
            d[0] = packetInfo;
            d[1] = 0;
            d[2] = status | (errors << 24);
            d[3] = chunk & 0xFFFF;
        } else {
            d[2] = (d[2] & 0xFFFF0000u) | (chunk & 0xFFFF);
            d[3] = status | (errors << 8);
        }
        if (last) {
            for (u32 w = 0; w < 4; ++w) {
                d[w] |= findings[w];
            }
        }
        WriteDescriptor(base + 16ull * head, d, 4);
        head = (head + 1) % count;
    }
    CountTraffic(
        {c.rxTotal, c.rxGood, c.rxOctets, c.rxBroadcast, c.rxMulticast, c.rxBuckets, c.rxQueuePackets, c.rxQueueOctets},
        frame, queue);
    port_.Received(frame, queue);
    Trace(Line("rx queue=%u descriptor=%u descriptors=%u length=%u%s", queue, first, needed, length,
               bad ? " crc-error" : ""));
    port_.Cause(RingCause::Received);
    return true;
}

}  // namespace models
}  // namespace simhost
