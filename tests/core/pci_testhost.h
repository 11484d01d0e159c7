// The host of the PCI, device-record and firmware-table tests: PCI
// functions with their configuration space, firmware tables in physical
// memory and the driver's fault knobs, on a simulated host.
//
// From simhost (simhost.h):
//   DeviceSpec::multiFunction      header type bit 7 (Choice::Yes / No; Auto: when functions share the device)
//   DeviceSpec::classCode          base class << 16 | subclass << 8 | programming interface
//   DeviceSpec::interruptLine
//   DeviceSpec::bars[6]            {value, size}: what each BAR register reads at reset (size 0: from the
//                                  base's alignment, at most 128 KB / 32 bytes; value and size 0: none)
//   DeviceSpec::configBytes        {offset, bytes} laid over the built 4 KB space
//   DeviceSpec::failConfigDword    dword whose 0x802/3-6 requests answer a failure result
//   DeviceSpec::failConfigByte     byte whose 0x804/12, 0x804/13 requests answer a failure result
//   HostSpec::physicalMemory       {address, bytes} placed in physical memory
//   HostSpec::mcfgWindow           base of a mappable 256 MB configuration window that
//                                  aliases the functions' configuration spaces (0: none)
//   HostSpec::mapLimit             mappings (0x801/25, 57 and /dev/mem) longer than this fail (0: none)
//   ReadConfigSpace(dir, slot, bytes*)   the live 4,096 bytes of a function
//   RequestCount(dir, request, function) driver requests answered so far
#pragma once

#include "access/src/devicegen_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"
#include "tests/support/core.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pcitest {

// A PCI function of the test host.
struct Function {
    std::string slot;  // "SSSS:BB:DD.F"
    u16 vendor = 0x8086;
    u16 device = 0x10D3;
    u16 subsystemVendor = 0x8086;
    u16 subsystem = 0xA01F;
    u8 revision = 0;
    u8 baseClass = 0x02;
    u8 subClass = 0x00;
    u8 interruptLine = 0;
    bool multiFunction = false;
    std::array<u32, 6> bars = {};
    std::vector<std::pair<u32, std::vector<u8>>> bytes;  // raw configuration bytes at byte offsets
    int failDword = -1;                                  // the driver fails requests on this dword
    int failByte = -1;                                   // ... and byte requests on this byte
};

// Bytes at a physical address.
struct Placement {
    u64 address;
    std::vector<u8> bytes;
};

// What the machine has besides its PCI functions.
struct Machine {
    Machine(std::vector<Placement> m = {}) : memory(std::move(m)) {}
    std::vector<Placement> memory;
    u32 mcfgWindow = 0;           // memory-mapped configuration window, 0 for none
    u32 refuseMappingsAbove = 0;  // mappings longer than this fail, 0 for none
};

// The four words of a slot's location, as the access functions take them.
struct Words {
    u32 w0, w1, w2, w3;
};
inline Words WordsOf(const std::string& slot) {
    const OXA_DEVICE_LOCATION location = oxatest::SlotLocation(slot);
    const _OXA_LOCATION_WORDS w = OxaLocationWords(&location);
    return {w.Word[0], w.Word[1], w.Word[2], w.Word[3]};
}

class PciHostTest : public oxatest::HostTest {
protected:
    void Start(const std::vector<Function>& functions, const std::vector<Placement>& memory) {
        Start(functions, Machine(memory));
    }

    // A fresh host with these functions and this machine, and a library
    // connected to its driver with empty process tables.
    void Start(const std::vector<Function>& functions, const Machine& machine = {}) {
        simhost::HostSpec setup = oxatest::DriverHost();
        for (const Function& f : functions) {
            simhost::DeviceSpec d;
            d.slot = f.slot;
            d.vendor = f.vendor;
            d.device = f.device;
            d.subsystemVendor = f.subsystemVendor;
            d.subsystem = f.subsystem;
            d.revision = f.revision;
            d.classCode = static_cast<u32>(f.baseClass) << 16 | static_cast<u32>(f.subClass) << 8;
            d.interruptLine = f.interruptLine;
            d.multiFunction = f.multiFunction ? simhost::Choice::Yes : simhost::Choice::No;
            for (int i = 0; i < 6; i++) {
                d.bars[i] = {f.bars[i], 0};
            }
            for (const auto& [offset, bytes] : f.bytes) {
                d.configBytes.push_back({offset, bytes});
            }
            d.failConfigDword = f.failDword;
            d.failConfigByte = f.failByte;
            setup.devices.push_back(d);
        }
        for (const Placement& p : machine.memory) {
            setup.physicalMemory.push_back({p.address, p.bytes});
        }
        setup.mcfgWindow = machine.mcfgWindow;
        setup.mapLimit = machine.refuseMappingsAbove;
        MakeHost(setup);

        oxatest::ForgetDriver();  // the attachment forgot the old descriptor
        ASSERT_EQ(OxaConnectToDriver(), 0u);
        _OxaClearSubstitutionTable();
        Global_AcpiMcfgBaseAddrValid = 0;
        Global_AcpiMcfgBaseAddress = 0;
        baseline_.clear();
    }

    // The host's own view of a function's configuration space.
    std::vector<u8> ConfigSpace(const std::string& slot) {
        std::vector<u8> bytes;
        EXPECT_TRUE(simhost::ReadConfigSpace(host_, slot, &bytes)) << slot;
        bytes.resize(4096);
        return bytes;
    }
    u8 ConfigByte(const std::string& slot, u32 offset) { return ConfigSpace(slot)[offset]; }
    u32 ConfigDword(const std::string& slot, u32 index) {
        const std::vector<u8> bytes = ConfigSpace(slot);
        u32 value = 0;
        memcpy(&value, bytes.data() + 4 * index, sizeof(value));
        return value;
    }

    // Driver requests answered since Start or the last ForgetRequests, by
    // "0xRRR/F".
    u64 Requests(const std::string& key) {
        unsigned request = 0, function = 0;
        EXPECT_EQ(sscanf(key.c_str(), "0x%x/%u", &request, &function), 2) << key;
        return simhost::RequestCount(host_, request, function) - baseline_[key];
    }
    void ForgetRequests() {
        static const char* const keys[] = {"0x802/4", "0x802/5", "0x802/6", "0x804/12", "0x804/13"};
        for (const char* key : keys) {
            baseline_[key] = 0;
            baseline_[key] = Requests(key);
        }
    }

    // The debug lines that work prints under mask.
    std::string DebugOutput(u32 mask, const std::function<void()>& work) {
        return oxatest::DebugOutput(host_, mask, work);
    }

private:
    std::map<std::string, u64> baseline_;
};

}  // namespace pcitest
