// Fuzzes the reading of the iSCSI boot block from a port's EEPROM: the
// block's pointer, signature and length, the dump of its settings, and the
// -SAVECONFIG snapshot of them. The first input byte picks the port's PCI
// function (bits 1:0); the rest are the EEPROM's bytes from word 0, low
// byte first, over the factory words. A block that is found lies inside the
// EEPROM; showing it writes nothing; a snapshot saved from it holds 862
// bytes that add up to 0 and restores to the words it came from.
#include "tests/fuzz/memory_port.h"

#include "flashimage/src/fimeeprom.h"
#include "flashimage/src/fimiscsi.h"

#include <numeric>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzport::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 + 2 * fuzzport::kEepromWords) {
        return 0;
    }
    const u32 function = data[0] & 3u;
    std::vector<u16> eeprom = fuzzport::FactoryEeprom();
    const std::vector<u16> laid = fuzzport::WordsOf(data + 1, size - 1);
    std::copy(laid.begin(), laid.end(), eeprom.begin());
    fuzzport::Reset(eeprom, {}, function);
    const std::vector<u16> before = fuzzport::Eeprom();

    u16 start = 0;
    u16 length = 0;
    if (FimVerifyIscsiBlock(fuzzport::Adapter(), &start, &length) == OXA_SUCCESS && start != FIM_NO_ISCSI_BLOCK) {
        FUZZ_CHECK(start >= FIM_ISCSI_LOWEST_BLOCK_WORD);
        FUZZ_CHECK(FimIscsiPortParts(length) != 0);
        FUZZ_CHECK(start + length / 2u <= fuzzport::kEepromWords);
    }

    // The settings shown: nothing is written.
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1"}));
    gIscsiConfigOutput = 1;
    UtlIscsiDispatchConfig();
    FUZZ_CHECK(fuzzport::Eeprom() == before);

    // Saved and restored: the same words (the checksum made right).
    fuzzport::Reset(before, {}, function);
    const std::string snapshot = fuzzport::FilePath("output");
    unlink(snapshot.c_str());
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1", "-SAVECONFIG", "-FILE=" + snapshot, "-QUIET"}));
    UtlIscsiSaveConfig();
    FUZZ_CHECK(fuzzport::Eeprom() == before);
    if (UtlGetError() != OXA_SUCCESS) {
        return 0;
    }
    const std::vector<u8> saved = fuzzport::ReadFile(snapshot);
    FUZZ_CHECK(saved.size() == UTL_ISCSI_SNAPSHOT_SIZE);
    FUZZ_CHECK(static_cast<u8>(std::accumulate(saved.begin(), saved.end(), 0u)) == 0);
    fuzzport::Reset(before, {}, function);
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1", "-RESTORECONFIG", "-FILE=" + snapshot}));
    UtlIscsiRestoreConfig();
    FUZZ_CHECK(UtlGetError() == OXA_SUCCESS);
    for (u32 word = 0; word < fuzzport::kEepromWords; word++) {
        FUZZ_CHECK(word == fuzzport::kChecksumWord || fuzzport::Eeprom()[word] == before[word]);
    }
    return 0;
}
