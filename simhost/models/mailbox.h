// The PF/VF mailbox engine the controller models share: one VF's
// mailbox with both of its ends, the PF's driver as a scripted stand-in,
// and the message table the stand-in answers by.
//
// Each side has a control word. The PF's: 0x1 message sent, 0x2
// acknowledge, 0x8 PF owns the buffer. The VF's: 0x1 request (message
// sent), 0x2 acknowledge, 0x4 VF owns, 0x10 PF message waiting, 0x20 PF
// acknowledged, 0x40 reset in progress, 0x80 reset done; 0x10, 0x20 and
// 0x80 clear when read. An owner bit is granted only while the other side
// does not hold the buffer; every control write sets or clears the
// writer's owner bit as written, and a sent or acknowledge write releases
// it and raises the other side's indication (for the PF: its cause word,
// which the model holds). A function-level reset shows 0x40 for a while,
// then 0x80, raises the PF's reset event and releases both owners.
#pragma once

#include "access/src/oxatypes.h"

namespace simhost {
namespace models {

// The bits of the mailbox controls and of a message's first word.
namespace mbx {
constexpr u32 kSent = 0x1;
constexpr u32 kAck = 0x2;
constexpr u32 kVfOwns = 0x4;
constexpr u32 kPfOwns = 0x8;
constexpr u32 kPfMessage = 0x10;
constexpr u32 kPfAcked = 0x20;
constexpr u32 kResetting = 0x40;
constexpr u32 kResetDone = 0x80;
constexpr u32 kReadToClear = kPfMessage | kPfAcked | kResetDone;
constexpr u32 kMsgAck = 0x80000000;
constexpr u32 kMsgNack = 0x40000000;
constexpr u32 kMsgClearToSend = 0x20000000;
constexpr u32 kVfReset = 1;
constexpr u32 kVfSetMacAddr = 2;
constexpr u32 kVfSetPromisc = 6;
constexpr u32 kWords = 16;
}  // namespace mbx

// One VF's mailbox as the model's record keeps it. Times are split into
// two words so the layout is one in 32- and 64-bit processes.
struct MailboxState {
    u32 pfOwns;          // the PF holds the buffer
    u32 vfOwns;          // the VF holds the buffer
    u32 vfPending;       // 0x10, 0x20, 0x80 of the VF's control not read yet
    u32 resetting;       // 0x40 until resetDone
    u32 clearToSend;     // the stand-in's replies carry clear-to-send
    u32 standInPending;  // the stand-in takes the VF's message at standInDue
    u32 resetDoneLo, resetDoneHi;
    u32 standInDueLo, standInDueHi;
};
static_assert(sizeof(MailboxState) == 40, "mailbox state: one layout in both builds");

// How a controller's PF driver stand-in answers (the message table) and
// what its knobs ask of it.
struct MailboxRules {
    u32 resetReplyWords = 3;    // 0x80000001, the address in words 1-2 (4: the multicast filter type in word 3)
    u32 setMacReplyWords = 1;   // 1: the type with ACK or NACK; 3: the address follows
    u32 refusableTypes = 0;     // bit t: mailbox_refuse makes the stand-in NACK type t
    bool replyToOthers = true;  // other types get an ACK word (false: only the acknowledge)
    bool standIn = false;       // the PF's driver is played (pf_driver_stand_in)
    bool silent = false;        // mailbox_peer_silent: it answers nothing
    bool refuse = false;        // mailbox_refuse
    bool nackReset = false;     // the reset is answered 0x40000001
    bool resetStuck = false;    // a function-level reset's 0x40 never clears
    u64 resetNs = 20000;        // 0x40 shows this long
    u64 standInNs = 50000;      // the stand-in answers this long after a request
};

// The model around one mailbox: its buffer, the PF's indications and what
// the stand-in reads of the PF.
class MailboxHost {
public:
    virtual ~MailboxHost() = default;
    virtual u64 Now() const = 0;
    virtual u32& Word(u32 index) = 0;  // the 16-word buffer, one store for both sides
    // The PF's cause bits: the VF's request (message sent) or acknowledge;
    // DropRequest clears the request once the stand-in took the message.
    virtual void RaiseRequest() = 0;
    virtual void RaiseAck() = 0;
    virtual void DropRequest() = 0;
    virtual void RaiseResetEvent() = 0;
    // What the stand-in gives the VF: its station address (bytes 0-3,
    // bytes 4-5 in the low half) and the PF's multicast filter type.
    virtual void StationAddress(u32* low, u32* high) = 0;
    virtual u32 MulticastFilterType() { return 0; }
};

class Mailbox {
public:
    Mailbox(MailboxState& state, MailboxHost& host, const MailboxRules& rules)
        : state_(state), host_(host), rules_(rules) {}

    u32 PfControlRead() const { return state_.pfOwns ? mbx::kPfOwns : 0; }
    void PfControlWrite(u32 value);
    // The VF's control: a read clears 0x10, 0x20 and 0x80; Peek does not.
    u32 VfControlRead();
    u32 VfControlPeek() const;
    static u32 VfControlOf(const MailboxState& state) {
        return (state.vfOwns ? mbx::kVfOwns : 0) | (state.resetting ? mbx::kResetting : 0) | state.vfPending;
    }
    void VfControlWrite(u32 value);
    // A function-level reset of the VF.
    void FunctionReset();
    // Power-on: nothing pending, nobody owns the buffer.
    void Clear();
    // The reset's end and the stand-in's answer, when due.
    void Catch();
    // The stand-in's answer to the message in the buffer (also for models
    // whose stand-in answers at once).
    void StandInAnswers();

private:
    MailboxState& state_;
    MailboxHost& host_;
    const MailboxRules& rules_;
};

}  // namespace models
}  // namespace simhost
