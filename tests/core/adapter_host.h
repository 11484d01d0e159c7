// Simulated hosts for the adapter tests: a machine with the driver loaded
// and this process connected, the test module in the registry, and the
// trace reduced to what the operating-system side of an open does.
#pragma once

#include "access/src/device_i.h"
#include "access/src/linux/library/oxaplatform.h"
#include "access/src/oxaioctllib.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "tests/core/adapter_testmodule.h"
#include "tests/support/core.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace adaptertest {

inline simhost::DeviceSpec Device(const std::string& slot, const std::string& interface, bool up = true) {
    simhost::DeviceSpec device;
    device.slot = slot;
    device.vendor = 0x1234;  // another maker's part: only the test module claims it
    device.interface = interface;
    device.interfaceUp = up;
    return device;
}

// Bus 5 (the test module's): 05:00.0 with eth0 up, 05:00.1 without an
// interface, 05:01.0 with eth2 down, 05:10.0 a virtual function of 05:00.0;
// bus 6: 06:00.0 with eth3, claimed by nobody.
inline simhost::HostSpec PortHost() {
    return oxatest::HostBuilder()
        .Driver()
        .Add(Device("0000:05:00.0", "eth0"))
        .Add(Device("0000:05:00.1", ""))
        .Add(Device("0000:05:01.0", "eth2", false))
        .Add(Device("0000:05:10.0", ""))
        .Add(Device("0000:06:00.0", "eth3"));
}

// The four words of the location of a function.
struct Words {
    u32 w[4] = {0, 0, 0, 0};
};
inline Words Slot(u32 bus, u32 device, u32 function, u32 segment = 0) {
    Words words;
    words.w[0] = OxaMakeLocationWord(segment, bus, device, function);
    return words;
}

// The marked location of virtual function `index` that module 5 made on
// the physical function at bus 5. Such a location is opened as it is,
// without a bus scan.
inline Words VirtualFunction(u32 index) {
    Words words = Slot(5, 0x10 + (index >> 3 & 0xF), index & 7);
    words.w[1] = OXA_DEVICE_MARKER;
    words.w[2] = Slot(5, 0, 0).w[0];
    words.w[3] = 5u | (1u << 16);  // module 5, byte 14: a virtual function
    return words;
}

// Trace lines that tell what the operating-system side did, shortened to
// the request and its subject: "0x804/2", "SIOCSIFFLAGS eth0 flags=0x1042",
// "SIOCGIFFLAGS eth9 failed", "iface eth0 down", "run ifconfig eth9 up". Interface scans (the ethtool
// requests) are left out; ScanCount counts them.
inline bool IsOsRequest(const std::string& name) {
    static const char* const kRequests[] = {"0x804/1",  "0x804/2",  "0x804/3",  "0x804/4", "0x801/38",
                                            "0x801/39", "0x801/49", "0x801/51", "0x803/1", "0x803/3"};
    for (const char* request : kRequests) {
        if (name == request) {
            return true;
        }
    }
    return false;
}

inline std::vector<std::string> OsEvents(const std::string& host) {
    std::vector<std::string> events;
    for (const std::string& line : simhost::ReadTrace(host)) {
        std::istringstream in(line);
        std::string kind, first, second, third;
        in >> kind >> first >> second >> third;
        if (kind == "ioctl" && IsOsRequest(first)) {
            events.push_back(first);
        } else if (kind == "netioctl" && (first == "SIOCGIFFLAGS" || first == "SIOCSIFFLAGS")) {
            const bool failed = line.find(" rc=-1") != std::string::npos;
            events.push_back(first + " " + second + (failed ? " failed" : first == "SIOCSIFFLAGS" ? " " + third : ""));
        } else if (kind == "iface" || kind == "run") {
            events.push_back(line);
        }
    }
    return events;
}

inline size_t ScanCount(const std::string& host) {
    return oxatest::TraceLines(host, "netioctl ETHTOOL_GDRVINFO ").size() +
           oxatest::TraceLines(host, "netioctl SIOCETHTOOL ").size();
}

inline std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class AdapterHostTest : public oxatest::CoreHostTest {
protected:
    void SetUp() override {
        CoreHostTest::SetUp();
        module_ = std::make_unique<testmodule::Installed>();
    }
    void TearDown() override {
        oxatest::ReleaseAdapters();
        module_.reset();
        CoreHostTest::TearDown();
    }
    // Makes the host, connects to its driver and starts a fresh trace.
    void Start(const simhost::HostSpec& setup = PortHost()) {
        MakeHost(setup);
        oxatest::ForgetDriver();
        ASSERT_EQ(OxaConnectToDriver(), 0u);
        simhost::ClearTrace(host_);
    }
    OXA_STATUS Open(const Words& words, u32 flags, OXA_ADAPTER_HANDLE* handle, const void* info = NULL) {
        return OxaInitializeAdapter(words.w[0], words.w[1], words.w[2], words.w[3], info, handle, flags);
    }
    BOOLEAN InUse(const Words& words) { return _OxaIsAdapterInUse(words.w[0], words.w[1], words.w[2], words.w[3]); }
    u32 InterfaceFlags(const std::string& name) {
        for (const auto& iface : State().interfaces) {
            if (iface.name == name) {
                return iface.flags;
            }
        }
        ADD_FAILURE() << "no interface " << name;
        return 0;
    }
    // The requests of the driver models the open and release use that the
    // simulated driver does not answer yet (empty when all are there):
    // configuration space (the bus scan reads it), in-use marks, DMA blocks
    // and region requests.
    std::string MissingDriverModels() {
        const Words probe = Slot(5, 0, 0);
        simhost::ClearTrace(host_);
        _OxaIsAdapterInUse(probe.w[0], probe.w[1], probe.w[2], probe.w[3]);
        const OXA_UPTR block = _OxaAllocateMemoryNonPagedIoctl(20, 0, NULL);
        if (block != 0) {
            _OxaFreeMemoryNonPagedIoctl(block);
        }
        u32 value = 0;
        _OxaOSReadPciConfig32(probe.w[0], probe.w[1], probe.w[2], probe.w[3], 0, &value);
        const Words bare = Slot(5, 0, 1);
        _OXA_IOCTL_RESOURCE resources[OXA_IOCTL_RESOURCE_COUNT] = {};
        OXA_UPTR device = 0;
        if (_OxaRequestPciRegionsIoctl(bare.w[0], bare.w[1], bare.w[2], bare.w[3], resources, &device) == 0) {
            _OxaReleasePciRegionsIoctl(bare.w[0], bare.w[1], bare.w[2], bare.w[3], device);
        }
        std::string missing;
        for (const std::string& line : oxatest::TraceLines(host_, "ioctl ")) {
            if (line.find("errno=ENOTTY") != std::string::npos) {
                missing += " " + line.substr(6, line.find(' ', 6) - 6);
            }
        }
        simhost::ClearTrace(host_);
        return missing;
    }

private:
    std::unique_ptr<testmodule::Installed> module_;
};

#define ADAPTER_REQUIRE_DRIVER_MODELS()                                                            \
    do {                                                                                           \
        const std::string missing = MissingDriverModels();                                         \
        if (!missing.empty()) {                                                                    \
            GTEST_SKIP() << "the simulated driver does not answer these requests yet:" << missing; \
        }                                                                                          \
    } while (0)

}  // namespace adaptertest
