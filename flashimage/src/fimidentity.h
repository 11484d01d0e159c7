// The family type of an adapter, EEPROM word access of the flash image
// library, the PCI function and LAN port of an adapter, and the identity
// words every controller family keeps at places of its own.
//
// Readers and writers come in pairs: the plain name works on the adapter,
// the name ending in Buffer on an EEPROM image that the caller holds (an
// array of u16 words and its size in words; writers take a reference to the
// array pointer). Nothing is recomputed for an image. The LAN port is always
// the adapter's.
//
// Every function returns OXA_STATUS (0 success) unless it says otherwise; a
// NULL adapter or output gives "Bad parameter" unless it says otherwise.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// ---- Family type ----
//
// The library's classification of an adapter; it selects the EEPROM words
// and bits of every family-specific setting.
//   -1 no location, module or vendor information, or a gigabit MAC type
//      not listed; 0 no adapter, or MAC types 53 and 54 outside type 13;
//    1 the 10/100 module; 2 MAC type 3; 3 MAC type 1; 4 devices 0x1003 and
//      0x1005; 5 MAC type 6; 6 MAC types 7, 8; 7 MAC types 11-13; 8 MAC type
//      20; 9 MAC types 30, 31; 10 MAC type 40; 11 the first 10-gigabit
//      module; 12 and 13 the integrated MAC types 50-54; 14 MAC types 60,
//      62; 15 the 10-gigabit Mika module; 16 MAC type 64.
typedef i32 FIM_FAMILY_TYPE;
#define FIM_FAMILY_UNKNOWN (-1)
#define FIM_FAMILY_NONE 0
#define FIM_FAMILY_10_100 1
#define FIM_FAMILY_MIKA 15
#define FIM_FAMILY_FOUR_PORT 16

FIM_FAMILY_TYPE FimGetFamilyType(OXA_ADAPTER_HANDLE adapter);

// ---- EEPROM words and the checksum switch ----

// When 1 (the start value), the id, power-management and boot-setting
// writers update the EEPROM checksum after writing to the adapter. The MAC
// address writers always update it.
extern u8 Global_CalculateChecksum;
OXA_STATUS FimEnableChecksumCalculation(u8 enable);

// Words at or beyond the image's size (or the adapter's EEPROM size) give
// "EEPROM word out of bounds" before any access.
OXA_STATUS FimReadEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16* value, const u16* image, u32 imageWords);
OXA_STATUS FimWriteEeprom16(OXA_ADAPTER_HANDLE adapter, u32 word, u16 value, u16** imageRef, u32 imageWords);

// ---- Function and LAN port ----

OXA_STATUS FimGetFunctionNumber(OXA_ADAPTER_HANDLE adapter, u8* function);
// The port of the controller that the PCI function serves; families with a
// swap bit serve function 0 from another port.
OXA_STATUS FimGetLanPort(OXA_ADAPTER_HANDLE adapter, u8* port);

// ---- Identity words ----

OXA_STATUS FimReadDeviceId(OXA_ADAPTER_HANDLE adapter, u16* id);
OXA_STATUS FimReadDeviceIdBuffer(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords);
OXA_STATUS FimWriteDeviceId(OXA_ADAPTER_HANDLE adapter, u16 id);
OXA_STATUS FimReadVendorId(OXA_ADAPTER_HANDLE adapter, u16* id);
OXA_STATUS FimReadVendorIdBuffer(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords);
OXA_STATUS FimWriteVendorId(OXA_ADAPTER_HANDLE adapter, u16 id);
OXA_STATUS FimReadSubsystemId(OXA_ADAPTER_HANDLE adapter, u16* id);
OXA_STATUS FimWriteSubsystemId(OXA_ADAPTER_HANDLE adapter, u16 id);
OXA_STATUS FimWriteSubsystemIdBuffer(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords);
OXA_STATUS FimReadSubvendorId(OXA_ADAPTER_HANDLE adapter, u16* id);
OXA_STATUS FimWriteSubvendorId(OXA_ADAPTER_HANDLE adapter, u16 id);
OXA_STATUS FimWriteSubvendorIdBuffer(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords);

// The port's station address. Words 0-2 hold the address of LAN port 0;
// LAN port 1 uses it with bit 0 of byte 5 inverted.
OXA_STATUS FimReadMacAddress(OXA_ADAPTER_HANDLE adapter, u8 mac[6]);
OXA_STATUS FimWriteMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6]);
OXA_STATUS FimWriteMacAddressBuffer(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords);

// Manageability addresses.
OXA_STATUS FimGetMngMacAddress(OXA_ADAPTER_HANDLE adapter, u32 firstWord, u8 mac[6]);
OXA_STATUS FimReadBmcMacAddress(OXA_ADAPTER_HANDLE adapter, u8 mac[6]);
OXA_STATUS FimReadManageabilityMacAddressesBuffer(OXA_ADAPTER_HANDLE adapter, u8 macs[12], u32* count);
OXA_STATUS FimWriteManageabilityMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6]);
OXA_STATUS FimWriteManageabilityMacAddressBuffer(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef,
                                                 u32 imageWords);
OXA_STATUS FimWriteManageabilityMacAddressesBuffer(OXA_ADAPTER_HANDLE adapter, const u8* macs, u32 count,
                                                   u16** imageRef, u32 imageWords);

// The EEPROM version text; text holds at least FIM_EEPROM_VERSION_TEXT bytes.
#define FIM_EEPROM_VERSION_TEXT 16
OXA_STATUS FimReadEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text);
OXA_STATUS FimReadEepromVersionBuffer(OXA_ADAPTER_HANDLE adapter, char* text, const u16* image, u32 imageWords);

// The part number text, at most size bytes with its terminator.
OXA_STATUS FimReadPba(OXA_ADAPTER_HANDLE adapter, char* text, u32 size);
OXA_STATUS FimWritePba(OXA_ADAPTER_HANDLE adapter, const char* text);

// Reloads the EEPROM words of a flash-backed EEPROM from the NVM.
OXA_STATUS FimLoadVirtualEepromFromNvm(OXA_ADAPTER_HANDLE adapter);

// The forms behind the public pairs: an image (NULL for the adapter) and
// its size in words.
OXA_STATUS _FimReadEepromDeviceId(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords);
OXA_STATUS _FimReadEepromVendorId(OXA_ADAPTER_HANDLE adapter, u16* id, const u16* image, u32 imageWords);
OXA_STATUS _FimWriteSubsystemId(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords);
OXA_STATUS _FimWriteSubvendorId(OXA_ADAPTER_HANDLE adapter, u16 id, u16** imageRef, u32 imageWords);
OXA_STATUS _FimWriteManageabilityMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef,
                                            u32 imageWords);
OXA_STATUS _FimWriteMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords);
OXA_STATUS _FimMikaWriteMacAddress(OXA_ADAPTER_HANDLE adapter, const u8 mac[6], u16** imageRef, u32 imageWords);
OXA_STATUS _FimMikaReadMacAddress(OXA_ADAPTER_HANDLE adapter, u8 mac[6], const u16* image, u32 imageWords);
OXA_STATUS _FimReadEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text, const u16* image, u32 imageWords);
OXA_STATUS _FimMikaReadEepromVersion(OXA_ADAPTER_HANDLE adapter, char* text, const u16* image, u32 imageWords);
