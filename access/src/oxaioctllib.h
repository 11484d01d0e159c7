// The requests of the kernel driver on /dev/oxa, one thin wrapper each.
//
// A wrapper fills a request block (oxaioctl.h), sends it while the library
// is connected and returns the driver's answer. While the descriptor is -1
// nothing is sent and the wrapper returns the values it preset in the block:
// reads give 0, status fields their preset. Locations are passed as the four
// words of an _OXA_DEVICE_LOCATION. Addresses, handles and sizes are
// pointer-wide (OXA_UPTR) so that a 64-bit process never truncates one.
//
// A request that the driver refuses (ioctl itself fails) gives the status
// "IOCTL to driver failed" from every wrapper whose result is a status, and
// the preset from the others.
#pragma once

#include "oxadevice.h"
#include "oxaioctl.h"
#include "oxatypes.h"

// The descriptor of /dev/oxa; -1 while not connected.
extern i32 Global_OxaDeviceFileDescriptor;

// ---- Request 0x801: operating-system services ----

u8 OxaReadPort8Ioctl(u16 port);
u16 OxaReadPort16Ioctl(u16 port);
u32 OxaReadPort32Ioctl(u16 port);
u8 OxaWritePort8Ioctl(u16 port, u8 value);
u8 OxaWritePort16Ioctl(u16 port, u16 value);
u8 OxaWritePort32Ioctl(u16 port, u32 value);

u8 OxaReadRegister8Ioctl(OXA_UPTR address);
u16 OxaReadRegister16Ioctl(OXA_UPTR address);
u32 OxaReadRegister32Ioctl(OXA_UPTR address);
u8 OxaWriteRegister8Ioctl(OXA_UPTR address, u8 value);
u8 OxaWriteRegister16Ioctl(OXA_UPTR address, u16 value);
u8 OxaWriteRegister32Ioctl(OXA_UPTR address, u32 value);

// Maps a physical range into the process through the driver: *length bytes
// from physicalHigh:physicalLow; the mapped address goes to *mapped. The
// length the driver writes back is only shown in a debug line. 1 for a NULL
// pointer; else the driver's result (0 success, preset 1).
OXA_STATUS OxaMmapAddressIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length);
OXA_STATUS OxaUnmapAddressIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length);
OXA_STATUS OxaMmapAddressExIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length, u32 extra);
OXA_STATUS OxaUnmapAddressExIoctl(OXA_UPTR* mapped, u32 physicalLow, u32 physicalHigh, OXA_UPTR* length, u32 extra);

// Nanoseconds of the driver's clock.
u64 OxaGetTimeStampIoctl(void);
// The driver waits; the value of ioctl is the result.
i32 OxaDelayMicrosecondsIoctl(u32 microseconds);

// Physical address of a kernel address of a DMA block; 0 when unknown.
u64 OxaGetPhysicalMemoryAddressIoctl(OXA_UPTR address);
u64 OxaGetPhysicalMemoryAddressExIoctl(OXA_UPTR address);

// DMA blocks: the kernel address of the block or 0; its physical address
// goes to *physical when physical is given.
OXA_UPTR _OxaAllocateMemoryNonPagedIoctl(OXA_UPTR size, u32 alignment, u64* physical);
void _OxaFreeMemoryNonPagedIoctl(OXA_UPTR address);
OXA_UPTR _OxaAllocateMemoryNonPagedExIoctl(OXA_UPTR size, u32 alignment, u32 extra, u64* physical);
// The value of ioctl is the result.
i32 _OxaFreeMemoryNonPagedExIoctl(OXA_UPTR address, u32 extra);

// Atomic operations on a counter in kernel memory, performed by the driver.
u32 OxaAtomicIncrement32Ioctl(OXA_UPTR address);
u32 OxaAtomicDecrement32Ioctl(OXA_UPTR address);
u32 OxaAtomicTestSet32Ioctl(u32 first, u32 second, u32 third);

// Hands a text (at most 199 characters are sent) to the driver's log.
// "Debug Print Failed" unless the driver answers otherwise; 1 for NULL.
OXA_STATUS OxaDebugPrintIoctl(const char* text);
// Switches the driver's own debug output; the value of ioctl is the result.
i32 _OxaEnableDebugPrintIoctl(u8 on);

// Fills and copies through the driver; each returns the destination.
OXA_UPTR OxaKMemsetIoctl(u32 value, OXA_UPTR destination, OXA_UPTR count);
OXA_UPTR OxaKtoUMemcpyIoctl(OXA_UPTR source, OXA_UPTR destination, OXA_UPTR count);
OXA_UPTR OxaKtoKMemcpyIoctl(OXA_UPTR source, OXA_UPTR destination, OXA_UPTR count);
OXA_UPTR OxaUtoKMemcpyIoctl(OXA_UPTR source, OXA_UPTR destination, OXA_UPTR count);

// ---- Request 0x802: PCI configuration space ----

// The number of PCI functions.
u16 _OxaReadPciDeviceCountIoctl(void);
// Up to capacity locations into list (which must hold capacity entries).
OXA_STATUS _OxaReadPciDeviceIoctl(u16 capacity, OXA_DEVICE_LOCATION* list);
// The first dwordCount dwords of configuration space into config (256 bytes).
OXA_STATUS _OxaFillPciConfigSpecIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordCount,
                                      u8* config);
// A dword of configuration space; 0xFFFFFFFF goes to *value on failure.
OXA_STATUS _OxaOSReadPciConfig32Ioctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                      u32* value);
OXA_STATUS _OxaOSWritePciConfig32Ioctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                       u32 value);
// Writes the bytes of value selected by byteEnable (bit n: byte n); see
// _OXA_REQ_PCI_CONFIG_VARIABLE for where a 16-bit value goes.
OXA_STATUS _OxaOSWritePciConfigVariableIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                             u8 byteEnable, u32 value);

// ---- Request 0x803: interrupts ----

// Both take the kernel address of the adapter's kernel context block.
OXA_STATUS _OxaInitializeInterruptsOs(OXA_UPTR kernelContext);
OXA_STATUS _OxaUninitializeInterruptsOs(OXA_UPTR kernelContext);

// ---- Request 0x804: driver and adapter management ----

BOOLEAN _OxaIsAdapterInUse(u32 location0, u32 location1, u32 location2, u32 location3);
// TRUE when the mark was set (mark 1) or cleared (mark 0).
BOOLEAN _OxaMarkAdapterInUse(u32 location0, u32 location1, u32 location2, u32 location3, u8 mark);

// Asks the driver to claim the device's PCI regions. The six resource
// entries the driver returns go to resources and its device handle to
// *deviceHandle, each when given. The driver's result (0 success, preset 1).
OXA_STATUS _OxaRequestPciRegionsIoctl(u32 location0, u32 location1, u32 location2, u32 location3,
                                      _OXA_IOCTL_RESOURCE* resources, OXA_UPTR* deviceHandle);
// Gives back the regions claimed under deviceHandle.
void _OxaReleasePciRegionsIoctl(u32 location0, u32 location1, u32 location2, u32 location3, OXA_UPTR deviceHandle);

// The driver's user count, which spans processes.
u32 _OxaDriverGetReferenceCount(void);
// One more user; returns the driver's answer word.
u32 _OxaDriverIncrementReferenceCount(void);
void _OxaDriverDecrementReferenceCount(void);

// Refreshes the record's resource list from the driver's view of the device.
OXA_STATUS _OxaFillDeviceResourceIoctl(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record);

// Copies at most OXA_DRIVER_VERSION_SIZE characters of the driver's version
// text to version (which must hold that many); "Adapter initialization
// failed" when the driver answers an empty text.
OXA_STATUS OxaGetDriverVersion(char* version);

// DMA blocks for a PCI device.
OXA_UPTR _OxaAllocateMemoryNonPagedPciIoctl(OXA_UPTR device, OXA_UPTR size, u32 alignment, u64* physical);
void _OxaFreeMemoryNonPagedPciIoctl(OXA_UPTR device, OXA_UPTR address, u32 physicalLow, u32 physicalHigh,
                                    OXA_UPTR size);

// A byte of the 4,096-byte extended configuration space.
OXA_STATUS _OxaOsReadPciExByteIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 offset, u8* value);
// 1 for an offset above 4095, without a request.
OXA_STATUS _OxaOsWritePciExByteIoctl(u32 location0, u32 location1, u32 location2, u32 location3, u32 offset, u8 value);
