// The flexible byte window of the management firmware: bytes of
// host-interface RAM written and read one byte at a time through the glue's
// byte access, while the management control register allows it.
#include "shared/lumo/lumo_manage.h"
#include "tests/gigabit/zqj_port.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests call the shared code's window write and read on a simulated controller, then check the
// result code and the bytes. Each case sets the firmware flags in the hardware record and the
// control register in the controller before the call, because these decide whether the access is
// allowed. Results are checked through the controller itself or its access log, not through the
// code under test.
constexpr u32 kManc = 0x5820, kMancFlexUsable = 0x1u, kMancFlexBusy = 0x40000000u, kHostIf = 0x8800;

class FlexWindowTest : public gbtest::ZqjPortTest {
protected:
    // Picks one byte out of its 32-bit register: offset 2045 peeks the register at 2044 and shifts
    // by 8. Peeking bypasses the glue, so it adds nothing to the access log.
    u8 RamByte(u32 offset) {
        return static_cast<u8>(Controller().Peek(kHostIf + (offset & ~3u)) >> (8 * (offset % 4)));
    }
};

TEST_F(FlexWindowTest, WritesLandByteByByte) {
    const struct {
        u32 offset;
        u32 length;
        bool firmware;  // asf_firmware_present
        u32 manc;
        s32 result;
        bool written;
    } cases[] = {
        {0, 5, true, kMancFlexUsable, 0, true},
        {2045, 3, true, kMancFlexUsable, 0, true},                // up to the last byte of the window
        {1, 6, false, kMancFlexUsable, LUMO_ERR_MAC_TYPE, true},  // told, but written all the same
        {2045, 4, true, kMancFlexUsable, LUMO_ERR_PARAM, false},
        {0, 0, true, kMancFlexUsable, LUMO_ERR_PARAM, false},
        {0xFFFFFFF0u, 0x20, true, kMancFlexUsable, LUMO_ERR_PARAM, false},  // no wrap past the bound
        {0, 4, true, 0, LUMO_ERR_HOST_INTERFACE, false},
        {0, 4, true, kMancFlexUsable | kMancFlexBusy, LUMO_ERR_HOST_INTERFACE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        // A fresh controller for each case keeps earlier bytes out of the checks that expect 0.
        TearDown();
        SetUp();
        lumo_hw* hw = Port(0x105E);
        hw->mac.asf_firmware_present = c.firmware ? 1 : 0;
        Controller().Write32(kManc, c.manc);
        std::vector<u8> bytes(c.length > 64 ? 64 : c.length);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The pattern starts at 0xA0, so a written byte differs from the 0 of untouched RAM.
            bytes[i] = static_cast<u8>(0xA0 + i);
        }
        const u64 start = ClockUs();
        EXPECT_EQ(lumo_flex_write(hw, c.offset, bytes.empty() ? nullptr : bytes.data(), c.length), c.result);
        if (c.manc & kMancFlexBusy) {
            // Ten looks have nine gaps between them: 9 x 5000 us = 45000 us.
            EXPECT_GE(ClockUs() - start, 45000u) << "ten looks 5 ms apart";
        }
        // The offset test leaves out the wrapping case, whose start lies far outside the window.
        for (u32 i = 0; i < bytes.size() && c.offset < 2048; ++i) {
            EXPECT_EQ(RamByte(c.offset + i), c.written ? bytes[i] : 0) << i;
        }
        // For offsets 1 and 2045 the byte before shares a register with the first written byte, so
        // a write that failed to merge would show here.
        if (c.written && c.offset > 0) {
            EXPECT_EQ(RamByte(c.offset - 1), 0) << "the byte before untouched";
        }
    }
}

TEST_F(FlexWindowTest, ReadsTakeEachByteTwice) {
    const struct {
        bool firmware;
        bool arc;
        u32 manc;
        s32 result;
        const char* message;
    } cases[] = {
        {true, true, kMancFlexUsable, 0, nullptr},
        {false, true, kMancFlexUsable, LUMO_ERR_HOST_INTERFACE, nullptr},
        {true, false, kMancFlexUsable, LUMO_ERR_HOST_INTERFACE,
         "lumo_flex_read: Flex Manageability registers and ARC subsystem not enabled.\n"},
        {true, true, 0, LUMO_ERR_HOST_INTERFACE, nullptr},
        {true, true, kMancFlexUsable | kMancFlexBusy, LUMO_ERR_HOST_INTERFACE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << c.arc << " manc " << std::hex << c.manc);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(0x105E);
        hw->mac.asf_firmware_present = c.firmware ? 1 : 0;
        hw->mac.arc_subsystem_valid = c.arc ? 1 : 0;
        // The read starts at 0x102 and crosses a register boundary: 33 44 come from the upper half
        // of the first register, 55 66 77 from the second.
        Controller().Write32(kHostIf + 0x100, 0x44332211u);
        Controller().Write32(kHostIf + 0x104, 0x88776655u);
        Controller().Write32(kManc, c.manc);
        // Logging starts only now, so the accesses of the port's setup are not counted.
        PortOf().logging = true;
        u8 bytes[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(lumo_flex_read(hw, 0x102, bytes, 5), c.result);
        if (c.result == 0) {
            const u8 expected[5] = {0x33, 0x44, 0x55, 0x66, 0x77};
            EXPECT_EQ(std::vector<u8>(bytes, bytes + 5), std::vector<u8>(expected, expected + 5));
            size_t reads = 0;
            for (const gbtest::Access& a : PortOf().accesses) {
                // Counting just the two data registers leaves out reads of the control register;
                // five bytes read twice make 10.
                reads += !a.write && (a.offset == kHostIf + 0x100 || a.offset == kHostIf + 0x104);
            }
            EXPECT_EQ(reads, 10u) << "each byte read twice";
        } else {
            // The filler 0xEE is not among the seeded bytes, so finding it shows that a refused
            // read stored nothing in the first byte.
            EXPECT_EQ(bytes[0], 0xEE);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(Logged(c.message)) << DebugLog();
        }
    }
}

}  // namespace
