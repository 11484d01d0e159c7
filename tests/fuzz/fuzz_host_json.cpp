// Fuzzes the reading of host.json: any text is either refused with a
// message or read into a setup that writes back to text the reader takes
// again as the same setup.
#include "simhost/hostimpl.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    simhost::HostSpec setup;
    std::string error;
    if (!simhost::SpecFromJson(text, &setup, &error)) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const std::string written = simhost::SpecToJson(setup);
    simhost::HostSpec again;
    if (!simhost::SpecFromJson(written, &again, &error) || simhost::SpecToJson(again) != written) {
        __builtin_trap();
    }
    return 0;
}
