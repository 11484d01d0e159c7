/*
 * Gives the tests their scaffolding: temporary directories and files, flash and EEPROM images,
 * host descriptions, child processes and trace parsing. A simulated host is a directory whose path
 * ties these together: HostTest creates and removes it, MakeHost fills it, Run passes it to a
 * program in OXA_SIM_HOST, and the trace is read back from it afterwards. The trace helpers work
 * on text lines, either as written or with folded repeats expanded first. Failures in the setup
 * steps are mostly reported through the test framework and followed by an empty or default result,
 * so callers keep running.
 */
#include "testsupport.h"
#include "tracefold.h"

#include "simhost/hostimpl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace oxatest {

std::string MakeTempDir(const char* tag) {
    const char* base = getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/oxa-" + tag + "-XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
        return std::string();
    }
    return std::string(buffer.data());
}

bool MakeDirs(const std::string& path) {
    // The search starts at 1 so that a leading slash doesn't yield an empty first part. "/a/b/c"
    // creates "/a", "/a/b" and then the whole path. An entry that already exists is accepted, so
    // repeating the call is harmless; an empty path returns false.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    // A nonzero return stops the walk, so the first entry that can't be removed ends it.
    return remove(path);
}

void RemoveTree(const std::string& path) {
    if (!path.empty()) {
        // FTW_DEPTH visits a directory after its contents, when it can be removed; FTW_PHYS
        // removes symbolic links themselves instead of following them out of the tree.
        nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

// A file that can't be opened reads as an empty string; FileExists tells the two apart.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Sets the word at index at so that words 0 to at add up to OXA_NVM_SUM modulo 0x10000. The index
// must lie inside the vector, otherwise at() throws.
void SealChecksum(std::vector<uint16_t>& words, uint32_t at) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < at && i < words.size(); i++) {
        sum = static_cast<uint16_t>(sum + words[i]);
    }
    words.at(at) = static_cast<uint16_t>(OXA_NVM_SUM - sum);
}

// Stores each word low byte first: 0x8086 becomes 0x86, 0x80.
simhost::ByteRun WordRun(const std::vector<uint16_t>& words, uint64_t address) {
    simhost::ByteRun run;
    run.address = address;
    for (uint16_t w : words) {
        run.bytes.push_back(static_cast<uint8_t>(w));
        run.bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return run;
}

// The low 13 bits of gfpreg give the first 4096-byte sector and bits 16 to 28 the last, inclusive;
// the two banks split that range in half. With gfpreg 0x00020001 the range is sectors 1 and 2, a
// bank is 4096 bytes, and word 3 of bank 1 lies at 4096 + 4096 + 6 = 8198.
uint32_t PlatformFlashWordOffset(uint32_t bank, uint32_t word, uint32_t gfpreg) {
    const uint32_t first = gfpreg & 0x1FFF;
    const uint32_t last = (gfpreg >> 16) & 0x1FFF;
    const uint32_t bankBytes = (last - first + 1) * 4096 / 2;
    return first * 4096 + bank * bankBytes + 2 * word;
}

std::vector<simhost::ByteRun> PlatformFlashRuns(std::vector<uint16_t> words, uint32_t bank, uint32_t gfpreg) {
    if (words.size() < 0x40) {
        // Short images are padded with 0xFFFF, as erased flash reads.
        words.resize(0x40, 0xFFFF);
    }
    // Forces the top two bits to binary 10 and keeps the rest, so 0xFFFF becomes 0xBFFF. This has
    // to come before the seal, which sums the words as they then stand.
    words[0x13] = static_cast<uint16_t>((words[0x13] & 0x3FFF) | 0x8000);
    SealChecksum(words);
    simhost::ByteRun descriptor;
    descriptor.address = 0;
    descriptor.bytes = {0x5A, 0xA5, 0xF0, 0x0F};
    return {descriptor, WordRun(words, PlatformFlashWordOffset(bank, 0, gfpreg))};
}

std::vector<uint16_t> ReadWords(const std::string& path) {
    const std::string bytes = ReadFile(path);
    // The division drops an odd last byte.
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); i++) {
        // The casts to uint8_t matter: a plain char of 0x86 may be negative, and its sign bits
        // would overwrite the high byte.
        words[i] =
            static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return words;
}

const char* TreeMachine() {
    return OXA_TEST_64BIT ? "x86_64" : "i686";
}

// Without a preset only the machine name is set, to match the build's word size; an unknown preset
// fails the test.
HostBuilder::HostBuilder(const std::string& preset) {
    if (preset.empty()) {
        setup_.machine = TreeMachine();
    } else {
        EXPECT_TRUE(simhost::PresetSpec(preset, &setup_)) << "no preset " << preset;
    }
}

HostBuilder& HostBuilder::PlatformBridge(uint32_t base, uint32_t offset, uint32_t value) {
    simhost::DeviceSpec bridge;
    bridge.slot = "0000:00:1f.0";
    bridge.vendor = 0x8086;
    bridge.device = 0x3A18;
    bridge.subsystem = 0x3A18;
    bridge.classCode = 0x060100;
    bridge.model = "plain";
    bridge.bars = {};
    // The base is stored with bit 0 set, low byte first: 0xFED1C000 gives 01 C0 D1 FE at config
    // offset 0xF0.
    const uint32_t dword = base | 1u;
    bridge.configBytes.push_back(
        simhost::ByteRun{0xF0,
                         {static_cast<uint8_t>(dword), static_cast<uint8_t>(dword >> 8),
                          static_cast<uint8_t>(dword >> 16), static_cast<uint8_t>(dword >> 24)}});
    setup_.devices.push_back(bridge);
    simhost::ByteRun memory;
    memory.address = base;
    // The block at base is 0x4000 bytes of zero apart from the value, so offset may be at most
    // 0x3FFC; beyond that at() throws.
    memory.bytes.assign(0x4000, 0);
    for (uint32_t i = 0; i < 4; i++) {
        memory.bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    setup_.physicalMemory.push_back(memory);
    return *this;
}

bool ParseSlot(const std::string& slot, uint32_t* segment, uint32_t* bus, uint32_t* device, uint32_t* function) {
    unsigned s = 0, b = 0, d = 0, f = 0;
    // All four fields are hexadecimal, and the outputs are written only when all four were read.
    if (sscanf(slot.c_str(), "%x:%x:%x.%x", &s, &b, &d, &f) != 4) {
        return false;
    }
    *segment = s;
    *bus = b;
    *device = d;
    *function = f;
    return true;
}

std::string SimProgram(const char* name) {
    return std::string(OXA_SIM_DIR) + "/" + name;
}

std::string SourcePath(const std::string& relative) {
    return std::string(OXA_TEST_SOURCE_DIR) + "/" + relative;
}

bool XmlValid(const std::string& file, const std::string& schema, std::string* message) {
    ProgramRun run;
    run.program = "/usr/bin/xmllint";
    run.args = {"--noout", "--schema", schema, file};
    const RunResult result = Run(run);
    if (message != nullptr) {
        *message = result.output;
    }
    return result.exitCode == 0;
}

// Runs the program to its end with its standard streams on files in a temporary directory, so a
// child with much output can't block on a full pipe. There is no time limit: a program that hangs
// hangs the test.
RunResult Run(const ProgramRun& run) {
    RunResult result;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry(*e);
        // Settings inherited from the shell that started the tests would change what the child
        // does, so these come only from the run itself.
        if (entry.rfind("OXA_SIM_HOST=", 0) == 0 || entry.rfind("VK_DEBUG_LOG=", 0) == 0 ||
            entry.rfind("MAP_USER_MODE=", 0) == 0) {
            continue;
        }
        environment.push_back(entry);
    }
    if (!run.host.empty()) {
        environment.push_back("OXA_SIM_HOST=" + run.host);
    }
    for (const auto& [name, value] : run.env) {
        environment.push_back(name + "=" + value);
    }
    // The pointers are collected once the environment is complete, because a growing vector may
    // move its strings.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // A bare name means a program in the simulator's directory; anything with a slash is used as
    // given.
    const std::string program =
        run.program.find('/') == std::string::npos ? SimProgram(run.program.c_str()) : run.program;
    std::vector<std::string> argvStrings;
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const std::string io = MakeTempDir("run");
    const std::string inputPath = io + "/input";
    const std::string outputPath = io + "/output";
    const std::string errorPath = io + "/errors";
    WriteFile(inputPath, run.input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (run.separateErrors) {
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        // The actions run in the order added: standard error joins the output file already open on
        // 1, so both share one offset and keep their order.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (!run.workDir.empty()) {
        // Comes after the opens, so the stream paths still resolve in the parent's directory. A
        // relative program path resolves in workDir.
        posix_spawn_file_actions_addchdir_np(&actions, run.workDir.c_str());
    }
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and errno isn't used.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program << ": " << strerror(spawned);
        RemoveTree(io);
        return result;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(outputPath);
    if (run.separateErrors) {
        result.errors = ReadFile(errorPath);
    }
    RemoveTree(io);
    // The trace is read after the child has ended, so it holds everything the child wrote.
    if (!run.host.empty()) {
        result.trace = simhost::ReadTrace(run.host);
    }
    return result;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& host,
                     const std::vector<std::pair<std::string, std::string>>& env) {
    ProgramRun run;
    run.program = program;
    run.args = args;
    run.host = host;
    run.env = env;
    return Run(run);
}

RunResult RunTool(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env) {
    return RunProgram(SimProgram("simhost"), args, "", env);
}

// The body's return value becomes the exit status, of which the parent sees the low 8 bits. A
// failed fork returns a negative pid, which WaitChild turns into a default ChildExit.
pid_t StartChild(const std::function<int()>& body, const std::string& errorPath) {
    const pid_t child = fork();
    if (child == 0) {
        if (!errorPath.empty()) {
            const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
        }
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise run or print twice.
        _exit(body());
    }
    return child;
}

ChildExit WaitChild(pid_t child) {
    ChildExit end;
    int status = 0;
    pid_t waited = -1;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (child <= 0 || waited != child) {
        return end;
    }
    end.waited = true;
    end.exited = WIFEXITED(status);
    // The code is -1 unless the child exited, and the signal is 0 unless one ended it.
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// Matches the lines as written, so a folded repeat counts once; UnfoldedTraceLines counts each
// one.
std::vector<std::string> TraceLines(const std::string& host, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const auto& line : simhost::ReadTrace(host)) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

namespace {

// The count a folded line ends with: " [xN]" (group 0) or " [xN/K]".
bool FoldCount(const std::string& line, size_t* at, unsigned long* times, unsigned long* group) {
    // Takes the last marker, so a line with two of them is unfolded from the outside in. "w
    // [x3/2]" gives at 1, times 3 and group 2.
    const size_t fold = line.rfind(" [x");
    if (fold == std::string::npos || line.empty() || line.back() != ']') {
        return false;
    }
    char* end = nullptr;
    *times = strtoul(line.c_str() + fold + 3, &end, 10);
    *group = *end == '/' ? strtoul(end + 1, &end, 10) : 0;
    // The marker must close exactly at the line's end, otherwise the text belongs to the line. On
    // false, times and group may already be overwritten; at is not.
    if (*end != ']' || end + 1 != line.c_str() + line.size()) {
        return false;
    }
    *at = fold;
    return true;
}

// A written line into out; starts[i]: where written line i's lines begin.
void Unfold(size_t i, const std::string& line, std::vector<size_t>& starts, std::vector<std::string>& out) {
    size_t at = 0;
    unsigned long times = 0, group = 0;
    if (!FoldCount(line, &at, &times, &group)) {
        out.push_back(line);
    } else if (group == 0) {
        for (unsigned long n = 0; n < times; n++) {
            out.push_back(line.substr(0, at));
        }
    } else if (group <= i + 1 && times > 0) {
        // The group's other lines are written already, once: the group
        // as it came, N - 1 times more.
        const size_t from = starts[i + 1 - group];
        // The group's last line may carry a count of its own, so it is unfolded first. For "a", "b
        // [x3/2]" the group starts at 0, this adds "b", and the loop appends "a", "b" twice more:
        // three pairs in all.
        Unfold(i, line.substr(0, at), starts, out);
        // Fixed before copying, so the loop repeats the group and not its own copies.
        const size_t to = out.size();
        for (unsigned long n = 1; n < times; n++) {
            for (size_t k = from; k < to; k++) {
                out.push_back(out[k]);
            }
        }
    } else {
        // A group reaching back before the first line, or a zero group count, can't be expanded,
        // so the line stays as written.
        out.push_back(line);
    }
}

}  // namespace

std::vector<std::string> Unfolded(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    std::vector<size_t> starts;
    for (size_t i = 0; i < lines.size(); i++) {
        // Recorded before the line is expanded, since a group of 1 looks up its own start.
        starts.push_back(out.size());
        Unfold(i, lines[i], starts, out);
    }
    return out;
}

std::vector<std::string> UnfoldedTraceLines(const std::string& host, const std::string& prefix) {
    std::vector<std::string> lines;
    // Unfolds before filtering: a group may span lines with other prefixes, and removing them
    // first would make its count point at the wrong lines.
    for (const auto& line : Unfolded(simhost::ReadTrace(host))) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

bool RegisterLine(const std::string& line, TracedRegister* access) {
    // The space after the number keeps 15 from matching 150 and the like. Function 15 is taken as
    // a read, 21 as a write.
    const bool read = line.rfind("ioctl 0x801/15 ", 0) == 0;
    const bool write = line.rfind("ioctl 0x801/21 ", 0) == 0;
    const size_t address = line.find("address=");
    const size_t data = line.find("value=");
    if ((!read && !write) || address == std::string::npos || data == std::string::npos) {
        return false;
    }
    access->write = write;
    // Skips the 8 characters of "address="; base 16 accepts the digits with or without 0x.
    access->address = strtoull(line.c_str() + address + 8, NULL, 16);
    access->value = static_cast<uint32_t>(strtoul(line.c_str() + data + 6, NULL, 16));
    return true;
}

bool RegisterWriteLine(const std::string& line, uint64_t base, uint32_t* offset, uint32_t* value) {
    TracedRegister access;
    // Accepts the half-open window of 0x20000 bytes from base. With base 0xF0000000 a write to
    // 0xF0000018 gives offset 0x18, and one to 0xF0020000 is refused. The outputs change only on
    // true.
    if (!RegisterLine(line, &access) || !access.write || access.address < base || access.address >= base + 0x20000) {
        return false;
    }
    *offset = static_cast<uint32_t>(access.address - base);
    *value = access.value;
    return true;
}

std::string LastTraceLine(const std::string& host) {
    const auto lines = simhost::ReadTrace(host);
    return lines.empty() ? std::string() : lines.back();
}

// Reads a decimal count; 0 stands both for a line without the field and for a real zero.
uint64_t TraceMicroseconds(const std::string& line) {
    const size_t at = line.find(" us=");
    return at == std::string::npos ? 0 : strtoull(line.c_str() + at + 4, nullptr, 10);
}

// Makes only the directory; the test calls MakeHost itself, once it has chosen its setup.
void HostTest::SetUp() {
    host_ = MakeTempDir("host");
}

void HostTest::TearDown() {
    RemoveTree(host_);
}

void HostTest::MakeHost(const simhost::HostSpec& setup) {
    std::string error;
    // The assertion returns from this method alone, so after a failure the process isn't attached
    // but the calling test continues.
    ASSERT_TRUE(simhost::CreateHost(host_, setup, &error)) << error;
    simhost::AttachProcess(host_);
}

// Reads the state afresh on each call, so a copy taken earlier doesn't follow later changes.
simhost::HostState HostTest::State() const {
    simhost::HostState state;
    EXPECT_TRUE(simhost::ReadState(host_, &state));
    return state;
}

}  // namespace oxatest
