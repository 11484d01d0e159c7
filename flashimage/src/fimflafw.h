// Image types and firmware versions of boot firmware: in an adapter's
// flash, in an image chain in memory and in the headers of FLB+ records;
// and the preboot capability word that records what was flashed.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// Each reader fills the version words of the images it finds (versions
// holds FIM_FIRMWARE_VERSION_COUNT words, cleared by the caller; entries not
// found are left alone) and sets *types to their FIM_IMAGE_TYPE bits.

// From the flash, starting at the adapter's image start. A flash read
// failure between images ends the walk without an error.
OXA_STATUS FimGetAdapterFlashFirmwareVersions(OXA_ADAPTER_HANDLE adapter, u16 versions[], u16* types);
// One image in the flash at flashOffset; *imageLength (when asked) gets
// its PCI length in bytes.
OXA_STATUS _FimFillImageVersion(OXA_ADAPTER_HANDLE adapter, u32 flashOffset, u16 versions[], u16* types,
                                u32* imageLength);
// From an image chain in memory; *deviceId is the first image's PCI device id.
OXA_STATUS FimGetFlashFirmwareVersions(const u8* chain, u32 size, u16 versions[], u16* types, u16* deviceId);
// From an FLB+, FLB! or raw image file, for this adapter.
OXA_STATUS FimGetFlashFirmwareVersionsEx(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 size, u16 versions[],
                                         u16* types);

// Records newly flashed image types in the preboot capability word and
// adjusts the port setup word: setup selection 0 chooses the legacy boot
// protocol from the types, 0xFFFF leaves the setup word alone, any other
// value (masked 0x27) replaces its boot protocol field.
#define FIM_SETUP_SELECTION_FROM_TYPES 0x0000u
#define FIM_SETUP_SELECTION_KEEP 0xFFFFu
OXA_STATUS FimUpdatePrebootCapability(OXA_ADAPTER_HANDLE adapter, u16 types, u16 setupSelection);
