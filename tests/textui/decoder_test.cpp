// The key decoder on the byte sequences terminals send, and the
// one-read-one-key rule.
#include "textui/src/rux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    u8 code;
    u8 flag;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesCodeAndFlag) {
    const DecodeCase& c = GetParam();
    u8 buffer[8] = {};
    memcpy(buffer, c.bytes.data(), std::min<size_t>(c.bytes.size(), 7));
    _RUX_KEY key = {0xEE, 0xEE};
    _RuxDecodeKeyStroke(buffer, &key);
    EXPECT_EQ(key.Code, c.code) << c.name;
    EXPECT_EQ(key.AsciiFlag, c.flag) << c.name;
}

const DecodeCase kCases[] = {
    // What tmux and xterm send.
    {"Up", "\x1b[A", 0x48, 0},
    {"Down", "\x1b[B", 0x50, 0},
    {"Right", "\x1b[C", 0x4D, 0},
    {"Left", "\x1b[D", 0x4B, 0},
    {"Home", "\x1b[1~", 0x47, 0},
    {"End", "\x1b[4~", 0x4F, 0},
    {"PgUp", "\x1b[5~", 0x49, 0},
    {"PgDn", "\x1b[6~", 0x51, 0},
    {"Insert", "\x1b[2~", 0x52, 0},
    {"F1", "\x1bOP", 0x3B, 0},
    {"F2", "\x1bOQ", 0x3C, 0},
    {"F3", "\x1bOR", 0x3D, 0},
    {"F4", "\x1bOS", 0x3E, 0},
    {"F5", "\x1b[15~", 0x3F, 0},
    {"F6", "\x1b[17~", 0x40, 0},
    {"F7", "\x1b[18~", 0x41, 0},
    {"F8", "\x1b[19~", 0x42, 0},
    {"F9", "\x1b[20~", 0x43, 0},
    {"F10", "\x1b[21~", 0x44, 0},
    {"F11", "\x1b[23~", 0x85, 0},
    {"F12", "\x1b[24~", 0x86, 0},
    // Console forms.
    {"console F1", "\x1b[[A", 0x3B, 0},
    {"console F2", "\x1b[[B", 0x3C, 0},
    {"console F3", "\x1b[[C", 0x3D, 0},
    {"console F4", "\x1b[[D", 0x3E, 0},
    {"console F5", "\x1b[[E", 0x3F, 0},
    {"console unknown", "\x1b[[Z", 0x1B, 0},
    // Application cursor forms.
    {"O Up", "\x1bOA", 0x48, 0},
    {"O Down", "\x1bOB", 0x50, 0},
    {"O Right", "\x1bOC", 0x4D, 0},
    {"O Left", "\x1bOD", 0x4B, 0},
    {"O Home", "\x1bOH", 0x47, 0},
    {"O End", "\x1bOF", 0x4F, 0},
    {"O unknown", "\x1bOZ", 0x1B, 0},
    {"[H", "\x1b[H", 0x47, 0},
    {"[F", "\x1b[F", 0x4F, 0},
    // Delete matches no rule and reads as Esc; so does a lone Esc.
    {"Delete", "\x1b[3~", 0x1B, 0},
    {"lone Esc", "\x1b", 0x1B, 0},
    {"Esc x", "\x1bx", 0x1B, 0},
    // Ordinary characters.
    {"Backspace", "\x7f", 0x08, 1},
    {"Enter", "\r", 0x0D, 1},
    {"Tab", "\t", 0x09, 1},
    {"a", "a", 0x61, 1},
    {"abc in one read", "abc", 0x61, 1},
    {"PC character", "\x85", 0x85, 1},
    // Only four bytes count: ESC [ 1 5 decodes by byte 3 alone.
    {"F5 without tilde", "\x1b[15", 0x3F, 0},
};

INSTANTIATE_TEST_SUITE_P(Sequences, DecodeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) {
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
