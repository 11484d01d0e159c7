// The adapter-module registry: the built-in registrations, the switches by
// module number, the order in which modules are asked, the validity
// signature, and opens that no module claims.
#include "tests/core/adapter_host.h"

#include "access/src/oxacodes.h"

#include <cstring>

namespace {

using adaptertest::AdapterHostTest;
using adaptertest::Slot;
using adaptertest::Words;

// Calls are sent to adapter modules through a table with one row per module number, either by a
// given number or by asking the rows in turn which one claims a location. testmodule::Installed
// puts the test module into a row and restores the row when it goes out of scope. Tests steer that
// module through testmodule::settings before a call and read what reached it from
// testmodule::record afterwards. The first group calls the registry directly, while the last goes
// through a whole adapter open on a simulated host.
const OXA_STATUS kUnsupported = 0xC86A201Fu;
const OXA_STATUS kNoSignature = 0xC86A201Eu;

OXA_DEVICE_LOCATION Location(u32 bus, u32 device, u32 function) {
    const Words words = Slot(bus, device, function);
    return OxaLocationFromWords(words.w[0], words.w[1], words.w[2], words.w[3]);
}

// Rows 0 to 4 are active and have a nonzero validity code; the rows from 5 on are inactive with
// code 0. Both kinds must refuse in the same way, with the caller's buffers and handle left as
// they were.
TEST(ModuleRegistry, BuiltInRegistrations) {
    const OXA_DEVICE_LOCATION location = Location(1, 0, 0);
    for (u32 module = 0; module < OXA_MODULE_COUNT; module++) {
        SCOPED_TRACE(module);
        const bool family = module < 5;
        EXPECT_EQ(OxaModuleIsActive(module), family ? TRUE : FALSE);
        EXPECT_EQ(OxaModuleGetValidityCode(module), Global_DeviceValidityTable[module]);
        EXPECT_EQ(Global_DeviceValidityTable[module] != 0, family);
        // No family is built yet: no module claims a device.
        EXPECT_FALSE(OxaModuleIsSupportedDevice(&location, module));
        EXPECT_FALSE(OxaModuleIsSupportedDevice(NULL, module));
        char name[64] = "unchanged";
        u32 size = sizeof(name);
        EXPECT_EQ(OxaModuleGetDeviceBrandingString(&location, name, &size, module), kUnsupported);
        EXPECT_STREQ(name, "unchanged");
        OXA_ADAPTER_HANDLE handle = NULL;
        OXA_DEVICE record = {};
        EXPECT_EQ(OxaModuleInitializeAdapter(location.Bus, 0, 0, 0, &record, &handle, OXA_INIT_BOOT_UTILITY, module),
                  kUnsupported);
        EXPECT_EQ(handle, nullptr);
    }
    // The ten signatures are distinct where they exist.
    for (u32 a = 0; a < 5; a++) {
        // Starting at a + 1 keeps a row from being compared with itself and meets each pair once,
        // which makes ten pairs for five rows.
        for (u32 b = a + 1; b < 5; b++) {
            EXPECT_NE(Global_DeviceValidityTable[a], Global_DeviceValidityTable[b]);
        }
    }
    // The output for the module number may be NULL when the caller wants just the yes or no.
    EXPECT_FALSE(OxaDoesAnyModuleSupportDevice(&location, NULL));
    EXPECT_FALSE(OxaIsAdaptersModuleValid(&location));
    OXA_DEVICE record = {};
    EXPECT_EQ(OxaModuleGetDeviceInformation(location.Bus, 0, 0, 0, &record), kUnsupported);
}

TEST(ModuleRegistry, NumbersAboveNineGiveNothing) {
    // The test module is installed and would claim bus 5, so a FALSE below comes from the number
    // and not from the lack of a claiming module.
    testmodule::Installed module;
    const OXA_DEVICE_LOCATION location = Location(5, 0, 0);
    // 10 is the first number past the table. The two large values would be negative as signed
    // numbers and so would slip past a check of the upper limit alone.
    for (u32 number : {10u, 11u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(OxaModuleGetValidityCode(number), 0u);
        EXPECT_EQ(OxaModuleIsActive(number), FALSE);
        EXPECT_EQ(OxaModuleIsSupportedDevice(&location, number), FALSE);
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(OxaModuleInitializeAdapter(0x5, 0, 0, 0, NULL, &handle, 0, number), kUnsupported);
        char name[32];
        u32 size = sizeof(name);
        EXPECT_EQ(OxaModuleGetDeviceBrandingString(&location, name, &size, number), kUnsupported);
    }
    EXPECT_EQ(testmodule::record.initCalls, 0u);
    // Replacing a row is bounded in the same way: 1 reports the refusal, where a successful call
    // returns 0.
    EXPECT_EQ(_OxaSetModuleEntry(10, &testmodule::entry, NULL), 1u);
}

TEST(ModuleRegistry, TheFirstClaimingModuleAnswers) {
    // The higher number is installed first, so the answer 6 shows that rows are asked in order of
    // their number and not of their installation.
    testmodule::Installed later(8);
    testmodule::Installed first(6);
    const OXA_DEVICE_LOCATION claimed = Location(5, 0, 0);
    const OXA_DEVICE_LOCATION other = Location(7, 0, 0);
    u32 module = 99;
    EXPECT_TRUE(OxaDoesAnyModuleSupportDevice(&claimed, &module));
    EXPECT_EQ(module, 6u);
    // 99 is no module number; finding it again shows that an unsuccessful search leaves the output
    // alone.
    module = 99;
    EXPECT_FALSE(OxaDoesAnyModuleSupportDevice(&other, &module));
    EXPECT_EQ(module, 99u);

    OXA_DEVICE record = {};
    EXPECT_EQ(OxaModuleGetDeviceInformation(OxaLocationWords(&claimed).Word[0], 0, 0, 0, &record), 0u);
    EXPECT_EQ(record.DeviceId, 0x7E57u);
    EXPECT_EQ(OxaModuleGetDeviceInformation(OxaLocationWords(&other).Word[0], 0, 0, 0, &record), kUnsupported);

    // Every module is asked for virtual devices; none touches the list.
    OXA_DEVICE_LOCATION list[2];
    // The list is filled with a pattern, so a module writing to its start would show in the byte
    // checked below.
    memset(list, 0x5A, sizeof(list));
    u32 count = 2;
    EXPECT_EQ(OxaModuleScanForVirtualDevices(list, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(reinterpret_cast<const u8*>(list)[0], 0x5Au);
}

// Claiming a device and naming it do not depend on the validity code, but opening it does. The
// refusal has its own status, different from that of an unclaimed device, and comes before the
// module's initialisation is called.
TEST(ModuleRegistry, AModuleWithoutItsSignatureCanClaimAndNameButNotOpen) {
    testmodule::Installed module;
    testmodule::settings.validity = 0x12345678;
    const OXA_DEVICE_LOCATION location = Location(5, 0, 0);
    EXPECT_TRUE(OxaModuleIsSupportedDevice(&location, 5));
    EXPECT_TRUE(OxaDoesAnyModuleSupportDevice(&location, NULL));
    EXPECT_FALSE(OxaIsAdaptersModuleValid(&location));
    char name[32] = {};
    u32 size = sizeof(name);
    EXPECT_EQ(OxaModuleGetDeviceBrandingString(&location, name, &size, 5), 0u);
    EXPECT_STREQ(name, "Test Adapter");
    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(OxaModuleInitializeAdapter(OxaLocationWords(&location).Word[0], 0, 0, 0, NULL, &handle, 0, 5),
              kNoSignature);
    EXPECT_EQ(testmodule::record.initCalls, 0u);

    // Nothing but this setting has changed, so the refusals above depended on the wrong code
    // alone.
    testmodule::settings.validity = 0;
    EXPECT_TRUE(OxaIsAdaptersModuleValid(&location));
}

TEST(ModuleRegistry, ReplacedRowsComeBack) {
    OXA_MODULE_ENTRY previous = {};
    {
        // The inner scope ends the installation, and the checks after it look at the row that was
        // put back.
        testmodule::Installed module(2);
        EXPECT_EQ(Global_ModuleEntryTable[2].IsSupportedDevice, testmodule::Claims);
    }
    EXPECT_EQ(Global_ModuleEntryTable[2].IsSupportedDevice, OxaIsSupportedDeviceModule2);
    EXPECT_EQ(_OxaSetModuleEntry(2, &testmodule::entry, &previous), 0u);
    EXPECT_EQ(previous.GetValidityCode, OxaGetValidityCodeModule2);
    // NULL as the new entry restores the built-in row, so the saved copy in previous is not needed
    // for that.
    EXPECT_EQ(_OxaSetModuleEntry(2, NULL, NULL), 0u);
    EXPECT_EQ(Global_ModuleEntryTable[2].GetValidityCode, OxaGetValidityCodeModule2);
}

// ---- Opening devices nobody claims ----

class UnclaimedOpen : public AdapterHostTest {};

// The handle must come back NULL and no request may reach the driver, whichever flags, device
// record or kind of function the open was given.
TEST_F(UnclaimedOpen, EveryOpenAnswers201F) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    testmodule::settings.bus = 0xEE;  // the test module claims nothing either
    OXA_DEVICE record = {};
    // The information is passed as an untyped pointer. This record carries a marker, while the
    // plain PCI header below has just its two IDs filled in.
    record.Marker = OXA_DEVICE_MARKER;
    PCI_DEVICE header = {};
    header.VendorId = 0x8086;
    header.DeviceId = 0x105E;
    // Every function of the host and one that is not there, under the
    // inventory tool's flags; then the other flags and record forms.
    struct Case {
        Words place;
        u32 flags;
        const void* info;
    };
    const Case cases[] = {
        {Slot(5, 0, 0), OXA_INIT_DIAGNOSTICS, NULL},
        {Slot(5, 0, 1), OXA_INIT_DIAGNOSTICS, NULL},
        {Slot(5, 1, 0), OXA_INIT_DIAGNOSTICS, NULL},
        {Slot(6, 0, 0), OXA_INIT_DIAGNOSTICS, NULL},
        {Slot(0x42, 3, 2), OXA_INIT_DIAGNOSTICS, NULL},
        {Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, NULL},
        {Slot(5, 0, 0), 0x10000000, NULL},
        {Slot(5, 0, 0), 0, NULL},
        {Slot(5, 0, 0), OXA_INIT_DIAGNOSTICS, &record},
        {Slot(5, 0, 1), OXA_INIT_DIAGNOSTICS, &header},
        {adaptertest::VirtualFunction(3), OXA_INIT_DIAGNOSTICS, NULL},
    };
    for (const Case& c : cases) {
        // The trace prints the form of the information as a number: 0 for none, 1 for the marked
        // record, 2 for the PCI header.
        SCOPED_TRACE(testing::Message() << std::hex << c.place.w[0] << " flags " << c.flags << " info "
                                        << (c.info == NULL      ? 0
                                            : c.info == &record ? 1
                                                                : 2));
        static u8 garbage;
        // A non-null start value shows that the refused open itself clears the handle.
        OXA_ADAPTER_HANDLE handle = reinterpret_cast<OXA_ADAPTER_HANDLE>(&garbage);
        EXPECT_EQ(Open(c.place, c.flags, &handle, c.info), kUnsupported);
        EXPECT_EQ(handle, nullptr);
    }
    // Checked once after all eleven opens, so an entry kept by any one of them would show here.
    for (OXA_ADAPTER_HANDLE entry : Global_OxaAdapters) {
        EXPECT_EQ(entry, nullptr);
    }
    EXPECT_EQ(testmodule::record.initCalls, 0u);
    // Nothing of the operating-system side was touched.
    EXPECT_EQ(adaptertest::Join(adaptertest::OsEvents(host_)), "");
    EXPECT_TRUE(oxatest::TraceLines(host_, "socket").empty());
    // Without a place for the handle the call answers 1 and not the status for an unclaimed
    // device.
    EXPECT_EQ(OxaInitializeAdapter(0, 0, 0, 0, NULL, NULL, 0), 1u);
}

// Here the module does claim the device, so the open gets further than in the test above and fails
// on the validity code. The table must be empty again afterwards, and the module's initialisation
// must not have run.
TEST_F(UnclaimedOpen, AModuleWithoutItsSignatureGivesTheAdapterBack) {
    Start();
    ADAPTER_REQUIRE_DRIVER_MODELS();
    testmodule::settings.validity = 0x12345678;
    OXA_ADAPTER_HANDLE handle = NULL;
    EXPECT_EQ(Open(Slot(5, 0, 0), OXA_INIT_BOOT_UTILITY, &handle), kNoSignature);
    EXPECT_EQ(handle, nullptr);
    for (OXA_ADAPTER_HANDLE entry : Global_OxaAdapters) {
        EXPECT_EQ(entry, nullptr);
    }
    EXPECT_EQ(testmodule::record.initCalls, 0u);
}

}  // namespace
