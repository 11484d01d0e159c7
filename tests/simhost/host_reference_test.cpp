// The host reference (simhost/README.md) against the key tables, and the
// README's example commands run as written on the presets.
#include "simhost/hostimpl.h"
#include "tests/support/testsupport.h"

#include <sstream>
#include <type_traits>

namespace {

std::string SourceFile(const std::string& relative) {
    std::string here = __FILE__;  // .../tests/simhost/host_reference_test.cpp
    for (int up = 0; up < 3; up++) {
        here = here.substr(0, here.rfind('/'));
    }
    return here + "/" + relative;
}

// Every key of host.json and every fault knob, with its kind, default and
// meaning, as the reader knows them: a key added without its line in the
// reference fails here.
TEST(HostReferenceTest, KeyTablesMatchTheReference) {
    const std::string text = oxatest::ReadFile(SourceFile("simhost/README.md"));
    const std::string begin = "<!-- begin: simhost keys -->\n";
    const std::string end = "<!-- end: simhost keys -->";
    const size_t from = text.find(begin);
    const size_t to = text.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string section = text.substr(from + begin.size(), to - from - begin.size());
    EXPECT_EQ(section, simhost::KeyReference()) << "regenerate with: simhost keys";
#define SIMHOST_KNOB_LISTED(member, key, kind, value, meaning) \
    EXPECT_NE(section.find(std::string("| `") + key + "` | "), std::string::npos) << key;
    SIMHOST_GIGABIT_KNOBS(SIMHOST_KNOB_LISTED)
#undef SIMHOST_KNOB_LISTED
}

// Every knob of the table reaches host.json and comes back: a set value
// is written under its key and read into its own field, the others keep
// their defaults.
TEST(HostReferenceTest, EveryKnobRoundTripsThroughHostJson) {
    simhost::HostSpec preset;
    ASSERT_TRUE(simhost::PresetSpec("default", &preset));
#define SIMHOST_KNOB_CASE(member, key, kind, fallback, meaning)                                             \
    {                                                                                                      \
        SCOPED_TRACE(key);                                                                                 \
        simhost::HostSpec setup = preset;                                                                  \
        const simhost::knob::kind set = static_cast<simhost::knob::kind>(                                  \
            std::is_same<simhost::knob::kind, bool>::value ? 1u : 0x00050000u);                            \
        setup.devices[1].gigabitFaults.member = set;                                                      \
        const std::string text = simhost::SpecToJson(setup);                                               \
        EXPECT_NE(text.find(std::string("\"") + key + "\""), std::string::npos);                           \
        simhost::HostSpec back;                                                                            \
        std::string error;                                                                                 \
        ASSERT_TRUE(simhost::SpecFromJson(text, &back, &error)) << error;                                  \
        EXPECT_EQ(back.devices[1].gigabitFaults.member, set);                                              \
        EXPECT_EQ(back.devices[0].gigabitFaults.member, simhost::GigabitFaultSpec().member);               \
    }
    SIMHOST_GIGABIT_KNOBS(SIMHOST_KNOB_CASE)
#undef SIMHOST_KNOB_CASE
}

// The README's command lines (indented, starting with OXA_SIM_HOST= or
// build/) in order, with /tmp/ moved into a directory of the test's own;
// each must exit 0.
TEST(HostReferenceTest, ReadmeExamplesRun) {
    if (!OXA_TEST_64BIT) {
        GTEST_SKIP() << "the examples run the 64-bit programs";
    }
    const std::string dir = oxatest::MakeTempDir("readme");
    std::istringstream readme(oxatest::ReadFile(SourceFile("README.md")));
    std::string line;
    int commands = 0;
    bool sawUpdate = false, sawIscsi = false;
    while (std::getline(readme, line)) {
        if (line.rfind("    ", 0) != 0) {
            continue;
        }
        std::string command = line.substr(4);
        if (command.rfind("OXA_SIM_HOST=", 0) != 0 && command.rfind("build/", 0) != 0) {
            continue;
        }
        const size_t comment = command.find(" #");
        if (comment != std::string::npos) {
            command = command.substr(0, comment);
        }
        std::istringstream words(command);
        std::vector<std::string> args;
        std::string word;
        std::string host;
        while (words >> word) {
            for (size_t at = word.find("/tmp/"); at != std::string::npos; at = word.find("/tmp/", at + dir.size())) {
                word.replace(at, 4, dir);
            }
            if (args.empty() && word.rfind("OXA_SIM_HOST=", 0) == 0) {
                host = word.substr(13);
                continue;
            }
            args.push_back(word);
        }
        ASSERT_FALSE(args.empty()) << line;
        const std::string program = args[0];
        ASSERT_EQ(program.rfind("build/x64/sim/", 0), 0u) << line;
        args.erase(args.begin());
        sawUpdate = sawUpdate || command.find("-UPDATE") != std::string::npos;
        sawIscsi = sawIscsi || command.find("-INITIATOR") != std::string::npos;
        const auto run = oxatest::RunProgram(oxatest::SimProgram(program.substr(14).c_str()), args, host);
        EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.output;
        commands++;
    }
    EXPECT_GT(commands, 0);
    EXPECT_TRUE(sawUpdate && sawIscsi) << "the examples show an update and an iSCSI setting";
    oxatest::RemoveTree(dir);
}

}  // namespace
