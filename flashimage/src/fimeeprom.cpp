// Boot settings kept in the EEPROM: the PXE setup and mode words of a PCI
// function and the FCoE block of a port, with the hexadecimal reader of
// world-wide names.
#include "fimeeprom.h"

#include "access/src/device_i.h"
#include "fimflash.h"
#include "fimidentity.h"
#include "fimiscsi.h"

#include <cstring>

// ---- The image as a whole ----

// The word the gigabit families keep their EEPROM checksum in; the older
// families keep theirs in the last word of the chip.
#define FIM_GIGABIT_CHECKSUM_WORD 0x3Fu

static u16 FimWordOrZero(OXA_ADAPTER_HANDLE adapter, u32 word) {
    u16 value = 0;
    if (OxaReadEeprom16(adapter, word, &value) != OXA_SUCCESS) {
        return 0;
    }
    return value;
}

BOOLEAN FimEepromImageHolds(OXA_ADAPTER_HANDLE adapter) {
    OXA_DEVICE_LOCATION location;
    memset(&location, 0, sizeof(location));
    if (OxaGetAdapterLocation(adapter, &location) != OXA_SUCCESS) {
        return FALSE;
    }
    u16 checksum = 0;
    const OXA_STATUS status = OxaCalculateEepromChecksum(adapter, &checksum);
    switch (OxaGetDeviceFamily(&location)) {
    case 0:
        return status == OXA_SUCCESS && FimWordOrZero(adapter, FIM_GIGABIT_CHECKSUM_WORD) == checksum;
    case 1:
    case 2: {
        u32 words = 0;
        if (status != OXA_SUCCESS || OxaGetEepromSize(adapter, &words) != OXA_SUCCESS || words == 0) {
            return FALSE;
        }
        return FimWordOrZero(adapter, words - 1) == checksum;
    }
    case 3:
        // The module compares the stored checksum itself.
        return status == OXA_SUCCESS;
    default:
        // The other modules keep their checksum where only they find it.
        return TRUE;
    }
}

// ---- The setup and mode words of a PCI function ----

struct FimBootWords {
    u16 Setup;
    u16 Mode;
};
// Functions 4 to 7 have no words of their own and use those of function 0.
static const FimBootWords kBootWords[8] = {
    {FIM_EEPROM_PORT_SETUP_FUNCTION0, FIM_EEPROM_PORT_MODE_FUNCTION0},
    {FIM_EEPROM_PORT_SETUP_FUNCTION1, FIM_EEPROM_PORT_MODE_FUNCTION1},
    {FIM_EEPROM_PORT_SETUP_FUNCTION2, FIM_EEPROM_PORT_MODE_FUNCTION2},
    {FIM_EEPROM_PORT_SETUP_FUNCTION3, FIM_EEPROM_PORT_MODE_FUNCTION3},
    {FIM_EEPROM_PORT_SETUP_FUNCTION0, FIM_EEPROM_PORT_MODE_FUNCTION0},
    {FIM_EEPROM_PORT_SETUP_FUNCTION0, FIM_EEPROM_PORT_MODE_FUNCTION0},
    {FIM_EEPROM_PORT_SETUP_FUNCTION0, FIM_EEPROM_PORT_MODE_FUNCTION0},
    {FIM_EEPROM_PORT_SETUP_FUNCTION0, FIM_EEPROM_PORT_MODE_FUNCTION0},
};

OXA_STATUS FimGetPortBootWords(OXA_ADAPTER_HANDLE adapter, u16* setupWord, u16* modeWord) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u8 function = 0;
    const OXA_STATUS status = FimGetFunctionNumber(adapter, &function);
    if (status != OXA_SUCCESS) {
        return status;
    }
    const FimBootWords& words = kBootWords[function & 7u];
    if (setupWord != nullptr) {
        *setupWord = words.Setup;
    }
    if (modeWord != nullptr) {
        *modeWord = words.Mode;
    }
    return OXA_SUCCESS;
}

// Reads the word, replaces the bits of mask with value, writes it back and,
// when asked, updates the checksum. A failed read writes nothing.
OXA_STATUS FimEditBootWord(OXA_ADAPTER_HANDLE adapter, FimBootWord which, u16 mask, u16 value, BOOLEAN checksum) {
    u16 setupWord = 0;
    u16 modeWord = 0;
    const OXA_STATUS located = FimGetPortBootWords(adapter, &setupWord, &modeWord);
    if (located != OXA_SUCCESS) {
        return located;
    }
    const u16 word = which == FIM_SETUP_WORD ? setupWord : modeWord;
    u16 contents = 0;
    if (OxaReadEeprom16(adapter, word, &contents) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    contents = static_cast<u16>((contents & ~mask) | (value & mask));
    if (OxaWriteEeprom16(adapter, word, contents) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    if (checksum && OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}

// The mode-word options whose bit says "disabled": enable 1 clears it.
static OXA_STATUS FimEnableModeOption(OXA_ADAPTER_HANDLE adapter, u16 bit, u8 enable) {
    return FimEditBootWord(adapter, FIM_MODE_WORD, bit, enable == 1 ? 0 : bit, Global_CalculateChecksum == 1);
}

OXA_STATUS FimEnableSetupMenu(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimEnableModeOption(adapter, FIM_MODE_SETUP_MENU_DISABLED, enable);
}

OXA_STATUS FimEnableTitleMessage(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimEnableModeOption(adapter, FIM_MODE_TITLE_MESSAGE_DISABLED, enable);
}

OXA_STATUS FimEnableProtocolSelection(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimEnableModeOption(adapter, FIM_MODE_PROTOCOL_SELECTION_DISABLED, enable);
}

OXA_STATUS FimEnableBootOrderSelection(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimEnableModeOption(adapter, FIM_MODE_BOOT_ORDER_SELECTION_DISABLED, enable);
}

OXA_STATUS FimEnableContinuousRetry(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimEditBootWord(adapter, FIM_MODE_WORD, FIM_MODE_CONTINUOUS_RETRY,
                           enable == 1 ? FIM_MODE_CONTINUOUS_RETRY : 0, Global_CalculateChecksum == 1);
}

OXA_STATUS FimEnableDefaultNoxConfiguration(OXA_ADAPTER_HANDLE adapter) {
    u16 setupWord = 0;
    u16 modeWord = 0;
    const OXA_STATUS located = FimGetPortBootWords(adapter, &setupWord, &modeWord);
    if (located != OXA_SUCCESS) {
        return located;
    }
    if (OxaWriteEeprom16(adapter, setupWord, FIM_DEFAULT_PORT_SETUP) != OXA_SUCCESS ||
        OxaWriteEeprom16(adapter, modeWord, FIM_DEFAULT_PORT_MODE) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    if (Global_CalculateChecksum == 1 && OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}

OXA_STATUS FimSetSpeedDuplex(OXA_ADAPTER_HANDLE adapter, u32 mode) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    // Forcing the link only means something on copper; the 10-gigabit
    // family keeps no forced link for the boot firmware.
    if (FimGetFamilyType(adapter) == FIM_FAMILY_MIKA || OxaGetMediaType(adapter) != OXA_MEDIA_COPPER) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    u16 field = 0;
    switch (mode) {
    case FIM_SPEED_10_HALF:
        field = FIM_SETUP_FORCED_10_HALF;
        break;
    case FIM_SPEED_10_FULL:
        field = FIM_SETUP_FORCED_10_FULL;
        break;
    case FIM_SPEED_100_HALF:
        field = FIM_SETUP_FORCED_100_HALF;
        break;
    case FIM_SPEED_100_FULL:
        field = FIM_SETUP_FORCED_100_FULL;
        break;
    default:
        field = 0;  // auto-negotiation
        break;
    }
    return FimEditBootWord(adapter, FIM_SETUP_WORD, FIM_SETUP_FORCED_LINK_MASK, field, Global_CalculateChecksum == 1);
}

OXA_STATUS FimGetSetupMenuStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}
OXA_STATUS FimGetTitleMessageStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}
OXA_STATUS FimGetProtocolSelectionStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}
OXA_STATUS FimGetBootOrderSelectionStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}
OXA_STATUS FimGetContinuousRetryStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}
OXA_STATUS FimSetBootProtocol(OXA_ADAPTER_HANDLE, u32) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

// ---- FCoE ----

static BOOLEAN FimIsHexDigit(char c, u8* value) {
    if (c >= '0' && c <= '9') {
        *value = static_cast<u8>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        *value = static_cast<u8>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        *value = static_cast<u8>(c - 'A' + 10);
    } else {
        return FALSE;
    }
    return TRUE;
}

u32 StringToHex(const char* text, u8* out, u8 maxBytes, char* stop) {
    u32 made = 0;
    BOOLEAN highHalf = TRUE;
    const char* p = text != nullptr ? text : "";
    for (; *p != '\0' && made < maxBytes; p++) {
        u8 digit = 0;
        if (FimIsHexDigit(*p, &digit)) {
            if (highHalf) {
                out[made] = static_cast<u8>(digit << 4);
            } else {
                out[made] = static_cast<u8>(out[made] | digit);
                made++;
            }
            highHalf = !highHalf;
        } else if (*p != '-' && *p != '.' && *p != ':' && *p != ',' && *p != '"') {
            break;
        }
    }
    if (stop != nullptr) {
        *stop = *p;
    }
    return made;
}

// The first word of the port's FCoE block, after the same checks as the
// target handler makes.
static OXA_STATUS FimLocateFcoeBlock(OXA_ADAPTER_HANDLE adapter, u32* first) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    u16 capability = 0;
    if (OxaReadEeprom16(adapter, FIM_EEPROM_PREBOOT_CAPABILITY, &capability) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    if ((capability & FIM_IMAGE_FCOE) == 0) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_DEVICE_LOCATION* location =
        static_cast<OXA_DEVICE_LOCATION*>(_OxaAllocateMemory(sizeof(OXA_DEVICE_LOCATION), __FILE__, __LINE__));
    if (location == nullptr) {
        return FIM_STATUS_RESOURCE_ALLOCATION();
    }
    const OXA_STATUS located = OxaGetAdapterLocation(adapter, location);
    const u32 function = OXA_LOCATION_FUNCTION(*location);
    _OxaFreeMemory(location, __FILE__, __LINE__);
    if (located != OXA_SUCCESS) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    u16 pointer = 0;
    u16 signature = 0;
    if (OxaReadEeprom16(adapter, FIM_EEPROM_ISCSI_POINTER_10GBE, &pointer) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    if (pointer == 0 || pointer == 0xFFFF) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (OxaReadEeprom16(adapter, pointer, &signature) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    if (signature != FIM_ISCSI_SIGNATURE || function > 1) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    *first = pointer + (function == 0 ? FIM_FCOE_BLOCK_FUNCTION0 : FIM_FCOE_BLOCK_FUNCTION1);
    return OXA_SUCCESS;
}

OXA_STATUS FimReadFcoeBlock(OXA_ADAPTER_HANDLE adapter, u16 block[FIM_FCOE_BLOCK_WORDS]) {
    u32 first = 0;
    const OXA_STATUS located = FimLocateFcoeBlock(adapter, &first);
    if (located != OXA_SUCCESS) {
        return located;
    }
    if (block == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    for (u32 i = 0; i < FIM_FCOE_BLOCK_WORDS; i++) {
        if (OxaReadEeprom16(adapter, first + i, &block[i]) != OXA_SUCCESS) {
            return FIM_STATUS_EEPROM_READ();
        }
    }
    return OXA_SUCCESS;
}

OXA_STATUS FimWriteFcoeBlock(OXA_ADAPTER_HANDLE adapter, const u16 block[FIM_FCOE_BLOCK_WORDS]) {
    u32 first = 0;
    const OXA_STATUS located = FimLocateFcoeBlock(adapter, &first);
    if (located != OXA_SUCCESS) {
        return located;
    }
    if (block == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    for (u32 i = 0; i < FIM_FCOE_BLOCK_WORDS; i++) {
        if (OxaWriteEeprom16(adapter, first + i, block[i]) != OXA_SUCCESS) {
            return FIM_STATUS_EEPROM_WRITE();
        }
    }
    return OXA_SUCCESS;
}
