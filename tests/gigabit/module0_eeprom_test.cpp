// The EEPROM of a gigabit port end to end: a simulated host with a two-port
// zqj adapter (one SPI EEPROM shared by both functions), opened through the
// public API with the boot utility's flags, then the public EEPROM calls;
// the checks look at the words in the EEPROM's image file.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr u32 kBootUtilityFlags = OXA_INIT_BOOT_UTILITY;
constexpr u16 kChecksumSum = OXA_NVM_SUM;

// The factory words of the fixture: station address 00-11-22-33-44-56,
// the size word for 1,024 words, part number 0x1234/0x5678; the checksum
// word is computed when the image is laid out.
std::map<u32, u16> FactoryWords() {
    return {{0x00, 0x1100}, {0x01, 0x3322}, {0x02, 0x5644}, {0x08, 0x1234}, {0x09, 0x5678}, {0x12, 0x5001}};
}

u16 Sum(const std::vector<u16>& words, u32 first, u32 count) {
    u16 sum = 0;
    for (u32 i = first; i < first + count; ++i) {
        sum = static_cast<u16>(sum + words[i]);
    }
    return sum;
}

// The CRC-8 of the manageability areas (x^8 + x^2 + x + 1, MSB first, from 0).
u8 Crc8(u8 crc, u8 byte) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i) {
        crc = static_cast<u8>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

struct EepromHost {
    u16 device = 0x105E;
    u32 words = 1024;
    std::map<u32, u16> set = FactoryWords();  // words laid into the part (others 0)
    bool fixChecksum = true;                  // word 0x3F made to match
    simhost::GigabitFaultSpec faults;
};

class Module0Eeprom : public oxatest::CoreHostTest {
protected:
    // Two functions of a zqj adapter sharing one SPI EEPROM.
    void Start(const EepromHost& want) {
        std::vector<u16> image(want.words, 0);
        for (const auto& w : want.set) {
            image[w.first] = w.second;
        }
        if (want.fixChecksum) {
            image[0x3F] = static_cast<u16>(kChecksumSum - Sum(image, 0, 0x3F));
        }
        const simhost::ByteRun run = oxatest::WordRun(image);
        simhost::HostSpec setup = oxatest::DriverHost();
        for (u32 function = 0; function < 2; ++function) {
            simhost::DeviceSpec port;
            port.slot = "0000:03:00." + std::to_string(function);
            port.device = want.device;
            port.eeprom = "eeprom.bin";
            port.eepromKind = "spi";
            port.eepromWords = want.words;
            port.eepromBytes = {run};
            port.gigabitFaults = want.faults;
            setup.devices.push_back(port);
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        simhost::ClearTrace(host_);
    }

    OXA_ADAPTER_HANDLE Open(u32 function = 0, u32 flags = kBootUtilityFlags) {
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, function), 0, 0, 0, NULL, &handle, flags), 0u);
        return handle;
    }

    // The part's words as its image file holds them.
    std::vector<u16> Chip() { return oxatest::ReadWords(HostFile("eeprom.bin")); }

    // Words of the part that differ from before, as "index=value".
    std::vector<std::string> Changed(const std::vector<u16>& before) {
        const std::vector<u16> after = Chip();
        std::vector<std::string> changed;
        for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
            if (after[i] != before[i]) {
                char line[32];
                snprintf(line, sizeof(line), "0x%03zX=0x%04X", i, after[i]);
                changed.push_back(line);
            }
        }
        return changed;
    }

    // Lines of the controller model's trace ("model SLOT eeprom spi ...",
    // "model SLOT firmware ...") since the trace was cleared that hold text.
    std::vector<std::string> PartTrace(const std::string& text) {
        std::vector<std::string> lines;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            if (line.rfind("model ", 0) == 0 && line.find(" " + text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The SPI write commands that reached the part.
    std::vector<std::string> SpiWrites() { return PartTrace("eeprom spi WRITE"); }
    u64 ClockMs() { return State().clockNs / 1000000u; }
};

// ---- Word access and checksum ----

TEST_F(Module0Eeprom, WordsReadWriteAndChecksumThroughThePublicApi) {
    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    const std::vector<u16> before = Chip();

    u32 words = 0;
    ASSERT_EQ(OxaGetEepromSize(adapter, &words), 0u);
    EXPECT_EQ(words, 1024u);
    const OXA_EEPROM_INFO* info = OxaGetEepromInfo(adapter);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Size, 1024u);
    EXPECT_EQ(info->Type, OXA_EEPROM_SPI);
    EXPECT_EQ(info->AddressBits, 16u);
    EXPECT_EQ(info->PageSize, 32u);
    EXPECT_EQ(info->Present, 1u);
    EXPECT_EQ(info->Detected, 1u);
    EXPECT_EQ(info->FoundByTrial, 0u) << "the stored settings work: no trial writes";
    EXPECT_TRUE(SpiWrites().empty());

    u16 value = 0;
    ASSERT_EQ(OxaReadEeprom16(adapter, 1, &value), 0u);
    EXPECT_EQ(value, 0x3322u);
    ASSERT_EQ(OxaReadEeprom16(adapter, 1023, &value), 0u);
    // Past the end: the read still waits its 100 us, the write refuses at once.
    u64 start = State().clockNs;
    EXPECT_EQ(OxaReadEeprom16(adapter, 1024, &value), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(State().clockNs - start, 100000u);
    start = State().clockNs;
    EXPECT_EQ(OxaWriteEeprom16(adapter, 1024, 0x1111), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(State().clockNs - start, 0u);
    EXPECT_EQ(OxaReadEeprom16(adapter, 0, NULL), 1u);

    ASSERT_EQ(OxaWriteEeprom16(adapter, 0x30, 0x1234), 0u);
    ASSERT_EQ(OxaWriteEeprom16(adapter, 0x3FF, 0xBEEF), 0u);
    ASSERT_EQ(OxaReadEeprom16(adapter, 0x30, &value), 0u);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(Changed(before), (std::vector<std::string>{"0x030=0x1234", "0x3FF=0xBEEF"}));

    u16 checksum = 0;
    ASSERT_EQ(OxaCalculateEepromChecksum(adapter, &checksum), 0u);
    ASSERT_EQ(OxaUpdateEepromChecksum(adapter), 0u);
    const std::vector<u16> chip = Chip();
    EXPECT_EQ(chip[0x3F], checksum);
    EXPECT_EQ(Sum(chip, 0, 0x40), kChecksumSum);

    // The other function reaches the same part.
    OXA_ADAPTER_HANDLE second = Open(1);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(OxaReadEeprom16(second, 0x30, &value), 0u);
    EXPECT_EQ(value, 0x1234u);
}

// The other controllers of the zqj family's shared code: zqk writes through
// the EEPROM pins as zqj does, zql and zqm through the write register.
TEST_F(Module0Eeprom, WordsAndChecksumOnTheFamilysOtherControllers) {
    const struct {
        const char* name;
        u16 device;
        u32 type;
    } cases[] = {{"zqk", 0x107D, 20}, {"zql", 0x108B, 30}, {"zqm", 0x10D3, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EepromHost want;
        want.device = c.device;
        Start(want);
        OXA_ADAPTER_HANDLE adapter = Open();
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->MacType, c.type);
        const std::vector<u16> before = Chip();
        u32 words = 0;
        ASSERT_EQ(OxaGetEepromSize(adapter, &words), 0u);
        EXPECT_EQ(words, 1024u);
        ASSERT_EQ(OxaWriteEeprom16(adapter, 0x30, 0x4321), 0u);
        ASSERT_EQ(OxaUpdateEepromChecksum(adapter), 0u);
        const std::vector<u16> chip = Chip();
        EXPECT_EQ(chip[0x30], 0x4321u);
        EXPECT_EQ(Sum(chip, 0, 0x40), kChecksumSum);
        EXPECT_EQ(Changed(before).size(), 2u);
        OxaReleaseAdapter(adapter);
        TearDown();
        SetUp();
    }
}

TEST_F(Module0Eeprom, WithoutTheNvmFlagThereIsNoEeprom) {
    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open(0, 0x48000000);
    ASSERT_NE(adapter, nullptr);
    u32 words = 99;
    EXPECT_EQ(OxaGetEepromSize(adapter, &words), 0u);
    EXPECT_EQ(words, 0u);
    u16 value = 0;
    EXPECT_EQ(OxaReadEeprom16(adapter, 0, &value), OXA_STATUS_EEPROM_INDEX());
    EXPECT_EQ(OxaWriteEeprom16(adapter, 0, 0), OXA_STATUS_EEPROM_INDEX());
}

// ---- Detection ----

struct DetectionCase {
    const char* name;
    u32 words;         // the part's size
    u16 sizeWord;      // word 0x12
    bool invalid;      // EECD bit 8 clear: the stored settings are not trusted
    bool badChecksum;  // word 0x3F left wrong
    u16 lastWord;      // the part's last word
    u32 expectWords;
    bool expectTrial;
};

TEST_F(Module0Eeprom, DetectionFindsTheSizeAndLeavesThePartAsItWas) {
    const DetectionCase cases[] = {
        {"stored settings", 1024, 0x5001, false, false, 0x0000, 1024, false},
        {"trial, size from word 0x12", 1024, 0x5001, true, false, 0x0000, 1024, true},
        {"trial, last word holds the test value", 1024, 0x5001, true, false, 0xA5A5, 1024, true},
        {"bad checksum in both widths", 1024, 0x5001, false, true, 0x1357, 1024, true},
        {"word 0x12 names 512 words", 1024, 0x4C01, true, false, 0x0000, 512, true},
        {"word 0x12 names more than the limit", 1024, 0x7C01, true, false, 0x0000, 16384, true},
        {"aliasing probe, 1024 words", 1024, 0x0000, true, false, 0x2468, 1024, true},
        {"aliasing probe, 512 words", 512, 0x4000, true, false, 0xA5A5, 512, true},
        {"aliasing probe, 4096 words", 4096, 0x0000, true, false, 0x0001, 4096, true},
        // 8-bit addresses: the 16-bit trial fails and lands its write on other words.
        {"trial of the wrong width, 256 words", 256, 0x4801, true, false, 0x1234, 256, true},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EepromHost want;
        want.words = c.words;
        want.set[0x12] = c.sizeWord;
        want.set[c.words - 1] = c.lastWord;
        want.fixChecksum = !c.badChecksum;
        want.faults.eepromInvalid = c.invalid;
        Start(want);
        const std::vector<u16> before = Chip();
        OXA_ADAPTER_HANDLE adapter = Open();
        ASSERT_NE(adapter, nullptr);
        u32 words = 0;
        ASSERT_EQ(OxaGetEepromSize(adapter, &words), 0u);
        EXPECT_EQ(words, c.expectWords);
        EXPECT_EQ(adapter->EepromInfo.Type, OXA_EEPROM_SPI);
        EXPECT_EQ(adapter->EepromInfo.FoundByTrial, c.expectTrial ? 1u : 0u);
        EXPECT_EQ(SpiWrites().empty(), !c.expectTrial) << "trials write; stored settings do not";
        EXPECT_EQ(Changed(before), std::vector<std::string>()) << "the part must be byte-identical";
        OxaReleaseAdapter(adapter);
        TearDown();
        SetUp();
    }
}

// A word halfway down that already holds the probe's marker misleads the
// aliasing probe; the words it wrote are put back all the same.
TEST_F(Module0Eeprom, AMisledSizeProbeRestoresWhatItWrote) {
    EepromHost want;
    want.set[0x12] = 0x0000;
    want.set[511] = 0xA5A5;
    want.set[1023] = 0x0F0F;
    want.faults.eepromInvalid = true;
    Start(want);
    const std::vector<u16> before = Chip();
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    u32 words = 0;
    ASSERT_EQ(OxaGetEepromSize(adapter, &words), 0u);
    EXPECT_EQ(Changed(before), std::vector<std::string>());
}

TEST_F(Module0Eeprom, ManualDetectionTriesAgainWithoutTheStoredSettings) {
    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    const std::vector<u16> before = Chip();
    ASSERT_EQ(OxaManuallyDetectEeprom(adapter), 0u);
    EXPECT_EQ(adapter->EepromInfo.FoundByTrial, 0u) << "the stored settings were accepted inside the trials";
    EXPECT_EQ(adapter->EepromInfo.Size, 1024u);
    EXPECT_EQ(Changed(before), std::vector<std::string>());
}

// ---- Failed writes ----

// The software semaphore cannot be taken: reads work through the read
// register, every write fails.
TEST_F(Module0Eeprom, FailedWritesAreReportedAndLeaveThePart) {
    EepromHost want;
    want.faults.refuseSwesmbi = true;
    Start(want);
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    const std::vector<u16> before = Chip();
    u16 value = 0;
    ASSERT_EQ(OxaReadEeprom16(adapter, 2, &value), 0u);
    EXPECT_EQ(value, 0x5644u);
    EXPECT_EQ(OxaWriteEeprom16(adapter, 0x30, 0x1234), OXA_STATUS_EEPROM_WRITE_FAILURE());
    EXPECT_EQ(OxaUpdateEepromChecksum(adapter), OXA_STATUS_EEPROM_WRITE_FAILURE());

    std::vector<u16> image = before;
    image[0x20] = 0x1111;
    image[0x21] = 0x2222;
    const u64 start = ClockMs();
    EXPECT_EQ(OxaWriteEepromImage(adapter, image.data(), static_cast<u32>(image.size()), 0, NULL),
              OXA_STATUS_EEPROM_WRITE_FAILURE());
    // One write attempt (the semaphore's 1,025 tries 50 us apart), not one per word.
    EXPECT_LT(ClockMs() - start, 200u);
    EXPECT_EQ(Changed(before), std::vector<std::string>());
}

// ---- Images ----

TEST_F(Module0Eeprom, ImageWritesSkipTheAddressAndUnchangedWordsAndFixTheChecksum) {
    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    const std::vector<u16> before = Chip();

    // Identical to the previous image: nothing but the recomputed ASF1 CRC
    // word and checksum word is written.
    std::vector<u16> image = before;
    std::vector<u16> previous = before;
    ASSERT_EQ(OxaWriteEepromImage(adapter, image.data(), 1024, 1, previous.data()), 0u);
    std::vector<std::string> writes = SpiWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_NE(writes[0].find("word=0x00F7"), std::string::npos) << writes[0];
    EXPECT_NE(writes[1].find("word=0x003F"), std::string::npos) << writes[1];
    simhost::ClearTrace(host_);

    // A new image without its address words: words 0-2 stay the part's,
    // and of the rest only the words that differ from the previous image
    // are written (besides the CRC and checksum words).
    image[0] = 0xAAAA;
    image[1] = 0xBBBB;
    image[2] = 0xCCCC;
    image[0x20] = 0x1111;
    image[0x200] = 0x2222;
    image[0x3FF] = 0x3333;
    ASSERT_EQ(OxaWriteEepromImage(adapter, image.data(), 1024, 0, previous.data()), 0u);
    writes = SpiWrites();
    ASSERT_EQ(writes.size(), 5u);
    const char* const order[] = {"word=0x0020", "word=0x0200", "word=0x03FF", "word=0x00F7", "word=0x003F"};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_NE(writes[i].find(order[i]), std::string::npos) << writes[i];
    }
    const std::vector<u16> chip = Chip();
    EXPECT_EQ(chip[0], 0x1100u);
    EXPECT_EQ(chip[2], 0x5644u);
    EXPECT_EQ(chip[0x20], 0x1111u);
    EXPECT_EQ(chip[0x200], 0x2222u);
    EXPECT_EQ(chip[0x3FF], 0x3333u);
    EXPECT_EQ(Sum(chip, 0, 0x40), kChecksumSum);
    // The ASF1 CRC: the 367 bytes from byte 0x80, its CRC in word 0xF7's high byte.
    u8 crc = 0;
    for (u32 byte = 0x80; byte < 0x80 + 367; ++byte) {
        crc = Crc8(crc, static_cast<u8>(chip[byte / 2] >> (8 * (byte & 1))));
    }
    EXPECT_EQ(chip[0xF7] >> 8, crc);
    EXPECT_EQ(OxaValidateManageabilityCrcs(adapter, NULL, 0), 0u);

    // With the address words included they are written, and the reload
    // after the image puts the new address into the controller.
    previous = chip;
    image = chip;
    image[0] = 0x0302;
    image[1] = 0x0504;
    image[2] = 0x0706;
    ASSERT_EQ(OxaWriteEepromImage(adapter, image.data(), 1024, 1, previous.data()), 0u);
    u8 mac[6] = {};
    ASSERT_EQ(OxaReadAdapterMacAddress(adapter, mac), 0u);
    const u8 expected[6] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);

    EXPECT_EQ(OxaWriteEepromImage(adapter, NULL, 1024, 0, NULL), 1u) << "the core refuses a NULL image";
    EXPECT_EQ(OxaVaroWriteEepromImage(adapter, NULL, 1024, 0, NULL), OXA_STATUS_EEPROM_IMAGE_BAD());
}

// The manageability areas of a zqj image: ASF1 at bytes 0x80-0x1EE, ASF2
// blocks behind words 0xFA and 0xFB, and with mode 010 in word 0x13 also
// behind 0xFC and 0xFD. Update mode changes only the image.
TEST_F(Module0Eeprom, ManageabilityCrcsOfAnImage) {
    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    const std::vector<u16> before = Chip();
    EXPECT_EQ(OxaGetAsfEepromSupport(adapter), 2u);

    struct Case {
        const char* name;
        u16 mode;
        std::vector<u16> updated;  // pointer words whose blocks get a CRC
    };
    const Case cases[] = {
        {"mode 000", 0x0000, {0xFA, 0xFB}},
        {"mode 010", 0x0200, {0xFA, 0xFB, 0xFC, 0xFD}},
    };
    const u16 pointers[] = {0xFA, 0xFB, 0xFC, 0xFD};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u16> image(1024, 0);
        image[0x13] = c.mode;
        for (u32 i = 0x40; i < 0xF7; ++i) {
            image[i] = static_cast<u16>(i * 0x0101u);
        }
        for (u32 k = 0; k < 4; ++k) {
            const u32 block = 0x100 + 0x20 * k;
            image[pointers[k]] = static_cast<u16>(block);
            image[block] = 8;  // length in words, CRC in the high byte
            for (u32 i = 1; i < 8; ++i) {
                image[block + i] = static_cast<u16>(0x1000 * k + 0x0101 * i);
            }
        }
        ASSERT_EQ(OxaUpdateManageabilityCrcs(adapter, image.data(), 1024), 0u);
        for (u32 k = 0; k < 4; ++k) {
            const u32 block = 0x100 + 0x20 * k;
            u8 crc = 0;
            for (u32 i = 0; i < 8; ++i) {
                crc = Crc8(crc, static_cast<u8>(image[block + i]));
                crc = Crc8(crc, i == 0 ? 0 : static_cast<u8>(image[block + i] >> 8));
            }
            bool expected = false;
            for (u16 w : c.updated) {
                expected = expected || w == pointers[k];
            }
            EXPECT_EQ(image[block] >> 8, expected ? crc : 0u) << "block behind word " << pointers[k];
        }
        EXPECT_NE(image[0xF7] >> 8, 0u);
        EXPECT_EQ(OxaValidateManageabilityCrcs(adapter, image.data(), 1024), 0u);
        image[0x101] ^= 0x0100;
        EXPECT_NE(OxaValidateManageabilityCrcs(adapter, image.data(), 1024), 0u);
    }

    // Too short for an ASF2 block: the ASF1 CRC is done, then the failure.
    std::vector<u16> small(500, 0x0101);
    small[0xF7] = 0x0001;
    EXPECT_EQ(OxaUpdateManageabilityCrcs(adapter, small.data(), 500), OXA_STATUS_MANAGEABILITY_CRC());
    EXPECT_NE(small[0xF7], 0x0001u);
    EXPECT_EQ(Changed(before), std::vector<std::string>());
}

// The sequences of the other MAC types, on images. Only zqj is set up end
// to end in the shared code, so an open zqj port poses as each MAC type
// (the image is all the sequence touches); the rows list the words whose
// CRC or checksum the sequence must write and nothing else.
TEST_F(Module0Eeprom, ManageabilityCrcSequencesPerMacType) {
    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    u32 words = 0;
    ASSERT_EQ(OxaGetEepromSize(adapter, &words), 0u);
    const u32 ownType = adapter->MacType;

    // An ASF2 block for pointer word w at 0x200 + 8 k; a sideband block at
    // 0x3C0 + 8 k; an ASF1 area behind a pointer at word 0x300.
    const u16 asf2Pointers[] = {0xFA, 0xFB, 0xFC, 0xFD, 0x40, 0x44, 0x45, 0x46, 0x47, 0x48, 0x50,
                                0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B};
    auto asf2Block = [&](u16 w) -> u16 {
        for (u32 k = 0; k < sizeof(asf2Pointers) / sizeof(asf2Pointers[0]); ++k) {
            if (asf2Pointers[k] == w) {
                return static_cast<u16>(0x200 + 8 * k);
            }
        }
        return 0;
    };
    struct Case {
        const char* name;
        u32 type;
        std::map<u32, u16> set;     // mode and pointer words
        std::vector<u16> asf2;      // pointer words with a block in the image
        std::vector<u16> sideband;  // pointer words with a sideband block
        std::vector<u32> changed;   // words the sequence writes
    };
    const u16 B50 = asf2Block(0x50);
    const Case cases[] = {
        {"zqa", 7, {}, {}, {}, {0xF7}},
        {"zqb: ASF1 and the ASF2 checksum", 11, {{0xF8, 0x0003}, {0x300, 0x1234}}, {}, {}, {0xF7, 0x35C}},
        {"zqj mode 000", 20, {}, {0xFA, 0xFB, 0xFC, 0xFD}, {}, {0xF7, asf2Block(0xFA), asf2Block(0xFB)}},
        {"zqj mode 010",
         20,
         {{0x13, 0x0200}},
         {0xFA, 0xFB, 0xFC, 0xFD},
         {},
         {0xF7, asf2Block(0xFA), asf2Block(0xFB), asf2Block(0xFC), asf2Block(0xFD)}},
        {"zql, second layout", 30, {{0x10, 0x0001}}, {}, {}, {0x137}},
        {"zql, first layout", 30, {}, {}, {}, {0xF7}},
        {"zqm", 31, {}, {0xFA}, {}, {}},
        {"zqwlan mode 000", 40, {{0x44, 0x300}}, {0x45, 0x48}, {}, {0x3B7, asf2Block(0x45)}},
        {"zqwlan mode 010",
         40,
         {{0x13, 0x0200}},
         {0x45, 0x48, 0x44, 0x40, 0x46, 0x47},
         {},
         {asf2Block(0x45), asf2Block(0x48), asf2Block(0x44), asf2Block(0x40), asf2Block(0x46), asf2Block(0x47)}},
        {"zqn mode 000", 60, {{0x56, 0x300}}, {0x50, 0x57, 0x58}, {}, {0x3B7, B50, asf2Block(0x57)}},
        {"zqp mode 010",
         62,
         {{0x54, 0x0200}},
         {0x50, 0x57, 0x56, 0x58, 0x59, 0x5B},
         {},
         {B50, asf2Block(0x57), asf2Block(0x56), asf2Block(0x58), asf2Block(0x59), asf2Block(0x5B)}},
        {"zqu mode 000", 64, {}, {}, {0x57, 0x11, 0x91, 0xD1, 0x111}, {}},
        {"zqu mode 010",
         64,
         {{0x54, 0x0200}},
         {},
         {0x57, 0x11, 0x91, 0xD1, 0x111},
         {0x3C1, 0x3C9, 0x3D1, 0x3D9, 0x3E1}},
        {"zqx, no pointer", 65, {{0x51, 0xFFFF}}, {}, {}, {}},
        // Word 0x51 points at 0x4D: the blocks behind 0x50, 0x54 and 0x58;
        // the mode is the word after the one word 0x50 points at.
        {"zqx mode 000",
         65,
         {{0x51, 0x4D}},
         {0x50, 0x54, 0x58, 0x53, 0x52, 0x55, 0x5A, 0x5B},
         {},
         {B50, asf2Block(0x54), asf2Block(0x58)}},
        {"zqx mode 010",
         65,
         {{0x51, 0x4D}, {static_cast<u32>(B50 + 1), 0x0200}},
         {0x50, 0x54, 0x58, 0x53, 0x52, 0x55, 0x5A, 0x5B},
         {},
         {B50, asf2Block(0x54), asf2Block(0x58), asf2Block(0x53), asf2Block(0x52), asf2Block(0x55), asf2Block(0x5A),
          asf2Block(0x5B)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u16> image(1024, 0);
        for (u32 i = 0x40; i < 0x1A0; ++i) {
            image[i] = static_cast<u16>(0x0101 * (i & 0x7F) + 1);
        }
        for (u32 i = 0x300; i < 0x3B7; ++i) {
            image[i] = static_cast<u16>(0x0203 * (i & 0x3F) + 1);
        }
        image[0x3B7] = 0x0011;
        image[0x137] = 0x0022;
        image[0xF7] = 0x0033;
        for (u16 w : c.asf2) {
            const u16 block = asf2Block(w);
            image[w] = block;
            image[block] = 4;  // length 4, CRC 0
            for (u32 i = 1; i < 4; ++i) {
                image[block + i] = static_cast<u16>(0x1111 * i + block);
            }
        }
        for (u32 k = 0; k < c.sideband.size(); ++k) {
            const u16 block = static_cast<u16>(0x3C0 + 8 * k);
            image[c.sideband[k]] = block;
            image[block] = 2;  // words from block + 2
            image[block + 1] = 0;
            image[block + 2] = static_cast<u16>(0x4321 + k);
            image[block + 3] = static_cast<u16>(0x8765 + k);
        }
        for (const auto& w : c.set) {
            image[w.first] = w.second;
        }
        const std::vector<u16> before = image;
        adapter->MacType = c.type;
        EXPECT_EQ(OxaUpdateManageabilityCrcs(adapter, image.data(), 1024), 0u);
        adapter->MacType = ownType;
        std::vector<u32> changed;
        for (u32 i = 0; i < 1024; ++i) {
            if (image[i] != before[i]) {
                changed.push_back(i);
            }
        }
        std::vector<u32> expected = c.changed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(changed, expected);
    }
}

// ---- The size word and its lock ----

// Word 0x12 without a size (bits 3-0 clear) makes detection probe; the size
// word then differs from the part's 1,024 words and, locked by EECD bit 8,
// goes through the firmware's patch.
TEST_F(Module0Eeprom, ALockedSizeWordIsWrittenByTheFirmwarePatch) {
    EepromHost want;
    want.set[0x12] = 0x4000;
    want.set[0xF8] = 0x0BAD;
    want.set[0x200] = 0x7777;
    want.set[0x243] = 0x8888;
    Start(want);
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    const std::vector<u16> before = Chip();
    EXPECT_TRUE(OxaIsEepromSizeWordReadOnly(adapter));
    EXPECT_EQ(OxaVerifyEepromSizeWord(adapter), OXA_STATUS_EEPROM_SIZE());

    // The lock holds against a plain write, which is then a failed write.
    EXPECT_EQ(OxaWriteEeprom16(adapter, 0x12, 0x5000), OXA_STATUS_EEPROM_WRITE_FAILURE());
    EXPECT_EQ(Chip()[0x12], 0x4000u);

    u16 sizeWord = 0;
    ASSERT_EQ(OxaCalculateEepromSizeWord(adapter, &sizeWord), 0u);
    EXPECT_EQ(sizeWord, 0x5000u);
    u8 changed = 0;
    ASSERT_EQ(OxaUpdateEepromSizeWord(adapter, NULL, 0, &changed), 0u);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(PartTrace("firmware patch applied word=0x0012 value=0x5000").size(), 1u);
    // The patch and its pointer are gone again; word 0x3F awaits the checksum.
    EXPECT_EQ(Changed(before), (std::vector<std::string>{"0x012=0x5000", "0x03F=0x5000"}));
    ASSERT_EQ(OxaUpdateEepromChecksum(adapter), 0u);
    EXPECT_EQ(Sum(Chip(), 0, 0x40), kChecksumSum);
    EXPECT_EQ(OxaVerifyEepromSizeWord(adapter), 0u);
}

// An image write fixes the image's size word for the part and carries it
// through the lock; the patch area and the checksum come out right.
TEST_F(Module0Eeprom, AnImageWriteCarriesTheSizeWordThroughTheLock) {
    EepromHost want;
    want.set[0x12] = 0x4000;
    want.set[0x200] = 0x7777;
    Start(want);
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    const std::vector<u16> before = Chip();
    std::vector<u16> image = before;
    std::vector<u16> previous = before;
    image[0x30] = 0x0ACE;
    ASSERT_EQ(OxaWriteEepromImage(adapter, image.data(), 1024, 0, previous.data()), 0u);
    EXPECT_EQ(image[0x12], 0x5000u) << "the caller's image gets the size word";
    EXPECT_EQ(PartTrace("firmware patch applied word=0x0012 value=0x5000").size(), 1u);
    const std::vector<u16> chip = Chip();
    EXPECT_EQ(chip[0x12], 0x5000u);
    EXPECT_EQ(chip[0x30], 0x0ACEu);
    EXPECT_EQ(chip[0x200], 0x7777u);
    EXPECT_EQ(chip[0xF8], 0x0000u);
    EXPECT_EQ(Sum(chip, 0, 0x40), kChecksumSum);
}

TEST_F(Module0Eeprom, AFailedUnlockLeavesTheEepromAsItWas) {
    struct Case {
        const char* name;
        u32 words;
        bool firmwareIgnores;
        OXA_STATUS expect;
    };
    const Case cases[] = {
        {"firmware never releases", 1024, true, OXA_STATUS_EEPROM_SIZE_WRITE()},
        {"no room for the patch", 512, false, OXA_STATUS_EEPROM_INDEX()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EepromHost want;
        want.words = c.words;
        want.set[0x12] = 0x4000;
        want.set[0xF8] = 0x0BAD;
        if (c.words > 0x243) {
            want.set[0x200] = 0x7777;
            want.set[0x243] = 0x8888;
        }
        want.faults.firmwareIgnoresPatch = c.firmwareIgnores;
        Start(want);
        OXA_ADAPTER_HANDLE adapter = Open();
        ASSERT_NE(adapter, nullptr);
        u32 words = 0;
        ASSERT_EQ(OxaGetEepromSize(adapter, &words), 0u);
        ASSERT_EQ(words, c.words);
        const std::vector<u16> before = Chip();
        u8 changed = 9;
        EXPECT_EQ(OxaUpdateEepromSizeWord(adapter, NULL, 0, &changed), c.expect);
        EXPECT_EQ(changed, 0u);
        EXPECT_EQ(Changed(before), std::vector<std::string>());
        OxaReleaseAdapter(adapter);
        TearDown();
        SetUp();
    }
}

TEST_F(Module0Eeprom, EraseLeavesAllOnesAndTheErasedSizeWord) {
    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(OxaEraseEepromImage(adapter), 0u);
    const std::vector<u16> chip = Chip();
    // Word 0x12 comes from the firmware's patch; the shared code keeps
    // bits 6-9 of word 0x1B clear in whatever it writes there.
    for (u32 i = 0; i < chip.size(); ++i) {
        ASSERT_EQ(chip[i], i == 0x12 ? 0xFFEFu : i == 0x1B ? 0xFC3Fu : 0xFFFFu) << "word " << i;
    }
}

// ---- Identity words ----

TEST_F(Module0Eeprom, MacAddressesOfBothFunctions) {
    EepromHost want;
    want.set[0x42] = 0x2200;  // alternate address of port 0: 00-22-44-66-88-AA
    want.set[0x43] = 0x6644;
    want.set[0x44] = 0xAA88;
    want.set[0x52] = 0x3300;  // alternate address of port 1: 00-33-55-77-99-BB
    want.set[0x53] = 0x7755;
    want.set[0x54] = 0xBB99;
    Start(want);
    OXA_ADAPTER_HANDLE first = Open(0);
    OXA_ADAPTER_HANDLE second = Open(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<u16> before = Chip();

    struct Case {
        OXA_ADAPTER_HANDLE adapter;
        u32 port;
        u8 station[6];
        u8 alternate[6];
    };
    const Case cases[] = {
        {first, 0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x56}, {0x00, 0x22, 0x44, 0x66, 0x88, 0xAA}},
        {second, 1, {0x00, 0x11, 0x22, 0x33, 0x44, 0x57}, {0x00, 0x33, 0x55, 0x77, 0x99, 0xBB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(OxaGetLanPort(c.adapter), c.port);
        u8 mac[6] = {};
        ASSERT_EQ(OxaReadAdapterMacAddress(c.adapter, mac), 0u);
        EXPECT_EQ(memcmp(mac, c.station, 6), 0) << "the controller's receive address";
        memset(mac, 0, sizeof(mac));
        ASSERT_EQ(OxaReadMacAddressFromEeprom(c.adapter, 0, mac), 0u);
        EXPECT_EQ(memcmp(mac, c.station, 6), 0) << "the EEPROM's, derived for the second port";
        ASSERT_EQ(OxaReadMacAddressFromEeprom(c.adapter, 2, mac), 0u);
        EXPECT_EQ(memcmp(mac, c.alternate, 6), 0);
        EXPECT_EQ(OxaReadMacAddressFromEeprom(c.adapter, 1, mac), OXA_STATUS_FEATURE_UNSUPPORTED());
    }

    // The second port's own address written back lands as the first port's words.
    const u8 address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x57};
    ASSERT_EQ(OxaWriteMacAddressToEeprom(second, 0, address), 0u);
    EXPECT_EQ(Changed(before), std::vector<std::string>());
    const u8 other[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x11};
    ASSERT_EQ(OxaWriteMacAddressToEeprom(second, 0, other), 0u);
    EXPECT_EQ(Changed(before), (std::vector<std::string>{"0x000=0x0002", "0x001=0x0000", "0x002=0x1000"}));
    ASSERT_EQ(OxaWriteMacAddressToEeprom(first, 2, other), 0u);
    EXPECT_EQ(Chip()[0x44], 0x1100u) << "the alternate address is not inverted";
}

TEST_F(Module0Eeprom, PortSwapMakesFunctionZeroTheSecondPort) {
    EepromHost want;
    want.set[0x21] = 0x1000;
    want.set[0x52] = 0x3300;
    want.set[0x53] = 0x7755;
    want.set[0x54] = 0xBB99;
    Start(want);
    OXA_ADAPTER_HANDLE adapter = Open(0);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(OxaGetLanPort(adapter), 1u);
    u8 mac[6] = {};
    ASSERT_EQ(OxaReadMacAddressFromEeprom(adapter, 2, mac), 0u);
    const u8 expected[6] = {0x00, 0x33, 0x55, 0x77, 0x99, 0xBB};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);
}

TEST_F(Module0Eeprom, VersionTextAndPartNumber) {
    struct Case {
        u16 word3, word8, word9, word5;
        const char* text;  // NULL: "Not Implemented"
    };
    const Case cases[] = {
        {0x0000, 0x1234, 0x5678, 0x0000, "12345678"},
        {0x0800, 0x1234, 0x5678, 0x0000, "1.35.4"},
        {0x0800, 0xFFFF, 0xFFFF, 0x3450, "3.69"},
        {0x0800, 0xFFFF, 0xFFFF, 0xFFFF, NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != NULL ? c.text : "none");
        EepromHost want;
        want.set[3] = c.word3;
        want.set[8] = c.word8;
        want.set[9] = c.word9;
        want.set[5] = c.word5;
        Start(want);
        OXA_ADAPTER_HANDLE adapter = Open();
        ASSERT_NE(adapter, nullptr);
        char text[16] = {};
        const OXA_STATUS status = OxaGetEepromVersion(adapter, text);
        if (c.text == NULL) {
            EXPECT_EQ(status, OXA_STATUS_NOT_IMPLEMENTED());
        } else {
            EXPECT_EQ(status, 0u);
            EXPECT_STREQ(text, c.text);
        }
        OxaReleaseAdapter(adapter);
        TearDown();
        SetUp();
    }

    Start(EepromHost());
    OXA_ADAPTER_HANDLE adapter = Open();
    ASSERT_NE(adapter, nullptr);
    u32 number = 0;
    ASSERT_EQ(OxaReadPartNumber(adapter, &number), 0u);
    EXPECT_EQ(number, 0x12345678u);
    char text[16] = {};
    u32 size = 10;
    EXPECT_EQ(OxaReadPartNumberString(adapter, text, &size), OXA_STATUS_NOT_ENOUGH_SPACE());
    EXPECT_EQ(size, 11u);
    ASSERT_EQ(OxaReadPartNumberString(adapter, text, &size), 0u);
    EXPECT_STREQ(text, "123456-078");
}

}  // namespace
