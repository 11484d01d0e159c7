// The shared IEEE 1588 clock engine (see timesync_clock.h).
#include "simhost/models/timesync_clock.h"

namespace simhost {
namespace models {

namespace {

// Keeps a 64-bit system time that is brought up to the virtual clock only when something needs it.
// Advance is the core: reads of the low word, writes that change time or rate, and frame stamps go
// through it first, so the time is current before it is used. Time, residue and snapshot live in
// the caller's TimesyncClock, while control, increment and stamp words live in the model's
// register file. StampTransmit and StampReceive share Latch, and reading a stamp's high word
// through Read frees it for the next frame.
u64 Join(u32 lo, u32 hi) {
    return static_cast<u64>(hi) << 32 | lo;
}

void Split(u64 value, u32* lo, u32* hi) {
    *lo = static_cast<u32>(value);
    *hi = static_cast<u32>(value >> 32);
}

}  // namespace

u64 TimesyncEngine::Time() const {
    return Join(clock_.timeLo, clock_.timeHi);
}

void TimesyncEngine::SetTime(u64 time) {
    Split(time, &clock_.timeLo, &clock_.timeHi);
}

// Adds whole periods and carries the remainder, so frequent calls lose no time. With a 16 ns base
// clock, period 2 and increment 5, 100 ns is three periods of 32 ns: the time grows by 15 and 4 ns
// stay as residue.
void TimesyncEngine::Advance() {
    const u64 now = m_.NowNs();
    const u64 last = Join(clock_.lastLo, clock_.lastHi);
    if (now <= last) {
        return;
    }
    const u32 increment = Reg(layout_.increment);
    const u64 period = static_cast<u64>(increment >> 24) * layout_.baseClockNs;
    if (period != 0) {
        const u64 total = Join(clock_.residueLo, clock_.residueHi) + (now - last);
        SetTime(Time() + (total / period) * (increment & 0xFFFFFFu));
        Split(total % period, &clock_.residueLo, &clock_.residueHi);
    }
    // This moves on even when the period is 0, so time spent stopped is not credited once the
    // clock restarts.
    Split(now, &clock_.lastLo, &clock_.lastHi);
}

bool TimesyncEngine::Read(u32 offset, bool sideEffects, u32* value) {
    if (offset == layout_.systimLow) {
        Advance();
        const u64 time = Time();
        if (sideEffects) {
            Split(time, &clock_.snapLo, &clock_.snapHi);
        }
        *value = static_cast<u32>(time);
        return true;
    }
    // No Advance here: the high word must match the low word read before it, even if the low half
    // has wrapped since.
    if (offset == layout_.systimHigh) {
        *value = clock_.snapHi;
        return true;
    }
    if (offset == layout_.txHigh || offset == layout_.rxHigh) {
        // Reading the high word frees the latch; the words keep their values.
        if (sideEffects) {
            Reg(offset == layout_.txHigh ? layout_.txControl : layout_.rxControl) &= ~kTsCaptured;
        }
        *value = Reg(offset);
        return true;
    }
    return false;
}

bool TimesyncEngine::Write(u32 offset, u32 value) {
    if (offset == layout_.systimLow || offset == layout_.systimHigh) {
        Advance();
        const u64 time = Time();
        SetTime(offset == layout_.systimLow ? (time & 0xFFFFFFFF00000000ull) | value
                                            : (time & 0xFFFFFFFFull) | static_cast<u64>(value) << 32);
        return true;
    }
    if (offset == layout_.increment) {
        // The time so far runs at the old rate.
        Advance();
        Reg(offset) = value;
        return true;
    }
    // The write of the high word triggers the step, so the low word has to be in place first. Low
    // 0x10 and high 0x80000001 take 0x100000010 off the time.
    if (offset == layout_.adjustHigh) {
        Advance();
        Reg(offset) = value;
        const u64 step = static_cast<u64>(value & 0x7FFFFFFFu) << 32 | Reg(layout_.adjustLow);
        SetTime((value & 0x80000000u) != 0 ? Time() - step : Time() + step);
        return true;
    }
    if (offset == layout_.txControl || offset == layout_.rxControl) {
        // The captured bit is the hardware's.
        Reg(offset) = (value & ~kTsCaptured) | (Reg(offset) & kTsCaptured);
        return true;
    }
    if (offset == layout_.txLow || offset == layout_.txHigh || offset == layout_.rxLow || offset == layout_.rxHigh) {
        return true;  // the stamps are read-only
    }
    return false;
}

// The first frame keeps the latch; later ones are ignored until the high word is read.
void TimesyncEngine::Latch(u32 control, u32 low, u32 high, const char* what) {
    u32& bits = Reg(control);
    if ((bits & kTsEnabled) == 0 || (bits & kTsCaptured) != 0) {
        return;
    }
    Advance();
    Reg(low) = static_cast<u32>(Time());
    Reg(high) = static_cast<u32>(Time() >> 32);
    bits |= kTsCaptured;
    m_.Trace("timesync %s stamp", what);
}

void TimesyncEngine::StampTransmit() {
    Latch(layout_.txControl, layout_.txLow, layout_.txHigh, "tx");
}

void TimesyncEngine::StampReceive(u16 sequence) {
    // Taken before Latch, which sets the captured bit itself. Testing afterwards would find the
    // latch taken every time, and the sequence must change only together with its stamp.
    const bool free = (Reg(layout_.rxControl) & (kTsEnabled | kTsCaptured)) == kTsEnabled;
    Latch(layout_.rxControl, layout_.rxLow, layout_.rxHigh, "rx");
    if (free) {
        Reg(layout_.rxSequence) = (Reg(layout_.rxSequence) & 0xFFFFu) | static_cast<u32>(sequence) << 16;
    }
}

}  // namespace models
}  // namespace simhost
