#include "simhost/chips/i2ceeprom.h"

namespace simhost {
namespace chips {

namespace {

enum I2cPhase : uint32_t {
    kIdle = 0,    // waiting for a start
    kDevice = 1,  // the device byte comes in
    kOffset = 2,  // the byte address comes in
    kWrite = 3,   // data bytes come in
    kRead = 4,    // data bytes go out
    kIgnore = 5,  // not addressed, or the read ended: waiting for a start or stop
};

void Release(I2cEepromState* chip) {
    chip->drive = 1;
}

// The falling clock edge: the chip sets its line for the next bit.
void Falling(I2cEepromState* chip) {
    if (chip->phase == kRead) {
        if (chip->edges < 8) {
            chip->drive = (chip->shift >> (7 - chip->edges)) & 1u;
        } else if (chip->edges == 8) {
            // The master's acknowledge bit.
            chip->drive = chip->holdNack ? 0u : 1u;
        } else {
            if (chip->masterAck) {
                // Acknowledged: the next byte.
                chip->pointer = (chip->pointer + 1) % kI2cEepromBytes;
                chip->shift = chip->bytes[chip->pointer];
                chip->edges = 0;
                chip->drive = (chip->shift >> 7) & 1u;
            } else {
                chip->phase = kIgnore;
                Release(chip);
            }
        }
        return;
    }
    if (chip->phase != kDevice && chip->phase != kOffset && chip->phase != kWrite) {
        Release(chip);
        return;
    }
    if (chip->edges == 8) {
        const uint8_t byte = static_cast<uint8_t>(chip->shift);
        bool ack = true;
        if (chip->phase == kDevice) {
            ack = (byte & 0xFE) == kI2cEepromDevice;
        } else if (chip->phase == kWrite) {
            chip->bytes[chip->pointer] = byte;
            chip->pointer = (chip->pointer + 1) % kI2cEepromBytes;
        } else {
            chip->pointer = byte;
        }
        if (!ack) {
            chip->phase = kIgnore;
            Release(chip);
            return;
        }
        chip->drive = 0;
        return;
    }
    if (chip->edges == 9) {
        // The acknowledge bit is over.
        Release(chip);
        chip->edges = 0;
        if (chip->phase == kDevice) {
            if (chip->shift & 1u) {
                chip->phase = kRead;
                chip->shift = chip->bytes[chip->pointer];
                chip->drive = (chip->shift >> 7) & 1u;
            } else {
                chip->phase = kOffset;
            }
        } else if (chip->phase == kOffset) {
            chip->phase = kWrite;
        }
        chip->shift = chip->phase == kRead ? chip->shift : 0;
        return;
    }
    Release(chip);
}

void Rising(I2cEepromState* chip, bool data) {
    ++chip->edges;
    if (chip->phase == kRead && chip->edges == 9) {
        chip->masterAck = data ? 0u : 1u;
        if (chip->holdNack) {
            // Held through the bit: the read is lost, the line let go.
            chip->holdNack = 0;
            chip->masterAck = 0;
            chip->phase = kIgnore;
            Release(chip);
        }
        return;
    }
    if ((chip->phase == kDevice || chip->phase == kOffset || chip->phase == kWrite) && chip->edges <= 8) {
        chip->shift = ((chip->shift << 1) | (data ? 1u : 0u)) & 0xFFu;
    }
}

}  // namespace

void I2cEepromReset(I2cEepromState* chip) {
    chip->phase = kIdle;
    chip->edges = 0;
    chip->shift = 0;
    chip->clock = 1;
    chip->data = 1;
    chip->drive = 1;
}

uint32_t I2cEepromDrive(I2cEepromState* chip, bool clock, bool data) {
    if (!chip->present) {
        chip->clock = clock;
        chip->data = data;
        return 1;
    }
    const bool wasClock = chip->clock != 0;
    const bool wasData = chip->data != 0;
    // The wire as the chip sees it: the master's line and its own.
    const bool wire = data && chip->drive != 0;
    if (clock && wasClock && data != wasData) {
        if (!data) {
            chip->phase = kDevice;  // start or repeated start
            chip->edges = 0;
            chip->shift = 0;
        } else {
            chip->phase = kIdle;  // stop
        }
        Release(chip);
    } else if (clock && !wasClock) {
        Rising(chip, wire);
    } else if (!clock && wasClock) {
        chip->data = data;
        chip->clock = clock;
        Falling(chip);
        return chip->drive;
    }
    chip->clock = clock;
    chip->data = data;
    return chip->drive;
}

}  // namespace chips
}  // namespace simhost
