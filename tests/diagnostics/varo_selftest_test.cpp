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

class VaroSelfTest : public oxatest::DiagNodeTest {};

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
        {"zqc (its own table)", Preset("zqc"), 0, 0xFFFFFFFFu},
        {"zqp: the reset values", Preset("zqp"), 0, 0x12345678},
        {"zqp: a stuck bit in a reset value", StuckRegister("zqp", 0x0028, 0, 0x10000), kRegisterFailed, 0x12345678},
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
        Close();
    }
}

TEST_F(VaroSelfTest, InterruptCausesByMacType) {
    struct Row {
        u32 mac;
        u32 bits;
    } rows[] = {
        {0, 0xDF},     {1, 0x1FF},     {2, 0xDF},      {3, 0x6DF},       {5, 0xDF},        {6, 0x6DF},    {7, 0x196DF},
        {8, 0x196DF},  {11, 0x196DF},  {13, 0x196DF},  {20, 0x196DF},    {40, 0x196DF},    {54, 0x196DF}, {30, 0x782D7},
        {31, 0x782D7}, {50, 0x3F92FF}, {52, 0x3F92FF}, {60, 0x17F47EDF}, {62, 0x57D4FBFD}, {64, 0x196DF},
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
        Close();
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
    const u32 expected =
        static_cast<u32>(r1 * 65535.0 / 2147483648.0) << 16 | static_cast<u32>(r2 * 65535.0 / 2147483648.0);
    srand(1234);
    EXPECT_EQ(_TevoDrawRandomPattern(), expected);
}

TEST_F(VaroSelfTest, FifoPatterns) {
    Open(Preset(Default()));
    u32 stop = 0;
    EXPECT_EQ(_TevoFifoPatternTest(node_, 0, &stop), 0u) << "five empty passes";
    const u32 dwords = OxaGetFifoSize(node_->Handle) / 4;
    ASSERT_GT(dwords, 0u);
    EXPECT_EQ(TevoTestFifo(node_, &stop), 0u) << "the whole packet buffer";
    u32 last = 0;
    EXPECT_EQ(OxaReadFifo32(node_->Handle, dwords - 1, &last), 0u);
    EXPECT_EQ(last, 0xFFFFFFFFu) << "the fifth pass reached the last dword";
}

TEST_F(VaroSelfTest, FifoDwordFaults) {
    const u32 bad = 100;
    struct Case {
        const char* what;
        bool once;
        OXA_STATUS status;
        u32 after;  // the dword after the bad one at the end
    } cases[] = {
        {"a stuck dword fails every pass there", false, 0xC86B8009u, 0x12345678},
        {"a dword wrong on its first read only", true, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bits that every fixed pattern gets wrong: bit 0 read 1, bit 31 read 0.
        Open(WithFaults(Default(), [&](simhost::GigabitFaultSpec& f) {
            f.fifoFaultDword = bad;
            f.fifoStuck0 = 0x80000000u;
            f.fifoStuck1 = 0x1;
            f.fifoFaultOnce = c.once;
        }));
        ASSERT_EQ(OxaWriteFifo32(node_->Handle, bad + 1, 0x12345678), 0u);
        // A seed whose random pattern the stuck bits spoil as well.
        _TevoSeedRandomNumberGenerator();
        unsigned seed = 1;
        for (;; seed++) {
            srand(seed);
            const u32 random = _TevoDrawRandomPattern();
            if ((random & 0x1u) == 0 || (random & 0x80000000u) != 0) {
                break;
            }
        }
        srand(seed);
        u32 stop = 0;
        EXPECT_EQ(TevoTestFifo(node_, &stop), c.status);
        u32 first = 0;
        u32 after = 0;
        EXPECT_EQ(OxaReadFifo32(node_->Handle, 0, &first), 0u);
        EXPECT_EQ(OxaReadFifo32(node_->Handle, bad + 1, &after), 0u);
        EXPECT_EQ(first, 0xFFFFFFFFu) << "the fifth pass ran";
        EXPECT_EQ(after, c.after);
        Close();
    }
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

TEST_F(VaroSelfTest, RunnerReachesTheFamilySlots) {
    Open(Preset(Default()));
    u32 stop = 0;
    // EEPROM, FIFO, register and interrupt tests.
    for (u32 id : {1u, 2u, 3u, 4u}) {
        EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, id, &stop, NULL, 0), 0u) << id;
    }
    Close();
    Open(StuckRegister(Default(), 0x2818, 0, 0x100));
    EXPECT_EQ(TevoPerformDiagnosticTest(node_, NULL, 0, 3, &stop, NULL, 0), kRegisterFailed);
}

TEST_F(VaroSelfTest, PhyRegisterTestTries) {
    struct Case {
        const char* what;
        const char* preset;
        u32 stuck0, stuck1, reads;
        OXA_STATUS status;
    } cases[] = {
        {"register 4 without bits 8:5 after reset", Default(), 0x01E0, 0, 0, 0xC86B8011u},
        {"register 4 ignoring writes", Default(), 0xFFFF, 0x01E0, 0, 0xC86B8013u},
        {"no fault on the adapter-reset path", "zqf", 0, 0, 0, 0},
        {"a PHY failing the first two tries", "zqf", 0x01E0, 0, 2, 0},
        {"a PHY failing the first two soft-reset tries", Default(), 0x01E0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(WithFaults(c.preset, [&](simhost::GigabitFaultSpec& f) {
            f.phyFaultRegister = 4;
            f.phyStuck0 = c.stuck0;
            f.phyStuck1 = c.stuck1;
            f.phyFaultReads = c.reads;
        }));
        const u64 start = NowMs();
        EXPECT_EQ(_TevoVaroTestPhyRegisters(node_), c.status);
        if (c.status != 0 || c.reads != 0) {
            EXPECT_GE(NowMs() - start, 3000u) << "three tries a second apart";
        }
        Close();
    }
}

// ---- Loopback ----

class VaroLoopback : public VaroSelfTest {
protected:
    static TxrxParameters Frames(u64 count) {
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.PacketsToSend = count;
        p.PacketsToReceive = count;
        p.PacketSize = 1008;
        p.MinRandomPacketSize = 64;
        p.MaxRandomPacketSize = 1500;
        p.GenerateRandomPacketSize = 1;
        p.PacketFormat = 0xFF020001u;
        p.PacketVerifyPercentage = 100;
        p.VerifyReceiveData = 1;
        p.ClearStatsCounts = 1;
        p.MaxMissingPackets = 10;
        return p;
    }
    u32 LoopbackMode() {
        OXA_LINK_SETTINGS settings;
        memset(&settings, 0, sizeof(settings));
        settings.Size = sizeof(settings);
        EXPECT_EQ(OxaGetLinkSettings(node_->Handle, &settings), 0u);
        return settings.LoopbackMode;
    }
};

TEST_F(VaroLoopback, MacAndPhyLoopbackPassAndRestore) {
    Open(Preset(Default()));
    u32 stop = 0;
    EXPECT_EQ(TevoTestMacLoopback(node_, Frames(1000), NULL, 0, NULL, &stop), 0u);
    EXPECT_EQ(node_->Stats.PacketsSent, 1000u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 1000u);
    EXPECT_EQ(LoopbackMode(), 0u);
    EXPECT_EQ(Csr(0x0100) & 0x2u, 0u) << "the receiver is off";
    EXPECT_EQ(TevoTestPhyLoopback(node_, Frames(1000), NULL, 0, NULL, &stop), 0u);
    EXPECT_EQ(node_->Stats.PacketsReceived, 1000u);
    EXPECT_EQ(LoopbackMode(), 0u);
}

TEST_F(VaroLoopback, LoopbackFaults) {
    u32 stop = 0;
    Open(Preset(Default()));
    EXPECT_EQ(TevoTestMacLoopback(node_, Frames(0), NULL, 0, NULL, &stop), 0xC86B701Cu) << "nothing sent";
    Close();
    // RCTL bit 7 stuck: MAC loopback reads back as transceiver loopback.
    Open(StuckRegister(Default(), 0x0100, 0, 0x80));
    EXPECT_EQ(TevoTestMacLoopback(node_, Frames(10), NULL, 0, NULL, &stop), 0xC86B701Bu);
}

// ---- The family's EEPROM test ----

class VaroEeprom : public VaroSelfTest {
protected:
    u16 Word(u32 index) {
        u16 value = 0;
        EXPECT_EQ(OxaReadEeprom16(node_->Handle, index, &value), 0u);
        return value;
    }
    // Rewrites a word, with the checksum made good when asked.
    void Edit(u32 index, u16 value, bool checksum) {
        ASSERT_EQ(OxaWriteEeprom16(node_->Handle, index, value), 0u);
        if (checksum) {
            ASSERT_EQ(OxaUpdateEepromChecksum(node_->Handle), 0u);
        }
    }
    void Next() { Close(); }
};

// The preset's first port with one EEPROM word of its image changed, the
// checksum word made good again when asked.
simhost::HostSpec EditedWord(const char* preset, u32 word, u16 xorBits, bool checksum) {
    return oxatest::HostBuilder(preset)
        .Driver()
        .EditDevice(0,
                    [=](simhost::DeviceSpec& d) {
                        std::vector<u8>& bytes = d.eepromBytes.at(0).bytes;
                        bytes.at(2 * word + 1) ^= static_cast<u8>(xorBits >> 8);
                        bytes.at(2 * word) ^= static_cast<u8>(xorBits);
                        if (checksum) {
                            u16 sum = 0;
                            for (u32 i = 0; i < 0x3F; i++) {
                                sum = static_cast<u16>(sum + (bytes[2 * i] | bytes[2 * i + 1] << 8));
                            }
                            const u16 fix = static_cast<u16>(0xBABA - sum);
                            bytes[0x7E] = static_cast<u8>(fix);
                            bytes[0x7F] = static_cast<u8>(fix >> 8);
                        }
                    })
        .Setup();
}

TEST_F(VaroEeprom, ChecksumSizeSignatureAndPresentBit) {
    const OXA_STATUS kFailed = 0xC86B8006u;
    const OXA_STATUS kUnconfigured = 0x486B7019u;
    struct Case {
        const char* what;
        const char* preset;
        int word;  // edited word, -1 none
        u16 xorBits;
        bool checksum;
        OXA_STATUS status;
    } cases[] = {
        {"default host", Default(), -1, 0, false, 0},
        {"zqc (no signature check)", "zqc", -1, 0, false, 0},
        {"zqa", "zqa", -1, 0, false, 0},
        {"zqf", "zqf", -1, 0, false, 0},
        {"a checksum broken", Default(), 0x30, 0x0001, false, kFailed},
        {"the signature of word 0x12", Default(), 0x12, 0xC000, true, kUnconfigured},
        {"the signature of word 0x0A", "zqf", 0x0A, 0x4000, true, kUnconfigured},
        {"zqc ignores its signature", "zqc", 0x12, 0xC000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.word >= 0 ? EditedWord(c.preset, static_cast<u32>(c.word), c.xorBits, c.checksum) : Preset(c.preset));
        EXPECT_EQ(TevoTestEeprom(node_), c.status);
        Next();
    }
    Open(StuckRegister(Default(), 0x0010, 0x100, 0));
    EXPECT_EQ(TevoTestEeprom(node_), kFailed) << "EEC bit 8 clear";
}

TEST_F(VaroEeprom, IntegratedLanWriteTest) {
    Open(Preset("vrb"));
    const u16 word = Word(0x30);
    const u16 checksum = Word(0x3F);
    EXPECT_EQ(TevoTestEeprom(node_), 0u);
    EXPECT_EQ(Word(0x30), word);
    EXPECT_EQ(Word(0x3F), checksum);
    // A bad checksum: the write test's updates rewrite it.
    Edit(0x31, static_cast<u16>(Word(0x31) ^ 0x10), false);
    EXPECT_EQ(TevoTestEeprom(node_), 0u);
    EXPECT_EQ(_TevoVaroReadVsccRegister(node_), 0xFFFFFFFFu) << "no platform bridge";
    EXPECT_EQ(_TevoValidateVrbNvmConfig(node_), 0u) << "an unreadable VSCC is not checked";
}

TEST_F(VaroEeprom, WriteTestWritesNothingWithoutItsSavedWord) {
    Open(WithFaults(Default(), [](simhost::GigabitFaultSpec& f) { f.eerdNeverCompletes = true; }));
    EXPECT_EQ(_TevoVaroTestEepromWrite(node_), 0xC86B8006u);
}

}  // namespace
