// What the driver keeps for an adapter's opener: in-use marks shared by
// every process until the module goes, PCI regions claimed with a handle,
// the device's resources, and kernel contexts that a raised interrupt flags.
#include "tests/support/simdriver.h"

#include "access/src/device_i.h"

#include <unistd.h>

namespace {

using oxatest::Driver;
using oxatest::LocationOf;
using oxatest::MakeBlock;
using oxatest::SimHostTest;

// Each helper sends one request block on the descriptor of the Driver passed in and hands back the
// driver's answer. InUse and Mark fold a failed request into -1, so the caller's comparison
// catches it; Regions and Interrupts record a test failure themselves and return whatever the
// block holds.
class AdapterOsTest : public SimHostTest {
protected:
    // 0x804/1: 1 when marked, 0 when not, -1 when the request failed.
    int InUse(Driver& d, const std::string& slot) {
        auto b = MakeBlock<_OXA_REQ_ADAPTER_IN_USE>(OXA_FN_IS_ADAPTER_IN_USE);
        b.Payload.Location = LocationOf(slot);
        return OxaPlatIoctl(d.fd, OXA_IOCTL_DRIVER, &b) == 0 ? b.Payload.Result : -1;
    }
    // 0x804/2: the driver's answer.
    int Mark(Driver& d, const std::string& slot, u8 mark) {
        // The answer is 1 only when the mark changed. Marking a held function and clearing an
        // unmarked one both give 0, so 0 alone does not tell whether the function is marked.
        auto b = MakeBlock<_OXA_REQ_ADAPTER_IN_USE>(OXA_FN_MARK_ADAPTER_IN_USE);
        b.Payload.Location = LocationOf(slot);
        b.Payload.Mark = mark;
        return OxaPlatIoctl(d.fd, OXA_IOCTL_DRIVER, &b) == 0 ? b.Payload.Result : -1;
    }
    // Serves both the request and the release of regions, which share one payload. A request
    // leaves the handle at 0 and reads it from the returned block; a release must pass that handle
    // in.
    _OXA_IOCTL_BLOCK<_OXA_REQ_PCI_REGIONS> Regions(Driver& d, u32 function, const std::string& slot,
                                                   OXA_UPTR handle = 0) {
        auto b = MakeBlock<_OXA_REQ_PCI_REGIONS>(function);
        // The driver refuses this block unless Result arrives as 1. Success is 0, so an answer
        // that was never written cannot pass for a grant either.
        b.Payload.Result = 1;
        b.Payload.Location = LocationOf(slot);
        b.Payload.DeviceHandle = handle;
        EXPECT_EQ(OxaPlatIoctl(d.fd, OXA_IOCTL_DRIVER, &b), 0) << LastTrace();
        return b;
    }
    // 0x803/1 or 3: the driver's result.
    u64 Interrupts(Driver& d, u32 function, OXA_UPTR context) {
        auto b = MakeBlock<_OXA_REQ_INTERRUPT>(function);
        // The preset is set through the 8-byte member because the driver checks the whole slot,
        // not just its low word.
        b.Payload.Result.U64 = 1;
        b.Payload.Context = context;
        EXPECT_EQ(OxaPlatIoctl(d.fd, OXA_IOCTL_INTERRUPTS, &b), 0) << LastTrace();
        return b.Payload.Result.U64;
    }
};

TEST_F(AdapterOsTest, MarksAreSharedAcrossProcessesUntilTheModuleGoes) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    // devices[1] is the function at 0000:01:00.1 and devices[0] the one at 0000:01:00.0. The mark
    // has to be in the setup before OpenDriver gets it.
    setup.devices[1].inUse = true;  // another program holds port 1
    Driver d = OpenDriver(setup);
    EXPECT_EQ(InUse(d, "0000:01:00.0"), 0);
    EXPECT_EQ(InUse(d, "0000:01:00.1"), 1);
    EXPECT_EQ(Mark(d, "0000:01:00.1", 1), 0) << "held by another program";
    EXPECT_EQ(Mark(d, "0000:01:00.0", 1), 1);
    EXPECT_EQ(Mark(d, "0000:01:00.0", 1), 0) << "already held";
    EXPECT_EQ(LastTrace(), "ioctl 0x804/2 0000:01:00.0 mark=1 result=0 rc=0");

    // Another process sees the mark, and its own mark is seen here.
    const pid_t child = oxatest::StartChild([this, &d] {
        // The child works on the parent's descriptor. Its findings travel back only as an exit
        // code, since a test expectation that failed in the child would not be recorded in the
        // parent.
        const int held = InUse(d, "0000:01:00.0");
        const int marked = Mark(d, "0000:05:10.1", 1);  // no function there: the mark is the driver's alone
        return held == 1 && marked == 1 ? 0 : 1;
    });
    const oxatest::ChildExit end = oxatest::WaitChild(child);
    ASSERT_TRUE(end.waited);
    EXPECT_TRUE(end.exited && end.code == 0);
    EXPECT_EQ(InUse(d, "0000:05:10.1"), 1);
    // The list comes in slot order, not in the order of marking: 01:00.1 was marked by the setup,
    // 01:00.0 by this process and 05:10.1 by the child.
    EXPECT_EQ(State().marks, (std::vector<std::string>{"0000:01:00.0", "0000:01:00.1", "0000:05:10.1"}));

    // The parent clears a mark the child set, and the child has already exited: a mark outlives
    // the process that made it and belongs to none.
    EXPECT_EQ(Mark(d, "0000:05:10.1", 0), 1);
    EXPECT_EQ(Mark(d, "0000:05:10.1", 0), 0) << "nothing to clear";
    ASSERT_EQ(RunArgs({"rmmod", "vkrlinux"}), 0);
    EXPECT_TRUE(State().marks.empty());

    // A driver that will not mark the function.
    setup.devices[1].inUse = false;
    // A refused mark answers 0, just as an already held one does. The InUse calls before and after
    // tell the two apart, as both must say 0.
    setup.devices[1].markRefused = true;
    d = OpenDriver(setup);
    EXPECT_EQ(InUse(d, "0000:01:00.1"), 0);
    EXPECT_EQ(Mark(d, "0000:01:00.1", 1), 0);
    EXPECT_EQ(InUse(d, "0000:01:00.1"), 0);
}

TEST_F(AdapterOsTest, RegionsComeFromTheBarsAndGoBackWithTheirHandle) {
    simhost::HostSpec setup = oxatest::PresetHost("default");
    // The low bits of a BAR are flags: 0xF000000C is the low half of a 64-bit memory BAR and the
    // next entry, 0x1, its high half, giving 0x1F0000000. 0xD001 has the I/O bit set, so its port
    // base is 0xD000.
    setup.devices[1].bars = {{{0xF000000C, 0x100000}, {0x1, 0}, {0xD001, 32}, {}, {}, {}}};  // 64-bit at 4 GB + ...
    Driver d = OpenDriver(setup);
    // Each expected entry is type (2 memory, 1 I/O), low address, high address. A 64-bit BAR takes
    // two BAR slots but yields one entry, so the I/O range of port 1 moves up to entry 1.
    struct Case {
        const char* slot;
        std::vector<std::array<u32, 3>> resources;
    } cases[] = {
        {"0000:01:00.0", {{2, 0xFEBE0000, 0}, {2, 0xFEBC0000, 0}, {1, 0xEC00, 0}}},
        {"0000:01:00.1", {{2, 0xF0000000, 1}, {1, 0xD000, 0}}},
    };
    for (const Case& c : cases) {
        const auto granted = Regions(d, OXA_FN_REQUEST_REGIONS, c.slot);
        EXPECT_EQ(granted.Payload.Result, 0u) << c.slot;
        EXPECT_NE(granted.Payload.DeviceHandle, 0u) << c.slot;
        // The plain resource query has to report the same list as the grant, though it claims
        // nothing.
        auto resources = MakeBlock<_OXA_REQ_FILL_DEVICE_RESOURCES>(OXA_FN_FILL_DEVICE_RESOURCES);
        resources.Payload.Result = 1;
        resources.Payload.Location = LocationOf(c.slot);
        ASSERT_EQ(OxaPlatIoctl(d.fd, OXA_IOCTL_DRIVER, &resources), 0);
        EXPECT_EQ(resources.Payload.Result, 0u);
        // Runs over the whole array, not just the expected entries: those past the end of the list
        // must be all zero.
        for (u32 i = 0; i < OXA_IOCTL_RESOURCE_COUNT; i++) {
            const std::array<u32, 3> expected = i < c.resources.size() ? c.resources[i] : std::array<u32, 3>{};
            const _OXA_IOCTL_RESOURCE& r = granted.Payload.Resources[i];
            EXPECT_EQ((std::array<u32, 3>{r.Type, r.AddressLow, r.AddressHigh}), expected) << c.slot << " entry " << i;
            const _OXA_IOCTL_RESOURCE& f = resources.Payload.Resources[i];
            EXPECT_EQ((std::array<u32, 3>{f.Type, f.AddressLow, f.AddressHigh}), expected) << c.slot << " entry " << i;
        }
    }
    // The loop already claimed this device once, so this second claim brings the held count to 2.
    // One handle then serves for two releases, and the third finds nothing held.
    const OXA_UPTR handle = Regions(d, OXA_FN_REQUEST_REGIONS, "0000:01:00.0").Payload.DeviceHandle;
    EXPECT_EQ(State().devices[0].regionsHeld, 2u);
    // The two wrong releases must not lower the count, or the second valid release below would
    // fail.
    EXPECT_NE(Regions(d, OXA_FN_RELEASE_REGIONS, "0000:01:00.0", handle + 1).Payload.Result, 0u) << "not its handle";
    EXPECT_NE(Regions(d, OXA_FN_RELEASE_REGIONS, "0000:01:00.1", handle).Payload.Result, 0u) << "another device's";
    EXPECT_EQ(Regions(d, OXA_FN_RELEASE_REGIONS, "0000:01:00.0", handle).Payload.Result, 0u);
    EXPECT_EQ(Regions(d, OXA_FN_RELEASE_REGIONS, "0000:01:00.0", handle).Payload.Result, 0u);
    EXPECT_NE(Regions(d, OXA_FN_RELEASE_REGIONS, "0000:01:00.0", handle).Payload.Result, 0u) << "nothing held";
    EXPECT_NE(Regions(d, OXA_FN_REQUEST_REGIONS, "0000:07:00.0").Payload.Result, 0u) << "no function there";

    // A driver that refuses the regions answers its own result.
    setup.devices[0].regionsResult = 0xFFFFFFF0u;
    d = OpenDriver(setup);
    // The request itself still succeeds; the refusal is only in Result, and no resource or handle
    // may come with it.
    const auto refused = Regions(d, OXA_FN_REQUEST_REGIONS, "0000:01:00.0");
    EXPECT_EQ(refused.Payload.Result, 0xFFFFFFF0u);
    EXPECT_EQ(refused.Payload.Resources[0].Type, 0u);
    EXPECT_EQ(refused.Payload.DeviceHandle, 0u);
}

TEST_F(AdapterOsTest, RaisedInterruptFlagsTheRegisteredContext) {
    Driver d = OpenDriver(oxatest::PresetHost("default"));
    // The context stores the kernel address of this mapping, so the mapping has to exist before a
    // context is built.
    const OXA_UPTR window = d.Map(0xFEBE0000, 0x20000);
    // The adapter's kernel context as the library writes it.
    auto context = [&](u32 signature, u32 line) {
        const OXA_UPTR block = d.Allocate(sizeof(_OXA_KERNEL_DEVICE_CONTEXT), 0);
        // The values go in by field order, so a change to the struct's layout has to be followed
        // here.
        const _OXA_KERNEL_DEVICE_CONTEXT words = {signature, 0, window, line, 4};
        EXPECT_EQ(d.CopyIn(block, &words, sizeof(words)), 0);
        return block;
    };
    // Reads the context back from its kernel block, because the interrupt changes that block and
    // not the local words it was built from.
    auto flag = [&](OXA_UPTR block) {
        _OXA_KERNEL_DEVICE_CONTEXT words = {};
        EXPECT_EQ(d.CopyOut(&words, block, sizeof(words)), 0);
        return words.InterruptState;
    };
    const OXA_UPTR port0 = context(0xA5BABA5A, 16);
    ASSERT_EQ(Interrupts(d, OXA_FN_INITIALIZE_INTERRUPTS, port0), 0u);
    EXPECT_EQ(State().interruptContexts, 1u);
    // RaiseInterrupt answers 1 when the one registered context took the interrupt, 0 when none did
    // and -1 when the slot has no function.
    EXPECT_EQ(simhost::RaiseInterrupt(host_, "0000:01:00.1"), 0) << "another function's interrupt";
    EXPECT_EQ(flag(port0), 0u);
    EXPECT_EQ(simhost::RaiseInterrupt(host_, "0000:01:00.0"), 1);
    EXPECT_EQ(flag(port0), 1u) << "the flag byte of the interrupt state word";
    EXPECT_EQ(simhost::RaiseInterrupt(host_, "0000:09:00.0"), -1);

    // Differs from the good context only in its signature. The request is answered with a non-zero
    // result, and the count of registered contexts stays at 1.
    const OXA_UPTR forged = context(0x12345678, 16);
    EXPECT_NE(Interrupts(d, OXA_FN_INITIALIZE_INTERRUPTS, forged), 0u) << "no signature, no registration";
    EXPECT_NE(LastTrace().find("signature=0x12345678 bad"), std::string::npos) << LastTrace();
    EXPECT_EQ(State().interruptContexts, 1u);

    EXPECT_EQ(Interrupts(d, OXA_FN_UNINITIALIZE_INTERRUPTS, port0), 0u);
    EXPECT_NE(Interrupts(d, OXA_FN_UNINITIALIZE_INTERRUPTS, port0), 0u) << "not registered any more";
    EXPECT_EQ(simhost::RaiseInterrupt(host_, "0000:01:00.0"), 0);

    // A context freed with its block is gone too.
    const OXA_UPTR again = context(0xA5BABA5A, 16);
    ASSERT_EQ(Interrupts(d, OXA_FN_INITIALIZE_INTERRUPTS, again), 0u);
    // Freed while still registered, with no uninitialize request first, so the count can only fall
    // to 0 if the free drops the registration.
    ASSERT_EQ(d.Free(again), 0);
    EXPECT_EQ(State().interruptContexts, 0u);
}

TEST_F(AdapterOsTest, ShowTellsWhatTheDriverHolds) {
    simhost::HostSpec setup;
    ASSERT_TRUE(simhost::PresetSpec("hotplug", &setup));
    Driver d = OpenDriver(setup);
    ASSERT_EQ(Mark(d, "0000:01:00.0", 1), 1);
    ASSERT_EQ(Regions(d, OXA_FN_REQUEST_REGIONS, "0000:01:00.1").Payload.Result, 0u);
    u64 physical = 0;
    // The physical address is taken from the driver's answer because the expected text below has
    // to contain it.
    ASSERT_NE(d.Allocate(20, 0, &physical), 0u);
    ASSERT_NE(d.Map(0xA0000, 4096), 0u);
    // Dword (0x40 + 0x18) / 4 = 22 of the bridge holds the PCI Express slot control register,
    // where bit 10 (0x0400) turns slot power off. It comes last because the functions below the
    // bridge count as absent from then on.
    ASSERT_EQ(d.WriteConfigMasked("0000:00:1c.0", (0x40 + 0x18) / 4, 0x3, 0x0500), 0);  // slot power off
    const std::string shown = simhost::Describe(host_);
    char block[96];
    // The text stops right after "0x" because the kernel address is not known here; the search
    // needs only this beginning.
    snprintf(block, sizeof(block), "dma blocks 1\n  physical 0x%llX, 20 bytes, kernel address 0x",
             static_cast<unsigned long long>(physical));
    // Each text is looked for on its own, so their order is not checked. The closing newline keeps
    // a line with something more at its end from matching.
    const char* const lines[] = {
        "  0000:01:00.0 8086:105E subsystem 8086:115E revision 0x06 eeprom eeprom-01-00.bin flash flash-01-00.bin "
        "interface eth0 up (flags 0x1043) in use\n",
        "    absent: a slot above it is powered off\n",
        "    regions held 1\n",
        "    bridge to buses 1-1, hot-plug slot 1 power off\n",
        "in-use marks: 0000:01:00.0\n",
        block,
        "mappings 1, interrupt contexts 0\n",
    };
    for (const char* line : lines) {
        EXPECT_NE(shown.find(line), std::string::npos) << line << "in:\n" << shown;
    }
}

}  // namespace
