// The virtual functions of a gigabit PF: see GigabitVfState in gigabit.h.
#include "simhost/models/gigabit.h"

#include <cstring>

namespace simhost {
namespace models {

using namespace mbx;

namespace {

constexpr u32 kVfMailbox = 0x0800;
constexpr u32 kVfMailboxEnd = kVfMailbox + 4 * kGbMbxWords;
constexpr u32 kStatusLink = kGbStatusFullDuplex | kGbStatusLinkUp | kGbStatusSpeed100 | kGbStatusSpeed1000;

bool IsStatistic(u32 offset) {
    for (u32 s : kGbVfStatistics) {
        if (s == offset) {
            return true;
        }
    }
    return false;
}

}  // namespace

void GigabitVirtualFunction::PowerOn() {
    memset(&state_, 0, sizeof(state_));
    // Every MSI-X vector masked (bit 0 of its control word).
    for (u32 entry = 0; entry < kGbVfWindow / 16; ++entry) {
        state_.msix[16 * entry + 12] = 1;
    }
}

GigabitVirtualFunction::GigabitVirtualFunction(GigabitController& pf, GigabitVfState& state, u32 vf, bool pfStandIn)
    : pf_(pf), state_(state), vf_(vf) {
    // Types 2 and 6 give the mask 0x44. With the refuse knob set, these are the types the engine
    // answers with a NACK.
    rules_.refusableTypes = (1u << kVfSetMacAddr) | (1u << kVfSetPromisc);
    rules_.standIn = pfStandIn;
    rules_.silent = pf.state_->faults.mailboxPeerSilent != 0;
    rules_.refuse = pf.state_->faults.mailboxRefuse != 0;
    rules_.resetNs = static_cast<u64>(kGbVfResetUs) * 1000u;
    rules_.standInNs = static_cast<u64>(kGbPfStandInUs) * 1000u;
}

void GigabitVirtualFunction::FunctionReset() {
    // The statistics run on through a function reset.
    u32 kept[sizeof(kGbVfStatistics) / sizeof(kGbVfStatistics[0])];
    for (u32 i = 0; i < sizeof(kept) / sizeof(kept[0]); ++i) {
        kept[i] = state_.regs[kGbVfStatistics[i] / 4];
    }
    // PowerOn zeroes the whole record, the MSI-X table and the mailbox state with it, so the
    // counters must be copied out before it and put back after.
    PowerOn();
    for (u32 i = 0; i < sizeof(kept) / sizeof(kept[0]); ++i) {
        state_.regs[kGbVfStatistics[i] / 4] = kept[i];
    }
    // This comes last because it sets the resetting flag and its deadline in the mailbox state,
    // which PowerOn would wipe.
    Engine().FunctionReset();
}

u32& GigabitVirtualFunction::Word(u32 index) {
    // Each VF has 64 bytes of the PF's mailbox memory: word 3 of VF 2 lies at 2 * 64 + 12 = 140.
    // The modulo wraps an index past the buffer back to its start.
    return pf_.Reg(kGbMbxPfMemory + 64 * vf_ + 4 * (index % kGbMbxWords));
}

void GigabitVirtualFunction::RaiseRequest() {
    pf_.Reg(kGbMbxVficr) |= 1u << vf_;
}

void GigabitVirtualFunction::RaiseAck() {
    // Requests use the low half of the cause word and acknowledges the high half: VF 3 sets 0x8
    // for the one and 0x80000 for the other.
    pf_.Reg(kGbMbxVficr) |= 0x10000u << vf_;
}

void GigabitVirtualFunction::DropRequest() {
    pf_.Reg(kGbMbxVficr) &= ~(1u << vf_);
}

void GigabitVirtualFunction::RaiseResetEvent() {
    if (HasMailbox()) {
        pf_.Reg(kGbMbxVflre) |= 1u << vf_;
    }
}

// The PF's driver gives the VF the station address of its receive-address
// entry n.
void GigabitVirtualFunction::StationAddress(u32* low, u32* high) {
    const u32 entry = kGbRa + 8 * vf_;
    *low = pf_.Reg(entry);
    *high = pf_.Reg(entry + 4);
}

u32 GigabitVirtualFunction::Read32(u32 offset) {
    offset %= kGbVfWindow;
    switch (offset) {
    case kGbStatus:
        return pf_.Read32(kGbStatus) & kStatusLink;
    case kGbMbxVfControl: {
        if (!HasMailbox()) {
            break;
        }
        return Engine().VfControlRead();
    }
    default:
        if (HasMailbox() && offset >= kVfMailbox && offset < kVfMailboxEnd) {
            return pf_.Reg(kGbMbxPfMemory + 64 * vf_ + (offset - kVfMailbox));
        }
        break;
    }
    return state_.regs[offset / 4];
}

u32 GigabitVirtualFunction::Peek(u32 offset) const {
    offset %= kGbVfWindow;
    if (offset == kGbMbxVfControl && HasMailbox()) {
        // Taken straight from the stored state: nothing is cleared and no due event is applied, so
        // a reset whose time has passed still shows as in progress until the next control access.
        return Mailbox::VfControlOf(state_.mailbox);
    }
    if (HasMailbox() && offset >= kVfMailbox && offset < kVfMailboxEnd) {
        return pf_.Peek(kGbMbxPfMemory + 64 * vf_ + (offset - kVfMailbox));
    }
    return offset == kGbStatus ? pf_.Peek(kGbStatus) & kStatusLink : state_.regs[offset / 4];
}

void GigabitVirtualFunction::Write32(u32 offset, u32 value) {
    offset %= kGbVfWindow;
    if (IsStatistic(offset) || offset == kGbStatus) {
        return;  // read-only
    }
    if (offset == kGbCtrl) {
        state_.regs[0] = value & ~kGbCtrlReset;
        if (value & kGbCtrlReset) {
            // The reset zeroes regs, so a control value written together with the reset bit is not
            // kept.
            FunctionReset();
        }
        return;
    }
    if (HasMailbox() && offset == kGbMbxVfControl) {
        Engine().VfControlWrite(value);
        return;
    }
    if (HasMailbox() && offset >= kVfMailbox && offset < kVfMailboxEnd) {
        pf_.Reg(kGbMbxPfMemory + 64 * vf_ + (offset - kVfMailbox)) = value;
        return;
    }
    state_.regs[offset / 4] = value;
}

u32 GigabitVirtualFunction::MsixRead(u32 offset, u32 width) const {
    u32 value = 0;
    // An access that runs past the window reads as 0. A narrow read fills the first bytes of
    // value, and width must not exceed its 4 bytes.
    if (offset + width <= kGbVfWindow) {
        memcpy(&value, state_.msix + offset, width);
    }
    return value;
}

void GigabitVirtualFunction::MsixWrite(u32 offset, u32 width, u32 value) {
    if (offset + width <= kGbVfWindow) {
        memcpy(state_.msix + offset, &value, width);
    }
}

// Adds events to a statistic from the model's side, since Write32 drops writes to these offsets.
// False means the offset is no statistic and nothing changed.
bool GigabitVirtualFunction::Count(u32 offset, u32 events) {
    if (!IsStatistic(offset)) {
        return false;
    }
    state_.regs[offset / 4] += events;  // modulo 2^32, as the counter wraps
    return true;
}

}  // namespace models
}  // namespace simhost
