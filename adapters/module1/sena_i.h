// Module 1, the Sena 10/100 family: the private block, the host-side ring
// records and the family's functions shared between its files.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/pci_i.h"
#include "access/src/strings.h"

// ---- Identifiers ----

// Subsystem device 0xB0E1, subsystem vendor 0x0E11: the family's one fiber board.
#define OXA_SENA_FIBER_SUBSYSTEM 0xB0E10E11u

// Module number 1 in the upper half.
typedef u32 OXA_SENA_MAC_TYPE;
#define OXA_SENA_MAC_BASE 0x10000u
#define OXA_SENA_MAC_INTEGRATED 0x10011u
#define OXA_SENA_MAC_24_BYTE_CONFIGURE 0x10008u  // from here on a 24-byte configure block
#define OXA_SENA_MAC_VARIANT_A 0x1000Eu
#define OXA_SENA_MAC_VARIANT_B 0x1000Fu
#define OXA_SENA_MAC_VARIANT_C 0x10010u

// The integrated PHYs, register 2 in the upper half.
#define OXA_SENA_PHY_INTEGRATED_A 0x00154061u
#define OXA_SENA_PHY_INTEGRATED_B 0x004DD061u

// ---- The CSR window ----

#define OXA_SENA_CSR_SIZE 32u
#define OXA_SENA_SCB_STATUS 0u
#define OXA_SENA_SCB_STATACK 1u
#define OXA_SENA_SCB_COMMAND 2u
#define OXA_SENA_SCB_MASK 3u
#define OXA_SENA_SCB_POINTER 4u
#define OXA_SENA_PORT 8u
#define OXA_SENA_FLASH_CONTROL 12u
#define OXA_SENA_EEPROM_CONTROL 14u
#define OXA_SENA_MDI 16u
#define OXA_SENA_LINK_CHANGE 0x18u
#define OXA_SENA_ENGINE_CONTROL 28u
#define OXA_SENA_ENGINE_STATUS 29u

// SCB commands (the general pointer carries the argument).
#define OXA_SENA_RU_START 0x01u
#define OXA_SENA_RU_ABORT 0x04u
#define OXA_SENA_RU_LOAD_BASE 0x06u
#define OXA_SENA_CU_START 0x10u
#define OXA_SENA_CU_RESUME 0x20u
#define OXA_SENA_CU_DUMP_ADDRESS 0x40u
#define OXA_SENA_CU_LOAD_BASE 0x60u
#define OXA_SENA_CU_DUMP_RESET 0x70u

#define OXA_SENA_RU_STATUS_MASK 0x3Cu
#define OXA_SENA_RU_READY 0x10u
#define OXA_SENA_RU_NO_RESOURCES 0x08u

// ---- Blocks in DMA memory ----

#define OXA_SENA_CB_BYTES 2048u
#define OXA_SENA_RFD_BYTES 2064u
#define OXA_SENA_RFD_DATA 2048u
#define OXA_SENA_RING_ALIGNMENT 4096u
#define OXA_SENA_DEFAULT_CBS 64u
#define OXA_SENA_DEFAULT_RFDS 256u
#define OXA_SENA_MAX_FRAME 1518u
#define OXA_SENA_DUMP_BYTES 184u
#define OXA_SENA_DUMP_COPY 84u
#define OXA_SENA_DUMP_DONE 0xA007u

#define OXA_SENA_CB_COMPLETE 0x8000u
#define OXA_SENA_CB_SUSPEND 0x4000u
#define OXA_SENA_CB_END_OF_LIST 0x8000u
#define OXA_SENA_CB_NOP 0u
#define OXA_SENA_CB_ADDRESS 1u
#define OXA_SENA_CB_CONFIGURE 2u
#define OXA_SENA_CB_TRANSMIT 4u

// ---- Records ----

// One command block of the ring, host side. The 32-bit build's layout is
// eight words; the 64-bit build's pointers are wider, and the control
// structure slot copies this record type in both.
struct _OXA_SENA_CB_NODE {
    u64 PhysicalAddress;
    OXA_UPTR KernelAddress;  // for the copy services
    u32 BytesQueued;         // frame length of a transmit not yet reclaimed
    u8* PacketBuffer;        // 2048 bytes for LoadPackets
    u32 LoadedLength;
    _OXA_SENA_CB_NODE* Next;
    _OXA_SENA_CB_NODE* Previous;
};
typedef _OXA_SENA_CB_NODE OXA_SENA_CB_NODE;

// One receive frame descriptor of the ring, host side (five words in the
// 32-bit build).
struct _OXA_SENA_RFD_NODE {
    u64 PhysicalAddress;
    OXA_UPTR KernelAddress;
    _OXA_SENA_RFD_NODE* Next;
    _OXA_SENA_RFD_NODE* Previous;
};
typedef _OXA_SENA_RFD_NODE OXA_SENA_RFD_NODE;

#define OXA_SENA_STATISTICS_COUNTERS 23
struct _OXA_SENA_STATISTICS {
    u64 Counter[OXA_SENA_STATISTICS_COUNTERS];  // 0-15 the dump's, 21 bytes sent, 22 bytes received
};
#define OXA_SENA_TX_BYTES 21
#define OXA_SENA_RX_BYTES 22

#define OXA_SENA_CONFIG_BYTES 32u
struct _OXA_SENA_CONFIG_BYTE_MAP {
    u8 Byte[OXA_SENA_CONFIG_BYTES];
};

// The module's private block, in this order.
struct _OXA_SENA_ADAPTER_INTERFACE {
    _OXA_SENA_STATISTICS Statistics;
    OXA_UPTR StatisticsDump;  // DMA block of the controller's counter dump
    u64 StatisticsDumpPhysical;
    OXA_SENA_RFD_NODE* RxRing;
    OXA_SENA_RFD_NODE* RxCurrent;
    OXA_SENA_CB_NODE* CbRing;
    OXA_SENA_CB_NODE* CbToClean;
    OXA_SENA_CB_NODE* CbToUse;
    u16 PauseTime;    // configure byte 16 as last sent
    u8 PauseTimeLow;  // as last set through SetFlowControlPauseTime
    u8 PauseTimeHigh;
    u8 AdapterStarted;
    u8 ReceiveUnitEnabled;
    u8 CommandUnitRunning;
    u16 EepromSize;  // words; 0 until detected
    u8 HardwareResetDone;
    _OXA_SENA_CONFIG_BYTE_MAP ConfigMap;
    u32 LoopbackMode;  // applied: 0 or 0xFFFF none, 1 MAC, 2 PHY, 4 external
};
typedef _OXA_SENA_ADAPTER_INTERFACE OXA_SENA_ADAPTER_INTERFACE;

#define OXA_SENA_INTERFACE(adapter) (static_cast<OXA_SENA_ADAPTER_INTERFACE*>((adapter)->ModulePrivate))

struct _OXA_SENA_DEVICE_INFO {
    u16 VendorId;
    u16 DeviceId;
    u32 DeviceClass;  // 0 discrete, 2-7 the integrated generations
};
typedef _OXA_SENA_DEVICE_INFO OXA_SENA_DEVICE_INFO;

// The expansion-ROM flag and the saved register value in the flash record.
#define OXA_SENA_ROM_ENABLED_WORD 0
#define OXA_SENA_ROM_SAVED_WORD 1

// Little-endian fields of a block copied out of DMA memory.
inline u16 _OxaSenaGet16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}
inline u32 _OxaSenaGet32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}
inline void _OxaSenaPut16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void _OxaSenaPut32(u8* p, u32 v) {
    for (u32 i = 0; i < 4; i++) {
        p[i] = static_cast<u8>(v >> (8 * i));
    }
}

// ---- Functions (sena_i.cpp) ----

BOOLEAN OxaIsVyr100Device(const PCI_DEVICE* header);
BOOLEAN _OxaSenaLookupDeviceIdInfo(u16 deviceId, OXA_SENA_DEVICE_INFO* row);
const OXA_SENA_DEVICE_INFO* _OxaSenaDeviceTable(u32* rows);
const OXA_BRANDING_ENTRY* _OxaSenaAdapterLookupTable(u32* rows);
OXA_STATUS _OxaSenaInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                     OXA_ADAPTER_HANDLE* handle, u32 flags);
OXA_STATUS _OxaSenaReleaseAdapter(OXA_ADAPTER_HANDLE adapter);
void _OxaSenaInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags);
BOOLEAN _OxaSenaIsIntegratedPhy(u32 phyId);

u8 _OxaSenaRead8(OXA_ADAPTER_HANDLE adapter, u32 offset);
u16 _OxaSenaRead16(OXA_ADAPTER_HANDLE adapter, u32 offset);
u32 _OxaSenaRead32(OXA_ADAPTER_HANDLE adapter, u32 offset);
void _OxaSenaWrite8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value);
void _OxaSenaWrite32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);

// Command unit and control (sena_i.cpp).
typedef OXA_STATUS (*OXA_SENA_FILL_FUNCTION)(OXA_ADAPTER_HANDLE adapter, u8* block, const void* data, u32 length);
OXA_STATUS _OxaSenaCsrIssueCommand(OXA_ADAPTER_HANDLE adapter, u8 command, u32 argument);
OXA_STATUS _OxaSenaExecuteCb(OXA_ADAPTER_HANDLE adapter, const void* data, u32 length, OXA_SENA_FILL_FUNCTION fill);
OXA_STATUS _OxaSenaIssueFirstCb(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaSetupConfigureCb(OXA_ADAPTER_HANDLE adapter, u8* block, const void* data, u32 length);
OXA_STATUS _OxaSenaSetupMacAddress(OXA_ADAPTER_HANDLE adapter, u8* block, const void* data, u32 length);
OXA_STATUS _OxaSenaDisableCommandUnit(OXA_ADAPTER_HANDLE adapter, u8* block, const void* data, u32 length);
OXA_STATUS OxaSenaSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS OxaSenaStartAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaStopAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaResetAdapter(OXA_ADAPTER_HANDLE adapter);
void OxaSenaHardwareReset(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 enable);
BOOLEAN OxaSenaHasInterruptOccurred(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaGetConfigurationByteMap(OXA_ADAPTER_HANDLE adapter, u32* map, u32* size);
OXA_STATUS _OxaSenaSetConfigurationByteMap(OXA_ADAPTER_HANDLE adapter, u32* map, u32* size);
void _OxaSenaSetConfigDefaults(OXA_ADAPTER_HANDLE adapter);
void _OxaSenaDebugPrintConfigByteMap(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaGetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u32* time);
OXA_STATUS OxaSenaSetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u16 time);
OXA_STATUS OxaSenaEnableCavmoor(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaDisableCavmoor(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaWaitForCavmoorIdle(OXA_ADAPTER_HANDLE adapter);
u8 _OxaSenaGetCommandUnitStatus(OXA_ADAPTER_HANDLE adapter);

// EEPROM and flash (sena_eeprom.cpp).
OXA_STATUS OxaSenaGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words);
OXA_STATUS OxaSenaReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value);
OXA_STATUS OxaSenaWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value);
OXA_STATUS OxaSenaCalculateEepromChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum);
OXA_STATUS OxaSenaUpdateEepromChecksum(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 includeAddress, u16* current);
OXA_STATUS OxaSenaReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address);
OXA_STATUS _OxaSenaGetEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text);
u32 _OxaSenaGetAsfEepromSupport(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaSenaGetAsfEepromEnabled(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaEvaluateManageabilityCrcs(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 update);
OXA_STATUS _OxaSenaDetectFlash(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device);
OXA_STATUS _OxaSenaMapAndIdFlash(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaEnableFlashWrite(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaDisableFlashWrite(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaSenaIsMiniPciComboDevice(OXA_ADAPTER_HANDLE adapter);
u32 _OxaSenaDetectEepromSize(OXA_ADAPTER_HANDLE adapter);

// Rings, packet I/O and statistics (sena_txrx.cpp).
OXA_STATUS OxaSenaAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 flags);
OXA_STATUS OxaSenaAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 bufferSize);
OXA_STATUS OxaSenaFreeTransmitResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaFreeReceiveResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaSenaTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* frame, u32 length,
                                       u32* flags);
OXA_STATUS _OxaSenaTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* frame, u32 length,
                                                 u32 polls, u32* flags);
OXA_STATUS _OxaSenaReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length,
                                      u32* endOfFrame);
OXA_STATUS _OxaSenaGetTransmitResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* free);
OXA_STATUS _OxaSenaGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* ready);
OXA_STATUS OxaSenaGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size);
OXA_STATUS OxaSenaClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive);
u32 _OxaSenaGetHwStatFailures(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaGetRxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record);
OXA_STATUS _OxaSenaGetTxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record);
OXA_STATUS _OxaSenaGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS _OxaSenaGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS _OxaSenaLoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* pool, u32 poolSize, u32 packetSize,
                               u32* count);
OXA_STATUS _OxaSenaTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* pool, u32 poolSize,
                                   u32 packetSize, u32* count);
OXA_STATUS _OxaSenaSetupTransmitStructures(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaSetupReceiveStructures(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaAllocateStatisticsArea(OXA_ADAPTER_HANDLE adapter);
void _OxaSenaFreeStatisticsArea(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaTransmitFrame(OXA_ADAPTER_HANDLE adapter, u8* block, const void* data, u32 length);
u32 _OxaSenaCountFreeBlocks(OXA_ADAPTER_HANDLE adapter);

// PHY and link (sena_i.cpp).
u32 _OxaSenaMdioCtrl(OXA_ADAPTER_HANDLE adapter, u32 phyAddress, u32 opcode, u32 reg, u16 data);
OXA_STATUS OxaSenaGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id);
u32 _OxaSenaGetPhyIdRaw(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value);
OXA_STATUS OxaSenaWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value);
OXA_STATUS OxaSenaToggleAdapterLed(OXA_ADAPTER_HANDLE adapter, u8 on);
OXA_STATUS OxaSenaResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state);
OXA_STATUS OxaSenaGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state);
OXA_STATUS OxaSenaGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
BOOLEAN OxaSenaHasLinkChanged(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSenaSetupLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_STATUS OxaSenaSetupCopperLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_STATUS OxaSenaSetupFiberLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
u32 _OxaSenaForceSpeedDuplex(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings);
u32 _OxaSenaSetAutoNegSpeedDuplex(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings);
u32 _OxaSenaSetAutoNegFlowControl(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings);
OXA_STATUS _OxaSenaSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings);
OXA_STATUS _OxaSenaWaitForAutoNegToComplete(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSenaWaitForLink(OXA_ADAPTER_HANDLE adapter);
void _OxaZrkInitMdiX(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaSenaIsPallis(OXA_ADAPTER_HANDLE adapter, u32* macType);
u8 _OxaSenaPhyAddress(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaSenaIsFiberBoard(OXA_ADAPTER_HANDLE adapter);
