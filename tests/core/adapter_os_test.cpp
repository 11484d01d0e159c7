// The operating-system side of adapters on a simulated host: finding a
// port's network interface by its bus information, taking interfaces down
// and up through their flags (or with ifconfig), and what an open does to
// a port's interface and what its release gives back.
#include "tests/core/adapter_host.h"

#include "access/src/oxacodes.h"

#include <linux/ethtool.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace {

using adaptertest::AdapterHostTest;
using adaptertest::Device;
using adaptertest::Join;
using adaptertest::OsEvents;
using adaptertest::Slot;
using adaptertest::Words;

const OXA_STATUS kInvalidPciSlot = 0xC86A4002u;

TEST(AsciiToHex, DigitsOfEitherCaseUpToEight) {
    const struct {
        const char* text;
        u64 value;
    } cases[] = {
        {NULL, 0},
        {"", 0},
        {"0", 0},
        {"1f", 0x1F},
        {"1F", 0x1F},
        {"0000", 0},
        {"a5", 0xA5},
        {"12345678", 0x12345678},
        {"123456789", 0x12345678},
        {"x1", 1},  // a character that is no digit counts as 0
        {"N/A", 0xA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_OxaLinuxAsciiToHex(c.text), c.value) << (c.text ? c.text : "NULL");
    }
}

// Each row: what an interface reports as its bus information, the port
// looked for, and whether the interface is that port's.
struct BusInfoCase {
    const char* busInfo;
    const char* portSlot;  // the function the interface belongs to in the host
    Words search;
    bool matches;
};

class InterfaceMatch : public AdapterHostTest {};

TEST_F(InterfaceMatch, OnlyPciAddressesNameAPort) {
    const BusInfoCase cases[] = {
        {"", "0000:03:00.1", Slot(3, 0, 1), true},         // the slot itself, with segment
        {"03:00.1", "0000:03:00.1", Slot(3, 0, 1), true},  // without segment
        {"0000:0A:1F.7", "0000:0a:1f.7", Slot(0xA, 0x1F, 7), true},
        {"0001:09:00.0", "0000:09:00.0", Slot(9, 0, 0), false},  // another segment
        {"0001:09:00.0", "0000:09:00.0", Slot(9, 0, 0, 1), true},
        {"03:00.1", "0000:03:00.1", Slot(3, 0, 0), false},  // another function
        // Not PCI addresses: before, "N/A" read as bus 0A, device 0.
        {"N/A", "0000:04:00.0", Slot(0xA, 0, 0), false},
        {"0a:00.0", "0000:04:00.0", Slot(0xA, 0, 0), true},
        {"usb-0000:00:1d.0-1", "0000:04:00.0", Slot(0, 0x1D, 0), false},
        {"3:0.1", "0000:03:00.1", Slot(3, 0, 1), false},
        {"0000:03:00.1 ", "0000:03:00.1", Slot(3, 0, 1), false},
        {"0000:03:20.1", "0000:03:00.1", Slot(3, 0, 1), false},  // no device 0x20
        {"0000:03:00.8", "0000:03:00.1", Slot(3, 0, 1), false},  // no function 8
        {"0000+03:00.1", "0000:03:00.1", Slot(3, 0, 1), false},
    };
    for (const BusInfoCase& c : cases) {
        SCOPED_TRACE(std::string("bus info \"") + c.busInfo + "\"");
        simhost::HostSpec setup = adaptertest::PortHost();
        setup.devices = {Device(c.portSlot, "eth4")};
        setup.devices[0].busInfo = c.busInfo;
        Start(setup);
        char name[16] = "garbage";
        const OXA_STATUS status =
            _OxaScanDevicesForMatchingLocation(c.search.w[0], c.search.w[1], c.search.w[2], c.search.w[3], name);
        if (c.matches) {
            EXPECT_EQ(status, 0u);
            EXPECT_STREQ(name, "eth4");
        } else {
            EXPECT_EQ(status, kInvalidPciSlot);
            EXPECT_STREQ(name, "");
        }
        // Every candidate name was asked on one socket, which was closed.
        EXPECT_EQ(oxatest::TraceLines(host_, "socket fd=").size(), 1u);
        EXPECT_EQ(oxatest::TraceLines(host_, "close fd=").size(), 1u);
        EXPECT_EQ(adaptertest::ScanCount(host_), c.matches ? 5u : 128u);
    }
}

TEST_F(InterfaceMatch, ParsedFieldsOfTheTwoForms) {
    simhost::HostSpec setup = adaptertest::PortHost();
    setup.devices = {Device("0000:03:00.1", "eth0"), Device("0000:0b:1e.6", "eth1")};
    setup.devices[1].busInfo = "0b:1e.6";
    Start(setup);
    const int socket = OxaPlatSocket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(socket, 0);
    OXA_DEVICE_LOCATION found;
    memset(&found, 0, sizeof(found));
    found.Segment = 0x77;
    EXPECT_EQ(_OxaGetDeviceFromName("eth0", socket, &found), 0u);
    EXPECT_EQ(found.Bus, 3u);
    EXPECT_EQ(OXA_LOCATION_DEVICE(found), 0u);
    EXPECT_EQ(OXA_LOCATION_FUNCTION(found), 1u);
    EXPECT_EQ(found.Segment, 0u);
    // Without a segment the segment byte is left as it was.
    found.Segment = 0x77;
    EXPECT_EQ(_OxaGetDeviceFromName("eth1", socket, &found), 0u);
    EXPECT_EQ(found.Bus, 0xBu);
    EXPECT_EQ(OXA_LOCATION_DEVICE(found), 0x1Eu);
    EXPECT_EQ(OXA_LOCATION_FUNCTION(found), 6u);
    EXPECT_EQ(found.Segment, 0x77u);
    EXPECT_EQ(_OxaGetDeviceFromName("eth7", socket, &found), kInvalidPciSlot);
    OxaPlatClose(socket);
}

TEST_F(InterfaceMatch, NoSocketNoInterface) {
    simhost::HostSpec setup = adaptertest::PortHost();
    setup.socketFails = true;
    Start(setup);
    char name[16] = "garbage";
    const Words port = Slot(5, 0, 0);
    EXPECT_EQ(_OxaScanDevicesForMatchingLocation(port.w[0], 0, 0, 0, name), kInvalidPciSlot);
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(_OxaIsLinuxDriverUp("eth0"));
    EXPECT_EQ(_OxaDownLinuxDriver("eth0"), 0u);
    EXPECT_EQ(_OxaUpLinuxDriver("eth0"), 0u);
    EXPECT_TRUE(oxatest::TraceLines(host_, "netioctl").empty());
    EXPECT_TRUE(oxatest::TraceLines(host_, "run").empty());
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1043u);
}

class InterfaceFlagsTest : public AdapterHostTest {};

TEST_F(InterfaceFlagsTest, DownAndUpThroughTheFlags) {
    Start();
    EXPECT_TRUE(_OxaIsLinuxDriverUp("eth0"));
    EXPECT_FALSE(_OxaIsLinuxDriverUp("eth2"));
    EXPECT_EQ(_OxaDownLinuxDriver("eth0"), 0u);
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1002u);  // the system drops IFF_RUNNING with IFF_UP
    EXPECT_FALSE(_OxaIsLinuxDriverUp("eth0"));
    EXPECT_EQ(_OxaUpLinuxDriver("eth2"), 0u);
    EXPECT_EQ(InterfaceFlags("eth2"), 0x1043u);
    EXPECT_EQ(Join(OsEvents(host_)),
              "SIOCGIFFLAGS eth0\n"
              "SIOCGIFFLAGS eth2\n"
              "SIOCGIFFLAGS eth0\n"
              "SIOCSIFFLAGS eth0 flags=0x1042\n"
              "iface eth0 down\n"
              "SIOCGIFFLAGS eth0\n"
              "SIOCGIFFLAGS eth2\n"
              "SIOCSIFFLAGS eth2 flags=0x1043\n"
              "iface eth2 up\n");
}

TEST_F(InterfaceFlagsTest, FlagsThatCannotBeReadFallBackToIfconfig) {
    Start();
    // An interface the system does not know: its flags cannot be read, so
    // it counts as up and is switched with ifconfig (which fails, but
    // started: only a program that cannot start is a failure).
    EXPECT_TRUE(_OxaIsLinuxDriverUp("eth9"));
    EXPECT_EQ(_OxaDownLinuxDriver("eth9"), 0u);
    EXPECT_EQ(_OxaUpLinuxDriver("eth9"), 0u);
    EXPECT_EQ(Join(OsEvents(host_)),
              "SIOCGIFFLAGS eth9 failed\n"
              "SIOCGIFFLAGS eth9 failed\n"
              "run ifconfig eth9 down\n"
              "SIOCGIFFLAGS eth9 failed\n"
              "run ifconfig eth9 up\n");
}

// The interface of a port is taken down by the unload and brought back by
// the reload, each through the adapter's OS context.
class PortDriver : public AdapterHostTest {
protected:
    void SetUp() override {
        AdapterHostTest::SetUp();
        memset(&adapter_, 0, sizeof(adapter_));
        memset(&context_, 0, sizeof(context_));
        adapter_.OsContext = &context_;
    }
    void At(u32 bus, u32 device, u32 function) {
        const Words words = Slot(bus, device, function);
        adapter_.Location = OxaLocationFromWords(words.w[0], words.w[1], words.w[2], words.w[3]);
    }
    OXA_ADAPTER_STRUCTURE adapter_;
    _OXA_OS_ADAPTER_CONTEXT context_;
};

TEST_F(PortDriver, AnInterfaceThatWasUpIsTakenDownAndBroughtBack) {
    Start();
    At(5, 0, 0);
    EXPECT_EQ(_OxaUnloadDeviceDriverOs(&adapter_), 0u);
    EXPECT_EQ(context_.InterfaceDown, 1u);
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1002u);
    EXPECT_EQ(Join(OsEvents(host_)),
              "SIOCGIFFLAGS eth0\n"
              "SIOCGIFFLAGS eth0\n"
              "SIOCSIFFLAGS eth0 flags=0x1042\n"
              "iface eth0 down\n");
    simhost::ClearTrace(host_);

    // Up, down and up again.
    EXPECT_EQ(_OxaReloadDeviceDriverOs(&adapter_), 0u);
    EXPECT_EQ(context_.InterfaceDown, 0u);
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1043u);
    EXPECT_EQ(Join(OsEvents(host_)),
              "SIOCGIFFLAGS eth0\n"
              "SIOCSIFFLAGS eth0 flags=0x1043\n"
              "iface eth0 up\n"
              "SIOCGIFFLAGS eth0\n"
              "SIOCSIFFLAGS eth0 flags=0x1042\n"
              "iface eth0 down\n"
              "SIOCGIFFLAGS eth0\n"
              "SIOCSIFFLAGS eth0 flags=0x1043\n"
              "iface eth0 up\n");
    simhost::ClearTrace(host_);

    // Nothing left to bring back.
    EXPECT_EQ(_OxaReloadDeviceDriverOs(&adapter_), 1u);
    EXPECT_EQ(Join(OsEvents(host_)), "");
    EXPECT_EQ(_OxaReloadDeviceDriverOs(NULL), 1u);
}

TEST_F(PortDriver, AnInterfaceAlreadyDownOrMissingIsLeftAlone) {
    Start();
    At(5, 1, 0);  // eth2, down
    EXPECT_EQ(_OxaUnloadDeviceDriverOs(&adapter_), 0u);
    EXPECT_EQ(context_.InterfaceDown, 0u);
    EXPECT_EQ(_OxaReloadDeviceDriverOs(&adapter_), 1u);
    EXPECT_EQ(InterfaceFlags("eth2"), 0x1002u);
    EXPECT_EQ(Join(OsEvents(host_)), "SIOCGIFFLAGS eth2\n");

    At(5, 0, 1);  // no interface
    simhost::ClearTrace(host_);
    EXPECT_EQ(_OxaUnloadDeviceDriverOs(&adapter_), 0u);
    EXPECT_EQ(context_.InterfaceDown, 0u);
    EXPECT_EQ(Join(OsEvents(host_)), "");
    EXPECT_EQ(adaptertest::ScanCount(host_), 128u);
}

TEST_F(PortDriver, InterruptFlagNeedsAKernelContext) {
    Start();
    EXPECT_EQ(_OxaHasInterruptOccurredOs(NULL), 0u);
    adapter_.OsContext = NULL;
    EXPECT_EQ(_OxaHasInterruptOccurredOs(&adapter_), 0u);
    EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl").empty());
}

TEST_F(PortDriver, IscsiBootTableNeedsPhysicalMemory) {
    simhost::HostSpec setup = adaptertest::PortHost();
    setup.devmemOpenErrno = 13;
    Start(setup);
    At(5, 0, 0);
    EXPECT_FALSE(_LinuxOxaIsAdapterIscsiBoot(&adapter_.Location));
    EXPECT_EQ(oxatest::TraceLines(host_, "open /dev/mem errno=").size(), 1u);
    EXPECT_FALSE(_LinuxOxaIsAdapterIscsiBoot(NULL));
}

}  // namespace
