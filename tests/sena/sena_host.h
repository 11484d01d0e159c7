// A simulated host with one 10/100 port at 0000:02:00.0 (the "sena"
// preset, edited per test), opened through the core; the checks read the
// EEPROM and flash image files and the host's trace.
#pragma once

#include "access/src/oxamodules.h"
#include "adapters/module1/sena_i.h"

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
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace senatest {

constexpr u32 kBootUtilityFlags = OXA_INIT_BOOT_UTILITY;
constexpr u32 kInventoryFlags = OXA_INIT_DIAGNOSTICS;
constexpr const char* kSlot = "0000:02:00.0";

// Words as the preset lays them (station address 00-11-22-33-44-66 and the
// boot words), with the checksum in the last word.
inline std::vector<u16> Image(u32 words, const std::map<u32, u16>& set = {}) {
    std::vector<u16> image(words, 0);
    image[0] = 0x1100;
    image[1] = 0x3322;
    image[2] = 0x6644;
    if (words > 0x34) {
        image[0x30] = 0x0100;
        image[0x34] = 0x0100;
        image[0x33] = 0x4000;
    }
    for (const auto& w : set) {
        image[w.first] = w.second;
    }
    oxatest::SealChecksum(image, words - 1);
    return image;
}

inline simhost::ByteRun Run(const std::vector<u16>& words) {
    return oxatest::WordRun(words);
}

class SenaHostTest : public oxatest::CoreHostTest {
protected:
    // The preset's port, on this tree's machine, edited.
    void Start(const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        oxatest::HostBuilder builder("sena");
        builder.Machine(oxatest::TreeMachine()).Driver();
        if (edit) {
            builder.EditDevice(0, edit);
        }
        // Chip images are made only when missing: each host starts with its own.
        std::remove(HostFile("eeprom-02-00.bin").c_str());
        std::remove(HostFile("flash-02-00.bin").c_str());
        MakeHost(builder.Setup());
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        simhost::ClearTrace(host_);
    }
    OXA_STATUS Open(u32 flags) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 2, 0, 0), 0, 0, 0, NULL, &adapter_, flags);
    }
    void Release() {
        ASSERT_EQ(OxaReleaseAdapter(adapter_), 0u);
        adapter_ = NULL;
    }
    std::vector<u16> Words() {
        std::ifstream in(HostFile("eeprom-02-00.bin"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<u16> words(bytes.size() / 2);
        for (size_t i = 0; i < words.size(); i++) {
            words[i] = static_cast<u16>(static_cast<u8>(bytes[2 * i]) | static_cast<u8>(bytes[2 * i + 1]) << 8);
        }
        return words;
    }
    std::vector<u8> FlashBytes() {
        std::ifstream in(HostFile("flash-02-00.bin"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::vector<u8>(bytes.begin(), bytes.end());
    }
    static u16 Sum(const std::vector<u16>& words) {
        u16 sum = 0;
        for (u16 w : words) {
            sum = static_cast<u16>(sum + w);
        }
        return sum;
    }
    // The model's trace lines containing text.
    std::vector<std::string> ModelLines(const std::string& text) {
        std::vector<std::string> lines;
        for (const std::string& line : Trace("model ")) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    u16 Phy(u32 reg) {
        u16 value = 0;
        EXPECT_EQ(OxaReadPhyRegister16(adapter_, reg, &value), 0u);
        return value;
    }
    u32 ConfigDword(u32 dword) {
        u32 value = 0;
        EXPECT_EQ(OxaReadPciConfig32(OxaMakeLocationWord(0, 2, 0, 0), 0, 0, 0, dword, &value), 0u);
        return value;
    }
    // DMA blocks of the module's sizes: command blocks, descriptors, the dump area.
    std::map<u32, u32> ModuleBlocks() {
        std::map<u32, u32> sizes;
        for (const simhost::DmaBlockState& b : State().dmaBlocks) {
            if (b.size == OXA_SENA_CB_BYTES || b.size == OXA_SENA_RFD_BYTES || b.size == OXA_SENA_DUMP_BYTES) {
                sizes[b.size]++;
            }
        }
        return sizes;
    }
    OXA_SENA_ADAPTER_INTERFACE* Sena() { return OXA_SENA_INTERFACE(adapter_); }

    OXA_ADAPTER_HANDLE adapter_ = NULL;
};

}  // namespace senatest
