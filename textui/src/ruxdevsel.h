// Device selection screens: the list of PCI devices from the diagnostics
// adapter list, with LED blinking and device-ID substitution on it, the
// same choice as a numbered list in line mode, and the list of an
// adapter's enabled virtual functions.
#pragma once

#include "diagnostics/src/tevoapi.h"
#include "textui/src/rux.h"

extern u8 Global_ShowSelectOnOneDevice;  // 1: show the list for a single device too
extern u8 Global_SelectDeviceAdvanced;   // 1: offer device-ID substitution (I)
extern u8 Global_Impersonated;           // set by a substitution made from a list

// The most devices a list offers before its Exit item: indexes from 255 up
// cannot be told from Esc.
#define RUX_DEVICE_LIST_MAX 254

OXA_STATUS RuxSelectDeviceEx(u32 listMode, const u16* inUse, OXA_DEVICE_LOCATION* chosen);
OXA_STATUS RuxSelectDevice(u32 listMode, OXA_DEVICE_LOCATION* chosen);
OXA_STATUS RuxSelectVirtualDevice(OXA_ADAPTER_HANDLE adapter, OXA_DEVICE_LOCATION* chosen);
u32 RuxGetDeviceCount(u32 listMode);
void RuxShowSelectionScreenOnOneDevice(u8 on);
void RuxEnableSelectDeviceOptions(u8 on);
void RuxGetDeviceClassString(u32 classCode, char* name, u32* size);

// The lists themselves. The choice is the device's index, the device
// count for the Exit item (or an exit in line mode), 255 for Esc.
OXA_STATUS _RuxDeviceMenuDrawSelect(ADAPTER_NODE* list, const u16* inUse, u32* choice);
OXA_STATUS _RuxDeviceMenuDrawSelectInText(ADAPTER_NODE* list, u32* choice);
OXA_STATUS _RuxVirtualDeviceMenuDrawSelect(OXA_DEVICE_LOCATION* locations, u32 count, u32* choice);
void _RuxDrawDeviceSelectionBox(u32 count, const char* title);
void _RuxSelectDeviceBlink(OXA_UPTR list, u8 index);
void _RuxSelectDeviceImpersonate(OXA_UPTR list, u8 index);
