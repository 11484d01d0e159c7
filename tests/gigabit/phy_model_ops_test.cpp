// The PHY-model operations of the newer m88 identifiers, zqr, pkf, Ptg_3
// and pqb against the controller model's PHYs: cable length by identifier
// with the page restored, polarity per model, pkf information, the Ptg_3
// script's writes and the pqb link-stall writes.
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_phy.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Mdi {
    u32 address;
    u32 reg;
    u16 data;
};

class PhyModelOps : public gbtest::GigabitTest {
protected:
    lumo_hw* Port(u32 phyId, u32 phyType) {
        const auto geometry = simhost::models::DefaultGeometry(gbtest::EepromKind::Spi, 1024);
        MakeAdapter(0x105E, geometry, 0);
        gbtest::GigabitConfig config = simhost::models::DefaultConfig(0x105E, 0, geometry);
        config.phyId = phyId;
        MakeFunction(config);
        lumo_hw* hw = Hw();
        hw->phy.type = phyType;
        hw->phy.id = phyId & 0xFFFFFFF0u;
        hw->phy.addr = 1;
        hw->phy.media_type = lumo_media_type_copper;
        hw->phy.ops.acquire = nullptr;
        hw->phy.ops.release = nullptr;
        const bool ptg = (phyId >> 16) == 0x02A8 && phyType != lumo_phy_pkf;
        hw->phy.ops.read_reg = phyType == lumo_phy_pqb ? lumo_read_phy_reg_pqb
                               : ptg                   ? lumo_read_phy_reg_ptg_locked
                                                       : lumo_read_phy_reg_mdic;
        hw->phy.ops.write_reg = phyType == lumo_phy_pqb ? lumo_write_phy_reg_pqb
                                : ptg                   ? lumo_write_phy_reg_ptg_locked
                                                        : lumo_write_phy_reg_mdic;
        return hw;
    }
    void Set(lumo_hw* hw, u32 reg, u16 value) { ASSERT_EQ(lumo_write_phy_reg(hw, reg, value), 0); }
    u16 Get(lumo_hw* hw, u32 reg) {
        u16 value = 0;
        EXPECT_EQ(lumo_read_phy_reg(hw, reg, &value), 0);
        return value;
    }
    std::vector<Mdi> Writes() {
        std::vector<Mdi> out;
        for (const gbtest::Access& a : PortOf().accesses) {
            if (a.write && a.offset == LUMO_MDIC && (a.value & 0x04000000u)) {
                out.push_back({(a.value >> 21) & 0x1F, (a.value >> 16) & 0x1F, static_cast<u16>(a.value)});
            }
        }
        PortOf().accesses.clear();
        return out;
    }
    // Negotiation against the model's partner settles.
    void WaitForLink() { lumo_msec_delay(1500); }
};

TEST_F(PhyModelOps, M88Gen2CableLengthByIdentifier) {
    {
        lumo_hw* hw = Port(0x01410C90, lumo_phy_m88);
        Set(hw, 22, 5);
        Set(hw, 26, 3 << 7);  // class 3: 110-140 m
        Set(hw, 22, 2);
        ASSERT_EQ(lumo_get_cable_length_m88_gen2(hw), 0);
        EXPECT_EQ(hw->phy.min_cable_length, 110u);
        EXPECT_EQ(hw->phy.max_cable_length, 140u);
        EXPECT_EQ(hw->phy.cable_length, 125u);
        EXPECT_EQ(Get(hw, 22), 2u) << "page restored";
        // A class past the table: -2, page 5 left selected.
        Set(hw, 22, 5);
        Set(hw, 26, 6 << 7);
        Set(hw, 22, 2);
        EXPECT_EQ(lumo_get_cable_length_m88_gen2(hw), LUMO_ERR_PHY);
        EXPECT_EQ(Get(hw, 22), 5u);
    }
    TearDown();
    SetUp();
    {
        lumo_hw* hw = Port(0x01410DC0, lumo_phy_m88);
        hw->phy.addr = 1;
        Set(hw, 22, 7);
        Set(hw, 17, 2500);  // this port's distance, in centimetres
        Set(hw, 16, 9999);  // another port's
        Set(hw, 22, 0);
        ASSERT_EQ(lumo_get_cable_length_m88_gen2(hw), 0);
        EXPECT_EQ(hw->phy.cable_length, 25u);
        EXPECT_EQ(hw->phy.min_cable_length, 25u);
        Set(hw, 22, 7);
        Set(hw, 21, 0x0400);  // metres
        Set(hw, 17, 40);
        Set(hw, 22, 0);
        ASSERT_EQ(lumo_get_cable_length_m88_gen2(hw), 0);
        EXPECT_EQ(hw->phy.max_cable_length, 40u);
        EXPECT_EQ(Get(hw, 22), 0u);
        hw->phy.id = 0x01410C50;
        EXPECT_EQ(lumo_get_cable_length_m88_gen2(hw), LUMO_ERR_PHY) << "other identifiers";
    }
}

TEST_F(PhyModelOps, ZqrCableLengthAndPolarityPerModel) {
    lumo_hw* hw = Port(0x01540051, lumo_phy_zqr);
    hw->phy.min_cable_length = 7;
    Set(hw, 31, 40 << 2);
    ASSERT_EQ(lumo_get_cable_length_zqr(hw), 0);
    EXPECT_EQ(hw->phy.cable_length, 40u);
    EXPECT_EQ(hw->phy.min_cable_length, 7u) << "only the length";
    Set(hw, 31, 255 << 2);
    EXPECT_EQ(lumo_get_cable_length_zqr(hw), LUMO_ERR_PHY);
    EXPECT_EQ(hw->phy.cable_length, 255u);

    Set(hw, 26, 0x0400);
    ASSERT_EQ(lumo_check_polarity_zqr(hw), 0);
    EXPECT_EQ(hw->phy.cable_polarity, 1u);
    Set(hw, 26, 0x0000);
    ASSERT_EQ(lumo_check_polarity_zqr(hw), 0);
    EXPECT_EQ(hw->phy.cable_polarity, 0u);
}

TEST_F(PhyModelOps, PkfPolarityAndInformation) {
    lumo_hw* hw = Port(0x001378E0, lumo_phy_pkf);
    // With polarity correction the bit is register 16 bit 8, else 17 bit 5.
    hw->phy.polarity_correction = 1;
    Set(hw, 16, 0x0100);
    Set(hw, 17, 0x0000);
    ASSERT_EQ(lumo_check_polarity_pkf(hw), 0);
    EXPECT_EQ(hw->phy.cable_polarity, 1u);
    hw->phy.polarity_correction = 0;
    ASSERT_EQ(lumo_check_polarity_pkf(hw), 0);
    EXPECT_EQ(hw->phy.cable_polarity, 0u);

    EXPECT_EQ(lumo_get_phy_info_pkf(hw), LUMO_ERR_CONFIG) << "no link yet";
    WaitForLink();
    Set(hw, 17, 0x0030);  // automatic polarity off, reversed
    Set(hw, 28, 0x0020);  // crossed over
    ASSERT_EQ(lumo_get_phy_info_pkf(hw), 0);
    EXPECT_EQ(hw->phy.polarity_correction, 0u);
    EXPECT_EQ(hw->phy.cable_polarity, 1u);
    EXPECT_EQ(hw->phy.is_mdix, 1u);
    EXPECT_EQ(hw->phy.cable_length, 255u);
    EXPECT_EQ(hw->phy.local_rx, 255u);
    EXPECT_EQ(hw->phy.remote_rx, 255u);
}

TEST_F(PhyModelOps, Ptg3ScriptWritesItsPairsInOrder) {
    lumo_hw* hw = Port(0x02A80390, lumo_phy_ptg_3);
    PortOf().logging = true;
    ASSERT_EQ(lumo_phy_init_script_ptg3(hw), 0);
    const std::vector<Mdi> w = Writes();
    const u32 regs[] = {0x2F5B, 0x2F52, 0x2FB1, 0x2FB2, 0x2010, 0x2011, 0x20DD, 0x20DE, 0x28B4, 0x2F70, 0x0000,
                        0x1F30, 0x1F31, 0x1F35, 0x1F3E, 0x1F54, 0x1F55, 0x1F56, 0x1F72, 0x1F76, 0x1F77, 0x1F78,
                        0x1F79, 0x1895, 0x1796, 0x1798, 0x1898, 0x187A, 0x0019, 0x001B, 0x0014, 0x0000};
    size_t at = 0;
    u32 data = 0;
    for (u32 reg : regs) {
        SCOPED_TRACE(reg);
        if (reg > 15) {
            ASSERT_LT(at, w.size());
            EXPECT_EQ(w[at].reg, 31u);
            EXPECT_EQ(w[at].data, reg);
            ++at;
        }
        ASSERT_LT(at, w.size());
        EXPECT_EQ(w[at].reg, reg & 31);
        ++at;
        ++data;
    }
    EXPECT_EQ(at, w.size());
    EXPECT_EQ(data, 32u);
    EXPECT_EQ(w.back().data, 0x1340u);
    // The paged writes reached their pages.
    u16 value = 0;
    ASSERT_EQ(lumo_read_phy_reg(hw, 0x2F5B, &value), 0);
    EXPECT_EQ(value, 0x9018u);
    ASSERT_EQ(lumo_read_phy_reg(hw, 0x1F77, &value), 0);
    EXPECT_EQ(value, 0x1DECu);
}

TEST_F(PhyModelOps, PqbLinkStallWorkaround) {
    const struct {
        bool loopback;
        bool gigabit;
        bool writes;
    } cases[] = {
        {false, true, true},    // 1000 Mb/s link: register 17 & 0xCC00 is 0x8C00
        {true, true, false},    // in loopback
        {false, false, false},  // 100 Mb/s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loopback * 10 + c.gigabit);
        lumo_hw* hw = Port(0x004DD041, lumo_phy_pqb);
        if (!c.gigabit) {
            Controller().State().phy.knobs.customPartner = 1;
            Controller().State().phy.knobs.partnerAbility = 0x0180;  // 100 Mb/s only
            Set(hw, 0, 0x1340);
        }
        WaitForLink();
        if (c.loopback) {
            Set(hw, 0, 0x4140);
        }
        PortOf().logging = true;
        const u64 start = ClockUs();
        ASSERT_EQ(lumo_link_stall_workaround_pqb(hw), 0);
        // Register 17 is read with page 0 selected at address 1 first; the
        // workaround's own writes go to page 776 register 16.
        std::vector<Mdi> data;
        u16 page = 0xFFFF;
        for (const Mdi& m : Writes()) {
            if (m.address == 1 && m.reg == 31) {
                page = m.data;
            } else {
                EXPECT_EQ(m.reg, 16u);
                EXPECT_EQ(page, 776u << 5);
                data.push_back(m);
            }
        }
        if (c.writes) {
            EXPECT_GE(ClockUs() - start, 200000u);
            ASSERT_EQ(data.size(), 2u);
            EXPECT_EQ(data[0].address, 1u);
            EXPECT_EQ(data[0].data, 0x0404u);
            EXPECT_EQ(data[1].data, 0x0400u);
        } else {
            EXPECT_TRUE(data.empty());
        }
        hw->phy.type = lumo_phy_m88;
        EXPECT_EQ(lumo_link_stall_workaround_pqb(hw), 0);
        EXPECT_TRUE(Writes().empty()) << "pqb only";
        TearDown();
        SetUp();
    }
}

}  // namespace
