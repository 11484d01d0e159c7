// An operating-system open that fails part-way gives back what it did: the
// in-use mark it set is cleared, so that the port can be opened once the
// cause is gone.
//
// The fault comes from the simulated host's driver: a refused region
// request.
#include "tests/core/adapter_host.h"

#include <string>
#include <vector>

namespace {

using adaptertest::AdapterHostTest;
using adaptertest::Join;
using adaptertest::OsEvents;
using adaptertest::Slot;
using adaptertest::Words;

// The driver refuses the function's region request with this result.
void RefuseRegions(simhost::DeviceSpec& device, uint32_t result) {
    device.regionsResult = result;
}

class FailedOpen : public AdapterHostTest {};

TEST_F(FailedOpen, ARefusedRegionRequestClearsTheMarkAgain) {
    simhost::HostSpec setup = adaptertest::PortHost();
    RefuseRegions(setup.devices[1], 16);  // 05:00.1, no interface
    Start(setup);
    ADAPTER_REQUIRE_DRIVER_MODELS();
    const Words port = Slot(5, 0, 1);
    for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt);
        simhost::ClearTrace(host_);
        OXA_ADAPTER_HANDLE handle = NULL;
        // Not "Adapter is already in use" the second time: the first left no mark.
        EXPECT_EQ(Open(port, OXA_INIT_DIAGNOSTICS, &handle), 16u);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(Join(OsEvents(host_)), Join({"0x804/1", "0x801/38", "0x804/2", "0x804/3", "0x804/2", "0x801/39"}));
        EXPECT_FALSE(InUse(port));
        EXPECT_EQ(testmodule::record.initCalls, 0u);
    }
    for (OXA_ADAPTER_HANDLE entry : Global_OxaAdapters) {
        EXPECT_EQ(entry, nullptr);
    }
}

}  // namespace
