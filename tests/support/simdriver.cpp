/*
 * Turns each call a test makes into one request block: MakeBlock zeroes it and sets the header,
 * the method fills the payload, Send passes it to OxaPlatIoctl, and the answers are copied out of
 * the same block. A request has two separate outcomes, the ioctl's return value and the Result the
 * driver puts in the payload, and the methods hand back one or both. SimHostTest supplies the
 * descriptor: the host has to exist and the process has to be attached to it before /dev/oxa is
 * opened, and TearDown undoes that in reverse.
 */
#include "simdriver.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace oxatest {

// Detaches first, because the base class then deletes the host's directory, which the process must
// no longer be using.
void SimHostTest::TearDown() {
    simhost::DetachProcess();
    HostTest::TearDown();
}

// The setup is taken by value, so switching the driver on here leaves the caller's copy alone. A
// failed assertion inside MakeHost returns only from MakeHost, so the open still runs and its own
// check reports a second failure.
int SimHostTest::MakeHostAndOpenDriver(simhost::HostSpec setup) {
    setup.driver.loaded = true;
    MakeHost(setup);
    const int fd = OxaPlatOpen("/dev/oxa", O_RDONLY);
    // Any value below kFirstFd fails the test, -1 included, but the descriptor is still returned
    // and the test goes on.
    EXPECT_GE(fd, simhost::kFirstFd) << strerror(errno);
    return fd;
}

int SimHostTest::RunArgs(const std::vector<std::string>& args) {
    // The array borrows the strings' storage, so args must stay unchanged until OxaPlatRun
    // returns; the null pointer marks its end.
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

// When the slot doesn't parse, the test fails and the location stays all zero, since ParseSlot
// then writes none of its outputs.
_OXA_DEVICE_LOCATION LocationOf(const std::string& slot) {
    uint32_t segment = 0, bus = 0, device = 0, function = 0;
    EXPECT_TRUE(ParseSlot(slot, &segment, &bus, &device, &function)) << slot;
    _OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    location.Bus = static_cast<u8>(bus);
    // The shift binds tighter than the or: the device sits in the low five bits and the function
    // above them. Slot 0000:00:1f.3 gives 0x1f | 0x60 = 0x7f. This is not the kernel's usual devfn
    // order, which would give 0xfb.
    location.DeviceFunction = static_cast<u8>(device | function << 5);
    location.Segment = static_cast<u8>(segment);
    return location;
}

namespace {

template <typename PAYLOAD>
int Send(int fd, u32 request, _OXA_IOCTL_BLOCK<PAYLOAD>* block) {
    return OxaPlatIoctl(fd, request, block);
}

// T is deduced from both arguments, so the payload field and the caller's variable must have
// exactly the same type or the call doesn't compile. A null out means the caller doesn't want the
// value.
template <typename T>
void Give(T* out, T value) {
    if (out != nullptr) {
        *out = value;
    }
}

}  // namespace

// The value is stored even when the ioctl fails. The block starts zeroed, so a driver that wrote
// nothing leaves value and result at 0; check the return code before believing either.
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

// The enables byte goes into the request unchanged; nothing is masked or merged on this side.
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

// Takes a byte offset rather than a dword index, and goes out under OXA_IOCTL_DRIVER, unlike the
// dword requests above.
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

// A register that really holds 0xDEADDEAD looks the same as a failure here; use ReadConfig where
// the difference matters.
u32 Driver::Config(const std::string& slot, u32 dword) {
    u32 value = 0, result = 0;
    if (ReadConfig(slot, dword, &value, &result) != 0 || result != 0) {
        return 0xDEADDEADu;
    }
    return value;
}

// Only the ioctl's return value is checked, so a test that depends on the memory must look at the
// returned address itself.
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

// Source and destination travel as plain integers; the function number alone says which of them is
// a user address.
int Copy(int fd, u32 function, OXA_UPTR source, OXA_UPTR destination, u64 count) {
    auto b = MakeBlock<_OXA_REQ_MEMCPY>(function);
    b.Payload.Source = source;
    b.Payload.Destination = destination;
    b.Payload.Count = static_cast<OXA_UPTR>(count);
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

}  // namespace

// The public methods name the destination first, as memcpy does, while Copy takes the source
// first, so the arguments swap places here.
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
    // Preset to a failure, so a driver that leaves the block untouched isn't taken for one that
    // mapped something at 0.
    b.Payload.Result = 1;
    // The 64-bit address is sent in halves: 0x123456000 becomes low 0x23456000 and high 0x1.
    b.Payload.PhysicalLow = static_cast<u32>(physical);
    b.Payload.PhysicalHigh = static_cast<u32>(physical >> 32);
    b.Payload.Length = static_cast<OXA_UPTR>(length);
    EXPECT_EQ(Send(fd, OXA_IOCTL_OS_SERVICES, &b), 0);
    Give(result, b.Payload.Result);
    return b.Payload.Result == 0 ? b.Payload.Mapped : 0;
}

int Driver::Unmap(OXA_UPTR mapped, u32* result) {
    auto b = MakeBlock<_OXA_REQ_MMAP>(OXA_FN_UNMAP_ADDRESS);
    // Preset for the same reason as in Map: only a driver that writes 0 reports success.
    b.Payload.Result = 1;
    b.Payload.Mapped = mapped;
    const int rc = Send(fd, OXA_IOCTL_OS_SERVICES, &b);
    Give(result, b.Payload.Result);
    return rc;
}

int Driver::ReadRegister(OXA_UPTR address, u32 width, u32* value) {
    // Widths 1 and 2 pick their own function; every other width, not just 4, is sent as a 32-bit
    // read.
    auto b = MakeBlock<_OXA_REQ_REGISTER_READ>(width == 1   ? OXA_FN_READ_REGISTER8
                                               : width == 2 ? OXA_FN_READ_REGISTER16
                                                            : OXA_FN_READ_REGISTER32);
    b.Payload.Address = address;
    const int rc = Send(fd, OXA_IOCTL_OS_SERVICES, &b);
    *value = b.Payload.Result.U32;
    return rc;
}

int Driver::WriteRegister(OXA_UPTR address, u32 width, u32 value) {
    auto b = MakeBlock<_OXA_REQ_REGISTER_WRITE>(width == 1   ? OXA_FN_WRITE_REGISTER8
                                                : width == 2 ? OXA_FN_WRITE_REGISTER16
                                                             : OXA_FN_WRITE_REGISTER32);
    b.Payload.Address = address;
    // Assigning the widest member zero-extends the value, so no stale upper bytes are sent
    // whatever the width.
    b.Payload.Value.U64 = value;
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

int Driver::ReadPort(u16 port, u32 width, u32* value) {
    auto b = MakeBlock<_OXA_REQ_PORT_READ>(width == 1   ? OXA_FN_READ_PORT8
                                           : width == 2 ? OXA_FN_READ_PORT16
                                                        : OXA_FN_READ_PORT32);
    b.Payload.Port = port;
    const int rc = Send(fd, OXA_IOCTL_OS_SERVICES, &b);
    *value = b.Payload.Result.U32;
    return rc;
}

int Driver::WritePort(u16 port, u32 width, u32 value) {
    auto b = MakeBlock<_OXA_REQ_PORT_WRITE>(width == 1   ? OXA_FN_WRITE_PORT8
                                            : width == 2 ? OXA_FN_WRITE_PORT16
                                                         : OXA_FN_WRITE_PORT32);
    b.Payload.Port = port;
    b.Payload.Value.U64 = value;
    return Send(fd, OXA_IOCTL_OS_SERVICES, &b);
}

}  // namespace oxatest
