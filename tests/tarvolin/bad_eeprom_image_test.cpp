// A port whose EEPROM checksum does not hold (a write was cut short) is
// listed as bad, and a write to it is refused with the chip left as it is:
// sealing a new checksum over half-written words would hide the damage.
#include "tests/support/testsupport.h"

namespace {

using oxatest::Contains;

// Gigabit, the two older families and 10-gigabit.
const char* const kPresets[] = {"default", "x86_64", "sena", "doro", "zrn"};

// A data word every family's checksum covers.
const uint32_t kDataWord = 0x09;

// Changes one word of an EEPROM image file and leaves its checksum as it
// was, as a write cut short after that word does.
void BreakWord(const std::string& eeprom, uint32_t word) {
    std::vector<uint16_t> words = oxatest::ReadWords(eeprom);
    ASSERT_LT(word, words.size());
    words[word] ^= 0x0100;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.data());
    oxatest::WriteBytes(eeprom, std::vector<uint8_t>(bytes, bytes + words.size() * sizeof(uint16_t)));
}

class BadEepromImageTest : public oxatest::HostTest, public ::testing::WithParamInterface<const char*> {
protected:
    // A host of the preset whose first port's EEPROM has one data word
    // changed after the checksum was made; the file name of that EEPROM.
    std::string MakeBrokenHost() {
        simhost::HostSpec setup = oxatest::PresetHost(GetParam());
        setup.machine = oxatest::TreeMachine();
        EXPECT_TRUE(simhost::CreateHost(host_, setup));
        const std::string eeprom = HostFile(setup.devices.at(0).eeprom);
        BreakWord(eeprom, kDataWord);
        return eeprom;
    }
};

// The listing shows the port as bad and every write to it is refused,
// with the NVM's file (an EEPROM, or the platform flash holding it) left
// as it is.
void ExpectListedAsBadAndRefused(const std::string& host, const std::string& nvm) {
    const std::vector<uint8_t> broken = oxatest::ReadBytes(nvm);

    const oxatest::RunResult list = oxatest::RunProgram(oxatest::TarvolinName(), {}, host);
    EXPECT_TRUE(Contains(list.output, " EEPROM image is bad\n")) << list.output;
    EXPECT_EQ(oxatest::ReadBytes(nvm), broken) << "the listing sealed the image";

    for (const char* option : {"-STD", "-WOLE", "-MODE=1234"}) {
        const oxatest::RunResult run = oxatest::RunProgram(oxatest::TarvolinName(), {"-NIC=1", option}, host);
        EXPECT_EQ(run.exitCode, 6) << option << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, "ERROR: EEPROM image is bad on port 1")) << option << "\n" << run.output;
        EXPECT_EQ(oxatest::ReadBytes(nvm), broken) << option << " wrote to the broken image";
    }
}

TEST_P(BadEepromImageTest, ListedAsBadAndWritesRefused) {
    ExpectListedAsBadAndRefused(host_, MakeBrokenHost());
}

class BadPlatformNvmTest : public oxatest::HostTest {};

// The integrated LAN's NVM lives in the platform flash: a data word of the
// bank that is marked valid changed after its checksum was made.
TEST_F(BadPlatformNvmTest, QshListedAsBadAndWritesRefused) {
    simhost::HostSpec setup = oxatest::PresetHost("qsh");
    setup.machine = oxatest::TreeMachine();
    ASSERT_TRUE(simhost::CreateHost(host_, setup));
    const std::string flash = HostFile(setup.devices.at(0).flash);
    std::vector<uint8_t> bytes = oxatest::ReadBytes(flash);
    uint32_t bank = 2;
    for (uint32_t b = 0; b < 2; b++) {
        const uint32_t at = oxatest::PlatformFlashWordOffset(b, 0x13);
        ASSERT_LT(at + 1, bytes.size());
        if ((bytes[at + 1] >> 6) == 2) {
            bank = b;
        }
    }
    ASSERT_LT(bank, 2u) << "no bank is marked valid";
    bytes.at(oxatest::PlatformFlashWordOffset(bank, kDataWord) + 1) ^= 0x01;
    oxatest::WriteBytes(flash, bytes);
    ExpectListedAsBadAndRefused(host_, flash);
}

class BadEepromRepairTest : public oxatest::HostTest {};

// The restore of the iSCSI settings stays open on a broken image, and puts
// back the words a cut-short write changed.
TEST_F(BadEepromRepairTest, RestoreConfigRepairsTheImage) {
    simhost::HostSpec setup = oxatest::PresetHost("iscsi");
    setup.machine = oxatest::TreeMachine();
    ASSERT_TRUE(simhost::CreateHost(host_, setup));
    const std::string eeprom = HostFile(setup.devices.at(0).eeprom);
    const std::string file = HostFile("snap.bin");
    const oxatest::RunResult saved =
        oxatest::RunProgram(oxatest::TarvolinName(), {"-NIC=1", "-SC", "-FILE=" + file}, host_);
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    const std::vector<uint8_t> sound = oxatest::ReadBytes(eeprom);

    // A word of the initiator name in the first port's part (byte 296 on)
    // of the block word 0x3D points to.
    BreakWord(eeprom, oxatest::ReadWords(eeprom).at(0x3D) + 150u);

    const oxatest::RunResult restored =
        oxatest::RunProgram(oxatest::TarvolinName(), {"-NIC=1", "-RC", "-FILE=" + file}, host_);
    EXPECT_EQ(restored.exitCode, 0) << restored.output;
    EXPECT_FALSE(Contains(restored.output, "EEPROM image is bad")) << restored.output;
    EXPECT_EQ(oxatest::ReadBytes(eeprom), sound);
}

INSTANTIATE_TEST_SUITE_P(Presets, BadEepromImageTest, ::testing::ValuesIn(kPresets),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
