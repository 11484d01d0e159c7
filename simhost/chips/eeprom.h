// Serial EEPROMs: a power-of-two array of 16-bit words whose addresses wrap
// at the part's size (a part ignores the address bits it does not have, so
// word i of a larger range reaches word i mod size), behind the interface
// the controller model puts in front of it:
//   - word access, for controllers that read and write whole words (EERD);
//   - SPI: byte addresses, 0x03 read, 0x02 write of up to a page
//     wrapping inside the page, 0x06 / 0x04 write enable / disable, 0x05 /
//     0x01 status read / write; parts with 8 address bits take address bit
//     8 as bit 3 of the opcode. Word i is bytes 2i (low) and 2i + 1 (high);
//   - Microwire (16-bit organisation): chip select active high,
//     data sampled and driven on the rising clock edge; a start bit 1, two
//     opcode bits and the word address: 10 read (a dummy 0, then the words
//     most significant bit first), 01 write, 11 erase, 00 with the address's
//     top bits 11 write enable, 00 write disable, 10 erase all, 01 write all.
//     A write starts when chip select falls; with chip select high again DO
//     reads 0 while the part is busy and 1 once it is ready.
// Writes take a virtual time; the image file holds the words little-endian.
#pragma once

#include "simhost/chips/chipbase.h"
#include "simhost/chips/spitarget.h"

#include <string>
#include <vector>

namespace simhost {
namespace chips {

// Bytes of an SPI write burst the part keeps: two of the largest pages
// (a longer burst wraps inside its page, so only the last page counts).
constexpr uint32_t kSpiEepromBurstBytes = 64;

// What an EEPROM part is in the middle of (the pins, a command being
// clocked in, the write latch, a write's busy time), in a form that can sit
// in memory every process of a host shares, so that the part is one part
// whichever process drives it. One record serves both kinds of part.
struct EepromPartState {
    BusyState busy;
    uint32_t writes;
    uint32_t Pad0;
    // SPI
    SpiTargetState target;
    uint8_t protect;
    uint8_t writeEnabled;
    uint8_t ignored;
    uint8_t opcode;
    uint32_t address;
    uint32_t answerIndex;
    uint32_t dataCount;
    uint8_t data[kSpiEepromBurstBytes];
    // Microwire
    uint8_t chipSelect;
    uint8_t clock;
    uint8_t phase;
    uint8_t out;
    uint8_t pending;
    uint8_t Pad1[3];
    uint32_t bits;
    uint32_t mwOpcode;
    uint32_t mwAddress;
    uint32_t mwData;
    uint32_t readWord;
    int32_t readBit;
};
static_assert(sizeof(EepromPartState) == 160, "EEPROM part state: one layout in both builds");

class EepromArray {
public:
    // words must be a power of two.
    EepromArray(uint32_t words, uint32_t writeUs, TimeSource time = TimeSource());

    bool OpenImage(const std::string& path, std::string* error = nullptr);
    void UseAnonymousImage();
    ChipImage& Image() { return image_; }

    uint32_t Words() const { return words_; }
    ChipFaults& Faults() { return faults_; }
    bool Busy() const { return busy_.Busy(); }

    uint16_t ReadWord(uint32_t index) const;
    // Word access: the write is taken unless the part is busy or write
    // protected, and keeps it busy for its write time. False when refused.
    bool WriteWord(uint32_t index, uint16_t value);

    uint8_t ReadByte(uint32_t address) const;
    // Byte writes of one page burst; the burst keeps the part busy once.
    void WriteBytes(const std::vector<std::pair<uint32_t, uint8_t>>& bytes);
    void StartWrite() { busy_.Start(writeUs_ * kNsPerUs, faults_.stuckBusy); }
    uint32_t WriteCount() const { return writes_; }

    void SaveState(EepromPartState* state) const {
        busy_.Save(&state->busy);
        state->writes = writes_;
    }
    void LoadState(const EepromPartState& state) {
        busy_.Load(state.busy);
        writes_ = state.writes;
    }

private:
    void Store(uint32_t byteAddress, uint8_t value);

    uint32_t words_;
    uint32_t writeUs_;
    ChipImage image_;
    ChipFaults faults_;
    BusyTimer busy_;
    uint32_t writes_ = 0;
};

struct SpiEepromConfig {
    uint32_t words = 256;
    uint32_t addressBits = 8;  // 8 or 16
    uint32_t pageBytes = 8;
    uint32_t writeUs = 5000;
};

class SpiEeprom : public SpiTarget {
public:
    explicit SpiEeprom(const SpiEepromConfig& config, TimeSource time = TimeSource());
    EepromArray& Array() { return array_; }
    uint8_t Status() const;

    void SaveState(EepromPartState* state) const;
    void LoadState(const EepromPartState& state);

protected:
    void Select() override;
    int Transfer(uint8_t value, uint32_t index) override;
    void Deselect(uint32_t bits) override;

private:
    uint32_t AddressBytes() const { return config_.addressBits > 8 ? 2 : 1; }

    SpiEepromConfig config_;
    EepromArray array_;
    uint8_t protect_ = 0;  // block protect bits 2-3
    bool writeEnabled_ = false;
    bool ignored_ = false;
    uint8_t opcode_ = 0;
    uint32_t address_ = 0;
    uint32_t answerIndex_ = 0;
    std::vector<uint8_t> data_;
};

struct MicrowireEepromConfig {
    uint32_t words = 64;
    uint32_t addressBits = 6;
    uint32_t writeUs = 2000;
};

class MicrowireEeprom {
public:
    explicit MicrowireEeprom(const MicrowireEepromConfig& config, TimeSource time = TimeSource());
    EepromArray& Array() { return array_; }

    // Levels the controller drives (chip select active high).
    void Drive(bool chipSelect, bool clock, bool dataIn);
    bool DataOut() const;
    bool WritesEnabled() const { return writeEnabled_; }

    void SaveState(EepromPartState* state) const;
    void LoadState(const EepromPartState& state);

private:
    enum class Phase { Idle, Opcode, Address, Data, ReadOut, Done };
    void Decode();

    MicrowireEepromConfig config_;
    EepromArray array_;
    bool chipSelect_ = false;
    bool clock_ = false;
    bool writeEnabled_ = false;
    Phase phase_ = Phase::Idle;
    uint32_t bits_ = 0;
    uint32_t opcode_ = 0;
    uint32_t address_ = 0;
    uint32_t data_ = 0;
    bool out_ = true;
    uint32_t readWord_ = 0;
    int readBit_ = 0;
    // What chip select falling will start.
    enum class Pending { None, Write, Erase, EraseAll, WriteAll } pending_ = Pending::None;
};

}  // namespace chips
}  // namespace simhost
