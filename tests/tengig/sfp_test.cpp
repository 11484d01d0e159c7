// The SFP+ module against the model's I2C pins and its identification
// EEPROM: identification over a table of module byte sets on both
// generations that have modules, an absent module, a module holding the
// line through the closing no-acknowledge, byte writes, the init sequence
// lookup in the EEPROM, and a second-generation port with neither PHY nor
// module.
#include "tests/tengig/tengig_host.h"

#include "shared/mika/mika_phy.h"

namespace {

// The identification bytes that matter.
struct Module {
    u8 identifier = 3;
    u8 comp10g = 0;    // byte 3
    u8 comp1g = 0;     // byte 6
    u8 cable = 0;      // byte 8
    u32 oui = 0;       // bytes 37-39
    u8 cableSpec = 0;  // byte 60
};

simhost::ByteRun ModuleBytes(const Module& m) {
    simhost::ByteRun run;
    run.address = 0;
    run.bytes.assign(64, 0);
    run.bytes[0] = m.identifier;
    run.bytes[3] = m.comp10g;
    run.bytes[6] = m.comp1g;
    run.bytes[8] = m.cable;
    run.bytes[37] = static_cast<u8>(m.oui >> 16);
    run.bytes[38] = static_cast<u8>(m.oui >> 8);
    run.bytes[39] = static_cast<u8>(m.oui);
    run.bytes[60] = m.cableSpec;
    return run;
}

class TengigSfp : public tgtest::TengigTest {
protected:
    // Function `function` of a two-port adapter; each port has this module.
    mika_hw* Port(u16 deviceId, u32 function, const Module* module,
                  const std::function<void(simhost::DeviceSpec&)>& edit = nullptr,
                  const std::function<void(std::vector<u16>&)>& image = nullptr) {
        image_ = tgtest::Image(256);
        if (image) {
            image(image_);
            image_[0x3F] = tgtest::SectionChecksum(image_);
        }
        std::vector<simhost::DeviceSpec> functions;
        for (u32 f = 0; f < 2; ++f) {
            functions.push_back(tgtest::Function(deviceId, f, image_));
            if (module != nullptr) {
                functions.back().tengigPort.sfpPresent = true;
                functions.back().sfpBytes.push_back(ModuleBytes(*module));
            }
            if (edit) {
                edit(functions.back());
            }
        }
        Start(functions);
        return OpenPort(function);
    }
};

TEST_F(TengigSfp, IdentificationOfModuleByteSets) {
    const struct {
        const char* name;
        u16 device;
        u32 function;
        Module module;
        u16 caps;  // EEPROM word 0x2C
        s32 status;
        u32 sfpType;
        u32 phyType;
        bool multispeed;
    } cases[] = {
        {"not an SFP", 0x10FB, 0, {0x0D}, 0, MIKA_ERR_SFP_NOT_SUPPORTED, 0xFFFF, phy_sfp_unsupported, false},
        {"1000BASE-T on port 1", 0x10FB, 1, {3, 0, 0x08, 0, 0x112233}, 0, 0, 10, phy_sfp_unknown, false},
        {"1000BASE-T on port 0", 0x10FB, 0, {3, 0, 0x08, 0, 0x112233}, 0, 0, 9, phy_sfp_unknown, false},
        {"passive, OUI A", 0x10FB, 0, {3, 0, 0, 0x04, 0x004076}, 0, 0, 3, phy_sfp_passive_oui_a, false},
        {"passive, port 1", 0x10FB, 1, {3, 0, 0, 0x04, 0x112233}, 0, 0, 4, phy_sfp_passive_unknown, false},
        {"active limiting, OUI C", 0x10FB, 0, {3, 0, 0, 0x08, 0x009065, 0x04}, 0, 0, 7, phy_sfp_oui_c_active, false},
        {"active linear", 0x10FB, 1, {3, 0, 0, 0x08, 0x112233, 0x00}, 0, 0, 0xFFFF, phy_sfp_active_unknown, false},
        {"SR and SX, maker's", 0x10FB, 0, {3, 0x10, 0x01, 0, 0x001B21}, 0, 0, 5, phy_sfp_maker, true},
        {"LR and LX, OUI C", 0x10FB, 1, {3, 0x20, 0x02, 0, 0x009065}, 0x0001, 0, 6, phy_sfp_oui_c, true},
        {"LR, OUI B, not allowed",
         0x10FB,
         0,
         {3, 0x20, 0, 0, 0x00176A},
         0,
         MIKA_ERR_SFP_NOT_SUPPORTED,
         5,
         phy_sfp_unsupported,
         false},
        {"SR on the first generation", 0x10C6, 0, {3, 0x10, 0, 0, 0x112233}, 0, 0, 1, phy_sfp_unknown, false},
        {"passive on the first generation", 0x10C6, 0, {3, 0x10, 0, 0x04}, 0, 0, 0, phy_sfp_passive_unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(c.device, c.function, &c.module, nullptr, [&](std::vector<u16>& w) { w[0x2C] = c.caps; });
        ASSERT_NE(hw, nullptr);
        // The first generation reads its module through the PHY; take the
        // pins here.
        hw->phy.ops.read_i2c_eeprom = mika_read_i2c_eeprom_generic;
        EXPECT_EQ(mika_identify_sfp_module_generic(hw), c.status);
        EXPECT_EQ(hw->phy.type, c.phyType);
        if (c.module.identifier == 3) {
            EXPECT_EQ(hw->phy.sfp_type, c.sfpType);
            EXPECT_EQ(hw->phy.multispeed_fiber, c.multispeed);
            EXPECT_EQ(hw->phy.id, 3u);
            // Set-up is needed when the type changed from the unknown one.
            EXPECT_EQ(hw->phy.sfp_setup_needed, c.sfpType != 0xFFFF);
        }
        if (c.status == MIKA_ERR_SFP_NOT_SUPPORTED && c.module.identifier == 3) {
            EXPECT_NE(DebugLog().find("mika_identify_sfp_module_generic: SFP+ module not supported\n"),
                      std::string::npos);
        }
        ExpectSemaphoresFree();
        TearDown();
        SetUp();
    }
}

TEST_F(TengigSfp, SamePortAgainNeedsNoSetUp) {
    const Module sr = {3, 0x10};
    mika_hw* hw = Port(0x10FB, 0, &sr, nullptr, [](std::vector<u16>& w) { w[0x2C] = 1; });
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_identify_sfp_module_generic(hw), 0);
    hw->phy.sfp_setup_needed = false;
    ASSERT_EQ(mika_identify_sfp_module_generic(hw), 0);
    EXPECT_FALSE(hw->phy.sfp_setup_needed);
    // Not fiber: nothing is read.
    hw->device_id = 0x10FA;
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_identify_sfp_module_generic(hw), MIKA_ERR_SFP_NOT_PRESENT);
    EXPECT_EQ(hw->phy.sfp_type, static_cast<u32>(mika_sfp_type_not_present));
}

TEST_F(TengigSfp, AbsentModule) {
    mika_hw* hw = Port(0x10FB, 0, nullptr);
    ASSERT_NE(hw, nullptr);
    hw->phy.type = phy_sfp_oui_b;
    hw->phy.id = 3;
    const u64 start = ClockUs();
    EXPECT_EQ(mika_identify_sfp_module_generic(hw), MIKA_ERR_SFP_NOT_PRESENT);
    const u64 spent = ClockUs() - start;
    EXPECT_GE(spent, 1000000u);
    EXPECT_LT(spent, 1200000u);
    EXPECT_EQ(hw->phy.sfp_type, static_cast<u32>(mika_sfp_type_not_present));
    EXPECT_EQ(hw->phy.type, static_cast<u32>(phy_unknown));
    EXPECT_EQ(hw->phy.id, 0u);
    const std::string log = DebugLog();
    size_t retries = 0;
    for (size_t at = log.find("I2C byte read error - Retrying.\n"); at != std::string::npos;
         at = log.find("I2C byte read error - Retrying.\n", at + 1)) {
        ++retries;
    }
    EXPECT_EQ(retries, 9u);
    EXPECT_NE(log.find("mika_read_i2c_byte_generic: I2C byte read error.\n"), std::string::npos);
    EXPECT_NE(log.find("I2C ack was not received.\n"), std::string::npos);
    ExpectSemaphoresFree();
    // The I2C write does not retry.
    EXPECT_EQ(mika_write_i2c_eeprom(hw, 0x80, 0x55), MIKA_ERR_I2C);
    EXPECT_NE(DebugLog().find("mika_write_i2c_byte_generic: I2C byte write error.\n"), std::string::npos);
    ExpectSemaphoresFree();
}

TEST_F(TengigSfp, LineHeldThroughTheNoAcknowledge) {
    const Module module = {3, 0x10, 0x01, 0, 0x001B21};
    mika_hw* hw = Port(0x10FB, 0, &module, [](simhost::DeviceSpec& d) { d.tengigFaults.sfpHoldsNack = true; });
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    u8 value = 0;
    EXPECT_EQ(mika_read_i2c_eeprom(hw, 39, &value), 0);
    EXPECT_EQ(value, 0x21u);
    EXPECT_GE(ClockUs() - start, 100000u);
    EXPECT_LT(ClockUs() - start, 150000u);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("I2C data was not set to 1\n"), std::string::npos);
    EXPECT_NE(log.find("mika_read_i2c_byte_generic: I2C byte read error - Retrying.\n"), std::string::npos);
    // The next read is clean.
    EXPECT_EQ(mika_read_i2c_eeprom(hw, 3, &value), 0);
    EXPECT_EQ(value, 0x10u);
    ExpectSemaphoresFree();
}

TEST_F(TengigSfp, ByteWriteReadsBack) {
    const Module module;
    mika_hw* hw = Port(0x10FB, 0, &module);
    ASSERT_NE(hw, nullptr);
    for (u8 offset : {0x80, 0xFF}) {
        EXPECT_EQ(mika_write_i2c_eeprom(hw, offset, 0xA5), 0);
        u8 value = 0;
        EXPECT_EQ(mika_read_i2c_eeprom(hw, offset, &value), 0);
        EXPECT_EQ(value, 0xA5u);
    }
    // Another device on the bus does not answer.
    EXPECT_EQ(mika_write_i2c_byte(hw, 0, 0xA2, 1), MIKA_ERR_I2C);
    ExpectSemaphoresFree();
}

TEST_F(TengigSfp, FirstGenerationReadsThroughThePhy) {
    const Module module = {3, 0x20};
    mika_hw* hw = Port(0x10C6, 0, &module, [](simhost::DeviceSpec& d) {
        d.tengigPort.phyId = 0x03429050;
        d.tengigPort.phyAddress = 1;
    });
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_identify_phy(hw), 0);
    ASSERT_EQ(hw->phy.type, static_cast<u32>(phy_nl));
    const u64 start = ClockUs();
    EXPECT_EQ(mika_identify_sfp_module_generic(hw), 0);
    EXPECT_GE(ClockUs() - start, 10000u);  // each byte's read takes its 10 ms poll
    EXPECT_EQ(hw->phy.sfp_type, static_cast<u32>(mika_sfp_type_lr));
    EXPECT_EQ(hw->phy.type, static_cast<u32>(phy_nl));
    EXPECT_EQ(hw->phy.id, 0x03429050u);
    ExpectSemaphoresFree();
    // Without a PHY that reads it: -3; without a module: -20.
    hw->phy.type = phy_tn;
    u8 value = 0;
    EXPECT_EQ(mika_read_i2c_eeprom(hw, 0, &value), MIKA_ERR_PHY);
    TearDown();
    SetUp();
    hw = Port(0x10C6, 0, nullptr, [](simhost::DeviceSpec& d) { d.tengigPort.phyId = 0x03429050; });
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(mika_identify_phy(hw), 0);
    EXPECT_EQ(mika_read_i2c_eeprom(hw, 0, &value), MIKA_ERR_SFP_NOT_PRESENT);
    EXPECT_NE(DebugLog().find("mika_read_i2c_eeprom_zrm: EEPROM read did not pass.\n"), std::string::npos);
}

TEST_F(TengigSfp, InitSequenceLookup) {
    constexpr u16 kList = 0xA0;
    const struct {
        const char* name;
        u16 device;
        u32 sfpType;
        std::vector<u16> list;  // from the word after the pointer
        s32 status;
        u16 dataOffset;
        const char* line;
    } cases[] = {
        {"found", 0x10FB, 6, {5, 0xB0, 6, 0xC0, 0xFFFF}, 0, 0xC0, nullptr},
        {"active limiting as optics", 0x10FB, 7, {3, 0xB0, 5, 0xC0, 0xFFFF}, 0, 0xC0, nullptr},
        {"1 Gb/s copper as optics", 0x10FB, 10, {6, 0xB4, 0xFFFF}, 0, 0xB4, nullptr},
        {"empty list",
         0x10FB,
         5,
         {0xFFFF},
         MIKA_ERR_SFP_NOT_SUPPORTED,
         0,
         "mika_get_sfp_init_sequence_offsets: No matching SFP+ module found\n"},
        {"no sequence",
         0x10FB,
         5,
         {5, 0x0000, 0xFFFF},
         MIKA_ERR_SFP_NOT_SUPPORTED,
         0,
         "mika_get_sfp_init_sequence_offsets: SFP+ module not supported\n"},
        {"unknown module", 0x10FB, 0xFFFF, {5, 0xB0, 0xFFFF}, MIKA_ERR_SFP_NOT_SUPPORTED, 0, nullptr},
        {"no module", 0x10FB, 0xFFFE, {5, 0xB0, 0xFFFF}, MIKA_ERR_SFP_NOT_PRESENT, 0, nullptr},
        {"direct attach on 0x10E1", 0x10E1, 0, {0, 0xB0, 0xFFFF}, MIKA_ERR_SFP_NOT_SUPPORTED, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mika_hw* hw = Port(c.device, 0, nullptr, nullptr, [&](std::vector<u16>& w) {
            w[0x2B] = kList;
            for (size_t i = 0; i < c.list.size(); ++i) {
                w[kList + 1 + i] = c.list[i];
            }
        });
        ASSERT_NE(hw, nullptr);
        hw->phy.sfp_type = c.sfpType;
        u16 list = 0;
        u16 data = 0;
        EXPECT_EQ(mika_get_sfp_init_sequence_offsets(hw, &list, &data), c.status);
        if (c.status == 0) {
            EXPECT_EQ(data, c.dataOffset);
        }
        if (c.line != nullptr) {
            EXPECT_NE(DebugLog().find(c.line), std::string::npos);
        }
        TearDown();
        SetUp();
    }
    // No list at all.
    mika_hw* hw = Port(0x10FB, 0, nullptr, nullptr, [](std::vector<u16>& w) { w[0x2B] = 0xFFFF; });
    ASSERT_NE(hw, nullptr);
    hw->phy.sfp_type = 5;
    u16 list = 0;
    u16 data = 0;
    EXPECT_EQ(mika_get_sfp_init_sequence_offsets(hw, &list, &data), MIKA_ERR_SFP_NO_INIT_SEQ);
}

TEST_F(TengigSfp, SecondGenerationPortWithNeitherPhyNorModule) {
    mika_hw* hw = Port(0x10FB, 0, nullptr);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_reset_phy(hw), 0);
    EXPECT_EQ(hw->phy.type, static_cast<u32>(phy_none));
    EXPECT_TRUE(ModelTrace("phy reset").empty());
    ExpectSemaphoresFree();
    // An unsupported module makes the identification fail.
    TearDown();
    SetUp();
    const Module odd = {0x0D};
    hw = Port(0x10FB, 0, &odd);
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(mika_reset_phy(hw), MIKA_ERR_PHY);
    EXPECT_EQ(hw->phy.type, static_cast<u32>(phy_sfp_unsupported));
}

}  // namespace
