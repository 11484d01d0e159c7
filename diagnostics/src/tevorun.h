// Test parameters, supported tests and the test runner.
#pragma once

#include "diagnostics/src/tevotypes.h"

// Ids of TevoPerformDiagnosticTest and of the supported-test lists.
typedef u32 TEVO_TEST_ID;
#define TEVO_TEST_EEPROM 1u
#define TEVO_TEST_MAC_LOOPBACK 5u
#define TEVO_TEST_PHY_LOOPBACK 6u
#define TEVO_TEST_EXTERNAL_LOOPBACK 8u
#define TEVO_TEST_NETWORK 12u
#define TEVO_TEST_IPSECURITY 14u
#define TEVO_TEST_LOOPBACK 17u
#define TEVO_TEST_TSO 19u
#define TEVO_TEST_LAST 47u
// The entries a supported-test list offers.
#define TEVO_SUPPORTED_TEST_CAPACITY 48u

TxrxParameters* TevoAllocateTxrxParametersStructure(u8 setDefaults);
OXA_STATUS TevoGetSupportedTests(ADAPTER_NODE* node, u32* count, u32* ids);
u8 TevoIsTestSupported(ADAPTER_NODE* node, u32 id);
// extra is pointer-wide: ids 8 and 13 take it as a pointer. Id 8 (external
// loopback) takes testData as its three frame counts and extra as NULL or
// a message buffer of TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES.
OXA_STATUS TevoPerformDiagnosticTest(ADAPTER_NODE* node, TEVO_TXRX_CALLBACK callback, u32 interval, u32 id, u32* stop,
                                     void* testData, OXA_UPTR extra);

// One row of the runner's id table.
struct TEVO_TEST_ROW {
    u32 Id;
    u8 NodeCallback;  // 1: the callback runs in the engine's loops, else on the core's timer
    OXA_STATUS (*Run)(ADAPTER_NODE* node, OXA_LINK_SETTINGS* settings, u32* stop, void* testData, OXA_UPTR extra);
};
// The row of an id; NULL for an id without a test.
const TEVO_TEST_ROW* _TevoFindTestRow(u32 id);
