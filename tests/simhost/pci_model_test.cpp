// The functions' configuration spaces as the driver's requests see them:
// BAR sizing, absent functions, the multi-function bit, byte-enable writes
// and the bits software cannot write, the capability lists, the register
// window at dwords 38/39, the hot-plug slot's power, and the fault knobs.
#include "tests/support/simdriver.h"

#include <algorithm>
#include <cerrno>

namespace {

using oxatest::Driver;
using oxatest::SimHostTest;

// These tests build simulated hosts from a HostSpec, open the driver on them and compare what PCI
// configuration requests return with the values a real function would give. Requests go through
// Driver, while Live, ReadRegister and State look at the host behind host_ directly, so a write
// can be checked without trusting the path that made it. A request reports on two levels: the call
// returns 0 even for a location that does not answer, and the separate result is then non-zero.
// SlotTest reuses the fixture for a preset host whose root port can cut the adapter's power.
class PciModelTest : public SimHostTest {
protected:
    // A host of one network function at 0000:03:00.0 with the given BARs.
    Driver HostWith(const std::array<simhost::BarSpec, 6>& bars, std::vector<simhost::DeviceSpec> more = {}) {
        // The function at kSlot goes in first, so it is devices[0] whatever the caller passes in
        // more.
        simhost::HostSpec setup;
        simhost::DeviceSpec d;
        d.slot = kSlot;
        d.bars = bars;
        setup.devices.push_back(d);
        setup.devices.insert(setup.devices.end(), more.begin(), more.end());
        return OpenDriver(setup);
    }
    u32 Live(const std::string& slot, u32 dword) {
        std::vector<u8> bytes;
        EXPECT_TRUE(simhost::ReadConfigSpace(host_, slot, &bytes));
        u32 v = 0;
        // A dword index becomes a byte offset by multiplying by 4, so dword 1023 is the last one
        // of the 4 KB space, at 0xFFC.
        memcpy(&v, bytes.data() + 4 * dword, 4);
        return v;
    }
    static constexpr const char* kSlot = "0000:03:00.0";
};

// After all ones are written, a BAR reads as the complement of its size minus one, with its
// read-only type bits kept: 128 KB gives ~0x1FFFF = 0xFFFE0000, and 1 MB with type bits 0x8 gives
// 0xFFF00008. BAR n sits at dword 4 + n. A 64-bit BAR takes two entries, the size standing in the
// first; for 8 GB the 64-bit mask is 0xFFFFFFFE00000000, so the upper dword alone shows the size.
// A BAR that is not implemented stays 0, and one given a size but no address is placed by the
// host.
TEST_F(PciModelTest, BarsAnswerTheirSizeMaskToAllOnes) {
    struct Case {
        const char* what;
        std::array<simhost::BarSpec, 6> bars;
        u32 dword;     // the BAR register written with all ones
        u32 reset;     // what it reads at reset
        u32 sizeMask;  // what it reads after the write
    } cases[] = {
        {"32-bit memory, 128 KB", {{{0xF7C00000, 0x20000}}}, 4, 0xF7C00000, 0xFFFE0000},
        {"prefetchable, 1 MB", {{{0xF0100008, 0x100000}}}, 4, 0xF0100008, 0xFFF00008},
        {"64-bit, low half", {{{0xFE00000C, 0x4000}, {0x2, 0}}}, 4, 0xFE00000C, 0xFFFFC00C},
        {"64-bit, upper half", {{{0xFE00000C, 0x4000}, {0x2, 0}}}, 5, 0x2, 0xFFFFFFFF},
        {"64-bit of 8 GB, upper half", {{{0x0000000C, 0x200000000ull}, {0x4, 0}}}, 5, 0x4, 0xFFFFFFFE},
        {"I/O, 32 bytes", {{{}, {}, {0xE001, 32}}}, 6, 0xE001, 0xFFFFFFE1},
        {"I/O, default size", {{{}, {}, {0xC021, 0}}}, 6, 0xC021, 0xFFFFFFE1},
        {"not implemented", {{{}, {}, {}, {}, {}, {}}}, 8, 0, 0},
        {"assigned by the host", {{{0, 0x20000}}}, 4, 0xF0000000, 0xFFFE0000},
    };
    for (const Case& c : cases) {
        Driver d = HostWith(c.bars);
        EXPECT_EQ(d.Config(kSlot, c.dword), c.reset) << c.what;
        ASSERT_EQ(d.WriteConfig(kSlot, c.dword, 0xFFFFFFFF), 0) << c.what;
        EXPECT_EQ(d.Config(kSlot, c.dword), c.sizeMask) << c.what;
        // The sizing write has replaced the base address, so the old value must be written back,
        // as a driver does after probing.
        ASSERT_EQ(d.WriteConfig(kSlot, c.dword, c.reset), 0) << c.what;
        EXPECT_EQ(d.Config(kSlot, c.dword), c.reset) << c.what << ": restored";
    }
}

TEST_F(PciModelTest, AbsentLocationsAnswerAllOnesQuietlyButCount) {
    Driver d = HostWith({{{0xF7C00000, 0x20000}}});
    // Whatever opening the driver traced is dropped here, so the emptiness check below speaks only
    // of the three absent requests.
    simhost::ClearTrace(host_);
    u32 value = 0, result = 0;
    ASSERT_EQ(d.ReadConfig("0000:09:00.0", 0, &value, &result), 0);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_NE(result, 0u);
    u8 byte = 0;
    ASSERT_EQ(d.ReadConfigByte("0005:03:00.0", 0x100, &byte, &result), 0);  // same bus, other segment
    EXPECT_EQ(byte, 0xFF);
    EXPECT_NE(result, 0u);
    ASSERT_EQ(d.WriteConfig("0000:03:00.1", 1, 0x7, &result), 0);
    EXPECT_NE(result, 0u);
    EXPECT_TRUE(Trace("ioctl ").empty()) << "a bus scan leaves no trace of the locations it finds empty";
    // The requests are counted even where the trace stays silent: one dword read, one byte read
    // and one write, as issued above.
    EXPECT_EQ(simhost::RequestCount(host_, 0x802, 4), 1u);
    EXPECT_EQ(simhost::RequestCount(host_, 0x802, 5), 1u);
    EXPECT_EQ(simhost::RequestCount(host_, 0x804, 12), 1u);

    // A present function is traced; a bad index is a failure result.
    ASSERT_EQ(d.ReadConfig(kSlot, 0, &value, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(LastTrace(), "ioctl 0x802/4 0000:03:00.0 dword=0 value=0x105e8086 rc=0");
    // 1024 is the first index past the 4 KB space (1024 * 4 = 4096), so the function is present
    // but the read still fails with all ones.
    ASSERT_EQ(d.ReadConfig(kSlot, 1024, &value, &result), 0);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_NE(result, 0u);

    // On request the absent ones are traced too.
    simhost::HostSpec setup;
    setup.traceAbsentConfig = true;
    d = OpenDriver(setup);
    ASSERT_EQ(d.ReadConfig("0000:09:00.0", 0, &value, &result), 0);
    EXPECT_EQ(LastTrace(), "ioctl 0x802/4 0000:09:00.0 dword=0 absent rc=0");
}

// The multi-function bit is bit 7 of the header type, which is byte 2 of dword 3. With
// Choice::Auto it is set when another function shares the device, as for 04:00.0 and 04:00.1, and
// clear for the lone 02:00.0. Yes and No override this for their own function only: 06:00.0 reads
// 0x00 although 06:00.2 exists, and 06:00.2 still reads 0x80. The device list comes back sorted by
// location, not in the order of the setup.
TEST_F(PciModelTest, ListAndHeaderTypeFollowTheFunctions) {
    auto function = [](const char* slot, simhost::Choice multi) {
        simhost::DeviceSpec d;
        d.slot = slot;
        d.bars = {};
        d.multiFunction = multi;
        return d;
    };
    simhost::HostSpec setup;
    setup.devices = {function("0000:04:00.1", simhost::Choice::Auto), function("0000:04:00.0", simhost::Choice::Auto),
                     function("0000:02:00.0", simhost::Choice::Auto), function("0000:05:00.0", simhost::Choice::Yes),
                     function("0000:06:00.0", simhost::Choice::No),   function("0000:06:00.2", simhost::Choice::Auto)};
    Driver d = OpenDriver(setup);
    const struct {
        const char* slot;
        u32 headerType;
    } headers[] = {{"0000:04:00.0", 0x80}, {"0000:04:00.1", 0x80}, {"0000:02:00.0", 0x00},
                   {"0000:05:00.0", 0x80}, {"0000:06:00.0", 0x00}, {"0000:06:00.2", 0x80}};
    for (const auto& h : headers) {
        EXPECT_EQ((d.Config(h.slot, 3) >> 16) & 0xFF, h.headerType) << h.slot;
    }
    auto count = oxatest::MakeBlock<_OXA_REQ_PCI_DEVICE_COUNT>(OXA_FN_PCI_DEVICE_COUNT);
    ASSERT_EQ(OxaPlatIoctl(d.fd, OXA_IOCTL_PCI_CONFIG, &count), 0);
    EXPECT_EQ(count.Payload.Result, 6);
    // The extra entries give the reply storage behind the block itself, with more room than the
    // request will claim, so that an entry written past the capacity would be noticed.
    struct {
        _OXA_IOCTL_BLOCK<_OXA_REQ_PCI_DEVICE_LIST> block;
        _OXA_DEVICE_LOCATION more[8];
    } list;
    // The final check relies on this zeroing: an entry the request leaves alone still has Bus 0.
    memset(&list, 0, sizeof(list));
    list.block.Header.FunctionId = OXA_FN_PCI_DEVICE_LIST;
    // The size is stated for 4 locations rather than for the whole struct, matching the Capacity,
    // although six functions exist.
    list.block.Header.InputSize = OXA_PCI_DEVICE_LIST_INPUT_SIZE(4);
    list.block.Payload.Capacity = 4;
    ASSERT_EQ(OxaPlatIoctl(d.fd, OXA_IOCTL_PCI_CONFIG, &list), 0) << LastTrace();
    const char* const order[] = {"0000:02:00.0", "0000:04:00.0", "0000:04:00.1", "0000:05:00.0"};
    const _OXA_DEVICE_LOCATION* locations = list.block.Payload.Locations;
    for (u32 i = 0; i < 4; i++) {
        const _OXA_DEVICE_LOCATION expected = oxatest::LocationOf(order[i]);
        EXPECT_EQ(memcmp(&locations[i], &expected, sizeof(expected)), 0) << order[i];
    }
    EXPECT_EQ(list.more[3].Bus, 0) << "nothing past the capacity";
}

// Bit n of the enables selects byte n of the dword. Dword 16 starts as 0x44332211, so enables 0x5
// with 0xAABBCCDD replace bytes 0 and 2 and give 0x44BB22DD. With enables 0xC the data comes from
// the low half of the value, so 0x0000BEEF lands in the upper half. Writable bytes still obey
// their register's rules: of 0xFFFF the command register keeps 0x0557, and a status error bit is
// cleared by a 1 and left by a 0.
TEST_F(PciModelTest, WritesChangeWritableBytesOnly) {
    simhost::DeviceSpec d;
    d.slot = kSlot;
    d.bars = {{{0xF7C00000, 0x20000}, {}, {0xE001, 32}, {}, {}, {}}};
    d.configBytes = {{0x40, {0x11, 0x22, 0x33, 0x44}}, {0x06, {0x00, 0x01}}};  // status: master data parity error
    struct Case {
        const char* what;
        u32 dword;
        u8 enables;
        u32 value;
        u32 after;
    } cases[] = {
        {"every byte", 16, 0xF, 0xAABBCCDD, 0xAABBCCDD},
        {"byte 0", 16, 0x1, 0xAABBCCDD, 0x443322DD},
        {"bytes 0 and 2", 16, 0x5, 0xAABBCCDD, 0x44BB22DD},
        {"low half", 16, 0x3, 0x0000BEEF, 0x4433BEEF},
        {"upper half from the low half of the value", 16, 0xC, 0x0000BEEF, 0xBEEF2211},
        {"no byte", 16, 0x0, 0xAABBCCDD, 0x44332211},
        {"vendor and device are read-only", 0, 0xF, 0x12345678, 0x105E8086},
        {"command: I/O, memory, master, parity; the rest stays", 1, 0x3, 0xFFFF, 0x01000557},
        {"status: writing 1 clears the error bit", 1, 0xC, 0x0100, 0x00000003},
        {"status: writing 0 leaves it", 1, 0xC, 0x0000, 0x01000003},
        {"revision and class are read-only", 2, 0xF, 0xFFFFFFFF, 0x02000000},
        {"interrupt line is writable, the pin is not", 15, 0xF, 0xFFFFFF05, 0x00000105},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh host, because its expected value is worked out from the initial
        // bytes and not from what the previous case wrote.
        simhost::HostSpec setup;
        setup.devices = {d};
        Driver driver = OpenDriver(setup);
        ASSERT_EQ(driver.WriteConfigMasked(kSlot, c.dword, c.enables, c.value), 0) << c.what;
        EXPECT_EQ(Live(kSlot, c.dword), c.after) << c.what;
    }
    // Byte requests reach every byte of the 4 KB, with the same rules.
    simhost::HostSpec setup;
    setup.devices = {d};
    Driver driver = OpenDriver(setup);
    ASSERT_EQ(driver.WriteConfigByte(kSlot, 0xFFF, 0x5A), 0);
    // Byte 2 belongs to the device id, so the request succeeds and changes nothing; the read of
    // dword 0 below shows it.
    ASSERT_EQ(driver.WriteConfigByte(kSlot, 0x2, 0x5A), 0);
    u8 byte = 0;
    // Starting from 1 makes sure that the 0 checked below was stored by the request.
    u32 result = 1;
    ASSERT_EQ(driver.ReadConfigByte(kSlot, 0xFFF, &byte, &result), 0);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(result, 0u);
    // Byte 0xFFF is the top byte of dword 1023, hence 0x5A in bits 24-31.
    EXPECT_EQ(Live(kSlot, 1023), 0x5A000000u);
    EXPECT_EQ(Live(kSlot, 0), 0x105E8086u);
    ASSERT_EQ(driver.ReadConfigByte(kSlot, 4096, &byte, &result), 0);
    EXPECT_NE(result, 0u);
}

// Capabilities without an offset are placed one after another from 0x40, 4-aligned, while the PCI
// Express one is pinned to 0xA0. Each first dword holds the id in byte 0, the next pointer in byte
// 1 and the control word above. MSI-X stores its table size less one, so 5 entries read as 4, and
// the table dword joins offset and BAR number: 0x2000 | 3 = 0x2003. Extended capabilities start at
// 0x100 and keep the next pointer in the top 12 bits, so a length of 0x48 leads to 0x148.
TEST_F(PciModelTest, CapabilitiesAreListedAndLinked) {
    simhost::DeviceSpec d;
    d.slot = kSlot;
    simhost::CapabilitySpec pm, msi, msix, pcie;
    pm.kind = simhost::CapabilityKind::PowerManagement;
    msi.kind = simhost::CapabilityKind::Msi;
    msi.vectors = 4;
    msix.kind = simhost::CapabilityKind::MsiX;
    msix.tableSize = 5;
    msix.tableBar = 3;
    msix.tableOffset = 0x2000;
    msix.pbaBar = 3;
    msix.pbaOffset = 0x3000;
    pcie.kind = simhost::CapabilityKind::PciExpress;
    pcie.offset = 0xA0;
    d.capabilities = {pm, msi, msix, pcie};
    simhost::ExtendedCapabilitySpec aer, serial;
    aer.length = 0x48;
    serial.id = 0x0003;
    serial.length = 12;
    d.extendedCapabilities = {aer, serial};
    simhost::HostSpec setup;
    setup.devices = {d};
    Driver driver = OpenDriver(setup);
    EXPECT_EQ(driver.Config(kSlot, 1) >> 16 & 0x10, 0x10u) << "status: capability list";
    EXPECT_EQ(driver.Config(kSlot, 13) & 0xFF, 0x40u);
    struct Row {
        u32 offset;
        u32 dword0;  // id, next, control
        u32 dword1;
    } rows[] = {
        {0x40, 0x00034801, 0x00000008},  // power management 3, next 0x48; PMCSR no soft reset
        {0x48, 0x00845805, 0},           // MSI: 64-bit, 4 vectors asked (log2 2 << 1), next 0x58
        {0x58, 0x0004A011, 0x00002003},  // MSI-X: 5 entries, next 0xA0; table at BAR 3 + 0x2000
        {0xA0, 0x00020010, 0x00008001},  // PCI Express 2, endpoint, last
    };
    for (const Row& r : rows) {
        EXPECT_EQ(driver.Config(kSlot, r.offset / 4), r.dword0) << std::hex << r.offset;
        EXPECT_EQ(driver.Config(kSlot, r.offset / 4 + 1), r.dword1) << std::hex << r.offset;
    }
    EXPECT_EQ(driver.Config(kSlot, 0x100 / 4), 0x14810001u);  // AER version 1, next 0x148
    EXPECT_EQ(driver.Config(kSlot, 0x148 / 4), 0x00010003u);  // serial number, last
    // The enable bits are writable, the rest of the control words are not.
    ASSERT_EQ(driver.WriteConfigMasked(kSlot, 0x5A / 4, 0xC, 0xFFFF), 0);
    EXPECT_EQ(driver.Config(kSlot, 0x58 / 4), 0xC004A011u);
    // Of the MSI control word 0x0084 only the enable bit and the three bits for the number of
    // vectors granted can change: 0x84 | 0x01 | 0x70 = 0xF5. Id and next pointer stay.
    ASSERT_EQ(driver.WriteConfig(kSlot, 0x48 / 4, 0xFFFFFFFF), 0);
    EXPECT_EQ(driver.Config(kSlot, 0x48 / 4), 0x00F55805u);

    // Capabilities that cannot be placed are a mistake of the host.
    d.capabilities[3].offset = 0xE0;
    setup.devices = {d};
    std::string error;
    EXPECT_FALSE(simhost::CreateHost(host_ + "/bad", setup, &error));
    EXPECT_EQ(
        error,
        "host.json: devices[0].capabilities: a capability at 0xE0 (60 bytes) does not fit in 0x40-0xFF, 4-aligned");
}

// Bit 31 of dword 38 turns the window on and the bits below it give the register offset; dword 39
// then stands for that register of BAR 0. The dword's own storage is kept apart: 0xCAFE, stored
// while the window is off, must survive the writes made through it and reappear at the end.
TEST_F(PciModelTest, WindowAtDwords38And39ReachesTheRegisters) {
    simhost::DeviceSpec d;
    d.slot = kSlot;
    d.configWindow = true;
    simhost::HostSpec setup;
    setup.devices = {d};
    Driver driver = OpenDriver(setup);
    ASSERT_TRUE(simhost::WriteRegister(host_, kSlot, 0, 0x5400, 4, 0x12345678));
    // Off: dword 39 is plain storage.
    ASSERT_EQ(driver.WriteConfig(kSlot, 39, 0xCAFE), 0);
    EXPECT_EQ(driver.Config(kSlot, 39), 0xCAFEu);
    // On: the register at the offset, both ways.
    ASSERT_EQ(driver.WriteConfig(kSlot, 38, 0x80000000u | 0x5400), 0);
    EXPECT_EQ(driver.Config(kSlot, 39), 0x12345678u);
    ASSERT_EQ(driver.WriteConfig(kSlot, 39, 0xA5A5A5A5), 0);
    u32 value = 0;
    ASSERT_TRUE(simhost::ReadRegister(host_, kSlot, 0, 0x5400, 4, &value));
    EXPECT_EQ(value, 0xA5A5A5A5u);
    // A byte write reaches its byte of the register.
    ASSERT_EQ(driver.WriteConfigByte(kSlot, 0x9D, 0x00), 0);
    ASSERT_TRUE(simhost::ReadRegister(host_, kSlot, 0, 0x5400, 4, &value));
    EXPECT_EQ(value, 0xA5A500A5u);
    // Off again: the storage is back.
    ASSERT_EQ(driver.WriteConfig(kSlot, 38, 0x5400), 0);
    EXPECT_EQ(driver.Config(kSlot, 39), 0xCAFEu);
}

// A root port with a hot-plug slot above the adapter of bus 1.
class SlotTest : public PciModelTest {
protected:
    static constexpr const char* kPort = "0000:00:1c.0";
    static constexpr const char* kAdapter = "0000:01:00.0";
    static constexpr u32 kCap = 0x40;  // the port's PCI Express capability
    Driver Start(bool stuck = false) {
        simhost::HostSpec setup;
        EXPECT_TRUE(simhost::PresetSpec("hotplug", &setup));
        // In this preset devices[2] is the root port and devices[0] the adapter below it; the
        // power checks use the same indexes, so a change of the preset's order would break them.
        setup.devices[2].hotPlugSlot.stuck = stuck;
        return OpenDriver(setup);
    }
    // Slot control and slot status share the dword at offset 0x18 of the capability: control is
    // the low half, status the high half.
    u16 SlotControl(Driver& d) { return static_cast<u16>(d.Config(kPort, (kCap + 0x18) / 4)); }
    u16 SlotStatus(Driver& d) { return static_cast<u16>(d.Config(kPort, (kCap + 0x18) / 4) >> 16); }
    void WriteSlotControl(Driver& d, u16 value) {
        // Enabling only the low two bytes keeps the write away from the status half, where writing
        // back a 1 would clear an event bit.
        ASSERT_EQ(d.WriteConfigMasked(kPort, (kCap + 0x18) / 4, 0x3, value), 0);
    }
};

// Bit 0x0400 of slot control is the power controller's, and setting it means off. While it is set
// the adapter does not answer, though the port does; clearing it brings the adapter back with its
// reset values, so what software wrote before must be gone.
TEST_F(SlotTest, PowerOffHidesTheFunctionsAndPowerOnResetsThem) {
    Driver d = Start();
    EXPECT_EQ(d.Config(kPort, (kCap + 0x14) / 4), 0x00080052u) << "slot 1, hot-plug, indicator, power controller";
    EXPECT_EQ(SlotStatus(d) & 0x40, 0x40) << "a card is present";
    // Software changes the adapter's configuration and registers.
    ASSERT_EQ(d.WriteConfig(kAdapter, 1, 0x0007), 0);
    ASSERT_EQ(d.WriteConfig(kAdapter, 15, 0x0000010B), 0);
    ASSERT_TRUE(simhost::WriteRegister(host_, kAdapter, 0, 0x100, 4, 0x1234));

    WriteSlotControl(d, SlotControl(d) | 0x0400);
    EXPECT_EQ(SlotControl(d) & 0x0400, 0x0400);
    EXPECT_EQ(d.Config(kAdapter, 0), 0xDEADDEADu) << "no answer from a powered-off slot";
    u32 value = 0, result = 0;
    // Config shows its own value for a read that failed, so the raw request is repeated to see the
    // all ones that the driver hands back.
    ASSERT_EQ(d.ReadConfig(kAdapter, 0, &value, &result), 0);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_FALSE(State().devices[0].powered);
    EXPECT_TRUE(State().devices[2].powered) << "the port itself stays";
    const std::vector<std::string> slot = Trace("slot ");
    EXPECT_EQ(slot, std::vector<std::string>{"slot 0000:00:1c.0 power off"});

    WriteSlotControl(d, SlotControl(d) & ~0x0400);
    EXPECT_EQ(d.Config(kAdapter, 0), 0x105E8086u);
    // The 0x0007 written earlier had bus mastering on; after the power cycle that bit is off again
    // and must be set anew.
    EXPECT_EQ(d.Config(kAdapter, 1) & 0xFFFF, 0x0003u) << "the command register as at reset";
    EXPECT_EQ(d.Config(kAdapter, 15) & 0xFF, 16u) << "the interrupt line as at reset";
    ASSERT_TRUE(simhost::ReadRegister(host_, kAdapter, 0, 0x100, 4, &value));
    EXPECT_EQ(value, 0u) << "the registers as at power-on";
}

TEST_F(SlotTest, SlotStatusBitsClearByWritingOne) {
    Driver d = Start();
    // Changing a slot control bit counts as a command to the slot, and its completion sets status
    // bit 0x10, which the rest of the test needs.
    WriteSlotControl(d, SlotControl(d) & ~0x0020);  // hot-plug interrupt off: a command
    EXPECT_EQ(SlotStatus(d) & 0x10, 0x10) << "command completed";
    // The block written back whole, status as read: the 1 clears it.
    const u32 dword = d.Config(kPort, (kCap + 0x18) / 4);
    // The status is shifted down because enables 0xC take their data from the low half of the
    // value. Both 0x10 and 0x40 are written as 1, but only the first is an event bit that this
    // clears.
    ASSERT_EQ(d.WriteConfigMasked(kPort, (kCap + 0x18) / 4, 0xC, dword >> 16), 0);
    EXPECT_EQ(SlotStatus(d) & 0x10, 0);
    EXPECT_EQ(SlotStatus(d) & 0x40, 0x40) << "presence is read-only";
}

// With a stuck controller the write itself succeeds, so a caller learns of the failure only by
// reading slot control back: the power bit is still 0 and the adapter still answers.
TEST_F(SlotTest, StuckPowerControllerIgnoresItsBit) {
    Driver d = Start(true);
    WriteSlotControl(d, SlotControl(d) | 0x0400);
    EXPECT_EQ(SlotControl(d) & 0x0400, 0);
    EXPECT_EQ(d.Config(kAdapter, 0), 0x105E8086u);
}

// Each knob hits only its own kind of request at its own place: dword 5 fails for reads and writes
// while dword 4 works, and byte 0x104 fails while 0x105 works. The calls themselves still return
// 0, so the failure shows only in the result.
TEST_F(PciModelTest, FaultKnobsFailTheirDwordAndByte) {
    simhost::DeviceSpec d;
    d.slot = kSlot;
    d.failConfigDword = 5;
    d.failConfigByte = 0x104;
    simhost::HostSpec setup;
    setup.devices = {d};
    Driver driver = OpenDriver(setup);
    u32 value = 0, result = 0;
    ASSERT_EQ(driver.ReadConfig(kSlot, 5, &value, &result), 0);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    ASSERT_EQ(driver.WriteConfig(kSlot, 5, 0, &result), 0);
    EXPECT_NE(result, 0u);
    ASSERT_EQ(driver.ReadConfig(kSlot, 4, &value, &result), 0);
    EXPECT_EQ(result, 0u);
    u8 byte = 0;
    ASSERT_EQ(driver.ReadConfigByte(kSlot, 0x104, &byte, &result), 0);
    EXPECT_NE(result, 0u);
    ASSERT_EQ(driver.ReadConfigByte(kSlot, 0x105, &byte, &result), 0);
    EXPECT_EQ(result, 0u);
    auto fill = oxatest::MakeBlock<_OXA_REQ_PCI_FILL_CONFIG>(OXA_FN_PCI_FILL_CONFIG);
    fill.Payload.Location = oxatest::LocationOf(kSlot);
    // The 16 dwords must take in the failing dword 5, so that the fill breaks off midway: dword 4
    // holds real data, dword 5 reads all ones and the result is non-zero.
    fill.Payload.DwordCount = 16;
    ASSERT_EQ(OxaPlatIoctl(driver.fd, OXA_IOCTL_PCI_CONFIG, &fill), 0);
    EXPECT_NE(fill.Payload.Result, 0u);
    u32 dwords[16];
    memcpy(dwords, fill.Payload.Config, sizeof(dwords));
    EXPECT_EQ(dwords[4], Live(kSlot, 4)) << "read up to the failing dword";
    EXPECT_EQ(dwords[5], 0xFFFFFFFFu);
}

}  // namespace
