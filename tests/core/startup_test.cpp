// Process start-up and exit, seen from outside: exit status, printed lines,
// what the simulated machine saw (programs run, driver state, trace).
#include "tests/support/testsupport.h"

#include <string>

using oxatest::HostTest;
using oxatest::RunProgram;
using oxatest::RunResult;
using oxatest::SimProgram;
using oxatest::TraceLines;

namespace {

simhost::HostSpec SuitableHost() {
    return oxatest::HostBuilder().Edit([](simhost::HostSpec& setup) { setup.release = "2.6.32-5-686"; });
}

using oxatest::Contains;

class StartupTest : public HostTest {
protected:
    RunResult RunApp(const std::vector<std::string>& args = {},
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
        return RunProgram(SimProgram("oxatestapp"), args, host_, env);
    }
    std::string DriverLog() { return oxatest::ReadFile(host_ + "/var/log/vkrlinux.log"); }
};

TEST_F(StartupTest, LoadsDriverMakesNodeAndUnloadsAtExit) {
    MakeHost(SuitableHost());
    const RunResult run = RunApp({"5"});
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_TRUE(Contains(run.output, "application entry")) << run.output;

    const auto programs = TraceLines(host_, "run ");
    ASSERT_EQ(programs.size(), 4u);
    EXPECT_EQ(programs[0], "run insmod /lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko");
    EXPECT_EQ(programs[1], "run mknod -m 0400 /dev/oxa c 250 0");
    EXPECT_EQ(programs[2], "run rmmod vkrlinux");
    EXPECT_EQ(programs[3], "run rm -f /dev/oxa");

    // Opened: before the load, after it and the probe for the node (one
    // line with its count: the same failure twice in a row), then the
    // connection.
    const auto opens = TraceLines(host_, "open /dev/oxa");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0], "open /dev/oxa errno=ENOENT");
    EXPECT_EQ(opens[1], "open /dev/oxa errno=ENOENT [x2]");
    EXPECT_TRUE(Contains(opens[2], "fd=")) << opens[2];

    const simhost::HostState state = State();
    EXPECT_FALSE(state.driverLoaded);
    EXPECT_FALSE(state.nodePresent);
    EXPECT_EQ(state.referenceCount, 0u);
    EXPECT_EQ(state.refusedRequests, 0u);
}

TEST_F(StartupTest, NoDriverLineInProcDevicesLeavesNodeUnmade) {
    simhost::HostSpec setup = SuitableHost();
    setup.driver.procDevicesLine = false;
    MakeHost(setup);
    const RunResult run = RunApp();
    EXPECT_EQ(run.exitCode, 8);
    EXPECT_TRUE(Contains(run.output, "Could not connect to the OXA Driver code: c86a8009")) << run.output;
    EXPECT_FALSE(Contains(run.output, "application entry"));
    EXPECT_TRUE(TraceLines(host_, "run mknod").empty());
    EXPECT_FALSE(State().nodePresent);
}

TEST_F(StartupTest, KernelLineChoosesInsmodForm) {
    struct Case {
        const char* release;
        const char* insmod;
    } cases[] = {
        {"2.4.21-4.EL", "run insmod -k -s vkrlinux"},
        {"3.4.0", "run insmod /lib/modules/3.4.0/kernel/drivers/net/vkrlinux.ko"},
        {"6.4.12-generic", "run insmod /lib/modules/6.4.12-generic/kernel/drivers/net/vkrlinux.ko"},
        {"2.6.32-5-686", "run insmod /lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko"},
    };
    for (const Case& c : cases) {
        simhost::HostSpec setup = SuitableHost();
        setup.release = c.release;
        MakeHost(setup);
        RunApp();
        const auto insmod = TraceLines(host_, "run insmod");
        ASSERT_EQ(insmod.size(), 1u) << c.release;
        EXPECT_EQ(insmod[0], c.insmod);
    }
}

TEST_F(StartupTest, LoadedDriverIsUsedWithoutLoading) {
    simhost::HostSpec setup = SuitableHost();
    setup.driver.loaded = true;
    MakeHost(setup);
    const RunResult run = RunApp();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto programs = TraceLines(host_, "run ");
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0], "run rmmod vkrlinux");
}

TEST_F(StartupTest, NonRootIsRefusedWithoutLoadAttempt) {
    simhost::HostSpec setup = SuitableHost();
    setup.uid = 1000;
    MakeHost(setup);
    const RunResult run = RunApp({}, {{"VK_DEBUG_LOG", "0x00004000"}});
    EXPECT_EQ(run.exitCode, 8);
    EXPECT_TRUE(Contains(run.output, "Insufficient security to access the OXA APIs")) << run.output;
    EXPECT_FALSE(Contains(run.output, "application entry"));
    EXPECT_TRUE(TraceLines(host_, "run ").empty());
    EXPECT_TRUE(TraceLines(host_, "open /dev/oxa").empty());
    // The debug mask was still taken from the environment.
    EXPECT_TRUE(Contains(DriverLog(), "Debug print enabled by system variable"));
}

TEST_F(StartupTest, MachineNameDecides) {
    struct Case {
        const char* machine;
        bool accepted;
    };
#if OXA_TEST_64BIT
    const Case cases[] = {{"x86_64", true}, {"i686", false}, {"ppc64le", false}, {"x86_64x", false}};
#else
    const Case cases[] = {{"i686", true},  {"ppc64le", true}, {"i386", true}, {"x86_64", false},
                          {"ia64", false}, {"ppc64", false},  {"ppc", false}, {"x86_6", true}};
#endif
    for (const Case& c : cases) {
        simhost::HostSpec setup = SuitableHost();
        setup.machine = c.machine;
        MakeHost(setup);
        const RunResult run = RunApp();
        if (c.accepted) {
            EXPECT_EQ(run.exitCode, 0) << c.machine << ": " << run.output;
        } else {
            EXPECT_EQ(run.exitCode, 8) << c.machine;
            EXPECT_TRUE(Contains(run.output, "Attempt to Load on Incorrect OS")) << c.machine;
            EXPECT_TRUE(simhost::ReadTrace(host_).empty()) << c.machine << ": nothing else runs";
        }
    }
}

TEST_F(StartupTest, DriverVersionMustMatch) {
    struct Case {
        const char* version;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"1.1.1.0", nullptr},
        {"1.1.1.0x", "Driver version do not match, please reinstall driver"},
        {"1.1.1.1", "Driver version do not match, please reinstall driver"},
        {"", "Could not get Oxa driver version , reinstall driver"},
    };
    for (const Case& c : cases) {
        simhost::HostSpec setup = SuitableHost();
        setup.driver.version = c.version;
        MakeHost(setup);
        const RunResult run = RunApp();
        if (c.message == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            continue;
        }
        EXPECT_EQ(run.exitCode, 8) << c.version;
        EXPECT_TRUE(Contains(run.output, c.message)) << c.version << ": " << run.output;
        // The refused start gave its reference back: this was the only user.
        const simhost::HostState state = State();
        EXPECT_EQ(state.referenceCount, 0u) << c.version;
        EXPECT_FALSE(state.driverLoaded) << c.version;
        EXPECT_FALSE(state.nodePresent) << c.version;
    }
}

TEST_F(StartupTest, AnotherInstanceKeepsDriverLoaded) {
    simhost::HostSpec setup = SuitableHost();
    setup.driver.loaded = true;
    setup.driver.referenceCount = 1;
    MakeHost(setup);
    const RunResult run = RunApp();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(TraceLines(host_, "run rmmod").empty());
    const simhost::HostState state = State();
    EXPECT_EQ(state.referenceCount, 1u);
    EXPECT_TRUE(state.driverLoaded);
    EXPECT_TRUE(state.nodePresent);
}

TEST_F(StartupTest, LastOfTwoProcessesUnloads) {
    MakeHost(SuitableHost());
    // The first instance runs a second one while it holds the driver.
    const RunResult run = RunApp({"0", SimProgram("oxatestapp")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto programs = TraceLines(host_, "run ");
    ASSERT_EQ(programs.size(), 5u) << run.output;
    EXPECT_EQ(programs[1], "run mknod -m 0400 /dev/oxa c 250 0");
    EXPECT_EQ(programs[2].rfind("run " + SimProgram("oxatestapp"), 0), 0u) << programs[2];
    // Only the last user unloads the module and removes the node.
    EXPECT_EQ(programs[3], "run rmmod vkrlinux");
    EXPECT_EQ(programs[4], "run rm -f /dev/oxa");
    EXPECT_FALSE(State().driverLoaded);
}

TEST_F(StartupTest, BadDescriptorErrorExplainsMajor) {
    simhost::HostSpec setup = SuitableHost();
    setup.driver.loaded = true;
    setup.driver.openErrno = 9;
    MakeHost(setup);
    const RunResult run = RunApp();
    EXPECT_EQ(run.exitCode, 8);
    EXPECT_TRUE(Contains(run.output,
                         "Error, the device /dev/oxa is not set up correctly. Perhaps the MAJOR\n"
                         "used to mknod the device is not the same as in /proc/devices"))
        << run.output;
}

TEST_F(StartupTest, DebugMaskFromEnvironment) {
    struct Case {
        const char* value;
        const char* mask;
        bool complaint;
    } cases[] = {
        {"0x00000200", "mask=0x00000200", false}, {"0X00000200", "mask=0x00000200", false},
        {"0xABCDef01", "mask=0xabcdef01", false}, {"0x200", "mask=0x00000000", true},
        {"x000000200", "mask=0x00000000", true},  {"0x0000020G", "mask=0x00000000", true},
    };
    for (const Case& c : cases) {
        MakeHost(SuitableHost());
        const RunResult run = RunApp({}, {{"VK_DEBUG_LOG", c.value}});
        EXPECT_EQ(run.exitCode, 0) << c.value << ": " << run.output;
        EXPECT_TRUE(Contains(run.output, c.mask)) << c.value << ": " << run.output;
        EXPECT_EQ(Contains(DriverLog(),
                           "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format "
                           "should be used!\n"),
                  c.complaint)
            << c.value;
    }
}

TEST_F(StartupTest, InitializationLinesReachDriverLog) {
    MakeHost(SuitableHost());
    RunApp({}, {{"VK_DEBUG_LOG", "0x00000200"}});
    EXPECT_TRUE(Contains(DriverLog(), "Trying to get driver version\n"));
}

TEST_F(StartupTest, UserMappingOnlyForExactlyOne) {
    struct Case {
        const char* value;  // nullptr: unset
        unsigned expected;
    } cases[] = {{"1", 1}, {"11", 0}, {"true", 0}, {"1 ", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        MakeHost(SuitableHost());
        std::vector<std::pair<std::string, std::string>> env;
        if (c.value != nullptr) {
            env.push_back({"MAP_USER_MODE", c.value});
        }
        const RunResult run = RunApp({}, env);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "usermap=" + std::to_string(c.expected)))
            << (c.value ? c.value : "(unset)") << ": " << run.output;
    }
}

TEST_F(StartupTest, MissingHostIsReported) {
    const RunResult run = RunProgram(SimProgram("oxatestapp"), {}, "");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "OXA_SIM_HOST")) << run.output;
}

}  // namespace
