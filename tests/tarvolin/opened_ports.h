// The ports a library test opens through the core with the front end's
// flags, released together so that the next case starts afresh.
#pragma once

#include "configtool/tarvolin.h"
#include "tests/support/core.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvtest {

class OpenedPorts {
protected:
    // Function `function` of the adapter at bus 1, device 0.
    OXA_ADAPTER_HANDLE Open(u32 function) {
        OXA_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, function), 0, 0, 0, nullptr, &handle,
                                       UTL_PORT_INIT_FLAGS),
                  0u);
        if (handle != nullptr) {
            opened_.push_back(handle);
        }
        return handle;
    }
    // Releases the ports opened, forgets the core's tables and driver
    // handle and turns the checksum switch back on.
    void Close() {
        for (OXA_ADAPTER_HANDLE adapter : opened_) {
            OxaReleaseAdapter(adapter);
        }
        opened_.clear();
        oxatest::ForgetCore();
        FimEnableChecksumCalculation(1);
    }
    std::vector<OXA_ADAPTER_HANDLE> opened_;
};

}  // namespace tarvtest
