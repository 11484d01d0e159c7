// Fuzzes Tarvolin's command-line parser: NUL-separated argument vectors
// parsed over the option table, which is put back in its initial state
// before every run. A byte with its top bit set stands for an option name
// of the table ("-" and the name of row byte & 0x7F), so that runs reach
// the value parsers and the conflict and duplicate tests.
#include "configtool/tarvolin.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

#define CHECK(condition)      \
    do {                      \
        if (!(condition)) {   \
            __builtin_trap(); \
        }                     \
    } while (0)

bool InTokenTable(const void* p) {
    const char* first = &Global_Tokens[0][0];
    const char* text = static_cast<const char*>(p);
    return text >= first && text < first + sizeof(Global_Tokens) && (text - first) % RUX_MAX_TOKEN_LENGTH == 0;
}

bool IsParserStatus(OXA_STATUS status) {
    for (u32 code : {0x0006u, 0x1001u, 0x1002u, 0x1003u, 0x1004u, 0x1005u}) {
        if (status == RUX_ERROR_VALUE(code)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<RUX_PARAM_ENTRY> pristine(gParams, gParams + gParamsRowCount);
    memcpy(gParams, pristine.data(), sizeof(RUX_PARAM_ENTRY) * gParamsRowCount);

    // The program name first, then one argument per NUL-separated piece.
    std::vector<std::string> words = {"tarvolin"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 300; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else if (data[i] & 0x80) {
            word += std::string("-") + pristine[(data[i] & 0x7Fu) % (gParamsRowCount - 1)].Name;
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const auto& w : words) {
        argv.push_back(w.c_str());
    }

    const OXA_STATUS status = RuxParseCommandLine(static_cast<int>(argv.size()), argv.data(), gParams);
    CHECK(status == Global_LastError);
    CHECK(Global_LastErrorToken == nullptr || InTokenTable(Global_LastErrorToken));
    CHECK(Global_Tokens[RUX_MAX_TOKENS - 1][0] == '\0');
    for (const auto& token : Global_Tokens) {
        CHECK(memchr(token, '\0', sizeof(token)) != nullptr);
    }
    if (status != OXA_SUCCESS) {
        CHECK(IsParserStatus(status));
        CHECK(Global_LastErrorTableIndex == RUX_NO_INDEX || Global_LastErrorTableIndex < gParamsRowCount);
        return 0;
    }
    CHECK(Global_LastErrorToken == nullptr);
    for (u32 row = 0; row < gParamsRowCount; row++) {
        const RUX_PARAM_ENTRY& entry = gParams[row];
        const RUX_PARAM_ENTRY& initial = pristine[row];
        CHECK(entry.Status == 0 || entry.Status == 1);
        if (entry.Status != 1) {
            continue;
        }
        if (entry.Kind == RUX_PARAM_PLUS_UINT || entry.Kind == RUX_PARAM_PLUS_HEXVAL) {
            CHECK(initial.Minimum == 0 || entry.Maximum >= initial.Minimum);
            CHECK(initial.Maximum == 0 || entry.Maximum <= initial.Maximum);
        } else if (entry.Kind == RUX_PARAM_PLUS_STRING || entry.Kind == RUX_PARAM_PLUS_FILENAME) {
            const char* value = reinterpret_cast<const char*>(entry.Maximum);
            CHECK(InTokenTable(value) && value[0] != '\0');
        }
    }
    return 0;
}
