// The records of the diagnostics library: the adapter node, its 87-slot
// test table, its statistics, the test parameters and the multi-adapter
// list. The test engine and the family code read these layouts, so each is
// fixed here once and its size asserted.
//
// The test table is written once, in TEVO_SLOT_TABLE below: it makes the
// slot members of _TEVO_FUNC_POINTERS, the slot names and the "is this slot
// set" query, so none of them can drift from the others.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/oxadevice.h"
#include "access/src/oxatypes.h"
#include "access/src/pci_i.h"

struct _ADAPTER_NODE;
typedef _ADAPTER_NODE ADAPTER_NODE;
struct _TEVO_TIMESYNC_TEST_PARAMETERS;

// ---- Test parameters ----

// One record for the whole library. Where the engine's documents use
// another name for a field, that name stands beside it. Packed to 4 so that
// both builds lay out the same 164 bytes.
#pragma pack(push, 4)
struct TxrxParameters {
    u64 PacketCountLimit;
    u64 PacketsToSend;
    u64 PacketsToReceive;  // 0 and 0xFFFFFFFF: unlimited
    u32 TxDataDescriptor[4];
    u32 TxContextDescriptor[4];
    u32 UseTxDescriptors;
    u32 PacketSize;
    u32 MinRandomPacketSize;
    u32 MaxRandomPacketSize;
    u32 MaxHwStatFailures;
    u32 PacketPacingMicrosecondValue;  // 0 means 2
    u32 TxQueueNumber;                 // 0xFFFFFFFF round robin
    u32 RxQueueNumber;                 // 0xFFFFFFFF round robin
    u32 Unused1;
    u32 Unused2;
    u8 ExpectedSourceMac[6];  // also ExpectedSourceAddress
    u32 DestinationMacCount;  // also DestinationAddressCount
    u32 MaxMissingPackets;    // also MaxMissingPacketResets
    u32 OffloadMode;
    u32 PacketFormat;  // 0xFF << 24 | header type << 16 | data pattern
    u32 PacketVerifyPercentage;
    u32 LockStepExCount;  // also LockStepExBytes
    u32 ThreadCount;
    u32 Unused3;
    u8 ClearStatsCounts;
    u8 StopOnRxDescriptorCrcError;  // also CheckRxDescriptorCrcError
    u8 BlindLinkWait;
    u8 UseTevoHardwareStats;
    u8 ContinueAfterVerifyError;
    u8 ConfirmEveryTransmit;
    u8 DontResetAdapter;
    u8 DontStartAdapter;
    u8 ContinueOnMissingPacket;
    u8 AcceptBroadcastPackets;
    u8 CalculatePacketDataCrc;
    u8 GenerateRandomPacketData;
    u8 GenerateRandomPayloadData;
    u8 GenerateRandomPacketSize;
    u8 GenerateRandomPayloadSize;
    u8 SmartEchoDisabled;
    u8 TxPacketPacingDisabled;
    u8 ResetOnMissingPacket;  // also CheckHwStatFailures
    u8 VlanStrippingEnabled;
    u8 VlanFilterintEnabled;
    u8 VerifyHwGeneratedCrc;
    u8 VerifyPacketDataCrc;
    u8 VerifyReceiveData;
    u8 CheckSourceMac;  // also CheckSourceAddress
    u8 UseMultipleThreads;
    u8 DisableStoreBadPackets;
};
#pragma pack(pop)
static_assert(sizeof(TxrxParameters) == 164, "test parameters are 164 bytes");
static_assert(offsetof(TxrxParameters, ExpectedSourceMac) == 96, "source address after the unused words");
static_assert(offsetof(TxrxParameters, ClearStatsCounts) == 136, "flags after the thread count");

// Data patterns (bits 0-15 of PacketFormat).
#define TEVO_DATA_PATTERN(format) ((format)&0xFFFFu)
#define TEVO_DATA_PATTERN_CALLER 2u  // frames from the caller's bytes or the blast file

// The timesync loop test's record: the parameters, the mode (0 this
// adapter is the master), the system-timer resolution and the target time
// clock as three words each, whether the target clock is used; then the
// fields the test engine keeps for its runs.
struct _TEVO_TIMESYNC_TEST_PARAMETERS {
    TxrxParameters Parameters;
    u32 Mode;
    u32 Resolution[3];   // count low, count high, unit exponent
    u32 TargetClock[3];  // frequency low, high, unit exponent
    u8 TargetClockEnabled;
    u32 SyncInterval;
};

// ---- Statistics ----

struct _TEVO_DIAGS_STATS {
    u64 TransmitSpeed;
    u64 ReceiveSpeed;
    u64 TotalSpeed;
    u64 Reserved4;
    u64 CurrentTimeStamp;
    u64 PreviousTimeStamp;
    u64 TotalBytesTransmitted;
    u64 TotalBytesReceived;
    u64 Reserved9;
    u64 Reserved10;
    u64 PreviousBytesTransmitted;
    u64 PreviousBytesReceived;
    u64 Reserved13;
    u64 Reserved14;
    u64 PacketsReceived;          // 15
    u64 PacketsFailedValidation;  // 16
    u64 PacketsReceivedGood;      // 17
    u64 PacketsSent;              // 18
    u64 TransmitFailures;         // 19, of the responder
    u64 Reserved20;
    u64 ReceiveFailures;        // 21, receive time-outs of the responder
    u64 VerificationErrors;     // 22
    u64 VerificationSuccesses;  // 23
    u64 DataCrcErrors;          // 24
    u64 DataCrcMatches;         // 25
    u64 Reserved26;
    u64 Reserved27;
};
typedef _TEVO_DIAGS_STATS TEVO_DIAGS_STATS;
static_assert(sizeof(_TEVO_DIAGS_STATS) == 216, "27 counters");

// Frames counted on one receive queue.
#pragma pack(push, 4)
struct _TEVO_QUEUE_STATS {
    u64 Frames;
    u8 InUse;
};
#pragma pack(pop)
static_assert(sizeof(_TEVO_QUEUE_STATS) == 12, "12 bytes a queue in both builds");

// One step of a register script; the list belongs to the node.
struct _TEVO_REGISTER_SCRIPT_NODE {
    u32 Operation;   // 1 read, 2 compare, 3 write, 4 delay
    u32 MemoryType;  // 1 CSR .. 7 MSI-X
    u32 Offset;
    u32 Value;
    u32 Mask;
    u32 Line;
    _TEVO_REGISTER_SCRIPT_NODE* Next;
};

// One register check of a register matrix: the runner writes (write value,
// or the read mask when the value is 0) & write mask when WriteFlag is 1,
// then reads while Passed is 0 and compares under the read mask.
struct _TEVO_REGISTER_MATRIX_ENTRY {
    u32 Offset;
    u32 ReadMask;
    u32 Expected;
    u32 LastRead;  // the raw value of the last read
    u32 WriteMask;
    u32 WriteValue;
    u16 Delay;  // microseconds after the write
    u8 WriteFlag;
    u8 Passed;  // an entry that passed is not read again
};
static_assert(sizeof(_TEVO_REGISTER_MATRIX_ENTRY) == 28, "a matrix entry is 28 bytes");

// A block of Count registers, 4 bytes apart, for the pattern test: each
// pattern is written & WriteMask and must read back & PatternMask.
struct _TEVO_REGISTER_PATTERN_ROW {
    u32 Offset;
    u32 PatternMask;
    u32 WriteMask;
    u32 Count;
};
static_assert(sizeof(_TEVO_REGISTER_PATTERN_ROW) == 16, "a pattern row is 16 bytes");

// The cable record of test-table slot 39.
struct _TEVO_CABLE_QUALITY {
    u32 OverallStatus;
    u32 CableLength;
    u32 BadPairs;
    struct {
        u32 Status;
        u32 Distance;
    } Pairs[4];
};

// ---- The protocol-info block of the packet builder ----

#define TEVO_HEADER_SLOT_COUNT 7
#define TEVO_HEADER_BYTES 852
#define TEVO_HEADER_AUX_BYTES 65541

#pragma pack(push, 1)
struct _TEVO_HEADER_SLOT {
    u32 HeaderLength;
    u32 HeaderType;  // 0: the slot is free
    u8 Header[TEVO_HEADER_BYTES];
    u8 Auxiliary[TEVO_HEADER_AUX_BYTES];
};
struct _TEVO_PACKET_INFO {
    _TEVO_HEADER_SLOT Slots[TEVO_HEADER_SLOT_COUNT];
    u32 SequenceAccumulator;
    u32 FrameSequenceNumber;
    u8 BuilderMode;
};
#pragma pack(pop)
static_assert(sizeof(_TEVO_PACKET_INFO) == 464816, "protocol-info block size");

// ---- The test table ----

// The message buffer of slot 73 (external loopback): the caller's buffer
// for the test's result lines holds this many bytes, the terminating zero
// included; a line that would not fit is cut to what does.
#define TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES 128u

typedef void (*TEVO_TXRX_CALLBACK)(void* context);

#define TEVO_P TxrxParameters*
#define TEVO_L OXA_LINK_SETTINGS*
#define TEVO_N ADAPTER_NODE*
#define TEVO_OFFLOAD_ARGS (TEVO_N, TEVO_P, TEVO_L, u32*)
// S(slot, Name, Ret, Params)
#define TEVO_SLOT_TABLE(S)                                                                                \
    S(0, Loopback, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u16, u8*, u32*))                                     \
    S(1, TransmitAndReceive, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u16, u8*, u32*))                           \
    S(2, Transmit, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u16, u8*, u32*))                                     \
    S(3, BlastTransmit, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u32*))                                          \
    S(4, SetupExternalLoopback, OXA_STATUS, (TEVO_N, u32, TEVO_P))                                        \
    S(5, UpdateTxStats, OXA_STATUS, (TEVO_N, TEVO_P))                                                     \
    S(6, AllocateHwStats, OXA_STATUS, (TEVO_N))                                                           \
    S(7, GetDefaultLinkSettings, OXA_STATUS, (TEVO_N, TEVO_L))                                            \
    S(8, GetIeeeStats, OXA_STATUS, (TEVO_N, void*))                                                       \
    S(9, SetMacAddressPacketClassification, OXA_STATUS, (TEVO_N, u32, u8))                                \
    S(10, ReceiveAndCheckIpv4Checksum, OXA_STATUS, (TEVO_N, TEVO_P, u32, u8*))                            \
    S(11, AdapterSpecificInit, OXA_STATUS, (TEVO_N, u32))                                                 \
    S(12, TestIovMailbox, OXA_STATUS, (TEVO_N, u8*, u8*))                                                 \
    S(13, ValidateSctpTxRxOffload, OXA_STATUS, (TEVO_N, void*, void*, void*, void*, void*, void*, void*)) \
    S(14, ConfigureTupleFiltersForTest, OXA_STATUS, (TEVO_N, void*))                                      \
    S(15, TestLoopback, OXA_STATUS, (TEVO_N, TEVO_P, TEVO_L, u16, u8*, u32*, u32))                        \
    S(16, TestPhyLoopback, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u16, u8*, u32*))                             \
    S(17, TestMacLoopback, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u16, u8*, u32*))                             \
    S(18, TestTcvrLoopback, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u16, u8*, u32*))                            \
    S(19, TestAdapterRegisters, OXA_STATUS, (TEVO_N, u32*, u32*))                                         \
    S(20, TestAdapterInterrupt, OXA_STATUS, (TEVO_N))                                                     \
    S(21, TestFifo, OXA_STATUS, (TEVO_N, u32*))                                                           \
    S(22, TestForLink, OXA_STATUS, (TEVO_N, u32*))                                                        \
    S(23, TestTransmit, OXA_STATUS, (TEVO_N, TEVO_P, TEVO_L, u8*, u16, u8*, u32*))                        \
    S(24, TestBlastTransmit, OXA_STATUS, (TEVO_N, TEVO_P, TEVO_L, u8*, const char*, u32*))                \
    S(25, TestReceive, OXA_STATUS, (TEVO_N, TEVO_P, TEVO_L, u16, u8*, u32*))                              \
    S(26, TestPerformBerTransmit, OXA_STATUS, (TEVO_N, TEVO_L, TEVO_P, u32*))                             \
    S(27, TestPerformBerReceive, OXA_STATUS, (TEVO_N, TEVO_L, TEVO_P, u32*))                              \
    S(28, TestTransmitAndReceive, OXA_STATUS, (TEVO_N, TEVO_P, TEVO_L, u8*, u16, u8*, u32*))              \
    S(29, TestSender, OXA_STATUS, (TEVO_N, u32, TEVO_L, u16, u8*, u32*))                                  \
    S(30, TestResponder, OXA_STATUS, (TEVO_N, TEVO_P, u32, u32*))                                         \
    S(31, TestEeprom, OXA_STATUS, (TEVO_N))                                                               \
    S(32, TestTimesyncMasterMode, OXA_STATUS, (TEVO_N, _TEVO_TIMESYNC_TEST_PARAMETERS*, u32*))            \
    S(33, TestTimesyncSlaveMode, OXA_STATUS, (TEVO_N, _TEVO_TIMESYNC_TEST_PARAMETERS*, u32*))             \
    S(34, TestTransmitAndReceiveLockStep, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u16, u8*, u32*))              \
    S(35, TestTransmitAndReceiveIncPayload, OXA_STATUS, (TEVO_N, TEVO_P, u8*, u32*))                      \
    S(36, TestIPSecurity, OXA_STATUS, (TEVO_N, void*, u32*))                                              \
    S(37, TestForModem, OXA_STATUS, (TEVO_N))                                                             \
    S(38, IsDesSupported, BOOLEAN, (TEVO_N, u32))                                                         \
    S(39, GetCableQuality, OXA_STATUS, (TEVO_N, u8*, _TEVO_CABLE_QUALITY*))                               \
    S(40, TestFirmwareInterface, OXA_STATUS, (TEVO_N))                                                    \
    S(41, TestHmx, OXA_STATUS, (TEVO_N))                                                                  \
    S(42, GetHmxStatus, OXA_STATUS, (TEVO_N, u32*, u32*, u32*))                                           \
    S(43, PreconfiguredLoopbackTest, OXA_STATUS, (TEVO_N, u32, u32*))                                     \
    S(44, PreconfiguredExtendedLoopbackTest, OXA_STATUS, (TEVO_N, u32, u32*))                             \
    S(45, TestCircuitBreakerFilter, OXA_STATUS, (TEVO_N))                                                 \
    S(46, TestTxChecksumOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                           \
    S(47, TestVlan, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                                        \
    S(48, TestPoolqSupportInHw, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                            \
    S(49, TestDceArbiters, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                                 \
    S(50, TestMultipleRxQueues, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                            \
    S(51, TestRxChecksumOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                           \
    S(52, TestNfsPacketIdentification, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                     \
    S(53, TestPhyPowerDown, OXA_STATUS, (TEVO_N))                                                         \
    S(54, TestLinkDisconnect, OXA_STATUS, (TEVO_N, u8))                                                   \
    S(55, TestMacSecOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                               \
    S(56, TestIpSecOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                                \
    S(57, TestIpSecTsoOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                             \
    S(58, Reserved58, OXA_STATUS, (TEVO_N))                                                               \
    S(59, TestBcnRx, OXA_STATUS, (TEVO_N, TEVO_P, u32, u32*))                                             \
    S(60, TestBcnTx, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                                       \
    S(61, TestIov, OXA_STATUS, (TEVO_N, u32*))                                                            \
    S(62, TestTimeSyncOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                             \
    S(63, TestWakeUpFilters, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                               \
    S(64, TestSctpTxCrcOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                            \
    S(65, TestSctpRxCrcOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                            \
    S(66, PreconfiguredRxFilterTest, OXA_STATUS, (TEVO_N, u32*))                                          \
    S(67, TestRscOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                                  \
    S(68, TestFcoeTxCrcOffload, OXA_STATUS, (TEVO_N))                                                     \
    S(69, CalculateCurrentWireSpeed, u64, (TEVO_N))                                                       \
    S(70, GetTotalBytesTransmitted, u64, (TEVO_N, u64*))                                                  \
    S(71, GetTotalBytesReceived, u64, (TEVO_N, u64*))                                                     \
    S(72, GetSupportedTests, OXA_STATUS, (TEVO_N, u32*, u32*))                                            \
    S(73, TestExternalLoopback, OXA_STATUS, (TEVO_N, u32*, u8*, u32*))                                    \
    S(74, TestTdr, OXA_STATUS, (TEVO_N, char*, u32*))                                                     \
    S(75, PollForValidLinkState, u8, (TEVO_N, u32*, u32, u8))                                             \
    S(76, TestFanFailure, OXA_STATUS, (TEVO_N))                                                           \
    S(77, TestTupleOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                                \
    S(78, TestRss, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                                         \
    S(79, TestFcoeTxRxFeatures, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                            \
    S(80, TestAdapterMsiXInterrupt, OXA_STATUS, (TEVO_N))                                                 \
    S(81, TestRivtarOffload, OXA_STATUS, TEVO_OFFLOAD_ARGS)                                               \
    S(82, TestMemoryShorts, OXA_STATUS, (TEVO_N, u32*))                                                   \
    S(83, TestEcc, OXA_STATUS, (TEVO_N, u32*))                                                            \
    S(84, CheckHwAlarm, OXA_STATUS, (TEVO_N))                                                             \
    S(85, TestHwAlarm, OXA_STATUS, (TEVO_N))                                                              \
    S(86, TestEee, OXA_STATUS, (TEVO_N, u32, u32))

#define TEVO_SLOT_COUNT 87

#define TEVO_SLOT_MEMBER(n, Name, Ret, Params) Ret(*TevoFunc##Name) Params;
struct _TEVO_FUNC_POINTERS {
    TEVO_SLOT_TABLE(TEVO_SLOT_MEMBER)
};
#undef TEVO_SLOT_MEMBER
static_assert(sizeof(_TEVO_FUNC_POINTERS) == TEVO_SLOT_COUNT * sizeof(void (*)(void)), "the test table has 87 slots");
typedef _TEVO_FUNC_POINTERS TEVO_FUNC_POINTERS;

// TRUE when the table's slot is filled; FALSE for an empty or unknown slot.
BOOLEAN _TevoIsSlotSet(const _TEVO_FUNC_POINTERS* table, u32 slot);
// The slot's name without its TevoFunc prefix; NULL for an unknown slot.
const char* _TevoSlotName(u32 slot);

// ---- The adapter node ----

#define TEVO_FRAME_COPY_BYTES 16384

// The last corrupted frame. TevoGetCorruptedPacketData hands out the flag's
// address, so the copies, the offset and the length stay behind it.
struct _TEVO_CORRUPTED_PACKET {
    u8 Corrupted;  // 1 when the copies hold the frame of the last failed check
    u8 Received[TEVO_FRAME_COPY_BYTES];
    u8 Expected[TEVO_FRAME_COPY_BYTES];
    u32 FirstBadOffset;
    u32 ComparedLength;
};

// One enabled MSI-X vector of the interrupt test.
struct _TEVO_MSIX_VECTOR {
    u64 MessageBusAddress;
    u32* MessageSlot;
    u32 InvertedMaskBit;
    u32 MaskBit;
};

struct _ADAPTER_NODE {
    OXA_ADAPTER_HANDLE Handle;                   // 1: NULL while not open
    u8 PermanentMacAddress[6];                   // 2
    _TEVO_FUNC_POINTERS FuncPointers;            // 3
    _TEVO_DIAGS_STATS Stats;                     // 4
    OXA_DEVICE_LOCATION Location;                // 5
    PCI_DEVICE PciDevice;                        // 6
    OXA_DEVICE OxaDevice;                        // 7: directly behind the PCI record
    void* HwStats;                               // 8: slot 6's block
    _TEVO_REGISTER_SCRIPT_NODE* RegisterScript;  // 9
    OXA_INIT_FLAGS InitFlags;                    // 10
    u32 CallbackInterval;                        // 11: milliseconds, 0 none registered
    TEVO_TXRX_CALLBACK CallbackFunction;         // 12
    u64 LastCallbackTime;                        // 13
    void* CallbackContext;                       // 14
    u32 CurrentTestStatus;                       // 15
    _TEVO_CORRUPTED_PACKET CorruptedPacket;      // 16-20
    u32 MsixVectorCount;                         // 21
    _TEVO_MSIX_VECTOR* MsixVectors;              // 22
    void* MsixMessagePage;                       // 23
    u64 MsixTableLocation;                       // 24
    u32 MsixTableOffset;                         // 25
    u32 MsixCapabilityOffset;                    // 26
    void* MsiMessagePage;                        // 27
    u64 MsiMessagePageBusAddress;                // 28
    u32 MsiCapabilityOffset;                     // 29
    OXA_LINK_STATE CachedLinkState;              // 30
    u8 RandomTable[256];                         // 31
    _TEVO_PACKET_INFO* PacketInfo;               // 32
    void* ThreadContexts;                        // 33: the engine's
    u32 ThreadContextCount;                      // 33: the contexts ThreadContexts holds
    _TEVO_QUEUE_STATS* RxQueueStats;             // 34: one per receive queue
    u32 PreferredLoopbackMode;                   // 35
};
static_assert(offsetof(_ADAPTER_NODE, OxaDevice) == offsetof(_ADAPTER_NODE, PciDevice) + sizeof(PCI_DEVICE),
              "the Oxa device record follows the PCI record");
static_assert(offsetof(_ADAPTER_NODE, Handle) == 0, "the handle comes first");

// A list element: a copy of a node and the link to the next.
struct _ADAPTER_LIST_ELEMENT {
    _ADAPTER_NODE Node;
    _ADAPTER_LIST_ELEMENT* Next;
};
static_assert(offsetof(_ADAPTER_LIST_ELEMENT, Node) == 0, "an element is its node");

// ---- The multi-adapter list ----

#define TEVO_TXRX_LIST_SIZE 16

struct _TEVO_TXRX_LIST_ENTRY {
    ADAPTER_NODE* Node;
    u8 MacAddress[6];
    u32 Parameter;  // role: 0 not used, 1 transmit and receive, 2 transmit only, 3 receive only
    u32 NoLink;     // written 0
};

extern _TEVO_TXRX_LIST_ENTRY Global_AdapterTxrxList[TEVO_TXRX_LIST_SIZE];
extern u32 Global_TxRxAdapterCount;
