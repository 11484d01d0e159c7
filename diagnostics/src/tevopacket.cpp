// The packet builder: the protocol-info block and its header defaults, the
// diagnostic test frame, payload patterns, random sizes, command frames,
// blast files, and frames built from the header stack.
#include "diagnostics/src/tevopacket.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevoengine.h"
#include "diagnostics/src/tevopktbytes.h"
#include "diagnostics/src/tevorun.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace tevopkt;

namespace {

const u8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

_TEVO_PACKET_INFO* Info(ADAPTER_NODE* node) {
    return node != NULL ? node->PacketInfo : NULL;
}

u32 OffloadMode(ADAPTER_NODE* node) {
    return node != NULL && node->Handle != NULL ? OxaGetOffloadMode(node->Handle) : 0;
}

// The adapter's segment size for a new TCP header: 600 under the offload
// mode's bit 17, else the adapter's current one.
u32 SegmentSize(ADAPTER_NODE* node) {
    if ((OffloadMode(node) & 0x20000u) != 0) {
        return 600;
    }
    u32 size = 0;
    if (node != NULL && node->Handle != NULL && OxaGetTsoParams(node->Handle, &size) != OXA_SUCCESS) {
        size = 0;
    }
    return size;
}

void PutMacs(u8* header, const u8* mac) {
    memcpy(header, kBroadcast, 6);
    memcpy(header + 6, mac, 6);
}

// Ports of a TCP, UDP or SCTP header by what sits above it.
void PutPorts(u8* header, u32 above, u16 local, u16 remote) {
    u16 source = 0;
    u16 destination = 0;
    if (above == 0) {
        source = local;
        destination = remote;
    } else if (above == TEVO_HEADER_NFS_WRITE) {
        source = local;
        destination = TEVO_NFS_PORT;
    } else if (above == TEVO_HEADER_NFS_READ) {
        source = TEVO_NFS_PORT;
        destination = remote;
    }
    PutHost16(header, source);
    PutHost16(header + 2, destination);
}

const u8 kSnap[3] = {0xAA, 0xAA, 0x03};

// Fills the slot at index with the defaults of its type. FALSE for a type
// without defaults (the slot stays free).
bool FillDefaults(ADAPTER_NODE* node, _TEVO_PACKET_INFO* info, u32 index, u32 type) {
    _TEVO_HEADER_SLOT* slot = &info->Slots[index];
    u8* h = slot->Header;
    u8* aux = Aux(slot);
    const u32 above = SlotType(info, static_cast<i32>(index) - 1);
    u32 length = 0;
    switch (type) {
    case TEVO_HEADER_ETHII:
        PutMacs(h, node->PermanentMacAddress);
        PutHost16(h + TEVO_ETH_OFFSET_TYPE, _TevoGetHigherProtocolValueEthII(info, index));
        aux[TEVO_AUX_SECOND_FLAG] = 1;
        length = 14;
        break;
    case TEVO_HEADER_SNAP:
        PutMacs(h, node->PermanentMacAddress);
        memcpy(h + 14, kSnap, 3);
        PutHost16(h + TEVO_SNAP_OFFSET_TYPE, 0x0800);
        length = 22;
        break;
    case TEVO_HEADER_VLAN_ETHII:
        PutMacs(h, node->PermanentMacAddress);
        PutHost16(h + 12, 0x8100);
        PutHost16(h + TEVO_VLAN_OFFSET_TCI, 0x0001);
        PutHost16(h + TEVO_VLAN_OFFSET_INNER_TYPE, _TevoGetHigherProtocolValueEthII(info, index));
        aux[TEVO_AUX_APPEND_FRAME_CRC] = 1;
        aux[TEVO_AUX_FOURTH_FLAG] = 1;
        length = 18;
        break;
    case TEVO_HEADER_VLAN_SNAP:
        PutMacs(h, node->PermanentMacAddress);
        PutHost16(h + 12, 0x8100);
        PutHost16(h + TEVO_VLAN_OFFSET_TCI, 0x0001);
        memcpy(h + 18, kSnap, 3);
        PutHost16(h + TEVO_VLAN_SNAP_OFFSET_TYPE, 0x0800);
        aux[TEVO_AUX_APPEND_FRAME_CRC] = 1;
        aux[TEVO_AUX_FOURTH_FLAG] = 1;
        length = 26;
        break;
    case TEVO_HEADER_PTP: {
        static const u8 kClock[8] = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
        h[0] = 1;
        h[1] = 2;
        memcpy(h + 20, kClock, 8);
        PutHost16(h + 28, 320);
        PutHost16(h + TEVO_PTP_OFFSET_SEQUENCE, 0xABCD);
        length = 34;
        break;
    }
    case TEVO_HEADER_8023_RAW:
        PutMacs(h, node->PermanentMacAddress);
        length = 14;
        break;
    case TEVO_HEADER_IPV4:
        PutHost16(h, 0x4500);
        PutHost16(h + TEVO_IPV4_OFFSET_PROTOCOL,
                  static_cast<u16>((255u << 8) | _TevoGetHigherProtocolValueIpV4(info, index)));
        PutHost32(h + TEVO_IPV4_OFFSET_SOURCE, 0xC0A80001u);
        PutHost32(h + TEVO_IPV4_OFFSET_DESTINATION, 0xFFFFFFFFu);
        aux[TEVO_AUX_CHECKSUM_ENABLE] = 1;
        length = 20;
        break;
    case TEVO_HEADER_IPV6:
        PutHost32(h, 0x60000000u);
        h[TEVO_IPV6_OFFSET_NEXT] = _TevoGetHigherProtocolValueIpV6(info, index);
        h[7] = 64;
        PutHost16(h + TEVO_IPV6_OFFSET_SOURCE, 0x2001);
        memset(h + TEVO_IPV6_OFFSET_DESTINATION, 0xFF, 16);
        length = 40;
        break;
    case TEVO_HEADER_AH: {
        h[0] = above == TEVO_HEADER_TCP ? 6 : above == TEVO_HEADER_UDP ? 17 : 253;
        h[1] = 7;
        PutHost32(h + 4, 1);
        PutHost32(h + 8, info->FrameSequenceNumber);
        const u32 first = static_cast<u32>(rand());
        const u32 second = static_cast<u32>(rand());
        PutHost32(h + 12, first);
        PutHost32(h + 16, second);
        length = 36;
        break;
    }
    case TEVO_HEADER_ESP: {
        PutHost32(h, 1);
        PutHost32(h + 4, info->FrameSequenceNumber);
        const u32 first = static_cast<u32>(rand());
        const u32 second = static_cast<u32>(rand());
        PutHost32(h + 8, first);
        PutHost32(h + 12, second);
        length = 16;
        break;
    }
    case TEVO_HEADER_TCP:
        PutPorts(h, above, 1021, 1022);
        PutHost32(h + TEVO_TCP_OFFSET_SEQUENCE, info->SequenceAccumulator);
        PutHost16(h + TEVO_TCP_OFFSET_FLAGS, 0x5000);
        PutHost16(h + 14, 65535);
        PutHost32(aux + TEVO_AUX_TCP_SEGMENT_SIZE, SegmentSize(node));
        length = 20;
        break;
    case TEVO_HEADER_UDP:
        PutPorts(h, above, 1021, 1022);
        PutHost16(h + TEVO_UDP_OFFSET_LENGTH, 8);
        aux[TEVO_AUX_CHECKSUM_ENABLE] = 1;
        length = 8;
        break;
    case TEVO_HEADER_SCTP:
        PutPorts(h, above, 1022, 1021);
        PutHost32(h + TEVO_SCTP_OFFSET_TAG, static_cast<u32>(rand()));
        aux[TEVO_AUX_SECOND_FLAG] = 1;
        length = TEVO_SCTP_HEADER_BYTES;
        break;
    case TEVO_HEADER_NFS_WRITE: {
        // The RPC call: words 0, 2, the program 100963, 4, 38, then two
        // empty counted fields.
        static const u32 kCall[5] = {0, 2, 100963, 4, 38};
        for (u32 i = 0; i < 5; i++) {
            PutHost32(h + 4 * i, kCall[i]);
        }
        length = 28 + TEVO_NFS_WRITE_BYTES;
        break;
    }
    case TEVO_HEADER_NFS_READ:
        PutHost32(h + 4, 1);
        length = 20 + TEVO_NFS_READ_BYTES;
        break;
    case TEVO_HEADER_FCOE_LONG:
    case TEVO_HEADER_FCOE_SHORT:
    case TEVO_HEADER_FCOE_VLAN_LONG:
    case TEVO_HEADER_FCOE_VLAN_SHORT:
    case TEVO_HEADER_SIA:
    case TEVO_HEADER_CTS_L2:
    case TEVO_HEADER_CTS_L3:
        length = SpecialDefaults(node, info, index, type);
        break;
    default:
        return false;
    }
    slot->HeaderType = type;
    slot->HeaderLength = length;
    return true;
}

// The compound header types: the stack each adds, highest layer first.
struct CompoundRow {
    u32 Id;
    u32 Stack[4];
    u8 DataChunk;  // 1: an SCTP DATA chunk follows the stack
};
const CompoundRow kCompounds[] = {
    {3, {3}, 0},
    {4, {4}, 0},
    {19, {19}, 0},
    {20, {20}, 0},
    {23, {23}, 0},
    {5, {30, 26, 3}, 0},
    {6, {30, 25, 3}, 0},
    {7, {30, 25, 4}, 0},
    {8, {31, 25, 3}, 0},
    {9, {31, 25, 4}, 0},
    {12, {32, 25, 3}, 1},
    {32, {32, 25, 3}, 1},
    {13, {30, 25, 36}, 0},
    {14, {30, 37, 25, 3}, 0},
    {15, {30, 25, 35}, 0},
    {18, {31, 26, 3}, 0},
    {21, {21, 3}, 0},
    {25, {25, 3}, 0},
    {26, {26, 3}, 0},
    {30, {30, 25, 3}, 0},
    {31, {31, 25, 3}, 0},
    {33, {33, 31, 25, 3}, 0},
    {34, {34, 31, 25, 3}, 0},
    {39, {25, 36}, 0},
    {40, {37, 25, 3}, 0},
    {41, {25, 35}, 0},
    {42, {31, 25, 36}, 0},
    {43, {32, 25, 36}, 1},
    {44, {31, 37, 25, 3}, 0},
    {45, {31, 25, 35}, 0},
    {46, {32, 25, 35}, 1},
};

}  // namespace

// ---- The protocol-info block ----

OXA_STATUS _TevoInitializePacketInfo(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TEVO_PACKET_INFO* info =
        static_cast<_TEVO_PACKET_INFO*>(_OxaAllocateMemory(sizeof(_TEVO_PACKET_INFO), __FILE__, __LINE__));
    if (info == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memset(info, 0, sizeof(*info));
    info->FrameSequenceNumber = 1;
    node->PacketInfo = info;
    return OXA_SUCCESS;
}

OXA_STATUS TevoClearProtocolInfo(ADAPTER_NODE* node) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info != NULL) {
        memset(info->Slots, 0, sizeof(info->Slots));
    }
    return OXA_SUCCESS;
}

u32 _TevoGetNumberOfProtocolHeadersAdded(const _TEVO_PACKET_INFO* info) {
    if (info == NULL) {
        return 0;
    }
    u32 used = 0;
    while (used < TEVO_HEADER_SLOT_COUNT && info->Slots[used].HeaderType != 0) {
        used++;
    }
    return used;
}

u8 _TevoIsSctpHeaderPresent(const _TEVO_PACKET_INFO* info) {
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    for (u32 i = 0; i < used; i++) {
        if (info->Slots[i].HeaderType == TEVO_HEADER_SCTP) {
            return 1;
        }
    }
    return 0;
}

_TEVO_HEADER_SLOT* TevoAddProtocol(ADAPTER_NODE* node, u32 headerType) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL) {
        return NULL;
    }
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    if (used >= TEVO_HEADER_SLOT_COUNT) {
        OXA_STATUS_NOT_ENOUGH_SPACE();
        return NULL;
    }
    _TEVO_HEADER_SLOT* slot = &info->Slots[used];
    memset(slot, 0, sizeof(*slot));
    FillDefaults(node, info, used, headerType);
    return slot;
}

_TEVO_HEADER_SLOT* TevoAddFormattedPtpHeader(ADAPTER_NODE* node, u8 messageType, u16 sequenceId) {
    _TEVO_HEADER_SLOT* slot = TevoAddProtocol(node, TEVO_HEADER_PTP);
    if (slot == NULL) {
        return NULL;
    }
    slot->Header[0] = messageType;
    PutHost16(slot->Header + TEVO_PTP_OFFSET_SEQUENCE, sequenceId);
    return slot;
}

u16 _TevoGetHigherProtocolValueEthII(const _TEVO_PACKET_INFO* info, u32 slot) {
    switch (SlotType(info, static_cast<i32>(slot) - 1)) {
    case TEVO_HEADER_IPV4:
        return 0x0800;
    case TEVO_HEADER_IPV6:
        return 0x86DD;
    case TEVO_HEADER_PTP:
        return 0x88F7;
    default:
        return 0x8888;
    }
}

namespace {
// The IP protocol number of the header above; fallback with none.
u8 IpProtocolAbove(const _TEVO_PACKET_INFO* info, u32 slot, u8 fallback) {
    switch (SlotType(info, static_cast<i32>(slot) - 1)) {
    case TEVO_HEADER_TCP:
        return 6;
    case TEVO_HEADER_UDP:
        return 17;
    case TEVO_HEADER_SCTP:
        return 132;
    case TEVO_HEADER_IPV4:
        return 4;
    case TEVO_HEADER_IPV6:
        return 41;
    case TEVO_HEADER_AH:
        return 51;
    case TEVO_HEADER_ESP:
    case TEVO_HEADER_CTS_L3:
        return 50;
    case TEVO_HEADER_ICMPV4:
        return 1;
    default:
        return fallback;
    }
}
}  // namespace

u8 _TevoGetHigherProtocolValueIpV4(const _TEVO_PACKET_INFO* info, u32 slot) {
    return IpProtocolAbove(info, slot, 253);
}

u8 _TevoGetHigherProtocolValueIpV6(const _TEVO_PACKET_INFO* info, u32 slot) {
    return IpProtocolAbove(info, slot, 59);
}

u16 _TevoGetHigherProtocolValueCtsSia(const _TEVO_PACKET_INFO* info, u32 slot) {
    switch (SlotType(info, static_cast<i32>(slot) - 1)) {
    case TEVO_HEADER_IPV6:
        return 0x86DD;
    case TEVO_HEADER_IPV4:
        return 0x0800;
    case TEVO_HEADER_TCP:
        return 6;
    case TEVO_HEADER_UDP:
        return 17;
    default:
        return 0;
    }
}

u16 TevoAddIpV6ExtensionHeader(_TEVO_HEADER_SLOT* slot, u8 length, const u8* data, u32 kind) {
    if (slot == NULL || slot->HeaderType != TEVO_HEADER_IPV6) {
        return 0;
    }
    u8* aux = Aux(slot);
    const u32 total = Host16(aux + TEVO_AUX_IPV6_EXT_TOTAL);
    const u32 count = aux[TEVO_AUX_IPV6_EXT_COUNT];
    const u32 raw = 2u + length;
    const u32 size = RoundUp(raw, 8);
    // The extensions, their u16 total and the header length must all hold
    // the new one.
    if (count >= 255 || total + size > TEVO_AUX_IPV6_EXTENSION_BYTES || total + size > 0xFFFFu ||
        slot->HeaderLength + size > 0xFFFFu) {
        return 0;
    }
    // The previous next-header byte: the IPv6 header's or the last
    // extension's.
    u8* previous = slot->Header + TEVO_IPV6_OFFSET_NEXT;
    u32 position = 0;
    for (u32 k = 0; k < count && position + 1 < total; k++) {
        previous = aux + position;
        position += RoundUp(2u + aux[position + 1], 8);
    }
    static const u8 kKinds[6] = {0, 60, 43, 51, 50, 44};
    u8* ext = aux + total;
    ext[0] = *previous;
    *previous = kind < 6 ? kKinds[kind] : 254;
    ext[1] = length;
    if (data != NULL) {
        memcpy(ext + 2, data, length);
    } else {
        memset(ext + 2, 0, length);
    }
    const u32 pad = size - raw;
    memset(ext + raw, 0, pad);
    if (pad >= 2) {
        ext[raw] = 1;
        ext[raw + 1] = static_cast<u8>(pad - 2);
    }
    aux[TEVO_AUX_IPV6_EXT_COUNT] = static_cast<u8>(count + 1);
    PutHost16(aux + TEVO_AUX_IPV6_EXT_TOTAL, static_cast<u16>(total + size));
    aux[TEVO_AUX_IPV6_EXT_PRESENT] = 1;
    slot->HeaderLength += size;
    return static_cast<u16>(size);
}

u8 _TevoGetSctpChunkTypeValue(u32 kind) {
    if (kind <= 14) {
        return static_cast<u8>(kind);
    }
    return kind == 15 ? 132 : kind == 16 ? 254 : 255;
}

OXA_STATUS TevoAddSctpChunk(ADAPTER_NODE* node, TxrxParameters* parameters, u8 flags, u32 chunkKind, const u8* data,
                            u16 dataLength) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TEVO_HEADER_SLOT* slot = NULL;
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    for (u32 i = 0; i < used && slot == NULL; i++) {
        if (info->Slots[i].HeaderType == TEVO_HEADER_SCTP) {
            slot = &info->Slots[i];
        }
    }
    if (slot == NULL) {
        return OXA_SUCCESS;
    }
    u32 n;
    if (parameters->GenerateRandomPacketSize == 1) {
        n = data != NULL ? dataLength : _TevoGenerateRandomPacketLength(parameters);
    } else {
        n = parameters->PacketSize > 64 ? parameters->PacketSize - 62 : 2;
    }
    if (n < 2) {
        n = 2;
    }
    const u8 type = _TevoGetSctpChunkTypeValue(chunkKind);
    u32 dataOffset;
    u32 lengthField;
    u32 padded;
    if (chunkKind == 0) {
        dataOffset = 16;
        padded = RoundUp(16 + n, 4);
        lengthField = padded;
    } else if (chunkKind == 8 || chunkKind == 11 || chunkKind == 14) {
        dataOffset = 4;
        n = 0;
        padded = 4;
        lengthField = 4;
    } else {
        dataOffset = 4;
        lengthField = 4 + n;
        padded = RoundUp(lengthField, 4);
    }
    u8* aux = Aux(slot);
    const u32 total = Host16(aux + TEVO_AUX_SCTP_CHUNK_TOTAL);
    // The chunk must fit the chunk area, the u16 totals and the count.
    if (lengthField > 0xFFFFu || total + padded > TEVO_AUX_SCTP_CHUNK_BYTES || total + padded > 0xFFFFu ||
        slot->HeaderLength + padded > 0xFFFFu || aux[TEVO_AUX_SCTP_CHUNK_COUNT] == 255) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    u8* chunk = aux + TEVO_AUX_SCTP_CHUNKS + total;
    memset(chunk, 0, padded);
    chunk[0] = type;
    chunk[1] = flags;
    PutHost16(chunk + 2, static_cast<u16>(lengthField));
    if (n > 0) {
        const u32 pattern = data != NULL ? TEVO_PATTERN_USER_DATA : TEVO_DATA_PATTERN(parameters->PacketFormat);
        _TevoBuildPacketData(node, static_cast<u16>(pattern), chunk + dataOffset, static_cast<u16>(n), data,
                             dataLength);
    }
    aux[TEVO_AUX_SCTP_CHUNK_COUNT]++;
    PutHost16(aux + TEVO_AUX_SCTP_CHUNK_TOTAL, static_cast<u16>(total + padded));
    slot->HeaderLength += padded;
    return OXA_SUCCESS;
}

u32 TevoAddIpV4Address(const char* text) {
    if (text == NULL || text[0] == '\0') {
        return 0;
    }
    std::string copy(text);
    char* state = NULL;
    u32 address = 0;
    u32 parts = 0;
    for (char* token = strtok_r(&copy[0], ".", &state); token != NULL && parts < 4;
         token = strtok_r(NULL, ".", &state)) {
        const unsigned long octet = strtoul(token, NULL, 10);
        if (octet > 255) {
            return 0;
        }
        address = (address << 8) | static_cast<u32>(octet);
        parts++;
    }
    return address;
}

u16 TevoGetHeaderSize(ADAPTER_NODE* node, u32 headerType) {
    _TEVO_PACKET_INFO* info = Info(node);
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    if (used > 0) {
        u32 total = 0;
        for (u32 i = 0; i < used; i++) {
            total += info->Slots[i].HeaderLength;
        }
        return static_cast<u16>(total);
    }
    const u32 first = info != NULL ? info->Slots[0].HeaderLength : 0;
    switch (headerType) {
    case 1:
    case 3:
    case 23:
        return 14;
    case 2:
        return 48;
    case 4:
        return 22;
    case 5:
        return 74;
    case 6:
    case 26:
    case 30:
        return 54;
    case 7:
    case 12:
    case 18:
    case 32:
        return 62;
    case 8:
    case 31:
        return 42;
    case 9:
        return 50;
    case 10:
    case 16:
        return 128;
    case 11:
    case 17:
        return 64;
    case 19:
        return 18;
    case 20:
        return 26;
    case 13:
    case 15:
        return static_cast<u16>(first + 40);
    case 14:
        return static_cast<u16>(first + 54);
    case 42:
    case 45:
        return static_cast<u16>(first + 28);
    case 44:
        return static_cast<u16>(first + 42);
    default:
        return 0;
    }
}

OXA_STATUS _TevoAddCompoundHeader(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac) {
    if (Info(node) == NULL || parameters == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    TevoClearProtocolInfo(node);
    const u32 type = TEVO_PACKET_HEADER_TYPE(parameters->PacketFormat);
    for (const CompoundRow& row : kCompounds) {
        if (row.Id != type) {
            continue;
        }
        for (u32 k = 0; k < 4 && row.Stack[k] != 0; k++) {
            _TEVO_HEADER_SLOT* slot = TevoAddProtocol(node, row.Stack[k]);
            if (slot == NULL) {
                break;
            }
            if (destinationMac != NULL) {
                if (IsLayer2(row.Stack[k])) {
                    memcpy(slot->Header, destinationMac, 6);
                } else if (row.Stack[k] == TEVO_HEADER_CTS_L2 || row.Stack[k] == TEVO_HEADER_SIA) {
                    memcpy(slot->Header + 6, destinationMac, 6);
                }
            }
        }
        if (row.DataChunk == 1) {
            TevoAddSctpChunk(node, parameters, 0, 0, NULL, 0);
        }
        break;
    }
    return OXA_SUCCESS;
}

// ---- Default contents no header type id selects ----

OXA_STATUS _TevoBuildDefaultIcmpV4EchoHeader(ADAPTER_NODE* node, _TEVO_HEADER_SLOT* slot) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || slot == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    slot->HeaderType = TEVO_HEADER_ICMPV4;
    slot->HeaderLength = 8;
    memset(slot->Header, 0, 8);
    slot->Header[0] = 8;
    PutHost16(slot->Header + 6, static_cast<u16>(info->SequenceAccumulator));
    Aux(slot)[TEVO_AUX_CHECKSUM_ENABLE] = 1;
    return OXA_SUCCESS;
}

u16 _TevoBuildDefaultSctpInitChunk(u8* chunk) {
    if (chunk == NULL) {
        return 0;
    }
    memset(chunk, 0, 20);
    chunk[0] = 1;
    PutHost16(chunk + 2, 16);
    PutHost32(chunk + 4, 0x09080705u);
    PutHost32(chunk + 8, 512);
    PutHost16(chunk + 12, 1);
    PutHost16(chunk + 14, 1);
    return 20;
}

u16 _TevoBuildDefaultSctpShutdownCompleteChunk(u8* chunk) {
    if (chunk == NULL) {
        return 0;
    }
    chunk[0] = 14;
    chunk[1] = 1;
    PutHost16(chunk + 2, 0);
    return 4;
}

u16 _TevoBuildDefaultSctpPayloadChunk(ADAPTER_NODE* node, u8* chunk, u16 payloadLength) {
    if (chunk == NULL) {
        return 0;
    }
    const u32 lengthField = static_cast<u32>(payloadLength) + 12;
    chunk[0] = 0;
    chunk[1] = 7;
    PutHost16(chunk + 2, static_cast<u16>(lengthField));
    PutHost16(chunk + 8, 0);
    PutHost16(chunk + 10, 0);
    PutHost32(chunk + 12, 0);
    _TevoBuildPacketData(node, TEVO_PATTERN_RANDOM, chunk + 16, payloadLength, NULL, 0);
    return static_cast<u16>(lengthField + 4);
}

OXA_STATUS _TevoAddSctpPaddingChunk(_TEVO_HEADER_SLOT* slot, u16 headersLength, u8* frame, u16* frameSize) {
    if (slot == NULL || frame == NULL || frameSize == NULL || slot->HeaderType != TEVO_HEADER_SCTP) {
        return OXA_INVALID_PARAMETER;
    }
    if (*frameSize < 64) {
        *frameSize = 64;
    }
    if (*frameSize > headersLength && *frameSize - headersLength > 4) {
        const u32 room = *frameSize - headersLength;
        const u32 length = RoundUp(room, 4);
        u8* chunk = frame + headersLength;
        memset(chunk, 0, length);
        chunk[0] = 132;
        PutBe16(chunk + 2, static_cast<u16>(length));
        u8* aux = Aux(slot);
        slot->HeaderLength += length;
        PutHost16(aux + TEVO_AUX_SCTP_CHUNK_TOTAL, static_cast<u16>(Host16(aux + TEVO_AUX_SCTP_CHUNK_TOTAL) + length));
        *frameSize = static_cast<u16>(*frameSize + (length - room));
        aux[TEVO_AUX_SCTP_CHUNK_COUNT]++;
    }
    return OXA_SUCCESS;
}

u8 _TevoFindIpSecEspHeader(const _TEVO_PACKET_INFO* info, u16 slotCount) {
    if (info == NULL) {
        return 0;
    }
    for (u32 i = 0; i < slotCount && i < TEVO_HEADER_SLOT_COUNT; i++) {
        if (info->Slots[i].HeaderType == TEVO_HEADER_ESP) {
            return 1;
        }
    }
    return 0;
}

OXA_STATUS _TevoBuildAndValidateEth8023LlcHeader(_TEVO_HEADER_SLOT* slot, u8* frame, u16 offset, u8 skipCheck) {
    if (slot == NULL || frame == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (skipCheck != 1 && Host16(slot->Header + 12) > 1497) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(frame + offset, slot->Header, 17);
    return OXA_SUCCESS;
}

OXA_STATUS _TevoBuildAndValidateIcmpV4EchoHeader(ADAPTER_NODE* node, _TEVO_HEADER_SLOT* slot, u8* frame, u16 offset,
                                                 u8 skipCheck) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || slot == NULL || frame == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (skipCheck != 1) {
        const i32 index = static_cast<i32>(slot - info->Slots);
        const u8* h = slot->Header;
        if (SlotType(info, index + 1) != TEVO_HEADER_IPV4 || h[0] != 8 || h[1] != 0 || Host16(h + 2) != 0) {
            return TEVO_STATUS_PACKET_VALIDATION();
        }
    }
    memcpy(frame + offset, slot->Header, 8);
    return OXA_SUCCESS;
}

// ---- Diagnostic test frame, payloads and sizes ----

u16 _TevoBuildPacketData(ADAPTER_NODE* node, u16 pattern, u8* dest, u16 length, const u8* userData,
                         u16 userDataLength) {
    if (dest == NULL) {
        return 0;
    }
    switch (pattern) {
    case TEVO_PATTERN_INCREMENTING:
        for (u32 i = 0; i < length; i++) {
            dest[i] = static_cast<u8>(i);
        }
        break;
    case TEVO_PATTERN_RANDOM: {
        // Only the first 251 entries of the node's table are drawn from.
        static const u8 kZeros[256] = {0};
        const u8* table = node != NULL ? node->RandomTable : kZeros;
        u32 index = static_cast<u32>(rand()) & 0xFFu;
        u32 stride = static_cast<u32>(rand()) & 0xFFu;
        if (stride == 0) {
            stride = 1;
        }
        for (u32 i = 0; i < length; i++) {
            if (i > 0 && i % 250 == 0) {
                stride = static_cast<u32>(rand()) & 0xFFu;
                if (stride == 0) {
                    stride = 1;
                }
            }
            if (index > 250) {
                index %= 251;
            }
            dest[i] = table[index];
            index += stride;
        }
        break;
    }
    case TEVO_PATTERN_USER_DATA:
        if (userData != NULL && userDataLength > 0) {
            for (u32 i = 0; i < length; i += userDataLength) {
                const u32 n = length - i < userDataLength ? length - i : userDataLength;
                memcpy(dest + i, userData, n);
            }
        }
        break;
    case TEVO_PATTERN_ALL_ONES:
        memset(dest, 0xFF, length);
        break;
    case TEVO_PATTERN_AA:
        memset(dest, 0xAA, length);
        break;
    case TEVO_PATTERN_5A:
        memset(dest, 0x5A, length);
        break;
    case TEVO_PATTERN_SEQUENCE_5: {
        static const u8 kBytes[5] = {0x0A, 0x0C, 0x0E, 0x05, 0x03};
        for (u32 i = 0; i < length; i++) {
            dest[i] = kBytes[i % 5];
        }
        break;
    }
    case TEVO_PATTERN_LENGTH:
        for (u32 i = 0; i < length; i++) {
            dest[i] = (i % 2 == 0) ? static_cast<u8>(length) : static_cast<u8>(length >> 8);
        }
        break;
    case TEVO_PATTERN_SEQUENCE_3: {
        static const u8 kBytes[3] = {0x00, 0x08, 0x80};
        for (u32 i = 0; i < length; i++) {
            dest[i] = kBytes[i % 3];
        }
        break;
    }
    case TEVO_PATTERN_55:
        memset(dest, 0x55, length);
        break;
    case TEVO_PATTERN_MAC: {
        static const u8 kZeros[6] = {0};
        const u8* mac = node != NULL ? node->PermanentMacAddress : kZeros;
        for (u32 i = 0; i < length; i++) {
            dest[i] = i < 6 ? 0xFF : mac[i % 6];
        }
        break;
    }
    default:
        memset(dest, 0, length);
        break;
    }
    return length;
}

u16 _TevoGenerateRandomPacketLength(TxrxParameters* parameters) {
    if (parameters == NULL) {
        return 0;
    }
    const u32 minimum = parameters->MinRandomPacketSize;
    const u32 maximum = parameters->MaxRandomPacketSize;
    const u32 range = maximum + 1 - minimum;
    // Single precision, as every end of a run computes it: rand() can round
    // up to 2^31, which makes maximum + 1 and needs the cap.
    const float draw = static_cast<float>(rand()) * static_cast<float>(range) / 2147483648.0f;
    const u16 length = static_cast<u16>(minimum + static_cast<u32>(draw));
    return length > maximum ? static_cast<u16>(maximum) : length;
}

namespace {

// The frame length of types 0, 1, 2 and 47 with header size H.
u16 SimpleFrameLength(TxrxParameters* parameters, u16 headerSize) {
    u32 length;
    if (parameters->GenerateRandomPacketSize == 1) {
        length = _TevoGenerateRandomPacketLength(parameters);
        if (length < headerSize) {
            length = headerSize;
            parameters->MinRandomPacketSize = headerSize;
        }
    } else {
        if (parameters->PacketSize < headerSize) {
            parameters->PacketSize = headerSize;
        }
        length = parameters->PacketSize;
    }
    return static_cast<u16>(length);
}

u16 BuildDiagnosticFrame(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac, u16 length,
                         u16 userDataLength, const u8* userData, u8* frame) {
    _TEVO_PACKET_INFO* info = Info(node);
    PutHost32(frame + TEVO_DIAG_OFFSET_LENGTH, static_cast<u32>(length) - 14);
    memset(frame + TEVO_DIAG_OFFSET_ZERO, 0, 4);
    memcpy(frame + TEVO_DIAG_OFFSET_SIGNATURE, TEVO_DIAG_SIGNATURE, TEVO_DIAG_SIGNATURE_BYTES);
    u32 sequence = 0;
    if (info != NULL) {
        sequence = info->FrameSequenceNumber++;
    }
    PutHost32(frame + TEVO_DIAG_OFFSET_SEQUENCE, sequence);
    memcpy(frame + TEVO_DIAG_OFFSET_DESTINATION, destinationMac != NULL ? destinationMac : kBroadcast, 6);
    memcpy(frame + TEVO_DIAG_OFFSET_SOURCE, node->PermanentMacAddress, 6);
    PutHost16(frame + TEVO_DIAG_OFFSET_ETHERTYPE, TEVO_DIAG_ETHERTYPE);
    _TevoArrangeNormalPacketHeaderInNetworkByteOrder(frame);
    _TevoBuildPacketData(node, static_cast<u16>(TEVO_DATA_PATTERN(parameters->PacketFormat)),
                         frame + TEVO_DIAG_HEADER_BYTES, static_cast<u16>(length - TEVO_DIAG_HEADER_BYTES), userData,
                         userDataLength);
    if (parameters->CalculatePacketDataCrc == 1) {
        PutBe32(frame + TEVO_DIAG_OFFSET_CRC, _TevoCrc32Calculate(frame, length));
    }
    return length;
}

}  // namespace

u16 _TevoBuildPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac, u16 userDataLength,
                     const u8* userData, u8* frame) {
    if (node == NULL || parameters == NULL || frame == NULL) {
        return 0;
    }
    const u32 type = TEVO_PACKET_HEADER_TYPE(parameters->PacketFormat);
    const u16 pattern = static_cast<u16>(TEVO_DATA_PATTERN(parameters->PacketFormat));
    switch (type) {
    case TEVO_HEADER_RAW:
    case TEVO_HEADER_NONE: {
        const u16 length = SimpleFrameLength(parameters, 0);
        memset(frame, 0, length);
        return _TevoBuildPacketData(node, pattern, frame, length, userData, userDataLength);
    }
    case TEVO_HEADER_8023: {
        const u16 length = SimpleFrameLength(parameters, 14);
        memset(frame, 0, length);
        memcpy(frame, destinationMac != NULL ? destinationMac : kBroadcast, 6);
        memcpy(frame + 6, node->PermanentMacAddress, 6);
        PutBe16(frame + 12, static_cast<u16>(length - 14));
        _TevoBuildPacketData(node, pattern, frame + 14, static_cast<u16>(length - 14), userData, userDataLength);
        return length;
    }
    case TEVO_HEADER_DIAGNOSTIC: {
        const u16 length = SimpleFrameLength(parameters, TEVO_DIAG_HEADER_BYTES);
        memset(frame, 0, length);
        return BuildDiagnosticFrame(node, parameters, destinationMac, length, userDataLength, userData, frame);
    }
    case TEVO_HEADER_FCOE_LONG:
    case TEVO_HEADER_FCOE_SHORT:
    case TEVO_HEADER_FCOE_VLAN_LONG:
    case TEVO_HEADER_FCOE_VLAN_SHORT: {
        TevoClearProtocolInfo(node);
        _TEVO_HEADER_SLOT* slot = TevoAddProtocol(node, type);
        if (slot == NULL) {
            return 0;
        }
        if (destinationMac != NULL) {
            memcpy(slot->Header, destinationMac, 6);
        }
        u32 crc = 0;
        const u16 length = _TevoBuildFcoeFrame(node, parameters, &crc, frame);
        node->PacketInfo->FrameSequenceNumber++;
        return length;
    }
    case TEVO_HEADER_AH:
    case TEVO_HEADER_ESP:
        return _TevoBuildIpSecPacket(node, parameters, destinationMac, userDataLength, userData, TEVO_HEADER_TCP,
                                     frame);
    default:
        _TevoAddCompoundHeader(node, parameters, destinationMac);
        return TevoBuildProtocolPacket(node, parameters, userData, userDataLength, frame);
    }
}

u16 TevoBuildPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destinationMac, u16 userDataLength,
                    const u8* userData, u8* frame) {
    if (node == NULL || parameters == NULL || frame == NULL) {
        return 0;
    }
    if (userDataLength > TEVO_FRAME_COPY_BYTES) {
        userDataLength = TEVO_FRAME_COPY_BYTES;
    }
    return _TevoBuildPacket(node, parameters, destinationMac != NULL ? destinationMac : kBroadcast, userDataLength,
                            userData, frame);
}

u16 _TevoBuildSimplePacket(ADAPTER_NODE* node, const u8* destinationMac, u32 headerType, u32 pattern, u32 size,
                           const u8* userData, u16 userDataLength, u8* frame) {
    if (node == NULL || frame == NULL) {
        return 0;
    }
    TxrxParameters* parameters = TevoAllocateTxrxParametersStructure(0);
    if (parameters == NULL) {
        return 0;
    }
    parameters->PacketFormat = 0xFF000000u | (headerType << 16) | pattern;
    parameters->PacketSize = size;
    const u16 length = TevoBuildPacket(node, parameters, destinationMac, userDataLength, userData, frame);
    _OxaFreeMemory(parameters, __FILE__, __LINE__);
    return length;
}

u16 TevoBuildSimplePacket(ADAPTER_NODE* node, const u8* destinationMac, u32 headerType, u32 pattern, u32 size,
                          const u8* userData, u16 userDataLength, u8* frame) {
    if (node == NULL || frame == NULL) {
        return 0;
    }
    return _TevoBuildSimplePacket(node, destinationMac != NULL ? destinationMac : kBroadcast, headerType, pattern, size,
                                  userData, userDataLength, frame);
}

u32 _TevoIdentifyCommandPacket(const u8* frame) {
    if (frame == NULL ||
        memcmp(frame + TEVO_COMMAND_OFFSET_SIGNATURE, TEVO_COMMAND_SIGNATURE, TEVO_COMMAND_SIGNATURE_BYTES) != 0) {
        return 0;
    }
    const u8* c = frame + TEVO_COMMAND_OFFSET_COMMAND;
    return static_cast<u32>(c[0]) | (static_cast<u32>(c[1]) << 8) | (static_cast<u32>(c[2]) << 16) |
           (static_cast<u32>(c[3]) << 24);
}

u16 _TevoReadOneBlastPacket(FILE* file, u8* frame, u32 maximum) {
    if (file == NULL || frame == NULL || maximum == 0) {
        return 0;
    }
    // End-of-file reads count among the characters, so an empty file ends
    // the read instead of rewinding forever.
    const u64 limit = static_cast<u64>(maximum) * 10;
    u32 bytes = 0;
    bool high = true;
    u8 value = 0;
    for (u64 read = 0; read < limit && bytes < maximum; read++) {
        const int c = fgetc(file);
        if (c == EOF) {
            rewind(file);
            continue;
        }
        if (c == ';') {
            break;
        }
        u8 nibble;
        if (c >= '0' && c <= '9') {
            nibble = static_cast<u8>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            nibble = static_cast<u8>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            nibble = static_cast<u8>(c - 'a' + 10);
        } else {
            continue;
        }
        if (high) {
            value = static_cast<u8>(nibble << 4);
            high = false;
        } else {
            frame[bytes++] = static_cast<u8>(value | nibble);
            high = true;
        }
    }
    return static_cast<u16>(bytes);
}

u32 _TevoSetDestinationAddress(const u8 source[6], u8 destination[6]) {
    if (source != NULL && destination != NULL) {
        memcpy(destination, source, 6);
    }
    return 0;
}

void _TevoDebugPrintPacket(const u8* frame, u16 length) {
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "\nPacketLength = %d\n", length);
    if (frame == NULL) {
        return;
    }
    for (u32 line = 0; line < length; line += 16) {
        char text[2 + 16 * 3 + 1];
        u32 used = 0;
        text[used++] = '\n';
        for (u32 i = line; i < length && i < line + 16; i++) {
            used += static_cast<u32>(snprintf(text + used, sizeof(text) - used, "%02X ", frame[i]));
        }
        text[used] = '\0';
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "%s", text);
    }
}
