// The EEPROM size probe against EEPROM models of every size it is meant to
// find: the marker written at the end of the largest range lands on the
// part's last word, and the part is left as it was.
#include "access/src/oxaeeprom.h"
#include "tests/core/flash_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using flashboard::BoardTest;

std::vector<u16> Words(simhost::chips::EepromArray& e) {
    std::vector<u16> words;
    for (u32 i = 0; i < e.Words(); i++) {
        words.push_back(e.ReadWord(i));
    }
    return words;
}

class EepromProbeTest : public BoardTest {};

TEST_F(EepromProbeTest, FindsPartsFrom64To16384WordsAndLeavesThemUnchanged) {
    for (u32 size = 64; size <= 16384; size *= 2) {
        SCOPED_TRACE(testing::Message() << size << " words");
        board_.reset(new flashboard::Board());
        simhost::chips::EepromArray& e = board().AttachEeprom(size);
        for (u32 i = 0; i < size; i++) {
            e.Image().SetByte(2 * i, static_cast<u8>(i * 7 + 1));
            e.Image().SetByte(2 * i + 1, static_cast<u8>(i >> 3));
        }
        const std::vector<u16> before = Words(e);
        adapter()->EepromInfo.Size = 0;
        u32 found = 0;
        _OxaGenericDetectEepromSize(adapter(), &found);
        EXPECT_EQ(found, size);
        EXPECT_EQ(adapter()->EepromInfo.Size, size);
        EXPECT_EQ(Words(e), before);
        EXPECT_EQ(e.WriteCount(), 2u) << "the marker and the kept word";
    }
}

// Every word already holds the pattern: the second value still tells the
// aliases apart, and the part keeps its words.
TEST_F(EepromProbeTest, APartThatReadsTheMarkerEverywhereIsStillSized) {
    simhost::chips::EepromArray& e = board().AttachEeprom(64);
    for (u32 i = 0; i < 64; i++) {
        e.Image().SetByte(2 * i, 0xA5);
        e.Image().SetByte(2 * i + 1, 0xA5);
    }
    u32 found = 0;
    _OxaGenericDetectEepromSize(adapter(), &found);
    EXPECT_EQ(found, 64u);
    for (u32 i = 0; i < 64; i++) {
        EXPECT_EQ(e.ReadWord(i), 0xA5A5) << i;
    }
    // No output wanted, no adapter: nothing breaks.
    _OxaGenericDetectEepromSize(adapter(), NULL);
    _OxaGenericDetectEepromSize(NULL, &found);
}

}  // namespace

namespace {

// A word at a smaller power-of-two boundary that already holds the probe
// pattern is no alias: the size stays right and no word moves.
TEST_F(EepromProbeTest, AWordHoldingThePatternAtASmallerBoundaryIsNoAlias) {
    for (u32 holder : {127u, 63u, 31u}) {
        SCOPED_TRACE(testing::Message() << "word " << holder);
        board_.reset(new flashboard::Board());
        simhost::chips::EepromArray& e = board().AttachEeprom(256);
        for (u32 i = 0; i < 256; i++) {
            e.Image().SetByte(2 * i, static_cast<u8>(i));
            e.Image().SetByte(2 * i + 1, 0x11);
        }
        e.Image().SetByte(2 * holder, 0xA5);
        e.Image().SetByte(2 * holder + 1, 0xA5);
        const std::vector<u16> before = Words(e);
        adapter()->EepromInfo.Size = 0;
        u32 found = 0;
        _OxaGenericDetectEepromSize(adapter(), &found);
        EXPECT_EQ(found, 256u);
        EXPECT_EQ(Words(e), before);
    }
}

}  // namespace
