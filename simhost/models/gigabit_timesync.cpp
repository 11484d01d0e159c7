// The gigabit controller's IEEE 1588 system time, its stamps and its
// target time (see GigabitTimesync in gigabit.h).
#include "simhost/models/gigabit.h"

namespace simhost {
namespace models {

namespace {

constexpr u32 kTsCaptured = 0x1;
constexpr u32 kTsEnable = 0x10;
constexpr u32 kTsAuxTarget0 = 0x1;
constexpr u32 kPinConfiguration = 0x003C;
constexpr u32 kPinTargetTime = 0x100;
constexpr u32 kCtrlSdp0 = 0x00040000;
constexpr u32 kTxdExtended = 0x20000000;
constexpr u32 kTxdTimestamp = 0x00080000;  // advanced data D2 bit 19
constexpr u32 kTxdLegacyTimestamp = 0x10;  // D3 bit 4
constexpr u32 kEtqfEnable = 0x80000000;
// The 14-byte Ethernet header plus the offset of the sequence number within the PTP header that
// follows it.
constexpr size_t kPtpSequenceAt = 14 + 30;

}  // namespace

// Brings the system time up to the present on demand: nothing ticks in the background, so code
// that uses or changes tsTime calls this first. A second call at the same instant returns early
// and changes nothing.
void GigabitController::TimesyncAdvance() {
    GigabitState& s = *state_;
    const u64 now = Now();
    if (now <= s.tsLastNs) {
        return;
    }
    const u64 elapsed = now - s.tsLastNs;
    const u64 before = s.tsTime;
    const u32 inca = Reg(kGbTimInca);
    if (config_.timesync == GigabitTimesync::Increment) {
        const u64 period = static_cast<u64>(inca >> 24) * kGbTsBaseClockNs;
        if (period != 0) {
            // Time short of a full period is carried over, so frequent calls lose nothing. With a
            // period of 16 ns, residue 10 and elapsed 30, total is 40: two increments are added
            // and 8 ns stay. A zero period stops the clock, and the stopped span is not made up
            // later.
            const u64 total = s.tsResidueNs + elapsed;
            s.tsTime += (total / period) * (inca & 0xFFFFFF);
            s.tsResidueNs = total % period;
        }
    } else {
        // The low 31 bits are a rate in units of 2^-32, bit 31 its sign. For 0x40000000 and 1000
        // ns elapsed the correction is 250, so the time moves by 1250, or by 750 with bit 31 set.
        const u64 correction = (elapsed * (inca & 0x7FFFFFFFu)) >> 32;
        s.tsTime += (inca & 0x80000000u) != 0 ? elapsed - correction : elapsed + correction;
    }
    s.tsLastNs = now;
    // The target time: the pin toggles once when the time passes it.
    const u64 target = static_cast<u64>(Reg(kGbTrgtTimHigh)) << 32 | Reg(kGbTrgtTimLow);
    if ((Reg(kGbTsAuxc) & kTsAuxTarget0) != 0 && Reg(kPinConfiguration) == kPinTargetTime && before < target &&
        s.tsTime >= target) {
        Reg(kGbCtrl) ^= kCtrlSdp0;
        // Clearing the enable makes the target fire once; software must set the bit again for
        // another.
        Reg(kGbTsAuxc) &= ~kTsAuxTarget0;
    }
}

bool GigabitController::TimesyncRead(u32 offset, u32* value) {
    GigabitState& s = *state_;
    switch (offset) {
    case kGbSystimLatch:
        TimesyncAdvance();
        s.tsSnapshot = s.tsTime;
        *value = Reg(offset);
        return true;
    case kGbSystimLow:
        TimesyncAdvance();
        // On the nanosecond clock the latch has taken the snapshot.
        if (config_.timesync == GigabitTimesync::Increment) {
            s.tsSnapshot = s.tsTime;
        }
        *value = static_cast<u32>(s.tsSnapshot);
        return true;
    // Serves the snapshot without advancing, so both halves belong to one instant. If low was read
    // at 0x1FFFFFFFF, high still gives 1 even when the clock has since carried into 2.
    case kGbSystimHigh:
        *value = static_cast<u32>(s.tsSnapshot >> 32);
        return true;
    case kGbTxStmpHigh:
        // Reading the high half releases the stamp, so the low half has to be read before it;
        // afterwards the next frame may overwrite both.
        Reg(kGbTsyncTxCtl) &= ~kTsCaptured;
        *value = Reg(offset);
        return true;
    case kGbRxStmpHigh:
        Reg(kGbTsyncRxCtl) &= ~kTsCaptured;
        *value = Reg(offset);
        return true;
    case kGbTsAuxc:
    case kGbTrgtTimLow:
    case kGbTrgtTimHigh:
        // Advancing first lets a target that has just passed show up as a cleared enable bit.
        TimesyncAdvance();
        *value = Reg(offset);
        return true;
    default:
        return false;
    }
}

bool GigabitController::TimesyncWrite(u32 offset, u32 value) {
    GigabitState& s = *state_;
    switch (offset) {
    case kGbSystimLow:
        TimesyncAdvance();
        s.tsTime = (s.tsTime & 0xFFFFFFFF00000000ull) | value;
        return true;
    case kGbSystimHigh:
        TimesyncAdvance();
        s.tsTime = (s.tsTime & 0xFFFFFFFFull) | static_cast<u64>(value) << 32;
        return true;
    case kGbTimInca:
        // The time so far runs at the old rate.
        TimesyncAdvance();
        Reg(offset) = value;
        return true;
    // The high word triggers the step, so the low word must already be in place. Low 500 with high
    // 0x80000000 sets the time back by 500.
    case kGbTimAdjHigh: {
        TimesyncAdvance();
        Reg(offset) = value;
        const u64 step = static_cast<u64>(value & 0x7FFFFFFFu) << 32 | Reg(kGbTimAdjLow);
        s.tsTime = (value & 0x80000000u) != 0 ? s.tsTime - step : s.tsTime + step;
        return true;
    }
    case kGbTsyncTxCtl:
    case kGbTsyncRxCtl:
        // The captured bit is the hardware's.
        Reg(offset) = (value & ~kTsCaptured) | (Reg(offset) & kTsCaptured);
        return true;
    case kGbTsAuxc:
    case kGbTrgtTimLow:
    case kGbTrgtTimHigh:
        // Judges the old target and enable up to now before the new value replaces them.
        TimesyncAdvance();
        Reg(offset) = value;
        return true;
    default:
        return false;
    }
}

void GigabitController::StampTransmit(u32 d2, u32 d3) {
    if (config_.timesync == GigabitTimesync::None) {
        return;
    }
    const bool asked = config_.timesync == GigabitTimesync::Increment && !config_.queueEnables
                           ? (d3 & kTxdLegacyTimestamp) != 0
                           : (d2 & kTxdExtended) != 0 && (d2 & kTxdTimestamp) != 0;
    u32& control = Reg(kGbTsyncTxCtl);
    // While an unread stamp is held, later frames go out unstamped rather than overwrite it.
    if (!asked || (control & kTsEnable) == 0 || (control & kTsCaptured) != 0) {
        return;
    }
    TimesyncAdvance();
    Reg(kGbTxStmpLow) = static_cast<u32>(state_->tsTime);
    Reg(kGbTxStmpHigh) = static_cast<u32>(state_->tsTime >> 32);
    control |= kTsCaptured;
    BusTrace("timesync tx stamp");
}

void GigabitController::StampReceive(const std::vector<u8>& frame) {
    if (config_.timesync == GigabitTimesync::None || frame.size() < 14) {
        return;
    }
    const u32 etherType = static_cast<u32>(frame[12]) << 8 | frame[13];
    bool ptp = false;
    if (config_.queueEnables) {
        const u32 filter = Reg(kGbEtqf0);
        ptp = (filter & kEtqfEnable) != 0 && (filter & 0xFFFF) == etherType;
    } else {
        // The zero test keeps an unset filter register from matching a frame whose type field is
        // zero.
        ptp = (Reg(kGbRxCfgl) & 0xFFFF) == etherType && etherType != 0;
    }
    u32& control = Reg(kGbTsyncRxCtl);
    if (!ptp || (control & kTsEnable) == 0 || (control & kTsCaptured) != 0) {
        return;
    }
    TimesyncAdvance();
    Reg(kGbRxStmpLow) = static_cast<u32>(state_->tsTime);
    Reg(kGbRxStmpHigh) = static_cast<u32>(state_->tsTime >> 32);
    u32 sequence = 0;
    // A matching frame too short to hold the sequence number is still stamped, with sequence 0.
    if (frame.size() >= kPtpSequenceAt + 2) {
        sequence = static_cast<u32>(frame[kPtpSequenceAt]) << 8 | frame[kPtpSequenceAt + 1];
    }
    Reg(kGbRxSatrh) = (Reg(kGbRxSatrh) & 0xFFFF) | sequence << 16;
    control |= kTsCaptured;
    BusTrace("timesync rx stamp");
}

}  // namespace models
}  // namespace simhost
