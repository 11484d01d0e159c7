// Writes that fail are never followed by a success line: the success lines
// come once the words are written, and a failure names itself.
#include "tests/tarvolin/boot_settings_host.h"
#include "tests/tarvolin/flb_host.h"

namespace {

using boottest::BootHostTest;
using boottest::Words;
using oxatest::Contains;

// Both ports boot iSCSI from an empty block.
Words IscsiBlock() {
    const u32 block = 0x100;
    Words words = {{0x33, 0x4010}, {0x30, 0x0001}, {0x34, 0x0001}, {0x3D, block}};
    for (u32 i = 0; i < 1504 / 2u; i++) {
        words[block + i] = 0;
    }
    words[block] = 0x5369;
    words[block + 1] = 1504;
    return words;
}

class WriteFailureLinesTest : public BootHostTest {};

TEST_F(WriteFailureLinesTest, IscsiSettingsAndRestoreOnAPortThatRefusesWrites) {
    MakeBootHost(IscsiBlock());
    const std::string file = HostFile("snap.bin");
    ASSERT_EQ(Run({"-NIC=1", "-SC", "-FILE=" + file}).exitCode, 0);
    const std::string snapshot = oxatest::ReadFile(file);
    const struct {
        std::vector<std::string> args;
        const char* success;
    } cases[] = {
        {{"-NIC=1", "-INITIATORNAME=iqn.other"}, "Successfully updated"},
        {{"-NIC=1", "-RESTORECONFIG", "-FILE=" + file}, "...done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        MakeBootHost(IscsiBlock(), 2, {}, {0});
        flbtest::WriteBytes(file, flbtest::Bytes(snapshot.begin(), snapshot.end()));
        const oxatest::RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, 6) << run.output;
        EXPECT_FALSE(Contains(run.output, c.success)) << run.output;
        EXPECT_TRUE(Contains(run.output, "on port 1\n")) << run.output;
        EXPECT_EQ(Changed(), Words{}) << run.output;
    }
}

// A script whose second line is refused writes nothing, and says nothing
// of the first line's setting.
TEST_F(WriteFailureLinesTest, NoSuccessLineForAScriptThatWritesNothing) {
    MakeBootHost(IscsiBlock());
    const std::string script = HostFile("script.txt");
    flbtest::WriteBytes(script, flbtest::Bytes({}));
    {
        const std::string text = "initiatorname=iqn.script\ntargetport=80\n";
        flbtest::WriteBytes(script, flbtest::Bytes(text.begin(), text.end()));
    }
    const oxatest::RunResult run = Run({"-NIC=1", "-I=" + script});
    EXPECT_EQ(run.exitCode, 13) << run.output;
    EXPECT_FALSE(Contains(run.output, "Successfully updated")) << run.output;
    EXPECT_EQ(Changed(), Words{});
}

}  // namespace

namespace {

using flbtest::FlbTest;

class UpdateFailureLinesTest : public FlbTest {};

// The flash takes the image, the port's EEPROM words do not: the failure
// is named.
TEST_F(UpdateFailureLinesTest, AnUpdateWhoseWordsFailSaysSo) {
    tarvtest::ZqjSetup setup =
        flbtest::Port({{0x33, 0x4000}, {0x30, 0x0100}, {0x0B, 0x115E}, {0x0C, 0x8086}, {0x0D, 0x105E}});
    setup.eepromWritesFail = true;
    Make(setup);
    PutFile("BOOTIMG.FLB",
            flbtest::Concat({flbtest::ComboRulesRecord({}),
                             flbtest::FlbPlusRecord(flbtest::kPxe, {1, 3, 2}, {0x105E}, flbtest::PxeRom(1, 3, 2))}));
    const auto run = RunWith({"-NIC=1", "-UPDATE=PXE", "-QUIET"});
    EXPECT_EQ(run.exitCode, 6) << run.output;
    EXPECT_TRUE(Contains(run.output, "on port 1\n")) << run.output;
}

}  // namespace
