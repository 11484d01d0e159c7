// The 10-gigabit controller's rings: the shared ring engine over the
// 10-gigabit register map, the loopback paths and the counters frames feed
// (see tengig.h and ringengine.h).
//
// Transmit queue q (32 on the first generation, 128 on the later ones) at
// 0x06000 + 0x40q; receive queue q (64, 128) at 0x01000 + 0x40q below 64
// and 0x0C000 + 0x40q from 64. A queue runs while bit 25 of its control
// register (+0x28) is set; transmit on the later generations also needs
// 0x04A80 bit 0, receive always 0x03000 bit 0. Frames received go to the
// queue the filters choose (tengig_offload.cpp). The receive buffers' size is SRRCTL bits 0-5 in KB, its bits 25-27
// the write-back (0 legacy, else advanced).
#include "simhost/devmodel.h"
#include "simhost/models/boardparts.h"
#include "simhost/models/ringengine.h"
#include "simhost/models/tengig.h"

namespace simhost {
namespace models {

namespace {

// The first generation's PHY loopback bit is device 3 register 0 bit 14;
// the third generation's PHY keeps it in device 3 register 0xD801.
constexpr u32 kTgPhyLoopback = 1u << 14;
constexpr u32 kTgPhyLoopbackRegThird = 0xD801;
// Transceiver loopback: the first generation's analog register 0x24 bit
// 0, the second generation's bank 4 register 0x86 bit 1.
constexpr u32 kTgAnalogLoopback = 0x24;
constexpr u32 kTgBankLoopback = 4;
constexpr u32 kTgBankLoopbackReg = 0x86;

bool IsThird(u16 device) {
    return device == 0x1512 || device == 0xF0C2;
}

RingLayout LayoutFor(bool first) {
    RingLayout l = RingLayoutDefaults();
    const u32 txQueues = first ? 32 : kTgTxQueuesMax;
    l.tx[0] = {0, txQueues, TengigTxBlock(0), 0x40};
    l.rx[0] = {0, 64, TengigRxBlock(0), 0x40};
    if (!first) {
        l.rx[1] = {64, 64, TengigRxBlock(64), 0x40};
    }
    l.queueEnable = kTgRxQueueEnable;
    l.filterControl = kTgFctrl;
    l.unicastPromiscuous = 1u << 9;
    l.multicastPromiscuous = 1u << 8;
    l.broadcastAccept = 1u << 10;
    l.addresses[0] = {0, 16, kTgRal0};
    if (!first) {
        l.addresses[1] = {16, 112, 0x0A200 + 8 * 16};
    }
    l.advancedVlan = true;
    RingCounters& c = l.counters;
    c.txTotal = kTgStatTxTotal;
    c.txGood = kTgStatTxGood;
    c.txOctets[0] = kTgStatTxGoodOctets;
    c.txMulticast = kTgStatTxMulticast;
    c.txBroadcast = kTgStatTxBroadcast;
    c.txBuckets = kTgStatTxBuckets;
    c.rxTotal = kTgStatRxTotal;
    c.rxGood = kTgStatRxGood;
    c.rxOctets[0] = kTgStatRxGoodOctets;
    c.rxOctets[1] = kTgStatRxOctets;
    c.rxBroadcast = kTgStatRxBroadcast;
    c.rxMulticast = kTgStatRxMulticast;
    c.rxBuckets = kTgStatRxBuckets;
    c.missed = kTgStatMissed;
    c.crcErrors = kTgStatCrcErrors;
    c.txQueuePackets = {kTgStatTxQueuePackets, 0x40, 16};
    c.txQueueOctets =
        first ? RingQueueCounter{kTgStatTxQueueOctetsFirst, 0x40, 16} : RingQueueCounter{kTgStatTxQueueOctets, 8, 16};
    c.rxQueuePackets = {kTgStatRxQueuePackets, 0x40, 16};
    c.rxQueueOctets = {kTgStatRxQueueOctets, 0x40, 16};
    return l;
}

const RingLayout& Layout(const ModelContext& m) {
    static const RingLayout first = LayoutFor(true);
    static const RingLayout later = LayoutFor(false);
    return TengigIsFirstGeneration(m.setup.device) ? first : later;
}

// The first generation's revision 0 inverts its descriptor bus.
bool Complemented(ModelContext& m) {
    return TengigIsFirstGeneration(m.setup.device) && m.Config()[8] == 0;
}

u32 SrrctlOffset(u32 queue) {
    if (queue < 16) {
        return kTgSrrctl0 + 4 * queue;
    }
    return queue < 64 ? 0x01014 + 0x40 * queue : 0x0C014 + 0x40 * queue;
}

// What the ring engine asks of a 10-gigabit function.
class TengigRingPort : public RingPort {
public:
    explicit TengigRingPort(ModelContext& m) : m_(m), state_(m.State<TengigState>()) {}

    u32& Reg(u32 offset) override { return state_.regs[(offset % kTgRegisterBytes) / 4]; }

    bool TransmitRuns(u32 queue) override {
        if (state_.faults.txStalled || TengigVfQueueBlocked(m_, queue)) {
            return false;
        }
        return TengigIsFirstGeneration(m_.setup.device) || (Reg(kTgDmatxctl) & 1u) != 0;
    }

    RingRoute Route() override {
        if (TengigInternalLoopback(m_)) {
            return RingRoute::Loopback;
        }
        // A plug in the cage sends the light back once the link is up.
        if (state_.faults.loopbackPlug && state_.sfp.present && TengigLinkUp(m_)) {
            return RingRoute::Loopback;
        }
        return RingRoute::Wire;
    }

    bool ReceiveRuns(u32 queue) override { return (Reg(kTgRxctrl) & 1u) != 0 && !TengigVfQueueBlocked(m_, queue); }
    u32 ReceiveQueue(const std::vector<u8>& frame, u32* packetInfo) override {
        return TengigReceiveQueue(m_, frame, packetInfo);
    }
    const char* Filtered(const std::vector<u8>& frame) override { return TengigFiltered(m_, frame); }
    void Offload(std::vector<u8>& frame, const RingSent& sent) override { TengigTransmitOffload(m_, frame, sent); }

    bool ArrivesBad(bool* deliver) override {
        *deliver = (Reg(kTgFctrl) & 0x2u) != 0;
        return state_.faults.rxErrors != 0;
    }

    RingBuffers Buffers(u32 queue) override {
        const u32 srrctl = Reg(SrrctlOffset(queue));
        return {(srrctl & 0x3F) != 0 ? (srrctl & 0x3F) * 1024 : 2048, ((srrctl >> 25) & 0x7) != 0};
    }

    void Sent(const std::vector<u8>& frame, const RingSent& sent) override {
        TengigStampTransmit(m_, sent.firstD2);
        TengigVfCount(m_, true, sent.queue, frame);
    }
    void Received(const std::vector<u8>& frame, u32 queue) override {
        TengigStampReceive(m_, frame);
        TengigVfCount(m_, false, queue, frame);
    }

    // The first generation other than revision 0 counts the frames missed
    // in the good-frames counter and the broadcasts in the multicast one
    // too (the driver code's corrections undo exactly that).
    void Count(u32 offset, u32 events) override {
        Reg(offset) += events;
        if (!TengigIsFirstGeneration(m_.setup.device) || Complemented(m_)) {
            return;
        }
        if (offset >= kTgStatMissed && offset < kTgStatMissed + 0x20) {
            Reg(kTgStatRxGood) += events;
        } else if (offset == kTgStatRxBroadcast) {
            Reg(kTgStatRxMulticast) += events;
        }
    }

    RingFrameFaults* FrameFaults() override { return &state_.frameFaults; }
    u32 WireMbps() override { return 10000; }

private:
    ModelContext& m_;
    TengigState& state_;
};

// The function's bus-master cycles, for one call.
RingBus BusOf(ModelContext& m) {
    RingBus bus;
    bus.read = [&m](u64 physical, void* out, u32 length) { return m.DmaRead(physical, out, length); };
    bus.write = [&m](u64 physical, const void* data, u32 length) { return m.DmaWrite(physical, data, length); };
    bus.interrupt = [&m]() { m.RaiseInterrupt(); };
    bus.trace = [&m](const std::string& line) { m.Trace("%s", line.c_str()); };
    bus.elapse = [&m](u64 ns) { m.ElapseWireTime(ns); };
    bus.later = [&m](u64 ns, const std::vector<u8>& frame) { DeliverFrameLater(m.machine, m.device, ns, frame); };
    const u32 far = CablePartner(m.machine, m.device);
    if (far != kNoDevice) {
        bus.cable = [&m, far](const std::vector<u8>& frame) {
            return TengigLinkUp(m) && DeliverFrame(m.machine, far, frame);
        };
        bus.cableLater = [&m, far](u64 ns, const std::vector<u8>& frame) {
            if (!TengigLinkUp(m)) {
                return false;
            }
            DeliverFrameLater(m.machine, far, ns, frame);
            return true;
        };
    } else if (!m.setup.peer.mode.empty()) {
        bus.cable = [&m](const std::vector<u8>& frame) {
            if (!TengigLinkUp(m)) {
                return false;
            }
            std::vector<u8> echo;
            if (RingPeerHears(m.setup.peer, m.State<TengigState>().peer, frame, &echo)) {
                DeliverFrame(m.machine, m.device, echo);
            }
            return true;
        };
    }
    return bus;
}

void Serve(ModelContext& m, u32 queue) {
    TengigRingPort port(m);
    const RingBus bus = BusOf(m);
    RingEngine(Layout(m), port, &bus, Complemented(m)).Transmit(queue);
}

}  // namespace

u32 TengigRegisterAlias(u32 offset) {
    if (offset >= 0x01014 && offset < 0x01014 + 0x40 * 16 && (offset - 0x01014) % 0x40 == 0) {
        return kTgSrrctl0 + 4 * ((offset - 0x01014) / 0x40);
    }
    return offset;
}

bool TengigInternalLoopback(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    if (state.regs[kTgHlreg0 / 4] & kTgHlreg0MacLoopback) {
        return true;
    }
    if (state.port.phyId != 0 && (state.port.phyId & ~0xFu) != kTgPhyIdSfp) {
        const u32 reg = IsThird(m.setup.device) ? kTgPhyLoopbackRegThird : 0;
        if (TengigPhyStored(state.phy, 3, reg) & kTgPhyLoopback) {
            return true;
        }
    }
    if (TengigIsFirstGeneration(m.setup.device)) {
        return (state.analog[kTgAnalogLoopback] & 0x1u) != 0;
    }
    return !IsThird(m.setup.device) && (state.analogBanks[kTgBankLoopback][kTgBankLoopbackReg] & 0x2u) != 0;
}

void TengigRingsWrite(ModelContext& m, u32 offset) {
    u32 queue = 0;
    if (!RingEngine::IsTransmitTail(Layout(m), offset, &queue)) {
        return;
    }
    TengigState& state = m.State<TengigState>();
    if (state.faults.txDoneDelayUs == 0) {
        Serve(m, queue);
        return;
    }
    if ((state.txPending[queue / 32] & (1u << (queue % 32))) == 0) {
        const u64 due = m.NowNs() + static_cast<u64>(state.faults.txDoneDelayUs) * 1000u;
        state.txDue[queue][0] = static_cast<u32>(due);
        state.txDue[queue][1] = static_cast<u32>(due >> 32);
        state.txPending[queue / 32] |= 1u << (queue % 32);
    }
}

void TengigRingsCatchUp(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    for (u32 word = 0; word < kTgTxQueuesMax / 32; ++word) {
        for (u32 bit = 0; bit < 32 && state.txPending[word] != 0; ++bit) {
            const u32 queue = 32 * word + bit;
            const u64 due = static_cast<u64>(state.txDue[queue][0]) | static_cast<u64>(state.txDue[queue][1]) << 32;
            if ((state.txPending[word] & (1u << bit)) == 0 || m.NowNs() < due) {
                continue;
            }
            state.txPending[word] &= ~(1u << bit);
            Serve(m, queue);
        }
    }
}

}  // namespace models

void TengigRunDueWork(Machine& machine, u32 device) {
    ModelContext m = ModelContextOf(machine, device);
    const models::TengigState& state = m.State<models::TengigState>();
    bool pending = false;
    for (u32 word : state.txPending) {
        pending = pending || word != 0;
    }
    if (pending) {
        boardparts::CallScope call(m);
        models::TengigRingsCatchUp(m);
    }
}

bool TengigReceiveFrame(Machine& machine, u32 device, const std::vector<u8>& frame) {
    ModelContext m = ModelContextOf(machine, device);
    boardparts::CallScope call(m);
    models::TengigRingPort port(m);
    const models::RingBus bus = models::BusOf(m);
    return models::RingEngine(models::Layout(m), port, &bus, models::Complemented(m)).Receive(frame);
}

bool TengigSetFrameFaults(Machine& machine, u32 device, const std::vector<FrameFaultSpec>& rows) {
    ModelContext m = ModelContextOf(machine, device);
    models::RingFrameFaults faults;
    if (!models::RingFrameFaultsOf(rows, &faults)) {
        return false;
    }
    m.State<models::TengigState>().frameFaults = faults;
    return true;
}

}  // namespace simhost
