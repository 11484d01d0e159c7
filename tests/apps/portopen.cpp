// Opens one port of the diagnostics adapter list in a process of its own,
// as a second program on the same machine does, and says how that went.
//   portopen INDEX
// Prints "open INDEX: 0xSTATUS TEXT"; the exit status is 0 when the port
// opened (it is released again before the program ends), 1 when it did
// not, 2 for no such port.
#include "access/src/oxacodes.h"
#include "access/src/oxamain.h"
#include "diagnostics/src/tevoapi.h"

#include <cstdio>
#include <cstdlib>

u32 OxaMain(int argc, char** argv) {
    ADAPTER_NODE* head = NULL;
    if (argc < 2 || TevoGenerateAdapterList(3, 0, &head) != OXA_SUCCESS) {
        return 2;
    }
    const u32 index = static_cast<u32>(strtoul(argv[1], nullptr, 0));
    ADAPTER_NODE* node = TevoGetNthAdapter(head, index);
    if (node == NULL) {
        TevoFreeAdapterList(&head);
        return 2;
    }
    const OXA_STATUS open = TevoInitializeAdapter(0xFF000000u, node);
    const char* text = OxaGetStatusCodeDescription(open);
    printf("open %u: 0x%08x %s\n", index, open, text != NULL ? text : "");
    fflush(stdout);
    if (open == OXA_SUCCESS) {
        TevoReleaseAdapter(node);
    }
    TevoFreeAdapterList(&head);
    return open == OXA_SUCCESS ? 0 : 1;
}
