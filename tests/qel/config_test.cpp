// qel.cfg: the reader's errors and records end to end, and version values
// and line reading in process.
#include "inventory/qel/qel.h"
#include "tests/qel/qel_host.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

using oxatest::Contains;
using qeltest::QelTest;

// A device block with the keys given instead of the complete set.
std::string Block(const std::string& keys) {
    // The keys passed in must end with a line feed, or END would run on into the last key's line
    // instead of standing on its own.
    return "BEGIN DEVICE\n" + keys + "END\n";
}

// Complete enough for a block to be accepted. Tests add lines after it to override a value, since
// a key given twice takes its later value.
const std::string kKeys = "VENDOR: 8086\nDEVICE: 105E\nIMAGE: boot.flb\nEEP: image.eep\nEEPID: 1234\nEEPIDOFFSET: 3E\n";
// Goes before the blocks: a block takes the family in force when it is read, and one with no
// family above it is refused as incomplete.
const std::string kHead = "CURRENT FAMILY: 14.0.1\nCONFIG VERSION: 2.3\n";

// kKeys less the line of one key.
std::string Without(const std::string& key) {
    std::string keys = kKeys;
    // The colon keeps "EEP" from matching EEPID or EEPIDOFFSET. The key must be in kKeys:
    // otherwise at is npos and erase throws std::out_of_range.
    const size_t at = keys.find(key + ":");
    // The count takes in the line feed, so no empty line stays behind: for EEP it removes the 15
    // characters of "EEP: image.eep\n".
    keys.erase(at, keys.find('\n', at) + 1 - at);
    return keys;
}

class QelConfigTest : public QelTest {};

TEST_F(QelConfigTest, ErrorsEndTheRunWithCode2) {
    const char* const incomplete = "Syntax error: incomplete DEVICE.\n";
    const char* const syntax = "Syntax error in config file.\n";
    const char* const badName = "Syntax error: invalid file name in config file.\n";
    const struct {
        const char* what;
        // A std::string and not a C string, so that the case of 511 NUL bytes reaches the file
        // whole. The DEVICENAME case is as long: 11 characters up to the colon and 500 more.
        std::string text;
        const char* message;
    } cases[] = {
        {"empty file", "", "Syntax error: missing CURRENT FAMILY in config\n"},
        {"family without build", "CURRENT FAMILY: 14.0\nCONFIG VERSION: 1\n" + Block(kKeys), incomplete},
        {"block before any family", Block(kKeys) + kHead, incomplete},
        {"no IMAGE", kHead + Block(Without("IMAGE")), incomplete},
        {"no EEP", kHead + Block(Without("EEP")), incomplete},
        {"no EEPID", kHead + Block(Without("EEPID")), incomplete},
        {"no EEPIDOFFSET", kHead + Block(Without("EEPIDOFFSET")), incomplete},
        {"tab before the colon", kHead + Block(kKeys + "DEVICE\t: 10F8\n"), syntax},
        {"END with a carriage return", kHead + "BEGIN DEVICE\n" + kKeys + "END\r\n", syntax},
        {"spaces only", kHead + "   \n", syntax},
        {"BEGIN DEVICE inside a block", kHead + "BEGIN DEVICE\n" + kKeys + Block(kKeys),
         "Syntax error: expected END in BEGIN DEVICE.\n"},
        {"no END at end of file", kHead + "BEGIN DEVICE\n" + kKeys, "Syntax error: expected END.\n"},
        {"no CONFIG VERSION", "CURRENT FAMILY: 14.0.1\n" + Block(kKeys),
         "Syntax error: missing CONFIG VERSION in config\n"},
        {"device key outside a block", kHead + "VENDOR: 8086\n", syntax},
        {"END outside a block", kHead + "END\n", syntax},
        {"line of 511 characters", kHead + "DEVICENAME:" + std::string(500, 'x') + "\n", syntax},
        {"line of 511 NUL bytes", kHead + std::string(511, '\0') + "\n" + Block(kKeys), syntax},
        {"IMAGE with a comma", kHead + Block(kKeys + "IMAGE: boot.flb,-STD\n"), badName},
        {"IMAGE with an equals sign", kHead + Block(kKeys + "IMAGE: boot=x.flb\n"), badName},
        {"IMAGE as an option", kHead + Block(kKeys + "IMAGE: -WOLD\n"), badName},
        {"IMAGE of 128 characters", kHead + Block(kKeys + "IMAGE: " + std::string(128, 'i') + "\n"), badName},
        {"IMAGE with a control character", kHead + Block(kKeys + "IMAGE: bo\x01ot.flb\n"), badName},
        {"EEP with a control character", kHead + Block(kKeys + "EEP: image\teep\n"), badName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config(c.text);
        // With nothing after -l the log takes its default name, qel.log, which is read below.
        const oxatest::RunResult r = Qel({"-i", "-l"});
        EXPECT_EQ(r.exitCode, 2);
        // Compared whole, so a second message after the first error would fail the case too.
        EXPECT_EQ(r.errors, c.message);
        EXPECT_TRUE(Contains(oxatest::ReadFile(Work("qel.log")), c.message));
        // Nothing reaches the driver before the configuration is read.
        EXPECT_FALSE(TouchedDriver(r));
    }
    // Leaves the first name of the loop below without a file, which must end like the files of the
    // wrong kind.
    std::remove(Work("qel.cfg").c_str());
    // Only a plain file is read: a device would never end, a pipe would
    // wait for a writer.
    ASSERT_EQ(mkfifo(Work("pipe.cfg").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Work("dir.cfg").c_str(), 0700), 0);
    for (const char* file : {"qel.cfg", "/dev/zero", "pipe.cfg", "dir.cfg"}) {
        SCOPED_TRACE(file);
        // The option after -l is not taken as a log name, so -c still gets its file.
        const oxatest::RunResult missing = Qel({"-u", "-l", "-c", file});
        EXPECT_EQ(missing.exitCode, 2);
        EXPECT_EQ(missing.errors, "Couldn't open config file.\n");
    }
}

TEST_F(QelConfigTest, AcceptedFilesReachTheInventory) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no records", kHead},
        {"last END without line end", kHead + "BEGIN DEVICE\n" + kKeys + "END"},
        {"absolute image path and comments",
         kHead + "; a comment\n\n:no key\n" + Block(kKeys + "IMAGE: /srv/fw/boot.flb\n")},
        {"IMAGE of 127 characters", kHead + Block(kKeys + "IMAGE: " + std::string(127, 'i') + "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config(c.text);
        const oxatest::RunResult r = Qel({"-i"});
        EXPECT_EQ(r.exitCode, 0);
        // The message comes from the driver set-up, which runs after the configuration is read, so
        // it shows that the file was accepted. As the whole of standard error it also rules out a
        // syntax message.
        EXPECT_EQ(r.errors, "Glob: failure!\n");
    }
}

// Two blocks under two CURRENT FAMILY lines carry their own families; the
// log shows the file's version and every record.
TEST_F(QelConfigTest, RecordsInTheLog) {
    // The version line comes before the family here, the reverse of kHead; both orders are
    // accepted. The second block's EEPID follows the one in kKeys and replaces it.
    Config("CONFIG VERSION: 2.3\nCURRENT FAMILY: 14.0.1\n" +
           Block("DEVICENAME: First\n" + kKeys + "PXE: 1.3.2\nSUBVENDOR: 0x8086\nREVISION: 6\nVPDOFFSET: 200\n") +
           "CURRENT FAMILY: 15.2.0\n" + Block("DEVICENAME: Second\n" + kKeys + "EEPID: 0xDEADBEEF\n"));
    const oxatest::RunResult r = Qel({"-i", "-l"});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = oxatest::ReadFile(Work("qel.log"));
    // Numeric keys left out show as all ones (FFFF, or FF for the revision) and versions left out
    // as NONE. Each piece is searched for separately, so the order of the pieces is not checked.
    for (const char* line : {
             "Config file version 2.3\n",
             "\nThere are 2 items in the config list.\n",
             "\nConfig Item #1: First\n8086:105E:8086:FFFF:06\nFamily Version: 14.0.1\n"
             "SMCLP: NONE iSCSI: NONE PXE: 1.3.2 EFI: NONE FCOE: NONE\n"
             "VPD offset (if needed to create): 0x200\nFirmware image file: boot.flb\n"
             "EEPROM image file: image.eep\nEEPROM ID: 1234\nEEPROM ID Offset: 3e\n",
             "\nConfig Item #2: Second\n8086:105E:FFFF:FFFF:FF\nFamily Version: 15.2.0\n",
             "EEPROM ID: deadbeef\n",
         }) {
        EXPECT_TRUE(Contains(log, line)) << line << "\n---\n" << log;
    }
}

// ---- in process ----

TEST(QelVersion, FromStringFimAndText) {
    const struct {
        const char* text;
        // A part missing from the text is 0xFFFF and is not shown; a part that is there but is no
        // number counts as 0. So "3.x" gives 3, 0, 0xFFFF and shows as "3.0".
        u16 major, minor, build;
        const char* shown;
    } cases[] = {
        {"NONE", 0xFFFF, 0xFFFF, 0xFFFF, "NONE"}, {"2", 2, 0xFFFF, 0xFFFF, "2"}, {"2.4", 2, 4, 0xFFFF, "2.4"},
        {"14.0.12", 14, 0, 12, "14.0.12"},        {"x", 0, 0xFFFF, 0xFFFF, "0"}, {"3.x", 3, 0, 0xFFFF, "3.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MyVersion v;
        v.FromString(c.text);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.build, c.build);
        EXPECT_EQ(v.ToString(), c.shown);
    }
    MyVersion fim;
    // The top four bits are the major version, the next four the minor and the low byte the build:
    // 0x1234 gives 1, 2 and 0x34, which is 52.
    fim.FromFim(0x1234);
    EXPECT_EQ(fim.ToString(), "1.2.52");
    MyVersion parsed;
    parsed.FromString("1.2.52");
    EXPECT_TRUE(fim == parsed);
    // Zero stands for no version and equals a default MyVersion. The object is reused, so the
    // parts set above must be overwritten.
    fim.FromFim(0);
    EXPECT_TRUE(fim == MyVersion());
    EXPECT_TRUE(fim != parsed);
}

// One key line in a complete block, read by ReadConfig in this process.
class QelConfigLineTest : public ::testing::Test {
protected:
    // ReadConfig works on globals such as szConfigFileName and config_list, so they are reset for
    // whatever test runs next in this process.
    void TearDown() override { QelResetSettings(); }
    // Returns ReadConfig's result, 0 for an accepted file. The line stands after kKeys, so it
    // overrides the same key there.
    int Read(const std::string& line) {
        QelResetSettings();
        const std::string path = dir_.Path() + "/qel.cfg";
        oxatest::WriteFile(path, kHead + Block(kKeys + line + "\n"));
        // Set after the reset, so that the reset cannot undo it.
        snprintf(szConfigFileName, sizeof(szConfigFileName), "%s", path.c_str());
        return ReadConfig();
    }
    oxatest::TempDir dir_{"qelcfg"};
};

TEST_F(QelConfigLineTest, ValuesOfKeys) {
    // Hexadecimal with or without 0x, and blanks may stand around the colon. Reading stops at the
    // first character that is no hex digit, and 16 bits are kept: 0x110F8 becomes 0x10F8.
    for (const char* line :
         {"DEVICE: 0x10F8", "DEVICE:10F8", "DEVICE   :   10F8", "DEVICE: 10f8zz", "DEVICE: 0x110F8"}) {
        SCOPED_TRACE(line);
        ASSERT_EQ(Read(line), 0);
        // Asserted, not expected, because indexing an empty list below would be undefined.
        ASSERT_EQ(config_list.size(), 1u);
        EXPECT_EQ(config_list[0].device, 0x10F8);
    }
    // Text that starts with no hex digit reads as 0 and is not an error.
    ASSERT_EQ(Read("DEVICE: none"), 0);
    EXPECT_EQ(config_list[0].device, 0);
    const struct {
        const char* line;
        u32 layout;
    } layouts[] = {{"MACLAYOUT: CORVANE", 1}, {"MACLAYOUT: VQK", 2}, {"MACLAYOUT: corvane", 0}, {"MACLAYOUT: 1", 0}};
    // The names are matched in their exact case; other text, even the number 1, is accepted and
    // gives 0.
    for (const auto& c : layouts) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(Read(c.line), 0);
        EXPECT_EQ(config_list[0].maclayout, c.layout);
    }
    // This field keeps 32 bits, where DEVICE would keep 5678 of the same digits.
    ASSERT_EQ(Read("EEPIDOFFSET: 12345678"), 0);
    EXPECT_EQ(config_list[0].eepidoffset, 0x12345678u);
    // A component version may lack its build number, unlike CURRENT FAMILY, where "14.0" makes the
    // block incomplete.
    ASSERT_EQ(Read("ISCSI: 2.1"), 0);
    EXPECT_EQ(config_list[0].iscsi.ToString(), "2.1");
}

}  // namespace
