// Key traps and keystroke scripts: the wrapped readers with typed keys,
// recorded files and replays on a simulated host's clock.
#include "tests/support/screen.h"
#include "textui/src/rux.h"

#include "access/src/linux/library/oxaplatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using oxatest::ReadFile;
using oxatest::RunScreen;
using oxatest::ScreenRun;
using oxatest::TempDir;
using oxatest::WriteFile;
namespace keys = oxatest::keys;

std::string KeyText(OXA_STATUS status, const _RUX_KEY& key) {
    char text[32];
    if (status != 0) {
        snprintf(text, sizeof(text), "!%08X ", status);
    } else {
        snprintf(text, sizeof(text), "%X/%u ", key.Code, key.AsciiFlag);
    }
    return text;
}

std::string Traps;
void NoteTrap(u32 context) {
    Traps += "T" + std::to_string(context) + " ";
}

TEST(RuxTraps, TableOrderAndLimit) {
    EXPECT_EQ(RuxRegisterKeyTrapFunction(RUX_KEY_F2, NoteTrap, 1), 0u);
    EXPECT_EQ(RuxRegisterKeyTrapFunction(RUX_KEY_F3, NoteTrap, 2), 0u);
    EXPECT_EQ(RuxRegisterKeyTrapFunction(RUX_KEY_F3, NoteTrap, 3), 0u);
    EXPECT_EQ(Global_KeyTrapTable[1].Context, 3u);
    EXPECT_EQ(Global_KeyTrapTable[2].Key, 0);
    // A free entry before the key's own takes the new binding.
    EXPECT_EQ(RuxUnregisterKeyTrapFunction(RUX_KEY_F2), 0u);
    EXPECT_EQ(RuxRegisterKeyTrapFunction(RUX_KEY_F3, NoteTrap, 4), 0u);
    EXPECT_EQ(Global_KeyTrapTable[0].Key, RUX_KEY_F3);
    EXPECT_EQ(Global_KeyTrapTable[0].Context, 4u);
    EXPECT_EQ(RuxUnregisterKeyTrapFunction(RUX_KEY_F9), 0xC86C0006u);
    for (u8 key = 1; key <= 23; key++) {
        ASSERT_EQ(RuxRegisterKeyTrapFunction(static_cast<u8>(0x60 + key), nullptr, 0), 0u) << int(key);
    }
    EXPECT_EQ(RuxRegisterKeyTrapFunction(0x7F, nullptr, 0), 0xC86C0006u);
    EXPECT_EQ(RuxRegisterKeyTrapFunction(RUX_KEY_F3, nullptr, 5), 0u);
    // The screen cases fork from this process: they must find the table free.
    memset(Global_KeyTrapTable, 0, sizeof(Global_KeyTrapTable));
}

TEST(RuxTraps, WaitConsumesTrappedKeyPollReturnsIt) {
    ScreenRun run;
    run.keys = {keys::F2, "x", keys::F4, keys::F2};
    run.body = [] {
        RuxInitializeLibrary(0);
        RuxRegisterKeyTrapFunction(RUX_KEY_F2, NoteTrap, 7);
        RuxRegisterKeyTrapFunction(RUX_KEY_F4, nullptr, 0);
        _RUX_KEY key = {};
        std::string report;
        OXA_STATUS status = RuxWaitForKeyPress(&key);
        report += Traps + KeyText(status, key);
        Traps.clear();
        do {
            status = RuxGetPendingKeyStroke(&key);
        } while (status == 0x486C0003u);
        // F4's entry has no function: a wait would drop it; a poll returns it.
        report += KeyText(status, key);
        do {
            status = RuxGetPendingKeyStroke(&key);
        } while (status == 0x486C0003u);
        report += Traps + KeyText(status, key);
        RuxExitLibrary(0);
        return report;
    };
    EXPECT_EQ(RunScreen(run).report, "T7 78/1 3E/0 T7 3C/0 ");
}

TEST(RuxScripts, RecordStopsOnF1) {
    TempDir dir;
    const std::string script = dir.Path() + "/keys.txt";
    ScreenRun run;
    run.keys = {"a", keys::Up, keys::Enter, keys::F1};
    run.body = [&] {
        RuxInitializeLibrary(0);
        std::string report = std::to_string(RuxRecordKeyStrokeScript(script.c_str())) + " ";
        _RUX_KEY key = {};
        for (int i = 0; i < 4; i++) {
            const OXA_STATUS status = RuxWaitForKeyPress(&key);
            report += KeyText(status, key);
        }
        report += std::to_string(Global_WritingKeystrokeFile);
        RuxExitLibrary(0);
        return report;
    };
    EXPECT_EQ(RunScreen(run).report, "0 61/1 48/0 D/1 3B/0 0");
    EXPECT_EQ(ReadFile(script), "353\n72\n269\n");
}

// Scripts recorded outside a screen: the files are made through the
// platform, so the process is attached to a host of its own.
class RuxScriptFiles : public oxatest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeHost(oxatest::HostBuilder().Setup());
    }
};

TEST_F(RuxScriptFiles, FileFormatOfEveryCode) {
    TempDir dir;
    const std::string script = dir.Path() + "/keys.txt";
    ASSERT_EQ(RuxRecordKeyStrokeScript(script.c_str()), 0u);
    _RuxAddKeystrokeToFile(RUX_KEY_F11);
    _RuxAddKeystrokeToFile(0x185);
    _RuxAddKeystrokeToFile(RUX_KEY_ESC);
    _RuxStopKeystrokeRecordingAndReading();
    EXPECT_EQ(ReadFile(script), "133\n389\n27\n");
    EXPECT_EQ(_RuxAddKeystrokeToFile(59), 1u);
    EXPECT_EQ(RuxRecordKeyStrokeScript(nullptr), 1u);
    EXPECT_EQ(RuxPlayBackKeyStrokeScript((dir.Path() + "/none").c_str()), 1u);
    EXPECT_EQ(Global_ReadingKeystrokeFile, 0);
}

TEST_F(RuxScriptFiles, RecordRefusesASymbolicLink) {
    TempDir dir;
    const std::string target = dir.Path() + "/precious";
    const std::string link = dir.Path() + "/keys.txt";
    WriteFile(target, "keep me\n");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(RuxRecordKeyStrokeScript(link.c_str()), 1u);
    EXPECT_EQ(Global_WritingKeystrokeFile, 0);
    EXPECT_EQ(ReadFile(target), "keep me\n");
}

TEST(RuxScripts, ReplayOnVirtualClock) {
    TempDir dir;
    const std::string script = dir.Path() + "/keys.txt";
    WriteFile(script, "353\n72\n");
    ScreenRun run;
    run.body = [&] {
        RuxInitializeLibrary(0);
        std::string report = std::to_string(RuxPlayBackKeyStrokeScript(script.c_str())) + " ";
        u64 start = 0;
        OxaPlatMonotonicNs(&start);
        _RUX_KEY key = {};
        for (int i = 0; i < 3; i++) {
            const OXA_STATUS status = RuxWaitForKeyPress(&key);
            report += KeyText(status, key);
        }
        u64 end = 0;
        OxaPlatMonotonicNs(&end);
        const u64 spent = (end - start) / 1000000;
        report += std::to_string(Global_ReadingKeystrokeFile) + " " + std::to_string(spent) + "ms";
        RuxExitLibrary(0);
        return report;
    };
    const auto result = RunScreen(run);
    EXPECT_EQ(result.report, "0 61/1 48/0 !486C0003 0 400ms");
}

TEST(RuxScripts, ZeroLineAndLastNumberWithoutLineEnd) {
    TempDir dir;
    const std::string script = dir.Path() + "/keys.txt";
    WriteFile(script, "0\n353 72");
    ScreenRun run;
    run.body = [&] {
        RuxInitializeLibrary(0);
        RuxPlayBackKeyStrokeScript(script.c_str());
        std::string report;
        _RUX_KEY key = {0x11, 0};
        OXA_STATUS status = RuxWaitForKeyPress(&key);
        report +=
            KeyText(status, key) + std::to_string(key.Code) + " " + std::to_string(Global_ReadingKeystrokeFile) + " ";
        status = RuxWaitForKeyPress(&key);
        report += KeyText(status, key);
        status = RuxWaitForKeyPress(&key);
        report += KeyText(status, key) + std::to_string(Global_ReadingKeystrokeFile);
        RuxExitLibrary(0);
        return report;
    };
    EXPECT_EQ(RunScreen(run).report, "!486C0003 17 1 61/1 48/0 0");
}

TEST(RuxScripts, GarbageEndsTheReplay) {
    // A word that is no number would stop every later read at the same
    // place: the replay ends there instead of answering "no keystroke"
    // for ever.
    TempDir dir;
    const std::string script = dir.Path() + "/keys.txt";
    WriteFile(script, "353\nxyz\n72\n");
    ScreenRun run;
    run.terminal = false;
    run.body = [&] {
        std::string report = std::to_string(RuxPlayBackKeyStrokeScript(script.c_str())) + " ";
        _RUX_KEY key = {};
        OXA_STATUS status = _RuxGetKeystrokeFromFile(&key);
        report += KeyText(status, key);
        status = _RuxGetKeystrokeFromFile(&key);
        report += KeyText(status, key);
        return report + std::to_string(Global_ReadingKeystrokeFile);
    };
    EXPECT_EQ(RunScreen(run).report, "0 61/1 !486C0003 0");
}

TEST_F(RuxScriptFiles, NewScriptStopsTheOpenOne) {
    TempDir dir;
    const std::string first = dir.Path() + "/one.txt";
    const std::string second = dir.Path() + "/two.txt";
    WriteFile(second, "353\n");
    ASSERT_EQ(RuxRecordKeyStrokeScript(first.c_str()), 0u);
    _RuxAddKeystrokeToFile(72);
    ASSERT_EQ(RuxPlayBackKeyStrokeScript(second.c_str()), 0u);
    EXPECT_EQ(Global_WritingKeystrokeFile, 0);
    EXPECT_EQ(Global_ReadingKeystrokeFile, 1);
    EXPECT_EQ(ReadFile(first), "72\n");
    _RuxStopKeystrokeRecordingAndReading();
}

}  // namespace
