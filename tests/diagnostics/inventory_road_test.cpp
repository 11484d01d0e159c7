// The inventory tool's road through the diagnostics library, run as its
// own process (diagwalk) on this tree's preset: the list without opening,
// each port opened for full initialisation, described and released.
#include "tests/diagnostics/diag_host.h"

namespace {

class InventoryRoad : public oxatest::HostTest {};

TEST_F(InventoryRoad, WalksBothPortsAndLeavesTheHostAsItWas) {
    MakeHost(diagtest::PortHost());
    const oxatest::RunResult run = oxatest::RunProgram("diagwalk", {}, host_);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const char* const expected[] = {
        "list: 0x00000000 count=2\n",
        "node 0: handle=closed\n",
        "open 0: 0x00000000 Success\n",
        "at 0000:01:00.0 mac=00-11-22-33-44-56 device=105e handle=open\n",
        "release 0: 0\n",
        "node 1: handle=closed\n",
        "at 0000:01:00.1 mac=00-11-22-33-44-57 device=105e handle=open\n",
        "release 1: 0\n",
        "freed: head=NULL\n",
    };
    for (const char* line : expected) {
        EXPECT_TRUE(oxatest::Contains(run.output, line)) << line << run.output;
    }
    const simhost::HostState state = State();
    EXPECT_TRUE(state.marks.empty());
    EXPECT_EQ(state.mappings, 0u);
    for (const simhost::InterfaceState& iface : state.interfaces) {
        EXPECT_NE(iface.flags & 0x1u, 0u) << iface.name << " is up again";
    }
    // Each port went down for its opening and up at its release, one after
    // the other.
    const std::vector<std::string> changes = Trace("iface ");
    ASSERT_GE(changes.size(), 4u);
    size_t firstEth1 = changes.size();
    for (size_t i = 0; i < changes.size(); i++) {
        if (oxatest::Contains(changes[i], "eth1") && firstEth1 == changes.size()) {
            firstEth1 = i;
        }
        if (firstEth1 != changes.size()) {
            EXPECT_TRUE(oxatest::Contains(changes[i], "eth1")) << "port 0 was released before port 1 opened";
        }
    }
    ASSERT_GT(firstEth1, 0u);
    EXPECT_EQ(changes[0], "iface eth0 down");
    EXPECT_EQ(changes[firstEth1 - 1], "iface eth0 up");
    EXPECT_EQ(changes.back(), "iface eth1 up");
}

TEST_F(InventoryRoad, APortAnotherProgramHoldsFailsInUse) {
    MakeHost(oxatest::HostBuilder(diagtest::TreePreset())
                 .Driver()
                 .EditDevice(0, [](simhost::DeviceSpec& device) { device.inUse = true; })
                 .Setup());
    const oxatest::RunResult run = oxatest::RunProgram("diagwalk", {}, host_);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(oxatest::Contains(run.output, "open 0: 0xc86a201a Adapter is already in use\n")) << run.output;
    EXPECT_TRUE(oxatest::Contains(run.output, "at 0000:01:00.0 mac=00-00-00-00-00-00 device=105e handle=closed\n"))
        << "described and closed: " << run.output;
    EXPECT_TRUE(oxatest::Contains(run.output, "release 1: 0\n")) << run.output;
}

}  // namespace
