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

void GigabitVirtualFunction::FunctionReset() {
    // The statistics run on through a function reset.
    u32 kept[sizeof(kGbVfStatistics) / sizeof(kGbVfStatistics[0])];
    for (u32 i = 0; i < sizeof(kept) / sizeof(kept[0]); ++i) {
        kept[i] = state_.regs[kGbVfStatistics[i] / 4];
    }
    const u64 now = Now();
    PowerOn();
    for (u32 i = 0; i < sizeof(kept) / sizeof(kept[0]); ++i) {
        state_.regs[kGbVfStatistics[i] / 4] = kept[i];
    }
    state_.resetting = 1;
    state_.resetDoneNs = now + static_cast<u64>(kGbVfResetUs) * 1000u;
    if (HasMailbox()) {
        pf_.Reg(kGbMbxVflre) |= 1u << vf_;
    }
}

void GigabitVirtualFunction::Catch() {
    const u64 now = Now();
    if (state_.resetting && now >= state_.resetDoneNs) {
        state_.resetting = 0;
        state_.mbxPending |= kResetDone;
    }
    if (state_.standInPending && now >= state_.standInDueNs) {
        state_.standInPending = 0;
        StandInAnswers();
    }
}

// The PF's driver, played by the model: it takes the VF's message,
// acknowledges it and writes its answer into the buffer.
void GigabitVirtualFunction::StandInAnswers() {
    const u32 buffer = kGbMbxPfMemory + 64 * vf_;
    const u32 type = pf_.Reg(buffer) & 0xFFFF;
    pf_.Reg(kGbMbxVficr) &= ~(1u << vf_);
    state_.mbxPending |= kPfAcked;
    if (type == kVfReset) {
        const u32 entry = kGbRa + 8 * vf_;
        pf_.Reg(buffer) = kVfReset | kMsgAck;
        pf_.Reg(buffer + 4) = pf_.Reg(entry);
        pf_.Reg(buffer + 8) = pf_.Reg(entry + 4) & 0xFFFF;
        state_.clearToSend = 1;
    } else {
        const bool refused = pf_.state_->faults.mailboxRefuse && (type == kVfSetMacAddr || type == kVfSetPromisc);
        pf_.Reg(buffer) = type | (refused ? kMsgNack : kMsgAck) | (state_.clearToSend ? kMsgClearToSend : 0);
    }
    state_.mbxPending |= kPfMessage;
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
        Catch();
        const u32 value = (state_.mbxOwn ? kVfOwns : 0) | (state_.resetting ? kResetting : 0) | state_.mbxPending;
        state_.mbxPending &= ~kReadToClear;
        return value;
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
        return (state_.mbxOwn ? kVfOwns : 0) | (state_.resetting ? kResetting : 0) | state_.mbxPending;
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
            FunctionReset();
        }
        return;
    }
    if (HasMailbox() && offset == kGbMbxVfControl) {
        Catch();
        const u32 bit = 1u << vf_;
        state_.mbxOwn = (value & kVfOwns) && !(pf_.state_->mbxOwn & bit) ? 1 : 0;
        if (value & kSent) {
            pf_.Reg(kGbMbxVficr) |= bit;
            if (standIn_ && !pf_.state_->faults.mailboxPeerSilent) {
                state_.standInPending = 1;
                state_.standInDueNs = Now() + static_cast<u64>(kGbPfStandInUs) * 1000u;
            }
        }
        if (value & kAck) {
            pf_.Reg(kGbMbxVficr) |= bit << 16;
        }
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

bool GigabitVirtualFunction::Count(u32 offset, u32 events) {
    if (!IsStatistic(offset)) {
        return false;
    }
    state_.regs[offset / 4] += events;  // modulo 2^32, as the counter wraps
    return true;
}

}  // namespace models
}  // namespace simhost
