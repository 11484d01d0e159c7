// Handlers of the PXE section: the boot settings the network boot firmware
// reads from the port setup and mode words, and the wake-up settings.
//
// Every handler runs the same loop over the selected ports; the rows below
// say what differs: the compatibility gate, the progress text, the setter,
// the result texts and which results end the loop.
#include "tarvolin.h"

#include "access/src/device_i.h"
#include "flashimage/src/fimeeprom.h"

#include <cstdio>
#include <cstring>

// ---- The compatibility gate ----

u32 UtlPxeDisplayCompatibilityError(u16 port, u16 mask) {
    u16 capability = 0;
    if (OxaReadEeprom16(gNic[port].Adapter, FIM_EEPROM_PREBOOT_CAPABILITY, &capability) != OXA_SUCCESS) {
        capability = 0;
    }
    if ((capability & mask) != 0) {
        return 1;
    }
    printf("\nERROR: Image installed on NIC %d does not support specified option\n", port + 1);
    return 0;
}

// ---- The front end's setters ----

OXA_STATUS UtlMessageSet(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    return FimEditBootWord(adapter, FIM_SETUP_WORD, FIM_SETUP_CTRL_S_MESSAGE,
                           enable != 0 ? FIM_SETUP_CTRL_S_MESSAGE : 0, TRUE);
}

OXA_STATUS UtlModeSet(OXA_ADAPTER_HANDLE adapter, u16 mode) {
    return FimEditBootWord(adapter, FIM_MODE_WORD, 0xFFFFu, mode, TRUE);
}

OXA_STATUS UtlWaitTimeSet(OXA_ADAPTER_HANDLE adapter, u8 seconds) {
    u16 field = 0;
    switch (seconds) {
    case 0:
        field = 3;
        break;
    case 2:
        field = 0;
        break;
    case 3:
        field = 1;
        break;
    case 5:
        field = 2;
        break;
    default:
        return FIM_STATUS_BAD_PARAMETER();
    }
    return FimEditBootWord(adapter, FIM_SETUP_WORD, FIM_SETUP_WAIT_TIME_MASK,
                           static_cast<u16>(field << FIM_SETUP_WAIT_TIME_SHIFT), TRUE);
}

// ---- Result texts ----

// What a handler prints after its progress text for one result; %d is the
// port number. A result without a row prints nothing; a row without text
// ends the list.
struct UtlPxeResultText {
    u32 Status;
    const char* Text;
};

#define UTL_DONE "done\n"
#define UTL_WRITE_ERROR "error\nUnable to write to EEPROM on NIC %d\n"

static const UtlPxeResultText kApmTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE),
     "not supported\nAdvanced Power Management is not supported on NIC %d\n"},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), UTL_WRITE_ERROR},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_READ), UTL_WRITE_ERROR},
    {0, nullptr},
};
static const UtlPxeResultText kFeatureTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE), "not supported\nFeature not supported on NIC %d\n"},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), UTL_WRITE_ERROR},
    {0, nullptr},
};
static const UtlPxeResultText kTitleEnableTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE), "not supported\nFeature is not supported on NIC %d\n"},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), "error\nUnable to write EEPROM on NIC %d\n"},
    {0, nullptr},
};
static const UtlPxeResultText kWordTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), UTL_WRITE_ERROR},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_READ), "error\nUnable to read EEPROM on NIC %d\n"},
    {0, nullptr},
};
static const UtlPxeResultText kForceTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE), "\nForcing speed and duplex not valid on NIC %d\n"},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), UTL_WRITE_ERROR},
    {0, nullptr},
};
static const UtlPxeResultText kAutoNegTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    // A port that cannot force its link auto-negotiates already.
    {FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE), UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), UTL_WRITE_ERROR},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_READ), UTL_WRITE_ERROR},
    {0, nullptr},
};
static const UtlPxeResultText kLegacyWakeTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_INVALID_ADAPTER), "not supported\n\nNIC %d does not support Legacy OS Wakeup.\n"},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), UTL_WRITE_ERROR},
    {0, nullptr},
};
static const UtlPxeResultText kDefaultTexts[] = {
    {OXA_SUCCESS, UTL_DONE},
    {FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE), "error\nUnable to write default configuration to EEPROM\n"},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), "error\nUnable to write default configuration to EEPROM\n"},
    {0, nullptr},
};

// ---- The handlers' rows ----

// Which results end the loop over the ports.
enum UtlPxeLoopEnd {
    UTL_END_NEVER,       // every selected port is tried
    UTL_END_ANY,         // any failure
    UTL_END_ANY_EXCEPT,  // any failure but EndStatus
    UTL_END_ON,          // only EndStatus
};

typedef OXA_STATUS (*UtlPxeSetter)(OXA_ADAPTER_HANDLE adapter, u32 value);

// Handlers with a step of their own before the setter.
enum UtlPxeSpecial {
    UTL_PXE_PLAIN,
    UTL_PXE_DEFAULTS,   // only for a port whose flash holds PXE alone
    UTL_PXE_WAIT_TIME,  // a value the setup word cannot hold gets its own text
};

struct UtlPxeOption {
    u16 GateMask;  // 0: no compatibility gate
    UtlPxeSetter Setter;
    u32 Value;                // the setter's argument, unless ValueOption names its option
    const char* ValueOption;  // the option row whose value the setter gets
    const UtlPxeResultText* Results;
    UtlPxeLoopEnd End;
    u32 EndStatus;
    UtlPxeSpecial Special;
    const char* Progress;  // %d the port number (and the seconds of the wait time)
};

#define UTL_UNSUPPORTED FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE)
#define UTL_INVALID_ADAPTER FIM_ERROR_VALUE(FIM_CODE_INVALID_ADAPTER)
#define UTL_BAD_PARAMETER FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER)

static OXA_STATUS UtlCallApm(OXA_ADAPTER_HANDLE a, u32 v) {
    return FimEnableApm(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallApmPme(OXA_ADAPTER_HANDLE a, u32 v) {
    return FimEnableApmPme(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallLegacyWake(OXA_ADAPTER_HANDLE a, u32 v) {
    return FimEnableLegacyOsWakeup(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallDefaults(OXA_ADAPTER_HANDLE a, u32) {
    return FimEnableDefaultNoxConfiguration(a);
}
static OXA_STATUS UtlCallSetupMenu(OXA_ADAPTER_HANDLE a, u32 v) {
    return FimEnableSetupMenu(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallTitle(OXA_ADAPTER_HANDLE a, u32 v) {
    return FimEnableTitleMessage(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallRetry(OXA_ADAPTER_HANDLE a, u32 v) {
    return FimEnableContinuousRetry(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallMessage(OXA_ADAPTER_HANDLE a, u32 v) {
    return UtlMessageSet(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallMode(OXA_ADAPTER_HANDLE a, u32 v) {
    return UtlModeSet(a, static_cast<u16>(v));
}
static OXA_STATUS UtlCallWaitTime(OXA_ADAPTER_HANDLE a, u32 v) {
    // The option table admits 0 to 5; the setter refuses what it cannot store.
    return UtlWaitTimeSet(a, static_cast<u8>(v));
}
static OXA_STATUS UtlCallSpeed(OXA_ADAPTER_HANDLE a, u32 v) {
    return FimSetSpeedDuplex(a, v);
}

#define UTL_GATE_PXE 0x0006u       // PXE images that know the option
#define UTL_GATE_PXE_LINK 0x0016u  // ... or an iSCSI image, which shares the link settings

// Gate, setter, value, value option, result texts; loop end; progress text.
// clang-format off
static const UtlPxeOption kApmE = {0, UtlCallApm, 1, nullptr, kApmTexts,
    UTL_END_ANY_EXCEPT, UTL_UNSUPPORTED, UTL_PXE_PLAIN,
    "\nEnabling APM for NIC %d..."};
static const UtlPxeOption kApmD = {0, UtlCallApm, 0, nullptr, kApmTexts,
    UTL_END_ANY_EXCEPT, UTL_UNSUPPORTED, UTL_PXE_PLAIN,
    "\nDisabling APM for NIC %d..."};
static const UtlPxeOption kApmPmeE = {0, UtlCallApmPme, 1, nullptr, kApmTexts,
    UTL_END_ANY_EXCEPT, UTL_UNSUPPORTED, UTL_PXE_PLAIN,
    "\nEnabling APM PME# for NIC %d..."};
static const UtlPxeOption kApmPmeD = {0, UtlCallApmPme, 0, nullptr, kApmTexts,
    UTL_END_ANY_EXCEPT, UTL_UNSUPPORTED, UTL_PXE_PLAIN,
    "\nDisabling APM PME# for NIC %d..."};
static const UtlPxeOption kLowsoE = {0, UtlCallLegacyWake, 1, nullptr, kLegacyWakeTexts,
    UTL_END_ANY_EXCEPT, UTL_INVALID_ADAPTER, UTL_PXE_PLAIN,
    "\nEnabling Legacy OS Wakeup Support for NIC %d..."};
static const UtlPxeOption kLowsoD = {0, UtlCallLegacyWake, 0, nullptr, kLegacyWakeTexts,
    UTL_END_ANY_EXCEPT, UTL_INVALID_ADAPTER, UTL_PXE_PLAIN,
    "\nDisabling Legacy OS Wakeup Support for NIC %d..."};
static const UtlPxeOption kDefaults = {0, UtlCallDefaults, 0, nullptr, kDefaultTexts,
    UTL_END_NEVER, 0, UTL_PXE_DEFAULTS,
    "\nSetting PXE EEPROM words back to defaults on NIC %d..."};
static const UtlPxeOption kSetupE = {UTL_GATE_PXE, UtlCallSetupMenu, 1, nullptr, kFeatureTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nEnabling Setup menu for NIC %d..."};
static const UtlPxeOption kSetupD = {UTL_GATE_PXE, UtlCallSetupMenu, 0, nullptr, kFeatureTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nDisabling Setup menu for NIC %d..."};
static const UtlPxeOption kTitleE = {UTL_GATE_PXE, UtlCallTitle, 1, nullptr, kTitleEnableTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nEnabling Title message for NIC %d..."};
static const UtlPxeOption kTitleD = {UTL_GATE_PXE, UtlCallTitle, 0, nullptr, kFeatureTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nDisabling Title message for NIC %d..."};
static const UtlPxeOption kRetrySet = {UTL_GATE_PXE, UtlCallRetry, 1, nullptr, kFeatureTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nEnabling Continuous Retry for PXE on NIC  %d..."};
static const UtlPxeOption kRetryClear = {UTL_GATE_PXE, UtlCallRetry, 0, nullptr, kFeatureTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nDisabling Continuous Retry for PXE on NIC  %d..."};
static const UtlPxeOption kMessageE = {UTL_GATE_PXE, UtlCallMessage, 1, nullptr, kWordTexts,
    UTL_END_ANY, 0, UTL_PXE_PLAIN,
    "\nEnabling Control-S Setup message for NIC %d..."};
static const UtlPxeOption kMessageD = {UTL_GATE_PXE, UtlCallMessage, 0, nullptr, kWordTexts,
    UTL_END_ANY, 0, UTL_PXE_PLAIN,
    "\nDisabling Control-S Setup message for NIC %d..."};
static const UtlPxeOption kMode = {UTL_GATE_PXE, UtlCallMode, 0, "MODE", kWordTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nWriting Mode setting in EEPROM for NIC %d..."};
static const UtlPxeOption kWaitTime = {UTL_GATE_PXE, UtlCallWaitTime, 0, "SWT", kWordTexts,
    UTL_END_ON, UTL_BAD_PARAMETER, UTL_PXE_WAIT_TIME,
    "\nSetting NIC %d wait time to %d seconds..."};
static const UtlPxeOption kAutoNeg = {UTL_GATE_PXE_LINK, UtlCallSpeed, FIM_SPEED_AUTONEG, nullptr, kAutoNegTexts,
    UTL_END_NEVER, 0, UTL_PXE_PLAIN,
    "\nSetting Auto-Negotiate in the EEPROM for PXE use on NIC %d..."};
static const UtlPxeOption k100F = {UTL_GATE_PXE_LINK, UtlCallSpeed, FIM_SPEED_100_FULL, nullptr, kForceTexts,
    UTL_END_ANY_EXCEPT, UTL_INVALID_ADAPTER, UTL_PXE_PLAIN,
    "\nForcing 100 Full in the EEPROM for PXE use on NIC %d..."};
static const UtlPxeOption k100H = {UTL_GATE_PXE_LINK, UtlCallSpeed, FIM_SPEED_100_HALF, nullptr, kForceTexts,
    UTL_END_ANY_EXCEPT, UTL_INVALID_ADAPTER, UTL_PXE_PLAIN,
    "\nForcing 100 Half in the EEPROM for PXE use on NIC %d..."};
static const UtlPxeOption k10F = {UTL_GATE_PXE_LINK, UtlCallSpeed, FIM_SPEED_10_FULL, nullptr, kForceTexts,
    UTL_END_ANY_EXCEPT, UTL_INVALID_ADAPTER, UTL_PXE_PLAIN,
    "\nForcing 10 Full in the EEPROM for PXE use on NIC %d..."};
static const UtlPxeOption k10H = {UTL_GATE_PXE_LINK, UtlCallSpeed, FIM_SPEED_10_HALF, nullptr, kForceTexts,
    UTL_END_ANY_EXCEPT, UTL_INVALID_ADAPTER, UTL_PXE_PLAIN,
    "\nForcing 10 Half in the EEPROM for PXE use on NIC %d..."};
// clang-format on

// ---- The loop ----

static BOOLEAN UtlPxeEndsLoop(const UtlPxeOption& option, OXA_STATUS status) {
    switch (option.End) {
    case UTL_END_ANY:
        return status != OXA_SUCCESS;
    case UTL_END_ANY_EXCEPT:
        return status != OXA_SUCCESS && status != option.EndStatus;
    case UTL_END_ON:
        return status == option.EndStatus;
    case UTL_END_NEVER:
    default:
        return FALSE;
    }
}

static void UtlPxePrintResult(const UtlPxeOption& option, OXA_STATUS status, u16 port) {
    for (const UtlPxeResultText* row = option.Results; row->Text != nullptr; row++) {
        if (row->Status == status) {
            printf(row->Text, port + 1);
            if (status != OXA_SUCCESS) {
                gErrorMsgDisplayed = 1;
            }
            return;
        }
    }
}

// The value of the option's row; for the wait time the -SWT row when given,
// else the -SETWAITTIME row.
static BOOLEAN UtlPxeOptionValue(const char* name, u32* value) {
    u32 row = 0;
    if (RuxIsParameterPresent(name, gParams, &row) ||
        (strcmp(name, "SWT") == 0 && RuxIsParameterPresent("SETWAITTIME", gParams, &row))) {
        *value = static_cast<u32>(gParams[row].Maximum);
        return TRUE;
    }
    return FALSE;
}

static BOOLEAN UtlIsValidWaitTime(u32 seconds) {
    return seconds == 0 || seconds == 2 || seconds == 3 || seconds == 5;
}

// The PXE images announce themselves in the two low bits of the preboot
// capability.
#define UTL_PXE_FLASHED(record) (((record).PrebootCapability & FIM_IMAGE_PXE) != 0)

static void UtlPxeRun(const UtlPxeOption& option) {
    u32 value = option.Value;
    if (option.ValueOption != nullptr && !UtlPxeOptionValue(option.ValueOption, &value)) {
        return;
    }
    const BOOLEAN defaults = option.Special == UTL_PXE_DEFAULTS;
    const BOOLEAN waitTime = option.Special == UTL_PXE_WAIT_TIME;
    // A port that failed keeps the handler's result failed, even when a
    // later port of the loop succeeds.
    OXA_STATUS result = OXA_SUCCESS;
    const u16 current = gParamNic;
    for (gParamNic = 0; gParamNic < gNumOfNic; gParamNic++) {
        const u16 port = gParamNic;
        UTL_PORT_RECORD& record = gNic[port];
        if (!record.Selected) {
            continue;
        }
        // A port that cannot take the setting is passed over when every port
        // was selected; a port named by -NIC that cannot take it fails the run.
        if (!UTL_PXE_FLASHED(record)) {
            printf("\nERROR: PXE is not flashed on port %d\n", port + 1);
            if (!gParamAllnics) {
                result = FIM_STATUS_INVALID_ADAPTER();
            }
            continue;
        }
        if (defaults && (record.PrebootCapability & FIM_PREBOOT_IMAGE_MASK) != FIM_IMAGE_PXE) {
            printf("\nERROR: -DEFCFG not allowed when combo image is present in flash");
            if (!gParamAllnics) {
                result = FIM_STATUS_INVALID_ADAPTER();
            }
            continue;
        }
        if (option.GateMask != 0 && UtlPxeDisplayCompatibilityError(port, option.GateMask) == 0) {
            if (!gParamAllnics) {
                result = FIM_STATUS_INVALID_ADAPTER();
            }
            continue;
        }
        if (waitTime && !UtlIsValidWaitTime(value)) {
            printf("\nInvalid wait time; correct values are 0,2,3,5.");
        } else {
            printf(option.Progress, port + 1, value);
        }
        fflush(stdout);
        const OXA_STATUS status = option.Setter(record.Adapter, value);
        if (status != OXA_SUCCESS) {
            result = status;
        }
        UtlPxePrintResult(option, status, port);
        // The record keeps the setup word as the EEPROM now holds it.
        if (status == OXA_SUCCESS && record.PortSetupOffset != 0) {
            OxaReadEeprom16(record.Adapter, record.PortSetupOffset, &record.PortSetup);
        }
        if (UtlPxeEndsLoop(option, status)) {
            break;
        }
    }
    // The handlers that follow work on the port the command line named.
    gParamNic = current;
    UtlSetError(result);
}

#define UTL_PXE_HANDLER(Handler, option) \
    void Handler(void) {                 \
        UtlPxeRun(option);               \
    }

UTL_PXE_HANDLER(UtlPxeApmE, kApmE)
UTL_PXE_HANDLER(UtlPxeApmD, kApmD)
UTL_PXE_HANDLER(UtlPxeApmPmeE, kApmPmeE)
UTL_PXE_HANDLER(UtlPxeApmPmeD, kApmPmeD)
UTL_PXE_HANDLER(UtlPxeLowsoE, kLowsoE)
UTL_PXE_HANDLER(UtlPxeLowsoD, kLowsoD)
UTL_PXE_HANDLER(UtlPxeDefaultConfig, kDefaults)
UTL_PXE_HANDLER(UtlPxeSetupEnable, kSetupE)
UTL_PXE_HANDLER(UtlPxeSetupDisable, kSetupD)
UTL_PXE_HANDLER(UtlPxeTitleEnable, kTitleE)
UTL_PXE_HANDLER(UtlPxeTitleDisable, kTitleD)
UTL_PXE_HANDLER(UtlPxeSetRetry, kRetrySet)
UTL_PXE_HANDLER(UtlPxeClearRetry, kRetryClear)
UTL_PXE_HANDLER(UtlPxeMessageEnable, kMessageE)
UTL_PXE_HANDLER(UtlPxeMessageDisable, kMessageD)
UTL_PXE_HANDLER(UtlPxeMode, kMode)
UTL_PXE_HANDLER(UtlPxeSetWaitTime, kWaitTime)
UTL_PXE_HANDLER(UtlPxeAutoNeg, kAutoNeg)
UTL_PXE_HANDLER(UtlPxeSet100F, k100F)
UTL_PXE_HANDLER(UtlPxeSet100H, k100H)
UTL_PXE_HANDLER(UtlPxeSet10F, k10F)
UTL_PXE_HANDLER(UtlPxeSet10H, k10H)
