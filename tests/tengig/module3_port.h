// The 10-gigabit presets' first port opened through module 3 as the
// boot utility opens it, with a few edits of the port (another PHY, the
// second generation's copper port, fault knobs), and the reads of its
// registers, analog registers, PHY and link that module 3's tests share.
#pragma once

#include "adapters/module3/mika_i.h"

#include "tests/support/tracefold.h"
#include "tests/tengig/tengig_host.h"

#include <array>

namespace tgtest {

// Edits of a preset's first port.
struct PortEdit {
    u32 phyId = 0xFFFFFFFF;   // unchanged
    bool copper151C = false;  // the second generation's copper port with its PHY of type 2
    bool noSfp = false;
    u32 phyAbilities = 0xFFFFFFFF;
    u32 firmwareSyncBits = 0;
    u8 revision = 1;
    bool partner = true;        // a partner at the other end of the fiber
    bool loopbackPlug = false;  // a loopback plug in the cage
    bool rxErrors = false;      // every frame received marked bad
    bool wireTime = false;      // frames take their time on the wire
    // The VFs' PF-driver stand-in and its knobs.
    bool pfDriverStandIn = false;
    bool mailboxNackReset = false;
    bool mailboxPeerSilent = false;
};

class Module3Port : public OnePortTest {
public:
    u32 Reg(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, "0000:01:00.0", 0, offset, 4, &value));
        return value;
    }
    void SetReg(u32 offset, u32 value) {
        EXPECT_TRUE(simhost::WriteRegister(host_, "0000:01:00.0", 0, offset, 4, value));
    }

protected:
    // The preset's adapter with its first port edited, opened as the boot
    // utility opens it, reset and its link state read, as the diagnostics
    // do before a loop (a port opened with rings is left as the open
    // leaves it).
    OXA_ADAPTER_HANDLE Start(const char* preset, const PortEdit& e = PortEdit(), u32 flags = 0x68000000) {
        simhost::HostSpec setup = oxatest::PresetHost(preset);
        setup.driver = oxatest::DriverHost().driver;
        setup.wireTime = e.wireTime;
        simhost::DeviceSpec& d = setup.devices.at(0);
        d.tengigPort.linkModel = true;
        d.revision = e.revision;
        if (e.copper151C) {
            d.device = 0x151C;
            d.tengigPort.phyId = 0x00A19410;
            d.tengigPort.phyAddress = 1;
            d.tengigPort.sfpPresent = false;
            d.sfpBytes.clear();
        }
        if (e.phyId != 0xFFFFFFFF) {
            d.tengigPort.phyId = e.phyId;
        }
        if (e.noSfp) {
            d.tengigPort.sfpPresent = false;
        }
        if (e.phyAbilities != 0xFFFFFFFF) {
            d.tengigPort.phyAbilities = e.phyAbilities;
            d.tengigPort.phyExtAbilities = 0;
        }
        d.tengigFaults.firmwareSyncBits = e.firmwareSyncBits;
        d.tengigPort.partner = e.partner;
        d.tengigFaults.loopbackPlug = e.loopbackPlug;
        d.tengigFaults.rxErrors = e.rxErrors;
        d.pfDriverStandIn = e.pfDriverStandIn;
        d.tengigFaults.mailboxNackReset = e.mailboxNackReset;
        d.tengigFaults.mailboxPeerSilent = e.mailboxPeerSilent;
        MakeHost(setup);
        EXPECT_EQ(oxatest::ReconnectCore(), 0u);
        OXA_ADAPTER_HANDLE handle = NULL;
        EXPECT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 0), 0, 0, 0, NULL, &handle, flags), 0u);
        if (handle != NULL && !(flags & OXA_INIT_FULL)) {
            EXPECT_EQ(OxaResetAdapter(handle), 0u);
            // The state's query identifies the PHY, which a zrp's reset
            // does not.
            (void)State(handle);
        }
        simhost::ClearTrace(host_);
        return handle;
    }
    static u8 Analog(OXA_ADAPTER_HANDLE handle, u32 bank, u32 reg) {
        u8 value = 0;
        EXPECT_EQ(OxaReadAnalogReg8(handle, bank, reg, &value), 0u);
        return value;
    }
    static u16 Phy(OXA_ADAPTER_HANDLE handle, u32 mmd, u32 reg) {
        u16 value = 0;
        EXPECT_EQ(OxaReadPhyRegister16Ex(handle, mmd, reg, &value), 0u);
        return value;
    }
    static OXA_STATUS ResetLink(OXA_ADAPTER_HANDLE handle, u32 mode, OXA_LINK_STATE* state = NULL) {
        OXA_LINK_SETTINGS settings = {};
        EXPECT_EQ(OxaGetLinkSettings(handle, &settings), 0u);
        settings.LoopbackMode = mode;
        return OxaResetLink(handle, &settings, state);
    }
    static OXA_LINK_STATE State(OXA_ADAPTER_HANDLE handle) {
        OXA_LINK_STATE state = {};
        EXPECT_EQ(OxaGetLinkState(handle, &state), 0u);
        return state;
    }
    // The PHY writes the model saw since the trace was cleared, as
    // "mmd.0xREG=0xVALUE".
    std::vector<std::string> PhyWrites() {
        std::vector<std::string> out;
        const std::string head = "model 0000:01:00.0 phy write ";
        for (const std::string& line : oxatest::TraceLines(host_, head)) {
            out.push_back(line.substr(head.size()));
        }
        return out;
    }
    // The driver's register requests since the trace was cleared, as
    // "0x08C00=0x00000010" for a write and "0x051A4" for a read.
    std::vector<std::string> Requests(OXA_ADAPTER_HANDLE handle, bool writes = true, bool reads = false) {
        std::vector<std::string> out;
        for (const std::string& line : oxatest::UnfoldedTraceLines(host_)) {
            oxatest::TracedRegister access;
            if (!oxatest::RegisterLine(line, &access) || (access.write ? !writes : !reads)) {
                continue;
            }
            char text[32];
            const u32 offset = static_cast<u32>(access.address - handle->RegisterWindow);
            if (access.write) {
                snprintf(text, sizeof(text), "0x%05X=0x%08X", offset, access.value);
            } else {
                snprintf(text, sizeof(text), "0x%05X", offset);
            }
            out.push_back(text);
        }
        return out;
    }
};

}  // namespace tgtest
