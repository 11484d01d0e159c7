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

u64 CallClockNs() {
    return Global_PartCall != nullptr ? Global_PartCall->NowNs() : 0;
}

void TraceFromPart(const std::string& line) {
    if (Global_PartCall != nullptr) {
        Global_PartCall->Trace("%s", line.c_str());
    }
}

struct OpenPart {
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    u32 size = 0;
    std::string chip;
    u64 attachment = 0;
    std::unique_ptr<models::GigabitEeprom> eeprom;
    std::unique_ptr<chips::ParallelFlash> flash;
};

std::map<std::string, OpenPart>& OpenParts() {
    static auto* parts = new std::map<std::string, OpenPart>();  // never destroyed: static destructors may still call
    return *parts;
}

// The part behind an image file, remade when the file is another one (a
// host made again in the same place) or the setup names another part.
OpenPart* PartOf(ModelContext& m, const std::string& file, u32 size, const std::string& chip) {
    if (file.empty()) {
        return nullptr;
    }
    const std::string path = m.HostDir() + "/" + file;
    auto known = OpenParts().find(path);
    if (known != OpenParts().end() && m.machine.attachment != 0 && known->second.attachment == m.machine.attachment &&
        known->second.size == size && known->second.chip == chip) {
        return &known->second;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return nullptr;
    }
    OpenPart& open = OpenParts()[path];
    open.attachment = m.machine.attachment;
    if ((open.eeprom || open.flash) && open.fileDevice == info.st_dev && open.fileInode == info.st_ino &&
        open.size == size && open.chip == chip) {
        return &open;
    }
    open.eeprom.reset();
    open.flash.reset();
    open.fileDevice = info.st_dev;
    open.fileInode = info.st_ino;
    open.size = size;
    open.chip = chip;
    return &open;
}

}  // namespace

CallScope::CallScope(ModelContext& m) : previous_(Global_PartCall) {
    Global_PartCall = &m;
}

CallScope::~CallScope() {
    Global_PartCall = previous_;
}

models::GigabitEeprom* EepromOf(ModelContext& m) {
    OpenPart* open = PartOf(m, m.setup.eeprom, m.setup.eepromWords, "microwire");
    if (open == nullptr) {
        return nullptr;
    }
    if (!open->eeprom) {
        models::EepromGeometry geometry;
        geometry.kind = models::EepromKind::Microwire;
        geometry.words = m.setup.eepromWords;
        geometry.addressBits = m.setup.eepromWords == 64 ? 6 : 8;
        std::unique_ptr<models::GigabitEeprom> part(new models::GigabitEeprom(geometry, CallClockNs));
        if (!part->OpenImage(m.HostDir() + "/" + m.setup.eeprom)) {
            OpenParts().erase(m.HostDir() + "/" + m.setup.eeprom);
            return nullptr;
        }
        part->SetTraceSink(TraceFromPart);
        open->eeprom = std::move(part);
    }
    return open->eeprom.get();
}

// The JEDEC parts a board carries when the setup names none, by size.
static u16 JedecPartOfSize(u32 bytes) {
    return bytes <= 65536 ? 0xBFD4 : bytes <= 131072 ? 0xBFD5 : bytes <= 262144 ? 0xBFD6 : 0xBFD7;
}

chips::ParallelFlash* FlashOf(ModelContext& m, bool bySize) {
    OpenPart* open = PartOf(m, m.setup.flash, m.setup.flashBytes, m.setup.flashChip);
    if (open == nullptr) {
        return nullptr;
    }
    if (!open->flash) {
        chips::ParallelFlashConfig config;
        const u16 id = bySize && m.setup.flashChip.empty()
                           ? JedecPartOfSize(m.setup.flashBytes)
                           : static_cast<u16>(strtoul(m.setup.flashChip.c_str(), nullptr, 16));
        if (!chips::ParallelFlashConfigForChip(id, &config)) {
            OpenParts().erase(m.HostDir() + "/" + m.setup.flash);
            return nullptr;
        }
        std::unique_ptr<chips::ParallelFlash> part(new chips::ParallelFlash(config, CallClockNs));
        if (!part->OpenImage(m.HostDir() + "/" + m.setup.flash)) {
            OpenParts().erase(m.HostDir() + "/" + m.setup.flash);
            return nullptr;
        }
        open->flash = std::move(part);
    }
    open->flash->Faults() = ChipFaultsOf(m.setup.flashFaults);
    return open->flash.get();
}

EepromScope::EepromScope(ModelContext& m, models::GigabitEepromShared& state, u32& valid)
    : state_(state), part_(EepromOf(m)) {
    if (part_ == nullptr) {
        return;
    }
    if (!valid) {
        models::GigabitEeprom fresh(part_->Geometry(), chips::TimeSource());
        fresh.SaveState(&state_);
        valid = 1;
    }
    part_->LoadState(state_);
    part_->Array().Faults() = EepromFaultsOf(m);
}

EepromScope::~EepromScope() {
    if (part_ != nullptr) {
        part_->SaveState(&state_);
    }
}

}  // namespace boardparts
}  // namespace simhost
