// Family-independent helpers the adapter modules share.
#include "hwbus_i.h"

#include "device_i.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaoffload.h"
#include "oxaos.h"
#include "pci_i.h"
#include "pciexp_i.h"

#include <cstring>

#define OXA_HANDLE_IS_VALID(adapter) _OxaIsHandleValidFunc((adapter), __FILE__, __LINE__)

static _OXA_LOCATION_WORDS _OxaAdapterWords(OXA_ADAPTER_HANDLE adapter) {
    return OxaLocationWords(&adapter->Location);
}

// ---- DMA memory for a device ----

// The caller line of the last allocation, so that a run of allocations
// from one place is logged once.
static u32 Global_LastDmaAllocationLine = 0;

OXA_UPTR _OxaAllocateDeviceDmaMemory(OXA_ADAPTER_HANDLE adapter, u32 size, u32 alignment, u64* physical,
                                     const char* file, u32 line) {
    if (adapter == NULL) {
        return 0;
    }
    if (line != Global_LastDmaAllocationLine) {
        Global_LastDmaAllocationLine = line;
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Device DMA memory allocation called from file %s line %d\n",
                            file != NULL ? file : "", line);
    }
    u64 local = 0;
    u64* out = physical != NULL ? physical : &local;
    const OXA_UPTR address = _OxaAllocateMemoryNonPagedOs(adapter, size, alignment, out);
    if (address != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d",
                            static_cast<u32>(*out >> 32), static_cast<u32>(*out), reinterpret_cast<void*>(address),
                            size, alignment);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "Allocation failed\n");
    }
    return address;
}

void _OxaFreeDeviceDmaMemory(OXA_ADAPTER_HANDLE adapter, OXA_UPTR address, const char* file, u32 line) {
    if (adapter == NULL || address == 0) {
        return;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "File %s, Line %d, Freeing virtual address %p\n", file != NULL ? file : "",
                        line, reinterpret_cast<void*>(address));
    _OxaFreeMemoryNonPagedOs(adapter, address);
}

// ---- Transmit-buffer pool ----

// No pool needs more entries than a ring has descriptors; a larger count
// is a caller's mistake, not a request to exhaust memory.
#define OXA_TRANSMIT_POOL_MAXIMUM 0x10000u

// The buffers and the entry array, leaving the header empty.
static void _OxaReleasePoolBuffers(OXA_ADAPTER_HANDLE adapter) {
    _OXA_TRANSMIT_POOL& pool = adapter->TransmitPool;
    if (pool.Entries != NULL) {
        for (u32 i = 0; i < pool.Count; i++) {
            _OxaFreeDeviceDmaMemory(adapter, pool.Entries[i].KernelAddress, __FILE__, __LINE__);
        }
        _OxaFreeMemory(pool.Entries, __FILE__, __LINE__);
    }
    pool.Entries = NULL;
    pool.Count = 0;
    pool.NextIndex = 0;
}

OXA_STATUS _OxaAllocateTransmitBuffers(OXA_ADAPTER_HANDLE adapter, u32 count, u32 size, u32 alignment) {
    if (adapter == NULL || count == 0 || count > OXA_TRANSMIT_POOL_MAXIMUM) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    _OXA_TRANSMIT_POOL& pool = adapter->TransmitPool;
    // A pool that is there already holds buffers of its own count and size:
    // they go back first, so that none is lost and the array fits count.
    _OxaReleasePoolBuffers(adapter);
    pool.Entries = static_cast<_OXA_TRANSMIT_BUFFER*>(
        _OxaAllocateMemory(count * static_cast<u32>(sizeof(_OXA_TRANSMIT_BUFFER)), __FILE__, __LINE__));
    if (pool.Entries == NULL) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    memset(pool.Entries, 0, count * sizeof(_OXA_TRANSMIT_BUFFER));

    u32 obtained = 0;
    for (; obtained < count; obtained++) {
        _OXA_TRANSMIT_BUFFER& entry = pool.Entries[obtained];
        entry.KernelAddress =
            _OxaAllocateDeviceDmaMemory(adapter, size, alignment, &entry.PhysicalAddress, __FILE__, __LINE__);
        if (entry.KernelAddress == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "_OxaAllocateTransmitBuffers: Buffer allocation Failed\n");
            break;
        }
        OxaKMemset(entry.KernelAddress, 0, size);
    }
    pool.Count = obtained;
    pool.NextIndex = 0;
    pool.BufferSize = size;
    if (obtained == count) {
        return OXA_SUCCESS;
    }
    if (obtained >= OXA_TRANSMIT_POOL_MINIMUM) {
        OxaMaskedDebugPrint(OXA_DEBUG_MEMORY,
                            "_OxaAllocateTransmitBuffers: Buffer allocation partially failed. Only allocated %d "
                            "buffers\n",
                            obtained);
        return OXA_STATUS_PARTIAL_ALLOCATION();
    }
    _OxaFreeTransmitBuffers(adapter);
    pool.BufferSize = size;
    return OXA_STATUS_RESOURCE_ALLOCATION();
}

OXA_STATUS _OxaFreeTransmitBuffers(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_MEMORY, "_OxaFreeTransmitBuffers Freeing TX buffers.\n");
    _OxaReleasePoolBuffers(adapter);
    void** companions[] = {&adapter->TransmitWork, &adapter->BlastLayout};
    for (void** companion : companions) {
        if (*companion != NULL) {
            _OxaFreeMemory(*companion, __FILE__, __LINE__);
            *companion = NULL;
        }
    }
    return OXA_SUCCESS;
}

i32 _OxaGetNextAvailableTransmitBuffer(OXA_ADAPTER_HANDLE adapter, u32 queue) {
    if (adapter == NULL) {
        return -1;
    }
    _OXA_TRANSMIT_POOL& pool = adapter->TransmitPool;
    OxaAcquireSpinLock(&adapter->AdapterLock);
    i32 found = -1;
    if (pool.Entries != NULL && pool.Count != 0) {
        const u32 start = pool.NextIndex < pool.Count ? pool.NextIndex : 0;
        for (u32 tried = 0; tried < pool.Count; tried++) {
            const u32 index = (start + tried) % pool.Count;
            _OXA_TRANSMIT_BUFFER& entry = pool.Entries[index];
            if (entry.ReferenceCount == 0) {
                entry.Owner = queue + 1;
                entry.ReferenceCount++;
                found = static_cast<i32>(index);
                break;
            }
        }
        // The search moves on by one from where it started, not from the
        // entry it handed out; a full pool leaves it where it was.
        if (found >= 0) {
            pool.NextIndex = (start + 1) % pool.Count;
        }
    }
    OxaReleaseSpinLock(&adapter->AdapterLock);
    return found;
}

// The entry index names in the pool when queue owns it, else NULL.
static _OXA_TRANSMIT_BUFFER* _OxaOwnedEntry(OXA_ADAPTER_HANDLE adapter, u32 index, u32 queue) {
    if (adapter == NULL) {
        return NULL;
    }
    _OXA_TRANSMIT_POOL& pool = adapter->TransmitPool;
    if (pool.Entries == NULL || pool.Count == 0 || index >= pool.Count || pool.Entries[index].Owner != queue + 1) {
        return NULL;
    }
    return &pool.Entries[index];
}

OXA_STATUS _OxaIncrementTransmitBufferReferenceAt(OXA_ADAPTER_HANDLE adapter, u32 index, u32 queue) {
    _OXA_TRANSMIT_BUFFER* entry = _OxaOwnedEntry(adapter, index, queue);
    if (entry == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OxaAcquireSpinLock(&adapter->AdapterLock);
    entry->ReferenceCount++;
    OxaReleaseSpinLock(&adapter->AdapterLock);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaReleaseTransmitBufferAt(OXA_ADAPTER_HANDLE adapter, i32* index, u32 queue) {
    if (index == NULL || *index < 0) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_TRANSMIT_BUFFER* entry = _OxaOwnedEntry(adapter, static_cast<u32>(*index), queue);
    if (entry == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_STATUS status = OXA_INVALID_PARAMETER;
    OxaAcquireSpinLock(&adapter->AdapterLock);
    if (entry->ReferenceCount != 0) {
        entry->ReferenceCount--;
        entry->Owner = 0;
        *index = -1;
        status = OXA_SUCCESS;
    }
    OxaReleaseSpinLock(&adapter->AdapterLock);
    return status;
}

u32 _OxaGetTransmitBufferCount(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL || adapter->TransmitPool.Entries == NULL) {
        return 0;
    }
    u32 free = 0;
    OxaAcquireSpinLock(&adapter->AdapterLock);
    for (u32 i = 0; i < adapter->TransmitPool.Count; i++) {
        if (adapter->TransmitPool.Entries[i].ReferenceCount == 0) {
            free++;
        }
    }
    OxaReleaseSpinLock(&adapter->AdapterLock);
    return free;
}

OXA_STATUS _OxaGetTransmitResourceCountOnQueue(OXA_ADAPTER_HANDLE adapter, u32 queue, u32* count) {
    if (count == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u32 descriptors = 0;
    const OXA_STATUS status = _OxaGetTransmitDescriptorCountOnQueue(adapter, queue, &descriptors);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const u32 buffers = _OxaGetTransmitBufferCount(adapter);
    *count = descriptors < buffers ? descriptors : buffers;
    return OXA_SUCCESS;
}

OXA_STATUS _OxaResetAllTransmitBuffers(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == NULL) {
        return OXA_STATUS_START_REQUIRED();
    }
    _OXA_TRANSMIT_POOL& pool = adapter->TransmitPool;
    OxaAcquireSpinLock(&adapter->AdapterLock);
    for (u32 i = 0; pool.Entries != NULL && i < pool.Count; i++) {
        pool.Entries[i].ReferenceCount = 0;
        pool.Entries[i].Owner = 0;
    }
    pool.NextIndex = 0;
    const bool empty = pool.Entries == NULL || pool.Count == 0;
    OxaReleaseSpinLock(&adapter->AdapterLock);
    return empty ? OXA_STATUS_START_REQUIRED() : OXA_SUCCESS;
}

// ---- Registers through PCI configuration space ----

void _OxaSetDefaultPciRegisterPath(OXA_ADAPTER_HANDLE adapter) {
    if (adapter != NULL) {
        adapter->PciRegisterPath.AddressDword = OXA_PCI_CSR_ADDRESS_DWORD;
        adapter->PciRegisterPath.DataDword = OXA_PCI_CSR_DATA_DWORD;
        adapter->PciRegisterPath.EnableMask = OXA_PCI_CSR_ENABLE;
    }
}

static BOOLEAN _OxaIsPciRegisterPathSet(OXA_ADAPTER_HANDLE adapter) {
    const _OXA_PCI_REGISTER_PATH& path = adapter->PciRegisterPath;
    return path.AddressDword != 0 && path.DataDword != 0 && path.EnableMask != 0;
}

// One register access through the window: address with the enable flag,
// the data register, then the address without it. The three writes of one
// access are never interleaved with another access.
static OXA_STATUS _OxaPciRegisterAccess(OXA_ADAPTER_HANDLE adapter, u32 reg, u32* value, bool write) {
    const u32 mask = write ? OXA_DEBUG_MAC_WRITES : OXA_DEBUG_MAC_READS;
    if (adapter == NULL || (!write && value == NULL)) {
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaIsPciRegisterPathSet(adapter)) {
        OxaMaskedDebugPrint(mask, "Improper PCI I/O registers configuration\n");
        return OXA_INVALID_PARAMETER;
    }
    const _OXA_PCI_REGISTER_PATH path = adapter->PciRegisterPath;
    const _OXA_LOCATION_WORDS w = _OxaAdapterWords(adapter);
    const u32 address = path.EnableMask | reg;
    OxaAcquireSpinLock(&adapter->RegisterLock);
    OXA_STATUS status = OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], path.AddressDword, address);
    if (status != OXA_SUCCESS) {
        OxaMaskedDebugPrint(mask, "Setting address for the CSR register #%08X failed (#%08X)\n", reg, status);
    } else {
        if (write) {
            status = OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], path.DataDword, *value);
            if (status != OXA_SUCCESS) {
                OxaMaskedDebugPrint(mask, "Setting new value for the CSR register #%08X failed (#%08X)\n", reg, status);
            }
        } else {
            status = OxaReadPciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], path.DataDword, value);
            if (status != OXA_SUCCESS) {
                OxaMaskedDebugPrint(mask, "Reading the CSR register #%08X value failed (#%08X)\n", reg, status);
            }
        }
        if (status == OXA_SUCCESS) {
            status = OxaWritePciExConfig32(w.Word[0], w.Word[1], w.Word[2], w.Word[3], path.AddressDword,
                                           address & ~path.EnableMask);
            if (status != OXA_SUCCESS) {
                OxaMaskedDebugPrint(mask,
                                    write ? "Clearing PCI I/O enable flag flaied (#%08X)\n"
                                          : "Clearing PCI I/O enable flag failed (#%08X)\n",
                                    status);
            }
        }
    }
    OxaReleaseSpinLock(&adapter->RegisterLock);
    return status;
}

OXA_STATUS _OxaGenericReadMacRegister32Pci(OXA_ADAPTER_HANDLE adapter, u32 reg, u32* value) {
    return _OxaPciRegisterAccess(adapter, reg, value, false);
}

OXA_STATUS _OxaGenericWriteMacRegister32Pci(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value) {
    return _OxaPciRegisterAccess(adapter, reg, &value, true);
}

// ---- MSI and MSI-X capabilities ----

// The adapter's whole configuration space into space (zeroed first).
static void _OxaReadAdapterConfigSpace(OXA_ADAPTER_HANDLE adapter, u32* space) {
    memset(space, 0, OXA_PCIEX_CONFIG_BYTES);
    const _OXA_LOCATION_WORDS w = _OxaAdapterWords(adapter);
    OxaGetPciExDeviceInformation(w.Word[0], w.Word[1], w.Word[2], w.Word[3], space, OXA_PCIEX_CONFIG_DWORDS);
}

OXA_STATUS _OxaGenericGetMsiCapabilities(OXA_ADAPTER_HANDLE adapter, u32* offset, u8* present) {
    if (adapter == NULL || offset == NULL || present == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *offset = 0;
    *present = 0;
    u32 space[OXA_PCIEX_CONFIG_DWORDS];
    _OxaReadAdapterConfigSpace(adapter, space);
    u32 found = 0;
    if (OxaFindPciExCapability(space, OXA_PCI_CAP_ID_MSI, &found) != NULL) {
        *offset = found;
        *present = 1;
    }
    return OXA_SUCCESS;
}

// The MSI-X table register, 4 bytes into the capability: BAR indicator in
// bits 2-0, the table's offset in that BAR above them.
#define OXA_MSIX_TABLE_REGISTER 4u
#define OXA_MSIX_BAR_INDICATOR 0x7u
#define OXA_PCI_BAR0_DWORD 4u

OXA_STATUS _OxaGenericGetMsiXCapabilities(OXA_ADAPTER_HANDLE adapter, u32* mask, u64* tableBar, u32* tableOffset,
                                          u32* offset, u8* present) {
    if (adapter == NULL || mask == NULL || tableBar == NULL || tableOffset == NULL || offset == NULL ||
        present == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *present = 0;
    *mask = 0;
    u32 space[OXA_PCIEX_CONFIG_DWORDS];
    _OxaReadAdapterConfigSpace(adapter, space);
    u32 found = 0;
    if (OxaFindPciExCapability(space, OXA_PCI_CAP_ID_MSIX, &found) == NULL) {
        *tableBar = 0;
        *tableOffset = 0;
        return OXA_SUCCESS;
    }
    *offset = found;
    // The capability lies in the first 256 bytes, so its table register
    // does too.
    u32 table = 0;
    memcpy(&table, reinterpret_cast<const u8*>(space) + found + OXA_MSIX_TABLE_REGISTER, sizeof(table));
    const u32 bar = OXA_PCI_BAR0_DWORD + (table & OXA_MSIX_BAR_INDICATOR);
    u64 base = space[bar];
    if (space[bar] & OXA_PCI_BAR_TYPE_MASK) {
        base |= static_cast<u64>(space[bar + 1]) << 32;
    }
    *tableBar = base;
    *tableOffset = table & ~OXA_MSIX_BAR_INDICATOR;
    *present = 1;
    // A module without the mask query has no mask to report.
    *mask = adapter->Functions.GetAdapterMsiXInterruptMask != NULL ? OxaGetAdapterMsiXInterruptMask(adapter) : 0;
    return OXA_SUCCESS;
}

// ---- EEPROM image into a buffer ----

// The words that hold the MAC address.
#define OXA_EEPROM_MAC_WORDS 3u

OXA_STATUS _OxaGenericWriteEepromImageToBuffer(OXA_ADAPTER_HANDLE adapter, u16* image, u32 imageWords,
                                               u8 withFirstWords, u16* buffer, u32 bufferWords) {
    if (adapter == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (image == NULL || buffer == NULL) {
        return OXA_STATUS_EEPROM_IMAGE_BAD();
    }
    const u32 words = bufferWords < imageWords ? bufferWords : imageWords;
    const u32 first = withFirstWords != 0 ? 0 : OXA_EEPROM_MAC_WORDS;
    OxaUpdateEepromSizeWord(adapter, image, words, NULL);
    for (u32 i = first; i < words; i++) {
        buffer[i] = image[i];
    }
    return OXA_SUCCESS;
}

// ---- Paged PHY registers on a PHY without pages ----

OXA_STATUS _OxaGenericReadPhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16* value) {
    return OxaReadPhyRegister16(adapter, OXA_GENERIC_PHY_REGISTER(page, reg), value);
}

OXA_STATUS _OxaGenericWritePhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 page, u32 reg, u16 value) {
    return OxaWritePhyRegister16(adapter, OXA_GENERIC_PHY_REGISTER(page, reg), value);
}

// ---- Ring descriptors ----

static BOOLEAN _OxaIsDescriptorInPlace(u8 useMapping) {
    return useMapping == 1 && OxaCanMapMemoryToUserSpace();
}

void* _OxaFetchGenericDescriptor(OXA_UPTR ringEntry, void* buffer, u32, u8 useMapping) {
    if (_OxaIsDescriptorInPlace(useMapping)) {
        return reinterpret_cast<void*>(ringEntry);
    }
    if (buffer == NULL) {
        return NULL;
    }
    OxaKtoUMemcpy(buffer, ringEntry, OXA_DESCRIPTOR_BYTES);
    return buffer;
}

void _OxaReturnGenericDescriptor(OXA_UPTR ringEntry, void* descriptor, u32, u8 useMapping) {
    if (_OxaIsDescriptorInPlace(useMapping) || descriptor == NULL) {
        return;
    }
    OxaUtoKMemcpy(ringEntry, _OxaSwapGenericDescriptor(descriptor), OXA_DESCRIPTOR_BYTES);
}

void* _OxaSwapGenericDescriptor(void* descriptor) {
    return descriptor;
}

void _OxaDebugPrintDescriptor(const void* descriptor) {
    if (descriptor == NULL) {
        return;
    }
    u32 words[4];
    memcpy(words, descriptor, sizeof(words));
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, " LowPart.LowDword:\t%08X LowPart.HighDword:\t%08X\n", words[0],
                        words[1]);
    OxaMaskedDebugPrint(OXA_DEBUG_TXRX_LOOPING, " HighPart.LowDword:\t%08X HighPart.HighDword:\t%08X\n", words[2],
                        words[3]);
}

// ---- Small helpers ----

u32 _OxaReadMacReg(OXA_ADAPTER_HANDLE adapter, u32 reg) {
    u32 value = 0;
    if (OxaReadMacRegister32(adapter, reg, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

u16 _OxaReadPciExWord(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    if (adapter == NULL) {
        return 0;
    }
    u8 bytes[2] = {0, 0};
    const _OXA_LOCATION_WORDS w = _OxaAdapterWords(adapter);
    OxaReadPciExConfigspace(w.Word[0], w.Word[1], w.Word[2], w.Word[3], offset, sizeof(bytes), bytes);
    return static_cast<u16>(bytes[0] | bytes[1] << 8);
}

void _OxaWritePciExWord(OXA_ADAPTER_HANDLE adapter, u32 offset, u16 value) {
    if (adapter == NULL) {
        return;
    }
    const _OXA_LOCATION_WORDS w = _OxaAdapterWords(adapter);
    OxaWritePciExConfig16(w.Word[0], w.Word[1], w.Word[2], w.Word[3], offset, value);
}

#define OXA_MAC_ADDRESS_BYTES 6u
#define OXA_MAC_INCREMENT_MAXIMUM 254u

OXA_STATUS _OxaComputeMacAddress(const u8* address, u32 increment, u8* result) {
    if (increment > OXA_MAC_INCREMENT_MAXIMUM || address == NULL || result == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memmove(result, address, OXA_MAC_ADDRESS_BYTES);
    result[2] = static_cast<u8>(result[2] + increment);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaGetPacketContextInfo(OXA_ADAPTER_HANDLE adapter, u32* record) {
    if (!OXA_HANDLE_IS_VALID(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (record == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    memcpy(record, &adapter->PacketContext, sizeof(adapter->PacketContext));
    return OXA_SUCCESS;
}

u32 _OxaGetCurrentIpSecSa(OXA_ADAPTER_HANDLE adapter, void* row) {
    if (adapter == NULL) {
        return 0;
    }
    const u32 index = adapter->IpSecParams.CurrentSa;
    const u8* table = static_cast<const u8*>(adapter->IpSecParams.SaTable);
    if (row != NULL && table != NULL && index < OxaGetIpSecMaxSecurityAssociations(adapter)) {
        memcpy(row, table + static_cast<size_t>(index) * OXA_IPSEC_SA_BYTES, OXA_IPSEC_SA_BYTES);
    }
    return index;
}

OXA_STATUS _OxaSetCurrentIpSecSa(OXA_ADAPTER_HANDLE adapter, u8 index) {
    if (adapter != NULL) {
        adapter->IpSecParams.CurrentSa = index;
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaSetupTsoDefaults(OXA_ADAPTER_HANDLE adapter) {
    const u32 params = OXA_TSO_DEFAULT_PARAMETER;
    return OxaSetTsoParams(adapter, &params);
}

static u8 Global_IpSecTestKey[OXA_IPSEC_KEY_BYTES];
static bool Global_IpSecTestKeySet = false;

void OxaSetIpSecTestKey(const u8* key) {
    Global_IpSecTestKeySet = key != NULL;
    if (key != NULL) {
        memcpy(Global_IpSecTestKey, key, OXA_IPSEC_KEY_BYTES);
    }
}

void OxaGetIpSecTestKey(u8* key) {
    if (key == NULL) {
        return;
    }
    if (Global_IpSecTestKeySet) {
        memcpy(key, Global_IpSecTestKey, OXA_IPSEC_KEY_BYTES);
        return;
    }
    const u32 word = OXA_IPSEC_TEST_KEY_WORD;
    for (u32 i = 0; i < OXA_IPSEC_KEY_BYTES; i += sizeof(word)) {
        memcpy(key + i, &word, sizeof(word));
    }
}

#define OXA_IPSEC_SA_ROWS_LIMIT 0x10000u

OXA_STATUS _OxaSetupIpSecDefaults(OXA_ADAPTER_HANDLE adapter) {
    const u32 rows = OxaGetIpSecMaxSecurityAssociations(adapter);
    // An adapter without associations has no row 0 to fill; a count no
    // controller has is not taken as a table size.
    if (rows == 0 || rows > OXA_IPSEC_SA_ROWS_LIMIT) {
        return OXA_SUCCESS;
    }
    u8* table = static_cast<u8*>(_OxaAllocateMemory(rows * OXA_IPSEC_SA_BYTES, __FILE__, __LINE__));
    if (table == NULL) {
        return OXA_SUCCESS;
    }
    memset(table, 0, static_cast<size_t>(rows) * OXA_IPSEC_SA_BYTES);
    const u32 salt = OXA_IPSEC_TEST_SALT;
    const u32 address = 0xFFFFFFFFu;
    const u32 spi = 1;
    const u32 mode = 0;
    OxaGetIpSecTestKey(table + OXA_IPSEC_SA_KEY);
    memcpy(table + OXA_IPSEC_SA_SALT, &salt, sizeof(salt));
    memcpy(table + OXA_IPSEC_SA_ADDRESS_LAST, &address, sizeof(address));
    memcpy(table + OXA_IPSEC_SA_SPI, &spi, sizeof(spi));
    memcpy(table + OXA_IPSEC_SA_MODE, &mode, sizeof(mode));
    table[OXA_IPSEC_SA_DELETE] = 0;
    table[OXA_IPSEC_SA_ADDRESS_KIND] = 0;

    _OXA_IPSEC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.SaTable = table;
    params.SaCount = 1;
    params.Enable[0] = 1;
    params.Enable[1] = 1;
    const OXA_STATUS status = OxaSetIpSecParams(adapter, &params);
    _OxaFreeMemory(table, __FILE__, __LINE__);
    return status;
}

void _OxaStrUpper(char* text) {
    for (; text != NULL && *text != '\0'; text++) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}
