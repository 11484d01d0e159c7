// The host of the boot-setting tests: the two-port gigabit adapter of the
// simulated host (both functions share one EEPROM), with the EEPROM words a
// test lays over the factory contents, and runs of the simulated Tarvolin.
#pragma once

#include "configtool/tarvolin.h"
#include "tests/tarvolin/zqj_host.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace boottest {

using tarvtest::kChecksumSum;
using tarvtest::kChecksumWord;
using tarvtest::kEepromWords;

typedef std::map<u32, u16> Words;

// Little-endian words of text bytes, as the block keeps them.
inline void PutBytes(Words& words, u32 firstWord, u32 byteOffset, const std::vector<u8>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
        const u32 byte = byteOffset + static_cast<u32>(i);
        const u32 word = firstWord + byte / 2;
        u16 value = words.count(word) ? words[word] : 0;
        if (byte % 2 == 0) {
            value = static_cast<u16>((value & 0xFF00) | bytes[i]);
        } else {
            value = static_cast<u16>((value & 0x00FF) | bytes[i] << 8);
        }
        words[word] = value;
    }
}

inline void PutText(Words& words, u32 firstWord, u32 byteOffset, const std::string& text) {
    PutBytes(words, firstWord, byteOffset, std::vector<u8>(text.begin(), text.end()));
}

class BootHostTest : public oxatest::HostTest {
protected:
    // The adapter with the factory EEPROM and words laid over it, the
    // checksum made valid; functions 0 and 1, or only the first ports; the
    // functions' device ids when given (0x105F is the fibre part); the
    // functions listed in refusingWrites never get the EEPROM grant, so
    // their reads work and every write fails.
    void MakeBootHost(const Words& words, u32 ports = 2, const std::vector<u16>& deviceIds = {},
                      const std::vector<u32>& refusingWrites = {}) {
        simhost::HostSpec setup = oxatest::PresetHost(OXA_TEST_64BIT ? "x86_64" : "default");
        setup.devices.resize(ports);
        for (size_t i = 0; i < deviceIds.size() && i < setup.devices.size(); i++) {
            setup.devices[i].device = deviceIds[i];
        }
        for (u32 function : refusingWrites) {
            setup.devices.at(function).gigabitFaults.withholdGrant = true;
        }
        // A test that opens the ports itself needs the driver in place.
        setup.driver.loaded = driverLoaded_;
        setup.fileOwner = fileOwner_;
        // The image is the factory words plus the test's; every word beyond
        // them erased.
        std::vector<u16> image(kEepromWords, 0xFFFF);
        const simhost::ByteRun& factory = setup.devices[0].eepromBytes.at(0);
        for (size_t i = 0; i + 1 < factory.bytes.size(); i += 2) {
            image[i / 2] = static_cast<u16>(factory.bytes[i] | factory.bytes[i + 1] << 8);
        }
        for (const auto& [word, value] : words) {
            image.at(word) = value;
        }
        const simhost::ByteRun run = tarvtest::SealedRun(image);
        for (auto& device : setup.devices) {
            device.eepromBytes = {run};
        }
        // A remade host keeps chip images that exist; this one is new.
        std::remove(HostFile(setup.devices[0].eeprom).c_str());
        eepromFile_ = setup.devices[0].eeprom;
        MakeHost(setup);
        before_ = Eeprom();
    }

    std::vector<u16> Eeprom() const { return tarvtest::EepromWords(host_, eepromFile_); }

    // The words that differ from the EEPROM as the host was made, the
    // checksum word left out.
    Words Changed() const {
        const std::vector<u16> now = Eeprom();
        Words changed;
        for (size_t i = 0; i < now.size() && i < before_.size(); i++) {
            if (now[i] != before_[i] && i != kChecksumWord) {
                changed[static_cast<u32>(i)] = now[i];
            }
        }
        return changed;
    }

    bool ChecksumValid() const {
        const std::vector<u16> now = Eeprom();
        return now.size() > kChecksumWord && tarvtest::ChecksumSum(now) == kChecksumSum;
    }

    oxatest::RunResult Run(const std::vector<std::string>& args) {
        return oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), args, host_);
    }

    bool driverLoaded_ = false;
    int fileOwner_ = -1;  // the host's file_owner
    std::string eepromFile_;
    std::vector<u16> before_;
};

}  // namespace boottest
