// qel on the 10-gigabit presets: its inventory opens every port for the
// queues, and the release (stop, a 10 ms wait, a reset whose start builds
// every ring) gives back every DMA block it took.
#include "tests/qel/qel_host.h"

namespace {

class QelTengigRelease : public qeltest::QelTest {};

TEST_F(QelTengigRelease, InventoryGivesBackEveryDmaBlock) {
    const struct {
        const char* preset;
        u32 txQueues;
        u32 pool;
    } cases[] = {{"zrm", 32, 64}, {"zrn", 128, 128}, {"zrp", 128, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        MakeHost(oxatest::PresetHost(c.preset));
        Config(qeltest::kValidConfig);
        const oxatest::RunResult r = Qel({"-i"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        const size_t taken = Lines(r, "ioctl 0x801/38 ").size() + Lines(r, "ioctl 0x804/10 ").size();
        const size_t given = Lines(r, "ioctl 0x801/39 ").size() + Lines(r, "ioctl 0x804/11 ").size();
        // Per port at least every transmit ring with its write-back word,
        // the pool, and receive queue 0's ring with its 64 buffers.
        EXPECT_GE(taken, 2u * (2 * c.txQueues + c.pool + 1 + 64));
        EXPECT_EQ(given, taken);
        EXPECT_TRUE(State().dmaBlocks.empty()) << State().dmaBlocks.size() << " blocks left";
    }
}

}  // namespace
