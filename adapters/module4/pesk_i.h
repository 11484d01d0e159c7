// Adapter module 4, the Pesk cluster adapter: a two-port PCI Express
// controller whose ports (PCI functions 0 and 1) share one register file,
// one EEPROM, one flash part and the management interface of both PHYs.
//
// The module reaches the controller through a 4 KB register window: direct
// registers at offsets 0-0xFFF, and a larger indexed space behind index/data
// pairs at 0x50 + 8n / 0x54 + 8n (pair 0 for the management-frame register,
// else the port's own pair). Its own code goes through the public adapter
// functions, which come back through the slots the filler installs.
//
// The module owns the private block from _OxaPeskInitializeAdapter to
// _OxaPeskReleaseAdapter. Traffic moves through queues in DMA memory that
// the controller masters (pesk_i.cpp builds them at start; pesk_txrx.cpp
// sends and receives through them).
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/pci_i.h"
#include "access/src/strings.h"

// ---- Device matching ----
#define OXA_PESK_VENDOR_ID OXA_SECOND_VENDOR_ID  // 0x1678
#define OXA_PESK_DEVICE_ID_A 0x0100u
#define OXA_PESK_DEVICE_ID_B 0x0110u
#define OXA_PESK_MAC_TYPE 0x40001u
#define OXA_PESK_ADAPTER_FAMILY 4
#define OXA_PESK_LOOKUP_ROWS 6

// ---- Registers ----
#define OXA_PESK_REGISTER_WINDOW 4096u
#define OXA_PESK_EEPROM_COMMAND 0x20u
#define OXA_PESK_EEPROM_DATA 0x24u
#define OXA_PESK_FLASH_COMMAND 0x28u
#define OXA_PESK_FLASH_DATA 0x2Cu
#define OXA_PESK_MAC_CONTROL 0x30u
#define OXA_PESK_INDEX_PAIR 0x50u   // index at 0x50 + 8n, data 4 above it
#define OXA_PESK_PORT_BLOCK 0x200u  // P = port x 0x200
#define OXA_PESK_MDIO_FRAME 0x2084u
#define OXA_PESK_MDIO_DONE 0x21F0u
#define OXA_PESK_QUEUE_READY 0xA0u
#define OXA_PESK_TX_ENABLE 0x2000u  // + P
#define OXA_PESK_RX_ENABLE 0x200Cu  // + P
#define OXA_PESK_LINK_CONTROL 0x2010u
#define OXA_PESK_LINK_STATUS_A 0x2800u
#define OXA_PESK_LINK_STATUS_B 0x280Cu
#define OXA_PESK_RESET_PULSE 0x2808u
#define OXA_PESK_NIC_BASE_PORT0 16u
#define OXA_PESK_NIC_BASE_PORT1 18u

// ---- EEPROM ----
#define OXA_PESK_EEPROM_WORDS 1024u
#define OXA_PESK_EEPROM_READ 0x10000u
#define OXA_PESK_EEPROM_WRITE 0x20000u
#define OXA_PESK_EEPROM_POLLS 100000u
#define OXA_PESK_SECTION2_SIGNATURE 0x5753u

struct _OXA_PESK_EEPROM_SECTION {
    u32 Done;
    u16 Size;
    u16 Start[5];  // sections 1 to 5; 0 = not computed
};

#define OXA_PESK_STATISTICS_COUNT 19
#define OXA_PESK_STATISTICS_BYTES (8u * OXA_PESK_STATISTICS_COUNT)

// ---- Host-interface queues ----
#define OXA_PESK_WORK_QUEUE_DOORBELL 0x40u
#define OXA_PESK_COMPLETION_DOORBELL 0x44u
#define OXA_PESK_WQE_BYTES 64u
#define OXA_PESK_CONTROL_CQE_BYTES 32u
#define OXA_PESK_NIC_CQE_BYTES 16u
#define OXA_PESK_EVENT_BYTES 8u
#define OXA_PESK_CONTROL_ENTRIES 32u
#define OXA_PESK_EVENT_ENTRIES 32u
#define OXA_PESK_CONTROL_CQ_ENTRIES 32u
#define OXA_PESK_NIC_CQ_ENTRIES 66u
#define OXA_PESK_QP_ENTRIES 32u
#define OXA_PESK_BUFFER_IDS 64u
#define OXA_PESK_RX_BUFFERS 32u
#define OXA_PESK_RX_POSTED_AT_START 30u
#define OXA_PESK_TX_BUFFERS 32u
#define OXA_PESK_DMA_ALIGNMENT 4096u
#define OXA_PESK_CONTEXT_BYTES 16u
#define OXA_PESK_QP_CONTEXT_BYTES 24u
#define OXA_PESK_COOKIE_BYTES 32u
#define OXA_PESK_MAX_PACKET 2048u

#define OXA_PESK_OP_CREATE_QP 0x00u
#define OXA_PESK_OP_DESTROY_QP 0x02u
#define OXA_PESK_OP_CREATE_CQ 0x03u
#define OXA_PESK_OP_DESTROY_CQ 0x05u
#define OXA_PESK_OP_CREATE_EQ 0x16u
#define OXA_PESK_OP_DESTROY_EQ 0x18u

// Queue status of port p at indexed 8p + 0x40.
#define OXA_PESK_STATUS_CONTROL_QUEUE 0x100u
#define OXA_PESK_STATUS_CONTROL_CQ 0x200u
#define OXA_PESK_STATUS_EVENT_QUEUE 0x800u

#define OXA_PESK_VALID 0x80000000u
#define OXA_PESK_EVENT_VALID 0x8000000000000000ull

struct _OXA_PESK_WQE {
    u32 w[16];
};

// The completion-event queue (one per adapter).
struct _OXA_PESK_CE_QUEUE {
    OXA_UPTR Ring;
    u64 RingPhysical;
    u32 Count;
    u32 Index;
    OXA_UPTR Marker;  // 16-byte block while the queue exists in hardware
};

struct _OXA_PESK_COMPLETION_QUEUE {
    _OXA_PESK_CE_QUEUE* EventQueue;
    OXA_UPTR Ring;
    u64 RingPhysical;
    u32 Count;
    u32 Index;
    u32 Number;
    OXA_UPTR Cookie;  // 32-byte block; its address identifies the queue
};

struct _OXA_PESK_QUEUE_PAIR {
    // send side
    u32 SendOutstanding;
    u32 SendConsumer;
    OXA_UPTR SendRing;
    u64 SendRingPhysical;
    u32 SendCount;
    u32 SendProducer;
    _OXA_PESK_COMPLETION_QUEUE* SendCompletion;
    u32* BufferIds;
    u32 BufferIdCount;
    // receive side
    OXA_UPTR ReceiveRing;
    u64 ReceiveRingPhysical;
    u32 ReceiveCount;
    u32 ReceiveIndex;
    u32 ReceiveConsumer;
    _OXA_PESK_COMPLETION_QUEUE* ReceiveCompletion;
    u64* ReceiveBufferPhysical;
    OXA_UPTR* ReceiveBuffers;
    u32 ReceiveBufferCount;
    // the pair
    u32 Number;
    u32 Function;
    OXA_UPTR Context;
    u64 ContextPhysical;
};

struct _OXA_PESK_ADAPTER_INTERFACE {
    OXA_UPTR RegisterBase;
    OXA_ADAPTER_HANDLE Adapter;
    u32 PhyType;  // 0 = not identified
    u32 PhyAddress;
    u32 PhyId;
    u32 PhyRevision;
    u8 FullResetRequest;
    u8 Clause22Phy;
    u32 PhyLoopbackRequest;
    u8 TenGigabitPhy;
    _OXA_PESK_EEPROM_SECTION EepromSection;
    u16 DeviceId;
    u16 VendorId;
    u16 SubsystemId;
    u16 SubsystemVendorId;
    u8 Port;
    u8 Revision;
    u32 TxQueueCount;
    u32 RxQueueCount;
    u32 CurrentTxQueue;
    u32 CurrentRxQueue;
    u32 LoopbackMode;
    _OXA_PESK_QUEUE_PAIR* QueuePairs;
    _OXA_PESK_COMPLETION_QUEUE* CompletionQueues;  // [0] control, [1] NIC
    _OXA_PESK_CE_QUEUE* EventQueue;
    OXA_UPTR ControlQueueContext;
    OXA_UPTR ControlQueueRing;
    u32 ControlQueueProducer;
    u64 Statistics[OXA_PESK_STATISTICS_COUNT];
};
typedef _OXA_PESK_ADAPTER_INTERFACE OXA_PESK_ADAPTER_INTERFACE;

#define OXA_PESK_INTERFACE(adapter) (static_cast<OXA_PESK_ADAPTER_INTERFACE*>((adapter)->ModulePrivate))
// The adapter structure's byte after the MAC type: this module's started flag.
#define OXA_PESK_STARTED(adapter) ((adapter)->HardwareInitialized)

// ---- Entry points and device test ----
BOOLEAN _OxaIsVyrPeskDevice(const PCI_DEVICE* header);
OXA_MAC_TYPE _OxaPeskGetMacTypeFromVendorInfo(const OXA_ADAPTER_VENDOR_INFO* info);
const OXA_BRANDING_ENTRY* _OxaPeskAdapterLookupTable(u32* rows);

// ---- Adapter core (pesk_i.cpp) ----
OXA_STATUS _OxaPeskInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                     OXA_ADAPTER_HANDLE* handle, u32 flags);
OXA_STATUS _OxaPeskReleaseAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskStopAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskResetAdapter(OXA_ADAPTER_HANDLE adapter);
void _OxaPeskResetHw(OXA_ADAPTER_HANDLE adapter);
void _OxaPeskMacInitScriptPreQueueCreation(OXA_ADAPTER_HANDLE adapter);
void _OxaPeskMacInitScript(OXA_ADAPTER_HANDLE adapter);
void _OxaPeskInitAdapterFunctions(OXA_ADAPTER_HANDLE adapter, u32 flags);
i32 _OxaPeskGetAdapterFamily(OXA_ADAPTER_HANDLE adapter);
u32 _OxaPeskGetIndexfromQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
u32 _OxaPeskNicBase(OXA_ADAPTER_HANDLE adapter);
OXA_UPTR _OxaPeskGetMsixAddress(OXA_ADAPTER_HANDLE adapter);
u32 _OxaPeskCalculateMaxPacketSize(OXA_ADAPTER_HANDLE adapter);

OXA_STATUS _OxaPeskReadMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32* value);
OXA_STATUS _OxaPeskWriteMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
u32 _OxaPeskGetRegIndex(OXA_ADAPTER_HANDLE adapter, u32 reg);
OXA_STATUS _OxaPeskWriteIndexedMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value);
OXA_STATUS _OxaPeskReadIndexedMacRegister32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32* value);
OXA_UPTR _OxaPeskGetRegisterSetAddress(OXA_ADAPTER_HANDLE adapter, u64* physical);
OXA_STATUS _OxaPeskReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* address);

// The module's own register steps, through the public functions; a failed
// read gives 0.
u32 _OxaPeskRead(OXA_ADAPTER_HANDLE adapter, u32 offset);
void _OxaPeskWrite(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value);
u32 _OxaPeskReadIndexed(OXA_ADAPTER_HANDLE adapter, u32 reg);
void _OxaPeskWriteIndexed(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value);
u32 _OxaPeskPortBlock(OXA_ADAPTER_HANDLE adapter);

// ---- Host-interface queues (pesk_i.cpp) ----
u64 _OxaPeskCookieOf(OXA_UPTR block);
OXA_STATUS _OxaPeskStartAdapter(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskCreateControlQueue(OXA_ADAPTER_HANDLE adapter, u32 port);
OXA_STATUS _OxaPeskCreateCompletionQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 port);
OXA_STATUS _OxaPeskCreateCEQueue(OXA_ADAPTER_HANDLE adapter, u32 port);
OXA_STATUS _OxaPeskCreateQueuePair(OXA_ADAPTER_HANDLE adapter, u32 number);
OXA_STATUS _OxaPeskDestroyQueuePair(OXA_ADAPTER_HANDLE adapter, u32 number);
OXA_STATUS _OxaPeskDestroyCompletionQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 port);
OXA_STATUS _OxaPeskDestroyCEQueue(OXA_ADAPTER_HANDLE adapter, u32 port);
void _OxaPeskDestroyAllQueueAndHWContext(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskCreateSwQueueContextAndResource(OXA_ADAPTER_HANDLE adapter, u32 unused);
void _OxaPeskReinitializeSwQueueContext(OXA_ADAPTER_HANDLE adapter);
void _OxaPeskDestroyAllSwContextAndResource(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskCheckCompletionForControlWqe(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 opcode, u8 skipEvent,
                                                u32* context);
void _OxaPeskClearAllCeqe(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskPostCompletionEntriestoHw(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 count);
OXA_STATUS _OxaPeskReturnAllCqeToHw(OXA_ADAPTER_HANDLE adapter, u32 queue);
void _OxaPeskPostControlWqe(OXA_ADAPTER_HANDLE adapter, const _OXA_PESK_WQE* entry);
// Reads the event entry at the event queue's index; consumes it (bit 63
// cleared, index advanced) when it names the cookie. 1 consumed, 0 not
// valid, -1 valid but another queue's.
int _OxaPeskTakeEvent(OXA_ADAPTER_HANDLE adapter, u64 cookie);

// ---- Transmit, receive and statistics (pesk_txrx.cpp) ----
OXA_STATUS _OxaPeskAllocateTransmitResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 unused);
OXA_STATUS _OxaPeskAllocateReceiveResources(OXA_ADAPTER_HANDLE adapter, u32 count, u32 unused);
OXA_STATUS _OxaPeskAllocateReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32 count);
OXA_STATUS _OxaPeskFreeTransmitResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskFreeReceiveResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskReleaseReceiveResourcesPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaPeskSetTransmitUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaPeskSetReceiveUnit(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaPeskTransmitDataOnQueueBase(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                           u32 flags);
OXA_STATUS _OxaPeskTransmitDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length, u32* flags);
OXA_STATUS _OxaPeskTransmitDataOnQueueAndConfirm(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 length,
                                                 u32 timeout, u32* flags);
OXA_STATUS _OxaPeskCheckCompletionForNICWqe(OXA_ADAPTER_HANDLE adapter, u32 queue, u8 consumeEvent);
OXA_STATUS _OxaPeskCheckCompletionForReceiveWqe(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* length);
OXA_STATUS _OxaPeskReceiveDataOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, void* buffer, u32* size, u32* status);
OXA_STATUS _OxaPeskGetReceiveResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count);
OXA_STATUS _OxaPeskGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size);
OXA_STATUS _OxaPeskClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive);
OXA_STATUS _OxaPeskSetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaPeskSetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
u32 _OxaPeskGetCurrentTxQueue(OXA_ADAPTER_HANDLE adapter);
u32 _OxaPeskGetCurrentRxQueue(OXA_ADAPTER_HANDLE adapter);
u32 _OxaPeskGetTxQueueCount(OXA_ADAPTER_HANDLE adapter);
u32 _OxaPeskGetRxQueueCount(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskGetTxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS _OxaPeskGetRxResourceAllocationAmount(OXA_ADAPTER_HANDLE adapter, u32* count);
OXA_STATUS _OxaPeskLoadPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 total, u32 packetSize,
                               u32* count);
OXA_STATUS _OxaPeskTransmitPackets(OXA_ADAPTER_HANDLE adapter, u32 queue, const void* data, u32 total, u32 packetSize,
                                   u32* count);
OXA_STATUS _OxaPeskGetTransmitDescriptorCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count);
OXA_STATUS _OxaPeskSetupReceiveStructuresPerQueue(OXA_ADAPTER_HANDLE adapter, u32 queue);
OXA_STATUS _OxaPeskSetupReceiveStructures(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskSetupTxRxResources(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskSetPromiscuousMode(OXA_ADAPTER_HANDLE adapter, u32 flags);
OXA_STATUS _OxaPeskSetupRxDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskSetStoreBadPacket(OXA_ADAPTER_HANDLE adapter, u8 enable);

// ---- EEPROM (pesk_i.cpp) ----
OXA_STATUS _OxaPeskReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16* value);
OXA_STATUS _OxaPeskWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value);
OXA_STATUS _OxaPeskUpdateEepromSwChecksum(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskCalculateEepromSwChecksum(OXA_ADAPTER_HANDLE adapter, u16* checksum);
OXA_STATUS _OxaPeskGetEepromSize(OXA_ADAPTER_HANDLE adapter, u32* words);
OXA_STATUS _OxaPeskWriteEepromImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words, u8 keep, u16* previous);
OXA_STATUS _OxaPeskWriteEepromImageToBuffer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords, u8 keep,
                                            u16* buffer, u32 bufferWords);
OXA_STATUS _OxaPeskWriteMacAddressToEeprom(OXA_ADAPTER_HANDLE adapter, u32 selector, const u8* address);
OXA_STATUS _OxaPeskInitializeEepromInfo(OXA_ADAPTER_HANDLE adapter);
u16 _OxaPeskGetEepromSectionStartOffset(OXA_ADAPTER_HANDLE adapter, u32 section);
OXA_STATUS _OxaPeskVerifyEepromSignature(OXA_ADAPTER_HANDLE adapter, u32 section);
OXA_STATUS _OxaPeskVerifyEepromSwChecksum(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskUpdateEepromSwSignature(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskWriteMacAddressToImage(OXA_ADAPTER_HANDLE adapter, u16* image, u32 words);

// ---- PHY (pesk_phy.cpp) ----
i32 _OxaPeskGetPhyAddress(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id);
OXA_STATUS _OxaPeskReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value);
OXA_STATUS _OxaPeskReadPhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16* value);
OXA_STATUS _OxaPeskWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value);
OXA_STATUS _OxaPeskWritePhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16 value);
OXA_STATUS _OxaPeskIdentifyPhy(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskInitializePhy(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskResetPhy(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskInit10gbPhyFw(OXA_ADAPTER_HANDLE adapter);
BOOLEAN _OxaPeskCheckPhyFwHeartbeat(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskInit1gbPhyFw(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskReset1gbPhy(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskSet1gbPhyLoopback(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS _OxaPeskWritePhyRegisterClause22(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 data);
OXA_STATUS _OxaPeskReadPhyRegisterClause22(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* data);
OXA_STATUS _OxaPeskWritePhyRegisterClause45(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16 data);
OXA_STATUS _OxaPeskReadPhyRegisterClause45(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16* data);
OXA_STATUS _OxaPeskCheckPhyInterruptStatus(OXA_ADAPTER_HANDLE adapter);

// ---- Link state and loopback (pesk_phy.cpp) ----
extern u8 GoodLink;
extern u8 LastPhyLoopback;
OXA_STATUS _OxaPeskResetLink(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings, OXA_LINK_STATE* state);
OXA_STATUS _OxaPeskGetLinkState(OXA_ADAPTER_HANDLE adapter, OXA_LINK_STATE* state);
OXA_STATUS _OxaPeskGetLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_STATUS _OxaPeskGetLinkCapabilities(OXA_ADAPTER_HANDLE adapter, u32* capabilities);
BOOLEAN _OxaPeskHasLinkChanged(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskSetupDefaultLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);
OXA_MEDIA_TYPE _OxaPeskGetMediaType(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskGetLoopbackMode(OXA_ADAPTER_HANDLE adapter, u32* mode);
void _OxaPeskSetLoopbackMode(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings);

// ---- Flash controller (pesk_flash.cpp) ----
#define OXA_PESK_FLASH_BYTES 0x100000u
#define OXA_PESK_FLASH_SECTOR 0x10000u
#define OXA_PESK_FLASH_CHIP_ID 0x2020u
#define OXA_PESK_FLASH_OPCODE_REFUSED (-24)
void _OxaPeskMapAndIdFlash(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskWriteFlashCommand(OXA_ADAPTER_HANDLE adapter, u8 opcode, u32 address);
OXA_STATUS _OxaPeskPollFlashCmdNotBusy(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskPollFlashCmdWorkDone(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskPollFlashFifoStatus(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskEraseFlashSectors(OXA_ADAPTER_HANDLE adapter, u32 length, u8 opcode, u32 sectorSize);
OXA_STATUS _OxaPeskWriteFlashData(OXA_ADAPTER_HANDLE adapter, const u32* dwords, u32 address, u32 count);
OXA_STATUS _OxaPeskReadFlashData(OXA_ADAPTER_HANDLE adapter, u32 address, u32 count, u32* dwords);
OXA_STATUS _OxaPeskGetFlashSize(OXA_ADAPTER_HANDLE adapter, u32* size);
OXA_STATUS _OxaPeskGetFlashChipId(OXA_ADAPTER_HANDLE adapter, u16* id);
OXA_STATUS _OxaPeskGetFlashChipIdString(OXA_ADAPTER_HANDLE adapter, char* buffer, u32* size);
OXA_STATUS _OxaPeskReadFlash32(OXA_ADAPTER_HANDLE adapter, u32 address, u32* value);
OXA_STATUS _OxaPeskReadFlash16(OXA_ADAPTER_HANDLE adapter, u32 address, u16* value);
OXA_STATUS _OxaPeskReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 address, u8* value);
OXA_STATUS _OxaPeskReadFlashImage(OXA_ADAPTER_HANDLE adapter, u8* buffer, u32* size,
                                  OXA_FLASH_PROGRESS_CALLBACK progress);
OXA_STATUS _OxaPeskEraseEntireFlashImage(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPeskWriteFlashImage(OXA_ADAPTER_HANDLE adapter, u8* image, u32 length,
                                   OXA_FLASH_PROGRESS_CALLBACK progress);
