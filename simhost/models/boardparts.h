// The chips a controller model wires to its pins or windows: a Microwire
// EEPROM and a parallel flash, one part per image file and process, with
// the call in progress as their time source and trace sink. Every model
// keeps its chips in a ChipCache and marks its calls with a CallScope.
#pragma once

#include "simhost/chips/parallelflash.h"
#include "simhost/chips/spiflash.h"
#include "simhost/devmodel.h"
#include "simhost/models/gigabit.h"

#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace simhost {
namespace boardparts {

// Marks the model call in progress for the chips' clock and trace lines
// (the chips outlive any one call). Calls nest: the innermost is the one.
class CallScope {
public:
    explicit CallScope(ModelContext& m);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    ModelContext* previous_;
};

// The call in progress (nullptr outside any), its virtual time (0 outside
// any call), and a line into its trace (dropped outside any call).
ModelContext* Call();
u64 CallClockNs();
void TraceFromCall(const std::string& line);
// A hand-clocked part of the call's function is selected or not (see
// ModelContext::PinsSelected).
void PinsFromCall(bool selected);

// The process's chips, one per image file, shared by every function naming
// the file. A chip is remade when the file is another one (a host made
// again in the same place) or the setup asks for another chip (the key);
// within one attachment the host's files stay the files they were, so the
// file is not looked at again. With holdFile the cache keeps the file open,
// so that a new file of the name is another inode while the old chip lives.
// Never destroyed: static destructors may still call.
template <typename Chip, typename Key>
class ChipCache {
public:
    explicit ChipCache(bool holdFile = false) : holdFile_(holdFile) {}
    ChipCache(const ChipCache&) = delete;
    ChipCache& operator=(const ChipCache&) = delete;

    // The chip behind the file at path for key; make(path) makes one (a
    // std::unique_ptr<Chip>, empty when it cannot). *made says whether this
    // call made it. nullptr when the file is missing or make failed.
    template <typename Make>
    Chip* Get(ModelContext& m, const std::string& path, const Key& key, Make make, bool* made = nullptr) {
        if (made != nullptr) {
            *made = false;
        }
        auto known = open_.find(path);
        if (known != open_.end() && known->second.chip && m.machine.attachment != 0 &&
            known->second.attachment == m.machine.attachment && known->second.key == key) {
            return known->second.chip.get();
        }
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            open_.erase(path);
            return nullptr;
        }
        Open& open = open_[path];
        open.attachment = m.machine.attachment;
        if (open.chip && open.fileDevice == info.st_dev && open.fileInode == info.st_ino && open.key == key) {
            return open.chip.get();
        }
        open.chip.reset();
        open.file.Close();
        if (holdFile_) {
            open.file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (open.file.fd < 0 || fstat(open.file.fd, &info) != 0) {
                open_.erase(path);
                return nullptr;
            }
        }
        std::unique_ptr<Chip> chip = make(path);
        if (!chip) {
            open_.erase(path);
            return nullptr;
        }
        open.fileDevice = info.st_dev;
        open.fileInode = info.st_ino;
        open.key = key;
        open.chip = std::move(chip);
        if (made != nullptr) {
            *made = true;
        }
        return open.chip.get();
    }

private:
    struct HeldFile {
        int fd = -1;
        HeldFile() = default;
        HeldFile(const HeldFile&) = delete;
        HeldFile& operator=(const HeldFile&) = delete;
        ~HeldFile() { Close(); }
        void Close() {
            if (fd >= 0) {
                close(fd);
                fd = -1;
            }
        }
    };
    struct Open {
        dev_t fileDevice = 0;
        ino_t fileInode = 0;
        Key key{};
        u64 attachment = 0;  // the file was looked at in this attachment
        HeldFile file;
        std::unique_ptr<Chip> chip;
    };

    bool holdFile_;
    std::map<std::string, Open> open_;
};

// An EEPROM part of the geometry over the image file at path, with the
// call in progress as its clock and trace; empty when the file will not do.
std::unique_ptr<models::GigabitEeprom> EepromPart(const models::EepromGeometry& geometry, const std::string& path);

// Erase, program and status-write times of a small SPI part, so that the
// host's polls stay few.
void QuickSpiTimes(chips::SpiFlashConfig* config);

// The setup's Microwire EEPROM part (its "eeprom" file, eeprom_words words,
// 6 address bits for 64 words, else 8) and parallel flash part ("flash",
// "flash_chip"); nullptr when the setup has none or the file is missing.
// With bySize, a setup naming no chip gets a JEDEC part of the image's size.
models::GigabitEeprom* EepromOf(ModelContext& m);
chips::ParallelFlash* FlashOf(ModelContext& m, bool bySize = false);

// The setup's serial flash part ("flash", "flash_bytes", "flash_chip"), one
// per image file and process, every function naming the file sharing it
// and its grant; nullptr when the setup has none or the file is missing.
models::GigabitFlash* SerialFlashOf(ModelContext& m);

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
