// Firmware tables in physical memory.
#include "oxabios.h"

#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaos.h"

#include <cstring>

// ACPI layout: the root pointer holds the root table's u32 address at 16;
// the root table has a 36-byte header (u32 length at 4) and u32 entries;
// "MCFG" has its first allocation entry, with its u64 base, at 44.
#define OXA_RSDP_SIGNATURE "RSD PTR "
#define OXA_RSDP_RSDT_OFFSET 16
#define OXA_ACPI_HEADER_SIZE 36
#define OXA_ACPI_LENGTH_OFFSET 4
#define OXA_MCFG_BASE_OFFSET 44
#define OXA_MCFG_READ_SIZE 52
// A root table longer than this is taken as corrupt: the legacy root table
// lists a few dozen tables at most.
#define OXA_RSDT_MAX_LENGTH 0x10000u

// SMBIOS entry point: u16 structure-table length at 0x16, u32 address at 0x18.
#define OXA_SMBIOS_LENGTH_OFFSET 0x16
#define OXA_SMBIOS_ADDRESS_OFFSET 0x18

// "$PIR": u16 total size at 6.
#define OXA_PIR_SIZE_OFFSET 6

// iBFT: 6-character OEM identifier at 10; the two network interfaces'
// bus << 8 | device << 3 | function at 248 and 408.
#define OXA_IBFT_OEM_ID_OFFSET 10
#define OXA_IBFT_OEM_ID_SIZE 6
#define OXA_IBFT_HEADER_READ 48
#define OXA_IBFT_NIC1_OFFSET 248
#define OXA_IBFT_NIC2_OFFSET 408
#define OXA_IBFT_FIRST_CHUNK 0x60000u
#define OXA_IBFT_MAP_TRIES 10
// The maker's OEM identifier starts with these 5 characters.
#define OXA_IBFT_OEM_PREFIX "KAVEX"

// Copies length bytes of physical memory into destination: map, copy,
// unmap. The mapping's status.
static OXA_STATUS _OxaMapAndCopy(u64 physical, void* destination, u32 length) {
    if (length == 0) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_UPTR mapped = 0;
    OXA_UPTR mappedLength = length;
    const u32 low = static_cast<u32>(physical);
    const u32 high = static_cast<u32>(physical >> 32);
    const OXA_STATUS status = OxaMmapAddress(&mapped, low, high, &mappedLength);
    if (status != OXA_SUCCESS) {
        return status;
    }
    OxaKtoUMemcpy(destination, mapped, length);
    OxaUnmapAddress(mapped, low, high, length);
    return OXA_SUCCESS;
}

// The same for searches, where a range that cannot be mapped counts as
// holding nothing.
static bool _OxaCopyPhysical(u64 physical, void* destination, u32 length) {
    return _OxaMapAndCopy(physical, destination, length) == OXA_SUCCESS;
}

// A heap copy of length bytes of physical memory for the caller to free;
// NULL when it cannot be mapped or allocated.
static u8* _OxaCopyPhysicalArea(u64 physical, u32 length) {
    u8* copy = static_cast<u8*>(_OxaAllocateMemory(length, __FILE__, __LINE__));
    if (copy == nullptr) {
        return nullptr;
    }
    if (!_OxaCopyPhysical(physical, copy, length)) {
        _OxaFreeMemory(copy, __FILE__, __LINE__);
        return nullptr;
    }
    return copy;
}

static u16 _OxaGetU16(const u8* p) {
    u16 value = 0;
    memcpy(&value, p, sizeof(value));
    return value;
}

u32 _OxaReadMemoryAddress32(const void* address) {
    if (address == nullptr) {
        return 0;
    }
    u32 value = 0;
    memcpy(&value, address, sizeof(value));
    return value;
}

// ---- ACPI ----

u64 _OxaFindRsdPtrStructureTable(u64 start) {
    for (u64 address = start; address < start + OXA_BIOS_AREA_SIZE; address += 16) {
        char signature[8];
        if (_OxaCopyPhysical(address, signature, sizeof(signature)) &&
            memcmp(signature, OXA_RSDP_SIGNATURE, sizeof(signature)) == 0) {
            return address;
        }
    }
    return 0;
}

// The walk of the root table shared by the "MCFG" and "ASF!" searches:
// the physical address of the first entry whose table carries wanted, or 0.
// The two searches print their own lines.
static u64 _OxaFindAcpiTable(u64 start, const char* wanted, bool mcfg) {
    const u64 rsdp = _OxaFindRsdPtrStructureTable(start);
    if (rsdp == 0) {
        if (!mcfg) {
            OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Rsdp entry not found in SMBIOS table\n");
        }
        return 0;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN,
                        mcfg ? "Rsdp entry found in SMBIOS table!!\n" : "Rsdp entry found in SMBIOS table\n");

    u32 rsdt = 0;
    if (!_OxaCopyPhysical(rsdp + OXA_RSDP_RSDT_OFFSET, &rsdt, sizeof(rsdt))) {
        return 0;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "the physical addres for RSD table is 0x%x\n", rsdt);
    u8 header[OXA_ACPI_HEADER_SIZE];
    if (!_OxaCopyPhysical(rsdt, header, sizeof(header))) {
        return 0;
    }
    if (memcmp(header, "RSDT", 4) != 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN,
                            mcfg ? "RSDT signature does not match\n" : "Rsdp signature doesnt match.\n");
        return 0;
    }
    const u32 length = _OxaReadMemoryAddress32(header + OXA_ACPI_LENGTH_OFFSET);
    if (length < OXA_ACPI_HEADER_SIZE || length > OXA_RSDT_MAX_LENGTH) {
        return 0;
    }
    const u32 entries = (length - OXA_ACPI_HEADER_SIZE) / 4;
    if (mcfg) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "max entries in hex %x\n", entries);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "max entries 0x%x\n", entries);
    }
    u8* table = _OxaCopyPhysicalArea(rsdt, length);
    if (table == nullptr) {
        return 0;
    }
    u64 found = 0;
    for (u32 i = 0; i < entries && found == 0; i++) {
        const u32 entry = _OxaReadMemoryAddress32(table + OXA_ACPI_HEADER_SIZE + 4 * i);
        if (mcfg) {
            OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "The physical address of Entry no. %d is 0x%08x\n",
                                static_cast<int>(i), entry);
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "The physical address of Entry no. %d is %08x\n",
                                static_cast<int>(i), entry);
        }
        char signature[4];
        if (!_OxaCopyPhysical(entry, signature, sizeof(signature)) || signature[0] == 0) {
            continue;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Some signature found\n");
        if (memcmp(signature, wanted, sizeof(signature)) == 0) {
            found = entry;
        } else {
            OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN,
                                mcfg ? "ASF signature does not match\n" : "ASF signature doesnt match.\n");
        }
    }
    _OxaFreeMemory(table, __FILE__, __LINE__);
    return found;
}

u32 _OxaGetAcpiMcfgBaseAddress(u64 start) {
    const u64 mcfg = _OxaFindAcpiTable(start, "MCFG", true);
    u8 table[OXA_MCFG_READ_SIZE];
    if (mcfg == 0 || !_OxaCopyPhysical(mcfg, table, sizeof(table))) {
        return 0;
    }
    // Only the low half of the 64-bit base is used: the window lies below 4 GiB.
    return _OxaReadMemoryAddress32(table + OXA_MCFG_BASE_OFFSET);
}

u64 _OxaGetAcpiAsfBaseAddress(u32* length, u64 start) {
    const u64 asf = _OxaFindAcpiTable(start, "ASF!", false);
    if (asf != 0 && length != nullptr) {
        u32 tableLength = 0;
        if (_OxaCopyPhysical(asf + OXA_ACPI_LENGTH_OFFSET, &tableLength, sizeof(tableLength))) {
            *length = tableLength;
        }
    }
    return asf;
}

OXA_STATUS OxaTestBiosPciE(void) {
    if (_OxaFindRsdPtrStructureTable(OXA_BIOS_AREA_START) == 0) {
        return OXA_STATUS_RSDP_NOT_FOUND();
    }
    if (_OxaGetAcpiMcfgBaseAddress(OXA_BIOS_AREA_START) == 0) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Mcfg table not found\n");
        return OXA_STATUS_ACPI_NOT_FOUND();
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaTestBiosAcpi(void) {
    const u64 rsdp = _OxaFindRsdPtrStructureTable(OXA_BIOS_AREA_START);
    if (rsdp == 0) {
        return OXA_STATUS_RSDP_NOT_FOUND();
    }
    if (_OxaGetAcpiAsfBaseAddress(nullptr, rsdp) == 0) {
        return OXA_STATUS_ACPI_NOT_FOUND();
    }
    return OXA_SUCCESS;
}

// ---- SMBIOS ----

u64 _OxaFindSmbiosStructureTable(void) {
    u8* area = _OxaCopyPhysicalArea(OXA_BIOS_AREA_START, OXA_BIOS_AREA_SIZE);
    if (area == nullptr) {
        return 0;
    }
    u64 found = 0;
    // The whole entry point must lie in the area.
    for (u32 offset = 0; offset + OXA_SMBIOS_ENTRY_POINT_SIZE <= OXA_BIOS_AREA_SIZE; offset += 16) {
        if (memcmp(area + offset, "_SM_", 4) == 0) {
            found = OXA_BIOS_AREA_START + offset;
            break;
        }
    }
    _OxaFreeMemory(area, __FILE__, __LINE__);
    return found;
}

OXA_STATUS OxaGetSmbiosTables(void* entry, void* table, u32* size) {
    const u64 address = _OxaFindSmbiosStructureTable();
    if (address == 0) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (entry == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    u8 entryPoint[OXA_SMBIOS_ENTRY_POINT_SIZE];
    const OXA_STATUS mapped = _OxaMapAndCopy(address, entryPoint, sizeof(entryPoint));
    if (mapped != OXA_SUCCESS) {
        return mapped;
    }
    memcpy(entry, entryPoint, sizeof(entryPoint));
    if (table == nullptr && size == nullptr) {
        return OXA_SUCCESS;
    }
    const u32 length = _OxaGetU16(entryPoint + OXA_SMBIOS_LENGTH_OFFSET);
    const u32 tableAddress = _OxaReadMemoryAddress32(entryPoint + OXA_SMBIOS_ADDRESS_OFFSET);
    if (table == nullptr) {
        *size = length;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (size == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    if (*size < length) {
        *size = length;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    if (length > 0) {
        const OXA_STATUS status = _OxaMapAndCopy(tableAddress, table, length);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    *size = length;
    return OXA_SUCCESS;
}

// ---- PCI interrupt routing table ----

static u32 _OxaIrqTableSizeAt(const u8* area, u32 offset) {
    return _OxaGetU16(area + offset + OXA_PIR_SIZE_OFFSET);
}

const u8* _OxaFindIrqRoutingTable(const u8* area) {
    if (area == nullptr) {
        return nullptr;
    }
    for (u32 offset = 0; offset + OXA_PIR_HEADER_SIZE <= OXA_BIOS_AREA_SIZE; offset += 16) {
        if (memcmp(area + offset, "$PIR", 4) != 0) {
            continue;
        }
        const u32 size = _OxaIrqTableSizeAt(area, offset);
        // A valid table is more than its header, a whole number of 16-byte
        // slot entries, and (here) inside the area it was found in.
        if (size > OXA_PIR_HEADER_SIZE && size % 16 == 0 && offset + size <= OXA_BIOS_AREA_SIZE) {
            return area + offset;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "IRQ table size of %d bytes not valid.\n", static_cast<int>(size));
    }
    return nullptr;
}

OXA_STATUS OxaGetPciIrqRoutingTable(void* buffer, u32* size) {
    u8* header = static_cast<u8*>(_OxaAllocateMemory(OXA_PIR_HEADER_SIZE, __FILE__, __LINE__));
    if (header == nullptr) {
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    // The area is copied out once and searched in process memory.
    u8* area = static_cast<u8*>(_OxaAllocateMemory(OXA_BIOS_AREA_SIZE, __FILE__, __LINE__));
    if (area == nullptr) {
        _OxaFreeMemory(header, __FILE__, __LINE__);
        return OXA_STATUS_RESOURCE_ALLOCATION();
    }
    OXA_STATUS status = _OxaMapAndCopy(OXA_BIOS_AREA_START, area, OXA_BIOS_AREA_SIZE);
    if (status == OXA_SUCCESS) {
        const u8* found = _OxaFindIrqRoutingTable(area);
        if (found == nullptr) {
            status = OXA_STATUS_NOT_IMPLEMENTED();
        } else {
            memcpy(header, found, OXA_PIR_HEADER_SIZE);
            const u32 tableSize = _OxaIrqTableSizeAt(header, 0);
            if (size == nullptr) {
                status = OXA_INVALID_PARAMETER;
            } else if (*size < tableSize) {
                *size = tableSize;
                status = OXA_STATUS_NOT_ENOUGH_SPACE();
            } else {
                *size = tableSize;
                if (buffer != nullptr) {
                    memcpy(buffer, found, tableSize);
                } else {
                    status = OXA_INVALID_PARAMETER;
                }
            }
        }
    }
    _OxaFreeMemory(area, __FILE__, __LINE__);
    _OxaFreeMemory(header, __FILE__, __LINE__);
    return status;
}

// ---- iSCSI Boot Firmware Table ----

u64 _OxaScanMemoryForIscsiTable(u64 start, u32 size) {
    if (size <= OXA_IBFT_TABLE_SIZE) {
        return 0;
    }
    u8* chunk = _OxaCopyPhysicalArea(start, size);
    if (chunk == nullptr) {
        return 0;
    }
    u64 found = 0;
    for (u32 offset = 0; offset < size - OXA_IBFT_TABLE_SIZE; offset += 16) {
        if (memcmp(chunk + offset, "iBFT", 4) != 0) {
            continue;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION,
                            "Found a match for the table's signature. Checking for KAVEX OEM ID\n");
        const u8* table = chunk + offset;  // the 48 header bytes lie inside the chunk
        if (memcmp(table + OXA_IBFT_OEM_ID_OFFSET, OXA_IBFT_OEM_PREFIX, 5) == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OEM ID Matched. Returning address of the table.\n");
            found = start + offset;
            break;
        }
        char oemId[OXA_IBFT_OEM_ID_SIZE + 1] = {};
        memcpy(oemId, table + OXA_IBFT_OEM_ID_OFFSET, OXA_IBFT_OEM_ID_SIZE);
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OEM ID did not match (%s)\n", oemId);
    }
    _OxaFreeMemory(chunk, __FILE__, __LINE__);
    return found;
}

u64 _OxaFindIscsiIbftTable(void) {
    // Some systems refuse to map the whole low area at once: halve the
    // chunk until a mapping works.
    u32 chunkSize = OXA_IBFT_FIRST_CHUNK;
    bool mappable = false;
    for (u32 attempt = 0; attempt < OXA_IBFT_MAP_TRIES; attempt++) {
        OXA_UPTR mapped = 0;
        OXA_UPTR length = chunkSize;
        if (OxaMmapAddress(&mapped, OXA_LOW_MEMORY_START, 0, &length) == OXA_SUCCESS) {
            OxaUnmapAddress(mapped, OXA_LOW_MEMORY_START, 0, chunkSize);
            mappable = true;
            break;
        }
        if (attempt + 1 < OXA_IBFT_MAP_TRIES) {
            chunkSize /= 2;
        }
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Scanning low mem for iBFT table in %d byte chunks\n",
                        static_cast<int>(chunkSize));
    if (!mappable) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "OxaMmapFailed, cannot look for iSCSI table\n");
        return 0;
    }
    // Chunks end at 1 MB and overlap by the bytes that a table starting
    // near a chunk's end would need, so that no 16-byte position whose
    // table ends below 1 MB falls between two chunks.
    const u32 overlap = (OXA_IBFT_TABLE_SIZE + 15) / 16 * 16 - 16;
    for (u32 start = OXA_LOW_MEMORY_START; start <= OXA_LOW_MEMORY_END - OXA_IBFT_TABLE_SIZE - 1;) {
        const u32 size = chunkSize < OXA_LOW_MEMORY_END - start ? chunkSize : OXA_LOW_MEMORY_END - start;
        const u64 found = _OxaScanMemoryForIscsiTable(start, size);
        if (found != 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Found iSCSI table at address 0x%08x\n",
                                static_cast<u32>(found));
            return found;
        }
        if (start + size >= OXA_LOW_MEMORY_END) {
            break;
        }
        start += size - overlap;
    }
    return 0;
}

// Does the bus << 8 | device << 3 | function word name the location?
static bool _OxaIbftNicMatches(u16 nic, int number, const OXA_DEVICE_LOCATION* location) {
    const u32 bus = nic >> 8;
    const u32 device = (nic >> 3) & 0x1F;
    const u32 function = nic & 0x7;
    if (number == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Testing against nic 1 @ b/d/f = %d/%d/%d\n",
                            static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function));
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Testing against nic 2 @ b/d/f = %d/%d/%d\n",
                            static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function));
    }
    return bus == location->Bus && device == OXA_LOCATION_DEVICE(*location) &&
           function == OXA_LOCATION_FUNCTION(*location);
}

BOOLEAN OxaIsAdapterIscsiBoot(const OXA_DEVICE_LOCATION* location) {
    if (location == nullptr) {
        return FALSE;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Testing adapter for iSCSI boot\n");
    const u64 address = _OxaFindIscsiIbftTable();
    if (address == 0) {
        return FALSE;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Table was found. Comparing bus/dev/funcs.\n");
    u8 table[OXA_IBFT_TABLE_SIZE];
    if (!_OxaCopyPhysical(address, table, sizeof(table))) {
        return FALSE;
    }
    if (_OxaIbftNicMatches(_OxaGetU16(table + OXA_IBFT_NIC1_OFFSET), 1, location)) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "iSCSI table was %s\n", "Found");
        return TRUE;
    }
    const bool found = _OxaIbftNicMatches(_OxaGetU16(table + OXA_IBFT_NIC2_OFFSET), 2, location);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "iSCSI table was %s\n", found ? "Found" : "Not Found");
    return found ? TRUE : FALSE;
}
