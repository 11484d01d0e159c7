// The semaphores against the model's registers: the inter-driver bit held
// by another driver, the software EEPROM bit that cannot be taken, a
// firmware-held resource, the bypass that never touches 0x10140, and the
// registers free again after every path.
#include "tests/tengig/tengig_host.h"

namespace {

class TengigSemaphores : public tgtest::TengigTest {
protected:
    mika_hw* Port(const std::function<void(simhost::DeviceSpec&)>& edit) {
        image_ = tgtest::Image(256);
        simhost::DeviceSpec d = tgtest::Function(0x10FB, 0, image_);
        if (edit) {
            edit(d);
        }
        Start({d});
        return OpenPort();
    }
    u32 AccessesOf(u32 offset) {
        u32 count = 0;
        for (const tgtest::Access& a : Accesses()) {
            count += a.offset == offset ? 1 : 0;
        }
        return count;
    }
};

TEST_F(TengigSemaphores, AnotherDriverHoldsTheInterDriverBit) {
    mika_hw* hw = Port([](simhost::DeviceSpec& d) { d.tengigFaults.smbiHeld = true; });
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    EXPECT_EQ(mika_get_eeprom_semaphore(hw), MIKA_ERR_EEPROM);
    const u64 waited = ClockUs() - start;
    EXPECT_GE(waited, 2000u * 50u);
    EXPECT_LT(waited, 2000u * 60u);
    EXPECT_NE(
        DebugLog().find("mika_get_eeprom_semaphore: Software semaphore SMBI between device drivers not granted.\n"),
        std::string::npos);
    // Every resource request then fails at its first try.
    EXPECT_EQ(mika_acquire_swfw_sync(hw, MIKA_GSSR_EEP_SM), MIKA_ERR_SWFW_SYNC);
    u16 word = 0;
    EXPECT_EQ(mika_read_eeprom_bit_bang_generic(hw, 1, &word), MIKA_ERR_SWFW_SYNC);
    EXPECT_EQ(Reg(MIKA_GSSR), 0u);
}

// Another driver holds the inter-driver bit: a release leaves 0x10160
// alone rather than rewrite it unguarded.
TEST_F(TengigSemaphores, ReleaseWithoutTheInterDriverBitLeavesTheResources) {
    mika_hw* hw = Port([](simhost::DeviceSpec& d) { d.tengigFaults.smbiHeld = true; });
    ASSERT_NE(hw, nullptr);
    simhost::ClearTrace(host_);
    mika_release_swfw_sync(hw, MIKA_GSSR_PHY0_SM);
    for (const tgtest::Access& a : Writes()) {
        EXPECT_NE(a.offset, MIKA_GSSR) << "0x10160 written without the inter-driver bit";
    }
}

TEST_F(TengigSemaphores, SoftwareEepromBitRefused) {
    mika_hw* hw = Port([](simhost::DeviceSpec& d) { d.tengigFaults.refuseSwesmbi = true; });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_get_eeprom_semaphore(hw), MIKA_ERR_EEPROM);
    EXPECT_NE(DebugLog().find("mika_get_eeprom_semaphore: SWESMBI Software EEPROM semaphore not granted.\n"),
              std::string::npos);
    ExpectSemaphoresFree();
}

TEST_F(TengigSemaphores, FirmwareHoldsTheEeprom) {
    mika_hw* hw = Port([](simhost::DeviceSpec& d) { d.tengigFaults.firmwareSyncBits = MIKA_GSSR_EEP_SM << 5; });
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    u16 word = 0;
    EXPECT_EQ(mika_read_eeprom_bit_bang_generic(hw, 1, &word), MIKA_ERR_SWFW_SYNC);
    const u64 waited = ClockUs() - start;
    EXPECT_GE(waited, 1000000u);
    EXPECT_LT(waited, 1100000u);
    EXPECT_NE(DebugLog().find("mika_acquire_swfw_sync: Driver can't access resource, SW_FW_SYNC timeout.\n"),
              std::string::npos);
    // The PHY's resource is not the firmware's: it is taken and given back.
    EXPECT_EQ(mika_acquire_swfw_semaphore(hw, MIKA_GSSR_PHY0_SM), 0);
    EXPECT_EQ(Reg(MIKA_GSSR) & 0xFu, MIKA_GSSR_PHY0_SM);
    SetReg(MIKA_SWSM, 0);
    mika_release_swfw_semaphore(hw, MIKA_GSSR_PHY0_SM);
    ExpectSemaphoresFree();
}

TEST_F(TengigSemaphores, BypassNeverTouchesTheInterDriverRegister) {
    mika_hw* hw = Port(nullptr);
    ASSERT_NE(hw, nullptr);
    hw->mac.swsm_bypass = true;
    u16 word = 0;
    ASSERT_EQ(mika_read_eeprom_bit_bang_generic(hw, 0x15, &word), 0);
    ASSERT_EQ(mika_write_eeprom_generic(hw, 0x20, 0x2222), 0);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(AccessesOf(MIKA_SWSM), 0u);
    EXPECT_GT(AccessesOf(MIKA_GSSR), 0u);
    ExpectSemaphoresFree();
}

}  // namespace
