// Physical memory of the host and the driver's kernel memory.
//
// Passive memory (low memory with the legacy area, the firmware's areas,
// placements, the DMA arena) is bytes of memory.bin, the same bytes for
// every process and every alias: a DMA block that the driver hands out and
// the process's /dev/mem mapping of its physical pages are one memory.
// Device windows (BARs) are not memory: the driver's register requests and
// the process's MMIO calls reach the device models, and a /dev/mem mapping
// of a window is a guard page that faults on a plain load or store.
//
// Kernel addresses are the driver's own: DMA blocks on a linear map of the
// arena, mappings in token space. The driver takes only addresses it issued,
// within their bounds; the process's /dev/mem aliases of passive memory and
// of windows are taken too (the process's view of the same memory, which a
// caller with user mapping on passes where a kernel address is expected).
#include "devmodel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace simhost {

namespace {

u64 RoundUp(u64 value, u64 granule) {
    return (value + granule - 1) / granule * granule;
}

std::string Hex(u64 value) {
    char text[24];
    snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

bool Overlaps(u64 a, u64 aLength, u64 b, u64 bLength) {
    return a < b + bLength && b < a + aLength;
}

// The in-use bit of an arena page.
bool PageUsed(const SimKernelTables& k, u32 page) {
    return (k.dmaPageMap[page / 8] >> (page % 8)) & 1;
}

void MarkPages(SimKernelTables& k, u32 first, u32 pages, bool used) {
    for (u32 p = first; p < first + pages; p++) {
        if (used) {
            k.dmaPageMap[p / 8] = static_cast<u8>(k.dmaPageMap[p / 8] | (1u << (p % 8)));
        } else {
            k.dmaPageMap[p / 8] = static_cast<u8>(k.dmaPageMap[p / 8] & ~(1u << (p % 8)));
        }
    }
}

// The token span a mapping takes: whole pages from the one its address is in.
u64 SpanStart(const SimMapping& mp) {
    return mp.tokenOffset - mp.physical % kPage;
}

u64 SpanLength(const SimMapping& mp) {
    return RoundUp(mp.physical % kPage + mp.length, kPage);
}

// A BAR window of some function overlaps [physical, physical + length),
// whether it decodes now or not, or a window of an enabled VF does.
bool TouchesWindow(Machine& m, u64 physical, u64 length) {
    for (u32 i = 0; i < m.functions.size(); i++) {
        for (u32 b = 0; b < 6; b++) {
            const FunctionInfo& f = m.functions[i];
            if (f.barSize[b] == 0 || (f.bars[b] & 1) != 0) {
                continue;
            }
            const u64 base = LiveBarBase(m, i, b);
            if (base != 0 && Overlaps(base, f.barSize[b], physical, length)) {
                return true;
            }
        }
        // The windows of its virtual functions while they are enabled.
        const VfWindows w = EnabledVfs(m, i);
        for (u32 vf = 0; vf < w.count; vf++) {
            if ((w.registers != 0 && Overlaps(w.registers + vf * w.stride, kVfWindowSize, physical, length)) ||
                (w.msix != 0 && Overlaps(w.msix + 2 * vf * w.stride, kVfWindowSize, physical, length))) {
                return true;
            }
        }
    }
    return false;
}

// What answers at a physical range the driver or the process reached.
KernelTarget Classify(Machine& m, u64 physical, u64 length) {
    KernelTarget t;
    t.physical = physical;
    if (u8* bytes = PhysicalBytes(m, physical, length)) {
        t.kind = KernelTarget::Memory;
        t.bytes = bytes;
        return t;
    }
    u32 word = 0, offset = 0;
    if (DecodeMcfg(m, physical, length, &word, &offset)) {
        t.kind = KernelTarget::Config;
        t.word = word;
        t.offset = offset;
        t.device = FindFunction(m, word);
        if (t.device != kNoDevice && !Powered(m, t.device)) {
            t.device = kNoDevice;
        }
        return t;
    }
    u32 device = 0, bar = 0;
    u64 at = 0;
    if (DecodeMemory(m, physical, length, &device, &bar, &at)) {
        t.kind = KernelTarget::Registers;
        t.device = device;
        t.bar = bar;
        t.offset = at;
        return t;
    }
    // Issued, but nothing decodes there now (a window moved or switched
    // off, a slot powered off): reads see all ones.
    t.kind = KernelTarget::Unclaimed;
    t.reason = "nothing decodes physical " + Hex(physical);
    return t;
}

KernelTarget OutOfBounds(const char* what, u64 start, u64 length) {
    KernelTarget t;
    t.reason = "bounds: beyond the " + std::string(what) + " of " + std::to_string(length) + " bytes at " + Hex(start);
    return t;
}

}  // namespace

bool LayOutMemory(const HostSpec& setup, const std::vector<FunctionInfo>& functions, SimStateRecord* state,
                  std::string* error) {
    state->configOffset = kLowMemorySize;
    state->kernelOffset = state->configOffset + static_cast<u64>(kMaxDevices) * sizeof(SimConfigSlot);
    state->eventsOffset = RoundUp(state->kernelOffset + sizeof(SimKernelTables), kPage);
    state->onesOffset = RoundUp(state->eventsOffset + sizeof(SimEventList), kPage);
    state->dmaOffset = RoundUp(state->onesOffset + kPage, 0x10000);
    u64 next = state->dmaOffset + kDmaArenaSize;
    std::vector<SimMemoryRegion> regions = {{0, kLowMemorySize, 0},
                                            {kDmaPhysicalBase, kDmaArenaSize, state->dmaOffset}};
    if (setup.firmware.acpi) {
        regions.push_back({kFirmwareHighBase, kFirmwareHighSize, next});
        next += kFirmwareHighSize;
    }
    struct Span {
        u64 from, to;
    };
    std::vector<Span> pending;
    for (size_t i = 0; i < setup.physicalMemory.size(); i++) {
        const ByteRun& run = setup.physicalMemory[i];
        const u64 length = run.bytes.size();
        const std::string at = "physical_memory[" + std::to_string(i) + "] at " + Hex(run.address);
        if (length == 0) {
            continue;
        }
        if (run.address + length < run.address || run.address + length > (1ull << 52)) {
            *error = at + " runs past the physical address space";
            return false;
        }
        if (Overlaps(run.address, length, kDmaPhysicalBase, kDmaArenaSize)) {
            *error = at + " overlaps the DMA arena (" + Hex(kDmaPhysicalBase) + ", 64 MB)";
            return false;
        }
        if (setup.mcfgWindow != 0 && Overlaps(run.address, length, setup.mcfgWindow, kMcfgWindowSize)) {
            *error = at + " overlaps the configuration window at " + Hex(setup.mcfgWindow);
            return false;
        }
        bool inside = false;
        for (const SimMemoryRegion& r : regions) {
            if (run.address >= r.physical && run.address + length <= r.physical + r.length) {
                inside = true;
            } else if (Overlaps(run.address, length, r.physical, r.length)) {
                *error = at + " crosses the edge of the memory at " + Hex(r.physical);
                return false;
            }
        }
        if (!inside) {
            pending.push_back({run.address / kPage * kPage, RoundUp(run.address + length, kPage)});
        }
    }
    std::sort(pending.begin(), pending.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    u64 placed = 0;
    for (size_t i = 0; i < pending.size();) {
        Span merged = pending[i++];
        while (i < pending.size() && pending[i].from <= merged.to) {
            merged.to = std::max(merged.to, pending[i++].to);
        }
        for (const SimMemoryRegion& r : regions) {
            if (Overlaps(merged.from, merged.to - merged.from, r.physical, r.length)) {
                *error =
                    "physical_memory at " + Hex(merged.from) + " shares a page with the memory at " + Hex(r.physical);
                return false;
            }
        }
        regions.push_back({merged.from, merged.to - merged.from, next});
        next += merged.to - merged.from;
        placed += merged.to - merged.from;
    }
    if (regions.size() > kMaxRegions || placed > (64ull << 20)) {
        *error = "physical_memory: at most " + std::to_string(kMaxRegions - 3) +
                 " separate stretches of memory and 64 MB in all";
        return false;
    }
    state->regionCount = static_cast<u32>(regions.size());
    for (size_t i = 0; i < regions.size(); i++) {
        state->regions[i] = regions[i];
    }
    for (u32 i = 0; i < functions.size(); i++) {
        const u32 size = functions[i].model->stateSize(setup.devices[i], functions[i]);
        state->devices[i].modelSize = size;
        state->devices[i].modelOffset = next;
        next += RoundUp(size, kPage);
    }
    state->memoryFileSize = next;
    return true;
}

u8* PhysicalBytes(Machine& m, u64 physical, u64 length) {
    const SimStateRecord& s = *m.state;
    for (u32 i = 0; i < s.regionCount && i < kMaxRegions; i++) {
        const SimMemoryRegion& r = s.regions[i];
        if (physical >= r.physical && physical - r.physical <= r.length &&
            length <= r.length - (physical - r.physical)) {
            return m.memory + r.fileOffset + (physical - r.physical);
        }
    }
    return nullptr;
}

SimKernelTables& KernelTables(Machine& m) {
    return *reinterpret_cast<SimKernelTables*>(m.memory + m.state->kernelOffset);
}

void ForgetKernelMemory(Machine& m) {
    memset(&KernelTables(m), 0, sizeof(SimKernelTables));
}

OXA_UPTR AllocateDma(Machine& m, u64 size, u32 alignment, u64* physical) {
    if (size == 0 || size > kMaxDmaSize) {
        return 0;
    }
    u64 align = kPage;
    if (alignment > kPage) {
        align = 1;
        while (align < alignment) {
            align <<= 1;  // an alignment that is no power of two is met by the next one
        }
    }
    if (align > kDmaArenaSize) {
        return 0;
    }
    SimKernelTables& k = KernelTables(m);
    SimDmaBlock* block = nullptr;
    u32 live = 0;
    for (SimDmaBlock& b : k.dma) {
        if (!b.inUse && block == nullptr) {
            block = &b;
        }
        live += b.inUse ? 1 : 0;
    }
    if (m.setup->dmaBlockLimit != 0 && live >= m.setup->dmaBlockLimit) {
        return 0;  // the host's limit: the driver has no memory left to give
    }
    if (block == nullptr) {
        return 0;
    }
    const u32 pages = static_cast<u32>(RoundUp(size, kPage) / kPage);
    const u32 step = static_cast<u32>(align / kPage);
    for (u32 first = 0; first + pages <= kDmaPages; first += step) {
        u32 used = kDmaPages;
        for (u32 p = first; p < first + pages; p++) {
            if (PageUsed(k, p)) {
                used = p;
                break;
            }
        }
        if (used != kDmaPages) {
            first = (used / step) * step;  // the next aligned start past the page in use
            continue;
        }
        MarkPages(k, first, pages, true);
        *block = SimDmaBlock{1, first, pages, static_cast<u32>(size)};
        // Zero-filled: the driver clears every block it hands out.
        memset(m.memory + m.state->dmaOffset + static_cast<u64>(first) * kPage, 0, static_cast<u64>(pages) * kPage);
        *physical = kDmaPhysicalBase + static_cast<u64>(first) * kPage;
        return kDmaKernelBase + static_cast<OXA_UPTR>(static_cast<u64>(first) * kPage);
    }
    return 0;
}

bool FindDma(Machine& m, OXA_UPTR address, u64* physical, u32* size) {
    if (address < kDmaKernelBase || address - kDmaKernelBase >= kDmaArenaSize) {
        return false;
    }
    const u64 offset = address - kDmaKernelBase;
    for (const SimDmaBlock& b : KernelTables(m).dma) {
        if (b.inUse && static_cast<u64>(b.firstPage) * kPage == offset) {
            *physical = kDmaPhysicalBase + offset;
            *size = b.size;
            return true;
        }
    }
    return false;
}

bool FreeDma(Machine& m, OXA_UPTR address, u64* physical, u32* size) {
    if (address < kDmaKernelBase || address - kDmaKernelBase >= kDmaArenaSize) {
        return false;
    }
    const u64 offset = address - kDmaKernelBase;
    SimKernelTables& k = KernelTables(m);
    for (SimDmaBlock& b : k.dma) {
        if (b.inUse && static_cast<u64>(b.firstPage) * kPage == offset) {
            *physical = kDmaPhysicalBase + offset;
            *size = b.size;
            MarkPages(k, b.firstPage, b.pages, false);
            // A context in the block is gone with it.
            for (SimContext& c : k.contexts) {
                if (c.inUse && Overlaps(c.physical, 20, *physical, static_cast<u64>(b.pages) * kPage)) {
                    c = SimContext();
                }
            }
            b = SimDmaBlock();
            return true;
        }
    }
    return false;
}

KernelTarget ResolveKernel(Machine& m, OXA_UPTR address, u64 length) {
    if (length == 0) {
        length = 1;
    }
    if (address >= kDmaKernelBase && address - kDmaKernelBase < kDmaArenaSize) {
        const u64 offset = address - kDmaKernelBase;
        for (const SimDmaBlock& b : KernelTables(m).dma) {
            const u64 start = static_cast<u64>(b.firstPage) * kPage;
            if (b.inUse && offset >= start && offset < start + static_cast<u64>(b.pages) * kPage) {
                if (length > start + b.size - offset) {
                    return OutOfBounds("DMA block", kDmaKernelBase + start, b.size);
                }
                return Classify(m, kDmaPhysicalBase + offset, length);
            }
        }
        KernelTarget t;
        t.reason = "unissued: " + Hex(address) + " is in no live DMA block";
        return t;
    }
    if (address >= kTokenBase && address - kTokenBase < kTokenSpace) {
        const u64 offset = address - kTokenBase;
        for (const SimMapping& mp : KernelTables(m).mappings) {
            if (mp.inUse && offset >= mp.tokenOffset && offset - mp.tokenOffset < mp.length) {
                if (length > mp.length - (offset - mp.tokenOffset)) {
                    return OutOfBounds("mapping", kTokenBase + mp.tokenOffset, mp.length);
                }
                return Classify(m, mp.physical + (offset - mp.tokenOffset), length);
            }
        }
        KernelTarget t;
        t.reason = "unissued: " + Hex(address) + " is in no live mapping";
        return t;
    }
    for (const DevMemRange& r : CurrentProcess().devmem) {
        if (address >= r.address && address - r.address < r.length) {
            if (length > r.length - (address - r.address)) {
                return OutOfBounds("/dev/mem mapping", r.address, r.length);
            }
            return Classify(m, r.physical + (address - r.address), length);
        }
    }
    KernelTarget t;
    t.reason = "unissued: " + Hex(address) + " is not an address the driver issued";
    return t;
}

u64 KernelToPhysical(Machine& m, OXA_UPTR address) {
    const KernelTarget t = ResolveKernel(m, address, 1);
    return t.kind == KernelTarget::None ? 0 : t.physical;
}

u32 MapPhysical(Machine& m, u64 physical, u64 length, OXA_UPTR* mapped, std::string* what) {
    *mapped = 0;
    if (length == 0 || physical + length < physical) {
        *what = "empty";
        return 1;
    }
    if (m.setup->mapLimit != 0 && length > m.setup->mapLimit) {
        *what = "longer than the host maps";
        return 1;
    }
    u32 device = 0, bar = 0, word = 0, offset = 0;
    u64 at = 0;
    const u64 mcfg = m.setup->mcfgWindow;
    if (PhysicalBytes(m, physical, length) != nullptr) {
        *what = "memory";
    } else if (mcfg != 0 && physical >= mcfg && physical - mcfg + length <= kMcfgWindowSize &&
               DecodeMcfg(m, physical, 1, &word, &offset)) {
        *what = "config";
    } else if (DecodeMemory(m, physical, length, &device, &bar, &at, false)) {
        *what = "registers " + SlotText(m.functions[device].word) + " " + BarText(bar);
    } else {
        *what = "nothing there";
        return 1;
    }
    SimKernelTables& k = KernelTables(m);
    SimMapping* slot = nullptr;
    for (SimMapping& mp : k.mappings) {
        if (!mp.inUse) {
            slot = &mp;
            break;
        }
    }
    if (slot == nullptr) {
        *what = "no mapping left";
        return 1;
    }
    const u64 span = RoundUp(physical % kPage + length, kPage);
    // First fit in token space: at the start, or after a live mapping.
    u64 best = kTokenSpace;
    auto fits = [&](u64 start) {
        if (start + span > kTokenSpace) {
            return false;
        }
        for (const SimMapping& mp : k.mappings) {
            if (mp.inUse && Overlaps(start, span, SpanStart(mp), SpanLength(mp))) {
                return false;
            }
        }
        return true;
    };
    if (fits(0)) {
        best = 0;
    }
    for (const SimMapping& mp : k.mappings) {
        const u64 after = SpanStart(mp) + SpanLength(mp);
        if (mp.inUse && after < best && fits(after)) {
            best = after;
        }
    }
    if (best == kTokenSpace) {
        *what = "no address space left";
        return 1;
    }
    *slot = SimMapping{1, 0, physical, length, best + physical % kPage};
    *mapped = kTokenBase + static_cast<OXA_UPTR>(slot->tokenOffset);
    return 0;
}

u32 UnmapPhysical(Machine& m, OXA_UPTR mapped) {
    if (mapped < kTokenBase || mapped - kTokenBase >= kTokenSpace) {
        return 1;
    }
    for (SimMapping& mp : KernelTables(m).mappings) {
        if (mp.inUse && kTokenBase + mp.tokenOffset == mapped) {
            mp = SimMapping();
            return 0;
        }
    }
    return 1;
}

// ---- /dev/mem ----

void* DevMemMap(size_t length, int protection, int flags, u64 offset, int* error, std::string* what) {
    HostLock lock;
    Process& p = lock.Proc();
    Machine& m = p.machine;
    const u64 hostPage = p.setup.pageSize;
    *error = 0;
    if (length == 0 || offset % hostPage != 0 || offset + length < offset) {
        *error = EINVAL;
        return MAP_FAILED;
    }
    if (m.setup->mapLimit != 0 && length > m.setup->mapLimit) {
        *what = "longer than the host maps";
        *error = ENOMEM;
        return MAP_FAILED;
    }
    if (sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) {
        *what = "the simulation needs 4 KB pages";
        *error = ENODEV;
        return MAP_FAILED;
    }
    const u64 realStart = offset / kPage * kPage;
    const u64 delta = offset - realStart;
    const u64 realLength = RoundUp(delta + length, kPage);
    struct Page {
        enum { Backed, Guard } kind;
        u64 fileOffset;
        bool readOnly;
    };
    std::vector<Page> pages;
    bool memory = false, config = false, registers = false;
    for (u64 at = realStart; at < realStart + realLength; at += kPage) {
        u32 word = 0, within = 0;
        if (u8* bytes = PhysicalBytes(m, at, kPage)) {
            pages.push_back({Page::Backed, static_cast<u64>(bytes - m.memory), false});
            memory = true;
        } else if (DecodeMcfg(m, at, kPage, &word, &within)) {
            const u32 device = FindFunction(m, word);
            config = true;
            if (device != kNoDevice && Powered(m, device)) {
                const u8* live = ConfigSlot(m, device).live;
                pages.push_back({Page::Backed, static_cast<u64>(live - m.memory), false});
            } else {
                pages.push_back({Page::Backed, m.state->onesOffset, true});  // absent: all ones
            }
        } else if (TouchesWindow(m, at, kPage)) {
            pages.push_back({Page::Guard, 0, false});
            registers = true;
        } else {
            *what = "nothing at physical " + Hex(at);
            *error = ENXIO;
            return MAP_FAILED;
        }
    }
    void* reserve = mmap(nullptr, realLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserve == MAP_FAILED) {
        *error = errno;
        return MAP_FAILED;
    }
    u8* base = static_cast<u8*>(reserve);
    const int sharing = (flags & MAP_PRIVATE) ? MAP_PRIVATE : MAP_SHARED;
    for (size_t i = 0; i < pages.size();) {
        if (pages[i].kind == Page::Guard) {
            i++;
            continue;
        }
        // One call per run of pages that follow each other in memory.bin.
        size_t n = 1;
        while (i + n < pages.size() && pages[i + n].kind == Page::Backed &&
               pages[i + n].readOnly == pages[i].readOnly &&
               pages[i + n].fileOffset == pages[i].fileOffset + n * kPage && !pages[i].readOnly) {
            n++;
        }
        const int prot = pages[i].readOnly ? (protection & PROT_READ) : protection;
        if (mmap(base + i * kPage, n * kPage, prot, sharing | MAP_FIXED, m.memoryFd,
                 static_cast<off_t>(pages[i].fileOffset)) == MAP_FAILED) {
            *error = errno;
            munmap(reserve, realLength);
            return MAP_FAILED;
        }
        i += n;
    }
    *what = std::string(memory ? "memory" : "") + (memory && (config || registers) ? "+" : "") +
            (config ? "config" : "") + (config && registers ? "+" : "") + (registers ? "registers" : "");
    const OXA_UPTR address = reinterpret_cast<OXA_UPTR>(base + delta);
    p.devmem.push_back({address, length, offset, reserve, static_cast<size_t>(realLength)});
    return base + delta;
}

int DevMemUnmap(void* address, size_t length) {
    Process& p = CurrentProcess();
    for (size_t i = 0; i < p.devmem.size(); i++) {
        if (p.devmem[i].address == reinterpret_cast<OXA_UPTR>(address) && length > 0) {
            munmap(p.devmem[i].realBase, p.devmem[i].realLength);
            p.devmem.erase(p.devmem.begin() + static_cast<std::ptrdiff_t>(i));
            return 0;
        }
    }
    return EINVAL;
}

void ForgetDevMem(Process& p) {
    for (const DevMemRange& r : p.devmem) {
        munmap(r.realBase, r.realLength);
    }
    p.devmem.clear();
}

namespace {

const DevMemRange* FindDevMem(OXA_UPTR address, u32 width) {
    for (const DevMemRange& r : CurrentProcess().devmem) {
        if (address >= r.address && address - r.address < r.length && width <= r.length - (address - r.address)) {
            return &r;
        }
    }
    return nullptr;
}

u32 AllOnes(u32 width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

}  // namespace

bool DevMemRead(OXA_UPTR address, u32 width, u32* value, std::string* what) {
    const DevMemRange* r = FindDevMem(address, width);
    if (r == nullptr) {
        return false;
    }
    HostLock lock;
    Machine& m = lock.Proc().machine;
    const KernelTarget t = Classify(m, r->physical + (address - r->address), width);
    *value = AllOnes(width);
    switch (t.kind) {
    case KernelTarget::Memory:
        *value = 0;
        memcpy(value, t.bytes, width);
        *what = "memory";
        break;
    case KernelTarget::Config:
        *what = "config " + SlotText(t.word);
        if (t.device != kNoDevice && (t.offset & 3) + width <= 4) {
            *value = (ConfigRead(m, t.device, static_cast<u32>(t.offset / 4)) >> (8 * (t.offset & 3))) & AllOnes(width);
        }
        break;
    case KernelTarget::Registers:
        *what = SlotText(m.functions[t.device].word) + " " + BarText(t.bar) + "+" + Hex(t.offset);
        *value = DeviceRead(m, t.device, t.bar, t.offset, width);
        break;
    default:
        *what = t.reason;
        break;
    }
    return true;
}

bool DevMemWrite(OXA_UPTR address, u32 width, u32 value, std::string* what) {
    const DevMemRange* r = FindDevMem(address, width);
    if (r == nullptr) {
        return false;
    }
    HostLock lock;
    Machine& m = lock.Proc().machine;
    const KernelTarget t = Classify(m, r->physical + (address - r->address), width);
    switch (t.kind) {
    case KernelTarget::Memory:
        memcpy(t.bytes, &value, width);
        *what = "memory";
        break;
    case KernelTarget::Config:
        *what = "config " + SlotText(t.word);
        if (t.device != kNoDevice && (t.offset & 3) + width <= 4) {
            const u32 shift = 8 * static_cast<u32>(t.offset & 3);
            ConfigWrite(m, t.device, static_cast<u32>(t.offset / 4),
                        static_cast<u8>(((1u << width) - 1) << (t.offset & 3)), value << shift);
        }
        break;
    case KernelTarget::Registers:
        *what = SlotText(m.functions[t.device].word) + " " + BarText(t.bar) + "+" + Hex(t.offset);
        DeviceWrite(m, t.device, t.bar, t.offset, width, value);
        break;
    default:
        *what = t.reason;
        break;
    }
    return true;
}

}  // namespace simhost
