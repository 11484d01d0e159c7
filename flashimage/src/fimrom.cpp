// Option-ROM images: their checksums, and the builders that make the image
// for one adapter from an FLB file.
#include "fimrom.h"

#include "fimaccess.h"
#include "fimflafw.h"
#include "fimflb.h"

#include <cstring>

// ---- Checksums ----

void FimUpdateFlashFwChecksumRom(u8* buffer, u32 length, u32 checksumOffset) {
    if (buffer == nullptr || checksumOffset >= length) {
        return;
    }
    buffer[checksumOffset] = 0;
    u8 sum = 0;
    for (u32 i = 0; i < length; i++) {
        sum = static_cast<u8>(sum + buffer[i]);
    }
    buffer[checksumOffset] = static_cast<u8>(0x100 - sum);
}

void FimUpdateFlashFwChecksumPnP(u8* image, u32 imageLength) {
    if (image == nullptr || imageLength < FIM_ROM_PNP + 2) {
        return;
    }
    const u32 pnp = FimGet16(image + FIM_ROM_PNP);
    if (pnp == 0 || pnp + FIM_PNP_LENGTH >= imageLength) {
        return;
    }
    const u32 length = image[pnp + FIM_PNP_LENGTH] * 16u;
    if (length <= FIM_PNP_CHECKSUM || length > imageLength - pnp) {
        return;
    }
    FimUpdateFlashFwChecksumRom(image + pnp, length, FIM_PNP_CHECKSUM);
}

// ---- Checking a chain ----

// Checks the image at offset, which must end by limit; its length, and
// whether it is marked last.
static BOOLEAN _FimImageSound(const u8* chain, u32 offset, u32 limit, u32* length, BOOLEAN* last) {
    if (offset >= limit || limit - offset < FIM_ROM_PCI_DATA + 2) {
        return FALSE;
    }
    const u8* image = chain + offset;
    const u32 room = limit - offset;
    const u32 pcir = FimGet16(image + FIM_ROM_PCI_DATA);
    if (FimGet16(image) != FIM_ROM_SIGNATURE || pcir > room || room - pcir < FIM_PCIR_LENGTH ||
        memcmp(image + pcir, "PCIR", 4) != 0) {
        return FALSE;
    }
    *length = FimGet16(image + pcir + FIM_PCIR_IMAGE_LENGTH) * 512u;
    *last = (image[pcir + FIM_PCIR_INDICATOR] & 0x80u) != 0;
    const u32 covered = image[FIM_ROM_INIT_SIZE] * 512u;
    if (*length == 0 || *length > room || covered > *length) {
        return FALSE;
    }
    // The firmware's loader checks the ROM sum of every image but the EFI
    // drivers, which are checked by their own signature.
    if (room >= FIM_ROM_EFI_SIGNATURE + 4 && FimGet32(image + FIM_ROM_EFI_SIGNATURE) == FIM_EFI_SIGNATURE) {
        return TRUE;
    }
    u8 sum = 0;
    for (u32 i = 0; i < covered; i++) {
        sum = static_cast<u8>(sum + image[i]);
    }
    return sum == 0;
}

OXA_STATUS FimCheckImageChain(const u8* chain, u32 size) {
    if (chain == nullptr) {
        return FIM_STATUS_INVALID_IMAGE();
    }
    for (u32 offset = 0; offset < size;) {
        u32 length = 0;
        BOOLEAN last = FALSE;
        if (!_FimImageSound(chain, offset, size, &length, &last)) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        if (length >= FIM_ROM_CLP_HEADER_END && memcmp(chain + offset + FIM_ROM_KIND, "$CLP", 5) == 0) {
            static const u32 kParts[] = {FIM_ROM_CLP_PXE, FIM_ROM_CLP_ISCSI, FIM_ROM_CLP_FCOE};
            for (u32 entry : kParts) {
                const u32 part = FimGet32(chain + offset + entry);
                u32 partLength = 0;
                BOOLEAN partLast = FALSE;
                if (part != 0 && !_FimImageSound(chain + offset, part, length, &partLength, &partLast)) {
                    return FIM_STATUS_INVALID_IMAGE();
                }
            }
        }
        if (last) {
            return OXA_SUCCESS;
        }
        offset += length;
    }
    return FIM_STATUS_INVALID_IMAGE();
}

// ---- The patch step ----

static BOOLEAN _FimIsSingleEfiKind(u16 types) {
    return types == FIM_IMAGE_EFI_X64 || types == FIM_IMAGE_EFI_OTHER || types == FIM_IMAGE_EFI_64;
}

OXA_STATUS _FimPatchImage(u8* image, u32 length, u16 deviceId, u16 types) {
    // What is about to be written into a flash must at least look like an
    // expansion ROM; anything else is refused before the flash is erased.
    if (image == nullptr || length < FIM_ROM_PCI_DATA + 2 || FimGet16(image) != FIM_ROM_SIGNATURE) {
        return FIM_STATUS_INVALID_IMAGE();
    }
    const u32 pcir = FimGet16(image + FIM_ROM_PCI_DATA);
    if (pcir > length || length - pcir < FIM_PCIR_LENGTH || memcmp(image + pcir, "PCIR", 4) != 0) {
        return FIM_STATUS_INVALID_IMAGE();
    }
    // An image that declares more bytes than it brought was cut short: its
    // checksum cannot be made to hold over bytes it does not have.
    const u32 covered = image[FIM_ROM_INIT_SIZE] * 512u;
    const u32 declared = FimGet16(image + pcir + FIM_PCIR_IMAGE_LENGTH) * 512u;
    if (covered > length || declared > length) {
        return FIM_STATUS_INVALID_IMAGE();
    }
    FimPut16(image + pcir + FIM_PCIR_DEVICE, deviceId);
    FimPut16(image + pcir + FIM_PCIR_VENDOR, OXA_MAKER_VENDOR_ID);
    if (!_FimIsSingleEfiKind(types)) {
        FimUpdateFlashFwChecksumPnP(image, length);
        FimUpdateFlashFwChecksumRom(image, covered, FIM_ROM_CHECKSUM);
    }
    return OXA_SUCCESS;
}

// ---- FLB! images ----

OXA_STATUS FimCreateFlashImageEx(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u8* output, u32* length,
                                 u16* types) {
    if (data == nullptr || output == nullptr || length == nullptr || types == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u16 deviceId = 0;
    if (FimReadDeviceId(adapter, &deviceId) != OXA_SUCCESS) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    FIM_FLB_RECORD record;
    if (_FimFindFlbRecord(data, dataSize, deviceId, &record) != OXA_SUCCESS) {
        // Here a file without the adapter's record is as bad as a broken one.
        return FIM_STATUS_INVALID_IMAGE();
    }
    if (record.PayloadLength > *length) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    memcpy(output, record.Payload, record.PayloadLength);
    *length = record.PayloadLength;
    _FIM_FLASH_FIRMWARE_VERSIONS versions = {};
    u16 chainDevice = 0;
    const OXA_STATUS status = FimGetFlashFirmwareVersions(output, *length, versions, types, &chainDevice);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _FimPatchImage(output, *length, deviceId, *types);
}

// ---- FLB+ images ----

// Records the combo builder and the discrete extraction accept: the FLB+
// magic or the maker's vendor.
static BOOLEAN _FimReadPlusRecord(const u8* data, u32 size, u32 offset, FIM_FLB_RECORD* record) {
    return _FimReadFlbRecord(data, size, offset, record) && !record->Flb &&
           (record->FlbPlus || record->VendorId == OXA_MAKER_VENDOR_ID);
}

OXA_STATUS _FimTakeDiscreteImage(u16 deviceId, const u8* data, u32 dataSize, u8* output, u32* length, u16 type) {
    const u8* payload = nullptr;
    u32 payloadLength = 0;
    for (u32 offset = 0; offset < dataSize;) {
        FIM_FLB_RECORD record;
        if (!_FimReadPlusRecord(data, dataSize, offset, &record)) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        if (record.Type == type && _FimRecordListsDevice(&record, deviceId)) {
            if (record.PayloadLength > *length) {
                return FIM_STATUS_INVALID_IMAGE();
            }
            payload = record.Payload;
            payloadLength = record.PayloadLength;
        }
        offset = record.Next;
    }
    if (payload == nullptr) {
        return FIM_STATUS_INVALID_IMAGE();
    }
    memcpy(output, payload, payloadLength);
    *length = payloadLength;
    return OXA_SUCCESS;
}

OXA_STATUS FimStripFlbHeaderEx(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u8* output, u32* length,
                               u16 types) {
    if (data == nullptr || output == nullptr || length == nullptr || *length == 0 || dataSize == 0) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u16 deviceId = 0;
    if (FimReadDeviceId(adapter, &deviceId) != OXA_SUCCESS) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (!FimIsFlbPlus(data, dataSize)) {
        return FimStripFlbHeader(data, dataSize, output, length, deviceId);
    }
    u16 offered[FIM_MAX_IMAGE_TYPES] = {};
    u16 count = 0;
    OXA_STATUS status = FimGetFlashFirmwareImageTypes(adapter, data, dataSize, offered, &count);
    if (status != OXA_SUCCESS) {
        return status;
    }
    BOOLEAN listed = FALSE;
    for (u16 i = 0; i < count; i++) {
        listed = listed || offered[i] == types;
    }
    if (!listed) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    switch (types) {
    case FIM_IMAGE_ISCSI:
        // iSCSI firmware runs only behind a combo head.
        types |= FIM_IMAGE_COMBO;
        status = _FimBuildComboImage(deviceId, data, dataSize, output, length, types);
        break;
    case FIM_IMAGE_PXE:
    case FIM_IMAGE_FCOE:
    case FIM_IMAGE_EFI_X64:
    case FIM_IMAGE_EFI_OTHER:
    case FIM_IMAGE_EFI_64:
        status = _FimTakeDiscreteImage(deviceId, data, dataSize, output, length, types);
        break;
    default:
        status = _FimScanComboRules(adapter, data, dataSize, output, length, types);
        break;
    }
    if (status != OXA_SUCCESS) {
        return status;
    }
    return _FimPatchImage(output, *length, deviceId, types);
}

OXA_STATUS _FimScanComboRules(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u8* output, u32* length,
                              u16 types) {
    FIM_DEVICE_IDENTITY identity;
    if (_FimGet4PartDeviceId(adapter, &identity.DeviceId, &identity.VendorId, &identity.SubsystemId,
                             &identity.SubsystemVendorId) != OXA_SUCCESS) {
        return FIM_STATUS_ADAPTER_NOT_SUPPORTED();
    }
    // The rules record comes first in an FLB+ file.
    FIM_FLB_RECORD rules;
    if (!_FimReadFlbRecord(data, dataSize, 0, &rules) || !rules.FlbPlus || rules.Type != FIM_IMAGE_COMBO_RULES) {
        return FIM_STATUS_ADAPTER_NOT_SUPPORTED();
    }
    for (u32 at = 0; at < rules.PayloadLength && rules.PayloadLength - at >= FIM_COMBO_RULE_LENGTH;
         at += FIM_COMBO_RULE_LENGTH) {
        const u8* row = rules.Payload + at;
        if (FimGet16(row) == 0) {
            break;
        }
        const u16 subsystemVendor = FimGet16(row + 4);
        const u16 subsystem = FimGet16(row + 6);
        if (FimGet16(row) == OXA_MAKER_VENDOR_ID && FimGet16(row + 2) == identity.DeviceId &&
            (subsystemVendor == FIM_COMBO_ANY || subsystemVendor == identity.SubsystemVendorId) &&
            (subsystem == FIM_COMBO_ANY || subsystem == identity.SubsystemId) && FimGet16(row + 8) == types) {
            return _FimBuildComboImage(FimGet16(row + 2), data, dataSize, output, length, types);
        }
    }
    return FIM_STATUS_ADAPTER_NOT_SUPPORTED();
}

// ---- Combo assembly ----

namespace {

// The parts of a combo image, in the order they are laid out.
enum FimComboPart { PART_HEAD, PART_PXE, PART_ISCSI, PART_FCOE, PART_EFI_X64, PART_EFI_64, PART_EFI_OTHER, PART_COUNT };

struct FimComboPartRow {
    u16 Type;       // the record type that provides the part
    u16 Requested;  // the bits that request it
    u32 Entry;      // combo head: offset of its directory entry, 0 = none
    u32 SizeEntry;  // ... and of the part's size byte
};

const FimComboPartRow kComboParts[PART_COUNT] = {
    {FIM_IMAGE_COMBO, FIM_IMAGE_COMBO, 0, 0},
    {FIM_IMAGE_PXE, FIM_IMAGE_PXE, FIM_ROM_CLP_PXE, FIM_ROM_CLP_PXE_SIZE},
    {FIM_IMAGE_ISCSI, FIM_IMAGE_ISCSI, FIM_ROM_CLP_ISCSI, FIM_ROM_CLP_ISCSI_SIZE},
    {FIM_IMAGE_FCOE, FIM_IMAGE_FCOE, FIM_ROM_CLP_FCOE, FIM_ROM_CLP_FCOE_SIZE},
    {FIM_IMAGE_EFI_X64, FIM_IMAGE_EFI_X64, 0, 0},
    {FIM_IMAGE_EFI_64, FIM_IMAGE_EFI_64, 0, 0},
    {FIM_IMAGE_EFI_OTHER, FIM_IMAGE_EFI_OTHER, 0, 0},
};

}  // namespace

OXA_STATUS _FimBuildComboImage(u16 deviceId, const u8* data, u32 dataSize, u8* output, u32* length, u16 types) {
    if (data == nullptr || output == nullptr || length == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    BOOLEAN requested[PART_COUNT];
    const u8* part[PART_COUNT] = {};
    u32 partLength[PART_COUNT] = {};
    for (u32 p = 0; p < PART_COUNT; p++) {
        requested[p] = (types & kComboParts[p].Requested) != 0;
    }
    for (u32 offset = 0; offset < dataSize;) {
        FIM_FLB_RECORD record;
        if (!_FimReadPlusRecord(data, dataSize, offset, &record)) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        for (u32 p = 0; p < PART_COUNT; p++) {
            if (record.Type != kComboParts[p].Type || !requested[p]) {
                continue;
            }
            // The combo head serves every adapter.
            if (p == PART_HEAD || _FimRecordListsDevice(&record, deviceId)) {
                part[p] = record.Payload;
                partLength[p] = record.PayloadLength;
            }
        }
        offset = record.Next;
    }
    u64 total = 0;
    for (u32 p = 0; p < PART_COUNT; p++) {
        if (requested[p]) {
            if (part[p] == nullptr) {
                return FIM_STATUS_INVALID_IMAGE();
            }
            total += partLength[p];
        }
    }
    if (total > *length) {
        return FIM_STATUS_INVALID_IMAGE();
    }
    // The head's directory, its size byte and its PCI lengths are written
    // below: it must hold them.
    u32 headPcir = 0;
    if (requested[PART_HEAD]) {
        if (partLength[PART_HEAD] < FIM_ROM_CLP_HEADER_END) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        headPcir = FimGet16(part[PART_HEAD] + FIM_ROM_PCI_DATA);
        if (headPcir > partLength[PART_HEAD] || partLength[PART_HEAD] - headPcir < FIM_PCIR_LENGTH) {
            return FIM_STATUS_INVALID_IMAGE();
        }
    }
    for (u32 p = PART_PXE; p <= PART_FCOE; p++) {
        if (requested[p] && partLength[p] <= FIM_ROM_INIT_SIZE) {
            return FIM_STATUS_INVALID_IMAGE();
        }
    }

    u32 at = 0;
    if (requested[PART_HEAD]) {
        memcpy(output, part[PART_HEAD], partLength[PART_HEAD]);
        at = partLength[PART_HEAD];
    }
    u8* head = output;
    for (u32 p = PART_PXE; p <= PART_FCOE; p++) {
        if (!requested[p]) {
            continue;
        }
        memcpy(output + at, part[p], partLength[p]);
        if (requested[PART_HEAD]) {
            const u8 size = part[p][FIM_ROM_INIT_SIZE];
            FimPut32(head + kComboParts[p].Entry, at);
            head[kComboParts[p].SizeEntry] = size;
            u8* imageLength = head + headPcir + FIM_PCIR_IMAGE_LENGTH;
            FimPut16(imageLength, static_cast<u16>(FimGet16(imageLength) + partLength[p] / 512));
            if (head[FIM_ROM_INIT_SIZE] < size) {
                head[FIM_ROM_INIT_SIZE] = size;
            }
        }
        at += partLength[p];
    }
    if (requested[PART_HEAD]) {
        FimPut16(head + headPcir + FIM_PCIR_RUNTIME_LENGTH, head[FIM_ROM_INIT_SIZE]);
    }
    // Every requested EFI driver follows, x64 first, so that the length
    // counts exactly the bytes written.
    for (u32 p = PART_EFI_X64; p <= PART_EFI_OTHER; p++) {
        if (requested[p]) {
            memcpy(output + at, part[p], partLength[p]);
            at += partLength[p];
        }
    }
    *length = at;
    return OXA_SUCCESS;
}

// ---- Filtered copy of an image chain ----

namespace {

// A request of combo head, iSCSI, EFI x64 and PXE needs more flash than
// this.
const u32 kSmallestFlashForFullCombo = 0x5DC00;

enum FimChainKind { KIND_HEAD, KIND_ISCSI, KIND_FCOE, KIND_EFI, KIND_PXE, KIND_OTHER, KIND_COUNT };

// TRUE when the image's PCI device id list (if it has one) names the device.
BOOLEAN _FimDeviceListHolds(const u8* source, u32 sourceSize, const u8* pcir, u16 deviceId) {
    const u32 listOffset = FimGet16(pcir + FIM_PCIR_DEVICE_LIST);
    if (listOffset == 0) {
        return TRUE;
    }
    for (u64 at = static_cast<u64>(pcir - source) + listOffset; at + 2 <= sourceSize; at += 2) {
        const u16 id = FimGet16(source + at);
        if (id == 0) {
            return FALSE;
        }
        if (id == deviceId) {
            return TRUE;
        }
    }
    return FALSE;
}

void _FimRenewChecksums(u8* image, u32 length) {
    FimUpdateFlashFwChecksumPnP(image, length);
    const u32 covered = image[FIM_ROM_INIT_SIZE] * 512u;
    FimUpdateFlashFwChecksumRom(image, covered < length ? covered : length, FIM_ROM_CHECKSUM);
}

BOOLEAN _FimKindText(const u8* image, u32 available, const char* kind) {
    const u32 length = static_cast<u32>(strlen(kind)) + 1;
    return available >= FIM_ROM_KIND + length && memcmp(image + FIM_ROM_KIND, kind, length) == 0;
}

}  // namespace

OXA_STATUS FimCreateFlashImageToBuffer(const u8* source, u32 sourceSize, u8* output, u32* length, u32 flashSize,
                                       u16* types, const OXA_ADAPTER_VENDOR_INFO* vendorInfo) {
    if (source == nullptr || output == nullptr || length == nullptr || types == nullptr || vendorInfo == nullptr ||
        sourceSize == 0 || *length == 0 || (*types & 0x7Bu) == 0 || vendorInfo->DeviceId == 0) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const u16 requested = *types;
    if (flashSize < kSmallestFlashForFullCombo && (requested & 0x7Bu) == 0x5B) {
        return FIM_STATUS_IMAGE_TOO_BIG();
    }
    const u32 capacity = *length;
    const u32 limit = flashSize < capacity ? flashSize : capacity;
    const u16 masked = requested & 0x7Bu;
    const BOOLEAN shrink = (requested & FIM_SHRINK_COMBO) != 0 && (masked == 0x50 || masked == 0x43);
    const BOOLEAN pxeRequested = (requested & FIM_IMAGE_PXE) != 0;
    *length = 0;
    *types = 0;
    BOOLEAN seen[KIND_COUNT] = {};
    BOOLEAN headTaken = FALSE;
    u32 headPcir = 0;
    u32 out = 0;
    for (u32 offset = 0; offset < sourceSize;) {
        const u8* image = source + offset;
        const u32 available = sourceSize - offset;
        if (available < 2 || FimGet16(image) != FIM_ROM_SIGNATURE) {
            if (available >= 2 && FimGet16(image) == 0xFFFF) {
                break;  // erased flash
            }
            return FIM_STATUS_INVALID_IMAGE();
        }
        if (available < FIM_ROM_PCI_DATA + 2) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        const u32 pcirOffset = FimGet16(image + FIM_ROM_PCI_DATA);
        if (pcirOffset > available || available - pcirOffset < FIM_PCIR_LENGTH ||
            memcmp(image + pcirOffset, "PCIR", 4) != 0 ||
            FimGet16(image + pcirOffset + FIM_PCIR_VENDOR) != OXA_MAKER_VENDOR_ID) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        const u8* pcir = image + pcirOffset;
        u32 copy = FimGet16(pcir + FIM_PCIR_IMAGE_LENGTH) * 512u;
        // An image without a length, or longer than what is left, would make
        // the walk go round or read past the chain.
        if (copy == 0 || copy > available) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        FimChainKind kind = KIND_OTHER;
        u16 bits = FIM_IMAGE_UNKNOWN;
        BOOLEAN taken = FALSE;
        if (_FimKindText(image, available, "$CLP")) {
            kind = KIND_HEAD;
            bits = FIM_IMAGE_COMBO;
            taken = (requested & FIM_IMAGE_COMBO) != 0;
        } else if (_FimKindText(image, available, "$iSCSI")) {
            kind = KIND_ISCSI;
            bits = FIM_IMAGE_ISCSI;
            taken = (requested & FIM_IMAGE_ISCSI) != 0;
        } else if (_FimKindText(image, available, "$iFCoE")) {
            kind = KIND_FCOE;
            bits = FIM_IMAGE_FCOE;
            taken = (requested & FIM_IMAGE_FCOE) != 0;
        } else if (available >= FIM_ROM_EFI_SIGNATURE + 4 &&
                   FimGet32(image + FIM_ROM_EFI_SIGNATURE) == FIM_EFI_SIGNATURE) {
            kind = KIND_EFI;
            bits = available >= FIM_ROM_EFI_MACHINE + 2 && FimGet16(image + FIM_ROM_EFI_MACHINE) == FIM_EFI_MACHINE_64
                       ? static_cast<u16>(FIM_IMAGE_EFI_64 | FIM_IMAGE_EFI_X64)
                       : FIM_IMAGE_EFI_X64;
            taken = (requested & FIM_IMAGE_EFI_X64) != 0;
        } else {
            const u64 undi = static_cast<u64>(FimGet16(image + FIM_ROM_UNDI));
            if (available >= FIM_ROM_UNDI + 2 && undi + 4 <= available && memcmp(image + undi, "UNDI", 4) == 0) {
                kind = KIND_PXE;
                bits = FIM_IMAGE_PXE;
                taken = (requested & FIM_IMAGE_PXE) == FIM_IMAGE_PXE;
            } else {
                // An image of no known kind goes with the rest of the chain.
                taken = TRUE;
                copy = available;
            }
        }
        if (kind != KIND_OTHER) {
            if (seen[kind]) {
                return FIM_STATUS_INVALID_IMAGE();
            }
            seen[kind] = TRUE;
        }
        if (!taken) {
            offset += copy;
            continue;
        }
        u8 headCopy[FIM_ROM_CLP_HEADER_END] = {};
        if (kind == KIND_HEAD) {
            if (available < FIM_ROM_CLP_HEADER_END || pcirOffset + FIM_PCIR_LENGTH > copy) {
                return FIM_STATUS_INVALID_IMAGE();
            }
            memcpy(headCopy, image, sizeof(headCopy));
            if ((requested & FIM_IMAGE_ISCSI) == 0) {
                FimPut32(headCopy + FIM_ROM_CLP_ISCSI, 0);
                headCopy[FIM_ROM_CLP_ISCSI_SIZE] = 0;
            }
            if (!pxeRequested) {
                FimPut32(headCopy + FIM_ROM_CLP_PXE, 0);
                headCopy[FIM_ROM_CLP_PXE_SIZE] = 0;
            }
            const u32 iscsiPart = FimGet32(headCopy + FIM_ROM_CLP_ISCSI);
            const u32 pxePart = FimGet32(headCopy + FIM_ROM_CLP_PXE);
            if ((requested & FIM_IMAGE_ISCSI) != 0 && iscsiPart != 0) {
                copy = iscsiPart;
            } else if (pxeRequested && pxePart != 0 && iscsiPart == 0) {
                copy = pxePart;
            }
            if (copy < FIM_ROM_CLP_HEADER_END || copy < pcirOffset + FIM_PCIR_LENGTH || copy > available) {
                return FIM_STATUS_INVALID_IMAGE();
            }
        }
        if (static_cast<u64>(offset) + copy > limit || static_cast<u64>(out) + copy > capacity) {
            return FIM_STATUS_IMAGE_TOO_BIG();
        }
        if ((kind == KIND_HEAD || kind == KIND_PXE) &&
            !_FimDeviceListHolds(source, sourceSize, pcir, vendorInfo->DeviceId)) {
            return FIM_STATUS_ADAPTER_NOT_SUPPORTED();
        }
        u8* placed = output + out;
        memcpy(placed, image, copy);
        if (kind == KIND_HEAD) {
            memcpy(placed, headCopy, sizeof(headCopy));
        }
        if (kind != KIND_OTHER) {
            FimPut16(placed + pcirOffset + FIM_PCIR_DEVICE, vendorInfo->DeviceId);
        }
        u8* partPcir = placed + pcirOffset;
        const u8 parts512 = static_cast<u8>(copy / 512);
        if (kind == KIND_HEAD) {
            headTaken = TRUE;
            headPcir = pcirOffset;
            if (shrink) {
                placed[FIM_ROM_INIT_SIZE] = parts512;
            }
            placed[FIM_ROM_CLP_FLAG] = shrink ? 1 : 0;
            FimPut16(partPcir + FIM_PCIR_IMAGE_LENGTH, static_cast<u16>(copy / 512));
            if (FimGet16(partPcir + FIM_PCIR_RUNTIME_LENGTH) == 0) {
                FimPut16(partPcir + FIM_PCIR_RUNTIME_LENGTH, placed[FIM_ROM_INIT_SIZE]);
            }
            _FimRenewChecksums(placed, copy);
        }
        if ((kind == KIND_ISCSI || kind == KIND_FCOE)) {
            if (pxeRequested) {
                partPcir[FIM_PCIR_INDICATOR] = 0;
            }
            if (FimGet16(partPcir + FIM_PCIR_RUNTIME_LENGTH) == 0) {
                FimPut16(partPcir + FIM_PCIR_RUNTIME_LENGTH, placed[FIM_ROM_INIT_SIZE]);
            }
        }
        if (kind == KIND_ISCSI || kind == KIND_PXE || kind == KIND_FCOE) {
            _FimRenewChecksums(placed, copy);
            if (headTaken) {
                // The head is the first image of the output.
                u8* head = output;
                const u8 size = placed[FIM_ROM_INIT_SIZE];
                if (shrink && head[FIM_ROM_INIT_SIZE] + parts512 < 256) {
                    head[FIM_ROM_INIT_SIZE] = static_cast<u8>(head[FIM_ROM_INIT_SIZE] + parts512);
                }
                const u8 raised = static_cast<u8>(shrink || size > 251 ? size : size + 4);
                if (head[FIM_ROM_INIT_SIZE] < size) {
                    head[FIM_ROM_INIT_SIZE] = raised;
                }
                if (kind == KIND_ISCSI) {
                    FimPut32(head + FIM_ROM_CLP_ISCSI, out);
                    head[FIM_ROM_CLP_ISCSI_SIZE] = parts512;
                } else if (kind == KIND_PXE) {
                    FimPut32(head + FIM_ROM_CLP_PXE, out);
                    head[FIM_ROM_CLP_PXE_SIZE] = shrink ? parts512 : size;
                }
                u8* headData = head + headPcir;
                FimPut16(headData + FIM_PCIR_IMAGE_LENGTH,
                         static_cast<u16>(FimGet16(headData + FIM_PCIR_IMAGE_LENGTH) + parts512));
                headData[FIM_PCIR_INDICATOR] = 0;
                if (FimGet16(headData + FIM_PCIR_RUNTIME_LENGTH) < size) {
                    FimPut16(headData + FIM_PCIR_RUNTIME_LENGTH, raised);
                }
                _FimRenewChecksums(head, out + copy);
            }
        }
        *types |= bits;
        out += copy;
        offset += copy;
        if (kind == KIND_OTHER) {
            break;
        }
    }
    if (out == 0) {
        return FIM_STATUS_INVALID_IMAGE();
    }
    *length = out;
    return OXA_SUCCESS;
}
