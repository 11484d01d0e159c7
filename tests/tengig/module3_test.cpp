// Module 3 end to end on simulated 10-gigabit ports: which devices the
// registry gives it and their names, and a port's open and release through
// the core under the boot utility's flags (0x68000000) and the inventory
// tool's (0xFF000000), with the register and window requests the
// simulated driver sees.
#include "access/src/oxaoffload.h"
#include "adapters/module3/mika_i.h"

#include "tests/tengig/tengig_host.h"

#include <algorithm>

namespace {

using tgtest::Function;
using tgtest::Image;

// Fixture for simulated hosts. Start or StartAdapter builds the host, Open opens a port on it
// through the core, and Writes turns the host's trace into lines a test can compare. A test that
// needs a new host per round ends the round with ReleaseAdapters and the base class's TearDown and
// SetUp.
class Module3 : public oxatest::CoreHostTest {
protected:
    // The adapters go first, while the host they were opened on still exists. googletest also runs
    // this after a failed ASSERT, so a handle that a test left open is covered too.
    void TearDown() override {
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
    }
    void Start(const std::vector<simhost::DeviceSpec>& functions) {
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.devices = functions;
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        // The requests made while the core reconnects are dropped here, so the trace a test reads
        // begins with its own first call.
        simhost::ClearTrace(host_);
    }
    // A two-port adapter of `deviceId` on bus 0x0B.
    void StartAdapter(u16 deviceId) {
        // Both functions get the same image. Each port finds its own section in it, which is why
        // the two can answer different station addresses.
        const std::vector<u16> image = Image(512);
        Start({Function(deviceId, 0, image), Function(deviceId, 1, image)});
    }
    static OXA_DEVICE_LOCATION Location(u32 bus, u32 device, u32 function = 0) {
        return OxaLocationFromWords(OxaMakeLocationWord(0, bus, device, function), 0, 0, 0);
    }
    OXA_STATUS Open(u32 flags, OXA_ADAPTER_HANDLE* handle, u32 function = 0) {
        // The port is device 0 on the bus StartAdapter uses. The caller owns the handle and
        // releases it with OxaReleaseAdapter. The low bits of flags choose the access mode:
        // 0x68000002 is 0x68000000 in mode 2.
        return OxaInitializeAdapter(OxaMakeLocationWord(0, tgtest::kBus, 0, function), 0, 0, 0, NULL, handle, flags);
    }
    // Writes (or, with the read request, reads) of the register window
    // since the trace was cleared, as "offset=value" lines.
    std::vector<std::string> Writes(OXA_UPTR window, const char* request = "ioctl 0x801/21 ") {
        std::vector<std::string> out;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            oxatest::TracedRegister access;
            // rfind with position 0 tests for a prefix. The space that ends the request string
            // matters: without it "0x801/2" would also match 0x801/21, 0x801/25 and 0x801/26.
            // Lines with the right prefix that hold no register access are skipped as well.
            if (line.rfind(request, 0) != 0 || !oxatest::RegisterLine(line, &access)) {
                continue;
            }
            char text[40];
            // The offset has at least five hex digits, zero-padded, so tests can look for prefixes
            // such as "0x05010=" or "0x00018=". An access at window + 0x18 with value 0 gives
            // "0x00018=0x00000000".
            snprintf(text, sizeof(text), "0x%05x=0x%08x", static_cast<u32>(access.address - window), access.value);
            out.push_back(text);
        }
        return out;
    }
};

// Each claimed device id with its MAC type, and the devices the module
// does not take although it names some of them.
TEST_F(Module3, ClaimsItsDevicesWithTheirMacTypesAndNamesThem) {
    const struct {
        u16 vendor;
        u16 device;
        u32 type;  // 0: not claimed
    } cases[] = {
        {0x8086, 0x10B6, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10C6, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10C7, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10C8, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10DB, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10DD, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10E1, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10EC, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10F1, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10F4, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x1508, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x150B, OXA_MIKA_MAC_ZRM},
        {0x8086, 0x10D8, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x10F7, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x10F8, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x10F9, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x10FA, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x10FB, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x10FC, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x1507, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x1514, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x1517, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x151C, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x1529, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x152A, OXA_MIKA_MAC_ZRN},
        {0x8086, 0xF0C4, OXA_MIKA_MAC_ZRN},
        {0x8086, 0x10ED, OXA_MIKA_MAC_VF},
        {0x8086, 0x1512, OXA_MIKA_MAC_ZRP},
        {0x8086, 0xF0C2, OXA_MIKA_MAC_ZRP},
        {0x8086, 0x1515, OXA_MIKA_MAC_VF},
        {0x8086, 0x10D7, 0},
        {0x8086, 0x10DC, 0},
        {0x8086, 0x1000, 0},
        {0x1234, 0x10FB, 0},
    };
    // The table spells the vendor as a number. If the constant changed, the build would stop here
    // rather than the rows failing one by one.
    static_assert(OXA_MAKER_VENDOR_ID == 0x8086, "the table's vendor");
    std::vector<simhost::DeviceSpec> devices;
    for (u32 i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        simhost::DeviceSpec d;
        char slot[24];
        // A PCI device has at most eight functions, so the row number is split into device and
        // function. Row 17 (0x10FB) becomes 0000:0b:02.1. The loop below must split it the same
        // way, and the bus written here must equal tgtest::kBus.
        snprintf(slot, sizeof(slot), "0000:0b:%02x.%u", i / 8, i % 8);
        d.slot = slot;
        d.vendor = cases[i].vendor;
        d.device = cases[i].device;
        d.subsystemVendor = 0x8086;
        d.subsystem = 0x7777;  // a board without a row of its own
        devices.push_back(d);
    }
    Start(devices);
    for (u32 i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << cases[i].vendor << ":" << cases[i].device);
        const OXA_DEVICE_LOCATION location = Location(tgtest::kBus, i / 8, i % 8);
        // The virtual-function ids count as claimed too, because their type is not 0.
        EXPECT_EQ(OxaIsSupportedDeviceModule3(&location), cases[i].type != 0 ? TRUE : FALSE);
        PCI_DEVICE header;
        // With the rest of the header zeroed, the MAC type can only come from the vendor and
        // device ids.
        memset(&header, 0, sizeof(header));
        header.VendorId = cases[i].vendor;
        header.DeviceId = cases[i].device;
        EXPECT_EQ(_OxaMikaGetMacTypeFromPci(&header), cases[i].type);
        char name[128] = {};
        u32 size = sizeof(name);
        const OXA_STATUS status = OxaGetDeviceBrandingStringModule3(&location, name, &size);
        // A device that is not claimed is refused with the same status by the naming call and by
        // the open. There is no name to compare, so the round ends here.
        if (cases[i].type == 0) {
            EXPECT_EQ(status, OXA_STATUS_MODULE_UNSUPPORTED());
            OXA_ADAPTER_HANDLE handle = NULL;
            EXPECT_EQ(OxaInitializeAdapterModule3(OxaMakeLocationWord(0, tgtest::kBus, i / 8, i % 8), 0, 0, 0, NULL,
                                                  &handle, 0),
                      OXA_STATUS_MODULE_UNSUPPORTED());
            continue;
        }
        EXPECT_EQ(status, 0u);
        // These two ids have no row that fits subsystem 0x7777 and fall through to the default
        // name. The other claimed ids must get a name of their own although the subsystem is
        // unknown.
        const bool restricted = cases[i].device == 0xF0C2 || cases[i].device == 0xF0C4;
        if (restricted) {
            EXPECT_STREQ(name, "Kavex Mika 10 Gigabit Adapter") << "no row for this board: the default name";
        } else {
            EXPECT_NE(std::string(name).find("Kavex Mika"), std::string::npos) << name;
            EXPECT_STRNE(name, "Kavex Mika 10 Gigabit Adapter");
        }
    }
    // Every row but the last names one of the maker's devices; the last
    // row matches anything.
    for (u32 r = 0; r + 1 < OXA_MIKA_ADAPTER_LOOKUP_ROWS; ++r) {
        EXPECT_EQ(Global_Module3AdapterLookupTable[r].VendorId, OXA_MAKER_VENDOR_ID) << r;
        EXPECT_EQ(Global_Module3AdapterLookupTable[r].RevisionId, 0xFF) << r;
    }
    // This row ends the lookup: 0xFFFF stands for any vendor and any device, so it must stay last
    // or it would hide the rows after it.
    const OXA_BRANDING_ENTRY& last = Global_Module3AdapterLookupTable[OXA_MIKA_ADAPTER_LOOKUP_ROWS - 1];
    EXPECT_EQ(last.VendorId, 0xFFFF);
    EXPECT_EQ(last.DeviceId, 0xFFFF);
    EXPECT_EQ(OxaIsActiveModule3(), TRUE);
    EXPECT_EQ(OxaGetValidityCodeModule3(), OXA_MODULE3_VALIDITY);
    // The count starts at 7 so that a scan that finds nothing can be seen to leave it alone. A
    // scan that reset it to 0 would fail the check.
    u32 count = 7;
    EXPECT_EQ(OxaModuleScanForVirtualDevicesModule3(NULL, &count), 0u);
    EXPECT_EQ(count, 7u);
}

// A virtual-function location is not opened as a port.
TEST_F(Module3, AVirtualFunctionLocationIsNotImplemented) {
    // A location is virtual only if it has both the marker and the flag. The steps below take away
    // the flag, then the marker, and finally pass no location at all.
    OXA_DEVICE_LOCATION location = {};
    location.Marker = OXA_DEVICE_MARKER;
    location.IsVirtual = 1;
    EXPECT_TRUE(_OxaMikaVirtIsVirtualDevice(&location));
    location.IsVirtual = 0;
    EXPECT_FALSE(_OxaMikaVirtIsVirtualDevice(&location));
    location.Marker = 0;
    location.IsVirtual = 1;
    EXPECT_FALSE(_OxaMikaVirtIsVirtualDevice(&location));
    EXPECT_FALSE(_OxaMikaVirtIsVirtualDevice(NULL));
}

// Opens a zrn port with the flags that leave the device as it was found, checks what the open
// stored, and then reads the trace to show what was and was not written. The release is judged by
// a trace of its own.
TEST_F(Module3, BootUtilityFlagsOpenWithoutDriverLoadedBitAndUnmapAtRelease) {
    StartAdapter(0x10FB);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(0x68000000, &handle), 0u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->MacType, OXA_MIKA_MAC_ZRN);
    EXPECT_NE(handle->RegisterWindow, 0u);
    EXPECT_EQ(OxaGetAdapterFamily(handle), 3);
    EXPECT_EQ(OxaGetFifoSize(handle), 0x28000u);
    EXPECT_EQ(OxaGetDescriptorCacheSize(handle), 0x14000u + 0x870u);
    EXPECT_EQ(OxaGetMsixMemorySize(handle), 0x4000u);
    // Bits 28 to 30 are clear here. ResetTurnsDoubleVlanOffWhereItCanBeOn expects them on a zrn of
    // revision 2.
    EXPECT_EQ(handle->OffloadCapabilities, 0x0FFFE05Du);
    u32 tso = 0;
    ASSERT_EQ(OxaGetTsoParams(handle, &tso), 0u);
    EXPECT_EQ(tso, 0u) << "no offload defaults without 0x80000000";
    // hw is reached through the handle and points back to it. Its last use has to come before
    // OxaReleaseAdapter.
    const mika_hw* hw = OXA_MIKA_HW(handle);
    EXPECT_EQ(hw->adapter, handle);
    EXPECT_EQ(hw->device_id, 0x10FB);
    EXPECT_EQ(hw->phy.kelvane, static_cast<u32>(mika_kelvane_off));
    EXPECT_TRUE(hw->adapter_stopped);
    EXPECT_EQ(OxaGetTxQueueCount(handle), hw->mac.max_tx_queues);
    u32 value = 0;
    EXPECT_EQ(OxaReadMacRegister32(handle, 0x20000, &value), OXA_STATUS_INVALID_MAC_REGISTER());
    ASSERT_EQ(OxaReadMacRegister32(handle, 0x00018, &value), 0u);
    EXPECT_EQ(value & 0x10000000u, 0u) << "no driver-loaded bit";
    // The probe's complement written to 0x05010 and nothing else.
    std::vector<std::string> writes = Writes(handle->RegisterWindow);
    // The next check reads writes[0], so an empty list has to stop the test here.
    ASSERT_FALSE(writes.empty());
    // 0xffffffff is the complement of 0, so the probe found 0 in the register. It must be the
    // first write of the open.
    EXPECT_EQ(writes[0], "0x05010=0xffffffff") << "the probe's complement";
    EXPECT_EQ(
        std::count_if(writes.begin(), writes.end(), [](const std::string& w) { return w.rfind("0x05010=", 0) == 0; }),
        1)
        << "a register that kept its value is not written back";
    EXPECT_FALSE(hw->mac.swsm_bypass) << "the inter-driver semaphore stays in use";
    for (const std::string& w : writes) {
        EXPECT_EQ(w.rfind("0x00018=", 0), std::string::npos) << w;
        EXPECT_EQ(w.rfind("0x00000=", 0), std::string::npos) << "no reset: " << w;
    }

    // Counted before the trace is cleared, since the map requests (0x801/25) belong to the open.
    // The unmap requests (0x801/26) of the release are compared with this number.
    const size_t maps = oxatest::TraceLines(host_, "ioctl 0x801/25 ").size();
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/26 ").size(), maps) << "every window mapped is unmapped";
    // The handle is gone, so its window cannot be asked for. With 0 the offsets would be plain
    // addresses, which does not matter as only emptiness is checked.
    EXPECT_TRUE(Writes(0).empty()) << "the release writes no register";
}

// Runs one device of each generation (zrm, zrn, zrp) through a full open and release, each on a
// host of its own. The driver-loaded bit, 0x10000000 of register 0x00018, must be set after the
// open and clear after the release.
TEST_F(Module3, InventoryFlagsSetAndClearTheDriverLoadedBit) {
    const struct {
        u16 device;
        u32 capabilities;
    } cases[] = {{0x10C6, 0x0010205Du}, {0x10FB, 0x0FFFE05Du}, {0x1512, 0x0FFFE05Du}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device);
        StartAdapter(c.device);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(0xFF000000, &handle), 0u);
        EXPECT_EQ(handle->OffloadCapabilities, c.capabilities);
        u32 tso = 0;
        ASSERT_EQ(OxaGetTsoParams(handle, &tso), 0u);
        // 0xFF000000 contains 0x80000000, which 0x68000000 lacks. That is why the boot utility's
        // open reads 0 here.
        EXPECT_EQ(tso, 560u) << "the segmentation defaults of a TSO-capable port";
        u32 value = 0;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x00018, &value), 0u);
        EXPECT_NE(value & 0x10000000u, 0u) << "driver loaded";
        const size_t maps = oxatest::TraceLines(host_, "ioctl 0x801/25 ").size();
        simhost::ClearTrace(host_);
        // The simulated clock is in nanoseconds, so 10 ms are 10 × 1000000. It has to be read
        // right before the release, or the time of earlier calls would count too.
        const u64 before = simhost::ClockNs();
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        EXPECT_GE(simhost::ClockNs() - before, 10u * 1000000u) << "10 ms between stop and reset";
        const std::vector<std::string> trace = simhost::ReadTrace(host_);
        // Either kind of reset is accepted, as the generations need not use the same one.
        EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
            return line.find("device reset") != std::string::npos || line.find("link reset") != std::string::npos;
        })) << "the release resets the port";
        EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/26 ").size(), maps);
        u32 ctrlExt = 0;
        // After the release no handle is left to read through, so the register is read from the
        // simulated host by slot. Function 0 is the one Open takes by default.
        EXPECT_TRUE(simhost::ReadRegister(host_, "0000:0b:00.0", 0, 0x00018, 4, &ctrlExt));
        EXPECT_EQ(ctrlExt & 0x10000000u, 0u) << "driver loaded cleared at release";
        // The order is fixed: adapters, then the old host, then a new set-up for the next
        // StartAdapter. After the last round the fixture is set up again, so its own TearDown
        // finds what it expects.
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// The packet size of slot 152 by generation within the largest DMA block
// (4096 bytes in this system, so both generations answer it), the RSS
// table of slot 192, and the MSI and MSI-X capabilities of slots 157-158
// from the port's configuration space.
TEST_F(Module3, PacketSizeRssAndInterruptSlots) {
    const struct {
        u32 type;
        u32 largest;
        u32 size;
    } sizes[] = {{OXA_MIKA_MAC_ZRM, 65536, 8128},
                 {OXA_MIKA_MAC_ZRN, 65536, 15872},
                 {OXA_MIKA_MAC_ZRP, 65536, 15872},
                 {OXA_MIKA_MAC_ZRM, 4096, 4096},
                 {OXA_MIKA_MAC_ZRP, 10000, 10000}};
    for (const auto& c : sizes) {
        // The smaller of the generation's limit and the largest block wins. With 65536 the limits
        // show, 8128 for zrm and 15872 for the others; with 10000 a zrp is held to 10000.
        EXPECT_EQ(_OxaMikaMaxPacketSizeFor(c.type, c.largest), c.size) << std::hex << c.type << " " << c.largest;
    }
    // A zrm answers 0 queues and leaves the table size untouched. On the others, RSS switched off
    // or mode 0 gives 16 queues, and modes 2 and 4 give as many queues as their number. Mode 3 is
    // refused with status 1 and 0 queues, but the table size is still stored.
    const struct {
        u16 device;
        u8 enabled;
        u32 mode;
        OXA_STATUS status;
        u32 queues;
        u32 table;
    } rss[] = {{0x10C6, 0, 0, 0, 0, 0x77}, {0x10FB, 0, 0, 0, 16, 128}, {0x10FB, 1, 0, 0, 16, 128},
               {0x10FB, 1, 2, 0, 2, 128},  {0x1512, 1, 4, 0, 4, 128},  {0x10FB, 1, 3, 1, 0, 128}};
    for (const auto& c : rss) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " mode " << c.mode);
        StartAdapter(c.device);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(0x68000000, &handle), 0u);
        u32 size = 0;
        ASSERT_EQ(OxaGetMaxPacketSize(handle, &size), 0u);
        EXPECT_EQ(size, 4096u);
        // Set directly in the handle after the open, because _OxaGetRssHwSpecs reads the
        // parameters at the time of the call.
        handle->RssParams.Enabled = c.enabled;
        handle->RssParams.QueueMode = c.mode;
        // 0x77 is a value the function does not answer, so an output it left alone can be told
        // from one it set to 0.
        u32 queues = 0x77;
        u32 table = 0x77;
        EXPECT_EQ(_OxaGetRssHwSpecs(handle, &queues, &table), c.status);
        EXPECT_EQ(queues, c.queues);
        EXPECT_EQ(table, c.table);
        u32 mask = 0;
        u64 tableBar = 0;
        // Starts at 1 so that the 0 expected below must have been written by the call.
        u32 tableOffset = 1;
        u32 offset = 0;
        u8 present = 0;
        ASSERT_EQ(OxaGetMsiXCapabilities(handle, &mask, &tableBar, &tableOffset, &offset, &present), 0u);
        EXPECT_EQ(present, 1u);
        EXPECT_EQ(offset, c.device == 0x10C6 ? 0x60u : 0x70u);
        EXPECT_EQ(mask, 0xFFFFu);
        EXPECT_EQ(tableOffset, 0u);
        // Set to 1 again, so that the 0 checked below is the call's own answer and not a leftover.
        present = 1;
        ASSERT_EQ(OxaGetMsiCapabilities(handle, &offset, &present), 0u);
        EXPECT_EQ(present, 0u) << "no MSI capability in the list";
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// A reset leaves double VLAN tagging off on a port that can tag twice
// (zrn revision 2); the device reset has cleared both bits, so the step
// shows as its look at them after the reset, and the other revisions
// leave them alone.
TEST_F(Module3, ResetTurnsDoubleVlanOffWhereItCanBeOn) {
    for (u8 revision : {u8(2), u8(1)}) {
        SCOPED_TRACE(static_cast<int>(revision));
        const std::vector<u16> image = Image(512);
        simhost::DeviceSpec port = Function(0x10FB, 0, image);
        port.revision = revision;
        Start({port});
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(0x68000000, &handle), 0u);
        EXPECT_EQ(OxaGetOffloadCapabilities(handle) & 0x70000000u, revision == 2 ? 0x70000000u : 0u);
        // Accepted on both revisions. It comes before the reset so that the reset meets a port on
        // which double tagging was asked for.
        ASSERT_EQ(OxaEnableDoubleVlanTag(handle, 1), 0u);
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaResetAdapter(handle), 0u);
        // Writes is used with the read request (0x801/15) here. The trace was cleared just before
        // the reset and no register has been read by the test since, so these reads are the
        // reset's own.
        const std::vector<std::string> reads = Writes(handle->RegisterWindow, "ioctl 0x801/15 ");
        const bool looked =
            std::any_of(reads.begin(), reads.end(), [](const std::string& r) { return r.rfind("0x04a80=", 0) == 0; });
        EXPECT_EQ(looked, revision == 2);
        u32 dma = 0;
        u32 ext = 0;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x04A80, &dma), 0u);
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x00018, &ext), 0u);
        // Both enable bits must be clear whatever the revision: 0x8 in register 0x04A80 and
        // 0x04000000 in 0x00018.
        EXPECT_EQ(dma & 0x8u, 0u);
        EXPECT_EQ(ext & 0x04000000u, 0u);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

// Each port answers the station address of its own MAC section.
TEST_F(Module3, EachPortReadsItsStationAddress) {
    StartAdapter(0x10FB);
    const u8* expected[2] = {tgtest::kPort0Mac, tgtest::kPort1Mac};
    // The ports are opened one after the other on the same host, and each is released before the
    // next is opened. f picks both the PCI function and the expected address.
    for (u32 f = 0; f < 2; ++f) {
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(0x68000000, &handle, f), 0u);
        u8 address[6] = {};
        ASSERT_EQ(OxaReadAdapterMacAddress(handle, address), 0u);
        EXPECT_EQ(memcmp(address, expected[f], 6), 0) << "function " << f;
        // A null buffer is refused with status 1 while the port is open.
        EXPECT_EQ(OxaReadAdapterMacAddress(handle, NULL), 1u);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    }
}

// The I/O-window path of access mode 2 needs the port's I/O BAR.
TEST_F(Module3, IoModeWithoutAnIoBarFailsEveryRegisterAccess) {
    StartAdapter(0x10FB);
    OXA_ADAPTER_HANDLE handle = NULL;
    // The open itself succeeds. The missing I/O BAR shows as address 0 and then as a failure of
    // each register access, and the release must still succeed.
    ASSERT_EQ(Open(0x68000002, &handle), 0u);
    EXPECT_EQ(OxaGetRegisterSetIoAddress(handle), 0u);
    u32 value = 0;
    EXPECT_EQ(OxaReadMacRegister32(handle, 0x00008, &value), OXA_STATUS_IO_FAILURE());
    EXPECT_EQ(OxaWriteMacRegister32(handle, 0x00018, 0), OXA_STATUS_IO_FAILURE());
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
}

// Without a register window the open falls back to configuration space,
// which a zrn does not have: the open fails and gives back what it took.
TEST_F(Module3, AnOpenWithoutARegisterWindowFailsAndGivesBackItsBlock) {
    const std::vector<u16> image = Image(512);
    simhost::DeviceSpec port = Function(0x10FB, 0, image);
    // With no BARs at all there is no memory to map as a register window.
    port.bars = {};
    Start({port});
    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(Open(0x68000000, &handle), OXA_STATUS_INIT_FAILED());
    // No map request was made, so there is no window for the failed open to unmap.
    EXPECT_TRUE(oxatest::TraceLines(host_, "ioctl 0x801/25 ").empty());
}

// Whichever allocation of an open fails (the private block, the queue
// records, the flash and EEPROM records, the core's own), the open either
// fails or goes on without it, and in both cases the open and its release
// give back every block and window they took. The loop ends at the first
// open that got all its memory.
TEST_F(Module3, AnOpenThatRunsOutOfMemoryGivesBackWhatItTook) {
    StartAdapter(0x10FB);
    for (const u32 flags : {0x68000000u, 0xFF000000u}) {
        SCOPED_TRACE(flags);
        bool complete = false;
        u32 failedOpens = 0;
        // before is the number of allocations that succeed ahead of the failing one: 0 fails the
        // first, 1 the second, and so on. The bound of 400 only keeps the loop finite; reaching it
        // without a complete open fails the check after the loop.
        for (u32 before = 0; before < 400 && !complete; ++before) {
            SCOPED_TRACE(before);
            simhost::ClearTrace(host_);
            // Taken anew in each round, so a block that is not given back is reported in the round
            // that lost it.
            const u32 live = Global_OxaLiveAllocations;
            Global_OxaAllocationsBeforeFailure = before;
            Global_OxaFailAllocations = 1;
            OXA_ADAPTER_HANDLE handle = NULL;
            const OXA_STATUS status = Open(flags, &handle);
            // The switch is still on only if no allocation was made to fail, so the open got all
            // its memory. This must be read before the next line turns the switch off.
            complete = Global_OxaFailAllocations != 0;
            // Switched off before the release, so that an allocation made there cannot fail in
            // place of one in the open.
            Global_OxaFailAllocations = 0;
            Global_OxaAllocationsBeforeFailure = 0;
            // Success does not mean complete: an open may go on without a block it can spare, and
            // its release must still balance.
            if (status == 0) {
                ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
            } else {
                // An open may only fail in a round in which an allocation failed.
                EXPECT_FALSE(complete) << "status " << status;
                EXPECT_EQ(handle, nullptr);
                failedOpens++;
            }
            EXPECT_EQ(Global_OxaLiveAllocations, live) << "status " << status;
            EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/26 ").size(),
                      oxatest::TraceLines(host_, "ioctl 0x801/25 ").size())
                << "every window mapped is unmapped";
        }
        EXPECT_TRUE(complete);
        EXPECT_GT(failedOpens, 0u) << "the private block's allocation is among them";
    }
}

// The two-port presets as a user finds them: zrn's SR modules on the
// fiber to a 10 Gb/s partner, zrp's copper PHYs negotiated with a
// 10GBASE-T partner; both links up at 10 Gb/s once trained.
TEST_F(Module3, PresetPortsShowTheirMediaAndLink) {
    const struct {
        const char* preset;
        OXA_MEDIA_TYPE media;
        u32 layers;
    } cases[] = {
        {"zrn", 1, 0x0040},                    // fiber, 10GBASE-SR
        {"zrp", 0, 0x0001 | 0x0002 | 0x0004},  // copper, 10GBASE-T, 1000BASE-T, 100BASE-TX
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // The preset brings the ports and their link partners, while the driver the core connects
        // to comes from DriverHost. Start cannot be used because it would replace the devices.
        simhost::HostSpec setup = oxatest::PresetHost(c.preset);
        setup.driver = oxatest::DriverHost().driver;
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        for (u32 f = 0; f < 2; ++f) {
            SCOPED_TRACE(f);
            OXA_ADAPTER_HANDLE handle = NULL;
            // The preset's ports are on bus 1, so Open, which uses tgtest::kBus, does not fit.
            ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, f), 0, 0, 0, NULL, &handle, 0x68000000), 0u);
            EXPECT_EQ(OxaGetMediaType(handle), c.media);
            u32 layers = 0;
            ASSERT_EQ(OxaGetSupportedPhysicalLayerType(handle, &layers), 0u);
            EXPECT_EQ(layers, c.layers);
            // Gives the links simulated time to train. Read at once, the link register could still
            // show them down.
            OxaDelayMilliseconds(20);
            u32 links = 0;
            ASSERT_EQ(OxaReadMacRegister32(handle, 0x042A4, &links), 0u);
            EXPECT_EQ(links & 0x70000000u, 0x70000000u) << std::hex << links << ": up (bit 30) at 10 Gb/s (bits 29:28)";
            // Only the copper ports are asked for their PHY status. In register 1 of device 7,
            // 0x24 is bit 5 (autonegotiation complete) and bit 2 (link up), and both must be set.
            if (c.media == 0) {
                u16 status = 0;
                ASSERT_EQ(OxaReadPhyRegister16Ex(handle, 7, 1, &status), 0u);
                EXPECT_EQ(status & 0x24u, 0x24u) << "link and autonegotiation complete";
            }
            ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        }
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
}

}  // namespace
