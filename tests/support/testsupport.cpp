#include "testsupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace oxatest {

std::string MakeTempDir(const char* tag) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/oxa-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
        return std::string();
    }
    return std::string(buffer.data());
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

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string SimProgram(const char* name) {
    return std::string(OXA_SIM_DIR) + "/" + name;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& host,
              const std::vector<std::pair<std::string, std::string>>& env) {
    RunResult result;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry(*e);
        if (entry.rfind("OXA_SIM_HOST=", 0) == 0 || entry.rfind("VK_DEBUG_LOG=", 0) == 0 ||
            entry.rfind("MAP_USER_MODE=", 0) == 0) {
            continue;
        }
        environment.push_back(entry);
    }
    if (!host.empty()) {
        environment.push_back("OXA_SIM_HOST=" + host);
    }
    for (const auto& [name, value] : env) {
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> argvStrings;
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const std::string outputPath = MakeTempDir("run") + "/output";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program << ": " << strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(outputPath);
    RemoveTree(outputPath.substr(0, outputPath.rfind('/')));
    return result;
}

std::vector<std::string> TraceLines(const std::string& host, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const auto& line : simhost::ReadTrace(host)) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

void HostTest::SetUp() {
    host_ = MakeTempDir("host");
}

void HostTest::TearDown() {
    RemoveTree(host_);
}

void HostTest::MakeHost(const simhost::HostSpec& setup) {
    std::string error;
    ASSERT_TRUE(simhost::CreateHost(host_, setup, &error)) << error;
    simhost::AttachProcess(host_);
}

simhost::HostState HostTest::State() const {
    simhost::HostState state;
    EXPECT_TRUE(simhost::ReadState(host_, &state));
    return state;
}

}  // namespace oxatest
