// Firmware tables in physical memory: the ACPI root pointer and root table
// with its "MCFG" and "ASF!" tables, the SMBIOS entry point and structure
// table, the PCI interrupt routing table and the iSCSI Boot Firmware Table.
// Each access maps a physical range, copies out of it and unmaps it again.
#pragma once

#include "oxatypes.h"

// The legacy firmware areas that are searched.
#define OXA_BIOS_AREA_START 0xF0000u  // root pointer, SMBIOS, "$PIR": 0xF0000-0xFFFFF
#define OXA_BIOS_AREA_SIZE 0x10000u
#define OXA_LOW_MEMORY_START 0xA0000u  // "iBFT": 0xA0000 up to 1 MB
#define OXA_LOW_MEMORY_END 0x100000u

#define OXA_SMBIOS_ENTRY_POINT_SIZE 31
#define OXA_PIR_HEADER_SIZE 32
#define OXA_IBFT_TABLE_SIZE 470

// The u32 at a process address of mapped memory, 0 for NULL.
u32 _OxaReadMemoryAddress32(const void* address);

// The physical address of the "RSD PTR " root pointer, searched in 16-byte
// steps over the 64 KB from start; 0 when absent.
u64 _OxaFindRsdPtrStructureTable(u64 start);
// The memory-mapped configuration base of the first "MCFG" allocation
// entry (its low 32 bits), or 0.
u32 _OxaGetAcpiMcfgBaseAddress(u64 start);
// The physical address of the "ASF!" table, or 0; its length goes to
// *length when given.
u64 _OxaGetAcpiAsfBaseAddress(u32* length, u64 start);

// 0 when the firmware describes the memory-mapped configuration area;
// "RSDP BIOS Table was not found" or "ACPI BIOS Table was not found".
OXA_STATUS OxaTestBiosPciE(void);
// The same for the "ASF!" table.
OXA_STATUS OxaTestBiosAcpi(void);

// The physical address of the "_SM_" entry point, or 0.
u64 _OxaFindSmbiosStructureTable(void);
// The 31-byte entry point into entry and, when a table buffer is given,
// the structure table into it (size in: room; out: the table's length).
OXA_STATUS OxaGetSmbiosTables(void* entry, void* table, u32* size);

// A valid "$PIR" table inside a 64 KB copy of the area 0xF0000-0xFFFFF, or NULL.
const u8* _OxaFindIrqRoutingTable(const u8* area);
// The PCI interrupt routing table into buffer (size in: room; out: the
// table's size).
OXA_STATUS OxaGetPciIrqRoutingTable(void* buffer, u32* size);

// The physical address of an "iBFT" with the maker's OEM identifier in the
// chunk of low memory, or 0.
u64 _OxaScanMemoryForIscsiTable(u64 start, u32 size);
u64 _OxaFindIscsiIbftTable(void);
// TRUE when the iSCSI Boot Firmware Table names the location's bus,
// device and function as one of its two network interfaces.
BOOLEAN OxaIsAdapterIscsiBoot(const OXA_DEVICE_LOCATION* location);
