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

}  // namespace
