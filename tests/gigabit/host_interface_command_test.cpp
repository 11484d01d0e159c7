// Commands to the management firmware through the host interface, against
// the controller model's firmware stand-in: the round trip, a bad checksum,
// a silent firmware and one without status, the length rules, the DHCP
// payload, the cookie's filtering decision and the pass-through decision.
#include "shared/lumo/lumo_manage.h"
#include "tests/gigabit/gigabit_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using simhost::models::DefaultGeometry;

class HostIfCommandTest : public gbtest::GigabitTest {
protected:
    lumo_hw* Port(bool firmware = true) {
        const auto geometry = DefaultGeometry(gbtest::EepromKind::Spi, 1024);
        MakeAdapter(0x108B, geometry, 0);
        auto config = simhost::models::DefaultConfig(0x108B, 0, geometry);
        config.hostInterface = firmware;
        MakeFunction(config);
        lumo_hw* hw = Hw();
        EXPECT_EQ(lumo_init_mac_params(hw), 0);
        EXPECT_EQ(lumo_init_nvm_params(hw), 0);
        hw->mac.arc_subsystem_valid = 1;
        return hw;
    }
    // A command: header (id, checksum, length) and payload bytes in dwords.
    static void Command(u32* buffer, u8 id, const u8* payload, u16 length) {
        u8* bytes = reinterpret_cast<u8*>(buffer);
        bytes[0] = id;
        bytes[6] = static_cast<u8>(length);
        bytes[7] = static_cast<u8>(length >> 8);
        for (u16 i = 0; i < length; ++i) {
            bytes[8 + i] = payload[i];
        }
        bytes[1] = lumo_calculate_checksum(bytes, 8u + length);
    }
};

TEST_F(HostIfCommandTest, CommandRoundTripsWithTheFirmware) {
    lumo_hw* hw = Port();
    u32 buffer[4] = {};
    const u8 payload[4] = {0x11, 0x22, 0x33, 0x44};
    Command(buffer, 0x31, payload, 4);
    const u64 start = ClockUs();
    EXPECT_EQ(lumo_host_interface_command(hw, buffer, sizeof(buffer)), 0);
    EXPECT_GE(ClockUs() - start, 2000u) << "the firmware takes its time";
    const u8* reply = reinterpret_cast<const u8*>(buffer);
    EXPECT_EQ(reply[0], 0x31);
    EXPECT_EQ(reply[2], 0x01) << "taken";
    EXPECT_EQ(lumo_calculate_checksum(const_cast<u8*>(reply), 12), 0);
    EXPECT_EQ(Controller().State().hostIfCommands, 1u);
    EXPECT_EQ(Controller().Peek(LUMO_HICR) & (LUMO_HICR_C | LUMO_HICR_SV), LUMO_HICR_SV);

    // A command whose bytes do not add up: the firmware says so.
    Command(buffer, 0x31, payload, 4);
    reinterpret_cast<u8*>(buffer)[9] ^= 0xFF;
    EXPECT_EQ(lumo_host_interface_command(hw, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(reinterpret_cast<const u8*>(buffer)[2], 0x02);
}

TEST_F(HostIfCommandTest, FirmwareThatDoesNotAnswer) {
    const struct {
        bool silent;
        bool noStatus;
        u64 waitedUs;
    } cases[] = {
        {true, false, 500u * 1000u},
        {false, true, 2000u},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        lumo_hw* hw = Port();
        Controller().Faults().firmwareSilent = c.silent;
        Controller().Faults().firmwareNoStatus = c.noStatus;
        u32 buffer[2] = {};
        Command(buffer, 0x31, nullptr, 0);
        const u32 sent[2] = {buffer[0], buffer[1]};
        const u64 start = ClockUs();
        EXPECT_EQ(lumo_host_interface_command(hw, buffer, sizeof(buffer)), -11);
        EXPECT_GE(ClockUs() - start, c.waitedUs);
        EXPECT_LE(ClockUs() - start, c.waitedUs + 1000u);
        EXPECT_EQ(buffer[0], sent[0]) << "the buffer keeps what was sent";
        EXPECT_EQ(buffer[1], sent[1]);
        EXPECT_NE(DebugLog().find("lumo_host_interface_command: Command has failed with no status valid.\n"),
                  std::string::npos);
    }
}

TEST_F(HostIfCommandTest, LengthsAndMissingFirmware) {
    lumo_hw* hw = Port();
    static u32 buffer[1800 / 4];
    const struct {
        u32 length;
        s32 result;
    } cases[] = {{1792, 0}, {1796, -11}, {6, -11}, {0, -11}, {4, 0}};
    for (const auto& c : cases) {
        Command(buffer, 0x31, nullptr, 0);
        EXPECT_EQ(lumo_host_interface_command(hw, buffer, c.length), c.result) << c.length;
    }
    EXPECT_NE(DebugLog().find("lumo_host_interface_command: Buffer length failure.\n"), std::string::npos);

    // No usable host interface, no firmware: success with nothing done.
    const u32 before = Controller().State().hostIfCommands;
    hw->mac.arc_subsystem_valid = 0;
    EXPECT_EQ(lumo_host_interface_command(hw, buffer, 8), 0);
    hw->mac.arc_subsystem_valid = 1;
    hw->mac.asf_firmware_present = 0;
    EXPECT_EQ(lumo_host_interface_command(hw, buffer, 8), 0);
    EXPECT_EQ(Controller().State().hostIfCommands, before);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("lumo_host_interface_command: Hardware doesn't support host interface command.\n"),
              std::string::npos);
    EXPECT_NE(log.find("lumo_host_interface_command: Firmware is not present.\n"), std::string::npos);

    // The enable bit is the firmware's: without it nothing is sent.
    TearDown();
    SetUp();
    hw = Port(false);
    EXPECT_EQ(lumo_host_interface_command(hw, buffer, 8), -11);
    EXPECT_NE(DebugLog().find("lumo_host_interface_command: LUMO_HOST_EN bit disabled.\n"), std::string::npos);
}

TEST_F(HostIfCommandTest, DhcpPayloadReachesTheFirmware) {
    lumo_hw* hw = Port();
    u8 payload[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(lumo_mng_write_dhcp_info(hw, payload, 5), 0);
    EXPECT_EQ(Controller().Peek(0x8808), 0x04030201u);
    EXPECT_EQ(Controller().Peek(0x880C), 0x00000005u);
    // The firmware answers once its time is up; the command was well formed.
    lumo_msec_delay(5);
    EXPECT_EQ(lumo_read_reg(hw, LUMO_HICR) & (LUMO_HICR_C | LUMO_HICR_SV), LUMO_HICR_SV);
    EXPECT_EQ((Controller().Peek(0x8800) >> 16) & 0xFF, 0x01u);
    EXPECT_EQ(Controller().Peek(0x8800) & 0xFF, 0x40u);

    // The previous command still pending: refused.
    Controller().Faults().firmwareSilent = 1;
    EXPECT_EQ(lumo_mng_write_dhcp_info(hw, payload, 5), 0);
    EXPECT_EQ(lumo_mng_write_dhcp_info(hw, payload, 5), -11);
}

TEST_F(HostIfCommandTest, CookieDecidesTransmitFiltering) {
    const struct {
        u32 fwsm;
        u32 signature;
        u8 status;
        bool goodChecksum;
        bool filtering;
    } cases[] = {
        {0x6, 0x4B4C4F57u, 0x00, true, false},  // valid cookie: the firmware does not parse
        {0x6, 0x4B4C4F57u, 0x01, true, true},  {0x6, 0x4B4C4F57u, 0x00, false, true},  // untrusted cookie
        {0x6, 0x12345678u, 0x00, true, true},  {0x4, 0x4B4C4F57u, 0x01, true, false},  // not in management mode
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        lumo_hw* hw = Port();
        Controller().Write32(LUMO_FWSM, c.fwsm);
        u8 cookie[16] = {};
        for (u32 i = 0; i < 4; ++i) {
            cookie[i] = static_cast<u8>(c.signature >> (8 * i));
        }
        cookie[4] = c.status;
        cookie[6] = 0x64;
        cookie[15] = static_cast<u8>(lumo_calculate_checksum(cookie, 16) + (c.goodChecksum ? 0 : 1));
        for (u32 i = 0; i < 4; ++i) {
            Controller().Write32(0x8EF0 + 4 * i, static_cast<u32>(cookie[4 * i]) |
                                                     (static_cast<u32>(cookie[4 * i + 1]) << 8) |
                                                     (static_cast<u32>(cookie[4 * i + 2]) << 16) |
                                                     (static_cast<u32>(cookie[4 * i + 3]) << 24));
        }
        EXPECT_EQ(lumo_enable_tx_pkt_filtering(hw), c.filtering) << std::hex << c.fwsm << " " << c.signature;
        EXPECT_EQ(hw->mac.tx_pkt_filtering != 0, c.filtering);
    }
}

TEST_F(HostIfCommandTest, PassThroughDecision) {
    lumo_hw* hw = Port();
    const struct {
        u32 fwsm;
        u32 manc;
        u32 factps;
        bool passThru;
    } cases[] = {
        {0x4, 0x20000, 0, true},
        {0x4, 0x00000, 0, false},
        {0x4, 0x20000, 0x20000000u, false},
        {0x6, 0x20000, 0, false},
    };
    for (const auto& c : cases) {
        Controller().Write32(LUMO_FWSM, c.fwsm);
        Controller().Write32(0x5820, c.manc);
        Controller().Write32(0x5B30, c.factps);
        EXPECT_EQ(lumo_enable_mng_pass_thru(hw), c.passThru) << std::hex << c.fwsm << " " << c.manc << " " << c.factps;
    }
    hw->mac.asf_firmware_present = 0;
    EXPECT_FALSE(lumo_enable_mng_pass_thru(hw));
}

}  // namespace
