// qel's command line, end to end: usage, version, options read by their
// second character, names after -c, -l, -x and -y, the MAC filter, and the
// operating-system check.
#include "tests/qel/qel_host.h"

namespace {

using oxatest::Contains;
using qeltest::QelTest;

constexpr const char* kUsageLine = "Usage: qel [OPTIONS]\n";
constexpr const char* kBannerLine = "Kavex(R) Mordaxe\n";
// On standard error when a run goes past its configuration to the driver
// set-up (no package in the working directory).
constexpr const char* kReached = "Glob: failure!\n";

class QelCommandLineTest : public QelTest {};

TEST_F(QelCommandLineTest, RunsAsTheArgumentsSay) {
    Config(qeltest::kValidConfig);
    const std::string longName(512, 'a');
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* output;  // on standard output ("" for nothing asked)
        const char* errors;  // on standard error
    } cases[] = {
        {{}, 0, kUsageLine, ""},
        {{"-?"}, 0, kBannerLine, ""},
        {{"-h"}, 0, kUsageLine, ""},
        {{"-i", "-u"}, 1, kUsageLine, "Error: Specify only one of -i and -u\n"},
        {{"x"}, 1, kBannerLine, "Invalid parameter: x\n"},
        {{"-q"}, 1, kUsageLine, "Invalid option: -q\n"},
        // Only the second character counts, in either case.
        {{"-install"}, 0, "", kReached},
        {{"-i", "/U"}, 1, kUsageLine, "Error: Specify only one of -i and -u\n"},
        {{"-c", "-i"}, 1, kUsageLine, "-c requires file name\n"},
        {{"-c"}, 1, kUsageLine, "-c requires file name\n"},
        {{"-i", "-m", "0011223344aa"}, 0, "", kReached},
        {{"-i", "-m", "0011223344a"}, 1, kUsageLine, "invalid MAC address for -m\n"},
        {{"-i", "-m", "00112233445G"}, 1, kUsageLine, "invalid MAC address for -m\n"},
        {{"-i", "-m"}, 1, kUsageLine, "-m requires MAC address\n"},
        // A name longer than its setting is refused, not cut.
        {{"-i", "-c", longName}, 1, kUsageLine, ""},
        {{"-i", "-y", longName}, 1, kUsageLine, ""},
        // -n shows the banner; -x and -y without a name keep the run going.
        {{"-n", "-i"}, 0, kBannerLine, kReached},
        {{"-i", "-x", "-y"}, 0, "<QRMInventory lang=\"en\">\n", kReached},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += a.substr(0, 20) + " ";
        }
        SCOPED_TRACE(shown);
        const oxatest::RunResult r = Qel(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output << r.errors;
        EXPECT_TRUE(Contains(r.output, c.output)) << r.output;
        EXPECT_TRUE(Contains(r.errors, c.errors)) << r.errors;
        if (std::string(c.errors) != kReached) {
            EXPECT_FALSE(Contains(r.errors, kReached));
            EXPECT_FALSE(TouchedDriver(r));
        }
    }
    const oxatest::RunResult tooLong = Qel({"-i", "-c", longName});
    EXPECT_TRUE(Contains(tooLong.errors, "Invalid parameter: " + longName + "\n"));
}

// -v prints the version alone and nothing else runs: no configuration is
// needed and the driver is never asked.
TEST_F(QelCommandLineTest, VersionAlone) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"}, {"-v", "-i"}, {"-V", "-u", "-n"}}) {
        const oxatest::RunResult r = Qel(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(Contains(r.output, "qel 3.1.1\n")) << r.output;
        EXPECT_FALSE(Contains(r.output, kUsageLine));
        EXPECT_EQ(r.errors, "");
        EXPECT_FALSE(TouchedDriver(r));
    }
    EXPECT_EQ(Qel({"-v"}).output, "qel 3.1.1\n");
}

// -l -i logs to qel.log and still takes -i.
TEST_F(QelCommandLineTest, LogWithoutNameKeepsTheNextOption) {
    Config(qeltest::kValidConfig);
    const oxatest::RunResult r = Qel({"-l", "-i"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(Contains(oxatest::ReadFile(Work("qel.log")), "\nINVENTORY: device 1 of 2\n"));
    EXPECT_TRUE(oxatest::FileExists(Work("qeli.xml")));
}

// An absolute path after -c, -l, -x or -y is that option's name, not an
// option read by its second character.
TEST_F(QelCommandLineTest, AbsolutePathsAreNames) {
    oxatest::TempDir elsewhere("qelabs");
    oxatest::WriteFile(elsewhere.Path() + "/other.cfg", qeltest::kValidConfig);
    const std::string log = elsewhere.Path() + "/run.log";

    // Read as options, "-u -l /vol/..." would be a -v run that exits 0.
    oxatest::RunResult r = Qel({"-u", "-c", elsewhere.Path() + "/other.cfg", "-l", log});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_TRUE(Contains(oxatest::ReadFile(log), "Config file version 2.3\n"));
    EXPECT_FALSE(oxatest::FileExists(Work("qel.log")));

    // Read as an option, "-y /hold/..." would be usage only.
    Config(qeltest::kValidConfig);
    r = Qel({"-i", "-y", elsewhere.Path() + "/qeli.xml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(oxatest::FileExists(elsewhere.Path() + "/qeli.xml"));
    EXPECT_FALSE(Contains(r.output, kUsageLine));

    // One slash: a name when it names something that exists ("/tmp", a
    // directory, so the configuration cannot be read and the report falls
    // back to its default name), an option otherwise.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* errors;
    } oneSlash[] = {
        {{"-i", "-c", "/tmp"}, 2, ""},
        {{"-i", "-y", "/tmp"}, 0, kReached},
        {{"-i", "-y", "/zz-none"}, 1, "Invalid option: /zz-none\n"},
        {{"-i", "-c", "/zz-none"}, 1, "-c requires file name\n"},
    };
    for (const auto& c : oneSlash) {
        r = Qel(c.args);
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output << r.errors;
        EXPECT_TRUE(Contains(r.errors, c.errors)) << r.errors;
        EXPECT_FALSE(Contains(r.errors, "requires file name") && c.exitCode != 1) << r.errors;
        EXPECT_FALSE(Contains(r.errors, "Invalid option") && c.exitCode != 1) << r.errors;
    }
}

// The 32-bit qel refuses a 64-bit kernel before it reads its configuration.
TEST_F(QelCommandLineTest, SixtyFourBitKernelRefused) {
    MakeHost(oxatest::PresetHost("x86_64"));
    Config("this is no configuration\n");
    const oxatest::RunResult r = Qel({"-i", "-l"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, "This OS is not supported by this tool.\n");
    EXPECT_FALSE(Contains(oxatest::ReadFile(Work("qel.log")), "Syntax error"));
    EXPECT_FALSE(TouchedDriver(r));
}

}  // namespace
