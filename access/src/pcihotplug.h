// PCI Express slot hot-plug: switching the power of the slot that holds an
// adapter off and on again, the slot's power indicator, its number and
// presence bit, and a store of configuration spaces so that the functions
// behind the slot get their configuration back after the power cycle.
//
// The slot registers are those of the PCI Express capability of the
// downstream port (the bridge) above the device, read and written as one
// 28-byte block from the start of that capability.
#pragma once

#include "oxadevice.h"
#include "oxatypes.h"
#include "pciexp_i.h"

// ---- The capability block ----

#define OXA_PCIEXP_CAP_BLOCK_BYTES 28u
#define OXA_PCIEXP_SLOT_CAPABILITIES 0x14u
#define OXA_PCIEXP_SLOT_CONTROL 0x18u
#define OXA_PCIEXP_SLOT_STATUS 0x1Au

// Slot Capabilities
#define OXA_SLOTCAP_POWER_CONTROLLER 0x00000002u
#define OXA_SLOTCAP_POWER_INDICATOR 0x00000010u
#define OXA_SLOTCAP_HOT_PLUG_CAPABLE 0x00000040u
#define OXA_SLOTCAP_SLOT_NUMBER_SHIFT 19u
// Slot Control
#define OXA_SLOTCTL_HOT_PLUG_INTERRUPT 0x0020u
#define OXA_SLOTCTL_POWER_INDICATOR_MASK 0x0300u
#define OXA_SLOTCTL_POWER_INDICATOR_BLINK 0x0200u
#define OXA_SLOTCTL_POWER_INDICATOR_OFF 0x0300u
#define OXA_SLOTCTL_POWER_OFF 0x0400u  // power controller control: 1 off, 0 on
// Slot Status
#define OXA_SLOTSTA_PRESENCE_DETECT 0x0040u

// No slot lies more bridges above its device than this.
#define OXA_HOTPLUG_MAX_LEVELS 32

// ---- The configuration store ----

#define OXA_PCIEXP_CONFIG_STORE_ROWS 32
#define OXA_SAVED_LOCATIONS 32

// A row is free while the first dword of its image is 0.
struct _OXA_PCIEXP_CONFIG_STORE_ENTRY {
    u32 Location[4];
    u8 Image[OXA_PCIEX_CONFIG_BYTES];
};

extern _OXA_PCIEXP_CONFIG_STORE_ENTRY Global_PciExpConfigStore[OXA_PCIEXP_CONFIG_STORE_ROWS];
// The device and the bridges below its slot, in the order a power-off
// walked up to the slot.
extern OXA_DEVICE_LOCATION Global_SavedDeviceLocations[OXA_SAVED_LOCATIONS];
extern u32 Global_SavedDeviceLocationMaxIndex;

// Empties the store and the saved list (process start-up).
void _OxaClearPciExpressConfigStore(void);

// The row that holds the location (bus, device and function compared), else
// the first free row (*newRow 1); -1 when the store is full.
i32 _OxaFindStorageForConfigSpace(const OXA_DEVICE_LOCATION* location, u8* newRow);
// The whole configuration space of the device (every implemented function
// of a multi-function device) into the store, and back.
OXA_STATUS _OxaStoreConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3);
OXA_STATUS _OxaRestoreConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3);

// ---- Bridges ----

// The PCI Express bridge among the scanned devices whose secondary bus is
// the location's bus.
OXA_STATUS OxaGetPciExpParentBridge(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_LOCATION* bridge);
// The same bridge found by probing configuration headers from the
// location's bus down to bus 0; bridge gets {bus, device | function << 5}.
OXA_STATUS OxaFindVirtualBridgeAssociatedWithTheSlot(const OXA_DEVICE_LOCATION* location, u8* bridge);
// The capability block of the bridge above the location. Unless skipCheck
// is set the location itself must be a PCI Express function. The bridge's
// first location word and the block's configuration offset go to the
// outputs that are given.
OXA_STATUS OxaGetPciExpCapRegSetOfVBridge(const OXA_DEVICE_LOCATION* location, u8 skipCheck, u8* block, u32* bridgeWord,
                                          u32* capabilityOffset);
// Walks up from the location to the first hot-plug capable bridge (at most
// OXA_HOTPLUG_MAX_LEVELS bridges). With save 1, stores the configuration of
// the device and of every bridge passed on the way and lists them.
OXA_STATUS FindHotPlugDevice(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_LOCATION* bridge, u8* block,
                             u32* capabilityOffset, u8 save);

// ---- The slot ----

// Clears the bridge's hot-plug interrupt enable, so that the operating
// system does not act on the power cycle.
OXA_STATUS OxaInitHotPlug(u32 location0, u32 location1, u32 location2, u32 location3);
// "Not Implemented" when the slot has no power controller or the power does
// not follow the command.
OXA_STATUS OxaPowerOffSlot(u32 location0, u32 location1, u32 location2, u32 location3, u8 save);
// With restore 1 the saved configurations are written back, nearest the
// slot first.
OXA_STATUS OxaPowerOnSlot(u32 location0, u32 location1, u32 location2, u32 location3, u8 restore);
// Blinks the slot's power indicator for 10 seconds, then switches it off.
OXA_STATUS OxaFlashSlotLeds(const OXA_DEVICE_LOCATION* location);
// 0xFFFFFFFF when the slot cannot be read.
u32 OxaGetPhysicalSlotNumber(const OXA_DEVICE_LOCATION* location);
// TRUE when some bridge above the location (not on bus 0) is hot-plug
// capable; the last bridge looked at goes to *bridge when given.
BOOLEAN OxaIsHotplugCapable(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_LOCATION* bridge);
BOOLEAN OxaIsCardPresent(const OXA_DEVICE_LOCATION* location);
