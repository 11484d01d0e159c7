// qel's log, its driver package set-up and the start and stop of the
// adapter access library, end to end.
#include "tests/qel/qel_host.h"
#include "tests/support/foreignfile.h"

#include <cctype>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using oxatest::Contains;
using qeltest::QelTest;

constexpr const char* kPackage = "./vkr-1.2.3.rpm";

class QelLogTest : public QelTest {};

// The local time as 24 characters, "Tue Dec 15 05:13:56 2026".
bool CtimeForm(const std::string& text) {
    const char* const form = "AAA AAA _9 99:99:99 9999";
    if (text.size() != 24) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char f = form[i];
        const bool ok = f == 'A'   ? isalpha(c) != 0
                        : f == '9' ? isdigit(c) != 0
                        : f == '_' ? (c == ' ' || isdigit(c))
                                   : c == f;
        if (!ok) {
            return false;
        }
    }
    return true;
}

TEST_F(QelLogTest, VersionTimesAndLines) {
    Config(qeltest::kValidConfig);
    const oxatest::RunResult r = Qel({"-i", "-l"});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = oxatest::ReadFile(Work("qel.log"));
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 6u) << log;
    EXPECT_EQ(lines[0], "qel 3.1.1");
    const std::string start = "Execution Start time: ", stop = "Execution Stop time: ";
    EXPECT_EQ(lines[1].rfind(start, 0), 0u);
    EXPECT_TRUE(CtimeForm(lines[1].substr(start.size()))) << lines[1];
    // The host's clock starts on 15 December 2026.
    EXPECT_EQ(lines[1].substr(start.size(), 10), "Tue Dec 15");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back().rfind(stop, 0), 0u);
    EXPECT_TRUE(CtimeForm(lines.back().substr(stop.size()))) << lines.back();
    EXPECT_EQ(log.back(), '\n');
    EXPECT_TRUE(Contains(log, "Installing VK RPM...\nGlob: failure!\n2 adapters discovered.\n")) << log;
}

TEST_F(QelLogTest, UnwritableNameFallsBackToTheDefault) {
    Config(qeltest::kValidConfig);
    const oxatest::RunResult r = Qel({"-i", "-l", work_.Path() + "/missing/dir/run.log"});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = oxatest::ReadFile(Work("qel.log"));
    EXPECT_TRUE(Contains(log, "Could not create log file: default file qel.log used.\n")) << log;
    EXPECT_TRUE(Contains(log, "\nINVENTORY: device 1 of 2\n"));
}

// A symbolic link planted at the log's name is not followed.
TEST_F(QelLogTest, LinkAtTheNameIsNotFollowed) {
    Config(qeltest::kValidConfig);
    oxatest::WriteFile(Work("victim"), "keep\n");
    ASSERT_EQ(symlink("victim", Work("qel.log").c_str()), 0);
    const oxatest::RunResult r = Qel({"-i", "-l", "-n"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(oxatest::ReadFile(Work("victim")), "keep\n");
    EXPECT_TRUE(Contains(r.output, "Could not create log file.\n")) << r.output;

    ASSERT_EQ(symlink("victim", Work("other.log").c_str()), 0);
    const oxatest::RunResult named = Qel({"-i", "-l", "other.log"});
    EXPECT_EQ(named.exitCode, 0);
    EXPECT_EQ(oxatest::ReadFile(Work("victim")), "keep\n");
}

// The log and the reports keep to the rule on written files: an existing
// file of another user, or one with a second name (a hard link), is
// refused and kept as it was, and the default name is used instead.
TEST_F(QelLogTest, OtherUsersFilesAndHardLinksAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* fallback;
    } writers[] = {
        {{"-i", "-l", "out"}, "qel.log"},
        {{"-i", "-y", "out"}, "qeli.xml"},
        {{"-u", "-x", "out"}, "qelx.xml"},
    };
    for (const oxatest::ForeignFile& kind : oxatest::kForeignFiles) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(std::string(kind.what) + " " + writer.args[1]);
            MakeHost(oxatest::HostBuilder("default").Edit(
                [&kind](simhost::HostSpec& setup) { setup.fileOwner = kind.fileOwner; }));
            Config(qeltest::kValidConfig);
            std::remove(Work(writer.fallback).c_str());
            oxatest::PutForeignFile(kind, Work("out"), "keep\n");
            Qel(writer.args);
            EXPECT_EQ(oxatest::ReadFile(Work("out")), "keep\n");
            EXPECT_TRUE(oxatest::FileExists(Work(writer.fallback)));
        }
    }
}

class QelDriverSetupTest : public QelTest {
protected:
    void Package(const std::string& name = kPackage, mode_t mode = 0644) {
        oxatest::WriteFile(Work(name), "package\n");
        ASSERT_EQ(chmod(Work(name).c_str(), mode), 0);
    }
    void Host(const std::function<void(simhost::HostSpec&)>& edit) {
        MakeHost(oxatest::HostBuilder("default").Edit(edit));
    }
};

TEST_F(QelDriverSetupTest, PackageInstalledAndModuleLoaded) {
    const struct {
        const char* what;
        std::string release;
        const char* modprobe;
    } cases[] = {
        {"no release file", "", "run modprobe vkrlinux"},
        {"version 11", "SUSE Linux Enterprise Server 11 (i586)\nVERSION = 11\nPATCHLEVEL = 1\n",
         "run modprobe --allow-unsupported vkrlinux"},
        {"version 10", "SUSE Linux Enterprise Server 10 (i586)\nVERSION = 10\n", "run modprobe vkrlinux"},
        {"version 11 in other words", "VERSION = 110\nVERSION=11\n", "run modprobe vkrlinux"},
    };
    Config(qeltest::kValidConfig);
    Package();
    Package("./vkr-2.0.0.rpm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host([&](simhost::HostSpec& h) { h.suseRelease = c.release; });
        const oxatest::RunResult r = Qel({"-i"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        // The first match in sorted order, on standard output in silent mode.
        EXPECT_EQ(r.output, std::string(kPackage) + "\n");
        EXPECT_EQ(Lines(r, "run rpm"), std::vector<std::string>{std::string("run rpm -i ") + kPackage});
        EXPECT_EQ(Lines(r, "run modprobe"), std::vector<std::string>{c.modprobe});
        EXPECT_EQ(Lines(r, "exit 0 modprobe").size(), 1u);
        // The module modprobe loaded is the library's, which its last user
        // unloads at the end.
        EXPECT_TRUE(Lines(r, "run insmod").empty() || Lines(r, "exit 1 insmod").size() == 1u);
        EXPECT_EQ(Lines(r, "run rmmod vkrlinux").size(), 1u);
        EXPECT_FALSE(State().driverLoaded);
    }
}

TEST_F(QelDriverSetupTest, UntrustedOrMissingPackageNotInstalled) {
    Config(qeltest::kValidConfig);
    const std::string refused = std::string("Glob: package ") + kPackage +
                                " refused: not a regular file owned by root and writable only by its owner.\n";
    oxatest::RunResult r = Qel({"-i"});
    EXPECT_EQ(r.errors, "Glob: failure!\n");
    EXPECT_TRUE(Lines(r, "run rpm").empty());
    EXPECT_TRUE(Lines(r, "run modprobe").empty());

    Package(kPackage, 0664);
    r = Qel({"-i"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.errors, refused)) << r.errors;
    EXPECT_TRUE(Lines(r, "run rpm").empty());
    EXPECT_TRUE(Lines(r, "run modprobe").empty());
    EXPECT_EQ(r.output, "");

    ASSERT_EQ(chmod(Work(kPackage).c_str(), 0644), 0);
    Host([](simhost::HostSpec& h) { h.fileOwner = 1000; });
    r = Qel({"-i"});
    EXPECT_TRUE(Contains(r.errors, refused)) << r.errors;
    EXPECT_TRUE(Lines(r, "run rpm").empty());

    Host([](simhost::HostSpec&) {});
    ASSERT_EQ(unlink(Work(kPackage).c_str()), 0);
    Package("./real.rpm");
    ASSERT_EQ(symlink("real.rpm", Work(kPackage).c_str()), 0);
    r = Qel({"-i"});
    EXPECT_TRUE(Contains(r.errors, refused)) << r.errors;
    EXPECT_TRUE(Lines(r, "run rpm").empty());
}

// While a report goes to standard output the package's name goes to the
// error stream.
TEST_F(QelDriverSetupTest, NameKeepsOffAReportOnStandardOutput) {
    Config(qeltest::kValidConfig);
    Package();
    const oxatest::RunResult r = Qel({"-i", "-y"});
    EXPECT_EQ(r.output.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRMInventory", 0), 0u) << r.output;
    EXPECT_TRUE(Contains(r.errors, std::string(kPackage) + "\n"));
    EXPECT_EQ(Lines(r, "run rpm").size(), 1u);
}

TEST_F(QelDriverSetupTest, LibraryStartFailure) {
    Config(qeltest::kValidConfig);
    const struct {
        const char* what;
        std::function<void(simhost::HostSpec&)> edit;
        uint64_t dropped;  // references the start itself dropped again
    } cases[] = {
        {"module cannot load", [](simhost::HostSpec& h) { h.driver.insmodFails = true; }, 0},
        {"driver of another version",
         [](simhost::HostSpec& h) {
             h.driver.loaded = true;
             h.driver.version = "1.0.9.0";
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host(c.edit);
        const oxatest::RunResult r = Qel({"-i"});
        EXPECT_EQ(r.exitCode, 8);
        EXPECT_TRUE(Contains(r.errors, "\nError loading vkr* tools driver: C86A")) << r.errors;
        EXPECT_FALSE(Contains(r.errors, "adapters discovered"));
        // The library did not start, so it is not shut down.
        EXPECT_EQ(simhost::RequestCount(host_, 0x804, 7), c.dropped);
        EXPECT_EQ(State().referenceCount, 0u);
    }
}

// With the library started the run reaches the inventory, and the library
// is shut down afterwards: the driver's users are as they were.
TEST_F(QelDriverSetupTest, LibraryShutDownAfterTheInventory) {
    Config(qeltest::kValidConfig);
    Host([](simhost::HostSpec& h) {
        h.driver.loaded = true;
        h.driver.referenceCount = 1;
    });
    const oxatest::RunResult r = Qel({"-u"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(simhost::RequestCount(host_, 0x804, 7), 1u);
    EXPECT_EQ(State().referenceCount, 1u);
    EXPECT_TRUE(State().driverLoaded);
    EXPECT_TRUE(Lines(r, "run rmmod").empty());
}

}  // namespace
