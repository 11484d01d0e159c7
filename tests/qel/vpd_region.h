// Vital Product Data regions as the tests lay them into an EEPROM: the
// bytes of a region and its words from a start word.
#pragma once

#include "tests/tarvolin/zqj_host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

constexpr uint16_t kRegionStart = 0x200;  // where the tests put their regions

// A keyword and its data.
struct Key {
    const char* name;
    std::string data;
};

// A region: identifier string, read-only area with the keywords and RV
// (of rvLength bytes), read/write area with its keywords, end tag.
inline std::vector<uint8_t> Region(const std::string& ident, const std::vector<Key>& ro, const std::vector<Key>& rw,
                                   uint8_t rvLength = 1) {
    std::vector<uint8_t> b = {0x82, static_cast<uint8_t>(ident.size()), static_cast<uint8_t>(ident.size() >> 8)};
    b.insert(b.end(), ident.begin(), ident.end());
    auto keys = [](const std::vector<Key>& list) {
        std::vector<uint8_t> out;
        for (const Key& k : list) {
            out.push_back(static_cast<uint8_t>(k.name[0]));
            out.push_back(static_cast<uint8_t>(k.name[1]));
            out.push_back(static_cast<uint8_t>(k.data.size()));
            out.insert(out.end(), k.data.begin(), k.data.end());
        }
        return out;
    };
    const std::vector<uint8_t> roBytes = keys(ro);
    const size_t roLength = roBytes.size() + 3 + rvLength;
    b.push_back(0x90);
    b.push_back(static_cast<uint8_t>(roLength));
    b.push_back(static_cast<uint8_t>(roLength >> 8));
    b.insert(b.end(), roBytes.begin(), roBytes.end());
    b.insert(b.end(), {'R', 'V', rvLength});
    uint8_t sum = 0;
    for (uint8_t x : b) {
        sum = static_cast<uint8_t>(sum + x);
    }
    b.push_back(static_cast<uint8_t>(0x100 - sum));
    b.insert(b.end(), rvLength - 1u, 0);
    const std::vector<uint8_t> rwBytes = keys(rw);
    if (!rw.empty()) {
        b.push_back(0x91);
        b.push_back(static_cast<uint8_t>(rwBytes.size()));
        b.push_back(static_cast<uint8_t>(rwBytes.size() >> 8));
        b.insert(b.end(), rwBytes.begin(), rwBytes.end());
    }
    b.push_back(0x78);
    return b;
}

// The words of a region from kStart, its bytes within each word swapped
// when asked; an odd last byte is padded with 0, as SaveVPD leaves it.
inline std::vector<tarvtest::Word> RegionWords(const std::vector<uint8_t>& bytes, bool swapped = false,
                                               uint16_t start = kRegionStart) {
    std::vector<tarvtest::Word> words;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint8_t first = bytes[i];
        const uint8_t second = i + 1 < bytes.size() ? bytes[i + 1] : 0x00;
        const uint16_t value =
            swapped ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
        words.push_back({start + static_cast<uint32_t>(i / 2), value});
    }
    return words;
}

}  // namespace qeltest
