// Device records, locations, the lookups from slots and headers, and the
// device-identifier substitution table.
#include "pci_testhost.h"

#include <cstring>
#include <string>
#include <vector>

using oxatest::SlotLocation;
using pcitest::Function;
using pcitest::PciHostTest;

namespace {

struct Resource {
    u32 type;
    u64 base;
};

struct BarCase {
    const char* name;
    std::array<u32, 6> bars;
    std::vector<Resource> resources;
};

const BarCase kBarCases[] = {
    {"64-bit memory BAR 0 and I/O BAR 2",
     {0xFE000004, 0x00000002, 0x0000E001, 0, 0, 0},
     {{OXA_RESOURCE_TYPE_MEMORY, 0x2FE000000ull}, {OXA_RESOURCE_TYPE_IO, 0xE000}}},
    {"64-bit type at index 1 stands alone, so does the next BAR",
     {0, 0xF0000004, 0xF8000000, 0, 0, 0},
     {{OXA_RESOURCE_TYPE_MEMORY, 0xF0000000}, {OXA_RESOURCE_TYPE_MEMORY, 0xF8000000}}},
    {"32-bit, prefetchable, I/O and a 64-bit pair at 4",
     {0xF7C00000, 0xF7D00008, 0, 0x0000D021, 0xC000000C, 0x00000010},
     {{OXA_RESOURCE_TYPE_MEMORY, 0xF7C00000},
      {OXA_RESOURCE_TYPE_MEMORY, 0xF7D00000},
      {OXA_RESOURCE_TYPE_IO, 0xD020},
      {OXA_RESOURCE_TYPE_MEMORY, 0x10C0000000ull}}},
    {"64-bit BAR with a zero upper half", {0xFEB00004, 0, 0, 0, 0, 0}, {{OXA_RESOURCE_TYPE_MEMORY, 0xFEB00000}}},
    {"no BARs", {0, 0, 0, 0, 0, 0}, {}},
};

std::string SlotOf(size_t i) {
    char slot[16];
    snprintf(slot, sizeof(slot), "0000:%02zx:00.0", i + 1);
    return slot;
}

OXA_STATUS Record(const std::string& slot, OXA_DEVICE* record) {
    const OXA_DEVICE_LOCATION location = SlotLocation(slot);
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&location);
    return OxaGetDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], record);
}

TEST_F(PciHostTest, BarsBecomeTheRecordsResources) {
    std::vector<Function> functions;
    for (size_t i = 0; i < sizeof(kBarCases) / sizeof(kBarCases[0]); i++) {
        Function f;
        f.slot = SlotOf(i);
        f.bars = kBarCases[i].bars;
        functions.push_back(f);
    }
    Start(functions);
    for (size_t i = 0; i < functions.size(); i++) {
        const BarCase& c = kBarCases[i];
        OXA_DEVICE record;
        ASSERT_EQ(Record(functions[i].slot, &record), 0u) << c.name;
        // The record is packed: its fields are copied out before the checks
        // take references to them.
        const u32 count = record.ResourceCount;
        ASSERT_EQ(count, c.resources.size()) << c.name;
        for (size_t r = 0; r < OXA_DEVICE_RESOURCE_COUNT; r++) {
            const u32 type = record.Resources[r].Type;
            const u64 base = record.Resources[r].Base;
            if (r < c.resources.size()) {
                EXPECT_EQ(type, c.resources[r].type) << c.name << " resource " << r;
                EXPECT_EQ(base, c.resources[r].base) << c.name << " resource " << r;
            } else {
                EXPECT_EQ(type, 0u) << c.name << " unused resource " << r;
            }
        }
    }
}

TEST_F(PciHostTest, RecordCarriesIdentityClassInterruptAndLocation) {
    Function f;
    f.slot = "0002:81:1c.5";
    f.vendor = 0x8086;
    f.device = 0x1533;
    f.subsystemVendor = 0x1028;
    f.subsystem = 0x04A1;
    f.revision = 0x03;
    f.baseClass = 0x02;
    f.subClass = 0x80;
    f.interruptLine = 0x0B;
    Function parent;  // makes 81:1c a multi-function device so that function 5 is probed
    parent.slot = "0002:81:1c.0";
    parent.multiFunction = true;
    Start({parent, f});

    OXA_DEVICE record;
    memset(&record, 0x5A, sizeof(record));
    ASSERT_EQ(Record(f.slot, &record), 0u);
    EXPECT_TRUE(OxaIsDeviceAOxaDevice(&record));
    // The record is packed: its fields are copied out before the checks
    // take references to them.
    const u16 vendor = record.VendorId, device = record.DeviceId;
    const u16 subsystemVendor = record.SubsystemVendorId, subsystem = record.SubsystemId;
    const u32 baseClass = record.BaseClass, interruptLine = record.InterruptLine;
    EXPECT_EQ(vendor, 0x8086);
    EXPECT_EQ(device, 0x1533);
    EXPECT_EQ(subsystemVendor, 0x1028);
    EXPECT_EQ(subsystem, 0x04A1);
    EXPECT_EQ(record.RevisionId, 0x03);
    EXPECT_EQ(baseClass, 0x02u);
    EXPECT_EQ(record.SubClass, 0x80);
    EXPECT_EQ(interruptLine, 0x0Bu);
    EXPECT_EQ(record.Filled, 1);
    const OXA_DEVICE_LOCATION location = record.Location;
    const OXA_DEVICE_LOCATION expected = SlotLocation(f.slot);
    EXPECT_EQ(memcmp(&location, &expected, sizeof(location)), 0);
    for (u8 b : record.Unused1) {
        EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(record.Unused2, 0);

    OXA_DEVICE_LOCATION copied = {};
    EXPECT_EQ(OxaGetDeviceLocationFromOxaDevice(&record, &copied), 0u);
    EXPECT_EQ(memcmp(&copied, &expected, sizeof(copied)), 0);
    PCI_DEVICE header;
    ASSERT_EQ(OxaGetPciDeviceFromOxaDevice(&record, &header), 0u);
    const u16 headerDevice = header.DeviceId, headerSubsystem = header.SubsystemId;  // packed: copied out
    EXPECT_EQ(headerDevice, 0x1533);
    EXPECT_EQ(headerSubsystem, 0x04A1);

    // A header read that fails leaves the record as it was.
    f.failDword = 5;
    Start({parent, f});
    OXA_DEVICE untouched;
    memset(&untouched, 0x5A, sizeof(untouched));
    EXPECT_NE(Record(f.slot, &untouched), 0u);
    for (size_t i = 0; i < sizeof(untouched); i++) {
        ASSERT_EQ(reinterpret_cast<const u8*>(&untouched)[i], 0x5A) << i;
    }
}

TEST_F(PciHostTest, RecordConversionsRefuseWhatIsNotARecord) {
    PCI_DEVICE header = {};
    header.VendorId = 0x8086;
    OXA_DEVICE_LOCATION out = {};
    EXPECT_EQ(OxaGetDeviceLocationFromOxaDevice(reinterpret_cast<const OXA_DEVICE*>(&header), &out),
              OXA_ERROR_VALUE(0x4006));
    EXPECT_EQ(OxaGetDeviceLocationFromOxaDevice(nullptr, &out), 1u);
    EXPECT_EQ(OxaGetPciDeviceFromOxaDevice(reinterpret_cast<const OXA_DEVICE*>(&header), &header), 1u);
    EXPECT_EQ(OxaGetDeviceInformation(0, 0, 0, 0, nullptr), 1u);

    // A virtual function is filled by the module that made it; without
    // that module there is no record.
    OXA_DEVICE_LOCATION virtualFunction = SlotLocation("0000:03:10.1");
    virtualFunction.Marker = OXA_DEVICE_MARKER;
    virtualFunction.ModuleNumber = 5;
    virtualFunction.IsVirtual = 1;
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&virtualFunction);
    OXA_DEVICE record;
    EXPECT_EQ(OxaGetDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &record), 1u);
}

TEST_F(PciHostTest, MemoryResourceCountsOnlyTheAskedType) {
    Function f;
    f.slot = "0000:06:00.0";
    f.bars = {0x0000C001, 0xFB000000, 0x0000C101, 0xFA000008, 0, 0};
    Start({f});
    OXA_DEVICE record;
    ASSERT_EQ(Record(f.slot, &record), 0u);
    struct Case {
        u32 index;
        u32 type;
        u64 base;
    } cases[] = {
        {0, OXA_RESOURCE_TYPE_MEMORY, 0xFB000000}, {1, OXA_RESOURCE_TYPE_MEMORY, 0xFA000000},
        {2, OXA_RESOURCE_TYPE_MEMORY, 0},          {0, OXA_RESOURCE_TYPE_IO, 0xC000},
        {1, OXA_RESOURCE_TYPE_IO, 0xC100},         {0, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OxaGetMemoryResource(&record, c.index, c.type), c.base) << c.index << "/" << c.type;
    }
    EXPECT_EQ(OxaGetMemoryResource(nullptr, 0, OXA_RESOURCE_TYPE_MEMORY), 0u);
    record.Marker = 0;
    EXPECT_EQ(OxaGetMemoryResource(&record, 0, OXA_RESOURCE_TYPE_MEMORY), 0u);
}

std::vector<Function> TwoPortsAndABridge() {
    Function bridge;
    bridge.slot = "0000:00:1c.0";
    bridge.device = 0x3B42;
    bridge.baseClass = 0x06;
    Function port0;
    port0.slot = "0000:02:00.0";
    port0.multiFunction = true;
    port0.device = 0x10C9;
    Function port1 = port0;
    port1.slot = "0000:02:00.1";
    port1.multiFunction = false;
    port1.revision = 1;
    return {bridge, port0, port1};
}

TEST_F(PciHostTest, LookupsFindTheScannedLocation) {
    Start(TwoPortsAndABridge());
    const OXA_DEVICE_LOCATION untouched = SlotLocation("0005:05:05.5");
    struct Case {
        const char* name;
        std::function<OXA_STATUS(OXA_DEVICE_LOCATION*)> lookup;
        const char* found;  // nullptr: "Not a valid PCI slot"
    } cases[] = {
        {"slot with byte 2 set",
         [](OXA_DEVICE_LOCATION* out) {
             OXA_DEVICE_LOCATION slot = SlotLocation("0000:02:00.1");
             slot.Reserved = 0x44;
             return OxaGetDeviceLocationFromPciSlot(&slot, out);
         },
         "0000:02:00.1"},
        {"slot of no device",
         [](OXA_DEVICE_LOCATION* out) {
             const OXA_DEVICE_LOCATION slot = SlotLocation("0000:02:00.2");
             return OxaGetDeviceLocationFromPciSlot(&slot, out);
         },
         nullptr},
        {"slot 00:00.0, where no device is",
         [](OXA_DEVICE_LOCATION* out) {
             const OXA_DEVICE_LOCATION slot = SlotLocation("0000:00:00.0");
             return OxaGetDeviceLocationFromPciSlot(&slot, out);
         },
         nullptr},
        {"PCI Express slot: bus 2, function 1",
         [](OXA_DEVICE_LOCATION* out) { return OxaGetDeviceLocationFromPciExpressSlot(0x2002, out); }, "0000:02:00.1"},
        {"PCI Express slot: bus 0, device 0x1c",
         [](OXA_DEVICE_LOCATION* out) { return OxaGetDeviceLocationFromPciExpressSlot(0x1C00, out); }, "0000:00:1c.0"},
        {"PCI Express slot of no device",
         [](OXA_DEVICE_LOCATION* out) { return OxaGetDeviceLocationFromPciExpressSlot(0x0003, out); }, nullptr},
        {"header of the second port (revision 1)",
         [](OXA_DEVICE_LOCATION* out) {
             PCI_DEVICE header = {};
             header.VendorId = 0x8086;
             header.DeviceId = 0x10C9;
             header.SubsystemVendorId = 0x8086;
             header.SubsystemId = 0xA01F;
             header.RevisionId = 1;
             return OxaGetDeviceLocationFromPciDevice(&header, out);
         },
         "0000:02:00.1"},
        {"header that no device has",
         [](OXA_DEVICE_LOCATION* out) {
             PCI_DEVICE header = {};
             header.VendorId = 0x8086;
             header.DeviceId = 0x10C9;
             return OxaGetDeviceLocationFromPciDevice(&header, out);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        OXA_DEVICE_LOCATION out = untouched;
        const OXA_STATUS status = c.lookup(&out);
        if (c.found != nullptr) {
            EXPECT_EQ(status, 0u) << c.name;
            const OXA_DEVICE_LOCATION expected = SlotLocation(c.found);
            EXPECT_EQ(memcmp(&out, &expected, sizeof(out)), 0) << c.name;
        } else {
            EXPECT_EQ(status, OXA_ERROR_VALUE(0x4006)) << c.name;
            EXPECT_EQ(memcmp(&out, &untouched, sizeof(out)), 0) << c.name << ": out must stay untouched";
        }
    }
    OXA_DEVICE_LOCATION out;
    EXPECT_EQ(OxaGetDeviceLocationFromPciSlot(nullptr, &out), 1u);
    EXPECT_EQ(OxaGetDeviceLocationFromPciDevice(nullptr, &out), 1u);
    EXPECT_EQ(OxaGetDeviceLocationFromPciExpressSlot(0x2002, nullptr), 1u);
}

TEST_F(PciHostTest, LookupsOnAnEmptyBusFindNothing) {
    Start({});
    const OXA_DEVICE_LOCATION slot = SlotLocation("0000:00:00.0");
    OXA_DEVICE_LOCATION out = {};
    EXPECT_EQ(OxaGetDeviceLocationFromPciSlot(&slot, &out), OXA_ERROR_VALUE(0x4006));
}

}  // namespace
