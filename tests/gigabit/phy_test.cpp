// PHY access of the zqj family against the controller model and its PHY:
// the PHY identified at set-up, register reads and writes through MDIC
// (with the page selects of the Ptg and pqa schemes) reaching the PHY's
// registers, the MDIC time-out and error bit, the PHY resets and the
// reset block; the semaphores left free after every PHY operation.
#include "shared/lumo/lumo_zqj.h"
#include "tests/gigabit/zqj_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using simhost::models::GigabitConfig;

// MDIC command fields as the PHY sees them.
struct Command {
    bool write;
    u32 reg;
    u32 data;  // written data (writes only)
    // A read compares equal whatever its data, because the low 16 bits of a read command carry
    // nothing the caller asked to write. Expected lists therefore give 0 for reads, as in {false,
    // 18, 0}, while a write must match in all three fields.
    bool operator==(const Command& o) const { return write == o.write && reg == o.reg && (!write || data == o.data); }
};
// Lets the test framework print a mismatching command list in short form. Data appear in decimal:
// register 4 written with 0x0DE1 prints as W4=3553, and a read of register 18 prints as R18.
std::ostream& operator<<(std::ostream& out, const Command& c) {
    return out << (c.write ? "W" : "R") << c.reg << (c.write ? "=" : "") << (c.write ? std::to_string(c.data) : "");
}

class PhyTest : public gbtest::ZqjPortTest {
protected:
    // The MDIC commands written since the log was started.
    std::vector<Command> Commands() {
        std::vector<Command> out;
        for (const gbtest::Access& a : PortOf().accesses) {
            if (a.write && a.offset == LUMO_MDIC) {
                // Bit 26 marks a write, bits 16 to 20 hold the register and the low half holds the
                // data. A write of 0x1234 to register 18 at address 1 goes out as 0x04321234,
                // which gives {true, 18, 0x1234}. The PHY address in bits 21 to 25 is dropped, so
                // these lists say nothing about it.
                out.push_back({(a.value & 0x04000000u) != 0, (a.value >> 16) & 0x1F, a.value & 0xFFFF});
            }
        }
        // The log is not emptied here, so a second call returns the same commands again until
        // StartLog clears them.
        return out;
    }
    // Call it after Port, so that commands issued by the set-up, such as the identifier reads of
    // some controllers, do not show up among those under test.
    void StartLog() {
        PortOf().accesses.clear();
        PortOf().logging = true;
    }
};

TEST_F(PhyTest, ZqjPortsIdentifyTheirPhy) {
    const struct {
        u16 deviceId;
        u32 phyType;
        u32 id;
        u32 revision;
        bool readsThePhy;  // types 13-14 take the identifier without asking
        // Null marks a port without a PHY, and such rows skip the accessor checks below.
        s32 (*readReg)(lumo_hw*, u32, u16*);
    } cases[] = {
        {0x105E, lumo_phy_ptg_2, 0x02A80380, 0, false, lumo_read_phy_reg_ptg},
        {0x107D, lumo_phy_ptg_2, 0x02A80380, 0, false, lumo_read_phy_reg_ptg},
        {0x108B, lumo_phy_m88, 0x01410CC0, 2, true, lumo_read_phy_reg_m88},
        {0x10D3, lumo_phy_pqa, 0x01410CB1, 1, true, lumo_read_phy_reg_pqa2},
        {0x150C, lumo_phy_pqa, 0x01410CB1, 1, true, lumo_read_phy_reg_pqa2},
        // The FPGA build reads the pqa identifier, then runs as an m88.
        {0xF0F3, lumo_phy_m88, 0x01410CB1, 1, true, lumo_read_phy_reg_m88},
        {0x105F, lumo_phy_none, 0, 0, false, nullptr},
        {0x1060, lumo_phy_none, 0, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        // Each row needs a fresh host. The framework has already run SetUp before the test body
        // and runs TearDown after it, so the pair is called in this order to keep every SetUp
        // matched by one TearDown.
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        EXPECT_EQ(hw->phy.type, c.phyType);
        EXPECT_EQ(hw->phy.id, c.id);
        EXPECT_EQ(hw->phy.revision, c.revision);
        // This has to come before the accessor calls below, since their own identifier reads go
        // through MDIC and would raise the count on ports that had not asked the PHY during
        // set-up.
        EXPECT_EQ(Phy().mdicCommands != 0, c.readsThePhy);
        if (c.readReg != nullptr) {
            EXPECT_EQ(hw->phy.ops.read_reg, c.readReg);
            EXPECT_EQ(hw->phy.addr, 1u);
            EXPECT_EQ(hw->phy.ops.reset, lumo_phy_hw_reset_generic);
            // What the PHY says about itself, through the port's accessor.
            u16 id1 = 0;
            u16 id2 = 0;
            EXPECT_EQ(lumo_read_phy_reg(hw, LUMO_PHY_ID1, &id1), 0);
            EXPECT_EQ(lumo_read_phy_reg(hw, LUMO_PHY_ID2, &id2), 0);
            // The low four bits are masked on both sides because they carry the revision. The m88
            // row shows why: its record holds 0x01410CC0 with revision 2 kept apart, so a full
            // comparison with what the PHY answers could differ in that digit.
            EXPECT_EQ((static_cast<u32>(id1) << 16 | id2) & 0xFFFFFFF0u, c.id & 0xFFFFFFF0u);
        }
        ExpectSemaphoresFree();
    }
}

// A known PHY behind the wrong controller is refused as well as an unknown one: 0x01410CC2 is the
// m88 identifier that 0x108B accepts once its low digit is masked, yet 0x10D3 turns it down. The
// messages show the identifier with its low digit still in place.
TEST_F(PhyTest, AnUnexpectedOrMissingPhyIsRefused) {
    const struct {
        u16 deviceId;
        u32 modelPhyId;
        const char* message;
    } cases[] = {
        {0x108B, 0x01410C50, "lumo_init_phy_params_zqj: PHY ID unknown: type = 0x01410c50\n"},
        {0x10D3, 0x01410CC2, "lumo_init_phy_params_zqj: PHY ID unknown: type = 0x01410cc2\n"},
        // Nobody answers at address 1: the identifier read fails on the error bit.
        {0x108B, 0, "lumo_read_phy_reg_mdic: MDI Error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.modelPhyId);
        TearDown();
        SetUp();
        s32 result = 0;
        // The edit changes the model before the set-up asks for the identifier. The outcome comes
        // back through result, because here a failed set-up is what the test expects.
        Port(c.deviceId, &result, [&](GigabitConfig& config) { config.phyId = c.modelPhyId; });
        EXPECT_EQ(result, LUMO_ERR_PHY);
        EXPECT_NE(DebugLog().find(c.message), std::string::npos) << DebugLog();
        ExpectSemaphoresFree();
    }
}

TEST_F(PhyTest, RegisterAccessReachesThePhyWithItsPageSelects) {
    const struct {
        u16 deviceId;
        u32 reg;  // as the caller names it
        u16 value;
        // Every access selects its own page, so the select appears twice, once before the write
        // and once before the read back. On Ptg, 0x1F33 goes whole to register 31 and its low five
        // bits pick register 19. On pqa, (2 << 5) | 21 puts 2 into register 22 and then uses
        // register 21.
        std::vector<Command> commands;  // what reaches MDIC for the write and the read back
    } cases[] = {
        // Ptg: 15 and below directly; above, the whole value to register 31 first.
        {0x105E, 0x04, 0x0DE1, {{true, 4, 0x0DE1}, {false, 4, 0}}},
        {0x105E, 0x0F, 0x3000, {{true, 15, 0x3000}, {false, 15, 0}}},  // read-only: reads what it is
        {0x105E, 0x12, 0x1234, {{true, 31, 0x12}, {true, 18, 0x1234}, {true, 31, 0x12}, {false, 18, 0}}},
        {0x105E, 0x1F33, 0x00AB, {{true, 31, 0x1F33}, {true, 19, 0x00AB}, {true, 31, 0x1F33}, {false, 19, 0}}},
        // m88: register & 31, no pages.
        {0x108B, 0x19, 0x0102, {{true, 25, 0x0102}, {false, 25, 0}}},
        // pqa: page (register >> 5) to register 22 for registers above 15.
        {0x10D3, 0x09, 0x0200, {{true, 9, 0x0200}, {false, 9, 0}}},
        {0x10D3, 0x14, 0x0C60, {{true, 22, 0}, {true, 20, 0x0C60}, {true, 22, 0}, {false, 20, 0}}},
        {0x10D3, (2u << 5) | 21, 0x4321, {{true, 22, 2}, {true, 21, 0x4321}, {true, 22, 2}, {false, 21, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " reg " << c.reg);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        StartLog();
        EXPECT_EQ(lumo_write_phy_reg(hw, c.reg, c.value), 0);
        u16 back = 0;
        EXPECT_EQ(lumo_read_phy_reg(hw, c.reg, &back), 0);
        EXPECT_EQ(Commands(), c.commands);
        const u16 expected = c.reg == 0x0F ? 0x3000 : c.value;
        EXPECT_EQ(back, expected);
        // These are the rows that land in page 0, where the model's register array can be looked
        // at directly. The other two, 0x1F33 and page 2 register 21, belong to other pages and are
        // judged by the read back alone.
        if (c.reg < 16 || c.reg == 0x12 || c.reg == 0x14 || c.reg == 0x19) {
            EXPECT_EQ(Phy().regs[c.reg & 31], expected) << "stored in the PHY's page 0";
        }
        ExpectSemaphoresFree();
    }
}

TEST_F(PhyTest, MdicTimeOutAndErrorBit) {
    const struct {
        u16 deviceId;
        bool neverReady;
        bool errorBit;
        bool write;
        const char* message;
        // A command that never becomes ready is polled 1920 times at 50 us, which makes 96,000 us.
        // The error bit is seen after the first poll, so that failure takes only about 50 us.
        u64 atLeastUs;  // virtual time the failing access takes
    } cases[] = {
        {0x105E, true, false, false, "lumo_read_phy_reg_mdic: MDI Read did not complete\n", 1920 * 50},
        {0x105E, true, false, true, "lumo_write_phy_reg_mdic: MDI Write did not complete\n", 1920 * 50},
        {0x108B, true, false, false, "lumo_read_phy_reg_mdic: MDI Read did not complete\n", 1920 * 50},
        {0x10D3, true, false, true, "lumo_write_phy_reg_mdic: MDI Write did not complete\n", 1920 * 50},
        {0x105E, false, true, false, "lumo_read_phy_reg_mdic: MDI Error\n", 50},
        {0x10D3, false, true, true, "lumo_write_phy_reg_mdic: MDI Error\n", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.message);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        // The knobs are turned only after Port has returned. Set earlier, they would make the
        // identifier read fail on 0x108B and 0x10D3, and the test would see a failed set-up in
        // place of a failed access.
        Phy().knobs.mdicNeverReady = c.neverReady ? 1 : 0;
        Phy().knobs.mdicError = c.errorBit ? 1 : 0;
        const u32 commandsBefore = Phy().mdicCommands;
        const u16 controlBefore = Phy().regs[LUMO_PHY_CONTROL];
        const u64 start = ClockUs();
        u16 data = 0x5A5A;
        const s32 result =
            c.write ? lumo_write_phy_reg(hw, LUMO_PHY_CONTROL, 0x0000) : lumo_read_phy_reg(hw, LUMO_PHY_CONTROL, &data);
        EXPECT_EQ(result, LUMO_ERR_PHY);
        EXPECT_GE(ClockUs() - start, c.atLeastUs);
        // The upper bound leaves 20 ms for the rest of the access, such as taking the semaphore.
        // It also proves that an error ends the wait early: those rows must finish within 20,050
        // us, far below the full 96,000.
        EXPECT_LT(ClockUs() - start, c.atLeastUs + 20000);
        EXPECT_EQ(data, 0x5A5A) << "the caller's data untouched";
        EXPECT_EQ(Phy().regs[LUMO_PHY_CONTROL], controlBefore) << "nothing reached the PHY";
        // With the error bit the command does get to the model and is counted once, so there is no
        // retry, although the register keeps its value.
        if (c.errorBit) {
            EXPECT_EQ(Phy().mdicCommands, commandsBefore + 1);
        }
        EXPECT_NE(DebugLog().find(c.message), std::string::npos) << DebugLog();
        ExpectSemaphoresFree();
    }
}

TEST_F(PhyTest, APhyTheFirmwareHoldsIsNotTouched) {
    const struct {
        u16 deviceId;
        bool swesmbi;  // SWSM bit 1 cannot be taken
        bool mdio;     // EXTCNF_CTRL bit 5 cannot be taken
        // The accessor hands on the semaphore's own error unchanged. A PHY access can therefore
        // fail with LUMO_ERR_NVM on 0x105E and 0x108B, where the refused bit is the SWSM one, and
        // callers must not expect LUMO_ERR_PHY alone.
        s32 result;
        const char* message;
    } cases[] = {
        {0x105E, true, false, LUMO_ERR_NVM, "lumo_get_hw_semaphore_zqj: Driver can't access the NVM\n"},
        {0x108B, true, false, LUMO_ERR_NVM, "lumo_get_hw_semaphore_zqj: Driver can't access the NVM\n"},
        {0x10D3, false, true, LUMO_ERR_PHY, "lumo_get_hw_semaphore_zql: Driver can't access the PHY\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        // As with the MDIC knobs, the faults start after the set-up, which has to get through to
        // the PHY for the accessors to be in place.
        Controller().Faults().refuseSwesmbi = c.swesmbi ? 1 : 0;
        Controller().Faults().firmwareHoldsMdio = c.mdio ? 1 : 0;
        const u32 commands = Phy().mdicCommands;
        u16 data = 0x5A5A;
        EXPECT_EQ(lumo_read_phy_reg(hw, LUMO_PHY_CONTROL, &data), c.result);
        // Register 0x12 lies above 15, so on 0x105E and 0x10D3 it would need a page select first.
        // The unchanged command count shows that not even the select goes out without the
        // semaphore.
        EXPECT_EQ(lumo_write_phy_reg(hw, 0x12, 0x0001), c.result);
        EXPECT_EQ(Phy().mdicCommands, commands) << "no command reached the PHY";
        EXPECT_EQ(data, 0x5A5A);
        EXPECT_TRUE(Logged(c.message)) << DebugLog();
        ExpectSemaphoresFree();
    }
}

TEST_F(PhyTest, ResetsAndTheResetBlock) {
    const struct {
        u16 deviceId;
        bool blocked;  // the firmware keeps the PHY out of reset (MANC bit 18)
        bool cfgDone;  // EEMNGCTL reports the configuration cycle done
        // The result alone does not tell whether a reset took place. A blocked reset returns 0
        // without a pulse, while 0x105E without the done bit returns an error although the PHY was
        // reset.
        s32 result;
        u32 pinPulses;  // CTRL bit 31 set and cleared
        const char* message;
    } cases[] = {
        {0x105E, false, true, 0, 1, nullptr},
        {0x105E, true, true, 0, 0, nullptr},
        {0x105E, false, false, LUMO_ERR_AUTO_READ, 1,
         "lumo_get_cfg_done_zqj: MNG configuration cycle has not completed.\n"},
        {0x108B, false, false, 0, 1, nullptr},  // the generic configuration wait only waits
        {0x10D3, false, true, 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " blocked " << c.blocked);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        Controller().Write32(0x5820, c.blocked ? 0x00040000u : 0);
        if (!c.cfgDone) {
            // Clearing EEMNGCTL takes the done bit away, so the wait after the reset runs out.
            Controller().Write32(0x1010, 0);
        }
        // Something to see go back to its default.
        ASSERT_EQ(lumo_write_phy_reg(hw, LUMO_PHY_AUTONEG_ADV, 0x0021), 0);
        const u32 resets = Phy().resets;
        StartLog();
        EXPECT_EQ(lumo_phy_hw_reset(hw), c.result);
        u32 pulses = 0;
        bool held = false;
        // A pulse is a CTRL write with the reset bit set followed by a later one with it clear.
        // Repeated writes with the bit set count once, and a bit that is never cleared counts as
        // no pulse.
        for (const gbtest::Access& a : PortOf().accesses) {
            if (a.write && a.offset == LUMO_CTRL) {
                if (a.value & LUMO_CTRL_PHY_RST) {
                    held = true;
                } else if (held) {
                    held = false;
                    ++pulses;
                }
            }
        }
        EXPECT_EQ(pulses, c.pinPulses);
        EXPECT_EQ(Phy().resets, resets + c.pinPulses);
        // The PHY's default advertisement is 0x01E1, so finding it again proves the reset reached
        // the registers, while a blocked reset leaves the 0x0021 written above.
        EXPECT_EQ(Phy().regs[LUMO_PHY_AUTONEG_ADV], c.pinPulses ? 0x01E1 : 0x0021);
        EXPECT_EQ(lumo_check_reset_block(hw), c.blocked ? LUMO_PHY_RESET_BLOCKED : 0);
        if (c.message != nullptr) {
            EXPECT_NE(DebugLog().find(c.message), std::string::npos) << DebugLog();
        }
        ExpectSemaphoresFree();
    }
}

TEST_F(PhyTest, SoftwareResetCommitsAndPowerDownHonoursTheFirmware) {
    lumo_hw* hw = Port(0x108B);
    const u32 resets = Phy().resets;
    EXPECT_EQ(lumo_phy_commit(hw), 0);
    EXPECT_EQ(Phy().resets, resets + 1);
    EXPECT_EQ(Phy().regs[LUMO_PHY_CONTROL] & LUMO_MII_CR_RESET, 0) << "reset clears itself";

    // Management firmware in charge keeps the PHY powered.
    Controller().State().regs[LUMO_FWSM / 4] = 0x3u << 1;
    // The firmware mode was placed straight into the model, whose array has one 32-bit entry per
    // register, hence the offset divided by 4. The call has no result to check, so the power-down
    // bit is the only evidence.
    lumo_power_down_phy(hw);
    EXPECT_EQ(Phy().regs[LUMO_PHY_CONTROL] & LUMO_MII_CR_POWER_DOWN, 0);
    Controller().State().regs[LUMO_FWSM / 4] = 0;
    lumo_power_down_phy(hw);
    EXPECT_NE(Phy().regs[LUMO_PHY_CONTROL] & LUMO_MII_CR_POWER_DOWN, 0);
    hw->phy.ops.power_up(hw);
    EXPECT_EQ(Phy().regs[LUMO_PHY_CONTROL] & LUMO_MII_CR_POWER_DOWN, 0);
    ExpectSemaphoresFree();
}

TEST_F(PhyTest, IdentifierTableAndAddressScan) {
    // An identifier must match beyond its low digit: 0x015403A0 is known, but 0x015403B0, one step
    // away in the next digit, is not.
    const struct {
        u32 id;
        u32 type;
    } ids[] = {
        {0x01410CC0, lumo_phy_m88},     {0x01410DC0, lumo_phy_m88}, {0x02A80380, lumo_phy_ptg_2},
        {0x01410CB1, lumo_phy_pqa},     {0x02A80320, lumo_phy_pkf}, {0x01540052, lumo_phy_zqr},
        {0x01410CD0, lumo_phy_pqc},     {0x015403A0, lumo_phy_zqu}, {0x015403B0, lumo_phy_unknown},
        {0xFFFFFFF0, lumo_phy_unknown},
    };
    for (const auto& row : ids) {
        EXPECT_EQ(lumo_get_phy_type_from_id(row.id), row.type) << std::hex << row.id;
    }
    // The scan finds the PHY at address 1; with none there it gives up at address 3.
    lumo_hw* hw = Port(0x108B);
    // The set-up already stored address 1, so it is wiped here; the 1 found afterwards can only
    // come from the scan.
    hw->phy.addr = 0;
    EXPECT_EQ(lumo_determine_phy_address(hw), 0);
    EXPECT_EQ(hw->phy.addr, 1u);
    EXPECT_EQ(hw->phy.id, 0x01410CC0u);
    // The error bit hits every address, so no candidate answers. The failed scan leaves its last
    // address, 3, in the record, which is then no longer usable for access until an address is set
    // again.
    Phy().knobs.mdicError = 1;
    EXPECT_EQ(lumo_determine_phy_address(hw), LUMO_ERR_PHY_ADDRESS);
    EXPECT_EQ(hw->phy.addr, 3u);
    ExpectSemaphoresFree();
}

}  // namespace
