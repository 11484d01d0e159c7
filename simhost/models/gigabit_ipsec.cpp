// The zqp's IPsec receive SA table: 256 entries behind the staging
// registers 0xB404-0xB42C.
//
// A write of the receive SA control (0xB408) with the valid bit 30 stores
// what the staging registers hold (salt 0xB404, SPI 0xB40C, key
// 0xB410-0xB41C, address 0xB420-0xB42C, the control's bits 0-7 and 30) as a
// new entry and raises the in-use count in bits 8-16. The hardware picks
// the entry; this model keeps the entries in use packed at 0 to count - 1,
// so a new one takes the index the count had. A write of the index
// register (0xB400) with bit 31 | j loads entry j into the staging
// registers (the request bit does not stay); a control write with bit 30
// clear after such a load frees entry j, and the entries above it move
// down one. A write to a full table stores nothing. The busy bit 31 of the
// control reads set for kGbIpsecBusyNs of virtual time after each add,
// load or free (for good with the ipsec_busy_stuck knob); the count bits
// and the busy bit are not written. A global reset empties the table.
#include "simhost/models/gigabit.h"

#include <cstring>

namespace simhost {
namespace models {

namespace {

constexpr u32 kEntryControlBits = 0x400000FFu;

}  // namespace

void GigabitController::IpsecReset() {
    GigabitState& s = *state_;
    s.saBusyUntilNs = 0;
    s.saCount = 0;
    s.saLoaded = 0;
    memset(s.sa, 0, sizeof(s.sa));
}

bool GigabitController::IpsecRead(u32 offset, u32* value) const {
    if (offset != kGbIpsecRxSaControl) {
        return false;
    }
    const GigabitState& s = *state_;
    const bool busy = state_->faults.ipsecBusyStuck || Now() < s.saBusyUntilNs;
    *value = (s.regs[offset / 4] & ~(kGbIpsecRxSaCountMask | kGbIpsecBusy)) |
             ((s.saCount << kGbIpsecRxSaCountShift) & kGbIpsecRxSaCountMask) | (busy ? kGbIpsecBusy : 0);
    return true;
}

bool GigabitController::IpsecWrite(u32 offset, u32 value) {
    GigabitState& s = *state_;
    if (offset == kGbIpsecRxSaIndex) {
        Reg(offset) = value & ~kGbIpsecRxSaReadRequest;
        if (value & kGbIpsecRxSaReadRequest) {
            const u32 j = value & (kGbIpsecRxSaEntries - 1);
            const GigabitRxSa& e = s.sa[j];
            Reg(kGbIpsecRxSaSalt) = e.salt;
            Reg(kGbIpsecRxSaSpi) = e.spi;
            for (u32 i = 0; i < 4; ++i) {
                Reg(kGbIpsecRxSaKey + 4 * i) = e.key[i];
                Reg(kGbIpsecRxSaAddress + 4 * i) = e.address[i];
            }
            Reg(kGbIpsecRxSaControl) = e.control;
            s.saLoaded = j + 1;
            s.saBusyUntilNs = Now() + kGbIpsecBusyNs;
        }
        return true;
    }
    if (offset != kGbIpsecRxSaControl) {
        return false;
    }
    Reg(offset) = value & ~(kGbIpsecRxSaCountMask | kGbIpsecBusy);
    if (value & kGbIpsecRxSaValid) {
        if (s.saCount < kGbIpsecRxSaEntries) {
            GigabitRxSa& e = s.sa[s.saCount];
            e.salt = Reg(kGbIpsecRxSaSalt);
            e.spi = Reg(kGbIpsecRxSaSpi);
            for (u32 i = 0; i < 4; ++i) {
                e.key[i] = Reg(kGbIpsecRxSaKey + 4 * i);
                e.address[i] = Reg(kGbIpsecRxSaAddress + 4 * i);
            }
            e.control = value & kEntryControlBits;
            ++s.saCount;
        } else if (trace_) {
            trace_("ipsec receive SA dropped: the table is full");
        }
        s.saBusyUntilNs = Now() + kGbIpsecBusyNs;
    } else if (s.saLoaded != 0) {
        const u32 j = s.saLoaded - 1;
        if (j < s.saCount) {
            memmove(&s.sa[j], &s.sa[j + 1], (s.saCount - j - 1) * sizeof(GigabitRxSa));
            --s.saCount;
            memset(&s.sa[s.saCount], 0, sizeof(GigabitRxSa));
        }
        s.saBusyUntilNs = Now() + kGbIpsecBusyNs;
    }
    s.saLoaded = 0;
    return true;
}

}  // namespace models
}  // namespace simhost
