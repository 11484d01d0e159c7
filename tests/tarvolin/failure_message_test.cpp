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
        int exitCode;
    } cases[] = {
        {{"-BLINK"}, 2, {}, 1},
        {{"-WOLE"}, 2, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : std::string()));
        Make(Zqj(c.words, c.functions));
        const auto run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nERROR: ")) << run.output;
        TearDown();
        SetUp();
    }
}

}  // namespace
