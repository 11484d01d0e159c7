// Physical memory and the driver's kernel memory: DMA blocks, copies and
// fills that stay inside what the driver issued, mappings of memory and of
// register windows, port I/O, /dev/mem aliases and guard pages, atomics,
// and what rmmod takes with it.
#include "tests/support/simdriver.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>

namespace {

using oxatest::Driver;
using oxatest::SimHostTest;

// Domain, bus, device and function of the port used throughout: bus 1, device 0, function 0. The
// configuration window test relies on the same bus number for its offsets.
const char kSlot[] = "0000:01:00.0";

class MemoryModelTest : public SimHostTest {
protected:
    Driver Start(simhost::HostSpec setup = oxatest::PresetHost("default")) { return OpenDriver(setup); }
    // The framework's own behaviour, on plain storage.
    static simhost::HostSpec PlainHost() {
        // Each device of the default preset keeps its place and windows but gets the plain model,
        // whose registers give back what was written. The tests of ports and of mapped windows use
        // it so that a chip's own behaviour cannot change the values they compare.
        simhost::HostSpec setup = oxatest::PresetHost("default");
        for (simhost::DeviceSpec& device : setup.devices) {
            device.model = "plain";
        }
        return setup;
    }
    // The live base of a memory BAR.
    u64 BarBase(Driver& d, u32 bar) { return d.Config(kSlot, 4 + bar) & ~0xFull; }
    // Looks only at the newest trace line, so it must be called straight after the refused
    // request, before another call adds a line.
    bool LastRefused(const char* why) {
        return LastTrace().find(std::string(" refused=") + why + " rc=-1 errno=EFAULT") != std::string::npos;
    }
};

TEST_F(MemoryModelTest, DmaBlocksHonourSizeAndAlignmentAndStartZeroed) {
    Driver d = Start();
    // 0x20000 bytes is the largest block granted: one byte more is refused, and so is a size of
    // zero. An alignment below a page, or one that is no power of two such as 3, still gives a
    // block on a page boundary.
    struct Case {
        u64 size;
        u32 alignment;
        bool granted;
        u64 aligned;  // physical is a multiple of this
    } cases[] = {
        {0x20000, 0, true, 4096},     {0x20001, 0, false, 0}, {0, 0, false, 0},    {1, 0, true, 4096},
        {20, 0x10000, true, 0x10000}, {300, 16, true, 4096},  {64, 3, true, 4096},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that a refusal is seen to write a zero and not merely to leave the
        // variable alone.
        u64 physical = 1;
        const OXA_UPTR kernel = d.Allocate(c.size, c.alignment, &physical);
        EXPECT_EQ(kernel != 0, c.granted) << c.size << "/" << c.alignment;
        if (!c.granted) {
            EXPECT_EQ(physical, 0u);
            continue;
        }
        EXPECT_GE(physical, 0x10000000u);
        EXPECT_EQ(physical % c.aligned, 0u) << c.size << "/" << c.alignment;
        EXPECT_EQ(d.Physical(kernel), physical);
        // The last byte has to translate as well, which shows that the translation works inside a
        // block and not only at its start.
        EXPECT_EQ(d.Physical(kernel + static_cast<OXA_UPTR>(c.size - 1)), physical + c.size - 1);
        EXPECT_EQ(d.Free(kernel), 0);
    }
    EXPECT_EQ(d.Physical(0x1234), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty());

    // A block's old bytes do not survive into the next block there.
    u64 physical = 0;
    // This block is filled and freed so that the next one of the same size lands on the same
    // physical address. The comparison below confirms that it did; without that, finding zeros
    // would prove nothing about old contents.
    OXA_UPTR block = d.Allocate(64, 0, &physical);
    const std::vector<u8> pattern(64, 0xA5);
    ASSERT_EQ(d.CopyIn(block, pattern.data(), pattern.size()), 0);
    ASSERT_EQ(d.Free(block), 0);
    u64 again = 0;
    block = d.Allocate(64, 0, &again);
    EXPECT_EQ(again, physical);
    // Filled with 0x11 so that the zeros compared below can only have come from the copy.
    std::vector<u8> bytes(64, 0x11);
    ASSERT_EQ(d.CopyOut(bytes.data(), block, bytes.size()), 0);
    EXPECT_EQ(bytes, std::vector<u8>(64, 0));
    ASSERT_EQ(State().dmaBlocks.size(), 1u);
    EXPECT_EQ(State().dmaBlocks[0].physical, physical);
    EXPECT_EQ(State().dmaBlocks[0].size, 64u);
}

TEST_F(MemoryModelTest, CopiesAndFillsStayInsideWhatTheDriverIssued) {
    Driver d = Start();
    const OXA_UPTR a = d.Allocate(100, 0);
    const OXA_UPTR b = d.Allocate(100, 0);
    // Issued and then given back, so its address was valid once. The refusals below show that it
    // is now treated like an address the driver never gave.
    const OXA_UPTR freed = d.Allocate(100, 0);
    ASSERT_EQ(d.Free(freed), 0);
    const OXA_UPTR registers = d.Map(BarBase(d, 0), 0x20000);
    ASSERT_NE(registers, 0u);
    u8 buffer[128];
    // The order of the first rows matters: a is filled from the buffer, copied to b, and only then
    // overwritten with 0x5A. The refused rows go over an end by small amounts, such as 50 + 51 =
    // 101 bytes in a block of 100.
    struct Case {
        const char* what;
        std::function<int()> call;
        const char* refused;  // nullptr: done
    } cases[] = {
        {"into a block", [&] { return d.CopyIn(a, buffer, 100); }, nullptr},
        {"out of a block at an offset", [&] { return d.CopyOut(buffer, a + 40, 60); }, nullptr},
        {"block to block", [&] { return d.CopyKernel(b, a, 100); }, nullptr},
        {"fill a block", [&] { return d.Fill(a, 0x5A, 100); }, nullptr},
        {"nothing to copy, nowhere", [&] { return d.CopyOut(buffer, 0x1234, 0); }, nullptr},
        {"one byte past a block", [&] { return d.CopyIn(a + 50, buffer, 51); }, "bounds"},
        {"just after a block", [&] { return d.CopyOut(buffer, a + 100, 1); }, "bounds"},
        {"fill past a block", [&] { return d.Fill(b, 0, 101); }, "bounds"},
        {"an address the driver never gave", [&] { return d.CopyOut(buffer, 0x1234, 4); }, "unissued"},
        {"a freed block", [&] { return d.CopyIn(freed, buffer, 4); }, "unissued"},
        {"block to beyond a block", [&] { return d.CopyKernel(b + 90, a, 20); }, "bounds"},
        {"a register window", [&] { return d.CopyOut(buffer, registers, 4); }, "registers"},
        {"free twice", [&] { return d.Free(freed); }, "unissued"},
        {"free inside a block", [&] { return d.Free(a + 8); }, "unissued"},
    };
    u32 refused = 0;
    for (const Case& c : cases) {
        // The filler is set again before each case. It is what the first row copies into a, and in
        // the refused rows it shows that nothing was written to the buffer.
        memset(buffer, 0xEE, sizeof(buffer));
        errno = 0;
        const int rc = c.call();
        if (c.refused == nullptr) {
            EXPECT_EQ(rc, 0) << c.what << ": " << LastTrace();
            continue;
        }
        refused++;
        EXPECT_EQ(rc, -1) << c.what;
        EXPECT_EQ(errno, EFAULT) << c.what;
        EXPECT_TRUE(LastRefused(c.refused)) << c.what << ": " << LastTrace();
        EXPECT_EQ(buffer[0], 0xEE) << c.what << ": nothing copied";
    }
    // Each refused row adds one to the host's count, nine in all. The count of refused requests
    // stays at zero, since it covers malformed request blocks and not bad addresses inside good
    // ones.
    EXPECT_EQ(State().refusedAddresses, refused);
    EXPECT_EQ(State().refusedRequests, 0u) << "well-formed blocks";
    // What the good ones did.
    ASSERT_EQ(d.CopyOut(buffer, b, 100), 0);
    EXPECT_EQ(buffer[99], 0xEE) << "b holds a's bytes from before the fill";
    ASSERT_EQ(d.CopyOut(buffer, a, 100), 0);
    EXPECT_EQ(buffer[0], 0x5A);
}

TEST_F(MemoryModelTest, MappingsReachMemoryAndRegisters) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    // Five bytes go into the legacy area and three to a high address that does not start on a page
    // boundary.
    setup.physicalMemory = {{0xE1000, {'R', 'S', 'D', 'T', 0x28}}, {0x7FFE0010, {1, 2, 3}}};
    Driver d = Start(setup);
    u32 result = 0;
    u8 bytes[8] = {};
    // Memory: the legacy area and a placement up high.
    OXA_UPTR low = d.Map(0xE1000, 5);
    ASSERT_NE(low, 0u);
    ASSERT_EQ(d.CopyOut(bytes, low, 5), 0);
    EXPECT_EQ(memcmp(bytes, "RSDT\x28", 5), 0);
    EXPECT_EQ(d.CopyOut(bytes, low, 6), -1) << "a mapping's bounds are the length asked";
    EXPECT_TRUE(LastRefused("bounds"));
    // Begins one byte into the placement of 1, 2, 3, so the first byte read is 2. A mapping may
    // start at any byte, and it translates back to that same address.
    const OXA_UPTR high = d.Map(0x7FFE0011, 2);
    ASSERT_NE(high, 0u);
    ASSERT_EQ(d.CopyOut(bytes, high, 2), 0);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(d.Physical(high), 0x7FFE0011u);
    // Nothing at all there: a failure result, no address.
    EXPECT_EQ(d.Map(0x50000000, 4096, &result), 0u);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(d.Map(0xE1000, 0, &result), 0u);
    EXPECT_NE(result, 0u);

    // Registers: the model at the token's offset, every width.
    const OXA_UPTR window = d.Map(BarBase(d, 0), 0x20000);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(d.WriteRegister(window + 0x5400, 4, 0x11223344), 0);
    u32 value = 0;
    ASSERT_TRUE(simhost::ReadRegister(host_, kSlot, 0, 0x5400, 4, &value));
    EXPECT_EQ(value, 0x11223344u);
    // The two bytes at 0x5402 are the upper half of the little-endian word at 0x5400, so
    // 0x11223344 becomes 0xBEEF3344. The byte at 0x5401 is the second lowest and reads 0x33.
    ASSERT_EQ(d.WriteRegister(window + 0x5402, 2, 0xBEEF), 0);
    ASSERT_EQ(d.ReadRegister(window + 0x5400, 4, &value), 0);
    EXPECT_EQ(value, 0xBEEF3344u);
    ASSERT_EQ(d.ReadRegister(window + 0x5401, 1, &value), 0);
    EXPECT_EQ(value, 0x33u);
    // The access starts inside the window but would end at 0x20002, beyond its length of 0x20000.
    EXPECT_EQ(d.ReadRegister(window + 0x1FFFE, 4, &value), -1) << "past the window";
    EXPECT_TRUE(LastRefused("bounds"));
    EXPECT_EQ(d.ReadRegister(0x1000, 4, &value), -1);
    EXPECT_TRUE(LastRefused("unissued"));
    // A function that does not decode memory answers all ones.
    ASSERT_EQ(d.WriteConfig(kSlot, 1, 0x0001), 0);
    ASSERT_EQ(d.ReadRegister(window + 0x5400, 4, &value), 0);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    ASSERT_EQ(d.WriteConfig(kSlot, 1, 0x0003), 0);
    ASSERT_EQ(d.ReadRegister(window + 0x5400, 4, &value), 0);
    EXPECT_EQ(value, 0xBEEF3344u);

    ASSERT_EQ(d.Unmap(window, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(d.ReadRegister(window + 0x5400, 4, &value), -1) << "gone with its mapping";
    EXPECT_EQ(d.Unmap(window, &result), -1);
    EXPECT_NE(result, 0u);
    // The mappings at low and high are still open. The failed attempts and the removed window do
    // not count.
    EXPECT_EQ(State().mappings, 2u);

    // The host's limit on mapping lengths.
    setup.mapLimit = 0x1000;
    // A new host is made for this part, so nothing issued above is valid any longer. The limit is
    // inclusive: 0x1000 bytes map and 0x1001 do not.
    d = Start(setup);
    EXPECT_NE(d.Map(0xA0000, 0x1000), 0u);
    EXPECT_EQ(d.Map(0xA0000, 0x1001, &result), 0u);
    EXPECT_NE(result, 0u);
}

TEST_F(MemoryModelTest, PortsReachTheIoWindow) {
    Driver d = Start(PlainHost());
    // Word 6 is the third base register, which is why the model is read below as window 2. A port
    // base keeps its flags in the low two bits, so the mask is narrower than for a memory base.
    const u16 base = static_cast<u16>(d.Config(kSlot, 6) & ~0x3u);
    ASSERT_EQ(base, 0xEC00);
    ASSERT_EQ(d.WritePort(base + 4, 4, 0xCAFEF00D), 0);
    u32 value = 0;
    ASSERT_TRUE(simhost::ReadRegister(host_, kSlot, 2, 4, 4, &value));
    EXPECT_EQ(value, 0xCAFEF00Du);
    ASSERT_EQ(d.ReadPort(base + 6, 2, &value), 0);
    EXPECT_EQ(value, 0xCAFEu);
    // The read still succeeds: a port that nobody answers gives all ones in the width asked for,
    // and only the trace marks it as unclaimed.
    ASSERT_EQ(d.ReadPort(0x3000, 1, &value), 0);
    EXPECT_EQ(value, 0xFFu) << "no function decodes the port";
    EXPECT_EQ(LastTrace(), "ioctl 0x801/1 port=0x3000 value=0xff unclaimed rc=0");
}

TEST_F(MemoryModelTest, DevMemAliasesShareTheBytesOfADmaBlock) {
    Driver d = Start();
    u64 physical = 0;
    const OXA_UPTR block = d.Allocate(4096, 0, &physical);
    const int mem = OxaPlatOpen("/dev/mem", O_RDWR);
    ASSERT_GE(mem, simhost::kFirstFd);
    u8* one = static_cast<u8*>(OxaPlatMmap(4096, PROT_READ | PROT_WRITE, MAP_SHARED, mem, physical));
    u8* two = static_cast<u8*>(OxaPlatMmap(4096, PROT_READ | PROT_WRITE, MAP_SHARED, mem, physical));
    ASSERT_NE(one, MAP_FAILED);
    ASSERT_NE(two, MAP_FAILED);
    // Two different addresses make sure that the checks below compare two real mappings and not
    // one pointer with itself.
    ASSERT_NE(one, two);
    memcpy(one, "descriptor", 10);  // a plain store, as a user-mapped process writes
    u8 bytes[10] = {};
    ASSERT_EQ(d.CopyOut(bytes, block, 10), 0);
    EXPECT_EQ(memcmp(bytes, "descriptor", 10), 0);
    EXPECT_EQ(memcmp(two, "descriptor", 10), 0);
    ASSERT_EQ(d.CopyIn(block + 100, "written", 7), 0);
    EXPECT_EQ(memcmp(one + 100, "written", 7), 0);
    std::vector<u8> seen;
    ASSERT_TRUE(simhost::ReadPhysicalMemory(host_, physical + 100, 7, &seen));
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "written");
    // The alias is taken where the driver wants a kernel address.
    ASSERT_EQ(d.CopyOut(bytes, reinterpret_cast<OXA_UPTR>(one), 10), 0);
    EXPECT_EQ(memcmp(bytes, "descriptor", 10), 0);
    EXPECT_EQ(OxaPlatMunmap(one, 4096), 0);
    EXPECT_EQ(OxaPlatMunmap(two, 4096), 0);
    // The mapping is already gone, so a second removal is refused and not passed over as done.
    EXPECT_EQ(OxaPlatMunmap(two, 4096), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(MemoryModelTest, DevMemMappingsOfWindowsAreGuardedAndRouteMmio) {
    Driver d = Start(PlainHost());
    const int mem = OxaPlatOpen("/dev/mem", O_RDWR);
    const u64 bar0 = BarBase(d, 0);
    u8* window = static_cast<u8*>(OxaPlatMmap(0x20000, PROT_READ | PROT_WRITE, MAP_SHARED, mem, bar0));
    ASSERT_NE(window, MAP_FAILED);
    EXPECT_EQ(LastTrace(), "mmap fd=" + std::to_string(mem) + " offset=0xfebe0000 length=131072 registers rc=0");
    const OXA_UPTR at = reinterpret_cast<OXA_UPTR>(window);
    // The address lies in a guarded mapping, so the access has to go through the platform call,
    // which turns it into a window and an offset. The two bytes read below at 0x12 are the upper
    // half of the word written here.
    OxaPlatMmioWrite(at + 0x10, 4, 0x0BADF00D);
    EXPECT_EQ(LastTrace(), "mmio write 0000:01:00.0 bar0+0x10 width=4 value=0xbadf00d");
    u32 value = 0;
    ASSERT_TRUE(simhost::ReadRegister(host_, kSlot, 0, 0x10, 4, &value));
    EXPECT_EQ(value, 0x0BADF00Du);
    EXPECT_EQ(OxaPlatMmioRead(at + 0x12, 2), 0x0BADu);
    // The load runs in a child process, so its fault does not end the test. The volatile type
    // keeps the unused load from being optimised away.
    EXPECT_DEATH((void)*reinterpret_cast<volatile u32*>(window + 0x10), "") << "a plain load of a register faults";
    const OXA_UPTR kernel = d.Allocate(64, 0);
    EXPECT_DEATH((void)*reinterpret_cast<volatile u8*>(kernel), "") << "so does one of a kernel address";

    // The memory-mapped configuration window: the functions' spaces, all
    // ones where no function is.
    const u64 mcfg = 0xE0000000ull;
    // Each bus takes 1 MB of this window and each function one page of 4096 bytes. An offset of 1
    // << 20 is therefore bus 1, function 0, and the second page is function 1. The page at 9 << 20
    // belongs to bus 9, where there is no function.
    u8* config = static_cast<u8*>(OxaPlatMmap(2 * 4096, PROT_READ, MAP_SHARED, mem, mcfg + (1u << 20)));
    ASSERT_NE(config, MAP_FAILED);
    u32 dword = 0;
    memcpy(&dword, config, 4);
    EXPECT_EQ(dword, 0x105E8086u);
    memcpy(&dword, config + 4096, 4);
    EXPECT_EQ(dword, 0x105E8086u) << "01:00.1, one page on";
    u8* absent = static_cast<u8*>(OxaPlatMmap(4096, PROT_READ, MAP_SHARED, mem, mcfg + (9u << 20)));
    ASSERT_NE(absent, MAP_FAILED);
    memcpy(&dword, absent, 4);
    EXPECT_EQ(dword, 0xFFFFFFFFu);

    struct Refusal {
        const char* what;
        size_t length;
        int protection;
        u64 offset;
        int error;
    } refusals[] = {
        {"nothing there", 4096, PROT_READ, 0x50000000, ENXIO},
        {"not on a page", 4096, PROT_READ, 0xA0010, EINVAL},
        {"empty", 0, PROT_READ, 0xA0000, EINVAL},
    };
    for (const Refusal& r : refusals) {
        errno = 0;
        EXPECT_EQ(OxaPlatMmap(r.length, r.protection, MAP_SHARED, mem, r.offset), MAP_FAILED) << r.what;
        EXPECT_EQ(errno, r.error) << r.what;
    }
    // A mapping cannot ask for more than its descriptor allows: writing is refused here, while the
    // same descriptor maps for reading. That last mapping runs from 0xA0000 to 0x100000, the end
    // of the first megabyte.
    const int readOnly = OxaPlatOpen("/dev/mem", O_RDONLY);
    EXPECT_EQ(OxaPlatMmap(4096, PROT_READ | PROT_WRITE, MAP_SHARED, readOnly, 0xA0000), MAP_FAILED);
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(OxaPlatMmap(0x60000, PROT_READ, MAP_SHARED, readOnly, 0xA0000), MAP_FAILED);
}

TEST_F(MemoryModelTest, MappingFailsAboveTheHostsLimit) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    // A quarter of 0x60000, so a caller that halves its length after each failure gets its mapping
    // on the third try.
    setup.mapLimit = 0x18000;
    MakeHost(setup);
    const int mem = OxaPlatOpen("/dev/mem", O_RDONLY);
    // The halving retries of a firmware scan: 0x60000 and 0x30000 fail.
    const struct {
        size_t length;
        bool maps;
    } cases[] = {{0x60000, false}, {0x30000, false}, {0x18000, true}, {0xC000, true}};
    for (const auto& c : cases) {
        errno = 0;
        void* at = OxaPlatMmap(c.length, PROT_READ, MAP_SHARED, mem, 0xA0000);
        EXPECT_EQ(at != MAP_FAILED, c.maps) << c.length;
        if (!c.maps) {
            EXPECT_EQ(errno, ENOMEM) << c.length;
        }
    }
}

TEST_F(MemoryModelTest, AtomicsActOnDriverMemory) {
    Driver d = Start();
    const OXA_UPTR counter = d.Allocate(8, 0);
    const u32 start = 41;
    ASSERT_EQ(d.CopyIn(counter, &start, 4), 0);
    // The result is copied out even when the request fails, so a caller must look at the return
    // value first.
    auto atomic = [&](u32 function, OXA_UPTR address, u32* result) {
        auto b = oxatest::MakeBlock<_OXA_REQ_ATOMIC>(function);
        b.Payload.Address = address;
        const int rc = OxaPlatIoctl(d.fd, OXA_IOCTL_OS_SERVICES, &b);
        *result = b.Payload.Result;
        return rc;
    };
    u32 result = 0;
    ASSERT_EQ(atomic(OXA_FN_ATOMIC_INCREMENT, counter, &result), 0);
    EXPECT_EQ(result, 42u);
    ASSERT_EQ(atomic(OXA_FN_ATOMIC_DECREMENT, counter, &result), 0);
    ASSERT_EQ(atomic(OXA_FN_ATOMIC_DECREMENT, counter, &result), 0);
    EXPECT_EQ(result, 40u);
    // The counter takes 4 bytes, and starting at 6 it would end at 10 in a block of 8.
    EXPECT_EQ(atomic(OXA_FN_ATOMIC_INCREMENT, counter + 6, &result), -1) << "the counter runs past the block";
    auto testSet = oxatest::MakeBlock<_OXA_REQ_ATOMIC_TEST_SET>(OXA_FN_ATOMIC_TEST_SET);
    testSet.Payload.Word[0] = static_cast<u32>(counter);
    // The address travels as two 32-bit halves, followed by the new value. It is widened to 64
    // bits before the shift, because shifting a 32-bit address by 32 would be undefined. The
    // request returns the old value, 40, and leaves 7 in memory.
    testSet.Payload.Word[1] = static_cast<u32>(static_cast<u64>(counter) >> 32);
    testSet.Payload.Word[2] = 7;
    ASSERT_EQ(OxaPlatIoctl(d.fd, OXA_IOCTL_OS_SERVICES, &testSet), 0);
    EXPECT_EQ(testSet.Payload.Result, 40u);
    u32 now = 0;
    ASSERT_EQ(d.CopyOut(&now, counter, 4), 0);
    EXPECT_EQ(now, 7u);
}

TEST_F(MemoryModelTest, RmmodTakesTheDriversMemoryWithIt) {
    Driver d = Start();
    const OXA_UPTR block = d.Allocate(64, 0);
    ASSERT_NE(d.Map(0xA0000, 4096), 0u);
    ASSERT_EQ(State().dmaBlocks.size(), 1u);
    ASSERT_EQ(RunArgs({"rmmod", "vkrlinux"}), 0);
    EXPECT_TRUE(State().dmaBlocks.empty());
    EXPECT_EQ(State().mappings, 0u);
    ASSERT_EQ(RunArgs({"insmod", "/lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko"}), 0);
    u8 byte = 0;
    // The descriptor opened before the unload is used again after the reload. The request gets
    // through to the new driver, but the block's address belonged to the old one and is refused.
    EXPECT_EQ(d.CopyOut(&byte, block, 1), -1);
    EXPECT_TRUE(LastRefused("unissued"));
}

}  // namespace
