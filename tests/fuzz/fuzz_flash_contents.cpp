// Fuzzes the reading of the boot firmware in a port's flash: the walk of
// the option-ROM chain for the versions of its images, the port list's row
// (flash state, contents and version), and -SAVEIMAGE. The first 128 input
// bytes are EEPROM words 0x00-0x3F (the flash and boot settings), low byte
// first, over the factory words; the rest are the flash's bytes from 0.
// The list writes no EEPROM word but the combo version record (0x36) and
// the checksum; a saved image holds the flash from the image start on.
#include "tests/fuzz/memory_port.h"

#include "flashimage/src/fimaccess.h"
#include "flashimage/src/fimflafw.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzport::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kWordBytes = 2 * 0x40;
    if (size > kWordBytes + fuzzport::kFlashBytes) {
        return 0;
    }
    std::vector<u16> eeprom = fuzzport::FactoryEeprom();
    const std::vector<u16> laid = fuzzport::WordsOf(data, std::min(size, kWordBytes));
    std::copy(laid.begin(), laid.end(), eeprom.begin());
    const std::vector<u8> flash(data + std::min(size, kWordBytes), data + size);
    fuzzport::Reset(eeprom, flash);
    const std::vector<u16> before = fuzzport::Eeprom();
    const std::vector<u8> flashBefore = fuzzport::Flash();

    _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
    u16 types = 0;
    FimGetAdapterFlashFirmwareVersions(fuzzport::Adapter(), versions, &types);

    FUZZ_CHECK(fuzzport::ParseCommandLine({}));
    UtlDisplayDeviceList();
    for (u32 word = 0; word < fuzzport::kEepromWords; word++) {
        FUZZ_CHECK(word == 0x36 || word == fuzzport::kChecksumWord || fuzzport::Eeprom()[word] == before[word]);
    }
    FUZZ_CHECK(fuzzport::Flash() == flashBefore);

    fuzzport::Reset(eeprom, flash);
    const std::string saved = fuzzport::FilePath("output");
    unlink(saved.c_str());
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1", "-SAVEIMAGE", "-FILE=" + saved}));
    UtlSaveImage();
    if (UtlGetError() == OXA_SUCCESS) {
        u32 start = 0;
        FUZZ_CHECK(FimGetFlashImageStart(fuzzport::Adapter(), &start) == OXA_SUCCESS);
        const std::vector<u8> file = fuzzport::ReadFile(saved);
        FUZZ_CHECK(start <= flashBefore.size() && file.size() == flashBefore.size() - start);
        FUZZ_CHECK(std::equal(file.begin(), file.end(), flashBefore.begin() + start));
    }
    FUZZ_CHECK(fuzzport::Flash() == flashBefore);
    return 0;
}
