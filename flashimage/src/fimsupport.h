// Definitions the flash image library shares with the boot configuration
// front end: the status codes both report, the image types and the version
// words of boot firmware, and the EEPROM words that describe it.
#pragma once

#include "access/src/oxacodes.h"
#include "access/src/oxatypes.h"

#include <initializer_list>

// Whether value is one of list (device and subsystem identifier lists).
inline BOOLEAN FimIsOneOf(u16 value, std::initializer_list<u16> list) {
    for (u16 item : list) {
        if (item == value) {
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Status codes ----
//
// The front end and the library report the same statuses; the front end
// turns the last one into the process exit code.

#define FIM_ERROR(code, text) OxaMakeCode(OXA_SEVERITY_ERROR, OXA_FACILITY_FRONTEND, (code), (text))
// The value of a status, for comparisons.
#define FIM_ERROR_VALUE(code) ((OXA_SEVERITY_ERROR << 30) | 0x08600000u | (OXA_FACILITY_FRONTEND << 16) | (code))

#define FIM_CODE_INVALID_ADAPTER 0x0001u
#define FIM_CODE_UNSUPPORTED_FEATURE 0x0003u
#define FIM_CODE_RESOURCE_ALLOCATION 0x0004u
#define FIM_CODE_BAD_PARAMETER 0x0005u
#define FIM_CODE_EEPROM_READ 0x2000u
#define FIM_CODE_EEPROM_WRITE 0x2001u
#define FIM_CODE_BAD_EEPROM_IMAGE 0x2002u
#define FIM_CODE_EEPROM_WORD_BOUNDS 0x2003u
#define FIM_CODE_FLASH_UNSUPPORTED 0x3000u
#define FIM_CODE_FLASH_OPERATION 0x3001u
#define FIM_CODE_FLASH_ON_LOM 0x3002u
#define FIM_CODE_NOT_BOOTABLE 0x3003u
#define FIM_CODE_INVALID_IMAGE 0x5000u
#define FIM_CODE_IMAGE_TOO_BIG 0x5001u
#define FIM_CODE_FLASH_DISABLED 0x5002u
#define FIM_CODE_ADAPTER_NOT_SUPPORTED 0x5003u
#define FIM_CODE_INVALID_ISCSI 0x5004u
#define FIM_CODE_INVALID_FLB_PLUS 0x5006u

#define FIM_STATUS_INVALID_ADAPTER() FIM_ERROR(FIM_CODE_INVALID_ADAPTER, "Invalid adapter selected")
#define FIM_STATUS_UNSUPPORTED_FEATURE() FIM_ERROR(FIM_CODE_UNSUPPORTED_FEATURE, "Unsupported feature")
#define FIM_STATUS_RESOURCE_ALLOCATION() FIM_ERROR(FIM_CODE_RESOURCE_ALLOCATION, "Resource allocation failure")
#define FIM_STATUS_BAD_PARAMETER() FIM_ERROR(FIM_CODE_BAD_PARAMETER, "Bad parameter")
#define FIM_STATUS_EEPROM_READ() FIM_ERROR(FIM_CODE_EEPROM_READ, "EEPROM read failed")
#define FIM_STATUS_EEPROM_WRITE() FIM_ERROR(FIM_CODE_EEPROM_WRITE, "EEPROM write failed")
#define FIM_STATUS_BAD_EEPROM_IMAGE() FIM_ERROR(FIM_CODE_BAD_EEPROM_IMAGE, "Bad EEPROM Image")
#define FIM_STATUS_EEPROM_WORD_BOUNDS() FIM_ERROR(FIM_CODE_EEPROM_WORD_BOUNDS, "EEPROM word out of bounds")
#define FIM_STATUS_FLASH_UNSUPPORTED() FIM_ERROR(FIM_CODE_FLASH_UNSUPPORTED, "Flash is unsupported")
#define FIM_STATUS_FLASH_OPERATION() FIM_ERROR(FIM_CODE_FLASH_OPERATION, "Flash operation failed")
#define FIM_STATUS_FLASH_ON_LOM() FIM_ERROR(FIM_CODE_FLASH_ON_LOM, "Flash on LOM device not supported")
#define FIM_STATUS_NOT_BOOTABLE() FIM_ERROR(FIM_CODE_NOT_BOOTABLE, "Adapter port is not bootable")
#define FIM_STATUS_INVALID_IMAGE() FIM_ERROR(FIM_CODE_INVALID_IMAGE, "Invalid flash firmware image")
#define FIM_STATUS_IMAGE_TOO_BIG() FIM_ERROR(FIM_CODE_IMAGE_TOO_BIG, "Flash firmware image too big")
#define FIM_STATUS_FLASH_DISABLED() FIM_ERROR(FIM_CODE_FLASH_DISABLED, "Flash firmware access disabled")
#define FIM_STATUS_ADAPTER_NOT_SUPPORTED() \
    FIM_ERROR(FIM_CODE_ADAPTER_NOT_SUPPORTED, "Adapter not supported by flash firmware")
#define FIM_STATUS_INVALID_ISCSI() FIM_ERROR(FIM_CODE_INVALID_ISCSI, "Invalid iSCSI boot configuration")
#define FIM_STATUS_INVALID_FLB_PLUS() FIM_ERROR(FIM_CODE_INVALID_FLB_PLUS, "Invalid FLB+ File Format")

// ---- Image types (FIM_IMAGE_TYPE bits) ----

typedef u16 FIM_IMAGE_TYPE;
#define FIM_IMAGE_PXE 0x0003u      // two bits, either set in the preboot capability
#define FIM_IMAGE_EFI_X64 0x0008u  // EFI driver for machine 0x8664
#define FIM_IMAGE_ISCSI 0x0010u
#define FIM_IMAGE_FCOE 0x0020u
#define FIM_IMAGE_COMBO 0x0040u  // combo head ("Setup")
#define FIM_IMAGE_UNKNOWN 0x0080u
#define FIM_IMAGE_COMBO_RULES 0x0100u
#define FIM_IMAGE_EFI_OTHER 0x0200u  // "UEFI32"
#define FIM_IMAGE_EFI_64 0x0400u     // EFI driver for machine 0x200, "UEFI64"
// The types the preboot capability word records.
#define FIM_PREBOOT_IMAGE_MASK 0x003Bu

// ---- Firmware versions ----
//
// A version word holds major in bits 15:12, minor in 11:8, build in 7:0;
// 0 means absent. The versions of an adapter's images are kept by image
// kind; callers clear all ten words before a reading.
#define FIM_FIRMWARE_VERSION_COUNT 10
typedef u16 _FIM_FLASH_FIRMWARE_VERSIONS[FIM_FIRMWARE_VERSION_COUNT];
#define FIM_VERSION_COMBO 0
#define FIM_VERSION_ISCSI 1
#define FIM_VERSION_PXE 2
#define FIM_VERSION_EFI_X64 3
#define FIM_VERSION_FCOE 4
#define FIM_VERSION_EFI_OTHER 7
#define FIM_VERSION_EFI_64 8

#define FIM_VERSION_MAJOR(word) (((word) >> 12) & 0xFu)
#define FIM_VERSION_MINOR(word) (((word) >> 8) & 0xFu)
#define FIM_VERSION_BUILD(word) ((word)&0xFFu)

// ---- EEPROM words ----

// Preboot capability: bits 15:14 = 01 mark the word valid, bits 5:0 the
// image types flashed.
#define FIM_EEPROM_PREBOOT_CAPABILITY 0x33u
#define FIM_PREBOOT_VALID_MASK 0xC000u
#define FIM_PREBOOT_VALID 0x4000u
// The combo (setup) version the firmware last saw.
#define FIM_EEPROM_COMBO_VERSION 0x36u

// The port setup word of each of the first four PCI functions. Bits 2:0
// with bit 5 select the legacy boot protocol: bit 5 set a non-iSCSI one
// (000 PXE, 001 disabled, 100 FCoE), bit 5 clear iSCSI (001 enabled without
// priority, 010 primary, 011 secondary).
#define FIM_EEPROM_PORT_SETUP_FUNCTION0 0x30u
#define FIM_EEPROM_PORT_SETUP_FUNCTION1 0x34u
#define FIM_EEPROM_PORT_SETUP_FUNCTION2 0x38u
#define FIM_EEPROM_PORT_SETUP_FUNCTION3 0x3Au
#define FIM_SETUP_PROTOCOL_MASK 0x0007u
#define FIM_SETUP_NON_ISCSI 0x0020u
#define FIM_SETUP_PXE 0u
#define FIM_SETUP_ISCSI_ENABLED 1u
#define FIM_SETUP_ISCSI_PRIMARY 2u
#define FIM_SETUP_ISCSI_SECONDARY 3u
#define FIM_SETUP_FCOE 4u
