// The SR-IOV capability of the 10-gigabit ports: the presets' second and
// third generations carry it at 0x160 (64 VFs from routing offset 0x180,
// stride 2), and module 3 reports the VF count from it, enables and
// disables the VFs, lists them and describes each.
#include "tests/tengig/module3_port.h"

#include "access/src/devicegen_i.h"
#include "access/src/oxaos.h"
#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"
#include "shared/mika/mika_regs.h"

#include <cstring>

namespace {

using tgtest::Module3Port;

TEST_F(Module3Port, VfCountOfEachGeneration) {
    const struct {
        const char* preset;
        u32 vfs;
    } rows[] = {{"zrn", 64}, {"zrp", 64}, {"zrm", 0}};
    for (const auto& row : rows) {
        OXA_ADAPTER_HANDLE handle = Start(row.preset);
        ASSERT_NE(handle, nullptr);
        // The first generation leaves the slot empty.
        EXPECT_EQ(handle->Functions.GetNoOfVfsSupported == nullptr, row.vfs == 0) << row.preset;
        if (row.vfs != 0) {
            EXPECT_EQ(OxaGetNoOfVfsSupported(handle), row.vfs) << row.preset;
        }
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&handle->Location);
        u32 header = 0;
        u32 placement = 0;
        ASSERT_EQ(OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0x58, &header), 0u);
        ASSERT_EQ(OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], 0x5D, &placement), 0u);
        if (row.vfs != 0) {
            EXPECT_EQ(header & 0xFFFFu, 0x10u);
            EXPECT_EQ(placement, 0x00020180u);
        } else {
            EXPECT_NE(header & 0xFFFFu, 0x10u);
        }
        Again();
    }
}

struct Mail {
    u16 VfNumber;
    u16 Size;
    u32 Words[16];
};

// The PF's mail: a send lands in the VF's buffer; a receive waits for the
// VF's request bit, takes the message once and times out on the next.
TEST_F(Module3Port, PhysicalFunctionMail) {
    OXA_ADAPTER_HANDLE pf = Start("zrn");
    ASSERT_NE(pf, nullptr);
    Mail out = {2, 3, {0x11110001u, 0x11110002u, 0x11110003u}};
    ASSERT_EQ(OxaSendVirtualMail(pf, &out), 0u);
    EXPECT_EQ(Reg(0x13000 + 64 * 2), 0x11110001u);
    EXPECT_EQ(Reg(0x13000 + 64 * 2 + 8), 0x11110003u);
    // The sent bit clears itself and shows as the VF's "PF message waiting".
    EXPECT_EQ(Reg(0x04B00 + 4 * 2) & 0x1u, 0u);
    EXPECT_EQ(Reg(0x04C00 + 4 * 2) & 0x10u, 0x10u);
    Mail tooLong = {2, 17, {}};
    EXPECT_EQ(OxaSendVirtualMail(pf, &tooLong), OXA_STATUS_TIMEOUT());

    // VF 20's request (its control word at 0x04C50) shows in bit 4 of 0x714.
    for (u32 i = 0; i < 3; ++i) {
        SetReg(0x13000 + 64 * 20 + 4 * i, 0x22220001u + i);
    }
    SetReg(0x04C00 + 4 * 20, 0x1);
    EXPECT_EQ(Reg(0x0714) & (1u << 4), 1u << 4);
    Mail in = {20, 3, {}};
    ASSERT_EQ(OxaReceiveVirtualMail(pf, &in), 0u);
    EXPECT_EQ(in.Words[0], 0x22220001u);
    EXPECT_EQ(in.Words[2], 0x22220003u);
    EXPECT_EQ(Reg(0x0714) & (1u << 4), 0u);
    Mail again = {20, 3, {}};
    const uint64_t before = simhost::VirtualClockNs();
    EXPECT_EQ(OxaReceiveVirtualMail(pf, &again), OXA_STATUS_TIMEOUT());
    const uint64_t waited = simhost::VirtualClockNs() - before;
    EXPECT_GE(waited, 4900000000ull);
    EXPECT_LT(waited, 6000000000ull);
    EXPECT_EQ(again.Words[0], 0u);
}

// ---- Enabling, listing and describing VFs ----

class Module3Sriov : public Module3Port {
protected:
    OXA_ADAPTER_HANDLE Pf(const char* preset = "zrn") {
        Global_MikaVfCount = 0;
        pf_ = Start(preset, tgtest::PortEdit(), 0xFF000000u);
        return pf_;
    }
    u32 Config(u32 dword) {
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&pf_->Location);
        u32 value = 0;
        EXPECT_EQ(OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], dword, &value), 0u);
        return value;
    }
    // VF i's configuration dword through the port's window.
    u32 VfConfig(u32 vf, u32 dword) {
        SetReg(0x11088, 0x80000000u | (vf << 16) | (4 * dword));
        const u32 value = Reg(0x1108C);
        SetReg(0x11088, 0);
        return value;
    }
    // The port registers the enable sets up, as a snapshot.
    std::vector<u32> PoolRegisters(u32 entries) {
        std::vector<u32> out;
        for (u32 offset : {0x05818u, 0x11000u, 0x11050u, 0x00898u, 0x051B0u, 0x04900u, 0x08120u}) {
            out.push_back(Reg(offset));
        }
        for (u32 n = 0; n <= entries; ++n) {
            out.push_back(Reg(MIKA_RAL(n)));
            out.push_back(Reg(MIKA_RAH(n)));
            out.push_back(Reg(MIKA_MPSAR_LO(n)));
            out.push_back(Reg(MIKA_MPSAR_HI(n)));
        }
        return out;
    }
    OXA_ADAPTER_HANDLE pf_ = NULL;
};

// A fresh enable: NumVFs, memory space then VF enable 5 ms apart, the
// pools with the VFs' derived addresses, bus mastering and the port's
// virtualisation registers.
TEST_F(Module3Sriov, EnablingSetsUpEachVf) {
    const struct {
        u32 request;
        u32 count;
    } rows[] = {{4, 4}, {70, 64}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        ASSERT_NE(Pf(), nullptr);
        u8 mac[6] = {};
        ASSERT_EQ(OxaReadAdapterMacAddress(pf_, mac), 0u);
        const u32 rttdcs = Reg(MIKA_RTTDCS);
        const uint64_t before = simhost::VirtualClockNs();
        ASSERT_EQ(OxaEnableVirtualDevices(pf_, row.request, 1), 0u);
        EXPECT_GE(simhost::VirtualClockNs() - before, 10000000ull);
        EXPECT_EQ(Global_MikaVfCount, row.count);
        EXPECT_EQ(Config(0x5C) & 0xFFFFu, row.count);
        EXPECT_EQ(Config(0x5A) & 0x9u, 0x9u);
        EXPECT_EQ(Reg(0x05818) & 0xAu, 0xAu);
        EXPECT_EQ(Reg(MIKA_MPSAR_LO(0)) & 1u, 1u);
        for (u32 i = 0; i < row.count; ++i) {
            const u32 n = i + 1;
            const u32 low = mac[0] | mac[1] << 8 | static_cast<u8>(mac[2] + n) << 16 | static_cast<u32>(mac[3]) << 24;
            EXPECT_EQ(Reg(MIKA_RAL(n)), low) << "entry " << n;
            EXPECT_EQ(Reg(MIKA_RAH(n)) & 0x8000FFFFu, 0x80000000u | mac[4] | mac[5] << 8) << "entry " << n;
            // VF 32 on is selected in the entry's high word.
            EXPECT_EQ(Reg(MIKA_MPSAR_LO(n)), i < 32 ? 1u << i : 0u) << "entry " << n;
            EXPECT_EQ(Reg(MIKA_MPSAR_HI(n)), i < 32 ? 0u : 1u << (i - 32)) << "entry " << n;
            EXPECT_EQ(VfConfig(i, 1) & 0x4u, 0x4u) << "vf " << i;
        }
        if (row.count < 64) {
            EXPECT_EQ(VfConfig(row.count, 1), 0u);  // no more
        }
        EXPECT_EQ(Reg(0x11000) & 0x3u, 0x3u);
        EXPECT_EQ(Reg(0x11050) & 0x04C4B402u, 0x04C4B402u);
        EXPECT_EQ(Reg(0x00898) & 0xC000u, 0x8000u);
        EXPECT_EQ(Reg(0x051B0) & 1u, 1u);
        EXPECT_EQ(Reg(0x08120) & 0xFu, 0xAu);
        EXPECT_EQ(Reg(MIKA_RTTDCS), rttdcs);
        Again();
    }
}

// Enabling again while VFs are on stores the new count and changes
// nothing else; disabling clears the capability's bits (all 16 of NumVFs)
// and the virtualisation bits.
TEST_F(Module3Sriov, EnablingAgainAndDisabling) {
    ASSERT_NE(Pf(), nullptr);
    ASSERT_EQ(OxaEnableVirtualDevices(pf_, 18, 1), 0u);
    const std::vector<u32> pools = PoolRegisters(24);
    const u32 control = Config(0x5A);
    ASSERT_EQ(OxaEnableVirtualDevices(pf_, 24, 1), 0u);
    EXPECT_EQ(Global_MikaVfCount, 24u);
    EXPECT_EQ(Config(0x5C) & 0xFFFFu, 18u);
    EXPECT_EQ(Config(0x5A), control);
    EXPECT_EQ(PoolRegisters(24), pools);

    ASSERT_EQ(OxaEnableVirtualDevices(pf_, 0, 0), 0u);
    EXPECT_EQ(Global_MikaVfCount, 0u);
    EXPECT_EQ(Config(0x5A) & 0x9u, 0u);
    EXPECT_EQ(Config(0x5C) & 0xFFFFu, 0u);
    EXPECT_EQ(Reg(0x11000) & 0x3u, 0u);
    EXPECT_EQ(Reg(0x11050) & 0x04C4B403u, 0u);
    EXPECT_EQ(Reg(0x00898) & 0xC000u, 0u);
    EXPECT_EQ(Reg(0x051B0) & 1u, 0u);
    EXPECT_EQ(Reg(0x08120) & 0x2u, 0u);
    // A new enable finds none and writes its own count.
    ASSERT_EQ(OxaEnableVirtualDevices(pf_, 2, 1), 0u);
    EXPECT_EQ(Config(0x5C) & 0xFFFFu, 2u);
}

TEST_F(Module3Sriov, AConfigurationCopyThatCannotBeMadeChangesNothing) {
    ASSERT_NE(Pf(), nullptr);
    const std::vector<u32> pools = PoolRegisters(4);
    Global_OxaFailAllocations = 1;
    EXPECT_EQ(OxaEnableVirtualDevices(pf_, 4, 1), OXA_STATUS_RESOURCE_ALLOCATION());
    Global_OxaFailAllocations = 0;
    EXPECT_EQ(Global_MikaVfCount, 0u);
    EXPECT_EQ(Config(0x5C) & 0xFFFFu, 0u);
    EXPECT_EQ(Config(0x5A) & 0x9u, 0u);
    EXPECT_EQ(PoolRegisters(4), pools);
}

// The scan writes one location per enabled VF, never past the caller's
// room, and answers "Not enough space" with the count when there are more.
TEST_F(Module3Sriov, ScanListsTheEnabledVfs) {
    const struct {
        u32 enabled;
        u32 room;  // 0xFFFFFFFF: no array
        u32 written;
        bool enough;
    } rows[] = {{4, 0xFFFFFFFFu, 0, false}, {4, 2, 2, false}, {4, 8, 4, true}, {18, 18, 18, true}, {0, 4, 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.enabled << " in " << row.room);
        ASSERT_NE(Pf(), nullptr);
        if (row.enabled != 0) {
            ASSERT_EQ(OxaEnableVirtualDevices(pf_, row.enabled, 1), 0u);
        }
        OXA_DEVICE_LOCATION list[20];
        memset(list, 0xEE, sizeof(list));
        u32 count = row.room == 0xFFFFFFFFu ? 0 : row.room;
        const OXA_STATUS status = OxaScanForEnabledVirtualDevices(pf_, row.room == 0xFFFFFFFFu ? NULL : list, &count);
        EXPECT_EQ(status, row.enough ? 0u : OXA_STATUS_NOT_ENOUGH_SPACE());
        EXPECT_EQ(count, row.enabled);
        const _OXA_LOCATION_WORDS pf = OxaLocationWords(&pf_->Location);
        for (u32 i = 0; i < 20; ++i) {
            const OXA_DEVICE_LOCATION& l = list[i];
            if (i >= row.written) {
                EXPECT_EQ(l.Marker, 0xEEEEEEEEu) << i;
                continue;
            }
            EXPECT_EQ(l.Bus, pf_->Location.Bus);
            EXPECT_EQ(l.DeviceFunction, 48 + 2 * i) << i;
            EXPECT_EQ(l.Marker, 0xA55A5AA5u);
            EXPECT_EQ(l.ParentWord, pf.Word[0]);
            EXPECT_EQ(l.ModuleNumber, 3u);
            EXPECT_EQ(l.IsVirtual, 1u);
        }
        Again();
    }
}

// The port's second function puts bit 7 in byte 1.
TEST_F(Module3Sriov, ScanOnTheSecondPort) {
    ASSERT_NE(Pf(), nullptr);
    OXA_ADAPTER_HANDLE second = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 1, 0, 1), 0, 0, 0, NULL, &second, 0xFF000000u), 0u);
    ASSERT_EQ(OxaEnableVirtualDevices(second, 3, 1), 0u);
    OXA_DEVICE_LOCATION list[3];
    u32 count = 3;
    ASSERT_EQ(OxaScanForEnabledVirtualDevices(second, list, &count), 0u);
    EXPECT_EQ(list[2].DeviceFunction, 0x80 | (48 + 4));
    EXPECT_EQ(list[2].ParentWord, OxaLocationWords(&second->Location).Word[0]);
}

// The record of a VF location: the VF device id under its parent's MAC
// type, the parent's ids, revision and resources.
TEST_F(Module3Sriov, DeviceInformationOfAVf) {
    const struct {
        const char* preset;
        u16 device;
    } rows[] = {{"zrn", 0x10ED}, {"zrp", 0x1515}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.preset);
        ASSERT_NE(Pf(row.preset), nullptr);
        ASSERT_EQ(OxaEnableVirtualDevices(pf_, 2, 1), 0u);
        OXA_DEVICE_LOCATION list[2];
        u32 count = 2;
        ASSERT_EQ(OxaScanForEnabledVirtualDevices(pf_, list, &count), 0u);
        const _OXA_LOCATION_WORDS pw = OxaLocationWords(&pf_->Location);
        OXA_DEVICE parent = {};
        ASSERT_EQ(OxaGetDeviceInformation(pw.Word[0], pw.Word[1], pw.Word[2], pw.Word[3], &parent), 0u);
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&list[1]);
        OXA_DEVICE vf = {};
        ASSERT_EQ(OxaGetDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &vf), 0u);
        // The record is packed: its fields are compared by value.
        EXPECT_EQ(static_cast<u32>(vf.Marker), 0xA55A5AA5u);
        EXPECT_EQ(static_cast<u32>(vf.DeviceId), static_cast<u32>(row.device));
        EXPECT_EQ(static_cast<u32>(vf.VendorId), static_cast<u32>(parent.VendorId));
        EXPECT_EQ(static_cast<u32>(vf.SubsystemId), static_cast<u32>(parent.SubsystemId));
        EXPECT_EQ(static_cast<u32>(vf.SubsystemVendorId), static_cast<u32>(parent.SubsystemVendorId));
        EXPECT_EQ(static_cast<u32>(vf.RevisionId), static_cast<u32>(parent.RevisionId));
        EXPECT_EQ(static_cast<u32>(vf.BaseClass), 2u);
        EXPECT_EQ(static_cast<u32>(vf.ResourceCount), 2u);
        EXPECT_EQ(memcmp(vf.Resources, parent.Resources, sizeof(vf.Resources)), 0);
        EXPECT_EQ(memcmp(&vf.Location, &list[1], sizeof(vf.Location)), 0);
        Again();
    }
}

// Locations that are no VF of a zrn or zrp: byte 14 clear, a zrm parent,
// and VF indexes from 40 on, whose byte 1 wraps below the first VF.
TEST_F(Module3Sriov, LocationsThatAreNoVf) {
    ASSERT_NE(Pf(), nullptr);
    const _OXA_LOCATION_WORDS pw = OxaLocationWords(&pf_->Location);
    auto location = [&](u32 index, u8 virt) {
        OXA_DEVICE_LOCATION l = pf_->Location;
        l.DeviceFunction = static_cast<u8>((48 + 2 * index) & 0x7F);
        l.Marker = 0xA55A5AA5u;
        l.ParentWord = pw.Word[0];
        l.ModuleNumber = 3;
        l.IsVirtual = virt;
        return OxaLocationWords(&l);
    };
    const struct {
        u32 index;
        u8 virt;
        OXA_STATUS status;
    } rows[] = {{39, 1, 0u},
                {40, 1, OXA_STATUS_INVALID_PCI_SLOT()},
                {48, 1, OXA_STATUS_INVALID_PCI_SLOT()},
                {2, 0, OXA_STATUS_INVALID_PCI_SLOT()}};
    for (const auto& row : rows) {
        const _OXA_LOCATION_WORDS w = location(row.index, row.virt);
        OXA_DEVICE vf = {};
        EXPECT_EQ(OxaModuleGetDeviceInformationModule3(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &vf), row.status)
            << row.index;
    }
    Again();
    ASSERT_NE(Pf("zrm"), nullptr);
    const _OXA_LOCATION_WORDS zrm = location(1, 1);
    OXA_DEVICE vf = {};
    vf.DeviceId = 0x1234;
    EXPECT_EQ(OxaGetDeviceInformation(zrm.Word[0], zrm.Word[1], zrm.Word[2], zrm.Word[3], &vf),
              OXA_STATUS_INVALID_PCI_SLOT());
    EXPECT_EQ(static_cast<u32>(vf.DeviceId), 0u);
}

}  // namespace
