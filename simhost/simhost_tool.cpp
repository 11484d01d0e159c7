// simhost: makes and shows simulated hosts.
//
//   simhost init DIR [--preset NAME]   host.json from a preset, fresh state
//   simhost init DIR --from FILE       host.json copied from FILE, fresh state
//   simhost show [DIR]                 what the host is and what it holds now
//   simhost presets                    the preset names
//   simhost flb DIR FILE [--combo]     an FLB file of boot firmware for the host's adapters
//   simhost keys                       the host.json key tables of the host reference
//
// Exit status: 0 done, 1 the host could not be made or read, 2 usage.
#include "simhost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Turns a command line into calls of the simhost library and maps the outcome to the exit status.
// main takes the first argument as the command and hands the rest to Init or Show, or serves the
// shorter commands itself. Usage answers a wrong command line, while a failed library call puts
// its own error text on stderr and gives 1. The tool keeps nothing between runs except what lies
// in the host directory, so show relies on the state left there earlier.
const char* const kUsage =
    "usage: simhost init DIR [--preset NAME | --from FILE]\n"
    "       simhost show [DIR]\n"
    "       simhost presets\n"
    "       simhost flb DIR FILE [--combo]\n"
    "       simhost keys\n";

// Returns 2 in every case, so that a caller can end with its result. An empty complaint leaves out
// the first message, as main wants when no command was given.
int Usage(const std::string& complaint) {
    if (!complaint.empty()) {
        fprintf(stderr, "simhost: %s\n", complaint.c_str());
    }
    fputs(kUsage, stderr);
    return 2;
}

std::string PresetList() {
    std::string names;
    for (const std::string& name : simhost::PresetNames()) {
        // The separator goes before each name but the first: names a and b give "a, b".
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

int Init(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Usage("init needs a directory");
    }
    const std::string dir = args[0];
    // The first preset is the default. front() needs a list that is not empty.
    std::string preset = simhost::PresetNames().front();
    std::string from;
    for (size_t i = 1; i < args.size(); i++) {
        // An option counts only when a value follows it, so a trailing --preset ends in the usage
        // error. The last value of a repeated option holds. A --from that is not empty wins over
        // --preset, whose name is then not checked.
        if ((args[i] == "--preset" || args[i] == "--from") && i + 1 < args.size()) {
            (args[i] == "--preset" ? preset : from) = args[i + 1];
            i++;
        } else {
            return Usage("unexpected argument " + args[i]);
        }
    }
    std::string error;
    if (from.empty()) {
        const auto names = simhost::PresetNames();
        bool known = false;
        for (const auto& name : names) {
            known = known || name == preset;
        }
        // Checked before the library is called, so that a misspelt name gives status 2 and the
        // list of names rather than status 1.
        if (!known) {
            return Usage("unknown preset \"" + preset + "\"; presets: " + PresetList());
        }
        if (!simhost::CreateHostFromPreset(dir, preset, &error)) {
            fprintf(stderr, "simhost: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        fprintf(stderr, "simhost: cannot read %s\n", from.c_str());
        return 1;
    }
    std::stringstream text;
    // The whole source is in memory before host.json is opened with trunc, so FILE may be
    // DIR/host.json itself.
    text << in.rdbuf();
    // The result is not looked at: an existing directory is no error here, and a directory that
    // could not be made shows up below, when host.json cannot be opened.
    mkdir(dir.c_str(), 0755);
    std::ofstream out(dir + "/host.json", std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    // Tested after close(), because buffered bytes may reach the disk only then. A failed open is
    // caught here too.
    if (!out) {
        fprintf(stderr, "simhost: cannot write %s/host.json\n", dir.c_str());
        return 1;
    }
    if (!simhost::InitHostFromJson(dir, &error)) {
        fprintf(stderr, "simhost: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int Show(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        return Usage("show takes one directory");
    }
    // An argument wins over OXA_SIM_HOST, and an empty variable counts as unset.
    std::string dir;
    if (!args.empty()) {
        dir = args[0];
    } else if (getenv("OXA_SIM_HOST") != nullptr && *getenv("OXA_SIM_HOST") != '\0') {
        dir = getenv("OXA_SIM_HOST");
    } else {
        return Usage("show needs a directory (or OXA_SIM_HOST)");
    }
    simhost::HostState state;
    if (!simhost::ReadState(dir, &state)) {
        fprintf(stderr, "simhost: %s is not a simulated host (no usable state.bin)\n", dir.c_str());
        return 1;
    }
    std::string why;
    if (!simhost::HostJsonCurrent(dir, &why)) {
        fprintf(stderr, "simhost: %s\n", why.c_str());
        return 1;
    }
    fputs(simhost::Describe(dir).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage("");
    }
    const std::string command = argv[1];
    // argc is at least 2 here, so the range is valid; it is empty when the command stands alone.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "init") {
        return Init(args);
    }
    if (command == "show") {
        return Show(args);
    }
    // With extra arguments this test fails and the command ends as unknown at the bottom; keys
    // behaves the same.
    if (command == "presets" && args.empty()) {
        for (const std::string& name : simhost::PresetNames()) {
            printf("%s\n", name.c_str());
        }
        return 0;
    }
    if (command == "flb") {
        // --combo is taken only as the third argument. Two arguments mean a plain image.
        const bool combo = args.size() == 3 && args[2] == "--combo";
        if (args.size() != 2 && !combo) {
            return Usage("flb needs a host directory and a file (and --combo for a combo image)");
        }
        std::string error;
        if (!simhost::WriteFlbFile(args[0], args[1], combo, &error)) {
            fprintf(stderr, "simhost: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "keys" && args.empty()) {
        fputs(simhost::KeyReference().c_str(), stdout);
        return 0;
    }
    // Help that was asked for goes to stdout with status 0, unlike the same text from Usage.
    if (command == "-h" || command == "--help" || command == "help") {
        fputs(kUsage, stdout);
        return 0;
    }
    return Usage("unknown command " + command);
}
