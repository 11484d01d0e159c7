// Fuzzes the readers of the text values that -I scripts and the iSCSI and
// FCoE options hand to Tarvolin: dotted addresses and masks, and the hex
// digits of world-wide names. The input is one value; a value that reads as
// an address must print back to the same address.
#include "configtool/tarvolin.h"

#include <cstdint>
#include <cstring>
#include <string>

#define CHECK(condition)      \
    do {                      \
        if (!(condition)) {   \
            __builtin_trap(); \
        }                     \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* value = text.c_str();

    const u32 address = isIpValid(value);
    if (address != UTL_INVALID_ADDRESS) {
        char printed[32];
        inet_ntoa(printed, address);
        CHECK(isIpValid(printed) == address);
    }
    const u32 mask = isSubnetValid(value);
    if (mask != UTL_INVALID_ADDRESS) {
        CHECK((mask & 0x80000000u) != 0 && (mask & 1u) == 0);
    }

    u8 name[8];
    memset(name, 0xA5, sizeof(name));
    char stop = 0;
    const u32 made = StringToHex(value, name, 8, &stop);
    CHECK(made <= 8);

    std::string lowered = text;
    lowercase(&lowered[0]);
    CHECK(strlen(lowered.c_str()) == strlen(value));
    return 0;
}
