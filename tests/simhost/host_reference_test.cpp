// The host reference (simhost/README.md) against the key tables, and the
// README files' example commands run as written on the presets.
#include "simhost/hostimpl.h"
#include "tests/support/testsupport.h"

#include <sstream>
#include <type_traits>

namespace {

// Every key of host.json and every fault knob, with its kind, default and
// meaning, as the reader knows them: a key added without its line in the
// reference fails here.
TEST(HostReferenceTest, KeyTablesMatchTheReference) {
    const std::string text = oxatest::ReadFile(oxatest::SourcePath("simhost/README.md"));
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
#define SIMHOST_KNOB_CASE(member, key, kind, fallback, meaning)                                                  \
    {                                                                                                            \
        SCOPED_TRACE(key);                                                                                       \
        simhost::HostSpec setup = preset;                                                                        \
        const simhost::knob::kind set =                                                                          \
            static_cast<simhost::knob::kind>(std::is_same<simhost::knob::kind, bool>::value ? 1u : 0x00050000u); \
        setup.devices[1].gigabitFaults.member = set;                                                             \
        const std::string text = simhost::SpecToJson(setup);                                                     \
        EXPECT_NE(text.find(std::string("\"") + key + "\""), std::string::npos);                                 \
        simhost::HostSpec back;                                                                                  \
        std::string error;                                                                                       \
        ASSERT_TRUE(simhost::SpecFromJson(text, &back, &error)) << error;                                        \
        EXPECT_EQ(back.devices[1].gigabitFaults.member, set);                                                    \
        EXPECT_EQ(back.devices[0].gigabitFaults.member, simhost::GigabitFaultSpec().member);                     \
    }
    SIMHOST_GIGABIT_KNOBS(SIMHOST_KNOB_CASE)
#undef SIMHOST_KNOB_CASE
}

// The command lines of the three README files: the indented lines of their
// code blocks that start with a program of a build tree, OXA_SIM_HOST=,
// "(cd ", mkdir, printf, cp, cat or xmllint (scripts/ lines build and test
// whole trees: not here). Each runs as written, through sh from the
// source directory, with /tmp/ moved into a directory of the test's own
// and the tree's programs for build/<tree>/sim/; each must exit 0 and no
// update may fail. A block naming build/x86 runs in the 32-bit tree, the
// others in the 64-bit tree.
TEST(HostReferenceTest, ReadmeExamplesRun) {
    const std::string dir = oxatest::MakeTempDir("readme");
    const std::string tree = OXA_TEST_64BIT ? "build/x64/sim/" : "build/x86/sim/";
    const std::string sim = std::string(OXA_SIM_DIR) + "/";
    const char* const starts[] = {"build/", "OXA_SIM_HOST=", "(cd ", "mkdir ", "printf ", "cp ", "cat ", "xmllint "};
    int commands = 0;
    bool sawUpdate = false, sawIscsi = false, sawQelUpdate = false;
    for (const char* file : {"README.md", "simhost/README.md", "inventory/README.md"}) {
        std::istringstream readme(oxatest::ReadFile(oxatest::SourcePath(file)));
        std::vector<std::string> block;
        std::string line;
        bool more = true;
        while (more) {
            more = static_cast<bool>(std::getline(readme, line));
            if (more && line.rfind("    ", 0) == 0) {
                block.push_back(line.substr(4));
                continue;
            }
            bool x86 = false;
            for (const std::string& command : block) {
                x86 = x86 || command.find("build/x86/") != std::string::npos;
            }
            if (x86 == static_cast<bool>(OXA_TEST_64BIT)) {
                block.clear();
                continue;
            }
            for (std::string command : block) {
                bool runs = false;
                for (const char* start : starts) {
                    runs = runs || command.rfind(start, 0) == 0;
                }
                if (!runs) {
                    continue;
                }
                sawUpdate = sawUpdate || command.find("-UPDATE") != std::string::npos;
                sawIscsi = sawIscsi || command.find("-INITIATOR") != std::string::npos;
                sawQelUpdate = sawQelUpdate || command.find("qel -u") != std::string::npos;
                const std::string written = command;
                // The tree's programs through a mark, so that the path put
                // in is not taken for one to replace.
                const std::pair<std::string, std::string> moves[] = {
                    {"$OLDPWD/" + tree, "\x01"}, {tree, "\x01"}, {"/tmp/", dir + "/"}, {"\x01", sim}};
                for (const auto& move : moves) {
                    for (size_t at = command.find(move.first); at != std::string::npos;
                         at = command.find(move.first, at + move.second.size())) {
                        command.replace(at, move.first.size(), move.second);
                    }
                }
                oxatest::ProgramRun run;
                run.program = "/bin/sh";
                run.args = {"-c", command};
                run.workDir = oxatest::SourcePath("");
                const oxatest::RunResult result = oxatest::Run(run);
                EXPECT_EQ(result.exitCode, 0) << file << ": " << written << "\n" << result.output;
                EXPECT_FALSE(oxatest::Contains(result.output, "Update Failed")) << file << ": " << written << "\n"
                                                                                << result.output;
                commands++;
            }
            block.clear();
        }
    }
    EXPECT_GT(commands, 0);
    if (OXA_TEST_64BIT) {
        EXPECT_TRUE(sawUpdate && sawIscsi) << "the examples show an update and an iSCSI setting";
    } else {
        EXPECT_TRUE(sawQelUpdate) << "the examples show qel's update";
    }
    oxatest::RemoveTree(dir);
}

}  // namespace
