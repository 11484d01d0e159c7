// The base of the module 0 tests that open ports through the core on a
// simulated host: after each test every adapter still in the core's table
// is released, and the core's tables and driver handle are forgotten so
// the next test starts from nothing.
#pragma once

#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "tests/support/testsupport.h"

namespace gbtest {

class Module0HostTest : public oxatest::HostTest {
protected:
    void TearDown() override {
        for (OXA_ADAPTER_HANDLE& adapter : Global_OxaAdapters) {
            if (adapter != NULL) {
                OxaReleaseAdapter(adapter);
            }
        }
        ForgetCore();
    }
    // Forgets the core's tables and driver handle of an earlier host and
    // connects to this host's driver.
    OXA_STATUS Reconnect() {
        Global_OxaDeviceFileDescriptor = -1;
        _OxaClearOsTables();
        _OxaClearAdapterTable();
        return OxaConnectToDriver();
    }
    // Clears the core's tables, drops the driver handle and removes the host.
    void ForgetCore() {
        _OxaClearAdapterTable();
        Global_OxaDeviceFileDescriptor = -1;
        _OxaClearOsTables();
        HostTest::TearDown();
    }
};

}  // namespace gbtest
