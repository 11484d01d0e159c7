// Operating-system services on a simulated host: delays, time stamps and
// the periodic timer on the virtual clock, DMA size limits, bit swap.
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "tests/support/core.h"

#include <cstdio>
#include <string>

namespace {

using oxatest::DriverHost;

class OsServicesTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        oxatest::ForgetDriver();
    }
    // A host whose driver is loaded, with this process connected to it.
    void Start(const simhost::HostSpec& setup = DriverHost()) {
        MakeHost(setup);
        ASSERT_EQ(OxaConnectToDriver(), 0u);
        simhost::ClearTrace(host_);
    }
    void TearDown() override {
        oxatest::ForgetDriver();
        HostTest::TearDown();
    }
    size_t Requests(u32 request, u32 function) {
        char prefix[32];
        snprintf(prefix, sizeof(prefix), "ioctl 0x%x/%u ", request, function);
        return oxatest::TraceLines(host_, prefix).size();
    }
    u64 Clock() { return State().clockNs; }
    std::string DriverLog() { return oxatest::ReadFile(host_ + "/var/log/vkrlinux.log"); }
};

TEST(BitSwap, ReversesTheLowBits) {
    const struct {
        u32 value, n, swapped;
    } cases[] = {
        {0xD, 4, 0xB},          // 1101 -> 1011
        {0x12345678, 0, 0},     // nothing to swap
        {0xFFFFFFF1, 4, 0x8},   // bits above n do not take part
        {0x1, 32, 0x80000000},  // the whole word
        {0x12345678, 32, 0x1E6A2C48},
        {0x1, 40, 0x80000000},  // more bits than a word has: the whole word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_OxaBitSwap(c.value, c.n), c.swapped) << std::hex << c.value << " " << std::dec << c.n;
    }
}

TEST_F(OsServicesTest, DelaysRunOnTheVirtualClock) {
    Start();
    u64 start = Clock();
    OxaDelayMicroseconds(250);
    EXPECT_EQ(Clock(), start + 250000u);

    // Even a zero delay is one driver request.
    start = Clock();
    OxaDelayMicroseconds(0);
    EXPECT_EQ(Requests(0x801, 36), 2u);
    EXPECT_EQ(Clock(), start);

    // Millisecond delays are sleeps, not driver requests.
    start = Clock();
    OxaDelayMilliseconds(3);
    EXPECT_EQ(Clock(), start + 3000000u);
    OxaDelayMilliseconds(0);
    EXPECT_EQ(Clock(), start + 3000000u);
    EXPECT_EQ(Requests(0x801, 36), 2u);
}

TEST_F(OsServicesTest, TimeStampRatesAreMeasuredOnceOnTheClock) {
    Start();
    EXPECT_EQ(OxaGetTimeStamp(), Clock());
    EXPECT_EQ(OxaGetTimeStampsPerMillisecond(), 1000000u);
    EXPECT_EQ(OxaGetTimeStampsPerMicrosecond(), 1000u);
    const u64 afterMeasuring = Clock();
    EXPECT_EQ(Requests(0x801, 36), 1u);
    // Cached: no more waiting.
    EXPECT_EQ(OxaGetTimeStampsPerMillisecond(), 1000000u);
    EXPECT_EQ(OxaGetTimeStampsPerMicrosecond(), 1000u);
    EXPECT_EQ(Clock(), afterMeasuring);
}

int gTimerFires = 0;
void* gTimerContext = nullptr;
void CountFire(void* context) {
    gTimerFires++;
    gTimerContext = context;
}

TEST_F(OsServicesTest, PeriodicTimerFiresInVirtualTime) {
    Start();
    gTimerFires = 0;
    int context = 0;
    u32 period = 2500;
    u32 handle = 0;
    ASSERT_EQ(OxaRegisterTimerCallback(CountFire, &period, &context, &handle), 0u);
    EXPECT_EQ(handle, 1u);
    // 2,500 ms is 2 s and 500,000 us, for the interval and the first expiry.
    EXPECT_EQ(Global_TimerObjects.Time.it_interval.tv_sec, 2);
    EXPECT_EQ(Global_TimerObjects.Time.it_interval.tv_usec, 500000);
    EXPECT_EQ(Global_TimerObjects.Time.it_value.tv_sec, 2);
    EXPECT_EQ(Global_TimerObjects.Time.it_value.tv_usec, 500000);

    OxaDelayMilliseconds(2499);
    EXPECT_EQ(gTimerFires, 0);
    OxaDelayMilliseconds(1);
    EXPECT_EQ(gTimerFires, 1);
    EXPECT_EQ(gTimerContext, &context);
    OxaDelayMilliseconds(5000);
    EXPECT_EQ(gTimerFires, 3);

    // One timer per process; only its own handle stops it.
    u32 other = 0;
    EXPECT_EQ(OxaRegisterTimerCallback(CountFire, &period, nullptr, &other), OXA_ERROR_VALUE(0x800C));
    EXPECT_EQ(OxaUnregisterTimerCallback(handle + 1), OXA_ERROR_VALUE(0x800C));
    const u64 beforeStop = Clock();
    const int firesBeforeStop = gTimerFires;
    EXPECT_EQ(OxaUnregisterTimerCallback(handle), 0u);
    // The stop waits (500,000 us / 1000) + 11 ms for a signal on its way.
    EXPECT_EQ(Clock(), beforeStop + 511u * 1000000u);
    OxaDelayMilliseconds(10000);
    EXPECT_EQ(gTimerFires, firesBeforeStop);

    // Idle again: a new timer can be registered.
    ASSERT_EQ(OxaRegisterTimerCallback(CountFire, &period, nullptr, &other), 0u);
    EXPECT_EQ(OxaUnregisterTimerCallback(other), 0u);
}

TEST_F(OsServicesTest, TimerRefusesMissingArguments) {
    Start();
    u32 period = 10;
    u32 handle = 0;
    EXPECT_EQ(OxaRegisterTimerCallback(nullptr, &period, nullptr, &handle), 1u);
    EXPECT_EQ(OxaRegisterTimerCallback(CountFire, nullptr, nullptr, &handle), 1u);
    EXPECT_EQ(OxaRegisterTimerCallback(CountFire, &period, nullptr, nullptr), 1u);
    EXPECT_EQ(Global_TimerObjects.Active, 0u);
}

TEST_F(OsServicesTest, TimerThatCannotBeArmedIsNotLeftRegistered) {
    simhost::HostSpec setup = DriverHost();
    setup.setitimerFails = true;
    Start(setup);
    gTimerFires = 0;
    u32 period = 100;
    u32 handle = 0;
    EXPECT_EQ(OxaRegisterTimerCallback(CountFire, &period, nullptr, &handle), 1u);
    EXPECT_EQ(Global_TimerObjects.Active, 0u);
    // Asking again fails the same way instead of "Timer Callback Failed".
    EXPECT_EQ(OxaRegisterTimerCallback(CountFire, &period, nullptr, &handle), 1u);
    OxaDelayMilliseconds(1000);
    EXPECT_EQ(gTimerFires, 0);
}

TEST_F(OsServicesTest, ClockAndProcessorCountComeFromTheHost) {
    simhost::HostSpec setup = DriverHost();
    setup.cpus = 6;
    setup.clockFails = true;
    Start(setup);
    EXPECT_EQ(OxaGetLogicalCpuCount(), 6u);
    EXPECT_EQ(OxaGetTimeStamp(), 0u);
}

TEST_F(OsServicesTest, DmaBlocksAreLimitedTo128KiB) {
    Start();
    u64 physical = 0;
    EXPECT_EQ(_OxaAllocateMemoryNonPaged(0x20001, 0, &physical, __FILE__, __LINE__), 0u);
    EXPECT_EQ(_OxaAllocateMemoryNonPagedPci(0x4000, 0x20001, 0, &physical, __FILE__, __LINE__), 0u);
    EXPECT_EQ(Requests(0x801, 38), 0u);
    EXPECT_EQ(Requests(0x804, 10), 0u);
    // The limit itself is asked of the driver.
    const OXA_UPTR block = _OxaAllocateMemoryNonPaged(0x20000, 0, &physical, __FILE__, __LINE__);
    EXPECT_EQ(Requests(0x801, 38), 1u);
    _OxaFreeMemoryNonPaged(block, __FILE__, __LINE__);
}

TEST_F(OsServicesTest, UserMappingNeedsDevMem) {
    const struct {
        const char* name;
        u8 tried;
        int openErrno;
        BOOLEAN can;
        bool opened;
    } cases[] = {
        {"not asked for", 0, 0, FALSE, false},
        {"asked for", 1, 0, TRUE, true},
        {"asked for, /dev/mem refused", 1, 13, FALSE, true},
    };
    for (const auto& c : cases) {
        simhost::HostSpec setup = DriverHost();
        setup.devmemOpenErrno = c.openErrno;
        oxatest::ForgetDriver();
        Start(setup);
        OxaEnableDebugPrint(OXA_DEBUG_FAILURES);
        Global_DevMemFilePtr = 0;
        Global_TryMapUserSpace = c.tried;
        EXPECT_EQ(OxaCanMapMemoryToUserSpace(), c.can) << c.name;
        OxaEnableDebugPrint(0);
        EXPECT_EQ(oxatest::TraceLines(host_, "open /dev/mem").size(), c.opened ? 1u : 0u) << c.name;
        if (c.openErrno != 0) {
            EXPECT_EQ(Global_DevMemFilePtr, -1) << c.name;
            EXPECT_NE(DriverLog().find("Error opening /dev/mem, errno=13 \n"), std::string::npos) << c.name;
        }
        OxaDisableMapMemoryToUserSpace();
        EXPECT_EQ(Global_DevMemFilePtr, 0);
        EXPECT_EQ(Global_TryMapUserSpace, 0);
        EXPECT_EQ(Global_CanMapUserSpace, 0);
    }
}

TEST_F(OsServicesTest, DirectMappingStartsAtThePageOfTheWholePhysicalAddress) {
    Start();
    Global_TryMapUserSpace = 1;
    Global_CanMapUserSpace = OxaCanMapMemoryToUserSpace();
    ASSERT_EQ(Global_CanMapUserSpace, TRUE);
    OxaEnableDebugPrint(OXA_DEBUG_FAILURES);
    // 4 bytes past a page boundary above 4 GiB: the map starts at the
    // boundary and covers the asked length plus 4.
    OXA_UPTR mapped = 0;
    OXA_UPTR length = 0x100;
    const u32 status = OxaMmapAddress(&mapped, 0xFEB01004u, 0x1, &length);
    OxaEnableDebugPrint(0);
    const auto maps = oxatest::TraceLines(host_, "mmap ");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_NE(maps[0].find("offset=0x1feb01000 length=260 "), std::string::npos) << maps[0];
    // No driver request on this path.
    EXPECT_EQ(Requests(0x801, 25), 0u);
    if (status != 0) {
        // The host refused the mapping: reported, and no row is left taken.
        EXPECT_EQ(status, OXA_ERROR_VALUE(0x8005));
        EXPECT_NE(DriverLog().find("MMAP failure, errno="), std::string::npos);
        EXPECT_EQ(Global_LinuxMemoryMapTable[0].InUse, 0u);
    } else {
        EXPECT_EQ(mapped, Global_LinuxMemoryMapTable[0].Base + 4);
        EXPECT_EQ(OxaUnmapAddress(mapped, 0xFEB01004u, 0x1, length), 0u);
    }
    OxaDisableMapMemoryToUserSpace();
}

TEST_F(OsServicesTest, WithoutUserMappingTheDriverMaps) {
    Start();
    OXA_UPTR mapped = 0;
    OXA_UPTR length = 0x100;
    OxaMmapAddress(&mapped, 0xFEB01004u, 0x1, &length);
    EXPECT_EQ(Requests(0x801, 25), 1u);
    EXPECT_TRUE(oxatest::TraceLines(host_, "mmap ").empty());
    EXPECT_EQ(OxaMmapAddress(nullptr, 0, 0, &length), 1u);
    EXPECT_EQ(OxaMmapAddress(&mapped, 0, 0, nullptr), 1u);
    EXPECT_EQ(Requests(0x801, 25), 1u);
}

TEST(HeapMemory, ZeroFilledAndNullFreeIgnored) {
    u8* p = static_cast<u8*>(_OxaAllocateMemory(256, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(p[i], 0) << i;
    }
    _OxaFreeMemory(p, __FILE__, __LINE__);
    _OxaFreeMemory(nullptr, __FILE__, __LINE__);
    EXPECT_EQ(OxaGetMaximumContiguousAllocationSize(), 4096u);
}

}  // namespace
