// The EEPROM side of the flash image library in one include, for front ends
// that use most of it: word access and identity words (fimidentity.h),
// family type and flash status (fimflash.h), Wake-on-LAN and power
// management (fimpower.h), the iSCSI boot block (fimiscsi.h) and the PXE and
// FCoE boot settings (fimeeprom.h). Each of these declares the functions of
// the source file of its name.
#pragma once

#include "fimeeprom.h"
#include "fimflash.h"
#include "fimidentity.h"
#include "fimiscsi.h"
#include "fimpower.h"
