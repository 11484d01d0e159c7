// The public adapter API: opening and releasing adapters, handle
// validation, and the dispatchers of the operation table; and the
// operating-system side of an adapter's open and close.
#pragma once

#include "oxaadapter.h"
#include "oxadevice.h"
#include "oxatypes.h"

// ---- Handle table ----

// Each entry NULL or an open adapter.
extern OXA_ADAPTER_HANDLE Global_OxaAdapters[OXA_MAX_ADAPTERS];

// Empties the handle table (process start-up).
void _OxaClearAdapterTable(void);

// TRUE when p is not NULL and is one of the open entries. file and line name
// the caller.
BOOLEAN _OxaIsHandleValidFunc(const void* p, const char* file = NULL, u32 line = 0);

// ---- Open and release ----

// deviceInfo is an OXA_DEVICE record, a PCI_DEVICE configuration image, or
// NULL (the record is then read from the location). On success *handle is
// the open adapter; on failure it is NULL.
OXA_STATUS OxaInitializeAdapter(u32 location0, u32 location1, u32 location2, u32 location3, const void* deviceInfo,
                                OXA_ADAPTER_HANDLE* handle, u32 flags);

// Takes the first free entry of the handle table for a zero-filled
// structure holding the location; the structure also goes to *adapter.
// With every entry in use (or no memory) *adapter is NULL and the result
// "Adapter initialization failed".
OXA_STATUS _OxaFindAvailableAdapterStructure(u32 location0, u32 location1, u32 location2, u32 location3,
                                             OXA_ADAPTER_HANDLE* adapter);
// Clears the whole operation table.
void _OxaInitAdapterDefaultFunctions(OXA_ADAPTER_HANDLE adapter);

// ---- The dispatchers ----

#define OXA_DECLARE_DISPATCHER_NONE(n, Name, Ret, Pub, Params)
#define OXA_DECLARE_DISPATCHER_RSVD(n, Name, Ret, Pub, Params)
#define OXA_DECLARE_DISPATCHER_GEN(n, Name, Ret, Pub, Params) Ret Pub Params;
#define OXA_DECLARE_DISPATCHER_TXQ OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER_RXQ OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER_NEXT OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER_HAND OXA_DECLARE_DISPATCHER_GEN
#define OXA_DECLARE_DISPATCHER(n, Name, Kind, Ret, Pub, Params, Args, Bad, Empty, Check) \
    OXA_DECLARE_DISPATCHER_##Kind(n, Name, Ret, Pub, Params)
OXA_SLOT_TABLE(OXA_DECLARE_DISPATCHER)
OXA_SLOT_EXTRA_TABLE(OXA_DECLARE_DISPATCHER)

// The caller's word kept in the adapter. The setter answers "Adapter handle
// is invalid" for a handle that is not open, the getter 0.
OXA_STATUS OxaSetAdapterAppContext(OXA_ADAPTER_HANDLE adapter, u32 context);
u32 OxaGetAdapterAppContext(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS OxaSetSkipFifoPartitionOnReset(OXA_ADAPTER_HANDLE adapter, u8 skip);

// ---- Operating-system side (linux/library/linuxdevice_i.cpp) ----

// The adapter's record of what its open did to the operating system.
struct _OXA_OS_ADAPTER_CONTEXT {
    u8 InterfaceDown;       // 1 when this open took the port's interface down
    u8 InUseMark;           // the last mark value sent to the driver (1 marked)
    OXA_UPTR KernelContext;  // kernel address of the kernel context block
    OXA_UPTR DeviceHandle;   // the driver's handle from the region request
};

#define OXA_KERNEL_CONTEXT_SIGNATURE 0xA5BABA5Au

// The block shared with the kernel driver for its interrupt handling,
// written once after a successful open. The register window is
// pointer-wide, so the 64-bit block is 24 bytes.
struct _OXA_KERNEL_DEVICE_CONTEXT {
    u32 Signature;
    u32 InterruptState;  // low byte: the interrupt flag, set by the driver
    OXA_UPTR RegisterWindow;
    u32 InterruptLine;  // low byte of configuration dword 15
    u32 MacType;
};

OXA_STATUS _OxaInitializeAdapterOs(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record,
                                   OXA_ADAPTER_HANDLE adapter, u32 flags);
// Frees the OS context and its kernel block, undoing nothing else.
void _OxaFreeAdapterContextOs(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaPostInitializeAdapterOs(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaFillDeviceContext(OXA_ADAPTER_HANDLE adapter, u32 location0, u32 location1, u32 location2,
                                 u32 location3, _OXA_OS_ADAPTER_CONTEXT* context);
OXA_STATUS _OxaReleaseAdapterOs(OXA_ADAPTER_HANDLE adapter);

OXA_STATUS _OxaUnloadDeviceDriverOs(OXA_ADAPTER_HANDLE adapter);
u8 _OxaReloadDeviceDriverOs(OXA_ADAPTER_HANDLE adapter);

// The interface (eth0 to eth127) whose bus information names the location;
// its name goes to name (at least 16 bytes). "Invalid PCI Slot" when none.
OXA_STATUS _OxaScanDevicesForMatchingLocation(u32 location0, u32 location1, u32 location2, u32 location3, char* name);
// The bus, device/function and segment of an interface's bus information,
// into the first two words of out. Bus information not of the form
// SSSS:BB:DD.F or BB:DD.F gives "Invalid PCI Slot".
OXA_STATUS _OxaGetDeviceFromName(const char* name, int socket, OXA_DEVICE_LOCATION* out);
u64 _OxaLinuxAsciiToHex(const char* text);

BOOLEAN _OxaIsLinuxDriverUp(const char* name);
OXA_STATUS _OxaUpLinuxDriver(const char* name);
OXA_STATUS _OxaDownLinuxDriver(const char* name);

// Interrupt hook of the kernel driver for the adapter (request 0x803).
OXA_STATUS _OxaInitializeInterruptsOs(OXA_ADAPTER_HANDLE adapter);
OXA_STATUS _OxaUninitializeInterruptsOs(OXA_ADAPTER_HANDLE adapter);
u8 _OxaHasInterruptOccurredOs(OXA_ADAPTER_HANDLE adapter);

OXA_UPTR _OxaAllocateMemoryNonPagedOs(OXA_ADAPTER_HANDLE adapter, u32 size, u32 alignment, u64* physical);
void _OxaFreeMemoryNonPagedOs(OXA_ADAPTER_HANDLE adapter, OXA_UPTR address);

BOOLEAN _LinuxOxaIsAdapterIscsiBoot(const OXA_DEVICE_LOCATION* location);
