// An SFF-8472 identification EEPROM on a two-wire bus, as an SFP+ module
// carries it: 256 bytes at device address 0xA0. The controller model that
// wires it keeps the chip's whole state (contents and where the bus stands)
// in its shared record and hands it in with every change of the pins.
//
// The bus: a falling data line while the clock is high is a start (also a
// repeated start), a rising one a stop. Bits are taken on the clock's rising
// edge; the chip changes the data line only while the clock is low. After a
// device byte naming it and after every byte written to it the chip pulls
// the line low for the acknowledge bit; a read shifts the byte out most
// significant bit first and goes on with the next byte while the master
// acknowledges, and ends at its no-acknowledge. An absent chip never
// answers.
#pragma once

#include <cstdint>

namespace simhost {
namespace chips {

constexpr uint32_t kI2cEepromBytes = 256;
constexpr uint8_t kI2cEepromDevice = 0xA0;

// Fixed layout (32-bit words and bytes only): it sits in the host's shared
// memory, read by 32- and 64-bit processes alike.
struct I2cEepromState {
    uint8_t bytes[kI2cEepromBytes];
    uint32_t present;    // the module is fitted
    uint32_t phase;      // I2cPhase
    uint32_t edges;      // rising clock edges in the current byte (0-9)
    uint32_t shift;      // the byte coming in, or going out
    uint32_t pointer;    // the byte address
    uint32_t clock;      // the pins as last seen
    uint32_t data;       // the master's data line as last seen
    uint32_t drive;      // the chip's data line: 1 released, 0 pulled low
    uint32_t holdNack;   // fault: hold the line low through the next read's no-acknowledge bit
    uint32_t masterAck;  // the master acknowledged the byte read
};

// Power-on: contents kept, the bus idle, the line released.
void I2cEepromReset(I2cEepromState* chip);

// The master drives the clock and its data line; returns the chip's data
// line (the wire is the AND of both).
uint32_t I2cEepromDrive(I2cEepromState* chip, bool clock, bool data);

}  // namespace chips
}  // namespace simhost
