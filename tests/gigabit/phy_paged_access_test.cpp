// PHY access beyond the MDI control register's plain form: pqa's address
// by page, pqb's pages, debug and wake-up registers, the I2C command
// register and the Dastrel interconnect, against the controller model's
// PHYs (the pqa and pqb models answer at addresses 1 and 2, each with its
// own registers).
#include "shared/lumo/lumo_phy.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One MDI command as the host wrote it.
struct Mdi {
    bool write;
    u32 address;
    u32 reg;
    u16 data;
};

s32 TakePhy(lumo_hw*) {
    return 0;
}

class PhyAccess : public gbtest::GigabitTest {
protected:
    lumo_hw* Port(u32 phyId, u32 phyType, const std::function<void(gbtest::GigabitConfig&)>& edit = {}) {
        const auto geometry = simhost::models::DefaultGeometry(gbtest::EepromKind::Spi, 1024);
        MakeAdapter(0x105E, geometry, 0);
        gbtest::GigabitConfig config = simhost::models::DefaultConfig(0x105E, 0, geometry);
        config.phyId = phyId;
        if (edit) {
            edit(config);
        }
        MakeFunction(config);
        lumo_hw* hw = Hw();
        hw->phy.type = phyType;
        hw->phy.ops.acquire = TakePhy;
        PortOf().logging = true;
        return hw;
    }
    std::vector<Mdi> Commands() {
        std::vector<Mdi> out;
        for (const gbtest::Access& a : PortOf().accesses) {
            if (a.write && a.offset == LUMO_MDIC) {
                out.push_back({(a.value & 0x04000000u) != 0, (a.value >> 21) & 0x1F, (a.value >> 16) & 0x1F,
                               static_cast<u16>(a.value)});
            }
        }
        PortOf().accesses.clear();
        return out;
    }
    bool Logged(const std::string& line) { return DebugLog().find(line) != std::string::npos; }
};

// Which address an access reaches, and the page selection before it.
TEST_F(PhyAccess, PqaPicksTheAddressByPage) {
    lumo_hw* hw = Port(0x01410CB1, lumo_phy_pqa);
    hw->phy.ops.acquire = nullptr;  // emptied by module 0 on one device: nothing to take
    const struct {
        u32 page, reg, address;
        bool select;
        u32 selectReg;
        u16 selectValue;
    } cases[] = {
        {0, 25, 1, true, 31, 0},                                    // page-0 register 25 at address 1
        {0, 31, 1, true, 31, 0},                                    // register 31 at address 1
        {0, 9, 2, false, 0, 0},                                     // other page-0 registers at address 2
        {0, 16, 2, true, 22, 0},          {5, 20, 2, true, 22, 5},  // the page into register 22 at address 2
        {770, 18, 1, true, 31, 770 << 5},                           // page << 5 into register 31 at address 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page * 100 + c.reg);
        ASSERT_EQ(lumo_write_phy_reg_pqa(hw, (c.page << 5) | c.reg, 0x1234), 0);
        const std::vector<Mdi> m = Commands();
        ASSERT_EQ(m.size(), c.select ? 2u : 1u);
        if (c.select) {
            EXPECT_EQ(m[0].address, c.address);
            EXPECT_EQ(m[0].reg, c.selectReg);
            EXPECT_EQ(m[0].data, c.selectValue);
        }
        EXPECT_TRUE(m.back().write);
        EXPECT_EQ(m.back().address, c.address);
        EXPECT_EQ(m.back().reg, c.reg);
        EXPECT_EQ(lumo_get_phy_addr_for_pqa_page(c.page, c.reg), c.address);
    }
    // Page 5 of address 2 keeps what was written there.
    u16 value = 0;
    ASSERT_EQ(lumo_read_phy_reg_pqa(hw, (5u << 5) | 20, &value), 0);
    EXPECT_EQ(value, 0x1234u);
    ASSERT_EQ(lumo_read_phy_reg_pqa(hw, (6u << 5) | 20, &value), 0);
    EXPECT_EQ(value, 0u) << "another page";
}

TEST_F(PhyAccess, PqbPagesDebugAndWakeUpRegisters) {
    lumo_hw* hw = Port(0x004DD041, lumo_phy_pqb);
    hw->phy.addr = 7;
    // Page 768 is addressed as page 0 at address 1: page 0 into register 31 there.
    ASSERT_EQ(lumo_write_phy_reg_pqb(hw, (768u << 5) | 20, 0x0ABC), 0);
    std::vector<Mdi> m = Commands();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].address == 1 && m[0].reg == 31 && m[0].data == 0);
    EXPECT_TRUE(m[1].address == 1 && m[1].reg == 20 && m[1].data == 0x0ABC);
    u16 upper = 0;
    ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (768u << 5) | 20, &upper), 0);
    EXPECT_EQ(upper, 0x0ABCu);
    ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (770u << 5) | 20, &upper), 0);
    EXPECT_EQ(upper, 0u) << "another page";
    EXPECT_NE(Controller().State().phy.regs[20], 0x0ABCu) << "not the copper registers";
    Commands();

    // Pages 1-767: debug registers through 29/30 at address 2.
    ASSERT_EQ(lumo_write_phy_reg_pqb(hw, (1u << 5) | 3, 0x5A5A), 0);
    m = Commands();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].address == 2 && m[0].reg == 29 && m[0].data == 0x23);
    EXPECT_TRUE(m[1].address == 2 && m[1].reg == 30 && m[1].data == 0x5A5A);
    u16 value = 0;
    ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (1u << 5) | 3, &value), 0);
    EXPECT_EQ(value, 0x5A5Au);
    ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (2u << 5) | 3, &value), 0);
    EXPECT_EQ(value, 0u) << "another debug register";

    // Page 800 opens through 769/17 and leaves it as it was.
    ASSERT_EQ(lumo_write_phy_reg_pqb(hw, (769u << 5) | 17, 0x0001), 0);
    ASSERT_EQ(lumo_write_phy_reg_pqb(hw, (800u << 5) | 5, 0xBEEF), 0);
    ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (800u << 5) | 5, &value), 0);
    EXPECT_EQ(value, 0xBEEFu);
    ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (769u << 5) | 17, &value), 0);
    EXPECT_EQ(value, 0x0001u);
    Commands();

    // Powering down a pqb of non-zero revision writes debug register 67 first.
    hw->phy.revision = 1;
    ASSERT_EQ(lumo_write_phy_reg_pqb(hw, 0, 0x0800), 0);
    m = Commands();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(m[0].address == 2 && m[0].reg == 29 && m[0].data == (67 & 0x3F));
    EXPECT_TRUE(m[1].address == 2 && m[1].reg == 30 && m[1].data == 0x7EFF);
    EXPECT_TRUE(m[2].address == 2 && m[2].reg == 0 && m[2].data == 0x0800);
    hw->phy.revision = 0;
    ASSERT_EQ(lumo_write_phy_reg_pqb_locked(hw, 0, 0x0800), 0);
    EXPECT_EQ(Commands().size(), 1u) << "revision 0: the register only";
}

// The PHYs whose pages from 768 up live at address 1 page only registers
// above 15 there: registers 0-15 at address 1 are one set whatever page was
// selected last. Their page-0 registers, the identifier among them, are at
// address 2.
TEST_F(PhyAccess, UpperPagesAtAddress1PageOnlyRegistersAbove15) {
    const struct {
        u32 id;
        u32 type;
    } cases[] = {{0x004DD041, lumo_phy_pqb}, {0x01540090, lumo_phy_pqc}, {0x01410CD0, lumo_phy_pqc}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        lumo_hw* hw = Port(c.id, c.type);
        u16 value = 0;
        ASSERT_EQ(lumo_read_phy_reg_pqb(hw, 2, &value), 0);
        EXPECT_EQ(value, c.id >> 16);
        ASSERT_EQ(lumo_read_phy_reg_pqb(hw, 3, &value), 0);
        EXPECT_EQ(value, c.id & 0xFFFF);
        ASSERT_EQ(lumo_write_phy_reg_pqb(hw, (770u << 5) | 20, 0x0001), 0);  // page 770 selected
        Commands();
        ASSERT_EQ(lumo_write_phy_reg_pqb(hw, (768u << 5) | 5, 0x1357), 0);
        const std::vector<Mdi> m = Commands();
        ASSERT_EQ(m.size(), 1u) << "no page select below 16";
        EXPECT_TRUE(m[0].address == 1 && m[0].reg == 5);
        ASSERT_EQ(lumo_write_phy_reg_pqb(hw, (769u << 5) | 17, 0x0044), 0);  // page 769 selected
        ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (769u << 5) | 5, &value), 0);
        EXPECT_EQ(value, 0x1357u);
        ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (769u << 5) | 17, &value), 0);
        EXPECT_EQ(value, 0x0044u);
        ASSERT_EQ(lumo_read_phy_reg_pqb(hw, (770u << 5) | 17, &value), 0);
        EXPECT_EQ(value, 0u) << "registers above 15 by page";
        TearDown();
        SetUp();
    }
}

TEST_F(PhyAccess, PqbDebugRegistersOfOtherTypesAre16And17) {
    lumo_hw* hw = Port(0x004DD041, lumo_phy_m88);
    u16 value = 0x4242;
    ASSERT_EQ(lumo_access_phy_debug_regs_pqb(hw, 0x45, &value, false), 0);
    const std::vector<Mdi> m = Commands();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].address == 2 && m[0].reg == 16 && m[0].data == 0x05);
    EXPECT_TRUE(m[1].address == 2 && m[1].reg == 17 && m[1].data == 0x4242);
}

TEST_F(PhyAccess, I2cCommandRegister) {
    lumo_hw* hw = Port(0x02A80380, lumo_phy_ptg_2, [](gbtest::GigabitConfig& c) { c.phyI2cAddress = 3; });
    hw->phy.addr = 3;
    u16 value = 0;
    ASSERT_EQ(lumo_read_phy_reg_i2c(hw, 2, &value), 0);
    EXPECT_EQ(value, 0x02A8u) << "swapped back";
    ASSERT_EQ(lumo_write_phy_reg_i2c(hw, 4, 0x01E1), 0);
    EXPECT_EQ(Controller().State().phy.regs[4], 0x01E1u);
    bool swapped = false;
    for (const gbtest::Access& a : PortOf().accesses) {
        swapped |= a.write && a.offset == 0x1028 && (a.value & 0xFFFF) == 0xE101;
    }
    EXPECT_TRUE(swapped) << "the data go byte-swapped on the wire";

    // An address wider than the field stays out of the opcode: a write stays a write.
    hw->phy.addr = 11;
    ASSERT_EQ(lumo_write_phy_reg_i2c(hw, 4, 0x0DE1), 0);
    EXPECT_EQ(Controller().Peek(0x1028) & 0x0F000000u, 0x03000000u);
    EXPECT_EQ(Controller().State().phy.regs[4], 0x0DE1u);

    hw->phy.addr = 4;  // nobody there
    EXPECT_EQ(lumo_read_phy_reg_i2c(hw, 2, &value), LUMO_ERR_PHY);
    EXPECT_TRUE(Logged("lumo_read_phy_reg_i2c: I2CCMD Error bit set"));
}

TEST_F(PhyAccess, I2cWithoutAnsweringControllerTimesOut) {
    lumo_hw* hw = Port(0x02A80380, lumo_phy_ptg_2);
    const u64 start = ClockUs();
    u16 value = 0x7777;
    EXPECT_EQ(lumo_read_phy_reg_i2c(hw, 2, &value), LUMO_ERR_PHY);
    EXPECT_EQ(value, 0x7777u);
    EXPECT_GE(ClockUs() - start, 200u * 50u);
    EXPECT_EQ(lumo_write_phy_reg_i2c(hw, 2, 1), LUMO_ERR_PHY);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("I2CCMD Read did not complete"), std::string::npos);
    EXPECT_NE(log.find("I2CCMD Write did not complete"), std::string::npos);
}

TEST_F(PhyAccess, DastrelRegistersThroughFiveOffsetBits) {
    lumo_hw* hw = Port(0x02A80380, lumo_phy_ptg_2, [](gbtest::GigabitConfig& c) { c.dastrel = true; });
    ASSERT_EQ(lumo_write_pqd_reg(hw, 0x25, 0x1234), 0);  // only 5 reaches the interconnect
    EXPECT_EQ(Controller().State().dastrel[5], 0x1234u);
    u16 value = 0;
    ASSERT_EQ(lumo_read_pqd_reg(hw, 5, &value), 0);
    EXPECT_EQ(value, 0x1234u);
    ASSERT_EQ(lumo_write_pqd_reg_locked(hw, 6, 0x4321), 0);
    ASSERT_EQ(lumo_read_pqd_reg_locked(hw, 6, &value), 0);
    EXPECT_EQ(value, 0x4321u);
    // Without an acquire slot nothing is touched.
    hw->phy.ops.acquire = nullptr;
    PortOf().accesses.clear();
    ASSERT_EQ(lumo_write_pqd_reg(hw, 5, 0xFFFF), 0);
    EXPECT_TRUE(PortOf().accesses.empty());
    EXPECT_EQ(Controller().State().dastrel[5], 0x1234u);
}

}  // namespace
