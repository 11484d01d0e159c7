// What the simulation lets a program run, and the trace's folded lines and
// its host lock when processes end or die.
#include "simhost/hostimpl.h"
#include "tests/support/simdriver.h"
#include "tests/support/testsupport.h"
#include "tests/support/tracefold.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using oxatest::MakeBlock;
using oxatest::SimHostTest;

class ProgramsTraceTest : public SimHostTest {
protected:
    int Delay(int fd, u32 microseconds) {
        auto block = MakeBlock<_OXA_REQ_DELAY>(OXA_FN_DELAY_MICROSECONDS);
        block.Payload.Microseconds = microseconds;
        return OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &block);
    }
};

TEST_F(ProgramsTraceTest, RealProgramsAreRefused) {
    MakeHost(oxatest::PresetHost("default"));
    const std::string marker = host_ + "/touched";
    const std::vector<std::vector<std::string>> cases = {
        {"/bin/true"},
        {"/usr/bin/id"},
        {"/usr/bin/touch", marker},
        {"/bin/sh", "-c", "touch " + marker},
        {"../../usr/bin/touch", marker},  // from the working directory: no simulated build of that name
        {host_ + "/oxatestapp"},          // a path outside the simulated builds
    };
    for (const auto& args : cases) {
        EXPECT_EQ(RunArgs(args), 127 << 8) << args[0];
        EXPECT_EQ(LastTrace(), "exit 127 " + args[0] + ": not a program of the simulated host");
    }
    struct stat info;
    EXPECT_NE(stat(marker.c_str(), &info), 0) << "nothing ran";
}

TEST_F(ProgramsTraceTest, SystemDirectoriesNameTheEmulatedPrograms) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    setup.driver.loaded = true;
    setup.driver.node = simhost::DriverSpec::Node::Absent;
    MakeHost(setup);
    EXPECT_EQ(RunArgs({"/bin/mknod", "-m", "0400", "/dev/oxa", "c", "250", "0"}), 0);
    EXPECT_EQ(LastTrace(), "exit 0 mknod");
    EXPECT_TRUE(State().nodePresent);
    EXPECT_EQ(RunArgs({"/sbin/rmmod", "vkrlinux"}), 0);
    EXPECT_FALSE(State().driverLoaded);
}

// "./NAME" from any working directory is the simulated build of NAME, even
// when the directory holds a real program of that name.
TEST_F(ProgramsTraceTest, OwnProgramsResolveToTheirSimulatedBuilds) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    setup.machine = OXA_TEST_64BIT ? "x86_64" : "i686";  // where the test application starts
    MakeHost(setup);
    const std::string work = host_ + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    oxatest::WriteFile(work + "/oxatestapp", "#!/bin/false\n");
    ASSERT_EQ(chmod((work + "/oxatestapp").c_str(), 0755), 0);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    const int status = RunArgs({"./oxatestapp", "3"});
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(LastTrace(), "exit 3 ./oxatestapp");
    // The child was a process of this host: its start-up is in the trace.
    EXPECT_FALSE(Trace("run insmod").empty());
    // A simulated build named where it lies runs too.
    EXPECT_EQ(RunArgs({std::string(OXA_SIM_DIR) + "/oxatestapp", "4"}), 4 << 8);
}

TEST_F(ProgramsTraceTest, RepeatedLinesOfAProcessFoldIntoOneWithTheirCount) {
    const int fd = MakeHostAndOpenDriver();
    simhost::ClearTrace(host_);
    for (int i = 0; i < 5000; i++) {
        ASSERT_EQ(Delay(fd, 10), 0);
    }
    // Read while the line still counts: as it stands.
    EXPECT_EQ(Trace(), std::vector<std::string>{"ioctl 0x801/36 us=10 rc=0 [x5000]"});
    ASSERT_EQ(Delay(fd, 10), 0);
    ASSERT_EQ(Delay(fd, 20), 0);
    ASSERT_EQ(Delay(fd, 10), 0);
    ASSERT_EQ(Delay(fd, 10), 0);
    // Another process's same line is its own.
    const pid_t child = oxatest::StartChild([&] { return Delay(fd, 10) == 0 && Delay(fd, 10) == 0 ? 0 : 1; });
    ASSERT_GE(child, 0);
    const oxatest::ChildExit exit = oxatest::WaitChild(child);
    EXPECT_TRUE(exit.exited && exit.code == 0);
    const std::vector<std::string> expected = {
        "ioctl 0x801/36 us=10 rc=0 [x5001]",
        "ioctl 0x801/36 us=20 rc=0",
        "ioctl 0x801/36 us=10 rc=0 [x2]",
        "ioctl 0x801/36 us=10 rc=0 [x2]",
    };
    EXPECT_EQ(Trace(), expected);
    // A reader writes out what was gathered; the line still counting (the
    // child's, which ended without exit) stays where it is.
    EXPECT_EQ(oxatest::ReadFile(host_ + "/trace.log"), expected[0] + "\n" + expected[1] + "\n" + expected[2] + "\n");
    EXPECT_EQ(State().clockNs, simhost::kInitialClockNs + 5000ull * 10000u + 70000u);
}

// A poll alternates a read and a delay: after kFoldAfter rounds written as
// they are, the rest of the poll is one line.
TEST_F(ProgramsTraceTest, ARepeatedGroupOfLinesFoldsAfterItsFirstRounds) {
    const int fd = MakeHostAndOpenDriver();
    simhost::ClearTrace(host_);
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(Delay(fd, 5), 0);
        ASSERT_EQ(Delay(fd, 6), 0);
    }
    ASSERT_EQ(Delay(fd, 5), 0);  // a round begun
    std::vector<std::string> expected;
    for (u32 i = 0; i < simhost::kFoldAfter; i++) {
        expected.push_back("ioctl 0x801/36 us=5 rc=0");
        expected.push_back("ioctl 0x801/36 us=6 rc=0");
    }
    expected.push_back("ioctl 0x801/36 us=5 rc=0");
    expected.push_back("ioctl 0x801/36 us=6 rc=0 [x" + std::to_string(1000 - simhost::kFoldAfter) + "/2]");
    expected.push_back("ioctl 0x801/36 us=5 rc=0");
    EXPECT_EQ(Trace(), expected) << "read while it counts";
    ASSERT_EQ(Delay(fd, 7), 0);  // the poll ends
    expected.push_back("ioctl 0x801/36 us=7 rc=0");
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(State().clockNs, simhost::kInitialClockNs + 1000ull * 11000u + 12000u);
}

// A poll of many lines a round (a status read by hand: clock, data and
// delay lines, one of them repeated) folds whatever its length, after
// fewer rounds the longer it is; unfolded, the trace is what came.
TEST_F(ProgramsTraceTest, ALongPollFoldsWholeAndUnfoldsToItsLines) {
    const int fd = MakeHostAndOpenDriver();
    simhost::ClearTrace(host_);
    const std::vector<u32> round = {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 12 lines as written
    std::vector<std::string> came;
    for (int i = 0; i < 500; i++) {
        for (u32 us : round) {
            ASSERT_EQ(Delay(fd, us), 0);
            came.push_back("ioctl 0x801/36 us=" + std::to_string(us) + " rc=0");
        }
    }
    ASSERT_EQ(Delay(fd, 99), 0);
    came.push_back("ioctl 0x801/36 us=99 rc=0");
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(trace.size(), 12u * simhost::FoldAfterRounds(12) + 12u + 1u);
    EXPECT_EQ(trace[trace.size() - 2],
              "ioctl 0x801/36 us=12 rc=0 [x" + std::to_string(500 - simhost::FoldAfterRounds(12)) + "/12]");
    EXPECT_EQ(oxatest::Unfolded(trace), came);
}

// A trace already past 2 GiB is written on, by a 32-bit process too (the
// file is sparse: nothing of its first 2 GiB is written or read).
TEST_F(ProgramsTraceTest, ATracePastTwoGigabytesGoesOn) {
    const int fd = MakeHostAndOpenDriver();
    simhost::ClearTrace(host_);
    const std::string path = host_ + "/trace.log";
    const long long large = (1ll << 31) + 16;
    ASSERT_EQ(truncate64(path.c_str(), large), 0);
    ASSERT_EQ(Delay(fd, 3), 0);
    simhost::FlushTrace();
    const std::string line = "ioctl 0x801/36 us=3 rc=0\n";
    struct stat64 info;
    ASSERT_EQ(stat64(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, large + static_cast<long long>(line.size()));
    const int trace = open(path.c_str(), O_RDONLY | O_LARGEFILE);
    ASSERT_GE(trace, 0);
    char tail[64] = {};
    EXPECT_EQ(pread64(trace, tail, line.size(), large), static_cast<ssize_t>(line.size()));
    close(trace);
    EXPECT_EQ(std::string(tail), line);
    simhost::ClearTrace(host_);
}

// A process killed while it holds the host lock leaves it to the others, and
// the lines it made stay in the trace.
TEST_F(ProgramsTraceTest, AProcessKilledHoldingTheLockLosesNothingOfTheHost) {
    const int fd = MakeHostAndOpenDriver();
    simhost::ClearTrace(host_);
    const pid_t child = oxatest::StartChild([&] {
        Delay(fd, 7);
        simhost::HostLock lock;
        lock.State().clockNs += 1000;  // in the middle of a change
        raise(SIGKILL);
        return 1;
    });
    ASSERT_GE(child, 0);
    const oxatest::ChildExit exit = oxatest::WaitChild(child);
    EXPECT_TRUE(!exit.exited && exit.signal == SIGKILL) << exit.code;
    ASSERT_EQ(Delay(fd, 3), 0) << "the lock was taken over";
    const std::vector<std::string> expected = {"ioctl 0x801/36 us=7 rc=0", "ioctl 0x801/36 us=3 rc=0"};
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(State().clockNs, simhost::kInitialClockNs + 7000u + 1000u + 3000u);
}

// A killed holder not yet reaped holds nothing either.
TEST_F(ProgramsTraceTest, AnUnreapedDeadHolderGivesUpTheLock) {
    const int fd = MakeHostAndOpenDriver();
    const pid_t child = oxatest::StartChild([] {
        simhost::HostLock lock;
        raise(SIGKILL);
        return 1;
    });
    ASSERT_GE(child, 0);
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(Delay(fd, 1), 0);
    oxatest::WaitChild(child);
}

}  // namespace
