// What the adapter structure holds, as its accessors hand it out, and the
// device functions that need no handle: module support, the command
// register set-up and the identifiers laid over a configuration image.
#include "tests/core/adapter_testmodule.h"
#include "tests/core/api_fixture.h"

#include <memory>
#include <string>

using apitest::ApiTest;
using apitest::kHardwareFailure;
using apitest::kInvalidHandle;

namespace {

const OXA_STATUS kInUse = 0xC86A201Au;

u32 Global_SizeCalls = 0;
OXA_STATUS FillEepromInfo(OXA_ADAPTER_HANDLE adapter, u32* words) {
    Global_SizeCalls++;
    adapter->EepromInfo.Size = 512;
    *words = 512;
    return 0;
}
OXA_STATUS PhyId(OXA_ADAPTER_HANDLE, u32* id) {
    *id = 0x01410CC2;
    return 0;
}
OXA_STATUS NoPhyId(OXA_ADAPTER_HANDLE, u32*) {
    return kHardwareFailure;
}
u32 Global_Checksums = 0;
OXA_STATUS Checksum(OXA_ADAPTER_HANDLE) {
    Global_Checksums++;
    return 0;
}
OXA_STATUS FailingCrcs(OXA_ADAPTER_HANDLE, u16*, u32, u8) {
    return kHardwareFailure;
}

class AccessorTest : public ApiTest {};

TEST_F(AccessorTest, TheStructuresFieldsForOpenHandlesOnly) {
    adapter_->MacType = 0x30002;
    int privateBlock = 0;
    adapter_->ModulePrivate = &privateBlock;
    adapter_->Location = oxatest::SlotLocation("0000:05:02.1");
    adapter_->VendorInfo = {0x8086, 0x10D3, 0x8086, 0xA01F, 3};
    adapter_->TxResourceMethod = 1;
    adapter_->RxResourceMethod = 2;
    adapter_->InitFlags = OXA_INIT_BOOT_UTILITY;

    EXPECT_EQ(OxaGetMacType(adapter_), 0x30002u);
    EXPECT_EQ(OxaGetAdapterInterface(adapter_), &privateBlock);
    OXA_DEVICE_LOCATION location;
    EXPECT_EQ(OxaGetAdapterLocation(adapter_, &location), 0u);
    EXPECT_EQ(memcmp(&location, &adapter_->Location, sizeof(location)), 0);
    OXA_ADAPTER_VENDOR_INFO info;
    EXPECT_EQ(OxaGetVendorInformation(adapter_, &info), 0u);
    EXPECT_EQ(info.SubsystemId, 0xA01Fu);
    EXPECT_EQ(info.RevisionId, 3u);
    EXPECT_EQ(OxaGetCurrentResourceMethod(adapter_, 1), 1u);
    EXPECT_EQ(OxaGetCurrentResourceMethod(adapter_, 0), 2u);
    u32 flags = 0;
    EXPECT_EQ(OxaGetOxaInitFlags(adapter_, &flags), 0u);
    EXPECT_EQ(flags, OXA_INIT_BOOT_UTILITY);

    // The EEPROM record is filled by the module the first time.
    adapter_->Functions.GetEepromSize = FillEepromInfo;
    EXPECT_EQ(OxaGetEepromInfo(adapter_), &adapter_->EepromInfo);
    EXPECT_EQ(OxaGetEepromInfo(adapter_)->Size, 512u);
    EXPECT_EQ(Global_SizeCalls, 1u);

    u16 vendor = 0;
    adapter_->Functions.GetPhyId = PhyId;
    EXPECT_EQ(OxaGetPhyVendor(adapter_, &vendor), 0u);
    EXPECT_EQ(vendor, 0x0141u);
    adapter_->Functions.GetPhyId = NoPhyId;
    EXPECT_EQ(OxaGetPhyVendor(adapter_, &vendor), 0u);
    EXPECT_EQ(vendor, 0u);
    EXPECT_EQ(OxaGetPhyVendor(adapter_, NULL), 1u);

    // The checksum is rewritten whatever the manageability CRCs answer.
    adapter_->Functions.UpdateEepromChecksum = Checksum;
    adapter_->Functions.EvaluateManageabilityCrcs = FailingCrcs;
    EXPECT_EQ(OxaUpdateEepromChecksumAndCrc(adapter_), 0u);
    EXPECT_EQ(Global_Checksums, 1u);

    *stranger_ = *adapter_;
    EXPECT_EQ(OxaGetMacType(stranger_), 0u);
    EXPECT_EQ(OxaGetAdapterInterface(stranger_), nullptr);
    EXPECT_EQ(OxaGetAdapterLocation(stranger_, &location), kInvalidHandle);
    EXPECT_EQ(OxaGetAdapterLocation(adapter_, NULL), 1u);
    EXPECT_EQ(OxaGetVendorInformation(stranger_, &info), kInvalidHandle);
    EXPECT_EQ(OxaGetEepromInfo(stranger_), nullptr);
    EXPECT_EQ(OxaGetCurrentResourceMethod(stranger_, 1), 0u);
    EXPECT_EQ(OxaGetOxaInitFlags(stranger_, &flags), 1u);
    EXPECT_EQ(OxaGetPhyVendor(stranger_, &vendor), 1u);
    EXPECT_FALSE(OxaHasInterruptOccurred(stranger_));
    EXPECT_EQ(OxaInitializeInterrupts(stranger_), 1u);
    EXPECT_EQ(OxaUninitializeInterrupts(stranger_), 1u);
}

TEST_F(AccessorTest, ClearingTheInUseMark) {
    simhost::HostSpec setup;
    simhost::DeviceSpec device;
    device.slot = "0000:05:00.0";
    device.inUse = true;
    setup.devices = {device};
    Start(setup, true);
    adapter_->Location = oxatest::SlotLocation("0000:05:00.0");
    EXPECT_EQ(State().marks.size(), 1u);
    EXPECT_EQ(OxaMarkAdapterNotInUse(adapter_), 0u);
    EXPECT_TRUE(State().marks.empty());
    EXPECT_EQ(OxaMarkAdapterNotInUse(adapter_), kInUse);  // no mark to clear
    EXPECT_EQ(OxaMarkAdapterNotInUse(stranger_), kInvalidHandle);
}

TEST_F(AccessorTest, ModuleSupportWithoutAHandle) {
    simhost::HostSpec setup;
    simhost::DeviceSpec device;
    device.slot = "0000:05:00.0";
    device.vendor = 0x1234;  // no family of the built modules
    device.device = 0x5678;
    setup.devices = {device};
    Start(setup, true);
    // The test module claims bus 5 from registry row 5.
    testmodule::Installed module;
    const OXA_DEVICE_LOCATION claimed = oxatest::SlotLocation("0000:05:00.0");
    const OXA_DEVICE_LOCATION nobodys = oxatest::SlotLocation("0000:06:00.0");
    EXPECT_TRUE(OxaIsSupportedDeviceLocation(&claimed));
    EXPECT_FALSE(OxaIsSupportedDeviceLocation(&nobodys));
    EXPECT_FALSE(OxaIsSupportedDeviceLocation(NULL));
    EXPECT_EQ(OxaGetDeviceFamily(&claimed), 5);
    EXPECT_EQ(OxaGetDeviceFamily(&nobodys), -1);
    EXPECT_EQ(OxaGetDeviceFamily(NULL), -1);

    PCI_DEVICE header;
    memset(&header, 0, sizeof(header));
    ASSERT_EQ(OxaGetPciDeviceInformation(OxaLocationWords(&claimed).Word[0], 0, 0, 0, &header, 64), 0u);
    EXPECT_TRUE(OxaIsSupportedDevice(&header));
    EXPECT_FALSE(OxaIsSupportedDevice(NULL));
}

TEST_F(AccessorTest, CommandRegisterIsWrittenOnlyWhenItChanges) {
    simhost::HostSpec setup;
    simhost::DeviceSpec device;
    device.slot = "0000:05:00.0";
    device.command = 0x0000;
    simhost::DeviceSpec broken = device;
    broken.slot = "0000:05:01.0";
    broken.failConfigDword = 1;
    setup.devices = {device, broken};
    Start(setup, true);
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:05:00.0");
    auto writes = [&] { return oxatest::TraceLines(host_, "ioctl 0x802/6 ").size(); };

    OxaEnableDebugPrint(OXA_DEBUG_BUS_SCAN);
    EXPECT_EQ(OxaSetUpCommandRegister(&location, 0), 0u);
    EXPECT_EQ(State().devices[0].command, 0x0006u);  // memory space and bus mastering
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(OxaSetUpCommandRegister(&location, 0), 0u);
    EXPECT_EQ(writes(), 1u);  // nothing to change
    EXPECT_EQ(OxaSetUpCommandRegister(&location, 1), 0u);
    EXPECT_EQ(State().devices[0].command, 0x0007u);
    EXPECT_EQ(DriverLog(), "Updating PCI command register to 0006.\nUpdating PCI command register to 0007.\n");

    // A command register that cannot be read is left alone.
    const OXA_DEVICE_LOCATION unreadable = oxatest::SlotLocation("0000:05:01.0");
    EXPECT_EQ(OxaSetUpCommandRegister(&unreadable, 1), 0x88u);
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(OxaSetUpCommandRegister(NULL, 1), 1u);
}

TEST(DeviceImages, IdentifiersLaidOverAConfigurationImage) {
    PCI_DEVICE image;
    memset(&image, 0, sizeof(image));
    image.VendorId = 0x8086;
    image.DeviceId = 0x105E;
    image.SubsystemId = 0x115E;
    image.RevisionId = 6;
    const OXA_ADAPTER_VENDOR_INFO keep = {0xFFFF, 0x10D3, 0xFFFF, 0xFFFF, 0xFF};
    EXPECT_EQ(OxaModifyPciDeviceStructure(&image, &keep), 0u);
    EXPECT_EQ(image.VendorId, 0x8086u);
    EXPECT_EQ(image.DeviceId, 0x10D3u);
    EXPECT_EQ(image.SubsystemId, 0x115Eu);
    EXPECT_EQ(image.RevisionId, 6u);
    const OXA_ADAPTER_VENDOR_INFO all = {0x1678, 0x2459, 0x1028, 0x0001, 0x10};
    EXPECT_EQ(OxaModifyPciDeviceStructure(&image, &all), 0u);
    EXPECT_EQ(image.SubsystemVendorId, 0x1028u);
    EXPECT_EQ(image.RevisionId, 0x10u);
    EXPECT_TRUE(OxaIsEmbeddedDevice(&image));
    image.DeviceId = 0x245C;
    EXPECT_FALSE(OxaIsEmbeddedDevice(&image));
    EXPECT_FALSE(OxaIsEmbeddedDevice(NULL));
    EXPECT_EQ(OxaModifyPciDeviceStructure(NULL, &all), 1u);
    EXPECT_EQ(OxaModifyPciDeviceStructure(&image, NULL), 1u);
}

}  // namespace
