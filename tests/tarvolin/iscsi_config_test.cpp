// The iSCSI boot configuration end to end: options one by one, -I scripts,
// the dump of -NIC alone and of -O, and the -SAVECONFIG / -RESTORECONFIG
// snapshot, on a two-port gigabit adapter whose EEPROM holds a block.
#include "boot_settings_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

namespace {

using boottest::BootHostTest;
using boottest::PutBytes;
using boottest::PutText;
using boottest::Words;
using oxatest::Contains;

// The block behind word 0x3D, and the byte of each function's port part.
const u32 kBlock = 0x100;
const u32 kPart0 = 296;
const u32 kPart1 = 296 + 604;

std::vector<u8> Le32(u32 v) {
    return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
}
std::vector<u8> Le16(u32 v) {
    return {static_cast<u8>(v), static_cast<u8>(v >> 8)};
}
std::vector<u8> Text(const std::string& text, size_t size) {
    std::vector<u8> bytes(text.begin(), text.end());
    bytes.resize(size, 0);
    return bytes;
}

// Both ports carry iSCSI (capability bit 4) as their boot protocol; the
// block of the given length starts zeroed, with an uninterpreted word 2 the
// utility must carry.
Words IscsiHost(u16 length = 1504) {
    Words words = {{0x33, 0x4010}, {0x30, 0x0001}, {0x34, 0x0001}, {0x3D, kBlock}};
    for (u32 i = 0; i < length / 2u; i++) {
        words[kBlock + i] = 0;
    }
    words[kBlock] = 0x5369;
    words[kBlock + 1] = length;
    words[kBlock + 2] = 0xA55A;
    return words;
}

Words With(Words words, const Words& extra) {
    for (const auto& [word, value] : extra) {
        words[word] = value;
    }
    return words;
}

// A block as this utility leaves it configured, secrets and all.
Words ConfiguredHost() {
    Words words = IscsiHost();
    PutText(words, kBlock, 6, "iqn.2001-04.com.example:host");
    PutBytes(words, kBlock, kPart0 + 0, {0x04 | 0x01});  // CHAP, initiator DHCP
    PutBytes(words, kBlock, kPart0 + 1, {30 << 2 | 1});
    PutBytes(words, kBlock, kPart0 + 2, Le32(0x0A000001));
    PutBytes(words, kBlock, kPart0 + 6, Le32(0xFFFFFF00));
    PutBytes(words, kBlock, kPart0 + 14, Le16(3));
    PutBytes(words, kBlock, kPart0 + 16, Le32(0xC0A8010A));
    PutBytes(words, kBlock, kPart0 + 20, Le16(50000));
    PutText(words, kBlock, kPart0 + 22, "iqn.target");
    PutText(words, kBlock, kPart0 + 278, "SeCrEt-Of-13c");
    PutText(words, kBlock, kPart0 + 296, "chapuser");
    PutText(words, kBlock, kPart0 + 426, "MuTuAl-Secret16");
    return words;
}

class IscsiConfigTest : public BootHostTest {
protected:
    // Bytes of the block as the EEPROM holds them now.
    std::vector<u8> BlockBytes(u32 offset, u32 size) const {
        const std::vector<u16> words = Eeprom();
        std::vector<u8> bytes;
        for (u32 i = offset; i < offset + size; i++) {
            const u16 word = words.at(kBlock + i / 2);
            bytes.push_back(static_cast<u8>(i % 2 ? word >> 8 : word));
        }
        return bytes;
    }

    // The words that must have changed when bytes go to the block at offset.
    Words Expected(const Words& start, u32 offset, const std::vector<u8>& bytes) const {
        Words full = start;
        PutBytes(full, kBlock, offset, bytes);
        Words changed;
        for (const auto& [word, value] : full) {
            if (before_.at(word) != value) {
                changed[word] = value;
            }
        }
        return changed;
    }

    void WriteFile(const char* name, const std::string& text) {
        std::ofstream(HostFile(name), std::ios::binary) << text;
    }
};

struct SettingCase {
    std::vector<std::string> args;
    Words start;
    u32 offset;  // block byte of the field
    std::vector<u8> bytes;
    const char* printed;
    int exitCode;  // 0: the field holds bytes; otherwise nothing changes
};

const char* const kWaitHint = "\nSelect value between 5 to 60 in seconds";

// Each option stores its field of the port's part (or of the shared name)
// in the EEPROM; a value it refuses leaves every word alone.
TEST_F(IscsiConfigTest, EachSettingStoresItsField) {
    const Words named = With(IscsiHost(), [] {
        Words w;
        PutText(w, kBlock, 6, "iqn.old");
        PutBytes(w, kBlock, kPart0 + 6, Le32(0xFFFF0000));
        return w;
    }());
    const std::vector<SettingCase> cases = {
        {{"-NIC=1", "-INITIATORNAME=IQN.2001-04.Com.Example:Host"},
         IscsiHost(),
         6,
         Text("iqn.2001-04.com.example:host", 256),
         "\nSuccessfully updated iSCSI initiator name configuration on port 1\n",
         0},
        {{"-NIC=1", "-INITIATORNAME=Reset-Now"}, named, 6, Text("", 256), "", 0},
        {{"-NIC=1", "-TARGETNAME=Iqn.Target"}, IscsiHost(), kPart0 + 22, Text("iqn.target", 256), "", 0},
        {{"-NIC=1", "-CHAPUSERNAME=User"}, IscsiHost(), kPart0 + 296, Text("user", 128), "", 0},
        // CHAP secrets keep their case: the target compares them as given.
        {{"-NIC=1", "-CHAPSECRET=AbCdEfGhIjKlM"},
         IscsiHost(),
         kPart0 + 278,
         Text("AbCdEfGhIjKlM", 17),
         "\nSuccessfully updated iSCSI CHAP secret configuration on port 1\n",
         0},
        {{"-NIC=2", "-MUTUALCHAPSECRET=ZyXwVuTsRqPoNmLk"},
         IscsiHost(),
         kPart1 + 426,
         Text("ZyXwVuTsRqPoNmLk", 17),
         "",
         0},
        {{"-NIC=1", "-INITIATORDHCP=ENABLE"}, IscsiHost(), kPart0, {0x01}, "", 0},
        {{"-NIC=1", "-TARGETDHCP=enable"}, IscsiHost(), kPart0, {0x02}, "", 0},
        {{"-NIC=1", "-EXPANSIONROMMENU=disable"}, IscsiHost(), kPart0, {0x30}, "", 0},
        {{"-NIC=1", "-AUTHENTICATIONMETHOD=MutualChap"}, IscsiHost(), kPart0, {0x08}, "", 0},
        {{"-NIC=1", "-CONNWAITTIME=30"}, IscsiHost(), kPart0 + 1, {30 << 2 | 1}, "", 0},
        {{"-NIC=1", "-INITIATORIP=10.0.0.1"}, IscsiHost(), kPart0 + 2, Le32(0x0A000001), "", 0},
        {{"-NIC=1", "-NETMASK=0.0.0.0"}, named, kPart0 + 6, Le32(0), "", 0},
        {{"-NIC=1", "-NETMASK=255.255.255.0"}, IscsiHost(), kPart0 + 6, Le32(0xFFFFFF00), "", 0},
        {{"-NIC=1", "-GATEWAY=10.0.0.254"}, IscsiHost(), kPart0 + 10, Le32(0x0A0000FE), "", 0},
        {{"-NIC=1", "-BOOTLUN=255"}, IscsiHost(), kPart0 + 14, Le16(255), "", 0},
        {{"-NIC=1", "-TARGETIP=192.168.1.10"}, IscsiHost(), kPart0 + 16, Le32(0xC0A8010A), "", 0},
        {{"-NIC=1", "-TARGETPORT=0"}, IscsiHost(), kPart0 + 20, Le16(3260), "", 0},
        {{"-NIC=1", "-TARGETPORT=65535"}, IscsiHost(), kPart0 + 20, Le16(65535), "", 0},
        // Refused values.
        {{"-NIC=1", "-CHAPSECRET=Short"},
         IscsiHost(),
         0,
         {},
         "\nERROR: Invalid value for iSCSI CHAP secret\n\nSet character string size between 12 to 16, no value or "
         "'reset'",
         13},
        {{"-NIC=1", "-MUTUALCHAPSECRET=ABCDEFGHIJKLMNOPQ"}, IscsiHost(), 0, {}, "iSCSI reverse CHAP secret", 13},
        {{"-NIC=1", "-CHAPUSERNAME=" + std::string(100, 'u') + "\x01"}, IscsiHost(), 0, {}, "iSCSI CHAP name", 13},
        {{"-NIC=1", "-TARGETPORT=80"}, IscsiHost(), 0, {}, "\nSelect value between 1024 to 65535", 13},
        {{"-NIC=1", "-BOOTLUN=256"}, IscsiHost(), 0, {}, "\nSelect value between 0 to 255", 13},
        {{"-NIC=1", "-CONNWAITTIME=4"}, IscsiHost(), 0, {}, kWaitHint, 13},
        {{"-NIC=1", "-CONNWAITTIME=sixty"}, IscsiHost(), 0, {}, kWaitHint, 13},
        {{"-NIC=1", "-NETMASK=255.0.255.0"}, IscsiHost(), 0, {}, "\nERROR: Invalid value for iSCSI subnet mask\n", 13},
        {{"-NIC=1", "-GATEWAY=224.0.0.1"}, IscsiHost(), 0, {}, "iSCSI gateway IPv4 address", 13},
        {{"-NIC=1", "-TARGETIP=1.2.3"}, IscsiHost(), 0, {}, "iSCSI target IPv4 address", 13},
        {{"-NIC=1", "-INITIATORDHCP=on"}, IscsiHost(), 0, {}, "\nSelect value from 'enable' or 'disable'", 13},
        {{"-NIC=1", "-AUTHENTICATIONMETHOD=kerberos"},
         IscsiHost(),
         0,
         {},
         "\nSelect value from 'none', 'chap', or 'mutualchap'",
         13},
        {{"-ALL", "-INITIATORIP=10.0.0.1"},
         IscsiHost(),
         0,
         {},
         "\nERROR: Cannot use the -ALL option  with -INITIATORIP\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        MakeBootHost(c.start);
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << "missing: " << c.printed << "\n" << run.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(BlockBytes(c.offset, static_cast<u32>(c.bytes.size())), c.bytes) << run.output;
            EXPECT_EQ(Changed(), Expected(c.start, c.offset, c.bytes));
        } else {
            EXPECT_EQ(Changed(), Words{}) << run.output;
        }
        EXPECT_TRUE(ChecksumValid());
        // A secret given on the command line is never repeated, in any case.
        const std::string& given = c.args.back();
        if (Contains(given, "SECRET=")) {
            std::string secret = given.substr(given.find('=') + 1);
            EXPECT_FALSE(Contains(run.output, secret)) << run.output;
            for (char& ch : secret) {
                ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
            }
            EXPECT_FALSE(Contains(run.output, secret)) << run.output;
        }
    }
}

// The boot priority lives in the port setup word and is written at once;
// taking over a role demotes the port that held it.
TEST_F(IscsiConfigTest, BootPriorityMovesBetweenPorts) {
    const struct {
        std::vector<std::string> args;
        Words start;
        Words changed;
        const char* printed;
        int exitCode;
    } cases[] = {
        {{"-NIC=1", "-BOOTPRIORITY=Primary"},
         {},
         {{0x30, 0x0002}},
         "\nSuccessfully updated iSCSI boot priority configuration on port 1\n",
         0},
        {{"-NIC=2", "-BOOTPRIORITY=primary"},
         {{0x30, 0x0002}},
         {{0x30, 0x0001}, {0x34, 0x0002}},
         "\nTaking over iSCSI primary priority from port 1\n",
         0},
        {{"-NIC=2", "-BOOTPRIORITY=secondary"}, {{0x30, 0x0002}}, {{0x34, 0x0003}}, "", 0},
        {{"-NIC=1", "-BOOTPRIORITY=disable"}, {{0x30, 0x0102}}, {{0x30, 0x0101}}, "", 0},
        {{"-NIC=2", "-BOOTPRIORITY=secondary"},
         {},
         {},
         "\nPrimary port needs to be configured on system before assigning a secondary port",
         1},
        {{"-ALL", "-BOOTPRIORITY=primary"},
         {},
         {},
         "\nERROR: Cannot use the -ALL option for setting iSCSI primary or secondary port\n",
         13},
        {{"-NIC=1", "-BOOTPRIORITY=first"},
         {},
         {},
         "\nERROR: Invalid value for iSCSI boot priority\n\nSelect value from 'primary', 'secondary', or 'disable'",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        MakeBootHost(With(IscsiHost(), c.start));
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        EXPECT_EQ(Changed(), c.changed) << run.output;
        EXPECT_TRUE(ChecksumValid());
    }
}

// With several settings on the command line the first is stored and the
// pass then shows the configuration instead of storing the next.
TEST_F(IscsiConfigTest, SecondSettingShowsConfiguration) {
    MakeBootHost(IscsiHost());
    const oxatest::RunResult run = Run({"-NIC=1", "-INITIATORIP=10.0.0.1", "-NETMASK=255.0.0.0"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Changed(), Expected(IscsiHost(), kPart0 + 2, Le32(0x0A000001)));
    EXPECT_TRUE(Contains(run.output, "\ninitiatorip=10.0.0.1\nnetmask=0.0.0.0\n")) << run.output;
}

// With -ALL each port's part gets the setting, though both functions share
// one EEPROM.
TEST_F(IscsiConfigTest, AllPortsConfiguredTogether) {
    MakeBootHost(IscsiHost());
    const oxatest::RunResult run = Run({"-ALL", "-TARGETPORT=3261"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Words both = IscsiHost();
    PutBytes(both, kBlock, kPart0 + 20, Le16(3261));
    EXPECT_EQ(Changed(), Expected(both, kPart1 + 20, Le16(3261))) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nSuccessfully updated iSCSI target port number configuration on port 2\n"))
        << run.output;
}

// A script is applied whole or not at all: one bad line anywhere, or lines
// ending in CR LF, leave every word as it was.
TEST_F(IscsiConfigTest, ScriptWritesAllOrNothing) {
    const std::string good =
        "initiatorname=IQN.Script\n"
        "targetip=192.168.1.10\n"
        "# comment lines and empty lines are passed over\n\n"
        "targetport=3261\n"
        "chapsecret=CaseKept1234X\n";
    Words expected;
    PutText(expected, kBlock, 6, "iqn.script");
    PutBytes(expected, kBlock, kPart0 + 16, Le32(0xC0A8010A));
    PutBytes(expected, kBlock, kPart0 + 20, Le16(3261));
    PutText(expected, kBlock, kPart0 + 278, "CaseKept1234X");
    const struct {
        const char* what;
        std::string script;
        int exitCode;
        int faultLine = 0;  // the line the run names, with its fault
        const char* fault = "";
    } cases[] = {
        {"good", good, 0},
        {"bad first line", "targetport=80\n" + good, 13},
        {"bad middle line", "initiatorname=IQN.Script\nnetmask=255.0.255.0\ntargetport=3261\n", 13},
        {"bad last line", good + "connwaittime=99\n", 13},
        {"CR LF", "targetip=192.168.1.10\r\ntargetport=3261\r\n", 13},
        // A last line without its newline ends the script.
        {"last line without newline", good + "targetport=80", 0},
        {"longest line", good + "#" + std::string(297, 'x') + "\n", 0},
        // A line the reader cannot take is named with its fault, and nothing
        // of the script is applied, the boot priority line before it neither.
        {"overlong line", "bootpriority=primary\n" + good + "#" + std::string(298, 'x') + "\ntargetport=3262\n", 13, 8,
         "is longer than 298 characters"},
        {"NUL byte", good + std::string("targetport=32\0\n", 14) + "connwaittime=10\n", 13, 7, "holds a NUL byte"},
        {"binary data", good + "\x7F\x45LF\x02\x01\n", 13, 7, "holds a byte that is not text"},
        {"keyword in upper case", "TARGETPORT=3262\n" + good, 13, 1, "sets no known keyword"},
        {"keyword without a value", good + "targetport\n", 13, 7, "sets no known keyword"},
    };
    MakeBootHost(IscsiHost());
    const oxatest::RunResult missing = Run({"-NIC=1", "-I=" + HostFile("missing.txt")});
    EXPECT_EQ(missing.exitCode, 15) << missing.output;
    EXPECT_TRUE(Contains(missing.output, "\nERROR: Could not open specified file")) << missing.output;
    EXPECT_EQ(Changed(), Words{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeBootHost(IscsiHost());
        WriteFile("script.txt", c.script);
        const oxatest::RunResult run = Run({"-NIC=1", "-I=" + HostFile("script.txt")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        if (c.faultLine != 0) {
            EXPECT_TRUE(Contains(run.output, "\nERROR: Line " + std::to_string(c.faultLine) + " of script file " +
                                                 HostFile("script.txt") + " " + c.fault + "\n"))
                << run.output;
        }
        if (c.exitCode == 0) {
            Words changed;
            for (const auto& [word, value] : expected) {
                if (before_.at(word) != value) {
                    changed[word] = value;
                }
            }
            EXPECT_EQ(Changed(), changed) << run.output;
        } else {
            EXPECT_EQ(Changed(), Words{}) << run.output;
        }
        EXPECT_TRUE(ChecksumValid());
        EXPECT_FALSE(Contains(run.output, "CaseKept1234X")) << run.output;
    }
}

// -NIC alone shows the configuration with the secrets as asterisks; -O
// writes it to a private file with the secrets, and that file fed back
// with -I changes no word.
TEST_F(IscsiConfigTest, DumpMasksSecretsOnScreenAndRoundTrips) {
    MakeBootHost(ConfiguredHost());
    const std::string dump =
        "bootpriority=disable\n"
        "initiatorname=iqn.2001-04.com.example:host\n"
        "initiatordhcp=enable\n"
        "expansionrommenu=enable\n"
        "connwaittime=30\n"
        "initiatorip=10.0.0.1\n"
        "netmask=255.255.255.0\n"
        "gateway=0.0.0.0\n"
        "targetname=iqn.target\n"
        "targetdhcp=disable\n"
        "targetip=192.168.1.10\n"
        "targetport=50000\n"
        "bootlun=3\n"
        "authenticationmethod=chap\n"
        "chapusername=chapuser\n"
        "chapsecret=SeCrEt-Of-13c\n"
        "mutualchapsecret=MuTuAl-Secret16\n";
    std::string masked = dump;
    masked.replace(masked.find("SeCrEt-Of-13c"), 13, std::string(13, '*'));
    masked.replace(masked.find("MuTuAl-Secret16"), 15, std::string(15, '*'));

    const oxatest::RunResult shown = Run({"-NIC=1"});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_TRUE(Contains(shown.output, "\n" + masked)) << shown.output;
    EXPECT_FALSE(Contains(shown.output, "SeCrEt")) << shown.output;

    const std::string file = HostFile("dump.txt");
    const oxatest::RunResult saved = Run({"-NIC=1", "-O=" + file});
    EXPECT_EQ(saved.exitCode, 0) << saved.output;
    EXPECT_TRUE(Contains(saved.output, "\nSaving iSCSI settings on port 1 to file " + file + "...")) << saved.output;
    EXPECT_TRUE(Contains(saved.output, "\nSuccessfully saved")) << saved.output;
    EXPECT_FALSE(Contains(saved.output, "SeCrEt")) << saved.output;
    EXPECT_EQ(oxatest::ReadFile(file), dump);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const oxatest::RunResult fed = Run({"-NIC=1", "-I=" + file});
    EXPECT_EQ(fed.exitCode, 0) << fed.output;
    EXPECT_EQ(Changed(), Words{}) << fed.output;
    EXPECT_FALSE(Contains(fed.output, "SeCrEt")) << fed.output;
}

// The snapshot holds the port's settings in 862 bytes whose sum is 0, in a
// private file; restoring it puts back every word, the boot priority
// included.
TEST_F(IscsiConfigTest, SnapshotRestoresByteForByte) {
    MakeBootHost(ConfiguredHost());
    const std::vector<u16> configured = Eeprom();
    const std::string file = HostFile("snap.bin");
    const oxatest::RunResult saved = Run({"-NIC=1", "-SAVECONFIG", "-FILE=" + file});
    EXPECT_EQ(saved.exitCode, 0) << saved.output;
    EXPECT_TRUE(Contains(saved.output,
                         "\nWARNING: For security reasons it is recommended that CHAP settings are\n"
                         "disabled when saving iSCSI settings."))
        << saved.output;
    EXPECT_TRUE(Contains(saved.output, "\nSuccessfully saved")) << saved.output;
    const std::string snapshot = oxatest::ReadFile(file);
    ASSERT_EQ(snapshot.size(), 862u);
    u8 sum = 0;
    for (char c : snapshot) {
        sum = static_cast<u8>(sum + static_cast<u8>(c));
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(static_cast<u8>(snapshot[1]), 0x01);  // the setup word's low byte
    EXPECT_EQ(snapshot.substr(2, 28), "iqn.2001-04.com.example:host");
    EXPECT_EQ(snapshot.substr(258 + 278, 13), "SeCrEt-Of-13c");
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    for (const char* change : {"-INITIATORNAME=other", "-TARGETPORT=5000", "-BOOTPRIORITY=primary"}) {
        EXPECT_EQ(Run({"-NIC=1", change}).exitCode, 0) << change;
    }
    EXPECT_NE(Eeprom(), configured);
    const oxatest::RunResult restored = Run({"-NIC=1", "-RESTORECONFIG", "-FILE=" + file});
    EXPECT_EQ(restored.exitCode, 0) << restored.output;
    EXPECT_TRUE(Contains(restored.output, "\nRestoring iSCSI settings on NIC 1 from file " + file + "..."))
        << restored.output;
    EXPECT_TRUE(Contains(restored.output, "done")) << restored.output;
    EXPECT_EQ(Eeprom(), configured);
}

// Files that are no snapshot are refused before a word is written; an
// existing file is not overwritten without consent, and a symbolic link is
// never followed.
TEST_F(IscsiConfigTest, SnapshotFilesRefused) {
    MakeBootHost(ConfiguredHost());
    const std::string good = HostFile("good.bin");
    ASSERT_EQ(Run({"-NIC=1", "-SC", "-FILE=" + good}).exitCode, 0);
    const std::string snapshot = oxatest::ReadFile(good);
    std::string badSum = snapshot;
    badSum[100] = static_cast<char>(badSum[100] + 1);
    WriteFile("short.bin", snapshot.substr(0, 861));
    WriteFile("long.bin", snapshot + std::string(1, '\0'));
    WriteFile("badsum.bin", badSum);
    WriteFile("victim.txt", "keep");
    ASSERT_EQ(symlink(HostFile("victim.txt").c_str(), HostFile("link.bin").c_str()), 0);
    ASSERT_EQ(Run({"-NIC=1", "-TARGETPORT=5000"}).exitCode, 0);
    const std::vector<u16> changed = Eeprom();

    const struct {
        std::vector<std::string> args;
        const char* printed;
        int exitCode;
    } cases[] = {
        {{"-NIC=1", "-RC", "-FILE=" + HostFile("short.bin")}, "\nInvalid image file ", 7},
        {{"-NIC=1", "-RC", "-FILE=" + HostFile("long.bin")}, "\nInvalid image file ", 7},
        {{"-NIC=1", "-RC", "-FILE=" + HostFile("badsum.bin")}, "\nInvalid image file ", 7},
        {{"-NIC=1", "-RC", "-FILE=" + HostFile("missing.bin")}, "missing.bin\n", 15},
        // Nobody answers the question: the file stays.
        {{"-NIC=1", "-SC", "-FILE=" + good}, "already exists.\n(O)verwrite/proceed or (S)top execution?: ", 15},
        {{"-NIC=1", "-SC", "-QUIET", "-FILE=" + HostFile("link.bin")}, "\nERROR: Could not open specified file", 15},
        // A snapshot is one port's.
        {{"-ALL", "-SC", "-FILE=" + good}, "\nERROR: iSCSISaveConfig option requires -NIC parameter\n", 1},
        {{"-ALL", "-RC", "-FILE=" + good}, "\nERROR: iSCSIRestoreConfig option requires -NIC parameter\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        EXPECT_EQ(Eeprom(), changed);
    }
    EXPECT_EQ(oxatest::ReadFile(good), snapshot);
    EXPECT_EQ(oxatest::ReadFile(HostFile("victim.txt")), "keep");
}

// An EEPROM that refuses writes fails the run with "EEPROM write failed"
// (exit 6), for the pass, the boot priority and the restore alike.
TEST_F(IscsiConfigTest, WriteFailuresFailTheRun) {
    const std::string file = HostFile("snap.bin");
    MakeBootHost(ConfiguredHost());
    ASSERT_EQ(Run({"-NIC=1", "-SC", "-FILE=" + file}).exitCode, 0);
    const std::string snapshot = oxatest::ReadFile(file);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-NIC=1", "-TARGETPORT=3261"},
             {"-NIC=1", "-BOOTPRIORITY=primary"},
             {"-NIC=1", "-RC", "-FILE=" + file},
         }) {
        SCOPED_TRACE(args[1]);
        MakeBootHost(IscsiHost(), 2, {}, {0});
        WriteFile("snap.bin", snapshot);
        const oxatest::RunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 6) << run.output;
        EXPECT_EQ(Changed(), Words{}) << run.output;
    }
}

// A part stuck busy after its first write: the restore stops at the first
// word that does not take, in a few bounds of device time, not one bound
// per word of the block.
TEST_F(IscsiConfigTest, RestoreStopsAtTheFirstWordThatDoesNotTake) {
    const std::string file = HostFile("snap.bin");
    simhost::HostSpec setup = oxatest::PresetHost("iscsi");
    setup.machine = oxatest::TreeMachine();
    setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
    MakeHost(setup);
    ASSERT_EQ(Run({"-NIC=1", "-SC", "-FILE=" + file}).exitCode, 0);
    const std::string snapshot = oxatest::ReadFile(file);
    TearDown();
    SetUp();
    for (simhost::DeviceSpec& d : setup.devices) {
        d.eepromFaults.stuckBusy = true;
    }
    MakeHost(setup);
    WriteFile("snap.bin", snapshot);
    const uint64_t start = State().clockNs;
    const oxatest::RunResult run = Run({"-NIC=1", "-RC", "-FILE=" + HostFile("snap.bin")});
    EXPECT_EQ(run.exitCode, 6) << run.output;
    EXPECT_FALSE(Contains(run.output, "done")) << run.output;
    EXPECT_LT((State().clockNs - start) / 1000000000u, 30u);
}

// Without a block, with a block of the wrong length for the function, or
// without iSCSI firmware, every operation is refused and nothing changes.
TEST_F(IscsiConfigTest, PortsWithoutUsableBlockRefused) {
    const Words noBlock = With(IscsiHost(), {{0x3D, 0xFFFF}});
    const Words lowPointer = With(IscsiHost(), {{0x3D, 0x003F}});
    const Words onePortBlock = IscsiHost(900);
    const Words pxeOnly = With(IscsiHost(), {{0x33, 0x4003}});
    const Words pxeBoot = With(IscsiHost(), {{0x30, 0x0020}});
    const std::string file = HostFile("none.bin");
    const struct {
        Words words;
        std::vector<std::string> args;
        const char* printed;
        int exitCode;
    } cases[] = {
        {noBlock, {"-NIC=1"}, "", 13},
        {noBlock, {"-NIC=1", "-SAVECONFIG", "-FILE=" + file}, "", 13},
        {noBlock, {"-NIC=1", "-RESTORECONFIG", "-FILE=" + file}, "", 13},
        {noBlock, {"-NIC=1", "-INITIATORIP=10.0.0.1"}, "", 13},
        {lowPointer, {"-NIC=1", "-INITIATORIP=10.0.0.1"}, "", 13},
        {onePortBlock, {"-NIC=2", "-INITIATORIP=10.0.0.1"}, "", 13},
        // No selected port reached the block check: "Bad parameter".
        {pxeOnly, {"-NIC=1"}, "\nERROR: iSCSI is not flashed on port 1\n", 1},
        {pxeOnly, {"-NIC=1", "-INITIATORIP=10.0.0.1"}, "\nERROR: iSCSI is not flashed on port 1\n", 1},
        {pxeOnly, {"-NIC=1", "-SC", "-FILE=" + file}, "\nERROR: iSCSI is not flashed on port 1\n", 13},
        {pxeBoot, {"-NIC=1", "-TARGETPORT=3261"}, "\nERROR: iSCSI boot is disabled on port 1\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        MakeBootHost(c.words);
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        EXPECT_EQ(Changed(), Words{}) << run.output;
        EXPECT_FALSE(oxatest::FileExists(file));
    }
    // A one-port block still serves function 0.
    MakeBootHost(onePortBlock);
    EXPECT_EQ(Run({"-NIC=1", "-INITIATORIP=10.0.0.1"}).exitCode, 0);
    EXPECT_EQ(Changed(), Expected(onePortBlock, kPart0 + 2, Le32(0x0A000001)));
}

}  // namespace
