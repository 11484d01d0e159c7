// The zqc controller (device 0x1000): its tables and parameters, the
// station address and receive addresses at its own offsets, flow control
// from the NVM, the fiber link against each kind of partner, and module 0
// opening it end to end: the station address through the translated
// receive-address registers, and the revision-2 reset that must leave
// memory decoding on.
#include "shared/lumo/lumo_zqc.h"

#include "access/src/oxamain.h"
#include "shared/lumo/lumo_link.h"
#include "tests/gigabit/gigabit_host.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using simhost::models::GigabitFiberPartner;

// 64 words: station address 00-11-22-33-44-56, word 0x0F as given, and a
// checksum making words 0x00-0x3F add up to 0xBABA.
std::vector<u16> ZqcImage(u16 word0f = 0x3000) {
    std::vector<u16> image(64, 0);
    image[0] = 0x1100;
    image[1] = 0x3322;
    image[2] = 0x5644;
    image[0x0F] = word0f;
    // Sealed last, because the checksum covers word 0x0F as well; setting that word afterwards
    // would break the sum.
    oxatest::SealChecksum(image);
    return image;
}

// Port is meant to run once per set-up. Tests that need another partner or another word 0x0F call
// TearDown() and SetUp() between two ports, which also keeps the log messages of one port out of
// the checks of the next.
class ZqcPort : public gbtest::GigabitTest {
protected:
    lumo_hw* Port(GigabitFiberPartner partner = GigabitFiberPartner::Negotiating, u16 word0f = 0x3000) {
        const auto geometry = simhost::models::DefaultGeometry(gbtest::EepromKind::Microwire, 64);
        MakeAdapter(0x1000, geometry, 0);
        Program(ZqcImage(word0f));
        gbtest::GigabitConfig config = simhost::models::DefaultConfig(0x1000, 0, geometry);
        // Port's default argument relies on the model's own default being Negotiating; this check
        // fails first if that ever changes.
        EXPECT_EQ(config.fiberPartner, GigabitFiberPartner::Negotiating) << "the default partner";
        config.fiberPartner = partner;
        MakeFunction(config);
        lumo_hw* hw = Hw();
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        // Must succeed although the controller has no PHY; the type is then lumo_phy_none.
        EXPECT_EQ(lumo_init_phy_params(hw), 0);
        return hw;
    }
    // Searches the whole debug log, not just the lines of the last call, so a negative check makes
    // sense only on a fresh set-up.
    bool Logged(const std::string& line) { return DebugLog().find(line) != std::string::npos; }
};

TEST_F(ZqcPort, ParametersAddressAndBusInformation) {
    lumo_hw* hw = Port();
    EXPECT_EQ(hw->phy.media_type, static_cast<u32>(lumo_media_type_fiber));
    EXPECT_EQ(hw->phy.type, static_cast<u32>(lumo_phy_none));
    EXPECT_EQ(hw->mac.mta_reg_count, 128u);
    EXPECT_EQ(hw->mac.rar_entry_count, 15u);
    EXPECT_EQ(hw->nvm.type, static_cast<u32>(lumo_nvm_eeprom_microwire));
    EXPECT_EQ(hw->nvm.word_size, 64u);
    EXPECT_EQ(hw->nvm.address_bits, 6u);
    EXPECT_EQ(lumo_validate_nvm_checksum(hw), 0);

    ASSERT_EQ(lumo_read_mac_addr(hw), 0);
    const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    EXPECT_EQ(memcmp(hw->mac.perm_addr, expected, 6), 0);
    EXPECT_EQ(memcmp(hw->mac.addr, expected, 6), 0);

    // Deliberately wrong values, so that the check proves lumo_get_bus_info overwrites them with
    // unknown.
    hw->bus.speed = lumo_bus_speed_133;
    hw->bus.width = lumo_bus_width_64;
    ASSERT_EQ(lumo_get_bus_info(hw), 0);
    EXPECT_EQ(hw->bus.type, static_cast<u32>(lumo_bus_type_pci));
    EXPECT_EQ(hw->bus.speed, static_cast<u32>(lumo_bus_speed_unknown));
    EXPECT_EQ(hw->bus.width, static_cast<u32>(lumo_bus_width_unknown));
}

TEST_F(ZqcPort, ReceiveAddressesAndLedAtTheControllersOffsets) {
    lumo_hw* hw = Port();
    u8 address[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    // The pairs start at 0x0040 and are 8 bytes apart, so index 3 lies at 0x0040 + 3 * 8 = 0x0058,
    // with its high half at 0x005C.
    lumo_rar_set(hw, address, 3);
    // The bytes are packed low first: 02 AA BB CC gives 0xCCBBAA02, and DD EE gives 0xEEDD with
    // bit 31 added to mark the entry valid.
    EXPECT_EQ(Controller().Peek(0x0058), 0xCCBBAA02u);
    EXPECT_EQ(Controller().Peek(0x005C), 0x8000EEDDu);
    u8 zero[6] = {};
    lumo_rar_set(hw, zero, 3);
    EXPECT_EQ(Controller().Peek(0x005C), 0u) << "an all-zero address is not valid";

    // The LED pin: on drives pin 0 high, off drives it low; both as outputs.
    ASSERT_EQ(lumo_led_on(hw), 0);
    // Bit 22 makes the pin an output and bit 18 is its level: both are set for on, only bit 22 for
    // off.
    EXPECT_EQ(Controller().Peek(LUMO_CTRL) & 0x00440000u, 0x00440000u);
    ASSERT_EQ(lumo_led_off(hw), 0);
    EXPECT_EQ(Controller().Peek(LUMO_CTRL) & 0x00440000u, 0x00400000u);
}

// Whatever the caller asked, the mode is the NVM's without transmit pause.
TEST_F(ZqcPort, FlowControlComesFromTheNvmWithoutTransmitPause) {
    const struct {
        u16 word0f;
        u32 mode;
    } cases[] = {
        {0x3000, lumo_fc_rx_pause},  // full in the NVM
        {0x2000, lumo_fc_none},      // transmit pause only
        {0x0000, lumo_fc_none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word0f);
        lumo_hw* hw = Port(GigabitFiberPartner::Negotiating, c.word0f);
        // The request for full must have no effect; the mode found below depends on word 0x0F
        // alone.
        hw->fc.requested_mode = lumo_fc_full;
        hw->fc.pause_time = 0x680;
        ASSERT_EQ(lumo_setup_link(hw), 0);
        EXPECT_EQ(hw->fc.current_mode, c.mode);
        // The pause frame address 01-80-C2-00-00-01, packed low byte first, and the standard type
        // 0x8808 that goes with it.
        EXPECT_EQ(Controller().Peek(0x0028), 0x00C28001u);
        EXPECT_EQ(Controller().Peek(0x0030), 0x8808u);
        // The pause time is written as given, even when the mode ends up as none.
        EXPECT_EQ(Controller().Peek(0x0170), 0x680u);
        // Each case needs a fresh host. The SetUp() after the last case is matched by the
        // TearDown() the test framework runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(ZqcPort, FiberLinkAgainstEachKindOfPartner) {
    {
        lumo_hw* hw = Port(GigabitFiberPartner::Negotiating);
        const u64 start = ClockUs();
        ASSERT_EQ(lumo_setup_link(hw), 0);
        EXPECT_TRUE(Logged("Valid Link Found"));
        // Ending in under half a second shows that the poll stopped at the link instead of running
        // to its limit.
        EXPECT_LT(ClockUs() - start, 500000u) << "found by the poll";
        EXPECT_NE(Controller().Read32(LUMO_STATUS) & 0x2u, 0u);
        EXPECT_NE(Controller().Peek(0x0178) & 0x80000000u, 0u) << "still negotiating";
        u16 speed = 0, duplex = 0;
        ASSERT_EQ(lumo_get_speed_and_duplex(hw, &speed, &duplex), 0);
        EXPECT_EQ(speed, 1000u);
    }
    TearDown();
    SetUp();
    {
        lumo_hw* hw = Port(GigabitFiberPartner::None);
        ASSERT_EQ(lumo_setup_link(hw), 0);
        EXPECT_TRUE(Logged("No signal detected"));
        EXPECT_FALSE(Logged("Valid Link Found"));
        EXPECT_EQ(Controller().Read32(LUMO_STATUS) & 0x2u, 0u);
    }
    // A new set-up, so that "Valid Link Found" from the first partner cannot satisfy or spoil a
    // later check.
    TearDown();
    SetUp();
    {
        // Light but no /C/: the poll runs out, and the check that follows
        // forces the link.
        lumo_hw* hw = Port(GigabitFiberPartner::Forced);
        ASSERT_EQ(lumo_setup_link(hw), 0);
        const std::string log = DebugLog();
        EXPECT_NE(log.find("Never got a valid link from auto-neg"), std::string::npos);
        EXPECT_NE(log.find("NOT RXing /C/, disable AutoNeg and force link."), std::string::npos);
        // Forcing the link takes negotiation out of play: bit 31 of 0x0178 is cleared, and bits 0
        // and 6 of CTRL are set instead.
        EXPECT_EQ(Controller().Peek(0x0178) & 0x80000000u, 0u);
        EXPECT_EQ(Controller().Peek(LUMO_CTRL) & 0x41u, 0x41u);
        EXPECT_NE(Controller().Read32(LUMO_STATUS) & 0x2u, 0u);
        // The failure must not stay recorded once the forced link is up.
        EXPECT_EQ(hw->mac.autoneg_failed, 0u);
    }
}

TEST_F(ZqcPort, ResetAndInitialisation) {
    lumo_hw* hw = Port();
    // Revision 1 takes the short way through the reset: no MWI message in the log and no write of
    // 1 to offset 0x0100.
    hw->revision_id = 1;
    PortOf().logging = true;
    const u32 resets = Controller().State().resets;
    ASSERT_EQ(lumo_reset_hw(hw), 0);
    EXPECT_EQ(Controller().State().resets, resets + 1);
    // The image words 0x1100 and 0x3322 combine to 0x33221100; word 0x5644 goes into the high half
    // with the valid bit 31.
    EXPECT_EQ(Controller().Peek(0x0040), 0x33221100u) << "receive address 0 reloaded";
    EXPECT_EQ(Controller().Peek(0x0044), 0x80005644u);
    EXPECT_FALSE(Logged("MWI"));
    bool receiverReset = false;
    for (const gbtest::Access& a : PortOf().accesses) {
        receiverReset |= a.write && a.offset == 0x0100 && a.value == 1;
    }
    EXPECT_FALSE(receiverReset) << "revision 1 skips the receiver reset";

    ASSERT_EQ(lumo_read_mac_addr(hw), 0);
    // Both registers are dirtied first, otherwise finding them zero after lumo_init_hw would prove
    // nothing.
    Controller().Write32(0x0200, 0xFFFF);
    Controller().Write32(0x0058, 0x1234);
    ASSERT_EQ(lumo_init_hw(hw), 0);
    EXPECT_EQ(Controller().Peek(0x0200), 0u) << "multicast table zeroed at its offset";
    EXPECT_EQ(Controller().Peek(0x0058), 0u) << "receive address 3 cleared";
    EXPECT_TRUE(Logged("Valid Link Found"));
}

// ---- Module 0 on a simulated host ----

class ZqcModule0 : public oxatest::CoreHostTest {
protected:
    // An ASSERT in here leaves only Start, not the test that called it; the test then goes on and
    // fails at its own open.
    void Start(u8 revision) {
        simhost::DeviceSpec port;
        port.slot = "0000:03:00.0";
        port.device = 0x1000;
        port.revision = revision;
        port.eepromWords = 64;
        port.eepromKind = "microwire";
        port.eeprom = "zqc.eeprom";
        simhost::ByteRun run;
        for (u16 w : ZqcImage()) {
            // The EEPROM is handed over as bytes, the low byte of each word first.
            run.bytes.push_back(static_cast<u8>(w));
            run.bytes.push_back(static_cast<u8>(w >> 8));
        }
        port.eepromBytes = {run};
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.devices = {port};
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        // Drops what the reconnect traced, so that the tests see only the lines of their own
        // calls.
        simhost::ClearTrace(host_);
    }
    OXA_STATUS Open(u32 flags, OXA_ADAPTER_HANDLE* handle) {
        // Bus 3, device 0, function 0 is the slot given to the device in Start.
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, handle, flags);
    }
};

TEST_F(ZqcModule0, StationAddressUnderBothFlagSets) {
    Start(1);
    for (u32 flags : {OXA_INIT_BOOT_UTILITY, OXA_INIT_DIAGNOSTICS}) {
        SCOPED_TRACE(flags);
        OXA_ADAPTER_HANDLE handle = NULL;
        ASSERT_EQ(Open(flags, &handle), 0u);
        u8 mac[6] = {};
        EXPECT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
        const u8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
        EXPECT_EQ(memcmp(mac, expected, 6), 0);
        // Released inside the loop, so that the second flag set opens the adapter anew and does
        // not find it still in use.
        ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
    }
}

// Revision 2 turns memory-write-invalidate off around its resets; the
// command word written back is the one the open set up, so memory decoding
// stays on and the register window keeps answering.
TEST_F(ZqcModule0, RevisionTwoResetKeepsTheRegisterWindow) {
    Start(2);
    OXA_ADAPTER_HANDLE handle = NULL;
    ASSERT_EQ(Open(OXA_INIT_DIAGNOSTICS, &handle), 0u);
    ASSERT_EQ(OxaResetAdapter(handle), 0u);
    u32 ral = 0;
    // 0x5400 is not this controller's own offset for receive address 0, which is 0x0040, so the
    // call has to translate it. The read comes after the reset and gives the address only if the
    // register window still answers.
    ASSERT_EQ(OxaReadMacRegister32(handle, 0x5400, &ral), 0u);
    EXPECT_EQ(ral, 0x33221100u);
    const std::vector<std::string> commands =
        oxatest::TraceLines(host_, "ioctl 0x802/6 0000:03:00.0 dword=1 enable=0x3 ");
    ASSERT_GE(commands.size(), 2u) << "the open's set-up and the reset's MWI writes";
    for (const std::string& line : commands) {
        const size_t at = line.find("value=");
        ASSERT_NE(at, std::string::npos);
        // Skips the six characters of "value=" and reads the command word as hexadecimal.
        const u32 value = static_cast<u32>(strtoul(line.c_str() + at + 6, NULL, 16));
        // In the PCI command register bit 1 enables memory decoding and bit 4 is
        // memory-write-invalidate. Each traced write, from the open and from the reset, must keep
        // the first set and the second clear.
        EXPECT_NE(value & 0x2u, 0u) << line;
        EXPECT_EQ(value & 0x10u, 0u) << "never set again: " << line;
    }
    ASSERT_EQ(OxaReleaseAdapter(handle), 0u);
}

}  // namespace
