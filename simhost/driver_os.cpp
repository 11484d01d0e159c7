// The simulated driver's operating-system services (request 0x801): I/O
// ports, registers and memory by kernel address, mappings, DMA blocks, time
// and delays, atomics, the debug print and copies.
#include "driverimpl.h"

#include <vector>

namespace simhost {
namespace driver {

namespace {

// ---- memory the driver reaches by kernel address ----

// Reads n bytes of a kernel target; false for a target a copy cannot take.
bool ReadTarget(Machine& m, const KernelTarget& t, u8* out, u64 n) {
    // The resolved target already carries a host pointer, so memory is a plain copy. Nothing here
    // checks n against the block; the callers pass the same length they gave ResolveKernel.
    if (t.kind == KernelTarget::Memory) {
        memcpy(out, t.bytes, n);
        return true;
    }
    if (t.kind != KernelTarget::Config) {
        return false;
    }
    // Configuration space is read a dword at a time and one byte is picked out of each: byte
    // offset 6 reads dword 6 / 4 = 1 and shifts it right by 8 * (6 & 3) = 16.
    for (u64 i = 0; i < n; i++) {
        const u64 at = t.offset + i;
        out[i] = t.device == kNoDevice
                     ? 0xFF
                     : static_cast<u8>(ConfigRead(m, t.device, static_cast<u32>(at / 4)) >> (8 * (at & 3)));
    }
    return true;
}

// Accepts the same kinds as ReadTarget and returns false, with nothing written, for the others.
bool WriteTarget(Machine& m, const KernelTarget& t, const u8* in, u64 n) {
    if (t.kind == KernelTarget::Memory) {
        memcpy(t.bytes, in, n);
        return true;
    }
    if (t.kind != KernelTarget::Config) {
        return false;
    }
    // A dword at a time, with the bytes the copy covers enabled.
    for (u64 i = 0; i < n;) {
        // A copy that starts or ends inside a dword is split at the dword borders. With offset 2
        // and n 4, the first pass covers dword 0 with enables 0xC and in[0] at bit 16, and the
        // second covers dword 1 with enables 0x3 and in[2] at bit 0.
        const u64 at = t.offset + i;
        const u32 dword = static_cast<u32>(at / 4);
        u8 enables = 0;
        u32 value = 0;
        // This loop advances the outer loop's i. Its condition holds on entry because dword was
        // taken from the same i, so each outer pass consumes at least one byte and the outer loop
        // ends.
        for (; i < n && (t.offset + i) / 4 == dword; i++) {
            const u32 byte = static_cast<u32>((t.offset + i) & 3);
            enables = static_cast<u8>(enables | 1u << byte);
            value |= static_cast<u32>(in[i]) << (8 * byte);
        }
        // With no device behind the address the bytes are dropped, yet the copy still counts as
        // done, the counterpart of reads that give 0xFF.
        if (t.device != kNoDevice) {
            ConfigWrite(m, t.device, dword, enables, value);
        }
    }
    return true;
}

// A register request on a kernel address: a window reaches the device
// model; mapped memory and configuration space are read as such.
u32 RegisterRead(Machine& m, const KernelTarget& t, u32 width) {
    u8 bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    switch (t.kind) {
    case KernelTarget::Registers:
        return DeviceRead(m, t.device, t.bar, t.offset, width);
    case KernelTarget::Memory:
    case KernelTarget::Config: {
        ReadTarget(m, t, bytes, width);
        // Starting from 0 keeps the bytes above width clear, so a 1-byte read of 0xAB gives
        // 0x000000AB. The copy fills the low bytes first, as a little-endian host lays them out.
        u32 value = 0;
        memcpy(&value, bytes, width);
        return value;
    }
    default:
        return AllOnes(width);
    }
}

void RegisterWrite(Machine& m, const KernelTarget& t, u32 width, u32 value) {
    u8 bytes[4];
    // All four bytes are laid out here, but WriteTarget takes just the first width of them, which
    // on a little-endian host are the low ones.
    memcpy(bytes, &value, sizeof(bytes));
    switch (t.kind) {
    case KernelTarget::Registers:
        DeviceWrite(m, t.device, t.bar, t.offset, width, value);
        break;
    case KernelTarget::Memory:
    case KernelTarget::Config:
        WriteTarget(m, t, bytes, width);
        break;
    default:
        break;  // nothing decodes there: the write is lost on the bus
    }
}

// A register request that only toggles the pins of a part the process has
// selected (or reads the function meanwhile, as a flush), or only moves data
// through a chip's window: the part's own lines record the command.
bool HeldByChip(Machine& m, const KernelTarget& t, bool write) {
    // Accesses to memory, configuration space or unclaimed addresses are never held back from the
    // trace by this test.
    if (t.kind != KernelTarget::Registers) {
        return false;
    }
    // The flags describe the access just made, so the callers clear them first, perform the access
    // and ask afterwards. While a part is selected, a read of its device is held in any case, but
    // a write is held only when pinWrite is set, so other register writes still get a line.
    return m.chipData || (m.pinsSelected == t.device && (!write || m.pinWrite));
}

const char* TargetName(const KernelTarget& t) {
    switch (t.kind) {
    case KernelTarget::Memory:
        return "memory";
    case KernelTarget::Config:
        return "config";
    case KernelTarget::Registers:
        return "registers";
    case KernelTarget::Unclaimed:
        return "unclaimed";
    default:
        return "none";
    }
}

// A copy or fill needs memory (or configuration space) behind its kernel side.
bool CopyTarget(Request& r, Machine& m, OXA_UPTR address, u64 count, KernelTarget* t) {
    *t = ResolveKernel(m, address, count);
    // A target of kind None brings its own reason, which goes into the trace; the kinds refused
    // below did resolve but have no bytes to copy.
    if (t->kind == KernelTarget::None) {
        BadAddress(r, t->reason);
        return false;
    }
    if (t->kind == KernelTarget::Registers || t->kind == KernelTarget::Unclaimed) {
        BadAddress(r, "registers: a copy on a register window");
        return false;
    }
    return true;
}

// " address=0x... registers value=0x...": one line's fields, made only
// when the line is written.
void RegisterFields(Request& r, OXA_UPTR address, const KernelTarget& t, u64 value) {
    // The fields are appended directly rather than through Field, so the quiet test that Field
    // makes has to be repeated here.
    if (r.quiet) {
        return;
    }
    r.fields += " address=";
    AppendHex(r.fields, U(address));
    r.fields += ' ';
    r.fields += TargetName(t);
    r.fields += " value=";
    AppendHex(r.fields, U(value));
}

// ---- request 0x801: operating-system services ----

}  // namespace

void OsServicesRequest(Request& r, Machine& m) {
    SimStateRecord& s = *m.state;
    switch (r.function) {
    case OXA_FN_READ_PORT8:
    case OXA_FN_READ_PORT16:
    case OXA_FN_READ_PORT32: {
        // Slots the driver fills or ignores must arrive as 0. The tests short-circuit, so p is not
        // touched after a size mismatch, and the first failing check is the reason that is kept.
        auto* p = Payload<_OXA_REQ_PORT_READ>(r);
        if (!p || !Zero(r, "Result", p->Result.U64) || !Zero(r, "Unused", p->Unused) || !PAD_ZERO(r, p, Pad0)) {
            break;
        }
        // The width is in bytes and is worked out here because WidthOf lists just the write
        // functions: a read code would fall to its default of 32 bits.
        const u32 width = r.function == OXA_FN_READ_PORT8 ? 1 : r.function == OXA_FN_READ_PORT16 ? 2 : 4;
        u32 device = 0, bar = 0;
        u64 offset = 0;
        // An I/O port no function decodes reads all ones.
        u32 value = AllOnes(width);
        const bool claimed = DecodePort(m, p->Port, width, &device, &bar, &offset);
        if (claimed) {
            value = DeviceRead(m, device, bar, offset, width);
        }
        // The whole 8-byte slot is written, so a narrow result has zeros above it.
        p->Result.U64 = value;
        Field(r, "port=0x%x value=0x%x%s", p->Port, value, claimed ? "" : " unclaimed");
        break;
    }
    case OXA_FN_WRITE_PORT8:
    case OXA_FN_WRITE_PORT16:
    case OXA_FN_WRITE_PORT32: {
        auto* p = Payload<_OXA_REQ_PORT_WRITE>(r);
        // FitsWidth refuses a value with bits above the function's width, for example 0x100 for an
        // 8-bit write, so the cast to u32 further down loses nothing.
        if (!p || !Zero(r, "Result", p->Result) || !Zero(r, "Unused", p->Unused) || !PAD_ZERO(r, p, Pad0) ||
            !FitsWidth(r, "Value", p->Value.U64, WidthOf(r.function))) {
            break;
        }
        // WidthOf counts bits while the port decoder and device model take bytes: 16 becomes 2.
        const u32 width = WidthOf(r.function) / 8;
        u32 device = 0, bar = 0;
        u64 offset = 0;
        const bool claimed = DecodePort(m, p->Port, width, &device, &bar, &offset);
        if (claimed) {
            DeviceWrite(m, device, bar, offset, width, static_cast<u32>(p->Value.U64));
        }
        Field(r, "port=0x%x value=0x%llx%s", p->Port, U(p->Value.U64), claimed ? "" : " unclaimed");
        break;
    }
    case OXA_FN_READ_REGISTER8:
    case OXA_FN_READ_REGISTER16:
    case OXA_FN_READ_REGISTER32: {
        auto* p = Payload<_OXA_REQ_REGISTER_READ>(r);
        if (!p || !Zero(r, "Result", p->Result.U64)) {
            break;
        }
        const u32 width = r.function == OXA_FN_READ_REGISTER8 ? 1 : r.function == OXA_FN_READ_REGISTER16 ? 2 : 4;
        const KernelTarget t = ResolveKernel(m, p->Address, width);
        if (t.kind == KernelTarget::None) {
            // The address is traced before BadAddress adds its refused= field, so a failed line
            // still shows what was asked for.
            Field(r, "address=0x%llx", U(p->Address));
            BadAddress(r, t.reason);
            break;
        }
        // Cleared before the access because HeldByChip reads it afterwards; a value left by an
        // earlier request would otherwise keep this one out of the trace.
        m.chipData = false;
        const u32 value = RegisterRead(m, t, width);
        p->Result.U64 = value;
        // One line's fields, made only when the line is written.
        r.quiet = r.quiet || HeldByChip(m, t, false);
        RegisterFields(r, p->Address, t, value);
        break;
    }
    case OXA_FN_WRITE_REGISTER8:
    case OXA_FN_WRITE_REGISTER16:
    case OXA_FN_WRITE_REGISTER32: {
        auto* p = Payload<_OXA_REQ_REGISTER_WRITE>(r);
        if (!p || !Zero(r, "Result", p->Result) || !ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused)) ||
            !PAD_ZERO(r, p, Pad0) || !FitsWidth(r, "Value", p->Value.U64, WidthOf(r.function))) {
            break;
        }
        const u32 width = WidthOf(r.function) / 8;
        const KernelTarget t = ResolveKernel(m, p->Address, width);
        if (t.kind == KernelTarget::None) {
            Field(r, "address=0x%llx", U(p->Address));
            BadAddress(r, t.reason);
            break;
        }
        m.chipData = false;
        // HeldByChip looks at pinWrite for writes only, so the read path does not reset it.
        m.pinWrite = false;
        RegisterWrite(m, t, width, static_cast<u32>(p->Value.U64));
        // Asked after the write, so pinsSelected is compared as it stands once the device has
        // taken the value.
        r.quiet = r.quiet || HeldByChip(m, t, true);
        RegisterFields(r, p->Address, t, p->Value.U64);
        break;
    }
    case OXA_FN_MMAP_ADDRESS:
    case OXA_FN_MMAP_ADDRESS_EX: {
        auto* p = Payload<_OXA_REQ_MMAP>(r);
        // Result arrives as 1 and is replaced by the mapping's own result, where 0 means success.
        // Extra must be 0 for the plain function, while the _EX one accepts any value.
        if (!p || !Preset(r, "Result", p->Result, 1) || !PAD_ZERO(r, p, Pad0) || !PAD_ZERO(r, p, Pad1) ||
            (r.function == OXA_FN_MMAP_ADDRESS && !Zero(r, "Extra", p->Extra))) {
            break;
        }
        // The high half is widened before the shift, since a 32-bit shift of a u32 would be
        // undefined. High 0x1 with low 0x80000000 gives 0x180000000.
        const u64 physical = static_cast<u64>(p->PhysicalHigh) << 32 | p->PhysicalLow;
        OXA_UPTR mapped = 0;
        std::string what;
        // A mapping that fails is an ordinary answer: the code goes back in Result and into the
        // trace, and r.error stays 0. Unmapping an unknown address, below, does set an error.
        p->Result = MapPhysical(m, physical, p->Length, &mapped, &what);
        p->Mapped = mapped;
        Field(r, "physical=0x%llx length=%llu %s", U(physical), U(p->Length), what.c_str());
        if (p->Result == 0) {
            Field(r, "mapped=0x%llx", U(mapped));
        } else {
            Field(r, "result=%u", p->Result);
        }
        break;
    }
    case OXA_FN_UNMAP_ADDRESS:
    case OXA_FN_UNMAP_ADDRESS_EX: {
        auto* p = Payload<_OXA_REQ_MMAP>(r);
        if (!p || !Preset(r, "Result", p->Result, 1) || !PAD_ZERO(r, p, Pad0) || !PAD_ZERO(r, p, Pad1) ||
            (r.function == OXA_FN_UNMAP_ADDRESS && !Zero(r, "Extra", p->Extra))) {
            break;
        }
        Field(r, "mapped=0x%llx", U(p->Mapped));
        // A nonzero result is reported twice, in the block's Result and as EFAULT through
        // BadAddress.
        p->Result = UnmapPhysical(m, p->Mapped);
        if (p->Result != 0) {
            BadAddress(r, "unissued: not a live mapping");
        }
        break;
    }
    case OXA_FN_GET_TIME_STAMP: {
        auto* p = Payload<_OXA_REQ_TIME_STAMP>(r);
        if (p && Zero(r, "Result", p->Result)) {
            // The time comes from the simulation's own clock in the shared state, not from the
            // host's, so it moves only as that state does.
            p->Result = s.clockNs;
            Field(r, "ns=%llu", U(s.clockNs));
        }
        break;
    }
    case OXA_FN_DELAY_MICROSECONDS: {
        auto* p = Payload<_OXA_REQ_DELAY>(r);
        if (p) {
            // Nothing waits here: the delay is noted in the request for its caller to carry out.
            r.delayUs = p->Microseconds;
            // Set before Field so that no text is formatted for a quiet delay.
            r.quiet = m.pinsSelected != kNoDevice;  // a half-clock of the selected part
            Field(r, "us=%u", p->Microseconds);
        }
        break;
    }
    case OXA_FN_GET_PHYSICAL_ADDRESS:
    case OXA_FN_GET_PHYSICAL_ADDRESS_EX: {
        auto* p = Payload<_OXA_REQ_PHYSICAL_ADDRESS>(r);
        if (p && Zero(r, "Result", p->Result) && Zero(r, "Extra", p->Extra) && PAD_ZERO(r, p, Pad0)) {
            // 0 for an address the driver does not know.
            p->Result = KernelToPhysical(m, p->Address);
            Field(r, "address=0x%llx physical=0x%llx", U(p->Address), U(p->Result));
        }
        break;
    }
    case OXA_FN_ALLOCATE_NONPAGED:
    case OXA_FN_ALLOCATE_NONPAGED_EX: {
        auto* p = Payload<_OXA_REQ_ALLOCATE_NONPAGED>(r);
        if (!p || !Zero(r, "Result", p->Result) || !Zero(r, "Physical", p->Physical) || !PAD_ZERO(r, p, Pad0) ||
            !PAD_ZERO(r, p, Pad1) || (r.function == OXA_FN_ALLOCATE_NONPAGED && !Zero(r, "Extra", p->Extra))) {
            break;
        }
        u64 physical = 0;
        p->Result = AllocateDma(m, p->Size, p->Alignment, &physical);
        // The physical address is passed on only with a successful allocation; otherwise both
        // outputs are 0.
        p->Physical = p->Result != 0 ? physical : 0;
        Field(r, "size=%llu alignment=%u", U(p->Size), p->Alignment);
        if (p->Result != 0) {
            Field(r, "kernel=0x%llx physical=0x%llx", U(p->Result), U(physical));
        } else {
            // A failed allocation is a valid answer with Result 0, not a bad address, so r.error
            // is left alone.
            Field(r, "failed");
        }
        break;
    }
    case OXA_FN_FREE_NONPAGED:
    case OXA_FN_FREE_NONPAGED_EX: {
        auto* p = Payload<_OXA_REQ_FREE_NONPAGED>(r);
        if (!p || !PAD_ZERO(r, p, Pad0) || (r.function == OXA_FN_FREE_NONPAGED && !Zero(r, "Extra", p->Extra))) {
            break;
        }
        u64 physical = 0;
        u32 size = 0;
        // Traced before the block is freed, so the line names the address whether or not FreeDma
        // accepts it.
        Field(r, "kernel=0x%llx", U(p->Address));
        if (!FreeDma(m, p->Address, &physical, &size)) {
            BadAddress(r, "unissued: not the start of a live DMA block");
        }
        break;
    }
    case OXA_FN_ATOMIC_INCREMENT:
    case OXA_FN_ATOMIC_DECREMENT: {
        auto* p = Payload<_OXA_REQ_ATOMIC>(r);
        if (!p || !Zero(r, "Result", p->Result) || !PAD_ZERO(r, p, Pad0)) {
            break;
        }
        Field(r, "address=0x%llx", U(p->Address));
        const KernelTarget t = ResolveKernel(m, p->Address, 4);
        // A counter must lie in plain memory; configuration space is refused along with register
        // windows. BadAddress keeps the text before the colon, so this traces as
        // refused=registers.
        if (t.kind != KernelTarget::Memory) {
            BadAddress(r, t.kind == KernelTarget::None ? t.reason : "registers: not memory");
            break;
        }
        u32 counter = 0;
        memcpy(&counter, t.bytes, 4);
        // Adding 0xFFFFFFFF subtracts 1 modulo 2^32: 5 becomes 4, and 0 wraps to 0xFFFFFFFF.
        // Unsigned arithmetic makes the wrap well defined.
        counter += r.function == OXA_FN_ATOMIC_INCREMENT ? 1u : 0xFFFFFFFFu;
        memcpy(t.bytes, &counter, 4);
        p->Result = counter;  // the new value
        Field(r, "value=%u", counter);
        break;
    }
    case OXA_FN_ATOMIC_TEST_SET: {
        auto* p = Payload<_OXA_REQ_ATOMIC_TEST_SET>(r);
        if (!p || !Zero(r, "Result", p->Result)) {
            break;
        }
        // The words: the kernel address (low, high) and the value to store;
        // the answer is the value that was there.
        const u64 address = static_cast<u64>(p->Word[1]) << 32 | p->Word[0];
        Field(r, "address=0x%llx value=0x%x", U(address), p->Word[2]);
        // Matters where OXA_UPTR is 32 bits: a nonzero high word would be cut off by the cast and
        // a different address would be resolved. With 64-bit addresses the two sides are equal.
        if (address != static_cast<OXA_UPTR>(address)) {
            BadAddress(r, "unissued: wider than an address of this build");
            break;
        }
        const KernelTarget t = ResolveKernel(m, static_cast<OXA_UPTR>(address), 4);
        if (t.kind != KernelTarget::Memory) {
            BadAddress(r, t.kind == KernelTarget::None ? t.reason : "registers: not memory");
            break;
        }
        u32 old = 0;
        // The old value has to be read before the store below replaces it, since it is the answer.
        memcpy(&old, t.bytes, 4);
        memcpy(t.bytes, &p->Word[2], 4);
        p->Result = old;
        Field(r, "old=0x%x", old);
        break;
    }
    case OXA_FN_DEBUG_PRINT: {
        auto* p = Payload<_OXA_REQ_DEBUG_PRINT>(r);
        if (!p || !Preset(r, "Result", p->Result, kDebugPrintFailed)) {
            break;
        }
        // The search is bounded by the array, so a text that fills it without a terminator is
        // accepted; the check below then covers 0 bytes. Otherwise the terminator and everything
        // after it must be 0.
        const size_t length = strnlen(p->Text, sizeof(p->Text));
        if (!ZeroBytes(r, "Text after its end", p->Text + length, sizeof(p->Text) - length)) {
            break;
        }
        // The driver writes the text to the kernel log; the trace is that log.
        p->Result = 0;
        Field(r, "text=%s", Quoted(p->Text, length).c_str());
        break;
    }
    case OXA_FN_KMEMSET: {
        auto* p = Payload<_OXA_REQ_KMEMSET>(r);
        if (!p || !PAD_ZERO(r, p, Pad0)) {
            break;
        }
        // Only the low byte of Value counts, as with memset: 0x1FF is traced as 0xff and fills
        // with 0xFF.
        Field(r, "destination=0x%llx count=%llu value=0x%x", U(p->Destination), U(p->Count), p->Value & 0xFF);
        KernelTarget t;
        // A count of 0 ends here before the address is resolved, so it succeeds even for an
        // address no target has.
        if (p->Count == 0 || !CopyTarget(r, m, p->Destination, p->Count, &t)) {
            break;
        }
        // The fill is built as a buffer so that WriteTarget can treat it like any copy, including
        // the byte enables for configuration space.
        const std::vector<u8> fill(p->Count, static_cast<u8>(p->Value));
        WriteTarget(m, t, fill.data(), p->Count);
        break;
    }
    case OXA_FN_KTOU_MEMCPY:
    case OXA_FN_KTOK_MEMCPY:
    case OXA_FN_UTOK_MEMCPY: {
        auto* p = Payload<_OXA_REQ_MEMCPY>(r);
        if (!p) {
            break;
        }
        Field(r, "source=0x%llx destination=0x%llx count=%llu", U(p->Source), U(p->Destination), U(p->Count));
        if (p->Count == 0) {
            break;  // touches nothing
        }
        // The two flags cover all three directions: kernel to kernel sets both, and the other two
        // functions set one each. A side whose flag is false is a pointer of the process and is
        // not resolved.
        const bool fromKernel = r.function != OXA_FN_UTOK_MEMCPY;
        const bool toKernel = r.function != OXA_FN_KTOU_MEMCPY;
        // The process's side is its own memory, as it passed it.
        if ((!fromKernel && p->Source == 0) || (!toKernel && p->Destination == 0)) {
            BadAddress(r, "null: no process memory at 0");
            break;
        }
        KernelTarget source, destination;
        // Both kernel sides are resolved before any byte moves, so a bad destination leaves
        // nothing half copied.
        if ((fromKernel && !CopyTarget(r, m, p->Source, p->Count, &source)) ||
            (toKernel && !CopyTarget(r, m, p->Destination, p->Count, &destination))) {
            break;
        }
        // Going through a buffer completes the whole read before the first write, so overlapping
        // kernel ranges copy correctly and either side may be configuration space.
        std::vector<u8> bytes(p->Count);
        if (fromKernel) {
            ReadTarget(m, source, bytes.data(), p->Count);
        } else {
            memcpy(bytes.data(), reinterpret_cast<const void*>(p->Source), p->Count);
        }
        if (toKernel) {
            WriteTarget(m, destination, bytes.data(), p->Count);
        } else {
            memcpy(reinterpret_cast<void*>(p->Destination), bytes.data(), p->Count);
        }
        break;
    }
    case OXA_FN_ENABLE_DEBUG_PRINT: {
        auto* p = Payload<_OXA_REQ_ENABLE_DEBUG_PRINT>(r);
        // One bit wide means 0 or 1: a value of 2 leaves a 1 after the shift and the block is
        // refused.
        if (p && FitsWidth(r, "On", p->On, 1)) {
            // Kept in the machine's state, so the setting outlasts this request.
            s.driver.debugPrint = p->On;
            Field(r, "on=%u", p->On);
        }
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

}  // namespace driver
}  // namespace simhost
