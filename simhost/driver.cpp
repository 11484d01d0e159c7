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
// switch on the function number; a well-formed request whose model is not
// built fails with ENOTTY, again leaving the block untouched.
#include "hostimpl.h"

#include "access/src/oxaioctl.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace simhost {

namespace {

// The preset of 0x801 fn 47: "Debug Print Failed", severity 3, facility 10.
constexpr u32 kDebugPrintFailed = 0xC86A800Bu;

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

void NotBuilt(Request& r) {
    r.error = ENOTTY;
}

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

// ---- request 0x801: operating-system services ----

void OsServicesRequest(Request& r, SimStateRecord& s) {
    switch (r.function) {
    case OXA_FN_READ_PORT8:
    case OXA_FN_READ_PORT16:
    case OXA_FN_READ_PORT32: {
        auto* p = Payload<_OXA_REQ_PORT_READ>(r);
        if (p && Zero(r, "Result", p->Result.U64) && Zero(r, "Unused", p->Unused) && PAD_ZERO(r, p, Pad0)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_WRITE_PORT8:
    case OXA_FN_WRITE_PORT16:
    case OXA_FN_WRITE_PORT32: {
        auto* p = Payload<_OXA_REQ_PORT_WRITE>(r);
        if (p && Zero(r, "Result", p->Result) && Zero(r, "Unused", p->Unused) && PAD_ZERO(r, p, Pad0) &&
            FitsWidth(r, "Value", p->Value.U64, WidthOf(r.function))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_READ_REGISTER8:
    case OXA_FN_READ_REGISTER16:
    case OXA_FN_READ_REGISTER32: {
        auto* p = Payload<_OXA_REQ_REGISTER_READ>(r);
        if (p && Zero(r, "Result", p->Result.U64)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_WRITE_REGISTER8:
    case OXA_FN_WRITE_REGISTER16:
    case OXA_FN_WRITE_REGISTER32: {
        auto* p = Payload<_OXA_REQ_REGISTER_WRITE>(r);
        if (p && Zero(r, "Result", p->Result) && ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused)) &&
            PAD_ZERO(r, p, Pad0) && FitsWidth(r, "Value", p->Value.U64, WidthOf(r.function))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_MMAP_ADDRESS:
    case OXA_FN_UNMAP_ADDRESS:
    case OXA_FN_MMAP_ADDRESS_EX:
    case OXA_FN_UNMAP_ADDRESS_EX: {
        auto* p = Payload<_OXA_REQ_MMAP>(r);
        const bool ex = r.function == OXA_FN_MMAP_ADDRESS_EX || r.function == OXA_FN_UNMAP_ADDRESS_EX;
        if (p && Preset(r, "Result", p->Result, 1) && PAD_ZERO(r, p, Pad0) && PAD_ZERO(r, p, Pad1) &&
            (ex || Zero(r, "Extra", p->Extra))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_GET_TIME_STAMP: {
        auto* p = Payload<_OXA_REQ_TIME_STAMP>(r);
        if (p && Zero(r, "Result", p->Result)) {
            p->Result = s.clockNs;
            Field(r, "ns=%llu", static_cast<unsigned long long>(s.clockNs));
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
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_ALLOCATE_NONPAGED:
    case OXA_FN_ALLOCATE_NONPAGED_EX: {
        auto* p = Payload<_OXA_REQ_ALLOCATE_NONPAGED>(r);
        if (p && Zero(r, "Result", p->Result) && Zero(r, "Physical", p->Physical) && PAD_ZERO(r, p, Pad0) &&
            PAD_ZERO(r, p, Pad1) && (r.function == OXA_FN_ALLOCATE_NONPAGED_EX || Zero(r, "Extra", p->Extra))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_FREE_NONPAGED:
    case OXA_FN_FREE_NONPAGED_EX: {
        auto* p = Payload<_OXA_REQ_FREE_NONPAGED>(r);
        if (p && PAD_ZERO(r, p, Pad0) && (r.function == OXA_FN_FREE_NONPAGED_EX || Zero(r, "Extra", p->Extra))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_ATOMIC_INCREMENT:
    case OXA_FN_ATOMIC_DECREMENT: {
        auto* p = Payload<_OXA_REQ_ATOMIC>(r);
        if (p && Zero(r, "Result", p->Result) && PAD_ZERO(r, p, Pad0)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_ATOMIC_TEST_SET: {
        auto* p = Payload<_OXA_REQ_ATOMIC_TEST_SET>(r);
        if (p && Zero(r, "Result", p->Result)) {
            NotBuilt(r);
        }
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
        if (p && PAD_ZERO(r, p, Pad0)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_KTOU_MEMCPY:
    case OXA_FN_KTOK_MEMCPY:
    case OXA_FN_UTOK_MEMCPY:
        if (Payload<_OXA_REQ_MEMCPY>(r)) {
            NotBuilt(r);
        }
        break;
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

void PciConfigRequest(Request& r, SimStateRecord&) {
    switch (r.function) {
    case OXA_FN_PCI_DEVICE_COUNT: {
        auto* p = Payload<_OXA_REQ_PCI_DEVICE_COUNT>(r);
        if (p && Zero(r, "Result", p->Result)) {
            NotBuilt(r);
        }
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
        if (ZeroBytes(r, "after the locations", tail, tailBytes)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_PCI_FILL_CONFIG: {
        auto* p = Payload<_OXA_REQ_PCI_FILL_CONFIG>(r);
        if (p && Zero(r, "Result", p->Result)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_PCI_READ_CONFIG32: {
        auto* p = Payload<_OXA_REQ_PCI_CONFIG32>(r);
        if (p && Zero(r, "Result", p->Result) && Zero(r, "Value", p->Value)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_PCI_WRITE_CONFIG32: {
        auto* p = Payload<_OXA_REQ_PCI_CONFIG32>(r);
        if (p && Zero(r, "Result", p->Result)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_PCI_WRITE_CONFIG_VARIABLE: {
        auto* p = Payload<_OXA_REQ_PCI_CONFIG_VARIABLE>(r);
        if (p && Zero(r, "Result", p->Result) && ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused)) &&
            FitsWidth(r, "ByteEnable", p->ByteEnable, 4)) {
            NotBuilt(r);
        }
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

// ---- request 0x803: interrupts ----

void InterruptRequest(Request& r, SimStateRecord&) {
    switch (r.function) {
    case OXA_FN_INITIALIZE_INTERRUPTS:
    case OXA_FN_UNINITIALIZE_INTERRUPTS: {
        auto* p = Payload<_OXA_REQ_INTERRUPT>(r);
        if (p && Preset(r, "Result", p->Result.U64, 1)) {
            NotBuilt(r);
        }
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

// ---- request 0x804: driver and adapter management ----

void DriverRequest(Request& r, SimStateRecord& s, const HostSpec& spec) {
    switch (r.function) {
    case OXA_FN_IS_ADAPTER_IN_USE: {
        auto* p = Payload<_OXA_REQ_ADAPTER_IN_USE>(r);
        if (p && Zero(r, "Result", p->Result) && Zero(r, "Mark", p->Mark) &&
            ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_MARK_ADAPTER_IN_USE: {
        auto* p = Payload<_OXA_REQ_ADAPTER_IN_USE>(r);
        if (p && Zero(r, "Result", p->Result) && FitsWidth(r, "Mark", p->Mark, 1) &&
            ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_REQUEST_REGIONS: {
        auto* p = Payload<_OXA_REQ_PCI_REGIONS>(r);
        if (p && Preset(r, "Result", p->Result, 1) && ResourcesZero(r, p->Resources) && PAD_ZERO(r, p, Pad0) &&
            Zero(r, "DeviceHandle", p->DeviceHandle)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_RELEASE_REGIONS: {
        auto* p = Payload<_OXA_REQ_PCI_REGIONS>(r);
        if (p && Preset(r, "Result", p->Result, 1) && ResourcesZero(r, p->Resources) && PAD_ZERO(r, p, Pad0)) {
            NotBuilt(r);
        }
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
        if (p && Preset(r, "Result", p->Result, 1) && ResourcesZero(r, p->Resources)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_GET_DRIVER_VERSION: {
        auto* p = Payload<_OXA_REQ_DRIVER_VERSION>(r);
        if (p && ZeroBytes(r, "Text", p->Text, sizeof(p->Text))) {
            // Up to 32 characters; a text of 32 has no terminator.
            memcpy(p->Text, spec.driver.version.data(), spec.driver.version.size());
            Field(r, "version=%s", TraceText(p->Text, sizeof(p->Text)).c_str());
        }
        break;
    }
    case OXA_FN_ALLOCATE_NONPAGED_PCI: {
        auto* p = Payload<_OXA_REQ_ALLOCATE_NONPAGED_PCI>(r);
        if (p && Zero(r, "Result", p->Result) && Zero(r, "Physical", p->Physical) && Zero(r, "Extra", p->Extra) &&
            PAD_ZERO(r, p, Pad0) && PAD_ZERO(r, p, Pad1)) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_FREE_NONPAGED_PCI:
        if (Payload<_OXA_REQ_FREE_NONPAGED_PCI>(r)) {
            NotBuilt(r);
        }
        break;
    case OXA_FN_READ_PCIEX_BYTE: {
        auto* p = Payload<_OXA_REQ_PCIEX_BYTE>(r);
        if (p && Zero(r, "Result", p->Result) && Zero(r, "Value", p->Value) &&
            ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused))) {
            NotBuilt(r);
        }
        break;
    }
    case OXA_FN_WRITE_PCIEX_BYTE: {
        auto* p = Payload<_OXA_REQ_PCIEX_BYTE>(r);
        if (p && Zero(r, "Result", p->Result) && ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused))) {
            NotBuilt(r);
        }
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

}  // namespace

int DriverOpenError(int flags) {
    HostLock lock;
    const SimDriverState& d = lock.State().driver;
    const HostSpec& spec = lock.Proc().spec;
    if (spec.driver.openErrno != 0) {
        return spec.driver.openErrno;
    }
    if (!d.nodePresent) {
        return ENOENT;
    }
    if (spec.uid != 0) {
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
            r.payload = static_cast<u8*>(block) + OXA_IOCTL_HEADER_SIZE;
            bool header = Zero(r, "Reserved", r.header->Reserved);
#if OXA_64BIT_BUILD
            header = header && Zero(r, "HeaderPad", r.header->HeaderPad);
#endif
            if (header) {
                switch (r.request) {
                case OXA_IOCTL_OS_SERVICES:
                    OsServicesRequest(r, s);
                    break;
                case OXA_IOCTL_PCI_CONFIG:
                    PciConfigRequest(r, s);
                    break;
                case OXA_IOCTL_INTERRUPTS:
                    InterruptRequest(r, s);
                    break;
                case OXA_IOCTL_DRIVER:
                    DriverRequest(r, s, lock.Proc().spec);
                    break;
                }
            }
        }
        if (r.refused) {
            s.driver.refusedRequests++;
            Trace("refused %s %s", name, r.reason.c_str());
            errno = block == nullptr ? EFAULT : EINVAL;
            return -1;
        }
        if (r.error != 0) {
            Trace("ioctl %s%s rc=-1 errno=%s", name, r.fields.c_str(), ErrnoName(r.error).c_str());
            errno = r.error;
            return -1;
        }
        Trace("ioctl %s%s rc=0", name, r.fields.c_str());
    }
    if (r.request == OXA_IOCTL_OS_SERVICES && r.function == OXA_FN_DELAY_MICROSECONDS) {
        AdvanceClock(r.delayUs);
    }
    return 0;
}

std::string ProcDevicesText() {
    HostLock lock;
    const SimDriverState& d = lock.State().driver;
    const HostSpec& spec = lock.Proc().spec;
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
    const bool listed = d.loaded && spec.driver.procDevicesLine;
    bool written = false;
    std::string text = "Character devices:\n";
    char line[64];
    for (const Line& l : Global_CharacterDevices) {
        if (listed && !written && d.major < l.major) {
            snprintf(line, sizeof(line), "%3u %s\n", d.major, spec.driver.procDevicesName.c_str());
            text += line;
            written = true;
        }
        snprintf(line, sizeof(line), "%3u %s\n", l.major, l.name);
        text += line;
    }
    if (listed && !written) {
        snprintf(line, sizeof(line), "%3u %s\n", d.major, spec.driver.procDevicesName.c_str());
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
