// The family type of an adapter, and whether and where its flash may carry
// boot firmware.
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

// ---- Flash status, enabling, size ----

// Whether the port may carry boot firmware at all (LOM ports and some
// devices may not).
OXA_STATUS FimGetFlashSupportInformation(OXA_ADAPTER_HANDLE adapter, BOOLEAN* supported);
// Whether the family's flash-disable bit is clear.
OXA_STATUS FimGetFlashStatus(OXA_ADAPTER_HANDLE adapter, BOOLEAN* enabled);
OXA_STATUS FimEnableFlash(OXA_ADAPTER_HANDLE adapter, BOOLEAN enable);
// The controller without a disable bit: its ROM signature is rewritten.
OXA_STATUS _FimFlashCompensationWorkaround(OXA_ADAPTER_HANDLE adapter, BOOLEAN enable);
// Where in the flash the option-ROM image starts, and how large it may be.
OXA_STATUS FimGetFlashImageStart(OXA_ADAPTER_HANDLE adapter, u32* offset);
OXA_STATUS FimGetMaximumFlashImageSize(OXA_ADAPTER_HANDLE adapter, u32* size);
// A byte of the image area (offset from the image start).
OXA_STATUS FimReadFlash8(OXA_ADAPTER_HANDLE adapter, u32 offset, u8* value);
// Flash-size codes of the EEPROM.
OXA_STATUS FimGetMaximumFlashSize(OXA_ADAPTER_HANDLE adapter, u32* code);
OXA_STATUS FimGetFlashSizeFromEeprom(OXA_ADAPTER_HANDLE adapter, u32* code);
OXA_STATUS FimSetFlashSizeInEeprom(OXA_ADAPTER_HANDLE adapter, u32 code);

// 0 when boot firmware may be written to the port's flash now; otherwise
// why not ("Flash on LOM device not supported", "Flash firmware access
// disabled", "Adapter port is not bootable", ...).
OXA_STATUS FimGetFlashStatusForFirmware(OXA_ADAPTER_HANDLE adapter);
