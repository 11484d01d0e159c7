// The core library's process state between tests. The core keeps the
// driver's descriptor, the operating-system tables (mappings, DMA blocks)
// and the adapter table for the life of a process; a test that makes a new
// host must forget what the core knew of the earlier one.
#pragma once

#include "access/src/device_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "tests/support/testsupport.h"

#include <cstring>
#include <vector>

namespace oxatest {

// The location of a function "SSSS:BB:DD.F" as the core's bus scan makes it.
inline OXA_DEVICE_LOCATION SlotLocation(const std::string& slot) {
    u32 segment = 0, bus = 0, device = 0, function = 0;
    EXPECT_TRUE(ParseSlot(slot, &segment, &bus, &device, &function)) << slot;
    return OxaLocationFromWords(OxaMakeLocationWord(segment, bus, device, function), 0, 0, 0);
}

// Drops the driver descriptor and the operating-system tables (the adapter
// table is left as it is).
void ForgetDriver();
// ForgetDriver, and empties the adapter table without releasing its adapters.
void ForgetCore();
// ForgetCore, then connects to the current host's driver.
OXA_STATUS ReconnectCore();
// Releases every adapter still in the core's table.
void ReleaseAdapters();

// The debug lines that work prints under mask (into a file of the host).
inline std::string DebugOutput(const std::string& host, u32 mask, const std::function<void()>& work) {
    const std::string path = host + "/debug-output.log";
    remove(path.c_str());
    OxaDebugPrintOpenFile(path.c_str());
    OxaEnableDebugPrint(mask);
    work();
    OxaEnableDebugPrint(0);
    OxaDebugPrintCloseFile();
    return ReadFile(path);
}

// A frame to the port's own address (destination and source), its other
// bytes numbered from seed in steps of 7.
inline std::vector<u8> OwnAddressFrame(OXA_ADAPTER_HANDLE handle, u32 length, u8 seed) {
    std::vector<u8> frame(length);
    for (u32 i = 0; i < length; ++i) {
        frame[i] = static_cast<u8>(seed + i * 7);
    }
    u8 mac[6] = {0};
    EXPECT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
    memcpy(frame.data(), mac, length < 6 ? length : 6);
    if (length >= 12) {
        memcpy(frame.data() + 6, mac, 6);
    }
    return frame;
}

// The frame waiting in receive queue 0, or empty with the status.
inline std::vector<u8> ReceivedFrame(OXA_ADAPTER_HANDLE handle, u32* flags = NULL, OXA_STATUS* status = NULL) {
    std::vector<u8> buffer(8192);
    u32 length = static_cast<u32>(buffer.size());
    u32 local = 0;
    const OXA_STATUS result = OxaReceiveDataOnQueue(handle, 0, buffer.data(), &length, flags ? flags : &local);
    if (status != NULL) {
        *status = result;
    }
    buffer.resize(result == 0 ? length : 0);
    return buffer;
}

// A test with its own host that opens ports through the core: the core
// starts from nothing, and after the test every adapter still in the table
// is released and the core forgotten.
class CoreHostTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ForgetCore();
    }
    void TearDown() override {
        ReleaseAdapters();
        ForgetCore();
        HostTest::TearDown();
    }
};

}  // namespace oxatest
