// The gigabit family's node set-up on hosts of its presets: which slot
// holds which function, the supported test ids, the preferred loopback, and
// the statistics slots against the module's own counters.
#include "tests/support/diagnode.h"

#include "access/src/oxaos.h"
#include "adapters/module0/varo_d.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevodiag_offload.h"
#include "diagnostics/src/tevorun.h"

#include <map>
#include <string>
#include <vector>

namespace {

typedef void (*AnyFunction)(void);

template <typename F>
AnyFunction Any(F f) {
    return reinterpret_cast<AnyFunction>(f);
}

AnyFunction SlotOf(const ADAPTER_NODE* node, u32 slot) {
    AnyFunction f;
    memcpy(&f, reinterpret_cast<const u8*>(&node->FuncPointers) + slot * sizeof(AnyFunction), sizeof(f));
    return f;
}

// The slots every gigabit port gets.
std::map<u32, AnyFunction> EverySlot() {
    return {
        {0, Any(_TevoVaroLoopbackSlot)},
        {1, Any(_TevoGenericTransmitAndReceiveSamePacket)},
        {15, Any(_TevoVaroTestLoopback)},
        {16, Any(_TevoVaroTestPhyLoopback)},
        {5, Any(_TevoVaroUpdateTxStats)},
        {6, Any(_TevoVaroAllocateHwStats)},
        {7, Any(_TevoVaroGetDefaultLinkSettings)},
        {8, Any(_TevoVaroGetIeeeStats)},
        {11, Any(_TevoVaroAdapterSpecificInit)},
        {21, Any(_TevoGenericTestFifo)},
        {22, Any(_TevoGenericTestForLink)},
        {25, Any(_TevoGenericTestReceive)},
        {28, Any(_TevoGenericTestTransmitAndReceive)},
        {34, Any(_TevoGenericTestTransmitAndReceiveLockStep)},
        {35, Any(_TevoGenericTestTransmitAndReceiveIncPayload)},
        {70, Any(_TevoVaroGetTotalBytesTransmitted)},
        {71, Any(_TevoVaroGetTotalBytesReceived)},
        {72, Any(_TevoVaroGetSupportedTests)},
        {20, Any(_TevoVaroTestAdapterInterrupt)},
        {31, Any(_TevoVaroTestEeprom)},
        {80, Any(_TevoVaroTestAdapterMsiXInterrupts)},
        {2, Any(_TevoGenericTransmitSamePacket)},
        {23, Any(_TevoGenericTestTransmit)},
        {26, Any(_TevoGenericPerformBerTransmit)},
        {27, Any(_TevoGenericPerformBerReceive)},
        {29, Any(_TevoGenericTestSender)},
        {30, Any(_TevoGenericTestResponder)},
        {69, Any(_TevoCalculateCurrentWireSpeed)},
        // The preconfigured and external loopback tests.
        {4, Any(_TevoVaroSetupExternalLoopback)},
        {43, Any(_TevoVaroPreconfiguredLoopbackTest)},
        {44, Any(_TevoVaroPreconfiguredExtendedLoopbackTest)},
        {73, Any(_TevoVaroExternalLoopbackTest)},
    };
}

class VaroNode : public oxatest::CoreHostTest {
protected:
    // The preset's port opened with the flags.
    ADAPTER_NODE* OpenPort(const simhost::HostSpec& setup, u32 index, u32 flags) {
        MakeHost(setup);
        EXPECT_EQ(oxatest::ReconnectCore(), 0u);
        EXPECT_EQ(TevoGenerateAdapterList(3, 0, &head_), 0u);
        ADAPTER_NODE* node = TevoGetNthAdapter(head_, index);
        EXPECT_NE(node, nullptr);
        if (node != nullptr) {
            EXPECT_EQ(TevoInitializeAdapter(flags, node), 0u);
        }
        return node;
    }
    void Close(ADAPTER_NODE* node) {
        if (node != nullptr && node->Handle != NULL) {
            TevoReleaseAdapter(node);
        }
        TevoFreeAdapterList(&head_);
        oxatest::ReleaseAdapters();
        oxatest::RemoveTree(host_);
    }
    void TearDown() override {
        TevoFreeAdapterList(&head_);
        oxatest::CoreHostTest::TearDown();
    }
    static std::vector<u32> Supported(ADAPTER_NODE* node) {
        u32 ids[64];
        u32 count = 64;
        EXPECT_EQ(node->FuncPointers.TevoFuncGetSupportedTests(node, &count, ids), 0u);
        return std::vector<u32>(ids, ids + (count < 64 ? count : 64));
    }
    ADAPTER_NODE* head_ = nullptr;
};

simhost::HostSpec Preset(const char* name) {
    return oxatest::HostBuilder(name).Driver().Setup();
}

TEST_F(VaroNode, FillSupportedTestsAndLoopbackByPort) {
    const u32 full = 0xFF000000u;
    const u32 partial = 0x68000000u;
    const AnyFunction varo = Any(_TevoVaroTestAdapterRegisters);
    const AnyFunction zqn = Any(_TevoZqnTestAdapterRegisters);
    const AnyFunction mac = Any(_TevoVaroTestMacLoopback);
    const AnyFunction phy = Any(_TevoVaroTestPhyLoopback);
    const AnyFunction tcvr = Any(_TevoVaroTestTransceiverLoopback);
    const AnyFunction none = nullptr;
    struct Case {
        const char* what;
        simhost::HostSpec host;
        u32 index;
        u32 flags;
        std::vector<u32> ids;
        u32 mode;
        AnyFunction registers;
        AnyFunction macLoopback;   // slot 17
        AnyFunction tcvrLoopback;  // slot 18
    } cases[] = {
        {"default host",
         Preset(OXA_TEST_64BIT ? "x86_64" : "default"),
         0,
         full,
         {1, 2, 3, 4, 12, 11, 17, 18, 31, 6, 8, 13, 5, 19, 22, 20, 21},
         2,
         varo,
         mac,
         none},
        {"default host without bit 31",
         Preset(OXA_TEST_64BIT ? "x86_64" : "default"),
         0,
         partial,
         {1, 2, 3, 4, 12, 11, 17, 18, 31, 6, 8, 13, 5, 19, 22, 20, 21},
         2,
         varo,
         mac,
         tcvr},
        {"MAC type 8 copper", Preset("zqf"), 0, full, {1, 2, 3, 4, 12, 11, 17, 18, 31, 6, 8, 13}, 2, varo, mac, none},
        {"MAC type 8 fiber", Preset("zqf"), 2, full, {1, 2, 3, 4, 12, 11, 17, 18, 31, 6}, 2, varo, mac, phy},
        {"MAC type 6 copper", Preset("zqe"), 0, full, {1, 2, 3, 4, 12, 11, 17, 18, 31, 6}, 2, varo, none, none},
        {"MAC type 40 serdes",
         Preset("zqwlan"),
         2,
         full,
         {1, 2, 3, 4, 12, 11, 17, 18, 31, 5, 19, 22, 20, 21},
         1,
         varo,
         mac,
         tcvr},
        {"zqc fiber", Preset("zqc"), 0, full, {1, 2, 3, 4, 12, 11, 17, 18, 31, 6, 5}, 3, varo, mac, tcvr},
        {"zqc fiber without bit 31",
         Preset("zqc"),
         0,
         partial,
         {1, 2, 3, 4, 12, 11, 17, 18, 31, 6, 5},
         2,
         varo,
         mac,
         tcvr},
        {"MAC type 54",
         Preset("qsh"),
         0,
         full,
         {1, 2, 3, 4, 12, 11, 17, 18, 31, 6, 8, 13, 5, 19, 22, 20, 21, 27},
         1,
         varo,
         mac,
         none},
        {"zqp copper",
         Preset("zqp"),
         0,
         full,
         {1, 2, 3, 4, 12, 11, 17, 18, 31, 6, 8, 13, 5, 44, 19, 22, 20, 21, 23, 34, 36, 27, 28, 29, 30, 38},
         2,
         zqn,
         mac,
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ADAPTER_NODE* node = OpenPort(c.host, c.index, c.flags);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Supported(node), c.ids);
        EXPECT_EQ(node->PreferredLoopbackMode, c.mode);
        std::map<u32, AnyFunction> slots = EverySlot();
        slots[19] = c.registers;
        slots[17] = c.macLoopback;
        slots[18] = c.tcvrLoopback;
        // The checksum and VLAN offload tests and their hooks, by MAC type.
        const u32 mac = OxaGetMacType(node->Handle) & 0xFFFFu;
        slots[10] = Any(_TevoVaroReceiveAndCheckIpv4Checksum);
        slots[46] = Any(_TevoGenericTestTxChecksumOffload);
        slots[51] = Any(_TevoGenericTestRxChecksumOffload);
        if (mac > 19) {
            slots[47] = mac >= 50 && mac <= 54 ? Any(_TevoClientTestVlan) : Any(_TevoGenericTestVlan);
        }
        if (mac > 63) {
            slots[13] = Any(_TevoVaroValidateSctpTxRxOffload);
            slots[64] = Any(_TevoGenericTestSctpTxCrcOffload);
            slots[65] = Any(_TevoGenericTestSctpRxCrcOffload);
        }
        for (u32 slot = 0; slot < TEVO_SLOT_COUNT; slot++) {
            const auto it = slots.find(slot);
            EXPECT_EQ(SlotOf(node, slot), it != slots.end() ? it->second : nullptr) << "slot " << slot;
            if (it != slots.end() && it->second == nullptr) {
                EXPECT_FALSE(_TevoIsSlotSet(&node->FuncPointers, slot)) << slot;
            }
        }
        EXPECT_NE(node->HwStats, nullptr) << "slot 6 ran";
        Close(node);
    }
}

TEST_F(VaroNode, UnsupportedLocationLeavesTheTableEmpty) {
    MakeHost(oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default")
                 .Driver()
                 .Add([] {
                     simhost::DeviceSpec d;
                     d.slot = "0000:04:00.0";
                     d.vendor = 0x1234;
                     d.device = 0x5678;
                     d.model = "plain";
                     return d;
                 }())
                 .Setup());
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    static ADAPTER_NODE node;
    memset(&node, 0, sizeof(node));
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation("0000:04:00.0");
    EXPECT_EQ(TevoInitFuncPointersModule0(&location, &node), 0xC86A201Fu);
    for (u32 slot = 0; slot < TEVO_SLOT_COUNT; slot++) {
        EXPECT_EQ(SlotOf(&node, slot), nullptr) << slot;
    }
}

TEST_F(VaroNode, SupportedTestsCapacity) {
    ADAPTER_NODE* node = OpenPort(Preset(OXA_TEST_64BIT ? "x86_64" : "default"), 0, 0xFF000000u);
    ASSERT_NE(node, nullptr);
    u32 ids[8] = {0};
    u32 count = 0;
    EXPECT_EQ(_TevoVaroGetSupportedTests(node, &count, ids), 0xC86A0002u);
    EXPECT_EQ(count, 17u) << "the full count";
    EXPECT_EQ(ids[0], 0u) << "nothing stored";
    count = 5;
    EXPECT_EQ(_TevoVaroGetSupportedTests(node, &count, ids), 0xC86A0002u);
    EXPECT_EQ(count, 17u);
    EXPECT_EQ(std::vector<u32>(ids, ids + 6), (std::vector<u32>{1, 2, 3, 4, 12, 0}));
    Close(node);
}

class VaroStats : public oxatest::DiagNodeTest {
protected:
    void SetUp() override {
        oxatest::DiagNodeTest::SetUp();
        Open(diagtest_PortHost());
    }
    static simhost::HostSpec diagtest_PortHost() {
        return oxatest::HostBuilder(OXA_TEST_64BIT ? "x86_64" : "default").Driver().Setup();
    }
    const u64* Module() const { return OXA_VARO_INTERFACE(node_->Handle)->Statistics; }
};

TEST_F(VaroStats, DefaultLinkSettingsKeepTheSize) {
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    settings.Size = 99;
    settings.WaitForAutoNeg = 7;
    EXPECT_EQ(node_->FuncPointers.TevoFuncGetDefaultLinkSettings(node_, &settings), 0u);
    EXPECT_EQ(settings.Size, 99u);
    EXPECT_EQ(settings.AutoNegEnabled, 1u);
    EXPECT_EQ(settings.AutoNegAdvertisedSpeedDuplex, 0x2Fu);
    EXPECT_EQ(settings.AutoNegAdvertisedFlowControl, 1u);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0u);
    EXPECT_EQ(settings.LoopbackMode, 0u);
    EXPECT_EQ(settings.WaitForAutoNeg, 7u);
}

TEST_F(VaroStats, CountersAfterLoopedFrames) {
    _TEVO_VARO_IEEE_STATS ieee;
    void* block = node_->HwStats;
    node_->HwStats = NULL;
    EXPECT_EQ(node_->FuncPointers.TevoFuncGetIeeeStats(node_, &ieee), 0xC86A2013u);
    node_->HwStats = block;

    Loopback(1);
    const u32 frames = 25;
    for (u32 i = 0; i < frames; i++) {
        const std::vector<u8> frame = oxatest::OwnAddressFrame(node_->Handle, 100, static_cast<u8>(i));
        u32 flags = 1;
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(node_->Handle, 0, frame.data(), static_cast<u32>(frame.size()), 500,
                                                   &flags),
                  0u);
        OxaDelayMicroseconds(100);
        ASSERT_EQ(oxatest::ReceivedFrame(node_->Handle).size(), frame.size()) << i;
    }
    memset(&ieee, 0xFF, sizeof(ieee));
    EXPECT_EQ(node_->FuncPointers.TevoFuncGetIeeeStats(node_, &ieee), 0u);
    EXPECT_EQ(ieee.GoodPacketsReceived, frames);
    EXPECT_EQ(ieee.CrcErrors, 0u);
    EXPECT_EQ(ieee.MissedPackets, 0u);

    u64 bytes = 0;
    EXPECT_EQ(node_->FuncPointers.TevoFuncGetTotalBytesTransmitted(node_, &bytes), 0u);
    EXPECT_EQ(bytes, Module()[41]);
    EXPECT_GE(bytes, 100u * frames);
    EXPECT_EQ(node_->FuncPointers.TevoFuncGetTotalBytesReceived(node_, &bytes), 0u);
    EXPECT_EQ(bytes, Module()[40]);
    EXPECT_GE(bytes, 100u * frames);

    node_->Stats.PacketsSent = 0;
    EXPECT_EQ(node_->FuncPointers.TevoFuncUpdateTxStats(node_, NULL), 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, Module()[43]);
    EXPECT_EQ(node_->Stats.PacketsSent, frames);
}

}  // namespace
