// Module 2's claim, open and release under both flag sets, register paths
// (memory, the indirect port window, the FIFO pages), start, stop and
// reset with the hardware initialisation, on a simulated 10-gigabit port.
#include "tests/doro/doro_host.h"

namespace {

using dorotest::kBootUtilityFlags;
using dorotest::kInventoryFlags;

// Vendor and device id must both match: each of the four ids is accepted under OXA_KAVEX_VENDOR_ID
// and refused under 0x10EC.
TEST(DoroClaim, TheFourDevicesOfTheMakerAndNoOther) {
    PCI_DEVICE header;
    for (u16 id : {0x1048, 0x109E, 0x1A48, 0x1B48}) {
        memset(&header, 0, sizeof(header));
        header.VendorId = OXA_KAVEX_VENDOR_ID;
        header.DeviceId = id;
        EXPECT_TRUE(OxaIsVyr10GbeDevice(&header)) << std::hex << id;
        header.VendorId = 0x10EC;
        EXPECT_FALSE(OxaIsVyr10GbeDevice(&header)) << std::hex << id;
    }
    header.VendorId = OXA_KAVEX_VENDOR_ID;
    header.DeviceId = 0x1049;
    EXPECT_FALSE(OxaIsVyr10GbeDevice(&header));
    EXPECT_FALSE(OxaIsVyr10GbeDevice(NULL));
    // The row count comes back through the pointer. The catch-all name is pinned to the last of 12
    // rows, so a new device goes before it and the count here changes with it.
    u32 rows = 0;
    const OXA_BRANDING_ENTRY* table = _OxaDoroAdapterLookupTable(&rows);
    ASSERT_EQ(rows, 12u);
    EXPECT_STREQ(table[rows - 1].Name, "Unknown Device");
}

class DoroOpen : public dorotest::DoroHostTest {};

// The expectations are the same for both flag sets, because the sets differ only later, in what
// OxaStartAdapter does.
TEST_F(DoroOpen, OpensAndReleasesUnderBothFlagSets) {
    for (u32 flags : {kBootUtilityFlags, kInventoryFlags}) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        Start();
        ASSERT_EQ(Open(flags), 0u);
        EXPECT_EQ(adapter_->MacType, OXA_DORO_MAC_TYPE);
        EXPECT_EQ(Hw()->mac_type, 1u);
        // An opened adapter counts as stopped and uninitialised; a start under kInventoryFlags is
        // what turns both values round.
        EXPECT_EQ(Hw()->adapter_stopped, 1u);
        EXPECT_EQ(adapter_->HardwareInitialized, 0u);
        EXPECT_EQ(adapter_->PcixMode, 1u);  // the preset's bus is PCI-X
        EXPECT_EQ(adapter_->MaxPacketSize, 4096u);
        EXPECT_EQ(adapter_->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0x80u);
        EXPECT_EQ(OxaGetAdapterFamily(adapter_), 2);
        EXPECT_EQ(OxaGetMediaType(adapter_), OXA_MEDIA_FIBER);
        u32 speeds = 0;
        EXPECT_EQ(OxaGetLinkCapabilities(adapter_, &speeds), 0u);
        EXPECT_EQ(speeds, 0x80u);
        // Opening neither resets the MAC nor allocates rings.
        EXPECT_TRUE(ModelLines("global reset").empty());
        EXPECT_EQ(Doro()->Tx.RingAddress, 0u);
        Release();
        EXPECT_TRUE(State().dmaBlocks.empty());
        oxatest::ForgetCore();
    }
}

TEST_F(DoroOpen, NoMemoryResourceFailsTheOpen) {
    // The only BAR is 0x0000D001, and bit 0 set marks a port range in PCI. With no memory window
    // to map, the open fails and hands back no adapter.
    Start([](simhost::DeviceSpec& d) { d.bars = {{{0x0000D001u, 8}, {}, {}, {}, {}, {}}}; });
    EXPECT_EQ(Open(kBootUtilityFlags), OXA_STATUS_INIT_FAILED());
    EXPECT_EQ(adapter_, nullptr);
}

TEST_F(DoroOpen, PciDword39IsRaisedOnceAndABusWithoutPcixLeavesTheFlag) {
    // Bus bit 0x2000 tells PCI-X from PCI. 0x1000 lacks it, so PcixMode has to stay 0 here.
    Start([](simhost::DeviceSpec& d) { d.doroStatusBus = 0x1000; });
    const u32 before = ConfigDword(0x39);
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    // Dword 0x39 is configuration byte 0xE4. Only bits 16 to 23 are replaced, by 0x2E; the other
    // 24 bits keep what was read before the open.
    EXPECT_EQ(ConfigDword(0x39), (before & 0xFF00FFFFu) | 0x2E0000u);
    EXPECT_EQ(adapter_->PcixMode, 0u);
    Release();
    oxatest::ForgetCore();

    Start([](simhost::DeviceSpec& d) {
        simhost::ByteRun run;
        run.address = 0xE4;
        // The bytes run from the lowest up, so this is 0x00FF0000. The field already holds 0xFF,
        // above 0x2E, and the open must not lower it.
        run.bytes = {0x00, 0x00, 0xFF, 0x00};
        d.configBytes = {run};
    });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    EXPECT_EQ(ConfigDword(0x39), 0x00FF0000u);
    Release();
}

TEST_F(DoroOpen, RegisterPathsMemoryPortAndFifo) {
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    u32 value = 0;
    // 0x1FFFC is the last dword that fits, as its bytes end at 0x1FFFF; one at 0x1FFFD would
    // already need byte 0x20000.
    EXPECT_EQ(OxaWriteMacRegister32(adapter_, 0x1FFFC, 0x12345678), 0u);
    EXPECT_EQ(OxaReadMacRegister32(adapter_, 0x1FFFC, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    // An access whose last byte lies past the 128 KB window is refused.
    for (u32 offset : {0x1FFFDu, 0x1FFFFu, 0x20000u}) {
        EXPECT_EQ(OxaReadMacRegister32(adapter_, offset, &value), OXA_STATUS_INVALID_MAC_REGISTER()) << offset;
        EXPECT_EQ(OxaWriteMacRegister32(adapter_, offset, 1), OXA_STATUS_INVALID_MAC_REGISTER()) << offset;
    }

    // The indirect window reaches the same registers.
    ASSERT_EQ(OxaSetIoMode(adapter_, 1, 0), 0u);
    EXPECT_EQ(OxaReadMacRegister32(adapter_, 0x1FFFC, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    // Written through the port window and read back at the end in memory mode, so a value crosses
    // between the paths in both directions.
    EXPECT_EQ(OxaWriteMacRegister32(adapter_, 0x0640, 0x0777), 0u);
    EXPECT_EQ(OxaReadMacRegister32(adapter_, 0x20000, &value), OXA_STATUS_INVALID_MAC_REGISTER());
    const u16 base = adapter_->IoBase;
    // A port base of 0 means there is no window: a valid offset then gives the I/O failure, not
    // the status kept for offsets out of range. The saved base goes back at once so that the rest
    // runs on the adapter as opened.
    adapter_->IoBase = 0;
    EXPECT_EQ(OxaReadMacRegister32(adapter_, 0x0640, &value), OXA_STATUS_IO_FAILURE());
    adapter_->IoBase = base;
    ASSERT_EQ(OxaSetIoMode(adapter_, 0, 0), 0u);
    EXPECT_EQ(Reg(0x0640), 0x0777u);

    // FIFO dword 0x11FFF: transmit-FIFO byte 0x7FFC through page 0x7000.
    SetReg(0x4060, 0x7000);
    // Dword 0x11FFF is byte 0x47FFC; less 0x40000 that is 0x7FFC, which is page 0x7000 plus 0xFFC
    // in the window at 0x6000.
    SetReg(0x6FFC, 0xCAFEF00D);
    // The page is moved away so that OxaReadFifo32 has to select 0x7000 itself; the register still
    // shows that page afterwards.
    SetReg(0x4060, 0);
    EXPECT_EQ(OxaReadFifo32(adapter_, 0x11FFF, &value), 0u);
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_EQ(Reg(0x4060), 0x7000u);
    // 0x12000 dwords are 0x48000 bytes, the whole FIFO size, so this index is the first one past
    // the end.
    EXPECT_EQ(OxaReadFifo32(adapter_, 0x12000, &value), 1u);
    EXPECT_EQ(OxaGetFifoSize(adapter_), 0x48000u);
    Release();
}

// The optics by device, and the bus information from STATUS.
TEST_F(DoroOpen, StartInitialisesTheHardwareOnce) {
    // The bus value decodes in steps. Bit 0x2000 gives type 2, and the speed is then the top two
    // bits plus 2: 0x7000 has 01 there, hence 3, and 0xF000 has 11, hence 5. Without that bit the
    // type is 1, and 0x0800 raises the speed from 1 to 2. Bit 0x1000 makes the width 2.
    struct {
        u16 device;
        const char* vendor;
        u32 bus;
        u32 optics;
        u32 type, speed, width;
    } cases[] = {
        {0x1A48, "KAVEX", 0x7000, 3, 2, 3, 2}, {0x1A48, "OTHER", 0xB000, 1, 2, 4, 2},
        {0x1B48, "KAVEX", 0xF000, 2, 2, 5, 2}, {0x1048, "KAVEX", 0x3000, 4, 2, 2, 2},
        {0x109E, "KAVEX", 0x0800, 0, 1, 2, 1}, {0x109E, "KAVEX", 0x0000, 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " " << c.vendor << " " << c.bus);
        Start([&](simhost::DeviceSpec& d) {
            d.device = c.device;
            d.doroOpticsVendor = c.vendor;
            d.doroStatusBus = c.bus;
            // EEPROM word 13 carries the same device id as the PCI header, so the two agree in
            // each case.
            d.eepromBytes = {oxatest::WordRun(dorotest::Image({{13, c.device}}))};
        });
        ASSERT_EQ(Open(kInventoryFlags), 0u);
        ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
        EXPECT_EQ(adapter_->HardwareInitialized, 1u);
        EXPECT_EQ(Hw()->adapter_stopped, 0u);
        EXPECT_EQ(Hw()->optics_type, c.optics);
        EXPECT_EQ(Hw()->bus_type, c.type);
        EXPECT_EQ(Hw()->bus_speed, c.speed);
        EXPECT_EQ(Hw()->bus_width, c.width);
        EXPECT_EQ(ModelLines("global reset").size(), 1u);
        EXPECT_EQ(ModelLines("eeprom reset").size(), 1u);
        // The first MAC reset precedes the identification; a later one
        // resets a type-4 module's PHY through MDIO register 0.
        EXPECT_TRUE(ModelLines("mdio op=1 phy=0 device=1 register=0x0000").empty());
        EXPECT_EQ(Reg(0x0600), 5u);
        EXPECT_EQ(Reg(0x0100) & 0x04038018u, 0x04038018u);
        EXPECT_EQ(Reg(0x0000) & 0x10u, 0x10u);
        EXPECT_EQ(Reg(0x0020), 0xFFFF0000u);
        // The address ends in the bytes 44 77, which read as 0x7744 with the lower byte first; bit
        // 31 marks the entry as valid.
        EXPECT_EQ(Reg(0x0184), 0x80007744u);  // the station address, valid
        EXPECT_EQ(Doro()->Tx.Count, 64u);
        // The length register counts bytes, 16 for each of the 64 descriptors, while the receive
        // tail is an index and stands on the last one, 63.
        EXPECT_EQ(Reg(0x0610), 64u * 16);
        EXPECT_EQ(Reg(0x0130), 63u);
        // A second start of a running adapter touches nothing.
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
        EXPECT_TRUE(ModelLines("").empty());
        ASSERT_EQ(OxaResetAdapter(adapter_), 0u);
        // The trace was cleared after the first start, so this counts the reset's own lines. By
        // then the optics type is known, which is why only the type-4 case touches the PHY.
        EXPECT_EQ(ModelLines("mdio op=1 phy=0 device=1 register=0x0000").size(), c.optics == 4 ? 1u : 0u);
        Release();
        EXPECT_TRUE(State().dmaBlocks.empty());
        oxatest::ForgetCore();
    }
}

TEST_F(DoroOpen, StopStartResetAndStartWithoutFullInitialisation) {
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    ASSERT_EQ(OxaStopAdapter(adapter_), 0u);
    // Bit 1 of 0x0600 is the transmit enable.
    EXPECT_EQ(Reg(0x0600) & 2u, 0u);
    EXPECT_EQ(Hw()->adapter_stopped, 1u);
    // A wrong tail is planted so that finding 63 after the restart proves the register was written
    // again and not merely left over.
    SetReg(0x0130, 5);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    EXPECT_TRUE(ModelLines("global reset").empty());  // initialised already
    EXPECT_EQ(Reg(0x0130), 63u);                      // the rings programmed again
    ASSERT_EQ(OxaResetAdapter(adapter_), 0u);
    EXPECT_EQ(ModelLines("global reset").size(), 1u);  // the new initialisation's
    EXPECT_EQ(adapter_->HardwareInitialized, 1u);
    Release();
    oxatest::ForgetCore();

    // Under the boot utility's flags a start succeeds without initialising: no ring exists and
    // transmit control stays 0. Success alone therefore does not mean that the adapter can send.
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    EXPECT_EQ(adapter_->HardwareInitialized, 0u);
    EXPECT_EQ(Doro()->Tx.RingAddress, 0u);
    EXPECT_EQ(Reg(0x0600), 0u);
    Release();
}

}  // namespace

namespace {

TEST(DoroHostFile, TheModelsEepromHas64Words) {
    simhost::HostSpec setup = oxatest::PresetHost("doro");
    setup.devices[0].eepromWords = 256;
    setup.devices[0].eepromBytes.clear();
    oxatest::TempDir dir("dorohost");
    std::string error;
    // The message is compared in full and names the field and the required size, so any rewording
    // of it has to be repeated here.
    EXPECT_FALSE(simhost::CreateHost(dir.Path() + "/host", setup, &error));
    EXPECT_EQ(error, "host.json: devices[0].eeprom_words of a 10-gigabit controller's part is 64");
}

}  // namespace
