// The generation switch and the wrappers: every device identifier of the
// three generations and their virtual functions, the identifiers and
// vendors it refuses, empty slots behind the wrappers, and the tables a
// generation's filler leaves on a live port.
#include "tests/tengig/tengig_host.h"

#include "shared/mika/mika_vf.h"
#include "shared/mika/mika_zrn.h"

namespace {

struct DeviceCase {
    u16 vendor;
    u16 device;
    s32 status;
    u32 type;  // mac.type afterwards (starting from 0x55 for a refusal)
};

TEST(TengigMacType, DeviceTable) {
    const DeviceCase cases[] = {
        {0x8086, 0x10B6, 0, 1},
        {0x8086, 0x10C6, 0, 1},
        {0x8086, 0x10C7, 0, 1},
        {0x8086, 0x10C8, 0, 1},
        {0x8086, 0x10DB, 0, 1},
        {0x8086, 0x10DD, 0, 1},
        {0x8086, 0x10E1, 0, 1},
        {0x8086, 0x10EC, 0, 1},
        {0x8086, 0x10F1, 0, 1},
        {0x8086, 0x10F4, 0, 1},
        {0x8086, 0x1508, 0, 1},
        {0x8086, 0x150B, 0, 1},
        {0x8086, 0x10D8, 0, 2},
        {0x8086, 0x10F7, 0, 2},
        {0x8086, 0x10F8, 0, 2},
        {0x8086, 0x10F9, 0, 2},
        {0x8086, 0x10FA, 0, 2},
        {0x8086, 0x10FB, 0, 2},
        {0x8086, 0x10FC, 0, 2},
        {0x8086, 0x1507, 0, 2},
        {0x8086, 0x1514, 0, 2},
        {0x8086, 0x1517, 0, 2},
        {0x8086, 0x151C, 0, 2},
        {0x8086, 0x1529, 0, 2},
        {0x8086, 0x152A, 0, 2},
        {0x8086, 0xF0C4, 0, 2},
        {0x8086, 0x10ED, 0, 3},
        {0x8086, 0x1512, 0, 4},
        {0x8086, 0xF0C2, 0, 4},
        {0x8086, 0x1515, 0, 5},
        // A gigabit part, a name-table row that is not claimed, another vendor.
        {0x8086, 0x10B5, MIKA_ERR_DEVICE_NOT_SUPPORTED, 0x55},
        {0x8086, 0x10D7, MIKA_ERR_DEVICE_NOT_SUPPORTED, 0x55},
        {0x1234, 0x10FB, MIKA_ERR_DEVICE_NOT_SUPPORTED, 0x55},
    };
    for (const DeviceCase& c : cases) {
        mika_hw hw;
        memset(&hw, 0, sizeof(hw));
        hw.vendor_id = c.vendor;
        hw.device_id = c.device;
        if (c.status != 0) {
            hw.mac.type = 0x55;
        }
        EXPECT_EQ(mika_set_mac_type(&hw), c.status) << std::hex << c.vendor << ":" << c.device;
        EXPECT_EQ(hw.mac.type, c.type) << std::hex << c.vendor << ":" << c.device;
    }
}

TEST(TengigWrappers, EmptySlots) {
    mika_hw hw;
    memset(&hw, 0, sizeof(hw));
    u8 addr[6] = {};
    u16 word = 0;
    u32 speed = 0;
    bool up = false;
    EXPECT_EQ(mika_reset_hw(&hw), MIKA_NOT_IMPLEMENTED);
    EXPECT_EQ(mika_init_hw(&hw), MIKA_NOT_IMPLEMENTED);
    EXPECT_EQ(mika_get_media_type(&hw), 0u);
    EXPECT_EQ(mika_get_supported_physical_layer(&hw), 0u);
    EXPECT_EQ(mika_get_san_mac_addr(&hw, addr), MIKA_NOT_IMPLEMENTED);
    EXPECT_EQ(mika_check_link(&hw, &speed, &up, false), MIKA_NOT_IMPLEMENTED);
    EXPECT_EQ(mika_read_eeprom(&hw, 0, &word), MIKA_NOT_IMPLEMENTED);
    EXPECT_EQ(mika_get_phy_firmware_version(&hw, &word), MIKA_NOT_IMPLEMENTED);
    EXPECT_EQ(mika_identify_phy(&hw), MIKA_NOT_IMPLEMENTED);
    // Without a PHY to identify the reset gives up; read and write try once.
    EXPECT_EQ(mika_reset_phy(&hw), MIKA_ERR_PHY);
    EXPECT_EQ(mika_read_phy_reg(&hw, 0x10, 7, &word), MIKA_NOT_IMPLEMENTED);
    mika_release_swfw_semaphore(&hw, MIKA_GSSR_EEP_SM);
    mika_flap_tx_laser(&hw);
    mika_enable_relaxed_ordering(&hw);
    // An identified PHY is not identified again.
    hw.phy.type = phy_tn;
    EXPECT_EQ(mika_identify_phy(&hw), 0);
}

// A fake PHY table: identification sets the id; the register slots answer.
s32 IdentifyOk(mika_hw* hw) {
    hw->phy.type = phy_tn;
    hw->phy.id = 0x00A19410;
    return 0;
}
s32 ReadReg(mika_hw*, u32 reg, u32, u16* value) {
    *value = static_cast<u16>(reg + 1);
    return 0;
}
s32 ResetOk(mika_hw*) {
    return 0;
}

TEST(TengigWrappers, PhyWrappersIdentifyFirst) {
    mika_hw hw;
    memset(&hw, 0, sizeof(hw));
    hw.phy.ops.identify = IdentifyOk;
    hw.phy.ops.read_reg = ReadReg;
    hw.phy.ops.reset = ResetOk;
    u16 value = 0;
    EXPECT_EQ(mika_read_phy_reg(&hw, 0x10, 7, &value), 0);
    EXPECT_EQ(value, 0x11);
    EXPECT_EQ(hw.phy.id, 0x00A19410u);
    hw.phy.type = 0;
    EXPECT_EQ(mika_reset_phy(&hw), 0);
    EXPECT_EQ(hw.phy.type, static_cast<u32>(phy_tn));
}

class TengigSetup : public tgtest::TengigTest {};

TEST_F(TengigSetup, FillersOnLivePorts) {
    StartAdapter(0x10FB);
    mika_hw* hw = Open();
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_init_shared_code(hw), 0);
    EXPECT_EQ(hw->mac.type, static_cast<u32>(mika_mac_zrn));
    EXPECT_EQ(hw->mac.num_rar_entries, 128u);
    EXPECT_EQ(hw->mac.rar_highwater, 1u);
    EXPECT_EQ(hw->mac.max_tx_queues, 128u);
    EXPECT_EQ(hw->mac.max_msix_vectors, 64u);
    // The EEPROM is present and valid: reads go through the word register.
    EXPECT_EQ(hw->eeprom.ops.read, &mika_read_eerd_generic);
    EXPECT_EQ(hw->mac.ops.check_link, &mika_check_mac_link_generic);
    // The generation's own reset.
    EXPECT_EQ(hw->mac.ops.reset_hw, &mika_reset_hw_zrn);
    EXPECT_EQ(mika_get_media_type(hw), static_cast<u32>(mika_media_type_fiber));
    EXPECT_EQ(mika_get_num_of_rx_queues(hw), 128u);
    EXPECT_EQ(mika_get_num_rx_addrs(hw), 128u);
    hw->mac.msix_vectors_from_pcie = true;
    EXPECT_EQ(mika_get_pcie_msix_count_generic(hw), 64u);  // table size 64 at word 0x72
    EXPECT_NE(DebugLog().find("mika_set_mac_type: mika_set_mac_type found mac: 2, returns: 0\n"), std::string::npos);
}

TEST_F(TengigSetup, FirstGenerationAndVirtualFunction) {
    StartAdapter(0x10C6, 512, 1, [](simhost::DeviceSpec& d) { d.tengigFaults.eepromInvalid = true; });
    mika_hw* hw = Open();
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_init_shared_code(hw), 0);
    EXPECT_EQ(hw->mac.num_rar_entries, 16u);
    EXPECT_EQ(hw->mac.max_tx_queues, 32u);
    EXPECT_EQ(hw->mac.max_rx_queues, 64u);
    EXPECT_EQ(hw->mac.ops.insert_mac_addr, nullptr);
    // The load found the EEPROM invalid: reads by hand, and no part known.
    EXPECT_EQ(hw->eeprom.ops.read, &mika_read_eeprom_bit_bang_generic);
    EXPECT_EQ(mika_init_eeprom_params(hw), 0);
    EXPECT_EQ(hw->eeprom.type, static_cast<u32>(mika_eeprom_none));
    EXPECT_EQ(hw->eeprom.semaphore_delay, 10u);
    // The virtual function's own tables.
    mika_hw vf;
    memset(&vf, 0, sizeof(vf));
    vf.adapter = hw->adapter;
    vf.vendor_id = 0x8086;
    vf.device_id = 0x10ED;
    EXPECT_EQ(mika_init_shared_code(&vf), 0);
    EXPECT_EQ(vf.mac.type, static_cast<u32>(mika_mac_zrn_vf));
    EXPECT_EQ(mika_get_media_type(&vf), 0u);
    EXPECT_EQ(vf.mac.ops.init_hw, &mika_init_hw_vf);
}

}  // namespace
