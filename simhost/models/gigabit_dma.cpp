// The gigabit controller's DMA engines: transmit and receive rings, the
// loopback paths and the traffic counters (see gigabit.h).
#include "simhost/models/gigabit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace simhost {
namespace models {

namespace {

constexpr u32 kTctlEnable = 0x2;
constexpr u32 kRctlEnable = 0x2;
constexpr u32 kRctlStoreBad = 0x4;
constexpr u32 kRctlUnicastPromiscuous = 0x8;
constexpr u32 kRctlMulticastPromiscuous = 0x10;
constexpr u32 kRctlLoopbackMask = 0xC0;
constexpr u32 kRctlBroadcastAccept = 0x8000;
constexpr u32 kRctlVlanFilter = 0x40000;
constexpr u32 kRctlSizeExtension = 0x02000000;
constexpr u32 kQueueEnable = 0x02000000;
constexpr u32 kTarcEnable = 0x400;
constexpr u16 kPhyLoopback = 0x4000;
// Dastrel register 3 bits 12-13: the interconnect's loopback.
constexpr u16 kDastrelLoopbackMask = 0x3000;
constexpr u32 kSerdesLoopback = 0x10;

constexpr u32 kTxdEop = 0x01000000;
constexpr u32 kTxdReportStatus = 0x08000000;
constexpr u32 kTxdExtended = 0x20000000;
constexpr u32 kTxdVlan = 0x40000000;
constexpr u32 kDescriptorDone = 0x1;

constexpr u32 kCauseTransmitDone = 0x01;
constexpr u32 kCauseMissed = 0x40;
constexpr u32 kCauseReceive = 0x80;

constexpr u32 kStatCrcErrors = 0x4000;
constexpr u32 kStatMissed = 0x4010;
constexpr u32 kStatRxBuckets = 0x405C;
constexpr u32 kStatRxGood = 0x4074;
constexpr u32 kStatRxBroadcast = 0x4078;
constexpr u32 kStatRxMulticast = 0x407C;
constexpr u32 kStatTxGood = 0x4080;
constexpr u32 kStatRxGoodOctets = 0x4088;
constexpr u32 kStatTxGoodOctets = 0x4090;
constexpr u32 kStatRxOctets = 0x40C0;
constexpr u32 kStatTxOctets = 0x40C8;
constexpr u32 kStatRxTotal = 0x40D0;
constexpr u32 kStatTxTotal = 0x40D4;
constexpr u32 kStatTxBuckets = 0x40D8;
constexpr u32 kStatTxMulticast = 0x40F0;
constexpr u32 kStatTxBroadcast = 0x40F4;

struct Descriptor {
    u32 d[4];
};

constexpr u32 kRxEtherTypeMatched = 0x8000;  // advanced receive write-back D0 bit 15

u32 QueueBlock(u32 queue, bool transmit) {
    if (queue < 4) {
        return (transmit ? 0x3800u : 0x2800u) + 0x100u * queue;
    }
    return (transmit ? 0xE000u : 0xC000u) + 0x40u * queue;
}

// Size buckets: 64, 65-127, 128-255, 256-511, 512-1023, 1024 and more.
u32 Bucket(u32 length) {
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

bool IsBroadcast(const std::vector<u8>& frame) {
    for (u32 i = 0; i < 6; ++i) {
        if (frame[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

bool IsMulticast(const std::vector<u8>& frame) {
    return (frame[0] & 1) != 0 && !IsBroadcast(frame);
}

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

}  // namespace

void GigabitController::BusTrace(const std::string& line) {
    if (bus_ != nullptr && bus_->trace) {
        bus_->trace(line);
    }
}

void GigabitController::Cause(u32 bits) {
    Reg(kGbIcr) |= bits;
    if ((Reg(0x00D0) & bits) != 0 && bus_ != nullptr && bus_->interrupt) {
        bus_->interrupt();
    }
}

// A low/high counter pair: the carry goes into the high register.
void GigabitController::Count64(u32 low, u64 value) {
    const u64 sum = static_cast<u64>(Reg(low)) + value;
    Reg(low) = static_cast<u32>(sum);
    Reg(low + 4) += static_cast<u32>(sum >> 32);
}

bool GigabitController::IsTransmitTail(u32 offset, u32* queue) const {
    if (offset >= 0x3800 && offset < 0x3C00 && (offset & 0xFF) == 0x18) {
        *queue = (offset - 0x3800) >> 8;
        return true;
    }
    if (offset >= 0xE000 + 0x40 * 4 && offset < 0xE000 + 0x40 * 32 && (offset - 0xE000) % 0x40 == 0x18) {
        *queue = (offset - 0xE000) / 0x40;
        return true;
    }
    return false;
}

void GigabitController::RunTransmit(u32 queue) {
    if (bus_ == nullptr || state_->faults.txStalled || (Reg(kGbTctl) & kTctlEnable) == 0) {
        return;
    }
    const u32 block = QueueBlock(queue, true);
    bool enabled = (Reg(block + 0x28) & kQueueEnable) != 0;
    if (!config_.queueEnables) {
        enabled = queue == 0 || (Reg(0x3840 + 0x100 * queue) & kTarcEnable) != 0;
    }
    if (!enabled) {
        return;
    }
    const u64 base = static_cast<u64>(Reg(block)) | (static_cast<u64>(Reg(block + 4)) << 32);
    const u32 count = Reg(block + 8) / 16;
    u32& head = Reg(block + 0x10);
    const u32 tail = Reg(block + 0x18);
    if (count == 0 || tail >= count || head >= count) {
        return;
    }
    bool reported = false;
    while (head != tail) {
        // One frame: the descriptors up to the one with end of packet, all
        // of them queued already.
        u32 end = head;
        bool complete = false;
        Descriptor d;
        while (end != tail) {
            if (!bus_->read(base + 16ull * end, &d, sizeof(d))) {
                BusTrace(Line("dma tx queue=%u descriptor=%u refused", queue, end));
                return;
            }
            const bool context = (d.d[2] & kTxdExtended) != 0 && (((d.d[2] >> 20) & 0xF) == 0 || ((d.d[2] >> 20) & 0xF) == 2);
            end = (end + 1) % count;
            if (!context && (d.d[2] & kTxdEop) != 0) {
                complete = true;
                break;
            }
        }
        if (!complete) {
            break;
        }
        std::vector<u8> frame;
        u32 taken = 0;
        u32 firstD2 = 0;
        u32 firstD3 = 0;
        bool first = true;
        while (head != end) {
            bus_->read(base + 16ull * head, &d, sizeof(d));
            const bool extended = (d.d[2] & kTxdExtended) != 0;
            const u32 kind = (d.d[2] >> 20) & 0xF;
            if (!(extended && (kind == 0 || kind == 2))) {
                if (first) {
                    firstD2 = d.d[2];
                    firstD3 = d.d[3];
                    first = false;
                }
                const u32 length = d.d[2] & 0xFFFF;
                const u64 buffer = static_cast<u64>(d.d[0]) | (static_cast<u64>(d.d[1]) << 32);
                const size_t at = frame.size();
                frame.resize(at + length);
                if (length != 0 && !bus_->read(buffer, frame.data() + at, length)) {
                    BusTrace(Line("dma tx queue=%u buffer=0x%llx length=%u refused", queue,
                                  static_cast<unsigned long long>(buffer), length));
                    frame.resize(at);
                }
            }
            if ((d.d[2] & kTxdReportStatus) != 0) {
                d.d[3] |= kDescriptorDone;
                bus_->write(base + 16ull * head + 12, &d.d[3], 4);
                reported = true;
            }
            head = (head + 1) % count;
            ++taken;
        }
        Send(queue, frame, taken, firstD2, firstD3);
    }
    const u32 writeBack = Reg(block + 0x38);
    if ((writeBack & 1) != 0) {
        const u64 address = static_cast<u64>(writeBack & ~3u) | (static_cast<u64>(Reg(block + 0x3C)) << 32);
        if (!bus_->write(address, &head, 4)) {
            BusTrace(Line("dma tx queue=%u head write-back refused", queue));
        }
    }
    if (reported) {
        Cause(kCauseTransmitDone);
    }
}

bool GigabitController::LoopsBack() {
    if ((Reg(kGbRctl) & kRctlLoopbackMask) != 0) {
        return true;
    }
    if (config_.phyId != 0 && (state_->phy.regs[0] & kPhyLoopback) != 0) {
        return true;
    }
    if (config_.dastrel && (state_->dastrel[3] & kDastrelLoopbackMask) != 0) {
        return true;  // the MAC-PHY interconnect loops (MAC or PHY side)
    }
    if (config_.zqnType != 0) {
        if (SerdesLoopback()) {
            return true;  // the transceiver loops (SCTL index 4 bit 4 in a SerDes link mode)
        }
    } else if (config_.phyId == 0 && (Reg(kGbSctl) & kSerdesLoopback) != 0) {
        return true;  // the transceiver loops
    }
    if (!state_->faults.loopbackPlug) {
        return false;
    }
    return config_.phyId != 0 ? Phy().Link() : state_->linkUp != 0;
}

void GigabitController::Send(u32 queue, const std::vector<u8>& frame, u32 descriptors, u32 firstD2, u32 firstD3) {
    const u32 length = static_cast<u32>(frame.size());
    Count(kStatTxTotal, 1);
    Count(kStatTxGood, 1);
    Count64(kStatTxOctets, length);
    Count64(kStatTxGoodOctets, length);
    if (length >= 6 && IsBroadcast(frame)) {
        Count(kStatTxBroadcast, 1);
    } else if (length >= 6 && IsMulticast(frame)) {
        Count(kStatTxMulticast, 1);
    }
    Count(kStatTxBuckets + 4 * Bucket(length), 1);
    StampTransmit(firstD2, firstD3);
    const bool back = LoopsBack();
    BusTrace(Line("tx queue=%u descriptors=%u length=%u d2=0x%08X d3=0x%08X vlan=%s to=%s", queue, descriptors,
                  length, firstD2, firstD3, (firstD2 & kTxdExtended) == 0 && (firstD2 & kTxdVlan) != 0 ? "insert" : "no",
                  back ? "loopback" : "wire"));
    if (back) {
        Receive(frame);
    }
}

bool GigabitController::Accepts(const std::vector<u8>& frame) {
    const u32 rctl = Reg(kGbRctl);
    if (frame.size() < 6) {
        return false;
    }
    if (IsBroadcast(frame)) {
        if (rctl & kRctlBroadcastAccept) {
            return true;
        }
    } else if (IsMulticast(frame)) {
        if (rctl & kRctlMulticastPromiscuous) {
            return true;
        }
    } else if (rctl & kRctlUnicastPromiscuous) {
        return true;
    }
    for (u32 entry = 0; entry < 32; ++entry) {
        const u32 at = entry < 16 ? kGbRa + 8 * entry : 0x54E0 + 8 * (entry - 16);
        const u32 low = Reg(at);
        const u32 high = Reg(at + 4);
        if ((high & kGbRahValid) == 0) {
            continue;
        }
        const u8 address[6] = {static_cast<u8>(low), static_cast<u8>(low >> 8), static_cast<u8>(low >> 16),
                               static_cast<u8>(low >> 24), static_cast<u8>(high), static_cast<u8>(high >> 8)};
        if (memcmp(address, frame.data(), 6) == 0) {
            return true;
        }
    }
    return false;
}

// VLAN filtering (RCTL bit 18): a tagged frame whose id has its bit clear
// in the VLAN filter table is dropped.
bool GigabitController::VlanFiltered(const std::vector<u8>& frame) {
    if ((Reg(kGbRctl) & kRctlVlanFilter) == 0 || frame.size() < 16 || frame[12] != 0x81 || frame[13] != 0x00) {
        return false;
    }
    const u32 id = (static_cast<u32>(frame[14]) << 8 | frame[15]) & 0xFFF;
    const u32 table = config_.legacyLayout ? kGbLegacyVfta : kGbVfta;
    return (Reg(table + 4 * (id >> 5)) & (1u << (id & 31))) == 0;
}

// The zqn family's EtherType filters (0x5CB0 + 4i, i = 0-7): the first
// enabled one (bit 31) naming the frame's EtherType (bits 0-15) sends it to
// the receive queue of its bits 16-18. -1: none matches.
int GigabitController::EtherTypeFilter(const std::vector<u8>& frame) const {
    if (config_.zqnType == 0 || frame.size() < 14) {
        return -1;
    }
    const u32 etherType = static_cast<u32>(frame[12]) << 8 | frame[13];
    for (u32 i = 0; i < kGbEtqfCount; ++i) {
        const u32 filter = state_->regs[(kGbEtqf0 + 4 * i) / 4];
        if ((filter & kGbEtqfEnable) != 0 && (filter & 0xFFFF) == etherType) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void GigabitController::Receive(const std::vector<u8>& frame) {
    const u32 rctl = Reg(kGbRctl);
    const int filter = EtherTypeFilter(frame);
    const u32 queue = filter < 0 ? 0 : (Reg(kGbEtqf0 + 4 * static_cast<u32>(filter)) >> 16) & 0x7;
    const u32 block = QueueBlock(queue, false);
    if ((rctl & kRctlEnable) == 0 || (config_.queueEnables && (Reg(block + 0x28) & kQueueEnable) == 0)) {
        BusTrace("rx dropped: receive unit off");
        return;
    }
    if (!Accepts(frame)) {
        BusTrace("rx dropped: filtered");
        return;
    }
    if (VlanFiltered(frame)) {
        BusTrace("rx dropped: vlan filtered");
        return;
    }
    const bool bad = state_->faults.rxCrcErrors != 0;
    if (bad) {
        Count(kStatCrcErrors, 1);
        if ((rctl & kRctlStoreBad) == 0) {
            BusTrace("rx dropped: bad frame");
            return;
        }
    }
    u32 bufferSize = 2048;
    bool typeOne = false;
    const u32 srrctl = Reg(block + 0x0C);
    if (config_.queueEnables) {
        bufferSize = (srrctl & 0x7F) != 0 ? (srrctl & 0x7F) * 1024 : 2048;
        typeOne = ((srrctl >> 25) & 0x7) != 0;
    } else {
        static const u32 kSizes[2][4] = {{2048, 1024, 512, 256}, {2048, 16384, 8192, 4096}};
        bufferSize = kSizes[(rctl & kRctlSizeExtension) != 0 ? 1 : 0][(rctl >> 16) & 3];
        typeOne = (Reg(kGbRfctl) & 0x8000) != 0;
    }
    const u64 base = static_cast<u64>(Reg(block)) | (static_cast<u64>(Reg(block + 4)) << 32);
    const u32 count = Reg(block + 8) / 16;
    u32& head = Reg(block + 0x10);
    const u32 tail = Reg(block + 0x18);
    const u32 length = static_cast<u32>(frame.size());
    const u32 needed = length == 0 ? 1 : (length + bufferSize - 1) / bufferSize;
    const u32 room = count == 0 || head >= count || tail >= count ? 0 : (tail + count - head) % count;
    if (room < needed) {
        Count(kStatMissed, 1);
        Cause(kCauseMissed);
        BusTrace(Line("rx missed length=%u room=%u", length, room));
        return;
    }
    const u32 errors = bad ? 0x01 : 0;  // the CRC error bit
    u32 offset = 0;
    const u32 first = head;
    for (u32 n = 0; n < needed; ++n) {
        Descriptor d;
        if (!bus_->read(base + 16ull * head, &d, sizeof(d))) {
            BusTrace(Line("dma rx descriptor=%u refused", head));
            return;
        }
        const u64 buffer = static_cast<u64>(d.d[0]) | (static_cast<u64>(d.d[1]) << 32);
        const u32 chunk = length - offset < bufferSize ? length - offset : bufferSize;
        if (chunk != 0 && !bus_->write(buffer, frame.data() + offset, chunk)) {
            BusTrace(Line("dma rx buffer=0x%llx length=%u refused", static_cast<unsigned long long>(buffer), chunk));
        }
        offset += chunk;
        const bool last = n + 1 == needed;
        const u32 status = kDescriptorDone | (last ? 0x2u : 0u);
        if (typeOne) {
            // Advanced write-back: D0 bit 15 with the filter's index in
            // bits 4-6 for a frame an EtherType filter steered.
            d.d[0] = filter < 0 ? 0 : kRxEtherTypeMatched | static_cast<u32>(filter) << 4;
            d.d[1] = 0;
            d.d[2] = status | (errors << 24);
            d.d[3] = chunk & 0xFFFF;
        } else {
            d.d[2] = (d.d[2] & 0xFFFF0000u) | (chunk & 0xFFFF);
            d.d[3] = status | (errors << 8);
        }
        bus_->write(base + 16ull * head, &d, sizeof(d));
        head = (head + 1) % count;
    }
    Count(kStatRxTotal, 1);
    Count(kStatRxGood, 1);
    Count64(kStatRxOctets, length);
    Count64(kStatRxGoodOctets, length);
    if (IsBroadcast(frame)) {
        Count(kStatRxBroadcast, 1);
    } else if (IsMulticast(frame)) {
        Count(kStatRxMulticast, 1);
    }
    Count(kStatRxBuckets + 4 * Bucket(length), 1);
    StampReceive(frame);
    BusTrace(Line("rx queue=%u descriptor=%u descriptors=%u length=%u%s", queue, first, needed, length,
                  bad ? " crc-error" : ""));
    Cause(kCauseReceive);
}

}  // namespace models
}  // namespace simhost
