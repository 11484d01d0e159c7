// Every fault knob of the chips and the controller models, set on a preset
// its model runs (on this tree's machine, so that its program runs here),
// under boot-setting writes that poll the NVM: whatever the knob makes a
// poll do (a busy bit that never clears, a grant never given, a write that
// never lands), its repeats fold and the trace stays about as small as the
// same command's trace on the sound host.
#include "tests/support/testsupport.h"

#include <sys/stat.h>
#include <type_traits>

namespace {

struct KnobRun {
    std::string name;  // the knob, as host.json names it
    std::string preset;
    std::function<void(simhost::DeviceSpec&)> set;
};

void PrintTo(const KnobRun& run, std::ostream* out) {
    *out << run.name << " on " << run.preset;
}

template <typename T>
T SetValue() {
    // A flag set, a count or word that differs from every default.
    return static_cast<T>(std::is_same<T, bool>::value ? 1u : 0x00050000u);
}

std::vector<KnobRun> Knobs() {
    std::vector<KnobRun> runs;
#define KNOB_TRACE_ROW(field, preset, member, key, kind)     \
    runs.push_back({std::string(#field) + "_" + key, preset, \
                    [](simhost::DeviceSpec& d) { d.field.member = SetValue<simhost::knob::kind>(); }});
#define KNOB_TRACE_GIGABIT(member, key, kind, value, meaning) KNOB_TRACE_ROW(gigabitFaults, "zqb", member, key, kind)
#define KNOB_TRACE_TENGIG(member, key, kind, value, meaning) KNOB_TRACE_ROW(tengigFaults, "zrn", member, key, kind)
#define KNOB_TRACE_SENA(member, key, kind, value, meaning) KNOB_TRACE_ROW(senaFaults, "sena", member, key, kind)
#define KNOB_TRACE_PESK(member, key, kind, value, meaning) KNOB_TRACE_ROW(peskFaults, "pesk", member, key, kind)
#define KNOB_TRACE_DORO(member, key, kind, value, meaning) KNOB_TRACE_ROW(doroFaults, "doro", member, key, kind)
    SIMHOST_GIGABIT_KNOBS(KNOB_TRACE_GIGABIT)
    SIMHOST_TENGIG_KNOBS(KNOB_TRACE_TENGIG)
    SIMHOST_SENA_KNOBS(KNOB_TRACE_SENA)
    SIMHOST_PESK_KNOBS(KNOB_TRACE_PESK)
    SIMHOST_DORO_KNOBS(KNOB_TRACE_DORO)
#undef KNOB_TRACE_GIGABIT
#undef KNOB_TRACE_TENGIG
#undef KNOB_TRACE_SENA
#undef KNOB_TRACE_PESK
#undef KNOB_TRACE_DORO
#undef KNOB_TRACE_ROW
    // The chip parts' own knobs, on an EEPROM driven by hand and by the
    // controller's engines, and on the parallel and serial flash.
    using Chip = bool simhost::ChipFaultSpec::*;
    const std::pair<const char*, Chip> chips[] = {
        {"stuck_busy", &simhost::ChipFaultSpec::stuckBusy},
        {"fail_program", &simhost::ChipFaultSpec::failProgram},
        {"fail_erase", &simhost::ChipFaultSpec::failErase},
        {"write_protected", &simhost::ChipFaultSpec::writeProtected},
    };
    for (const char* preset : {"zqb", "iscsi", "zrn", "sena", "doro", "zqd", "qsh"}) {
        for (const auto& chip : chips) {
            const Chip member = chip.second;
            runs.push_back({std::string("eeprom_") + chip.first + "_" + preset, preset,
                            [member](simhost::DeviceSpec& d) { d.eepromFaults.*member = true; }});
            runs.push_back({std::string("flash_") + chip.first + "_" + preset, preset,
                            [member](simhost::DeviceSpec& d) { d.flashFaults.*member = true; }});
        }
    }
    return runs;
}

// The size of the trace one command leaves on a fresh host of the preset,
// with the knob's edit or without.
off_t TraceSize(const KnobRun& knob, bool withKnob, const std::string& option) {
    oxatest::TempDir host("knobtrace");
    oxatest::HostBuilder setup(knob.preset);
    setup.Machine(oxatest::TreeMachine());
    for (size_t i = 0; withKnob && i < setup.Setup().devices.size(); i++) {
        setup.EditDevice(i, knob.set);
    }
    std::string error;
    EXPECT_TRUE(simhost::CreateHost(host.Path(), setup, &error)) << error;
    oxatest::ProgramRun run;
    run.program = oxatest::TarvolinName();
    run.args = {"-NIC=1", option};
    run.env = {{"OXA_SIM_HOST", host.Path()}};  // the trace is not read back
    const oxatest::RunResult result = oxatest::Run(run);
    // The program ran: it answered for the port, whatever the knob did.
    EXPECT_NE(result.exitCode, -1) << option;
    EXPECT_TRUE(oxatest::Contains(result.output, "Port ")) << option << "\n" << result.output;
    struct stat trace;
    EXPECT_EQ(stat((host.Path() + "/trace.log").c_str(), &trace), 0);
    return trace.st_size;
}

class KnobTraceTest : public testing::TestWithParam<KnobRun> {};

TEST_P(KnobTraceTest, TraceStaysNearTheSoundRunsSize) {
    constexpr off_t kMaxTrace = 10 * 1024 * 1024;
    constexpr off_t kSlack = 1024 * 1024;
    const KnobRun& knob = GetParam();
    for (const char* option : {"-WOLE", "-STD"}) {
        const off_t sound = TraceSize(knob, false, option);
        const off_t faulty = TraceSize(knob, true, option);
        EXPECT_LT(sound, kMaxTrace) << option;
        EXPECT_LT(faulty, kMaxTrace) << option;
        // A knob that fails every word's access (a grant never given) leaves
        // a folded poll per word: a few times the sound run, never more.
        EXPECT_LE(faulty, 4 * sound + kSlack) << option << ": sound " << sound;
    }
}

std::string KnobName(const testing::TestParamInfo<KnobRun>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryKnob, KnobTraceTest, testing::ValuesIn(Knobs()), KnobName);

}  // namespace
