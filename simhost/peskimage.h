// Builds EEPROM images of the Pesk cluster adapter for tests and simulated
// hosts, in the layout its adapter module reads: word 0's low byte places
// section 1 (s1 = 4n + 1, n doubled when bit 7 is set); each of sections 1
// to 4 holds its size word at sk + 1 (low byte L, high byte H), which
// places the next section at sk + 4 x L x (H + 1) (section 5 at
// s4 + 4 x (L1 + L2 + L3 + L4)); each section's signature is at sk + 2.
// Section 2 carries the station address (s2 + 5 to s2 + 7, high byte
// first), the PHY type and address bytes per port (s2 + 12 and s2 + 56,
// port 0 in the high byte) and the plain 16-bit sum of its first 63 words
// at s2 + 63. Any part can be broken afterwards: the image is a plain
// vector of words.
#pragma once

#include <cstdint>
#include <vector>

namespace pesktest {

constexpr uint16_t kSignatures[5] = {0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};

struct ImageSpec {
    uint32_t words = 1024;
    uint8_t word0Low = 0x05;  // s1 = 21
    // Section 2 needs 64 words: L2 x (H2 + 1) of 16.
    uint16_t sizeWords[4] = {0x0004, 0x0010, 0x0004, 0x0004};
    uint16_t signatures[5] = {kSignatures[0], kSignatures[1], kSignatures[2], kSignatures[3], kSignatures[4]};
    uint8_t mac[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x50};
    uint8_t phyType[2] = {1, 1};
    uint8_t phyAddress[2] = {0, 1};
    bool checksum = true;  // the section-2 checksum word is right
};

// The section starts s1 to s5 the layout gives, in 16-bit arithmetic.
inline void SectionStarts(const ImageSpec& layout, uint16_t starts[5]) {
    uint16_t n = layout.word0Low & 0x7F;
    if (layout.word0Low & 0x80) {
        n = static_cast<uint16_t>(n * 2);
    }
    starts[0] = static_cast<uint16_t>(4 * n + 1);
    uint16_t lows = 0;
    for (int k = 1; k < 4; ++k) {
        const uint16_t low = layout.sizeWords[k - 1] & 0xFF;
        const uint16_t high = layout.sizeWords[k - 1] >> 8;
        lows = static_cast<uint16_t>(lows + low);
        starts[k] = static_cast<uint16_t>(starts[k - 1] + 4 * low * (high + 1));
    }
    lows = static_cast<uint16_t>(lows + (layout.sizeWords[3] & 0xFF));
    starts[4] = static_cast<uint16_t>(starts[3] + 4 * lows);
}

// The sum the section-2 checksum word holds.
inline uint16_t Section2Sum(const std::vector<uint16_t>& image, uint16_t s2) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 63 && s2 + i < image.size(); ++i) {
        sum = static_cast<uint16_t>(sum + image[s2 + i]);
    }
    return sum;
}

// The words of an image: the described words, 0 for the other words of the
// sections, erased (0xFFFF) beyond section 5's start.
inline std::vector<uint16_t> Image(const ImageSpec& layout) {
    std::vector<uint16_t> image(layout.words, 0xFFFF);
    uint16_t s[5];
    SectionStarts(layout, s);
    auto put = [&image](uint32_t word, uint16_t value) {
        if (word < image.size()) {
            image[word] = value;
        }
    };
    for (uint32_t w = 0; w < s[4] + 3u && w < image.size(); ++w) {
        image[w] = 0;
    }
    put(0, layout.word0Low);
    for (int k = 0; k < 5; ++k) {
        if (k < 4) {
            put(s[k] + 1u, layout.sizeWords[k]);
        }
        put(s[k] + 2u, layout.signatures[k]);
    }
    for (int i = 0; i < 3; ++i) {
        put(s[1] + 5u + i, static_cast<uint16_t>(layout.mac[2 * i] << 8 | layout.mac[2 * i + 1]));
    }
    put(s[1] + 12u, static_cast<uint16_t>(layout.phyType[0] << 8 | layout.phyType[1]));
    put(s[1] + 56u, static_cast<uint16_t>(layout.phyAddress[0] << 8 | layout.phyAddress[1]));
    const uint16_t sum = Section2Sum(image, s[1]);
    put(s[1] + 63u, layout.checksum ? sum : static_cast<uint16_t>(sum + 1));
    return image;
}

}  // namespace pesktest
