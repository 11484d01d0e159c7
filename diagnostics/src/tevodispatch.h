// The public test calls that dispatch through a node's test table, the
// node's transmit/receive callback, its statistics and its last corrupted
// frame.
//
// Every call follows one rule: a NULL node (or a NULL argument the call
// requires) gives 1, an empty slot "Not Implemented", otherwise the slot's
// result. What each call does before and after its slot is data: a row of
// TEVO_CALL_TABLE whose step letters run in order (see _TevoRunCall).
#pragma once

#include "diagnostics/src/tevotypes.h"

#include <functional>

// C(Call, slot, steps, beginning text, ending text). Step letters:
//   D  beginning line first, ending line with the result at the very end
//   Z  the stop flag, when given, set to 0
//   I  "node is invalid" line for a NULL node (transceiver loopback)
//   e  "Entering TevoTestTransmit" line
//   S  test status 1 here, 0 at the end on every path
//   R  adapter reset; a failure skips the slot with "Adapter not ready"
//   r  adapter reset, result ignored
//   p  adapter reset unless the parameters' DontResetAdapter
//   g  "Resetting adapter" line (register test)
//   q  queue-numbers line
//   Q  current transmit and receive queues from the parameters
//   X  current receive queue alone
//   T  the engine's adapter start with the parameters and link, units on
//   L  default link settings, then the adapter start with them, units off
//   K  link reset with the caller's settings, when given
//   C  statistics cleared when the parameters' ClearStatsCounts is 1
//   E  statistics cleared
//   c  "Calling TevoFuncTestTcvrLoopback" line
//   *  the slot
//   V  "Packet failed validation" when verification errors were counted
//   N  "TDR not supported" line when the result is "Not Implemented"
// Letters before the first one that needs the node (D, Z, I, e) run for a
// NULL node too.
#define TEVO_CALL_TABLE(C)                                                                                 \
    C(TevoGetIeeeStats, 8, "*", NULL, NULL)                                                                \
    C(TevoSetMacAddressPacketClassification, 9, "*", NULL, NULL)                                           \
    C(TevoTestPhyLoopback, 16, "DZpQSC*V", "\nPHY Loopback Test Beginning\n",                              \
      "PHY Loopback Test ending returning %08x - %s\n")                                                    \
    C(TevoTestMacLoopback, 17, "DZpQSC*V", "\nMAC Loopback Test Beginning\n",                              \
      "MAC Loopback Test ending returning %08x - %s\n")                                                    \
    C(TevoTestTcvrLoopback, 18, "IZpQSCc*V", NULL, NULL)                                                   \
    C(TevoTestAdapterRegisters, 19, "DZSgR*", "\nRegister Test Beginning\n",                               \
      "Register Test ending returning %08x - %s\n")                                                        \
    C(TevoTestAdapterInterrupt, 20, "DS*", "\nInterrupt Test Beginning\n",                                 \
      "Interrupt Test ending returning %08x - %s\n")                                                       \
    C(TevoTestFifo, 21, "DZSR*", "\nFIFO Test Beginning\n", "FIFO Test ending returning %08x - %s\n")      \
    C(TevoTestForLink, 22, "DZSL*", "\nLink Test Beginning\n", "Link Test ending returning %08x - %s\n")   \
    C(TevoTestTransmit, 23, "eZqQTS*", NULL, NULL)                                                         \
    C(TevoTestBlastTransmit, 24, "eZS*", NULL, NULL)                                                       \
    C(TevoTestReceive, 25, "ZpKXS*", NULL, NULL)                                                           \
    C(TevoTestTransmitAndReceive, 28, "ZQTS*", NULL, NULL)                                                 \
    C(TevoTestSender, 29, "ZKS*", NULL, NULL)                                                              \
    C(TevoTestResponder, 30, "ZQS*", NULL, NULL)                                                           \
    C(TevoTestEeprom, 31, "DSR*", "\nEEPROM Test Beginning\n", "EEPROM Test ending returning %08x - %s\n") \
    C(TevoTestTransmitAndReceiveLockStep, 34, "QTS*", NULL, NULL)                                          \
    C(TevoTestTransmitAndReceiveIncPayload, 35, "ZQS*", NULL, NULL)                                        \
    C(TevoTestIPSecurity, 36, "ZSR*", NULL, NULL)                                                          \
    C(TevoTestForModem, 37, "ZSR*", NULL, NULL)                                                            \
    C(TevoGetCableQuality, 39, "*", NULL, NULL)                                                            \
    C(TevoTestFirmwareInterface, 40, "D*", "\nFirmware Interface Test Beginning\n",                        \
      "Firmware Interface Test ending returning %08x - %s\n")                                              \
    C(TevoTestHmx, 41, "D*", "\nHMX Test Beginning\n", "HMX Test ending returning %08x - %s\n")            \
    C(TevoGetHmxStatus, 42, "*", NULL, NULL)                                                               \
    C(TevoTestCircuitBreakerFilter, 45, "*", NULL, NULL)                                                   \
    C(TevoTestPhyPowerDown, 53, "*", NULL, NULL)                                                           \
    C(TevoTestLinkDisconnect, 54, "*", NULL, NULL)                                                         \
    C(TevoTestIov, 61, "*", NULL, NULL)                                                                    \
    C(TevoPreconfiguredRxFilterTest, 66, "*", NULL, NULL)                                                  \
    C(TevoTestExternalLoopback, 73, "DZSE*", "\nExternal Loopback Test Beginning\n",                       \
      "External Loopback ending returning %08x - %s\n")                                                    \
    C(TevoTestTdr, 74, "ZrS*N", NULL, NULL)                                                                \
    C(TevoTestFanFailure, 76, "*", NULL, NULL)                                                             \
    C(TevoTestAdapterMsiXInterrupt, 80, "DS*", "\nMSIx Interrupt Test Beginning\n",                        \
      "MSIx Interrupt Test ending returning %08x - %s\n")                                                  \
    C(TevoTestMemoryShorts, 82, "r*", NULL, NULL)                                                          \
    C(TevoTestEcc, 83, "r*", NULL, NULL)                                                                   \
    C(TevoCheckHwAlarm, 84, "*", NULL, NULL)                                                               \
    C(TevoTestHwAlarm, 85, "*", NULL, NULL)                                                                \
    C(TevoTestEee, 86, "*", NULL, NULL)

struct TEVO_CALL_ROW {
    const char* Name;
    u32 Slot;
    const char* Steps;
    const char* BeginText;  // NULL: no D step
    const char* EndText;
};

#define TEVO_CALL_INDEX(Call, slot, steps, begin, end) TEVO_CALL_##Call,
enum TEVO_CALL { TEVO_CALL_TABLE(TEVO_CALL_INDEX) TEVO_CALL_COUNT };
#undef TEVO_CALL_INDEX

extern const TEVO_CALL_ROW Global_TevoCallTable[TEVO_CALL_COUNT];

// What one call hands its steps: the parameters and link settings it holds
// (NULL when it has none), the stop flag and whether one of its required
// arguments was missing.
struct TEVO_CALL_CONTEXT {
    ADAPTER_NODE* Node;
    TxrxParameters* Parameters;
    OXA_LINK_SETTINGS* Link;
    u32* Stop;
    BOOLEAN Refused;
};

// Runs the row's steps around slotCall, which the slot runs only when it is
// set.
OXA_STATUS _TevoRunCall(const TEVO_CALL_ROW& row, const TEVO_CALL_CONTEXT& context,
                        const std::function<OXA_STATUS()>& slotCall);

// ---- The public calls ----

OXA_STATUS TevoGetIeeeStats(ADAPTER_NODE* node, void* buffer);
OXA_STATUS TevoSetMacAddressPacketClassification(ADAPTER_NODE* node, u32 count, u8 on);
OXA_STATUS TevoTestPhyLoopback(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data, u32* stop);
OXA_STATUS TevoTestMacLoopback(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data, u32* stop);
OXA_STATUS TevoTestTcvrLoopback(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data, u32* stop);
OXA_STATUS TevoTestAdapterRegisters(ADAPTER_NODE* node, u32* result, u32* stop);
OXA_STATUS TevoTestAdapterInterrupt(ADAPTER_NODE* node);
OXA_STATUS TevoTestFifo(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoTestForLink(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoTestTransmit(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u8* dest, u16 length,
                            u8* data, u32* stop);
OXA_STATUS TevoTestBlastTransmit(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u8* dest,
                                 const char* fileName, u32* stop);
OXA_STATUS TevoTestReceive(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                           u32* stop);
OXA_STATUS TevoTestTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u8* dest,
                                      u16 length, u8* data, u32* stop);
OXA_STATUS TevoTestSender(ADAPTER_NODE* node, u32 frames, OXA_LINK_SETTINGS* link, u16 length, u8* data, u32* stop);
OXA_STATUS TevoTestResponder(ADAPTER_NODE* node, TxrxParameters params, u32 word, u32* stop);
OXA_STATUS TevoTestEeprom(ADAPTER_NODE* node);
OXA_STATUS TevoTestTransmitAndReceiveLockStep(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u16 length, u8* data,
                                              u32* stop);
OXA_STATUS TevoTestTransmitAndReceiveIncPayload(ADAPTER_NODE* node, TxrxParameters params, u8* dest, u32* stop);
OXA_STATUS TevoTestIPSecurity(ADAPTER_NODE* node, void* testData, u32* stop);
OXA_STATUS TevoTestForModem(ADAPTER_NODE* node, u32* stop);
BOOLEAN TevoIsDesSupported(ADAPTER_NODE* node, u32 word);
OXA_STATUS TevoGetCableQuality(ADAPTER_NODE* node, u8* quality, _TEVO_CABLE_QUALITY* cable);
OXA_STATUS TevoTestFirmwareInterface(ADAPTER_NODE* node);
OXA_STATUS TevoTestHmx(ADAPTER_NODE* node);
OXA_STATUS TevoGetHmxStatus(ADAPTER_NODE* node, u32* a, u32* b, u32* c);
OXA_STATUS TevoTestCircuitBreakerFilter(ADAPTER_NODE* node);
OXA_STATUS TevoTestPhyPowerDown(ADAPTER_NODE* node);
OXA_STATUS TevoTestLinkDisconnect(ADAPTER_NODE* node, u8 flag);
OXA_STATUS TevoTestIov(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoPreconfiguredRxFilterTest(ADAPTER_NODE* node, u32* stop);
u64 TevoCalculateCurrentWireSpeed(ADAPTER_NODE* node);
u64 TevoGetTotalBytesTransmitted(ADAPTER_NODE* node, u64* count);
u64 TevoGetTotalBytesReceived(ADAPTER_NODE* node, u64* count);
// frameCounts[3]: frames at 10, 100 and 1000 Mb/s. result: NULL or a
// message buffer of TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES for the result
// lines.
OXA_STATUS TevoTestExternalLoopback(ADAPTER_NODE* node, u32* frameCounts, u8* result, u32* stop);
OXA_STATUS TevoTestTdr(ADAPTER_NODE* node, char* resultText, u32* stop);
OXA_STATUS TevoTestFanFailure(ADAPTER_NODE* node);
OXA_STATUS TevoTestAdapterMsiXInterrupt(ADAPTER_NODE* node);
OXA_STATUS TevoTestMemoryShorts(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoTestEcc(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoCheckHwAlarm(ADAPTER_NODE* node);
OXA_STATUS TevoTestHwAlarm(ADAPTER_NODE* node);
OXA_STATUS TevoTestEee(ADAPTER_NODE* node, u32 a, u32 b);
OXA_STATUS TevoGetCableDiagnostics(...);

// ---- Node services ----

OXA_STATUS TevoClearAdapterStatistics(ADAPTER_NODE* node);
_TEVO_CORRUPTED_PACKET* TevoGetCorruptedPacketData(ADAPTER_NODE* node);
OXA_STATUS TevoRegisterTxRxCallback(ADAPTER_NODE* node, TEVO_TXRX_CALLBACK callback, u32 interval, void* context);
OXA_STATUS TevoUnregisterTxRxCallback(ADAPTER_NODE* node);

// ---- Offload and feature tests ----

// The feature calls that check a capability, build their fixed parameter
// set and dispatch: O(Call, slot name, capability mask, PacketFormat,
// MinRandomPacketSize, MaxRandomPacketSize, OffloadMode, options).
// A size of TEVO_SIZE_MAX is the adapter's largest packet, TEVO_SIZE_MAX_TAG
// that less a VLAN tag. Options: TEVO_SET_* below.
#define TEVO_SIZE_MAX 0xFFFFFFFFu
#define TEVO_SIZE_MAX_TAG 0xFFFFFFFEu
#define TEVO_SET_BASE 0x1u       // the base set: random sizes and data, every transmit confirmed
#define TEVO_SET_BROADCAST 0x2u  // AcceptBroadcastPackets
#define TEVO_SET_VLAN 0x4u       // missing-frame resets, descriptor CRC stop, one statistics failure
#define TEVO_SET_MANY 0x8u       // PacketsToSend 15000 (3500 with four header variants)
#define TEVO_OFFLOAD_TABLE(O)                                                                                          \
    O(TevoTestNfsPacketIdentification, TestNfsPacketIdentification, 0u, 0u, 512u, 4096u, 0u, TEVO_SET_BASE)            \
    O(TevoTestMultipleRxQueues, TestMultipleRxQueues, 0u, 0xFF030001u, 64u, 4096u, 0u, TEVO_SET_BASE)                  \
    O(TevoTestDceArbiters, TestDceArbiters, 0u, 0xFF030001u, 64u, 4096u, 0u, TEVO_SET_BASE)                            \
    O(TevoTestPoolqSupportInHw, TestPoolqSupportInHw, 0u, 0xFF030001u, 64u, 4096u, 0u, TEVO_SET_BASE)                  \
    O(TevoTestFcoeTxRxFeatures, TestFcoeTxRxFeatures, 0x800000u, 0u, 64u, 1008u, 0x800000u,                            \
      TEVO_SET_BASE | TEVO_SET_BROADCAST)                                                                              \
    O(TevoTestTimeSyncOffload, TestTimeSyncOffload, 0x10000u, 0u, 64u, 1400u, 0x10000u, TEVO_SET_BASE)                 \
    O(TevoTestIpSecTsoOffload, TestIpSecTsoOffload, 0xA000u, 0u, 91u, 1842u, 0u, TEVO_SET_BASE)                        \
    O(TevoTestBcnTx, TestBcnTx, 0x80000u, 0u, 64u, 1842u, 0x80000u, TEVO_SET_BASE)                                     \
    O(TevoTestIpSecOffload, TestIpSecOffload, 0x8000u, 0u, 91u, 1842u, 0u, TEVO_SET_BASE)                              \
    O(TevoTestMacSecOffload, TestMacSecOffload, 0x4000u, 0xFF060001u, 64u, 1842u, 0u, TEVO_SET_BASE)                   \
    O(TevoTestRivtarOffload, TestRivtarOffload, 0x2000000u, 0u, 74u, TEVO_SIZE_MAX, 0x2000000u,                        \
      TEVO_SET_BASE | TEVO_SET_BROADCAST)                                                                              \
    O(TevoTestVlan, TestVlan, 0u, 0xFF020001u, 64u, TEVO_SIZE_MAX_TAG, 0u, TEVO_SET_BASE | TEVO_SET_VLAN)              \
    O(TevoTestRss, TestRss, 0x1000000u, 0u, 74u, TEVO_SIZE_MAX, 0u, TEVO_SET_BASE)                                     \
    O(TevoTestSctpTxCrcOffload, TestSctpTxCrcOffload, 0x200000u, 0u, 64u, 1008u, 0u,                                   \
      TEVO_SET_BASE | TEVO_SET_BROADCAST)                                                                              \
    O(TevoTestSctpRxCrcOffload, TestSctpRxCrcOffload, 0x400000u, 0u, 64u, 1008u, 0u,                                   \
      TEVO_SET_BASE | TEVO_SET_BROADCAST)                                                                              \
    O(TevoTestRxChecksumOffload, TestRxChecksumOffload, 0u, 0u, 64u, TEVO_SIZE_MAX, 0u, TEVO_SET_BASE | TEVO_SET_MANY) \
    O(TevoTestTxChecksumOffload, TestTxChecksumOffload, 0u, 0u, 64u, TEVO_SIZE_MAX, 0u, TEVO_SET_BASE | TEVO_SET_MANY) \
    O(TevoTestTupleOffload, TestTupleOffload, 0x4000000u, 0u, 74u, TEVO_SIZE_MAX, 0x4000000u, TEVO_SET_BASE)

typedef OXA_STATUS(*TEVO_OFFLOAD_SLOT) TEVO_OFFLOAD_ARGS;
struct TEVO_OFFLOAD_ROW {
    const char* Name;
    TEVO_OFFLOAD_SLOT _TEVO_FUNC_POINTERS::*Slot;
    u32 Capability;
    u32 PacketFormat;
    u32 MinSize;
    u32 MaxSize;
    u32 OffloadMode;
    u32 Options;
};
#define TEVO_OFFLOAD_INDEX(Call, SlotName, mask, format, min, max, mode, options) TEVO_OFFLOAD_##Call,
enum TEVO_OFFLOAD_CALL { TEVO_OFFLOAD_TABLE(TEVO_OFFLOAD_INDEX) TEVO_OFFLOAD_COUNT };
#undef TEVO_OFFLOAD_INDEX
extern const TEVO_OFFLOAD_ROW Global_TevoOffloadTable[TEVO_OFFLOAD_COUNT];

#define TEVO_STATUS_NOT_SUPPORTED() \
    OxaMakeCode(3, OXA_FACILITY_DIAGNOSTICS, 0x8014, "This test or feature is not supported")

#define TEVO_OFFLOAD_DECLARE(Call, SlotName, mask, format, min, max, mode, options) \
    OXA_STATUS Call(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop);
TEVO_OFFLOAD_TABLE(TEVO_OFFLOAD_DECLARE)
#undef TEVO_OFFLOAD_DECLARE
OXA_STATUS TevoTest5TupleOffload(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop);
OXA_STATUS TevoTestRscOffload(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop);
OXA_STATUS TevoTestWakeUpFilters(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoTestBcnRx(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32 selector, u32* stop);
OXA_STATUS TevoTestTimesyncLoop(ADAPTER_NODE* node, _TEVO_TIMESYNC_TEST_PARAMETERS* record, u32* stop);

// ---- Set-up and service calls ----

OXA_STATUS TevoParseScriptFile(ADAPTER_NODE* node, const char* path, u32* line);
OXA_STATUS TevoTestRegistersFromScriptStructure(ADAPTER_NODE* node, u32* offset, u32* value, u32* line);
OXA_STATUS TevoTestRegistersFromScriptFile(ADAPTER_NODE* node, const char* path, u32* offset, u32* value, u32* line);
OXA_STATUS TevoInitMultiple5TupleFilters(ADAPTER_NODE* node, _OXA_TUPLE_PARAMS* parameters);
OXA_STATUS TevoInitMultipleIpSecSa(ADAPTER_NODE* node, _OXA_IPSEC_PARAMS* parameters);
void TevoSetExtendedInterruptCapabilities(ADAPTER_NODE* node);
OXA_STATUS TevoTestFlash(ADAPTER_NODE* node);
u64 TevoGetPacketsCountReceivedOnQueue(ADAPTER_NODE* node, u32 queue);
// The threads a transmit/receive run may use: 1 unless UseMultipleThreads
// is 1 and ThreadCount at least 2; then the least of the receive queues,
// the transmit queues and ThreadCount, at most the logical processors.
u32 TevoGetTxrxThreadCount(ADAPTER_NODE* node, TxrxParameters* parameters);
// 1 in every case; 0xFFFFFFFE clears every queue, 0xFFFFFFFF enables all.
u32 TevoEnableMultiQueueReceiveOnQueue(ADAPTER_NODE* node, u32 queue);
OXA_STATUS TevoMultiQueueReceive(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* result);
// Resets the adapter until another party writes 1 into *stop.
OXA_STATUS TevoPerformResetLoop(ADAPTER_NODE* node, u32* stop, u32* count);
OXA_STATUS TevoSendCommandPacket(ADAPTER_NODE* node, const u8* destinationMac, u32 command, const u8* data,
                                 u32 dataLength);
OXA_STATUS TevoSetIeeeHssLanes(ADAPTER_NODE* node, i32 lanes);
OXA_STATUS TevoGetIeeeHssLanes(ADAPTER_NODE* node, u8* lanes);
OXA_STATUS TevoPerformIeeeHssTest(ADAPTER_NODE* node, u32 test, u32 first, u32 second, u32* stop);
OXA_STATUS TevoPerformIeeeTest(ADAPTER_NODE* node, u32 test, u32* stop);
OXA_STATUS TevoTestAdapterRegistersWithMatrix(ADAPTER_NODE* node, void* matrix, i32 entries, u32* stop);
OXA_STATUS TevoTestTimeToLink(ADAPTER_NODE* node, u32 word, u32* stop);
OXA_STATUS TevoTestForSpanningTree(ADAPTER_NODE* node, u32 timeout, u8* found, u32* stop);

// ---- Loopback runs ----

OXA_STATUS TevoTestLoopback(ADAPTER_NODE* node, TxrxParameters params, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                            u32* stop);
OXA_STATUS TevoPreconfiguredMacLoopbackTest(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoPreconfiguredPhyLoopbackTest(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoPreconfiguredLoopbackTest(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoPreconfiguredExtendedMacLoopbackTest(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoPreconfiguredExtendedPhyLoopbackTest(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoPreconfiguredExtendedLoopbackTest(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoPreconfiguredTsoTest(ADAPTER_NODE* node, u32* stop);
// *stop set at the end makes the result 0.
OXA_STATUS TevoTestTransmitAndReceiveLockStepWithLink(ADAPTER_NODE* node, TxrxParameters params,
                                                      OXA_LINK_SETTINGS* link, u8* destination, u16 length, u8* data,
                                                      u32* stop);

// ---- Peer, network and bit-error-rate runs ----

OXA_STATUS TevoTestIovTransmitAndReceive(ADAPTER_NODE* node, u32* stop);
OXA_STATUS TevoTestDualAdapterSenderResponder(ADAPTER_NODE* sender, ADAPTER_NODE* responder, TxrxParameters* parameters,
                                              OXA_LINK_SETTINGS* link, u16 length, u8* data, u32* stop);
OXA_STATUS TevoTestMultipleAdapterExternalLoopback(TxrxParameters params, u32 word, u32* stop);
OXA_STATUS TevoTestMultipleAdapterTransmitAndReceive(TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u16 length,
                                                     u8* data, u32* stop);
OXA_STATUS TevoFindResponderOnNetwork(ADAPTER_NODE* node, u8* responder, OXA_LINK_SETTINGS* link, u32* stop);
// A count of 0 sends 20000 frames; retry 1 runs again on missing frames,
// six runs at most.
OXA_STATUS TevoStrictNetworkTest(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32 count, u8 retry, u32* stop);
OXA_STATUS TevoMultispeedStrictNetworkTest(ADAPTER_NODE* node, u32 count, u8 retry, u32* stop);
OXA_STATUS TevoPreconfiguredNetworkTest(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop);
OXA_STATUS TevoTestPerformBerTransmit(ADAPTER_NODE* node, u32 selector, u64 count, u32* stop);
OXA_STATUS TevoTestPerformBerReceive(ADAPTER_NODE* node, u32 selector, u64 count, u32* stop);
OXA_STATUS TevoTestPeformSmartBerTransmit(ADAPTER_NODE* node, u32 selector, u32* stop);
OXA_STATUS TevoTestPeformSmartBerReceive(ADAPTER_NODE* node, u32 selector, u64 count, u32* stop, void* result);
