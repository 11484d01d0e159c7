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

// A test with a host directory of its own, attached in-process.
class SimHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the host from spec and attaches this process to it.
    void MakeHost(const simhost::HostSpec& spec);
    // Makes the host, loads the driver, makes the node and opens it.
    int MakeHostAndOpenDriver(simhost::HostSpec spec = TwoPortHost());
    simhost::HostState State();
    // Trace lines starting with prefix.
    std::vector<std::string> Trace(const std::string& prefix = "");
    std::string LastTrace();
    int RunArgs(const std::vector<std::string>& args);
    std::string dir_;
};

}  // namespace simtest
