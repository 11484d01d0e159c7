// Walks the diagnostics adapter list the way the inventory tool does: the
// list of supported adapters without opening them, then each node opened
// for full initialisation, described, released; the list freed last.
//   diagwalk [HOLD-INDEX]
// With HOLD-INDEX the program stops after opening that node and waits for a
// line on standard input before it releases it (another process can then
// find the adapter in use).
#include "access/src/oxacodes.h"
#include "access/src/oxamain.h"
#include "diagnostics/src/tevoapi.h"

#include <cstdio>
#include <cstdlib>

u32 OxaMain(int argc, char** argv) {
    const long hold = argc > 1 ? strtol(argv[1], nullptr, 0) : -1;
    ADAPTER_NODE* head = NULL;
    const OXA_STATUS status = TevoGenerateAdapterList(3, 0, &head);
    printf("list: 0x%08x count=%u\n", status, TevoGetNumberOfAdaptersInList(head));
    for (u32 i = 0; i < TevoGetNumberOfAdaptersInList(head); i++) {
        ADAPTER_NODE* node = TevoGetNthAdapter(head, i);
        printf("node %u: handle=%s\n", i, TevoGetAdapterHandle(node) != NULL ? "open" : "closed");
        const OXA_STATUS open = TevoInitializeAdapter(OXA_INIT_DIAGNOSTICS, node);
        const OXA_DEVICE_LOCATION* location = TevoGetDeviceLocationStruct(node);
        const u8* mac = TevoGetPermanentNetAddress(node);
        const PCI_DEVICE* device = TevoGetDeviceInfoStruct(node);
        const char* text = OxaGetStatusCodeDescription(open);
        printf("open %u: 0x%08x %s\n", i, open, text != NULL ? text : "");
        printf("at %04x:%02x:%02x.%x mac=%02X-%02X-%02X-%02X-%02X-%02X device=%04x handle=%s\n", location->Segment,
               location->Bus, OXA_LOCATION_DEVICE(*location), OXA_LOCATION_FUNCTION(*location), mac[0], mac[1], mac[2],
               mac[3], mac[4], mac[5], device->DeviceId, TevoGetAdapterHandle(node) != NULL ? "open" : "closed");
        fflush(stdout);
        if (open == OXA_SUCCESS) {
            if (static_cast<long>(i) == hold) {
                printf("holding\n");
                fflush(stdout);
                char line[8];
                if (fgets(line, sizeof(line), stdin) == nullptr) {
                    // End of input releases as well.
                }
            }
            printf("release %u: %u\n", i, TevoReleaseAdapter(node));
        }
    }
    TevoFreeAdapterList(&head);
    printf("freed: head=%s\n", head == NULL ? "NULL" : "set");
    return status == OXA_SUCCESS ? 0 : 1;
}
