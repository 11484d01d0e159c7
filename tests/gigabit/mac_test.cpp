// Generic MAC operations against the controller model: the station
// address the controller loads from the EEPROM, the receive-address,
// multicast and VLAN tables, LEDs, bus information, the statistics clear,
// master disable, collision distance and adaptive IFS.
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gbtest::Access;
using gbtest::EepromKind;
using simhost::models::DefaultGeometry;

class MacTest : public gbtest::GigabitTest {
protected:
    // An adapter with an EEPROM behind the read engine.
    lumo_hw* Adapter(u16 deviceId = 0x105E, u32 functions = 1) {
        MakeAdapter(deviceId, DefaultGeometry(EepromKind::Spi, 256), functions);
        for (u32 f = 0; f < functions; ++f) {
            Hw(f)->nvm.word_size = 256;
            Hw(f)->nvm.ops.read = lumo_read_nvm_eerd;
            Hw(f)->nvm.ops.valid_led_default = lumo_valid_led_default_generic;
        }
        return Hw();
    }
    std::vector<u32> Writes(u32 function = 0) {
        std::vector<u32> offsets;
        for (const Access& a : PortOf(function).accesses) {
            if (a.write) {
                offsets.push_back(a.offset);
            }
        }
        return offsets;
    }
    std::string Address(const u8* a) {
        char text[24];
        snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        return text;
    }
};

TEST_F(MacTest, StationAddressComesFromTheEepromAtPowerUpResetAndReload) {
    Adapter(0x105E, 2);
    Program({0x1100, 0x3322, 0x5544});
    Controller(0).PowerOn();
    Controller(1).PowerOn();
    ASSERT_EQ(lumo_read_mac_addr(Hw(0)), 0);
    ASSERT_EQ(lumo_read_mac_addr(Hw(1)), 0);
    EXPECT_EQ(Address(Hw(0)->mac.perm_addr), "00:11:22:33:44:55");
    EXPECT_EQ(Address(Hw(0)->mac.addr), "00:11:22:33:44:55");
    EXPECT_EQ(Address(Hw(1)->mac.perm_addr), "00:11:22:33:44:54") << "the second port flips the last bit";
    Hw(1)->mac.ops.read_mac_addr = nullptr;
    memset(Hw(1)->mac.perm_addr, 0, 6);
    ASSERT_EQ(lumo_read_mac_addr(Hw(1)), 0) << "an empty slot reads it the generic way";
    EXPECT_EQ(Address(Hw(1)->mac.perm_addr), "00:11:22:33:44:54");

    // New words reach the registers only when the controller loads them:
    // an NVM reload (self-clearing) ...
    Program({0x0A02, 0x0B0C, 0x0E0D});
    ASSERT_EQ(lumo_read_mac_addr(Hw(0)), 0);
    EXPECT_EQ(Address(Hw(0)->mac.perm_addr), "00:11:22:33:44:55");
    lumo_reload_nvm(Hw(0));
    EXPECT_EQ(Controller(0).State().reloads, 1u);
    EXPECT_EQ(Controller(0).Peek(LUMO_CTRL_EXT) & LUMO_CTRL_EXT_EE_RST, 0u);
    ASSERT_EQ(lumo_read_mac_addr(Hw(0)), 0);
    EXPECT_EQ(Address(Hw(0)->mac.perm_addr), "02:0A:0C:0B:0D:0E");

    // ... or a global reset, through CTRL or its alias.
    Program({0x2301, 0x6745, 0xAB89});
    lumo_write_reg(Hw(1), LUMO_CTRL, LUMO_CTRL_RST);
    EXPECT_EQ(Controller(1).Peek(LUMO_CTRL) & LUMO_CTRL_RST, 0u);
    ASSERT_EQ(lumo_read_mac_addr(Hw(1)), 0);
    EXPECT_EQ(Address(Hw(1)->mac.perm_addr), "01:23:45:67:89:AA");
    Program({0x0000, 0x0000, 0x0100});
    lumo_write_reg(Hw(0), 0x0004, LUMO_CTRL_RST);
    EXPECT_EQ(Controller(0).State().resets, 1u);
    ASSERT_EQ(lumo_read_mac_addr(Hw(0)), 0);
    EXPECT_EQ(Address(Hw(0)->mac.perm_addr), "00:00:00:00:00:01");

    // The oldest controller keeps the address at its own offset.
    MakeFunction(simhost::models::DefaultConfig(0x1000, 0, Eeprom().Geometry()));
    EXPECT_EQ(Controller(2).Peek(0x0040), 0u);
    EXPECT_EQ(Controller(2).Peek(0x0044), 0x80000100u);
    ASSERT_EQ(lumo_read_mac_addr(Hw(2)), 0);
    EXPECT_EQ(Address(Hw(2)->mac.perm_addr), "00:00:00:00:00:01");
}

TEST_F(MacTest, ReceiveAddressesLandInTheirRegisters) {
    lumo_hw* hw = Adapter();
    u8 a[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
    const struct {
        u32 index;
        u32 low;
        u32 high;
    } entries[] = {
        {0, 0x5400, 0x5404}, {1, 0x5408, 0x540C}, {15, 0x5478, 0x547C}, {16, 0x54E0, 0x54E4}, {20, 0x5500, 0x5504}};
    for (const auto& e : entries) {
        a[5] = static_cast<u8>(e.index);
        lumo_rar_set(hw, a, e.index);
        EXPECT_EQ(Controller().Peek(e.low), 0x3C211B00u) << e.index;
        EXPECT_EQ(Controller().Peek(e.high), 0x80000000u | (static_cast<u32>(e.index) << 8) | 0x4D) << e.index;
    }
    u8 zero[6] = {};
    lumo_rar_set(hw, zero, 15);
    EXPECT_EQ(Controller().Peek(0x547C), 0u) << "an all-zero address stays invalid";

    u8 got[6] = {};
    lumo_get_mac_addr(hw, got);
    EXPECT_EQ(Address(got), "00:1B:21:3C:4D:00");

    // Entry 0 from mac.addr, the rest cleared.
    Controller().Write32(0x5408, 0x12345678);
    Controller().Write32(0x540C, 0x8000ABCD);
    memcpy(hw->mac.addr, "\x02\x00\x00\x00\x00\x07", 6);
    lumo_init_rx_addrs_generic(hw, 16);
    EXPECT_EQ(Controller().Peek(0x5400), 0x00000002u);
    EXPECT_EQ(Controller().Peek(0x5404), 0x80000700u);
    for (u32 i = 1; i < 16; ++i) {
        EXPECT_EQ(Controller().Peek(0x5400 + 8 * i), 0u) << i;
        EXPECT_EQ(Controller().Peek(0x5404 + 8 * i), 0u) << i;
    }
    EXPECT_NE(DebugLog().find("lumo_init_rx_addrs_generic: Clearing RAR[1-15]\n"), std::string::npos);
}

TEST_F(MacTest, AlternateAddressReplacesEntryZero) {
    Adapter(0x105E, 3);
    Program({0x0800}, 0x03);  // compatibility word: a block may be present
    Program({0x0050}, 0x37);
    Program({0x1100, 0x3322, 0x5544, 0x1102, 0x3322, 0x5544, 0x1104, 0x3322, 0x5544}, 0x50);
    Hw(2)->bus.func = 2;
    ASSERT_EQ(lumo_check_alt_mac_addr_generic(Hw(2)), 0);
    EXPECT_EQ(Controller(2).Peek(0x5400), 0x33221104u) << "function 2 starts 6 words in";
    EXPECT_EQ(Controller(2).Peek(0x5404), 0x80005544u);

    // A group address is ignored; no block, or no bit 11, leaves entry 0 alone.
    Program({0x1101}, 0x50);
    const u32 before = Controller(0).Peek(0x5400);
    ASSERT_EQ(lumo_check_alt_mac_addr_generic(Hw(0)), 0);
    EXPECT_EQ(Controller(0).Peek(0x5400), before);
    EXPECT_NE(DebugLog().find("Ignoring Alternate Mac Address with MC bit set\n"), std::string::npos);
    Program({0x0000}, 0x03);
    Program({0x1100}, 0x50);
    ASSERT_EQ(lumo_check_alt_mac_addr_generic(Hw(0)), 0);
    EXPECT_EQ(Controller(0).Peek(0x5400), before);
}

TEST_F(MacTest, MulticastHashPicksTheBitOfTheTable) {
    lumo_hw* hw = Adapter();
    const struct {
        u16 registers;
        u32 filterType;
        u8 byte4, byte5;
        u32 hash;
    } cases[] = {
        {128, 0, 0x00, 0x01, 0x010},  // 01:00:5E:00:00:01
        {128, 1, 0x00, 0x01, 0x020}, {128, 2, 0x00, 0x01, 0x040}, {128, 3, 0x00, 0x01, 0x100},
        {128, 0, 0xAB, 0xCD, 0xCDA}, {128, 7, 0xAB, 0xCD, 0xCDA},  // an unknown filter type counts as 0
        {32, 0, 0xAB, 0xCD, 0x336},                                // integrated LAN: 1024 bits
        {32, 3, 0xAB, 0xCD, 0x36A},
    };
    for (const auto& c : cases) {
        hw->mac.mta_reg_count = c.registers;
        hw->mac.mc_filter_type = c.filterType;
        u8 address[6] = {0x01, 0x00, 0x5E, 0x00, c.byte4, c.byte5};
        EXPECT_EQ(lumo_hash_mc_addr(hw, address), c.hash) << c.registers << " " << c.filterType;
    }

    // The list update rewrites the whole table, last register first.
    hw->mac.mta_reg_count = 128;
    hw->mac.mc_filter_type = 0;
    for (u32 i = 0; i < 128; ++i) {
        Controller().Write32(0x5200 + 4 * i, 0xFFFFFFFF);
    }
    u8 list[12] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01, 0x01, 0x00, 0x5E, 0x7F, 0xAB, 0xCD};
    hw->mac.ops.update_mc_addr_list = lumo_update_mc_addr_list_generic;
    PortOf().logging = true;
    lumo_update_mc_addr_list(hw, list, 2);
    for (u32 i = 0; i < 128; ++i) {
        const u32 expected = i == 0 ? 1u << 16 : i == 0x66 ? 1u << 0x1A : 0;
        EXPECT_EQ(Controller().Peek(0x5200 + 4 * i), expected) << i;
    }
    const std::vector<u32> writes = Writes();
    ASSERT_EQ(writes.size(), 128u);
    EXPECT_EQ(writes.front(), 0x53FCu);
    EXPECT_EQ(writes.back(), 0x5200u);
    EXPECT_EQ(PortOf().accesses.back().offset, LUMO_STATUS) << "flushed";
}

TEST_F(MacTest, VlanTableWritesLandInTheTable) {
    lumo_hw* hw = Adapter();
    lumo_write_vfta(hw, 5, 0x1234);
    lumo_write_vfta_generic(hw, 127, 0x80000001);
    EXPECT_EQ(Controller().Peek(0x5614), 0u) << "the default slot does nothing";
    lumo_write_vfta_generic(hw, 5, 0x1234);
    EXPECT_EQ(Controller().Peek(0x5614), 0x1234u);
    EXPECT_EQ(Controller().Peek(0x57FC), 0x80000001u);
    Controller().Write32(0x5800, 0xAAAA);  // the register after the table
    lumo_clear_vfta_generic(hw);
    for (u32 i = 0; i < 128; ++i) {
        EXPECT_EQ(Controller().Peek(0x5600 + 4 * i), 0u) << i;
    }
    EXPECT_EQ(Controller().Peek(0x5800), 0xAAAAu);

    // The oldest controller's tables sit lower.
    MakeFunction(simhost::models::DefaultConfig(0x1000, 0, Eeprom().Geometry()));
    lumo_write_vfta_generic(Hw(1), 5, 0x55);
    EXPECT_EQ(Controller(1).Peek(0x0614), 0x55u);
    u8 list[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    Hw(1)->mac.mta_reg_count = 128;
    lumo_update_mc_addr_list_generic(Hw(1), list, 1);
    EXPECT_EQ(Controller(1).Peek(0x0200), 1u << 16);
}

TEST_F(MacTest, LedsFollowTheNvmWordOnCopperAndThePinOnFiber) {
    Adapter();
    simhost::models::GigabitConfig config = Controller().Config();
    config.function = 1;
    config.ledctlDefault = 0x44332211;
    MakeFunction(config);
    lumo_hw* hw = Hw(1);
    hw->nvm.word_size = 256;
    hw->nvm.ops.read = lumo_read_nvm_eerd;
    hw->nvm.ops.valid_led_default = lumo_valid_led_default_generic;
    hw->mac.ops.setup_led = lumo_setup_led_generic;

    // 0xFFFF is no setting: the default 0x8911 (LED2 code 9, LED3 code 8).
    Program({0xFFFF}, 0x04);
    u16 word = 0;
    EXPECT_EQ(lumo_valid_led_default_generic(hw, &word), 0);
    EXPECT_EQ(word, 0x8911);
    hw->phy.media_type = lumo_media_type_copper;
    ASSERT_EQ(lumo_id_led_init_generic(hw), 0);
    EXPECT_EQ(hw->mac.ledctl_default, 0x44332211u);
    EXPECT_EQ(hw->mac.ledctl_mode1, 0x0F0F2211u);
    EXPECT_EQ(hw->mac.ledctl_mode2, 0x0E0F2211u);
    const struct {
        const char* step;
        s32 (*call)(lumo_hw*);
        u32 ledctl;
    } copper[] = {
        {"setup", lumo_setup_led, 0x0F0F2211u},
        {"on", lumo_led_on_generic, 0x0E0F2211u},
        {"off", lumo_led_off_generic, 0x0F0F2211u},
        {"blink", lumo_blink_led_generic, 0x8E0F2211u},
        {"cleanup", lumo_cleanup_led_generic, 0x44332211u},
    };
    for (const auto& s : copper) {
        EXPECT_EQ(s.call(hw), 0) << s.step;
        EXPECT_EQ(Controller(1).Peek(LUMO_LEDCTL), s.ledctl) << s.step;
    }

    hw->phy.media_type = lumo_media_type_fiber;
    EXPECT_EQ(lumo_setup_led(hw), 0);
    EXPECT_EQ(Controller(1).Peek(LUMO_LEDCTL), 0x4433221Fu) << "LED0 forced off";
    EXPECT_EQ(lumo_led_on_generic(hw), 0);
    EXPECT_EQ(Controller(1).Peek(LUMO_CTRL) & (LUMO_CTRL_SWDPIN0 | LUMO_CTRL_SWDPIO0), LUMO_CTRL_SWDPIO0);
    EXPECT_EQ(lumo_led_off_generic(hw), 0);
    EXPECT_EQ(Controller(1).Peek(LUMO_CTRL) & (LUMO_CTRL_SWDPIN0 | LUMO_CTRL_SWDPIO0),
              LUMO_CTRL_SWDPIN0 | LUMO_CTRL_SWDPIO0);
    EXPECT_EQ(lumo_blink_led_generic(hw), 0);
    EXPECT_EQ(Controller(1).Peek(LUMO_LEDCTL), 0x8Eu);

    hw->mac.ops.setup_led = lumo_null_ops_generic;
    EXPECT_EQ(lumo_setup_led_generic(hw), -3) << "only from its own slot";

    // A read error gives the default and the error.
    hw->nvm.word_size = 4;
    EXPECT_EQ(lumo_valid_led_default_generic(hw, &word), -1);
    EXPECT_EQ(word, 0x8911);
}

TEST_F(MacTest, BusInformationFromTheStatusRegister) {
    Adapter();
    const struct {
        u32 status;
        u32 type, speed, width;
    } cases[] = {
        {0x0000, 1, 1, 9}, {0x0800, 1, 2, 9}, {0x1000, 1, 1, 10}, {0x2000, 2, 2, 9},
        {0x6000, 2, 3, 9}, {0xA000, 2, 5, 9}, {0xE000, 2, 8, 9},  {0x3000, 2, 2, 10},
    };
    u32 made = 0;
    for (const auto& c : cases) {
        simhost::models::GigabitConfig config = Controller().Config();
        config.function = 1;
        config.statusStraps = c.status;
        MakeFunction(config);
        lumo_hw* hw = Hw(++made);
        EXPECT_EQ(lumo_get_bus_info_pci_generic(hw), 0);
        EXPECT_EQ(hw->bus.type, c.type) << std::hex << c.status;
        EXPECT_EQ(hw->bus.speed, c.speed) << std::hex << c.status;
        EXPECT_EQ(hw->bus.width, c.width) << std::hex << c.status;
        EXPECT_EQ(hw->bus.func, 1) << "from STATUS bits 3:2";
    }
    // PCI Express: the link status is not readable here, speed and width unknown.
    lumo_hw* hw = Hw(0);
    hw->bus.func = 7;
    EXPECT_EQ(lumo_get_bus_info_pcie_generic(hw), 0);
    EXPECT_EQ(hw->bus.type, 3u);
    EXPECT_EQ(hw->bus.speed, 0u);
    EXPECT_EQ(hw->bus.width, 0u);
    EXPECT_EQ(hw->bus.func, 0);
    hw->mac.ops.set_lan_id = lumo_set_lan_id_single_port;
    hw->bus.func = 3;
    EXPECT_EQ(lumo_get_bus_info_pcie_generic(hw), 0);
    EXPECT_EQ(hw->bus.func, 0);
}

TEST_F(MacTest, StatisticsClearReadsTheBaseCounters) {
    lumo_hw* hw = Adapter();
    for (u32 offset = 0x4000; offset <= 0x40FC; offset += 4) {
        Controller().Count(offset, offset - 0x3FFF);
    }
    EXPECT_EQ(Controller().Read32(0x4060), 0x61u);
    EXPECT_EQ(Controller().Read32(0x4060), 0u) << "cleared when read";
    EXPECT_EQ(lumo_clear_hw_cntrs_base_generic(hw), 0);
    u32 cleared = 0;
    for (u32 offset = 0x4000; offset <= 0x40FC; offset += 4) {
        if (Controller().Peek(offset) == 0) {
            ++cleared;
        }
    }
    EXPECT_EQ(cleared, 37u + 1u) << "the base set and the one read above";
    EXPECT_EQ(Controller().Peek(0x405C), 0x5Du) << "not a base counter";
    EXPECT_EQ(Controller().Peek(0x40F4), 0u);
}

TEST_F(MacTest, MasterDisableWaitsForPendingRequests) {
    lumo_hw* hw = Adapter();
    hw->bus.type = lumo_bus_type_pcix;
    PortOf().logging = true;
    EXPECT_EQ(lumo_disable_pcie_master(hw), 0);
    EXPECT_TRUE(Writes().empty()) << "not PCI Express: nothing touched";

    hw->bus.type = lumo_bus_type_pci_express;
    EXPECT_EQ(lumo_disable_pcie_master(hw), 0);
    EXPECT_TRUE(Controller().Peek(LUMO_CTRL) & LUMO_CTRL_GIO_MASTER_DISABLE);
    EXPECT_EQ(lumo_enable_pcie_master_generic(hw), 0);
    EXPECT_FALSE(Controller().Peek(LUMO_CTRL) & LUMO_CTRL_GIO_MASTER_DISABLE);

    Controller().Faults().masterRequestsStuck = true;
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_disable_pcie_master(hw), -10);
    EXPECT_EQ(ClockUs() - start, 800u * 100u);
    EXPECT_NE(DebugLog().find("lumo_disable_pcie_master_generic: Master requests are pending.\n"), std::string::npos);
}

TEST_F(MacTest, SmallRegisterProcedures) {
    lumo_hw* hw = Adapter();
    Controller().Write32(LUMO_TCTL, 0xF0000FFA);
    lumo_config_collision_dist(hw);
    EXPECT_EQ(Controller().Peek(LUMO_TCTL), 0xF003FFFAu);

    // No-snoop bits replace bits 5:0 on PCI Express only.
    Controller().Write32(LUMO_GCR, 0x12345600 | 0x3F);
    lumo_set_pcie_no_snoop_generic(hw, 0x15);
    EXPECT_EQ(Controller().Peek(LUMO_GCR), 0x1234563Fu);
    hw->bus.type = lumo_bus_type_pci_express;
    lumo_set_pcie_no_snoop_generic(hw, 0x15);
    EXPECT_EQ(Controller().Peek(LUMO_GCR), 0x12345615u);

    // A control register that never reports ready.
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_write_8bit_ctrl_reg(hw, 0x0024, 3, 0x5A), -2);
    EXPECT_EQ(Controller().Peek(0x0024), 0x035Au);
    EXPECT_EQ(ClockUs() - start, 640u * 5u);
    EXPECT_NE(DebugLog().find("lumo_write_8bit_ctrl_reg_generic: Reg 00000024 did not indicate ready\n"),
              std::string::npos);

    // Stopping masks every interrupt once, then resets through the slot.
    u8 stopped = 0;
    EXPECT_EQ(lumo_stop_adapter(hw, &stopped), 0);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(Controller().Peek(LUMO_IMC), 0xFFFFFFFFu);
    Controller().Write32(LUMO_IMC, 0);
    EXPECT_EQ(lumo_stop_adapter(hw, &stopped), 0);
    EXPECT_EQ(Controller().Peek(LUMO_IMC), 0u);

    // A forced link needs a fixed MDI setting.
    hw->mac.autoneg = 0;
    hw->phy.mdix = 3;
    EXPECT_EQ(lumo_validate_mdi_setting(hw), -3);
    EXPECT_EQ(hw->phy.mdix, 1);
    EXPECT_EQ(lumo_validate_mdi_setting(hw), 0);
}

TEST_F(MacTest, AdaptiveSpacingRisesUnderCollisionsAndFallsBack) {
    lumo_hw* hw = Adapter();
    lumo_reset_adaptive(hw);
    EXPECT_NE(DebugLog().find("lumo_reset_adaptive_generic: Not in Adaptive IFS mode!\n"), std::string::npos);
    hw->mac.adaptive_ifs = 1;
    lumo_reset_adaptive(hw);
    EXPECT_EQ(hw->mac.ifs_min_val, 40);
    EXPECT_EQ(hw->mac.ifs_max_val, 80);
    const struct {
        u32 collisions, frames;
        u16 ifs;
        u8 inMode;
    } steps[] = {
        {400, 1000, 0, 0},                        // 1000 frames never raise it, whatever the collisions
        {400, 1001, 40, 1},  {300, 1200, 40, 1},  // 4 x 300 is not above 1200
        {301, 1200, 50, 1},  {1000, 2000, 60, 1}, {1000, 2000, 70, 1},
        {1000, 2000, 80, 1}, {1000, 2000, 80, 1},  // at the ceiling
        {100, 2000, 80, 1},                        // few collisions, many frames: kept
        {10, 500, 0, 0},                           // few frames: back to 0
    };
    for (const auto& s : steps) {
        hw->mac.collision_delta = s.collisions;
        hw->mac.tx_packet_delta = s.frames;
        lumo_update_adaptive(hw);
        EXPECT_EQ(hw->mac.current_ifs_val, s.ifs) << s.collisions << "/" << s.frames;
        EXPECT_EQ(hw->mac.in_ifs_mode, s.inMode) << s.collisions << "/" << s.frames;
        EXPECT_EQ(Controller().Peek(0x0458), s.ifs) << s.collisions << "/" << s.frames;
    }
}

}  // namespace

namespace {

class HostInterfaceTest : public MacTest {};

TEST_F(HostInterfaceTest, CommandRamTakesWholeDwords) {
    lumo_hw* hw = Adapter();
    for (u32 i = 0; i < 8; ++i) {
        Controller().Write32(0x8800 + 4 * i, 0xEEEEEEEE);
    }
    // A 5-byte payload behind the header: one full dword, then one byte and three zeros.
    u8 payload[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    u8 sum = 0;
    EXPECT_EQ(lumo_mng_host_if_write(hw, payload, 5, 8, &sum), 0);
    EXPECT_EQ(Controller().Peek(0x8808), 0x04030201u);
    EXPECT_EQ(Controller().Peek(0x880C), 0x00000005u);
    EXPECT_EQ(sum, 15);

    // From the middle of a dword: its other bytes stay, and no byte is
    // taken beyond the buffer.
    u8 two[2] = {0xA1, 0xB2};
    sum = 0;
    EXPECT_EQ(lumo_mng_host_if_write(hw, two, 2, 0x11, &sum), 0);
    EXPECT_EQ(Controller().Peek(0x8810), 0xEEB2A1EEu);
    EXPECT_EQ(Controller().Peek(0x8814), 0xEEEEEEEEu);
    EXPECT_EQ(sum, static_cast<u8>(0xA1 + 0xB2));

    EXPECT_EQ(lumo_mng_host_if_write(hw, payload, 5, 1780, &sum), -4) << "beyond 1784 bytes";
    EXPECT_EQ(lumo_mng_host_if_write(hw, payload, 0, 8, &sum), -4);

    // The header's checksum makes header and payload add up to 0.
    lumo_host_mng_command_header header = {0x40, 15, 0, 0, 5};
    EXPECT_EQ(lumo_mng_write_cmd_header(hw, &header), 0);
    EXPECT_EQ(header.checksum, static_cast<u8>(0 - (0x40 + 15 + 5)));
    EXPECT_EQ(Controller().Peek(0x8800), 0x40u | (static_cast<u32>(header.checksum) << 8));
    EXPECT_EQ(Controller().Peek(0x8804), 0x00050000u);
    u8 total = 0;
    for (u32 i = 0; i < 16; ++i) {
        total = static_cast<u8>(total + static_cast<u8>(Controller().Peek(0x8800 + (i & ~3u)) >> (8 * (i & 3))));
    }
    EXPECT_EQ(total, 0);
}

TEST_F(HostInterfaceTest, EnablingNeedsTheFirmwareAndNoPendingCommand) {
    lumo_hw* hw = Adapter();
    EXPECT_EQ(lumo_mng_enable_host_if(hw), -11);
    hw->mac.arc_subsystem_valid = 1;
    EXPECT_EQ(lumo_mng_enable_host_if(hw), -11) << "enable bit clear";
    Controller().Write32(LUMO_HICR, LUMO_HICR_EN | LUMO_HICR_C);
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_mng_enable_host_if(hw), -11);
    EXPECT_EQ(ClockUs() - start, 10u * 1000u);
    Controller().Write32(LUMO_HICR, LUMO_HICR_EN);
    EXPECT_EQ(lumo_mng_enable_host_if(hw), 0);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("lumo_mng_enable_host_if_generic: ARC subsystem not valid.\n"), std::string::npos);
    EXPECT_NE(log.find("lumo_mng_enable_host_if_generic: LUMO_HOST_EN bit disabled.\n"), std::string::npos);
    EXPECT_NE(log.find("lumo_mng_enable_host_if_generic: Previous command timeout failed .\n"), std::string::npos);
}

}  // namespace
