// Two programs started at once on one host, on every preset: listings,
// a writer beside a listing, two writers on one word, a restore beside a
// listing and writes through two ports. Whatever the interleaving, every
// chip must end as one of the two orders of the same runs leaves it, and a
// run that reports success must have done its work. A run may also find
// the adapter held for longer than it waits: it then says so, fails with
// the exit code of a port that does not open and leaves the chips alone.
//
// OXA_CONCURRENT_REPEATS sets how often each case runs at once (2 by
// default; scripts/concurrency runs the full count and sums the counts
// each preset prints).
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

using oxatest::Contains;

typedef std::map<std::string, std::vector<uint8_t>> Chips;

const char* const kSaved = "saved.img";
const char* const kInUse = "ERROR: Adapter initialization failed: Adapter is already in use";
constexpr int kRefused = 100;  // a child's exit code: its run found the adapter held

struct Case {
    const char* name;
    std::vector<std::string> first;
    std::vector<std::string> second;
};

const Case kCases[] = {
    {"two listings", {}, {}},
    {"writer beside listing", {"-NIC=1", "-WOLE"}, {}},
    {"two writers on one word", {"-NIC=1", "-STD"}, {"-NIC=1", "-TLD"}},
    {"restore beside listing", {"-NIC=1", "-RESTOREIMAGE", std::string("-FILE=") + kSaved, "-QUIET"}, {}},
    {"two ports", {"-NIC=1", "-STD"}, {"-NIC=2", "-STD"}},
};

int Repeats() {
    const char* text = getenv("OXA_CONCURRENT_REPEATS");
    const int n = text != nullptr ? atoi(text) : 0;
    return n > 0 ? n : 2;
}

class ConcurrentRunsTest : public oxatest::HostTest, public ::testing::WithParamInterface<std::string> {
protected:
    // A fresh host of the preset on a machine of this tree's kind, with the
    // image the restore writes saved from its own flash beforehand.
    void Fresh() {
        TearDown();
        SetUp();
        simhost::HostSpec setup = oxatest::PresetHost(GetParam());
        setup.machine = oxatest::TreeMachine();
        setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
        ASSERT_TRUE(simhost::CreateHost(host_, setup));
        if (saved_.empty()) {
            Tarvolin({"-NIC=1", "-SAVEIMAGE", std::string("-FILE=") + kSaved});
            saved_ = oxatest::ReadBytes(HostFile(kSaved));
            if (saved_.empty()) {
                saved_.push_back(0);  // no flash to save: the restore fails alike in every order
            }
        }
        oxatest::WriteBytes(HostFile(kSaved), saved_);
    }
    oxatest::RunResult Tarvolin(const std::vector<std::string>& args) const {
        oxatest::ProgramRun run;
        run.program = oxatest::TarvolinName();
        run.args = args;
        run.host = host_;
        run.workDir = host_;
        return oxatest::Run(run);
    }
    // The chip images of the host (and the saved image), by file name.
    Chips ReadChips() const {
        Chips chips;
        DIR* dir = opendir(host_.c_str());
        if (dir == nullptr) {
            return chips;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const bool image = name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0;
            if (image && name != "state.bin" && name != "lock.bin" && name != "memory.bin") {
                chips[name] = oxatest::ReadBytes(HostFile(name));
            }
        }
        closedir(dir);
        return chips;
    }
    std::vector<uint8_t> saved_;
};

// What a sequence of runs leaves: the chips and each run's exit code.
struct Outcome {
    Chips chips;
    int codes[2] = {-1, -1};
};

TEST_P(ConcurrentRunsTest, ChipsEndAsInSomeOrder) {
    int runs = 0, refused = 0, corrupted = 0, falseSuccesses = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string>* args[2] = {&c.first, &c.second};
        // Both orders one after the other; and each run alone, for a run
        // that the other kept out.
        Outcome orders[2];
        for (int first = 0; first < 2; first++) {
            Fresh();
            for (int k = 0; k < 2; k++) {
                const int which = (first + k) % 2;
                orders[first].codes[which] = Tarvolin(*args[which]).exitCode;
            }
            orders[first].chips = ReadChips();
        }
        // Made when first needed: the first run alone, the second alone, neither.
        Outcome alone[3];
        bool made[3] = {false, false, false};
        const auto aloneOutcome = [&](int only) {
            if (!made[only]) {
                Fresh();
                if (only < 2) {
                    alone[only].codes[only] = Tarvolin(*args[only]).exitCode;
                }
                alone[only].chips = ReadChips();
                made[only] = true;
            }
            return &alone[only];
        };

        for (int repeat = 0; repeat < Repeats(); repeat++) {
            Fresh();
            pid_t children[2];
            for (int i = 0; i < 2; i++) {
                // Start offsets vary from repeat to repeat so that the runs
                // meet at different points.
                const int delayMs = i == 1 ? (repeat * 7) % 23 : 0;
                children[i] = oxatest::StartChild([&, i, delayMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                    const oxatest::RunResult run = Tarvolin(*args[i]);
                    if (Contains(run.output, kInUse)) {
                        return run.exitCode == 2 ? kRefused : 101;
                    }
                    return run.exitCode;
                });
                ASSERT_GE(children[i], 0);
            }
            int codes[2];
            for (int i = 0; i < 2; i++) {
                const oxatest::ChildExit exit = oxatest::WaitChild(children[i]);
                ASSERT_TRUE(exit.waited && exit.exited);
                codes[i] = exit.code;
            }
            const Chips chips = ReadChips();
            runs += 2;
            const bool kept[2] = {codes[0] == kRefused, codes[1] == kRefused};
            refused += (kept[0] ? 1 : 0) + (kept[1] ? 1 : 0);
            // The outcomes that explain this one: both orders when both ran,
            // else the run that got the adapter alone, or neither.
            const bool both = !kept[0] && !kept[1];
            const Outcome* allowed[2] = {both ? &orders[0] : aloneOutcome(kept[0] ? (kept[1] ? 2 : 1) : 0),
                                         both ? &orders[1] : nullptr};
            bool explained = false, chipsExplained = false;
            for (const Outcome* o : allowed) {
                if (o == nullptr) {
                    continue;
                }
                bool same = o->chips == chips;
                chipsExplained = chipsExplained || same;
                for (int i = 0; i < 2; i++) {
                    same = same && (kept[i] || o->codes[i] == codes[i]);
                }
                explained = explained || same;
            }
            corrupted += chipsExplained ? 0 : 1;
            for (int i = 0; i < 2; i++) {
                falseSuccesses += codes[i] == 0 && !explained ? 1 : 0;
            }
            EXPECT_TRUE(explained) << "repeat " << repeat << ": exit codes " << codes[0] << " and " << codes[1]
                                   << (chipsExplained ? "" : ", chips no order leaves");
        }
    }
    printf("concurrent runs on %s: %d runs, %d kept out, %d corrupted chips, %d false successes\n", GetParam().c_str(),
           runs, refused, corrupted, falseSuccesses);
    EXPECT_EQ(corrupted, 0);
    EXPECT_EQ(falseSuccesses, 0);
}

INSTANTIATE_TEST_SUITE_P(Presets, ConcurrentRunsTest, ::testing::ValuesIn(simhost::PresetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A port whose adapter another program keeps open beyond the wait: the
// run says so, ends as for a port that does not open, and leaves the chips
// as they were; once the other program has released it the same run works.
class HeldAdapterTest : public oxatest::CoreHostTest {};

TEST_F(HeldAdapterTest, ARunWaitsThenLeavesTheAdapterAlone) {
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"listing", {}},
        {"writer", {"-NIC=1", "-WOLE"}},
        {"restore", {"-NIC=2", "-RESTOREIMAGE", std::string("-FILE=") + kSaved, "-QUIET"}},
    };
    simhost::HostSpec setup = oxatest::PresetHost("x86_64");
    setup.machine = oxatest::TreeMachine();
    setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
    setup.adapterLockWaitMs = 200;
    setup.driver.loaded = true;
    MakeHost(setup);
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    oxatest::ProgramRun run;
    run.program = oxatest::TarvolinName();
    run.host = host_;
    run.workDir = host_;
    run.args = {"-NIC=1", "-SAVEIMAGE", std::string("-FILE=") + kSaved};
    ASSERT_EQ(oxatest::Run(run).exitCode, 0);
    const std::vector<uint8_t> eeprom = oxatest::ReadBytes(HostFile("eeprom-01-00.bin"));
    const std::vector<uint8_t> flash = oxatest::ReadBytes(HostFile("flash-01-00.bin"));
    // The other program has the adapter's second function open.
    const OXA_DEVICE_LOCATION port2 = oxatest::SlotLocation("0000:01:00.1");
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&port2);
    OXA_ADAPTER_HANDLE held = NULL;
    ASSERT_EQ(OxaInitializeAdapter(w.Word[0], w.Word[1], w.Word[2], w.Word[3], NULL, &held, OXA_INIT_BOOT_UTILITY), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run.args = c.args;
        const oxatest::RunResult refused = oxatest::Run(run);
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_TRUE(Contains(refused.output, std::string("\n") + kInUse)) << refused.output;
        EXPECT_FALSE(Contains(refused.output, "Port Network Address")) << refused.output;
        EXPECT_EQ(oxatest::ReadBytes(HostFile("eeprom-01-00.bin")), eeprom);
        EXPECT_EQ(oxatest::ReadBytes(HostFile("flash-01-00.bin")), flash);
    }
    ASSERT_EQ(OxaReleaseAdapter(held), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run.args = c.args;
        const oxatest::RunResult done = oxatest::Run(run);
        EXPECT_EQ(done.exitCode, 0) << done.output;
        EXPECT_FALSE(Contains(done.output, kInUse)) << done.output;
    }
}

}  // namespace
