// The chips a controller model wires to its pins or windows: a Microwire
// EEPROM and a parallel flash, one part per image file and process, with
// the call in progress as their time source and trace sink.
#pragma once

#include "simhost/chips/parallelflash.h"
#include "simhost/devmodel.h"
#include "simhost/models/gigabit.h"

namespace simhost {
namespace boardparts {

// Marks the model call in progress for the parts' clock and trace lines.
class CallScope {
public:
    explicit CallScope(ModelContext& m);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    ModelContext* previous_;
};

// The setup's Microwire EEPROM part (its "eeprom" file, eeprom_words words,
// 6 address bits for 64 words, else 8) and parallel flash part ("flash",
// "flash_chip"); nullptr when the setup has none or the file is missing.
// With bySize, a setup naming no chip gets a JEDEC part of the image's size.
models::GigabitEeprom* EepromOf(ModelContext& m);
chips::ParallelFlash* FlashOf(ModelContext& m, bool bySize = false);

// For one access: the EEPROM part's state from the model's record into the
// process's part, and back when the access is over.
class EepromScope {
public:
    EepromScope(ModelContext& m, models::GigabitEepromShared& state, u32& valid);
    ~EepromScope();
    EepromScope(const EepromScope&) = delete;
    EepromScope& operator=(const EepromScope&) = delete;
    models::GigabitEeprom* Part() { return part_; }

private:
    models::GigabitEepromShared& state_;
    models::GigabitEeprom* part_;
};

}  // namespace boardparts
}  // namespace simhost
