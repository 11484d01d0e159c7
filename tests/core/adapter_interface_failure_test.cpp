// An open that cannot take the port's network interface down gives back
// what it did: the interface is brought up again and the in-use mark is
// cleared.
#include "tests/core/adapter_host.h"

#include <string>
#include <vector>

namespace {

using adaptertest::AdapterHostTest;
using adaptertest::Join;
using adaptertest::OsEvents;
using adaptertest::Slot;
using adaptertest::Words;

const OXA_STATUS kIoctlFailed = 0xC86A2017u;

class FailedInterfaceOpen : public AdapterHostTest {};

TEST_F(FailedInterfaceOpen, AnInterfaceThatCannotBeTakenDownClearsTheMarkAgain) {
    simhost::HostSpec setup = adaptertest::PortHost();
    setup.devices[0].interfaceSetFails = true;  // SIOCSIFFLAGS on eth0 (05:00.0) fails
    Start(setup);
    ADAPTER_REQUIRE_DRIVER_MODELS();
    const Words port = Slot(5, 0, 0);
    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(Open(port, OXA_INIT_DIAGNOSTICS, &handle), kIoctlFailed);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Join(OsEvents(host_)), Join({"0x804/1", "0x801/38", "0x804/2",
                                           // taking it down fails ...
                                           "SIOCGIFFLAGS eth0", "SIOCGIFFLAGS eth0", "SIOCSIFFLAGS eth0 failed",
                                           // ... so it is brought back up, and the mark is cleared
                                           "SIOCGIFFLAGS eth0", "SIOCSIFFLAGS eth0 failed", "0x804/2", "0x801/39"}));
    EXPECT_FALSE(InUse(port));
    EXPECT_EQ(InterfaceFlags("eth0"), 0x1043u);

    // Without the interface flag the port opens.
    EXPECT_EQ(Open(port, 0x80000000, &handle), 0u);
    EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
}

}  // namespace
