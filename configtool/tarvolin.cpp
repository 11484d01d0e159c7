// Tarvolin's option table and its main flow.
#include "tarvolin.h"

#include "access/src/oxamain.h"

#include <cstdio>
#include <cstring>

// ---- The option table ----
//
// One row per option, in the order the main flow runs them. Rows of the
// options before the first section only carry values; the sections are
// delimited by marker rows, found by name. Masks: 0x8 one image or
// configuration operation per run, 0x10 one help option, 0x800 one of NIC,
// DevId, ALL and E, 0x100000 one of FILE and O; the PXE masks pair each
// enable option with its disable option and each option with its alias,
// and DEFAULTCONFIG conflicts with every PXE option but the APM ones.

#define ROW(name, kind, minimum, maximum, mask, handler) \
    { name, kind, 0, minimum, maximum, mask, nullptr, handler }
#define MARKER(name) ROW(name, RUX_PARAM_ONLY, 0, 0, 0, nullptr)
#define SWITCH(name, mask, handler) ROW(name, RUX_PARAM_ONLY, 0, 0, mask, handler)
#define TEXT(name, mask, handler) ROW(name, RUX_PARAM_PLUS_STRING, 0, 0, mask, handler)
#define FILENAME(name, mask, handler) ROW(name, RUX_PARAM_PLUS_FILENAME, 0, 0, mask, handler)
#define NUMBER(name, minimum, maximum, mask, handler) \
    ROW(name, RUX_PARAM_PLUS_UINT, minimum, maximum, mask, handler)
#define HEXVALUE(name, minimum, maximum, mask, handler) \
    ROW(name, RUX_PARAM_PLUS_HEXVAL, minimum, maximum, mask, handler)
#define ISCSI_SETTING(name) TEXT(name, 0, UtlIscsiDispatchConfig)

RUX_PARAM_ENTRY gParams[] = {
    NUMBER("NIC", 1, UTL_MAX_PORTS, 0x800, nullptr),
    NUMBER("DevId", 0, 0, 0x800, nullptr),
    SWITCH("ALL", 0x800, nullptr),
    FILENAME("FILE", 0x100000, nullptr),
    FILENAME("O", 0x100000, nullptr),
    SWITCH("QUIET", 0, nullptr),
    SWITCH("LOM", 0, nullptr),

    // The first of these that is given runs alone, before any port is scanned.
    MARKER(UTL_BASE_OPTIONS_BEGIN),
    SWITCH("?", 0x10, UtlHelp),
    SWITCH("HELP", 0x10, UtlHelp),
    SWITCH("EXITCODES", 0x10, UtlExitCodes),
    TEXT("DI", 0x8, UtlCreateImageFile),
    SWITCH("FLBVERSIONS", 0, UtlDisplayFlbVersions),
    MARKER(UTL_BASE_OPTIONS_END),

    MARKER("IMAGE_OPTIONS_BEGIN"),
    TEXT("UP", 0x8, UtlUpdateFlb),
    TEXT("UPDATE", 0x8, UtlUpdateFlb),
    SWITCH("RESTOREIMAGE", 0x8, UtlRestoreImage),
    SWITCH("RI", 0x8, UtlRestoreImage),
    SWITCH("SAVEIMAGE", 0x8, UtlSaveImage),
    SWITCH("SI", 0x8, UtlSaveImage),
    TEXT("BOOTENABLE", 0x8, UtlBootEnable),
    SWITCH("FLASHENABLE", 0x8, UtlFlashEnable),
    SWITCH("FE", 0x8, UtlFlashEnable),
    SWITCH("FLASHDISABLE", 0x8, UtlFlashDisable),
    SWITCH("FD", 0x8, UtlFlashDisable),
    SWITCH("IMAGEVERSION", 0x8, UtlDispatchIv),
    SWITCH("IV", 0x8, UtlDispatchIv),
    MARKER("IMAGE_OPTIONS_END"),

    MARKER("DEVICE_OPTIONS_BEGIN"),
    SWITCH("E", 0x800, UtlEnumerateNics),
    SWITCH("BLINK", 0, UtlBlinkNicLed),
    SWITCH("WOLENABLE", 0x8000, UtlWolEnable),
    SWITCH("WOLE", 0x8000, UtlWolEnable),
    SWITCH("WOLDISABLE", 0x8000, UtlWolDisable),
    SWITCH("WOLD", 0x8000, UtlWolDisable),
    MARKER("DEVICE_OPTIONS_END"),

    MARKER("ISCSI_OPTIONS_BEGIN"),
    SWITCH("SAVECONFIG", 0x8, UtlIscsiSaveConfig),
    SWITCH("SC", 0x8, UtlIscsiSaveConfig),
    SWITCH("RESTORECONFIG", 0x8, UtlIscsiRestoreConfig),
    SWITCH("RC", 0x8, UtlIscsiRestoreConfig),
    FILENAME("I", 0x8, UtlIscsiDispatchConfig),
    // The settings below are the keywords of the iSCSI configuration
    // script, in the script's order.
    MARKER(UTL_ISCSI_CONF_OPTIONS),
    ISCSI_SETTING("BOOTPRIORITY"),
    ISCSI_SETTING("INITIATORNAME"),
    ISCSI_SETTING("INITIATORDHCP"),
    ISCSI_SETTING("EXPANSIONROMMENU"),
    ISCSI_SETTING("CONNWAITTIME"),
    ISCSI_SETTING("INITIATORIP"),
    ISCSI_SETTING("NETMASK"),
    ISCSI_SETTING("GATEWAY"),
    ISCSI_SETTING("TARGETNAME"),
    ISCSI_SETTING("TARGETDHCP"),
    ISCSI_SETTING("TARGETIP"),
    ISCSI_SETTING("TARGETPORT"),
    ISCSI_SETTING("BOOTLUN"),
    ISCSI_SETTING("AUTHENTICATIONMETHOD"),
    ISCSI_SETTING("CHAPUSERNAME"),
    ISCSI_SETTING("CHAPSECRET"),
    ISCSI_SETTING("MUTUALCHAPSECRET"),
    MARKER("ISCSI_OPTIONS_END"),

    MARKER("PXE_OPTIONS_BEGIN"),
    SWITCH("100F", 0x1000, UtlPxeSet100F),
    SWITCH("10F", 0x1000, UtlPxeSet10F),
    SWITCH("100H", 0x1000, UtlPxeSet100H),
    SWITCH("10H", 0x1000, UtlPxeSet10H),
    SWITCH("AUTONEG", 0x1000, UtlPxeAutoNeg),
    SWITCH("APMPMED", 0x1, UtlPxeApmPmeD),
    SWITCH("APMPMEE", 0x1, UtlPxeApmPmeE),
    SWITCH("APME", 0x2, UtlPxeApmE),
    SWITCH("APMD", 0x2, UtlPxeApmD),
    SWITCH("LOWSOD", 0x20, UtlPxeLowsoD),
    SWITCH("LOWSOE", 0x20, UtlPxeLowsoE),
    SWITCH("SETRETRY", 0x400, UtlPxeSetRetry),
    SWITCH("CLEARRETRY", 0x400, UtlPxeClearRetry),
    SWITCH("DEFAULTCONFIG", 0xB77E0, UtlPxeDefaultConfig),
    SWITCH("DEFCFG", 0xB77E0, UtlPxeDefaultConfig),
    SWITCH("MESSAGEENABLE", 0x20000, UtlPxeMessageEnable),
    SWITCH("MSE", 0x20000, UtlPxeMessageEnable),
    SWITCH("MESSAGEDISABLE", 0x20000, UtlPxeMessageDisable),
    SWITCH("MSD", 0x20000, UtlPxeMessageDisable),
    SWITCH("SETUPENABLE", 0x2000, UtlPxeSetupEnable),
    SWITCH("STE", 0x2000, UtlPxeSetupEnable),
    SWITCH("SETUPDISABLE", 0x2000, UtlPxeSetupDisable),
    SWITCH("STD", 0x2000, UtlPxeSetupDisable),
    SWITCH("TITLEENABLE", 0x4000, UtlPxeTitleEnable),
    SWITCH("TLE", 0x4000, UtlPxeTitleEnable),
    SWITCH("TITLEDISABLE", 0x4000, UtlPxeTitleDisable),
    SWITCH("TLD", 0x4000, UtlPxeTitleDisable),
    NUMBER("SETWAITTIME", 0, 5, 0x10000, UtlPxeSetWaitTime),
    NUMBER("SWT", 0, 5, 0x10000, UtlPxeSetWaitTime),
    HEXVALUE("MODE", 0, 0xFFFF, 0x80000, UtlPxeMode),
    MARKER("PXE_OPTIONS_END"),

    MARKER("FCOE_OPTIONS_BEGIN"),
    TEXT("WWPNPREFIX", 0, UtlFcoeWWPNPrefix),
    TEXT("WWNNPREFIX", 0, UtlFcoeWWNNPrefix),
    NUMBER("TARGET", 1, 4, 0, UtlFcoeTargetConfig),
    // The target settings are read by the -TARGET handler.
    TEXT("WWPN", 0, nullptr),
    NUMBER("FCOELUN", 0, 0xFF, 0, nullptr),
    NUMBER("FCOEVLAN", 0, 0xFFE, 0, nullptr),
    NUMBER("BOOTORDER", 0, 4, 0, nullptr),
    MARKER("FCOE_OPTIONS_END"),

    ROW(nullptr, RUX_PARAM_END, 0, 0, 0, nullptr),
};

const u32 gParamsRowCount = sizeof(gParams) / sizeof(gParams[0]);

#undef ROW
#undef MARKER
#undef SWITCH
#undef TEXT
#undef FILENAME
#undef NUMBER
#undef HEXVALUE
#undef ISCSI_SETTING

// ---- The main flow ----

// The sections whose handlers run for each option given, in this order.
static const char* const kSections[][2] = {
    {"IMAGE_OPTIONS_BEGIN", "IMAGE_OPTIONS_END"},   {"DEVICE_OPTIONS_BEGIN", "DEVICE_OPTIONS_END"},
    {"ISCSI_OPTIONS_BEGIN", "ISCSI_OPTIONS_END"},   {"PXE_OPTIONS_BEGIN", "PXE_OPTIONS_END"},
    {"FCOE_OPTIONS_BEGIN", "FCOE_OPTIONS_END"},
};

// After one of these the remaining handlers must not touch the adapters.
static BOOLEAN UtlIsStopStatus(u32 status) {
    static const u32 kStopStatus[] = {
        FIM_ERROR_VALUE(FIM_CODE_FLASH_OPERATION), FIM_ERROR_VALUE(FIM_CODE_EEPROM_READ),
        FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE),    UTL_EXIT_BAD_FILE,
        UTL_EXIT_OPERATOR_TERMINATION,             FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER),
    };
    for (u32 stop : kStopStatus) {
        if (status == stop) {
            return TRUE;
        }
    }
    return FALSE;
}

static void UtlRunHandler(const RUX_PARAM_ENTRY* row) {
    gpRunningOption = row;
    row->Handler();
    gpRunningOption = nullptr;
}

// Runs the first base option given; FALSE when none was.
static BOOLEAN UtlRunBaseOption(void) {
    const u32 end = RuxGetParamIndex(UTL_BASE_OPTIONS_END, gParams);
    for (u32 row = RuxGetParamIndex(UTL_BASE_OPTIONS_BEGIN, gParams) + 1; row < end; row++) {
        if (gParams[row].Status == 1 && gParams[row].Handler != nullptr) {
            UtlRunHandler(&gParams[row]);
            return TRUE;
        }
    }
    return FALSE;
}

// TRUE when the command line gave any option of the sections.
static BOOLEAN UtlSectionOptionGiven(void) {
    for (const auto& section : kSections) {
        const u32 end = RuxGetParamIndex(section[1], gParams);
        for (u32 row = RuxGetParamIndex(section[0], gParams) + 1; row < end; row++) {
            if (gParams[row].Status == 1) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

// Runs the handlers of the options given, section by section; TRUE when a
// handler's status stopped the run.
static BOOLEAN UtlRunSections(void) {
    for (const auto& section : kSections) {
        const u32 end = RuxGetParamIndex(section[1], gParams);
        for (u32 row = RuxGetParamIndex(section[0], gParams) + 1; row < end; row++) {
            if (gParams[row].Status != 1 || gParams[row].Handler == nullptr) {
                continue;
            }
            UtlRunHandler(&gParams[row]);
            if (UtlIsStopStatus(gUtlError)) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

static void UtlPrintHelpHint(void) {
    printf("\nType %s -? for help\n", gpProgramName);
}

// The name the program was run as, without its directory.
static const char* UtlProgramName(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
        return "Tarvolin";
    }
    const char* slash = strrchr(argv[0], '/');
    const char* name = slash != nullptr ? slash + 1 : argv[0];
    return *name != '\0' ? name : "Tarvolin";
}

u32 OxaMain(int argc, char** argv) {
    gpProgramName = UtlProgramName(argc, argv);
    if (!UtlPreProcess(argc, argv)) {
        UtlSetError(FIM_STATUS_BAD_PARAMETER());
        return UtlPostProcess(TRUE);
    }
    if (UtlRunBaseOption()) {
        return UtlPostProcess(TRUE);
    }

    UtlPrintBanner();
    if (!UtlGetTargetOs()) {
        printf("%s must be run under supported OS.\n", gpProgramName);
        // Before any port is opened: no port list, nothing to release.
        return UTL_EXIT_OPERATOR_TERMINATION;
    }

    const BOOLEAN nicGiven = RuxIsParameterPresent("NIC", gParams, nullptr);
    const BOOLEAN asked = UtlSectionOptionGiven();
    UtlScanDevices();
    if (gNumOfNic == 0) {
        UtlSetError(UTL_EXIT_NO_PORT);
        if (!asked && !nicGiven) {
            UtlPrintHelpHint();
        }
        return UtlPostProcess(TRUE);
    }
    if (gParamNic != UTL_NO_PORT && gParamNic >= gNumOfNic) {
        printf("\nERROR: Out of range value specified for parameter %s: %u\n", "-NIC", gParamNic + 1u);
        UtlSetError(FIM_STATUS_INVALID_ADAPTER());
        return UtlPostProcess(TRUE);
    }

    UtlSelectDevices();
    if (!UtlRunSections()) {
        if (nicGiven) {
            gIscsiConfigOutput = 1;
            if (!asked) {
                // -NIC alone shows the port's iSCSI boot configuration.
                UtlIscsiDispatchConfig();
            }
        } else if (!asked) {
            UtlPrintHelpHint();
        }
    }
    return UtlPostProcess(TRUE);
}
