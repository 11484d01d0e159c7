// The gigabit controller's size-word lock and the firmware stand-in that
// runs the host's size-word patch: see gigabit.h.
#include "simhost/models/gigabit.h"

#include <cstdio>

namespace simhost {
namespace models {

namespace {

// Device identifiers of the zqj and zqk controllers.
const u16 kSizeWordLockIds[] = {0x105E, 0x105F, 0x1060, 0x10A0, 0x10A1, 0x10A4, 0x10A5, 0x10BC,
                                0x10C1, 0x10D5, 0x10D9, 0x10DA, 0x107D, 0x107E, 0x107F, 0x10B9};

// The patch's header words.
constexpr u32 kPatchLength = 0;  // words of the patch, header included
constexpr u32 kPatchTarget = 1;  // the word the patch writes
constexpr u32 kPatchSource = 2;  // the word whose value it writes there
constexpr u32 kPatchHeaderWords = 3;

}  // namespace

bool IsSizeWordLockFamily(u16 deviceId) {
    for (u16 id : kSizeWordLockIds) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

bool GigabitController::SizeWordLocked() {
    return config_.sizeWordLock && eeprom_ != nullptr && (config_.eecdStraps & kGbEecdPresent) != 0 &&
           !state_->faults.eepromInvalid;
}

// The firmware takes a request only when the host raised SWSM bit 2 before
// it and no patch is running.
void GigabitController::StartPatch() {
    RunPatch();
    if (!config_.sizeWordLock || eeprom_ == nullptr || !state_->patchRequest || state_->patchBusy) {
        return;
    }
    state_->patchRequest = 0;
    state_->patchBusy = 1;
    state_->patchDoneNs = Now() + static_cast<u64>(kGbPatchMs) * 1000000u;
    Reg(kGbFwsm) |= kGbFwsmBusy;
    eeprom_->Trace("firmware patch request");
}

// Once its time is up the firmware follows word 0xF8 to the patch, checks
// the header and the sum, and applies it; either way it drops busy.
void GigabitController::RunPatch() {
    if (!state_->patchBusy || state_->faults.firmwareIgnoresPatch || Now() < state_->patchDoneNs) {
        return;
    }
    const u32 words = eeprom_->Geometry().words;
    const u32 at = eeprom_->Word(kGbPatchPointerWord);
    const u32 length = at < words ? eeprom_->Word(at + kPatchLength) : 0;
    bool valid = at != 0 && length > kPatchHeaderWords && at + length <= words;
    if (valid) {
        u16 sum = 0;
        for (u32 i = 0; i < length; ++i) {
            sum = static_cast<u16>(sum + eeprom_->Word(at + i));
        }
        valid = sum == 0;
    }
    const u32 target = valid ? eeprom_->Word(at + kPatchTarget) : 0;
    const u32 source = valid ? eeprom_->Word(at + kPatchSource) : 0;
    if (valid && target < words && source < words) {
        const u16 value = eeprom_->Word(source);
        eeprom_->SetWord(target, value);
        char line[80];
        snprintf(line, sizeof(line), "firmware patch applied word=0x%04X value=0x%04X", target, value);
        eeprom_->Trace(line);
    } else {
        eeprom_->Trace("firmware patch rejected");
    }
    state_->patchBusy = 0;
    ++state_->patches;
    Reg(kGbFwsm) &= ~kGbFwsmBusy;
}

}  // namespace models
}  // namespace simhost
