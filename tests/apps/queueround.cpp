// The central lock-step loop choosing its transmit queue round robin, in a
// process of its own (the engine's round-robin counters start at 0 once a
// process): node 0 of the list in MAC loopback, every transmit queue's
// ring set up, then COUNT frames with TxQueueNumber 0xFFFFFFFF and
// receive queue 0. Prints the loop's result, the node's counters and the
// port's slot.
//   queueround COUNT
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxamain.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

u32 OxaMain(int argc, char** argv) {
    ADAPTER_NODE* head = NULL;
    if (argc < 2 || TevoGenerateAdapterList(3, 0, &head) != OXA_SUCCESS) {
        return 2;
    }
    ADAPTER_NODE* node = TevoGetNthAdapter(head, 0);
    if (node == NULL || TevoInitializeAdapter(0xFF000000u, node) != OXA_SUCCESS) {
        return 3;
    }
    OXA_ADAPTER_HANDLE handle = node->Handle;
    OXA_LINK_SETTINGS settings;
    memset(&settings, 0, sizeof(settings));
    OxaGetLinkSettings(handle, &settings);
    settings.LoopbackMode = 1;
    if (_TevoStartAdapterForTest(node, NULL, &settings, 1) != OXA_SUCCESS) {
        return 4;
    }
    for (u32 q = 0; q < OxaGetTxQueueCount(handle); q++) {
        OxaSetCurrentTxQueue(handle, q);
    }
    OxaSetCurrentTxQueue(handle, 0);
    OxaSetCurrentRxQueue(handle, 0);
    TxrxParameters p;
    memset(&p, 0, sizeof(p));
    p.PacketSize = 100;
    p.PacketFormat = 0xFF020000u;
    p.PacketVerifyPercentage = 100;
    p.VerifyReceiveData = 1;
    p.PacketsToSend = strtoul(argv[1], NULL, 10);
    p.TxQueueNumber = 0xFFFFFFFFu;
    u32 stop = 0;
    const OXA_STATUS result =
        _TevoGenericTestTransmitAndReceiveLockStep(node, &p, node->PermanentMacAddress, 0, NULL, &stop);
    printf("result %08x sent %u received %u slot %04x:%02x:%02x.%x\n", result,
           static_cast<u32>(node->Stats.PacketsSent), static_cast<u32>(node->Stats.PacketsReceived),
           node->Location.Segment, node->Location.Bus, OXA_LOCATION_DEVICE(node->Location),
           OXA_LOCATION_FUNCTION(node->Location));
    TevoReleaseAdapter(node);
    TevoFreeAdapterList(&head);
    return 0;
}
