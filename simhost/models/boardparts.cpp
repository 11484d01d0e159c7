// The chips behind a controller model's pins and windows (see boardparts.h).
#include "simhost/models/boardparts.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace simhost {
namespace boardparts {

namespace {

// The call in progress: the chips' time source and trace sink reach the
// host through it.
ModelContext* Global_PartCall = nullptr;

// The parts' keys: the words (or bytes) and the chip asked for.
using PartKey = std::pair<u32, std::string>;

// The cache is made on first use and reached through a static pointer, so no destructor runs for
// it at exit. It is built without holdFile, which leaves device and inode numbers as the test for
// a replaced image.
ChipCache<models::GigabitEeprom, PartKey>& EepromParts() {
    static auto* parts = new ChipCache<models::GigabitEeprom, PartKey>();
    return *parts;
}

ChipCache<chips::ParallelFlash, PartKey>& FlashParts() {
    static auto* parts = new ChipCache<chips::ParallelFlash, PartKey>();
    return *parts;
}

}  // namespace

// Saves the outer call's context so that a nested call, from this model or another, can hand it
// back when it ends.
CallScope::CallScope(ModelContext& m) : previous_(Global_PartCall) {
    Global_PartCall = &m;
}

CallScope::~CallScope() {
    Global_PartCall = previous_;
}

ModelContext* Call() {
    return Global_PartCall;
}

// Chips are given this function rather than a context, because a cached chip outlives the
// ModelContext that was current when it was made.
u64 CallClockNs() {
    return Global_PartCall != nullptr ? Global_PartCall->NowNs() : 0;
}

void TraceFromCall(const std::string& line) {
    if (Global_PartCall != nullptr) {
        // The line goes through "%s" so that a percent sign in a chip's text is not taken as a
        // format.
        Global_PartCall->Trace("%s", line.c_str());
    }
}

void PinsFromCall(bool selected) {
    if (Global_PartCall != nullptr) {
        Global_PartCall->PinsSelected(selected);
    }
}

// The lambda runs inside Get, and then only when no cached chip fits, so capturing m by reference
// is enough. A changed word count changes the key and so remakes the part.
models::GigabitEeprom* EepromOf(ModelContext& m) {
    if (m.setup.eeprom.empty()) {
        return nullptr;
    }
    return EepromParts().Get(m, m.HostDir() + "/" + m.setup.eeprom, PartKey(m.setup.eepromWords, "microwire"),
                             [&m](const std::string& path) {
                                 models::EepromGeometry geometry;
                                 geometry.kind = models::EepromKind::Microwire;
                                 geometry.words = m.setup.eepromWords;
                                 // 64 words give 6 address bits; 256 words, like every other
                                 // count, give 8.
                                 geometry.addressBits = m.setup.eepromWords == 64 ? 6 : 8;
                                 return EepromPart(geometry, path);
                             });
}

std::unique_ptr<models::GigabitEeprom> EepromPart(const models::EepromGeometry& geometry, const std::string& path) {
    std::unique_ptr<models::GigabitEeprom> part(new models::GigabitEeprom(geometry, CallClockNs));
    std::string error;
    // A failed open returns an empty pointer, which makes ChipCache::Get drop its entry and answer
    // nullptr, so a later call tries again.
    if (!part->OpenImage(path, &error)) {
        part.reset();
    } else {
        part->SetTraceSink(TraceFromCall);
        part->SetSelectSink(PinsFromCall);
    }
    return part;
}

// Changes the erase entries already present, so the config must be filled in first. Entries with
// unit 0 take 400 us, the others 40 us.
void QuickSpiTimes(chips::SpiFlashConfig* config) {
    for (chips::SpiEraseOp& op : config->erase) {
        op.timeUs = op.unit == 0 ? 400 : 40;
    }
    config->pageProgramUs = 8;
    config->byteProgramUs = 1;
    config->statusWriteUs = 10;
}

// The JEDEC parts a board carries when the setup names none, by size.
static u16 JedecPartOfSize(u32 bytes) {
    // Each limit is inclusive: 65536 bytes give 0xBFD4, 100000 bytes 0xBFD5, and anything above
    // 262144 bytes 0xBFD7.
    return bytes <= 65536 ? 0xBFD4 : bytes <= 131072 ? 0xBFD5 : bytes <= 262144 ? 0xBFD6 : 0xBFD7;
}

chips::ParallelFlash* FlashOf(ModelContext& m, bool bySize) {
    if (m.setup.flash.empty()) {
        return nullptr;
    }
    chips::ParallelFlash* flash =
        FlashParts().Get(m, m.HostDir() + "/" + m.setup.flash, PartKey(m.setup.flashBytes, m.setup.flashChip),
                         [&m, bySize](const std::string& path) {
                             std::unique_ptr<chips::ParallelFlash> part;
                             chips::ParallelFlashConfig config;
                             // The size picks the id only when the caller asks for it and the
                             // setup names no chip. Otherwise the name is read as a hexadecimal
                             // id, "BFD6" becoming 0xBFD6.
                             const u16 id = bySize && m.setup.flashChip.empty()
                                                ? JedecPartOfSize(m.setup.flashBytes)
                                                : static_cast<u16>(strtoul(m.setup.flashChip.c_str(), nullptr, 16));
                             // An id without a known configuration leaves part empty, and the
                             // caller gets nullptr just as for a missing file.
                             if (chips::ParallelFlashConfigForChip(id, &config)) {
                                 part.reset(new chips::ParallelFlash(config, CallClockNs));
                                 if (!part->OpenImage(path)) {
                                     part.reset();
                                 }
                             }
                             return part;
                         });
    if (flash != nullptr) {
        // Set at every call, not just when the chip is made, since a cached chip would otherwise
        // keep the faults of an earlier setup.
        flash->Faults() = ChipFaultsOf(m.setup.flashFaults);
    }
    return flash;
}

// The cache holds the file open, so that the file's inode number cannot
// pass to a new file of the same name (a host made again in the same place)
// while the old mapping lives.
models::GigabitFlash* SerialFlashOf(ModelContext& m) {
    if (m.setup.flash.empty()) {
        return nullptr;
    }
    // The true asks the cache to hold the file open. The key carries size and chip name, so a
    // change of either remakes the part.
    static auto* parts = new ChipCache<models::GigabitFlash, PartKey>(true);
    return parts->Get(m, m.HostDir() + "/" + m.setup.flash, PartKey(m.setup.flashBytes, m.setup.flashChip),
                      [&m](const std::string& path) {
                          std::unique_ptr<models::GigabitFlash> part;
                          chips::SpiFlashConfig config;
                          if (models::GigabitFlashConfig(m.setup.flashChip, m.setup.flashBytes, &config)) {
                              part.reset(new models::GigabitFlash(config, CallClockNs));
                              if (!part->OpenImage(path)) {
                                  part.reset();
                              } else {
                                  part->SetTraceSink(TraceFromCall);
                                  part->SetSelectSink(PinsFromCall);
                              }
                          }
                          return part;
                      });
}

// The part is shared by every function naming the image, so the state left in it may belong to
// another one. Loading this function's record first keeps their half-clocked commands apart.
EepromScope::EepromScope(ModelContext& m, models::GigabitEepromShared& state, u32& valid)
    : state_(state), part_(EepromOf(m)) {
    if (part_ == nullptr) {
        return;
    }
    if (!valid) {
        // First use of the record: a throwaway part of the same geometry supplies the starting
        // state, so the shared part's present state does not leak into it. No image is opened for
        // it.
        models::GigabitEeprom fresh(part_->Geometry(), chips::TimeSource());
        fresh.SaveState(&state_);
        valid = 1;
    }
    part_->LoadState(state_);
    part_->Array().Faults() = EepromFaultsOf(m);
}

// Stores what the access changed. Without it the next scope would load the old state and lose the
// clock edges driven in this one.
EepromScope::~EepromScope() {
    if (part_ != nullptr) {
        part_->SaveState(&state_);
    }
}

}  // namespace boardparts
}  // namespace simhost
