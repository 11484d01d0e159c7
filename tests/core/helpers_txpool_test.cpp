// The transmit-buffer pool: DMA buffers from the simulated driver, what a
// short supply leaves, and taking, referencing and giving back buffers by
// transmit queue.
#include "access/src/hwbus_i.h"
#include "tests/core/api_fixture.h"

#include <vector>

using apitest::ApiTest;
using apitest::kHardwareFailure;

namespace {

const OXA_STATUS kPartial = 0xC86A202Eu;
const OXA_STATUS kAllocationFailed = 0xC86A2013u;
const OXA_STATUS kStartRequired = 0xC86A2003u;
const u32 kBufferBytes = 0x20000;  // the largest DMA block: the arena holds a known number

u32 Global_FreeDescriptors = 0;
OXA_STATUS Global_DescriptorAnswer = 0;
OXA_STATUS FreeDescriptors(OXA_ADAPTER_HANDLE, u32, u32* count) {
    *count = Global_FreeDescriptors;
    return Global_DescriptorAnswer;
}

class PoolTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        Start(simhost::HostSpec(), true);
        OxaInitializeSpinLock(&adapter_->AdapterLock);
    }
    void TearDown() override {
        _OxaFreeTransmitBuffers(adapter_);
        GiveBackFiller();
        OxaFreeSpinLock(&adapter_->AdapterLock);
        ApiTest::TearDown();
    }
    // Takes DMA blocks of the buffers' size until the driver has room for
    // exactly `room` more.
    void FillArenaLeaving(u32 room) {
        u64 physical = 0;
        for (OXA_UPTR block; (block = _OxaAllocateMemoryNonPagedIoctl(kBufferBytes, 0, &physical)) != 0;) {
            filler_.push_back(block);
        }
        ASSERT_GE(filler_.size(), room);
        for (u32 i = 0; i < room; i++) {
            _OxaFreeMemoryNonPagedIoctl(filler_.back());
            filler_.pop_back();
        }
    }
    void GiveBackFiller() {
        for (OXA_UPTR block : filler_) {
            _OxaFreeMemoryNonPagedIoctl(block);
        }
        filler_.clear();
    }
    size_t DriverBlocks() { return State().dmaBlocks.size(); }
    _OXA_TRANSMIT_POOL& Pool() { return adapter_->TransmitPool; }
    std::vector<OXA_UPTR> filler_;
};

TEST_F(PoolTest, AllocationKeepsEightOrMoreBuffersOfAShortSupply) {
    struct Case {
        const char* name;
        u32 requested;
        u32 room;  // buffers the driver can still give
        OXA_STATUS expected;
        u32 kept;
    } cases[] = {
        {"all sixteen", 16, 16, 0, 16},
        {"the ninth fails", 16, 8, kPartial, 8},
        {"the eighth fails", 16, 7, kAllocationFailed, 0},
        {"a pool of four", 4, 4, 0, 4},
        {"a pool of four with room for three", 4, 3, kAllocationFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillArenaLeaving(c.room);
        const size_t before = DriverBlocks();
        EXPECT_EQ(_OxaAllocateTransmitBuffers(adapter_, c.requested, kBufferBytes, 0), c.expected);
        EXPECT_EQ(Pool().Count, c.kept);
        EXPECT_EQ(Pool().NextIndex, 0u);
        EXPECT_EQ(DriverBlocks(), before + c.kept);  // a failed pool gives back what it had
        EXPECT_EQ(_OxaGetTransmitBufferCount(adapter_), c.kept);
        // Each entry holds its own block with the driver's bus address.
        const simhost::HostState state = State();
        for (u32 i = 0; i < Pool().Count; i++) {
            bool found = false;
            for (const simhost::DmaBlockState& block : state.dmaBlocks) {
                found = found || (block.physical == Pool().Entries[i].PhysicalAddress && block.size == kBufferBytes);
            }
            EXPECT_TRUE(found) << "entry " << i;
            EXPECT_EQ(OxaGetTxBuffer(adapter_, i), &Pool().Entries[i]);
        }
        EXPECT_EQ(OxaGetTxBuffer(adapter_, c.kept), nullptr);
        EXPECT_EQ(_OxaFreeTransmitBuffers(adapter_), 0u);
        EXPECT_EQ(DriverBlocks(), before);
        GiveBackFiller();
    }
    EXPECT_EQ(DriverBlocks(), 0u);
}

TEST_F(PoolTest, AllocatingAgainGivesTheFirstPoolBack) {
    ASSERT_EQ(_OxaAllocateTransmitBuffers(adapter_, 8, 2048, 0), 0u);
    ASSERT_EQ(_OxaAllocateTransmitBuffers(adapter_, 10, 4096, 0), 0u);
    EXPECT_EQ(DriverBlocks(), 10u);
    EXPECT_EQ(Pool().BufferSize, 4096u);
    adapter_->TransmitWork = _OxaAllocateMemory(64, __FILE__, __LINE__);
    EXPECT_EQ(_OxaFreeTransmitBuffers(adapter_), 0u);
    EXPECT_EQ(DriverBlocks(), 0u);
    EXPECT_EQ(adapter_->TransmitWork, nullptr);
    EXPECT_EQ(Pool().Entries, nullptr);
}

TEST_F(PoolTest, BuffersBelongToTheQueueThatTookThem) {
    ASSERT_EQ(_OxaAllocateTransmitBuffers(adapter_, 4, 2048, 0), 0u);
    EXPECT_EQ(_OxaGetNextAvailableTransmitBuffer(adapter_, 0), 0);
    EXPECT_EQ(_OxaGetNextAvailableTransmitBuffer(adapter_, 2), 1);
    EXPECT_EQ(Pool().Entries[1].Owner, 3u);

    // The search starts at the next index and moves it on by one from there.
    Pool().NextIndex = 0;
    EXPECT_EQ(_OxaGetNextAvailableTransmitBuffer(adapter_, 0), 2);
    EXPECT_EQ(Pool().NextIndex, 1u);
    EXPECT_EQ(_OxaGetNextAvailableTransmitBuffer(adapter_, 0), 3);
    EXPECT_EQ(Pool().NextIndex, 2u);
    EXPECT_EQ(_OxaGetNextAvailableTransmitBuffer(adapter_, 0), -1);
    EXPECT_EQ(Pool().NextIndex, 2u);
    EXPECT_EQ(_OxaGetTransmitBufferCount(adapter_), 0u);

    // References by the owner only, inside the pool.
    EXPECT_EQ(_OxaIncrementTransmitBufferReferenceAt(adapter_, 1, 2), 0u);
    EXPECT_EQ(Pool().Entries[1].ReferenceCount, 2u);
    EXPECT_EQ(_OxaIncrementTransmitBufferReferenceAt(adapter_, 1, 0), 1u);
    EXPECT_EQ(_OxaIncrementTransmitBufferReferenceAt(adapter_, 4, 0), 1u);

    i32 index = 1;
    EXPECT_EQ(_OxaReleaseTransmitBufferAt(adapter_, &index, 0), 1u);
    EXPECT_EQ(Pool().Entries[1].ReferenceCount, 2u);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(_OxaReleaseTransmitBufferAt(adapter_, &index, 2), 0u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Pool().Entries[1].ReferenceCount, 1u);
    EXPECT_EQ(Pool().Entries[1].Owner, 0u);
    index = 1;
    EXPECT_EQ(_OxaReleaseTransmitBufferAt(adapter_, &index, 2), 1u);
    index = 4;
    EXPECT_EQ(_OxaReleaseTransmitBufferAt(adapter_, &index, 0), 1u);
    EXPECT_EQ(_OxaReleaseTransmitBufferAt(adapter_, NULL, 0), 1u);

    index = 0;
    EXPECT_EQ(_OxaReleaseTransmitBufferAt(adapter_, &index, 0), 0u);
    EXPECT_EQ(_OxaGetTransmitBufferCount(adapter_), 1u);

    // Free resources: the fewer of free descriptors and free buffers.
    adapter_->Functions.GetTransmitDescriptorCountOnQueue = FreeDescriptors;
    u32 count = 0;
    for (u32 descriptors : {0u, 1u, 100u}) {
        Global_FreeDescriptors = descriptors;
        EXPECT_EQ(_OxaGetTransmitResourceCountOnQueue(adapter_, 0, &count), 0u);
        EXPECT_EQ(count, descriptors < 1 ? descriptors : 1u);
    }
    Global_DescriptorAnswer = kHardwareFailure;
    EXPECT_EQ(_OxaGetTransmitResourceCountOnQueue(adapter_, 0, &count), kHardwareFailure);

    EXPECT_EQ(_OxaResetAllTransmitBuffers(adapter_), 0u);
    EXPECT_EQ(_OxaGetTransmitBufferCount(adapter_), 4u);
    EXPECT_EQ(Pool().NextIndex, 0u);
    EXPECT_EQ(_OxaFreeTransmitBuffers(adapter_), 0u);
    EXPECT_EQ(_OxaResetAllTransmitBuffers(adapter_), kStartRequired);
    EXPECT_EQ(_OxaGetNextAvailableTransmitBuffer(adapter_, 0), -1);
    EXPECT_EQ(OxaGetGenericTxControlPointer(adapter_), &adapter_->TransmitPool);
    EXPECT_EQ(OxaGetGenericTxControlPointer(stranger_), nullptr);
}

}  // namespace
