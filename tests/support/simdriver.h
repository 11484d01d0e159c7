// The simulated driver as a test reaches it: request blocks, a client of
// /dev/oxa that sends each request the way the library does, and a test
// with a host whose driver this process has open.
#pragma once

#include "access/src/linux/library/oxaplatform.h"
#include "access/src/oxaioctl.h"
#include "simhost/hostimpl.h"
#include "simhost/simhost.h"
#include "tests/support/testsupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace oxatest {

// A zeroed request block for a payload, with its function and InputSize.
template <typename PAYLOAD>
_OXA_IOCTL_BLOCK<PAYLOAD> MakeBlock(u32 function) {
    _OXA_IOCTL_BLOCK<PAYLOAD> block;
    memset(&block, 0, sizeof(block));
    block.Header.FunctionId = function;
    block.Header.InputSize = OxaIoctlInputSize<PAYLOAD>();
    return block;
}

// The location of a slot "SSSS:BB:DD.F" as requests carry it.
_OXA_DEVICE_LOCATION LocationOf(const std::string& slot);

// The driver's requests as a test sends them, on an open /dev/oxa
// descriptor. Each returns ioctl's value (0, or -1 with errno).
struct Driver {
    int fd = -1;

    // 0x802
    int ReadConfig(const std::string& slot, u32 dword, u32* value, u32* result = nullptr);
    int WriteConfig(const std::string& slot, u32 dword, u32 value, u32* result = nullptr);
    int WriteConfigMasked(const std::string& slot, u32 dword, u8 enables, u32 value, u32* result = nullptr);
    int ReadConfigByte(const std::string& slot, u32 offset, u8* value, u32* result = nullptr);
    int WriteConfigByte(const std::string& slot, u32 offset, u8 value, u32* result = nullptr);
    u32 Config(const std::string& slot, u32 dword);  // the value, 0xDEADDEAD when the request failed
    // 0x801
    OXA_UPTR Allocate(u64 size, u32 alignment, u64* physical = nullptr);
    int Free(OXA_UPTR kernel);
    int CopyIn(OXA_UPTR kernel, const void* bytes, u64 count);  // fn 51
    int CopyOut(void* bytes, OXA_UPTR kernel, u64 count);       // fn 49
    int CopyKernel(OXA_UPTR to, OXA_UPTR from, u64 count);      // fn 50
    int Fill(OXA_UPTR kernel, u8 value, u64 count);             // fn 48
    u64 Physical(OXA_UPTR kernel);                              // fn 37
    // fn 25: the mapped address, 0 when the driver answered a failure
    // (its result in *result).
    OXA_UPTR Map(u64 physical, u64 length, u32* result = nullptr);
    int Unmap(OXA_UPTR mapped, u32* result = nullptr);
    int ReadRegister(OXA_UPTR address, u32 width, u32* value);
    int WriteRegister(OXA_UPTR address, u32 width, u32 value);
    int ReadPort(u16 port, u32 width, u32* value);
    int WritePort(u16 port, u32 width, u32 value);
};

// A test with a host of its own whose driver this process reaches.
class SimHostTest : public HostTest {
protected:
    void TearDown() override;
    // Makes the host, loads the driver, makes the node and opens it.
    int MakeHostAndOpenDriver(simhost::HostSpec setup = PresetHost("default"));
    // Runs a command of the simulated machine (OxaPlatRun): its wait status.
    int RunArgs(const std::vector<std::string>& args);
    // Makes the host with the driver loaded and gives a client of its node.
    Driver OpenDriver(simhost::HostSpec setup);
};

}  // namespace oxatest
