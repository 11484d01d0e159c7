// Tarvolin's command line end to end: the simulated program on a simulated
// host, judged by its exit code and what it prints.
#include "configtool/tarvolin.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using oxatest::HostTest;
using oxatest::RunProgram;
using oxatest::RunResult;
using oxatest::SimProgram;

namespace {

using oxatest::Contains;

// A machine whose only PCI function belongs to another maker, so that no
// adapter module claims a port.
simhost::HostSpec NoPortHost() {
    // With no preset the machine has no devices and the driver is left as the builder sets it; the
    // one foreign function below is all that a scan can find.
    simhost::HostSpec setup = oxatest::HostBuilder().Setup();
    simhost::DeviceSpec other;
    other.slot = "0000:07:00.0";
    other.vendor = 0x1234;
    other.device = 0x5678;
    setup.devices = {other};
    return setup;
}

// Gives every test a fresh host without a supported port. Command lines that get as far as the
// port scan therefore end with exit code 2, which lets the tests tell a refusal (1) or an option
// that runs alone (0) from a run that went on to the ports.
class TarvolinTest : public HostTest {
protected:
    void SetUp() override {
        // The base set-up goes first, so that MakeHost works on this test's own host directory.
        HostTest::SetUp();
        MakeHost(NoPortHost());
    }
    // The arguments go to the program as a list without a shell, so commas, equals signs and
    // spaces arrive just as the test wrote them. The output holds standard output and standard
    // error together.
    RunResult Run(const std::vector<std::string>& args) {
        return RunProgram(SimProgram(oxatest::TarvolinName()), args, host_);
    }
};

std::vector<std::string> Repeated(const std::string& argument, size_t count) {
    return std::vector<std::string>(count, argument);
}

// One command line and what its output must and must not hold. The printed texts are searched for
// with their newlines, so "NIC: 17\n" also fixes where the message ends; their order among each
// other is not checked.
struct RefusedCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> printed;     // each line must appear
    std::vector<std::string> notPrinted;  // none of these may appear
};

// Every refused command line ends with exit code 1 after its messages,
// before any banner and without touching a port.
void ExpectRefused(const RefusedCase& c, const RunResult& run) {
    // These are EXPECT checks, so one wrong row reports all its differences and the loop in the
    // caller goes on to the next row.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const auto& line : c.printed) {
        EXPECT_TRUE(Contains(run.output, line)) << "missing: " << line << "\n" << run.output;
    }
    for (const auto& text : c.notPrinted) {
        EXPECT_FALSE(Contains(run.output, text)) << "printed: " << text << "\n" << run.output;
    }
    // This word stands in the banner, which PortNamedWithoutSupportedPort sees once a command line
    // has been accepted. Its absence shows that the program stopped earlier.
    EXPECT_FALSE(Contains(run.output, "Selvarun")) << run.output;
}

TEST_F(TarvolinTest, ParseErrorsNameTheOptionAndToken) {
    // The dash and 127 letters make 128 characters. The message expected for it names -QUIET, the
    // first argument, and not the long token itself.
    const std::string tooLong = "-" + std::string(127, 'X');
    // The values are chosen next to a limit. 0x10000 is one above 0xFFFF, which
    // AcceptedCommandLines passes for MODE; 100001234 is read as hexadecimal and, cut to 32 bits,
    // would become 0x1234 and be in range. The number of 17 characters is refused although its
    // value is 1, while the same value in 16 characters is accepted.
    const std::vector<RefusedCase> cases = {
        {"above the bound", {"-NIC=17"}, {"\nERROR: Out of range value specified for parameter NIC: 17\n"}, {}},
        {"hex above the bound",
         {"-MODE=0x10000"},
         {"\nERROR: Out of range value specified for parameter MODE: 0x10000\n"},
         {}},
        // Past 32 bits the value must not wrap into range.
        {"hex of 33 bits",
         {"-MODE=100000000"},
         {"\nERROR: Out of range value specified for parameter MODE: 100000000\n"},
         {}},
        {"hex of 33 bits ending in range",
         {"-MODE=100001234"},
         {"\nERROR: Out of range value specified for parameter MODE: 100001234\n"},
         {}},
        {"value missing", {"-NIC"}, {"\nERROR: Missing subparameters for command NIC\n"}, {}},
        {"next option is no value", {"-NIC", "-ALL"}, {"\nERROR: Missing subparameters for command NIC\n"}, {}},
        {"two dashes", {"--NIC=1"}, {"\nERROR: Invalid command line parameter: --NIC\n"}, {}},
        {"unknown option", {"-NOSUCH"}, {"\nERROR: Invalid command line parameter: -NOSUCH\n"}, {}},
        {"value without option", {"1"}, {"\nERROR: Invalid command line parameter: 1\n"}, {}},
        {"switch with a value", {"-QUIET=1"}, {"\nERROR: Invalid argument for command line parameter QUIET: 1\n"}, {}},
        {"comma splits a value", {"-FILE=a,b"}, {"\nERROR: Invalid argument for command line parameter FILE: b\n"}, {}},
        {"second equals sign", {"-DI=1=2"}, {"\nERROR: Invalid command line parameter: 1\n"}, {}},
        {"equals after comma", {"-DI,1=2"}, {"\nERROR: Invalid command line parameter: 1\n"}, {}},
        {"number text of 17 characters",
         {"-NIC=00000000000000001"},
         {"\nERROR: Invalid argument for command line parameter NIC: 00000000000000001\n"},
         {}},
        {"not a number", {"-NIC=one"}, {"\nERROR: Invalid argument for command line parameter NIC: one\n"}, {}},
        {"alias and name",
         {"-FE", "-FLASHENABLE"},
         {"\nERROR: Conflicting parameters on command line: FLASHENABLE\n"},
         {}},
        {"two operations",
         {"-NIC=1", "-UPDATE=pxe", "-SAVEIMAGE"},
         {"\nERROR: Conflicting parameters on command line: SAVEIMAGE\n"},
         {}},
        {"two help options", {"-?", "-HELP"}, {"\nERROR: Conflicting parameters on command line: HELP\n"}, {}},
        {"PXE default with another PXE option",
         {"-NIC=1", "-STE", "-DEFCFG"},
         {"\nERROR: Conflicting parameters on command line: DEFCFG\n"},
         {}},
        {"given twice", {"-NIC=1", "-nic=2"}, {"\nERROR: Duplicate parameter on command line: NIC\n"}, {}},
        {"token of 128 characters", {"-QUIET", tooLong}, {"\nERROR: Invalid command line parameter: -QUIET\n"}, {}},
        // 254 options and the program name are 255 tokens: parsed, and
        // refused as duplicates; one more token is refused by itself.
        {"255 tokens", Repeated("-QUIET", 254), {"\nERROR: Duplicate parameter on command line: QUIET\n"}, {}},
        {"256 tokens", Repeated("-QUIET", 255), {"\nERROR: Invalid command line parameter: -QUIET\n"}, {}},
    };
    for (const auto& c : cases) {
        // Names the row in every failure reported from here to the end of this pass, since all
        // rows share the same checks.
        SCOPED_TRACE(c.what);
        ExpectRefused(c, Run(c.args));
    }
}

TEST_F(TarvolinTest, ParseErrorsNeverShowSecrets) {
    // Each row makes a piece of a secret come loose, at a space, a comma or an equals sign. For
    // other options such a piece is echoed after the name, as in "FILE: b"; here the expected text
    // has its newline straight after the name, and notPrinted lists the pieces. The last row
    // checks that a user name's leftover is still shown while the secret given before it is not.
    const std::vector<RefusedCase> cases = {
        {"value left over",
         {"-NIC=1", "-CHAPSECRET", "topsecret123", "more456"},
         {"\nERROR: Invalid argument for command line parameter CHAPSECRET\n"},
         {"topsecret", "more456"}},
        {"comma inside",
         {"-NIC=1", "-MUTUALCHAPSECRET=topsecret,456"},
         {"\nERROR: Invalid argument for command line parameter MUTUALCHAPSECRET\n"},
         {"topsecret", "456"}},
        {"equals inside",
         {"-NIC=1", "-CHAPSECRET=topsecret=456"},
         {"\nERROR: Invalid argument for command line parameter CHAPSECRET\n"},
         {"topsecret", "456"}},
        {"equals after a comma inside",
         {"-NIC=1", "-CHAPSECRET=top,secret=456"},
         {"\nERROR: Invalid argument for command line parameter CHAPSECRET\n"},
         {"top", "secret=", "456"}},
        {"other options keep their tokens",
         {"-NIC=1", "-CHAPSECRET=topsecret123", "-CHAPUSERNAME", "a", "b"},
         {"\nERROR: Invalid argument for command line parameter CHAPUSERNAME: b\n"},
         {"topsecret"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row names a port, so the refusal comes from the leftover piece and not from a
        // missing -NIC.
        ExpectRefused(c, Run(c.args));
    }
}

TEST_F(TarvolinTest, OptionRulesPrintEveryViolation) {
    // These lines parse without error and then break a rule between options. One run can report
    // several violations, so some rows expect two messages. Messages use an option's full name:
    // -DEFCFG is reported as -DEFAULTCONFIG. In the row with -STE and -SI both would need a port,
    // but only the first is reported for that, while the missing -FILE is still reported for the
    // second.
    const std::vector<RefusedCase> cases = {
        {"-ALL alone", {"-ALL"}, {"\nERROR: -ALL option does not work standalone\n"}, {}},
        {"-QUIET alone", {"-QUIET"}, {"\nERROR: -QUIET option does not work standalone\n"}, {}},
        {"-FILE alone", {"-FILE=x.flb"}, {"\nERROR: -FILE option does not work standalone\n"}, {}},
        {"-DI alone", {"-DI=pxe"}, {"\nERROR: -DI option does not work standalone\n"}, {}},
        {"-TARGET alone",
         {"-TARGET=1"},
         {"\nERROR: -TARGET option does not work standalone\n", "\nERROR: -TARGET option requires -NIC parameter\n"},
         {}},
        {"-ALL with FCoE options",
         {"-ALL", "-TARGET=1", "-WWPNPREFIX=2000"},
         {"\nERROR: Cannot use -ALL and -TARGET in the same command\n",
          "\nERROR: Cannot use -ALL and -WWPNPREFIX in the same command\n"},
         {}},
        {"-UPDATE needs -NIC", {"-UPDATE=pxe"}, {"\nERROR: -UPDATE option requires -NIC parameter\n"}, {}},
        {"-BOOTENABLE", {"-BOOTENABLE=pxe"}, {"\nERROR: -BOOTENABLE option requires -NIC or -ALL parameter\n"}, {}},
        {"alias counts", {"-DEFCFG"}, {"\nERROR: -DEFAULTCONFIG option requires -NIC or -ALL parameter\n"}, {}},
        {"only the first of a chain",
         {"-STE", "-SI"},
         {"\nERROR: -SETUPENABLE option requires -NIC or -ALL parameter\n",
          "\nERROR: -SAVEIMAGE option requires -FILE parameter\n"},
         {"-SAVEIMAGE option requires -NIC"}},
        {"second of a chain", {"-RC", "-FILE=c.bin"}, {"\nERROR: -RESTORECONFIG option requires -NIC parameter\n"}, {}},
        {"-SAVEIMAGE needs -FILE",
         {"-NIC=1", "-SAVEIMAGE"},
         {"\nERROR: -SAVEIMAGE option requires -FILE parameter\n"},
         {}},
        {"-RESTOREIMAGE needs -FILE",
         {"-NIC=1", "-RI"},
         {"\nERROR: -RESTOREIMAGE option requires -FILE parameter\n"},
         {}},
        {"-O needs -E or -NIC", {"-O=ports.txt", "-QUIET"}, {"\nERROR: -O option requires -E or -NIC parameter\n"}, {}},
        {"-TARGET needs a setting",
         {"-NIC=1", "-TARGET=1"},
         {"\nERROR: Missing parameter -WWPN, -FCOELUN, -FCOEVLAN, or -BOOTORDER for -TARGET\n"},
         {}},
        {"settings need -TARGET",
         {"-NIC=1", "-FCOELUN=3", "-BOOTORDER=1"},
         {"\nERROR: -FCOELUN option requires -TARGET parameter\n",
          "\nERROR: -BOOTORDER option requires -TARGET parameter\n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The host has no supported port, so exit code 1 instead of 2 shows that the rules are
        // checked before the scan.
        ExpectRefused(c, Run(c.args));
    }
}

// Command lines that parse and pass the rules: -EXITCODES at the end runs
// alone once the rules have passed, before any port is scanned.
TEST_F(TarvolinTest, AcceptedCommandLines) {
    // Covers the ways to write an option: a dash or a slash, either case, and a space, a comma or
    // an equals sign before the value. Numbers may be hexadecimal with or without 0x, so A passes
    // as a port number. -UP=pxe passes without -NIC, although -UPDATE=pxe is refused without it.
    // The last line meets both rules for -TARGET, a port and a setting.
    const std::vector<std::vector<std::string>> accepted = {
        {"-nic=1"},
        {"/NIC=1"},
        {"-NIC", "1"},
        {"-NIC,1"},
        {"-NIC=0x2"},
        {"-NIC=A"},
        {"-NIC=0000000000000001"},
        {"-MODE=FFFF", "-ALL"},
        {"-E", "-O=ports.txt"},
        {"-UP=pxe"},
        // Absolute paths are values of the options that take a file name.
        {"-NIC=1", "-SAVEIMAGE", "-FILE", "/tmp/saved.flb"},
        {"-NIC=1", "/RI", "/FILE=/var/tmp/saved.flb"},
        {"-NIC=1", "-I", "/etc/iscsi.txt"},
        {"-E", "-O", "/tmp/ports.txt"},
        {"-NIC=1", "-TARGET=1", "-FCOELUN=3"},
    };
    // Taken by value because -EXITCODES is added to the copy; the table itself is const.
    for (auto args : accepted) {
        // Made before -EXITCODES is added, so a failure shows the command line under test. The
        // size check keeps lines of one argument from reading args[1].
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : std::string()));
        args.push_back("-EXITCODES");
        const RunResult run = Run(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Finding the text at position 0 means that nothing, neither an error nor a banner, was
        // printed before the list.
        EXPECT_EQ(run.output.rfind("\nExit codes:\n", 0), 0u) << run.output;
    }
}

// A port named on a machine without supported ports: the scan finds none.
TEST_F(TarvolinTest, PortNamedWithoutSupportedPort) {
    // 2 is a valid port number for the parser, so the run passes the rules, prints the banner and
    // fails only at the scan.
    const RunResult run = Run({"-NIC=2"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nKavex(R) Selvarun\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nERROR: No supported network port detected.\n")) << run.output;
    // The hint belongs to a run without any options, as NoOptionsWithoutSupportedPort shows.
    EXPECT_FALSE(Contains(run.output, "-? for help")) << run.output;
}

// A slash can open an option as well as a path. "/SAVEIMAGE" matches an option's name and is taken
// as that option, which leaves -FILE without a value; "/tmp/saved.flb" matches none and is
// accepted as a file name.
TEST_F(TarvolinTest, AnOptionNameIsNoPath) {
    const RunResult run = Run({"-NIC=1", "-SAVEIMAGE", "-FILE", "/SAVEIMAGE"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nERROR: Missing subparameters for command FILE\n")) << run.output;
}

TEST_F(TarvolinTest, NoOptionsWithoutSupportedPort) {
    const RunResult run = Run({});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    // The whole output is compared, which fixes the order of banner, hint and error. The program's
    // name appears twice and depends on the tree's word size. The first literal is made a
    // std::string because two character pointers cannot be added.
    const std::string expected = std::string("\nKavex(R) Selvarun\n") + oxatest::TarvolinName() +
                                 " version 1.2.33.0\nCopyright (C) Kavex Corporation\n\nType " +
                                 oxatest::TarvolinName() +
                                 " -? for help\n\nERROR: No supported network port detected.\n";
    EXPECT_EQ(run.output, expected);
}

TEST_F(TarvolinTest, ExitCodeList) {
    const RunResult run = Run({"-EXITCODES"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Compared in full, so a changed number, text or column fails here. AcceptedCommandLines
    // depends on the heading, and the other tests of this program on the numbers, so a change to
    // the list has to be carried over to them.
    EXPECT_EQ(run.output,
              "\nExit codes:\n"
              "     0 : All Tarvolin operations completed successfully.\n"
              "     1 : Bad command line parameter.\n"
              "     2 : No supported network port detected.\n"
              "     3 : Invalid network port selected.\n"
              "     4 : FLASH operation failed.\n"
              "     5 : EEPROM read operation failed.\n"
              "     6 : EEPROM write operation failed.\n"
              "     7 : File content is missing or corrupt.\n"
              "     8 : Operator termination.\n"
              "     9 : LOM not supported for selected operation.\n"
              "    10 : Network port is not bootable.\n"
              "    11 : FLASH memory is disabled for flash firmware.\n"
              "    12 : FLASH memory too small for selected firmware.\n"
              "    13 : Programming iSCSI boot configurations failed.\n"
              "    14 : System memory allocation failed.\n"
              "    15 : File operation failed.\n");
}

TEST_F(TarvolinTest, HelpScreen) {
    // Begins with the newline that ends the line before it; the line count at the end of this test
    // relies on that.
    const char* const kPause = "\n> Press ENTER key to continue, 'q' to exit:";
    // With -QUIET the help comes in one piece without pauses, so its layout can be checked without
    // the prompts in between.
    const RunResult quiet = Run({"-HELP", "-QUIET"});
    EXPECT_EQ(quiet.exitCode, 0);
    const std::string& help = quiet.output;
    EXPECT_EQ(help.rfind("\r\nRUNNING Tarvolin\r\n================\r\n", 0), 0u) << help;
    EXPECT_FALSE(Contains(help, kPause));
    EXPECT_FALSE(Contains(help, "Selvarun"));
    // Every line ends in CR LF.
    for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
        // Guards the next check: for a newline at position 0, at - 1 would wrap round to the
        // largest size_t.
        ASSERT_GT(at, 0u);
        ASSERT_EQ(help[at - 1], '\r') << "line ending at " << at;
    }
    const char* const kHeadings[] = {"GENERAL OPTIONS:",
                                     "POWER MANAGEMENT OPTIONS:",
                                     "ADAPTER SELECTION OPTIONS:",
                                     "ADAPTER FLASH ENABLE/DISABLE OPTIONS:",
                                     "FLASH PROGRAMMING OPTIONS:",
                                     "PXE BOOT CONFIGURATION OPTIONS: (Can be used with -NIC or -ALL)",
                                     "PXE BOOT CONFIGURATION OPTIONS CONTINUED:",
                                     "ISCSI BOOT CONFIGURATION OPTIONS:",
                                     "PORT CONFIGURATION OPTIONS FOR ISCSI INITIATOR:",
                                     "ISCSI TARGET CONFIGURATION OPTIONS:",
                                     "AUTHENTICATION CONFIGURATION OPTIONS:",
                                     "FCOE GENERAL CONFIGURATION OPTIONS:",
                                     "FCOE TARGET CONFIGURATION OPTIONS:"};
    size_t last = 0;
    for (const char* heading : kHeadings) {
        // The line ends on both sides make sure that the heading fills a line of its own and is
        // not just part of a longer one.
        const size_t at = help.find(std::string("\r\n") + heading + "\r\n");
        EXPECT_NE(at, std::string::npos) << heading;
        // When a heading is missing, at is npos and becomes last, so every heading after it is
        // reported as out of order too. The first failure is the one to look at.
        EXPECT_GT(at, last) << heading << " out of order";
        last = at;
    }

    // Without -QUIET the screen pauses every 23 lines; an answer other than
    // 'q' (here the end of the input) goes on, so the whole text follows.
    const RunResult paged = Run({"-?"});
    EXPECT_EQ(paged.exitCode, 0);
    EXPECT_TRUE(Contains(paged.output, kPause)) << paged.output;
    EXPECT_TRUE(Contains(paged.output, "FCOE TARGET CONFIGURATION OPTIONS:"));
    const size_t firstPause = paged.output.find(kPause);
    size_t lines = 0;
    // Counts the newlines before the first prompt. The prompt's own leading newline is at
    // firstPause and is left out, so the count is that of the full lines shown before the pause.
    for (size_t i = 0; i < firstPause; i++) {
        lines += paged.output[i] == '\n';
    }
    EXPECT_EQ(lines, 23u);
}

// The help names every option of the option table.
TEST_F(TarvolinTest, HelpNamesEveryOption) {
    // Help and option names are both put in upper case, so the comparison does not depend on how
    // either of them is written.
    std::string help = Run({"-HELP", "-QUIET"}).output;
    std::transform(help.begin(), help.end(), help.begin(), ::toupper);
    // The row of kind RUX_PARAM_END closes the table; the loop stops there without reading its
    // name.
    for (u32 row = 0; gParams[row].Kind != RUX_PARAM_END; row++) {
        std::string option = std::string("-") + gParams[row].Name;
        if (option.find("_OPTIONS") != std::string::npos) {
            continue;  // a section marker
        }
        std::transform(option.begin(), option.end(), option.begin(), ::toupper);
        EXPECT_TRUE(Contains(help, option)) << option;
    }
    for (const char* example : {"-UP=pxe", "-FILE=pxeimg.flb", "-up=combo"}) {
        // Runs the help again because the copy above is in upper case by now, and these examples
        // must appear exactly as written, "-UP=pxe" as well as "-up=combo".
        EXPECT_TRUE(Contains(Run({"-HELP", "-QUIET"}).output, example)) << example;
    }
}

// Base options run before any port is scanned; those whose handlers are not
// built report it and end with the exit code of "Unsupported feature".
// The base options run before any port is scanned: without the FLB file
// they end with its exit code, and without any banner.
TEST_F(TarvolinTest, BaseOptionsRunAlone) {
    // Each row holds the complete output, so a banner or any further message would fail the
    // comparison. The first file does not exist, and the second row joins a known image type with
    // an unknown one.
    const struct {
        std::vector<std::string> args;
        const char* printed;
    } cases[] = {
        {{"-FLBVERSIONS", "-FILE=/nonexistent/BOOTIMG.FLB"},
         "\nERROR: Could not open specified file /nonexistent/BOOTIMG.FLB"},
        {{"-DI=pxe+nosuch", "-DEVID=0x10D3"}, "ERROR: Invalid Image Type(pxe+nosuch)\n)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const RunResult run = Run(c.args);
        // 15 is the code for a failed file operation and 1 the one for a bad parameter, as
        // ExitCodeList prints them. Neither is 2, which a scan of this host would give.
        EXPECT_EQ(run.exitCode, c.args.front() == "-FLBVERSIONS" ? 15 : 1) << run.output;
        EXPECT_EQ(run.output, c.printed);
    }
}

}  // namespace
