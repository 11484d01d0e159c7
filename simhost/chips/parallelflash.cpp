/*
 * Two state machines share one byte image. Write picks the machine by the configured command set.
 * The unlock-sequence machine advances step_, starts the busy timer for each accepted operation
 * and answers reads with status until it runs out. The two-byte machine advances twoByte_, leaves
 * that timer unstarted and decides whether an operation took effect when the next command arrives.
 * Reads change state too: a read can commit a pending page load and flips the toggle bit while
 * busy, so the order of reads and writes matters.
 */
#include "simhost/chips/parallelflash.h"

#include <cstring>

namespace simhost {
namespace chips {

namespace {

// Compared with the low 15 bits only, so on a larger part 0xD555 counts as 0x5555 as well.
constexpr uint32_t kCommandAddress1 = 0x5555;
constexpr uint32_t kCommandAddress2 = 0x2AAA;

struct ParallelRow {
    uint16_t id;
    uint32_t size;
    ParallelCommandSet commands;
    uint32_t pageSize;
};

// The parallel parts the adapters carry.
const ParallelRow Global_ParallelFlashRows[] = {
    {0x1FDC, 32768, ParallelCommandSet::Jedec, 64},    // ATMEL 29C257
    {0x31B9, 32768, ParallelCommandSet::TwoByte, 0},   // Catalyst 28F256
    {0x1F03, 65536, ParallelCommandSet::Jedec, 0},     // Atmel AT49BV512
    {0x1F3D, 65536, ParallelCommandSet::Jedec, 0},     // Atmel AT29LV512, programmed byte by byte
    {0x2002, 65536, ParallelCommandSet::TwoByte, 0},   // ST Micro 28F512
    {0x2027, 65536, ParallelCommandSet::Jedec, 0},     // ST Micro 29W512B
    {0x31B8, 65536, ParallelCommandSet::TwoByte, 0},   // Catalyst 28F512
    {0xBF3D, 65536, ParallelCommandSet::Jedec, 128},   // SST 29LE512
    {0xBFB4, 65536, ParallelCommandSet::Jedec, 0},     // SST 39SF512
    {0xBFD4, 65536, ParallelCommandSet::Jedec, 0},     // SST 39VF512
    {0x1F05, 131072, ParallelCommandSet::Jedec, 0},    // Atmel AT49LV001
    {0x1F17, 131072, ParallelCommandSet::Jedec, 0},    // Atmel AT49LV010
    {0x1F35, 131072, ParallelCommandSet::Jedec, 128},  // Atmel AT29LV010
    {0x31B4, 131072, ParallelCommandSet::TwoByte, 0},  // Catalyst zsa
    {0x89B4, 131072, ParallelCommandSet::TwoByte, 0},  // Kavex zsa
    {0xBFD5, 131072, ParallelCommandSet::Jedec, 0},    // SST 39VF010
    {0x012A, 262144, ParallelCommandSet::TwoByte, 0},  // AMD zsb
    {0x1F07, 262144, ParallelCommandSet::Jedec, 0},    // ATMEL 49LV002
    {0x1FBA, 262144, ParallelCommandSet::Jedec, 256},  // ATMEL 29LV020
    {0x31BD, 262144, ParallelCommandSet::TwoByte, 0},  // Catalyst zsb
    {0x89BD, 262144, ParallelCommandSet::TwoByte, 0},  // Kavex zsb
    {0xBFD6, 262144, ParallelCommandSet::Jedec, 0},    // SST 39VF020
    {0x1F13, 524288, ParallelCommandSet::Jedec, 0},    // ATMEL 49LV040
    {0xBFD7, 524288, ParallelCommandSet::Jedec, 0},    // SST 39VF040
};

}  // namespace

// Only identity, size, command set and page size come from the table; sector size and all times
// keep the defaults of the config struct. On an unknown id *config is left untouched.
bool ParallelFlashConfigForChip(uint16_t id, ParallelFlashConfig* config) {
    for (const ParallelRow& row : Global_ParallelFlashRows) {
        if (row.id == id) {
            ParallelFlashConfig c;
            c.id = id;
            c.size = row.size;
            c.commands = row.commands;
            c.pageSize = row.pageSize;
            *config = c;
            return true;
        }
    }
    return false;
}

ParallelFlash::ParallelFlash(const ParallelFlashConfig& config, TimeSource time) : config_(config) {
    // The load buffers are fixed arrays indexed by offset % pageSize, so the page size must not
    // exceed them.
    if (config_.pageSize > sizeof(pageData_)) {
        config_.pageSize = sizeof(pageData_);
    }
    busy_.SetTimeSource(std::move(time));
}

bool ParallelFlash::OpenImage(const std::string& path, std::string* error) {
    return image_.Open(path, config_.size, 0xFF, error);
}

void ParallelFlash::UseAnonymousImage() {
    image_.OpenAnonymous(config_.size, 0xFF);
}

// Programming can only clear bits, hence the AND: 0x3C written over 0xF0 leaves 0x30. A protected
// part returns before the count and the timer, so it does not go busy. With failProgram the
// operation is still counted and timed, but the array keeps its old content.
void ParallelFlash::ProgramByte(uint32_t offset, uint8_t value) {
    if (faults_.writeProtected) {
        return;
    }
    ++programs_;
    if (!faults_.failProgram && image_.IsOpen()) {
        image_.SetByte(offset, static_cast<uint8_t>(image_.Byte(offset) & value));
    }
    busyData_ = value;
    busy_.Start(config_.byteProgramUs * kNsPerUs, faults_.stuckBusy);
}

// Stops at the end of the part if the range runs past it. The erase is counted even when failErase
// keeps the bytes; the caller checks protection and starts the busy time.
void ParallelFlash::EraseRange(uint32_t base, uint32_t length) {
    ++erases_;
    if (!faults_.failErase && image_.IsOpen()) {
        for (uint32_t i = 0; i < length && base + i < config_.size; ++i) {
            image_.SetByte(base + i, 0xFF);
        }
    }
}

void ParallelFlash::EndPageLoad() {
    // Leaves the load state first, so that a protected part drops the loaded bytes and still
    // accepts commands again.
    step_ = Step::Idle;
    if (faults_.writeProtected) {
        return;
    }
    ++programs_;
    // A page-mode part reprograms the whole page: what was not loaded is
    // left erased.
    if (!faults_.failProgram && image_.IsOpen()) {
        for (uint32_t i = 0; i < config_.pageSize; ++i) {
            image_.SetByte(pageBase_ + i, pageLoaded_[i] ? pageData_[i] : 0xFF);
        }
    }
    busy_.Start(config_.pageProgramUs * kNsPerUs, faults_.stuckBusy);
}

void ParallelFlash::CheckPageLoad() {
    // Without a time source a load does not expire; a read or a write outside the page ends it.
    if (step_ == Step::PageLoad && busy_.HasTime() && Now() - lastLoadNs_ >= config_.pageLoadUs * kNsPerUs) {
        EndPageLoad();
    }
}

uint8_t ParallelFlash::Read(uint32_t offset) {
    // Answered before any busy check, since this command set has no status reads.
    if (config_.commands == ParallelCommandSet::TwoByte) {
        switch (twoByte_) {
        case TwoByte::Id:
            // Id 0xBFD5 reads 0xBF at even offsets and 0xD5 at odd ones.
            return static_cast<uint8_t>((offset & 1) != 0 ? config_.id : config_.id >> 8);
        case TwoByte::EraseVerify:
        case TwoByte::ProgramVerify:
            return image_.IsOpen() ? image_.Byte(latched_) : 0xFF;
        default:
            return image_.IsOpen() ? image_.Byte(offset) : 0xFF;
        }
    }
    CheckPageLoad();
    if (step_ == Step::PageLoad) {
        EndPageLoad();
    }
    // Status takes precedence over identification and array data. With busyData_ 0x35 and toggle_
    // false, successive reads give 0xC0, 0x80, 0xC0: bit 7 is the inverse of the data's bit 7, bit
    // 6 alternates.
    if (busy_.Busy()) {
        toggle_ = !toggle_;
        return static_cast<uint8_t>((toggle_ ? 0x40 : 0x00) | (~busyData_ & 0x80));
    }
    if (idMode_) {
        return static_cast<uint8_t>((offset & 1) != 0 ? config_.id : config_.id >> 8);
    }
    return image_.IsOpen() ? image_.Byte(offset) : 0xFF;
}

void ParallelFlash::Write(uint32_t offset, uint8_t value) {
    if (config_.commands == ParallelCommandSet::TwoByte) {
        WriteTwoByte(offset, value);
    } else {
        WriteJedec(offset, value);
    }
}

void ParallelFlash::WriteJedec(uint32_t offset, uint8_t value) {
    // An expired load is committed before this write is looked at, so the write normally meets a
    // busy part and is dropped. On a protected part no busy time starts, and the write is decoded
    // as a command.
    CheckPageLoad();
    if (busy_.Busy()) {
        return;  // a part at work ignores the bus
    }
    if (step_ == Step::PageLoad) {
        if (offset - offset % config_.pageSize == pageBase_) {
            pageLoaded_[offset % config_.pageSize] = true;
            pageData_[offset % config_.pageSize] = value;
            lastLoadNs_ = Now();
            return;
        }
        // A write outside the page ends the load and is itself discarded.
        EndPageLoad();
        return;
    }
    // Data cycles are handled ahead of command decoding, so a data byte of 0xF0 or 0xAA is
    // programmed rather than taken as a command.
    if (step_ == Step::Program) {
        step_ = Step::Idle;
        if (config_.pageSize == 0) {
            ProgramByte(offset, value);
            return;
        }
        step_ = Step::PageLoad;
        memset(pageLoaded_, 0, sizeof(pageLoaded_));
        // With 128-byte pages, offset 0x1234 gives base 0x1200 and index 0x34.
        pageBase_ = offset % config_.size - offset % config_.pageSize;
        pageLoaded_[offset % config_.pageSize] = true;
        pageData_[offset % config_.pageSize] = value;
        lastLoadNs_ = Now();
        return;
    }
    if (value == 0xF0 && step_ != Step::Unlocked2) {
        idMode_ = false;
        step_ = Step::Idle;
        return;
    }
    const bool at1 = IsCommandAddress(offset, kCommandAddress1);
    const bool at2 = IsCommandAddress(offset, kCommandAddress2);
    switch (step_) {
    case Step::Idle:
        // A wrong byte or address drops the sequence to Idle, even a repeated first cycle: 0xAA,
        // 0xAA, 0x55 does not unlock.
        step_ = value == 0xAA && at1 ? Step::Unlocked1 : Step::Idle;
        return;
    case Step::Unlocked1:
        step_ = value == 0x55 && at2 ? Step::Unlocked2 : Step::Idle;
        return;
    case Step::Unlocked2:
        step_ = Step::Idle;
        if (!at1) {
            return;
        }
        switch (value) {
        case 0x90:
            idMode_ = true;
            break;
        case 0xF0:
            idMode_ = false;
            break;
        case 0xA0:
            step_ = Step::Program;
            break;
        case 0x80:
            // Nothing is erased yet; a second unlock pair and a final command must follow.
            step_ = Step::EraseSetup;
            break;
        default:
            break;
        }
        return;
    case Step::EraseSetup:
        step_ = value == 0xAA && at1 ? Step::EraseUnlocked1 : Step::Idle;
        return;
    case Step::EraseUnlocked1:
        step_ = value == 0x55 && at2 ? Step::EraseUnlocked2 : Step::Idle;
        return;
    case Step::EraseUnlocked2:
        step_ = Step::Idle;
        if (faults_.writeProtected) {
            return;
        }
        if (value == 0x10 && at1) {
            EraseRange(0, config_.size);
            busyData_ = 0xFF;
            // No command address is required here, because the offset selects the sector: 0x12345
            // with 4096-byte sectors erases from 0x12000.
            busy_.Start(config_.chipEraseUs * kNsPerUs, faults_.stuckBusy);
        } else if (value == 0x30) {
            const uint32_t o = offset % config_.size;
            EraseRange(o - o % config_.sectorSize, config_.sectorSize);
            busyData_ = 0xFF;
            busy_.Start(config_.sectorEraseUs * kNsPerUs, faults_.stuckBusy);
        }
        return;
    default:
        step_ = Step::Idle;
        return;
    }
}

void ParallelFlash::WriteTwoByte(uint32_t offset, uint8_t value) {
    // Taken before the switch, as the pulse is judged by the write that ends it. With a 10000 us
    // erase pulse, a command after 9000 us leaves the array unchanged and one after 10000 us
    // erases it. Without a time source the length is not checked.
    const uint64_t elapsedNs = Now() - startNs_;
    const bool protectedPart = faults_.writeProtected;
    switch (twoByte_) {
    case TwoByte::EraseSetup:
        if (value == 0x20) {
            twoByte_ = TwoByte::Erasing;
            startNs_ = Now();
        } else {
            twoByte_ = TwoByte::Read;
        }
        return;
    // Whatever value arrives is data, including 0xFF or 0x20.
    case TwoByte::ProgramSetup:
        twoByte_ = TwoByte::Programming;
        latched_ = offset % config_.size;
        programValue_ = value;
        startNs_ = Now();
        return;
    case TwoByte::Erasing:
        // The command that follows ends the erase pulse.
        if (!protectedPart && !faults_.stuckBusy &&
            (!busy_.HasTime() || elapsedNs >= config_.erasePulseUs * kNsPerUs)) {
            EraseRange(0, config_.size);
        }
        break;
    case TwoByte::Programming:
        if (!protectedPart && !faults_.stuckBusy &&
            (!busy_.HasTime() || elapsedNs >= config_.programPulseUs * kNsPerUs)) {
            ++programs_;
            if (!faults_.failProgram && image_.IsOpen()) {
                image_.SetByte(latched_, static_cast<uint8_t>(image_.Byte(latched_) & programValue_));
            }
        }
        // Falls out of the switch instead of returning, so the byte that ended the pulse is also
        // decoded below as the next command.
        break;
    default:
        break;
    }
    switch (value) {
    case 0x90:
        twoByte_ = TwoByte::Id;
        break;
    case 0x20:
        twoByte_ = TwoByte::EraseSetup;
        break;
    case 0xA0:
        twoByte_ = TwoByte::EraseVerify;
        // Reads return this byte whatever offset they use, until another command changes the mode.
        latched_ = offset % config_.size;
        break;
    case 0x40:
    case 0x10:
        twoByte_ = TwoByte::ProgramSetup;
        break;
    case 0xC0:
        // latched_ stays as the programming cycle set it, so the verify read returns the byte just
        // programmed.
        twoByte_ = TwoByte::ProgramVerify;
        break;
    default:
        twoByte_ = TwoByte::Read;
        break;
    }
}

}  // namespace chips
}  // namespace simhost
