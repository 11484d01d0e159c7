// Module 0's virtual-function adapter: the VF table, and a VF of a zqp
// opened through the public API on a simulated host, with its parent PF
// opened beside it.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxamain.h"
#include "access/src/oxamodules.h"
#include "tests/support/core.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// ---- The VF table ----

// The slots a VF fills; every other slot is empty.
const std::set<u32> kVfSlots = {
    0,   1,   2,   3,   4,   8,   9,   12,  16,  17,  18,  32,  34,  35,  36,  40,  41,  42,  43,  44,
    46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  63,  64,  65,  108, 109,
    110, 116, 118, 119, 120, 121, 122, 123, 124, 125, 126, 128, 129, 130, 131, 133, 134, 135, 137, 139,
    152, 160, 161, 166, 174, 175, 176, 185,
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

}  // namespace
