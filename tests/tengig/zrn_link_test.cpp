// The second generation's link against the model's link partner: the
// capabilities of every link mode, the MAC link set-up (negotiated kinds,
// the SFI switches between 1 and 10 Gb/s), the kelvane fallback without KR
// on backplanes, dual-speed optics with their rate line and laser, the
// physical layers, the restricted device and a copper port.
#include "tests/tengig/tengig_host.h"

#include "shared/mika/mika_phy.h"
#include "shared/mika/mika_zrn.h"

namespace {

// The link mode fills bits 15:13 of MIKA_AUTOC, so mode n is n * 0x2000. The bits below and above
// it hold the restart request and the advertised kinds.
constexpr u32 kMode0 = 0x0000;
constexpr u32 kMode1 = 0x2000;
constexpr u32 kMode2 = 0x4000;
constexpr u32 kMode3 = 0x6000;
constexpr u32 kMode4 = 0x8000;
constexpr u32 kMode5 = 0xA000;
constexpr u32 kMode6 = 0xC000;
constexpr u32 kMode7 = 0xE000;
// Every link write expected in this file carries the restart bit, since a changed mode takes
// effect with a new start of the link.
constexpr u32 kRestart = 0x1000;
constexpr u32 kKr = 0x10000;
constexpr u32 kKx = 0x40000000;
constexpr u32 kKx4 = 0x80000000;
constexpr u32 kSfi = 0x20000;  // 0x042A8 serial PMA
constexpr u32 k10G = MIKA_LINK_SPEED_10GB_FULL;
constexpr u32 k1G = MIKA_LINK_SPEED_1GB_FULL;
constexpr u32 k100M = MIKA_LINK_SPEED_100_FULL;

class TengigZrnLink : public tgtest::TengigTest {
protected:
    // Starts two equal functions and opens the first. With linkModel on, MIKA_LINKS follows the
    // partner and the settings made. The edit runs last, so it can override the defaults.
    mika_hw* Port(u16 deviceId, u32 autoc, u32 autoc2 = 0,
                  const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        image_ = tgtest::Image(256);
        image_[0x2C] = 0x0001;  // any module accepted
        // Word 0x2C was just changed, so the checksum must be made again before the functions
        // receive the image.
        image_[0x3F] = tgtest::SectionChecksum(image_);
        std::vector<simhost::DeviceSpec> functions;
        for (u32 f = 0; f < 2; ++f) {
            functions.push_back(tgtest::Function(deviceId, f, image_));
            functions.back().revision = 1;
            functions.back().tengigPort.autoc = autoc;
            functions.back().tengigPort.autoc2 = autoc2;
            functions.back().tengigPort.linkModel = true;
            if (edit) {
                edit(functions.back());
            }
        }
        Start(functions);
        return OpenPort(0);
    }
    // Returns the values in the order they were written, so a test can check the sequence of
    // attempts and not just the final state.
    std::vector<u32> WritesOf(u32 offset) {
        std::vector<u32> out;
        for (const tgtest::Access& a : Writes()) {
            if (a.offset == offset) {
                out.push_back(a.value);
            }
        }
        return out;
    }
};

// Modes alone give the fixed speeds, and the advertised kinds add up in modes 4, 6 and 7: KR with
// KX in mode 4 is 10 and 1 Gb/s. The optics override the mode: in the same mode 3, a dual-speed
// port adds 1 Gb/s and a 1 Gb/s copper module leaves only that.
TEST_F(TengigZrnLink, CapabilitiesByLinkMode) {
    const struct {
        u16 device;
        u32 autoc;
        bool multispeed;
        u32 sfpType;
        u32 speed;
        bool autoneg;
    } cases[] = {
        {0x10F8, kMode0, false, mika_sfp_type_unknown, k1G, false},
        {0x10F8, kMode1, false, mika_sfp_type_unknown, k10G, false},
        {0x10F8, kMode2, false, mika_sfp_type_unknown, k1G, true},
        {0x10F8, kMode3, false, mika_sfp_type_unknown, k10G, false},
        {0x10F8, kMode4 | kKr | kKx, false, mika_sfp_type_unknown, k10G | k1G, true},
        {0x10F8, kMode6 | kKx4, false, mika_sfp_type_unknown, k10G, true},
        {0x10F8, kMode7 | kKx, false, mika_sfp_type_unknown, k100M | k1G, true},
        {0x10F8, kMode5, false, mika_sfp_type_unknown, k1G | k100M, false},
        {0x10FB, kMode3, true, mika_sfp_type_srlr_core0, k10G | k1G, true},
        {0x10FB, kMode3, false, mika_sfp_type_1g_cu_core1, k1G, true},
        {0xF0C4, kMode4 | kKr | kKx4, false, mika_sfp_type_unknown, k1G, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " autoc " << c.autoc);
        mika_hw* hw = Port(c.device, c.autoc);
        ASSERT_NE(hw, nullptr);
        // Set by hand because these ports are started without a module to identify.
        hw->phy.multispeed_fiber = c.multispeed;
        hw->phy.sfp_type = c.sfpType;
        u32 speed = 0;
        // Starting from the opposite of the expected answer makes sure that the call really sets
        // it.
        bool autoneg = !c.autoneg;
        EXPECT_EQ(mika_get_link_capabilities(hw, &speed, &autoneg), 0);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(autoneg, c.autoneg);
        // The restricted device offers only 1 Gb/s although its register advertises KR and KX4. A
        // request for 10 Gb/s alone leaves no speed to set up, so it fails before the register is
        // written.
        if (c.device == 0xF0C4) {
            EXPECT_TRUE(hw->mac.restricted_device);
            EXPECT_EQ(mika_setup_link(hw, k10G, false, false), MIKA_ERR_LINK_SETUP);
            EXPECT_TRUE(WritesOf(MIKA_AUTOC).empty());
        }
        TearDown();
        SetUp();
    }
}

// In mode 4 the requested speeds choose the advertised kinds. On SFI the mode itself changes: 3
// for 10 Gb/s, 2 for negotiated 1 Gb/s and 0 for fixed 1 Gb/s. Mode 3 without the SFI setting in
// the second register is KR and is not switched. Where the result equals the present setting
// nothing is written, so a working link is not restarted.
TEST_F(TengigZrnLink, MacLinkSetUp) {
    const struct {
        const char* name;
        u32 autoc;
        u32 autoc2;
        bool multispeed;
        bool kelvaneActive;
        u32 speed;
        bool autoneg;
        s32 status;
        std::vector<u32> writes;
    } cases[] = {
        {"1 Gb/s in mode 4: KX alone",
         kMode4 | kKr | kKx4 | kKx,
         0,
         false,
         false,
         k1G,
         true,
         0,
         {kMode4 | kKx | kRestart}},
        {"both speeds in mode 4: unchanged", kMode4 | kKr | kKx4 | kKx, 0, false, false, k10G | k1G, true, 0, {}},
        {"10 Gb/s with KR withheld", kMode4 | kKr | kKx4, 0, false, true, k10G, true, 0, {kMode4 | kKx4 | kRestart}},
        {"SFI 1 Gb/s to 10 Gb/s serial", kMode2, kSfi, true, false, k10G, true, 0, {kMode3 | kRestart}},
        {"SFI 1 Gb/s asked both speeds", kMode2, kSfi, true, false, k10G | k1G, true, 0, {}},
        {"SFI 10 Gb/s to 1 Gb/s negotiated", kMode3, kSfi, true, false, k1G, true, 0, {kMode2 | kRestart}},
        {"SFI 10 Gb/s to 1 Gb/s fixed", kMode3, kSfi, true, false, k1G, false, 0, {kMode0 | kRestart}},
        {"KR serial stays", kMode3, 0, true, false, k1G, true, 0, {}},
        {"100 Mb/s on serial", kMode3, kSfi, false, false, k100M, true, MIKA_ERR_LINK_SETUP, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(0x10F8, c.autoc, c.autoc2, [](simhost::DeviceSpec& d) { d.tengigPort.partner = false; });
        ASSERT_NE(hw, nullptr);
        hw->phy.multispeed_fiber = c.multispeed;
        // While this flag is set, KR is left out of what is advertised even though the port has
        // it.
        hw->phy.kelvane_active = c.kelvaneActive;
        // Called by name, since the setup_link operation of this device is the kelvane routine
        // wrapped around it. The last argument is false, so the call returns 0 without a partner.
        EXPECT_EQ(mika_setup_mac_link_zrn(hw, c.speed, c.autoneg, false), c.status);
        EXPECT_EQ(WritesOf(MIKA_AUTOC), c.writes);
        TearDown();
        SetUp();
    }
    // Waiting for a negotiation that never completes.
    mika_hw* hw = Port(0x10F8, kMode4 | kKx4 | kKx, 0, [](simhost::DeviceSpec& d) { d.tengigPort.partner = false; });
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    // With waiting on, the missing partner costs the full 4.5 s and ends in an error.
    EXPECT_EQ(mika_setup_mac_link_zrn(hw, k1G, true, true), MIKA_ERR_AUTONEG_NOT_COMPLETE);
    EXPECT_GE(ClockUs() - start, 4500000u);
    EXPECT_NE(DebugLog().find("mika_setup_mac_link_zrn: Autoneg did not complete.\n"), std::string::npos);
}

// The first attempt advertises what the register already holds and so leaves no write. If no link
// follows, KR is dropped and the link restarted. With a link, that state stays and kelvane_active
// remains true; without one, KR is put back by a second write. A link on the first attempt ends
// the sequence, so the KX partner causes no write.
TEST_F(TengigZrnLink, KelvaneFallsBackWithoutKr) {
    const struct {
        const char* name;
        bool partner;
        u32 kinds;
        bool krFails;
        u32 autoc;
        std::vector<u32> writes;
        bool up;
        u32 speed;
        bool active;
        bool downgraded;
    } cases[] = {
        {"no partner: KR advertised again",
         false,
         0x7,
         false,
         kMode4 | kKr | kKx4,
         {kMode4 | kKx4 | kRestart, kMode4 | kKr | kKx4 | kRestart},
         false,
         0,
         false,
         false},
        {"KR training fails: KX4 without KR",
         true,
         0x3,
         true,
         kMode4 | kKr | kKx4,
         {kMode4 | kKx4 | kRestart},
         true,
         k10G,
         true,
         false},
        {"a KX partner", true, 0x4, false, kMode4 | kKr | kKx4 | kKx, {}, true, k1G, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(0x10F8, c.autoc, 0, [&](simhost::DeviceSpec& d) {
            d.tengigPort.partner = c.partner;
            d.tengigPort.partnerAn = c.kinds;
            d.tengigFaults.krTrainingFails = c.krFails;
        });
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(hw->mac.ops.setup_link, mika_setup_mac_link_kelvane);
        // The reset keeps the link settings found, KR among them.
        ASSERT_EQ(mika_reset_hw(hw), 0);
        // After KR has been dropped, the register no longer shows that the port supports it. The
        // stored settings do, and restoring KR depends on them.
        ASSERT_TRUE(hw->mac.orig_link_settings_stored);
        // The reset's own writes must not count among the attempts.
        simhost::ClearTrace(host_);
        EXPECT_EQ(mika_setup_link(hw, k10G | k1G, true, false), 0);
        EXPECT_EQ(WritesOf(MIKA_AUTOC), c.writes);
        EXPECT_EQ(hw->phy.kelvane_active, c.active);
        u32 speed = 0;
        bool up = false;
        EXPECT_EQ(mika_check_link(hw, &speed, &up, false), 0);
        EXPECT_EQ(up, c.up);
        if (c.up) {
            // With the link down the reported speed has no expected value, so it is left
            // unchecked.
            EXPECT_EQ(speed, c.speed);
        }
        // The message is due only when the link came up below the best advertised speed, as with 1
        // Gb/s from a KX partner while KR and KX4 were on offer.
        EXPECT_EQ(
            DebugLog().find("Kelvane has downgraded the link speed from the maximum advertised\n") != std::string::npos,
            c.downgraded);
        TearDown();
        SetUp();
    }
}

// Bit 5 of the pin register is the rate line, set for 10 Gb/s (0x2020) and clear for 1 Gb/s
// (0x2000). Bit 3 is the laser, pulsed off and on by 0x2028 and 0x2020. The port starts in mode 3,
// so the 10 Gb/s try writes no link mode; the 1 Gb/s try writes mode 2, and going back writes mode
// 3.
TEST_F(TengigZrnLink, DualSpeedOptics) {
    const struct {
        const char* name;
        bool partner;
        u32 speeds;
        std::vector<u32> pins;
        std::vector<u32> autoc;
        u32 linkSpeed;
    } cases[] = {
        {"no partner: 10, 1, then 10 Gb/s again",
         false,
         0x3,
         {0x2020, 0x2028, 0x2020, 0x2000, 0x2020},
         {kMode2 | kRestart, kMode3 | kRestart},
         0},
        {"a 1 Gb/s partner", true, 0x2, {0x2020, 0x2028, 0x2020, 0x2000}, {kMode2 | kRestart}, k1G},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(0x10FB, kMode3, kSfi, [&](simhost::DeviceSpec& d) {
            d.tengigPort.sfpPresent = true;
            d.tengigPort.partner = c.partner;
            d.tengigPort.partnerSpeeds = c.speeds;
        });
        ASSERT_NE(hw, nullptr);
        hw->phy.multispeed_fiber = true;
        // The operations were picked at opening, before the dual-speed flag was set, so they must
        // be chosen again for the multispeed set-up to be used.
        mika_init_mac_link_ops_zrn(hw);
        // Allows the laser pulse. The set-up clears the flag after the first one, so the later
        // tries change the rate line without pulsing again.
        hw->mac.autotry_restart = true;
        EXPECT_EQ(hw->mac.ops.setup_link, mika_setup_mac_link_multispeed_fiber);
        EXPECT_EQ(mika_setup_link(hw, k10G | k1G, true, false), 0);
        EXPECT_EQ(WritesOf(0x00020), c.pins);
        EXPECT_EQ(WritesOf(MIKA_AUTOC), c.autoc);
        // Both requested speeds are remembered, not just the one tried last.
        EXPECT_EQ(hw->phy.autoneg_advertised, k10G | k1G);
        EXPECT_FALSE(hw->mac.autotry_restart);
        u32 speed = 0;
        bool up = false;
        EXPECT_EQ(mika_check_link(hw, &speed, &up, false), 0);
        EXPECT_EQ(up, c.linkSpeed != 0);
        if (up) {
            EXPECT_EQ(speed, c.linkSpeed);
        }
        // The laser off drops the link.
        mika_disable_tx_laser(hw);
        EXPECT_EQ(Reg(MIKA_LINKS) & MIKA_LINKS_UP, 0u);
        TearDown();
        SetUp();
    }
}

// In mode 1 the bits beside the mode tell CX4 (0x100), KX4 (0x080) and XAUI (neither) apart. Mode
// 4 adds up all the advertised kinds. Mode 3 is KR unless the second register says SFI, in which
// case the module's own data decides. Mode 5 has no layer to report.
TEST_F(TengigZrnLink, PhysicalLayers) {
    const struct {
        u16 device;
        u32 autoc;
        u32 autoc2;
        u8 comp10g;  // 0: no module
        u32 layer;
    } cases[] = {
        {0x10F8, kMode0 | 0x200, 0, 0, MIKA_PHYSICAL_LAYER_1000BASE_KX | MIKA_PHYSICAL_LAYER_1000BASE_BX},
        {0x10F8, kMode1 | 0x100, 0, 0, MIKA_PHYSICAL_LAYER_10GBASE_CX4},
        {0x10F8, kMode1 | 0x080, 0, 0, MIKA_PHYSICAL_LAYER_10GBASE_KX4},
        {0x10F8, kMode1, 0, 0, MIKA_PHYSICAL_LAYER_10GBASE_XAUI},
        {0x10F8, kMode3, 0, 0, MIKA_PHYSICAL_LAYER_10GBASE_KR},
        {0x10F8, kMode4 | kKr | kKx4 | kKx, 0, 0,
         MIKA_PHYSICAL_LAYER_10GBASE_KR | MIKA_PHYSICAL_LAYER_10GBASE_KX4 | MIKA_PHYSICAL_LAYER_1000BASE_KX},
        {0x10F8, kMode5, 0, 0, MIKA_PHYSICAL_LAYER_UNKNOWN},
        {0x10FB, kMode3, kSfi, 0x10, MIKA_PHYSICAL_LAYER_10GBASE_SR},
        {0x10FB, kMode3, kSfi, 0x20, MIKA_PHYSICAL_LAYER_10GBASE_LR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.autoc << " module " << u32(c.comp10g));
        mika_hw* hw = Port(c.device, c.autoc, c.autoc2, [&](simhost::DeviceSpec& d) {
            if (c.comp10g != 0) {
                d.tengigPort.sfpPresent = true;
                std::vector<u8> bytes(64, 0);
                // Identifier 3 is an SFP module, and byte 3 holds its 10 Gb/s compliance codes:
                // 0x10 for SR and 0x20 for LR.
                bytes[0] = 3;
                bytes[3] = c.comp10g;
                d.sfpBytes.push_back(simhost::ByteRun{0, bytes});
            }
        });
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(mika_get_supported_physical_layer(hw), c.layer);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigZrnLink, CopperPortAndLoopback) {
    mika_hw* hw = Port(0x10FA, kMode3, 0, [](simhost::DeviceSpec& d) {
        d.tengigPort.phyId = 0x00A19410;
        d.tengigPort.phyAddress = 2;
    });
    ASSERT_NE(hw, nullptr);
    // Identifying the PHY is what turns this into a copper port: the link operations checked below
    // are replaced in the course of this call, so it must come before the set-up.
    ASSERT_EQ(hw->phy.ops.init(hw), 0);
    EXPECT_EQ(hw->phy.type, static_cast<u32>(phy_tn));
    EXPECT_EQ(hw->mac.ops.setup_link, mika_setup_copper_link_zrn);
    EXPECT_EQ(hw->mac.ops.get_link_capabilities, mika_get_copper_link_capabilities_generic);
    EXPECT_EQ(hw->phy.ops.check_link, mika_check_phy_link_tnx);
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_setup_link(hw, k10G | k1G, true, false), 0);
    // The speeds are negotiated by the PHY. The MAC keeps its mode 3 and is only restarted once.
    EXPECT_EQ(WritesOf(MIKA_AUTOC), (std::vector<u32>{kMode3 | kRestart}));
    u32 speed = 0;
    bool up = false;
    EXPECT_EQ(mika_check_phy_link(hw, &speed, &up), 0);
    EXPECT_TRUE(up);
    // The PHY's link and the MAC's link are read separately, and both have to be up.
    EXPECT_EQ(mika_check_link(hw, &speed, &up, false), 0);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, k10G);
    // MAC loopback on a port without a partner shows the link up at 10 Gb/s.
    TearDown();
    SetUp();
    hw = Port(0x10F8, kMode4 | kKx4, 0, [](simhost::DeviceSpec& d) { d.tengigPort.partner = false; });
    ASSERT_NE(hw, nullptr);
    // The link must be seen down first, so that its coming up below can only be due to the
    // loopback.
    EXPECT_EQ(Reg(MIKA_LINKS) & MIKA_LINKS_UP, 0u);
    SetReg(0x04240, 0x8000);
    EXPECT_EQ(Reg(MIKA_LINKS) & (MIKA_LINKS_UP | MIKA_LINKS_SPEED), MIKA_LINKS_UP | MIKA_LINKS_SPEED_10G);
}

}  // namespace
