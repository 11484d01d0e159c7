// The driver request wrappers against the simulated driver: every request
// block is accepted as laid out (the driver refuses and counts any block
// whose InputSize, Reserved word or unused fields are wrong), presets come
// back while disconnected, NULL outputs are refused without a request, and a
// request the driver refuses is reported as such.
#include "access/src/linux/library/oxaplatform.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "tests/support/core.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const u32 kIoctlFailed = OXA_ERROR_VALUE(0x2017);
const u32 kInitFailed = OXA_ERROR_VALUE(0x2002);
const u32 kDebugPrintFailed = OXA_ERROR_VALUE(0x800B);

// The device of the test host, at bus 1, device 0, function 0.
const u32 kLoc0 = 0x00000001;
const u32 kLoc1 = 0;
const u32 kLoc2 = 0;
const u32 kLoc3 = 0;
#define LOC kLoc0, kLoc1, kLoc2, kLoc3

u32 Word(u64 value) {
    return static_cast<u32>(value);
}

// One wrapper: what it sends and what it returns without a driver (preset)
// and when the driver refuses the request (failed).
struct WrapperCase {
    const char* name;
    u32 request;
    u32 function;
    u64 preset;
    u64 failed;
    std::function<u64()> call;
};

// Buffers the wrappers write into; big enough for every output.
struct Outputs {
    OXA_UPTR mapped = 0;
    OXA_UPTR length = 0x1000;
    u64 physical = 0;
    u8 config[256] = {};
    u32 value = 0;
    u8 byte = 0;
    OXA_DEVICE_LOCATION list[4] = {};
    _OXA_IOCTL_RESOURCE resources[OXA_IOCTL_RESOURCE_COUNT] = {};
    OXA_UPTR handle = 0;
    OXA_DEVICE record = {};
    char version[OXA_DRIVER_VERSION_SIZE + 1] = {};
    u8 user[64] = {};
};

const OXA_UPTR kDestination = 0x2000;

std::vector<WrapperCase> AllWrappers(Outputs& o) {
    const OXA_UPTR user = reinterpret_cast<OXA_UPTR>(o.user);
    const u64 ioctlError = 0xFFFFFFFFu;  // the value of a failed ioctl, as u32
    return {
        {"OxaReadPort8Ioctl", 0x801, 1, 0, 0, [] { return OxaReadPort8Ioctl(0x3000); }},
        {"OxaReadPort16Ioctl", 0x801, 2, 0, 0, [] { return OxaReadPort16Ioctl(0x3000); }},
        {"OxaReadPort32Ioctl", 0x801, 3, 0, 0, [] { return OxaReadPort32Ioctl(0x3000); }},
        {"OxaWritePort8Ioctl", 0x801, 7, 0, 0, [] { return OxaWritePort8Ioctl(0x3000, 0x5A); }},
        {"OxaWritePort16Ioctl", 0x801, 8, 0, 0, [] { return OxaWritePort16Ioctl(0x3000, 0x5AA5); }},
        {"OxaWritePort32Ioctl", 0x801, 9, 0, 0, [] { return OxaWritePort32Ioctl(0x3000, 0x12345678); }},
        {"OxaReadRegister8Ioctl", 0x801, 13, 0, 0, [] { return OxaReadRegister8Ioctl(0x1000); }},
        {"OxaReadRegister16Ioctl", 0x801, 14, 0, 0, [] { return OxaReadRegister16Ioctl(0x1000); }},
        {"OxaReadRegister32Ioctl", 0x801, 15, 0, 0, [] { return OxaReadRegister32Ioctl(0x1000); }},
        {"OxaWriteRegister8Ioctl", 0x801, 19, 0, 0, [] { return OxaWriteRegister8Ioctl(0x1000, 0x5A); }},
        {"OxaWriteRegister16Ioctl", 0x801, 20, 0, 0, [] { return OxaWriteRegister16Ioctl(0x1000, 0x5AA5); }},
        {"OxaWriteRegister32Ioctl", 0x801, 21, 0, 0, [] { return OxaWriteRegister32Ioctl(0x1000, 0x12345678); }},
        {"OxaMmapAddressIoctl", 0x801, 25, 1, kIoctlFailed,
         [&o] { return OxaMmapAddressIoctl(&o.mapped, 0xFEB00000u, 0, &o.length); }},
        {"OxaUnmapAddressIoctl", 0x801, 26, 1, kIoctlFailed,
         [&o] { return OxaUnmapAddressIoctl(&o.mapped, 0xFEB00000u, 0, &o.length); }},
        {"OxaGetTimeStampIoctl", 0x801, 27, 0, 0, [] { return OxaGetTimeStampIoctl(); }},
        {"OxaDelayMicrosecondsIoctl", 0x801, 36, 0, ioctlError, [] { return Word(OxaDelayMicrosecondsIoctl(5)); }},
        {"OxaGetPhysicalMemoryAddressIoctl", 0x801, 37, 0, 0, [] { return OxaGetPhysicalMemoryAddressIoctl(0x3000); }},
        {"_OxaAllocateMemoryNonPagedIoctl", 0x801, 38, 0, 0,
         [&o] { return _OxaAllocateMemoryNonPagedIoctl(4096, 16, &o.physical); }},
        {"_OxaFreeMemoryNonPagedIoctl", 0x801, 39, 0, 0,
         [] {
             _OxaFreeMemoryNonPagedIoctl(0x3000);
             return u64{0};
         }},
        {"OxaAtomicIncrement32Ioctl", 0x801, 40, 0, 0, [] { return OxaAtomicIncrement32Ioctl(0x3000); }},
        {"OxaAtomicDecrement32Ioctl", 0x801, 41, 0, 0, [] { return OxaAtomicDecrement32Ioctl(0x3000); }},
        {"OxaAtomicTestSet32Ioctl", 0x801, 42, 0, 0, [] { return OxaAtomicTestSet32Ioctl(1, 2, 3); }},
        {"OxaDebugPrintIoctl", 0x801, 47, kDebugPrintFailed, kDebugPrintFailed,
         [] { return OxaDebugPrintIoctl("a line for the driver's log"); }},
        {"OxaKMemsetIoctl", 0x801, 48, kDestination, kDestination,
         [] { return OxaKMemsetIoctl(0xA5, kDestination, 0); }},
        {"OxaKtoUMemcpyIoctl", 0x801, 49, user, user, [user] { return OxaKtoUMemcpyIoctl(0x3000, user, 0); }},
        {"OxaKtoKMemcpyIoctl", 0x801, 50, kDestination, kDestination,
         [] { return OxaKtoKMemcpyIoctl(0x3000, kDestination, 0); }},
        {"OxaUtoKMemcpyIoctl", 0x801, 51, kDestination, kDestination,
         [user] { return OxaUtoKMemcpyIoctl(user, kDestination, 0); }},
        {"_OxaEnableDebugPrintIoctl", 0x801, 54, 0, ioctlError, [] { return Word(_OxaEnableDebugPrintIoctl(1)); }},
        {"_OxaAllocateMemoryNonPagedExIoctl", 0x801, 55, 0, 0,
         [&o] { return _OxaAllocateMemoryNonPagedExIoctl(4096, 16, 7, &o.physical); }},
        {"_OxaFreeMemoryNonPagedExIoctl", 0x801, 56, 0, ioctlError,
         [] { return Word(_OxaFreeMemoryNonPagedExIoctl(0x3000, 7)); }},
        {"OxaMmapAddressExIoctl", 0x801, 57, 1, kIoctlFailed,
         [&o] { return OxaMmapAddressExIoctl(&o.mapped, 0xFEB00000u, 0, &o.length, 7); }},
        {"OxaUnmapAddressExIoctl", 0x801, 58, 1, kIoctlFailed,
         [&o] { return OxaUnmapAddressExIoctl(&o.mapped, 0xFEB00000u, 0, &o.length, 7); }},
        {"OxaGetPhysicalMemoryAddressExIoctl", 0x801, 59, 0, 0,
         [] { return OxaGetPhysicalMemoryAddressExIoctl(0x3000); }},

        {"_OxaReadPciDeviceCountIoctl", 0x802, 1, 0, 0, [] { return _OxaReadPciDeviceCountIoctl(); }},
        {"_OxaReadPciDeviceIoctl", 0x802, 2, 0, kIoctlFailed, [&o] { return _OxaReadPciDeviceIoctl(4, o.list); }},
        {"_OxaFillPciConfigSpecIoctl", 0x802, 3, 0, kIoctlFailed,
         [&o] { return _OxaFillPciConfigSpecIoctl(LOC, 16, o.config); }},
        {"_OxaOSReadPciConfig32Ioctl", 0x802, 4, 0, kIoctlFailed,
         [&o] { return _OxaOSReadPciConfig32Ioctl(LOC, 0, &o.value); }},
        {"_OxaOSWritePciConfig32Ioctl", 0x802, 5, 0, kIoctlFailed,
         [] { return _OxaOSWritePciConfig32Ioctl(LOC, 0x30, 0x12345678); }},
        {"_OxaOSWritePciConfigVariableIoctl", 0x802, 6, 0, kIoctlFailed,
         [] { return _OxaOSWritePciConfigVariableIoctl(LOC, 1, 0x3, 0x0006); }},

        {"_OxaInitializeInterruptsOs", 0x803, 1, 1, kIoctlFailed, [] { return _OxaInitializeInterruptsOs(0x3000); }},
        {"_OxaUninitializeInterruptsOs", 0x803, 3, 1, kIoctlFailed,
         [] { return _OxaUninitializeInterruptsOs(0x3000); }},

        {"_OxaIsAdapterInUse", 0x804, 1, 0, 0, [] { return _OxaIsAdapterInUse(LOC); }},
        {"_OxaMarkAdapterInUse", 0x804, 2, 0, 0, [] { return _OxaMarkAdapterInUse(LOC, 1); }},
        {"_OxaRequestPciRegionsIoctl", 0x804, 3, 1, kIoctlFailed,
         [&o] { return _OxaRequestPciRegionsIoctl(LOC, o.resources, &o.handle); }},
        {"_OxaReleasePciRegionsIoctl", 0x804, 4, 0, 0,
         [&o] {
             _OxaReleasePciRegionsIoctl(LOC, o.handle);
             return u64{0};
         }},
        {"_OxaDriverGetReferenceCount", 0x804, 5, 0, 0, [] { return _OxaDriverGetReferenceCount(); }},
        {"_OxaDriverIncrementReferenceCount", 0x804, 6, 0, 0,
         [] {
             _OxaDriverIncrementReferenceCount();
             return u64{0};
         }},
        {"_OxaDriverDecrementReferenceCount", 0x804, 7, 0, 0,
         [] {
             _OxaDriverDecrementReferenceCount();
             return u64{0};
         }},
        {"_OxaFillDeviceResourceIoctl", 0x804, 8, 1, kIoctlFailed,
         [&o] { return _OxaFillDeviceResourceIoctl(LOC, &o.record); }},
        {"OxaGetDriverVersion", 0x804, 9, kInitFailed, kIoctlFailed, [&o] { return OxaGetDriverVersion(o.version); }},
        {"_OxaAllocateMemoryNonPagedPciIoctl", 0x804, 10, 0, 0,
         [&o] { return _OxaAllocateMemoryNonPagedPciIoctl(0x4000, 4096, 16, &o.physical); }},
        {"_OxaFreeMemoryNonPagedPciIoctl", 0x804, 11, 0, 0,
         [] {
             _OxaFreeMemoryNonPagedPciIoctl(0x4000, 0x3000, 0x3000, 0, 4096);
             return u64{0};
         }},
        {"_OxaOsReadPciExByteIoctl", 0x804, 12, 0, kIoctlFailed,
         [&o] { return _OxaOsReadPciExByteIoctl(LOC, 0x100, &o.byte); }},
        {"_OxaOsWritePciExByteIoctl", 0x804, 13, 0, kIoctlFailed,
         [] { return _OxaOsWritePciExByteIoctl(LOC, 0x100, 0x5A); }},
    };
}

std::string RequestPrefix(const char* kind, u32 request, u32 function) {
    char text[64];
    snprintf(text, sizeof(text), "%s 0x%x/%u ", kind, request, function);
    return text;
}

simhost::HostSpec DriverHost() {
    simhost::DeviceSpec device;
    device.slot = "0000:01:00.0";
    return oxatest::HostBuilder().Driver().Add(device);
}

class IoctlTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        oxatest::ForgetDriver();
    }
    void TearDown() override {
        oxatest::ForgetDriver();
        HostTest::TearDown();
    }
    // A host whose driver is loaded, with this process connected to it.
    void Connect(simhost::HostSpec setup = DriverHost()) {
        MakeHost(setup);
        ASSERT_EQ(OxaConnectToDriver(), 0u);
        ASSERT_NE(Global_OxaDeviceFileDescriptor, -1);
        simhost::ClearTrace(host_);
    }
    size_t IoctlLines() { return oxatest::TraceLines(host_, "ioctl ").size(); }
    // Whether the simulated driver models the request (one it does not yet
    // model fails with ENOTTY, the block untouched).
    bool Modelled(u32 request, u32 function) {
        const auto lines = oxatest::TraceLines(host_, RequestPrefix("ioctl", request, function));
        return !lines.empty() && lines.back().find("errno=ENOTTY") == std::string::npos;
    }
    std::string DriverLog() { return oxatest::ReadFile(host_ + "/var/log/vkrlinux.log"); }
};

TEST_F(IoctlTest, DisconnectedWrappersSendNothingAndReturnPresets) {
    MakeHost(DriverHost());
    Outputs o;
    for (const WrapperCase& c : AllWrappers(o)) {
        EXPECT_EQ(c.call(), c.preset) << c.name;
    }
    EXPECT_EQ(IoctlLines(), 0u);
    EXPECT_TRUE(oxatest::TraceLines(host_, "refused ").empty());
    // Outputs keep the values preset in the block.
    EXPECT_EQ(o.value, 0u);
    EXPECT_EQ(o.version[0], '\0');
}

TEST_F(IoctlTest, SimulatedDriverAcceptsEveryRequestBlock) {
    Connect();
    Outputs o;
    for (const WrapperCase& c : AllWrappers(o)) {
        simhost::ClearTrace(host_);
        c.call();
        std::vector<std::string> requests;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            if (line.rfind("ioctl ", 0) == 0 || line.rfind("refused ", 0) == 0) {
                requests.push_back(line);
            }
        }
        ASSERT_EQ(requests.size(), 1u) << c.name << ": one request";
        EXPECT_EQ(requests[0].rfind(RequestPrefix("ioctl", c.request, c.function), 0), 0u)
            << c.name << ": " << requests[0];
    }
    EXPECT_EQ(State().refusedRequests, 0u);
    EXPECT_TRUE(oxatest::TraceLines(host_, "refused ").empty());
}

TEST_F(IoctlTest, RefusedRequestsReportIoctlFailureOrPreset) {
    MakeHost(DriverHost());
    // A descriptor that the driver does not know: every request fails.
    Global_OxaDeviceFileDescriptor = 1000;
    Outputs o;
    o.value = 0x1234;
    for (const WrapperCase& c : AllWrappers(o)) {
        EXPECT_EQ(c.call(), c.failed) << c.name;
    }
    // A configuration dword that cannot be read looks absent.
    EXPECT_EQ(o.value, 0xFFFFFFFFu);
    EXPECT_EQ(o.version[0], '\0');
}

TEST_F(IoctlTest, NullOutputsAndBadOffsetsAreRefusedWithoutRequest) {
    Connect();
    OXA_UPTR mapped = 0;
    OXA_UPTR length = 0x1000;
    const struct {
        const char* name;
        std::function<u32()> call;
    } cases[] = {
        {"_OxaOSReadPciConfig32Ioctl", [] { return _OxaOSReadPciConfig32Ioctl(LOC, 0, nullptr); }},
        {"_OxaFillPciConfigSpecIoctl", [] { return _OxaFillPciConfigSpecIoctl(LOC, 16, nullptr); }},
        {"_OxaOsReadPciExByteIoctl", [] { return _OxaOsReadPciExByteIoctl(LOC, 0, nullptr); }},
        {"OxaMmapAddressIoctl mapped", [&] { return OxaMmapAddressIoctl(nullptr, 0, 0, &length); }},
        {"OxaMmapAddressIoctl length", [&] { return OxaMmapAddressIoctl(&mapped, 0, 0, nullptr); }},
        {"OxaMmapAddressExIoctl", [&] { return OxaMmapAddressExIoctl(nullptr, 0, 0, &length, 0); }},
        {"OxaUnmapAddressIoctl", [&] { return OxaUnmapAddressIoctl(nullptr, 0, 0, &length); }},
        {"OxaUnmapAddressExIoctl", [&] { return OxaUnmapAddressExIoctl(&mapped, 0, 0, nullptr, 0); }},
        {"_OxaReadPciDeviceIoctl", [] { return _OxaReadPciDeviceIoctl(4, nullptr); }},
        {"_OxaFillDeviceResourceIoctl", [] { return _OxaFillDeviceResourceIoctl(LOC, nullptr); }},
        {"OxaGetDriverVersion", [] { return OxaGetDriverVersion(nullptr); }},
        {"OxaDebugPrintIoctl", [] { return OxaDebugPrintIoctl(nullptr); }},
        {"_OxaOsWritePciExByteIoctl 4096", [] { return _OxaOsWritePciExByteIoctl(LOC, 4096, 0x5A); }},
        {"_OxaOsWritePciExByteIoctl 0xFFFFFFFF", [] { return _OxaOsWritePciExByteIoctl(LOC, 0xFFFFFFFFu, 0); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 1u) << c.name;
    }
    EXPECT_EQ(IoctlLines(), 0u);

    // The last byte of the extended space is still sent.
    _OxaOsWritePciExByteIoctl(LOC, 4095, 0x5A);
    EXPECT_EQ(oxatest::TraceLines(host_, RequestPrefix("ioctl", 0x804, 13)).size(), 1u);
}

TEST_F(IoctlTest, DriverVersionText) {
    const struct {
        const char* driverText;
        u32 status;
        const char* copied;
    } cases[] = {
        {"1.1.1.0", 0, "1.1.1.0"},
        {"1.1.1.0x", 0, "1.1.1.0x"},
        {"", kInitFailed, ""},
        // 32 characters fill the caller's 32 bytes and no more.
        {"0123456789abcdef0123456789ABCDEF", 0, "0123456789abcdef0123456789ABCDEF"},
    };
    for (const auto& c : cases) {
        simhost::HostSpec setup = DriverHost();
        setup.driver.version = c.driverText;
        Connect(setup);
        char version[OXA_DRIVER_VERSION_SIZE + 1];
        memset(version, '#', sizeof(version));
        version[OXA_DRIVER_VERSION_SIZE] = '\0';
        const u32 status = OxaGetDriverVersion(version);
        EXPECT_EQ(status, c.status) << c.driverText;
        if (status == 0) {
            EXPECT_STREQ(version, c.copied);
        }
        EXPECT_EQ(version[OXA_DRIVER_VERSION_SIZE], '\0') << "wrote past the version text";
        OxaDisconnectFromDriver();
    }
}

TEST_F(IoctlTest, ReferenceCountSpansUsers) {
    simhost::HostSpec setup = DriverHost();
    setup.driver.referenceCount = 1;  // another instance holds the driver
    Connect(setup);
    EXPECT_EQ(_OxaDriverGetReferenceCount(), 2u);
    _OxaDriverIncrementReferenceCount();
    EXPECT_EQ(State().referenceCount, 3u);
    _OxaDriverDecrementReferenceCount();
    _OxaDriverDecrementReferenceCount();
    EXPECT_EQ(_OxaDriverGetReferenceCount(), 1u);
}

TEST_F(IoctlTest, DelayAdvancesTheDriverClock) {
    Connect();
    const u64 start = OxaGetTimeStampIoctl();
    EXPECT_EQ(start, State().clockNs);
    EXPECT_EQ(OxaDelayMicrosecondsIoctl(1500), 0);
    EXPECT_EQ(State().clockNs, start + 1500000u);
    EXPECT_EQ(OxaGetTimeStampIoctl(), start + 1500000u);
}

TEST_F(IoctlTest, ConfigurationDwordOfPresentAndAbsentFunctions) {
    Connect();
    u32 value = 0;
    const u32 status = _OxaOSReadPciConfig32Ioctl(LOC, 0, &value);
    if (!Modelled(0x802, 4)) {
        GTEST_SKIP() << "the simulated driver does not answer 0x802/4 yet";
    }
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(value, 0x105E8086u);  // device and vendor of the test host's adapter
    // Bus 9 holds nothing: whatever the driver answers, the value reads absent.
    value = 0;
    _OxaOSReadPciConfig32Ioctl(0x00000009, 0, 0, 0, 0, &value);
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST_F(IoctlTest, FillDeviceResourceRefreshesRecordAndLogs) {
    Connect();
    OxaEnableDebugPrint(OXA_DEBUG_INITIALIZATION | OXA_DEBUG_FAILURES);
    OXA_DEVICE record = {};
    record.Marker = OXA_DEVICE_MARKER;
    record.ResourceCount = OXA_DEVICE_RESOURCE_COUNT;  // stale: more than the driver reports
    _OXA_DEVICE_RESOURCE stale = {};
    stale.Type = 2;
    stale.Base = 0xDEAD0000u;
    for (auto& r : record.Resources) {
        r = stale;
    }
    const u32 status = _OxaFillDeviceResourceIoctl(LOC, &record);
    OxaEnableDebugPrint(0);
    if (!Modelled(0x804, 8)) {
        GTEST_SKIP() << "the simulated driver does not answer 0x804/8 yet";
    }
    ASSERT_EQ(status, 0u);
    const std::string log = DriverLog();
    EXPECT_NE(log.find("The Status from the ioctl returned  0"), std::string::npos) << log;
    EXPECT_NE(log.find("The Ioresource returned "), std::string::npos) << log;
    // The record is packed: its fields are copied out before the checks take references to them.
    const u32 count = record.ResourceCount;
    const u64 staleBase = stale.Base;
    ASSERT_LT(count, static_cast<u32>(OXA_DEVICE_RESOURCE_COUNT));
    EXPECT_NE(log.find("The PCi BAR resource count and the system resource count do not match"), std::string::npos);
    for (u32 i = 0; i < count; i++) {
        const u64 base = record.Resources[i].Base;
        const u32 type = record.Resources[i].Type;
        EXPECT_NE(base, 0u) << i;
        EXPECT_NE(base, staleBase) << i;
        EXPECT_TRUE(type == OXA_RESOURCE_TYPE_IO || type == OXA_RESOURCE_TYPE_MEMORY) << i;
    }
}

}  // namespace
