// Module 0 on the oldest gigabit families end to end: each of the zqc,
// zqd and zqe ports opened with the inventory tool's flags on a simulated
// host, its PHY identifier, a link reset with the default settings against
// the model's partner, the link state and the station address.
#include "adapters/module0/varo_i.h"

#include "access/src/oxamain.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class OldFamiliesModule0 : public oxatest::CoreHostTest {
protected:
    void Start(u16 deviceId) {
        simhost::DeviceSpec port;
        port.slot = "0000:03:00.0";
        port.device = deviceId;
        port.eepromWords = 64;
        port.eepromKind = "microwire";
        port.eeprom = "port.eeprom";
        std::vector<u16> image(64, 0);
        image[0] = 0x1100;
        image[1] = 0x3322;
        image[2] = 0x5644;
        image[0x0F] = 0x3000;  // full flow control; zqd: pin directions 0, the PHY reset pin an input
        u16 sum = 0;
        for (u32 i = 0; i < 0x3F; ++i) {
            sum = static_cast<u16>(sum + image[i]);
        }
        image[0x3F] = static_cast<u16>(0xBABA - sum);
        simhost::ByteRun run;
        for (u16 w : image) {
            run.bytes.push_back(static_cast<u8>(w));
            run.bytes.push_back(static_cast<u8>(w >> 8));
        }
        port.eepromBytes = {run};
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.devices = {port};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
};

TEST_F(OldFamiliesModule0, OpenIdentifyLinkAndAddress) {
    const struct {
        u16 device;
        u32 phyId;
        bool copper;
    } ports[] = {
        {0x1000, 0, false}, {0x1001, 0, false}, {0x1004, 0x01410C50, true},
        {0x1008, 0x01410C30, true}, {0x1009, 0, false},
    };
    for (const auto& p : ports) {
        SCOPED_TRACE(p.device);
        Start(p.device);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, 0xFF000000u), 0u);
        u32 id = 0xEEEE;
        const OXA_STATUS idStatus = OxaGetPhyId(handle, &id);
        if (p.copper) {
            EXPECT_EQ(idStatus, 0u);
            EXPECT_EQ(id, p.phyId);
        } else {
            EXPECT_EQ(id == 0 || id == 0xEEEE, true) << std::hex << id << " " << idStatus;
        }
        OXA_LINK_SETTINGS settings;
        ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        const OXA_STATUS reset = OxaResetLink(handle, &settings, &state);
        OxaDelayMilliseconds(2000);
        ASSERT_EQ(OxaGetLinkState(handle, &state), 0u) << std::hex << reset;
        EXPECT_EQ(state.LinkEstablished, 1u) << std::hex << reset;
        EXPECT_EQ(state.LinkSpeedDuplex, 0x20u) << "1000 full";
        EXPECT_EQ(state.MediaType, p.copper ? OXA_MEDIA_COPPER : OXA_MEDIA_FIBER);
        u8 mac[6] = {};
        ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
        const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
        EXPECT_EQ(memcmp(mac, expected, 6), 0);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        TearDown();
        SetUp();
    }
}

}  // namespace
