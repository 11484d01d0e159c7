// Files that take CHAP secrets (the -O dump of an iSCSI port and the
// -SAVECONFIG snapshot): they end readable by their owner only, and a file
// another user owns is never filled with them.
#include "tests/support/foreignfile.h"
#include "tests/tarvolin/boot_settings_host.h"
#include "tests/tarvolin/flb_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

using boottest::BootHostTest;
using boottest::PutText;
using boottest::Words;
using oxatest::Contains;

// An iSCSI port whose block holds a CHAP secret.
Words SecretHost() {
    const u32 block = 0x100;
    Words words = {{0x33, 0x4010}, {0x30, 0x0001}, {0x34, 0x0001}, {0x3D, block}};
    for (u32 i = 0; i < 1504 / 2u; i++) {
        words[block + i] = 0;
    }
    words[block] = 0x5369;
    words[block + 1] = 1504;
    PutText(words, block, 296 + 278, "SeCrEt-Of-13c");
    return words;
}

class SecretFileTest : public BootHostTest {
protected:
    // The snapshot asks before it overwrites a file: the answer is yes.
    oxatest::RunResult Overwrite(const std::vector<std::string>& args) {
        return oxatest::Run(oxatest::ProgramRun{oxatest::TarvolinName(), args, host_, "O\n", host_, {}});
    }
    // A write into file refused with the message and exit code of a file
    // that cannot be opened; file keeps "kept" and its mode 0644.
    static void ExpectRefusedAndKept(const oxatest::RunResult& run, const std::string& file) {
        EXPECT_EQ(run.exitCode, 15) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nERROR: Could not open specified file")) << run.output;
        EXPECT_EQ(oxatest::ReadFile(file), "kept");
        struct stat info;
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
    }
    std::string Existing(const char* name, mode_t mode, uid_t owner) {
        const std::string file = HostFile(name);
        std::ofstream(file) << "kept";
        EXPECT_EQ(chmod(file.c_str(), mode), 0);
        EXPECT_EQ(chown(file.c_str(), owner, owner), 0);
        return file;
    }
};

const std::vector<std::vector<std::string>> kSecretWriters = {{"-NIC=1", "-O="}, {"-NIC=1", "-SAVECONFIG", "-FILE="}};

std::vector<std::string> Args(std::vector<std::string> args, const std::string& file) {
    args.back() += file;
    return args;
}

TEST_F(SecretFileTest, AnExistingFileOfTheUserEndsPrivate) {
    for (const auto& writer : kSecretWriters) {
        SCOPED_TRACE(writer[1]);
        MakeBootHost(SecretHost());
        const std::string file = Existing("secrets", 0644, geteuid());
        const oxatest::RunResult run = Overwrite(Args(writer, file));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nSuccessfully saved")) << run.output;
        EXPECT_NE(oxatest::ReadFile(file), "kept");
        struct stat info;
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        TearDown();
        SetUp();
    }
}

TEST_F(SecretFileTest, AFileAnotherUserOwnsIsRefusedAndKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs to give a file away";
    }
    for (const auto& writer : kSecretWriters) {
        SCOPED_TRACE(writer[1]);
        MakeBootHost(SecretHost());
        const std::string file = Existing("secrets", 0644, 1000);
        ExpectRefusedAndKept(Overwrite(Args(writer, file)), file);
        struct stat info;
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 1000u);
        TearDown();
        SetUp();
    }
}

// Every file the program writes keeps to the secret files' rule: an
// existing file that another user owns, or that has a second name (a hard
// link), is refused before anything is written to it, and stays as it was.
TEST_F(SecretFileTest, EveryWrittenFileRefusesOtherUsersFilesAndLinks) {
    const std::vector<std::vector<std::string>> writers = {
        {"-NIC=1", "-SAVEIMAGE", "-FILE="}, {"-E", "-O="}, {"-NIC=1", "-O="}, {"-NIC=1", "-SAVECONFIG", "-FILE="}};
    for (const oxatest::ForeignFile& kind : oxatest::kForeignFiles) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(std::string(kind.what) + " " + writer[1]);
            fileOwner_ = kind.fileOwner;
            MakeBootHost(SecretHost());
            const std::string file = HostFile("out");
            oxatest::PutForeignFile(kind, file, "kept");
            ExpectRefusedAndKept(Overwrite(Args(writer, file)), file);
            TearDown();
            SetUp();
        }
    }
}

// With every debug bit set, the driver log shows the EEPROM's words as the
// registers carry them; the secret words of the iSCSI block never, on any
// path (the register values of a read, the words a dump reads, the words
// a script writes).
TEST_F(SecretFileTest, DebugLogNeverShowsTheSecretWords) {
    MakeBootHost(SecretHost());
    // "SeCrEt-Of-13c" as the EEPROM words hold it, and the new secret.
    const std::vector<std::string> secretWords = {"6553", "7243", "7445", "4f2d", "2d66", "3331"};
    const std::vector<std::string> newSecretWords = {"656e", "2d77", "6573", "7263"};
    oxatest::WriteFile(HostFile("script.txt"), "chapsecret=new-secret-xy\n");
    const std::vector<std::vector<std::string>> runs = {{"-NIC=1"}, {"-NIC=1", "-I=" + HostFile("script.txt")}};
    for (const auto& args : runs) {
        const oxatest::RunResult run = oxatest::Run(
            oxatest::ProgramRun{oxatest::TarvolinName(), args, host_, "", host_, {{"VK_DEBUG_LOG", "0xFFFFFFFF"}}});
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    std::string log = oxatest::ReadFile(HostFile("var/log/vkrlinux.log"));
    for (char& c : log) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(Contains(log, "read mac register")) << "the registers were not logged";
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        for (const auto* words : {&secretWords, &newSecretWords}) {
            for (const std::string& word : *words) {
                EXPECT_FALSE(Contains(line, "= 0x" + word)) << line;
            }
        }
    }
}

}  // namespace
