// The kernel driver vkrlinux as the simulated host runs it: the device node,
// /proc/devices and the request protocol on /dev/oxa.
//
// Every request block is checked against the layout of oxaioctl.h for the
// caller's build (the simulation is compiled into the caller, so its own
// sizeof(void*) is the caller's): a known request and function, Reserved 0,
// InputSize the payload's size, padding and unused fields 0 and the preset
// fields as the library presets them. A block that fails is refused whole:
// ioctl fails with EINVAL, the block is left as it came, the refusal is
// counted and traced. Each request number has one dispatch function with a
// switch on the function number.
//
// A well-formed request that names memory the driver never issued (a kernel
// address that is no live DMA block or mapping, or lies beyond one, a copy
// on a register window) fails with EFAULT, is counted as a refused address
// and traced with refused=WHY: the driver never touches memory it does not
// own. Configuration requests on locations where no function is answer at
// once, without the host lock and without a trace line: a bus scan asks
// about every device number of fifteen segments.
#include "devmodel.h"

#include "access/src/oxaioctl.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace simhost {

namespace {

// The preset of 0x801 fn 47: "Debug Print Failed", severity 3, facility 10.
constexpr u32 kDebugPrintFailed = 0xC86A800Bu;
// The first word of an adapter's kernel context (0x803 fns 1, 3).
constexpr u32 kKernelContextSignature = 0xA5BABA5Au;
constexpr u32 kKernelContextSize = 20;
// Results of the kernel's configuration access that the driver passes on.
constexpr u32 kPciDeviceNotFound = 0x86;
constexpr u32 kPciBadRegister = 0x87;
constexpr u32 kPciFailed = 0x88;  // the fault knobs

struct Request {
    u32 request = 0;
    u32 function = 0;
    _OXA_IOCTL_HEADER* header = nullptr;
    u8* payload = nullptr;
    bool refused = false;
    std::string reason;  // why the block was refused
    std::string fields;  // key fields of the trace line
    int error = 0;       // errno of a well-formed request that fails
    u32 delayUs = 0;     // fn 36: the wait, done after the answer
    bool badAddress = false;  // failed on memory the driver never issued
    bool fast = false;        // answered without the host lock (absent functions only)
    bool needsLock = false;   // fast: the request needs the host after all
    bool quiet = false;       // not traced (an absent function's configuration request)
};

void Refuse(Request& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Refuse(Request& r, const char* format, ...) {
    if (r.refused) {
        return;
    }
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    r.refused = true;
    r.reason = text;
}

void Field(Request& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Field(Request& r, const char* format, ...) {
    if (r.quiet) {
        return;  // no line to write: a scan's empty locations cost no formatting
    }
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    r.fields += " ";
    r.fields += text;
}

// The payload of the block when InputSize is size, else a refusal.
template <typename PAYLOAD>
PAYLOAD* PayloadOfSize(Request& r, u32 size) {
    if (r.header->InputSize != size) {
        Refuse(r, "InputSize=%u expected %u", r.header->InputSize, size);
        return nullptr;
    }
    return reinterpret_cast<PAYLOAD*>(r.payload);
}

template <typename PAYLOAD>
PAYLOAD* Payload(Request& r) {
    return PayloadOfSize<PAYLOAD>(r, OxaIoctlInputSize<PAYLOAD>());
}

bool Zero(Request& r, const char* field, u64 value) {
    if (value != 0) {
        Refuse(r, "%s=0x%llx not 0", field, static_cast<unsigned long long>(value));
        return false;
    }
    return true;
}

bool Preset(Request& r, const char* field, u64 value, u64 preset) {
    if (value != preset) {
        Refuse(r, "%s=0x%llx not the preset 0x%llx", field, static_cast<unsigned long long>(value),
               static_cast<unsigned long long>(preset));
        return false;
    }
    return true;
}

bool ZeroBytes(Request& r, const char* field, const void* bytes, size_t count) {
    const u8* p = static_cast<const u8*>(bytes);
    for (size_t i = 0; i < count; i++) {
        if (p[i] != 0) {
            Refuse(r, "%s byte %zu=0x%02x not 0", field, i, p[i]);
            return false;
        }
    }
    return true;
}

// A value slot of 8 bytes carries a value of the function's width; the bytes
// above it are sent as 0.
bool FitsWidth(Request& r, const char* field, u64 value, unsigned bits) {
    if (bits < 64 && (value >> bits) != 0) {
        Refuse(r, "%s=0x%llx wider than %u bits", field, static_cast<unsigned long long>(value), bits);
        return false;
    }
    return true;
}

// Padding that exists only in the 64-bit layout.
#if OXA_64BIT_BUILD
#define PAD_ZERO(r, p, field) Zero(r, #field, (p)->field)
#else
#define PAD_ZERO(r, p, field) true
#endif

unsigned WidthOf(u32 function) {
    switch (function) {
    case OXA_FN_WRITE_PORT8:
    case OXA_FN_WRITE_REGISTER8:
        return 8;
    case OXA_FN_WRITE_PORT16:
    case OXA_FN_WRITE_REGISTER16:
        return 16;
    default:
        return 32;
    }
}

bool ResourcesZero(Request& r, const _OXA_IOCTL_RESOURCE* resources) {
    return ZeroBytes(r, "Resources", resources, sizeof(_OXA_IOCTL_RESOURCE) * OXA_IOCTL_RESOURCE_COUNT);
}

std::string Quoted(const char* text, size_t length) {
    std::string out = "\"";
    for (size_t i = 0; i < length && text[i] != '\0'; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A text as a trace value: bare when it is one plain word, else quoted.
std::string TraceText(const char* text, size_t length) {
    const size_t n = strnlen(text, length);
    bool plain = n > 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        plain = plain && c > 0x20 && c < 0x7F && c != '"' && c != '\\';
    }
    return plain ? std::string(text, n) : Quoted(text, n);
}


u32 AllOnes(u32 width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

unsigned long long U(u64 value) {
    return static_cast<unsigned long long>(value);
}

// A well-formed request on memory the driver does not own.
void BadAddress(Request& r, const std::string& why) {
    r.error = EFAULT;
    r.badAddress = true;
    Field(r, "refused=%s", why.substr(0, why.find(':')).c_str());
}

u32 LocationWord(const _OXA_DEVICE_LOCATION& location) {
    u32 word = 0;
    memcpy(&word, &location, sizeof(word));
    return word;
}

// The function a request names by the first word of its location, present
// and powered; kNoDevice otherwise.
u32 Addressed(const Machine& m, const _OXA_DEVICE_LOCATION& location) {
    const u32 device = FindFunction(m, LocationWord(location));
    return device != kNoDevice && Powered(m, device) ? device : kNoDevice;
}

// Trace fields of a configuration request: the location, and for one
// that found no function, no trace line unless the host asks for them.
void Located(Request& r, const Machine& m, const _OXA_DEVICE_LOCATION& location, bool absent) {
    if (absent) {
        r.quiet = !m.setup->traceAbsentConfig;
    }
    if (!r.quiet) {
        Field(r, "%s", SlotText(LocationWord(location) & 0xFF00FFFFu).c_str());
    }
}

// ---- memory the driver reaches by kernel address ----

// Reads n bytes of a kernel target; false for a target a copy cannot take.
bool ReadTarget(Machine& m, const KernelTarget& t, u8* out, u64 n) {
    if (t.kind == KernelTarget::Memory) {
        memcpy(out, t.bytes, n);
        return true;
    }
    if (t.kind != KernelTarget::Config) {
        return false;
    }
    for (u64 i = 0; i < n; i++) {
        const u64 at = t.offset + i;
        out[i] = t.device == kNoDevice ? 0xFF
                                       : static_cast<u8>(ConfigRead(m, t.device, static_cast<u32>(at / 4)) >> (8 * (at & 3)));
    }
    return true;
}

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
        const u64 at = t.offset + i;
        const u32 dword = static_cast<u32>(at / 4);
        u8 enables = 0;
        u32 value = 0;
        for (; i < n && (t.offset + i) / 4 == dword; i++) {
            const u32 byte = static_cast<u32>((t.offset + i) & 3);
            enables = static_cast<u8>(enables | 1u << byte);
            value |= static_cast<u32>(in[i]) << (8 * byte);
        }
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

// ---- request 0x801: operating-system services ----

void OsServicesRequest(Request& r, Machine& m) {
    SimStateRecord& s = *m.state;
    switch (r.function) {
    case OXA_FN_READ_PORT8:
    case OXA_FN_READ_PORT16:
    case OXA_FN_READ_PORT32: {
        auto* p = Payload<_OXA_REQ_PORT_READ>(r);
        if (!p || !Zero(r, "Result", p->Result.U64) || !Zero(r, "Unused", p->Unused) || !PAD_ZERO(r, p, Pad0)) {
            break;
        }
        const u32 width = r.function == OXA_FN_READ_PORT8 ? 1 : r.function == OXA_FN_READ_PORT16 ? 2 : 4;
        u32 device = 0, bar = 0;
        u64 offset = 0;
        // An I/O port no function decodes reads all ones.
        u32 value = AllOnes(width);
        const bool claimed = DecodePort(m, p->Port, width, &device, &bar, &offset);
        if (claimed) {
            value = DeviceRead(m, device, bar, offset, width);
        }
        p->Result.U64 = value;
        Field(r, "port=0x%x value=0x%x%s", p->Port, value, claimed ? "" : " unclaimed");
        break;
    }
    case OXA_FN_WRITE_PORT8:
    case OXA_FN_WRITE_PORT16:
    case OXA_FN_WRITE_PORT32: {
        auto* p = Payload<_OXA_REQ_PORT_WRITE>(r);
        if (!p || !Zero(r, "Result", p->Result) || !Zero(r, "Unused", p->Unused) || !PAD_ZERO(r, p, Pad0) ||
            !FitsWidth(r, "Value", p->Value.U64, WidthOf(r.function))) {
            break;
        }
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
        Field(r, "address=0x%llx", U(p->Address));
        const KernelTarget t = ResolveKernel(m, p->Address, width);
        if (t.kind == KernelTarget::None) {
            BadAddress(r, t.reason);
            break;
        }
        const u32 value = RegisterRead(m, t, width);
        p->Result.U64 = value;
        Field(r, "%s value=0x%x", TargetName(t), value);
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
        Field(r, "address=0x%llx", U(p->Address));
        const KernelTarget t = ResolveKernel(m, p->Address, width);
        if (t.kind == KernelTarget::None) {
            BadAddress(r, t.reason);
            break;
        }
        RegisterWrite(m, t, width, static_cast<u32>(p->Value.U64));
        Field(r, "%s value=0x%llx", TargetName(t), U(p->Value.U64));
        break;
    }
    case OXA_FN_MMAP_ADDRESS:
    case OXA_FN_MMAP_ADDRESS_EX: {
        auto* p = Payload<_OXA_REQ_MMAP>(r);
        if (!p || !Preset(r, "Result", p->Result, 1) || !PAD_ZERO(r, p, Pad0) || !PAD_ZERO(r, p, Pad1) ||
            (r.function == OXA_FN_MMAP_ADDRESS && !Zero(r, "Extra", p->Extra))) {
            break;
        }
        const u64 physical = static_cast<u64>(p->PhysicalHigh) << 32 | p->PhysicalLow;
        OXA_UPTR mapped = 0;
        std::string what;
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
        p->Result = UnmapPhysical(m, p->Mapped);
        if (p->Result != 0) {
            BadAddress(r, "unissued: not a live mapping");
        }
        break;
    }
    case OXA_FN_GET_TIME_STAMP: {
        auto* p = Payload<_OXA_REQ_TIME_STAMP>(r);
        if (p && Zero(r, "Result", p->Result)) {
            p->Result = s.clockNs;
            Field(r, "ns=%llu", U(s.clockNs));
        }
        break;
    }
    case OXA_FN_DELAY_MICROSECONDS: {
        auto* p = Payload<_OXA_REQ_DELAY>(r);
        if (p) {
            r.delayUs = p->Microseconds;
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
        p->Physical = p->Result != 0 ? physical : 0;
        Field(r, "size=%llu alignment=%u", U(p->Size), p->Alignment);
        if (p->Result != 0) {
            Field(r, "kernel=0x%llx physical=0x%llx", U(p->Result), U(physical));
        } else {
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
        if (t.kind != KernelTarget::Memory) {
            BadAddress(r, t.kind == KernelTarget::None ? t.reason : "registers: not memory");
            break;
        }
        u32 counter = 0;
        memcpy(&counter, t.bytes, 4);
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
        Field(r, "destination=0x%llx count=%llu value=0x%x", U(p->Destination), U(p->Count), p->Value & 0xFF);
        KernelTarget t;
        if (p->Count == 0 || !CopyTarget(r, m, p->Destination, p->Count, &t)) {
            break;
        }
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
        const bool fromKernel = r.function != OXA_FN_UTOK_MEMCPY;
        const bool toKernel = r.function != OXA_FN_KTOU_MEMCPY;
        // The process's side is its own memory, as it passed it.
        if ((!fromKernel && p->Source == 0) || (!toKernel && p->Destination == 0)) {
            BadAddress(r, "null: no process memory at 0");
            break;
        }
        KernelTarget source, destination;
        if ((fromKernel && !CopyTarget(r, m, p->Source, p->Count, &source)) ||
            (toKernel && !CopyTarget(r, m, p->Destination, p->Count, &destination))) {
            break;
        }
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
        if (p && FitsWidth(r, "On", p->On, 1)) {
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

// ---- request 0x802: PCI configuration space ----

// The present functions in scan order: segment, bus, device, function.
std::vector<u32> PresentFunctions(const Machine& m) {
    std::vector<u32> present;
    for (u32 i = 0; i < m.functions.size(); i++) {
        if (Powered(m, i)) {
            present.push_back(i);
        }
    }
    auto order = [&](u32 i) {
        const FunctionInfo& f = m.functions[i];
        return static_cast<u64>(f.segment) << 16 | static_cast<u64>(f.bus) << 8 |
               static_cast<u64>((f.devfn & 0x1F) << 3 | f.devfn >> 5);
    };
    std::sort(present.begin(), present.end(), [&](u32 a, u32 b) { return order(a) < order(b); });
    return present;
}

void PciConfigRequest(Request& r, Machine& m) {
    switch (r.function) {
    case OXA_FN_PCI_DEVICE_COUNT: {
        auto* p = Payload<_OXA_REQ_PCI_DEVICE_COUNT>(r);
        if (!p || !Zero(r, "Result", p->Result)) {
            break;
        }
        if (r.fast) {
            r.needsLock = true;
            break;
        }
        p->Result = static_cast<u16>(PresentFunctions(m).size());
        Field(r, "count=%u", p->Result);
        break;
    }
    case OXA_FN_PCI_DEVICE_LIST: {
        // The size follows the capacity in the payload: read it only from a
        // block long enough to hold it.
        constexpr u32 kMinimum = OXA_PCI_DEVICE_LIST_INPUT_SIZE(0);
        if (r.header->InputSize < kMinimum) {
            Refuse(r, "InputSize=%u below %u", r.header->InputSize, kMinimum);
            break;
        }
        const u16 capacity = reinterpret_cast<_OXA_REQ_PCI_DEVICE_LIST*>(r.payload)->Capacity;
        auto* p = PayloadOfSize<_OXA_REQ_PCI_DEVICE_LIST>(r, OXA_PCI_DEVICE_LIST_INPUT_SIZE(capacity));
        if (!p || !Zero(r, "Result", p->Result) || !Zero(r, "Unused", p->Unused)) {
            break;
        }
        const u8* tail = r.payload + offsetof(_OXA_REQ_PCI_DEVICE_LIST, Locations) +
                         sizeof(_OXA_DEVICE_LOCATION) * capacity;
        const size_t tailBytes = r.payload + r.header->InputSize - tail;
        if (!ZeroBytes(r, "after the locations", tail, tailBytes)) {
            break;
        }
        if (r.fast) {
            r.needsLock = true;
            break;
        }
        const std::vector<u32> present = PresentFunctions(m);
        u32 listed = 0;
        for (; listed < present.size() && listed < capacity; listed++) {
            _OXA_DEVICE_LOCATION location;
            memset(&location, 0, sizeof(location));
            const u32 word = m.functions[present[listed]].word;
            memcpy(&location, &word, sizeof(word));
            memcpy(reinterpret_cast<u8*>(p->Locations) + sizeof(location) * listed, &location, sizeof(location));
        }
        Field(r, "capacity=%u listed=%u", capacity, listed);
        break;
    }
    case OXA_FN_PCI_FILL_CONFIG: {
        auto* p = Payload<_OXA_REQ_PCI_FILL_CONFIG>(r);
        if (!p || !Zero(r, "Result", p->Result)) {
            break;
        }
        const u32 device = Addressed(m, p->Location);
        const u32 count = p->DwordCount < 64 ? p->DwordCount : 64;
        Located(r, m, p->Location, device == kNoDevice);
        Field(r, "dwords=%u", p->DwordCount);
        if (device == kNoDevice) {
            memset(p->Config, 0xFF, 4 * count);
            p->Result = kPciDeviceNotFound;
            Field(r, "absent");
            break;
        }
        if (r.fast) {
            r.needsLock = true;
            break;
        }
        if (p->DwordCount > 64) {
            p->Result = kPciBadRegister;
            break;
        }
        const int fail = m.setup->devices[device].failConfigDword;
        for (u32 i = 0; i < count; i++) {
            u32 value = 0xFFFFFFFFu;
            if (static_cast<int>(i) == fail) {
                p->Result = kPciFailed;
            }
            if (p->Result == 0) {
                value = ConfigRead(m, device, i);
            }
            memcpy(p->Config + 4 * i, &value, 4);
        }
        if (p->Result != 0) {
            Field(r, "result=0x%x", p->Result);
        }
        break;
    }
    case OXA_FN_PCI_READ_CONFIG32:
    case OXA_FN_PCI_WRITE_CONFIG32: {
        auto* p = Payload<_OXA_REQ_PCI_CONFIG32>(r);
        const bool read = r.function == OXA_FN_PCI_READ_CONFIG32;
        if (!p || !Zero(r, "Result", p->Result) || (read && !Zero(r, "Value", p->Value))) {
            break;
        }
        const u32 device = Addressed(m, p->Location);
        Located(r, m, p->Location, device == kNoDevice);
        Field(r, "dword=%u", p->DwordIndex);
        if (device == kNoDevice) {
            if (read) {
                p->Value = 0xFFFFFFFFu;
            }
            p->Result = kPciDeviceNotFound;
            Field(r, "absent");
            break;
        }
        if (r.fast) {
            r.needsLock = true;
            break;
        }
        if (p->DwordIndex > 1023 || static_cast<int>(p->DwordIndex) == m.setup->devices[device].failConfigDword) {
            if (read) {
                p->Value = 0xFFFFFFFFu;
            }
            p->Result = p->DwordIndex > 1023 ? kPciBadRegister : kPciFailed;
            Field(r, "result=0x%x", p->Result);
            break;
        }
        if (read) {
            p->Value = ConfigRead(m, device, p->DwordIndex);
        } else {
            ConfigWrite(m, device, p->DwordIndex, 0xF, p->Value);
        }
        Field(r, "value=0x%08x", p->Value);
        break;
    }
    case OXA_FN_PCI_WRITE_CONFIG_VARIABLE: {
        auto* p = Payload<_OXA_REQ_PCI_CONFIG_VARIABLE>(r);
        if (!p || !Zero(r, "Result", p->Result) || !ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused)) ||
            !FitsWidth(r, "ByteEnable", p->ByteEnable, 4)) {
            break;
        }
        const u32 device = Addressed(m, p->Location);
        Located(r, m, p->Location, device == kNoDevice);
        Field(r, "dword=%u enable=0x%x value=0x%08x", p->DwordIndex, p->ByteEnable, p->Value);
        if (device == kNoDevice) {
            p->Result = kPciDeviceNotFound;
            Field(r, "absent");
            break;
        }
        if (r.fast) {
            r.needsLock = true;
            break;
        }
        if (p->DwordIndex > 1023 || static_cast<int>(p->DwordIndex) == m.setup->devices[device].failConfigDword) {
            p->Result = p->DwordIndex > 1023 ? kPciBadRegister : kPciFailed;
            Field(r, "result=0x%x", p->Result);
            break;
        }
        // The upper half alone comes from the value's low half: 16-bit
        // writers pass the word unshifted.
        const u32 value = p->ByteEnable == 0xC ? (p->Value & 0xFFFFu) << 16 : p->Value;
        ConfigWrite(m, device, p->DwordIndex, p->ByteEnable, value);
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

// ---- request 0x803: interrupts ----

void InterruptRequest(Request& r, Machine& m) {
    switch (r.function) {
    case OXA_FN_INITIALIZE_INTERRUPTS:
    case OXA_FN_UNINITIALIZE_INTERRUPTS: {
        auto* p = Payload<_OXA_REQ_INTERRUPT>(r);
        if (!p || !Preset(r, "Result", p->Result.U64, 1)) {
            break;
        }
        Field(r, "context=0x%llx", U(p->Context));
        const KernelTarget t = ResolveKernel(m, p->Context, kKernelContextSize);
        if (t.kind != KernelTarget::Memory) {
            BadAddress(r, t.kind == KernelTarget::None ? t.reason : "registers: a context is memory");
            break;
        }
        SimKernelTables& k = KernelTables(m);
        SimContext* registered = nullptr;
        for (SimContext& c : k.contexts) {
            if (c.inUse && c.physical == t.physical) {
                registered = &c;
            }
        }
        if (r.function == OXA_FN_UNINITIALIZE_INTERRUPTS) {
            if (registered == nullptr) {
                Field(r, "not registered");
                break;
            }
            *registered = SimContext();
            p->Result.U64 = 0;
            break;
        }
        u32 words[5];
        memcpy(words, t.bytes, sizeof(words));
        if (words[0] != kKernelContextSignature) {
            Field(r, "signature=0x%08x bad", words[0]);
            break;
        }
        // The interrupt comes from the function whose registers the context
        // names, or from whichever raises the context's line.
        const KernelTarget window = ResolveKernel(m, words[2], 4);
        const u32 device = window.kind == KernelTarget::Registers ? window.device : kNoDevice;
        const u32 line = words[3] & 0xFF;
        if (registered == nullptr) {
            for (SimContext& c : k.contexts) {
                if (!c.inUse && registered == nullptr) {
                    registered = &c;
                }
            }
        }
        if (registered == nullptr) {
            Field(r, "no context left");
            break;
        }
        *registered = SimContext{1, device, line, 0, t.physical};
        p->Result.U64 = 0;
        Field(r, "device=%s line=%u", device == kNoDevice ? "any" : SlotText(m.functions[device].word).c_str(), line);
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

// ---- request 0x804: driver and adapter management ----

SimMark* FindMark(SimStateRecord& s, u32 word) {
    for (SimMark& mark : s.marks) {
        if (mark.inUse && mark.word == (word & 0xFF00FFFFu)) {
            return &mark;
        }
    }
    return nullptr;
}

// The function's BARs as the kernel found them: {1 I/O or 2 memory, low, high}.
void FillResources(const Machine& m, u32 device, _OXA_IOCTL_RESOURCE* resources) {
    const FunctionInfo& f = m.functions[device];
    u32 n = 0;
    for (u32 b = 0; b < 6 && n < OXA_IOCTL_RESOURCE_COUNT; b++) {
        if (f.barSize[b] == 0) {
            continue;
        }
        _OXA_IOCTL_RESOURCE& res = resources[n++];
        if (f.bars[b] & 1) {
            res = {1, f.bars[b] & ~0x3u, 0};
        } else {
            const bool wide = b + 1 < 6 && f.barUpper[b + 1];
            res = {2, f.bars[b] & ~0xFu, wide ? f.bars[b + 1] : 0};
        }
    }
}

OXA_UPTR DeviceHandle(u32 device) {
    return kDeviceHandleBase + static_cast<OXA_UPTR>(device) * 0x800;
}

void DriverRequest(Request& r, Machine& m) {
    SimStateRecord& s = *m.state;
    const HostSpec& setup = *m.setup;
    switch (r.function) {
    case OXA_FN_IS_ADAPTER_IN_USE:
    case OXA_FN_MARK_ADAPTER_IN_USE: {
        auto* p = Payload<_OXA_REQ_ADAPTER_IN_USE>(r);
        const bool mark = r.function == OXA_FN_MARK_ADAPTER_IN_USE;
        if (!p || !Zero(r, "Result", p->Result) || !(mark ? FitsWidth(r, "Mark", p->Mark, 1) : Zero(r, "Mark", p->Mark)) ||
            !ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused))) {
            break;
        }
        const u32 word = LocationWord(p->Location) & 0xFF00FFFFu;
        SimMark* held = FindMark(s, word);
        Field(r, "%s", SlotText(word).c_str());
        if (!mark) {
            p->Result = held != nullptr ? 1 : 0;
            Field(r, "in_use=%u", p->Result);
            break;
        }
        Field(r, "mark=%u", p->Mark);
        if (p->Mark == 0) {
            // TRUE when a mark was cleared.
            if (held != nullptr) {
                *held = SimMark();
                p->Result = 1;
            }
        } else {
            const u32 device = FindFunction(m, word);
            const bool refused = held != nullptr || (device != kNoDevice && setup.devices[device].markRefused);
            for (SimMark& free : s.marks) {
                if (!refused && !free.inUse && p->Result == 0) {
                    free = SimMark{1, word};
                    p->Result = 1;
                }
            }
        }
        Field(r, "result=%u", p->Result);
        break;
    }
    case OXA_FN_REQUEST_REGIONS:
    case OXA_FN_RELEASE_REGIONS: {
        auto* p = Payload<_OXA_REQ_PCI_REGIONS>(r);
        const bool request = r.function == OXA_FN_REQUEST_REGIONS;
        if (!p || !Preset(r, "Result", p->Result, 1) || !ResourcesZero(r, p->Resources) || !PAD_ZERO(r, p, Pad0) ||
            (request && !Zero(r, "DeviceHandle", p->DeviceHandle))) {
            break;
        }
        const u32 device = Addressed(m, p->Location);
        Field(r, "%s", SlotText(LocationWord(p->Location) & 0xFF00FFFFu).c_str());
        if (device == kNoDevice) {
            Field(r, "absent");
            break;
        }
        SimDeviceState& d = s.devices[device];
        if (request) {
            if (setup.devices[device].regionsResult != 0) {
                p->Result = setup.devices[device].regionsResult;
                Field(r, "refused result=0x%x", p->Result);
                break;
            }
            FillResources(m, device, p->Resources);
            p->DeviceHandle = DeviceHandle(device);
            p->Result = 0;
            d.regionsHeld++;
            Field(r, "handle=0x%llx held=%u", U(p->DeviceHandle), d.regionsHeld);
            break;
        }
        Field(r, "handle=0x%llx", U(p->DeviceHandle));
        if (p->DeviceHandle != DeviceHandle(device) || d.regionsHeld == 0) {
            Field(r, d.regionsHeld == 0 ? "not held" : "not the device's handle");
            break;
        }
        d.regionsHeld--;
        p->Result = 0;
        Field(r, "held=%u", d.regionsHeld);
        break;
    }
    case OXA_FN_GET_REFERENCE_COUNT: {
        auto* p = Payload<_OXA_REQ_REFERENCE_COUNT>(r);
        if (p && Zero(r, "Value", p->Value)) {
            p->Value = s.driver.referenceCount;
            Field(r, "users=%u", s.driver.referenceCount);
        }
        break;
    }
    case OXA_FN_INCREMENT_REFERENCE_COUNT: {
        auto* p = Payload<_OXA_REQ_REFERENCE_COUNT>(r);
        if (p) {
            s.driver.referenceCount++;
            p->Value = s.driver.referenceCount;
            Field(r, "users=%u", s.driver.referenceCount);
        }
        break;
    }
    case OXA_FN_DECREMENT_REFERENCE_COUNT: {
        auto* p = Payload<_OXA_REQ_REFERENCE_COUNT>(r);
        if (!p || !Zero(r, "Value", p->Value)) {
            break;
        }
        if (s.driver.referenceCount == 0) {
            // More users gone than came: the caller dropped a reference twice.
            Field(r, "users=0 underflow");
            r.error = EINVAL;
            break;
        }
        s.driver.referenceCount--;
        Field(r, "users=%u", s.driver.referenceCount);
        break;
    }
    case OXA_FN_FILL_DEVICE_RESOURCES: {
        auto* p = Payload<_OXA_REQ_FILL_DEVICE_RESOURCES>(r);
        if (!p || !Preset(r, "Result", p->Result, 1) || !ResourcesZero(r, p->Resources)) {
            break;
        }
        const u32 device = Addressed(m, p->Location);
        Field(r, "%s", SlotText(LocationWord(p->Location) & 0xFF00FFFFu).c_str());
        if (device == kNoDevice) {
            Field(r, "absent");
            break;
        }
        FillResources(m, device, p->Resources);
        p->Result = 0;
        break;
    }
    case OXA_FN_GET_DRIVER_VERSION: {
        auto* p = Payload<_OXA_REQ_DRIVER_VERSION>(r);
        if (p && ZeroBytes(r, "Text", p->Text, sizeof(p->Text))) {
            // Up to 32 characters; a text of 32 has no terminator.
            memcpy(p->Text, setup.driver.version.data(), setup.driver.version.size());
            Field(r, "version=%s", TraceText(p->Text, sizeof(p->Text)).c_str());
        }
        break;
    }
    case OXA_FN_ALLOCATE_NONPAGED_PCI: {
        auto* p = Payload<_OXA_REQ_ALLOCATE_NONPAGED_PCI>(r);
        if (!p || !Zero(r, "Result", p->Result) || !Zero(r, "Physical", p->Physical) || !Zero(r, "Extra", p->Extra) ||
            !PAD_ZERO(r, p, Pad0) || !PAD_ZERO(r, p, Pad1)) {
            break;
        }
        u64 physical = 0;
        p->Result = AllocateDma(m, p->Size, p->Alignment, &physical);
        p->Physical = p->Result != 0 ? physical : 0;
        Field(r, "device=0x%llx size=%llu alignment=%u", U(p->Device), U(p->Size), p->Alignment);
        if (p->Result != 0) {
            Field(r, "kernel=0x%llx physical=0x%llx", U(p->Result), U(physical));
        } else {
            Field(r, "failed");
        }
        break;
    }
    case OXA_FN_FREE_NONPAGED_PCI: {
        auto* p = Payload<_OXA_REQ_FREE_NONPAGED_PCI>(r);
        if (!p) {
            break;
        }
        const u64 physical = static_cast<u64>(p->PhysicalHigh) << 32 | p->PhysicalLow;
        Field(r, "kernel=0x%llx physical=0x%llx size=%llu", U(p->Address), U(physical), U(p->Size));
        u64 blockPhysical = 0;
        u32 blockSize = 0;
        if (!FindDma(m, p->Address, &blockPhysical, &blockSize)) {
            BadAddress(r, "unissued: not the start of a live DMA block");
        } else if (blockPhysical != physical || blockSize != p->Size) {
            BadAddress(r, "mismatch: the block's physical address or size differ");
        } else {
            FreeDma(m, p->Address, &blockPhysical, &blockSize);
        }
        break;
    }
    case OXA_FN_READ_PCIEX_BYTE:
    case OXA_FN_WRITE_PCIEX_BYTE: {
        auto* p = Payload<_OXA_REQ_PCIEX_BYTE>(r);
        const bool read = r.function == OXA_FN_READ_PCIEX_BYTE;
        if (!p || !Zero(r, "Result", p->Result) || (read && !Zero(r, "Value", p->Value)) ||
            !ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused))) {
            break;
        }
        const u32 device = Addressed(m, p->Location);
        Located(r, m, p->Location, device == kNoDevice);
        Field(r, "offset=0x%x", p->Offset);
        if (device == kNoDevice) {
            if (read) {
                p->Value = 0xFF;
            }
            p->Result = kPciDeviceNotFound;
            Field(r, "absent");
            break;
        }
        if (r.fast) {
            r.needsLock = true;
            break;
        }
        if (p->Offset > 4095 || static_cast<int>(p->Offset) == setup.devices[device].failConfigByte) {
            if (read) {
                p->Value = 0xFF;
            }
            p->Result = p->Offset > 4095 ? kPciBadRegister : kPciFailed;
            Field(r, "result=0x%x", p->Result);
            break;
        }
        const u32 shift = 8 * (p->Offset & 3);
        if (read) {
            p->Value = static_cast<u8>(ConfigRead(m, device, p->Offset / 4) >> shift);
        } else {
            ConfigWrite(m, device, p->Offset / 4, static_cast<u8>(1u << (p->Offset & 3)), static_cast<u32>(p->Value) << shift);
        }
        Field(r, "value=0x%02x", p->Value);
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

bool KnownRequest(unsigned long request) {
    return request == OXA_IOCTL_OS_SERVICES || request == OXA_IOCTL_PCI_CONFIG || request == OXA_IOCTL_INTERRUPTS ||
           request == OXA_IOCTL_DRIVER;
}

// The requests that may find no function: answered without the lock then.
bool ConfigurationRequest(unsigned long request, u32 function) {
    return (request == OXA_IOCTL_PCI_CONFIG && function >= OXA_FN_PCI_FILL_CONFIG &&
            function <= OXA_FN_PCI_WRITE_CONFIG_VARIABLE) ||
           (request == OXA_IOCTL_DRIVER && (function == OXA_FN_READ_PCIEX_BYTE || function == OXA_FN_WRITE_PCIEX_BYTE));
}

// Checks the header and answers the request (r.refused when it is malformed).
void Dispatch(Request& r, Machine& m) {
    r.payload = reinterpret_cast<u8*>(r.header) + OXA_IOCTL_HEADER_SIZE;
    bool header = Zero(r, "Reserved", r.header->Reserved);
#if OXA_64BIT_BUILD
    header = header && Zero(r, "HeaderPad", r.header->HeaderPad);
#endif
    if (!header) {
        return;
    }
    switch (r.request) {
    case OXA_IOCTL_OS_SERVICES:
        OsServicesRequest(r, m);
        break;
    case OXA_IOCTL_PCI_CONFIG:
        PciConfigRequest(r, m);
        break;
    case OXA_IOCTL_INTERRUPTS:
        InterruptRequest(r, m);
        break;
    case OXA_IOCTL_DRIVER:
        DriverRequest(r, m);
        break;
    }
}

void CountRequest(SimStateRecord& s, const Request& r) {
    if (r.function < kRequestFunctions) {
        __atomic_fetch_add(&s.requestCounts[r.request - OXA_IOCTL_OS_SERVICES][r.function], 1, __ATOMIC_RELAXED);
    }
}

}  // namespace

int DriverOpenError(int flags) {
    HostLock lock;
    const SimDriverState& d = lock.State().driver;
    const HostSpec& setup = lock.Proc().setup;
    if (setup.driver.openErrno != 0) {
        return setup.driver.openErrno;
    }
    if (!d.nodePresent) {
        return ENOENT;
    }
    if (setup.uid != 0) {
        // The node belongs to root: others need its "other" permission bits.
        const int access = flags & O_ACCMODE;
        const u32 need = access == O_RDONLY ? 04 : access == O_WRONLY ? 02 : 06;
        if ((d.nodeMode & need) != need) {
            return EACCES;
        }
    }
    if (!d.loaded || d.nodeMajor != d.major) {
        return ENXIO;
    }
    return 0;
}

int DriverIoctl(int fd, unsigned long request, void* block) {
    Process& process = CurrentProcess();
    if (KnownRequest(request) && block != nullptr &&
        ConfigurationRequest(request, static_cast<_OXA_IOCTL_HEADER*>(block)->FunctionId) &&
        __atomic_load_n(&process.state->driver.loaded, __ATOMIC_RELAXED) != 0) {
        // A location without a function is answered from what this process
        // knows of the host; anything else goes the locked way below.
        Request fast;
        fast.header = static_cast<_OXA_IOCTL_HEADER*>(block);
        fast.request = static_cast<u32>(request);
        fast.function = fast.header->FunctionId;
        fast.fast = true;
        Dispatch(fast, process.machine);
        if (!fast.refused && !fast.needsLock) {
            CountRequest(*process.state, fast);
            if (!fast.quiet) {
                Trace("ioctl 0x%x/%u%s rc=0", fast.request, fast.function, fast.fields.c_str());
            }
            return 0;
        }
    }
    Request r;
    {
        HostLock lock;
        SimStateRecord& s = lock.State();
        const bool known = KnownRequest(request) && block != nullptr;
        if (known) {
            r.header = static_cast<_OXA_IOCTL_HEADER*>(block);
            r.request = static_cast<u32>(request);
            r.function = r.header->FunctionId;
        }
        char name[48];
        if (known) {
            snprintf(name, sizeof(name), "0x%x/%u", r.request, r.function);
        } else {
            snprintf(name, sizeof(name), "0x%lx/-", request);
        }
        if (!s.driver.loaded) {
            // Nothing answers on the node of a module that is gone.
            Trace("ioctl %s fd=%d rc=-1 errno=ENODEV", name, fd);
            errno = ENODEV;
            return -1;
        }
        if (!KnownRequest(request)) {
            Refuse(r, "unknown request");
        } else if (block == nullptr) {
            Refuse(r, "no request block");
        } else {
            Dispatch(r, lock.Proc().machine);
        }
        if (r.refused) {
            s.driver.refusedRequests++;
            Trace("refused %s %s", name, r.reason.c_str());
            errno = block == nullptr ? EFAULT : EINVAL;
            return -1;
        }
        CountRequest(s, r);
        if (r.badAddress) {
            s.driver.refusedAddresses++;
        }
        if (r.error != 0) {
            Trace("ioctl %s%s rc=-1 errno=%s", name, r.fields.c_str(), ErrnoName(r.error).c_str());
            errno = r.error;
            return -1;
        }
        if (!r.quiet) {
            Trace("ioctl %s%s rc=0", name, r.fields.c_str());
        }
    }
    if (r.request == OXA_IOCTL_OS_SERVICES && r.function == OXA_FN_DELAY_MICROSECONDS) {
        AdvanceClock(r.delayUs);
    }
    return 0;
}

std::string ProcDevicesText() {
    HostLock lock;
    const SimDriverState& d = lock.State().driver;
    const HostSpec& setup = lock.Proc().setup;
    struct Line {
        u32 major;
        const char* name;
    };
    // What a small machine lists; the driver's line joins in major order.
    static const Line Global_CharacterDevices[] = {
        {1, "mem"},    {4, "/dev/vc/0"}, {4, "tty"},   {4, "ttyS"},  {5, "/dev/tty"},    {5, "/dev/console"},
        {5, "/dev/ptmx"}, {7, "vcs"},    {10, "misc"}, {13, "input"}, {29, "fb"},        {128, "ptm"},
        {136, "pts"},  {180, "usb"},     {189, "usb_device"}, {254, "rtc"},
    };
    static const Line Global_BlockDevices[] = {{8, "sd"}, {9, "md"}, {11, "sr"}, {65, "sd"}, {253, "device-mapper"}};
    const bool listed = d.loaded && setup.driver.procDevicesLine;
    bool written = false;
    std::string text = "Character devices:\n";
    char line[64];
    for (const Line& l : Global_CharacterDevices) {
        if (listed && !written && d.major < l.major) {
            snprintf(line, sizeof(line), "%3u %s\n", d.major, setup.driver.procDevicesName.c_str());
            text += line;
            written = true;
        }
        snprintf(line, sizeof(line), "%3u %s\n", l.major, l.name);
        text += line;
    }
    if (listed && !written) {
        snprintf(line, sizeof(line), "%3u %s\n", d.major, setup.driver.procDevicesName.c_str());
        text += line;
    }
    text += "\nBlock devices:\n";
    for (const Line& l : Global_BlockDevices) {
        snprintf(line, sizeof(line), "%3u %s\n", l.major, l.name);
        text += line;
    }
    return text;
}

}  // namespace simhost
