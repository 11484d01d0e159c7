// Byte access shared by the packet builder's sources: host-order fields of
// headers in slots, big-endian fields of frames, in-place swaps, and the
// slot's auxiliary area.
#pragma once

#include "diagnostics/src/tevopacket.h"

#include <cstring>

namespace tevopkt {

inline u16 Host16(const u8* p) {
    u16 v;
    memcpy(&v, p, 2);
    return v;
}
inline u32 Host32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
inline void PutHost16(u8* p, u16 v) {
    memcpy(p, &v, 2);
}
inline void PutHost32(u8* p, u32 v) {
    memcpy(p, &v, 4);
}
inline u16 Be16(const u8* p) {
    return static_cast<u16>((p[0] << 8) | p[1]);
}
inline u32 Be32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}
inline void PutBe16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void PutBe32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
inline void Reverse(u8* p, u32 n) {
    for (u32 i = 0; i < n / 2; i++) {
        const u8 t = p[i];
        p[i] = p[n - 1 - i];
        p[n - 1 - i] = t;
    }
}
inline void Swap16(u8* p) {
    Reverse(p, 2);
}
inline void Swap32(u8* p) {
    Reverse(p, 4);
}
inline void Swap64(u8* p) {
    Reverse(p, 8);
}
inline u32 RoundUp(u32 value, u32 unit) {
    return (value + unit - 1) / unit * unit;
}

inline u8* Aux(_TEVO_HEADER_SLOT* slot) {
    return slot->Auxiliary;
}
inline const u8* Aux(const _TEVO_HEADER_SLOT* slot) {
    return slot->Auxiliary;
}

// The slot's header type, 0 beyond the block.
inline u32 SlotType(const _TEVO_PACKET_INFO* info, i32 index) {
    if (info == NULL || index < 0 || index >= TEVO_HEADER_SLOT_COUNT) {
        return 0;
    }
    return info->Slots[index].HeaderType;
}

inline bool IsLayer2(u32 type) {
    return type == TEVO_HEADER_8023 || type == TEVO_HEADER_ETHII || type == TEVO_HEADER_SNAP ||
           type == TEVO_HEADER_VLAN_ETHII || type == TEVO_HEADER_VLAN_SNAP || type == TEVO_HEADER_8023_RAW;
}
inline bool IsFcoe(u32 type) {
    return type == TEVO_HEADER_FCOE_LONG || type == TEVO_HEADER_FCOE_SHORT || type == TEVO_HEADER_FCOE_VLAN_LONG ||
           type == TEVO_HEADER_FCOE_VLAN_SHORT;
}

// Bytes of a zero-terminated option string at the header's byte 20, its
// terminator counted and padded to 4; 0 without options.
inline u32 OptionBytes(const u8* header) {
    const u8* options = header + 20;
    const u32 room = TEVO_HEADER_BYTES - 20;
    u32 n = 0;
    while (n < room && options[n] != 0) {
        n++;
    }
    return n == 0 ? 0 : RoundUp(n + 1, 4);
}
inline u32 OptionStringLength(const u8* header) {
    const u8* options = header + 20;
    u32 n = 0;
    while (n < TEVO_HEADER_BYTES - 20 && options[n] != 0) {
        n++;
    }
    return n;
}

// The special headers' parts of the builder: defaults of FCoE, SIA and
// CTS headers (their length), their standard lengths, and the checked
// writing of SIA and CTS headers into the frame.
u32 SpecialDefaults(ADAPTER_NODE* node, _TEVO_PACKET_INFO* info, u32 index, u32 type);
u32 SpecialStandardLength(ADAPTER_NODE* node, const _TEVO_PACKET_INFO* info, u32 index);
OXA_STATUS WriteCtsSiaHeader(_TEVO_PACKET_INFO* info, u32 index, u8* out);

}  // namespace tevopkt
