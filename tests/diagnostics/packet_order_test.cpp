// Byte order of built frames, the header searches in received frames and
// their bounds.
#include "tests/diagnostics/packet_fixture.h"

#include <utility>

namespace {

using namespace pkttest;

class ByteOrder : public PacketTest {
protected:
    // Host order and back leaves the frame as it was; host order differs.
    void ExpectRoundTrip(u16 length, const std::string& what, bool changes = true) {
        const u16 count = static_cast<u16>(_TevoGetNumberOfProtocolHeadersAdded(Info()));
        const Bytes wire = Frame(length);
        _TevoReorderPacketInHostByteOrder(node_, count, F());
        if (changes) {
            EXPECT_NE(Frame(length), wire) << what;
        }
        _TevoReorderPacketInNetworkByteOrder(node_, count, F());
        EXPECT_EQ(Frame(length), wire) << what;
    }
};

TEST_F(ByteOrder, EveryBuiltStackRoundTrips) {
    for (u32 type : {3u, 4u, 19u, 20u, 23u, 5u, 6u, 7u, 8u, 9u, 12u, 18u, 21u, 25u, 26u, 30u, 31u, 32u, 33u, 34u}) {
        const u16 length = BuildCompound(type, 160);
        ASSERT_NE(length, 0) << "compound " << type;
        // An Ethernet II header alone carries 0x8888, the same either way.
        ExpectRoundTrip(length, "compound " + std::to_string(type), type != 3);
    }
}

TEST_F(ByteOrder, SctpChunksExtensionsAndRecordMark) {
    // Two chunks whose length fields differ in either order.
    params_->PacketFormat = TEVO_PACKET_FORMAT(47, 0);
    params_->PacketSize = 90;
    TevoAddProtocol(node_, TEVO_HEADER_SCTP);
    TevoAddSctpChunk(node_, params_, 1, 0, nullptr, 0);
    TevoAddSctpChunk(node_, params_, 2, 7, nullptr, 0);
    TevoAddProtocol(node_, TEVO_HEADER_IPV4);
    TevoAddProtocol(node_, TEVO_HEADER_ETHII);
    u16 length = TevoBuildProtocolPacket(node_, params_, nullptr, 0, F());
    ASSERT_EQ(length, 34 + 12 + 44 + 32);
    EXPECT_EQ(Bytes(F() + 90, F() + 94), Hex("07 02 00 20")) << "the second chunk, length 32 on the wire";
    ExpectRoundTrip(length, "two chunks");

    TevoClearProtocolInfo(node_);
    TevoAddProtocol(node_, TEVO_HEADER_TCP);
    _TEVO_HEADER_SLOT* ip6 = TevoAddProtocol(node_, TEVO_HEADER_IPV6);
    const u8 data[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    TevoAddIpV6ExtensionHeader(ip6, 9, data, 0);
    TevoAddIpV6ExtensionHeader(ip6, 2, data, 2);
    TevoAddProtocol(node_, TEVO_HEADER_ETHII);
    params_->PacketSize = 140;
    length = TevoBuildProtocolPacket(node_, params_, nullptr, 0, F());
    ASSERT_EQ(length, 140);
    EXPECT_EQ(F()[20], 0) << "IPv6 next header: Hop-by-Hop";
    EXPECT_EQ(Bytes(F() + 54, F() + 56), Hex("2b 09"));
    EXPECT_EQ(Bytes(F() + 70, F() + 72), Hex("06 02"));
    u64 history = 0;
    EXPECT_EQ(_TevoFindDataOffsetInNwByteOrderedPacket(F(), length, &history), 14 + 40 + 24 + 20);
    EXPECT_EQ(history, 0x031A1Eu);
    ExpectRoundTrip(length, "IPv6 with extensions");

    // An NFS write request over TCP: the record mark leads it and stays zero.
    TevoClearProtocolInfo(node_);
    TevoAddProtocol(node_, TEVO_HEADER_NFS_WRITE);
    TevoAddProtocol(node_, TEVO_HEADER_TCP);
    TevoAddProtocol(node_, TEVO_HEADER_IPV4);
    TevoAddProtocol(node_, TEVO_HEADER_ETHII);
    params_->PacketSize = 140;
    length = TevoBuildProtocolPacket(node_, params_, nullptr, 0, F());
    ASSERT_EQ(length, 140);
    EXPECT_EQ(Bytes(F() + 54, F() + 66), Hex("00 00 00 00 00 00 00 00 00 00 00 02"));
    EXPECT_EQ(WireBe16(F() + 36), 2049);
    EXPECT_EQ(_TevoFindDataOffsetInNwByteOrderedPacket(F(), length, &history), 54 + 4 + 52);
    EXPECT_EQ(history & 0xFF, 33u);
    ExpectRoundTrip(length, "NFS over TCP");
}

TEST(Converters, SwappedRanges) {
    typedef void (*Convert)(u8*);
    struct Row {
        const char* Name;
        Convert Network;
        Convert Host;
        std::vector<std::pair<u32, u32>> Fields;  // offset, width
    };
    auto words = [](u32 from, u32 count, u32 width) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 i = 0; i < count; i++) {
            out.push_back({from + i * width, width});
        }
        return out;
    };
    auto join = [](std::vector<std::pair<u32, u32>> a, const std::vector<std::pair<u32, u32>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Row> rows = {
        {"EthII", _TevoArrangeEthIIHeaderInNetworkByteOrder, _TevoArrangeEthIIHeaderInHostByteOrder, {{12, 2}}},
        {"8023", _TevoArrangeEth8023HeaderInNetworkByteOrder, _TevoArrangeEth8023HeaderInHostByteOrder, {{12, 2}}},
        {"Llc", _TevoArrangeEth8023LlcHeaderInNetworkByteOrder, _TevoArrangeEth8023LlcHeaderInHostByteOrder, {{12, 2}}},
        {"Snap",
         _TevoArrangeEth8023SnapHeaderInNetworkByteOrder,
         _TevoArrangeEth8023SnapHeaderInHostByteOrder,
         {{12, 2}, {20, 2}}},
        {"VlanEthII", _TevoArrangeVLanTaggedEthIIHeaderInNetworkByteOrder,
         _TevoArrangeVLanTaggedEthIIHeaderInHostByteOrder, words(12, 3, 2)},
        {"VlanSnap", _TevoArrangeVLanTaggedEthSnapHeaderInNetworkByteOrder,
         _TevoArrangeVLanTaggedEthSnapHeaderInHostByteOrder, join(words(12, 3, 2), {{24, 2}})},
        {"Diagnostic",
         _TevoArrangeNormalPacketHeaderInNetworkByteOrder,
         _TevoArrangeNormalPacketHeaderInHostByteOrder,
         {{12, 2}, {36, 4}, {40, 4}}},
        {"Ptp",
         _TevoArrangePtpV2MessageHeaderInNetworkByteOrder,
         _TevoArrangePtpV2MessageHeaderInHostByteOrder,
         {{2, 2}, {6, 2}, {28, 2}}},
        {"IpV4", _TevoArrangeIpV4HeaderInNetworkByteOrder, _TevoArrangeIpV4HeaderInHostByteOrder,
         join(words(0, 6, 2), words(12, 2, 4))},
        {"IpV6", _TevoArrangeIpV6HeaderInNetworkByteOrder, _TevoArrangeIpV6HeaderInHostByteOrder,
         join({{0, 4}, {4, 2}}, words(8, 16, 2))},
        {"Ah", _TevoArrangeIpSecAhHeaderInNetworkByteOrder, _TevoArrangeIpSecAhHeaderInHostByteOrder,
         join({{2, 2}, {4, 4}, {8, 4}, {12, 8}}, words(20, 4, 4))},
        {"Esp",
         _TevoArrangeIpSecEspHeaderInNetworkByteOrder,
         _TevoArrangeIpSecEspHeaderInHostByteOrder,
         {{0, 4}, {4, 4}, {8, 8}}},
        {"Tcp", _TevoArrangeTcpHeaderInNetworkByteOrder, _TevoArrangeTcpHeaderInHostByteOrder,
         join(join({{0, 2}, {2, 2}}, words(12, 4, 2)), {{4, 4}, {8, 4}})},
        {"Udp", _TevoArrangeUdpHeaderInNetworkByteOrder, _TevoArrangeUdpHeaderInHostByteOrder, words(0, 4, 2)},
        {"Icmp", _TevoArrangeIcmpV4EchoHeaderInNetworkByteOrder, _TevoArrangeIcmpV4EchoHeaderInHostByteOrder,
         words(2, 3, 2)},
        {"Pause", _TevoArrangeEthPauseFlowControlFrameInNetworkByteOrder,
         _TevoArrangeEthPauseFlowControlFrameInHostByteOrder, words(12, 3, 2)},
        {"ClassPause", _TevoArrangeClassBasedFlowControlFrameInNetworkByteOrder,
         _TevoArrangeClassBasedFlowControlFrameInHostByteOrder, words(12, 11, 2)},
        {"Bcn", _TevoArrangeEthBcnFlowControlFrameInNetworkByteOrder, _TevoArrangeEthBcnFlowControlFrameInHostByteOrder,
         join(words(12, 3, 2), {{20, 8}, {32, 4}})},
        {"CtsL3",
         [](u8* h) { _TevoArrangeCtsL3HeaderInNetworkByteOrder(h, 24); },
         [](u8* h) { _TevoArrangeCtsL3HeaderInHostByteOrder(h, 24); },
         {{0, 4}, {4, 4}, {8, 8}, {16, 4}, {20, 4}}},
        {"Sctp",
         [](u8* h) { _TevoArrangeSctpHeaderInNetworkByteOrder(h, 0, 12); },
         [](u8* h) { _TevoArrangeSctpHeaderInHostByteOrder(h, 0, 12); },
         {{0, 2}, {2, 2}, {4, 4}, {8, 4}}},
        {"SctpDataChunk",
         _TevoArrangeSctpChunkInNwByteOrder,
         _TevoArrangeSctpChunkInNwByteOrder,
         {{2, 2}, {4, 4}, {8, 2}, {12, 4}}},
    };
    for (const Row& row : rows) {
        Bytes marker = Counting(0, 128);
        Bytes expected = marker;
        for (const auto& field : row.Fields) {
            std::reverse(expected.begin() + field.first, expected.begin() + field.first + field.second);
        }
        Bytes network = marker;
        row.Network(network.data());
        EXPECT_EQ(network, expected) << row.Name;
        Bytes host = marker;
        row.Host(host.data());
        EXPECT_EQ(host, expected) << row.Name << " twin";
    }
}

TEST(Converters, FcoeShortFormStaysInsideItsBytes) {
    Bytes area(160, 0xC5);
    Bytes marker = Counting(0, 64);
    std::copy(marker.begin(), marker.end(), area.begin());
    _TevoArrangeFcoeFrameInNetworkByteOrder(area.data(), 64);
    EXPECT_EQ(Bytes(area.begin() + 64, area.end()), Bytes(96, 0xC5)) << "nothing beyond a 64-byte frame";
    EXPECT_EQ(Bytes(area.begin() + 20, area.begin() + 30), Hex("15 14 00 00 1b 1a 19 18 00 00"));
    Bytes full = Counting(0, 128);
    _TevoArrangeFcoeFrameInNetworkByteOrder(full.data(), 128);
    EXPECT_EQ(Bytes(full.begin() + 120, full.begin() + 124), Hex("7b 7a 79 78"));
}

TEST(Converters, Ipv4OptionsStayAsTheyAre) {
    Bytes header = Counting(0, 28);
    _TevoArrangeIpV4HeaderInNetworkByteOrder(header.data());
    EXPECT_EQ(Bytes(header.begin() + 20, header.end()), Counting(20, 8));
}

// ---- Received frames ----

Bytes Frame(u16 etherType, u16 inner, u32 length = 128) {
    Bytes f(length < 18 ? 18 : length, 0);
    memset(f.data(), 0xFF, 6);
    f[12] = static_cast<u8>(etherType >> 8);
    f[13] = static_cast<u8>(etherType);
    f[16] = static_cast<u8>(inner >> 8);
    f[17] = static_cast<u8>(inner);
    f.resize(length);
    return f;
}

TEST(ReceivedFrames, Classification) {
    struct {
        u16 Field;
        u16 Inner;
        int Byte14;  // -1: none
        int Byte18;
        u32 Type;
        u16 Layer3;
        u16 Adjustment;
    } rows[] = {
        {0x8887, 0, -1, -1, 2, 48, 0},         {0x0800, 0, -1, -1, 3, 14, 0},
        {0x86DD, 0, -1, -1, 3, 14, 0},         {0x88F7, 0, -1, -1, 21, 48, 14},
        {0x8100, 0x88F7, -1, -1, 22, 52, 18},  {0x8906, 0x8906, -1, -1, 10, 64, 0},
        {0x8100, 0x0040, -1, 0xAA, 20, 26, 4}, {0x8100, 0x0040, -1, -1, 19, 18, 0},
        {0x8100, 0x0800, -1, -1, 19, 18, 4},   {0x0040, 0, 0xAA, -1, 4, 22, 0},
        {0x0040, 0, -1, -1, 1, 14, 0},
    };
    for (const auto& row : rows) {
        Bytes f = Frame(row.Field, row.Inner);
        if (row.Byte14 >= 0) {
            f[14] = f[15] = 0xAA;
            f[16] = 0x03;
        }
        if (row.Byte18 >= 0) {
            f[18] = static_cast<u8>(row.Byte18);
        }
        u32 type = 0;
        u32 type2 = 0;
        EXPECT_EQ(_TevoGetL3HeaderOffsetInNwByteOrderedPacket(f.data(), &type), row.Layer3) << std::hex << row.Field;
        EXPECT_EQ(_TevoGetL2HeaderOffsetInNwByteOrderedPacket(f.data(), &type2), row.Adjustment) << row.Field;
        EXPECT_EQ(type, row.Type) << row.Field;
        EXPECT_EQ(type2, row.Type) << row.Field;
    }
    EXPECT_EQ(_TevoGetL3HeaderOffsetInNwByteOrderedPacket(Frame(0x0800, 0).data(), nullptr), 14) << "no output";
}

// An Ethernet II / IPv4 frame carrying protocol, with bytes behind the
// IPv4 header.
Bytes Ipv4Frame(u8 protocol, const Bytes& behind) {
    Bytes f = Frame(0x0800, 0, 34);
    f[14] = 0x45;
    f[23] = protocol;
    f.insert(f.end(), behind.begin(), behind.end());
    f.resize(f.size() + 64, 0);
    return f;
}

TEST(ReceivedFrames, Layer4Search) {
    const Bytes innerUdp = Hex("45 00 00 00 00 00 00 00 40 11 00 00 00 00 00 00 00 00 00 00");
    Bytes innerV6(40, 0);
    innerV6[0] = 0x60;
    innerV6[6] = 60;
    Bytes innerV6Ext = innerV6;
    const Bytes ext = Hex("06 03 00 00 00 00 00 00");
    innerV6Ext.insert(innerV6Ext.end(), ext.begin(), ext.end());
    innerV6[6] = 17;
    const Bytes loop = Hex("40 00 00 00 00 00 00 00 40 04 00 00 00 00 00 00 00 00 00 00");
    struct {
        const char* What;
        u8 Protocol;
        Bytes Behind;
        u16 Offset;
        u32 Type;
        u64 History;
    } rows[] = {
        {"TCP", 6, {}, 34, 30, 30},
        {"UDP", 17, {}, 34, 31, 31},
        {"SCTP", 132, {}, 34, 32, 32},
        {"ESP", 50, {}, 50, 30, 0},
        {"AH", 51, {}, 70, 30, 0},
        {"IPv4 in IPv4", 4, innerUdp, 54, 31, 31},
        {"IPv6 in IPv4", 41, innerV6, 74, 31, 31},
        {"IPv6 with an extension in IPv4", 41, innerV6Ext, 82, 30, 30},
        {"no next header", 59, {}, 34, 0, 0},
        {"unknown", 99, {}, 34, 0x77, 0},
        {"inner IPv4 with IHL 0", 4, loop, 34, 0, 0},
    };
    for (const auto& row : rows) {
        const Bytes f = Ipv4Frame(row.Protocol, row.Behind);
        u32 type = 0x77;
        u64 history = 0;
        EXPECT_EQ(_TevoGetL4HeaderOffsetIpV4InNwByteOrderedPacket(f.data(), &type, &history), row.Offset) << row.What;
        EXPECT_EQ(type, row.Type) << row.What;
        EXPECT_EQ(history, row.History) << row.What;
    }
    // The IPv6 form walks the extensions first.
    Bytes f = Frame(0x86DD, 0, 14);
    Bytes v6(40, 0);
    v6[0] = 0x60;
    v6[6] = 0;
    f.insert(f.end(), v6.begin(), v6.end());
    const Bytes hop = Hex("11 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    f.insert(f.end(), hop.begin(), hop.end());
    f.resize(200, 0);
    u32 type = 0;
    u8 next = 0;
    EXPECT_EQ(_TevoGetIpv6HdrLengthWithExtensionsFromPacket(f.data(), 14, &next), 56);
    EXPECT_EQ(next, 17);
    EXPECT_EQ(_TevoGetL4HeaderOffsetIpV6InNwByteOrderedPacket(f.data(), &type, nullptr), 70);
    EXPECT_EQ(type, 31u);

    // IPv6 in IPv6: behind the inner header's extensions.
    Bytes g = Frame(0x86DD, 0, 14);
    v6[6] = 41;
    g.insert(g.end(), v6.begin(), v6.end());
    g.insert(g.end(), innerV6Ext.begin(), innerV6Ext.end());
    g.resize(200, 0);
    u64 history = 0;
    EXPECT_EQ(_TevoGetL4HeaderOffsetIpV6InNwByteOrderedPacket(g.data(), &type, &history), 14 + 40 + 40 + 8);
    EXPECT_EQ(type, 30u);
    EXPECT_EQ(history, 30u);
}

TEST(ReceivedFrames, PayloadOffsetsAndHistory) {
    // UDP to port 2049 with an RPC reply carrying a 5-byte counted field.
    Bytes udp = Hex("03 fd 08 01 00 30 00 00");
    const Bytes rpc = Hex("00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 05");
    udp.insert(udp.end(), rpc.begin(), rpc.end());
    Bytes f = Ipv4Frame(17, udp);
    u64 history = 0;
    EXPECT_EQ(_TevoFindDataOffsetInNwByteOrderedPacket(f.data(), static_cast<u16>(f.size()), &history), 42 + 32 + 8);
    EXPECT_EQ(history, 0x03191F22u) << "Ethernet II, IPv4, UDP, read response";
    u16 l3 = 0, next = 0, l4 = 0, l3Length = 0;
    u32 l2 = 0, l3Type = 0;
    EXPECT_EQ(_TevoIsLayer3HeaderPresentInNwByteOrderedPacket(f.data(), &l3, &next, &l4, &l3Length, &l2, &l3Type), 1u);
    EXPECT_EQ(l4, 34);
    EXPECT_EQ(next, 17);
    EXPECT_EQ(l3Type, 25u);

    // Frames without a layer-3 header: the payload starts at the layer-3
    // offset.
    struct {
        u16 Field;
        u16 Offset;
    } plain[] = {{0x8887, 48}, {0x0040, 14}, {0x8888, 18}};
    for (const auto& row : plain) {
        Bytes g = Frame(row.Field, 0x8888);
        g[48] = 0x45;
        EXPECT_EQ(_TevoFindDataOffsetInNwByteOrderedPacket(g.data(), static_cast<u16>(g.size()), nullptr), row.Offset)
            << std::hex << row.Field;
    }
    // TCP adds its data offset; protocol 253 has its payload at layer 4.
    Bytes tcp(20, 0);
    tcp[12] = 0x60;
    EXPECT_EQ(_TevoFindDataOffsetInNwByteOrderedPacket(Ipv4Frame(6, tcp).data(), 200, nullptr), 34 + 24);
    EXPECT_EQ(_TevoFindDataOffsetInNwByteOrderedPacket(Ipv4Frame(253, {}).data(), 200, nullptr), 34);
    EXPECT_EQ(_TevoFindLayer3Version(Ipv4Frame(6, {}).data(), 0), 4u);
}

TEST(ReceivedFrames, SctpChunkWalkAsLaidDown) {
    // Chunk lengths are read as stored (host order) and count four bytes
    // more: a 20-byte chunk on the wire (00 14) reads as 0x1400.
    Bytes sctp(12, 0);
    const Bytes chunk = Hex("00 03 00 14");
    sctp.insert(sctp.end(), chunk.begin(), chunk.end());
    Bytes f = Ipv4Frame(132, sctp);
    EXPECT_EQ(_TevoGetSctpHdrLenWithChunksFromPacket(f.data(), static_cast<u16>(f.size()), 34), 12 + 0x1404);
    // Little-endian lengths (as a frame still in host order holds them)
    // walk chunk by chunk while five bytes remain.
    Bytes host(12, 0);
    for (int k = 0; k < 2; k++) {
        const Bytes twelve = Hex("00 00 0c 00 00 00 00 00 00 00 00 00 00 00 00 00");
        host.insert(host.end(), twelve.begin(), twelve.end());
    }
    Bytes g = Ipv4Frame(132, host);
    EXPECT_EQ(_TevoGetSctpHdrLenWithChunksFromPacket(g.data(), 66, 34), 12 + 16);
    EXPECT_EQ(_TevoGetSctpHdrLenWithChunksFromPacket(g.data(), 82, 34), 12 + 32);
    EXPECT_EQ(_TevoGetSctpHdrLenWithChunksFromPacket(g.data(), 83, 34), 12 + 32 + 4);
}

TEST(ReceivedFrames, NothingReadPastTheFrame) {
    // A counted field reaching past the frame ends the search at its end.
    Bytes udp = Hex("08 01 03 fd 00 30 00 00");
    const Bytes rpc = Hex("00 00 00 00 00 00 00 01 00 00 00 00 7f ff ff f0");
    udp.insert(udp.end(), rpc.begin(), rpc.end());
    Bytes f = Ipv4Frame(17, udp);
    f.resize(58);
    Bytes exact(f.begin(), f.end());
    EXPECT_EQ(_TevoFindDataOffsetInNwByteOrderedPacket(exact.data(), 58, nullptr), 58);
    // Short frames: every read is bounded by the length.
    for (u16 n = 0; n < 60; n++) {
        Bytes cut(f.begin(), f.begin() + n);
        cut.shrink_to_fit();
        EXPECT_LE(_TevoFindDataOffsetInNwByteOrderedPacket(n == 0 ? nullptr : cut.data(), n, nullptr), n);
    }
}

TEST_F(ByteOrder, HostOrderOffsets) {
    // A host-order TCP/IPv4 frame whose inner IPv4 header has IHL 0: the
    // search ends there.
    Bytes f = Hex("ff ff ff ff ff ff 00 11 22 33 44 56 00 08 00 45 00 00 00 00 00 00 04 ff");
    f.resize(34, 0);
    const Bytes inner = Hex("00 40 00 00 00 00 00 00 04 ff");
    f.insert(f.end(), inner.begin(), inner.end());
    f.resize(120, 0);
    u32 type = 0x77;
    EXPECT_EQ(_TevoGetLayer4HeaderOffsetIpV4(nullptr, f.data(), &type), 34);
    EXPECT_EQ(type, 0u);
    f[34 + 1] = 0x45;
    f[34 + 8] = 17;
    EXPECT_EQ(_TevoGetLayer4HeaderOffsetIpV4(nullptr, f.data(), &type), 54);
    EXPECT_EQ(type, 31u);
    EXPECT_EQ(_TevoFindLayer3Version(f.data(), 1), 4u);

    // A CTS L2 header leading the stack moves layer 3, the shortest one
    // (16 bytes, no VLAN tags) too.
    EXPECT_EQ(_TevoGetLayer3HeaderOffset(node_, f.data()), 14);
    TevoAddProtocol(node_, TEVO_HEADER_CTS_L2);
    Slot(0)->HeaderLength = 16;
    EXPECT_EQ(_TevoGetLayer3HeaderOffset(node_, f.data()), 16);
    Slot(0)->HeaderLength = 24;
    EXPECT_EQ(_TevoGetLayer3HeaderOffset(node_, f.data()), 24);
    EXPECT_EQ(_TevoGetCtsSiaHeaderLength(node_, 0x20000000u), 0);
}

}  // namespace
