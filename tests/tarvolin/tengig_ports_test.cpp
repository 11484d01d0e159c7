// Tarvolin on the two-port 10-gigabit presets (zrm, zrn) end to end: the
// port list, the addresses, the flash image saved, updated and restored,
// and the EEPROM settings, judged by the output, the exit code, the
// EEPROM words (with the section checksum computed here on its own) and
// the flash bytes.
#include "tests/support/tengigwords.h"
#include "tests/tarvolin/flb_host.h"
#include "tests/tarvolin/opened_ports.h"

#include <cstring>

namespace {

using namespace flbtest;
using oxatest::Contains;

constexpr const char* kEeprom = "eeprom-01-00.bin";
constexpr const char* kFlash = "flash-01-00.bin";

const char* const kHeader =
    "\nPort Network Address Series  WOL Flash Firmware                    Version\n"
    "==== =============== ======= === ================================= =======\n";

using oxatest::SectionChecksum;

class TengigPortsTest : public FlbTest {
protected:
    // A preset, on the 64-bit machine when the programs are 64-bit.
    static simhost::HostSpec Preset(const std::string& name) {
        simhost::HostSpec setup = oxatest::PresetHost(name);
        if (OXA_TEST_64BIT) {
            setup.machine = "x86_64";
            setup.release = "2.6.32-5-amd64";
        }
        return setup;
    }
    // The preset with EEPROM words changed and the checksum made anew.
    void MakePreset(const std::string& name, const std::vector<std::pair<uint32_t, uint16_t>>& changes = {},
                    bool keepChecksum = false, uint16_t device = 0, uint16_t subsystem = 0,
                    uint32_t flashControl = 0xFFFFFFFF) {
        simhost::HostSpec setup = Preset(name);
        for (simhost::DeviceSpec& d : setup.devices) {
            d.device = device != 0 ? device : d.device;
            d.subsystem = subsystem != 0 ? subsystem : d.subsystem;
            d.tengigFaults.flashControl = flashControl != 0xFFFFFFFF ? flashControl : d.tengigFaults.flashControl;
        }
        // The zrp's words are the bank at the start of its flash.
        const bool inFlash = setup.devices[0].eeprom.empty();
        std::vector<simhost::ByteRun>& runs = inFlash ? setup.devices[0].flashContent : setup.devices[0].eepromBytes;
        std::vector<uint16_t> words = WordsOf(runs[0].bytes);
        for (const auto& c : changes) {
            words.at(c.first) = c.second;
        }
        if (!keepChecksum) {
            words[0x3F] = SectionChecksum(words);
        }
        for (simhost::DeviceSpec& d : setup.devices) {
            (inFlash ? d.flashContent : d.eepromBytes) = {Run(words)};
        }
        MakeHost(setup);
    }
    // The zrp's valid bank: the first 0x800 words of the flash.
    std::vector<uint16_t> BankWords() const {
        const Bytes flash = FlashBytes();
        std::vector<uint16_t> words;
        for (size_t i = 0; i + 1 < 0x1000; i += 2) {
            words.push_back(static_cast<uint16_t>(flash[i] | (flash[i + 1] << 8)));
        }
        return words;
    }
    static std::vector<uint16_t> WordsOf(const std::vector<uint8_t>& bytes) {
        std::vector<uint16_t> words;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            words.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        return words;
    }
    static simhost::ByteRun Run(const std::vector<uint16_t>& words) {
        simhost::ByteRun run;
        for (uint16_t w : words) {
            run.bytes.push_back(static_cast<uint8_t>(w));
            run.bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
        return run;
    }
    std::vector<uint16_t> EepromWords() const { return oxatest::ReadWords(HostFile(kEeprom)); }
    Bytes FlashBytes() const { return Flash(kFlash); }
    // The rows after the header, in order.
    static void ExpectRows(const oxatest::RunResult& run, const std::vector<std::string>& rows) {
        ASSERT_TRUE(Contains(run.output, kHeader)) << run.output;
        const std::string table = run.output.substr(run.output.find(kHeader) + strlen(kHeader));
        size_t at = 0;
        for (const auto& row : rows) {
            const size_t found = table.find(row, at);
            EXPECT_NE(found, std::string::npos) << "missing row: " << row << "\n" << table;
            at = found == std::string::npos ? at : found + row.size();
        }
    }
};

// Each preset lists its two ports with the addresses of the MAC sections,
// no Wake-on-LAN column value and the PXE image of the flash.
TEST_F(TengigPortsTest, PortListOfEachPreset) {
    const struct {
        const char* preset;
        const char* address0;
        const char* address1;
    } cases[] = {{"zrm", "001B21C61000", "001B21C61001"}, {"zrn", "001B21FB1000", "001B21FB1001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        MakePreset(c.preset);
        const auto run = RunWith({});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ExpectRows(run, {std::string("  1   ") + c.address0 + "   10GbE   N/A PXE,",
                         std::string("1.3.02\n  2   ") + c.address1 + "   10GbE   N/A PXE,", "1.3.02\n"});
        TearDown();
        SetUp();
    }
}

// The default gigabit adapter and a zrn adapter on the next bus: four
// ports, module 0's first.
TEST_F(TengigPortsTest, GigabitAndTengigPortsInScanOrder) {
    simhost::HostSpec setup = Preset(OXA_TEST_64BIT ? "x86_64" : "default");
    simhost::HostSpec zrn = Preset("zrn");
    for (uint32_t f = 0; f < 2; ++f) {
        simhost::DeviceSpec d = zrn.devices[f];
        d.slot = "0000:02:00." + std::to_string(f);
        d.eeprom = "eeprom-02-00.bin";
        d.flash = "flash-02-00.bin";
        d.interface = "eth" + std::to_string(2 + f);
        setup.devices.push_back(d);
    }
    MakeHost(setup);
    const auto run = RunWith({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectRows(run, {"  1   001122334456   Gigabit", "  2   ", "  3   001B21FB1000   10GbE   N/A",
                     "  4   001B21FB1001   10GbE   N/A"});
}

// -E lists both addresses; with the port-swap bit of the LAN section set,
// function 0 serves LAN port 1 and shows its address.
TEST_F(TengigPortsTest, AddressesFollowThePortSwap) {
    MakePreset("zrn");
    auto run = RunWith({"-E"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "NIC= 1 MACAddress=001B21FB1000\nNIC= 2 MACAddress=001B21FB1001\n")) << run.output;
    TearDown();
    SetUp();
    MakePreset("zrn", {{0x40 + 5, 0x0400}});
    run = RunWith({"-E"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "NIC= 1 MACAddress=001B21FB1001\nNIC= 2 MACAddress=001B21FB1000\n")) << run.output;
}

// -SAVEIMAGE saves the usable flash: 384 KB on zrn (size code 3 without
// bit 13), 128 KB on zrm with a good checksum (size code 1) and 64 KB with
// a bad one; the file is the start of the flash.
TEST_F(TengigPortsTest, SavedImageHasTheUsableSize) {
    const struct {
        const char* what;
        const char* preset;
        bool badChecksum;
        size_t bytes;
    } cases[] = {{"zrn", "zrn", false, 384 * 1024},
                 {"zrm", "zrm", false, 128 * 1024},
                 {"zrm, bad checksum", "zrm", true, 64 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.badChecksum) {
            MakePreset(c.preset, {{0x3F, 0x0000}}, true);
        } else {
            MakePreset(c.preset);
        }
        const auto run = RunWith({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const Bytes saved = ReadBytes(WorkFile("saved.img"));
        const Bytes flash = FlashBytes();
        ASSERT_EQ(saved.size(), c.bytes);
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), flash.begin()));
        TearDown();
        SetUp();
    }
}

// -UPDATE=PXE on zrn: the controller's erase, then the new ROM programmed
// through the window; word 0x33 records PXE and the section checksum
// holds. Without -NIC the shared flash is programmed once. -RESTOREIMAGE
// puts a saved image back byte for byte.
TEST_F(TengigPortsTest, UpdateAndRestoreTheSharedFlash) {
    MakePreset("zrn");
    const Bytes before = FlashBytes();
    simhost::ClearTrace(host_);
    ASSERT_EQ(RunWith({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"}).exitCode, 0);
    // The open identifies the part and programs its erase opcodes once.
    EXPECT_FALSE(Trace("model 0000:01:00.0 flop=").empty());
    const Bytes rom = PxeRom(1, 4, 7, 0x10FB);
    PutFile("BOOTIMG.FLB", Concat({ComboRulesRecord({}), FlbPlusRecord(kPxe, {1, 4, 7}, {0x10FB}, rom, "pxe.lom")}));
    simhost::ClearTrace(host_);
    auto run = RunWith({"-NIC=1", "-UPDATE=PXE", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FlashBytes(), FlashWith(rom, 0x100000));
    const std::vector<uint16_t> words = EepromWords();
    EXPECT_EQ(words[0x33], 0x4003) << std::hex << words[0x33];
    EXPECT_EQ(words[0x3F], SectionChecksum(words));
    EXPECT_FALSE(Trace("model 0000:01:00.0 flash controller ERASE").empty());
    // The image programmed byte by byte through the flash window: the
    // part's own program command for every byte that changed, and the
    // window's requests leave no lines of their own.
    const std::vector<std::string> programmed = Trace("model 0000:01:00.0 flash spi PROGRAM opcode=0x02 ");
    ASSERT_GE(programmed.size(), 512u);
    EXPECT_TRUE(Contains(programmed[0], " length=1")) << programmed[0];
    EXPECT_TRUE(Trace("ioctl 0x801/19 ").empty());
    ExpectRows(RunWith({}), {"  1   001B21FB1000   10GbE   N/A PXE,", "1.4.07\n"});

    run = RunWith({"-NIC=1", "-RESTOREIMAGE", "-FILE=saved.img", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const Bytes restored = FlashBytes();
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 384 * 1024, restored.begin()));

    simhost::ClearTrace(host_);
    run = RunWith({"-UP=PXE", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FlashBytes(), FlashWith(rom, 0x100000));
    EXPECT_EQ(Trace("model 0000:01:00.0 flash controller ERASE").size() +
                  Trace("model 0000:01:00.1 flash controller ERASE").size(),
              1u);
}

// -FD and -FE clear and set bit 8 of word (word 0x07) + 1 with the
// checksum kept.
TEST_F(TengigPortsTest, FlashDisableAndEnable) {
    MakePreset("zrn");
    auto run = RunWith({"-NIC=1", "-FD"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint16_t> words = EepromWords();
    EXPECT_EQ(words[words[0x07] + 1] & 0x0100, 0x0100);
    EXPECT_EQ(words[0x3F], SectionChecksum(words));
    run = RunWith({"-NIC=1", "-FE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    words = EepromWords();
    EXPECT_EQ(words[words[0x07] + 1] & 0x0100, 0x0000);
    EXPECT_EQ(words[0x3F], SectionChecksum(words));
}

// PXE options write the setup word of their port, each followed by a
// valid section checksum.
TEST_F(TengigPortsTest, PxeOptionsOnTheSetupWords) {
    const struct {
        std::vector<std::string> args;
        uint32_t word;
        uint16_t value;
    } cases[] = {
        {{"-NIC=1", "-MESSAGEDISABLE"}, 0x30, 0x0000},
        {{"-NIC=2", "-SWT=3"}, 0x34, 0x0140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        MakePreset("zrm");
        const auto run = RunWith(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::vector<uint16_t> words = EepromWords();
        EXPECT_EQ(words[c.word], c.value) << std::hex << words[c.word];
        EXPECT_EQ(words[0x3F], SectionChecksum(words));
        TearDown();
        SetUp();
    }
}

// The identity of another port in the EEPROM words and on the bus: the
// device id in both device sections, the subsystem in the LAN section.
std::vector<std::pair<uint32_t, uint16_t>> Identity(uint16_t device, uint16_t subsystem) {
    return {{0x58 + 2, device}, {0x5C + 2, device}, {0x40 + 8, subsystem}};
}

// -NIC=1 -BLINK: the LED control register's trace shows LED 2 started
// blinking (mode 0, blink bit: byte 2 is 0x80) every interval for 10
// seconds of virtual time and stopped once (mode 4).
TEST_F(TengigPortsTest, BlinkDrivesLedTwo) {
    MakePreset("zrn");
    simhost::ClearTrace(host_);
    const auto run = RunWith({"-NIC=1", "-BLINK"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> leds = Trace("model 0000:01:00.0 ledctl=");
    ASSERT_FALSE(leds.empty());
    size_t starts = 0;
    size_t stops = 0;
    for (const std::string& line : leds) {
        starts += line.find("ledctl=0x00800000") != std::string::npos;
        stops += line.find("ledctl=0x00040000") != std::string::npos;
    }
    EXPECT_EQ(starts, 20u);
    EXPECT_EQ(stops, 1u);
    EXPECT_NE(leds.back().find("ledctl=0x00040000"), std::string::npos) << "the stop comes last";
    EXPECT_GE(oxatest::TraceMicroseconds(leds.back()) - oxatest::TraceMicroseconds(leds.front()),
              10u * 1000000u - 1000000u);
}

// Wake-on-LAN on a 0x10F8 port whose subsystem is not 0x000C: bit 0 (LAN
// port 0) or 1 of word 0x38, the section checksum made; -WOLD resets the
// port, which lists again afterwards.
TEST_F(TengigPortsTest, WakeOnLanOnTheOnePortThatHasIt) {
    MakePreset("zrn", Identity(0x10F8, 0x7A13), false, 0x10F8);
    auto run = RunWith({"-NIC=2", "-WOLE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Enabling Wake On LAN for port 2...Success")) << run.output;
    std::vector<uint16_t> words = EepromWords();
    EXPECT_EQ(words[0x38], 0x0002);
    EXPECT_EQ(words[0x3F], SectionChecksum(words));
    simhost::ClearTrace(host_);
    run = RunWith({"-NIC=2", "-WOLD"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(Trace("model 0000:01:00.1 device reset").empty()) << "the port is reset";
    words = EepromWords();
    EXPECT_EQ(words[0x38], 0x0000);
    EXPECT_EQ(words[0x3F], SectionChecksum(words));
    ExpectRows(RunWith({}), {"  1   001B21FB1000   10GbE", "  2   001B21FB1001   10GbE"});
}

// The built-in combo rules: -FD is refused on 0x10F8 with subsystem
// 0x000C; on 0x10FB with subsystem 0x7A11 the flash can be switched.
TEST_F(TengigPortsTest, ComboRulesOnFlashEnableAndDisable) {
    MakePreset("zrn", Identity(0x10F8, 0x000C), false, 0x10F8, 0x000C);
    const std::vector<uint16_t> before = EepromWords();
    auto run = RunWith({"-NIC=1", "-FD"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Disabling boot ROM on port 1...Unsupported feature\n")) << run.output;
    run = RunWith({"-NIC=1", "-FE"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Enabling boot ROM on port 1...Unsupported feature\n")) << run.output;
    EXPECT_EQ(EepromWords(), before);
    TearDown();
    SetUp();
    MakePreset("zrn", Identity(0x10FB, 0x7A11), false, 0x10FB, 0x7A11);
    run = RunWith({"-NIC=1", "-FD"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint16_t> words = EepromWords();
    EXPECT_EQ(words[words[0x07] + 1] & 0x0100, 0x0100);
}

// 0x10FB with subsystem 0x7A11 takes combo images only: a PXE image alone,
// from either kind of file, is refused and the flash stays as it was.
TEST_F(TengigPortsTest, ComboRulesTakeOnlyComboImages) {
    const Bytes rom = PxeRom(1, 4, 7, 0x10FB);
    const struct {
        const char* what;
        Bytes file;
        const char* printed;
    } cases[] = {
        {"FLB+ offering the combo types",
         Concat({ComboRulesRecord({{0x10FB, 0x8086, 0x7A11, 0x7B}}), FlbPlusRecord(kPxe, {1, 4, 7}, {0x10FB}, rom)}),
         "\nOnly combo image is supported on port 1\n"},
        {"FLB! with a PXE image", FlbRecord({0x10FB}, rom), "\npxe not supported on port 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakePreset("zrn", Identity(0x10FB, 0x7A11), false, 0x10FB, 0x7A11);
        const Bytes before = FlashBytes();
        PutFile("BOOTIMG.FLB", c.file);
        const auto run = RunWith({"-NIC=1", "-UPDATE=PXE", "-QUIET"});
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        EXPECT_EQ(FlashBytes(), before);
        TearDown();
        SetUp();
    }
}

// The zrp keeps its settings in the flash: a PXE option lands in the
// bank with a valid checksum; an update and a restore of the flash leave
// the bank (addresses, checksum, boot words) as it was.
TEST_F(TengigPortsTest, ZrpSettingsLiveInTheFlashAndSurviveItsUpdate) {
    MakePreset("zrp", {{0x33, 0x4003}});
    auto run = RunWith({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectRows(run, {"  1   001B21121000   10GbE   N/A ", "  2   001B21121001   10GbE   N/A "});
    run = RunWith({"-NIC=1", "-MESSAGEDISABLE"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint16_t> bank = BankWords();
    EXPECT_EQ(bank[0x30], 0x0000);
    EXPECT_EQ(bank[0x3F], SectionChecksum(bank));

    ASSERT_EQ(RunWith({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"}).exitCode, 0);
    // A setting changed after the save is kept by the restore.
    ASSERT_EQ(RunWith({"-NIC=2", "-SWT=3"}).exitCode, 0);
    bank = BankWords();
    const Bytes rom = PxeRom(1, 4, 7, 0x1512, 24);
    PutFile("BOOTIMG.FLB", Concat({ComboRulesRecord({}), FlbPlusRecord(kPxe, {1, 4, 7}, {0x1512}, rom, "pxe.lom")}));
    run = RunWith({"-NIC=1", "-UPDATE=PXE", "-QUIET"});
    EXPECT_EQ(BankWords(), bank) << run.output;
    const Bytes flash = FlashBytes();
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), flash.begin() + 0x2000))
        << "the image beyond the banks" << run.output;
    run = RunWith({"-NIC=1", "-RESTOREIMAGE", "-FILE=saved.img", "-QUIET"});
    EXPECT_EQ(BankWords(), bank) << run.output;
    run = RunWith({"-E"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "NIC= 1 MACAddress=001B21121000\nNIC= 2 MACAddress=001B21121001\n")) << run.output;
}

// The zrp's option-ROM image lives after the two NVM banks (the first
// 8 KB of its flash): an update from an FLB! file is bootable there, the
// listing and -IMAGEVERSION find it, a saved image restores over another
// one, and none of these writes a byte of the banks.
TEST_F(TengigPortsTest, ZrpImageLivesAfterTheNvmBanks) {
    // 64 KB of the part usable (size code 0, bit 13 set), so that the
    // save and its restore stay small.
    MakePreset("zrp", {{0x33, 0x4003}}, false, 0, 0, 0x2000);
    const Bytes start = FlashBytes();
    const Bytes banks(start.begin(), start.begin() + 0x2000);
    const auto nvmUnchanged = [&]() {
        const Bytes flash = FlashBytes();
        return std::equal(banks.begin(), banks.end(), flash.begin());
    };
    const Bytes first = PxeRom(1, 3, 5, 0x1512, 32);
    const Bytes second = PxeRom(1, 4, 7, 0x1512, 32);
    PutFile("first.flb", FlbRecord({0x1512}, first));
    PutFile("second.flb", FlbRecord({0x1512}, second));
    const auto imageIs = [&](const Bytes& rom) {
        const Bytes flash = FlashBytes();
        return std::equal(rom.begin(), rom.end(), flash.begin() + 0x2000) && flash[0x2000] == 0x55 &&
               flash[0x2001] == 0xAA;
    };

    auto run = RunWith({"-NIC=1", "-UPDATE=PXE", "-FILE=first.flb", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(imageIs(first)) << run.output;
    EXPECT_TRUE(nvmUnchanged());
    run = RunWith({});
    ExpectRows(run, {"  1   001B21121000   10GbE   N/A PXE", "1.3.05\n"});
    run = RunWith({"-NIC=1", "-IMAGEVERSION"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "1.3.05")) << run.output;
    EXPECT_FALSE(Contains(run.output, "No firmware found")) << run.output;

    ASSERT_EQ(RunWith({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"}).exitCode, 0);
    const Bytes saved = ReadBytes(WorkFile("saved.img"));
    ASSERT_GE(saved.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), saved.begin())) << "the save starts at the image";
    run = RunWith({"-NIC=1", "-UPDATE=PXE", "-FILE=second.flb", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(imageIs(second)) << run.output;
    run = RunWith({"-NIC=1", "-RESTOREIMAGE", "-FILE=saved.img", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(imageIs(first)) << run.output;
    EXPECT_TRUE(nvmUnchanged());
}

}  // namespace

namespace {

// The FCoE options on zrn: function 1's boot target in its part of the
// block behind word 0x17 (0x2A0 words in), the prefixes behind word 0x27.
TEST_F(TengigPortsTest, FcoeTargetAndPrefixes) {
    MakePreset("zrn", {{0x17, 0x100}, {0x33, 0x4020}, {0x100, 0x5369}, {0x101, 1504}});
    const std::vector<uint16_t> before = EepromWords();
    auto run = RunWith({"-NIC=2", "-TARGET=1", "-FCOELUN=5"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    run = RunWith({"-NIC=1", "-WWNNPREFIX=12:34"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    run = RunWith({"-NIC=1", "-WWPNPREFIX=2000"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint16_t> words = EepromWords();
    EXPECT_EQ(words[0x100 + 0x2A0 + 4 + 4], 5);
    EXPECT_EQ(words[0x100 + 370 + 4 + 4], before[0x100 + 370 + 4 + 4]) << "function 0's target untouched";
    EXPECT_EQ(words[0x68 + 7], 0x3412);
    EXPECT_EQ(words[0x68 + 8], 0x0020);
    EXPECT_EQ(words[0x3F], SectionChecksum(words));
}

using oxatest::Contains;

class TengigIscsiTest : public TengigPortsTest {
protected:
    // zrn with the iSCSI block of `length` bytes behind word 0x17 (word
    // 0x100 of the 2,048-word EEPROM), both ports booting iSCSI.
    void MakeIscsi(uint16_t length) {
        std::vector<std::pair<uint32_t, uint16_t>> words = {{0x17, 0x100},  {0x33, 0x4013},  {0x30, 0x0001},
                                                            {0x34, 0x0001}, {0x100, 0x5369}, {0x101, length}};
        for (uint32_t i = 2; i < length / 2u; ++i) {
            words.push_back({0x100 + i, 0});
        }
        MakePreset("zrn", words);
    }
    std::string BlockText(uint32_t byte, size_t size) {
        const std::vector<uint16_t> words = EepromWords();
        std::string text;
        for (size_t i = 0; i < size; ++i) {
            const uint32_t at = 0x200 + byte + static_cast<uint32_t>(i);
            const char c = static_cast<char>(at & 1 ? words[at / 2] >> 8 : words[at / 2] & 0xFF);
            if (c == 0) {
                break;
            }
            text.push_back(c);
        }
        return text;
    }
};

// The block's settings written inside it, in both forms the EEPROM now
// holds; the section checksum holds after each write.
TEST_F(TengigIscsiTest, SettingsLandInTheBlock) {
    for (uint16_t length : {uint16_t(1504), uint16_t(2712)}) {
        SCOPED_TRACE(length);
        MakeIscsi(length);
        auto run = RunWith({"-NIC=1", "-INITIATORNAME=iqn.2026-12.lab:host1"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(BlockText(6, 256), "iqn.2026-12.lab:host1");
        const std::vector<uint16_t> words = EepromWords();
        EXPECT_EQ(words[0x3F], SectionChecksum(words));
        run = RunWith({"-NIC=1"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "iqn.2026-12.lab:host1")) << run.output;
        TearDown();
        SetUp();
    }
}

// An -I script writes inside the block, and a snapshot of the port's
// settings puts them back word for word after a change.
TEST_F(TengigIscsiTest, ScriptAndSnapshotRoundTrip) {
    MakeIscsi(1504);
    const std::string script = HostFile("script.txt");
    oxatest::WriteFile(script, "initiatorname=iqn.2026-12.lab:script\n");
    auto run = RunWith({"-NIC=1", "-I=" + script});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(BlockText(6, 256), "iqn.2026-12.lab:script");
    const std::vector<uint16_t> configured = EepromWords();
    EXPECT_EQ(configured[0x3F], SectionChecksum(configured));

    const std::string file = HostFile("snap.bin");
    run = RunWith({"-NIC=1", "-SAVECONFIG", "-FILE=" + file});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nSuccessfully saved")) << run.output;
    EXPECT_EQ(RunWith({"-NIC=1", "-INITIATORNAME=iqn.2026-12.lab:other"}).exitCode, 0);
    EXPECT_EQ(BlockText(6, 256), "iqn.2026-12.lab:other");
    run = RunWith({"-NIC=1", "-RESTORECONFIG", "-FILE=" + file});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(EepromWords(), configured);
}

// The zrp has no iSCSI block (the block's pointer word is the zrm's and the
// zrn's): with iSCSI flashed and booting, the block check answers
// "Adapter not supported by flash firmware", which the configuration pass
// records for the port and the run ends with its exit code, 3, and that
// code's text; nothing is written.
class TengigZrpIscsiTest : public TengigPortsTest, protected tarvtest::OpenedPorts {
protected:
    void TearDown() override {
        Close();
        TengigPortsTest::TearDown();
    }
};

TEST_F(TengigZrpIscsiTest, OptionsReportTheAdapterUnsupported) {
    MakePreset("zrp", {{0x33, 0x4013}, {0x30, 0x0001}, {0x34, 0x0001}});
    const std::vector<uint16_t> before = BankWords();
    const std::string script = HostFile("script.txt");
    oxatest::WriteFile(script, "initiatorname=iqn.2026-12.lab:script\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-NIC=1", "-INITIATORNAME=iqn.2026-12.lab:host1"}, {"-NIC=2", "-I=" + script}, {"-NIC=1"}}) {
        SCOPED_TRACE(args.back());
        auto run = RunWith(args);
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nERROR: Invalid network port selected.\n")) << run.output;
        EXPECT_FALSE(Contains(run.output, "Successfully updated")) << run.output;
    }
    EXPECT_EQ(BankWords(), before);
    // The status behind the exit code, from the library the program uses.
    simhost::HostSpec setup = Preset("zrp");
    setup.driver = oxatest::DriverHost().driver;
    MakeHost(setup);
    ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    OXA_ADAPTER_HANDLE adapter = Open(0);
    ASSERT_NE(adapter, nullptr);
    u16 start = 0;
    u16 length = 0;
    const OXA_STATUS status = FimVerifyIscsiBlock(adapter, &start, &length);
    EXPECT_STREQ(OxaGetStatusCodeDescription(status), "Adapter not supported by flash firmware");
}
}  // namespace
