// The test engine's services that the framework itself runs: the random
// table, the default link settings, the adapter start before a test, the
// receive-queue counters, the register-script list and the peer test.
#pragma once

#include "diagnostics/src/tevotypes.h"

void _TevoSeedRandomNumberGenerator(void);
// With fill 1 the table is first set to 0..255; then 1024 pairs are swapped.
void _TevoShuffleRandomTable(ADAPTER_NODE* node, u8 fill);
OXA_STATUS _TevoGetDefaultLinkSettings(ADAPTER_NODE* node, OXA_LINK_SETTINGS* settings);
OXA_STATUS _TevoStartAdapterForTest(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                    u8 unitsOn);
OXA_STATUS _TevoGenericClearMultiQueueStats(ADAPTER_NODE* node);
OXA_STATUS _TevoFreeRegisterScriptStructure(ADAPTER_NODE* node);
OXA_STATUS _TevoGenericTestPeerSenderResponder(ADAPTER_NODE* local, ADAPTER_NODE* peer, TxrxParameters* parameters,
                                               u32* stop);

