// Adapter module 0, the Varo gigabit family: the module's MAC-type codes,
// its private block with the shared code's hardware record at its head,
// and the functions the module's files share.
//
// The module owns the private block from OxaVaroInitializeAdapter to
// OxaVaroReleaseAdapter. Every register access of the module and of the
// shared driver code ends in slot 9 or 12 of the operation table, whichever
// path (memory window, I/O window, configuration space) the filler put there.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/pci_i.h"
#include "access/src/strings.h"
#include "shared/lumo/lumo_hw.h"
#include "shared/lumo/lumo_regs.h"

// ---- MAC types ----
//
// The module's controller codes, compared by range all over the module:
// 50-54 integrated LAN, 60 and above the PCI Express generations with
// their own queue layout, 63 and 66 virtual functions.
typedef u32 OXA_VARO_MAC_TYPE;
#define OXA_VARO_MAC_UNKNOWN 0u
#define OXA_VARO_MAC_ZQC 1u
#define OXA_VARO_MAC_ZQD 3u
#define OXA_VARO_MAC_ZQE 6u
#define OXA_VARO_MAC_ZQA 7u
#define OXA_VARO_MAC_ZQFG 8u
#define OXA_VARO_MAC_ZQB 11u
#define OXA_VARO_MAC_ZQH 13u
#define OXA_VARO_MAC_ZQJ 20u
#define OXA_VARO_MAC_ZQL 30u
#define OXA_VARO_MAC_ZQM 31u
#define OXA_VARO_MAC_ZQWLAN 40u
#define OXA_VARO_MAC_VRB1 50u
#define OXA_VARO_MAC_VRB2 51u
#define OXA_VARO_MAC_VRB3 52u
#define OXA_VARO_MAC_QSH 53u
#define OXA_VARO_MAC_QSHB 54u
#define OXA_VARO_MAC_ZQN 60u
#define OXA_VARO_MAC_ZQP 62u
#define OXA_VARO_MAC_ZQP_VF 63u
#define OXA_VARO_MAC_ZQU 64u
#define OXA_VARO_MAC_ZQX 65u
#define OXA_VARO_MAC_ZQX_VF 66u

// The adapter's MAC-type word carries the module number (0) in its upper
// half, so the code is the word itself.
#define OXA_VARO_TYPE(adapter) ((adapter)->MacType & 0xFFFFu)
#define OXA_VARO_IS_INTEGRATED_LAN(type) ((type) >= 50u && (type) <= 54u)

// The shared code's MAC type to the module's code; 0 for none.
OXA_VARO_MAC_TYPE _OxaVaroMacTypeFromShared(u32 lumoMacType);

// ---- Private block ----

#define OXA_VARO_STATISTICS_COUNT 80

// A transmit queue's record (what OxaGetTxControlStructure copies out).
// The kernel addresses of the ring and of the head write-back word are
// pointer-wide, so that the 64-bit build keeps them whole; in the 32-bit
// build the record has the 32-bit layout with u32 addresses.
struct _OXA_VARO_TX_CONTROL {
    u64 RingPhysical;
    OXA_UPTR Ring;        // 0 while the queue has no ring
    u32 DescriptorCount;  // a multiple of 8
    u32 Reserved;
    u32 NextDescriptor;  // the software tail
    u32 FreeCount;       // free descriptors found by the last count
    u32 HeadRegister;
    u32 TailRegister;
    u64 WriteBackPhysical;
    OXA_UPTR WriteBack;  // the head write-back word; 0 when none
    u32 DescriptorType;  // 0 legacy, 1 extended or advanced
    u32* BufferIndexes;  // per descriptor: the pool entry its frame holds, 0xFFFFFFFF none
};
typedef _OXA_VARO_TX_CONTROL OXA_VARO_TX_CONTROL;

// A receive queue's record (what OxaGetRxControlStructure copies out).
struct _OXA_VARO_RX_CONTROL {
    u64 RingPhysical;
    OXA_UPTR Ring;  // 0 while the queue has no ring
    u8* Shadow;     // each descriptor as last handed back, 16 bytes each
    u32 DescriptorCount;
    u32 NextDescriptor;
    u32 ReadyCount;
    u64* BufferPhysical;
    OXA_UPTR* Buffers;
    u32 BufferCount;
    u32 HeadRegister;
    u32 TailRegister;
    u32 DescriptorType;
};
typedef _OXA_VARO_RX_CONTROL OXA_VARO_RX_CONTROL;

struct _OXA_VARO_ADAPTER_INTERFACE {
    lumo_hw Hw;  // first: the shared code's record
    u32 TxQueueCount;
    u32 RxQueueCount;
    u32 CurrentTxQueue;
    u32 CurrentRxQueue;
    OXA_VARO_TX_CONTROL* TxQueues;
    OXA_VARO_RX_CONTROL* RxQueues;
    u32 LoopbackMode;
    u64 Statistics[OXA_VARO_STATISTICS_COUNT];
};
typedef _OXA_VARO_ADAPTER_INTERFACE OXA_VARO_ADAPTER_INTERFACE;

#define OXA_VARO_INTERFACE(adapter) (static_cast<OXA_VARO_ADAPTER_INTERFACE*>((adapter)->ModulePrivate))
#define OXA_VARO_HW(adapter) (&OXA_VARO_INTERFACE(adapter)->Hw)

// ---- Bits the module itself uses (the registers are in lumo_regs.h) ----
#define OXA_VARO_CTRL_EXT_EE_RESET 0x00002000u
#define OXA_VARO_CTRL_EXT_DRIVER_LOADED 0x10000000u
#define OXA_VARO_MANC_DRIVER_LOADED 0x08000000u
#define OXA_VARO_SWSM_DRIVER_LOADED 0x00000008u
#define OXA_VARO_RAH_VALID 0x80000000u
#define OXA_VARO_RCTL_UNIT_BITS 0x0000801Eu
#define OXA_VARO_TCTL_ENABLE 0x00000002u

// Register window lengths.
#define OXA_VARO_REGISTER_WINDOW 0x20000u
#define OXA_VARO_MSIX_WINDOW 0x4000u
#define OXA_VARO_HUB_WINDOW 160u

// Register access through the adapter's slots; a failed read gives 0.
u32 _OxaVaroRead(OXA_ADAPTER_HANDLE adapter, u32 offset);
void _OxaVaroWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);

// ---- Adapter life cycle ----
// Makes the shared code reach registers through the adapters' slots (the
// record's back pointer is the adapter handle). Done by every open.
void _OxaVaroInstallSharedCodeGlue(void);
BOOLEAN OxaIsVyr1000Device(const PCI_DEVICE* header);
OXA_VARO_MAC_TYPE _OxaVaroGetMacIdFromPci(const PCI_DEVICE* header, lumo_hw* hw);
BOOLEAN _OxaVaroSetMacIdFromPci(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                    OXA_ADAPTER_HANDLE* handle, u32 flags);
OXA_STATUS _OxaVaroInitializeSharedCode(OXA_ADAPTER_HANDLE adapter, u32 flags);
BOOLEAN _OxaVaroInitHardware(OXA_ADAPTER_HANDLE adapter);
// A start: the stop first, the one-time hardware initialisation unless the
// init flags ask for none, then with init flag bit 31 the rings and their
// set-up, and the unit defaults after a fresh initialisation. The PF and
// the VF fill the steps with their own functions and failure lines.
struct _OXA_VARO_START_STEPS {
    OXA_STATUS (*Stop)(OXA_ADAPTER_HANDLE adapter);
    BOOLEAN (*InitHardware)(OXA_ADAPTER_HANDLE adapter);
    OXA_STATUS (*SetupResources)(OXA_ADAPTER_HANDLE adapter);
    OXA_STATUS (*SetupDefaults)(OXA_ADAPTER_HANDLE adapter);
    const char* TxFailure;
    const char* RxFailure;
};
OXA_STATUS _OxaVaroStartAdapterSteps(OXA_ADAPTER_HANDLE adapter, const _OXA_VARO_START_STEPS& steps);
OXA_STATUS OxaVaroStartAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroStopAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroResetAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroPerformHardwareReset(OXA_ADAPTER_HANDLE adapter, BOOLEAN releasing);
OXA_STATUS OxaVaroReleaseAdapter(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroCalculateMaxPacketSize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroPartitionFifo(OXA_ADAPTER_HANDLE adapter, u32 mode);
OXA_STATUS _OxaVaroGetBusInfo(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroDetermineQueueCounts(OXA_ADAPTER_HANDLE adapter, u32 flags);
void _OxaVaroInitializeChickenBits(OXA_ADAPTER_HANDLE adapter);

// ---- Operation table ----
void _OxaVaroInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags);

// ---- Register access ----
OXA_STATUS OxaVaroReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS OxaVaroWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
OXA_STATUS OxaVaroReadMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS OxaVaroWriteMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
OXA_STATUS _OxaVaroConfigurePciCsr(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroIsPciCsrSupported(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroGetMemoryAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device, OXA_UPTR* window,
                                    u64* physical);
OXA_STATUS _OxaVaroGetIoAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device, u16* ioBase);
OXA_STATUS _OxaVaroGetMsixAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device);
OXA_UPTR OxaVaroGetRegisterSetAddress(OXA_ADAPTER_HANDLE adapter, u64* physical);
u16 OxaVaroGetRegisterSetIoAddress(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroReadMsixMemory32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value);
OXA_STATUS _OxaVaroWriteMsixMemory32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value);
OXA_STATUS _OxaVaroSetIoMode(OXA_ADAPTER_HANDLE adapter, u32 ioMode, u32 flashMode);
// The zqc register layout for an offset of the later layout.
u32 _OxaZqcTranslateMacRegister(u32 offset);

// ---- Link settings and the station address ----
void _OxaVaroSetDefaultLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
void _OxaVaroMapLinkSettingsToShared(const OXA_LINK_SETTINGS* settings, lumo_hw* hw);
OXA_STATUS OxaVaroReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* mac);

// ---- Link and PHY (varo_link.cpp) ----
void _OxaVaroMapSharedToLinkSettings(const lumo_hw* hw, OXA_LINK_SETTINGS* settings);
OXA_STATUS _OxaVaroDetectPhy(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroPhyInitScripts(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id);
i32 OxaVaroGetPhyAddress(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetPhyAddress(OXA_ADAPTER_HANDLE adapter, u32 address);
OXA_STATUS OxaVaroReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value);
OXA_STATUS OxaVaroWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value);
OXA_STATUS _OxaVaroReadPhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16* value);
OXA_STATUS _OxaVaroWritePhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16 value);
OXA_STATUS _OxaVaroAccessPhyWakeupRegMemory(OXA_ADAPTER_HANDLE adapter, u32 address, u16* value, BOOLEAN read,
                                            BOOLEAN page801);
OXA_STATUS OxaVaroResetPhy(OXA_ADAPTER_HANDLE adapter);
OXA_MEDIA_TYPE _OxaVaroGetMediaType(OXA_ADAPTER_HANDLE adapter);
BOOLEAN OxaVaroHasLinkChanged(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_STATUS OxaVaroGetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u32* value);
OXA_STATUS OxaVaroSetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u16 time);
OXA_STATUS _OxaVaroGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities);
OXA_STATUS OxaVaroGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state);
OXA_STATUS OxaVaroResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state);
OXA_STATUS _OxaVaroGetSupportedLinkMode(OXA_ADAPTER_HANDLE adapter, u32* modes, u32* count);
u32 _OxaVaroGetLinkMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetLinkMode(OXA_ADAPTER_HANDLE adapter, u32 mode);

// ---- Queues, rings and units (varo_queues.cpp) ----
// A queue's register block: queues 0-3 in the low blocks, the rest above.
u32 _OxaVaroQueueBlock(u32 queue, BOOLEAN transmit);
// The receive and transmit buffer size: the smaller of 16 KB and the
// largest contiguous allocation.
u32 _OxaVaroBufferSize(void);
OXA_VARO_TX_CONTROL* _OxaVaroAllocateTxRecords(u32 count);
OXA_VARO_RX_CONTROL* _OxaVaroAllocateRxRecords(u32 count);
OXA_STATUS OxaVaroSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS OxaVaroSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
u32 _OxaVaroGetTxQueueCount(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroGetRxQueueCount(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaVaroSetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
u32 _OxaVaroGetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroGetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroIsQueueEnabled(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 direction);
OXA_STATUS _OxaVaroDisableRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS OxaVaroAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 flags);
OXA_STATUS _OxaVaroAllocateTransmitResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 count, u32 flags,
                                                     OXA_VARO_TX_CONTROL* record);
OXA_STATUS OxaVaroAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 bufferSize);
OXA_STATUS _OxaVaroAllocateReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 count, u32 bufferSize, u32 queue);
OXA_STATUS _OxaVaroFreeTransmitResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL* record);
OXA_STATUS OxaVaroFreeTransmitResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroFreeReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record);
OXA_STATUS OxaVaroFreeReceiveResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroReleaseReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaVaroSetupTxRxResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetupTransmitStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL* record, u32 queue);
OXA_STATUS _OxaVaroSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue);
OXA_STATUS _OxaVaroSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue);
OXA_STATUS _OxaZqjSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue);
OXA_STATUS _OxaZqnSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue);
OXA_STATUS _OxaZquSetupReceiveRegistersPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_VARO_RX_CONTROL* record, u32 queue);
OXA_STATUS _OxaVaroSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaVaroSetupRxDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetupTxDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroResetAllTransmitBuffers(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetTxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type);
OXA_STATUS _OxaVaroSetRxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type);
u32 _OxaVaroGetTxDescriptorType(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroGetRxDescriptorType(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS _OxaVaroGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS OxaVaroGetRxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record);
OXA_STATUS _OxaVaroGetRxControlStructureForQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* record);
OXA_STATUS OxaVaroGetTxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record);
OXA_STATUS _OxaVaroGetTxControlStructureForQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* record);
OXA_STATUS OxaVaroGetTxControlPointer(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL** address);
OXA_STATUS OxaVaroGetTransmitResourceCount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS OxaVaroGetReceiveResourceCount(OXA_ADAPTER_HANDLE adapter, u32* count);

// ---- Packet transmit and receive (varo_packets.cpp) ----
OXA_STATUS _OxaVaroTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length, u32* flags);
OXA_STATUS _OxaVaroTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                 u32 wait, u32* flags);
OXA_STATUS _OxaVaroTransmitDataAndDescOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data,
                                                        u32 length, u32 wait, u32* flags, void* descriptor);
OXA_STATUS _OxaVaroTransmitDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* descriptor);
OXA_STATUS _OxaVaroTransmitDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                    u32* flags, void* descriptor);
OXA_STATUS _OxaVaroConfirmTransmit(OXA_ADAPTER_HANDLE adapter, OXA_VARO_TX_CONTROL* record, u32 wait, u32 queue);
OXA_STATUS _OxaVaroReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length, u32* flags);
OXA_STATUS _OxaVaroReceiveDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length,
                                                   u32* flags, void* descriptor);
void _OxaVaroGiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index);
OXA_STATUS _OxaVaroGiveCurrentRxResourceBackToHw(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaVaroGetTransmitDescriptorCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count);
OXA_STATUS _OxaVaroGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count);
OXA_STATUS _OxaVaroSetResourceCalculationMethod(OXA_ADAPTER_HANDLE adapter, u32 method, u8 direction);
u32 _OxaVaroGetSupportedResourceMethods(OXA_ADAPTER_HANDLE adapter, u8 direction);
OXA_STATUS _OxaVaroLoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 totalSize, u32 packetSize,
                               u32* count);
OXA_STATUS _OxaVaroTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 totalSize,
                                   u32 packetSize, u32* count);
OXA_UPTR _OxaVaroGetCurrentTxHwBuffer(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_UPTR _OxaVaroGetCurrentRxHwBuffer(OXA_ADAPTER_HANDLE adapter, u32 queue);

// ---- Loopback modes (varo_loopback.cpp) ----
BOOLEAN _OxaVaroSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_STATUS _OxaVaroGetLoopbackMode(OXA_ADAPTER_HANDLE adapter, u32* mode, u32 hint);
BOOLEAN _OxaVaroSetMacLoopback(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroSetPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetExternalLoopback(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
BOOLEAN _OxaVaroSetSerdesLoopback(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroSetPtgPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetIntegratedM88PhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetDrelvoPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetMorskPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetAsmorPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetJeretLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetLsiPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetAthPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetPkfPhyLoopback(OXA_ADAPTER_HANDLE adapter, u32 speed);
BOOLEAN _OxaVaroSetNonIntegratedPhyLoopback(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroResetTemrowClkAndCrs(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroDisableM88PhyReceiver(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroEnableM88PhyReceiver(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroEnableSarnetExternalLoopback1000(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroEnableToskExternalLoopback1000(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetLineLoopback(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroSetMarvellLineLoopback(OXA_ADAPTER_HANDLE adapter, u8 enable, u32 page, u32 reg);
void _OxaVaroSetForcedSpeedDuplexSettings(const OXA_LINK_SETTINGS* settings, lumo_hw* hw);
void _OxaVaroGetForcedSpeedDuplexSettings(const lumo_hw* hw, OXA_LINK_SETTINGS* settings);

// ---- Statistics ----
#define OXA_VARO_STATISTICS_BYTES (OXA_VARO_STATISTICS_COUNT * 8u)
OXA_STATUS OxaVaroGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size);
OXA_STATUS OxaVaroClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive);
u32 _OxaVaroGetHwStatFailures(OXA_ADAPTER_HANDLE adapter);
// A virtual function's free-running counters.
void _OxaVaroVirtUpdateStat(u64* counter, u32 value, u32* wraps);
OXA_STATUS _OxaVaroVirtUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive);
OXA_STATUS _OxaVaroVirtGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size);

// ---- Device features ----
u32 _OxaVaroGetMsixMemorySize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroGetUltData(OXA_ADAPTER_HANDLE adapter, OXA_ULT_DATA* data);
u32 _OxaVaroGetAdapterMsiXInterruptMask(OXA_ADAPTER_HANDLE adapter);
i32 _OxaVaroGetAdapterFamily(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetWakeUpFilters(OXA_ADAPTER_HANDLE adapter, u32 mask);
OXA_STATUS _OxaVaroClearWakeUpStatus(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroGetWakeUpStatus(OXA_ADAPTER_HANDLE adapter, u32* status);
OXA_STATUS _OxaVaroForceEeeAutoNeg(OXA_ADAPTER_HANDLE adapter, u8 on);
OXA_STATUS _OxaVaroSetUpEeeParameters(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroOxaIsTxLpiOn(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroSetDriverLoadedBit(OXA_ADAPTER_HANDLE adapter, u8 on);
u8 _OxaVaroUpdateHostInterfaceChecksum(const u8* buffer, u16 length);
OXA_STATUS _OxaWriteCircuitBreakerReg32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value);
OXA_STATUS _OxaReadCircuitBreakerReg32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32* value);
OXA_STATUS _OxaVaroEnableEeeSupport(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroDisableEeeSupport(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroHostInterfaceCommand(OXA_ADAPTER_HANDLE adapter, u8 command);
void _OxaVaroHostInterfaceClockOff(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroResetFirmware(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroInitializeOffloadCapabilities(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroInitOffloadDefaults(OXA_ADAPTER_HANDLE adapter);
// The module's adapter names (branding), one row per device identifier of
// the shared code's table and the family's default last.
const OXA_BRANDING_ENTRY* _OxaVaroAdapterLookupTable(u32* rows);

// ---- EEPROM (varo_eeprom.cpp, varo_eeimage.cpp, varo_identity.cpp) ----
//
// Detection of the NVM kind and size, word access and the checksum (words
// 0x00-0x3F add up to 0xBABA), whole images and the size word, the words
// that identify the port, and the manageability CRCs per MAC type.

// Sets the operation-table slots of the EEPROM layer; the filler calls it.
void _OxaVaroFillEepromFunctions(OXA_ADAPTER_HANDLE adapter);

// Detection and word access.
OXA_STATUS _OxaVaroInitNvmParams(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words);
OXA_STATUS OxaVaroReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value);
OXA_STATUS OxaVaroWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value);
OXA_STATUS OxaVaroCalculateEepromChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum);
OXA_STATUS OxaVaroUpdateEepromChecksum(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroManuallyDetectEeprom(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroDetectAndIdEeprom(OXA_ADAPTER_HANDLE adapter, u8 manual);
BOOLEAN _OxaVaroVerifyEepromChecksum(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroIsEepromValid(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroEerdReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value);
OXA_STATUS _OxaVaroReloadEeprom(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroUpdateEepromRegister(OXA_ADAPTER_HANDLE adapter);

// Images, the size word (word 0x12; 0x0F on zql and zqm) and erase.
OXA_STATUS OxaVaroWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 includeMacAddress,
                                   u16* previousImage);
OXA_STATUS _OxaVaroWriteEepromImageToBuffer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords,
                                            u8 includeMacAddress, u16* buffer, u32 bufferWords);
OXA_STATUS OxaVaroCalculateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* sizeWord);
OXA_STATUS OxaVaroUpdateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8* changed);
OXA_STATUS OxaVaroVerifyEepromSizeWord(OXA_ADAPTER_HANDLE adapter);
BOOLEAN OxaVaroIsEepromSizeWordReadOnly(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroGenericCalculateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* sizeWord);
OXA_STATUS _OxaVaroGenericUpdateEepromSizeWord(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8* changed);
OXA_STATUS _OxaVaroGenericVerifyEepromSizeWord(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaZqjWriteWord12h(OXA_ADAPTER_HANDLE adapter, u16 value, u32 eepromWords);
OXA_STATUS _OxaZqjEraseEepromImage(OXA_ADAPTER_HANDLE adapter);
// The firmware patch that writes word 0x12 of a locked zqj EEPROM (laid
// into words 0x200-0x243 by the unlock).
#define OXA_ZQJ_SIZE_WORD_PATCH_WORDS 68u
extern const u16 Global_ZqjSizeWordPatch[OXA_ZQJ_SIZE_WORD_PATCH_WORDS];

// Identity words.
u32 _OxaVaroGetLanPort(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroReadMacAddressFromEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, u8* address);
OXA_STATUS _OxaVaroWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, const u8* address);
OXA_STATUS _OxaZquReadMacAddressFromEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, u8* address);
OXA_STATUS _OxaZquWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, const u8* address);
OXA_STATUS _OxaVaroGetEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text);
OXA_STATUS _OxaVaroReadPartNumberString(OXA_ADAPTER_HANDLE adapter, char* buffer, u32* size);

// Manageability CRCs.
OXA_STATUS _OxaVaroEvaluateManageabilityCrcs(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 update);
u32 _OxaVaroGetAsfEepromSupport(OXA_ADAPTER_HANDLE adapter);

// ---- Flash and LED (varo_flash.cpp, varo_led.cpp) ----
// The flash window from the device's resources (at open); map and identify
// on first use; the line description and hooks of the bit-banged access.
OXA_STATUS _OxaVaroDetectFlash(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device);
OXA_STATUS _OxaVaroMapAndIdFlash(OXA_ADAPTER_HANDLE adapter);
// The integrated LAN's flash behind the controller hub (varo_hubflash.cpp).
OXA_STATUS _OxaVaroIdentifyHubFlash(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVrb1ReadFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS _OxaVrb1ReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value);
OXA_STATUS _OxaVrb1ReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value);
OXA_STATUS _OxaVrb1WriteFlash32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
OXA_STATUS _OxaVrb1WriteFlash16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value);
OXA_STATUS _OxaVrb1WriteFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value);
OXA_STATUS _OxaVrb1EraseFlashImage(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVrb1EraseFlashRegion(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes);
// The hub window's software sequencing (varo_hubflash_ss.cpp): one SPI
// cycle at a time from the opcode menu; flash addresses are absolute.
OXA_STATUS OxaVrbFlashControlSSWriteOpcodeTypes(OXA_ADAPTER_HANDLE adapter, u16 types);
OXA_STATUS OxaVrbFlashControlSSWriteOpcodeMenu(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high);
OXA_STATUS OxaVrbFlashControlSSWriteCtrl(OXA_ADAPTER_HANDLE adapter, u32 control);
OXA_STATUS OxaVrbFlashControlSSReadCtrl(OXA_ADAPTER_HANDLE adapter, u32* control);
OXA_STATUS OxaVrbFlashControlSSWriteStatus(OXA_ADAPTER_HANDLE adapter, u8 status);
OXA_STATUS OxaVrbFlashControlSSReadStatus(OXA_ADAPTER_HANDLE adapter, u8* status);
OXA_STATUS OxaVrbFlashControlSSInitCycle(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVrbFlashControlSSCycle(OXA_ADAPTER_HANDLE adapter, u32 polls);
OXA_STATUS _OxaVrbFlashControlGetFlashId(OXA_ADAPTER_HANDLE adapter, u16* identifier);
OXA_STATUS OxaVrbFlashControlInitSwSeq(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVrbFlashControlSSReadData(OXA_ADAPTER_HANDLE adapter, u32 address, u8* value);
OXA_STATUS OxaVrbFlashControlSSWriteData(OXA_ADAPTER_HANDLE adapter, u32 address, u8 value);
OXA_STATUS OxaVrbFlashControlWriteDisable(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVrbFlashSSTWriteEnable(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVrbFlashControlWriteEnable(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVrbFlashControlSSEraseRegion(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 bytes);
OXA_STATUS OxaVrbFlashControlSSEraseFlash(OXA_ADAPTER_HANDLE adapter);
void OxaVrbSetSoftwareSequencing(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVrbDetectFlashComponents(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroSerialFlashDetectRegisters(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroSerialFlashEnableBitInterface(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroSerialFlashDisableBitInterface(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroIsFarrowOnboardNvmFlash(OXA_ADAPTER_HANDLE adapter);
// Usable flash bytes by EEPROM word 0x0F (64 KB when the EEPROM is not valid).
u32 _OxaVaroGetEepromFlashSize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroGetFlashChipId(OXA_ADAPTER_HANDLE adapter, u16* chipId);
OXA_STATUS _OxaVaroGetFlashSize(OXA_ADAPTER_HANDLE adapter, u32* size);
OXA_STATUS _OxaVaroGetFlashInfoStructure(OXA_ADAPTER_HANDLE adapter, OXA_FLASH_INFO* info);
OXA_STATUS OxaVaroGetFlashAddress(OXA_ADAPTER_HANDLE adapter, OXA_UPTR* mapped, u64* physical);
OXA_STATUS _OxaVaroEnableFlashWrites(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroDisableFlashWrites(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroReadFlashIo8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value);
OXA_STATUS OxaVaroReadFlashIo16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value);
OXA_STATUS OxaVaroReadFlashIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS OxaVaroWriteFlashIo8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8 value);
OXA_STATUS OxaVaroWriteFlashIo16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value);
OXA_STATUS OxaVaroWriteFlashIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
OXA_STATUS _OxaVaroRegisterSetEraseFlashImage(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroFarrowEraseFlashImage(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroBrenlowEraseFlashImage(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroBrenlowWriteFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 bytes,
                                          OXA_FLASH_PROGRESS_CALLBACK progress);
// The identification LED.
OXA_STATUS OxaVaroToggleAdapterLed(OXA_ADAPTER_HANDLE adapter, u8 on);
OXA_STATUS _OxaVaroBlinkAdapterLed(OXA_ADAPTER_HANDLE adapter, u32 seconds, u32 interval);

// ---- Offload mode and descriptor fields (varo_offload.cpp) ----
// Sets the operation-table slots of the offloads, the receive filters, the
// security engines, timesync and the packet buffer; the filler calls it.
void _OxaVaroFillOffloadFunctions(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetOffloadMode(OXA_ADAPTER_HANDLE adapter, u32 mode);
OXA_STATUS _OxaVaroSetHwDceArbiterConfiguration(OXA_ADAPTER_HANDLE adapter, u8 enable, void* configuration);
OXA_STATUS _OxaVaroSetupCmTagOffload(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroEnableTsoOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroEnableIpVer4RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroDisableIpVer4RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroEnableTcpUdpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroDisableTcpUdpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroEnableIpVer6RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroDisableIpVer6RxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroEnableSctpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroDisableSctpRxChecksumOffloadMode(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroUpdatePacketContextInfo(OXA_ADAPTER_HANDLE adapter, OXA_PACKET_CONTEXT* context);
// Fills the data descriptor (and the context descriptor, with needed set to
// 1 when it must be queued first) for the adapter's offload mode.
OXA_STATUS _OxaVaroSetupHwOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context, u8* needed);
OXA_STATUS _OxaVaroSetupTxOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context, u8* needed);
OXA_STATUS _OxaVaroSetupExtDescTxOffload(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context);
OXA_STATUS _OxaVaroSetupAdvDescTxOffload(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context, u8* needed);
OXA_STATUS _OxaVaroSetupMacSecInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data);
OXA_STATUS _OxaVaroSetupIpSecInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context);
OXA_STATUS _OxaVaroSetupTimeSyncInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data);
OXA_STATUS _OxaVaroSetupCmTagOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, void* data, void* context);
OXA_STATUS _OxaVaroCheckIpSecInRxDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags);
OXA_STATUS _OxaVaroCheckKrysealInRxDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags);
OXA_STATUS _OxaVaroCheckRssInRxDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags);
// The security, EtherType-filter and RSS results of an end-of-packet
// descriptor of a type-1 queue, added to the receive flags.
void _OxaVaroAddRxOffloadResults(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* descriptor, u32* flags);

// ---- IPsec and link security (varo_security.cpp) ----
BOOLEAN _OxaVaroIsKrysealCapable(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroGetIpSecMaxSaCount(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroGetUsedSaCount(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroIpSecSetEnableBit(OXA_ADAPTER_HANDLE adapter, u8 first, u8 second);
OXA_STATUS _OxaVaroSetupIpSecOffload(OXA_ADAPTER_HANDLE adapter, u8 defaults, u8 enable);
OXA_STATUS _OxaVaroSetupMacSecDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetupMacSecOffload(OXA_ADAPTER_HANDLE adapter, u8 defaults, u8 enable);

// ---- Receive filters, pools, RSS and tuple filters (varo_filters.cpp) ----
// The low register of receive-address entry index (entries from 16 in the second block).
u32 _OxaVaroRarLow(u32 index);
u32 _OxaVaroGetFilterCount(OXA_ADAPTER_HANDLE adapter, u32 kind);
OXA_STATUS _OxaVaroSetRarEntry(OXA_ADAPTER_HANDLE adapter, const u8* address, u32 index);
OXA_STATUS _OxaVaroGetRarEntry(OXA_ADAPTER_HANDLE adapter, u32 index, u8* address, u64* pool, u8* valid);
BOOLEAN _OxaVaroIsVlanIdEnabled(OXA_ADAPTER_HANDLE adapter, u32 id);
OXA_STATUS _OxaVaroSetupVlanFiltering(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroSetHwMacAddressPacketClassification(OXA_ADAPTER_HANDLE adapter, u8 enable);
u32 _OxaVaroGetNumberOfRarEntries(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetStoreBadPacket(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroEnableEth2FilterRx(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 filter, u32 etherType, u32 enable);
OXA_STATUS _OxaVaroGetNoOfPoolqPoolsSupported(OXA_ADAPTER_HANDLE adapter, u32* pools, u32* queuesPerPool, u8* flag);
OXA_STATUS _OxaVaroSetPromiscuousMode(OXA_ADAPTER_HANDLE adapter, u32 mode);
OXA_STATUS _OxaVaroSetMacAddress(OXA_ADAPTER_HANDLE adapter, u32 index, const u8* address);
OXA_STATUS _OxaVaroGetRssHwSpecs(OXA_ADAPTER_HANDLE adapter, u32* queues, u32* size);
u32 _OxaVaroGetQueueFromRDTable(OXA_ADAPTER_HANDLE adapter, u32 entry);
BOOLEAN _OxaVaroCheckMacAdrForQueue(OXA_ADAPTER_HANDLE adapter, const u8* address, u32 queue);
OXA_STATUS _OxaVaroSetupRssRedirectionTable(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroSetupRss(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroDisableTupleFilter(OXA_ADAPTER_HANDLE adapter, u32 index);
OXA_STATUS _OxaVaroSetupTupleFilters(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroSetupTupleDefaults(OXA_ADAPTER_HANDLE adapter);

// ---- Timesync (varo_timesync.cpp) ----
OXA_STATUS _OxaVaroSetupTimesyncOffload(OXA_ADAPTER_HANDLE adapter, u8 defaults, u8 enable);
OXA_STATUS _OxaVaroSetupTimesyncDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroTimesyncSetupSystemTimer(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME resolution);
OXA_STATUS _OxaZquTimesyncSetupSystemTimer(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME resolution);
OXA_STATUS _OxaVaroTimesyncSetupTargetTimeClock(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroTimesyncGetSystemTime(OXA_ADAPTER_HANDLE adapter, u64* time);
OXA_STATUS _OxaVaroTimesyncGetTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time);
OXA_STATUS _OxaVaroTimesyncGetRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter, u64* time);
OXA_STATUS _OxaVaroTimesyncClearTxPacketTimestamp(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroTimesyncClearRxPacketTimestamp(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroTimesyncGetRxSequenceId(OXA_ADAPTER_HANDLE adapter, u16* sequence);
OXA_STATUS _OxaVaroCheckValidTimeStamp(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroTimesyncWriteTimeAdjustment(OXA_ADAPTER_HANDLE adapter, u32 low, u32 high);
OXA_STATUS _OxaVaroTimesyncAdjustForClockRateError(OXA_ADAPTER_HANDLE adapter, u64 interval, i64 error);
OXA_STATUS _OxaZquTimesyncAdjustForClockRateError(OXA_ADAPTER_HANDLE adapter, u64 interval, i64 error);
OXA_STATUS _OxaVaroUpdateTargetTimeClock(OXA_ADAPTER_HANDLE adapter);

// ---- Packet buffer and descriptor caches (varo_fifo.cpp) ----
u32 OxaVaroGetFifoSize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroGetFifoRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end);
OXA_STATUS _OxaVaroReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value);
OXA_STATUS _OxaVaroWriteFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value);
u32 _OxaVelmarGetFifoSize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVelmarGetFifoRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end);
OXA_STATUS _OxaVelmarReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value);
OXA_STATUS _OxaVelmarWriteFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value);
u32 _OxaZquGetRxFifoSize(OXA_ADAPTER_HANDLE adapter);
u32 _OxaZquGetTxFifoSize(OXA_ADAPTER_HANDLE adapter);
u32 _OxaZquGetFifoSize(OXA_ADAPTER_HANDLE adapter);
u32 _OxaZquDecodeRxFifoSizeFromEeprom(OXA_ADAPTER_HANDLE adapter, u32 port);
u32 _OxaZquGetCombinedRxFifoSize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaZquGetFifoRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end);
OXA_STATUS _OxaZquReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value);
OXA_STATUS _OxaZquWriteFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value);
OXA_STATUS _OxaZquReadSelectedFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 selector, u32* value);
u32 _OxaVaroGetDescriptorCacheSize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroGetDescriptorCacheRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end);
OXA_STATUS _OxaVaroReadDescriptorCache32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value);

// ---- SR-IOV on the zqp and a virtual function's location (varo_sriov.cpp) ----
OXA_STATUS _OxaVaroGetVfDeviceCount(OXA_ADAPTER_HANDLE adapter, u32* count);
u32 _OxaVaroGetNumOfSupportedVfs(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroScanForEnabledVirtualDevices(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* locations, u32* count);
OXA_STATUS _OxaVaroEnableVirtualDevices(OXA_ADAPTER_HANDLE adapter, u32 count, u8 enable);
// PF mail (slots 174, 175) on the record {u16 VF index, u16 length, u32 words[length]}.
OXA_STATUS _OxaVaroSendPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail);
OXA_STATUS _OxaVaroRcvPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail);
// A VF's mail to and from its PF (the VF table's slots 174, 175).
OXA_STATUS _OxaVaroSendVirtualFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail);
OXA_STATUS _OxaVaroRcvVirtualFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail);
BOOLEAN _OxaVaroVirtIsVirtualDevice(const OXA_DEVICE_LOCATION* location);
// ((byte 1 & 0x7F) - 16) / 2: the VF index for the zqp's first-VF offset
// 128 and stride 2.
u32 _OxaVaroGetVfNumber(const OXA_DEVICE_LOCATION* location);
OXA_STATUS _OxaVaroGetVirtualDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3,
                                               OXA_DEVICE* record);

// ---- The virtual-function adapter (varo_virt.cpp) ----
// A VF location opened as an adapter of MAC type 63 with a handle on its
// parent PF; the VF table fills only the slots a VF has.
OXA_STATUS _OxaVaroVirtInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                         OXA_ADAPTER_HANDLE* handle, u32 flags);
void _OxaVaroVirtInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroVirtIsSupportedVendorDevice(const PCI_DEVICE* header);
BOOLEAN _OxaVaroVirtDoesRegisterExist(u32 offset);
OXA_STATUS _OxaVaroVirtReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS _OxaVaroVirtWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
OXA_STATUS _OxaVaroVirtGetMemoryAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device);
OXA_STATUS _OxaVaroVirtGetMsixAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device);
u32 _OxaVaroVirtGetMsixMemorySize(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtInitializeSharedCode(OXA_ADAPTER_HANDLE adapter);
void _OxaVaroVirtDetermineQueueCounts(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroVirtCalculateMaxPacketSize(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaVaroVirtInitHardware(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtSetupTxRxResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtStartAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtStopAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtResetAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtReleaseAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaVaroVirtSetTxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type);
OXA_STATUS _OxaVaroVirtSetRxDescriptorType(OXA_ADAPTER_HANDLE adapter, u32 type);
OXA_STATUS _OxaVaroVirtSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroVirtSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaVaroVirtSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 enable);
BOOLEAN _OxaVaroVirtIsQueueEnabled(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 transmit);
OXA_STATUS _OxaVaroVirtGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state);
OXA_STATUS _OxaVaroVirtGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities);
OXA_MEDIA_TYPE _OxaVaroVirtGetMediaType(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state);
BOOLEAN _OxaVaroVirtHasLinkChanged(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaVaroVirtReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* mac);
// The VF's configuration dword through the parent's 0x5B88/0x5B8C window.
OXA_STATUS _OxaVaroVirtReadPciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32* value);
OXA_STATUS _OxaVaroVirtWritePciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32 value);
OXA_STATUS _OxaVaroVirtInitializeOffloadCapabilities(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroVirtGetAdapterMsiXInterruptMask(OXA_ADAPTER_HANDLE adapter);
i32 _OxaVaroVirtGetAdapterFamily(OXA_ADAPTER_HANDLE adapter);
