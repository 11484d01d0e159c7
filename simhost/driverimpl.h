// Inside the simulated driver: a request as the driver works on it, the
// checks every request block goes through, the trace fields, and the entry
// of each request family (driver_os.cpp, driver_pci.cpp, driver_adapter.cpp)
// that driver.cpp dispatches to.
#pragma once

#include "devmodel.h"

#include "access/src/oxaioctl.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace simhost {
namespace driver {

// The preset of 0x801 fn 47: "Debug Print Failed", severity 3, facility 10.
constexpr u32 kDebugPrintFailed = 0xC86A800Bu;
// The first word of an adapter's kernel context (0x803 fns 1, 3).
constexpr u32 kKernelContextSignature = 0xA5BABA5Au;
// Its layout is the registering process's: signature, interrupt state, the
// register window (a pointer-sized field), the interrupt line, the MAC type.
constexpr u32 kKernelContextWindowAt = 8;
constexpr u32 kKernelContextLineAt = kKernelContextWindowAt + sizeof(OXA_UPTR);
constexpr u32 kKernelContextSize = kKernelContextLineAt + 8;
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
    std::string reason;       // why the block was refused
    std::string fields;       // key fields of the trace line
    int error = 0;            // errno of a well-formed request that fails
    u32 delayUs = 0;          // fn 36: the wait, done after the answer
    bool badAddress = false;  // failed on memory the driver never issued
    bool fast = false;        // answered without the host lock (absent functions only)
    bool needsLock = false;   // fast: the request needs the host after all
    bool quiet = false;       // not traced (an absent function's configuration request)
};

inline void Refuse(Request& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline void Refuse(Request& r, const char* format, ...) {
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

inline void Field(Request& r, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline void Field(Request& r, const char* format, ...) {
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

// "0xVALUE" in lower-case hex, as "0x%llx" writes it: the
// request lines' numbers, made without a format on every traced request.
inline void AppendHex(std::string& text, unsigned long long value) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    text += "0x";
    while (n > 0) {
        text += digits[--n];
    }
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

inline bool Zero(Request& r, const char* field, u64 value) {
    if (value != 0) {
        Refuse(r, "%s=0x%llx not 0", field, static_cast<unsigned long long>(value));
        return false;
    }
    return true;
}

inline bool Preset(Request& r, const char* field, u64 value, u64 preset) {
    if (value != preset) {
        Refuse(r, "%s=0x%llx not the preset 0x%llx", field, static_cast<unsigned long long>(value),
               static_cast<unsigned long long>(preset));
        return false;
    }
    return true;
}

inline bool ZeroBytes(Request& r, const char* field, const void* bytes, size_t count) {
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
inline bool FitsWidth(Request& r, const char* field, u64 value, unsigned bits) {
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

inline unsigned WidthOf(u32 function) {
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

inline bool ResourcesZero(Request& r, const _OXA_IOCTL_RESOURCE* resources) {
    return ZeroBytes(r, "Resources", resources, sizeof(_OXA_IOCTL_RESOURCE) * OXA_IOCTL_RESOURCE_COUNT);
}

inline std::string Quoted(const char* text, size_t length) {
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
inline std::string TraceText(const char* text, size_t length) {
    const size_t n = strnlen(text, length);
    bool plain = n > 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        plain = plain && c > 0x20 && c < 0x7F && c != '"' && c != '\\';
    }
    return plain ? std::string(text, n) : Quoted(text, n);
}

inline u32 AllOnes(u32 width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

inline unsigned long long U(u64 value) {
    return static_cast<unsigned long long>(value);
}

// A well-formed request on memory the driver does not own.
inline void BadAddress(Request& r, const std::string& why) {
    r.error = EFAULT;
    r.badAddress = true;
    Field(r, "refused=%s", why.substr(0, why.find(':')).c_str());
}

inline u32 LocationWord(const _OXA_DEVICE_LOCATION& location) {
    u32 word = 0;
    memcpy(&word, &location, sizeof(word));
    return word;
}

// The function a request names by the first word of its location, present
// and powered; kNoDevice otherwise.
inline u32 Addressed(const Machine& m, const _OXA_DEVICE_LOCATION& location) {
    const u32 word = LocationWord(location);
    if (!BusInUse(m, word)) {
        return kNoDevice;
    }
    const u32 device = FindFunction(m, word);
    return device != kNoDevice && Powered(m, device) ? device : kNoDevice;
}

// Trace fields of a configuration request: the location, and for one
// that found no function, no trace line unless the host asks for them.
inline void Located(Request& r, const Machine& m, const _OXA_DEVICE_LOCATION& location, bool absent) {
    if (absent) {
        r.quiet = !m.setup->traceAbsentConfig;
    }
    if (!r.quiet) {
        Field(r, "%s", SlotText(LocationWord(location) & 0xFF00FFFFu).c_str());
    }
}

// ---- the request families ----

// 0x801: operating-system services (driver_os.cpp).
void OsServicesRequest(Request& r, Machine& m);
// 0x802: PCI configuration space (driver_pci.cpp).
void PciConfigRequest(Request& r, Machine& m);
// 0x803: interrupts, and 0x804: driver and adapter management
// (driver_adapter.cpp).
void InterruptRequest(Request& r, Machine& m);
void DriverRequest(Request& r, Machine& m);

// The steps every configuration request takes once its block is checked:
// the location in the trace, then the request's own fields (fields());
// a location without a present function answered at once, its read bytes
// (readBack, bytes long; nullptr for a write) all ones and the result
// "device not found"; on the fast path, a present function sent the locked
// way. The function, or kNoDevice when the request has its answer or goes
// the locked way.
template <typename FIELDS>
u32 ConfigFunction(Request& r, Machine& m, const _OXA_DEVICE_LOCATION& location, u32* result, void* readBack,
                   size_t bytes, FIELDS fields) {
    const u32 device = Addressed(m, location);
    Located(r, m, location, device == kNoDevice);
    fields();
    if (device == kNoDevice) {
        if (readBack != nullptr) {
            memset(readBack, 0xFF, bytes);
        }
        *result = kPciDeviceNotFound;
        Field(r, "absent");
        return kNoDevice;
    }
    if (r.fast) {
        r.needsLock = true;
        return kNoDevice;
    }
    return device;
}

// A register beyond the space (index above last) or the one the host's
// fault knob names (failAt): the kernel's result, the read bytes all ones,
// traced. False when the register is neither (driver_pci.cpp).
bool ConfigFault(Request& r, u32 index, u32 last, int failAt, u32* result, void* readBack, size_t bytes);

}  // namespace driver
}  // namespace simhost
