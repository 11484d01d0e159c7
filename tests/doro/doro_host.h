// A simulated host with one first-generation 10-gigabit port at
// 0000:03:00.0 (the "doro" preset, edited per test), opened through the
// core; the checks read the EEPROM and flash image files, the model's
// registers and the host's trace.
#pragma once

#include "access/src/oxamodules.h"
#include "adapters/module2/doro_i.h"

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "simhost/simhost.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dorotest {

// Builds the simulated machine for the doro tests and gives them short ways into it. Start creates
// the host and connects the core, then Open fills adapter_, which Reg, SetReg, Doro and Hw depend
// on until Release clears it. Words, FlashBytes and ModelLines look at the model's side without
// using the adapter, so they can confirm what a call really did. DoroProgramTest runs the boot
// utility against the same host_.
constexpr u32 kBootUtilityFlags = OXA_INIT_BOOT_UTILITY;
constexpr u32 kInventoryFlags = OXA_INIT_DIAGNOSTICS;
constexpr const char* kSlot = "0000:03:00.0";

// The preset's 64 words (station address 00-11-22-33-44-77, the signature,
// the identifiers, 256 KB of flash, the PXE words), edited, with the
// checksum in word 63.
inline std::vector<u16> Image(const std::map<u32, u16>& set = {}, bool checksum = true) {
    std::vector<u16> image(64, 0);
    image[0] = 0x1100;
    image[1] = 0x3322;
    image[2] = 0x7744;
    image[10] = 0x4000;
    image[11] = 0xA01F;
    image[12] = 0x8086;
    image[13] = 0x1A48;
    image[14] = 0x8086;
    image[15] = 0x0400;
    image[0x30] = 0x0100;
    image[0x34] = 0x0100;
    // Edits go in before the checksum is sealed, so an edited image is still valid unless checksum
    // is false, which shifts word 63 by one. Keys must be below 64, the size of the vector.
    for (const auto& w : set) {
        image[w.first] = w.second;
    }
    oxatest::SealChecksum(image, 63);
    image[63] = static_cast<u16>(image[63] + (checksum ? 0 : 1));
    return image;
}

class DoroHostTest : public oxatest::CoreHostTest {
protected:
    void Start(const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        oxatest::HostBuilder builder("doro");
        builder.Machine(oxatest::TreeMachine()).Driver();
        if (edit) {
            builder.EditDevice(0, edit);
        }
        // Old image files are removed before the host is made, so that a test calling Start in a
        // loop does not see words or flash bytes written by the case before. A missing file does
        // no harm, as the result is ignored.
        std::remove(HostFile("eeprom-03-00.bin").c_str());
        std::remove(HostFile("flash-03-00.bin").c_str());
        MakeHost(builder.Setup());
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        // Comes last, so that trace lines from connecting the core do not reach the counts a test
        // makes.
        simhost::ClearTrace(host_);
    }
    OXA_STATUS Open(u32 flags) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, NULL, &adapter_, flags);
    }
    void Release() {
        ASSERT_EQ(OxaReleaseAdapter(adapter_), 0u);
        adapter_ = NULL;
    }
    std::vector<u16> Words() { return oxatest::ReadWords(HostFile("eeprom-03-00.bin")); }
    std::vector<u8> FlashBytes() { return oxatest::ReadBytes(HostFile("flash-03-00.bin")); }
    // The sum wraps at 16 bits; for a valid image, word 63 included, it equals OXA_NVM_SUM.
    static u16 Sum(const std::vector<u16>& words) {
        u16 sum = 0;
        for (u16 w : words) {
            sum = static_cast<u16>(sum + w);
        }
        return sum;
    }
    std::vector<std::string> ModelLines(const std::string& text) {
        std::vector<std::string> lines;
        for (const std::string& line : Trace("model ")) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed read
    // marks the test as failed but lets it go on.
    u32 Reg(u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(adapter_, offset, &value), 0u);
        return value;
    }
    void SetReg(u32 offset, u32 value) { EXPECT_EQ(OxaWriteMacRegister32(adapter_, offset, value), 0u); }
    // Goes by the port's location instead of adapter_, so it needs no open adapter.
    u32 ConfigDword(u32 dword) {
        u32 value = 0;
        EXPECT_EQ(OxaReadPciConfig32(OxaMakeLocationWord(0, 3, 0, 0), 0, 0, 0, dword, &value), 0u);
        return value;
    }
    OXA_DORO_ADAPTER_INTERFACE* Doro() { return OXA_DORO_INTERFACE(adapter_); }
    // Points into the open adapter's data, so it must be fetched again after each Open.
    tova_hw* Hw() { return &Doro()->Hw; }

    OXA_ADAPTER_HANDLE adapter_ = NULL;
};

// The boot utility on the host's port.
class DoroProgramTest : public DoroHostTest {
protected:
    oxatest::RunResult Tarvolin(const std::vector<std::string>& args, const std::string& input = "") {
        oxatest::ProgramRun run;
        run.program = oxatest::TarvolinName();
        run.args = args;
        // The program gets the host that Start made, so Start has to run first.
        run.host = host_;
        run.input = input;
        run.workDir = work_.Path();
        return oxatest::Run(run);
    }
    std::string WorkFile(const std::string& name) const { return work_.Path() + "/" + name; }
    oxatest::TempDir work_{"dorowork"};
};

}  // namespace dorotest
