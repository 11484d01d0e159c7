// Wake-on-LAN and power management: which ports can wake the system from
// the network, and the EEPROM bits of Wake-on-LAN, APM wake-up, PME# and
// legacy wake-up.
//
// Every function returns OXA_STATUS (0 success) unless it says otherwise; a
// NULL adapter or output gives "Bad parameter" unless it says otherwise.
#pragma once

#include "access/src/oxaadapter.h"
#include "fimsupport.h"

// ---- Wake-on-LAN and power management ----

// 1 when the port can wake the system from the network; also 1 when the
// adapter's identity cannot be read.
u8 FimIsWakeOnLanSupported(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS FimEnableWakeOnLan(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableApm(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableApmPme(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableLegacyOsWakeup(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimEnableLegacyWakeupSupport(OXA_ADAPTER_HANDLE adapter, u8 enable);
// Not carried: each answers the access library's "Not Implemented".
OXA_STATUS FimGetApmStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimGetApmPmeStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimGetD3ColdStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimEnableD3Cold(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS FimGetLegacyOsWakeupStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
OXA_STATUS FimGetLegacyWakeupSupportStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);

// *enabled is 1 when the port can wake the system from the network.
// "Unsupported feature" for a port without that setting.
OXA_STATUS FimGetWakeOnLanStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled);
