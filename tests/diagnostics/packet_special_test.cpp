// Special frames that need no adapter: flow-control frames, the segments
// of a TCP send and FCoE frames, compared byte for byte with frames and
// checksums worked out here.
#include "tests/diagnostics/packet_fixture.h"

namespace {

using namespace pkttest;

typedef PacketTest SpecialFrame;

Bytes Prefix(const Bytes& head, const Bytes& tail, size_t total) {
    Bytes out = head;
    out.insert(out.end(), tail.begin(), tail.end());
    out.resize(total, 0);
    return out;
}

TEST_F(SpecialFrame, FlowControlFrames) {
    const Bytes macs = Hex("ff ff ff ff ff ff 00 11 22 33 44 56");
    const u16 classes[9] = {0x00FF, 1, 2, 3, 4, 5, 6, 7, 8};
    Bytes bcn = Prefix(macs, Hex("81 00 00 00 88 86"), 60);
    bcn[32] = 0x88;
    bcn[33] = 0x86;
    struct Row {
        const char* What;
        u32 Kind;
        const u16* Parameters;
        Bytes Expected;
    };
    const Row rows[] = {
        {"PAUSE without parameters", 0, nullptr, Prefix(macs, Hex("88 08 00 01 00 00"), 60)},
        {"an unknown kind is PAUSE with time 0", 7, classes, Prefix(macs, Hex("88 08 00 01 00 00"), 60)},
        {"PAUSE with a time", 0, classes, Prefix(macs, Hex("88 08 00 01 00 ff"), 60)},
        {"class-based PAUSE", 1, classes,
         Prefix(macs, Hex("88 08 01 01 00 ff 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08"), 60)},
        {"class-based PAUSE without parameters", 1, nullptr, Prefix(macs, Hex("88 08 01 01"), 60)},
        {"BCN", 2, nullptr, bcn},
    };
    for (const Row& row : rows) {
        frame_.assign(kFrameRoom, 0xEE);
        EXPECT_EQ(TevoBuildFlowControlFrame(node_, nullptr, row.Kind, row.Parameters, F()), 60u) << row.What;
        EXPECT_EQ(Frame(60), row.Expected) << row.What;
        // The caller's frame holds 60 bytes: nothing is written beyond.
        EXPECT_EQ(Bytes(frame_.begin() + 60, frame_.begin() + 64), Hex("ee ee ee ee")) << row.What;
    }
    const u8 peer[6] = {2, 4, 6, 8, 10, 12};
    TevoBuildFlowControlFrame(node_, peer, 0, nullptr, F());
    EXPECT_EQ(Frame(12), Hex("02 04 06 08 0a 0c 00 11 22 33 44 56"));
}

// ---- Segmentation ----

u16 IpChecksumOk(const u8* ip) {
    return OnesSum(ip, (ip[0] & 0xF) * 4) == 0xFFFF;
}

// The TCP checksum a receiver checks: the IPv4 pseudo header and the
// segment.
bool TcpChecksumOk(const u8* frame, size_t ip, size_t tcp, size_t length) {
    Bytes pseudo(frame + ip + 12, frame + ip + 20);
    const u16 tcpLength = static_cast<u16>(length - tcp);
    pseudo.push_back(0);
    pseudo.push_back(6);
    pseudo.push_back(static_cast<u8>(tcpLength >> 8));
    pseudo.push_back(static_cast<u8>(tcpLength));
    const u32 sum = OnesSum(pseudo.data(), pseudo.size());
    return OnesSum(frame + tcp, tcpLength, sum) == 0xFFFF;
}

class Segments : public PacketTest {
protected:
    // A TCP/IPv4/Ethernet II packet of length bytes with the TCP header's
    // sequence number and flags set before the build, segment size S.
    u16 BuildSend(u32 length, u32 sequence, u16 flags, u32 size) {
        params_->PacketFormat = TEVO_PACKET_FORMAT(6, 0);
        params_->PacketSize = length;
        _TevoAddCompoundHeader(node_, params_, nullptr);
        u8* tcp = Slot(0)->Header;
        memcpy(tcp + 4, &sequence, 4);
        tcp[12] = static_cast<u8>(tcp[12] | flags);
        memcpy(Slot(0)->Auxiliary + TEVO_AUX_TCP_SEGMENT_SIZE, &size, 4);
        return TevoBuildProtocolPacket(node_, params_, nullptr, 0, F());
    }
    u32 Cut(u32 length) {
        segments_.assign(32 * 700, 0xEE);
        lengths_.assign(33, 0xEEEEEEEEu);
        count_ = 0xEEEEEEEEu;
        return _TevoBuildPacketSegments(node_, F(), length, segments_.data(), lengths_.data(), &count_);
    }
    Bytes segments_;
    std::vector<u32> lengths_;
    u32 count_ = 0;
};

TEST_F(Segments, HeadersRepeatedAndPerSegmentFields) {
    ASSERT_EQ(BuildSend(1554, 0xFFFFFE00u, 0x08, 600), 1554);
    const Bytes packet = Frame(1554);
    ASSERT_EQ(Cut(1554), 0u);
    ASSERT_EQ(count_, 3u);
    const u32 sizes[3] = {654, 654, 354};
    const u16 totals[3] = {640, 640, 340};
    const u32 sequences[3] = {0xFFFFFE00u, 0x00000058u, 0x000002B0u};
    for (u32 i = 0; i < 3; i++) {
        const u8* s = segments_.data() + i * 654;
        EXPECT_EQ(lengths_[i], sizes[i]);
        EXPECT_EQ(Bytes(s, s + 14), Bytes(packet.begin(), packet.begin() + 14));
        EXPECT_EQ(WireBe16(s + 16), totals[i]);
        EXPECT_EQ(WireBe16(s + 18), WireBe16(&packet[18]) + i) << "identification";
        EXPECT_EQ(WireBe32(s + 38), sequences[i]);
        EXPECT_EQ(s[47] & 0x08, i == 2 ? 0x08 : 0) << "PSH on the last segment only";
        EXPECT_TRUE(IpChecksumOk(s + 14)) << i;
        EXPECT_TRUE(TcpChecksumOk(s, 14, 34, sizes[i])) << i;
        EXPECT_EQ(Bytes(s + 54, s + sizes[i]),
                  Bytes(packet.begin() + 54 + i * 600, packet.begin() + 54 + i * 600 + sizes[i] - 54));
    }
    EXPECT_EQ(lengths_[3], 0xEEEEEEEEu);
}

TEST_F(Segments, FinKeptForTheLastAndExactMultiples) {
    ASSERT_EQ(BuildSend(54 + 1200, 7, 0x01, 600), 1254);
    ASSERT_EQ(Cut(1254), 0u);
    ASSERT_EQ(count_, 2u);
    EXPECT_EQ(lengths_[0], 654u);
    EXPECT_EQ(lengths_[1], 654u);
    EXPECT_EQ(segments_[47] & 0x01, 0);
    EXPECT_EQ(segments_[654 + 47] & 0x01, 1);
}

TEST_F(Segments, Refusals) {
    // A UDP send is not segmented.
    params_->PacketFormat = TEVO_PACKET_FORMAT(8, 0);
    params_->PacketSize = 200;
    _TevoAddCompoundHeader(node_, params_, nullptr);
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 200);
    EXPECT_EQ(Cut(200), 1u);
    // ESP needs offload bit 15, and without an adapter there is none.
    TevoClearProtocolInfo(node_);
    for (u32 type : {30u, 28u, 25u, 3u}) {
        ASSERT_NE(TevoAddProtocol(node_, type), nullptr);
    }
    EXPECT_EQ(Cut(200), 1u);
    TevoClearProtocolInfo(node_);
    EXPECT_EQ(Cut(200), 1u) << "empty block";

    // Segment size 0, a packet shorter than its headers, and more segments
    // or bytes than the caller's room write nothing.
    struct Row {
        const char* What;
        u32 Size;
        u32 Length;
    };
    const Row rows[] = {
        {"segment size 0", 0, 600},
        {"shorter than the headers", 600, 40},
        {"33 segments", 10, 54 + 330},
        {"more than 18252 bytes", 1500, 54 + 11 * 1500 + 1},
    };
    for (const Row& row : rows) {
        ASSERT_GT(BuildSend(row.Length < 54 ? 100 : row.Length, 1, 0, row.Size), 0) << row.What;
        EXPECT_EQ(Cut(row.Length), 1u) << row.What;
        EXPECT_EQ(count_, 0xEEEEEEEEu) << row.What;
        EXPECT_EQ(segments_[0], 0xEE) << row.What;
        EXPECT_EQ(lengths_[0], 0xEEEEEEEEu) << row.What;
    }
}

// ---- FCoE ----

class Fcoe : public PacketTest {};

TEST_F(Fcoe, ShortFrameWithoutPayload) {
    const u16 length = TevoBuildSimplePacket(node_, nullptr, 11, 0, 64, nullptr, 0, F());
    ASSERT_EQ(length, 64);
    Bytes expected = Hex("ff ff ff ff ff ff 00 11 22 33 44 56 81 00 00 01 89 06");
    expected.resize(31, 0);
    const Bytes header = Hex("0e 06 00 00 22 00 00 00 11 00 29 00 00 ff 00 00 00 02 50 03 50 00 00 00 00");
    expected.insert(expected.end(), header.begin(), header.end());
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(StandardCrc32(expected.data() + 32, 24), 0xE7DEE5D0u);
    const Bytes trailer = Hex("d0 e5 de e7 42 00 00 00");
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(Frame(64), expected);
    EXPECT_EQ(WireBe32(expected.data() + 56), 0xD0E5DEE7u);

    TevoClearProtocolInfo(node_);
    ASSERT_NE(TevoAddProtocol(node_, 11), nullptr);
    params_->PacketSize = 64;
    params_->PacketFormat = TEVO_PACKET_FORMAT(11, 0);
    u32 crc = 0;
    ASSERT_EQ(_TevoBuildFcoeFrame(node_, params_, &crc, F()), 64);
    // The CRC handed back reads the stored bytes the other way round.
    EXPECT_EQ(crc, WireBe32(F() + 56));
    EXPECT_EQ(crc >> 24 | (crc >> 8 & 0xFF00) | (crc << 8 & 0xFF0000) | crc << 24, StandardCrc32(F() + 32, 24));
}

TEST_F(Fcoe, LongFramePaddedAndCrcOverTheFibreChannelPart) {
    const u16 length = TevoBuildSimplePacket(node_, nullptr, 10, 0, 131, nullptr, 0, F());
    ASSERT_EQ(length, 132);
    const Bytes f = Frame(132);
    EXPECT_EQ(f[31], 14);
    EXPECT_EQ(f[45], 0x03) << "DF_CTL with the device header";
    for (u32 i : {56u, 60u, 115u, 119u}) {
        EXPECT_EQ(f[i], 0x01) << i;
    }
    EXPECT_EQ(f[61], 0x00);
    EXPECT_EQ(f[114], 0x00);
    EXPECT_EQ(Bytes(f.begin() + 120, f.begin() + 124), Hex("00 02 01 00"));
    const u32 crc = StandardCrc32(f.data() + 32, 92);
    EXPECT_EQ(crc, 0xC658C2EDu);
    EXPECT_EQ(Bytes(f.begin() + 124, f.end()), Hex("ed c2 58 c6 42 00 00 00"));
    // Ids 16 and 17 start with code 13.
    ASSERT_EQ(TevoBuildSimplePacket(node_, nullptr, 17, 0, 64, nullptr, 0, F()), 64);
    EXPECT_EQ(frame_[31], 13);
    EXPECT_EQ(frame_[45], 0x00);
}

TEST_F(Fcoe, SequenceCountsAndAppendedCrc) {
    params_->PacketFormat = TEVO_PACKET_FORMAT(11, 0);
    params_->PacketSize = 80;
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 80);
    EXPECT_EQ(WireBe16(F() + 46), 0);
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 80);
    EXPECT_EQ(WireBe16(F() + 46), 1);
    // A size below the header is raised to it.
    params_->PacketSize = 20;
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 0, nullptr, F()), 64);
    EXPECT_EQ(params_->PacketSize, 64u);

    // With the frame CRC appended the frame is four bytes longer and ends
    // in the CRC of what comes before, least significant byte first.
    TevoClearProtocolInfo(node_);
    _TEVO_HEADER_SLOT* slot = TevoAddProtocol(node_, 11);
    ASSERT_NE(slot, nullptr);
    slot->Auxiliary[TEVO_AUX_APPEND_FRAME_CRC] = 1;
    params_->PacketSize = 64;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 68);
    const u32 whole = StandardCrc32(F(), 64);
    EXPECT_EQ(Frame(68)[64] | (Frame(68)[65] << 8) | (Frame(68)[66] << 16) | (u32(Frame(68)[67]) << 24), whole);
}

}  // namespace
