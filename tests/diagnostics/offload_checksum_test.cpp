// The checksum and VLAN offload tests on opened ports of simulated hosts:
// the public calls end to end once each, the slot functions with small
// frame counts, the family's hooks (slots 10 and 13), the slots the
// family fills, and the knobs of the controller model that make each test
// fail.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaos.h"
#include "adapters/module0/varo_d.h"
#include "diagnostics/src/tevodiag_offload.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"
#include "simhost/hostimpl.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const OXA_STATUS kExpectedPacket = 0xC86B7014u;

// A host of this tree's machine with port 0 edited (its device, knobs).
simhost::HostSpec PortWith(const std::function<void(simhost::DeviceSpec&)>& edit) {
    simhost::HostSpec setup = diagtest::PortHost();
    if (edit) {
        edit(setup.devices.at(0));
    }
    return setup;
}

// The zqu (MAC type 64): advanced contexts, SCTP CRC offloads.
void Zqu(simhost::DeviceSpec& d) {
    d.device = 0x1509;
}

// The offload modes the test asked for, with the frame format the record
// held at each.
struct ModeSet {
    u32 Mode;
    u32 Format;
};
std::vector<ModeSet> g_modes;
const TxrxParameters* g_parameters = NULL;
OXA_STATUS RecordMode(OXA_ADAPTER_HANDLE handle, u32 mode) {
    g_modes.push_back({mode, g_parameters != NULL ? g_parameters->PacketFormat : 0});
    handle->OffloadMode = mode;
    return 0;
}

class OffloadChecksum : public diagtest::DiagHostTest {
protected:
    void TearDown() override {
        g_modes.clear();
        g_parameters = NULL;
        Global_OxaFailAllocations = 0;
        Global_OxaAllocationsBeforeFailure = 0;
        diagtest::DiagHostTest::TearDown();
    }
    // The host's first port, opened for the diagnostics.
    void Open(const simhost::HostSpec& setup) {
        Start(setup);
        ASSERT_EQ(TevoGenerateAdapterList(3, 0, &head_), 0u);
        ASSERT_GE(TevoGetNumberOfAdaptersInList(head_), 1u);
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
    }
    // The record the slot tests start from: fixed-size frames, every frame
    // compared.
    TxrxParameters Record(u64 frames, u32 mode = 0) {
        TxrxParameters p;
        memset(&p, 0, sizeof(p));
        p.PacketsToSend = frames;
        p.PacketSize = 200;
        p.OffloadMode = mode;
        p.PacketFormat = 0xFF190001u;
        p.PacketVerifyPercentage = 100;
        p.VerifyReceiveData = 1;
        return p;
    }
    u64 Sent() const { return node_->Stats.PacketsSent; }
    u32 Reg(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, diagtest::SlotOf(node_), 0, offset, 4, &value));
        return value;
    }

    ADAPTER_NODE* node_ = NULL;
    u32 stop_ = 0;
};

// ---- The public calls, once each ----

TEST_F(OffloadChecksum, ReceiveChecksumCallPassesOnTheDefaultHost) {
    Open(diagtest::PortHost());
    EXPECT_EQ(TevoTestRxChecksumOffload(node_, NULL, &stop_), 0u);
    EXPECT_EQ(Sent(), 30000u);  // both phases of 15000 frames
}

TEST_F(OffloadChecksum, TransmitChecksumCallPassesAndRestoresTheOffloadMode) {
    Open(diagtest::PortHost());
    ASSERT_EQ(OxaSetOffloadMode(node_->Handle, 0x10u), 0u);
    EXPECT_EQ(TevoTestTxChecksumOffload(node_, NULL, &stop_), 0u);
    EXPECT_EQ(Sent(), 3u * 15000u);
    EXPECT_EQ(OxaGetOffloadMode(node_->Handle), 0x10u);
}

TEST_F(OffloadChecksum, VlanCallPassesAndLeavesFilteringOff) {
    Open(diagtest::PortHost());
    EXPECT_EQ(TevoTestVlan(node_, NULL, &stop_), 0u);
    // Phase 2: ids 32-63 and the even ids 4064-4094, none of them received.
    EXPECT_EQ(Sent(), 4096u + 48u);
    EXPECT_EQ(Reg(0x0100) & (1u << 18), 0u) << "VLAN filtering off";
    EXPECT_EQ(Reg(0x0000) & (1u << 30), 0u) << "tag stripping off";
}

TEST_F(OffloadChecksum, ClientVlanTestOnTheIntegratedLanPort) {
    Open(oxatest::HostBuilder("vrb").Driver().Setup());
    EXPECT_EQ(TevoTestVlan(node_, NULL, &stop_), 0u);
    EXPECT_EQ(Sent(), 10u);
}

// ---- The slots with small counts ----

TEST_F(OffloadChecksum, NoFramesToSendSendsNothingAndPasses) {
    Open(diagtest::PortHost());
    TxrxParameters p = Record(0, 0x10);
    EXPECT_EQ(_TevoGenericTestRxChecksumOffload(node_, &p, NULL, &stop_), 0u);
    p = Record(0);
    EXPECT_EQ(_TevoGenericTestTxChecksumOffload(node_, &p, NULL, &stop_), 0u);
    EXPECT_EQ(Sent(), 0u);
}

TEST_F(OffloadChecksum, TransmitPhasesTakeTheirModesAndFormatsFromTheCallersVariant) {
    struct Case {
        u32 Caller;
        u32 Variants[3];
        u32 Formats[3];
    };
    const u32 l2 = 0x10000000u;
    const u32 l3 = 0x20000000u;
    const u32 sia = 0x40000000u;
    const Case cases[] = {
        {0x0u, {0, 0, 0}, {0xFF190001u, 0xFF060001u, 0xFF080001u}},
        {0x1u, {0, 0, 0}, {0xFF190001u, 0xFF060001u, 0xFF080001u}},
        {l2 | 0x1u, {l2, l2, l2}, {0xFF270001u, 0xFF0D0001u, 0xFF2A0001u}},
        {l3, {l3, l3, l3}, {0xFF280001u, 0xFF0E0001u, 0xFF2C0001u}},
        {l3 | 0x1u, {0, l3, l3}, {0xFF190001u, 0xFF0E0001u, 0xFF2C0001u}},
        {sia, {sia, sia, sia}, {0xFF290001u, 0xFF0F0001u, 0xFF2D0001u}},
        {sia | 0x1u, {0, 0, 0}, {0xFF190001u, 0xFF060001u, 0xFF080001u}},
    };
    Open(diagtest::PortHost());
    // The adapter's own switch refuses header bits it lacks: a stand-in
    // that claims them all records the modes.
    node_->Handle->Functions.SetOffloadMode = RecordMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Caller);
        g_modes.clear();
        node_->Handle->OffloadCapabilities = 0xFFFFFFFFu;
        node_->Handle->OffloadMode = 0x80u;  // so that the first switch to 0 is one
        TxrxParameters p = Record(0, c.Caller);
        g_parameters = &p;
        EXPECT_EQ(_TevoGenericTestTxChecksumOffload(node_, &p, NULL, &stop_), 0u);
        ASSERT_EQ(g_modes.size(), 6u);
        const u32 phaseBits[3] = {0x1u, 0x5u, 0xDu};
        u32 collected = 0;
        for (u32 phase = 0; phase < 3; phase++) {
            collected |= c.Variants[phase];
            EXPECT_EQ(g_modes[2 * phase].Mode, 0u) << phase;
            EXPECT_EQ(g_modes[2 * phase + 1].Mode, phaseBits[phase] | collected) << phase;
            EXPECT_EQ(g_modes[2 * phase + 1].Format, c.Formats[phase]) << phase;
        }
    }
}

TEST_F(OffloadChecksum, TransmitChecksumPassesOnBothContextFormsAndFailsWithoutInsertion) {
    struct Case {
        const char* Name;
        bool Zqu;
        bool Ignored;  // tx_checksum_ignored
        OXA_STATUS Result;
        u64 Sent;
        u32 Format;  // the phase it ended in
    };
    const Case cases[] = {
        {"extended contexts", false, false, 0, 15, 0xFF080001u},
        {"advanced contexts", true, false, 0, 15, 0xFF080001u},
        {"no insertion", false, true, diagtest::kValidation, 1, 0xFF190001u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(PortWith([&c](simhost::DeviceSpec& d) {
            if (c.Zqu) {
                Zqu(d);
            }
            d.gigabitFaults.txChecksumIgnored = c.Ignored;
        }));
        TxrxParameters p = Record(5);
        EXPECT_EQ(_TevoGenericTestTxChecksumOffload(node_, &p, NULL, &stop_), c.Result);
        EXPECT_EQ(Sent(), c.Sent);
        EXPECT_EQ(p.PacketFormat, c.Format);
        TevoFreeAdapterList(&head_);
    }
}

TEST_F(OffloadChecksum, ReceiveChecksumFailsAtTheFirstFrameReportedWrongly) {
    struct Case {
        const char* Name;
        u32 Mode;
        bool Lies;  // rx_checksum_lies
        OXA_STATUS Result;
        u64 Sent;
    };
    const Case cases[] = {
        {"checked", 0x10u, false, 0, 6},
        // Phase 1's first frame is reported good.
        {"lies", 0x10u, true, diagtest::kValidation, 4},
        // No IPCS on the first frame.
        {"not checked", 0, false, diagtest::kValidation, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(PortWith([&c](simhost::DeviceSpec& d) { d.gigabitFaults.rxChecksumLies = c.Lies; }));
        TxrxParameters p = Record(3, c.Mode);
        EXPECT_EQ(_TevoGenericTestRxChecksumOffload(node_, &p, NULL, &stop_), c.Result);
        EXPECT_EQ(Sent(), c.Sent);
        TevoFreeAdapterList(&head_);
    }
}

TEST_F(OffloadChecksum, ChecksumTestsWithoutTheirBuffersAnswerNotEnoughSpace) {
    Open(diagtest::PortHost());
    for (u32 test = 0; test < 2; test++) {
        SCOPED_TRACE(test);
        TxrxParameters p = Record(3, 0x10);
        // No heap memory for the whole test.
        Global_OxaFailAllocations = 0xFFFFu;
        Global_OxaAllocationsBeforeFailure = 0;
        const u64 before = Sent();
        const OXA_STATUS status = test == 0 ? _TevoGenericTestRxChecksumOffload(node_, &p, NULL, &stop_)
                                            : _TevoGenericTestTxChecksumOffload(node_, &p, NULL, &stop_);
        Global_OxaFailAllocations = 0;
        EXPECT_EQ(status, diagtest::kNotEnoughSpace);
        EXPECT_EQ(Sent(), before);
    }
    // Slot 10's own buffer.
    TxrxParameters p = Record(1, 0x10);
    u8 good = 7;
    Global_OxaFailAllocations = 1;
    EXPECT_EQ(_TevoVaroReceiveAndCheckIpv4Checksum(node_, &p, 0, &good), diagtest::kNotEnoughSpace);
    EXPECT_EQ(good, 7);
}

// ---- Slot 10 on the model ----

TEST_F(OffloadChecksum, Slot10ReportsTheIpv4ChecksumStateOfTheReceivedFrame) {
    struct Case {
        const char* Name;
        u32 Mode;  // 0x10: the receive IPv4 checksum check
        bool Corrupt;
        bool Send;
        OXA_STATUS Result;
        u8 Good;  // 9: not written
    };
    const Case cases[] = {
        {"IPCS with IPE", 0x10u, true, true, 0, 0},
        {"IPCS alone", 0x10u, false, true, 0, 1},
        {"no IPCS", 0, false, true, diagtest::kValidation, 9},
        {"no frame", 0x10u, false, false, kExpectedPacket, 9},
    };
    Open(diagtest::PortHost());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TxrxParameters p = Record(1, c.Mode);
        OxaSetRxDescriptorType(node_->Handle, 0);
        _TevoStartAdapterForTest(node_, &p, NULL, 1);
        OxaSetOffloadMode(node_->Handle, 0);
        OxaSetOffloadMode(node_->Handle, c.Mode);
        _TevoOffloadLoopback(node_, NULL);
        _TevoOffloadLink(node_, &p, &stop_);
        _TevoOffloadAddress(node_);
        std::vector<u8> frame(TEVO_OFFLOAD_BUFFER_BYTES);
        const u16 length = _TevoBuildPacket(node_, &p, node_->PermanentMacAddress, 0, NULL, frame.data());
        ASSERT_GT(length, 34u);
        if (c.Corrupt) {
            frame[25] ^= 0x01;
        }
        if (c.Send) {
            ASSERT_EQ(_TevoOffloadSend(node_, &p, frame.data(), length, NULL), 0u);
        }
        u8 good = 9;
        EXPECT_EQ(node_->FuncPointers.TevoFuncReceiveAndCheckIpv4Checksum(node_, &p, 0, &good), c.Result);
        EXPECT_EQ(good, c.Good);
        OxaStopAdapter(node_->Handle);
    }
}

// ---- Slot 13's verdicts ----

TEST_F(OffloadChecksum, Slot13JudgesTheSctpDescriptor) {
    const u32 sctp = 1u << 10;
    const u32 checked = 1u << 5;
    const u32 wrong = 1u << 29;
    const u32 crc = 0x11223344u;
    struct Case {
        const char* Name;
        bool Zqp;  // MAC type 62, else 64
        u32 D0;
        u32 D2;
        u32 Mode;
        u32 Expected;
        u32 Pass;
        OXA_STATUS Result;
    };
    const Case cases[] = {
        {"MAC type 62", true, sctp, checked, 0x400000u, 0, 0, diagtest::kValidation},
        {"no SCTP bit", false, 0, checked, 0x400000u, 0, 0, diagtest::kValidation},
        {"transmit, CRC equal", false, sctp, 0, 0x200000u, crc, 0, 0},
        {"transmit, CRC unequal", false, sctp, 0, 0x200000u, crc + 1, 0, diagtest::kValidation},
        {"transmit, error bit", false, sctp, wrong, 0x200000u, crc, 0, diagtest::kValidation},
        {"not checked", false, sctp, 0, 0x400000u, 0, 0, diagtest::kValidation},
        {"pass 0, good", false, sctp, checked, 0x400000u, 0, 0, 0},
        {"pass 0, error bit", false, sctp, checked | wrong, 0x400000u, 0, 0, diagtest::kValidation},
        {"pass 1, error bit", false, sctp, checked | wrong, 0x400000u, 0, 1, 0},
        {"pass 1, good", false, sctp, checked, 0x400000u, 0, 1, diagtest::kValidation},
    };
    u8 frame[64] = {};
    frame[42] = 0x11;
    frame[43] = 0x22;
    frame[44] = 0x33;
    frame[45] = 0x44;
    for (const bool zqp : {true, false}) {
        Open(zqp ? oxatest::HostBuilder("zqp").Driver().Setup() : PortWith(Zqu));
        ASSERT_EQ(node_->FuncPointers.TevoFuncValidateSctpTxRxOffload == NULL, zqp) << "slot 13 above 63 only";
        for (const Case& c : cases) {
            if (c.Zqp != zqp) {
                continue;
            }
            SCOPED_TRACE(c.Name);
            node_->Handle->OffloadMode = c.Mode;
            auto word = [](u32 w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); };
            EXPECT_EQ(_TevoVaroValidateSctpTxRxOffload(node_, word(c.D0), word(0), word(c.D2), word(0),
                                                       word(c.Expected), frame, word(c.Pass)),
                      c.Result);
        }
        TevoFreeAdapterList(&head_);
    }
}

// ---- The SCTP tests on the zqu ----

TEST_F(OffloadChecksum, SctpTestsOnTheZqu) {
    struct Case {
        const char* Name;
        bool Transmit;
        bool Ignored;  // tx_checksum_ignored
        OXA_STATUS Result;
        u64 Sent;
    };
    const Case cases[] = {
        {"receive", false, false, 0, 200},
        {"transmit", true, false, 0, 100},
        {"transmit, no insertion", true, true, diagtest::kValidation, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(PortWith([&c](simhost::DeviceSpec& d) {
            Zqu(d);
            d.gigabitFaults.txChecksumIgnored = c.Ignored;
        }));
        TxrxParameters p = Record(0, c.Transmit ? 0x200000u : 0x400000u);
        p.AcceptBroadcastPackets = 1;
        const OXA_STATUS status = c.Transmit ? _TevoGenericTestSctpTxCrcOffload(node_, &p, NULL, &stop_)
                                             : _TevoGenericTestSctpRxCrcOffload(node_, &p, NULL, &stop_);
        EXPECT_EQ(status, c.Result);
        EXPECT_EQ(Sent(), c.Sent);
        EXPECT_EQ(p.PacketFormat, 0xFF0C0001u);
        EXPECT_EQ(OxaGetOffloadMode(node_->Handle), 0u) << "offload mode 0 at clean-up";
        TevoFreeAdapterList(&head_);
    }
}

// ---- The VLAN test's knobs ----

TEST_F(OffloadChecksum, VlanTestFailsWhenTagsAreNotStrippedOrNotFiltered) {
    struct Case {
        const char* Name;
        bool StripIgnored;
        bool FilterOpen;
        u64 MinSent;  // phase 1's frames at least
    };
    const Case cases[] = {
        {"vlan_strip_ignored", true, false, 1},
        {"vlan_filter_open", false, true, 4096 + 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(PortWith([&c](simhost::DeviceSpec& d) {
            d.gigabitFaults.vlanStripIgnored = c.StripIgnored;
            d.gigabitFaults.vlanFilterOpen = c.FilterOpen;
        }));
        TxrxParameters p = Record(0);
        const OXA_STATUS status = _TevoGenericTestVlan(node_, &p, NULL, &stop_);
        EXPECT_NE(status, 0u);
        if (c.FilterOpen) {
            EXPECT_EQ(status, diagtest::kValidation);
            EXPECT_EQ(Sent(), c.MinSent);
        } else {
            EXPECT_GE(Sent(), c.MinSent);
            EXPECT_LT(Sent(), 4096u) << "phase 2 not reached";
        }
        EXPECT_EQ(Reg(0x0100) & (1u << 18), 0u) << "VLAN filtering off";
        TevoFreeAdapterList(&head_);
    }
}

// ---- The slots the family fills ----

TEST_F(OffloadChecksum, TheFamilyFillsTheChecksumAndVlanSlotsByMacType) {
    enum Vlan { None, Client, Generic };
    struct Case {
        const char* Name;
        std::function<simhost::HostSpec()> Host;
        u32 Mac;
        Vlan Vlan47;
        bool Sctp;  // slots 13, 64, 65
    };
    const Case cases[] = {
        {"zqf", [] { return oxatest::HostBuilder("zqf").Driver().Setup(); }, 8, None, false},
        {"zqj", [] { return diagtest::PortHost(); }, 20, Generic, false},
        {"vrb", [] { return oxatest::HostBuilder("vrb").Driver().Setup(); }, 50, Client, false},
        {"zqp", [] { return oxatest::HostBuilder("zqp").Driver().Setup(); }, 62, Generic, false},
        {"zqu", [] { return PortWith(Zqu); }, 64, Generic, true},
        {"zqx", [] { return PortWith([](simhost::DeviceSpec& d) { d.device = 0x1521; }); }, 65, Generic, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(c.Host());
        ASSERT_EQ(OxaGetMacType(node_->Handle) & 0xFFFFu, c.Mac);
        const _TEVO_FUNC_POINTERS& t = node_->FuncPointers;
        EXPECT_EQ(t.TevoFuncReceiveAndCheckIpv4Checksum, &_TevoVaroReceiveAndCheckIpv4Checksum);
        EXPECT_EQ(t.TevoFuncTestTxChecksumOffload, &_TevoGenericTestTxChecksumOffload);
        EXPECT_EQ(t.TevoFuncTestRxChecksumOffload, &_TevoGenericTestRxChecksumOffload);
        EXPECT_EQ(t.TevoFuncTestVlan, c.Vlan47 == None     ? nullptr
                                      : c.Vlan47 == Client ? &_TevoClientTestVlan
                                                           : &_TevoGenericTestVlan);
        EXPECT_EQ(t.TevoFuncValidateSctpTxRxOffload, c.Sctp ? &_TevoVaroValidateSctpTxRxOffload : nullptr);
        EXPECT_EQ(t.TevoFuncTestSctpTxCrcOffload, c.Sctp ? &_TevoGenericTestSctpTxCrcOffload : nullptr);
        EXPECT_EQ(t.TevoFuncTestSctpRxCrcOffload, c.Sctp ? &_TevoGenericTestSctpRxCrcOffload : nullptr);
        TevoFreeAdapterList(&head_);
    }
}

}  // namespace
