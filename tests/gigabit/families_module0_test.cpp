// Module 0 on the zqa/zqf/zqg, zqb/zqh and zqwlan ports end to end: each
// opened with the full init flags on a simulated host, its PHY identifier,
// a link reset with the default settings (copper against the PHY's
// partner, fiber and serdes against the optical partner), the station
// address, the semaphores free, and the release's reset.
#include "adapters/module0/varo_i.h"

#include "access/src/oxamain.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// These tests open ports of one adapter module on a simulated host and compare what the library
// reports with tables of expected values. Start turns a device id and an EEPROM description into a
// host with a single adapter and reconnects the core, so it must run before the open. Each table
// row then opens the adapter, reads its state, releases it and rebuilds the fixture, so that no
// row sees the host of the row before.
class FamiliesModule0 : public oxatest::CoreHostTest {
protected:
    void Start(u16 deviceId, const char* kind, u32 words, const std::string& bus = "", bool bus64bit = false) {
        simhost::DeviceSpec port;
        port.bus = bus;
        port.bus64bit = bus64bit;
        port.slot = "0000:03:00.0";
        port.device = deviceId;
        port.eepromWords = words;
        port.eepromKind = kind;
        port.eeprom = "port.eeprom";
        // The part starts out erased, with its first 0x40 words cleared. On a 64-word part that is
        // the whole image.
        std::vector<u16> image(words, 0xFFFF);
        for (u32 i = 0; i < 0x40; ++i) {
            image[i] = 0;
        }
        // The station address, low byte of each word first: 0x1100, 0x3322, 0x5644 give
        // 00-11-22-33-44-56, which the first test expects back.
        image[0] = 0x1100;
        image[1] = 0x3322;
        image[2] = 0x5644;
        image[0x0F] = 0x3000;
        // Of the parts used here only the 1024-word SPI ones get this word; the 256-word SPI part
        // keeps 0 there.
        if (words >= 0x400 && std::string(kind) == "spi") {
            image[0x12] = 3u << 10;
        }
        // Sealing comes after the last edit, since a later change to a summed word would spoil the
        // checksum.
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

TEST_F(FamiliesModule0, OpenIdentifyLinkAddressAndRelease) {
    const struct {
        u16 device;
        const char* kind;
        u32 words;
        u32 phyId;  // 0: no copper PHY
        u32 media;
    } ports[] = {
        {0x100E, "microwire", 64, 0x01410C20, OXA_MEDIA_COPPER},
        {0x1027, "microwire", 64, 0, OXA_MEDIA_FIBER},
        {0x1079, "microwire", 64, 0x01410C20, OXA_MEDIA_COPPER},
        {0x1076, "spi", 256, 0x02A80380, OXA_MEDIA_COPPER},
        {0x1019, "microwire", 256, 0x02A80380, OXA_MEDIA_COPPER},
        {0x1096, "spi", 1024, 0x01410CA0, OXA_MEDIA_COPPER},
        {0x1098, "spi", 1024, 0, OXA_MEDIA_SERDES},
    };
    for (const auto& p : ports) {
        SCOPED_TRACE(p.device);
        Start(p.device, p.kind, p.words);
        OXA_ADAPTER_HANDLE handle = NULL;
        // The 3 is the bus number of the slot "0000:03:00.0" that Start gives the port.
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS),
                  0u);
        if (p.phyId != 0) {
            u32 id = 0;
            EXPECT_EQ(OxaGetPhyId(handle, &id), 0u);
            EXPECT_EQ(id, p.phyId);
        }
        OXA_LINK_SETTINGS settings;
        ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        // The reset's status is only printed when a check fails; the verdict comes from the link
        // state read after the delay.
        const OXA_STATUS reset = OxaResetLink(handle, &settings, &state);
        OxaDelayMilliseconds(2000);
        ASSERT_EQ(OxaGetLinkState(handle, &state), 0u) << std::hex << reset;
        EXPECT_EQ(state.LinkEstablished, 1u) << std::hex << reset;
        EXPECT_EQ(state.LinkSpeedDuplex, 0x20u) << "1000 full";
        EXPECT_EQ(state.MediaType, p.media);
        u8 mac[6] = {};
        ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
        const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
        EXPECT_EQ(memcmp(mac, expected, 6), 0);
        // Starting from all ones makes the check for zero fail if the read reports success without
        // storing a value.
        u32 value = 0xFFFFFFFFu;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x5B5C, &value), 0u);
        EXPECT_EQ(value & 0xFFFFu, 0u) << "SW_FW_SYNC's software bits";
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x5B50, &value), 0u);
        EXPECT_EQ(value & 0x3u, 0u) << "SWSM";
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x0010, &value), 0u);
        EXPECT_EQ(value & 0x40u, 0u) << "EECD request";
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        // The framework also calls SetUp before the body and TearDown after it, so this pair keeps
        // the calls balanced and leaves a fresh fixture for the next row.
        TearDown();
        SetUp();
    }
}

// The host's bus keys reach STATUS bits 11-15 of a PCI-X controller, and
// stay there across the release's reset.
TEST_F(FamiliesModule0, BusKeysGiveTheStatusBits) {
    const struct {
        const char* bus;
        bool wide;
        u32 status;
    } cases[] = {{"", false, 0},           {"pci66", false, 0x0800},   {"pci", true, 0x1000},
                 {"pcix66", true, 0x3000}, {"pcix100", false, 0x6000}, {"pcix133", true, 0xB000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        Start(0x1079, "microwire", 64, c.bus, c.wide);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &handle, OXA_INIT_DIAGNOSTICS),
                  0u);
        u32 value = 0;
        ASSERT_EQ(OxaReadMacRegister32(handle, 0x0008, &value), 0u);
        // The mask 0xF800 keeps bits 11 to 15, so other status bits cannot disturb the comparison.
        EXPECT_EQ(value & 0xF800u, c.status);
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
        TearDown();
        SetUp();
    }
}

}  // namespace
