// The third generation against the model: its NVM in the flash (a word
// written through the write register, the checksum by its own rule, the
// flash update that commits it, its time-out and the second update of
// revision 0), the semaphores with the register semaphore and the takeover
// from firmware or hardware, the reset's choice of bit, and the restricted
// device.
#include "tests/tengig/tengig_host.h"

#include "shared/mika/mika_phy.h"
#include "shared/mika/mika_zrp.h"
#include "simhost/models/tengig.h"

namespace {

// The size of one flash bank in 16-bit words, 4 KB in bytes. Valid word offsets are 0 to 0x7FF.
constexpr u32 kBankWords = 0x800;
constexpr u16 kSection4 = 0x200;     // pointer 0x04
constexpr u16 kSection5 = 0x210;     // pointer 0x05
// Placed 0x10 words before the end of the bank: a section of length 0x0F ends on the last word,
// 0x7FF, and one of length 0x10 would need word 0x800.
constexpr u16 kEdgeSection = 0x7F0;  // pointer 0x07

// The checksum by the third generation's rule, from the words alone: the
// section rule without pointers 0x04 and 0x05 and without a section that
// reaches the end of the NVM.
u16 ZrpChecksum(const std::vector<u16>& w) {
    // 0 and 0xFFFF both stand for "not there", for a pointer as well as for a section's length.
    auto valid = [](u16 v) { return v != 0 && v != 0xFFFF; };
    u32 sum = 0;
    // Stops before 0x3F, the checksum's own word, so the result does not depend on the checksum
    // already stored.
    for (u32 i = 0; i < 0x3F; ++i) {
        sum += w.at(i);
    }
    for (u32 p = 3; p <= 0x0E; ++p) {
        // The order of these tests matters: the pointer must be known to lie inside the image
        // before it is used as an index to fetch the length. The last test keeps the summing loop
        // below in range.
        if (p == 4 || p == 5 || !valid(w.at(p)) || w[p] >= w.size() || !valid(w.at(w[p])) ||
            w[p] + w[w[p]] >= w.size()) {
            continue;
        }
        // Starts at 1 because word 0 of a section is its length, which is not summed.
        for (u32 j = 1; j <= w[w[p]]; ++j) {
            sum += w.at(w[p] + j);
        }
    }
    // Chosen so that the summed words plus the checksum give 0xBABA in 16 bits; the cast drops the
    // carries.
    return static_cast<u16>(0xBABA - sum);
}

// Port lays out a flash file and opens function 0 on it. The tests then compare two views of the
// NVM: what the driver reads back through registers, and what FlashWords finds in the file. These
// differ until a flash update has run.
class TengigZrp : public tgtest::TengigTest {
protected:
    // A two-port adapter of `deviceId` whose NVM is bank 0 of its flash.
    mika_hw* Port(u16 deviceId = 0x1512, const std::function<void(simhost::DeviceSpec&)>& edit = nullptr,
                  const std::function<void(std::vector<u16>&)>& image = nullptr) {
        image_ = tgtest::Image(kBankWords);
        image_[0x00] |= 0x0040;  // the valid bank's signature
        image_[0x04] = kSection4;
        image_[kSection4] = 4;
        image_[0x05] = kSection5;
        image_[kSection5] = 4;
        for (u32 i = 1; i <= 4; ++i) {
            // Non-zero contents for the two sections the checksum leaves out; a sum that took them
            // in would come out different.
            image_[kSection4 + i] = static_cast<u16>(0x4400 + i);
            image_[kSection5 + i] = static_cast<u16>(0x5500 + i);
        }
        if (image) {
            image(image_);
        }
        // Computed after the image edit, so a test can change any other word and still start with
        // a valid checksum. A value that the edit puts in 0x3F is overwritten.
        image_[0x3F] = ZrpChecksum(image_);
        std::vector<simhost::DeviceSpec> functions;
        for (u32 f = 0; f < 2; ++f) {
            simhost::DeviceSpec d = tgtest::Function(deviceId, f, image_);
            // The EEPROM contents set by Function are removed, which leaves the flash file as the
            // place the NVM words come from. Both functions name the same file and content.
            d.eeprom.clear();
            d.eepromBytes.clear();
            d.flash = "flash.bin";
            d.flashBytes = 0x10000;
            d.flashContent = {tgtest::Bytes(image_)};
            d.revision = 1;
            if (edit) {
                // Runs last, so a test can override the revision or the flash settings as well as
                // add faults.
                edit(d);
            }
            functions.push_back(d);
        }
        Start(functions);
        return OpenPort(0);
    }
    // Reads the file itself, not the device, so it shows what has been committed. It stops after
    // one bank, and a file shorter than that gives fewer words.
    std::vector<u16> FlashWords() {
        const std::string bytes = oxatest::ReadFile(HostFile("flash.bin"));
        std::vector<u16> words;
        for (size_t i = 0; i + 1 < bytes.size() && words.size() < kBankWords; i += 2) {
            // The low byte comes first: EF BE gives 0xBEEF. The casts to u8 matter, since a signed
            // char of 0xEF would extend its sign over the high byte.
            words.push_back(static_cast<u16>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
        }
        return words;
    }
    void ExpectNvmFree() { ExpectSemaphoresFree(); }
    bool Touched(u32 offset) {
        for (const tgtest::Access& a : Accesses()) {
            if (a.offset == offset) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(TengigZrp, WrittenWordReachesTheFlashWithTheUpdate) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_init_eeprom_params(hw), 0);
    EXPECT_EQ(hw->eeprom.type, static_cast<u32>(mika_flash));
    EXPECT_EQ(hw->eeprom.word_size, kBankWords);
    EXPECT_EQ(hw->eeprom.semaphore_delay, 10u);
    u16 checksum = 0;
    EXPECT_EQ(mika_validate_eeprom_checksum(hw, &checksum), 0);
    EXPECT_EQ(checksum, image_[0x3F]);
    ASSERT_EQ(mika_write_eeprom(hw, 0x20, 0xBEEF), 0);
    u16 word = 0;
    // The written word can be read back at once while the flash file still holds the old one;
    // nothing reaches the file before the checksum update below.
    EXPECT_EQ(mika_read_eeprom(hw, 0x20, &word), 0);
    EXPECT_EQ(word, 0xBEEFu);
    EXPECT_EQ(FlashWords().at(0x20), image_[0x20]);
    ExpectNvmFree();
    simhost::ClearTrace(host_);
    ASSERT_EQ(mika_update_eeprom_checksum(hw), 0);
    std::vector<u16> expected = image_;
    expected[0x20] = 0xBEEF;
    // The checksum is worked out from the image with the new word already in it, since the update
    // has to commit both together.
    expected[0x3F] = ZrpChecksum(expected);
    const std::vector<u16> flash = FlashWords();
    // Compares words 0 to 0x3F, which hold the changed word and the checksum.
    EXPECT_EQ(std::vector<u16>(flash.begin(), flash.begin() + 0x40),
              std::vector<u16>(expected.begin(), expected.begin() + 0x40));
    EXPECT_EQ(ModelTrace("nvm flash update"),
              (std::vector<std::string>{"nvm flash update start", "nvm flash update bank=0"}));
    EXPECT_NE(DebugLog().find("mika_update_flash_zrp: Flash update complete\n"), std::string::npos);
    ExpectNvmFree();
}

TEST_F(TengigZrp, FlashUpdateTimeOutAndTheSecondUpdate) {
    // `starts` counts the update requests. The same fault, `second`, leads to two on revision 0
    // and one on revision 1, while an update that never completes is not requested again.
    const struct {
        const char* name;
        u8 revision;
        bool never;
        bool second;
        s32 status;
        size_t starts;
    } cases[] = {
        {"never completes", 1, true, false, MIKA_ERR_EEPROM, 1},
        {"revision 0 with bit 25", 0, false, true, 0, 2},
        {"revision 1 with bit 25", 1, false, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(0x1512, [&](simhost::DeviceSpec& d) {
            d.revision = c.revision;
            d.tengigFaults.flashUpdateNeverCompletes = c.never;
            d.tengigFaults.flashSecondUpdate = c.second;
        });
        ASSERT_NE(hw, nullptr);
        ASSERT_EQ(mika_write_eeprom(hw, 0x21, 0x1234), 0);
        EXPECT_EQ(mika_update_eeprom_checksum(hw), c.status);
        EXPECT_EQ(ModelTrace("nvm flash update start").size(), c.starts);
        // The word must be in the file exactly when the update was able to complete; after the
        // time-out the flash keeps its old content although the register write had succeeded.
        EXPECT_EQ(FlashWords().at(0x21) == 0x1234, !c.never);
        EXPECT_EQ(DebugLog().find("Flash update time out\n") != std::string::npos, c.never);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigZrp, ChecksumLeavesOutTheFlashSectionsAndTheLastOnes) {
    // 0x7F0 + 0x10 = 0x800 equals the bank size, so the section is dropped; 0x7F0 + 0x0F = 0x7FF
    // is still inside, and words 0x7F1 to 0x7FF are summed.
    for (u16 length : {u16(0x10), u16(0x0F)}) {
        SCOPED_TRACE(length);
        // A section at 0x7F0 of length 0x10 reaches the end: left out; 0x0F: summed.
        mika_hw* hw = Port(0x1512, nullptr, [&](std::vector<u16>& w) {
            w[0x07] = kEdgeSection;
            w[kEdgeSection] = length;
        });
        ASSERT_NE(hw, nullptr);
        const u16 before = mika_calc_eeprom_checksum_zrp(hw);
        EXPECT_EQ(before, image_[0x3F]);
        // Clears one word in each of sections 4 and 5. The checksum calculated from the device
        // must stay the same, although the words were 0x4401 and 0x5502 before.
        ASSERT_EQ(mika_write_eeprom(hw, kSection4 + 1, 0x0000), 0);
        ASSERT_EQ(mika_write_eeprom(hw, kSection5 + 2, 0x0000), 0);
        EXPECT_EQ(mika_calc_eeprom_checksum_zrp(hw), before);
        ASSERT_EQ(mika_write_eeprom(hw, kEdgeSection + 1, 0x0001), 0);
        // The word goes from 0xFFFF to 1. As the checksum is 0xBABA minus the sum, it loses 1 and
        // regains 0xFFFF, which is 2 less than before in 16 bits. The dropped section changes
        // nothing.
        EXPECT_EQ(mika_calc_eeprom_checksum_zrp(hw),
                  length == 0x10 ? before : static_cast<u16>(before - 0x0001 + 0xFFFF));
        ExpectNvmFree();
        TearDown();
        SetUp();
    }
}

TEST_F(TengigZrp, ChecksumUpdateAfterAFailedReadWritesNothing) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_init_eeprom_params(hw), 0);
    // From the 0x30th word read on, the register semaphore is never granted.
    u32 reads = 0;
    // The hook answers a register read itself when it returns true and leaves it to the model when
    // it returns false. The EERD reads are counted but not altered.
    tgtest::module.readHook = [&](u32 offset, u32* value) {
        if (offset == MIKA_EERD) {
            ++reads;
        }
        // The semaphore is refused when the sum is already well under way, so a partial sum exists
        // that must not be stored as the checksum.
        if (offset == MIKA_GSSR && reads >= 0x30) {
            *value = 0x80000000u;
            return true;
        }
        return false;
    };
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_update_eeprom_checksum(hw), MIKA_ERR_SWFW_SYNC);
    // The hook refers to the local `reads` and is kept in a global, so it has to go before this
    // function returns. The check above is an EXPECT for that reason too: a failed ASSERT would
    // leave the test with the hook still in place.
    tgtest::module.readHook = nullptr;
    EXPECT_TRUE(ModelTrace("nvm").empty());
    EXPECT_EQ(FlashWords(), std::vector<u16>(image_.begin(), image_.end()));
    EXPECT_NE(DebugLog().find("REGSMP Software NVM semaphore not granted.\n"), std::string::npos);
}

// Another agent holds the register semaphore: a request for the NVM
// times out without freeing it, and a release does not rewrite 0x10160
// unguarded; the inter-driver bit is given back each time.
TEST_F(TengigZrp, AnotherHolderKeepsTheRegisterSemaphore) {
    mika_hw* hw = Port(0x1512, [](simhost::DeviceSpec& d) { d.tengigFaults.registerSemaphoreHeld = true; });
    ASSERT_NE(hw, nullptr);
    // Drops what opening the port wrote, so that the loop below judges the two calls alone.
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_acquire_swfw_sync_zrp(hw, MIKA_GSSR_EEP_SM), MIKA_ERR_SWFW_SYNC);
    // This release has no acquire behind it. It has to find the register semaphore taken and leave
    // MIKA_GSSR alone, as the loop then checks.
    mika_release_swfw_sync_zrp(hw, MIKA_GSSR_PHY0_SM);
    for (const tgtest::Access& a : Writes()) {
        EXPECT_NE(a.offset, MIKA_GSSR) << "0x10160 written without the register semaphore";
    }
    EXPECT_NE(Reg(MIKA_GSSR) & simhost::models::kTgGssrRegisterSemaphore, 0u) << "the other holder keeps it";
    EXPECT_EQ(Reg(MIKA_SWSM) & MIKA_SWSM_SMBI, 0u) << "the inter-driver bit given back";
}

TEST_F(TengigZrp, WriteBeyondTheNvmTouchesNoSemaphore) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    // Run before the trace is cleared, so that its own register accesses are not counted against
    // the write.
    ASSERT_EQ(mika_init_eeprom_params(hw), 0);
    simhost::ClearTrace(host_);
    // 0x800 is the first offset past the last word, 0x7FF. The range check has to come before the
    // semaphores are requested, which is why none of their registers may be touched.
    EXPECT_EQ(mika_write_eeprom(hw, static_cast<u16>(kBankWords), 0x1111), MIKA_ERR_EEPROM);
    EXPECT_FALSE(Touched(MIKA_GSSR));
    EXPECT_FALSE(Touched(MIKA_SWSM));
    EXPECT_FALSE(Touched(MIKA_EEWR));
    // A write register that never finishes.
    TearDown();
    SetUp();
    hw = Port(0x1512, [](simhost::DeviceSpec& d) { d.tengigFaults.eewrNeverCompletes = true; });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_write_eeprom(hw, 0x22, 0x1111), MIKA_ERR_EEPROM);
    EXPECT_NE(DebugLog().find("mika_write_eewr_zrp: Eeprom write EEWR timed out\n"), std::string::npos);
    // The time-out path must give the semaphores back just as a successful write does.
    ExpectNvmFree();
}

TEST_F(TengigZrp, ResourceHeldByFirmwareOrHardwareIsTakenOver) {
    // Firmware's claim on the NVM is bit 5, 0x20, which is the software bit 0x1 shifted left by
    // five. In the other row the hardware is the holder and no firmware bit is set.
    const struct {
        const char* name;
        u32 firmware;
        bool hardware;
        s32 status;
    } cases[] = {
        {"firmware", 0x20, false, 0},
        {"hardware", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(0x1512, [&](simhost::DeviceSpec& d) {
            d.tengigFaults.firmwareSyncBits = c.firmware;
            d.tengigFaults.nvmHardwareHeld = c.hardware;
        });
        ASSERT_NE(hw, nullptr);
        const u64 start = ClockUs();
        EXPECT_EQ(mika_acquire_swfw_semaphore(hw, MIKA_GSSR_EEP_SM), c.status);
        const u64 took = ClockUs() - start;
        // The takeover comes after about one second of waiting: less would take the resource too
        // early, and the upper limit shows that the wait is not run through a second time.
        EXPECT_GE(took, 1000000u);
        EXPECT_LT(took, 1200000u);
        // Being granted the NVM means that the software bit, 0x1, is set; the release below has to
        // clear it again.
        EXPECT_EQ(Resources() & 0x1u, 0x1u);
        EXPECT_NE(DebugLog().find("taken from firmware or hardware"), std::string::npos);
        mika_release_swfw_semaphore(hw, MIKA_GSSR_EEP_SM);
        ExpectNvmFree();
        TearDown();
        SetUp();
    }
    // Another driver's software bit is not taken.
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    SetReg(MIKA_GSSR, 0x1);
    EXPECT_EQ(mika_acquire_swfw_semaphore(hw, MIKA_GSSR_EEP_SM), MIKA_ERR_SWFW_SYNC);
}

TEST_F(TengigZrp, ResetChoosesTheBitByTheLink) {
    // A link that is up calls for the device reset, so that case alone expects it; a link that is
    // down, or force_link_reset, leads to the link reset. Forcing wins over a link that is up.
    const struct {
        const char* name;
        bool force;
        bool up;
        const char* trace;
    } cases[] = {
        {"link down", false, false, "link reset"},
        {"link up", false, true, "device reset"},
        {"forced", true, true, "link reset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port();
        ASSERT_NE(hw, nullptr);
        if (c.up) {
            // Set after the port is opened and before the reset, which chooses its bit by the link
            // state at that time.
            SetReg(MIKA_LINKS, MIKA_LINKS_UP | MIKA_LINKS_SPEED_10G);
        }
        hw->force_link_reset = c.force;
        simhost::ClearTrace(host_);
        EXPECT_EQ(mika_reset_hw(hw), 0);
        EXPECT_EQ(ModelTrace(c.trace).size(), 1u);
        // The other kind of reset must not appear at all, so a reset that set both bits would fail
        // here.
        EXPECT_EQ(ModelTrace(c.up && !c.force ? "link reset" : "device reset").size(), 0u);
        EXPECT_EQ(memcmp(hw->mac.perm_addr, tgtest::kPort0Mac, 6), 0);
        EXPECT_EQ(Reg(0x03C00), 0x60000u);
        EXPECT_EQ(Reg(MIKA_CTRL_EXT) & (1u << 14), 1u << 14);
        EXPECT_EQ(hw->mac.num_rar_entries, 127u);
        EXPECT_EQ(Reg(MIKA_RAH(127)), MIKA_RAH_AV | 0x0102u);
        ExpectNvmFree();
        TearDown();
        SetUp();
    }
    mika_hw* hw = Port(0x1512, [](simhost::DeviceSpec& d) { d.tengigFaults.macResetStuck = true; });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_reset_hw(hw), MIKA_ERR_RESET_FAILED);
    // No PHY to be found: the PHY reset fails.
    EXPECT_EQ(mika_reset_phy(hw), MIKA_ERR_PHY);
}

TEST_F(TengigZrp, RestrictedDevice) {
    mika_hw* hw = Port(0xF0C2);
    ASSERT_NE(hw, nullptr);
    EXPECT_TRUE(hw->mac.restricted_device);
    EXPECT_EQ(mika_setup_link(hw, MIKA_LINK_SPEED_1GB_FULL, false, false), MIKA_NOT_IMPLEMENTED);
    // Both outputs start with the opposite of what is expected, so the checks show that the call
    // filled them in.
    u32 speed = 0;
    bool autoneg = true;
    EXPECT_EQ(mika_get_link_capabilities(hw, &speed, &autoneg), 0);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_1GB_FULL);
    EXPECT_FALSE(autoneg);
    EXPECT_EQ(mika_get_media_type(hw), static_cast<u32>(mika_media_type_copper));
    const u64 start = ClockUs();
    EXPECT_EQ(mika_reset_hw(hw), 0);
    // The reset of this device has to take at least one second of simulated time.
    EXPECT_GE(ClockUs() - start, 1000000u);
    // The full part: copper capabilities from its PHY, the layer from MMD 1 register 0xB.
    TearDown();
    SetUp();
    hw = Port(0x1512, [](simhost::DeviceSpec& d) {
        // Gives the model a PHY to be found at address 1. Identification comes before the
        // capability and link calls, which here work with that PHY.
        d.tengigPort.phyId = 0x00A19411;
        d.tengigPort.phyAddress = 1;
    });
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_identify_phy(hw), 0);
    EXPECT_EQ(mika_get_link_capabilities(hw, &speed, &autoneg), 0);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_10GB_FULL | MIKA_LINK_SPEED_1GB_FULL | MIKA_LINK_SPEED_100_FULL);
    // `autoneg` was left false by the restricted device, so true here is a new answer.
    EXPECT_TRUE(autoneg);
    EXPECT_EQ(mika_get_supported_physical_layer(hw),
              MIKA_PHYSICAL_LAYER_10GBASE_T | MIKA_PHYSICAL_LAYER_1000BASE_T | MIKA_PHYSICAL_LAYER_100BASE_TX);
    // The same request that the restricted device refused is accepted here, and the speed asked
    // for is recorded as the one to advertise.
    EXPECT_EQ(mika_setup_link(hw, MIKA_LINK_SPEED_1GB_FULL, true, false), 0);
    EXPECT_EQ(hw->phy.autoneg_advertised, MIKA_LINK_SPEED_1GB_FULL);
    ExpectNvmFree();
}

}  // namespace
