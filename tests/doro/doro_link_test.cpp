// Module 2's link, flow control, loopback, MDIO, filters and LED through
// the public adapter API and the shared code, on a simulated 10-gigabit
// port whose link comes up in virtual time after a link reset.
#include "tests/doro/doro_host.h"

#include "access/src/oxadebug.h"

namespace {

using dorotest::kBootUtilityFlags;
using dorotest::kInventoryFlags;

// Checks link, filter and MDIO behaviour by putting values into the shared code's record or the
// public settings, running one call and reading the registers back. Time is the host's virtual
// clock, so bounded waits are measured in exact nanoseconds without real delay. Settings builds
// the request for the link resets, and faults set in Start make the link or MDIO fail. Tests that
// loop within one open port put the registers back to known values or rely on the call to
// overwrite them.
class DoroLink : public dorotest::DoroHostTest {
protected:
    OXA_LINK_SETTINGS Settings(u32 loopback, u32 flowControl = 0) {
        OXA_LINK_SETTINGS s;
        // Clearing first gives fields not set below a known zero. The advertised 0x80 is also the
        // speed value that the link state reports once the link is up.
        memset(&s, 0, sizeof(s));
        s.Size = sizeof(s);
        s.AutoNegEnabled = 1;
        s.AutoNegAdvertisedSpeedDuplex = 0x80;
        s.AutoNegAdvertisedFlowControl = flowControl;
        s.ForcedSpeedDuplex = 0xFFFF;
        s.LoopbackMode = loopback;
        return s;
    }
};

TEST_F(DoroLink, MulticastHashByFilterType) {
    // The hash takes the last two bytes of the third address, 0x12 and 0x34, as 0x3412, shifts
    // right by 4, 3, 2 or 0 for types 0 to 3 and keeps 12 bits. The low five bits pick the bit,
    // the rest the register. Type 0 gives 0x341: register 0x1A, at 0x0200 + 0x68 = 0x0268, bit 1.
    // Type 3 gives 0x412: register 0x20, at 0x0280, bit 18.
    struct {
        u32 type;
        u32 reg;
        u32 bit;
    } cases[] = {{0, 0x0268, 1}, {1, 0x02D0, 2}, {2, 0x03A0, 4}, {3, 0x0280, 18}};
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    const u8 list[3][6] = {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01},
                           {0x01, 0x00, 0x5E, 0x00, 0x00, 0x02},
                           {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Hw()->mc_filter_type = c.type;
        tova_mc_addr_list_update(Hw(), &list[0][0], 3, 0);
        // The first two addresses get exact receive entries of their own, low byte first, with the
        // top bit of the second register marking the entry as valid. Only the third address is
        // left for the hash table.
        EXPECT_EQ(Reg(0x0188), 0x005E0001u);
        EXPECT_EQ(Reg(0x018C), 0x80000100u);
        EXPECT_EQ(Reg(0x0190), 0x005E0001u);
        EXPECT_EQ(Reg(0x0194), 0x80000200u);
        // Walks the whole table, so a bit left over from the previous filter type would also fail
        // the test.
        for (u32 r = 0x0200; r < 0x0400; r += 4) {
            EXPECT_EQ(Reg(r), r == c.reg ? 1u << c.bit : 0u) << std::hex << r;
        }
    }
    EXPECT_EQ(Hw()->num_mc_addrs, 3u);
    Release();
}

TEST_F(DoroLink, FlowControlTypes) {
    // The pause register changes only for type 3. Type 2 would use it too, but its pause time of 0
    // leaves the old 0x1111 in place, and the other types do not touch it even with 0x0200 in the
    // record. Type 7 stands for an unknown value: both high enable bits are cleared and the call
    // still succeeds.
    struct {
        u32 type;
        u16 pause;
        u32 ctrlBits;
        u32 pauseRegister;
        bool thresholds;
    } cases[] = {
        {0, 0x0200, 0x00000080, 0x1111, false}, {1, 0x0200, 0x08000000, 0x1111, false},
        {2, 0x0000, 0x10000000, 0x1111, true},  {3, 0x0200, 0x18000000, 0x0200, true},
        {7, 0x0200, 0x00000000, 0x1111, false},
    };
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The registers start with both enable bits set and with odd values elsewhere, so that
        // bits which should be cleared and registers which should be left alone both show up.
        SetReg(0x0000, 0x18000000);
        SetReg(0x0640, 0x1111);
        SetReg(0x0108, 0xFFFF);
        SetReg(0x0110, 0xFFFF);
        Hw()->fc = c.type;
        Hw()->fc_pause_time = c.pause;
        Hw()->fc_low_water = 0x1000;
        Hw()->fc_high_water = 0x2000;
        Hw()->fc_send_xon = 1;
        EXPECT_TRUE(tova_setup_fc(Hw()));
        EXPECT_EQ(Reg(0x0000) & 0x18000080u, c.ctrlBits);
        EXPECT_EQ(Reg(0x0640), c.pauseRegister);
        if (c.type <= 3) {
            // The low threshold 0x1000 appears as 0x80001000 because fc_send_xon adds the top bit.
            // Types 0 and 1 write zero over the earlier 0xFFFF.
            EXPECT_EQ(Reg(0x0108), c.thresholds ? 0x80001000u : 0u);
            EXPECT_EQ(Reg(0x0110), c.thresholds ? 0x2000u : 0u);
        }
    }
    // The setter is checked against the record, and the getter against the register.
    ASSERT_EQ(OxaSetFlowControlPauseTime(adapter_, 0x0300), 0u);
    EXPECT_EQ(Hw()->fc_pause_time, 0x0300u);
    u32 pause = 0;
    ASSERT_EQ(OxaGetFlowControlPauseTime(adapter_, &pause), 0u);
    EXPECT_EQ(pause, Reg(0x0640));
    Release();
}

TEST_F(DoroLink, LinkResetWithEachLoopbackMode) {
    // Mode 1 is the only one that turns loopback on, seen as bit 10 of register 0x4050. Mode 2 is
    // refused with a hardware failure, yet the link still comes up, the state is filled in and the
    // adapter keeps the requested mode in its settings.
    struct {
        u32 mode;
        OXA_STATUS status;
        u32 loopback;
    } cases[] = {
        {0, OXA_SUCCESS, 0},
        {1, OXA_SUCCESS, 1},
        {255, OXA_SUCCESS, 0},
        {0xFFFF, OXA_SUCCESS, 0},
        {2, OXA_STATUS_HARDWARE_FAILURE(), 0},
    };
    Start();
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case starts from no loopback.
        SetReg(0x0000, Reg(0x0000) & ~0x20u);
        SetReg(0x4050, 0);
        OXA_LINK_SETTINGS settings = Settings(c.mode);
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        state.Size = sizeof(state);
        EXPECT_EQ(OxaResetLink(adapter_, &settings, &state), c.status);
        EXPECT_EQ(state.LinkEstablished, 1u);
        EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
        EXPECT_EQ(state.LoopbackMode, c.loopback);
        EXPECT_EQ((Reg(0x4050) >> 10) & 1u, c.loopback);
        EXPECT_EQ(adapter_->LinkSettings.LoopbackMode, c.mode);
    }
    OXA_LINK_SETTINGS settings;
    // The 0xEE filler separates fields the call writes from those it leaves alone. Size is written
    // as well, so the caller need not set it.
    memset(&settings, 0xEE, sizeof(settings));
    ASSERT_EQ(OxaGetLinkSettings(adapter_, &settings), 0u);
    EXPECT_EQ(settings.Size, 28u);
    EXPECT_EQ(settings.AutoNegEnabled, 1u);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 0x80u);
    EXPECT_EQ(settings.AutoNegAdvertisedFlowControl, 0u);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0xEEEEEEEEu);  // the caller's
    Release();
}

// The reset-flow and link-reset traces add the shared code's own output
// (and, for the link reset, its register writes) only while it runs.
TEST_F(DoroLink, FlowTracesAddTheSharedCodesOutputWhileItRuns) {
    // Zero words 0 to 2 give the port an all-zero station address, which makes the shared code
    // print the message looked for in the log.
    Start([](simhost::DeviceSpec& d) {
        d.eepromBytes = {oxatest::WordRun(dorotest::Image({{0, 0}, {1, 0}, {2, 0}}))};
    });
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    const std::string log = host_ + "/flow-debug.log";
    OxaEnableDebugPrint(OXA_DEBUG_RESET | OXA_DEBUG_LINK_RESET);
    ASSERT_EQ(OxaDebugPrintOpenFile(log.c_str()), 0u);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    // Loopback mode 1 is asked for because it has to write register 0x4050, whose line is then
    // searched for in the log.
    OXA_LINK_SETTINGS settings = Settings(1);
    ASSERT_EQ(OxaResetLink(adapter_, &settings, NULL), 0u);
    // The mask is back to what the test set, so the additions made during the flow are gone. The
    // direct write to 0x4058 that follows is outside any flow and must not be logged.
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), OXA_DEBUG_RESET | OXA_DEBUG_LINK_RESET);
    ASSERT_EQ(OxaWriteMacRegister32(adapter_, 0x4058, 0), 0u);
    // The log is closed before it is read back.
    OxaDebugPrintCloseFile();
    OxaEnableDebugPrint(0);
    const std::string text = oxatest::ReadFile(log);
    EXPECT_TRUE(oxatest::Contains(text, "mac_addr_valid: MAC address is all zeros")) << text;
    EXPECT_TRUE(oxatest::Contains(text, "Write MAC Register offset 0x00004050")) << text;
    EXPECT_FALSE(oxatest::Contains(text, "offset 0x00004058")) << text;
    // Neither flow's trace on: no shared-code output at all.
    const std::string quiet = host_ + "/quiet-debug.log";
    ASSERT_EQ(OxaDebugPrintOpenFile(quiet.c_str()), 0u);
    // Another debug bit is on, so the missing lines come from the flow's own bit being off and not
    // from printing being off altogether.
    OxaEnableDebugPrint(OXA_DEBUG_GET_LINK);
    ASSERT_EQ(OxaResetLink(adapter_, &settings, NULL), 0u);
    OxaDebugPrintCloseFile();
    OxaEnableDebugPrint(0);
    EXPECT_FALSE(oxatest::Contains(oxatest::ReadFile(quiet), "Write MAC Register"));
    Release();
}

TEST_F(DoroLink, ALinkThatNeverComesUpEndsAfterTheBoundedTries) {
    for (bool lanes : {false, true}) {
        SCOPED_TRACE(lanes);
        Start([&](simhost::DeviceSpec& d) {
            d.doroFaults.linkNeverUp = !lanes;
            d.doroFaults.lanesNeverAlign = lanes;
        });
        ASSERT_EQ(Open(kBootUtilityFlags), 0u);
        simhost::ClearTrace(host_);
        const u64 before = State().clockNs;
        OXA_LINK_STATE state;
        memset(&state, 0, sizeof(state));
        // Lanes that never align leave the status register's link bit,
        // which the link state reports; the shared record has no link.
        EXPECT_EQ(OxaResetLink(adapter_, NULL, &state), lanes ? OXA_SUCCESS : OXA_STATUS_NO_LINK());
        EXPECT_EQ(state.LinkEstablished, lanes ? 1u : 0u);
        EXPECT_EQ(state.LinkSpeedDuplex, lanes ? 0x80u : 0xFFFFu);
        EXPECT_EQ(Hw()->link_up, 0u);
        const u64 waited = State().clockNs - before;
        // 1800 tries of 13 us make 23,400,000 ns, about 23.4 ms. The upper limit of twice that
        // leaves room for other delays but catches a second full round of tries.
        EXPECT_GE(waited, 1800ull * 13 * 1000);
        EXPECT_LT(waited, 1800ull * 13 * 1000 * 2);
        Release();
        oxatest::ForgetCore();
    }
}

TEST_F(DoroLink, LinkChangeAndBadLinkCounters) {
    Start([](simhost::DeviceSpec& d) {
        d.device = 0x1048;
        d.eepromBytes = {oxatest::WordRun(dorotest::Image({{13, 0x1048}}))};
        d.doroFaults.lfcCount = 300;
    });
    ASSERT_EQ(Open(kInventoryFlags), 0u);
    ASSERT_EQ(OxaStartAdapter(adapter_), 0u);
    // The first call reports the change and takes note of the new state, so the second finds
    // nothing new.
    EXPECT_TRUE(OxaHasLinkChanged(adapter_));  // the link came up
    EXPECT_FALSE(OxaHasLinkChanged(adapter_));
    EXPECT_EQ(Hw()->optics_type, 4u);
    // With optics type 4 a count of 300 is taken as a bad link, and the count is kept in the
    // record. With type 3 the check reports no bad link.
    EXPECT_TRUE(tova_check_for_bad_link(Hw()));
    EXPECT_EQ(Hw()->lfc_count, 300u);
    Hw()->optics_type = 3;
    EXPECT_FALSE(tova_check_for_bad_link(Hw()));
    Release();
}

TEST_F(DoroLink, MdioCyclesLedAndStationAddresses) {
    Start();
    ASSERT_EQ(Open(kBootUtilityFlags), 0u);
    // Device 2 is refused with status 1, while device 3 is accepted and becomes the target of the
    // register calls that follow.
    EXPECT_EQ(OxaSetPhyDevice(adapter_, 2), 1u);
    ASSERT_EQ(OxaSetPhyDevice(adapter_, 3), 0u);
    EXPECT_EQ(OxaGetPhyAddress(adapter_), 3);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaWritePhyRegister16(adapter_, 0x0020, 0xABCD), 0u);
    const std::vector<std::string> cycles = ModelLines("mdio op=");
    // One write takes two bus cycles: op=0 sends the register address, then op=1 sends the data to
    // the same register.
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_NE(cycles[0].find("op=0 phy=0 device=3 register=0x0020"), std::string::npos) << cycles[0];
    EXPECT_NE(cycles[1].find("op=1 phy=0 device=3 register=0x0020"), std::string::npos) << cycles[1];
    u16 value = 0;
    ASSERT_EQ(OxaReadPhyRegister16(adapter_, 0x0020, &value), 0u);
    EXPECT_EQ(value, 0xABCDu);
    // A register number must fit in 16 bits, so 0x10000 is refused.
    EXPECT_EQ(OxaReadPhyRegister16(adapter_, 0x10000, &value), 1u);
    ASSERT_EQ(OxaSetPhyDevice(adapter_, 1), 0u);
    ASSERT_EQ(OxaReadPhyRegister16(adapter_, 0x803A, &value), 0u);
    EXPECT_EQ(value, static_cast<u16>('K'));

    // Argument 0 sets bit 18 and 1 clears it.
    ASSERT_EQ(OxaToggleAdapterLed(adapter_, 0), 0u);
    EXPECT_EQ(Reg(0x0000) & (1u << 18), 1u << 18);
    ASSERT_EQ(OxaToggleAdapterLed(adapter_, 1), 0u);
    EXPECT_EQ(Reg(0x0000) & (1u << 18), 0u);

    const u8 multicast[6] = {0x01, 0x11, 0x22, 0x33, 0x44, 0x55};
    const u8 zeros[6] = {};
    const u8 unicast[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    // The lowest bit of the first byte marks a multicast address, so 0x01 at the front is enough
    // to reject it.
    EXPECT_FALSE(mac_addr_valid(multicast));
    EXPECT_FALSE(mac_addr_valid(zeros));
    EXPECT_TRUE(mac_addr_valid(unicast));
    // A valid address in the record goes into receive address 0; an
    // all-zero one is replaced by the EEPROM's.
    memcpy(Hw()->curr_mac_addr, unicast, 6);
    tova_init_rx_addrs(Hw());
    // Bytes go in low first: 00 11 22 33 becomes 0x33221100, and 44 55 becomes 0x5544 with the
    // valid bit on top.
    EXPECT_EQ(Reg(0x0180), 0x33221100u);
    EXPECT_EQ(Reg(0x0184), 0x80005544u);
    memset(Hw()->curr_mac_addr, 0, 6);
    tova_init_rx_addrs(Hw());
    const u8 eeprom[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
    EXPECT_EQ(memcmp(Hw()->curr_mac_addr, eeprom, 6), 0);
    Release();
}

}  // namespace

namespace {

class DoroControl : public dorotest::DoroHostTest {};

TEST_F(DoroControl, InterruptMaskStoreBadAndAnMdioThatNeverFinishes) {
    Start([](simhost::DeviceSpec& d) { d.doroFaults.mdioNeverDone = true; });
    ASSERT_EQ(Open(dorotest::kBootUtilityFlags), 0u);
    // Enabling sets all 32 bits of the mask and disabling clears them.
    ASSERT_EQ(OxaSetInterrupts(adapter_, 1), 0u);
    EXPECT_EQ(Reg(0x0090), 0xFFFFFFFFu);
    ASSERT_EQ(OxaSetInterrupts(adapter_, 0), 0u);
    EXPECT_EQ(Reg(0x0090), 0u);
    ASSERT_EQ(OxaSetStoreBadPacket(adapter_, 1), 0u);
    EXPECT_EQ(Reg(0x0100) & 4u, 4u);
    // Turning the setting off takes the value 2.
    ASSERT_EQ(OxaSetStoreBadPacket(adapter_, 2), 0u);
    EXPECT_EQ(Reg(0x0100) & 4u, 0u);
    // Each cycle gives up after its ten polls of 10 us.
    const u64 before = State().clockNs;
    u16 value = 0;
    // A read is two cycles, so the wait is at least 2 x 10 x 10 us = 200 us, and under three times
    // that. The call still returns 0 although neither cycle finished, so the status does not show
    // this failure.
    ASSERT_EQ(OxaReadPhyRegister16(adapter_, 0x803A, &value), 0u);
    const u64 waited = State().clockNs - before;
    EXPECT_GE(waited, 2u * 10 * 10 * 1000);
    EXPECT_LT(waited, 2u * 10 * 10 * 1000 * 3);
    Release();
}

}  // namespace
