// The virtual-function list of an open port: what the port's module
// reports as its enabled virtual functions becomes a list of open nodes,
// and TevoFindAndInitVfs reopens as many of them as asked, marked in use. No
// module of the simulated host reports virtual functions yet, so the open
// port's scan slot is a stand-in that reports the host's second port.
#include "tests/diagnostics/diag_host.h"

#include <vector>

namespace {

using diagtest::DiagHostTest;

// What the stand-in reports, and how often it was asked.
std::vector<OXA_DEVICE_LOCATION> Global_Reported;
u32 Global_Scans = 0;

OXA_STATUS ReportVirtualDevices(OXA_ADAPTER_HANDLE, OXA_DEVICE_LOCATION* list, u32* count) {
    Global_Scans++;
    const u32 n = static_cast<u32>(Global_Reported.size());
    if (list != NULL) {
        for (u32 i = 0; i < n && i < *count; i++) {
            list[i] = Global_Reported[i];
        }
    }
    *count = n;
    return OXA_SUCCESS;
}

class DiagVfList : public DiagHostTest {
protected:
    // Port 1 open, its scan slot the stand-in reporting port 2 `copies`
    // times.
    void OpenPortReporting(u32 copies) {
        Start();
        ListPorts();
        parent_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(0, parent_), 0u);
        parent_->Handle->Functions.ScanForEnabledVirtualDevices = ReportVirtualDevices;
        Global_Reported.assign(copies, TevoGetNthAdapter(head_, 1)->Location);
        Global_Scans = 0;
    }
    void TearDown() override {
        TevoFreeAdapterList(&vfs_);
        DiagHostTest::TearDown();
    }
    ADAPTER_NODE* parent_ = NULL;
    ADAPTER_NODE* vfs_ = NULL;
};

TEST_F(DiagVfList, ReportedFunctionsBecomeOpenNodesReopenedInUseWhenAsked) {
    OpenPortReporting(1);
    ASSERT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, &vfs_), 0u);
    EXPECT_EQ(Global_Scans, 2u) << "one scan for the count, one for the locations";
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 1u);
    EXPECT_EQ(diagtest::SlotOf(vfs_), "0000:01:00.1");
    EXPECT_NE(TevoGetAdapterHandle(vfs_), nullptr) << "every function in the list is open";
    EXPECT_TRUE(Marks().empty()) << "opened without the in-use flags";
    // A second list in the same head replaces the first (freed, not appended to).
    ASSERT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, &vfs_), 0u);
    EXPECT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 1u);

    // TevoFindAndInitVfs reopens at most the count it is given, in use.
    TevoFreeAdapterList(&vfs_);
    vfs_ = TevoFindAndInitVfs(parent_, 0);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 1u);
    EXPECT_NE(TevoGetAdapterHandle(vfs_), nullptr);
    EXPECT_TRUE(Marks().empty()) << "none reopened";
    TevoFreeAdapterList(&vfs_);

    vfs_ = TevoFindAndInitVfs(parent_, 4);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 1u);
    EXPECT_NE(TevoGetAdapterHandle(vfs_), nullptr);
    EXPECT_EQ(Marks().size(), 1u) << "opened with the in-use flags";
    TevoFreeAdapterList(&vfs_);
    EXPECT_TRUE(Marks().empty()) << "freeing the list releases the function it opened";
}

// With more functions than asked for, only the first ones are reopened; a
// reopening that fails (the same function twice, already in use) leaves the
// rest of the loop going.
TEST_F(DiagVfList, OnlyTheFirstCountAreReopened) {
    OpenPortReporting(2);
    vfs_ = TevoFindAndInitVfs(parent_, 1);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 2u);
    EXPECT_EQ(Marks().size(), 1u);
    TevoFreeAdapterList(&vfs_);
    EXPECT_TRUE(Marks().empty());

    vfs_ = TevoFindAndInitVfs(parent_, 2);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 2u);
    EXPECT_EQ(Marks().size(), 1u) << "the second reopening finds the function in use";
}

TEST_F(DiagVfList, NoFunctionsNoList) {
    OpenPortReporting(0);
    ASSERT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, &vfs_), diagtest::kListNotGenerated);
    EXPECT_EQ(vfs_, nullptr);
    EXPECT_EQ(Global_Scans, 1u) << "no second scan for no functions";
    EXPECT_EQ(TevoFindAndInitVfs(parent_, 2), nullptr);
    EXPECT_EQ(TevoFindAndInitVfs(NULL, 2), nullptr);
    EXPECT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, NULL), diagtest::kListNotGenerated);
    // A port whose module fills no scan slot lists nothing either.
    ADAPTER_NODE* second = TevoGetNthAdapter(head_, 1);
    ASSERT_EQ(TevoInitializeAdapter(0, second), 0u);
    EXPECT_EQ(TevoGenerateVirtualAdapterList(second->Handle, &vfs_), diagtest::kListNotGenerated);
    EXPECT_EQ(vfs_, nullptr);
}

}  // namespace
