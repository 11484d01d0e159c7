// The extended interrupt causes of the gigabit controllers above MAC type
// 61 (zqp, zqu, zqx): EICR and its set, mask and auto-clear registers. A
// cause fires when it is raised through EICS while EIMS enables it, or
// when EIMS enables a cause already pending; the causes that fire go to
// the function's MSI-X logic (gigabit_model.cpp), which writes entry v's
// message for cause v or leaves it pending under the entry's mask, and
// clears the cause from EICR after a delivery when EIAC names it.
#include "simhost/models/gigabit.h"

namespace simhost {
namespace models {

bool GigabitController::ExtendedCauseRead(u32 offset, u32* value) {
    switch (offset) {
    case kGbEicr:
        *value = Reg(kGbEicr);
        Reg(kGbEicr) = 0;
        return true;
    case kGbEics:
    case kGbEimc:
        *value = 0;  // write-only
        return true;
    default:
        return false;
    }
}

bool GigabitController::ExtendedCauseWrite(u32 offset, u32 value) {
    switch (offset) {
    case kGbEics:
        Reg(kGbEicr) |= value;
        if ((value & Reg(kGbEims)) != 0 && vectorSink_) {
            vectorSink_(value & Reg(kGbEims));
        }
        return true;
    case kGbEims: {
        const u32 enabled = value & ~Reg(kGbEims);
        Reg(kGbEims) |= value;
        if ((enabled & Reg(kGbEicr)) != 0 && vectorSink_) {
            vectorSink_(enabled & Reg(kGbEicr));
        }
        return true;
    }
    case kGbEimc:
        Reg(kGbEims) &= ~value;
        return true;
    case kGbEicr:
        Reg(kGbEicr) &= ~value;  // a write clears the causes it names
        return true;
    default:
        return false;  // GPIE, EIAC: storage
    }
}

}  // namespace models
}  // namespace simhost
