// Hosts for the diagnostics tests: this tree's two-port gigabit preset with
// the driver loaded and this process connected, and a mixed host with
// functions the list modes tell apart.
#pragma once

#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "tests/support/core.h"

#include <cstdio>
#include <string>
#include <vector>

namespace diagtest {

const OXA_STATUS kNotImplemented = 0xC86A0003u;
const OXA_STATUS kNotEnoughSpace = 0xC86A0002u;
const OXA_STATUS kInUse = 0xC86A201Au;
const OXA_STATUS kListNotGenerated = 0xC86B7016u;
const OXA_STATUS kTxRxListFull = 0xC86B600Du;
const OXA_STATUS kNotReady = 0xC86B600Cu;
const OXA_STATUS kValidation = 0x486B701Au;
const OXA_STATUS kCallback = 0xC86B600Bu;
const OXA_STATUS kLoopbackFailed = 0xC86B7015u;
const OXA_STATUS kStringNotFound = 0x486B6002u;

// The preset of this tree's machine: the 32-bit tree's "default", the
// 64-bit tree's "x86_64".
inline const char* TreePreset() {
    return OXA_TEST_64BIT ? "x86_64" : "default";
}

inline simhost::HostSpec PortHost() {
    return oxatest::HostBuilder(TreePreset()).Driver().Setup();
}

inline simhost::DeviceSpec Function(const std::string& slot, uint16_t vendor, uint16_t device, uint32_t classCode) {
    simhost::DeviceSpec function;
    function.slot = slot;
    function.vendor = vendor;
    function.device = device;
    function.subsystemVendor = vendor;
    function.classCode = classCode;
    function.model = "plain";
    return function;
}

// The two ports, then a USB controller (class 0x0C0300), a network function
// no module supports and a bridge.
inline simhost::HostSpec MixedHost() {
    simhost::DeviceSpec bridge = Function("0000:00:1e.0", 0x8086, 0x244E, 0x060400);
    bridge.bars = {};
    bridge.secondaryBus = 5;
    return oxatest::HostBuilder(TreePreset())
        .Driver()
        .Add(Function("0000:03:00.0", 0x1033, 0x0035, 0x0C0300))
        .Add(Function("0000:04:00.0", 0x1234, 0x5678, 0x020000))
        .Add(bridge)
        .Setup();
}

inline std::string SlotOf(const OXA_DEVICE_LOCATION* location) {
    char text[32];
    snprintf(text, sizeof(text), "%04x:%02x:%02x.%x", location->Segment, location->Bus, OXA_LOCATION_DEVICE(*location),
             OXA_LOCATION_FUNCTION(*location));
    return text;
}
inline std::string SlotOf(const ADAPTER_NODE* node) {
    return SlotOf(&node->Location);
}

inline std::vector<std::string> Slots(ADAPTER_NODE* head) {
    std::vector<std::string> slots;
    for (u32 i = 0; i < TevoGetNumberOfAdaptersInList(head); i++) {
        slots.push_back(SlotOf(TevoGetNthAdapter(head, i)));
    }
    return slots;
}

// A test on its own host with the core connected; lists it made are freed
// after the test.
class DiagHostTest : public oxatest::CoreHostTest {
protected:
    void Start(const simhost::HostSpec& setup = PortHost()) {
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
    }
    void TearDown() override {
        TevoFreeAdapterList(&head_);
        oxatest::CoreHostTest::TearDown();
    }
    // The list in mode 3, not opened, with both ports.
    void ListPorts() {
        ASSERT_EQ(TevoGenerateAdapterList(3, 0, &head_), 0u);
        ASSERT_EQ(TevoGetNumberOfAdaptersInList(head_), 2u);
    }
    std::vector<std::string> Marks() const { return State().marks; }
    bool InterfaceUp(const std::string& name) const {
        for (const simhost::InterfaceState& iface : State().interfaces) {
            if (iface.name == name) {
                return (iface.flags & 0x1u) != 0;
            }
        }
        ADD_FAILURE() << "no interface " << name;
        return false;
    }
    ADAPTER_NODE* head_ = NULL;
};

}  // namespace diagtest
