// The shared code's ways out: register offsets as the oldest controller
// has them, the flush, the I/O window, the adapter glue missing, and the
// integrated-LAN software flag and the bounds of its waits.
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gbtest::Access;
using gbtest::EepromKind;
using simhost::models::DefaultGeometry;

class GlueTest : public gbtest::GigabitTest {
protected:
    void SetUp() override {
        GigabitTest::SetUp();
        MakeAdapter(0x105E, DefaultGeometry(EepromKind::Spi, 256));
        PortOf().logging = true;
    }
    // The offset the controller saw for one write.
    u32 WrittenAt(lumo_hw* hw, u32 mac_type, u32 base, u32 index) {
        hw->mac.type = mac_type;
        PortOf().accesses.clear();
        if (index == 0xFFFFFFFFu) {
            lumo_write_reg(hw, base, 0x5A5A);
        } else {
            lumo_write_reg_array(hw, base, index, 0x5A5A);
        }
        EXPECT_EQ(PortOf().accesses.size(), 1u);
        return PortOf().accesses.empty() ? 0 : PortOf().accesses[0].offset;
    }
};

TEST_F(GlueTest, OldestControllerRegistersAreTranslated) {
    lumo_hw* hw = Hw();
    const u32 kPlain = 0xFFFFFFFFu;
    const struct {
        u32 macType;
        u32 base;
        u32 index;
        u32 lands;
    } cases[] = {
        {1, 0x2800, kPlain, 0x0110},
        {1, 0x2808, kPlain, 0x0118},
        {1, 0x2160, kPlain, 0x0168},
        {1, 0x3418, kPlain, 0x8018},
        {1, 0x05400, 3 * 2 + 1, 0x0040 + 28},  // receive address 3, high word
        {1, 0x05200, 127, 0x0200 + 508},       // the multicast table's last word
        {1, 0x5600, 0, 0x0600},
        {1, 0x0100, kPlain, 0x0100},  // not in the table
        {0, 0x2800, kPlain, 0x0110},  // type not set yet: translated too
        {2, 0x2800, kPlain, 0x2800},
        {13, 0x05400, 7, 0x541C},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrittenAt(hw, c.macType, c.base, c.index), c.lands)
            << "type " << c.macType << " " << std::hex << c.base << "+" << c.index;
    }
    hw->mac.type = 1;
    Controller().Write32(0x0118, 0xCAFE);
    EXPECT_EQ(lumo_read_reg(hw, 0x2808), 0xCAFEu);
}

TEST_F(GlueTest, FlushIsOneStatusRead) {
    lumo_hw* hw = Hw();
    lumo_write_flush(hw);
    ASSERT_EQ(PortOf().accesses.size(), 1u);
    EXPECT_FALSE(PortOf().accesses[0].write);
    EXPECT_EQ(PortOf().accesses[0].offset, LUMO_STATUS);
    hw->mac.type = 1;
    lumo_write_flush(hw);
    EXPECT_EQ(PortOf().accesses[1].offset, LUMO_STATUS);
}

TEST_F(GlueTest, IoWindowReachesTheRegistersUntranslated) {
    lumo_hw* hw = Hw();
    hw->mac.type = 1;
    // A receive ring base: 16-byte aligned.
    _OxaLumoWriteMacRegPortIo(hw->back, 0x2800, 0x12340);
    EXPECT_EQ(Controller().Peek(0x2800), 0x12340u);
    EXPECT_EQ(Controller().IoRead32(0), 0x2800u) << "through the address port";
    EXPECT_EQ(_OxaLumoReadMacRegPortIo(hw->back, 0x2800), 0x12340u);
    _OxaLumoWriteMacRegPortIo(hw->back, LUMO_CTRL, LUMO_CTRL_RST);
    EXPECT_EQ(Controller().State().resets, 1u) << "a reset through the I/O window";
}

TEST_F(GlueTest, WithoutAdapterGlueRegistersReadAllOnes) {
    lumo_hw* hw = Hw();
    lumo_set_adapter_glue(nullptr);
    EXPECT_EQ(lumo_read_reg(hw, LUMO_STATUS), 0xFFFFFFFFu);
    lumo_write_reg(hw, 0x5400, 1);
    EXPECT_EQ(_OxaLumoReadMacRegPortIo(hw->back, 0), 0u);
    u16 word = 0x7777;
    lumo_read_pci_cfg(hw, 0x0E, &word);
    EXPECT_EQ(word, 0u);
    lumo_set_adapter_glue(&gbtest::kPortGlue);
    EXPECT_TRUE(PortOf().accesses.empty());
    EXPECT_NE(Controller().Peek(0x5400), 1u);
}

TEST_F(GlueTest, SoftwareFlagLockFailsWithinItsBound) {
    lumo_hw* hw = Hw();
    EXPECT_EQ(lumo_acquire_swflag_vrblan_vk(hw), 0);
    EXPECT_EQ(Controller().Peek(LUMO_EXTCNF_CTRL), LUMO_EXTCNF_CTRL_SWFLAG);
    lumo_release_swflag_vrblan_vk(hw);
    EXPECT_EQ(Controller().Peek(LUMO_EXTCNF_CTRL), 0u);

    // Another agent holds the flag: 100 tries 1 ms apart, then a failure
    // that leaves the holder's flag set.
    Controller().Write32(LUMO_EXTCNF_CTRL, 0x10 | LUMO_EXTCNF_CTRL_SWFLAG);
    u64 start = ClockUs();
    EXPECT_EQ(lumo_acquire_swflag_vrblan_vk(hw), LUMO_ERR_CONFIG);
    EXPECT_EQ(ClockUs() - start, 100u * 1000u);
    EXPECT_EQ(Controller().Peek(LUMO_EXTCNF_CTRL), 0x10 | LUMO_EXTCNF_CTRL_SWFLAG);
    EXPECT_NE(DebugLog().find("lumo_acquire_swflag_vrblan_vk: SW/FW/HW has locked the resource for too long.\n"),
              std::string::npos);

    // The flag never sticks: 200 checks 1 ms apart, then a failure with
    // nothing left set.
    Controller().Write32(LUMO_EXTCNF_CTRL, 0x10);
    Controller().Faults().firmwareHoldsMdio = 1;
    start = ClockUs();
    EXPECT_EQ(lumo_acquire_swflag_vrblan_vk(hw), LUMO_ERR_CONFIG);
    EXPECT_EQ(ClockUs() - start, 200u * 1000u);
    EXPECT_EQ(Controller().Peek(LUMO_EXTCNF_CTRL), 0x10u);
    EXPECT_NE(DebugLog().find("lumo_acquire_swflag_vrblan_vk: Failed to acquire the semaphore.\n"), std::string::npos);
}

TEST_F(GlueTest, PciExpressCapabilityIsNotReadHere) {
    u16 value = 0x4242;
    EXPECT_EQ(lumo_read_pcie_cap_reg(Hw(), 0x12, &value), 1);
    EXPECT_EQ(value, 0x4242);
}

}  // namespace
