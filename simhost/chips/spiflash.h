// An SPI serial flash part driven through its four pins.
//
// Commands (opcode, then a 24-bit address where the command takes one):
//   0x9F JEDEC identification (manufacturer, memory type, capacity), once:
//        the data line floats after its answer
//   0x90, 0xAB (address) and 0x15: the older two-byte identifications
//   0x05 read status (repeats while clocked), 0x01 write status (one byte),
//   0x50 enable one status write without write enable
//   0x06 write enable, 0x04 write disable (also ends auto-increment mode)
//   0x03 read, 0x0B fast read (one dummy byte), continuous, wrapping at the end
//   0x02 page program: up to a page of data, wrapping inside the page
//   0xAF / 0xAD auto-address-increment programming (one / two bytes a
//        command; the first command carries the address, later ones data only)
//   the part's erase opcodes: a unit (sector or block) or the whole chip
// Status register: bit 0 write in progress, bit 1 write enable latch, bits
// 2-5 block protect, bit 6 auto-increment mode, bit 7 protect lock.
//
// Programming only clears bits; erasing sets a unit to 0xFF. Both need the
// write enable latch, clear it, are ignored on a protected part (any block
// protect bit set protects the whole array) and keep the part busy for a
// virtual time, during which it answers only the status read. Commands are
// carried out when chip select rises after whole bytes.
#pragma once

#include "simhost/chips/chipbase.h"
#include "simhost/chips/spitarget.h"

#include <functional>
#include <string>
#include <vector>

namespace simhost {
namespace chips {

struct SpiEraseOp {
    uint8_t opcode;
    uint32_t unit;    // bytes; 0 erases the whole chip
    uint32_t timeUs;  // busy time
};

struct SpiFlashConfig {
    uint16_t id = 0;    // manufacturer << 8 | device, as the part's tables name it
    uint32_t size = 0;  // bytes of the array
    // Answers of the identification commands; an empty answer means the
    // part does not know the command and leaves SO undriven.
    std::vector<uint8_t> jedec;  // 0x9F: three bytes
    std::vector<uint8_t> id90;   // 0x90 at address 0 (address bit 0 set starts with the second byte)
    std::vector<uint8_t> idAB;   // 0xAB at address 0, the same way
    std::vector<uint8_t> id15;   // 0x15
    std::vector<SpiEraseOp> erase;
    bool autoIncrement = false;       // knows 0xAF and 0xAD
    bool statusWriteEnable = false;   // knows 0x50
    bool protectedAtPowerUp = false;  // block protect bits set when the part powers up
    uint32_t pageSize = 256;
    uint32_t pageProgramUs = 1000;  // a whole page; fewer bytes take proportionally less
    uint32_t byteProgramUs = 10;    // one byte, and one auto-increment step
    uint32_t statusWriteUs = 5000;
};

// The configuration of a part of the serial flash families the adapters
// carry, by its identifier (manufacturer << 8 | device, e.g. 0x1F45 or the
// family identifiers such as 0x2020) and array size: its real
// identification answers, erase opcodes and programming style. False for
// an identifier no family has.
bool SpiFlashConfigForChip(uint16_t id, uint32_t size, SpiFlashConfig* config);

// Bytes of a program burst the part keeps: two of its pages (a longer
// burst wraps inside its page, so only the last page counts).
constexpr uint32_t kSpiFlashBurstBytes = 512;

// What the part is in the middle of (pins, a command being clocked in,
// latches, status, a program's or erase's busy time), in a form that can
// sit in memory every process of a host shares.
struct SpiFlashPartState {
    BusyState busy;
    SpiTargetState target;
    uint8_t status;
    uint8_t writeEnabled;
    uint8_t statusWriteEnabled;
    uint8_t autoIncrementMode;
    uint8_t ignored;
    uint8_t opcode;
    uint8_t Pad0[2];
    uint32_t autoIncrementAddress;
    uint32_t address;
    uint32_t answerIndex;
    uint32_t dataCount;  // bytes kept in data
    uint32_t dataTotal;  // bytes the command carried
    uint32_t Pad1;
    uint8_t data[kSpiFlashBurstBytes];
};
static_assert(sizeof(SpiFlashPartState) == 72 + kSpiFlashBurstBytes, "flash part state: one layout in both builds");

// A command the part took whole (chip select rose after whole bytes):
// its opcode, the address it carried, the data bytes clocked in or out
// after the address, and whether a programming or erase command was
// carried out (false: refused for want of write enable, busy or protected).
struct SpiFlashCommand {
    uint8_t opcode;
    bool addressed;
    uint32_t address;
    uint32_t length;  // data bytes; for an erase the unit's bytes
    bool erase;
    bool program;
    bool done;
};

// A programming or erase operation the part carried out (or refused).
struct SpiFlashOp {
    uint8_t opcode;
    uint32_t address;
    uint32_t length;  // data bytes (program), unit bytes (erase)
    bool done;        // false: refused (no write enable, busy, protected)
};

class SpiFlash : public SpiTarget {
public:
    explicit SpiFlash(const SpiFlashConfig& config, TimeSource time = TimeSource());

    // Contents from the host's image file (bytes), or kept in the process.
    bool OpenImage(const std::string& path, std::string* error = nullptr);
    void UseAnonymousImage();
    ChipImage& Image() { return image_; }

    const SpiFlashConfig& Config() const { return config_; }
    ChipFaults& Faults() { return faults_; }

    uint8_t Status() const;
    bool Busy() const { return busy_.Busy(); }
    bool Protected() const { return faults_.writeProtected || (status_ & kBlockProtect) != 0; }
    // What a power cycle does: idle, latch clear, protection as at power-up.
    void PowerUp();

    const std::vector<SpiFlashOp>& Operations() const { return ops_; }
    void ClearOperations() { ops_.clear(); }

    // Called for every command the part took whole.
    void SetCommandSink(std::function<void(const SpiFlashCommand&)> sink) { sink_ = std::move(sink); }

    void SaveState(SpiFlashPartState* state) const;
    void LoadState(const SpiFlashPartState& state);

    static constexpr uint8_t kWip = 0x01;
    static constexpr uint8_t kWel = 0x02;
    static constexpr uint8_t kBlockProtect = 0x3C;
    static constexpr uint8_t kAaiMode = 0x40;
    static constexpr uint8_t kProtectLock = 0x80;

protected:
    void Select() override;
    int Transfer(uint8_t value, uint32_t index) override;
    void Deselect(uint32_t bits) override;

private:
    const SpiEraseOp* EraseOpFor(uint8_t opcode) const;
    uint32_t AddressBytes() const;
    void Record(uint8_t opcode, uint32_t address, uint32_t length, bool done);
    void Program(uint32_t address, const uint8_t* data, uint32_t count);
    void FinishCommand();

    SpiFlashConfig config_;
    ChipImage image_;
    ChipFaults faults_;
    BusyTimer busy_;
    uint8_t status_ = 0;  // bits 2-5 and 7; busy and latch are kept apart
    bool writeEnabled_ = false;
    bool statusWriteEnabled_ = false;
    bool autoIncrementMode_ = false;
    uint32_t autoIncrementAddress_ = 0;

    // The command being clocked in.
    bool ignored_ = false;  // refused at its opcode (busy, or not allowed now)
    uint8_t opcode_ = 0;
    uint32_t address_ = 0;
    uint32_t answerIndex_ = 0;
    std::vector<uint8_t> data_;
    uint32_t dataTotal_ = 0;

    std::vector<SpiFlashOp> ops_;
    std::function<void(const SpiFlashCommand&)> sink_;
    bool reported_ = false;
    void Report(bool erase, bool program, bool done, uint32_t address, uint32_t length);
    void Carry(uint32_t bits);
    uint32_t AnswerStart() const;
};

}  // namespace chips
}  // namespace simhost
