// The packet builder on a node opened on the default host: the TCP
// segment size comes from the adapter, and the packet context the builder
// hands over is refused by a module that keeps none, which the build
// ignores.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaoffload.h"
#include "diagnostics/src/tevopacket.h"

#include <vector>

namespace {

class PacketOnAdapter : public diagtest::DiagHostTest {};

TEST_F(PacketOnAdapter, SegmentSizeAndContext) {
    Start();
    ListPorts();
    ADAPTER_NODE* node = TevoGetNthAdapter(head_, 0);
    ASSERT_EQ(TevoInitializeAdapter(0xFF000000u, node), 0u);
    ASSERT_NE(node->PacketInfo, nullptr);
    const u32 size = 1448;
    ASSERT_EQ(OxaSetTsoParams(node->Handle, &size), 0u);

    std::vector<u8> frame(2048, 0);
    const u16 length = TevoBuildSimplePacket(node, nullptr, 6, 0, 100, nullptr, 0, frame.data());
    ASSERT_EQ(length, 100);
    EXPECT_EQ(std::vector<u8>(frame.begin() + 6, frame.begin() + 12),
              std::vector<u8>(node->PermanentMacAddress, node->PermanentMacAddress + 6));
    u32 segment = 0;
    memcpy(&segment, node->PacketInfo->Slots[0].Auxiliary + TEVO_AUX_TCP_SEGMENT_SIZE, 4);
    EXPECT_EQ(segment, size);
    OXA_PACKET_CONTEXT context;
    EXPECT_EQ(_TevoUpdatePacketContextInfo(node, &context, length, 3), 0u);
    EXPECT_EQ(context.MaximumSegmentSize, size);
    EXPECT_EQ(TevoReleaseAdapter(node), 0u);
}

}  // namespace
