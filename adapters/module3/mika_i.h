// Adapter module 3, the Mika 10-gigabit family: the module's MAC-type
// codes, its private block with the driver code's hardware record at its
// head, and the functions the module's files share.
//
// The module owns the private block from _OxaMikaInitializeAdapter to
// _OxaMikaReleaseAdapter. Every register access of the module and of the
// driver code ends in slot 9 or 12 of the operation table, whichever path
// (memory window, I/O window) the filler put there.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/pci_i.h"
#include "access/src/strings.h"
#include "shared/mika/mika_hw.h"

// ---- MAC types ----
//
// Module number 3 in the upper half. Compared by range all over the module:
// below ZRP zrm or zrn, above ZRM zrn and later, above ZRN zrp or a virtual
// function.
typedef u32 OXA_MIKA_MAC_TYPE;
#define OXA_MIKA_MAC_NONE 0u
#define OXA_MIKA_MAC_ZRM 0x30001u
#define OXA_MIKA_MAC_ZRN 0x30002u
#define OXA_MIKA_MAC_ZRP 0x30003u
#define OXA_MIKA_MAC_VF 0x30064u

// The windows the module maps.
#define OXA_MIKA_REGISTER_WINDOW 0x20000u
#define OXA_MIKA_MSIX_WINDOW 0x4000u

// ---- Private block ----

#define OXA_MIKA_STATISTICS_COUNT 192
// The totals the family diagnostics read from the statistics block:
// frames transmitted (fed by the transmit-statistics update), octets
// transmitted and octets received.
#define OXA_MIKA_STAT_FRAMES_TRANSMITTED 81
#define OXA_MIKA_STAT_OCTETS_TRANSMITTED 63
#define OXA_MIKA_STAT_OCTETS_RECEIVED 79

// A queue's record; it holds its queue number until the rings are built.
struct _OXA_MIKA_TX_QUEUE {
    u32 Queue;
};
typedef _OXA_MIKA_TX_QUEUE OXA_MIKA_TX_QUEUE;
struct _OXA_MIKA_RX_QUEUE {
    u32 Queue;
};
typedef _OXA_MIKA_RX_QUEUE OXA_MIKA_RX_QUEUE;

struct _OXA_MIKA_ADAPTER_INTERFACE {
    mika_hw Hw;  // first: the family diagnostics reach it through the private pointer
    u32 TxQueueCount;
    u32 RxQueueCount;
    u32 CurrentTxQueue;
    u32 CurrentRxQueue;
    u32 TxPacketBuffers;
    u32 RxPacketBuffers;
    u32 TxFifoSize;
    u32 RxFifoSize;
    u32 TxDescriptorCacheSize;
    u32 RxDescriptorCacheSize;
    OXA_MIKA_TX_QUEUE* TxQueues;
    OXA_MIKA_RX_QUEUE* RxQueues;
    u32 LoopbackMode;
    u64 Statistics[OXA_MIKA_STATISTICS_COUNT];
    // Set once the EEPROM's kind and size are known (stored settings that
    // work, or a trial that worked); kept apart from the core's EEPROM
    // record, whose flags a settings copy sets before detection ran.
    u8 EepromDetected;
};
typedef _OXA_MIKA_ADAPTER_INTERFACE OXA_MIKA_ADAPTER_INTERFACE;

#define OXA_MIKA_INTERFACE(adapter) (static_cast<OXA_MIKA_ADAPTER_INTERFACE*>((adapter)->ModulePrivate))
#define OXA_MIKA_HW(adapter) (&OXA_MIKA_INTERFACE(adapter)->Hw)

// ---- Device support ----

OXA_MIKA_MAC_TYPE _OxaMikaGetMacTypeFromSharedCode(mika_hw* hw);
OXA_MIKA_MAC_TYPE _OxaMikaGetMacTypeFromPci(const PCI_DEVICE* header);
BOOLEAN _OxaIsVyrMikaDevice(const PCI_DEVICE* header);
BOOLEAN _OxaMikaSetMacTypeFromPci(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaMikaVirtIsVirtualDevice(const OXA_DEVICE_LOCATION* location);

#define OXA_MIKA_ADAPTER_LOOKUP_ROWS 101
extern const OXA_BRANDING_ENTRY Global_Module3AdapterLookupTable[OXA_MIKA_ADAPTER_LOOKUP_ROWS];

// ---- Life cycle ----

OXA_STATUS _OxaMikaInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                     OXA_ADAPTER_HANDLE* handle, u32 flags);
OXA_STATUS _OxaMikaReleaseAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaStartAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaStopAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaResetAdapter(OXA_ADAPTER_HANDLE adapter);
void _OxaMikaSetupDefaultLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_STATUS _OxaMikaStoreFlashAddress(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device);
void _OxaMikaSetDriverLoadedBit(OXA_ADAPTER_HANDLE adapter, u32 loaded);
// The largest packet of a MAC type when the largest contiguous DMA block is
// `largest` bytes.
u32 _OxaMikaMaxPacketSizeFor(u32 macType, u32 largest);

// ---- Operation table and registers ----

void _OxaMikaInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags);
OXA_STATUS _OxaMikaReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS _OxaMikaWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
OXA_STATUS _OxaMikaReadMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS _OxaMikaWriteMacRegisterIo32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);

// ---- EEPROM layer ----

void _OxaMikaFillEepromFunctions(OXA_ADAPTER_HANDLE adapter);
void _OxaMikaFillEepromInfo(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaMikaVerifyEepromChecksum(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaManuallyDetectEeprom(OXA_ADAPTER_HANDLE adapter);
u32 _OxaMikaGetLanPort(OXA_ADAPTER_HANDLE adapter);

// ---- Flash layer ----

void _OxaMikaFillFlashFunctions(OXA_ADAPTER_HANDLE adapter);
void _OxaMikaSetFlashDetectRegisters(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaMapAndIdFlash(OXA_ADAPTER_HANDLE adapter);

// ---- Registers and identification ----

void _OxaMikaFillIdentifyFunctions(OXA_ADAPTER_HANDLE adapter);

// ---- Link, queues, paths, statistics ----

void _OxaMikaFillLinkFunctions(OXA_ADAPTER_HANDLE adapter);
// Leaves the loopback mode in force and enters the one the settings name.
OXA_STATUS _OxaMikaSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, const OXA_LINK_SETTINGS* settings);
void _OxaMikaFillTxRxFunctions(OXA_ADAPTER_HANDLE adapter);
// The revision-0 zrm's entries over those of _OxaMikaFillTxRxFunctions.
void _OxaMikaFillTxRxZrmRev0Functions(OXA_ADAPTER_HANDLE adapter);
void _OxaMikaFillStatisticsFunctions(OXA_ADAPTER_HANDLE adapter);
// Time synchronisation (zrn and zrp): the stored defaults, the system
// timer's increment for a resolution, and stamping on or off.
OXA_STATUS _OxaMikaSetupTimeSyncDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaTimesyncSetupSystemTimer(OXA_ADAPTER_HANDLE adapter, _OXA_TIMESYNC_TIME resolution);
OXA_STATUS _OxaMikaSetupTimeSyncOffload(OXA_ADAPTER_HANDLE adapter, u8 loadDefaults, u8 enable);
void _OxaMikaDetectPhy(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaConfigurePciCsr(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaMikaIsPciCsrSupported(OXA_ADAPTER_HANDLE adapter);
