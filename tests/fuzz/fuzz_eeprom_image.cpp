// Fuzzes qel's EEPROM text image reader: every file ends in an image of
// whole lines of eight words or in one of the reader's three errors.
#include "inventory/qel/qel.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file == nullptr) {
        return 0;
    }
    std::vector<u16> image;
    std::string error;
    const bool ok = LoadEEPROMTextStream(file, &image, &error);
    fclose(file);
    size_t lines = 1;
    for (size_t i = 0; i < size; i++) {
        lines += data[i] == '\n' ? 1 : 0;
    }
    if (ok) {
        if (image.empty() || image.size() % 8 != 0 || image.size() > 8 * lines || !error.empty()) {
            __builtin_trap();
        }
    } else if (error != "EEPROM parsing error" && error.rfind("Parsing error at word ", 0) != 0) {
        __builtin_trap();
    }
    return 0;
}
