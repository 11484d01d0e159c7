// Hosts of the Pesk cluster adapter for tests: the "pesk" preset on this
// tree's machine with the driver loaded, its EEPROM image made from a
// description (simhost/peskimage.h), and a fixture that opens its ports
// through the core and reads back what the controller saw.
#pragma once

#include "simhost/peskimage.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace oxatest {

// The pesk preset with its EEPROM image made from image, on this tree's
// machine, the driver loaded; edit changes the ports' setups afterwards.
inline simhost::HostSpec PeskHost(const pesktest::ImageSpec& image = pesktest::ImageSpec(),
                                  const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
    HostBuilder builder("pesk");
    builder.Machine(TreeMachine()).Driver();
    for (size_t i = 0; i < builder.Setup().devices.size(); ++i) {
        builder.EditDevice(i, [&](simhost::DeviceSpec& d) {
            d.eepromBytes = {WordRun(pesktest::Image(image))};
            if (edit) {
                edit(d);
            }
        });
    }
    return builder.Setup();
}

// One 32-bit register request of a run, as an offset into a port's window.
struct PeskAccess {
    bool write;
    uint32_t offset;
    uint32_t value;
};

// A test on a Pesk host whose ports it opens through the core.
class PeskHostTest : public CoreHostTest {
protected:
    // A host made again in the same directory keeps chip images that are
    // there: each one starts from the images of its own setup, and the
    // ports of the host before are released first.
    void MakePesk(const simhost::HostSpec& setup) {
        ReleaseAdapters();
        for (const simhost::DeviceSpec& d : setup.devices) {
            RemoveTree(HostFile(d.eeprom));
            RemoveTree(HostFile(d.flash));
        }
        MakeHost(setup);
        ASSERT_EQ(ReconnectCore(), 0u);
        simhost::ClearTrace(host_);
    }
    void MakePesk(const pesktest::ImageSpec& image = pesktest::ImageSpec(),
                  const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        MakePesk(PeskHost(image, edit));
    }
    // Opens port (function) 0 or 1 of the adapter at 0000:02:00.
    OXA_STATUS Open(uint32_t port, uint32_t flags, OXA_ADAPTER_HANDLE* handle) {
        return OxaInitializeAdapter(OxaMakeLocationWord(0, 2, 0, port), 0, 0, 0, NULL, handle, flags);
    }
    OXA_ADAPTER_HANDLE OpenPort(uint32_t port, uint32_t flags) {
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(Open(port, flags, &handle), 0u);
        return handle;
    }
    // The register requests on the window at base since the trace was last
    // cleared.
    std::vector<PeskAccess> Registers(uint64_t base) {
        std::vector<PeskAccess> accesses;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            const bool read = line.rfind("ioctl 0x801/15 ", 0) == 0;
            const bool write = line.rfind("ioctl 0x801/21 ", 0) == 0;
            const size_t address = line.find("address=");
            const size_t value = line.find("value=");
            if ((!read && !write) || address == std::string::npos || value == std::string::npos) {
                continue;
            }
            const uint64_t at = strtoull(line.c_str() + address + 8, NULL, 16);
            if (at < base || at >= base + 0x1000) {
                continue;
            }
            accesses.push_back({write, static_cast<uint32_t>(at - base),
                                static_cast<uint32_t>(strtoul(line.c_str() + value + 6, NULL, 16))});
        }
        return accesses;
    }
    // The model's lines of the trace that contain part, in order, with the
    // "model SLOT " prefix taken off.
    std::vector<std::string> ModelLines(const std::string& part) {
        std::vector<std::string> lines;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            if (line.rfind("model ", 0) == 0 && line.find(part) != std::string::npos) {
                lines.push_back(line.substr(line.find(' ', 6) + 1));
            }
        }
        return lines;
    }
    // DMA blocks the driver has handed out and not had back.
    size_t DmaBlocks() { return State().dmaBlocks.size(); }
    // A port opened for the queues (init bit 31 and bus mastering) and
    // started; edit changes the ports' setups first.
    OXA_ADAPTER_HANDLE StartedPort(uint32_t port, const pesktest::ImageSpec& image = pesktest::ImageSpec(),
                                   const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        MakePesk(image, edit);
        OXA_ADAPTER_HANDLE handle = OpenPort(port, OXA_INIT_DIAGNOSTICS);
        if (handle != NULL) {
            EXPECT_EQ(OxaStartAdapter(handle), 0u);
        }
        simhost::ClearTrace(host_);
        return handle;
    }
    // The EEPROM image file's words.
    std::vector<uint16_t> EepromWords() { return ReadWords(HostFile("eeprom-02-00.bin")); }
    std::vector<uint8_t> FlashBytes() { return ReadBytes(HostFile("flash-02-00.bin")); }
};

}  // namespace oxatest
