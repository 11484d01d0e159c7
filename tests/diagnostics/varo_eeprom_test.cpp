// The gigabit family's EEPROM test where it goes beyond the checksum: the
// integrated LAN's write test and flash configuration check with the
// platform bridge's flash values, and the zqm configuration words.
#include "tests/support/diagnode.h"

#include "access/src/oxaflash.h"
#include "adapters/module0/varo_d.h"
#include "adapters/module0/varo_i.h"

#include <functional>
#include <vector>

namespace {

const OXA_STATUS kEepromFailed = 0xC86B8006u;
const OXA_STATUS kUnconfigured = 0x486B7019u;
const OXA_STATUS kFlashConfiguration = 0xC86B701Eu;
const u32 kRootComplex = 0xFED18000u;

class VaroNvm : public oxatest::DiagNodeTest {
protected:
    u16 Word(u32 index) {
        u16 value = 0;
        EXPECT_EQ(OxaReadEeprom16(node_->Handle, index, &value), 0u);
        return value;
    }
};

// The integrated LAN's NVM bank with one word changed and the checksum
// made good again: the word in the run of bank 0 of the preset's flash.
void EditBankWord(simhost::DeviceSpec& d, u32 word, u16 value) {
    std::vector<u8>& bytes = d.flashContent.at(1).bytes;
    bytes.at(2 * word) = static_cast<u8>(value);
    bytes.at(2 * word + 1) = static_cast<u8>(value >> 8);
    u16 sum = 0;
    for (u32 i = 0; i < 0x3F; i++) {
        sum = static_cast<u16>(sum + (bytes[2 * i] | bytes[2 * i + 1] << 8));
    }
    const u16 fix = static_cast<u16>(0xBABA - sum);
    bytes[0x7E] = static_cast<u8>(fix);
    bytes[0x7F] = static_cast<u8>(fix >> 8);
}

TEST_F(VaroNvm, IntegratedLanWriteTestFaults) {
    // A word that does not take writes: the test writes it back and fails.
    Open(oxatest::HostBuilder("vrb")
             .Driver()
             .EditDevice(0, [](simhost::DeviceSpec& d) { d.gigabitFaults.nvmWordWriteIgnored = 0x30; })
             .Setup());
    const u32 bank = Csr(0x0010) & 0x00400000u;
    EXPECT_EQ(TevoTestEeprom(node_), kEepromFailed);
    EXPECT_EQ(Csr(0x0010) & 0x00400000u, bank) << "two commits: the restore ran";
    Close();
    // A configuration word without its signature: the write test's repair
    // does not make it good.
    Open(oxatest::HostBuilder("vrb")
             .Driver()
             .EditDevice(0, [](simhost::DeviceSpec& d) { EditBankWord(d, 0x13, 0xC020); })
             .Setup());
    EXPECT_EQ(Word(0x13) & 0xC000u, 0xC000u) << "bank 0 read, as EECD names it";
    EXPECT_EQ(TevoTestEeprom(node_), kUnconfigured);
}

// The write test on the EEPROM parts of the discrete ports: a word that
// keeps its value fails it, and the word is as it was either way.
TEST_F(VaroNvm, WriteTestOnEepromParts) {
    struct Case {
        const char* what;
        const char* preset;
        bool ignored;
        OXA_STATUS status;
    } cases[] = {
        {"SPI part", OXA_TEST_64BIT ? "x86_64" : "default", false, 0},
        {"SPI part, word 0x30 keeps its value", OXA_TEST_64BIT ? "x86_64" : "default", true, kEepromFailed},
        {"Microwire part", "zqf", false, 0},
        {"Microwire part, word 0x30 keeps its value", "zqf", true, kEepromFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(oxatest::HostBuilder(c.preset)
                 .Driver()
                 .EditDevice(0,
                             [&](simhost::DeviceSpec& d) {
                                 if (c.ignored) {
                                     d.gigabitFaults.nvmWordWriteIgnored = 0x30;
                                 }
                             })
                 .Setup());
        const u16 word = Word(0x30);
        const u16 checksum = Word(0x3F);
        EXPECT_EQ(_TevoVaroTestEepromWrite(node_), c.status);
        EXPECT_EQ(Word(0x30), word);
        EXPECT_EQ(Word(0x3F), checksum);
        Close();
    }
}

TEST_F(VaroNvm, VsccReadThroughThePlatformBridge) {
    struct Case {
        const char* what;
        u16 device;
        u32 offset;
        u32 stored;
        u32 vscc;
    } cases[] = {
        {"shared MAC type 19: bits 31:8 at 0x30E0", 0x1049, 0x30E0, 0x00200812u, 0x00002008u},
        {"shared MAC type 20: the dword at 0x38C4", 0x10BD, 0x38C4, 0x00002008u, 0x00002008u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(oxatest::HostBuilder("vrb")
                 .Driver()
                 .EditDevice(0, [&](simhost::DeviceSpec& d) { d.device = c.device; })
                 .PlatformBridge(kRootComplex, c.offset, c.stored)
                 .Setup());
        EXPECT_EQ(_TevoVaroReadVsccRegister(node_), c.vscc);
        Close();
    }
    // No bridge: nothing read, and the flash check has nothing to check.
    Open(oxatest::HostBuilder("vrb").Driver().Setup());
    EXPECT_EQ(_TevoVaroReadVsccRegister(node_), 0xFFFFFFFFu);
    EXPECT_EQ(_TevoValidateVrbNvmConfig(node_), 0u);
}

// A platform flash part the module's table knows.
void PlatformFlashPart(simhost::DeviceSpec& d) {
    d.flashChip = "0x1F45";
}

TEST_F(VaroNvm, FlashConfigurationCheck) {
    // The erase opcodes of the platform's flash part, as the module knows it.
    Open(oxatest::HostBuilder("vrb").Driver().EditDevice(0, PlatformFlashPart).Setup());
    ASSERT_EQ(OxaVrbFlashControlInitSwSeq(node_->Handle), 0u);
    OXA_FLASH_INFO flash;
    memset(&flash, 0, sizeof(flash));
    OxaGetFlashInfoStructure(node_->Handle, &flash);
    const u32 small = flash.Opcodes[OXA_FLASH_OPCODE_SMALL_ERASE];
    const u32 large = flash.Opcodes[OXA_FLASH_OPCODE_LARGE_ERASE];
    ASSERT_NE(small, 0u);
    Close();
    const u32 mismatch = (small ^ large ^ 0x5A) & 0xFF;
    // The write-status bit (3) set, which some makers' parts require.
    struct Case {
        const char* what;
        u32 vscc;  // bits 31:8 of the dword at 0x30E0
        bool descriptorInvalid;
        OXA_STATUS status;
    } cases[] = {
        {"the small erase opcode", small << 8 | 0x08, false, 0},
        {"the large erase opcode", large << 8 | 0x08, false, 0},
        {"a VSCC of 0", 0, false, kFlashConfiguration},
        {"another opcode", mismatch << 8 | 0x08, false, kFlashConfiguration},
        {"a flash status without bit 14", small << 8 | 0x08, true, kFlashConfiguration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(oxatest::HostBuilder("vrb")
                 .Driver()
                 .EditDevice(0,
                             [&](simhost::DeviceSpec& d) {
                                 PlatformFlashPart(d);
                                 d.gigabitFaults.hubDescriptorInvalid = c.descriptorInvalid;
                             })
                 .PlatformBridge(kRootComplex, 0x30E0, c.vscc << 8)
                 .Setup());
        ASSERT_EQ(OxaVrbFlashControlInitSwSeq(node_->Handle), 0u);
        EXPECT_EQ(_TevoVaroReadVsccRegister(node_), c.vscc);
        EXPECT_EQ(_TevoValidateVrbNvmConfig(node_), c.status);
        Close();
    }
}

OXA_STATUS WithSmallSector64K(OXA_ADAPTER_HANDLE adapter, OXA_FLASH_INFO* info) {
    const OXA_STATUS status = _OxaVaroGetFlashInfoStructure(adapter, info);
    info->SmallSectorSize = 0x10000;
    return status;
}

// The zqm configuration words: word 0x12's signature 0x7E00, and on a
// flash-backed EEPROM its bit 7, word 0x11's erase opcode and word 0x12's
// sector-size bits 3:2 against the flash part.
TEST_F(VaroNvm, ZqmConfigurationWords) {
    struct Case {
        const char* what;
        u16 device;        // 0x10D3 MAC type 31, 0x108B MAC type 30
        const char* chip;  // the flash part; "" an EEPROM-backed NVM
        bool sector64k;    // the part reported with 64 KB small sectors
        u16 w11, w12;
        OXA_STATUS status;
    } cases[] = {
        {"EEPROM: signature only", 0x10D3, "", false, 0x0000, 0x7E00, 0},
        {"EEPROM: no signature", 0x10D3, "", false, 0x0000, 0x3E00, kUnconfigured},
        {"4 KB sectors", 0x10D3, "0x1F45", false, 0x2000, 0x7E84, 0},
        {"4 KB sectors, bit 7 clear", 0x10D3, "0x1F45", false, 0x2000, 0x7E04, kUnconfigured},
        {"4 KB sectors, bit 7 clear on MAC type 30", 0x108B, "0x1F45", false, 0x2000, 0x7E04, 0},
        {"4 KB sectors, wrong opcode", 0x10D3, "0x1F45", false, 0xD800, 0x7E84, kUnconfigured},
        {"4 KB sectors, size bits 00", 0x10D3, "0x1F45", false, 0x2000, 0x7E80, kUnconfigured},
        {"256-byte sectors", 0x10D3, "0x2040", false, 0xDB00, 0x7E80, 0},
        {"256-byte sectors, size bits 01", 0x10D3, "0x2040", false, 0xDB00, 0x7E84, kUnconfigured},
        {"64 KB sectors: size bits not checked", 0x10D3, "0x1F45", true, 0x2000, 0x7E8C, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool flash = c.chip[0] != 0;
        Open(oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default")
                 .Driver()
                 .EditDevice(0,
                             [&](simhost::DeviceSpec& d) {
                                 d.device = c.device;
                                 d.nvmInFlash = flash;
                                 if (flash) {
                                     d.flashChip = c.chip;
                                 }
                                 // The flash is decoded beside the MSI-X window (BAR 3).
                                 d.bars[3] = {0, 0x4000};
                                 std::vector<u8>& bytes = d.eepromBytes.at(0).bytes;
                                 bytes.at(0x22) = static_cast<u8>(c.w11);
                                 bytes.at(0x23) = static_cast<u8>(c.w11 >> 8);
                                 bytes.at(0x24) = static_cast<u8>(c.w12);
                                 bytes.at(0x25) = static_cast<u8>(c.w12 >> 8);
                             })
                 .Setup());
        ASSERT_EQ(OxaGetEepromInfo(node_->Handle)->Type == OXA_EEPROM_FLASH, flash);
        ASSERT_EQ(Word(0x12), c.w12);
        if (c.sector64k) {
            // No part of the module's table erases 64 KB at a time: the
            // identified part is reported with that sector instead.
            node_->Handle->Functions.GetFlashInfoStructure = WithSmallSector64K;
        }
        EXPECT_EQ(_TevoZqmTestEepromConfiguration(node_), c.status);
        Close();
    }
}

}  // namespace
