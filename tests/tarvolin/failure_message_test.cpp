// Runs that fail always say why: files that cannot be read are named, and
// where nothing else has explained a failing exit code, its own text (the
// line -EXITCODES shows for it) is printed as an error.
#include "tests/tarvolin/zqj_host.h"

namespace {

using oxatest::Contains;
using tarvtest::Word;
using tarvtest::Zqj;
using tarvtest::ZqjTest;

class FailureMessageTest : public ZqjTest {};

TEST_F(FailureMessageTest, FilesThatCannotBeReadAreRefusedByName) {
    const struct {
        std::vector<std::string> args;
        std::string file;
    } cases[] = {
        {{"-NIC=1", "-I="}, "dir"},
        {{"-NIC=1", "-I="}, "/dev/zero"},
        {{"-NIC=1", "-IV", "-FILE="}, "dir"},
    };
    for (const auto& c : cases) {
        const std::string file = c.file == "dir" ? host_ : c.file;
        std::vector<std::string> args = c.args;
        args.back() += file;
        SCOPED_TRACE(args.back());
        Make(Zqj({{0x33, 0x4010}, {0x30, 0x0001}, {0x3D, 0x100}, {0x100, 0x5369}, {0x101, 1504}}));
        const auto before = Words();
        const auto run = Run(args);
        EXPECT_EQ(run.exitCode, 15) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nERROR: Could not open specified file " + file)) << run.output;
        EXPECT_EQ(Words(), before);
        TearDown();
        SetUp();
    }
}

TEST_F(FailureMessageTest, AFailingRunWithoutAMessageGetsTheExitCodesText) {
    const struct {
        std::vector<std::string> args;
        uint32_t functions;
        std::vector<Word> words;
        int failConfigDword;
        int exitCode;
        const char* line;  // "": any error line
    } cases[] = {
        {{"-BLINK"}, 2, {}, -1, 1, ""},
        {{"-WOLE"}, 2, {}, -1, 1, ""},
        // iSCSI firmware but no block behind word 0x3D.
        {{"-NIC=1", "-INITIATORNAME=iqn.2026-12.lab:host1"},
         1,
         {{0x33, 0x4010}, {0x30, 0x0001}, {0x3D, 0xFFFF}},
         -1,
         13,
         "\nERROR: Programming iSCSI boot configurations failed."},
        // FCoE firmware but no block behind word 0x17.
        {{"-NIC=1", "-TARGET=1", "-FCOELUN=3"},
         1,
         {{0x33, 0x4020}, {0x17, 0xFFFF}},
         -1,
         1,
         "\nERROR: Bad command line parameter."},
        // The port's configuration space cannot be read when it is opened.
        {{"-NIC=1", "-WOLE"}, 1, {}, 1, 2, "\nERROR: No supported network port detected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : std::string()));
        simhost::HostSpec setup = tarvtest::ZqjHost(Zqj(c.words, c.functions));
        for (simhost::DeviceSpec& d : setup.devices) {
            d.failConfigDword = c.failConfigDword;
        }
        MakeHost(setup);
        const auto before = Words();
        const auto run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nERROR: ")) << run.output;
        EXPECT_TRUE(Contains(run.output, c.line)) << run.output;
        EXPECT_EQ(Words(), before);
        TearDown();
        SetUp();
    }
}

}  // namespace
