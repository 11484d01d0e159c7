// The port table's iSCSI roles after a port took the primary role, in
// process on ports opened by the scan: which setup words are rewritten,
// what the other bits of each word and the checksum become, and which
// ports the table then names primary and secondary.
#include "tests/tarvolin/opened_ports.h"
#include "tests/tarvolin/zqj_host.h"

#include <array>
#include <string>

namespace {

using tarvtest::kChecksumSum;
using tarvtest::Zqj;
using tarvtest::ZqjSetup;

// Two adapters with two functions each: ports 1-4, the setup words of a
// port pair in its adapter's EEPROM (function 0 word 0x30, function 1 0x34).
constexpr u16 kPorts = 4;
constexpr u16 kOtherBits = 0x0100;

class PortPriorityTest : public oxatest::HostTest {
protected:
    void TearDown() override {
        UtlReleaseDevices();
        gNumOfNic = 0;
        gNicInitDone = 0;
        gParamNic = UTL_NO_PORT;
        gIscsiPrimary = UTL_NO_PORT;
        gIscsiSecondary = UTL_NO_PORT;
        _OxaClearAdapterTable();
        Global_OxaDeviceFileDescriptor = -1;
        _OxaClearOsTables();
        HostTest::TearDown();
    }
    void Scan() {
        ZqjSetup zqj = Zqj({}, 2);
        zqj.buses = 2;
        simhost::HostSpec setup = tarvtest::ZqjHost(zqj);
        setup.driver.loaded = true;
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        gIscsiPrimary = UTL_NO_PORT;
        gIscsiSecondary = UTL_NO_PORT;
        UtlScanDevices();
        ASSERT_EQ(gNumOfNic, kPorts);
    }
    // Lays the roles into the ports' setup words, as the EEPROM holds them.
    void SetRoles(const std::array<u16, kPorts>& roles) {
        for (u16 port = 0; port < kPorts; port++) {
            ASSERT_EQ(OxaWriteEeprom16(gNic[port].Adapter, gNic[port].PortSetupOffset, kOtherBits | roles[port]), 0u);
            ASSERT_EQ(OxaUpdateEepromChecksum(gNic[port].Adapter), 0u);
        }
    }
    u16 SetupWord(u16 port) {
        u16 value = 0;
        EXPECT_EQ(OxaReadEeprom16(gNic[port].Adapter, gNic[port].PortSetupOffset, &value), 0u);
        return value;
    }
    u16 ChecksumSum(u16 port) {
        u16 sum = 0;
        for (u32 word = 0; word <= tarvtest::kChecksumWord; word++) {
            u16 value = 0;
            EXPECT_EQ(OxaReadEeprom16(gNic[port].Adapter, word, &value), 0u);
            sum = static_cast<u16>(sum + value);
        }
        return sum;
    }
};

TEST_F(PortPriorityTest, RolesMoveAwayFromTheOtherPorts) {
    // 0 none, 1 iSCSI without priority, 2 primary, 3 secondary.
    const struct {
        const char* what;
        u16 current;
        std::array<u16, kPorts> before;
        std::array<u16, kPorts> after;
        u16 secondary;  // the port the table then names secondary
    } cases[] = {
        {"the old primary becomes secondary, the old secondary steps down", 1, {2, 2, 0, 3}, {3, 2, 0, 1}, 0},
        {"further old primaries step down", 2, {2, 2, 2, 0}, {3, 1, 2, 0}, 0},
        {"old primaries after the new one", 0, {2, 2, 3, 2}, {2, 3, 1, 1}, 1},
        {"without an old primary the first secondary keeps its role", 1, {1, 2, 3, 3}, {1, 2, 3, 1}, 2},
        {"nothing to move", 3, {0, 1, 0, 2}, {0, 1, 0, 2}, UTL_NO_PORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scan();
        SetRoles(c.before);
        gParamNic = c.current;
        EXPECT_EQ(UtlUpdatePortPriority(), 0u);
        for (u16 port = 0; port < kPorts; port++) {
            SCOPED_TRACE("port " + std::to_string(port + 1));
            EXPECT_EQ(SetupWord(port), kOtherBits | c.after[port]);
            EXPECT_EQ(gNic[port].PortSetup, kOtherBits | c.after[port]);
            EXPECT_EQ(ChecksumSum(port), kChecksumSum);
        }
        EXPECT_EQ(gIscsiPrimary, c.current);
        EXPECT_EQ(gIscsiSecondary, c.secondary);
        TearDown();
        SetUp();
    }
}

TEST_F(PortPriorityTest, NeedsACurrentPort) {
    Scan();
    SetRoles({2, 0, 0, 3});
    gParamNic = UTL_NO_PORT;
    EXPECT_NE(UtlUpdatePortPriority(), 0u);
    EXPECT_EQ(SetupWord(0), kOtherBits | 2);
    EXPECT_EQ(SetupWord(3), kOtherBits | 3);
}

}  // namespace
