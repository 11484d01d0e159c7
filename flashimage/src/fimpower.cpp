// Wake-on-LAN and power management: which ports can wake the system from
// the network, and the EEPROM bits of Wake-on-LAN, APM wake-up, PME# and
// legacy wake-up of each controller family.
#include "fimpower.h"

#include "fimflash.h"
#include "fimidentity.h"

#include "access/src/device_i.h"
#include "access/src/pci_i.h"

#include <initializer_list>

// OEM subsystem vendors with boards whose second ports cannot wake.
#define UTL_OEM_SUBVENDOR_B 0x1734u
#define FIM_OEM_SUBVENDOR_D 0x103Cu

// Word 3 bit 11: the port is LAN on motherboard, whose second function
// may wake the system where an add-in card's may not.
#define FIM_EEPROM_COMPATIBILITY 0x03u
#define FIM_COMPATIBILITY_LOM 0x0800u

// The 10-gigabit device that keeps its Wake-on-LAN bit only when its
// subsystem id is not the one of the board without it.
#define FIM_WOL_ANY_SUBSYSTEM_DEVICE 0x10F8u
#define FIM_WOL_REFUSED_SUBSYSTEM 0x000Cu

static u16 FimWordOrZero(OXA_ADAPTER_HANDLE adapter, u32 word) {
    u16 value = 0;
    if (FimReadEeprom16(adapter, word, &value, nullptr, 0) != OXA_SUCCESS) {
        value = 0;
    }
    return value;
}

// ---- Support ----

// The support rules for a port of the given family; the callers that go
// on to write look the family up once and pass it along.
static u8 FimIsWakeOnLanSupportedFor(OXA_ADAPTER_HANDLE adapter, FIM_FAMILY_TYPE type) {
    u8 f = 0;
    OXA_DEVICE_LOCATION location;
    OXA_ADAPTER_VENDOR_INFO info;
    if (FimGetFunctionNumber(adapter, &f) != OXA_SUCCESS || OxaGetAdapterLocation(adapter, &location) != OXA_SUCCESS ||
        OxaGetVendorInformation(adapter, &info) != OXA_SUCCESS) {
        return 1;
    }
    const u32 d = OXA_LOCATION_DEVICE(location);
    const u16 v = info.VendorId;
    u16 device = info.DeviceId;
    const u16 sv = info.SubsystemVendorId;
    const u16 sd = info.SubsystemId;
    u8 answer = 1;

    if (type == 2 || type == 3 || type == 4) {
        answer = 0;
    } else if ((device == 0x10B5 && (d == 6 || (d == 4 && f == 1))) ||
               FimIsOneOf(device, {0x1009, 0x100F, 0x1011, 0x101D}) || sd == 0x10F0 || type == 11 ||
               (f == 1 && (device == 0x1012 || device == 0x107A)) ||
               (device == 0x1079 && v == OXA_MAKER_VENDOR_ID && sd == 0x12A6 && sv == FIM_OEM_SUBVENDOR_D) ||
               (device == 0x107A && v == OXA_MAKER_VENDOR_ID && sd == 0x107A && sv == FIM_OEM_SUBVENDOR_D) ||
               device == 0x108A) {
        answer = 0;
    }

    if (device == 0x10D6) {
        if (sv == OXA_MAKER_VENDOR_ID && sd == 0x147A) {
            device = 0x10E2;
        } else {
            answer = 0;
        }
    }
    if (FimIsOneOf(device, {0x105E, 0x105F, 0x10C9, 0x10E6}) && f == 1) {
        answer = 0;
        if ((device == 0x105E && sd == 0x135E && sv == OXA_MAKER_VENDOR_ID) ||
            (FimWordOrZero(adapter, FIM_EEPROM_COMPATIBILITY) & FIM_COMPATIBILITY_LOM) != 0) {
            answer = 1;
        }
    }
    BOOLEAN checkBusBelow = TRUE;
    if (sv == UTL_OEM_SUBVENDOR_B && device == 0x150A) {
        if (v == OXA_MAKER_VENDOR_ID && sd == 0x11A7 && f != 0) {
            answer = 0;
        }
        checkBusBelow = FALSE;
    }
    if (checkBusBelow && FimIsOneOf(device, {0x10A4, 0x10BC, 0x10A5, 0x10E2, 0x10E8, 0x1526, 0x10D5})) {
        if (f == 1) {
            answer = 0;
        } else if (f == 0 && location.Bus > 0) {
            // Of a controller whose functions appear again on the next bus
            // only the first appearance wakes the system. Bus 0 has no bus
            // below it to look at.
            OXA_DEVICE_LOCATION below = location;
            below.Bus = static_cast<u8>(location.Bus - 1);
            const _OXA_LOCATION_WORDS words = OxaLocationWords(&below);
            u32 dword0 = 0;
            if (OxaReadPciConfig32(words.Word[0], words.Word[1], words.Word[2], words.Word[3], 0, &dword0) ==
                    OXA_SUCCESS &&
                (dword0 >> 16) == device) {
                answer = 0;
            }
        }
    }
    if (type == FIM_FAMILY_FOUR_PORT && f != 0 &&
        ((sv == OXA_MAKER_VENDOR_ID && FimIsOneOf(sd, {0x0001, 0x0002, 0x12A1, 0x12A2, 0x12B1, 0x12B2})) ||
         (sv == FIM_OEM_SUBVENDOR_D && sd == 0x1780) ||
         (sv == UTL_OEM_SUBVENDOR_B && device == 0x150E && v == OXA_MAKER_VENDOR_ID && sd == 0x11A8))) {
        answer = 0;
    }
    if (type == 11 || type == FIM_FAMILY_MIKA) {
        answer = 0;
    }
    return answer;
}

u8 FimIsWakeOnLanSupported(OXA_ADAPTER_HANDLE adapter) {
    if (adapter == nullptr) {
        return 1;
    }
    return FimIsWakeOnLanSupportedFor(adapter, FimGetFamilyType(adapter));
}

// TRUE for the device whose subsystem id decides on its own whether the
// port has the setting, so that the support rules are not asked.
static BOOLEAN FimSkipsSupportTest(OXA_ADAPTER_HANDLE adapter, OXA_STATUS* subsystemStatus) {
    u16 device = 0;
    u16 subsystem = 0;
    const OXA_STATUS deviceStatus = FimReadDeviceId(adapter, &device);
    const OXA_STATUS status = FimReadSubsystemId(adapter, &subsystem);
    if (subsystemStatus != nullptr) {
        *subsystemStatus = status;
    }
    return deviceStatus == OXA_SUCCESS && status == OXA_SUCCESS && device == FIM_WOL_ANY_SUBSYSTEM_DEVICE &&
           subsystem != FIM_WOL_REFUSED_SUBSYSTEM;
}

// ---- The words ----

enum FimWakeBit { FIM_WAKE_ON_LAN, FIM_WAKE_APM };

// The word and bit of the family's Wake-on-LAN state or APM enable.
// Families without one: "Invalid adapter selected" for the state,
// "Unsupported feature" for APM.
static OXA_STATUS FimWakeWord(OXA_ADAPTER_HANDLE adapter, FIM_FAMILY_TYPE type, FimWakeBit which, u32* word, u16* bit) {
    static const u16 kFourPortWord[] = {0x24, 0xA4, 0xE4, 0x124};
    const OXA_STATUS none = which == FIM_WAKE_ON_LAN ? FIM_STATUS_INVALID_ADAPTER() : FIM_STATUS_UNSUPPORTED_FEATURE();
    u8 port = 0;
    OXA_STATUS status = OXA_SUCCESS;
    switch (type) {
    case 1:
    case 12:
        if (which != FIM_WAKE_ON_LAN) {
            return none;
        }
        *word = 0x0A;
        *bit = type == 1 ? 0x0020 : 0x0004;
        return OXA_SUCCESS;
    case 13:
        if (which != FIM_WAKE_ON_LAN) {
            return none;
        }
        *word = 0x1A;
        *bit = 0x0001;
        return OXA_SUCCESS;
    case 4:
        if (which != FIM_WAKE_APM) {
            return none;
        }
        *word = 0x0F;
        *bit = 0x0004;
        return OXA_SUCCESS;
    case 5:
        *word = 0x0F;
        *bit = 0x0004;
        return OXA_SUCCESS;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
        status = FimGetLanPort(adapter, &port);
        if (status != OXA_SUCCESS) {
            return status;
        }
        *word = port == 1 ? 0x14 : 0x24;
        *bit = 0x0400;
        return OXA_SUCCESS;
    case FIM_FAMILY_MIKA:
        status = FimGetLanPort(adapter, &port);
        if (status != OXA_SUCCESS) {
            return status;
        }
        *word = 0x38;
        *bit = port == 1 ? 0x0002 : 0x0001;
        return OXA_SUCCESS;
    case FIM_FAMILY_FOUR_PORT:
        status = FimGetLanPort(adapter, &port);
        if (status != OXA_SUCCESS) {
            return status;
        }
        *word = port <= 3 ? kFourPortWord[port] : 0x24;
        *bit = 0x0400;
        return OXA_SUCCESS;
    default:
        return none;
    }
}

// Sets (or clears) bit in word: read first, so that a failed read leaves
// the word as it was; the checksum follows with the switch on.
static OXA_STATUS FimSetWordBit(OXA_ADAPTER_HANDLE adapter, u32 word, u16 bit, BOOLEAN set, BOOLEAN checksum) {
    u16 value = 0;
    if (FimReadEeprom16(adapter, word, &value, nullptr, 0) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    value = static_cast<u16>(set ? (value | bit) : (value & ~bit));
    if (FimWriteEeprom16(adapter, word, value, nullptr, 0) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    if (checksum && Global_CalculateChecksum == 1 && OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}

OXA_STATUS FimGetWakeOnLanStatus(OXA_ADAPTER_HANDLE adapter, u8* enabled) {
    if (adapter == nullptr || enabled == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (!FimSkipsSupportTest(adapter, nullptr) && !FimIsWakeOnLanSupportedFor(adapter, type)) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    u32 word = 0;
    u16 bit = 0;
    const OXA_STATUS status = FimWakeWord(adapter, type, FIM_WAKE_ON_LAN, &word, &bit);
    if (status != OXA_SUCCESS) {
        return status;
    }
    u16 value = 0;
    if (FimReadEeprom16(adapter, word, &value, nullptr, 0) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_READ();
    }
    *enabled = (value & bit) != 0 ? 1 : 0;
    return OXA_SUCCESS;
}

static OXA_STATUS FimEnableApmFor(OXA_ADAPTER_HANDLE adapter, FIM_FAMILY_TYPE type, u8 enable) {
    u32 word = 0;
    u16 bit = 0;
    const OXA_STATUS status = FimWakeWord(adapter, type, FIM_WAKE_APM, &word, &bit);
    if (status != OXA_SUCCESS) {
        return status;
    }
    return FimSetWordBit(adapter, word, bit, enable == 1, TRUE);
}

OXA_STATUS FimEnableApm(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    return FimEnableApmFor(adapter, FimGetFamilyType(adapter), enable);
}

// APM PME#: word 0x0F bit 15.
#define FIM_EEPROM_INIT_CONTROL3 0x0Fu
#define FIM_APM_PME 0x8000u

static OXA_STATUS FimEnableApmPmeFor(OXA_ADAPTER_HANDLE adapter, FIM_FAMILY_TYPE type, u8 enable) {
    if (!((type >= 4 && type <= 10) || type == 14 || type == FIM_FAMILY_FOUR_PORT)) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    return FimSetWordBit(adapter, FIM_EEPROM_INIT_CONTROL3, FIM_APM_PME, enable == 1, TRUE);
}

OXA_STATUS FimEnableApmPme(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    return FimEnableApmPmeFor(adapter, FimGetFamilyType(adapter), enable);
}

// The 10/100 family's legacy wake-up bits: word 0x30 bit 9 (1 = enabled)
// and word 0x31 bit 4 (0 = enabled).
static OXA_STATUS FimSetLegacyWakeBit(OXA_ADAPTER_HANDLE adapter, u32 word, u16 bit, BOOLEAN set) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    if (FimGetFamilyType(adapter) != FIM_FAMILY_10_100) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    return FimSetWordBit(adapter, word, bit, set, TRUE);
}

OXA_STATUS FimEnableLegacyOsWakeup(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimSetLegacyWakeBit(adapter, 0x30, 0x0200, enable == 1);
}

OXA_STATUS FimEnableLegacyWakeupSupport(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimSetLegacyWakeBit(adapter, 0x31, 0x0010, enable != 1);
}

// ---- Enabling Wake-on-LAN ----

// Fibre ports of families 5 to 10 keep a Wake-on-LAN bit of their own.
#define FIM_EEPROM_FIBRE_WAKE 0x20u
#define FIM_FIBRE_WAKE_BIT 0x0080u

OXA_STATUS FimEnableWakeOnLan(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (adapter == nullptr) {
        return FIM_STATUS_BAD_PARAMETER();
    }
    OXA_STATUS result = OXA_SUCCESS;
    const FIM_FAMILY_TYPE type = FimGetFamilyType(adapter);
    if (!FimSkipsSupportTest(adapter, &result) && !FimIsWakeOnLanSupportedFor(adapter, type)) {
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    const BOOLEAN set = enable == 1;
    BOOLEAN failed = FALSE;
    OXA_STATUS status = OXA_SUCCESS;
    switch (type) {
    case 1:
    case 12:
    case 13: {
        if (type != 1) {
            // These controllers reject a wrong checksum at power-up.
            Global_CalculateChecksum = 1;
        }
        u32 word = 0;
        u16 bit = 0;
        FimWakeWord(adapter, type, FIM_WAKE_ON_LAN, &word, &bit);
        status = FimSetWordBit(adapter, word, bit, set, FALSE);
        if (status != OXA_SUCCESS) {
            result = status;
            failed = TRUE;
        }
        break;
    }
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
    case FIM_FAMILY_MIKA:
    case FIM_FAMILY_FOUR_PORT:
        if (set && type != FIM_FAMILY_MIKA) {
            status = FimEnableApmPmeFor(adapter, type, 1);
            if (status != OXA_SUCCESS) {
                return status;
            }
        }
        result = FimEnableApmFor(adapter, type, enable);
        if (result != OXA_SUCCESS) {
            return result;
        }
        if (type >= 5 && type <= 10 && OxaGetMediaType(adapter) == OXA_MEDIA_FIBER) {
            status = FimSetWordBit(adapter, FIM_EEPROM_FIBRE_WAKE, FIM_FIBRE_WAKE_BIT, set, FALSE);
            if (status != OXA_SUCCESS) {
                result = status;
                failed = TRUE;
            }
        }
        break;
    default:
        // A family without a Wake-on-LAN word: there is nothing to switch,
        // and a success would claim a change that never happened.
        return FIM_STATUS_UNSUPPORTED_FEATURE();
    }
    if (Global_CalculateChecksum == 1 && !failed && OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return result;
}

// ---- Not carried ----

OXA_STATUS FimGetApmStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS FimGetApmPmeStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS FimGetD3ColdStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS FimEnableD3Cold(OXA_ADAPTER_HANDLE, u8) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS FimGetLegacyOsWakeupStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS FimGetLegacyWakeupSupportStatus(OXA_ADAPTER_HANDLE, u8*) {
    return OXA_STATUS_NOT_IMPLEMENTED();
}
