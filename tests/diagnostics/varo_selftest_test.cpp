// The gigabit family's register, PHY register and interrupt tests, and the
// generic matrix, pattern and FIFO runners, against the gigabit model.
#include "tests/support/diagnode.h"

#include "adapters/module0/varo_d.h"
#include "adapters/module0/varo_i.h"
#include "diagnostics/src/tevorun.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kRegisterFailed = 0xC86B8001u;
const OXA_STATUS kInterruptFailed = 0xC86B8002u;

simhost::HostSpec Preset(const char* name) {
    return oxatest::HostBuilder(name).Driver().Setup();
}
const char* Default() {
    return OXA_TEST_64BIT ? "x86_64" : "default";
}

class VaroSelfTest : public oxatest::DiagNodeTest {
protected:
    u32 Csr(u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(node_->Handle, offset, &value), 0u);
        return value;
    }
};

simhost::HostSpec WithFaults(const char* preset, const std::function<void(simhost::GigabitFaultSpec&)>& edit) {
    return oxatest::HostBuilder(preset)
        .Driver()
        .EditDevice(0, [&](simhost::DeviceSpec& d) { edit(d.gigabitFaults); })
        .Setup();
}
simhost::HostSpec StuckRegister(const char* preset, u32 offset, u32 stuck0, u32 stuck1) {
    return WithFaults(preset, [=](simhost::GigabitFaultSpec& f) {
        f.registerFaultOffset = offset;
        f.registerStuck0 = stuck0;
        f.registerStuck1 = stuck1;
    });
}

TEST_F(VaroSelfTest, RegisterTestByTable) {
    struct Case {
        const char* what;
        simhost::HostSpec host;
        OXA_STATUS status;
        u32 offset;
    } cases[] = {
        {"default host (zqd table, then the PHY test)", Preset(Default()), 0, 0xFFFFFFFFu},
        {"MAC type 3 copper: no PHY test", Preset("zqd"), 0, 0xFFFFFFFFu},
        {"MAC type 8 copper (adapter-reset PHY path)", Preset("zqf"), 0, 0xFFFFFFFFu},
        {"integrated LAN (its own table)", Preset("vrb"), 0, 0xFFFFFFFFu},
        {"a stuck bit in the receive tail", StuckRegister(Default(), 0x2818, 0, 0x100), kRegisterFailed, 0x2818},
        {"a stuck bit in a multicast table register", StuckRegister(Default(), 0x5200 + 4 * 77, 0x8000, 0),
         kRegisterFailed, 0x5200},
        {"a Qsh MAC whose CTRL reads all ones", StuckRegister("qsh", 0, 0, 0xFFFFFFFFu), 0, 0x12345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.host);
        u32 offset = 0x12345678;
        u32 stop = 0;
        EXPECT_EQ(TevoTestAdapterRegisters(node_, &offset, &stop), c.status);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(Csr(0x0100) & 0x2u, 0u) << "the receiver is left off";
        TevoReleaseAdapter(node_);
        TevoFreeAdapterList(&head_);
        node_ = nullptr;
        oxatest::ReleaseAdapters();
    }
}

TEST_F(VaroSelfTest, InterruptCausesByMacType) {
    struct Row {
        u32 mac;
        u32 bits;
    } rows[] = {
        {0, 0xDF},      {1, 0x1FF},        {2, 0xDF},         {3, 0x6DF},        {5, 0xDF},
        {6, 0x6DF},     {7, 0x196DF},      {8, 0x196DF},      {11, 0x196DF},     {13, 0x196DF},
        {20, 0x196DF},  {40, 0x196DF},     {54, 0x196DF},     {30, 0x782D7},     {31, 0x782D7},
        {50, 0x3F92FF}, {52, 0x3F92FF},    {60, 0x17F47EDF},  {62, 0x57D4FBFD},  {64, 0x196DF},
    };
    for (const Row& r : rows) {
        u8 flags[32];
        memset(flags, 0xAA, sizeof(flags));
        _TevoVaroDetermineInterruptBits(r.mac, flags);
        u32 bits = 0;
        for (u32 b = 0; b < 32; b++) {
            EXPECT_LE(flags[b], 1u);
            bits |= static_cast<u32>(flags[b] != 0) << b;
        }
        EXPECT_EQ(bits, r.bits) << "MAC type " << r.mac;
    }
}

class VaroInterrupt : public VaroSelfTest {
protected:
    std::vector<u32> MsiDwords() {
        const u32* w = reinterpret_cast<const u32*>(&node_->Location);
        u8 present = 0;
        u32 cap = 0;
        EXPECT_EQ(OxaGetMsiCapabilities(node_->Handle, &cap, &present), 0u);
        EXPECT_NE(present, 0u);
        std::vector<u32> dwords(4);
        for (u32 n = 0; n < 4; n++) {
            OxaReadPciConfig32(w[0], w[1], w[2], w[3], cap / 4 + n, &dwords[n]);
        }
        return dwords;
    }
    void ExpectResourcesGiven() {
        EXPECT_EQ(node_->MsiMessagePage, nullptr);
        EXPECT_EQ(node_->MsixMessagePage, nullptr);
        EXPECT_EQ(node_->MsixVectors, nullptr);
        EXPECT_EQ(node_->MsixVectorCount, 0u);
    }
};

TEST_F(VaroInterrupt, DefaultHostPassesIcsAndMsi) {
    Open(Preset(Default()));
    const std::vector<u32> before = MsiDwords();
    const u64 start = NowMs();
    EXPECT_EQ(TevoTestAdapterInterrupt(node_), 0u);
    EXPECT_GE(NowMs() - start, 12u * 20u) << "10 ms a step and cause in both tests";
    EXPECT_EQ(MsiDwords(), before);
    ExpectResourcesGiven();
    EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
    EXPECT_TRUE(State().dmaBlocks.empty()) << "nothing given back twice, nothing left";
}

TEST_F(VaroInterrupt, FaultsFailAndRestore) {
    struct Case {
        const char* what;
        std::function<void(simhost::GigabitFaultSpec&)> edit;
    } cases[] = {
        {"an ignored ICS bit", [](simhost::GigabitFaultSpec& f) { f.icsIgnoredBits = 1u << 9; }},
        {"an undelivered message", [](simhost::GigabitFaultSpec& f) { f.msiNotDelivered = true; }},
        {"wrong message data", [](simhost::GigabitFaultSpec& f) { f.msiWrongData = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(WithFaults(Default(), c.edit));
        const std::vector<u32> before = MsiDwords();
        EXPECT_EQ(TevoTestAdapterInterrupt(node_), kInterruptFailed);
        EXPECT_EQ(MsiDwords(), before);
        EXPECT_EQ(Csr(0x00D0), 0u) << "every cause left masked";
        ExpectResourcesGiven();
        TevoReleaseAdapter(node_);
        TevoFreeAdapterList(&head_);
        node_ = nullptr;
        oxatest::ReleaseAdapters();
    }
}

TEST_F(VaroInterrupt, MsiTestWithoutCausesSwitchesAndRestores) {
    Open(Preset(Default()));
    const std::vector<u32> before = MsiDwords();
    TevoSetExtendedInterruptCapabilities(node_);
    ASSERT_NE(node_->MsiMessagePage, nullptr);
    node_->MsixCapabilityOffset = 0;
    const u8 none[32] = {0};
    EXPECT_EQ(_TevoGenericTestMsiInterrupts(node_, 0xC0, 0xC8, 0xD8, 0xD0, none), 0u);
    EXPECT_EQ(MsiDwords(), before);
    u32 saved = 0x1234;
    EXPECT_EQ(_TevoGenericSetMsiTypeInterrupts(node_, 1, 1, &saved, NULL), 0u);
    EXPECT_EQ(saved, before[0]);
    EXPECT_EQ(MsiDwords()[0], before[0] | 0x10000u);
    // A restore through no pointer writes nothing.
    EXPECT_EQ(_TevoGenericSetMsiTypeInterrupts(node_, 1, 0, NULL, NULL), 0u);
    EXPECT_EQ(MsiDwords()[0], before[0] | 0x10000u);
    EXPECT_EQ(_TevoGenericSetMsiTypeInterrupts(node_, 1, 0, &saved, NULL), 0u);
    EXPECT_EQ(MsiDwords(), before);
}

// ---- The generic runners ----

TEST_F(VaroSelfTest, MatrixReadsEveryEntryAndSkipsPassedOnes) {
    Open(StuckRegister(Default(), 0x5208, 0, 0x1));
    _TEVO_REGISTER_MATRIX_ENTRY m[5];
    memset(m, 0, sizeof(m));
    const u32 offsets[5] = {0x5200, 0x5204, 0x5208, 0x520C, 0x5210};
    for (u32 i = 0; i < 5; i++) {
        m[i].Offset = offsets[i];
        m[i].ReadMask = 0xFFFF;
        m[i].Expected = 0x00F0;
        m[i].WriteMask = 0xFFFFFFFF;
        m[i].WriteValue = 0x123400F0;
        m[i].WriteFlag = 1;
    }
    m[4].WriteValue = 0;  // writes read mask & write mask
    m[4].Expected = 0xFFFF;
    m[4].WriteMask = 0x0FFFFFFF;
    u32 stop = 0;
    EXPECT_EQ(TevoTestAdapterRegistersWithMatrix(node_, m, 5, &stop), kRegisterFailed);
    for (u32 i = 0; i < 5; i++) {
        EXPECT_EQ(m[i].Passed, i == 2 ? 0u : 1u) << i;
    }
    EXPECT_EQ(m[2].LastRead, 0x123400F1u) << "the raw value";
    EXPECT_EQ(m[0].LastRead, 0x123400F0u);
    EXPECT_EQ(m[4].LastRead, 0x0000FFFFu);
    // Again with the same copy: only the failed entry is read, every
    // flagged write is made.
    for (u32 i = 0; i < 5; i++) {
        m[i].LastRead = 0xDEAD;
        m[i].WriteValue = i == 4 ? 0 : 0x567800F0;
    }
    EXPECT_EQ(TevoTestAdapterRegistersWithMatrix(node_, m, 5, &stop), kRegisterFailed);
    EXPECT_EQ(m[0].LastRead, 0xDEADu);
    EXPECT_EQ(m[2].LastRead, 0x567800F1u);
    EXPECT_EQ(Csr(0x5200), 0x567800F0u);
    stop = 1;
    EXPECT_EQ(TevoTestAdapterRegistersWithMatrix(node_, m, 5, &stop), 0u) << "stopped before the first entry";
}

TEST_F(VaroSelfTest, PatternRowCoversItsRegisters) {
    Open(StuckRegister(Default(), 0x5200 + 508, 0x1, 0));
    u32 stop = 0;
    EXPECT_NE(_TevoPatternTest(node_, 0x5200, 0xFFFFFFFF, 0xFFFFFFFF, 128, &stop), 0u) << "the last of 128";
    EXPECT_EQ(_TevoPatternTest(node_, 0x5200, 0xFFFFFFFF, 0xFFFFFFFF, 127, &stop), 0u);
    // A register keeping its low half only passes with pattern mask 0xFFFF.
    EXPECT_EQ(_TevoPatternTest(node_, 0x0038, 0xFFFF, 0xFFFFFFFF, 1, &stop), 0u);
    EXPECT_NE(_TevoPatternTest(node_, 0x0038, 0xFFFFFFFF, 0xFFFFFFFF, 1, &stop), 0u);
}

TEST_F(VaroSelfTest, RandomPatternFromTwoDraws) {
    Open(Preset(Default()));
    _TevoSeedRandomNumberGenerator();
    srand(1234);
    const double r1 = rand();
    const double r2 = rand();
    const u32 expected = static_cast<u32>(r1 * 65535.0 / 2147483648.0) << 16 | static_cast<u32>(r2 * 65535.0 / 2147483648.0);
    srand(1234);
    EXPECT_EQ(_TevoDrawRandomPattern(), expected);
}

TEST_F(VaroSelfTest, FifoPatterns) {
    Open(Preset(Default()));
    u32 stop = 0;
    EXPECT_EQ(_TevoFifoPatternTest(node_, 0, &stop), 0u) << "five empty passes";
    EXPECT_EQ(TevoTestFifo(node_, &stop), 0u) << "the whole packet buffer";
}

TEST_F(VaroSelfTest, GenericEepromTest) {
    Open(Preset(Default()));
    EXPECT_EQ(_TevoGenericTestEeprom(node_, 0x3F), 0u);
    u16 word = 0;
    ASSERT_EQ(OxaReadEeprom16(node_->Handle, 0x30, &word), 0u);
    ASSERT_EQ(OxaWriteEeprom16(node_->Handle, 0x30, static_cast<u16>(word ^ 1)), 0u);
    EXPECT_EQ(_TevoGenericTestEeprom(node_, 0x3F), 0xC86B8006u);
    TevoReleaseAdapter(node_);
    TevoFreeAdapterList(&head_);
    node_ = nullptr;
    oxatest::ReleaseAdapters();
    // Reads that never complete: both values would stay 0.
    Open(WithFaults(Default(), [](simhost::GigabitFaultSpec& f) { f.eerdNeverCompletes = true; }));
    EXPECT_EQ(_TevoGenericTestEeprom(node_, 0x3F), 0xC86B8006u);
}

}  // namespace
