// A PHY hardware reset on either function of a two-port adapter: the
// shared code waits for the configuration-done bit the port's register
// block shows (bit 18 on every zqj port), so the
// reset succeeds on both ports well before the wait's 100 ms run out.
#include "access/src/oxamain.h"
#include "access/src/oxamodules.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

class SecondPortReset : public oxatest::CoreHostTest {};

TEST_F(SecondPortReset, PhyResetSucceedsOnEveryPort) {
    for (const u16 device : {0x105E}) {
        SCOPED_TRACE(device);
        simhost::HostSpec setup;
        setup.machine = oxatest::TreeMachine();
        setup.driver.loaded = true;
        for (u32 function = 0; function < 2; function++) {
            simhost::DeviceSpec port;
            port.slot = "0000:03:00." + std::to_string(function);
            port.device = device;
            port.model = "gigabit";
            port.eeprom = "eeprom.bin";
            port.eepromKind = "spi";
            port.eepromWords = 1024;
            setup.devices.push_back(port);
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        for (u32 function = 0; function < 2; function++) {
            SCOPED_TRACE(function);
            OXA_ADAPTER_HANDLE handle = NULL;
            ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, function), 0, 0, 0, NULL, &handle,
                                           OXA_INIT_DIAGNOSTICS),
                      0u);
            const u64 before = State().clockNs;
            EXPECT_EQ(OxaResetPhy(handle), 0u) << "no \"Adapter reset failed\"";
            EXPECT_LT(State().clockNs - before, 100000000u) << "the configuration-done wait ran out";
            EXPECT_EQ(OxaReleaseAdapter(handle), 0u);
        }
    }
}

}  // namespace
