// Frames that need the adapter: CTS and SIA headers from its configuration
// words, the offload-test frames under its offload mode, IPsec frames of its
// security associations and segments of IPsec sends. The adapter is the
// default host's first port, opened, with the 10-gigabit family's answers
// played by slots given to it here.
#include "tests/diagnostics/diag_host.h"
#include "tests/diagnostics/packet_fixture.h"

#include "access/src/oxaoffload.h"
#include "diagnostics/src/tevopacket.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using pkttest::Bytes;
using pkttest::Hex;
using pkttest::OnesSum;
using pkttest::WireBe16;
using pkttest::WireBe32;

// What the family would answer and what it was told.
struct Family {
    u32 Words[3][2];  // by kind: CTS L2, CTS L3, SIA
    std::vector<u32> DoubleVlan;
    std::vector<std::pair<u32, u32>> SiaUpdates;
    std::vector<OXA_PACKET_CONTEXT> Contexts;
    u32 SaRows = 0;
};
Family g_family;

u32 KindIndex(u32 kind) {
    return kind == 0x10000000u ? 0 : kind == 0x20000000u ? 1 : 2;
}
OXA_STATUS PlayCtsSiaInfo(OXA_ADAPTER_HANDLE, u32 kind, u32* w1, u32* w2, u32* p1, u32* p2, u32* p3) {
    const u32 k = KindIndex(kind);
    *w1 = g_family.Words[k][0];
    *w2 = g_family.Words[k][1];
    // The 10-gigabit family's bit positions.
    *p1 = k == 1 ? 19 : 18;
    *p2 = 16;
    *p3 = 17;
    return 0;
}
OXA_STATUS PlayDoubleVlan(OXA_ADAPTER_HANDLE, u8 enable) {
    g_family.DoubleVlan.push_back(enable);
    return 0;
}
OXA_STATUS PlaySiaUpdate(OXA_ADAPTER_HANDLE, u32 w1, u32 w2) {
    g_family.SiaUpdates.push_back({w1, w2});
    return 0;
}
OXA_STATUS KeepContext(OXA_ADAPTER_HANDLE adapter, OXA_PACKET_CONTEXT* context) {
    g_family.Contexts.push_back(*context);
    adapter->PacketContext = *context;
    return 0;
}
u32 SaRows(OXA_ADAPTER_HANDLE) {
    return g_family.SaRows;
}

bool IpChecksumOk(const u8* ip) {
    return OnesSum(ip, (ip[0] & 0xF) * 4) == 0xFFFF;
}

class OffloadFrame : public diagtest::DiagHostTest {
protected:
    void SetUp() override {
        diagtest::DiagHostTest::SetUp();
        g_family = Family();
        Start();
        ListPorts();
        node_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node_), 0u);
        OXA_ADAPTER_FUNCTIONS& f = node_->Handle->Functions;
        f.GetCtsSiaHeaderInfo = PlayCtsSiaInfo;
        f.EnableDoubleVlanTag = PlayDoubleVlan;
        f.UpdateSiaHeaderInfo = PlaySiaUpdate;
        f.UpdatePacketContextInfo = KeepContext;
        f.GetIpSecMaxSecurityAssociations = SaRows;
        params_ = TevoAllocateTxrxParametersStructure(1);
        params_->MaxRandomPacketSize = 1514;
        frame_.assign(pkttest::kFrameRoom, 0);
    }
    void TearDown() override {
        free(params_);
        if (node_ != nullptr) {
            EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        }
        diagtest::DiagHostTest::TearDown();
    }
    void Mode(u32 mode) { node_->Handle->OffloadMode = mode; }
    u16 Offload(u32 type, u32 size) {
        params_->PacketFormat = TEVO_PACKET_FORMAT(type, 0);
        params_->PacketSize = size;
        return _TevoBuildPacketForOffload(node_, params_, nullptr, 0, nullptr, F());
    }
    u8* F() { return frame_.data(); }
    Bytes At(u32 offset, u32 n) const { return Bytes(frame_.begin() + offset, frame_.begin() + offset + n); }
    _TEVO_HEADER_SLOT* Slot(u32 i) { return &node_->PacketInfo->Slots[i]; }
    u32 SlotWord(u32 i, u32 offset) {
        u32 v;
        memcpy(&v, Slot(i)->Header + offset, 4);
        return v;
    }
    Bytes Mac() const { return Bytes(node_->PermanentMacAddress, node_->PermanentMacAddress + 6); }
    Bytes Tags(u32 count) const {
        return count == 0 ? Bytes() : count == 1 ? Hex("81 00 00 64") : Hex("81 00 00 1e 81 00 00 64");
    }

    ADAPTER_NODE* node_ = nullptr;
    TxrxParameters* params_ = nullptr;
    Bytes frame_;
};

TEST_F(OffloadFrame, SiaWithoutFlagAHasItsOwnEtherTypeAndNoTrailingValue) {
    // Flag B set, skip length 3; the high bits of both words stay.
    g_family.Words[2][0] = 0xAB000000u | 0x20000u | (3u << 18);
    g_family.Words[2][1] = 0xA0001234u;
    std::vector<bool> seen(3, false);
    for (u32 seed = 1; seed < 40; seed++) {
        srand(seed);
        g_family.DoubleVlan.clear();
        g_family.SiaUpdates.clear();
        const u16 length = Offload(15, 200);
        ASSERT_EQ(length, 200) << seed;
        const u32 tags = SlotWord(2, TEVO_SIA_OFFSET_TAGS);
        ASSERT_LT(tags, 3u);
        seen[tags] = true;
        EXPECT_EQ(u32(Slot(2)->HeaderLength), 14 + 4 * tags + 6);
        EXPECT_EQ(At(0, 6), Mac());
        EXPECT_EQ(At(6, 6), Mac()) << "the offload frame's source is its destination";
        EXPECT_EQ(At(12, 4 * tags), Tags(tags));
        const u32 p = 12 + 4 * tags;
        EXPECT_EQ(At(p, 8), Hex("88 47 00 00 01 00 02 00"));
        EXPECT_EQ(frame_[p + 8], 0x45) << "the IPv4 header follows";
        ASSERT_EQ(g_family.DoubleVlan, std::vector<u32>{tags == 2 ? 1u : 0u});
        ASSERT_EQ(g_family.SiaUpdates.size(), 1u);
        EXPECT_EQ(g_family.SiaUpdates[0].first, 0xAB000000u | 0x20000u | (3u << 18));
        EXPECT_EQ(g_family.SiaUpdates[0].second, 0xA0008847u | (tags != 0 ? 100u << 16 : 0));
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST_F(OffloadFrame, SiaWithFlagACarriesTheIpHeaderCopyAndLabel) {
    g_family.Words[2][0] = 0x10000u;  // flag A, no flag B: a trailing value too
    srand(3);
    ASSERT_EQ(Offload(15, 200), 200);
    const u32 tags = SlotWord(2, TEVO_SIA_OFFSET_TAGS);
    u32 p = 12 + 4 * tags;
    EXPECT_EQ(At(p, 2), Hex("08 00"));
    p += 2;
    // The copy of the IPv4 header: TTL 255, protocol 47, then the label.
    const u32 sia = 14 + 4 * tags + 4 + 20 + 2;
    EXPECT_EQ(u32(Slot(2)->HeaderLength), sia);
    EXPECT_EQ(frame_[p], 0x45);
    EXPECT_EQ(frame_[p + 8], 255);
    EXPECT_EQ(frame_[p + 9], 47);
    EXPECT_EQ(At(p + 12, 8), At(sia + 12, 8)) << "the addresses of the IPv4 header";
    EXPECT_EQ(At(p + 20, 4), Hex("00 00 88 48"));
    EXPECT_EQ(At(p + 24, 2), Hex("08 00")) << "the trailing value";
    EXPECT_EQ(frame_[sia + 9], 6) << "the real IPv4 header carries TCP";
    EXPECT_EQ(g_family.SiaUpdates.back().first & 0xFFFFu, 0x8848u);
    EXPECT_EQ(g_family.SiaUpdates.back().second & 0xFFFFu, 0x0800u);
}

TEST_F(OffloadFrame, SiaSkipLengthAboveTheLimitIsZero) {
    g_family.Words[2][0] = 0x20000u | (30u << 18);
    srand(5);
    ASSERT_EQ(Offload(15, 200), 200);
    EXPECT_EQ(SlotWord(2, TEVO_SIA_OFFSET_SKIP), 0u);
    EXPECT_EQ(u32(Slot(2)->HeaderLength), 14 + 4 * SlotWord(2, TEVO_SIA_OFFSET_TAGS));
}

TEST_F(OffloadFrame, CtsL2LayoutAndRefusedEtherType) {
    g_family.Words[0][0] = 3u << 18;
    g_family.Words[0][1] = 0x12348999u;
    srand(7);
    ASSERT_EQ(Offload(13, 200), 200);
    const u32 tags = SlotWord(2, TEVO_CTSL2_OFFSET_TAGS);
    EXPECT_EQ(u32(Slot(2)->HeaderLength), 16 + 4 * tags + 6);
    EXPECT_EQ(At(0, 6), Mac());
    EXPECT_EQ(At(6, 6), Mac());
    EXPECT_EQ(At(12 + 4 * tags, 10), Hex("89 99 00 00 01 00 02 00 08 00"));

    params_->PacketFormat = TEVO_PACKET_FORMAT(13, 0);
    _TevoAddCompoundHeader(node_, params_, nullptr);
    ASSERT_EQ(u32(Slot(2)->HeaderType), TEVO_HEADER_CTS_L2);
    const u16 vlan = 0x8100;
    memcpy(Slot(2)->Header + TEVO_CTSL2_OFFSET_ETHERTYPE, &vlan, 2);
    EXPECT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 0);
    EXPECT_EQ(memcmp(Slot(2)->Header + TEVO_CTSL2_OFFSET_ETHERTYPE, &vlan, 2), 0) << "the slot stays as it was";
}

TEST_F(OffloadFrame, CtsL3HeaderAndTrailer) {
    g_family.Words[1][0] = 0x11223344u;
    g_family.Words[1][1] = (2u << 19) | 0xABu;
    const u16 length = Offload(14, 203);
    ASSERT_GT(length, 0);
    // Ethernet II, IPv4, then the 24-byte CTS L3 header.
    EXPECT_EQ(u32(Slot(1)->HeaderLength), 24u);
    EXPECT_EQ(At(34, 24), Hex("11 22 33 44 02 da 54 87 ab 00 00 00 02 da 54 87 06 00 00 01 00 00 00 01"));
    const u32 built = 203;
    const u32 k = (4 - (built - 24) % 4) % 4;
    ASSERT_EQ(length, built + k + 18);
    EXPECT_EQ(At(built, k), Bytes(k, 0x0F));
    EXPECT_EQ(frame_[built + k], k);
    EXPECT_EQ(frame_[built + k + 1], 0xAB);
    EXPECT_EQ(At(built + k + 2, 16), Bytes(16, 0));
    ASSERT_EQ(g_family.Contexts.size(), 2u) << "the build's context, then the trailer's";
    EXPECT_EQ(g_family.Contexts[1].IpHeaderLength, g_family.Contexts[0].IpHeaderLength + 24);
    EXPECT_EQ(g_family.Contexts[1].TrailerLength, k + 18);
    EXPECT_EQ(WireBe16(F() + 16), built - 14 + k + 18);
}

TEST_F(OffloadFrame, TcpFrameUnderChecksumOffload) {
    Mode(1u << 13);
    ASSERT_EQ(Offload(6, 120), 120);
    EXPECT_EQ(At(0, 6), Mac());
    EXPECT_EQ(At(20, 2), Hex("40 00")) << "don't fragment";
    EXPECT_EQ(At(24, 10), Hex("00 00 c0 44 00 01 c0 44 00 02")) << "no IPv4 checksum, 192.68.0.1 to .2";
    EXPECT_EQ(At(34, 12), Hex("04 01 00 17 00 00 00 01 00 00 00 01"));
    EXPECT_EQ(frame_[47], 0x10) << "ACK";
    EXPECT_EQ(At(48, 2), Hex("80 00"));
    // The pseudo header without its length: addresses and protocol only.
    const u32 pseudo = OnesSum(F() + 26, 8, 6);
    EXPECT_EQ(WireBe16(F() + 50), pseudo);

    // Without a checksum or segmentation bit the TCP and IPv4 headers keep
    // their defaults; a header type without an offload stack is built as
    // usual.
    Mode(0);
    ASSERT_EQ(Offload(6, 120), 120);
    EXPECT_NE(At(34, 4), Hex("04 01 00 17"));
    EXPECT_TRUE(IpChecksumOk(F() + 14));
    ASSERT_GT(Offload(2, 120), 0);
    EXPECT_EQ(At(12, 2), Hex("88 87"));
}

TEST_F(OffloadFrame, UdpCtsL3FrameTrailer) {
    g_family.Words[1][1] = (1u << 19) | 0x11u;
    const u16 length = Offload(44, 150);
    const u32 k = (4 - (150 - 20) % 4) % 4;
    ASSERT_EQ(length, 150 + k + 18);
    EXPECT_EQ(At(150 + k, 2), (Bytes{static_cast<u8>(k), 0x11}));
    EXPECT_EQ(WireBe16(F() + 16), 136 + k + 18);
    EXPECT_EQ(g_family.Contexts.back().TrailerLength, k + 18);
}

// ---- IPsec ----

class IpSecFrame : public OffloadFrame {
protected:
    // Four SA rows; the current one (1) with the given protocol.
    void Table(u32 protocol, u32 current = 1) {
        g_family.SaRows = 4;
        std::vector<u8> rows(4 * OXA_IPSEC_SA_BYTES, 0);
        u8* row = rows.data() + OXA_IPSEC_SA_BYTES;
        const u32 fields[5] = {0x0A000002u, 0x1234u, protocol, 1000u, 7u};
        for (u32 i = 0; i < 5; i++) {
            memcpy(row + 32 + 4 * i, &fields[i], 4);
        }
        _OXA_IPSEC_PARAMS ipsec;
        memset(&ipsec, 0, sizeof(ipsec));
        ipsec.SaTable = rows.data();
        ipsec.CurrentSa = static_cast<u8>(current);
        ASSERT_EQ(OxaSetIpSecParams(node_->Handle, &ipsec), 0u);
    }
    u32 RowWord(u32 offset) {
        u32 v;
        memcpy(&v, static_cast<u8*>(node_->Handle->IpSecParams.SaTable) + OXA_IPSEC_SA_BYTES + offset, 4);
        return v;
    }
    u16 Build(u32 type, u32 size) {
        params_->PacketFormat = TEVO_PACKET_FORMAT(type, 0);
        params_->PacketSize = size;
        return _TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F());
    }
};

TEST_F(IpSecFrame, AhSequenceFollowsTheAssociation) {
    Table(0);
    ASSERT_EQ(Build(27, 150), 150);
    EXPECT_EQ(frame_[23], 51) << "AH";
    EXPECT_EQ(WireBe32(F() + 30), 0x0A000002u);
    EXPECT_EQ(WireBe32(F() + 38), 0x1234u) << "SPI";
    EXPECT_EQ(WireBe32(F() + 42), 8u) << "sequence";
    EXPECT_EQ(At(70, 4), Hex("04 01 00 17"));
    EXPECT_EQ(WireBe32(F() + 74), 1000u);
    EXPECT_EQ(WireBe32(F() + 78), 45u);
    ASSERT_EQ(Build(27, 150), 150);
    EXPECT_EQ(WireBe32(F() + 42), 9u);
    EXPECT_EQ(RowWord(48), 9u);
    EXPECT_EQ(RowWord(44), 1000u) << "the frame's TCP sequence read back";
}

TEST_F(IpSecFrame, EspTrailer) {
    Table(1);
    ASSERT_EQ(Build(28, 102), 122);
    EXPECT_EQ(frame_[23], 50) << "ESP";
    EXPECT_EQ(WireBe32(F() + 34), 0x1234u);
    EXPECT_EQ(WireBe32(F() + 38), 8u);
    EXPECT_EQ(At(102, 4), Hex("00 01 02 06"));
    EXPECT_EQ(At(106, 16), Bytes(16, 0));
    EXPECT_EQ(WireBe16(F() + 16), 88 + 20);
    EXPECT_TRUE(IpChecksumOk(F() + 14));
    EXPECT_EQ(g_family.Contexts.back().TrailerLength, 20);

    // Under bit 13 the adapter adds the trailer itself.
    Mode(1u << 13);
    ASSERT_EQ(Build(28, 102), 102);
    EXPECT_EQ(At(26, 4), Hex("c0 44 00 01"));
}

TEST_F(IpSecFrame, NoTableOrNoCurrentRowBuildsNothing) {
    EXPECT_EQ(Build(28, 102), 0) << "no SA table";
    Table(1, 9);
    EXPECT_EQ(Build(28, 102), 0) << "current row beyond the table";
    EXPECT_EQ(RowWord(48), 7u);
}

TEST_F(IpSecFrame, EspSegmentsCountTheirIv) {
    Table(1);
    Mode((1u << 15) | (1u << 13));
    // Ethernet II, IPv4, ESP and TCP: 70 header bytes.
    ASSERT_EQ(Build(28, 70 + 1300), 70 + 1300);
    const u32 size = 600;
    memcpy(Slot(0)->Auxiliary + TEVO_AUX_TCP_SEGMENT_SIZE, &size, 4);
    std::vector<u8> segments(3 * 670, 0);
    std::vector<u32> lengths(3, 0);
    u32 count = 0;
    ASSERT_EQ(_TevoBuildPacketSegments(node_, F(), 1370, segments.data(), lengths.data(), &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(lengths[2], 70u + 100);
    const u8* third = segments.data() + 2 * 670;
    EXPECT_EQ(WireBe32(third + 38), WireBe32(F() + 38) + 2) << "ESP sequence";
    const u64 iv = (u64(WireBe32(F() + 42)) << 32) | WireBe32(F() + 46);
    const u64 iv2 = (u64(WireBe32(third + 42)) << 32) | WireBe32(third + 46);
    EXPECT_EQ(iv2, iv + 2);
    EXPECT_EQ(WireBe16(third + 16), 20 + 16 + 20 + 100);
    EXPECT_TRUE(IpChecksumOk(third + 14));
}

}  // namespace

namespace {

// ---- Filter test packets ----

u32 g_filterCount = 4;
u32 FilterCount(OXA_ADAPTER_HANDLE, u32) {
    return g_filterCount;
}

class FilterPacket : public OffloadFrame {
protected:
    void SetUp() override {
        OffloadFrame::SetUp();
        g_filterCount = 4;
        node_->Handle->Functions.GetFilterCount = FilterCount;
    }
    // Four 5-tuple rules of the given protocols; rule r has ports 5000 + r
    // and 6000 + r, addresses 10.0.0.r and 10.1.0.r.
    void TupleRules(const std::vector<u8>& protocols, u8 mode, u16 mask) {
        // The core copies as many rules as the family has filters.
        std::vector<u8> rules(g_filterCount * OXA_TUPLE_FILTER_BYTES, 0);
        for (u32 r = 0; r < 4; r++) {
            u8* rule = rules.data() + r * OXA_TUPLE_FILTER_BYTES;
            const u32 source = 0x0A000000u | r;
            const u32 destination = 0x0A010000u | r;
            const u16 ports[2] = {static_cast<u16>(5000 + r), static_cast<u16>(6000 + r)};
            memcpy(rule, &source, 4);
            memcpy(rule + 4, &destination, 4);
            memcpy(rule + 8, ports, 4);
            rule[12] = protocols[r];
        }
        _OXA_TUPLE_PARAMS record;
        memset(&record, 0, sizeof(record));
        record.Entries = rules.data();
        u8* bytes = reinterpret_cast<u8*>(&record);
        bytes[OXA_FILTER_PARAMS_SELECTION_MODE] = mode;
        memcpy(bytes + OXA_FILTER_PARAMS_PROTOCOL_MASK, &mask, 2);
        ASSERT_EQ(OxaSetTupleParams(node_->Handle, &record, 1), 0u);
    }
    u8 CurrentRule() { return reinterpret_cast<u8*>(&node_->Handle->TupleParams)[OXA_FILTER_PARAMS_CURRENT_RULE]; }
    u16 Port(u32 slot, u32 which) {
        u16 v;
        memcpy(&v, Slot(slot)->Header + 2 * which, 2);
        return v;
    }
    u32 Headers() { return _TevoGetNumberOfProtocolHeadersAdded(node_->PacketInfo); }
};

TEST_F(FilterPacket, CallerRulesSkipDisabledProtocols) {
    TupleRules({0, 0, 1, 0}, 0, 0x2);
    Mode(1u << 26);
    EXPECT_EQ(_TevoSetTuplePacket(node_, params_, 4), 0u);
    EXPECT_EQ(CurrentRule(), 0);
    ASSERT_EQ(Headers(), 3u);
    EXPECT_EQ(u32(Slot(0)->HeaderType), TEVO_HEADER_UDP);
    EXPECT_EQ(Port(0, 0), 5002);
    EXPECT_EQ(Port(0, 1), 6002);
    EXPECT_EQ(SlotWord(1, TEVO_IPV4_OFFSET_SOURCE), 0x0A000002u);
    EXPECT_EQ(SlotWord(1, TEVO_IPV4_OFFSET_DESTINATION), 0x0A010002u);
    EXPECT_EQ(u32(Slot(2)->HeaderType), TEVO_HEADER_ETHII);
    EXPECT_EQ(Bytes(Slot(2)->Header, Slot(2)->Header + 6), Mac());
    EXPECT_EQ(TEVO_PACKET_HEADER_TYPE(params_->PacketFormat), 47u);
    ASSERT_GT(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 0);

    // A disabled rule with headers in the block leaves them for the
    // previous frame again.
    EXPECT_EQ(_TevoSetTuplePacket(node_, params_, 5), 0u);
    EXPECT_EQ(CurrentRule(), 1);
    EXPECT_EQ(Port(0, 0), 5002);

    // Without the kind's offload bit nothing is added; the Rivtar bit is not
    // the 5-tuple one.
    TevoClearProtocolInfo(node_);
    Mode(1u << 25);
    EXPECT_EQ(_TevoSetTuplePacket(node_, params_, 2), 0u);
    EXPECT_EQ(Headers(), 0u);
    // A family with no filters: nothing, and no division by its count.
    Mode(1u << 26);
    g_filterCount = 0;
    EXPECT_EQ(_TevoSetTuplePacket(node_, params_, 2), 0u);
    EXPECT_EQ(Headers(), 0u);
}

TEST_F(FilterPacket, RandomRulesTakeTheNextEnabledProtocol) {
    Mode(1u << 26);
    g_filterCount = 10;
    struct Row {
        u16 Mask;
        u32 Type;
    };
    const Row rows[] = {{0x7, TEVO_HEADER_SCTP}, {0x3, TEVO_HEADER_TCP}, {0x2, TEVO_HEADER_UDP}};
    for (const Row& row : rows) {
        TupleRules({0, 0, 0, 0}, 2, row.Mask);
        srand(11);
        const u16 source = static_cast<u16>(rand());
        const u16 destination = static_cast<u16>(rand());
        const u32 address = static_cast<u32>(rand());
        srand(11);
        EXPECT_EQ(_TevoSetTuplePacket(node_, params_, 5), 0u);
        EXPECT_EQ(CurrentRule(), 5);
        ASSERT_EQ(u32(Slot(0)->HeaderType), row.Type) << row.Mask;
        EXPECT_EQ(Port(0, 0), source);
        EXPECT_EQ(Port(0, 1), destination);
        EXPECT_EQ(SlotWord(1, TEVO_IPV4_OFFSET_SOURCE), address);
        ASSERT_GT(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 0) << row.Mask;
    }
}

TEST_F(FilterPacket, BuiltInRivtarRules) {
    g_filterCount = 10;
    std::vector<u8> rules(10 * OXA_RV_FILTER_BYTES, 0);
    _OXA_RV_PARAMS record;
    memset(&record, 0, sizeof(record));
    record.Entries = rules.data();
    u8* bytes = reinterpret_cast<u8*>(&record);
    bytes[OXA_FILTER_PARAMS_SELECTION_MODE] = 1;
    const u16 mask = 0x7;
    memcpy(bytes + OXA_FILTER_PARAMS_PROTOCOL_MASK, &mask, 2);
    ASSERT_EQ(OxaSetRVParams(node_->Handle, &record, 1), 0u);
    Mode(1u << 25);
    // The built-in rules cycle TCP, UDP, SCTP.
    const u8* builtIn = reinterpret_cast<u8*>(&node_->Handle->RvParams) + OXA_RV_PARAMS_BUILTIN_RULES;
    for (u32 number : {13u, 14u, 15u}) {
        const u8* rule = builtIn + (number % 10) * OXA_RV_FILTER_BYTES;
        EXPECT_EQ(_TevoSetRVPacket(node_, params_, number), 0u);
        static const u32 kTypes[3] = {TEVO_HEADER_TCP, TEVO_HEADER_UDP, TEVO_HEADER_SCTP};
        EXPECT_EQ(u32(Slot(0)->HeaderType), kTypes[rule[43] % 3]) << number;
        u16 ports[2];
        memcpy(ports, rule + 36, 4);
        EXPECT_NE(ports[0], 0);
        EXPECT_EQ(Port(0, 0), ports[0]);
        EXPECT_EQ(Port(0, 1), ports[1]);
        u32 source;
        memcpy(&source, rule + 16, 4);
        EXPECT_EQ(SlotWord(1, TEVO_IPV4_OFFSET_SOURCE), source);
    }
}

TEST_F(FilterPacket, CustomFlows) {
    u8 rules[2 * TEVO_CUSTOM_RULE_BYTES];
    memset(rules, 0, sizeof(rules));
    const u32 words[8] = {0x11112222u, 0x33334444u, 0x55556666u, 0x0A000001u,
                          0x77778888u, 0x9999AAAAu, 0xBBBBCCCCu, 0x0A000002u};
    const u16 ports[2] = {1111, 2222};
    for (u32 r = 0; r < 2; r++) {
        memcpy(rules + r * TEVO_CUSTOM_RULE_BYTES, words, 32);
        memcpy(rules + r * TEVO_CUSTOM_RULE_BYTES + 32, ports, 4);
    }
    rules[TEVO_CUSTOM_RULE_BYTES + 40] = 3;  // rule 1: an IPv6 flow
    Mode(1u << 24);
    params_->PacketFormat = 0xFF020005u;
    params_->PacketSize = 200;
    const u8 peer[6] = {2, 2, 2, 2, 2, 2};
    ASSERT_EQ(_TevoBuildCustomTcpIpPacket(node_, params_, rules, 0, peer, F()), 200);
    EXPECT_EQ(params_->PacketFormat, 0xFF020005u) << "restored";
    EXPECT_EQ(At(0, 6), Bytes(peer, peer + 6));
    EXPECT_EQ(At(20, 2), Hex("40 00"));
    EXPECT_EQ(At(26, 8), Hex("0a 00 00 01 0a 00 00 02"));
    EXPECT_TRUE(IpChecksumOk(F() + 14));
    EXPECT_EQ(At(34, 4), Hex("04 57 08 ae"));
    EXPECT_EQ(frame_[47], 0x10);

    ASSERT_EQ(_TevoBuildCustomTcpIpPacket(node_, params_, rules, 1, nullptr, F()), 200);
    EXPECT_EQ(At(0, 6), Mac());
    EXPECT_EQ(At(12, 2), Hex("86 dd"));
    EXPECT_EQ(At(22, 16), Hex("22 22 11 11 44 44 33 33 66 66 55 55 00 01 0a 00"));
    EXPECT_EQ(At(38, 16), Hex("88 88 77 77 aa aa 99 99 cc cc bb bb 00 02 0a 00"));

    // Without offload bit 24 the rules are not read.
    Mode(0);
    ASSERT_EQ(_TevoBuildCustomTcpIpPacket(node_, params_, rules, 1, nullptr, F()), 200);
    EXPECT_EQ(At(26, 8), Bytes(8, 0));
    EXPECT_EQ(At(34, 4), Bytes(4, 0));
}

}  // namespace
