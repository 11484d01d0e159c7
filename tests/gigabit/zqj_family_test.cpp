// The zqj controller family against the controller model: the operation
// tables by device, the semaphores (left free after every operation, the
// firmware holding them), NVM writes through the SPI part and through the
// write register with their bit fix-ups, the flash behind the MAC and its
// commit, reset with the locally administered address, the serdes link
// state machine and the LED default.
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_zqj.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using simhost::models::DefaultGeometry;

// An image with a station address, no alternate address and a valid checksum.
std::vector<u16> Image(u32 words) {
    std::vector<u16> image(words, 0xFFFF);
    image[0] = 0x1B00;
    image[1] = 0x5D21;
    image[2] = 0x0C9A;
    image[3] = 0x0000;  // no alternate address
    for (u32 i = 4; i < 0x3F; ++i) {
        image[i] = static_cast<u16>(0x0101u * i);
    }
    image[0x37] = 0xFFFF;
    oxatest::SealChecksum(image);
    return image;
}

u16 Checksum(const std::vector<u16>& words) {
    u16 sum = 0;
    for (u32 i = 0; i < 0x40; ++i) {
        sum = static_cast<u16>(sum + words[i]);
    }
    return sum;
}

class ZqjTest : public gbtest::GigabitTest {
protected:
    // One port of a family member with its parameters set up; `flash` puts
    // the NVM behind the MAC.
    lumo_hw* Port(u16 deviceId, u32 words = 1024, bool flash = false) {
        const auto geometry = DefaultGeometry(gbtest::EepromKind::Spi, words);
        MakeAdapter(deviceId, geometry, 0);
        Program(Image(words));
        auto config = simhost::models::DefaultConfig(deviceId, 0, geometry);
        config.flashBehindMac = flash;
        MakeFunction(config);
        lumo_hw* hw = Hw();
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        return hw;
    }
    // Nothing the driver took is still held in the model.
    void ExpectSemaphoresFree() {
        EXPECT_EQ(Controller().Peek(LUMO_SWSM) & 0x3u, 0u) << "SWSM";
        EXPECT_EQ(Controller().Peek(LUMO_EXTCNF_CTRL) & 0x20u, 0u) << "MDIO flag";
        EXPECT_EQ(Controller().State().eecd & LUMO_EECD_REQ, 0u) << "EEPROM request";
    }
    size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(ZqjTest, FamilyMembersSetUpTheirTables) {
    const struct {
        u16 deviceId;
        u32 macType;
        u32 media;
        bool serdesCheck;
        bool singlePort;
        bool zqmLocks;
    } cases[] = {
        {0x105E, lumo_zqj, lumo_media_type_copper, false, false, false},
        {0x105F, lumo_zqj, lumo_media_type_fiber, false, false, false},
        {0x1060, lumo_zqj, lumo_media_type_internal_serdes, true, false, false},
        {0x107D, lumo_zqk, lumo_media_type_copper, false, false, false},
        {0x10D9, lumo_zqj, lumo_media_type_internal_serdes, true, false, false},
        {0x108B, lumo_zql, lumo_media_type_copper, false, true, false},
        {0x10D3, lumo_zqm, lumo_media_type_copper, false, true, true},
        {0x150C, lumo_zqv, lumo_media_type_copper, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        EXPECT_EQ(hw->mac.type, c.macType);
        EXPECT_EQ(hw->phy.media_type, c.media);
        EXPECT_EQ(hw->mac.ops.reset_hw, lumo_reset_hw_zqj);
        EXPECT_EQ(hw->mac.ops.init_hw, lumo_init_hw_zqj);
        EXPECT_EQ(hw->mac.ops.clear_vfta, lumo_clear_vfta_zqj);
        EXPECT_EQ(hw->mac.ops.check_for_link == lumo_check_for_serdes_link_zqj, c.serdesCheck);
        EXPECT_EQ(hw->mac.ops.set_lan_id == lumo_set_lan_id_single_port, c.singlePort);
        EXPECT_EQ(hw->mac.rar_entry_count, 15u);
        EXPECT_EQ(hw->mac.mta_reg_count, 128u);
        EXPECT_EQ(hw->nvm.type, static_cast<u32>(lumo_nvm_eeprom_spi));
        EXPECT_EQ(hw->nvm.word_size, 1024u);
        EXPECT_EQ(hw->nvm.address_bits, 16u);
        EXPECT_EQ(hw->nvm.page_size, 32u);
        EXPECT_EQ(hw->nvm.ops.write, lumo_write_nvm_zqj);
        EXPECT_EQ(hw->nvm.ops.acquire == lumo_get_hw_semaphore_zqm, c.zqmLocks);
        // The whole image reads back through the read engine.
        std::vector<u16> words(0x40);
        EXPECT_EQ(lumo_read_nvm(hw, 0, 0x40, words.data()), 0);
        EXPECT_EQ(Checksum(words), OXA_NVM_SUM);
        EXPECT_EQ(lumo_validate_nvm_checksum(hw), 0);
        if (c.macType <= lumo_zqk) {
            EXPECT_EQ(lumo_init_phy_params(hw), 0);
            EXPECT_EQ(hw->phy.type, c.media == lumo_media_type_copper ? lumo_phy_ptg_2 : lumo_phy_none);
            if (c.media == lumo_media_type_copper) {
                EXPECT_EQ(hw->phy.id, 0x02A80380u);
                EXPECT_EQ(hw->phy.ops.acquire, lumo_get_hw_semaphore_zqj);
                EXPECT_EQ(hw->phy.ops.get_cfg_done, lumo_get_cfg_done_zqj);
                EXPECT_EQ(lumo_acquire_phy(hw), 0);
                lumo_release_phy(hw);
                EXPECT_EQ(hw->phy.ops.get_cfg_done(hw), 0);
            }
        }
        ExpectSemaphoresFree();
    }
}

TEST_F(ZqjTest, SizeFieldAndOverrideGiveTheGeometry) {
    lumo_hw* hw = Port(0x105E);
    const struct {
        u32 eecd;
        u32 override_;
        u16 words;
        u16 addressBits;
        u16 page;
    } cases[] = {
        {0x0000, 0, 64, 8, 8},
        {0x0400 | (4u << 11), 0, 1024, 16, 32},
        {0x0400 | (8u << 11), 0, 16384, 16, 32},
        {0x0400 | (9u << 11), 0, 16384, 16, 32},  // capped
        {0x0400, 1, 64, 8, 8},
        {0x0000, 2, 64, 16, 32},
    };
    for (const auto& c : cases) {
        Controller().State().eecd = 0;
        // The size straps are what the controller reads from its part.
        const_cast<gbtest::GigabitConfig&>(Controller().Config()).eecdStraps = c.eecd;
        hw->nvm.override = c.override_;
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        EXPECT_EQ(hw->nvm.word_size, c.words) << std::hex << c.eecd;
        EXPECT_EQ(hw->nvm.address_bits, c.addressBits);
        EXPECT_EQ(hw->nvm.page_size, c.page);
    }
}

TEST_F(ZqjTest, OnlyTheFirstOpenerTakesOverTheSmbiBit) {
    lumo_hw* hw = Port(0x105E);
    EXPECT_NE(Controller().Peek(0x5B58) & 0x2u, 0u) << "SWSM2 taken by the first set-up";
    Controller().Faults().firmwareHoldsSmbi = 1;
    EXPECT_EQ(lumo_init_mac_params(hw), 0);
    EXPECT_EQ(Count(DebugLog(), "Please update your zqj Norvane"), 0u);
    // Type 15 has no SWSM2: every set-up clears the bit and says so.
    TearDown();
    SetUp();
    hw = Port(0x108B);
    Controller().Faults().firmwareHoldsSmbi = 1;
    EXPECT_EQ(lumo_init_mac_params(hw), 0);
    EXPECT_EQ(Count(DebugLog(), "lumo_init_mac_params_zqj: Please update your zqj Norvane\n"), 1u);
}

TEST_F(ZqjTest, SoftwareSemaphoreWithTheFirmwareInTheWay) {
    lumo_hw* hw = Port(0x105E);
    const u64 tries = hw->nvm.word_size + 1u;

    // A stuck SMBI bit costs the full wait three times, then one try; each
    // fails without taking SWESMBI, and an NVM write stops there.
    Controller().Faults().firmwareHoldsSmbi = 1;
    for (u32 round = 0; round < 4; ++round) {
        const u64 start = ClockUs();
        EXPECT_EQ(lumo_get_hw_semaphore_zqj(hw), -1);
        EXPECT_EQ(ClockUs() - start, round < 3 ? tries * 50u : 50u) << round;
        EXPECT_EQ(Controller().Peek(LUMO_SWSM) & LUMO_SWSM_SWESMBI, 0u) << round;
    }
    u16 held = 0x1234;
    EXPECT_EQ(lumo_write_nvm(hw, 0x30, 1, &held), -1);
    EXPECT_EQ(Eeprom().Word(0x30), Image(1024)[0x30]);
    EXPECT_EQ(hw->dev_spec.zqj.smbi_timeout_count, 5u);
    EXPECT_EQ(Count(DebugLog(), "lumo_get_hw_semaphore_zqj: Driver can't access device - SMBI bit is set.\n"), 5u);
    Controller().Faults().firmwareHoldsSmbi = 0;

    // SWESMBI never sticks: -1 after its polls, and nothing left set.
    Controller().Faults().refuseSwesmbi = 1;
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_get_hw_semaphore_zqj(hw), -1);
    EXPECT_EQ(ClockUs() - start, tries * 50u);
    EXPECT_NE(DebugLog().find("lumo_get_hw_semaphore_zqj: Driver can't access the NVM\n"), std::string::npos);
    u16 word = 0x1234;
    EXPECT_EQ(lumo_write_nvm(hw, 0x30, 1, &word), -1);
    EXPECT_EQ(Eeprom().Word(0x30), Image(1024)[0x30]);
    ExpectSemaphoresFree();
}

TEST_F(ZqjTest, MdioOwnershipHeldByTheFirmware) {
    lumo_hw* hw = Port(0x10D3);
    EXPECT_EQ(lumo_get_hw_semaphore_zqm(hw), 0);
    EXPECT_NE(Controller().Peek(LUMO_EXTCNF_CTRL) & 0x20u, 0u);
    lumo_put_hw_semaphore_zqm(hw);
    ExpectSemaphoresFree();

    Controller().Faults().firmwareHoldsMdio = 1;
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_get_hw_semaphore_zql(hw), -2);
    EXPECT_EQ(ClockUs() - start, 10u * 2000u);
    // The reset goes on without it.
    EXPECT_EQ(lumo_reset_hw(hw), 0);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("lumo_get_hw_semaphore_zql: Driver can't access the PHY\n"), std::string::npos);
    EXPECT_NE(log.find("lumo_reset_hw_zqj: Cannot acquire MDIO ownership\n"), std::string::npos);
    EXPECT_NE(log.find("lumo_reset_hw_zqj: Issuing a global reset to MAC\n"), std::string::npos);
    EXPECT_EQ(Controller().State().resets, 1u);
    ExpectSemaphoresFree();
}

TEST_F(ZqjTest, WritesTakeTheirFixUpsAndLandInThePart) {
    const struct {
        u16 deviceId;
        u16 word;
        u16 value;
        u16 stored;
    } cases[] = {
        {0x105E, 0x1B, 0xFFFF, 0xFC3F},  // SPI part
        {0x10D3, 0x1B, 0xFFFF, 0xFFBF},  // write register, type 16 keeps bits 7-9
        {0x108B, 0x1B, 0xFFFF, 0xFC3F}, {0x108B, 0x19, 0x0000, 0x1000},
        {0x105E, 0x4A, 0xFFFF, 0xFFFF},  // only the flash parts clear bit 5
        {0x150C, 0x30, 0x1234, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " word " << c.word);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        u16 data = c.value;
        EXPECT_EQ(lumo_write_nvm(hw, c.word, 1, &data), 0);
        EXPECT_EQ(data, c.stored) << "the caller's buffer holds the stored value";
        EXPECT_EQ(Eeprom().Word(c.word), c.stored);
        EXPECT_EQ(lumo_update_nvm_checksum(hw), 0);
        EXPECT_EQ(Checksum(Words(0, 0x40)), OXA_NVM_SUM);
        ExpectSemaphoresFree();
    }
}

TEST_F(ZqjTest, WriteRegisterBoundsAndTimeOut) {
    lumo_hw* hw = Port(0x10D3);
    u16 data[2] = {1, 2};
    EXPECT_EQ(lumo_write_nvm(hw, 0, 0, data), -1);
    EXPECT_EQ(lumo_write_nvm(hw, 1023, 2, data), -1);
    EXPECT_EQ(lumo_write_nvm(hw, 1024, 1, data), -1);
    EXPECT_EQ(Count(DebugLog(), "lumo_write_nvm_zqj: nvm parameter(s) out of bounds\n"), 3u);
    // A part that stays busy: the write register never reports idle.
    Eeprom().Array().Faults().stuckBusy = true;
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_write_nvm(hw, 0x30, 2, data), -1);
    EXPECT_GE(ClockUs() - start, 100000u * 5u);
    EXPECT_LT(ClockUs() - start, 2u * 100000u * 5u) << "no second word after the time-out";
}

TEST_F(ZqjTest, FlashBehindTheMacCommitsTheShadow) {
    lumo_hw* hw = Port(0x108B, 2048, true);
    EXPECT_EQ(hw->nvm.type, static_cast<u32>(lumo_nvm_flash_hw));
    EXPECT_EQ(hw->nvm.word_size, 2048u);
    EXPECT_EQ(lumo_read_reg(hw, LUMO_EECD) & 0x00100000u, 0u);

    u16 data[2] = {0xBEEF, 0xFFFF};
    EXPECT_EQ(lumo_write_nvm(hw, 0x4A, 1, &data[1]), 0);
    EXPECT_EQ(data[1], 0xFFDF) << "word 0x4A bit 5 on a flash";
    EXPECT_EQ(lumo_write_nvm(hw, 0x7F0, 1, &data[0]), 0);
    EXPECT_EQ(Eeprom().Word(0x7F0), 0xFFFF) << "only the shadow until the commit";
    u16 back = 0;
    EXPECT_EQ(lumo_read_nvm(hw, 0x7F0, 1, &back), 0);
    EXPECT_EQ(back, 0xBEEF);

    Controller().Write32(0x103C, 0xDB00);  // this opcode wants the firmware told first
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_update_nvm_checksum(hw), 0);
    EXPECT_GE(ClockUs() - start, 5000u);
    EXPECT_EQ(Controller().State().commits, 1u);
    EXPECT_EQ(Controller().State().flashHandshake, 2u);
    EXPECT_EQ(Eeprom().Word(0x7F0), 0xBEEF);
    EXPECT_EQ(Eeprom().Word(0x4A), 0xFFDF);
    EXPECT_EQ(Checksum(Words(0, 0x40)), OXA_NVM_SUM);
    EXPECT_EQ(lumo_read_reg(hw, LUMO_EECD) & 0x00080000u, 0u);

    // A commit that never finishes: -1 after 2000 polls, the part as it was.
    Controller().Faults().commitNeverCompletes = 1;
    data[0] = 0x1111;
    EXPECT_EQ(lumo_write_nvm(hw, 0x7F1, 1, &data[0]), 0);
    const u64 again = ClockUs();
    EXPECT_EQ(lumo_update_nvm_checksum(hw), -1);
    EXPECT_GE(ClockUs() - again, 2000u * 1000u);
    EXPECT_EQ(Eeprom().Word(0x7F1), 0xFFFF);
    // ... and the next update finds it still busy.
    EXPECT_EQ(lumo_update_nvm_checksum(hw), -1);
    EXPECT_EQ(Controller().State().commits, 1u);
    ExpectSemaphoresFree();
}

TEST_F(ZqjTest, FlashValidationSetsTheChecksumFlagOnce) {
    lumo_hw* hw = Port(0x10D3, 2048, true);
    // Word 0x10 bit 4 clear, word 0x23 bit 15 clear: the flag is set and committed.
    Eeprom().SetWord(0x10, 0x0000);
    Eeprom().SetWord(0x23, 0x0023);
    std::vector<u16> image = Words(0, 0x40);
    Eeprom().SetWord(0x3F, static_cast<u16>(image[0x3F] + OXA_NVM_SUM - Checksum(image)));
    EXPECT_EQ(lumo_reset_hw(hw), 0);  // the shadow loads from the flash
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), 0);
    EXPECT_EQ(Eeprom().Word(0x23), 0x8023);
    EXPECT_EQ(Checksum(Words(0, 0x40)), OXA_NVM_SUM);
    EXPECT_EQ(Controller().State().commits, 1u);
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), 0);
    EXPECT_EQ(Controller().State().commits, 1u) << "nothing more to fix";
    ExpectSemaphoresFree();
}

TEST_F(ZqjTest, ResetKeepsTheLocallyAdministeredAddress) {
    lumo_hw* hw = Port(0x105E);
    EXPECT_EQ(lumo_read_mac_addr(hw), 0);
    const u8 expected[6] = {0x00, 0x1B, 0x21, 0x5D, 0x9A, 0x0C};
    EXPECT_EQ(memcmp(hw->mac.addr, expected, 6), 0);
    EXPECT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_TRUE(lumo_get_laa_state_zqj(hw));
    // The copy sits in the last entry.
    EXPECT_EQ(Controller().Peek(LUMO_RA + 8 * 14), Controller().Peek(LUMO_RA));
    EXPECT_EQ(Controller().Peek(LUMO_RA + 8 * 14 + 4), Controller().Peek(LUMO_RA + 4));
    // Initialisation leaves it and clears the rest.
    Controller().Write32(LUMO_RA + 8 * 13, 0x11111111);
    (void)lumo_init_hw(hw);
    EXPECT_EQ(Controller().Peek(LUMO_RA + 8 * 13), 0u);
    EXPECT_NE(Controller().Peek(LUMO_RA + 8 * 14 + 4) & LUMO_RAH_AV, 0u);
    EXPECT_NE(DebugLog().find("lumo_init_rx_addrs_generic: Clearing RAR[1-13]\n"), std::string::npos);
    ExpectSemaphoresFree();

    // The other types have no such state.
    TearDown();
    SetUp();
    hw = Port(0x107D);
    EXPECT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_FALSE(lumo_get_laa_state_zqj(hw));
}

TEST_F(ZqjTest, SerdesLinkStateMachine) {
    lumo_hw* hw = Port(0x1060);
    hw->mac.txcw = 0x800001A0u;
    hw->fc.current_mode = lumo_fc_full;
    // Negotiation failed before: a forced link takes the flow-control mode as set.
    hw->mac.autoneg_failed = 1;
    EXPECT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_EQ(hw->mac.serdes_link_state, static_cast<u32>(LUMO_SERDES_LINK_DOWN));
    constexpr u32 kSynch = 0x40000000u, kC = 0x20000000u, kIv = 0x08000000u;
    const struct {
        u32 rxcw;
        bool linkUp;
        u32 state;
        bool hasLink;
        const char* message;
    } steps[] = {
        {kSynch | kC | 0x01A0, false, LUMO_SERDES_LINK_AUTONEG_PROGRESS, false, "DOWN      -> AN_PROG"},
        {kSynch | kC | 0x01A0, true, LUMO_SERDES_LINK_AUTONEG_COMPLETE, true, "AN_PROG   -> AN_UP"},
        {kSynch | kC | 0x01A0, true, LUMO_SERDES_LINK_AUTONEG_COMPLETE, true, nullptr},
        {kSynch | kC | 0x01A0, false, LUMO_SERDES_LINK_AUTONEG_PROGRESS, false, "AN_UP     -> AN_PROG"},
        // The partner sends no configuration words: forced up, full duplex.
        {kSynch, false, LUMO_SERDES_LINK_FORCED_UP, true, "AN_PROG   -> FORCED_UP"},
        {kSynch | 0x01A0, true, LUMO_SERDES_LINK_FORCED_UP, true, nullptr},
        // Configuration words come back: negotiate again.
        {kSynch | kC | 0x01A0, true, LUMO_SERDES_LINK_AUTONEG_PROGRESS, false, "FORCED_UP -> AN_PROG"},
        {kSynch, false, LUMO_SERDES_LINK_FORCED_UP, true, "AN_PROG   -> FORCED_UP"},
        // A partner word of 0 while forced up.
        {kSynch, true, LUMO_SERDES_LINK_AUTONEG_PROGRESS, false, "FORCED_UP -> AN_PROG"},
        {kSynch | kC, false, LUMO_SERDES_LINK_DOWN, false, "AN_PROG   -> DOWN"},
        {0, false, LUMO_SERDES_LINK_DOWN, false, "ANYSTATE  -> DOWN"},
        // Invalid symbols that do not clear up within the five looks.
        {kSynch | kIv, false, LUMO_SERDES_LINK_DOWN, false, "ANYSTATE  -> DOWN"},
        {kSynch | kC | kIv, false, LUMO_SERDES_LINK_AUTONEG_PROGRESS, false, "ANYSTATE  -> AN_PROG"},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE(i);
        Controller().State().rxcw = s.rxcw;
        Controller().State().linkUp = s.linkUp ? 1 : 0;
        const size_t before = DebugLog().size();
        EXPECT_EQ(lumo_check_for_link(hw), 0);
        EXPECT_EQ(hw->mac.serdes_link_state, s.state);
        EXPECT_EQ(hw->mac.serdes_has_link != 0, s.hasLink);
        const std::string log = DebugLog().substr(before);
        if (s.message != nullptr) {
            EXPECT_NE(log.find(std::string("lumo_check_for_serdes_link_zqj: ") + s.message + "\n"), std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log.find("->"), std::string::npos) << log;
        }
        const u32 ctrl = Controller().Peek(LUMO_CTRL);
        if (s.state == LUMO_SERDES_LINK_FORCED_UP && s.message != nullptr) {
            EXPECT_EQ(ctrl & 0x41u, 0x41u) << "set link up, full duplex";
            EXPECT_EQ(ctrl & 0x18000000u, 0x18000000u) << "pause both ways";
            EXPECT_EQ(Controller().Peek(0x178), 0x000001A0u) << "no negotiation";
        }
        if (s.message != nullptr && std::string(s.message).find("-> AN_PROG") != std::string::npos &&
            std::string(s.message) != "ANYSTATE  -> AN_PROG") {
            EXPECT_EQ(ctrl & 0x40u, 0u);
            EXPECT_EQ(Controller().Peek(0x178), 0x800001A0u);
        }
    }
}

TEST_F(ZqjTest, LedDefaultByType) {
    const struct {
        u16 deviceId;
        u16 word;
        u16 led;
    } cases[] = {
        {0x108B, 0xF746, 0x1811}, {0x105E, 0xF746, 0xF746}, {0x105E, 0xFFFF, 0x8911},
        {0x105E, 0x0000, 0x8911}, {0x10D3, 0xFFFF, 0xFFFF}, {0x150C, 0xF746, 0x1811},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.word);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        Eeprom().SetWord(4, c.word);
        u16 led = 0;
        EXPECT_EQ(hw->nvm.ops.valid_led_default(hw, &led), 0);
        EXPECT_EQ(led, c.led);
    }
}

TEST_F(ZqjTest, VlanTableKeepsTheFirmwaresVlan) {
    lumo_hw* hw = Port(0x108B);
    for (u32 i = 0; i < 128; ++i) {
        Controller().Write32(LUMO_VFTA + 4 * i, 0xFFFFFFFF);
    }
    hw->mng_cookie[6] = 0x64;  // VLAN 100
    lumo_clear_vfta(hw);
    for (u32 i = 0; i < 128; ++i) {
        EXPECT_EQ(Controller().Peek(LUMO_VFTA + 4 * i), i == 3 ? (1u << 4) : 0u) << i;
    }
}

}  // namespace
