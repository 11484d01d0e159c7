// The common MAC operations against the model: stop and bus-master
// shutdown with a stuck master, bus information and the LAN identity with
// the port swap, the station address the hardware loads, the receive
// address and pool edge cases, VLAN filters, the multicast hash, flow
// control and LEDs, the waited link check and the statistics clearing.
#include "tests/tengig/tengig_host.h"

#include <algorithm>

namespace {

using tgtest::Access;

// Runs the driver's common MAC operations against a modelled adapter and judges them by register
// contents, the recorded access trace, the debug log and the virtual clock. Port() builds and
// opens a two-function adapter. A test then plants register values with SetReg, often clears the
// trace so that only the operation's own accesses remain, calls the driver and compares. Adapter
// and trace belong to the fixture, so a test that needs another adapter runs TearDown() and
// SetUp() before it calls Port() again. Pause resolution is the exception: it works on a zeroed
// mika_hw with no adapter.
class TengigMac : public tgtest::TengigTest {
protected:
    // The two callbacks act at different stages: `image` changes the EEPROM words before any
    // function is built from them, `edit` changes the finished device specs. Either may be null.
    // An image callback that changes a checksummed word has to renew word 0x3F itself if the
    // checksum is to hold. Callers test the result for null before using it.
    mika_hw* Port(u16 deviceId = 0x10FB, u32 function = 0,
                  const std::function<void(simhost::DeviceSpec&)>& edit = nullptr,
                  const std::function<void(std::vector<u16>&)>& image = nullptr) {
        image_ = tgtest::Image(256);
        if (image) {
            image(image_);
        }
        // Both functions carry the same image. It holds a station address for each port, so
        // function 0 normally loads the one ending in 50 and function 1 the one ending in 51.
        std::vector<simhost::DeviceSpec> functions = {tgtest::Function(deviceId, 0, image_),
                                                      tgtest::Function(deviceId, 1, image_)};
        if (edit) {
            edit(functions[0]);
            edit(functions[1]);
        }
        Start(functions);
        return OpenPort(function);
    }
    bool Wrote(u32 offset) {
        const std::vector<Access> writes = Writes();
        return std::any_of(writes.begin(), writes.end(), [&](const Access& a) { return a.offset == offset; });
    }
};

// Turns a trace into one string, so that a single comparison covers addresses, values, order and
// the absence of extra accesses. A read prints its offset only; the value is still passed to
// snprintf, which ignores arguments the format does not use.
std::string Text(const std::vector<Access>& accesses) {
    std::string text;
    char line[48];
    for (const Access& a : accesses) {
        snprintf(line, sizeof(line), a.write ? "W 0x%05X=0x%X\n" : "R 0x%05X\n", a.offset, a.value);
        text += line;
    }
    return text;
}

TEST_F(TengigMac, StopShutsTheBusMasterDown) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    SetReg(MIKA_RXCTRL, 0x1);
    // Queue 3 carries an extra bit, 0x20, next to its enable bit. The stop must clear the enable
    // bit alone, hence the expected write of 0x20 and not 0. Queue 70 has only the enable bit and
    // ends at 0.
    SetReg(MIKA_TXDCTL(3), MIKA_QUEUE_ENABLE | 0x20);
    SetReg(MIKA_RXDCTL(70), MIKA_QUEUE_ENABLE);
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_stop_adapter(hw), 0);
    EXPECT_TRUE(hw->adapter_stopped);
    // The order matters: receive unit off, interrupts masked, then the queues, and the bus master
    // last. Only queues 3 (0x060E8) and 70 (0x0D1A8) were enabled, and only these two are written;
    // the others are left untouched.
    EXPECT_EQ(Text(Writes()),
              "W 0x03000=0x0\n"
              "W 0x00888=0xFFFFFFFF\n"
              "W 0x060E8=0x20\n"
              "W 0x0D1A8=0x0\n"
              "W 0x00000=0x4\n");
    EXPECT_EQ(Reg(MIKA_STATUS) & MIKA_STATUS_GIO, 0u);
    EXPECT_EQ(hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET, 0u);
    // Already stopped: nothing left to shut down.
    EXPECT_EQ(mika_disable_pcie_master(hw), 0);
}

TEST_F(TengigMac, StuckBusMasterAsksForTheDoubleReset) {
    mika_hw* hw = Port(0x10FB, 0, [](simhost::DeviceSpec& d) {
        d.tengigFaults.masterRequestsStuck = true;
        d.configBytes.push_back(simhost::ByteRun{0xAA, {0x20, 0x00}});  // transaction pending for good
    });
    ASSERT_NE(hw, nullptr);
    const u64 start = ClockUs();
    EXPECT_EQ(mika_disable_pcie_master(hw), MIKA_ERR_MASTER_REQUESTS_PENDING);
    // Two waits run out one after the other, first for the master status bit, then for the pending
    // transaction. Each is 800 polls of 100 us, so at least 160,000 us of virtual time pass.
    EXPECT_GE(ClockUs() - start, 2u * 800u * 100u);
    EXPECT_NE(hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET, 0u);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("mika_disable_pcie_master: GIO Master Disable bit didn't clear - requesting resets\n"),
              std::string::npos);
    EXPECT_NE(log.find("mika_disable_pcie_master: PCIe transaction pending bit also did not clear.\n"),
              std::string::npos);
    // The stop goes on regardless.
    hw->mac.flags = 0;
    // The stop returns 0 although the master never goes quiet, so a caller learns of it only
    // through the double-reset flag. The flag was cleared just before, which proves that this call
    // sets it again.
    EXPECT_EQ(mika_stop_adapter(hw), 0);
    EXPECT_NE(hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET, 0u);
}

// Six two-digit bytes and five colons make 17 characters, which with the terminating null fit the
// 20-byte buffer.
std::string Mac(const u8* a) {
    char text[20];
    snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

// The swap changes the LAN id and the address that goes with it, not the PCI function number. With
// the swap on, function 0 becomes LAN 1 and loads the address ending in 51, while bus.func stays
// 0.
struct LanCase {
    bool swap;
    u32 function;
    u16 lanId;
    const char* mac;  // receive address entry 0 as loaded
};

TEST_F(TengigMac, BusInformationLanIdAndSwap) {
    const LanCase cases[] = {
        {false, 0, 0, "00:1B:21:3A:4C:50"},
        {false, 1, 1, "00:1B:21:3A:4C:51"},
        {true, 0, 1, "00:1B:21:3A:4C:51"},
        {true, 1, 0, "00:1B:21:3A:4C:50"},
    };
    for (const LanCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.swap) + " " + std::to_string(c.function));
        mika_hw* hw = Port(0x10FB, c.function, nullptr, [&](std::vector<u16>& w) {
            w[tgtest::kControlSection + 5] = c.swap ? 0x0400 : 0;
            // The swap bit lies in a word covered by the section checksum, so word 0x3F is
            // computed again after the change. Doing it earlier would leave the image with a stale
            // sum.
            w[0x3F] = tgtest::SectionChecksum(w);
        });
        ASSERT_NE(hw, nullptr);
        ASSERT_EQ(mika_get_bus_info(hw), 0);
        EXPECT_EQ(hw->bus.type, 3u);
        EXPECT_EQ(hw->bus.width, 8u);
        EXPECT_EQ(hw->bus.speed, 5000u);
        EXPECT_EQ(hw->bus.lan_id, c.lanId);
        EXPECT_EQ(hw->bus.func, c.function);
        u8 addr[6] = {};
        ASSERT_EQ(mika_get_mac_addr(hw, addr), 0);
        EXPECT_EQ(Mac(addr), c.mac);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigMac, DeviceResetReloadsTheStationAddress) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    const u8 other[6] = {0x02, 0, 0, 0, 0, 9};
    // Entry 0 gets a foreign address first. Without it the final comparison would pass even if the
    // reset reloaded nothing.
    ASSERT_EQ(mika_set_rar(hw, 0, const_cast<u8*>(other), 0, 1), 0);
    SetReg(MIKA_CTRL, MIKA_CTRL_GIO_DIS);
    // Writing the reset bit is what triggers the reset. The trace shows it exactly once, and the
    // control register reads 0 afterwards, so the bit does not stay set.
    SetReg(MIKA_CTRL, MIKA_CTRL_RST);
    EXPECT_EQ(ModelTrace("device reset").size(), 1u);
    EXPECT_EQ(Reg(MIKA_CTRL), 0u);
    u8 addr[6] = {};
    ASSERT_EQ(mika_get_mac_addr(hw, addr), 0);
    EXPECT_EQ(Mac(addr), "00:1B:21:3A:4C:50");
    EXPECT_NE(Reg(MIKA_RAH(0)) & MIKA_RAH_AV, 0u);
    TearDown();
    SetUp();
    // An erased image leaves the entry empty.
    hw = Port(0x10FB, 0, nullptr, [](std::vector<u16>& w) { std::fill(w.begin(), w.end(), 0xFFFF); });
    EXPECT_EQ(Reg(MIKA_RAL(0)), 0u);
    EXPECT_EQ(Reg(MIKA_RAH(0)), 0u);
}

// The two addresses differ only in the last byte, which lies in the high register. Both give the
// low register 0x30201002, so a lookup that compared the low half alone would take one for the
// other.
const u8 kA[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
const u8 kB[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x51};

TEST_F(TengigMac, ReceiveAddressEdgeCases) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    // Index out of range: nothing written.
    EXPECT_EQ(mika_set_rar(hw, 128, const_cast<u8*>(kA), 0, 1), MIKA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(mika_clear_rar(hw, 128), MIKA_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(Writes().empty());
    // An address already there gets only its pool bit.
    ASSERT_EQ(mika_set_rar(hw, 5, const_cast<u8*>(kA), 1, 1), 0);
    // Entries 1 to 4 are marked valid so that no gap remains below entry 5. With entries 0 to 5 in
    // use the high-water mark is 6, one past the highest, and the next new address must land in
    // entry 6.
    for (u32 n = 1; n < 5; ++n) {
        SetReg(MIKA_RAH(n), MIKA_RAH_AV | n);
    }
    hw->mac.rar_highwater = 6;
    simhost::ClearTrace(host_);
    // The result is the entry index, not a plain status. Pools 1 and 3 give the mask 0x2 | 0x8 =
    // 0xA, and its write is the only one: the address registers of entry 5 are not touched.
    EXPECT_EQ(mika_insert_mac_addr(hw, const_cast<u8*>(kA), 3), 5);
    EXPECT_EQ(Reg(MIKA_MPSAR_LO(5)), (1u << 1) | (1u << 3));
    EXPECT_EQ(Text(Writes()), "W 0x0A628=0xA\n");
    EXPECT_EQ(hw->mac.rar_highwater, 6u);
    // A new address past the entries in use raises the high-water mark.
    EXPECT_EQ(mika_insert_mac_addr(hw, const_cast<u8*>(kB), 40), 6);
    EXPECT_EQ(hw->mac.rar_highwater, 7u);
    // Pools 32 and up live in the high mask register: pool 40 is bit 40 - 32 = 8. In the address,
    // the last two bytes 0x40 and 0x51 become 0x5140, and the valid bit 0x80000000 completes the
    // high register.
    EXPECT_EQ(Reg(MIKA_MPSAR_HI(6)), 1u << 8);
    EXPECT_EQ(Reg(MIKA_RAL(6)), 0x30201002u);
    EXPECT_EQ(Reg(MIKA_RAH(6)), 0x80005140u);
    // Clearing the last pool of entry 5 clears the entry; of entry 0 not.
    ASSERT_EQ(mika_clear_poolq(hw, 5, 1), 0);
    // The mask goes from 0xA to 0x8 here, so pool 3 still holds the entry. Only when the mask
    // reaches 0 are the address registers cleared too.
    EXPECT_NE(Reg(MIKA_RAH(5)) & MIKA_RAH_AV, 0u);
    ASSERT_EQ(mika_clear_poolq(hw, 5, 3), 0);
    EXPECT_EQ(Reg(MIKA_RAH(5)), 0u);
    EXPECT_EQ(Reg(MIKA_RAL(5)), 0u);
    ASSERT_EQ(mika_set_poolq(hw, 0, 4), 0);
    ASSERT_EQ(mika_clear_poolq(hw, 0, 4), 0);
    EXPECT_NE(Reg(MIKA_RAH(0)) & MIKA_RAH_AV, 0u);
}

TEST_F(TengigMac, InsertionAtEntryZeroAndIntoAFullTable) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    // Entry 0 empty: the address goes there and the default pool stays clear.
    SetReg(MIKA_RAH(0), 0);
    // Pool 0's bit is left over from before. Insertion at entry 0 has to drop it, so that the mask
    // ends as 1 << 2 = 0x4 and not 0x5. The return value 0 is again the entry index.
    SetReg(MIKA_MPSAR_LO(0), 0x1);
    EXPECT_EQ(mika_insert_mac_addr(hw, const_cast<u8*>(kA), 2), 0);
    EXPECT_EQ(Reg(MIKA_MPSAR_LO(0)), 1u << 2);
    EXPECT_EQ(hw->mac.rar_highwater, 1u);
    // Every entry valid and the mark at the end: no room.
    for (u32 n = 1; n < 128; ++n) {
        // The filler values run from 0x80000001 to 0x8000007F and never equal the high register
        // 0x80005140 of the address to be inserted, so the search finds neither a match nor a gap.
        SetReg(MIKA_RAH(n), MIKA_RAH_AV | n);
    }
    hw->mac.rar_highwater = 128;
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_insert_mac_addr(hw, const_cast<u8*>(kB), 2), MIKA_ERR_INVALID_MAC_ADDR);
    EXPECT_EQ(hw->mac.rar_highwater, 128u);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(TengigMac, VlanFilters) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    // VLAN 0 maps to slot 0 without a search, which is why VLAN 100 below gets slot 1 as its first
    // free one. VLAN ids have 12 bits, so 4096 is the first value refused.
    EXPECT_EQ(mika_find_vlvf_slot(hw, 0), 0);
    EXPECT_EQ(mika_set_vfta(hw, 4096, 0, true), MIKA_ERR_PARAM);
    SetReg(MIKA_VT_CTL, MIKA_VT_CTL_VT_ENABLE);
    ASSERT_EQ(mika_set_vfta(hw, 100, 1, true), 0);
    ASSERT_EQ(mika_set_vfta(hw, 100, 33, true), 0);
    // VLAN 100 is 0x64, stored with the valid bit. Slot 1 owns two pool words, VLVFB(2) for pools
    // 0 to 31 and VLVFB(3) for 32 to 63, so pools 1 and 33 both show as bit 1. In the filter table
    // 100 is word 100 >> 5 = 3, bit 100 & 31 = 4.
    EXPECT_EQ(Reg(MIKA_VLVF(1)), 0x80000064u);
    EXPECT_EQ(Reg(MIKA_VLVFB(2)), 1u << 1);
    EXPECT_EQ(Reg(MIKA_VLVFB(3)), 1u << 1);
    EXPECT_EQ(Reg(MIKA_VFTA(3)), 1u << 4);
    // One pool leaves: the VLAN stays for the other.
    ASSERT_EQ(mika_set_vfta(hw, 100, 1, false), 0);
    EXPECT_EQ(Reg(MIKA_VFTA(3)), 1u << 4);
    EXPECT_EQ(Reg(MIKA_VLVF(1)), 0x80000064u);
    ASSERT_EQ(mika_set_vfta(hw, 100, 33, false), 0);
    EXPECT_EQ(Reg(MIKA_VFTA(3)), 0u);
    EXPECT_EQ(Reg(MIKA_VLVF(1)), 0u);
    // Every pool filter entry taken by another VLAN: no space, no filter word.
    for (u32 i = 1; i < 64; ++i) {
        // Slots 1 to 63 take VLANs 201 to 263, none of them 100; slot 5 therefore holds 205.
        SetReg(MIKA_VLVF(i), 0x80000000u | (200 + i));
    }
    simhost::ClearTrace(host_);
    EXPECT_EQ(mika_set_vfta(hw, 100, 1, true), MIKA_ERR_NO_SPACE);
    // The slot must be found before the filter word is written. In the other order a refused VLAN
    // would still have its filter bit set.
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(mika_find_vlvf_slot(hw, 205), 5);
    ASSERT_EQ(mika_clear_vfta(hw), 0);
    EXPECT_EQ(Reg(MIKA_VLVF(63)), 0u);
}

// Iterator the driver calls once per address: it returns the current address and moves the cursor
// on by six bytes, so the list must be tightly packed. The pool is always 0.
u8* NextAddress(mika_hw*, u8** cursor, u32* pool) {
    u8* addr = *cursor;
    *cursor += 6;
    *pool = 0;
    return addr;
}

TEST_F(TengigMac, MulticastHash) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    hw->mac.mc_filter_type = 3;
    u8 list[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
    ASSERT_EQ(mika_update_mc_addr_list(hw, list, 1, NextAddress), 0);
    // Filter type 3 takes the low 12 bits of the last two bytes, read as 0x3412, which gives
    // 0x412. That is word 0x412 >> 5 = 32, bit 0x412 & 31 = 18.
    EXPECT_EQ(Reg(MIKA_MTA(0x412 >> 5)), 1u << (0x412 & 31));
    EXPECT_EQ(Reg(MIKA_MCSTCTRL), 0x3u | MIKA_MCSTCTRL_MFE);
    EXPECT_NE(DebugLog().find("mika_set_mta:  bit-vector = 0x412\n"), std::string::npos);
    ASSERT_EQ(mika_disable_mc(hw), 0);
    // Disabling removes only the enable bit; the filter type 3 stays in the register.
    EXPECT_EQ(Reg(MIKA_MCSTCTRL), 0x3u);
}

TEST_F(TengigMac, FlowControlSetUpRefusals) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    hw->fc.low_water = 0x40;
    hw->fc.high_water = 0x80;
    hw->fc.pause_time = 0x680;
    // The water marks and the pause time are valid here, so the refusal comes from the buffer
    // index 8 alone. The next call has a valid index and fails on the zero pause time. Neither
    // call may even read a register.
    EXPECT_EQ(mika_setup_fc(hw, 8), MIKA_ERR_INVALID_LINK_SETTINGS);
    hw->fc.pause_time = 0;
    EXPECT_EQ(mika_setup_fc(hw, 0), MIKA_ERR_INVALID_LINK_SETTINGS);
    EXPECT_TRUE(Accesses().empty());
    // Backplane, full: both pause bits advertised, negotiation restarted.
    hw->fc.pause_time = 0x680;
    hw->fc.requested_mode = mika_fc_default;
    hw->phy.media_type = mika_media_type_backplane;
    ASSERT_EQ(mika_setup_fc(hw, 0), 0);
    EXPECT_EQ(hw->fc.requested_mode, static_cast<u32>(mika_fc_full));
    EXPECT_EQ(Reg(MIKA_PCS1GANA), 0x180u);
    // 0x30000000 is the pair of pause bits and 0x1000 the restart of the negotiation. PCS1GANA has
    // its own pair, 0x180.
    EXPECT_EQ(Reg(MIKA_AUTOC), 0x30001000u);
}

// `adv` is what this side advertises and `lp` what the link partner does. When both have the
// symmetric bit, the requested mode decides: full stays full, anything else becomes receive pause.
// Without that, transmit or receive pause results only if one side has both bits and the other the
// asymmetric one; otherwise there is no pause.
struct NegotiationCase {
    u32 adv;
    u32 lp;
    u32 requested;
    u32 mode;
};

TEST(TengigFlowControl, PauseResolution) {
    // Symmetric bit 0x1, asymmetric 0x2 on both sides.
    const NegotiationCase cases[] = {
        {0x3, 0x1, mika_fc_full, mika_fc_full},     {0x1, 0x1, mika_fc_rx_pause, mika_fc_rx_pause},
        {0x2, 0x3, mika_fc_full, mika_fc_tx_pause}, {0x3, 0x2, mika_fc_full, mika_fc_rx_pause},
        {0x2, 0x2, mika_fc_full, mika_fc_none},     {0x1, 0x2, mika_fc_full, mika_fc_none},
    };
    for (const NegotiationCase& c : cases) {
        mika_hw hw;
        memset(&hw, 0, sizeof(hw));
        hw.fc.requested_mode = c.requested;
        // The trailing arguments 1, 2, 1, 2 are the masks of the symmetric and asymmetric bits,
        // first for this side and then for the partner, since the two registers may place them
        // differently.
        EXPECT_EQ(mika_negotiate_fc(&hw, c.adv, c.lp, 1, 2, 1, 2), 0);
        EXPECT_EQ(hw.fc.current_mode, c.mode) << c.adv << " " << c.lp;
    }
    mika_hw hw;
    memset(&hw, 0, sizeof(hw));
    EXPECT_EQ(mika_negotiate_fc(&hw, 0, 3, 1, 2, 1, 2), MIKA_ERR_FC_NOT_NEGOTIATED);
}

TEST_F(TengigMac, Leds) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    // Each LED has one byte, LED 0 the lowest. Switching LED 1 on turns 0x04 into 0x0E, and LED 2
    // off turns 0x05 into 0x0F; the other bytes must not change.
    SetReg(MIKA_LEDCTL, 0x06050403);
    ASSERT_EQ(mika_led_on(hw, 1), 0);
    EXPECT_EQ(Reg(MIKA_LEDCTL), 0x06050E03u);
    ASSERT_EQ(mika_led_off(hw, 2), 0);
    EXPECT_EQ(Reg(MIKA_LEDCTL), 0x060F0E03u);
    // The link is down: it is forced up for the blink.
    simhost::ClearTrace(host_);
    const u64 start = ClockUs();
    ASSERT_EQ(mika_blink_led_start(hw, 0), 0);
    EXPECT_GE(ClockUs() - start, 10000u);
    // Blinking clears the mode of LED 0 and sets its blink bit, 0x03 to 0x80. Stopping leaves 0x04
    // rather than the earlier 0x03, so the old mode is not restored. The forced link-up bit is
    // dropped at the stop.
    EXPECT_EQ(Reg(MIKA_LEDCTL), 0x060F0E80u);
    EXPECT_EQ(Reg(MIKA_AUTOC), MIKA_AUTOC_FLU | MIKA_AUTOC_AN_RESTART);
    ASSERT_EQ(mika_blink_led_stop(hw, 0), 0);
    EXPECT_EQ(Reg(MIKA_LEDCTL), 0x060F0E04u);
    EXPECT_EQ(Reg(MIKA_AUTOC), MIKA_AUTOC_AN_RESTART);
    EXPECT_EQ(ModelTrace("ledctl=").size(), 2u);
}

// The cases bracket the end of the wait, 90 steps of 100 ms. A link that comes up at 8.85 s is
// reported; one at 8.95 s, during the last step, is not.
struct LinkCase {
    const char* name;
    u64 upAfterUs;  // virtual time from the call until the link comes up
    bool up;
};

TEST_F(TengigMac, WaitedLinkCheck) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    const LinkCase cases[] = {
        {"up at once", 0, true},
        {"during the 89th wait", 88 * 100000 + 50000, true},
        {"during the 90th wait", 89 * 100000 + 50000, false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const u64 start = ClockUs();
        // The hook answers for the link register only and returns false for other offsets. It
        // captures loop locals by reference, so it has to be removed after the loop, before the
        // link register is set by hand.
        tgtest::module.readHook = [&](u32 offset, u32* value) {
            if (offset != MIKA_LINKS) {
                return false;
            }
            *value = ClockUs() - start >= c.upAfterUs ? (MIKA_LINKS_UP | MIKA_LINKS_SPEED_10G) : 0;
            return true;
        };
        hw->fc.current_mode = mika_fc_full;
        u32 speed = 0;
        // Starts as the opposite of the expected result, so the check passes only if the call
        // really writes it. In the same way the flow control mode starts as full, to show that a
        // link found down resets it to none.
        bool up = !c.up;
        ASSERT_EQ(mika_check_link(hw, &speed, &up, true), 0);
        EXPECT_EQ(up, c.up);
        EXPECT_LE(ClockUs() - start, 90u * 100000u + 100000u);
        if (c.up) {
            EXPECT_EQ(speed, MIKA_LINK_SPEED_10GB_FULL);
        } else {
            EXPECT_EQ(hw->fc.current_mode, static_cast<u32>(mika_fc_none));
        }
    }
    tgtest::module.readHook = nullptr;
    SetReg(MIKA_LINKS, MIKA_LINKS_UP | MIKA_LINKS_SPEED_1G);
    u32 speed = 0;
    bool up = false;
    ASSERT_EQ(mika_check_link(hw, &speed, &up, false), 0);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, MIKA_LINK_SPEED_1GB_FULL);
}

// The statistics registers in the order the clearing reads them.
std::vector<u32> CounterOrder(bool zrm) {
    std::vector<u32> r;
    auto run = [&](u32 first, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            r.push_back(first + 4 * i);
        }
    };
    r.insert(r.end(), {0x04000, 0x04004, 0x04008, 0x04010});
    run(0x03FA0, 8);
    r.insert(r.end(), {0x04034, 0x04038, 0x04040, 0x03F60, 0x03F68});
    if (zrm) {
        r.insert(r.end(), {0x0CF60, 0x0CF68});
    } else {
        r.insert(r.end(), {0x041A4, 0x041A8});
    }
    for (u32 n = 0; n < 8; ++n) {
        r.insert(r.end(), {0x03F00 + 4 * n, 0x03F20 + 4 * n});
        if (zrm) {
            r.insert(r.end(), {0x0CF00 + 4 * n, 0x0CF20 + 4 * n});
        } else {
            r.insert(r.end(), {0x04140 + 4 * n, 0x04160 + 4 * n});
        }
    }
    if (!zrm) {
        run(0x03240, 8);
    }
    run(0x0405C, 10);
    run(0x04088, 4);
    run(0x03FC0, 8);
    run(0x040A4, 6);
    r.insert(r.end(), {0x0CF90, 0x040C0, 0x040C4, 0x040D0, 0x040D4});
    run(0x040D8, 8);
    for (u32 q = 0; q < 16; ++q) {
        r.insert(r.end(), {0x01030 + 0x40 * q, 0x06030 + 0x40 * q});
        if (zrm) {
            r.insert(r.end(), {0x01034 + 0x40 * q, 0x06034 + 0x40 * q});
        } else {
            r.insert(r.end(),
                     {0x01034 + 0x40 * q, 0x01038 + 0x40 * q, 0x08700 + 8 * q, 0x08704 + 8 * q, 0x01430 + 0x40 * q});
        }
    }
    return r;
}

TEST_F(TengigMac, StatisticsClearing) {
    for (u16 device : {u16(0x10FB), u16(0x10C6)}) {
        SCOPED_TRACE(device);
        const bool zrm = device == 0x10C6;
        mika_hw* hw = Port(device);
        ASSERT_NE(hw, nullptr);
        const std::vector<u32> order = CounterOrder(zrm);
        // Counts put in by hand; a register that is no counter keeps its value.
        for (u32 offset : {order.front(), order[order.size() / 2], order.back()}) {
            SetReg(offset, 0x1234);
        }
        // 0x04014 lies between the counters 0x04010 and 0x04034 and is not in the list, so it
        // shows that the clearing does not sweep the whole range.
        SetReg(0x04014, 0x55);
        simhost::ClearTrace(host_);
        ASSERT_EQ(mika_clear_hw_cntrs(hw), 0);
        std::vector<u32> reads;
        // Reads and writes are gathered alike, so a stray write would break the comparison as
        // well. The counters end at 0 because reading clears them.
        for (const Access& a : Accesses()) {
            reads.push_back(a.offset);
        }
        EXPECT_EQ(reads, order);
        for (u32 offset : {order.front(), order[order.size() / 2], order.back()}) {
            EXPECT_EQ(Reg(offset), 0u) << std::hex << offset;
        }
        EXPECT_EQ(Reg(0x04014), 0x55u);
        TearDown();
        SetUp();
    }
}

TEST_F(TengigMac, StartOnTheThirdGeneration) {
    mika_hw* hw = Port(0x1512);
    ASSERT_NE(hw, nullptr);
    // Leftovers in the VLAN tables and in a counter, together with the stopped flag, make each
    // effect of the start visible.
    SetReg(MIKA_VFTA(0), 0x1);
    SetReg(MIKA_VLVF(2), 0x80000005u);
    SetReg(0x04000, 9);
    hw->adapter_stopped = true;
    EXPECT_EQ(mika_start_hw(hw), 0);
    EXPECT_FALSE(hw->adapter_stopped);
    EXPECT_EQ(hw->phy.media_type, static_cast<u32>(mika_media_type_copper));
    EXPECT_EQ(Reg(MIKA_CTRL_EXT) & MIKA_CTRL_EXT_NS_DIS, MIKA_CTRL_EXT_NS_DIS);
    EXPECT_EQ(Reg(MIKA_VFTA(0)), 0u);
    EXPECT_EQ(Reg(MIKA_VLVF(2)), 0u);
    EXPECT_EQ(Reg(0x04000), 0u);
    // The whole set-up: the generation's reset, then the start.
    EXPECT_EQ(mika_init_hw(hw), 0);
    EXPECT_FALSE(hw->adapter_stopped);
}

TEST_F(TengigMac, FlowControlEnable) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    hw->phy.media_type = mika_media_type_fiber;
    hw->fc.requested_mode = mika_fc_full;
    hw->fc.low_water = 0x100;
    hw->fc.high_water = 0x200;
    hw->fc.pause_time = 0x680;
    // Link down: nothing written.
    EXPECT_EQ(mika_fc_enable(hw, 1), MIKA_ERR_FLOW_CONTROL);
    EXPECT_TRUE(Writes().empty());
    // Up at 10 Gb/s on fiber: no negotiation, the requested mode applies.
    SetReg(MIKA_LINKS, MIKA_LINKS_UP | MIKA_LINKS_SPEED_10G);
    // One timer register serves two buffers, and buffer 1 has the upper half. The old 0x1234 there
    // must give way to 0x0680, while the lower half of buffer 0 stays 0.
    SetReg(MIKA_FCTTV(0), 0x12340000u);
    // This return value is no refusal here: the requested mode is applied and the registers are
    // written all the same. Only the case with the link down stops before any write.
    EXPECT_EQ(mika_fc_enable(hw, 1), MIKA_ERR_FC_NOT_NEGOTIATED);
    EXPECT_EQ(hw->fc.current_mode, static_cast<u32>(mika_fc_full));
    EXPECT_FALSE(hw->fc.fc_was_autonegged);
    EXPECT_EQ(Reg(MIKA_MFLCN), MIKA_MFLCN_RFCE | MIKA_MFLCN_DPF);
    EXPECT_EQ(Reg(MIKA_FCCFG), MIKA_FCCFG_TFCE_802_3X);
    EXPECT_EQ(Reg(MIKA_FCRTL(1)), 0x100u);
    // The high mark carries the enable bit 0x80000000 on top of 0x200. The refresh value is half
    // the pause time, 0x680 / 2 = 0x340.
    EXPECT_EQ(Reg(MIKA_FCRTH(1)), 0x80000200u);
    EXPECT_EQ(Reg(MIKA_FCTTV(0)), 0x06800000u);
    EXPECT_EQ(Reg(MIKA_FCRTV), 0x340u);
}

// Like NextAddress, but with pool 7, so that the pool given by the iterator can be recognised in
// the pool mask of the entry.
u8* NextWithPool(mika_hw*, u8** cursor, u32* pool) {
    u8* addr = *cursor;
    *cursor += 6;
    *pool = 7;
    return addr;
}

TEST_F(TengigMac, AddressInitialisationAndUnicastOverflow) {
    mika_hw* hw = Port();
    ASSERT_NE(hw, nullptr);
    SetReg(MIKA_RAL(9), 0x11111111);
    SetReg(MIKA_RAH(9), 0x80001111);
    SetReg(MIKA_MTA(5), 0x20);
    SetReg(MIKA_UTA(3), 0x4);
    // No address of its own yet: entry 0 is kept and becomes the address.
    ASSERT_EQ(mika_init_rx_addrs(hw), 0);
    EXPECT_EQ(Mac(hw->mac.addr), "00:1B:21:3A:4C:50");
    EXPECT_EQ(Reg(MIKA_RAH(9)), 0u);
    EXPECT_EQ(Reg(MIKA_MTA(5)), 0u);
    EXPECT_EQ(Reg(MIKA_UTA(3)), 0u);
    EXPECT_EQ(hw->addr_ctrl.rar_used_count, 1u);
    // Three addresses for two free entries: one overflows into promiscuous mode.
    hw->mac.num_rar_entries = 3;
    u8 list[18] = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 3};
    ASSERT_EQ(mika_update_uc_addr_list(hw, list, 3, NextWithPool), 0);
    EXPECT_EQ(hw->addr_ctrl.rar_used_count, 3u);
    EXPECT_EQ(hw->addr_ctrl.overflow_promisc, 1u);
    EXPECT_EQ(Reg(MIKA_FCTRL) & MIKA_FCTRL_UPE, MIKA_FCTRL_UPE);
    EXPECT_EQ(Reg(MIKA_RAL(2)), 0x00000002u);
    EXPECT_EQ(Reg(MIKA_RAH(2)), 0x80000200u);
    EXPECT_EQ(Reg(MIKA_MPSAR_LO(2)), 1u << 7);
    // An update replaces the earlier list. With one address left, entry 2 is cleared and
    // promiscuous mode ends.
    ASSERT_EQ(mika_update_uc_addr_list(hw, list, 1, NextWithPool), 0);
    EXPECT_EQ(Reg(MIKA_FCTRL) & MIKA_FCTRL_UPE, 0u);
    EXPECT_EQ(Reg(MIKA_RAH(2)), 0u);
}

}  // namespace
