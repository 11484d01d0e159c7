/*
 * Simulates a serial flash part one SPI command at a time, with its answers and erase opcodes
 * taken from a table of chip families. SpiFlashConfigForChip turns an identifier and array size
 * into the configuration that a SpiFlash is built on. Select clears the per-command fields,
 * Transfer takes each byte and returns what the part drives, and Deselect passes a command that
 * ends on a byte boundary to Carry, which alone changes the latches, status and array on a
 * command's behalf. The write enable latch, auto-increment mode and busy timer outlive a command
 * and decide whether the next one is accepted. Program and erase attempts go through Record into
 * the operation list and on to the sink, while other commands reach the sink straight from
 * Deselect.
 */
#include "simhost/chips/spiflash.h"

namespace simhost {
namespace chips {

namespace {

// Opcodes with fixed handling. Erase opcodes are absent here because they differ by part and are
// looked up in the configuration.
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kEnableWriteStatus = 0x50;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kByteIncrement = 0xAF;
constexpr uint8_t kWordIncrement = 0xAD;
constexpr uint8_t kJedecId = 0x9F;
constexpr uint8_t kReadId90 = 0x90;
constexpr uint8_t kReadIdAB = 0xAB;
constexpr uint8_t kReadId15 = 0x15;

// The families' erase units and busy times.
constexpr uint32_t kChipEraseUs = 1000000;
const SpiEraseOp kChipC7 = {0xC7, 0, kChipEraseUs};
const SpiEraseOp kChip60 = {0x60, 0, kChipEraseUs};
const SpiEraseOp kChip62 = {0x62, 0, kChipEraseUs};
// Derives the busy time from the unit size, so 4096 bytes take 50 ms and 65536 bytes take 500 ms.
SpiEraseOp Unit(uint8_t opcode, uint32_t unit) {
    const uint32_t us = unit <= 256 ? 10000 : unit <= 4096 ? 50000 : unit <= 32768 ? 250000 : 500000;
    return SpiEraseOp{opcode, unit, us};
}

// Rounds down to a power of two: 1 MB gives 20 (0x14), and so does 1.5 MB. Zero gives 0, and the
// bound on n keeps the shift inside 32 bits.
uint8_t Log2(uint32_t size) {
    uint8_t n = 0;
    while (n < 31 && (1u << (n + 1)) <= size) {
        ++n;
    }
    return n;
}

// Parts grouped by the identification answers and erase set they share. The switch in
// SpiFlashConfigForChip has no default, so a family added here without a case there would yield a
// part with no identification answers and no erase opcodes.
enum class Family {
    AtmelF32,   // Atmel 25F512 and 25F1024: 0x15 identification, 0x62 chip, 0x52 32 KB
    AtmelF64,   // Atmel 25F2048, 25F4096 and the controller's protected Atmel parts: 0x52 64 KB
    AtmelFS,    // Atmel 25FS: JEDEC with the size in 128 KB units
    AtmelDF,    // Atmel 25DF and 26DF: JEDEC, protected at power-up
    Pmc32,      // PMC 25LV with 32 KB blocks: JEDEC behind a continuation code, 0xAB
    Pmc64,      // PMC 25LV with 64 KB blocks
    PmcJedec,   // the controller's protected PMC parts: plain JEDEC
    Mx,         // MX 25L: JEDEC, 0x90, protected at power-up
    M25P,       // Numonyx M25P: JEDEC 0x20 0x20, 64 KB sectors
    M25PSmall,  // Numonyx M25P05 and M25P10: 32 KB sectors
    M45PE,      // page and sector erase only
    M25PE,      // page, subsector, sector and bulk erase
    M25PX,
    W25P,  // Winbond W25P: JEDEC type 0x20, found by 0x90
    W25XQ,
    SstOld,    // SST 25VF010 to 25VF080: no JEDEC, 0x90 and 0xAB, byte auto-increment
    SstB,      // SST 25VF...B: JEDEC type 0x25, word auto-increment
    SstJedec,  // the controller's protected SST parts
};

struct ChipRow {
    uint16_t id;
    Family family;
    uint8_t capacity;  // JEDEC capacity byte; 0 = from the array size
};

// Every identifier the flash-chip tables of the adapters name.
const ChipRow Global_SpiFlashRows[] = {
    {0x1F65, Family::AtmelF32, 0},     {0x1F60, Family::AtmelF32, 0},     {0x1F63, Family::AtmelF64, 0},
    {0x1F64, Family::AtmelF64, 0},     {0x1F66, Family::AtmelFS, 0},      {0x1F43, Family::AtmelDF, 0x00},
    {0x1F44, Family::AtmelDF, 0x01},   {0x1F45, Family::AtmelDF, 0x01},   {0x1F46, Family::AtmelDF, 0x00},
    {0x1F47, Family::AtmelDF, 0x00},   {0x9D7B, Family::Pmc32, 0},        {0x9D7C, Family::Pmc32, 0},
    {0x9D7D, Family::Pmc64, 0},        {0x9D7E, Family::Pmc64, 0},        {0x9D13, Family::Pmc64, 0},
    {0x9D14, Family::Pmc64, 0},        {0xC220, Family::Mx, 0},           {0x2020, Family::M25P, 0},
    {0x20FC, Family::M25PSmall, 0x10}, {0x20FD, Family::M25PSmall, 0x11}, {0x20FE, Family::M25P, 0},
    {0x2040, Family::M45PE, 0},        {0x2080, Family::M25PE, 0},        {0x20FB, Family::M25PE, 0x15},
    {0x2071, Family::M25PX, 0},        {0xEF10, Family::W25P, 0},         {0xEF11, Family::W25P, 0},
    {0xEF12, Family::W25P, 0},         {0xEF40, Family::W25XQ, 0},        {0xEF30, Family::W25XQ, 0},
    {0xBF41, Family::SstB, 0},         {0xBF8D, Family::SstB, 0},         {0xBF8E, Family::SstB, 0},
    {0xBF80, Family::SstOld, 0},       {0xBF44, Family::SstOld, 0},       {0xBF43, Family::SstOld, 0},
    {0xBF49, Family::SstOld, 0},       {0x1F86, Family::AtmelF64, 0},     {0xBF86, Family::SstJedec, 0},
    {0xC286, Family::Mx, 0},           {0x9D86, Family::PmcJedec, 0},     {0x2086, Family::M45PE, 0},
    {0xBF00, Family::SstJedec, 0},     {0x9D00, Family::PmcJedec, 0},     {0x2000, Family::M45PE, 0},
};

}  // namespace

// Fills *config only on success; an unknown identifier or a zero size returns false and leaves it
// untouched.
bool SpiFlashConfigForChip(uint16_t id, uint32_t size, SpiFlashConfig* config) {
    const ChipRow* row = nullptr;
    // The scan doesn't stop at a match, so a repeated identifier would take its last row. The
    // table currently holds each identifier once.
    for (const ChipRow& r : Global_SpiFlashRows) {
        if (r.id == id) {
            row = &r;
        }
    }
    // A zero size is refused because the part later takes addresses modulo the size.
    if (row == nullptr || size == 0) {
        return false;
    }
    SpiFlashConfig c;
    c.id = id;
    c.size = size;
    const uint8_t maker = static_cast<uint8_t>(id >> 8);
    const uint8_t device = static_cast<uint8_t>(id);
    const uint8_t capacity = row->capacity != 0 ? row->capacity : Log2(size);
    const std::vector<uint8_t> plainJedec = {maker, device, capacity};
    switch (row->family) {
    case Family::AtmelF32:
    case Family::AtmelF64:
        // This identifier shares the family's erase opcodes but answers 0x9F instead of 0x15.
        if (id == 0x1F86) {
            c.jedec = {maker, device, static_cast<uint8_t>(size >> 17)};
        } else {
            c.id15 = {maker, device};
        }
        c.erase = {kChip62, Unit(0x52, row->family == Family::AtmelF32 ? 32768 : 65536)};
        break;
    case Family::AtmelFS:
        // The third byte counts 128 KB units, so a 512 KB array answers 4.
        c.jedec = {maker, device, static_cast<uint8_t>(size >> 17)};
        c.erase = {kChipC7, kChip60, Unit(0xD7, 4096), Unit(0x20, 4096), Unit(0x52, 32768), Unit(0xD8, 65536)};
        break;
    case Family::AtmelDF:
        c.jedec = plainJedec;
        c.erase = {kChipC7, kChip60, Unit(0x20, 4096), Unit(0x52, 32768), Unit(0xD8, 65536)};
        c.protectedAtPowerUp = true;
        break;
    case Family::Pmc32:
    case Family::Pmc64:
        // The continuation byte 0x7F comes first, which moves the maker and device one place back
        // within the three-byte answer.
        c.jedec = {0x7F, maker, device};
        c.idAB = {maker, device};
        c.erase = {kChipC7, kChip60, Unit(0xD7, 4096), Unit(0xD8, row->family == Family::Pmc32 ? 32768 : 65536)};
        break;
    case Family::PmcJedec:
        c.jedec = plainJedec;
        c.erase = {kChipC7, kChip60, Unit(0xD7, 4096), Unit(0xD8, 32768)};
        break;
    case Family::Mx:
        c.jedec = plainJedec;
        if (id == 0xC220) {
            // The older identifications report one less than the JEDEC capacity byte: a 1 MB part
            // has 0x14 there and 0x13 here.
            c.id90 = {maker, static_cast<uint8_t>(capacity - 1)};
            c.idAB = {static_cast<uint8_t>(capacity - 1), static_cast<uint8_t>(capacity - 1)};
            c.protectedAtPowerUp = true;
        }
        c.erase = {kChipC7, kChip60, Unit(0x20, 4096), Unit(0x52, 65536), Unit(0xD8, 65536)};
        break;
    case Family::M25P:
    case Family::M25PSmall:
        // The memory type is fixed at 0x20 because the low byte of the identifier is not always
        // the type: 0x20FC answers 0x20 0x20 0x10.
        c.jedec = {maker, 0x20, capacity};
        c.erase = {kChipC7, Unit(0xD8, row->family == Family::M25PSmall ? 32768 : 65536)};
        break;
    case Family::M45PE:
        c.jedec = plainJedec;
        c.erase = {Unit(0xDB, 256), Unit(0xD8, 65536)};
        break;
    case Family::M25PE:
        // The type byte is fixed at 0x80 for the same reason, so 0x20FB answers 0x20 0x80 0x15.
        c.jedec = {maker, 0x80, capacity};
        c.erase = {kChipC7, Unit(0xDB, 256), Unit(0x20, 4096), Unit(0xD8, 65536)};
        break;
    case Family::M25PX:
        c.jedec = plainJedec;
        c.erase = {kChipC7, Unit(0x20, 4096), Unit(0xD8, 65536)};
        break;
    case Family::W25P:
        c.jedec = {maker, 0x20, capacity};
        c.id90 = {maker, device};
        // Both bytes are the device code, so address bit 0 makes no difference to the 0xAB answer.
        c.idAB = {device, device};
        c.erase = {kChipC7, kChip60, Unit(0xD8, 65536)};
        break;
    case Family::W25XQ:
        c.jedec = plainJedec;
        c.id90 = {maker, static_cast<uint8_t>(capacity - 1)};
        c.erase = {kChipC7, kChip60, Unit(0x20, 4096), Unit(0x52, 32768), Unit(0xD8, 65536)};
        break;
    case Family::SstOld:
    case Family::SstB:
    case Family::SstJedec:
        if (row->family == Family::SstB) {
            // Here the device code stands in the capacity position: 0xBF8D answers 0xBF 0x25 0x8D,
            // and the array size plays no part.
            c.jedec = {maker, 0x25, device};
        } else if (row->family == Family::SstJedec) {
            c.jedec = plainJedec;
        }
        if (row->family != Family::SstJedec) {
            c.id90 = {maker, device};
            c.idAB = {maker, device};
        }
        c.erase = {kChip60, Unit(0x20, 4096), Unit(0x52, 32768)};
        // These parts add a second chip erase opcode and a 64 KB block to the set shared by the
        // three SST families.
        if (row->family == Family::SstB) {
            c.erase.push_back(kChipC7);
            c.erase.push_back(Unit(0xD8, 65536));
        }
        c.autoIncrement = true;
        c.statusWriteEnable = true;
        c.protectedAtPowerUp = true;
        break;
    }
    *config = c;
    return true;
}

SpiFlash::SpiFlash(const SpiFlashConfig& config, TimeSource time) : config_(config) {
    busy_.SetTimeSource(std::move(time));
    // Page arithmetic divides by this value, so zero is replaced in the part's own copy of the
    // configuration.
    if (config_.pageSize == 0) {
        config_.pageSize = 256;
    }
    PowerUp();
}

// 0xFF is the erased state of a byte. Until an image is open, reads return 0xFF, and programs and
// erases change no contents although they are still timed and recorded.
bool SpiFlash::OpenImage(const std::string& path, std::string* error) {
    return image_.Open(path, config_.size, 0xFF, error);
}

void SpiFlash::UseAnonymousImage() {
    image_.OpenAnonymous(config_.size, 0xFF);
}

// Array contents, injected faults, recorded operations and the sink are left alone. The
// constructor calls this too, so a new part starts in the same state as a power-cycled one.
void SpiFlash::PowerUp() {
    busy_.Clear();
    writeEnabled_ = false;
    statusWriteEnabled_ = false;
    autoIncrementMode_ = false;
    status_ = config_.protectedAtPowerUp ? kBlockProtect : 0;
}

// Builds the register on each call, since status_ holds only the protect bits. During the first
// auto-increment step of an unprotected part it reads 0x43: busy, latch and mode together.
uint8_t SpiFlash::Status() const {
    uint8_t s = status_;
    if (busy_.Busy()) {
        s |= kWip;
    }
    if (writeEnabled_) {
        s |= kWel;
    }
    if (autoIncrementMode_) {
        s |= kAaiMode;
    }
    return s;
}

// Returns a pointer into config_.erase, or null when the part has no such erase opcode. The first
// entry with the opcode wins.
const SpiEraseOp* SpiFlash::EraseOpFor(uint8_t opcode) const {
    for (const SpiEraseOp& op : config_.erase) {
        if (op.opcode == opcode) {
            return &op;
        }
    }
    return nullptr;
}

// Number of address bytes the current opcode expects. The result depends on auto-increment mode,
// so the same opcode takes three bytes on the first command and none on the following ones.
uint32_t SpiFlash::AddressBytes() const {
    switch (opcode_) {
    case kRead:
    case kFastRead:
    case kPageProgram:
    case kReadId90:
    case kReadIdAB:
        return 3;
    case kByteIncrement:
    case kWordIncrement:
        return autoIncrementMode_ ? 0 : 3;
    default: {
        const SpiEraseOp* op = EraseOpFor(opcode_);
        // Whole-chip erases and unknown opcodes take no address, so bytes after them count as
        // data.
        return op != nullptr && op->unit != 0 ? 3 : 0;
    }
    }
}

// Image contents, faults, the operation list and the sink are not part of the state and have to be
// carried separately.
void SpiFlash::SaveState(SpiFlashPartState* state) const {
    *state = SpiFlashPartState{};
    busy_.Save(&state->busy);
    SaveTarget(&state->target);
    state->status = status_;
    state->writeEnabled = writeEnabled_ ? 1 : 0;
    state->statusWriteEnabled = statusWriteEnabled_ ? 1 : 0;
    state->autoIncrementMode = autoIncrementMode_ ? 1 : 0;
    state->ignored = ignored_ ? 1 : 0;
    state->opcode = opcode_;
    state->autoIncrementAddress = autoIncrementAddress_;
    state->address = address_;
    state->answerIndex = answerIndex_;
    // Only the newest bytes fit when the buffer is longer than the state's array. With 256-byte
    // pages Transfer never holds more than 512 bytes, so nothing is cut.
    const uint32_t count = static_cast<uint32_t>(data_.size()) < kSpiFlashBurstBytes
                               ? static_cast<uint32_t>(data_.size())
                               : kSpiFlashBurstBytes;
    state->dataCount = count;
    state->dataTotal = dataTotal_;
    for (uint32_t i = 0; i < count; ++i) {
        state->data[i] = data_[data_.size() - count + i];
    }
}

void SpiFlash::LoadState(const SpiFlashPartState& state) {
    busy_.Load(state.busy);
    LoadTarget(state.target);
    status_ = state.status;
    writeEnabled_ = state.writeEnabled != 0;
    statusWriteEnabled_ = state.statusWriteEnabled != 0;
    autoIncrementMode_ = state.autoIncrementMode != 0;
    ignored_ = state.ignored != 0;
    opcode_ = state.opcode;
    autoIncrementAddress_ = state.autoIncrementAddress;
    address_ = state.address;
    answerIndex_ = state.answerIndex;
    // The stored count is capped at the array's length so that the copy below cannot run past
    // state.data.
    const uint32_t count = state.dataCount < kSpiFlashBurstBytes ? state.dataCount : kSpiFlashBurstBytes;
    data_.assign(state.data, state.data + count);
    dataTotal_ = state.dataTotal;
}

// Resets only what belongs to one command. The latches and auto-increment mode must survive,
// because write enable arrives as a command of its own before the program or erase it permits.
void SpiFlash::Select() {
    ignored_ = false;
    opcode_ = 0;
    address_ = 0;
    answerIndex_ = 0;
    data_.clear();
    dataTotal_ = 0;
}

// Takes one byte from the host and returns the byte the part drives next, or kNoOutput. The value
// returned for the last address byte is therefore already the first byte of a read.
int SpiFlash::Transfer(uint8_t value, uint32_t index) {
    // Acceptance is settled once, at the opcode. A command refused because the part was busy stays
    // refused to its end, even if the busy time runs out meanwhile.
    if (index == 0) {
        opcode_ = value;
        const bool incrementCommand = opcode_ == kByteIncrement || opcode_ == kWordIncrement;
        if (busy_.Busy()) {
            // A busy part answers only its status.
            ignored_ = opcode_ != kReadStatus;
        } else if (autoIncrementMode_) {
            // In auto-increment mode only the increment commands, write disable and the status
            // read get through; even a plain read is ignored until write disable ends the mode.
            ignored_ = !(incrementCommand || opcode_ == kWriteDisable || opcode_ == kReadStatus);
        } else if (incrementCommand) {
            ignored_ = !config_.autoIncrement;
        } else if (opcode_ == kEnableWriteStatus) {
            ignored_ = !config_.statusWriteEnable;
        }
    }
    if (ignored_) {
        return kNoOutput;
    }
    const uint32_t addressBytes = AddressBytes();
    if (index >= 1 && index <= addressBytes) {
        // The address arrives high byte first: 0x01, 0x02, 0x03 become 0x010203.
        address_ = (address_ << 8) | value;
    } else if (index > addressBytes) {
        // Bytes beyond a page wrap over earlier ones of the same page: drop
        // whole pages of the oldest, which later bytes overwrite anyway.
        if (data_.size() >= 2 * config_.pageSize) {
            // Removing exactly one page keeps each remaining byte at the same offset modulo the
            // page. With 256-byte pages the 513th byte leaves 257 in the buffer, and the former
            // byte 256 is now byte 0.
            data_.erase(data_.begin(), data_.begin() + config_.pageSize);
        }
        data_.push_back(value);
        // Counts every data byte, including those dropped from the buffer, so reports give the
        // true burst length.
        ++dataTotal_;
    }
    // The answer of a reading command starts after its address (and the
    // dummy byte of the fast read).
    uint32_t answerStart = 0;
    const std::vector<uint8_t>* id = nullptr;
    switch (opcode_) {
    case kReadStatus:
        answerStart = 1;
        break;
    case kJedecId:
        answerStart = 1;
        id = &config_.jedec;
        break;
    case kReadId15:
        answerStart = 1;
        id = &config_.id15;
        break;
    case kReadId90:
        answerStart = 4;
        id = &config_.id90;
        break;
    case kReadIdAB:
        answerStart = 4;
        id = &config_.idAB;
        break;
    case kRead:
        answerStart = 4;
        break;
    case kFastRead:
        answerStart = 5;
        break;
    default:
        return kNoOutput;
    }
    // The +1 is there because the result is sent after this byte. For a read, index 3 completes
    // the address and passes this test.
    if (index + 1 < answerStart) {
        return kNoOutput;
    }
    const uint32_t n = answerIndex_++;
    switch (opcode_) {
    case kReadStatus:
        // Evaluated afresh for each byte, so a host that keeps clocking one status read sees the
        // busy bit fall.
        return Status();
    case kRead:
    case kFastRead:
        // Address and offset are reduced modulo the size, so a read runs from the last byte to the
        // first, and addresses above the array fold back into it.
        return image_.IsOpen() ? image_.Byte((address_ + n) % config_.size) : 0xFF;
    default:
        if (id->empty()) {
            return kNoOutput;
        }
        if (opcode_ == kReadId90 || opcode_ == kReadIdAB) {
            // Bit 0 of the address picks the starting byte and the answer then alternates: {0xBF,
            // 0x8D} read at address 1 gives 0x8D, 0xBF, 0x8D.
            return (*id)[((address_ & 1) + n) % id->size()];
        }
        // The JEDEC identification gives its bytes once: a reader that
        // clocks an address out first gets what follows them.
        if (opcode_ == kJedecId && n >= id->size()) {
            return kNoOutput;
        }
        return (*id)[n % id->size()];
    }
}

void SpiFlash::Record(uint8_t opcode, uint32_t address, uint32_t length, bool done) {
    // The cap bounds memory in long runs. Operations past it are no longer listed but still reach
    // the sink.
    if (ops_.size() < 1000000) {
        ops_.push_back(SpiFlashOp{opcode, address, length, done});
    }
    const bool erase =
        EraseOpFor(opcode) != nullptr && opcode != kPageProgram && opcode != kByteIncrement && opcode != kWordIncrement;
    Report(erase, !erase, done, address, length);
}

void SpiFlash::Report(bool erase, bool program, bool done, uint32_t address, uint32_t length) {
    // Set even without a sink, because Deselect uses it to tell whether Carry has already reported
    // this command.
    reported_ = true;
    if (sink_) {
        SpiFlashCommand c;
        c.opcode = opcode_;
        c.addressed = AddressBytes() > 0;
        c.address = address;
        c.length = length;
        c.erase = erase;
        c.program = program;
        c.done = done;
        sink_(c);
    }
}

// ANDs the data into the array, so programming 0x3C over 0xF0 leaves 0x30. With failProgram set
// nothing is written, yet Carry still records the operation as done and starts the busy time.
void SpiFlash::Program(uint32_t address, const uint8_t* data, uint32_t count) {
    if (faults_.failProgram || !image_.IsOpen()) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = (address + i) % config_.size;
        image_.SetByte(a, static_cast<uint8_t>(image_.Byte(a) & data[i]));
    }
}

// Bytes of a reading command before its answer.
uint32_t SpiFlash::AnswerStart() const {
    switch (opcode_) {
    case kReadStatus:
    case kJedecId:
    case kReadId15:
        return 1;
    case kReadId90:
    case kReadIdAB:
    case kRead:
        return 4;
    case kFastRead:
        return 5;
    default:
        return 0;
    }
}

void SpiFlash::Deselect(uint32_t bits) {
    // Fewer than eight clocks never completed an opcode, so there is nothing to carry out or
    // report.
    if (bits < 8) {
        return;
    }
    // A reading command's length is the answer bytes shifted out; a host
    // that samples each answer's first bit without a clock ends it one bit
    // short of a byte boundary.
    const uint32_t start = AnswerStart();
    // Rounding up by one bit absorbs the missing clock: a read of 16 bytes ends at 160 or 159
    // bits, and both give 20 - 4 = 16. A command that ends before its answer gives 0.
    const uint32_t length = start == 0 ? dataTotal_ : ((bits + 1) / 8 > start ? (bits + 1) / 8 - start : 0);
    // Commands act when chip select rises on a byte boundary.
    reported_ = false;
    if (bits % 8 == 0) {
        Carry(bits);
    }
    // Covers commands Carry did not report itself. Off a byte boundary only reading commands are
    // reported, since others had no effect.
    if (!reported_ && (bits % 8 == 0 || start != 0)) {
        Report(false, false, !ignored_, address_ % config_.size, length);
    }
}

void SpiFlash::Carry(uint32_t bits) {
    const uint32_t addressBytes = AddressBytes();
    const uint32_t bytes = bits / 8;
    // A minimum, not an exact length: extra bytes after the address do not stop an erase.
    const bool haveAddress = bytes >= 1 + addressBytes;
    const uint32_t address = address_ % config_.size;
    if (ignored_) {
        // A refused program or erase is still recorded. Transfer stopped collecting at the opcode,
        // so the entry has address 0 and length 0.
        if (opcode_ == kPageProgram || opcode_ == kByteIncrement || opcode_ == kWordIncrement ||
            EraseOpFor(opcode_) != nullptr) {
            Record(opcode_, address, dataTotal_, false);
        }
        return;
    }
    switch (opcode_) {
    case kWriteEnable:
        writeEnabled_ = true;
        return;
    case kWriteDisable:
        writeEnabled_ = false;
        autoIncrementMode_ = false;
        return;
    case kEnableWriteStatus:
        statusWriteEnabled_ = true;
        return;
    case kWriteStatus:
        if (data_.empty()) {
            return;
        }
        // Either latch is enough, and both are dropped whether or not the write succeeds.
        // Protected() is not consulted, since this command is the way to clear the block protect
        // bits; only the write-protect fault blocks it.
        if ((writeEnabled_ || statusWriteEnabled_) && !faults_.writeProtected) {
            // The busy, latch and mode bits cannot be written: 0xFF is stored as 0xBC.
            status_ = static_cast<uint8_t>(data_[0] & (kBlockProtect | kProtectLock));
            busy_.Start(config_.statusWriteUs * kNsPerUs, faults_.stuckBusy);
        }
        writeEnabled_ = false;
        statusWriteEnabled_ = false;
        return;
    case kPageProgram: {
        const bool done = writeEnabled_ && haveAddress && !data_.empty() && !Protected();
        Record(opcode_, address, dataTotal_, done);
        if (done) {
            // The page buffer keeps the last page's worth of data, placed
            // from the address on and wrapping inside the page.
            const uint32_t page = config_.pageSize;
            const uint32_t base = address - address % page;
            const uint32_t count = static_cast<uint32_t>(data_.size());
            // Of a burst longer than a page only the last page's worth is programmed. Programming
            // ANDs, so writing the older bytes as well would leave extra bits cleared.
            const uint32_t skip = count > page ? count - page : 0;
            for (uint32_t i = skip; i < count; ++i) {
                // With 256-byte pages, four bytes at 0x1FE land at 0x1FE, 0x1FF, 0x100 and 0x101.
                Program(base + (address % page + i) % page, &data_[i], 1);
            }
            // A page takes its full time, a few bytes little more than one.
            const uint32_t programmed = count - skip;
            // With the default times, 128 bytes take 10 + 128 * 990 / 256 = 505 us and a full page
            // takes 1000 us. The inner test prevents unsigned wraparound when a page is set faster
            // than a byte.
            const uint64_t us = config_.byteProgramUs + static_cast<uint64_t>(programmed) *
                                                            (config_.pageProgramUs > config_.byteProgramUs
                                                                 ? config_.pageProgramUs - config_.byteProgramUs
                                                                 : 0) /
                                                            page;
            busy_.Start(us * kNsPerUs, faults_.stuckBusy);
        }
        // A complete command uses up the latch even if it was refused for protection or missing
        // data; one cut off inside its address leaves it set.
        if (haveAddress) {
            writeEnabled_ = false;
        }
        return;
    }
    case kByteIncrement:
    case kWordIncrement: {
        const uint32_t step = opcode_ == kWordIncrement ? 2 : 1;
        // The first word command is aligned down, so 0x101 becomes 0x100. Later commands carry no
        // address and continue from the stored one.
        const uint32_t at = autoIncrementMode_ ? autoIncrementAddress_ : (step == 2 ? address & ~1u : address);
        const bool done = (autoIncrementMode_ || writeEnabled_) && haveAddress && data_.size() >= step && !Protected();
        // Recorded before the mode changes, because Report asks AddressBytes whether the command
        // was addressed; the first command would otherwise be reported as having no address.
        Record(opcode_, at, dataTotal_, done);
        if (done) {
            Program(at, data_.data(), step);
            autoIncrementMode_ = true;
            autoIncrementAddress_ = (at + step) % config_.size;
            busy_.Start(config_.byteProgramUs * kNsPerUs, faults_.stuckBusy);
        } else if (!autoIncrementMode_) {
            writeEnabled_ = false;
        }
        return;
    }
    default:
        break;
    }
    const SpiEraseOp* op = EraseOpFor(opcode_);
    if (op == nullptr || !haveAddress) {
        return;
    }
    // Any address inside a unit selects the whole unit: 0x12345 with 4096-byte units erases from
    // 0x12000.
    const uint32_t base = op->unit == 0 ? 0 : address - address % op->unit;
    const uint32_t length = op->unit == 0 ? config_.size : op->unit;
    const bool done = writeEnabled_ && !Protected();
    Record(opcode_, base, length, done);
    writeEnabled_ = false;
    if (!done) {
        return;
    }
    if (!faults_.failErase && image_.IsOpen()) {
        // The second bound stops at the end of the array when the last unit reaches beyond it.
        for (uint32_t i = 0; i < length && base + i < config_.size; ++i) {
            image_.SetByte(base + i, 0xFF);
        }
    }
    // Runs even when failErase left the contents unchanged, so the host sees normal timing and
    // finds the failure only by reading back.
    busy_.Start(op->timeUs * kNsPerUs, faults_.stuckBusy);
}

}  // namespace chips
}  // namespace simhost
