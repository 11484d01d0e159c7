// Frames built from the header stack: header lengths, length fields, the
// header checks and writing, then payload, checksums, byte order and the
// adapter's packet context.
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevopacket.h"
#include "diagnostics/src/tevopktbytes.h"

#include <cstring>

using namespace tevopkt;

namespace {

_TEVO_PACKET_INFO* Info(ADAPTER_NODE* node) {
    return node != NULL ? node->PacketInfo : NULL;
}

// The offload modes under which the adapter inserts IP options and IPv6
// extensions itself.
bool AdapterAddsOptions(ADAPTER_NODE* node) {
    const u32 mode = node != NULL && node->Handle != NULL ? OxaGetOffloadMode(node->Handle) : 0;
    return (mode & 0x60000000u) != 0;
}

u32 PaddedField(u32 count) {
    return RoundUp(count, 4);
}

}  // namespace

u16 _TevoGetRpcRequestLength(const u8* header) {
    const u32 first = Host32(header + 20);
    const u32 firstPadded = PaddedField(first > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : first);
    const u32 second = Host32(header + 24 + firstPadded);
    const u32 secondPadded = PaddedField(second > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : second);
    return static_cast<u16>(28 + firstPadded + secondPadded);
}

u16 _TevoGetRpcResponseLength(const u8* header) {
    const u32 count = Host32(header + 12);
    return static_cast<u16>(20 + PaddedField(count > TEVO_RPC_MAX_FIELD ? TEVO_RPC_MAX_FIELD : count));
}

namespace {

// 1 when a counted field of the RPC header is above its 400 bytes.
bool RpcFieldsTooLong(u32 type, const u8* header) {
    if (type == TEVO_HEADER_NFS_WRITE) {
        const u32 first = Host32(header + 20);
        if (first > TEVO_RPC_MAX_FIELD) {
            return true;
        }
        return Host32(header + 24 + PaddedField(first)) > TEVO_RPC_MAX_FIELD;
    }
    return Host32(header + 12) > TEVO_RPC_MAX_FIELD;
}

// The standard length of the header in slot i; 0 with a status for a type
// the builder does not lay out.
u32 StandardLength(ADAPTER_NODE* node, const _TEVO_PACKET_INFO* info, u32 i, OXA_STATUS* status) {
    const _TEVO_HEADER_SLOT* slot = &info->Slots[i];
    const u8* h = slot->Header;
    const u32 below = SlotType(info, static_cast<i32>(i) + 1);
    *status = OXA_SUCCESS;
    switch (slot->HeaderType) {
    case 1:
    case 3:
    case 23:
        return 14;
    case 4:
        return 22;
    case 19:
        return 18;
    case 20:
        return 26;
    case 21:
        return 34;
    case TEVO_HEADER_IPV4:
        return 20 + (AdapterAddsOptions(node) ? 0 : OptionBytes(h));
    case TEVO_HEADER_IPV6: {
        const u8* aux = Aux(slot);
        if (aux[TEVO_AUX_IPV6_EXT_PRESENT] == 1 && !AdapterAddsOptions(node)) {
            return 40u + Host16(aux + TEVO_AUX_IPV6_EXT_TOTAL);
        }
        return 40;
    }
    case TEVO_HEADER_AH:
        return below == TEVO_HEADER_IPV4 ? 36 : 40;
    case TEVO_HEADER_ESP:
        return 16;
    case TEVO_HEADER_TCP:
        return 20 + OptionBytes(h);
    case TEVO_HEADER_UDP:
        return 8;
    case TEVO_HEADER_SCTP:
        return TEVO_SCTP_HEADER_BYTES + Host16(Aux(slot) + TEVO_AUX_SCTP_CHUNK_TOTAL);
    case TEVO_HEADER_NFS_WRITE:
    case TEVO_HEADER_NFS_READ: {
        if (RpcFieldsTooLong(slot->HeaderType, h)) {
            *status = TEVO_STATUS_PACKET_VALIDATION();
            return 0;
        }
        // Over TCP a zero record mark leads the RPC header.
        const u32 mark = below == TEVO_HEADER_TCP ? 4 : 0;
        return slot->HeaderType == TEVO_HEADER_NFS_WRITE ? mark + _TevoGetRpcRequestLength(h) + TEVO_NFS_WRITE_BYTES
                                                         : mark + _TevoGetRpcResponseLength(h) + TEVO_NFS_READ_BYTES;
    }
    case TEVO_HEADER_FCOE_LONG:
    case TEVO_HEADER_FCOE_SHORT:
    case TEVO_HEADER_FCOE_VLAN_LONG:
    case TEVO_HEADER_FCOE_VLAN_SHORT:
    case TEVO_HEADER_SIA:
    case TEVO_HEADER_CTS_L2:
    case TEVO_HEADER_CTS_L3:
        return SpecialStandardLength(node, info, i);
    case TEVO_HEADER_8023_LLC:
        *status = OXA_STATUS_NOT_IMPLEMENTED();
        return 0;
    default:
        *status = TEVO_STATUS_HEADER_TYPE_INVALID();
        return 0;
    }
}

bool KnownLength(u32 type) {
    switch (type) {
    case 1:
    case 3:
    case 4:
    case 10:
    case 11:
    case 16:
    case 17:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24:
        return true;
    default:
        return type >= 25 && type <= 37 && type != 29;
    }
}

}  // namespace

OXA_STATUS _TevoUpdateAllHeaderLengths(ADAPTER_NODE* node, u16* total) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || total == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    u32 sum = 0;
    for (u32 i = 0; i < used; i++) {
        OXA_STATUS status;
        const u32 length = StandardLength(node, info, i, &status);
        if (status != OXA_SUCCESS) {
            return status;
        }
        info->Slots[i].HeaderLength = length;
        sum += length;
    }
    *total = static_cast<u16>(sum);
    return OXA_SUCCESS;
}

OXA_STATUS _TevoGetTotalHeaderLength(ADAPTER_NODE* node, u16* total) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || total == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 used = _TevoGetNumberOfProtocolHeadersAdded(info);
    u32 sum = 0;
    for (u32 i = 0; i < used; i++) {
        if (!KnownLength(info->Slots[i].HeaderType)) {
            return TEVO_STATUS_HEADER_TYPE_INVALID();
        }
        sum += info->Slots[i].HeaderLength;
    }
    *total = static_cast<u16>(sum);
    return OXA_SUCCESS;
}

namespace {

// An 802.3 length field of a header of size bytes over R bytes: a frame
// below 64 bytes claims the missing bytes too.
u32 ShortFrameRule(u8* field, u32 value, u32 size, u32 r) {
    u32 grown = r + size;
    if (grown < 64) {
        value += 64 - grown;
        grown = 64;
    }
    PutHost16(field, static_cast<u16>(value));
    return grown;
}

}  // namespace

OXA_STATUS _TevoUpdateLengthFieldValues(ADAPTER_NODE* node, u16 headerCount, u16* length) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || length == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u32 r = *length;
    for (u32 i = 0; i < headerCount && i < TEVO_HEADER_SLOT_COUNT; i++) {
        _TEVO_HEADER_SLOT* slot = &info->Slots[i];
        u8* h = slot->Header;
        const u32 size = slot->HeaderLength;
        const u32 below = SlotType(info, static_cast<i32>(i) + 1);
        switch (slot->HeaderType) {
        case TEVO_HEADER_8023_RAW:
            r = ShortFrameRule(h + 12, r, size, r);
            break;
        case TEVO_HEADER_SNAP:
            r = ShortFrameRule(h + 12, r + 8, size, r);
            break;
        case TEVO_HEADER_VLAN_SNAP:
            r = ShortFrameRule(h + 16, r + 8, size, r);
            break;
        case TEVO_HEADER_ETHII:
            PutHost16(h + TEVO_ETH_OFFSET_TYPE, _TevoGetHigherProtocolValueEthII(info, i));
            r += size;
            break;
        case TEVO_HEADER_VLAN_ETHII:
            PutHost16(h + TEVO_VLAN_OFFSET_INNER_TYPE, _TevoGetHigherProtocolValueEthII(info, i));
            r += size;
            break;
        case TEVO_HEADER_PTP:
            PutHost16(h + TEVO_PTP_OFFSET_LENGTH, static_cast<u16>(r + 30));
            r += size;
            break;
        case TEVO_HEADER_IPV4:
            PutHost16(h, static_cast<u16>((Host16(h) & 0xF0FFu) | (((size / 4) & 0xFu) << 8)));
            PutHost16(h + TEVO_IPV4_OFFSET_TOTAL, static_cast<u16>(r + size));
            r += size;
            break;
        case TEVO_HEADER_IPV6:
            PutHost16(h + TEVO_IPV6_OFFSET_PAYLOAD, static_cast<u16>(r));
            r += size;
            break;
        case TEVO_HEADER_AH:
            h[1] = below == TEVO_HEADER_IPV4 ? 7 : 8;
            r += size;
            break;
        case TEVO_HEADER_ESP:
        case TEVO_HEADER_CTS_L3:
            r += size;
            break;
        case TEVO_HEADER_TCP:
            PutHost16(h + TEVO_TCP_OFFSET_FLAGS,
                      static_cast<u16>((Host16(h + TEVO_TCP_OFFSET_FLAGS) & 0x0FFFu) | (((size / 4) & 0xFu) << 12)));
            r += size;
            break;
        case TEVO_HEADER_UDP:
            PutHost16(h + TEVO_UDP_OFFSET_LENGTH, static_cast<u16>(r + 8));
            r += size;
            break;
        case TEVO_HEADER_SCTP:
            r = size;
            break;
        case TEVO_HEADER_NFS_WRITE:
            PutHost32(h + _TevoGetRpcRequestLength(h) + 20, r);
            r += size;
            break;
        case TEVO_HEADER_NFS_READ:
            PutHost32(h + _TevoGetRpcResponseLength(h) + 8, r);
            r += size;
            break;
        case TEVO_HEADER_FCOE_LONG:
        case TEVO_HEADER_FCOE_SHORT:
        case TEVO_HEADER_FCOE_VLAN_LONG:
        case TEVO_HEADER_FCOE_VLAN_SHORT:
        case TEVO_HEADER_SIA:
        case TEVO_HEADER_CTS_L2:
            break;
        default:
            return OXA_STATUS_NOT_IMPLEMENTED();
        }
    }
    *length = static_cast<u16>(r);
    return OXA_SUCCESS;
}

namespace {

bool VlanIdValid(const u8* h) {
    const u32 id = Host16(h + TEVO_VLAN_OFFSET_TCI) & 0x0FFFu;
    return id >= 1 && id <= 4094;
}

bool IsIpOrIpsec(u32 type, bool ctsL3) {
    return type == TEVO_HEADER_IPV4 || type == TEVO_HEADER_IPV6 || type == TEVO_HEADER_AH || type == TEVO_HEADER_ESP ||
           (ctsL3 && type == TEVO_HEADER_CTS_L3);
}

// The options rule of IPv4 and TCP: the length nibble counts the padded
// option string.
bool OptionsValid(const u8* h, u32 nibble, u32 headerLength) {
    const u32 options = OptionBytes(h);
    if (headerLength <= 20) {
        return true;
    }
    return nibble > 5 && nibble == (20 + options) / 4;
}

// Checks the header of slot i; OXA_SUCCESS when it may be written.
OXA_STATUS CheckHeader(_TEVO_PACKET_INFO* info, u32 i, u32 count) {
    const _TEVO_HEADER_SLOT* slot = &info->Slots[i];
    const u8* h = slot->Header;
    const u32 above = SlotType(info, static_cast<i32>(i) - 1);
    const u32 below = SlotType(info, static_cast<i32>(i) + 1);
    const OXA_STATUS invalid = TEVO_STATUS_PACKET_VALIDATION();
    switch (slot->HeaderType) {
    case TEVO_HEADER_ETHII: {
        const u16 type = Host16(h + TEVO_ETH_OFFSET_TYPE);
        const bool ok = type == 0x0800 || type == 0x86DD || type == 0x88F7 || (type == 0x8888 && count == 1);
        return ok ? OXA_SUCCESS : invalid;
    }
    case TEVO_HEADER_SNAP:
        return count > 1 && above != TEVO_HEADER_IPV4 && above != TEVO_HEADER_IPV6 ? invalid : OXA_SUCCESS;
    case TEVO_HEADER_VLAN_SNAP:
        if (count > 1 && above != TEVO_HEADER_IPV4 && above != TEVO_HEADER_IPV6) {
            return invalid;
        }
        return VlanIdValid(h) && Host16(h + 16) <= 1500 ? OXA_SUCCESS : OXA_INVALID_PARAMETER;
    case TEVO_HEADER_VLAN_ETHII: {
        const u16 type = Host16(h + TEVO_VLAN_OFFSET_INNER_TYPE);
        const bool ok = type == 0x0800 || type == 0x86DD || (type == 0x8888 && count == 1);
        return ok && VlanIdValid(h) ? OXA_SUCCESS : invalid;
    }
    case TEVO_HEADER_PTP:
        return count > 1 ? OXA_SUCCESS : invalid;
    case TEVO_HEADER_8023_RAW:
        return Host16(h + 12) <= 1500 ? OXA_SUCCESS : OXA_INVALID_PARAMETER;
    case TEVO_HEADER_IPV4: {
        const u8 protocol = h[TEVO_IPV4_OFFSET_PROTOCOL];
        static const u8 kProtocols[] = {6, 17, 4, 41, 253, 51, 50, 132, 1};
        bool known = false;
        for (u8 p : kProtocols) {
            known = known || p == protocol;
        }
        if (Host16(h + TEVO_IPV4_OFFSET_TOTAL) < 20 || !known || protocol != _TevoGetHigherProtocolValueIpV4(info, i) ||
            Host16(h + TEVO_IPV4_OFFSET_CHECKSUM) != 0) {
            return invalid;
        }
        if (slot->HeaderLength == 20) {
            return Host16(h) == 0x4500 ? OXA_SUCCESS : invalid;
        }
        return OptionsValid(h, (Host16(h) >> 8) & 0xFu, slot->HeaderLength) ? OXA_SUCCESS : invalid;
    }
    case TEVO_HEADER_IPV6: {
        static const u8 kNext[] = {4, 41, 51, 50, 1, 6, 17, 132, 254, 59, 0, 43, 44, 60};
        bool known = false;
        for (u8 n : kNext) {
            known = known || n == h[TEVO_IPV6_OFFSET_NEXT];
        }
        return (Host32(h) >> 28) == 6 && known ? OXA_SUCCESS : invalid;
    }
    case TEVO_HEADER_AH:
    case TEVO_HEADER_ESP:
        if (below != TEVO_HEADER_IPV4 && below != TEVO_HEADER_IPV6) {
            return OXA_INVALID_PARAMETER;
        }
        if (slot->HeaderType == TEVO_HEADER_AH && below == TEVO_HEADER_IPV6 &&
            (slot->HeaderLength != 40 || Host32(h + 36) != 0)) {
            return invalid;
        }
        return OXA_SUCCESS;
    case TEVO_HEADER_TCP: {
        const u16 word = Host16(h + TEVO_TCP_OFFSET_FLAGS);
        if (count > 1 && !IsIpOrIpsec(below, true)) {
            return invalid;
        }
        if ((word & 0x0F00u) != 0 || (word & 0x0003u) == 0x0003u || Host16(h + TEVO_TCP_OFFSET_CHECKSUM) != 0) {
            return invalid;
        }
        return OptionsValid(h, word >> 12, slot->HeaderLength) ? OXA_SUCCESS : invalid;
    }
    case TEVO_HEADER_UDP:
        if (Host16(h + TEVO_UDP_OFFSET_CHECKSUM) != 0 || (count > 1 && !IsIpOrIpsec(below, true))) {
            return invalid;
        }
        return OXA_SUCCESS;
    case TEVO_HEADER_SCTP:
        return count > 1 && !IsIpOrIpsec(below, false) ? invalid : OXA_SUCCESS;
    case TEVO_HEADER_NFS_WRITE:
    case TEVO_HEADER_NFS_READ:
        return OXA_SUCCESS;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 18:
        return TEVO_STATUS_HEADER_TYPE_INVALID();
    default:
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
}

// Writes the headers outermost first, each checked before it is copied.
// Returns the header bytes written; *status says why the writing stopped.
u16 WriteHeaders(ADAPTER_NODE* node, u8* frame, u16* frameLength, u32 payloadLength, OXA_STATUS* status) {
    _TEVO_PACKET_INFO* info = Info(node);
    *status = OXA_SUCCESS;
    const u32 count = _TevoGetNumberOfProtocolHeadersAdded(info);
    u32 offset = 0;
    for (i32 i = static_cast<i32>(count) - 1; i >= 0; i--) {
        _TEVO_HEADER_SLOT* slot = &info->Slots[i];
        const u8* h = slot->Header;
        const u32 length = slot->HeaderLength;
        u8* out = frame + offset;
        const u32 type = slot->HeaderType;
        if (type == TEVO_HEADER_SIA || type == TEVO_HEADER_CTS_L2 || type == TEVO_HEADER_CTS_L3) {
            *status = WriteCtsSiaHeader(info, static_cast<u32>(i), out);
            if (*status != OXA_SUCCESS) {
                break;
            }
            offset += length;
            continue;
        }
        *status = CheckHeader(info, static_cast<u32>(i), count);
        if (*status != OXA_SUCCESS) {
            if (slot->HeaderType == TEVO_HEADER_SCTP) {
                OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "Sctp packet header build error\n");
            }
            break;
        }
        switch (slot->HeaderType) {
        case TEVO_HEADER_IPV4:
        case TEVO_HEADER_TCP: {
            // Options are copied up to their terminator; the padding stays
            // zero.
            const u32 options = length > 20 ? OptionStringLength(h) : 0;
            memcpy(out, h, 20 + (options < length - 20 ? options : length - 20));
            if (slot->HeaderType == TEVO_HEADER_TCP && Aux(slot)[TEVO_AUX_TCP_UPDATE_SEQUENCE] == 1) {
                info->SequenceAccumulator = Host32(h + TEVO_TCP_OFFSET_SEQUENCE) + payloadLength;
            }
            break;
        }
        case TEVO_HEADER_IPV6:
            memcpy(out, h, 40);
            if (length > 40) {
                memcpy(out + 40, Aux(slot) + TEVO_AUX_IPV6_EXTENSIONS, length - 40);
            }
            break;
        case TEVO_HEADER_SCTP: {
            u8* aux = Aux(slot);
            const u32 chunks = Host16(aux + TEVO_AUX_SCTP_CHUNK_TOTAL);
            memcpy(out, h, TEVO_SCTP_HEADER_BYTES);
            memcpy(out + TEVO_SCTP_HEADER_BYTES, aux + TEVO_AUX_SCTP_CHUNKS, chunks);
            *frameLength = static_cast<u16>(offset + TEVO_SCTP_HEADER_BYTES + chunks);
            memset(aux + TEVO_AUX_SCTP_CHUNKS, 0, chunks);
            PutHost16(aux + TEVO_AUX_SCTP_CHUNK_TOTAL, 0);
            break;
        }
        case TEVO_HEADER_NFS_WRITE:
        case TEVO_HEADER_NFS_READ: {
            const u32 mark = SlotType(info, i + 1) == TEVO_HEADER_TCP ? 4 : 0;
            memset(out, 0, mark);
            memcpy(out + mark, h, length - mark);
            break;
        }
        default:
            memcpy(out, h, length);
            break;
        }
        offset += length;
    }
    return static_cast<u16>(offset);
}

}  // namespace

u16 _TevoBuildPacketHeaders(ADAPTER_NODE* node, u8* frame, u16* frameLength) {
    if (Info(node) == NULL || frame == NULL || frameLength == NULL) {
        return 0;
    }
    OXA_STATUS status;
    u16 total = 0;
    _TevoGetTotalHeaderLength(node, &total);
    const u32 payload = *frameLength > total ? *frameLength - total : 0;
    return WriteHeaders(node, frame, frameLength, payload, &status);
}

u16 TevoBuildProtocolPacket(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* userData, u16 userDataLength,
                            u8* frame) {
    _TEVO_PACKET_INFO* info = Info(node);
    if (info == NULL || parameters == NULL || frame == NULL) {
        return 0;
    }
    const u32 count = _TevoGetNumberOfProtocolHeadersAdded(info);
    // FCoE frames have their own builder.
    if (count > 0 && IsFcoe(info->Slots[0].HeaderType)) {
        u32 crc = 0;
        return _TevoBuildFcoeFrame(node, parameters, &crc, frame);
    }
    const u32 type = TEVO_PACKET_HEADER_TYPE(parameters->PacketFormat);
    const u32 h0 = TevoGetHeaderSize(node, type);
    const u32 first = info->Slots[0].HeaderType;
    const bool fixed = _TevoIsSctpHeaderPresent(info) == 1 || first == 12 || first == 43 || first == 46;
    u32 length;
    if (parameters->GenerateRandomPacketSize == 1) {
        if (fixed) {
            length = h0;
        } else {
            length = _TevoGenerateRandomPacketLength(parameters);
            if (length < h0) {
                length += h0;
                parameters->MinRandomPacketSize = h0;
            }
        }
    } else {
        length = parameters->PacketSize < h0 ? h0 : parameters->PacketSize;
    }
    if (count == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, "No headers added, packet cannot be built");
        return 0;
    }
    u16 frameLength = 0;
    u16 total = 0;
    OXA_STATUS status = _TevoUpdateAllHeaderLengths(node, &total);
    if (status == OXA_SUCCESS) {
        // Frames that get a trailer later leave room for it.
        if (length + 21 > parameters->MaxRandomPacketSize && (type == 14 || type == 44 || type == 27 || type == 28) &&
            length >= 21) {
            length -= 21;
        }
        const u32 payload = fixed || length <= total ? 0 : length - total;
        memset(frame, 0, length > total + payload ? length : total + payload);
        u16 running = static_cast<u16>(payload);
        status = _TevoUpdateLengthFieldValues(node, static_cast<u16>(count), &running);
        if (status == OXA_SUCCESS) {
            frameLength = static_cast<u16>(total + payload);
            const u16 written = WriteHeaders(node, frame, &frameLength, payload, &status);
            if (written != total && !fixed) {
                OxaMaskedDebugPrint(OXA_DEBUG_FAILURES,
                                    "Validation Error: CurrentLengthOfPacket = %d, CurrentTotalHeaderLength = %d\n",
                                    written, total);
                if (status == OXA_SUCCESS) {
                    status = TEVO_STATUS_PACKET_VALIDATION();
                }
            }
            if (status == OXA_SUCCESS) {
                _TevoBuildPacketData(node, static_cast<u16>(TEVO_DATA_PATTERN(parameters->PacketFormat)),
                                     frame + written, static_cast<u16>(payload), userData, userDataLength);
                _TevoUpdateChecksumFieldValues(node, static_cast<u16>(count), frame, &frameLength);
                _TevoReorderPacketInNetworkByteOrder(node, static_cast<u16>(count), frame);
            }
        }
    }
    if (status != OXA_SUCCESS) {
        frameLength = 0;
    }
    // The adapter learns the layout of every attempt, and every attempt
    // with headers takes a sequence number.
    OXA_PACKET_CONTEXT context;
    _TevoUpdatePacketContextInfo(node, &context, frameLength, static_cast<u16>(count));
    info->FrameSequenceNumber++;
    return frameLength;
}
