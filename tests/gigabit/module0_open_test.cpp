// Opening and releasing gigabit ports end to end on a simulated host: the
// core's open and release through module 0 under the boot utility's flags
// (OXA_INIT_BOOT_UTILITY) and the inventory tool's (OXA_INIT_DIAGNOSTICS), the register
// requests the simulated driver sees, and the three register paths.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxamodules.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "access/src/strings.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One register request of the trace: "R 0x5B58" or "W 0x5B58=0x2".
struct RegisterAccess {
    bool write;
    u32 offset;
    u32 value;
};

class Module0Open : public oxatest::CoreHostTest {
protected:
    void Start(u16 deviceId, bool configWindow = false) {
        simhost::DeviceSpec port;
        port.slot = "0000:03:00.0";
        port.device = deviceId;
        port.configWindow = configWindow;
        Start(std::vector<simhost::DeviceSpec>{port});
    }
    // A host with these functions (the first one at 03:00.0 is opened).
    void Start(const std::vector<simhost::DeviceSpec>& ports) {
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.devices = ports;
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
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
            oxatest::TracedRegister access;
            if (oxatest::RegisterLine(line, &access)) {
                accesses.push_back({access.write, static_cast<u32>(access.address - window), access.value});
            } else if (line.rfind("ioctl 0x801/15 ", 0) == 0 || line.rfind("ioctl 0x801/21 ", 0) == 0) {
                ADD_FAILURE() << line;
            }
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
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->MacType, 20u);
    EXPECT_EQ(handle->InitFlags, OXA_INIT_BOOT_UTILITY);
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
    ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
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
        << "the driver-loaded bit is cleared last\n"
        << text;
    EXPECT_GE(ClockUs() - before, 520000u) << "500 ms after the stop, 10 ms after it and after the reload";
}

TEST_F(Module0Open, StartInitialisesOnceAndASecondStartTouchesNothing) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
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
    EXPECT_EQ(
        OxaInitializeAdapterModule0(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, &record, &handle, OXA_INIT_BOOT_UTILITY),
        0xC86A201Fu);
    EXPECT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0xC86A201Fu);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Module0Open, WindowAndConfigurationSpaceReachTheSameRegisters) {
    // A zqu port with the configuration-space register window, its registers
    // plain storage (so that the status register can read 0).
    simhost::DeviceSpec port;
    port.slot = "0000:03:00.0";
    port.device = 0x1509;
    port.configWindow = true;
    port.model = "plain";
    Start(std::vector<simhost::DeviceSpec>{port});
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    EXPECT_EQ(handle->MacType, 64u);
    ASSERT_EQ(_OxaVaroConfigurePciCsr(handle), 0u);
    const u32 kRegister = 0x5410;  // receive address 2, low
    u32 value = 0;
    ASSERT_EQ(OxaVaroWriteMacRegister32(handle, kRegister, 0x12345678u), 0u);
    ASSERT_EQ(_OxaGenericReadMacRegister32Pci(handle, kRegister, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(_OxaGenericWriteMacRegister32Pci(handle, kRegister, 0xCAFEF00Du), 0u);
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
    EXPECT_EQ(handle->Functions.ReadMacRegister32, _OxaGenericReadMacRegister32Pci);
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

namespace {

const OXA_STATUS kInvalidParameter = 1u;
const OXA_STATUS kNotImplemented = 0xC86A0003u;
const OXA_STATUS kNotEnoughSpace = 0xC86A0002u;
const OXA_STATUS kFeatureUnsupported = 0xC86A2026u;
const OXA_STATUS kHostInterfaceFailure = 0xC86A201Cu;

// A port of the device with the windows its generation has: the register
// window, the flash window, the I/O window and, where asked, the 16 KB
// MSI-X window in BAR 3 that the MSI-X capability names.
simhost::DeviceSpec PortSpec(u16 deviceId, bool msix = false) {
    simhost::DeviceSpec port;
    port.slot = "0000:03:00.0";
    port.device = deviceId;
    port.configWindow = true;
    port.model = "gigabit";
    simhost::CapabilitySpec msi;
    msi.kind = simhost::CapabilityKind::Msi;
    msi.offset = 0x50;
    port.capabilities = {msi};
    if (msix) {
        port.bars[3] = {0, 0x4000};
        simhost::CapabilitySpec table;
        table.kind = simhost::CapabilityKind::MsiX;
        table.offset = 0x70;
        table.tableSize = 10;
        table.tableBar = 3;
        table.pbaBar = 3;
        table.pbaOffset = 0x2000;
        port.capabilities.push_back(table);
    }
    return port;
}

// The whole register traffic of the inventory tool's open and release of a
// zqj port, request by request.
TEST_F(Module0Open, InventoryFlagsOpenAndReleaseRegisterSequences) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
    const OXA_UPTR window = handle->RegisterWindow;
    EXPECT_EQ(Text(Registers(window)),
              "R 0x5B58\nW 0x5B58=0x2\n"         // the family's MAC set-up: software semaphore 2, bit 1
              "R 0x5B50\nW 0x5B50=0x0\n"         // software semaphore bit 0 cleared
              "R 0x0010\n"                       // the NVM parameters: the EEPROM control register
              "R 0x0008\n"                       // bus information: the function
              "R 0x0018\nW 0x0018=0x10000000\n"  // driver loaded
              "W 0x1000=0x20\nR 0x1000\n");      // 32 KB receive share, and the packet size from it
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    std::string stop = "R 0x0400\nW 0x0400=0x0\nR 0x0100\nW 0x0100=0x0\n";  // both units off
    char line[40];
    for (u32 entry = 0; entry < 15; ++entry) {  // receive addresses 0-14 no longer valid
        snprintf(line, sizeof(line), "R 0x%04X\nW 0x%04X=0x0\n", 0x5404 + 8 * entry, 0x5404 + 8 * entry);
        stop += line;
    }
    stop +=
        "W 0x5800=0x0\n"          // wake-up off
        "W 0x00D8=0xFFFFFFFF\n";  // every interrupt masked
    const std::string text = Text(Registers(window));
    ASSERT_EQ(text.compare(0, stop.size(), stop), 0) << text;
    const std::string tail =
        "W 0x1000=0x20\nR 0x1000\n"        // the receive share again after the reset
        "R 0x0018\nW 0x0018=0x10000000\n"  // still loaded while resetting
        "R 0x0018\nW 0x0018=0x10002000\n"  // NVM reload
        "R 0x0018\nW 0x0018=0x0\n";        // the driver unloaded, last
    ASSERT_GE(text.size(), stop.size() + tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // Between them the PHY reset and the controller reset: master disable,
    // then the global reset bit.
    const std::string middle = text.substr(stop.size(), text.size() - stop.size() - tail.size());
    const size_t master = middle.find("W 0x0000=0x4\n");
    const size_t reset = middle.find("W 0x0000=0x4000004\n");
    EXPECT_NE(master, std::string::npos) << middle;
    EXPECT_NE(reset, std::string::npos) << middle;
    EXPECT_LT(master, reset) << middle;
}

// One port of each family opens and releases under both programs' flags,
// with the module's code, its queues and offload capabilities.
TEST_F(Module0Open, EveryFamilyOpensAndReleasesUnderBothFlagSets) {
    const struct {
        u16 device;
        u32 type;
        u32 txQueues;
        u32 capabilities;  // with full init
    } cases[] = {
        {0x1000, 1, 1, 0},           {0x1001, 3, 1, 0},           {0x1008, 6, 1, 0},
        {0x100E, 7, 1, 0},           {0x1079, 8, 1, 0},           {0x1076, 11, 1, 0},
        {0x1019, 13, 1, 0},          {0x105E, 20, 2, 0x2055},     {0x108B, 30, 2, 0x2055},
        {0x10D3, 31, 2, 0x12055},    {0x1096, 40, 2, 0x2055},     {0x1049, 50, 1, 0x2055},
        {0x10BD, 51, 1, 0x2055},     {0x10DE, 52, 2, 0x16055},    {0x10EF, 53, 2, 0x6055},
        {0x1502, 54, 2, 0x6055},     {0x10A7, 60, 4, 0x2055},     {0x10C9, 62, 16, 0x0809E055},
        {0x1509, 64, 8, 0x0D652055}, {0x1521, 65, 8, 0x0D652055}, {0xF0F3, 31, 2, 0x12055},
        {0x10CA, 63, 1, 0x2055},
    };
    for (const u32 flags : {OXA_INIT_BOOT_UTILITY, OXA_INIT_DIAGNOSTICS}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " flags 0x" << flags);
            simhost::DeviceSpec port = PortSpec(c.device, c.type >= 60 || c.type == 31);
            Start(std::vector<simhost::DeviceSpec>{port});
            OXA_ADAPTER_HANDLE handle = NULL;
            ASSERT_EQ(Open(flags, &handle), 0u);
            EXPECT_EQ(handle->MacType, c.type);
            EXPECT_EQ(OxaGetTxQueueCount(handle), c.txQueues);
            EXPECT_EQ(handle->OffloadCapabilities, flags == OXA_INIT_DIAGNOSTICS ? c.capabilities : 0u);
            EXPECT_LE(handle->MaxPacketSize, 4096u);
            ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
            EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/25 ").size(),
                      oxatest::TraceLines(host_, "ioctl 0x801/26 ").size())
                << "every window mapped is unmapped";
        }
    }
}

TEST_F(Module0Open, OffloadCapabilitiesAndTheirDefaultsOnlyWithFullInit) {
    const struct {
        u32 flags;
        u32 capabilities;
        u32 tso;
    } cases[] = {
        {OXA_INIT_BOOT_UTILITY, 0, 0},
        {OXA_INIT_DIAGNOSTICS, 0x2055, 560},  // checksums and segmentation, with the segment size the tests start from
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        Start(0x105E);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(c.flags, &handle), 0u);
        EXPECT_EQ(handle->OffloadCapabilities, c.capabilities);
        EXPECT_EQ(handle->TsoParams, c.tso);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    }
}

// Every ordered pair of the three register paths: what one writes the
// other reads, on a zqu port that has all three.
TEST_F(Module0Open, MemoryIoAndConfigurationPathsReachTheSameRegisters) {
    Start(std::vector<simhost::DeviceSpec>{PortSpec(0x1509)});
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    ASSERT_EQ(_OxaVaroConfigurePciCsr(handle), 0u);
    typedef OXA_STATUS (*Read)(OXA_ADAPTER_HANDLE, u32, u32*);
    typedef OXA_STATUS (*Write)(OXA_ADAPTER_HANDLE, u32, u32);
    const struct {
        const char* name;
        Read read;
        Write write;
    } paths[] = {
        {"memory", OxaVaroReadMacRegister32, OxaVaroWriteMacRegister32},
        {"io", OxaVaroReadMacRegisterIo32, OxaVaroWriteMacRegisterIo32},
        {"config", _OxaGenericReadMacRegister32Pci, _OxaGenericWriteMacRegister32Pci},
    };
    u32 value = 0x11000000u;
    for (const auto& from : paths) {
        for (const auto& to : paths) {
            SCOPED_TRACE(testing::Message() << from.name << " -> " << to.name);
            ++value;
            ASSERT_EQ(from.write(handle, 0x5418, value), 0u);  // receive address 3, low
            u32 read = 0;
            ASSERT_EQ(to.read(handle, 0x5418, &read), 0u);
            EXPECT_EQ(read, value);
        }
    }
    // The public call goes the way the I/O-mode switch chose.
    ASSERT_EQ(OxaSetIoMode(handle, 1, 0), 0u);
    simhost::ClearTrace(host_);
    u32 read = 0;
    ASSERT_EQ(OxaReadMacRegister32(handle, 0x5418, &read), 0u);
    EXPECT_EQ(read, value);
    EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/9 ").size(), 1u) << "the offset to the address port";
    EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/3 ").size(), 1u) << "the value from the data port";
    EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl 0x801/15 ").empty()) << "not through the memory window";
}

TEST_F(Module0Open, StationAddressOfEachPortFromItsReceiveAddressRegisters) {
    simhost::HostSpec setup = oxatest::HostBuilder("default").Machine(oxatest::TreeMachine()).Driver();
    MakeHost(setup);
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    const struct {
        u32 function;
        u8 mac[6];
    } cases[] = {
        {0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x56}},
        {1, {0x00, 0x11, 0x22, 0x33, 0x44, 0x57}},  // the second port: the last bit flipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, c.function), 0, 0, 0, NULL, &handle,
                                       OXA_INIT_BOOT_UTILITY),
                  0u);
        simhost::ClearTrace(host_);
        u8 mac[6] = {};
        ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
        EXPECT_EQ(std::vector<u8>(mac, mac + 6), std::vector<u8>(c.mac, c.mac + 6));
        const std::vector<RegisterAccess> reads = Registers(handle->RegisterWindow);
        EXPECT_EQ(Text(reads), "R 0x5400\nR 0x5404\n");
        EXPECT_EQ(std::vector<u8>(OXA_VARO_HW(handle)->mac.perm_addr, OXA_VARO_HW(handle)->mac.perm_addr + 6),
                  std::vector<u8>(c.mac, c.mac + 6));
        EXPECT_EQ(OxaReadAdapterMacAddress(handle, NULL), kInvalidParameter);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    }
}

TEST_F(Module0Open, InterruptMaskAndCauseRegisters) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    u32 mask = 0;
    ASSERT_EQ(OxaSetInterrupts(handle, 1), 0u);
    ASSERT_EQ(OxaReadMacRegister32(handle, 0x00D0, &mask), 0u);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    ASSERT_EQ(OxaSetInterrupts(handle, 0), 0u);
    ASSERT_EQ(OxaReadMacRegister32(handle, 0x00D0, &mask), 0u);
    EXPECT_EQ(mask, 0u) << "every cause masked";
    // A link change set through the cause-set register is seen once: the
    // cause register clears when read.
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x00C8, 0x4), 0u);
    EXPECT_TRUE(OxaHasLinkChanged(handle));
    EXPECT_FALSE(OxaHasLinkChanged(handle));
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x00C8, 0x1), 0u);
    EXPECT_FALSE(OxaHasLinkChanged(handle)) << "another cause is no link change";
}

TEST_F(Module0Open, MsixWindowOnlyWhereTheGenerationHasOne) {
    const struct {
        u16 device;
        bool window;
        u32 size;
    } cases[] = {
        {0x105E, false, 0},      // zqj: MSI only
        {0x10A7, true, 0x4000},  // zqn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        Start(std::vector<simhost::DeviceSpec>{PortSpec(c.device, c.window)});
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
        EXPECT_EQ(OxaGetMsixMemorySize(handle), c.size);
        const std::vector<std::string> maps = oxatest::TraceLines(host_, "ioctl 0x801/25 ");
        ASSERT_EQ(maps.size(), c.window ? 2u : 1u);
        u32 offset = 0;
        u8 present = 0;
        ASSERT_EQ(OxaGetMsiCapabilities(handle, &offset, &present), 0u);
        EXPECT_EQ(present, 1u);
        EXPECT_EQ(offset, 0x50u);
        u32 value = 0x5A5A5A5Au;
        u32 mask = 0;
        u64 tableBar = 0;
        u32 tableOffset = 1;
        u8 has = 0;
        if (!c.window) {
            // No table: every index is outside it.
            EXPECT_EQ(OxaWriteMsixMemory32(handle, 5, 0x12345678u), kInvalidParameter);
            EXPECT_EQ(OxaReadMsixMemory32(handle, 5, &value), kInvalidParameter);
            EXPECT_EQ(value, 0x5A5A5A5Au);
            EXPECT_EQ(OxaGetMsiXCapabilities(handle, &mask, &tableBar, &tableOffset, &offset, &has), kNotImplemented);
            EXPECT_EQ(has, 0u);
            ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
            continue;
        }
        EXPECT_NE(maps[1].find("length=16384"), std::string::npos) << maps[1];
        ASSERT_EQ(OxaReadMsixMemory32(handle, 7, &value), 0u);
        EXPECT_EQ(value, 1u) << "vector 1's control word: masked from power-on";
        EXPECT_EQ(OxaWriteMsixMemory32(handle, 5, 0x12345678u), 0u);
        EXPECT_EQ(OxaReadMsixMemory32(handle, 5, &value), 0u);
        EXPECT_EQ(value, 0x12345678u) << "vector 1, message data";
        // Past the 16 KB window nothing is written or read.
        value = 0x5A5A5A5Au;
        EXPECT_EQ(OxaWriteMsixMemory32(handle, 0x1000, 1), kInvalidParameter);
        EXPECT_EQ(OxaReadMsixMemory32(handle, 0x1000, &value), kInvalidParameter);
        EXPECT_EQ(value, 0x5A5A5A5Au);
        EXPECT_EQ(_OxaVaroReadMsixMemory32(handle, 0x1000, &value), 0u);
        EXPECT_EQ(value, 0x5A5A5A5Au) << "the module's own check";
        ASSERT_EQ(OxaGetMsiXCapabilities(handle, &mask, &tableBar, &tableOffset, &offset, &has), 0u);
        EXPECT_EQ(has, 1u);
        EXPECT_EQ(offset, 0x70u);
        EXPECT_EQ(tableOffset, 0u);
        EXPECT_EQ(mask, 0xC0000F0Fu);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/26 ").size(), 2u) << "both windows unmapped";
    }
}

TEST_F(Module0Open, LinkSettingsMediaAndPauseTimeOfACopperPort) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    EXPECT_EQ(OxaGetMediaType(handle), 0u) << "copper";
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0xEE, sizeof(settings));
    ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
    const u32 expected[7] = {28, 1, 0x2F, 0, 0xFFFF, 0xFFFF, 0};
    EXPECT_EQ(std::vector<u32>(reinterpret_cast<u32*>(&settings), reinterpret_cast<u32*>(&settings) + 7),
              std::vector<u32>(expected, expected + 7));
    u32 capabilities = 0;
    ASSERT_EQ(OxaGetLinkCapabilities(handle, &capabilities), 0u);
    EXPECT_EQ(capabilities, 0x2Fu);
    // Opened without the PHY set up: no link, no speed.
    OXA_LINK_STATE state;
    memset(&state, 0xEE, sizeof(state));
    ASSERT_EQ(OxaGetLinkState(handle, &state), 0u);
    EXPECT_EQ(state.LinkEstablished, 0u);
    EXPECT_EQ(state.LinkSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(state.MediaType, 0u);
    // The pause time read comes from the transmit timer register; the one
    // set waits in the shared code's record for the next link set-up.
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x0170, 0x680), 0u);
    u32 pause = 0;
    ASSERT_EQ(OxaGetFlowControlPauseTime(handle, &pause), 0u);
    EXPECT_EQ(pause, 0x680u);
    ASSERT_EQ(OxaSetFlowControlPauseTime(handle, 0xFFFF), 0u);
    EXPECT_EQ(OXA_VARO_HW(handle)->fc.pause_time, 0xFFFFu);
    ASSERT_EQ(OxaReadMacRegister32(handle, 0x0170, &pause), 0u);
    EXPECT_EQ(pause, 0x680u) << "nothing written until the link set-up";
    // PHY addresses 0-31.
    EXPECT_EQ(OxaSetPhyAddress(handle, 32), kInvalidParameter);
    EXPECT_EQ(OxaSetPhyAddress(handle, 7), 0u);
    EXPECT_EQ(OXA_VARO_HW(handle)->phy.addr, 7u);
    // Link modes belong to the PCI Express generations.
    u32 modes[8];
    u32 count = 0;
    EXPECT_EQ(OxaGetSupportedLinkModes(handle, modes, &count), kFeatureUnsupported);
    EXPECT_EQ(OxaSetLinkMode(handle, 3), kFeatureUnsupported);
    EXPECT_EQ(OxaGetLinkMode(handle), 2u) << "the module has none: the media's, copper";
    // A link reset asking for PHY loopback runs the loopback's script in
    // place of the link set-up; without the PHY set up nothing links.
    OXA_LINK_SETTINGS loopback = settings;
    loopback.LoopbackMode = 2;
    EXPECT_EQ(OxaResetLink(handle, &loopback, NULL), 0xC86A2008u) << "Adapter has no link";
    ASSERT_EQ(OxaGetLinkState(handle, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, 2u) << "the mode set last";
}

// The PHY of a zqj port: identified on first use, reached through the
// MDI control register, reset through the shared code.
TEST_F(Module0Open, PhyIdentifiedOnFirstUseAndReachedThroughTheMdiRegister) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    EXPECT_EQ(OxaResetPhy(handle), 0xC86A2001u) << "no PHY identified yet";
    u32 id = 0;
    ASSERT_EQ(OxaGetPhyId(handle, &id), 0u);
    EXPECT_EQ(id, 0x02A80380u);
    EXPECT_EQ(OxaGetPhyAddress(handle), 1);
    simhost::ClearTrace(host_);
    u16 value = 0;
    ASSERT_EQ(OxaReadPhyRegister16(handle, 2, &value), 0u);
    EXPECT_EQ(value, 0x02A8u) << "identifier, high word";
    const std::vector<RegisterAccess> mdic = Registers(handle->RegisterWindow);
    ASSERT_FALSE(mdic.empty());
    EXPECT_GE(FindWrite(mdic, 0x0020, 0x0C3F0000u, 0x08220000u, 0), 0) << Text(mdic) << "read, PHY 1, register 2";
    EXPECT_EQ(OxaResetPhy(handle), 0u);
}

// A link reset on a copper port: the shared code's link set-up, then the
// state read from the PHY, at once or after waiting for negotiation.
TEST_F(Module0Open, LinkResetOfACopperPortComesUpAtGigabitFullDuplex) {
    const struct {
        u32 wait;  // the settings' wait for negotiation
        OXA_STATUS reset;
        u32 established;
        u32 speed;
    } cases[] = {
        {0, 0xC86A2008u, 0, 0xFFFF},  // not negotiated yet: "Adapter has no link"
        {1, 0, 1, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        Start(0x105E);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
        OXA_LINK_SETTINGS settings;
        ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        settings.LoopbackMode = 0;
        settings.WaitForAutoNeg = c.wait;
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        EXPECT_EQ(OxaResetLink(handle, &settings, &state), c.reset);
        EXPECT_EQ(state.LinkEstablished, c.established);
        EXPECT_EQ(state.LinkSpeedDuplex, c.speed);
        EXPECT_EQ(settings.LoopbackMode, 0u) << "handed back as asked";
        // Negotiated by now either way.
        OxaDelayMilliseconds(3000);
        memset(&state, 0, sizeof(state));
        ASSERT_EQ(OxaGetLinkState(handle, &state), 0u);
        EXPECT_EQ(state.LinkEstablished, 1u);
        EXPECT_EQ(state.LinkSpeedDuplex, 0x20u);
        EXPECT_EQ(state.MediaType, 0u);
        EXPECT_EQ(state.LoopbackMode, 0u);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    }
}

TEST_F(Module0Open, LinkModesOfTheNewestGeneration) {
    Start(std::vector<simhost::DeviceSpec>{PortSpec(0x1509)});
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    u32 modes[8] = {};
    u32 count = 0;
    EXPECT_EQ(OxaGetSupportedLinkModes(handle, NULL, &count), kNotEnoughSpace);
    ASSERT_EQ(count, 4u);
    ASSERT_EQ(OxaGetSupportedLinkModes(handle, modes, &count), 0u);
    const char* const names[] = {"Copper", "SGMII", "SerDes", "1000BASE-KX"};
    for (u32 i = 0; i < count; ++i) {
        EXPECT_EQ(modes[i] & 0xFFFFu, i + 2);
        ASSERT_NE(OxaGetLinkModeString(modes[i]), nullptr);
        EXPECT_STREQ(OxaGetLinkModeString(modes[i]), names[i]);
    }
    // Each mode lands in the link-mode field of the extended control
    // register (and in the registers around it) and reads back.
    const struct {
        u32 mode;
        u32 field;  // CTRL_EXT bits 22-24
        u32 pcsSet;
        u32 pcsClear;
        u32 ctrlSet;
    } cases[] = {
        {3, 0x00800000, 0x10000, 0x40000, 0},
        {4, 0x00C00000, 0x50000, 0, 0x80},
        {5, 0x00400000, 0, 0x50000, 0xA40},
        {2, 0x00000000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(OxaSetLinkMode(handle, c.mode), 0u);
        u32 ctrlExt = 0, pcs = 0, ctrl = 0;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x0018, &ctrlExt), 0u);
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x4208, &pcs), 0u);
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x0000, &ctrl), 0u);
        EXPECT_EQ(ctrlExt & 0x01C00000u, c.field);
        EXPECT_EQ(pcs & c.pcsSet, c.pcsSet);
        EXPECT_EQ(pcs & c.pcsClear, 0u);
        EXPECT_EQ(ctrl & c.ctrlSet, c.ctrlSet);
        EXPECT_EQ(OxaGetLinkMode(handle) & 0xFFFFu, c.mode);
    }
}

TEST_F(Module0Open, CurrentQueueSelectionEnablesTheQueue) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    EXPECT_EQ(OxaSetCurrentTxQueue(handle, 2), kInvalidParameter) << "two transmit queues";
    EXPECT_EQ(OxaSetCurrentRxQueue(handle, 1), kInvalidParameter) << "one receive queue";
    ASSERT_EQ(OxaSetCurrentTxQueue(handle, 1), 0u);
    EXPECT_EQ(OxaGetCurrentTxQueue(handle), 1u);
    u32 tarc = 0;
    ASSERT_EQ(OxaReadMacRegister32(handle, 0x3940, &tarc), 0u);
    EXPECT_EQ(tarc & 0x400u, 0x400u) << "queue 1's arbitration counter enables it";
    EXPECT_TRUE(OxaIsQueueEnabled(handle, 0, 1));
    EXPECT_FALSE(OxaIsQueueEnabled(handle, 1, 0));
    // A reset goes back to queue 0.
    ASSERT_EQ(OxaResetAdapter(handle), 0u);
    EXPECT_EQ(OxaGetCurrentTxQueue(handle), 0u);
}

TEST_F(Module0Open, BrandingNamesTheFamilyWithTheSizeProtocol) {
    Start(0x105E);
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0);
    const std::string name = "Kavex Varo zqj Gigabit Adapter";
    char small[8];
    u32 size = sizeof(small);
    EXPECT_EQ(OxaGetDeviceBrandingString(&location, small, &size), kNotEnoughSpace);
    EXPECT_EQ(size, name.size());
    char buffer[64];
    size = sizeof(buffer);
    ASSERT_EQ(OxaGetDeviceBrandingString(&location, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer), name);
    // Every device of the module has its family's name.
    u32 rows = 0;
    const OXA_BRANDING_ENTRY* table = _OxaVaroAdapterLookupTable(&rows);
    ASSERT_GT(rows, 1u);
    for (u32 i = 0; i + 1 < rows; ++i) {
        PCI_DEVICE header;
        memset(&header, 0, sizeof(header));
        header.VendorId = table[i].VendorId;
        header.DeviceId = table[i].DeviceId;
        EXPECT_TRUE(OxaIsVyr1000Device(&header)) << std::hex << table[i].DeviceId;
        EXPECT_NE(std::string(table[i].Name).find("Kavex Varo "), std::string::npos);
    }
    EXPECT_EQ(std::string(table[rows - 1].Name), "Kavex Varo Gigabit Adapter");
}

TEST_F(Module0Open, EnergyEfficientEthernetSlotsByGeneration) {
    const struct {
        u16 device;
        OXA_STATUS enable;
        OXA_STATUS force;
    } cases[] = {
        {0x1509, kNotImplemented, kNotImplemented},  // zqu: no EEE slots
        {0x1521, 0, 0},                              // zqx: slots and the switch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        Start(c.device);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
        EXPECT_EQ(OxaEnableEeeSupport(handle), c.enable);
        EXPECT_EQ(OxaDisableEeeSupport(handle), c.enable);
        EXPECT_EQ(OxaForceEeeAutoNeg(handle, 1), c.force);
        if (c.force == 0) {
            u32 control = 0;
            ASSERT_EQ(OxaReadMacRegister32(handle, 0x0E30, &control), 0u);
            EXPECT_EQ(control & 0x10000000u, 0x10000000u);
            ASSERT_EQ(OxaSetUpEeeParameters(handle), 0u);
            ASSERT_EQ(OxaReadMacRegister32(handle, 0x0E34, &control), 0u);
            EXPECT_EQ(control, 0x0BC03C21u);
            EXPECT_FALSE(OxaIsTxLpiOn(handle));
            ASSERT_EQ(OxaWriteMacRegister32(handle, 0x0E30, 0x80000000u), 0u);
            EXPECT_TRUE(OxaIsTxLpiOn(handle));
        }
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    }
}

TEST_F(Module0Open, HostInterfaceCommandNeedsTheFirmware) {
    Start(0x105E);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY, &handle), 0u);
    // Without the management subsystem nothing reaches the interface.
    OXA_VARO_HW(handle)->mac.arc_subsystem_valid = 0;
    simhost::ClearTrace(host_);
    EXPECT_EQ(_OxaVaroHostInterfaceCommand(handle, 0x31), kHostInterfaceFailure);
    EXPECT_TRUE(Registers(handle->RegisterWindow).empty());
    // With it, but the controller's interface not enabled by any firmware.
    OXA_VARO_HW(handle)->mac.arc_subsystem_valid = 1;
    OXA_VARO_HW(handle)->mac.asf_firmware_present = 1;
    EXPECT_EQ(_OxaVaroHostInterfaceCommand(handle, 0x31), kHostInterfaceFailure);
    // The firmware reset: 0x40, 2 ms, 0x80, 2 ms into the control register.
    simhost::ClearTrace(host_);
    const u64 before = ClockUs();
    _OxaVaroResetFirmware(handle);
    EXPECT_EQ(Text(Registers(handle->RegisterWindow)), "W 0x8F00=0x40\nW 0x8F00=0x80\n");
    EXPECT_GE(ClockUs() - before, 4000u);
}

}  // namespace
