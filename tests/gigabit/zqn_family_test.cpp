// The zqn family (MAC types 24 to 27) through module 0 on a simulated
// host: the family's tables after an open, EEPROM words through EERD and
// SPI writes under SW_FW_SYNC bit 0x1, the PHY found internally, and the
// PHY semaphore of the port.
#include "access/src/oxaadapter.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamain.h"
#include "adapters/module0/varo_i.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_regs.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_zqn.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ZqnFamily : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        if (handle_ != NULL) {
            OxaReleaseAdapter(handle_);
            handle_ = NULL;
        }
        OxaDebugPrintCloseFile();
        OxaEnableDebugPrint(0);
        CoreHostTest::TearDown();
    }
    void Start(u16 deviceId, u32 functions = 1, const simhost::GigabitFaultSpec& faults = {}) {
        OxaDebugPrintCloseFile();
        simhost::HostSpec setup = oxatest::DriverHost();
        std::vector<u16> words(0x40, 0);
        words[0] = 0x1B00;
        words[1] = 0x0021;
        words[2] = 0x0100;
        for (u32 f = 0; f < functions; f++) {
            simhost::DeviceSpec port;
            port.slot = "0000:03:00." + std::to_string(f);
            port.device = deviceId;
            port.eeprom = "eeprom.bin";
            port.eepromWords = 1024;
            port.eepromKind = "spi";
            port.eepromBytes = {oxatest::WordRun(words)};
            port.gigabitFaults = faults;
            port.bars[3] = {0, 0x4000};
            setup.devices.push_back(port);
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        debugFile_ = host_ + "/debug.log";
        OxaEnableDebugPrint(OXA_DEBUG_SHARED_CODE);
        ASSERT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
    }
    OXA_STATUS Open(u32 function = 0, u32 flags = 0xFF000000u) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, function), 0, 0, 0, NULL, &handle_, flags);
    }
    lumo_hw* Hw() { return OXA_VARO_HW(handle_); }
    std::string DebugLog() { return oxatest::ReadFile(debugFile_); }

    OXA_ADAPTER_HANDLE handle_ = NULL;
    std::string debugFile_;
};

TEST_F(ZqnFamily, EveryTypeOpensWithItsFamilysTables) {
    const struct {
        u16 device;
        u32 type;
        u16 rar;
        u16 uta;
    } cases[] = {{0x10A7, 60, 16, 0}, {0x10C9, 62, 24, 128}, {0x1509, 64, 24, 128}, {0x1521, 65, 32, 128}};
    for (const u32 flags : {0x68000000u, 0xFF000000u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " flags 0x" << flags);
            Start(c.device);
            ASSERT_EQ(Open(0, flags), 0u);
            EXPECT_EQ(handle_->MacType, c.type);
            EXPECT_EQ(Hw()->nvm.ops.read, lumo_read_nvm_eerd);
            EXPECT_EQ(Hw()->nvm.ops.acquire, lumo_acquire_nvm_zqn);
            EXPECT_EQ(Hw()->mac.rar_entry_count, c.rar);
            EXPECT_EQ(Hw()->mac.uta_reg_count, c.uta);
            u16 word = 0;
            EXPECT_EQ(OxaReadEeprom16(handle_, 1, &word), 0u);
            EXPECT_EQ(word, 0x0021);
            if (flags == 0xFF000000u) {
                EXPECT_NE(Hw()->phy.type, static_cast<u32>(lumo_phy_unknown));
            }
            ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
            handle_ = NULL;
        }
    }
}

// EEE on a zqx port: with the internal PHY the switch sets or clears
// IPCNFG bits 2-3 and EEER bits 16-18; on another link mode it changes
// nothing and answers 0.
TEST_F(ZqnFamily, EeeSwitchOfZqxFollowsTheLinkMode) {
    Start(0x1521);
    ASSERT_EQ(Open(0, 0x68000000u), 0u);
    const auto reg = [this](u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle_, offset, &value), 0u);
        return value;
    };
    ASSERT_EQ(OxaDisableEeeSupport(handle_), 0u);
    EXPECT_EQ(reg(0x0E38) & 0xC, 0u);
    EXPECT_EQ(reg(0x0E30) & 0x70000, 0u);
    ASSERT_EQ(OxaEnableEeeSupport(handle_), 0u);
    EXPECT_EQ(reg(0x0E38) & 0xC, 0xCu);
    EXPECT_EQ(reg(0x0E30) & 0x70000, 0x70000u);

    const u32 ctrlExt = reg(0x0018);
    ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x0018, ctrlExt | 0x00800000u), 0u);  // SGMII
    ASSERT_EQ(OxaDisableEeeSupport(handle_), 0u);
    EXPECT_EQ(reg(0x0E38) & 0xC, 0xCu);
    EXPECT_EQ(reg(0x0E30) & 0x70000, 0x70000u);
}

// A type-64 port opened with register access through configuration space
// and the full set-up: the family's tables survive the generic fillers, so
// its EEPROM words are read from the part.
TEST_F(ZqnFamily, ConfigurationSpaceOpenOfTypeSixtyFourReadsItsEeprom) {
    Start(0x1509);
    simhost::HostSpec setup = oxatest::DriverHost();
    std::vector<u16> words(0x40, 0);
    words[0] = 0x1B00;
    words[1] = 0x0021;
    words[2] = 0x0100;
    simhost::DeviceSpec port;
    port.slot = "0000:03:00.0";
    port.device = 0x1509;
    port.configWindow = true;
    port.eeprom = "eeprom.bin";
    port.eepromWords = 1024;
    port.eepromKind = "spi";
    port.eepromBytes = {oxatest::WordRun(words)};
    port.bars[3] = {0, 0x4000};
    setup.devices = {port};
    OxaDebugPrintCloseFile();
    MakeHost(setup);
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    ASSERT_EQ(Open(0, 0xFF000001u), 0u);
    EXPECT_EQ(Hw()->nvm.ops.read, lumo_read_nvm_eerd);
    u16 word = 0;
    EXPECT_EQ(OxaReadEeprom16(handle_, 1, &word), 0u);
    EXPECT_EQ(word, 0x0021);
}

// The MAC parameters by link mode, and the PCS link state.
TEST_F(ZqnFamily, LinkModeAndPcsState) {
    Start(0x10A7);
    ASSERT_EQ(Open(0, 0x68000000u), 0u);
    lumo_hw* hw = Hw();
    const u32 ctrlExt = lumo_read_reg(hw, LUMO_CTRL_EXT) & ~0x00C00000u;
    const struct {
        u32 mode;
        u32 media;
        bool sgmii;
    } modes[] = {{0x0, lumo_media_type_copper, false},
                 {0x00400000u, lumo_media_type_internal_serdes, false},
                 {0x00800000u, lumo_media_type_copper, true},
                 {0x00C00000u, lumo_media_type_internal_serdes, false}};
    for (const auto& c : modes) {
        SCOPED_TRACE(c.mode);
        lumo_write_reg(hw, LUMO_CTRL_EXT, ctrlExt | c.mode);
        ASSERT_EQ(lumo_init_mac_params_zqn(hw), 0);
        EXPECT_EQ(hw->phy.media_type, c.media);
        EXPECT_EQ(lumo_sgmii_active_zqn(hw), c.sgmii);
    }
    const struct {
        u32 lstat;
        u16 speed;
        u16 duplex;
        bool link;
    } states[] = {{0x1D, 1000, 2, true}, {0x13, 100, 1, true}, {0x11, 10, 1, true}, {0x05, 0, 0, false}};
    for (const auto& c : states) {
        SCOPED_TRACE(c.lstat);
        lumo_write_reg(hw, 0x420C, c.lstat);
        u16 speed = 9;
        u16 duplex = 9;
        ASSERT_EQ(lumo_get_pcs_speed_and_duplex_zqn(hw, &speed, &duplex), 0);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(duplex, c.duplex);
        EXPECT_EQ(hw->mac.serdes_has_link != 0, c.link);
    }
    EXPECT_EQ(lumo_rxpbs_adjust_zqu(10), 140);
    EXPECT_EQ(lumo_rxpbs_adjust_zqu(11), 0);
}

// SW_FW_SYNC: the NVM bit taken and given back around a word read; a bit
// the firmware holds is retried 200 times 5 ms apart, then -13; port 2 of
// a four-port zqu takes 0x20; an I2C register above 255 is refused.
TEST_F(ZqnFamily, ResourceSemaphoreAndPhyAccessChecks) {
    simhost::GigabitFaultSpec faults;
    Start(0x1509, 4, faults);
    ASSERT_EQ(Open(2, 0x68000000u), 0u);
    lumo_hw* hw = Hw();
    ASSERT_EQ(lumo_acquire_phy_zqn(hw), 0);
    EXPECT_EQ(lumo_read_reg(hw, LUMO_SW_FW_SYNC) & 0xFFFF, 0x20u);
    lumo_release_phy_zqn(hw);
    EXPECT_EQ(lumo_read_reg(hw, LUMO_SW_FW_SYNC) & 0xFFFF, 0u);

    u16 value = 0;
    EXPECT_EQ(lumo_read_phy_reg_sgmii_zqn(hw, 256, &value), LUMO_ERR_PARAM);
    EXPECT_NE(DebugLog().find("lumo_read_phy_reg_sgmii_zqn: PHY Address 256 is out of range\n"), std::string::npos);
    EXPECT_EQ(lumo_write_phy_reg_sgmii_zqn(hw, 300, 1), LUMO_ERR_PARAM);
    EXPECT_NE(DebugLog().find("lumo_write_phy_reg_sgmii_zqn: PHY Address 300 is out of range\n"), std::string::npos);
    ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
    handle_ = NULL;

    faults.firmwareSyncBits = 0x00010000;  // the firmware holds the NVM
    Start(0x10A7, 1, faults);
    ASSERT_EQ(Open(0, 0x68000000u), 0u);
    const u64 before = State().clockNs;
    EXPECT_EQ(lumo_acquire_swfw_sync_zqn(Hw(), 0x1), LUMO_ERR_SW_FW_SYNC);
    EXPECT_GE(State().clockNs - before, 200ull * 5 * 1000000);
    EXPECT_NE(DebugLog().find("Driver can't access resource, SW_FW_SYNC timeout.\n"), std::string::npos);
}

}  // namespace
