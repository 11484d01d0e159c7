// Whether and where an adapter's flash may carry boot firmware (the family
// type is the identity library's, fimidentity.h).
//
// Every function returns OXA_STATUS (0 success) unless it says otherwise; a
// NULL adapter or output gives "Bad parameter" unless it says otherwise.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimidentity.h"
#include "fimsupport.h"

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
