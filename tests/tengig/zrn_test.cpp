// The second generation's own operations against the model: the SFP+
// module set-up (init words to 0x14F00, the semaphore, the link restart,
// a list without its end, a negotiation that never starts), the reset with
// the SAN address and the world-wide names, receive enable behind the
// security path, both starts, the banked analog registers and the firmware
// version check.
#include "tests/tengig/tengig_host.h"

#include "access/src/hwbus_i.h"
#include "shared/mika/mika_phy.h"
#include "shared/mika/mika_zrn.h"

#include <algorithm>

namespace {

// Word offsets of the init sequence inside the 256-word test image. The list sits at 0xA0 to 0xA3
// and the sequence at 0xB0, with its data from 0xB1, so at most 79 data words fit before the image
// ends.
constexpr u16 kList = 0xA0;
constexpr u16 kData = 0xB0;

// Image edit: an init list naming module type 5 with these data words.
std::function<void(std::vector<u16>&)> InitWords(const std::vector<u16>& words) {
    // The words are captured by value, so the returned edit does not depend on the caller's vector
    // staying alive.
    return [words](std::vector<u16>& w) {
        // Word 0x2B points at the list. Its entries start one word later, at 0xA1, as pairs of
        // module type and sequence pointer; the 0xFFFF at 0xA3 closes the list where the next type
        // would stand.
        w[0x2B] = kList;
        w[kList + 1] = mika_sfp_type_srlr_core0;
        w[kList + 2] = kData;
        w[kList + 3] = 0xFFFF;
        w[kData] = 0x0001;  // header
        for (size_t i = 0; i < words.size(); ++i) {
            // The data goes in after the header word, without an end mark of its own: a caller
            // that wants the sequence closed passes 0xFFFF as the last word.
            w[kData + 1 + i] = words[i];
        }
    };
}

// Each test calls Port first, which starts a simulated two-function adapter and opens function 0;
// the checks then read the registers, the log and the trace of that run. A second Port in one test
// follows a manual TearDown and SetUp.
class TengigZrn : public tgtest::TengigTest {
protected:
    // The edits run at different moments: `image` once, on the shared EEPROM words before the
    // functions are built, and `edit` once per function, after the defaults, so it can override
    // the revision or the port settings.
    mika_hw* Port(const std::function<void(simhost::DeviceSpec&)>& edit = nullptr,
                  const std::function<void(std::vector<u16>&)>& image = nullptr, u16 deviceId = 0x10FB) {
        image_ = tgtest::Image(256);
        if (image) {
            image(image_);
            // The checksum is made again after the edit and before the image is handed to the
            // functions; otherwise the changed words would no longer agree with word 0x3F.
            image_[0x3F] = tgtest::SectionChecksum(image_);
        }
        std::vector<simhost::DeviceSpec> functions;
        for (u32 f = 0; f < 2; ++f) {
            functions.push_back(tgtest::Function(deviceId, f, image_));
            functions.back().revision = 1;
            functions.back().tengigPort.sfpPresent = true;
            // AUTOC starts as 0x6001: the value 3 in the field from bit 13 up, and bit 0. The
            // values expected from AutocWrites are derived from this one.
            functions.back().tengigPort.autoc = (3u << 13) | 0x1u;
            if (edit) {
                edit(functions.back());
            }
        }
        Start(functions);
        return OpenPort(0);
    }
    // Keeps the order of the writes and any repeated value, so a test can check the steps of the
    // link restart and not just the final register.
    std::vector<u32> AutocWrites() {
        std::vector<u32> out;
        for (const tgtest::Access& a : Writes()) {
            if (a.offset == MIKA_AUTOC) {
                out.push_back(a.value);
            }
        }
        return out;
    }
};

TEST_F(TengigZrn, SfpSetUpWritesTheInitWords) {
    // A zero among the words is ordinary data and must be written; 0xFFFF alone ends the sequence
    // and is not written itself. The header at 0xB0 must not show up in the trace either.
    mika_hw* hw = Port(nullptr, InitWords({0x1234, 0x0000, 0xABCD, 0xFFFF}));
    ASSERT_NE(hw, nullptr);
    hw->phy.sfp_type = mika_sfp_type_srlr_core0;
    EXPECT_EQ(mika_setup_sfp_modules_zrn(hw), 0);
    EXPECT_EQ(ModelTrace("analog"), (std::vector<std::string>{"analog 0x14F00=0x00001234", "analog 0x14F00=0x00000000",
                                                              "analog 0x14F00=0x0000ABCD"}));
    // From 0x6001 the restart first writes 0x1001, with bit 12 set and the field from bit 13
    // cleared, then 0x7001, which is the starting value with bit 12 added.
    EXPECT_EQ(AutocWrites(), (std::vector<u32>{0x1001u, 0x7001u}));
    EXPECT_EQ(hw->phy.ops.reset, nullptr);
    ExpectSemaphoresFree();
}

TEST_F(TengigZrn, SfpSetUpWithAnEmptySequence) {
    // The end mark is the first data word, so there is nothing to write to the analog register,
    // yet the link restart must still take place.
    mika_hw* hw = Port(nullptr, InitWords({0xFFFF}));
    ASSERT_NE(hw, nullptr);
    hw->phy.sfp_type = mika_sfp_type_srlr_core0;
    EXPECT_EQ(mika_setup_sfp_modules_zrn(hw), 0);
    EXPECT_TRUE(ModelTrace("analog").empty());
    EXPECT_EQ(AutocWrites(), (std::vector<u32>{0x1001u, 0x7001u}));
    ExpectSemaphoresFree();
}

TEST_F(TengigZrn, SfpSetUpWithoutTheEndMark) {
    mika_hw* hw = Port(nullptr, [](std::vector<u16>& w) {
        InitWords({})(w);
        // Fills 0xB1 to 0xFF with their own offsets, so none of them is 0xFFFF and the reader runs
        // to the end of the EEPROM.
        for (u32 i = kData + 1; i < w.size(); ++i) {
            w[i] = static_cast<u16>(i);
        }
    });
    ASSERT_NE(hw, nullptr);
    hw->phy.sfp_type = mika_sfp_type_srlr_core0;
    EXPECT_EQ(mika_setup_sfp_modules_zrn(hw), MIKA_ERR_SFP_NOT_SUPPORTED);
    // 256 - 176 - 1 = 79: the words up to the end of the image are written before the read beyond
    // it fails. The error must then skip the link restart and still give the semaphore back.
    EXPECT_EQ(ModelTrace("analog").size(), 256u - kData - 1u);
    EXPECT_TRUE(AutocWrites().empty());
    ExpectSemaphoresFree();
}

TEST_F(TengigZrn, SfpSetUpWhoseNegotiationNeverStarts) {
    mika_hw* hw = Port([](simhost::DeviceSpec& d) { d.tengigFaults.anStateStuck = true; }, InitWords({0x1, 0xFFFF}));
    ASSERT_NE(hw, nullptr);
    hw->phy.sfp_type = mika_sfp_type_srlr_core0;
    const u64 start = ClockUs();
    EXPECT_EQ(mika_setup_sfp_modules_zrn(hw), MIKA_ERR_SFP_SETUP_NOT_COMPLETE);
    // The wait is measured on the simulated clock and must last at least 40 ms before the set-up
    // gives up.
    EXPECT_GE(ClockUs() - start, 40000u);
    EXPECT_NE(DebugLog().find("mika_setup_sfp_modules_zrn: sfp module setup not complete\n"), std::string::npos);
    // Only the first restart write is seen: the second, 0x7001, depends on the negotiation having
    // started.
    EXPECT_EQ(AutocWrites(), (std::vector<u32>{0x1001u}));
    ExpectSemaphoresFree();
    // Nothing to set up for an unknown module; no sequence in the EEPROM is no fault.
    hw->phy.sfp_type = mika_sfp_type_unknown;
    EXPECT_EQ(mika_setup_sfp_modules_zrn(hw), 0);
}

TEST_F(TengigZrn, ResetKeepsTheSanAddressInTheLastEntry) {
    std::vector<u8> module(64, 0);
    // Byte 0 is the identifier of an SFP module and byte 3 holds its 10G compliance codes; from
    // these the reset has to arrive at the srlr_core0 type that the init list names.
    module[0] = 3;
    module[3] = 0x10;  // 10GBASE-SR
    mika_hw* hw = Port(
        [&](simhost::DeviceSpec& d) {
            d.sfpBytes.push_back(simhost::ByteRun{0, module});
        },
        [](std::vector<u16>& w) {
            // InitWords is applied to the same image first, and Port computes the checksum after
            // this whole edit, so word 0x2C is covered by it too.
            InitWords({0x0042, 0xFFFF})(w);
            w[0x2C] = 1;
        });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_reset_hw(hw), 0);
    EXPECT_EQ(hw->phy.type, static_cast<u32>(phy_sfp_unknown));
    EXPECT_EQ(hw->phy.sfp_type, static_cast<u32>(mika_sfp_type_srlr_core0));
    EXPECT_FALSE(hw->phy.sfp_setup_needed);
    EXPECT_EQ(ModelTrace("analog"), (std::vector<std::string>{"analog 0x14F00=0x00000042"}));
    EXPECT_EQ(ModelTrace("device reset").size(), 1u);
    EXPECT_EQ(memcmp(hw->mac.perm_addr, tgtest::kPort0Mac, 6), 0);
    // The entries are numbered 0 to 127. The last one holds the SAN address, so the count left for
    // other use is 127 and not 128.
    EXPECT_EQ(hw->mac.num_rar_entries, 127u);
    // RAL carries the first four bytes of the address, lowest byte first, and RAH the last two
    // below its valid bit.
    EXPECT_EQ(Reg(MIKA_RAL(127)), 0x5A211B00u);
    EXPECT_EQ(Reg(MIKA_RAH(127)), MIKA_RAH_AV | 0x0102u);
    EXPECT_EQ(hw->mac.wwnn_prefix, 0x1000u);
    EXPECT_EQ(hw->mac.wwpn_prefix, 0x2000u);
    EXPECT_TRUE(hw->mac.orig_link_settings_stored);
    ExpectSemaphoresFree();
    // A reset that never clears.
    TearDown();
    // SetUp follows TearDown so that the next Port starts from a fresh fixture and the framework's
    // own TearDown at the end finds one to take down. The old `hw` must not be used past this
    // point.
    SetUp();
    hw = Port([](simhost::DeviceSpec& d) { d.tengigFaults.macResetStuck = true; });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_reset_hw(hw), MIKA_ERR_RESET_FAILED);
}

TEST_F(TengigZrn, ReceiveEnableBehindTheSecurityPath) {
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        mika_hw* hw = Port([&](simhost::DeviceSpec& d) { d.tengigFaults.securityNeverIdle = stuck; });
        ASSERT_NE(hw, nullptr);
        // A security path that never goes idle delays the enable but does not fail it: both runs
        // return 0 and end with the same register values, and the log message alone tells them
        // apart.
        EXPECT_EQ(mika_enable_rx_dma(hw, 0x1), 0);
        EXPECT_EQ(Reg(MIKA_RXCTRL), 0x1u);
        EXPECT_EQ(Reg(0x08D00) & 0x2u, 0u);
        EXPECT_EQ(
            DebugLog().find("Rx unit being enabled before security path fully disabled.  Continuing with init.\n") !=
                std::string::npos,
            stuck);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigZrn, StartsOfBothRevisions) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    // One register from each of four blocks, set to all ones so that any bit the start clears can
    // be seen.
    for (u32 offset : {0x0600Cu + 0x40u * 127u, 0x02200u + 4u * 15u, 0x0100Cu + 0x40u * 20u, 0x0D00Cu + 0x40u * 6u}) {
        SetReg(offset, 0xFFFFFFFFu);
    }
    EXPECT_EQ(mika_start_hw(hw), 0);
    // 0xFFFFF7FF means that bit 11 was cleared; 0xFFFF5FFF in the three others means bits 13 and
    // 15. Every other bit has to survive the start.
    EXPECT_EQ(Reg(0x0600Cu + 0x40u * 127u), 0xFFFFF7FFu);
    EXPECT_EQ(Reg(0x02200u + 4u * 15u), 0xFFFF5FFFu);
    EXPECT_EQ(Reg(0x0100Cu + 0x40u * 20u), 0xFFFF5FFFu);
    EXPECT_EQ(Reg(0x0D00Cu + 0x40u * 6u), 0xFFFF5FFFu);
    EXPECT_TRUE(hw->mac.autotry_restart);
    mika_enable_relaxed_ordering(hw);
    // Enabling relaxed ordering sets bits 13 and 15 again, which brings this register back to all
    // ones.
    EXPECT_EQ(Reg(0x0D00Cu + 0x40u * 6u), 0xFFFFFFFFu);
    TearDown();
    SetUp();
    // Revision 0 takes the place of Port's default of 1. The flag and register 0x02F08 are given
    // non-zero values first, so the checks below prove that the start itself cleared them.
    hw = Port([](simhost::DeviceSpec& d) { d.revision = 0; });
    ASSERT_NE(hw, nullptr);
    SetReg(0x02F08, 0x1234);
    hw->adapter_stopped = true;
    EXPECT_EQ(mika_start_hw(hw), 0);
    EXPECT_FALSE(hw->adapter_stopped);
    EXPECT_EQ(Reg(0x02F08), 0u);
    EXPECT_EQ(_OxaReadPciExWord(hw->adapter, 0xC8) & 0x5u, 0x5u);
    EXPECT_EQ(hw->phy.media_type, static_cast<u32>(mika_media_type_fiber));
}

TEST_F(TengigZrn, AnalogRegistersByBank) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    // Register 1 selects the bank for the accesses that follow. 0x02 is written to 0x86 in bank 4;
    // the same offset must read 0 in bank 0 and 0x02 again once bank 4 is back.
    mika_write_analog_reg8(hw, 1, 4);
    mika_write_analog_reg8(hw, 0x86, 0x02);
    mika_write_analog_reg8(hw, 1, 0);
    // Starts at 0xFF so that the expected 0 can only come from the read.
    u8 value = 0xFF;
    mika_read_analog_reg8(hw, 0x86, &value);
    EXPECT_EQ(value, 0u);
    mika_write_analog_reg8(hw, 1, 4);
    mika_read_analog_reg8(hw, 0x86, &value);
    EXPECT_EQ(value, 0x02u);
}

TEST_F(TengigZrn, FirmwareVersionCheck) {
    // The check follows a chain: word 0x0F gives the first block, its word 4 the second, and that
    // one's word 7 the version. With 0x80 and 0x90 the version is read at 0x97. 6 passes and 5
    // does not, 0xFFFF at either pointer is an error, and device 0x10FA passes even without the
    // first pointer.
    const struct {
        u16 device;
        u16 pointer;
        u16 second;
        u16 version;
        s32 status;
    } cases[] = {
        {0x10FB, 0x80, 0x90, 6, 0},
        {0x10FB, 0x80, 0x90, 5, MIKA_ERR_EEPROM_VERSION},
        {0x10FB, 0x80, 0xFFFF, 6, MIKA_ERR_EEPROM_VERSION},
        {0x10FB, 0xFFFF, 0x90, 6, MIKA_ERR_EEPROM_VERSION},
        {0x10FA, 0xFFFF, 0x90, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        mika_hw* hw = Port(
            nullptr,
            [&](std::vector<u16>& w) {
                w[0x0F] = c.pointer;
                w[0x80 + 4] = c.second;
                w[0x90 + 7] = c.version;
            },
            c.device);
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(mika_verify_fw_version_zrn(hw), c.status);
        TearDown();
        SetUp();
    }
}

}  // namespace
