// The test engine's services that the framework itself runs: the random
// table, the default link settings, the adapter start before a test, the
// receive-queue counters, the register-script list and the peer test.
#pragma once

#include "diagnostics/src/tevotypes.h"

#include <cstdio>

void _TevoSeedRandomNumberGenerator(void);

// The frame CRC of the diagnostic test frame. Its table is built from the
// reflected polynomial while shifting from the top bit, so it is not the
// table of the usual CRC-32; every end of a diagnostics run computes the
// same values, so it stays as it is.
extern u32 Global_Crc32Table[256];
// The low bitCount bits of value in reverse order; higher bits dropped.
u32 _TevoCrc32Reflect(u32 value, u8 bitCount);
void _TevoCrc32InitTable(void);
// 0 for length 0; builds the table first when its entry 1 is still 0.
u32 _TevoCrc32Calculate(const void* data, u32 length);
// With fill 1 the table is first set to 0..255; then 1024 pairs are swapped.
void _TevoShuffleRandomTable(ADAPTER_NODE* node, u8 fill);
OXA_STATUS _TevoGetDefaultLinkSettings(ADAPTER_NODE* node, OXA_LINK_SETTINGS* settings);
OXA_STATUS _TevoStartAdapterForTest(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                    u8 unitsOn);
OXA_STATUS _TevoGenericClearMultiQueueStats(ADAPTER_NODE* node);
OXA_STATUS _TevoFreeRegisterScriptStructure(ADAPTER_NODE* node);
OXA_STATUS _TevoGenericTestPeerSenderResponder(ADAPTER_NODE* local, ADAPTER_NODE* peer, TxrxParameters* parameters,
                                               u32* stop);


// The link wait: 1 when the link (or a MAC, PHY or transceiver loopback)
// can carry frames. A time-out of 0 waits 10 s; blind 1 waits 6 s and
// answers 1; a filled slot 75 replaces the whole wait.
u32 _TevoCheckForValidLinkState(ADAPTER_NODE* node);
u8 _TevoPollForValidLinkState(ADAPTER_NODE* node, u32* stop, u32 timeout, u8 blind);
u8 TevoPollForValidLinkState(ADAPTER_NODE* node, u32* stop, u32 timeout);
// Runs the node's tx/rx callback when its interval has passed.
void _TevoDetermineAndRunTxRxCallback(ADAPTER_NODE* node);

// The test engine's and the IEEE conformance tests' entry points that the
// framework's calls forward to. Until those are built each answers "Not
// Implemented"; a test may point an entry elsewhere and put
// Global_TevoEngineStandIns back afterwards.
struct _TEVO_ENGINE_CALLS {
    OXA_STATUS (*ParseOpenScriptFile)(ADAPTER_NODE* node, FILE* file, u32* line);
    OXA_STATUS (*TestRegistersFromScriptStructure)(ADAPTER_NODE* node, u32* offset, u32* value, u32* line);
    OXA_STATUS (*GenericMultiQueueReceive)(ADAPTER_NODE* node, u32* result);
    OXA_STATUS (*SendCommandPacket)(ADAPTER_NODE* node, const u8* destination, u32 command, const u8* data,
                                    u32 length);
    OXA_STATUS (*GenericTestAdapterRegistersWithMatrix)(ADAPTER_NODE* node, void* matrix, i32 entries, u32* stop);
    OXA_STATUS (*GenericTestTimeToLink)(ADAPTER_NODE* node, u32 word, u32* stop);
    OXA_STATUS (*TestForSpanningTree)(ADAPTER_NODE* node, u32 timeout, u8* found, u32* stop);
    OXA_STATUS (*IeeeHssSetLanes)(ADAPTER_NODE* node, i32 lanes);
    OXA_STATUS (*IeeeHssGetLanes)(ADAPTER_NODE* node, u8* lanes);
    OXA_STATUS (*IeeeHssRunTest)(ADAPTER_NODE* node, u32 test, u32 first, u32 second, u32* stop);
    OXA_STATUS (*IeeeRunTest)(ADAPTER_NODE* node, u32 test, u32* stop);
    OXA_STATUS (*GenericTestTransmitAndReceiveLockStep)(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination,
                                                        u16 length, u8* data, u32* stop);
    OXA_STATUS (*GenericTestDualAdapterSenderResponder)(ADAPTER_NODE* sender, ADAPTER_NODE* responder,
                                                        TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                                        u16 length, u8* data, u32* stop);
    OXA_STATUS (*LaunchMultipleAdapterExternalLoopback)(TxrxParameters* parameters, u32 word, u32* stop);
    OXA_STATUS (*GenericTestMultipleAdapterTransmitAndReceive)(TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                                               u16 length, u8* data, u32* stop);
    OXA_STATUS (*FindResponder)(ADAPTER_NODE* node, u8* responder, OXA_LINK_SETTINGS* link, u32* stop);
    OXA_STATUS (*GenericTransmitToSenderLockStep)(ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS* link, u16 length,
                                                  u8* data, u32 format, u8* responder, u32* stop);
    OXA_STATUS (*GenericPerformSmartBerTransmit)(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link,
                                                 TxrxParameters* parameters, u32* stop);
    OXA_STATUS (*GenericPerformSmartBerReceive)(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link,
                                                TxrxParameters* parameters, u32* stop, void* result);
};
extern _TEVO_ENGINE_CALLS Global_TevoEngineCalls;
extern const _TEVO_ENGINE_CALLS Global_TevoEngineStandIns;

// Gives back the node's MSI-X vector records and its MSI-X and MSI pages.
void _TevoFreeInterruptResources(ADAPTER_NODE* node);
