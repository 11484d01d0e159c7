// The simulated host's benchmark (run by scripts/bench): what a driver
// request costs, beside what one bare system call costs on this machine.
//   oxabench [RUNS]
// On fresh preset hosts made with the simhost program next to it, it runs
// (a) the port listing of tarvolin64 on the x86_64 preset, (b) a save and a
// restore of the preset's 64 KB flash image, (c) oxabenchloop's register
// reads, each RUNS times, and prints per run kind: driver requests (from
// the trace), median wall time, CPU microseconds per request and their ratio
// to one bare system call; then (d) oxabenchwire's lock-step loop over
// 10,000 frames of 1,518 bytes in MAC loopback, in frames per second of
// wall time and CPU per frame. A benchmark, not a test: it judges nothing.
#include "simhost/simhost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string Global_SimDir;

double NowSeconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU time of one bare system call, in microseconds.
double BareSystemCallUs() {
    constexpr int kCalls = 200000;
    double best = 1e9;
    for (int round = 0; round < 5; round++) {
        const double start = NowSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < kCalls; i++) {
            syscall(SYS_getppid);
        }
        best = std::min(best, (NowSeconds(CLOCK_PROCESS_CPUTIME_ID) - start) * 1e6 / kCalls);
    }
    return best;
}

struct Run {
    int status = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    std::string output;
};

// Runs a program with the host in OXA_SIM_HOST; its output goes to a file.
Run Spawn(const std::vector<std::string>& args, const std::string& host) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        if (strncmp(*e, "OXA_SIM_HOST=", 13) != 0) {
            environment.push_back(*e);
        }
    }
    if (!host.empty()) {
        environment.push_back("OXA_SIM_HOST=" + host);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (std::string& e : environment) {
        envp.push_back(&e[0]);
    }
    envp.push_back(nullptr);
    const std::string outPath = (host.empty() ? std::string("/tmp") : host) + "/bench.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Run run;
    const double start = NowSeconds(CLOCK_MONOTONIC);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    run.wallSeconds = NowSeconds(CLOCK_MONOTONIC) - start;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(outPath);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// Driver requests in a trace: "ioctl 0x8../F ..." and "refused 0x8../F ...",
// a folded line counting as many as it stands for ("LINE [xN]": N;
// "LINE [xN/K]": N for it and for each of the K - 1 lines before it).
unsigned long long TraceRequests(const std::string& host) {
    std::ifstream in(host + "/trace.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    auto request = [](const std::string& line) {
        return line.rfind("ioctl 0x8", 0) == 0 || line.rfind("refused 0x8", 0) == 0;
    };
    unsigned long long requests = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& line = lines[i];
        unsigned long long times = 1, group = 0;
        const size_t fold = line.rfind(" [x");
        if (fold != std::string::npos && line.back() == ']') {
            char* end = nullptr;
            times = strtoull(line.c_str() + fold + 3, &end, 10);
            group = *end == '/' ? strtoull(end + 1, nullptr, 10) : 0;
        }
        requests += request(line) ? times : 0;
        for (size_t k = 1; k < group && k <= i; k++) {
            requests += request(lines[i - k]) ? times - 1 : 0;
        }
    }
    return requests;
}

// Every request the host's driver answered, those the trace leaves out
// included (a bus scan's configuration requests on empty locations).
unsigned long long HostRequests(const std::string& host) {
    unsigned long long requests = 0;
    for (uint32_t request = 0x801; request <= 0x804; request++) {
        for (uint32_t function = 0; function < 64; function++) {
            requests += simhost::RequestCount(host, request, function);
        }
    }
    return requests;
}

bool FreshHost(const std::string& host) {
    const Run made = Spawn({Global_SimDir + "/simhost", "init", host, "--preset", "x86_64"}, "");
    if (made.status != 0) {
        fprintf(stderr, "oxabench: cannot make %s: %s", host.c_str(), made.output.c_str());
        return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figures {
    explicit Figures(const char* what) : name(what) {}
    const char* name;
    unsigned long long requests = 0;
    unsigned long long allRequests = 0;
    std::vector<double> wall;
    std::vector<double> cpuPerAnyRequestUs;
    std::vector<double> cpuPerRequestUs;
};

void Print(const Figures& f, double bareUs) {
    const double cpu = Median(f.cpuPerRequestUs);
    const double any = Median(f.cpuPerAnyRequestUs);
    printf("%-34s %9llu %9.1f %9.3f %6.1f %10llu %9.3f %6.2f\n", f.name, f.requests, Median(f.wall) * 1e3, cpu,
           cpu / bareUs, f.allRequests, any, any / bareUs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    const std::string self = argv[0];
    Global_SimDir = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
    char base[] = "/tmp/oxabench.XXXXXX";
    if (runs <= 0 || mkdtemp(base) == nullptr) {
        fprintf(stderr, "usage: oxabench [RUNS]\n");
        return 2;
    }
    const std::string host = std::string(base) + "/host";
    const std::string image = std::string(base) + "/flash.img";
    // The tree's own tarvolin: tarvolin64 in the 64-bit tree, tarvolin32 in the 32-bit one.
    const std::string tarvolin = Global_SimDir + (sizeof(void*) == 8 ? "/tarvolin64" : "/tarvolin32");
    const double bareUs = BareSystemCallUs();

    Figures listing{"(a) port listing"};
    Figures save{"(b) -SAVEIMAGE of 64 KB"};
    Figures restore{"(b) -RESTOREIMAGE of 64 KB"};
    Figures loop{"(c) register read loop, in-process"};
    auto measure = [&](Figures& f, const std::vector<std::string>& args) {
        if (!FreshHost(host)) {
            exit(1);
        }
        const Run run = Spawn(args, host);
        if (run.status != 0) {
            fprintf(stderr, "oxabench: %s failed (%d):\n%s", args[0].c_str(), run.status, run.output.c_str());
            exit(1);
        }
        f.requests = TraceRequests(host);
        f.wall.push_back(run.wallSeconds);
        f.cpuPerRequestUs.push_back(f.requests != 0 ? run.cpuSeconds * 1e6 / static_cast<double>(f.requests) : 0);
        f.allRequests = HostRequests(host);
        f.cpuPerAnyRequestUs.push_back(f.allRequests != 0 ? run.cpuSeconds * 1e6 / static_cast<double>(f.allRequests)
                                                          : 0);
        return run;
    };
    for (int i = 0; i < runs; i++) {
        measure(listing, {tarvolin});
        unlink(image.c_str());  // a file that is there would be asked about
        measure(save, {tarvolin, "-NIC=1", "-SAVEIMAGE", "-FILE=" + image, "-QUIET"});
        measure(restore, {tarvolin, "-NIC=1", "-RESTOREIMAGE", "-FILE=" + image, "-QUIET"});
        // The loop's own figures, start-up and the adapter's opening left out.
        const Run run = measure(loop, {Global_SimDir + "/oxabenchloop", "100000"});
        unsigned long reads = 0;
        unsigned long long cpuNs = 0, wallNs = 0;
        const size_t at = run.output.find("reads=");
        if (at == std::string::npos ||
            sscanf(run.output.c_str() + at, "reads=%lu cpu_ns=%llu wall_ns=%llu", &reads, &cpuNs, &wallNs) != 3 ||
            reads == 0) {
            fprintf(stderr, "oxabench: oxabenchloop said %s", run.output.c_str());
            return 1;
        }
        loop.wall.back() = static_cast<double>(wallNs) * 1e-9;
        loop.cpuPerRequestUs.back() = static_cast<double>(cpuNs) * 1e-3 / static_cast<double>(reads);
        loop.cpuPerAnyRequestUs.back() = loop.cpuPerRequestUs.back();
        loop.allRequests = reads;
    }
    // (d) the lock-step loop: frames per second of wall time against one
    // gigabit per second of 1,518-byte frames.
    std::vector<double> framesPerSecond;
    std::vector<double> cpuPerFrameUs;
    const unsigned long wireFrames = 10000;
    for (int i = 0; i < runs; i++) {
        if (!FreshHost(host)) {
            return 1;
        }
        const Run run = Spawn({Global_SimDir + "/oxabenchwire", std::to_string(wireFrames)}, host);
        unsigned long frames = 0;
        unsigned long long cpuNs = 0, wallNs = 0;
        const size_t at = run.output.find("frames=");
        if (run.status != 0 || at == std::string::npos ||
            sscanf(run.output.c_str() + at, "frames=%lu cpu_ns=%llu wall_ns=%llu", &frames, &cpuNs, &wallNs) != 3 ||
            frames == 0 || wallNs == 0) {
            fprintf(stderr, "oxabench: oxabenchwire said %s", run.output.c_str());
            return 1;
        }
        framesPerSecond.push_back(static_cast<double>(frames) * 1e9 / static_cast<double>(wallNs));
        cpuPerFrameUs.push_back(static_cast<double>(cpuNs) * 1e-3 / static_cast<double>(frames));
    }
    printf("bare system call (getppid): %.3f us of CPU; %d runs each, medians\n", bareUs, runs);
    printf(
        "CPU per request over the requests in the trace, and over every request the host's driver counted\n"
        "(the trace leaves out configuration requests on empty locations); (c): the loop alone\n");
    printf("%-34s %9s %9s %9s %6s %10s %9s %6s\n", "", "traced", "wall ms", "us/req", "x call", "all", "us/req",
           "x call");
    Print(listing, bareUs);
    Print(save, bareUs);
    Print(restore, bareUs);
    Print(loop, bareUs);
    printf(
        "(d) lock-step loop, %lu frames of 1,518 bytes in MAC loopback: %.0f frames/s (81,274 is one gigabit "
        "per second), %.2f us of CPU per frame\n",
        wireFrames, Median(framesPerSecond), Median(cpuPerFrameUs));
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
