// The zrm of revision 0 reads and writes its descriptors complemented: the
// variants of the transmit and receive paths that keep its rings that way.
#include "adapters/module3/mika_i.h"

void _OxaMikaFillTxRxZrmRev0Functions(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
}
