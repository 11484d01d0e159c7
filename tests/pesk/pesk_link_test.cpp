// The cluster adapter's link operations on a simulated host: capabilities
// and default settings by PHY type, the link state of SerDes and
// 10-gigabit ports, the process-wide link-change flag, the loopback
// selection and the link reset's speed check.
#include "adapters/module4/pesk_i.h"

#include "access/src/device_i.h"
#include "tests/support/pesk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the link calls of the adapter module on a simulated two-port host. The tests pick a PHY
// type and a simulated PHY, mostly through OpenWith, call the link functions, and compare what
// comes back with the port's stored fields and the host's trace. GoodLink and LastPhyLoopback
// belong to the process and not to a port, so SetUp puts both back to 0; a value left by an
// earlier test would change the first answer of the next.
class PeskLink : public oxatest::PeskHostTest {
protected:
    void SetUp() override {
        PeskHostTest::SetUp();
        GoodLink = 0;
        LastPhyLoopback = 0;
    }
    // Port 0 with PHY type type0 (port 1 type 1) and port 0's PHY on the host.
    OXA_ADAPTER_HANDLE OpenWith(u8 type0, const std::string& phy, u32 flags = OXA_INIT_BOOT_UTILITY,
                                const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        pesktest::ImageSpec layout;
        layout.phyType[0] = type0;
        MakePesk(layout, [&](simhost::DeviceSpec& d) {
            if (d.slot == "0000:02:00.0") {
                d.peskPhy = phy;
            }
            // This runs after the PHY is set and for both functions, so an edit meant for one port
            // has to check d.slot itself.
            if (edit) {
                edit(d);
            }
        });
        OXA_ADAPTER_HANDLE handle = OpenPort(0, flags);
        // The trace is emptied after the open, so a test that counts lines sees only what its own
        // calls caused.
        simhost::ClearTrace(host_);
        return handle;
    }
    // Zeroing everything but Size means that a field the call leaves alone reads as 0 and cannot
    // pass for a reported value.
    static OXA_LINK_STATE Blank() {
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        return state;
    }
    static OXA_LINK_SETTINGS Settings(u32 autoNeg, u32 advertised, u32 forced, u32 loopback) {
        // The initialiser is positional: Size, the autonegotiation switch, the advertised speeds,
        // an unused 0, the forced speed, the loopback mode and a last 0. Seven words of 4 bytes
        // give the Size of 28 that the defaults test expects.
        return OXA_LINK_SETTINGS{sizeof(OXA_LINK_SETTINGS), autoNeg, advertised, 0, forced, loopback, 0};
    }
};

TEST_F(PeskLink, CapabilitiesAndDefaultsByType) {
    // Types 2 and 3 report no capabilities here. The byte 12 is stored as type 10 by the
    // identification, so the last row covers that type.
    struct Case {
        u8 type;
        u32 capabilities;
    } cases[] = {{1, 0x80}, {2, 0}, {3, 0}, {4, 0x80}, {5, 0x80}, {6, 0x80}, {7, 0x80}, {8, 0x80}, {9, 0x80}, {12, 0}};
    for (const Case& c : cases) {
        OXA_ADAPTER_HANDLE port = OpenWith(c.type, "");
        ASSERT_NE(port, nullptr);
        // The start value differs from both expected answers, so a call that wrote nothing would
        // fail even where 0 is expected.
        u32 capabilities = 0xFFFF;
        EXPECT_EQ(OxaGetLinkCapabilities(port, &capabilities), 0u);
        EXPECT_EQ(capabilities, c.capabilities) << int(c.type);
        OXA_LINK_SETTINGS settings;
        EXPECT_EQ(OxaGetLinkSettings(port, &settings), 0u);
        EXPECT_EQ(settings.Size, 28u);
        EXPECT_EQ(settings.AutoNegEnabled, 1u);
        // The advertised default follows the capabilities, so for types 2, 3 and 12 it is 0, and
        // the reset below has to accept that 0 too.
        EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, c.capabilities) << int(c.type);
        EXPECT_EQ(settings.ForcedSpeedDuplex, 0xFFFFu);
        EXPECT_EQ(settings.LoopbackMode, 0u);
        // The defaults always pass the link reset's check.
        EXPECT_EQ(OxaResetLink(port, NULL, NULL), 0u) << int(c.type);
    }
}

TEST_F(PeskLink, SerdesLinkFromTheMacRegisters) {
    for (bool up : {true, false}) {
        OXA_ADAPTER_HANDLE port =
            OpenWith(1, "", OXA_INIT_BOOT_UTILITY, [&](simhost::DeviceSpec& d) { d.peskFaults.linkDown = !up; });
        ASSERT_NE(port, nullptr);
        OXA_LINK_STATE state = Blank();
        EXPECT_EQ(OxaGetLinkState(port, &state), 0u);
        EXPECT_EQ(state.LinkEstablished, up ? 1u : 0u);
        EXPECT_EQ(state.LinkSpeedDuplex, up ? 0x80u : 0u);
        // Without a link the media type is 0 as well: the port does not report SerDes merely
        // because its PHY type is 1.
        EXPECT_EQ(state.MediaType, up ? OXA_MEDIA_SERDES : 0u);
        EXPECT_EQ(state.MediaPresent, up ? 1u : 0u);
    }
}

TEST_F(PeskLink, TenGigabitLinkNeedsTheReadyValue) {
    struct Case {
        const char* what;
        bool zeroReady;
        bool up;
    } cases[] = {{"firmware ready, link", false, true}, {"register 55293 not 0x70", true, false}};
    for (const Case& c : cases) {
        OXA_ADAPTER_HANDLE port = OpenWith(4, "10g", OXA_INIT_DIAGNOSTICS, [&](simhost::DeviceSpec& d) {
            d.peskFaults.phyReadyZeroAtFirst = c.zeroReady;
        });
        ASSERT_NE(port, nullptr);
        // The PHY's firmware runs once started.
        ASSERT_EQ(_OxaPeskInit10gbPhyFw(port), 0u);
        u16 link = 0;
        ASSERT_EQ(OxaReadPhyRegister16Ex(port, 3, 0x21, &link), 0u);
        // Bit 15 of register 0x21 in device 3 is set in both rows. The PHY's own link bit
        // therefore cannot explain the second row's missing link; only the ready value differs.
        EXPECT_NE(link & 0x8000u, 0u) << c.what;
        OXA_LINK_STATE state = Blank();
        EXPECT_EQ(OxaGetLinkState(port, &state), 0u);
        EXPECT_EQ(state.LinkEstablished, c.up ? 1u : 0u) << c.what;
        EXPECT_EQ(state.LinkSpeedDuplex, c.up ? 0x80u : 0u) << c.what;
        EXPECT_EQ(state.MediaType, c.up ? OXA_MEDIA_FIBER : 0u) << c.what;
    }
}

TEST_F(PeskLink, LinkChangeFlagIsSharedByTheAdapters) {
    // Only port 1 has its link down, and neither link changes during the test.
    MakePesk(pesktest::ImageSpec(), [](simhost::DeviceSpec& d) { d.peskFaults.linkDown = d.slot == "0000:02:00.1"; });
    OXA_ADAPTER_HANDLE up = OpenPort(0, OXA_INIT_BOOT_UTILITY);
    OXA_ADAPTER_HANDLE down = OpenPort(1, OXA_INIT_BOOT_UTILITY);
    ASSERT_TRUE(up != nullptr && down != nullptr);
    // The answer compares the port's link with GoodLink and then stores it. The flag goes 0 to 1
    // (changed), stays 1, goes to 0 when the down port asks (changed), stays 0, and returns to 1.
    // A port can thus report a change just because the other one asked in between.
    EXPECT_TRUE(OxaHasLinkChanged(up));
    EXPECT_FALSE(OxaHasLinkChanged(up));
    EXPECT_TRUE(OxaHasLinkChanged(down));
    EXPECT_FALSE(OxaHasLinkChanged(down));
    EXPECT_TRUE(OxaHasLinkChanged(up));
    EXPECT_EQ(GoodLink, 1u);
}

TEST_F(PeskLink, SerdesLoopbackOnlyOnTypeOne) {
    OXA_ADAPTER_HANDLE port = OpenWith(1, "");
    ASSERT_NE(port, nullptr);
    OXA_LINK_SETTINGS settings = Settings(1, 0x80, 0xFFFF, 4);
    OXA_LINK_STATE state = Blank();
    EXPECT_EQ(OxaResetLink(port, &settings, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, 4u);
    EXPECT_EQ(settings.LoopbackMode, 4u);
    // PHY loopback without a 10-gigabit PHY leaves the mode as it was.
    settings.LoopbackMode = 2;
    EXPECT_EQ(OxaResetLink(port, &settings, NULL), 0u);
    // A fresh structure is needed, since the earlier one already holds the 4 expected below.
    state = Blank();
    EXPECT_EQ(OxaGetLinkState(port, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, 4u);
    // Any other mode is refused, the caller's word cleared.
    settings.LoopbackMode = 7;
    EXPECT_EQ(OxaResetLink(port, &settings, NULL), 0u);
    EXPECT_EQ(settings.LoopbackMode, 0u);
    // The refused mode also drops the serdes loopback of 4 that was active until now, although the
    // call itself returns 0.
    EXPECT_EQ(OXA_PESK_INTERFACE(port)->LoopbackMode, 0u);

    port = OpenWith(4, "10g");
    ASSERT_NE(port, nullptr);
    // The same mode 4 that type 1 accepted is cleared on type 4, in the caller's word and in the
    // port's stored settings.
    settings = Settings(1, 0x80, 0xFFFF, 4);
    EXPECT_EQ(OxaResetLink(port, &settings, NULL), 0u);
    EXPECT_EQ(settings.LoopbackMode, 0u);
    EXPECT_EQ(port->LinkSettings.LoopbackMode, 0u);
}

TEST_F(PeskLink, PhyLoopbackThroughDeviceFour) {
    OXA_ADAPTER_HANDLE port = OpenWith(4, "10g");
    ASSERT_NE(port, nullptr);
    OXA_LINK_SETTINGS settings = Settings(1, 0x80, 0xFFFF, 3);
    OXA_LINK_STATE state = Blank();
    EXPECT_EQ(OxaResetLink(port, &settings, &state), 0u);
    // Mode 3 is requested but mode 2 is reported: both select the PHY's loopback, and the state
    // knows only one value for it.
    EXPECT_EQ(state.LoopbackMode, 2u);
    u16 control = 0;
    // Reading the control register back shows that the PHY itself was switched and not just the
    // reported mode. The loopback is bit 14, 0x4000.
    ASSERT_EQ(OxaReadPhyRegister16Ex(port, 4, 0xC000, &control), 0u);
    EXPECT_EQ(control & 0x4000u, 0x4000u);
    settings.LoopbackMode = 0;
    EXPECT_EQ(OxaResetLink(port, &settings, &state), 0u);
    ASSERT_EQ(OxaReadPhyRegister16Ex(port, 4, 0xC000, &control), 0u);
    EXPECT_EQ(control & 0x4000u, 0u);
    EXPECT_EQ(state.LoopbackMode, 0u);
}

// On PHY type 9 the loopback goes in through a full adapter reset: once
// for the first request, once more to leave it.
TEST_F(PeskLink, TypeNineResetsOnlyOnAChange) {
    OXA_ADAPTER_HANDLE port = OpenWith(9, "10g", OXA_INIT_DIAGNOSTICS);
    ASSERT_NE(port, nullptr);
    // The count runs from the open on and is never cleared, so the expected values are 1, still 1,
    // then 2. Port 0 pulses 0x2808; port 1's register lies 0x200 higher.
    auto resets = [&] { return ModelLines("indexed 0x2808 := 0x00000001").size(); };
    OXA_LINK_SETTINGS settings = Settings(1, 0x80, 0xFFFF, 2);
    EXPECT_EQ(OxaResetLink(port, &settings, NULL), 0u);
    EXPECT_EQ(resets(), 1u);
    EXPECT_EQ(LastPhyLoopback, 1u);
    EXPECT_EQ(ModelLines("mdio c45 write phy=0 dev=3 data=0x0E03").size(), 1u);
    settings.LoopbackMode = 2;
    EXPECT_EQ(OxaResetLink(port, &settings, NULL), 0u);
    // LastPhyLoopback is already 1 and the request is the same, so the adapter is not reset again.
    EXPECT_EQ(resets(), 1u);
    settings.LoopbackMode = 0;
    EXPECT_EQ(OxaResetLink(port, &settings, NULL), 0u);
    EXPECT_EQ(resets(), 2u);
    EXPECT_EQ(LastPhyLoopback, 0u);
    EXPECT_EQ(OXA_PESK_INTERFACE(port)->PhyLoopbackRequest, 0u);
}

TEST_F(PeskLink, LinkResetChecksTheSpeedAndStoresTheSettings) {
    OXA_ADAPTER_HANDLE port = OpenWith(1, "");
    ASSERT_NE(port, nullptr);
    struct Case {
        // With autonegotiation off only the forced speed counts: row one fails on 0xFFFF despite
        // its valid advertisement. With it on only the advertised speed counts: 0x20 fails, while
        // the last row passes with 0xFFFF as its forced speed.
        u32 autoNeg, advertised, forced;
        OXA_STATUS result;
    } cases[] = {{0, 0x80, 0xFFFF, 1}, {0, 0x80, 0x80, 0}, {1, 0x20, 0xFFFF, 1}, {1, 0x80, 0xFFFF, 0}};
    for (const Case& c : cases) {
        OXA_LINK_SETTINGS settings = Settings(c.autoNeg, c.advertised, c.forced, 0);
        EXPECT_EQ(OxaResetLink(port, &settings, NULL), c.result) << c.autoNeg << " " << c.forced;
        // The settings are stored even when the check refuses them, so a failed reset still
        // replaces the previous ones.
        EXPECT_EQ(port->LinkSettings.ForcedSpeedDuplex, c.forced);
        EXPECT_EQ(port->LinkSettings.AutoNegAdvertisedSpeedDuplex, c.advertised);
    }
}

}  // namespace
