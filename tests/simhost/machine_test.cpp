// The simulated machine around the driver: identity, programs run, the
// device node and its open errors, /proc/devices, the driver log, and the
// state that several processes share.
#include "tests/support/simdriver.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using oxatest::MakeBlock;
using oxatest::PresetHost;
using oxatest::SimHostTest;

// Trace lines starting with prefix, a folded line counted as the lines it
// stands for: "LINE [xN]" N times, and "LINE [xN/K]" with the K - 1 lines
// before it (the group once more) N times each.
size_t Requests(const std::vector<std::string>& lines, const std::string& prefix) {
    // A line that is not folded keeps times at 1 and group at 0, so it counts once and the inner
    // loop is skipped. The lines passed in must be the whole trace in order, because a group fold
    // refers to the lines directly before it; a list already filtered by prefix would make it
    // reach the wrong ones.
    size_t count = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& line = lines[i];
        unsigned long times = 1, group = 0;
        // The search runs from the end, so a " [x" earlier in the line is not mistaken for the
        // fold mark, and the closing bracket must be the last character.
        const size_t fold = line.rfind(" [x");
        if (fold != std::string::npos && line.back() == ']') {
            char* end = nullptr;
            // The three characters skipped are the space, the bracket and the x. strtoul stops at
            // whatever follows the number: a slash means that a group size comes next, a closing
            // bracket means that the line folds alone.
            times = strtoul(line.c_str() + fold + 3, &end, 10);
            group = *end == '/' ? strtoul(end + 1, nullptr, 10) : 0;
        }
        count += line.rfind(prefix, 0) == 0 ? times : 0;
        // The earlier lines of the group were already counted once in their own turn, so each adds
        // only times - 1 here. For "A" followed by "B [x5/2]", A counts 1 on its own line and 4
        // more at B, which makes 5, and B counts 5. The test k <= i keeps the walk from running
        // off the front of the list.
        for (size_t k = 1; k < group && k <= i; k++) {
            count += lines[i - k].rfind(prefix, 0) == 0 ? times - 1 : 0;
        }
    }
    return count;
}

class MachineTest : public SimHostTest {
protected:
    // Returns the whole text of the simulated file. If the open fails, the expectation records it
    // and the result is an empty string, so the caller's own checks still run without touching a
    // null stream.
    std::string ProcDevices() {
        FILE* file = OxaPlatOpenSystemFile("/proc/devices", "r");
        EXPECT_NE(file, nullptr);
        std::string text;
        // A line longer than the buffer would arrive in several pieces, which the appending joins
        // again, so the size limits nothing in the result.
        char line[320];
        while (file != nullptr && fgets(line, sizeof(line), file) != nullptr) {
            text += line;
        }
        if (file != nullptr) {
            fclose(file);
        }
        return text;
    }
    // The errno of opening /dev/oxa, or 0 (closing the descriptor again).
    int OpenErrno() {
        // Cleared first so that an error left by an earlier call cannot be taken for this open's.
        errno = 0;
        const int fd = OxaPlatOpen("/dev/oxa", O_RDONLY);
        if (fd >= 0) {
            // The simulation numbers its descriptors from kFirstFd upward. A lower number would
            // mean that the open had reached the real machine.
            EXPECT_GE(fd, simhost::kFirstFd);
            EXPECT_EQ(OxaPlatClose(fd), 0);
            return 0;
        }
        return errno;
    }
};

// The first host's values differ from those of the default preset, so each check shows that the
// host's setting was used and not a built-in answer.
TEST_F(MachineTest, IdentityComesFromTheHost) {
    simhost::HostSpec setup = PresetHost("default");
    setup.machine = "ppc64le";
    setup.release = "3.4.0";
    setup.uid = 1000;
    setup.pageSize = 8192;
    setup.cpus = 12;
    MakeHost(setup);
    char machine[65], release[65];
    ASSERT_EQ(OxaPlatUname(machine, sizeof(machine), release, sizeof(release)), 0);
    EXPECT_STREQ(machine, "ppc64le");
    EXPECT_STREQ(release, "3.4.0");
    EXPECT_EQ(OxaPlatGetRealUid(), 1000u);
    EXPECT_EQ(OxaPlatPageSize(), 8192);
    EXPECT_EQ(OxaPlatConfiguredCpuCount(), 12);
    // Asking who the machine is leaves no trace.
    EXPECT_TRUE(Trace().empty());

    // A second host in the same process must answer with its own values. A page size, processor
    // count or user id remembered from the first host would fail here.
    MakeHost(PresetHost("default"));
    EXPECT_EQ(OxaPlatPageSize(), 4096);
    EXPECT_EQ(OxaPlatConfiguredCpuCount(), 4);
    EXPECT_EQ(OxaPlatGetRealUid(), 0u);
}

// One sequence of programs, as a start-up, a second instance and an
// administrator would run them, with what each leaves behind.
TEST_F(MachineTest, ProgramsChangeOnlyTheHost) {
    MakeHost(PresetHost("default"));
    const std::string insmod = "/lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko";
    // The steps build on one another: each row starts from the module and node that the rows
    // before it left, so moving or removing a row changes what the later ones must expect. For
    // example, the second insmod fails only because the one before it succeeded.
    struct Step {
        std::vector<std::string> argv;
        int exitCode;
        bool loaded;
        bool node;
        // ENOENT while there is no node, ENXIO while the node has no loaded driver behind it, and
        // 0 once both match. The node made with major 251 gives ENXIO even with the module loaded,
        // because the driver answers on major 250.
        int openErrno;  // of /dev/oxa afterwards
        // A null pointer leaves the wording of the exit line unchecked in that row; the exit code
        // and the state are still compared.
        const char* exitLine;
    } steps[] = {
        {{"rmmod", "vkrlinux"}, 1, false, false, ENOENT, "exit 1 rmmod: vkrlinux is not loaded"},
        {{"insmod", "-k", "-s", "vkrlinux"}, 1, false, false, ENOENT, "exit 1 insmod: cannot find module vkrlinux"},
        {{"insmod", "/lib/modules/2.6.32-4-686/kernel/drivers/net/vkrlinux.ko"}, 1, false, false, ENOENT, nullptr},
        {{"insmod", insmod}, 0, true, false, ENOENT, "exit 0 insmod"},
        {{"insmod", insmod}, 1, true, false, ENOENT, "exit 1 insmod: vkrlinux is already loaded"},
        {{"mknod", "-m", "0400", "/dev/oxa", "c", "251", "0"}, 0, true, true, ENXIO, "exit 0 mknod"},
        {{"mknod", "/dev/oxa", "c", "250", "0"}, 1, true, true, ENXIO, "exit 1 mknod: /dev/oxa: File exists"},
        {{"rm", "-f", "/dev/oxa"}, 0, true, false, ENOENT, "exit 0 rm"},
        {{"rm", "/dev/oxa"}, 1, true, false, ENOENT, nullptr},
        {{"rm", "-f", "/dev/oxa"}, 0, true, false, ENOENT, nullptr},
        {{"mknod", "/dev/sda", "b", "8", "0"}, 1, true, false, ENOENT, nullptr},
        {{"mknod", "/dev/oxa", "c", "250", "0"}, 0, true, true, 0, nullptr},
        {{"rm", "-rf", "/etc"}, 1, true, true, 0, "exit 1 rm: the simulation removes nothing but /dev/oxa, not /etc"},
        {{"rmmod", "vkrlinux"}, 0, false, true, ENXIO, "exit 0 rmmod"},
        {{"reboot"}, 0, false, true, ENXIO, "exit 0 reboot"},
        {{"clear"}, 0, false, true, ENXIO, "exit 0 clear"},
    };
    for (const Step& step : steps) {
        std::string line = "run";
        for (const auto& a : step.argv) {
            line += " " + a;
        }
        const int status = RunArgs(step.argv);
        EXPECT_TRUE(WIFEXITED(status)) << line;
        EXPECT_EQ(WEXITSTATUS(status), step.exitCode) << line;
        // The trace is read before OpenErrno runs, because that open adds lines of its own and the
        // program's run and exit lines would no longer be the last two.
        const auto lines = Trace();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], line);
        if (step.exitLine != nullptr) {
            EXPECT_EQ(lines.back(), step.exitLine) << line;
        }
        const simhost::HostState state = State();
        EXPECT_EQ(state.driverLoaded, step.loaded) << line;
        EXPECT_EQ(state.nodePresent, step.node) << line;
        EXPECT_EQ(OpenErrno(), step.openErrno) << line;
    }
    // The node made with mode 0400 was removed halfway through, so this is the one from the later
    // mknod without -m. It outlives rmmod, which takes the module away and leaves the node. With a
    // umask of 022, 0666 becomes 0644.
    EXPECT_EQ(State().nodeMode, 0644u) << "mknod without -m: 0666 less the umask";
}

TEST_F(MachineTest, UnknownProgramsAreNotFound) {
    MakeHost(PresetHost("default"));
    // RunArgs returns a wait status, which holds the exit code in its second byte, hence the shift
    // by 8. The code 127 is what shells use for a command that was not found.
    EXPECT_EQ(RunArgs({"depmod", "-a"}), 127 << 8);
    EXPECT_EQ(LastTrace(), "exit 127 depmod: not a program of the simulated host");
    // With no argument list there is nothing to run, so the answer is -1 and not a wait status.
    EXPECT_EQ(OxaPlatRun(nullptr), -1);
    // This name has a path, so it is not looked up among the simulated programs, yet a file that
    // does not exist ends with the same 127 as an unknown name.
    EXPECT_EQ(RunArgs({"/nonexistent/tarvolin32", "-quiet"}), 127 << 8);
}

TEST_F(MachineTest, ModuleLoadKnobsAndForms) {
    // The bare module name with -k -s loads on the 2.4 release and fails on 3.4.0, while the full
    // path works on both 2.4 and 2.6. The last two rows use a path that would load, so the failure
    // can come only from the knob in one and from the ordinary user in the other.
    struct Case {
        const char* release;
        std::vector<std::string> argv;
        bool insmodFails;
        unsigned uid;
        int exitCode;
    } cases[] = {
        {"2.4.21-4.EL", {"insmod", "-k", "-s", "vkrlinux"}, false, 0, 0},
        {"2.4.21-4.EL", {"insmod", "-f", "-k", "-s", "vkrlinux"}, false, 0, 0},
        {"2.4.21-4.EL", {"insmod", "/lib/modules/2.4.21-4.EL/kernel/drivers/net/vkrlinux.ko"}, false, 0, 0},
        {"3.4.0", {"insmod", "-k", "-s", "vkrlinux"}, false, 0, 1},
        {"2.6.32-5-686", {"insmod", "/lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko"}, true, 0, 1},
        {"2.6.32-5-686", {"insmod", "/lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko"}, false, 1000, 1},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps a module loaded by one row from turning the next row into
        // an "already loaded" failure.
        simhost::HostSpec setup = PresetHost("default");
        setup.release = c.release;
        setup.uid = c.uid;
        setup.driver.insmodFails = c.insmodFails;
        MakeHost(setup);
        EXPECT_EQ(RunArgs(c.argv), c.exitCode << 8) << c.release << " " << c.argv[1];
        // Success and a loaded module must go together: a failed insmod leaves the driver
        // unloaded.
        EXPECT_EQ(State().driverLoaded, c.exitCode == 0) << c.release << " " << c.argv[1];
    }
}

// rpm -i installs a package file that is there (the module is on the
// machine anyway); modprobe loads the module as insmod of its path does.
TEST_F(MachineTest, PackageInstallAndModprobe) {
    // The package is a file on the real file system, outside the host directory, so it survives
    // each MakeHost in the loop below.
    oxatest::TempDir work("pkg");
    const std::string package = work.Path() + "/vkr-1.rpm";
    oxatest::WriteFile(package, "package\n");
    // A missing file and a directory are both refused as packages, and so is -U. A modprobe of a
    // module that is already loaded exits 0, where insmod in the same situation exits 1. The
    // insmodFails knob and the ordinary user stop modprobe as they stop insmod.
    struct Case {
        std::vector<std::string> argv;
        bool insmodFails;
        bool loaded;
        unsigned uid;
        int exitCode;
        // Kept apart from the exit code because the two do not always agree: a successful rpm -i
        // exits 0 and still leaves the module unloaded.
        bool loadedAfter;
    } cases[] = {
        {{"rpm", "-i", package}, false, false, 0, 0, false},
        {{"rpm", "-i", work.Path() + "/missing.rpm"}, false, false, 0, 1, false},
        {{"rpm", "-i", work.Path()}, false, false, 0, 1, false},
        {{"rpm", "-i", package}, false, false, 1000, 1, false},
        {{"rpm", "-U", package}, false, false, 0, 1, false},
        {{"modprobe", "vkrlinux"}, false, false, 0, 0, true},
        {{"modprobe", "--allow-unsupported", "vkrlinux"}, false, false, 0, 0, true},
        {{"modprobe", "vkrlinux"}, true, false, 0, 1, false},
        {{"modprobe", "vkrlinux"}, false, true, 0, 0, true},
        {{"modprobe", "e1000"}, false, false, 0, 1, false},
        {{"modprobe", "vkrlinux"}, false, false, 1000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.argv[1] + " uid " + std::to_string(c.uid));
        simhost::HostSpec setup = PresetHost("default");
        setup.uid = c.uid;
        setup.driver.insmodFails = c.insmodFails;
        setup.driver.loaded = c.loaded;
        MakeHost(setup);
        EXPECT_EQ(RunArgs(c.argv), c.exitCode << 8);
        EXPECT_EQ(State().driverLoaded, c.loadedAfter);
        // Calling rfind with position 0 tests only the start of the line. A failing program puts
        // its message after its name, so the rest is left open.
        EXPECT_EQ(LastTrace().rfind("exit " + std::to_string(c.exitCode) + " " + c.argv[0], 0), 0u) << LastTrace();
    }
    // The form that discards the output runs and traces the same way.
    MakeHost(PresetHost("default"));
    // The platform call takes a plain argument array, which ends at the null pointer.
    const char* const argv[] = {"modprobe", "vkrlinux", nullptr};
    EXPECT_EQ(OxaPlatRunDiscardingOutput(argv), 0);
    EXPECT_EQ(Trace("run modprobe vkrlinux").size(), 1u);
    EXPECT_TRUE(State().driverLoaded);
}

// A simulated build run with its output discarded writes nothing to the
// caller's streams; run plainly it does.
TEST_F(MachineTest, SimulatedBuildWithOutputDiscarded) {
    // One host serves both rounds of the loop, so that the last check can find both exits in a
    // single trace.
    MakeHost(PresetHost("default"));
    for (bool discard : {false, true}) {
        SCOPED_TRACE(discard);
        oxatest::TempDir io("discard");
        const std::string errors = io.Path() + "/errors";
        // The run happens in a child whose error stream goes to a file, since the test is about
        // what reaches the caller's own streams. The file is new in each round, so the first
        // round's message cannot be seen in the second.
        const pid_t child = oxatest::StartChild(
            [&] {
                simhost::AttachProcess(host_);
                const char* const argv[] = {"./simhost", "bogus", nullptr};
                const int status = discard ? OxaPlatRunDiscardingOutput(argv) : OxaPlatRun(argv);
                // The exit code 2 of the inner program is handed on as the child's own code. A run
                // that failed to start or was killed gives 99, which cannot be confused with the
                // expected 2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
            },
            errors);
        const oxatest::ChildExit end = oxatest::WaitChild(child);
        EXPECT_EQ(end.code, 2);
        // The message must be there exactly when the output was not discarded, so both directions
        // are tested by the one comparison.
        EXPECT_EQ(oxatest::Contains(oxatest::ReadFile(errors), "unknown command bogus"), !discard);
    }
    EXPECT_EQ(Trace("exit 2 ./simhost").size(), 2u);
}

// /etc/SuSE-release holds the host's text, read-only; without it the
// machine has no such file.
TEST_F(MachineTest, ReleaseFile) {
    simhost::HostSpec setup = PresetHost("default");
    MakeHost(setup);
    errno = 0;
    EXPECT_EQ(OxaPlatOpenSystemFile("/etc/SuSE-release", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    setup.suseRelease = "SUSE Linux Enterprise Server 11 (i586)\nVERSION = 11\n";
    MakeHost(setup);
    FILE* file = OxaPlatOpenSystemFile("/etc/SuSE-release", "r");
    ASSERT_NE(file, nullptr);
    char text[128] = {};
    // One byte less than the buffer is read, and the buffer starts zeroed, so the text stays
    // terminated. The 52 bytes of the sample text fit well within the 127 allowed.
    EXPECT_EQ(fread(text, 1, sizeof(text) - 1, file), setup.suseRelease.size());
    fclose(file);
    EXPECT_EQ(std::string(text), setup.suseRelease);
    EXPECT_EQ(OxaPlatOpenSystemFile("/etc/SuSE-release", "w"), nullptr);
    EXPECT_EQ(errno, EACCES);
    // Two lines, for the read and the refused write on the second host. The failed open on the
    // first host is not among them.
    EXPECT_EQ(Trace("fopen /etc/SuSE-release").size(), 2u);
}

TEST_F(MachineTest, ProcDevicesListsTheDriverWhileLoaded) {
    simhost::HostSpec setup = PresetHost("default");
    MakeHost(setup);
    // The leading space ties the search to the column after the major number, as in "250 oxa".
    EXPECT_EQ(ProcDevices().find(" oxa"), std::string::npos);
    ASSERT_EQ(RunArgs({"insmod", "/lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko"}), 0);
    const std::string text = ProcDevices();
    EXPECT_EQ(text.rfind("Character devices:\n  1 mem\n", 0), 0u) << text;
    // The neighbours are part of the expected text, so this checks the position as well: 250
    // stands between 189 and 254, in numeric order.
    EXPECT_NE(text.find("\n189 usb_device\n250 oxa\n254 rtc\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" oxa"), text.find("250 oxa") + 3) << "one line names the driver";
    ASSERT_EQ(RunArgs({"rmmod", "vkrlinux"}), 0);
    EXPECT_EQ(ProcDevices().find(" oxa"), std::string::npos);

    setup.driver.loaded = true;
    setup.driver.major = 61;
    setup.driver.procDevicesName = "oxa2";
    MakeHost(setup);
    // A major of two digits is padded to the width of three and sorted between 29 and 128. The
    // name shown comes from the host's setting, not from the node's name.
    EXPECT_NE(ProcDevices().find("\n 29 fb\n 61 oxa2\n128 ptm\n"), std::string::npos) << ProcDevices();
    // The driver stays loaded here; only its line is suppressed. The search below drops the
    // leading space and so would find the name anywhere in the text.
    setup.driver.procDevicesLine = false;
    MakeHost(setup);
    EXPECT_EQ(ProcDevices().find("oxa"), std::string::npos);
    // Only reading is possible.
    errno = 0;
    EXPECT_EQ(OxaPlatOpenSystemFile("/proc/devices", "w"), nullptr);
    EXPECT_EQ(errno, EACCES);
}

TEST_F(MachineTest, DriverNodeOpenErrors) {
    using Node = simhost::DriverSpec::Node;
    struct Case {
        const char* what;
        bool loaded;
        // With Auto the node follows the module: it is there when the driver is loaded and missing
        // when it is not. Present and Absent break that link, which is how the stale and the
        // removed node are made.
        Node node;
        uint32_t nodeMajor;
        int openErrno;  // the knob
        uint32_t uid;
        int expected;
    } cases[] = {
        {"loaded with its node", true, Node::Auto, 0, 0, 0, 0},
        {"no node", false, Node::Auto, 0, 0, 0, ENOENT},
        {"loaded, node removed", true, Node::Absent, 0, 0, 0, ENOENT},
        {"stale node, no module", false, Node::Present, 0, 0, 0, ENXIO},
        {"node of another major", true, Node::Present, 251, 0, 0, ENXIO},
        {"the knob forces EBADF", true, Node::Auto, 0, EBADF, 0, EBADF},
        {"root's node, another user", true, Node::Auto, 0, 0, 1000, EACCES},
    };
    for (const Case& c : cases) {
        simhost::HostSpec setup = PresetHost("default");
        setup.uid = c.uid;
        setup.driver.loaded = c.loaded;
        setup.driver.node = c.node;
        setup.driver.nodeMajor = c.nodeMajor;
        setup.driver.openErrno = c.openErrno;
        MakeHost(setup);
        EXPECT_EQ(OpenErrno(), c.expected) << c.what;
        // Only a failed open is the last thing in the trace. After a successful one OpenErrno also
        // closes the descriptor, and the close line comes last.
        if (c.expected != 0) {
            EXPECT_EQ(LastTrace(), "open /dev/oxa errno=" + simhost::ErrnoName(c.expected)) << c.what;
        }
    }
}

TEST_F(MachineTest, DescriptorsAreTheSimulationsOwn) {
    simhost::HostSpec setup = PresetHost("default");
    setup.driver.loaded = true;
    MakeHost(setup);
    const int first = OxaPlatOpen("/dev/oxa", O_RDONLY);
    const int second = OxaPlatOpen("/dev/oxa", O_RDONLY);
    // Numbers are given out in order from kFirstFd, so the second open, made while the first is
    // still in use, gets the next one.
    EXPECT_EQ(first, simhost::kFirstFd);
    EXPECT_EQ(second, simhost::kFirstFd + 1);
    EXPECT_EQ(LastTrace(), "open /dev/oxa fd=" + std::to_string(second));
    EXPECT_EQ(OxaPlatClose(first), 0);
    EXPECT_EQ(LastTrace(), "close fd=" + std::to_string(first));
    errno = 0;
    EXPECT_EQ(OxaPlatClose(first), -1);
    EXPECT_EQ(errno, EBADF);
    // A real descriptor of the process is never the simulation's to close.
    const int real = dup(2);
    ASSERT_GE(real, 0);
    EXPECT_EQ(OxaPlatClose(real), -1);
    EXPECT_EQ(errno, EBADF);
    // F_GETFD fails on a closed descriptor, so this shows that the refused close did not reach the
    // real one.
    EXPECT_NE(fcntl(real, F_GETFD), -1) << "still open";
    close(real);
    errno = 0;
    EXPECT_EQ(OxaPlatOpen("/dev/sda", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OxaPlatClose(second), 0);
}

TEST_F(MachineTest, DevMemOpensForRootUnlessTheKnobSaysOtherwise) {
    struct Case {
        uint32_t uid;
        // Zero leaves the outcome to the user id: root gets in and user 1000 gets EACCES. Any
        // other value is the error that even root sees.
        int knob;
        int expected;
    } cases[] = {{0, 0, 0}, {0, EACCES, EACCES}, {0, ENOMEM, ENOMEM}, {1000, 0, EACCES}};
    for (const Case& c : cases) {
        simhost::HostSpec setup = PresetHost("default");
        setup.uid = c.uid;
        setup.devmemOpenErrno = c.knob;
        MakeHost(setup);
        errno = 0;
        const int fd = OxaPlatOpen("/dev/mem", O_RDWR);
        if (c.expected == 0) {
            EXPECT_GE(fd, simhost::kFirstFd);
            // Where nothing is mapped, reads float high.
            EXPECT_EQ(OxaPlatMmioRead(0x1000, 4), 0xFFFFFFFFu);
            // The value is cut to the width asked for, so two bytes of ones read as 0xFFFF and not
            // as 0xFFFFFFFF.
            EXPECT_EQ(OxaPlatMmioRead(0x1000, 2), 0xFFFFu);
            EXPECT_EQ(OxaPlatClose(fd), 0);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.expected);
        }
    }
}

TEST_F(MachineTest, DriverLogLivesInTheHostForItsOwnerOnly) {
    MakeHost(PresetHost("default"));
    FILE* log = OxaPlatOpenSystemFile("/var/log/vkrlinux.log", "a");
    ASSERT_NE(log, nullptr);
    fputs("first line\n", log);
    fclose(log);
    log = OxaPlatOpenSystemFile("/var/log/vkrlinux.log", "a");
    ASSERT_NE(log, nullptr);
    fputs("second line\n", log);
    fclose(log);
    // The absolute path is placed under the host directory, so the real machine's /var/log is not
    // written. The file is read here directly, without the platform calls, to see what they left
    // on disk.
    const std::string path = host_ + "/var/log/vkrlinux.log";
    EXPECT_EQ(oxatest::ReadFile(path), "first line\nsecond line\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The two opens in a row are one line with their count.
    EXPECT_EQ(LastTrace(), "fopen /var/log/vkrlinux.log mode=a [x2]");
    // Remaking the host starts a fresh log.
    MakeHost(PresetHost("default"));
    EXPECT_FALSE(stat(path.c_str(), &info) == 0);
    errno = 0;
    EXPECT_EQ(OxaPlatOpenSystemFile("/etc/passwd", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(LastTrace(), "fopen /etc/passwd mode=r errno=ENOENT");
}

// The user count and the module's state are the host's, not a process's.
TEST_F(MachineTest, ProcessesShareTheDriver) {
    MakeHost(PresetHost("default"));
    ASSERT_EQ(RunArgs({"insmod", "/lib/modules/2.6.32-5-686/kernel/drivers/net/vkrlinux.ko"}), 0);
    // Loading the module does not make the node, so it has to be made here before a child can open
    // the device.
    ASSERT_EQ(RunArgs({"mknod", "-m", "0400", "/dev/oxa", "c", "250", "0"}), 0);
    constexpr int kChildren = 6;
    constexpr int kRounds = 1000;
    pid_t children[kChildren];
    for (int i = 0; i < kChildren; i++) {
        // Each child is a user that stays, and also comes and goes.
        children[i] = oxatest::StartChild([] {
            const int fd = OxaPlatOpen("/dev/oxa", O_RDONLY);
            int failures = fd < 0 ? 1 : 0;
            // Each request that fails adds one, and the sum becomes the child's exit code, so the
            // parent learns of a failure without sharing memory with the child.
            auto send = [&](u32 fn) {
                auto block = MakeBlock<_OXA_REQ_REFERENCE_COUNT>(fn);
                failures += OxaPlatIoctl(fd, OXA_IOCTL_DRIVER, &block) != 0;
            };
            // This reference is never given back, not even when the child exits, and it is what
            // remains after the balanced rounds. Six children therefore leave a count of 6; an
            // update lost between processes would show as another number.
            send(OXA_FN_INCREMENT_REFERENCE_COUNT);
            for (int round = 0; round < kRounds; round++) {
                send(OXA_FN_INCREMENT_REFERENCE_COUNT);
                send(OXA_FN_DECREMENT_REFERENCE_COUNT);
            }
            return failures;
        });
        ASSERT_GE(children[i], 0);
    }
    for (pid_t child : children) {
        const oxatest::ChildExit end = oxatest::WaitChild(child);
        ASSERT_TRUE(end.waited);
        EXPECT_TRUE(end.exited && end.code == 0);
    }
    EXPECT_EQ(State().referenceCount, static_cast<uint32_t>(kChildren));
    // Increments only: each child sends one that stays and 1000 that are undone, which makes 6 *
    // 1001 = 6006. Repeated requests are folded in the trace, so Requests has to unfold them;
    // counting lines would give far fewer.
    EXPECT_EQ(Requests(Trace(), "ioctl 0x804/6"), static_cast<size_t>(kChildren * (kRounds + 1)));
    // This process sees the children's users through its own descriptor.
    const int fd = OxaPlatOpen("/dev/oxa", O_RDONLY);
    auto count = MakeBlock<_OXA_REQ_REFERENCE_COUNT>(OXA_FN_GET_REFERENCE_COUNT);
    ASSERT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_DRIVER, &count), 0);
    EXPECT_EQ(count.Payload.Value, static_cast<u32>(kChildren));
    // And the tool, another program, sees the same.
    const oxatest::RunResult show = oxatest::RunTool({"show", host_});
    EXPECT_EQ(show.exitCode, 0);
    // The number of users is written out in this text, so a change of kChildren needs a change
    // here too.
    EXPECT_NE(show.output.find("driver vkrlinux: loaded, major 250, version \"1.1.1.0\", users 6\n"), std::string::npos)
        << show.output;
    EXPECT_NE(show.output.find("node /dev/oxa: present, major 250, minor 0, mode 0400\n"), std::string::npos)
        << show.output;
    // Unloading forgets the users.
    ASSERT_EQ(RunArgs({"rmmod", "vkrlinux"}), 0);
    EXPECT_EQ(State().referenceCount, 0u);
}

// A program named by a path runs for real, on the same host, even when this
// process found its host without OXA_SIM_HOST.
TEST_F(MachineTest, ProgramsWithAPathRunOnTheSameHost) {
    MakeHost(PresetHost("default"));
    // Only this process's own attachment now knows the host. The child can find it only if the run
    // puts the variable back into the child's environment.
    unsetenv("OXA_SIM_HOST");
    const std::string tool = oxatest::SimProgram("simhost");
    const int status = RunArgs({tool, "show"});
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child found the host through OXA_SIM_HOST";
    const auto lines = Trace();
    // Just the run and its exit: the tool's show command reads the host without adding to its
    // trace.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "run " + tool + " show");
    EXPECT_EQ(lines[1], "exit 0 " + tool);
}

TEST_F(MachineTest, SimulatedProgramWithoutHostStops) {
    struct Case {
        const char* host;  // nullptr: unset
        const char* message;
    } cases[] = {
        {nullptr, "OXA_SIM_HOST is not set: a simulated program needs a simulated host directory\n"},
        {"", "OXA_SIM_HOST is not set: a simulated program needs a simulated host directory\n"},
        {"/nonexistent/host",
         "OXA_SIM_HOST=/nonexistent/host is not a usable simulated host: cannot read "
         "/nonexistent/host/host.json"},
    };
    for (const Case& c : cases) {
        const std::string errPath = host_ + "/stderr";
        const pid_t child = oxatest::StartChild(
            [&c] {
                // The forked child starts with the parent's attachment to a host. It must drop
                // that first, or the lookup through the environment, which is what this test is
                // about, would not happen.
                simhost::DetachProcess();
                if (c.host == nullptr) {
                    unsetenv("OXA_SIM_HOST");
                } else {
                    setenv("OXA_SIM_HOST", c.host, 1);
                }
                // Any platform call would do here: the first one looks for the host and has to end
                // the process with code 70. Reaching the return below gives 0 and fails the check
                // on the exit code.
                OxaPlatGetRealUid();
                return 0;
            },
            errPath);
        ASSERT_GE(child, 0);
        const oxatest::ChildExit end = oxatest::WaitChild(child);
        ASSERT_TRUE(end.waited);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.code, 70) << (c.host ? c.host : "(unset)");
        const std::string err = oxatest::ReadFile(errPath);
        // Compared as a prefix, because the message for an unusable directory may go on after the
        // file name.
        EXPECT_EQ(err.find(c.message), 0u) << err;
    }
}

}  // namespace
