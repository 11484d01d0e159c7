// PCI Express extended configuration access.
#include "pciexp_i.h"

#include "oxabios.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaioctllib.h"
#include "oxaos.h"
#include "pci_i.h"

#include <cstring>

u8 Global_AcpiMcfgBaseAddrValid = 0;
u32 Global_AcpiMcfgBaseAddress = 0;

// The firmware area where the root pointer of the ACPI tables is searched.
#define OXA_ACPI_SEARCH_START 0xF0000u

// ---- Driver path ----

OXA_STATUS OxaReadPciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                u32* value) {
    if (value == nullptr || dwordIndex >= OXA_PCIEX_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaOSReadPciExConfig32(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS OxaWritePciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                 u32 value) {
    if (dwordIndex >= OXA_PCIEX_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaOSWritePciExConfig32(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS OxaReadPciExConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                      u8 byteMask, u32* value) {
    if (value == nullptr || dwordIndex >= OXA_PCIEX_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = OxaReadPciExConfig32(location0, location1, location2, location3, dwordIndex, value);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u32 kept = 0;
    for (u32 i = 0; i < 4; i++) {
        if (byteMask & (1u << i)) {
            kept |= *value & (0xFFu << (8 * i));
        }
    }
    *value = kept;
    return OXA_SUCCESS;
}

OXA_STATUS OxaWritePciExConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                       u8 byteMask, u32 value) {
    if (dwordIndex >= OXA_PCIEX_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 offset = 4 * dwordIndex;
    switch (byteMask & 0xF) {
    case 0xF:
        return OxaWritePciExConfig32(location0, location1, location2, location3, dwordIndex, value);
    case 0x3:
        return OxaWritePciExConfig16(location0, location1, location2, location3, offset, value & 0xFFFF);
    case 0xC:
        return OxaWritePciExConfig16(location0, location1, location2, location3, offset + 2, value >> 16);
    default:
        break;
    }
    // Scattered bytes go one by one; a byte the driver refused makes the
    // whole write fail, even when a later byte went through.
    OXA_STATUS first = OXA_SUCCESS;
    for (u32 i = 0; i < 4; i++) {
        if ((byteMask & (1u << i)) == 0) {
            continue;
        }
        const OXA_STATUS status = OxaWritePciExConfig8(location0, location1, location2, location3, offset + i,
                                                       static_cast<u8>(value >> (8 * i)));
        if (first == OXA_SUCCESS) {
            first = status;
        }
    }
    return first;
}

OXA_STATUS OxaWritePciExConfig8(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset, u8 value) {
    if (byteOffset > OXA_PCIEX_CONFIG_BYTES - 1) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaOsWritePciExConfigSpace(location0, location1, location2, location3, byteOffset, 1, &value);
}

OXA_STATUS OxaWritePciExConfig16(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                 u16 value) {
    if (byteOffset > OXA_PCIEX_CONFIG_BYTES - 2) {
        return OXA_INVALID_PARAMETER;
    }
    // Two byte requests, low byte first: the word need not be dword aligned.
    const u8 bytes[2] = {static_cast<u8>(value), static_cast<u8>(value >> 8)};
    return _OxaOsWritePciExConfigSpace(location0, location1, location2, location3, byteOffset, 2, bytes);
}

static bool _OxaIsRunInSpace(u32 byteOffset, u32 length) {
    return byteOffset <= OXA_PCIEX_CONFIG_BYTES && length <= OXA_PCIEX_CONFIG_BYTES - byteOffset;
}

// A run is length / 4 dword requests from dword byteOffset / 4, then one
// byte request for each of the last length % 4 bytes. Callers pass a dword
// aligned offset whenever the run holds whole dwords. The run stops at the
// first request that fails and answers with its status: a capability block
// half written or half read must not look like a success.
OXA_STATUS _OxaOsReadPciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                      u32 length, void* buffer) {
    if (!_OxaIsRunInSpace(byteOffset, length) || (buffer == nullptr && length > 0)) {
        return OXA_INVALID_PARAMETER;
    }
    u8* bytes = static_cast<u8*>(buffer);
    const u32 dwords = length / 4;
    for (u32 i = 0; i < dwords; i++) {
        u32 value = 0;
        const OXA_STATUS status =
            _OxaOSReadPciExConfig32(location0, location1, location2, location3, byteOffset / 4 + i, &value);
        memcpy(bytes + 4 * i, &value, sizeof(value));
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    for (u32 j = 0; j < length % 4; j++) {
        u8 value = 0;
        const OXA_STATUS status =
            _OxaOsReadPciExByteIoctl(location0, location1, location2, location3, byteOffset + 4 * dwords + j, &value);
        bytes[4 * dwords + j] = value;
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaOsWritePciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                       u32 length, const void* buffer) {
    if (!_OxaIsRunInSpace(byteOffset, length) || (buffer == nullptr && length > 0)) {
        return OXA_INVALID_PARAMETER;
    }
    const u8* bytes = static_cast<const u8*>(buffer);
    const u32 dwords = length / 4;
    for (u32 i = 0; i < dwords; i++) {
        u32 value = 0;
        memcpy(&value, bytes + 4 * i, sizeof(value));
        const OXA_STATUS status =
            _OxaOSWritePciExConfig32(location0, location1, location2, location3, byteOffset / 4 + i, value);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    for (u32 j = 0; j < length % 4; j++) {
        const OXA_STATUS status = _OxaOsWritePciExByteIoctl(location0, location1, location2, location3,
                                                            byteOffset + 4 * dwords + j, bytes[4 * dwords + j]);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS OxaReadPciExConfigspace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                   u32 length, void* buffer) {
    return _OxaOsReadPciExConfigSpace(location0, location1, location2, location3, byteOffset, length, buffer);
}

OXA_STATUS OxaWritePciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                    u32 length, const void* buffer) {
    return _OxaOsWritePciExConfigSpace(location0, location1, location2, location3, byteOffset, length, buffer);
}

OXA_STATUS OxaGetPciExDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3, void* output,
                                        u32 dwordCount) {
    if (output == nullptr || dwordCount < 1 || dwordCount > OXA_PCIEX_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u8* image = static_cast<u8*>(output);
    memset(image, 0, dwordCount * sizeof(u32));
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 i = 0; i < dwordCount; i++) {
        // A failed read leaves zeros from that dword on, not the driver's
        // 0xFFFFFFFF filler.
        u32 value = 0;
        status = _OxaOSReadPciExConfig32(location0, location1, location2, location3, i, &value);
        if (status != OXA_SUCCESS) {
            break;
        }
        memcpy(image + 4 * i, &value, sizeof(value));
    }
    _OxaApplyDeviceIdSubstitution(location0, location1, location2, location3, image);
    return status;
}

const u8* OxaFindPciExCapability(const void* config, u8 capabilityId, u32* offset) {
    return OxaFindPciCapability(config, capabilityId, offset);
}

OXA_STATUS OxaHasPciExCapability(const OXA_DEVICE_LOCATION* location, u8 capabilityId, u32* offset) {
    if (location == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    _OXA_LOCATION_WORDS words = OxaLocationWords(location);
    // A virtual function's marked location addresses configuration space by
    // its first word alone.
    if (words.Word[1] == OXA_DEVICE_MARKER) {
        words.Word[1] = words.Word[2] = words.Word[3] = 0;
    }
    u32 space[OXA_PCIEX_CONFIG_DWORDS];
    const OXA_STATUS status = OxaGetPciExDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3],
                                                           space, OXA_PCIEX_CONFIG_DWORDS);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (OxaFindPciExCapability(space, capabilityId, offset) == nullptr) {
        return OXA_STATUS_CAPABILITY_NOT_FOUND();
    }
    return OXA_SUCCESS;
}

BOOLEAN _OxaIsMultiFunctionDevice(u32 location0, u32 location1, u32 location2, u32 location3) {
    u32 dword3 = 0;
    if (OxaReadPciExConfig32(location0, location1, location2, location3, OXA_PCI_HEADER_TYPE_DWORD, &dword3) !=
        OXA_SUCCESS) {
        return FALSE;
    }
    return (dword3 & OXA_PCI_MULTIFUNCTION_BIT) ? TRUE : FALSE;
}

// ---- PCI Express bus scan: segment 0 ----

static bool _OxaIsPciExFunctionPresent(u32 word0) {
    u32 id = 0;
    return OxaReadPciExConfig32(word0, 0, 0, 0, 0, &id) == OXA_SUCCESS && id != 0 && id != 0xFFFFFFFFu;
}

template <typename VISIT>
static void _OxaWalkPciExFunctions(VISIT visit) {
    for (u32 bus = 0; bus < OXA_PCI_BUSES; bus++) {
        for (u32 device = 0; device < OXA_PCI_DEVICES; device++) {
            const u32 function0 = OxaMakeLocationWord(0, bus, device, 0);
            if (!_OxaIsPciExFunctionPresent(function0)) {
                continue;
            }
            if (!visit(function0)) {
                return;
            }
            if (!_OxaIsMultiFunctionDevice(function0, 0, 0, 0)) {
                continue;
            }
            for (u32 function = 1; function < OXA_PCI_FUNCTIONS; function++) {
                const u32 word0 = OxaMakeLocationWord(0, bus, device, function);
                if (_OxaIsPciExFunctionPresent(word0) && !visit(word0)) {
                    return;
                }
            }
        }
    }
}

u32 _OxaReadPciExDeviceCount(void) {
    u32 count = 0;
    _OxaWalkPciExFunctions([&count](u32) {
        count++;
        return true;
    });
    return count;
}

OXA_STATUS _OxaReadPciExDevice(OXA_DEVICE_LOCATION* list, u16* capacity) {
    if (list == nullptr || capacity == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 room = *capacity;
    u32 found = 0;
    if (room > 0) {
        _OxaWalkPciExFunctions([&](u32 word0) {
            // Bus and device/function only: the entry's other bytes are 0.
            list[found] = OxaLocationFromWords(word0 & 0xFFFF, 0, 0, 0);
            found++;
            return found < room;
        });
    }
    *capacity = static_cast<u16>(found);
    return OXA_SUCCESS;
}

OXA_STATUS OxaScanPciExBus(OXA_DEVICE_LOCATION* list, u32* count) {
    return _OxaScanWithRetries(list, count, _OxaReadPciExDevice, _OxaReadPciExDeviceCount);
}

// ---- Memory-mapped path ----

OXA_STATUS _OxaGetPciExpressBaseAddress(u32 location0, u32 location1, u32 location2, u32 location3, u32* address) {
    (void)location1;
    (void)location2;
    (void)location3;
    if (address == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    if (Global_AcpiMcfgBaseAddrValid) {
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Mcfg ACPI table Base Address was already found = %X\n",
                            Global_AcpiMcfgBaseAddress);
    } else {
        const u32 base = _OxaGetAcpiMcfgBaseAddress(OXA_ACPI_SEARCH_START);
        if (base == 0) {
            OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Mcfg ACPI table not found\n");
            return OXA_STATUS_ACPI_NOT_FOUND();
        }
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Mcfg ACPI table Base Address = %X\n", base);
        Global_AcpiMcfgBaseAddress = base;
        Global_AcpiMcfgBaseAddrValid = 1;
    }
    // The window bits are ORed into the base, not added: the segment is not
    // part of the address.
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, 0, 0, 0);
    *address = Global_AcpiMcfgBaseAddress | (static_cast<u32>(location.Bus) << 20) |
               (static_cast<u32>(OXA_LOCATION_DEVICE(location)) << 15) |
               (static_cast<u32>(OXA_LOCATION_FUNCTION(location)) << 12);
    OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "PCI-E Base Address for current adapter = %X\n", *address);
    return OXA_SUCCESS;
}

OXA_STATUS OxaGetPciExpressBaseAddress(u32* address) {
    return _OxaGetPciExpressBaseAddress(0, 0, 0, 0, address);
}

// Maps the location's 4 KB window and hands its mapped address to work;
// the window is unmapped again afterwards. The mapping's status.
template <typename WORK>
static OXA_STATUS _OxaWithPciExWindow(u32 window, WORK work) {
    OXA_UPTR mapped = 0;
    OXA_UPTR length = OXA_PCIEX_CONFIG_BYTES;
    const OXA_STATUS status = OxaMmapAddress(&mapped, window, 0, &length);
    if (status != OXA_SUCCESS) {
        return status;
    }
    work(mapped);
    OxaUnmapAddress(mapped, window, 0, OXA_PCIEX_CONFIG_BYTES);
    return status;
}

OXA_STATUS _OxaGenericReadPciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                        u32* value) {
    if (value == nullptr || dwordIndex >= OXA_PCIEX_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u32 window = 0;
    const OXA_STATUS status = _OxaGetPciExpressBaseAddress(location0, location1, location2, location3, &window);
    if (window == 0) {
        return status;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "OxaReadPciExConfig32\n");
    return _OxaWithPciExWindow(window, [&](OXA_UPTR mapped) { OxaKtoUMemcpy(value, mapped + 4 * dwordIndex, 4); });
}

OXA_STATUS _OxaGenericWritePciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                         u32 value) {
    if (dwordIndex >= OXA_PCIEX_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u32 window = 0;
    const OXA_STATUS status = _OxaGetPciExpressBaseAddress(location0, location1, location2, location3, &window);
    if (window == 0) {
        return status;
    }
    const u32 byteOffset = 4 * dwordIndex;
    OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN,
                        "PCI-E write 0x%08x to DWORD 0x%04x, Phys: 0x%08x - PCI-E Base: 0x%08x, PCI-E Byte Offset: "
                        "0x%08x\n",
                        value, dwordIndex, window + byteOffset, window, byteOffset);
    return _OxaWithPciExWindow(window, [&](OXA_UPTR mapped) { OxaUtoKMemcpy(mapped + byteOffset, &value, 4); });
}

OXA_STATUS _OxaGenericReadPciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                           u32 length, void* buffer) {
    OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, " FUNC: OxaReadPciExConfigspace\n");
    if (buffer == nullptr || byteOffset >= OXA_PCIEX_CONFIG_BYTES || !_OxaIsRunInSpace(byteOffset, length)) {
        return OXA_INVALID_PARAMETER;
    }
    u32 window = 0;
    const OXA_STATUS status = _OxaGetPciExpressBaseAddress(location0, location1, location2, location3, &window);
    if (window == 0) {
        return status;
    }
    return _OxaWithPciExWindow(window, [&](OXA_UPTR mapped) { OxaKtoUMemcpy(buffer, mapped + byteOffset, length); });
}

OXA_STATUS _OxaGenericWritePciExConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset,
                                            u32 length, const void* buffer) {
    if (buffer == nullptr || byteOffset >= OXA_PCIEX_CONFIG_BYTES || !_OxaIsRunInSpace(byteOffset, length)) {
        return OXA_INVALID_PARAMETER;
    }
    u32 window = 0;
    const OXA_STATUS status = _OxaGetPciExpressBaseAddress(location0, location1, location2, location3, &window);
    if (window == 0) {
        return status;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "OxaWritePCiExConfigSpace\n");
    return _OxaWithPciExWindow(window, [&](OXA_UPTR mapped) { OxaUtoKMemcpy(mapped + byteOffset, buffer, length); });
}
