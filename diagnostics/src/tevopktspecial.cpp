// Special frames of the packet builder: the CTS and SIA headers and the
// offload-test frames, flow-control frames, the segments of a large TCP
// send, FCoE frames and IPsec frames.
#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevopacket.h"
#include "diagnostics/src/tevopktbytes.h"

#include <cstdlib>
#include <cstring>

using namespace tevopkt;

namespace {

const u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

_TEVO_PACKET_INFO* Info(ADAPTER_NODE* node) {
    return node != NULL ? node->PacketInfo : NULL;
}

OXA_ADAPTER_HANDLE Handle(ADAPTER_NODE* node) {
    return node != NULL ? node->Handle : NULL;
}

u32 OffloadMode(ADAPTER_NODE* node) {
    return Handle(node) != NULL ? OxaGetOffloadMode(node->Handle) : 0;
}

bool HasBit(u32 mode, u32 bit) {
    return (mode & (1u << bit)) != 0;
}

// The two configuration words and three bit positions of a header kind;
// zeros where the adapter gives none.
struct CtsSiaConfig {
    u32 Word1 = 0;
    u32 Word2 = 0;
    u32 Position1 = 0;
    u32 Position2 = 0;
    u32 Position3 = 0;
};

CtsSiaConfig ReadConfig(OXA_ADAPTER_HANDLE handle, u32 kind) {
    CtsSiaConfig config;
    if (handle != NULL && OxaGetCtsSiaHeaderInfo(handle, kind, &config.Word1, &config.Word2, &config.Position1,
                                                 &config.Position2, &config.Position3) != OXA_SUCCESS) {
        config = CtsSiaConfig();
    }
    return config;
}

u32 Shifted(u32 value, u32 position) {
    return position < 32 ? value >> position : 0;
}

// The configured lengths, with the limits the headers allow.
u32 SiaSkipLength(OXA_ADAPTER_HANDLE handle, u32* flagA, u32* flagB, bool report) {
    u32 skip = 0;
    _TevoGetSiaHeaderInfo(handle, flagA, flagB, &skip);
    if (skip > 29) {
        if (report) {
            OxaMaskedDebugPrint(
                0x900000u, "Error: SIA Skip Length exceed the maximum allowed. Set it to zero to prevent a crash\n");
            OxaMaskedDebugPrint(0x900000u, "SiaSkipLength = %d\n", skip);
        }
        skip = 0;
    }
    return skip;
}

u32 CtsL2TagLength(OXA_ADAPTER_HANDLE handle, u16* etherType, bool report) {
    u32 length = 0;
    _TevoGetCtsL2HeaderInfo(handle, &length, etherType);
    if (length > 31) {
        if (report) {
            OxaMaskedDebugPrint(
                0x900000u,
                "Error: CTSL2 CMD Tag Length exceed the maximum allowed. Set it to zero to prevent a crash\n");
            OxaMaskedDebugPrint(0x900000u, "CmdTagLength = %d\n", length);
        }
        length = 0;
    }
    return length;
}

u32 CtsL3TagLength(OXA_ADAPTER_HANDLE handle, u32* nextByte, u32* firstWord, bool report) {
    u32 length = 0;
    _TevoGetCtsL3HeaderInfo(handle, &length, nextByte, firstWord);
    if (length > 15) {
        if (report) {
            OxaMaskedDebugPrint(
                0x900000u,
                "Error: CTSL3 CMD Tag Length exceed the maximum allowed. Set it to zero to prevent a crash\n");
            OxaMaskedDebugPrint(0x900000u, "CmdTagLength = %d,\n", length);
        }
        length = 0;
    }
    return length;
}

// VLAN tags of CTS L2 and SIA headers: 100 each, the first 30 when there
// are two or more.
u32 PutTags(u8* out, u32 tags) {
    for (u32 t = 0; t < tags; t++) {
        out[4 * t] = 0x81;
        out[4 * t + 1] = 0x00;
        out[4 * t + 2] = 0x00;
        out[4 * t + 3] = t == 0 && tags >= 2 ? 0x1E : 0x64;
    }
    return 4 * tags;
}

u32 PutCountingWords(u8* out, u32 count) {
    for (u32 w = 0; w < count; w++) {
        out[2 * w] = static_cast<u8>(w);
        out[2 * w + 1] = static_cast<u8>(w >> 8);
    }
    return 2 * count;
}

i32 FirstSlotOf(const _TEVO_PACKET_INFO* info, u32 type) {
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    for (u32 i = 0; i < used; i++) {
        if (info->Slots[i].HeaderType == type) {
            return static_cast<i32>(i);
        }
    }
    return -1;
}

u32 SiaLength(u32 tags, u32 skip, u32 flagA, u32 flagB, u16 etherType) {
    u32 length = 14 + 4 * tags + 2 * skip;
    if (flagA != 0) {
        length += 4 + (etherType == 0x0800 ? 20 : 40);
    }
    if (flagB == 0) {
        length += 2;
    }
    return length;
}

// The standard IPv4 header checksum of a header in network byte order.
void RecomputeWireIpV4Checksum(u8* ip) {
    const u32 bytes = (ip[0] & 0xFu) * 4u;
    ip[10] = 0;
    ip[11] = 0;
    u32 sum = 0;
    for (u32 i = 0; i + 1 < bytes; i += 2) {
        sum += Be16(ip + i);
    }
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFFu) + (sum >> 16);
    }
    PutBe16(ip + 10, static_cast<u16>(~sum));
}

void GrowWireIpV4Length(u8* frame, u32 by) {
    PutBe16(frame + 16, static_cast<u16>(Be16(frame + 16) + by));
}

// Reads the adapter's packet context, lets change edit it and hands it
// back.
template <typename Change>
void EditPacketContext(ADAPTER_NODE* node, Change change) {
    if (Handle(node) == NULL) {
        return;
    }
    OXA_PACKET_CONTEXT context;
    memset(&context, 0, sizeof(context));
    if (_OxaGetPacketContextInfo(node->Handle, reinterpret_cast<u32*>(&context)) != OXA_SUCCESS) {
        return;
    }
    change(&context);
    OxaUpdatePacketContextInfo(node->Handle, &context);
}

}  // namespace

// ---- CTS and SIA configuration ----

OXA_STATUS _TevoGetSiaHeaderInfo(OXA_ADAPTER_HANDLE handle, u32* flagA, u32* flagB, u32* skipLength) {
    const CtsSiaConfig c = ReadConfig(handle, 0x40000000u);
    if (flagA != NULL) {
        *flagA = Shifted(c.Word1 & 0x10000u, c.Position2);
    }
    if (flagB != NULL) {
        *flagB = Shifted(c.Word1 & 0x20000u, c.Position3);
    }
    if (skipLength != NULL) {
        *skipLength = Shifted(c.Word1 & 0x7C0000u, c.Position1);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoGetCtsL2HeaderInfo(OXA_ADAPTER_HANDLE handle, u32* tagLength, u16* etherType) {
    const CtsSiaConfig c = ReadConfig(handle, 0x10000000u);
    if (tagLength != NULL) {
        *tagLength = Shifted(c.Word1 & 0x7C0000u, c.Position1);
    }
    if (etherType != NULL) {
        *etherType = static_cast<u16>(c.Word2);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoGetCtsL3HeaderInfo(OXA_ADAPTER_HANDLE handle, u32* tagLength, u32* nextByte, u32* firstWord) {
    const CtsSiaConfig c = ReadConfig(handle, 0x20000000u);
    if (tagLength != NULL) {
        *tagLength = Shifted(c.Word2 & 0x780000u, c.Position1);
    }
    if (nextByte != NULL) {
        *nextByte = c.Word2 & 0xFFu;
    }
    if (firstWord != NULL) {
        *firstWord = c.Word1;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _TevoUpdateSiaHeaderInfo(OXA_ADAPTER_HANDLE handle, u16 vlanId, u16 etherType, u16 label) {
    const CtsSiaConfig c = ReadConfig(handle, 0x40000000u);
    const u32 word2 = etherType | (static_cast<u32>(vlanId) << 16) | (c.Word2 & 0xF0000000u);
    const u32 word1 = label | (c.Word1 & 0xFFFF0000u);
    return OxaUpdateSiaHeaderInfo(handle, word1, word2);
}

// ---- Slot hooks of the builder ----

namespace tevopkt {

u32 SpecialDefaults(ADAPTER_NODE* node, _TEVO_PACKET_INFO* info, u32 index, u32 type) {
    _TEVO_HEADER_SLOT* slot = &info->Slots[index];
    u8* h = slot->Header;
    u8* aux = Aux(slot);
    OXA_ADAPTER_HANDLE handle = Handle(node);
    const u16 higher = _TevoGetHigherProtocolValueCtsSia(info, index);
    switch (type) {
    case TEVO_HEADER_FCOE_LONG:
    case TEVO_HEADER_FCOE_SHORT:
    case TEVO_HEADER_FCOE_VLAN_LONG:
    case TEVO_HEADER_FCOE_VLAN_SHORT: {
        const bool longForm = type == TEVO_HEADER_FCOE_LONG || type == TEVO_HEADER_FCOE_VLAN_LONG;
        memcpy(h, kBroadcast, 6);
        memcpy(h + 6, node->PermanentMacAddress, 6);
        PutHost16(h + 12, 0x8100);
        PutHost16(h + 14, 0x0001);
        PutHost16(h + 16, 0x8906);
        h[TEVO_FCOE_OFFSET_SOF] = type == TEVO_HEADER_FCOE_LONG || type == TEVO_HEADER_FCOE_SHORT ? 14 : 13;
        PutHost32(h + 32, 0x06000022u);  // R_CTL, D_ID
        PutHost32(h + 36, 0x00000011u);  // CS_CTL, S_ID
        PutHost32(h + 40, 0x00290000u);  // TYPE, F_CTL
        h[44] = 0xFF;                    // SEQ_ID
        h[45] = longForm ? 3 : 0;        // DF_CTL
        PutHost16(h + TEVO_FCOE_OFFSET_SEQ_CNT, static_cast<u16>((info->FrameSequenceNumber & 0xFFFFu) - 1));
        PutHost16(h + 48, 0x0250);  // OX_ID
        PutHost16(h + 50, 0x0350);  // RX_ID
        if (longForm) {
            memset(h + 56, 0x01, 5);
            memset(h + 56 + 59, 0x01, 5);
        }
        aux[TEVO_AUX_CHECKSUM_ENABLE] = 1;
        aux[TEVO_AUX_SECOND_FLAG] = 1;
        aux[TEVO_AUX_APPEND_FRAME_CRC] = 0;
        aux[TEVO_AUX_FCOE_LONG_FORM] = longForm ? 1 : 0;
        return longForm ? 128 : 64;
    }
    case TEVO_HEADER_SIA: {
        u32 flagA = 0;
        u32 flagB = 0;
        const u32 skip = SiaSkipLength(handle, &flagA, &flagB, true);
        const u32 tags = static_cast<u32>(rand()) % 3;
        if (handle != NULL) {
            OxaEnableDoubleVlanTag(handle, tags == 2 ? 1 : 0);
        }
        const u16 etherType = flagA != 0 ? higher : 0x8847;
        const u32 label = flagA != 0 ? 0x8848u : 0;
        if (handle != NULL) {
            _TevoUpdateSiaHeaderInfo(handle, tags != 0 ? 100 : 0, etherType, static_cast<u16>(label));
        }
        memcpy(h, node->PermanentMacAddress, 6);
        memcpy(h + 6, kBroadcast, 6);
        PutHost16(h + TEVO_SIA_OFFSET_ETHERTYPE, etherType);
        PutHost32(h + TEVO_SIA_OFFSET_LABEL, label);
        PutHost16(h + TEVO_SIA_OFFSET_TRAILING, flagB == 0 ? higher : 0);
        PutHost32(h + TEVO_SIA_OFFSET_TAGS, tags);
        PutHost32(h + TEVO_SIA_OFFSET_SKIP, skip);
        return SiaLength(tags, skip, flagA, flagB, etherType);
    }
    case TEVO_HEADER_CTS_L2: {
        u16 ctsType = 0;
        const u32 words = CtsL2TagLength(handle, &ctsType, true);
        const u32 tags = static_cast<u32>(rand()) % 3;
        if (handle != NULL) {
            OxaEnableDoubleVlanTag(handle, tags == 2 ? 1 : 0);
        }
        memcpy(h, node->PermanentMacAddress, 6);
        memcpy(h + 6, kBroadcast, 6);
        PutHost16(h + TEVO_CTSL2_OFFSET_CTS_TYPE, ctsType);
        PutHost16(h + TEVO_CTSL2_OFFSET_ETHERTYPE, higher);
        PutHost32(h + TEVO_CTSL2_OFFSET_TAGS, tags);
        PutHost32(h + TEVO_CTSL2_OFFSET_WORDS, words);
        aux[TEVO_AUX_CHECKSUM_ENABLE] = 0;
        return 16 + 4 * tags + 2 * words;
    }
    case TEVO_HEADER_CTS_L3: {
        u32 next = 0;
        u32 first = 0;
        const u32 words = CtsL3TagLength(handle, &next, &first, true);
        PutHost32(h, first);
        PutHost32(h + 4, TEVO_CTSL3_CONSTANT);
        PutHost32(h + 8, TEVO_CTSL3_CONSTANT);
        PutHost32(h + 12, next << 24);
        for (u32 i = 0; i < words; i++) {
            PutHost32(h + 16 + 4 * i, i == 0 ? (static_cast<u32>(higher) << 24) | 1u : i);
        }
        return 16 + 4 * words;
    }
    default:
        return 0;
    }
}

u32 SpecialStandardLength(ADAPTER_NODE* node, const _TEVO_PACKET_INFO* info, u32 index) {
    const _TEVO_HEADER_SLOT* slot = &info->Slots[index];
    const u8* h = slot->Header;
    OXA_ADAPTER_HANDLE handle = Handle(node);
    switch (slot->HeaderType) {
    case TEVO_HEADER_FCOE_LONG:
    case TEVO_HEADER_FCOE_VLAN_LONG:
        return 128;
    case TEVO_HEADER_FCOE_SHORT:
    case TEVO_HEADER_FCOE_VLAN_SHORT:
        return 64;
    case TEVO_HEADER_SIA: {
        u32 flagA = 0;
        u32 flagB = 0;
        const u32 skip = SiaSkipLength(handle, &flagA, &flagB, false);
        return SiaLength(Host32(h + TEVO_SIA_OFFSET_TAGS), skip, flagA, flagB, Host16(h + TEVO_SIA_OFFSET_ETHERTYPE));
    }
    case TEVO_HEADER_CTS_L2:
        return 16 + 4 * Host32(h + TEVO_CTSL2_OFFSET_TAGS) + 2 * CtsL2TagLength(handle, NULL, false);
    case TEVO_HEADER_CTS_L3:
        return 16 + 4 * CtsL3TagLength(handle, NULL, NULL, false);
    default:
        return 0;
    }
}

OXA_STATUS WriteCtsSiaHeader(_TEVO_PACKET_INFO* info, u32 index, u8* out) {
    const _TEVO_HEADER_SLOT* slot = &info->Slots[index];
    const u8* h = slot->Header;
    const OXA_STATUS invalid = TEVO_STATUS_HEADER_TYPE_INVALID();
    switch (slot->HeaderType) {
    case TEVO_HEADER_SIA: {
        const u16 etherType = Host16(h + TEVO_SIA_OFFSET_ETHERTYPE);
        const u32 tags = Host32(h + TEVO_SIA_OFFSET_TAGS);
        const u32 label = Host32(h + TEVO_SIA_OFFSET_LABEL);
        const u32 skip = Host32(h + TEVO_SIA_OFFSET_SKIP);
        const u16 trailing = Host16(h + TEVO_SIA_OFFSET_TRAILING);
        if ((etherType != 0x8847 && etherType != 0x0800 && etherType != 0x86DD) || tags > 2 || skip > 29) {
            return invalid;
        }
        const u32 ipBytes = label == 0 ? 0 : etherType == 0x0800 ? 20 : etherType == 0x86DD ? 40 : 0;
        const i32 ip = label == 0 ? -1 : FirstSlotOf(info, etherType == 0x0800 ? TEVO_HEADER_IPV4 : TEVO_HEADER_IPV6);
        if ((label != 0 && (ipBytes == 0 || ip < 0)) ||
            14 + 4 * tags + (label != 0 ? ipBytes + 4 : 0) + 2 * skip + (trailing != 0 ? 2 : 0) != slot->HeaderLength) {
            return invalid;
        }
        memcpy(out, h, 12);
        u32 p = 12 + PutTags(out + 12, tags);
        PutBe16(out + p, etherType);
        p += 2;
        if (label != 0) {
            u8 copy[40];
            memcpy(copy, info->Slots[ip].Header, ipBytes);
            if (ipBytes == 20) {
                copy[TEVO_IPV4_OFFSET_PROTOCOL] = 47;
                copy[TEVO_IPV4_OFFSET_PROTOCOL + 1] = 255;
                _TevoArrangeIpV4HeaderInNetworkByteOrder(copy);
            } else {
                copy[TEVO_IPV6_OFFSET_NEXT] = 47;
                _TevoArrangeIpV6HeaderInNetworkByteOrder(copy);
            }
            memcpy(out + p, copy, ipBytes);
            p += ipBytes;
            PutBe32(out + p, label);
            p += 4;
        }
        p += PutCountingWords(out + p, skip);
        if (trailing != 0) {
            PutBe16(out + p, trailing);
        }
        return OXA_SUCCESS;
    }
    case TEVO_HEADER_CTS_L2: {
        const u16 etherType = Host16(h + TEVO_CTSL2_OFFSET_ETHERTYPE);
        const u32 tags = Host32(h + TEVO_CTSL2_OFFSET_TAGS);
        const u32 words = Host32(h + TEVO_CTSL2_OFFSET_WORDS);
        if ((etherType != 0x0800 && etherType != 0x86DD) || tags > 2 || words > 31 ||
            16 + 4 * tags + 2 * words != slot->HeaderLength) {
            return invalid;
        }
        memcpy(out, h, 12);
        u32 p = 12 + PutTags(out + 12, tags);
        PutBe16(out + p, Host16(h + TEVO_CTSL2_OFFSET_CTS_TYPE));
        p += 2;
        p += PutCountingWords(out + p, words);
        PutBe16(out + p, etherType);
        return OXA_SUCCESS;
    }
    case TEVO_HEADER_CTS_L3: {
        const u32 below = SlotType(info, static_cast<i32>(index) + 1);
        if ((below != TEVO_HEADER_IPV4 && below != TEVO_HEADER_IPV6) || slot->HeaderLength < 16 ||
            slot->HeaderLength > TEVO_HEADER_BYTES) {
            return invalid;
        }
        memcpy(out, h, slot->HeaderLength);
        return OXA_SUCCESS;
    }
    default:
        return invalid;
    }
}

}  // namespace tevopkt

// ---- Offload-test frames ----

namespace {

bool IsTcpOffloadStack(u32 t) {
    return t == 6 || t == 7 || t == 13 || t == 14 || t == 15;
}
bool IsUdpOffloadStack(u32 t) {
    return t == 8 || t == 9 || t == 42 || t == 44 || t == 45;
}

// The layer-2 header of an offload stack: SNAP, Ethernet II to the
// adapter's own MAC, or a CTS L2 or SIA header whose source is its
// destination.
void AddOffloadLayer2(ADAPTER_NODE* node, u32 t) {
    _TEVO_HEADER_SLOT* slot = NULL;
    if (t == 7 || t == 9) {
        TevoAddProtocol(node, TEVO_HEADER_SNAP);
    } else if (t == 6 || t == 14 || t == 8 || t == 44) {
        slot = TevoAddProtocol(node, TEVO_HEADER_ETHII);
        if (slot != NULL) {
            memcpy(slot->Header, node->PermanentMacAddress, 6);
        }
    } else {
        slot = TevoAddProtocol(node, t == 13 || t == 42 ? TEVO_HEADER_CTS_L2 : TEVO_HEADER_SIA);
        if (slot != NULL) {
            memcpy(slot->Header + 6, slot->Header, 6);
        }
    }
}

// The CTS L3 trailer behind a frame of length bytes: padding of 0x0F to a
// multiple of 4 after the CTS L3 header, then its length, the next byte
// and 16 zeros. Returns the bytes added.
u32 AppendCtsL3Trailer(ADAPTER_NODE* node, u8* frame, u32 length) {
    const i32 cts = FirstSlotOf(Info(node), TEVO_HEADER_CTS_L3);
    const u32 ctsLength = cts >= 0 ? node->PacketInfo->Slots[cts].HeaderLength : 0;
    const u32 k = (4 - (length - ctsLength) % 4) % 4;
    u32 next = 0;
    _TevoGetCtsL3HeaderInfo(Handle(node), NULL, &next, NULL);
    memset(frame + length, 0x0F, k);
    frame[length + k] = static_cast<u8>(k);
    frame[length + k + 1] = static_cast<u8>(next);
    memset(frame + length + k + 2, 0, 16);
    EditPacketContext(node, [&](OXA_PACKET_CONTEXT* context) {
        context->IpHeaderLength = static_cast<u16>(context->IpHeaderLength + ctsLength);
        context->TrailerLength = static_cast<u8>(k + 18);
    });
    GrowWireIpV4Length(frame, k + 18);
    // The header checksum was taken over the shorter length; where the
    // adapter does not insert it, it is taken again.
    const i32 ip = FirstSlotOf(Info(node), TEVO_HEADER_IPV4);
    if (ip >= 0 && Aux(&node->PacketInfo->Slots[ip])[TEVO_AUX_CHECKSUM_ENABLE] == 1) {
        RecomputeWireIpV4Checksum(frame + 14);
    }
    return k + 18;
}

}  // namespace

u16 _TevoBuildPacketForOffload(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac,
                               u16 userDataLength, const u8* userData, u8* frame) {
    if (Info(node) == NULL || parameters == NULL || frame == NULL) {
        return 0;
    }
    const u32 t = TEVO_PACKET_HEADER_TYPE(parameters->PacketFormat);
    const u32 mode = OffloadMode(node);
    if (!IsTcpOffloadStack(t) && !IsUdpOffloadStack(t)) {
        return _TevoBuildPacket(node, parameters, destinationMac, userDataLength, userData, frame);
    }
    TevoClearProtocolInfo(node);
    const bool pseudoWithoutLength = HasBit(mode, 13) || HasBit(mode, 17);
    if (IsTcpOffloadStack(t)) {
        _TEVO_HEADER_SLOT* tcp = TevoAddProtocol(node, TEVO_HEADER_TCP);
        if (tcp != NULL && (HasBit(mode, 2) || pseudoWithoutLength)) {
            u8* h = tcp->Header;
            PutHost16(h, 1025);
            PutHost16(h + 2, 23);
            PutHost32(h + TEVO_TCP_OFFSET_SEQUENCE, 1);
            PutHost32(h + 8, 1);
            PutHost16(h + TEVO_TCP_OFFSET_FLAGS,
                      static_cast<u16>((Host16(h + TEVO_TCP_OFFSET_FLAGS) & 0xF000u) | 0x10u));
            PutHost16(h + 14, 0x8000);
            Aux(tcp)[TEVO_AUX_TCP_UPDATE_SEQUENCE] = 1;
            PutHost32(Aux(tcp) + TEVO_AUX_TCP_CHECKSUM_MODE, pseudoWithoutLength ? 2 : 1);
        }
        if (t == 14) {
            TevoAddProtocol(node, TEVO_HEADER_CTS_L3);
        }
        _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node, TEVO_HEADER_IPV4);
        if (ip != NULL && (HasBit(mode, 0) || pseudoWithoutLength)) {
            PutHost16(ip->Header + 6, 0x4000);
            PutHost32(ip->Header + TEVO_IPV4_OFFSET_SOURCE, TevoAddIpV4Address("192.68.0.1"));
            PutHost32(ip->Header + TEVO_IPV4_OFFSET_DESTINATION, TevoAddIpV4Address("192.68.0.2"));
            Aux(ip)[TEVO_AUX_CHECKSUM_ENABLE] = 0;
        }
    } else {
        _TEVO_HEADER_SLOT* udp = TevoAddProtocol(node, TEVO_HEADER_UDP);
        if (udp != NULL && HasBit(mode, 3)) {
            Aux(udp)[TEVO_AUX_CHECKSUM_ENABLE] = 0;
        }
        if (t == 44) {
            TevoAddProtocol(node, TEVO_HEADER_CTS_L3);
        }
        _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node, TEVO_HEADER_IPV4);
        if (ip != NULL && HasBit(mode, 0)) {
            Aux(ip)[TEVO_AUX_CHECKSUM_ENABLE] = 0;
        }
    }
    AddOffloadLayer2(node, t);
    const u16 length = TevoBuildProtocolPacket(node, parameters, userData, userDataLength, frame);
    if ((t == 14 || t == 44) && length > 0) {
        return static_cast<u16>(length + AppendCtsL3Trailer(node, frame, length));
    }
    return length;
}

// ---- Flow-control frames ----

namespace {

void PutControlMacs(ADAPTER_NODE* node, const u8* destinationMac, u8* frame) {
    memcpy(frame, destinationMac != NULL ? destinationMac : kBroadcast, 6);
    memcpy(frame + 6, node->PermanentMacAddress, 6);
}

}  // namespace

u32 _TevoBuildEthernetFlowControlPauseFrame(ADAPTER_NODE* node, const u8* destinationMac, u16 pauseTime, u8* frame) {
    PutControlMacs(node, destinationMac, frame);
    PutHost16(frame + 12, 0x8808);
    PutHost16(frame + 14, 0x0001);
    PutHost16(frame + 16, pauseTime);
    _TevoArrangeEthPauseFlowControlFrameInNetworkByteOrder(frame);
    return TEVO_FLOW_CONTROL_FRAME_BYTES;
}

u32 _TevoBuildClassBasedFlowControlPauseFrame(ADAPTER_NODE* node, const u8* destinationMac, const u16* parameters,
                                              u8* frame) {
    PutControlMacs(node, destinationMac, frame);
    PutHost16(frame + 12, 0x8808);
    PutHost16(frame + 14, 0x0101);
    for (u32 i = 0; i < 9; i++) {
        PutHost16(frame + 16 + 2 * i, parameters != NULL ? parameters[i] : 0);
    }
    _TevoArrangeClassBasedFlowControlFrameInNetworkByteOrder(frame);
    return TEVO_FLOW_CONTROL_FRAME_BYTES;
}

u32 _TevoBuildBcnFlowControlFrame(ADAPTER_NODE* node, const u8* destinationMac, u8* frame) {
    PutControlMacs(node, destinationMac, frame);
    PutHost16(frame + 12, 0x8100);
    PutHost16(frame + 14, 0x0000);
    PutHost16(frame + 16, 0x8886);
    PutHost32(frame + 32, 0x88860000u);
    _TevoArrangeEthBcnFlowControlFrameInNetworkByteOrder(frame);
    return TEVO_FLOW_CONTROL_FRAME_BYTES;
}

u32 TevoBuildFlowControlFrame(ADAPTER_NODE* node, const u8* destinationMac, u32 kind, const u16* parameters,
                              u8* frame) {
    if (node == NULL || frame == NULL) {
        return TEVO_FLOW_CONTROL_FRAME_BYTES;
    }
    // Composed apart and copied in: the caller's buffer holds 60 bytes.
    u8 composed[TEVO_FLOW_CONTROL_FRAME_BYTES];
    memset(composed, 0, sizeof(composed));
    switch (kind) {
    case 1:
        _TevoBuildClassBasedFlowControlPauseFrame(node, destinationMac, parameters, composed);
        break;
    case 2:
        // Its status is noted but the frame is still the one sent.
        (void)OXA_STATUS_NOT_IMPLEMENTED();
        _TevoBuildBcnFlowControlFrame(node, destinationMac, composed);
        break;
    case 0:
        _TevoBuildEthernetFlowControlPauseFrame(node, destinationMac, parameters != NULL ? parameters[0] : 0, composed);
        break;
    default:
        _TevoBuildEthernetFlowControlPauseFrame(node, destinationMac, 0, composed);
        break;
    }
    memset(frame, 0, TEVO_FLOW_CONTROL_FRAME_BYTES);
    memcpy(frame, composed, TEVO_FLOW_CONTROL_FRAME_BYTES);
    return TEVO_FLOW_CONTROL_FRAME_BYTES;
}

// ---- Segments of a large TCP send ----

u32 _TevoBuildPacketSegments(ADAPTER_NODE* node, const u8* packet, u32 packetLength, u8* segments, u32* segmentLengths,
                             u32* segmentCount) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || packet == NULL || segments == NULL || segmentLengths == NULL || segmentCount == NULL) {
        return 1;
    }
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    if (used < 2 || info->Slots[0].HeaderType != TEVO_HEADER_TCP) {
        return 1;
    }
    u32 ipsecType = 0;
    if (info->Slots[1].HeaderType != TEVO_HEADER_IPV4) {
        const u32 second = info->Slots[1].HeaderType;
        if (!HasBit(OffloadMode(node), 15) || (second != TEVO_HEADER_AH && second != TEVO_HEADER_ESP) ||
            SlotType(info, 2) != TEVO_HEADER_IPV4) {
            return 1;
        }
        ipsecType = second;
    }
    u32 headers = 0;
    for (u32 i = 0; i < used; i++) {
        headers += info->Slots[i].HeaderLength;
    }
    const u32 size = Host32(Aux(&info->Slots[0]) + TEVO_AUX_TCP_SEGMENT_SIZE);
    // The caller's arrays hold TEVO_SEGMENT_MAX_COUNT lengths and
    // TEVO_SEGMENT_MAX_BYTES bytes.
    if (size == 0 || packetLength < headers) {
        return 1;
    }
    const u32 payload = packetLength - headers;
    const u32 count = (payload + size - 1) / size;
    if (count > TEVO_SEGMENT_MAX_COUNT || static_cast<u64>(count) * (headers + size) > TEVO_SEGMENT_MAX_BYTES) {
        return 1;
    }
    const u32 tcpLength = info->Slots[0].HeaderLength;
    const u32 ipsecLength = ipsecType != 0 ? info->Slots[1].HeaderLength : 0;
    const u32 ipLength = info->Slots[ipsecType != 0 ? 2 : 1].HeaderLength;
    const u32 tcp = headers - tcpLength;
    const u32 ipsec = tcp - ipsecLength;
    const u32 ip = ipsec - ipLength;
    const u32 outer = info->Slots[used - 1].HeaderType;
    for (u32 i = 0; i < count; i++) {
        u8* s = segments + static_cast<size_t>(i) * (headers + size);
        const u32 part = i + 1 == count ? payload - i * size : size;
        memcpy(s, packet, headers);
        memcpy(s + headers, packet + headers + static_cast<size_t>(i) * size, part);
        const u32 length = headers + part;
        segmentLengths[i] = length;
        _TevoReorderPacketInHostByteOrder(node, static_cast<u16>(used), s);
        PutHost32(s + tcp + TEVO_TCP_OFFSET_SEQUENCE, Host32(s + tcp + TEVO_TCP_OFFSET_SEQUENCE) + i * size);
        if (i + 1 != count) {
            // FIN and PSH belong to the last segment.
            PutHost16(s + tcp + TEVO_TCP_OFFSET_FLAGS,
                      static_cast<u16>(Host16(s + tcp + TEVO_TCP_OFFSET_FLAGS) & ~0x09u));
        }
        PutHost16(s + ip + TEVO_IPV4_OFFSET_TOTAL, static_cast<u16>(ipLength + ipsecLength + tcpLength + part));
        PutHost16(s + ip + 4, static_cast<u16>(Host16(s + ip + 4) + i));
        if (ipsecType == TEVO_HEADER_ESP) {
            PutHost32(s + ipsec + 4, Host32(s + ipsec + 4) + i);
            u64 iv;
            memcpy(&iv, s + ipsec + 8, 8);
            iv += i;
            memcpy(s + ipsec + 8, &iv, 8);
        } else if (ipsecType == TEVO_HEADER_AH) {
            PutHost32(s + ipsec + 8, Host32(s + ipsec + 8) + i);
            u64 icv;
            memcpy(&icv, s + ipsec + 12, 8);
            icv += i;
            memcpy(s + ipsec + 12, &icv, 8);
        }
        if (outer == TEVO_HEADER_8023_RAW || outer == TEVO_HEADER_SNAP) {
            PutHost16(s + 12, static_cast<u16>(length - 14));
        }
        u16 field = 0;
        PutHost16(s + tcp + TEVO_TCP_OFFSET_CHECKSUM, 0);
        const u16 tcpSum = _TevoGetTcpChecksumIpV4(node, s, &field, 0, static_cast<u16>(length));
        PutHost16(s + field, tcpSum);
        PutHost16(s + ip + TEVO_IPV4_OFFSET_CHECKSUM, 0);
        const u16 ipSum = _TevoGetIpV4Checksum(node, s, &field);
        PutHost16(s + field, ipSum);
        _TevoReorderPacketInNetworkByteOrder(node, static_cast<u16>(used), s);
    }
    *segmentCount = count;
    return 0;
}

// ---- FCoE frames ----

OXA_STATUS _TevoBuildAndValidateFcoeFrame(_TEVO_HEADER_SLOT* slot, u8* frame, u16* offset) {
    if (slot == NULL || frame == NULL || offset == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const bool longForm = Aux(slot)[TEVO_AUX_FCOE_LONG_FORM] == 1;
    slot->Header[45] = longForm ? 3 : 0;
    slot->HeaderLength = longForm ? 128 : 64;
    const u16 bytes = longForm ? 120 : 56;
    memcpy(frame + *offset, slot->Header, bytes);
    *offset = static_cast<u16>(*offset + bytes);
    return OXA_SUCCESS;
}

u16 _TevoBuildFcoeFrame(ADAPTER_NODE* node, TxrxParameters* parameters, u32* crc, u8* frame) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || parameters == NULL || frame == NULL || !IsFcoe(info->Slots[0].HeaderType)) {
        return 0;
    }
    _TEVO_HEADER_SLOT* slot = &info->Slots[0];
    const u32 h = Aux(slot)[TEVO_AUX_FCOE_LONG_FORM] == 1 ? 128 : 64;
    u32 length;
    u32 payload;
    if (parameters->GenerateRandomPacketSize == 1) {
        length = _TevoGenerateRandomPacketLength(parameters);
        if (length > h) {
            payload = length - h;
        } else {
            payload = 0;
            length = h;
            parameters->MinRandomPacketSize = h;
        }
    } else {
        length = parameters->PacketSize;
        if (length < h) {
            parameters->PacketSize = h;
            length = h;
        }
        payload = length - h;
    }
    const u32 padding = (4 - (h - 8 + payload) % 4) % 4;
    length += padding;
    u16 offset = 0;
    _TevoBuildAndValidateFcoeFrame(slot, frame, &offset);
    _TevoBuildPacketData(node, static_cast<u16>(TEVO_DATA_PATTERN(parameters->PacketFormat)), frame + offset,
                         static_cast<u16>(payload), NULL, 0);
    offset = static_cast<u16>(offset + payload);
    memset(frame + offset, 0, padding + 8);
    frame[offset + padding + 4] = 0x42;  // end of frame
    slot->HeaderLength = h + payload + padding;
    _TevoArrangeFcoeFrameInNetworkByteOrder(frame, slot->HeaderLength);
    const u32 value = _TevoCalculateFcoeCrc(frame + 32, static_cast<i32>(length - 40));
    if (Aux(slot)[TEVO_AUX_CHECKSUM_ENABLE] == 1) {
        u8* stored = frame + length - 8;
        stored[0] = static_cast<u8>(value);
        stored[1] = static_cast<u8>(value >> 8);
        stored[2] = static_cast<u8>(value >> 16);
        stored[3] = static_cast<u8>(value >> 24);
    }
    if (crc != NULL) {
        *crc = ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
    }
    if (Aux(slot)[TEVO_AUX_APPEND_FRAME_CRC] == 1) {
        PutHost32(frame + length, _TevoCalculateFcoeCrc(frame, static_cast<i32>(length)));
        length += 4;
    }
    if (Handle(node) != NULL) {
        node->Handle->FcoeFrameLength = static_cast<u16>(length);
    }
    return static_cast<u16>(length);
}

// ---- IPsec frames ----

u16 _TevoBuildIpSecPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac, u16 userDataLength,
                          const u8* userData, u32 layer4Type, u8* frame) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || Handle(node) == NULL || parameters == NULL || frame == NULL) {
        return 0;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    const u32 mode = OffloadMode(node);
    // The SA row is changed in place: without a table, or with a current
    // index beyond it, there is nothing to build from.
    u8* table = static_cast<u8*>(handle->IpSecParams.SaTable);
    u8 sa[OXA_IPSEC_SA_BYTES];
    memset(sa, 0, sizeof(sa));
    const u32 index = _OxaGetCurrentIpSecSa(handle, sa);
    if (table == NULL || index >= OxaGetIpSecMaxSecurityAssociations(handle)) {
        return 0;
    }
    u8* row = table + static_cast<size_t>(index) * OXA_IPSEC_SA_BYTES;
    TevoClearProtocolInfo(node);
    const u32 sequence = Host32(sa + TEVO_SA_OFFSET_IPSEC_SEQUENCE) + 1;
    PutHost32(row + TEVO_SA_OFFSET_IPSEC_SEQUENCE, sequence);

    _TEVO_HEADER_SLOT* tcp = TevoAddProtocol(node, layer4Type);
    if (tcp != NULL && layer4Type == TEVO_HEADER_TCP) {
        PutHost16(tcp->Header, 1025);
        PutHost16(tcp->Header + 2, 23);
        PutHost32(tcp->Header + TEVO_TCP_OFFSET_SEQUENCE, Host32(sa + TEVO_SA_OFFSET_TCP_SEQUENCE));
        PutHost32(tcp->Header + 8, 45);
        if (HasBit(mode, 13)) {
            PutHost32(Aux(tcp) + TEVO_AUX_TCP_CHECKSUM_MODE, 2);
        }
    }
    const bool esp = Host32(sa + TEVO_SA_OFFSET_PROTOCOL) != 0;
    _TEVO_HEADER_SLOT* ipsec = TevoAddProtocol(node, esp ? TEVO_HEADER_ESP : TEVO_HEADER_AH);
    if (ipsec != NULL) {
        const u32 spi = Host32(sa + TEVO_SA_OFFSET_SPI);
        PutHost32(ipsec->Header + (esp ? 0 : 4), spi);
        PutHost32(ipsec->Header + (esp ? 4 : 8), sequence);
    }
    _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node, TEVO_HEADER_IPV4);
    if (ip != NULL) {
        PutHost32(ip->Header + TEVO_IPV4_OFFSET_DESTINATION, Host32(sa + TEVO_SA_OFFSET_DESTINATION));
        if (HasBit(mode, 13)) {
            PutHost32(ip->Header + TEVO_IPV4_OFFSET_SOURCE, TevoAddIpV4Address("192.68.0.1"));
            Aux(ip)[TEVO_AUX_CHECKSUM_ENABLE] = 0;
        }
    }
    _TEVO_HEADER_SLOT* eth = TevoAddProtocol(node, TEVO_HEADER_ETHII);
    if (eth != NULL && destinationMac != NULL) {
        memcpy(eth->Header, destinationMac, 6);
    }
    u16 minimum = 0;
    _TevoUpdateAllHeaderLengths(node, &minimum);
    if (parameters->GenerateRandomPacketSize == 1) {
        if (parameters->MinRandomPacketSize < minimum) {
            parameters->MinRandomPacketSize = minimum;
        }
    } else if (parameters->PacketSize < minimum) {
        parameters->PacketSize = minimum;
    }
    const u16 length = TevoBuildProtocolPacket(node, parameters, userData, userDataLength, frame);
    if (length == 0) {
        return 0;
    }
    const u16 used = static_cast<u16>(_TevoGetNumberOfProtocolHeadersAdded(info));
    _TevoReorderPacketInHostByteOrder(node, used, frame);
    u32 found = 0;
    const u16 l4 = _TevoGetLayer4HeaderOffsetIpV4(node, frame, &found);
    PutHost32(row + TEVO_SA_OFFSET_TCP_SEQUENCE, Host32(frame + l4 + TEVO_TCP_OFFSET_SEQUENCE));
    _TevoReorderPacketInNetworkByteOrder(node, used, frame);
    if (!esp || HasBit(mode, 13)) {
        return length;
    }
    const u32 k = (4 - length % 4) % 4;
    for (u32 i = 0; i < k; i++) {
        frame[length + i] = static_cast<u8>(i);
    }
    frame[length + k] = static_cast<u8>(k);
    frame[length + k + 1] = layer4Type == TEVO_HEADER_TCP ? 6 : layer4Type == TEVO_HEADER_UDP ? 17 : 253;
    memset(frame + length + k + 2, 0, 16);
    EditPacketContext(node, [&](OXA_PACKET_CONTEXT* context) {
        context->IpHeaderLength = static_cast<u16>(context->IpHeaderLength + k + 18);
        context->TrailerLength = static_cast<u8>(k + 18);
    });
    GrowWireIpV4Length(frame, k + 18);
    RecomputeWireIpV4Checksum(frame + 14);
    return static_cast<u16>(length + k + 18);
}

// ---- Filter test packets ----

namespace {

// Where the two kinds of filter rule keep their fields.
struct FilterKind {
    u32 Kind;  // of OxaGetFilterCount
    u32 OffloadBit;
    u32 RuleBytes;
    u32 BuiltIn;  // the built-in list's offset in the record
    u32 Source, Destination, SourcePort, DestinationPort, Protocol;
};
const FilterKind kRivtar = {
    OXA_FILTER_KIND_RV, 25, OXA_RV_FILTER_BYTES, OXA_RV_PARAMS_BUILTIN_RULES, 16, 32, 36, 38, 43};
const FilterKind kTuple = {
    OXA_FILTER_KIND_TUPLE, 26, OXA_TUPLE_FILTER_BYTES, OXA_TUPLE_PARAMS_BUILTIN_RULES, 0, 4, 8, 10, 12};

struct FlowRule {
    u32 Source = 0;
    u32 Destination = 0;
    u16 SourcePort = 0;
    u16 DestinationPort = 0;
    u32 Protocol = 0;  // 0 TCP, 1 UDP, 2 SCTP
};

FlowRule ReadRule(const FilterKind& kind, const u8* rule) {
    FlowRule r;
    r.Source = Host32(rule + kind.Source);
    r.Destination = Host32(rule + kind.Destination);
    r.SourcePort = Host16(rule + kind.SourcePort);
    r.DestinationPort = Host16(rule + kind.DestinationPort);
    r.Protocol = rule[kind.Protocol];
    return r;
}

bool Enabled(u16 mask, u32 protocol) {
    return protocol < 3 && (mask & (1u << protocol)) != 0;
}

// TCP, UDP or SCTP with one DATA chunk over IPv4 over Ethernet II to the
// adapter's own MAC, with the rule's ports and addresses.
void AddFlowStack(ADAPTER_NODE* node, TxrxParameters* parameters, const FlowRule& rule) {
    parameters->PacketFormat = (parameters->PacketFormat & 0xFFFFu) | 0xFF2F0000u;
    TevoClearProtocolInfo(node);
    static const u32 kTypes[3] = {TEVO_HEADER_TCP, TEVO_HEADER_UDP, TEVO_HEADER_SCTP};
    _TEVO_HEADER_SLOT* l4 = TevoAddProtocol(node, kTypes[rule.Protocol < 3 ? rule.Protocol : 0]);
    if (l4 != NULL) {
        PutHost16(l4->Header, rule.SourcePort);
        PutHost16(l4->Header + 2, rule.DestinationPort);
    }
    _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node, TEVO_HEADER_IPV4);
    if (ip != NULL) {
        PutHost32(ip->Header + TEVO_IPV4_OFFSET_SOURCE, rule.Source);
        PutHost32(ip->Header + TEVO_IPV4_OFFSET_DESTINATION, rule.Destination);
    }
    _TEVO_HEADER_SLOT* eth = TevoAddProtocol(node, TEVO_HEADER_ETHII);
    if (eth != NULL) {
        memcpy(eth->Header, node->PermanentMacAddress, 6);
    }
    if (rule.Protocol == 2) {
        TevoAddSctpChunk(node, parameters, 7, 0, NULL, 0);
    }
}

OXA_STATUS SetFilterPacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 packetNumber, const FilterKind& kind) {
    OXA_ADAPTER_HANDLE handle = Handle(node);
    if (Info(node) == NULL || handle == NULL || parameters == NULL) {
        return OXA_SUCCESS;
    }
    u8* record = kind.Kind == OXA_FILTER_KIND_RV ? reinterpret_cast<u8*>(&handle->RvParams)
                                                 : reinterpret_cast<u8*>(&handle->TupleParams);
    const u8* list = *reinterpret_cast<u8* const*>(record);
    if (!HasBit(OffloadMode(node), kind.OffloadBit) || list == NULL) {
        return OXA_SUCCESS;
    }
    // A family that reports no filters has nothing to pick from.
    const u32 count = OxaGetFilterCount(handle, kind.Kind);
    if (count == 0) {
        return OXA_SUCCESS;
    }
    const u32 i = packetNumber % count;
    record[OXA_FILTER_PARAMS_CURRENT_RULE] = static_cast<u8>(i);
    const u8 mode = record[OXA_FILTER_PARAMS_SELECTION_MODE];
    const u16 mask = Host16(record + OXA_FILTER_PARAMS_PROTOCOL_MASK);
    FlowRule rule;
    switch (mode) {
    case 0: {
        rule = ReadRule(kind, list + static_cast<size_t>(i) * kind.RuleBytes);
        if (!Enabled(mask, rule.Protocol)) {
            // With headers in the block the previous frame is sent again.
            if (_TevoGetNumberOfProtocolHeadersAdded(Info(node)) != 0) {
                return OXA_SUCCESS;
            }
            bool found = false;
            for (u32 step = 1; step < count && !found; step++) {
                rule = ReadRule(kind, list + static_cast<size_t>((i + step) % count) * kind.RuleBytes);
                found = Enabled(mask, rule.Protocol);
            }
            if (!found) {
                return OXA_SUCCESS;
            }
        }
        break;
    }
    case 1:
    case 2:
        if (mode == 1) {
            rule = ReadRule(kind, record + kind.BuiltIn + (i % OXA_DEFAULT_FILTER_COUNT) * kind.RuleBytes);
        } else {
            rule.Protocol = i % 3;
            rule.SourcePort = static_cast<u16>(rand());
            rule.DestinationPort = static_cast<u16>(rand());
            rule.Source = static_cast<u32>(rand());
            rule.Destination = static_cast<u32>(rand());
        }
        for (u32 tries = 0; tries < 2 && !Enabled(mask, rule.Protocol); tries++) {
            rule.Protocol = (rule.Protocol + 1) % 3;
        }
        break;
    default:
        break;
    }
    AddFlowStack(node, parameters, rule);
    return OXA_SUCCESS;
}

}  // namespace

OXA_STATUS _TevoSetRVPacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 packetNumber) {
    return SetFilterPacket(node, parameters, packetNumber, kRivtar);
}

OXA_STATUS _TevoSetTuplePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 packetNumber) {
    return SetFilterPacket(node, parameters, packetNumber, kTuple);
}

u16 _TevoBuildCustomTcpIpPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* rules, u32 ruleIndex,
                                const u8* destinationMac, u8* frame) {
    if (Info(node) == NULL || parameters == NULL || frame == NULL) {
        return 0;
    }
    const u32 mode = OffloadMode(node);
    TevoClearProtocolInfo(node);
    u32 source[4] = {0, 0, 0, 0};
    u32 destination[4] = {0, 0, 0, 0};
    u16 sourcePort = 0;
    u16 destinationPort = 0;
    u8 kind = 0;
    if (HasBit(mode, 24) && rules != NULL) {
        const u8* rule = rules + static_cast<size_t>(ruleIndex) * TEVO_CUSTOM_RULE_BYTES;
        for (u32 w = 0; w < 4; w++) {
            source[w] = Host32(rule + 4 * w);
            destination[w] = Host32(rule + 16 + 4 * w);
        }
        sourcePort = Host16(rule + 32);
        destinationPort = Host16(rule + 34);
        kind = rule[40];
    }
    if (kind != 2 && kind != 4 && kind != 5) {
        _TEVO_HEADER_SLOT* tcp = TevoAddProtocol(node, TEVO_HEADER_TCP);
        if (tcp != NULL) {
            u8* h = tcp->Header;
            PutHost16(h, sourcePort);
            PutHost16(h + 2, destinationPort);
            PutHost32(h + TEVO_TCP_OFFSET_SEQUENCE, 1);
            PutHost32(h + 8, 1);
            PutHost16(h + TEVO_TCP_OFFSET_FLAGS,
                      static_cast<u16>((Host16(h + TEVO_TCP_OFFSET_FLAGS) & 0xF000u) | 0x10u));
            PutHost16(h + 14, 0x8000);
            PutHost32(Aux(tcp) + TEVO_AUX_TCP_CHECKSUM_MODE, 0);
            Aux(tcp)[TEVO_AUX_TCP_UPDATE_SEQUENCE] = 1;
        }
    }
    if (HasBit(mode, 29)) {
        TevoAddProtocol(node, TEVO_HEADER_CTS_L3);
    }
    if (kind == 3 || kind == 4 || kind == 5) {
        _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node, TEVO_HEADER_IPV6);
        if (ip != NULL) {
            for (u32 w = 0; w < 4; w++) {
                PutHost16(ip->Header + TEVO_IPV6_OFFSET_SOURCE + 4 * w, static_cast<u16>(source[w]));
                PutHost16(ip->Header + TEVO_IPV6_OFFSET_SOURCE + 4 * w + 2, static_cast<u16>(source[w] >> 16));
                PutHost16(ip->Header + TEVO_IPV6_OFFSET_DESTINATION + 4 * w, static_cast<u16>(destination[w]));
                PutHost16(ip->Header + TEVO_IPV6_OFFSET_DESTINATION + 4 * w + 2,
                          static_cast<u16>(destination[w] >> 16));
            }
        }
    } else {
        _TEVO_HEADER_SLOT* ip = TevoAddProtocol(node, TEVO_HEADER_IPV4);
        if (ip != NULL) {
            PutHost16(ip->Header + 6, 0x4000);
            PutHost32(ip->Header + TEVO_IPV4_OFFSET_SOURCE, source[3]);
            PutHost32(ip->Header + TEVO_IPV4_OFFSET_DESTINATION, destination[3]);
            Aux(ip)[TEVO_AUX_CHECKSUM_ENABLE] = 1;
        }
    }
    const u8* mac = destinationMac != NULL ? destinationMac : node->PermanentMacAddress;
    if (HasBit(mode, 28) || HasBit(mode, 30)) {
        _TEVO_HEADER_SLOT* l2 = TevoAddProtocol(node, HasBit(mode, 28) ? TEVO_HEADER_CTS_L2 : TEVO_HEADER_SIA);
        if (l2 != NULL) {
            memcpy(l2->Header, node->PermanentMacAddress, 6);
            memcpy(l2->Header + 6, mac, 6);
        }
    } else {
        _TEVO_HEADER_SLOT* eth = TevoAddProtocol(node, TEVO_HEADER_ETHII);
        if (eth != NULL) {
            memcpy(eth->Header, mac, 6);
            memcpy(eth->Header + 6, node->PermanentMacAddress, 6);
        }
    }
    const u32 format = parameters->PacketFormat;
    parameters->PacketFormat = 0xFF2F0001u;
    const u16 length = TevoBuildProtocolPacket(node, parameters, NULL, 0, frame);
    parameters->PacketFormat = format;
    return length;
}
