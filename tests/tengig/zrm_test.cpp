// The first generation's own operations against the model: link modes and
// capabilities, the MAC link set-up and start, physical layers by device,
// the link check of 0x150B, flow control at 1 Gb/s, the four-bit VLAN and
// address pool tables, analog registers, the LAN identity, the resets
// (ten-fold on revision 0, doubled after a stuck master, the link-mode
// memory) and the start with relaxed ordering and completion timeout.
#include "tests/support/tracefold.h"
#include "tests/tengig/tengig_host.h"

#include "access/src/hwbus_i.h"
#include "shared/mika/mika_phy.h"
#include "shared/mika/mika_zrm.h"

#include <algorithm>

namespace {

// The link mode is the three-bit field at bit 13 of MIKA_AUTOC, so mode n is written as n << 13
// throughout; mode 4 is 0x8000.
constexpr u32 kMode4 = 4u << 13;
constexpr u32 kKx4 = 0x80000000u;
constexpr u32 kKx = 0x40000000u;

class TengigZrm : public tgtest::TengigTest {
protected:
    // Builds both functions of an adapter and opens one. Revision 1 is set before the edit runs,
    // so a test can still choose revision 0, which takes a different reset path.
    mika_hw* Port(u16 deviceId, const std::function<void(simhost::DeviceSpec&)>& edit = nullptr,
                  const std::function<void(std::vector<u16>&)>& image = nullptr, u32 function = 0) {
        image_ = tgtest::Image(256);
        if (image) {
            image(image_);
            // The checksum has to be computed after the edit and before the image is handed to the
            // functions; otherwise the changed image would carry a checksum for the old words.
            image_[0x3F] = tgtest::SectionChecksum(image_);
        }
        std::vector<simhost::DeviceSpec> functions;
        for (u32 f = 0; f < 2; ++f) {
            functions.push_back(tgtest::Function(deviceId, f, image_));
            functions.back().revision = 1;
            if (edit) {
                edit(functions.back());
            }
        }
        Start(functions);
        return OpenPort(function);
    }
    // Counts the writes found in the trace. A test that wants only those of one call clears the
    // trace just before it.
    size_t WritesTo(u32 offset) {
        const std::vector<tgtest::Access> writes = Writes();
        return static_cast<size_t>(
            std::count_if(writes.begin(), writes.end(), [&](const tgtest::Access& a) { return a.offset == offset; }));
    }
};

// The mode alone settles speed and negotiation in modes 0 to 2. In modes 4 and 6 the speeds follow
// the advertised kinds: KX4 adds 10 Gb/s and KX adds 1 Gb/s. Modes 3 and 7 are refused, and their
// speed is not compared.
TEST_F(TengigZrm, LinkCapabilitiesByMode) {
    const struct {
        u32 autoc;
        s32 status;
        u32 speed;
        bool autoneg;
    } cases[] = {
        {0u << 13, 0, MIKA_LINK_SPEED_1GB_FULL, false},
        {1u << 13, 0, MIKA_LINK_SPEED_10GB_FULL, false},
        {2u << 13, 0, MIKA_LINK_SPEED_1GB_FULL, true},
        {kMode4 | kKx4, 0, MIKA_LINK_SPEED_10GB_FULL, true},
        {(6u << 13) | kKx4 | kKx, 0, MIKA_LINK_SPEED_10GB_FULL | MIKA_LINK_SPEED_1GB_FULL, true},
        {7u << 13, MIKA_ERR_LINK_SETUP, 0, false},
        {3u << 13, MIKA_ERR_LINK_SETUP, 0, false},
    };
    mika_hw* hw = Port(0x10B6);
    ASSERT_NE(hw, nullptr);
    // One port serves all the cases because the register is consulted as long as no link settings
    // are stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoc);
        SetReg(MIKA_AUTOC, c.autoc);
        u32 speed = 0;
        bool autoneg = false;
        EXPECT_EQ(mika_get_link_capabilities(hw, &speed, &autoneg), c.status);
        if (c.status == 0) {
            EXPECT_EQ(speed, c.speed);
            EXPECT_EQ(autoneg, c.autoneg);
        }
    }
    // The stored link mode counts, not the register.
    hw->mac.orig_autoc = 1u << 13;
    // The last case left mode 3 in the register, which would be refused. Success with 10 Gb/s and
    // no negotiation can therefore only come from the stored mode 1.
    hw->mac.orig_link_settings_stored = true;
    u32 speed = 0;
    bool autoneg = true;
    EXPECT_EQ(mika_get_link_capabilities(hw, &speed, &autoneg), 0);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_10GB_FULL);
    EXPECT_FALSE(autoneg);
}

TEST_F(TengigZrm, MacLinkSetUpAndStart) {
    mika_hw* hw = Port(0x10B6, [](simhost::DeviceSpec& d) { d.tengigPort.autoc = kMode4 | kKx4 | kKx; });
    ASSERT_NE(hw, nullptr);
    // 100 Mb/s only: refused, the register untouched.
    EXPECT_EQ(mika_setup_link(hw, MIKA_LINK_SPEED_100_FULL, true, false), MIKA_ERR_LINK_SETUP);
    EXPECT_EQ(WritesTo(MIKA_AUTOC), 0u);
    EXPECT_EQ(Reg(MIKA_AUTOC), kMode4 | kKx4 | kKx);
    // 10 Gb/s: KX left out, negotiation restarted; it never completes.
    simhost::ClearTrace(host_);
    u64 start = ClockUs();
    EXPECT_EQ(mika_setup_link(hw, MIKA_LINK_SPEED_10GB_FULL, true, true), MIKA_ERR_AUTONEG_NOT_COMPLETE);
    // The call waits 4.5 s for the negotiation and then another 50 ms, so at least 4.55 s pass on
    // the clock. When the completion bit is already set, as further down, only the 50 ms remain.
    EXPECT_GE(ClockUs() - start, 4500000u + 50000u);
    EXPECT_EQ(Reg(MIKA_AUTOC), kMode4 | kKx4 | MIKA_AUTOC_AN_RESTART);
    // Dropping KX and restarting the negotiation take one write each at most; the value read above
    // holds the outcome of both.
    EXPECT_EQ(WritesTo(MIKA_AUTOC), 2u);
    EXPECT_NE(DebugLog().find("mika_start_mac_link_zrm: Autonegotiation did not complete.\n"), std::string::npos);
    // Completed: 50 ms and done.
    SetReg(MIKA_LINKS, MIKA_LINKS_KX_AN_COMP);
    start = ClockUs();
    EXPECT_EQ(mika_setup_link(hw, MIKA_LINK_SPEED_10GB_FULL, true, true), 0);
    EXPECT_GE(ClockUs() - start, 50000u);
    EXPECT_LT(ClockUs() - start, 60000u);
}

// Some devices settle the answer by their ID: 0x10F4 is LR even with a zero link mode, while
// 0x10B6 with the same zero reports BX. For 0x10C8 the PHY's identifier brings in the copper
// layers. The backplane devices go by the mode and the bits beside it.
TEST_F(TengigZrm, PhysicalLayers) {
    const struct {
        u16 device;
        u32 autoc;
        u32 phyId;
        u32 layer;
    } cases[] = {
        {0x10C7, kMode4 | kKx4, 0, MIKA_PHYSICAL_LAYER_10GBASE_SR},
        {0x10F4, 0, 0, MIKA_PHYSICAL_LAYER_10GBASE_LR},
        {0x10B6, kMode4 | kKx4 | kKx, 0, MIKA_PHYSICAL_LAYER_10GBASE_KX4 | MIKA_PHYSICAL_LAYER_1000BASE_KX},
        {0x10DD, (1u << 13) | 0x100u, 0, MIKA_PHYSICAL_LAYER_10GBASE_CX4},
        {0x10B6, (2u << 13) | 0x200u, 0, MIKA_PHYSICAL_LAYER_1000BASE_KX},
        {0x10B6, 0, 0, MIKA_PHYSICAL_LAYER_1000BASE_BX},
        {0x10C8, 0, 0x00A19410,
         MIKA_PHYSICAL_LAYER_10GBASE_T | MIKA_PHYSICAL_LAYER_1000BASE_T | MIKA_PHYSICAL_LAYER_100BASE_TX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        mika_hw* hw = Port(c.device, [&](simhost::DeviceSpec& d) {
            d.tengigPort.autoc = c.autoc;
            d.tengigPort.phyId = c.phyId;
        });
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(mika_get_supported_physical_layer(hw), c.layer);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigZrm, LinkOf150BNeedsThePhysLink) {
    mika_hw* hw = Port(0x150B, [](simhost::DeviceSpec& d) {
        d.tengigPort.phyId = 0x00A19410;
        d.tengigPort.phyPartner = false;
    });
    ASSERT_NE(hw, nullptr);
    // The PHY must be known before the link check can ask it for its own link state.
    ASSERT_EQ(mika_identify_phy(hw), 0);
    // The MAC claims a link at 10 Gb/s (bit 29 set) while the PHY has no partner, so the two
    // disagree.
    SetReg(MIKA_LINKS, MIKA_LINKS_UP | 0x20000000u);
    u32 speed = 0;
    bool up = true;
    const u64 start = ClockUs();
    EXPECT_EQ(mika_check_link(hw, &speed, &up, false), 0);
    EXPECT_FALSE(up);
    // The PHY is given 5 s to come up even though the caller passed false for waiting.
    EXPECT_GE(ClockUs() - start, 5000000u);
    EXPECT_NE(DebugLog().find("mika_validate_link_ready: Link was indicated but link is down\n"), std::string::npos);
    // Another device takes the MAC's word.
    hw->device_id = 0x10C8;
    // Only the ID in hw was changed; the PHY still has no partner. The same registers now read as
    // a link that is up, so the extra check depends on the device ID.
    EXPECT_EQ(mika_check_link(hw, &speed, &up, false), 0);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_10GB_FULL);
}

TEST_F(TengigZrm, FlowControlAtOneGigabit) {
    mika_hw* hw = Port(0x10B6);
    ASSERT_NE(hw, nullptr);
    SetReg(MIKA_LINKS, MIKA_LINKS_UP);  // bit 29 clear: 1 Gb/s
    hw->fc.requested_mode = mika_fc_full;
    hw->fc.disable_fc_autoneg = true;
    hw->fc.low_water = 0x100;
    hw->fc.high_water = 0x200;
    hw->fc.pause_time = 0x680;
    // Full flow control was asked for, but at 1 Gb/s it is cut down to sending pause frames only.
    // The status says that nothing was negotiated, yet the registers are still programmed, as the
    // checks below show.
    EXPECT_EQ(mika_fc_enable(hw, 1), MIKA_ERR_FC_NOT_NEGOTIATED);
    EXPECT_EQ(hw->fc.current_mode, static_cast<u32>(mika_fc_tx_pause));
    EXPECT_EQ(Reg(MIKA_FCTRL) & 0xE000u, 0x2000u);
    EXPECT_EQ(Reg(MIKA_FCCFG) & 0x18u, 0x8u);
    // The index 1 passed to the call selects the second pair of water-mark registers and the upper
    // half of MIKA_FCTTV(0).
    EXPECT_EQ(Reg(0x03228), 0x100u);
    EXPECT_EQ(Reg(0x03268), 0x200u | MIKA_FCRT_XON);
    EXPECT_EQ(Reg(MIKA_FCTTV(0)) >> 16, 0x680u);
    // The refresh time is half the pause time: 0x680 / 2 = 0x340.
    EXPECT_EQ(Reg(MIKA_FCRTV), 0x340u);
}

TEST_F(TengigZrm, VlanAndAddressPools) {
    mika_hw* hw = Port(0x10B6);
    ASSERT_NE(hw, nullptr);
    // Each VLAN has a four-bit pool entry, eight to a word, in four banks of 128 words. VLAN 4095
    // is in filter word 4095 / 32 = 127, at bit 31; 31 / 8 gives bank 3 and 31 % 8 gives entry 7,
    // the top four bits.
    const u32 word = 0x0A200u + 4u * (3u * 128u + 127u);
    SetReg(word, 0x01234567u);
    EXPECT_EQ(mika_set_vfta(hw, 4095, 3, true), 0);
    // Only the top digit changes, from 0 to 3; the seven other VLANs in the word keep their pools.
    EXPECT_EQ(Reg(word), 0x31234567u);
    EXPECT_EQ(Reg(MIKA_VFTA(127)), 0x80000000u);
    // A pool beyond four bits would overwrite the neighbours: refused.
    simhost::ClearTrace(host_);
    // 15 is the largest pool that fits four bits and 4095 the largest VLAN, so each call is one
    // past a limit. Both must fail before anything is written.
    EXPECT_EQ(mika_set_vfta(hw, 4094, 16, true), MIKA_ERR_PARAM);
    EXPECT_EQ(mika_set_vfta(hw, 4096, 1, true), MIKA_ERR_PARAM);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(mika_set_vfta(hw, 4095, 3, false), 0);
    EXPECT_EQ(Reg(MIKA_VFTA(127)), 0u);
    EXPECT_EQ(mika_clear_vfta(hw), 0);
    // The word still held the neighbours' pools, so a zero here shows that clearing covers the
    // pool table as well as the filter bits.
    EXPECT_EQ(Reg(word), 0u);

    SetReg(MIKA_RAH(3), 0x80001234u);
    EXPECT_EQ(mika_set_poolq(hw, 3, 5), 0);
    // Pool 5 goes in at bit 18, giving 0x80141234. The valid bit and the address bytes in the low
    // half must survive both setting and clearing.
    EXPECT_EQ(Reg(MIKA_RAH(3)), 0x80001234u | (5u << 18));
    EXPECT_EQ(mika_clear_poolq(hw, 3, 0), 0);
    EXPECT_EQ(Reg(MIKA_RAH(3)), 0x80001234u);
    // The receive-address entries run from 0 to 15, so 16 is the first index to be refused.
    EXPECT_EQ(mika_set_poolq(hw, 16, 1), MIKA_ERR_INVALID_ARGUMENT);
    EXPECT_NE(DebugLog().find("mika_set_poolq_zrm: RAR index 16 is out of range.\n"), std::string::npos);
}

// Port 1 is the one opened. Flag 0x0002 alone makes it PCI function 0; with 0x0008 or 0x0001 added
// it remains function 1. Its lan_id is 1 in all the cases, so the two numbers must not be used for
// one another.
TEST_F(TengigZrm, LanIdentityWithPortZeroDisabled) {
    const struct {
        u16 flags;
        u16 func;
    } cases[] = {{0x0002, 0}, {0x000A, 1}, {0x0003, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        mika_hw* hw = Port(
            0x10B6, nullptr, [&](std::vector<u16>& w) { w[tgtest::kControlSection + 5] = c.flags; }, 1);
        ASSERT_NE(hw, nullptr);
        mika_get_bus_info(hw);
        EXPECT_EQ(hw->bus.lan_id, 1u);
        EXPECT_EQ(hw->bus.func, c.func);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigZrm, ResetOfLaterRevisions) {
    mika_hw* hw = Port(0x10B6, [](simhost::DeviceSpec& d) { d.tengigPort.autoc = kMode4 | kKx4; });
    ASSERT_NE(hw, nullptr);
    // Keeps the PHY out of the sequence, leaving the MAC's own reset to be observed.
    hw->phy.reset_disable = true;
    // The analog step: bit 4 of 0x24 and bits 7:4 of 0x0B-0x0D cleared.
    SetReg(0x04800, (0x24u << 8) | 0x11u);
    // An analog write puts the register number in bits 15:8 and the value in bits 7:0. Here 0xF3
    // must become 0x03, and 0x5A in 0x0D must become 0x0A.
    SetReg(0x04800, (0x0Bu << 8) | 0xF3u);
    SetReg(0x04800, (0x0Du << 8) | 0x5Au);
    SetReg(0x110B0, 0xFFFFFFFFu);
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_reset_hw(hw), 0);
    EXPECT_EQ(ModelTrace("device reset").size(), 1u);
    u8 value = 0;
    mika_read_analog_reg8(hw, 0x24, &value);
    EXPECT_EQ(value, 0x01u);
    mika_read_analog_reg8(hw, 0x0B, &value);
    EXPECT_EQ(value, 0x03u);
    mika_read_analog_reg8(hw, 0x0D, &value);
    EXPECT_EQ(value, 0x0Au);
    EXPECT_EQ(Reg(0x110B0), 0u);  // the reset left it 0; only the four bits are written
    // The first reset records the link mode it finds; later resets write that value back.
    EXPECT_TRUE(hw->mac.orig_link_settings_stored);
    EXPECT_EQ(hw->mac.orig_autoc, kMode4 | kKx4);
    EXPECT_EQ(memcmp(hw->mac.perm_addr, tgtest::kPort0Mac, 6), 0);
    // The receive addresses are set up.
    EXPECT_EQ(Reg(MIKA_RAH(0)) & MIKA_RAH_AV, MIKA_RAH_AV);
    // A write to the last entry, 15, shows that the set-up went through the whole table and not
    // just entry 0.
    EXPECT_GT(WritesTo(MIKA_RAL(15)), 0u);
    // The stored link mode comes back after a set-up changed it.
    hw->mac.orig_autoc = kMode4 | kKx4 | kKx;
    simhost::ClearTrace(host_);
    // The stored value now differs from the register by KX, so the reset has to write it and not
    // merely leave the register alone.
    EXPECT_EQ(mika_reset_hw(hw), 0);
    EXPECT_EQ(Reg(MIKA_AUTOC), kMode4 | kKx4 | kKx);
}

TEST_F(TengigZrm, ResetOfRevisionZeroIsTenfold) {
    mika_hw* hw = Port(0x10B6, [](simhost::DeviceSpec& d) { d.revision = 0; });
    ASSERT_NE(hw, nullptr);
    // The reset routine is chosen by revision when the port is opened, so the edit has to set
    // revision 0 before the start.
    EXPECT_EQ(hw->mac.ops.reset_hw, &mika_reset_hw_rev_0_zrm);
    EXPECT_EQ(mika_reset_hw(hw), 0);
    // The ten lines are identical, so they are counted in the unfolded trace.
    EXPECT_EQ(oxatest::UnfoldedTraceLines(host_, "model " + Slot(0) + " device reset").size(), 10u);
    // Unlike the reset of later revisions, this one leaves the receive-address table alone, though
    // it still reads the permanent address.
    EXPECT_EQ(WritesTo(MIKA_RAL(15)), 0u);
    EXPECT_EQ(memcmp(hw->mac.perm_addr, tgtest::kPort0Mac, 6), 0);
}

TEST_F(TengigZrm, ResetDoubledAndStuck) {
    mika_hw* hw = Port(0x10B6, [](simhost::DeviceSpec& d) {
        d.tengigFaults.masterRequestsStuck = true;
        d.configBytes.push_back(simhost::ByteRun{0xAA, {0x20, 0x00}});
    });
    ASSERT_NE(hw, nullptr);
    hw->phy.reset_disable = true;
    EXPECT_EQ(mika_reset_hw(hw), 0);
    // Master requests that do not stop lead to a second reset after the first, and the call still
    // succeeds. The flag asking for it must be gone afterwards, or the next reset would be doubled
    // too.
    EXPECT_EQ(ModelTrace("device reset").size(), 2u);
    EXPECT_EQ(hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET, 0u);
    TearDown();
    SetUp();
    hw = Port(0x10B6, [](simhost::DeviceSpec& d) { d.tengigFaults.macResetStuck = true; });
    ASSERT_NE(hw, nullptr);
    hw->phy.reset_disable = true;
    // A reset bit that never clears ends the polling with an error instead of hanging.
    EXPECT_EQ(mika_reset_hw(hw), MIKA_ERR_RESET_FAILED);
    EXPECT_NE(DebugLog().find("Reset polling failed to complete.\n"), std::string::npos);
}

// Bit 16 of the register at 0x11000 is cleared in all three cases. A zero field in bits 15:12 is
// set to 0x1000, but with bit 18 set the timeout goes to configuration word 0xC8 as 5 instead. A
// field that is already set, like 0x3000, is kept.
TEST_F(TengigZrm, StartTurnsRelaxedOrderingOffAndSetsTheTimeout) {
    const struct {
        u32 gcr;
        u32 gcrAfter;
        u16 control2;
    } cases[] = {
        {0x00010000u, 0x00001000u, 0x0000},
        {0x00050000u, 0x00040000u, 0x0005},
        {0x00013000u, 0x00003000u, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gcr);
        mika_hw* hw = Port(0x10B6, [&](simhost::DeviceSpec& d) { d.tengigPort.gcr = c.gcr; });
        ASSERT_NE(hw, nullptr);
        SetReg(0x07200 + 4 * 15, 0xFFFFFFFFu);
        SetReg(0x02200 + 4 * 3, 0xFFFFFFFFu);
        // Entry 16 lies just past the 16 entries that the start changes and must keep all its
        // bits.
        SetReg(0x07200 + 4 * 16, 0xFFFFFFFFu);
        EXPECT_EQ(mika_start_hw(hw), 0);
        // Bit 11 is cleared here, and bits 13 and 15 in the other group. Enabling relaxed ordering
        // again, further down, has to bring exactly these back.
        EXPECT_EQ(Reg(0x07200 + 4 * 15), 0xFFFFF7FFu);
        EXPECT_EQ(Reg(0x02200 + 4 * 3), 0xFFFF5FFFu);
        EXPECT_EQ(Reg(0x07200 + 4 * 16), 0xFFFFFFFFu);
        EXPECT_EQ(Reg(0x11000), c.gcrAfter);
        EXPECT_EQ(_OxaReadPciExWord(hw->adapter, 0xC8) & 0x5u, c.control2);
        mika_enable_relaxed_ordering(hw);
        EXPECT_EQ(Reg(0x07200 + 4 * 15), 0xFFFFFFFFu);
        EXPECT_EQ(Reg(0x02200 + 4 * 3), 0xFFFFFFFFu);
        // 18 is the limit used by default. With msix_vectors_from_pcie set, the count comes from
        // the device and is 64.
        EXPECT_EQ(hw->mac.max_msix_vectors, 18u);
        hw->mac.msix_vectors_from_pcie = true;
        EXPECT_EQ(mika_get_pcie_msix_count_zrm(hw), 64u);
        TearDown();
        SetUp();
    }
}

}  // namespace
