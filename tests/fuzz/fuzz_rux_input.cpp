// The text UI library's readers of outside input: the key decoder on the
// bytes of one read, and the wrapper on message text of any width and line
// count.
#include "textui/src/rux.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    u8 read[8] = {};
    memcpy(read, data, size < 7 ? size : 7);
    _RUX_KEY key = {};
    _RuxDecodeKeyStroke(read, &key);
    if (size < 2) {
        return 0;
    }
    const u32 maximum = data[0] % 60;
    const u32 width = data[1] % 100;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    char lines[RUX_MAX_ROWS][RUX_COLUMNS];
    u8 count = 0;
    u8 longest = 0;
    _RuxParseMessageForBox(text.c_str(), lines, &count, &longest, maximum > RUX_MAX_ROWS ? RUX_MAX_ROWS : maximum,
                           width);
    if (count > RUX_MAX_ROWS || longest >= RUX_COLUMNS) {
        __builtin_trap();
    }
    for (u32 i = 0; i < count; i++) {
        if (strlen(lines[i]) > longest) {
            __builtin_trap();
        }
    }
    return 0;
}
