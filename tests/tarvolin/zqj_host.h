// Simulated hosts with zqj gigabit ports for runs of Tarvolin: the EEPROM
// words a test needs laid over a factory image whose checksum is right,
// and the words as the EEPROM holds them after a run.
#pragma once

#include "tests/support/testsupport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tarvtest {

struct Word {
    uint32_t offset;
    uint16_t value;
};

// The gigabit checksum: words 0x00-0x3F add up to this.
constexpr uint16_t kChecksumSum = OXA_NVM_SUM;
constexpr uint32_t kChecksumWord = 0x3F;
constexpr uint32_t kEepromWords = 1024;

// A zqj controller (device 0x105E, the two-port copper adapter) on bus 1
// with one or two functions sharing one EEPROM. Words 0x00-0x3E are 0 but
// for the station address 00-1B-21-00-00-01 and the size word; words from
// 0x40 are erased; words then get the values asked for and word 0x3F the
// checksum. Function 0 has Wake-on-LAN on (word 0x24 bit 10) and the PXE
// image recorded in the preboot capability word.
struct ZqjSetup {
    std::vector<Word> words;
    uint32_t functions = 1;
    uint16_t device = 0x105E;
    uint16_t subsystemVendor = 0x8086;
    uint16_t subsystem = 0x115E;
    uint8_t bus = 1;
    // Further adapters like the first on the buses after it, each with its
    // own EEPROM ("eeprom-BB.bin") and flash.
    uint32_t buses = 1;
    std::string flashChip;          // "": the default part for the size
    bool eepromWritesFail = false;  // the controller never grants the EEPROM to software
    uint32_t regionsResult = 0;     // the driver's answer to the region request of an open
};

inline ZqjSetup Zqj(std::vector<Word> words = {}, uint32_t functions = 1, uint16_t device = 0x105E,
                    uint16_t subsystemVendor = 0x8086, uint16_t subsystem = 0x115E, std::string flashChip = "") {
    ZqjSetup setup;
    setup.words = std::move(words);
    setup.functions = functions;
    setup.device = device;
    setup.subsystemVendor = subsystemVendor;
    setup.subsystem = subsystem;
    setup.flashChip = std::move(flashChip);
    return setup;
}

// Words from 0 with word 0x3F made to match the checksum, as the bytes
// of the part (low byte first).
inline simhost::ByteRun SealedRun(std::vector<uint16_t> image) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < kChecksumWord; i++) {
        sum = static_cast<uint16_t>(sum + image[i]);
    }
    image[kChecksumWord] = static_cast<uint16_t>(kChecksumSum - sum);
    return oxatest::WordRun(image);
}

inline simhost::HostSpec ZqjHost(const ZqjSetup& zqj) {
    std::vector<uint16_t> image(0x40, 0);
    image[0] = 0x1B00;
    image[1] = 0x0021;
    image[2] = 0x0100;
    image[0x12] = 0x5001;
    image[0x24] = 0x0400;
    image[0x30] = 0x0100;
    image[0x31] = 0x4001;
    image[0x33] = 0x4003;
    std::vector<simhost::ByteRun> runs;
    for (const Word& w : zqj.words) {
        if (w.offset < image.size()) {
            image[w.offset] = w.value;
        } else {
            runs.push_back({w.offset * 2u, {static_cast<uint8_t>(w.value), static_cast<uint8_t>(w.value >> 8)}});
        }
    }
    runs.insert(runs.begin(), SealedRun(image));

    simhost::HostSpec setup;
    setup.machine = oxatest::TreeMachine();
    setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
    for (uint32_t index = 0; index < zqj.buses * zqj.functions; index++) {
        const uint32_t bus = zqj.bus + index / zqj.functions;
        const uint32_t function = index % zqj.functions;
        char busText[8];
        snprintf(busText, sizeof(busText), "%02x", bus);
        const std::string suffix = bus == zqj.bus ? std::string() : std::string("-") + busText;
        simhost::DeviceSpec device;
        device.slot = std::string("0000:") + busText + ":00." + std::to_string(function);
        device.vendor = 0x8086;
        device.device = zqj.device;
        device.subsystemVendor = zqj.subsystemVendor;
        device.subsystem = zqj.subsystem;
        device.revision = 0x06;
        device.eeprom = "eeprom" + suffix + ".bin";
        device.eepromKind = "spi";
        device.eepromWords = kEepromWords;
        device.eepromBytes = runs;
        device.flash = "flash" + suffix + ".bin";
        device.flashChip = zqj.flashChip;
        device.gigabitFaults.withholdGrant = zqj.eepromWritesFail;
        device.regionsResult = zqj.regionsResult;
        device.bars = {{{0xFEBE0000u - 0x40000u * index, 0x20000},
                        {0xFEBC0000u - 0x40000u * index, 0x20000},
                        {0x0000EC01u + 0x20u * index, 32},
                        {},
                        {},
                        {}}};
        setup.devices.push_back(device);
    }
    return setup;
}

// The EEPROM words of the host's first adapter (or of the one named by
// its file) as they are now.
inline std::vector<uint16_t> EepromWords(const std::string& host, const std::string& file = "eeprom.bin") {
    return oxatest::ReadWords(host + "/" + file);
}

inline uint16_t ChecksumSum(const std::vector<uint16_t>& words) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i <= kChecksumWord && i < words.size(); i++) {
        sum = static_cast<uint16_t>(sum + words[i]);
    }
    return sum;
}

// A test with its own zqj host and runs of the simulated Tarvolin on it.
class ZqjTest : public oxatest::HostTest {
protected:
    void Make(const ZqjSetup& zqj) { MakeHost(ZqjHost(zqj)); }
    oxatest::RunResult Run(const std::vector<std::string>& args) {
        return oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), args, host_);
    }
    std::vector<uint16_t> Words() const { return EepromWords(host_); }
};

}  // namespace tarvtest
