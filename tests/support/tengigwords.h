// The 10-gigabit EEPROM layout's section checksum, computed by the tests on
// their own to judge the words a program leaves behind.
#pragma once

#include <cstdint>
#include <vector>

namespace oxatest {

// 0xBABA less the 16-bit sum of words 0x00-0x3E and of the sections of the
// valid pointers 0x03-0x0E whose length is valid.
inline uint16_t SectionChecksum(const std::vector<uint16_t>& w) {
    auto valid = [](uint16_t v) { return v != 0 && v != 0xFFFF; };
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 0x3F; ++i) {
        sum += w.at(i);
    }
    for (uint32_t p = 3; p <= 0x0E; ++p) {
        if (!valid(w.at(p)) || !valid(w.at(w[p]))) {
            continue;
        }
        for (uint32_t j = 1; j <= w[w[p]]; ++j) {
            sum += w.at(w[p] + j);
        }
    }
    return static_cast<uint16_t>(0xBABA - sum);
}

}  // namespace oxatest
