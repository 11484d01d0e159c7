// The integrated LAN through module 0 on a simulated host: the platform
// flash behind the controller hub holds the NVM in two banks. Ports open
// with their family's tables, EEPROM words go through the shadow RAM and
// the commit moves them to the other bank; the hub flash slots read and
// erase the NVM region. The platform flash is checked byte for byte in the
// host's file.
#include "access/src/oxaadapter.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamain.h"
#include "adapters/module0/varo_i.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_ich_nvm.h"
#include "shared/lumo/lumo_osdep.h"
#include "shared/lumo/lumo_phy.h"
#include "shared/lumo/lumo_vrblan.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"
#include "tests/support/tracefold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr u32 kFlashBytes = 0x20000;

// An NVM image: the station address, word 0x19 bit 6 set, the alternate
// address pointer empty, the signature's other bits.
std::vector<u16> NvmWords(u16 word19 = 0x0040) {
    std::vector<u16> words(0x40, 0xFFFF);
    words[0] = 0x1B00;
    words[1] = 0x3C21;
    words[2] = 0x0C54;
    words[0x0A] = 0x0000;
    words[0x13] = 0x0123;
    words[0x19] = word19;
    words[0x37] = 0xFFFF;
    for (u16 i = 0x20; i < 0x30; i++) {
        words[i] = static_cast<u16>(0x2000 + i);
    }
    return words;
}

class IntegratedLan : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        if (handle_ != NULL) {
            OxaReleaseAdapter(handle_);
            handle_ = NULL;
        }
        CoreHostTest::TearDown();
    }

    // One integrated-LAN port at 00:19.0, bank `bank` of its platform
    // flash holding NvmWords() (-1: neither bank valid).
    void Start(u16 deviceId, int bank = 0, const simhost::GigabitFaultSpec& faults = {}, u16 word19 = 0x0040) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port;
        port.slot = "0000:00:19.0";
        port.device = deviceId;
        port.bars[1] = {0, 0x1000};
        port.flash = "platform.bin";
        port.flashBytes = kFlashBytes;
        port.flashChip = chip_;
        port.gigabitFaults = faults;
        port.registerPowerUp = powerUp_;
        port.model = model_;
        region_ = faults.hubNvmRegion;
        if (bank >= 0) {
            std::vector<u16> words = NvmWords(word19);
            words.insert(words.end(), extraWords_.begin(), extraWords_.end());
            port.flashContent = oxatest::PlatformFlashRuns(words, static_cast<u32>(bank), faults.hubNvmRegion);
        } else {
            port.flashContent = {oxatest::PlatformFlashRuns(NvmWords(), 0, faults.hubNvmRegion)[0]};
        }
        setup.devices = {port};
        oxatest::RemoveTree(HostFile("platform.bin"));  // a host made again gets its flash anew
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    OXA_STATUS Open(u32 flags = OXA_INIT_DIAGNOSTICS) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 0, 0x19, 0), 0, 0, 0, NULL, &handle_, flags);
    }
    std::vector<u8> Flash() { return oxatest::ReadBytes(HostFile("platform.bin")); }
    u16 FlashWord(const std::vector<u8>& flash, u32 bank, u32 word) {
        const u32 at = oxatest::PlatformFlashWordOffset(bank, word, region_);
        return static_cast<u16>(flash[at] | flash[at + 1] << 8);
    }
    u8 SignatureByte(const std::vector<u8>& flash, u32 bank) {
        return flash[oxatest::PlatformFlashWordOffset(bank, 0x13, region_) + 1];
    }
    u16 Word(u32 offset) {
        u16 value = 0;
        EXPECT_EQ(OxaReadEeprom16(handle_, offset, &value), 0u) << offset;
        return value;
    }
    lumo_hw* Hw() { return OXA_VARO_HW(handle_); }
    // The port opened over a platform flash without a descriptor, on the
    // chip named: the hub window mapped, its address.
    OXA_UPTR OpenForSoftwareSequencing(const std::string& chip, simhost::GigabitFaultSpec faults = {}) {
        faults.hubDescriptorInvalid = true;
        chip_ = chip;
        Start(0x10EF, 0, faults);
        EXPECT_EQ(Open(OXA_INIT_BOOT_UTILITY), 0u);
        u32 size = 0;
        EXPECT_EQ(OxaGetFlashSize(handle_, &size), 0u);  // maps the window
        return Hw()->flash_address;
    }

    OXA_ADAPTER_HANDLE handle_ = NULL;
    u32 region_ = 0;
    std::string chip_;                             // the platform flash chip (empty: by size)
    std::vector<simhost::RegisterValue> powerUp_;  // the board's register values
    std::string model_;                            // the device model ("": by identifier)
    std::vector<u16> extraWords_;                  // NVM words from 0x40 on
};

u32 Reg(OXA_ADAPTER_HANDLE handle, u32 offset) {
    u32 value = 0;
    EXPECT_EQ(OxaReadMacRegister32(handle, offset, &value), 0u) << offset;
    return value;
}

// Every integrated-LAN port opens with its family's tables under both
// programs' flags, finds its PHY with the full set-up, and unmaps every
// window it mapped.
TEST_F(IntegratedLan, EveryTypeOpensWithItsFamilysTables) {
    const struct {
        u16 device;
        u32 type;
        u32 phyType;
        u16 rarCount;
    } cases[] = {
        {0x1049, 50, lumo_phy_ptg_3, 6}, {0x10BD, 51, lumo_phy_ptg_3, 7}, {0x10DE, 52, lumo_phy_ptg_3, 7},
        {0x10EF, 53, lumo_phy_pqb, 7},   {0x1502, 54, lumo_phy_pqb, 5},
    };
    for (const u32 flags : {OXA_INIT_BOOT_UTILITY, OXA_INIT_DIAGNOSTICS}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " flags 0x" << flags);
            Start(c.device);
            ASSERT_EQ(Open(flags), 0u);
            EXPECT_EQ(handle_->MacType, c.type);
            lumo_hw* hw = Hw();
            EXPECT_EQ(hw->mac.ops.reset_hw, lumo_reset_hw_vrblan);
            EXPECT_EQ(hw->mac.rar_entry_count, c.rarCount);
            EXPECT_EQ(hw->nvm.ops.read, lumo_read_nvm_vrblan);
            EXPECT_EQ(hw->nvm.type, static_cast<u32>(lumo_nvm_flash_sw));
            EXPECT_NE(hw->flash_address, 0u);
            if (flags == OXA_INIT_DIAGNOSTICS) {
                EXPECT_EQ(hw->phy.type, c.phyType);
                EXPECT_NE(hw->phy.ops.read_reg, lumo_null_read_reg);
            }
            EXPECT_EQ(Word(0), 0x1B00);
            ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
            handle_ = NULL;
            EXPECT_EQ(oxatest::TraceLines(host_, "ioctl 0x801/25 ").size(),
                      oxatest::TraceLines(host_, "ioctl 0x801/26 ").size())
                << "every window mapped is unmapped";
        }
    }
}

// Writes wait in the shadow RAM; the checksum update commits them to the
// other bank, moves the signature, and a second commit brings bank 0 back.
TEST_F(IntegratedLan, WritesWaitInTheShadowUntilTheCommitMovesThemToTheOtherBank) {
    for (const u16 device : {0x1502, 0x10BD}) {  // signatures decide; EECD bit 22 decides
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << device);
        Start(device);
        ASSERT_EQ(Open(), 0u);
        u32 words = 0;
        ASSERT_EQ(OxaGetEepromSize(handle_, &words), 0u);
        EXPECT_EQ(words, 2048u);
        const std::vector<u8> before = Flash();

        ASSERT_EQ(OxaWriteEeprom16(handle_, 0x21, 0xCAFE), 0u);
        EXPECT_EQ(Word(0x21), 0xCAFE) << "a pending word reads back";
        EXPECT_EQ(Word(0x22), 0x2022) << "the others from the flash";
        EXPECT_EQ(Word(2047), 0xFFFF);
        u16 value = 0;
        EXPECT_NE(OxaReadEeprom16(handle_, 2048, &value), 0u);
        EXPECT_EQ(Flash(), before) << "nothing reaches the flash before the commit";

        ASSERT_EQ(OxaUpdateEepromChecksum(handle_), 0u);
        std::vector<u8> after = Flash();
        EXPECT_EQ(FlashWord(after, 1, 0x21), 0xCAFE);
        EXPECT_EQ(FlashWord(after, 1, 0x22), 0x2022);
        EXPECT_EQ(FlashWord(after, 1, 0x13) & 0xC000, 0x8000);
        EXPECT_EQ(FlashWord(after, 1, 0x13) & 0x3FFF, 0x0123);
        EXPECT_EQ(SignatureByte(after, 0), 0x00) << "the old bank is no longer valid";
        u16 sum = 0;
        for (u32 i = 0; i < 0x40; i++) {
            sum = static_cast<u16>(sum + FlashWord(after, 1, i));
        }
        EXPECT_EQ(sum, OXA_NVM_SUM);
        EXPECT_EQ(Word(0x21), 0xCAFE);

        ASSERT_EQ(OxaWriteEeprom16(handle_, 0x22, 0x1234), 0u);
        ASSERT_EQ(OxaUpdateEepromChecksum(handle_), 0u);
        after = Flash();
        EXPECT_EQ(FlashWord(after, 0, 0x21), 0xCAFE);
        EXPECT_EQ(FlashWord(after, 0, 0x22), 0x1234);
        EXPECT_EQ(SignatureByte(after, 0) & 0xC0, 0x80);
        EXPECT_EQ(SignatureByte(after, 1), 0x00);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// The station address is latched from the valid bank: bank 1 on a port
// whose bank 0 is erased, read through the EECD bit on a Vrb2 port.
TEST_F(IntegratedLan, TheValidBankIsFoundByEecdOrBySignatures) {
    const struct {
        u16 device;
        bool bankBitsInvalid;
    } cases[] = {{0x10BD, false}, {0x10BD, true}, {0x10EF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "device 0x" << c.device << " bits " << c.bankBitsInvalid);
        simhost::GigabitFaultSpec faults;
        faults.hubBankBitsInvalid = c.bankBitsInvalid;
        Start(c.device, 1, faults);
        ASSERT_EQ(Open(), 0u);
        u32 bank = 9;
        EXPECT_EQ(lumo_valid_nvm_bank_detect_vrblan(Hw(), &bank), 0);
        EXPECT_EQ(bank, 1u);
        EXPECT_EQ(Word(0x21), 0x2021);
        u32 low = 0;
        u32 high = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle_, 0x5400, &low), 0u);
        EXPECT_EQ(OxaReadMacRegister32(handle_, 0x5404, &high), 0u);
        EXPECT_EQ(low, 0x3C211B00u) << "the station address latched from bank 1";
        EXPECT_EQ(high, 0x80000C54u);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// Neither bank valid: reads come from bank 0 and the commit writes bank 1.
TEST_F(IntegratedLan, WithoutAValidBankTheCommitWritesBankOne) {
    Start(0x10EF, -1);
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY), 0u);
    EXPECT_EQ(Word(0x21), 0xFFFF);
    ASSERT_EQ(OxaWriteEeprom16(handle_, 0x21, 0x0042), 0u);
    EXPECT_EQ(lumo_update_nvm_checksum(Hw()), 0);
    const std::vector<u8> after = Flash();
    EXPECT_EQ(FlashWord(after, 1, 0x21), 0x0042);
    EXPECT_EQ(SignatureByte(after, 1) & 0xC0, 0x80);
}

// A commit whose writes fail after its erase leaves the old bank valid,
// the words pending, and the update reporting the failure.
TEST_F(IntegratedLan, ACommitFailingAfterItsEraseKeepsTheOldBank) {
    simhost::GigabitFaultSpec faults;
    faults.hubWriteFailAfter = 10;
    Start(0x1502, 0, faults);
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(OxaWriteEeprom16(handle_, 0x21, 0xBEEF), 0u);
    EXPECT_EQ(OxaUpdateEepromChecksum(handle_), OXA_STATUS_EEPROM_WRITE_FAILURE());
    const std::vector<u8> after = Flash();
    EXPECT_EQ(SignatureByte(after, 0) & 0xC0, 0x80);
    EXPECT_EQ(FlashWord(after, 0, 0x21), 0x2021);
    EXPECT_EQ(Word(0x21), 0xBEEF) << "still pending";
}

// A GFPREG whose last sector lies below its first names no region: no
// flash is found, and no flash operation reaches the platform's flash.
TEST_F(IntegratedLan, ARegionEndingBeforeItStartsIsNoFlash) {
    simhost::GigabitFaultSpec faults;
    faults.hubNvmRegion = 0x00010003;  // sectors 3 to 1
    Start(0x10EF, -1, faults);
    const std::vector<u8> before = Flash();
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY), 0u);
    u32 size = 0x1234;
    EXPECT_NE(OxaGetFlashSize(handle_, &size), 0u);
    EXPECT_EQ(handle_->FlashInfo.Size, 0u);
    EXPECT_NE(OxaEraseFlashImage(handle_), 0u);
    EXPECT_NE(OxaEraseFlashRegion(handle_, 0, 0x1000), 0u);
    EXPECT_NE(OxaWriteFlash8(handle_, 0x3000, 0x00), 0u);
    EXPECT_EQ(Flash(), before);
    EXPECT_TRUE(oxatest::TraceLines(host_, "model 0000:00:19.0 hubflash erase").empty());
}

// The hub flash slots: the size from GFPREG, dwords as two words, the
// region erase limited to the banks it overlaps and its failure reported.
TEST_F(IntegratedLan, HubFlashSlotsReadAndEraseTheNvmRegion) {
    simhost::GigabitFaultSpec faults;
    faults.hubNvmRegion = 0x001F0010;  // sectors 0x10-0x1F: 64 KB, two 32 KB banks
    Start(0x10EF, 0, faults);
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY), 0u);
    u32 size = 0;
    EXPECT_EQ(OxaGetFlashSize(handle_, &size), 0u);
    EXPECT_EQ(size, 65536u);
    u16 chip = 0;
    EXPECT_EQ(OxaGetFlashChipId(handle_, &chip), 0u);
    EXPECT_EQ(chip, 0xA086);

    u32 dword = 0;
    ASSERT_EQ(OxaReadFlash32(handle_, 8, &dword), 0u);
    EXPECT_EQ(dword, 0xFFFFu << 16 | 0xFFFF) << "words 4 and 5";
    ASSERT_EQ(OxaReadFlash32(handle_, 0x40, &dword), 0u);
    EXPECT_EQ(dword, 0x20212020u) << "the words at byte offsets 0x40 and 0x42";
    EXPECT_EQ(OxaReadFlash32(handle_, 0xFFFE, &dword), OXA_STATUS_FLASH_WRITE_FAILED()) << "high half outside";
    u8 byte = 0;
    ASSERT_EQ(OxaReadFlash8(handle_, 0x41, &byte), 0u);
    EXPECT_EQ(byte, 0x20);

    // A range inside bank 1 leaves bank 0 alone.
    EXPECT_EQ(SignatureByte(Flash(), 0) & 0xC0, 0x80);
    ASSERT_EQ(OxaEraseFlashRegion(handle_, 0x8000, 0x1000), 0u);
    std::vector<u8> after = Flash();
    EXPECT_EQ(SignatureByte(after, 0) & 0xC0, 0x80);
    EXPECT_EQ(OxaEraseFlashRegion(handle_, 0xF000, 0x2000), OXA_INVALID_PARAMETER) << "beyond the region";
    ASSERT_EQ(OxaEraseFlashRegion(handle_, 0x7000, 0x2000), 0u);
    after = Flash();
    EXPECT_EQ(SignatureByte(after, 0), 0xFF) << "a range across both banks erases both";
    EXPECT_EQ(oxatest::TraceLines(host_, "model 0000:00:19.0 hubflash erase").size(), 3u);
    ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
    handle_ = NULL;

    faults.hubEraseFails = true;
    Start(0x10EF, 0, faults);
    ASSERT_EQ(Open(OXA_INIT_BOOT_UTILITY), 0u);
    EXPECT_EQ(OxaEraseFlashImage(handle_), OXA_STATUS_FLASH_ERASE());
    EXPECT_EQ(OxaEraseFlashRegion(handle_, 0, 0x100), OXA_STATUS_FLASH_ERASE());
}

// The hub window's software sequencing against the platform flash chip:
// identification by the first opcode that answers a known identifier, the
// menu and prefix opcodes from the chip's row, then with the descriptor
// bit clear the byte, enable and erase slots drive single SPI cycles.
TEST_F(IntegratedLan, SoftwareSequencingIdentifiesProgramsAndErasesThePlatformChip) {
    const OXA_UPTR window = OpenForSoftwareSequencing("0xBF49");  // 128 KB, answers 0x90; protected at power-up
    ASSERT_NE(window, 0u);
    ASSERT_EQ(OxaVrbFlashControlInitSwSeq(handle_), 0u);
    EXPECT_EQ(handle_->FlashInfo.ChipId, 0xBF49);
    EXPECT_EQ(_OxaLumoReadVrb1Reg(handle_, window, 0x98), 0x04030201u);
    EXPECT_EQ(_OxaLumoReadVrb1Reg(handle_, window, 0x9C), 0x52209005u) << "erase opcodes of the row";
    EXPECT_EQ(_OxaLumoReadVrb1Reg16(handle_, window, 0x94), 0x5006);
    EXPECT_EQ(_OxaLumoReadVrb1Reg16(handle_, window, 0x96), 0xFA6F);

    ASSERT_EQ(OxaVrbDetectFlashComponents(handle_), 0u) << "the descriptor read through the byte slot";
    EXPECT_EQ(handle_->FlashInfo.Size, 0u + (512u * 1024u << 7)) << "byte 4 erased: section at 0xFF0, code 7";
    EXPECT_EQ(handle_->Functions.ReadFlash8, OxaVrbFlashControlSSReadData);

    u8 byte = 0;
    const u32 word21 = oxatest::PlatformFlashWordOffset(0, 0x21, region_);
    ASSERT_EQ(OxaReadFlash8(handle_, word21, &byte), 0u);
    EXPECT_EQ(byte, 0x21) << "absolute addresses";
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaFlashWriteEnable(handle_), 0u);
    EXPECT_EQ(oxatest::TraceLines(host_, "model 0000:00:19.0 hubflash ss 0x01 ").size(), 1u)
        << "the maker 0xBF part's protection cleared by a status write";
    // Byte 4 then points at the component section at 0x30, whose size code 1 is 1 MB.
    ASSERT_EQ(OxaWriteFlash8(handle_, 4, 0x03), 0u);
    ASSERT_EQ(OxaWriteFlash8(handle_, 0x30, 0x01), 0u);
    std::vector<u8> flash = Flash();
    EXPECT_EQ(flash[4], 0x03);
    EXPECT_EQ(flash[0x30], 0x01);
    ASSERT_EQ(OxaVrbDetectFlashComponents(handle_), 0u);
    EXPECT_EQ(handle_->FlashInfo.Size, 1024u * 1024u);

    ASSERT_EQ(OxaEraseFlashRegion(handle_, 0x2000, 0x1001), 0u);
    flash = Flash();
    EXPECT_EQ(flash[word21], 0x21) << "below the range";
    EXPECT_EQ(flash[0x2000], 0xFF);
    EXPECT_EQ(oxatest::TraceLines(host_, "model 0000:00:19.0 hubflash ss 0x20").size(), 2u) << "two 4 KB steps";
    EXPECT_EQ(OxaVrbFlashControlSSEraseRegion(handle_, 0x2000, 0), OXA_STATUS_INVALID_HANDLE()) << "empty range";
    ASSERT_EQ(OxaEraseFlashImage(handle_), 0u);
    flash = Flash();
    EXPECT_EQ(flash[0], 0xFF);
    EXPECT_EQ(flash[word21], 0xFF);
    EXPECT_EQ(oxatest::TraceLines(host_, "model 0000:00:19.0 hubflash ss 0x52").size(), 32u)
        << "the size copy the component section gave, 1 MB, in 32 KB sectors";
    EXPECT_EQ(OxaVrbDetectFlashComponents(handle_), OXA_STATUS_FLASH_IMAGE_BAD()) << "signature gone";
    ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
    handle_ = NULL;

    // Two equal identifier bytes name a chip of the 0xEF maker; the error
    // bit fails a cycle as a hardware failure.
    ASSERT_NE(OpenForSoftwareSequencing("0xEF11"), 0u);
    ASSERT_EQ(OxaVrbFlashControlSSWriteOpcodeMenu(handle_, 0x04030201u, 0x0000AB05u), 0u);
    ASSERT_EQ(OxaVrbFlashControlSSWriteOpcodeTypes(handle_, 0xFA6F), 0u);
    u16 id = 0;
    ASSERT_EQ(_OxaVrbFlashControlGetFlashId(handle_, &id), 0u);
    EXPECT_EQ(id, 0xEF11) << "0x11 0x11";
    ASSERT_EQ(OxaVrbFlashControlInitSwSeq(handle_), 0u);
    simhost::ClearTrace(host_);
    EXPECT_EQ(OxaVrbFlashControlWriteEnable(handle_), 0u);
    EXPECT_TRUE(oxatest::TraceLines(host_, "model 0000:00:19.0 hubflash ss ").empty()) << "no status write";
    ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
    handle_ = NULL;

    simhost::GigabitFaultSpec faults;
    faults.hubSsError = true;
    ASSERT_NE(OpenForSoftwareSequencing("0xEF11", faults), 0u);
    EXPECT_EQ(_OxaVrbFlashControlGetFlashId(handle_, &id), OXA_STATUS_HARDWARE_FAILURE());
    EXPECT_EQ(OxaVrbFlashControlInitSwSeq(handle_), OXA_STATUS_FLASH_IMAGE_BAD());
}

// Chips that answer only the JEDEC identification: the fourth opcode finds
// them, its menu entry typed as a read without an address phase, the
// other entries' types as before.
TEST_F(IntegratedLan, SoftwareSequencingIdentifiesAChipThatAnswersOnlyJedec) {
    for (const char* chip : {"0xC286", "0x2071"}) {
        SCOPED_TRACE(chip);
        const OXA_UPTR window = OpenForSoftwareSequencing(chip);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(OxaVrbFlashControlInitSwSeq(handle_), 0u);
        EXPECT_EQ(handle_->FlashInfo.ChipId, strtoul(chip, NULL, 16));
        EXPECT_EQ(_OxaLumoReadVrb1Reg(handle_, window, 0x9C) & 0xFF00u, 0x9F00u);
        EXPECT_EQ(_OxaLumoReadVrb1Reg16(handle_, window, 0x96), 0xF26F);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// K1 goes off on a Qsh port after a reset and after a link reset: the
// interconnect's register 7 loses bit 1, then CTRL is written with the
// speed bits cleared and forced speed set, CTRL_EXT with bit 15.
TEST_F(IntegratedLan, QshTurnsK1OffAfterResetAndLinkReset) {
    Start(0x10EF);
    ASSERT_EQ(Open(), 0u);
    const auto pqd7 = [this]() {
        EXPECT_EQ(OxaWriteMacRegister32(handle_, 0x34, 0x00270000u), 0u);
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle_, 0x34, &value), 0u);
        return value & 0xFFFF;
    };
    for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step == 0 ? "reset" : "link reset");
        ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x34, 0x00070002u), 0u);  // K1 on
        ASSERT_EQ(pqd7() & 0x2, 0x2u);
        simhost::ClearTrace(host_);
        if (step == 0) {
            EXPECT_EQ(OxaResetAdapter(handle_), 0u);
        } else {
            OxaResetLink(handle_, NULL, NULL);
        }
        EXPECT_EQ(pqd7() & 0x2, 0u);
        // CTRL with forced speed and no speed bits, then CTRL_EXT with bit 15.
        const u64 window = handle_->RegisterWindow;
        std::vector<std::pair<u32, u32>> writes;  // offset, value
        for (const std::string& line : oxatest::TraceLines(host_, "ioctl 0x801/21 address=")) {
            const size_t value = line.find("value=");
            const u64 at = strtoull(line.c_str() + 23, NULL, 16);
            if (value != std::string::npos && (at == window || at == window + 0x18)) {
                writes.push_back(
                    {static_cast<u32>(at - window), static_cast<u32>(strtoul(line.c_str() + value + 6, NULL, 16))});
            }
        }
        bool sequence = false;
        for (size_t i = 0; i + 1 < writes.size(); i++) {
            sequence = sequence || (writes[i].first == 0 && (writes[i].second & 0xB00) == 0x800 &&
                                    writes[i + 1].first == 0x18 && (writes[i + 1].second & 0x8000) != 0);
        }
        EXPECT_TRUE(sequence);
    }
}

// The MAC and PHY operations as register and PHY effects on an open Qsh2
// or Vrb port: the LED modes from the NVM code and the invert rule while
// link is down, D3 LPLU refused for unusual advertisements, the address
// CRC, a reset without the PHY while firmware blocks it.
TEST_F(IntegratedLan, MacAndPhyOperationsOnAnOpenPort) {
    Start(0x1502);
    ASSERT_EQ(Open(), 0u);
    lumo_hw* hw = Hw();

    // NVM LED code 5 in nibble 1: field 1 (bits 5-9) of both modes is 2.
    hw->nvm.ops.valid_led_default = [](lumo_hw*, u16* data) -> s32 {
        *data = 0x0050;
        return 0;
    };
    ASSERT_EQ(lumo_id_led_init_qshlan(hw), 0);
    EXPECT_EQ((hw->mac.ledctl_mode1 >> 5) & 0x1F, 2u);
    EXPECT_EQ((hw->mac.ledctl_mode2 >> 5) & 0x1F, 2u);
    // Link down: every mode-2 field gets its invert bit flipped.
    hw->mac.ledctl_mode2 = 0x0042;  // field 0 mode 2, field 1 mode 2
    simhost::ClearTrace(host_);
    ASSERT_EQ(lumo_led_on_qshlan(hw), 0);
    const std::vector<std::string> led = oxatest::TraceLines(host_, "model 0000:00:19.0 mdic phy=1 reg=30 write");
    ASSERT_FALSE(led.empty());
    EXPECT_NE(led.back().find("0x014a"), std::string::npos) << led.back();

    // D3 LPLU only for the usual advertisements.
    hw->phy.autoneg_advertised = 0x07;
    const u32 before = lumo_read_reg(hw, 0x0F10);
    EXPECT_EQ(lumo_set_d3_lplu_state_vrblan(hw, true), 0);
    EXPECT_EQ(lumo_read_reg(hw, 0x0F10), before);
    hw->phy.autoneg_advertised = 0x2F;
    EXPECT_EQ(lumo_set_d3_lplu_state_vrblan(hw, true), 0);
    EXPECT_EQ(lumo_read_reg(hw, 0x0F10) & 0x4, 0x4u);

    const u8 zeros[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(lumo_calc_rx_da_crc(zeros), 0xB1C2A1A3u) << "the CRC-32 of six zero bytes";
    const u8 address[6] = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x19};
    EXPECT_NE(lumo_calc_rx_da_crc(address), lumo_calc_rx_da_crc(zeros));
    ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
    handle_ = NULL;

    // Firmware blocks PHY resets (FWSM bit 6 clear): the reset is the MAC's only.
    simhost::GigabitFaultSpec faults;
    faults.fwsmPowerUp = 0x8000;
    Start(0x10EF, 0, faults);
    ASSERT_EQ(Open(), 0u);
    EXPECT_EQ(lumo_check_reset_block_vrblan(Hw()), LUMO_PHY_RESET_BLOCKED);
    simhost::ClearTrace(host_);
    EXPECT_EQ(lumo_reset_hw_vrblan(Hw()), 0);
    bool phyReset = false;
    bool globalReset = false;
    for (const std::string& line : oxatest::TraceLines(host_, "ioctl 0x801/21 address=")) {
        const u64 at = strtoull(line.c_str() + 23, NULL, 16);
        const size_t value = line.find("value=");
        if (at == handle_->RegisterWindow && value != std::string::npos) {
            const u32 ctrl = static_cast<u32>(strtoul(line.c_str() + value + 6, NULL, 16));
            phyReset = phyReset || (ctrl & 0x80000000u) != 0;
            globalReset = globalReset || (ctrl & 0x04000000u) != 0;
        }
    }
    EXPECT_TRUE(globalReset);
    EXPECT_FALSE(phyReset);
    ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
    handle_ = NULL;

    // The software flag never obtained: the global reset goes out all the
    // same and, with no PHY reset after it, the reset answers -3.
    faults.firmwareHoldsMdio = true;
    Start(0x10EF, 0, faults);
    ASSERT_EQ(Open(), 0u);
    simhost::ClearTrace(host_);
    EXPECT_EQ(lumo_reset_hw_vrblan(Hw()), LUMO_ERR_CONFIG);
    globalReset = false;
    for (const std::string& line : oxatest::TraceLines(host_, "ioctl 0x801/21 address=")) {
        const u64 at = strtoul(line.c_str() + 23, NULL, 16);
        const size_t value = line.find("value=");
        globalReset = globalReset || (at == handle_->RegisterWindow && value != std::string::npos &&
                                      (strtoul(line.c_str() + value + 6, NULL, 16) & 0x04000000u) != 0);
    }
    EXPECT_TRUE(globalReset);
}

// The PHY lock held by the firmware on the second Qsh generation: the
// adapter reset answers "Adapter reset failed" after one bound of the lock
// instead of a bound per PHY detection try, and the LED blink stops at its
// first failed LED access with "Hardware Failure".
TEST_F(IntegratedLan, ALockHeldByTheFirmwareFailsTheResetAndTheBlinkInOneBound) {
    simhost::GigabitFaultSpec faults;
    faults.firmwareHoldsMdio = true;
    Start(0x1502, 0, faults);
    ASSERT_EQ(Open(), 0u);
    const struct {
        const char* name;
        std::function<OXA_STATUS()> run;
        OXA_STATUS status;
    } cases[] = {
        {"reset", [this] { return OxaResetAdapter(handle_); }, OXA_STATUS_RESET_FAILED()},
        {"blink", [this] { return OxaBlinkAdapterLed(handle_, 10, 500); }, OXA_STATUS_HARDWARE_FAILURE()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u64 start = simhost::ClockNs();
        EXPECT_EQ(c.run(), c.status);
        EXPECT_LT((simhost::ClockNs() - start) / 1000000u, 5000u);
    }
}

// The receive-address counts and the FPGA flag by device.
TEST_F(IntegratedLan, MacParametersByDevice) {
    const struct {
        u16 device;
        u16 rar;
        bool fpga;
    } cases[] = {{0x1049, 6, false}, {0x10BD, 7, false}, {0x10DE, 7, false}, {0xF0FC, 7, true},
                 {0xF0FD, 7, true},  {0xF0FE, 7, false}, {0x10EF, 7, false}, {0x1502, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        lumo_hw hw;
        memset(&hw, 0, sizeof(hw));
        hw.device_id = c.device;
        ASSERT_EQ(lumo_set_mac_type(&hw), 0);
        lumo_init_function_pointers_vrblan(&hw);
        EXPECT_EQ(hw.nvm.ops.init_nvm_params, lumo_init_nvm_params_vrblan);
        // The parameters without registers: types 19-22 read none.
        if (hw.mac.type != lumo_qshblan) {
            ASSERT_EQ(lumo_init_mac_params_vrblan(&hw), 0);
            EXPECT_EQ(hw.mac.rar_entry_count, c.rar);
            EXPECT_EQ(hw.mac.fpga_part != 0, c.fpga);
        }
    }
}

// An NVM without word 0x19 bit 6: the size query of the full open sets it
// and commits the image to the other bank.
TEST_F(IntegratedLan, TheFirstSizeQuerySetsWord19Bit6AndCommits) {
    Start(0x10EF, 0, {}, 0x0000);
    ASSERT_EQ(Open(), 0u);
    const std::vector<u8> after = Flash();
    EXPECT_EQ(FlashWord(after, 1, 0x19) & 0x0040, 0x0040);
    EXPECT_EQ(SignatureByte(after, 1) & 0xC0, 0x80);
    EXPECT_EQ(SignatureByte(after, 0), 0x00);
    EXPECT_EQ(Word(0x19) & 0x0040, 0x0040);
}

// The extended configuration replayed into the PHY: a page-select pair
// (register 0x1F) makes the page of the next pair, register 5 is written
// at (page | 5) through the locked PHY write; an empty configuration
// writes nothing.
std::vector<std::pair<u32, u16>> Global_LockedWrites;

TEST_F(IntegratedLan, ExtendedConfigurationReplayUsesThePageSelectPair) {
    Start(0x10EF);
    ASSERT_EQ(Open(), 0u);
    lumo_hw* hw = Hw();
    // Words 0x100-0x103: page 769 (769 << 5), then 0x1234 for register 5.
    ASSERT_EQ(OxaWriteEeprom16(handle_, 0x100, 769 << 5), 0u);
    ASSERT_EQ(OxaWriteEeprom16(handle_, 0x101, 0x1F), 0u);
    ASSERT_EQ(OxaWriteEeprom16(handle_, 0x102, 0x1234), 0u);
    ASSERT_EQ(OxaWriteEeprom16(handle_, 0x103, 5), 0u);
    lumo_write_reg(hw, 0x0028, 0x08000000u);          // FEXTNVM: software configuration
    lumo_write_reg(hw, 0x0F00, (0x80u << 16) | 0x8);  // pointer 0x80 (words 0x100 on), OEM bit set
    hw->phy.ops.write_reg_locked = [](lumo_hw*, u32 offset, u16 data) -> s32 {
        Global_LockedWrites.push_back({offset, data});
        return 0;
    };
    for (const u32 count : {0u, 2u}) {
        SCOPED_TRACE(count);
        Global_LockedWrites.clear();
        lumo_write_reg(hw, 0x0F08, count << 16);
        EXPECT_EQ(lumo_sw_lcd_config_vrblan(hw), 0);
        if (count == 0) {
            EXPECT_TRUE(Global_LockedWrites.empty());
        } else {
            ASSERT_EQ(Global_LockedWrites.size(), 1u);
            EXPECT_EQ(Global_LockedWrites[0].first, (769u << 5) | 5u);
            EXPECT_EQ(Global_LockedWrites[0].second, 0x1234);
        }
    }
}

// The lines the model traced for MDIC writes of one register.
std::vector<u16> PhyWrites(const std::string& host, u32 address, u32 reg) {
    std::vector<u16> values;
    const std::string prefix =
        "model 0000:00:19.0 mdic phy=" + std::to_string(address) + " reg=" + std::to_string(reg) + " write 0x";
    for (const std::string& line : oxatest::TraceLines(host, prefix)) {
        values.push_back(static_cast<u16>(strtoul(line.c_str() + line.find(" write 0x") + 9, NULL, 16)));
    }
    return values;
}

// The board's register values (host.json) are there at power-up and come
// back with every global reset; the PHY set-up after the reset replays the
// extended configuration they point at: the SMBus address from STRAP, then
// register 5 of the page the page-select pair names.
TEST_F(IntegratedLan, BoardRegisterValuesComeBackWithEveryResetAndDriveTheReplay) {
    extraWords_.assign(0x100 - 0x40, 0xFFFF);
    extraWords_.insert(extraWords_.end(), {769 << 5, 0x1F, 0x1234, 5});
    powerUp_ = {{0x0028, 0x08000000u},   // FEXTNVM: software configuration
                {0x0F00, 0x00800000u},   // EXTCNF_CTRL: words from 0x100, OEM bits not written
                {0x0F08, 0x00020000u},   // EXTCNF_SIZE: two pairs
                {0x000C, 0x5Au << 17},   // STRAP: SMBus address 0x5A
                {0x3004, 0x00000100u}};  // KABGTXD
    Start(0x10EF);
    ASSERT_EQ(Open(), 0u);
    EXPECT_EQ(Reg(handle_, 0x0F08), 0x00020000u) << "from power-up";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaResetAdapter(handle_), 0u);
        EXPECT_EQ(Reg(handle_, 0x0F08), 0x00020000u);
        EXPECT_EQ(Reg(handle_, 0x0028), 0x08000000u);
        EXPECT_EQ(Reg(handle_, 0x3004), 0x00050100u) << "the reset's bits over the board's value";
        const std::vector<u16> smbus = PhyWrites(host_, 1, 26);
        ASSERT_FALSE(smbus.empty());
        EXPECT_EQ(smbus.back() & 0x7F, 0x5A);
        EXPECT_EQ(smbus.back() & 0x0280, 0x0280);
        const std::vector<u16> replayed = PhyWrites(host_, 1, 5);  // once per PHY reset
        ASSERT_FALSE(replayed.empty());
        for (const u16 value : replayed) {
            EXPECT_EQ(value, 0x1234);
        }
        // The host changes them; the next global reset puts the board's back.
        ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x0F08, 0), 0u);
        ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x0028, 0), 0u);
        ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x3004, 0), 0u);
    }
}

// An FPGA board of the integrated LAN (the model named in host.json):
// the shared code flags it; reset leaves KABGTXD alone and initialisation
// the LED set-up; opened without the NVM set-up, module 0's flash
// identification leaves the hub window alone (no window mapped, no
// shared-code flash address).
TEST_F(IntegratedLan, FpgaBoardsSkipTheHubFlashTheLedSetUpAndKabgtxd) {
    model_ = "gigabit";
    powerUp_ = {{0x3004, 0x00000100u}};
    for (const u16 device : {0xF0FC, 0xF0FD}) {
        SCOPED_TRACE(device);
        Start(device);
        ASSERT_EQ(Open(0x48000000u), 0u);
        lumo_hw* hw = Hw();
        EXPECT_NE(hw->mac.fpga_part, 0);
        u32 size = 0;
        EXPECT_EQ(OxaGetFlashSize(handle_, &size), OXA_STATUS_FLASH_NOT_EXIST()) << "no serial flash behind FLA";
        EXPECT_EQ(hw->flash_address, 0u) << "the hub window is not taken";
        EXPECT_NE(handle_->FlashInfo.ChipId, 0xA086);
        EXPECT_TRUE(oxatest::TraceLines(host_, "model 0000:00:19.0 hubflash").empty());
        hw->mac.ledctl_mode1 = 0x1234;
        EXPECT_EQ(lumo_reset_hw_vrblan(hw), 0);
        EXPECT_EQ(Reg(handle_, 0x3004), 0x00000100u);
        EXPECT_EQ(lumo_init_hw_vrblan(hw), 0);
        EXPECT_EQ(hw->mac.ledctl_mode1, 0x1234u) << "no LED set-up";
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// Firmware holding the shared receive addresses: the type-23 address write
// reads them back, reports the lock with FWSM and the failed index, and the
// registers keep their value; unlocked, the address lands.
TEST_F(IntegratedLan, ALockedSharedReceiveAddressIsReportedAndKept) {
    const std::string log = host_ + "/shra.log";
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        simhost::GigabitFaultSpec faults;
        faults.shraLocked = locked;
        Start(0x1502, 0, faults);
        ASSERT_EQ(Open(), 0u);
        OxaEnableDebugPrint(OXA_DEBUG_SHARED_CODE);
        ASSERT_EQ(OxaDebugPrintOpenFile(log.c_str()), 0u);
        u8 address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        Hw()->mac.ops.rar_set(Hw(), address, 1);
        OxaDebugPrintCloseFile();
        OxaEnableDebugPrint(0);
        const std::string text = oxatest::ReadFile(log);
        oxatest::RemoveTree(log);
        EXPECT_EQ(Reg(handle_, 0x5438), locked ? 0u : 0x33221102u);
        EXPECT_EQ(Reg(handle_, 0x543C), locked ? 0u : 0x80005544u);
        EXPECT_EQ(oxatest::Contains(text, "lumo_rar_set_qshblan: SHRA[0] might be locked by KGE - FWSM=0x00008040\n"),
                  locked);
        EXPECT_EQ(oxatest::Contains(text, "lumo_rar_set_qshblan: Failed to write receive address at index 1\n"),
                  locked);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// The second Qsh generation's jumbo workaround: a CRC of every valid
// receive address into RAICC (invalid entries keep theirs), each entry's
// address words into page 800 registers 16+4n to 19+4n, receive control
// bit 26; off again clears the bit and restores the PHY's values.
TEST_F(IntegratedLan, JumboWorkaroundCopiesTheValidAddressesWithTheirCrc) {
    Start(0x1502);
    ASSERT_EQ(Open(), 0u);
    lumo_hw* hw = Hw();
    ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x5408, 0x33221102u), 0u);  // entry 1: 02:11:22:33:44:55
    ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x540C, 0x80005544u), 0u);
    ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x5410, 0x01020304u), 0u);  // entry 2 not valid
    ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x5414, 0x00000506u), 0u);
    ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x5F58, 0x5A5A5A5Au), 0u);
    ASSERT_EQ(lumo_pqc_jumbo_workaround_vrblan(hw, true), 0);
    EXPECT_EQ(Reg(handle_, 0x5F50), 0x446C07E4u) << "CRC-32 of 00:1B:21:3C:54:0C";
    EXPECT_EQ(Reg(handle_, 0x5F54), 0x0288AD9Cu) << "CRC-32 of 02:11:22:33:44:55";
    EXPECT_EQ(Reg(handle_, 0x5F58), 0x5A5A5A5Au) << "an invalid entry keeps its CRC";
    EXPECT_EQ(Reg(handle_, 0x0100) & 0x04000000u, 0x04000000u);
    const struct {
        u32 entry;
        u16 words[4];
    } copies[] = {{0, {0x1B00, 0x3C21, 0x0C54, 0x8000}},
                  {1, {0x1102, 0x3322, 0x5544, 0x8000}},
                  {2, {0x0304, 0x0102, 0x0506, 0x0000}}};
    for (const auto& c : copies) {
        for (u32 k = 0; k < 4; k++) {
            u16 value = 0;
            ASSERT_EQ(hw->phy.ops.read_reg(hw, LUMO_VRBLAN_PHY_REG(800, 16 + 4 * c.entry + k), &value), 0);
            EXPECT_EQ(value, c.words[k]) << "entry " << c.entry << " word " << k;
        }
    }
    u16 value = 0;
    ASSERT_EQ(hw->phy.ops.read_reg(hw, LUMO_VRBLAN_PHY_REG(776, 23), &value), 0);
    EXPECT_EQ(value, 0xFE00);
    ASSERT_EQ(hw->phy.ops.read_reg(hw, LUMO_VRBLAN_PHY_REG(769, 20), &value), 0);
    EXPECT_EQ(value & 0x4000, 0) << "the receive path runs again";

    ASSERT_EQ(lumo_pqc_jumbo_workaround_vrblan(hw, false), 0);
    EXPECT_EQ(Reg(handle_, 0x0100) & 0x04000000u, 0u);
    ASSERT_EQ(hw->phy.ops.read_reg(hw, LUMO_VRBLAN_PHY_REG(776, 23), &value), 0);
    EXPECT_EQ(value, 0x7E00);
}

// K1 on the first Qsh generation: with gigabit link the PHY's status
// (register 17) turns K1 off whatever the NVM says; at 100 Mb/s or
// without link the NVM's choice stands. The diagnostic register says
// whether link was up; the interconnect's register 7 bit 1 is K1.
TEST_F(IntegratedLan, PqbK1WorkaroundFollowsTheLinkAndTheNvm) {
    Start(0x10EF);
    ASSERT_EQ(Open(), 0u);
    lumo_hw* hw = Hw();
    const auto k1 = [this]() {
        EXPECT_EQ(OxaWriteMacRegister32(handle_, 0x34, 0x00270000u), 0u);
        return (Reg(handle_, 0x34) & 0x2) != 0;
    };
    const struct {
        u16 gigabitControl;  // register 9: what we offer (0x0300 gigabit, 0 up to 100 Mb/s)
        bool nvmK1;
        bool link;
        u16 diagnostic;
        bool k1On;
    } cases[] = {
        {0x0300, true, true, 0x0100, false},
        {0x0000, true, true, 0x0100, true},
        {0x0000, false, true, 0x0100, false},
        {0x0300, true, false, 0x4100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gigabit 0x" << std::hex << c.gigabitControl << " nvm " << c.nvmK1
                                        << " link " << c.link);
        ASSERT_EQ(hw->phy.ops.write_reg(hw, 9, c.gigabitControl), 0);
        ASSERT_EQ(hw->phy.ops.write_reg(hw, 0, 0x1340), 0);  // restart negotiation
        lumo_msec_delay(1500);
        hw->dev_spec.vrblan.nvm_k1_enabled = c.nvmK1;
        ASSERT_EQ(lumo_k1_gig_workaround_pqb(hw, c.link), 0);
        EXPECT_EQ(k1(), c.k1On);
        u16 value = 0;
        ASSERT_EQ(hw->phy.ops.read_reg(hw, LUMO_VRBLAN_PHY_REG(770, 19), &value), 0);
        EXPECT_EQ(value, c.diagnostic);
    }
    // Not a first-generation Qsh: nothing changes.
    hw->mac.type = lumo_qshblan;
    ASSERT_EQ(OxaWriteMacRegister32(handle_, 0x34, 0x00070002u), 0u);
    EXPECT_EQ(lumo_k1_gig_workaround_pqb(hw, true), 0);
    EXPECT_TRUE(k1());
    hw->mac.type = lumo_qshlan;
}

// The CTRL writes with the PHY reset pulse (bit 31) the host made.
size_t PhyResetPulses(const std::string& host, u64 window) {
    size_t pulses = 0;
    for (const std::string& line : oxatest::UnfoldedTraceLines(host, "ioctl 0x801/21 address=")) {
        const size_t value = line.find("value=");
        pulses += strtoull(line.c_str() + 23, NULL, 16) == window && value != std::string::npos &&
                  (strtoul(line.c_str() + value + 6, NULL, 16) & 0x80000000u) != 0;
    }
    return pulses;
}

// The Vrb1 link-up information at gigabit speed with the lock-loss
// workaround on: a PHY that keeps reporting lost lock (page 770 register
// 19 bit 1) is reset ten times, then gigabit is switched off in PHY_CTRL
// (bits 3 and 6) and the answer is -2; one that does not is left alone.
TEST_F(IntegratedLan, Vrb1LockLossResetsThePhyTenTimesThenDropsGigabit) {
    for (const bool lockLoss : {false, true}) {
        SCOPED_TRACE(lockLoss);
        simhost::GigabitFaultSpec faults;
        faults.phyLockLoss = lockLoss;
        Start(0x1049, 0, faults);
        ASSERT_EQ(Open(), 0u);
        lumo_hw* hw = Hw();
        ASSERT_EQ(lumo_setup_link_vrblan(hw), 0);
        lumo_msec_delay(1500);  // negotiation done: gigabit
        lumo_set_pqd_lock_loss_workaround_vrblan(hw, true);
        const u32 phyCtrl = Reg(handle_, 0x0F10);
        simhost::ClearTrace(host_);
        u16 speed = 0;
        u16 duplex = 0;
        EXPECT_EQ(lumo_get_link_up_info_vrblan(hw, &speed, &duplex), lockLoss ? LUMO_ERR_PHY : 0);
        EXPECT_EQ(speed, 1000);
        EXPECT_EQ(PhyResetPulses(host_, handle_->RegisterWindow), lockLoss ? 10u : 0u);
        EXPECT_EQ(Reg(handle_, 0x0F10), lockLoss ? (phyCtrl | 0x48u) : phyCtrl);
        ASSERT_EQ(OxaReleaseAdapter(handle_), 0u);
        handle_ = NULL;
    }
}

// K1 on the second Qsh generation follows the PHY's status register 26
// (scripted here: link bits 0x1040, gigabit bit 0x0200): FEXTNVM4 bits 0-2
// become 7 at gigabit, 3 below, and stay as the board set them without
// link; the register's other bits are kept.
TEST_F(IntegratedLan, PqcK1WorkaroundSetsFextnvm4FromThePhyStatus) {
    powerUp_ = {{0x0024, 0xA0000005u}};  // FEXTNVM4 as the board leaves it
    Start(0x1502);
    ASSERT_EQ(Open(), 0u);
    lumo_hw* hw = Hw();
    EXPECT_EQ(Reg(handle_, 0x0024), 0xA0000005u);
    const struct {
        u16 status;
        u32 fextnvm4;
    } cases[] = {{0x0040, 0xA0000005u}, {0x1240, 0xA0000007u}, {0x1040, 0xA0000003u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_EQ(hw->phy.ops.write_reg(hw, 26, c.status), 0);
        EXPECT_EQ(lumo_k1_workaround_pqc(hw), 0);
        EXPECT_EQ(Reg(handle_, 0x0024), c.fextnvm4);
    }
}

}  // namespace
