// The simulated driver's interrupt requests (0x803) and its driver and
// adapter management (0x804): in-use marks, regions, users, resources,
// version, DMA for a function and byte-wide extended configuration access.
#include "driverimpl.h"

namespace simhost {
namespace driver {

namespace {

// ---- request 0x803: interrupts ----

}  // namespace

// Each outcome that is not a success leaves Result at the 1 the caller preset, while the ioctl
// itself still returns 0, unless the block was refused or the address was bad. A caller therefore
// has to look at Result as well as the return code. DriverIoctl brings these requests here only
// with the host lock held, so the context table can be searched and changed with plain loads and
// stores.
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
        // The whole context, kKernelContextSize bytes, is resolved as one range, which is what
        // lets the fixed-offset copies further down read from t.bytes.
        if (t.kind != KernelTarget::Memory) {
            BadAddress(r, t.kind == KernelTarget::None ? t.reason : "registers: a context is memory");
            break;
        }
        SimKernelTables& k = KernelTables(m);
        SimContext* registered = nullptr;
        // Entries are matched by physical address, not by the kernel address the caller passed, so
        // the same memory is recognised however it was named.
        for (SimContext& c : k.contexts) {
            if (c.inUse && c.physical == t.physical) {
                registered = &c;
            }
        }
        if (r.function == OXA_FN_UNINITIALIZE_INTERRUPTS) {
            // Removing a context that was never registered, or removing it twice, changes nothing
            // and leaves Result at 1.
            if (registered == nullptr) {
                Field(r, "not registered");
                break;
            }
            *registered = SimContext();
            p->Result.U64 = 0;
            break;
        }
        // The fields are copied out with memcpy because the context is raw bytes at given offsets.
        // The register pointer has the width of the caller's build, hence OXA_UPTR and its sizeof.
        u32 signature = 0;
        OXA_UPTR registers = 0;
        u32 lineWord = 0;
        memcpy(&signature, t.bytes, 4);
        memcpy(&registers, t.bytes + kKernelContextWindowAt, sizeof(registers));
        memcpy(&lineWord, t.bytes + kKernelContextLineAt, 4);
        if (signature != kKernelContextSignature) {
            Field(r, "signature=0x%08x bad", signature);
            break;
        }
        // The interrupt comes from the function whose registers the context
        // names, or from whichever raises the context's line.
        const KernelTarget window = ResolveKernel(m, registers, 4);
        const u32 device = window.kind == KernelTarget::Registers ? window.device : kNoDevice;
        const u32 line = lineWord & 0xFF;
        // Registering a known context again reuses its entry and overwrites it whole, so one piece
        // of memory never takes up two entries. Otherwise the first free entry is taken; the test
        // inside the loop stops later free ones from replacing it.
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
    // Bits 16 to 23 of the word are masked off before comparing. Stored words must have been
    // masked the same way, as DriverRequest does, or they would never match.
    for (SimMark& mark : s.marks) {
        if (mark.inUse && mark.word == (word & 0xFF00FFFFu)) {
            return &mark;
        }
    }
    return nullptr;
}

// The function's BARs as the kernel found them: {1 I/O or 2 memory, low, high}.
void FillResources(const Machine& m, u32 device, _OXA_IOCTL_RESOURCE* resources) {
    // Entries are packed: n moves on only for implemented BARs, so a function with BARs 0 and 3
    // fills entries 0 and 1. Entries after the last one used are not written; the callers check
    // beforehand that the array came in zeroed.
    const FunctionInfo& f = m.functions[device];
    u32 n = 0;
    for (u32 b = 0; b < 6 && n < OXA_IOCTL_RESOURCE_COUNT; b++) {
        if (f.barSize[b] == 0) {
            continue;
        }
        _OXA_IOCTL_RESOURCE& res = resources[n++];
        // Bit 0 of a BAR marks I/O space, and the low flag bits are stripped from the address:
        // 0xE001 becomes {1, 0xE000, 0}. A 64-bit memory BAR of 0xF7C0000C with 1 in the next
        // register becomes {2, 0xF7C00000, 1}.
        if (f.bars[b] & 1) {
            res = {1, f.bars[b] & ~0x3u, 0};
        } else {
            const bool wide = b + 1 < 6 && f.barUpper[b + 1];
            res = {2, f.bars[b] & ~0xFu, wide ? f.bars[b + 1] : 0};
        }
    }
}

// The handle is computed from the function's index, so nothing has to be stored and a release can
// check it by computing it again. Indexes lie 0x800 apart: function 3 gets the base plus 0x1800.
OXA_UPTR DeviceHandle(u32 device) {
    return kDeviceHandleBase + static_cast<OXA_UPTR>(device) * 0x800;
}

// Only the two PCIEX byte functions can arrive without the host lock, on DriverIoctl's fast path.
// The others change marks, region counts and the user count with plain assignments and depend on
// the lock; a function added to that fast path must not do so.
void DriverRequest(Request& r, Machine& m) {
    SimStateRecord& s = *m.state;
    const HostSpec& setup = *m.setup;
    switch (r.function) {
    case OXA_FN_IS_ADAPTER_IN_USE:
    case OXA_FN_MARK_ADAPTER_IN_USE: {
        auto* p = Payload<_OXA_REQ_ADAPTER_IN_USE>(r);
        const bool mark = r.function == OXA_FN_MARK_ADAPTER_IN_USE;
        // Result has to come in as 0 here, not 1 as in the region requests, because 0 is the
        // answer for "not in use" or "mark not changed".
        if (!p || !Zero(r, "Result", p->Result) ||
            !(mark ? FitsWidth(r, "Mark", p->Mark, 1) : Zero(r, "Mark", p->Mark)) ||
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
            // The kNoDevice test guards the index into setup.devices. A location without a
            // function can still be marked, since only a held mark or the setup's markRefused
            // stands in the way.
            const bool refused = held != nullptr || (device != kNoDevice && setup.devices[device].markRefused);
            for (SimMark& free : s.marks) {
                // Result doubles as the stop condition: once it is 1 no further free entry is
                // taken. With the table full it stays 0, which the caller sees as a refused mark.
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
        // DeviceHandle is an output of the request and an input of the release, so only the
        // request insists that it is zero.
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
            // A result set up for the device is returned before any resource, handle or count is
            // touched, so there is nothing to release afterwards.
            if (setup.devices[device].regionsResult != 0) {
                p->Result = setup.devices[device].regionsResult;
                Field(r, "refused result=0x%x", p->Result);
                break;
            }
            FillResources(m, device, p->Resources);
            p->DeviceHandle = DeviceHandle(device);
            p->Result = 0;
            // Holds are counted, not flagged: two requests for one device need two releases.
            d.regionsHeld++;
            Field(r, "handle=0x%llx held=%u", U(p->DeviceHandle), d.regionsHeld);
            break;
        }
        Field(r, "handle=0x%llx", U(p->DeviceHandle));
        // Both tests come before the decrement, so the count cannot drop below zero and another
        // device's handle cannot release this one. Result stays 1 in either case.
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
            // Setting r.error makes DriverIoctl return -1 with EINVAL, but the request is not
            // counted among the refused ones, since its block was well formed.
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
        // This gives the same resources as a region request but issues no handle and leaves
        // regionsHeld alone, so no release belongs to it.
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
        // A failed allocation is reported by Result and Physical both being 0, with the ioctl
        // still succeeding. The Device field is only traced and has no part in the allocation.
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
        // The high half is widened before the shift, which would otherwise be done in 32 bits.
        // High 1 and low 0x2000 give 0x100002000.
        const u64 physical = static_cast<u64>(p->PhysicalHigh) << 32 | p->PhysicalLow;
        Field(r, "kernel=0x%llx physical=0x%llx size=%llu", U(p->Address), U(physical), U(p->Size));
        u64 blockPhysical = 0;
        u32 blockSize = 0;
        // The block is looked up first and freed only when address, physical address and size all
        // agree, so a mismatched request leaves it live.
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
        u8* readBack = read ? &p->Value : nullptr;
        const u32 device = ConfigFunction(r, m, p->Location, &p->Result, readBack, sizeof(p->Value),
                                          [&] { Field(r, "offset=0x%x", p->Offset); });
        // The order matters: kNoDevice must end the test before setup.devices is indexed. The
        // limit of 4095 is the last byte of a function's 4 KB extended configuration space.
        if (device == kNoDevice || ConfigFault(r, p->Offset, 4095, setup.devices[device].failConfigByte, &p->Result,
                                               readBack, sizeof(p->Value))) {
            break;
        }
        // Configuration space is accessed in dwords, so the byte is shifted into its lane. Offset
        // 0x106 is dword 0x41 with a shift of 16; writing 0xAB passes byte mask 4 and value
        // 0x00AB0000, which leaves the three neighbouring bytes out of the write.
        const u32 shift = 8 * (p->Offset & 3);
        if (read) {
            p->Value = static_cast<u8>(ConfigRead(m, device, p->Offset / 4) >> shift);
        } else {
            ConfigWrite(m, device, p->Offset / 4, static_cast<u8>(1u << (p->Offset & 3)),
                        static_cast<u32>(p->Value) << shift);
        }
        Field(r, "value=0x%02x", p->Value);
        break;
    }
    default:
        Refuse(r, "unknown function");
        break;
    }
}

}  // namespace driver
}  // namespace simhost
