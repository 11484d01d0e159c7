// Module 2, the Doro family (the first 10-gigabit controllers): the private
// block with the shared code's record first, the ring records and the
// family's functions shared between its files.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/pci_i.h"
#include "access/src/strings.h"
#include "shared/tova/tova_hw.h"

#define OXA_DORO_MAC_TYPE 0x20001u
#define OXA_DORO_SHARED_MAC_TYPE 1u
#define OXA_DORO_REGISTER_WINDOW 0x20000u
#define OXA_DORO_LINK_SPEED 0x80u
#define OXA_DORO_FAMILY 2
#define OXA_DORO_FIFO_BYTES 0x48000u
#define OXA_DORO_RX_FIFO_BYTES 0x40000u
#define OXA_DORO_DEFAULT_DESCRIPTORS 64u
#define OXA_DORO_RING_ALIGNMENT 4096u
#define OXA_DORO_DESCRIPTOR_BYTES 16u
#define OXA_DORO_MAX_BUFFER 16384u
#define OXA_DORO_TX_DATA_EOP_RS 0x09100000u
#define OXA_DORO_TX_DATA_RS 0x08100000u
#define OXA_DORO_TX_LENGTH_MASK 0x000FFFFFu
#define OXA_DORO_PCI_DWORD_39 0x39u
#define OXA_DORO_PCI_DWORD_39_BITS 0x002E0000u

// The transmit ring record (ten words in the 32-bit build, whose addresses
// are one word each; the 64-bit build's address fields are wider, and the
// control-structure slot copies this record type in both).
struct _OXA_DORO_TX_RING {
    u64 PhysicalAddress;
    OXA_UPTR RingAddress;
    u32 Count;
    u32 NextToClean;
    u32 NextToUse;
    u32 FreeCount;
    u64* BufferPhysical;
    OXA_UPTR* BufferAddress;
    u32 BufferCount;
};
typedef _OXA_DORO_TX_RING OXA_DORO_TX_RING;

// The receive ring record (nine words in the 32-bit build).
struct _OXA_DORO_RX_RING {
    u64 PhysicalAddress;
    OXA_UPTR RingAddress;
    u32 Count;
    u32 NextToExamine;
    u32 ReadyCount;
    u64* BufferPhysical;
    OXA_UPTR* BufferAddress;
    u32 BufferCount;
};
typedef _OXA_DORO_RX_RING OXA_DORO_RX_RING;

#define OXA_DORO_REGISTER_COUNTERS 60
#define OXA_DORO_WIDE_COUNTERS 42
#define OXA_DORO_REGISTER_RECORD_BYTES (OXA_DORO_REGISTER_COUNTERS * 8u)
#define OXA_DORO_WIDE_RECORD_BYTES (OXA_DORO_WIDE_COUNTERS * 8u)

// The module's private block, in this order.
struct _OXA_DORO_ADAPTER_INTERFACE {
    tova_hw Hw;
    OXA_DORO_TX_RING Tx;
    OXA_DORO_RX_RING Rx;
    u64 RegisterCounters[OXA_DORO_REGISTER_COUNTERS];
    u64 WideCounters[OXA_DORO_WIDE_COUNTERS];
};
typedef _OXA_DORO_ADAPTER_INTERFACE OXA_DORO_ADAPTER_INTERFACE;

#define OXA_DORO_INTERFACE(adapter) (static_cast<OXA_DORO_ADAPTER_INTERFACE*>((adapter)->ModulePrivate))
#define OXA_DORO_HW(adapter) (&OXA_DORO_INTERFACE(adapter)->Hw)

// ---- doro_i.cpp ----
BOOLEAN OxaIsVyr10GbeDevice(const PCI_DEVICE* header);
const OXA_BRANDING_ENTRY* _OxaDoroAdapterLookupTable(u32* rows);
OXA_STATUS _OxaDoroInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                     OXA_ADAPTER_HANDLE* handle, u32 flags);
OXA_STATUS OxaDoroReleaseAdapter(OXA_ADAPTER_HANDLE adapter);
void _OxaDoroInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags);
u32 _OxaDoroRead32(OXA_ADAPTER_HANDLE adapter, u32 offset);
void _OxaDoroWrite32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
void _OxaDoroSetDefaultLinkSettings(OXA_LINK_SETTINGS* settings);
OXA_STATUS OxaDoroAcquireTxControlPointer(OXA_ADAPTER_HANDLE adapter, void** record);
OXA_STATUS OxaDoroAcquireRxControlPointer(OXA_ADAPTER_HANDLE adapter, void** record);
OXA_STATUS OxaDoroReleaseTxControlPointer(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaDoroReleaseRxControlPointer(OXA_ADAPTER_HANDLE adapter);

// ---- doro_eeprom.cpp ----
OXA_STATUS OxaDoroGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words);
OXA_STATUS OxaDoroReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value);
OXA_STATUS OxaDoroWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value);
OXA_STATUS OxaDoroUpdateEepromChecksum(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaDoroCalculateEepromChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum);
OXA_STATUS OxaDoroWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 includeAddress, u16* current);
OXA_STATUS OxaDoroReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address);
OXA_STATUS OxaDoroGetFlashAddress(OXA_ADAPTER_HANDLE adapter, OXA_UPTR* mapped, u64* physical);
OXA_STATUS _OxaDoroEnableFlashWrites(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaDoroDisableFlashWrites(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaDoroDetectFlash(OXA_ADAPTER_HANDLE adapter, const OXA_DEVICE* device);
OXA_STATUS _OxaDoroMapAndIdFlash(OXA_ADAPTER_HANDLE adapter);
void _OxaDoroUnmapFlash(OXA_ADAPTER_HANDLE adapter);

// ---- doro_link.cpp ----
OXA_STATUS OxaDoroGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state);
OXA_STATUS OxaDoroGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_STATUS OxaDoroResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state);
BOOLEAN OxaDoroHasLinkChanged(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaDoroGetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u32* time);
OXA_STATUS OxaDoroSetFlowControlPauseTime(OXA_ADAPTER_HANDLE adapter, u16 time);
OXA_STATUS OxaDoroReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value);
OXA_STATUS OxaDoroWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value);
OXA_STATUS OxaDoroToggleAdapterLed(OXA_ADAPTER_HANDLE adapter, u8 on);

// ---- doro_txrx.cpp ----
OXA_STATUS OxaDoroAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 flags);
OXA_STATUS OxaDoroAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 bufferSize);
OXA_STATUS OxaDoroFreeTransmitResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaDoroFreeReceiveResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaDoroSetupTxRxResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaDoroTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length, u32* flags);
OXA_STATUS _OxaDoroTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                 u32 polls, u32* flags);
OXA_STATUS _OxaDoroTransmitDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* descriptor);
OXA_STATUS _OxaDoroTransmitDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                    u32* flags, void* descriptor);
OXA_STATUS _OxaDoroReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length,
                                      u32* endOfPacket);
OXA_STATUS _OxaDoroReceiveDataAndDescriptorOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* length,
                                                   u32* endOfPacket, void* descriptor);
OXA_STATUS _OxaDoroGetTransmitResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* free);
OXA_STATUS _OxaDoroGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* ready);
OXA_STATUS OxaDoroGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size);
OXA_STATUS OxaDoroClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaDoroUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive);
u32 _OxaDoroGetHwStatFailures(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaDoroGetRxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record);
OXA_STATUS OxaDoroGetTxControlStructure(OXA_ADAPTER_HANDLE adapter, void* record);
OXA_STATUS _OxaDoroGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS _OxaDoroGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS _OxaDoroLoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* pool, u32 poolSize, u32 packetSize,
                               u32* count);
OXA_STATUS _OxaDoroTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* pool, u32 poolSize,
                                   u32 packetSize, u32* count);
