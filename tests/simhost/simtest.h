// Helpers of the simulated host's own tests: a temporary host per test,
// request blocks, and runs of the simhost tool.
#pragma once

#include "access/src/linux/library/oxaplatform.h"
#include "access/src/oxaioctl.h"
#include "simhost/hostimpl.h"
#include "simhost/simhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace simtest {

std::string MakeTempDir();
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};
// Runs build's sim/simhost with args; env entries "NAME=VALUE" are added to
// an environment without OXA_SIM_HOST.
ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
std::string ToolPath();

// The default preset as a host description: two functions 0000:01:00.0/.1, eth0 and eth1.
simhost::HostSpec TwoPortHost();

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
    int CopyIn(OXA_UPTR kernel, const void* bytes, u64 count);   // fn 51
    int CopyOut(void* bytes, OXA_UPTR kernel, u64 count);        // fn 49
    int CopyKernel(OXA_UPTR to, OXA_UPTR from, u64 count);       // fn 50
    int Fill(OXA_UPTR kernel, u8 value, u64 count);              // fn 48
    u64 Physical(OXA_UPTR kernel);                               // fn 37
    // fn 25: the mapped address, 0 when the driver answered a failure
    // (its result in *result).
    OXA_UPTR Map(u64 physical, u64 length, u32* result = nullptr);
    int Unmap(OXA_UPTR mapped, u32* result = nullptr);
    int ReadRegister(OXA_UPTR address, u32 width, u32* value);
    int WriteRegister(OXA_UPTR address, u32 width, u32 value);
    int ReadPort(u16 port, u32 width, u32* value);
    int WritePort(u16 port, u32 width, u32 value);
};

// A test with a host directory of its own, attached in-process.
class SimHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the host from setup and attaches this process to it.
    void MakeHost(const simhost::HostSpec& setup);
    // Makes the host, loads the driver, makes the node and opens it.
    int MakeHostAndOpenDriver(simhost::HostSpec setup = TwoPortHost());
    simhost::HostState State();
    // Trace lines starting with prefix.
    std::vector<std::string> Trace(const std::string& prefix = "");
    std::string LastTrace();
    int RunArgs(const std::vector<std::string>& args);
    // Makes the host with the driver loaded and gives a client of its node.
    Driver OpenDriver(simhost::HostSpec setup);
    std::string dir_;
};

}  // namespace simtest
