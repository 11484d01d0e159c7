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

// A transmit queue's record, one per queue in queue order. Callers of the
// control-structure calls get copies: the field order is interface.
struct _OXA_MIKA_TX_QUEUE {
    u32 RingPhysicalLow;
    u32 RingPhysicalHigh;
    OXA_UPTR Ring;        // 0 while the queue has no ring
    u32 DescriptorCount;  // a multiple of 8
    u32 Reserved;
    u32 NextDescriptor;   // the software tail
    u32 FreeDescriptors;  // found by the last count of the send path
    u32 HeadRegister;
    u32 TailRegister;
    u32 WriteBackPhysicalLow;
    u32 WriteBackPhysicalHigh;
    OXA_UPTR WriteBack;  // the 4-byte head write-back word; 0 when none
    u32 DescriptorType;  // 0 legacy, 1 advanced
    u32* BufferIndexes;  // per descriptor: its pool entry, 0xFFFFFFFF none
};
typedef _OXA_MIKA_TX_QUEUE OXA_MIKA_TX_QUEUE;

// A receive queue's record (what the receive control-structure calls copy).
struct _OXA_MIKA_RX_QUEUE {
    u32 RingPhysicalLow;
    u32 RingPhysicalHigh;
    OXA_UPTR Ring;  // 0 while the queue has no ring
    u8* Shadow;     // each descriptor as the hardware wrote it back
    u32 DescriptorCount;
    u32 NextDescriptor;
    u32 CompletedDescriptors;
    u64* BufferPhysical;
    OXA_UPTR* Buffers;
    u32 BufferCount;
    u32 HeadRegister;
    u32 TailRegister;
    u32 DescriptorType;  // 0 legacy, 1 advanced
};
typedef _OXA_MIKA_RX_QUEUE OXA_MIKA_RX_QUEUE;

// A descriptor as the module handles it: four little-endian words.
struct _OXA_MIKA_DESCRIPTOR {
    u32 d[4];
};
typedef _OXA_MIKA_DESCRIPTOR OXA_MIKA_DESCRIPTOR;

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

// The count of virtual functions of the port's SR-IOV capability.
u32 _OxaMikaGetNumOfSupportedVfs(OXA_ADAPTER_HANDLE adapter);
// The VFs last enabled by this process (0 after a disable), enabling and
// disabling them (slot 172) and their locations (slot 173).
extern u32 Global_MikaVfCount;
OXA_STATUS _OxaMikaEnableVirtualDevices(OXA_ADAPTER_HANDLE adapter, u32 count, u8 enable);
OXA_STATUS _OxaMikaScanForEnabledVirtualDevices(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* locations, u32* count);
// The device record of a VF location, and the VF number of its word 0.
OXA_STATUS _OxaMikaGetVirtualDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3,
                                               OXA_DEVICE* record);
s32 _OxaMikaGetVfNumber(u32 location0);
// TRUE for a VF location whose routing byte lies below the parent's
// first VF (an index that wrapped).
BOOLEAN _OxaMikaVfLocationWrapped(const OXA_DEVICE_LOCATION* location, const OXA_DEVICE_LOCATION* parent);
// Opening a VF location as an adapter of its own (mika_virt_adapter.cpp).
OXA_STATUS _OxaMikaVirtInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                         OXA_ADAPTER_HANDLE* handle);
OXA_STATUS _OxaMikaVirtResetHardware(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaVirtReadPciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32* value);
OXA_STATUS _OxaMikaVirtWritePciConfig32(OXA_ADAPTER_HANDLE adapter, u32 dword, u32 value);
// Mail to and from a VF (record: u16 VF number, u16 size, the words).
OXA_STATUS _OxaMikaSendPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail);
OXA_STATUS _OxaMikaRcvPhysicalFunctionMail(OXA_ADAPTER_HANDLE adapter, void* mail);
OXA_MIKA_MAC_TYPE _OxaMikaGetMacTypeFromPci(const PCI_DEVICE* header);
BOOLEAN _OxaIsVyrMikaDevice(const PCI_DEVICE* header);
BOOLEAN _OxaMikaSetMacTypeFromPci(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaMikaVirtIsVirtualDevice(const OXA_DEVICE_LOCATION* location);
// The VF's queue steps the module's queue code hands over to
// (mika_virt_adapter.cpp): its registers are VF offsets.
OXA_STATUS _OxaMikaVirtSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaMikaVirtSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaMikaVirtSetupTxRxResources(OXA_ADAPTER_HANDLE adapter);
void _OxaMikaVirtGiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index);
void _OxaMikaVirtCountFrame(OXA_ADAPTER_HANDLE adapter, BOOLEAN transmit, u32 length);
void _OxaMikaVirtWriteTransmitRegisterDefaults(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 queue);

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
// A register through the operation table; a failed read gives 0.
u32 _OxaMikaRead(OXA_ADAPTER_HANDLE adapter, u32 offset);
void _OxaMikaWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);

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

// ---- Queues and paths ----

#define OXA_MIKA_NO_BUFFER 0xFFFFFFFFu
// A queue record's buffer-index entry that ends the release walk.
#define OXA_MIKA_BUFFER_WALK_END 0xFFFFFFFEu

// The revision-0 zrm keeps its rings complemented.
inline BOOLEAN _OxaMikaIsZrmRev0(OXA_ADAPTER_HANDLE adapter) {
    return adapter->MacType == OXA_MIKA_MAC_ZRM && adapter->VendorInfo.RevisionId == 0;
}

// The size of every receive and pool buffer: 16384 bytes, or the largest
// contiguous DMA block when that is smaller.
u32 _OxaMikaBufferSize(void);
OXA_MIKA_TX_QUEUE* _OxaMikaTxRecord(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_MIKA_RX_QUEUE* _OxaMikaRxRecord(OXA_ADAPTER_HANDLE adapter, u32 queue);
// A receive descriptor handed back: its old contents kept in the ring's
// shadow, the write-back words cleared and, in the advanced layout, the
// entry's buffer address in both halves.
void _OxaMikaRenewRxDescriptor(OXA_MIKA_RX_QUEUE* record, u32 index, OXA_MIKA_DESCRIPTOR* descriptor);
OXA_MIKA_DESCRIPTOR _OxaMikaFetchDescriptor(OXA_UPTR ring, u32 index);
void _OxaMikaStoreDescriptor(OXA_UPTR ring, u32 index, OXA_MIKA_DESCRIPTOR* descriptor);
void _OxaMikaComplementDescriptor(OXA_MIKA_DESCRIPTOR* descriptor);
void _OxaMikaSetDescriptorAddress(OXA_MIKA_DESCRIPTOR* descriptor, u64 physical);
void _OxaMikaReleaseTxBuffer(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 index, u32 queue);

OXA_STATUS _OxaMikaAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 ignored);
OXA_STATUS _OxaMikaAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 ignored);
OXA_STATUS _OxaMikaFreeTransmitResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaAllocateReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 count, u32 ignored, u32 queue);
OXA_STATUS _OxaMikaFreeReceiveResources(OXA_ADAPTER_HANDLE adapter);
// Also the multiple-receive-queue test's: 8212 for an empty record.
OXA_STATUS _OxaMikaFreeReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record);
OXA_STATUS _OxaMikaSetupTxRxResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetupTransmitStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 queue);
OXA_STATUS _OxaMikaSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record, u32 queue);
// Steps 3-5 of a receive queue's set-up, after its images are in the ring.
void _OxaMikaProgramReceiveQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record, u32 queue);
OXA_STATUS _OxaMikaSetupRxDefaultsOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaMikaSetupRxDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetupTxDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaSetNumberOfTxPB(OXA_ADAPTER_HANDLE adapter, u32 number);
OXA_STATUS _OxaMikaSetNumberOfRxPB(OXA_ADAPTER_HANDLE adapter, u32 number);
OXA_STATUS _OxaMikaGetNumberOfTxPB(OXA_ADAPTER_HANDLE adapter, u32* number);
OXA_STATUS _OxaMikaGetNumberOfRxPB(OXA_ADAPTER_HANDLE adapter, u32* number);
OXA_STATUS _OxaMikaGetTxControlPointer(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE** record);
OXA_STATUS _OxaMikaResetAllTransmitBuffers(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                       u32* options);
OXA_STATUS _OxaMikaConfirmTransmit(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 polls, u32 queue);
// Polls the last descriptor's completion (the head write-back word under
// method 4); TRUE when it completed, its pool buffer released.
BOOLEAN _OxaMikaPollTransmit(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_TX_QUEUE* record, u32 polls, u32 queue,
                             BOOLEAN complemented);
void _OxaMikaGiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index);
// The paths with the form of the ring: `complemented` for the rings of a
// revision-0 zrm, which hold every descriptor word complemented.
// A descriptor read from a complemented ring is complemented back when its
// word 1 starts with 0xFF (*inverted says so); always on a copy.
OXA_MIKA_DESCRIPTOR _OxaMikaReadRingDescriptor(OXA_UPTR ring, u32 index, BOOLEAN complemented, BOOLEAN* inverted);
void _OxaMikaWriteRingDescriptor(OXA_UPTR ring, u32 index, OXA_MIKA_DESCRIPTOR descriptor, BOOLEAN complemented);
void _OxaMikaWriteReceiveImages(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record, u32 queue, BOOLEAN complemented);
OXA_STATUS _OxaMikaCountFreeTransmitDescriptors(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count,
                                                BOOLEAN complemented);
OXA_STATUS _OxaMikaCountReceiveDescriptors(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count, BOOLEAN complemented);
OXA_STATUS _OxaMikaSendDescriptor(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                  const void* descriptor, BOOLEAN complemented);
OXA_STATUS _OxaMikaReceiveDescriptor(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* size, u32* flags,
                                     void* descriptor, BOOLEAN complemented);
void _OxaMikaGiveBack(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index, BOOLEAN complemented);
OXA_STATUS _OxaMikaPreload(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize, u32 frameSize,
                           u32* count, BOOLEAN complemented);
// The count a release of preloaded frames hands over (loading them first
// when data is given).
OXA_STATUS _OxaMikaPreparePreloadedRelease(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 dataSize,
                                           u32 frameSize, u32* count);
OXA_STATUS _OxaMikaZrmRev0SetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, OXA_MIKA_RX_QUEUE* record,
                                                         u32 queue);
void _OxaMikaZrmRev0GiveRxDescToHardware(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 index);
// The security and hash results of a received frame's flags.
void _OxaMikaAddRxOffloadResults(OXA_ADAPTER_HANDLE adapter, u32 queue, const OXA_MIKA_DESCRIPTOR* descriptor,
                                 u32* flags);
// The offload builder: fills the data descriptor's offload fields and a
// context descriptor, and says whether the context goes ahead of it.
OXA_STATUS _OxaMikaSetupHwOffloadInDesc(OXA_ADAPTER_HANDLE adapter, u32 queue, OXA_MIKA_DESCRIPTOR* data,
                                        OXA_MIKA_DESCRIPTOR* context, u8* needed);
void _OxaMikaDetectPhy(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaMikaConfigurePciCsr(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaMikaIsPciCsrSupported(OXA_ADAPTER_HANDLE adapter);
