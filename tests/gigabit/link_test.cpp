// Link set-up of the zqj family against the controller model and its PHY:
// copper ports negotiate with the PHY's partner and resolve flow control
// into CTRL, forced speed and duplex, fiber and internal serdes ports
// negotiate through the configuration words; the flow-control registers
// get their values, the PHY information follows the link, and the
// semaphores are left free.
#include "shared/lumo/lumo_copper.h"
#include "shared/lumo/lumo_link.h"
#include "tests/gigabit/zqj_port.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Masks for single fields of CTRL and STATUS. kCtrlForce covers two bits, 11 and 12, so a
// comparison with the whole mask demands that both the speed and the duplex force bit are set, and
// a zero result that both are clear.
constexpr u32 kCtrlFd = 0x00000001u, kCtrlSlu = 0x00000040u, kCtrlSpd100 = 0x00000100u;
constexpr u32 kCtrlForce = 0x00001800u, kCtrlSignal = 0x00080000u;
constexpr u32 kCtrlRfce = 0x08000000u, kCtrlTfce = 0x10000000u, kCtrlPause = kCtrlRfce | kCtrlTfce;
constexpr u32 kStatusFd = 0x1u, kStatusLu = 0x2u, kStatus100 = 0x40u, kStatus1000 = 0x80u;
// Register offsets handed to Peek and Write32. Peek lets a test compare what the link code left in
// a register after the call has returned.
constexpr u32 kFcal = 0x0028, kFcah = 0x002C, kFct = 0x0030, kFcttv = 0x0170, kTxcw = 0x0178;
constexpr u32 kFcrtl = 0x2160, kFcrth = 0x2168, kSctl = 0x0024, kManc = 0x5820;

// Every test follows one path: Port() yields the lumo_hw of a device, Request() fills in the
// wishes, a link function acts on them, and the checks compare hw fields, controller registers and
// PHY registers. Knobs and State() of the models have to be set before the call that is to see
// them. Tests with a table call TearDown() and SetUp() themselves for each case, in that order,
// because gtest runs the pair only once per test; without it registers, log and clock would carry
// over.
class LinkTest : public gbtest::ZqjPortTest {
protected:
    // What the adapter module asks for before a link set-up.
    void Request(lumo_hw* hw, u32 fc, bool wait = true) {
        hw->mac.autoneg = 1;
        // 0x2F is bits 0-3 and 5: 10 and 100 Mb/s in both duplexes plus gigabit full. Bit 4,
        // gigabit half, is left out on purpose, as the driver refuses to advertise it.
        hw->phy.autoneg_advertised = 0x2F;
        // With waiting on, lumo_setup_link() returns only after negotiation, so resolved results
        // can be checked at once. With it off, a later lumo_check_for_link() has to pick the link
        // up.
        hw->phy.autoneg_wait_to_complete = wait ? 1 : 0;
        // lumo_fc_default is a placeholder: set-up replaces it with a concrete mode in this same
        // field.
        hw->fc.requested_mode = fc;
        hw->fc.pause_time = 0x0680;
        hw->fc.high_water = 0x5000;
        hw->fc.low_water = 0x4800;
        hw->fc.send_xon = 1;
    }
    // The pause registers as the generic link set-up leaves them for a mode.
    void ExpectFlowControlRegisters(u32 mode) {
        // These four are expected whatever the mode is, even with pause off; only the two
        // thresholds below depend on it.
        EXPECT_EQ(Controller().Peek(kFcal), 0x00C28001u);
        EXPECT_EQ(Controller().Peek(kFcah), 0x00000100u);
        EXPECT_EQ(Controller().Peek(kFct), 0x00008808u);
        EXPECT_EQ(Controller().Peek(kFcttv), 0x0680u);
        // Pass the resolved mode, not the requested one. A request for lumo_fc_full that resolves
        // to lumo_fc_rx_pause must end with both thresholds at zero, since this side then sends no
        // pause frames.
        const bool sends = (mode & lumo_fc_tx_pause) != 0;
        // The low threshold is low_water with bit 31 added: 0x4800 becomes 0x80004800. The high
        // one is high_water unchanged.
        EXPECT_EQ(Controller().Peek(kFcrtl), sends ? 0x80004800u : 0u);
        EXPECT_EQ(Controller().Peek(kFcrth), sends ? 0x5000u : 0u);
    }
    u32 Ctrl() { return Controller().Peek(LUMO_CTRL); }
    u32 Status() { return Controller().Read32(LUMO_STATUS); }
};

// Every case asks for lumo_fc_default, so the mode comes from NVM word 0x0F where the type uses it
// and is full elsewhere. The same word 0x0F0F therefore gives none on 0x105E but full on 0x108B.
TEST_F(LinkTest, CopperPortsOfEveryTypeNegotiateAGigabitLink) {
    const struct {
        u16 deviceId;
        u16 word0f;    // flow control from the NVM (types 13-14 only)
        u32 mode;      // resolved
        // One register per PHY kind is enough to show that its own set-up ran and that the later
        // negotiation did not undo it.
        u32 modelReg;  // a register the PHY model's programming leaves set, and its value
        u16 modelValue;
    } cases[] = {
        {0x105E, 0x3F0F, lumo_fc_full, 18, 0x1000},  // Ptg: automatic crossover
        {0x105E, 0x0F0F, lumo_fc_none, 18, 0x1000}, {0x107D, 0x2F0F, lumo_fc_tx_pause, 18, 0x1000},
        {0x108B, 0x0F0F, lumo_fc_full, 20, 0x0870},  // m88 revision 2: clock and downshift
        {0x10D3, 0x0F0F, lumo_fc_full, 29, 0x0003},  // pqa B1: its amplitude fix
        {0x150C, 0x0F0F, lumo_fc_full, 29, 0x0003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " word 0x0F " << c.word0f);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId, nullptr, {}, c.word0f);
        Request(hw, lumo_fc_default);
        const u64 start = ClockUs();
        EXPECT_EQ(lumo_setup_link(hw), 0);
        // Measured on the fixture's clock: a negotiation lasts a second there, so a shorter time
        // would mean that set-up returned without waiting.
        EXPECT_GE(ClockUs() - start, 1000000u) << "waited for the negotiation";
        EXPECT_TRUE(Logged("lumo_setup_copper_link_generic: Valid link established!!!\n")) << DebugLog();
        EXPECT_EQ(hw->fc.current_mode, c.mode);
        EXPECT_EQ(Status() & (kStatusLu | kStatusFd | kStatus1000), kStatusLu | kStatusFd | kStatus1000);
        // The link is up by negotiation, not by force: bit 6 is set while both force bits stay
        // clear.
        EXPECT_EQ(Ctrl() & (kCtrlSlu | kCtrlForce), kCtrlSlu);
        // No case here resolves to lumo_fc_rx_pause, so this chain has no branch for it and would
        // expect 0.
        const u32 pause = c.mode == lumo_fc_full ? kCtrlPause : c.mode == lumo_fc_tx_pause ? kCtrlTfce : 0;
        EXPECT_EQ(Ctrl() & kCtrlPause, pause);
        ExpectFlowControlRegisters(c.mode);
        // The advertisement: 10/100 from the mask, gigabit full only, pause as asked.
        const u16 advPause = c.mode == lumo_fc_full ? 0x0C00 : c.mode == lumo_fc_tx_pause ? 0x0800 : 0;
        // 0x01E1 holds the four 10/100 abilities in bits 5-8 and the selector in bit 0; pause adds
        // bits 10 and 11. Full gives 0x0DE1, transmit only 0x09E1, none 0x01E1.
        EXPECT_EQ(Phy().regs[LUMO_PHY_AUTONEG_ADV], 0x01E1 | advPause);
        // Bit 9 offers gigabit full duplex and bit 8 half; the expected 0x0200 follows from 0x2F
        // lacking bit 4.
        EXPECT_EQ(Phy().regs[LUMO_PHY_1000T_CTRL] & 0x0300, 0x0200);
        EXPECT_EQ(Phy().regs[c.modelReg], c.modelValue);
        ExpectSemaphoresFree();
    }
}

// Pause is settled from bits 10 (symmetric) and 11 (asymmetric) of both words. A full request
// sends both; against 0x09E1, which has only bit 11, the result is receive only. A transmit
// request sends only bit 11: against 0x0DE1, with both bits, it resolves to transmit, against
// 0x05E1, with only bit 10, to none. A receive-only request has no encoding of its own and is
// advertised like full, so a symmetric partner must still end in lumo_fc_rx_pause.
TEST_F(LinkTest, FlowControlResolvedFromBothAdvertisements) {
    const struct {
        u32 requested;
        // When false, the model's built-in partner answers and the two partner words are ignored;
        // the first case reaches gigabit with pause both ways although both are 0.
        bool customPartner;
        u16 partner;  // register 5 of the partner
        // Zero offers no gigabit, so the speed falls to the best common entry of register 5:
        // 0x0DE1 gives 100 full, 0x0CA1 has only the half-duplex bits 7 and 5 and gives 100 half,
        // 0x0C21 only bit 5 and gives 10 half.
        u16 partner1000t;
        u32 mode;
        u32 speed;
        bool full;
    } cases[] = {
        {lumo_fc_full, false, 0, 0, lumo_fc_full, 1000, true},
        {lumo_fc_full, true, 0x09E1, 0x0C00, lumo_fc_rx_pause, 1000, true},  // partner: asymmetric only
        {lumo_fc_rx_pause, true, 0x05E1, 0x0C00, lumo_fc_rx_pause, 1000, true},
        {lumo_fc_tx_pause, true, 0x0DE1, 0x0C00, lumo_fc_tx_pause, 1000, true},
        {lumo_fc_tx_pause, true, 0x05E1, 0x0C00, lumo_fc_none, 1000, true},
        {lumo_fc_none, true, 0x0DE1, 0x0C00, lumo_fc_none, 1000, true},
        {lumo_fc_full, true, 0x0DE1, 0x0000, lumo_fc_full, 100, true},
        // Half duplex ends with pause off, whatever both offer.
        {lumo_fc_full, true, 0x0CA1, 0x0000, lumo_fc_none, 100, false},
        {lumo_fc_full, true, 0x0C21, 0x0000, lumo_fc_none, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "requested " << c.requested << " partner " << std::hex << c.partner);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(0x105E);
        // Set after Port() and before set-up, which negotiates with this partner before it
        // returns.
        Phy().knobs.customPartner = c.customPartner ? 1 : 0;
        Phy().knobs.partnerAbility = c.partner;
        Phy().knobs.partner1000t = c.partner1000t;
        Request(hw, c.requested);
        EXPECT_EQ(lumo_setup_link(hw), 0);
        EXPECT_EQ(hw->fc.current_mode, c.mode);
        const u32 pause = c.mode == lumo_fc_full       ? kCtrlPause
                          : c.mode == lumo_fc_rx_pause ? kCtrlRfce
                          : c.mode == lumo_fc_tx_pause ? kCtrlTfce
                                                       : 0;
        EXPECT_EQ(Ctrl() & kCtrlPause, pause);
        // 10 Mb/s has no bit of its own: it shows as both speed bits clear, which is why the mask
        // below includes both.
        const u32 speedBits = c.speed == 1000 ? kStatus1000 : c.speed == 100 ? kStatus100 : 0;
        EXPECT_EQ(Status() & (kStatusLu | kStatusFd | kStatus100 | kStatus1000),
                  kStatusLu | (c.full ? kStatusFd : 0) | speedBits);
        u16 speed = 0;
        u16 duplex = 0;
        // The driver's own report must agree with the STATUS bits just checked.
        EXPECT_EQ(lumo_get_speed_and_duplex(hw, &speed, &duplex), 0);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(duplex, c.full ? LUMO_FULL_DUPLEX : LUMO_HALF_DUPLEX);
        ExpectFlowControlRegisters(c.mode);
        ExpectSemaphoresFree();
    }
}

// Follows get_link_status through a set-up that does not wait: it stays 1 while the link is still
// to be found, drops to 0 once a check finds it and has resolved pause, and stays 1 when there is
// no cable.
TEST_F(LinkTest, ALinkStillNegotiatingIsFoundByTheLinkCheck) {
    lumo_hw* hw = Port(0x105E, nullptr, {}, 0x3F0F);
    Request(hw, lumo_fc_default, false);
    // Returning without a link is no error: the result is 0, and only the flag and the log tell
    // the difference.
    EXPECT_EQ(lumo_setup_link(hw), 0);
    EXPECT_TRUE(Logged("lumo_setup_copper_link_generic: Unable to establish link!!!\n"));
    EXPECT_EQ(hw->mac.get_link_status, 1);
    EXPECT_EQ(Ctrl() & kCtrlPause, 0u) << "nothing resolved yet";
    // Too early: still nothing.
    EXPECT_EQ(lumo_check_for_link(hw), 0);
    EXPECT_EQ(hw->mac.get_link_status, 1);
    EXPECT_EQ(Status() & kStatusLu, 0u);
    // Gives negotiation the second it needs; the check just before came too early and had to leave
    // the flag raised.
    lumo_msec_delay(1000);
    EXPECT_EQ(lumo_check_for_link(hw), 0);
    EXPECT_EQ(hw->mac.get_link_status, 0);
    EXPECT_EQ(hw->fc.current_mode, static_cast<u32>(lumo_fc_full));
    EXPECT_EQ(Ctrl() & kCtrlPause, kCtrlPause);
    EXPECT_EQ(Status() & kStatusLu, kStatusLu);
    // No cable: negotiation never completes, the check keeps looking.
    Phy().knobs.noPartner = 1;
    // The first set-up has already turned the default request into the NVM's mode; naming the mode
    // keeps the second run independent of that. The other wishes, including not waiting, still
    // hold.
    hw->fc.requested_mode = lumo_fc_full;
    EXPECT_EQ(lumo_setup_link(hw), 0);
    // Twice the time that was enough with a partner, so a link still down is due to the cable and
    // not to the delay.
    lumo_msec_delay(2000);
    EXPECT_EQ(lumo_check_for_link(hw), 0);
    EXPECT_EQ(hw->mac.get_link_status, 1);
    EXPECT_EQ(Status() & kStatusLu, 0u);
    ExpectSemaphoresFree();
}

TEST_F(LinkTest, ForcedSpeedAndDuplex) {
    const struct {
        u16 deviceId;
        u8 forced;  // 1 10 half, 2 10 full, 4 100 half, 8 100 full
        // Speed and duplex bits expected in CTRL beside the two force bits; 10 half leaves them
        // all clear.
        u32 ctrlBits;
        u16 controlBits;  // PHY register 0: 8 full duplex, 13 100 Mb/s
        u32 speed;
    } cases[] = {
        {0x105E, 8, kCtrlFd | kCtrlSpd100, 0x2100, 100},
        {0x105E, 4, kCtrlSpd100, 0x2000, 100},
        {0x105E, 2, kCtrlFd, 0x0100, 10},
        {0x105E, 1, 0, 0x0000, 10},
        {0x108B, 8, kCtrlFd | kCtrlSpd100, 0x2100, 100},
        {0x10D3, 1, 0, 0x0000, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " forced " << int(c.forced));
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        Request(hw, lumo_fc_full);
        // Must follow Request(), which turns negotiation on.
        hw->mac.autoneg = 0;
        hw->mac.forced_speed_duplex = c.forced;
        EXPECT_EQ(lumo_setup_link(hw), 0);
        EXPECT_TRUE(Logged("lumo_setup_copper_link_generic: Forcing Speed and Duplex\n"));
        // 0x320 takes in the whole speed field, bits 8 and 9, along with bit 5, so a stray speed
        // bit fails the case. 100 full expects 0x1800 + 0x100 + 0x1 = 0x1901. The pause bits are
        // in the mask and must be clear although full flow control was requested.
        EXPECT_EQ(Ctrl() & (kCtrlForce | kCtrlFd | 0x320u | kCtrlPause), kCtrlForce | c.ctrlBits);
        // 0x3140 selects bits 13, 12, 8 and 6. No expected value contains bit 12, negotiation
        // enable, or bit 6, the gigabit speed bit.
        EXPECT_EQ(Phy().regs[LUMO_PHY_CONTROL] & 0x3140, c.controlBits) << "negotiation off";
        EXPECT_EQ(hw->fc.current_mode, static_cast<u32>(lumo_fc_none));
        const bool full = (c.ctrlBits & kCtrlFd) != 0;
        EXPECT_EQ(Status() & (kStatusLu | kStatusFd | kStatus100 | kStatus1000),
                  kStatusLu | (full ? kStatusFd : 0) | (c.speed == 100 ? kStatus100 : 0));
        // A forced link has nothing to resolve.
        hw->mac.get_link_status = 1;
        EXPECT_EQ(lumo_check_for_link(hw), LUMO_ERR_CONFIG);
        ExpectSemaphoresFree();
    }
}

// The transmit word carries bit 31 while negotiation is on, bit 5 for full duplex and bits 7 and 8
// for pause: 0x20 for none, 0x120 for transmit only, 0x1A0 for full. Receive only is sent as 0x1A0
// too, having no word of its own. Only the forced case ends without bit 31.
TEST_F(LinkTest, FiberAndSerdesPortsNegotiateThroughConfigurationWords) {
    const struct {
        u16 deviceId;
        u32 requested;
        u16 word0f;
        bool signal;  // fiber: optical signal on software pin 1
        bool linkUp;
        u32 txcw;  // the transmit configuration word left in place
        // The mode equals the request after defaults are filled in, also in the cases without a
        // link.
        u32 mode;
        const char* message;
        // Set-up itself writes no pause bits to CTRL on these ports; they appear only when the
        // link is forced, since no partner word can settle them then.
        u32 ctrlPause;
    } cases[] = {
        {0x1060, lumo_fc_full, 0x0F0F, false, true, 0x800001A0, lumo_fc_full,
         "lumo_poll_fiber_serdes_link_generic: Valid Link Found\n", 0},
        {0x1060, lumo_fc_default, 0x2F0F, false, true, 0x80000120, lumo_fc_tx_pause,
         "lumo_poll_fiber_serdes_link_generic: Valid Link Found\n", 0},
        {0x1060, lumo_fc_none, 0x0F0F, false, true, 0x80000020, lumo_fc_none,
         "lumo_poll_fiber_serdes_link_generic: Valid Link Found\n", 0},
        // The serdes state machine takes over when negotiation gives nothing.
        {0x1060, lumo_fc_full, 0x0F0F, false, false, 0x800001A0, lumo_fc_full,
         "lumo_check_for_serdes_link_zqj: ANYSTATE  -> DOWN\n", 0},
        {0x105F, lumo_fc_full, 0x0F0F, false, false, 0x800001A0, lumo_fc_full,
         "lumo_setup_fiber_serdes_link_generic: No signal detected\n", 0},
        {0x105F, lumo_fc_rx_pause, 0x0F0F, true, true, 0x800001A0, lumo_fc_rx_pause,
         "lumo_poll_fiber_serdes_link_generic: Valid Link Found\n", 0},
        // Light but no partner words: the fiber check forces the link up.
        {0x105F, lumo_fc_full, 0x0F0F, true, false, 0x000001A0, lumo_fc_full,
         "lumo_check_for_fiber_link_generic: NOT RXing /C/, disable AutoNeg and force link.\n", kCtrlPause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.message);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId, nullptr, {}, c.word0f);
        EXPECT_EQ(hw->phy.type, static_cast<u32>(lumo_phy_none));
        Request(hw, c.requested);
        // Set before set-up, which polls for the link itself.
        Controller().State().linkUp = c.linkUp ? 1 : 0;
        if (c.signal) {
            Controller().Write32(LUMO_CTRL, kCtrlSignal);
        }
        EXPECT_EQ(lumo_setup_link(hw), 0);
        EXPECT_TRUE(Logged(c.message)) << DebugLog();
        EXPECT_EQ(Controller().Peek(kSctl), 0x400u) << "serdes control of zqj parts";
        EXPECT_EQ(Controller().Peek(kTxcw), c.txcw);
        EXPECT_EQ(hw->fc.current_mode, c.mode);
        // Clear even in the case that fell back to forcing: set-up resets the mark once the
        // fallback is done.
        EXPECT_EQ(hw->mac.autoneg_failed, 0);
        EXPECT_EQ(Ctrl() & kCtrlPause, c.ctrlPause);
        ExpectFlowControlRegisters(c.mode);
        u16 speed = 0;
        u16 duplex = 0;
        // Fiber and serdes ports report 1000 full without looking at the link, so this holds for
        // the cases with no link as well.
        EXPECT_EQ(lumo_get_speed_and_duplex(hw, &speed, &duplex), 0);
        EXPECT_EQ(speed, 1000);
        EXPECT_EQ(duplex, LUMO_FULL_DUPLEX);
        ExpectSemaphoresFree();
    }
}

// Bits 12 and 13 of word 0x0F decide: both clear (0x0F0F) is none, bit 13 alone (0x2F0F) is
// transmit only, and any word with bit 12 set (0x1F0F, 0x3F0F) is full. A failed read returns
// LUMO_ERR_NVM with the request left at full and no transmit word written.
TEST_F(LinkTest, DefaultFlowControlComesFromTheNvm) {
    const struct {
        u16 word0f;
        bool readFails;
        s32 result;
        u32 requested;  // what the request becomes
        u32 txcw;       // 0: set-up stopped before the transmit word
    } cases[] = {
        {0x3F0F, false, 0, lumo_fc_full, 0x800001A0},     {0x1F0F, false, 0, lumo_fc_full, 0x800001A0},
        {0x2F0F, false, 0, lumo_fc_tx_pause, 0x80000120}, {0x0F0F, false, 0, lumo_fc_none, 0x80000020},
        {0x2F0F, true, LUMO_ERR_NVM, lumo_fc_full, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word0f << " fails " << c.readFails);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(0x1060, nullptr, {}, c.word0f);
        Request(hw, lumo_fc_default);
        Controller().State().linkUp = 1;
        // Armed only after Port(), so the fault meets the link set-up and not the preparation of
        // the port.
        Controller().Faults().eerdNeverCompletes = c.readFails ? 1 : 0;
        EXPECT_EQ(lumo_setup_link(hw), c.result);
        EXPECT_EQ(hw->fc.requested_mode, c.requested);
        EXPECT_EQ(Controller().Peek(kTxcw), c.txcw);
        ExpectSemaphoresFree();
    }
}

// The start of negotiation first cuts the wish down to the mask. 0x10 under mask 0x2F leaves
// nothing, and nothing means everything the mask allows: 0x2F. 0x0A is 10 full and 100 full, which
// become bits 6 and 8 of register 4, 0x0140. In the first case gigabit half is all that is asked
// for; it is denied, so no speed is advertised at all.
TEST_F(LinkTest, AdvertisementClippedToWhatThePhyMayOffer) {
    const struct {
        u16 mask;
        u16 advertised;
        bool throughRestart;  // the whole auto-negotiation start, or the advertisement alone
        u16 reg4Speeds;       // register 4 bits 5-8
        u16 reg9Speeds;       // register 9 bits 8-9
        u16 advertisedAfter;
        bool denied;  // the gigabit half duplex message
    } cases[] = {
        {0x3F, 0x10, false, 0x0000, 0x0000, 0x10, true}, {0x2F, 0x10, true, 0x01E0, 0x0200, 0x2F, false},
        {0x2F, 0x00, true, 0x01E0, 0x0200, 0x2F, false}, {0x2F, 0x0A, true, 0x0140, 0x0000, 0x0A, false},
        {0x0F, 0x2F, true, 0x01E0, 0x0300, 0x0F, false},  // no gigabit in the mask: register 9 untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " " << c.advertised);
        TearDown();
        SetUp();
        lumo_hw* hw = Port(0x105E);
        hw->phy.autoneg_mask = c.mask;
        hw->phy.autoneg_advertised = c.advertised;
        // These calls sit below lumo_setup_link(), which would otherwise derive the current mode
        // from the request.
        hw->fc.current_mode = lumo_fc_full;
        EXPECT_EQ(c.throughRestart ? lumo_copper_link_autoneg(hw) : lumo_phy_setup_autoneg(hw), 0);
        EXPECT_EQ(hw->phy.autoneg_advertised, c.advertisedAfter);
        EXPECT_EQ(Phy().regs[LUMO_PHY_AUTONEG_ADV], 0x0C01 | c.reg4Speeds) << "pause both ways";
        EXPECT_EQ(Phy().regs[LUMO_PHY_1000T_CTRL] & 0x0300, c.reg9Speeds);
        EXPECT_EQ(Logged("lumo_phy_setup_autoneg: Advertise 1000mb Half duplex request denied!\n"), c.denied);
        if (c.throughRestart) {
            EXPECT_EQ(hw->mac.get_link_status, 1);
        }
        ExpectSemaphoresFree();
    }
    // An unknown flow-control mode writes nothing.
    lumo_hw* hw = Hw();
    // The last case left the mask at 0x0F, under which register 9 is not touched; with gigabit
    // back in it, both registers are read and the count of two below holds.
    hw->phy.autoneg_mask = 0x2F;
    hw->fc.current_mode = 7;
    const u32 commands = Phy().mdicCommands;
    EXPECT_EQ(lumo_phy_setup_autoneg(hw), LUMO_ERR_CONFIG);
    EXPECT_TRUE(Logged("lumo_phy_setup_autoneg: Flow control param set incorrectly\n"));
    EXPECT_EQ(Phy().mdicCommands, commands + 2) << "registers 4 and 9 read, none written";
    ExpectSemaphoresFree();
}

// The steps for one device build on each other, so their order matters. The first look without /C/
// sets autoneg_failed, the second finds it set and forces the link: bit 6 of CTRL goes on and bit
// 31 of the transmit word goes off, 0x800001A0 to 0x000001A0. When /C/ returns, both are reversed,
// while autoneg_failed stays set.
TEST_F(LinkTest, FiberAndSerdesChecksForceAndReleaseTheLink) {
    constexpr u32 kSynch = 0x40000000u, kC = 0x20000000u, kIv = 0x08000000u;
    const struct {
        u16 deviceId;
        bool signal;
        bool linkUp;
        u32 rxcw;
        bool autonegFailed;  // afterwards
        bool forced;         // CTRL bit 6 afterwards
        u32 txcw;
        int hasLink;  // -1: not looked at
        const char* message;
    } steps[] = {
        // Fiber: the first look without link and /C/ only notes it, the second forces.
        {0x105F, true, false, 0, true, false, 0x800001A0, -1, nullptr},
        {0x105F, true, false, 0, true, true, 0x000001A0, -1,
         "lumo_check_for_fiber_link_generic: NOT RXing /C/, disable AutoNeg and force link.\n"},
        {0x105F, true, true, kSynch | kC, true, false, 0x800001A0, 1,
         "lumo_check_for_fiber_link_generic: RXing /C/, enable AutoNeg and stop forcing link.\n"},
        // Serdes, the generic check: forced after the second look, then
        // judged by the receiver's synchronisation until /C/ comes back.
        {0x1060, false, false, kSynch, true, false, 0x800001A0, -1, nullptr},
        {0x1060, false, false, kSynch, true, true, 0x000001A0, -1,
         "lumo_check_for_serdes_link_generic: NOT RXing /C/, disable AutoNeg and force link.\n"},
        {0x1060, false, true, kSynch, true, true, 0x000001A0, 1,
         "lumo_check_for_serdes_link_generic: SERDES: Link up - forced.\n"},
        {0x1060, false, true, 0, true, true, 0x000001A0, 0,
         "lumo_check_for_serdes_link_generic: SERDES: Link down - force failed.\n"},
        {0x1060, false, true, kSynch | kC, true, false, 0x800001A0, 1,
         "lumo_check_for_serdes_link_generic: SERDES: Link up - autoneg completed sucessfully.\n"},
        {0x1060, false, true, kSynch | kC | kIv, true, false, 0x800001A0, 0,
         "lumo_check_for_serdes_link_generic: SERDES: Link down - invalidcodewords detected in autoneg.\n"},
        {0x1060, false, false, kSynch | kC, true, false, 0x800001A0, 0,
         "lumo_check_for_serdes_link_generic: SERDES: Link down - autoneg failed\n"},
    };
    u16 device = 0;
    lumo_hw* hw = nullptr;
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE(i);
        // A fresh port only when the device changes, so steps for the same device must stay
        // together in the table; the old hw pointer is replaced along with the fixture.
        if (s.deviceId != device) {
            TearDown();
            SetUp();
            device = s.deviceId;
            hw = Port(device);
            Request(hw, lumo_fc_full);
            hw->fc.current_mode = lumo_fc_full;
            // Puts 0x800001A0 into the transmit word, the starting point for the first step, since
            // lumo_setup_link() is not run here. ASSERT stops the test because every later step
            // relies on it.
            ASSERT_EQ(lumo_commit_fc_settings_generic(hw), 0);
        }
        if (s.signal) {
            // ORed into the present value: writing the signal bit alone would clear bit 6, which
            // the releasing step has to find set from the step before.
            Controller().Write32(LUMO_CTRL, Controller().Peek(LUMO_CTRL) | kCtrlSignal);
        }
        Controller().State().linkUp = s.linkUp ? 1 : 0;
        Controller().State().rxcw = s.rxcw;
        // Neither 0 nor 1, so an expected value of either can only come from the check having
        // written it.
        hw->mac.serdes_has_link = 0xEE;
        // Only text logged from here on counts, so a message from an earlier step cannot satisfy
        // this one.
        const size_t before = DebugLog().size();
        EXPECT_EQ(device == 0x105F ? lumo_check_for_fiber_link_generic(hw) : lumo_check_for_serdes_link_generic(hw), 0);
        EXPECT_EQ(hw->mac.autoneg_failed != 0, s.autonegFailed);
        EXPECT_EQ((Ctrl() & kCtrlSlu) != 0, s.forced);
        EXPECT_EQ(Controller().Peek(kTxcw), s.txcw);
        if (s.hasLink >= 0) {
            EXPECT_EQ(hw->mac.serdes_has_link, s.hasLink);
        }
        if (s.message != nullptr) {
            EXPECT_NE(DebugLog().substr(before).find(s.message), std::string::npos) << DebugLog().substr(before);
        }
    }
}

// With this bit set in the management register, set-up reports success without touching anything:
// the flow-control type register stays 0 instead of 0x8808, bit 6 of CTRL stays clear and not one
// PHY command is issued.
TEST_F(LinkTest, FirmwareBlockingPhyResetsOwnsTheLink) {
    lumo_hw* hw = Port(0x105E);
    Controller().Write32(kManc, 0x00040000u);
    Request(hw, lumo_fc_full);
    EXPECT_EQ(lumo_setup_link(hw), 0);
    EXPECT_EQ(Controller().Peek(kFct), 0u) << "nothing programmed";
    EXPECT_EQ(Ctrl() & kCtrlSlu, 0u);
    EXPECT_EQ(Phy().mdicCommands, 0u);
    ExpectSemaphoresFree();
}

TEST_F(LinkTest, PhyInformationFollowsTheLink) {
    const struct {
        u16 deviceId;
        u8 cableIndex;    // m88 cable class
        bool partner100;  // the partner offers no gigabit
        bool noPartner;
        s32 result;
        // The length is the middle of its range: 10 to 40 gives 25, 80 to 110 gives 95, 0 to 50
        // gives 25. Below gigabit it cannot be measured, and 255 stands for unknown, for the
        // length as for the receivers.
        u16 cable, minCable, maxCable;
        u32 rx;  // local and remote receiver status
    } cases[] = {
        {0x105E, 0, false, false, 0, 25, 10, 40, 1},  // the four pair gains: entries 10, 21, 30, 41
        {0x105E, 0, true, false, 0, 255, 0, 0, 255},
        {0x108B, 2, false, false, 0, 95, 80, 110, 1},
        {0x10D3, 0, false, false, 0, 25, 0, 50, 1},
        {0x108B, 6, false, false, LUMO_ERR_PHY, 0, 0, 0, 0},
        {0x105E, 0, false, true, LUMO_ERR_CONFIG, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " class " << int(c.cableIndex));
        TearDown();
        SetUp();
        lumo_hw* hw = Port(c.deviceId);
        Phy().knobs.cableIndex = c.cableIndex;
        Phy().knobs.noPartner = c.noPartner ? 1 : 0;
        if (c.partner100) {
            // The custom partner brings only the register 5 abilities set here, so the link comes
            // up at 100 Mb/s.
            Phy().knobs.customPartner = 1;
            Phy().knobs.partnerAbility = 0x0DE1;
        }
        Request(hw, lumo_fc_full);
        // Succeeds even with no partner; it is the information call after it that reports the
        // absent link.
        EXPECT_EQ(lumo_setup_link(hw), 0);
        EXPECT_EQ(lumo_get_phy_info(hw), c.result);
        if (c.result == 0) {
            EXPECT_EQ(hw->phy.cable_length, c.cable);
            // A receiver status of 1 marks the gigabit cases, the only ones with a measured range
            // to compare.
            if (c.rx == 1) {
                EXPECT_EQ(hw->phy.min_cable_length, c.minCable);
                EXPECT_EQ(hw->phy.max_cable_length, c.maxCable);
            }
            EXPECT_EQ(hw->phy.local_rx, c.rx);
            EXPECT_EQ(hw->phy.remote_rx, c.rx);
            EXPECT_EQ(hw->phy.cable_polarity, 0u);
            EXPECT_EQ(hw->phy.is_mdix, 0);
        } else if (c.result == LUMO_ERR_CONFIG) {
            EXPECT_TRUE(Logged("lumo_get_phy_info_ptg: Phy info is only valid if link is up\n"));
        } else {
            // The port is new in each case, so 0 shows that a cable class outside the table stored
            // no length.
            EXPECT_EQ(hw->phy.cable_length, 0) << "left as it was";
        }
        ExpectSemaphoresFree();
    }
}

}  // namespace
