// PCI configuration access and the PCI bus scan.
#include "pci_i.h"

#include "devicegen_i.h"
#include "oxacodes.h"
#include "oxadebug.h"
#include "oxaioctllib.h"
#include "pciexp_i.h"

#include <cstring>

_OXA_LOCATION_WORDS OxaLocationWords(const OXA_DEVICE_LOCATION* location) {
    _OXA_LOCATION_WORDS words = {};
    if (location != nullptr) {
        memcpy(words.Word, location, sizeof(words.Word));
    }
    return words;
}

OXA_DEVICE_LOCATION OxaLocationFromWords(u32 location0, u32 location1, u32 location2, u32 location3) {
    const u32 words[4] = {location0, location1, location2, location3};
    OXA_DEVICE_LOCATION location;
    memcpy(&location, words, sizeof(location));
    return location;
}

u32 OxaMakeLocationWord(u32 segment, u32 bus, u32 device, u32 function) {
    return (bus & 0xFF) | (((device & 0x1F) | ((function & 0x7) << 5)) << 8) | ((segment & 0xFF) << 24);
}

// ---- Driver-level access ----

OXA_STATUS _OxaOSReadPciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                 u32* value) {
    return _OxaOSReadPciConfig32Ioctl(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS _OxaOSWritePciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                  u32 value) {
    return _OxaOSWritePciConfig32Ioctl(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS _OxaOSWritePciConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                        u8 byteMask, u32 value) {
    return _OxaOSWritePciConfigVariableIoctl(location0, location1, location2, location3, dwordIndex, byteMask, value);
}

OXA_STATUS _OxaOSReadPciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                   u32* value) {
    return _OxaOSReadPciConfig32Ioctl(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS _OxaOSWritePciExConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                    u32 value) {
    return _OxaOSWritePciConfig32Ioctl(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS _OxaFillDeviceResource(u32 location0, u32 location1, u32 location2, u32 location3, OXA_DEVICE* record) {
    return _OxaFillDeviceResourceIoctl(location0, location1, location2, location3, record);
}

// ---- Public access ----

// The bytes of value that byteMask selects, in their place in the dword.
static u32 _OxaKeepMaskedBytes(u32 value, u8 byteMask) {
    u32 kept = 0;
    for (u32 i = 0; i < 4; i++) {
        if (byteMask & (1u << i)) {
            kept |= value & (0xFFu << (8 * i));
        }
    }
    return kept;
}

OXA_STATUS OxaReadPciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex, u32* value) {
    if (value == nullptr || dwordIndex >= OXA_PCI_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaOSReadPciConfig32(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS OxaWritePciConfig32(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex, u32 value) {
    if (dwordIndex >= OXA_PCI_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaOSWritePciConfig32(location0, location1, location2, location3, dwordIndex, value);
}

OXA_STATUS OxaReadPciConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                    u8 byteMask, u32* value) {
    if (value == nullptr || dwordIndex >= OXA_PCI_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_STATUS status = _OxaOSReadPciConfig32(location0, location1, location2, location3, dwordIndex, value);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *value = _OxaKeepMaskedBytes(*value, byteMask);
    return OXA_SUCCESS;
}

OXA_STATUS OxaWritePciConfigVariable(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordIndex,
                                     u8 byteMask, u32 value) {
    if (dwordIndex >= OXA_PCI_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaOSWritePciConfigVariable(location0, location1, location2, location3, dwordIndex, byteMask, value);
}

OXA_STATUS _OxaWritePciConfig16(u32 location0, u32 location1, u32 location2, u32 location3, u32 byteOffset, u16 value) {
    if (byteOffset >= OXA_PCI_CONFIG_BYTES) {
        return OXA_INVALID_PARAMETER;
    }
    // The driver takes an upper-half write's 16 bits from the low half of
    // the value word, so the value goes unshifted in both cases.
    const u8 byteMask = (byteOffset % 4 == 0) ? 0x3 : 0xC;
    return _OxaOSWritePciConfigVariable(location0, location1, location2, location3, byteOffset / 4, byteMask, value);
}

OXA_STATUS _OxaOSReadPciConfigSpace(u32 location0, u32 location1, u32 location2, u32 location3, u32 dwordCount,
                                    u32* output) {
    if (dwordCount == 0) {
        return OXA_STATUS_INVALID_PCI_SLOT();
    }
    if (output == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    for (u32 i = 0; i < dwordCount; i++) {
        // A failed read leaves the caller's dword (zeroed by the callers) as
        // it was rather than the driver's 0xFFFFFFFF filler.
        u32 value = 0;
        const OXA_STATUS status = _OxaOSReadPciConfig32(location0, location1, location2, location3, i, &value);
        if (status != OXA_SUCCESS) {
            return status;
        }
        output[i] = value;
    }
    return OXA_SUCCESS;
}

// Makes the image report a substituted device identifier, when one is
// recorded for the location.
void _OxaApplyDeviceIdSubstitution(u32 location0, u32 location1, u32 location2, u32 location3, void* image) {
    const OXA_DEVICE_LOCATION location = OxaLocationFromWords(location0, location1, location2, location3);
    u16 substitute = 0;
    if (OxaGetSubstitutedDeviceId(&location, &substitute) == OXA_SUCCESS) {
        // Dword 0 of every configuration image: vendor, then device.
        const u16 identifiers[2] = {OXA_KAVEX_VENDOR_ID, substitute};
        memcpy(image, identifiers, sizeof(identifiers));
    }
}

OXA_STATUS _OxaFillPciConfigSpec(u32 location0, u32 location1, u32 location2, u32 location3, PCI_DEVICE* output,
                                 u32 dwordCount) {
    if (output == nullptr || dwordCount < 1 || dwordCount > OXA_PCI_CONFIG_DWORDS) {
        return OXA_INVALID_PARAMETER;
    }
    u32 dwords[OXA_PCI_CONFIG_DWORDS] = {};
    const OXA_STATUS status = _OxaOSReadPciConfigSpace(location0, location1, location2, location3, dwordCount, dwords);
    memcpy(output, dwords, dwordCount * sizeof(u32));
    _OxaApplyDeviceIdSubstitution(location0, location1, location2, location3, output);
    return status;
}

OXA_STATUS OxaGetPciDeviceInformation(u32 location0, u32 location1, u32 location2, u32 location3, PCI_DEVICE* output,
                                      u32 dwordCount) {
    if (output == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    return _OxaFillPciConfigSpec(location0, location1, location2, location3, output, dwordCount);
}

// ---- Capabilities ----

const u8* OxaFindPciCapability(const void* config, u8 capabilityId, u32* offset) {
    const u8* image = static_cast<const u8*>(config);
    if (image == nullptr || capabilityId == 0 || (image[OXA_PCI_STATUS_OFFSET] & OXA_PCI_STATUS_CAPABILITY_LIST) == 0) {
        return nullptr;
    }
    // A list that points back into itself would never end: each pointer is
    // followed at most once.
    bool visited[OXA_PCI_CONFIG_BYTES] = {};
    u32 pointer = image[OXA_PCI_CAPABILITY_POINTER_OFFSET];
    for (;;) {
        if (pointer == 0 || pointer == 0xFF || visited[pointer]) {
            return nullptr;
        }
        visited[pointer] = true;
        if (image[pointer] == capabilityId) {
            break;
        }
        pointer = image[pointer + 1];  // pointer is at most 0xFE here
    }
    if (offset != nullptr) {
        *offset = pointer;
    }
    return image + pointer;
}

BOOLEAN OxaHasPciCapability(const OXA_DEVICE_LOCATION* location, u8 capabilityId, u32* offset) {
    if (location == nullptr) {
        return FALSE;
    }
    _OXA_LOCATION_WORDS words = OxaLocationWords(location);
    // A virtual function's marked location addresses configuration space by
    // its first word alone.
    if (OxaIsDeviceLocationAOxaDeviceLocation(location)) {
        words.Word[1] = words.Word[2] = words.Word[3] = 0;
    }
    PCI_DEVICE image;
    if (OxaGetPciDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &image,
                                   OXA_PCI_CONFIG_DWORDS) != OXA_SUCCESS) {
        return FALSE;
    }
    return OxaFindPciCapability(&image, capabilityId, offset) != nullptr ? TRUE : FALSE;
}

BOOLEAN OxaIsPcixAdapter(const OXA_DEVICE_LOCATION* location) {
    return OxaHasPciCapability(location, OXA_PCI_CAP_ID_PCIX, nullptr);
}

OXA_STATUS OxaIsPciExAdapter(const OXA_DEVICE_LOCATION* location) {
    return OxaHasPciExCapability(location, OXA_PCI_CAP_ID_PCIEXPRESS, nullptr);
}

// ---- Bus scan ----

// Presence of a function: dword 0 (vendor and device) is neither 0 nor all
// ones. A failed read counts as absent.
static bool _OxaIsFunctionPresent(u32 word0, u32* dword3) {
    u32 id = 0;
    if (_OxaOSReadPciConfig32(word0, 0, 0, 0, 0, &id) != OXA_SUCCESS || id == 0 || id == 0xFFFFFFFFu) {
        return false;
    }
    if (dword3 != nullptr) {
        *dword3 = 0;
        if (_OxaOSReadPciConfig32(word0, 0, 0, 0, OXA_PCI_HEADER_TYPE_DWORD, dword3) != OXA_SUCCESS) {
            *dword3 = 0;
        }
    }
    return true;
}

// Walks every present function in scan order: segment, bus, device, then
// the functions of a multi-function device. visit returns false to stop.
// Absent device numbers cost one configuration read; functions 1-7 are
// probed only behind a present multi-function function 0.
template <typename VISIT>
static void _OxaWalkPciFunctions(VISIT visit) {
    for (u32 segment = 0; segment < OXA_PCI_SCAN_SEGMENTS; segment++) {
        for (u32 bus = 0; bus < OXA_PCI_BUSES; bus++) {
            for (u32 device = 0; device < OXA_PCI_DEVICES; device++) {
                const u32 function0 = OxaMakeLocationWord(segment, bus, device, 0);
                u32 headerDword = 0;
                if (!_OxaIsFunctionPresent(function0, &headerDword)) {
                    continue;
                }
                if (!visit(function0)) {
                    return;
                }
                if ((headerDword & OXA_PCI_MULTIFUNCTION_BIT) == 0) {
                    continue;
                }
                for (u32 function = 1; function < OXA_PCI_FUNCTIONS; function++) {
                    const u32 word0 = OxaMakeLocationWord(segment, bus, device, function);
                    if (_OxaIsFunctionPresent(word0, nullptr) && !visit(word0)) {
                        return;
                    }
                }
            }
        }
    }
}

u32 _OxaReadPciDeviceCount(void) {
    u32 count = 0;
    _OxaWalkPciFunctions([&count](u32) {
        count++;
        return true;
    });
    return count;
}

OXA_STATUS _OxaReadPciDevice(OXA_DEVICE_LOCATION* list, u16* capacity) {
    if (list == nullptr || capacity == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 room = *capacity;
    u32 found = 0;
    if (room > 0) {
        _OxaWalkPciFunctions([&](u32 word0) {
            // The whole entry is written, so a caller's leftover bytes can
            // never make a scanned function look like a marked location.
            list[found] = OxaLocationFromWords(word0, 0, 0, 0);
            found++;
            return found < room;
        });
    }
    *capacity = static_cast<u16>(found);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaScanWithRetries(OXA_DEVICE_LOCATION* list, u32* count,
                               OXA_STATUS (*readList)(OXA_DEVICE_LOCATION*, u16*), u32 (*readCount)(void)) {
    if (count == nullptr) {
        return OXA_INVALID_PARAMETER;
    }
    // The caller's capacity is kept apart from the result: every attempt
    // gets the whole list, not the nothing an empty attempt found.
    const u16 room = static_cast<u16>(*count > 0xFFFFu ? 0xFFFFu : *count);
    OXA_STATUS status = OXA_SUCCESS;
    for (u32 attempt = 1;; attempt++) {
        u32 found = 0;
        if (list != nullptr) {
            u16 capacity = room;
            status = readList(list, &capacity);
            found = capacity;
        } else {
            found = readCount();
            status = OXA_STATUS_NOT_ENOUGH_SPACE();
        }
        if (found > 0 || attempt == OXA_PCI_SCAN_ATTEMPTS) {
            // The caller learns how many entries hold a function: entries
            // past that stay as they were and would otherwise read as 00:00.0.
            *count = found;
            return status;
        }
        OxaMaskedDebugPrint(OXA_DEBUG_BUS_SCAN, "Reattempting scan of PCI bus - no devices were located.\n");
    }
}

OXA_STATUS OxaScanPciBus(OXA_DEVICE_LOCATION* list, u32* count) {
    return _OxaScanWithRetries(list, count, _OxaReadPciDevice, _OxaReadPciDeviceCount);
}
