// MSI and MSI-X capability discovery from the function's configuration
// space: where the capabilities are and which BAR holds the MSI-X table.
#include "access/src/hwbus_i.h"
#include "tests/core/api_fixture.h"

#include <string>
#include <vector>

using apitest::ApiTest;
using simhost::CapabilityKind;
using simhost::CapabilitySpec;

namespace {

const char kSlot[] = "0000:02:00.0";

u32 MsixMask(OXA_ADAPTER_HANDLE) {
    return 0x1F;
}

CapabilitySpec Capability(CapabilityKind kind, u32 offset, u32 tableBar = 0, u32 tableOffset = 0) {
    CapabilitySpec c;
    c.kind = kind;
    c.offset = offset;
    c.tableBar = tableBar;
    c.tableOffset = tableOffset;
    c.pbaBar = tableBar;
    return c;
}

class MsiTest : public ApiTest {
protected:
    void Open(const simhost::DeviceSpec& device) {
        simhost::HostSpec setup;
        setup.devices = {device};
        Start(setup, true);
        adapter_->Location = oxatest::SlotLocation(kSlot);
        adapter_->Functions.GetAdapterMsiXInterruptMask = MsixMask;
    }
    u32 LiveBar(u32 index) { return State().devices[0].bars[index]; }
};

simhost::DeviceSpec Function() {
    simhost::DeviceSpec d;
    d.slot = kSlot;
    d.model = "plain";
    return d;
}

TEST_F(MsiTest, CapabilitiesAndTheTablesBar) {
    struct Case {
        const char* name;
        std::vector<simhost::BarSpec> bars;  // over the default layout, from BAR 0
        std::vector<CapabilitySpec> capabilities;
        u32 msiOffset;   // 0: no MSI
        u32 msixOffset;  // 0: no MSI-X
        u32 tableBar;    // the BAR index that holds the table
        bool wideBar;    // a 64-bit BAR
        u32 tableOffset;
    } cases[] = {
        {"both, table in BAR 0",
         {},
         {Capability(CapabilityKind::PowerManagement, 0x48), Capability(CapabilityKind::Msi, 0x50),
          Capability(CapabilityKind::MsiX, 0x70, 0, 0x3000), Capability(CapabilityKind::PciExpress, 0xA0)},
         0x50,
         0x70,
         0,
         false,
         0x3000},
        {"table in a 64-bit BAR",
         {{0xC0000004, 0x20000}, {0x00000002, 0}},
         {Capability(CapabilityKind::MsiX, 0x40, 0, 0x2000)},
         0,
         0x40,
         0,
         true,
         0x2000},
        {"table in BAR 4",
         {{0, 0x20000}, {0, 0x20000}, {1, 32}, {}, {0, 0x4000}},
         {Capability(CapabilityKind::Msi, 0x60), Capability(CapabilityKind::MsiX, 0xC0, 4, 0x1000)},
         0x60,
         0xC0,
         4,
         false,
         0x1000},
        {"neither", {}, {Capability(CapabilityKind::PciExpress, 0x40)}, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simhost::DeviceSpec device = Function();
        for (size_t i = 0; i < c.bars.size(); i++) {
            device.bars[i] = c.bars[i];
        }
        device.capabilities = c.capabilities;
        Open(device);

        u32 offset = 0xDEAD;
        u8 present = 0xEE;
        EXPECT_EQ(_OxaGenericGetMsiCapabilities(adapter_, &offset, &present), 0u);
        EXPECT_EQ(offset, c.msiOffset);
        EXPECT_EQ(present, c.msiOffset != 0 ? 1u : 0u);

        u32 mask = 0xDEAD, tableOffset = 0xDEAD;
        u64 tableBar = 0xDEAD;
        offset = 0xDEAD;
        present = 0xEE;
        adapter_->Functions.GetMsiXCapabilities = _OxaGenericGetMsiXCapabilities;
        EXPECT_EQ(OxaGetMsiXCapabilities(adapter_, &mask, &tableBar, &tableOffset, &offset, &present), 0u);
        EXPECT_EQ(present, c.msixOffset != 0 ? 1u : 0u);
        if (c.msixOffset == 0) {
            EXPECT_EQ(tableBar + tableOffset + mask, 0u);
            EXPECT_EQ(offset, 0xDEADu);  // no capability, no offset
            continue;
        }
        EXPECT_EQ(offset, c.msixOffset);
        EXPECT_EQ(tableOffset, c.tableOffset);
        EXPECT_EQ(mask, 0x1Fu);
        u64 expectedBar = LiveBar(c.tableBar);
        if (c.wideBar) {
            expectedBar |= static_cast<u64>(LiveBar(c.tableBar + 1)) << 32;
        }
        EXPECT_EQ(tableBar, expectedBar);
        // The raw register, with its type bits.
        EXPECT_EQ(tableBar & 0x6u, c.wideBar ? 0x4u : 0u);
        EXPECT_EQ(tableBar >> 32, c.wideBar ? 2u : 0u);
    }
}

}  // namespace
