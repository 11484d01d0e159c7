// Module 1's claim, MAC types, open and release, register access and the
// fiber board, on a simulated 10/100 port through the public adapter API.
#include "tests/sena/sena_host.h"

namespace {

using senatest::kBootUtilityFlags;
using senatest::kInventoryFlags;

TEST(SenaClaim, EveryListedDeviceOfTheMakerIsClaimedAndNoOther) {
    u32 rows = 0;
    const OXA_SENA_DEVICE_INFO* table = _OxaSenaDeviceTable(&rows);
    ASSERT_EQ(rows, 41u);
    PCI_DEVICE header;
    for (u32 i = 0; i < rows; i++) {
        memset(&header, 0, sizeof(header));
        header.VendorId = OXA_KAVEX_VENDOR_ID;
        header.DeviceId = table[i].DeviceId;
        EXPECT_TRUE(OxaIsVyr100Device(&header)) << std::hex << table[i].DeviceId;
        header.VendorId = 0x10EC;  // another maker's card with a listed identifier
        EXPECT_FALSE(OxaIsVyr100Device(&header)) << std::hex << table[i].DeviceId;
    }
    memset(&header, 0, sizeof(header));
    header.VendorId = OXA_KAVEX_VENDOR_ID;
    header.DeviceId = 0x1228;
    EXPECT_FALSE(OxaIsVyr100Device(&header));
    EXPECT_FALSE(OxaIsVyr100Device(NULL));
}

class SenaOpen : public senatest::SenaHostTest {};

TEST_F(SenaOpen, AForeignVendorsCardIsNotOpenedNorTouched) {
    Start([](simhost::DeviceSpec& d) { d.vendor = 0x10EC; });
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation(senatest::kSlot);
    EXPECT_FALSE(OxaIsSupportedDeviceModule1(&location));
    EXPECT_EQ(OxaInitializeAdapterModule1(OxaMakeLocationWord(0, 2, 0, 0), 0, 0, 0, NULL, &adapter_, kBootUtilityFlags),
              OXA_STATUS_MODULE_UNSUPPORTED());
    char name[80];
    u32 size = sizeof(name);
    EXPECT_EQ(OxaGetDeviceBrandingStringModule1(&location, name, &size), OXA_STATUS_MODULE_UNSUPPORTED());
    EXPECT_TRUE(ModelLines("").empty());
}

struct MacTypeCase {
    u16 device;
    u8 revision;
    u32 phyId;
    bool variant;
    u32 macType;
    u8 configureBytes;
};

TEST_F(SenaOpen, MacTypesByClassRevisionAndPhyVariant) {
    const MacTypeCase cases[] = {
        {0x1229, 0x05, 0, false, 0x10005, 22},
        {0x1229, 0x08, 0, false, 0x10008, 24},
        {0x1050, 0x01, 0, false, 0x10011, 24},
        {0x1229, 0x08, 0x031002A8, true, 0x1000E, 24},
        {0x1229, 0x08, 0x032002A8, true, 0x1000F, 24},
        {0x1229, 0x08, 0x033002A8, true, 0x10010, 24},
        {0x1050, 0x01, 0x00154061, true, 0x1000E, 24},
        {0x1229, 0x08, 0x032002A8, false, 0x10008, 24},  // bit 15 of register 27 clear
    };
    for (const MacTypeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " rev " << +c.revision << " phy " << c.phyId);
        Start([&](simhost::DeviceSpec& d) {
            d.device = c.device;
            d.revision = c.revision;
            d.senaPhyId = c.phyId;
            d.senaPhyVariant = c.variant;
        });
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        EXPECT_EQ(adapter_->MacType, c.macType);
        _OxaSenaSetConfigDefaults(adapter_);
        u32 map[8];
        u32 size = sizeof(map);
        ASSERT_EQ(OxaGetConfigurationByteMap(adapter_, map, &size), 0u);
        EXPECT_EQ(reinterpret_cast<u8*>(map)[0], c.configureBytes);
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(SenaOpen, TheBootUtilitysOpenMapsTheWindowsAndLeavesNothingBehind) {
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(adapter_->RegisterWindowPhysical, 0xFEAFF000u);
    EXPECT_EQ(adapter_->IoBase, 0xD000u);
    EXPECT_EQ(adapter_->MaxPacketSize, 1518u);
    EXPECT_EQ(OxaGetAdapterFamily(adapter_), 1);
    EXPECT_EQ(Sena()->EepromSize, 256u);
    EXPECT_EQ(adapter_->LinkSettings.AutoNegEnabled, 0u);
    EXPECT_EQ(adapter_->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
    EXPECT_TRUE(ModuleBlocks().empty()) << "no rings without init flag bit 31";
    EXPECT_TRUE(ModelLines("scb command").empty()) << "no command-unit traffic";
    char name[80];
    u32 size = sizeof(name);
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation(senatest::kSlot);
    ASSERT_EQ(OxaGetDeviceBrandingStringModule1(&location, name, &size), 0u);
    EXPECT_STREQ(name, "Kavex Sena 10/100 Network Adapter");
    Release();
    EXPECT_EQ(State().mappings, 0u);
    EXPECT_EQ(State().refusedAddresses, 0u) << "no access to an address that is not mapped";
}

TEST_F(SenaOpen, TheInventoryOpenBuildsTheRingsAndTheReleaseUndoesThem) {
    Start();
    const size_t blocks = State().dmaBlocks.size();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    EXPECT_EQ(adapter_->LinkSettings.AutoNegEnabled, 1u);
    u32 count = 0;
    ASSERT_EQ(OxaGetTxResourceAllocationAmount(adapter_, &count), 0u);
    EXPECT_EQ(count, 64u);
    ASSERT_EQ(OxaGetRxResourceAllocationAmount(adapter_, &count), 0u);
    EXPECT_EQ(count, 256u);
    const std::map<u32, u32> built = {{OXA_SENA_CB_BYTES, 64}, {OXA_SENA_RFD_BYTES, 256}, {OXA_SENA_DUMP_BYTES, 1}};
    EXPECT_EQ(ModuleBlocks(), built);
    EXPECT_EQ(ModelLines("scb command=0x40").size(), 1u) << "the dump address";
    simhost::ClearTrace(host_);
    Release();
    EXPECT_EQ(State().dmaBlocks.size(), blocks);
    EXPECT_EQ(State().mappings, 0u);
    EXPECT_EQ(State().refusedAddresses, 0u);
    bool phyReset = false;
    for (const std::string& line : Trace("ioctl 0x801/21 ")) {
        phyReset = phyReset || line.find("value=0x4208000") != std::string::npos;
    }
    EXPECT_TRUE(phyReset) << "the PHY reset at release";
}

TEST_F(SenaOpen, RegisterOffsetsAndThePortPath) {
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags | 2u), 0u);
    u8 byte = 0;
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaReadMacRegister8(adapter_, 31, &byte), 0u);
    EXPECT_EQ(OxaReadMacRegister8(adapter_, 32, &byte), OXA_STATUS_INVALID_MAC_REGISTER());
    EXPECT_EQ(OxaWriteMacRegister32(adapter_, 32, 0), OXA_STATUS_INVALID_MAC_REGISTER());
    EXPECT_FALSE(Trace("ioctl 0x801/1 ").empty()) << "port I/O";
    EXPECT_TRUE(Trace("ioctl 0x801/13 ").empty());
    ASSERT_EQ(OxaSetIoMode(adapter_, 2, 0), 0u);
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaReadMacRegister8(adapter_, 31, &byte), 0u);
    EXPECT_TRUE(Trace("ioctl 0x801/1 ").empty());
    EXPECT_FALSE(Trace("ioctl 0x801/13 ").empty()) << "memory";
    EXPECT_EQ(OxaGetRegisterSetIoAddress(adapter_), 0xD000u);
    u64 physical = 0;
    EXPECT_EQ(OxaGetRegisterSetAddress(adapter_, &physical), adapter_->RegisterWindow);
    EXPECT_EQ(physical, 0xFEAFF000u);
}

TEST_F(SenaOpen, FlashIdentificationAloneStillDetectsTheEepromSize) {
    Start([](simhost::DeviceSpec& d) {
        d.eepromWords = 64;
        d.eepromBytes = {senatest::Run(senatest::Image(64))};
    });
    ASSERT_EQ(Open(0x40000000), 0u);
    EXPECT_EQ(Sena()->EepromSize, 64u);
}

TEST_F(SenaOpen, TheFiberBoard) {
    Start([](simhost::DeviceSpec& d) {
        d.subsystem = 0xB0E1;
        d.subsystemVendor = 0x0E11;
    });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(OxaGetMediaType(adapter_), 1u);
    EXPECT_EQ(OxaGetPhyAddress(adapter_), 0);
    u32 speeds = 0;
    ASSERT_EQ(OxaGetLinkCapabilities(adapter_, &speeds), 0u);
    EXPECT_EQ(speeds, 8u);
    u32 id = 0;
    ASSERT_EQ(OxaGetPhyId(adapter_, &id), 0u);
    EXPECT_EQ(id, 0x02A80350u) << "the PHY answers at address 0";
}

}  // namespace
