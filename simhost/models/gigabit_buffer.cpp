// The packet buffer and the descriptor caches of the zqn family.
//
// The zqn (shared-code type 24): the buffer is PBA's total (its two
// shares, in KB); the page register 0x3400 selects the 4 KB page of it
// that 0x10000-0x10FFF show. A window dword beyond the buffer reads 0 and
// takes no writes.
//
// The zqp (type 25): three regions, receive (0), transmit (1) and the third
// buffer (2), each as large as the two KB fields of its size register
// (0x2404 bits 0-6 and 16-22, 0x3404 bits 0-5 and 16-21, 0x3004 bits 0-4
// and 16-20), at most 64 KB (the 16 address bits). A write of the indirect
// control 0x3100 with bit 30 loads the 16-byte block at the byte address
// of bits 0-15 (low 4 bits ignored) in the region of bits 19-20 into
// 0x3110-0x311C; with bit 31 it stores those four dwords there; both
// request bits clear themselves. A block outside its region loads zeros
// and stores nothing. The size registers reset to 32 KB receive, 20 KB
// transmit and no third buffer (0x20, 0x14, 0).
//
// The zqu and zqx: the same window (address bits 0-17) on one buffer for
// all the adapter's ports, its receive region 0 of 160 KB and transmit
// region 1 of 96 KB (enough for four ports at the reset size codes 0 of
// 0x2404 and 0x3404: 36 KB and 20 KB each); the drivers place port f at
// f x its size. 0x5B30 shows bits 2, 8, 12 and 16 for the ports 0-3 the
// adapter has (the functions naming its EEPROM image) after every reset.
//
// The descriptor caches (the whole family): four pages of 1024 dwords per
// direction, the page that 0x6000-0x6FFF (receive) and 0x7000-0x7FFF
// (transmit) show selected by bits 0-1 of 0x25FC and 0x35FC; on the zqu
// and zqx one pair of caches serves the adapter. Storage only: the rings
// do not fill them.
//
// The contents of the buffer and the caches survive a global reset.
//
// The FIFO fault knob (fifo_fault_dword and its rows) spoils host reads of
// one dword of the mapped buffer or of the zqn's page window: every read,
// or with fifo_fault_once only the first read after each write of it.
#include "simhost/models/gigabit.h"

#include <algorithm>
#include <cstring>

namespace simhost {
namespace models {

namespace {

constexpr u32 kPba = 0x1000;  // the receive share in bits 15-0, the rest in 31-16 (KB)
constexpr u32 kZqn = 24;
constexpr u32 kZqp = 25;
constexpr u32 kPageBytes = 0x1000;
constexpr u32 kReadRequest = 0x40000000;
constexpr u32 kWriteRequest = 0x80000000;
constexpr u32 kRegionShift = 19;
constexpr u32 kAddressMask = 0xFFFF;
constexpr u32 kZquAddressMask = 0x3FFFF;

u32 TwoFields(u32 value, u32 mask) {
    return (value & mask) + ((value >> 16) & mask);
}

}  // namespace

void GigabitController::PacketBufferReset() {
    if (config_.zqnType == kZqp) {
        Reg(kGbRxBufferSize) = 0x20;
        Reg(kGbTxBufferSize) = 0x14;
        Reg(kGbThirdBufferSize) = 0;
    }
    if (config_.portSections) {
        static const u32 kPortBits[4] = {0x4, 0x100, 0x1000, 0x10000};
        const u32 ports = config_.adapterPorts != 0 ? config_.adapterPorts : 1u << config_.function;
        u32 enables = 0;
        for (u32 p = 0; p < 4; ++p) {
            enables |= (ports >> p) & 1 ? kPortBits[p] : 0;
        }
        Reg(kGbPortEnables) = enables;
    }
}

u32* GigabitController::CacheDword(u32 offset) const {
    if (offset < kGbRxCacheWindow || offset >= kGbTxCacheWindow + 4 * kGbCachePageDwords) {
        return nullptr;
    }
    const u32 direction = offset >= kGbTxCacheWindow ? 1 : 0;
    const u32 page = state_->regs[(direction ? kGbTxCachePage : kGbRxCachePage) / 4] & (kGbCachePages - 1);
    GigabitState* owner = config_.portSections && lead_ != nullptr ? lead_ : state_;
    return &owner->descriptorCache[direction][page][(offset % (4 * kGbCachePageDwords)) / 4];
}

bool GigabitController::PacketBufferRead(u32 offset, u32* value) const {
    if (const u32* dword = CacheDword(offset)) {
        *value = *dword;
        return true;
    }
    if (config_.zqnType != kZqn || offset < kGbPacketWindow || offset >= kGbPacketWindow + kPageBytes) {
        return false;
    }
    const u32 pba = state_->regs[kPba / 4];
    const u32 total = std::min<u32>(((pba & 0xFFFF) + (pba >> 16)) * 1024, kGbPacketBufferBytes);
    const u32 at = state_->regs[kGbPacketPage / 4] * kPageBytes + (offset - kGbPacketWindow);
    *value = 0;
    if (at + 4 <= total) {
        memcpy(value, state_->packetBuffer + at, 4);
    }
    return true;
}

bool GigabitController::PacketBufferByte(u32 offset, u32* at) const {
    if (offset < kGbPacketWindow) {
        return false;
    }
    if (config_.zqnType == kZqn) {
        if (offset >= kGbPacketWindow + kPageBytes) {
            return false;
        }
        *at = Reg(kGbPacketPage) * kPageBytes + (offset - kGbPacketWindow);
        return true;
    }
    // The generations before the zqn map the whole buffer from 0x10000.
    if (config_.zqnType != 0 || config_.portSections) {
        return false;
    }
    *at = offset - kGbPacketWindow;
    return true;
}

u32 GigabitController::FifoFault(u32 at, u32 value) {
    const GigabitFaults& f = state_->faults;
    if (at / 4 != f.fifoFaultDword) {
        return value;
    }
    const bool armed = state_->fifoFaultArmed != 0;
    state_->fifoFaultArmed = 0;
    if (f.fifoFaultOnce && !armed) {
        return value;
    }
    return (value & ~f.fifoStuck0) | f.fifoStuck1;
}

void GigabitController::FifoWritten(u32 at) {
    if (at / 4 == state_->faults.fifoFaultDword) {
        state_->fifoFaultArmed = 1;
    }
}

bool GigabitController::PacketBufferWrite(u32 offset, u32 value) {
    GigabitState& s = *state_;
    if (u32* dword = CacheDword(offset)) {
        *dword = value;
        return true;
    }
    if (config_.zqnType == kZqn && offset >= kGbPacketWindow && offset < kGbPacketWindow + kPageBytes) {
        const u32 pba = Reg(kPba);
        const u32 total = std::min<u32>(((pba & 0xFFFF) + (pba >> 16)) * 1024, kGbPacketBufferBytes);
        const u32 at = Reg(kGbPacketPage) * kPageBytes + (offset - kGbPacketWindow);
        if (at + 4 <= total) {
            memcpy(s.packetBuffer + at, &value, 4);
        }
        return true;
    }
    if ((config_.zqnType != kZqp && !config_.portSections) || offset != kGbPacketIndirect) {
        return false;
    }
    Reg(offset) = value & ~(kReadRequest | kWriteRequest);
    if (!(value & (kReadRequest | kWriteRequest))) {
        return true;
    }
    const u32 region = (value >> kRegionShift) & 3;
    bool inside = false;
    u8* block = nullptr;
    if (config_.portSections) {
        // The adapter's one buffer: the receive region, then the transmit one.
        u8* buffer = lead_ != nullptr ? lead_->packetBuffer : s.packetBuffer;
        const u32 address = value & kZquAddressMask & ~0xFu;
        const u32 room = region == 0 ? kGbZquRxRegionBytes : region == 1 ? kGbZquTxRegionBytes : 0;
        inside = address + 16 <= room;
        block = inside ? buffer + (region == 0 ? 0 : kGbZquRxRegionBytes) + address : nullptr;
    } else {
        const u32 address = value & kAddressMask & ~0xFu;
        u32 size = 0;
        if (region == 0) {
            size = TwoFields(Reg(kGbRxBufferSize), 0x7F);
        } else if (region == 1) {
            size = TwoFields(Reg(kGbTxBufferSize), 0x3F);
        } else if (region == 2) {
            size = TwoFields(Reg(kGbThirdBufferSize), 0x1F);
        }
        inside = address + 16 <= std::min<u32>(size * 1024, kGbPacketRegionBytes);
        block = inside ? s.packetBuffer + region * kGbPacketRegionBytes + address : nullptr;
    }
    if (value & kReadRequest) {
        for (u32 i = 0; i < 4; ++i) {
            u32 word = 0;
            if (inside) {
                memcpy(&word, block + 4 * i, 4);
            }
            Reg(kGbPacketIndirectData + 4 * i) = word;
        }
    }
    if ((value & kWriteRequest) && inside) {
        for (u32 i = 0; i < 4; ++i) {
            const u32 word = Reg(kGbPacketIndirectData + 4 * i);
            memcpy(block + 4 * i, &word, 4);
        }
    }
    return true;
}

}  // namespace models
}  // namespace simhost
