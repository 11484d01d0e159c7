// The packet builder's per-node state: the protocol-info block. The
// builders that fill its header slots work on the block made here.
#include "diagnostics/src/tevopacket.h"

#include "access/src/oxaos.h"

#include <cstring>

OXA_STATUS _TevoInitializePacketInfo(ADAPTER_NODE* node) {
    if (node == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    _TEVO_PACKET_INFO* info =
        static_cast<_TEVO_PACKET_INFO*>(_OxaAllocateMemory(sizeof(_TEVO_PACKET_INFO), __FILE__, __LINE__));
    if (info == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memset(info, 0, sizeof(*info));
    info->FrameSequenceNumber = 1;
    node->PacketInfo = info;
    return OXA_SUCCESS;
}
