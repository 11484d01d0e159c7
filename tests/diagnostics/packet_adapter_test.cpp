// The packet builder on a node opened on the default host: the TCP
// segment size comes from the adapter, and the packet context the builder
// hands over is refused by a module that keeps none, which the build
// ignores.
#include "tests/diagnostics/diag_host.h"

#include "access/src/oxaoffload.h"
#include "diagnostics/src/tevopacket.h"
#include "diagnostics/src/tevorun.h"

#include <cstdlib>
#include <cstring>

#include <vector>

namespace {

// Slots given to the opened adapter: it takes any offload mode its
// capabilities allow and keeps the packet context it is handed.
OXA_PACKET_CONTEXT g_kept;
u32 g_contexts = 0;
OXA_STATUS TakeMode(OXA_ADAPTER_HANDLE, u32) {
    return 0;
}
OXA_STATUS KeepContext(OXA_ADAPTER_HANDLE, OXA_PACKET_CONTEXT* context) {
    g_kept = *context;
    g_contexts++;
    return 0;
}

class PacketOnAdapter : public diagtest::DiagHostTest {};

TEST_F(PacketOnAdapter, SegmentSizeAndContext) {
    Start();
    ListPorts();
    ADAPTER_NODE* node = TevoGetNthAdapter(head_, 0);
    ASSERT_EQ(TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node), 0u);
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

    // Under offload bit 17 a new TCP header takes 600; bits 29 and 30 leave
    // the IPv4 options to the adapter. The adapter keeps the context of
    // every build.
    node->Handle->OffloadCapabilities |= 0x60020000u;
    node->Handle->Functions.SetOffloadMode = TakeMode;
    node->Handle->Functions.UpdatePacketContextInfo = KeepContext;
    ASSERT_EQ(OxaSetOffloadMode(node->Handle, 0x20000u), 0u);
    ASSERT_EQ(TevoBuildSimplePacket(node, nullptr, 6, 0, 100, nullptr, 0, frame.data()), 100);
    EXPECT_EQ(g_contexts, 1u);
    EXPECT_EQ(g_kept.MaximumSegmentSize, 600u);
    EXPECT_EQ(g_kept.HeaderFlags, 0x52);
    EXPECT_EQ(g_kept.PayloadLength, 46);

    TxrxParameters* params = TevoAllocateTxrxParametersStructure(1);
    params->PacketFormat = TEVO_PACKET_FORMAT(25, 0);
    params->PacketSize = 80;
    for (u32 mode : {0x20000u, 0x20000000u}) {
        ASSERT_EQ(OxaSetOffloadMode(node->Handle, mode), 0u);
        _TevoAddCompoundHeader(node, params, nullptr);
        memcpy(node->PacketInfo->Slots[0].Header + TEVO_IPV4_OFFSET_OPTIONS, "\x01\x01\x01", 4);
        ASSERT_EQ(TevoBuildProtocolPacket(node, params, nullptr, 0, frame.data()), 80);
        EXPECT_EQ(g_kept.IpHeaderLength, mode == 0x20000u ? 24 : 20);
        EXPECT_EQ(frame[14], mode == 0x20000u ? 0x46 : 0x45);
    }
    EXPECT_EQ(g_contexts, 3u);
    free(params);
    EXPECT_EQ(TevoReleaseAdapter(node), 0u);
}

}  // namespace
