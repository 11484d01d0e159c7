// Device memory on a simulated host in both memory modes, as start-up sets
// them: through the driver (MAP_USER_MODE unset) and mapped into the process
// through /dev/mem (MAP_USER_MODE=1). DMA blocks, copies and fills, mappings
// of physical memory with a page offset, and register access.
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Mode { Driver, UserMapping };

const char* ModeName(Mode mode) {
    return mode == Mode::UserMapping ? "UserMapping" : "Driver";
}

// Plain memory outside low memory, three pages with a known pattern.
constexpr u64 kPlaced = 0x20000000;
constexpr u32 kPlacedLength = 0x3000;

u8 PlacedByte(u64 physical) {
    return static_cast<u8>((physical - kPlaced) * 13 + 7);
}

simhost::DeviceSpec Gigabit(const char* slot, const char* eeprom, u32 barLow, u32 barHigh) {
    simhost::DeviceSpec d;
    d.slot = slot;
    d.eeprom = eeprom;
    // Station address 00-11-22-33-44-56, which the model loads into
    // receive address 0 at power-up and at every NVM reload.
    d.eepromBytes = {{0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x56}}};
    if (barHigh != 0) {
        d.bars = {{{barLow | 0x4u, 0x20000}, {barHigh, 0}, {}, {}, {}, {}}};  // 64-bit BAR 0
    } else {
        d.bars = {{{barLow, 0x20000}, {}, {}, {}, {}, {}}};
    }
    return d;
}

simhost::HostSpec DeviceMemoryHost() {
    simhost::HostSpec setup = oxatest::DriverHost();
    setup.devices = {Gigabit("0000:01:00.0", "eeprom-01.bin", 0xFEBE0000u, 0),
                     Gigabit("0000:02:00.0", "eeprom-02.bin", 0xFEB00000u, 0x1)};
    simhost::ByteRun placed;
    placed.address = kPlaced;
    for (u64 at = kPlaced; at < kPlaced + kPlacedLength; at++) {
        placed.bytes.push_back(PlacedByte(at));
    }
    setup.physicalMemory = {placed};
    return setup;
}

class DeviceMemoryTest : public oxatest::HostTest {
protected:
    void TearDown() override {
        Stop();
        HostTest::TearDown();
    }
    // Makes the host and starts this process on it as a program starts.
    void Start(Mode mode, const simhost::HostSpec& setup = DeviceMemoryHost()) {
        MakeHost(setup);
        if (mode == Mode::UserMapping) {
            setenv("MAP_USER_MODE", "1", 1);
        } else {
            unsetenv("MAP_USER_MODE");
        }
        const OXA_STATUS status = OxaInitializeOs();
        unsetenv("MAP_USER_MODE");
        started_ = true;
        ASSERT_EQ(status, 0u);
        ASSERT_EQ(Global_CanMapUserSpace, mode == Mode::UserMapping ? 1 : 0);
        simhost::ClearTrace(host_);
    }
    void Stop() {
        if (started_) {
            OxaDisableMapMemoryToUserSpace();
            OxaExitOs();
            OxaEnableDebugPrint(0);
            _OxaClearOsTables();
            started_ = false;
        }
    }
    u64 Requests(u32 request, u32 function) { return simhost::RequestCount(host_, request, function); }
    std::vector<u8> Physical(u64 address, u32 length) {
        std::vector<u8> bytes;
        EXPECT_TRUE(simhost::ReadPhysicalMemory(host_, address, length, &bytes));
        return bytes;
    }
    std::string DriverLog() { return oxatest::ReadFile(host_ + "/var/log/vkrlinux.log"); }
    bool started_ = false;
};

class DmaMemoryTest : public DeviceMemoryTest, public ::testing::WithParamInterface<Mode> {};

// A block is allocated, filled through every copy and fill service, read
// back, and freed; what the services did is checked in the driver's block
// itself (physical memory), whichever way the process reached it.
TEST_P(DmaMemoryTest, BlocksRoundTripThroughCopiesAndFills) {
    const Mode mode = GetParam();
    Start(mode);
    const bool user = mode == Mode::UserMapping;

    u64 physical = 0x1234;
    EXPECT_EQ(_OxaAllocateMemoryNonPaged(OXA_MAX_NONPAGED_SIZE + 1, 0, &physical, __FILE__, __LINE__), 0u);
    EXPECT_EQ(physical, 0x1234u);
    EXPECT_EQ(Requests(0x801, 38), 0u);

    u64 physicalA = 0, physicalB = 0;
    const OXA_UPTR a = _OxaAllocateMemoryNonPaged(OXA_MAX_NONPAGED_SIZE, 0, &physicalA, __FILE__, __LINE__);
    const OXA_UPTR b = _OxaAllocateMemoryNonPaged(0x1000, 0, &physicalB, __FILE__, __LINE__);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const simhost::HostState blocks = State();
    ASSERT_EQ(blocks.dmaBlocks.size(), 2u);
    EXPECT_EQ(blocks.dmaBlocks[0].physical, physicalA);
    EXPECT_EQ(blocks.dmaBlocks[0].size, OXA_MAX_NONPAGED_SIZE);
    EXPECT_EQ(blocks.dmaBlocks[1].physical, physicalB);
    EXPECT_EQ(OxaGetPhysicalMemoryAddress(a), physicalA);
    EXPECT_EQ(OxaGetPhysicalMemoryAddress(b), physicalB);
    if (user) {
        // The process works on its own mapping of the block, not on the
        // driver's address, and a direct mapping was made for each block.
        EXPECT_NE(a, static_cast<OXA_UPTR>(blocks.dmaBlocks[0].kernelAddress));
        EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].KernelAddress,
                  static_cast<OXA_UPTR>(blocks.dmaBlocks[0].kernelAddress));
        EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].ProcessAddress, a);
        EXPECT_EQ(oxatest::TraceLines(host_, "mmap ").size(), 2u);
        EXPECT_EQ(Requests(0x801, 25), 0u);
    } else {
        EXPECT_EQ(a, static_cast<OXA_UPTR>(blocks.dmaBlocks[0].kernelAddress));
        EXPECT_TRUE(oxatest::TraceLines(host_, "mmap ").empty());
    }

    std::vector<u8> pattern(OXA_MAX_NONPAGED_SIZE);
    for (size_t i = 0; i < pattern.size(); i++) {
        pattern[i] = static_cast<u8>(i * 7 + (i >> 8));
    }
    EXPECT_EQ(OxaUtoKMemcpy(a, pattern.data(), OXA_MAX_NONPAGED_SIZE), a);
    EXPECT_EQ(Physical(physicalA, OXA_MAX_NONPAGED_SIZE), pattern);
    // Only the low byte of the fill value counts, as for memset.
    EXPECT_EQ(OxaKMemset(a + 0x100, 0x1A5, 0x40), a + 0x100);
    EXPECT_EQ(OxaKtoKMemcpy(b + 0x10, a + 0xF0, 0x80), b + 0x10);

    std::vector<u8> expected(pattern.begin() + 0xF0, pattern.begin() + 0x170);
    memset(expected.data() + 0x10, 0xA5, 0x40);
    std::vector<u8> out(0x80, 0xEE);
    EXPECT_EQ(OxaKtoUMemcpy(out.data(), b + 0x10, 0x80), out.data());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Physical(physicalB + 0x10, 0x80), expected);
    // The blocks came zero-filled: the bytes around the copy are still 0.
    EXPECT_EQ(Physical(physicalB, 0x10), std::vector<u8>(0x10, 0));
    EXPECT_EQ(Physical(physicalB + 0x90, 0x10), std::vector<u8>(0x10, 0));

    // What the device writes into the block (at its physical address) is what
    // the process reads at the end of the block.
    const std::vector<u8> fromDevice = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(simhost::WritePhysicalMemory(host_, physicalA + OXA_MAX_NONPAGED_SIZE - 4, fromDevice));
    std::vector<u8> tail(4);
    OxaKtoUMemcpy(tail.data(), a + OXA_MAX_NONPAGED_SIZE - 4, 4);
    EXPECT_EQ(tail, fromDevice);
    if (user) {
        // One memory: the process address is the block itself.
        const u8* direct = reinterpret_cast<const u8*>(a);
        EXPECT_EQ(direct[OXA_MAX_NONPAGED_SIZE - 1], 0xEF);
        EXPECT_EQ(direct[0x100], 0xA5);
    }

    // With user mapping the copies are plain memory operations; otherwise
    // each is one driver request.
    const u64 perCopy = user ? 0 : 1;
    EXPECT_EQ(Requests(0x801, 51), perCopy);
    EXPECT_EQ(Requests(0x801, 48), perCopy);
    EXPECT_EQ(Requests(0x801, 50), perCopy);
    EXPECT_EQ(Requests(0x801, 49), 2 * perCopy);

    _OxaFreeMemoryNonPaged(a, __FILE__, __LINE__);
    _OxaFreeMemoryNonPaged(b, __FILE__, __LINE__);
    _OxaFreeMemoryNonPaged(0, __FILE__, __LINE__);
    const simhost::HostState freed = State();
    EXPECT_TRUE(freed.dmaBlocks.empty());
    EXPECT_EQ(freed.refusedAddresses, 0u);
    EXPECT_EQ(freed.refusedRequests, 0u);
    EXPECT_EQ(Requests(0x801, 39), 2u);
    EXPECT_EQ(OxaGetPhysicalMemoryAddress(a), 0u);
    if (user) {
        EXPECT_EQ(oxatest::TraceLines(host_, "munmap length=").size(), 2u);
        EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].InUse, 0u);
        EXPECT_EQ(Global_LinuxMemoryMapTable[0].InUse, 0u);
        EXPECT_EQ(Global_LinuxMemoryMapTable[1].InUse, 0u);
    }
}

// A block the process cannot map is given back to the driver at once.
TEST_P(DmaMemoryTest, BlockThatCannotBeMappedIsGivenBack) {
    const Mode mode = GetParam();
    simhost::HostSpec setup = DeviceMemoryHost();
    setup.mapLimit = 0x1000;
    Start(mode, setup);
    u64 physical = 0;
    const OXA_UPTR block = _OxaAllocateMemoryNonPaged(0x2000, 0, &physical, __FILE__, __LINE__);
    EXPECT_EQ(Requests(0x801, 38), 1u);
    if (mode == Mode::UserMapping) {
        EXPECT_EQ(block, 0u);
        EXPECT_EQ(physical, 0u);
        EXPECT_EQ(Requests(0x801, 39), 1u);
        EXPECT_TRUE(State().dmaBlocks.empty());
        EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].InUse, 0u);
        EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].KernelAddress, 0u);
    } else {
        // The driver's block needs no mapping of the process.
        EXPECT_NE(block, 0u);
        EXPECT_EQ(State().dmaBlocks.size(), 1u);
        _OxaFreeMemoryNonPaged(block, __FILE__, __LINE__);
        EXPECT_TRUE(State().dmaBlocks.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DmaMemoryTest, ::testing::Values(Mode::Driver, Mode::UserMapping),
                         [](const ::testing::TestParamInfo<Mode>& info) { return ModeName(info.param); });

// A physical address inside a page is mapped from the page's start; the
// caller gets the address of the byte it asked for.
TEST_F(DeviceMemoryTest, MappingsStartAtThePageAndReturnTheAskedByte) {
    const struct {
        const char* name;
        u32 pageSize;
        u32 physical;
        u32 length;
        u64 fileOffset;  // where the mapping of /dev/mem starts
        u32 offset;      // page offset of the physical address
    } cases[] = {
        {"4 bytes past a page", 4096, 0x20001004u, 8, 0x20001000u, 4},
        {"on a page boundary", 4096, 0x20001000u, 0x10, 0x20001000u, 0},
        {"across a page boundary", 4096, 0x20001FFCu, 8, 0x20001000u, 0xFFC},
        {"pages of 8 KB", 8192, 0x20001004u, 8, 0x20000000u, 0x1004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        simhost::HostSpec setup = DeviceMemoryHost();
        setup.pageSize = c.pageSize;
        Start(Mode::UserMapping, setup);
        OXA_UPTR mapped = 0;
        OXA_UPTR length = c.length;
        ASSERT_EQ(OxaMmapAddress(&mapped, c.physical, 0, &length), 0u);
        const auto maps = oxatest::TraceLines(host_, "mmap ");
        ASSERT_EQ(maps.size(), 1u);
        char expected[80];
        snprintf(expected, sizeof(expected), "offset=0x%llx length=%u memory rc=0",
                 static_cast<unsigned long long>(c.fileOffset), c.length + c.offset);
        EXPECT_NE(maps[0].find(expected), std::string::npos) << maps[0];
        const _OXA_MEMORY_MAP_ENTRY& row = Global_LinuxMemoryMapTable[0];
        EXPECT_EQ(row.InUse, 1u);
        EXPECT_EQ(mapped, row.Base + c.offset);
        EXPECT_EQ(row.Returned, mapped);
        EXPECT_EQ(row.Length, static_cast<OXA_UPTR>(c.length + c.offset));
        EXPECT_EQ(row.PageSize, c.pageSize);
        EXPECT_EQ(OxaGetPhysicalMemoryAddress(mapped), c.physical);
        EXPECT_EQ(Requests(0x801, 25), 0u);

        // The returned address is the asked byte, read and written directly.
        u8* bytes = reinterpret_cast<u8*>(mapped);
        for (u32 i = 0; i < c.length; i++) {
            ASSERT_EQ(bytes[i], PlacedByte(c.physical + i)) << i;
        }
        bytes[c.length - 1] = 0x5A;
        EXPECT_EQ(Physical(c.physical + c.length - 1, 1), std::vector<u8>{0x5A});

        // Unmapping by the returned address finds the row and undoes the
        // whole mapping; a second time there is nothing left to find.
        EXPECT_EQ(OxaUnmapAddress(mapped, c.physical, 0, c.length), 0u);
        const auto unmaps = oxatest::TraceLines(host_, "munmap ");
        ASSERT_EQ(unmaps.size(), 1u);
        EXPECT_EQ(unmaps[0], "munmap length=" + std::to_string(c.length + c.offset) + " rc=0");
        EXPECT_EQ(row.InUse, 0u);
        EXPECT_EQ(OxaUnmapAddress(mapped, c.physical, 0, c.length), 1u);
        EXPECT_EQ(OxaGetPhysicalMemoryAddress(mapped), 0u);
    }
}

TEST_F(DeviceMemoryTest, MappingThatCannotBeMadeIsNotMapped) {
    const struct {
        const char* name;
        u32 physical;
        OXA_UPTR length;
        bool fullTable;
        const char* log;  // the failure line of a mapping the host refused; nullptr: none was asked for
    } cases[] = {
        {"nothing at the address", 0x30000004u, 0x100, false, "MMAP failure, errno=6\n"},
        {"longer than the host maps", 0x20000000u, 0x2000, false, "MMAP failure, errno=12\n"},
        {"every row taken", 0x20000000u, 0x100, true, nullptr},
        {"a length that wraps with the page offset", 0x20001004u, ~static_cast<OXA_UPTR>(0) - 1, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        simhost::HostSpec setup = DeviceMemoryHost();
        setup.mapLimit = 0x1000;
        Start(Mode::UserMapping, setup);
        if (c.fullTable) {
            for (_OXA_MEMORY_MAP_ENTRY& row : Global_LinuxMemoryMapTable) {
                row.InUse = 1;
            }
        }
        OxaEnableDebugPrint(OXA_DEBUG_FAILURES);
        OXA_UPTR mapped = 0x77;
        OXA_UPTR length = c.length;
        EXPECT_EQ(OxaMmapAddress(&mapped, c.physical, 0, &length), OXA_ERROR_VALUE(0x8005));
        OxaEnableDebugPrint(0);
        EXPECT_EQ(mapped, 0x77u);
        EXPECT_EQ(Requests(0x801, 25), 0u);
        EXPECT_EQ(oxatest::TraceLines(host_, "mmap ").size(), c.log != nullptr ? 1u : 0u);
        if (c.log != nullptr) {
            EXPECT_NE(DriverLog().find(c.log), std::string::npos) << DriverLog();
        }
        for (_OXA_MEMORY_MAP_ENTRY& row : Global_LinuxMemoryMapTable) {
            if (!c.fullTable) {
                ASSERT_EQ(row.InUse, 0u);
            }
            row.InUse = 0;
        }
    }
}

// With user mapping, register access is MMIO on the process's own mapping
// of the BAR; it reaches the same device model as the driver's access to
// the same register. The second BAR lies above 4 GiB.
TEST_F(DeviceMemoryTest, DirectRegisterAccessReachesTheDeviceModel) {
    const struct {
        const char* slot;
        u32 low, high;
        const char* mmapLine;
    } bars[] = {
        {"0000:01:00.0", 0xFEBE0000u, 0, "offset=0xfebe0000 length=131072 registers rc=0"},
        {"0000:02:00.0", 0xFEB00000u, 0x1, "offset=0x1feb00000 length=131072 registers rc=0"},
    };
    constexpr u32 kCtrlExt = 0x0018, kLedctl = 0x0E00, kRal0 = 0x5400;
    constexpr u32 kNvmReload = 1u << 13;
    Start(Mode::UserMapping);
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.slot);
        simhost::ClearTrace(host_);
        OXA_UPTR direct = 0;
        OXA_UPTR length = 0x20000;
        ASSERT_EQ(OxaMmapAddress(&direct, bar.low, bar.high, &length), 0u);
        const auto maps = oxatest::TraceLines(host_, "mmap ");
        ASSERT_EQ(maps.size(), 1u);
        EXPECT_NE(maps[0].find(bar.mmapLine), std::string::npos) << maps[0];
        EXPECT_EQ(OxaGetPhysicalMemoryAddress(direct), (static_cast<u64>(bar.high) << 32) | bar.low);
        // The driver's own mapping of the same window, for comparison.
        OXA_UPTR driver = 0;
        OXA_UPTR driverLength = 0x20000;
        ASSERT_EQ(OxaMmapAddressIoctl(&driver, bar.low, bar.high, &driverLength), 0u);
        const u64 driverReads = Requests(0x801, 13) + Requests(0x801, 14) + Requests(0x801, 15);
        const u64 driverWrites = Requests(0x801, 19) + Requests(0x801, 20) + Requests(0x801, 21);

        // The station address the model loaded from the EEPROM, at every width.
        EXPECT_EQ(OxaReadRegister32(direct + kRal0), 0x33221100u);
        EXPECT_EQ(OxaReadRegister16(direct + kRal0 + 2), 0x3322u);
        EXPECT_EQ(OxaReadRegister8(direct + kRal0 + 1), 0x11u);
        EXPECT_EQ(OxaReadRegister32Ioctl(driver + kRal0), 0x33221100u);

        // Written directly, seen by the driver and by the hardware.
        EXPECT_EQ(OxaWriteRegister32(direct + kLedctl, 0x12345678u), 0u);
        EXPECT_EQ(OxaReadRegister32Ioctl(driver + kLedctl), 0x12345678u);
        EXPECT_EQ(OxaWriteRegister16(direct + kLedctl + 2, 0xABCD), 0u);
        EXPECT_EQ(OxaWriteRegister8(direct + kLedctl, 0xEF), 0u);
        u32 hardware = 0;
        ASSERT_TRUE(simhost::ReadRegister(host_, bar.slot, 0, kLedctl, 4, &hardware));
        EXPECT_EQ(hardware, 0xABCD56EFu);

        // Written by the driver, seen directly; a direct NVM reload is the
        // model's own behaviour, not plain storage.
        EXPECT_EQ(OxaWriteRegister32Ioctl(driver + kRal0, 0xDEADBEEFu), 0u);
        EXPECT_EQ(OxaReadRegister32(direct + kRal0), 0xDEADBEEFu);
        OxaWriteRegister32(direct + kCtrlExt, OxaReadRegister32(direct + kCtrlExt) | kNvmReload);
        EXPECT_EQ(OxaReadRegister32(direct + kCtrlExt) & kNvmReload, 0u);
        EXPECT_EQ(OxaReadRegister32Ioctl(driver + kRal0), 0x33221100u);

        // The direct accesses were MMIO on the mapping, not driver requests.
        EXPECT_EQ(Requests(0x801, 13) + Requests(0x801, 14) + Requests(0x801, 15), driverReads + 3);
        EXPECT_EQ(Requests(0x801, 19) + Requests(0x801, 20) + Requests(0x801, 21), driverWrites + 1);
        const std::string slot = bar.slot;
        EXPECT_EQ(oxatest::TraceLines(host_, "mmio write " + slot + " bar0+0xe00 width=4 value=0x12345678").size(), 1u);
        EXPECT_EQ(oxatest::TraceLines(host_, "mmio read " + slot + " bar0+0x5400 width=4").size(), 2u);

        EXPECT_EQ(OxaUnmapAddressIoctl(&driver, bar.low, bar.high, &driverLength), 0u);
        EXPECT_EQ(OxaUnmapAddress(direct, bar.low, bar.high, length), 0u);
    }
    EXPECT_EQ(State().refusedAddresses, 0u);
    EXPECT_EQ(State().refusedRequests, 0u);
}

}  // namespace
