// The gigabit family's diagnostics: the test-table filler behind
// TevoInitFuncPointersModule0, the small operations the node set-up runs
// (statistics block, preferred loopback, supported tests) and the family's
// own self tests. Built into the diagnostics library, not the adapters.
#pragma once

#include "diagnostics/src/tevotypes.h"

// Fills the node's (cleared) test table from the open adapter's MAC type,
// media, PHY type and offload capabilities.
OXA_STATUS _TevoVaroInitFuncPointers(ADAPTER_NODE* node);

// The family's IEEE statistics record of slot 8.
struct _TEVO_VARO_IEEE_STATS {
    u64 GoodPacketsReceived;
    u64 CrcErrors;
    u64 MissedPackets;
};

#define TEVO_VARO_HW_STATS_BYTES 640u

OXA_STATUS _TevoVaroAdapterSpecificInit(ADAPTER_NODE* node, u32 flags);
OXA_STATUS _TevoVaroAllocateHwStats(ADAPTER_NODE* node);
OXA_STATUS _TevoVaroGetSupportedTests(ADAPTER_NODE* node, u32* count, u32* ids);
u8 _TevoVaroIsDeviceIdHmxCapable(u16 deviceId);
OXA_STATUS _TevoVaroUpdateTxStats(ADAPTER_NODE* node, TxrxParameters* parameters);
OXA_STATUS _TevoVaroGetDefaultLinkSettings(ADAPTER_NODE* node, OXA_LINK_SETTINGS* settings);
OXA_STATUS _TevoVaroGetIeeeStats(ADAPTER_NODE* node, void* record);
u64 _TevoVaroGetTotalBytesTransmitted(ADAPTER_NODE* node, u64* bytes);
u64 _TevoVaroGetTotalBytesReceived(ADAPTER_NODE* node, u64* bytes);

// ---- Register, PHY register and interrupt tests ----

extern const _TEVO_REGISTER_PATTERN_ROW Global_zqcRegTestMatrix[25];
extern const _TEVO_REGISTER_PATTERN_ROW Global_zqdRegTestMatrix[19];
extern const _TEVO_REGISTER_PATTERN_ROW Global_JeretRegTestMatrix[17];
extern const _TEVO_REGISTER_MATRIX_ENTRY Global_ZqnResetValues[12];

OXA_STATUS _TevoVaroTestAdapterRegisters(ADAPTER_NODE* node, u32* failingOffset, u32* stop);
OXA_STATUS _TevoZqnTestAdapterRegisters(ADAPTER_NODE* node, u32* failingOffset, u32* stop);
OXA_STATUS _TevoVaroTestPhyRegisters(ADAPTER_NODE* node);
void _TevoVaroDetermineInterruptBits(u32 macType, u8 flags[32]);
void _TevoVaroClearInterruptMask(OXA_ADAPTER_HANDLE handle);
u8 _TevoVaroTestInterruptOnAdapter(ADAPTER_NODE* node);
u8 _TevoVaroTestInterruptPropagation(ADAPTER_NODE* node);
OXA_STATUS _TevoVaroTestAdapterInterrupt(ADAPTER_NODE* node);

// ---- MSI-X tests ----

// The copy of one MSI-X table entry.
struct _TEVO_MSIX_SAVE_RECORD {
    u32 AddressLow;
    u32 AddressHigh;
    u32 Data;
    u32 VectorControl;
};
#define TEVO_VARO_MSIX_SAVE_RECORDS 128u

// mode 1 saves entries 0 to n-1 (n: the node's vectors) and programs them
// from the vector records; mode 0 restores them.
void _TevoVaroSetupAndRestoreMsix(ADAPTER_NODE* node, _TEVO_MSIX_SAVE_RECORD* save, u8 mode);
OXA_STATUS _TevoZqpTestMsiXInterrupts(ADAPTER_NODE* node);
OXA_STATUS _TevoZqnTestMsiXInterrupts(ADAPTER_NODE* node);
OXA_STATUS _TevoZqmTestMsiXInterrupts(ADAPTER_NODE* node);
OXA_STATUS _TevoVaroTestMsiXInterrupts(ADAPTER_NODE* node);
OXA_STATUS _TevoVaroTestAdapterMsiXInterrupts(ADAPTER_NODE* node);

// ---- EEPROM and NVM tests ----

OXA_STATUS _TevoVaroTestEeprom(ADAPTER_NODE* node);
OXA_STATUS _TevoZqmTestEepromConfiguration(ADAPTER_NODE* node);
OXA_STATUS _TevoVaroTestEepromWrite(ADAPTER_NODE* node);
// 0xFFFFFFFF when the platform's bridge or its value cannot be read.
u32 _TevoVaroReadVsccRegister(ADAPTER_NODE* node);
OXA_STATUS _TevoValidateVrbNvmConfig(ADAPTER_NODE* node);

// ---- Loopback tests ----

// Link settings in; NULL keeps the current ones (slot 0 and slots 15-18
// take them where the table's type names a destination).
OXA_STATUS _TevoVaroLoopback(ADAPTER_NODE* node, TxrxParameters* p, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                             u32* stop);
OXA_STATUS _TevoVaroTestLoopback(ADAPTER_NODE* node, TxrxParameters* p, OXA_LINK_SETTINGS* link, u16 length, u8* data,
                                 u32* stop, u32 mode);
OXA_STATUS _TevoVaroLoopbackSlot(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data, u32* stop);
OXA_STATUS _TevoVaroTestMacLoopback(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data, u32* stop);
OXA_STATUS _TevoVaroTestPhyLoopback(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data, u32* stop);
OXA_STATUS _TevoVaroTestTransceiverLoopback(ADAPTER_NODE* node, TxrxParameters* p, u8* link, u16 length, u8* data,
                                            u32* stop);

// ---- Preconfigured and external loopback tests ----

// The packet buffer's receive share for a preconfigured pass: pass 1 the
// largest, any other the smallest.
void _TevoVaroSetPba(ADAPTER_NODE* node, u8 pass);
// Slots 43 and 44: the fixed parameter set in MAC loopback (use PHY 0) or
// PHY/transceiver loopback (1); slot 44 adds segmentation offload.
OXA_STATUS _TevoVaroPerformPreconfiguredLoopbackTest(ADAPTER_NODE* node, u8 usePhy, u8 segmentation, u32* stop);
OXA_STATUS _TevoQshPerformPreconfiguredLoopbackTest(ADAPTER_NODE* node, u8 usePhy, u8 segmentation, u32* stop);
OXA_STATUS _TevoVaroPreconfiguredLoopbackTest(ADAPTER_NODE* node, u32 usePhy, u32* stop);
OXA_STATUS _TevoVaroPreconfiguredExtendedLoopbackTest(ADAPTER_NODE* node, u32 usePhy, u32* stop);
// Slot 4: a plug's loop at 10, 100 or 1000 Mb/s; the parameters are not
// used.
OXA_STATUS _TevoVaroSetupExternalLoopback(ADAPTER_NODE* node, u32 speed, TxrxParameters* parameters);
// One speed over the plug. The message, when given, is a buffer of
// TEVO_EXTERNAL_LOOPBACK_MESSAGE_BYTES holding a string: a failure appends
// its line, cut to what still fits.
OXA_STATUS _TevoVaroPerformExternalLoopback(ADAPTER_NODE* node, u32 speed, u32 frames, char* message, u32* stop);
// Slot 73: counts[3] frames at 10, 100 and 1000 Mb/s; the message buffer
// as above (emptied first), or NULL.
OXA_STATUS _TevoVaroExternalLoopbackTest(ADAPTER_NODE* node, u32* counts, u8* message, u32* stop);

// ---- Offload-test hooks ----

// Slot 10: receives the checksum test's frame from the current receive
// queue (legacy descriptors) and reports whether the IPv4 checksum was
// examined and found good. The u32 stands where a stop flag would be; it is
// not read.
OXA_STATUS _TevoVaroReceiveAndCheckIpv4Checksum(ADAPTER_NODE* node, TxrxParameters* p, u32 stop, u8* good);
// Slot 13: judges an SCTP frame by its receive descriptor. The slot carries
// every argument pointer-wide: descriptor words 0 to 3, the expected CRC,
// the received frame and the pass number (0 or 1).
OXA_STATUS _TevoVaroValidateSctpTxRxOffload(ADAPTER_NODE* node, void* word0, void* word1, void* word2, void* word3,
                                            void* expected, void* frame, void* pass);
