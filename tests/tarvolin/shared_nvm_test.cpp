// Tarvolin against the EEPROM as the adapter has it: the chip's fault
// knobs driving the write paths' failures, a 256-word part with 16-bit
// addresses, and two runs on one port at the same time.
#include "tests/tarvolin/zqj_host.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

using oxatest::Contains;
using tarvtest::ChecksumSum;
using tarvtest::Zqj;
using tarvtest::ZqjTest;

class SharedNvmTest : public ZqjTest {
protected:
    void MakeWith(void (*change)(simhost::DeviceSpec&)) {
        simhost::HostSpec setup = tarvtest::ZqjHost(Zqj({{0x24, 0x0000}}));
        for (simhost::DeviceSpec& d : setup.devices) {
            change(d);
        }
        MakeHost(setup);
    }
};

// Each knob of the EEPROM part on -WOLE, whose first write (word 0x0F, PME
// on) comes before the Wake-on-LAN bit of word 0x24. A part that stays
// busy after its first write never finishes it and times out the next
// one's status polls; programming that changes nothing and a part that
// ignores every write fail the first write's read-back. Each run fails
// with the system's message and exit code and leaves the EEPROM as it was.
TEST_F(SharedNvmTest, EveryFaultOfThePartFailsTheWrite) {
    const struct {
        const char* name;
        void (*change)(simhost::DeviceSpec&);
    } cases[] = {
        {"stuck_busy", [](simhost::DeviceSpec& d) { d.eepromFaults.stuckBusy = true; }},
        {"fail_program", [](simhost::DeviceSpec& d) { d.eepromFaults.failProgram = true; }},
        {"write_protected", [](simhost::DeviceSpec& d) { d.eepromFaults.writeProtected = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeWith(c.change);
        const std::vector<uint16_t> before = Words();
        const auto run = Run({"-NIC=1", "-WOLE"});
        EXPECT_EQ(run.exitCode, 6) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nEnabling Wake On LAN for port 1...EEPROM write failed\n")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Success")) << run.output;
        EXPECT_EQ(Words(), before);
        TearDown();
        SetUp();
    }
}

// A 256-word SPI part with 16-bit addresses: EECD reports the width, the
// module addresses the part with two address bytes, and the words land
// where they belong.
TEST_F(SharedNvmTest, SmallPartWithSixteenBitAddresses) {
    for (uint32_t bits : {8u, 16u}) {
        SCOPED_TRACE(bits);
        simhost::HostSpec setup = tarvtest::ZqjHost(Zqj({{0x24, 0x0000}}));
        for (simhost::DeviceSpec& d : setup.devices) {
            d.eepromWords = 256;
            d.eepromAddressBits = bits;
        }
        MakeHost(setup);
        const auto run = Run({"-NIC=1", "-WOLE"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "Enabling Wake On LAN for port 1...Success")) << run.output;
        const std::vector<uint16_t> words = Words();
        ASSERT_EQ(words.size(), 256u);
        EXPECT_EQ(words[0x24], 0x0400);
        EXPECT_EQ(words[0], 0x1B00) << "station address kept";
        EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
        EXPECT_FALSE(
            oxatest::TraceLines(host_, "model 0000:01:00.0 eeprom spi WRITE opcode=0x02 word=0x0024 words=1").empty());
        for (const std::string& line : oxatest::TraceLines(host_, "model 0000:01:00.0 eeprom spi WRITE")) {
            EXPECT_TRUE(Contains(line, "word=0x00")) << "a write far from the words asked for: " << line;
        }
        TearDown();
        SetUp();
    }
}

// Two runs on port 1 at once, each in a loop: the semaphore and the grant
// keep their EEPROM accesses apart (a word and its read-back, and the
// checksum's sum and its write, are each one hold of the semaphore; the
// controller's reset waits for an access in progress), and an open that
// finds the checksum between another run's word and its update reads it
// again instead of sizing the part by trial. Wake-on-LAN on (and off, which
// resets the controller) beside the setup menu and beside an -I script that
// rewrites the port's iSCSI block word by word: every run succeeds and the
// words end as after the same runs one after the other.
TEST_F(SharedNvmTest, ConcurrentRunsLeaveTheEepromAsRunOneAfterTheOther) {
    constexpr int kRounds = 4;
    const std::string script = "script.txt";
    const char* const machinePreset = OXA_TEST_64BIT ? "x86_64" : "default";
    const struct {
        const char* preset;
        std::vector<std::vector<std::string>> loops[2];
    } cases[] = {
        {machinePreset, {{{"-NIC=1", "-WOLE"}}, {{"-NIC=1", "-STD"}, {"-NIC=1", "-STE"}}}},
        {"iscsi", {{{"-NIC=1", "-WOLE"}}, {{"-NIC=1", "-I=" + script}}}},
        {machinePreset, {{{"-NIC=1", "-WOLE"}, {"-NIC=1", "-WOLD"}}, {{"-NIC=1", "-STD"}, {"-NIC=1", "-STE"}}}},
        {"iscsi", {{{"-NIC=1", "-WOLE"}, {"-NIC=1", "-WOLD"}}, {{"-NIC=1", "-I=" + script}}}},
    };
    const std::string file = "eeprom-01-00.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const auto makeHost = [&] {
            // A fresh directory: a preset laid over an old host keeps its chip files.
            TearDown();
            SetUp();
            // The preset's adapters on a machine of this tree's kind.
            simhost::HostSpec setup = oxatest::PresetHost(c.preset);
            setup.machine = oxatest::TreeMachine();
            setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
            ASSERT_TRUE(simhost::CreateHost(host_, setup));
            oxatest::WriteFile(HostFile(script),
                               "initiatorname=iqn.2026-12.lab:side\ntargetip=192.168.1.10\ntargetport=3261\n");
        };
        const auto resolve = [&](std::vector<std::string> args) {
            for (std::string& a : args) {
                if (a == "-I=" + script) {
                    a = "-I=" + HostFile(script);
                }
            }
            return args;
        };
        // The runs one after the other.
        makeHost();
        for (const auto& loop : c.loops) {
            for (const auto& args : loop) {
                const auto run = Run(resolve(args));
                ASSERT_EQ(run.exitCode, 0) << run.output;
            }
        }
        const std::vector<uint16_t> sequential = tarvtest::EepromWords(host_, file.c_str());

        makeHost();
        const std::vector<uint16_t> start = tarvtest::EepromWords(host_, file.c_str());
        pid_t children[2];
        for (int i = 0; i < 2; i++) {
            // The child's exit code: 0 all runs succeeded, 1 a run failed and
            // said why, 2 a run failed without an error line.
            children[i] = oxatest::StartChild([&, i] {
                int result = 0;
                for (int round = 0; round < kRounds; round++) {
                    for (const auto& args : c.loops[i]) {
                        const auto run = Run(resolve(args));
                        if (run.exitCode != 0) {
                            // The child's own output shows which run failed and how.
                            fprintf(stderr, "%s exited %d:\n%s\n", args.back().c_str(), run.exitCode,
                                    run.output.c_str());
                            const bool said = Contains(run.output, "failed") ||
                                              Contains(run.output, "Unable to write to EEPROM") ||
                                              Contains(run.output, "ERROR");
                            result = std::max(result, said ? 1 : 2);
                        }
                    }
                }
                return result;
            });
            ASSERT_GE(children[i], 0);
        }
        for (pid_t child : children) {
            const oxatest::ChildExit exit = oxatest::WaitChild(child);
            ASSERT_TRUE(exit.waited);
            ASSERT_TRUE(exit.exited);
            EXPECT_EQ(exit.code, 0) << (exit.code == 2 ? "a run failed without saying why" : "a run failed");
        }
        const std::vector<uint16_t> words = tarvtest::EepromWords(host_, file.c_str());
        ASSERT_EQ(words.size(), sequential.size());
        for (uint32_t i = 0; i < words.size(); i++) {
            EXPECT_EQ(words[i], sequential[i]) << "word 0x" << std::hex << i;
        }
        EXPECT_EQ(words[0], start[0]);
        EXPECT_EQ(words[0x33], start[0x33]);
        EXPECT_EQ(ChecksumSum(words), tarvtest::kChecksumSum);
    }
}

}  // namespace
