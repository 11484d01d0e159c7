// Fuzzes the -RESTOREIMAGE reader: the input is the saved image file,
// restored quietly onto a port whose flash holds erased bytes. A file that
// is refused, or that the port does not take, leaves the flash erased; one
// that is written ends up in the flash byte for byte, the rest of the flash
// erased, and the run succeeds.
#include "tests/fuzz/memory_port.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzport::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2 * fuzzport::kFlashBytes) {
        return 0;
    }
    static const std::vector<u16> eeprom = fuzzport::FactoryEeprom();
    fuzzport::Reset(eeprom, {});
    const std::string path = fuzzport::WriteFile("input", data, size);
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1", "-RESTOREIMAGE", "-FILE=" + path, "-QUIET"}));
    UtlRestoreImage();

    const std::vector<u8>& flash = fuzzport::Flash();
    const bool written = std::any_of(flash.begin(), flash.end(), [](u8 b) { return b != 0xFF; });
    if (UtlGetError() != OXA_SUCCESS) {
        FUZZ_CHECK(!written);
        return 0;
    }
    // A port that does not take the image is left alone without a failure.
    if (!written) {
        return 0;
    }
    FUZZ_CHECK(size <= flash.size());
    FUZZ_CHECK(memcmp(flash.data(), data, size) == 0);
    FUZZ_CHECK(std::all_of(flash.begin() + static_cast<long>(size), flash.end(), [](u8 b) { return b == 0xFF; }));
    FUZZ_CHECK(fuzzport::ChecksumSum() == fuzzport::kChecksumSum);
    return 0;
}
