// Module 3 through the core's public calls on simulated 10-gigabit ports
// with their flash and I/O windows: the flash's identification and usable
// size, its erase, the register paths of the access modes, and the
// identification slots (PHY, analog, FIFO, fuses, part number, LEDs).
#include "adapters/module3/mika_i.h"

#include "tests/tengig/tengig_host.h"

namespace {

using tgtest::Function;
using tgtest::Image;

struct PortSetup {
    u16 device = 0x10FB;
    u32 flashBytes = 0;  // 0: no flash
    u32 flashControl = 0xFFFFFFFFu;
    bool withholdGrant = false;
    bool eraseStuck = false;
    bool ioBar = false;
    bool configWindow = false;
    bool mdioStuck = false;
    bool probeWritable = false;
    u64 fuses = 0;  // the host file's traceability fuses
};

class Module3Ports : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
    }
    void Again() {
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
    // One port: the register file on BAR 0 (followed by the flash window
    // from the second generation on), the first generation's flash window
    // on BAR 1, an I/O BAR when asked.
    void Start(const PortSetup& p, std::vector<u16> image = {}) {
        if (image.empty()) {
            image = Image(512);
        }
        image_ = image;
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec d = Function(p.device, 0, image);
        const bool first = p.device == 0x10C6;
        d.bars = {{{0, first ? 0x20000u : (p.flashBytes != 0 ? 0x200000u : 0x20000u)}, {}, {}, {}, {}, {}}};
        if (first && p.flashBytes != 0) {
            d.bars[1] = {0, p.flashBytes};
        }
        if (p.ioBar) {
            d.bars[2] = {0x0000E001u, 32};
        }
        if (p.flashBytes != 0) {
            d.flash = "flash.bin";
            d.flashBytes = p.flashBytes;
            simhost::ByteRun rom;
            rom.bytes = {0x55, 0xAA, 0x10, 0x00};
            d.flashContent = {rom};
        }
        d.configWindow = p.configWindow;
        d.tengigFaults.flashControl = p.flashControl;
        d.tengigFaults.flashWithholdGrant = p.withholdGrant;
        d.tengigFaults.flashBusyStuck = p.eraseStuck;
        d.tengigFaults.mdioNeverCompletes = p.mdioStuck;
        d.tengigFaults.probeWritable = p.probeWritable;
        d.tengigFuses = p.fuses;
        setup.devices = {d};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        simhost::ClearTrace(host_);
    }
    OXA_STATUS Open(u32 flags, OXA_ADAPTER_HANDLE* handle) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, tgtest::kBus, 0, 0), 0, 0, 0, NULL, handle, flags);
    }
    OXA_ADAPTER_HANDLE OpenPort(u32 flags = 0x68000000) {
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(Open(flags, &handle), 0u);
        return handle;
    }
    u32 Reg(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, "0000:0b:00.0", 0, offset, 4, &value));
        return value;
    }
    void SetReg(u32 offset, u32 value) {
        EXPECT_TRUE(simhost::WriteRegister(host_, "0000:0b:00.0", 0, offset, 4, value));
    }
    size_t Count(const std::string& prefix) { return oxatest::TraceLines(host_, prefix).size(); }
    std::vector<u16> image_;
};

// The part, its size and the usable size by generation and settings.
TEST_F(Module3Ports, FlashIdentificationAndUsableSize) {
    std::vector<u16> good = Image(512);
    good[tgtest::kControlSection + 7] = 0x0100;  // zrm: size code 1 (outside the checksummed section)
    std::vector<u16> bad = good;
    bad[0x3F] ^= 0x0001;
    const struct {
        const char* what;
        PortSetup port;
        const std::vector<u16>& image;
        OXA_STATUS status;
        u16 chip;
        u32 chipSize;
        u32 usable;
    } cases[] = {
        // The part of 1 MB (JEDEC 0x20 0x20 0x14) and that of 128 KB.
        {"zrn, code 3 without bit 13", {0x10FB, 0x100000, 0x0300}, good, 0, 0x20FE, 0x100000, 0x60000},
        {"zrn, code 4 with bit 13", {0x10FB, 0x100000, 0x2400}, good, 0, 0x20FE, 0x100000, 0x100000},
        {"zrm, good checksum", {0x10C6, 0x20000}, good, 0, 0x20FD, 0x20000, 0x20000},
        {"zrm, bad checksum", {0x10C6, 0x20000}, bad, 0, 0x20FD, 0x20000, 0x10000},
        {"zrn, 0x110F4 shows no flash", {0x10FB, 0x100000, 0x0000}, good, OXA_STATUS_FLASH_NOT_EXIST(), 0, 0, 0},
        {"zrn, grant withheld", {0x10FB, 0x100000, 0x0300, true}, good, OXA_STATUS_FLASH_NOT_EXIST(), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.port, c.image);
        OXA_ADAPTER_HANDLE handle = OpenPort();
        ASSERT_NE(handle, nullptr);
        u32 size = 0;
        EXPECT_EQ(OxaGetFlashSize(handle, &size), c.status);
        EXPECT_EQ(size, c.usable);
        OXA_FLASH_INFO info = {};
        EXPECT_EQ(OxaGetFlashInfoStructure(handle, &info), c.status);
        EXPECT_EQ(info.PhysicalSize, c.chipSize);
        if (c.status == 0) {
            EXPECT_EQ(info.ChipId, c.chip);
            u8 byte = 0;
            ASSERT_EQ(OxaReadFlash8(handle, 1, &byte), 0u);
            EXPECT_EQ(byte, 0xAA);
            OXA_UPTR mapped = 0;
            EXPECT_EQ(OxaGetFlashAddress(handle, &mapped, NULL), 0u);
            EXPECT_NE(mapped, 0u);
        }
        Again();
    }
}

// Without flag 0x40000000 the flash stays unmapped until the first query,
// which maps and identifies it; a second query identifies nothing again.
TEST_F(Module3Ports, FirstFlashQueryMapsAndIdentifiesOnce) {
    Start({0x10FB, 0x100000, 0x0300});
    OXA_ADAPTER_HANDLE handle = OpenPort(0x28000000);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.MappedAddress, 0u);
    EXPECT_EQ(Count("model 0000:0b:00.0 flash spi JEDEC-ID"), 0u);
    u16 chip = 0;
    EXPECT_EQ(OxaGetFlashChipId(handle, &chip), 0u);
    EXPECT_EQ(chip, 0x20FE);
    EXPECT_NE(handle->FlashInfo.MappedAddress, 0u);
    EXPECT_EQ(Count("model 0000:0b:00.0 flash spi JEDEC-ID"), 1u);
    EXPECT_EQ(Count("model 0000:0b:00.0 flop="), 1u) << "the erase opcodes programmed";
    u32 size = 0;
    EXPECT_EQ(OxaGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(Count("model 0000:0b:00.0 flash spi JEDEC-ID"), 1u);
}

// The controller's erase: every byte 0xFF and the write field as it was;
// a busy bit that never clears gives 8209 after 20 s, the field restored.
TEST_F(Module3Ports, ControllerEraseAndItsTimeOut) {
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        Start({0x10FB, 0x100000, 0x0300, false, stuck});
        OXA_ADAPTER_HANDLE handle = OpenPort();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(OxaFlashWriteDisable(handle), 0u);
        EXPECT_EQ(Reg(0x10010) & 0x30u, 0x10u);
        const u64 before = simhost::ClockNs();
        EXPECT_EQ(OxaEraseFlashImage(handle), stuck ? OXA_STATUS_FLASH_WRITE_FAILED() : 0u);
        EXPECT_EQ(Reg(0x10010) & 0x30u, 0x10u) << "the write field restored";
        if (stuck) {
            EXPECT_GE(simhost::ClockNs() - before, 20000ull * 1000000u);
        }
        u8 byte = 0;
        ASSERT_EQ(OxaReadFlash8(handle, 0, &byte), 0u);
        EXPECT_EQ(byte, 0xFF);
        Again();
    }
}

// The same register through the memory window, the I/O window (access
// mode 2) and configuration dwords 38/39 (access mode 1 on zrp); a zrn has
// no configuration path.
TEST_F(Module3Ports, RegisterPathsOfTheAccessModes) {
    const struct {
        const char* what;
        PortSetup port;
        u32 flags;
        OXA_STATUS open;
    } cases[] = {
        {"memory window", {0x10FB}, 0x08000000, 0},
        {"I/O window", {0x10FB, 0, 0xFFFFFFFFu, false, false, true}, 0x08000002, 0},
        {"configuration space on zrp", {0x1512, 0, 0xFFFFFFFFu, false, false, false, true}, 0x08000001, 0},
        {"configuration space on zrn",
         {0x10FB, 0, 0xFFFFFFFFu, false, false, false, true},
         0x08000001,
         OXA_STATUS_INIT_FAILED()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.port);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(c.flags, &handle), c.open);
        if (c.open != 0) {
            Again();
            continue;
        }
        SetReg(0x04A80, 0x12345670u);
        u32 value = 0;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x04A80, &value), 0u);
        EXPECT_EQ(value, 0x12345670u);
        ASSERT_EQ(OxaWriteMacRegister32(handle, 0x04A80, 0x0BADF00Du), 0u);
        EXPECT_EQ(Reg(0x04A80), 0x0BADF00Du);
        if ((c.flags & 3u) == 1u) {
            EXPECT_TRUE(OxaIsPciCsrSupported(handle));
            EXPECT_EQ(handle->RegisterWindow, 0u);
        }
        Again();
    }
}

// Identification slots and their edge cases.
TEST_F(Module3Ports, IdentificationSlots) {
    Start({0x10FB});
    OXA_ADAPTER_HANDLE handle = OpenPort();
    ASSERT_NE(handle, nullptr);
    // FIFO: the zrn has no receive FIFO here; its transmit FIFO's
    // addresses are doubled.
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaWriteFifo32(handle, 0, 0xA5A5A5A5u), 0u);
    ASSERT_EQ(OxaWriteFifo32(handle, 8, 0x5A5A5A5Au), 0u);
    const std::vector<tgtest::Access> writes = [&] {
        std::vector<tgtest::Access> out;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            oxatest::TracedRegister access;
            if (oxatest::RegisterLine(line, &access) && access.write) {
                out.push_back({true, static_cast<u32>(access.address - handle->RegisterWindow), access.value});
            }
        }
        return out;
    }();
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0].offset, 0xC600u);
    EXPECT_EQ(writes[0].value, 0u);
    EXPECT_EQ(writes[1].offset, 0xC610u);
    EXPECT_EQ(writes[2].value, 0x80000000u);
    EXPECT_EQ(writes[3].value, 0x40u) << "byte offset 0x20 is address 0x40";
    EXPECT_EQ(OxaWriteFifo32(handle, OxaGetFifoSize(handle) / 4, 0), 1u);
    u32 first = 0;
    u32 end = 0;
    EXPECT_EQ(OxaGetFifoRange(handle, 3, &first, &end), OXA_STATUS_NOT_IMPLEMENTED());
    // Analog bank 15 is refused before the semaphore is asked for.
    simhost::ClearTrace(host_);
    u8 analog = 0;
    EXPECT_EQ(OxaReadAnalogReg8(handle, 15, 0x10, &analog), 1u);
    EXPECT_TRUE(simhost::ReadTrace(host_).empty());
    // The part number from words 0x15/0x16, its text needing 11 bytes.
    u32 number = 0;
    ASSERT_EQ(OxaReadPartNumber(handle, &number), 0u);
    EXPECT_EQ(number, 0x12345678u);
    char text[4] = {};
    u32 size = sizeof(text);
    EXPECT_EQ(OxaReadPartNumberString(handle, text, &size), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(size, 11u);
    Again();

    // A PHY register access that fails is a hardware failure.
    PortSetup stuck;
    stuck.mdioStuck = true;
    Start(stuck);
    handle = OpenPort();
    ASSERT_NE(handle, nullptr);
    u16 phy = 0;
    EXPECT_EQ(OxaReadPhyRegister16Ex(handle, 1, 0, &phy), OXA_STATUS_HARDWARE_FAILURE());
    EXPECT_EQ(OxaWritePhyRegister16(handle, 0, 0), OXA_STATUS_HARDWARE_FAILURE());
}

// The traceability fields of the host file's fuse value, by generation:
// each field is bit-reversed over its width; field 2 from 6 to 12 makes the
// data valid; no fuses at all is "Not Implemented". The fuse registers
// are read-only.
TEST_F(Module3Ports, TraceabilityFieldsOfTheFuses) {
    auto at = [](u64 value, u32 width, u32 first) {
        u64 reversed = 0;
        for (u32 i = 0; i < width; ++i) {
            if ((value >> i) & 1u) {
                reversed |= 1ull << (width - 1 - i);
            }
        }
        return reversed << first;
    };
    OXA_ULT_DATA zrm = {};
    zrm.Valid = 1;
    zrm.Field1 = 1, zrm.Field2 = 9, zrm.Field3 = 0x21, zrm.Field4 = 0x2A5, zrm.Field5 = 0x2AB, zrm.Field6 = 7;
    zrm.Field7 = 0x05, zrm.Flag8 = 1, zrm.Field9 = 0x13, zrm.Flag10 = 0, zrm.Field11 = 1;
    OXA_ULT_DATA zrmShort = {};
    zrmShort.Field2 = 5;
    OXA_ULT_DATA zrn = {};
    zrn.Valid = 1;
    zrn.Field1 = 2, zrn.Field2 = 12, zrn.Field3 = 5, zrn.Field4 = 0x11, zrn.Field5 = 0x2345678;
    zrn.Field7 = 0x2A, zrn.Flag8 = 1, zrn.Field9 = 0x1B, zrn.Field11 = 1;
    OXA_ULT_DATA small = {};
    small.Valid = 1, small.Field1 = 2, small.Field2 = 6, small.Field11 = 1;
    OXA_ULT_DATA zrpLong = {};
    zrpLong.Field2 = 13, zrpLong.Flag10 = 1;
    const struct {
        const char* what;
        u16 device;
        u64 fuses;
        OXA_STATUS result;
        OXA_ULT_DATA fields;
    } cases[] = {
        {"zrm, every field", 0x10C6,
         at(1, 2, 0) | at(9, 4, 2) | at(0x21, 6, 6) | at(0x2A5, 10, 12) | at(0x2AB7, 14, 22) | at(0x45, 7, 36) |
             at(0x13, 7, 43) | 1ull << 50,
         0, zrm},
        {"zrm, field 2 below 6", 0x10C6, at(5, 4, 2), OXA_STATUS_NOT_IMPLEMENTED(), zrmShort},
        {"zrn, every field", 0x10FB,
         at(2, 2, 0) | at(12, 4, 2) | at(5, 6, 6) | 1ull << 12 | at(0x2A, 6, 13) | at(0x1B, 6, 20) | at(0x11, 5, 26) |
             at(0x2345678, 26, 31) | 1ull << 63,
         0, zrn},
        {"zrn, field 2 of 6 and bit 63", 0x10FB, 0x8000000000000019ull, 0, small},
        {"zrp, field 2 above 12", 0x1512, at(13, 4, 2) | 1ull << 19, OXA_STATUS_NOT_IMPLEMENTED(), zrpLong},
        {"zrn without fuses", 0x10FB, 0, OXA_STATUS_NOT_IMPLEMENTED(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortSetup p;
        p.device = c.device;
        p.fuses = c.fuses;
        Start(p);
        OXA_ADAPTER_HANDLE handle = OpenPort(0x08000000);
        ASSERT_NE(handle, nullptr);
        const u32 low = c.device == 0x10C6 ? 0x16004u : 0x1603Cu;
        ASSERT_EQ(OxaWriteMacRegister32(handle, low, ~static_cast<u32>(c.fuses)), 0u);
        ASSERT_EQ(OxaWriteMacRegister32(handle, low + 4, 0x12345678u), 0u);
        OXA_ULT_DATA ult = {};
        EXPECT_EQ(OxaGetUltData(handle, &ult), c.result);
        OXA_ULT_DATA expected = c.fields;
        if (c.fuses != 0) {
            expected.RawLow = static_cast<u32>(c.fuses);
            expected.RawHigh = static_cast<u32>(c.fuses >> 32);
        }
        EXPECT_EQ(ult.Valid, expected.Valid);
        EXPECT_EQ(ult.RawLow, expected.RawLow);
        EXPECT_EQ(ult.RawHigh, expected.RawHigh);
        EXPECT_EQ(ult.Field1, expected.Field1);
        EXPECT_EQ(ult.Field2, expected.Field2);
        EXPECT_EQ(ult.Field3, expected.Field3);
        EXPECT_EQ(ult.Field4, expected.Field4);
        EXPECT_EQ(ult.Field5, expected.Field5);
        EXPECT_EQ(ult.Field6, expected.Field6);
        EXPECT_EQ(ult.Field7, expected.Field7);
        EXPECT_EQ(ult.Flag8, expected.Flag8);
        EXPECT_EQ(ult.Field9, expected.Field9);
        EXPECT_EQ(ult.Flag10, expected.Flag10);
        EXPECT_EQ(ult.Field11, expected.Field11);
        Again();
    }
}

// Toggling uses LED 2 on 0x10C6 and LED 0 on 0x10FB.
TEST_F(Module3Ports, ToggleUsesTheDevicesLed) {
    for (u16 device : {0x10C6, 0x10FB}) {
        SCOPED_TRACE(device);
        Start({device});
        OXA_ADAPTER_HANDLE handle = OpenPort();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(OxaToggleAdapterLed(handle, 1), 0u);
        const u32 shift = device == 0x10C6 ? 16u : 0u;
        EXPECT_EQ((Reg(0x00200) >> shift) & 0xFu, 0xEu);
        ASSERT_EQ(OxaToggleAdapterLed(handle, 0), 0u);
        EXPECT_EQ((Reg(0x00200) >> shift) & 0xFu, 0xFu);
        EXPECT_TRUE(OXA_MIKA_HW(handle)->adapter_stopped) << "restored";
        Again();
    }
}

// The MSI-X table on its own BAR (the zrn preset's BAR 2): a dword
// written through the window is the table's; without the window nothing
// is read or written and the result is 0.
TEST_F(Module3Ports, MsixTableThroughItsWindow) {
    simhost::HostSpec setup = oxatest::DriverHost();
    setup.devices = oxatest::PresetHost("zrn").devices;
    MakeHost(setup);
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, NULL, &handle, 0x08000000), 0u);
    ASSERT_NE(handle->MsixWindow, 0u);
    ASSERT_EQ(OxaWriteMsixMemory32(handle, 5, 0x00C0FFEEu), 0u);
    u32 value = 0;
    ASSERT_EQ(OxaReadMsixMemory32(handle, 5, &value), 0u);
    EXPECT_EQ(value, 0x00C0FFEEu);
    u32 table = 0;
    EXPECT_TRUE(simhost::ReadRegister(host_, "0000:01:00.0", 2, 20, 4, &table));
    EXPECT_EQ(table, 0x00C0FFEEu);
    Again();

    Start({0x10FB});
    handle = OpenPort();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->MsixWindow, 0u);
    value = 7;
    EXPECT_EQ(OxaReadMsixMemory32(handle, 5, &value), 0u);
    EXPECT_EQ(value, 7u);
}

// A 0x05010 that keeps the complement written to it makes the module
// bypass the inter-driver semaphore; the register gets its value back.
TEST_F(Module3Ports, WritableProbeRegisterBypassesTheSemaphore) {
    PortSetup port;
    port.probeWritable = true;
    Start(port);
    SetReg(0x05010, 0x00A5005Au);
    OXA_ADAPTER_HANDLE handle = OpenPort();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(OXA_MIKA_HW(handle)->mac.swsm_bypass);
    EXPECT_EQ(Reg(0x05010), 0x00A5005Au);
}

}  // namespace
