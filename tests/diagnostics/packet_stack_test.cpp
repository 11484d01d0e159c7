// Header slots, their defaults and frames built from the header stack:
// golden TCP and UDP frames checked against checksums computed from the
// wire bytes, header checks, SCTP and the CRCs of the builder.
#include "tests/diagnostics/packet_fixture.h"

namespace {

using namespace pkttest;

u16 SlotU16(_TEVO_HEADER_SLOT* slot, u32 at) {
    u16 v;
    memcpy(&v, slot->Header + at, 2);
    return v;
}

class HeaderSlots : public PacketTest {};

TEST_F(HeaderSlots, AddingAndSizes) {
    for (u32 i = 0; i < 7; i++) {
        ASSERT_NE(TevoAddProtocol(node_, TEVO_HEADER_UDP), nullptr);
    }
    EXPECT_EQ(TevoAddProtocol(node_, TEVO_HEADER_UDP), nullptr) << "the eighth";
    EXPECT_EQ(TevoAddProtocol(nullptr, TEVO_HEADER_UDP), nullptr);
    EXPECT_EQ(TevoGetHeaderSize(node_, 5), 56) << "added headers count";
    TevoClearProtocolInfo(node_);
    EXPECT_EQ(_TevoGetNumberOfProtocolHeadersAdded(Info()), 0u);
    struct {
        u32 Type;
        u16 Size;
    } sizes[] = {{32, 62}, {47, 0}, {5, 74}, {6, 54}, {8, 42}, {2, 48}, {20, 26}, {13, 40}, {14, 54}, {44, 42}};
    for (const auto& row : sizes) {
        EXPECT_EQ(TevoGetHeaderSize(node_, row.Type), row.Size) << "type " << row.Type;
    }
    // Ids without defaults leave the slot free.
    TevoAddProtocol(node_, 24);
    TevoAddProtocol(node_, 6);
    EXPECT_EQ(_TevoGetNumberOfProtocolHeadersAdded(Info()), 0u);
}

TEST_F(HeaderSlots, DefaultsByTheHeaderAbove) {
    _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node_, TEVO_HEADER_IPV4);
    EXPECT_EQ(ip->Header[TEVO_IPV4_OFFSET_PROTOCOL], 253);
    _TEVO_HEADER_SLOT* eth = TevoAddProtocol(node_, TEVO_HEADER_ETHII);
    EXPECT_EQ(SlotU16(eth, 12), 0x0800);
    TevoClearProtocolInfo(node_);
    EXPECT_EQ(SlotU16(TevoAddProtocol(node_, TEVO_HEADER_ETHII), 12), 0x8888);
    TevoClearProtocolInfo(node_);
    _TEVO_HEADER_SLOT* udp = TevoAddProtocol(node_, TEVO_HEADER_UDP);
    EXPECT_EQ(SlotU16(udp, 0), 1021);
    EXPECT_EQ(SlotU16(udp, 2), 1022);
    TevoClearProtocolInfo(node_);
    TevoAddProtocol(node_, TEVO_HEADER_NFS_READ);
    udp = TevoAddProtocol(node_, TEVO_HEADER_UDP);
    EXPECT_EQ(SlotU16(udp, 0), 2049);
    EXPECT_EQ(SlotU16(udp, 2), 1022);
    TevoClearProtocolInfo(node_);
    TevoAddProtocol(node_, TEVO_HEADER_PTP);
    EXPECT_EQ(SlotU16(TevoAddProtocol(node_, TEVO_HEADER_VLAN_ETHII), 16), 0x88F7);
}

TEST_F(HeaderSlots, Ipv6ExtensionsAndAddresses) {
    _TEVO_HEADER_SLOT* ip6 = TevoAddProtocol(node_, TEVO_HEADER_IPV6);
    const u8 three[] = {0x0a, 0x0b, 0x0c};
    const u8 five[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(TevoAddIpV6ExtensionHeader(ip6, 3, three, 0), 8);
    EXPECT_EQ(Bytes(ip6->Auxiliary, ip6->Auxiliary + 8), Hex("3b 03 0a 0b 0c 01 01 00")) << "PadN of length 1";
    EXPECT_EQ(TevoAddIpV6ExtensionHeader(ip6, 5, five, 1), 8);
    EXPECT_EQ(Bytes(ip6->Auxiliary, ip6->Auxiliary + 16), Hex("3c 03 0a 0b 0c 01 01 00 3b 05 01 02 03 04 05 00"))
        << "the chain IPv6, Hop-by-Hop, Destination Options, none; Pad1";
    EXPECT_EQ(ip6->Header[TEVO_IPV6_OFFSET_NEXT], 0) << "Hop-by-Hop first";
    EXPECT_EQ(u32(ip6->HeaderLength), 56u);
    EXPECT_EQ(TevoAddIpV6ExtensionHeader(ip6, 0, nullptr, 9), 8);
    EXPECT_EQ(ip6->Auxiliary[8], 254) << "an unknown kind";
    // Extensions stop being added where the area or its totals end.
    u32 added = 0;
    while (TevoAddIpV6ExtensionHeader(ip6, 255, nullptr, 1) != 0) {
        ASSERT_LT(++added, 300u);
    }
    u16 total = 0;
    memcpy(&total, ip6->Auxiliary + TEVO_AUX_IPV6_EXT_TOTAL, 2);
    EXPECT_EQ(total, 24u + 264 * added);
    EXPECT_GT(u32(ip6->HeaderLength) + 264u, 65535u) << "the next one would not fit";
    EXPECT_EQ(u32(ip6->HeaderLength), 40u + total);

    struct {
        const char* Text;
        u32 Address;
    } rows[] = {{"192.168.0.1", 0xC0A80001u}, {"10.1.2.300", 0}, {"", 0}, {"1.2.3.4.5", 0x01020304u}};
    for (const auto& row : rows) {
        EXPECT_EQ(TevoAddIpV4Address(row.Text), row.Address) << row.Text;
    }
    EXPECT_EQ(TevoAddIpV4Address(nullptr), 0u);
}

TEST_F(HeaderSlots, CompoundStacks) {
    struct {
        u32 Id;
        std::vector<u32> Stack;
    } rows[] = {
        {3, {3}},
        {4, {4}},
        {19, {19}},
        {20, {20}},
        {23, {23}},
        {5, {30, 26, 3}},
        {6, {30, 25, 3}},
        {7, {30, 25, 4}},
        {8, {31, 25, 3}},
        {9, {31, 25, 4}},
        {12, {32, 25, 3}},
        {32, {32, 25, 3}},
        {13, {30, 25, 36}},
        {14, {30, 37, 25, 3}},
        {15, {30, 25, 35}},
        {18, {31, 26, 3}},
        {21, {21, 3}},
        {25, {25, 3}},
        {26, {26, 3}},
        {30, {30, 25, 3}},
        {31, {31, 25, 3}},
        {33, {33, 31, 25, 3}},
        {34, {34, 31, 25, 3}},
        {39, {25, 36}},
        {40, {37, 25, 3}},
        {41, {25, 35}},
        {42, {31, 25, 36}},
        {43, {32, 25, 36}},
        {44, {31, 37, 25, 3}},
        {45, {31, 25, 35}},
        {46, {32, 25, 35}},
        {22, {}},
        {2, {}},
    };
    const u8 peer[6] = {2, 4, 6, 8, 10, 12};
    for (const auto& row : rows) {
        params_->PacketFormat = TEVO_PACKET_FORMAT(row.Id, 0);
        params_->PacketSize = 200;
        TevoAddProtocol(node_, TEVO_HEADER_UDP);  // cleared by the compound add
        _TevoAddCompoundHeader(node_, params_, peer);
        std::vector<u32> types;
        for (u32 i = 0; i < _TevoGetNumberOfProtocolHeadersAdded(Info()); i++) {
            types.push_back(u32(Slot(i)->HeaderType));
        }
        EXPECT_EQ(types, row.Stack) << "compound " << row.Id;
        if (!types.empty() && (types.back() == 3 || types.back() == 4)) {
            EXPECT_EQ(Bytes(Slot(types.size() - 1)->Header, Slot(types.size() - 1)->Header + 6), Bytes(peer, peer + 6));
        }
        if (!types.empty() && types[0] == 32) {
            EXPECT_EQ(u32(Slot(0)->HeaderLength), 12u + 16 + 140) << "one DATA chunk of PacketSize - 62 bytes";
        }
    }
}

class StackFrame : public PacketTest {};

const char* const kTcpHeaders =
    "ff ff ff ff ff ff 00 11 22 33 44 56 08 00 45 00 00 56 00 00 00 00 ff 06 fa f8 c0 a8 00 01 ff ff ff ff "
    "03 fd 03 fe 00 00 00 00 00 00 00 00 50 00 ff ff ea ff 00 00";

// The TCP checksum of a TCP/IPv4/Ethernet II frame from its wire bytes.
u16 WireTcpChecksum(const Bytes& f) {
    const u32 tcpLength = static_cast<u32>(f.size()) - 34;
    u32 sum = OnesSum(&f[26], 8) + 6 + tcpLength;
    Bytes tcp(f.begin() + 34, f.end());
    tcp[16] = tcp[17] = 0;
    return static_cast<u16>(~OnesSum(tcp.data(), tcp.size(), sum));
}

TEST_F(StackFrame, TcpGolden) {
    ASSERT_EQ(BuildCompound(6, 100), 100);
    Bytes f = Frame(100);
    Bytes expected = Hex(kTcpHeaders);
    Bytes payload = Counting(0, 46);
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(f, expected);
    EXPECT_EQ(OnesSum(&f[14], 20), 0xFFFFu) << "the IPv4 header sums to all ones";
    EXPECT_EQ(WireBe16(&f[50]), WireTcpChecksum(f));
    EXPECT_EQ(u32(Info()->FrameSequenceNumber), 2u);

    OXA_PACKET_CONTEXT context;
    _TevoUpdatePacketContextInfo(node_, &context, 100, 3);
    EXPECT_EQ(context.HeaderFlags, 0x52);
    EXPECT_EQ(context.MacHeaderLength, 14);
    EXPECT_EQ(context.IpHeaderLength, 20);
    EXPECT_EQ(context.IsIpv4, 1);
    EXPECT_EQ(context.L4HeaderLength, 20);
    EXPECT_EQ(context.L4Type, 1);
    EXPECT_EQ(context.L4HeaderOffset, 34);
    EXPECT_EQ(context.TcpChecksumOffset, 50);
    EXPECT_EQ(context.PayloadLength, 46);
    EXPECT_EQ(context.ContextWord, 10);
    EXPECT_EQ(context.IsSnap, 0);
    EXPECT_EQ(context.MaximumSegmentSize, 0u) << "no adapter: no segment size";

    // The block keeps the computed checksums: building it again fails the
    // checks, and still takes a sequence number.
    EXPECT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 0);
    EXPECT_EQ(u32(Info()->FrameSequenceNumber), 3u);
}

TEST_F(StackFrame, TcpChecksumModesAndRandomSize) {
    for (u32 mode : {1u, 2u}) {
        params_->PacketFormat = TEVO_PACKET_FORMAT(6, 0);
        params_->PacketSize = 100;
        _TevoAddCompoundHeader(node_, params_, nullptr);
        u32 value = mode;
        memcpy(Slot(0)->Auxiliary + TEVO_AUX_TCP_CHECKSUM_MODE, &value, 4);
        ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 100);
        // The pseudo-header sum of the wire's addresses, protocol and (mode 1)
        // the TCP length.
        const u32 sum = OnesSum(F() + 26, 8, 6 + (mode == 1 ? 66 : 0));
        EXPECT_EQ(WireBe16(F() + 50), sum);
        EXPECT_EQ(WireBe16(F() + 50), mode == 1 ? 0xC0F1 : 0xC0AF);
    }
    params_->GenerateRandomPacketSize = 1;
    params_->MinRandomPacketSize = 20;
    params_->MaxRandomPacketSize = 20;
    EXPECT_EQ(BuildCompound(6, 0), 74);
    EXPECT_EQ(params_->MinRandomPacketSize, 54u);
}

TEST_F(StackFrame, TcpOddPayloadAndSequenceUpdate) {
    params_->PacketFormat = TEVO_PACKET_FORMAT(6, 4);
    params_->PacketSize = 57;  // three payload bytes
    _TevoAddCompoundHeader(node_, params_, nullptr);
    Slot(0)->Auxiliary[TEVO_AUX_TCP_UPDATE_SEQUENCE] = 1;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 57);
    EXPECT_EQ(WireBe16(F() + 50), WireTcpChecksum(Frame(57)));
    EXPECT_EQ(u32(Info()->SequenceAccumulator), 3u);
    _TevoAddCompoundHeader(node_, params_, nullptr);
    EXPECT_EQ(Bytes(Slot(0)->Header + 4, Slot(0)->Header + 8), Hex("03 00 00 00")) << "the next segment's sequence";

    // TCP options count in the data offset and the checksum.
    memcpy(Slot(0)->Header + 20, "\x01\x01\x01\x01\x01", 6);
    params_->PacketSize = 80;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 80);
    EXPECT_EQ(F()[46], 0x70);
    EXPECT_EQ(Bytes(F() + 54, F() + 62), Hex("01 01 01 01 01 00 00 00"));
    EXPECT_EQ(WireBe16(F() + 50), WireTcpChecksum(Frame(80)));
}

TEST_F(StackFrame, UdpGoldenAndChecksumForms) {
    ASSERT_EQ(BuildCompound(8, 50), 50);
    EXPECT_EQ(Frame(50), Hex("ff ff ff ff ff ff 00 11 22 33 44 56 08 00 45 00 00 24 00 00 00 00 ff 11 fb 1f c0 a8 "
                             "00 01 ff ff ff ff 03 fd 03 fe 00 10 2b 1a 00 01 02 03 04 05 06 07"));
    Bytes udp(F() + 34, F() + 50);
    udp[6] = udp[7] = 0;
    EXPECT_EQ(WireBe16(F() + 40), static_cast<u16>(~OnesSum(udp.data(), 16, OnesSum(F() + 26, 8) + 17 + 16)));

    params_->PacketFormat = TEVO_PACKET_FORMAT(8, 0);
    _TevoAddCompoundHeader(node_, params_, nullptr);
    Slot(0)->Auxiliary[TEVO_AUX_CHECKSUM_ENABLE] = 0;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 50);
    EXPECT_EQ(WireBe16(F() + 40), 0xC0CA);

    // A datagram whose checksum folds to zero carries all ones: the last
    // payload word makes the sum all ones.
    Bytes data(8, 0);
    params_->PacketFormat = TEVO_PACKET_FORMAT(8, 2);
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 8, data.data(), F()), 50);
    const u16 zeroPayload = WireBe16(F() + 40);
    data[6] = static_cast<u8>(zeroPayload >> 8);
    data[7] = static_cast<u8>(zeroPayload);
    ASSERT_EQ(_TevoBuildPacket(node_, params_, nullptr, 8, data.data(), F()), 50);
    EXPECT_EQ(WireBe16(F() + 40), 0xFFFF);
}

TEST_F(StackFrame, Ipv6ChecksumsOnTheWire) {
    for (u32 type : {5u, 18u}) {
        const u16 length = BuildCompound(type, 90, 7);
        ASSERT_EQ(length, 90) << type;
        const u8 protocol = type == 5 ? 6 : 17;
        EXPECT_EQ(F()[20], protocol);
        const u32 l4Length = 90 - 54;
        EXPECT_EQ(WireBe16(F() + 18), l4Length) << "IPv6 payload length";
        Bytes l4(F() + 54, F() + 90);
        const u32 field = type == 5 ? 16 : 6;
        const u16 stored = WireBe16(&l4[field]);
        l4[field] = l4[field + 1] = 0;
        const u32 pseudo = OnesSum(F() + 22, 32, protocol + l4Length);
        EXPECT_EQ(stored, static_cast<u16>(~OnesSum(l4.data(), l4.size(), pseudo))) << type;
    }
}

// Stacks the header checks refuse; each build returns 0.
TEST_F(StackFrame, ValidationFailures) {
    struct Row {
        const char* What;
        std::vector<u32> Stack;
        void (*Edit)(_TEVO_PACKET_INFO* info);
    } rows[] = {
        {"UDP with no IP below", {31, 3}, nullptr},
        {"TCP with no IP below", {30, 23}, nullptr},
        {"Ethernet II under a header it has no type for", {33, 3}, nullptr},
        {"PTP alone", {21}, nullptr},
        {"IPv4 protocol not the header above",
         {31, 25, 3},
         [](_TEVO_PACKET_INFO* info) { info->Slots[1].Header[TEVO_IPV4_OFFSET_PROTOCOL] = 6; }},
        {"IPv4 with TOS", {25, 3}, [](_TEVO_PACKET_INFO* info) { info->Slots[0].Header[0] = 1; }},
        {"VLAN id 0", {25, 19}, [](_TEVO_PACKET_INFO* info) { memset(info->Slots[1].Header + 14, 0, 2); }},
        {"SYN and FIN", {30, 25, 3}, [](_TEVO_PACKET_INFO* info) { info->Slots[0].Header[12] |= 0x03; }},
        {"TCP reserved bits", {30, 25, 3}, [](_TEVO_PACKET_INFO* info) { info->Slots[0].Header[13] |= 0x01; }},
        {"IPv6 version", {31, 26, 3}, [](_TEVO_PACKET_INFO* info) { info->Slots[1].Header[3] = 0x50; }},
        {"SNAP over UDP", {31, 4}, nullptr},
        {"AH with no IP below", {27, 3}, nullptr},
        {"802.3 raw length above 1500", {23}, nullptr},
        {"RPC field above 400 bytes",
         {33, 31, 25, 3},
         [](_TEVO_PACKET_INFO* info) {
             const u32 count = 401;
             memcpy(info->Slots[0].Header + 20, &count, 4);
         }},
        {"CTS L3 with no IP header below", {30, 37, 3}, nullptr},
        {"SCTP stack with a refused IPv4 header",
         {32, 25, 3},
         [](_TEVO_PACKET_INFO* info) { info->Slots[1].Header[TEVO_IPV4_OFFSET_PROTOCOL] = 6; }},
    };
    for (const Row& row : rows) {
        TevoClearProtocolInfo(node_);
        for (u32 type : row.Stack) {
            ASSERT_NE(TevoAddProtocol(node_, type), nullptr);
        }
        if (row.Edit != nullptr) {
            row.Edit(Info());
        }
        params_->PacketFormat = TEVO_PACKET_FORMAT(47, 0);
        params_->PacketSize = row.Stack == std::vector<u32>{23} ? 1501 + 14 : 120;
        const u32 before = Info()->FrameSequenceNumber;
        EXPECT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 0) << row.What;
        EXPECT_EQ(u32(Info()->FrameSequenceNumber), before + 1) << row.What;
    }
    TevoClearProtocolInfo(node_);
    const u32 before = Info()->FrameSequenceNumber;
    EXPECT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 0) << "no headers";
    EXPECT_EQ(u32(Info()->FrameSequenceNumber), before) << "no sequence number without headers";
}

TEST_F(StackFrame, AcceptedSmallStacks) {
    // What the checks let through, with the length fields the build sets.
    TevoAddProtocol(node_, TEVO_HEADER_ETHII);
    params_->PacketFormat = TEVO_PACKET_FORMAT(47, 0);
    params_->PacketSize = 20;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 20);
    EXPECT_EQ(Frame(14), Hex("ff ff ff ff ff ff 00 11 22 33 44 56 88 88"));

    TevoClearProtocolInfo(node_);
    TevoAddProtocol(node_, TEVO_HEADER_8023_RAW);
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 20);
    EXPECT_EQ(WireBe16(F() + 12), 6 + 44) << "a short frame claims 64 bytes";

    TevoClearProtocolInfo(node_);
    TevoAddProtocol(node_, TEVO_HEADER_UDP);
    TevoAddProtocol(node_, TEVO_HEADER_IPV4);
    TevoAddProtocol(node_, TEVO_HEADER_VLAN_SNAP);
    params_->PacketSize = 70;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 70);
    EXPECT_EQ(Bytes(F() + 12, F() + 28), Hex("81 00 00 01 00 34 aa aa 03 00 00 00 08 00 45 00"));

    // PTP over Ethernet II: the message length counts 30 bytes more than
    // the payload, the sequence id stays as stored.
    TevoClearProtocolInfo(node_);
    ASSERT_NE(TevoAddFormattedPtpHeader(node_, 0x0B, 0x1234), nullptr);
    TevoAddProtocol(node_, TEVO_HEADER_ETHII);
    params_->PacketSize = 60;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 60);
    EXPECT_EQ(Bytes(F() + 12, F() + 18), Hex("88 f7 0b 02 00 2a"));
    EXPECT_EQ(Bytes(F() + 44, F() + 46), Hex("34 12"));

    // IPv4 options: three bytes and the terminator make a 24-byte header.
    TevoClearProtocolInfo(node_);
    TevoAddProtocol(node_, TEVO_HEADER_UDP);
    _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node_, TEVO_HEADER_IPV4);
    memcpy(ip->Header + 20, "\x94\x04\x01", 4);
    memset(ip->Header + 24, 0x77, 8);  // behind the terminator: not written
    TevoAddProtocol(node_, TEVO_HEADER_ETHII);
    params_->PacketSize = 70;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 70);
    EXPECT_EQ(Bytes(F() + 14, F() + 18), Hex("46 00 00 38"));
    EXPECT_EQ(Bytes(F() + 34, F() + 40), Hex("94 04 01 00 03 fd"));
    EXPECT_EQ(OnesSum(F() + 14, 24), 0xFFFFu);
    EXPECT_EQ(WireBe16(F() + 42), 70 - 38) << "the UDP length";
}

TEST_F(StackFrame, AppendedFrameCrc) {
    // An Ethernet II header with its checksum flag appends the frame CRC of
    // the frame as composed (host order), stored as a host-order word.
    params_->PacketFormat = TEVO_PACKET_FORMAT(6, 0);
    params_->PacketSize = 100;
    _TevoAddCompoundHeader(node_, params_, nullptr);
    Slot(2)->Auxiliary[TEVO_AUX_CHECKSUM_ENABLE] = 1;
    ASSERT_EQ(TevoBuildProtocolPacket(node_, params_, nullptr, 0, F()), 104);
    Bytes host = Frame(100);
    _TevoReorderPacketInHostByteOrder(node_, 3, host.data());
    const u32 crc = DiagnosticFrameCrc(host.data(), 100);
    EXPECT_EQ(Bytes(F() + 100, F() + 104), Bytes({static_cast<u8>(crc), static_cast<u8>(crc >> 8),
                                                  static_cast<u8>(crc >> 16), static_cast<u8>(crc >> 24)}));
}

TEST(BuilderChecksums, Ipv4EdgeCases) {
    Bytes f = Hex("ff ff ff ff ff ff 00 11 22 33 44 56 00 08");  // host order: 0x0800
    Bytes ip = Hex("00 45 30 00 01 00 00 00 06 40 00 00 01 00 a8 c0 02 00 a8 c0");
    f.insert(f.end(), ip.begin(), ip.end());
    u16 field = 0;
    const u16 clean = _TevoGetIpV4Checksum(nullptr, f.data(), &field);
    EXPECT_EQ(field, 24);
    f[24] = 0x5A;
    f[25] = 0xC3;
    EXPECT_EQ(_TevoGetIpV4Checksum(nullptr, f.data(), &field), clean) << "the field's old value is skipped";
    // Stored and converted, the header sums to all ones on the wire.
    memcpy(&f[24], &clean, 2);
    _TevoArrangeIpV4HeaderInNetworkByteOrder(&f[14]);
    EXPECT_EQ(OnesSum(&f[14], 20), 0xFFFFu);
    _TevoArrangeIpV4HeaderInHostByteOrder(&f[14]);
    f[15] = 0x40;  // IHL 0
    EXPECT_EQ(_TevoGetIpV4Checksum(nullptr, f.data(), &field), 0xFFFF);
}

TEST(BuilderChecksums, SctpAndFcoeCrcs) {
    const u8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(_TevoSctpCrc32Calculate(digits, 9), 0xE3069283u);
    EXPECT_EQ(_TevoSctpCrc32Calculate(digits, 0), 0u);
    Bytes data = Counting(9, 300);
    EXPECT_EQ(_TevoSctpCrc32Calculate(data.data(), 300), Crc32c(data.data(), 300));
    EXPECT_EQ(Global_SctpCrc32Table[1], 0xF26B8303u);
    EXPECT_EQ(Global_SctpCrc32Table[128], 0x82F63B78u);
    EXPECT_EQ(_TevoCalculateFcoeCrc(digits, 9), 0xCBF43926u);
    EXPECT_EQ(_TevoCalculateFcoeCrc(digits, 0), 0u);
    EXPECT_EQ(~_TevoFcoeUpdateCrc(0xFFFFFFFFu, digits, 9), 0xCBF43926u);

    // The SCTP field of a frame: the CRC32c of the SCTP part with the field
    // zeroed, returned with its bytes reversed.
    Bytes f(34 + 12 + 9, 0);
    memcpy(&f[34 + 12], digits, 9);
    f[42] = 0x77;
    u16 field = 0;
    const u32 value = _TevoGetSctpChecksum(nullptr, f.data(), &field, static_cast<u16>(f.size()), 1);
    EXPECT_EQ(field, 42);
    EXPECT_EQ(f[42], 0);
    const u32 crc = Crc32c(&f[34], 21);
    EXPECT_EQ(value, __builtin_bswap32(crc));
    EXPECT_EQ(_TevoGetSctpChecksum(nullptr, f.data(), &field, static_cast<u16>(f.size()), 0), 0u);
    EXPECT_EQ(_TevoGetSctpChecksum(nullptr, f.data(), nullptr, static_cast<u16>(f.size()), 1), 0u);
}

TEST_F(StackFrame, SctpCompoundFrame) {
    ASSERT_EQ(BuildCompound(12, 100), 34 + 12 + 56) << "headers and one DATA chunk of 38 bytes, padded";
    const Bytes f = Frame(102);
    EXPECT_EQ(WireBe16(&f[34]), 1022);
    EXPECT_EQ(WireBe16(&f[36]), 1021);
    EXPECT_EQ(Bytes(f.begin() + 46, f.begin() + 50), Hex("00 00 00 38"));
    EXPECT_EQ(WireBe16(&f[16]), 20 + 12 + 56) << "IPv4 total length";
    EXPECT_EQ(f[23], 132);
    Bytes sctp(f.begin() + 34, f.end());
    memset(&sctp[8], 0, 4);
    const u32 crc = Crc32c(sctp.data(), sctp.size());
    EXPECT_EQ(Bytes(f.begin() + 42, f.begin() + 46), Bytes({static_cast<u8>(crc), static_cast<u8>(crc >> 8),
                                                            static_cast<u8>(crc >> 16), static_cast<u8>(crc >> 24)}))
        << "least significant byte first";
    EXPECT_EQ(Bytes(f.begin() + 62, f.begin() + 65), Hex("00 01 02")) << "chunk data by the pattern";
}

TEST_F(StackFrame, SctpChunksAndTheirLimits) {
    params_->PacketSize = 70;
    EXPECT_EQ(TevoAddSctpChunk(node_, params_, 0, 0, nullptr, 0), 0u) << "nothing without an SCTP slot";
    _TEVO_HEADER_SLOT* sctp = TevoAddProtocol(node_, TEVO_HEADER_SCTP);
    TevoAddSctpChunk(node_, params_, 3, 0, nullptr, 0);   // DATA, 8 bytes
    TevoAddSctpChunk(node_, params_, 0, 14, nullptr, 0);  // bare
    TevoAddSctpChunk(node_, params_, 1, 16, nullptr, 0);  // type 254, 8 bytes, padded to 12
    EXPECT_EQ(u32(sctp->HeaderLength), 12u + 24 + 4 + 12);
    EXPECT_EQ(Bytes(sctp->Auxiliary + 2, sctp->Auxiliary + 2 + 40),
              Hex("00 03 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 02 03 04 05 06 07 "
                  "0e 00 04 00 fe 01 0c 00 00 01 02 03 04 05 06 07"));
    params_->PacketSize = 30;
    TevoAddSctpChunk(node_, params_, 0, 7, nullptr, 0);
    EXPECT_EQ(u32(sctp->HeaderLength), 52u + 8) << "at least two data bytes";
    // A chunk that would not fit the chunk area adds nothing.
    params_->GenerateRandomPacketSize = 1;
    Bytes big(65000, 1);
    EXPECT_EQ(TevoAddSctpChunk(node_, params_, 0, 0, big.data(), 65000), 0u);
    EXPECT_NE(TevoAddSctpChunk(node_, params_, 0, 0, big.data(), 65000), 0u);
    EXPECT_EQ(u32(sctp->HeaderLength), 60u + 65016);
    EXPECT_EQ(sctp->Auxiliary[TEVO_AUX_SCTP_CHUNK_COUNT], 5);
}

}  // namespace

namespace {

using namespace pkttest;

class UnselectedDefaults : public PacketTest {};

TEST_F(UnselectedDefaults, IcmpEchoAndSctpChunks) {
    Info()->SequenceAccumulator = 0x10007;
    ASSERT_EQ(_TevoBuildDefaultIcmpV4EchoHeader(node_, Slot(0)), 0u);
    EXPECT_EQ(Bytes(Slot(0)->Header, Slot(0)->Header + 8), Hex("08 00 00 00 00 00 07 00"));
    EXPECT_EQ(TevoAddProtocol(node_, TEVO_HEADER_IPV4)->Header[TEVO_IPV4_OFFSET_PROTOCOL], 1);
    // Below the echo header sits IPv4, so it is written; without it, it is
    // refused.
    ASSERT_EQ(_TevoBuildAndValidateIcmpV4EchoHeader(node_, Slot(0), F(), 34, 0), 0u);
    EXPECT_EQ(Bytes(F() + 34, F() + 36), Hex("08 00"));
    Slot(1)->HeaderType = TEVO_HEADER_IPV6;
    EXPECT_NE(_TevoBuildAndValidateIcmpV4EchoHeader(node_, Slot(0), F(), 34, 0), 0u);
    EXPECT_EQ(_TevoBuildAndValidateIcmpV4EchoHeader(node_, Slot(0), F(), 34, 1), 0u);

    // The echo checksum over a host-order frame, checked on the wire form.
    Bytes f =
        Hex("ff ff ff ff ff ff 00 11 22 33 44 56 00 08 00 45 1f 00 00 00 00 00 01 ff 00 00 "
            "01 00 a8 c0 ff ff ff ff 08 00 00 00 34 12 07 00 61 62 63");
    u16 field = 0;
    const u16 sum = _TevoGetIcmpChecksum(f.data(), &field, static_cast<u16>(f.size()));
    EXPECT_EQ(field, 36);
    memcpy(&f[36], &sum, 2);
    _TevoArrangeIcmpV4EchoHeaderInNetworkByteOrder(&f[34]);
    EXPECT_EQ(OnesSum(&f[34], 11), 0xFFFFu);

    u8 chunk[64] = {0};
    EXPECT_EQ(_TevoBuildDefaultSctpInitChunk(chunk), 20);
    EXPECT_EQ(Bytes(chunk, chunk + 20), Hex("01 00 10 00 05 07 08 09 00 02 00 00 01 00 01 00 00 00 00 00"));
    EXPECT_EQ(_TevoBuildDefaultSctpShutdownCompleteChunk(chunk), 4);
    EXPECT_EQ(Bytes(chunk, chunk + 4), Hex("0e 01 00 00"));
    EXPECT_EQ(_TevoBuildDefaultSctpPayloadChunk(node_, chunk, 10), 26);
    EXPECT_EQ(Bytes(chunk, chunk + 4), Hex("00 07 16 00"));

    // The PAD chunk fills the room behind the headers up to 64 bytes.
    TevoClearProtocolInfo(node_);
    _TEVO_HEADER_SLOT* sctp = TevoAddProtocol(node_, TEVO_HEADER_SCTP);
    u16 size = 50;
    ASSERT_EQ(_TevoAddSctpPaddingChunk(sctp, 46, F(), &size), 0u);
    EXPECT_EQ(size, 66) << "raised to 64, then by the rounding of the 18 bytes of room";
    EXPECT_EQ(Bytes(F() + 46, F() + 50), Hex("84 00 00 14"));
    EXPECT_EQ(u32(sctp->HeaderLength), 12u + 20);
    EXPECT_EQ(_TevoFindIpSecEspHeader(Info(), 7), 0);
    TevoAddProtocol(node_, TEVO_HEADER_ESP);
    EXPECT_EQ(_TevoFindIpSecEspHeader(Info(), 2), 1);
    EXPECT_EQ(_TevoFindIpSecEspHeader(Info(), 1), 0);
}

// ---- The checksums a receiver checks ----

// The frame offset of slot i: the headers outside it.
u32 OffsetOfSlot(_TEVO_PACKET_INFO* info, u32 i) {
    u32 offset = 0;
    for (u32 j = i + 1; j < _TevoGetNumberOfProtocolHeadersAdded(info); j++) {
        offset += info->Slots[j].HeaderLength;
    }
    return offset;
}

// Checks a built frame the way its receiver would, from the wire bytes: an
// IPv4 header sums to all ones and counts the frame to its end, and a UDP
// or TCP checksum is the complement of the sum over the pseudo header and
// the segment as sent. A CTS L3 or ESP trailer (its first byte + 18 bytes)
// closes the IP datagram but not the segment.
void ExpectWireChecksums(_TEVO_PACKET_INFO* info, const Bytes& f, bool trailer, const std::string& what) {
    u32 ip = 0;
    u32 version = 0;
    u32 l4 = 0;
    u8 protocol = 0;
    for (u32 i = 0; i < _TevoGetNumberOfProtocolHeadersAdded(info); i++) {
        const u32 type = info->Slots[i].HeaderType;
        if ((type == TEVO_HEADER_TCP || type == TEVO_HEADER_UDP) && protocol == 0) {
            protocol = type == TEVO_HEADER_TCP ? 6 : 17;
            l4 = OffsetOfSlot(info, i);
        } else if (type == TEVO_HEADER_IPV4 || type == TEVO_HEADER_IPV6) {
            version = type == TEVO_HEADER_IPV4 ? 4 : 6;
            ip = OffsetOfSlot(info, i);
        }
    }
    ASSERT_NE(version, 0u) << what;
    ASSERT_GE(f.size(), ip + 20u) << what;
    const u32 end = static_cast<u32>(f.size()) - (trailer ? f[f.size() - 18] + 18u : 0u);
    u32 pseudo;
    if (version == 4) {
        EXPECT_EQ(f[ip] >> 4, 4) << what;
        EXPECT_EQ(OnesSum(&f[ip], (f[ip] & 0xFu) * 4u), 0xFFFFu) << what << ": IPv4 header checksum";
        EXPECT_EQ(ip + WireBe16(&f[ip + 2]), f.size()) << what << ": IPv4 total length";
        pseudo = OnesSum(&f[ip + 12], 8);
    } else {
        EXPECT_EQ(ip + 40 + WireBe16(&f[ip + 4]), end) << what << ": IPv6 payload length";
        pseudo = OnesSum(&f[ip + 8], 32);
    }
    if (protocol == 0) {
        return;
    }
    const u32 length = end - l4;
    Bytes segment(f.begin() + l4, f.begin() + end);
    const u32 field = protocol == 6 ? 16 : 6;
    if (protocol == 17) {
        EXPECT_EQ(WireBe16(&segment[4]), length) << what << ": UDP length";
    }
    const u16 stored = WireBe16(&segment[field]);
    segment[field] = segment[field + 1] = 0;
    u16 expected = static_cast<u16>(~OnesSum(segment.data(), length, pseudo + protocol + length));
    if (protocol == 17 && expected == 0) {
        expected = 0xFFFF;
    }
    EXPECT_EQ(stored, expected) << what << (protocol == 6 ? ": TCP" : ": UDP") << " checksum";
}

// Every kind of frame the builder makes with an IPv4 header, a UDP or a TCP
// checksum, checked on the wire: the compound stacks (the CTS L3 ones with
// their trailer) and stacks put together header by header.
TEST_F(StackFrame, WireChecksumsOfEveryKind) {
    struct Row {
        u32 Compound;  // 0: the stack below, innermost first
        std::vector<u32> Stack;
        bool Trailer;
        bool Untagged = false;  // the outermost header (CTS L2 or SIA) without VLAN tags: its shortest form
    };
    const Row rows[] = {
        {5, {}, false},
        {6, {}, false},
        {7, {}, false},
        {8, {}, false},
        {9, {}, false},
        {12, {}, false},
        {13, {}, false},
        {14, {}, true},
        {15, {}, false},
        {18, {}, false},
        {25, {}, false},
        {30, {}, false},
        {31, {}, false},
        {32, {}, false},
        {33, {}, false},
        {34, {}, false},
        {39, {}, false},
        {40, {}, false},
        {41, {}, false},
        {42, {}, false},
        {43, {}, false},
        {44, {}, true},
        {45, {}, false},
        {46, {}, false},
        {0, {33, 30, 25, 3}, false},     // NFS write over TCP
        {0, {34, 30, 25, 3}, false},     // NFS read over TCP
        {0, {33, 31, 26, 3}, false},     // NFS write over UDP and IPv6
        {0, {34, 30, 26, 19}, false},    // NFS read over TCP, IPv6 and a VLAN tag
        {0, {30, 27, 25, 3}, false},     // TCP behind AH
        {0, {31, 28, 25, 3}, false},     // UDP behind ESP
        {0, {30, 25, 35}, false, true},  // TCP under a 16-byte SIA header
        {0, {31, 25, 36}, false, true},  // UDP under a 16-byte CTS L2 header
        {0, {32, 25, 35}, false, true},  // SCTP under a 16-byte SIA header
    };
    for (const Row& row : rows) {
        for (u32 size : {120u, 131u}) {
            std::ostringstream what;
            u16 length;
            params_->PacketSize = size;
            if (row.Compound != 0) {
                what << "compound " << row.Compound << ", " << size << " bytes";
                params_->PacketFormat = TEVO_PACKET_FORMAT(row.Compound, TEVO_PATTERN_INCREMENTING);
                length = _TevoBuildPacketForOffload(node_, params_, nullptr, 0, nullptr, F());
            } else {
                what << "stack " << row.Stack[0] << "/" << row.Stack[1] << "/" << row.Stack[2] << ", " << size
                     << " bytes";
                TevoClearProtocolInfo(node_);
                _TEVO_HEADER_SLOT* slot = nullptr;
                for (u32 type : row.Stack) {
                    slot = TevoAddProtocol(node_, type);
                    ASSERT_NE(slot, nullptr) << what.str();
                }
                if (row.Untagged) {
                    const u32 none = 0;
                    memcpy(slot->Header +
                               (slot->HeaderType == TEVO_HEADER_SIA ? TEVO_SIA_OFFSET_TAGS : TEVO_CTSL2_OFFSET_TAGS),
                           &none, 4);
                }
                params_->PacketFormat = TEVO_PACKET_FORMAT(0, TEVO_PATTERN_INCREMENTING);
                length = TevoBuildProtocolPacket(node_, params_, nullptr, 0, F());
            }
            ASSERT_GT(length, 0) << what.str();
            ExpectWireChecksums(Info(), Frame(length), row.Trailer, what.str());
        }
    }
}

}  // namespace
