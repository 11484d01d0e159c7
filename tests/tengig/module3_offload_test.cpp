// Module 3's offloads on simulated 10-gigabit ports, through the public
// adapter calls: what each offload-mode change programs and answers, the
// offload fields the send path leaves in the transmit ring and what the
// model does with them on the way back through MAC loopback, the security
// and hash results read from receive descriptors, and the open's test
// defaults.
#include "adapters/module3/mika_offload.h"

#include "access/src/hwbus_i.h"
#include "access/src/oxaoffload.h"

#include "tests/tengig/module3_offload.h"

namespace {

using tgtest::kZrm;
using tgtest::kZrn;
using tgtest::Module3Offload;
constexpr u32 kPayload = 1000;

// A TCP/IPv4 frame to the port's own address: MAC 14, IP 20, TCP 20, the
// checksums left 0.
std::vector<u8> TcpFrame(OXA_ADAPTER_HANDLE handle, u32 payload) {
    std::vector<u8> frame = oxatest::OwnAddressFrame(handle, 54 + payload, 3);
    frame[12] = 0x08;
    frame[13] = 0x00;
    u8* ip = frame.data() + 14;
    const u32 total = 40 + payload;
    const u8 header[20] = {0x45,
                           0,
                           static_cast<u8>(total >> 8),
                           static_cast<u8>(total),
                           0,
                           1,
                           0x40,
                           0,
                           64,
                           6,
                           0,
                           0,
                           192,
                           168,
                           0,
                           1,
                           192,
                           168,
                           0,
                           2};
    memcpy(ip, header, sizeof(header));
    u8* tcp = ip + 20;
    memset(tcp, 0, 20);
    tcp[0] = 0x12;
    tcp[1] = 0x34;
    tcp[3] = 80;
    tcp[12] = 0x50;
    return frame;
}

u32 OnesSum(const u8* bytes, size_t length, u32 sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<u32>(bytes[i]) << 8 | bytes[i + 1];
    }
    if (length & 1) {
        sum += static_cast<u32>(bytes[length - 1]) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum;
}

OXA_PACKET_CONTEXT TcpContext(u32 payload) {
    OXA_PACKET_CONTEXT pc;
    memset(&pc, 0, sizeof(pc));
    pc.HeaderFlags = 0x12;  // IPv4, TCP
    pc.MacHeaderLength = 14;
    pc.IpHeaderLength = 20;
    pc.IsIpv4 = 1;
    pc.L4HeaderLength = 20;
    pc.L4Type = 1;
    pc.MaximumSegmentSize = 1460;
    pc.PayloadLength = static_cast<u16>(payload);
    return pc;
}

// ---- Mode changes ----

// Each change as the core sees it: the answer and the mode it stores. A
// bit whose feature has no tear-down switches off alone, and a failing
// step is not hidden by a later one that works.
TEST_F(Module3Offload, ModeChangesAnswerTheFirstFailingStep) {
    const struct {
        u32 from;
        u32 to;
        OXA_STATUS status;
        u32 stored;
    } cases[] = {
        {0, 0x40, 0, 0x40},
        {0, 0x400000, OXA_STATUS_FEATURE_UNSUPPORTED(), 0},
        {0x2000, 0, 0, 0},
        {0x8000, 0xC000, 0, 0xC000},
        {0, 0xC000, OXA_STATUS_OS_INIT_FAILED(), 0},
        {0, 0x1C000, OXA_STATUS_OS_INIT_FAILED(), 0},
        {0x4, 0x0, 0, 0},
    };
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    // The security tables stay as they are: no row to load.
    _OXA_IPSEC_PARAMS ipsec = {};
    ASSERT_EQ(OxaGetIpSecParams(handle, &ipsec), 0u);
    ipsec.NoProgramming = 1;
    ASSERT_EQ(OxaSetIpSecParams(handle, &ipsec), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " -> " << c.to);
        handle->OffloadMode = c.from;
        EXPECT_EQ(OxaSetOffloadMode(handle, c.to), c.status);
        EXPECT_EQ(OxaGetOffloadMode(handle), c.stored);
    }
    // 0 -> 0x40 writes nothing; 0 -> 0xC000 set MACsec up before IPsec was
    // refused.
    handle->OffloadMode = 0;
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x40), 0u);
    EXPECT_TRUE(Writes(handle).empty());
    SetReg(handle, 0x8A04, 0);
    handle->OffloadMode = 0;
    EXPECT_EQ(OxaSetOffloadMode(handle, 0xC000), OXA_STATUS_OS_INIT_FAILED());
    EXPECT_EQ(Reg(handle, 0x8A04), 0x00FFFF22u) << "MACsec programmed from the defaults";
    // 0x8000 -> 0xC000: MACsec programmed, the IPsec enables left on.
    SetReg(handle, 0x8A04, 0);
    SetReg(handle, 0x8900, 1);
    SetReg(handle, 0x8E00, 1);
    handle->OffloadMode = 0x8000;
    ASSERT_EQ(OxaSetOffloadMode(handle, 0xC000), 0u);
    EXPECT_EQ(Reg(handle, 0x8A04), 0x00FFFF22u);
    EXPECT_EQ(Reg(handle, 0x8900) & 1u, 1u);
    EXPECT_EQ(Reg(handle, 0x8E00) & 1u, 1u);
}

// The offload capabilities a zrn reports by its revision.
TEST_F(Module3Offload, CapabilitiesByRevision) {
    const struct {
        u8 revision;
        u32 capabilities;
    } cases[] = {{2, 0x7FFFE05Du}, {1, 0x0FFFE05Du}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.revision));
        OXA_ADAPTER_HANDLE handle = Running(kZrn, c.revision);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->OffloadCapabilities, c.capabilities);
        Again();
    }
}

// Segmentation sets 0x4240 bits 0 and 10 and waits 100 ms; coalescing
// masks the interrupts before its register list.
TEST_F(Module3Offload, EnablesWriteTheirRegisters) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    SetReg(handle, 0x4240, 0);
    u64 before = simhost::ClockNs();
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x2000), 0u);
    EXPECT_EQ(Reg(handle, 0x4240) & 0x401u, 0x401u);
    EXPECT_GE(simhost::ClockNs() - before, 100000000u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0), 0u);

    SetReg(handle, 0x12000, 0x2);
    SetReg(handle, 0x2F00, 0x80);
    simhost::ClearTrace(host_);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x20000), 0u);
    const std::vector<std::string> writes = Writes(handle);
    const std::vector<std::string> masks = {"0x00810=0x00000000", "0x00888=0xFFFFFFFF", "0x11068=0x000FFFFF"};
    ASSERT_GE(writes.size(), masks.size() + 7);
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 3), masks);
    EXPECT_EQ(Reg(handle, 0x0900) & 0x80u, 0x80u);
    EXPECT_EQ(Reg(handle, 0x102C) & 1u, 1u);
    EXPECT_EQ(Reg(handle, 0x12000) & 3u, 1u);
    EXPECT_EQ(Reg(handle, 0x4240) & 2u, 2u);
    EXPECT_EQ(Reg(handle, 0x2100) & 0x2000000u, 0x2000000u);
    EXPECT_EQ(Reg(handle, 0x2F00) & 0x80u, 0u);
    EXPECT_EQ(Reg(handle, 0x5480) & 0x110u, 0x110u);
}

// The congestion-management tag on zrn, and zrm's refusal.
TEST_F(Module3Offload, CmTag) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x80000), 0u);
    EXPECT_EQ(Reg(handle, 0x4A90) & 0xFFu, 0xFFu);
    EXPECT_EQ(Reg(handle, 0x8B00) >> 16, 0x8886u);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0), 0u);
    EXPECT_EQ(Reg(handle, 0x4A90) & 0xFFu, 0u);
    Again();
    handle = Running(kZrm);
    ASSERT_NE(handle, nullptr);
    simhost::ClearTrace(host_);
    EXPECT_EQ(_OxaMikaSetupCmTagOffload(handle, 1), OXA_STATUS_FEATURE_UNSUPPORTED());
    EXPECT_EQ(_OxaMikaSetupCmTagOffload(handle, 0), 0u);
    EXPECT_TRUE(Writes(handle).empty());
}

// The test headers of a revision-2 zrn: their random fields within the
// hardware's ranges, read back through slot 218, and reset when left.
TEST_F(Module3Offload, TestHeaders) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn, 2);
    ASSERT_NE(handle, nullptr);
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(OxaSetOffloadMode(handle, 0x10000000), 0u);
        const u32 length = Reg(handle, 0x5B80) >> 18;
        EXPECT_GE(length, 2u);
        EXPECT_LE(length, 31u);
        EXPECT_EQ(Reg(handle, 0x5B84), 0x80008909u);
        ASSERT_EQ(OxaSetOffloadMode(handle, 0x40000000), 0u);
        const u32 sia = Reg(handle, 0x5B00);
        EXPECT_GE(sia >> 18, 2u);
        EXPECT_LE(sia >> 18, 29u);
        EXPECT_EQ(sia & 0xFFFFu, 0u);
        u32 w0 = 0;
        u32 w1 = 0;
        u32 f[3] = {0, 0, 0};
        ASSERT_EQ(OxaGetCtsSiaHeaderInfo(handle, 0x40000000, &w0, &w1, &f[0], &f[1], &f[2]), 0u);
        EXPECT_EQ(w0, sia);
        EXPECT_EQ(w1, 0x80000000u);
        EXPECT_EQ(f[0] * 10000 + f[1] * 100 + f[2], 181617u);
        ASSERT_EQ(OxaSetOffloadMode(handle, 0), 0u);
        for (u32 reg : {0x5B84u, 0x5B8Cu, 0x5B04u}) {
            EXPECT_EQ(Reg(handle, reg), 0x7FFFFFFFu) << std::hex << reg;
        }
    }
}

// A full open fills the MACsec and 5-tuple test records and writes no
// register for them.
TEST_F(Module3Offload, FullOpenStoresTheTestDefaults) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    _OXA_MACSEC_PARAMS macsec;
    ASSERT_EQ(OxaGetMacSecParams(handle, &macsec), 0u);
    u32 word = 0;
    memcpy(&word, macsec.Data + OXA_MACSEC_TRANSMIT_MODE, 4);
    EXPECT_EQ(word, 2u);
    memcpy(&word, macsec.Data + OXA_MACSEC_RECEIVE_MODE, 4);
    EXPECT_EQ(word, 2u);
    memcpy(&word, macsec.Data + OXA_MACSEC_PN_THRESHOLD, 4);
    EXPECT_EQ(word, 0xFFFFFFu);
    u8 mac[6] = {0};
    ASSERT_EQ(OxaReadAdapterMacAddress(handle, mac), 0u);
    EXPECT_EQ(memcmp(macsec.Data + OXA_MACSEC_SCI_LOW, mac, 6), 0);

    std::vector<u8> entries(OxaGetFilterCount(handle, OXA_FILTER_KIND_TUPLE) * OXA_TUPLE_FILTER_BYTES, 0xEE);
    _OXA_TUPLE_PARAMS tuple;
    memset(&tuple, 0, sizeof(tuple));
    tuple.Entries = entries.data();
    ASSERT_EQ(OxaGet5TupleParams(handle, &tuple), 0u);
    const u8 tmpl[18] = {20, 0, 0, 0, 21, 0, 0, 0, 20, 0, 21, 0, 0, 1, 0, 1, 1, 1};
    EXPECT_EQ(memcmp(entries.data(), tmpl, sizeof(tmpl)), 0);
    EXPECT_EQ(entries[OXA_TUPLE_FILTER_BYTES], 0u) << "the rest of the array zeroed";
    for (u32 rule = 0; rule < 10; ++rule) {
        u32 generated = 0;
        memcpy(&generated,
               reinterpret_cast<const u8*>(&tuple) + OXA_TUPLE_PARAMS_BUILTIN_RULES + rule * OXA_TUPLE_FILTER_BYTES, 4);
        EXPECT_NE(generated, 0u) << "generated filter " << rule << " in the record";
    }
    EXPECT_EQ(reinterpret_cast<const u8*>(&tuple)[OXA_TUPLE_PARAMS_REMOVE_FIRST], 1u);
}

// ---- Descriptor fields ----

// One frame sent on an advanced queue in MAC loopback per offload: the
// context descriptor (when one goes first) and the data descriptor as the
// send path left them in the ring.
TEST_F(Module3Offload, DescriptorFieldsInTheRing) {
    struct Case {
        const char* name;
        u32 mode;
        std::function<void(OXA_ADAPTER_HANDLE, OXA_PACKET_CONTEXT*)> edit;
        bool context;
        std::function<void(const OXA_MIKA_DESCRIPTOR&, const OXA_MIKA_DESCRIPTOR&)> check;
    };
    const u32 payload = kPayload;
    const Case cases[] = {
        {"segmentation", 0x2000, nullptr, true,
         [](const OXA_MIKA_DESCRIPTOR& c, const OXA_MIKA_DESCRIPTOR& d) {
             EXPECT_EQ(c.d[0], 0x1C14u);
             EXPECT_EQ(c.d[2], 0x20200C00u);
             EXPECT_EQ(c.d[3], 0x05B41400u);
             EXPECT_EQ(d.d[2] & 0x82000000u, 0x82000000u);
             EXPECT_EQ((d.d[3] >> 8) & 0x3Fu, 3u);
             EXPECT_EQ(d.d[3] >> 14, kPayload);
         }},
        {"TCP checksum", 0x4, nullptr, true,
         [](const OXA_MIKA_DESCRIPTOR& c, const OXA_MIKA_DESCRIPTOR& d) {
             EXPECT_NE(d.d[3] & 0x200u, 0u);
             EXPECT_EQ(d.d[3] & 0x100u, 0u);
             EXPECT_EQ(c.d[2] & 0x20200800u, 0x20200800u);
         }},
        {"IPsec", 0x8000,
         [](OXA_ADAPTER_HANDLE h, OXA_PACKET_CONTEXT*) {
             _OXA_IPSEC_PARAMS ipsec = {};
             ASSERT_EQ(OxaGetIpSecParams(h, &ipsec), 0u);
             u8* row = static_cast<u8*>(h->IpSecParams.SaTable) + 5 * OXA_IPSEC_SA_BYTES;
             const u32 esp = 2;
             memcpy(row + OXA_IPSEC_SA_MODE, &esp, 4);
             ASSERT_EQ(_OxaSetCurrentIpSecSa(h, 5), 0u);
         },
         true,
         [](const OXA_MIKA_DESCRIPTOR& c, const OXA_MIKA_DESCRIPTOR& d) {
             EXPECT_NE(d.d[3] & 0x400u, 0u);
             EXPECT_EQ(c.d[1], 5u);
             EXPECT_EQ(c.d[2] & 0x6000u, 0x6000u);
         }},
        {"MACsec", 0x4000, nullptr, false,
         [](const OXA_MIKA_DESCRIPTOR&, const OXA_MIKA_DESCRIPTOR& d) {
             EXPECT_EQ(d.d[2] & 0xFFFF0000u, 0x2B300000u | 0x40000u) << "only the MACsec bit added";
         }},
        {"timesync", 0x10000, nullptr, false,
         [](const OXA_MIKA_DESCRIPTOR&, const OXA_MIKA_DESCRIPTOR& d) { EXPECT_NE(d.d[2] & 0x80000u, 0u); }},
        {"FCoE", 0x800000, [](OXA_ADAPTER_HANDLE h, OXA_PACKET_CONTEXT*) { h->FcoeFrameLength = 72; }, true,
         [](const OXA_MIKA_DESCRIPTOR& c, const OXA_MIKA_DESCRIPTOR& d) {
             EXPECT_EQ(c.d[0] & 0xFFFFu, 0x3800u | 64u);
             EXPECT_EQ(c.d[1] & 0x5400u, 0x5400u);
             EXPECT_EQ(c.d[2] & 0x20208000u, 0x20208000u);
             EXPECT_EQ(d.d[2] & 0x23300000u, 0x23300000u);
             EXPECT_EQ(d.d[3] & 0x80u, 0x80u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OXA_ADAPTER_HANDLE handle = Running(kZrn);
        ASSERT_NE(handle, nullptr);
        _OXA_IPSEC_PARAMS ipsec = {};
        ASSERT_EQ(OxaGetIpSecParams(handle, &ipsec), 0u);
        ipsec.NoProgramming = 1;
        ASSERT_EQ(OxaSetIpSecParams(handle, &ipsec), 0u);
        ASSERT_EQ(OxaSetTxDescriptorType(handle, 1), 0u);
        MacLoopback(handle);
        OXA_PACKET_CONTEXT pc = TcpContext(payload);
        if (c.edit) {
            c.edit(handle, &pc);
        }
        ASSERT_EQ(OxaSetOffloadMode(handle, c.mode), 0u);
        ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &pc), 0u);
        EXPECT_EQ(handle->PacketContext.Changed, 1u);
        const u32 first = TxNext(handle, 0);
        const std::vector<u8> frame = TcpFrame(handle, payload);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<u32>(frame.size()), 500, NULL),
                  0u);
        EXPECT_EQ(handle->PacketContext.Changed, 0u) << "cleared by the send";
        EXPECT_EQ(TxNext(handle, 0), first + (c.context ? 2u : 1u));
        const OXA_MIKA_DESCRIPTOR context = TxRing(handle, 0, first);
        const OXA_MIKA_DESCRIPTOR data = TxRing(handle, 0, c.context ? first + 1 : first);
        c.check(context, data);
        if (c.mode == 0x10000) {
            u64 stamp = 0;
            EXPECT_EQ(OxaTimesyncGetTxPacketTimestamp(handle, &stamp), 0u) << "the transmit stamp captured";
        }
        EXPECT_EQ(oxatest::ReceivedFrame(handle).size(), frame.size()) << "the frame came back";
        Again();
    }
}

// The model inserts the checksums the data descriptor asks for at the
// context descriptor's header lengths; a legacy queue gets no fields and
// its frame comes back as it was sent.
TEST_F(Module3Offload, ChecksumsInsertedOnTheWayOut) {
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    MacLoopback(handle);
    ASSERT_EQ(OxaSetOffloadMode(handle, 0x5), 0u);
    OXA_PACKET_CONTEXT pc = TcpContext(200);
    ASSERT_EQ(OxaUpdatePacketContextInfo(handle, &pc), 0u);
    const std::vector<u8> frame = TcpFrame(handle, 200);
    for (u32 type : {1u, 0u}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(OxaSetTxDescriptorType(handle, type), 0u);
        const u32 first = TxNext(handle, 0);
        ASSERT_EQ(OxaTransmitDataOnQueueAndConfirm(handle, 0, frame.data(), static_cast<u32>(frame.size()), 500, NULL),
                  0u);
        const std::vector<u8> back = oxatest::ReceivedFrame(handle);
        ASSERT_EQ(back.size(), frame.size());
        if (type == 0) {
            EXPECT_EQ(back, frame);
            EXPECT_EQ(TxNext(handle, 0), first + 1) << "no context descriptor";
            const OXA_MIKA_DESCRIPTOR d = TxRing(handle, 0, first);
            EXPECT_EQ(d.d[2] & 0x00FF0000u, 0u) << "no checksum offset";
            EXPECT_EQ(d.d[3] & 0x0000FF00u, 0u) << "no checksum start";
            continue;
        }
        EXPECT_EQ(OnesSum(back.data() + 14, 20), 0xFFFFu) << "IPv4 header checksum";
        u32 pseudo = OnesSum(back.data() + 26, 8);
        pseudo += 6 + 220;
        EXPECT_EQ(OnesSum(back.data() + 34, 220, pseudo), 0xFFFFu) << "TCP checksum";
        EXPECT_NE(back[50] | back[51], 0);
    }
}

// ---- Receive results ----

TEST_F(Module3Offload, ReceiveResultsOfHandMadeDescriptors) {
    const struct {
        u32 d0, d1, d2;
        OXA_STATUS status;
        u32 flags;
    } cases[] = {
        {0x1000, 0, 0x00020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x10000},
        {0x2000, 0, 0x08020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x20000},
        {0x3000, 0, 0x10020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x40000},
        {0x1000, 0, 0x18020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x80000},
        {0, 0, 0x00020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x1000},
        {0, 0, 0x08020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x2000},
        {0, 0, 0x10020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x4000},
        {0, 0, 0x18020000u, OXA_STATUS_FEATURE_NOT_ENABLED(), 0x8000},
        {0, 0, 0, OXA_STATUS_FEATURE_NOT_ENABLED(), 0},
        {0x1006, 0xCAFEF00Du, 0x08020000u, 0, 0x20000 | 6u << 23},
        {0x0006, 0xCAFEF00Du, 0, 0, 6u << 23},
    };
    OXA_ADAPTER_HANDLE handle = Running(kZrn);
    ASSERT_NE(handle, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.d0 << " " << c.d2);
        handle->RssParams.LastHash = 0;
        OXA_MIKA_DESCRIPTOR d = {{c.d0, c.d1, c.d2, 0}};
        u32 flags = 0;
        EXPECT_EQ(_OxaMikaCheckRxOffloadResults(handle, &d, &flags), c.status);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(handle->RssParams.LastHash, c.d1);
    }
    Again();
    handle = Running(kZrm);
    ASSERT_NE(handle, nullptr);
    OXA_MIKA_DESCRIPTOR d = {{0x1006, 1, 0x18020000u, 0}};
    u32 flags = 0;
    EXPECT_EQ(_OxaMikaCheckRxOffloadResults(handle, &d, &flags), OXA_STATUS_FEATURE_NOT_ENABLED());
    EXPECT_EQ(flags, 0u);
}

}  // namespace
