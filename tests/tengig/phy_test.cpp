// PHY access against the model's MDIO and clause-45 PHY: discovery and the
// type table, a port without a PHY, the soft reset with its time-out and
// the over-temperature skip, MDIO that never completes, the copper
// advertisement and link checks, and the scripted reset of the SFP+ PHY.
#include "tests/tengig/tengig_host.h"

#include "shared/mika/mika_phy.h"

namespace {

class TengigPhy : public tgtest::TengigTest {
protected:
    // Function 0 of a two-port adapter with this PHY (0: none).
    mika_hw* Port(u16 deviceId, u32 phyId, const std::function<void(simhost::DeviceSpec&)>& edit = nullptr,
                  const std::function<void(std::vector<u16>&)>& image = nullptr) {
        image_ = tgtest::Image(256);
        if (image) {
            image(image_);
        }
        std::vector<simhost::DeviceSpec> functions;
        for (u32 f = 0; f < 2; ++f) {
            functions.push_back(tgtest::Function(deviceId, f, image_));
            functions.back().tengigPort.phyId = phyId;
            functions.back().tengigPort.phyAddress = 5;
            if (edit) {
                edit(functions.back());
            }
        }
        Start(functions);
        return OpenPort(0);
    }
    u16 PhyReg(mika_hw* hw, u32 reg, u32 mmd) {
        u16 value = 0xDEAD;
        EXPECT_EQ(mika_read_phy_reg(hw, reg, mmd, &value), 0);
        return value;
    }
};

TEST_F(TengigPhy, DiscoveryFindsAddressIdentifierRevisionAndType) {
    const struct {
        u32 id;
        u32 extAbilities;
        u32 type;
        u32 revision;
    } cases[] = {
        {0x00A19411, 0xA4, phy_tn, 1},         {0x03A1B420, 0xA4, phy_cu_b, 0},
        {0x03A1B443, 0xA4, phy_cu_b, 3},       {0x0043A400, 0x00, phy_xs, 0},
        {0x03429052, 0x00, phy_nl, 2},         {0x01234560, 0x04, phy_cu_unknown, 0},
        {0x01234560, 0x20, phy_cu_unknown, 0}, {0x01234561, 0x80, phy_generic, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        mika_hw* hw =
            Port(0x10FB, c.id, [&](simhost::DeviceSpec& d) { d.tengigPort.phyExtAbilities = c.extAbilities; });
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(mika_identify_phy(hw), 0);
        EXPECT_EQ(hw->phy.addr, 5u);
        EXPECT_EQ(hw->phy.id, c.id & ~0xFu);
        EXPECT_EQ(hw->phy.revision, c.revision);
        EXPECT_EQ(hw->phy.type, c.type);
        ExpectSemaphoresFree();
        simhost::ClearTrace(host_);
        // Identified: nothing is asked of the hardware again.
        EXPECT_EQ(mika_identify_phy(hw), 0);
        EXPECT_TRUE(Accesses().empty());
        // The table's own answer: 0 for an identifier it does not know.
        const u32 found = c.type == phy_cu_unknown || c.type == phy_generic ? 0u : c.type;
        EXPECT_NE(DebugLog().find("mika_get_phy_type_from_id: phy type found is " + std::to_string(found) + "\n"),
                  std::string::npos);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigPhy, PortWithoutPhy) {
    for (u16 device : {0x10C8, 0x1512}) {
        SCOPED_TRACE(device);
        mika_hw* hw = Port(device, 0);
        ASSERT_NE(hw, nullptr);
        hw->phy.addr = 9;
        EXPECT_EQ(mika_identify_phy_generic(hw), MIKA_ERR_PHY_ADDR_INVALID);
        EXPECT_EQ(hw->phy.addr, 0u);
        EXPECT_EQ(hw->phy.type, static_cast<u32>(phy_unknown));
        EXPECT_EQ(mika_reset_phy(hw), MIKA_ERR_PHY);
        ExpectSemaphoresFree();
        TearDown();
        SetUp();
    }
}

TEST_F(TengigPhy, SoftReset) {
    mika_hw* hw = Port(0x10FB, 0x00A19410);
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    EXPECT_EQ(mika_reset_phy(hw), 0);
    EXPECT_EQ(ModelTrace("phy reset").size(), 1u);
    EXPECT_GE(ClockUs() - start, 100000u);
    EXPECT_LT(ClockUs() - start, 300000u);
    EXPECT_EQ(PhyReg(hw, 0, 4) & 0x8000u, 0u);
    ExpectSemaphoresFree();
}

TEST_F(TengigPhy, SoftResetThatNeverClears) {
    mika_hw* hw = Port(0x10FB, 0x00A19410, [](simhost::DeviceSpec& d) { d.tengigFaults.phyResetStuck = true; });
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    EXPECT_EQ(mika_reset_phy(hw), MIKA_ERR_RESET_FAILED);
    EXPECT_GE(ClockUs() - start, 3000000u);
    EXPECT_NE(DebugLog().find("mika_reset_phy_generic: PHY reset polling failed to complete.\n"), std::string::npos);
    ExpectSemaphoresFree();
}

TEST_F(TengigPhy, OverTemperatureSkipsTheReset) {
    mika_hw* hw = Port(0x151C, 0x00A19410, [](simhost::DeviceSpec& d) { d.tengigFaults.phyOvertemp = true; });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_tn_check_overtemp(hw), MIKA_ERR_OVERTEMP);
    EXPECT_EQ(mika_reset_phy(hw), 0);
    EXPECT_TRUE(ModelTrace("phy reset").empty());
    // Asked to reset even so.
    hw->phy.reset_if_overtemp = true;
    EXPECT_EQ(mika_reset_phy(hw), 0);
    EXPECT_EQ(ModelTrace("phy reset").size(), 1u);
    // Only that device has the alarm.
    hw->device_id = 0x10FB;
    EXPECT_EQ(mika_tn_check_overtemp(hw), 0);
}

TEST_F(TengigPhy, MdioThatNeverCompletes) {
    mika_hw* hw = Port(0x10FB, 0x00A19410, [](simhost::DeviceSpec& d) { d.tengigFaults.mdioNeverCompletes = true; });
    ASSERT_NE(hw, nullptr);
    u16 value = 0;
    EXPECT_EQ(mika_read_phy_reg_generic(hw, 2, 1, &value), MIKA_ERR_PHY);
    EXPECT_EQ(mika_write_phy_reg_generic(hw, 0x10, 7, 1), MIKA_ERR_PHY);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("mika_read_phy_reg_generic: PHY address command did not complete.\n"), std::string::npos);
    EXPECT_NE(log.find("mika_write_phy_reg_generic: PHY address cmd didn't complete\n"), std::string::npos);
    ExpectSemaphoresFree();
}

TEST_F(TengigPhy, MdioOnLanOneTakesItsOwnSemaphore) {
    mika_hw* hw = Port(0x10FB, 0x00A19410, [](simhost::DeviceSpec& d) { d.tengigFaults.firmwareSyncBits = 0x2u << 5; });
    ASSERT_NE(hw, nullptr);
    u16 value = 0;
    // The firmware holds LAN 0's PHY: port 0 cannot reach it, port 1 can.
    EXPECT_EQ(mika_read_phy_reg_generic(hw, 2, 1, &value), MIKA_ERR_SWFW_SYNC);
    mika_hw* port1 = OpenPort(1);
    ASSERT_NE(port1, nullptr);
    port1->phy.addr = 5;
    EXPECT_EQ(mika_read_phy_reg_generic(port1, 2, 1, &value), 0);
    EXPECT_EQ(value, 0x00A1u);
}

TEST_F(TengigPhy, CopperAdvertisementAndLink) {
    mika_hw* hw = Port(0x10FB, 0x00A19410);
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_identify_phy(hw), 0);
    hw->phy.ops.setup_link = mika_setup_phy_link_tnx;
    hw->phy.ops.check_link = mika_check_phy_link_tnx;
    ASSERT_EQ(mika_write_phy_reg(hw, 0x10, 7, 0x0100), 0);
    u32 speed = 0;
    bool autoneg = false;
    EXPECT_EQ(mika_get_copper_link_capabilities_generic(hw, &speed, &autoneg), 0);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_10GB_FULL | MIKA_LINK_SPEED_1GB_FULL | MIKA_LINK_SPEED_100_FULL);
    EXPECT_TRUE(autoneg);

    // 1 Gb/s alone: the 10 Gb/s and 100 Mb/s bits cleared.
    EXPECT_EQ(mika_setup_phy_link_speed(hw, MIKA_LINK_SPEED_1GB_FULL | 0x1u, true, false), 0);
    EXPECT_EQ(hw->phy.autoneg_advertised, MIKA_LINK_SPEED_1GB_FULL);
    EXPECT_EQ(PhyReg(hw, 0x20, 7) & 0x1000u, 0u);
    EXPECT_EQ(PhyReg(hw, 0x17, 7) & 0x4000u, 0x4000u);
    EXPECT_EQ(PhyReg(hw, 0x10, 7) & 0x0100u, 0u);
    EXPECT_EQ(PhyReg(hw, 1, 7) & 0x24u, 0x24u);
    bool up = false;
    EXPECT_EQ(mika_check_phy_link(hw, &speed, &up), 0);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_1GB_FULL);

    // 10 Gb/s through the generic set-up: 0x20 bit 12, the other 1 Gb/s register.
    hw->phy.autoneg_advertised = MIKA_LINK_SPEED_10GB_FULL;
    EXPECT_EQ(mika_setup_phy_link_generic(hw), 0);
    EXPECT_EQ(PhyReg(hw, 0x20, 7) & 0x1000u, 0x1000u);
    EXPECT_EQ(PhyReg(hw, 0xC400, 7) & 0x8000u, 0u);
    EXPECT_EQ(mika_check_phy_link(hw, &speed, &up), 0);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_10GB_FULL);
    ExpectSemaphoresFree();
}

TEST_F(TengigPhy, CopperSetUpWithoutPartner) {
    mika_hw* hw = Port(0x10FB, 0x00A19410, [](simhost::DeviceSpec& d) {
        d.tengigPort.phyPartner = false;
        d.tengigPort.phyFirmware = 0x01020304;
    });
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_identify_phy(hw), 0);
    hw->phy.autoneg_advertised = MIKA_LINK_SPEED_10GB_FULL;
    EXPECT_EQ(mika_setup_phy_link_tnx(hw), MIKA_ERR_LINK_SETUP);
    EXPECT_NE(DebugLog().find("mika_setup_phy_link_tnx: mika_setup_phy_link_tnx: time out"), std::string::npos);
    u32 speed = 0;
    bool up = true;
    EXPECT_EQ(mika_check_phy_link_tnx(hw, &speed, &up), 0);
    EXPECT_FALSE(up);
    u16 version = 0;
    EXPECT_EQ(mika_get_phy_firmware_version_generic(hw, &version), 0);
    EXPECT_EQ(version, 0x0102u);
    EXPECT_EQ(mika_get_phy_firmware_version_tnx(hw, &version), 0);
    EXPECT_EQ(version, 0x0304u);
}

// ---- The scripted reset of the SFP+ PHY ----

constexpr u16 kInitList = 0xA0;  // word 0x2B
constexpr u16 kScript = 0xB0;

void PutScript(std::vector<u16>& w, const std::vector<u16>& script) {
    w[0x2B] = kInitList;
    w[kInitList + 1] = mika_sfp_type_sr;
    w[kInitList + 2] = kScript;
    w[kInitList + 3] = 0xFFFF;
    w[kScript] = 0x0000;  // header
    for (size_t i = 0; i < script.size(); ++i) {
        w[kScript + 1 + i] = script[i];
    }
    w[0x3F] = tgtest::SectionChecksum(w);
}

TEST_F(TengigPhy, ScriptedResetOfTheSfpPhy) {
    const struct {
        const char* name;
        std::vector<u16> script;
        s32 status;
        const char* line;
    } cases[] = {
        {"data, delay, end",
         {0xF000, 0x1003, 0xC010, 0x1111, 0x2222, 0x3333, 0x0007, 0x1001, 0xC020, 0x4444, 0xFFFF},
         0,
         "mika_reset_phy_nl: EOL\n"},
        {"bad type", {0x1001, 0xC010, 0x1111, 0x2005, 0xFFFF}, MIKA_ERR_PHY, "mika_reset_phy_nl: Bad control type\n"},
        {"bad control value", {0xF001}, MIKA_ERR_PHY, "mika_reset_phy_nl: Bad control value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(0x10C6, 0x03429050, nullptr, [&](std::vector<u16>& w) { PutScript(w, c.script); });
        ASSERT_NE(hw, nullptr);
        ASSERT_EQ(mika_identify_phy(hw), 0);
        hw->phy.sfp_type = mika_sfp_type_sr;
        const u64 start = ClockUs();
        EXPECT_EQ(mika_reset_phy_nl(hw), c.status);
        EXPECT_NE(DebugLog().find(c.line), std::string::npos);
        EXPECT_EQ(ModelTrace("phy reset").size(), 1u);
        if (c.status == 0) {
            EXPECT_EQ(PhyReg(hw, 0xC010, 1), 0x1111u);
            EXPECT_EQ(PhyReg(hw, 0xC011, 1), 0x2222u);
            EXPECT_EQ(PhyReg(hw, 0xC012, 1), 0x3333u);
            EXPECT_EQ(PhyReg(hw, 0xC020, 1), 0x4444u);
            EXPECT_GE(ClockUs() - start, 20000u + 7000u);
            EXPECT_NE(DebugLog().find("mika_reset_phy_nl: Wrote 2222 to c011\n"), std::string::npos);
        } else if (c.script[0] == 0x1001) {
            EXPECT_EQ(PhyReg(hw, 0xC010, 1), 0x1111u);
            EXPECT_EQ(PhyReg(hw, 0xC011, 1), 0u);
        }
        ExpectSemaphoresFree();
        TearDown();
        SetUp();
    }
}

TEST_F(TengigPhy, ScriptedResetWithoutItsSequence) {
    mika_hw* hw = Port(0x10C6, 0x03429050, nullptr, [&](std::vector<u16>& w) {
        PutScript(w, {0xFFFF});
        w[kInitList + 1] = 0xFFFF;  // the list ends at once
        w[0x3F] = tgtest::SectionChecksum(w);
    });
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_identify_phy(hw), 0);
    hw->phy.sfp_type = mika_sfp_type_sr;
    EXPECT_EQ(mika_reset_phy_nl(hw), MIKA_ERR_SFP_NOT_SUPPORTED);
    EXPECT_NE(DebugLog().find("mika_get_sfp_init_sequence_offsets: No matching SFP+ module found\n"),
              std::string::npos);
    // A PHY reset that never clears.
    TearDown();
    SetUp();
    hw = Port(0x10C6, 0x03429050, [](simhost::DeviceSpec& d) { d.tengigFaults.phyResetStuck = true; });
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_identify_phy(hw), 0);
    EXPECT_EQ(mika_reset_phy_nl(hw), MIKA_ERR_PHY);
    EXPECT_NE(DebugLog().find("mika_reset_phy_nl: PHY reset did not complete.\n"), std::string::npos);
}

}  // namespace
