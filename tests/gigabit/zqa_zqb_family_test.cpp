// The zqa/zqf/zqg and zqb/zqh controllers against the controller model:
// media by identifier, the station address per port, the serdes amplitude
// and VCO speed of types 6 and 8, the two ways of the global reset, the
// EEPROM geometry by strap and override, the type-6 PHY mode, the
// firmware's SMBus against the power-down; zqb's cable length, DSP and FFE
// restores, resets, NVM geometry, FIFO and TTL workarounds, the script, the
// LED and LPLU in D3.
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_zqa.h"
#include "shared/lumo/lumo_zqb.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using gbtest::EepromKind;

// Words 0x00-0x3F start at zero and a larger part keeps 0xFFFF above them. Words 0-2 hold the
// station address low byte first: 0x1100, 0x3322 and 0x5544 read back as 00-11-22-33-44-55. No
// checksum is sealed into the image; a test that needs other words sets them through the words_
// callback of Port.
std::vector<u16> Image(u32 words) {
    std::vector<u16> image(words, 0xFFFF);
    for (u32 i = 0; i < 0x40 && i < words; ++i) {
        image[i] = 0;
    }
    image[0] = 0x1100;
    image[1] = 0x3322;
    image[2] = 0x5544;
    return image;
}

// Each test builds a simulated device with Port, drives the shared lumo_ functions on the lumo_hw
// it returns and checks the outcome on the device side through Controller(), Eeprom() and
// PortOf(). Port may run several times in one test; no test goes back to an earlier lumo_hw after
// a later call, and new tests should keep to that.
class OldFamilyPort : public gbtest::GigabitTest {
protected:
    // One port of the device with its EEPROM programmed, parameters run;
    // `adjust` changes the words or the configuration first.
    lumo_hw* Port(u16 deviceId, EepromKind kind = EepromKind::Microwire, u32 words = 64,
                  const std::function<void(std::vector<u16>&)>& words_ = nullptr,
                  const std::function<void(gbtest::GigabitConfig&)>& adjust = nullptr, u32 function = 0,
                  s32* phyResult = nullptr) {
        const auto geometry = simhost::models::DefaultGeometry(kind, words);
        // Port runs repeatedly within one test, so the functions of the previous call are dropped
        // before a new adapter is made.
        ForgetFunctions();
        MakeAdapter(deviceId, geometry, 0);
        std::vector<u16> image = Image(words);
        // Both callbacks run before the thing they change is used: the words before the EEPROM is
        // programmed, the configuration before the function is made. The parameter calls below
        // therefore already see the changed device.
        if (words_) {
            words_(image);
        }
        Program(image);
        gbtest::GigabitConfig config = simhost::models::DefaultConfig(deviceId, function, geometry);
        if (adjust) {
            adjust(config);
        }
        MakeFunction(config);
        lumo_hw* hw = Hw();
        // The function number goes into the simulated configuration and into the shared code's bus
        // data, so both sides agree on which port this is.
        hw->bus.func = static_cast<u16>(function);
        hw->mac.autoneg = 1;
        hw->phy.autoneg_advertised = 0x2F;
        hw->fc.requested_mode = lumo_fc_default;
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        const s32 result = lumo_init_phy_params(hw);
        // A caller that passes phyResult accepts a failing PHY set-up, which the fiber id 0x1027
        // needs. Without it a non-zero result fails the test. The lumo_hw is returned in both
        // cases.
        if (phyResult != nullptr) {
            *phyResult = result;
        } else {
            EXPECT_EQ(result, 0) << std::hex << deviceId;
        }
        return hw;
    }
    // The read goes through the shared code and so may add PHY commands of its own. Tests that
    // compare mdicCommands take their first count after their last call of this helper. A failed
    // read is reported without stopping the test.
    u16 Phy(lumo_hw* hw, u32 reg) {
        u16 value = 0;
        EXPECT_EQ(lumo_read_phy_reg(hw, reg, &value), 0) << reg;
        return value;
    }
    // Writes of CTRL with the reset bit through the register window.
    u32 WindowResets(u32 offset) {
        u32 count = 0;
        for (const gbtest::Access& a : PortOf().accesses) {
            // The conditional covers the whole && chain, so an access adds one only if it is a
            // write, at this offset and with the reset bit set. Callers turn on PortOf().logging
            // before the reset they want counted.
            count += a.write && a.offset == offset && (a.value & LUMO_CTRL_RST) ? 1 : 0;
        }
        return count;
    }
    // A request bit left set in EECD after an access would mean that the shared code still holds
    // the EEPROM grant.
    void ExpectNvmFree() { EXPECT_EQ(Controller().Read32(LUMO_EECD) & LUMO_EECD_REQ, 0u); }
};

// ---- zqa, zqf, zqg ----

TEST_F(OldFamilyPort, MediaPicksTheLinkFunctions) {
    s32 phy = 0;
    lumo_hw* hw = Port(0x1027, EepromKind::Microwire, 64, nullptr, nullptr, 0, &phy);
    EXPECT_EQ(hw->phy.media_type, static_cast<u32>(lumo_media_type_fiber));
    EXPECT_EQ(hw->mac.ops.setup_physical_interface, lumo_setup_fiber_serdes_link_zqa);
    EXPECT_EQ(hw->mac.ops.check_for_link, lumo_check_for_fiber_link_generic);
    EXPECT_EQ(hw->mac.ops.get_link_up_info, lumo_get_speed_and_duplex_fiber_serdes_generic);
    EXPECT_EQ(phy, LUMO_ERR_PHY) << "the management block is no m88";
    EXPECT_EQ(hw->mac.ops.blink_led, lumo_null_ops_generic) << "no hardware blink";

    // The fiber set-up reaches the partner: the link comes up.
    ASSERT_EQ(lumo_setup_link(hw), 0);
    hw->mac.get_link_status = 1;
    // At most five rounds of 10 ms. The result of the check is dropped because bit 1 of STATUS,
    // asserted after the loop, is what decides.
    for (int i = 0; i < 5 && !(Controller().Read32(LUMO_STATUS) & 2u); ++i) {
        lumo_msec_delay(10);
        (void)lumo_check_for_link(hw);
    }
    EXPECT_TRUE(Controller().Read32(LUMO_STATUS) & 2u);

    // The result is taken in phy only so that Port does not demand a working PHY set-up on the
    // serdes id.
    lumo_hw* serdes = Port(0x1028, EepromKind::Microwire, 64, nullptr, nullptr, 0, &phy);
    EXPECT_EQ(serdes->mac.ops.check_for_link, lumo_check_for_serdes_link_generic);
    lumo_hw* copper = Port(0x100E);
    EXPECT_EQ(copper->phy.id, 0x01410C20u);
    EXPECT_EQ(copper->mac.ops.setup_physical_interface, lumo_setup_copper_link_zqa);
    EXPECT_EQ(copper->mac.ops.check_for_link, lumo_check_for_copper_link_generic);
}

TEST_F(OldFamilyPort, StationAddressPerPort) {
    lumo_hw* first = Port(0x1079);
    ASSERT_EQ(lumo_read_mac_addr(first), 0);
    const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(memcmp(first->mac.addr, expected, 6), 0);
    // Both ports read the same image. The second port's address differs in the lowest bit of the
    // last byte, so 0x55 becomes 0x54, in the permanent and in the current address alike.
    lumo_hw* second = Port(0x1079, EepromKind::Microwire, 64, nullptr, nullptr, 1);
    ASSERT_EQ(lumo_read_mac_addr(second), 0);
    EXPECT_EQ(second->mac.perm_addr[5], 0x54);
    EXPECT_EQ(second->mac.addr[5], 0x54);
    ExpectNvmFree();
}

TEST_F(OldFamilyPort, SerdesAmplitudeAndVcoSpeedOnTypesSixAndEight) {
    // Word 6 at 0xFFFF means no amplitude is given and register 26 keeps its 0x1234. With 0x00A5
    // only the 5 of the low digit arrives, and it replaces the old register value entirely:
    // 0x0005, not 0x1235.
    struct {
        u16 word6;
        u16 reg26;
    } cases[] = {{0xFFFF, 0x1234}, {0x00A5, 0x0005}};
    for (const auto& c : cases) {
        s32 phy = 0;
        lumo_hw* hw = Port(
            0x1028, EepromKind::Microwire, 64, [&](std::vector<u16>& w) { w[6] = c.word6; }, nullptr, 0, &phy);
        ASSERT_EQ(lumo_write_phy_reg(hw, 26, 0x1234), 0);
        ASSERT_EQ(lumo_write_phy_reg(hw, 29, 0x0007), 0);
        // Register 29 selects the page behind register 30. Page 5 is filled with ones so that
        // clearing a single bit shows: 0xFFFF without bit 8 is 0xFEFF.
        ASSERT_EQ(lumo_write_phy_reg(hw, 29, 5), 0);
        ASSERT_EQ(lumo_write_phy_reg(hw, 30, 0xFFFF), 0);
        // The page select is parked on 7, which is neither of the pages 4 and 5 that the set-up
        // works on, so a missing restore would be noticed.
        ASSERT_EQ(lumo_write_phy_reg(hw, 29, 0x0007), 0);
        ASSERT_EQ(lumo_setup_fiber_serdes_link_zqa(hw), 0);
        EXPECT_EQ(Phy(hw, 26), c.reg26) << std::hex << c.word6;
        EXPECT_EQ(Phy(hw, 29), 0x0007u) << "the page select is restored";
        ASSERT_EQ(lumo_write_phy_reg(hw, 29, 5), 0);
        EXPECT_EQ(Phy(hw, 30), 0xFEFFu) << "bit 8 cleared on page 5";
        ASSERT_EQ(lumo_write_phy_reg(hw, 29, 4), 0);
        EXPECT_EQ(Phy(hw, 30), 0x0800u) << "bit 11 set on page 4";
    }
    // Type 5 fiber takes the generic set-up only: no PHY access at all.
    s32 phy = 0;
    lumo_hw* hw = Port(0x1011, EepromKind::Microwire, 64, nullptr, nullptr, 0, &phy);
    // The absence of PHY access is checked twice: no write to MDIC in the access log, and an
    // unchanged command count in the PHY model.
    const u32 commands = Controller().State().phy.mdicCommands;
    PortOf().logging = true;
    ASSERT_EQ(lumo_setup_fiber_serdes_link_zqa(hw), 0);
    for (const gbtest::Access& a : PortOf().accesses) {
        EXPECT_FALSE(a.write && a.offset == LUMO_MDIC);
    }
    EXPECT_EQ(Controller().State().phy.mdicCommands, commands);
}

TEST_F(OldFamilyPort, GlobalResetThroughTheIoWindowOrTheAlias) {
    // For the ids with 0 alias writes the reset must still happen, since the model's reset count
    // is checked for every row; it just may not appear as a CTRL write in the register window. The
    // other two ids must show exactly one write at offset 0x0004.
    struct {
        u16 id;
        u32 aliasWrites;
    } cases[] = {{0x100E, 0}, {0x1010, 0}, {0x1026, 1}, {0x1079, 1}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port(c.id);
        // Bit 13 is set beforehand so that the last check of the loop can show it gone after the
        // reset.
        Controller().Write32(0x5820, 0x2001);
        const u32 before = Controller().State().resets;
        PortOf().logging = true;
        ASSERT_EQ(lumo_reset_hw(hw), 0);
        EXPECT_EQ(Controller().State().resets, before + 1) << std::hex << c.id;
        EXPECT_EQ(WindowResets(0x0004), c.aliasWrites) << std::hex << c.id;
        EXPECT_EQ(WindowResets(0x0000), 0u) << "never through CTRL in the window";
        EXPECT_EQ(Controller().Read32(0x5820) & 0x2000, 0u);
    }
}

TEST_F(OldFamilyPort, EepromGeometryByStrapAndOverride) {
    // Override 0 leaves the size to the strap. Overrides 3 and 4 win over it in both directions: a
    // 256-word part is taken as 64 words with 6 address bits, and a 64-word part as 256 words with
    // 8.
    struct {
        u32 words;
        u32 override_;
        u16 addressBits;
        u16 wordSize;
    } cases[] = {{64, 0, 6, 64}, {256, 0, 8, 256}, {256, 3, 6, 64}, {64, 4, 8, 256}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port(0x100E, EepromKind::Microwire, c.words);
        // Port has already run the NVM parameters, so the override takes effect only through a
        // second run.
        hw->nvm.override = c.override_;
        ASSERT_EQ(lumo_init_nvm_params(hw), 0);
        EXPECT_EQ(hw->nvm.address_bits, c.addressBits) << c.words << " " << c.override_;
        EXPECT_EQ(hw->nvm.word_size, c.wordSize);
        EXPECT_EQ(hw->nvm.type, static_cast<u32>(lumo_nvm_eeprom_microwire));
    }
    // The large part read and written through the grant.
    lumo_hw* hw = Port(0x100E, EepromKind::Microwire, 256);
    u16 word = 0xBEEF;
    ASSERT_EQ(lumo_write_nvm(hw, 0xF0, 1, &word), 0);
    EXPECT_EQ(Eeprom().Word(0xF0), 0xBEEFu);
    // Cleared first, so that the value compared below can only come from the read.
    word = 0;
    ASSERT_EQ(lumo_read_nvm(hw, 0xF0, 1, &word), 0);
    EXPECT_EQ(word, 0xBEEFu);
    ExpectNvmFree();
}

TEST_F(OldFamilyPort, TypeSixPhyModeFollowsWordSeven) {
    // The mode is written only when bit 15 of word 7 is set and the word is not 0xFFFF. 0xFFFF
    // carries the bit as well but is ignored, and 0x7FFF lacks it.
    struct {
        u16 word7;
        u16 reg30;
    } cases[] = {{0x8000, 0x8104}, {0xFFFF, 0x0000}, {0x7FFF, 0x0000}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port(0x1026, EepromKind::Microwire, 64, [&](std::vector<u16>& w) { w[7] = c.word7; });
        // Preset to 1 so that the change is visible: writing the PHY mode must clear the flag, and
        // leaving the mode alone must keep it.
        hw->phy.reset_disable = 1;
        ASSERT_EQ(lumo_setup_copper_link_zqa(hw), 0);
        EXPECT_EQ(Phy(hw, 30), c.reg30) << std::hex << c.word7;
        EXPECT_EQ(hw->phy.reset_disable, c.reg30 != 0 ? 0 : 1);
        EXPECT_EQ(Phy(hw, 16) & 0x0008, 0x0008u) << "types 6 and 8 set bit 3";
    }
}

TEST_F(OldFamilyPort, PowerDownSkippedWhileTheFirmwareUsesTheSmbus) {
    for (bool smbus : {false, true}) {
        lumo_hw* hw = Port(0x100E);
        Controller().Faults().firmwareSmbus = smbus;
        lumo_power_down_phy(hw);
        // Bit 11 of PHY register 0 is the standard power-down bit. It must be set when the SMBus
        // is idle and stay clear while the firmware uses it.
        EXPECT_EQ((Phy(hw, 0) & 0x0800) != 0, !smbus);
    }
}

TEST_F(OldFamilyPort, CopperPortInitialisesAndLinksAtGigabit) {
    lumo_hw* hw = Port(0x100E);
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    ASSERT_EQ(lumo_init_hw(hw), 0);
    hw->mac.get_link_status = 1;
    // Negotiation needs time after lumo_init_hw; checking at once could find no link yet and fail
    // the speed test below.
    lumo_msec_delay(1500);
    ASSERT_EQ(lumo_check_for_link(hw), 0);
    u16 speed = 0, duplex = 0;
    ASSERT_EQ(lumo_get_speed_and_duplex(hw, &speed, &duplex), 0);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, LUMO_FULL_DUPLEX);
    // Of the masked bits, 16-21 must hold the value 1 and bit 24 must be set.
    EXPECT_EQ(Controller().Read32(0x3828) & 0x013F0000u, 0x01010000u);
}

// ---- zqb, zqh ----

TEST_F(OldFamilyPort, CableLengthFromThePairs) {
    // The length is the middle of a range 20 wide: (100 + 120) / 2 = 110. The row 30, 40, 50, 10
    // expects 40, which is the mean of the three larger pairs, 120 / 3; the mean of all four would
    // be about 32. One pair reading 0 or 127 is enough to fail the whole measurement.
    struct {
        u16 pairs[4];
        s32 result;
        u16 min, max, length;
    } cases[] = {{{20, 20, 20, 20}, 0, 0, 20, 10},
                 {{100, 100, 100, 100}, 0, 100, 120, 110},
                 {{30, 40, 50, 10}, 0, 30, 50, 40},
                 {{20, 0, 20, 20}, LUMO_ERR_PHY, 0, 0, 0},
                 {{20, 127, 20, 20}, LUMO_ERR_PHY, 0, 0, 0}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port(0x1076, EepromKind::Spi, 256);
        const u32 regs[4] = {0x1172, 0x1272, 0x1472, 0x1872};
        // The pair value sits in the register from bit 7 upwards, so 20 is written as 0x0A00.
        for (u32 i = 0; i < 4; ++i) {
            ASSERT_EQ(lumo_write_phy_reg(hw, regs[i], static_cast<u16>(c.pairs[i] << 7)), 0);
        }
        ASSERT_EQ(lumo_get_cable_length(hw), c.result) << c.pairs[0];
        // After an error the lengths are not compared; the zeros in those rows are only filler.
        if (c.result == 0) {
            EXPECT_EQ(hw->phy.min_cable_length, c.min) << c.pairs[0];
            EXPECT_EQ(hw->phy.max_cable_length, c.max);
            EXPECT_EQ(hw->phy.cable_length, c.length);
        }
    }
}

TEST_F(OldFamilyPort, LinkDownRestoresDspAndFfe) {
    lumo_hw* hw = Port(0x1076, EepromKind::Spi, 256);
    const u32 dsp[4] = {0x1171, 0x1271, 0x1471, 0x1871};
    for (u32 reg : dsp) {
        // The restore changes the top two bits from 01 to 10 and keeps the rest, which turns
        // 0x4123 into 0x8123.
        ASSERT_EQ(lumo_write_phy_reg(hw, reg, 0x4123), 0);
    }
    // A recognisable value, because the restore alters this register on its way and has to put
    // back what it found.
    ASSERT_EQ(lumo_write_phy_reg(hw, 0x2F5B, 0x0055), 0);
    // Both states must be past ENABLED, otherwise the link-down call has nothing to undo. It
    // returns them to ENABLED, which is why the second call below causes no traffic.
    hw->dev_spec.zqb.dsp_config = LUMO_DSP_CONFIG_ACTIVATED;
    hw->dev_spec.zqb.ffe_config = LUMO_FFE_CONFIG_ACTIVE;
    ASSERT_EQ(lumo_config_dsp_after_link_change_zqb(hw, false), 0);
    EXPECT_EQ(hw->dev_spec.zqb.dsp_config, LUMO_DSP_CONFIG_ENABLED);
    EXPECT_EQ(hw->dev_spec.zqb.ffe_config, LUMO_FFE_CONFIG_ENABLED);
    for (u32 reg : dsp) {
        EXPECT_EQ(Phy(hw, reg), 0x8123u) << std::hex << reg;
    }
    EXPECT_EQ(Phy(hw, 0x1F35), 0x002Au);
    EXPECT_EQ(Phy(hw, 0x2F5B), 0x0055u) << "restored";
    // Nothing to restore: no PHY traffic.
    const u32 commands = Controller().State().phy.mdicCommands;
    ASSERT_EQ(lumo_config_dsp_after_link_change_zqb(hw, false), 0);
    EXPECT_EQ(Controller().State().phy.mdicCommands, commands);
}

// At gigabit on a short cable the idle errors of register 10 decide the
// FFE: a quiet line leaves it enabled, more than five errors switch it.
TEST_F(OldFamilyPort, IdleErrorsOnAShortCableSwitchTheFfe) {
    // The errors add up over repeated reads: at 3 per read the sum is 3 and then 6, which passes
    // five, although no single read does.
    const struct {
        u8 perRead;
        u32 ffe;
        u16 ffeRegister;
    } cases[] = {{0, LUMO_FFE_CONFIG_ENABLED, 0x1234}, {3, LUMO_FFE_CONFIG_ACTIVE, 0x0069}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port(0x1076, EepromKind::Spi, 256);
        ASSERT_EQ(lumo_reset_hw(hw), 0);
        ASSERT_EQ(lumo_init_hw(hw), 0);
        // The link has to be up at gigabit before the DSP call, since the idle errors are only
        // weighed at that speed.
        lumo_msec_delay(1500);
        // 20 on each pair is the short cable of CableLengthFromThePairs, 10 in length.
        for (u32 reg : {0x1172u, 0x1272u, 0x1472u, 0x1872u}) {
            ASSERT_EQ(lumo_write_phy_reg(hw, reg, static_cast<u16>(20 << 7)), 0);
        }
        // A marker: it survives on a quiet line and is overwritten with 0x0069 when the FFE is
        // switched.
        ASSERT_EQ(lumo_write_phy_reg(hw, 0x1F35, 0x1234), 0);
        Controller().State().phy.knobs.idleErrors = c.perRead;
        hw->dev_spec.zqb.ffe_config = LUMO_FFE_CONFIG_ENABLED;
        // The unary plus makes the stream print the u8 as a number instead of a character.
        ASSERT_EQ(lumo_config_dsp_after_link_change_zqb(hw, true), 0) << +c.perRead;
        EXPECT_EQ(hw->dev_spec.zqb.ffe_config, c.ffe) << +c.perRead;
        EXPECT_EQ(Phy(hw, 0x1F35), c.ffeRegister) << +c.perRead;
    }
}

// Each id must reset the controller exactly once. The window column tells whether that reset is a
// CTRL write at offset 0x0000 or takes another way, and phyPulse whether the PHY is reset along
// with it.
TEST_F(OldFamilyPort, ResetsPerType) {
    struct {
        u16 id;
        bool phyPulse;
        bool window;
    } cases[] = {{0x1013, true, false}, {0x1076, false, false}, {0x1019, true, true}, {0x1075, false, true}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port(c.id, EepromKind::Spi, 256);
        const u32 phyResets = Controller().State().phy.resets;
        const u32 resets = Controller().State().resets;
        PortOf().logging = true;
        ASSERT_EQ(lumo_reset_hw(hw), 0);
        EXPECT_EQ(Controller().State().resets, resets + 1) << std::hex << c.id;
        EXPECT_EQ(WindowResets(0x0000), c.window ? 1u : 0u) << std::hex << c.id;
        EXPECT_EQ(Controller().State().phy.resets > phyResets, c.phyPulse) << std::hex << c.id;
        if (c.phyPulse) {
            // The ids that pulse the PHY must also end with the value 3 in bits 8-11 of LEDCTL.
            EXPECT_EQ(Controller().Read32(LUMO_LEDCTL) & 0x0F00u, 0x0300u);
        }
    }
}

TEST_F(OldFamilyPort, ZqbEepromKindAndSize) {
    // SPI by strap, sized from word 0x12.
    lumo_hw* spi = Port(0x1076, EepromKind::Spi, 1024, [](std::vector<u16>& w) { w[0x12] = 3u << 10; });
    // The size field of word 0x12 starts at bit 10. Field 3 gives 1024 words, 128 << 3, and field
    // 1 in the small part further down gives 256, 128 << 1.
    EXPECT_EQ(spi->nvm.type, static_cast<u32>(lumo_nvm_eeprom_spi));
    EXPECT_EQ(spi->nvm.word_size, 1024u);
    EXPECT_EQ(spi->nvm.address_bits, 16u);
    EXPECT_EQ(spi->nvm.page_size, 32u);
    u16 word = 0x5A5A;
    // Word 0x3F0 is near the top of the 1024, so a size or address width taken too small would
    // miss it.
    ASSERT_EQ(lumo_write_nvm(spi, 0x3F0, 1, &word), 0);
    EXPECT_EQ(Eeprom().Word(0x3F0), 0x5A5Au);
    ExpectNvmFree();

    // Microwire: the strap's bit 10, and overrides 3 and 4 fix the size.
    struct {
        u32 words;
        u32 override_;
        u16 addressBits;
        u16 wordSize;
    } cases[] = {{256, 0, 8, 256}, {64, 0, 6, 64}, {256, 3, 6, 64}, {64, 4, 8, 256}};
    for (const auto& c : cases) {
        lumo_hw* hw = Port(0x1019, EepromKind::Microwire, c.words);
        // As on the zqa side, the override counts only after the NVM parameters are run again.
        hw->nvm.override = c.override_;
        ASSERT_EQ(lumo_init_nvm_params(hw), 0);
        EXPECT_EQ(hw->nvm.type, static_cast<u32>(lumo_nvm_eeprom_microwire));
        EXPECT_EQ(hw->nvm.address_bits, c.addressBits) << c.words << " " << c.override_;
        EXPECT_EQ(hw->nvm.word_size, c.wordSize);
    }
    // An 8-address-bit SPI part of 256 words: the words from 0x80 carry the
    // ninth address bit in the opcode, on reads and on page writes.
    lumo_hw* small = Port(0x1076, EepromKind::Spi, 256, [](std::vector<u16>& w) { w[0x12] = 1u << 10; });
    EXPECT_EQ(small->nvm.address_bits, 8u);
    EXPECT_EQ(small->nvm.word_size, 256u);
    // Six words from 0x7D end at 0x82 and so cross the middle of the part. Word 0x80 is byte
    // 0x100, the first one that does not fit in 8 address bits.
    std::vector<u16> page = {0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606};
    ASSERT_EQ(lumo_write_nvm(small, 0x7D, 6, page.data()), 0);
    EXPECT_EQ(Words(0x7D, 6), page);
    EXPECT_EQ(Eeprom().Word(0x03), 0x0000u) << "nothing wrapped to the low half";
    std::vector<u16> back(6, 0);
    ASSERT_EQ(lumo_read_nvm(small, 0x7D, 6, back.data()), 0);
    EXPECT_EQ(back, page);

    // A 256-word part read at its top words.
    lumo_hw* hw = Port(0x1019, EepromKind::Microwire, 256, [](std::vector<u16>& w) { w[0xFE] = 0x1357; });
    ASSERT_EQ(lumo_read_nvm(hw, 0xFE, 1, &word), 0);
    EXPECT_EQ(word, 0x1357u);
}

TEST_F(OldFamilyPort, FifoWorkaroundWaitsForAnIdleTransmitPath) {
    lumo_hw* hw = Port(0x1019, EepromKind::Microwire, 64);
    // The FIFO is 0x1000 bytes long with its head at 0xE00, which leaves 0x200 bytes to the end. A
    // 1500-byte frame then needs the FIFO pointers reset, a 100-byte frame does not.
    hw->dev_spec.zqb.tx_fifo_start = 0x2000;
    hw->dev_spec.zqb.tx_fifo_size = 0x1000;
    hw->dev_spec.zqb.tx_fifo_head = 0xE00;
    Controller().Write32(LUMO_TCTL, 0x0000000Au);
    // The reset is allowed only when the registers of each pair agree. Here 0x3810 and 0x3818
    // differ, 1 against 2, so the call reports busy.
    Controller().Write32(0x3810, 1);
    Controller().Write32(0x3818, 2);
    EXPECT_EQ(lumo_fifo_workaround_zqh(hw, 1500), LUMO_ERR_FIFO_BUSY);
    EXPECT_EQ(lumo_fifo_workaround_zqh(hw, 100), 0) << "a short frame fits";
    // The first pair now agrees, and the difference moves to 0x3410 and 0x3418; this alone must
    // keep the call busy until both hold 7.
    Controller().Write32(0x3818, 1);
    Controller().Write32(0x3410, 7);
    EXPECT_EQ(lumo_fifo_workaround_zqh(hw, 1500), LUMO_ERR_FIFO_BUSY);
    Controller().Write32(0x3418, 7);
    ASSERT_EQ(lumo_fifo_workaround_zqh(hw, 1500), 0);
    for (u32 reg : {0x3410u, 0x3418u, 0x3420u, 0x3428u}) {
        EXPECT_EQ(Controller().Read32(reg), 0x2000u) << std::hex << reg;
    }
    // The transmit control word must come back unchanged, and the head starts again from 0 along
    // with the four pointers.
    EXPECT_EQ(Controller().Read32(LUMO_TCTL), 0x0000000Au);
    EXPECT_EQ(hw->dev_spec.zqb.tx_fifo_head, 0u);
    lumo_update_tx_fifo_head_zqh(hw, 1500);
    // The length is raised and rounded down to a multiple of 16: 1500 + 31 = 1531, which becomes
    // 1520.
    EXPECT_EQ(hw->dev_spec.zqb.tx_fifo_head, (1500u + 31) & ~15u);
}

TEST_F(OldFamilyPort, TtlToggleSequence) {
    lumo_hw* hw = Port(0x1013, EepromKind::Spi, 256);
    // Without a partner and with a parallel-detect fault the workaround keeps toggling; a link
    // would end it.
    Controller().State().phy.knobs.noPartner = 1;
    Controller().State().phy.knobs.parallelDetectFault = 1;
    lumo_set_ttl_workaround_state_zqb(hw, true);
    std::vector<u16> written;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(lumo_ptg_ttl_workaround_zqh(hw), 0);
        written.push_back(Phy(hw, 0x1F33));
    }
    // Calls 1 to 10 alternate between 2 and 0. Call 11 writes 0 a second time, a pause after five
    // rounds, and call 12 starts again with 2.
    const std::vector<u16> expected = {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 2};
    EXPECT_EQ(written, expected);
    // A link ends it.
    Controller().State().phy.knobs.noPartner = 0;
    // Bit 9 of PHY register 0 restarts negotiation, so the PHY finds the partner that has just
    // appeared.
    ASSERT_EQ(lumo_write_phy_reg(hw, 0, 0x1340), 0);
    lumo_msec_delay(1500);
    ASSERT_EQ(lumo_ptg_ttl_workaround_zqh(hw), 0);
    EXPECT_EQ(hw->dev_spec.zqb.ttl_toggle_count, 0u);
    EXPECT_EQ(Phy(hw, 0x1F33), 0u);
    // Types 10 and 12 have no TTL workaround.
    lumo_hw* other = Port(0x1076, EepromKind::Spi, 256);
    lumo_set_ttl_workaround_state_zqb(other, true);
    // Asking for the workaround is not enough; the query must still answer no on this type.
    EXPECT_FALSE(lumo_ttl_workaround_enabled_zqb(other));
}

TEST_F(OldFamilyPort, InitScriptOnlyWhenEnabled) {
    for (bool on : {false, true}) {
        lumo_hw* hw = Port(0x1013, EepromKind::Spi, 256);
        lumo_init_script_state_zqb(hw, on);
        // On this id the script runs as part of the reset, so its two registers show whether the
        // enable was respected.
        ASSERT_EQ(lumo_reset_hw(hw), 0);
        EXPECT_EQ(Phy(hw, 0x1F95), on ? 1u : 0u);
        EXPECT_EQ(Phy(hw, 0x2010), on ? 8u : 0u);
    }
    lumo_hw* hw = Port(0x1076, EepromKind::Spi, 256);
    lumo_init_script_state_zqb(hw, true);
    // Called directly here, without a reset. The marker 0x0011 must survive the script, and the
    // values below differ from those of 0x1013, so the two ids run different scripts.
    ASSERT_EQ(lumo_write_phy_reg(hw, 0x2F5B, 0x0011), 0);
    ASSERT_EQ(lumo_phy_init_script_zqb(hw), 0);
    EXPECT_EQ(Phy(hw, 0x2F5B), 0x0011u) << "restored";
    EXPECT_EQ(Phy(hw, 0x1F73), 0x0099u);
    EXPECT_EQ(Phy(hw, 0x1F95), 0u);
}

TEST_F(OldFamilyPort, LedSetupAndCleanupRestore) {
    lumo_hw* hw = Port(0x1076, EepromKind::Spi, 256);
    // This has to come before lumo_setup_led, which writes the ledctl_mode1 value to LEDCTL. The
    // LEDCTL value to be restored is read after it as well.
    ASSERT_EQ(lumo_id_led_init(hw), 0);
    ASSERT_EQ(lumo_write_phy_reg(hw, 20, 0x0C24), 0);
    const u32 ledctl = Controller().Read32(LUMO_LEDCTL);
    ASSERT_EQ(lumo_setup_led(hw), 0);
    // Set-up clears bit 5 of PHY register 20, 0x0C24 to 0x0C04, and cleanup has to bring back the
    // full word.
    EXPECT_EQ(Phy(hw, 20), 0x0C04u);
    EXPECT_EQ(Controller().Read32(LUMO_LEDCTL), hw->mac.ledctl_mode1);
    ASSERT_EQ(lumo_cleanup_led(hw), 0);
    EXPECT_EQ(Phy(hw, 20), 0x0C24u);
    EXPECT_EQ(Controller().Read32(LUMO_LEDCTL), ledctl);
}

TEST_F(OldFamilyPort, LpluInD3OnTypeTenUsesRegister20) {
    lumo_hw* hw = Port(0x1076, EepromKind::Spi, 256);
    // Bit 7 of register 16 is preset because turning LPLU on must clear it.
    ASSERT_EQ(lumo_write_phy_reg(hw, 16, 0x0080), 0);
    ASSERT_EQ(lumo_set_d3_lplu_state(hw, true), 0);
    EXPECT_EQ(Phy(hw, 20) & 0x0010, 0x0010u);
    EXPECT_EQ(Phy(hw, 16) & 0x0080, 0u);
    EXPECT_EQ(Phy(hw, 25) & 0x0004, 0u) << "not the generic register";
    // With this mode at 1, turning LPLU off has to set bit 7 of register 16 again, the reverse of
    // the step above.
    hw->phy.kelvane_mode = 1;
    ASSERT_EQ(lumo_set_d3_lplu_state(hw, false), 0);
    EXPECT_EQ(Phy(hw, 20) & 0x0010, 0u);
    EXPECT_EQ(Phy(hw, 16) & 0x0080, 0x0080u);
}

TEST_F(OldFamilyPort, ZqbCopperPortLinksAtGigabit) {
    lumo_hw* hw = Port(0x1076, EepromKind::Spi, 256);
    EXPECT_EQ(hw->phy.id, 0x02A80380u);
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    ASSERT_EQ(lumo_init_hw(hw), 0);
    // After initialisation the DSP state must already be ENABLED, before any link change is
    // handled.
    EXPECT_EQ(hw->dev_spec.zqb.dsp_config, LUMO_DSP_CONFIG_ENABLED);
    hw->mac.get_link_status = 1;
    lumo_msec_delay(1500);
    ASSERT_EQ(lumo_check_for_link(hw), 0);
    u16 speed = 0, duplex = 0;
    ASSERT_EQ(lumo_get_speed_and_duplex(hw, &speed, &duplex), 0);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, LUMO_FULL_DUPLEX);
}

}  // namespace
