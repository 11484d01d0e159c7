// The test harness: temporary simulated hosts made from a preset plus the
// test's edits, runs of programs (the simulated tools and anything else) as
// a user starts them, child processes of the test, and small file helpers.
// The core's process state lives in core.h, the simulated driver's request
// client in simdriver.h.
#pragma once

#include "access/src/oxatypes.h"
#include "simhost/simhost.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace oxatest {

// ---- Files ----

// A fresh directory under $TMPDIR (or /tmp); removed by RemoveTree.
std::string MakeTempDir(const char* tag = "test");
void RemoveTree(const std::string& path);
// Makes a directory and its missing parents; false when that fails.
bool MakeDirs(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Seals an EEPROM word image: word `at` makes words 0 to `at` add up to
// the NVM sum 0xBABA (the gigabit families' checksum word 0x3F; the 10/100
// and first 10-gigabit parts' last word).
void SealChecksum(std::vector<uint16_t>& words, uint32_t at = 0x3F);
// Words as a chip image holds them, low byte first: a run of a host
// description from byte address, and the words of an image file.
simhost::ByteRun WordRun(const std::vector<uint16_t>& words, uint64_t address = 0);
std::vector<uint16_t> ReadWords(const std::string& path);
// The integrated LAN's platform flash: the descriptor signature 0x0FF0A55A
// at bytes 0-3, and an NVM word image laid into bank `bank` (0 or 1) of the
// region GFPREG `gfpreg` names, with word 0x13 signed valid (bits 15-14 =
// 10b) and word 0x3F making words 0x00-0x3F sum to 0xBABA. Two runs for a
// device's flash_content.
std::vector<simhost::ByteRun> PlatformFlashRuns(std::vector<uint16_t> words, uint32_t bank,
                                                uint32_t gfpreg = 0x00020001);
// The offset in the platform flash of word `word` of bank `bank`.
uint32_t PlatformFlashWordOffset(uint32_t bank, uint32_t word, uint32_t gfpreg = 0x00020001);
inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A temporary directory for the life of the object.
class TempDir {
public:
    explicit TempDir(const char* tag = "test") : path_(MakeTempDir(tag)) {}
    ~TempDir() { RemoveTree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// ---- Hosts ----

// The machine of this tree's programs: "x86_64" or "i686".
const char* TreeMachine();

// A host description: a preset of the simhost tool, or (with no name) a
// machine of this tree's kind with no devices, then the test's edits.
class HostBuilder {
public:
    explicit HostBuilder(const std::string& preset = "");
    HostBuilder& Driver(bool loaded = true) {
        setup_.driver.loaded = loaded;
        return *this;
    }
    HostBuilder& Machine(const std::string& machine) {
        setup_.machine = machine;
        return *this;
    }
    HostBuilder& Add(const simhost::DeviceSpec& device) {
        setup_.devices.push_back(device);
        return *this;
    }
    HostBuilder& Edit(const std::function<void(simhost::HostSpec&)>& edit) {
        edit(setup_);
        return *this;
    }
    HostBuilder& EditDevice(size_t index, const std::function<void(simhost::DeviceSpec&)>& edit) {
        edit(setup_.devices.at(index));
        return *this;
    }
    // The platform's LPC bridge at 0000:00:1f.0 (the chipset maker's vendor
    // identifier, device 0x3A18, bridge class): its configuration dword 60
    // holds base | 1, and 16 KB of memory at the base hold `value` at
    // `offset` (the chipset's flash values at 0x30E0 or 0x38C4).
    HostBuilder& PlatformBridge(uint32_t base, uint32_t offset, uint32_t value);
    const simhost::HostSpec& Setup() const { return setup_; }
    operator const simhost::HostSpec&() const { return setup_; }

private:
    simhost::HostSpec setup_;
};

// A preset as a host description ("default": the two-port adapter,
// functions 0000:01:00.0/.1 with eth0 and eth1).
inline simhost::HostSpec PresetHost(const std::string& name) {
    return HostBuilder(name).Setup();
}
// A machine of this tree's kind with the driver loaded and no devices.
inline simhost::HostSpec DriverHost() {
    return HostBuilder().Driver().Setup();
}

// The parts of a function's location "SSSS:BB:DD.F"; false when it is not one.
bool ParseSlot(const std::string& slot, uint32_t* segment, uint32_t* bus, uint32_t* device, uint32_t* function);

// ---- Programs ----

// Path of a program of this tree's sim/ directory.
std::string SimProgram(const char* name);
// A file of the source tree, by its path from the tree's root.
std::string SourcePath(const std::string& relative);
// Whether the XML file is valid against the XML Schema file, by xmllint
// (run from an argument list); *message gets xmllint's output.
bool XmlValid(const std::string& file, const std::string& schema, std::string* message = nullptr);
// This tree's simulated Tarvolin, by name.
inline const char* TarvolinName() {
    return OXA_TEST_64BIT ? "tarvolin64" : "tarvolin32";
}

// A program run as a user starts it, without a shell.
struct ProgramRun {
    std::string program;  // a path, or the name of a program of this tree's sim/ directory
    std::vector<std::string> args;
    std::string host;                                      // OXA_SIM_HOST ("": left out)
    std::string input;                                     // standard input
    std::string workDir;                                   // "": this process's
    std::vector<std::pair<std::string, std::string>> env;  // added to the environment
    bool separateErrors = false;                           // standard error into RunResult::errors, not output
};

struct RunResult {
    int exitCode = -1;               // the exit status, or -1 when the program did not exit normally
    std::string output;              // standard output and standard error together
    std::string errors;              // standard error, when the run asked for it apart
    std::vector<std::string> trace;  // the host's trace after the run (empty without a host)
};

// Runs the program with this process's environment less OXA_SIM_HOST,
// VK_DEBUG_LOG and MAP_USER_MODE, then the run's own entries.
RunResult Run(const ProgramRun& run);
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& host,
                     const std::vector<std::pair<std::string, std::string>>& env = {});
// The simhost tool, without a host in its environment.
RunResult RunTool(const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env = {});

// ---- Child processes ----

// A copy of this process running body; its value is the child's exit code.
// With errorPath the child's standard error goes to that file.
pid_t StartChild(const std::function<int()>& body, const std::string& errorPath = "");

struct ChildExit {
    bool waited = false;  // the child was there to wait for
    bool exited = false;  // it ended by exiting (code), not by a signal
    int code = -1;
    int signal = 0;
};
ChildExit WaitChild(pid_t child);

// ---- Traces ----

// Lines of the host's trace that start with prefix.
std::vector<std::string> TraceLines(const std::string& host, const std::string& prefix = "");
std::string LastTraceLine(const std::string& host);
// The virtual time a model's trace line carries in its "us=" field, in
// microseconds; 0 for a line without one.
uint64_t TraceMicroseconds(const std::string& line);
// A register request of the trace through the driver (ioctl 0x801/15 a
// read, 0x801/21 a write): its address and value; false for any other line.
struct TracedRegister {
    bool write = false;
    uint64_t address = 0;
    uint32_t value = 0;
};
bool RegisterLine(const std::string& line, TracedRegister* access);
// A trace line of a register write through the driver (ioctl 0x801/21)
// that lands in the 128 KB register window at base: its offset there and
// the value; false for any other line.
bool RegisterWriteLine(const std::string& line, uint64_t base, uint32_t* offset, uint32_t* value);

// A test with its own simulated host directory.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the host from setup and attaches this process to it.
    void MakeHost(const simhost::HostSpec& setup);
    simhost::HostState State() const;
    std::vector<std::string> Trace(const std::string& prefix = "") const { return TraceLines(host_, prefix); }
    std::string LastTrace() const { return LastTraceLine(host_); }
    // A file in the host directory.
    std::string HostFile(const std::string& name) const { return host_ + "/" + name; }
    std::string host_;
};

}  // namespace oxatest
