// Module 0's boot-firmware flash end to end on a simulated host: the
// adapter opened as the boot utility opens it, then the public calls. The
// chip is the simulated host's serial flash behind FLA's pins and the flash
// window; what the tests check is the chip's image file.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "simhost/devmodel.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"
#include "tests/support/tracefold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kFlashNotExist = 0xC86A200Du;
const OXA_STATUS kFlashWriteFailed = 0xC86A2011u;

// EEPROM words 0x00-0x3F of the adapter: the station address, word 0x0F
// with the flash size code, the size word, and a checksum that makes the
// words add up to 0xBABA (or misses it by one).
simhost::ByteRun EepromWords(u16 word0F, bool validChecksum) {
    u16 words[0x40] = {};
    words[0] = 0x1100;
    words[1] = 0x3322;
    words[2] = 0x5644;
    words[0x0F] = word0F;
    words[0x12] = 0x5001;
    u16 sum = 0;
    for (u32 i = 0; i < 0x3F; i++) {
        sum = static_cast<u16>(sum + words[i]);
    }
    words[0x3F] = static_cast<u16>(OXA_NVM_SUM - sum + (validChecksum ? 0 : 1));
    return oxatest::WordRun(std::vector<u16>(std::begin(words), std::end(words)));
}

struct FlashSetup {
    std::string chip;  // "": the host's default part for the size
    u32 bytes = 65536;
    u32 windowBytes = 0x20000;  // BAR 1
    u16 word0F = 0;
    bool validChecksum = true;
    bool withholdGrant = false;
    bool busyStuck = false;
    bool windowWritesIgnored = false;
    u32 eraseMs = 0;
    u32 flags = OXA_INIT_BOOT_UTILITY;  // the boot utility's
    u16 device = 0x105E;
    bool msixBar = false;  // a third memory BAR (the MSI-X window)
    bool nvmInFlash = false;
    bool flashHostAccess = false;
    bool eepromInvalid = false;  // EECD bit 8 reads 0
};

class Module0Flash : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        if (adapter_ != NULL) {
            OxaReleaseAdapter(adapter_);
        }
        oxatest::ForgetCore();
        HostTest::TearDown();
    }

    // The default host with the flash and EEPROM of the setup, port 0 opened
    // with the boot utility's flags.
    void Open(const FlashSetup& s) {
        simhost::HostSpec setup = oxatest::HostBuilder("default").Machine(oxatest::TreeMachine()).Driver();
        for (simhost::DeviceSpec& d : setup.devices) {
            d.device = s.device;
            d.model = "gigabit";
            if (s.msixBar) {
                d.bars[3].size = 0x4000;
            }
            d.nvmInFlash = s.nvmInFlash;
            d.flashHostAccess = s.flashHostAccess;
            d.flashChip = s.chip;
            d.flashBytes = s.bytes;
            d.bars[1].size = s.windowBytes;
            d.eepromBytes = {EepromWords(s.word0F, s.validChecksum)};
            d.gigabitFaults.flashWithholdGrant = s.withholdGrant;
            d.gigabitFaults.flashBusyStuck = s.busyStuck;
            d.gigabitFaults.flashWindowWritesIgnored = s.windowWritesIgnored;
            d.gigabitFaults.flashEraseMs = s.eraseMs;
            d.gigabitFaults.eepromInvalid = s.eepromInvalid;
        }
        // Windows far enough apart for a large flash window.
        setup.devices[0].bars[1].value = 0xFD000000u;
        setup.devices[1].bars[1].value = 0xFD100000u;
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, NULL, &adapter_, s.flags), 0u);
    }

    std::vector<u8> FlashFile() {
        const std::string text = oxatest::ReadFile(host_ + "/flash-01-00.bin");
        return std::vector<u8>(text.begin(), text.end());
    }
    // In place: the host keeps the file mapped.
    void FillFlashFile(u8 value) {
        const std::string bytes(FlashFile().size(), static_cast<char>(value));
        std::fstream file(host_ + "/flash-01-00.bin", std::ios::in | std::ios::out | std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    size_t TraceCount(const std::string& prefix) { return oxatest::UnfoldedTraceLines(host_, prefix).size(); }
    u64 ClockMs() { return State().clockNs / 1000000u; }

    OXA_ADAPTER_HANDLE adapter_ = NULL;
};

std::vector<u8> Pattern(u32 bytes) {
    std::vector<u8> image(bytes);
    for (u32 i = 0; i < bytes; i++) {
        image[i] = static_cast<u8>(i * 7 + (i >> 8) + 0x5A);
    }
    return image;
}

std::vector<u32> Global_Progress;
void RecordProgress(u32 percent) {
    Global_Progress.push_back(percent);
}

// ---- Identification ----

TEST_F(Module0Flash, IdentifiesTheChipItsSizeAndTheUsableSizeOnFirstQuery) {
    const struct {
        const char* what;
        FlashSetup setup;
        u16 chipId;
        u32 size;      // usable: the mapped window
        u32 physical;  // the chip
    } cases[] = {
        {"the default host's 64 KB part", {"", 65536, 0x20000, 0x0000, true}, 0x20FC, 65536, 65536},
        {"1 MB limited to 512 KB by word 0x0F",
         {"0x1F45", 1u << 20, 1u << 20, 0x0300, true},
         0x1F45,
         1u << 19,
         1u << 20},
        {"word 0x0F not trusted without a valid checksum",
         {"0x1F45", 1u << 20, 1u << 20, 0x0300, false},
         0x1F45,
         65536,
         1u << 20},
        {"an older part found by its 0xAB answer",
         {"0x9D7D", 1u << 18, 1u << 18, 0x0200, true},
         0x9D7D,
         1u << 18,
         1u << 18},
        {"a size code above the chip's size", {"", 131072, 0x20000, 0x0700, true}, 0x20FD, 131072, 131072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.setup);
        // The open identifies nothing; the first query does, once.
        EXPECT_EQ(adapter_->FlashInfo.MappedAddress, 0u);
        u16 chipId = 0;
        EXPECT_EQ(OxaGetFlashChipId(adapter_, &chipId), 0u);
        EXPECT_EQ(chipId, c.chipId);
        u32 size = 0;
        EXPECT_EQ(OxaGetFlashSize(adapter_, &size), 0u);
        EXPECT_EQ(size, c.size);
        OXA_FLASH_INFO info;
        EXPECT_EQ(OxaGetFlashInfoStructure(adapter_, &info), 0u);
        EXPECT_EQ(info.PhysicalSize, c.physical);
        EXPECT_EQ(info.Serial, 1u);
        OXA_UPTR mapped = 0;
        u64 physical = 0;
        EXPECT_EQ(OxaGetFlashAddress(adapter_, &mapped, &physical), 0u);
        EXPECT_NE(mapped, 0u);
        EXPECT_EQ(physical, 0xFD000000u);
        // Two mappings: the identification's 0x5556 bytes, then the usable size.
        const std::vector<std::string> maps = oxatest::TraceLines(host_, "ioctl 0x801/25 ");
        ASSERT_EQ(maps.size(), 3u);
        EXPECT_NE(maps[1].find("length=21846"), std::string::npos) << maps[1];
        EXPECT_NE(maps[2].find("length=" + std::to_string(c.size)), std::string::npos) << maps[2];
        TearDown();
        adapter_ = NULL;
        SetUp();
    }
}

// The size code of word 0x0F by MAC type, read from a zqj's EEPROM with
// the adapter's type word set to the type under test.
TEST_F(Module0Flash, UsableSizeFollowsWord0FByMacType) {
    const struct {
        u32 type;
        u16 word0F;
        bool validChecksum;
        u32 size;
    } cases[] = {
        {20, 0x0300, true, 512u << 10},                                   // bits 10-8 = 3
        {20, 0x0300, false, 64u << 10},                                   // not trusted
        {20, 0x0700, true, 8192u << 10}, {11, 0x0300, true, 128u << 10},  // below type 20: bits 10-9 = 1
        {64, 0x0200, true, 128u << 10},                                   // bit 5 clear: 128 KB less
        {64, 0x0220, true, 256u << 10},                                   // bit 5 set: as coded
        {64, 0x0100, true, 128u << 10},                                   // 128 KB is not above 128 KB
        {64, 0x0000, true, 64u << 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " word 0x" << std::hex << c.word0F);
        FlashSetup s;
        s.word0F = c.word0F;
        s.validChecksum = c.validChecksum;
        Open(s);
        adapter_->MacType = c.type;
        EXPECT_EQ(_OxaVaroGetEepromFlashSize(adapter_), c.size);
        adapter_->MacType = 20;
        TearDown();
        adapter_ = NULL;
        SetUp();
    }
}

TEST_F(Module0Flash, AGrantNeverGivenLeavesTheFlashAbsent) {
    FlashSetup s;
    s.withholdGrant = true;
    Open(s);
    u16 chipId = 0xAAAA;
    EXPECT_EQ(OxaGetFlashChipId(adapter_, &chipId), kFlashNotExist);
    EXPECT_EQ(chipId, 0u);
    u32 size = 1;
    EXPECT_EQ(OxaGetFlashSize(adapter_, &size), kFlashNotExist);
    EXPECT_EQ(size, 0u);
    OXA_UPTR mapped = 0;
    EXPECT_EQ(OxaGetFlashAddress(adapter_, &mapped, NULL), kFlashNotExist);
    // Each access waited its 10,000 grant polls of 100 us.
    EXPECT_GE(ClockMs(), 1000u);
}

// Without the flash flag the open leaves no line description; the first
// query makes it rather than clock register 0.
TEST_F(Module0Flash, AnAdapterOpenedWithoutTheFlashFlagStillFindsItsChip) {
    FlashSetup s;
    s.flags = 0x28000000;
    Open(s);
    EXPECT_EQ(adapter_->FlashInfo.ControlRegister, 0u);
    u16 chipId = 0;
    EXPECT_EQ(OxaGetFlashChipId(adapter_, &chipId), 0u);
    EXPECT_EQ(chipId, 0x20FC);
    EXPECT_EQ(adapter_->FlashInfo.ControlRegister, 0x1Cu);
}

// A zqm whose NVM is an EEPROM of its own has no boot flash the host may
// use; bad handles and outputs are refused before anything is touched.
TEST_F(Module0Flash, ZqmWithoutNvmInFlashHasNoFlashAndBadArgumentsAreRefused) {
    FlashSetup s;
    s.device = 0x10D3;
    s.msixBar = true;
    Open(s);
    ASSERT_EQ(adapter_->MacType, 31u);
    EXPECT_NE(adapter_->FlashInfo.PhysicalAddress, 0u) << "the window is there";
    u16 chipId = 0xAAAA;
    EXPECT_EQ(OxaGetFlashChipId(adapter_, &chipId), kFlashNotExist);
    EXPECT_EQ(chipId, 0u);
    OXA_FLASH_INFO info;
    EXPECT_EQ(OxaGetFlashInfoStructure(adapter_, &info), kFlashNotExist);
    EXPECT_EQ(info.PhysicalSize, 0u);
    EXPECT_EQ(info.MappedAddress, 0u);
    // Its own erase and image write find nothing beyond the NVM's 8 KB.
    const std::vector<u8> before = FlashFile();
    std::vector<u8> image = Pattern(16);
    EXPECT_EQ(OxaEraseFlashImage(adapter_), kFlashNotExist);
    EXPECT_EQ(OxaWriteFlashImage(adapter_, image.data(), 16, NULL), 0xC86A2010u);
    EXPECT_EQ(FlashFile(), before);

    const OXA_ADAPTER_HANDLE bogus = reinterpret_cast<OXA_ADAPTER_HANDLE>(0x1000);
    OXA_UPTR mapped = 0;
    u8 b = 0;
    EXPECT_EQ(OxaGetFlashAddress(adapter_, NULL, NULL), 1u);
    EXPECT_EQ(OxaVaroGetFlashAddress(bogus, &mapped, NULL), 0xC86A2001u);
    EXPECT_EQ(OxaVaroReadFlashIo8(bogus, 0, &b), 0xC86A2001u);
    EXPECT_EQ(OxaVaroReadFlashIo8(adapter_, 0, NULL), 1u);
    EXPECT_EQ(OxaVaroWriteFlashIo32(bogus, 0, 0), 0xC86A2001u);
}

// ---- Erase and programming ----

TEST_F(Module0Flash, WritesAnImageThroughTheWindowOrTheLinesAndReadsItBack) {
    const struct {
        const char* what;
        u32 flags;
        bool windowWritesIgnored;
        const char* byteWrite;  // the request of one byte into the flash
        size_t minWrites;       // of those requests
        size_t maxWrites;
        std::vector<u32> progress;  // the lines' write starts over after the window's first byte
    } cases[] = {
        {"bytes programmed through the flash window",
         OXA_INIT_BOOT_UTILITY,
         false,
         "ioctl 0x801/19 ",
         4096,
         4096,
         {0, 25, 50, 75}},
        {"bytes programmed through the I/O window", 0x68000008, false, "ioctl 0x801/7 ", 4096, 4096, {0, 25, 50, 75}},
        {"the window refuses: the chip is programmed on its lines",
         OXA_INIT_BOOT_UTILITY,
         true,
         "ioctl 0x801/19 ",
         25,
         25,
         {0, 0, 25, 50, 75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlashSetup s;
        s.windowWritesIgnored = c.windowWritesIgnored;
        s.flags = c.flags;
        Open(s);
        FillFlashFile(0x00);
        const std::vector<u8> image = Pattern(4096);
        std::vector<u8> copy = image;
        Global_Progress.clear();
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaWriteFlashImage(adapter_, copy.data(), static_cast<u32>(copy.size()), RecordProgress), 0u);
        EXPECT_EQ(Global_Progress, c.progress);
        const std::vector<u8> flash = FlashFile();
        ASSERT_EQ(flash.size(), 65536u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
        // Only the erase units the image covers were erased.
        EXPECT_EQ(flash[32767], 0xFF);
        EXPECT_EQ(flash[32768], 0x00);
        // One write request per byte, or the 25 tries of the first byte.
        const size_t writes = TraceCount(c.byteWrite);
        EXPECT_GE(writes, c.minWrites);
        EXPECT_LE(writes, c.maxWrites);
        for (u32 offset : {0u, 1u, 1023u, 4094u}) {
            u8 b = 0;
            EXPECT_EQ(OxaReadFlash8(adapter_, offset, &b), 0u);
            EXPECT_EQ(b, image[offset]) << offset;
        }
        // Both halves of a dword; through the I/O window an odd offset too.
        for (u32 offset : {2u, 4u, (c.flags & 8) != 0 ? 5u : 6u}) {
            u16 w = 0;
            EXPECT_EQ(OxaReadFlash16(adapter_, offset, &w), 0u);
            EXPECT_EQ(w, image[offset] | image[offset + 1] << 8) << offset;
        }
        u32 d = 0;
        EXPECT_EQ(OxaReadFlash32(adapter_, 4, &d), 0u);
        EXPECT_EQ(d, static_cast<u32>(image[4] | image[5] << 8 | image[6] << 16) | static_cast<u32>(image[7]) << 24);
        TearDown();
        adapter_ = NULL;
        SetUp();
    }
}

// Both ports reach the adapter's one part: what one programs the other reads,
// and the pins go to one port at a time.
TEST_F(Module0Flash, BothPortsShareTheAdaptersChip) {
    Open(FlashSetup());
    OXA_ADAPTER_HANDLE second = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 1), 0, 0, 0, NULL, &second, OXA_INIT_BOOT_UTILITY), 0u);
    std::vector<u8> image = Pattern(1024);
    ASSERT_EQ(OxaWriteFlashImage(adapter_, image.data(), static_cast<u32>(image.size()), NULL), 0u);
    u16 chipId = 0;
    EXPECT_EQ(OxaGetFlashChipId(second, &chipId), 0u);
    EXPECT_EQ(chipId, 0x20FC);
    u32 d = 0;
    EXPECT_EQ(OxaReadFlash32(second, 0x100, &d), 0u);
    EXPECT_EQ(d, static_cast<u32>(image[0x100] | image[0x101] << 8 | image[0x102] << 16) |
                     static_cast<u32>(image[0x103]) << 24);
    // Port 0 holding the pins: port 1's request waits in vain.
    ASSERT_EQ(OxaWriteMacRegister32(adapter_, 0x1C, 0x12), 0u);
    u32 fla = 0;
    ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x1C, &fla), 0u);
    EXPECT_EQ(fla & 0x30u, 0x30u);
    ASSERT_EQ(OxaWriteMacRegister32(second, 0x1C, 0x12), 0u);
    ASSERT_EQ(OxaReadMacRegister32(second, 0x1C, &fla), 0u);
    EXPECT_EQ(fla & 0x30u, 0x10u);
    ASSERT_EQ(OxaWriteMacRegister32(adapter_, 0x1C, 0x02), 0u);
    ASSERT_EQ(OxaWriteMacRegister32(second, 0x1C, 0x12), 0u);
    ASSERT_EQ(OxaReadMacRegister32(second, 0x1C, &fla), 0u);
    EXPECT_EQ(fla & 0x30u, 0x30u) << "granted once port 0 let go";
    EXPECT_EQ(OxaReleaseAdapter(second), 0u);
}

TEST_F(Module0Flash, ImageLargerThanTheChipIsRefusedBeforeAnythingIsErased) {
    Open(FlashSetup());
    FillFlashFile(0x00);
    std::vector<u8> image = Pattern(65537);
    EXPECT_EQ(OxaWriteFlashImage(adapter_, image.data(), static_cast<u32>(image.size()), NULL), 0xC86A2010u);
    const std::vector<u8> flash = FlashFile();
    EXPECT_EQ(std::count(flash.begin(), flash.end(), 0x00), 65536);
}

TEST_F(Module0Flash, ChipEraseOnTheLinesLeavesEveryByteErased) {
    Open(FlashSetup());
    FillFlashFile(0x3C);
    EXPECT_EQ(OxaEraseFlashImage(adapter_), 0u);
    const std::vector<u8> flash = FlashFile();
    EXPECT_EQ(std::count(flash.begin(), flash.end(), 0xFF), 65536);
}

TEST_F(Module0Flash, WindowWritesProgramOnlyWhileWritesAreEnabled) {
    Open(FlashSetup());
    FillFlashFile(0xFF);
    u16 chipId = 0;
    ASSERT_EQ(OxaGetFlashChipId(adapter_, &chipId), 0u);
    EXPECT_EQ(OxaFlashWriteDisable(adapter_), 0u);
    EXPECT_EQ(OxaWriteFlash8(adapter_, 0x10, 0x12), 0u);
    EXPECT_EQ(FlashFile()[0x10], 0xFF) << "dropped while EECD says disabled";
    EXPECT_EQ(OxaFlashWriteEnable(adapter_), 0u);
    u32 eecd = 0;
    ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x10, &eecd), 0u);
    EXPECT_EQ(eecd & 0x30u, 0x20u);
    EXPECT_EQ(OxaWriteFlash8(adapter_, 0x10, 0x12), 0u);
    EXPECT_EQ(FlashFile()[0x10], 0x12);
    // Beyond the usable size nothing is accessed.
    u8 b = 0;
    EXPECT_NE(OxaReadFlash8(adapter_, 65536, &b), 0u);
}

// ---- The controller's whole-part erase ----

TEST_F(Module0Flash, RegisterSetEraseWaitsForBusyAndTimesOutWhenItSticks) {
    const struct {
        const char* what;
        bool stuck;
        OXA_STATUS result;
        u64 minMs;
        u64 maxMs;
    } cases[] = {
        {"busy clears after the erase time", false, 0u, 50, 60},
        {"busy never clears: 10,000 polls of 1 ms", true, kFlashWriteFailed, 10000, 10100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlashSetup s;
        s.device = 0x10A7;  // zqn: the controller erases the whole part
        s.msixBar = true;
        s.busyStuck = c.stuck;
        s.eraseMs = 50;
        Open(s);
        // Identified: the controller was given the chip's erase opcodes.
        u16 chipId = 0;
        ASSERT_EQ(OxaGetFlashChipId(adapter_, &chipId), 0u);
        EXPECT_EQ(chipId, 0x20FC);
        u32 flop = 0;
        ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x103C, &flop), 0u);
        EXPECT_EQ(flop, 0x00C7u) << "no small-sector erase, chip erase 0xC7";
        FillFlashFile(0x00);
        ASSERT_EQ(OxaFlashWriteEnable(adapter_), 0u);
        u32 before = 0;
        ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x10, &before), 0u);
        const u64 start = ClockMs();
        EXPECT_EQ(OxaEraseFlashImage(adapter_), c.result);
        const u64 took = ClockMs() - start;
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        u32 after = 0;
        ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x10, &after), 0u);
        EXPECT_EQ(after, before) << "EECD restored";
        const std::vector<u8> flash = FlashFile();
        EXPECT_EQ(std::count(flash.begin(), flash.end(), 0xFF), 65536);
        TearDown();
        adapter_ = NULL;
        SetUp();
    }
}

TEST_F(Module0Flash, NewestGenerationsNeedTheirThirdWindowForTheFlash) {
    FlashSetup s;
    s.device = 0x10A7;
    Open(s);
    EXPECT_EQ(adapter_->FlashInfo.PhysicalAddress, 0u);
    u16 chipId = 0;
    EXPECT_EQ(OxaGetFlashChipId(adapter_, &chipId), kFlashNotExist);
    // (The MSI-X window falls back to the flash BAR; nothing maps it for identification.)
    EXPECT_EQ(TraceCount("ioctl 0x801/25 physical=0xfd000000 length=21846"), 0u);
}

// The layouts these generations come with when the host gives no BARs:
// the 16 KB MSI-X window on BAR 3 (so the zqn's flash window is taken),
// and on the zqu BAR 0 holding the flash from 0x20000 behind the register
// file, sized to the next power of two, with 0x5BBC saying a flash is
// there; a zqu without flash has a 128 KB BAR 0 and no flash.
TEST_F(Module0Flash, DefaultLayoutsOfTheNewestGenerationsReachTheirFlash) {
    const struct {
        u16 device;
        bool flash;
        u32 bar0;
        u32 bar1;
    } cases[] = {{0x10A7, true, 0x20000, 0x20000}, {0x1509, true, 0x40000, 0}, {0x1509, false, 0x20000, 0}};
    // The zqm gets the window too; the older PCI Express parts keep three BARs.
    for (const u16 device : {0x10D3, 0x105E}) {
        simhost::DeviceSpec port;
        port.device = device;
        EXPECT_EQ(simhost::ModelBars(port)[3].size, device == 0x10D3 ? 0x4000u : 0u) << device;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " flash " << c.flash);
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port;
        port.slot = "0000:03:00.0";
        port.device = c.device;
        port.eeprom = "eeprom.bin";
        port.eepromBytes = {EepromWords(0, true)};
        if (c.flash) {
            port.flash = "flash.bin";
            port.flashBytes = 0x20000;
            simhost::ByteRun rom;
            rom.address = 0x10;
            rom.bytes = {0x55, 0xAA, 0x42};
            port.flashContent = {rom};
        }
        const std::array<simhost::BarSpec, 6> bars = simhost::ModelBars(port);
        EXPECT_EQ(bars[0].size, c.bar0);
        EXPECT_EQ(bars[1].size, c.bar1);
        EXPECT_EQ(bars[3].size, 0x4000u);
        setup.devices = {port};
        if (adapter_ != NULL) {
            OxaReleaseAdapter(adapter_);
            adapter_ = NULL;
        }
        oxatest::RemoveTree(HostFile("flash.bin"));
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        ASSERT_EQ(
            OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &adapter_, OXA_INIT_BOOT_UTILITY), 0u);
        EXPECT_NE(adapter_->MsixWindow, 0u);
        u32 presence = 0;
        ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x5BBC, &presence), 0u);
        u8 byte = 0;
        if (!c.flash) {
            EXPECT_EQ(presence & 0x2700, 0u);
            EXPECT_EQ(adapter_->FlashInfo.PhysicalAddress, 0u);
            u16 chipId = 0;
            EXPECT_EQ(OxaGetFlashChipId(adapter_, &chipId), kFlashNotExist);
            continue;
        }
        EXPECT_NE(adapter_->FlashInfo.PhysicalAddress, 0u);
        if (c.bar1 == 0) {
            EXPECT_NE(presence & 0x2700, 0u);
            EXPECT_EQ(adapter_->FlashInfo.PhysicalAddress, adapter_->RegisterWindowPhysical + 0x20000);
        }
        ASSERT_EQ(OxaReadFlash8(adapter_, 0x11, &byte), 0u);
        EXPECT_EQ(byte, 0xAA);
    }
}

// The zqa has no FLA: its lines are bits of CTRL_EXT and CTRL.
TEST_F(Module0Flash, ZqaDrivesItsFlashThroughCtrlExtAndCtrlNeverFla) {
    FlashSetup s;
    s.device = 0x100E;
    s.chip = "0x1F45";
    s.bytes = 1u << 20;
    s.windowBytes = 1u << 20;
    Open(s);
    ASSERT_EQ(adapter_->MacType, 7u);
    simhost::ClearTrace(host_);
    u16 chipId = 0;
    ASSERT_EQ(OxaGetFlashChipId(adapter_, &chipId), 0u);
    EXPECT_EQ(chipId, 0x1F45);
    // Register writes by offset: CTRL_EXT and CTRL carry the traffic, FLA
    // none (the toggles of a selected part fold into its command's line).
    EXPECT_EQ(oxatest::TraceLines(host_, "model 0000:01:00.0 flash spi JEDEC-ID opcode=0x9F").size(), 1u);
    const OXA_UPTR window = adapter_->RegisterWindow;
    size_t ctrlExt = 0;
    size_t fla = 0;
    for (const std::string& line : oxatest::TraceLines(host_, "ioctl 0x801/21 ")) {
        const u64 at = strtoull(line.c_str() + line.find("address=") + 8, NULL, 16) - window;
        ctrlExt += at == 0x18 ? 1 : 0;
        fla += at == 0x1C ? 1 : 0;
    }
    EXPECT_GT(ctrlExt, 0u);
    EXPECT_EQ(fla, 0u);
    // And the interface is off again.
    u32 ext = 0;
    ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x18, &ext), 0u);
    EXPECT_EQ(ext & 0xC10u, 0u);
}

// ---- The zql and zqm: NVM words in the flash ----

TEST_F(Module0Flash, ZqmKeepsItsFirst8KbAcrossEraseAndImageWrite) {
    FlashSetup s;
    s.device = 0x10D3;
    s.msixBar = true;  // without its third window the zqm has no flash
    s.nvmInFlash = true;
    s.flashHostAccess = true;
    s.chip = "0x9D7D";  // 4 KB sectors
    s.bytes = 1u << 18;
    s.windowBytes = 1u << 18;
    Open(s);
    ASSERT_EQ(adapter_->MacType, 31u);
    u16 chipId = 0;
    ASSERT_EQ(OxaGetFlashChipId(adapter_, &chipId), 0u);
    EXPECT_EQ(chipId, 0x9D7D);
    u32 size = 0;
    EXPECT_EQ(OxaGetFlashSize(adapter_, &size), 0u);
    EXPECT_EQ(size, 1u << 18) << "the NVM's word 0x0F does not limit these";

    FillFlashFile(0x00);
    EXPECT_EQ(OxaEraseFlashImage(adapter_), 0u);
    std::vector<u8> flash = FlashFile();
    EXPECT_EQ(std::count(flash.begin(), flash.begin() + 8192, 0x00), 8192);
    EXPECT_EQ(std::count(flash.begin() + 8192, flash.end(), 0xFF), (1 << 18) - 8192);

    const std::vector<u8> image = Pattern(4096);
    std::vector<u8> copy = image;
    ASSERT_EQ(OxaWriteFlashImage(adapter_, copy.data(), static_cast<u32>(copy.size()), NULL), 0u);
    flash = FlashFile();
    EXPECT_EQ(std::count(flash.begin(), flash.begin() + 8192, 0x00), 8192) << "the NVM's 8 KB written back";
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 8192));
    // An image that would not leave the NVM its room is refused.
    std::vector<u8> big = Pattern((1u << 18) - 8191);
    EXPECT_EQ(OxaWriteFlashImage(adapter_, big.data(), static_cast<u32>(big.size()), NULL), 0xC86A2010u);
}

// A zql whose flash the host may drive but whose chip does not answer on
// the lines: with a valid NVM the chip-erase opcode the firmware left in
// FLOP names the chip and EECD its size; without one the chip is found by
// trial, the commit with the opcodes of each candidate in turn until one
// erases the test bytes. Either way the controller then erases the chip.
TEST_F(Module0Flash, ZqlChipFromTheNvmOrByTrialAndErasedByTheController) {
    const struct {
        const char* name;
        bool eepromInvalid;
        u32 flop;     // what the firmware left in FLOP
        u32 refused;  // candidates whose sector-erase opcode the chip did not take
    } cases[] = {{"from the NVM", false, 0x0000D7C7u, 0}, {"by trial", true, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlashSetup s;
        s.device = 0x108B;
        s.nvmInFlash = true;
        s.flashHostAccess = true;
        s.withholdGrant = true;  // nothing answers on the lines
        s.eepromInvalid = c.eepromInvalid;
        s.chip = "0x9D86";
        s.bytes = 1u << 20;
        s.windowBytes = 1u << 20;
        Open(s);
        ASSERT_EQ(adapter_->MacType, 30u);
        FillFlashFile(0x00);
        u32 eecd = 0;
        ASSERT_EQ(OxaReadMacRegister32(adapter_, 0x0010, &eecd), 0u);
        ASSERT_EQ(OxaWriteMacRegister32(adapter_, 0x103C, c.flop), 0u);
        u16 chipId = 0;
        OxaGetFlashChipId(adapter_, &chipId);
        EXPECT_EQ(chipId, 0x9D86);
        OXA_FLASH_INFO info;
        OxaGetFlashInfoStructure(adapter_, &info);
        EXPECT_EQ(info.PhysicalSize, c.eepromInvalid ? 1u << 20 : 128u << ((eecd >> 11) & 0xF));
        EXPECT_EQ(TraceCount("model 0000:01:00.0 flash spi COMMAND opcode=0x20"), c.refused) << "0xBF86's 0x20";
        EXPECT_EQ(TraceCount("model 0000:01:00.0 flash spi ERASE opcode=0xD7"), c.refused) << "0x9D86's 0xD7";
        const std::vector<u8> tried = FlashFile();
        EXPECT_EQ(tried[0x46], c.eepromInvalid ? 0xFF : 0x00) << "the test byte erased by the commit";

        const u64 start = ClockMs();
        ASSERT_EQ(OxaEraseFlashImage(adapter_), 0u);
        EXPECT_GE(ClockMs() - start, 3000u);
        const std::vector<u8> flash = FlashFile();
        EXPECT_EQ(std::count(flash.begin(), flash.end(), 0xFF), static_cast<long>(flash.size()));
        EXPECT_EQ(TraceCount("model 0000:01:00.0 flash controller ERASE"), 1u);
        OxaReleaseAdapter(adapter_);
        adapter_ = NULL;
        TearDown();
        SetUp();
    }
}

TEST_F(Module0Flash, SharedAndProtectedZqlFlashNamesTheMakerAnd512Kb) {
    FlashSetup s;
    s.device = 0x108B;
    s.nvmInFlash = true;
    s.withholdGrant = true;  // the firmware keeps the lines
    s.bytes = 1u << 19;
    s.windowBytes = 1u << 19;
    Open(s);
    ASSERT_EQ(adapter_->MacType, 30u);
    // The firmware left the chip's sector-erase opcode in FLOP.
    ASSERT_EQ(OxaWriteMacRegister32(adapter_, 0x103C, 0x2060), 0u);
    u16 chipId = 0;
    OxaGetFlashChipId(adapter_, &chipId);
    EXPECT_EQ(chipId, 0x8086);
    u32 size = 0;
    OxaGetFlashSize(adapter_, &size);
    EXPECT_EQ(size, 512u << 10);
    OXA_FLASH_INFO info;
    OxaGetFlashInfoStructure(adapter_, &info);
    EXPECT_EQ(info.PhysicalSize, 512u << 10);
    EXPECT_EQ(info.ChipIdCopy, 0xBF00) << "the commands of the chip FLOP names";
    // The controller will not erase a flash it does not let the host drive.
    EXPECT_EQ(OxaEraseFlashImage(adapter_), kFlashWriteFailed);
}

}  // namespace
