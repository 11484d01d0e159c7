// -UP/-UPDATE end to end: an FLB file made by the test, the simulated
// Tarvolin on a zqj host, judged by the flash bytes, the EEPROM words, the
// output and the exit code.
#include "tests/tarvolin/flb_host.h"

namespace {

using namespace flbtest;
using oxatest::Contains;
using tarvtest::ChecksumSum;
using tarvtest::kChecksumSum;
using tarvtest::Word;

// Nothing flashed yet: the preboot capability word valid and empty, the
// setup word of function 0 with PXE selected, and the identity words the
// FLB records are matched against.
const std::vector<Word> kBlankPort = {{0x33, 0x4000}, {0x30, 0x0100}, {0x0B, 0x115E}, {0x0C, 0x8086}, {0x0D, 0x105E}};

Bytes PxeFlbPlus(const Bytes& rom, uint16_t device = 0x105E) {
    return Concat({ComboRulesRecord({}), FlbPlusRecord(kPxe, {1, 3, 2}, {0x1049, device}, rom, "pxe.lom")});
}

class FlbUpdateTest : public FlbTest {};

// The main road: -NIC=1 -UPDATE=PXE writes the PXE image into the flash,
// records it in word 0x33 and selects PXE in the setup word, with the
// confirmation answered on standard input or skipped with -QUIET.
TEST_F(FlbUpdateTest, PxeFromFlbPlus) {
    const Bytes rom = PxeRom(1, 3, 2);
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> printed;
        const char* restoreImage;  // made by the dialogue, or nullptr
    } cases[] = {
        {"quiet",
         {"-NIC=1", "-UPDATE=PXE", "-QUIET"},
         "",
         {"Programming flash on port 1 with flash firmware image"},
         nullptr},
        {"no restore image, continue",
         {"-NIC=1", "-UPDATE=pxe"},
         "n\ny\n",
         {"Create restore image of NIC 1 before proceeding? (Y)es or (N)o: n\n",
          "Continue update without restore image? (Y)es or (N)o: y\n"},
         nullptr},
        // Other keys are ignored until an answer letter comes.
        {"restore image first", {"-NIC=1", "-UP=PXE"}, "x?Y\n", {"(Y)es or (N)o: Y\n", "saved"}, "105E4000.NIC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kBlankPort));
        PutFile("BOOTIMG.FLB", PxeFlbPlus(rom));
        const Bytes erased = Flash();
        const auto run = RunWith(c.args, c.input);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const auto& text : c.printed) {
            EXPECT_TRUE(Contains(run.output, text)) << "missing: " << text << "\n" << run.output;
        }
        EXPECT_EQ(Flash(), FlashWith(rom));
        const auto words = Words();
        EXPECT_EQ(words[0x33], 0x4003);
        EXPECT_EQ(words[0x30], 0x0120);
        EXPECT_EQ(ChecksumSum(words), kChecksumSum);
        // The list shows the flashed firmware and its version.
        EXPECT_TRUE(Contains(run.output, " 1   001B21000001   Gigabit YES PXE")) << run.output;
        EXPECT_TRUE(Contains(run.output, "1.3.02\n")) << run.output;
        if (c.restoreImage != nullptr) {
            EXPECT_EQ(ReadBytes(WorkFile(c.restoreImage)), erased);
        }
        TearDown();
        SetUp();
    }
}

// The image is patched for the port: its device id and vendor in the PCI
// data structure, then new PnP and ROM checksums.
TEST_F(FlbUpdateTest, ImageIsPatchedForThePort) {
    Make(Port(kBlankPort));
    RomFields fields;
    fields.deviceId = 0x1049;  // as the firmware was built
    fields.vendorId = 0x1234;
    const Bytes rom = Rom(fields);
    PutFile("BOOTIMG.FLB", PxeFlbPlus(rom));
    const auto run = RunWith({"-NIC=1", "-UP=pxe", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const Bytes flash = Flash();
    EXPECT_EQ(Get16(flash, kPcir + 4), 0x8086);
    EXPECT_EQ(Get16(flash, kPcir + 6), 0x105E);
    EXPECT_EQ(Sum8(flash, 0, 1024), 0);
    EXPECT_EQ(Sum8(flash, kPnp, 32), 0);
}

// Without -NIC every port is updated; the second function of a controller
// shares the first one's flash and is skipped, but both get the new word.
TEST_F(FlbUpdateTest, EveryPortWithoutNic) {
    simhost::HostSpec setup = tarvtest::ZqjHost(Port(kBlankPort, 2));
    simhost::HostSpec other = tarvtest::ZqjHost(Port(kBlankPort, 1, 2));
    other.devices[0].eeprom = "eeprom2.bin";
    other.devices[0].flash = "flash2.bin";
    other.devices[0].bars = {{{0xFE9E0000u, 0x20000}, {0xFE9C0000u, 0x20000}, {0x0000EC81u, 32}, {}, {}, {}}};
    setup.devices.push_back(other.devices[0]);
    MakeHost(setup);
    const Bytes rom = PxeRom(1, 3, 2);
    PutFile("BOOTIMG.FLB", PxeFlbPlus(rom));
    const auto run = RunWith({"-UP=PXE", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nSkipping port 2 (shared flash with previous port)\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Programming flash on port 3")) << run.output;
    EXPECT_EQ(Flash(), FlashWith(rom));
    EXPECT_EQ(Flash("flash2.bin"), FlashWith(rom));
    const auto words = Words();
    EXPECT_EQ(words[0x33], 0x4003);
    EXPECT_EQ(words[0x30], 0x0120);
    EXPECT_EQ(words[0x34] & 0x27, 0x20);
    const Bytes eeprom2 = ReadBytes(host_ + "/eeprom2.bin");
    EXPECT_EQ(Get16(eeprom2, 2 * 0x33), 0x4003);
}

// Every refused update leaves the flash and the EEPROM as they were, with
// the message and the exit code of the refusal.
TEST_F(FlbUpdateTest, RefusedBeforeAnythingIsErased) {
    const Bytes rom = PxeRom(1, 3, 2);
    Bytes truncated = PxeFlbPlus(rom);
    truncated.resize(truncated.size() - 1);
    Bytes badMagic = PxeFlbPlus(rom);
    badMagic[ComboRulesRecord({}).size() + 3] = '-';
    Bytes shortHeader = PxeFlbPlus(rom);
    shortHeader[ComboRulesRecord({}).size() + 4] = 30;
    Bytes oversizedFlb = FlbRecord({0x105E}, rom);
    Put32(oversizedFlb, 6, 0x80001);
    oversizedFlb.resize(62 + 0x80001, 0);
    Bytes truncatedFlb = FlbRecord({0x105E}, rom);
    truncatedFlb.resize(truncatedFlb.size() - 100);
    const Bytes notRom(1024, 0x5A);
    // A ROM of two declared 512-byte blocks cut to 1,000 bytes; one whose
    // data structure lost its "PCIR".
    Bytes cutRom = rom;
    cutRom.resize(1000);
    Bytes noPcir = rom;
    noPcir[kPcir] = 'X';
    const Bytes tooBig = PxeRom(1, 3, 2, 0x105E, 130);  // 66,560 bytes for 65,536 of flash
    // A rules row of the file naming the port with combo types: the file
    // offers it no PXE image (the program's own rules do not name it).
    const Bytes comboOnly =
        Concat({ComboRulesRecord({{0x105E, 0xFFFF, 0xFFFF, 0x53}}), FlbPlusRecord(kPxe, {1, 3, 2}, {0x105E}, rom)});
    // A combo whose PXE part the file brought with a length of 0xFFFF
    // blocks, or with a ROM sum that does not hold: the builder patches the
    // head only.
    const Bytes head = KindRom(Kind::ComboHead, 0x1405, 0x105E, 1);
    Bytes longPart = rom;
    Put16(longPart, kPcir + 0x10, 0xFFFF);
    Bytes badSumPart = rom;
    badSumPart[7] ^= 0x5A;
    const auto combo = [&head](const Bytes& pxe) {
        return Concat({ComboRulesRecord({{0x105E, 0xFFFF, 0xFFFF, 0x43}}),
                       FlbPlusRecord(kComboHead, {1, 4, 5}, {}, head), FlbPlusRecord(kPxe, {1, 3, 2}, {0x105E}, pxe)});
    };
    const struct {
        const char* what;
        Bytes file;  // BOOTIMG.FLB; empty: none
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string printed;
    } cases[] = {
        {"no file", {}, {"-NIC=1", "-UP=PXE", "-QUIET"}, "", 15, "\nERROR: Could not open specified file"},
        {"words left over",
         PxeFlbPlus(rom),
         {"-NIC=1", "-UP=PXEfoo", "-QUIET"},
         "",
         1,
         "ERROR: Invalid Image Type(pxefoo)\n)"},
        {"combo head alone",
         PxeFlbPlus(rom),
         {"-NIC=1", "-UP=+", "-QUIET"},
         "",
         3,
         "\n+ is not a valid image type for port 1\n"},
        {"payload past the end", truncated, {"-NIC=1", "-UP=PXE", "-QUIET"}, "", 3, "\npxe not supported on port 1\n"},
        {"bad magic", badMagic, {"-NIC=1", "-UP=PXE", "-QUIET"}, "", 3, "\npxe not supported on port 1\n"},
        {"header too short", shortHeader, {"-NIC=1", "-UP=PXE", "-QUIET"}, "", 3, "not supported on port 1"},
        {"type not offered",
         PxeFlbPlus(rom, 0x10D3),
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         3,
         "\npxe is not a valid image type for port 1\n"},
        {"combo not offered",
         PxeFlbPlus(rom),
         {"-NIC=1", "-UP=pxe+iscsi", "-QUIET"},
         "",
         3,
         "\nCombo image is not supported on port 1\n"},
        {"file rules take combo only",
         comboOnly,
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         3,
         "\npxe is not a valid image type for port 1\n"},
        {"payload no ROM",
         PxeFlbPlus(notRom),
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         3,
         "\n Failed to create PXE image for port 1\n"},
        {"payload cut short",
         PxeFlbPlus(cutRom),
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         3,
         "\n Failed to create PXE image for port 1\n"},
        {"payload without PCI data",
         PxeFlbPlus(noPcir),
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         3,
         "\n Failed to create PXE image for port 1\n"},
        {"FLB! payload cut short",
         FlbRecord({0x105E}, cutRom),
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         7,
         "Invalid flash firmware image"},
        {"image larger than the flash",
         PxeFlbPlus(tooBig),
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         4,
         "ERROR: Flash too small for the image"},
        {"FLB! payload above the limit",
         oversizedFlb,
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         7,
         "Invalid flash firmware image"},
        {"FLB! payload past the end",
         truncatedFlb,
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         7,
         "Invalid flash firmware image"},
        {"FLB! of another type",
         FlbRecord({0x105E}, rom),
         {"-NIC=1", "-UP=iscsi", "-QUIET"},
         "",
         3,
         "\niscsi not supported on port 1\n"},
        {"FLB! for another device",
         FlbRecord({0x10D3}, rom),
         {"-NIC=1", "-UP=PXE", "-QUIET"},
         "",
         7,
         "Invalid flash firmware image"},
        {"combo part of length 0xFFFF",
         combo(longPart),
         {"-NIC=1", "-UP=combo", "-QUIET"},
         "",
         7,
         "Invalid flash firmware image"},
        {"combo part with a bad ROM sum",
         combo(badSumPart),
         {"-NIC=1", "-UP=combo", "-QUIET"},
         "",
         7,
         "Invalid flash firmware image"},
        {"declined twice",
         PxeFlbPlus(rom),
         {"-NIC=1", "-UP=PXE"},
         "N\nN\n",
         8,
         "\nUser selecting not to continue with update."},
        {"no answer at all",
         PxeFlbPlus(rom),
         {"-NIC=1", "-UP=PXE"},
         "",
         8,
         "\nUser selecting not to continue with update."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kBlankPort));
        if (!c.file.empty()) {
            PutFile("BOOTIMG.FLB", c.file);
        }
        const Bytes flash = Flash();
        const auto words = Words();
        const auto run = RunWith(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << "missing: " << c.printed << "\n" << run.output;
        EXPECT_FALSE(Contains(run.output, "Programming flash on port 1") && c.exitCode != 8) << run.output;
        EXPECT_EQ(Flash(), flash);
        EXPECT_EQ(Words(), words);
        TearDown();
        SetUp();
    }
}

// An FLB! file: the payload of the first record that lists the port.
TEST_F(FlbUpdateTest, FromFlbRecord) {
    Make(Port(kBlankPort));
    const Bytes other = PxeRom(1, 1, 1, 0x10D3);
    const Bytes rom = PxeRom(1, 3, 2);
    PutFile("BOOTIMG.FLB", Concat({FlbRecord({0x10D3}, other), FlbRecord({0x1049, 0x105E}, rom)}));
    const auto run = RunWith({"-NIC=1", "-UPDATE=PXE", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Flash(), FlashWith(rom));
    EXPECT_EQ(Words()[0x33], 0x4003);
}

// A combo of head, PXE and iSCSI for a port the rules name: the parts in
// the flash after the head, word 0x33 with PXE and iSCSI, the legacy boot
// left for -BOOTENABLE.
TEST_F(FlbUpdateTest, ComboFromRules) {
    // Room for the default iSCSI block that the first iSCSI image gets.
    simhost::HostSpec setup = tarvtest::ZqjHost(Port(kBlankPort));
    setup.devices[0].eepromWords = 2048;
    MakeHost(setup);
    const Bytes head = KindRom(Kind::ComboHead, 0x1405, 0x105E, 1);
    const Bytes pxe = PxeRom(1, 3, 2);
    const Bytes iscsi = KindRom(Kind::Iscsi, 0x2101);
    PutFile("BOOTIMG.FLB",
            Concat({ComboRulesRecord({{0x105E, 0x8086, 0x115E, 0x53}}), FlbPlusRecord(kComboHead, {1, 4, 5}, {}, head),
                    FlbPlusRecord(kPxe, {1, 3, 2}, {0x105E}, pxe), FlbPlusRecord(kIscsi, {2, 1, 1}, {0x105E}, iscsi)}));
    const auto run = RunWith({"-NIC=1", "-UP=combo", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const Bytes flash = Flash();
    EXPECT_EQ(Get32(flash, 0x0E), head.size());               // PXE part
    EXPECT_EQ(Get32(flash, 0x13), head.size() + pxe.size());  // iSCSI part
    EXPECT_EQ(Get16(flash, kPcir + 0x10), 1 + 2 + 2);         // head covers its parts
    EXPECT_EQ(Bytes(flash.begin() + head.size(), flash.begin() + head.size() + pxe.size()), pxe);
    const auto words = Words();
    EXPECT_EQ(words[0x33], 0x4013);
    EXPECT_EQ(words[0x30] & 0x27, 0x21);
    // The default block: two port parts, both with DHCP and port 3260.
    EXPECT_EQ(words[0x3D], 0x400);
    EXPECT_EQ(words[0x400], 0x5369);
    EXPECT_EQ(words[0x401], 1504);
    EXPECT_EQ(words[0x400 + 148], 0x3D03);
    EXPECT_EQ(words[0x400 + 148 + 10], 3260);
    EXPECT_EQ(words[0x400 + 450], 0x3D03);
    EXPECT_EQ(ChecksumSum(words), kChecksumSum);
    EXPECT_TRUE(Contains(run.output, " PXE,iSCSI,")) << run.output;
}

}  // namespace
