// Status registry and debug print.
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each test starts with an empty registry and leaves the one it found, so
// that what other tests of the process registered (or a full table) does
// not decide its outcome, and it does not decide theirs.
class StatusCodes : public ::testing::Test {
protected:
    void SetUp() override {
        memcpy(saved_, Global_CodeStruct, sizeof(saved_));
        memset(Global_CodeStruct, 0, sizeof(saved_));
    }
    void TearDown() override { memcpy(Global_CodeStruct, saved_, sizeof(saved_)); }
    _OXA_CODE_STRUCT saved_[OXA_CODE_TABLE_SIZE];
};

TEST_F(StatusCodes, ValueLayoutAndRegistration) {
    EXPECT_EQ(OxaMakeCode(3, 10, 0x800F, "Incorrect OS"), 0xC86A800Fu);
    EXPECT_STREQ(OxaGetStatusCodeDescription(0xC86A800Fu), "Incorrect OS");
    EXPECT_EQ(OXA_STATUS_FLASH_ID_UNKNOWN(), 0x086A200Eu);
    EXPECT_EQ(OxaMakeCode(0, 10, 0, "nothing"), 0u);
    EXPECT_STREQ(OxaGetStatusCodeDescription(0), "Success");
    EXPECT_STREQ(OxaGetStatusCodeDescription(1), "A parameter was invalid");
    // The first text stays.
    EXPECT_EQ(OxaMakeCode(3, 14, 7, "first"), 0xC86E0007u);
    OxaMakeCode(3, 14, 7, "second");
    EXPECT_STREQ(OxaGetStatusCodeDescription(0xC86E0007u), "first");
    // Well formed but never made.
    EXPECT_EQ(OxaGetStatusCodeDescription(0xC86A2001u), nullptr);
}

TEST_F(StatusCodes, FullRegistryStillReturnsValues) {
    static const char text[] = "filler";
    u32 made = 0;
    for (u32 code = 1; made < OXA_CODE_TABLE_SIZE; code++, made++) {
        OxaMakeCode(3, 11, code, text);
    }
    const OXA_STATUS extra = OxaMakeCode(3, 12, 0x1234, "one too many");
    EXPECT_EQ(extra, 0xC86C1234u);
    EXPECT_EQ(OxaGetStatusCodeDescription(extra), nullptr);
    EXPECT_STREQ(OxaGetStatusCodeDescription(0xC86B0001u), "filler");
}

TEST(DebugMask, StackPushPopAndChecks) {
    OxaEnableDebugPrint(0x1);
    EXPECT_EQ(OxaDebugPrintPushMask(0x2), 0u);
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), 0x2u);
    EXPECT_EQ(OxaDebugPrintPopMask(), 0x2u);
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), 0x1u);
    // At depth 0 a pop changes nothing.
    EXPECT_EQ(OxaDebugPrintPopMask(), 0x1u);
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), 0x1u);

    for (int i = 0; i < OXA_DEBUG_STACK_SIZE - 1; i++) {
        ASSERT_EQ(OxaDebugPrintPushMask(0x100 + i), 0u);
    }
    const u32 top = OxaGetCurrentDebugPrintMask();
    EXPECT_EQ(OxaDebugPrintPushMask(0x4), 0xC86A8010u);
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), top);

    // Enabling resets the stack to the one new mask.
    OxaEnableDebugPrint(0x18);
    EXPECT_EQ(OxaDebugPrintPopMask(), 0x18u);
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), 0x18u);

    u32 depth = 77;
    EXPECT_EQ(OxaDebugPrintCheckAndPushMask(0x1000, 0x4, &depth, 1), 0u);
    EXPECT_EQ(depth, 77u) << "required bits absent: nothing pushed, depth untouched";
    EXPECT_EQ(OxaDebugPrintCheckAndPushMask(0x18, 0x4, nullptr, 1), 1u);
    EXPECT_EQ(OxaDebugPrintCheckAndPushMask(0x18, 0x4, &depth, 1), 0u);
    EXPECT_EQ(depth, 1u);
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), 0x1Cu);
    EXPECT_EQ(OxaDebugPrintCheckAndPopMask(0x18, 2), 0u) << "depth not reached";
    EXPECT_EQ(OxaDebugPrintCheckAndPopMask(0x4, 1), 0x1Cu);
    EXPECT_EQ(OxaGetCurrentDebugPrintMask(), 0x18u);

    u32 targets = 0;
    EXPECT_EQ(OxaDebugPrintSupport(&targets), 0u);
    EXPECT_EQ(targets, 0x0Bu);
    EXPECT_STREQ(Global_DebugMaskNames[9], "Initialization Flow");
    EXPECT_STREQ(Global_DebugMaskNames[31], "Reserved For User");
}

class DebugLog : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeHost(simhost::HostSpec());
    }
    std::string DriverLog() { return oxatest::ReadFile(host_ + "/var/log/vkrlinux.log"); }
};

TEST_F(DebugLog, LinesGoToDriverLogUnlessFileOpen) {
    OxaEnableDebugPrint(0x40);
    OxaMaskedDebugPrint(0x40, "abc\n");
    OxaMaskedDebugPrint(0x40, "abc");
    OxaMaskedDebugPrint(0x40, "%s", "");
    OxaMaskedDebugPrint(0x80, "not enabled\n");
    OxaDebugPrint("application line not enabled\n");
    EXPECT_EQ(DriverLog(), "abc\nabc\n\n");

    const std::string file = host_ + "/debug.log";
    EXPECT_EQ(OxaDebugPrintOpenFile(file.c_str()), 0u);
    EXPECT_TRUE(OxaIsDebugFileOpen());
    EXPECT_EQ(OxaDebugPrintOpenFile(file.c_str()), 0xC86A2014u) << "already open";
    OxaMaskedDebugPrint(0x40, "to the file %d\n", 7);
    OxaDebugPrintCloseFile();
    EXPECT_FALSE(OxaIsDebugFileOpen());
    EXPECT_EQ(oxatest::ReadFile(file),
              "-------------Opening debuglog file-------------\nto the file 7\n"
              "-------------Closing debuglog file-------------\n");
    EXPECT_EQ(DriverLog(), "abc\nabc\n\n");
    EXPECT_EQ(OxaDebugPrintOpenFile(nullptr), 0xC86A2014u);
    EXPECT_EQ(OxaDebugPrintOpenFile((host_ + "/no/such/dir/log").c_str()), 0xC86A2014u);
}

TEST_F(DebugLog, LongLinesAreCutAndKernelDebugIsAnnounced) {
    OxaEnableDebugPrint(0x20000);
    OxaMaskedDebugPrint(0x20000, "%s", std::string(600, 'x').c_str());
    EXPECT_EQ(DriverLog(), "--- Enabled Debug Print ---\n" + std::string(499, 'x') + "\n");
}

}  // namespace
