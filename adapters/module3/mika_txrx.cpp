// Module 3's transmit and receive side: the queue records and their rings,
// the transmit and receive paths, the statistics block and time
// synchronisation.
#include "adapters/module3/mika_i.h"

// ---- Queues and paths ----

void _OxaMikaFillTxRxFunctions(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
}

// ---- End of queues and paths ----
//
// The statistics block and time synchronisation follow; they share no
// state with the rings above beyond the private block.
//

// ---- Statistics and time synchronisation ----

void _OxaMikaFillStatisticsFunctions(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
}
