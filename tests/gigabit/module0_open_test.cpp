// Opening and releasing gigabit ports end to end on a simulated host: the
// core's open and release through module 0 under the boot utility's flags
// (0x68000000) and the inventory tool's (0xFF000000), the register
// requests the simulated driver sees, and the three register paths.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxamodules.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One register request of the trace: "R 0x5B58" or "W 0x5B58=0x2".
struct RegisterAccess {
    bool write;
    u32 offset;
    u32 value;
};

class Module0Open : public oxatest::HostTest {
protected:
    void TearDown() override {
        for (OXA_ADAPTER_HANDLE& adapter : Global_OxaAdapters) {
            if (adapter != NULL) {
                OxaReleaseAdapter(adapter);
            }
        }
        _OxaClearAdapterTable();
        Global_OxaDeviceFileDescriptor = -1;
        _OxaClearOsTables();
        HostTest::TearDown();
    }
    void Start(u16 deviceId, bool configWindow = false) {
        simhost::HostSpec setup;
        setup.machine = OXA_TEST_64BIT ? "x86_64" : "i686";
        setup.driver.loaded = true;
        simhost::DeviceSpec port;
        port.slot = "0000:03:00.0";
        port.device = deviceId;
        port.configWindow = configWindow;
        setup.devices = {port};
        MakeHost(setup);
        Global_OxaDeviceFileDescriptor = -1;
        _OxaClearOsTables();
        _OxaClearAdapterTable();
        ASSERT_EQ(OxaConnectToDriver(), 0u);
        simhost::ClearTrace(host_);
    }
    OXA_STATUS Open(u32 flags, OXA_ADAPTER_HANDLE* handle) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, handle, flags);
    }
    // The 32-bit register requests on the register window since the trace
    // was last cleared, as offsets into the window.
    std::vector<RegisterAccess> Registers(OXA_UPTR window) {
        std::vector<RegisterAccess> accesses;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            const bool read = line.rfind("ioctl 0x801/15 ", 0) == 0;
            const bool write = line.rfind("ioctl 0x801/21 ", 0) == 0;
            if (!read && !write) {
                continue;
            }
            const size_t address = line.find("address=");
            const size_t value = line.find("value=");
            if (address == std::string::npos || value == std::string::npos) {
                ADD_FAILURE() << line;
                continue;
            }
            const u64 at = strtoull(line.c_str() + address + 8, NULL, 16);
            accesses.push_back({write, static_cast<u32>(at - window),
                                static_cast<u32>(strtoul(line.c_str() + value + 6, NULL, 16))});
        }
        return accesses;
    }
    static std::string Text(const std::vector<RegisterAccess>& accesses) {
        std::string text;
        char line[40];
        for (const RegisterAccess& a : accesses) {
            if (a.write) {
                snprintf(line, sizeof(line), "W 0x%04X=0x%X\n", a.offset, a.value);
            } else {
                snprintf(line, sizeof(line), "R 0x%04X\n", a.offset);
            }
            text += line;
        }
        return text;
    }
    // Index of the first write to offset at or after from whose value
    // matches under mask; -1 when none.
    static int FindWrite(const std::vector<RegisterAccess>& accesses, u32 offset, u32 mask, u32 value, int from) {
        for (size_t i = from < 0 ? accesses.size() : static_cast<size_t>(from); i < accesses.size(); ++i) {
            if (accesses[i].write && accesses[i].offset == offset && (accesses[i].value & mask) == value) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    u64 ClockUs() { return State().clockNs / 1000u; }
};

TEST_F(Module0Open, BootUtilityFlagsOpenWithoutResetAndReleaseWithoutTouchingRegisters) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(0x68000000, &handle), 0u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->MacType, 20u);
    EXPECT_EQ(handle->InitFlags, 0x68000000u);
    EXPECT_NE(handle->RegisterWindow, 0u);
    EXPECT_EQ(handle->RegisterWindowPhysical, 0xF0000000u);
    EXPECT_EQ(handle->IoBase, 0xE000u);
    EXPECT_EQ(handle->AdapterStopped, 1u);
    EXPECT_EQ(handle->MaxPacketSize, 4096u);
    EXPECT_EQ(OxaGetTxQueueCount(handle), 2u);
    EXPECT_EQ(OxaGetRxQueueCount(handle), 1u);
    EXPECT_EQ(OxaGetAdapterFamily(handle), 0);
    EXPECT_EQ(handle->LinkSettings.AutoNegEnabled, 1u);
    EXPECT_EQ(handle->LinkSettings.LoopbackMode, 0xFFFFu);
    EXPECT_EQ(OXA_VARO_HW(handle)->phy.reset_disable, 1u) << "no interface-down flag: the PHY is not reset";

    // Memory, bus mastering and I/O on, the 128 KB register window, then
    // only what the family's MAC set-up and the bus information read: no
    // packet-buffer write, no driver-loaded bit, no reset.
    EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x802/6 0000:03:00.0 dword=1 enable=0x3 value=0x00000007").size(), 1u);
    const std::vector<std::string> maps = oxatest::TraceLines(host_, "ioctl 0x801/25 ");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_NE(maps[0].find("physical=0xf0000000 length=131072"), std::string::npos) << maps[0];
    // Reads of the EEPROM control register (the NVM parameters, asked for
    // by flag 0x20000000) are left out: they change nothing.
    std::vector<RegisterAccess> open;
    for (const RegisterAccess& a : Registers(handle->RegisterWindow)) {
        if (a.write || a.offset != 0x0010) {
            open.push_back(a);
        }
    }
    EXPECT_EQ(Text(open),
              "R 0x5B58\nW 0x5B58=0x2\n"  // software semaphore 2, bit 1
              "R 0x5B50\nW 0x5B50=0x0\n"  // software semaphore, bit 0 cleared
              "R 0x0008\n");              // status: the bus and the function

    const OXA_UPTR window = handle->RegisterWindow;
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_TRUE(Registers(window).empty());
    EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/26 ").size(), 1u) << "the register window is unmapped";
}

TEST_F(Module0Open, InventoryFlagsLoadTheDriverSplitTheBufferAndResetAtRelease) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(0xFF000000, &handle), 0u);
    const OXA_UPTR window = handle->RegisterWindow;
    std::vector<RegisterAccess> open = Registers(window);
    EXPECT_EQ(FindWrite(open, 0x0000, 0x04000000u, 0x04000000u, 0), -1) << "no reset at open";
    ASSERT_GE(open.size(), 4u);
    // The open ends with the driver-loaded bit, the packet-buffer split
    // (32 KB receive) and the packet-size check that reads it back.
    const std::vector<RegisterAccess> tail(open.end() - 4, open.end());
    EXPECT_EQ(Text(tail), "R 0x0018\nW 0x0018=0x10000000\nW 0x1000=0x20\nR 0x1000\n");

    simhost::ClearTrace(host_);
    const u64 before = ClockUs();
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    const std::vector<RegisterAccess> r = Registers(window);
    const std::string text = Text(r);
    // Stop: units off, the receive addresses 0 to 14 invalid, wake-up off,
    // interrupts masked.
    int at = FindWrite(r, 0x0400, 0x2, 0, 0);
    EXPECT_GE(at, 0) << text;
    at = FindWrite(r, 0x0100, 0x801E, 0, at);
    EXPECT_GE(at, 0) << text;
    for (u32 entry = 0; entry < 15; ++entry) {
        at = FindWrite(r, 0x5404 + 8 * entry, 0x80000000u, 0, at);
        EXPECT_GE(at, 0) << "entry " << entry << "\n" << text;
    }
    EXPECT_EQ(FindWrite(r, 0x547C, 0, 0, 0), -1) << "entry 15 is left alone";
    at = FindWrite(r, 0x5800, 0xFFFFFFFFu, 0, at);
    EXPECT_GE(at, 0) << text;
    at = FindWrite(r, 0x00D8, 0xFFFFFFFFu, 0xFFFFFFFFu, at);
    EXPECT_GE(at, 0) << text;
    // The controller reset (master disable, then the global reset bit),
    // the packet buffer split again, the NVM reload, the driver unloaded.
    at = FindWrite(r, 0x0000, 0x4, 0x4, at);
    EXPECT_GE(at, 0) << text;
    at = FindWrite(r, 0x0000, 0x04000000u, 0x04000000u, at);
    EXPECT_GE(at, 0) << text;
    at = FindWrite(r, 0x1000, 0xFFFFFFFFu, 0x20, at);
    EXPECT_GE(at, 0) << text;
    at = FindWrite(r, 0x0018, 0x2000, 0x2000, at);
    EXPECT_GE(at, 0) << text;
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(r.back().write && r.back().offset == 0x0018 && (r.back().value & 0x10000000u) == 0)
        << "the driver-loaded bit is cleared last\n" << text;
    EXPECT_GE(ClockUs() - before, 520000u) << "500 ms after the stop, 10 ms after it and after the reload";
}

TEST_F(Module0Open, StartInitialisesOnceAndASecondStartTouchesNothing) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(0x68000000, &handle), 0u);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    const std::vector<RegisterAccess> first = Registers(handle->RegisterWindow);
    EXPECT_GE(FindWrite(first, 0x0000, 0x04000000u, 0x04000000u, 0), 0) << "the one-time initialisation resets";
    EXPECT_EQ(handle->HardwareInitialized, 1u);
    EXPECT_EQ(handle->AdapterStopped, 0u);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaStartAdapter(handle), 0u);
    EXPECT_TRUE(Registers(handle->RegisterWindow).empty()) << "already started";
}

TEST_F(Module0Open, UnsupportedDeviceIsNotOpenedByTheModule) {
    Start(0x1234);
    OXA_ADAPTER_HANDLE handle = NULL;
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0);
    EXPECT_FALSE(OxaIsSupportedDeviceModule0(&location));
    OXA_DEVICE record = {};
    EXPECT_EQ(OxaInitializeAdapterModule0(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, &record, &handle, 0x68000000),
              0xC86A201Fu);
    EXPECT_EQ(Open(0x68000000, &handle), 0xC86A201Fu);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Module0Open, WindowAndConfigurationSpaceReachTheSameRegisters) {
    Start(0x1509, true);  // a zqu port with the configuration-space register window
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(0x68000000, &handle), 0u);
    EXPECT_EQ(handle->MacType, 64u);
    ASSERT_EQ(_OxaVaroConfigurePciCsr(handle), 0u);
    const u32 kRegister = 0x5410;  // receive address 2, low
    u32 value = 0;
    ASSERT_EQ(OxaVaroWriteMacRegister32(handle, kRegister, 0x12345678u), 0u);
    ASSERT_EQ(_OxaVaroReadMacRegister32Pci(handle, kRegister, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(_OxaVaroWriteMacRegister32Pci(handle, kRegister, 0xCAFEF00Du), 0u);
    ASSERT_EQ(OxaVaroReadMacRegister32(handle, kRegister, &value), 0u);
    EXPECT_EQ(value, 0xCAFEF00Du);
    // The configuration-space access opens the window with the enable bit
    // and closes it again.
    const std::vector<std::string> dword38 = oxatest::TraceLines(host_, "ioctl 0x802/5 0000:03:00.0 dword=38 ");
    ASSERT_GE(dword38.size(), 4u);
    EXPECT_NE(dword38[dword38.size() - 2].find("value=0x80005410"), std::string::npos) << dword38[dword38.size() - 2];
    EXPECT_NE(dword38.back().find("value=0x00005410"), std::string::npos) << dword38.back();
    // The support test reads the status register through configuration
    // space: a value other than 0 and all ones passes.
    _OxaVaroInitAdapterFunctions(handle, 1);
    EXPECT_EQ(handle->Functions.ReadMacRegister32, _OxaVaroReadMacRegister32Pci);
    ASSERT_EQ(OxaVaroWriteMacRegister32(handle, 0x0008, 0x00080783u), 0u);
    EXPECT_TRUE(OxaIsPciCsrSupported(handle));
    ASSERT_EQ(OxaVaroWriteMacRegister32(handle, 0x0008, 0), 0u);
    EXPECT_FALSE(OxaIsPciCsrSupported(handle));
}

TEST_F(Module0Open, IoWindowWritesTheOffsetThenMovesTheValue) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(0x68000002, &handle), 0u);
    EXPECT_EQ(handle->Functions.ReadMacRegister32, OxaVaroReadMacRegisterIo32);
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaWriteMacRegister32(handle, 0x5410, 0xABCD), 0u);
    const std::vector<std::string> ports = oxatest::TraceLines(host_, "ioctl 0x801/9 ");
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0].find("port=0xe000"), std::string::npos) << ports[0];
    EXPECT_NE(ports[0].find("value=0x5410"), std::string::npos) << ports[0];
    EXPECT_NE(ports[1].find("port=0xe004"), std::string::npos) << ports[1];
    EXPECT_NE(ports[1].find("value=0xabcd"), std::string::npos) << ports[1];
}

}  // namespace
