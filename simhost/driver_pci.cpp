// The simulated driver's PCI configuration requests (0x802): the list of
// present functions and configuration access by location.
#include "driverimpl.h"

#include <algorithm>
#include <vector>

namespace simhost {
namespace driver {

namespace {

// ---- request 0x802: PCI configuration space ----

// The present functions in scan order: segment, bus, device, function.
std::vector<u32> PresentFunctions(const Machine& m) {
    std::vector<u32> present;
    for (u32 i = 0; i < m.functions.size(); i++) {
        // Functions without power are left out, so both the count and the list leave them out. The
        // values collected are indexes into m.functions, not locations.
        if (Powered(m, i)) {
            present.push_back(i);
        }
    }
    // Builds one sortable number. devfn holds the device in its low 5 bits and the function in the
    // top 3, so they are swapped to put the device first: devfn 0x22 is device 2, function 1, and
    // gives 2 << 3 | 1 = 0x11.
    auto order = [&](u32 i) {
        const FunctionInfo& f = m.functions[i];
        return static_cast<u64>(f.segment) << 16 | static_cast<u64>(f.bus) << 8 |
               static_cast<u64>((f.devfn & 0x1F) << 3 | f.devfn >> 5);
    };
    std::sort(present.begin(), present.end(), [&](u32 a, u32 b) { return order(a) < order(b); });
    return present;
}

}  // namespace

bool ConfigFault(Request& r, u32 index, u32 last, int failAt, u32* result, void* readBack, size_t bytes) {
    // A failAt below 0 matches no register. An index beyond last is reported as a bad register
    // even if failAt names it: with last 1023, index 1024 gives kPciBadRegister.
    if (index <= last && static_cast<int>(index) != failAt) {
        return false;
    }
    if (readBack != nullptr) {
        memset(readBack, 0xFF, bytes);
    }
    *result = index > last ? kPciBadRegister : kPciFailed;
    Field(r, "result=0x%x", *result);
    return true;
}

void PciConfigRequest(Request& r, Machine& m) {
    switch (r.function) {
    case OXA_FN_PCI_DEVICE_COUNT: {
        auto* p = Payload<_OXA_REQ_PCI_DEVICE_COUNT>(r);
        if (!p || !Zero(r, "Result", p->Result)) {
            break;
        }
        // Tested after the block checks, so a malformed block is refused on the fast path too.
        // Nothing has been written to the payload yet, so the same checks hold when the request is
        // taken up again under the lock.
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
        // The capacity is needed to know the full size, so it is read through the raw pointer
        // first; PayloadOfSize then insists on exactly the size for that many locations.
        const u16 capacity = reinterpret_cast<_OXA_REQ_PCI_DEVICE_LIST*>(r.payload)->Capacity;
        auto* p = PayloadOfSize<_OXA_REQ_PCI_DEVICE_LIST>(r, OXA_PCI_DEVICE_LIST_INPUT_SIZE(capacity));
        if (!p || !Zero(r, "Result", p->Result) || !Zero(r, "Unused", p->Unused)) {
            break;
        }
        // Points just past the last location. Any bytes from there to InputSize are padding of the
        // block and must be 0.
        const u8* tail =
            r.payload + offsetof(_OXA_REQ_PCI_DEVICE_LIST, Locations) + sizeof(_OXA_DEVICE_LOCATION) * capacity;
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
        // Stops at whichever runs out first: 6 present functions with capacity 4 list 4, and with
        // fewer present than capacity the remaining slots keep what the caller sent.
        for (; listed < present.size() && listed < capacity; listed++) {
            _OXA_DEVICE_LOCATION location;
            // Only the first word of a location is known here, so the rest is cleared rather than
            // sent back as stack contents.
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
        // Capped before use because ConfigFunction fills 4 * count bytes with ones for an absent
        // function: a DwordCount of 100 touches 256 bytes, not 400.
        const u32 count = p->DwordCount < 64 ? p->DwordCount : 64;
        const u32 device = ConfigFunction(r, m, p->Location, &p->Result, p->Config, 4 * count,
                                          [&] { Field(r, "dwords=%u", p->DwordCount); });
        if (device == kNoDevice) {
            break;
        }
        // Comes after the lookup, so an absent function answers kPciDeviceNotFound even for an
        // oversized count. For a present one, Config is left as it was sent.
        if (p->DwordCount > 64) {
            p->Result = kPciBadRegister;
            break;
        }
        const int fail = m.setup->devices[device].failConfigDword;
        for (u32 i = 0; i < count; i++) {
            u32 value = 0xFFFFFFFFu;
            // Once the failing dword sets Result, no later dword is read either: with fail 2 and
            // count 4, dwords 0 and 1 hold data and 2 and 3 are all ones.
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
        // Null for a write, so the failure paths do not overwrite the caller's value with ones.
        u32* readBack = read ? &p->Value : nullptr;
        const u32 device = ConfigFunction(r, m, p->Location, &p->Result, readBack, sizeof(p->Value),
                                          [&] { Field(r, "dword=%u", p->DwordIndex); });
        // The kNoDevice test must come first, because device is then used as an index into the
        // setup's devices.
        if (device == kNoDevice || ConfigFault(r, p->DwordIndex, 1023, m.setup->devices[device].failConfigDword,
                                               &p->Result, readBack, sizeof(p->Value))) {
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
        // ByteEnable has one bit for each byte of the dword, so 0x10 and above are refused.
        if (!p || !Zero(r, "Result", p->Result) || !ZeroBytes(r, "Unused", p->Unused, sizeof(p->Unused)) ||
            !FitsWidth(r, "ByteEnable", p->ByteEnable, 4)) {
            break;
        }
        const u32 device = ConfigFunction(r, m, p->Location, &p->Result, nullptr, 0, [&] {
            Field(r, "dword=%u enable=0x%x value=0x%08x", p->DwordIndex, p->ByteEnable, p->Value);
        });
        if (device == kNoDevice ||
            ConfigFault(r, p->DwordIndex, 1023, m.setup->devices[device].failConfigDword, &p->Result, nullptr, 0)) {
            break;
        }
        // The upper half alone comes from the value's low half: 16-bit
        // writers pass the word unshifted.
        const u32 value = p->ByteEnable == 0xC ? (p->Value & 0xFFFFu) << 16 : p->Value;
        // With enables 0xC a Value of 0x1234 is written as 0x12340000. Other patterns, 0x8 or 0x4
        // included, pass Value as it came, with its bytes already in place.
        ConfigWrite(m, device, p->DwordIndex, p->ByteEnable, value);
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

}  // namespace driver
}  // namespace simhost
