// `simhost flb` on every preset: Tarvolin's -UPDATE takes the file it
// writes, and the combo it writes with --combo, and the port's flash then
// holds the PXE image for its device; where a port takes no update, the
// refusal is the port's own.
#include "simhost/flbbuilder.h"
#include "tests/support/testsupport.h"

#include <algorithm>

namespace {

using oxatest::RunResult;

// Whether a flash image of the host holds the PXE image simhost writes
// for one of the host's device identifiers.
bool FlashHoldsPxe(const std::string& host, const simhost::HostSpec& setup) {
    for (const simhost::DeviceSpec& device : setup.devices) {
        if (device.flash.empty()) {
            continue;
        }
        const std::vector<uint8_t> flash = oxatest::ReadBytes(host + "/" + device.flash);
        const flbtest::Bytes rom = flbtest::PxeRom(1, 3, 5, device.device);
        if (std::search(flash.begin(), flash.end(), rom.begin(), rom.end()) != flash.end()) {
            return true;
        }
    }
    return false;
}

class FlbToolTest : public oxatest::HostTest {};

TEST_F(FlbToolTest, EveryPresetTakesItsBootFirmware) {
    struct Case {
        const char* preset;
        int exitCode;         // of -NIC=1 -UPDATE
        const char* says;     // what a refusal says
        bool reaches = true;  // the image reaches the flash
        bool combo = false;   // and a combo, once for each family
    } cases[] = {
        {"default", 0, "", true, true},
        {"x86_64", 0, ""},
        {"hotplug", 0, ""},
        {"iscsi", 0, ""},
        {"sena", 0, "", true, true},
        {"pesk", 3, "Unsupported feature on port 1"},  // its ports list "FLASH Not Present"
        {"doro", 0, "", true, true},
        {"zqc", 3, "Flash is unsupported on port 1"},
        {"zqd", 0, ""},
        {"zqe", 0, ""},
        {"zqa", 0, ""},
        {"zqf", 0, ""},
        {"zqb", 0, ""},
        {"zqwlan", 9, "Flash on LOM device not supported on port 1"},
        {"zrm", 0, ""},
        {"zrn", 0, "", true, true},
        {"zrp", 0, ""},  // the image after the NVM banks
        {"vrb", 9, "Flash on LOM device not supported on port 1"},
        {"qsh", 9, "Flash on LOM device not supported on port 1"},
        {"zqn", 0, "", true, true},
        {"zqp", 0, ""},
        {"wired", 0, ""},
        {"peer", 0, ""},
    };
    std::vector<std::string> presets;
    for (const Case& c : cases) {
        presets.push_back(c.preset);
    }
    EXPECT_EQ(presets, simhost::PresetNames()) << "a row for every preset";
    const std::string tarvolin = oxatest::SimProgram(oxatest::TarvolinName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const simhost::HostSpec setup = oxatest::HostBuilder(c.preset).Machine(oxatest::TreeMachine());
        std::vector<bool> kinds = {false};
        if (c.combo) {
            kinds.push_back(true);
        }
        for (const bool combo : kinds) {
            // A directory of its own: a host made again keeps the chip
            // images it finds.
            const std::string host = host_ + "/" + c.preset + (combo ? "-combo" : "");
            std::string error;
            ASSERT_TRUE(simhost::CreateHost(host, setup, &error)) << error;
            const std::string flb = host + "/boot.flb";
            std::vector<std::string> args = {"flb", host, flb};
            if (combo) {
                args.push_back("--combo");
            }
            const RunResult made = oxatest::RunTool(args);
            ASSERT_EQ(made.exitCode, 0) << made.output;
            EXPECT_EQ(made.output, "");
            const RunResult run = oxatest::RunProgram(
                tarvolin, {"-NIC=1", combo ? "-UPDATE=COMBO" : "-UPDATE=PXE", "-FILE=" + flb, "-QUIET"}, host);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
            if (c.exitCode != 0) {
                EXPECT_TRUE(oxatest::Contains(run.output, c.says)) << run.output;
            } else {
                EXPECT_EQ(FlashHoldsPxe(host, setup), c.reaches) << (combo ? "combo" : "PXE");
            }
        }
    }
}

// The tool's own refusals: no adapter to make firmware for, a file it
// cannot write, a word after the file that is not --combo.
TEST_F(FlbToolTest, Refusals) {
    MakeHost(oxatest::HostBuilder().Setup());
    RunResult run = oxatest::RunTool({"flb", host_, HostFile("boot.flb")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "simhost: " + host_ + " has no adapter to make boot firmware for\n");
    MakeHost(oxatest::PresetHost("default"));
    run = oxatest::RunTool({"flb", host_, host_ + "/no/such/dir/boot.flb"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.find("simhost: cannot write " + host_ + "/no/such/dir/boot.flb: "), 0u) << run.output;
    run = oxatest::RunTool({"flb", host_, HostFile("boot.flb"), "--compo"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output.find("simhost: flb needs a host directory and a file (and --combo for a combo image)\n"), 0u)
        << run.output;
}

}  // namespace
