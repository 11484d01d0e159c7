// The PF/VF mailbox of the gigabit controller: see GigabitMailbox in
// gigabit.h.
#include "simhost/models/gigabit.h"

namespace simhost {
namespace models {

using namespace mbx;

bool GigabitController::MailboxRead(u32 offset, u32* value) {
    if (config_.mailbox == GigabitMailbox::Pf) {
        if (offset >= kGbMbxPfControl && offset < kGbMbxPfControl + 4 * kGbMbxVfs) {
            const u32 vf = (offset - kGbMbxPfControl) / 4;
            GigabitVfState* paired = PairedVf(vf);
            if (paired != nullptr) {
                *value = GigabitVirtualFunction(*this, *paired, vf, false).PfControlRead();
            } else {
                *value = (state_->mbxOwn & (1u << vf)) ? kPfOwns : 0;
            }
            return true;
        }
        return false;
    }
    if (offset != kGbMbxVfControl) {
        return false;
    }
    // No timer ends the reset: the first control read at or after vfResetDoneNs does, so that same
    // read already reports kResetDone and no longer kResetting.
    if (state_->vfResetting && Now() >= state_->vfResetDoneNs) {
        state_->vfResetting = 0;
        state_->mbxPending |= kResetDone;
    }
    *value = (state_->mbxOwn ? kVfOwns : 0) | (state_->vfResetting ? kResetting : 0) | state_->mbxPending;
    // Cleared only after the value is built, so the reader sees each of these events once.
    state_->mbxPending &= ~kReadToClear;
    return true;
}

bool GigabitController::MailboxWrite(u32 offset, u32 value) {
    if (config_.mailbox == GigabitMailbox::Pf) {
        if (offset == kGbMbxVficr || offset == kGbMbxVflre) {
            Reg(offset) &= ~value;  // write 1 to clear
            return true;
        }
        if (offset < kGbMbxPfControl || offset >= kGbMbxPfControl + 4 * kGbMbxVfs) {
            return false;
        }
        const u32 vf = (offset - kGbMbxPfControl) / 4;
        // The control at kGbMbxPfControl + 12 gives vf 3 and bit 0x8.
        const u32 bit = 1u << vf;
        GigabitVfState* paired = PairedVf(vf);
        if (paired != nullptr) {
            // An enabled VF at the other end: the mailbox engine pairs the
            // two controls.
            GigabitVirtualFunction(*this, *paired, vf, false).PfControlWrite(value);
            return true;
        }
        // A claim made while the peer owns the buffer matches neither branch and leaves mbxOwn as
        // it was; the driver learns the outcome by reading back.
        if ((value & kPfOwns) && !(state_->mbxPeerOwns & bit)) {
            state_->mbxOwn |= bit;
        } else if (!(value & kPfOwns)) {
            state_->mbxOwn &= ~bit;
        }
        // The VF stand-in takes what the PF sent and acknowledges it.
        if ((value & kSent) && !state_->faults.mailboxPeerSilent) {
            // Acknowledgements sit 16 bits above the message bits: VF 2 sets 0x40000 here, while
            // its message sets 0x4 in PlacePeerMessage.
            Reg(kGbMbxVficr) |= 0x10000u << vf;
        }
        return true;
    }
    if (offset != kGbMbxVfControl) {
        return false;
    }
    // Unlike the PF side, a claim against a owning peer clears mbxOwn.
    state_->mbxOwn = (value & kVfOwns) && !state_->mbxPeerOwns ? 1 : 0;
    if ((value & kSent) && !state_->faults.mailboxPeerSilent) {
        PfStandInAnswers();
    }
    (void)kAck;  // the VF's acknowledge of a PF message asks nothing of the stand-in
    return true;
}

// The PF at the other end of a VF's mailbox: it acknowledges the message
// and answers the requests that take a reply.
void GigabitController::PfStandInAnswers() {
    // Fetched before anything is written, because the reply overwrites the request in the same
    // memory.
    const u32 message = Reg(kGbMbxPfMemory);
    const u32 type = message & 0xFFFF;
    state_->mbxPending |= kPfAcked;
    u32 reply[3] = {};
    u32 words = 0;
    if (type == kVfReset) {
        reply[0] = kVfReset | kMsgAck;
        for (u32 i = 0; i < 4; ++i) {
            // Lowest byte first: address bytes 0-3 fill this word, and bytes 4-5 the low half of
            // the next.
            reply[1] |= static_cast<u32>(kGbVfStationAddress[i]) << (8 * i);
        }
        reply[2] = kGbVfStationAddress[4] | (static_cast<u32>(kGbVfStationAddress[5]) << 8);
        words = 3;
        // Later replies carry kMsgClearToSend only once a reset request has been answered;
        // MailboxFunctionReset withdraws it.
        state_->mbxClearToSend = 1;
    } else if (type == kVfSetMacAddr || type == kVfSetPromisc) {
        reply[0] =
            type | (state_->faults.mailboxRefuse ? kMsgNack : kMsgAck) | (state_->mbxClearToSend ? kMsgClearToSend : 0);
        words = 1;
    }
    // Other request types are acknowledged but get no message, and the memory stays untouched.
    if (words != 0) {
        for (u32 i = 0; i < words; ++i) {
            Reg(kGbMbxPfMemory + 4 * i) = reply[i];
        }
        state_->mbxPending |= kPfMessage;
    }
}

// Drops ownership and unread events, then starts the reset period that MailboxRead ends.
void GigabitController::MailboxFunctionReset() {
    state_->mbxOwn = 0;
    state_->mbxPeerOwns = 0;
    state_->mbxPending = 0;
    state_->mbxClearToSend = 0;
    state_->vfResetting = 1;
    state_->vfResetDoneNs = Now() + static_cast<u64>(kGbVfResetUs) * 1000u;
}

void GigabitController::PlacePeerMessage(u32 vf, const std::vector<u32>& words) {
    // Each VF has 64 bytes, so VF 3's message starts 192 bytes in.
    const u32 base = config_.mailbox == GigabitMailbox::Pf ? kGbMbxPfMemory + 64 * (vf % kGbMbxVfs) : kGbMbxPfMemory;
    // Words beyond kGbMbxWords are dropped; a shorter message leaves the older words behind it.
    for (u32 i = 0; i < words.size() && i < kGbMbxWords; ++i) {
        Reg(base + 4 * i) = words[i];
    }
    if (config_.mailbox == GigabitMailbox::Pf) {
        Reg(kGbMbxVficr) |= 1u << (vf % kGbMbxVfs);
    } else {
        state_->mbxPending |= kPfMessage;
    }
}

void GigabitController::RaiseVfReset(u32 vf) {
    if (config_.mailbox == GigabitMailbox::Pf) {
        Reg(kGbMbxVflre) |= 1u << (vf % kGbMbxVfs);
    } else {
        // Reported at once, without the vfResetting delay.
        state_->mbxPending |= kResetDone;
    }
}

}  // namespace models
}  // namespace simhost
