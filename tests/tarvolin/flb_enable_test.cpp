// -FLASHENABLE, -FLASHDISABLE and -BOOTENABLE end to end: the EEPROM
// words they change, the checksum kept, the messages and the list rows.
#include "tests/tarvolin/flb_host.h"

namespace {

using namespace flbtest;
using oxatest::Contains;
using tarvtest::ChecksumSum;
using tarvtest::kChecksumSum;
using tarvtest::Word;

// Runs the tool's flash and boot options against a simulated port and judges each run by its exit
// code, its printed text and the EEPROM words left behind. The two table tests build a new host
// per row: the row's words go into the EEPROM, the tool runs with the row's arguments, and the
// words are then read back. Refused runs are held to the same checks as successful ones, so a
// refusal must leave the tested word at its starting value.
class FlbEnableTest : public FlbTest {};

// The flash-disable bit of a zqj port is bit 11 of word 0x24.
TEST_F(FlbEnableTest, FlashEnableDisable) {
    const struct {
        const char* what;
        std::vector<Word> words;
        std::vector<std::string> args;
        int exitCode;
        // Word 0x24 after the run. Disabling sets bit 11 and keeps the rest, so 0x0400 becomes
        // 0x0C00; the refused LOM row expects its starting 0x0400.
        uint16_t word24;
        // Each text must occur somewhere in the output; their order is not checked.
        std::vector<std::string> printed;
    } cases[] = {
        {"disable",
         {{0x24, 0x0400}},
         {"-NIC=1", "-FD"},
         0,
         0x0C00,
         {"\nDisabling boot ROM on port 1...Success\n", " 1   001B21000001   Gigabit YES FLASH Disabled\n"}},
        {"enable",
         {{0x24, 0x0C00}},
         {"-NIC=1", "-FLASHENABLE"},
         0,
         0x0400,
         {"\nEnabling boot ROM on port 1...Success\n", "\nReboot the system to enable the boot ROM on this port",
          " 1   001B21000001   Gigabit YES Reboot Required\n"}},
        // The word is written even when the bit is already as wanted.
        {"enable an enabled flash",
         {{0x24, 0x0400}},
         {"-NIC=1", "-FE"},
         0,
         0x0400,
         {"Success\n", " Reboot Required\n"}},
        {"LOM port",
         {{0x03, 0x0800}, {0x24, 0x0400}},
         {"-ALL", "-FLASHDISABLE"},
         9,
         0x0400,
         {"\nDisabling boot ROM on port 1...Flash on LOM device not supported\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(c.words));
        // Taken after the host is built and before the run, so the later comparison shows that
        // these options leave the flash contents alone, whatever the outcome.
        const Bytes flash = Flash();
        const auto run = RunWith(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const auto& text : c.printed) {
            EXPECT_TRUE(Contains(run.output, text)) << "missing: " << text << "\n" << run.output;
        }
        const auto words = Words();
        EXPECT_EQ(words[0x24], c.word24);
        EXPECT_EQ(ChecksumSum(words), kChecksumSum);
        EXPECT_EQ(Flash(), flash);
        // Make needs a fresh fixture for the next row, so no EEPROM or flash contents carry over.
        TearDown();
        SetUp();
    }
}

// -BOOTENABLE chooses the legacy boot protocol of a flashed combo image in
// bits 5 and 2:0 of the port setup word.
TEST_F(FlbEnableTest, BootEnable) {
    const struct {
        const char* what;
        uint16_t preboot;
        // Starting value of word 0x30. Only the protocol bits may change: 0x0120 with "iscsi"
        // loses bit 5 and gets 1 in bits 2:0, giving 0x0101, while bit 8 stays. A word that
        // already selects iSCSI, such as 0x0122, keeps its 2 and only loses bit 5.
        uint16_t setup;
        const char* value;
        // Zero does not by itself mean an update: the discrete PXE row also ends with 0, and its
        // printed text tells it apart.
        int exitCode;
        uint16_t newSetup;
        std::string printed;
    } cases[] = {
        {"iscsi after PXE", 0x4013, 0x0120, "iscsi", 0, 0x0101, "\nSuccessfully updated on port 1\n"},
        {"iscsi keeps the priority", 0x4013, 0x0122, "ISCSI", 0, 0x0102, "\nSuccessfully updated on port 1\n"},
        {"iscsi after FCoE", 0x4033, 0x0124, "iscsi", 0, 0x0101, "\nSuccessfully updated on port 1\n"},
        {"pxe", 0x4013, 0x0101, "pxe", 0, 0x0120, "\nSuccessfully updated on port 1\n"},
        {"disabled", 0x4013, 0x0120, "disabled", 0, 0x0121, "\nSuccessfully updated on port 1\n"},
        {"fcoe", 0x4033, 0x0120, "fcoe", 0, 0x0124, "\nSuccessfully updated on port 1\n"},
        {"discrete PXE", 0x4003, 0x0120, "pxe", 0, 0x0120,
         "\n Found discrete ROM in the flash for NIC 1\n The -BOOTENABLE command can only be used on flashed combo "
         "images"},
        {"FCoE not flashed", 0x4013, 0x0120, "fcoe", 3, 0x0120, "\nERROR: FCOE is not flashed on port 1\n"},
        {"PXE not flashed", 0x4018, 0x0120, "pxe", 3, 0x0120, "\nERROR: PXE is not flashed on port 1\n"},
        {"unknown value", 0x4013, 0x0120, "none", 1, 0x0120,
         "\nERROR: Invalid argument for command line parameter -BOOTENABLE: none\n"
         "\nSelect value from 'iscsi', 'pxe', 'fcoe', or 'disabled'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port({{0x33, c.preboot}, {0x30, c.setup}}));
        const auto run = RunWith({"-NIC=1", std::string("-BOOTENABLE=") + c.value});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << "missing: " << c.printed << "\n" << run.output;
        const auto words = Words();
        EXPECT_EQ(words[0x30], c.newSetup);
        // Holds for the refused rows too, whose words must still add up.
        EXPECT_EQ(ChecksumSum(words), kChecksumSum);
        TearDown();
        SetUp();
    }
}

// A disabled flash is reported with the hint to enable it.
TEST_F(FlbEnableTest, BootEnableOnDisabledFlash) {
    // Word 0x33 is the combo value that accepts "pxe" in the table above, so bit 11 of word 0x24
    // is what makes this run end with 11.
    Make(Port({{0x33, 0x4013}, {0x30, 0x0120}, {0x24, 0x0C00}}));
    const auto run = RunWith({"-NIC=1", "-BOOTENABLE=pxe"});
    EXPECT_EQ(run.exitCode, 11) << run.output;
    EXPECT_TRUE(Contains(run.output, "Flash firmware access disabled on port 1\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nUse the \"-FLASHENABLE\" parameter to enable the flash")) << run.output;
    EXPECT_EQ(Words()[0x30], 0x0120);
}

}  // namespace
