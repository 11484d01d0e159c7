// Fuzzes qel's configuration file reader: every file ends in success or in
// the configuration error, and every record it keeps is complete with an
// image name that cannot reach tarvolin32 as options.
#include "inventory/qel/qel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file == nullptr) {
        return 0;
    }
    config_list.clear();
    const int result = ReadConfigStream(file);
    fclose(file);
    if (result != 0 && result != 2) {
        __builtin_trap();
    }
    for (const config_item& item : config_list) {
        if (item.vendor == 0xFFFF || item.device == 0xFFFF || item.family.build == MyVersion::kAbsent ||
            item.image.empty() || item.image.size() > 127 || item.image[0] == '-' ||
            item.image.find_first_of(",=") != std::string::npos || item.eep.empty()) {
            __builtin_trap();
        }
        for (char c : item.image + item.eep) {
            if (static_cast<unsigned char>(c) < 0x20) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
