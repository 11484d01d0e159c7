// The PCI bus scan, seen through the device count, the scan into a
// caller's list and the records of the functions it finds.
#include "pci_testhost.h"

#include <cstring>
#include <string>
#include <vector>

using oxatest::SlotLocation;
using pcitest::Function;
using pcitest::PciHostTest;

namespace {

// A bridge, a dual-port adapter whose functions 0, 1 and 3 exist, a
// single-function adapter that also answers at function 1 (which must not
// be probed), a multi-function device at the very last bus, device and
// function numbers, and a function in segment 3.
std::vector<Function> BusWithSeveralDevices() {
    std::vector<Function> functions;
    auto add = [&](const char* slot, u16 device, bool multiFunction) {
        Function f;
        f.slot = slot;
        f.device = device;
        f.multiFunction = multiFunction;
        functions.push_back(f);
        return &functions.back();
    };
    add("0000:00:00.0", 0x2E30, false)->baseClass = 0x06;
    add("0000:02:00.0", 0x10C9, true);
    add("0000:02:00.1", 0x10C9, false);
    add("0000:02:00.3", 0x10C9, false);
    add("0000:04:00.0", 0x10D3, false);
    add("0000:04:00.1", 0x10D3, false);
    add("0000:ff:1f.0", 0x2E31, true);
    add("0000:ff:1f.7", 0x2E32, false);
    add("0003:05:1f.0", 0x1502, false);
    return functions;
}

// Scan order: segment, bus, device, function.
const char* const kScanOrder[] = {"0000:00:00.0", "0000:02:00.0", "0000:02:00.1", "0000:02:00.3",
                                  "0000:04:00.0", "0000:ff:1f.0", "0000:ff:1f.7", "0003:05:1f.0"};
constexpr u32 kFound = sizeof(kScanOrder) / sizeof(kScanOrder[0]);

bool SameBytes(const OXA_DEVICE_LOCATION& a, const OXA_DEVICE_LOCATION& b) {
    return memcmp(&a, &b, sizeof(a)) == 0;
}

TEST_F(PciHostTest, CountThenScanListsEveryFunctionInScanOrder) {
    Start(BusWithSeveralDevices());
    u32 count = OxaGetDeviceCount();
    ASSERT_EQ(count, kFound);
    std::vector<OXA_DEVICE_LOCATION> list(count);
    ASSERT_EQ(OxaScanForDevices(list.data(), &count), 0u);
    ASSERT_EQ(count, kFound);
    for (u32 i = 0; i < kFound; i++) {
        EXPECT_TRUE(SameBytes(list[i], SlotLocation(kScanOrder[i]))) << i << ": " << kScanOrder[i];
    }
    // Counting alone answers "Not enough space" with the count.
    u32 counted = 0;
    EXPECT_EQ(OxaScanPciBus(nullptr, &counted), OXA_ERROR_VALUE(0x0002));
    EXPECT_EQ(counted, kFound);
    EXPECT_EQ(OxaScanForPhysicalDevices(nullptr, &counted), 0u);
    EXPECT_EQ(OxaScanForDevices(list.data(), nullptr), 1u);
}

TEST_F(PciHostTest, ScanIntoCallersListWritesBackTheNumberFound) {
    Start(BusWithSeveralDevices());
    const u32 capacities[] = {kFound + 4, kFound, 3, 1};
    for (u32 capacity : capacities) {
        // Entries the scan does not fill keep what the caller had; entries
        // it fills are whole locations, whatever was there before.
        std::vector<OXA_DEVICE_LOCATION> list(capacity);
        memset(list.data(), 0xA5, capacity * sizeof(OXA_DEVICE_LOCATION));
        u32 count = capacity;
        ASSERT_EQ(OxaScanForDevices(list.data(), &count), 0u) << capacity;
        const u32 expected = capacity < kFound ? capacity : kFound;
        EXPECT_EQ(count, expected) << capacity;
        for (u32 i = 0; i < capacity; i++) {
            if (i < expected) {
                EXPECT_TRUE(SameBytes(list[i], SlotLocation(kScanOrder[i]))) << capacity << " entry " << i;
            } else {
                const u8* bytes = reinterpret_cast<const u8*>(&list[i]);
                EXPECT_EQ(bytes[0], 0xA5) << capacity << " entry " << i;
                EXPECT_EQ(bytes[15], 0xA5) << capacity << " entry " << i;
            }
        }
    }
}

TEST_F(PciHostTest, AbsentLocationsCostOneConfigurationRead) {
    Start(BusWithSeveralDevices());
    ForgetRequests();
    EXPECT_EQ(OxaGetDeviceCount(), kFound);
    // One read per device number, the header type of each present function
    // 0 (5 of them), and functions 1-7 of the two multi-function devices.
    const u64 slots = 15ull * 256 * 32;
    EXPECT_EQ(Requests("0x802/4"), slots + 5 + 2 * 7);
}

TEST_F(PciHostTest, EmptyBusIsScannedFiveTimes) {
    Start({});
    u32 count = 7;
    std::string log =
        DebugOutput(OXA_DEBUG_BUS_SCAN, [&] { EXPECT_EQ(OxaScanPciBus(nullptr, &count), OXA_ERROR_VALUE(0x0002)); });
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Requests("0x802/4"), 5ull * 15 * 256 * 32);
    size_t lines = 0;
    for (size_t at = log.find("Reattempting scan of PCI bus - no devices were located.\n"); at != std::string::npos;
         at = log.find("Reattempting", at + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 4u) << log;
    EXPECT_EQ(OxaGetDeviceCount(), 0u);
    // A caller's list on an empty bus learns that nothing was found.
    OXA_DEVICE_LOCATION list[2];
    count = 2;
    EXPECT_EQ(OxaScanForDevices(list, &count), 0u);
    EXPECT_EQ(count, 0u);
}

// Every attempt of a list scan gets the caller's whole capacity, on both
// buses: an empty attempt must not shrink the list the next one fills.
TEST_F(PciHostTest, ListScanOfAnEmptyBusMakesFiveFullPasses) {
    Start({});
    OXA_DEVICE_LOCATION list[4];
    for (auto scan : {OxaScanPciBus, OxaScanPciExBus}) {
        u32 count = 4;
        std::string log = DebugOutput(OXA_DEBUG_BUS_SCAN, [&] { EXPECT_EQ(scan(list, &count), 0u); });
        EXPECT_EQ(count, 0u);
        size_t lines = 0;
        for (size_t at = log.find("Reattempting scan of PCI bus"); at != std::string::npos;
             at = log.find("Reattempting", at + 1)) {
            lines++;
        }
        EXPECT_EQ(lines, 4u) << log;
    }
    ForgetRequests();
    u32 count = 4;
    EXPECT_EQ(OxaScanPciBus(list, &count), 0u);
    EXPECT_EQ(Requests("0x802/4"), 5ull * 15 * 256 * 32);
}

TEST_F(PciHostTest, SubstitutedIdentifierShowsInEveryViewOfTheScannedDevice) {
    std::vector<Function> functions = BusWithSeveralDevices();
    functions[4].vendor = 0x1234;  // 0000:04:00.0, another maker's part
    functions[4].device = 0x5678;
    Start(functions);

    const OXA_DEVICE_LOCATION location = SlotLocation("0000:04:00.0");
    ASSERT_EQ(OxaSubstituteDeviceId(&location, 0x10F5, nullptr), 0u);

    const _OXA_LOCATION_WORDS w = OxaLocationWords(&location);
    PCI_DEVICE header;
    ASSERT_EQ(OxaGetPciDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &header, 16), 0u);
    const u16 headerVendor = header.VendorId, headerDevice = header.DeviceId;  // packed: copied out
    EXPECT_EQ(headerVendor, OXA_KAVEX_VENDOR_ID);
    EXPECT_EQ(headerDevice, 0x10F5);
    OXA_DEVICE record;
    ASSERT_EQ(OxaGetDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &record), 0u);
    const u16 recordVendor = record.VendorId, recordDevice = record.DeviceId;  // packed: copied out
    EXPECT_EQ(recordVendor, OXA_KAVEX_VENDOR_ID);
    EXPECT_EQ(recordDevice, 0x10F5);
    u32 extended[1024];
    ASSERT_EQ(OxaGetPciExDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], extended, 1024), 0u);
    EXPECT_EQ(extended[0], 0x10F58086u);

    // The header lookup finds the device under its new identity.
    OXA_DEVICE_LOCATION found = {};
    ASSERT_EQ(OxaGetDeviceLocationFromPciDevice(&header, &found), 0u);
    EXPECT_TRUE(SameBytes(found, location));
    // The hardware itself is unchanged.
    EXPECT_EQ(ConfigDword("0000:04:00.0", 0), 0x56781234u);
}

}  // namespace
