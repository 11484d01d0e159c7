// Helpers shared by the tests: temporary simulated hosts and runs of the
// simulated programs.
#pragma once

#include "simhost/simhost.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace oxatest {

// A fresh directory under $TMPDIR (or /tmp); removed by RemoveTree.
std::string MakeTempDir(const char* tag);
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Path of a program of this tree's sim/ directory.
std::string SimProgram(const char* name);

struct RunResult {
    int exitCode = -1;   // the exit status, or -1 when the program did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs a program with OXA_SIM_HOST=host and the given extra environment
// (VK_DEBUG_LOG and MAP_USER_MODE are removed unless given), without a shell.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& host,
              const std::vector<std::pair<std::string, std::string>>& env = {});

// Lines of the host's trace that start with prefix.
std::vector<std::string> TraceLines(const std::string& host, const std::string& prefix);

// A test with its own simulated host directory.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the host from setup and attaches this process to it.
    void MakeHost(const simhost::HostSpec& setup);
    simhost::HostState State() const;
    std::string host_;
};

}  // namespace oxatest
