// host.json and the simhost tool: what is accepted, what is refused and how
// the refusal reads; hosts made from presets and files, and shown.
#include "simtest.h"

#include <sys/stat.h>

namespace {

using simtest::ReadFile;
using simtest::RunTool;
using simtest::SimHostTest;
using simtest::ToolRun;
using simtest::TwoPortHost;
using simtest::WriteFile;

class HostFileTest : public SimHostTest {
protected:
    bool InitFrom(const std::string& json, std::string* error) {
        WriteFile(dir_ + "/host.json", json);
        return simhost::InitHostFromJson(dir_, error);
    }
};

const char* const kMinimalDevice =
    R"({"slot": "0000:02:00.0", "vendor": "0x8086", "device": "0x10D3"})";

TEST_F(HostFileTest, SparseFileTakesDefaults) {
    std::string error;
    ASSERT_TRUE(InitFrom(std::string(R"({"devices": [)") + kMinimalDevice + "]}", &error)) << error;
    simhost::HostSpec spec;
    ASSERT_TRUE(simhost::LoadSpec(dir_, &spec, &error)) << error;
    EXPECT_EQ(spec.machine, "i686");
    EXPECT_EQ(spec.driver.version, "1.1.1.0");
    EXPECT_EQ(spec.driver.major, 250u);
    ASSERT_EQ(spec.devices.size(), 1u);
    EXPECT_EQ(spec.devices[0].device, 0x10D3);
    EXPECT_TRUE(spec.devices[0].interface.empty());
    const simhost::HostState state = State();
    EXPECT_FALSE(state.driverLoaded);
    EXPECT_EQ(state.clockNs, simhost::kInitialClockNs);
    EXPECT_TRUE(state.interfaces.empty());
}

TEST_F(HostFileTest, SpecSurvivesTheFile) {
    simhost::HostSpec spec = TwoPortHost();
    spec.machine = "x86_64";
    spec.uid = 1000;
    spec.devmemOpenErrno = 13;
    spec.setitimerFails = true;
    spec.driver.version = "1.1.1.0x \"quoted\"\n";
    spec.driver.node = simhost::DriverSpec::Node::Present;
    spec.driver.nodeMajor = 251;
    spec.devices[1].revision = 0xA1;
    spec.devices[1].subsystem = 0x0001;
    spec.devices[1].flash = "flash-01.bin";
    spec.devices[1].flashChip = "0x1F45";
    spec.devices[1].flashBytes = 4096;
    spec.devices[1].busInfo = "01:00.1";
    std::string error;
    ASSERT_TRUE(simhost::CreateHost(dir_, spec, &error)) << error;
    simhost::HostSpec back;
    ASSERT_TRUE(simhost::LoadSpec(dir_, &back, &error)) << error;
    EXPECT_EQ(simhost::SpecToJson(back), simhost::SpecToJson(spec));
    EXPECT_NE(ReadFile(dir_ + "/host.json").find("\"revision\": \"0xA1\""), std::string::npos);
    EXPECT_NE(ReadFile(dir_ + "/host.json").find("\"node\": \"present\""), std::string::npos);
    // Chip images made erased: one EEPROM for both functions, the flash.
    EXPECT_EQ(ReadFile(dir_ + "/eeprom-01-00.bin"), std::string(512, '\xFF'));
    EXPECT_EQ(ReadFile(dir_ + "/flash-01.bin"), std::string(4096, '\xFF'));
    const simhost::HostState state = State();
    EXPECT_TRUE(state.nodePresent);
    EXPECT_EQ(state.nodeMajor, 251u);
}

TEST_F(HostFileTest, ExistingChipImagesAreKept) {
    WriteFile(dir_ + "/eeprom-01-00.bin", std::string("\x34\x12\x78\x56", 4));
    std::string error;
    ASSERT_TRUE(simhost::CreateHost(dir_, TwoPortHost(), &error)) << error;
    EXPECT_EQ(ReadFile(dir_ + "/eeprom-01-00.bin"), std::string("\x34\x12\x78\x56", 4));
}

TEST_F(HostFileTest, MistakesAreRefusedWithTheirPlace) {
    struct Case {
        std::string json;
        const char* message;  // the whole message
    } cases[] = {
        {R"({"relase": "2.6.32"})",
         "host.json: unknown key \"relase\" in the top level (line 1 column 2); known keys: machine, release, uid, "
         "page_size, cpus, devmem_open_errno, socket_fails, setitimer_fails, clock_fails, devices, driver"},
        {"{\n  \"driver\": {\"versoin\": \"1.1.1.0\"}\n}",
         "host.json: unknown key \"versoin\" in driver (line 2 column 14); known keys: version, loaded, major, "
         "proc_devices_line, proc_devices_name, insmod_fails, open_errno, reference_count, node, node_major"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "vendr": "0x8086"}]})",
         nullptr},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x80G6", "device": "0x105E"}]})",
         "host.json: devices[0].vendor (line 1 column 49): expected a hex string like \"0x105E\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": 32902, "device": "0x105E"}]})",
         "host.json: devices[0].vendor (line 1 column 49): expected a hex string like \"0x105E\""},
        {R"({"devices": [{"slot": "0000:01:00.0", "device": "0x105E"}]})",
         "host.json: devices[0] (line 1 column 14): the key \"vendor\" is missing"},
        {R"({"devices": [{"slot": "0000:01:20.0", "vendor": "0x8086", "device": "0x105E"}]})",
         "host.json: devices[0].slot \"0000:01:20.0\" is not SSSS:BB:DD.F (hex; device up to 1F, function up to 7)"},
        {std::string(R"({"devices": [)") + kMinimalDevice + ", " + kMinimalDevice + "]}",
         "host.json: devices[1].slot \"0000:02:00.0\" is named twice"},
        {R"({"uid": "0"})", "host.json: \"uid\" (line 1 column 9): expected a number, found a string"},
        {R"({"uid": 0.5})", "host.json: line 1 column 10: numbers in a host description are integers"},
        {R"({"uid": 0, "uid": 1})", "host.json: line 1 column 12: duplicate key \"uid\""},
        {R"({"uid": 0,})", "host.json: line 1 column 11: expected a key in double quotes"},
        {R"({"driver": {"node": "maybe"}})",
         "host.json: driver.node (line 1 column 21): expected \"auto\", \"present\" or \"absent\""},
        {R"({"driver": {"version": "123456789012345678901234567890123"}})",
         "host.json: driver.version is at most 32 characters (the driver's version field)"},
        {R"({"devices": [{"slot": "0000:01:00.0", "vendor": "0x8086", "device": "0x105E", "eeprom": "../x"}]})",
         "host.json: devices[0].eeprom \"../x\" must be a plain file name inside the host"},
        {R"({"page_size": 3000})", "host.json: page_size 3000 is not a power of two from 512 to 16777216"},
        {R"([])", "host.json: the document (line 1 column 1): expected an object, found an array"},
        {"", "host.json: line 1 column 1: unexpected end of the document"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(InitFrom(c.json, &error)) << c.json;
        if (c.message != nullptr) {
            EXPECT_EQ(error, c.message) << c.json;
        } else {
            EXPECT_EQ(error.find("host.json: unknown key \"vendr\" in devices[0] (line 1 column 79); known keys: slot, "
                                 "vendor, device,"),
                      0u)
                << error;
        }
    }
}

TEST_F(HostFileTest, ToolMakesAndShowsHosts) {
    const std::string host = dir_ + "/made/by/tool";
    ToolRun run = RunTool({"init", host});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    run = RunTool({"show", host});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string expected =
        "host " + host +
        "\n"
        "machine i686, release 2.6.32-5-686, uid 0, 4 cpus, page size 4096\n"
        "driver vkrlinux: not loaded, major 250, version \"1.1.1.0\", users 0\n"
        "/proc/devices: no line for the driver\n"
        "node /dev/oxa: absent\n"
        "clock 1.000000000 s\n"
        "refused requests 0\n"
        "devices 2\n"
        "  0000:01:00.0 8086:105E subsystem 8086:115E revision 0x06 eeprom eeprom-01-00.bin flash - interface eth0 "
        "up (flags 0x1043)\n"
        "  0000:01:00.1 8086:105E subsystem 8086:115E revision 0x06 eeprom eeprom-01-00.bin flash - interface eth1 "
        "up (flags 0x1043)\n";
    EXPECT_EQ(run.output, expected);

    run = RunTool({"init", host, "--preset", "x86_64"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = RunTool({"show"}, {"OXA_SIM_HOST=" + host});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("machine x86_64, release 2.6.32-5-amd64, uid 0"), std::string::npos) << run.output;

    // A host from a file; its mistakes are the file's.
    WriteFile(dir_ + "/mine.json", R"({"uid": 1000, "driver": {"loaded": true, "reference_count": 2}})");
    run = RunTool({"init", dir_ + "/second", "--from", dir_ + "/mine.json"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = RunTool({"show", dir_ + "/second"});
    EXPECT_NE(run.output.find("driver vkrlinux: loaded, major 250, version \"1.1.1.0\", users 2\n"
                              "/proc/devices: \"250 oxa\"\n"
                              "node /dev/oxa: present, major 250, minor 0, mode 0400\n"),
              std::string::npos)
        << run.output;
    WriteFile(dir_ + "/bad.json", R"({"machine": "i686", "uuid": 0})");
    run = RunTool({"init", dir_ + "/third", "--from", dir_ + "/bad.json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.find("simhost: host.json: unknown key \"uuid\" in the top level"), 0u) << run.output;
}

TEST_F(HostFileTest, ToolUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* firstLine;
    } cases[] = {
        {{}, 2, "usage: simhost init DIR [--preset NAME | --from FILE]"},
        {{"frobnicate"}, 2, "simhost: unknown command frobnicate"},
        {{"init"}, 2, "simhost: init needs a directory"},
        {{"init", "/tmp/x", "--preset"}, 2, "simhost: unexpected argument --preset"},
        {{"init", "/tmp/x", "--preset", "sparc"}, 2, "simhost: unknown preset \"sparc\"; presets: default, x86_64"},
        {{"show"}, 2, "simhost: show needs a directory (or OXA_SIM_HOST)"},
        {{"show", "a", "b"}, 2, "simhost: show takes one directory"},
        {{"show", "/nonexistent"}, 1, "simhost: /nonexistent is not a simulated host (no usable state.bin)"},
        {{"init", "/tmp/x", "--from", "/nonexistent.json"}, 1, "simhost: cannot read /nonexistent.json"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.firstLine);
        if (c.exitCode == 2) {
            EXPECT_NE(run.output.find("usage: simhost"), std::string::npos) << "a usage line";
        }
    }
    const ToolRun presets = RunTool({"presets"});
    EXPECT_EQ(presets.exitCode, 0);
    EXPECT_EQ(presets.output, "default\nx86_64\n");
}

}  // namespace
