// The image library as qel links it: its own objects, the core and the
// adapter modules, and nothing of Tarvolin. Every object of flashimage/src
// is linked into this program, so a call from the library into the front
// end fails the build here.
#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "flashimage/src/fimaccess.h"
#include "simhost/hostimpl.h"
#include "tests/support/testsupport.h"

#include <string>
#include <vector>

namespace {

// The setup menu bit of function 0's mode word, and the checksum word that
// makes words 0x00-0x3F add up to 0xBABA.
constexpr u32 kModeWord = FIM_EEPROM_PORT_MODE_FUNCTION0;
constexpr u32 kChecksumWord = 0x3F;

class StandaloneLibraryTest : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        simhost::HostSpec setup;
        ASSERT_TRUE(simhost::PresetSpec(OXA_TEST_64BIT ? "x86_64" : "default", &setup));
        setup.driver.loaded = true;
        MakeHost(setup);
        eepromFile_ = host_ + "/" + setup.devices.at(0).eeprom;
        Global_OxaDeviceFileDescriptor = -1;
        _OxaClearOsTables();
        _OxaClearAdapterTable();
        ASSERT_EQ(OxaConnectToDriver(), 0u);
    }
    void TearDown() override {
        if (adapter_ != nullptr) {
            OxaReleaseAdapter(adapter_);
        }
        _OxaClearAdapterTable();
        Global_OxaDeviceFileDescriptor = -1;
        _OxaClearOsTables();
        HostTest::TearDown();
    }
    // The words of the chip image as the host keeps it.
    std::vector<u16> Eeprom() const {
        const std::string bytes = oxatest::ReadFile(eepromFile_);
        std::vector<u16> words(bytes.size() / 2);
        for (size_t i = 0; i < words.size(); i++) {
            words[i] = static_cast<u16>(static_cast<u8>(bytes[2 * i]) | static_cast<u8>(bytes[2 * i + 1]) << 8);
        }
        return words;
    }
    std::string eepromFile_;
    OXA_ADAPTER_HANDLE adapter_ = nullptr;
};

// Disabling and enabling the setup menu flips bit 0 of the mode word in the
// chip, renews the checksum and leaves every other word alone.
TEST_F(StandaloneLibraryTest, SetupMenuReachesTheChip) {
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, nullptr, &adapter_,
                                   OXA_INIT_COMMAND_REGISTER | OXA_INIT_NVM_SETUP | OXA_INIT_FLASH_ID),
              0u);
    ASSERT_NE(adapter_, nullptr);
    const std::vector<u16> before = Eeprom();
    ASSERT_GT(before.size(), kChecksumWord);

    for (u8 enable : {0, 1}) {
        SCOPED_TRACE(enable);
        ASSERT_EQ(FimEnableSetupMenu(adapter_, enable), 0u);
        const std::vector<u16> now = Eeprom();
        ASSERT_EQ(now.size(), before.size());
        EXPECT_EQ(now[kModeWord] & FIM_MODE_SETUP_MENU_DISABLED, enable == 1 ? 0u : FIM_MODE_SETUP_MENU_DISABLED);
        u16 sum = 0;
        for (u32 i = 0; i <= kChecksumWord; i++) {
            sum = static_cast<u16>(sum + now[i]);
        }
        EXPECT_EQ(sum, OXA_NVM_SUM);
        for (size_t i = 0; i < now.size(); i++) {
            if (i != kModeWord && i != kChecksumWord) {
                ASSERT_EQ(now[i], before[i]) << "word " << i;
            }
        }
    }
}

}  // namespace
