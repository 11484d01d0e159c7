// The gigabit controller's DMA engines: the shared ring engine over the
// gigabit registers, the loopback paths and the receive filters (see
// gigabit.h).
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

constexpr u32 kRxEtherTypeMatched = 0x8000;  // advanced receive write-back D0 bit 15

// The entry's pool bits hold a pool number on the zqn (this shared-code
// type), one bit per pool from bit 18 on the zqp, zqu and zqx.
constexpr u32 kZqnPoolNumber = 24;

// Transmit descriptor bits the offloads read: data D2 and D3, context D2.
constexpr u32 kTxdExtended = 0x20000000;
constexpr u32 kTxdLegacyVlan = 0x40000000;
constexpr u32 kTxdExtendedSegment = 0x04000000;
constexpr u32 kTxdAdvancedSegment = 0x80000000;
constexpr u32 kTxdOptionIpChecksum = 0x100;
constexpr u32 kTxdOptionL4Checksum = 0x200;
constexpr u32 kTxdKindExtendedContext = 0;
constexpr u32 kTxdKindExtendedData = 1;
constexpr u32 kTxdKindAdvancedContext = 2;
constexpr u32 kTxdKindAdvancedData = 3;
constexpr u32 kTxcExtendedTcp = 0x01000000;
constexpr u32 kTxcAdvancedIpv4 = 0x400;
constexpr u32 kTxcAdvancedTcp = 0x800;
constexpr u32 kTxcAdvancedSctp = 0x1000;
constexpr u32 kZqu = 26;  // the zqn-family type of the zqu (the zqx 27)

// The gigabit register map for the ring engine: transmit queue q at 0x3800
// + 0x100q (q < 4), 0xE000 + 0x40q above; receive queue q at 0x2800 +
// 0x100q, 0xC000 + 0x40q; the filter bits in RCTL, the receive addresses
// at 0x5400 (entries 0-15) and 0x54E0 (16-31); the shared counters.
const RingLayout& Layout() {
    static const RingLayout layout = [] {
        RingLayout l = RingLayoutDefaults();
        l.tx[0] = {0, 4, 0x3800, 0x100};
        l.tx[1] = {4, 28, 0xE000 + 0x40 * 4, 0x40};
        l.rx[0] = {0, 4, 0x2800, 0x100};
        l.rx[1] = {4, 28, 0xC000 + 0x40 * 4, 0x40};
        l.queueEnable = 0;  // bit 25 or TARC, as the generation has it (TransmitRuns)
        l.filterControl = kGbRctl;
        l.unicastPromiscuous = kRctlUnicastPromiscuous;
        l.multicastPromiscuous = kRctlMulticastPromiscuous;
        l.broadcastAccept = kRctlBroadcastAccept;
        l.addresses[0] = {0, 16, kGbRa};
        l.addresses[1] = {16, 16, 0x54E0};
        RingCounters& c = l.counters;
        c.txTotal = kStatTxTotal;
        c.txGood = kStatTxGood;
        c.txOctets[0] = kStatTxOctets;
        c.txOctets[1] = kStatTxGoodOctets;
        c.txMulticast = kStatTxMulticast;
        c.txBroadcast = kStatTxBroadcast;
        c.txBuckets = kStatTxBuckets;
        c.rxTotal = kStatRxTotal;
        c.rxGood = kStatRxGood;
        c.rxOctets[0] = kStatRxOctets;
        c.rxOctets[1] = kStatRxGoodOctets;
        c.rxBroadcast = kStatRxBroadcast;
        c.rxMulticast = kStatRxMulticast;
        c.rxBuckets = kStatRxBuckets;
        c.missed = kStatMissed;
        c.crcErrors = kStatCrcErrors;
        return l;
    }();
    return layout;
}

u32 QueueBlock(u32 queue, bool transmit) {
    if (queue < 4) {
        return (transmit ? 0x3800u : 0x2800u) + 0x100u * queue;
    }
    return (transmit ? 0xE000u : 0xC000u) + 0x40u * queue;
}

}  // namespace

// What the ring engine asks of a gigabit function.
class GigabitRingPort : public RingPort {
public:
    explicit GigabitRingPort(GigabitController& c) : c_(c) {}

    u32& Reg(u32 offset) override { return c_.Reg(offset); }

    bool TransmitRuns(u32 queue) override {
        if (c_.state_->faults.txStalled || (c_.Reg(kGbTctl) & kTctlEnable) == 0) {
            return false;
        }
        if (!c_.config_.queueEnables) {
            return queue == 0 || (c_.Reg(0x3840 + 0x100 * queue) & kTarcEnable) != 0;
        }
        return (c_.Reg(QueueBlock(queue, true) + 0x28) & kQueueEnable) != 0;
    }

    RingRoute Route() override { return c_.LoopsBack() ? RingRoute::Loopback : RingRoute::Wire; }

    u32 ReceiveQueue(const std::vector<u8>& frame, u32* packetInfo) override {
        // Advanced write-back: D0 bit 15 with the filter's index in bits
        // 4-6 for a frame an EtherType filter steered.
        const int filter = c_.EtherTypeFilter(frame);
        *packetInfo = filter < 0 ? 0 : kRxEtherTypeMatched | static_cast<u32>(filter) << 4;
        if (filter >= 0) {
            return (c_.Reg(kGbEtqf0 + 4 * static_cast<u32>(filter)) >> 16) & 0x7;
        }
        return PoolQueue(frame);
    }

    bool ReceiveRuns(u32 queue) override {
        if ((c_.Reg(kGbRctl) & kRctlEnable) == 0) {
            return false;
        }
        return !c_.config_.queueEnables || (c_.Reg(QueueBlock(queue, false) + 0x28) & kQueueEnable) != 0;
    }

    const char* Filtered(const std::vector<u8>& frame) override {
        return c_.VlanFiltered(frame) ? "vlan filtered" : nullptr;
    }

    bool ArrivesBad(bool* deliver) override {
        *deliver = (c_.Reg(kGbRctl) & kRctlStoreBad) != 0;
        return c_.state_->faults.rxCrcErrors != 0;
    }

    RingBuffers Buffers(u32 queue) override {
        const u32 rctl = c_.Reg(kGbRctl);
        if (c_.config_.queueEnables) {
            const u32 srrctl = c_.Reg(QueueBlock(queue, false) + 0x0C);
            return {(srrctl & 0x7F) != 0 ? (srrctl & 0x7F) * 1024 : 2048, ((srrctl >> 25) & 0x7) != 0};
        }
        static const u32 kSizes[2][4] = {{2048, 1024, 512, 256}, {2048, 16384, 8192, 4096}};
        return {kSizes[(rctl & kRctlSizeExtension) != 0 ? 1 : 0][(rctl >> 16) & 3], (c_.Reg(kGbRfctl) & 0x8000) != 0};
    }

    bool TransmitOffloads(const RingSent& sent, RingTxOffload* offload) override {
        return c_.TransmitOffloads(sent, offload);
    }
    RingRxChecks ReceiveChecks(u32) override { return c_.ReceiveChecks(); }

    void Sent(const std::vector<u8>&, const RingSent& sent) override {
        c_.StampTransmit(sent.firstD2, sent.firstD3);
        if (sent.queue < kGbQueueFrameSlots) {
            c_.state_->queueFrames.transmitted[sent.queue]++;
        }
    }
    void Received(const std::vector<u8>& frame, u32 queue) override {
        c_.StampReceive(frame);
        if (queue < kGbQueueFrameSlots) {
            c_.state_->queueFrames.received[queue]++;
        }
    }

    void Cause(RingCause cause) override {
        c_.Cause(cause == RingCause::TransmitDone ? kCauseTransmitDone
                 : cause == RingCause::Missed     ? kCauseMissed
                                                  : kCauseReceive);
    }

    void Count(u32 offset, u32 events) override { c_.Count(offset, events); }
    RingFrameFaults* FrameFaults() override { return &c_.state_->frameFaults; }
    // The link's speed as STATUS bits 6-7 report it (10, 100, 1000 Mb/s,
    // both upper codes 1000); without a link (a MAC loopback) the speed
    // the MAC is set to, CTRL bits 8-9.
    u32 WireMbps() override {
        const u32 status = c_.Reg(kGbStatus);
        const u32 speed = (status & 0x2) != 0 ? (status >> 6) & 0x3 : (c_.Reg(kGbCtrl) >> 8) & 0x3;
        return speed == 0 ? 10 : speed == 1 ? 100 : 1000;
    }

private:
    // In pool mode the first valid receive-address entry holding the
    // frame's destination sends it to the queue of its pool: pool p
    // receives on queue p. Any other frame, and every frame outside pool
    // mode, goes to queue 0.
    u32 PoolQueue(const std::vector<u8>& frame) {
        if (c_.config_.zqnType == 0 || frame.size() < 6 || (c_.Reg(kGbMrqc) & kGbMrqcModeMask) != kGbMrqcPools) {
            return 0;
        }
        for (const RingAddressRange& range : Layout().addresses) {
            for (u32 n = 0; n < range.entries; ++n) {
                const u32 low = c_.Reg(range.base + 8 * n);
                const u32 high = c_.Reg(range.base + 8 * n + 4);
                const u8 address[6] = {static_cast<u8>(low),       static_cast<u8>(low >> 8),
                                       static_cast<u8>(low >> 16), static_cast<u8>(low >> 24),
                                       static_cast<u8>(high),      static_cast<u8>(high >> 8)};
                if ((high & kGbRahValid) == 0 || memcmp(address, frame.data(), 6) != 0) {
                    continue;
                }
                const u32 pools = (high >> kGbRahPoolShift) & kGbRahPoolMask;
                if (c_.config_.zqnType == kZqnPoolNumber) {
                    return pools;
                }
                for (u32 p = 0; p < 8; ++p) {
                    if ((pools & (1u << p)) != 0) {
                        return p;  // the lowest pool bit
                    }
                }
                return 0;
            }
        }
        return 0;
    }

    GigabitController& c_;
};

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

bool GigabitController::IsTransmitTail(u32 offset, u32* queue) const {
    return RingEngine::IsTransmitTail(Layout(), offset, queue);
}

void GigabitController::RunTransmit(u32 queue) {
    GigabitRingPort port(*this);
    RingEngine(Layout(), port, bus_).Transmit(queue);
}

bool GigabitController::ReceiveFrame(const std::vector<u8>& frame) {
    GigabitRingPort port(*this);
    return RingEngine(Layout(), port, bus_).Receive(frame);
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
    return PortLinkUp();
}

bool GigabitController::PortLinkUp() {
    return config_.phyId != 0 ? Phy().Link() : state_->linkUp != 0;
}

// VLAN filtering (RCTL bit 18): a frame tagged with VET's type whose id has its bit clear
// in the VLAN filter table is dropped.
bool GigabitController::VlanFiltered(const std::vector<u8>& frame) {
    const u32 tpid = Reg(kGbVet) & 0xFFFF;
    if ((Reg(kGbRctl) & kRctlVlanFilter) == 0 || state_->faults.vlanFilterOpen || frame.size() < 16 ||
        (static_cast<u32>(frame[12]) << 8 | frame[13]) != tpid) {
        return false;
    }
    const u32 id = (static_cast<u32>(frame[14]) << 8 | frame[15]) & 0xFFF;
    const u32 table = config_.legacyLayout ? kGbLegacyVfta : kGbVfta;
    return (Reg(table + 4 * (id >> 5)) & (1u << (id & 31))) == 0;
}

// The transmit offloads a frame's descriptors ask for (see kGbVet).
bool GigabitController::TransmitOffloads(const RingSent& sent, RingTxOffload* o) {
    *o = RingTxOffload{};
    const u32 d2 = sent.firstD2;
    const u32 d3 = sent.firstD3;
    const u32* c = sent.context;
    if ((d2 & kTxdExtended) == 0) {
        if ((d2 & kTxdLegacyVlan) == 0) {
            return false;
        }
        o->vlan = true;
        o->tpid = static_cast<u16>(Reg(kGbVet));
        o->tag = static_cast<u16>(d3 >> 16);
        return true;
    }
    const u32 kind = (d2 >> 20) & 0xF;
    const u32 contextKind = (c[2] >> 20) & 0xF;
    if ((c[2] & kTxdExtended) == 0) {
        return false;  // no context descriptor came before the data
    }
    bool ipChecksum = (d3 & kTxdOptionIpChecksum) != 0;
    bool l4Checksum = (d3 & kTxdOptionL4Checksum) != 0;
    if (kind == kTxdKindExtendedData && contextKind == kTxdKindExtendedContext) {
        o->ipStart = c[0] & 0xFF;
        o->ipOffset = (c[0] >> 8) & 0xFF;
        o->ipEnd = c[0] >> 16;
        o->l4Start = c[1] & 0xFF;
        o->l4Offset = (c[1] >> 8) & 0xFF;
        o->l4End = c[1] >> 16;
        o->udp = (c[2] & kTxcExtendedTcp) == 0;
        o->segment = (d2 & kTxdExtendedSegment) != 0;
        o->headerLength = (c[3] >> 8) & 0xFF;
    } else if (kind == kTxdKindAdvancedData && contextKind == kTxdKindAdvancedContext) {
        const u32 mac = (c[0] >> 9) & 0x7F;
        const u32 ip = c[0] & 0x1FF;
        const bool tcp = (c[2] & kTxcAdvancedTcp) != 0;
        o->sctp = !tcp && (c[2] & kTxcAdvancedSctp) != 0;
        ipChecksum = ipChecksum && (c[2] & kTxcAdvancedIpv4) != 0 && ip != 0;
        o->ipStart = mac;
        o->ipOffset = mac + 10;
        o->ipEnd = mac + ip - 1;
        o->l4Start = mac + ip;
        o->l4Offset = o->l4Start + (tcp ? 16 : 6);
        o->udp = !tcp && !o->sctp;
        o->segment = (d2 & kTxdAdvancedSegment) != 0;
        o->headerLength = mac + ip + ((c[3] >> 8) & 0xFF);
    } else {
        return false;
    }
    if (o->ipEnd == 0) {
        o->ipEnd = 0xFFFF;  // 0: to the end of the frame
    }
    o->mss = c[3] >> 16;
    o->ipChecksum = ipChecksum && !state_->faults.txChecksumIgnored;
    o->l4Checksum = l4Checksum && !state_->faults.txChecksumIgnored;
    o->segment = o->segment && !state_->faults.tsoIgnored;
    return o->ipChecksum || o->l4Checksum || o->segment;
}

// The receive checks RXCSUM and CTRL ask for (see kGbVet).
RingRxChecks GigabitController::ReceiveChecks() {
    const u32 rxcsum = Reg(kGbRxcsum);
    RingRxChecks checks{};
    checks.ipv4 = (rxcsum & kGbRxcsumIpv4) != 0;
    checks.sctpType = config_.zqnType >= kZqu;
    checks.sctp = checks.sctpType && (rxcsum & kGbRxcsumSctp) != 0;
    checks.strip = (Reg(kGbCtrl) & kGbCtrlVlanStrip) != 0 && !state_->faults.vlanStripIgnored;
    checks.tpid = static_cast<u16>(Reg(kGbVet));
    checks.lies = state_->faults.rxChecksumLies != 0;
    return checks;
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

}  // namespace models
}  // namespace simhost
