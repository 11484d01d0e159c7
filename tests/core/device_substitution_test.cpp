// Device locations and the device-identifier substitution table, which
// need no host: what the table records and what it does to a record or a
// header handed to it.
#include "access/src/devicegen_i.h"
#include "access/src/oxacodes.h"
#include "tests/support/core.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using oxatest::SlotLocation;

TEST(DeviceLocations, FormsAndComparisons) {
    OXA_DEVICE_LOCATION physical = SlotLocation("0001:02:03.4");
    OXA_DEVICE_LOCATION marked = physical;
    marked.Marker = OXA_DEVICE_MARKER;
    EXPECT_FALSE(OxaIsDeviceLocationAOxaDeviceLocation(&physical));
    EXPECT_TRUE(OxaIsDeviceLocationAOxaDeviceLocation(&marked));
    EXPECT_FALSE(OxaIsDeviceLocationAOxaDeviceLocation(nullptr));
    EXPECT_FALSE(OxaIsDeviceAOxaDevice(nullptr));

    OXA_DEVICE_LOCATION byte2 = physical;
    byte2.Reserved = 0x77;
    byte2.ParentWord = 0x1234;  // words 2 and 3 are not compared
    const _OXA_LOCATION_WORDS a = OxaLocationWords(&physical);
    const _OXA_LOCATION_WORDS b = OxaLocationWords(&byte2);
    const _OXA_LOCATION_WORDS m = OxaLocationWords(&marked);
    EXPECT_TRUE(OxaDoDeviceLocationsMatch(a.Word, b.Word));
    EXPECT_FALSE(OxaDoDeviceLocationsMatch(a.Word, m.Word));
    EXPECT_FALSE(OxaDoDeviceLocationsMatch(a.Word, nullptr));
    // Bus in byte 0, device in bits 0-4 and function in bits 5-7 of byte 1, segment in byte 3.
    EXPECT_EQ(a.Word[0], 0x01008302u);
}

// The substitution table alone: what it records and what it does to a
// record or a header handed to it.
class Substitution : public ::testing::Test {
protected:
    void SetUp() override { _OxaClearSubstitutionTable(); }
};

TEST_F(Substitution, AppliesToRecordsAndHeadersAsTheirFormWants) {
    const OXA_DEVICE_LOCATION location = SlotLocation("0000:07:00.0");
    struct Case {
        const char* name;
        bool record;
        u16 vendor;
        u16 expectedVendor;
    } cases[] = {
        {"record of another vendor", true, 0x1234, OXA_KAVEX_VENDOR_ID},
        {"record of the vendor left alone", true, OXA_SECOND_VENDOR_ID, OXA_SECOND_VENDOR_ID},
        {"header of the vendor left alone", false, OXA_SECOND_VENDOR_ID, OXA_KAVEX_VENDOR_ID},
        {"header of another vendor", false, 0x1234, OXA_KAVEX_VENDOR_ID},
    };
    for (const Case& c : cases) {
        if (c.record) {
            OXA_DEVICE record = {};
            record.Marker = OXA_DEVICE_MARKER;
            record.VendorId = c.vendor;
            record.DeviceId = 0x1111;
            ASSERT_EQ(OxaSubstituteDeviceId(&location, 0x10D3, &record), 0u) << c.name;
            EXPECT_EQ(record.VendorId, c.expectedVendor) << c.name;
            EXPECT_EQ(record.DeviceId, 0x10D3) << c.name;
        } else {
            PCI_DEVICE header = {};
            header.VendorId = c.vendor;
            header.DeviceId = 0x1111;
            ASSERT_EQ(OxaSubstituteDeviceId(&location, 0x10D3, &header), 0u) << c.name;
            EXPECT_EQ(header.VendorId, c.expectedVendor) << c.name;
            EXPECT_EQ(header.DeviceId, 0x10D3) << c.name;
        }
    }
}

TEST_F(Substitution, TableHolds128LocationsAndReplacesPerLocation) {
    EXPECT_EQ(OxaSubstituteDeviceId(nullptr, 0x10D3, nullptr), 1u);
    const OXA_DEVICE_LOCATION first = SlotLocation("0000:00:00.0");
    EXPECT_EQ(OxaSubstituteDeviceId(&first, 0, nullptr), 1u);
    u16 id = 0;
    EXPECT_EQ(OxaGetSubstitutedDeviceId(&first, &id), OXA_ERROR_VALUE(0x4006));
    EXPECT_EQ(OxaGetSubstitutedDeviceId(&first, nullptr), 1u);

    for (u32 i = 0; i < OXA_SUBST_DEVICE_TABLE_SIZE; i++) {
        const OXA_DEVICE_LOCATION location = OxaLocationFromWords(OxaMakeLocationWord(0, i, 0, 0), 0, 0, 0);
        ASSERT_EQ(OxaSubstituteDeviceId(&location, static_cast<u16>(0x1000 + i), nullptr), 0u) << i;
    }
    const OXA_DEVICE_LOCATION extra = SlotLocation("0001:00:00.0");
    EXPECT_EQ(OxaSubstituteDeviceId(&extra, 0x2000, nullptr), OXA_ERROR_VALUE(0x0002));
    EXPECT_EQ(OxaGetSubstitutedDeviceId(&extra, &id), OXA_ERROR_VALUE(0x4006));

    // A full table still takes a new identifier for a location it holds;
    // byte 2 of the location plays no part.
    OXA_DEVICE_LOCATION again = OxaLocationFromWords(OxaMakeLocationWord(0, 5, 0, 0), 0, 0, 0);
    again.Reserved = 0x33;
    EXPECT_EQ(OxaSubstituteDeviceId(&again, 0x3000, nullptr), 0u);
    const OXA_DEVICE_LOCATION plain = OxaLocationFromWords(OxaMakeLocationWord(0, 5, 0, 0), 0, 0, 0);
    ASSERT_EQ(OxaGetSubstitutedDeviceId(&plain, &id), 0u);
    EXPECT_EQ(id, 0x3000);
    ASSERT_EQ(OxaGetSubstitutedDeviceId(&first, &id), 0u);
    EXPECT_EQ(id, 0x1000);

    _OxaClearSubstitutionTable();
    EXPECT_EQ(OxaGetSubstitutedDeviceId(&first, &id), OXA_ERROR_VALUE(0x4006));
}

}  // namespace
