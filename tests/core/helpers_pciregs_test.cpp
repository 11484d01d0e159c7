// Controller registers through PCI configuration space: the address and
// data window at configuration dwords 38 and 39 reaching the controller
// model's registers, its failures, and the register read helper of the
// shared driver code.
#include "access/src/hwbus_i.h"
#include "tests/core/api_fixture.h"

#include <sstream>
#include <string>
#include <vector>

using apitest::ApiTest;

namespace {

const char kPort0[] = "0000:01:00.0";
const char kPort1[] = "0000:01:00.1";
const u32 kLedControl = 0x0E00;
const u32 kDeviceControl = 0x0000;
const u32 kDeviceStatus = 0x0008;

simhost::DeviceSpec Port(const char* slot, int failDword = -1) {
    simhost::DeviceSpec port;
    port.slot = slot;
    port.configWindow = true;
    port.failConfigDword = failDword;
    return port;
}

std::string Hex(u32 value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}

class PciRegisterTest : public ApiTest {
protected:
    void Open(const char* slot, int failDword = -1) {
        simhost::HostSpec setup;
        setup.devices = {Port(kPort0, std::string(slot) == kPort0 ? failDword : -1),
                         Port(kPort1, std::string(slot) == kPort1 ? failDword : -1)};
        Start(setup, true);
        adapter_->Location = oxatest::SlotLocation(slot);
        _OxaSetDefaultPciRegisterPath(adapter_);
        adapter_->Functions.ReadMacRegister32 = _OxaGenericReadMacRegister32Pci;
        adapter_->Functions.WriteMacRegister32 = _OxaGenericWriteMacRegister32Pci;
        slot_ = slot;
    }
    // The register as the controller holds it, through its memory window.
    u32 ModelRegister(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, slot_, 0, offset, 4, &value));
        return value;
    }
    // The configuration requests on the window, as "W38=0x80000e00" / "R39=0x...".
    std::vector<std::string> WindowRequests() {
        std::vector<std::string> requests;
        for (const std::string& line : oxatest::TraceLines(host_, "ioctl 0x802/")) {
            std::istringstream in(line);
            std::string ioctl, request, slot, dword, value;
            in >> ioctl >> request >> slot >> dword >> value;
            if (dword != "dword=38" && dword != "dword=39") {
                continue;
            }
            const std::string access = (request == "0x802/4" ? "R" : "W") + dword.substr(6);
            requests.push_back(value.rfind("result=", 0) == 0 ? access + " failed"
                                                              : access + "=" + value.substr(value.find('=') + 1));
        }
        simhost::ClearTrace(host_);
        return requests;
    }
    std::string slot_;
};

TEST_F(PciRegisterTest, TheWindowReachesTheControllersRegisters) {
    Open(kPort1);
    u32 value = 0;
    // The status register, made by the controller as it is read, tells the
    // function apart: the second port.
    ASSERT_EQ(OxaReadMacRegister32(adapter_, kDeviceStatus, &value), 0u);
    EXPECT_EQ(value >> 2 & 0x3, 1u);
    EXPECT_EQ(WindowRequests(), (std::vector<std::string>{"W38=0x80000008", "R39=" + Hex(value), "W38=0x00000008"}));

    ASSERT_EQ(OxaWriteMacRegister32(adapter_, kLedControl, 0x8E0F0E07), 0u);
    EXPECT_EQ(ModelRegister(kLedControl), 0x8E0F0E07u);
    EXPECT_EQ(WindowRequests(), (std::vector<std::string>{"W38=0x80000e00", "W39=0x8e0f0e07", "W38=0x00000e00"}));

    EXPECT_EQ(_OxaReadMacReg(adapter_, kLedControl), 0x8E0F0E07u);

    // The controller's own behaviour answers: its reset bit clears itself,
    // and the reset returns the LED control to its default.
    ASSERT_EQ(OxaWriteMacRegister32(adapter_, kDeviceControl, 0x04000000), 0u);
    ASSERT_EQ(OxaReadMacRegister32(adapter_, kDeviceControl, &value), 0u);
    EXPECT_EQ(value & 0x04000000, 0u);
    EXPECT_EQ(ModelRegister(kLedControl), _OxaReadMacReg(adapter_, kLedControl));
    EXPECT_NE(ModelRegister(kLedControl), 0x8E0F0E07u);
}

TEST_F(PciRegisterTest, FailuresStopTheAccessAndAreTraced) {
    struct Case {
        const char* name;
        int failDword;
        bool write;
        std::vector<std::string> requests;
        const char* line;
    } cases[] = {
        {"address register",
         38,
         false,
         {"W38 failed"},
         "Setting address for the CSR register #00000E00 failed (#00000088)\n"},
        {"data register read",
         39,
         false,
         {"W38=0x80000e00", "R39 failed"},
         "Reading the CSR register #00000E00 value failed (#00000088)\n"},
        {"data register write",
         39,
         true,
         {"W38=0x80000e00", "W39 failed"},
         "Setting new value for the CSR register #00000E00 failed (#00000088)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(kPort0, c.failDword);
        OxaEnableDebugPrint(OXA_DEBUG_MAC_READS | OXA_DEBUG_MAC_WRITES);
        u32 value = 0x5555;
        const OXA_STATUS status = c.write ? _OxaGenericWriteMacRegister32Pci(adapter_, kLedControl, 1)
                                          : _OxaGenericReadMacRegister32Pci(adapter_, kLedControl, &value);
        EXPECT_EQ(status, 0x88u);
        EXPECT_EQ(WindowRequests(), c.requests);
        EXPECT_EQ(DriverLog(), c.line);
        OxaEnableDebugPrint(0);
    }

    // The register helper of the shared code reads 0 when the read fails,
    // whatever the output held.
    Open(kPort0, 39);
    EXPECT_EQ(_OxaReadMacReg(adapter_, kLedControl), 0u);

    // Without a path nothing is asked.
    WindowRequests();
    adapter_->PciRegisterPath.DataDword = 0;
    OxaEnableDebugPrint(OXA_DEBUG_MAC_READS);
    u32 value = 0;
    EXPECT_EQ(_OxaGenericReadMacRegister32Pci(adapter_, kLedControl, &value), 1u);
    EXPECT_TRUE(WindowRequests().empty());
    EXPECT_EQ(DriverLog(), "Improper PCI I/O registers configuration\n");
}

}  // namespace
