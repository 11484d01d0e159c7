// The 10-gigabit controller's receive filters and steering, its transmit
// checksum insertion and its IPsec security tables.
//
// Receive, after the address filter and the promiscuous bits of the ring
// engine: with 0x05088 bit 30 set a tagged frame (0x8100) whose VLAN id's
// bit is clear in the table 0x0A000 + 4 x (id >> 5) is dropped. The queue
// is chosen in this order:
//   1. an EtherType filter 0x05128 + 4f (bit 31 enable, bits 0-15 the
//      type) that matches the frame's type and whose queue register
//      0x0EC00 + 4f has bit 31 sends it to the queue in bits 16-22; the
//      advanced write-back shows word 0 bit 15 with f in bits 4-6;
//   2. pools: with 0x05818 bits 0-3 at 8 or 11 (64 pools of 2 queues) or
//      10 (32 pools of 4), a frame to a valid receive address goes to the
//      first queue of the lowest pool set in that entry's pool-select pair
//      (0x0A600 / 0x0A604 + 8n);
//   3. otherwise queue 0.
//
// Transmit: an advanced data descriptor with option bit 8 (word 3) has the
// IPv4 header checksum inserted, with bit 9 the TCP or UDP checksum (over
// the pseudo-header and the whole segment), at the header lengths and
// kinds of the frame's context descriptor (word 0 bits 9-15 the MAC header,
// bits 0-8 the IP header; word 2 bit 10 IPv4, bit 11 TCP, else UDP). A
// frame without a context descriptor is sent as it is.
//
// IPsec (zrn, zrp): transmit entries behind 0x08900 (index bits 3-12; bit
// 31 stores the key 0x08908-0x08914 and the salt 0x08904 into the entry,
// bit 30 loads it back; bit 0, the transmit enable, is kept apart); the
// receive tables behind 0x08E00 (index bits 3-12, table bits 1-2: 2 the IP
// entries of 0x08E04-0x08E10, 4 the SPI entries of 0x08E14 with the IP
// index 0x08E18, 6 the key entries of 0x08E1C-0x08E28, salt 0x08E2C and
// mode 0x08E30; bit 0 the receive enable). A command moves the data at
// once; its bit reads set for kTgIpsCommandNs of virtual time (for good on
// the register the ipsec_busy_stuck knob names). Every entry is 0 at
// power-on and after a device reset.
//
// Flow filters (zrn, zrp): a write of 0x0EE00 with bit 3 clear starts the
// table initialisation, which sets bit 3 after kTgRvtrBusyNs (never with
// rivtar_init_stuck); a command written to 0x0EE2C bits 1:0 (1 add, 2
// remove) returns them to 0 after the same time (never with
// rivtar_command_stuck); 0x0EE2C bit 8 empties the table; 0x0EE38 (the
// free-filter count) is plain storage; 0x0EE4C and 0x0EE50-0x0EE5C clear
// when read. The model keeps the count of filters, not their matching.
//
// Descriptor caches: zrm's 0x02F08 and 0x07F08 (the line in bits 11-22 or
// 11-21) clear their request bit 23, zrn's and zrp's 0x082CC sets its
// ready bit 31, kTgCacheNs after the line is written; the data words
// (0x02F10-0x02F1C, 0x07F10-0x07F1C, 0x082B0-0x082BC) and the receive DMA
// memory window (0x02F30 select, 0x02F34 data) are plain storage that a
// test fills.
#include "simhost/devmodel.h"
#include "simhost/models/ringengine.h"
#include "simhost/models/tengig.h"

#include <cstring>

namespace simhost {
namespace models {

namespace {

constexpr u32 kTgMrqc = 0x05818;
constexpr u32 kTgVlnctrl = 0x05088;
constexpr u32 kTgVlnctrlFilter = 1u << 30;
constexpr u32 kTgVfta = 0x0A000;
constexpr u32 kTgEtqs0 = 0x0EC00;
constexpr u32 kTgEtqEnable = 1u << 31;
constexpr u32 kTgEtqFilters = 8;
constexpr u32 kTgPoolSelect = 0x0A600;
constexpr u32 kTgAddressEntries = 128;
constexpr u32 kTgPacketInfoFilter = 1u << 15;

u32 Reg(ModelContext& m, u32 offset) {
    return m.State<TengigState>().regs[offset / 4];
}

bool HasSecurity(ModelContext& m) {
    return !TengigIsFirstGeneration(m.setup.device);
}

u32 FrameType(const std::vector<u8>& frame) {
    return frame.size() < 14 ? 0u : static_cast<u32>(frame[12]) << 8 | frame[13];
}

// The receive-address entry holding the frame's destination; false: none.
bool AddressEntry(ModelContext& m, const std::vector<u8>& frame, u32* entry) {
    if (frame.size() < 6) {
        return false;
    }
    for (u32 n = 0; n < kTgAddressEntries; ++n) {
        const u32 at = n < 16 ? kTgRal0 + 8 * n : 0x0A200 + 8 * n;
        const u32 low = Reg(m, at);
        const u32 high = Reg(m, at + 4);
        if ((high & kTgRahValid) == 0) {
            continue;
        }
        const u8 address[6] = {static_cast<u8>(low),       static_cast<u8>(low >> 8), static_cast<u8>(low >> 16),
                               static_cast<u8>(low >> 24), static_cast<u8>(high),     static_cast<u8>(high >> 8)};
        if (memcmp(address, frame.data(), 6) == 0) {
            *entry = n;
            return true;
        }
    }
    return false;
}

u16 Fold(u32 sum) {
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<u16>(~sum);
}

u32 Sum(const u8* bytes, size_t length, u32 sum = 0) {
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<u32>(bytes[i]) << 8 | bytes[i + 1];
    }
    if (length & 1) {
        sum += static_cast<u32>(bytes[length - 1]) << 8;
    }
    return sum;
}

}  // namespace

u32 TengigReceiveQueue(ModelContext& m, const std::vector<u8>& frame, u32* packetInfo) {
    *packetInfo = 0;
    if (TengigIsFirstGeneration(m.setup.device)) {
        return 0;
    }
    const u32 type = FrameType(frame);
    for (u32 f = 0; f < kTgEtqFilters; ++f) {
        const u32 filter = Reg(m, kTgEtqf0 + 4 * f);
        const u32 queue = Reg(m, kTgEtqs0 + 4 * f);
        if ((filter & kTgEtqEnable) != 0 && (filter & 0xFFFF) == type && (queue & kTgEtqEnable) != 0) {
            *packetInfo = kTgPacketInfoFilter | f << 4;
            return (queue >> 16) & 0x7F;
        }
    }
    const u32 pools = Reg(m, kTgMrqc) & 0xF;
    u32 entry = 0;
    if ((pools == 8 || pools == 10 || pools == 11) && AddressEntry(m, frame, &entry)) {
        const u32 perPool = pools == 10 ? 4 : 2;
        const u32 count = pools == 10 ? 32 : 64;
        const u64 select = static_cast<u64>(Reg(m, kTgPoolSelect + 8 * entry)) |
                           static_cast<u64>(Reg(m, kTgPoolSelect + 8 * entry + 4)) << 32;
        for (u32 p = 0; p < count; ++p) {
            if (select >> p & 1u) {
                return p * perPool;
            }
        }
    }
    return 0;
}

const char* TengigFiltered(ModelContext& m, const std::vector<u8>& frame) {
    if ((Reg(m, kTgVlnctrl) & kTgVlnctrlFilter) == 0 || FrameType(frame) != 0x8100 || frame.size() < 16) {
        return nullptr;
    }
    const u32 id = (static_cast<u32>(frame[14]) << 8 | frame[15]) & 0xFFF;
    return (Reg(m, kTgVfta + 4 * (id >> 5)) >> (id & 31) & 1u) != 0 ? nullptr : "vlan filtered";
}

void TengigTransmitOffload(ModelContext& m, std::vector<u8>& frame, const RingSent& sent) {
    const bool advancedData = (sent.firstD2 & (1u << 29)) != 0 && ((sent.firstD2 >> 20) & 0xF) == 3;
    const bool ipChecksum = (sent.firstD3 & (1u << 8)) != 0;
    const bool l4Checksum = (sent.firstD3 & (1u << 9)) != 0;
    const bool context = (sent.context[2] & (1u << 29)) != 0;
    if (!advancedData || !context || (!ipChecksum && !l4Checksum)) {
        return;
    }
    const u32 mac = (sent.context[0] >> 9) & 0x7F;
    const u32 ip = sent.context[0] & 0x1FF;
    const bool ipv4 = (sent.context[2] & (1u << 10)) != 0;
    const bool tcp = (sent.context[2] & (1u << 11)) != 0;
    if (!ipv4 || ip < 20 || mac + ip > frame.size()) {
        return;
    }
    u8* header = frame.data() + mac;
    u16 inserted[2] = {0, 0};
    if (ipChecksum) {
        header[10] = header[11] = 0;
        inserted[0] = Fold(Sum(header, ip));
        header[10] = static_cast<u8>(inserted[0] >> 8);
        header[11] = static_cast<u8>(inserted[0]);
    }
    const u32 at = tcp ? 16 : 6;
    if (l4Checksum && mac + ip + at + 2 <= frame.size()) {
        u8* segment = header + ip;
        const size_t length = frame.size() - mac - ip;
        segment[at] = segment[at + 1] = 0;
        u32 sum = Sum(header + 12, 8);  // source and destination addresses
        sum += tcp ? 6u : 17u;
        sum += static_cast<u32>(length);
        inserted[1] = Fold(Sum(segment, length, sum));
        if (!tcp && inserted[1] == 0) {
            inserted[1] = 0xFFFF;  // UDP sends a computed 0 as all ones
        }
        segment[at] = static_cast<u8>(inserted[1] >> 8);
        segment[at + 1] = static_cast<u8>(inserted[1]);
    }
    m.Trace("tx checksum ip=0x%04X l4=0x%04X", inserted[0], inserted[1]);
}

// ---- IPsec tables ----

namespace {

u64 DoneAt(u32 lo, u32 hi) {
    return static_cast<u64>(lo) | static_cast<u64>(hi) << 32;
}

void Started(ModelContext& m, u32* lo, u32* hi) {
    const u64 done = m.NowNs() + kTgIpsCommandNs;
    *lo = static_cast<u32>(done);
    *hi = static_cast<u32>(done >> 32);
}

// The command bits read set until the command is taken.
u32 IndexValue(ModelContext& m, u32 offset) {
    TengigState& state = m.State<TengigState>();
    u32& value = state.regs[offset / 4];
    const TengigSecurityTables& s = state.security;
    const u64 done = offset == kTgIpsTxIndex ? DoneAt(s.txDoneLo, s.txDoneHi) : DoneAt(s.rxDoneLo, s.rxDoneHi);
    if (state.faults.ipsecBusyStuck != offset && m.NowNs() >= done) {
        value &= ~(kTgIpsWrite | kTgIpsRead);
    }
    return value;
}

void TxCommand(ModelContext& m, u32 value) {
    TengigState& state = m.State<TengigState>();
    u32* regs = state.regs;
    u32* entry = state.security.tx[(value >> 3) & 0x3FF];
    if (value & kTgIpsWrite) {
        entry[0] = regs[0x08904 / 4];
        for (u32 n = 0; n < 4; ++n) {
            entry[1 + n] = regs[(0x08908 + 4 * n) / 4];
        }
    } else {
        regs[0x08904 / 4] = entry[0];
        for (u32 n = 0; n < 4; ++n) {
            regs[(0x08908 + 4 * n) / 4] = entry[1 + n];
        }
    }
    Started(m, &state.security.txDoneLo, &state.security.txDoneHi);
}

void RxCommand(ModelContext& m, u32 value) {
    TengigState& state = m.State<TengigState>();
    u32* regs = state.regs;
    TengigSecurityTables& s = state.security;
    const u32 index = (value >> 3) & 0x3FF;
    const bool store = (value & kTgIpsWrite) != 0;
    // Each table's words and the registers they go through.
    u32* words = nullptr;
    u32 first = 0;
    u32 count = 0;
    switch ((value >> 1) & 3) {
    case 1:
        words = s.ip[index % kTgIpsIpEntries];
        first = 0x08E04;
        count = 4;
        break;
    case 2:
        words = s.spi[index];
        first = 0x08E14;
        count = 2;
        break;
    case 3:
        words = s.key[index];
        first = 0x08E1C;
        count = 6;
        break;
    default:
        break;
    }
    for (u32 n = 0; n < count; ++n) {
        if (store) {
            words[n] = regs[first / 4 + n];
        } else {
            regs[first / 4 + n] = words[n];
        }
    }
    Started(m, &s.rxDoneLo, &s.rxDoneHi);
}

}  // namespace

// ---- Flow filters ----

namespace {

constexpr u32 kTgRvtrCtrl = 0x0EE00;
constexpr u32 kTgRvtrInitDone = 1u << 3;
constexpr u32 kTgRvtrCmd = 0x0EE2C;
constexpr u32 kTgRvtrClearTable = 1u << 8;
constexpr u32 kTgRvtrBusyNs = 2000;

bool RvtrClearsOnRead(u32 offset) {
    return offset == 0x0EE4C || (offset >= 0x0EE50 && offset <= 0x0EE5C);
}

bool RvtrRead(ModelContext& m, u32 offset, bool sideEffects, u32* value) {
    TengigState& state = m.State<TengigState>();
    u32& reg = state.regs[offset / 4];
    if (offset == kTgRvtrCtrl) {
        if ((state.rvtrPending & 1u) != 0 && !state.faults.rivtarInitStuck &&
            m.NowNs() >= DoneAt(state.rvtrInitLo, state.rvtrInitHi)) {
            reg |= kTgRvtrInitDone;
            state.rvtrPending &= ~1u;
        }
    } else if (offset == kTgRvtrCmd) {
        if ((state.rvtrPending & 2u) != 0 && !state.faults.rivtarCommandStuck &&
            m.NowNs() >= DoneAt(state.rvtrCommandLo, state.rvtrCommandHi)) {
            reg &= ~3u;
            state.rvtrPending &= ~2u;
        }
    } else if (!RvtrClearsOnRead(offset)) {
        return false;
    }
    *value = reg;
    if (sideEffects && RvtrClearsOnRead(offset)) {
        reg = 0;
    }
    return true;
}

bool RvtrWrite(ModelContext& m, u32 offset, u32 value) {
    TengigState& state = m.State<TengigState>();
    if (offset != kTgRvtrCtrl && offset != kTgRvtrCmd) {
        return false;
    }
    state.regs[offset / 4] = value;
    const u64 done = m.NowNs() + kTgRvtrBusyNs;
    if (offset == kTgRvtrCtrl) {
        if ((value & kTgRvtrInitDone) == 0) {
            state.rvtrInitLo = static_cast<u32>(done);
            state.rvtrInitHi = static_cast<u32>(done >> 32);
            state.rvtrFilters = 0;
            state.rvtrPending |= 1u;
        }
        return true;
    }
    if (value & kTgRvtrClearTable) {
        state.rvtrFilters = 0;
    }
    if ((value & 3u) != 0) {
        if ((value & 3u) == 1) {
            ++state.rvtrFilters;
        } else if ((value & 3u) == 2 && state.rvtrFilters != 0) {
            --state.rvtrFilters;
        }
        state.rvtrCommandLo = static_cast<u32>(done);
        state.rvtrCommandHi = static_cast<u32>(done >> 32);
        state.rvtrPending |= 2u;
    }
    return true;
}

}  // namespace

// ---- Descriptor caches ----

namespace {

constexpr u32 kTgZrmRxCache = 0x02F08;
constexpr u32 kTgZrmTxCache = 0x07F08;
constexpr u32 kTgZrmCacheRequest = 1u << 23;
constexpr u32 kTgTxCacheLine = 0x082CC;
constexpr u32 kTgTxCacheReady = 1u << 31;
constexpr u32 kTgCacheNs = 2000;

bool CacheRegister(ModelContext& m, u32 offset) {
    return TengigIsFirstGeneration(m.setup.device) ? offset == kTgZrmRxCache || offset == kTgZrmTxCache
                                                   : offset == kTgTxCacheLine;
}

}  // namespace

bool TengigOffloadRead(ModelContext& m, u32 offset, bool sideEffects, u32* value) {
    TengigState& state = m.State<TengigState>();
    if (CacheRegister(m, offset)) {
        u32& reg = state.regs[offset / 4];
        if (m.NowNs() >= DoneAt(state.cacheLo, state.cacheHi)) {
            reg = offset == kTgTxCacheLine ? reg | kTgTxCacheReady : reg & ~kTgZrmCacheRequest;
        }
        *value = reg;
        return true;
    }
    if (!HasSecurity(m)) {
        return false;
    }
    if (offset != kTgIpsTxIndex && offset != kTgIpsRxIndex) {
        return RvtrRead(m, offset, sideEffects, value);
    }
    *value = IndexValue(m, offset);
    return true;
}

bool TengigOffloadWrite(ModelContext& m, u32 offset, u32 value) {
    TengigState& state = m.State<TengigState>();
    if (CacheRegister(m, offset)) {
        // A line asked for: its words are in the data registers (plain
        // storage a test fills) after kTgCacheNs.
        state.regs[offset / 4] = offset == kTgTxCacheLine ? value & ~kTgTxCacheReady : value;
        const u64 done = m.NowNs() + kTgCacheNs;
        state.cacheLo = static_cast<u32>(done);
        state.cacheHi = static_cast<u32>(done >> 32);
        return true;
    }
    if (!HasSecurity(m)) {
        return false;
    }
    if (offset != kTgIpsTxIndex && offset != kTgIpsRxIndex) {
        return RvtrWrite(m, offset, value);
    }
    state.regs[offset / 4] = value;
    if ((value & (kTgIpsWrite | kTgIpsRead)) == 0) {
        return true;
    }
    if (offset == kTgIpsTxIndex) {
        TxCommand(m, value);
    } else {
        RxCommand(m, value);
    }
    return true;
}

void TengigOffloadReset(ModelContext& m) {
    TengigState& state = m.State<TengigState>();
    memset(&state.security, 0, sizeof(TengigSecurityTables));
    state.rvtrFilters = 0;
    state.rvtrPending = 0;
}

}  // namespace models
}  // namespace simhost
