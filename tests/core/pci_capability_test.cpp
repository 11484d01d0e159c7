// The capability walk over a configuration image.
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A 256-byte image with a capability list made of (offset, id, next) rows.
std::vector<u8> Image(bool listBit, u8 first, const std::vector<std::array<u8, 3>>& capabilities) {
    std::vector<u8> image(256, 0);
    image[6] = listBit ? 0x10 : 0;
    image[0x34] = first;
    for (const auto& c : capabilities) {
        image[c[0]] = c[1];
        image[c[0] + 1] = c[2];
    }
    return image;
}

TEST(PciCapabilities, WalkEndsAtTheEndOfTheListOrARepeat) {
    struct Case {
        const char* name;
        std::vector<u8> image;
        u8 id;
        int offset;  // -1: not found
    } cases[] = {
        {"third in the list", Image(true, 0x40, {{0x40, 0x01, 0x50}, {0x50, 0x05, 0x60}, {0x60, 0x10, 0}}), 0x10, 0x60},
        {"first in the list", Image(true, 0x40, {{0x40, 0x01, 0x50}, {0x50, 0x05, 0}}), 0x01, 0x40},
        {"absent", Image(true, 0x40, {{0x40, 0x01, 0x50}, {0x50, 0x05, 0}}), 0x11, -1},
        {"capability pointer 0", Image(true, 0x00, {{0x40, 0x10, 0}}), 0x10, -1},
        {"capability pointer 0xFF", Image(true, 0xFF, {}), 0x10, -1},
        {"next pointer 0xFF", Image(true, 0x40, {{0x40, 0x01, 0xFF}}), 0x10, -1},
        {"list points back", Image(true, 0x40, {{0x40, 0x01, 0x50}, {0x50, 0x05, 0x40}}), 0x10, -1},
        {"list points at itself", Image(true, 0x40, {{0x40, 0x01, 0x40}}), 0x10, -1},
        {"status without the list bit", Image(false, 0x40, {{0x40, 0x10, 0}}), 0x10, -1},
        {"identifier 0", Image(true, 0x40, {{0x40, 0x00, 0}}), 0x00, -1},
        {"last byte of the space", Image(true, 0xFE, {{0xFE, 0x07, 0x00}}), 0x07, 0xFE},
    };
    for (const Case& c : cases) {
        u32 offset = 0x12345;
        const u8* found = OxaFindPciCapability(c.image.data(), c.id, &offset);
        if (c.offset < 0) {
            EXPECT_EQ(found, nullptr) << c.name;
            EXPECT_EQ(offset, 0x12345u) << c.name;
        } else {
            EXPECT_EQ(found, c.image.data() + c.offset) << c.name;
            EXPECT_EQ(offset, static_cast<u32>(c.offset)) << c.name;
            EXPECT_EQ(OxaFindPciExCapability(c.image.data(), c.id, nullptr), found) << c.name;
        }
    }
    EXPECT_EQ(OxaFindPciCapability(nullptr, 0x10, nullptr), nullptr);
}

}  // namespace
