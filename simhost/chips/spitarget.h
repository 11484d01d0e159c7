// The serial side of an SPI part in mode 0, shared by the SPI flash and the
// SPI EEPROM models: chip select active low, data sampled from SI on the
// rising clock edge, SO changed after each falling edge, most significant
// bit first. The part sees whole bytes; this class turns pin levels into
// them and shifts its answers out.
//
// Timing as a host that drives the pins by hand sees it: the first answer
// bit (bit 7) is on SO right after the falling edge that ends the last
// command or address bit, so it can be sampled without a further clock;
// every later bit follows one falling edge after the previous one.
#pragma once

#include <cstdint>

namespace simhost {
namespace chips {

// The serial side's state, in a form that can sit in memory the host's
// processes share: a command half clocked in by one process goes on in
// another.
struct SpiTargetState {
    uint8_t chipSelect;
    uint8_t clock;
    uint8_t floatLevel;
    uint8_t so;
    uint8_t driving;
    uint8_t in;
    uint8_t Pad0[2];
    uint32_t bits;
    int32_t out;
    int32_t outBits;
    uint32_t Pad1;
};
static_assert(sizeof(SpiTargetState) == 24, "SPI pin state: one layout in both builds");

class SpiTarget {
public:
    virtual ~SpiTarget() = default;

    void SaveTarget(SpiTargetState* state) const;
    void LoadTarget(const SpiTargetState& state);

    // The levels the controller drives (chipSelect true = high = deselected).
    void Drive(bool chipSelect, bool clock, bool dataIn);
    // The level of SO: the chip's bit while it drives the line, else the
    // level the board's pull resistor gives (high unless SetFloatLevel).
    bool DataOut() const { return !chipSelect_ && driving_ ? so_ : floatLevel_; }
    void SetFloatLevel(bool level) { floatLevel_ = level; }

protected:
    // Returned by Transfer when the chip leaves SO undriven.
    static constexpr int kNoOutput = -1;

    // Chip select fell: a command begins.
    virtual void Select() = 0;
    // Byte index (0 = opcode) of the command has been clocked in; returns
    // the byte to shift out over the next eight clocks, or kNoOutput.
    virtual int Transfer(uint8_t value, uint32_t index) = 0;
    // Chip select rose after bits rising clock edges.
    virtual void Deselect(uint32_t bits) = 0;

private:
    bool chipSelect_ = true;
    bool clock_ = false;
    bool floatLevel_ = true;
    bool so_ = true;
    bool driving_ = false;
    uint32_t bits_ = 0;
    uint8_t in_ = 0;
    int out_ = kNoOutput;
    int outBits_ = 0;
};

}  // namespace chips
}  // namespace simhost
