// EEPROM-backed boot settings of an adapter port: whether its flash may
// carry boot firmware, its Wake-on-LAN state, its iSCSI boot block.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// 0 when boot firmware may be written to the port's flash now; otherwise
// why not ("Flash on LOM device not supported", "Flash firmware access
// disabled", "Adapter port is not bootable", ...).
OXA_STATUS FimGetFlashStatusForFirmware(OXA_ADAPTER_HANDLE adapter);

// *enabled is 1 when the port can wake the system from the network.
// "Unsupported feature" for a port without that setting.
OXA_STATUS FimGetWakeOnLanStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);

// Finds and checks the port's iSCSI boot block. Success with *start 0xFFFF
// and *lengthBytes 0 means that the adapter has no block yet.
#define FIM_NO_ISCSI_BLOCK 0xFFFFu
OXA_STATUS FimVerifyIscsiBlock(OXA_ADAPTER_HANDLE adapter, u16* start, u16* lengthBytes);
