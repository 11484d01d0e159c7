// The zqwlan controller against the controller model: the SW_FW_SYNC
// resources against the firmware and the other port, the pqe PHY's page
// selects with and without read-back, the NVM write's fixed bits, the
// cable length, the EEPROM size field, the configuration-done wait, the
// after-link tuning and the copper port from reset to a gigabit link.
// After each operation the semaphores and the EEPROM request are free.
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_zqwlan.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class ZqwlanPort : public gbtest::GigabitTest {
protected:
    lumo_hw* Port(u16 deviceId = 0x1096, u32 function = 0,
                  const std::function<void(gbtest::GigabitConfig&)>& adjust = nullptr) {
        const auto geometry = simhost::models::DefaultGeometry(gbtest::EepromKind::Spi, 1024);
        ForgetFunctions();
        MakeAdapter(deviceId, geometry, 0);
        std::vector<u16> image(1024, 0xFFFF);
        for (u32 i = 0; i < 0x40; ++i) {
            image[i] = 0;
        }
        image[0] = 0x1100;
        image[1] = 0x3322;
        image[2] = 0x5544;
        Program(image);
        gbtest::GigabitConfig config = simhost::models::DefaultConfig(deviceId, function, geometry);
        if (adjust) {
            adjust(config);
        }
        MakeFunction(config);
        lumo_hw* hw = Hw();
        hw->bus.func = static_cast<u16>(function);
        hw->mac.autoneg = 1;
        hw->phy.autoneg_advertised = 0x2F;
        hw->fc.requested_mode = lumo_fc_default;
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        EXPECT_EQ(lumo_init_phy_params(hw), 0);
        return hw;
    }
    u16 Phy(lumo_hw* hw, u32 reg) {
        u16 value = 0;
        EXPECT_EQ(lumo_read_phy_reg(hw, reg, &value), 0) << reg;
        return value;
    }
    void ExpectFree() {
        EXPECT_EQ(Controller().Read32(LUMO_SW_FW_SYNC) & 0xFFFFu, 0u);
        EXPECT_EQ(Controller().Peek(LUMO_SWSM) & 0x3u, 0u);
        EXPECT_EQ(Controller().Read32(LUMO_EECD) & LUMO_EECD_REQ, 0u);
    }
    // The registers MDIC commands wrote, in order.
    std::vector<u32> MdicWrites() {
        std::vector<u32> regs;
        for (const gbtest::Access& a : PortOf().accesses) {
            if (a.write && a.offset == LUMO_MDIC && (a.value & 0x04000000u)) {
                regs.push_back(((a.value >> 16) & 0x1F) << 16 | (a.value & 0xFFFF));
            }
        }
        return regs;
    }
};

TEST_F(ZqwlanPort, ResourcesAgainstTheFirmwareAndTheOtherPort) {
    lumo_hw* hw = Port();
    EXPECT_EQ(hw->phy.id, 0x01410CA0u);
    ExpectFree();
    Controller().Faults().firmwareSyncBits = 0x00020000;  // the firmware's PHY bit of port 0
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_acquire_phy_zqwlan(hw), LUMO_ERR_SW_FW_SYNC);
    EXPECT_GE(ClockUs() - start, 50u * 5000u);
    EXPECT_NE(DebugLog().find("Driver can't access resource, SW_FW_SYNC timeout."), std::string::npos);
    ExpectFree();
    u16 value = 0;
    EXPECT_EQ(lumo_read_phy_reg(hw, 2, &value), LUMO_ERR_SW_FW_SYNC);

    hw->bus.func = 1;  // the other port's PHY bit is free
    ASSERT_EQ(lumo_acquire_phy_zqwlan(hw), 0);
    EXPECT_EQ(Controller().Read32(LUMO_SW_FW_SYNC) & 0xFFFFu, LUMO_SWFW_PHY1_SM);
    ASSERT_EQ(lumo_release_phy_zqwlan(hw), 0);
    ExpectFree();

    // SWSM held by the firmware: -13 after the semaphore's own wait, without
    // the 5 ms retries.
    Controller().Faults().firmwareSyncBits = 0;
    Controller().Faults().firmwareHoldsSmbi = 1;
    const u64 again = ClockUs();
    EXPECT_EQ(lumo_acquire_mac_csr_zqwlan(hw), LUMO_ERR_SW_FW_SYNC);
    EXPECT_LT(ClockUs() - again, 2u * (hw->nvm.word_size + 1u) * 50u);
    // Nor does a release hang on it.
    EXPECT_EQ(lumo_release_nvm_zqwlan(hw), LUMO_ERR_SW_FW_SYNC);
}

TEST_F(ZqwlanPort, NvmTakesItsBitThenTheGrant) {
    lumo_hw* hw = Port();
    Controller().Faults().withholdGrant = 1;
    EXPECT_EQ(lumo_acquire_nvm_zqwlan(hw), LUMO_ERR_NVM);
    ExpectFree();
    Controller().Faults().withholdGrant = 0;
    std::vector<u16> words = {0x1111, 0x0000, 0x2222, 0xFFFF, 0x3333};
    ASSERT_EQ(lumo_write_nvm(hw, 0x18, 5, words.data()), 0);
    const std::vector<u16> expected = {0x1111, 0x1000, 0x2222, 0xFC3F, 0x3333};
    EXPECT_EQ(words, expected) << "in the caller's buffer";
    EXPECT_EQ(Words(0x18, 5), expected);
    ExpectFree();
    u16 word = 0;
    ASSERT_EQ(lumo_read_nvm(hw, 0x1B, 1, &word), 0);
    EXPECT_EQ(word, 0xFC3Fu);
    ASSERT_EQ(lumo_read_mac_addr(hw), 0);
    EXPECT_EQ(hw->mac.addr[5], 0x55);
}

TEST_F(ZqwlanPort, PageSelectsAndTheirReadBack) {
    lumo_hw* hw = Port();
    struct {
        u32 reg;
        u32 select;
    } cases[] = {{0x1F, 29}, {0x10, 22}, {0x1830, 22}, {0x185E, 29}};
    for (const auto& c : cases) {
        PortOf().logging = true;
        PortOf().accesses.clear();
        ASSERT_EQ(lumo_write_phy_reg(hw, c.reg, 0x0123), 0);
        const std::vector<u32> writes = MdicWrites();
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0], c.select << 16 | (c.reg >> 5)) << std::hex << c.reg;
        EXPECT_EQ(writes[1], (c.reg & 31) << 16 | 0x0123);
        EXPECT_EQ(Phy(hw, c.reg), 0x0123u);
    }
    ExpectFree();

    // Verification by the interconnect's mode, decided at initialisation.
    struct {
        u16 mode;
        u8 verify;
    } modes[] = {{0x0000, 1}, {0x0004, 0}, {0x000C, 1}};
    for (const auto& m : modes) {
        Controller().State().dastrel[31] = m.mode;
        ASSERT_EQ(lumo_init_hw(hw), 0);
        EXPECT_EQ(hw->dev_spec.zqwlan.page_select_verify, m.verify) << m.mode;
        ExpectFree();
    }
    // A select that reads back wrong: -2 with the resource given back, and
    // only while verifying.
    Controller().Faults().pqeSelectMisread = 1;
    hw->dev_spec.zqwlan.page_select_verify = 1;
    u16 value = 0;
    EXPECT_EQ(lumo_read_phy_reg(hw, 0x1830, &value), LUMO_ERR_PHY);
    ExpectFree();
    hw->dev_spec.zqwlan.page_select_verify = 0;
    EXPECT_EQ(lumo_read_phy_reg(hw, 0x1830, &value), 0);
}

TEST_F(ZqwlanPort, CableLengthByClass) {
    lumo_hw* hw = Port();
    ASSERT_EQ(lumo_write_phy_reg(hw, 186, 2), 0);
    ASSERT_EQ(lumo_get_cable_length(hw), 0);
    EXPECT_EQ(hw->phy.min_cable_length, 115u);
    EXPECT_EQ(hw->phy.max_cable_length, 150u);
    EXPECT_EQ(hw->phy.cable_length, 132u);
    ASSERT_EQ(lumo_write_phy_reg(hw, 186, 6), 0);
    EXPECT_EQ(lumo_get_cable_length(hw), LUMO_ERR_PHY);
    ExpectFree();
}

TEST_F(ZqwlanPort, EepromSizeFieldIsCapped) {
    lumo_hw* hw =
        Port(0x1096, 0, [](gbtest::GigabitConfig& c) { c.eecdStraps = (c.eecdStraps & ~0x7800u) | (15u << 11); });
    EXPECT_EQ(hw->nvm.word_size, 16384u);
    EXPECT_EQ(hw->nvm.address_bits, 16u);
    hw->nvm.override = 1;
    ASSERT_EQ(lumo_init_nvm_params(hw), 0);
    EXPECT_EQ(hw->nvm.address_bits, 8u);
    EXPECT_EQ(hw->nvm.page_size, 8u);
}

TEST_F(ZqwlanPort, ConfigurationDoneWait) {
    for (u32 function : {0u, 1u}) {
        lumo_hw* hw = Port(0x1096, function);
        EXPECT_EQ(lumo_get_cfg_done_zqwlan(hw), 0) << function;
        Controller().Faults().withholdCfgDone = 1;
        const u64 start = ClockUs();
        EXPECT_EQ(lumo_get_cfg_done_zqwlan(hw), LUMO_ERR_AUTO_READ);
        EXPECT_GE(ClockUs() - start, 100000u);
    }
    EXPECT_NE(DebugLog().find("MNG configuration cycle has not completed."), std::string::npos);
}

TEST_F(ZqwlanPort, LinkUpTuningAtGigabitAndAtOneHundred) {
    struct {
        u16 partner1000t;
        u16 partnerAbility;
        u16 speed;
        u16 dastrel16;
        u32 ipg;
        u16 bit11;
    } cases[] = {{0x0C00, 0x0DE1, 1000, 0x0000, 8, 0}, {0x0000, 0x0081, 100, 0x0004, 9, 0x0800}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port();
        Controller().State().phy.knobs.customPartner = 1;
        Controller().State().phy.knobs.partner1000t = c.partner1000t;
        Controller().State().phy.knobs.partnerAbility = c.partnerAbility;
        ASSERT_EQ(lumo_reset_hw(hw), 0);
        ASSERT_EQ(lumo_init_hw(hw), 0);
        ASSERT_EQ(lumo_write_phy_reg(hw, 0x1830, 0x0000), 0);
        lumo_msec_delay(1500);
        u16 speed = 0, duplex = 0;
        ASSERT_EQ(lumo_get_speed_and_duplex(hw, &speed, &duplex), 0);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(Controller().State().dastrel[16], c.dastrel16);
        EXPECT_EQ(Controller().Read32(0x0410) & 0x3FFu, c.ipg);
        EXPECT_EQ(Phy(hw, 0x1830) & 0x0800, c.bit11) << "half duplex at 100";
        ExpectFree();
    }
}

TEST_F(ZqwlanPort, CopperSetupAndSerdesPort) {
    lumo_hw* hw = Port();
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    ASSERT_EQ(lumo_init_hw(hw), 0);
    EXPECT_EQ(Controller().State().dastrel[4], 0xFFFFu);
    EXPECT_EQ(Controller().State().dastrel[0], 0x0808u);
    EXPECT_EQ(Controller().State().dastrel[9] & 0x3F, 0x3Fu);
    EXPECT_EQ(Phy(hw, 0x1852) & 0x0010, 0x0010u);
    EXPECT_EQ(Phy(hw, 0x1834) & 0x0001, 0x0001u) << "no manageability";
    hw->mac.get_link_status = 1;
    lumo_msec_delay(1500);
    ASSERT_EQ(lumo_check_for_link(hw), 0);
    EXPECT_TRUE(Controller().Read32(LUMO_STATUS) & 0x80u) << "1000 Mb/s";
    ExpectFree();

    lumo_hw* serdes = Port(0x1098);
    EXPECT_EQ(serdes->phy.type, static_cast<u32>(lumo_phy_none));
    EXPECT_EQ(serdes->mac.ops.check_for_link, lumo_check_for_serdes_link_generic);
    ASSERT_EQ(lumo_reset_hw(serdes), 0);
    ASSERT_EQ(lumo_init_hw(serdes), 0);
    serdes->mac.get_link_status = 1;
    for (int i = 0; i < 5 && !(Controller().Read32(LUMO_STATUS) & 2u); ++i) {
        lumo_msec_delay(10);
        (void)lumo_check_for_link(serdes);
    }
    EXPECT_TRUE(Controller().Read32(LUMO_STATUS) & 2u);
    ExpectFree();
}

}  // namespace
