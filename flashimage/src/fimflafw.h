// Image types and firmware versions of the boot firmware in an adapter's
// flash.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// Fills the version words of the images found in the flash (versions holds
// FIM_FIRMWARE_VERSION_COUNT words, cleared by the caller) and *types with
// their FIM_IMAGE_TYPE bits.
OXA_STATUS FimGetAdapterFlashFirmwareVersions(OXA_ADAPTER_HANDLE adapter, u16 versions[], u16* types);
