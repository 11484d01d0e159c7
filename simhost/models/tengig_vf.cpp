// The virtual functions of the 10-gigabit PF as its register file holds
// them: see "The virtual functions of zrn and zrp" in tengig.h.
#include "simhost/models/tengig.h"

#include <cstring>

namespace simhost {
namespace models {

namespace {

// Models each VF's mailbox, configuration dwords, packet counters and resets on top of the PF's
// TengigState, where all lasting data sits. TengigVfRead and TengigVfWrite decode a register
// offset and return true once they have answered it, false when the access is not settled here.
// Mailbox accesses build a short-lived TengigMailboxHost through which the shared Mailbox engine
// reaches the PF's registers. Configuration writes feed back into TengigVfQueueBlocked, which
// refuses a VF's queues while its bus mastering is off. On the first generation the reads, writes,
// counting and queue check do nothing.
bool HasVfs(const ModelContext& m) {
    return !TengigIsFirstGeneration(m.setup.device);
}

// Decides the VF device identifier and whether the kTgVflreZrnLow and kTgVflreZrnHigh offsets are
// answered.
bool IsZrp(const ModelContext& m) {
    return m.setup.device == 0x1512 || m.setup.device == 0xF0C2;
}

u16 VfDeviceId(const ModelContext& m) {
    return IsZrp(m) ? 0x1515 : 0x10ED;
}

// VF i's mailbox, seen from the PF's register file.
class TengigMailboxHost : public MailboxHost {
public:
    // The fault switches are copied into the rules here, so a host sees the faults as they stood
    // when it was built. Hosts are made afresh for each access, which lets a changed fault take
    // effect on the next one.
    TengigMailboxHost(ModelContext& m, u32 vf) : m_(m), state_(m.State<TengigState>()), vf_(vf) {
        rules_.resetReplyWords = 4;
        rules_.setMacReplyWords = 3;
        // A mask with one bit per message type, so further refusable types are added by OR-ing in
        // their bits.
        rules_.refusableTypes = 1u << mbx::kVfSetMacAddr;
        rules_.replyToOthers = false;
        rules_.standIn = m.setup.pfDriverStandIn;
        rules_.silent = state_.faults.mailboxPeerSilent != 0;
        rules_.refuse = state_.faults.mailboxRefuse != 0;
        rules_.nackReset = state_.faults.mailboxNackReset != 0;
        rules_.resetStuck = state_.faults.vfResetStuck != 0;
        rules_.resetNs = static_cast<u64>(kTgVfResetUs) * 1000u;
        rules_.standInNs = static_cast<u64>(kTgPfStandInUs) * 1000u;
    }
    // The engine is handed this host, so the host must outlive it. In a chained call the temporary
    // host lasts until the end of the full expression.
    Mailbox Engine() { return Mailbox(state_.mailboxes[vf_], *this, rules_); }

    u64 Now() const override { return m_.NowNs(); }
    // Each VF has a 64-byte window: word 3 of VF 2 is at kTgMbxMemory + 140. The modulo keeps an
    // index inside the VF's own window.
    u32& Word(u32 index) override { return Reg(kTgMbxMemory + 64 * vf_ + 4 * (index % mbx::kWords)); }
    // One cause word serves 16 VFs, requests in bits 0-15 and acknowledgements in bits 16-31. VF
    // 18 uses word 1, bit 2 for a request and bit 18 for an acknowledgement.
    void RaiseRequest() override { Cause() |= 1u << (vf_ % 16); }
    void RaiseAck() override { Cause() |= 1u << (16 + vf_ % 16); }
    void DropRequest() override { Cause() &= ~(1u << (vf_ % 16)); }
    // Reset events pack 32 VFs to a word, unlike the mailbox causes: VF 40 is word 1 bit 8.
    void RaiseResetEvent() override { Reg(kTgVflrec + 4 * (vf_ / 32)) |= 1u << (vf_ % 32); }
    void StationAddress(u32* low, u32* high) override {
        // Entry 0 is skipped, so VF i owns address entry i + 1. The table is split in two: VF 14
        // has entry 15 in the block at kTgRal0, VF 15 has entry 16, counted from kTgRalHigh.
        const u32 entry = vf_ + 1;
        const u32 at = entry <= 15 ? kTgRal0 + 8 * entry : kTgRalHigh + 8 * entry;
        *low = Reg(at);
        *high = Reg(at + 4);
    }
    u32 MulticastFilterType() override { return Reg(kTgMcstCtrl) & 3u; }

private:
    u32& Reg(u32 offset) { return state_.regs[offset / 4]; }
    u32& Cause() { return Reg(kTgMbvficr + 4 * (vf_ / 16)); }

    ModelContext& m_;
    TengigState& state_;
    u32 vf_;
    MailboxRules rules_;
};

// On success *vf is the index of the 32-bit word within the block, which is a VF number only for
// blocks with one word per VF. On failure it is left untouched.
bool InRange(u32 offset, u32 base, u32 count, u32* vf) {
    if (offset < base || offset >= base + 4 * count) {
        return false;
    }
    *vf = (offset - base) / 4;
    return true;
}

// The VF a configuration access through 0x11088 names, and the dword.
bool ConfigTarget(const TengigState& state, u32* vf, u32* dword) {
    // Bits 16-21 name the VF and bits 0-11 the byte offset, so 0x00030004 in those fields gives VF
    // 3, dword 1. Both outputs are set even when the result is false.
    const u32 index = state.regs[kTgVfConfigIndex / 4];
    *vf = (index >> 16) & 0x3Fu;
    *dword = (index & 0xFFFu) / 4;
    return (index & kTgVfConfigEnable) != 0 && *dword < kTgVfConfigBytes / 4;
}

// A function-level reset of VF vf.
void FunctionReset(ModelContext& m, u32 vf) {
    TengigState& state = m.State<TengigState>();
    m.Trace("vf%u function reset", vf);
    TengigMailboxHost(m, vf).Engine().FunctionReset();
    // A VF owns four consecutive queue pairs: VF 5 has 20 to 23. Their enable bits are dropped in
    // both directions, so they stay stopped until enabled again.
    for (u32 q = 4 * vf; q < 4 * vf + 4 && q < kTgTxQueuesMax; ++q) {
        state.regs[(TengigRxBlock(q) + kTgQueueControl) / 4] &= ~kTgRxQueueEnable;
        state.regs[(TengigTxBlock(q) + kTgQueueControl) / 4] &= ~kTgRxQueueEnable;
    }
}

}  // namespace

void TengigVfPowerOn(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    for (u32 vf = 0; vf < kTgVfs; ++vf) {
        state.mailboxes[vf] = MailboxState();
        for (u32& dword : state.vfConfig[vf]) {
            dword = 0;
        }
        // Dword 0 holds the device identifier above the vendor's, 0x15158086 for zrp. The command
        // dword starts at zero, so bus mastering is off until a configuration write turns it on.
        state.vfConfig[vf][0] = static_cast<u32>(VfDeviceId(m)) << 16 | 0x8086u;
    }
}

// Only queues of VFs that are switched on can be refused. With 8 VFs enabled, queues 0-31 are
// checked, while queue 32 belongs to no enabled VF and passes.
bool TengigVfQueueBlocked(ModelContext& m, u32 queue) {
    TengigState& state = m.State<TengigState>();
    if (!HasVfs(m) || (state.regs[kTgGcr / 4] & kTgGcrVtMode) == 0 || queue / 4 >= kTgVfs) {
        return false;
    }
    const u8* config = m.Config();
    u32 control = 0;
    u32 numVfs = 0;
    memcpy(&control, config + kTgIovControl, 4);
    memcpy(&numVfs, config + kTgIovNumVfs, 4);
    const u32 vf = queue / 4;
    if ((control & kTgIovVfEnable) == 0 || vf >= (numVfs & 0xFFFFu)) {
        return false;
    }
    if ((state.vfConfig[vf][kTgVfCommandDword] & kTgVfBusMaster) != 0) {
        return false;
    }
    m.Trace("vf%u queue %u refused: bus mastering off", vf, queue);
    return true;
}

// The strides differ by counter: 4 bytes per VF for sent packets, 8 for sent octets and 64 for the
// receive counters.
void TengigVfCount(ModelContext& m, bool transmit, u32 queue, const std::vector<u8>& frame) {
    TengigState& state = m.State<TengigState>();
    if (!HasVfs(m) || (state.regs[kTgGcr / 4] & kTgGcrVtMode) == 0 || queue / 4 >= kTgVfs) {
        return;
    }
    const u32 vf = queue / 4;
    const u32 bytes = static_cast<u32>(frame.size());
    if (transmit) {
        state.regs[(kTgVfTxPackets + 4 * vf) / 4] += 1;
        state.regs[(kTgVfTxOctets + 8 * vf) / 4] += bytes;
        return;
    }
    state.regs[(kTgVfRxPackets + 64 * vf) / 4] += 1;
    state.regs[(kTgVfRxOctets + 64 * vf) / 4] += bytes;
    const bool broadcast = frame.size() >= 6 && frame[0] == 0xFF && frame[1] == 0xFF && frame[2] == 0xFF &&
                           frame[3] == 0xFF && frame[4] == 0xFF && frame[5] == 0xFF;
    // The group bit is also set in a broadcast address, so broadcasts are excluded explicitly.
    if (!frame.empty() && (frame[0] & 1u) != 0 && !broadcast) {
        state.regs[(kTgVfRxMulticast + 64 * vf) / 4] += 1;
    }
}

bool TengigVfRead(ModelContext& m, u32 offset, bool sideEffects, u32* value) {
    if (!HasVfs(m)) {
        return false;
    }
    TengigState& state = m.State<TengigState>();
    u32 vf = 0;
    // The stand-in's answer is in the buffer and the cause word once due.
    if (sideEffects && offset >= kTgMbxMemory && offset < kTgMbxMemory + 64 * kTgVfs) {
        // Catch lets a due reply land in the buffer first; returning false then leaves the plain
        // register read to the caller.
        TengigMailboxHost(m, (offset - kTgMbxMemory) / 64).Engine().Catch();
        return false;
    }
    if (sideEffects && InRange(offset, kTgMbvficr, kTgMbvficrWords, &vf)) {
        // Here vf is a cause word's index, so all 16 VFs sharing that word are caught up before it
        // is read.
        for (u32 i = 16 * vf; i < 16 * vf + 16; ++i) {
            TengigMailboxHost(m, i).Engine().Catch();
        }
        return false;
    }
    if (InRange(offset, kTgPfMailbox, kTgVfs, &vf)) {
        *value = TengigMailboxHost(m, vf).Engine().PfControlRead();
        return true;
    }
    if (InRange(offset, kTgVfMailbox, kTgVfs, &vf)) {
        // A read without side effects must not disturb the mailbox, hence the peek.
        TengigMailboxHost host(m, vf);
        *value = sideEffects ? host.Engine().VfControlRead() : host.Engine().VfControlPeek();
        return true;
    }
    if (!IsZrp(m) && (offset == kTgVflreZrnLow || offset == kTgVflreZrnHigh)) {
        *value = state.regs[(kTgVflrec + (offset == kTgVflreZrnHigh ? 4 : 0)) / 4];
        return true;
    }
    if (offset == kTgVfConfigData) {
        u32 dword = 0;
        *value = ConfigTarget(state, &vf, &dword) ? state.vfConfig[vf][dword] : 0xFFFFFFFFu;
        return true;
    }
    return false;
}

bool TengigVfWrite(ModelContext& m, u32 offset, u32 value) {
    if (!HasVfs(m)) {
        return false;
    }
    TengigState& state = m.State<TengigState>();
    u32 vf = 0;
    if (InRange(offset, kTgMbvficr, kTgMbvficrWords, &vf) || InRange(offset, kTgVflrec, kTgVflrecWords, &vf)) {
        // With causes 0x5 pending, writing 0x1 leaves 0x4.
        state.regs[offset / 4] &= ~value;  // write 1 to clear
        return true;
    }
    if (InRange(offset, kTgPfMailbox, kTgVfs, &vf)) {
        TengigMailboxHost(m, vf).Engine().PfControlWrite(value);
        return true;
    }
    if (InRange(offset, kTgVfMailbox, kTgVfs, &vf)) {
        TengigMailboxHost(m, vf).Engine().VfControlWrite(value);
        return true;
    }
    if (InRange(offset, kTgVfControl, kTgVfs, &vf)) {
        // The reset bit is never stored, so it reads back as zero; the reset runs after the other
        // bits are in place.
        state.regs[offset / 4] = value & ~kTgVfControlReset;
        if (value & kTgVfControlReset) {
            FunctionReset(m, vf);
        }
        return true;
    }
    if (offset == kTgVfConfigData) {
        u32 dword = 0;
        // A closed window or an offset past the modelled dwords drops the write, yet the access
        // still counts as handled.
        if (!ConfigTarget(state, &vf, &dword)) {
            m.Trace("vf configuration write 0x%08X dropped: window closed", value);
        } else if (dword != 0) {  // the identifiers are read-only
            state.vfConfig[vf][dword] = value;
        }
        return true;
    }
    return false;
}

}  // namespace models
}  // namespace simhost
