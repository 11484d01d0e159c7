// Names users see: an adapter's marketing name (its branding string), looked
// up from its PCI identity in the name table of the module that serves it,
// and the name of its flash part from the chip identifier.
#pragma once

#include "oxaadapter.h"
#include "oxadevice.h"
#include "oxatypes.h"
#include "pci_i.h"

// The maker's PCI vendor identifier is OXA_KAVEX_VENDOR_ID (oxatypes.h).
// The OEM whose dual-port adapter gets a name of its own.
#define OXA_HARBO_VENDOR_ID 0x1028

// Wildcards of a name-table row.
#define OXA_BRANDING_ANY_SUBSYSTEM 0xFFFF
#define OXA_BRANDING_ANY_REVISION 0xFF

// A row of a name table. Rows are searched in order, so specific rows stand
// before wildcard rows; the last row is the table's default, whose name
// serves every device no earlier row names.
struct _OXA_BRANDING_ENTRY {
    u16 VendorId;
    u16 DeviceId;
    u16 SubsystemVendorId;  // 0xFFFF matches any
    u16 SubsystemId;        // 0xFFFF matches any
    u8 RevisionId;          // 0xFF matches any
    const char* Name;
};
typedef _OXA_BRANDING_ENTRY OXA_BRANDING_ENTRY;

// The names of devices that no module serves.
#define OXA_GENERIC_ADAPTER_LOOKUP_ROWS 6
extern const OXA_BRANDING_ENTRY Global_GenericAdapterLookupTable[OXA_GENERIC_ADAPTER_LOOKUP_ROWS];

// Names of parallel and older serial flash parts; serial parts are first
// looked up in the flash-chip table (oxaflash.h).
struct _OXA_FLASH_LOOKUP_ENTRY {
    u16 ChipId;
    const char* Name;
};
typedef _OXA_FLASH_LOOKUP_ENTRY OXA_FLASH_LOOKUP_ENTRY;

#define OXA_FLASH_LOOKUP_ROWS 71
extern const OXA_FLASH_LOOKUP_ENTRY Global_FlashLookupTable[OXA_FLASH_LOOKUP_ROWS];

// TRUE for the identifiers by which a controller says it has no flash.
BOOLEAN _OxaIsNoFlashId(u16 chipId);

// The name of the first row matching key (the table's default name when
// none does); its length, without the NUL, goes to *length. NULL (length
// untouched) for an empty table or one without a default name.
const char* _OxaLookupBrandingString(const OXA_ADAPTER_VENDOR_INFO* key, u32* length, const OXA_BRANDING_ENTRY* table,
                                     u32 rows);
// The name of the device at location from table into buffer (always
// NUL-terminated within *size bytes); *size becomes the name's length.
// "Not enough space" when the buffer cannot hold the name and its NUL.
OXA_STATUS _OxaGetDeviceBrandingStringFromModuleTable(const OXA_DEVICE_LOCATION* location, char* buffer, u32* size,
                                                      const OXA_BRANDING_ENTRY* table, u32 rows);
// By the table of the module that claims the device, else the generic table.
OXA_STATUS OxaGetDeviceBrandingString(const OXA_DEVICE_LOCATION* location, char* buffer, u32* size);
OXA_STATUS OxaGetPciDeviceBrandingString(const PCI_DEVICE* device, char* buffer, u32* size);
OXA_STATUS OxaGetAdapterBrandingString(OXA_ADAPTER_HANDLE adapter, char* buffer, u32* size);

// 0 and the chip's name for a known identifier; "Flash does not exist" for
// the no-flash identifiers; the informational "Flash ID is unknown" else.
OXA_STATUS _OxaLookupFlashChipIdAndStatus(u16 chipId, const char** name);
