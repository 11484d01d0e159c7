// The host's network interfaces: sockets, driver information through the
// ethtool request, and the interface flags that requests and ifconfig change.
#include "tests/support/simdriver.h"

#include <cerrno>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using oxatest::PresetHost;
using oxatest::SimHostTest;

// Fixture whose helpers wrap the ioctl requests these tests make, so a test can compare a plain
// value or a negative errno. Flags and SetFlags go through a socket, as a driver would, while
// StateFlags reads the simulated host's own record. Checking both shows that a request changed the
// host and not just its reply. Each test first builds a host with MakeHost and then opens a socket
// on it.
class InterfaceTest : public SimHostTest {
protected:
    int Socket() {
        const int fd = OxaPlatSocket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_GE(fd, simhost::kFirstFd);
        return fd;
    }
    // SIOCGIFFLAGS: the flags, or -errno.
    int Flags(int fd, const char* name) {
        // Zeroing first leaves no stale stack bytes in the request, and snprintf cuts an overlong
        // name to fit while keeping its terminator.
        struct ifreq request;
        memset(&request, 0, sizeof(request));
        snprintf(request.ifr_name, sizeof(request.ifr_name), "%s", name);
        if (OxaPlatIoctl(fd, SIOCGIFFLAGS, &request) != 0) {
            return -errno;
        }
        // ifr_flags is a signed short, so without the cast a value with bit 15 set would come back
        // negative and look like an errno.
        return static_cast<u16>(request.ifr_flags);
    }
    int SetFlags(int fd, const char* name, int flags) {
        struct ifreq request;
        memset(&request, 0, sizeof(request));
        snprintf(request.ifr_name, sizeof(request.ifr_name), "%s", name);
        request.ifr_flags = static_cast<short>(flags);
        return OxaPlatIoctl(fd, SIOCSIFFLAGS, &request) == 0 ? 0 : -errno;
    }
    // The request carries only a pointer to info, which therefore has to outlive the ioctl call.
    // As info starts zeroed, a call that fails without filling it yields an empty string, and the
    // reason is in *error.
    std::string BusInfo(int fd, const char* name, int* error) {
        struct ethtool_drvinfo info;
        memset(&info, 0, sizeof(info));
        info.cmd = ETHTOOL_GDRVINFO;
        struct ifreq request;
        memset(&request, 0, sizeof(request));
        snprintf(request.ifr_name, sizeof(request.ifr_name), "%s", name);
        request.ifr_data = reinterpret_cast<char*>(&info);
        *error = OxaPlatIoctl(fd, SIOCETHTOOL, &request) == 0 ? 0 : errno;
        return info.bus_info;
    }
    uint32_t StateFlags(const std::string& name) {
        for (const auto& iface : State().interfaces) {
            if (iface.name == name) {
                return iface.flags;
            }
        }
        // ADD_FAILURE doesn't stop the test, so a value still has to be returned.
        ADD_FAILURE() << "no interface " << name;
        return 0;
    }
};

TEST_F(InterfaceTest, DriverInformationNamesTheSlot) {
    simhost::HostSpec setup = PresetHost("default");
    simhost::DeviceSpec other;
    other.slot = "0000:03:00.0";
    other.vendor = 0x1234;  // another maker's adapter
    other.device = 0x5678;
    other.interface = "eth2";
    other.busInfo = "N/A";
    other.bars = {};
    setup.devices.push_back(other);
    setup.devices[1].busInfo = "01:00.1";  // without the segment, as some drivers report it
    MakeHost(setup);
    const int fd = Socket();
    EXPECT_EQ(LastTrace(), "socket fd=" + std::to_string(fd));
    struct Case {
        const char* name;
        const char* busInfo;
        int error;
    } cases[] = {{"eth0", "0000:01:00.0", 0}, {"eth1", "01:00.1", 0}, {"eth2", "N/A", 0}, {"eth3", "", ENODEV}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the check below can't pass on a leftover result.
        int error = -1;
        EXPECT_EQ(BusInfo(fd, c.name, &error), c.busInfo) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(LastTrace(), "netioctl SIOCETHTOOL eth3 rc=-1 errno=ENODEV");
    EXPECT_EQ(Trace("netioctl ETHTOOL_GDRVINFO eth1")[0], "netioctl ETHTOOL_GDRVINFO eth1 bus_info=01:00.1 rc=0");
}

TEST_F(InterfaceTest, FlagsQueryCanFail) {
    simhost::HostSpec setup = PresetHost("default");
    setup.devices[0].interfaceFlagsFail = true;
    MakeHost(setup);
    const int fd = Socket();
    EXPECT_EQ(Flags(fd, "eth0"), -EOPNOTSUPP);
    EXPECT_EQ(LastTrace(), "netioctl SIOCGIFFLAGS eth0 rc=-1 errno=EOPNOTSUPP");
    // The failure belongs to one device: eth1 still answers with up, broadcast, running and
    // multicast (0x1 + 0x2 + 0x40 + 0x1000).
    EXPECT_EQ(Flags(fd, "eth1"), 0x1043);
    // The fallback still works: ifconfig changes the flags.
    EXPECT_EQ(RunArgs({"ifconfig", "eth0", "down"}), 0);
    EXPECT_EQ(StateFlags("eth0"), 0x1002u);
}

TEST_F(InterfaceTest, FlagsGoDownAndUpAndStayInTheHost) {
    simhost::HostSpec setup = PresetHost("default");
    setup.devices[1].interfaceUp = false;
    MakeHost(setup);
    const int fd = Socket();
    EXPECT_EQ(Flags(fd, "eth0"), 0x1043);
    EXPECT_EQ(Flags(fd, "eth1"), 0x1002);
    // Down as the library takes it: the flags it read, without IFF_UP.
    EXPECT_EQ(SetFlags(fd, "eth0", 0x1043 & 0xFFFE), 0);
    EXPECT_EQ(Flags(fd, "eth0"), 0x1002) << "IFF_RUNNING goes with IFF_UP";
    EXPECT_EQ(StateFlags("eth0"), 0x1002u);
    // Up: flags | IFF_UP | IFF_RUNNING.
    EXPECT_EQ(SetFlags(fd, "eth0", 0x1002 | 0x41), 0);
    EXPECT_EQ(StateFlags("eth0"), 0x1043u);
    const std::vector<std::string> expected = {
        "netioctl SIOCGIFFLAGS eth0 flags=0x1043 rc=0",
        "netioctl SIOCGIFFLAGS eth1 flags=0x1002 rc=0",
        "netioctl SIOCSIFFLAGS eth0 flags=0x1042 rc=0",
        "iface eth0 down",
        "netioctl SIOCGIFFLAGS eth0 flags=0x1002 rc=0",
        "netioctl SIOCSIFFLAGS eth0 flags=0x1043 rc=0",
        "iface eth0 up",
    };
    auto lines = Trace();
    // The descriptor number isn't part of what is compared. The trace is also taken before the
    // ifconfig runs below, which add lines of their own.
    lines.erase(lines.begin());  // socket fd=...
    EXPECT_EQ(lines, expected);

    // ifconfig changes the same flags.
    EXPECT_EQ(RunArgs({"ifconfig", "eth1", "up"}), 0);
    EXPECT_EQ(StateFlags("eth1"), 0x1043u);
    EXPECT_EQ(Trace("iface eth1"), std::vector<std::string>{"iface eth1 up"});
    EXPECT_EQ(RunArgs({"ifconfig", "eth1", "down"}), 0);
    EXPECT_EQ(StateFlags("eth1"), 0x1002u);
    // RunArgs gives a wait status, with the exit code in the second byte: exit code 1 reads as 1
    // << 8, or 256.
    EXPECT_EQ(RunArgs({"ifconfig", "eth9", "down"}), 1 << 8);
    EXPECT_EQ(RunArgs({"ifconfig", "eth1", "sideways"}), 1 << 8);

    EXPECT_EQ(Flags(fd, "eth9"), -ENODEV);
    EXPECT_EQ(SetFlags(fd, "eth9", 0x1043), -ENODEV);
    // Closing comes last because the descriptor is unusable afterwards, even for an interface that
    // exists.
    EXPECT_EQ(OxaPlatClose(fd), 0);
    EXPECT_EQ(Flags(fd, "eth0"), -EBADF);
}

TEST_F(InterfaceTest, OnlyRootChangesFlags) {
    simhost::HostSpec setup = PresetHost("default");
    setup.uid = 1000;
    MakeHost(setup);
    const int fd = Socket();
    // Reading flags needs no privilege; only the two ways of changing them are refused, and the
    // host's state stays as it was.
    EXPECT_EQ(Flags(fd, "eth0"), 0x1043);
    EXPECT_EQ(SetFlags(fd, "eth0", 0x1042), -EPERM);
    EXPECT_EQ(RunArgs({"ifconfig", "eth0", "down"}), 1 << 8);
    EXPECT_EQ(StateFlags("eth0"), 0x1043u);
}

TEST_F(InterfaceTest, SocketRefusals) {
    simhost::HostSpec setup = PresetHost("default");
    MakeHost(setup);
    // Cleared so that an errno left by an earlier call can't satisfy the check.
    errno = 0;
    EXPECT_EQ(OxaPlatSocket(AF_UNIX, SOCK_DGRAM, 0), -1);
    EXPECT_EQ(errno, EAFNOSUPPORT);
    EXPECT_EQ(OxaPlatSocket(AF_INET, SOCK_STREAM, 0), -1);
    EXPECT_EQ(errno, EPROTONOSUPPORT);
    setup.socketFails = true;
    MakeHost(setup);
    errno = 0;
    // The same arguments succeed in Socket(), so this refusal comes from socketFails alone.
    EXPECT_EQ(OxaPlatSocket(AF_INET, SOCK_DGRAM, 0), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(LastTrace(), "socket errno=EMFILE");
}

}  // namespace
