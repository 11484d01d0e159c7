// Adapter names from name tables (specific rows before wildcard rows, the
// default row, exact-size buffers, the module that claims the device, the
// OEM dual-port name) and flash-chip names with their statuses.
#include "access/src/oxacodes.h"
#include "access/src/oxamodules.h"
#include "access/src/strings.h"
#include "tests/core/flash_board.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using flashboard::BoardTest;

const OXA_BRANDING_ENTRY kTable[] = {
    {0x8086, 0x1000, 0x8086, 0x0001, 0xFF, "Exact subsystem"},
    {0x8086, 0x1000, 0x8086, 0xFFFF, 0x02, "Revision two of any subsystem"},
    {0x8086, 0x1000, 0xFFFF, 0xFFFF, 0xFF, "Any subsystem"},
    {0x8086, 0x2000, 0xFFFF, 0xFFFF, 0xFF, NULL},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Default row"},
};
const u32 kRows = sizeof(kTable) / sizeof(kTable[0]);

TEST(Names, TheFirstMatchingRowWinsAndTheLastRowIsTheDefault) {
    const struct {
        OXA_ADAPTER_VENDOR_INFO key;
        const char* name;
    } cases[] = {
        {{0x8086, 0x1000, 0x8086, 0x0001, 0x02}, "Exact subsystem"},
        {{0x8086, 0x1000, 0x8086, 0x0002, 0x02}, "Revision two of any subsystem"},
        {{0x8086, 0x1000, 0x1028, 0x0001, 0x02}, "Any subsystem"},
        {{0x8086, 0x1000, 0x8086, 0x0002, 0x03}, "Any subsystem"},
        {{0x8086, 0x2000, 0x8086, 0x0001, 0x00}, "Default row"},  // a match without a name
        {{0x8086, 0x3000, 0x8086, 0x0001, 0x00}, "Default row"},
    };
    for (const auto& c : cases) {
        u32 length = 99;
        const char* name = _OxaLookupBrandingString(&c.key, &length, kTable, kRows);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(length, strlen(c.name));
    }
    const OXA_BRANDING_ENTRY noDefault[] = {{0x8086, 0x1000, 0xFFFF, 0xFFFF, 0xFF, "Only"},
                                            {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, NULL}};
    const OXA_ADAPTER_VENDOR_INFO other = {0x8086, 0x4000, 0, 0, 0};
    u32 length = 99;
    EXPECT_EQ(_OxaLookupBrandingString(&other, &length, noDefault, 2), nullptr);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(_OxaLookupBrandingString(&other, &length, kTable, 0), nullptr);
    EXPECT_STREQ(Global_GenericAdapterLookupTable[OXA_GENERIC_ADAPTER_LOOKUP_ROWS - 1].Name, "Unknown Device");
}

// A module in the registry's last row that claims bus 0x07 and names its
// devices from a table of its own.
const OXA_BRANDING_ENTRY kModuleTable[] = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Test Module Server Adapter"}};
BOOLEAN TestActive(void) {
    return TRUE;
}
u32 TestValidity(void) {
    return 0;
}
BOOLEAN TestClaims(const OXA_DEVICE_LOCATION* location) {
    return location != NULL && location->Bus == 0x07;
}
OXA_STATUS TestInit(u32, u32, u32, u32, OXA_DEVICE*, OXA_ADAPTER_HANDLE*, u32) {
    return OXA_STATUS_MODULE_UNSUPPORTED();
}
OXA_STATUS TestBranding(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    return _OxaGetDeviceBrandingStringFromModuleTable(location, name, size, kModuleTable, 1);
}
OXA_STATUS TestInformation(u32, u32, u32, u32, OXA_DEVICE*) {
    return OXA_SUCCESS;
}
OXA_STATUS TestScan(OXA_DEVICE_LOCATION*, u32*) {
    return OXA_SUCCESS;
}

class NamesTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        const OXA_MODULE_ENTRY entry = {TestActive,   TestValidity,    TestClaims, TestInit,
                                        TestBranding, TestInformation, TestScan};
        ASSERT_EQ(_OxaSetModuleEntry(9, &entry, &previous_), 0u);
    }
    void TearDown() override {
        _OxaSetModuleEntry(9, &previous_, NULL);
        BoardTest::TearDown();
    }
    static OXA_DEVICE_LOCATION Location(u8 bus) {
        OXA_DEVICE_LOCATION location;
        memset(&location, 0, sizeof(location));
        location.Bus = bus;
        return location;
    }
    OXA_MODULE_ENTRY previous_;
};

TEST_F(NamesTest, BuffersOfExactlyTheNameLengthAreTooSmall) {
    const OXA_DEVICE_LOCATION claimed = Location(0x07);
    const std::string name = "Test Module Server Adapter";
    const u32 length = static_cast<u32>(name.size());
    char buffer[64];
    memset(buffer, 'x', sizeof(buffer));
    u32 size = length;
    EXPECT_EQ(OxaGetDeviceBrandingString(&claimed, buffer, &size), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(size, length);
    EXPECT_EQ(std::string(buffer), name.substr(0, length - 1)) << "cut, and ended with a NUL";
    size = length + 1;
    EXPECT_EQ(OxaGetDeviceBrandingString(&claimed, buffer, &size), 0u);
    EXPECT_EQ(size, length);
    EXPECT_EQ(std::string(buffer), name);
    // A device no module claims gets the generic table's name.
    const OXA_DEVICE_LOCATION nobody = Location(0x08);
    size = sizeof(buffer);
    EXPECT_EQ(OxaGetDeviceBrandingString(&nobody, buffer, &size), 0u);
    EXPECT_NE(std::string(buffer), name);
    EXPECT_EQ(size, strlen(buffer));
    EXPECT_EQ(OxaGetDeviceBrandingString(&nobody, NULL, &size), 1u);
    EXPECT_EQ(OxaGetPciDeviceBrandingString(NULL, buffer, &size), 1u);
}

TEST_F(NamesTest, TheOemDualPortAdapterIsNamedByItsEepromWord) {
    OXA_ADAPTER_STRUCTURE& a = *adapter();
    a.Location = Location(0x07);
    a.VendorInfo = {OXA_KAVEX_VENDOR_ID, 0x107B, OXA_HARBO_VENDOR_ID, 0x018A, 0};
    simhost::chips::EepromArray& eeprom = board().AttachEeprom(64);
    const std::string table = "Test Module Server Adapter";
    const struct {
        const char* what;
        u32 flags;
        u16 word3;
        bool eepromReadable;
        bool dualPortName;
    } cases[] = {
        {"bit 11 clear", OXA_INIT_NVM_SETUP, 0x0000, true, true},
        {"bit 11 set", OXA_INIT_NVM_SETUP, 0x0800, true, false},
        {"not opened for NVM set-up", 0, 0x0000, true, false},
        {"EEPROM read fails", OXA_INIT_NVM_SETUP, 0x0000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        a.InitFlags = c.flags;
        eeprom.Image().SetByte(6, static_cast<u8>(c.word3));
        eeprom.Image().SetByte(7, static_cast<u8>(c.word3 >> 8));
        a.EepromInfo.Size = c.eepromReadable ? 64 : 0;
        char buffer[64];
        u32 size = sizeof(buffer);
        ASSERT_EQ(OxaGetAdapterBrandingString(adapter(), buffer, &size), 0u);
        EXPECT_EQ(size, table.size()) << "the size stays the table name's";
        if (c.dualPortName) {
            EXPECT_NE(std::string(buffer), table);
            EXPECT_NE(std::string(buffer).find("Dual Port"), std::string::npos);
        } else {
            EXPECT_EQ(std::string(buffer), table);
        }
    }
    // The override stays within the caller's buffer.
    a.InitFlags = OXA_INIT_NVM_SETUP;
    a.EepromInfo.Size = 64;
    eeprom.Image().SetByte(7, 0);
    char small[30];
    memset(small, 'x', sizeof(small));
    u32 size = sizeof(small);
    ASSERT_EQ(OxaGetAdapterBrandingString(adapter(), small, &size), 0u);
    EXPECT_EQ(strlen(small), sizeof(small) - 1);
    char buffer[8];
    EXPECT_EQ(OxaGetAdapterBrandingString(NULL, buffer, &size), 1u);
    EXPECT_EQ(OxaGetAdapterBrandingString(reinterpret_cast<OXA_ADAPTER_HANDLE>(buffer), buffer, &size), 1u);
}

TEST(Names, FlashChipIdentifiersToNamesAndStatuses) {
    const struct {
        u16 id;
        const char* name;
        OXA_STATUS (*status)();
    } cases[] = {
        {0x1F45, "Atmel 26DF081", [] { return OXA_SUCCESS; }},  // the chip table before the lookup table
        {0x2086, "Protected Numonyx Flash", [] { return OXA_SUCCESS; }},
        {0xBFD5, "SST 39VF010", [] { return OXA_SUCCESS; }},
        {0x89BD, "Kavex zsb", [] { return OXA_SUCCESS; }},
        {OXA_KAVEX_VENDOR_ID, "Protected Vrb Flash", [] { return OXA_SUCCESS; }},
        {0xA086, "Kavex Vrb Based Flash", [] { return OXA_SUCCESS; }},
        {0x0000, NULL, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }},
        {0x9090, NULL, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }},
        {0x9292, NULL, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }},
        {0xE700, NULL, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }},
        {0x1234, NULL, [] { return OXA_STATUS_FLASH_ID_UNKNOWN(); }},
    };
    for (const auto& c : cases) {
        const char* name = "stale";
        EXPECT_EQ(_OxaLookupFlashChipIdAndStatus(c.id, &name), c.status()) << std::hex << c.id;
        if (c.name != NULL) {
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
    EXPECT_EQ(_OxaLookupFlashChipIdAndStatus(0x1F45, NULL), 0u);
    EXPECT_LT(OXA_STATUS_FLASH_ID_UNKNOWN(), 0x40000000u) << "informational, not an error";
    EXPECT_STREQ(OxaGetStatusCodeDescription(OXA_STATUS_FLASH_ID_UNKNOWN()), "Flash ID is unknown");
}

OXA_STATUS ModuleChipName(OXA_ADAPTER_HANDLE, char* buffer, u32* size) {
    snprintf(buffer, *size, "%s", "Module Chip");
    return 0x1234;
}
OXA_STATUS NotImplementedChipName(OXA_ADAPTER_HANDLE, char*, u32*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

TEST_F(NamesTest, FlashChipIdStringIsAlwaysTerminated) {
    OXA_FLASH_INFO& info = board().Info();
    char buffer[32];
    const struct {
        const char* what;
        u16 chipId;
        u8 serial;
        const char* chipName;
        u32 size;
        OXA_STATUS (*status)();
        const char* text;
        u32 sizeAfter;
    } cases[] = {
        {"a serial record's own name", 0x1F45, 1, "Atmel 26DF081", 32, [] { return OXA_SUCCESS; }, "Atmel 26DF081", 13},
        {"a parallel part by the tables", 0xBFD5, 0, NULL, 32, [] { return OXA_SUCCESS; }, "SST 39VF010", 11},
        {"a buffer of the name's length", 0xBFD5, 0, NULL, 11, [] { return OXA_STATUS_NOT_ENOUGH_SPACE(); },
         "SST 39VF01", 12},
        {"a serial record without a name", 0x1F45, 1, NULL, 32, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }, "No FLASH",
         32},
        {"no flash", 0x9090, 0, NULL, 32, [] { return OXA_STATUS_FLASH_NOT_EXIST(); }, "No FLASH", 32},
        {"an unknown part", 0x1234, 0, NULL, 32, [] { return OXA_STATUS_FLASH_ID_UNKNOWN(); }, "Unknown [1234]", 32},
        {"an unknown part in a small buffer", 0xABCD, 0, NULL, 8, [] { return OXA_STATUS_FLASH_ID_UNKNOWN(); },
         "Unknown", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        info.ChipId = c.chipId;
        info.Serial = c.serial;
        info.ChipName = c.chipName;
        memset(buffer, 'x', sizeof(buffer));
        u32 size = c.size;
        EXPECT_EQ(OxaGetFlashChipIdString(adapter(), buffer, &size), c.status());
        EXPECT_EQ(std::string(buffer), c.text);
        EXPECT_EQ(size, c.sizeAfter);
    }
    // Without a buffer the caller learns the size.
    info.ChipId = 0xBFD5;
    info.Serial = 0;
    u32 size = 0;
    EXPECT_EQ(OxaGetFlashChipIdString(adapter(), NULL, &size), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(size, 12u);
    // The module's own answer wins unless it is "Not Implemented".
    adapter()->Functions.GetFlashChipIdString = ModuleChipName;
    size = sizeof(buffer);
    EXPECT_EQ(OxaGetFlashChipIdString(adapter(), buffer, &size), 0x1234u);
    EXPECT_STREQ(buffer, "Module Chip");
    adapter()->Functions.GetFlashChipIdString = NotImplementedChipName;
    size = sizeof(buffer);
    EXPECT_EQ(OxaGetFlashChipIdString(adapter(), buffer, &size), 0u);
    EXPECT_STREQ(buffer, "SST 39VF010");
    EXPECT_EQ(OxaGetFlashChipIdString(reinterpret_cast<OXA_ADAPTER_HANDLE>(buffer), buffer, &size),
              OXA_STATUS_INVALID_HANDLE());
    EXPECT_EQ(OxaGetFlashChipIdString(adapter(), buffer, NULL), 1u);
}

}  // namespace
