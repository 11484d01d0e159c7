// Runs of Tarvolin for the flash options: in a working directory of the
// test's own (where the FLB file, saved images and made image files live)
// with the operator's answers on standard input, and the flash bytes of
// the host as the part holds them.
#pragma once

#include "simhost/flbbuilder.h"
#include "tests/tarvolin/zqj_host.h"

namespace flbtest {

using oxatest::ReadBytes;
using oxatest::WriteBytes;

// A zqj port setup with these EEPROM words.
inline tarvtest::ZqjSetup Port(const std::vector<tarvtest::Word>& words, uint32_t functions = 1, uint8_t bus = 1) {
    tarvtest::ZqjSetup setup;
    setup.words = words;
    setup.functions = functions;
    setup.bus = bus;
    return setup;
}

// A zqj host and a working directory beside it.
class FlbTest : public tarvtest::ZqjTest {
protected:
    void SetUp() override {
        ZqjTest::SetUp();
        work_ = oxatest::MakeTempDir("flbwork");
    }
    void TearDown() override {
        oxatest::RemoveTree(work_);
        ZqjTest::TearDown();
    }
    oxatest::RunResult RunWith(const std::vector<std::string>& args, const std::string& input = "") {
        oxatest::ProgramRun run;
        run.program = oxatest::TarvolinName();
        run.args = args;
        run.host = host_;
        run.input = input;
        run.workDir = work_;
        return oxatest::Run(run);
    }
    std::string WorkFile(const std::string& name) const { return work_ + "/" + name; }
    void PutFile(const std::string& name, const Bytes& bytes) const { WriteBytes(WorkFile(name), bytes); }
    Bytes Flash(const std::string& name = "flash.bin") const { return ReadBytes(HostFile(name)); }
    void SetFlash(const Bytes& bytes, const std::string& name = "flash.bin") const {
        WriteBytes(HostFile(name), bytes);
    }
    std::string work_;
};

// The flash as the update leaves it: the image, then erased bytes.
inline Bytes FlashWith(const Bytes& image, size_t flashSize = 65536) {
    Bytes flash(flashSize, 0xFF);
    std::copy(image.begin(), image.end(), flash.begin());
    return flash;
}

}  // namespace flbtest
