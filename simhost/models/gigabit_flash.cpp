// The gigabit controller's serial flash: FLA's pins, its whole-part erase,
// and the flash window (BAR 1). See gigabit.h.
#include "simhost/models/gigabit.h"

#include <cstdio>
#include <cstdlib>

namespace simhost {
namespace models {

namespace {

constexpr u8 kSpiWriteEnable = 0x06;
constexpr u8 kSpiPageProgram = 0x02;

// The default parts by size (one family with a JEDEC answer of maker 0x20,
// type 0x20): the two smallest have rows of their own, the
// larger ones answer with the family identifier and their capacity byte.
u16 DefaultChipFor(u32 bytes) {
    // The sizes are matched exactly, so any other count, 0 included, takes the 0x2020 answer.
    return bytes == 65536 ? 0x20FC : bytes == 131072 ? 0x20FD : 0x2020;
}

}  // namespace

// Builds the part's configuration from its id in hex text, or from the size alone when the text is
// empty. A malformed id returns false before config is touched.
bool GigabitFlashConfig(const std::string& chip, u32 bytes, chips::SpiFlashConfig* config) {
    u16 id = DefaultChipFor(bytes);
    if (!chip.empty()) {
        char* end = nullptr;
        const unsigned long value = strtoul(chip.c_str(), &end, 16);
        // Three rejections: no digits at all, something left after them ("20FCx" stops at the x),
        // and a value that would lose bits in the cast to 16 ("12345").
        if (end == chip.c_str() || *end != '\0' || value > 0xFFFF) {
            return false;
        }
        id = static_cast<u16>(value);
    }
    return chips::SpiFlashConfigForChip(id, bytes, config);
}

GigabitFlash::GigabitFlash(const chips::SpiFlashConfig& config, chips::TimeSource time)
    : chip_(config, std::move(time)) {
    // The callback keeps this pointer, so the object has to stay at its address for as long as the
    // part can report commands.
    chip_.SetCommandSink([this](const chips::SpiFlashCommand& command) { Traced(command); });
}

void GigabitFlash::Trace(const std::string& line) {
    if (sink_) {
        sink_(line);
    }
}

namespace {

const char* CommandName(const chips::SpiFlashCommand& c) {
    // The erase flag goes first because the erase opcode varies: EraseSector sends whichever one
    // its caller passes.
    if (c.erase) {
        return "ERASE";
    }
    switch (c.opcode) {
    case 0x05:
        return "RDSR";
    case 0x01:
        return "WRSR";
    case 0x50:
        return "EWSR";
    case 0x06:
        return "WREN";
    case 0x04:
        return "WRDI";
    case 0x03:
        return "READ";
    case 0x0B:
        return "FAST-READ";
    case 0x02:
        return "PROGRAM";
    case 0xAF:
    case 0xAD:
        return "AAI-PROGRAM";
    case 0x9F:
        return "JEDEC-ID";
    case 0x90:
    case 0xAB:
    case 0x15:
        return "READ-ID";
    default:
        return "COMMAND";
    }
}

}  // namespace

// One line per command the part took: what it was, where, how many bytes.
void GigabitFlash::Traced(const chips::SpiFlashCommand& c) {
    if (!sink_) {
        return;
    }
    char line[128];
    // n adds up the lengths so each piece lands after the last. The longest line is around 80
    // characters; a longer one must still fit in 128, because past that sizeof(line) - n would
    // wrap to a huge size.
    int n = snprintf(line, sizeof(line), "flash spi %s opcode=0x%02X", CommandName(c), c.opcode);
    if (c.addressed) {
        n += snprintf(line + n, sizeof(line) - n, " address=0x%06X", c.address);
    }
    if (c.length != 0 || c.erase) {
        n += snprintf(line + n, sizeof(line) - n, " length=%u", c.length);
    }
    if (!c.done) {
        snprintf(line + n, sizeof(line) - n, " refused");
    }
    sink_(line);
}

void GigabitFlash::SaveState(GigabitFlashShared* state) const {
    state->owner = owner_;
    // Cleared so the saved bytes do not depend on what the buffer held before.
    state->Pad0 = 0;
    chip_.SaveState(&state->part);
}

void GigabitFlash::LoadState(const GigabitFlashShared& state) {
    owner_ = state.owner;
    chip_.LoadState(state.part);
}

bool GigabitFlash::OpenImage(const std::string& path, std::string* error) {
    return chip_.OpenImage(path, error);
}

void GigabitFlash::UseAnonymousImage() {
    chip_.UseAnonymousImage();
}

// Arbitrates the pins between the functions. The first to ask while owner_ is negative gets them,
// and later requests are not queued: a refused function has to ask again after the release. A
// release by a function that does not hold the pins changes nothing.
bool GigabitFlash::Request(u32 function, bool request) {
    if (request) {
        if (owner_ < 0) {
            owner_ = static_cast<int>(function);
        }
    } else if (Holds(function)) {
        owner_ = -1;
    }
    return Holds(function);
}

// Reads the image directly, with no command on the pins, so it leaves the part's command state
// alone. Without an open image it gives 0xFF, the value of erased flash.
u8 GigabitFlash::ReadByte(u32 offset) const {
    const chips::ChipImage& image = const_cast<chips::SpiFlash&>(chip_).Image();
    return image.IsOpen() ? image.Byte(offset) : 0xFF;
}

// One command on the part's pins, clocked the way any SPI master does it.
void GigabitFlash::Command(const u8* bytes, u32 count) {
    // Drive takes select, clock and data, and select is active low: this call opens the command.
    chip_.Drive(false, false, false);
    for (u32 i = 0; i < count; ++i) {
        // Most significant bit first, with the data set while the clock is low and held over the
        // rising edge: 0x06 goes out as 0 0 0 0 0 1 1 0.
        for (int bit = 7; bit >= 0; --bit) {
            const bool level = ((bytes[i] >> bit) & 1) != 0;
            chip_.Drive(false, false, level);
            chip_.Drive(false, true, level);
        }
    }
    chip_.Drive(false, false, false);
    // Raising select ends the command, so each Command call is a complete one; write enable and
    // program therefore need a call each.
    chip_.Drive(true, false, false);
}

// False means the part was busy and nothing was sent. True means the commands were clocked, not
// that the part accepted them. The address goes out as 24 bits, high byte first: offset 0x012345
// sends 02 01 23 45 and then the value.
bool GigabitFlash::ProgramByte(u32 offset, u8 value) {
    if (chip_.Busy()) {
        return false;
    }
    const u8 enable[] = {kSpiWriteEnable};
    Command(enable, 1);
    const u8 program[] = {kSpiPageProgram, static_cast<u8>(offset >> 16), static_cast<u8>(offset >> 8),
                          static_cast<u8>(offset), value};
    Command(program, 5);
    return true;
}

void GigabitFlash::EraseSector(u8 opcode, u32 offset) {
    if (chip_.Busy()) {
        return;
    }
    const u8 enable[] = {kSpiWriteEnable};
    Command(enable, 1);
    const u8 erase[] = {opcode, static_cast<u8>(offset >> 16), static_cast<u8>(offset >> 8), static_cast<u8>(offset)};
    Command(erase, 4);
}

// Fills the image directly instead of sending an erase command. It takes no virtual time here;
// WriteFla keeps the busy period.
void GigabitFlash::EraseAll() {
    chips::ChipImage& image = chip_.Image();
    const bool done = image.IsOpen() && !chip_.Protected();
    char line[96];
    snprintf(line, sizeof(line), "flash controller ERASE length=%u%s", image.Size(), done ? "" : " refused");
    Trace(line);
    // With failErase set the trace line above still reads as a normal erase, but the contents
    // stay.
    if (!done || chip_.Faults().failErase) {
        return;
    }
    for (u32 i = 0; i < image.Size(); ++i) {
        image.Data()[i] = 0xFF;
    }
}

// ---- The controller's side ----

u32 GigabitController::ReadFla() {
    u32 value = Reg(kGbFla) & (kGbFlaClock | kGbFlaChipSelect | kGbFlaDataOut | kGbFlaRequest);
    if (flash_ == nullptr) {
        return Reg(kGbFla);
    }
    GigabitFlashState& f = state_->flash;
    // No timer ends an erase: the flag is dropped by the first FLA access at or after eraseDoneNs.
    // Either stuck-busy fault keeps it set.
    if (f.erasing && !state_->faults.flashBusyStuck && !flash_->Chip().Faults().stuckBusy && Now() >= f.eraseDoneNs) {
        f.erasing = 0;
    }
    if (f.erasing) {
        value |= kGbFlaBusy | kGbFlaErase;
    }
    const bool granted = (value & kGbFlaRequest) != 0 && flash_->Holds(config_.function);
    if (granted) {
        value |= kGbFlaGrant;
    }
    // Without the grant the data line is the board's pull-up.
    if (!granted || flash_->DataOut()) {
        value |= kGbFlaDataIn;
    }
    return value;
}

void GigabitController::WriteFla(u32 value) {
    // The status bits are stripped because ReadFla works them out afresh; a stored busy or grant
    // bit must not come from the host.
    Reg(kGbFla) = value & ~(kGbFlaDataIn | kGbFlaGrant | kGbFlaBusy | kGbFlaErase);
    if (flash_ == nullptr) {
        Reg(kGbFla) = value;
        return;
    }
    GigabitFlashState& f = state_->flash;
    // A withheld grant counts as no request, so it also releases pins this function already holds.
    const bool request = (value & kGbFlaRequest) != 0 && !state_->faults.flashWithholdGrant;
    if (flash_->Request(config_.function, request)) {
        flash_->Drive((value & kGbFlaChipSelect) != 0, (value & kGbFlaClock) != 0, (value & kGbFlaDataOut) != 0);
    }
    if (f.erasing && !state_->faults.flashBusyStuck && !flash_->Chip().Faults().stuckBusy && Now() >= f.eraseDoneNs) {
        f.erasing = 0;
    }
    if ((value & kGbFlaErase) && !f.erasing && (state_->eecd & kGbEecdFlashWriteMask) == 0) {
        flash_->EraseAll();
        f.erasing = 1;
        // A knob of 0 means the default time. The cast to 64 bits comes before the multiplication,
        // since 32 bits would overflow from 4295 ms up.
        const u32 ms = state_->faults.flashEraseMs != 0 ? state_->faults.flashEraseMs : kGbFlashEraseMsDefault;
        f.eraseDoneNs = Now() + static_cast<u64>(ms) * 1000000u;
    }
}

// ---- The zqa's lines ----

namespace {

constexpr u32 kZqaInterfaceOn = 0x10;  // CTRL_EXT
constexpr u32 kZqaClock = 0x40;
constexpr u32 kZqaChipSelect = 0x80;
constexpr u32 kZqaDataOut = 0x80000;  // CTRL: host to part
constexpr u32 kZqaDataIn = 0x40000;   // CTRL: part to host

const u16 kZqaDevices[] = {0x100E, 0x1015, 0x1016, 0x1017, 0x101E};

}  // namespace

bool FlashLinesOnCtrlExt(u16 deviceId) {
    for (u16 id : kZqaDevices) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

// The interface-on bit plays the part of FLA's request bit: clearing it gives the pins up. Data
// comes from CTRL and the other lines from CTRL_EXT, so both registers must hold their new values
// before this runs.
void GigabitController::DriveFlashFromCtrlExt() {
    if (flash_ == nullptr || !FlashLinesOnCtrlExt(config_.deviceId)) {
        return;
    }
    const u32 ext = Reg(kGbCtrlExt);
    if ((ext & kZqaInterfaceOn) == 0) {
        flash_->Request(config_.function, false);
        return;
    }
    if (flash_->Request(config_.function, true)) {
        flash_->Drive((ext & kZqaChipSelect) != 0, (ext & kZqaClock) != 0, (Reg(kGbCtrl) & kZqaDataOut) != 0);
    }
}

u32 GigabitController::FlashDataInOnCtrl(u32 ctrl) {
    if (flash_ == nullptr || !FlashLinesOnCtrlExt(config_.deviceId) || (Reg(kGbCtrlExt) & kZqaInterfaceOn) == 0) {
        return ctrl;
    }
    ctrl &= ~kZqaDataIn;
    // The line reads low just when this function holds the pins and the part drives 0; otherwise
    // it reads high, as in ReadFla.
    return flash_->Holds(config_.function) && !flash_->DataOut() ? ctrl : ctrl | kZqaDataIn;
}

u32 GigabitController::FlashWindowRead(u32 offset, u32 width) {
    if (flash_ == nullptr) {
        return 0xFFFFFFFFu;
    }
    u32 value = 0;
    // Lowest address in the lowest byte: 0x12 then 0x34 at width 2 reads 0x3412. Bytes beyond the
    // width stay 0.
    for (u32 i = 0; i < width && i < 4; ++i) {
        value |= static_cast<u32>(flash_->ReadByte(offset + i)) << (8 * i);
    }
    return value;
}

void GigabitController::FlashWindowWrite(u32 offset, u32 width, u32 value) {
    // The EECD write field must equal the enabled value exactly, whereas the FLA erase needs the
    // same field to be 0.
    if (flash_ == nullptr || state_->faults.flashWindowWritesIgnored ||
        (state_->eecd & kGbEecdFlashWriteMask) != kGbEecdFlashWriteEnabled) {
        return;
    }
    // Bytes of a wider write that hold what the part holds need no
    // programming (and the part is busy with the previous byte).
    for (u32 i = 0; i < width && i < 4; ++i) {
        const u8 byte = static_cast<u8>(value >> (8 * i));
        if (byte != flash_->ReadByte(offset + i)) {
            flash_->ProgramByte(offset + i, byte);
        }
    }
}

}  // namespace models
}  // namespace simhost
