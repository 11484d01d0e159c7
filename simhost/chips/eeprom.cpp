#include "simhost/chips/eeprom.h"

namespace simhost {
namespace chips {

// ---- the word array ----

EepromArray::EepromArray(uint32_t words, uint32_t writeUs, TimeSource time) : words_(words), writeUs_(writeUs) {
    busy_.SetTimeSource(std::move(time));
}

bool EepromArray::OpenImage(const std::string& path, std::string* error) {
    return image_.Open(path, words_ * 2, 0xFF, error);
}

void EepromArray::UseAnonymousImage() {
    image_.OpenAnonymous(words_ * 2, 0xFF);
}

uint8_t EepromArray::ReadByte(uint32_t address) const {
    return image_.IsOpen() ? image_.Byte(address % (words_ * 2)) : 0xFF;
}

uint16_t EepromArray::ReadWord(uint32_t index) const {
    const uint32_t at = (index % words_) * 2;
    return static_cast<uint16_t>(ReadByte(at) | (ReadByte(at + 1) << 8));
}

void EepromArray::Store(uint32_t byteAddress, uint8_t value) {
    const uint32_t at = byteAddress % (words_ * 2);
    // A part stuck busy never finishes the write it started: its cells keep
    // their contents.
    if (!faults_.failProgram && !faults_.stuckBusy && image_.IsOpen() && at / 2 < faults_.unwritableFrom &&
        at / 2 != faults_.unwritableWord) {
        image_.SetByte(at, value);
    }
}

bool EepromArray::WriteWord(uint32_t index, uint16_t value) {
    if (busy_.Busy() || faults_.writeProtected) {
        return false;
    }
    const uint32_t at = (index % words_) * 2;
    Store(at, static_cast<uint8_t>(value));
    Store(at + 1, static_cast<uint8_t>(value >> 8));
    ++writes_;
    StartWrite();
    return true;
}

void EepromArray::WriteBytes(const std::vector<std::pair<uint32_t, uint8_t>>& bytes) {
    if (busy_.Busy() || faults_.writeProtected || bytes.empty()) {
        return;
    }
    for (const auto& b : bytes) {
        Store(b.first, b.second);
    }
    ++writes_;
    StartWrite();
}

// ---- SPI ----

namespace {
constexpr uint8_t kSpiRead = 0x03;
constexpr uint8_t kSpiWrite = 0x02;
constexpr uint8_t kSpiWriteEnable = 0x06;
constexpr uint8_t kSpiWriteDisable = 0x04;
constexpr uint8_t kSpiReadStatus = 0x05;
constexpr uint8_t kSpiWriteStatus = 0x01;
constexpr uint8_t kSpiAddressBit8 = 0x08;  // in the opcode of parts with 8 address bits
}  // namespace

SpiEeprom::SpiEeprom(const SpiEepromConfig& config, TimeSource time)
    : config_(config), array_(config.words, config.writeUs, std::move(time)) {
    if (config_.pageBytes == 0) {
        config_.pageBytes = 8;
    }
}

uint8_t SpiEeprom::Status() const {
    return static_cast<uint8_t>((array_.Busy() ? 0x01 : 0) | (writeEnabled_ ? 0x02 : 0) | protect_);
}

void SpiEeprom::SaveState(EepromPartState* state) const {
    *state = EepromPartState{};
    array_.SaveState(state);
    SaveTarget(&state->target);
    state->protect = protect_;
    state->writeEnabled = writeEnabled_ ? 1 : 0;
    state->ignored = ignored_ ? 1 : 0;
    state->opcode = opcode_;
    state->address = address_;
    state->answerIndex = answerIndex_;
    const uint32_t count = static_cast<uint32_t>(data_.size()) < kSpiEepromBurstBytes
                               ? static_cast<uint32_t>(data_.size())
                               : kSpiEepromBurstBytes;
    state->dataCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        state->data[i] = data_[data_.size() - count + i];
    }
}

void SpiEeprom::LoadState(const EepromPartState& state) {
    array_.LoadState(state);
    LoadTarget(state.target);
    protect_ = state.protect;
    writeEnabled_ = state.writeEnabled != 0;
    ignored_ = state.ignored != 0;
    opcode_ = state.opcode;
    address_ = state.address;
    answerIndex_ = state.answerIndex;
    const uint32_t count = state.dataCount < kSpiEepromBurstBytes ? state.dataCount : kSpiEepromBurstBytes;
    data_.assign(state.data, state.data + count);
}

void SpiEeprom::Select() {
    ignored_ = false;
    opcode_ = 0;
    address_ = 0;
    answerIndex_ = 0;
    data_.clear();
}

int SpiEeprom::Transfer(uint8_t value, uint32_t index) {
    if (index == 0) {
        opcode_ = value;
        if (config_.addressBits <= 8 && (value & ~kSpiAddressBit8) != kSpiWriteStatus &&
            ((value & ~kSpiAddressBit8) == kSpiRead || (value & ~kSpiAddressBit8) == kSpiWrite)) {
            opcode_ = static_cast<uint8_t>(value & ~kSpiAddressBit8);
            address_ = (value & kSpiAddressBit8) != 0 ? 1 : 0;
        }
        ignored_ = array_.Busy() && opcode_ != kSpiReadStatus;
    }
    if (ignored_) {
        return kNoOutput;
    }
    const bool addressed = opcode_ == kSpiRead || opcode_ == kSpiWrite;
    if (addressed && index >= 1 && index <= AddressBytes()) {
        address_ = (address_ << 8) | value;
    } else if (index >= 1) {
        // Bytes beyond a page wrap over earlier ones of the same page: drop
        // whole pages of the oldest, which later bytes overwrite anyway.
        if (data_.size() >= 2 * config_.pageBytes) {
            data_.erase(data_.begin(), data_.begin() + config_.pageBytes);
        }
        data_.push_back(value);
    }
    if (opcode_ == kSpiReadStatus) {
        return Status();
    }
    if (opcode_ == kSpiRead && index >= AddressBytes()) {
        return array_.ReadByte(address_ + answerIndex_++);
    }
    return kNoOutput;
}

void SpiEeprom::Deselect(uint32_t bits) {
    if (ignored_ || bits == 0 || bits % 8 != 0) {
        return;
    }
    switch (opcode_) {
    case kSpiWriteEnable:
        writeEnabled_ = true;
        return;
    case kSpiWriteDisable:
        writeEnabled_ = false;
        return;
    case kSpiWriteStatus:
        if (writeEnabled_ && !data_.empty() && !array_.Faults().writeProtected) {
            protect_ = static_cast<uint8_t>(data_[0] & 0x0C);
            array_.StartWrite();
        }
        writeEnabled_ = false;
        return;
    case kSpiWrite: {
        if (bits / 8 < 1 + AddressBytes()) {
            return;
        }
        if (writeEnabled_ && !data_.empty() && protect_ == 0) {
            const uint32_t page = config_.pageBytes;
            const uint32_t base = address_ - address_ % page;
            std::vector<std::pair<uint32_t, uint8_t>> bytes;
            for (uint32_t i = 0; i < data_.size(); ++i) {
                bytes.emplace_back(base + (address_ % page + i) % page, data_[i]);
            }
            array_.WriteBytes(bytes);
        }
        writeEnabled_ = false;
        return;
    }
    default:
        return;
    }
}

// ---- Microwire ----

MicrowireEeprom::MicrowireEeprom(const MicrowireEepromConfig& config, TimeSource time)
    : config_(config), array_(config.words, config.writeUs, std::move(time)) {}

void MicrowireEeprom::SaveState(EepromPartState* state) const {
    *state = EepromPartState{};
    array_.SaveState(state);
    state->chipSelect = chipSelect_ ? 1 : 0;
    state->clock = clock_ ? 1 : 0;
    state->writeEnabled = writeEnabled_ ? 1 : 0;
    state->phase = static_cast<uint8_t>(phase_);
    state->out = out_ ? 1 : 0;
    state->pending = static_cast<uint8_t>(pending_);
    state->bits = bits_;
    state->mwOpcode = opcode_;
    state->mwAddress = address_;
    state->mwData = data_;
    state->readWord = readWord_;
    state->readBit = readBit_;
}

void MicrowireEeprom::LoadState(const EepromPartState& state) {
    array_.LoadState(state);
    chipSelect_ = state.chipSelect != 0;
    clock_ = state.clock != 0;
    writeEnabled_ = state.writeEnabled != 0;
    phase_ = static_cast<Phase>(state.phase);
    out_ = state.out != 0;
    pending_ = static_cast<Pending>(state.pending);
    bits_ = state.bits;
    opcode_ = state.mwOpcode;
    address_ = state.mwAddress;
    data_ = state.mwData;
    readWord_ = state.readWord;
    readBit_ = state.readBit;
}

bool MicrowireEeprom::DataOut() const {
    if (!chipSelect_) {
        return true;  // undriven; the board's pull-up
    }
    if (phase_ == Phase::ReadOut) {
        return out_;
    }
    // Between commands a selected part shows ready (1) or busy (0).
    return phase_ == Phase::Idle ? !array_.Busy() : true;
}

void MicrowireEeprom::Decode() {
    const uint32_t top = address_ >> (config_.addressBits - 2);
    switch (opcode_) {
    case 0x2:  // read
        phase_ = Phase::ReadOut;
        readWord_ = array_.ReadWord(address_);
        readBit_ = 16;
        out_ = false;  // the dummy bit
        return;
    case 0x1:  // write
        phase_ = Phase::Data;
        bits_ = 0;
        data_ = 0;
        return;
    case 0x3:  // erase
        pending_ = Pending::Erase;
        phase_ = Phase::Done;
        return;
    default:
        phase_ = Phase::Done;
        if (top == 0x3) {
            writeEnabled_ = true;
        } else if (top == 0x0) {
            writeEnabled_ = false;
        } else if (top == 0x2) {
            pending_ = Pending::EraseAll;
        } else {
            phase_ = Phase::Data;
            pending_ = Pending::WriteAll;
            bits_ = 0;
            data_ = 0;
        }
        return;
    }
}

void MicrowireEeprom::Drive(bool chipSelect, bool clock, bool dataIn) {
    if (chipSelect != chipSelect_) {
        chipSelect_ = chipSelect;
        if (!chipSelect) {
            // Chip select falling starts the self-timed write of the command.
            const Pending pending = pending_;
            pending_ = Pending::None;
            if (pending != Pending::None && writeEnabled_ && !array_.Busy()) {
                const bool erasing = pending == Pending::Erase || pending == Pending::EraseAll;
                if (erasing && array_.Faults().failErase) {
                    // A worn part takes the erase and its time, but no bit changes.
                    array_.StartWrite();
                } else if (pending == Pending::Write || pending == Pending::Erase) {
                    array_.WriteWord(address_, pending == Pending::Write ? static_cast<uint16_t>(data_) : 0xFFFF);
                } else if (!array_.Faults().writeProtected) {
                    std::vector<std::pair<uint32_t, uint8_t>> bytes;
                    const uint16_t value = pending == Pending::WriteAll ? static_cast<uint16_t>(data_) : 0xFFFF;
                    for (uint32_t i = 0; i < array_.Words(); ++i) {
                        bytes.emplace_back(2 * i, static_cast<uint8_t>(value));
                        bytes.emplace_back(2 * i + 1, static_cast<uint8_t>(value >> 8));
                    }
                    array_.WriteBytes(bytes);
                }
            }
        }
        phase_ = Phase::Idle;
        bits_ = 0;
    }
    if (chipSelect_ && clock && !clock_) {
        const uint32_t bit = dataIn ? 1 : 0;
        switch (phase_) {
        case Phase::Idle:
            if (bit != 0 && !array_.Busy()) {
                phase_ = Phase::Opcode;
                bits_ = 0;
                opcode_ = 0;
                address_ = 0;
            }
            break;
        case Phase::Opcode:
            opcode_ = (opcode_ << 1) | bit;
            if (++bits_ == 2) {
                phase_ = Phase::Address;
                bits_ = 0;
            }
            break;
        case Phase::Address:
            address_ = (address_ << 1) | bit;
            if (++bits_ == config_.addressBits) {
                Decode();
            }
            break;
        case Phase::Data:
            data_ = (data_ << 1) | bit;
            if (++bits_ == 16) {
                if (pending_ != Pending::WriteAll) {
                    pending_ = Pending::Write;
                }
                phase_ = Phase::Done;
            }
            break;
        case Phase::ReadOut:
            if (readBit_ == 0) {
                // Sequential read: the next word follows at once.
                address_ = (address_ + 1) % array_.Words();
                readWord_ = array_.ReadWord(address_);
                readBit_ = 16;
            }
            --readBit_;
            out_ = ((readWord_ >> readBit_) & 1) != 0;
            break;
        case Phase::Done:
            break;
        }
    }
    clock_ = clock;
}

}  // namespace chips
}  // namespace simhost
