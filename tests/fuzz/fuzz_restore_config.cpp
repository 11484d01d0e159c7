// Fuzzes the reader of -RESTORECONFIG snapshots (862 bytes whose bytes add
// up to 0: the setup byte, the initiator name's words and the port part's
// words). The first input byte steers the run: bit 0 makes the bytes add up
// (so that runs get past the sum), bit 1 makes the port function 1; the
// rest is the file. A file that is refused leaves the EEPROM as it was;
// one that is taken changes only the name, the port's part, the priority
// bits of its setup word and the checksum.
#include "tests/fuzz/memory_port.h"

#include "flashimage/src/fimiscsi.h"

#include <numeric>

namespace {

constexpr u32 kBlock = 0x100;
constexpr u16 kLength = FIM_ISCSI_LENGTH_TWO_PORTS;

std::vector<u16> IscsiEeprom() {
    std::vector<u16> words = fuzzport::FactoryEeprom();
    words[0x33] = 0x4010;
    words[0x30] = 0x0102;
    words[0x34] = 0x0103;
    words[FIM_EEPROM_ISCSI_POINTER_GIGABIT] = kBlock;
    for (u32 i = 0; i < kLength / 2u; i++) {
        words[kBlock + i] = static_cast<u16>(0x1111u * (i % 15));
    }
    words[kBlock] = FIM_ISCSI_SIGNATURE;
    words[kBlock + 1] = kLength;
    u16 sum = 0;
    for (u32 i = 0; i < fuzzport::kChecksumWord; i++) {
        sum = static_cast<u16>(sum + words[i]);
    }
    words[fuzzport::kChecksumWord] = static_cast<u16>(fuzzport::kChecksumSum - sum);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzport::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const std::vector<u16> before = IscsiEeprom();
    const u8 steer = data[0];
    const u32 function = (steer & 2u) ? 1 : 0;
    std::vector<u8> file(data + 1, data + size);
    if ((steer & 1u) && !file.empty()) {
        file[0] = 0;
        file[0] = static_cast<u8>(0x100 - std::accumulate(file.begin(), file.end(), 0u));
    }
    fuzzport::Reset(before, {}, function);
    const std::string path = fuzzport::WriteFile("input", file.data(), file.size());
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1", "-RESTORECONFIG", "-FILE=" + path}));
    UtlIscsiRestoreConfig();

    const std::vector<u16>& after = fuzzport::Eeprom();
    if (UtlGetError() == FIM_ERROR_VALUE(FIM_CODE_INVALID_IMAGE)) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(UtlGetError() == OXA_SUCCESS);
    FUZZ_CHECK(file.size() == UTL_ISCSI_SNAPSHOT_SIZE);
    const u32 name = kBlock + FIM_ISCSI_INITIATOR_NAME_WORD;
    const u32 part = kBlock + FIM_ISCSI_PORT_PART_WORD + FIM_ISCSI_PORT_PART_WORDS * function;
    const u32 setup = function == 0 ? 0x30 : 0x34;
    for (u32 word = 0; word < fuzzport::kEepromWords; word++) {
        if (word >= name && word < name + FIM_ISCSI_NAME_WORDS) {
            const u32 at = 2 + 2 * (word - name);
            FUZZ_CHECK(after[word] == (file[at] | file[at + 1] << 8));
        } else if (word >= part && word < part + FIM_ISCSI_PORT_PART_WORDS) {
            const u32 at = 2 + 2 * FIM_ISCSI_NAME_WORDS + 2 * (word - part);
            FUZZ_CHECK(after[word] == (file[at] | file[at + 1] << 8));
        } else if (word == setup) {
            FUZZ_CHECK(after[word] ==
                       ((before[word] & ~FIM_SETUP_PROTOCOL_MASK) | (file[1] & FIM_SETUP_PROTOCOL_MASK)));
        } else if (word != fuzzport::kChecksumWord) {
            FUZZ_CHECK(after[word] == before[word]);
        }
    }
    FUZZ_CHECK(fuzzport::ChecksumSum() == fuzzport::kChecksumSum);
    return 0;
}
