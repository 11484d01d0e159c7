// The simulated driver's request protocol, in the layout of the build that
// runs the test: malformed blocks refused and left untouched, well-formed
// ones answered, functions without a model yet failing without a refusal.
#include "tests/support/simdriver.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>

namespace {

using oxatest::MakeBlock;
using oxatest::SimHostTest;

// Room for the largest block (the device list with a few locations).
struct RawBlock {
    // Aligned to 8 because the bytes are handed to the driver as a block that may hold 8-byte
    // fields. Any block type built here has to fit in 512 bytes, as the builders copy its full
    // size.
    alignas(8) u8 bytes[512];
};

class DriverProtocolTest : public SimHostTest {};

// One way to spoil a request. build writes the block into the raw buffer, and trace is compared
// for equality, so a change in the wording of a refusal shows up here.
struct MalformedCase {
    const char* what;
    unsigned long request;
    std::function<void(RawBlock*)> build;
    const char* trace;  // the whole refusal line
};

// Builds a typed block, lets edit spoil or complete it, then copies it to the start of the raw
// buffer; bytes past the block keep what they held. PAYLOAD has to be named in the call: it cannot
// be deduced from a lambda, and naming it is what lets the generic lambdas convert to the
// std::function parameter.
template <typename PAYLOAD>
void Fill(RawBlock* raw, u32 function, const std::function<void(_OXA_IOCTL_BLOCK<PAYLOAD>&)>& edit) {
    auto block = MakeBlock<PAYLOAD>(function);
    edit(block);
    memcpy(raw->bytes, &block, sizeof(block));
}

// Each case spoils one thing in an otherwise good block, so the refusal line shows which check
// caught it. A case whose payload needs a preset must set it, or the preset check could answer in
// place of the one meant.
TEST_F(DriverProtocolTest, MalformedBlocksAreRefusedUntouched) {
    const MalformedCase cases[] = {
        {"InputSize too small", OXA_IOCTL_DRIVER,
         [](RawBlock* raw) {
             Fill<_OXA_REQ_DRIVER_VERSION>(raw, OXA_FN_GET_DRIVER_VERSION, [](auto& b) { b.Header.InputSize = 28; });
         },
         "refused 0x804/9 InputSize=28 expected 32"},
        {"InputSize of the other build", OXA_IOCTL_OS_SERVICES,
         [](RawBlock* raw) {
             // Sends the size that the other pointer width would use: 12 where this build expects
             // 16, and 16 where it expects 12.
             Fill<_OXA_REQ_REGISTER_READ>(raw, OXA_FN_READ_REGISTER32,
                                          [](auto& b) { b.Header.InputSize = OXA_64BIT_BUILD ? 12 : 16; });
         },
         OXA_64BIT_BUILD ? "refused 0x801/15 InputSize=12 expected 16" : "refused 0x801/15 InputSize=16 expected 12"},
        {"Reserved not 0", OXA_IOCTL_DRIVER,
         [](RawBlock* raw) {
             Fill<_OXA_REQ_REFERENCE_COUNT>(raw, OXA_FN_GET_REFERENCE_COUNT, [](auto& b) { b.Header.Reserved = 1; });
         },
         "refused 0x804/5 Reserved=0x1 not 0"},
        {"unused field not 0", OXA_IOCTL_OS_SERVICES,
         [](RawBlock* raw) {
             Fill<_OXA_REQ_PORT_READ>(raw, OXA_FN_READ_PORT16, [](auto& b) { b.Payload.Unused = 7; });
         },
         "refused 0x801/2 Unused=0x7 not 0"},
        {"unused bytes not 0", OXA_IOCTL_PCI_CONFIG,
         [](RawBlock* raw) {
             Fill<_OXA_REQ_PCI_CONFIG_VARIABLE>(raw, OXA_FN_PCI_WRITE_CONFIG_VARIABLE,
                                                [](auto& b) { b.Payload.Unused[2] = 0x40; });
         },
         "refused 0x802/6 Unused byte 2=0x40 not 0"},
        {"write value wider than the function", OXA_IOCTL_OS_SERVICES,
         [](RawBlock* raw) {
             // The value field is 64 bits wide for every port width, so the limit comes from the
             // function number: 0x1FF needs nine bits and WRITE_PORT8 allows eight.
             Fill<_OXA_REQ_PORT_WRITE>(raw, OXA_FN_WRITE_PORT8, [](auto& b) { b.Payload.Value.U64 = 0x1FF; });
         },
         "refused 0x801/7 Value=0x1ff wider than 8 bits"},
        {"\"1 in\" preset sent as 0", OXA_IOCTL_DRIVER,
         [](RawBlock* raw) { Fill<_OXA_REQ_PCI_REGIONS>(raw, OXA_FN_REQUEST_REGIONS, [](auto&) {}); },
         "refused 0x804/3 Result=0x0 not the preset 0x1"},
        {"\"Debug Print Failed\" preset missing", OXA_IOCTL_OS_SERVICES,
         [](RawBlock* raw) { Fill<_OXA_REQ_DEBUG_PRINT>(raw, OXA_FN_DEBUG_PRINT, [](auto&) {}); },
         "refused 0x801/47 Result=0x0 not the preset 0xc86a800b"},
        {"\"0 in\" count not 0", OXA_IOCTL_DRIVER,
         [](RawBlock* raw) {
             Fill<_OXA_REQ_REFERENCE_COUNT>(raw, OXA_FN_GET_REFERENCE_COUNT, [](auto& b) { b.Payload.Value = 3; });
         },
         "refused 0x804/5 Value=0x3 not 0"},
        {"version text not zeroed", OXA_IOCTL_DRIVER,
         [](RawBlock* raw) {
             Fill<_OXA_REQ_DRIVER_VERSION>(raw, OXA_FN_GET_DRIVER_VERSION, [](auto& b) { b.Payload.Text[3] = 'x'; });
         },
         "refused 0x804/9 Text byte 3=0x78 not 0"},
        {"interrupt preset 1 in the 8-byte slot", OXA_IOCTL_INTERRUPTS,
         [](RawBlock* raw) {
             // The low 32 bits are a correct preset of 1; only the upper half is wrong. A check of
             // the low word alone would let this block through.
             Fill<_OXA_REQ_INTERRUPT>(raw, OXA_FN_INITIALIZE_INTERRUPTS,
                                      [](auto& b) { b.Payload.Result.U64 = 0x100000001ull; });
         },
         "refused 0x803/1 Result=0x100000001 not the preset 0x1"},
        {"device list size not 16n+24", OXA_IOCTL_PCI_CONFIG,
         [](RawBlock* raw) {
             // The size has to follow from Capacity: 16 * 4 + 24 = 88 for four locations, while
             // the size sent is 16 * 3 + 24 = 72.
             auto block = MakeBlock<_OXA_REQ_PCI_DEVICE_LIST>(OXA_FN_PCI_DEVICE_LIST);
             block.Payload.Capacity = 4;
             block.Header.InputSize = OXA_PCI_DEVICE_LIST_INPUT_SIZE(3);
             memcpy(raw->bytes, &block, sizeof(block));
         },
         "refused 0x802/2 InputSize=72 expected 88"},
        {"unknown function", OXA_IOCTL_DRIVER,
         [](RawBlock* raw) { Fill<_OXA_REQ_REFERENCE_COUNT>(raw, 99, [](auto&) {}); },
         "refused 0x804/99 unknown function"},
        {"unknown request", 0x805,
         [](RawBlock* raw) { Fill<_OXA_REQ_REFERENCE_COUNT>(raw, OXA_FN_GET_REFERENCE_COUNT, [](auto&) {}); },
         "refused 0x805/- unknown request"},
#if OXA_64BIT_BUILD
        {"64-bit header padding not 0", OXA_IOCTL_DRIVER,
         [](RawBlock* raw) {
             Fill<_OXA_REQ_REFERENCE_COUNT>(raw, OXA_FN_GET_REFERENCE_COUNT, [](auto& b) { b.Header.HeaderPad = 2; });
         },
         "refused 0x804/5 HeaderPad=0x2 not 0"},
        {"64-bit payload padding not 0", OXA_IOCTL_OS_SERVICES,
         [](RawBlock* raw) {
             // Result gets its required preset of 1 so that the padding is the only thing wrong.
             Fill<_OXA_REQ_MMAP>(raw, OXA_FN_MMAP_ADDRESS, [](auto& b) {
                 b.Payload.Result = 1;
                 b.Payload.Pad1 = 5;
             });
         },
         "refused 0x801/25 Pad1=0x5 not 0"},
#endif
    };
    const int fd = MakeHostAndOpenDriver();
    u32 refused = 0;
    for (const MalformedCase& c : cases) {
        RawBlock block;
        // The non-zero fill makes stray writes past the block visible, including writes of zero.
        memset(&block, 0xA5, sizeof(block));
        c.build(&block);
        const RawBlock before = block;
        // Cleared for each case, since the EINVAL of the case before would otherwise satisfy the
        // check below.
        errno = 0;
        EXPECT_EQ(OxaPlatIoctl(fd, c.request, block.bytes), -1) << c.what;
        EXPECT_EQ(errno, EINVAL) << c.what;
        // Compares all 512 bytes, so it covers the fill after the block as well as the block
        // itself.
        EXPECT_EQ(memcmp(&before, &block, sizeof(block)), 0) << c.what << ": the block must stay as it came";
        EXPECT_EQ(LastTrace(), c.trace) << c.what;
        // The count must rise by exactly one per case: a refusal counted twice, or not at all,
        // fails here.
        EXPECT_EQ(State().refusedRequests, ++refused) << c.what;
    }
    // A well-formed block is still answered after all that.
    auto version = MakeBlock<_OXA_REQ_DRIVER_VERSION>(OXA_FN_GET_DRIVER_VERSION);
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_DRIVER, &version), 0);
    EXPECT_STREQ(version.Payload.Text, "1.1.1.0");
    EXPECT_EQ(State().refusedRequests, refused);
}

// Without a block there is no function number to report, so the trace has "-" in its place. The
// error is EFAULT rather than the EINVAL of a malformed block, yet it counts as a refused request
// all the same.
TEST_F(DriverProtocolTest, NoBlockIsRefused) {
    const int fd = MakeHostAndOpenDriver();
    errno = 0;
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_DRIVER, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(LastTrace(), "refused 0x804/- no request block");
    EXPECT_EQ(State().refusedRequests, 1u);
}

// Every well-formed block as the library lays it out, with its presets and
// zeros elsewhere, is accepted: none is refused. A zero kernel address is
// none the driver issued, so the requests that act on one fail with EFAULT
// (and count as refused addresses); the others are answered.
TEST_F(DriverProtocolTest, WellFormedRequestsAreAccepted) {
    // build receives the function number, so one builder can serve several functions that share a
    // payload.
    struct Case {
        unsigned long request;
        u32 function;
        std::function<void(RawBlock*, u32)> build;
        int error;  // errno of the answer, 0 for success
    };
    // Returns a builder for a block with nothing set beyond what MakeBlock puts in. The tag's
    // value is never used: its nested type carries the payload type into the lambda, which has no
    // template parameter of its own to name.
    auto zero = [](auto tag) {
        return [](RawBlock* raw, u32 fn) {
            auto block = MakeBlock<typename decltype(tag)::type>(fn);
            memcpy(raw->bytes, &block, sizeof(block));
        };
    };
    // For payloads whose Result must arrive as 1; sent as 0 they would be refused as malformed.
    auto presetOne = [](auto tag) {
        return [](RawBlock* raw, u32 fn) {
            auto block = MakeBlock<typename decltype(tag)::type>(fn);
            block.Payload.Result = 1;
            memcpy(raw->bytes, &block, sizeof(block));
        };
    };
    // For the "Ex" functions. The extra word is not held to 0 as unused fields are, and a non-zero
    // value here proves it.
    auto extra = [](auto tag) {
        return [](RawBlock* raw, u32 fn) {
            auto block = MakeBlock<typename decltype(tag)::type>(fn);
            block.Payload.Extra = 0x77;  // the caller's own word of an "Ex" function
            memcpy(raw->bytes, &block, sizeof(block));
        };
    };
    // This and the structs after it are empty tags that hand a payload type to the builders above.
    // A request that needs more than those builders set gets a lambda of its own instead.
    struct PortRead {
        typedef _OXA_REQ_PORT_READ type;
    };
    struct PortWrite {
        typedef _OXA_REQ_PORT_WRITE type;
    };
    struct RegRead {
        typedef _OXA_REQ_REGISTER_READ type;
    };
    struct RegWrite {
        typedef _OXA_REQ_REGISTER_WRITE type;
    };
    struct Mmap {
        typedef _OXA_REQ_MMAP type;
    };
    struct Phys {
        typedef _OXA_REQ_PHYSICAL_ADDRESS type;
    };
    struct Alloc {
        typedef _OXA_REQ_ALLOCATE_NONPAGED type;
    };
    struct Free {
        typedef _OXA_REQ_FREE_NONPAGED type;
    };
    struct Atomic {
        typedef _OXA_REQ_ATOMIC type;
    };
    struct TestSet {
        typedef _OXA_REQ_ATOMIC_TEST_SET type;
    };
    struct Memset {
        typedef _OXA_REQ_KMEMSET type;
    };
    struct Memcpy {
        typedef _OXA_REQ_MEMCPY type;
    };
    struct Count {
        typedef _OXA_REQ_PCI_DEVICE_COUNT type;
    };
    struct FillConfig {
        typedef _OXA_REQ_PCI_FILL_CONFIG type;
    };
    struct Config32 {
        typedef _OXA_REQ_PCI_CONFIG32 type;
    };
    struct ConfigVar {
        typedef _OXA_REQ_PCI_CONFIG_VARIABLE type;
    };
    struct InUse {
        typedef _OXA_REQ_ADAPTER_IN_USE type;
    };
    struct Regions {
        typedef _OXA_REQ_PCI_REGIONS type;
    };
    struct Resources {
        typedef _OXA_REQ_FILL_DEVICE_RESOURCES type;
    };
    struct AllocPci {
        typedef _OXA_REQ_ALLOCATE_NONPAGED_PCI type;
    };
    struct FreePci {
        typedef _OXA_REQ_FREE_NONPAGED_PCI type;
    };
    struct PciEx {
        typedef _OXA_REQ_PCIEX_BYTE type;
    };
    // Result is reached through its U64 member here, so presetOne, which assigns to Result
    // directly, does not fit.
    auto interrupt = [](RawBlock* raw, u32 fn) {
        auto block = MakeBlock<_OXA_REQ_INTERRUPT>(fn);
        block.Payload.Result.U64 = 1;
        memcpy(raw->bytes, &block, sizeof(block));
    };
    // Capacity and InputSize have to agree: two locations make 16 * 2 + 24 = 56 bytes.
    auto deviceList = [](RawBlock* raw, u32 fn) {
        auto block = MakeBlock<_OXA_REQ_PCI_DEVICE_LIST>(fn);
        block.Payload.Capacity = 2;
        block.Header.InputSize = OXA_PCI_DEVICE_LIST_INPUT_SIZE(2);
        memcpy(raw->bytes, &block, sizeof(block));
    };
    // An error of 0 means the driver answered, not that the operation worked; the payload's own
    // result is not looked at. The memory set and the two copies are answered even with every
    // field 0, unlike the register and atomic requests, which fail on the zero address.
    const Case cases[] = {
        {OXA_IOCTL_OS_SERVICES, OXA_FN_READ_PORT8, zero(PortRead()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_READ_PORT32, zero(PortRead()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_WRITE_PORT16, zero(PortWrite()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_READ_REGISTER32, zero(RegRead()), EFAULT},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_WRITE_REGISTER32, zero(RegWrite()), EFAULT},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_MMAP_ADDRESS, presetOne(Mmap()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_UNMAP_ADDRESS, presetOne(Mmap()), EFAULT},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_GET_PHYSICAL_ADDRESS, zero(Phys()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_GET_PHYSICAL_ADDRESS_EX, zero(Phys()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_ALLOCATE_NONPAGED, zero(Alloc()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_ALLOCATE_NONPAGED_EX, extra(Alloc()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_FREE_NONPAGED, zero(Free()), EFAULT},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_FREE_NONPAGED_EX, extra(Free()), EFAULT},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_ATOMIC_INCREMENT, zero(Atomic()), EFAULT},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_ATOMIC_TEST_SET, zero(TestSet()), EFAULT},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_KMEMSET, zero(Memset()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_KTOU_MEMCPY, zero(Memcpy()), 0},
        {OXA_IOCTL_OS_SERVICES, OXA_FN_UTOK_MEMCPY, zero(Memcpy()), 0},
        {OXA_IOCTL_PCI_CONFIG, OXA_FN_PCI_DEVICE_COUNT, zero(Count()), 0},
        {OXA_IOCTL_PCI_CONFIG, OXA_FN_PCI_DEVICE_LIST, deviceList, 0},
        {OXA_IOCTL_PCI_CONFIG, OXA_FN_PCI_FILL_CONFIG, zero(FillConfig()), 0},
        {OXA_IOCTL_PCI_CONFIG, OXA_FN_PCI_READ_CONFIG32, zero(Config32()), 0},
        {OXA_IOCTL_PCI_CONFIG, OXA_FN_PCI_WRITE_CONFIG32, zero(Config32()), 0},
        {OXA_IOCTL_PCI_CONFIG, OXA_FN_PCI_WRITE_CONFIG_VARIABLE, zero(ConfigVar()), 0},
        {OXA_IOCTL_INTERRUPTS, OXA_FN_INITIALIZE_INTERRUPTS, interrupt, EFAULT},
        {OXA_IOCTL_INTERRUPTS, OXA_FN_UNINITIALIZE_INTERRUPTS, interrupt, EFAULT},
        {OXA_IOCTL_DRIVER, OXA_FN_IS_ADAPTER_IN_USE, zero(InUse()), 0},
        {OXA_IOCTL_DRIVER, OXA_FN_MARK_ADAPTER_IN_USE, zero(InUse()), 0},
        {OXA_IOCTL_DRIVER, OXA_FN_REQUEST_REGIONS, presetOne(Regions()), 0},
        {OXA_IOCTL_DRIVER, OXA_FN_RELEASE_REGIONS, presetOne(Regions()), 0},
        {OXA_IOCTL_DRIVER, OXA_FN_FILL_DEVICE_RESOURCES, presetOne(Resources()), 0},
        {OXA_IOCTL_DRIVER, OXA_FN_ALLOCATE_NONPAGED_PCI, zero(AllocPci()), 0},
        {OXA_IOCTL_DRIVER, OXA_FN_FREE_NONPAGED_PCI, zero(FreePci()), EFAULT},
        {OXA_IOCTL_DRIVER, OXA_FN_READ_PCIEX_BYTE, zero(PciEx()), 0},
        {OXA_IOCTL_DRIVER, OXA_FN_WRITE_PCIEX_BYTE, zero(PciEx()), 0},
    };
    const int fd = MakeHostAndOpenDriver();
    u32 efaults = 0;
    for (const Case& c : cases) {
        RawBlock block;
        // Zeros here, not the 0xA5 fill of the malformed test.
        memset(&block, 0, sizeof(block));
        c.build(&block, c.function);
        // errno is compared for successful requests too, and a successful call need not reset it,
        // so a value left by the case before would fail the check.
        errno = 0;
        // The request number is printed in decimal: 0x801 appears as 2049 in a failure message.
        const std::string what = std::to_string(c.request) + "/" + std::to_string(c.function) + ": ";
        EXPECT_EQ(OxaPlatIoctl(fd, c.request, block.bytes), c.error == 0 ? 0 : -1) << what << LastTrace();
        EXPECT_EQ(errno, c.error) << what << LastTrace();
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix. A malformed block would leave a line beginning with "refused" instead.
        EXPECT_EQ(LastTrace().rfind("ioctl ", 0), 0u) << what << LastTrace();
        if (c.error == EFAULT) {
            efaults++;
            EXPECT_NE(LastTrace().find(" refused=unissued rc=-1 errno=EFAULT"), std::string::npos) << LastTrace();
        }
    }
    // The two counters are separate: an unissued address raises refusedAddresses and leaves
    // refusedRequests alone. The total must equal the number of EFAULT cases, so each counts once.
    EXPECT_EQ(State().refusedRequests, 0u);
    EXPECT_EQ(State().refusedAddresses, efaults);
}

TEST_F(DriverProtocolTest, UserCountFollowsRequests) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    // Starting from 1 shows that the count belongs to the driver and not to this descriptor. The
    // requests below take it from 1 to 2, then to 1 and 0.
    setup.driver.referenceCount = 1;  // another instance holds the driver
    const int fd = MakeHostAndOpenDriver(setup);
    // Returns the call's result with the count from the payload. Both matter for get and
    // increment; the decrements are checked by result and trace only.
    auto send = [&](u32 fn) {
        auto block = MakeBlock<_OXA_REQ_REFERENCE_COUNT>(fn);
        const int rc = OxaPlatIoctl(fd, OXA_IOCTL_DRIVER, &block);
        return std::make_pair(rc, block.Payload.Value);
    };
    EXPECT_EQ(send(OXA_FN_GET_REFERENCE_COUNT), std::make_pair(0, 1u));
    EXPECT_EQ(send(OXA_FN_INCREMENT_REFERENCE_COUNT), std::make_pair(0, 2u));
    EXPECT_EQ(LastTrace(), "ioctl 0x804/6 users=2 rc=0");
    EXPECT_EQ(send(OXA_FN_DECREMENT_REFERENCE_COUNT).first, 0);
    EXPECT_EQ(send(OXA_FN_DECREMENT_REFERENCE_COUNT).first, 0);
    EXPECT_EQ(LastTrace(), "ioctl 0x804/7 users=0 rc=0");
    // One more than came: the driver will not go below zero.
    errno = 0;
    // The block is well formed, so this EINVAL is an answer and not a refusal: the trace begins
    // with "ioctl", the count stays 0 and refusedRequests does not move.
    EXPECT_EQ(send(OXA_FN_DECREMENT_REFERENCE_COUNT).first, -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(LastTrace(), "ioctl 0x804/7 users=0 underflow rc=-1 errno=EINVAL");
    EXPECT_EQ(State().referenceCount, 0u);
    EXPECT_EQ(State().refusedRequests, 0u);
}

TEST_F(DriverProtocolTest, VersionTextAsConfigured) {
    // The trace puts quotes around a version that is empty or contains a space and prints the
    // others bare. The last case fills the text field to its full 32 characters.
    struct Case {
        const char* version;
        const char* trace;
    } cases[] = {
        {"1.1.1.0", "ioctl 0x804/9 version=1.1.1.0 rc=0"},
        {"1.1.1.0x", "ioctl 0x804/9 version=1.1.1.0x rc=0"},
        {"", "ioctl 0x804/9 version=\"\" rc=0"},
        {"1.1.1 beta", "ioctl 0x804/9 version=\"1.1.1 beta\" rc=0"},
        {"0123456789abcdef0123456789ABCDEF", "ioctl 0x804/9 version=0123456789abcdef0123456789ABCDEF rc=0"},
    };
    for (const auto& c : cases) {
        // The version belongs to the host's setup, so each case makes a host of its own.
        simhost::HostSpec setup = oxatest::PresetHost("default");
        setup.driver.version = c.version;
        const int fd = MakeHostAndOpenDriver(setup);
        auto block = MakeBlock<_OXA_REQ_DRIVER_VERSION>(OXA_FN_GET_DRIVER_VERSION);
        ASSERT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_DRIVER, &block), 0) << c.version;
        // All 32 characters may be text: there is no room for a terminator then.
        EXPECT_EQ(std::string(block.Payload.Text, strnlen(block.Payload.Text, sizeof(block.Payload.Text))), c.version);
        EXPECT_EQ(LastTrace(), c.trace);
    }
}

// Time here is the host's virtual clock, which these requests move only by the delay asked for.
// That is why exact nanosecond values can be compared.
TEST_F(DriverProtocolTest, ClockDelayAndDebugRequests) {
    const int fd = MakeHostAndOpenDriver();
    auto stamp = MakeBlock<_OXA_REQ_TIME_STAMP>(OXA_FN_GET_TIME_STAMP);
    ASSERT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &stamp), 0);
    EXPECT_EQ(stamp.Payload.Result, simhost::kInitialClockNs);

    auto delay = MakeBlock<_OXA_REQ_DELAY>(OXA_FN_DELAY_MICROSECONDS);
    // 100 microseconds are 100 * 1000 = 100000 ns, the amount the clock must have gained at the
    // check below.
    delay.Payload.Microseconds = 100;
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &delay), 0);
    EXPECT_EQ(LastTrace(), "ioctl 0x801/36 us=100 rc=0");
    // The same block is sent again with a delay of 0. The clock check that follows would show any
    // time added by it.
    delay.Payload.Microseconds = 0;  // still a request, and no time
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &delay), 0);
    EXPECT_EQ(State().clockNs, simhost::kInitialClockNs + 100000u);

    // Built anew because the block still holds the first time stamp in Result.
    stamp = MakeBlock<_OXA_REQ_TIME_STAMP>(OXA_FN_GET_TIME_STAMP);
    ASSERT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &stamp), 0);
    EXPECT_EQ(stamp.Payload.Result, simhost::kInitialClockNs + 100000u);
    // The line gives the full clock value: a start of 1000000000 ns plus the delay's 100000.
    EXPECT_EQ(LastTrace(), "ioctl 0x801/27 ns=1000100000 rc=0");

    auto print = MakeBlock<_OXA_REQ_DEBUG_PRINT>(OXA_FN_DEBUG_PRINT);
    // This function has a preset of its own in place of 1. The driver overwrites it with 0 on
    // success, so a value left standing would mean the request was not carried out.
    print.Payload.Result = 0xC86A800Bu;
    // The quotes in the text check the escaping: the trace puts a backslash before each, so the
    // quoted text stays one readable field.
    strcpy(print.Payload.Text, "link \"up\"");
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &print), 0);
    EXPECT_EQ(print.Payload.Result, 0u);
    EXPECT_EQ(LastTrace(), "ioctl 0x801/47 text=\"link \\\"up\\\"\" rc=0");

    auto enable = MakeBlock<_OXA_REQ_ENABLE_DEBUG_PRINT>(OXA_FN_ENABLE_DEBUG_PRINT);
    enable.Payload.On = 1;
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &enable), 0);
    EXPECT_EQ(LastTrace(), "ioctl 0x801/54 on=1 rc=0");
    // On is held to a single bit. 2 needs a second one, so the block is refused as malformed and
    // not taken as "on".
    enable.Payload.On = 2;
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_OS_SERVICES, &enable), -1);
    EXPECT_EQ(LastTrace(), "refused 0x801/54 On=0x2 wider than 1 bits");
}

// The descriptor was opened while the module was loaded and is never closed. Requests on it then
// fail with ENODEV, the block gets no version text, and the trace names the descriptor where the
// version would have been.
TEST_F(DriverProtocolTest, NothingAnswersAfterTheModuleIsGone) {
    const int fd = MakeHostAndOpenDriver();
    ASSERT_EQ(RunArgs({"rmmod", "vkrlinux"}), 0);
    auto block = MakeBlock<_OXA_REQ_DRIVER_VERSION>(OXA_FN_GET_DRIVER_VERSION);
    errno = 0;
    EXPECT_EQ(OxaPlatIoctl(fd, OXA_IOCTL_DRIVER, &block), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(block.Payload.Text[0], '\0');
    EXPECT_EQ(LastTrace(), "ioctl 0x804/9 fd=" + std::to_string(fd) + " rc=-1 errno=ENODEV");
}

// The driver is loaded and its node open, so the failures come from the descriptor used and not
// from a missing driver. An open descriptor of another kind gives ENOTTY, and a number with
// nothing open behind it gives EBADF.
TEST_F(DriverProtocolTest, DriverRequestsOnlyOnTheDriverNode) {
    MakeHostAndOpenDriver();
    const int mem = OxaPlatOpen("/dev/mem", O_RDWR);
    const int sock = OxaPlatSocket(AF_INET, SOCK_DGRAM, 0);
    auto block = MakeBlock<_OXA_REQ_DRIVER_VERSION>(OXA_FN_GET_DRIVER_VERSION);
    errno = 0;
    EXPECT_EQ(OxaPlatIoctl(mem, OXA_IOCTL_DRIVER, &block), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(OxaPlatIoctl(sock, OXA_IOCTL_DRIVER, &block), -1);
    EXPECT_EQ(errno, ENOTTY);
    // 3 is passed as a bare number, not one returned by an open call of the host.
    EXPECT_EQ(OxaPlatIoctl(3, OXA_IOCTL_DRIVER, &block), -1);
    EXPECT_EQ(errno, EBADF);
    // One block went through all three calls, so an empty text shows that none of them wrote an
    // answer.
    EXPECT_EQ(block.Payload.Text[0], '\0');
}

}  // namespace
