// The engine's queue choice in a process of its own: its round-robin
// counters live for the process and start at 0 only once. Opens node 0 of
// the list, makes its port answer four transmit and four receive queues
// (which are enabled: the argument's bits, one a queue) and prints the
// queues each choice makes current and the receive queues it tried.
//   queuechoice PLAN
// PLAN: a word per step, "t" a transmit choice, "r" a receive choice, and
// "eN" the enabled receive queues from then on (N hexadecimal).
#include "access/src/device_i.h"
#include "access/src/oxacodes.h"
#include "access/src/oxamain.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

u32 g_enabled = 0xF;
u32 g_tx = 0;
u32 g_rx = 0;
std::string g_tried;

u32 Four(OXA_ADAPTER_HANDLE) {
    return 4;
}
BOOLEAN Enabled(OXA_ADAPTER_HANDLE, u32 queue, u8 transmit) {
    if (transmit == 0) {
        g_tried += std::to_string(queue);
    }
    return static_cast<BOOLEAN>((g_enabled >> queue) & 1u);
}
OXA_STATUS SetTx(OXA_ADAPTER_HANDLE, u32 queue) {
    g_tx = queue;
    return 0;
}
OXA_STATUS SetRx(OXA_ADAPTER_HANDLE, u32 queue) {
    g_rx = queue;
    return 0;
}
u32 GetTx(OXA_ADAPTER_HANDLE) {
    return g_tx;
}

}  // namespace

u32 OxaMain(int argc, char** argv) {
    ADAPTER_NODE* head = NULL;
    if (argc < 2 || TevoGenerateAdapterList(3, 0, &head) != OXA_SUCCESS) {
        return 2;
    }
    ADAPTER_NODE* node = TevoGetNthAdapter(head, 0);
    if (TevoInitializeAdapter(0xFF000000u, node) != OXA_SUCCESS) {
        return 3;
    }
    _OXA_ADAPTER_FUNCTIONS& f = node->Handle->Functions;
    f.GetTxQueueCount = Four;
    f.GetRxQueueCount = Four;
    f.IsQueueEnabled = Enabled;
    f.SetCurrentTxQueue = SetTx;
    f.SetCurrentRxQueue = SetRx;
    f.GetCurrentTxQueue = GetTx;
    TxrxParameters p;
    memset(&p, 0, sizeof(p));
    p.TxQueueNumber = 0xFFFFFFFFu;
    p.RxQueueNumber = 0xFFFFFFFFu;
    std::string plan = argv[1];
    size_t at = 0;
    while (at < plan.size()) {
        size_t end = plan.find(' ', at);
        if (end == std::string::npos) {
            end = plan.size();
        }
        const std::string step = plan.substr(at, end - at);
        at = end + 1;
        if (step == "t") {
            _TevoSetTxRxQueue(node, &p, 1);
            printf("t%u ", g_tx);
        } else if (step == "r") {
            g_tried.clear();
            _TevoSetTxRxQueue(node, &p, 0);
            printf("r%u(%s) ", g_rx, g_tried.c_str());
        } else if (step.size() > 1 && step[0] == 'e') {
            g_enabled = static_cast<u32>(strtoul(step.c_str() + 1, nullptr, 16));
        }
    }
    printf("\n");
    TevoReleaseAdapter(node);
    TevoFreeAdapterList(&head);
    return 0;
}
