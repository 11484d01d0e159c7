// Tarvolin's port table end to end: the rows of the port list for zqj
// ports, a port named out of range, and the EEPROM corrections the scan
// makes, judged by the output and by the EEPROM words afterwards.
#include "tests/tarvolin/zqj_host.h"

#include <cstring>

namespace {

using oxatest::Contains;
using tarvtest::ChecksumSum;
using tarvtest::Word;
using tarvtest::Zqj;
using tarvtest::ZqjSetup;
using tarvtest::ZqjTest;

class PortTableTest : public ZqjTest {};

const char* const kHeader =
    "\nPort Network Address Series  WOL Flash Firmware                    Version\n"
    "==== =============== ======= === ================================= =======\n";

// The rows of the list: address, series, Wake-on-LAN and the flash state
// the EEPROM words and the flash part give.
TEST_F(PortTableTest, Rows) {
    const struct {
        const char* what;
        ZqjSetup setup;
        std::vector<std::string> rows;
    } cases[] = {
        {"flash enabled, nothing flashed", Zqj(), {" 1   001B21000001   Gigabit YES \b FLASH Unknown\n"}},
        {"Wake-on-LAN off", Zqj({{0x24, 0x0000}}), {" 1   001B21000001   Gigabit NO  "}},
        {"flash disabled", Zqj({{0x24, 0x0C00}}), {" 1   001B21000001   Gigabit YES FLASH Disabled\n"}},
        {"LAN on motherboard", Zqj({{0x03, 0x0800}}), {" 1   001B21000001   Gigabit YES LOM,PXE,\b \n"}},
        {"subsystem vendor of LOM boards",
         Zqj({}, 1, 0x105E, 0x1028, 0x0001),
         {" 1   001B21000001   Gigabit YES LOM,PXE,\b \n"}},
        {"no flash part identified",
         Zqj({}, 1, 0x105E, 0x8086, 0x115E, "0x0000"),
         {" 1   001B21000001   Gigabit YES FLASH Not Present\n"}},
        // The second function of this controller cannot wake the system;
        // its station address differs in the lowest bit.
        {"two functions", Zqj({}, 2), {" 1   001B21000001   Gigabit YES ", " 2   001B21000000   Gigabit N/A "}},
        // Function 0 serves LAN port 1: its Wake-on-LAN and flash bits are
        // in word 0x14.
        {"LAN ports swapped",
         Zqj({{0x21, 0x1000}, {0x14, 0x0C00}, {0x24, 0x0000}}),
         {"   Gigabit YES FLASH Disabled\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.setup);
        const auto run = Run({});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ASSERT_TRUE(Contains(run.output, kHeader)) << run.output;
        const std::string table = run.output.substr(run.output.find(kHeader) + strlen(kHeader));
        size_t at = 0;
        for (const auto& row : c.rows) {
            const size_t found = table.find(row, at);
            EXPECT_NE(found, std::string::npos) << "missing row: " << row << "\n" << table;
            at = found == std::string::npos ? at : found;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PortTableTest, NicOutOfRange) {
    Make(Zqj({}, 2));
    const auto run = Run({"-NIC=3", "-WOLE"});
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nERROR: Out of range value specified for parameter -NIC: 3\n")) << run.output;
    EXPECT_FALSE(Contains(run.output, "Enabling Wake On LAN")) << run.output;
    EXPECT_TRUE(Contains(run.output, kHeader)) << run.output;
}

// At most 16 ports are opened; a port that does not open empties the table.
TEST_F(PortTableTest, ScanLimits) {
    ZqjSetup many = Zqj();
    many.buses = 17;
    Make(many);
    const auto run = Run({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output,
                         "\nWARNING: This system has more network ports than Tarvolin can support (16)\n"
                         "Operation continued\n"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "\n 16   001B21000001   Gigabit ")) << run.output;
    EXPECT_FALSE(Contains(run.output, "\n 17 ")) << run.output;
    TearDown();
    SetUp();

    ZqjSetup refused = Zqj({}, 2);
    refused.regionsResult = 1;
    Make(refused);
    const auto failed = Run({"-NIC=1", "-WOLE"});
    EXPECT_EQ(failed.exitCode, 2) << failed.output;
    EXPECT_TRUE(Contains(failed.output, "\nERROR: Adapter initialization failed")) << failed.output;
    EXPECT_FALSE(Contains(failed.output, "Port Network Address")) << failed.output;
    EXPECT_FALSE(Contains(failed.output, "Wake On LAN")) << failed.output;
}

// Corrections of the scan: each rewrites its word only when it is wrong,
// and the checksum stays right.
TEST_F(PortTableTest, ScanCorrections) {
    const struct {
        const char* what;
        ZqjSetup setup;
        uint32_t word;
        uint16_t after;
        const char* printed;
    } cases[] = {
        // This device's firmware expects 2 in bits 10:8 of word 0x0F.
        {"word 0x0F of 0x10D5", Zqj({{0x0F, 0x8100}}, 1, 0x10D5), 0x0F, 0x8200, nullptr},
        {"word 0x0F of 0x10D5 already right", Zqj({{0x0F, 0x0200}}, 1, 0x10D5), 0x0F, 0x0200, nullptr},
        {"word 0x0F of another device", Zqj({{0x0F, 0x8100}}), 0x0F, 0x8100, nullptr},
        // OEM boards announce iSCSI in the preboot capability word.
        {"OEM A with its subsystem", Zqj({{0x33, 0x4007}}, 1, 0x105E, 0x17AA, 0x1020), 0x33, 0x4013, nullptr},
        {"OEM A, other subsystem", Zqj({{0x33, 0x4007}}, 1, 0x105E, 0x17AA, 0x1021), 0x33, 0x4007, nullptr},
        {"OEM B, any subsystem", Zqj({{0x33, 0x4003}}, 1, 0x105E, 0x1734, 0x0042), 0x33, 0x4013, nullptr},
        {"OEM B, iSCSI already there", Zqj({{0x33, 0x4017}}, 1, 0x105E, 0x1734, 0x0042), 0x33, 0x4017, nullptr},
        {"OEM B, word without its valid mark", Zqj({{0x33, 0x0003}}, 1, 0x105E, 0x1734, 0x0042), 0x33, 0x0003, nullptr},
        // Only one port may hold the iSCSI primary role.
        {"second iSCSI primary", Zqj({{0x30, 0x0002}, {0x34, 0x0102}}, 2), 0x34, 0x0101,
         "\nWARNING: Multiple iSCSI primary port enabled. Disabling port 2\n"},
        {"second iSCSI secondary", Zqj({{0x30, 0x0003}, {0x34, 0x0003}}, 2), 0x34, 0x0001,
         "\nWARNING: Multiple iSCSI secondary port enabled. Disabling port 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.setup);
        const auto run = Run({});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const auto words = Words();
        ASSERT_GT(words.size(), c.word);
        EXPECT_EQ(words[c.word], c.after) << std::hex << words[c.word];
        EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
        if (c.printed != nullptr) {
            EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        } else {
            EXPECT_FALSE(Contains(run.output, "WARNING")) << run.output;
        }
        TearDown();
        SetUp();
    }
}

// The listing renews the firmware's record of the combo version when it
// reads as never written; a plausible record is left alone.
TEST_F(PortTableTest, ComboVersionRecord) {
    const struct {
        uint16_t before;
        uint16_t after;
    } cases[] = {{0xFFFF, 0x0000}, {0x2000, 0x0000}, {0x1234, 0x1234}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Make(Zqj({{0x36, c.before}}));
        EXPECT_EQ(Run({}).exitCode, 0);
        const auto words = Words();
        EXPECT_EQ(words[0x36], c.after);
        EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
        TearDown();
        SetUp();
    }
}

}  // namespace
