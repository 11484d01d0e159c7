// Fuzzes qel's command-line parser: NUL-separated argument vectors over the
// settings put back to their defaults before every run. Every run ends in
// success or failure; a success never leaves both modes set, every name
// taken fits its setting and is no option, and a MAC filter is 12 upper-case
// hexadecimal digits.
#include "inventory/qel/qel.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void CheckName(const char* name) {
    Check(strlen(name) < QEL_FILE_NAME_SIZE);
    Check(name[0] != '-');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1, "qel");
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    QelResetSettings();
    const bool parsed = ProcessCommandLine(static_cast<int>(words.size()), argv.data());
    if (!parsed) {
        return 0;
    }
    Check(!(bInventoryMode && bUpdateMode));
    Check(bUsageOnly || bVersionOnly || bInventoryMode || bUpdateMode);
    CheckName(szConfigFileName);
    CheckName(szLogFileName);
    CheckName(szInventoryFileName);
    CheckName(szExecutionFileName);
    const size_t mac = strlen(szMACFilterAddress);
    Check(mac == 0 || mac == 12);
    for (size_t i = 0; i < mac; i++) {
        Check(isxdigit(static_cast<unsigned char>(szMACFilterAddress[i])) &&
              !islower(static_cast<unsigned char>(szMACFilterAddress[i])));
    }
    return 0;
}
