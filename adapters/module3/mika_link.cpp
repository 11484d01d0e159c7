// Module 3's link operations: link reset and state, the link capabilities,
// and the loopback modes of each generation.
#include "adapters/module3/mika_i.h"

void _OxaMikaFillLinkFunctions(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
}
