// The 10-gigabit controller's system time and its frame stamps (zrn and
// zrp; the first generation has none and keeps these offsets as storage).
//
// The time advances with the virtual clock: once per increment period
// (0x08C14 bits 24-31, in ticks of a 16 ns base clock) it grows by the
// increment value (bits 0-23); a period of 0 stops it. Reading the low
// word latches the high word its next read returns. A write of 0x08C1C
// applies the adjustment 0x08C18 | (0x08C1C bits 0-30) << 32 once, bit 31
// subtracting it. A frame sent with an advanced descriptor's word 2 bit
// 19, while 0x08C00 bit 4 is set and nothing is latched, latches the time
// in 0x08C04/0x08C08 and sets 0x08C00 bit 0; a frame received whose
// EtherType is the one of 0x05128 with bits 30 and 31 set, while 0x05188
// bit 4 is set and nothing is latched, latches it in 0x051E8/0x051A4 with
// its PTP sequence identifier (bytes 44-45) in 0x051A8 bits 16-31 and sets
// 0x05188 bit 0. Reading a stamp's high word frees the latch; the stamp
// words keep their values until the next one.
#include "simhost/devmodel.h"
#include "simhost/models/tengig.h"

namespace simhost {
namespace models {

namespace {

constexpr u32 kTxdExtended = 1u << 29;
constexpr u32 kTxdTimestamp = 1u << 19;
constexpr u32 kEtqfEnable = 1u << 31;
constexpr u32 kEtqfStamp = 1u << 30;
constexpr u32 kPtpSequenceAt = 44;

bool HasTimesync(const ModelContext& m) {
    return !TengigIsFirstGeneration(m.setup.device);
}

u64 Get(const u32* pair) {
    return static_cast<u64>(pair[0]) | static_cast<u64>(pair[1]) << 32;
}

void Put(u32* pair, u64 value) {
    pair[0] = static_cast<u32>(value);
    pair[1] = static_cast<u32>(value >> 32);
}

// The time brought up to now under the increment in force.
u64 Advance(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    const u64 now = m.NowNs();
    const u64 last = Get(state.tsLast);
    u64 time = Get(state.tsTime);
    const u32 increment = state.regs[kTgTimeIncrement / 4];
    const u64 periodNs = static_cast<u64>(increment >> 24) * kTgTsBaseTickNs;
    if (periodNs != 0 && now > last) {
        const u64 elapsed = now - last + Get(state.tsResidue);
        time += (elapsed / periodNs) * (increment & 0xFFFFFFu);
        Put(state.tsResidue, elapsed % periodNs);
    }
    Put(state.tsLast, now);
    Put(state.tsTime, time);
    return time;
}

}  // namespace

bool TengigTimesyncRead(ModelContext& m, u32 offset, bool sideEffects, u32* value) {
    if (!HasTimesync(m)) {
        return false;
    }
    TengigState& state = m.State<TengigState>();
    switch (offset) {
    case kTgSysTimeLow: {
        const u64 time = Advance(m);
        if (sideEffects) {
            state.tsSnapshot = static_cast<u32>(time >> 32);
        }
        *value = static_cast<u32>(time);
        return true;
    }
    case kTgSysTimeHigh:
        *value = state.tsSnapshot;
        return true;
    case kTgTxStampHigh:
    case kTgRxStampHigh:
        *value = state.regs[offset / 4];
        if (sideEffects) {
            state.regs[(offset == kTgTxStampHigh ? kTgTsyncTxCtl : kTgTsyncRxCtl) / 4] &= ~kTgTsLatched;
        }
        return true;
    default:
        return false;
    }
}

bool TengigTimesyncWrite(ModelContext& m, u32 offset, u32 value) {
    if (!HasTimesync(m)) {
        return false;
    }
    TengigState& state = m.State<TengigState>();
    switch (offset) {
    case kTgSysTimeLow:
    case kTgSysTimeHigh: {
        const u64 time = Advance(m);
        Put(state.tsTime, offset == kTgSysTimeLow ? (time & ~0xFFFFFFFFull) | value
                                                  : (time & 0xFFFFFFFFull) | static_cast<u64>(value) << 32);
        return true;
    }
    case kTgTimeIncrement:
        Advance(m);
        state.regs[offset / 4] = value;
        return true;
    case kTgTimeAdjustHigh: {
        state.regs[offset / 4] = value;
        const u64 step = state.regs[kTgTimeAdjustLow / 4] | static_cast<u64>(value & 0x7FFFFFFFu) << 32;
        const u64 time = Advance(m);
        Put(state.tsTime, (value & 0x80000000u) ? time - step : time + step);
        return true;
    }
    case kTgTsyncTxCtl:
    case kTgTsyncRxCtl:
        // The latched bit is the hardware's.
        state.regs[offset / 4] = (value & ~kTgTsLatched) | (state.regs[offset / 4] & kTgTsLatched);
        return true;
    default:
        return false;
    }
}

void TengigStampTransmit(ModelContext& m, u32 d2) {
    TengigState& state = m.State<TengigState>();
    u32& control = state.regs[kTgTsyncTxCtl / 4];
    if (!HasTimesync(m) || (d2 & kTxdExtended) == 0 || (d2 & kTxdTimestamp) == 0 || (control & kTgTsEnable) == 0 ||
        (control & kTgTsLatched) != 0) {
        return;
    }
    const u64 time = Advance(m);
    state.regs[kTgTxStampLow / 4] = static_cast<u32>(time);
    state.regs[kTgTxStampHigh / 4] = static_cast<u32>(time >> 32);
    control |= kTgTsLatched;
    m.Trace("timesync tx stamp");
}

void TengigStampReceive(ModelContext& m, const std::vector<u8>& frame) {
    TengigState& state = m.State<TengigState>();
    u32& control = state.regs[kTgTsyncRxCtl / 4];
    const u32 filter = state.regs[kTgEtqf0 / 4];
    if (!HasTimesync(m) || frame.size() < 14 || (control & kTgTsEnable) == 0 || (control & kTgTsLatched) != 0 ||
        (filter & (kEtqfEnable | kEtqfStamp)) != (kEtqfEnable | kEtqfStamp) ||
        (filter & 0xFFFFu) != (static_cast<u32>(frame[12]) << 8 | frame[13])) {
        return;
    }
    const u64 time = Advance(m);
    state.regs[kTgRxStampLow / 4] = static_cast<u32>(time);
    state.regs[kTgRxStampHigh / 4] = static_cast<u32>(time >> 32);
    u32 sequence = 0;
    if (frame.size() >= kPtpSequenceAt + 2) {
        sequence = static_cast<u32>(frame[kPtpSequenceAt]) << 8 | frame[kPtpSequenceAt + 1];
    }
    u32& satrh = state.regs[kTgRxSequence / 4];
    satrh = (satrh & 0xFFFFu) | sequence << 16;
    control |= kTgTsLatched;
    m.Trace("timesync rx stamp");
}

}  // namespace models
}  // namespace simhost
