// The PXE options end to end: the simulated Tarvolin on a two-port gigabit
// adapter, judged by the EEPROM words it leaves, what it prints and its
// exit code.
#include "boot_settings_host.h"

namespace {

using boottest::BootHostTest;
using boottest::Words;
using oxatest::Contains;

// PXE flashed, with the image announcing every option (bits 1 and 2).
const u16 kPxe = 0x4007;
// Setup word: PXE as the legacy protocol, the rest clear.
const u16 kSetupPxe = 0x0020;

struct OptionCase {
    std::vector<std::string> args;
    Words start;    // laid over the PXE port's words
    Words changed;  // every word that must differ afterwards (checksum aside)
    const char* printed;
    int exitCode;
};

Words PxePort(const Words& extra) {
    Words words = {{0x33, kPxe}, {0x30, kSetupPxe}, {0x31, 0x0000}, {0x34, kSetupPxe}, {0x35, 0x0000}};
    for (const auto& [word, value] : extra) {
        words[word] = value;
    }
    return words;
}

class PxeOptionsTest : public BootHostTest {
protected:
    void Check(const OptionCase& c) {
        SCOPED_TRACE(c.args.back());
        MakeBootHost(PxePort(c.start));
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << "missing: " << c.printed << "\n" << run.output;
        EXPECT_EQ(Changed(), c.changed) << run.output;
        EXPECT_TRUE(ChecksumValid());
    }
};

// Each option changes its own bits of the port's words and nothing else,
// and the checksum stays valid.
TEST_F(PxeOptionsTest, EachOptionWritesItsBits) {
    const std::vector<OptionCase> cases = {
        {{"-NIC=1", "-STE"}, {{0x31, 0x0805}}, {{0x31, 0x0804}}, "\nEnabling Setup menu for NIC 1...done\n", 0},
        {{"-NIC=1", "-SETUPDISABLE"}, {}, {{0x31, 0x0001}}, "\nDisabling Setup menu for NIC 1...done\n", 0},
        {{"-NIC=1", "-TLE"}, {{0x31, 0x0003}}, {{0x31, 0x0001}}, "\nEnabling Title message for NIC 1...done\n", 0},
        {{"-NIC=1", "-TITLEDISABLE"}, {}, {{0x31, 0x0002}}, "\nDisabling Title message for NIC 1...done\n", 0},
        {{"-NIC=1", "-SETRETRY"}, {}, {{0x31, 0x0800}}, "\nEnabling Continuous Retry for PXE on NIC  1...done\n", 0},
        {{"-NIC=1", "-CLEARRETRY"},
         {{0x31, 0x0801}},
         {{0x31, 0x0001}},
         "\nDisabling Continuous Retry for PXE on NIC  1...done\n",
         0},
        {{"-NIC=1", "-MSE"}, {}, {{0x30, 0x0120}}, "\nEnabling Control-S Setup message for NIC 1...done\n", 0},
        {{"-NIC=1", "-MESSAGEDISABLE"},
         {{0x30, 0x0120}},
         {{0x30, 0x0020}},
         "\nDisabling Control-S Setup message for NIC 1...done\n",
         0},
        {{"-NIC=1", "-SWT=0"}, {}, {{0x30, 0x00E0}}, "\nSetting NIC 1 wait time to 0 seconds...done\n", 0},
        {{"-NIC=1", "-SWT=3"}, {}, {{0x30, 0x0060}}, "\nSetting NIC 1 wait time to 3 seconds...done\n", 0},
        {{"-NIC=1", "-SETWAITTIME=5"},
         {{0x30, 0x00E0}},
         {{0x30, 0x00A0}},
         "\nSetting NIC 1 wait time to 5 seconds...done\n",
         0},
        {{"-NIC=1", "-SWT=2"},
         {{0x30, 0x00E0}},
         {{0x30, 0x0020}},
         "\nSetting NIC 1 wait time to 2 seconds...done\n",
         0},
        {{"-NIC=1", "-MODE=0x0803"},
         {{0x31, 0x4000}},
         {{0x31, 0x0803}},
         "\nWriting Mode setting in EEPROM for NIC 1...done\n",
         0},
        {{"-NIC=1", "-100F"},
         {},
         {{0x30, 0x1820}},
         "\nForcing 100 Full in the EEPROM for PXE use on NIC 1...done\n",
         0},
        {{"-NIC=1", "-100H"},
         {},
         {{0x30, 0x0820}},
         "\nForcing 100 Half in the EEPROM for PXE use on NIC 1...done\n",
         0},
        {{"-NIC=1", "-10F"}, {}, {{0x30, 0x1420}}, "\nForcing 10 Full in the EEPROM for PXE use on NIC 1...done\n", 0},
        {{"-NIC=1", "-10H"}, {}, {{0x30, 0x0420}}, "\nForcing 10 Half in the EEPROM for PXE use on NIC 1...done\n", 0},
        {{"-NIC=1", "-AUTONEG"},
         {{0x30, 0x1820}},
         {{0x30, 0x0020}},
         "\nSetting Auto-Negotiate in the EEPROM for PXE use on NIC 1...done\n",
         0},
        {{"-NIC=1", "-DEFCFG"},
         {{0x33, 0x4003}, {0x30, 0x1AE5}, {0x31, 0x0803}},
         {{0x30, 0x0100}, {0x31, 0x4000}},
         "\nSetting PXE EEPROM words back to defaults on NIC 1...done\n",
         0},
        // The second function has words of its own.
        {{"-NIC=2", "-STE"},
         {{0x31, 0x0001}, {0x35, 0x0001}},
         {{0x35, 0x0000}},
         "\nEnabling Setup menu for NIC 2...done\n",
         0},
        {{"-NIC=2", "-MSE"}, {}, {{0x34, 0x0120}}, "\nEnabling Control-S Setup message for NIC 2...done\n", 0},
        // With -ALL every port gets the setting.
        {{"-ALL", "-100F"},
         {},
         {{0x30, 0x1820}, {0x34, 0x1820}},
         "\nForcing 100 Full in the EEPROM for PXE use on NIC 2...done\n",
         0},
        // The power-management options write the words the wake-up
        // settings live in: APM in word 0x24 bit 10, PME# in word 0x0F bit 15.
        {{"-NIC=1", "-APME"}, {{0x24, 0x0000}}, {{0x24, 0x0400}}, "\nEnabling APM for NIC 1...done\n", 0},
        {{"-NIC=1", "-APMD"}, {{0x24, 0x0C00}}, {{0x24, 0x0800}}, "\nDisabling APM for NIC 1...done\n", 0},
        {{"-NIC=1", "-APMPMEE"}, {{0x0F, 0x0000}}, {{0x0F, 0x8000}}, "\nEnabling APM PME# for NIC 1...done\n", 0},
        {{"-NIC=1", "-APMPMED"}, {{0x0F, 0x8001}}, {{0x0F, 0x0001}}, "\nDisabling APM PME# for NIC 1...done\n", 0},
        {{"-NIC=1", "-LOWSOD"},
         {},
         {},
         "\nDisabling Legacy OS Wakeup Support for NIC 1...not supported\n\nNIC 1 does not support Legacy OS Wakeup.\n",
         3},
        {{"-NIC=1", "-LOWSOE"},
         {},
         {},
         "\nEnabling Legacy OS Wakeup Support for NIC 1...not supported\n\nNIC 1 does not support Legacy OS Wakeup.\n",
         3},
    };
    for (const auto& c : cases) {
        Check(c);
    }
}

// Ports the firmware does not serve, options the image does not know and
// values the setter refuses leave every word as it was. A port named by -NIC
// that cannot take the setting fails the run ("Invalid adapter selected");
// with -ALL such ports are passed over.
TEST_F(PxeOptionsTest, RefusedOrSkippedPortsWriteNothing) {
    const std::vector<OptionCase> cases = {
        // PXE flashed, but bits 1 and 2 clear: the gate refuses.
        {{"-NIC=1", "-STE"},
         {{0x33, 0x4001}},
         {},
         "\nERROR: Image installed on NIC 1 does not support specified option\n",
         3},
        // Only iSCSI besides PXE bit 0: the link options pass the gate, the
        // menu options do not.
        {{"-NIC=1", "-100F"},
         {{0x33, 0x4011}},
         {{0x30, 0x1820}},
         "\nForcing 100 Full in the EEPROM for PXE use on NIC 1...done\n",
         0},
        {{"-NIC=1", "-STE"},
         {{0x33, 0x4011}},
         {},
         "\nERROR: Image installed on NIC 1 does not support specified option\n",
         3},
        // No PXE image, or a capability word without its valid mark.
        {{"-NIC=1", "-STE"}, {{0x33, 0x4010}}, {}, "\nERROR: PXE is not flashed on port 1\n", 3},
        {{"-NIC=1", "-MODE=1"}, {{0x33, 0x0007}}, {}, "\nERROR: PXE is not flashed on port 1\n", 3},
        {{"-ALL", "-STE"}, {{0x33, 0x4010}}, {}, "\nERROR: PXE is not flashed on port 2\n", 0},
        // The option table admits 4, the setup word cannot hold it.
        {{"-NIC=1", "-SWT=4"}, {}, {}, "\nInvalid wait time; correct values are 0,2,3,5.", 1},
        // The defaults are PXE's alone.
        {{"-NIC=1", "-DEFCFG"},
         {{0x33, 0x4013}},
         {},
         "\nERROR: -DEFCFG not allowed when combo image is present in flash",
         3},
    };
    for (const auto& c : cases) {
        Check(c);
    }
}

// When the first port's EEPROM refuses writes, the handler says so on that
// port, goes on or stops as its option's rule says, and the run fails even
// when a later port succeeds.
TEST_F(PxeOptionsTest, WriteFailureReportedAndKept) {
    const char* const kUnableToWrite = "error\nUnable to write to EEPROM on NIC 1\n";
    const std::vector<OptionCase> cases = {
        // These go on with the next port.
        {{"-ALL", "-STE"}, {{0x31, 0x0001}, {0x35, 0x0001}}, {{0x35, 0x0000}}, kUnableToWrite, 6},
        {{"-ALL", "-TLE"},
         {{0x31, 0x0002}, {0x35, 0x0002}},
         {{0x35, 0x0000}},
         "\nEnabling Title message for NIC 1...error\nUnable to write EEPROM on NIC 1\n",
         6},
        {{"-ALL", "-DEFCFG"},
         {},
         {{0x34, 0x0100}, {0x35, 0x4000}},
         "\nSetting PXE EEPROM words back to defaults on NIC 1...error\nUnable to write default configuration to "
         "EEPROM\n",
         6},
        // These stop at the first failure.
        {{"-ALL", "-MSE"}, {}, {}, kUnableToWrite, 6},
        {{"-ALL", "-10H"}, {}, {}, kUnableToWrite, 6},
        {{"-ALL", "-APME"}, {}, {}, kUnableToWrite, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Words start = PxePort(c.start);
        start[0x33] = 0x4003;
        MakeBootHost(start, 2, {}, {0});
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        EXPECT_EQ(Contains(run.output, " NIC 2...done\n"), !c.changed.empty()) << run.output;
        EXPECT_EQ(Changed(), c.changed) << run.output;
    }
}

// A fibre port cannot force its link: -AUTONEG still says done but ends
// with "Unsupported feature"; a forced setting stops at the first port that
// refuses it and leaves the second port alone.
TEST_F(PxeOptionsTest, FibrePortRefusesForcedLink) {
    const struct {
        std::vector<std::string> args;
        const char* printed;
    } cases[] = {
        {{"-NIC=1", "-AUTONEG"}, "\nSetting Auto-Negotiate in the EEPROM for PXE use on NIC 1...done\n"},
        {{"-ALL", "-10H"},
         "\nForcing 10 Half in the EEPROM for PXE use on NIC 1...\nForcing speed and duplex not "
         "valid on NIC 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        MakeBootHost(PxePort({}), 2, {0x105F, 0x105E});
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        EXPECT_FALSE(Contains(run.output, "on NIC 2...")) << run.output;
        EXPECT_EQ(Changed(), Words{}) << run.output;
    }
}

}  // namespace
