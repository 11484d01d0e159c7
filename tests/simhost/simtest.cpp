#include "simtest.h"

#include <cerrno>
#include <cstdio>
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
    simhost::HostSpec setup;
    EXPECT_TRUE(simhost::PresetSpec("default", &setup));
    return setup;
}

void SimHostTest::SetUp() {
    dir_ = MakeTempDir();
}

void SimHostTest::TearDown() {
    simhost::DetachProcess();
    RemoveTree(dir_);
}

void SimHostTest::MakeHost(const simhost::HostSpec& setup) {
    std::string error;
    ASSERT_TRUE(simhost::CreateHost(dir_, setup, &error)) << error;
    simhost::AttachProcess(dir_);
}

int SimHostTest::MakeHostAndOpenDriver(simhost::HostSpec setup) {
    setup.driver.loaded = true;
    MakeHost(setup);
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

Driver SimHostTest::OpenDriver(simhost::HostSpec setup) {
    Driver d;
    d.fd = MakeHostAndOpenDriver(setup);
    return d;
}

_OXA_DEVICE_LOCATION LocationOf(const std::string& slot) {
    unsigned segment = 0, bus = 0, device = 0, function = 0;
    EXPECT_EQ(sscanf(slot.c_str(), "%x:%x:%x.%x", &segment, &bus, &device, &function), 4) << slot;
    _OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    location.Bus = static_cast<u8>(bus);
    location.DeviceFunction = static_cast<u8>(device | function << 5);
    location.Segment = static_cast<u8>(segment);
    return location;
}

namespace {

template <typename PAYLOAD>
int Send(int fd, u32 request, _OXA_IOCTL_BLOCK<PAYLOAD>* block) {
    return OxaPlatIoctl(fd, request, block);
}

template <typename T>
void Give(T* out, T value) {
    if (out != nullptr) {
        *out = value;
    }
}

}  // namespace

int Driver::ReadConfig(const std::string& slot, u32 dword, u32* value, u32* result) {
    auto b = MakeBlock<_OXA_REQ_PCI_CONFIG32>(OXA_FN_PCI_READ_CONFIG32);
    b.Payload.Location = LocationOf(slot);
    b.Payload.DwordIndex = dword;
    const int rc = Send(fd, OXA_IOCTL_PCI_CONFIG, &b);
    *value = b.Payload.Value;
    Give(result, b.Payload.Result);
    return rc;
}

int Driver::WriteConfig(const std::string& slot, u32 dword, u32 value, u32* result) {
    auto b = MakeBlock<_OXA_REQ_PCI_CONFIG32>(OXA_FN_PCI_WRITE_CONFIG32);
    b.Payload.Location = LocationOf(slot);
    b.Payload.DwordIndex = dword;
    b.Payload.Value = value;
    const int rc = Send(fd, OXA_IOCTL_PCI_CONFIG, &b);
    Give(result, b.Payload.Result);
    return rc;
}

int Driver::WriteConfigMasked(const std::string& slot, u32 dword, u8 enables, u32 value, u32* result) {
    auto b = MakeBlock<_OXA_REQ_PCI_CONFIG_VARIABLE>(OXA_FN_PCI_WRITE_CONFIG_VARIABLE);
    b.Payload.Location = LocationOf(slot);
    b.Payload.DwordIndex = dword;
    b.Payload.ByteEnable = enables;
    b.Payload.Value = value;
    const int rc = Send(fd, OXA_IOCTL_PCI_CONFIG, &b);
    Give(result, b.Payload.Result);
    return rc;
}

int Driver::ReadConfigByte(const std::string& slot, u32 offset, u8* value, u32* result) {
    auto b = MakeBlock<_OXA_REQ_PCIEX_BYTE>(OXA_FN_READ_PCIEX_BYTE);
    b.Payload.Location = LocationOf(slot);
    b.Payload.Offset = offset;
    const int rc = Send(fd, OXA_IOCTL_DRIVER, &b);
    *value = b.Payload.Value;
    Give(result, b.Payload.Result);
    return rc;
}

int Driver::WriteConfigByte(const std::string& slot, u32 offset, u8 value, u32* result) {
    auto b = MakeBlock<_OXA_REQ_PCIEX_BYTE>(OXA_FN_WRITE_PCIEX_BYTE);
    b.Payload.Location = LocationOf(slot);
    b.Payload.Offset = offset;
    b.Payload.Value = value;
    const int rc = Send(fd, OXA_IOCTL_DRIVER, &b);
    Give(result, b.Payload.Result);
    return rc;
}

u32 Driver::Config(const std::string& slot, u32 dword) {
    u32 value = 0, result = 0;
    if (ReadConfig(slot, dword, &value, &result) != 0 || result != 0) {
        return 0xDEADDEADu;
    }
    return value;
}

OXA_UPTR Driver::Allocate(u64 size, u32 alignment, u64* physical) {
    auto b = MakeBlock<_OXA_REQ_ALLOCATE_NONPAGED>(OXA_FN_ALLOCATE_NONPAGED);
    b.Payload.Size = static_cast<OXA_UPTR>(size);
    b.Payload.Alignment = alignment;
    EXPECT_EQ(Send(fd, OXA_IOCTL_OS_SERVICES, &b), 0);
    Give(physical, b.Payload.Physical);
    return b.Payload.Result;
}

int Driver::Free(OXA_UPTR kernel) {
    auto b = MakeBlock<_OXA_REQ_FREE_NONPAGED>(OXA_FN_FREE_NONPAGED);
    b.Payload.Address = kernel;
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

namespace {

int Copy(int fd, u32 function, OXA_UPTR source, OXA_UPTR destination, u64 count) {
    auto b = MakeBlock<_OXA_REQ_MEMCPY>(function);
    b.Payload.Source = source;
    b.Payload.Destination = destination;
    b.Payload.Count = static_cast<OXA_UPTR>(count);
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

}  // namespace

int Driver::CopyIn(OXA_UPTR kernel, const void* bytes, u64 count) {
    return Copy(fd, OXA_FN_UTOK_MEMCPY, reinterpret_cast<OXA_UPTR>(bytes), kernel, count);
}

int Driver::CopyOut(void* bytes, OXA_UPTR kernel, u64 count) {
    return Copy(fd, OXA_FN_KTOU_MEMCPY, kernel, reinterpret_cast<OXA_UPTR>(bytes), count);
}

int Driver::CopyKernel(OXA_UPTR to, OXA_UPTR from, u64 count) {
    return Copy(fd, OXA_FN_KTOK_MEMCPY, from, to, count);
}

int Driver::Fill(OXA_UPTR kernel, u8 value, u64 count) {
    auto b = MakeBlock<_OXA_REQ_KMEMSET>(OXA_FN_KMEMSET);
    b.Payload.Value = value;
    b.Payload.Destination = kernel;
    b.Payload.Count = static_cast<OXA_UPTR>(count);
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

u64 Driver::Physical(OXA_UPTR kernel) {
    auto b = MakeBlock<_OXA_REQ_PHYSICAL_ADDRESS>(OXA_FN_GET_PHYSICAL_ADDRESS);
    b.Payload.Address = kernel;
    EXPECT_EQ(Send(fd, OXA_IOCTL_OS_SERVICES, &b), 0);
    return b.Payload.Result;
}

OXA_UPTR Driver::Map(u64 physical, u64 length, u32* result) {
    auto b = MakeBlock<_OXA_REQ_MMAP>(OXA_FN_MMAP_ADDRESS);
    b.Payload.Result = 1;
    b.Payload.PhysicalLow = static_cast<u32>(physical);
    b.Payload.PhysicalHigh = static_cast<u32>(physical >> 32);
    b.Payload.Length = static_cast<OXA_UPTR>(length);
    EXPECT_EQ(Send(fd, OXA_IOCTL_OS_SERVICES, &b), 0);
    Give(result, b.Payload.Result);
    return b.Payload.Result == 0 ? b.Payload.Mapped : 0;
}

int Driver::Unmap(OXA_UPTR mapped, u32* result) {
    auto b = MakeBlock<_OXA_REQ_MMAP>(OXA_FN_UNMAP_ADDRESS);
    b.Payload.Result = 1;
    b.Payload.Mapped = mapped;
    const int rc = Send(fd, OXA_IOCTL_OS_SERVICES, &b);
    Give(result, b.Payload.Result);
    return rc;
}

int Driver::ReadRegister(OXA_UPTR address, u32 width, u32* value) {
    auto b = MakeBlock<_OXA_REQ_REGISTER_READ>(width == 1 ? OXA_FN_READ_REGISTER8
                                               : width == 2 ? OXA_FN_READ_REGISTER16
                                                            : OXA_FN_READ_REGISTER32);
    b.Payload.Address = address;
    const int rc = Send(fd, OXA_IOCTL_OS_SERVICES, &b);
    *value = b.Payload.Result.U32;
    return rc;
}

int Driver::WriteRegister(OXA_UPTR address, u32 width, u32 value) {
    auto b = MakeBlock<_OXA_REQ_REGISTER_WRITE>(width == 1 ? OXA_FN_WRITE_REGISTER8
                                                : width == 2 ? OXA_FN_WRITE_REGISTER16
                                                             : OXA_FN_WRITE_REGISTER32);
    b.Payload.Address = address;
    b.Payload.Value.U64 = value;
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

int Driver::ReadPort(u16 port, u32 width, u32* value) {
    auto b = MakeBlock<_OXA_REQ_PORT_READ>(width == 1 ? OXA_FN_READ_PORT8 : width == 2 ? OXA_FN_READ_PORT16
                                                                                       : OXA_FN_READ_PORT32);
    b.Payload.Port = port;
    const int rc = Send(fd, OXA_IOCTL_OS_SERVICES, &b);
    *value = b.Payload.Result.U32;
    return rc;
}

int Driver::WritePort(u16 port, u32 width, u32 value) {
    auto b = MakeBlock<_OXA_REQ_PORT_WRITE>(width == 1 ? OXA_FN_WRITE_PORT8 : width == 2 ? OXA_FN_WRITE_PORT16
                                                                                        : OXA_FN_WRITE_PORT32);
    b.Payload.Port = port;
    b.Payload.Value.U64 = value;
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

}  // namespace simtest
