// Fuzzes the -I script reader and its keyword handlers: the input is the
// script, run as one configuration pass on a port whose EEPROM holds a
// two-port iSCSI block, then shown as the port's iSCSI settings. A pass
// writes nothing but the block, the priority bits of the setup word and the
// checksum; it leaves the block's header alone and every text field
// terminated.
#include "tests/fuzz/memory_port.h"

#include "flashimage/src/fimiscsi.h"

#include <cstring>

namespace {

constexpr u32 kBlock = 0x100;
constexpr u16 kLength = FIM_ISCSI_LENGTH_TWO_PORTS;

std::vector<u16> IscsiEeprom() {
    std::vector<u16> words = fuzzport::FactoryEeprom();
    words[0x33] = 0x4010;  // iSCSI flashed
    words[0x30] = 0x0001;  // iSCSI without priority
    words[FIM_EEPROM_ISCSI_POINTER_GIGABIT] = kBlock;
    for (u32 i = 0; i < kLength / 2u; i++) {
        words[kBlock + i] = 0;
    }
    words[kBlock] = FIM_ISCSI_SIGNATURE;
    words[kBlock + 1] = kLength;
    words[kBlock + 2] = 0xA55A;
    u16 sum = 0;
    for (u32 i = 0; i < fuzzport::kChecksumWord; i++) {
        sum = static_cast<u16>(sum + words[i]);
    }
    words[fuzzport::kChecksumWord] = static_cast<u16>(fuzzport::kChecksumSum - sum);
    return words;
}

u8 BlockByte(const std::vector<u16>& words, u32 byte) {
    const u16 word = words[kBlock + byte / 2];
    return static_cast<u8>(byte % 2 == 0 ? word : word >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzport::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<u16> before = IscsiEeprom();
    fuzzport::Reset(before, {});
    const std::string script = fuzzport::WriteFile("input", data, size);
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1", "-I=" + script}));
    UtlIscsiDispatchConfig();

    const std::vector<u16>& after = fuzzport::Eeprom();
    // A script with a NUL byte or a line of more than 298 characters is
    // refused whole: not one word of it is written.
    bool unreadable = memchr(data, 0, size) != nullptr;
    for (size_t at = 0, start = 0; at <= size && !unreadable; at++) {
        if (at == size || data[at] == '\n') {
            unreadable = at - start > UTL_ISCSI_SCRIPT_LINE;
            start = at + 1;
        }
    }
    if (unreadable) {
        FUZZ_CHECK(after == before);
    }
    for (u32 word = 0; word < fuzzport::kEepromWords; word++) {
        const bool inBlock = word >= kBlock + 3 && word < kBlock + kLength / 2u;
        if (inBlock || word == fuzzport::kChecksumWord) {
            continue;
        }
        if (word == 0x30) {
            FUZZ_CHECK(((after[word] ^ before[word]) & ~FIM_SETUP_PROTOCOL_MASK) == 0);
            continue;
        }
        FUZZ_CHECK(after[word] == before[word]);
    }
    FUZZ_CHECK(fuzzport::ChecksumSum() == fuzzport::kChecksumSum);
    // The last byte of every text field stays the terminator.
    FUZZ_CHECK(BlockByte(after, FIM_ISCSI_INITIATOR_NAME + FIM_ISCSI_NAME_SIZE - 1) == 0);
    for (u32 part = 0; part < 2; part++) {
        const u32 base = FIM_ISCSI_PORT_PARTS + FIM_ISCSI_PORT_PART_SIZE * part;
        FUZZ_CHECK(BlockByte(after, base + FIM_ISCSI_TARGET_NAME + FIM_ISCSI_NAME_SIZE - 1) == 0);
        FUZZ_CHECK(BlockByte(after, base + FIM_ISCSI_CHAP_NAME + FIM_ISCSI_CHAP_NAME_SIZE - 1) == 0);
        FUZZ_CHECK(BlockByte(after, base + FIM_ISCSI_CHAP_SECRET + FIM_ISCSI_SECRET_SIZE - 1) == 0);
        FUZZ_CHECK(BlockByte(after, base + FIM_ISCSI_MUTUAL_CHAP_SECRET + FIM_ISCSI_SECRET_SIZE - 1) == 0);
    }
    // Only function 0's part may change.
    for (u32 byte = FIM_ISCSI_PORT_PARTS + FIM_ISCSI_PORT_PART_SIZE; byte < kLength; byte++) {
        FUZZ_CHECK(BlockByte(after, byte) == BlockByte(before, byte));
    }

    // The settings as the pass left them, shown as a dump.
    const std::vector<u16> edited = after;
    fuzzport::Reset(edited, {});
    FUZZ_CHECK(fuzzport::ParseCommandLine({"-NIC=1"}));
    gIscsiConfigOutput = 1;
    UtlIscsiDispatchConfig();
    FUZZ_CHECK(fuzzport::Eeprom() == edited);
    return 0;
}
