// Status codes: severity << 30 | 0x08600000 | facility << 16 | code, with the
// message text registered the first time a status is made.
#pragma once

#include "oxatypes.h"

#define OXA_SEVERITY_ERROR 3u

#define OXA_FACILITY_ACCESS 10u       // adapter access library
#define OXA_FACILITY_DIAGNOSTICS 11u  // diagnostics library
#define OXA_FACILITY_TEXTUI 12u       // text UI and command-line library
#define OXA_FACILITY_FRONTEND 14u     // boot configuration front end and image library

#define OXA_CODE_TABLE_SIZE 1000

struct _OXA_CODE_STRUCT {
    u8 InUse;
    u32 Code;
    const char* Text;  // not copied: callers pass texts that live for the process
};
extern _OXA_CODE_STRUCT Global_CodeStruct[OXA_CODE_TABLE_SIZE];

OXA_STATUS OxaMakeCode(u32 severity, u32 facility, u32 code, const char* text);
const char* OxaGetStatusCodeDescription(OXA_STATUS status);

// An error status of the adapter access library.
#define OXA_ERROR(code, text) OxaMakeCode(OXA_SEVERITY_ERROR, OXA_FACILITY_ACCESS, (code), (text))

// The value of an adapter-access error status, for comparisons.
#define OXA_ERROR_VALUE(code) ((OXA_SEVERITY_ERROR << 30) | 0x08600000u | (OXA_FACILITY_ACCESS << 16) | (code))

// The statuses of the adapter access library, each with its text.
#define OXA_STATUS_NOT_ENOUGH_SPACE() OXA_ERROR(0x0002, "Not enough space")
#define OXA_STATUS_NOT_IMPLEMENTED() OXA_ERROR(0x0003, "Not Implemented")
#define OXA_STATUS_TIMEOUT() OXA_ERROR(0x0004, "Timeout Error")
#define OXA_STATUS_FEATURE_NOT_ENABLED() OXA_ERROR(0x0005, "Feature not enabled in HW")
#define OXA_STATUS_RSDP_NOT_FOUND() OXA_ERROR(0x1001, "RSDP BIOS Table was not found")
#define OXA_STATUS_ACPI_NOT_FOUND() OXA_ERROR(0x1002, "ACPI BIOS Table was not found")
#define OXA_STATUS_INVALID_HANDLE() OXA_ERROR(0x2001, "Adapter handle is invalid")
#define OXA_STATUS_INIT_FAILED() OXA_ERROR(0x2002, "Adapter initialization failed")
#define OXA_STATUS_START_REQUIRED() OXA_ERROR(0x2003, "Adapter start required for this operation")
#define OXA_STATUS_RESET_FAILED() OXA_ERROR(0x2005, "Adapter reset failed")
#define OXA_STATUS_INVALID_MAC_REGISTER() OXA_ERROR(0x2006, "Invalid MAC register")
#define OXA_STATUS_NO_LINK() OXA_ERROR(0x2008, "Adapter has no link")
#define OXA_STATUS_EEPROM_INDEX() OXA_ERROR(0x200A, "EEPROM index is bad or out of range")
#define OXA_STATUS_EEPROM_IMAGE_BAD() OXA_ERROR(0x200B, "EEPROM image is bad")
#define OXA_STATUS_EEPROM_WRITE_FAILURE() OXA_ERROR(0x200C, "EEPROM write failure")
#define OXA_STATUS_FLASH_NOT_EXIST() OXA_ERROR(0x200D, "Flash does not exist")
#define OXA_STATUS_FLASH_ID_UNKNOWN() OxaMakeCode(0, OXA_FACILITY_ACCESS, 0x200E, "Flash ID is unknown")
#define OXA_STATUS_FLASH_INDEX() OXA_ERROR(0x200F, "Flash index is bad or our of range")
#define OXA_STATUS_FLASH_IMAGE_BAD() OXA_ERROR(0x2010, "Flash image is bad")
#define OXA_STATUS_FLASH_WRITE_FAILED() OXA_ERROR(0x2011, "Flash write failed")
#define OXA_STATUS_RESOURCE_ALLOCATION() OXA_ERROR(0x2013, "Resource allocation failed")
#define OXA_STATUS_RESOURCE_UNAVAILABLE() OXA_ERROR(0x2014, "Resource is unavailable")
#define OXA_STATUS_IOCTL_FAILED() OXA_ERROR(0x2017, "IOCTL to driver failed")
#define OXA_STATUS_HARDWARE_FAILURE() OXA_ERROR(0x2019, "Hardware Failure")
#define OXA_STATUS_ADAPTER_IN_USE() OXA_ERROR(0x201A, "Adapter is already in use")
#define OXA_STATUS_EEPROM_SIZE() OXA_ERROR(0x201B, "EEPROM size is incorrect")
#define OXA_STATUS_HOST_INTERFACE() OXA_ERROR(0x201C, "Host interface command failure")
#define OXA_STATUS_EEPROM_SIZE_WRITE() OXA_ERROR(0x201D, "Writing of EEPROM size failed")
#define OXA_STATUS_NO_VALIDITY_SIGNATURE() OXA_ERROR(0x201E, "Module does not contain validity signature")
#define OXA_STATUS_MODULE_UNSUPPORTED() OXA_ERROR(0x201F, "This module does not support this device")
#define OXA_STATUS_PACKET_TOO_LARGE() OXA_ERROR(0x2022, "The packet size is too large for this adapter")
#define OXA_STATUS_NO_RECEIVE_PENDING() OXA_ERROR(0x2023, "No receive is pending")
#define OXA_STATUS_TRANSMIT_TIMEOUT() OXA_ERROR(0x2024, "Transmit packet timed out")
#define OXA_STATUS_FLASH_ERASE() OXA_ERROR(0x2025, "Flash could not be erased")
#define OXA_STATUS_FEATURE_UNSUPPORTED() OXA_ERROR(0x2026, "The adapter does not support this feature")
#define OXA_STATUS_HEAD_WRITEBACK() OXA_ERROR(0x2027, "Head Writeback failed")
#define OXA_STATUS_EEPROM_READ() OXA_ERROR(0x2029, "Failed to read EEPROM or EEPROM image.")
#define OXA_STATUS_MANAGEABILITY_CRC() OXA_ERROR(0x202A, "Failed to calculate Manageability CRC/Checksum.")
#define OXA_STATUS_ASF2_CHECKSUM() OXA_ERROR(0x202B, "ASF2 Checksum validation failed.")
#define OXA_STATUS_ASF2_CRC() OXA_ERROR(0x202C, "ASF2 CRC validation failed.")
#define OXA_STATUS_MANAGEABILITY_CRC2() OXA_ERROR(0x202D, "Failed to calculate Manageability CRC/Checksum.")
#define OXA_STATUS_PARTIAL_ALLOCATION() \
    OXA_ERROR(0x202E, "Resource allocation succeeded but allocated less than requested.")
#define OXA_STATUS_REGISTER_TEST() OXA_ERROR(0x202F, "The register test for some value failed.")
#define OXA_STATUS_NO_TIMESTAMP() OXA_ERROR(0x2030, "No timestamp found")
#define OXA_STATUS_INVALID_PCI_SLOT() OXA_ERROR(0x4002, "Invalid PCI Slot")
#define OXA_STATUS_NOT_VALID_PCI_SLOT() OXA_ERROR(0x4006, "Not a valid PCI slot")
#define OXA_STATUS_CAPABILITY_NOT_FOUND() OXA_ERROR(0x4008, "PCI Capability not found")
#define OXA_STATUS_OS_INIT_FAILED() OXA_ERROR(0x8001, "Initialization Failed")
#define OXA_STATUS_IO_FAILURE() OXA_ERROR(0x8002, "IO Failure")
#define OXA_STATUS_MAPPING_FAILED() OXA_ERROR(0x8004, "Memory Mapping Failed")
#define OXA_STATUS_NOT_MAPPED() OXA_ERROR(0x8005, "Memory Map Address Not Mapped")
#define OXA_STATUS_ACCESS_DENIED() OXA_ERROR(0x8009, "Access Denied")
#define OXA_STATUS_DEBUG_PRINT_FAILED() OXA_ERROR(0x800B, "Debug Print Failed")
#define OXA_STATUS_TIMER_CALLBACK() OXA_ERROR(0x800C, "Timer Callback Failed")
#define OXA_STATUS_INCORRECT_OS() OXA_ERROR(0x800F, "Incorrect OS")
#define OXA_STATUS_DEBUG_STACK_FULL() OXA_ERROR(0x8010, "Debug Stack Space Is Full")
