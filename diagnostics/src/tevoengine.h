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

// ---- Frame verification ----

// Passes (1) with nothing counted for a format below 0xFF020000; otherwise
// the frame CRC over length bytes with bytes 44-47 taken as zero, against
// bytes 44-47 of the header read big-endian. Counts matches and errors.
u8 _TevoCheckPacketDataCrc(ADAPTER_NODE* node, u32 format, const u8* frame, u32 length, const u8* header);
// Compare the shorter of the two lengths: from byte 44 every 100/percentage
// bytes (every byte for 0 and above 100), from byte 0 every byte, or every
// byte from the start offset. A failure fills the node's corrupted-frame
// record; a pass clears its flag.
u8 _TevoFastCheckPacketData(ADAPTER_NODE* node, const u8* received, u32 receivedLength, const u8* expected,
                            u32 expectedLength, u32 percentage);
u8 _TevoFastCheckPacketDataWithHeader(ADAPTER_NODE* node, const u8* received, u32 receivedLength, const u8* expected,
                                      u32 expectedLength, u32 percentage);
u8 _TevoFastCheckPacketDataStartingAt(ADAPTER_NODE* node, const u8* received, u32 receivedLength, const u8* expected,
                                      u32 expectedLength, u32 start);
// Every byte from 44; the format is not used.
u8 _TevoCheckPacketData(ADAPTER_NODE* node, u32 format, const u8* received, u32 receivedLength, const u8* expected,
                        u32 expectedLength);
// Counts the frame received, then good or failed: the comparison when the
// record verifies data and an expected frame is given, then the data CRC.
u8 _TevoValidatePacketAndIncrementStats(ADAPTER_NODE* node, const TxrxParameters* parameters, const u8* received,
                                        u32 receivedLength, const u8* expected, u32 expectedLength);
// 1 when bytes 14-35 are four zero bytes and "ADAPTER DIAGNOSTIC".
u32 _TevoPacketHasDiagnosticSignature(const u8* frame);

// ---- Transmit and receive primitives ----

// The loops' frame buffers: the receive calls are given 16384 bytes, the
// buffers hold 64 more, since the builder may append a CRC or trailer to a
// frame of the largest size a record allows.
#define TEVO_FRAME_BUFFER_BYTES 16384u
#define TEVO_FRAME_BUFFER_SLACK 64u
// A zeroed frame buffer, or NULL; given back with _OxaFreeMemory.
u8* _TevoAllocateFrameBuffer(void);
// 1 when the record asks for frames (its size, or its largest random size)
// above TEVO_FRAME_BUFFER_BYTES: such a loop returns 1 before it takes or
// sends anything.
u8 _TevoFrameTooLarge(const TxrxParameters* parameters);

// One queue pair's context of the per-queue engine; ThreadContexts of the
// node points at an array of them while they exist.
struct _TEVO_THREAD_CONTEXT {
    u8* TxBuffer;
    u8* RxBuffer;
    u8 MacAddress[6];
    _TEVO_PACKET_INFO* PacketInfo;
    u64 PacketsReceived;
    u64 PacketsSent;
};

// What one per-queue thread is started with. The caller fills the
// parameters, the caller data and the stop flag; the allocation fills the
// node, the queue and the base address (the node's own).
struct _TEVO_THREAD_START {
    ADAPTER_NODE* Node;
    TxrxParameters* Parameters;
    u8 BaseMacAddress[6];
    u32 QueueIndex;
    u16 UserDataLength;
    u8* UserData;
    u32 Words[2];
    u32* Stop;
    u32 Result;
};

// The thread context of the queue, NULL when the per-queue engine holds
// none for it.
_TEVO_THREAD_CONTEXT* _TevoThreadContextOf(ADAPTER_NODE* node, u32 queue);
// count start records and count contexts (the node holds the contexts and
// their count), each context with its buffers, its queue's address and a
// copy of the node's packet-information block; NULL, with nothing left
// allocated, when any allocation fails. The lock is initialised in every
// case.
_TEVO_THREAD_START* _TevoAllocateAndInitializeThreadContexts(ADAPTER_NODE* node, OXA_SPIN_LOCK* lock, u32 count);
void _TevoFreeThreadContexts(ADAPTER_NODE* node, _TEVO_THREAD_START* records, u32 count);
// The lock-step loop on the record's queue (an OXA_THREAD_FUNCTION); its
// status goes into the record's Result.
void _TevoGenericTransmitReceiveThread(void* record);
// Runs the function once per record, one after another, then sums the
// contexts into the node. 0.
OXA_STATUS _TevoCreateAndWaitForThreads(OXA_THREAD_FUNCTION function, _TEVO_THREAD_START* records, u32 count);
// The node's packets sent and received become the sums of the first count
// contexts' counters; its verification errors stay.
void _TevoUpdateThreadTxrxStats(ADAPTER_NODE* node, u32 count);

// Counts one frame sent: slot 5 with UseTevoHardwareStats, else the first
// thread context and the node.
OXA_STATUS _TevoUpdateTxStats(ADAPTER_NODE* node, TxrxParameters* parameters);
// Makes the record's queue (transmit 1) or receive queue current; round
// robin (0xFFFFFFFF) advances the process-wide counters.
void _TevoSetTxRxQueue(ADAPTER_NODE* node, TxrxParameters* parameters, u8 transmit);
// Sends one frame (flags 1 when none are given), counts and paces it.
OXA_STATUS _TevoSendOnePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 queue, const u8* frame, u32 length,
                              u32* flags);
// The frames waiting on the queue, polled every 5 us up to the time-out.
u32 _TevoPollForPendingRxResource(ADAPTER_NODE* node, u32 queue, u32 timeout);
// 1 the frame belongs to the test, 0 not, or the adapter's failure status.
u32 _TevoIsPacketMyPacketOnQueue(ADAPTER_NODE* node, const u8* frame, const TxrxParameters* parameters, u32 queue);
u32 _TevoIsPacketMyPacket(ADAPTER_NODE* node, const u8* frame, const TxrxParameters* parameters);
// The next frame of the test from the queue into the buffer (length in and
// out); foreign frames are passed over.
OXA_STATUS _TevoPollForAndReceivePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u32 queue, u8* buffer,
                                        u32* length, u32* stop, u32* descriptorStatus);
// Sends until PacketsToSend or the stop flag (slot 2 of the 10/100 family).
OXA_STATUS _TevoTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length, u8* data,
                         u32* stop);
// Receives and verifies until the stop flag.
OXA_STATUS _TevoReceive(ADAPTER_NODE* node, TxrxParameters* parameters, u16 length, u8* data, u32* stop);
// Slot 25: the link settings are not used.
OXA_STATUS _TevoGenericTestReceive(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u16 length,
                                   u8* data, u32* stop);
// Makes the SA of the frame index current for IPsec frames; 1 when the
// adapter holds none to choose.
OXA_STATUS _TevoSetIpSec(ADAPTER_NODE* node, const TxrxParameters* parameters, u32 index);

// ---- Preparation ----

// Slots 0, 1 and 4: 1 for a NULL node, "Not Implemented" when empty.
OXA_STATUS _TevoLoopback(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length, u8* data,
                         u32* stop);
OXA_STATUS _TevoTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length,
                                   u8* data, u32* stop);
OXA_STATUS _TevoSetupExternalLoopback(ADAPTER_NODE* node, u32 argument, TxrxParameters* parameters);
// Slot 28: to broadcast when no destination is given; the link settings
// are not used.
OXA_STATUS _TevoGenericTestTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                              u8* destination, u16 length, u8* data, u32* stop);
// The given settings, else a forced link in the node's preferred loopback.
OXA_STATUS _TevoSetPreferredLoopbackMode(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link);
// 1 when frames are verified and the offload mode has any of 0x2005.
u8 _TevoCheckIfTxOffloadIsRequired(ADAPTER_NODE* node, TxrxParameters* parameters);
// Milliseconds from a link reset to a link that holds for 3 s, or -1.
i32 _TevoGenericTestTimeToLink(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop);
// Slot 22: 0 with link after the default wait, else "Link test failed".
OXA_STATUS _TevoGenericTestForLink(ADAPTER_NODE* node, u32* stop);

// The link wait: 1 when the link (or a MAC, PHY or transceiver loopback)
// can carry frames. A time-out of 0 waits 10 s; blind 1 waits 6 s and
// answers 1; a filled slot 75 replaces the whole wait.
u32 _TevoCheckForValidLinkState(ADAPTER_NODE* node);
u8 _TevoPollForValidLinkState(ADAPTER_NODE* node, u32* stop, u32 timeout, u8 blind);
u8 TevoPollForValidLinkState(ADAPTER_NODE* node, u32* stop, u32 timeout);
// Runs the node's tx/rx callback when its interval has passed.
void _TevoDetermineAndRunTxRxCallback(ADAPTER_NODE* node);

// ---- Command frames, responder and sender ----

#define TEVO_STATUS_RESPONDER_NOT_FOUND() OxaMakeCode(1, OXA_FACILITY_DIAGNOSTICS, 0x7001, "Responder was not found")
#define TEVO_STATUS_RESPONDER_FOUND() OxaMakeCode(1, OXA_FACILITY_DIAGNOSTICS, 0x7018, "Responder was found")
#define TEVO_STATUS_TRANSMIT_FAILURE() OxaMakeCode(3, OXA_FACILITY_DIAGNOSTICS, 0x7004, "Transmit failure")
#define TEVO_STATUS_TOO_MANY_MISSING() OxaMakeCode(2, OXA_FACILITY_DIAGNOSTICS, 0x700B, "Too many missing packets")

// The 100-byte command frame to the destination on queue 0; 1 when it
// cannot be allocated.
OXA_STATUS _TevoSendCommandPacket(ADAPTER_NODE* node, const u8* destination, u32 command, const u8* data, u32 length);
// 0 when more than a quarter of the frames sent came back.
OXA_STATUS _TevoDetermineSenderResults(ADAPTER_NODE* node);
// Echoes every frame that is not one of its commands until the stop flag
// (or a stop command); slot 30 starts the adapter around it.
OXA_STATUS _TevoGenericActAsResponder(ADAPTER_NODE* node, TxrxParameters* parameters, u32 word, u32* stop);
OXA_STATUS _TevoGenericTestResponder(ADAPTER_NODE* node, TxrxParameters* parameters, u32 word, u32* stop);
// Rounds of one broadcast frame until a diagnostic frame comes back; its
// source is the responder.
OXA_STATUS _TevoLocateResponder(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* destination, u8* responder,
                                u32* stop);
OXA_STATUS _TevoFindResponder(ADAPTER_NODE* node, u8* responder, OXA_LINK_SETTINGS* link, u32* stop);
OXA_STATUS _TevoTransmitToResponder(ADAPTER_NODE* node, TxrxParameters* parameters, const u8* responder, u32 word,
                                    u16 length, u8* data, u32* stop);
// Slot 29.
OXA_STATUS _TevoGenericTestSender(ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                                  u32* stop);
// The lock-step loop to a responder; the link settings are not used.
OXA_STATUS _TevoGenericTransmitToSenderLockStep(ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS* link, u16 length,
                                                u8* data, u32 format, u8* responder, u32* stop);
// Finds a responder and runs the lock-step loop to it; without one the
// search's status, nothing sent.
OXA_STATUS _TevoGenericTestSenderLockStep(ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                                          u32 format, u32* stop);

// ---- Both ends on one machine ----

// The sender's frame received and echoed by the responder, checked when it
// comes back; both adapters stopped at the end.
OXA_STATUS _TevoGenericTestDualAdapterSenderResponder(ADAPTER_NODE* sender, ADAPTER_NODE* responder,
                                                      TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u16 length,
                                                      u8* data, u32* stop);
// Both reset and linked at the settings, up to three tries; 1 with link.
u8 _TevoGenericTestPeerSenderResponderReset(ADAPTER_NODE* a, ADAPTER_NODE* b, OXA_LINK_SETTINGS* link, u32* stop);
// The queues in use read and their frames counted, until the word is 1;
// the receive resources freed and queue 0 current at every exit.
OXA_STATUS _TevoGenericMultiQueueReceive(ADAPTER_NODE* node, u32* stop);
// Frames to the bridge group address until the time-out (0: 90 s).
OXA_STATUS _TevoTestForSpanningTree(ADAPTER_NODE* node, u32 timeout, u8* found, u32* stop);

// ---- Several adapters from the multi-adapter list ----

// Turns over the list's entries, one frame out and one in each; 0 when the
// last receive succeeded.
OXA_STATUS _TevoGenericMultiTransmitAndReceiveLockStep(TxrxParameters* parameters, u32* stop);
// Slot 4 on every entry, then the lock-step run.
OXA_STATUS _TevoLaunchMultipleAdapterExternalLoopback(TxrxParameters* parameters, u32 argument, u32* stop);
// The free-running run over the entries with a role: receive pieces of
// 2,048 bytes up to the end of a frame, send the frame's length in pieces
// from the start of its first 2,048 bytes; PacketSize capped at 12,272
// (written back). 0 once a turn was made.
OXA_STATUS _TevoGenericMultipleAdapterTransmitAndReceive(TxrxParameters* parameters, u16 length, u8* data, u32* stop);
// Every entry started with both units on (its link reset first when
// settings are given), the free-running run, every adapter stopped.
OXA_STATUS _TevoGenericTestMultipleAdapterTransmitAndReceive(TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                                             u16 length, u8* data, u32* stop);

// ---- Transmit and blast ----

// Slot 23: the same-packet path (slot 2) when every frame is the same,
// else _TevoTransmit; the link settings are not used.
OXA_STATUS _TevoGenericTestTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                    u8* destination, u16 length, u8* data, u32* stop);
// Slot 2 of the families other than 10/100: one frame loaded into the
// ring, sent again until PacketsToSend.
OXA_STATUS _TevoGenericTransmitSamePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length,
                                          u8* data, u32* stop);
// Slot 24: the frames loaded (built, or read from the file for the
// caller's data pattern; 1 before anything is loaded when the file cannot
// be read or PacketSize is below the header), then slot 3.
OXA_STATUS _TevoGenericTestBlastTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, OXA_LINK_SETTINGS* link,
                                         u8* destination, const char* path, u32* stop);
// Slot 3: sweeps of the loaded frames over every transmit queue until the
// stop flag.
OXA_STATUS _TevoCustomBlastTransmit(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u32* stop);

// ---- Bit-error rate and wire speed ----

// Slots 26 and 27, and the smart sides: the state word is the caller's
// stop flag too (1 stopped or finished, 3 waiting for link, 4 running).
OXA_STATUS _TevoGenericPerformBerTransmit(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                          u32* state);
OXA_STATUS _TevoGenericPerformBerReceive(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                         u32* state);
OXA_STATUS _TevoGenericPerformSmartBerTransmit(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                               u32* state);
OXA_STATUS _TevoGenericPerformSmartBerReceive(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters,
                                              u32* state, void* record);
// Slot 69: the speeds since the previous call from slots 70 and 71.
u64 _TevoCalculateCurrentWireSpeed(ADAPTER_NODE* node);

// The test engine's and the IEEE conformance tests' entry points that the
// framework's calls forward to. Until those are built each answers "Not
// Implemented"; a test may point an entry elsewhere and put
// Global_TevoEngineStandIns back afterwards.
// clang-format off
struct _TEVO_ENGINE_CALLS {
    OXA_STATUS (*ParseOpenScriptFile)(ADAPTER_NODE* node, FILE* file, u32* line);
    OXA_STATUS (*TestRegistersFromScriptStructure)(ADAPTER_NODE* node, u32* offset, u32* value, u32* line);
    OXA_STATUS (*GenericMultiQueueReceive)(ADAPTER_NODE* node, u32* result);
    OXA_STATUS (*SendCommandPacket)(ADAPTER_NODE* node, const u8* destination, u32 command, const u8* data, u32 length);
    OXA_STATUS (*GenericTestAdapterRegistersWithMatrix)(ADAPTER_NODE* node, void* matrix, i32 entries, u32* stop);
    i32 (*GenericTestTimeToLink)(ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, u32* stop);
    OXA_STATUS (*TestForSpanningTree)(ADAPTER_NODE* node, u32 timeout, u8* found, u32* stop);
    OXA_STATUS (*IeeeHssSetLanes)(ADAPTER_NODE* node, i32 lanes);
    OXA_STATUS (*IeeeHssGetLanes)(ADAPTER_NODE* node, u8* lanes);
    OXA_STATUS (*IeeeHssRunTest)(ADAPTER_NODE* node, u32 test, u32 first, u32 second, u32* stop);
    OXA_STATUS (*IeeeRunTest)(ADAPTER_NODE* node, u32 test, u32* stop);
    OXA_STATUS (*GenericTestTransmitAndReceiveLockStep)
    (ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length, u8* data, u32* stop);
    OXA_STATUS (*GenericTestDualAdapterSenderResponder)
    (ADAPTER_NODE* sender, ADAPTER_NODE* responder, TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u16 length,
     u8* data, u32* stop);
    OXA_STATUS (*LaunchMultipleAdapterExternalLoopback)(TxrxParameters* parameters, u32 word, u32* stop);
    OXA_STATUS (*GenericTestMultipleAdapterTransmitAndReceive)
    (TxrxParameters* parameters, OXA_LINK_SETTINGS* link, u16 length, u8* data, u32* stop);
    OXA_STATUS (*FindResponder)(ADAPTER_NODE* node, u8* responder, OXA_LINK_SETTINGS* link, u32* stop);
    OXA_STATUS (*GenericTransmitToSenderLockStep)
    (ADAPTER_NODE* node, u32 count, OXA_LINK_SETTINGS* link, u16 length, u8* data, u32 format, u8* responder,
     u32* stop);
    OXA_STATUS (*GenericPerformSmartBerTransmit)
    (ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters, u32* stop);
    OXA_STATUS (*GenericPerformSmartBerReceive)
    (ADAPTER_NODE* node, OXA_LINK_SETTINGS* link, TxrxParameters* parameters, u32* stop, void* result);
};
// clang-format on
extern _TEVO_ENGINE_CALLS Global_TevoEngineCalls;
extern const _TEVO_ENGINE_CALLS Global_TevoEngineStandIns;

// Gives back the node's MSI-X vector records and its MSI-X and MSI pages.
void _TevoFreeInterruptResources(ADAPTER_NODE* node);

// ---- Loops: lock-step, free-running and their per-frame steps ----

#define TEVO_STATUS_VLAN_VALIDATION() \
    OxaMakeCode(1, OXA_FACILITY_DIAGNOSTICS, 0x7020, "Packet failed validation with VLAN tag")

// 0 and 0xFFFFFFFF (with a zero high word) are no limit.
bool _TevoIsUnlimitedCount(u64 count);

// Advances the VLAN identifier and writes it, with the insert bit, into
// the transmit flags word.
OXA_STATUS _TevoSetVlanTxFlag(ADAPTER_NODE* node, const TxrxParameters* parameters, u32* flags, u32* vlanId);
OXA_STATUS _TevoGetVlanResult(ADAPTER_NODE* node, const TxrxParameters* parameters, u32 flags, u32 rxVlan, u32 vlanId,
                              OXA_STATUS rxStatus);

OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStep(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination,
                                                      u16 length, u8* data, u32* stop);
OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStepEx(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination,
                                                        u16 length, u8* data, u32* stop);
OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStepWithTxOffload(ADAPTER_NODE* node, TxrxParameters* parameters,
                                                                   u8* destination, u16 length, u8* data, u32* stop);
OXA_STATUS _TevoGenericTestTransmitAndReceiveLockStepWithMngTolerance(ADAPTER_NODE* node, TxrxParameters* parameters,
                                                                      u8* destination, u16 length, u8* data, u32* stop);
OXA_STATUS _TevoGenericTestTransmitAndReceiveIncPayload(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination,
                                                        u32* stop);
OXA_STATUS TevoDebugPrintTxrxParametersStructure(const TxrxParameters* parameters);

OXA_STATUS _TevoGenericTransmitAndReceive(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination, u16 length,
                                          u8* data, u32* stop);
OXA_STATUS _TevoGenericTransmitAndReceiveSamePacket(ADAPTER_NODE* node, TxrxParameters* parameters, u8* destination,
                                                    u16 length, u8* data, u32* stop);
// The two sides of a threaded run; each takes its side's context.
void _TevoGenericTransmitThread(void* context);
void _TevoGenericReceiveThread(void* context);
void _TevoGenericTransmitSamePacketThread(void* context);

// ---- Register scripts ----

// Memory types of a script step.
#define TEVO_SCRIPT_CSR 1u
#define TEVO_SCRIPT_PHY 2u
#define TEVO_SCRIPT_FIFO 3u
#define TEVO_SCRIPT_EEPROM 4u
#define TEVO_SCRIPT_FLASH 5u
#define TEVO_SCRIPT_PCI 6u
#define TEVO_SCRIPT_MSIX 7u
// Operations.
#define TEVO_SCRIPT_READ 1u
#define TEVO_SCRIPT_COMPARE 2u
#define TEVO_SCRIPT_WRITE 3u
#define TEVO_SCRIPT_DELAY 4u

// Parses the stream to its end, one step a statement line; the first
// failing line ends it with its status and number (earlier steps kept).
OXA_STATUS _TevoParseOpenScriptFile(ADAPTER_NODE* node, FILE* file, u32* line);
// Parses one line (at most 255 characters) as line number `line`: 0 with
// a step appended or nothing to do for a comment or blank line.
OXA_STATUS _TevoParseScriptLine(ADAPTER_NODE* node, const char* text, u32 line);
OXA_STATUS _TevoAddRegisterScriptNode(ADAPTER_NODE* node, u32 operation, u32 memoryType, u32 offset, u32 value,
                                      u32 mask, u32 line);
// Runs the list; the first failed compare stops it with "Register test
// failed" and its offset, value read and line.
OXA_STATUS _TevoTestRegistersFromScriptStructure(ADAPTER_NODE* node, u32* offset, u32* value, u32* line);
u32 _TevoSetBitsWithMask(u32 oldValue, u32 newValue, u32 mask, u32 width);
bool _TevoCompareBitsWithMask(u32 readValue, u32 expected, u32 mask, u32 width);

// ---- Register, pattern, FIFO, EEPROM and MSI self tests ----

OXA_STATUS _TevoGenericTestAdapterRegistersWithMatrix(ADAPTER_NODE* node, _TEVO_REGISTER_MATRIX_ENTRY* entries,
                                                      u32 count, u32* stop);
u32 _TevoBlockMemoryTest(ADAPTER_NODE* node, u32 start, u32 startValue, u32 patternMask, u32 count, u32 stride,
                         u32* stop);
// The five patterns by pass mod 5; the random one (index 2) is drawn by
// _TevoDrawRandomPattern before each pass that uses it.
u32 _TevoDrawRandomPattern(void);
u32 _TevoPatternTest(ADAPTER_NODE* node, u32 offset, u32 patternMask, u32 writeMask, u32 count, u32* stop);
OXA_STATUS _TevoFifoPatternTest(ADAPTER_NODE* node, u32 dwords, u32* stop);
OXA_STATUS _TevoGenericTestFifo(ADAPTER_NODE* node, u32* stop);
OXA_STATUS _TevoGenericTestEeprom(ADAPTER_NODE* node, u16 checksumWord);
OXA_STATUS _TevoGenericSetMsiTypeInterrupts(ADAPTER_NODE* node, u8 type, u8 action, u32* savedMsi, u32* savedMsix);
OXA_STATUS _TevoGenericTestMsiInterrupts(ADAPTER_NODE* node, u32 causeRead, u32 causeSet, u32 maskClear, u32 maskSet,
                                         const u8 flags[32]);
