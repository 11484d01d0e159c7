// The host of the 10-gigabit driver-code tests: a simulated host with the
// 10-gigabit controller model on bus 0x0B, and a small adapter module of
// this test binary, in module 3's place, that claims the bus, maps BAR 0 and puts memory-window
// register access in the adapter's register slots, so that the driver code
// reaches the model through the core's register calls as the 10-gigabit
// module will hand them over.
//
// The image: a two-port adapter whose EEPROM holds the sections a real
// image has (MAC sections of both ports, the LAN control section, the part
// number, the SAN block, the world-wide names, the FCoE block) and a valid
// checksum by the section rule, computed here on its own.
#pragma once

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamain.h"
#include "access/src/oxamodules.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "shared/mika/mika_api.h"
#include "shared/mika/mika_common.h"
#include "shared/mika/mika_regs.h"
#include "simhost/hostimpl.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tgtest {

constexpr u8 kBus = 0x0B;
constexpr u32 kWindowBytes = 0x20000;

// ---- The test module ----

struct Module {
    // Answers a register read in place of the device (the test's hand on
    // a register that changes with time); false: the device answers.
    std::function<bool(u32 offset, u32* value)> readHook;
};
inline Module module;

inline OXA_STATUS ReadRegister(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value) {
    if (value == NULL || offset + 4 > kWindowBytes || adapter->RegisterWindow == 0) {
        return OXA_INVALID_PARAMETER;
    }
    if (module.readHook && module.readHook(offset, value)) {
        return 0;
    }
    *value = OxaReadRegister32(adapter->RegisterWindow + offset);
    return 0;
}

inline OXA_STATUS WriteRegister(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    if (offset + 4 > kWindowBytes || adapter->RegisterWindow == 0) {
        return OXA_INVALID_PARAMETER;
    }
    OxaWriteRegister32(adapter->RegisterWindow + offset, value);
    return 0;
}

inline OXA_STATUS Release(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->RegisterWindow != 0) {
        const u64 base = adapter->RegisterWindowPhysical;
        OxaUnmapAddress(adapter->RegisterWindow, static_cast<u32>(base), static_cast<u32>(base >> 32), kWindowBytes);
        adapter->RegisterWindow = 0;
    }
    return 0;
}

inline BOOLEAN IsActive(void) {
    return TRUE;
}
inline u32 ValidityCode(void) {
    return OXA_MODULE3_VALIDITY;
}
inline BOOLEAN Claims(const OXA_DEVICE_LOCATION* location) {
    return location != NULL && location->Bus == kBus;
}

inline OXA_STATUS Initialize(u32, u32, u32, u32, OXA_DEVICE* device, OXA_ADAPTER_HANDLE* handle, u32) {
    OXA_ADAPTER_HANDLE adapter = *handle;
    const u64 base = OxaGetMemoryResource(device, 0, OXA_RESOURCE_TYPE_MEMORY);
    OXA_UPTR length = kWindowBytes;
    OXA_UPTR mapped = 0;
    if (base == 0 || OxaMmapAddress(&mapped, static_cast<u32>(base), static_cast<u32>(base >> 32), &length) != 0) {
        return OXA_STATUS_INIT_FAILED();
    }
    adapter->RegisterWindow = mapped;
    adapter->RegisterWindowPhysical = base;
    adapter->Functions.ReadMacRegister32 = ReadRegister;
    adapter->Functions.WriteMacRegister32 = WriteRegister;
    adapter->Functions.ReleaseAdapter = Release;
    return 0;
}

inline OXA_STATUS Branding(const OXA_DEVICE_LOCATION* location, char* name, u32* size) {
    if (!Claims(location)) {
        return OXA_STATUS_MODULE_UNSUPPORTED();
    }
    snprintf(name, *size, "%s", "10-Gigabit Test Adapter");
    return 0;
}
inline OXA_STATUS DeviceInformation(u32, u32, u32, u32, OXA_DEVICE*) {
    return 0;
}
inline OXA_STATUS ScanForVirtualDevices(OXA_DEVICE_LOCATION*, u32*) {
    return 0;
}

inline const OXA_MODULE_ENTRY kEntry = {IsActive,          ValidityCode,         Claims, Initialize, Branding,
                                        DeviceInformation, ScanForVirtualDevices};

// ---- The image ----

// Sections of the test image (word offsets).
constexpr u16 kControlSection = 0x40;  // pointer 0x06: LAN flags at +5
constexpr u16 kMacSection0 = 0x48;     // pointer 0x09
constexpr u16 kMacSection1 = 0x50;     // pointer 0x0A
constexpr u16 kSanBlock = 0x58;        // word 0x28
constexpr u16 kWwnBlock = 0x60;        // word 0x27
constexpr u16 kFcoeBlock = 0x6C;       // word 0x17
constexpr u16 kAnalogSection = 0x70;   // pointer 0x03

inline const u8 kPort0Mac[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x50};
inline const u8 kPort1Mac[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x51};

// The checksum by the section rule, from the words alone: words 0x00-0x3E
// and the L words after every valid pointer 0x03-0x0E whose length L is
// valid make 0xBABA with word 0x3F.
inline u16 SectionChecksum(const std::vector<u16>& w) {
    auto valid = [](u16 v) { return v != 0 && v != 0xFFFF; };
    u32 sum = 0;
    for (u32 i = 0; i < 0x3F; ++i) {
        sum += w.at(i);
    }
    for (u32 p = 3; p <= 0x0E; ++p) {
        if (!valid(w.at(p)) || !valid(w.at(w[p]))) {
            continue;
        }
        for (u32 j = 1; j <= w[w[p]]; ++j) {
            sum += w.at(w[p] + j);
        }
    }
    return static_cast<u16>(0xBABA - sum);
}

inline void PutMac(std::vector<u16>& w, u16 section, const u8* mac) {
    w[section] = 3;
    for (u32 i = 0; i < 3; ++i) {
        w[section + 1 + i] = static_cast<u16>(mac[2 * i] | (mac[2 * i + 1] << 8));
    }
}

// A programmed image of `words` words (erased beyond what it names).
inline std::vector<u16> Image(u32 words) {
    std::vector<u16> w(words, 0xFFFF);
    u32 code = 0;
    while ((64u << code) < words) {
        ++code;
    }
    w[0x00] = static_cast<u16>(code << 8);
    for (u32 i = 1; i < 0x40; ++i) {
        w[i] = static_cast<u16>(0x0100 + i);
    }
    for (u32 p = 3; p <= 0x0F; ++p) {
        w[p] = 0xFFFF;
    }
    w[0x03] = kAnalogSection;
    w[kAnalogSection] = 4;
    for (u32 i = 1; i <= 4; ++i) {
        w[kAnalogSection + i] = static_cast<u16>(0xA000 + i);
    }
    w[0x06] = kControlSection;
    w[kControlSection] = 6;
    for (u32 i = 1; i <= 6; ++i) {
        w[kControlSection + i] = 0;
    }
    w[0x09] = kMacSection0;
    PutMac(w, kMacSection0, kPort0Mac);
    w[0x0A] = kMacSection1;
    PutMac(w, kMacSection1, kPort1Mac);
    w[0x15] = 0x1234;
    w[0x16] = 0x5678;
    w[0x17] = kFcoeBlock;
    w[kFcoeBlock] = 0x0001;
    w[0x27] = kWwnBlock;
    w[kWwnBlock] = 0x0001;
    w[kWwnBlock + 7] = 0x1000;
    w[kWwnBlock + 8] = 0x2000;
    w[0x28] = kSanBlock;
    const u16 san[6] = {0x1B00, 0x5A21, 0x0102, 0x1B00, 0x5A21, 0x0103};
    for (u32 i = 0; i < 6; ++i) {
        w[kSanBlock + i] = san[i];
    }
    w[0x33] = 0x0020;
    w[0x3F] = SectionChecksum(w);
    return w;
}

inline simhost::ByteRun Bytes(const std::vector<u16>& words) {
    simhost::ByteRun run;
    run.address = 0;
    for (u16 v : words) {
        run.bytes.push_back(static_cast<u8>(v));
        run.bytes.push_back(static_cast<u8>(v >> 8));
    }
    return run;
}

// One function of the controller at 0B:00.f, sharing the image file.
inline simhost::DeviceSpec Function(u16 deviceId, u32 function, const std::vector<u16>& image, u32 addressBits = 0) {
    simhost::DeviceSpec d;
    d.slot = "0000:0b:00." + std::to_string(function);
    d.device = deviceId;
    d.eeprom = "eeprom.bin";
    d.eepromWords = static_cast<u32>(image.size());
    d.eepromKind = "spi";
    d.eepromAddressBits = addressBits;
    d.eepromBytes.push_back(Bytes(image));
    d.bars = {{{0, 0x20000}, {}, {}, {}, {}, {}}};
    d.command = 0x0006;  // memory space and bus mastering, as the driver leaves a port
    // MSI-X (message control at word 0x72, or 0x62 on the first
    // generation) and PCI Express version 2 at 0xA0.
    simhost::CapabilitySpec msix;
    msix.kind = simhost::CapabilityKind::MsiX;
    msix.offset = deviceId == 0x10C6 || deviceId == 0x10B6 ? 0x60 : 0x70;
    msix.tableSize = 64;
    simhost::CapabilitySpec pcie;
    pcie.kind = simhost::CapabilityKind::PciExpress;
    pcie.offset = 0xA0;
    d.capabilities = {msix, pcie};
    // Link status: eight lanes at 5 GT/s.
    d.configBytes.push_back(simhost::ByteRun{0xB2, {0x82, 0x00}});
    return d;
}

// The register accesses of the trace, as offsets into the window.
struct Access {
    bool write;
    u32 offset;
    u32 value;
};

// ---- The fixture ----

class TengigTest : public oxatest::CoreHostTest {
protected:
    void SetUp() override {
        CoreHostTest::SetUp();
        module = Module();
        _OxaSetModuleEntry(3, &kEntry, &previous_);
    }
    void TearDown() override {
        hws_.clear();
        oxatest::ReleaseAdapters();
        OxaDebugPrintCloseFile();
        OxaEnableDebugPrint(0);
        _OxaSetModuleEntry(3, &previous_, NULL);
        module = Module();
        CoreHostTest::TearDown();
    }

    // A host with these functions, the core connected, the trace empty.
    void Start(const std::vector<simhost::DeviceSpec>& functions) {
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.devices = functions;
        specs_ = functions;
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        debugFile_ = host_ + "/debug.log";
        OxaEnableDebugPrint(OXA_DEBUG_SHARED_CODE);
        ASSERT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
        simhost::ClearTrace(host_);
    }
    // A two-port adapter of `deviceId` with the test image.
    void StartAdapter(u16 deviceId = 0x10FB, u32 words = 512, u32 ports = 2,
                      const std::function<void(simhost::DeviceSpec&)>& edit = nullptr) {
        image_ = Image(words);
        std::vector<simhost::DeviceSpec> functions;
        for (u32 f = 0; f < ports; ++f) {
            functions.push_back(Function(deviceId, f, image_));
            if (edit) {
                edit(functions.back());
            }
        }
        Start(functions);
    }

    // Opens function f through the core and sets up its record as the
    // adapter module does: zeroed, the handle and the PCI identity.
    mika_hw* Open(u32 function = 0) {
        OXA_ADAPTER_HANDLE handle = NULL;
        const OXA_STATUS status =
            OxaInitializeAdapter(OxaMakeLocationWord(0, kBus, 0, function), 0, 0, 0, NULL, &handle, 0);
        EXPECT_EQ(status, 0u);
        if (status != 0) {
            return nullptr;
        }
        hws_.emplace_back(new mika_hw);
        mika_hw* hw = hws_.back().get();
        memset(hw, 0, sizeof(*hw));
        hw->adapter = handle;
        hw->csr_base = reinterpret_cast<u8*>(handle->RegisterWindow);
        hw->vendor_id = specs_.at(function).vendor;
        hw->device_id = specs_.at(function).device;
        hw->subsystem_vendor_id = specs_.at(function).subsystemVendor;
        hw->subsystem_device_id = specs_.at(function).subsystem;
        hw->revision_id = specs_.at(function).revision;
        window_ = handle->RegisterWindow;
        return hw;
    }
    // Opened and its tables filled.
    mika_hw* OpenPort(u32 function = 0) {
        mika_hw* hw = Open(function);
        if (hw != nullptr) {
            EXPECT_EQ(mika_init_shared_code(hw), 0);
        }
        simhost::ClearTrace(host_);
        return hw;
    }

    std::string Slot(u32 function = 0) const { return "0000:0b:00." + std::to_string(function); }
    // A register through the model (with its side effects, as the device sees it).
    u32 Reg(u32 offset, u32 function = 0) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, Slot(function), 0, offset, 4, &value));
        return value;
    }
    void SetReg(u32 offset, u32 value, u32 function = 0) {
        EXPECT_TRUE(simhost::WriteRegister(host_, Slot(function), 0, offset, 4, value));
    }
    // The EEPROM image file's words.
    std::vector<u16> FileWords() {
        const std::string bytes = oxatest::ReadFile(HostFile("eeprom.bin"));
        std::vector<u16> words;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            words.push_back(static_cast<u16>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
        }
        return words;
    }
    // Register accesses of the driver's requests since the trace was cleared.
    std::vector<Access> Accesses() {
        std::vector<Access> out;
        for (const std::string& line : simhost::ReadTrace(host_)) {
            oxatest::TracedRegister access;
            if (oxatest::RegisterLine(line, &access)) {
                out.push_back({access.write, static_cast<u32>(access.address - window_), access.value});
            }
        }
        return out;
    }
    std::vector<Access> Writes() {
        std::vector<Access> out;
        for (const Access& a : Accesses()) {
            if (a.write) {
                out.push_back(a);
            }
        }
        return out;
    }
    // The model's trace lines after its slot ("eeprom spi READ ...", "device reset").
    std::vector<std::string> ModelTrace(const std::string& prefix, u32 function = 0) {
        std::vector<std::string> out;
        const std::string head = "model " + Slot(function) + " ";
        for (const std::string& line : oxatest::TraceLines(host_, head + prefix)) {
            out.push_back(line.substr(head.size()));
        }
        return out;
    }
    std::string DebugLog() {
        OxaDebugPrintCloseFile();
        const std::string text = oxatest::ReadFile(debugFile_);
        EXPECT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
        return text;
    }
    u64 ClockUs() { return simhost::ClockNs() / 1000u; }
    // The semaphores are free: 0x10140 bits 0-1, the software bits of
    // 0x10160 and its register semaphore bit 31 (third generation).
    void ExpectSemaphoresFree() {
        EXPECT_EQ(Reg(MIKA_SWSM) & 0x3u, 0u) << "0x10140";
        EXPECT_EQ(Resources() & 0x8000000Fu, 0u) << "0x10160";
        SetReg(MIKA_SWSM, 0);  // the read above took bit 0
    }
    // 0x10160 as a read finds it, the register semaphore that a read of
    // the third generation takes let go again.
    u32 Resources() {
        const u32 value = Reg(MIKA_GSSR);
        SetReg(MIKA_GSSR, value & 0xFu);
        return value;
    }

    std::vector<u16> image_;
    std::vector<simhost::DeviceSpec> specs_;
    OXA_UPTR window_ = 0;

private:
    OXA_MODULE_ENTRY previous_ = {};
    std::string debugFile_;
    std::vector<std::unique_ptr<mika_hw>> hws_;
};

// A test of one port of `deviceId` on bus 0x0B, opened through the public
// calls; the adapters are released after each test.
class OnePortTest : public oxatest::CoreHostTest {
protected:
    void TearDown() override {
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
    }
    // A fresh host within one test.
    void Again() {
        oxatest::ReleaseAdapters();
        CoreHostTest::TearDown();
        CoreHostTest::SetUp();
    }
    // The port (of `revision`) opened with `flags`; `edit` changes the host
    // first.
    OXA_ADAPTER_HANDLE OpenPort(u16 deviceId, u32 flags = 0xFF000000u, u8 revision = 1,
                                const std::function<void(simhost::HostSpec&)>& edit = nullptr) {
        simhost::HostSpec setup = oxatest::DriverHost();
        simhost::DeviceSpec port = Function(deviceId, 0, Image(512));
        port.revision = revision;
        setup.devices = {port};
        if (edit) {
            edit(setup);
        }
        MakeHost(setup);
        EXPECT_EQ(oxatest::ReconnectCore(), 0u);
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, kBus, 0, 0), 0, 0, 0, NULL, &handle, flags), 0u);
        return handle;
    }
};

}  // namespace tgtest
