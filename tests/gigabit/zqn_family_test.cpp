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
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_regs.h"
#include "shared/lumo/lumo_zqn.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
    void Start(u16 deviceId, u32 functions = 1, const simhost::GigabitFaultSpec& faults = {},
               const std::function<void(simhost::DeviceSpec&)>& edit = {}) {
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
            if (edit) {
                edit(port);
            }
            setup.devices.push_back(port);
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        debugFile_ = host_ + "/debug.log";
        OxaEnableDebugPrint(OXA_DEBUG_SHARED_CODE);
        ASSERT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
    }
    OXA_STATUS Open(u32 function = 0, u32 flags = OXA_INIT_DIAGNOSTICS) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, function), 0, 0, 0, NULL, &handle_, flags);
    }
    lumo_hw* Hw() { return OXA_VARO_HW(handle_); }
    std::string DebugLog() { return oxatest::ReadFile(debugFile_); }
    // The model's lines of port 0 that start with what, "model SLOT " taken off.
    std::vector<std::string> ModelLines(const std::string& what) {
        std::vector<std::string> lines;
        for (const std::string& line : oxatest::TraceLines(host_, "model 0000:03:00.0 " + what)) {
            lines.push_back(line.substr(strlen("model 0000:03:00.0 ")));
        }
        return lines;
    }
    u32 Elapsed(u64 since) { return static_cast<u32>((State().clockNs - since) / 1000000u); }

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
    for (const u32 flags : {OXA_INIT_BOOT_UTILITY, OXA_INIT_DIAGNOSTICS}) {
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
            if (flags == OXA_INIT_DIAGNOSTICS) {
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
    ASSERT_EQ(Open(0, OXA_INIT_BOOT_UTILITY), 0u);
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
    ASSERT_EQ(Open(0, OXA_INIT_BOOT_UTILITY), 0u);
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
    ASSERT_EQ(Open(2, OXA_INIT_BOOT_UTILITY), 0u);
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
    ASSERT_EQ(Open(0, OXA_INIT_BOOT_UTILITY), 0u);
    const u64 before = State().clockNs;
    EXPECT_EQ(lumo_acquire_swfw_sync_zqn(Hw(), 0x1), LUMO_ERR_SW_FW_SYNC);
    EXPECT_GE(State().clockNs - before, 200ull * 5 * 1000000);
    EXPECT_NE(DebugLog().find("Driver can't access resource, SW_FW_SYNC timeout.\n"), std::string::npos);
}

// The SGMII PHY found by the family's three paths: over I2C by scanning
// addresses 1 to 7 for the vendor identifier 0x0141 (a message for every
// address that does not answer, none after the one that does, CTRL_EXT as
// it was once the scan is over); over MDIO at the address MDIC (types
// 24-25) or MDICNFG (type 26, its bit 31 set from the NVM) reports before
// any command.
TEST_F(ZqnFamily, SgmiiPhyIsFoundOverI2cOrMdio) {
    const struct {
        u16 device;
        int i2c;   // the PHY's I2C address; -1: none answers
        int mdio;  // the PHY's MDIO address with sgmii_mdio; -1: not on MDIO
        u32 found;
        s32 result;
    } cases[] = {
        {0x10A7, 3, -1, 3, 0}, {0x1521, 7, -1, 7, 0}, {0x10A7, -1, -1, 0, LUMO_ERR_PHY},
        {0x10A7, -1, 5, 5, 0}, {0x10C9, -1, 9, 9, 0}, {0x1509, -1, 6, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << std::dec << " i2c " << c.i2c
                                        << " mdio " << c.mdio);
        if (handle_ != NULL) {
            ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);  // the last case's port
            handle_ = NULL;
        }
        Start(c.device, 1, {}, [&c](simhost::DeviceSpec& port) {
            port.linkMode = "sgmii";
            port.phyI2cAddress = c.i2c;
            port.sgmiiMdio = c.mdio >= 0;
            port.phyAddress = c.mdio;
            std::vector<u16> words(0x40, 0);
            words[0x24] = 0x0004;  // function 0: the SGMII PHY on external MDIO
            port.eepromBytes = {oxatest::WordRun(words)};
        });
        ASSERT_EQ(Open(0, OXA_INIT_BOOT_UTILITY), 0u);
        lumo_hw* hw = Hw();
        ASSERT_TRUE(lumo_sgmii_active_zqn(hw));
        (void)hw->mac.ops.reset_hw(hw);  // MDIC and MDICNFG as a reset leaves them
        if (c.mdio >= 0 && c.device != 0x1509) {
            EXPECT_EQ(lumo_read_reg(hw, LUMO_MDIC), 0x80000000u | static_cast<u32>(c.mdio) << 21);
        } else if (c.mdio >= 0) {
            EXPECT_EQ(lumo_read_reg(hw, 0x0E04), 0x80000000u | static_cast<u32>(c.mdio) << 21);
        }
        lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) | 0x80u);
        const u32 ctrlExt = lumo_read_reg(hw, LUMO_CTRL_EXT);
        const size_t mark = DebugLog().size();
        const u64 before = State().clockNs;
        EXPECT_EQ(lumo_init_phy_params_zqn(hw), c.result);
        const std::string log = DebugLog().substr(mark);
        EXPECT_EQ(hw->phy.addr, c.found);
        EXPECT_EQ(lumo_read_reg(hw, LUMO_CTRL_EXT), ctrlExt | 0x02000000u);
        if (c.result == 0) {
            EXPECT_EQ(hw->phy.id, 0x01410CC0u);
            EXPECT_EQ(hw->phy.type, static_cast<u32>(lumo_phy_m88));
        }
        if (c.mdio >= 0) {
            EXPECT_EQ(hw->phy.ops.read_reg, c.device == 0x1509 ? lumo_read_phy_reg_zqu : lumo_read_phy_reg_ptg);
            EXPECT_EQ(log.find("was unreadable"), std::string::npos);
            continue;
        }
        EXPECT_EQ(hw->phy.ops.read_reg, lumo_read_phy_reg_sgmii_zqn);
        EXPECT_GE(Elapsed(before), 300u);
        const u32 last = c.i2c < 0 ? 7 : static_cast<u32>(c.i2c);
        for (u32 address = 1; address <= 7; address++) {
            const std::string unreadable =
                "lumo_get_phy_id_zqn: PHY address " + std::to_string(address) + " was unreadable\n";
            EXPECT_EQ(log.find(unreadable) != std::string::npos, address < last || (c.i2c < 0 && address == 7))
                << address;
        }
        if (c.i2c >= 0) {
            EXPECT_NE(
                log.find("lumo_get_phy_id_zqn: Vendor ID 0x00000141 read at address " + std::to_string(c.i2c) + "\n"),
                std::string::npos);
            // A register beyond the I2C range sends nothing.
            const u32 i2ccmd = lumo_read_reg(hw, 0x1028);
            u16 value = 0;
            EXPECT_EQ(lumo_read_phy_reg_sgmii_zqn(hw, 256, &value), LUMO_ERR_PARAM);
            EXPECT_EQ(lumo_read_reg(hw, 0x1028), i2ccmd);
            EXPECT_EQ(lumo_read_phy_reg_sgmii_zqn(hw, 2, &value), 0);
            EXPECT_EQ(value, 0x0141u) << "the bytes swapped back";
        }
    }
}

// The reset of a zqn port whose EEPROM was not found present (EECD bit 8
// clear) runs the 13 writes of the init script through the 8-bit control
// registers, each read back ready; a port with its EEPROM, or a zqp, runs
// none.
TEST_F(ZqnFamily, ResetRunsTheInitScriptWithoutTheEeprom) {
    const std::vector<std::string> script = {
        "control8 reg=0x0024 index=0x00 data=0x0C", "control8 reg=0x0024 index=0x01 data=0x78",
        "control8 reg=0x0024 index=0x1B data=0x23", "control8 reg=0x0024 index=0x23 data=0x15",
        "control8 reg=0x5B48 index=0x14 data=0x00", "control8 reg=0x5B48 index=0x10 data=0x00",
        "control8 reg=0x5B44 index=0x00 data=0xEC", "control8 reg=0x5B44 index=0x61 data=0xDF",
        "control8 reg=0x5B44 index=0x34 data=0x05", "control8 reg=0x5B44 index=0x2F data=0x81",
        "control8 reg=0x5B4C index=0x02 data=0x47", "control8 reg=0x5B4C index=0x14 data=0x00",
        "control8 reg=0x5B4C index=0x10 data=0x00",
    };
    const struct {
        u16 device;
        bool eepromInvalid;
        bool runs;
    } cases[] = {{0x10A7, true, true}, {0x10A7, false, false}, {0x10C9, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " invalid " << c.eepromInvalid);
        simhost::GigabitFaultSpec faults;
        faults.eepromInvalid = c.eepromInvalid;
        Start(c.device, 1, faults);
        ASSERT_EQ(Open(0, OXA_INIT_BOOT_UTILITY), 0u);
        lumo_hw* hw = Hw();
        simhost::ClearTrace(host_);
        (void)hw->mac.ops.reset_hw(hw);
        EXPECT_EQ(ModelLines("control8"), c.runs ? script : std::vector<std::string>{});
        if (c.runs) {
            EXPECT_EQ(lumo_read_reg(hw, 0x5B44), 0x80002F81u);
            EXPECT_NE(DebugLog().find("lumo_reset_init_script_zqn: Running reset init script for zqn\n"),
                      std::string::npos);
        }
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// The zqu reset: the global reset sets STATUS bit 20, which the reset
// clears by writing 1 (a 0 leaves it); with SGMII active it sets MDICNFG
// bits 31 and 30 from bits 2 and 3 of the port's NVM word (0x24 on port 0,
// 0x40 * port + 0x64 on the others).
TEST_F(ZqnFamily, ZquResetClearsStatusBitTwentyAndSetsMdicnfgFromTheNvm) {
    const struct {
        u32 function;
        u32 word;
        u16 value;
        u32 mdicnfg;
    } cases[] = {{0, 0x24, 0x000C, 0xC0000000u}, {1, 0xA4, 0x0004, 0x80000000u}, {1, 0xA4, 0x0000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " word 0x" << std::hex << c.word);
        std::vector<u16> words(0x110, 0);
        words[c.word] = c.value;
        Start(0x1509, 2, {}, [&words, &c](simhost::DeviceSpec& port) {
            port.linkMode = "sgmii";
            port.eeprom = "eeprom-" + std::to_string(c.function) + "-" + std::to_string(c.value) + ".bin";
            port.eepromBytes = {oxatest::WordRun(words)};
        });
        ASSERT_EQ(Open(c.function, OXA_INIT_BOOT_UTILITY), 0u);
        lumo_hw* hw = Hw();
        lumo_write_reg(hw, LUMO_CTRL, lumo_read_reg(hw, LUMO_CTRL) | 0x04000000u);
        EXPECT_EQ(lumo_read_reg(hw, LUMO_STATUS) & 0x100000u, 0x100000u);
        EXPECT_EQ(lumo_read_reg(hw, 0x0E04) & 0xC0000000u, 0u);
        lumo_write_reg(hw, LUMO_STATUS, 0);
        EXPECT_EQ(lumo_read_reg(hw, LUMO_STATUS) & 0x100000u, 0x100000u) << "a 0 leaves it";
        (void)hw->mac.ops.reset_hw(hw);
        EXPECT_EQ(lumo_read_reg(hw, LUMO_STATUS) & 0x100000u, 0u);
        EXPECT_EQ(lumo_read_reg(hw, 0x0E04) & 0xC0000000u, c.mdicnfg);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// The serdes and SGMII set-up by link mode: SCTL index 4 cleared, CTRL_EXT
// bit 7 cleared, 1000BASE-KX forced, SGMII negotiating, serdes as the MAC
// record says; then the PCS link the SerDes partner gives (none without
// it), and the link check on serdes media.
TEST_F(ZqnFamily, SerdesLinkSetUpAndThePartnersPcsLink) {
    const struct {
        const char* mode;
        u8 autoneg;
        bool partner;
        u32 ctrlMask;
        u32 ctrl;
        u32 pcs;
        const char* message;
    } cases[] = {
        {"kx", 1, true, 0x000C1A41u, 0x000C1A41u, 0x0004009Cu, "Configuring Forced Link:PCS_LCTL=0x0004009C"},
        {"sgmii", 0, true, 0xFFFFFFFFu, 0x000C0040u, 0x00030080u, "Configuring Autoneg:PCS_LCTL=0x00030080"},
        {"serdes", 1, true, 0x000C1A41u, 0x000C1A41u, 0x0007008Cu, "Configuring Autoneg:PCS_LCTL=0x0007008C"},
        {"serdes", 0, false, 0x000C1A41u, 0x000C1A41u, 0x0004009Cu, "Configuring Forced Link:PCS_LCTL=0x0004009C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " partner " << c.partner);
        simhost::GigabitFaultSpec faults;
        faults.pcsNoPartner = !c.partner;
        Start(0x10A7, 1, faults, [&c](simhost::DeviceSpec& port) { port.linkMode = c.mode; });
        ASSERT_EQ(Open(0, OXA_INIT_BOOT_UTILITY), 0u);
        lumo_hw* hw = Hw();
        hw->mac.autoneg = c.autoneg;
        lumo_write_reg(hw, LUMO_CTRL, 0);
        lumo_write_reg(hw, 0x4208, 0x00050031u);
        lumo_write_reg(hw, LUMO_CTRL_EXT, lumo_read_reg(hw, LUMO_CTRL_EXT) | 0x80u);
        simhost::ClearTrace(host_);
        ASSERT_EQ(lumo_setup_serdes_link_zqn(hw), 0);
        EXPECT_EQ(ModelLines("control8"), std::vector<std::string>{"control8 reg=0x0024 index=0x04 data=0x00"});
        EXPECT_EQ(lumo_read_reg(hw, LUMO_CTRL_EXT) & 0x80u, 0u);
        EXPECT_EQ(lumo_read_reg(hw, LUMO_CTRL) & c.ctrlMask, c.ctrl);
        EXPECT_EQ(lumo_read_reg(hw, 0x4208), c.pcs);
        EXPECT_NE(DebugLog().find(std::string("lumo_setup_serdes_link_zqn: ") + c.message + "\n"), std::string::npos);

        u16 speed = 9;
        u16 duplex = 9;
        ASSERT_EQ(lumo_get_pcs_speed_and_duplex_zqn(hw, &speed, &duplex), 0);
        EXPECT_EQ(speed, c.partner ? 1000 : 0);
        EXPECT_EQ(duplex, c.partner ? 2 : 0);
        EXPECT_EQ(lumo_read_reg(hw, LUMO_STATUS) & 0x2u, c.partner ? 0x2u : 0u) << "STATUS link up";
        if (hw->phy.media_type == lumo_media_type_internal_serdes) {
            hw->mac.get_link_status = 1;
            ASSERT_EQ(lumo_check_for_link_zqn(hw), 0);
            EXPECT_EQ(hw->mac.get_link_status, c.partner ? 0 : 1);
        }
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// The configuration-done wait takes the port's own EEMNGCTL bit (port 2 of
// a four-port zqu: bit 20), gives up after 100 ms with its message, and
// runs the ptg_3 script when the EEPROM was not found present.
TEST_F(ZqnFamily, ConfigurationDoneByPort) {
    const struct {
        u16 device;
        u32 functions;
        u32 function;
        bool withhold;
        bool eepromInvalid;
        u32 phyId;
        bool script;
    } cases[] = {
        {0x1509, 4, 2, false, false, 0, false},
        {0x1509, 4, 2, true, false, 0, false},
        {0x10A7, 1, 0, false, true, 0x02A80390u, true},
        {0x10A7, 1, 0, false, false, 0x02A80391u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " function " << c.function
                                        << " withheld " << c.withhold << " phy 0x" << c.phyId);
        simhost::GigabitFaultSpec faults;
        faults.withholdCfgDone = c.withhold;
        faults.eepromInvalid = c.eepromInvalid;
        Start(c.device, c.functions, faults, [&c](simhost::DeviceSpec& port) { port.phyId = c.phyId; });
        ASSERT_EQ(Open(c.function, OXA_INIT_BOOT_UTILITY), 0u);
        lumo_hw* hw = Hw();
        ASSERT_EQ(lumo_init_phy_params_zqn(hw), 0);
        if (c.phyId != 0) {
            EXPECT_EQ(hw->phy.type, static_cast<u32>(lumo_phy_ptg_3));
        }
        const size_t mark = DebugLog().size();
        const u64 before = State().clockNs;
        EXPECT_EQ(lumo_get_cfg_done_zqn(hw), 0);
        const std::string log = DebugLog().substr(mark);
        if (c.withhold) {
            EXPECT_GE(Elapsed(before), 100u);
        } else {
            EXPECT_LT(Elapsed(before), 100u);
        }
        EXPECT_EQ(log.find("lumo_get_cfg_done_zqn: MNG configuration cycle has not completed.\n") != std::string::npos,
                  c.withhold);
        EXPECT_EQ(log.find("lumo_phy_init_script_ptg3: Running PTG 3 PHY init script\n") != std::string::npos,
                  c.script);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// An EEPROM word written through the module goes to the SPI part with
// SW_FW_SYNC bit 0x1 taken before and given back after, and reads back
// through EERD; a PHY register read on port 2 of a four-port zqu holds
// bit 0x20 around its MDIC command.
TEST_F(ZqnFamily, NvmAndPhyAccessesHoldTheirSemaphoreBit) {
    const struct {
        u16 device;
        u32 functions;
        u32 function;
        u32 bit;
        bool eeprom;  // an EEPROM write, else a PHY register read
    } cases[] = {{0x10A7, 1, 0, 0x1, true}, {0x1509, 4, 2, 0x20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " bit 0x" << c.bit);
        Start(c.device, c.functions);
        ASSERT_EQ(Open(c.function, OXA_INIT_DIAGNOSTICS), 0u);
        simhost::ClearTrace(host_);
        u16 word = 0;
        if (c.eeprom) {
            ASSERT_EQ(OxaWriteEeprom16(handle_, 0x30, 0xBEEF), 0u);
        } else {
            ASSERT_EQ(OxaReadPhyRegister16(handle_, 2, &word), 0u);
            EXPECT_EQ(word, 0x0154u);
        }
        int taken = -1;
        int accessed = -1;
        int released = -1;
        int at = 0;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            u32 offset = 0;
            u32 value = 0;
            const bool write = oxatest::RegisterWriteLine(line, handle_->RegisterWindow, &offset, &value);
            if (write && offset == 0x5B5C) {
                if ((value & c.bit) != 0 && taken < 0) {
                    taken = at;
                } else if ((value & c.bit) == 0 && accessed >= 0) {
                    released = at;
                }
            } else if (taken >= 0 && released < 0 &&
                       (c.eeprom ? line.find(" eeprom spi WRITE ") != std::string::npos : write && offset == 0x0020)) {
                accessed = at;
            }
            at++;
        }
        EXPECT_GE(taken, 0);
        EXPECT_GT(accessed, taken);
        EXPECT_GT(released, accessed);
        u32 sync = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle_, 0x5B5C, &sync), 0u);
        EXPECT_EQ(sync & 0xFFFFu, 0u);
        if (c.eeprom) {
            EXPECT_EQ(OxaReadEeprom16(handle_, 0x30, &word), 0u);
            EXPECT_EQ(word, 0xBEEFu);
        }
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// Each port of a four-port zqu latches its station address from its own
// section of the EEPROM: words 0-2, 0x80-0x82, 0xC0-0xC2, 0x100-0x102.
TEST_F(ZqnFamily, EachPortLatchesItsSectionsStationAddress) {
    std::vector<u16> words(0x110, 0);
    const u32 sections[4] = {0x000, 0x080, 0x0C0, 0x100};
    for (u32 port = 0; port < 4; port++) {
        words[sections[port]] = 0x1B00;
        words[sections[port] + 1] = 0x0021;
        words[sections[port] + 2] = static_cast<u16>(0x1000 + 0x11 * port);
    }
    Start(0x1509, 4, {}, [&words](simhost::DeviceSpec& port) { port.eepromBytes = {oxatest::WordRun(words)}; });
    for (u32 port = 0; port < 4; port++) {
        SCOPED_TRACE(port);
        ASSERT_EQ(Open(port, OXA_INIT_BOOT_UTILITY), 0u);
        u32 low = 0;
        u32 high = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle_, 0x5400, &low), 0u);
        EXPECT_EQ(OxaReadMacRegister32(handle_, 0x5404, &high), 0u);
        EXPECT_EQ(low, 0x0021'1B00u);
        EXPECT_EQ(high & 0xFFFFu, 0x1000u + 0x11 * port);
        u8 mac[6] = {0};
        EXPECT_EQ(OxaReadAdapterMacAddress(handle_, mac), 0u);
        EXPECT_EQ(mac[5], 0x10u);
        EXPECT_EQ(mac[4], 0x11 * port);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

}  // namespace
