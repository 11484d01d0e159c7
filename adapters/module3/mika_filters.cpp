// Module 3's receive filtering and steering: RSS, the 5-tuple filters, the
// EtherType and FCoE filters, pool classification of the receive
// addresses, VLAN filtering, the receive-address entries and the filter
// control bits. zrm has few of them.
#include "adapters/module3/mika_offload.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_api.h"
#include "shared/mika/mika_zrn.h"

#include <cstring>

// ---- Registers ----

#define OXA_MIKA_RXCSUM 0x05000u
#define OXA_MIKA_RXCSUM_PCSD 0x00002000u  // the write-back carries the RSS hash
#define OXA_MIKA_FCTRL 0x05080u
#define OXA_MIKA_FCTRL_SBP 0x00000002u
#define OXA_MIKA_FCTRL_MPE 0x00000100u
#define OXA_MIKA_FCTRL_UPE 0x00000200u
#define OXA_MIKA_FCTRL_BAM 0x00000400u
#define OXA_MIKA_VLNCTRL 0x05088u
#define OXA_MIKA_VLNCTRL_VFE 0x40000000u
#define OXA_MIKA_VLNCTRL_CFIEN 0x20000000u
#define OXA_MIKA_VLNCTRL_VME 0x80000000u  // zrm: tag stripping
#define OXA_MIKA_VFTA(n) (0x0A000u + 4u * (n))
// The second block is addressed with the full index, not one counted from 16: entry 16 is at
// 0xA280. The high half and the valid bit of an entry are in the next register, four bytes on.
#define OXA_MIKA_RAL(i) ((i) < 16 ? 0x05400u + 8u * (i) : 0x0A200u + 8u * (i))
#define OXA_MIKA_RAH(i) (OXA_MIKA_RAL(i) + 4u)
#define OXA_MIKA_RAH_VALID 0x80000000u
#define OXA_MIKA_RAH_ZRM_POOL 0x003C0000u
#define OXA_MIKA_MPSAR_LOW(i) (0x0A600u + 8u * (i))
#define OXA_MIKA_MPSAR_HIGH(i) (0x0A604u + 8u * (i))
#define OXA_MIKA_MRQC 0x05818u
#define OXA_MIKA_MRQC_RSS 0x00000001u
#define OXA_MIKA_MRQC_POOLS 0x00000008u
#define OXA_MIKA_MRQC_HASH_FIELDS 0x00338000u  // IPv4, IPv4 TCP, IPv6, IPv6 TCP, IPv4 and IPv6 UDP
#define OXA_MIKA_ZRM_VMD_CTL 0x0581Cu
#define OXA_MIKA_RDRXCTL 0x02F00u
#define OXA_MIKA_RDRXCTL_ZRM_POOLS 0x00000020u
#define OXA_MIKA_PFVTCTL 0x051B0u
#define OXA_MIKA_VFRE(n) (0x051E0u + 4u * (n))
// Like the receive addresses, the second block keeps the full index: entry 16 is at 0xEA40.
#define OXA_MIKA_PSRTYPE(j) ((j) < 16 ? 0x05480u + 4u * (j) : 0x0EA00u + 4u * (j))
#define OXA_MIKA_RETA(n) (0x05C00u + 4u * (n))
#define OXA_MIKA_RSSRK(n) (0x05C80u + 4u * (n))
#define OXA_MIKA_FTQF_SOURCE(i) (0x0E000u + 4u * (i))
#define OXA_MIKA_FTQF_DESTINATION(i) (0x0E200u + 4u * (i))
#define OXA_MIKA_FTQF_PORTS(i) (0x0E400u + 4u * (i))
#define OXA_MIKA_FTQF_CONTROL(i) (0x0E600u + 4u * (i))
#define OXA_MIKA_FTQF_QUEUE(i) (0x0E800u + 4u * (i))
#define OXA_MIKA_FTQF_QUEUE_FIELD 0x0FE00000u  // bits 21-27
#define OXA_MIKA_FTQF_POOL_MASK 0x40000000u
#define OXA_MIKA_FTQF_QUEUE_ENABLE 0x80000000u
#define OXA_MIKA_ETQF(f) (0x05128u + 4u * (f))
#define OXA_MIKA_ETQS(f) (0x0EC00u + 4u * (f))
#define OXA_MIKA_ETQF_ENABLE 0x80000000u
#define OXA_MIKA_ETQF_BCN 0x10000000u
#define OXA_MIKA_ETQS_QUEUE_ENABLE 0x80000000u
#define OXA_MIKA_ETQS_QUEUE_FIELD 0x007F0000u
#define OXA_MIKA_ETQS_FCOE_CLEAR 0x84000000u
#define OXA_MIKA_FCRETA(n) (0x0ED10u + 4u * (n))
#define OXA_MIKA_FCRECTL 0x0ED00u
#define OXA_MIKA_ETQF_FCOE 0x88008906u  // enable, FCoE, EtherType 0x8906
#define OXA_MIKA_CMTAG_CTRL 0x04A90u
#define OXA_MIKA_BCN_ETHERTYPE 0x08B00u
#define OXA_MIKA_ETHERTYPE_BCN 0x8886u
// Here the second block counts from its own start: queue 64 is at 0xD028.
#define OXA_MIKA_RXDCTL(q) ((q) < 64 ? 0x01028u + 0x40u * (q) : 0x0D028u + 0x40u * ((q)-64u))
#define OXA_MIKA_RXDCTL_VME 0x40000000u

#define OXA_MIKA_RSS_ENTRIES 128u
#define OXA_MIKA_ETQF_FILTERS 8u
#define OXA_MIKA_TUPLE_FILTERS 128u
#define OXA_MIKA_RIVTAR_FILTERS 8191u

// Reverses the four bytes: 0x11223344 becomes 0x44332211. The filter entries hold addresses and
// ports in the opposite byte order to the one the registers and flow input take.
static u32 _OxaMikaSwap(u32 value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
static u16 _OxaMikaSwap16(u16 value) {
    return static_cast<u16>((value >> 8) | (value << 8));
}
// Copies instead of casting the pointer, because a field inside a byte table needn't be aligned
// for a 32-bit read.
static u32 _OxaMikaU32At(const u8* p) {
    u32 value = 0;
    memcpy(&value, p, sizeof(value));
    return value;
}
static u16 _OxaMikaU16At(const u8* p) {
    u16 value = 0;
    memcpy(&value, p, sizeof(value));
    return value;
}

// ---- Counts ----

static u32 _OxaMikaGetFilterCount(OXA_ADAPTER_HANDLE adapter, u32 kind) {
    // zrm has none of the three filter kinds. An unknown kind on the other types also counts 0 and
    // isn't reported as an error.
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return 0;
    }
    switch (kind) {
    case 0:
        return OXA_MIKA_ETQF_FILTERS;
    case OXA_FILTER_KIND_TUPLE:
        return OXA_MIKA_TUPLE_FILTERS;
    case OXA_FILTER_KIND_RV:
        return OXA_MIKA_RIVTAR_FILTERS;
    default:
        return 0;
    }
}

static OXA_STATUS _OxaMikaGetNoOfPoolqPoolsSupported(OXA_ADAPTER_HANDLE adapter, u32* pools, u32* queuesPerPool,
                                                     u8* division) {
    // The defaults describe one pool with one queue, and they keep both counts usable as divisors.
    // Each output pointer may be NULL if the caller doesn't want that value.
    u32 p = 1;
    u32 q = 1;
    u8 d = 1;
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        p = 16;
        q = 8;
        d = 0;
    } else if (_OxaMikaHasSecurityTables(adapter)) {
        p = 64;
        q = 2;
        // Tells _OxaMikaCheckMacAdrForQueue how to get from a queue to its pool: nonzero divides
        // by the queues per pool, so queue 5 is in pool 2, and 0 takes the remainder instead.
        d = 1;
    }
    if (pools != NULL) {
        *pools = p;
    }
    if (queuesPerPool != NULL) {
        *queuesPerPool = q;
    }
    if (division != NULL) {
        *division = d;
    }
    return OXA_SUCCESS;
}

// ---- RSS ----

static void _OxaMikaSetupRssRedirectionTable(OXA_ADAPTER_HANDLE adapter) {
    u32 queues = 0;
    u32 size = 0;
    (void)_OxaGetRssHwSpecs(adapter, &queues, &size);
    // 32 registers hold the 128 entries, one byte each with the lowest entry in the lowest byte.
    // The queues are dealt out in turn: with 3 of them, the first word is 0x00020100 and the
    // second 0x01000201. An entry keeps four bits, so it can name queues 0 to 15.
    for (u32 n = 0; n < OXA_MIKA_RSS_ENTRIES / 4; n++) {
        u32 word = 0;
        for (u32 b = 0; b < 4; b++) {
            // No RSS queue count: every entry steers to queue 0.
            const u32 queue = queues != 0 ? ((4 * n + b) % queues) & 0xFu : 0u;
            word |= queue << (8 * b);
        }
        _OxaMikaWrite(adapter, OXA_MIKA_RETA(n), word);
    }
}

// Any value but 1 turns RSS off, and that writes 0 to the whole of MRQC, so the pool selection
// made by _OxaMikaSetHwMacAddressPacketClassification goes with it. Enabling works from the
// current value and keeps the pool bits, so the pools have to be set up before RSS for the check
// on 10 and 11 to see them.
OXA_STATUS _OxaMikaSetupRss(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (enable != 1) {
        _OxaMikaWrite(adapter, OXA_MIKA_MRQC, 0);
        _OxaMikaChangeBits(adapter, OXA_MIKA_RXCSUM, OXA_MIKA_RXCSUM_PCSD, 0);
        return OXA_SUCCESS;
    }
    _OxaMikaSetupRssRedirectionTable(adapter);
    OxaDelayMilliseconds(100);
    u32 mrqc = _OxaMikaRead(adapter, OXA_MIKA_MRQC);
    // Pools with RSS (10, 11) keep their own RSS selection.
    if ((mrqc & 0xFFFFu) != 10 && (mrqc & 0xFFFFu) != 11) {
        mrqc |= OXA_MIKA_MRQC_RSS;
    }
    _OxaMikaWrite(adapter, OXA_MIKA_MRQC, mrqc | OXA_MIKA_MRQC_HASH_FIELDS);
    // The key is loaded four bytes to a register in the order in which they lie in memory, without
    // a byte swap.
    for (u32 n = 0; n < OXA_RSS_KEY_BYTES / 4; n++) {
        _OxaMikaWrite(adapter, OXA_MIKA_RSSRK(n), _OxaMikaU32At(OxaRssRandomKey + 4 * n));
    }
    _OxaMikaChangeBits(adapter, OXA_MIKA_RXCSUM, 0, OXA_MIKA_RXCSUM_PCSD);
    return OXA_SUCCESS;
}

static u32 _OxaMikaGetQueueFromRDTable(OXA_ADAPTER_HANDLE adapter, u32 entry) {
    // With one byte per entry and four to a register, the entry number without its two low bits is
    // already the register's byte offset. Entry 6 is byte 2 of the register at 0x5C04. Numbers
    // beyond 127 wrap, so 130 reads entry 2.
    const u32 word = _OxaMikaRead(adapter, OXA_MIKA_RETA(0) + (entry & 0x7Cu));
    return (word >> (8 * (entry & 3u))) & 0xFu;
}

// ---- 5-tuple filters ----

// A 5-tuple entry of the adapter's filter parameters.
#define OXA_MIKA_TUPLE_SOURCE 0u
#define OXA_MIKA_TUPLE_DESTINATION 4u
#define OXA_MIKA_TUPLE_SOURCE_PORT 8u
#define OXA_MIKA_TUPLE_DESTINATION_PORT 10u
#define OXA_MIKA_TUPLE_PROTOCOL 12u
#define OXA_MIKA_TUPLE_QUEUE 13u
#define OXA_MIKA_TUPLE_MASK 14u
#define OXA_MIKA_TUPLE_PRIORITY 15u
#define OXA_MIKA_TUPLE_QUEUE_ENABLE 16u
#define OXA_MIKA_TUPLE_ACTION 17u

// The queue register is changed in its queue field alone. The control word, which holds the enable
// bit, is zeroed before the addresses and ports, so the filter is off by the time its match fields
// are cleared.
static void _OxaMikaDisable5TupleFilter(OXA_ADAPTER_HANDLE adapter, u32 filter) {
    _OxaMikaChangeBits(adapter, OXA_MIKA_FTQF_QUEUE(filter), OXA_MIKA_FTQF_QUEUE_FIELD, 0);
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_CONTROL(filter), 0);
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_SOURCE(filter), 0);
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_DESTINATION(filter), 0);
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_PORTS(filter), 0);
}

static void _OxaMikaProgram5TupleFilter(OXA_ADAPTER_HANDLE adapter, u32 filter, const u8* entry) {
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_SOURCE(filter), _OxaMikaSwap(_OxaMikaU32At(entry + OXA_MIKA_TUPLE_SOURCE)));
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_DESTINATION(filter),
                  _OxaMikaSwap(_OxaMikaU32At(entry + OXA_MIKA_TUPLE_DESTINATION)));
    // Both ports share one register, the destination in the upper half and the source in the
    // lower, each with its bytes swapped.
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_PORTS(filter),
                  static_cast<u32>(_OxaMikaSwap16(_OxaMikaU16At(entry + OXA_MIKA_TUPLE_DESTINATION_PORT))) << 16 |
                      _OxaMikaSwap16(_OxaMikaU16At(entry + OXA_MIKA_TUPLE_SOURCE_PORT)));
    // Bits 0-1 take the protocol, bits 2-4 the priority and bits 25-29 the mask; each value is cut
    // to its width so that it can't spill into a neighbour. Priority 1 with protocol 0, mask 0 and
    // the queue enabled gives 0xC0000004.
    u32 control = static_cast<u32>(entry[OXA_MIKA_TUPLE_MASK] & 0x1Fu) << 25 | OXA_MIKA_FTQF_POOL_MASK |
                  static_cast<u32>(entry[OXA_MIKA_TUPLE_PRIORITY] & 7u) << 2 | (entry[OXA_MIKA_TUPLE_PROTOCOL] & 3u);
    if (entry[OXA_MIKA_TUPLE_QUEUE_ENABLE] == 1) {
        control |= OXA_MIKA_FTQF_QUEUE_ENABLE;
    }
    _OxaMikaWrite(adapter, OXA_MIKA_FTQF_CONTROL(filter), control);
    // The queue goes to bits 21-27, so queue 1 is 0x00200000. The old number has to be cleared
    // first, or its bits would mix with the new one.
    _OxaMikaChangeBits(adapter, OXA_MIKA_FTQF_QUEUE(filter), OXA_MIKA_FTQF_QUEUE_FIELD,
                       static_cast<u32>(entry[OXA_MIKA_TUPLE_QUEUE] & 0x7Fu) << 21);
}

OXA_STATUS _OxaMikaSetupTupleFilters(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    const u32 count = OxaGetFilterCount(adapter, OXA_FILTER_KIND_TUPLE);
    // Turning the filters off needs no entry table, so this case is dealt with before the table is
    // looked at.
    if (enable == 0) {
        for (u32 i = 0; i < count; i++) {
            _OxaMikaDisable5TupleFilter(adapter, i);
        }
        return OXA_SUCCESS;
    }
    const u8* entries = static_cast<const u8*>(adapter->TupleParams.Entries);
    // From here on enable has to be exactly 1 and the table has to be present. The table needs one
    // entry for each filter the adapter counts, since the loop below visits them all.
    if (enable != 1 || entries == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    // With this flag set, the filters are cleared first, so those whose entries are passed over
    // below end up empty and don't keep an earlier setting.
    if (reinterpret_cast<const u8*>(&adapter->TupleParams)[OXA_TUPLE_PARAMS_REMOVE_FIRST] == 1) {
        for (u32 i = 0; i < count; i++) {
            _OxaMikaDisable5TupleFilter(adapter, i);
        }
    }
    for (u32 i = 0; i < count; i++) {
        const u8* entry = entries + i * OXA_TUPLE_FILTER_BYTES;
        const u8 action = entry[OXA_MIKA_TUPLE_ACTION];
        // An entry's position is its filter number. Action 0 programs the filter, but a source of
        // 0 marks the entry as unused and leaves the filter as it is. Action 1 disables it, and
        // other actions do nothing.
        if (action == 0 && _OxaMikaU32At(entry + OXA_MIKA_TUPLE_SOURCE) != 0) {
            _OxaMikaProgram5TupleFilter(adapter, i, entry);
        } else if (action == 1) {
            _OxaMikaDisable5TupleFilter(adapter, i);
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaMikaSetupTupleDefaults(OXA_ADAPTER_HANDLE adapter) {
    const u32 count = OxaGetFilterCount(adapter, OXA_FILTER_KIND_TUPLE);
    const u32 bytes = count * OXA_TUPLE_FILTER_BYTES;
    // A filter count of 0 skips the allocation and ends in the same status as a failed one, so on
    // an adapter without 5-tuple filters this function returns an error.
    u8* entries = bytes != 0 ? static_cast<u8*>(_OxaAllocateMemory(bytes, __FILE__, __LINE__)) : NULL;
    if (entries == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    // Matters for the entries after the first: with action 0 and source 0, they are the kind that
    // _OxaMikaSetupTupleFilters passes over.
    memset(entries, 0, bytes);
    const u32 source = 20;
    const u32 destination = 21;
    const u16 sourcePort = 20;
    const u16 destinationPort = 21;
    memcpy(entries + OXA_MIKA_TUPLE_SOURCE, &source, 4);
    memcpy(entries + OXA_MIKA_TUPLE_DESTINATION, &destination, 4);
    memcpy(entries + OXA_MIKA_TUPLE_SOURCE_PORT, &sourcePort, 2);
    memcpy(entries + OXA_MIKA_TUPLE_DESTINATION_PORT, &destinationPort, 2);
    entries[OXA_MIKA_TUPLE_PROTOCOL] = 0;
    entries[OXA_MIKA_TUPLE_QUEUE] = 1;
    entries[OXA_MIKA_TUPLE_MASK] = 0;
    entries[OXA_MIKA_TUPLE_PRIORITY] = 1;
    entries[OXA_MIKA_TUPLE_QUEUE_ENABLE] = 1;
    // In _OxaMikaSetupTupleFilters this action disables the filter, so the values filled in above
    // stay in the entry and are not programmed by it.
    entries[OXA_MIKA_TUPLE_ACTION] = 1;
    _OXA_TUPLE_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Entries = entries;
    reinterpret_cast<u8*>(&params)[OXA_TUPLE_PARAMS_REMOVE_FIRST] = 1;
    const OXA_STATUS status = OxaSetTupleParams(adapter, &params, 1);
    // The table belongs to this function and is released whether or not OxaSetTupleParams
    // succeeded; the status is saved first so that it can still be returned.
    _OxaFreeMemory(entries, __FILE__, __LINE__);
    return status;
}

// ---- Rivtar filters (zrn) ----

// A flow-steering entry of the adapter's filter parameters.
#define OXA_MIKA_RV_SOURCE 16u
#define OXA_MIKA_RV_DESTINATION 32u
#define OXA_MIKA_RV_SOURCE_PORT 36u
#define OXA_MIKA_RV_DESTINATION_PORT 38u
#define OXA_MIKA_RV_FLEX 40u
#define OXA_MIKA_RV_L4TYPE 43u  // 0 TCP, 1 UDP, 2 SCTP
#define OXA_MIKA_RV_QUEUE 44u
#define OXA_MIKA_RV_ACTION 46u  // 0 add, 1 remove
#define OXA_MIKA_RVTRHASH 0x0EE28u
#define OXA_MIKA_RVTRCMD 0x0EE2Cu
#define OXA_MIKA_RVTRCMD_REMOVE 0x2u
#define OXA_MIKA_RV_PACKET_BUFFERS 2u  // 256 KB of receive packet buffer 0

// Removes a filter by computing its hash again, so input has to hold the same flow as when the
// filter was added; otherwise the hash names another bucket. The hash register is loaded first
// because the command written last acts on it.
static void _OxaMikaDisableRVFilter(OXA_ADAPTER_HANDLE adapter, const mika_qsk_input* input, u32 soft,
                                    BOOLEAN perfect) {
    const u32 bucket = mika_qsk_compute_hash_zrn(input, mika_rvtr_bucket_key_zrn()) & 0x7FFFu;
    if (perfect) {
        // A perfect filter is named by its bucket in bits 0-14 and its number from bit 16 on:
        // bucket 0x1234 with number 5 gives 0x00051234. The number has to be the one it was added
        // with.
        _OxaMikaWrite(adapter, OXA_MIKA_RVTRHASH, bucket | soft << 16);
    } else {
        const u32 signature = mika_qsk_compute_hash_zrn(input, mika_rvtr_signature_key_zrn());
        // A signature filter has no number, so a second hash under another key takes its place in
        // the upper half.
        _OxaMikaWrite(adapter, OXA_MIKA_RVTRHASH, signature << 16 | bucket);
    }
    _OxaMikaWrite(adapter, OXA_MIKA_RVTRCMD, OXA_MIKA_RVTRCMD_REMOVE);
}

// Every enable initialises the tables, which takes their memory off
// receive packet buffer 0 once more; an adapter reset splits the buffers
// anew.
OXA_STATUS _OxaMikaSetupRVFilters(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (enable == 0) {
        (void)mika_reinit_rvtr_tables_zrn(hw);
        return OXA_SUCCESS;
    }
    const u8* entries = static_cast<const u8*>(adapter->RvParams.Entries);
    if (enable != 1 || entries == NULL) {
        return OXA_STATUS_OS_INIT_FAILED();
    }
    const u8* record = reinterpret_cast<const u8*>(&adapter->RvParams);
    // One flag selects the mode for the whole call. Initialising, adding and removing all follow
    // it, because the two modes name their filters differently.
    const BOOLEAN perfect = record[OXA_RV_PARAMS_PERFECT] == 1;
    mika_qsk_input input;
    memset(&input, 0, sizeof(input));
    mika_qsk_input_masks masks;
    memset(&masks, 0, sizeof(masks));
    masks.vlan_id_mask = 1;
    // The reinitialisation is optional here and comes before the mode is set up, so that the new
    // entries go into tables that have been emptied.
    if (record[OXA_RV_PARAMS_REINIT] == 1) {
        (void)mika_reinit_rvtr_tables_zrn(hw);
    }
    if (perfect) {
        (void)mika_init_rvtr_perfect_zrn(hw, OXA_MIKA_RV_PACKET_BUFFERS);
    } else {
        (void)mika_init_rvtr_signature_zrn(hw, OXA_MIKA_RV_PACKET_BUFFERS);
    }
    static const u8 l4Types[3] = {2, 1, 3};  // TCP, UDP, SCTP in the flow input's codes
    const u32 count = OxaGetFilterCount(adapter, OXA_FILTER_KIND_RV);
    // The same input structure serves all entries: each pass overwrites the addresses, ports, VLAN
    // id and flex bytes before the input is used.
    for (u32 i = 0; i < count; i++) {
        const u8* entry = entries + i * OXA_RV_FILTER_BYTES;
        const u32 source = _OxaMikaSwap(_OxaMikaU32At(entry + OXA_MIKA_RV_SOURCE));
        (void)mika_qsk_set_src_ipv4_zrn(&input, source);
        (void)mika_qsk_set_dst_ipv4_zrn(&input, _OxaMikaSwap(_OxaMikaU32At(entry + OXA_MIKA_RV_DESTINATION)));
        (void)mika_qsk_set_src_port_zrn(&input, _OxaMikaSwap16(_OxaMikaU16At(entry + OXA_MIKA_RV_SOURCE_PORT)));
        (void)mika_qsk_set_dst_port_zrn(&input, _OxaMikaSwap16(_OxaMikaU16At(entry + OXA_MIKA_RV_DESTINATION_PORT)));
        // Guards the lookup, as l4Types has three elements.
        if (entry[OXA_MIKA_RV_L4TYPE] < 3) {
            (void)mika_qsk_set_l4type_zrn(&input, l4Types[entry[OXA_MIKA_RV_L4TYPE]]);
        }
        (void)mika_qsk_set_vlan_id_zrn(&input, 0);
        (void)mika_qsk_set_flex_byte_zrn(&input, _OxaMikaSwap16(_OxaMikaU16At(entry + OXA_MIKA_RV_FLEX)));
        const u8 action = entry[OXA_MIKA_RV_ACTION];
        // As with the 5-tuple filters, a source of 0 marks an unused entry.
        if (action == 0 && source != 0) {
            if (perfect) {
                (void)mika_rvtr_add_perfect_filter_zrn(hw, &input, &masks, static_cast<u16>(i),
                                                       entry[OXA_MIKA_RV_QUEUE]);
            } else {
                (void)mika_rvtr_add_signature_filter_zrn(hw, &input, entry[OXA_MIKA_RV_QUEUE]);
            }
        } else if (action == 1) {
            // Passes the entry's index as the number, which is also what the perfect filter is
            // added with, so an entry has to keep its place in the table between adding and
            // removing.
            _OxaMikaDisableRVFilter(adapter, &input, i, perfect);
        }
    }
    return OXA_SUCCESS;
}

// ---- EtherType and FCoE filters ----

static OXA_STATUS _OxaMikaEnableEth2FilterRx(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 filter, u32 etherType,
                                             u32 enable) {
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    // Numbers out of range wrap and are not refused: filter 10 becomes filter 2, and a queue is
    // taken modulo the receive queues in use, or 0 if there are none. Filter 2 is also the one
    // _OxaMikaEnableRxFcoeFiltering programs, so the two settings overwrite each other there.
    filter %= OXA_MIKA_ETQF_FILTERS;
    const u32 queues = OXA_MIKA_INTERFACE(adapter)->RxQueueCount;
    queue = queues != 0 ? queue % queues : 0;
    if (enable != 1) {
        _OxaMikaWrite(adapter, OXA_MIKA_BCN_ETHERTYPE, 0);
        _OxaMikaWrite(adapter, OXA_MIKA_CMTAG_CTRL, 0);
        _OxaMikaWrite(adapter, OXA_MIKA_ETQF(filter), 0);
        return OXA_SUCCESS;
    }
    if ((etherType & 0xFFFFu) == OXA_MIKA_ETHERTYPE_BCN) {
        _OxaMikaChangeBits(adapter, OXA_MIKA_BCN_ETHERTYPE, 0, 0x88860000u);
        // Clears bit 31 and the low byte and keeps bits 8-30, so that the low byte can be set to
        // 0xFF in the write that follows.
        const u32 cmtag = _OxaMikaRead(adapter, OXA_MIKA_CMTAG_CTRL) & 0x7FFFFF00u;
        _OxaMikaWrite(adapter, OXA_MIKA_CMTAG_CTRL, cmtag | 0xFFu);
        OxaMaskedDebugPrint(OXA_DEBUG_RECEIVE_SETUP, "Queue %d and filter %d for BCN\n", static_cast<int>(queue),
                            static_cast<int>(filter));
        _OxaMikaWrite(adapter, OXA_MIKA_ETQF(filter),
                      OXA_MIKA_ETQF_ENABLE | OXA_MIKA_ETQF_BCN | OXA_MIKA_ETHERTYPE_BCN);
    } else {
        _OxaMikaWrite(adapter, OXA_MIKA_ETQF(filter), OXA_MIKA_ETQF_ENABLE | (etherType & 0xFFFFu));
    }
    // Replaces the queue in bits 16-22 and sets the enable bit at the same time: queue 5 sets
    // 0x80050000.
    _OxaMikaChangeBits(adapter, OXA_MIKA_ETQS(filter), OXA_MIKA_ETQS_QUEUE_FIELD,
                       OXA_MIKA_ETQS_QUEUE_ENABLE | queue << 16);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaEnableRxFcoeFiltering(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return 1;
    }
    if (enable != 1) {
        for (u32 n = 0; n < 8; n++) {
            _OxaMikaWrite(adapter, OXA_MIKA_FCRETA(n), 0);
        }
        _OxaMikaChangeBits(adapter, OXA_MIKA_ETQF(2), OXA_MIKA_ETQF_FCOE, 0);
        _OxaMikaChangeBits(adapter, OXA_MIKA_FCRECTL, 0x1u, 0);
        return OXA_SUCCESS;
    }
    OXA_STATUS status = OXA_SUCCESS;
    // Fills the eight redirection entries with queues 0 to 7 in order. The first write that fails
    // ends the loop, and its status is what the function returns.
    for (u32 n = 0; n < 8; n++) {
        status = OxaWriteMacRegister32(adapter, OXA_MIKA_FCRETA(n), n);
        if (status != OXA_SUCCESS) {
            break;
        }
    }
    _OxaMikaWrite(adapter, OXA_MIKA_ETQF(2), OXA_MIKA_ETQF_FCOE);
    // Clears, among others, the bit that lets the filter name a queue of its own, which leaves the
    // choice of queue to the redirection table.
    _OxaMikaChangeBits(adapter, OXA_MIKA_ETQS(2), OXA_MIKA_ETQS_FCOE_CLEAR, 0);
    // Redirection is switched on last, after the table and the filter have been written.
    _OxaMikaChangeBits(adapter, OXA_MIKA_FCRECTL, 0, 0x1u);
    return status;
}

// ---- Receive addresses ----

static u32 _OxaMikaGetNumberOfRarEntries(OXA_ADAPTER_HANDLE adapter) {
    return mika_get_num_rx_addrs(OXA_MIKA_HW(adapter));
}

// Takes the address before the index, the other way round from _OxaMikaSetMacAddress, which checks
// both before it calls here. The address has to have six readable bytes.
static OXA_STATUS _OxaMikaSetRarEntry(OXA_ADAPTER_HANDLE adapter, const u8* address, u32 index) {
    u8 copy[6];
    memcpy(copy, address, sizeof(copy));
    return static_cast<OXA_STATUS>(mika_set_rar(OXA_MIKA_HW(adapter), index, copy, 0, 1));
}

static OXA_STATUS _OxaMikaSetMacAddress(OXA_ADAPTER_HANDLE adapter, u32 index, const u8* address) {
    if (address == NULL || index >= _OxaMikaGetNumberOfRarEntries(adapter)) {
        return 1;
    }
    (void)_OxaMikaSetRarEntry(adapter, address, index);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetRarEntry(OXA_ADAPTER_HANDLE adapter, u32 index, u8* address, u64* pool, u8* valid) {
    if (address == NULL || pool == NULL || valid == NULL || index >= _OxaMikaGetNumberOfRarEntries(adapter)) {
        return 1;
    }
    const u32 low = _OxaMikaRead(adapter, OXA_MIKA_RAL(index));
    const u32 high = _OxaMikaRead(adapter, OXA_MIKA_RAH(index));
    // The first address byte is the lowest byte of the low register: 0x44332211 gives 11 22 33 44.
    // The last two bytes come from the low half of the high register.
    for (u32 b = 0; b < 4; b++) {
        address[b] = static_cast<u8>(low >> (8 * b));
    }
    address[4] = static_cast<u8>(high);
    address[5] = static_cast<u8>(high >> 8);
    *valid = (high & OXA_MIKA_RAH_VALID) != 0 ? 1 : 0;
    u32 pair[2] = {0, 0};
    // The pool result has two forms. On zrm it is a pool number from bits 18-21 of the high
    // register; on the others it is a bitmap with one bit per pool, pools 32 to 63 coming from the
    // second register. Callers have to look at the MAC type to read it.
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        pair[0] = (high & OXA_MIKA_RAH_ZRM_POOL) >> 18;
    } else {
        pair[0] = _OxaMikaRead(adapter, OXA_MIKA_MPSAR_LOW(index));
        pair[1] = _OxaMikaRead(adapter, OXA_MIKA_MPSAR_HIGH(index));
    }
    memcpy(pool, pair, sizeof(pair));
    return OXA_SUCCESS;
}

// The receive addresses from the first one assigned to the queue's pool
// on: TRUE when one of them that is valid holds the frame's destination.
static BOOLEAN _OxaMikaCheckMacAdrForQueue(OXA_ADAPTER_HANDLE adapter, const u8* frame, u32 queue) {
    if (frame == NULL) {
        return FALSE;
    }
    u32 pools = 0;
    u32 perPool = 0;
    u8 division = 0;
    (void)_OxaMikaGetNoOfPoolqPoolsSupported(adapter, &pools, &perPool, &division);
    const u32 count = _OxaMikaGetNumberOfRarEntries(adapter);
    const BOOLEAN zrm = adapter->MacType == OXA_MIKA_MAC_ZRM;
    const u32 pool = division != 0 ? queue / perPool : queue % perPool;
    BOOLEAN matched = FALSE;
    for (u32 i = 0; i < count; i++) {
        u8 address[6];
        u32 pair[2] = {0, 0};
        u8 valid = 0;
        u64 pairWord = 0;
        (void)_OxaMikaGetRarEntry(adapter, i, address, &pairWord, &valid);
        memcpy(pair, &pairWord, sizeof(pair));
        // Once an entry of the pool is found, matched stays TRUE for the rest of the loop, so
        // later entries are compared whichever pool they belong to.
        if (!matched) {
            if (zrm) {
                matched = pair[0] == queue || pair[0] == queue % perPool;
            } else {
                // The bit test is split at pool 32 because each half of the map is a 32-bit word,
                // and a shift by 32 or more would be undefined. Pool 33 is bit 1 of the second
                // word.
                matched = pool < 32 ? (pair[0] >> pool & 1u) != 0 : pool < 64 && (pair[1] >> (pool - 32) & 1u) != 0;
            }
        }
        // An entry that isn't valid can start the match but can't supply the address, since its
        // contents don't count.
        if (matched && valid != 0 && memcmp(address, frame, 6) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Pool classification ----

static OXA_STATUS _OxaMikaSetHwMacAddressPacketClassification(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    const BOOLEAN zrm = adapter->MacType == OXA_MIKA_MAC_ZRM;
    if (enable != 1) {
        if (zrm) {
            _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_VMD_CTL, 0x1u, 0);
            _OxaMikaChangeBits(adapter, OXA_MIKA_RDRXCTL, OXA_MIKA_RDRXCTL_ZRM_POOLS, 0);
        } else {
            _OxaMikaChangeBits(adapter, OXA_MIKA_MRQC, OXA_MIKA_MRQC_POOLS, 0);
            _OxaMikaWrite(adapter, OXA_MIKA_PFVTCTL, 0);
            _OxaMikaWrite(adapter, OXA_MIKA_VFRE(0), 0);
            _OxaMikaWrite(adapter, OXA_MIKA_VFRE(1), 0);
        }
        return OXA_SUCCESS;
    }
    // The pools-with-RSS variants the RSS setting selects.
    const u32 variant = (adapter->RssParams.Enabled & 0xFFu) != 0 ? adapter->RssParams.QueueMode : 0u;
    if (zrm) {
        _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_VMD_CTL, 0x2u, 0x1u);
        _OxaMikaChangeBits(adapter, OXA_MIKA_RDRXCTL, 0, OXA_MIKA_RDRXCTL_ZRM_POOLS);
    } else {
        u32 bits = OXA_MIKA_MRQC_POOLS;
        // QueueMode 0 gives plain pools (8), 4 gives 10 and 2 gives 11; another mode adds no bits.
        // 10 and 11 are the values _OxaMikaSetupRss looks for, so the two functions have to change
        // together.
        if ((adapter->RssParams.Enabled & 0xFFu) != 0) {
            bits = variant == 0 ? 8u : variant == 4 ? 10u : variant == 2 ? 11u : 0u;
        }
        _OxaMikaChangeBits(adapter, OXA_MIKA_MRQC, 0, bits);
        _OxaMikaWrite(adapter, OXA_MIKA_PFVTCTL, 1);
        // One bit per pool in two registers: all 64 pools may receive.
        _OxaMikaWrite(adapter, OXA_MIKA_VFRE(0), 0xFFFFFFFFu);
        _OxaMikaWrite(adapter, OXA_MIKA_VFRE(1), 0xFFFFFFFFu);
    }
    u32 pools = 1;
    (void)_OxaMikaGetNoOfPoolqPoolsSupported(adapter, &pools, NULL, NULL);
    const u32 count = _OxaMikaGetNumberOfRarEntries(adapter);
    for (u32 i = 0; i < count; i++) {
        // The addresses are dealt to the pools in turn and start again at pool 0 when there are
        // more addresses than pools. With 16 pools, address 18 goes to pool 2.
        const u32 pool = i % pools;
        if (zrm) {
            _OxaMikaChangeBits(adapter, OXA_MIKA_RAH(i), 0, pool << 18);
        } else {
            // Both words are written whole, so an address ends up in exactly one pool and earlier
            // assignments are dropped. Pool 40 is 0 in the low word and 0x100 in the high one.
            _OxaMikaWrite(adapter, OXA_MIKA_MPSAR_LOW(i), pool < 32 ? 1u << pool : 0u);
            _OxaMikaWrite(adapter, OXA_MIKA_MPSAR_HIGH(i), pool < 32 ? 0u : 1u << (pool - 32));
        }
    }
    if (!zrm && variant != 0) {
        for (u32 j = 0; j < pools; j++) {
            _OxaMikaWrite(adapter, OXA_MIKA_PSRTYPE(j), variant << 29);
        }
    }
    return OXA_SUCCESS;
}

// The revision-0 zrm: the unicast and multicast promiscuous bits off, the
// pools switched as on any zrm, and no pool given to the addresses.
static OXA_STATUS _OxaMikaZrmRev0SetHwMacAddressPacketClassification(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    // Done before enable is looked at, so turning the pools off also ends unicast and multicast
    // promiscuous mode.
    _OxaMikaChangeBits(adapter, OXA_MIKA_FCTRL, OXA_MIKA_FCTRL_MPE | OXA_MIKA_FCTRL_UPE, 0);
    if (enable == 1) {
        _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_VMD_CTL, 0x2u, 0x1u);
        _OxaMikaChangeBits(adapter, OXA_MIKA_RDRXCTL, 0, OXA_MIKA_RDRXCTL_ZRM_POOLS);
    } else {
        _OxaMikaChangeBits(adapter, OXA_MIKA_ZRM_VMD_CTL, 0x1u, 0);
        _OxaMikaChangeBits(adapter, OXA_MIKA_RDRXCTL, OXA_MIKA_RDRXCTL_ZRM_POOLS, 0);
    }
    return OXA_SUCCESS;
}

// ---- VLAN filtering ----

static BOOLEAN _OxaMikaIsVlanIdEnabled(OXA_ADAPTER_HANDLE adapter, u32 vlanId) {
    // 128 registers of 32 bits cover the 4096 ids: id 100 is bit 4 of register 3. A larger number
    // wraps, so 4097 is looked up as id 1.
    return (_OxaMikaRead(adapter, OXA_MIKA_VFTA((vlanId >> 5) & 0x7Fu)) >> (vlanId & 31u) & 1u) != 0;
}

static OXA_STATUS _OxaMikaSetupVlanFiltering(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    const BOOLEAN zrm = adapter->MacType == OXA_MIKA_MAC_ZRM;
    if (enable != 0) {
        u32 control = _OxaMikaRead(adapter, OXA_MIKA_VLNCTRL);
        // The low 16 bits hold the EtherType that marks a tagged frame, so the old one is cleared
        // before 0x8100 goes in. The filter is turned on and the CFI check off.
        control = (control & ~(OXA_MIKA_VLNCTRL_CFIEN | 0xFFFFu)) | OXA_MIKA_VLNCTRL_VFE | 0x8100u;
        if (zrm) {
            control |= OXA_MIKA_VLNCTRL_VME;
        }
        _OxaMikaWrite(adapter, OXA_MIKA_VLNCTRL, control);
    } else {
        _OxaMikaChangeBits(adapter, OXA_MIKA_VLNCTRL,
                           OXA_MIKA_VLNCTRL_VFE | OXA_MIKA_VLNCTRL_CFIEN | (zrm ? OXA_MIKA_VLNCTRL_VME : 0u), 0);
    }
    // Apart from zrm, tag stripping is set per queue, so it has to be switched for each receive
    // queue in use; zrm has the single bit handled above.
    if (!zrm) {
        const u32 queues = OXA_MIKA_INTERFACE(adapter)->RxQueueCount;
        for (u32 q = 0; q < queues; q++) {
            _OxaMikaChangeBits(adapter, OXA_MIKA_RXDCTL(q), enable != 0 ? 0u : OXA_MIKA_RXDCTL_VME,
                               enable != 0 ? OXA_MIKA_RXDCTL_VME : 0u);
        }
    }
    if (enable == 0) {
        (void)mika_clear_vfta(OXA_MIKA_HW(adapter));
        return OXA_SUCCESS;
    }
    // Starts with all ids accepted; the two registers of the pattern are overwritten afterwards
    // and so have to come after this loop.
    for (u32 n = 0; n < 128; n++) {
        _OxaMikaWrite(adapter, OXA_MIKA_VFTA(n), 0xFFFFFFFFu);
    }
    // A test pattern of ids: 32-63 refused, and only the odd ones of
    // 4064-4095 taken.
    _OxaMikaWrite(adapter, OXA_MIKA_VFTA(1), 0);
    // The lowest bit of 0xA is clear and the next one set, so id 4064 is refused and 4065 taken.
    // _OxaMikaIsVlanIdEnabled gives the same answers, as it reads this table.
    _OxaMikaWrite(adapter, OXA_MIKA_VFTA(127), 0xAAAAAAAAu);
    return OXA_SUCCESS;
}

// ---- Filter control ----

static OXA_STATUS _OxaMikaSetPromiscuousMode(OXA_ADAPTER_HANDLE adapter, u32 flags) {
    // The three bits are cleared first, so flags describes the complete new state and 0 turns all
    // three off. Bit 0 is unicast, bit 1 multicast and bit 2 broadcast: flags 5 sets 0x600. The
    // other bits, such as the one for storing bad packets, are kept.
    u32 control =
        _OxaMikaRead(adapter, OXA_MIKA_FCTRL) & ~(OXA_MIKA_FCTRL_MPE | OXA_MIKA_FCTRL_UPE | OXA_MIKA_FCTRL_BAM);
    if (flags & 4u) {
        control |= OXA_MIKA_FCTRL_BAM;
    }
    if (flags & 2u) {
        control |= OXA_MIKA_FCTRL_MPE;
    }
    if (flags & 1u) {
        control |= OXA_MIKA_FCTRL_UPE;
    }
    _OxaMikaWrite(adapter, OXA_MIKA_FCTRL, control);
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaSetStoreBadPacket(OXA_ADAPTER_HANDLE adapter, u8 keep) {
    // The bit is cleared and then set again if keep is 1, so any other value means that bad
    // packets are not stored.
    _OxaMikaChangeBits(adapter, OXA_MIKA_FCTRL, OXA_MIKA_FCTRL_SBP, keep == 1 ? OXA_MIKA_FCTRL_SBP : 0u);
    return OXA_SUCCESS;
}

// ---- Operation table ----

void _OxaMikaFillFilterFunctions(OXA_ADAPTER_HANDLE adapter) {
    // Needs the MAC type and, for the classification slot, the revision to be known already,
    // because the choice of routine is made once, here.
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.GetFilterCount = _OxaMikaGetFilterCount;
    f.SetRarEntry = _OxaMikaSetRarEntry;
    f.GetRarEntry = _OxaMikaGetRarEntry;
    f.IsVlanIdEnabled = _OxaMikaIsVlanIdEnabled;
    f.SetupVlanFiltering = _OxaMikaSetupVlanFiltering;
    f.SetHwMacAddressPacketClassification = _OxaMikaIsZrmRev0(adapter)
                                                ? _OxaMikaZrmRev0SetHwMacAddressPacketClassification
                                                : _OxaMikaSetHwMacAddressPacketClassification;
    f.GetNumberOfRarEntries = _OxaMikaGetNumberOfRarEntries;
    f.SetStoreBadPacket = _OxaMikaSetStoreBadPacket;
    f.EnableEth2FilterRx = _OxaMikaEnableEth2FilterRx;
    f.GetNoOfPoolqPoolsSupported = _OxaMikaGetNoOfPoolqPoolsSupported;
    f.SetPromiscuousMode = _OxaMikaSetPromiscuousMode;
    f.SetMacAddress = _OxaMikaSetMacAddress;
    // The slot shares its routine with the normal RSS set-up, so a change to _OxaMikaSetupRss also
    // changes what a test configures.
    f.ConfigureRssForTest = _OxaMikaSetupRss;
    f.GetQueueFromRDTable = _OxaMikaGetQueueFromRDTable;
    f.CheckMacAdrForQueue = _OxaMikaCheckMacAdrForQueue;
    // On an adapter without the security tables, the FCoE slot is left as it was.
    if (_OxaMikaHasSecurityTables(adapter)) {
        f.EnableRxFcoeFiltering = _OxaMikaEnableRxFcoeFiltering;
    }
}
