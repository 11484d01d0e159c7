// Module 0's virtual-function adapter: the VF table, and a VF of a zqp
// opened through the public API on a simulated host, with its parent PF
// opened beside it.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxamain.h"
#include "access/src/oxamodules.h"
#include "simhost/simhost.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- The VF table ----

// The slots a VF fills; every other slot is empty.
const std::set<u32> kVfSlots = {
    0,   1,   2,   3,   4,   8,   9,   12,  16,  17,  18,  32,  34,  35,  36,  40,  41,  42,  43,  44,  46,  47,  48,
    49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  63,  64,  65,  108, 109, 110, 116, 118, 119, 120, 121,
    122, 123, 124, 125, 126, 128, 129, 130, 131, 133, 134, 135, 137, 139, 152, 160, 161, 166, 174, 175, 176, 185,
};

TEST(Module0VfTable, FillsExactlyTheVfSlots) {
    std::vector<u8> storage(sizeof(OXA_ADAPTER_STRUCTURE), 0);
    OXA_ADAPTER_HANDLE adapter = reinterpret_cast<OXA_ADAPTER_HANDLE>(storage.data());
    // Whatever a slot held before, only the VF's slots are left filled.
    memset(&adapter->Functions, 0x5A, sizeof(adapter->Functions));
    _OxaVaroVirtInitAdapterFunctions(adapter);
    std::vector<OXA_UPTR> slots(OXA_ADAPTER_FUNCTION_COUNT);
    memcpy(slots.data(), &adapter->Functions, sizeof(adapter->Functions));
    for (u32 slot = 0; slot < OXA_ADAPTER_FUNCTION_COUNT; ++slot) {
        EXPECT_EQ(slots[slot] != 0, kVfSlots.count(slot) == 1) << "slot " << slot;
    }
    const OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    EXPECT_EQ(f.InitializeAdapter, &_OxaVaroVirtInitializeAdapter);
    EXPECT_EQ(f.ReadMacRegister32, &_OxaVaroVirtReadMacRegister32);
    EXPECT_EQ(f.WriteMacRegister32, &_OxaVaroVirtWriteMacRegister32);
    // The VF's statistics registers, the PF's clear.
    EXPECT_EQ(f.GetAdapterStatistics, &_OxaVaroVirtGetAdapterStatistics);
    EXPECT_EQ(f.ClearAdapterStatistics, &OxaVaroClearAdapterStatistics);
    EXPECT_EQ(f.UpdateTxRxStatistics, &_OxaVaroVirtUpdateTxRxStatistics);
    EXPECT_EQ(f.SendVirtualMail, &_OxaVaroSendVirtualFunctionMail);
    EXPECT_EQ(f.ReceiveVirtualMail, &_OxaVaroRcvVirtualFunctionMail);
    EXPECT_EQ(f.GetMsixMemorySize(adapter), 0x4000u);
    EXPECT_EQ(f.GetAdapterMsiXInterruptMask(adapter), 7u);
    EXPECT_EQ(f.GetAdapterFamily(adapter), 0);
    EXPECT_EQ(f.InitializeOffloadCapabilities(adapter), 0u);
    EXPECT_EQ(adapter->OffloadCapabilities, 0x2055u);
}

// The vendor-device test takes every shared-code type above the zqn's.
TEST(Module0VfTable, TheVendorDeviceTestTakesTheTypesAboveTheZqn) {
    const struct {
        u16 device;
        BOOLEAN vf;
    } rows[] = {{0x10CA, TRUE}, {0x10C9, TRUE}, {0x10A7, FALSE}, {0x105E, FALSE}, {0x0000, FALSE}};
    for (const auto& row : rows) {
        PCI_DEVICE header;
        memset(&header, 0, sizeof(header));
        header.VendorId = 0x8086;
        header.DeviceId = row.device;
        EXPECT_EQ(_OxaVaroVirtIsSupportedVendorDevice(&header), row.vf) << std::hex << row.device;
    }
}

// ---- A VF of a zqp on a simulated host ----

const OXA_STATUS kInvalidMacRegister = 0xC86A2006u;
const OXA_STATUS kNotValidPciSlot = 0xC86A4006u;
const char* const kPfSlot = "0000:04:00.0";
const u8 kStationAddress[6] = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};

// The zqp at 04:00.0 with its SR-IOV capability; its PF opened for the
// diagnostics with two VFs enabled; the VFs' locations from its scan.
class Module0Vf : public oxatest::CoreHostTest {
protected:
    // otherPort: a zqj at 05:00.0 besides.
    void StartHost(bool pfDriverStandIn, bool otherPort = false) {
        simhost::HostSpec setup = oxatest::DriverHost();
        setup.machine = oxatest::TreeMachine();
        setup.release = OXA_TEST_64BIT ? "2.6.32-5-amd64" : "2.6.32-5-686";
        simhost::DeviceSpec zqp;
        zqp.slot = kPfSlot;
        zqp.device = 0x10C9;
        simhost::ExtendedCapabilitySpec iov;
        iov.id = 0x10;
        iov.length = 0x40;
        iov.offset = 0x160;
        zqp.extendedCapabilities = {iov};
        zqp.pfDriverStandIn = pfDriverStandIn;
        // The station address 00:1B:21:0A:0B:0C and a valid checksum.
        std::vector<u16> image(0x40, 0);
        image[0] = 0x1B00;
        image[1] = 0x0A21;
        image[2] = 0x0C0B;
        oxatest::SealChecksum(image);
        zqp.eeprom = "zqp.eeprom";
        zqp.eepromBytes = {oxatest::WordRun(image)};
        setup.devices = {zqp};
        if (otherPort) {
            simhost::DeviceSpec zqj;
            zqj.slot = "0000:05:00.0";
            zqj.device = 0x105E;
            zqj.eeprom = "zqj.eeprom";
            zqj.eepromBytes = {oxatest::WordRun(image)};
            setup.devices.push_back(zqj);
        }
        MakeHost(setup);
        ASSERT_EQ(oxatest::ReconnectCore(), 0u);
        debugFile_ = HostFile("debug.log");
        ASSERT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
    }
    void TearDown() override {
        OxaDebugPrintCloseFile();
        OxaEnableDebugPrint(0);
        oxatest::CoreHostTest::TearDown();
    }
    // The PF opened, VFs enabled and listed.
    void EnableVfs(u32 count = 2) {
        ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 4, 0, 0), 0, 0, 0, NULL, &pf_, OXA_INIT_DIAGNOSTICS), 0u);
        ASSERT_EQ(OxaEnableVirtualDevices(pf_, count, 1), 0u);
        vfs_.assign(count, OXA_DEVICE_LOCATION());
        u32 listed = count;
        ASSERT_EQ(OxaScanForEnabledVirtualDevices(pf_, vfs_.data(), &listed), 0u);
        ASSERT_EQ(listed, count);
    }
    OXA_ADAPTER_HANDLE OpenVf(u32 n, u32 flags) {
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&vfs_[n]);
        OXA_ADAPTER_HANDLE vf = NULL;
        EXPECT_EQ(OxaInitializeAdapter(w.Word[0], w.Word[1], w.Word[2], w.Word[3], NULL, &vf, flags), 0u);
        return vf;
    }
    u32 VfRegister(u32 n, u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, kPfSlot, simhost::VfBar(n), offset, 4, &value));
        return value;
    }
    u32 PfRegister(u32 offset) {
        u32 value = 0;
        EXPECT_TRUE(simhost::ReadRegister(host_, kPfSlot, 0, offset, 4, &value));
        return value;
    }
    std::string DebugLog() {
        OxaDebugPrintCloseFile();
        const std::string text = oxatest::ReadFile(debugFile_);
        EXPECT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
        return text;
    }
    bool Logged(const std::string& line) { return DebugLog().find(line) != std::string::npos; }
    void ClearLog() {
        OxaDebugPrintCloseFile();
        oxatest::WriteFile(debugFile_, "");
        EXPECT_EQ(OxaDebugPrintOpenFile(debugFile_.c_str()), 0u);
    }

    OXA_ADAPTER_HANDLE pf_ = NULL;
    std::vector<OXA_DEVICE_LOCATION> vfs_;
    std::string debugFile_;
};

// A VF opens with its parent opened with flags 0 beside it; its station
// address is the parent's receive-address entry of its number; its
// register window is its own 16 KB.
TEST_F(Module0Vf, OpensWithItsParentAndItsOwnWindow) {
    StartHost(false);
    EnableVfs();
    u8 pfMac[6] = {0};
    ASSERT_EQ(OxaReadAdapterMacAddress(pf_, pfMac), 0u);
    OXA_ADAPTER_HANDLE vf = OpenVf(1, 0);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(OXA_VARO_TYPE(vf), OXA_VARO_MAC_ZQP_VF);
    EXPECT_EQ(vf->VirtualFunction, 1u);
    OXA_ADAPTER_HANDLE parent = vf->ParentHandle;
    ASSERT_TRUE(_OxaIsHandleValidFunc(parent));
    EXPECT_NE(parent, pf_);
    EXPECT_EQ(parent->InitFlags, 0u);
    EXPECT_EQ(OXA_VARO_TYPE(parent), OXA_VARO_MAC_ZQP);
    EXPECT_EQ(memcmp(&parent->Location, &pf_->Location, sizeof(pf_->Location)), 0);
    EXPECT_EQ(OxaGetTxQueueCount(vf), 2u);
    EXPECT_EQ(OxaGetRxQueueCount(vf), 2u);

    u8 mac[6] = {0};
    ASSERT_EQ(OxaReadAdapterMacAddress(vf, mac), 0u);
    const u8 derived[6] = {0x00, 0x1B, 0x22, 0x0A, 0x0B, 0x0C};
    EXPECT_EQ(memcmp(pfMac, kStationAddress, 6), 0);
    EXPECT_EQ(memcmp(mac, derived, 6), 0) << "VF 1: the third byte plus 1";

    // Register access: offsets off the VF's list are reported and still
    // reached below 0x4000; from 0x4000 they are refused.
    OxaEnableDebugPrint(OXA_DEBUG_MAC_READS | OXA_DEBUG_MAC_WRITES);
    const struct {
        u32 offset;
        OXA_STATUS status;
        const char* line;  // NULL: nothing reported
    } writes[] = {
        {0x3000, 0, "Write of illegal register offset 0x03000"},
        {0x2818, 0, NULL},
        {0x4000, kInvalidMacRegister, "Write of illegal register offset 0x04000"},
        {0x3FFE, kInvalidMacRegister, "Write of illegal register offset 0x03ffe"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.offset);
        ClearLog();
        EXPECT_EQ(OxaWriteMacRegister32(vf, w.offset, 0x5A5A0000u | w.offset), w.status);
        if (w.status == 0) {
            EXPECT_EQ(VfRegister(1, w.offset), 0x5A5A0000u | w.offset);
            EXPECT_EQ(VfRegister(0, w.offset), 0u) << "VF 0's register file is another";
            u32 value = 0;
            EXPECT_EQ(OxaReadMacRegister32(vf, w.offset, &value), 0u);
            EXPECT_EQ(value, 0x5A5A0000u | w.offset);
        }
        const std::string log = DebugLog();
        if (w.line != NULL) {
            EXPECT_NE(log.find(w.line), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("illegal register"), std::string::npos) << log;
        }
    }
    ClearLog();
    u32 value = 0;
    EXPECT_EQ(OxaReadMacRegister32(vf, 0x3000, &value), 0u);
    EXPECT_TRUE(Logged("Read of illegal register offset 0x03000"));
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
}

// Link and media are the parent's; a link change is reported once per
// process, whichever VF asks; the units are switched in the parent's
// per-pool registers and the VF's queues.
TEST_F(Module0Vf, LinkThroughTheParentAndTheUnits) {
    StartHost(false);
    EnableVfs();
    OXA_ADAPTER_HANDLE vf = OpenVf(1, 0);
    ASSERT_NE(vf, nullptr);
    OXA_ADAPTER_HANDLE other = OpenVf(0, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(OxaHasLinkChanged(vf));
    EXPECT_FALSE(OxaHasLinkChanged(vf));
    EXPECT_FALSE(OxaHasLinkChanged(other));
    EXPECT_EQ(OxaGetMediaType(vf), OxaGetMediaType(pf_));
    OXA_LINK_STATE mine, parents;
    memset(&mine, 0, sizeof(mine));
    memset(&parents, 0, sizeof(parents));
    mine.Size = parents.Size = sizeof(mine);
    EXPECT_EQ(OxaGetLinkState(vf, &mine), OxaGetLinkState(pf_, &parents));
    EXPECT_EQ(mine.LinkEstablished, parents.LinkEstablished);
    EXPECT_EQ(mine.LinkSpeedDuplex, parents.LinkSpeedDuplex);

    EXPECT_EQ(OxaSetTransmitUnit(vf, 1), 0u);
    EXPECT_NE(PfRegister(0x0C90) & (1u << 1), 0u);
    EXPECT_NE(PfRegister(0x0400) & 0x2u, 0u);
    EXPECT_NE(VfRegister(1, 0x3828) & 0x02000000u, 0u);
    EXPECT_TRUE(OxaIsQueueEnabled(vf, 0, 1));
    EXPECT_FALSE(OxaIsQueueEnabled(vf, 2, 1)) << "a VF has two queues";
    // Opened without rings: the receive unit is refused, with neither the
    // VF's queue nor its tail nor the parent's pool and receive control
    // touched.
    const u32 tail = VfRegister(1, 0x2818);
    const u32 pools = PfRegister(0x0C8C);
    const u32 rctl = PfRegister(0x0100);
    EXPECT_EQ(OxaSetReceiveUnit(vf, 1), OXA_STATUS_RESOURCE_UNAVAILABLE());
    EXPECT_EQ(VfRegister(1, 0x2828) & 0x02000000u, 0u);
    EXPECT_EQ(VfRegister(1, 0x2818), tail);
    EXPECT_EQ(PfRegister(0x0C8C), pools);
    EXPECT_EQ(PfRegister(0x0100), rctl);
    EXPECT_EQ(OxaSetTransmitUnit(vf, 0), 0u);
    EXPECT_EQ(OxaSetReceiveUnit(vf, 0), 0u);
    EXPECT_EQ(VfRegister(1, 0x3828) & 0x02000000u, 0u);
    EXPECT_NE(PfRegister(0x0C90) & (1u << 1), 0u) << "the pool enables stay the PF's";

    // The VF's configuration dwords through the parent's window.
    EXPECT_EQ(_OxaVaroVirtWritePciConfig32(vf, 3, 0x12345678u), 0u);
    EXPECT_EQ(PfRegister(0x5B8C), 0x12345678u);
    EXPECT_EQ(PfRegister(0x5B88), 0u);
}

// A start with the shared code's VF port: the PF (played by the model)
// answers the VF's reset; the queues take advanced descriptors only.
TEST_F(Module0Vf, StartsWithAdvancedDescriptorsOnly) {
    StartHost(true);
    EnableVfs();
    OXA_ADAPTER_HANDLE vf = OpenVf(1, OXA_INIT_DIAGNOSTICS);
    ASSERT_NE(vf, nullptr);
    OxaEnableDebugPrint(OXA_DEBUG_RESET);
    ASSERT_EQ(OxaStartAdapter(vf), 0u);
    EXPECT_EQ(OxaGetTxDescriptorType(vf), 1u);
    EXPECT_EQ(OxaGetRxDescriptorType(vf), 1u);
    // SRRCTL of queue 0: drop enable, advanced descriptors, 4 KB buffers.
    const u32 srrctl = VfRegister(1, 0x280C);
    EXPECT_EQ(srrctl & 0x80000000u, 0x80000000u);
    EXPECT_EQ(srrctl & 0x06000000u, 0x02000000u);
    EXPECT_EQ(srrctl & 0x7Fu, 4u);
    EXPECT_EQ(OXA_VARO_HW(vf)->dev_spec.vf.vf_number, 1u);
    // With its ring the receive unit goes on: queue 0 enabled, the tail at
    // the ring's last descriptor, the pool and the parent's receive unit on.
    ASSERT_EQ(OxaSetReceiveUnit(vf, 1), 0u);
    EXPECT_NE(VfRegister(1, 0x2828) & 0x02000000u, 0u);
    EXPECT_EQ(VfRegister(1, 0x2818), OXA_VARO_INTERFACE(vf)->RxQueues[0].DescriptorCount - 1);
    EXPECT_NE(PfRegister(0x0C8C) & (1u << 1), 0u);
    EXPECT_EQ(PfRegister(0x0100) & 0x801Au, 0x801Au);
    // The PF's answer to the VF's reset: the address of its entry 1.
    const u8 derived[6] = {0x00, 0x1B, 0x22, 0x0A, 0x0B, 0x0C};
    EXPECT_EQ(memcmp(OXA_VARO_HW(vf)->mac.perm_addr, derived, 6), 0);
    // The pool's offload register is outside the VF's window: not reached.
    EXPECT_EQ(PfRegister(0x5AD0) & 0x59010000u, 0u);
    ClearLog();
    EXPECT_EQ(OxaSetTxDescriptorType(vf, 0), 0u);
    EXPECT_EQ(OxaSetRxDescriptorType(vf, 0), 0u);
    EXPECT_EQ(OxaGetTxDescriptorType(vf), 1u);
    EXPECT_EQ(OxaGetRxDescriptorType(vf), 1u);
    const std::string log = DebugLog();
    EXPECT_NE(log.find("_OxaVaroVirtSetTxDescriptorType forcing advanced descriptor type. 1 was requested."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("_OxaVaroVirtSetRxDescriptorType forcing advanced descriptor type. 1 was requested."),
              std::string::npos)
        << log;
}

// The VF's free-running counters wrap at 2^32; the statistics carry on.
TEST_F(Module0Vf, StatisticsCarryOverAWrap) {
    StartHost(false);
    EnableVfs();
    OXA_ADAPTER_HANDLE vf = OpenVf(1, 0);
    ASSERT_NE(vf, nullptr);
    std::vector<u64> counters(80);
    ASSERT_TRUE(simhost::CountVfTraffic(host_, kPfSlot, 1, 0x0F10, 0xFFFFFFF0u));
    ASSERT_EQ(OxaGetAdapterStatistics(vf, counters.data(), 80 * 8), 0u);
    EXPECT_EQ(counters[26], 0xFFFFFFF0ull);
    ASSERT_TRUE(simhost::CountVfTraffic(host_, kPfSlot, 1, 0x0F10, 0x20));
    ASSERT_EQ(VfRegister(1, 0x0F10), 0x10u);
    ASSERT_EQ(OxaGetAdapterStatistics(vf, counters.data(), 80 * 8), 0u);
    EXPECT_EQ(counters[26], 0x100000010ull);
    EXPECT_EQ(counters[42], 0x100000010ull);
}

// Releasing the VF releases its parent first, then the VF's own.
TEST_F(Module0Vf, ReleaseGivesTheParentBackFirst) {
    StartHost(true);
    EnableVfs();
    OXA_ADAPTER_HANDLE vf = OpenVf(1, OXA_INIT_DIAGNOSTICS);
    ASSERT_NE(vf, nullptr);
    OXA_ADAPTER_HANDLE parent = vf->ParentHandle;
    simhost::HostState before;
    ASSERT_TRUE(simhost::ReadState(host_, &before));
    OxaEnableDebugPrint(OXA_DEBUG_RELEASE);
    ClearLog();
    EXPECT_EQ(OxaReleaseAdapter(vf), 0u);
    EXPECT_FALSE(_OxaIsHandleValidFunc(parent));
    EXPECT_TRUE(_OxaIsHandleValidFunc(pf_)) << "the PF's own handle is another";
    const std::string log = DebugLog();
    const size_t vfBegin = log.find("_OxaVaroVirtReleaseAdapter: Begin");
    const size_t parentBegin = log.find("OxaVaroReleaseAdapter: Begin");
    const size_t vfStop = log.find("Stopping the adapter");
    ASSERT_NE(vfBegin, std::string::npos) << log;
    ASSERT_NE(parentBegin, std::string::npos) << log;
    ASSERT_NE(vfStop, std::string::npos) << log;
    EXPECT_LT(vfBegin, parentBegin);
    EXPECT_LT(parentBegin, vfStop) << log;
    simhost::HostState after;
    ASSERT_TRUE(simhost::ReadState(host_, &after));
    // The VF's two windows and the parent's register window are unmapped.
    EXPECT_LT(after.mappings, before.mappings);
}

// One message from a VF is received once: the second receive waits in
// vain.
TEST_F(Module0Vf, OnePfReceivePerVfMessage) {
    StartHost(false);
    EnableVfs();
    OXA_ADAPTER_HANDLE vf = OpenVf(1, 0);
    ASSERT_NE(vf, nullptr);
    struct Mail {
        u16 VfIndex;
        u16 Length;
        u32 Words[4];
    };
    // Nobody acknowledges while this process sends: only the request counts.
    Mail out = {0, 3, {0x44440001u, 0x44440002u, 0x44440003u, 0}};
    (void)OxaSendVirtualMail(vf, &out);
    Mail got = {1, 3, {0, 0, 0, 0}};
    ASSERT_EQ(OxaReceiveVirtualMail(pf_, &got), 0u);
    EXPECT_EQ(memcmp(got.Words, out.Words, sizeof(out.Words)), 0);
    Mail again = {1, 3, {0, 0, 0, 0}};
    EXPECT_NE(OxaReceiveVirtualMail(pf_, &again), 0u);
    EXPECT_EQ(again.Words[0], 0u);
}

// Mail from the PF to a VF and back; the PF's side is played by this
// process and by a second one, which also finds the enabled VFs itself
// and opens one.
TEST_F(Module0Vf, MailBothWaysAndASecondProcess) {
    StartHost(false);
    EnableVfs();
    OXA_ADAPTER_HANDLE vf = OpenVf(1, 0);
    ASSERT_NE(vf, nullptr);
    struct Mail {
        u16 VfIndex;
        u16 Length;
        u32 Words[4];
    };
    Mail out = {1, 3, {0x11111111u, 0x22222222u, 0x33333333u, 0}};
    ASSERT_EQ(OxaSendVirtualMail(pf_, &out), 0u);
    Mail in = {0, 3, {0, 0, 0, 0}};
    ASSERT_EQ(OxaReceiveVirtualMail(vf, &in), 0u);
    EXPECT_EQ(memcmp(in.Words, out.Words, sizeof(out.Words)), 0);

    // The second process takes the PF over: its own core, the PF opened
    // for the diagnostics, the VFs from its scan, VF 0 opened; then it
    // waits for VF 1's mail.
    ASSERT_EQ(OxaReleaseAdapter(pf_), 0u);
    pf_ = NULL;
    const u32 kReady = 0x52454459u;
    const pid_t child = oxatest::StartChild([&] {
        simhost::AttachProcess(host_);
        oxatest::ForgetCore();
        if (oxatest::ReconnectCore() != 0) {
            return 10;
        }
        OXA_ADAPTER_HANDLE pf = NULL;
        if (OxaInitializeAdapter(OxaMakeLocationWord(0, 4, 0, 0), 0, 0, 0, NULL, &pf, OXA_INIT_DIAGNOSTICS) != 0) {
            return 11;
        }
        OXA_DEVICE_LOCATION list[2];
        u32 count = 2;
        if (OxaScanForEnabledVirtualDevices(pf, list, &count) != 0 || count != 2) {
            return 12;
        }
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&list[0]);
        OXA_ADAPTER_HANDLE mine = NULL;
        if (OxaInitializeAdapter(w.Word[0], w.Word[1], w.Word[2], w.Word[3], NULL, &mine, 0) != 0 ||
            OXA_VARO_TYPE(mine) != OXA_VARO_MAC_ZQP_VF) {
            return 13;
        }
        OxaReleaseAdapter(mine);
        // Ready for the mail (a scratch word of VF 1's window, which the
        // VF's own code never writes).
        simhost::WriteRegister(host_, kPfSlot, simhost::VfBar(1), 0x3F00, 4, kReady);
        Mail got = {1, 3, {0, 0, 0, 0}};
        for (int round = 0; round < 200; ++round) {
            if (OxaReceiveVirtualMail(pf, &got) == 0) {
                return got.Words[0] == 0xAAAA0001u && got.Words[2] == 0xAAAA0003u ? 0 : 14;
            }
        }
        return 15;
    });
    ASSERT_GE(child, 0);
    for (int i = 0; i < 20000 && VfRegister(1, 0x3F00) != kReady; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both sides poll on the virtual clock, which another process's waits
    // let run at about a tenth of real time: on a loaded machine the other
    // process may not be scheduled within one send's acknowledgement wait,
    // so the send is tried again (an acknowledgement raised after a timed
    // out wait is still there for the next one).
    Mail reply = {0, 3, {0xAAAA0001u, 0xAAAA0002u, 0xAAAA0003u, 0}};
    OXA_STATUS sent = OXA_STATUS_TIMEOUT();
    for (int attempt = 0; attempt < 100 && sent != 0; ++attempt) {
        sent = OxaSendVirtualMail(vf, &reply);
    }
    EXPECT_EQ(sent, 0u) << "acknowledged by the other process";
    const oxatest::ChildExit end = oxatest::WaitChild(child);
    ASSERT_TRUE(end.waited);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0);
}

// A VF whose parent cannot be opened, or is not a zqp, leaves nothing
// behind: its windows are unmapped again, the parent opened is given back
// before any of its registers is written, and the structure is freed.
TEST_F(Module0Vf, AFailedOpenGivesBackItsWindows) {
    StartHost(false, true);
    EnableVfs();
    const _OXA_LOCATION_WORDS real = OxaLocationWords(&vfs_[1]);
    OXA_DEVICE record;
    memset(&record, 0, sizeof(record));
    ASSERT_EQ(OxaGetDeviceInformation(real.Word[0], real.Word[1], real.Word[2], real.Word[3], &record), 0u);
    const struct {
        u16 parent;
        OXA_STATUS status;
    } cases[] = {{0x0009, kNotValidPciSlot},                // a slot with nothing in it
                 {0x0005, OXA_STATUS_INVALID_PCI_SLOT()}};  // the zqj at 05:00.0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        // The same VF, its parent named as another slot.
        OXA_DEVICE_LOCATION other = vfs_[1];
        other.ParentWord = c.parent;
        memcpy(&record.Location, &other, sizeof(other));
        const _OXA_LOCATION_WORDS w = OxaLocationWords(&other);
        simhost::HostState before;
        ASSERT_TRUE(simhost::ReadState(host_, &before));
        OXA_ADAPTER_HANDLE vf = NULL;
        EXPECT_EQ(OxaInitializeAdapter(w.Word[0], w.Word[1], w.Word[2], w.Word[3], &record, &vf, 0), c.status);
        EXPECT_EQ(vf, nullptr);
        simhost::HostState after;
        ASSERT_TRUE(simhost::ReadState(host_, &after));
        EXPECT_EQ(after.mappings, before.mappings);
    }
    // The zqj is free again: opened and released as any port.
    OXA_ADAPTER_HANDLE zqj = NULL;
    ASSERT_EQ(OxaInitializeAdapter(OxaMakeLocationWord(0, 5, 0, 0), 0, 0, 0, NULL, &zqj, 0), 0u);
    EXPECT_EQ(OxaReleaseAdapter(zqj), 0u);
}

// With VFs enabled Tarvolin lists the same ports: the VFs are not on the bus.
TEST_F(Module0Vf, TarvolinListsTheSamePorts) {
    StartHost(false);
    const oxatest::RunResult before = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {}, host_);
    ASSERT_EQ(before.exitCode, 0) << before.output;
    EnableVfs(4);
    ASSERT_EQ(OxaReleaseAdapter(pf_), 0u);
    const oxatest::RunResult after = oxatest::RunProgram(oxatest::SimProgram(oxatest::TarvolinName()), {}, host_);
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_EQ(after.output, before.output);
    EXPECT_NE(after.output.find("001B210A0B0C   Gigabit"), std::string::npos) << after.output;
    std::vector<u8> config;
    ASSERT_TRUE(simhost::ReadConfigSpace(host_, kPfSlot, &config));
    EXPECT_EQ(config[0x170], 4u) << "the VFs are still enabled";
}

}  // namespace
