// Module 0 on the oldest gigabit families end to end: each of the zqc,
// zqd and zqe ports opened with the inventory tool's flags on a simulated
// host, its PHY identifier, a link reset with the default settings against
// the model's partner, the link state and the station address.
#include "adapters/module0/varo_i.h"

#include "access/src/oxamain.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class OldFamiliesModule0 : public oxatest::CoreHostTest {
protected:
    void Start(u16 deviceId, const simhost::DeviceSpec& keys = simhost::DeviceSpec()) {
        simhost::DeviceSpec port = keys;
        port.slot = "0000:03:00.0";
        port.device = deviceId;
        port.eepromWords = 64;
        port.eepromKind = "microwire";
        port.eeprom = "port.eeprom";
        std::vector<u16> image(64, 0);
        image[0] = 0x1100;
        image[1] = 0x3322;
        image[2] = 0x5644;
        image[0x0F] = 0x3000;  // full flow control; zqd: pin directions 0, the PHY reset pin an input
        oxatest::SealChecksum(image);
        simhost::ByteRun run;
        for (u16 w : image) {
            run.bytes.push_back(static_cast<u8>(w));
            run.bytes.push_back(static_cast<u8>(w >> 8));
        }
        port.eepromBytes = {run};
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.devices = {port};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
};

TEST_F(OldFamiliesModule0, OpenIdentifyLinkAndAddress) {
    const struct {
        u16 device;
        u32 phyId;
        bool copper;
    } ports[] = {
        {0x1000, 0, false},         {0x1001, 0, false}, {0x1004, 0x01410C50, true},
        {0x1008, 0x01410C30, true}, {0x1009, 0, false},
    };
    for (const auto& p : ports) {
        SCOPED_TRACE(p.device);
        Start(p.device);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS),
                  0u);
        u32 id = 0xEEEE;
        const OXA_STATUS idStatus = OxaGetPhyId(handle, &id);
        if (p.copper) {
            EXPECT_EQ(idStatus, 0u);
            EXPECT_EQ(id, p.phyId);
        } else {
            EXPECT_EQ(id == 0 || id == 0xEEEE, true) << std::hex << id << " " << idStatus;
        }
        OXA_LINK_SETTINGS settings;
        ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        const OXA_STATUS reset = OxaResetLink(handle, &settings, &state);
        OxaDelayMilliseconds(2000);
        ASSERT_EQ(OxaGetLinkState(handle, &state), 0u) << std::hex << reset;
        EXPECT_EQ(state.LinkEstablished, 1u) << std::hex << reset;
        EXPECT_EQ(state.LinkSpeedDuplex, 0x20u) << "1000 full";
        EXPECT_EQ(state.MediaType, p.copper ? OXA_MEDIA_COPPER : OXA_MEDIA_FIBER);
        u8 mac[6] = {};
        ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
        const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
        EXPECT_EQ(memcmp(mac, expected, 6), 0);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        TearDown();
        SetUp();
    }
}

// The host file's link_partner decides what the fiber port finds: a
// negotiating partner and a forced one give a link (the second check forces
// it), no light none.
TEST_F(OldFamiliesModule0, LinkPartnerKeyDecidesTheFiberLink) {
    const struct {
        const char* partner;
        u32 established;
    } cases[] = {{"negotiating", 1}, {"forced", 1}, {"none", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partner);
        simhost::DeviceSpec keys;
        keys.linkPartner = c.partner;
        Start(0x1000, keys);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS),
                  0u);
        OXA_LINK_SETTINGS settings;
        ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        OxaResetLink(handle, &settings, &state);
        OxaDelayMilliseconds(2000);
        ASSERT_EQ(OxaGetLinkState(handle, &state), 0u);
        EXPECT_EQ(state.LinkEstablished, c.established);
        u32 rxcw = 0;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x0180, &rxcw), 0u);
        EXPECT_EQ((rxcw >> 29) & 1u, strcmp(c.partner, "negotiating") == 0 ? 1u : 0u) << std::hex << rxcw;
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        TearDown();
        SetUp();
    }
}

// phy_id and phy_address put another PHY on a port; phy_i2c_address puts
// it behind I2CCMD as well, with its data byte-swapped on the wire.
TEST_F(OldFamiliesModule0, PhyKeysPlaceThePhy) {
    simhost::DeviceSpec keys;
    keys.phyId = 0x01410C20;
    keys.phyAddress = 3;
    keys.phyI2cAddress = 5;
    Start(0x1008, keys);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_BOOT_UTILITY), 0u);
    auto mdic = [&](u32 address, u32 reg) {
        EXPECT_EQ(OxaWriteMacRegister32(handle, 0x0020, 0x08000000u | address << 21 | reg << 16), 0u);
        OxaDelayMilliseconds(1);
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle, 0x0020, &value), 0u);
        return value;
    };
    EXPECT_EQ(mdic(3, 3), 0x18000000u | 3u << 21 | 3u << 16 | 0x0C20u) << "ready, the identifier's low half";
    EXPECT_NE(mdic(1, 3) & 0x40000000u, 0u) << "nobody at the device's own address";
    auto i2c = [&](u32 address, u32 reg) {
        EXPECT_EQ(OxaWriteMacRegister32(handle, 0x1028, 0x08000000u | address << 24 | reg << 16), 0u);
        OxaDelayMilliseconds(1);
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle, 0x1028, &value), 0u);
        return value;
    };
    EXPECT_EQ(i2c(5, 2), 0x28000000u | 5u << 24 | 2u << 16 | 0x4101u) << "identifier 0x0141, bytes swapped";
    EXPECT_NE(i2c(4, 2) & 0x80000000u, 0u) << "nobody at I2C address 4";
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
}

// The parallel flash behind the flash window: identified by its JEDEC
// software identifier, erased and written back through the window, and
// reached through the I/O window's flash range as well.
TEST_F(OldFamiliesModule0, ParallelFlashInTheWindow) {
    simhost::DeviceSpec keys;
    keys.flash = "port.flash";
    keys.flashBytes = 0x10000;
    simhost::ByteRun rom;
    rom.bytes = {0x55, 0xAA, 0x20, 0x30};
    keys.flashContent = {rom};
    Start(0x1004, keys);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_BOOT_UTILITY), 0u);
    u16 chip = 0;
    EXPECT_EQ(OxaGetFlashChipId(handle, &chip), 0u);
    EXPECT_EQ(chip, 0xBFD4u);
    u32 size = 0;
    ASSERT_EQ(OxaGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x10000u);
    u8 byte = 0;
    ASSERT_EQ(OxaReadFlash8(handle, 1, &byte), 0u);
    EXPECT_EQ(byte, 0xAAu);
    std::vector<u8> image(size);
    for (u32 i = 0; i < size; ++i) {
        image[i] = static_cast<u8>(i * 7 + 3);
    }
    ASSERT_EQ(OxaEraseFlashImage(handle), 0u);
    ASSERT_EQ(OxaReadFlash8(handle, 0, &byte), 0u);
    EXPECT_EQ(byte, 0xFFu) << "erased";
    ASSERT_EQ(OxaWriteFlashImage(handle, image.data(), size, NULL), 0u);
    const std::string file = oxatest::ReadFile(host_ + "/port.flash");
    ASSERT_EQ(file.size(), size);
    EXPECT_EQ(memcmp(file.data(), image.data(), size), 0);
    ASSERT_EQ(OxaVaroReadFlashIo8(handle, 0x1235, &byte), 0u);
    EXPECT_EQ(byte, image[0x1235]);
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
}

// A word written as Tarvolin writes it and read back, then the checksum:
// words 0x00-0x3F add up to 0xBABA again on every family's Microwire part
// (each access ends with chip select dropped, or the part would take no
// further command).
TEST_F(OldFamiliesModule0, ChecksumFollowsAWrittenWord) {
    for (u16 device : {0x1000, 0x1001, 0x1004, 0x1008, 0x1009}) {
        SCOPED_TRACE(device);
        Start(device);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_BOOT_UTILITY),
                  0u);
        EXPECT_EQ(OxaWriteEeprom16(handle, 0x30, 0x0140), 0u);
        EXPECT_EQ(OxaUpdateEepromChecksum(handle), 0u);
        const std::vector<u16> words = oxatest::ReadWords(host_ + "/port.eeprom");
        u16 sum = 0;
        for (u32 i = 0; i < 0x40; ++i) {
            sum = static_cast<u16>(sum + words[i]);
        }
        EXPECT_EQ(words[0x30], 0x0140u);
        EXPECT_EQ(sum, OXA_NVM_SUM);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        TearDown();
        SetUp();
    }
}

// The oldest boards blink their LED pin in software: one change of the pin
// per interval, off first.
TEST_F(OldFamiliesModule0, BlinkTogglesTheLedPin) {
    for (u16 device : {0x1000, 0x1008}) {
        SCOPED_TRACE(device);
        Start(device);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_BOOT_UTILITY),
                  0u);
        simhost::ClearTrace(host_);
        ASSERT_EQ(OxaBlinkAdapterLed(handle, 2, 500), 0u);
        const std::vector<std::string> pins = oxatest::TraceLines(host_, "model 0000:03:00.0 swdpin0=");
        ASSERT_GE(pins.size(), 4u);
        u64 first = 0;
        for (size_t k = 0; k < 4; ++k) {
            const u64 us = oxatest::TraceMicroseconds(pins[k]);
            if (k == 0) {
                first = us;
            }
            EXPECT_EQ((us - first) / 1000u, 500u * k) << pins[k];
        }
        // zqc: on drives the pin high; the zqe copper board the other way round.
        const char* off = device == 0x1000 ? "swdpin0=0" : "swdpin0=1";
        EXPECT_NE(pins[0].find(off), std::string::npos) << pins[0];
        // These boards keep no LED state to go back to: the pin stays as
        // the last toggle (on) left it, still an output.
        const char* on = device == 0x1000 ? "swdpin0=1" : "swdpin0=0";
        EXPECT_NE(pins.back().find(on), std::string::npos) << pins.back();
        u32 after = 0;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0, &after), 0u);
        EXPECT_NE(after & 0x00400000u, 0u);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        TearDown();
        SetUp();
    }
}

}  // namespace
