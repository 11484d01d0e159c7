// The lock-step loop over a port in MAC loopback, in one process: how fast
// the simulated wire carries frames that are sent, received and compared
// one at a time.
//   oxabenchwire FRAMES [SEGMENT:BUS:DEVICE.FUNCTION]
// Prints "frames=N cpu_ns=C wall_ns=W" for the loop alone (the list, the
// adapter's opening and the link wait not counted). Exit status 0, or 1
// when the port does not open or the loop fails.
#include "access/src/device_i.h"
#include "access/src/oxamain.h"
#include "diagnostics/src/tevoapi.h"
#include "diagnostics/src/tevodispatch.h"
#include "diagnostics/src/tevoengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

unsigned long long Now(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return static_cast<unsigned long long>(t.tv_sec) * 1000000000ull + static_cast<unsigned long long>(t.tv_nsec);
}

unsigned long long g_cpu = 0;
unsigned long long g_wall = 0;
bool g_started = false;

// The loop's first round runs the callback after the link wait: the clock
// starts there.
void StartClock(void*) {
    if (!g_started) {
        g_started = true;
        g_cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
        g_wall = Now(CLOCK_MONOTONIC);
    }
}

}  // namespace

u32 OxaMain(int argc, char** argv) {
    const unsigned long frames = argc > 1 ? strtoul(argv[1], nullptr, 0) : 10000;
    ADAPTER_NODE* head = NULL;
    if (TevoGenerateAdapterList(TEVO_LIST_SUPPORTED, 0, &head) != 0 || TevoGetNumberOfAdaptersInList(head) == 0) {
        fprintf(stderr, "oxabenchwire: no port\n");
        return 1;
    }
    ADAPTER_NODE* node = TevoGetNthAdapter(head, 0);
    if (TevoInitializeAdapter(0xFF000000u, node) != 0) {
        fprintf(stderr, "oxabenchwire: the port does not open\n");
        return 1;
    }
    OXA_LINK_SETTINGS link;
    memset(&link, 0, sizeof(link));
    link.ForcedSpeedDuplex = 0x8000u;
    link.LoopbackMode = 1;
    TxrxParameters p;
    memset(&p, 0, sizeof(p));
    _TevoStartAdapterForTest(node, &p, &link, 1);
    p.PacketsToSend = frames;
    p.PacketFormat = 0xFF020001u;
    p.PacketSize = 1518;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    TevoRegisterTxRxCallback(node, StartClock, 1, NULL);
    u32 stop = 0;
    const OXA_STATUS status =
        _TevoGenericTestTransmitAndReceiveLockStep(node, &p, node->PermanentMacAddress, 0, NULL, &stop);
    const unsigned long long cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - g_cpu;
    const unsigned long long wall = Now(CLOCK_MONOTONIC) - g_wall;
    if (status != 0 || node->Stats.PacketsReceived != frames) {
        fprintf(stderr, "oxabenchwire: the loop ended with 0x%08x after %llu frames\n", status,
                static_cast<unsigned long long>(node->Stats.PacketsReceived));
        return 1;
    }
    printf("frames=%lu cpu_ns=%llu wall_ns=%llu\n", frames, cpu, wall);
    TevoUnregisterTxRxCallback(node);
    TevoFreeAdapterList(&head);
    return 0;
}
