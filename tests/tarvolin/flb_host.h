// Runs of Tarvolin for the flash options: in a working directory of the
// test's own (where the FLB file, saved images and made image files live)
// with the operator's answers on standard input, and the flash bytes of
// the host as the part holds them.
#pragma once

#include "simhost/flbbuilder.h"
#include "tests/tarvolin/zqj_host.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

namespace flbtest {

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    const std::string text = oxatest::ReadFile(path);
    return Bytes(text.begin(), text.end());
}

// The program run in dir with input on standard input.
inline oxatest::RunResult RunIn(const std::string& dir, const std::vector<std::string>& args, const std::string& host,
                                const std::string& input) {
    oxatest::RunResult result;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry(*e);
        if (entry.rfind("OXA_SIM_HOST=", 0) == 0 || entry.rfind("VK_DEBUG_LOG=", 0) == 0 ||
            entry.rfind("MAP_USER_MODE=", 0) == 0) {
            continue;
        }
        environment.push_back(entry);
    }
    environment.push_back("OXA_SIM_HOST=" + host);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string program = oxatest::SimProgram(tarvtest::Program());
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    const std::string io = oxatest::MakeTempDir("flbrun");
    const std::string inputPath = io + "/input";
    const std::string outputPath = io + "/output";
    WriteBytes(inputPath, Bytes(input.begin(), input.end()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program << ": " << strerror(spawned);
        oxatest::RemoveTree(io);
        return result;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = oxatest::ReadFile(outputPath);
    oxatest::RemoveTree(io);
    return result;
}

// A zqj port setup with these EEPROM words.
inline tarvtest::ZqjSetup Port(const std::vector<tarvtest::Word>& words, uint32_t functions = 1, uint8_t bus = 1) {
    tarvtest::ZqjSetup setup;
    setup.words = words;
    setup.functions = functions;
    setup.bus = bus;
    return setup;
}

// A zqj host and a working directory beside it.
class FlbTest : public tarvtest::ZqjTest {
protected:
    void SetUp() override {
        ZqjTest::SetUp();
        work_ = oxatest::MakeTempDir("flbwork");
    }
    void TearDown() override {
        oxatest::RemoveTree(work_);
        ZqjTest::TearDown();
    }
    oxatest::RunResult RunWith(const std::vector<std::string>& args, const std::string& input = "") {
        return RunIn(work_, args, host_, input);
    }
    std::string WorkFile(const std::string& name) const { return work_ + "/" + name; }
    void PutFile(const std::string& name, const Bytes& bytes) const { WriteBytes(WorkFile(name), bytes); }
    Bytes Flash(const std::string& name = "flash.bin") const { return ReadBytes(host_ + "/" + name); }
    void SetFlash(const Bytes& bytes, const std::string& name = "flash.bin") const {
        WriteBytes(host_ + "/" + name, bytes);
    }
    std::string work_;
};

// The flash as the update leaves it: the image, then erased bytes.
inline Bytes FlashWith(const Bytes& image, size_t flashSize = 65536) {
    Bytes flash(flashSize, 0xFF);
    std::copy(image.begin(), image.end(), flash.begin());
    return flash;
}

}  // namespace flbtest
