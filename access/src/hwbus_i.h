// Family-independent helpers that the adapter modules share: the
// transmit-buffer pool, DMA memory for a device, register access through
// PCI configuration space, the MSI and MSI-X capability readers, the
// EEPROM-image copy into a buffer, paged PHY access for modules without PHY
// pages, ring-descriptor copies and a few small helpers. Modules install
// several of these in operation-table slots; the rest they call directly.
#pragma once

#include "oxaadapter.h"
#include "oxatypes.h"

// ---- DMA memory for a device ----

// A DMA block of size bytes and the alignment, its bus address into
// *physical when given; 0 for a NULL adapter or when the block cannot be
// had. file and line name the caller (logged when the caller changes).
OXA_UPTR _OxaAllocateDeviceDmaMemory(OXA_ADAPTER_HANDLE adapter, u32 size, u32 alignment, u64* physical,
                                     const char* file, u32 line);
void _OxaFreeDeviceDmaMemory(OXA_ADAPTER_HANDLE adapter, OXA_UPTR address, const char* file, u32 line);

// ---- Transmit-buffer pool ----
//
// The adapter lock guards taking, referencing and releasing entries. A
// buffer belongs to the transmit queue that took it (owner = queue + 1)
// until the queue releases it.

// Fewer than this many buffers is no pool worth keeping.
#define OXA_TRANSMIT_POOL_MINIMUM 8

// Fills the pool with count zeroed DMA buffers. When some cannot be had:
// with at least OXA_TRANSMIT_POOL_MINIMUM obtained they are kept ("Resource
// allocation succeeded but allocated less than requested."), with fewer
// the pool ends empty ("Resource allocation failed").
OXA_STATUS _OxaAllocateTransmitBuffers(OXA_ADAPTER_HANDLE adapter, u32 count, u32 size, u32 alignment);
// Gives every buffer, the entry array and the transmit work array back.
OXA_STATUS _OxaFreeTransmitBuffers(OXA_ADAPTER_HANDLE adapter);
// Takes the first free entry from the next index on (wrapping) for queue;
// -1 when none is free.
i32 _OxaGetNextAvailableTransmitBuffer(OXA_ADAPTER_HANDLE adapter, u32 queue);
// 0, or 1 when the pool is empty, the index is outside it or queue does
// not own the entry.
OXA_STATUS _OxaIncrementTransmitBufferReferenceAt(OXA_ADAPTER_HANDLE adapter, u32 index, u32 queue);
// Drops one reference of the entry *index owned by queue and sets *index to
// -1; 1 (nothing changed) otherwise.
OXA_STATUS _OxaReleaseTransmitBufferAt(OXA_ADAPTER_HANDLE adapter, i32* index, u32 queue);
// The number of free entries.
u32 _OxaGetTransmitBufferCount(OXA_ADAPTER_HANDLE adapter);
// The smaller of the queue's free descriptors and the free buffers.
OXA_STATUS _OxaGetTransmitResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count);
// Frees every entry; "Adapter start required for this operation" for an
// empty pool.
OXA_STATUS _OxaResetAllTransmitBuffers(OXA_ADAPTER_HANDLE adapter);

// ---- Registers through PCI configuration space ----
//
// The register offset goes, with the enable flag, to the address register;
// the value moves through the data register; the enable flag is cleared
// again. The adapter's configuration-space register path names the two
// registers as configuration dword indexes.

#define OXA_PCI_CSR_ADDRESS_DWORD 38u
#define OXA_PCI_CSR_DATA_DWORD 39u
#define OXA_PCI_CSR_ENABLE 0x80000000u

// Sets the adapter's path to the usual window (dwords 38 and 39, enable
// bit 31).
void _OxaSetDefaultPciRegisterPath(OXA_ADAPTER_HANDLE adapter);
// 1 when the path is not configured, else the first failing configuration
// access's status, else 0.
OXA_STATUS _OxaGenericReadMacRegister32Pci(OXA_ADAPTER_HANDLE adapter, u32 reg, u32* value);
OXA_STATUS _OxaGenericWriteMacRegister32Pci(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value);

// ---- MSI and MSI-X capabilities ----

// The configuration offset of the MSI capability and whether it exists.
OXA_STATUS _OxaGenericGetMsiCapabilities(OXA_ADAPTER_HANDLE adapter, u32* offset, u8* present);
// The MSI-X capability: its configuration offset, the raw BAR that holds
// the table (64 bits wide for a 64-bit BAR), the table's offset in it, and
// the adapter's interrupt mask.
OXA_STATUS _OxaGenericGetMsiXCapabilities(OXA_ADAPTER_HANDLE adapter, u32* mask, u64* tableBar, u32* tableOffset,
                                          u32* offset, u8* present);

// ---- EEPROM image into a buffer ----

// Copies the smaller of the two lengths of words from the image into the
// buffer, after updating the image's size word for that length. Without
// withFirstWords the first three words (the MAC address) keep the buffer's
// values. "EEPROM image is bad" for a NULL image or buffer.
OXA_STATUS _OxaGenericWriteEepromImageToBuffer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords,
                                               u8 withFirstWords, u16* buffer, u32 bufferWords);

// ---- Paged PHY registers on a PHY without pages ----

// The page and the register fold into one register number.
#define OXA_GENERIC_PHY_REGISTER(page, reg) ((((page)&0x7FFu) << 5) | ((reg)&0x1Fu))
OXA_STATUS _OxaGenericReadPhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16* value);
OXA_STATUS _OxaGenericWritePhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16 value);

// ---- Ring descriptors (16 bytes in DMA memory) ----

#define OXA_DESCRIPTOR_BYTES 16u

// The descriptor at ringEntry: the entry itself when useMapping is 1 and
// DMA memory is mapped into the process, else a copy in buffer.
void* _OxaFetchGenericDescriptor(OXA_UPTR ringEntry, void* buffer, u32 descriptorType, u8 useMapping);
// Writes the descriptor back to ringEntry, unless it was edited in place.
void _OxaReturnGenericDescriptor(OXA_UPTR ringEntry, void* descriptor, u32 descriptorType, u8 useMapping);
// The descriptor as the hardware takes it (this byte order needs no swap).
void* _OxaSwapGenericDescriptor(void* descriptor);
void _OxaDebugPrintDescriptor(const void* descriptor);

// ---- Small helpers ----

// The register's value; 0 when it cannot be read.
u32 _OxaReadMacReg(OXA_ADAPTER_HANDLE adapter, u32 reg);
// The 16-bit word at a byte offset of the adapter's extended configuration space.
u16 _OxaReadPciExWord(OXA_ADAPTER_HANDLE adapter, u32 offset);
void _OxaWritePciExWord(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value);
// The address with the increment added to its byte 2; 1 for an increment
// above 254 or a NULL address or result.
OXA_STATUS _OxaComputeMacAddress(const u8* address, u32 increment, u8* result);
// Copies the adapter's eight-word packet-context record.
OXA_STATUS _OxaGetPacketContextInfo(OXA_ADAPTER_HANDLE adapter, u32* record);
// The current security association: its 56-byte row into row (when the
// table holds it) and its index.
u32 _OxaGetCurrentIpSecSa(OXA_ADAPTER_HANDLE adapter, void* row);
OXA_STATUS _OxaSetCurrentIpSecSa(OXA_ADAPTER_HANDLE adapter, u8 index);
// The segmentation and IPsec parameters the offload tests start from.
#define OXA_TSO_DEFAULT_PARAMETER 560u
OXA_STATUS _OxaSetupTsoDefaults(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaSetupIpSecDefaults(OXA_ADAPTER_HANDLE adapter);
// Upper-cases a to z in place.
void _OxaStrUpper(char* text);

// The 16-byte key of the default IPsec test association. It is a setting
// of the process, not a constant of the code: a test that needs another
// known-answer key sets it before the adapter's offloads are set up. By
// default it is OXA_IPSEC_TEST_KEY_WORD four times, each word little-endian.
#define OXA_IPSEC_KEY_BYTES 16u
#define OXA_IPSEC_TEST_KEY_WORD 0x1A2B3C4Du
// The salt of the default association.
#define OXA_IPSEC_TEST_SALT 0x5E6F7081u
// key: 16 bytes; NULL restores the default.
void OxaSetIpSecTestKey(const u8* key);
void OxaGetIpSecTestKey(u8* key);
