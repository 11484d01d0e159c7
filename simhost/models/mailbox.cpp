// The PF/VF mailbox engine: see mailbox.h.
#include "simhost/models/mailbox.h"

namespace simhost {
namespace models {

using namespace mbx;

namespace {

u64 Join(u32 lo, u32 hi) {
    return (static_cast<u64>(hi) << 32) | lo;
}

void Split(u64 value, u32* lo, u32* hi) {
    *lo = static_cast<u32>(value);
    *hi = static_cast<u32>(value >> 32);
}

}  // namespace

void Mailbox::PfControlWrite(u32 value) {
    // Due events are applied first, so the owner check and the new indications act on the state as
    // of now.
    Catch();
    const bool releases = (value & (kSent | kAck)) != 0;
    // A sent or acknowledge bit wins over the owner bit: writing 0x9 leaves the PF without the
    // buffer and raises 0x10 for the VF.
    state_.pfOwns = (value & kPfOwns) && !releases && !state_.vfOwns ? 1 : 0;
    state_.vfPending |= ((value & kSent) ? kPfMessage : 0) | ((value & kAck) ? kPfAcked : 0);
}

u32 Mailbox::VfControlRead() {
    Catch();
    const u32 value = VfControlPeek();
    // Cleared after the copy is taken, so an indication is reported once; the owner and resetting
    // bits are not touched.
    state_.vfPending &= ~kReadToClear;
    return value;
}

// As a read would find it, the reset's end included, changing nothing.
u32 Mailbox::VfControlPeek() const {
    const u32 value = VfControlOf(state_);
    if (state_.resetting && !rules_.resetStuck && host_.Now() >= Join(state_.resetDoneLo, state_.resetDoneHi)) {
        return (value & ~kResetting) | kResetDone;
    }
    return value;
}

void Mailbox::VfControlWrite(u32 value) {
    Catch();
    const bool releases = (value & (kSent | kAck)) != 0;
    state_.vfOwns = (value & kVfOwns) && !releases && !state_.pfOwns ? 1 : 0;
    if (value & kSent) {
        host_.RaiseRequest();
        if (rules_.standIn && !rules_.silent) {
            state_.standInPending = 1;
            // There is one deadline for the one buffer, so another request before it is due moves
            // the answer back.
            Split(host_.Now() + rules_.standInNs, &state_.standInDueLo, &state_.standInDueHi);
        }
    }
    if (value & kAck) {
        host_.RaiseAck();
    }
}

void Mailbox::FunctionReset() {
    state_.pfOwns = 0;
    state_.vfOwns = 0;
    state_.vfPending = 0;
    state_.clearToSend = 0;
    state_.standInPending = 0;
    state_.resetting = 1;
    Split(host_.Now() + rules_.resetNs, &state_.resetDoneLo, &state_.resetDoneHi);
    host_.RaiseResetEvent();
}

void Mailbox::Clear() {
    state_ = MailboxState();
}

// No timer runs here: a due event takes effect at the next call, which each control write and the
// VF's control read make first. Both events can fall due in one call.
void Mailbox::Catch() {
    const u64 now = host_.Now();
    if (state_.resetting && !rules_.resetStuck && now >= Join(state_.resetDoneLo, state_.resetDoneHi)) {
        state_.resetting = 0;
        state_.vfPending |= kResetDone;
    }
    if (state_.standInPending && now >= Join(state_.standInDueLo, state_.standInDueHi)) {
        state_.standInPending = 0;
        StandInAnswers();
    }
}

// The PF's driver as the message table has it: it takes the message
// (acknowledge, buffer released) and writes its answer into the buffer.
void Mailbox::StandInAnswers() {
    // Read before a branch below overwrites word 0 with the reply.
    const u32 type = host_.Word(0) & 0xFFFF;
    host_.DropRequest();
    state_.vfPending |= kPfAcked;
    const u32 cts = state_.clearToSend ? kMsgClearToSend : 0;
    // The type can be any 16-bit value, so the bound on 32 keeps the shift defined.
    const bool refused = rules_.refuse && type < 32 && (rules_.refusableTypes & (1u << type)) != 0;
    u32 words = 0;
    if (type == kVfReset) {
        u32 low = 0;
        u32 high = 0;
        host_.StationAddress(&low, &high);
        host_.Word(0) = kVfReset | (rules_.nackReset ? kMsgNack : kMsgAck);
        host_.Word(1) = low;
        host_.Word(2) = high & 0xFFFF;
        if (rules_.resetReplyWords > 3) {
            host_.Word(3) = host_.MulticastFilterType();
        }
        words = rules_.resetReplyWords;
        // The grant shows from the next reply on; the reset's own reply is built without cts.
        state_.clearToSend = rules_.nackReset ? 0 : 1;
    } else if (type == kVfSetMacAddr && rules_.setMacReplyWords > 1) {
        // The address the VF asked for stays in words 1-2.
        host_.Word(0) = type | (refused ? kMsgNack : kMsgAck) | cts;
        words = rules_.setMacReplyWords;
    } else if (refused || rules_.replyToOthers) {
        // With clear-to-send granted, type 6 is answered 0xA0000006, or 0x60000006 when refused.
        host_.Word(0) = type | (refused ? kMsgNack : kMsgAck) | cts;
        words = 1;
    }
    // Zero words means no reply was written: the VF then sees the acknowledge 0x20 but no message
    // 0x10.
    if (words != 0) {
        state_.vfPending |= kPfMessage;
    }
}

}  // namespace models
}  // namespace simhost
