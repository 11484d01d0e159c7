// Tarvolin's option table and its main flow.
#include "tarvolin.h"

#include "access/src/oxamain.h"

#include <cstdio>
#include <cstring>

// ---- The option table ----
//
// One row per option, in the order the main flow runs them. Rows of the
// options before the first section only carry values; the sections are
// delimited by marker rows, found by name.
//
// Two options given together conflict when their masks share a bit. Each
// bit below names a group of options of which one may be given; an option
// and its alias carry the same bits, so they conflict with each other too.

#define UTL_CONFLICT_APM_PME 0x1ull           // APMPMED, APMPMEE
#define UTL_CONFLICT_APM 0x2ull               // APME, APMD
#define UTL_CONFLICT_OPERATION 0x8ull         // one image or configuration operation per run
#define UTL_CONFLICT_HELP 0x10ull             // ?, HELP, EXITCODES
#define UTL_CONFLICT_LOWSO 0x20ull            // LOWSOD, LOWSOE
#define UTL_CONFLICT_DEFAULT_CONFIG 0x3C0ull  // DEFAULTCONFIG, DEFCFG: bits no other option carries
#define UTL_CONFLICT_RETRY 0x400ull           // SETRETRY, CLEARRETRY
#define UTL_CONFLICT_PORT 0x800ull            // NIC, DevId, ALL, E
#define UTL_CONFLICT_SPEED 0x1000ull          // 100F, 10F, 100H, 10H, AUTONEG
#define UTL_CONFLICT_SETUP_MENU 0x2000ull     // SETUPENABLE, SETUPDISABLE
#define UTL_CONFLICT_TITLE 0x4000ull          // TITLEENABLE, TITLEDISABLE
#define UTL_CONFLICT_WOL 0x8000ull            // WOLENABLE, WOLDISABLE
#define UTL_CONFLICT_WAIT_TIME 0x10000ull     // SETWAITTIME
#define UTL_CONFLICT_MESSAGE 0x20000ull       // MESSAGEENABLE, MESSAGEDISABLE
#define UTL_CONFLICT_MODE 0x80000ull          // MODE
#define UTL_CONFLICT_FILE 0x100000ull         // FILE, O
// The defaults replace every PXE setting but the APM ones.
#define UTL_CONFLICT_PXE_DEFAULTS                                                                 \
    (UTL_CONFLICT_DEFAULT_CONFIG | UTL_CONFLICT_LOWSO | UTL_CONFLICT_RETRY | UTL_CONFLICT_SPEED | \
     UTL_CONFLICT_SETUP_MENU | UTL_CONFLICT_TITLE | UTL_CONFLICT_WAIT_TIME | UTL_CONFLICT_MESSAGE | UTL_CONFLICT_MODE)
static_assert(UTL_CONFLICT_PXE_DEFAULTS == 0xB77E0, "DEFAULTCONFIG conflicts with every PXE option but APM");

#define ROW(name, kind, minimum, maximum, mask, handler) \
    { name, kind, 0, minimum, maximum, mask, nullptr, handler }
#define MARKER(name) ROW(name, RUX_PARAM_ONLY, 0, 0, 0, nullptr)
#define SWITCH(name, mask, handler) ROW(name, RUX_PARAM_ONLY, 0, 0, mask, handler)
#define TEXT(name, mask, handler) ROW(name, RUX_PARAM_PLUS_STRING, 0, 0, mask, handler)
#define FILENAME(name, mask, handler) ROW(name, RUX_PARAM_PLUS_FILENAME, 0, 0, mask, handler)
#define NUMBER(name, minimum, maximum, mask, handler) ROW(name, RUX_PARAM_PLUS_UINT, minimum, maximum, mask, handler)
#define HEXVALUE(name, minimum, maximum, mask, handler) \
    ROW(name, RUX_PARAM_PLUS_HEXVAL, minimum, maximum, mask, handler)
#define ISCSI_SETTING(name) TEXT(name, 0, UtlIscsiDispatchConfig)

RUX_PARAM_ENTRY gParams[] = {
    NUMBER("NIC", 1, UTL_MAX_PORTS, UTL_CONFLICT_PORT, nullptr),
    NUMBER("DevId", 0, 0, UTL_CONFLICT_PORT, nullptr),
    SWITCH("ALL", UTL_CONFLICT_PORT, nullptr),
    FILENAME("FILE", UTL_CONFLICT_FILE, nullptr),
    FILENAME("O", UTL_CONFLICT_FILE, nullptr),
    SWITCH("QUIET", 0, nullptr),
    SWITCH("LOM", 0, nullptr),

    // The first of these that is given runs alone, before any port is scanned.
    MARKER(UTL_BASE_OPTIONS_BEGIN),
    SWITCH("?", UTL_CONFLICT_HELP, UtlHelp),
    SWITCH("HELP", UTL_CONFLICT_HELP, UtlHelp),
    SWITCH("EXITCODES", UTL_CONFLICT_HELP, UtlExitCodes),
    TEXT("DI", UTL_CONFLICT_OPERATION, UtlCreateImageFile),
    SWITCH("FLBVERSIONS", 0, UtlDisplayFlbVersions),
    MARKER(UTL_BASE_OPTIONS_END),

    MARKER("IMAGE_OPTIONS_BEGIN"),
    TEXT("UP", UTL_CONFLICT_OPERATION, UtlUpdateFlb),
    TEXT("UPDATE", UTL_CONFLICT_OPERATION, UtlUpdateFlb),
    SWITCH("RESTOREIMAGE", UTL_CONFLICT_OPERATION, UtlRestoreImage),
    SWITCH("RI", UTL_CONFLICT_OPERATION, UtlRestoreImage),
    SWITCH("SAVEIMAGE", UTL_CONFLICT_OPERATION, UtlSaveImage),
    SWITCH("SI", UTL_CONFLICT_OPERATION, UtlSaveImage),
    TEXT("BOOTENABLE", UTL_CONFLICT_OPERATION, UtlBootEnable),
    SWITCH("FLASHENABLE", UTL_CONFLICT_OPERATION, UtlFlashEnable),
    SWITCH("FE", UTL_CONFLICT_OPERATION, UtlFlashEnable),
    SWITCH("FLASHDISABLE", UTL_CONFLICT_OPERATION, UtlFlashDisable),
    SWITCH("FD", UTL_CONFLICT_OPERATION, UtlFlashDisable),
    SWITCH("IMAGEVERSION", UTL_CONFLICT_OPERATION, UtlDispatchIv),
    SWITCH("IV", UTL_CONFLICT_OPERATION, UtlDispatchIv),
    MARKER("IMAGE_OPTIONS_END"),

    MARKER("DEVICE_OPTIONS_BEGIN"),
    SWITCH("E", UTL_CONFLICT_PORT, UtlEnumerateNics),
    SWITCH("BLINK", 0, UtlBlinkNicLed),
    SWITCH("WOLENABLE", UTL_CONFLICT_WOL, UtlWolEnable),
    SWITCH("WOLE", UTL_CONFLICT_WOL, UtlWolEnable),
    SWITCH("WOLDISABLE", UTL_CONFLICT_WOL, UtlWolDisable),
    SWITCH("WOLD", UTL_CONFLICT_WOL, UtlWolDisable),
    MARKER("DEVICE_OPTIONS_END"),

    MARKER("ISCSI_OPTIONS_BEGIN"),
    SWITCH("SAVECONFIG", UTL_CONFLICT_OPERATION, UtlIscsiSaveConfig),
    SWITCH("SC", UTL_CONFLICT_OPERATION, UtlIscsiSaveConfig),
    SWITCH("RESTORECONFIG", UTL_CONFLICT_OPERATION, UtlIscsiRestoreConfig),
    SWITCH("RC", UTL_CONFLICT_OPERATION, UtlIscsiRestoreConfig),
    FILENAME("I", UTL_CONFLICT_OPERATION, UtlIscsiDispatchConfig),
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
    SWITCH("100F", UTL_CONFLICT_SPEED, UtlPxeSet100F),
    SWITCH("10F", UTL_CONFLICT_SPEED, UtlPxeSet10F),
    SWITCH("100H", UTL_CONFLICT_SPEED, UtlPxeSet100H),
    SWITCH("10H", UTL_CONFLICT_SPEED, UtlPxeSet10H),
    SWITCH("AUTONEG", UTL_CONFLICT_SPEED, UtlPxeAutoNeg),
    SWITCH("APMPMED", UTL_CONFLICT_APM_PME, UtlPxeApmPmeD),
    SWITCH("APMPMEE", UTL_CONFLICT_APM_PME, UtlPxeApmPmeE),
    SWITCH("APME", UTL_CONFLICT_APM, UtlPxeApmE),
    SWITCH("APMD", UTL_CONFLICT_APM, UtlPxeApmD),
    SWITCH("LOWSOD", UTL_CONFLICT_LOWSO, UtlPxeLowsoD),
    SWITCH("LOWSOE", UTL_CONFLICT_LOWSO, UtlPxeLowsoE),
    SWITCH("SETRETRY", UTL_CONFLICT_RETRY, UtlPxeSetRetry),
    SWITCH("CLEARRETRY", UTL_CONFLICT_RETRY, UtlPxeClearRetry),
    SWITCH("DEFAULTCONFIG", UTL_CONFLICT_PXE_DEFAULTS, UtlPxeDefaultConfig),
    SWITCH("DEFCFG", UTL_CONFLICT_PXE_DEFAULTS, UtlPxeDefaultConfig),
    SWITCH("MESSAGEENABLE", UTL_CONFLICT_MESSAGE, UtlPxeMessageEnable),
    SWITCH("MSE", UTL_CONFLICT_MESSAGE, UtlPxeMessageEnable),
    SWITCH("MESSAGEDISABLE", UTL_CONFLICT_MESSAGE, UtlPxeMessageDisable),
    SWITCH("MSD", UTL_CONFLICT_MESSAGE, UtlPxeMessageDisable),
    SWITCH("SETUPENABLE", UTL_CONFLICT_SETUP_MENU, UtlPxeSetupEnable),
    SWITCH("STE", UTL_CONFLICT_SETUP_MENU, UtlPxeSetupEnable),
    SWITCH("SETUPDISABLE", UTL_CONFLICT_SETUP_MENU, UtlPxeSetupDisable),
    SWITCH("STD", UTL_CONFLICT_SETUP_MENU, UtlPxeSetupDisable),
    SWITCH("TITLEENABLE", UTL_CONFLICT_TITLE, UtlPxeTitleEnable),
    SWITCH("TLE", UTL_CONFLICT_TITLE, UtlPxeTitleEnable),
    SWITCH("TITLEDISABLE", UTL_CONFLICT_TITLE, UtlPxeTitleDisable),
    SWITCH("TLD", UTL_CONFLICT_TITLE, UtlPxeTitleDisable),
    NUMBER("SETWAITTIME", 0, 5, UTL_CONFLICT_WAIT_TIME, UtlPxeSetWaitTime),
    NUMBER("SWT", 0, 5, UTL_CONFLICT_WAIT_TIME, UtlPxeSetWaitTime),
    HEXVALUE("MODE", 0, 0xFFFF, UTL_CONFLICT_MODE, UtlPxeMode),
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
    {"IMAGE_OPTIONS_BEGIN", "IMAGE_OPTIONS_END"}, {"DEVICE_OPTIONS_BEGIN", "DEVICE_OPTIONS_END"},
    {"ISCSI_OPTIONS_BEGIN", "ISCSI_OPTIONS_END"}, {"PXE_OPTIONS_BEGIN", "PXE_OPTIONS_END"},
    {"FCOE_OPTIONS_BEGIN", "FCOE_OPTIONS_END"},
};

// After one of these the remaining handlers must not touch the adapters.
static BOOLEAN UtlIsStopStatus(u32 status) {
    static const u32 kStopStatus[] = {
        FIM_ERROR_VALUE(FIM_CODE_FLASH_OPERATION),
        FIM_ERROR_VALUE(FIM_CODE_EEPROM_READ),
        FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE),
        UTL_EXIT_BAD_FILE,
        UTL_EXIT_OPERATOR_TERMINATION,
        FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER),
    };
    for (u32 stop : kStopStatus) {
        if (status == stop) {
            return TRUE;
        }
    }
    return FALSE;
}

// The options that may run on a port whose EEPROM checksum does not hold:
// those that only read, and the restores that let the user repair it.
static BOOLEAN UtlRunsOnBadEeprom(const char* name) {
    static const char* const kOpen[] = {
        "RESTOREIMAGE", "RI", "RESTORECONFIG", "RC",          "SAVEIMAGE", "SI",  "SAVECONFIG", "SC", "IMAGEVERSION",
        "IV",           "E",  "BLINK",         "FLBVERSIONS", "DI",        "LOM",
    };
    for (const char* open : kOpen) {
        if (strcmp(open, name) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// A write to a port with a bad EEPROM image would seal a new checksum over
// whatever words an interrupted write left: it is refused, nothing written.
static BOOLEAN UtlRefusedForBadEeprom(const RUX_PARAM_ENTRY* row) {
    if (UtlRunsOnBadEeprom(row->Name)) {
        return FALSE;
    }
    BOOLEAN refused = FALSE;
    for (u16 port = 0; port < gNumOfNic; port++) {
        if (gNic[port].Selected && gNic[port].EepromBad) {
            printf("\nERROR: EEPROM image is bad on port %d\n", port + 1);
            refused = TRUE;
        }
    }
    if (refused) {
        UtlSetError(FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE));
        gErrorMsgDisplayed = 1;
    }
    return refused;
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
            if (!UtlRefusedForBadEeprom(&gParams[row])) {
                UtlRunHandler(&gParams[row]);
            }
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
