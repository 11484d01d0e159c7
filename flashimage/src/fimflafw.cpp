// Image types and firmware versions of the boot firmware, and the preboot
// capability word.
#include "fimflafw.h"

#include "access/src/device_i.h"
#include "fimaccess.h"
#include "fimflb.h"
#include "fimiscsi.h"

#include <cstring>
#include <initializer_list>

// ---- Version words ----

static u16 _FimVersionWord(u8 major, u8 minor, u8 build) {
    return static_cast<u16>(((major & 0xF) << 12) | ((minor & 0xF) << 8) | build);
}

// The EFI x64 driver keeps its build number in binary-coded decimal.
static u16 _FimDecimalBuild(u16 version) {
    const u8 build = static_cast<u8>(version);
    return static_cast<u16>((version & 0xFF00) | (((build >> 4) * 10 + (build & 0xF)) & 0xFF));
}

// A combo head carries the iSCSI firmware's version as its own.
static void _FimApplyClpRule(u16 versions[], u16* types) {
    if (versions[FIM_VERSION_COMBO] != 0 && versions[FIM_VERSION_ISCSI] != 0 && (*types & FIM_IMAGE_COMBO) != 0) {
        *types |= FIM_IMAGE_ISCSI;
        versions[FIM_VERSION_ISCSI] = versions[FIM_VERSION_COMBO];
    }
}

// The kind signatures at offset 8, each followed by its NUL byte.
static BOOLEAN _FimHasKind(const u8* image, u32 available, const char* kind) {
    const u32 length = static_cast<u32>(strlen(kind)) + 1;
    return available >= FIM_ROM_KIND + length && memcmp(image + FIM_ROM_KIND, kind, length) == 0;
}
#define FIM_KIND_CLP "$CLP"
#define FIM_KIND_ISCSI "$iSCSI"
#define FIM_KIND_FCOE "$iFCoE"

// The EFI type bit and version entry by machine type.
static void _FimEfiKind(u16 machine, u16* bit, u32* entry) {
    if (machine == FIM_EFI_MACHINE_X64) {
        *bit = FIM_IMAGE_EFI_X64;
        *entry = FIM_VERSION_EFI_X64;
    } else if (machine == FIM_EFI_MACHINE_64) {
        *bit = FIM_IMAGE_EFI_64;
        *entry = FIM_VERSION_EFI_64;
    } else {
        *bit = FIM_IMAGE_EFI_OTHER;
        *entry = FIM_VERSION_EFI_OTHER;
    }
}

// ---- From the flash ----

#define FIM_FLASH_HEADER_BYTES 48u

static OXA_STATUS _FimReadFlashBytes(OXA_ADAPTER_HANDLE adapter, u64 offset, u8* bytes, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (offset + i > 0xFFFFFFFFull) {
            return FIM_STATUS_FLASH_OPERATION();
        }
        const OXA_STATUS status = OxaReadFlash8(adapter, static_cast<u32>(offset + i), &bytes[i]);
        if (status != OXA_SUCCESS) {
            return status;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS _FimFillImageVersion(OXA_ADAPTER_HANDLE adapter, u32 flashOffset, u16 versions[], u16* types,
                                u32* imageLength) {
    const OXA_STATUS failed = FIM_STATUS_FLASH_OPERATION();
    u8 header[FIM_FLASH_HEADER_BYTES];
    u8 pcir[FIM_FLASH_HEADER_BYTES];
    if (versions == nullptr || types == nullptr ||
        _FimReadFlashBytes(adapter, flashOffset, header, sizeof(header)) != OXA_SUCCESS ||
        FimGet16(header) != FIM_ROM_SIGNATURE) {
        return failed;
    }
    if (_FimReadFlashBytes(adapter, static_cast<u64>(flashOffset) + FimGet16(header + FIM_ROM_PCI_DATA), pcir,
                           sizeof(pcir)) != OXA_SUCCESS) {
        return failed;
    }
    if (imageLength != nullptr) {
        *imageLength = FimGet16(pcir + FIM_PCIR_IMAGE_LENGTH) * 512u;
    }
    const u16 revision = FimGet16(pcir + FIM_PCIR_REVISION);
    if (_FimHasKind(header, sizeof(header), FIM_KIND_CLP)) {
        *types |= FIM_IMAGE_COMBO;
        versions[FIM_VERSION_COMBO] = revision;
    } else if (_FimHasKind(header, sizeof(header), FIM_KIND_ISCSI)) {
        *types |= FIM_IMAGE_ISCSI;
        versions[FIM_VERSION_ISCSI] = revision;
    } else if (_FimHasKind(header, sizeof(header), FIM_KIND_FCOE)) {
        *types |= FIM_IMAGE_FCOE;
        versions[FIM_VERSION_FCOE] = revision;
    } else if (FimGet32(header + FIM_ROM_EFI_SIGNATURE) == FIM_EFI_SIGNATURE) {
        u16 bit = 0;
        u32 entry = 0;
        _FimEfiKind(FimGet16(header + FIM_ROM_EFI_MACHINE), &bit, &entry);
        *types |= bit;
        versions[entry] = bit == FIM_IMAGE_EFI_X64 ? _FimDecimalBuild(revision) : revision;
    } else {
        u8 undi[4];
        if (_FimReadFlashBytes(adapter, static_cast<u64>(flashOffset) + FimGet16(header + FIM_ROM_UNDI), undi,
                               sizeof(undi)) != OXA_SUCCESS) {
            return failed;
        }
        if (memcmp(undi, "UNDI", 4) == 0) {
            u8 version[3];
            if (_FimReadFlashBytes(adapter, static_cast<u64>(flashOffset) + FimGet16(header + FIM_ROM_PXE_VERSION),
                                   version, sizeof(version)) != OXA_SUCCESS) {
                return failed;
            }
            *types |= FIM_IMAGE_PXE;
            versions[FIM_VERSION_PXE] = _FimVersionWord(version[0], version[1], version[2]);
        } else {
            *types |= FIM_IMAGE_UNKNOWN;
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS FimGetAdapterFlashFirmwareVersions(OXA_ADAPTER_HANDLE adapter, u16 versions[], u16* types) {
    if (adapter == nullptr || versions == nullptr || types == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION location;
    if (OxaGetAdapterLocation(adapter, &location) != OXA_SUCCESS) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    u32 flashSize = 0;
    if (OxaGetFlashSize(adapter, &flashSize) != OXA_SUCCESS || flashSize < FIM_FLASH_HEADER_BYTES) {
        return FIM_STATUS_FLASH_OPERATION();
    }
    *types = 0;
    u32 start = 0;
    if (FimGetFlashImageStart(adapter, &start) != OXA_SUCCESS || start >= flashSize) {
        return FIM_STATUS_FLASH_OPERATION();
    }
    u64 offset = start;
    u64 remaining = flashSize - start;
    while (remaining >= FIM_FLASH_HEADER_BYTES) {
        u8 header[FIM_FLASH_HEADER_BYTES];
        if (_FimReadFlashBytes(adapter, offset, header, sizeof(header)) != OXA_SUCCESS) {
            // A read failure between images ends the listing, not the walk.
            return OXA_SUCCESS;
        }
        if (FimGet16(header) != FIM_ROM_SIGNATURE) {
            break;
        }
        u32 length = 0;
        if (_FimFillImageVersion(adapter, static_cast<u32>(offset), versions, types, &length) != OXA_SUCCESS) {
            return FIM_STATUS_FLASH_OPERATION();
        }
        if (_FimHasKind(header, sizeof(header), FIM_KIND_CLP)) {
            // The parts the head's directory names, relative to the head.
            for (u32 entry : {FIM_ROM_CLP_ISCSI, FIM_ROM_CLP_PXE, FIM_ROM_CLP_FCOE}) {
                const u32 part = FimGet32(header + entry);
                if (part == 0) {
                    continue;
                }
                if (part >= remaining || _FimFillImageVersion(adapter, static_cast<u32>(offset + part), versions, types,
                                                              nullptr) != OXA_SUCCESS) {
                    return FIM_STATUS_FLASH_OPERATION();
                }
            }
        }
        // The length of a combo head covers its parts.
        if (length == 0 || length > remaining) {
            break;
        }
        offset += length;
        remaining -= length;
    }
    _FimApplyClpRule(versions, types);
    return OXA_SUCCESS;
}

// ---- From memory ----

// The PCI data structure of the image at offset, when it lies inside the
// chain: NULL otherwise.
static const u8* _FimPciData(const u8* chain, u32 size, u32 offset) {
    if (offset >= size || size - offset < FIM_ROM_PCI_DATA + 2) {
        return nullptr;
    }
    const u64 pcir = static_cast<u64>(offset) + FimGet16(chain + offset + FIM_ROM_PCI_DATA);
    if (pcir + FIM_PCIR_LENGTH > size) {
        return nullptr;
    }
    return chain + pcir;
}

// The three PXE version bytes of the image at offset; 0 when they lie
// outside the chain.
static u16 _FimPxeVersion(const u8* chain, u32 size, u32 offset) {
    if (offset >= size || size - offset < FIM_ROM_PXE_VERSION + 2) {
        return 0;
    }
    const u64 at = static_cast<u64>(offset) + FimGet16(chain + offset + FIM_ROM_PXE_VERSION);
    if (at + 3 > size) {
        return 0;
    }
    return _FimVersionWord(chain[at], chain[at + 1], chain[at + 2]);
}

static BOOLEAN _FimHasUndi(const u8* chain, u32 size, u32 offset) {
    if (size - offset < FIM_ROM_UNDI + 2) {
        return FALSE;
    }
    const u64 at = static_cast<u64>(offset) + FimGet16(chain + offset + FIM_ROM_UNDI);
    return at + 4 <= size && memcmp(chain + at, "UNDI", 4) == 0;
}

// Offset in the chain of a part that a combo head's directory names; 0 when
// none or outside the chain.
static u32 _FimDirectoryPart(const u8* chain, u32 size, u32 head, u32 entry) {
    if (size - head < FIM_ROM_CLP_HEADER_END) {
        return 0;
    }
    const u64 part = static_cast<u64>(head) + FimGet32(chain + head + entry);
    return part == head || part >= size ? 0 : static_cast<u32>(part);
}

OXA_STATUS FimGetFlashFirmwareVersions(const u8* chain, u32 size, u16 versions[], u16* types, u16* deviceId) {
    if (chain == nullptr || versions == nullptr || types == nullptr || deviceId == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    *types = 0;
    *deviceId = 0;
    for (u32 offset = 0; offset < size;) {
        const u8* image = chain + offset;
        const u32 available = size - offset;
        const u8* pcir = _FimPciData(chain, size, offset);
        if (available < 2 || FimGet16(image) != FIM_ROM_SIGNATURE || pcir == nullptr || memcmp(pcir, "PCIR", 4) != 0 ||
            FimGet16(pcir + FIM_PCIR_VENDOR) != OXA_MAKER_VENDOR_ID) {
            break;
        }
        if (offset == 0) {
            *deviceId = FimGet16(pcir + FIM_PCIR_DEVICE);
        }
        const u16 revision = FimGet16(pcir + FIM_PCIR_REVISION);
        u32 iscsiPart = 0;
        u32 pxePart = 0;
        u32 fcoePart = 0;
        if (_FimHasKind(image, available, FIM_KIND_CLP)) {
            *types |= FIM_IMAGE_COMBO;
            versions[FIM_VERSION_COMBO] = revision;
            iscsiPart = _FimDirectoryPart(chain, size, offset, FIM_ROM_CLP_ISCSI);
            pxePart = _FimDirectoryPart(chain, size, offset, FIM_ROM_CLP_PXE);
            fcoePart = _FimDirectoryPart(chain, size, offset, FIM_ROM_CLP_FCOE);
        }
        if (available >= FIM_ROM_EFI_SIGNATURE + 4 && FimGet32(image + FIM_ROM_EFI_SIGNATURE) == FIM_EFI_SIGNATURE) {
            // Unlike the flash reader, every EFI kind is kept in one entry.
            u16 bit = 0;
            u32 entry = 0;
            _FimEfiKind(available >= FIM_ROM_EFI_MACHINE + 2 ? FimGet16(image + FIM_ROM_EFI_MACHINE) : 0, &bit, &entry);
            *types |= bit;
            versions[FIM_VERSION_EFI_X64] = _FimDecimalBuild(revision);
        }
        const u8* iscsi = iscsiPart != 0 ? _FimPciData(chain, size, iscsiPart) : nullptr;
        if (iscsi != nullptr) {
            *types |= FIM_IMAGE_ISCSI;
            versions[FIM_VERSION_ISCSI] = FimGet16(iscsi + FIM_PCIR_REVISION);
        } else if (_FimHasKind(image, available, FIM_KIND_ISCSI)) {
            *types |= FIM_IMAGE_ISCSI;
            versions[FIM_VERSION_ISCSI] = revision;
        }
        const u8* fcoe = fcoePart != 0 ? _FimPciData(chain, size, fcoePart) : nullptr;
        if (fcoe != nullptr) {
            *types |= FIM_IMAGE_FCOE;
            versions[FIM_VERSION_FCOE] = FimGet16(fcoe + FIM_PCIR_REVISION);
        } else if (_FimHasKind(image, available, FIM_KIND_FCOE)) {
            *types |= FIM_IMAGE_FCOE;
            versions[FIM_VERSION_FCOE] = revision;
        }
        if (pxePart != 0) {
            *types |= FIM_IMAGE_PXE;
            versions[FIM_VERSION_PXE] = _FimPxeVersion(chain, size, pxePart);
        } else if (_FimHasUndi(chain, size, offset)) {
            *types |= FIM_IMAGE_PXE;
            versions[FIM_VERSION_PXE] = _FimPxeVersion(chain, size, offset);
        }
        // An image that claims no length, or more bytes than are left, is
        // cut short or inconsistent: writing it would leave a flash whose
        // image no longer checks, so the whole chain is refused.
        const u32 length = FimGet16(pcir + FIM_PCIR_IMAGE_LENGTH) * 512u;
        if (length == 0 || length > available) {
            *types = 0;
            return FIM_STATUS_INVALID_IMAGE();
        }
        offset += length;
    }
    _FimApplyClpRule(versions, types);
    return OXA_SUCCESS;
}

// ---- From a file ----

// The version entry of an FLB+ record type; FIM_FIRMWARE_VERSION_COUNT for
// types without one.
static u32 _FimRecordVersionEntry(u16 type) {
    static const struct {
        u16 Type;
        u32 Entry;
    } kEntries[] = {
        {FIM_IMAGE_COMBO, FIM_VERSION_COMBO},   {FIM_IMAGE_ISCSI, FIM_VERSION_ISCSI},
        {FIM_IMAGE_PXE, FIM_VERSION_PXE},       {FIM_IMAGE_EFI_X64, FIM_VERSION_EFI_X64},
        {FIM_IMAGE_FCOE, FIM_VERSION_FCOE},     {FIM_IMAGE_EFI_OTHER, FIM_VERSION_EFI_OTHER},
        {FIM_IMAGE_EFI_64, FIM_VERSION_EFI_64},
    };
    for (const auto& row : kEntries) {
        if (row.Type == type) {
            return row.Entry;
        }
    }
    return FIM_FIRMWARE_VERSION_COUNT;
}

OXA_STATUS FimGetFlashFirmwareVersionsEx(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 size, u16 versions[],
                                         u16* types) {
    if (adapter == nullptr || data == nullptr || versions == nullptr || types == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    *types = 0;
    u16 deviceId = 0;
    const OXA_STATUS readStatus = FimReadDeviceId(adapter, &deviceId);
    if (FimIsFlbPlus(data, size)) {
        for (u32 offset = 0; offset < size;) {
            FIM_FLB_RECORD record;
            if (!_FimReadFlbRecord(data, size, offset, &record)) {
                // A record running past the end counts for nothing.
                return FIM_STATUS_INVALID_IMAGE();
            }
            if (record.VendorId != OXA_MAKER_VENDOR_ID || !record.FlbPlus) {
                break;
            }
            if (record.Type != FIM_IMAGE_COMBO_RULES &&
                (record.Type == FIM_IMAGE_COMBO || _FimRecordListsDevice(&record, deviceId))) {
                *types |= record.Type;
                const u32 entry = _FimRecordVersionEntry(record.Type);
                if (entry < FIM_FIRMWARE_VERSION_COUNT) {
                    versions[entry] =
                        record.Type == FIM_IMAGE_EFI_X64 ? _FimDecimalBuild(record.Version) : record.Version;
                }
            }
            offset = record.Next;
        }
        _FimApplyClpRule(versions, types);
        return readStatus;
    }
    u16 chainDevice = 0;
    if (size >= 4 && memcmp(data, FIM_FLB_MAGIC, 4) == 0) {
        u8* payload = static_cast<u8*>(_OxaAllocateMemory(size, __FILE__, __LINE__));
        u32 length = size;
        // A failed allocation makes the header strip refuse the call.
        OXA_STATUS status =
            payload == nullptr ? FIM_STATUS_BAD_PARAMETER() : FimStripFlbHeader(data, size, payload, &length, deviceId);
        if (status == OXA_SUCCESS) {
            status = FimGetFlashFirmwareVersions(payload, length, versions, types, &chainDevice);
        }
        _OxaFreeMemory(payload, __FILE__, __LINE__);
        return status;
    }
    // Anything else is a raw image chain, such as a saved flash image.
    return FimGetFlashFirmwareVersions(data, size, versions, types, &chainDevice);
}

// ---- The preboot capability word ----

#define FIM_PREBOOT_SETUP_MASK 0x0027u  // legacy boot field: bits 5 and 2:0
#define FIM_PREBOOT_DISCRETE_MASK 0x0037u
#define FIM_SETUP_LEGACY_PXE 0x0020u
#define FIM_SETUP_LEGACY_ISCSI 0x0001u
#define FIM_SETUP_LEGACY_DISABLED 0x0021u
#define FIM_SETUP_UNSET 0x0100u
#define FIM_FOUR_PORT_MAC_TYPE 64u
#define FIM_ISCSI_DEFAULT_MAC_TYPE 20u
#define FIM_EEPROM_INIT_CONTROL3 0x10u
#define FIM_ONE_PORT_BITS 0x0C00u
#define FIM_ISCSI_DEFAULT_BLOCK_WORD 0x400u
#define FIM_ISCSI_DEFAULT_CONNECTION_WAIT 0x3Du

// Writes the default iSCSI block at word 0x400 and points word 0x3D at it.
static OXA_STATUS _FimWriteDefaultIscsiBlock(OXA_ADAPTER_HANDLE adapter) {
    u16 word10 = 0;
    OxaReadEeprom16(adapter, FIM_EEPROM_INIT_CONTROL3, &word10);
    const BOOLEAN onePort = (word10 & FIM_ONE_PORT_BITS) != 0;
    const u32 length = onePort ? FIM_ISCSI_LENGTH_ONE_PORT : FIM_ISCSI_LENGTH_TWO_PORTS;
    u8 block[FIM_ISCSI_LENGTH_TWO_PORTS] = {};
    FimPut16(block, FIM_ISCSI_SIGNATURE);
    FimPut16(block + 2, static_cast<u16>(length));
    block[4] = 1;
    for (u32 part = 0; part < (onePort ? 1u : 2u); part++) {
        u8* port = block + FIM_ISCSI_PORT_PARTS + FIM_ISCSI_PORT_PART_SIZE * part;
        port[FIM_ISCSI_FLAGS] = FIM_ISCSI_FLAG_INITIATOR_DHCP | FIM_ISCSI_FLAG_TARGET_DHCP;
        port[FIM_ISCSI_CONNECTION_WAIT] = FIM_ISCSI_DEFAULT_CONNECTION_WAIT;
        FimPut16(port + FIM_ISCSI_TARGET_PORT, FIM_ISCSI_DEFAULT_TARGET_PORT);
    }
    for (u32 word = 0; word < length / 2; word++) {
        if (OxaWriteEeprom16(adapter, FIM_ISCSI_DEFAULT_BLOCK_WORD + word, FimGet16(block + 2 * word)) != OXA_SUCCESS) {
            return FIM_STATUS_EEPROM_WRITE();
        }
    }
    if (OxaWriteEeprom16(adapter, FIM_EEPROM_ISCSI_POINTER_GIGABIT, FIM_ISCSI_DEFAULT_BLOCK_WORD) != OXA_SUCCESS ||
        OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}

OXA_STATUS FimUpdatePrebootCapability(OXA_ADAPTER_HANDLE adapter, u16 types, u16 setupSelection) {
    if ((types & (FIM_IMAGE_EFI_64 | FIM_IMAGE_EFI_OTHER)) != 0) {
        types |= FIM_IMAGE_EFI_X64;
    }
    types &= FIM_PREBOOT_IMAGE_MASK;
    if (setupSelection != FIM_SETUP_SELECTION_KEEP) {
        setupSelection &= FIM_PREBOOT_SETUP_MASK;
    }
    if (adapter == nullptr || types == 0) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION location;
    if (OxaGetAdapterLocation(adapter, &location) != OXA_SUCCESS) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    u16 preboot = 0;
    if (OxaReadEeprom16(adapter, FIM_EEPROM_PREBOOT_CAPABILITY, &preboot) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    if ((preboot & FIM_PREBOOT_VALID_MASK) != FIM_PREBOOT_VALID) {
        preboot = FIM_PREBOOT_VALID;
    }

    static const u16 kSetupWord[] = {FIM_EEPROM_PORT_SETUP_FUNCTION0, FIM_EEPROM_PORT_SETUP_FUNCTION1,
                                     FIM_EEPROM_PORT_SETUP_FUNCTION2, FIM_EEPROM_PORT_SETUP_FUNCTION3};
    const u32 function = OXA_LOCATION_FUNCTION(location);
    const OXA_MAC_TYPE macType = OxaGetMacType(adapter);
    if (function > 3 || (function >= 2 && macType != FIM_FOUR_PORT_MAC_TYPE)) {
        return FIM_STATUS_ADAPTER_NOT_SUPPORTED();
    }
    const u16 setupOffset = kSetupWord[function];
    u16 setup = 0;
    if (OxaReadEeprom16(adapter, setupOffset, &setup) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    if (setup == 0 || setup == 0xFFFF) {
        setup = FIM_SETUP_UNSET;
    }
    if (setupSelection != FIM_SETUP_SELECTION_KEEP) {
        u16 field = setupSelection;
        if (setupSelection == FIM_SETUP_SELECTION_FROM_TYPES) {
            const u16 discrete = types & FIM_PREBOOT_DISCRETE_MASK;
            field = discrete == FIM_IMAGE_PXE     ? FIM_SETUP_LEGACY_PXE
                    : discrete == FIM_IMAGE_ISCSI ? FIM_SETUP_LEGACY_ISCSI
                                                  : FIM_SETUP_LEGACY_DISABLED;
        }
        if (setupSelection == FIM_SETUP_SELECTION_FROM_TYPES || (setup & FIM_PREBOOT_SETUP_MASK) != field) {
            setup = static_cast<u16>((setup & ~FIM_PREBOOT_SETUP_MASK) | field);
            if (setup != 0xFFFF && OxaWriteEeprom16(adapter, setupOffset, setup) != OXA_SUCCESS) {
                return FIM_STATUS_EEPROM_WRITE();
            }
        }
    }
    if ((preboot & 0x3F) != types) {
        preboot = static_cast<u16>((preboot & ~0x3Fu) | types);
        if (OxaWriteEeprom16(adapter, FIM_EEPROM_PREBOOT_CAPABILITY, preboot) != OXA_SUCCESS) {
            return FIM_STATUS_EEPROM_WRITE();
        }
    }
    if (OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }

    if ((types & FIM_IMAGE_ISCSI) != 0) {
        u16 start = 0;
        u16 lengthBytes = 0;
        const OXA_STATUS status = FimVerifyIscsiBlock(adapter, &start, &lengthBytes);
        if (status != OXA_SUCCESS) {
            return status;
        }
        if (start == FIM_NO_ISCSI_BLOCK) {
            if (macType != FIM_ISCSI_DEFAULT_MAC_TYPE) {
                return FIM_STATUS_INVALID_ISCSI();
            }
            return _FimWriteDefaultIscsiBlock(adapter);
        }
    }
    return OXA_SUCCESS;
}
