// Module 1's PHY and link on the model's PHY: forced speeds, negotiation,
// loopback modes, link reset and link change, LEDs, MDI-X and the fiber
// board's set-up.
#include "tests/sena/sena_host.h"

namespace {

using senatest::kBootUtilityFlags;
using senatest::kInventoryFlags;

class SenaLink : public senatest::SenaHostTest {
protected:
    u8 ConfigByte(u32 index) {
        u32 map[8];
        u32 size = sizeof(map);
        EXPECT_EQ(OxaGetConfigurationByteMap(adapter_, map, &size), 0u);
        return reinterpret_cast<u8*>(map)[index];
    }
    OXA_LINK_SETTINGS Settings(u32 autoneg, u32 forced, u32 loopback) {
        OXA_LINK_SETTINGS s = adapter_->LinkSettings;
        s.AutoNegEnabled = autoneg;
        s.ForcedSpeedDuplex = forced;
        s.LoopbackMode = loopback;
        return s;
    }
    u64 NowMs() { return State().clockNs / 1000000u; }
};

TEST_F(SenaLink, ForcedSpeedsSetTheControlRegisterAndTheDuplexBit) {
    struct {
        u32 code;
        u16 control;  // bits 13 and 8
        bool fullDuplex;
    } cases[] = {{1, 0x0000, false}, {2, 0x0100, true}, {4, 0x2000, false}, {8, 0x2100, true}};
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        OXA_LINK_SETTINGS s = Settings(0, c.code, 0xFFFF);
        OXA_LINK_STATE state;
        state.Size = sizeof(state);
        OxaResetLink(adapter_, &s, &state);
        const u16 control = Phy(0);
        EXPECT_EQ(control & 0x3100u, c.control) << "negotiation off, speed and duplex";
        EXPECT_EQ((ConfigByte(19) & 0x40) != 0, c.fullDuplex);
        EXPECT_EQ(state.LinkSpeedDuplex, c.code) << "the forced code is the state's";
    }
}

TEST_F(SenaLink, NegotiationWithAndWithoutWaiting) {
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    OXA_LINK_SETTINGS s = Settings(1, 0xFFFF, 0xFFFF);
    s.AutoNegAdvertisedSpeedDuplex = OXA_LINK_10_FULL | OXA_LINK_100_HALF;
    s.AutoNegAdvertisedFlowControl = 3;
    s.WaitForAutoNeg = 0;
    OXA_LINK_STATE state;
    state.Size = sizeof(state);
    EXPECT_EQ(OxaResetLink(adapter_, &s, &state), OXA_STATUS_NO_LINK()) << "not waited for";
    EXPECT_EQ(Phy(4) & 0x05E0u, 0x04C0u) << "10 full, 100 half, pause";
    EXPECT_EQ(Phy(0) & 0x1000u, 0x1000u);
    EXPECT_EQ(ConfigByte(19) & 0x1C, 0x18);
    s.WaitForAutoNeg = 1;
    const u64 before = NowMs();
    EXPECT_EQ(OxaResetLink(adapter_, &s, &state), 0u);
    EXPECT_EQ(state.LinkEstablished, 1u);
    EXPECT_EQ(state.LinkSpeedDuplex, static_cast<u32>(OXA_LINK_100_HALF));
    EXPECT_GE(NowMs() - before, 900u) << "the negotiation's time";
}

TEST_F(SenaLink, NoPartnerNoLink) {
    Start([](simhost::DeviceSpec& d) { d.senaFaults.noLinkPartner = true; });
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    OXA_LINK_SETTINGS s = Settings(1, 0xFFFF, 0xFFFF);
    s.WaitForAutoNeg = 1;
    EXPECT_EQ(OxaResetLink(adapter_, &s, NULL), OXA_STATUS_NO_LINK());
}

TEST_F(SenaLink, LoopbackModesAndTheirRemoval) {
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    // A link reset on a stopped adapter starts it first.
    OXA_LINK_SETTINGS s = Settings(0, 8, 2);
    EXPECT_EQ(OxaResetLink(adapter_, &s, NULL), OXA_STATUS_NO_LINK());
    EXPECT_EQ(Sena()->AdapterStarted, 1u);
    EXPECT_EQ(Phy(0) & 0x4000u, 0x4000u);
    EXPECT_EQ(ConfigByte(10) & 0xC0, 0xC0);
    OXA_LINK_STATE state;
    state.Size = sizeof(state);
    EXPECT_EQ(OxaGetLinkState(adapter_, &state), OXA_STATUS_NO_LINK());
    s = Settings(0, 8, 1);
    EXPECT_EQ(OxaResetLink(adapter_, &s, NULL), OXA_STATUS_NO_LINK());
    EXPECT_EQ(ConfigByte(10) & 0xC0, 0x40);
    s = Settings(0, 8, 0);
    OxaResetLink(adapter_, &s, &state);
    EXPECT_EQ(s.LoopbackMode, 0xFFFFu);
    EXPECT_EQ(Phy(0) & 0x4000u, 0u);
    EXPECT_EQ(ConfigByte(10) & 0xC0, 0x00);
    EXPECT_EQ(OxaGetLinkState(adapter_, &state), 0u);
}

TEST_F(SenaLink, ExternalLoopbackWithAPlugSendsFramesBack) {
    Start([](simhost::DeviceSpec& d) { d.loopbackPlug = true; });
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    OXA_LINK_SETTINGS s = Settings(1, 8, 4);
    EXPECT_EQ(OxaResetLink(adapter_, &s, NULL), 0u) << "the plug closes the link";
    OXA_LINK_STATE state;
    state.Size = sizeof(state);
    EXPECT_EQ(OxaGetLinkState(adapter_, &state), OXA_STATUS_NO_LINK()) << "as every loopback";
    ASSERT_EQ(OxaSetReceiveUnit(adapter_, 1), 0u);
    const u8 frame[64] = {1, 2, 3};
    ASSERT_EQ(OxaTransmitDataAndConfirm(adapter_, frame, sizeof(frame), 0, NULL), 0u);
    u8 buffer[64];
    u32 length = sizeof(buffer);
    ASSERT_EQ(OxaReceiveData(adapter_, buffer, &length, NULL), 0u);
    EXPECT_EQ(memcmp(buffer, frame, sizeof(frame)), 0);
}

TEST_F(SenaLink, LinkChangeIsReportedOnceAndCleared) {
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    OXA_LINK_SETTINGS s = Settings(1, 0xFFFF, 0xFFFF);
    s.WaitForAutoNeg = 1;
    OxaHasLinkChanged(adapter_);
    ASSERT_EQ(OxaResetLink(adapter_, &s, NULL), 0u);
    EXPECT_TRUE(OxaHasLinkChanged(adapter_));
    EXPECT_FALSE(OxaHasLinkChanged(adapter_));
}

TEST_F(SenaLink, LedValuesByMacTypeAndPhy) {
    struct {
        u8 revision;
        u32 phyId;
        u32 reg;
        u16 on;
        u16 off;
    } cases[] = {{0x05, 0, 27, 4, 7}, {0x08, 0, 27, 4, 5}, {0x08, 0x00154061, 25, 0x55, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.revision << " " << c.phyId);
        Start([&](simhost::DeviceSpec& d) {
            d.revision = c.revision;
            d.senaPhyId = c.phyId;
        });
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        ASSERT_EQ(OxaToggleAdapterLed(adapter_, 1), 0u);
        EXPECT_EQ(Phy(c.reg), c.on);
        ASSERT_EQ(OxaToggleAdapterLed(adapter_, 0), 0u);
        EXPECT_EQ(Phy(c.reg), c.off);
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(SenaLink, MdiXFollowsTheEepromFromRevision15) {
    for (u8 revision : {0x0Cu, 0x0Fu}) {
        SCOPED_TRACE(+revision);
        Start([&](simhost::DeviceSpec& d) {
            d.revision = revision;
            d.eepromBytes = {senatest::Run(senatest::Image(256, {{3, 0x0080}}))};
        });
        ASSERT_EQ(Open(kInventoryFlags), 0u);
        ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
        EXPECT_EQ((Phy(28) & 0x80) != 0, revision >= 15);
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(SenaLink, TheFiberBoardForces100FullAndFindsItsLink) {
    Start([](simhost::DeviceSpec& d) {
        d.subsystem = 0xB0E1;
        d.subsystemVendor = 0x0E11;
    });
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    OXA_LINK_SETTINGS s = Settings(1, 0xFFFF, 0xFFFF);
    OXA_LINK_STATE state;
    state.Size = sizeof(state);
    EXPECT_EQ(OxaResetLink(adapter_, &s, &state), 0u);
    EXPECT_EQ(s.AutoNegEnabled, 0u);
    EXPECT_EQ(s.ForcedSpeedDuplex, 8u);
    EXPECT_EQ(Phy(19) & 0xC0u, 0x80u);
    EXPECT_EQ(state.LinkEstablished, 1u);
}

TEST_F(SenaLink, AnMdiThatNeverAnswersIsNotAFailure) {
    Start([](simhost::DeviceSpec& d) { d.senaFaults.mdiNeverReady = true; });
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    u16 value = 0;
    const u64 before = State().clockNs;
    EXPECT_EQ(OxaReadPhyRegister16(adapter_, 1, &value), 0u);
    EXPECT_GE(State().clockNs - before, 2000000u) << "100 polls of 20 us";
}

}  // namespace
