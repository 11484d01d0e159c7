// Fuzzes the reading of the driver's major number from /proc/devices.
#include "access/src/oxamain.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file == nullptr) {
        return 0;
    }
    const long major = _OxaParseDriverMajor(file);
    fclose(file);
    if (major < -1 || major >= 4096) {
        __builtin_trap();
    }
    return 0;
}
