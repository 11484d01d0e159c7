#include "simtest.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace simtest {

std::string MakeTempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/simhost-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << strerror(errno);
        return std::string();
    }
    return buffer.data();
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void RemoveTree(const std::string& path) {
    if (!path.empty()) {
        nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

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

std::string ToolPath() {
    return std::string(OXA_SIM_DIR) + "/simhost";
}

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ToolRun result;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        if (strncmp(*e, "OXA_SIM_HOST=", 13) != 0) {
            environment.push_back(*e);
        }
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    std::vector<std::string> argvText = {ToolPath()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);

    const std::string outDir = MakeTempDir();
    const std::string outPath = outDir + "/output";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << strerror(error);
        RemoveTree(outDir);
        return result;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(outPath);
    RemoveTree(outDir);
    return result;
}

simhost::HostSpec TwoPortHost() {
    simhost::HostSpec spec;
    EXPECT_TRUE(simhost::PresetSpec("default", &spec));
    return spec;
}

void SimHostTest::SetUp() {
    dir_ = MakeTempDir();
}

void SimHostTest::TearDown() {
    simhost::DetachProcess();
    RemoveTree(dir_);
}

void SimHostTest::MakeHost(const simhost::HostSpec& spec) {
    std::string error;
    ASSERT_TRUE(simhost::CreateHost(dir_, spec, &error)) << error;
    simhost::AttachProcess(dir_);
}

int SimHostTest::MakeHostAndOpenDriver(simhost::HostSpec spec) {
    spec.driver.loaded = true;
    MakeHost(spec);
    const int fd = OxaPlatOpen("/dev/oxa", O_RDONLY);
    EXPECT_GE(fd, simhost::kFirstFd) << strerror(errno);
    return fd;
}

simhost::HostState SimHostTest::State() {
    simhost::HostState state;
    EXPECT_TRUE(simhost::ReadState(dir_, &state));
    return state;
}

std::vector<std::string> SimHostTest::Trace(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const auto& line : simhost::ReadTrace(dir_)) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string SimHostTest::LastTrace() {
    const auto lines = simhost::ReadTrace(dir_);
    return lines.empty() ? std::string() : lines.back();
}

int SimHostTest::RunArgs(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    return OxaPlatRun(argv.data());
}

}  // namespace simtest
