// The FCoE options end to end: world-wide-name prefixes and boot targets in
// the EEPROM words of a simulated adapter.
#include "boot_settings_host.h"

namespace {

using boottest::BootHostTest;
using boottest::Words;
using oxatest::Contains;

// The block behind word 0x17 and the port's FCoE block in it (function 0:
// 370 words in, boot target n at word 4 + 8 (n - 1)); the block that holds
// the prefixes behind word 0x27, the SAN MAC block behind word 0x28.
const u32 kBlock = 0x100;
const u32 kFcoe0 = kBlock + 370;
const u32 kFcoe1 = kBlock + 672;
const u32 kPrefixes = 0x80;

u32 TargetWord(u32 fcoeBlock, u32 target, u32 word) {
    return fcoeBlock + 4 + 8 * (target - 1) + word;
}

// Both ports carry FCoE firmware; every target word starts as 0xEEEE so
// that untouched fields are seen to keep their contents.
Words FcoeHost() {
    Words words = {{0x33, 0x4020}, {0x17, kBlock},          {kBlock, 0x5369},       {0x27, kPrefixes},
                   {0x28, 0x90},   {kPrefixes + 7, 0x1111}, {kPrefixes + 8, 0x2222}};
    for (u32 i = 0; i < 36; i++) {
        words[kFcoe0 + i] = 0xEEEE;
        words[kFcoe1 + i] = 0xEEEE;
    }
    return words;
}

Words With(Words words, const Words& extra) {
    for (const auto& [word, value] : extra) {
        words[word] = value;
    }
    return words;
}

struct FcoeCase {
    std::vector<std::string> args;
    Words start;
    Words changed;
    const char* printed;
    int exitCode;
};

// Each option writes exactly its words, never the checksum; refused values
// and ports write nothing and leave the option's exit code.
TEST_F(BootHostTest, FcoeOptionsWriteTheirWords) {
    const Words host = FcoeHost();
    const std::vector<FcoeCase> cases = {
        // A prefix's first byte is the low half of the word.
        {{"-NIC=1", "-WWPNPREFIX=20-00"},
         host,
         {{kPrefixes + 8, 0x0020}},
         "\nUpdating WWPN Prefix in Adapter...Done.",
         0},
        {{"-NIC=1", "-WWPNPREFIX=2000"}, host, {{kPrefixes + 8, 0x0020}}, "", 0},
        {{"-NIC=1", "-WWNNPREFIX=12:34"},
         host,
         {{kPrefixes + 7, 0x3412}},
         "\nUpdating WWNN Prefix in Adapter...Done.",
         0},
        {{"-NIC=1", "-WWPNPREFIX=2G00"}, host, {}, "\nERROR: Invalid WWPN Prefix.", 16},
        {{"-NIC=1", "-WWNNPREFIX=12"}, host, {}, "\nERROR: Invalid WWNN Prefix.", 16},
        {{"-NIC=1", "-WWPNPREFIX=2000"},
         With(host, {{0x28, 0xFFFF}}),
         {},
         "\nERROR: No SAN MAC Address block found. Cannot write Prefix",
         16},
        // No block for the prefixes: nothing to write, nothing failed.
        {{"-NIC=1", "-WWPNPREFIX=2000"}, With(host, {{0x27, 0xFFFF}}), {}, "", 0},
        // A target's WWPN goes in byte order; the other fields keep theirs.
        {{"-NIC=1", "-TARGET=2", "-WWPN=00-11-22-33-44-55-66-77"},
         host,
         {{TargetWord(kFcoe0, 2, 0), 0x1100},
          {TargetWord(kFcoe0, 2, 1), 0x3322},
          {TargetWord(kFcoe0, 2, 2), 0x5544},
          {TargetWord(kFcoe0, 2, 3), 0x7766}},
         "\nUpdating FCoE Target Configuration for NIC 1...Done.",
         0},
        {{"-NIC=1", "-TARGET=1", "-WWPN=0011223344556677"},
         host,
         {{TargetWord(kFcoe0, 1, 0), 0x1100},
          {TargetWord(kFcoe0, 1, 1), 0x3322},
          {TargetWord(kFcoe0, 1, 2), 0x5544},
          {TargetWord(kFcoe0, 1, 3), 0x7766}},
         "",
         0},
        {{"-NIC=1", "-TARGET=3", "-FCOELUN=5", "-FCOEVLAN=100"},
         host,
         {{TargetWord(kFcoe0, 3, 4), 5}, {TargetWord(kFcoe0, 3, 5), 100}},
         "",
         0},
        // The boot order clears the three bytes after it.
        {{"-NIC=1", "-TARGET=4", "-BOOTORDER=0"},
         host,
         {{TargetWord(kFcoe0, 4, 6), 0x0000}, {TargetWord(kFcoe0, 4, 7), 0x0000}},
         "",
         0},
        {{"-NIC=2", "-TARGET=1", "-BOOTORDER=3"},
         host,
         {{TargetWord(kFcoe1, 1, 6), 0x0003}, {TargetWord(kFcoe1, 1, 7), 0x0000}},
         "",
         0},
        {{"-NIC=1", "-TARGET=1", "-WWPN=0011223344556677AA"}, host, {}, "\nERROR: Invalid Worldwide Name", 16},
        {{"-NIC=1", "-TARGET=1", "-WWPN=00112233445566"}, host, {}, "\nERROR: Invalid Worldwide Name", 16},
        {{"-NIC=1", "-TARGET=1", "-WWPN=00-11-22-33-44-55-66-7Z"}, host, {}, "\nERROR: Invalid Worldwide Name", 16},
        // No block behind word 0x17: nothing written, "Bad parameter".
        {{"-NIC=1", "-TARGET=1", "-FCOELUN=1"}, With(host, {{0x17, 0xFFFF}}), {}, "", 1},
        {{"-NIC=1", "-TARGET=1", "-FCOELUN=1"}, With(host, {{kBlock, 0x1234}}), {}, "", 1},
        // Without FCoE firmware every option is refused the same way.
        {{"-NIC=1", "-WWPNPREFIX=2000"}, With(host, {{0x33, 0x4003}}), {}, "\nERROR: Adapter is not FCoE Capable ", 3},
        {{"-NIC=1", "-WWNNPREFIX=2000"}, With(host, {{0x33, 0x4003}}), {}, "\nERROR: Adapter is not FCoE Capable ", 3},
        {{"-NIC=1", "-TARGET=1", "-BOOTORDER=1"},
         With(host, {{0x33, 0x4003}}),
         {},
         "\nERROR: Adapter is not FCoE Capable ",
         3},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& arg : c.args) {
            what += arg + " ";
        }
        SCOPED_TRACE(what);
        MakeBootHost(c.start);
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << "missing: " << c.printed << "\n" << run.output;
        EXPECT_EQ(Changed(), c.changed) << run.output;
        // The FCoE firmware's words are not under the checksum.
        EXPECT_EQ(Eeprom().at(boottest::kChecksumWord), before_.at(boottest::kChecksumWord));
    }
}

}  // namespace
