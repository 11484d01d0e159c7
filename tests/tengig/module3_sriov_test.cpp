// The SR-IOV capability of the 10-gigabit ports: the presets' second and
// third generations carry it at 0x160 (64 VFs from routing offset 0x180,
// stride 2), and module 3 reports the VF count from it.
#include "tests/tengig/module3_port.h"

#include "access/src/pci_i.h"
#include "access/src/pciexp_i.h"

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

}  // namespace
