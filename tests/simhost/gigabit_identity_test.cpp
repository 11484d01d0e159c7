// What the gigabit controller model loads per port: LEDCTL after reset,
// the configuration-done bit of EEMNGCTL, and the station address by LAN
// port (word 0x21 bit 12 exchanging the first two ports), checked against
// what the simulated tarvolin reads for the port.
#include "simhost/hostimpl.h"
#include "tests/support/testsupport.h"

namespace {

constexpr uint32_t kCtrl = 0x0000, kLedctl = 0x0E00, kEemngctl = 0x1010, kRal = 0x5400, kRah = 0x5404;

class GigabitIdentityTest : public oxatest::HostTest {
protected:
    simhost::HostSpec Preset(const char* name = "x86_64") {
        simhost::HostSpec setup;
        EXPECT_TRUE(simhost::PresetSpec(name, &setup));
        return setup;
    }
    void Make(const simhost::HostSpec& setup) {
        std::string error;
        ASSERT_TRUE(simhost::CreateHost(host_, setup, &error)) << error;
        simhost::AttachProcess(host_);
    }
    uint32_t Reg(int function, uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, "0000:01:00." + std::to_string(function), 0, offset, 4, &value));
        return value;
    }
};

TEST_F(GigabitIdentityTest, LedctlAfterPowerOnAndReset) {
    for (const uint32_t ledctl : {0u, 0x07060302u, 0x8E0F0E0Fu}) {
        SCOPED_TRACE(ledctl);
        simhost::HostSpec setup = Preset();
        if (ledctl != 0) {
            for (auto& d : setup.devices) {
                d.ledctl = ledctl;
            }
        }
        Make(setup);
        const uint32_t expected = ledctl != 0 ? ledctl : 0x07060302u;
        EXPECT_EQ(Reg(1, kLedctl), expected);
        ASSERT_TRUE(simhost::WriteRegister(host_, "0000:01:00.1", 0, kLedctl, 4, 0x0000000E));
        ASSERT_TRUE(simhost::WriteRegister(host_, "0000:01:00.1", 0, kCtrl, 4, 0x04000000));
        EXPECT_EQ(Reg(1, kLedctl), expected);
    }
}

// zqj polls bit 18 on every port; the families that share their register
// block between ports give each port its own bit.
TEST_F(GigabitIdentityTest, ConfigurationDoneBitPerFamily) {
    const struct {
        uint16_t device;
        uint32_t function0, function1;
    } cases[] = {{0x105E, 1u << 18, 1u << 18},
                 {0x1096, 1u << 18, 1u << 19},
                 {0x10A7, 1u << 18, 1u << 19},
                 {0x1075, 1u << 18, 1u << 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        simhost::HostSpec setup = Preset();
        for (auto& d : setup.devices) {
            d.device = c.device;
            d.model = "gigabit";
        }
        Make(setup);
        EXPECT_EQ(Reg(0, kEemngctl) & 0x003C0000u, c.function0);
        EXPECT_EQ(Reg(1, kEemngctl) & 0x003C0000u, c.function1);
    }
}

// The address the hardware loads for each function is the one tarvolin
// reports for the port, with and without the swap bit.
TEST_F(GigabitIdentityTest, StationAddressByLanPort) {
    const std::string first = host_;
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        // A host of its own: the image file is a new one, not the last case's remade.
        if (swap) {
            host_ = oxatest::MakeTempDir("swap");
        }
        simhost::HostSpec setup = Preset();
        for (auto& d : setup.devices) {
            std::vector<uint8_t>& bytes = d.eepromBytes[0].bytes;
            if (swap) {
                bytes[2 * 0x21 + 1] |= 0x10;
                bytes[2 * 0x3F + 1] = static_cast<uint8_t>(bytes[2 * 0x3F + 1] - 0x10);
            }
        }
        Make(setup);
        const auto run =
            oxatest::RunProgram(oxatest::SimProgram(OXA_TEST_64BIT ? "tarvolin64" : "tarvolin32"), {"-E"}, host_);
        if (!OXA_TEST_64BIT) {
            continue;  // the x86_64 machine refuses the 32-bit program
        }
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (int function = 0; function < 2; function++) {
            const uint32_t low = Reg(function, kRal), high = Reg(function, kRah);
            char text[16];
            snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", low & 0xFF, (low >> 8) & 0xFF, (low >> 16) & 0xFF,
                     low >> 24, high & 0xFF, (high >> 8) & 0xFF);
            const std::string expected = "NIC= " + std::to_string(function + 1) + " MACAddress=" + text;
            EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
        }
        EXPECT_EQ(Reg(swap ? 1 : 0, kRah) >> 8 & 0xFF, 0x56u);
    }
    if (host_ != first) {
        oxatest::RemoveTree(host_);
        host_ = first;
    }
}

}  // namespace
