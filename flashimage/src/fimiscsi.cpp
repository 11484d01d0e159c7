// Finding and checking the iSCSI boot block of an adapter's EEPROM.
#include "fimiscsi.h"

#include "access/src/device_i.h"

// The gigabit controllers of adapter module 0 from this MAC type on keep
// the block behind word 0x3D; the first two 10-gigabit generations behind
// word 0x17. Other adapters have none.
#define FIM_ISCSI_FIRST_GIGABIT_MAC_TYPE 20u
#define FIM_MIKA_MAC_TYPE_ZRM 0x30001u
#define FIM_MIKA_MAC_TYPE_ZRN 0x30002u

OXA_STATUS FimGetIscsiPointerWord(OXA_ADAPTER_HANDLE adapter, u16* word) {
    if (adapter == nullptr || word == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const OXA_MAC_TYPE type = OxaGetMacType(adapter);
    if ((type >> 16) == 0 && type >= FIM_ISCSI_FIRST_GIGABIT_MAC_TYPE) {
        *word = FIM_EEPROM_ISCSI_POINTER_GIGABIT;
    } else if (type == FIM_MIKA_MAC_TYPE_ZRM || type == FIM_MIKA_MAC_TYPE_ZRN) {
        *word = FIM_EEPROM_ISCSI_POINTER_10GBE;
    } else {
        return FIM_STATUS_ADAPTER_NOT_SUPPORTED();
    }
    return OXA_SUCCESS;
}

u32 FimIscsiPortParts(u16 lengthBytes) {
    switch (lengthBytes) {
    case FIM_ISCSI_LENGTH_ONE_PORT:
        return 1;
    case FIM_ISCSI_LENGTH_TWO_PORTS:
        return 2;
    case FIM_ISCSI_LENGTH_FOUR_PORTS:
        return 4;
    default:
        return 0;
    }
}

OXA_STATUS FimVerifyIscsiBlock(OXA_ADAPTER_HANDLE adapter, u16* start, u16* lengthBytes) {
    if (start != nullptr) {
        *start = 0;
    }
    if (lengthBytes != nullptr) {
        *lengthBytes = 0;
    }
    if (adapter == nullptr || start == nullptr || lengthBytes == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION location;
    if (OxaGetAdapterLocation(adapter, &location) != OXA_SUCCESS) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    u16 pointerWord = 0;
    const OXA_STATUS chosen = FimGetIscsiPointerWord(adapter, &pointerWord);
    if (chosen != OXA_SUCCESS) {
        return chosen;
    }
    u16 pointer = 0;
    if (OxaReadEeprom16(adapter, pointerWord, &pointer) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    // The words below 0x40 hold the adapter's own settings: a pointer there,
    // like an erased one, means that no block has been set up.
    if (pointer < FIM_ISCSI_LOWEST_BLOCK_WORD || pointer == 0xFFFF) {
        *start = FIM_NO_ISCSI_BLOCK;
        return OXA_SUCCESS;
    }
    u16 signature = 0;
    u16 length = 0;
    if (OxaReadEeprom16(adapter, pointer, &signature) != OXA_SUCCESS ||
        OxaReadEeprom16(adapter, pointer + 1u, &length) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    if (signature != FIM_ISCSI_SIGNATURE) {
        return FIM_STATUS_INVALID_ISCSI();
    }
    // The shorter blocks hold the parts of the first one or two functions
    // only; the longest serves any function (the callers refuse the
    // functions it has no part for).
    const u32 parts = FimIscsiPortParts(length);
    if (parts == 0 || (parts < 4 && OXA_LOCATION_FUNCTION(location) >= parts)) {
        return FIM_STATUS_INVALID_ISCSI();
    }
    u32 eepromWords = 0;
    if (OxaGetEepromSize(adapter, &eepromWords) != OXA_SUCCESS || pointer + length / 2u > eepromWords) {
        return FIM_STATUS_INVALID_ISCSI();
    }
    *start = pointer;
    *lengthBytes = length;
    return OXA_SUCCESS;
}
