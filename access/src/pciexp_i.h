// PCI Express extended configuration access: the whole 4,096-byte space of
// a function by dword (index 0-1023), byte mask, byte, 16-bit word and run,
// through the kernel driver; beside it the same operations through the
// memory-mapped configuration window that the firmware's "MCFG" table
// describes; the capability test and the PCI Express bus scan.
#pragma once

#include "oxadevice.h"
#include "oxatypes.h"

#define OXA_PCIEX_CONFIG_DWORDS 1024
#define OXA_PCIEX_CONFIG_BYTES 4096

// The memory-mapped configuration base, cached from the first lookup that
// found one (a failed lookup is not cached: the next call looks again).
extern u8 Global_AcpiMcfgBaseAddrValid;
extern u32 Global_AcpiMcfgBaseAddress;

// ---- Driver path ----

OXA_STATUS OxaReadPciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex, u32* value);
OXA_STATUS OxaWritePciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex, u32 value);
OXA_STATUS OxaReadPciExConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                      u8 byteMask, u32* value);
OXA_STATUS OxaWritePciExConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                       u8 byteMask, u32 value);
OXA_STATUS OxaWritePciExConfig8(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset, u8 value);
OXA_STATUS OxaWritePciExConfig16(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset, u16 value);
// Runs of bytes: whole dwords first, then the remaining 1-3 bytes one by
// one. The status is that of the first request that failed, else 0.
OXA_STATUS OxaReadPciExConfigspace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                   u32 length, void* buffer);
OXA_STATUS OxaWritePciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                    u32 length, const void* buffer);
OXA_STATUS _OxaOsReadPciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                      u32 length, void* buffer);
OXA_STATUS _OxaOsWritePciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                       u32 length, const void* buffer);
// The first dwordCount (1-1024) dwords, with a substituted device
// identifier applied.
OXA_STATUS OxaGetPciExDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3, void* output,
                                        u32 dwordCount);
// The capability walk over the first 256 bytes of a configuration image.
const u8* OxaFindPciExCapability(const void* config, u8 capabilityId, u32* offset);
// 0 with the offset written when present; "PCI Capability not found" when
// absent; the read's status when the space cannot be read.
OXA_STATUS OxaHasPciExCapability(const OXA_DEVICE_LOCATION* location, u8 capabilityId, u32* offset);
BOOLEAN _OxaIsMultiFunctionDevice(u32 location0, u32 location1, u32 location2, u32 location3);

// Bus scan of segment 0, as the PCI bus scan: without a list it counts and
// answers "Not enough space"; with one it writes back the number recorded.
OXA_STATUS OxaScanPciExBus(OXA_DEVICE_LOCATION* list, u32* count);
u32 _OxaReadPciExDeviceCount(void);
OXA_STATUS _OxaReadPciExDevice(OXA_DEVICE_LOCATION* list, u16* capacity);

// ---- Memory-mapped path ----

// The physical address of the location's 4 KB window: base | bus << 20 |
// device << 15 | function << 12.
OXA_STATUS _OxaGetPciExpressBaseAddress(u32 location0, u32 location1, u32 location2, u32 location3, u32* address);
OXA_STATUS OxaGetPciExpressBaseAddress(u32* address);
OXA_STATUS _OxaGenericReadPciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                        u32* value);
OXA_STATUS _OxaGenericWritePciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                         u32 value);
OXA_STATUS _OxaGenericReadPciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                           u32 length, void* buffer);
OXA_STATUS _OxaGenericWritePciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                            u32 length, const void* buffer);
