// The PHY, link and byte-window paths of the shared code on a port opened
// through module 0 on a simulated host: MDIC commands and the link set-up
// reach the PHY model through the driver's register requests, and the
// flexible window's bytes travel as 8-bit register requests.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_phy.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Module0Phy : public oxatest::CoreHostTest {
protected:
    OXA_ADAPTER_HANDLE Open(u16 deviceId, const simhost::GigabitFaultSpec& faults = {}) {
        simhost::DeviceSpec port;
        port.slot = "0000:03:00.0";
        port.device = deviceId;
        port.gigabitFaults = faults;
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.devices = {port};
        MakeHost(setup);
        EXPECT_EQ(oxatest::ReconnectCore(), 0u);
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_BOOT_UTILITY),
                  0u);
        simhost::ClearTrace(host_);
        return handle;
    }
    u32 Reg(OXA_ADAPTER_HANDLE handle, u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle, offset, &value), 0u);
        return value;
    }
};

TEST_F(Module0Phy, PhyRegistersAndTheLinkThroughTheDriver) {
    const struct {
        u16 deviceId;
        u32 id;
    } cases[] = {
        {0x105E, 0x02A80380},
        {0x108B, 0x01410CC0},
        {0x10D3, 0x01410CB1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        TearDown();
        SetUp();
        OXA_ADAPTER_HANDLE handle = Open(c.deviceId);
        ASSERT_NE(handle, nullptr);
        lumo_hw* hw = OXA_VARO_HW(handle);
        // The identifier as the PHY model holds it, through the port's accessor.
        ASSERT_EQ(lumo_init_phy_params(hw), 0);
        EXPECT_EQ(hw->phy.id, c.id);
        u16 id1 = 0;
        u16 id2 = 0;
        EXPECT_EQ(lumo_read_phy_reg(hw, LUMO_PHY_ID1, &id1), 0);
        EXPECT_EQ(lumo_read_phy_reg(hw, LUMO_PHY_ID2, &id2), 0);
        EXPECT_EQ((static_cast<u32>(id1) << 16 | id2) & 0xFFFFFFF0u, c.id & 0xFFFFFFF0u);
        // Every command is a register request to MDIC that the driver answers.
        EXPECT_FALSE(oxatest::TraceLines(host_, "ioctl 0x801/21 ").empty());

        hw->phy.reset_disable = 0;
        hw->mac.autoneg = 1;
        hw->phy.autoneg_advertised = 0x2F;
        hw->phy.autoneg_wait_to_complete = 1;
        hw->fc.requested_mode = lumo_fc_full;
        hw->fc.pause_time = 0xFFFF;
        EXPECT_EQ(lumo_setup_link(hw), 0);
        EXPECT_EQ(Reg(handle, 0x0008) & 0xC3u, 0x83u) << "1000 Mb/s full duplex, link up";
        EXPECT_EQ(Reg(handle, 0x0000) & 0x18000040u, 0x18000040u) << "set link up, pause both ways";
        EXPECT_EQ(Reg(handle, 0x0030), 0x8808u);
        EXPECT_EQ(Reg(handle, 0x0170), 0xFFFFu);
        EXPECT_EQ(Reg(handle, 0x5B50) & 0x3u, 0u) << "SWSM free";
        EXPECT_EQ(Reg(handle, 0x0F00) & 0x20u, 0u) << "MDIO flag free";
    }
}

TEST_F(Module0Phy, PhyFaultsOfTheHostDescription) {
    const struct {
        bool neverReady;
        bool error;
        bool noCable;
        s32 phyResult;
        bool link;
    } cases[] = {
        {true, false, false, LUMO_ERR_PHY, false},
        {false, true, false, LUMO_ERR_PHY, false},
        {false, false, true, 0, false},
        {false, false, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.neverReady << c.error << c.noCable);
        TearDown();
        SetUp();
        simhost::GigabitFaultSpec faults;
        faults.phyMdicNeverReady = c.neverReady;
        faults.phyMdicError = c.error;
        faults.phyNoCable = c.noCable;
        OXA_ADAPTER_HANDLE handle = Open(0x108B, faults);
        ASSERT_NE(handle, nullptr);
        lumo_hw* hw = OXA_VARO_HW(handle);
        const u64 start = State().clockNs;
        EXPECT_EQ(lumo_init_phy_params(hw), c.phyResult);
        if (c.neverReady) {
            EXPECT_GE(State().clockNs - start, 1920ull * 50 * 1000) << "the whole MDIC wait, on the host's clock";
        }
        hw->phy.reset_disable = 0;
        hw->mac.autoneg = 1;
        hw->phy.autoneg_advertised = 0x2F;
        hw->phy.autoneg_wait_to_complete = 1;
        hw->fc.requested_mode = lumo_fc_full;
        (void)lumo_setup_link(hw);
        EXPECT_EQ((Reg(handle, 0x0008) & 0x2u) != 0, c.link);
        EXPECT_EQ(Reg(handle, 0x5B50) & 0x3u, 0u) << "SWSM free";
    }
}

TEST_F(Module0Phy, FlexWindowBytesAreByteRequests) {
    OXA_ADAPTER_HANDLE handle = Open(0x105E);
    ASSERT_NE(handle, nullptr);
    lumo_hw* hw = OXA_VARO_HW(handle);
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x5820, 0x1), 0u);
    ASSERT_EQ(OxaWriteMacRegister32(handle, 0x8804, 0x11223344u), 0u);
    simhost::ClearTrace(host_);
    u8 bytes[3] = {0xAB, 0xCD, 0xEF};
    EXPECT_EQ(lumo_flex_write(hw, 5, bytes, 3), 0);
    EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/19 ").size(), 3u) << "one 8-bit write a byte";
    EXPECT_EQ(Reg(handle, 0x8804), 0xEFCDAB44u) << "the other byte of the register kept";
    hw->mac.arc_subsystem_valid = 1;
    u8 back[4] = {};
    EXPECT_EQ(lumo_flex_read(hw, 4, back, 4), 0);
    EXPECT_EQ(std::vector<u8>(back, back + 4), (std::vector<u8>{0x44, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/13 ").size(), 8u) << "each byte read twice";
}

}  // namespace
