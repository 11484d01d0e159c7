// An IEEE 1588 system time as controllers keep it: a time that grows by an
// increment value once per increment period of a base clock, a one-time
// step, and two latches that capture it for a stamped transmit and receive
// frame. A model gives the engine its register offsets and a state record
// in its own shared-memory record; the engine acts on the model's register
// file for the control, stamp and increment registers.
#pragma once

#include "simhost/devmodel.h"

namespace simhost {
namespace models {

// Offsets of the clock's registers in the model's register file.
struct TimesyncLayout {
    u32 systimLow, systimHigh;  // a low read takes the snapshot the high read returns
    u32 increment;              // bits 0-23 the value, bits 24-31 the period in base ticks
    u32 adjustLow, adjustHigh;  // a write of the high word steps the time (bit 31: back)
    u32 txControl, txLow, txHigh;
    u32 rxControl, rxLow, rxHigh;
    u32 rxSequence;  // bits 16-31: the stamped frame's PTP sequence identifier
    u32 baseClockNs;
};

// The clock's state, as u32 pairs so that the record is one in 32- and
// 64-bit processes.
struct TimesyncClock {
    u32 lastLo, lastHi;        // the virtual time the time was brought up to
    u32 timeLo, timeHi;        // the system time then
    u32 residueLo, residueHi;  // virtual time since the last increment
    u32 snapLo, snapHi;        // what the high read returns
};

constexpr u32 kTsCaptured = 0x1;  // control bit 0: a stamp is latched
constexpr u32 kTsEnabled = 0x10;  // control bit 4: stamping on

class TimesyncEngine {
public:
    TimesyncEngine(ModelContext& m, const TimesyncLayout& layout, u32* regs, TimesyncClock& clock)
        : m_(m), layout_(layout), regs_(regs), clock_(clock) {}
    // A read or write of one of the clock's registers; false: not one.
    bool Read(u32 offset, bool sideEffects, u32* value);
    bool Write(u32 offset, u32 value);
    // A frame that asks for a stamp: latched when stamping is on and the
    // latch is free.
    void StampTransmit();
    void StampReceive(u16 sequence);

private:
    void Advance();
    u64 Time() const;
    void SetTime(u64 time);
    u32& Reg(u32 offset) { return regs_[offset / 4]; }
    void Latch(u32 control, u32 low, u32 high, const char* what);

    ModelContext& m_;
    const TimesyncLayout& layout_;
    u32* regs_;
    TimesyncClock& clock_;
};

}  // namespace models
}  // namespace simhost
