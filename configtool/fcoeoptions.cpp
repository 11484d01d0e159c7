// Handlers of the FCoE section: world-wide-name prefixes and boot targets.
//
// They work on the -NIC port only and leave plain exit codes: 3 the port
// has no FCoE firmware, 5 an EEPROM read failed, 6 a write failed, 16 a
// value is invalid or the adapter has no SAN MAC address block. None of
// them updates the EEPROM checksum.
#include "tarvolin.h"

#include "access/src/device_i.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#define UTL_FCOE_NOT_CAPABLE 3u
#define UTL_FCOE_READ_FAILED 5u
#define UTL_FCOE_WRITE_FAILED 6u
#define UTL_FCOE_INVALID 16u

// Prints message and leaves code as the handler's result.
static void UtlFcoeFail(const char* message, u32 code) {
    printf("%s", message);
    gErrorMsgDisplayed = 1;
    UtlSetError(code);
}

// The -NIC port when it has FCoE firmware; NULL (with the result left)
// otherwise.
static UTL_PORT_RECORD* UtlFcoePort(void) {
    if (gParamNic >= gNumOfNic || !gNic[gParamNic].Selected) {
        UtlSetError(FIM_STATUS_INVALID_ADAPTER());
        return nullptr;
    }
    UTL_PORT_RECORD* record = &gNic[gParamNic];
    if ((record->PrebootCapability & FIM_IMAGE_FCOE) == 0) {
        UtlFcoeFail("\nERROR: Adapter is not FCoE Capable ", UTL_FCOE_NOT_CAPABLE);
        return nullptr;
    }
    return record;
}

// A pointer word that does not point anywhere.
static BOOLEAN UtlIsEmptyPointer(u16 pointer) {
    return pointer == 0 || pointer == 0xFFFF;
}

// ---- Prefixes ----

static void UtlFcoePrefix(const char* text, u32 wordInBlock, const char* invalid, const char* updating) {
    UTL_PORT_RECORD* record = UtlFcoePort();
    if (record == nullptr) {
        return;
    }
    u8 prefix[2] = {0, 0};
    char stop = 0;
    if (StringToHex(text, prefix, sizeof(prefix), &stop) != sizeof(prefix)) {
        UtlFcoeFail(invalid, UTL_FCOE_INVALID);
        return;
    }
    u16 sanBlock = 0;
    if (OxaReadEeprom16(record->Adapter, FIM_EEPROM_SAN_MAC_POINTER, &sanBlock) != OXA_SUCCESS) {
        UtlFcoeFail("\nERROR: EEPROM Read Failed", UTL_FCOE_READ_FAILED);
        return;
    }
    if (UtlIsEmptyPointer(sanBlock)) {
        UtlFcoeFail("\nERROR: No SAN MAC Address block found. Cannot write Prefix", UTL_FCOE_INVALID);
        return;
    }
    u16 prefixBlock = 0;
    if (OxaReadEeprom16(record->Adapter, FIM_EEPROM_ALT_SAN_MAC_POINTER, &prefixBlock) != OXA_SUCCESS) {
        UtlFcoeFail("\nERROR: EEPROM Read Failed", UTL_FCOE_READ_FAILED);
        return;
    }
    if (UtlIsEmptyPointer(prefixBlock)) {
        // No block to hold the prefix: nothing to do, and nothing failed.
        return;
    }
    printf("%s", updating);
    fflush(stdout);
    // The first byte given is the low half of the word.
    const u16 word = static_cast<u16>(prefix[0] | prefix[1] << 8);
    if (OxaWriteEeprom16(record->Adapter, prefixBlock + wordInBlock, word) != OXA_SUCCESS) {
        UtlFcoeFail("\nERROR: EEPROM Write Failed", UTL_FCOE_WRITE_FAILED);
        return;
    }
    printf("Done.\n");
    UtlSetError(OXA_SUCCESS);
}

void UtlFcoeWWPNPrefix(void) {
    UtlFcoePrefix(gpWwpnPrefix, FIM_WWPN_PREFIX_WORD, "\nERROR: Invalid WWPN Prefix.",
                  "\nUpdating WWPN Prefix in Adapter...");
}

void UtlFcoeWWNNPrefix(void) {
    UtlFcoePrefix(gpWwnnPrefix, FIM_WWNN_PREFIX_WORD, "\nERROR: Invalid WWNN Prefix.",
                  "\nUpdating WWNN Prefix in Adapter...");
}

// ---- Boot targets ----

// A WWPN is 16 hexadecimal digits, or 8 bytes with 7 separators.
#define UTL_WWPN_DIGITS 16u
#define UTL_WWPN_SEPARATED 23u

void UtlFcoeTargetConfig(void) {
    UTL_PORT_RECORD* record = UtlFcoePort();
    if (record == nullptr) {
        return;
    }
    OXA_ADAPTER_HANDLE adapter = record->Adapter;
    u16 pointer = 0;
    if (OxaReadEeprom16(adapter, FIM_EEPROM_ISCSI_POINTER_10GBE, &pointer) != OXA_SUCCESS) {
        UtlFcoeFail("\nERROR: EEPROM Read Failed", UTL_FCOE_READ_FAILED);
        return;
    }
    u16 signature = 0;
    if (!UtlIsEmptyPointer(pointer) && OxaReadEeprom16(adapter, pointer, &signature) != OXA_SUCCESS) {
        UtlFcoeFail("\nERROR: EEPROM Read Failed", UTL_FCOE_READ_FAILED);
        return;
    }
    const u32 function = OXA_LOCATION_FUNCTION(record->Location);
    if (UtlIsEmptyPointer(pointer) || signature != FIM_ISCSI_SIGNATURE || function > 1 ||
        gParamTarget >= FIM_FCOE_TARGET_COUNT) {
        UtlSetError(FIM_STATUS_BAD_PARAMETER());
        return;
    }
    const u32 first = pointer + (function == 0 ? FIM_FCOE_BLOCK_FUNCTION0 : FIM_FCOE_BLOCK_FUNCTION1) +
                      FIM_FCOE_FIRST_TARGET_WORD + FIM_FCOE_TARGET_WORDS * gParamTarget;
    u8 target[sizeof(_FIM_FCOE_TARGET)];
    for (u32 i = 0; i < FIM_FCOE_TARGET_WORDS; i++) {
        u16 word = 0;
        if (OxaReadEeprom16(adapter, first + i, &word) != OXA_SUCCESS) {
            UtlFcoeFail("\nERROR: EEPROM Read Failed", UTL_FCOE_READ_FAILED);
            return;
        }
        target[2 * i] = static_cast<u8>(word);
        target[2 * i + 1] = static_cast<u8>(word >> 8);
    }
    if (RuxIsParameterPresent("WWPN", gParams, nullptr)) {
        const size_t length = gpTargetWwpn != nullptr ? strlen(gpTargetWwpn) : 0;
        u8 wwpn[8];
        char stop = 0;
        if ((length != UTL_WWPN_DIGITS && length != UTL_WWPN_SEPARATED) ||
            StringToHex(gpTargetWwpn, wwpn, sizeof(wwpn), &stop) != sizeof(wwpn)) {
            UtlFcoeFail("\nERROR: Invalid Worldwide Name", UTL_FCOE_INVALID);
            return;
        }
        memcpy(target + offsetof(_FIM_FCOE_TARGET, Wwpn), wwpn, sizeof(wwpn));
    }
    if (RuxIsParameterPresent("FCOELUN", gParams, nullptr)) {
        target[offsetof(_FIM_FCOE_TARGET, Lun)] = static_cast<u8>(gParamFcoeLun);
        target[offsetof(_FIM_FCOE_TARGET, Lun) + 1] = static_cast<u8>(gParamFcoeLun >> 8);
    }
    if (RuxIsParameterPresent("FCOEVLAN", gParams, nullptr)) {
        target[offsetof(_FIM_FCOE_TARGET, Vlan)] = static_cast<u8>(gParamFcoeVlan);
        target[offsetof(_FIM_FCOE_TARGET, Vlan) + 1] = static_cast<u8>(gParamFcoeVlan >> 8);
    }
    if (RuxIsParameterPresent("BOOTORDER", gParams, nullptr)) {
        target[offsetof(_FIM_FCOE_TARGET, BootOrder)] = gParamBootOrder;
        memset(target + offsetof(_FIM_FCOE_TARGET, Reserved), 0, sizeof(_FIM_FCOE_TARGET::Reserved));
    }
    printf("\nUpdating FCoE Target Configuration for NIC %d...", gParamNic + 1);
    fflush(stdout);
    for (u32 i = 0; i < FIM_FCOE_TARGET_WORDS; i++) {
        const u16 word = static_cast<u16>(target[2 * i] | target[2 * i + 1] << 8);
        if (OxaWriteEeprom16(adapter, first + i, word) != OXA_SUCCESS) {
            UtlFcoeFail("\nERROR: EEPROM Write Failed", UTL_FCOE_WRITE_FAILED);
            return;
        }
    }
    printf("Done.\n");
    UtlSetError(OXA_SUCCESS);
}
