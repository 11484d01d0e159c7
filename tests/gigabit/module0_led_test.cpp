// Module 0's identification LED end to end on a simulated host: the blink's
// LEDCTL writes as the controller saw them, with their virtual times, and
// LEDCTL as it was found afterwards.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include "shared/lumo/lumo_phy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One LEDCTL write: its value and the virtual time in ms since the blink began.
struct LedWrite {
    u32 value;
    u64 ms;
    bool operator==(const LedWrite& o) const { return value == o.value && ms == o.ms; }
};

std::ostream& operator<<(std::ostream& out, const LedWrite& w) {
    return out << std::hex << "0x" << w.value << std::dec << "@" << w.ms << "ms";
}

class Module0Led : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        if (adapter_ != NULL) {
            OxaReleaseAdapter(adapter_);
        }
        oxatest::ForgetCore();
        HostTest::TearDown();
    }

    void Open(u16 device = 0x105E, u32 flags = OXA_INIT_BOOT_UTILITY) {
        simhost::HostSpec setup = oxatest::HostBuilder("default").Machine(oxatest::TreeMachine()).Driver();
        for (simhost::DeviceSpec& d : setup.devices) {
            d.device = device;
            d.model = "gigabit";
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, NULL, &adapter_, flags), 0u);
        // An LED set-up of its own, to be found again after the blink.
        ASSERT_EQ(OxaWriteMacRegister32(adapter_, 0x0E00, kFound), 0u);
        simhost::ClearTrace(host_);
    }

    // The LEDCTL writes of port 0 since Open, timed from the first one (the
    // EEPROM's detection comes before it).
    std::vector<LedWrite> Writes() {
        std::vector<LedWrite> writes;
        u64 firstUs = 0;
        for (const std::string& line : oxatest::TraceLines(host_, "model 0000:01:00.0 ledctl=")) {
            const u64 us = oxatest::TraceMicroseconds(line);
            if (writes.empty()) {
                firstUs = us;
            }
            writes.push_back(
                {static_cast<u32>(strtoul(line.c_str() + line.find('=') + 1, NULL, 16)), (us - firstUs) / 1000u});
        }
        return writes;
    }
    u32 Ledctl() {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(adapter_, 0x0E00, &value), 0u);
        return value;
    }

    static constexpr u32 kFound = 0x07068302u;
    OXA_ADAPTER_HANDLE adapter_ = NULL;
};

TEST_F(Module0Led, BlinkWritesItsSequenceInVirtualTimeAndRestoresLedctl) {
    Open();
    ASSERT_EQ(OxaBlinkAdapterLed(adapter_, 3, 500), 0u);
    const u32 mode1 = OXA_VARO_HW(adapter_)->mac.ledctl_mode1;
    const u32 mode2 = OXA_VARO_HW(adapter_)->mac.ledctl_mode2;
    EXPECT_NE(mode1, mode2);
    // The controller blinks by itself: the set-up's mode 1, the blink mode,
    // three seconds later the default, then what was found.
    const std::vector<LedWrite> writes = Writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], (LedWrite{mode1, 0}));
    EXPECT_EQ(writes[1].ms, 0u);
    EXPECT_NE(writes[1].value & 0x80808080u, 0u) << "an LED set to blink";
    EXPECT_EQ(writes[2], (LedWrite{kFound, 3000}));
    EXPECT_EQ(writes[3], (LedWrite{kFound, 3000}));
    EXPECT_EQ(Ledctl(), kFound);
}

TEST_F(Module0Led, SoftwareBlinkTogglesOffFirstEveryIntervalAndRestoresLedctl) {
    const struct {
        const char* what;
        u32 seconds;
        u32 interval;
        OXA_STATUS result;
        u32 toggles;
    } cases[] = {
        {"3 s at 500 ms: six toggles", 3, 500, 0u, 6},
        {"1 s at 300 ms: the last toggle starts before the second is over", 1, 300, 0u, 4},
        {"interval 0: nothing blinks", 3, 0, 1u, 0},
        {"no time: nothing blinks", 0, 500, 1u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        // A 10/100 PHY: the controller's blink mode is not used.
        OXA_VARO_HW(adapter_)->phy.type = lumo_phy_pkf;
        EXPECT_EQ(OxaBlinkAdapterLed(adapter_, c.seconds, c.interval), c.result);
        const u32 mode1 = OXA_VARO_HW(adapter_)->mac.ledctl_mode1;
        const u32 mode2 = OXA_VARO_HW(adapter_)->mac.ledctl_mode2;
        std::vector<LedWrite> expected = {{mode1, 0}};  // the set-up
        for (u32 k = 0; k < c.toggles; k++) {
            expected.push_back({k % 2 == 0 ? mode1 : mode2, static_cast<u64>(k) * c.interval});
        }
        expected.push_back({kFound, static_cast<u64>(c.toggles) * c.interval});
        EXPECT_EQ(Writes(), expected);
        EXPECT_EQ(Ledctl(), kFound);
        TearDown();
        adapter_ = NULL;
        SetUp();
    }
}

// A zqm drives three LED mode bits itself and always blinks by toggling.
TEST_F(Module0Led, ZqmTogglesItsThreeBitsAndLeavesTheRestAlone) {
    Open(0x10D3);
    ASSERT_EQ(adapter_->MacType, 31u);
    EXPECT_EQ(OxaToggleAdapterLed(adapter_, 1), 0u);
    EXPECT_EQ(Ledctl(), kFound | 0x404040u);
    EXPECT_EQ(OxaToggleAdapterLed(adapter_, 0), 0u);
    EXPECT_EQ(Ledctl(), kFound);

    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaBlinkAdapterLed(adapter_, 2, 500), 0u);
    const std::vector<LedWrite> writes = Writes();
    ASSERT_GE(writes.size(), 5u);
    // After the set-up's writes: off, on, off, on, 500 ms apart, then what was found.
    const size_t first = writes.size() - 5;
    for (u32 k = 0; k < 4; k++) {
        EXPECT_EQ(writes[first + k].value & 0x404040u, k % 2 == 0 ? 0u : 0x404040u) << k;
        EXPECT_EQ(writes[first + k].ms - writes[first].ms, 500u * k);
    }
    EXPECT_EQ(writes.back().value, kFound);
    EXPECT_EQ(writes.back().ms - writes[first].ms, 2000u);
    EXPECT_EQ(Ledctl(), kFound);
}

// The integrated LAN with the hub's flash: a blink opened without the NVM
// set-up maps the flash and takes the pqb PHY write from then on.
TEST_F(Module0Led, HubFlashBlinkTakesThePqbPhyWrite) {
    Open(0x1502, 0x48000000);
    ASSERT_EQ(adapter_->MacType, 54u);
    OXA_VARO_HW(adapter_)->phy.ops.write_reg = NULL;
    EXPECT_EQ(OxaBlinkAdapterLed(adapter_, 1, 500), 0u);
    EXPECT_NE(adapter_->InitFlags & 0x20000000u, 0u);
    EXPECT_EQ(OXA_VARO_HW(adapter_)->phy.ops.write_reg, lumo_write_phy_reg_pqb);
}

TEST_F(Module0Led, ToggleSetsOneStateAndRefusesABadHandle) {
    Open();
    OXA_VARO_HW(adapter_)->mac.ledctl_mode1 = 0x0F;
    OXA_VARO_HW(adapter_)->mac.ledctl_mode2 = 0x0E;
    EXPECT_EQ(OxaToggleAdapterLed(adapter_, 1), 0u);
    EXPECT_EQ(Ledctl(), 0x0Eu);
    EXPECT_EQ(OxaToggleAdapterLed(adapter_, 0), 0u);
    EXPECT_EQ(Ledctl(), 0x0Fu);
    EXPECT_EQ(OxaVaroToggleAdapterLed(reinterpret_cast<OXA_ADAPTER_HANDLE>(0x1000), 1), 0xC86A2001u);
}

}  // namespace
