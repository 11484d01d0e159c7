// Checksums and CRCs of built frames, and the header offsets of frames that
// are still in host byte order.
//
// The Internet checksums read header words as stored (host order) and
// payload bytes as big-endian pairs, and return the value to store in host
// order: once the header is converted, the wire carries the usual checksum.
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopacket.h"
#include "diagnostics/src/tevopktbytes.h"

#include <cstring>

using namespace tevopkt;

namespace {

// The reflected Castagnoli table, made by the compiler.
struct SctpTable {
    u32 Entries[256];
    constexpr SctpTable() : Entries() {
        for (u32 i = 0; i < 256; i++) {
            u32 r = i;
            for (u32 k = 0; k < 8; k++) {
                r = (r & 1u) != 0 ? (r >> 1) ^ 0x82F63B78u : r >> 1;
            }
            Entries[i] = r;
        }
    }
};
constexpr SctpTable kSctpTable;

u32 Fold(u32 sum) {
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFFu) + (sum >> 16);
    }
    return sum;
}

// Host-order header words from..from+bytes, skipping the word at skip.
u32 SumHostWords(const u8* p, u32 bytes, u32 skip) {
    u32 sum = 0;
    for (u32 i = 0; i + 1 < bytes; i += 2) {
        if (i != skip) {
            sum += Host16(p + i);
        }
    }
    return sum;
}

// Payload bytes as big-endian pairs; a last odd byte is the high byte.
u32 SumPayload(const u8* p, u32 bytes) {
    u32 sum = 0;
    u32 i = 0;
    for (; i + 1 < bytes; i += 2) {
        sum += Be16(p + i);
    }
    if (i < bytes) {
        sum += static_cast<u32>(p[i]) << 8;
    }
    return sum;
}

// An IPv4 or TCP header: its 20 fixed bytes as stored (they are converted
// later), its options as written (they are not).
u32 SumHeader(const u8* p, u32 bytes, u32 skip) {
    const u32 fixed = bytes < 20 ? bytes : 20;
    return SumHostWords(p, fixed, skip) + SumPayload(p + fixed, bytes - fixed);
}

u32 SumIpV4Addresses(const u8* ip) {
    const u32 source = Host32(ip + TEVO_IPV4_OFFSET_SOURCE);
    const u32 destination = Host32(ip + TEVO_IPV4_OFFSET_DESTINATION);
    return (source >> 16) + (source & 0xFFFFu) + (destination >> 16) + (destination & 0xFFFFu);
}

u32 SumIpV6Addresses(const u8* ip) {
    return SumHostWords(ip + TEVO_IPV6_OFFSET_SOURCE, 32, 0xFFFFFFFFu);
}

void SetField(u16* fieldOffset, u32 value) {
    if (fieldOffset != NULL) {
        *fieldOffset = static_cast<u16>(value);
    }
}

u32 Layer3Version(const u8* frame, u32 l3) {
    if ((frame[l3 + 1] >> 4) == 4) {
        return 4;
    }
    return (frame[l3 + 3] >> 4) == 6 ? 6 : 0;
}

// The frame offset of slot i: the lengths of the headers outside it.
u32 SlotOffset(const _TEVO_PACKET_INFO* info, u32 count, u32 i) {
    u32 offset = 0;
    for (u32 j = i + 1; j < count; j++) {
        offset += info->Slots[j].HeaderLength;
    }
    return offset;
}

u32 Layer4Search(ADAPTER_NODE* node, const u8* frame, u32 offset, u8 protocol, u32* layer4Type) {
    for (u32 steps = 0; steps < 0x10000u && offset < 0xFFFFu; steps++) {
        switch (protocol) {
        case 4: {
            const u32 ihl = (Host16(frame + offset) >> 8) & 0xFu;
            if (ihl < 5) {
                *layer4Type = 0;
                return offset;
            }
            protocol = frame[offset + TEVO_IPV4_OFFSET_PROTOCOL];
            offset += ihl * 4;
            continue;
        }
        case 41:
            protocol = frame[offset + TEVO_IPV6_OFFSET_NEXT];
            offset += 40;
            continue;
        case 6:
            *layer4Type = 30;
            return offset;
        case 17:
            *layer4Type = 31;
            return offset;
        case 132:
            *layer4Type = 32;
            return offset;
        case 50: {
            const u16 cts = _TevoGetCtsSiaHeaderLength(node, 0x20000000u);
            *layer4Type = 30;
            return offset + (cts != 0 ? cts : 16);
        }
        case 51:
            *layer4Type = 30;
            return offset + 36;
        default:
            *layer4Type = 0;
            return offset;
        }
    }
    *layer4Type = 0;
    return offset;
}

// The RPC/NFS headers above slot i put in wire order (toNetwork) or back.
// Their words are swapped only when the whole frame is converted, after the
// checksums: a UDP or TCP checksum taken over them as stored would not be
// the one of the bytes sent.
void ArrangeRpcAbove(const _TEVO_PACKET_INFO* info, u32 count, u32 i, u8* frame, bool toNetwork) {
    for (u32 j = 0; j < i; j++) {
        const u32 type = info->Slots[j].HeaderType;
        if (type != TEVO_HEADER_NFS_WRITE && type != TEVO_HEADER_NFS_READ) {
            continue;
        }
        // Over TCP the record mark before the RPC header is written as sent.
        const u32 mark = SlotType(info, static_cast<i32>(j) + 1) == TEVO_HEADER_TCP ? 4 : 0;
        u8* rpc = frame + SlotOffset(info, count, j) + mark;
        if (type == TEVO_HEADER_NFS_WRITE) {
            if (toNetwork) {
                _TevoArrangeNfsV4WriteRequestHeaderInNetworkByteOrder(rpc);
            } else {
                _TevoArrangeNfsV4WriteRequestHeaderInHostByteOrder(rpc);
            }
        } else if (toNetwork) {
            _TevoArrangeNfsV4ReadResponseHeaderInNetworkByteOrder(rpc);
        } else {
            _TevoArrangeNfsV4ReadResponseHeaderInHostByteOrder(rpc);
        }
    }
}

}  // namespace

const u32 Global_SctpCrc32Table[256] = {
#define TEVO_ROW(i) \
    kSctpTable.Entries[i], kSctpTable.Entries[i + 1], kSctpTable.Entries[i + 2], kSctpTable.Entries[i + 3]
#define TEVO_ROW16(i) TEVO_ROW(i), TEVO_ROW(i + 4), TEVO_ROW(i + 8), TEVO_ROW(i + 12)
    TEVO_ROW16(0),   TEVO_ROW16(16),  TEVO_ROW16(32),  TEVO_ROW16(48),  TEVO_ROW16(64),  TEVO_ROW16(80),
    TEVO_ROW16(96),  TEVO_ROW16(112), TEVO_ROW16(128), TEVO_ROW16(144), TEVO_ROW16(160), TEVO_ROW16(176),
    TEVO_ROW16(192), TEVO_ROW16(208), TEVO_ROW16(224), TEVO_ROW16(240),
#undef TEVO_ROW16
#undef TEVO_ROW
};

// ---- Offsets in host-order frames ----

u16 _TevoGetCtsSiaHeaderLength(ADAPTER_NODE* node, u32 mask) {
    const _TEVO_PACKET_INFO* info = node != NULL ? node->PacketInfo : NULL;
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    for (u32 i = 0; i < used; i++) {
        const u32 type = info->Slots[i].HeaderType;
        if (((mask & 0x10000000u) != 0 && type == TEVO_HEADER_CTS_L2) ||
            ((mask & 0x20000000u) != 0 && type == TEVO_HEADER_CTS_L3) ||
            ((mask & 0x40000000u) != 0 && type == TEVO_HEADER_SIA)) {
            return static_cast<u16>(info->Slots[i].HeaderLength);
        }
    }
    return 0;
}

u16 _TevoGetLayer3HeaderOffset(ADAPTER_NODE* node, const u8* frame) {
    if (frame == NULL) {
        return 0;
    }
    // Behind a CTS L2 or SIA header, of any length: the shortest (16 bytes,
    // no VLAN tags) has its own EtherType where the search below would read
    // one and put the IPv4 header two bytes early.
    const u16 leading = _TevoGetCtsSiaHeaderLength(node, 0x50000000u);
    if (leading != 0) {
        return leading;
    }
    const u16 field = Host16(frame + 12);
    if (field <= 1500) {
        return frame[14] == 0xAA ? 22 : 14;
    }
    if (field == 0x0800 || field == 0x86DD) {
        return 14;
    }
    if (field == 0x88F7) {
        return 48;
    }
    const u16 inner = Host16(frame + 16);
    if (inner == 0x88F7) {
        return 52;
    }
    if (inner == 0x8906) {
        return 64;
    }
    if (inner > 1500) {
        return 18;
    }
    return frame[18] == 0xAA ? 26 : 18;
}

u16 _TevoGetLayer4HeaderOffsetIpV4(ADAPTER_NODE* node, const u8* frame, u32* layer4Type) {
    u32 type = 0;
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(node, frame);
    const u32 ihl = (Host16(frame + l3) >> 8) & 0xFu;
    const u32 offset = Layer4Search(node, frame, l3 + ihl * 4, frame[l3 + TEVO_IPV4_OFFSET_PROTOCOL], &type);
    if (layer4Type != NULL) {
        *layer4Type = type;
    }
    return static_cast<u16>(offset);
}

u16 _TevoGetLayer4HeaderOffsetIpV6(ADAPTER_NODE* node, const u8* frame, u32* layer4Type) {
    u32 type = 0;
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(node, frame);
    u8 next = frame[l3 + TEVO_IPV6_OFFSET_NEXT];
    u32 position = l3 + 40;
    while ((next == 0 || next == 43 || next == 44 || next == 50 || next == 51 || next == 60) && position < 0xFFFFu) {
        const u8 following = frame[position];
        position += RoundUp(frame[position + 1] + 2u, 8);
        next = following;
    }
    const u32 offset = Layer4Search(node, frame, position, next, &type);
    if (layer4Type != NULL) {
        *layer4Type = type;
    }
    return static_cast<u16>(offset);
}

// ---- Internet checksums ----

u16 _TevoGetIpV4Checksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset) {
    if (frame == NULL) {
        return 0xFFFF;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(node, frame);
    SetField(fieldOffset, l3 + TEVO_IPV4_OFFSET_CHECKSUM);
    const u32 ihl = (Host16(frame + l3) >> 8) & 0xFu;
    if (ihl == 0) {
        return 0xFFFF;
    }
    return static_cast<u16>(~Fold(SumHeader(frame + l3, ihl * 4, TEVO_IPV4_OFFSET_CHECKSUM)));
}

namespace {

u16 TcpChecksum(const u8* frame, u32 tcp, u32 addressSum, u16* fieldOffset, u32 mode, u16 frameLength) {
    SetField(fieldOffset, tcp + TEVO_TCP_OFFSET_CHECKSUM);
    const u32 tcpLength = frameLength > tcp ? frameLength - tcp : 0;
    u32 sum = addressSum + 6;
    if (mode != 2) {
        sum += tcpLength;
    }
    if (mode != 0) {
        return static_cast<u16>(Fold(sum));
    }
    u32 header = (Host16(frame + tcp + TEVO_TCP_OFFSET_FLAGS) >> 12) * 4u;
    header = header < tcpLength ? header : tcpLength;
    sum += SumHeader(frame + tcp, header, TEVO_TCP_OFFSET_CHECKSUM);
    sum += SumPayload(frame + tcp + header, tcpLength - header);
    return static_cast<u16>(~Fold(sum));
}

}  // namespace

u16 _TevoGetTcpChecksumIpV4(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u32 mode, u16 frameLength) {
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(node, frame);
    u32 type = 0;
    const u32 tcp = _TevoGetLayer4HeaderOffsetIpV4(node, frame, &type);
    return TcpChecksum(frame, tcp, SumIpV4Addresses(frame + l3), fieldOffset, mode, frameLength);
}

u16 _TevoGetTcpChecksumIpV6(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u32 mode, u16 frameLength) {
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(node, frame);
    u32 type = 0;
    const u32 tcp = _TevoGetLayer4HeaderOffsetIpV6(node, frame, &type);
    return TcpChecksum(frame, tcp, SumIpV6Addresses(frame + l3), fieldOffset, mode, frameLength);
}

u16 _TevoGetTcpChecksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u32 mode, u16 frameLength) {
    if (frame == NULL) {
        return 0;
    }
    const u32 version = Layer3Version(frame, _TevoGetLayer3HeaderOffset(node, frame));
    if (version == 4) {
        return _TevoGetTcpChecksumIpV4(node, frame, fieldOffset, mode, frameLength);
    }
    if (version == 6) {
        return _TevoGetTcpChecksumIpV6(node, frame, fieldOffset, mode, frameLength);
    }
    return 0;
}

namespace {

u16 UdpChecksum(const u8* frame, u32 udp, u32 addressSum, u16* fieldOffset, u16 frameLength, u8 pseudoOnly) {
    SetField(fieldOffset, udp + TEVO_UDP_OFFSET_CHECKSUM);
    const u32 udpLength = Host16(frame + udp + TEVO_UDP_OFFSET_LENGTH);
    u32 sum = addressSum + 17 + udpLength;
    u32 result;
    if (pseudoOnly == 1) {
        result = Fold(sum);
    } else {
        sum += Host16(frame + udp) + Host16(frame + udp + 2) + udpLength;
        u32 end = udp + udpLength;
        end = end < frameLength ? end : frameLength;
        if (end > udp + 8) {
            sum += SumPayload(frame + udp + 8, end - udp - 8);
        }
        result = ~Fold(sum) & 0xFFFFu;
    }
    return static_cast<u16>(result == 0 ? 0xFFFF : result);
}

}  // namespace

u16 _TevoGetUdpChecksumIpV4(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 pseudoOnly) {
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(node, frame);
    u32 type = 0;
    const u32 udp = _TevoGetLayer4HeaderOffsetIpV4(node, frame, &type);
    return UdpChecksum(frame, udp, SumIpV4Addresses(frame + l3), fieldOffset, frameLength, pseudoOnly);
}

u16 _TevoGetUdpChecksumIpV6(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 pseudoOnly) {
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(node, frame);
    u32 type = 0;
    const u32 udp = _TevoGetLayer4HeaderOffsetIpV6(node, frame, &type);
    return UdpChecksum(frame, udp, SumIpV6Addresses(frame + l3), fieldOffset, frameLength, pseudoOnly);
}

u16 _TevoGetUdpChecksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 pseudoOnly) {
    if (frame == NULL) {
        return 0;
    }
    const u32 version = Layer3Version(frame, _TevoGetLayer3HeaderOffset(node, frame));
    if (version == 4) {
        return _TevoGetUdpChecksumIpV4(node, frame, fieldOffset, frameLength, pseudoOnly);
    }
    if (version == 6) {
        return _TevoGetUdpChecksumIpV6(node, frame, fieldOffset, frameLength, pseudoOnly);
    }
    return 0;
}

u16 _TevoGetIcmpV4Checksum(u8* frame, u16* fieldOffset) {
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(NULL, frame);
    const u32 header = ((Host16(frame + l3) >> 8) & 0xFu) * 4u;
    const u32 icmp = l3 + header;
    SetField(fieldOffset, icmp + 2);
    const u32 total = Host16(frame + l3 + TEVO_IPV4_OFFSET_TOTAL);
    const u32 data = total > header + 8 ? total - header - 8 : 0;
    // The type and code bytes are written as they go on the wire; the
    // identifier and sequence words are converted later.
    u32 sum = Be16(frame + icmp) + Host16(frame + icmp + 4) + Host16(frame + icmp + 6);
    sum += SumPayload(frame + icmp + 8, data);
    return static_cast<u16>(~Fold(sum));
}

u16 _TevoGetIcmpChecksum(u8* frame, u16* fieldOffset, u16 length) {
    (void)length;
    if (frame == NULL) {
        return 0;
    }
    const u32 l3 = _TevoGetLayer3HeaderOffset(NULL, frame);
    return Layer3Version(frame, l3) == 4 ? _TevoGetIcmpV4Checksum(frame, fieldOffset) : 0;
}

// ---- SCTP and FCoE CRCs ----

u32 _TevoSctpCrc32Calculate(const u8* data, u16 length) {
    if (data == NULL || length == 0) {
        return 0;
    }
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < length; i++) {
        crc = (crc >> 8) ^ Global_SctpCrc32Table[(crc ^ data[i]) & 0xFFu];
    }
    return ~crc;
}

u32 _TevoGetSctpChecksum(ADAPTER_NODE* node, u8* frame, u16* fieldOffset, u16 frameLength, u8 enable) {
    if (enable != 1 || fieldOffset == NULL || frame == NULL) {
        return 0;
    }
    const u16 leading = _TevoGetCtsSiaHeaderLength(node, 0x50000000u);
    const u32 sctp = leading != 0 ? leading + 20u : 34u;
    *fieldOffset = static_cast<u16>(sctp + TEVO_SCTP_OFFSET_CHECKSUM);
    if (frameLength < sctp + TEVO_SCTP_HEADER_BYTES) {
        return 0;
    }
    memset(frame + sctp + TEVO_SCTP_OFFSET_CHECKSUM, 0, 4);
    const u32 crc = _TevoSctpCrc32Calculate(frame + sctp, static_cast<u16>(frameLength - sctp));
    return ((crc & 0xFFu) << 24) | ((crc & 0xFF00u) << 8) | ((crc >> 8) & 0xFF00u) | (crc >> 24);
}

u32 _TevoCalculateFcoeCrc(const u8* data, i32 length) {
    if (data == NULL || length < 1) {
        return 0;
    }
    u32 crc = 0xFFFFFFFFu;
    for (i32 i = 0; i < length; i++) {
        crc ^= data[i];
        for (u32 bit = 0; bit < 8; bit++) {
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

namespace {
u32 g_fcoeTable[256];
bool g_fcoeTableBuilt = false;
}  // namespace

void _TevoFcoeBuildCrcTable(void) {
    for (u32 i = 0; i < 256; i++) {
        u32 r = i;
        for (u32 bit = 0; bit < 8; bit++) {
            r = (r & 1u) != 0 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        }
        g_fcoeTable[i] = r;
    }
    g_fcoeTableBuilt = true;
}

u32 _TevoFcoeUpdateCrc(u32 crc, const u8* data, i32 length) {
    if (!g_fcoeTableBuilt) {
        _TevoFcoeBuildCrcTable();
    }
    for (i32 i = 0; data != NULL && i < length; i++) {
        crc = (crc >> 8) ^ g_fcoeTable[(crc ^ data[i]) & 0xFFu];
    }
    return crc;
}

// ---- The per-frame pass ----

OXA_STATUS _TevoUpdateChecksumFieldValues(ADAPTER_NODE* node, u16 headerCount, u8* frame, u16* frameLength) {
    _TEVO_PACKET_INFO* info = node != NULL ? node->PacketInfo : NULL;
    if (info == NULL || frame == NULL || frameLength == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 count = headerCount < TEVO_HEADER_SLOT_COUNT ? headerCount : TEVO_HEADER_SLOT_COUNT;
    for (u32 i = 0; i < count; i++) {
        _TEVO_HEADER_SLOT* slot = &info->Slots[i];
        u8* aux = Aux(slot);
        const u32 type = slot->HeaderType;
        u16 field = 0;
        if (IsLayer2(type)) {
            if (aux[TEVO_AUX_CHECKSUM_ENABLE] == 1) {
                PutHost32(frame + *frameLength, _TevoCrc32Calculate(frame, *frameLength));
                *frameLength = static_cast<u16>(*frameLength + 4);
            }
        } else if (IsFcoe(type)) {
            const u32 at = SlotOffset(info, count, i);
            const bool device = type == TEVO_HEADER_FCOE_LONG || type == TEVO_HEADER_FCOE_VLAN_LONG;
            if (aux[TEVO_AUX_CHECKSUM_ENABLE] == 1) {
                PutHost32(frame + at + (device ? 120 : 56), _TevoCrc32Calculate(frame + at + 32, device ? 88 : 24));
            }
            if (aux[TEVO_AUX_APPEND_FRAME_CRC] == 1) {
                PutHost32(frame + *frameLength, _TevoCrc32Calculate(frame, *frameLength));
                *frameLength = static_cast<u16>(*frameLength + 4);
            }
        } else if (type == TEVO_HEADER_IPV4) {
            if (aux[TEVO_AUX_CHECKSUM_ENABLE] == 1) {
                const u16 sum = _TevoGetIpV4Checksum(node, frame, &field);
                PutHost16(slot->Header + TEVO_IPV4_OFFSET_CHECKSUM, sum);
                PutHost16(frame + field, sum);
            }
        } else if (type == TEVO_HEADER_TCP) {
            ArrangeRpcAbove(info, count, i, frame, true);
            const u16 sum =
                _TevoGetTcpChecksum(node, frame, &field, Host32(aux + TEVO_AUX_TCP_CHECKSUM_MODE), *frameLength);
            ArrangeRpcAbove(info, count, i, frame, false);
            PutHost16(slot->Header + TEVO_TCP_OFFSET_CHECKSUM, sum);
            PutHost16(frame + field, sum);
        } else if (type == TEVO_HEADER_UDP) {
            const u8 pseudoOnly = aux[TEVO_AUX_CHECKSUM_ENABLE] == 1 ? 0 : 1;
            ArrangeRpcAbove(info, count, i, frame, true);
            const u16 sum = _TevoGetUdpChecksum(node, frame, &field, *frameLength, pseudoOnly);
            ArrangeRpcAbove(info, count, i, frame, false);
            PutHost16(slot->Header + TEVO_UDP_OFFSET_CHECKSUM, sum);
            PutHost16(frame + field, sum);
        } else if (type == TEVO_HEADER_SCTP) {
            _TevoReorderPacketInNetworkByteOrder(node, static_cast<u16>(count), frame);
            const u32 crc = _TevoGetSctpChecksum(node, frame, &field, *frameLength, 1);
            _TevoReorderPacketInHostByteOrder(node, static_cast<u16>(count), frame);
            PutHost32(slot->Header + TEVO_SCTP_OFFSET_CHECKSUM, crc);
            PutHost32(frame + field, crc);
        }
    }
    return OXA_SUCCESS;
}
