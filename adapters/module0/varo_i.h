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
#include "shared/lumo/lumo_hw.h"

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

// A queue's record. Its ring and buffer fields come with the queue code;
// until then the record holds only the queue's number.
struct _OXA_VARO_QUEUE {
    u32 Queue;
};

struct _OXA_VARO_ADAPTER_INTERFACE {
    lumo_hw Hw;  // first: the shared code's record
    u32 TxQueueCount;
    u32 RxQueueCount;
    u32 CurrentTxQueue;
    u32 CurrentRxQueue;
    _OXA_VARO_QUEUE* TxQueues;
    _OXA_VARO_QUEUE* RxQueues;
    u32 LoopbackMode;
    u64 Statistics[OXA_VARO_STATISTICS_COUNT];
};
typedef _OXA_VARO_ADAPTER_INTERFACE OXA_VARO_ADAPTER_INTERFACE;

#define OXA_VARO_INTERFACE(adapter) (static_cast<OXA_VARO_ADAPTER_INTERFACE*>((adapter)->ModulePrivate))
#define OXA_VARO_HW(adapter) (&OXA_VARO_INTERFACE(adapter)->Hw)

// ---- Registers the module itself touches ----
#define OXA_VARO_CTRL 0x0000u
#define OXA_VARO_STATUS 0x0008u
#define OXA_VARO_EECD 0x0010u
#define OXA_VARO_CTRL_EXT 0x0018u
#define OXA_VARO_SERDES_CONTROL 0x0024u
#define OXA_VARO_IMS 0x00D0u
#define OXA_VARO_IMC 0x00D8u
#define OXA_VARO_RCTL 0x0100u
#define OXA_VARO_TCTL 0x0400u
#define OXA_VARO_EEE_CONTROL 0x0E30u
#define OXA_VARO_EEE_SETUP 0x0E34u
#define OXA_VARO_PBA 0x1000u
#define OXA_VARO_EIMC 0x1528u
#define OXA_VARO_ERT 0x2008u
#define OXA_VARO_RAL0 0x5400u
#define OXA_VARO_RAH0 0x5404u
#define OXA_VARO_WUC 0x5800u
#define OXA_VARO_WUFC 0x5808u
#define OXA_VARO_WUS 0x5810u
#define OXA_VARO_MANC 0x5820u
#define OXA_VARO_SWSM 0x5B50u
#define OXA_VARO_INTERRUPT_EXTRA 0x5B68u
#define OXA_VARO_ULT_LOW 0x5B7Cu
#define OXA_VARO_ULT_HIGH 0x5B80u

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
OXA_STATUS _OxaVaroReadMacRegister32Pci(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS _OxaVaroWriteMacRegister32Pci(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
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

// ---- Queues and units (the parts the life cycle needs) ----
OXA_STATUS OxaVaroSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS OxaVaroSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
u32 _OxaVaroGetTxQueueCount(OXA_ADAPTER_HANDLE adapter);
u32 _OxaVaroGetRxQueueCount(OXA_ADAPTER_HANDLE adapter);

// ---- Statistics ----
#define OXA_VARO_STATISTICS_BYTES (OXA_VARO_STATISTICS_COUNT * 8u)
OXA_STATUS OxaVaroGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size);
OXA_STATUS OxaVaroClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaVaroUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive);
OXA_STATUS _OxaVaroGetHwStatFailures(OXA_ADAPTER_HANDLE adapter, u32* crcErrors, u32* alignmentErrors);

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
