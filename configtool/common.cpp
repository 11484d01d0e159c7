// Tarvolin's option rules, status word, exit code and post-processing, and
// the port table: scan, selection, the port list and release.
#include "tarvolin.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/oxamain.h"
#include "access/src/oxaos.h"
#include "flashimage/src/fimeeprom.h"
#include "flashimage/src/fimflafw.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// ---- Front-end globals ----

u32 gUtlError = 0;
u8 gErrorMsgDisplayed = 0;
u8 gNicInitDone = 0;
u16 gParamNic = UTL_NO_PORT;
u8 gParamAllnics = 0;
u8 gParamQuiet = 0;
u16 gParamDevId = 0;
u16 gParamTarget = 0;
u16 gParamFcoeLun = 0;
u16 gParamFcoeVlan = 0;
u8 gParamBootOrder = 0;
const char* gpTargetWwpn = nullptr;
const char* gpWwpnPrefix = nullptr;
const char* gpWwnnPrefix = nullptr;
const char* gpParamString = nullptr;
const char* gpFileParam = nullptr;
u8 gIscsiConfigOutput = 0;
const u32 UtilVersion[4] = {1, 2, 33, 0};
const char* gpProgramName = "Tarvolin";
const RUX_PARAM_ENTRY* gpRunningOption = nullptr;

UTL_PORT_RECORD gNic[UTL_MAX_PORTS];
u16 gNumOfNic = 0;
u16 gIscsiPrimary = UTL_NO_PORT;
u16 gIscsiSecondary = UTL_NO_PORT;

// ---- Status word ----

void UtlSetError(u32 status) {
    gUtlError = status;
}

u32 UtlGetError(void) {
    return gUtlError;
}

// The exit codes of the statuses that have one of their own.
struct UtlExitCodeMapping {
    u32 Status;
    u32 ExitCode;
};
static const UtlExitCodeMapping kExitCodeMap[] = {
    {FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER), UTL_EXIT_BAD_PARAMETER},
    {FIM_ERROR_VALUE(FIM_CODE_INVALID_ADAPTER), UTL_EXIT_INVALID_PORT},
    {FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE), UTL_EXIT_INVALID_PORT},
    {FIM_ERROR_VALUE(FIM_CODE_ADAPTER_NOT_SUPPORTED), UTL_EXIT_INVALID_PORT},
    {FIM_ERROR_VALUE(FIM_CODE_FLASH_OPERATION), UTL_EXIT_FLASH_FAILED},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_READ), UTL_EXIT_EEPROM_READ},
    {FIM_ERROR_VALUE(FIM_CODE_EEPROM_WRITE), UTL_EXIT_EEPROM_WRITE},
    {FIM_ERROR_VALUE(FIM_CODE_INVALID_IMAGE), UTL_EXIT_BAD_FILE},
    {FIM_ERROR_VALUE(FIM_CODE_FLASH_ON_LOM), UTL_EXIT_LOM},
    {FIM_ERROR_VALUE(FIM_CODE_NOT_BOOTABLE), UTL_EXIT_NOT_BOOTABLE},
    {FIM_ERROR_VALUE(FIM_CODE_FLASH_DISABLED), UTL_EXIT_FLASH_DISABLED},
    {FIM_ERROR_VALUE(FIM_CODE_IMAGE_TOO_BIG), UTL_EXIT_FLASH_TOO_SMALL},
    {FIM_ERROR_VALUE(FIM_CODE_INVALID_ISCSI), UTL_EXIT_ISCSI_FAILED},
    {FIM_ERROR_VALUE(FIM_CODE_RESOURCE_ALLOCATION), UTL_EXIT_NO_MEMORY},
};

// An error status that the list above does not name and whose low eight
// bits are 0 (such as "Flash is unsupported") would leave the process with
// the status of success. It gets the exit code of the statuses that refuse
// what was asked of the port.
#define UTL_EXIT_UNNAMED_ERROR UTL_EXIT_INVALID_PORT

u32 UtlMakeReturnCode(u32 status) {
    if (status == OXA_SUCCESS) {
        return UTL_EXIT_SUCCESS;
    }
    for (const auto& mapping : kExitCodeMap) {
        if (mapping.Status == status) {
            return mapping.ExitCode;
        }
    }
    // Handlers also leave plain exit codes, which pass unchanged; anything
    // else reaches the operating system as its low eight bits.
    const u32 code = status & 0xFFu;
    if (code == 0 && (status >> 30) == OXA_SEVERITY_ERROR) {
        return UTL_EXIT_UNNAMED_ERROR;
    }
    return code;
}

BOOLEAN UtlGetTargetOs(void) {
    u32 osType = 0;
    return OxaIsTargetOperatingSystem(&osType);
}

// ---- Printers of the outcome ----

BOOLEAN UtlPrintError(void) {
    printf("\n");
    if (gUtlError == OXA_SUCCESS || gErrorMsgDisplayed || gUtlError == FIM_ERROR_VALUE(FIM_CODE_BAD_PARAMETER) ||
        gUtlError == UTL_EXIT_FILE_FAILED) {
        return FALSE;
    }
    if (gUtlError == UTL_EXIT_NO_PORT) {
        printf("\nERROR: There is no supported device");
        return TRUE;
    }
    if (gUtlError == UTL_EXIT_OPERATOR_TERMINATION) {
        printf("\nOperation terminated");
        return TRUE;
    }
    const char* text = gNicInitDone ? OxaGetStatusCodeDescription(gUtlError) : nullptr;
    if (text == nullptr) {
        return FALSE;
    }
    if (gParamNic != UTL_NO_PORT) {
        printf("%s on port %d\n", text, gParamNic + 1);
    } else {
        printf("%s\n", text);
    }
    return TRUE;
}

void UtlPrintProgramFlashStatus(void) {
    if (gUtlError == OXA_SUCCESS) {
        printf("\nFlash update successful");
        return;
    }
    if (!UtlPrintError()) {
        printf("\nERROR: Flash update was unsuccessful");
        printf(" on port %d\n", gParamNic + 1);
    }
}

u32 UtlPostProcess(BOOLEAN showList) {
    const u32 code = UtlMakeReturnCode(gUtlError);
    // A run that fails says why: where nothing has, the exit code's own text.
    if (code != UTL_EXIT_SUCCESS && code < UTL_EXIT_CODE_COUNT && !gErrorMsgDisplayed) {
        printf("\nERROR: %s\n", UtlExitCodeText[code]);
        gErrorMsgDisplayed = 1;
    }
    if (showList && gNicInitDone) {
        UtlDisplayDeviceList();
    }
    UtlReleaseDevices();
    return code;
}

// ---- Reading the option table ----

static BOOLEAN UtlPresent(const char* name) {
    return name != nullptr && RuxIsParameterPresent(name, gParams, nullptr);
}

static const RUX_PARAM_ENTRY& UtlRow(const char* name) {
    return gParams[RuxGetParamIndex(name, gParams)];
}

static const char* UtlText(const char* name) {
    return reinterpret_cast<const char*>(UtlRow(name).Maximum);
}

static u32 UtlNumber(const char* name) {
    return static_cast<u32>(UtlRow(name).Maximum);
}

// ---- Parse errors ----

// Options whose values are never shown: a parse error names the option only.
static const char* const kSecretOptions[] = {"CHAPSECRET", "MUTUALCHAPSECRET"};

static BOOLEAN UtlIsSecretRow(u32 row) {
    if (row >= gParamsRowCount || gParams[row].Name == nullptr) {
        return FALSE;
    }
    for (const char* secret : kSecretOptions) {
        if (strcmp(gParams[row].Name, secret) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// The secret option whose value the token belongs to, or RUX_NO_INDEX. The
// tokeniser can refuse part of a value before any row is known (a second
// '=', an overlong token), so the owner is the nearest option name before
// the token.
static u32 UtlSecretOwnerOfToken(const char* token) {
    const char* first = &Global_Tokens[0][0];
    if (token < first || token >= first + sizeof(Global_Tokens)) {
        return RUX_NO_INDEX;
    }
    const u32 index = static_cast<u32>((token - first) / RUX_MAX_TOKEN_LENGTH);
    for (u32 i = index; i >= 1; i--) {
        if (_RuxIsValidParameterName(Global_Tokens[i])) {
            const u32 row = RuxGetParamIndex(Global_Tokens[i], gParams);
            return i != index && UtlIsSecretRow(row) ? row : RUX_NO_INDEX;
        }
    }
    return RUX_NO_INDEX;
}

static void UtlPrintParseError(OXA_STATUS status, u32 tableIndex, const char* token) {
    const BOOLEAN rowKnown = tableIndex < gParamsRowCount && gParams[tableIndex].Kind != RUX_PARAM_END;
    const char* name = rowKnown ? gParams[tableIndex].Name : nullptr;
    if (token == nullptr) {
        token = "";
    }
    if (status == RUX_ERROR_VALUE(0x1003)) {
        const u32 secretOwner =
            rowKnown ? (UtlIsSecretRow(tableIndex) ? tableIndex : RUX_NO_INDEX) : UtlSecretOwnerOfToken(token);
        if (secretOwner != RUX_NO_INDEX) {
            printf("\nERROR: Invalid argument for command line parameter %s\n", gParams[secretOwner].Name);
        } else if (rowKnown) {
            printf("\nERROR: Invalid argument for command line parameter %s: %s\n", name, token);
        } else {
            printf("\nERROR: Invalid command line parameter: %s\n", token);
        }
    } else if (status == RUX_ERROR_VALUE(0x1005) && rowKnown) {
        printf("\nERROR: Duplicate parameter on command line: %s\n", name);
    } else if (status == RUX_ERROR_VALUE(0x1002) && rowKnown) {
        printf("\nERROR: Conflicting parameters on command line: %s\n", name);
    } else if (status == RUX_ERROR_VALUE(0x1004) && rowKnown) {
        printf("\nERROR: Missing subparameters for command %s\n", name);
    } else if (status == RUX_ERROR_VALUE(0x0006) && rowKnown) {
        printf("\nERROR: Out of range value specified for parameter %s: %s\n", name, token);
    } else {
        printf("\nERROR: Command line error");
    }
}

// ---- Option rules ----

// What an option needs besides itself.
enum UtlNeed { UTL_NEEDS_NIC, UTL_NEEDS_NIC_OR_ALL, UTL_NEEDS_FILE, UTL_NEEDS_E_OR_NIC, UTL_NEEDS_TARGET };
static const char* const kNeedFormat[] = {
    "\nERROR: %s option requires -NIC parameter\n",    "\nERROR: %s option requires -NIC or -ALL parameter\n",
    "\nERROR: %s option requires -FILE parameter\n",   "\nERROR: %s option requires -E or -NIC parameter\n",
    "\nERROR: %s option requires -TARGET parameter\n",
};

// An option (given under either of its names) and what it needs; unless
// names an option whose presence satisfies the need.
struct UtlRequirement {
    const char* Name;
    const char* Alias;
    UtlNeed Need;
    const char* Unless;
};

// Requirements checked in turn where only the first option present counts:
// "A requires ..., or else B requires ...".
struct UtlRequirementChain {
    UtlRequirement Link[3];
};

// Without -ALL, -NIC and -DEVID.
static const UtlRequirementChain kWithoutPortSelection[] = {
    {{{"UPDATE", nullptr, UTL_NEEDS_NIC, nullptr}, {"BOOTENABLE", nullptr, UTL_NEEDS_NIC_OR_ALL, nullptr}}},
    {{{"DEFAULTCONFIG", "DEFCFG", UTL_NEEDS_NIC_OR_ALL, nullptr}}},
    {{{"SETUPENABLE", "STE", UTL_NEEDS_NIC_OR_ALL, nullptr},
      {"SAVEIMAGE", "SI", UTL_NEEDS_NIC, nullptr},
      {"WWPNPREFIX", nullptr, UTL_NEEDS_NIC, nullptr}}},
    {{{"FLASHDISABLE", "FD", UTL_NEEDS_NIC_OR_ALL, nullptr}}},
    {{{"FLASHENABLE", "FE", UTL_NEEDS_NIC_OR_ALL, nullptr},
      {"WWNNPREFIX", nullptr, UTL_NEEDS_NIC, nullptr},
      {"RESTOREIMAGE", "RI", UTL_NEEDS_NIC, nullptr}}},
    {{{"SAVECONFIG", "SC", UTL_NEEDS_NIC, nullptr}, {"RESTORECONFIG", "RC", UTL_NEEDS_NIC, nullptr}}},
    {{{"O", nullptr, UTL_NEEDS_E_OR_NIC, "E"}}},
};

// Without -FILE.
static const UtlRequirementChain kWithoutFile[] = {
    {{{"SAVEIMAGE", "SI", UTL_NEEDS_FILE, nullptr}, {"RESTOREIMAGE", "RI", UTL_NEEDS_FILE, nullptr}}},
    {{{"SAVECONFIG", "SC", UTL_NEEDS_FILE, nullptr}, {"RESTORECONFIG", "RC", UTL_NEEDS_FILE, nullptr}}},
};

// Options that cannot be the whole command line.
static const char* const kNotStandalone[] = {"ALL", "TARGET", "FILE", "QUIET", "DI"};
// Options -ALL cannot be combined with.
static const char* const kNotWithAll[] = {"TARGET", "WWPNPREFIX", "WWNNPREFIX"};
// The target settings, each of which needs -TARGET.
static const char* const kTargetSettings[] = {"WWPN", "FCOELUN", "FCOEVLAN", "BOOTORDER"};

// Prints a message naming the option with its dash.
static void UtlPrintDashed(const char* format, const char* name) {
    char dashed[64];
    snprintf(dashed, sizeof(dashed), "-%s", name);
    printf(format, dashed);
}

// Prints the need of the first option of each chain that is present; FALSE
// when any was printed.
template <size_t N>
static BOOLEAN UtlCheckChains(const UtlRequirementChain (&chains)[N]) {
    BOOLEAN ok = TRUE;
    for (const auto& chain : chains) {
        for (const auto& link : chain.Link) {
            if (link.Name == nullptr || !(UtlPresent(link.Name) || UtlPresent(link.Alias))) {
                continue;
            }
            if (!UtlPresent(link.Unless)) {
                UtlPrintDashed(kNeedFormat[link.Need], link.Name);
                ok = FALSE;
            }
            break;
        }
    }
    return ok;
}

BOOLEAN UtlPreProcess(int argc, char** argv) {
    RuxParseCommandLine(argc, argv, gParams);
    u32 tableIndex = RUX_NO_INDEX;
    u32 duplicateIndex = RUX_NO_INDEX;
    char* token = nullptr;
    const OXA_STATUS parsed = RuxGetLastParseError(&tableIndex, &duplicateIndex, &token);
    if (parsed != OXA_SUCCESS) {
        UtlPrintParseError(parsed, tableIndex, token);
        return FALSE;
    }

    BOOLEAN ok = TRUE;
    if (argc == 2) {
        for (const char* name : kNotStandalone) {
            if (UtlPresent(name)) {
                UtlPrintDashed("\nERROR: %s option does not work standalone\n", name);
                ok = FALSE;
            }
        }
    }

    if (UtlPresent("ALL")) {
        gParamAllnics = 1;
        for (const char* name : kNotWithAll) {
            if (UtlPresent(name)) {
                UtlPrintDashed("\nERROR: Cannot use -ALL and %s in the same command\n", name);
                ok = FALSE;
            }
        }
    } else if (UtlPresent("NIC")) {
        gParamNic = static_cast<u16>(UtlNumber("NIC") - 1);
    } else if (UtlPresent("DevId")) {
        gParamDevId = static_cast<u16>(UtlNumber("DevId"));
    } else if (!UtlCheckChains(kWithoutPortSelection)) {
        ok = FALSE;
    }

    if (UtlPresent("FILE")) {
        gpParamString = UtlText("FILE");
    } else if (!UtlCheckChains(kWithoutFile)) {
        ok = FALSE;
    }

    if (UtlPresent("TARGET")) {
        BOOLEAN anySetting = FALSE;
        for (const char* name : kTargetSettings) {
            anySetting = anySetting || UtlPresent(name);
        }
        if (!UtlPresent("NIC")) {
            UtlPrintDashed(kNeedFormat[UTL_NEEDS_NIC], "TARGET");
            ok = FALSE;
        } else if (!anySetting) {
            printf("\nERROR: Missing parameter -WWPN, -FCOELUN, -FCOEVLAN, or -BOOTORDER for -TARGET\n");
            ok = FALSE;
        } else {
            gParamTarget = static_cast<u16>(UtlNumber("TARGET") - 1);
        }
    } else {
        for (const char* name : kTargetSettings) {
            if (UtlPresent(name)) {
                UtlPrintDashed(kNeedFormat[UTL_NEEDS_TARGET], name);
                ok = FALSE;
            }
        }
    }
    if (!ok) {
        return FALSE;
    }

    // The values, in this order: a later assignment of the operation's text
    // replaces an earlier one.
    if (UtlPresent("WWPN")) {
        gpTargetWwpn = UtlText("WWPN");
    }
    if (UtlPresent("FCOELUN")) {
        gParamFcoeLun = static_cast<u16>(UtlNumber("FCOELUN"));
    }
    if (UtlPresent("FCOEVLAN")) {
        gParamFcoeVlan = static_cast<u16>(UtlNumber("FCOEVLAN"));
    }
    if (UtlPresent("BOOTORDER")) {
        gParamBootOrder = static_cast<u8>(UtlNumber("BOOTORDER"));
    }
    if (UtlPresent("WWPNPREFIX")) {
        gpWwpnPrefix = UtlText("WWPNPREFIX");
    }
    if (UtlPresent("WWNNPREFIX")) {
        gpWwnnPrefix = UtlText("WWNNPREFIX");
    }
    if (UtlPresent("O")) {
        gpParamString = UtlText("O");
    }
    if (UtlPresent("QUIET")) {
        gParamQuiet = 1;
    }
    if (UtlPresent("BOOTENABLE")) {
        gpParamString = UtlText("BOOTENABLE");
    }
    for (const char* update : {"UPDATE", "UP"}) {
        if (UtlPresent(update)) {
            if (!UtlPresent("NIC")) {
                gParamAllnics = 1;
            }
            gpParamString = UtlText(update);
            gpFileParam = UtlPresent("FILE") ? UtlText("FILE") : UTL_DEFAULT_FLB_FILE;
        }
    }
    for (const char* name : {"DI", "I"}) {
        if (UtlPresent(name)) {
            gpParamString = UtlText(name);
        }
    }
    return TRUE;
}

// ---- The port table ----

// The four-port gigabit controller, whose third and fourth functions have
// setup words of their own.
#define UTL_FOUR_PORT_GIGABIT_MAC_TYPE 64u

// OEM adapters whose EEPROM is corrected at scan time to announce iSCSI.
#define UTL_OEM_SUBVENDOR_A 0x17AAu
#define UTL_OEM_SUBVENDOR_A_SUBSYSTEM 0x1020u
#define UTL_OEM_SUBVENDOR_B 0x1734u

// A device whose firmware expects 2 in bits 10:8 of EEPROM word 0x0F.
#define UTL_FIXED_WORD_DEVICE 0x10D5u
#define UTL_FIXED_WORD 0x0Fu
#define UTL_FIXED_WORD_MASK 0x0700u
#define UTL_FIXED_WORD_VALUE 0x0200u

static u16 UtlReadWord(const UTL_PORT_RECORD& port, u32 word) {
    // Reads of the scan and the list ignore failures: the word reads 0.
    u16 value = 0;
    OxaReadEeprom16(port.Adapter, word, &value);
    return value;
}

BOOLEAN UtlEepromImageHolds(const UTL_PORT_RECORD& port) {
    return FimEepromImageHolds(port.Adapter);
}

static void UtlWriteWordAndChecksum(const UTL_PORT_RECORD& port, u32 word, u16 value) {
    // A checksum that does not hold marks words left half-written: sealing
    // it over them would make a broken image look sound.
    if (port.EepromBad) {
        return;
    }
    OxaWriteEeprom16(port.Adapter, word, value);
    OxaUpdateEepromChecksum(port.Adapter);
}

static u16 UtlPrebootCapability(u16 word) {
    return (word & FIM_PREBOOT_VALID_MASK) == FIM_PREBOOT_VALID ? word : 0;
}

void UtlGetPortSetup(u16 port) {
    static const u16 kSetupWord[] = {FIM_EEPROM_PORT_SETUP_FUNCTION0, FIM_EEPROM_PORT_SETUP_FUNCTION1,
                                     FIM_EEPROM_PORT_SETUP_FUNCTION2, FIM_EEPROM_PORT_SETUP_FUNCTION3};
    UTL_PORT_RECORD& record = gNic[port];
    const u32 function = OXA_LOCATION_FUNCTION(record.Location);
    if (function > 3 || (function >= 2 && record.MacType != UTL_FOUR_PORT_GIGABIT_MAC_TYPE)) {
        // No setup word: the port counts as carrying no boot image.
        record.PrebootCapability = 0;
        return;
    }
    record.PortSetupOffset = kSetupWord[function];
    record.PortSetup = UtlReadWord(record, record.PortSetupOffset);
    const u16 protocol = record.PortSetup == 0xFFFF ? 0 : (record.PortSetup & FIM_SETUP_PROTOCOL_MASK);

    // Only one port may hold each iSCSI role; a later claimant keeps iSCSI
    // without priority.
    u16* holder = nullptr;
    const char* role = nullptr;
    if (protocol == FIM_SETUP_ISCSI_PRIMARY) {
        holder = &gIscsiPrimary;
        role = "primary";
    } else if (protocol == FIM_SETUP_ISCSI_SECONDARY) {
        holder = &gIscsiSecondary;
        role = "secondary";
    }
    if (holder == nullptr) {
        return;
    }
    if (*holder == UTL_NO_PORT) {
        *holder = port;
        return;
    }
    printf("\nWARNING: Multiple iSCSI %s port enabled. Disabling port %d\n", role, port + 1);
    record.PortSetup = static_cast<u16>((record.PortSetup & ~FIM_SETUP_PROTOCOL_MASK) | FIM_SETUP_ISCSI_ENABLED);
    UtlWriteWordAndChecksum(record, record.PortSetupOffset, record.PortSetup);
}

void UtlOemEepromUpdate(u16 port) {
    UTL_PORT_RECORD& record = gNic[port];
    if (record.Config.DeviceId == UTL_FIXED_WORD_DEVICE) {
        const u16 word = UtlReadWord(record, UTL_FIXED_WORD);
        if ((word & UTL_FIXED_WORD_MASK) != UTL_FIXED_WORD_VALUE) {
            UtlWriteWordAndChecksum(record, UTL_FIXED_WORD,
                                    static_cast<u16>((word & ~UTL_FIXED_WORD_MASK) | UTL_FIXED_WORD_VALUE));
        }
    }
    const OXA_ADAPTER_VENDOR_INFO& ids = record.VendorInfo;
    const BOOLEAN oem =
        (ids.SubsystemVendorId == UTL_OEM_SUBVENDOR_A && ids.SubsystemId == UTL_OEM_SUBVENDOR_A_SUBSYSTEM) ||
        ids.SubsystemVendorId == UTL_OEM_SUBVENDOR_B;
    // Only a valid capability word is corrected: the copy of a word without
    // its valid mark is 0, and rewriting that on every run would mark iSCSI
    // flashed on an adapter whose word says nothing.
    if (!oem || record.PrebootCapability == 0 || record.PrebootCapability == 0xFFFF ||
        (record.PrebootCapability & FIM_IMAGE_ISCSI) != 0) {
        return;
    }
    u16 start = 0;
    u16 length = 0;
    if (FimVerifyIscsiBlock(record.Adapter, &start, &length) != OXA_SUCCESS) {
        return;
    }
    record.PrebootCapability = static_cast<u16>((record.PrebootCapability & ~0x0004u) | FIM_IMAGE_ISCSI);
    UtlWriteWordAndChecksum(record, FIM_EEPROM_PREBOOT_CAPABILITY, record.PrebootCapability);
}

void UtlFigureOutFamily(u16 port) {
    static const char* const kSeries[] = {"Gigabit", "10/100", "N/A", "10GbE"};
    UTL_PORT_RECORD& record = gNic[port];
    const i32 module = OxaGetDeviceFamily(&record.Location);
    const char* series = module >= 0 && module <= 3 ? kSeries[module] : "N/A";
    snprintf(record.Series, sizeof(record.Series), "%s", series);
}

void UtlFigureOutWolStatus(u16 port) {
    UTL_PORT_RECORD& record = gNic[port];
    u8 enabled = 0;
    const char* text = "N/A";
    if (FimGetWakeOnLanStatus(record.Adapter, &enabled) == OXA_SUCCESS) {
        text = enabled ? "YES" : "NO";
    }
    snprintf(record.WakeOnLan, sizeof(record.WakeOnLan), "%s", text);
}

// Opens the port at location into the next record; FALSE when the adapter
// does not open (*status says why).
static BOOLEAN UtlAddPort(const OXA_DEVICE_LOCATION& location, const PCI_DEVICE& config, OXA_STATUS* status) {
    const u16 port = gNumOfNic;
    UTL_PORT_RECORD& record = gNic[port];
    memset(&record, 0, sizeof(record));
    record.Config = config;
    record.Location = location;
    const _OXA_LOCATION_WORDS words = OxaLocationWords(&record.Location);
    *status = OxaInitializeAdapter(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &record.Config,
                                   &record.Adapter, UTL_PORT_INIT_FLAGS);
    if (*status != OXA_SUCCESS) {
        record.Adapter = nullptr;
        return FALSE;
    }
    OxaGetVendorInformation(record.Adapter, &record.VendorInfo);
    record.MacType = OxaGetMacType(record.Adapter);
    OxaReadAdapterMacAddress(record.Adapter, record.StationAddress);
    record.EepromBad = !UtlEepromImageHolds(record);
    record.PrebootCapability = UtlPrebootCapability(UtlReadWord(record, FIM_EEPROM_PREBOOT_CAPABILITY));
    UtlGetPortSetup(port);
    UtlOemEepromUpdate(port);
    UtlFigureOutFamily(port);
    UtlFigureOutWolStatus(port);
    if (port > 0) {
        const UTL_PORT_RECORD& previous = gNic[port - 1];
        record.SharesFlashWithPrevious = previous.Location.Bus == location.Bus &&
                                         OXA_LOCATION_DEVICE(previous.Location) == OXA_LOCATION_DEVICE(location);
    }
    gNumOfNic++;
    return TRUE;
}

void UtlScanDevices(void) {
    gNumOfNic = 0;
    const u32 count = OxaGetDeviceCount();
    OXA_DEVICE_LOCATION* list = nullptr;
    u32 found = count;
    if (count != 0) {
        list = static_cast<OXA_DEVICE_LOCATION*>(
            _OxaAllocateMemory(count * static_cast<u32>(sizeof(OXA_DEVICE_LOCATION)), __FILE__, __LINE__));
    }
    if (list != nullptr && OxaScanForDevices(list, &found) == OXA_SUCCESS) {
        for (u32 i = 0; i < found && i < count; i++) {
            if (!OxaIsSupportedDeviceLocation(&list[i])) {
                continue;
            }
            const _OXA_LOCATION_WORDS words = OxaLocationWords(&list[i]);
            PCI_DEVICE config;
            memset(&config, 0, sizeof(config));
            if (OxaGetPciDeviceInformation(words.Word[0], words.Word[1], words.Word[2], words.Word[3], &config,
                                           OXA_PCI_CONFIG_DWORDS) != OXA_SUCCESS) {
                continue;
            }
            OXA_STATUS status = OXA_SUCCESS;
            if (!UtlAddPort(list[i], config, &status)) {
                printf("\nERROR: Adapter initialization failed");
                // Another program has the adapter: the user can run this
                // one again once it is done.
                if (status == OXA_ERROR_VALUE(0x201A)) {
                    printf(": Adapter is already in use");
                }
                // The run ends as if there were no port; the ports opened
                // so far are released now rather than left open.
                UtlReleaseDevices();
                gNumOfNic = 0;
                break;
            }
            // A full table with locations left over: whatever they hold
            // stays unexamined, and the user is told so.
            if (gNumOfNic == UTL_MAX_PORTS && i + 1 < found && i + 1 < count) {
                printf("\nWARNING: This system has more network ports than Tarvolin can support (%d)\n", UTL_MAX_PORTS);
                printf("Operation continued\n");
                break;
            }
        }
    }
    _OxaFreeMemory(list, __FILE__, __LINE__);
    gNicInitDone = 1;
}

void UtlSelectDevices(void) {
    if (gNumOfNic == 1 && gParamNic == UTL_NO_PORT) {
        gNic[0].Selected = 1;
        gParamNic = 0;
        return;
    }
    for (u16 port = 0; port < gNumOfNic; port++) {
        gNic[port].Selected = gParamAllnics || port == gParamNic;
    }
}

void UtlReleaseDevices(void) {
    for (u16 port = 0; port < gNumOfNic; port++) {
        if (gNic[port].Adapter != nullptr) {
            OxaReleaseAdapter(gNic[port].Adapter);
            gNic[port].Adapter = nullptr;
        }
    }
}

// ---- Preboot capability after a flash write ----

static BOOLEAN UtlSameController(const UTL_PORT_RECORD& a, const UTL_PORT_RECORD& b) {
    return a.Location.Bus == b.Location.Bus && OXA_LOCATION_DEVICE(a.Location) == OXA_LOCATION_DEVICE(b.Location);
}

static OXA_STATUS UtlRecordFlashedTypes(UTL_PORT_RECORD& record, u16 types) {
    if (((record.PrebootCapability ^ types) & FIM_PREBOOT_IMAGE_MASK) == 0) {
        return OXA_SUCCESS;
    }
    record.PrebootCapability = types;
    return FimUpdatePrebootCapability(record.Adapter, types, FIM_SETUP_SELECTION_FROM_TYPES);
}

OXA_STATUS UtlUpdatePrebootCapability(u16 port, u16 types) {
    if (port >= gNumOfNic) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    OXA_STATUS status = UtlRecordFlashedTypes(gNic[port], types);
    if (status != OXA_SUCCESS) {
        return status;
    }
    // The other function of the controller shares the flash just written.
    UTL_PORT_RECORD* partner = nullptr;
    if (gNic[port].SharesFlashWithPrevious && port > 0) {
        partner = &gNic[port - 1];
    } else if (port + 1 < gNumOfNic && UtlSameController(gNic[port], gNic[port + 1])) {
        partner = &gNic[port + 1];
    }
    if (partner != nullptr) {
        status = UtlRecordFlashedTypes(*partner, types);
    }
    return status;
}

// ---- iSCSI roles ----

// Reads the port's setup word into its record; FALSE for a port without
// one or whose word cannot be read.
static BOOLEAN UtlReadPortSetup(UTL_PORT_RECORD& record) {
    u16 value = 0;
    if (record.PortSetupOffset == 0 || OxaReadEeprom16(record.Adapter, record.PortSetupOffset, &value) != OXA_SUCCESS) {
        return FALSE;
    }
    record.PortSetup = value;
    return TRUE;
}

static u16 UtlPortRole(const UTL_PORT_RECORD& record) {
    return record.PortSetup == 0xFFFF ? 0 : static_cast<u16>(record.PortSetup & FIM_SETUP_PROTOCOL_MASK);
}

static OXA_STATUS UtlRewritePortRole(UTL_PORT_RECORD& record, u16 role) {
    record.PortSetup = static_cast<u16>((record.PortSetup & ~FIM_SETUP_PROTOCOL_MASK) | role);
    if (OxaWriteEeprom16(record.Adapter, record.PortSetupOffset, record.PortSetup) != OXA_SUCCESS ||
        OxaUpdateEepromChecksum(record.Adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}

OXA_STATUS UtlUpdatePortPriority(void) {
    const u16 current = gParamNic;
    if (current >= gNumOfNic) {
        return FIM_STATUS_INVALID_ADAPTER();
    }
    OXA_STATUS result = OXA_SUCCESS;
    const auto rewrite = [&result](UTL_PORT_RECORD& record, u16 role) {
        const OXA_STATUS status = UtlRewritePortRole(record, role);
        if (result == OXA_SUCCESS) {
            result = status;
        }
    };
    // The former primaries step down: the first to secondary.
    u16 madeSecondary = UTL_NO_PORT;
    for (u16 port = 0; port < gNumOfNic; port++) {
        UTL_PORT_RECORD& record = gNic[port];
        if (port == current || !UtlReadPortSetup(record) || UtlPortRole(record) != FIM_SETUP_ISCSI_PRIMARY) {
            continue;
        }
        if (madeSecondary == UTL_NO_PORT) {
            madeSecondary = port;
            rewrite(record, FIM_SETUP_ISCSI_SECONDARY);
        } else {
            rewrite(record, FIM_SETUP_ISCSI_ENABLED);
        }
    }
    // One secondary only: the one just made, else the first that was one.
    u16 secondary = madeSecondary;
    for (u16 port = 0; port < gNumOfNic; port++) {
        UTL_PORT_RECORD& record = gNic[port];
        if (port == madeSecondary || !UtlReadPortSetup(record) || UtlPortRole(record) != FIM_SETUP_ISCSI_SECONDARY) {
            continue;
        }
        if (secondary == UTL_NO_PORT) {
            secondary = port;
        } else {
            rewrite(record, FIM_SETUP_ISCSI_ENABLED);
        }
    }
    gIscsiPrimary = current;
    gIscsiSecondary = secondary;
    return result;
}

// ---- The port list ----

// Width of the flash-contents column, the separating space included.
#define UTL_FLASH_COLUMN 34

static void UtlPrintVersion(u16 version) {
    if (version == 0) {
        printf("-------");
    } else {
        printf("%u.%u.%02u", FIM_VERSION_MAJOR(version), FIM_VERSION_MINOR(version), FIM_VERSION_BUILD(version));
    }
}

void UtlPrintFlashContents(BOOLEAN lom) {
    UTL_PORT_RECORD& record = gNic[gParamNic];
    u16* versions = record.Versions;
    const u16 word = UtlReadWord(record, FIM_EEPROM_PREBOOT_CAPABILITY);
    const u16 types = (word & FIM_PREBOOT_VALID_MASK) == FIM_PREBOOT_VALID ? (word & FIM_PREBOOT_IMAGE_MASK) : 0;
    record.PrebootCapability = types;
    const BOOLEAN single =
        types == FIM_IMAGE_PXE || types == FIM_IMAGE_ISCSI || types == FIM_IMAGE_EFI_X64 || types == FIM_IMAGE_FCOE;
    if (record.PortSetupOffset != 0) {
        record.PortSetup = UtlReadWord(record, record.PortSetupOffset);
    }
    const u16 protocol = record.PortSetup & FIM_SETUP_PROTOCOL_MASK;

    u32 counted = 0;
    auto item = [&counted](const char* text) { counted += static_cast<u32>(printf("%s", text)); };
    BOOLEAN pxeActive = FALSE;
    BOOLEAN iscsiActive = FALSE;
    BOOLEAN fcoeActive = FALSE;
    if (lom && types == 0) {
        item("FLASH Erased,");
    }
    if (lom || versions[FIM_VERSION_EFI_X64] != 0 || versions[FIM_VERSION_EFI_OTHER] != 0 ||
        versions[FIM_VERSION_EFI_64] != 0) {
        if (types & FIM_IMAGE_EFI_X64) {
            item("UEFI,");
        }
        if (versions[FIM_VERSION_EFI_X64] == 0) {
            versions[FIM_VERSION_EFI_X64] =
                versions[FIM_VERSION_EFI_64] != 0 ? versions[FIM_VERSION_EFI_64] : versions[FIM_VERSION_EFI_OTHER];
        }
    }
    if ((lom || versions[FIM_VERSION_PXE] != 0) && (types & FIM_IMAGE_PXE) != 0) {
        item("PXE");
        if (protocol == FIM_SETUP_PXE) {
            pxeActive = TRUE;
            if (!single) {
                item(" Enabled");
            }
        }
        item(",");
    }
    if ((lom || versions[FIM_VERSION_ISCSI] != 0) && (types & FIM_IMAGE_ISCSI) != 0) {
        item("iSCSI");
        if ((record.PortSetup & FIM_SETUP_NON_ISCSI) == 0 && !pxeActive) {
            iscsiActive = TRUE;
            if (protocol == FIM_SETUP_ISCSI_PRIMARY) {
                item(" Primary");
            } else if (protocol == FIM_SETUP_ISCSI_SECONDARY) {
                item(" Secondary");
            } else if (!single) {
                item(" Disabled");
            }
        }
        item(",");
    }
    if ((lom || versions[FIM_VERSION_FCOE] != 0) && (types & FIM_IMAGE_FCOE) != 0) {
        item("FCOE");
        if (protocol == FIM_SETUP_FCOE) {
            fcoeActive = TRUE;
            if (!single) {
                item(" Enabled");
            }
        }
        item(",");
    }
    // Erase the last comma.
    printf("\b ");
    if (!lom) {
        if (counted == 0) {
            printf("FLASH Unknown");
        } else {
            u16 version = 0;
            if (types == FIM_IMAGE_EFI_X64) {
                version = versions[FIM_VERSION_EFI_X64];
            } else if (pxeActive || types == FIM_IMAGE_PXE) {
                version = versions[FIM_VERSION_PXE];
            } else if (iscsiActive || types == FIM_IMAGE_ISCSI) {
                version = versions[FIM_VERSION_ISCSI];
            } else if (fcoeActive || types == FIM_IMAGE_FCOE) {
                version = versions[FIM_VERSION_FCOE];
            }
            for (; counted < UTL_FLASH_COLUMN; counted++) {
                putchar(' ');
            }
            UtlPrintVersion(version);
        }
    }
    printf("\n");
}

void UtlDisplayDeviceList(void) {
    if (gNumOfNic == 0) {
        return;
    }
    printf("\nPort Network Address Series  WOL Flash Firmware                    Version\n");
    printf("==== =============== ======= === ================================= =======\n");
    const u16 current = gParamNic;
    for (u16 port = 0; port < gNumOfNic; port++) {
        gParamNic = port;
        UTL_PORT_RECORD& record = gNic[port];
        const u8* mac = record.StationAddress;
        printf(" %2d   %02X%02X%02X%02X%02X%02X   %-7s %-3s", port + 1, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5],
               record.Series, record.WakeOnLan);
        if (record.RebootRequired) {
            printf(" Reboot Required\n");
            continue;
        }
        // A restore of this run may have repaired it.
        if (record.EepromBad && !UtlEepromImageHolds(record)) {
            printf(" EEPROM image is bad\n");
            continue;
        }
        const OXA_STATUS status = FimGetFlashStatusForFirmware(record.Adapter);
        if (status == OXA_SUCCESS) {
            memset(record.Versions, 0, sizeof(record.Versions));
            u16 types = 0;
            FimGetAdapterFlashFirmwareVersions(record.Adapter, record.Versions, &types);
            // The firmware's record of the combo version is renewed when it
            // reads as never written.
            const u16 combo = UtlReadWord(record, FIM_EEPROM_COMBO_VERSION);
            const u16 version = record.Versions[FIM_VERSION_COMBO];
            if (combo != version && (combo == 0 || combo == 0xFFFF || combo > 0x1FFF)) {
                UtlWriteWordAndChecksum(record, FIM_EEPROM_COMBO_VERSION, version);
            }
            printf(" ");
            UtlPrintFlashContents(FALSE);
        } else if (status == FIM_ERROR_VALUE(FIM_CODE_FLASH_ON_LOM)) {
            printf(" LOM,");
            UtlPrintFlashContents(TRUE);
        } else if (status == FIM_ERROR_VALUE(FIM_CODE_FLASH_DISABLED)) {
            printf(" FLASH Disabled\n");
            if (!record.SharesFlashWithPrevious) {
                record.FlashDisabled = 1;
            }
        } else if (status == FIM_ERROR_VALUE(FIM_CODE_NOT_BOOTABLE) ||
                   status == FIM_ERROR_VALUE(FIM_CODE_UNSUPPORTED_FEATURE)) {
            printf(" FLASH Not Present\n");
        } else {
            printf(" FLASH Error (%08X)\n", status);
        }
    }
    gParamNic = current;
}
