// Runs of the simulated qel (built in the 32-bit tree only) in a working
// directory of their own on a simulated host, with its configuration file
// and driver package laid there by the test.
#pragma once

#include "tests/support/testsupport.h"

#include <string>
#include <vector>

namespace qeltest {

// A configuration with one complete device block.
constexpr const char* kValidConfig =
    "CURRENT FAMILY: 14.0.1\n"
    "CONFIG VERSION: 2.3\n"
    "BEGIN DEVICE\n"
    "DEVICENAME: Kavex dual port\n"
    "VENDOR: 8086\n"
    "DEVICE: 105E\n"
    "IMAGE: boot.flb\n"
    "EEP: image.eep\n"
    "EEPID: 1234\n"
    "EEPIDOFFSET: 3E\n"
    "END\n";

class QelTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        if (!oxatest::FileExists(oxatest::SimProgram("qel"))) {
            GTEST_SKIP() << "qel is a 32-bit program: it is built in the 32-bit tree only";
        }
        MakeHost(oxatest::PresetHost("default"));
    }
    // A file of the working directory.
    std::string Work(const std::string& name) const { return work_.Path() + "/" + name; }
    void Config(const std::string& text, const std::string& name = "qel.cfg") {
        oxatest::WriteFile(Work(name), text);
    }
    // qel with these arguments; output is its standard output, errors its
    // standard error.
    oxatest::RunResult Qel(const std::vector<std::string>& args) {
        oxatest::ProgramRun run;
        run.program = "qel";
        run.args = args;
        run.host = host_;
        run.workDir = work_.Path();
        run.separateErrors = true;
        run.env = {{"TZ", "UTC"}};
        simhost::ClearTrace(host_);
        return oxatest::Run(run);
    }
    // Trace lines of the run that start with prefix.
    static std::vector<std::string> Lines(const oxatest::RunResult& r, const std::string& prefix) {
        std::vector<std::string> lines;
        for (const std::string& line : r.trace) {
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // Any request of the driver, or an attempt to reach it.
    static bool TouchedDriver(const oxatest::RunResult& r) {
        return !Lines(r, "open /dev/oxa").empty() || !Lines(r, "ioctl").empty() || !Lines(r, "run ").empty();
    }
    oxatest::TempDir work_{"qelwork"};
};

}  // namespace qeltest
