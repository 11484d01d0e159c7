// The zqd and zqe controllers against the controller model: the zqd's PHY
// on the CTRL pins (frames, range check, identifier), the zqe's behind
// MDIC, the zqe's VLAN write, the zqd fiber port's inverted signal pin,
// TBI compatibility at 1000 and 100 Mb/s, the two ways of the global
// reset, and the TBI statistics correction.
#include "shared/lumo/lumo_zqd.h"

#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_phy.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using simhost::models::GigabitFiberPartner;

std::vector<u16> Image(u16 word0f) {
    std::vector<u16> image(64, 0);
    image[0] = 0x1100;
    image[1] = 0x3322;
    image[2] = 0x5644;
    image[0x0F] = word0f;
    oxatest::SealChecksum(image);
    return image;
}

class ZqdPort : public gbtest::GigabitTest {
protected:
    lumo_hw* Port(u16 deviceId, s32* phyResult = nullptr,
                  GigabitFiberPartner partner = GigabitFiberPartner::Negotiating) {
        const auto geometry = simhost::models::DefaultGeometry(gbtest::EepromKind::Microwire, 64);
        MakeAdapter(deviceId, geometry, 0);
        Program(Image(0x3000));
        gbtest::GigabitConfig config = simhost::models::DefaultConfig(deviceId, 0, geometry);
        if (config.fiberPartner != GigabitFiberPartner::Off) {
            config.fiberPartner = partner;
        }
        MakeFunction(config);
        lumo_hw* hw = Hw();
        hw->mac.autoneg = 1;
        hw->phy.autoneg_advertised = 0x2F;
        hw->fc.requested_mode = lumo_fc_default;
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        const s32 result = lumo_init_phy_params(hw);
        if (phyResult != nullptr) {
            *phyResult = result;
        } else {
            EXPECT_EQ(result, 0);
        }
        return hw;
    }
    // The data pin at each rising clock edge the host drove, from its CTRL writes.
    std::vector<u32> MdioBits() {
        std::vector<u32> bits;
        u32 before = 0;
        for (const gbtest::Access& a : PortOf().accesses) {
            if (a.write && a.offset == LUMO_CTRL) {
                if (!(before & 0x00200000u) && (a.value & 0x00200000u) && (a.value & 0x01000000u)) {
                    bits.push_back((a.value >> 20) & 1);
                }
                before = a.value;
            }
        }
        return bits;
    }
    bool Logged(const std::string& line) { return DebugLog().find(line) != std::string::npos; }
};

TEST_F(ZqdPort, ZqdPhyOnTheControlPins) {
    lumo_hw* hw = Port(0x1004);
    EXPECT_EQ(hw->phy.id, 0x01410C50u) << "read through the pins";
    EXPECT_EQ(hw->phy.type, static_cast<u32>(lumo_phy_m88));
    EXPECT_GE(Controller().State().phy.resets, 1u) << "reset through its pin";

    PortOf().logging = true;
    ASSERT_EQ(lumo_write_phy_reg(hw, 0, 0x1140), 0);
    const std::vector<u32> bits = MdioBits();
    ASSERT_EQ(bits.size(), 64u);
    u32 frame = 0;
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_EQ(bits[i], 1u) << i;
        frame = (frame << 1) | bits[32 + i];
    }
    EXPECT_EQ(frame, 0x50821140u);

    ASSERT_EQ(lumo_write_phy_reg(hw, 4, 0x0DE1), 0);
    EXPECT_EQ(Controller().State().phy.regs[4], 0x0DE1u);
    u16 value = 0;
    ASSERT_EQ(lumo_read_phy_reg(hw, 4, &value), 0);
    EXPECT_EQ(value, 0x0DE1u);

    // Out of range: nothing moves on the pins.
    PortOf().accesses.clear();
    EXPECT_EQ(lumo_read_phy_reg(hw, 32, &value), LUMO_ERR_PARAM);
    EXPECT_EQ(lumo_write_phy_reg(hw, 32, 1), LUMO_ERR_PARAM);
    for (const gbtest::Access& a : PortOf().accesses) {
        EXPECT_FALSE(a.write) << std::hex << a.offset;
    }
    EXPECT_TRUE(Logged("lumo_read_phy_reg_zqd: PHY Address 32 is out of range"));

    // Another address gets no answer: the pin reads ones.
    hw->phy.addr = 2;
    ASSERT_EQ(lumo_read_phy_reg(hw, 2, &value), 0);
    EXPECT_EQ(value, 0xFFFFu);
}

TEST_F(ZqdPort, ZqePhyBehindMdicAndItsVlanWrite) {
    lumo_hw* hw = Port(0x1008);
    EXPECT_EQ(hw->phy.id, 0x01410C30u);
    EXPECT_GT(Controller().State().phy.mdicCommands, 0u);

    Controller().Write32(0x5610, 0xAAAA5555u);
    PortOf().logging = true;
    lumo_write_vfta(hw, 5, 0x00F0);
    std::vector<gbtest::Access> v;
    for (const gbtest::Access& a : PortOf().accesses) {
        if (a.offset >= 0x5600 && a.offset < 0x5800) {
            v.push_back(a);
        }
    }
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(!v[0].write && v[0].offset == 0x5610);
    EXPECT_TRUE(v[1].write && v[1].offset == 0x5614 && v[1].value == 0x00F0);
    EXPECT_TRUE(v[2].write && v[2].offset == 0x5610 && v[2].value == 0xAAAA5555u);
    PortOf().accesses.clear();
    lumo_write_vfta(hw, 4, 0x1);
    ASSERT_EQ(PortOf().accesses.size(), 2u) << "an even entry directly, then the flush";
}

TEST_F(ZqdPort, WrongPhyIdentifierIsAnError) {
    const auto geometry = simhost::models::DefaultGeometry(gbtest::EepromKind::Microwire, 64);
    MakeAdapter(0x1008, geometry, 0);
    gbtest::GigabitConfig config = simhost::models::DefaultConfig(0x1008, 0, geometry);
    config.phyId = 0x01410C50;  // the zqd's PHY on a zqe
    MakeFunction(config);
    ASSERT_EQ(lumo_init_mac_params(Hw()), 0);
    EXPECT_EQ(lumo_init_phy_params(Hw()), LUMO_ERR_PHY);
}

TEST_F(ZqdPort, ZqdFiberSignalPinIsLowWithLight) {
    {
        lumo_hw* hw = Port(0x1001);
        EXPECT_EQ(hw->phy.type, static_cast<u32>(lumo_phy_none));
        EXPECT_EQ(Controller().Read32(LUMO_CTRL) & 0x00080000u, 0u) << "light: the pin is low";
        ASSERT_EQ(lumo_setup_link(hw), 0);
        EXPECT_TRUE(Logged("Valid Link Found"));
    }
    TearDown();
    SetUp();
    {
        lumo_hw* hw = Port(0x1001, nullptr, GigabitFiberPartner::None);
        ASSERT_EQ(lumo_setup_link(hw), 0);
        EXPECT_TRUE(Logged("lumo_setup_fiber_link_zqd: No signal detected"));
        EXPECT_EQ(Controller().Read32(LUMO_STATUS) & 0x2u, 0u);
    }
    TearDown();
    SetUp();
    {
        // Light without /C/: the zqd check forces the link with the pin low.
        lumo_hw* hw = Port(0x1001, nullptr, GigabitFiberPartner::Forced);
        ASSERT_EQ(lumo_setup_link(hw), 0);
        EXPECT_TRUE(Logged("lumo_check_for_fiber_link_zqd: NOT RXing /C/, disable AutoNeg and force link."));
        EXPECT_NE(Controller().Read32(LUMO_STATUS) & 0x2u, 0u);
    }
}

TEST_F(ZqdPort, TbiCompatibilityStoresBadPacketsOnlyAtGigabit) {
    lumo_hw* hw = Port(0x1004);
    lumo_set_tbi_compatibility_zqd(hw, true);
    ASSERT_EQ(lumo_setup_link(hw), 0);
    lumo_msec_delay(1500);  // negotiation settles
    hw->mac.get_link_status = 1;
    ASSERT_EQ(lumo_check_for_link(hw), 0);
    EXPECT_TRUE(lumo_tbi_sbp_enabled_zqd(hw));
    EXPECT_NE(Controller().Peek(0x0100) & 0x4u, 0u) << "1000 Mb/s: bad packets stored";
    EXPECT_EQ(Controller().Peek(LUMO_CTRL) & 0x1A00u, 0x1A00u) << "the MAC forced to the PHY's 1000 full";

    // The partner drops to 100 Mb/s.
    Controller().State().phy.knobs.customPartner = 1;
    Controller().State().phy.knobs.partnerAbility = 0x0180;
    Controller().State().phy.knobs.partner1000t = 0;
    ASSERT_EQ(lumo_write_phy_reg(hw, 0, 0x1340), 0);
    lumo_msec_delay(1500);
    hw->mac.get_link_status = 1;
    ASSERT_EQ(lumo_check_for_link(hw), 0);
    EXPECT_FALSE(lumo_tbi_sbp_enabled_zqd(hw));
    EXPECT_EQ(Controller().Peek(0x0100) & 0x4u, 0u);

    // Forced links report -3.
    hw->mac.autoneg = 0;
    hw->mac.get_link_status = 1;
    EXPECT_EQ(lumo_check_for_link(hw), LUMO_ERR_CONFIG);
}

TEST_F(ZqdPort, GlobalResetThroughTheRegisterOrTheIoWindow) {
    for (u16 id : {0x1004, 0x1008}) {
        SCOPED_TRACE(id);
        lumo_hw* hw = Port(id);
        PortOf().logging = true;
        const u32 resets = Controller().State().resets;
        ASSERT_EQ(lumo_reset_hw(hw), 0);
        EXPECT_EQ(Controller().State().resets, resets + 1);
        bool windowReset = false;
        for (const gbtest::Access& a : PortOf().accesses) {
            windowReset |= a.write && a.offset == LUMO_CTRL && (a.value & LUMO_CTRL_RST);
        }
        EXPECT_EQ(windowReset, id == 0x1004) << "the zqe resets through the I/O window";
        EXPECT_TRUE(Logged("Issuing a global reset to zqd/zqe MAC"));
        EXPECT_EQ(Controller().Peek(0x5400), 0x33221100u) << "receive address 0 reloaded";
        TearDown();
        SetUp();
    }
}

// Firmware holding the PHY out of reset: the reset is reported done and no
// pin moves; the knob outlasts the controller's resets.
TEST_F(ZqdPort, FirmwareBlockingPhyResetSurvivesResets) {
    lumo_hw* hw = Port(0x1008);
    hw->phy.ops.check_reset_block = lumo_check_reset_block_generic;  // as the later families have it
    Controller().Faults().firmwareBlocksPhyReset = 1;
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_NE(Controller().Read32(0x5820) & 0x00040000u, 0u);
    EXPECT_EQ(lumo_check_reset_block(hw), LUMO_PHY_RESET_BLOCKED);
    const u32 resets = Controller().State().phy.resets;
    EXPECT_EQ(lumo_phy_hw_reset(hw), 0);
    EXPECT_EQ(Controller().State().phy.resets, resets);
    Controller().Faults().firmwareBlocksPhyReset = 0;
    EXPECT_EQ(lumo_check_reset_block(hw), 0);
}

TEST_F(ZqdPort, TbiStatisticsCorrection) {
    lumo_hw* hw = Port(0x1004);
    lumo_set_tbi_compatibility_zqd(hw, true);
    lumo_set_tbi_sbp_zqd(hw, true);
    const u8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const u8 multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    const u8 unicast[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    u64 stats[64] = {};
    stats[0] = 1;
    stats[21] = 1;
    stats[35] = 1;
    lumo_tbi_adjust_stats_zqd(hw, stats, 128, broadcast, 1518);  // 127: bucket 21 -> 20... down one
    EXPECT_EQ(stats[0], 0u);
    EXPECT_EQ(stats[26], 1u);
    EXPECT_EQ(stats[30], 127u);
    EXPECT_EQ(stats[27], 1u);
    EXPECT_EQ(stats[21], 2u);
    EXPECT_EQ(stats[22], 0u) << "held at 0";
    // Counters at 0 stay at 0 instead of wrapping.
    lumo_tbi_adjust_stats_zqd(hw, stats, 1519, multicast, 1518);
    EXPECT_EQ(stats[0], 0u);
    EXPECT_EQ(stats[35], 0u);
    EXPECT_EQ(stats[28], 1u);
    lumo_tbi_adjust_stats_zqd(hw, stats, 1519, unicast, 1518);
    EXPECT_EQ(stats[35], 0u);
    EXPECT_EQ(stats[28], 1u);
    EXPECT_EQ(stats[26], 3u);
    // Without store-bad-packet nothing changes; other types have no workaround.
    lumo_set_tbi_sbp_zqd(hw, false);
    lumo_tbi_adjust_stats_zqd(hw, stats, 100, unicast, 1518);
    EXPECT_EQ(stats[26], 3u);
    hw->mac.type = lumo_zqe;
    EXPECT_FALSE(lumo_tbi_compatibility_enabled_zqd(hw));
    EXPECT_TRUE(Logged("TBI compatibility workaround for zqd only."));
}

}  // namespace
