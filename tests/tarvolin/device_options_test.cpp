// Tarvolin's device section end to end: the port list of -E (on screen and
// into a file), the LED blink on the virtual clock, and Wake-on-LAN with
// the EEPROM words it changes, and the reset after Wake-on-LAN is
// disabled, which builds no descriptor rings.
#include "tests/tarvolin/zqj_host.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using oxatest::Contains;
using tarvtest::ChecksumSum;
using tarvtest::Word;
using tarvtest::Zqj;
using tarvtest::ZqjSetup;
using tarvtest::ZqjTest;

class DeviceOptionsTest : public ZqjTest {};

ZqjSetup WritesFail(ZqjSetup setup) {
    setup.eepromWritesFail = true;
    return setup;
}

const char* const kList = "NIC= 1 MACAddress=001B21000001\nNIC= 2 MACAddress=001B21000000\n";

TEST_F(DeviceOptionsTest, PortListOnScreen) {
    Make(Zqj({}, 2));
    const auto run = Run({"-E"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, std::string("\n\n") + kList)) << run.output;
}

TEST_F(DeviceOptionsTest, PortListIntoFile) {
    Make(Zqj({}, 2));
    const std::string file = host_ + "/ports.txt";
    const auto run = Run({"-E", "-O=" + file});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(oxatest::ReadFile(file), kList);
    EXPECT_TRUE(Contains(run.output, "\nMAC address list written to " + file + "\n")) << run.output;
    EXPECT_FALSE(Contains(run.output, "MACAddress=")) << run.output;

    // A file that cannot be made: exit code 15, and nothing is written.
    const std::string missing = host_ + "/no/such/dir/ports.txt";
    const auto refused = Run({"-E", "-O", missing});
    EXPECT_EQ(refused.exitCode, 15) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "\nERROR: Could not open specified file")) << refused.output;
    EXPECT_FALSE(Contains(refused.output, "MACAddress=")) << refused.output;
    EXPECT_FALSE(oxatest::FileExists(missing));

    // A symbolic link in the file's place is not followed.
    const std::string target = host_ + "/target.txt";
    const std::string link = host_ + "/link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(Run({"-E", "-O=" + link}).exitCode, 15);
    EXPECT_FALSE(oxatest::FileExists(target));
}

// The LED blinks for ten seconds of the host's virtual clock.
TEST_F(DeviceOptionsTest, Blink) {
    Make(Zqj({}, 2));
    const uint64_t before = State().clockNs;
    const auto run = Run({"-NIC=2", "-BLINK"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nThe LED on port 2 is now blinking\nIt will blink for about 10 seconds"))
        << run.output;
    EXPECT_FALSE(Contains(run.output, "port 1 is now blinking")) << run.output;
    EXPECT_GE(State().clockNs - before, 10000000000ull);

    // Two ports and none named: nothing is selected.
    const auto none = Run({"-BLINK"});
    EXPECT_EQ(none.exitCode, 1) << none.output;
    EXPECT_FALSE(Contains(none.output, "is now blinking")) << none.output;
}

// -WOLE and -WOLD: the words of each port, the checksum kept, each port's
// result on its line, the list's Wake-on-LAN column and the exit code.
TEST_F(DeviceOptionsTest, WakeOnLan) {
    const struct {
        const char* what;
        ZqjSetup setup;
        std::vector<std::string> args;
        std::vector<Word> after;
        std::vector<std::string> printed;
        int exitCode;
    } cases[] = {
        {"enable: Wake-on-LAN and PME#",
         Zqj({{0x24, 0x0000}}),
         {"-WOLE"},
         {{0x24, 0x0400}, {0x0F, 0x8000}},
         {"\nEnabling Wake On LAN for port 1...Success\n", " 1   001B21000001   Gigabit YES "},
         0},
        {"disable",
         Zqj({{0x0F, 0x8000}}),
         {"-WOLDISABLE"},
         {{0x24, 0x0000}, {0x0F, 0x8000}},
         {"\nDisabling Wake On LAN for port 1...Success\n", " 1   001B21000001   Gigabit NO  "},
         0},
        // Function 0 serves LAN port 1, whose bits are in word 0x14.
        {"swapped ports",
         Zqj({{0x21, 0x1000}, {0x24, 0x0000}}),
         {"-WOLENABLE"},
         {{0x14, 0x0400}, {0x24, 0x0000}},
         {"\nEnabling Wake On LAN for port 1...Success\n"},
         0},
        // The second function of this controller has no Wake-on-LAN: its
        // refusal is the last status.
        {"every port",
         Zqj({{0x24, 0x0000}}, 2),
         {"-ALL", "-WOLE"},
         {{0x24, 0x0400}, {0x14, 0x0000}},
         {"\nEnabling Wake On LAN for port 1...Success\n", "\nEnabling Wake On LAN for port 2...Unsupported feature\n",
          " 2   001B21000000   Gigabit N/A "},
         3},
        {"the refused port alone",
         Zqj({{0x24, 0x0400}}, 2),
         {"-NIC=2", "-WOLD"},
         {{0x24, 0x0400}, {0x14, 0x0000}},
         {"\nDisabling Wake On LAN for port 2...Unsupported feature\n"},
         3},
        {"no port selected", Zqj({{0x24, 0x0000}}, 2), {"-WOLE"}, {{0x24, 0x0000}}, {}, 1},
        {"EEPROM cannot be written",
         WritesFail(Zqj({{0x24, 0x0000}})),
         {"-WOLE"},
         {{0x24, 0x0000}, {0x0F, 0x0000}},
         {"\nEnabling Wake On LAN for port 1...EEPROM write failed\n"},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.setup);
        const auto run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        const auto words = Words();
        for (const Word& w : c.after) {
            EXPECT_EQ(words[w.offset], w.value) << "word 0x" << std::hex << w.offset;
        }
        EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
        for (const auto& line : c.printed) {
            EXPECT_TRUE(Contains(run.output, line)) << "missing: " << line << "\n" << run.output;
        }
        TearDown();
        SetUp();
    }
}

// A controller whose functions appear again on the next bus wakes the
// system only from its first function on the first bus; the second
// functions never.
TEST_F(DeviceOptionsTest, WakeOnLanOfARepeatedController) {
    ZqjSetup setup = Zqj({{0x24, 0x0000}}, 2, 0x10BC);
    setup.buses = 2;
    Make(setup);
    const auto run = Run({"-ALL", "-WOLE"});
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nEnabling Wake On LAN for port 1...Success\n")) << run.output;
    for (const char* port : {"2", "3", "4"}) {
        EXPECT_TRUE(
            Contains(run.output, std::string("\nEnabling Wake On LAN for port ") + port + "...Unsupported feature\n"))
            << run.output;
    }
    EXPECT_EQ(Words()[0x24], 0x0400);
    EXPECT_EQ(tarvtest::EepromWords(host_, "eeprom-02.bin")[0x24], 0x0000);
}

// After enabling Wake-on-LAN on zqp the wake-up control register (0x5800)
// gets 9; other controllers' registers are left alone.
TEST_F(DeviceOptionsTest, WakeUpControlOfZqp) {
    const struct {
        uint16_t device;
        bool written;
        const char* result;
    } cases[] = {{0x10C9, true, "Success"}, {0x105E, false, "Success"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        Make(Zqj({{0x24, 0x0000}}, 1, c.device));
        const auto run = Run({"-WOLE"});
        EXPECT_TRUE(Contains(run.output, std::string("\nEnabling Wake On LAN for port 1...") + c.result + "\n"))
            << run.output;
        bool written = false;
        for (const auto& line : oxatest::TraceLines(host_, "ioctl 0x801/21 ")) {
            written = written || Contains(line, "5800 registers value=0x9 ");
        }
        EXPECT_EQ(written, c.written);
        TearDown();
        SetUp();
    }
}

// Disabling Wake-on-LAN resets the port, and the reset selects the first
// queues again: on ports opened for their NVM that builds no ring and no
// buffer. The run takes the DMA memory a listing takes, no more.
TEST_F(DeviceOptionsTest, WakeOnLanResetBuildsNoRings) {
    for (uint16_t device : {uint16_t{0x105E}, uint16_t{0x10C9}}) {
        SCOPED_TRACE(device);
        size_t allocations[2] = {0, 0};
        const std::vector<std::string> runs[2] = {{"-E"}, {"-NIC=1", "-WOLD"}};
        for (int i = 0; i < 2; ++i) {
            Make(Zqj({{0x24, 0x0400}}, 1, device));
            const auto run = Run(runs[i]);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            allocations[i] = oxatest::TraceLines(host_, "ioctl 0x801/38 ").size();
            TearDown();
            SetUp();
        }
        EXPECT_GT(allocations[0], 0u);
        EXPECT_EQ(allocations[1], allocations[0]);
    }
}

}  // namespace
