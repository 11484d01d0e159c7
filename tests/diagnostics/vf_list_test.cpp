// The virtual-function list of an open port: the zqp preset's first port
// with VFs enabled through the public calls reports them (its counting
// call answers "Not enough space" with the count), they become a list of
// open nodes, and TevoFindAndInitVfs reopens as many of them as asked,
// marked in use.
#include "tests/diagnostics/diag_host.h"

#include <vector>

namespace {

using diagtest::DiagHostTest;

class DiagVfList : public DiagHostTest {
protected:
    // The zqp's first port open with `vfs` virtual functions enabled.
    void OpenPortWithVfs(u32 vfs) {
        Start(oxatest::HostBuilder("zqp").Machine(oxatest::TreeMachine()).Driver().Setup());
        ListPorts();
        parent_ = TevoGetNthAdapter(head_, 0);
        ASSERT_EQ(TevoInitializeAdapter(0, parent_), 0u);
        if (vfs != 0) {
            ASSERT_EQ(OxaEnableVirtualDevices(parent_->Handle, vfs, 1), 0u);
        }
    }
    void TearDown() override {
        TevoFreeAdapterList(&vfs_);
        DiagHostTest::TearDown();
    }
    ADAPTER_NODE* parent_ = NULL;
    ADAPTER_NODE* vfs_ = NULL;
};

TEST_F(DiagVfList, ReportedFunctionsBecomeOpenNodesReopenedInUseWhenAsked) {
    OpenPortWithVfs(2);
    ASSERT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, &vfs_), 0u);
    EXPECT_EQ(diagtest::Slots(vfs_), (std::vector<std::string>{"0000:01:10.0", "0000:01:12.0"}));
    EXPECT_NE(TevoGetAdapterHandle(vfs_), nullptr) << "every function in the list is open";
    EXPECT_TRUE(Marks().empty()) << "opened without the in-use flags";
    // A second list in the same head replaces the first (freed, not appended to).
    ASSERT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, &vfs_), 0u);
    EXPECT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 2u);

    // TevoFindAndInitVfs reopens at most the count it is given, in use.
    TevoFreeAdapterList(&vfs_);
    vfs_ = TevoFindAndInitVfs(parent_, 0);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 2u);
    EXPECT_NE(TevoGetAdapterHandle(vfs_), nullptr);
    EXPECT_TRUE(Marks().empty()) << "none reopened";
    TevoFreeAdapterList(&vfs_);

    vfs_ = TevoFindAndInitVfs(parent_, 4);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 2u);
    EXPECT_NE(TevoGetAdapterHandle(vfs_), nullptr);
    EXPECT_EQ(Marks().size(), 2u) << "both opened with the in-use flags";
    TevoFreeAdapterList(&vfs_);
    EXPECT_TRUE(Marks().empty()) << "freeing the list releases the functions it opened";
}

// With more functions than asked for, only the first ones are reopened; a
// reopening that fails (a function another list holds in use) leaves the
// rest of the loop going.
TEST_F(DiagVfList, OnlyTheFirstCountAreReopened) {
    OpenPortWithVfs(2);
    ADAPTER_NODE* first = TevoFindAndInitVfs(parent_, 1);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(first), 2u);
    EXPECT_EQ(Marks().size(), 1u);

    vfs_ = TevoFindAndInitVfs(parent_, 2);
    ASSERT_EQ(TevoGetNumberOfAdaptersInList(vfs_), 2u);
    EXPECT_EQ(Marks().size(), 2u) << "the first is held by the other list, the second reopened";
    TevoFreeAdapterList(&first);
    TevoFreeAdapterList(&vfs_);
    EXPECT_TRUE(Marks().empty());
}

TEST_F(DiagVfList, NoFunctionsNoList) {
    OpenPortWithVfs(0);
    ASSERT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, &vfs_), diagtest::kListNotGenerated);
    EXPECT_EQ(vfs_, nullptr);
    EXPECT_EQ(TevoFindAndInitVfs(parent_, 2), nullptr);
    EXPECT_EQ(TevoFindAndInitVfs(NULL, 2), nullptr);
    EXPECT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, NULL), diagtest::kListNotGenerated);
    EXPECT_EQ(TevoGenerateVirtualAdapterList(NULL, &vfs_), diagtest::kListNotGenerated);
    EXPECT_EQ(vfs_, nullptr);
}

// A port whose module fills no scan slot lists nothing either.
TEST_F(DiagVfList, APortWithoutTheScanListsNothing) {
    Start();
    ListPorts();
    parent_ = TevoGetNthAdapter(head_, 0);
    ASSERT_EQ(TevoInitializeAdapter(0, parent_), 0u);
    EXPECT_EQ(TevoGenerateVirtualAdapterList(parent_->Handle, &vfs_), diagtest::kListNotGenerated);
    EXPECT_EQ(vfs_, nullptr);
}

}  // namespace
