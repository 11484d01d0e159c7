// Fuzzes the debug mask taken from the environment.
#include "access/src/oxadebug.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Cut at the first NUL, since an environment value cannot hold one.
    const std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    setenv("VK_DEBUG_LOG", value.c_str(), 1);
    u32 mask = 0;
    const bool accepted = _OxaCheckSystemVariableForDebugMask(&mask);
    // An accepted value has exactly ten characters, and those after the first two read as
    // hexadecimal give the mask.
    if (accepted && (value.size() != 10 || strtoul(value.c_str() + 2, nullptr, 16) != mask)) {
        __builtin_trap();
    }
    return 0;
}
