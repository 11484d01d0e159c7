// Small helpers of the chip models' own tests: a virtual clock the test
// moves by hand, and a temporary directory for image files.
#pragma once

#include "simhost/chips/chipbase.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace chiptest {

struct Clock {
    uint64_t ns = 0;
    simhost::chips::TimeSource Source() {
        return [this] { return ns; };
    }
    void AdvanceUs(uint64_t us) { ns += us * 1000; }
};

// A directory for the test's image files, removed with its files.
class TempDir {
public:
    TempDir() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/oxa-chip-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        path_ = made != nullptr ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace chiptest
