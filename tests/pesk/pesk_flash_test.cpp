// The cluster adapter's flash controller through the public adapter API
// on a simulated host: the command writer, the single reads, erase, image
// write and read in their steps, the chip's name, the FIFO wait's
// recovery of a protected part, and a controller that stays busy.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "simhost/hostimpl.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The progress calls, and (while a host is named) how many dwords the part
// had been given to program at each call.
std::vector<u32> Global_Progress;
std::vector<u32> Global_ProgramsAtProgress;
std::string Global_CountingHost;
void RecordProgress(u32 percent) {
    Global_Progress.push_back(percent);
    if (!Global_CountingHost.empty()) {
        u32 programs = 0;
        for (const std::string& line : simhost::ReadTrace(Global_CountingHost)) {
            programs += line.find("flash spi PROGRAM") != std::string::npos ? 1 : 0;
        }
        Global_ProgramsAtProgress.push_back(programs);
    }
}

class PeskFlash : public oxatest::PeskHostTest {
protected:
    OXA_ADAPTER_HANDLE OpenWith(const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        MakePesk(pesktest::ImageSpec(), edit);
        OXA_ADAPTER_HANDLE handle = OpenPort(0, OXA_INIT_BOOT_UTILITY);
        simhost::ClearTrace(host_);
        Global_Progress.clear();
        Global_ProgramsAtProgress.clear();
        return handle;
    }
    u32 Count(const std::string& part) { return static_cast<u32>(ModelLines(part).size()); }
    static std::vector<u32> Steps(u32 count) {
        std::vector<u32> steps;
        for (u32 i = 0; i < count; ++i) {
            steps.push_back(i);
        }
        return steps;
    }
};

TEST_F(PeskFlash, CommandWriterRefusesOtherOpcodes) {
    OXA_ADAPTER_HANDLE port = OpenWith();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(_OxaPeskWriteFlashCommand(port, 0x03, 0x100), static_cast<OXA_STATUS>(-24));
    for (const oxatest::PeskAccess& a : Registers(port->RegisterWindow)) {
        EXPECT_FALSE(a.write && a.offset == 0x28) << std::hex << a.value;
    }
    EXPECT_EQ(_OxaPeskWriteFlashCommand(port, 0x06, 0), 0u);
}

TEST_F(PeskFlash, SingleReadsPickHalvesAndBytes) {
    OXA_ADAPTER_HANDLE port = OpenWith();
    ASSERT_NE(port, nullptr);
    // The preset's flash: 55 AA 40 E9 1C 01 00 00.
    u32 dword = 0;
    EXPECT_EQ(OxaReadFlash32(port, 5, &dword), 0u);
    EXPECT_EQ(dword, 0x0000011Cu);
    u16 half = 0;
    EXPECT_EQ(OxaReadFlash16(port, 2, &half), 0u);
    EXPECT_EQ(half, 0xE940u);
    EXPECT_EQ(OxaReadFlash16(port, 4, &half), 0u);
    EXPECT_EQ(half, 0x011Cu);
    u8 byte = 0;
    EXPECT_EQ(OxaReadFlash8(port, 3, &byte), 0u);
    EXPECT_EQ(byte, 0xE9u);
    EXPECT_EQ(OxaReadFlash8(port, 5, &byte), 0u);
    EXPECT_EQ(byte, 0x01u);
    // Addresses past the part wrap, as on the part.
    EXPECT_EQ(OxaReadFlash32(port, 0x100000, &dword), 0u);
    EXPECT_EQ(dword, 0xE940AA55u);
}

TEST_F(PeskFlash, SixteenAndEightBitReadsOfTheSecondHalf) {
    OXA_ADAPTER_HANDLE port = OpenWith([](simhost::DeviceSpec& d) {
        simhost::ByteRun run;
        run.address = 4;
        run.bytes = {0x11, 0x22, 0x33, 0x44};
        d.flashContent = {run};
    });
    ASSERT_NE(port, nullptr);
    u16 half = 0;
    EXPECT_EQ(OxaReadFlash16(port, 6, &half), 0u);
    EXPECT_EQ(half, 0x4433u);
    u8 byte = 0;
    EXPECT_EQ(OxaReadFlash8(port, 7, &byte), 0u);
    EXPECT_EQ(byte, 0x44u);
}

TEST_F(PeskFlash, ImageWriteErasesProgramsAndReportsItsSteps) {
    struct Case {
        u32 length;
        u32 sectors;
        std::vector<u32> progress;
    } cases[] = {
        {1000, 1, Steps(100)},
        {10, 1, {98, 99}},  // 100 less the steps left
        {0x10001, 2, Steps(100)},
    };
    for (const Case& c : cases) {
        OXA_ADAPTER_HANDLE port = OpenWith();
        ASSERT_NE(port, nullptr);
        std::vector<u8> image(c.length);
        for (u32 i = 0; i < c.length; ++i) {
            image[i] = static_cast<u8>(i * 7 + 3);
        }
        EXPECT_EQ(OxaWriteFlashImage(port, image.data(), c.length, RecordProgress), 0u) << c.length;
        EXPECT_EQ(Count("flash spi ERASE opcode=0xD8"), c.sectors) << c.length;
        EXPECT_EQ(Count("flash spi PROGRAM"), (c.length + 3) / 4) << c.length;
        EXPECT_EQ(Global_Progress, c.progress) << c.length;
        const std::vector<u8> flash = FlashBytes();
        // Every byte, the last partial dword's too; the rest of the sectors erased.
        EXPECT_EQ(std::vector<u8>(flash.begin(), flash.begin() + c.length), image) << c.length;
        EXPECT_EQ(flash[c.length], 0xFFu);
        EXPECT_EQ(flash[0x10000 * c.sectors - 1], 0xFFu);
    }
}

TEST_F(PeskFlash, ThousandBytesGoInNinetyNineStepsOfTwoAndOneOfFiftyTwo) {
    OXA_ADAPTER_HANDLE port = OpenWith();
    ASSERT_NE(port, nullptr);
    std::vector<u8> image(1000, 0x5A);
    Global_CountingHost = host_;
    EXPECT_EQ(OxaWriteFlashImage(port, image.data(), 1000, RecordProgress), 0u);
    Global_CountingHost.clear();
    ASSERT_EQ(Global_ProgramsAtProgress.size(), 100u);
    std::vector<u32> perStep;
    u32 before = 0;
    for (u32 programs : Global_ProgramsAtProgress) {
        perStep.push_back(programs - before);
        before = programs;
    }
    std::vector<u32> expected(99, 2);
    expected.push_back(52);
    EXPECT_EQ(perStep, expected);
}

TEST_F(PeskFlash, EmptyImageFailsInTheEraseAndShortBuffersAreRefused) {
    OXA_ADAPTER_HANDLE port = OpenWith();
    ASSERT_NE(port, nullptr);
    u8 byte = 0;
    EXPECT_EQ(OxaWriteFlashImage(port, &byte, 0, NULL), OXA_STATUS_TIMEOUT());
    std::vector<u8> big(0x100001);
    EXPECT_EQ(OxaWriteFlashImage(port, big.data(), 0x100001, NULL), OXA_STATUS_FLASH_IMAGE_BAD());
    u32 size = 0xFFFFF;
    std::vector<u8> buffer(0xFFFFF);
    EXPECT_EQ(OxaReadFlashImage(port, buffer.data(), &size, NULL), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(size, 0x100000u);
}

TEST_F(PeskFlash, ImageWrittenIsReadBackWhole) {
    OXA_ADAPTER_HANDLE port = OpenWith();
    ASSERT_NE(port, nullptr);
    std::vector<u8> image(4096);
    for (u32 i = 0; i < image.size(); ++i) {
        image[i] = static_cast<u8>(i ^ (i >> 8));
    }
    ASSERT_EQ(OxaWriteFlashImage(port, image.data(), static_cast<u32>(image.size()), NULL), 0u);
    u32 size = 0x100000;
    std::vector<u8> back(size);
    EXPECT_EQ(OxaReadFlashImage(port, back.data(), &size, RecordProgress), 0u);
    EXPECT_EQ(Global_Progress, Steps(100));
    EXPECT_EQ(back, FlashBytes());
    EXPECT_EQ(std::vector<u8>(back.begin(), back.begin() + 4096), image);
}

TEST_F(PeskFlash, ChipEraseAndIdentity) {
    OXA_ADAPTER_HANDLE port = OpenWith();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(OxaEraseFlashImage(port), 0u);
    EXPECT_EQ(Count("flash spi ERASE opcode=0xC7"), 1u);
    EXPECT_EQ(FlashBytes()[0], 0xFFu);
    u32 size = 0;
    EXPECT_EQ(OxaGetFlashSize(port, &size), 0u);
    EXPECT_EQ(size, 0x100000u);
    u16 id = 0;
    EXPECT_EQ(OxaGetFlashChipId(port, &id), 0u);
    EXPECT_EQ(id, 0x2020u);
    char name[32];
    u32 length = 15;  // the name's 15 characters leave no room for its end
    EXPECT_EQ(OxaGetFlashChipIdString(port, name, &length), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(OxaGetFlashChipIdString(port, name, &length), 0u);
    EXPECT_STREQ(name, "Numonyx M25P080");
}

// A FIFO state that never shows ready takes the part for protected: the
// wait clears the status register (its block protection with it), and the
// dwords then program. This run polls the register 20,000,000 times.
// The controller takes the command that starts the work and then stays
// busy, so that the first status command of the work-done wait never
// completes: an erase and a program end there with "Timeout Error",
// within one bound of the wait and in little wall time.
TEST_F(PeskFlash, StuckBusyBitEndsTheWorkDoneWaitAtTheFirstTimeOut) {
    for (bool program : {false, true}) {
        SCOPED_TRACE(program ? "program" : "erase");
        // The open's flash read, the write enable and the erase or program
        // command complete.
        OXA_ADAPTER_HANDLE port = OpenWith([](simhost::DeviceSpec& d) { d.peskFaults.flashBusyAfterCommands = 3; });
        ASSERT_NE(port, nullptr);
        const u64 start = simhost::ClockNs();
        const auto wallStart = std::chrono::steady_clock::now();
        const u32 dword = 0x12345678u;
        EXPECT_EQ(program ? _OxaPeskWriteFlashData(port, &dword, 0x100, 1) : OxaEraseFlashImage(port),
                  OXA_STATUS_TIMEOUT());
        const u64 waited = simhost::ClockNs() - start;
        EXPECT_GE(waited, 10000000000ull);
        EXPECT_LT(waited, 10100000000ull) << "one bound, not one per status command";
        EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(3));
        EXPECT_EQ(Count(program ? "flash spi PROGRAM" : "flash spi ERASE"), 1u);
        oxatest::ReleaseAdapters();
        TearDown();
        SetUp();
    }
}

TEST_F(PeskFlash, FifoRecoveryClearsTheProtection) {
    OXA_ADAPTER_HANDLE port = OpenWith([](simhost::DeviceSpec& d) {
        d.peskFaults.fifoNeverReady = true;
        d.peskFaults.flashProtected = true;
    });
    ASSERT_NE(port, nullptr);
    const u32 dwords[2] = {0x44332211u, 0x88776655u};
    EXPECT_EQ(_OxaPeskWriteFlashData(port, dwords, 0x102, 2), 0u);
    const std::vector<u8> flash = FlashBytes();
    EXPECT_EQ(std::vector<u8>(flash.begin() + 0x100, flash.begin() + 0x108),
              (std::vector<u8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(_OxaPeskWriteFlashCommand(port, 0x05, 0), 0u);
    u32 status = 0xFF;
    EXPECT_EQ(OxaReadMacRegister32(port, 0x2C, &status), 0u);
    EXPECT_EQ(status & 0x3Cu, 0u);
}

}  // namespace
