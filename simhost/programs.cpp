// Programs run on the simulated host. Nothing run here ever reaches the real
// machine:
//  - the system programs the libraries run (module load and unload, driver
//    package install, device node creation and removal, interface flags,
//    reboot, clear) are
//    emulated, by bare name or from a system program directory: they change
//    only the host's state;
//  - the project's own programs, named by a path from the working directory
//    (such as "./tarvolin32") or by their place among the simulated builds,
//    run as the simulated build of that name, with the same host; the
//    simulated builds are the directory OXA_SIM_DIR names, else the "sim"
//    directory the running program is in or lies beside;
//  - anything else is refused: exit status 127, traced.
// Every run is traced as "run ARGS..." and its end as
// "exit STATUS PROGRAM[: REASON]".
#include "hostimpl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace simhost {

namespace {

typedef std::vector<std::string> Args;

// A program's outcome: its exit code and, when it failed, why.
struct Outcome {
    int code;
    std::string reason;
};

Outcome Ok() {
    return {0, std::string()};
}

Outcome Failed(const std::string& reason) {
    return {1, reason};
}

bool IsRoot(HostLock& lock) {
    return lock.Proc().setup.uid == 0;
}

// Kernels of the 2.4 line: major number 2, minor number 4.
bool IsRelease24(const std::string& release) {
    char* end = nullptr;
    const unsigned long major = strtoul(release.c_str(), &end, 10);
    if (end == release.c_str() || *end != '.') {
        return false;
    }
    const char* minorText = end + 1;
    const unsigned long minor = strtoul(minorText, &end, 10);
    return end != minorText && major == 2 && minor == 4;
}

bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long* value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    *value = v;
    return true;
}

const char* const kDeviceNode = "/dev/oxa";

// insmod [-f] [-k] [-s] ... MODULE [PARAMETER=VALUE ...]: a path loads the
// module from the kernel's module directory; a bare name is found by the
// module utilities of the 2.4 line only.
Outcome Insmod(const Args& args, HostLock& lock) {
    if (!IsRoot(lock)) {
        return Failed("Operation not permitted");
    }
    std::string module;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i].empty() || args[i][0] != '-') {
            module = args[i];
            break;
        }
    }
    if (module.empty()) {
        return Failed("no module named");
    }
    const std::string release = lock.Proc().setup.release;
    const bool found = module == "/lib/modules/" + release + "/kernel/drivers/net/vkrlinux.ko" ||
                       (IsRelease24(release) && (module == "vkrlinux" || module == "vkrlinux.o"));
    if (!found) {
        return Failed("cannot find module " + module);
    }
    SimDriverState& d = lock.State().driver;
    if (d.loaded) {
        return Failed("vkrlinux is already loaded");
    }
    if (lock.Proc().setup.driver.insmodFails) {
        return Failed("the module refused to load");
    }
    d.loaded = 1;
    d.major = lock.Proc().setup.driver.major;
    d.referenceCount = 0;
    d.debugPrint = 0;
    return Ok();
}

// rpm -i PACKAGE: installs the driver package, which brings nothing new to
// the machine (the module is always in its module directory). The package
// is a file of the caller's working directory.
Outcome Rpm(const Args& args, HostLock& lock) {
    if (args.size() != 3 || args[1] != "-i") {
        return Failed("usage: rpm -i PACKAGE");
    }
    struct stat info;
    if (stat(args[2].c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(args[2].c_str(), R_OK) != 0) {
        return Failed("open of " + args[2] + " failed: not a readable regular file");
    }
    if (!IsRoot(lock)) {
        return Failed("can't create transaction lock: Permission denied");
    }
    return Ok();
}

// modprobe [--allow-unsupported] vkrlinux: loads the module from its
// directory as insmod of its path does; a module already loaded is success.
Outcome Modprobe(const Args& args, HostLock& lock) {
    std::string module;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i] == "--allow-unsupported") {
            continue;
        }
        if (!args[i].empty() && args[i][0] == '-') {
            return Failed("unknown option " + args[i]);
        }
        if (!module.empty()) {
            return Failed("one module only");
        }
        module = args[i];
    }
    if (module != "vkrlinux") {
        return Failed("module " + module + " not found");
    }
    if (!IsRoot(lock)) {
        return Failed("Operation not permitted");
    }
    if (lock.State().driver.loaded) {
        return Ok();
    }
    const Args insmod = {"insmod", "/lib/modules/" + lock.Proc().setup.release + "/kernel/drivers/net/vkrlinux.ko"};
    return Insmod(insmod, lock);
}

// rmmod vkrlinux: the module goes, and with it its users, in-use marks and
// kernel memory.
Outcome Rmmod(const Args& args, HostLock& lock) {
    if (!IsRoot(lock)) {
        return Failed("Operation not permitted");
    }
    std::string module;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i].empty() || args[i][0] != '-') {
            module = args[i];
            break;
        }
    }
    if (module != "vkrlinux" && module != "vkrlinux.ko") {
        return Failed("module " + module + " is not loaded");
    }
    SimStateRecord& s = lock.State();
    if (!s.driver.loaded) {
        return Failed("vkrlinux is not loaded");
    }
    s.driver.loaded = 0;
    s.driver.referenceCount = 0;
    s.driver.debugPrint = 0;
    // What the module held goes with it: marks, claimed regions, its DMA
    // blocks, mappings and interrupt contexts.
    memset(s.marks, 0, sizeof(s.marks));
    for (u32 i = 0; i < s.deviceCount && i < kMaxDevices; i++) {
        s.devices[i].regionsHeld = 0;
    }
    ForgetKernelMemory(lock.Proc().machine);
    return Ok();
}

// mknod [-m MODE] /dev/oxa c MAJOR MINOR
Outcome Mknod(const Args& args, HostLock& lock) {
    if (!IsRoot(lock)) {
        return Failed("Operation not permitted");
    }
    unsigned long mode = 0644;  // 0666 less the usual umask
    size_t i = 1;
    if (i < args.size() && (args[i] == "-m" || args[i].rfind("--mode=", 0) == 0)) {
        const std::string text = args[i] == "-m" ? (i + 1 < args.size() ? args[i + 1] : "") : args[i].substr(7);
        if (!ParseNumber(text, 8, 07777, &mode)) {
            return Failed("invalid mode " + text);
        }
        i += args[i] == "-m" ? 2 : 1;
    }
    if (args.size() - i != 4) {
        return Failed("usage: mknod [-m MODE] NAME c MAJOR MINOR");
    }
    const std::string& path = args[i];
    const std::string& type = args[i + 1];
    unsigned long major = 0, minor = 0;
    if (type != "c" && type != "u") {
        return Failed("only character devices are made here");
    }
    if (!ParseNumber(args[i + 2], 0, 4095, &major) || !ParseNumber(args[i + 3], 0, 0xFFFFF, &minor)) {
        return Failed("invalid device number " + args[i + 2] + " " + args[i + 3]);
    }
    if (path != kDeviceNode) {
        return Failed("the simulation makes no node but /dev/oxa, not " + path);
    }
    SimDriverState& d = lock.State().driver;
    if (d.nodePresent) {
        return Failed("/dev/oxa: File exists");
    }
    d.nodePresent = 1;
    d.nodeMajor = static_cast<u32>(major);
    d.nodeMinor = static_cast<u32>(minor);
    d.nodeMode = static_cast<u32>(mode);
    return Ok();
}

// rm [-f] /dev/oxa
Outcome Rm(const Args& args, HostLock& lock) {
    bool force = false;
    std::vector<std::string> paths;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i].size() > 1 && args[i][0] == '-') {
            force = force || args[i].find('f') != std::string::npos;
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.empty()) {
        return Failed("missing operand");
    }
    for (const std::string& path : paths) {
        if (path != kDeviceNode) {
            return Failed("the simulation removes nothing but /dev/oxa, not " + path);
        }
    }
    if (!IsRoot(lock)) {
        return Failed("cannot remove /dev/oxa: Permission denied");
    }
    SimDriverState& d = lock.State().driver;
    if (!d.nodePresent) {
        return force ? Ok() : Failed("cannot remove /dev/oxa: No such file or directory");
    }
    d.nodePresent = 0;
    d.nodeMajor = 0;
    d.nodeMinor = 0;
    d.nodeMode = 0;
    return Ok();
}

// ifconfig NAME [up|down]
Outcome Ifconfig(const Args& args, HostLock& lock) {
    if (args.size() < 2 || args.size() > 3) {
        return Failed("usage: ifconfig NAME [up|down]");
    }
    if (args.size() == 3 && args[2] != "up" && args[2] != "down") {
        return Failed("unknown setting " + args[2]);
    }
    if (args.size() == 3 && !IsRoot(lock)) {
        return Failed("SIOCSIFFLAGS: Permission denied");
    }
    if (args.size() == 2) {
        for (u32 i = 0; i < lock.State().interfaceCount && i < kMaxInterfaces; i++) {
            if (args[1] == lock.State().interfaces[i].name) {
                return Ok();
            }
        }
        return Failed(args[1] + ": error fetching interface information: Device not found");
    }
    if (SetInterfaceUp(args[1], args[2] == "up") != 0) {
        return Failed(args[1] + ": ERROR while getting interface flags: No such device");
    }
    return Ok();
}

// reboot and clear leave no mark but the trace.
Outcome RecordOnly(const Args&, HostLock&) {
    return Ok();
}

struct ProgramRow {
    const char* name;
    Outcome (*run)(const Args& args, HostLock& lock);
};

const ProgramRow Global_Programs[] = {
    {"insmod", Insmod},     {"rmmod", Rmmod},       {"mknod", Mknod},      {"rm", Rm},
    {"ifconfig", Ifconfig}, {"reboot", RecordOnly}, {"clear", RecordOnly}, {"rpm", Rpm},
    {"modprobe", Modprobe},
};

// The directory of the simulated builds, "" when there is none.
std::string SimulatedBuilds() {
    const char* named = getenv("OXA_SIM_DIR");
    if (named != nullptr && *named != '\0') {
        char* resolved = realpath(named, nullptr);
        const std::string dir = resolved != nullptr ? resolved : "";
        free(resolved);
        return dir;
    }
    char* self = realpath("/proc/self/exe", nullptr);
    if (self == nullptr) {
        return std::string();
    }
    std::string dir(self);
    free(self);
    dir = dir.substr(0, dir.rfind('/'));
    if (dir.size() >= 4 && dir.compare(dir.size() - 4, 4, "/sim") == 0) {
        return dir;
    }
    char* beside = realpath((dir + "/../sim").c_str(), nullptr);
    dir = beside != nullptr ? beside : "";
    free(beside);
    return dir;
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The simulated build a program named by a path stands for, "" when it is
// none: "./NAME" (or another path from the working directory) by its name;
// an absolute path only when it is in the simulated builds' directory.
std::string SimulatedProgram(const std::string& path) {
    const std::string builds = SimulatedBuilds();
    const std::string name = BaseName(path);
    if (builds.empty() || name.empty() || name == "." || name == "..") {
        return std::string();
    }
    if (path[0] == '/') {
        char* resolved = realpath(path.substr(0, path.rfind('/') + 1).c_str(), nullptr);
        const bool there = resolved != nullptr && builds == resolved;
        free(resolved);
        if (!there) {
            return std::string();
        }
    }
    const std::string program = builds + "/" + name;
    struct stat info;
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0) {
        return std::string();
    }
    return program;
}

// The directories system programs come from: a program of the table named
// from one of them is the emulated one.
bool InSystemDirectory(const std::string& path) {
    static const char* const Global_SystemDirectories[] = {"/sbin/", "/bin/", "/usr/sbin/", "/usr/bin/"};
    for (const char* dir : Global_SystemDirectories) {
        if (path.rfind(dir, 0) == 0 && path.find('/', strlen(dir)) == std::string::npos) {
            return true;
        }
    }
    return false;
}

// A simulated build runs as a process of the same host; with discardOutput
// its standard output and standard error go to the null device.
int Spawn(const std::string& program, const char* const* argv, bool discardOutput) {
    Process& p = CurrentProcess();
    std::vector<std::string> environment;
    for (char** e = environ; e != nullptr && *e != nullptr; e++) {
        if (strncmp(*e, "OXA_SIM_HOST=", 13) != 0) {
            environment.push_back(*e);
        }
    }
    environment.push_back("OXA_SIM_HOST=" + p.dir);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    // The child's lines come after every line made before it started, and
    // the file is whole for whoever reads it while the child runs.
    FlushTrace();
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (discardOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    const int error =
        posix_spawn(&child, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        Trace("exit 127 %s: %s", argv[0], strerror(error));
        return 127 << 8;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            Trace("exit 127 %s: %s", argv[0], strerror(errno));
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        Trace("exit %d %s", WEXITSTATUS(status), argv[0]);
    } else if (WIFSIGNALED(status)) {
        Trace("exit signal=%d %s", WTERMSIG(status), argv[0]);
    }
    return status;
}

}  // namespace

int RunProgram(const char* const* argv, bool discardOutput) {
    if (argv == nullptr || argv[0] == nullptr) {
        errno = EINVAL;
        return -1;
    }
    Args args;
    std::string line = "run";
    for (const char* const* a = argv; *a != nullptr; a++) {
        args.push_back(*a);
        line += " ";
        line += *a;
    }
    Trace("%s", line.c_str());
    std::string name = args[0];
    if (name.find('/') != std::string::npos) {
        if (InSystemDirectory(name)) {
            name = BaseName(name);
        } else {
            const std::string program = SimulatedProgram(name);
            if (!program.empty()) {
                return Spawn(program, argv, discardOutput);
            }
        }
    }
    for (const ProgramRow& row : Global_Programs) {
        if (name == row.name) {
            HostLock lock;
            const Outcome outcome = row.run(args, lock);
            Trace("exit %d %s%s%s", outcome.code, row.name, outcome.reason.empty() ? "" : ": ", outcome.reason.c_str());
            return outcome.code << 8;
        }
    }
    Trace("exit 127 %s: not a program of the simulated host", argv[0]);
    return 127 << 8;
}

}  // namespace simhost
