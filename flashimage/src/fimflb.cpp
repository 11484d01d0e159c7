// FLB records, the combo rules and the readers of FLB files.
#include "fimflb.h"

#include "fimaccess.h"

#include <cstring>

// ---- Records ----

BOOLEAN FimIsFlbPlus(const u8* data, u32 size) {
    return data != nullptr && size >= 4 && memcmp(data, FIM_FLB_PLUS_MAGIC, 4) == 0;
}

BOOLEAN _FimReadFlbRecord(const u8* data, u32 size, u32 offset, FIM_FLB_RECORD* record) {
    memset(record, 0, sizeof(*record));
    if (data == nullptr || offset >= size || size - offset < 12) {
        return FALSE;
    }
    const u8* header = data + offset;
    const u32 left = size - offset;
    record->Flb = memcmp(header, FIM_FLB_MAGIC, 4) == 0;
    record->FlbPlus = memcmp(header, FIM_FLB_PLUS_MAGIC, 4) == 0;
    record->PayloadLength = FimGet32(header + FIM_FLB_PLUS_PAYLOAD_LENGTH);
    record->VendorId = FimGet16(header + FIM_FLB_PLUS_VENDOR);
    if (record->Flb) {
        record->HeaderLength = FIM_FLB_HEADER_LENGTH;
        record->DeviceIds = header + FIM_FLB_DEVICE_IDS;
        record->DeviceIdCount = FIM_FLB_DEVICE_ID_COUNT;
    } else {
        record->HeaderLength = header[FIM_FLB_PLUS_LENGTH];
        if (record->HeaderLength < FIM_FLB_PLUS_DEVICE_IDS) {
            return FALSE;
        }
        record->DeviceIds = header + FIM_FLB_PLUS_DEVICE_IDS;
        record->DeviceIdCount = (record->HeaderLength - FIM_FLB_PLUS_DEVICE_IDS) / 2;
    }
    if (left < record->HeaderLength || left - record->HeaderLength < record->PayloadLength) {
        return FALSE;
    }
    if (!record->Flb) {
        const u8* version = header + FIM_FLB_PLUS_VERSION;
        record->Version = static_cast<u16>(((version[0] & 0xF) << 12) | ((version[1] & 0xF) << 8) | version[2]);
        record->Type = FimGet16(header + FIM_FLB_PLUS_TYPE);
    }
    record->Header = header;
    record->Payload = header + record->HeaderLength;
    record->Next = offset + record->HeaderLength + record->PayloadLength;
    return TRUE;
}

BOOLEAN _FimRecordListsDevice(const FIM_FLB_RECORD* record, u16 deviceId) {
    if (deviceId == 0) {
        return FALSE;
    }
    for (u32 i = 0; i < record->DeviceIdCount; i++) {
        if (FimGet16(record->DeviceIds + 2 * i) == deviceId) {
            return TRUE;
        }
    }
    return FALSE;
}

// ---- The built-in combo rules ----

#define LE16(v) static_cast<u8>((v)&0xFF), static_cast<u8>(((v) >> 8) & 0xFF)
#define LE32(v) LE16((v)&0xFFFF), LE16(((v) >> 16) & 0xFFFF)
#define RULE(device, subsystem, types, flags)                                                                         \
    LE16(OXA_MAKER_VENDOR_ID), LE16(device), LE16(OXA_MAKER_VENDOR_ID), LE16(subsystem), LE16(types), LE16(flags), 0, \
        0, 0, 0

const u8 comborules[FIM_COMBO_RULES_LENGTH] = {
    'F',
    'L',
    'B',
    '+',
    FIM_FLB_PLUS_RULES_HEADER_LENGTH,
    0xA2,
    LE32(128u),
    LE16(OXA_MAKER_VENDOR_ID),
    'c',
    'o',
    'm',
    'b',
    'o',
    '_',
    'r',
    'u',
    'l',
    'e',
    's',
    '.',
    't',
    'x',
    1,
    1,
    1,
    LE16(FIM_IMAGE_COMBO_RULES),
    LE16(0),
    // 0x7B: combo head, FCoE, iSCSI, EFI x64 and PXE; 0x5B the same
    // without FCoE. Bit 1 of the flags is set in every row and not read.
    RULE(0x1514, 0x000B, 0x7B, 3),
    RULE(0x10F8, 0x000C, 0x7B, 3),
    RULE(0x150D, 0xA10C, 0x5B, 3),
    RULE(0x10FB, 0x7A11, 0x7B, 2),
    RULE(0x10C9, 0xA04C, 0x5B, 2),
    RULE(0x10E8, 0xA02C, 0x5B, 2),
    RULE(0x151C, 0xA03C, 0x5B, 2),
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

#undef RULE
#undef LE32
#undef LE16

static BOOLEAN _FimRuleMatches(const u8* row, const FIM_DEVICE_IDENTITY* identity) {
    const u16 subsystemVendor = FimGet16(row + 4);
    const u16 subsystem = FimGet16(row + 6);
    return FimGet16(row) == OXA_MAKER_VENDOR_ID && FimGet16(row + 2) == identity->DeviceId &&
           (subsystemVendor == FIM_COMBO_ANY || subsystemVendor == identity->SubsystemVendorId) &&
           (subsystem == FIM_COMBO_ANY || subsystem == identity->SubsystemId);
}

// Walks the rule rows of a combo-rules record (header and payload); each
// matching row goes to visit, which returns FALSE to stop.
template <typename Visit>
static void _FimForEachMatchingRule(const u8* record, u32 size, const FIM_DEVICE_IDENTITY* identity, Visit visit) {
    FIM_FLB_RECORD rules;
    if (!_FimReadFlbRecord(record, size, 0, &rules)) {
        return;
    }
    for (u32 at = 0; rules.PayloadLength - at >= FIM_COMBO_RULE_LENGTH && at < rules.PayloadLength;
         at += FIM_COMBO_RULE_LENGTH) {
        const u8* row = rules.Payload + at;
        if (FimGet16(row) == 0) {
            return;
        }
        if (_FimRuleMatches(row, identity) && !visit(row)) {
            return;
        }
    }
}

// The built-in rules count only when they are a combo-rules FLB+ file.
static BOOLEAN _FimBuiltInRulesUsable(void) {
    FIM_FLB_RECORD rules;
    return FimIsFlbPlus(comborules, sizeof(comborules)) &&
           _FimReadFlbRecord(comborules, sizeof(comborules), 0, &rules) && rules.Type == FIM_IMAGE_COMBO_RULES;
}

BOOLEAN FimRulesAcceptCombo(const FIM_DEVICE_IDENTITY* identity, u16 types) {
    if (!_FimBuiltInRulesUsable()) {
        return FALSE;
    }
    BOOLEAN accepted = FALSE;
    _FimForEachMatchingRule(comborules, sizeof(comborules), identity, [&](const u8* row) {
        accepted = FimGet16(row + 8) == types;
        return !accepted;
    });
    return accepted;
}

BOOLEAN FimRulesAcceptDiscrete(const FIM_DEVICE_IDENTITY* identity) {
    if (!_FimBuiltInRulesUsable()) {
        return TRUE;
    }
    BOOLEAN accepted = TRUE;
    _FimForEachMatchingRule(comborules, sizeof(comborules), identity, [&](const u8* row) {
        accepted = FimGet16(row + 8) == 0;
        return FALSE;
    });
    return accepted;
}

BOOLEAN FimRulesAllowFlashOperations(const FIM_DEVICE_IDENTITY* identity) {
    if (!_FimBuiltInRulesUsable()) {
        return TRUE;
    }
    BOOLEAN allowed = TRUE;
    _FimForEachMatchingRule(comborules, sizeof(comborules), identity, [&](const u8* row) {
        allowed = (FimGet16(row + 10) & FIM_COMBO_NO_FLASH_OPERATIONS) == 0;
        return FALSE;
    });
    return allowed;
}

BOOLEAN FimIsImageTypeCombo(u16 types) {
    const u16 masked = types & FIM_PREBOOT_IMAGE_MASK;
    if (masked == FIM_IMAGE_PXE) {
        return FALSE;
    }
    // The two PXE bits count as two, so PXE with anything else is combo.
    u32 bits = 0;
    for (u16 rest = masked; rest != 0; rest &= static_cast<u16>(rest - 1)) {
        bits++;
    }
    return bits > 1;
}

// ---- The adapter's identity ----

OXA_STATUS _FimGet4PartDeviceId(OXA_ADAPTER_HANDLE adapter, u16* device, u16* vendor, u16* subsystemId,
                                u16* subsystemVendor) {
    if (device == nullptr || vendor == nullptr || subsystemId == nullptr || subsystemVendor == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    // Only the maker's adapters carry its rules: the vendor is not read.
    *vendor = OXA_MAKER_VENDOR_ID;
    OXA_STATUS status = FimReadDeviceId(adapter, device);
    if (status == OXA_SUCCESS) {
        status = FimReadSubvendorId(adapter, subsystemVendor);
    }
    if (status == OXA_SUCCESS) {
        status = FimReadSubsystemId(adapter, subsystemId);
    }
    return status;
}

static BOOLEAN _FimAdapterIdentity(OXA_ADAPTER_HANDLE adapter, FIM_DEVICE_IDENTITY* identity) {
    return _FimGet4PartDeviceId(adapter, &identity->DeviceId, &identity->VendorId, &identity->SubsystemId,
                                &identity->SubsystemVendorId) == OXA_SUCCESS;
}

// ---- FLB readers ----

OXA_STATUS FimStripFlbHeader(const u8* data, u32 dataSize, u8* output, u32* outputLength, u16 deviceId) {
    if (data == nullptr || output == nullptr || outputLength == nullptr || dataSize == 0 || deviceId == 0) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    FIM_FLB_RECORD record;
    const OXA_STATUS status = _FimFindFlbRecord(data, dataSize, deviceId, &record);
    if (status != OXA_SUCCESS) {
        return status;
    }
    if (record.PayloadLength > *outputLength) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    memcpy(output, record.Payload, record.PayloadLength);
    *outputLength = record.PayloadLength;
    return OXA_SUCCESS;
}

OXA_STATUS _FimFindFlbRecord(const u8* data, u32 dataSize, u16 deviceId, FIM_FLB_RECORD* found) {
    for (u32 offset = 0; offset < dataSize;) {
        FIM_FLB_RECORD record;
        if (!_FimReadFlbRecord(data, dataSize, offset, &record) || !record.Flb ||
            record.VendorId != OXA_MAKER_VENDOR_ID || record.PayloadLength > FIM_FLB_MAX_PAYLOAD) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        if (_FimRecordListsDevice(&record, deviceId)) {
            *found = record;
            return OXA_SUCCESS;
        }
        offset = record.Next;
    }
    return FIM_STATUS_ADAPTER_NOT_SUPPORTED();
}

static void _FimAppendType(u16 types[], u16* count, u16 type) {
    if (*count < FIM_MAX_IMAGE_TYPES) {
        types[(*count)++] = type;
    }
}

u16 _FimGetComboImageTypes(OXA_ADAPTER_HANDLE adapter, const u8* record, u32 recordSize, u16 types[], u16* count) {
    FIM_DEVICE_IDENTITY identity;
    if (record == nullptr || types == nullptr || count == nullptr || !_FimAdapterIdentity(adapter, &identity)) {
        return 0;
    }
    u16 last = 0;
    _FimForEachMatchingRule(record, recordSize, &identity, [&](const u8* row) {
        last = FimGet16(row + 8);
        _FimAppendType(types, count, last);
        return TRUE;
    });
    return last;
}

OXA_STATUS FimGetFlashFirmwareImageTypes(OXA_ADAPTER_HANDLE adapter, const u8* data, u32 dataSize, u16 types[],
                                         u16* count) {
    if (adapter == nullptr || data == nullptr || types == nullptr || count == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (!FimIsFlbPlus(data, dataSize)) {
        return FIM_STATUS_INVALID_FLB_PLUS();
    }
    u16 deviceId = 0;
    const OXA_STATUS status = FimReadDeviceId(adapter, &deviceId);
    if (status != OXA_SUCCESS) {
        return status;
    }
    *count = 0;
    for (u32 offset = 0; offset < dataSize;) {
        FIM_FLB_RECORD record;
        if (!_FimReadFlbRecord(data, dataSize, offset, &record) || !record.FlbPlus ||
            record.VendorId != OXA_MAKER_VENDOR_ID) {
            return FIM_STATUS_INVALID_IMAGE();
        }
        if (record.Type == FIM_IMAGE_COMBO_RULES) {
            // An adapter that the rules name takes only its combo types.
            if (_FimGetComboImageTypes(adapter, record.Header, record.HeaderLength + record.PayloadLength, types,
                                       count) != 0) {
                return OXA_SUCCESS;
            }
        } else if (record.Type != FIM_IMAGE_COMBO && _FimRecordListsDevice(&record, deviceId)) {
            _FimAppendType(types, count, record.Type);
        }
        offset = record.Next;
    }
    return OXA_SUCCESS;
}
