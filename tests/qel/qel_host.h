// Runs of the simulated qel (built in the 32-bit tree only) in a working
// directory of their own on a simulated host, with its configuration file
// and driver package laid there by the test.
#pragma once

#include "tests/support/testsupport.h"

#include <set>
#include <string>
#include <sys/stat.h>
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
    void Config(const std::string& text, const std::string& name = "qel.cfg") { oxatest::WriteFile(Work(name), text); }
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
    // A copy of this tree's simulated tarvolin32 as ./tarvolin32 of the
    // working directory, with this mode.
    void PutTarvolin(mode_t mode = 0755) {
        const std::string copy = Work("tarvolin32");
        oxatest::WriteBytes(copy, oxatest::ReadBytes(oxatest::SimProgram("tarvolin32")));
        chmod(copy.c_str(), mode);
    }
    // The runs of ./tarvolin32 in the trace, without "run ".
    static std::vector<std::string> ToolRuns(const oxatest::RunResult& r) {
        std::vector<std::string> runs;
        for (const std::string& line : Lines(r, "run ./tarvolin32")) {
            runs.push_back(line.substr(4));
        }
        return runs;
    }
    // The slots whose in-use mark was held when each tool run started, and
    // those still held after the run (the trace's 0x804/2 lines).
    static std::vector<std::set<std::string>> MarksAtRuns(const oxatest::RunResult& r, std::set<std::string>* after) {
        std::vector<std::set<std::string>> atRuns;
        std::set<std::string> held;
        for (const std::string& line : r.trace) {
            if (line.rfind("ioctl 0x804/2 ", 0) == 0 && oxatest::Contains(line, " result=1")) {
                const std::string slot = line.substr(14, line.find(' ', 14) - 14);
                if (oxatest::Contains(line, " mark=1")) {
                    held.insert(slot);
                } else {
                    held.erase(slot);
                }
            } else if (line.rfind("run ./tarvolin32", 0) == 0) {
                atRuns.push_back(held);
            }
        }
        if (after != nullptr) {
            *after = held;
        }
        return atRuns;
    }
    // The report is valid against its schema (qeli or qelx).
    static void ExpectValid(const std::string& file, const char* schema) {
        std::string message;
        EXPECT_TRUE(
            oxatest::XmlValid(file, oxatest::SourcePath(std::string("inventory/schemas/") + schema + ".xsd"), &message))
            << message << oxatest::ReadFile(file);
    }
    oxatest::TempDir work_{"qelwork"};
};

}  // namespace qeltest
