// The gigabit family's MSI-X tests (slot 80 and its three variants), the
// MSI/MSI-X switch against a capability whose enable bit does not take,
// slot 20 on the zqp and on a port without an MSI page, and the interrupt
// propagation check, against the gigabit model's MSI-X delivery.
#include "tests/support/diagnode.h"

#include "access/src/hwbus_i.h"
#include "adapters/module0/varo_d.h"
#include "adapters/module0/varo_i.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const OXA_STATUS kInterruptFailed = 0xC86B8002u;
const OXA_STATUS kFeatureUnsupported = 0xC86A2026u;
const u32 kMsixCap = 0x70;
const u32 kEntries = 25;

const char* Default() {
    return OXA_TEST_64BIT ? "x86_64" : "default";
}

// An MSI-X capability at 0x70 with its table at the start of BAR 3.
simhost::CapabilitySpec MsixCapability(u32 entries) {
    simhost::CapabilitySpec msix;
    msix.kind = simhost::CapabilityKind::MsiX;
    msix.offset = kMsixCap;
    msix.tableSize = entries;
    msix.tableBar = 3;
    msix.pbaBar = 3;
    msix.pbaOffset = 0x2000;
    return msix;
}

using DeviceEdit = std::function<void(simhost::DeviceSpec&)>;

simhost::HostSpec Host(
    const char* preset, const DeviceEdit& edit = [](simhost::DeviceSpec&) {}) {
    return oxatest::HostBuilder(preset).Driver().EditDevice(0, edit).Setup();
}

// The zqp with its capability's table size (25 by default) and a knob edit.
simhost::HostSpec Zqp(u32 entries, const std::function<void(simhost::GigabitFaultSpec&)>& knobs) {
    return Host("zqp", [=](simhost::DeviceSpec& d) {
        for (simhost::CapabilitySpec& c : d.capabilities) {
            if (c.kind == simhost::CapabilityKind::MsiX) {
                c.tableSize = entries;
            }
        }
        knobs(d.gigabitFaults);
    });
}

// The zqn host's port (MAC type 60) with an MSI-X capability over its
// BAR 3 window; the default host's port as a zqm (MAC type 31) with one.
simhost::HostSpec ZqnWithMsix() {
    return Host("zqn", [](simhost::DeviceSpec& d) { d.capabilities.push_back(MsixCapability(kEntries)); });
}
simhost::HostSpec ZqmWithMsix() {
    return Host(Default(), [](simhost::DeviceSpec& d) {
        d.device = 0x10D3;
        d.bars[3] = {0xFEB00000u, 0x4000};
        d.capabilities.push_back(MsixCapability(kEntries));
    });
}

class VaroMsix : public oxatest::DiagNodeTest {
protected:
    u32 Config(u32 offset) {
        const u32* w = reinterpret_cast<const u32*>(&node_->Location);
        u32 value = 0;
        OxaReadPciConfig32(w[0], w[1], w[2], w[3], offset / 4, &value);
        return value;
    }
    u32 MsiCap() {
        u32 cap = 0;
        u8 present = 0;
        OxaGetMsiCapabilities(node_->Handle, &cap, &present);
        return present != 0 ? cap : 0;
    }
    // Both capabilities' first dwords and every word of the first 25 entries.
    std::vector<u32> Saved() {
        std::vector<u32> words = {Config(kMsixCap), MsiCap() != 0 ? Config(MsiCap()) : 0};
        for (u32 i = 0; i < 4 * kEntries; i++) {
            u32 value = 0;
            EXPECT_EQ(OxaReadMsixMemory32(node_->Handle, i, &value), 0u);
            words.push_back(value);
        }
        return words;
    }
    // Two entries with words of their own, so that a restore must keep each.
    void SeedEntries() {
        for (u32 entry = 0; entry < 2; entry++) {
            for (u32 word = 0; word < 3; word++) {
                ASSERT_EQ(OxaWriteMsixMemory32(node_->Handle, 4 * entry + word, 0x1000u * (entry + 1) + 4 * word), 0u);
            }
        }
    }
    void ExpectResourcesGiven() {
        EXPECT_EQ(node_->MsiMessagePage, nullptr);
        EXPECT_EQ(node_->MsixMessagePage, nullptr);
        EXPECT_EQ(node_->MsixVectors, nullptr);
        EXPECT_EQ(node_->MsixVectorCount, 0u);
    }
    void ExpectReleasedClean() {
        EXPECT_EQ(TevoReleaseAdapter(node_), 0u);
        EXPECT_TRUE(State().dmaBlocks.empty()) << "nothing given back twice, nothing left";
    }
};

// The model's delivery rules, one vector at a time: cause 2 goes through
// entry 2 only while MSI-X is on, the function unmasked, the entry
// unmasked, the cause enabled and bus mastering on; what is held back is
// sent when the last of these lets go.
TEST_F(VaroMsix, ModelDeliversCauseThroughItsEntry) {
    Open(Host("zqp"));
    OXA_ADAPTER_HANDLE h = node_->Handle;
    u64 bus = 0;
    const OXA_UPTR page = _OxaAllocateDeviceDmaMemory(h, 4096, 4096, &bus, __FILE__, __LINE__);
    ASSERT_NE(page, 0u);
    auto message = [&]() {
        u32 value = 0;
        OxaKtoUMemcpy(&value, page, 4);
        OxaKMemset(page, 0, 4);
        return value;
    };
    auto write = [&](u32 offset, u32 value) { ASSERT_EQ(OxaWriteMacRegister32(h, offset, value), 0u); };
    const u32* w = reinterpret_cast<const u32*>(&node_->Location);
    auto control = [&](u32 value) { OxaWritePciConfig32(w[0], w[1], w[2], w[3], kMsixCap / 4, value); };
    const u32 cap = Config(kMsixCap);
    ASSERT_EQ(OxaWriteMsixMemory32(h, 8, static_cast<u32>(bus)), 0u);
    ASSERT_EQ(OxaWriteMsixMemory32(h, 9, static_cast<u32>(bus >> 32)), 0u);
    ASSERT_EQ(OxaWriteMsixMemory32(h, 10, 0xABCD), 0u);
    ASSERT_EQ(OxaWriteMsixMemory32(h, 11, 0), 0u);
    OxaKMemset(page, 0, 4);

    control(cap | 0xC0000000u);  // enabled, the function masked
    write(0x1524, 1u << 2);
    write(0x1520, 1u << 2);
    EXPECT_EQ(message(), 0u);
    EXPECT_EQ(Csr(0x5B68), 1u << 2) << "pending while the function is masked";
    control(cap | 0x80000000u);
    EXPECT_EQ(message(), 0xABCDu) << "the function's unmask sends it";
    EXPECT_EQ(Csr(0x5B68), 0u);
    EXPECT_EQ(Csr(0x1580), 1u << 2) << "the cause stays without EIAC";
    EXPECT_EQ(Csr(0x1580), 0u) << "read to clear";

    write(0x1528, 1u << 2);
    write(0x1520, 1u << 2);
    EXPECT_EQ(message(), 0u) << "a masked cause";
    write(0x1524, 1u << 2);
    EXPECT_EQ(message(), 0xABCDu) << "enabling a pending cause fires it";

    write(0x152C, 1u << 2);
    ASSERT_EQ(OxaWriteMsixMemory32(h, 11, 1), 0u);
    write(0x1520, 1u << 2);
    EXPECT_EQ(message(), 0u);
    EXPECT_EQ(Csr(0x5B68), 1u << 2) << "pending under the entry's mask";
    ASSERT_EQ(OxaWriteMsixMemory32(h, 11, 0), 0u);
    EXPECT_EQ(message(), 0xABCDu) << "the unmask sends it";
    EXPECT_EQ(Csr(0x5B68), 0u);
    EXPECT_EQ(Csr(0x1580), 0u) << "EIAC cleared the cause after the message";

    const u32 command = Config(0x04);
    OxaWritePciConfig32(w[0], w[1], w[2], w[3], 1, command & ~0x4u);
    write(0x1520, 1u << 2);
    EXPECT_EQ(message(), 0u) << "no bus mastering, no message";
    OxaWritePciConfig32(w[0], w[1], w[2], w[3], 1, command);

    u32 beyond = 0;
    ASSERT_EQ(OxaWriteMsixMemory32(h, 4 * kEntries + 3, 0), 0u);
    ASSERT_EQ(OxaReadMsixMemory32(h, 4 * kEntries + 3, &beyond), 0u);
    EXPECT_EQ(beyond, 1u) << "no entry beyond the table: masked, writes dropped";
    control(cap);
    _OxaFreeDeviceDmaMemory(h, page, __FILE__, __LINE__);
}

TEST_F(VaroMsix, SlotEightyWithoutVectorsPasses) {
    Open(Host(Default()));
    EXPECT_EQ(TevoTestAdapterMsiXInterrupt(node_), 0u);
    ExpectResourcesGiven();
    EXPECT_EQ(_TevoVaroTestMsiXInterrupts(node_), kFeatureUnsupported) << "MAC type without a variant";
    ExpectReleasedClean();
}

TEST_F(VaroMsix, ZqpVectorsCarryTheirComplement) {
    Open(Host("zqp"));
    ASSERT_EQ(OxaGetMacType(node_->Handle) & 0xFFFFu, OXA_VARO_MAC_ZQP);
    SeedEntries();
    const std::vector<u32> before = Saved();
    EXPECT_EQ(before[0] & 0x80000000u, 0u) << "MSI-X starts disabled";
    TevoSetExtendedInterruptCapabilities(node_);
    ASSERT_EQ(node_->MsixVectorCount, kEntries);
    EXPECT_EQ(_TevoZqpTestMsiXInterrupts(node_), 0u);
    for (u32 j = 0; j < kEntries; j++) {
        u32 target = 0;
        OxaKtoUMemcpy(&target, reinterpret_cast<OXA_UPTR>(node_->MsixVectors[j].MessageSlot), 4);
        EXPECT_EQ(target, ~(1u << j)) << "vector " << j;
    }
    EXPECT_EQ(Csr(0x1580) & 0xFFFFu, 0u) << "every cause auto-cleared";
    EXPECT_EQ(Saved(), before) << "capability dwords and table entries restored";
    _TevoFreeInterruptResources(node_);

    EXPECT_EQ(TevoTestAdapterMsiXInterrupt(node_), 0u);
    EXPECT_EQ(Saved(), before);
    ExpectResourcesGiven();
    ExpectReleasedClean();
}

TEST_F(VaroMsix, ZqpFaultsAndTableSize) {
    struct Case {
        const char* what;
        u32 entries;
        std::function<void(simhost::GigabitFaultSpec&)> knobs;
        OXA_STATUS status;
    } cases[] = {
        {"a dropped vector", kEntries, [](simhost::GigabitFaultSpec& f) { f.msixDropVectors = 1u << 3; },
         kInterruptFailed},
        {"a table of 8: vector 10 is not tested", 8, [](simhost::GigabitFaultSpec& f) { f.msixDropVectors = 1u << 10; },
         0},
        {"a table of 8: vector 7 is", 8, [](simhost::GigabitFaultSpec& f) { f.msixDropVectors = 1u << 7; },
         kInterruptFailed},
        {"MSI-X enable stuck off", kEntries, [](simhost::GigabitFaultSpec& f) { f.capabilityEnableStuck = 2; },
         kInterruptFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(Zqp(c.entries, c.knobs));
        SeedEntries();
        const std::vector<u32> before = Saved();
        EXPECT_EQ(TevoTestAdapterMsiXInterrupt(node_), c.status);
        EXPECT_EQ(Saved(), before) << "capability dwords and table entries restored";
        ExpectResourcesGiven();
        ExpectReleasedClean();
        Close();
    }
}

TEST_F(VaroMsix, SwitchRetriesAStuckEnableFiveTimes) {
    Open(Zqp(kEntries, [](simhost::GigabitFaultSpec& f) { f.capabilityEnableStuck = 3; }));
    TevoSetExtendedInterruptCapabilities(node_);
    const u32 msi = MsiCap();
    ASSERT_NE(msi, 0u);
    const u32 msiBefore = Config(msi);
    const u32 msixBefore = Config(kMsixCap);
    u32 savedMsi = 0;
    u32 savedMsix = 0;
    NowMs();  // the clock's first reading calibrates it
    const u64 start = NowMs();
    EXPECT_EQ(_TevoGenericSetMsiTypeInterrupts(node_, 0, 1, &savedMsi, &savedMsix), 0u);
    EXPECT_EQ(NowMs() - start, 50u) << "five writes 10 ms apart for the enable; the disable takes at once";
    EXPECT_EQ(Config(kMsixCap), msixBefore);
    EXPECT_EQ(savedMsix, msixBefore);
    EXPECT_EQ(savedMsi, msiBefore);

    // Without MSI-X in the node only the MSI capability changes.
    Close();
    Open(Host("zqp"));
    TevoSetExtendedInterruptCapabilities(node_);
    const u32 msixDword = Config(kMsixCap);
    const u32 msiDword = Config(msi);
    node_->MsixCapabilityOffset = 0;
    savedMsix = 0x1234;
    EXPECT_EQ(_TevoGenericSetMsiTypeInterrupts(node_, 1, 1, &savedMsi, &savedMsix), 0u);
    EXPECT_EQ(Config(kMsixCap), msixDword);
    EXPECT_EQ(savedMsix, 0x1234u);
    EXPECT_EQ(Config(msi), msiDword | 0x10000u);
    _TevoFreeInterruptResources(node_);
}

// The zqn and zqm routings are not the model's: both variants run to the
// end, fail and put back what they changed.
TEST_F(VaroMsix, ZqnAndZqmVariantsFailAndRestore) {
    struct Case {
        const char* what;
        simhost::HostSpec host;
        u32 mac;
        u32 vectors;
        u32 ctrlExtBit31;
    } cases[] = {
        {"zqn", ZqnWithMsix(), OXA_VARO_MAC_ZQN, 10, 0},
        {"zqm", ZqmWithMsix(), OXA_VARO_MAC_ZQM, 5, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.host);
        ASSERT_EQ(OxaGetMacType(node_->Handle) & 0xFFFFu, c.mac);
        SeedEntries();
        const std::vector<u32> before = Saved();
        TevoSetExtendedInterruptCapabilities(node_);
        ASSERT_EQ(node_->MsixVectorCount, c.vectors);
        EXPECT_EQ(_TevoVaroTestMsiXInterrupts(node_), kInterruptFailed);
        EXPECT_EQ(Saved(), before);
        EXPECT_EQ(Csr(0x0018) & 0x80000000u, c.ctrlExtBit31);
        _TevoFreeInterruptResources(node_);
        Close();
    }
}

// Slot 20 runs the MSI test after the ICS/ICR test where the port has an
// MSI page (the zqp, over its 23 causes), and only the ICS/ICR test on a
// MAC type 8 port, where a withheld message cannot fail it.
TEST_F(VaroMsix, SlotTwentyOnZqpAndWithoutMsiPage) {
    struct Case {
        const char* what;
        const char* preset;
        bool withheld;
        OXA_STATUS status;
    } cases[] = {
        {"zqp", "zqp", false, 0},
        {"zqp, messages withheld", "zqp", true, kInterruptFailed},
        {"MAC type 8, messages withheld", "zqf", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(Host(c.preset, [&](simhost::DeviceSpec& d) { d.gigabitFaults.msiNotDelivered = c.withheld; }));
        EXPECT_EQ(TevoTestAdapterInterrupt(node_), c.status);
        ExpectResourcesGiven();
        ExpectReleasedClean();
        Close();
    }
}

TEST_F(VaroMsix, InterruptPropagatesOnce) {
    Open(Host(Default()));
    EXPECT_EQ(_TevoVaroTestInterruptPropagation(node_), 1u);
}

}  // namespace
