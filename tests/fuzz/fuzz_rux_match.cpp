// The file-name matcher on names of any bytes: the input is a pattern, a
// NUL, then the name. Patterns come from the programs (a few stars at
// most), names from directories, so the pattern keeps its first three
// stars only.
#include "textui/src/rux.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    std::string pattern = input.substr(0, split);
    const std::string name = split == std::string::npos ? std::string() : input.substr(split + 1);
    int stars = 0;
    for (char& c : pattern) {
        if (c == '*' && ++stars > 3) {
            c = '?';
        }
    }
    const u8 exact = RuxStrMatch(name.c_str(), pattern.c_str());
    const u8 insensitive = RuxInsensitiveStrMatch(name.c_str(), pattern.c_str());
    if (exact > 1 || insensitive > 1 || (exact && !insensitive && pattern[0] != '!')) {
        __builtin_trap();
    }
    return 0;
}
