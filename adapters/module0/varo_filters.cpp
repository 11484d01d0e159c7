// Module 0's receive filters: the receive-address entries and their pools,
// the queue-pool mode, the promiscuous and bad-packet switches, VLAN
// filtering, the EtherType filter, RSS (redirection table and hash key)
// and the tuple filters that steer flows by protocol and port.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_osdep.h"

#include <cstring>

#define OXA_VARO_RCTL_STORE_BAD 0x4u
#define OXA_VARO_RCTL_UNICAST_PROMISCUOUS 0x8u
#define OXA_VARO_RCTL_MULTICAST_PROMISCUOUS 0x10u
#define OXA_VARO_RCTL_BROADCAST_ACCEPT 0x8000u
#define OXA_VARO_RCTL_VLAN_FILTER 0x40000u
#define OXA_VARO_RCTL_CFI_ENABLE 0x80000u
#define OXA_VARO_CTRL_VLAN_MODE 0x40000000u
#define OXA_VARO_RXCSUM_RSS 0x2000u

// The register pair of a receive-address entry.
u32 _OxaVaroRarLow(u32 index) {
    return index < 16 ? LUMO_RAL(0) + 8 * index : LUMO_RA_UPPER + 8 * (index - 16);
}

u32 _OxaVaroGetFilterCount(OXA_ADAPTER_HANDLE adapter, u32 kind) {
    if (kind == 0) {
        return 8;
    }
    if (kind == OXA_FILTER_KIND_TUPLE) {
        return OXA_VARO_TYPE(adapter) >= 64 ? 8u : 0u;
    }
    return 0;
}

// ---- Receive-address entries ----

OXA_STATUS _OxaVaroSetRarEntry(OXA_ADAPTER_HANDLE adapter, const u8* address, u32 index) {
    u8 copy[6];
    memcpy(copy, address, sizeof(copy));
    lumo_rar_set(OXA_VARO_HW(adapter), copy, index);
    return OXA_SUCCESS;
}

u32 _OxaVaroGetNumberOfRarEntries(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_HW(adapter)->mac.rar_entry_count;
}

OXA_STATUS _OxaVaroGetRarEntry(OXA_ADAPTER_HANDLE adapter, u32 index, u8* address, u64* pool, u8* valid) {
    // 1 in every case: the callers take the outputs.
    if (index >= OxaGetNumberOfRarEntries(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 low = _OxaVaroRead(adapter, _OxaVaroRarLow(index));
    const u32 high = _OxaVaroRead(adapter, _OxaVaroRarLow(index) + 4);
    if (address != NULL) {
        address[0] = static_cast<u8>(low);
        address[1] = static_cast<u8>(low >> 8);
        address[2] = static_cast<u8>(low >> 16);
        address[3] = static_cast<u8>(low >> 24);
        address[4] = static_cast<u8>(high);
        address[5] = static_cast<u8>(high >> 8);
    }
    if (pool != NULL) {
        const u32 bits = (high >> 18) & 0xFFu;
        if (OXA_VARO_TYPE(adapter) > 61) {
            // One bit per pool: the pool is the highest one set.
            u32 number = 0;
            for (u32 i = 0; i < 8; i++) {
                if (bits & (1u << i)) {
                    number = i;
                }
            }
            *pool = number;
        } else {
            *pool = bits;
        }
    }
    if (valid != NULL) {
        *valid = (high & OXA_VARO_RAH_VALID) != 0 ? 1 : 0;
    }
    return OXA_INVALID_PARAMETER;
}

OXA_STATUS _OxaVaroSetMacAddress(OXA_ADAPTER_HANDLE adapter, u32 index, const u8* address) {
    const u32 type = OXA_VARO_TYPE(adapter);
    const u32 bound = (type == OXA_VARO_MAC_ZQP || type >= 64) ? 24u : 8u;
    if (index >= bound || address == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    u8 copy[6];
    memcpy(copy, address, sizeof(copy));
    lumo_rar_set(OXA_VARO_HW(adapter), copy, index);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroGetNoOfPoolqPoolsSupported(OXA_ADAPTER_HANDLE adapter, u32* pools, u32* queuesPerPool, u8* flag) {
    static const struct {
        u32 type;
        u32 pools;
        u32 queues;
        u8 flag;
    } rows[] = {
        {OXA_VARO_MAC_VRB3, 2, 2, 0}, {OXA_VARO_MAC_ZQN, 4, 1, 1}, {OXA_VARO_MAC_ZQP, 8, 2, 0},
        {OXA_VARO_MAC_ZQU, 8, 1, 1},  {OXA_VARO_MAC_ZQX, 8, 1, 1},
    };
    u32 p = 1;
    u32 q = 1;
    u8 f = 1;
    for (const auto& row : rows) {
        if (row.type == OXA_VARO_TYPE(adapter)) {
            p = row.pools;
            q = row.queues;
            f = row.flag;
        }
    }
    if (pools != NULL) {
        *pools = p;
    }
    if (queuesPerPool != NULL) {
        *queuesPerPool = q;
    }
    if (flag != NULL) {
        *flag = f;
    }
    return OXA_SUCCESS;
}

BOOLEAN _OxaVaroCheckMacAdrForQueue(OXA_ADAPTER_HANDLE adapter, const u8* address, u32 queue) {
    if (address == NULL) {
        return FALSE;
    }
    u32 perPool = 1;
    OxaGetNoOfPoolqPoolsSupported(adapter, NULL, &perPool, NULL);
    if (perPool == 0) {
        perPool = 1;
    }
    const u32 count = OxaGetNumberOfRarEntries(adapter);
    for (u32 i = 0; i < count; i++) {
        u8 entry[6] = {0};
        u64 pool = 0;
        u8 valid = 0;
        OxaGetRarEntry(adapter, i, entry, &pool, &valid);
        if (valid && (pool == queue || pool == queue % perPool) && memcmp(entry, address, 6) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

OXA_STATUS _OxaVaroSetHwMacAddressPacketClassification(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    const u32 type = OXA_VARO_TYPE(adapter);
    u32 mrqc = _OxaVaroRead(adapter, LUMO_MRQC);
    if (enable != 1) {
        mrqc &= type == OXA_VARO_MAC_VRB3 ? ~0x3u : ~0x7u;
        _OxaVaroWrite(adapter, LUMO_MRQC, mrqc);
        return OXA_SUCCESS;
    }
    if (type == OXA_VARO_MAC_VRB3) {
        _OxaVaroWrite(adapter, LUMO_MRQC, (mrqc & ~0x3u) | 0x2u);
    } else {
        _OxaVaroWrite(adapter, LUMO_VT_CTL, 0);
        _OxaVaroWrite(adapter, LUMO_MRQC, (mrqc & ~0x7u) | 0x3u);
    }
    u32 pools = 1;
    OxaGetNoOfPoolqPoolsSupported(adapter, &pools, NULL, NULL);
    if (pools == 0) {
        pools = 1;
    }
    const u32 count = OxaGetNumberOfRarEntries(adapter);
    for (u32 i = 0; i < count; i++) {
        const u32 at = _OxaVaroRarLow(i) + 4;
        u32 high = _OxaVaroRead(adapter, at);
        const u32 pool = i % pools;
        if (type == OXA_VARO_MAC_ZQN || type == OXA_VARO_MAC_VRB3) {
            high = (high & ~0x03FC0000u) | OXA_VARO_RAH_VALID | (pool << 18);
        } else if (type > 60) {
            high |= OXA_VARO_RAH_VALID | (1u << (18 + pool));
        }
        _OxaVaroWrite(adapter, at, high);
    }
    return OXA_SUCCESS;
}

// ---- Receive switches ----

OXA_STATUS _OxaVaroSetPromiscuousMode(OXA_ADAPTER_HANDLE adapter, u32 mode) {
    u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL);
    rctl &= ~(OXA_VARO_RCTL_UNICAST_PROMISCUOUS | OXA_VARO_RCTL_MULTICAST_PROMISCUOUS | OXA_VARO_RCTL_BROADCAST_ACCEPT);
    if (mode & 0x4u) {
        rctl |= OXA_VARO_RCTL_BROADCAST_ACCEPT;
    }
    if (mode & 0x2u) {
        rctl |= OXA_VARO_RCTL_MULTICAST_PROMISCUOUS;
    }
    if (mode & 0x1u) {
        rctl |= OXA_VARO_RCTL_UNICAST_PROMISCUOUS;
    }
    _OxaVaroWrite(adapter, LUMO_RCTL, rctl);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetStoreBadPacket(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    u32 rctl = _OxaVaroRead(adapter, LUMO_RCTL);
    rctl = enable == 1 ? (rctl | OXA_VARO_RCTL_STORE_BAD) : (rctl & ~OXA_VARO_RCTL_STORE_BAD);
    _OxaVaroWrite(adapter, LUMO_RCTL, rctl);
    return OXA_SUCCESS;
}

// ---- VLAN filtering ----

BOOLEAN _OxaVaroIsVlanIdEnabled(OXA_ADAPTER_HANDLE adapter, u32 id) {
    if (OXA_VARO_IS_INTEGRATED_LAN(OXA_VARO_TYPE(adapter))) {
        return TRUE;
    }
    // Through the shared code, which knows the oldest controller's layout.
    const u32 entry = lumo_read_reg_array(OXA_VARO_HW(adapter), LUMO_VFTA, (id >> 5) & 0x7Fu);
    return (entry & (1u << (id & 31))) != 0 ? TRUE : FALSE;
}

OXA_STATUS _OxaVaroSetupVlanFiltering(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    const BOOLEAN integrated = OXA_VARO_IS_INTEGRATED_LAN(OXA_VARO_TYPE(adapter));
    lumo_hw* hw = OXA_VARO_HW(adapter);
    u32 ctrl = _OxaVaroRead(adapter, LUMO_CTRL);
    ctrl = enable == 1 ? (ctrl | OXA_VARO_CTRL_VLAN_MODE) : (ctrl & ~OXA_VARO_CTRL_VLAN_MODE);
    u32 rctl = 0;
    if (!integrated) {
        rctl = _OxaVaroRead(adapter, LUMO_RCTL);
        rctl = enable == 1 ? ((rctl | OXA_VARO_RCTL_VLAN_FILTER) & ~OXA_VARO_RCTL_CFI_ENABLE)
                           : (rctl & ~OXA_VARO_RCTL_VLAN_FILTER);
    }
    _OxaVaroWrite(adapter, LUMO_CTRL, ctrl);
    if (integrated) {
        return OXA_SUCCESS;
    }
    _OxaVaroWrite(adapter, LUMO_RCTL, rctl);
    if (enable == 1) {
        // Every id passes except 32-63 and the even ids from 4064 up.
        for (u32 n = 0; n < 128; n++) {
            lumo_write_reg_array(hw, LUMO_VFTA, n, 0xFFFFFFFFu);
        }
        lumo_write_reg_array(hw, LUMO_VFTA, 1, 0);
        lumo_write_reg_array(hw, LUMO_VFTA, 127, 0xAAAAAAAAu);
    } else {
        lumo_clear_vfta(hw);
    }
    return OXA_SUCCESS;
}

// ---- EtherType filter ----

OXA_STATUS _OxaVaroEnableEth2FilterRx(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 filter, u32 etherType, u32 enable) {
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQP) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    u32 queues = OxaGetRxQueueCount(adapter);
    if (queues == 0) {
        queues = 1;
    }
    u32 filters = OxaGetFilterCount(adapter, 0);
    if (filters == 0) {
        filters = 1;
    }
    u32 value = 0;
    if (enable != 1) {
        _OxaVaroWrite(adapter, LUMO_CM_ETHERTYPE, 0);
        _OxaVaroWrite(adapter, LUMO_CM_CONTROL, 0);
    } else if (etherType == 0x8886) {
        _OxaVaroWrite(adapter, LUMO_CM_ETHERTYPE, 0x88860001u);
        _OxaVaroWrite(adapter, LUMO_CM_CONTROL, 3);
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Queue %d and filter %d for BCN\n", queue, filter);
        value = 0xB4000000u | (queue % queues) << 16 | 0x8886u;
    } else {
        value = 0xA4000000u | (queue % queues) << 16 | (etherType & 0xFFFFu);
    }
    _OxaVaroWrite(adapter, LUMO_ETQF0 + 4 * (filter % filters), value);
    return OXA_SUCCESS;
}

// ---- RSS ----

OXA_STATUS _OxaVaroGetRssHwSpecs(OXA_ADAPTER_HANDLE adapter, u32* queues, u32* size) {
    if (queues != NULL) {
        *queues = 0;
    }
    if ((adapter->RssParams.Enabled & 0xFFu) == 0) {
        if (queues != NULL) {
            *queues = 8;
        }
        if (size != NULL) {
            *size = 128;
        }
    }
    return OXA_SUCCESS;
}

u32 _OxaVaroGetQueueFromRDTable(OXA_ADAPTER_HANDLE adapter, u32 entry) {
    const u32 value = _OxaVaroRead(adapter, LUMO_RETA + (entry & 0x7Cu));
    return (value >> (8 * (entry & 3))) & 0xFu;
}

OXA_STATUS _OxaVaroSetupRssRedirectionTable(OXA_ADAPTER_HANDLE adapter) {
    u32 queues = 0;
    u32 size = 0;
    _OxaGetRssHwSpecs(adapter, &queues, &size);
    for (u32 k = 0; k < 32; k++) {
        u32 value = 0;
        for (u32 j = 0; j < 4; j++) {
            // No RSS queues: every entry names queue 0 (n mod 0 has no value).
            const u32 queue = queues == 0 ? 0 : ((4 * k + j) % queues) & 0xFu;
            value |= queue << (8 * j);
        }
        _OxaVaroWrite(adapter, LUMO_RETA + 4 * k, value);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupRss(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (enable == 1) {
        _OxaVaroSetupRssRedirectionTable(adapter);
        OxaDelayMilliseconds(100);
        _OxaVaroWrite(adapter, LUMO_MRQC, _OxaVaroRead(adapter, LUMO_MRQC) | 0x00330002u);
        for (u32 i = 0; i < OXA_RSS_KEY_BYTES / 4; i++) {
            u32 value = 0;
            for (u32 j = 0; j < 4; j++) {
                value |= static_cast<u32>(OxaRssRandomKey[4 * i + j]) << (8 * j);
            }
            _OxaVaroWrite(adapter, LUMO_RSSRK + 4 * i, value);
        }
        _OxaVaroWrite(adapter, LUMO_RXCSUM, _OxaVaroRead(adapter, LUMO_RXCSUM) | OXA_VARO_RXCSUM_RSS);
    } else {
        _OxaVaroWrite(adapter, LUMO_MRQC, 0);
        _OxaVaroWrite(adapter, LUMO_RXCSUM, _OxaVaroRead(adapter, LUMO_RXCSUM) & ~OXA_VARO_RXCSUM_RSS);
    }
    return OXA_SUCCESS;
}

// ---- Tuple filters ----

// Offsets in a tuple filter entry.
#define OXA_TUPLE_DESTINATION_PORT 10u
#define OXA_TUPLE_PROTOCOL 12u
#define OXA_TUPLE_QUEUE 13u
#define OXA_TUPLE_MASK_FLAGS 14u
#define OXA_TUPLE_PRIORITY 15u
#define OXA_TUPLE_FILTER_FLAG 16u
#define OXA_TUPLE_ACTION 17u

OXA_STATUS _OxaVaroDisableTupleFilter(OXA_ADAPTER_HANDLE adapter, u32 index) {
    _OxaVaroWrite(adapter, LUMO_TTQF + 4 * index, 0);
    _OxaVaroWrite(adapter, LUMO_IMIR + 4 * index, _OxaVaroRead(adapter, LUMO_IMIR + 4 * index) & 0x0FFE0000u);
    _OxaVaroWrite(adapter, LUMO_IMIREXT + 4 * index, _OxaVaroRead(adapter, LUMO_IMIREXT + 4 * index) & ~0x7FFFFu);
    return OXA_SUCCESS;
}

static void _OxaVaroProgramTupleFilter(OXA_ADAPTER_HANDLE adapter, u32 index, const u8* entry) {
    static const u32 kProtocols[] = {6, 17, 132};
    u32 tuple = _OxaVaroRead(adapter, LUMO_TTQF + 4 * index) & ~0x10000000u;
    const u8 protocol = entry[OXA_TUPLE_PROTOCOL];
    if (protocol < 3) {
        tuple |= kProtocols[protocol];
    }
    if (entry[OXA_TUPLE_MASK_FLAGS] & 0x10u) {
        tuple |= 0x10000000u;
    }
    if (entry[OXA_TUPLE_FILTER_FLAG] == 1) {
        tuple |= 0x100u;
    }
    tuple |= (entry[OXA_TUPLE_QUEUE] & 0x7u) << 16;
    _OxaVaroWrite(adapter, LUMO_TTQF + 4 * index, tuple);
    u16 port = 0;
    memcpy(&port, entry + OXA_TUPLE_DESTINATION_PORT, sizeof(port));
    const u32 swapped = static_cast<u32>((port >> 8) | ((port & 0xFFu) << 8));
    const u32 old = _OxaVaroRead(adapter, LUMO_IMIR + 4 * index);
    u32 value = static_cast<u32>(entry[OXA_TUPLE_PRIORITY] & 0x7u) << 29 | swapped | (old & 0x0FFC0000u);
    if (entry[OXA_TUPLE_MASK_FLAGS] & 0x8u) {
        value |= 0x20000u;
    }
    _OxaVaroWrite(adapter, LUMO_IMIR + 4 * index, value);
    _OxaVaroWrite(adapter, LUMO_IMIREXT + 4 * index, _OxaVaroRead(adapter, LUMO_IMIREXT + 4 * index) | 0x00081FFFu);
}

OXA_STATUS _OxaVaroSetupTupleFilters(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    OxaMaskedDebugPrint(OXA_DEBUG_SDK_FUNCTION, "In function _OxaVaroSetupTupleFilters\n");
    const u32 filters = OxaGetFilterCount(adapter, OXA_FILTER_KIND_TUPLE);
    const u8* record = reinterpret_cast<const u8*>(&adapter->TupleParams);
    const u8* entries = static_cast<const u8*>(adapter->TupleParams.Entries);
    if (enable == 0) {
        for (u32 i = 0; i < filters; i++) {
            _OxaVaroDisableTupleFilter(adapter, i);
        }
        return OXA_SUCCESS;
    }
    if (enable != 1 || entries == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    if (record[OXA_TUPLE_PARAMS_REMOVE_FIRST] == 1) {
        for (u32 i = 0; i < filters; i++) {
            _OxaVaroDisableTupleFilter(adapter, i);
        }
    }
    // The adapter's array holds one entry per filter.
    for (u32 i = 0; i < filters; i++) {
        const u8* entry = entries + i * OXA_TUPLE_FILTER_BYTES;
        u16 port = 0;
        memcpy(&port, entry + OXA_TUPLE_DESTINATION_PORT, sizeof(port));
        if (entry[OXA_TUPLE_ACTION] == 0 && port != 0) {
            _OxaVaroProgramTupleFilter(adapter, i, entry);
        } else if (entry[OXA_TUPLE_ACTION] == 1) {
            _OxaVaroDisableTupleFilter(adapter, i);
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupTupleDefaults(OXA_ADAPTER_HANDLE adapter) {
    const u32 filters = OxaGetFilterCount(adapter, OXA_FILTER_KIND_TUPLE);
    if (filters == 0) {
        return OXA_SUCCESS;
    }
    u8* array = static_cast<u8*>(_OxaAllocateMemory(filters * OXA_TUPLE_FILTER_BYTES, __FILE__, __LINE__));
    if (array == NULL) {
        return OXA_SUCCESS;
    }
    memset(array, 0, filters * OXA_TUPLE_FILTER_BYTES);
    const u32 source = 20;
    const u32 destination = 21;
    const u16 sourcePort = 20;
    const u16 destinationPort = 21;
    memcpy(array + 0, &source, sizeof(source));
    memcpy(array + 4, &destination, sizeof(destination));
    memcpy(array + 8, &sourcePort, sizeof(sourcePort));
    memcpy(array + OXA_TUPLE_DESTINATION_PORT, &destinationPort, sizeof(destinationPort));
    array[OXA_TUPLE_PROTOCOL] = 0;
    array[OXA_TUPLE_QUEUE] = 1;
    array[OXA_TUPLE_MASK_FLAGS] = 0;
    array[OXA_TUPLE_PRIORITY] = 1;
    array[OXA_TUPLE_FILTER_FLAG] = 1;
    array[OXA_TUPLE_ACTION] = 1;
    _OXA_TUPLE_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Entries = array;
    reinterpret_cast<u8*>(&params)[OXA_TUPLE_PARAMS_REMOVE_FIRST] = 1;
    const OXA_STATUS status = OxaSetTupleParams(adapter, &params, 1);
    _OxaFreeMemory(array, __FILE__, __LINE__);
    return status;
}
