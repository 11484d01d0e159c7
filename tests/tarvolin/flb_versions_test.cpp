// -IMAGEVERSION, -FLBVERSIONS and -DI end to end: the version lists of a
// port's flash, of a file and of an FLB file, and the image files made for
// a device id.
#include "tests/tarvolin/flb_host.h"

namespace {

using namespace flbtest;
using oxatest::Contains;
using tarvtest::Word;

const std::vector<Word> kPort = {{0x33, 0x4013}, {0x0B, 0x115E}, {0x0C, 0x8086}, {0x0D, 0x105E}};

// A combo of head (1.4.05), PXE (1.3.02) and iSCSI, made as the update
// makes it.
Bytes ComboChain() {
    Bytes head = KindRom(Kind::ComboHead, 0x1405, 0x105E, 1);
    const Bytes pxe = PxeRom(1, 3, 2);
    const Bytes iscsi = KindRom(Kind::Iscsi, 0x2101);
    Put32(head, 0x0E, static_cast<uint32_t>(head.size()));
    Put32(head, 0x13, static_cast<uint32_t>(head.size() + pxe.size()));
    Put16(head, kPcir + 0x10, 5);
    return Concat({head, pxe, iscsi});
}

Bytes FullFlb() {
    return Concat({ComboRulesRecord({}),
                   FlbPlusRecord(kComboHead, {1, 4, 5}, {}, KindRom(Kind::ComboHead, 0x1405, 0x105E, 1)),
                   FlbPlusRecord(kIscsi, {2, 1, 1}, {0x105E}, KindRom(Kind::Iscsi, 0x2101)),
                   FlbPlusRecord(kFcoe, {1, 0, 3}, {0x105E}, KindRom(Kind::Fcoe, 0x1003)),
                   FlbPlusRecord(kPxe, {1, 3, 2}, {0x105E, 0x10D3}, PxeRom(1, 3, 2)),
                   FlbPlusRecord(kEfiX64, {2, 0, 0x15}, {0x105E}, EfiRom(0x8664, 0x2015, 0x108B))});
}

class FlbVersionsTest : public FlbTest {};

TEST_F(FlbVersionsTest, ImageVersionOfTheFlash) {
    const struct {
        const char* what;
        Bytes flash;
        std::vector<std::string> args;
        std::string printed;
    } cases[] = {
        {"combo",
         FlashWith(ComboChain()),
         {"-NIC=1", "-IV"},
         "\nFlash firmware on port 1\n     Setup     v1.4.05\n     iSCSI     v1.4.05\n     PXE       v1.3.02\n"},
        {"erased",
         Bytes(65536, 0xFF),
         {"-NIC=1", "-IMAGEVERSION"},
         "\nFlash firmware on port 1\n     No firmware found"},
        {"EFI x64 in decimal", FlashWith(EfiRom(0x8664, 0x1215)), {"-NIC=1", "-IV"}, "     UEFIx64   v1.2.15\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kPort));
        SetFlash(c.flash);
        const auto run = RunWith(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << "missing: " << c.printed << "\n" << run.output;
        TearDown();
        SetUp();
    }
}

// The port list shows the versions it reads from the flash.
TEST_F(FlbVersionsTest, PortListShowsTheFlashedVersion) {
    Make(Port({{0x33, 0x4003}, {0x30, 0x0100}}));
    SetFlash(FlashWith(PxeRom(1, 5, 9)));
    const auto run = RunWith({});
    // "PXE," and the padding to the width of the column, then the version.
    const std::string row = " 1   001B21000001   Gigabit YES PXE,\b " + std::string(34 - 4, ' ') + "1.5.09\n";
    EXPECT_TRUE(Contains(run.output, row)) << run.output;
}

// -ALL -IV waits between ports unless -QUIET; 'q' ends the listing.
TEST_F(FlbVersionsTest, ImageVersionPausesBetweenPorts) {
    const struct {
        std::vector<std::string> args;
        std::string input;
        bool secondListed;
        bool paused;
    } cases[] = {
        {{"-ALL", "-IV"}, "\n", true, true},
        {{"-ALL", "-IV"}, "q", false, true},
        {{"-ALL", "-IV", "-QUIET"}, "", true, false},
    };
    for (const auto& c : cases) {
        Make(Port(kPort, 2));
        SetFlash(FlashWith(PxeRom(1, 3, 2)));
        const auto run = RunWith(c.args, c.input);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nFlash firmware on port 1\n")) << run.output;
        EXPECT_EQ(Contains(run.output, "\nFlash firmware on port 2\n"), c.secondListed) << run.output;
        EXPECT_EQ(Contains(run.output, "\n> Press ENTER key to continue, 'q' to exit:"), c.paused) << run.output;
        TearDown();
        SetUp();
    }
}

// -IMAGEVERSION with -FILE lists what the file holds for the port.
TEST_F(FlbVersionsTest, ImageVersionOfAFile) {
    const struct {
        const char* what;
        Bytes file;
        std::string printed;
    } cases[] = {
        {"FLB+ records for the port", FullFlb(),
         "     Setup     v1.4.05\n     iSCSI     v1.4.05\n     PXE       v1.3.02\n     UEFIx64   v2.0.15\n"
         "     FCoE      v1.0.03\n"},
        {"FLB! record", FlbRecord({0x105E}, PxeRom(1, 2, 3)), "     PXE       v1.2.03\n"},
        {"saved image", FlashWith(ComboChain()), "     Setup     v1.4.05\n     iSCSI     v1.4.05\n"},
        {"nothing for the port", FlbRecord({0x10D3}, PxeRom(1, 2, 3)), "     No firmware found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kPort));
        PutFile("image.flb", c.file);
        const auto run = RunWith({"-NIC=1", "-IV", "-FILE=image.flb"});
        EXPECT_TRUE(Contains(run.output, "\nFlash firmware image for port 1 file image.flb\n" + c.printed))
            << "missing: " << c.printed << "\n"
            << run.output;
        TearDown();
        SetUp();
    }
}

TEST_F(FlbVersionsTest, FlbVersions) {
    const Bytes iscsiFirst = Concat({FlbPlusRecord(kIscsi, {2, 1, 1}, {0x105E}, KindRom(Kind::Iscsi, 0x2101)),
                                     FlbPlusRecord(kComboHead, {1, 4, 5}, {}, KindRom(Kind::ComboHead, 0x1405))});
    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> args;
        std::string printed;
        std::string notPrinted;
    } cases[] = {
        {"FLB+ file",
         FullFlb(),
         {"-FLBVERSIONS"},
         "\nImage versions in BOOTIMG.FLB\n\n"
         "    Setup Option ROM       v1.4.05\n"
         "    iSCSI Option ROM\t   v1.4.05\n"
         "    FCoE Option ROM\t   v1.0.03\n"
         "    Kavex(R) Norvane Boot Agent GE v1.3.02\n"
         "    UEFI x64 PCI-E gigabit driver v2.0.15\n",
         ""},
        {"iSCSI before the combo head",
         iscsiFirst,
         {"-FLBVERSIONS"},
         "    Setup Option ROM       v1.4.05\n",
         "iSCSI Option ROM"},
        {"FLB! file", FlbRecord({0x105E}, PxeRom(1, 2, 3)), {"-FLBVERSIONS"}, "\n\n     PXE       v1.2.03\n", ""},
        // Without a port, -IMAGEVERSION lists the FLB file.
        {"image version alone", FullFlb(), {"-IMAGEVERSION"}, "    Setup Option ROM       v1.4.05\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kPort, 2));
        PutFile("BOOTIMG.FLB", c.file);
        const auto run = RunWith(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, c.printed)) << "missing: " << c.printed << "\n" << run.output;
        if (!c.notPrinted.empty()) {
            EXPECT_FALSE(Contains(run.output, c.notPrinted)) << run.output;
        }
        TearDown();
        SetUp();
    }
    Make(Port(kPort));
    const auto run = RunWith({"-FLBVERSIONS"});
    EXPECT_EQ(run.exitCode, 15) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nERROR: Could not open specified file")) << run.output;
}

// -DI writes the image for one device id, built from BOOTIMG.FLB, into the
// working directory.
TEST_F(FlbVersionsTest, CreateImageFile) {
    const Bytes pxe = PxeRom(1, 3, 2);
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* name;
        size_t length;
    } cases[] = {
        {"pxe", {"-DI=pxe", "-DEVID=0x10D3"}, "FW10d303.NIC", pxe.size()},
        {"pxe for a LOM", {"-DI=PXE", "-DEVID=0x10D3", "-LOM"}, "FW10d303.LOM", pxe.size()},
        {"iscsi is a combo", {"-DI=iscsi", "-DEVID=0x105E"}, "FW105e50.NIC", 512 + 1024},
        {"no record for the device", {"-DI=pxe", "-DEVID=0x1234"}, "FW123403.NIC", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Port(kPort));
        PutFile("BOOTIMG.FLB", FullFlb());
        const auto run = RunWith(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const Bytes image = ReadBytes(WorkFile(c.name));
        ASSERT_EQ(image.size(), c.length) << run.output;
        if (c.length != 0) {
            EXPECT_EQ(Get16(image, 0), 0xAA55);
            EXPECT_EQ(Get16(image, kPcir + 6), std::stoul(std::string(c.name + 2, 4), nullptr, 16));
            EXPECT_EQ(Sum8(image, 0, image[2] * 512u), 0);
        }
        TearDown();
        SetUp();
    }
    // For a LOM the size byte becomes the PCI length's low byte, and a combo
    // head gets its flag byte set.
    Bytes small = PxeRom(1, 3, 2, 0x10D3, 4);
    small[2] = 1;
    const Bytes lomFlb =
        Concat({ComboRulesRecord({}), FlbPlusRecord(kComboHead, {1, 4, 5}, {}, KindRom(Kind::ComboHead, 0x1405)),
                FlbPlusRecord(kPxe, {1, 3, 2}, {0x10D3}, small)});
    const struct {
        std::vector<std::string> args;
        const char* name;
        uint8_t sizeByte;
        uint8_t flag;
    } lomCases[] = {
        {{"-DI=pxe", "-DEVID=0x10D3"}, "FW10d303.NIC", 1, 0},
        {{"-DI=pxe", "-DEVID=0x10D3", "-LOM"}, "FW10d303.LOM", 4, 0},
        {{"-DI=clp+pxe", "-DEVID=0x10D3", "-LOM"}, "FW10d343.LOM", 6, 1},
    };
    for (const auto& c : lomCases) {
        SCOPED_TRACE(c.name);
        Make(Port(kPort));
        PutFile("BOOTIMG.FLB", lomFlb);
        const auto made = RunWith(c.args);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        const Bytes image = ReadBytes(WorkFile(c.name));
        ASSERT_GT(image.size(), 0x0Cu) << made.output;
        EXPECT_EQ(image[2], c.sizeByte);
        EXPECT_EQ(image[0x0C], c.flag);
        EXPECT_EQ(Sum8(image, 0, image[2] * 512u), 0);
        TearDown();
        SetUp();
    }

    // Words left over, and no FLB file.
    Make(Port(kPort));
    auto run = RunWith({"-DI=pxe+foo", "-DEVID=0x10D3"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "ERROR: Invalid Image Type(pxe+foo)\n)")) << run.output;
    run = RunWith({"-DI=pxe", "-DEVID=0x10D3"});
    EXPECT_EQ(run.exitCode, 15) << run.output;
}

}  // namespace
