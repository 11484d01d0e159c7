// No silent success, on every preset: an option that fails leaves every chip
// image as it was, two opposite options that both succeed leave different
// images, and under a fault of the EEPROM part an option that succeeds
// leaves the images as it does on a sound part.
#include "tests/support/testsupport.h"

#include <map>

namespace {

using oxatest::Contains;

typedef std::map<std::string, std::vector<uint8_t>> Images;

struct Outcome {
    int exitCode;
    std::string output;
    Images images;
};

// The chip knobs the table runs under; each changes every EEPROM part of
// the host.
struct Knob {
    const char* name;
    void (*apply)(simhost::DeviceSpec&);
};

const Knob kSound = {"sound", nullptr};
const Knob kKnobs[] = {
    {"fail_program", [](simhost::DeviceSpec& d) { d.eepromFaults.failProgram = true; }},
    {"write_protected", [](simhost::DeviceSpec& d) { d.eepromFaults.writeProtected = true; }},
    // The gigabit and 10-gigabit checksum word and everything after it.
    {"unwritable_from_63", [](simhost::DeviceSpec& d) { d.eepromUnwritableFrom = 63; }},
};

const char* const kPairs[][2] = {{"-WOLE", "-WOLD"}, {"-FD", "-FE"}, {"-STD", "-STE"}};

class NoSilentSuccessTest : public oxatest::HostTest, public ::testing::WithParamInterface<std::string> {
protected:
    Images Read(const simhost::HostSpec& setup) const {
        Images images;
        for (const simhost::DeviceSpec& d : setup.devices) {
            for (const std::string& file : {d.eeprom, d.flash}) {
                if (!file.empty() && oxatest::FileExists(HostFile(file))) {
                    images[file] = oxatest::ReadBytes(HostFile(file));
                }
            }
        }
        return images;
    }

    // The option on port 1 of a fresh host of the preset, on a machine of
    // this tree's kind, with the knob on every function with an EEPROM.
    Outcome RunOn(const Knob& knob, const std::string& option) {
        TearDown();
        SetUp();
        simhost::HostSpec setup = oxatest::PresetHost(GetParam());
        setup.machine = oxatest::TreeMachine();
        setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
        for (simhost::DeviceSpec& d : setup.devices) {
            if (knob.apply != nullptr && !d.eeprom.empty()) {
                knob.apply(d);
            }
        }
        EXPECT_TRUE(simhost::CreateHost(host_, setup));
        const Images before = Read(setup);
        const oxatest::RunResult run = oxatest::RunProgram(oxatest::TarvolinName(), {"-NIC=1", option}, host_);
        Outcome outcome = {run.exitCode, run.output, Read(setup)};
        // On a sound part a failure comes before any write; a faulty part may
        // have taken the words before the one that did not take.
        if (run.exitCode != 0 && knob.apply == nullptr) {
            EXPECT_EQ(outcome.images, before) << option << " failed but changed a chip\n" << run.output;
        }
        return outcome;
    }
};

TEST_P(NoSilentSuccessTest, OppositeOptionsAndFaultsOfThePart) {
    for (const auto& pair : kPairs) {
        std::map<std::string, Outcome> sound;
        for (const char* option : pair) {
            sound[option] = RunOn(kSound, option);
        }
        const Outcome& a = sound[pair[0]];
        const Outcome& b = sound[pair[1]];
        if (a.exitCode == 0 && b.exitCode == 0) {
            EXPECT_NE(a.images, b.images) << pair[0] << " and " << pair[1] << " both succeed alike\n" << a.output;
        }
        for (const Knob& knob : kKnobs) {
            for (const char* option : pair) {
                const Outcome faulty = RunOn(knob, option);
                if (faulty.exitCode == 0) {
                    EXPECT_EQ(faulty.images, sound[option].images)
                        << knob.name << " " << option << " succeeded over a part that did not take it\n"
                        << faulty.output;
                } else {
                    EXPECT_FALSE(Contains(faulty.output, "...Success")) << knob.name << " " << option << "\n"
                                                                        << faulty.output;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, NoSilentSuccessTest, ::testing::ValuesIn(simhost::PresetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
