// Module 3's link through the core's public calls on the 10-gigabit
// presets: the loopback modes of each generation as the family
// diagnostics use them (a link reset with the mode, then the link state
// must report exactly that mode), the PHY loop sequences of the third
// generation, the link reset's speed check, the line loopback, and an
// adapter reset leaving any loop.
#include "tests/tengig/module3_port.h"

namespace {

using Module3Link = tgtest::Module3Port;
using tgtest::PortEdit;

constexpr u32 kHlreg0 = 0x04240;
constexpr u32 kAutoc = 0x042A0;
constexpr u32 kLineLoop = 0x042B8;
constexpr u32 kMacc = 0x04330;
constexpr u32 kLmsMask = 0xE000;

std::vector<std::string> Sequence(std::initializer_list<std::array<u16, 3>> writes) {
    std::vector<std::string> out;
    for (const auto& w : writes) {
        char text[32];
        snprintf(text, sizeof(text), "%u.0x%04X=0x%04X", w[0], w[1], w[2]);
        out.push_back(text);
    }
    return out;
}

// Every mode the diagnostics ask for, per generation: the link reset's
// result, the mode the link state then reports, the bits that hold the
// loop, and a reset with mode 0 that leaves it again.
TEST_F(Module3Link, LoopbackModesPerGeneration) {
    const OXA_STATUS notImplemented = OXA_STATUS_NOT_IMPLEMENTED();
    struct Case {
        const char* what;
        const char* preset;
        PortEdit edit;
        u32 mode;
        OXA_STATUS result;
        u32 reported;
        std::function<bool(Module3Link*, OXA_ADAPTER_HANDLE)> looped;  // the loop's bits are set
    };
    PortEdit copper;
    copper.copper151C = true;
    PortEdit zrpTypeB;
    zrpTypeB.phyId = 0x03A1B440;
    const Case cases[] = {
        {"zrm MAC",
         "zrm",
         {},
         1,
         0,
         1,
         [](Module3Link* t, OXA_ADAPTER_HANDLE h) {
             return (t->Reg(kHlreg0) & 0x8000u) && (t->Reg(kAutoc) & (kLmsMask | 0x1u)) == 0x2001u &&
                    (Analog(h, 0, 0x24) & 0x10u) && (Analog(h, 0, 0x0B) & 0xF0u) == 0xF0u &&
                    (Analog(h, 0, 0x0C) & 0xF0u) == 0xF0u && (Analog(h, 0, 0x0D) & 0xF0u) == 0xF0u;
         }},
        {"zrn MAC",
         "zrn",
         {},
         1,
         0,
         1,
         [](Module3Link* t, OXA_ADAPTER_HANDLE) {
             return (t->Reg(kHlreg0) & 0x8000u) && (t->Reg(kAutoc) & (kLmsMask | 0x1u)) == 0x2001u;
         }},
        {"zrp MAC",
         "zrp",
         {},
         1,
         0,
         1,
         [](Module3Link* t, OXA_ADAPTER_HANDLE) { return (t->Reg(kHlreg0) & 0x8000u) && (t->Reg(kMacc) & 0x1u); }},
        {"zrn copper PHY", "zrn", copper, 2, 0, 2,
         [](Module3Link*, OXA_ADAPTER_HANDLE h) { return (Phy(h, 3, 0) & 0x4000u) != 0; }},
        {"zrp PHY", "zrp", zrpTypeB, 2, 0, 2,
         [](Module3Link* t, OXA_ADAPTER_HANDLE h) {
             return t->Reg(kMacc) == 0x3D01u && (Phy(h, 3, 0xD801) & 0x4000u);
         }},
        {"zrm transceiver",
         "zrm",
         {},
         3,
         0,
         3,
         [](Module3Link*, OXA_ADAPTER_HANDLE h) {
             return (Analog(h, 0, 0x24) & 0x1u) && (Analog(h, 0, 0x07) & 0x10u);
         }},
        {"zrn transceiver",
         "zrn",
         {},
         3,
         0,
         3,
         [](Module3Link* t, OXA_ADAPTER_HANDLE h) {
             return (Analog(h, 4, 0x86) & 0x2u) && (Analog(h, 4, 0x00) & 0x1u) &&
                    (t->Reg(kAutoc) & (kLmsMask | 0x1000u)) == 0x7000u;
         }},
        {"zrn external over the fiber", "zrn", {}, 4, 0, 4, nullptr},
        // Loops a generation leaves to nothing, and those it refuses.
        {"zrn fiber PHY: nothing", "zrn", {}, 2, 0, 0, nullptr},
        {"zrp transceiver", "zrp", {}, 3, notImplemented, 0, nullptr},
        {"zrn copper external", "zrn", copper, 4, notImplemented, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OXA_ADAPTER_HANDLE handle = Start(c.preset, c.edit);
        ASSERT_NE(handle, nullptr);
        const u32 origLms = OXA_MIKA_HW(handle)->mac.orig_autoc & kLmsMask;
        const u64 before = simhost::ClockNs();
        OXA_LINK_STATE state = {};
        EXPECT_EQ(ResetLink(handle, c.mode, &state), c.result);
        EXPECT_EQ(state.LoopbackMode, c.reported);
        EXPECT_EQ(State(handle).LoopbackMode, c.reported);
        if (c.reported != 0) {
            EXPECT_EQ(state.LinkEstablished, 1u);
            EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
        }
        if (c.looped) {
            EXPECT_TRUE(c.looped(this, handle));
        }
        if (c.edit.copper151C && c.mode == 2) {
            EXPECT_GE(simhost::ClockNs() - before, 4000000000ull) << "the PHY's loop settles";
        }
        // Mode 0 leaves the loop: nothing reported, the bits cleared and
        // the link mode back as the first reset found it.
        EXPECT_EQ(ResetLink(handle, 0), 0u);
        EXPECT_EQ(State(handle).LoopbackMode, 0u);
        if (c.looped) {
            EXPECT_FALSE(c.looped(this, handle));
        }
        if (c.reported == 1 && std::string(c.preset) != "zrp") {
            EXPECT_EQ(Reg(kAutoc) & kLmsMask, origLms);
        }
        Again();
    }
}

// The third generation's PHY loop: the writes of its entry and its exit,
// each in its exact order, with the two seconds the PHY's core stays in
// reset on the way in.
TEST_F(Module3Link, ZrpPhyLoopSequences) {
    PortEdit e;
    e.phyId = 0x03A1B440;
    OXA_ADAPTER_HANDLE handle = Start("zrp", e);
    ASSERT_NE(handle, nullptr);
    const u64 before = simhost::ClockNs();
    EXPECT_EQ(ResetLink(handle, 2), 0u);
    EXPECT_GE(simhost::ClockNs() - before, 2000000000ull);
    EXPECT_EQ(PhyWrites(),
              Sequence({{30, 0x0000, 0x0000}, {30, 0x0000, 0x8000}, {30, 0x0000, 0x0000}, {30, 0xC001, 0x8022},
                        {30, 0xC001, 0x8062}, {30, 0xC001, 0x8063}, {30, 0x2041, 0x0000}, {30, 0x2042, 0x0000},
                        {30, 0xC009, 0x0001}, {30, 0xC00E, 0x0001}, {30, 0xC002, 0xFFFF}, {30, 0xC004, 0xFFFF},
                        {30, 0x0500, 0x0000}, {30, 0x0500, 0x0000}, {30, 0x0600, 0x0000}, {30, 0x0501, 0x0000},
                        {30, 0x0601, 0x0000}, {30, 0x0502, 0x0000}, {30, 0x0602, 0x0000}, {3, 0xC484, 0x0004},
                        {3, 0xC485, 0x0004},  {3, 0xC484, 0x0014},  {3, 0xC485, 0x0014},  {1, 0xC400, 0x0001},
                        {1, 0xE410, 0x0000},  {3, 0xD801, 0x4000},  {3, 0xE000, 0x0001},  {3, 0xE000, 0x8001},
                        {3, 0xE000, 0x0001},  {30, 0x1000, 0x0001}, {30, 0x1001, 0x0003}, {30, 0x1200, 0x0001}}));
    EXPECT_EQ(Reg(kMacc), 0x3D01u);
    simhost::ClearTrace(host_);
    EXPECT_EQ(ResetLink(handle, 1), 0u);
    const std::vector<std::string> writes = PhyWrites();
    const std::vector<std::string> leave = Sequence(
        {{30, 0x0000, 0x0000}, {30, 0xC001, 0x0022}, {30, 0x2041, 0x0000}, {30, 0x2042, 0x0000}, {30, 0xC009, 0x0000},
         {30, 0xC00E, 0x0001}, {30, 0xC002, 0x03EF}, {30, 0xC004, 0x7FFF}, {30, 0x0500, 0x8000}, {30, 0x0600, 0x8000},
         {30, 0x0501, 0x0000}, {30, 0x0601, 0x0001}, {30, 0x0502, 0x0000}, {30, 0x0602, 0x0000}, {3, 0xC484, 0x0013},
         {3, 0xC485, 0x0000},  {1, 0xC400, 0x0000},  {1, 0xE410, 0x0000},  {3, 0xD801, 0xA000},  {3, 0xE000, 0x0001},
         {30, 0x1000, 0x0000}, {30, 0x1001, 0x0000}, {30, 0x1002, 0x0001}});
    ASSERT_GE(writes.size(), leave.size());
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + leave.size()), leave);
    EXPECT_EQ(State(handle).LoopbackMode, 1u);
}

// The Part's edge cases of the link reset and the line loopback.
TEST_F(Module3Link, LinkResetAndLineLoopbackEdgeCases) {
    // Forced 10 Gb/s where the capabilities lack it: 1, no link register
    // written, the state still filled; on zrm the 150 ms wait still ends it.
    {
        PortEdit e;
        e.copper151C = true;
        e.phyAbilities = 0x10;  // 1 Gb/s only
        OXA_ADAPTER_HANDLE handle = Start("zrn", e);
        ASSERT_NE(handle, nullptr);
        u32 caps = 0;
        ASSERT_EQ(OxaGetLinkCapabilities(handle, &caps), 0u);
        ASSERT_EQ(caps & 0x80u, 0u);
        OXA_LINK_SETTINGS settings = {};
        ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        settings.AutoNegEnabled = 0;
        settings.ForcedSpeedDuplex = 0x80;
        settings.LoopbackMode = 0;
        OXA_LINK_STATE state = {};
        EXPECT_EQ(OxaResetLink(handle, &settings, &state), 1u);
        // Only the semaphores and the MDIO commands of the PHY reads.
        for (const std::string& w : Requests(handle)) {
            EXPECT_TRUE(w.rfind("0x10140=", 0) == 0 || w.rfind("0x10160=", 0) == 0 || w.rfind("0x0425C=", 0) == 0) << w;
        }
        EXPECT_EQ(PhyWrites(), std::vector<std::string>{});
        EXPECT_EQ(state.Size, 28u);
        Again();
    }
    {
        OXA_ADAPTER_HANDLE handle = Start("zrm");
        ASSERT_NE(handle, nullptr);
        OXA_LINK_SETTINGS settings = {};
        ASSERT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        settings.AutoNegEnabled = 0;
        settings.ForcedSpeedDuplex = 0x08;  // 100 Mb/s: not this port's
        const u64 before = simhost::ClockNs();
        EXPECT_EQ(OxaResetLink(handle, &settings, NULL), 1u);
        EXPECT_GE(simhost::ClockNs() - before, 150000000ull);
        // MAC loopback asked while the transceiver loops: the transceiver
        // bits go first, then the MAC's are set.
        ASSERT_EQ(ResetLink(handle, 3), 0u);
        ASSERT_EQ(ResetLink(handle, 1), 0u);
        EXPECT_EQ(Analog(handle, 0, 0x24) & 0x11u, 0x10u);
        EXPECT_EQ(Analog(handle, 0, 0x07) & 0x10u, 0u);
        EXPECT_EQ(State(handle).LoopbackMode, 1u);
        // The line loopback is refused while a loop is on; an adapter
        // reset leaves the loop.
        EXPECT_EQ(OxaSetLineLoopback(handle, 1), OXA_STATUS_NOT_IMPLEMENTED());
        EXPECT_EQ(Reg(kLineLoop) & 0x800u, 0u);
        ASSERT_EQ(OxaResetAdapter(handle), 0u);
        EXPECT_EQ(State(handle).LoopbackMode, 0u);
        EXPECT_EQ(Reg(kHlreg0) & 0x8000u, 0u);
        EXPECT_EQ(Analog(handle, 0, 0x24) & 0x10u, 0u);
        EXPECT_EQ(OxaSetLineLoopback(handle, 1), 0u);
        EXPECT_EQ(Reg(kLineLoop) & 0x800u, 0x800u);
        EXPECT_EQ(OxaSetLineLoopback(handle, 0), 0u);
        EXPECT_EQ(Reg(kLineLoop) & 0x800u, 0u);
        Again();
    }
    {
        // The PHY of type 2 loops the line itself.
        PortEdit e;
        e.copper151C = true;
        OXA_ADAPTER_HANDLE handle = Start("zrn", e);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(OxaSetLineLoopback(handle, 1), 0u);
        EXPECT_EQ(Phy(handle, 4, 0) & 0x4000u, 0x4000u);
        EXPECT_EQ(Reg(kLineLoop) & 0x800u, 0u);
        EXPECT_EQ(OxaSetLineLoopback(handle, 0), 0u);
        EXPECT_EQ(Phy(handle, 4, 0) & 0x4000u, 0u);
        Again();
    }
    {
        // A zrp PHY that names no speed still runs at 10 Gb/s.
        PortEdit e;
        e.phyAbilities = 0;
        OXA_ADAPTER_HANDLE handle = Start("zrp", e);
        ASSERT_NE(handle, nullptr);
        u32 caps = 0;
        EXPECT_EQ(OxaGetLinkCapabilities(handle, &caps), 0u);
        EXPECT_EQ(caps, 0x80u);
    }
}

// The second generation's transceiver loop needs the analog semaphore:
// held by the firmware, the link reset reports it and no loop is entered.
TEST_F(Module3Link, ZrnTransceiverLoopWithoutTheSemaphore) {
    PortEdit e;
    e.firmwareSyncBits = 0x8u << 5;
    OXA_ADAPTER_HANDLE handle = Start("zrn", e);
    ASSERT_NE(handle, nullptr);
    OXA_LINK_STATE state = {};
    EXPECT_NE(ResetLink(handle, 3, &state), 0u);
    EXPECT_EQ(state.LoopbackMode, 0u);
    EXPECT_EQ(OXA_MIKA_INTERFACE(handle)->LoopbackMode, 0u);
}

}  // namespace

namespace {

// Whether `lines` appear in `text` in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& lines, std::string* missing) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line + "\n", at);
        if (found == std::string::npos) {
            *missing = line;
            return false;
        }
        at = found + line.size();
    }
    return true;
}

// The debug lines the diagnostics' logs show for a loop entered and left:
// the link reset's under 0x1000, the leaving lines under 0x100000 alone,
// the state's under 0x2000.
TEST_F(Module3Link, DebugLinesOfEnteringAndLeaving) {
    const struct {
        const char* preset;
        u32 mode;
        u32 mask;
        std::vector<std::string> lines;
    } cases[] = {
        {"zrn",
         1,
         0x3000,
         {"Entering OxaMikaResetLink ....",
          "OxaMikaResetLink - New specified settings:", " LoopbackMode                 = 0x1", "Entering MAC loopback",
          "Checking for loopback mode", "No loopback mode. reading the LINKS register 0x42A4.",
          "Links up bit Bit 30 indicates adapter has link.", "10gb full link found.", " LinkEstablished = 1",
          " LinkSpeedDuplex = 0x80", " MediaType       = 1", " LoopbackMode    = 0x1", "Entering OxaMikaResetLink ....",
          "OXA_LOOPBACK_MODE_NONE is set", "Calling mika_setup_link"}},
        {"zrm", 3, 0x100000, {"Clearing Myrel loopback"}},
        {"zrm", 3, 0x1000, {"Setting up Myrel loopback", "Clearing Myrel loopback"}},
        {"zrn", 3, 0x1000, {"Setting up Ulvik loopback", "Clearing Ulvik loopback"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset << " mode " << c.mode << " mask " << std::hex << c.mask);
        OXA_ADAPTER_HANDLE handle = Start(c.preset);
        ASSERT_NE(handle, nullptr);
        const std::string text = oxatest::DebugOutput(host_, c.mask, [&] {
            OXA_LINK_STATE state = {};
            EXPECT_EQ(ResetLink(handle, c.mode, &state), 0u);
            EXPECT_EQ(ResetLink(handle, 0), 0u);
        });
        std::string missing;
        EXPECT_TRUE(InOrder(text, c.lines, &missing)) << "missing or out of order: " << missing << "\n" << text;
        Again();
    }
}

}  // namespace
