// -SAVEIMAGE and -RESTOREIMAGE end to end: the saved file against the
// flash bytes, the flash after a restore, and the refusals that leave the
// flash alone.
#include "tests/tarvolin/flb_host.h"

#include <sys/stat.h>

namespace {

using namespace flbtest;
using oxatest::Contains;
using tarvtest::Word;

const std::vector<Word> kFlashedPort = {{0x33, 0x4003}, {0x30, 0x0120}, {0x0B, 0x115E}, {0x0C, 0x8086}, {0x0D, 0x105E}};

class FlbSaveRestoreTest : public FlbTest {};

// The flash saved, changed, restored: the same bytes as before, each one.
TEST_F(FlbSaveRestoreTest, RoundTrip) {
    Make(Port(kFlashedPort));
    Bytes original = FlashWith(PxeRom(1, 3, 2));
    original[0x8000] = 0x12;  // bytes after the image are kept too
    SetFlash(original);
    auto run = RunWith({"-NIC=1", "-SAVEIMAGE", "-FILE=saved.img"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nSaving flash firmware image on port 1 to file saved.img...saved"))
        << run.output;
    EXPECT_EQ(ReadBytes(WorkFile("saved.img")), original);

    SetFlash(FlashWith(PxeRom(1, 4, 7)));
    run = RunWith({"-NIC=1", "-RI", "-FILE=saved.img", "-QUIET"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nFlash update successful")) << run.output;
    EXPECT_EQ(Flash(), original);
    EXPECT_EQ(Words()[0x33], 0x4003);
}

// -QUIET does not answer the question about an existing file: O
// overwrites, S (or no answer) keeps it and ends with 15.
TEST_F(FlbSaveRestoreTest, ExistingFileIsAskedAbout) {
    const struct {
        const char* what;
        std::string input;
        int exitCode;
        bool overwritten;
    } cases[] = {
        {"overwrite", "o\n", 0, true},
        {"stop", "S\n", 15, false},
        {"no answer", "", 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kFlashedPort));
        SetFlash(FlashWith(PxeRom(1, 3, 2)));
        PutFile("saved.img", {1, 2, 3});
        const auto run = RunWith({"-NIC=1", "-SI", "-FILE=saved.img", "-QUIET"}, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(
            Contains(run.output, "\nFilename saved.img already exists.\n(O)verwrite/proceed or (S)top execution?: "))
            << run.output;
        EXPECT_EQ(ReadBytes(WorkFile("saved.img")), c.overwritten ? Flash() : Bytes({1, 2, 3}));
        if (!c.overwritten) {
            EXPECT_TRUE(Contains(run.output, "\nOperation terminated")) << run.output;
        }
        TearDown();
        SetUp();
    }
}

// A symbolic link in the file's place is not followed: its target stays
// as it was.
TEST_F(FlbSaveRestoreTest, SaveDoesNotFollowALink) {
    Make(Port(kFlashedPort));
    PutFile("target", {7, 7, 7});
    ASSERT_EQ(symlink(WorkFile("target").c_str(), WorkFile("saved.img").c_str()), 0);
    const auto run = RunWith({"-NIC=1", "-SI", "-FILE=saved.img"}, "O\n");
    EXPECT_EQ(run.exitCode, 15) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nERROR: Could not open specified file")) << run.output;
    EXPECT_EQ(ReadBytes(WorkFile("target")), Bytes({7, 7, 7}));
}

// Restores that write nothing.
TEST_F(FlbSaveRestoreTest, RefusedRestores) {
    Bytes otherDevice = FlashWith(PxeRom(1, 3, 2, 0x10D3));
    Bytes garbage(4096, 0x33);
    // A chain whose image claims no length would otherwise be read for ever.
    Bytes zeroLength = PxeRom(1, 3, 2);
    Put16(zeroLength, kPcir + 0x10, 0);
    // Cut short: the ROM declares two 512-byte blocks and its checksum
    // covers both.
    Bytes pastTheEnd = PxeRom(1, 3, 2);
    pastTheEnd.resize(1000);
    // Each test an image must pass on its own: the ROM signature, the
    // "PCIR" of its data structure.
    Bytes badSignature = FlashWith(PxeRom(1, 3, 2));
    badSignature[1] = 0xAB;
    Bytes badPcir = FlashWith(PxeRom(1, 3, 2));
    badPcir[kPcir + 3] = 'X';
    // A saved image is written as it is, so it must boot as it is: its ROM
    // sum, its initialization size, its last-image flag and its length.
    Bytes badChecksum = FlashWith(PxeRom(1, 3, 2));
    badChecksum[7] ^= 0x5A;
    Bytes initSize255 = FlashWith(PxeRom(1, 3, 2));
    initSize255[2] = 255;
    FixRomChecksums(initSize255);
    Bytes notLast = FlashWith(PxeRom(1, 3, 2));
    notLast[kPcir + 0x15] = 0;
    Bytes length0xFFFF = FlashWith(PxeRom(1, 3, 2));
    Put16(length0xFFFF, kPcir + 0x10, 0xFFFF);
    const struct {
        const char* what;
        const Bytes* file;  // nullptr: none
        int exitCode;
        std::string printed;
        const char* ports = "-NIC=1";
    } cases[] = {
        {"no file", nullptr, 15, "\nERROR: Could not open specified file"},
        // The port named is not one the image is for: the run fails; over
        // every port such a port is passed over.
        {"saved from another device", &otherDevice, 3, "\nInvalid image for the NIC 1\n"},
        {"saved from another device, every port", &otherDevice, 0, "\nInvalid image for the NIC 1\n", "-ALL"},
        {"no image in it", &garbage, 7, "\nInvalid image file image.bin\n"},
        {"no ROM signature", &badSignature, 7, "\nInvalid image file image.bin\n"},
        {"no PCI data structure", &badPcir, 7, "\nInvalid image file image.bin\n"},
        {"an image that claims no length", &zeroLength, 7, "\nInvalid image file image.bin\n"},
        {"an image cut short", &pastTheEnd, 7, "\nInvalid image file image.bin\n"},
        {"ROM checksum byte flipped", &badChecksum, 7, "\nInvalid image file image.bin\n"},
        {"initialization size 255", &initSize255, 7, "\nInvalid image file image.bin\n"},
        {"last-image flag cleared", &notLast, 7, "\nInvalid image file image.bin\n"},
        {"PCI length 0xFFFF", &length0xFFFF, 7, "\nInvalid image file image.bin\n"},
        {"larger than the flash", nullptr, 12, "Flash update was unsuccessful"},
    };
    const Bytes tooBig = PxeRom(1, 3, 2, 0x105E, 130);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kFlashedPort));
        const Bytes* file = c.exitCode == 12 ? &tooBig : c.file;
        if (file != nullptr) {
            PutFile("image.bin", *file);
        }
        const Bytes flash = Flash();
        const auto words = Words();
        const auto run = RunWith({c.ports, "-RESTOREIMAGE", "-FILE=image.bin", "-QUIET"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << run.output;
        EXPECT_EQ(Flash(), flash);
        EXPECT_EQ(Words(), words);
        TearDown();
        SetUp();
    }
}

}  // namespace
