// The adapter-module registry: ten module numbers, each with seven entry
// points, asked in ascending order which one claims a device.
//
//   0 Varo gigabit family      1 Sena 10/100 family
//   2 Doro first 10-gigabit    3 Mika 10-gigabit family
//   4 Pesk cluster adapter     5-9 empty registrations
//
// The core reaches the modules only through Global_ModuleEntryTable, and
// lets a claiming module open an adapter only when the module's validity
// code equals its entry of Global_DeviceValidityTable.
#pragma once

#include "oxaadapter.h"
#include "oxadevice.h"
#include "oxatypes.h"
#include "pci_i.h"

#define OXA_MODULE_COUNT 10

// The validity signatures: each module returns its own, and the core's table
// holds the same values. The empty registrations return 0.
#define OXA_MODULE0_VALIDITY 0x56A20F31u
#define OXA_MODULE1_VALIDITY 0x53E41A07u
#define OXA_MODULE2_VALIDITY 0x44F06B29u
#define OXA_MODULE3_VALIDITY 0x4D1C3E85u
#define OXA_MODULE4_VALIDITY 0x50B57D13u
#define OXA_EMPTY_MODULE_VALIDITY 0u

// clang-format off
struct _OXA_MODULE_ENTRY {
    BOOLEAN (*IsActive)(void);
    u32 (*GetValidityCode)(void);
    BOOLEAN (*IsSupportedDevice)(const OXA_DEVICE_LOCATION* location);
    OXA_STATUS (*InitializeAdapter)
    (u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device, OXA_ADAPTER_HANDLE* handle,
     u32 flags);
    OXA_STATUS (*GetDeviceBrandingString)(const OXA_DEVICE_LOCATION* location, char* name, u32* size);
    OXA_STATUS (*GetDeviceInformation)(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record);
    OXA_STATUS (*ScanForVirtualDevices)(OXA_DEVICE_LOCATION* list, u32* count);
};
// clang-format on
typedef _OXA_MODULE_ENTRY OXA_MODULE_ENTRY;

extern const u32 Global_DeviceValidityTable[OXA_MODULE_COUNT];
extern OXA_MODULE_ENTRY Global_ModuleEntryTable[OXA_MODULE_COUNT];

// The seven entry points of module N, defined in adapters/moduleN.
#define OXA_DECLARE_MODULE_ENTRY_POINTS(N)                                                                        \
    BOOLEAN OxaIsActiveModule##N(void);                                                                           \
    u32 OxaGetValidityCodeModule##N(void);                                                                        \
    BOOLEAN OxaIsSupportedDeviceModule##N(const OXA_DEVICE_LOCATION* location);                                   \
    OXA_STATUS OxaInitializeAdapterModule##N(u32 location0, u32 location1, u32 location2, u32 location3,          \
                                             OXA_DEVICE* device, OXA_ADAPTER_HANDLE* handle, u32 flags);          \
    OXA_STATUS OxaGetDeviceBrandingStringModule##N(const OXA_DEVICE_LOCATION* location, char* name, u32* size);   \
    OXA_STATUS OxaModuleGetDeviceInformationModule##N(u32 location0, u32 location1, u32 location2, u32 location3, \
                                                      OXA_DEVICE* record);                                        \
    OXA_STATUS OxaModuleScanForVirtualDevicesModule##N(OXA_DEVICE_LOCATION* list, u32* count);

OXA_DECLARE_MODULE_ENTRY_POINTS(0)
OXA_DECLARE_MODULE_ENTRY_POINTS(1)
OXA_DECLARE_MODULE_ENTRY_POINTS(2)
OXA_DECLARE_MODULE_ENTRY_POINTS(3)
OXA_DECLARE_MODULE_ENTRY_POINTS(4)
OXA_DECLARE_MODULE_ENTRY_POINTS(5)
OXA_DECLARE_MODULE_ENTRY_POINTS(6)
OXA_DECLARE_MODULE_ENTRY_POINTS(7)
OXA_DECLARE_MODULE_ENTRY_POINTS(8)
OXA_DECLARE_MODULE_ENTRY_POINTS(9)

// An empty registration: claims nothing, is not active, has no signature,
// and refuses to open or name a device.
#define OXA_DEFINE_EMPTY_MODULE(N)                                                                        \
    BOOLEAN OxaIsActiveModule##N(void) {                                                                  \
        return FALSE;                                                                                     \
    }                                                                                                     \
    u32 OxaGetValidityCodeModule##N(void) {                                                               \
        return OXA_EMPTY_MODULE_VALIDITY;                                                                 \
    }                                                                                                     \
    BOOLEAN OxaIsSupportedDeviceModule##N(const OXA_DEVICE_LOCATION*) {                                   \
        return FALSE;                                                                                     \
    }                                                                                                     \
    OXA_STATUS OxaInitializeAdapterModule##N(u32, u32, u32, u32, OXA_DEVICE*, OXA_ADAPTER_HANDLE*, u32) { \
        return OXA_STATUS_MODULE_UNSUPPORTED();                                                           \
    }                                                                                                     \
    OXA_STATUS OxaGetDeviceBrandingStringModule##N(const OXA_DEVICE_LOCATION*, char*, u32*) {             \
        return OXA_STATUS_MODULE_UNSUPPORTED();                                                           \
    }                                                                                                     \
    OXA_STATUS OxaModuleGetDeviceInformationModule##N(u32, u32, u32, u32, OXA_DEVICE*) {                  \
        return OXA_SUCCESS;                                                                               \
    }                                                                                                     \
    OXA_STATUS OxaModuleScanForVirtualDevicesModule##N(OXA_DEVICE_LOCATION*, u32*) {                      \
        return OXA_SUCCESS;                                                                               \
    }

// A module whose family is not built yet: present, with its signature,
// claiming the devices its family's device test accepts (none, until the
// family is built) and refusing to open or name any. Information is what
// its device-information entry point answers.
#define OXA_DEFINE_UNBUILT_MODULE(N, DeviceTest, Information)                                             \
    BOOLEAN OxaIsActiveModule##N(void) {                                                                  \
        return TRUE;                                                                                      \
    }                                                                                                     \
    u32 OxaGetValidityCodeModule##N(void) {                                                               \
        return OXA_MODULE##N##_VALIDITY;                                                                  \
    }                                                                                                     \
    BOOLEAN OxaIsSupportedDeviceModule##N(const OXA_DEVICE_LOCATION* location) {                          \
        return _OxaModuleClaimsDevice(location, DeviceTest);                                              \
    }                                                                                                     \
    OXA_STATUS OxaInitializeAdapterModule##N(u32, u32, u32, u32, OXA_DEVICE*, OXA_ADAPTER_HANDLE*, u32) { \
        return OXA_STATUS_MODULE_UNSUPPORTED();                                                           \
    }                                                                                                     \
    OXA_STATUS OxaGetDeviceBrandingStringModule##N(const OXA_DEVICE_LOCATION*, char*, u32*) {             \
        return OXA_STATUS_MODULE_UNSUPPORTED();                                                           \
    }                                                                                                     \
    OXA_STATUS OxaModuleGetDeviceInformationModule##N(u32, u32, u32, u32, OXA_DEVICE*) {                  \
        return Information;                                                                               \
    }                                                                                                     \
    OXA_STATUS OxaModuleScanForVirtualDevicesModule##N(OXA_DEVICE_LOCATION*, u32*) {                      \
        return OXA_SUCCESS;                                                                               \
    }

// A family's device test over a standard configuration header.
typedef BOOLEAN (*OXA_DEVICE_TEST)(const PCI_DEVICE* header);

// The claim test modules share: reads the header of the device at location
// (rebuilt from the device record for a marked location, else the first 16
// dwords of configuration space) into work buffers and answers test of it.
// FALSE for a NULL location or when the work buffers cannot be had.
BOOLEAN _OxaModuleClaimsDevice(const OXA_DEVICE_LOCATION* location, OXA_DEVICE_TEST test);

// ---- The registry ----

// 0 (FALSE) for a module number above 9, else the module's entry point.
u32 OxaModuleGetValidityCode(u32 module);
BOOLEAN OxaModuleIsActive(u32 module);
BOOLEAN OxaModuleIsSupportedDevice(const OXA_DEVICE_LOCATION* location, u32 module);
// TRUE for the first module, 0 to 9, that claims the location; its number
// goes to *module when given.
BOOLEAN OxaDoesAnyModuleSupportDevice(const OXA_DEVICE_LOCATION* location, u32* module);
// TRUE when some module that claims the location carries its signature.
BOOLEAN OxaIsAdaptersModuleValid(const OXA_DEVICE_LOCATION* location);
OXA_STATUS OxaModuleInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* device,
                                      OXA_ADAPTER_HANDLE* handle, u32 flags, u32 module);
OXA_STATUS OxaModuleGetDeviceBrandingString(const OXA_DEVICE_LOCATION* location, char* name, u32* size, u32 module);
OXA_STATUS OxaModuleGetDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3,
                                         OXA_DEVICE* record);
OXA_STATUS OxaModuleScanForVirtualDevices(OXA_DEVICE_LOCATION* list, u32* count);

// For tests: puts entry (NULL: the built-in entry points) in the registry
// row of module and returns the row it replaced in *previous when given.
// 1 for a module number above 9.
OXA_STATUS _OxaSetModuleEntry(u32 module, const OXA_MODULE_ENTRY* entry, OXA_MODULE_ENTRY* previous);
