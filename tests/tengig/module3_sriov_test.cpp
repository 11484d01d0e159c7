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

}  // namespace
