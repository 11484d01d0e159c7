// Byte order of built frames, the header searches in received frames (in
// network byte order) and the packet context handed to the adapter.
#include "access/src/device_i.h"
#include "diagnostics/src/tevopacket.h"
#include "diagnostics/src/tevopktbytes.h"

#include <cstring>
#include <initializer_list>

using namespace tevopkt;

namespace {

void Swap16s(u8* h, std::initializer_list<u32> offsets) {
    for (u32 o : offsets) {
        Swap16(h + o);
    }
}
void Swap32s(u8* h, std::initializer_list<u32> offsets) {
    for (u32 o : offsets) {
        Swap32(h + o);
    }
}
void Swap32Run(u8* h, u32 from, u32 count) {
    for (u32 i = 0; i < count; i++) {
        Swap32(h + from + 4 * i);
    }
}
void Swap16Run(u8* h, u32 from, u32 count) {
    for (u32 i = 0; i < count; i++) {
        Swap16(h + from + 2 * i);
    }
}

// One chunk by its type byte; fields that would lie beyond room bytes are
// left alone, so a short chunk never swaps bytes of the next one.
void ArrangeChunk(u8* c, u32 room) {
    struct Field {
        u8 Offset;
        u8 Size;
    };
    auto swap = [&](std::initializer_list<Field> fields) {
        for (const Field& f : fields) {
            if (static_cast<u32>(f.Offset) + f.Size <= room) {
                Reverse(c + f.Offset, f.Size);
            }
        }
    };
    if (room < 4) {
        return;
    }
    Swap16(c + 2);
    switch (c[0]) {
    case 0:
        swap({{4, 4}, {8, 2}, {12, 4}});
        break;
    case 1:
    case 2:
        swap({{4, 4}, {8, 4}, {16, 4}, {12, 2}, {14, 2}});
        break;
    case 3:
        swap({{4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 2}, {18, 2}, {20, 2}, {22, 2}, {24, 4}, {28, 4}});
        break;
    case 4:
    case 5:
        swap({{4, 2}, {6, 2}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}});
        break;
    case 6:
    case 9:
        for (u8 cause = 4; cause <= 40; cause = static_cast<u8>(cause + 36)) {
            swap({{cause, 2}, {static_cast<u8>(cause + 2), 2}});
            for (u8 k = 0; k < 8; k++) {
                swap({{static_cast<u8>(cause + 4 + 4 * k), 4}});
            }
        }
        break;
    case 7:
        swap({{4, 4}});
        break;
    case 10:
        for (u8 k = 0; k < 8; k++) {
            swap({{static_cast<u8>(4 + 4 * k), 4}});
        }
        break;
    default:
        break;
    }
}

// The SCTP header and its chunks. Each chunk's length is read in its
// host-order form: before the swap going to the network, after it coming
// back, so a frame with several chunks survives the round trip.
void ArrangeSctp(u8* h, u32 chunkCount, u32 headerLength, bool toNetwork) {
    Swap16s(h, {0, 2});
    Swap32s(h, {4, 8});
    u32 position = TEVO_SCTP_HEADER_BYTES;
    for (u32 k = 0; k < chunkCount && position + 4 <= headerLength; k++) {
        u8* chunk = h + position;
        u32 length = toNetwork ? Host16(chunk + 2) : Be16(chunk + 2);
        const u32 room = headerLength - position;
        ArrangeChunk(chunk, length < room ? length : room);
        if (length < 4) {
            break;
        }
        position += RoundUp(length, 4);
    }
}

void ArrangeRpcRequest(u8* h, bool toNetwork) {
    (void)toNetwork;
    Swap32Run(h, 0, 5);
    // The first counted field's count stays as stored; the word after
    // that field (the second count) is swapped.
    const u32 first = Host32(h + 20);
    Swap32(h + 24 + RoundUp(first > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : first, 4));
}

u32 RpcRequestLength(const u8* h, bool hostOrder) {
    const u32 first = Host32(h + 20);
    const u32 firstPadded = RoundUp(first > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : first, 4);
    const u8* p = h + 24 + firstPadded;
    const u32 second = hostOrder ? Host32(p) : Be32(p);
    return 28 + firstPadded + RoundUp(second > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : second, 4);
}

void ArrangeNfsWrite(u8* h, bool toNetwork) {
    if (!toNetwork) {
        ArrangeRpcRequest(h, false);
    }
    const u32 r = RpcRequestLength(h, true);
    Swap64(h + r);
    Swap64(h + r + 8);
    Swap32s(h, {r + 16, r + 20});
    if (toNetwork) {
        ArrangeRpcRequest(h, true);
    }
}

void ArrangeRpcResponse(u8* h, bool toNetwork) {
    const u32 before = toNetwork ? Host32(h + 12) : Be32(h + 12);
    Swap32Run(h, 0, 4);
    Swap32(h + 16 + RoundUp(before > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : before, 4));
}

void ArrangeNfsRead(u8* h, bool toNetwork) {
    const u32 count = toNetwork ? Host32(h + 12) : Be32(h + 12);
    const u32 r = 20 + RoundUp(count > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : count, 4);
    Swap32s(h, {r, r + 4, r + 8});
    ArrangeRpcResponse(h, toNetwork);
}

void ArrangeFcoe(u8* h, u32 headerLength) {
    Swap16s(h, {12, 14, 16, 18, 20});
    h[22] = 0;
    h[23] = 0;
    Swap32(h + 24);
    h[28] = 0;
    h[29] = 0;
    Swap32s(h, {32, 36, 40, 52});
    Swap16s(h, {46, 48, 50});
    // The short form ends before the word at 120.
    if (headerLength >= 124) {
        Swap32(h + 120);
    }
}

void ArrangeCtsL3(u8* h, u32 headerLength) {
    Swap32s(h, {0, 4});
    Swap64(h + 8);
    if (headerLength > 16) {
        Swap32Run(h, 16, (headerLength - 16) / 4);
    }
}

void Reorder(ADAPTER_NODE* node, u16 headerCount, u8* frame, bool toNetwork) {
    _TEVO_PACKET_INFO* info = node != NULL ? node->PacketInfo : NULL;
    if (info == NULL || frame == NULL) {
        return;
    }
    u32 offset = 0;
    const i32 count = headerCount < TEVO_HEADER_SLOT_COUNT ? headerCount : TEVO_HEADER_SLOT_COUNT;
    for (i32 i = count - 1; i >= 0; i--) {
        const _TEVO_HEADER_SLOT* slot = &info->Slots[i];
        u8* h = frame + offset;
        switch (slot->HeaderType) {
        case TEVO_HEADER_ETHII:
        case TEVO_HEADER_8023_RAW:
        case TEVO_HEADER_8023_LLC:
            _TevoArrangeEthIIHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_SNAP:
            _TevoArrangeEth8023SnapHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_VLAN_ETHII:
            _TevoArrangeVLanTaggedEthIIHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_VLAN_SNAP:
            _TevoArrangeVLanTaggedEthSnapHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_PTP:
            _TevoArrangePtpV2MessageHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_FCOE_LONG:
        case TEVO_HEADER_FCOE_SHORT:
        case TEVO_HEADER_FCOE_VLAN_LONG:
        case TEVO_HEADER_FCOE_VLAN_SHORT:
            ArrangeFcoe(h, slot->HeaderLength);
            break;
        case TEVO_HEADER_IPV4:
            _TevoArrangeIpV4HeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_IPV6:
            _TevoArrangeIpV6HeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_AH:
            _TevoArrangeIpSecAhHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_ESP:
            _TevoArrangeIpSecEspHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_CTS_L3:
            ArrangeCtsL3(h, slot->HeaderLength);
            break;
        case TEVO_HEADER_TCP:
            _TevoArrangeTcpHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_UDP:
            _TevoArrangeUdpHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_ICMPV4:
            _TevoArrangeIcmpV4EchoHeaderInNetworkByteOrder(h);
            break;
        case TEVO_HEADER_SCTP:
            ArrangeSctp(h, Aux(slot)[TEVO_AUX_SCTP_CHUNK_COUNT], slot->HeaderLength, toNetwork);
            break;
        case TEVO_HEADER_NFS_WRITE:
        case TEVO_HEADER_NFS_READ: {
            // Over TCP the record mark before the RPC header stays as it is.
            u8* rpc = SlotType(info, i + 1) == TEVO_HEADER_TCP ? h + 4 : h;
            if (slot->HeaderType == TEVO_HEADER_NFS_WRITE) {
                ArrangeNfsWrite(rpc, toNetwork);
            } else {
                ArrangeNfsRead(rpc, toNetwork);
            }
            break;
        }
        default:
            break;
        }
        offset += slot->HeaderLength;
    }
}

}  // namespace

OXA_STATUS _TevoReorderPacketInNetworkByteOrder(ADAPTER_NODE* node, u16 headerCount, u8* frame) {
    Reorder(node, headerCount, frame, true);
    return OXA_SUCCESS;
}

OXA_STATUS _TevoReorderPacketInHostByteOrder(ADAPTER_NODE* node, u16 headerCount, u8* frame) {
    Reorder(node, headerCount, frame, false);
    return OXA_SUCCESS;
}

// ---- The per-header conversions ----

#define TEVO_ARRANGE(Stem, Body)                              \
    void _TevoArrange##Stem##InNetworkByteOrder(u8* header) { \
        Body                                                  \
    }                                                         \
    void _TevoArrange##Stem##InHostByteOrder(u8* header) {    \
        Body                                                  \
    }

TEVO_ARRANGE(EthIIHeader, Swap16(header + 12);)
TEVO_ARRANGE(Eth8023Header, Swap16(header + 12);)
TEVO_ARRANGE(Eth8023LlcHeader, Swap16(header + 12);)
TEVO_ARRANGE(Eth8023SnapHeader, Swap16s(header, {12, 20});)
TEVO_ARRANGE(VLanTaggedEthIIHeader, Swap16s(header, {12, 14, 16});)
TEVO_ARRANGE(VLanTaggedEthSnapHeader, Swap16s(header, {12, 14, 16, 24});)
TEVO_ARRANGE(NormalPacketHeader, Swap16(header + 12); Swap32s(header, {36, 40});)
// The sequence id at 30 stays in host byte order.
TEVO_ARRANGE(PtpV2MessageHeader, Swap16s(header, {2, 6, 28});)
TEVO_ARRANGE(IpV4Header, Swap16s(header, {0, 2, 4, 6, 8, 10}); Swap32s(header, {12, 16});)
TEVO_ARRANGE(IpV6Header, Swap32(header); Swap16(header + 4); Swap16Run(header, 8, 16);)
TEVO_ARRANGE(IpSecAhHeader, Swap16(header + 2); Swap32s(header, {4, 8, 20, 24, 28, 32}); Swap64(header + 12);)
TEVO_ARRANGE(IpSecEspHeader, Swap32s(header, {0, 4}); Swap64(header + 8);)
TEVO_ARRANGE(TcpHeader, Swap16s(header, {0, 2, 12, 14, 16, 18}); Swap32s(header, {4, 8});)
TEVO_ARRANGE(UdpHeader, Swap16s(header, {0, 2, 4, 6});)
TEVO_ARRANGE(IcmpV4EchoHeader, Swap16s(header, {2, 4, 6});)
TEVO_ARRANGE(EthPauseFlowControlFrame, Swap16s(header, {12, 14, 16});)
TEVO_ARRANGE(ClassBasedFlowControlFrame, Swap16s(header, {12, 14, 16}); Swap16Run(header, 18, 8);)
TEVO_ARRANGE(EthBcnFlowControlFrame, Swap16s(header, {12, 14, 16}); Swap64(header + 20); Swap32(header + 32);)
#undef TEVO_ARRANGE

void _TevoArrangeFcoeFrameInNetworkByteOrder(u8* header, u32 headerLength) {
    ArrangeFcoe(header, headerLength);
}
void _TevoArrangeFcoeFrameInHostByteOrder(u8* header, u32 headerLength) {
    ArrangeFcoe(header, headerLength);
}
void _TevoArrangeCtsL3HeaderInNetworkByteOrder(u8* header, u32 headerLength) {
    ArrangeCtsL3(header, headerLength);
}
void _TevoArrangeCtsL3HeaderInHostByteOrder(u8* header, u32 headerLength) {
    ArrangeCtsL3(header, headerLength);
}
void _TevoArrangeSctpHeaderInNetworkByteOrder(u8* header, u32 chunkCount, u32 headerLength) {
    ArrangeSctp(header, chunkCount, headerLength, true);
}
void _TevoArrangeSctpHeaderInHostByteOrder(u8* header, u32 chunkCount, u32 headerLength) {
    ArrangeSctp(header, chunkCount, headerLength, false);
}
void _TevoArrangeSctpChunkInNwByteOrder(u8* chunk) {
    ArrangeChunk(chunk, 0xFFFF);
}
void _TevoArrangeRpcRequestHeaderInNetworkByteOrder(u8* header) {
    ArrangeRpcRequest(header, true);
}
void _TevoArrangeRpcRequestHeaderInHostByteOrder(u8* header) {
    ArrangeRpcRequest(header, false);
}
void _TevoArrangeRpcResponseHeaderInNetworkByteOrder(u8* header) {
    ArrangeRpcResponse(header, true);
}
void _TevoArrangeRpcResponseHeaderInHostByteOrder(u8* header) {
    ArrangeRpcResponse(header, false);
}
void _TevoArrangeNfsV4WriteRequestHeaderInNetworkByteOrder(u8* header) {
    ArrangeNfsWrite(header, true);
}
void _TevoArrangeNfsV4WriteRequestHeaderInHostByteOrder(u8* header) {
    ArrangeNfsWrite(header, false);
}
void _TevoArrangeNfsV4ReadResponseHeaderInNetworkByteOrder(u8* header) {
    ArrangeNfsRead(header, true);
}
void _TevoArrangeNfsV4ReadResponseHeaderInHostByteOrder(u8* header) {
    ArrangeNfsRead(header, false);
}

// ---- Received frames ----

namespace {

// A received frame: every read is checked against its length, and a read
// beyond it marks the walk as ended.
struct NwFrame {
    const u8* Data;
    u32 Length;
    bool Ok;

    u8 B(u32 offset) {
        if (offset >= Length) {
            Ok = false;
            return 0;
        }
        return Data[offset];
    }
    u16 W(u32 offset) { return static_cast<u16>((B(offset) << 8) | B(offset + 1)); }
    u32 D(u32 offset) { return (static_cast<u32>(W(offset)) << 16) | W(offset + 2); }
    u16 HostW(u32 offset) { return static_cast<u16>(B(offset) | (B(offset + 1) << 8)); }
};

// The frames the public walkers get carry no length.
NwFrame Unbounded(const u8* frame) {
    return NwFrame{frame, 0xFFFFu, frame != NULL};
}

void Push(u64* history, u32 type) {
    if (history != NULL) {
        *history = (*history << 8) | (type & 0xFFu);
    }
}

template <typename T>
void Set(T* out, T value) {
    if (out != NULL) {
        *out = value;
    }
}

u16 Classify(NwFrame& f, u32* layer2Type, u16* adjustment) {
    const u16 field = f.W(12);
    u32 type;
    u16 offset;
    u16 adjust = 0;
    if (field == TEVO_DIAG_ETHERTYPE) {
        type = 2;
        offset = 48;
    } else if (field == 0x0800 || field == 0x86DD) {
        type = 3;
        offset = 14;
    } else if (field == 0x88F7) {
        type = 21;
        offset = 48;
        adjust = 14;
    } else if (field > 1500) {
        const u16 inner = f.W(16);
        if (inner == 0x88F7) {
            type = 22;
            offset = 52;
            adjust = 18;
        } else if (inner == 0x8906) {
            type = 10;
            offset = 64;
        } else if (inner <= 1500) {
            const bool snap = f.B(18) == 0xAA;
            type = snap ? 20 : 19;
            offset = snap ? 26 : 18;
            adjust = snap ? 4 : 0;
        } else {
            type = 19;
            offset = 18;
            adjust = 4;
        }
    } else if (f.B(14) == 0xAA && f.B(15) == 0xAA && f.B(16) == 0x03) {
        type = 4;
        offset = 22;
    } else {
        type = 1;
        offset = 14;
    }
    Set(layer2Type, type);
    Set(adjustment, adjust);
    return offset;
}

bool IsExtension(u32 next) {
    return next == 0 || next == 43 || next == 44 || next == 50 || next == 51 || next == 60;
}

// Walks extension headers from position while next names one; each takes
// its data-byte count + 2, rounded up to 8.
u32 WalkExtensions(NwFrame& f, u32 position, u8* next) {
    while (IsExtension(*next) && f.Ok && position < f.Length) {
        const u8 following = f.B(position);
        const u32 count = f.B(position + 1);
        if (!f.Ok) {
            break;
        }
        position += RoundUp(count + 2, 8);
        *next = following;
    }
    return position;
}

u32 Ipv6Length(NwFrame& f, u32 offset, u8* next) {
    *next = f.B(offset + 6);
    return WalkExtensions(f, offset + 40, next) - offset;
}

// The layer-4 search from offset with the protocol value protocol.
u32 SearchLayer4(NwFrame& f, u32 offset, u8 protocol, bool ipv6Form, u32* layer4Type, u64* history) {
    for (;;) {
        if (!f.Ok || offset >= f.Length) {
            Set(layer4Type, 0u);
            return offset;
        }
        switch (protocol) {
        case 6:
            Set(layer4Type, 30u);
            Push(history, 30);
            return offset;
        case 17:
            Set(layer4Type, 31u);
            Push(history, 31);
            return offset;
        case 132:
            Set(layer4Type, 32u);
            Push(history, 32);
            return offset;
        case 4: {
            // An inner header below the minimum length would never move
            // the search on.
            const u32 ihl = f.B(offset) & 0xFu;
            if (ihl < 5) {
                Set(layer4Type, 0u);
                return offset;
            }
            protocol = f.B(offset + 9);
            offset += ihl * 4;
            break;
        }
        case 41: {
            u8 next = 0;
            offset += Ipv6Length(f, offset, &next);
            protocol = next;
            break;
        }
        case 50:
            Set(layer4Type, 30u);
            return offset + 16;
        case 51:
            Set(layer4Type, 30u);
            return offset + 36;
        case 59:
        case 253:
        case 254:
            Set(layer4Type, 0u);
            return offset;
        case 0:
        case 43:
        case 44:
        case 60:
            if (ipv6Form) {
                offset = WalkExtensions(f, offset, &protocol);
                break;
            }
            return offset;
        default:
            return offset;
        }
    }
}

u32 SearchIpV4(NwFrame& f, u32 layer3, u32* layer4Type, u64* history) {
    const u32 ihl = f.B(layer3) & 0xFu;
    const u8 protocol = f.B(layer3 + 9);
    return SearchLayer4(f, layer3 + ihl * 4, protocol, false, layer4Type, history);
}

u32 SearchIpV6(NwFrame& f, u32 layer3, u32* layer4Type, u64* history) {
    u8 next = 0;
    const u32 length = Ipv6Length(f, layer3, &next);
    return SearchLayer4(f, layer3 + length, next, true, layer4Type, history);
}

u32 Layer3Present(NwFrame& f, u16* layer3Offset, u16* nextProtocol, u16* layer4Offset, u16* layer3Length,
                  u32* layer2Type, u32* layer3Type) {
    u32 l2 = 0;
    const u16 l3 = Classify(f, &l2, NULL);
    Set(layer3Offset, l3);
    Set(layer2Type, l2);
    const u32 version = f.B(l3) >> 4;
    u32 length = 0;
    u16 next = 0;
    if (version == 6) {
        Set(layer3Type, 26u);
        u8 n = 0;
        length = Ipv6Length(f, l3, &n);
        next = n;
    } else if (version == 4) {
        Set(layer3Type, 25u);
        next = f.B(l3 + 9);
        length = (f.B(l3) & 0xFu) * 4u;
    }
    Set(nextProtocol, next);
    Set(layer3Length, static_cast<u16>(length));
    const u16 etherType = f.W(l3 - 2u);
    bool present = true;
    if (l2 == 1 || l2 == 23 || etherType == 0x8888) {
        present = false;
    } else if ((l2 == 4 || l2 == 20) && version != 4 && version != 6) {
        present = false;
    } else if ((l2 == 2 || l2 == 10) && !(etherType == 0x0800 && version == 4)) {
        present = false;
    }
    Set(layer4Offset, static_cast<u16>(present ? l3 + length : l3));
    return present ? 1 : 0;
}

u32 NfsEnd(NwFrame& f, u32 offset, u32 layer4Type, u32* nfsType) {
    const u64 rpc = offset + (layer4Type == 30 ? 4u : 0u);
    const u32 kind = f.D(static_cast<u32>(rpc + 4));
    u64 end;
    if (kind == 1) {
        Set(nfsType, 34u);
        end = rpc + 32 + RoundUp(f.D(static_cast<u32>(rpc + 12)) & 0x7FFFFFFFu, 4);
    } else if (kind == 2) {
        Set(nfsType, 33u);
        const u64 first = RoundUp(f.D(static_cast<u32>(rpc + 20)) & 0x7FFFFFFFu, 4);
        const u64 second = RoundUp(f.D(static_cast<u32>(rpc + 24 + first)) & 0x7FFFFFFFu, 4);
        end = rpc + 52 + first + second;
    } else {
        return offset;
    }
    // A counted field that reaches past the frame ends the search there.
    return end > f.Length ? f.Length : static_cast<u32>(end);
}

u32 SctpLength(NwFrame& f, u32 sctpOffset) {
    // The chunk lengths are read as stored (host order) and each counts 4
    // bytes more, rounded to 4: what the test engine expects of this sum is
    // not settled, so it is kept as it was laid down.
    u32 position = sctpOffset + TEVO_SCTP_HEADER_BYTES;
    u32 total = TEVO_SCTP_HEADER_BYTES;
    bool first = true;
    while (f.Ok) {
        if (!first) {
            if (position + 5 > f.Length) {
                break;
            }
            const u8 type = f.B(position);
            if (!(type < 16 || type == 254 || type == 255)) {
                break;
            }
        }
        const u32 length = f.HostW(position + 2);
        if (!f.Ok) {
            break;
        }
        const u32 size = RoundUp(length + 4, 4);
        total += size;
        position += size;
        first = false;
    }
    return total;
}

u32 FindData(NwFrame& f, u64* history) {
    Set(history, static_cast<u64>(0));
    u32 l2 = 0;
    u32 l3type = 0;
    u16 l3 = 0;
    u16 next = 0;
    u16 l4 = 0;
    u16 l3length = 0;
    const u32 present = Layer3Present(f, &l3, &next, &l4, &l3length, &l2, &l3type);
    Push(history, l2);
    if (present == 0) {
        return l3;
    }
    if (l3type != 0) {
        Push(history, l3type);
    }
    if (next == 253 || next == 254 || (l3type != 25 && l3type != 26)) {
        return l4;
    }
    u32 type = 0;
    const u32 offset = l3type == 26 ? SearchIpV6(f, l3, &type, history) : SearchIpV4(f, l3, &type, history);
    u32 data = offset;
    if (type == 31) {
        data = offset + 8;
    } else if (type == 30) {
        data = offset + (f.B(offset + 12) >> 4) * 4u;
    } else if (type == 32) {
        data = offset + SctpLength(f, offset);
    }
    if ((type == 30 || type == 31) && (f.W(offset) == TEVO_NFS_PORT || f.W(offset + 2) == TEVO_NFS_PORT) && f.Ok) {
        u32 nfs = 0;
        data = NfsEnd(f, data, type, &nfs);
        if (nfs != 0) {
            Push(history, nfs);
        }
    }
    return data;
}

}  // namespace

u16 _TevoGetL3HeaderOffsetInNwByteOrderedPacket(const u8* frame, u32* layer2Type) {
    if (frame == NULL) {
        return 0;
    }
    NwFrame f = Unbounded(frame);
    return Classify(f, layer2Type, NULL);
}

u16 _TevoGetL2HeaderOffsetInNwByteOrderedPacket(const u8* frame, u32* layer2Type) {
    if (frame == NULL) {
        return 0;
    }
    NwFrame f = Unbounded(frame);
    u16 adjustment = 0;
    Classify(f, layer2Type, &adjustment);
    return adjustment;
}

u32 _TevoIsLayer3HeaderPresentInNwByteOrderedPacket(const u8* frame, u16* layer3Offset, u16* nextProtocol,
                                                    u16* layer4Offset, u16* layer3Length, u32* layer2Type,
                                                    u32* layer3Type) {
    if (frame == NULL) {
        return 0;
    }
    NwFrame f = Unbounded(frame);
    return Layer3Present(f, layer3Offset, nextProtocol, layer4Offset, layer3Length, layer2Type, layer3Type);
}

u16 _TevoGetL4HeaderOffsetIpV4InNwByteOrderedPacket(const u8* frame, u32* layer4Type, u64* history) {
    if (frame == NULL) {
        return 0;
    }
    NwFrame f = Unbounded(frame);
    const u16 l3 = Classify(f, NULL, NULL);
    return static_cast<u16>(SearchIpV4(f, l3, layer4Type, history));
}

u16 _TevoGetL4HeaderOffsetIpV6InNwByteOrderedPacket(const u8* frame, u32* layer4Type, u64* history) {
    if (frame == NULL) {
        return 0;
    }
    NwFrame f = Unbounded(frame);
    const u16 l3 = Classify(f, NULL, NULL);
    return static_cast<u16>(SearchIpV6(f, l3, layer4Type, history));
}

u16 _TevoFindDataOffsetInNwByteOrderedPacket(const u8* frame, u16 frameLength, u64* history) {
    if (frame == NULL) {
        Set(history, static_cast<u64>(0));
        return 0;
    }
    NwFrame f{frame, frameLength, true};
    const u32 offset = FindData(f, history);
    return static_cast<u16>(offset > frameLength ? frameLength : offset);
}

u16 _TevoMarkEndOfNfsHeaderInNwByteOrderedPacket(const u8* frame, u16 offset, u32* layer4Type, u32* nfsType) {
    if (frame == NULL) {
        return offset;
    }
    NwFrame f = Unbounded(frame);
    return static_cast<u16>(NfsEnd(f, offset, layer4Type != NULL ? *layer4Type : 0, nfsType));
}

u16 _TevoGetIpv6HdrLengthWithExtensionsFromPacket(const u8* frame, u16 ipv6Offset, u8* nextHeader) {
    if (frame == NULL) {
        return 0;
    }
    NwFrame f = Unbounded(frame);
    u8 next = 0;
    const u32 length = Ipv6Length(f, ipv6Offset, &next);
    Set(nextHeader, next);
    return static_cast<u16>(length);
}

u16 _TevoGetSctpHdrLenWithChunksFromPacket(const u8* frame, u16 frameLength, u16 sctpOffset) {
    if (frame == NULL) {
        return 0;
    }
    NwFrame f{frame, frameLength, true};
    return static_cast<u16>(SctpLength(f, sctpOffset));
}

u32 _TevoFindLayer3Version(const u8* frame, u8 hostOrder) {
    if (frame == NULL) {
        return 0;
    }
    u32 version;
    if (hostOrder == 1) {
        const u16 l3 = _TevoGetLayer3HeaderOffset(NULL, frame);
        version = (frame[l3 + 1] >> 4) == 4 ? 4 : (frame[l3 + 3] >> 4);
    } else {
        NwFrame f = Unbounded(frame);
        version = f.B(Classify(f, NULL, NULL)) >> 4;
    }
    return version == 4 || version == 6 ? version : 0;
}

// ---- Packet context ----

OXA_STATUS _TevoUpdatePacketContextInfo(ADAPTER_NODE* node, OXA_PACKET_CONTEXT* context, u16 frameLength,
                                        u16 headerCount) {
    _TEVO_PACKET_INFO* info = node != NULL ? node->PacketInfo : NULL;
    if (info == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_PACKET_CONTEXT local;
    if (context == NULL) {
        context = &local;
    }
    memset(context, 0, sizeof(*context));
    context->ContextWord = 10;
    u32 total = 0;
    const i32 count = headerCount < TEVO_HEADER_SLOT_COUNT ? headerCount : TEVO_HEADER_SLOT_COUNT;
    for (i32 i = count - 1; i >= 0; i--) {
        const _TEVO_HEADER_SLOT* slot = &info->Slots[i];
        const u16 length = static_cast<u16>(slot->HeaderLength);
        switch (slot->HeaderType) {
        case TEVO_HEADER_ETHII:
        case TEVO_HEADER_VLAN_ETHII:
            context->HeaderFlags |= 0x40;
            context->MacHeaderLength = length;
            total += length;
            break;
        case TEVO_HEADER_SNAP:
        case TEVO_HEADER_VLAN_SNAP:
            context->IsSnap = 1;
            context->MacHeaderLength = length;
            total += length;
            break;
        case TEVO_HEADER_8023:
        case TEVO_HEADER_8023_RAW:
            context->MacHeaderLength = length;
            total += length;
            break;
        case TEVO_HEADER_SIA:
            context->HeaderFlags |= 0x400;
            context->MacHeaderLength = length;
            total += length;
            break;
        case TEVO_HEADER_CTS_L2:
            context->HeaderFlags |= 0x100;
            context->MacHeaderLength = length;
            total += length;
            break;
        case TEVO_HEADER_IPV4:
            context->HeaderFlags |= 0x02;
            context->IpHeaderLength = length;
            context->IsIpv4 = 1;
            total += length;
            break;
        case TEVO_HEADER_IPV6:
            context->HeaderFlags |= 0x04;
            context->IpHeaderLength = length;
            context->IsIpv4 = 0;
            total += length;
            break;
        case TEVO_HEADER_AH:
        case TEVO_HEADER_ESP:
        case TEVO_HEADER_PTP:
            context->IpHeaderLength = static_cast<u16>(context->IpHeaderLength + length);
            total += length;
            break;
        case TEVO_HEADER_CTS_L3:
            context->HeaderFlags |= 0x200;
            total += length;
            break;
        case TEVO_HEADER_TCP:
            context->HeaderFlags |= 0x10;
            context->L4HeaderLength = length;
            context->L4Type = 1;
            context->L4HeaderOffset = static_cast<u16>(total);
            context->TcpChecksumOffset = static_cast<u16>(total + 16);
            context->MaximumSegmentSize = Host32(Aux(slot) + TEVO_AUX_TCP_SEGMENT_SIZE);
            total += length;
            break;
        case TEVO_HEADER_UDP:
            context->HeaderFlags |= 0x20;
            context->L4HeaderLength = length;
            context->L4Type = 0;
            break;
        case TEVO_HEADER_SCTP:
            context->HeaderFlags |= 0x30;
            context->L4HeaderLength = length;
            context->L4Type = 2;
            break;
        default:
            total += length;
            break;
        }
    }
    context->PayloadLength = static_cast<u16>(frameLength > total ? frameLength - total : 0);
    if (node->Handle != NULL) {
        OxaUpdatePacketContextInfo(node->Handle, context);
    }
    return OXA_SUCCESS;
}
