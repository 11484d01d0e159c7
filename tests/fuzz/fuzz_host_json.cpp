// Fuzzes the simulated host's reader of host.json: the JSON text reader
// and the host description read from it with its checks. What the reader
// takes must write back to text that it reads again to the same value, and
// a host it accepts must write back to a host.json that it accepts as the
// same host.
#include "simhost/hostimpl.h"
#include "simhost/json.h"

#include <cstdint>
#include <string>

#define CHECK(condition)      \
    do {                      \
        if (!(condition)) {   \
            __builtin_trap(); \
        }                     \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    simhost::json::Value value;
    std::string error;
    if (!simhost::json::Parse(text, &value, &error)) {
        CHECK(!error.empty());
        return 0;
    }
    const std::string written = simhost::json::Write(value);
    simhost::json::Value again;
    CHECK(simhost::json::Parse(written, &again, &error));
    CHECK(simhost::json::Write(again) == written);

    simhost::HostSpec setup;
    if (!simhost::SpecFromJson(text, &setup, &error)) {
        CHECK(!error.empty());
        return 0;
    }
    const std::string hostJson = simhost::SpecToJson(setup);
    simhost::HostSpec reread;
    CHECK(simhost::SpecFromJson(hostJson, &reread, &error));
    CHECK(simhost::SpecToJson(reread) == hostJson);
    return 0;
}
