// Handlers of the iSCSI section: snapshots of a port's iSCSI settings, the
// configuration pass over the iSCSI boot block and its display.
//
// The configuration pass edits a copy of the port's block, one setting at a
// time (an option of the command line, or every line of an -I script), and
// writes the words that changed only when every setting of the pass was
// accepted. The dump that the pass prints or writes uses the script's
// format, so a saved dump can be fed back with -I.
#include "tarvolin.h"

#include "access/src/device_i.h"
#include "access/src/linux/library/oxaplatform.h"
#include "flashimage/src/fimflb.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

u8* gpIscsiConfig = nullptr;
u8* gpIscsiPortConfig = nullptr;
char* gpConfigTextBuf = nullptr;
char gTempBuf[16];

// ---- The state of one pass ----

// The first failure of a setting in this pass; the pass writes nothing
// when it is set.
static OXA_STATUS sPassError = OXA_SUCCESS;
// The dump of output mode, and which of its characters are secrets that
// the screen must not show.
static u32 sDumpLength = 0;
static u8 sDumpSecret[UTL_ISCSI_DUMP_SIZE];

#define UTL_SUCCESS_FORMAT "\nSuccessfully updated %s configuration on port %d\n"
#define UTL_INVALID_FORMAT "\nERROR: Invalid value for %s\n"
#define UTL_ALL_FORMAT "\nERROR: Cannot use the -ALL option %s\n"
#define UTL_CHAP_WARNING                                                                  \
    "\nWARNING: For security reasons it is recommended that CHAP settings are\ndisabled " \
    "when saving iSCSI settings."

// ---- The settings ----

enum UtlIscsiKind {
    UTL_ISCSI_PRIORITY,  // the port setup word's boot priority
    UTL_ISCSI_TEXT,      // NUL-padded text
    UTL_ISCSI_FLAG,      // enable / disable bits of the flags byte
    UTL_ISCSI_AUTH,      // authentication bits of the flags byte
    UTL_ISCSI_WAIT,      // connection wait time byte
    UTL_ISCSI_ADDRESS,   // IPv4 address
    UTL_ISCSI_MASK,      // subnet mask
    UTL_ISCSI_LUN,       // boot LUN
    UTL_ISCSI_PORT,      // target TCP port
};

struct UtlIscsiSetting {
    const char* Keyword;
    const char* DisplayName;
    UtlIscsiKind Kind;
    u32 Offset;        // in the port part; for the initiator name in the block
    u32 Size;          // text: the field's bytes; flag: the bits
    u32 Enable;        // flag: the bits of "enable"; text: the longest value + 1
    u32 Disable;       // flag: the bits of "disable"
    BOOLEAN Secret;    // a CHAP secret: keeps its case, never shown on screen
    const char* Hint;  // printed after the invalid-value line; NULL for none
};

#define UTL_TEXT_HINT_255 "\nSet character string size upto 255, no value or 'reset'"
#define UTL_TEXT_HINT_127 "\nSet character string size upto 127, no value or 'reset'"
#define UTL_SECRET_HINT "\nSet character string size between 12 to 16, no value or 'reset'"
#define UTL_FLAG_HINT "\nSelect value from 'enable' or 'disable'"

// Row k is the keyword of the k-th option after the ISCSI_CONF_OPTIONS
// marker of the option table; row 0 stands for the marker.
static const UtlIscsiSetting kSettings[UTL_ISCSI_KEYWORD_COUNT + 1] = {
    {UTL_ISCSI_CONF_OPTIONS, nullptr, UTL_ISCSI_PRIORITY, 0, 0, 0, 0, FALSE, nullptr},
    {"bootpriority", "iSCSI boot priority", UTL_ISCSI_PRIORITY, 0, 0, 0, 0, FALSE,
     "\nSelect value from 'primary', 'secondary', or 'disable'"},
    {"initiatorname", "iSCSI initiator name", UTL_ISCSI_TEXT, FIM_ISCSI_INITIATOR_NAME, FIM_ISCSI_NAME_SIZE, 256, 0,
     FALSE, UTL_TEXT_HINT_255},
    {"initiatordhcp", "iSCSI initiator DHCP", UTL_ISCSI_FLAG, FIM_ISCSI_FLAGS, FIM_ISCSI_FLAG_INITIATOR_DHCP,
     FIM_ISCSI_FLAG_INITIATOR_DHCP, 0, FALSE, UTL_FLAG_HINT},
    {"expansionrommenu", "iSCSI menu prompt", UTL_ISCSI_FLAG, FIM_ISCSI_FLAGS, FIM_ISCSI_FLAG_MENU_MASK, 0,
     FIM_ISCSI_FLAG_MENU_MASK, FALSE, UTL_FLAG_HINT},
    {"connwaittime", "iSCSI connection timeout", UTL_ISCSI_WAIT, FIM_ISCSI_CONNECTION_WAIT, 0, 0, 0, FALSE,
     "\nSelect value between 5 to 60 in seconds"},
    {"initiatorip", "iSCSI initiator IPv4 address", UTL_ISCSI_ADDRESS, FIM_ISCSI_INITIATOR_IP, 0, 0, 0, FALSE, nullptr},
    {"netmask", "iSCSI subnet mask", UTL_ISCSI_MASK, FIM_ISCSI_SUBNET_MASK, 0, 0, 0, FALSE, nullptr},
    {"gateway", "iSCSI gateway IPv4 address", UTL_ISCSI_ADDRESS, FIM_ISCSI_GATEWAY_IP, 0, 0, 0, FALSE, nullptr},
    {"targetname", "iSCSI target name", UTL_ISCSI_TEXT, FIM_ISCSI_TARGET_NAME, FIM_ISCSI_NAME_SIZE, 256, 0, FALSE,
     UTL_TEXT_HINT_255},
    {"targetdhcp", "iSCSI target DHCP", UTL_ISCSI_FLAG, FIM_ISCSI_FLAGS, FIM_ISCSI_FLAG_TARGET_DHCP,
     FIM_ISCSI_FLAG_TARGET_DHCP, 0, FALSE, UTL_FLAG_HINT},
    {"targetip", "iSCSI target IPv4 address", UTL_ISCSI_ADDRESS, FIM_ISCSI_TARGET_IP, 0, 0, 0, FALSE, nullptr},
    {"targetport", "iSCSI target port number", UTL_ISCSI_PORT, FIM_ISCSI_TARGET_PORT, 0, 0, 0, FALSE,
     "\nSelect value between 1024 to 65535"},
    {"bootlun", "iSCSI boot LUN", UTL_ISCSI_LUN, FIM_ISCSI_BOOT_LUN, 0, 0, 0, FALSE, "\nSelect value between 0 to 255"},
    {"authenticationmethod", "iSCSI authentication type", UTL_ISCSI_AUTH, FIM_ISCSI_FLAGS, FIM_ISCSI_FLAG_AUTH_MASK, 0,
     0, FALSE, "\nSelect value from 'none', 'chap', or 'mutualchap'"},
    {"chapusername", "iSCSI CHAP name", UTL_ISCSI_TEXT, FIM_ISCSI_CHAP_NAME, FIM_ISCSI_CHAP_NAME_SIZE, 128, 0, FALSE,
     UTL_TEXT_HINT_127},
    {"chapsecret", "iSCSI CHAP secret", UTL_ISCSI_TEXT, FIM_ISCSI_CHAP_SECRET, FIM_ISCSI_SECRET_SIZE, 17, 0, TRUE,
     UTL_SECRET_HINT},
    {"mutualchapsecret", "iSCSI reverse CHAP secret", UTL_ISCSI_TEXT, FIM_ISCSI_MUTUAL_CHAP_SECRET,
     FIM_ISCSI_SECRET_SIZE, 17, 0, TRUE, UTL_SECRET_HINT},
};

// A CHAP secret is empty or 12 to 16 characters long.
#define UTL_SECRET_MIN 12u

// ---- Small text helpers ----

static BOOLEAN UtlStartsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static BOOLEAN UtlStartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; prefix++, text++) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != *prefix) {
            return FALSE;
        }
    }
    return TRUE;
}

// The decimal value of the leading digits of text, 0 when there are none;
// saturates instead of wrapping, so a huge number stays out of range.
static u32 UtlDecimal(const char* text) {
    u32 value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value > 100000000u ? 0xFFFFFFFFu : value * 10u + static_cast<u32>(*text - '0');
    }
    return value;
}

static u32 UtlGetLe32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}
static void UtlPutLe32(u8* p, u32 value) {
    for (u32 i = 0; i < 4; i++) {
        p[i] = static_cast<u8>(value >> (8 * i));
    }
}
static u16 UtlGetLe16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}
static void UtlPutLe16(u8* p, u16 value) {
    p[0] = static_cast<u8>(value);
    p[1] = static_cast<u8>(value >> 8);
}

// Appends to the dump, never beyond its buffer.
static void UtlDumpAppend(const char* text, u32 length, BOOLEAN secret) {
    for (u32 i = 0; i < length && sDumpLength + 1 < UTL_ISCSI_DUMP_SIZE; i++) {
        gpConfigTextBuf[sDumpLength] = text[i];
        sDumpSecret[sDumpLength] = secret;
        sDumpLength++;
    }
    gpConfigTextBuf[sDumpLength] = '\0';
}

static void UtlDumpAppendText(const char* text) {
    UtlDumpAppend(text, static_cast<u32>(strlen(text)), FALSE);
}

static void UtlDumpAppendNumber(u32 value) {
    snprintf(gTempBuf, sizeof(gTempBuf), "%u", value);
    UtlDumpAppendText(gTempBuf);
}

// ---- The keyword handlers ----

static u8* UtlSettingField(const UtlIscsiSetting& setting) {
    // The initiator name is the adapter's; every other setting the port's.
    return setting.Offset == FIM_ISCSI_INITIATOR_NAME && setting.Kind == UTL_ISCSI_TEXT
               ? gpIscsiConfig + setting.Offset
               : gpIscsiPortConfig + setting.Offset;
}

static void UtlSettingInvalid(const UtlIscsiSetting& setting, OXA_STATUS status) {
    printf(UTL_INVALID_FORMAT, setting.DisplayName);
    if (setting.Hint != nullptr) {
        printf("%s", setting.Hint);
    }
    gErrorMsgDisplayed = 1;
    UtlSetError(status);
}

// The success lines of the port whose settings run now: they wait for the
// end of the pass, which writes all or nothing.
static std::string* sPassLines = nullptr;

static void UtlSettingStored(const UtlIscsiSetting& setting) {
    char line[160];
    snprintf(line, sizeof(line), UTL_SUCCESS_FORMAT, setting.DisplayName, gParamNic + 1);
    if (sPassLines != nullptr) {
        sPassLines->append(line);
    } else {
        fputs(line, stdout);
    }
    UtlSetError(OXA_SUCCESS);
}

// Rewrites bits 2:0 of a port's setup word in its record and its EEPROM.
static OXA_STATUS UtlWritePortPriority(u16 port, u16 priority) {
    UTL_PORT_RECORD& record = gNic[port];
    record.PortSetup = static_cast<u16>((record.PortSetup & ~FIM_SETUP_PROTOCOL_MASK) | priority);
    if (OxaWriteEeprom16(record.Adapter, record.PortSetupOffset, record.PortSetup) != OXA_SUCCESS ||
        OxaUpdateEepromChecksum(record.Adapter) != OXA_SUCCESS) {
        return FIM_STATUS_EEPROM_WRITE();
    }
    return OXA_SUCCESS;
}

static void UtlConfigurePriority(const UtlIscsiSetting& setting) {
    UTL_PORT_RECORD& record = gNic[gParamNic];
    char* value = lowercase(gpConfigTextBuf);
    u16 priority = record.PortSetup & FIM_SETUP_PROTOCOL_MASK;
    if (UtlStartsWith(value, "disable")) {
        if ((record.PortSetup & ~FIM_SETUP_PROTOCOL_MASK) != 0) {
            priority = FIM_SETUP_ISCSI_ENABLED;
        }
    } else if (gParamAllnics) {
        printf(UTL_ALL_FORMAT, "for setting iSCSI primary or secondary port");
        gErrorMsgDisplayed = 1;
        UtlSetError(FIM_STATUS_INVALID_ISCSI());
        return;
    } else if (UtlStartsWith(value, "primary")) {
        priority = FIM_SETUP_ISCSI_PRIMARY;
        if (gIscsiPrimary != UTL_NO_PORT && gIscsiPrimary != gParamNic && gIscsiPrimary < gNumOfNic) {
            printf("\nTaking over iSCSI primary priority from port %d\n", gIscsiPrimary + 1);
            UtlWritePortPriority(gIscsiPrimary, FIM_SETUP_ISCSI_ENABLED);
        }
    } else if (UtlStartsWith(value, "secondary")) {
        if (gIscsiPrimary == UTL_NO_PORT) {
            printf("\nPrimary port needs to be configured on system before assigning a secondary port\n");
            gErrorMsgDisplayed = 1;
            UtlSetError(FIM_STATUS_BAD_PARAMETER());
            return;
        }
        priority = FIM_SETUP_ISCSI_SECONDARY;
        if (gIscsiSecondary != UTL_NO_PORT && gIscsiSecondary != gParamNic && gIscsiSecondary < gNumOfNic) {
            printf("\nTaking over iSCSI primary secondary from port %d\n", gIscsiSecondary + 1);
            UtlWritePortPriority(gIscsiSecondary, FIM_SETUP_ISCSI_ENABLED);
        }
    } else {
        UtlSettingInvalid(setting, FIM_STATUS_BAD_PARAMETER());
        return;
    }
    // The priority lives outside the block and is stored at once.
    if (priority != (record.PortSetup & FIM_SETUP_PROTOCOL_MASK)) {
        const OXA_STATUS status = UtlWritePortPriority(gParamNic, priority);
        if (status != OXA_SUCCESS) {
            UtlSetError(status);
            return;
        }
    }
    UtlSettingStored(setting);
}

static BOOLEAN UtlIsPrintableText(const char* text) {
    for (; *text != '\0'; text++) {
        if (*text < 0x21 || *text > 0x7E) {
            return FALSE;
        }
    }
    return TRUE;
}

static void UtlConfigureText(const UtlIscsiSetting& setting) {
    char* value = gpConfigTextBuf;
    const size_t length = strlen(value);
    const BOOLEAN lengthOk = setting.Secret ? (length == 0 || (length >= UTL_SECRET_MIN && length < setting.Enable))
                                            : length < setting.Enable;
    if (!lengthOk || !UtlIsPrintableText(value)) {
        UtlSettingInvalid(setting, FIM_STATUS_INVALID_ISCSI());
        return;
    }
    u8* field = UtlSettingField(setting);
    memset(field, 0, setting.Size);
    // Names are stored in lower case; a CHAP secret is compared by the
    // target as given, so it keeps its case.
    if (!setting.Secret) {
        lowercase(value);
    }
    if (!UtlStartsWithNoCase(value, "reset")) {
        memcpy(field, value, length);
    }
    UtlSettingStored(setting);
}

static void UtlConfigureFlag(const UtlIscsiSetting& setting) {
    const char* value = lowercase(gpConfigTextBuf);
    u8* flags = UtlSettingField(setting);
    u32 bits = 0;
    if (UtlStartsWith(value, "enable")) {
        bits = setting.Enable;
    } else if (UtlStartsWith(value, "disable")) {
        bits = setting.Disable;
    } else {
        UtlSettingInvalid(setting, FIM_STATUS_INVALID_ISCSI());
        return;
    }
    *flags = static_cast<u8>((*flags & ~setting.Size) | bits);
    UtlSettingStored(setting);
}

static void UtlConfigureAuth(const UtlIscsiSetting& setting) {
    static const char* const kMethods[] = {"none", "chap", "mutualchap"};
    const char* value = lowercase(gpConfigTextBuf);
    u8* flags = UtlSettingField(setting);
    for (u32 method = 0; method < 3; method++) {
        if (UtlStartsWith(value, kMethods[method])) {
            *flags = static_cast<u8>((*flags & ~FIM_ISCSI_FLAG_AUTH_MASK) | method << FIM_ISCSI_FLAG_AUTH_SHIFT);
            UtlSettingStored(setting);
            return;
        }
    }
    UtlSettingInvalid(setting, FIM_STATUS_INVALID_ISCSI());
}

static void UtlConfigureWait(const UtlIscsiSetting& setting) {
    const u32 seconds = UtlDecimal(gpConfigTextBuf);
    if (seconds < 5 || seconds > 60) {
        UtlSettingInvalid(setting, FIM_STATUS_INVALID_ISCSI());
        return;
    }
    *UtlSettingField(setting) = static_cast<u8>(seconds << 2 | FIM_ISCSI_WAIT_SET);
    UtlSettingStored(setting);
}

static void UtlConfigureAddress(const UtlIscsiSetting& setting, BOOLEAN mask) {
    const char* value = gpConfigTextBuf;
    if (!mask && setting.Offset == FIM_ISCSI_INITIATOR_IP && gParamAllnics) {
        // One address cannot serve every port.
        printf(UTL_ALL_FORMAT, " with -INITIATORIP");
        gErrorMsgDisplayed = 1;
        UtlSetError(FIM_STATUS_BAD_PARAMETER());
        return;
    }
    u32 address = 0;
    if (!UtlStartsWith(value, "0.0.0.0") && !UtlStartsWith(value, "reset")) {
        address = mask ? isSubnetValid(value) : isIpValid(value);
        if (address == UTL_INVALID_ADDRESS) {
            UtlSettingInvalid(setting, FIM_STATUS_INVALID_ISCSI());
            return;
        }
    }
    UtlPutLe32(UtlSettingField(setting), address);
    UtlSettingStored(setting);
}

static void UtlConfigureNumber(const UtlIscsiSetting& setting, u32 lowest, u32 highest, u16 reset) {
    const char* value = gpConfigTextBuf;
    u16 number = reset;
    if (value[0] != '0' && !UtlStartsWith(value, "reset")) {
        const u32 decimal = UtlDecimal(value);
        if (decimal < lowest || decimal > highest) {
            UtlSettingInvalid(setting, FIM_STATUS_INVALID_ISCSI());
            return;
        }
        number = static_cast<u16>(decimal);
    }
    UtlPutLe16(UtlSettingField(setting), number);
    UtlSettingStored(setting);
}

static void UtlConfigureSetting(const UtlIscsiSetting& setting) {
    switch (setting.Kind) {
    case UTL_ISCSI_PRIORITY:
        UtlConfigurePriority(setting);
        break;
    case UTL_ISCSI_TEXT:
        UtlConfigureText(setting);
        break;
    case UTL_ISCSI_FLAG:
        UtlConfigureFlag(setting);
        break;
    case UTL_ISCSI_AUTH:
        UtlConfigureAuth(setting);
        break;
    case UTL_ISCSI_WAIT:
        UtlConfigureWait(setting);
        break;
    case UTL_ISCSI_ADDRESS:
        UtlConfigureAddress(setting, FALSE);
        break;
    case UTL_ISCSI_MASK:
        UtlConfigureAddress(setting, TRUE);
        break;
    case UTL_ISCSI_LUN:
        UtlConfigureNumber(setting, 0, 255, 0);
        break;
    case UTL_ISCSI_PORT:
        UtlConfigureNumber(setting, 1024, 65535, FIM_ISCSI_DEFAULT_TARGET_PORT);
        break;
    }
}

static void UtlShowSetting(const UtlIscsiSetting& setting) {
    const u8* field = UtlSettingField(setting);
    switch (setting.Kind) {
    case UTL_ISCSI_PRIORITY: {
        const u16 setup = gNic[gParamNic].PortSetup;
        const u16 priority = setup & FIM_SETUP_PROTOCOL_MASK;
        UtlDumpAppendText(priority == FIM_SETUP_ISCSI_PRIMARY     ? "primary"
                          : priority == FIM_SETUP_ISCSI_SECONDARY ? "secondary"
                                                                  : "disable");
        break;
    }
    case UTL_ISCSI_TEXT:
        UtlDumpAppend(reinterpret_cast<const char*>(field),
                      static_cast<u32>(strnlen(reinterpret_cast<const char*>(field), setting.Size)), setting.Secret);
        break;
    case UTL_ISCSI_FLAG: {
        const u32 bits = *field & setting.Size;
        UtlDumpAppendText(bits == setting.Enable ? "enable" : bits == setting.Disable ? "disable" : "invalid");
        break;
    }
    case UTL_ISCSI_AUTH: {
        static const char* const kMethods[] = {"none", "chap", "mutualchap", "invalid"};
        UtlDumpAppendText(kMethods[(*field & FIM_ISCSI_FLAG_AUTH_MASK) >> FIM_ISCSI_FLAG_AUTH_SHIFT]);
        break;
    }
    case UTL_ISCSI_WAIT:
        UtlDumpAppendNumber(*field >> 2);
        break;
    case UTL_ISCSI_ADDRESS:
    case UTL_ISCSI_MASK:
        UtlDumpAppendText(inet_ntoa(gTempBuf, UtlGetLe32(field)));
        break;
    case UTL_ISCSI_LUN:
    case UTL_ISCSI_PORT:
        UtlDumpAppendNumber(UtlGetLe16(field));
        break;
    }
    UtlSetError(OXA_SUCCESS);
}

static void UtlRunSetting(u32 row) {
    const UtlIscsiSetting& setting = kSettings[row];
    const u16 setup = gNic[gParamNic].PortSetup;
    if (setting.Kind == UTL_ISCSI_PRIORITY && (setup == 0 || setup == 0xFFFF)) {
        UtlSetError(FIM_STATUS_INVALID_ISCSI());
        return;
    }
    if (gIscsiConfigOutput) {
        UtlShowSetting(setting);
    } else {
        UtlConfigureSetting(setting);
    }
}

#define UTL_ISCSI_HANDLER(Handler, row) \
    void Handler(void) {                \
        UtlRunSetting(row);             \
    }

UTL_ISCSI_HANDLER(UtlIscsiBootPriority, 1)
UTL_ISCSI_HANDLER(UtlIscsiInitiatorName, 2)
UTL_ISCSI_HANDLER(UtlIscsiInitiatorDhcp, 3)
UTL_ISCSI_HANDLER(UtlIscsiMenuPrompt, 4)
UTL_ISCSI_HANDLER(UtlIscsiConnWaitTime, 5)
UTL_ISCSI_HANDLER(UtlIscsiInitiatorIp, 6)
UTL_ISCSI_HANDLER(UtlIscsiSubnetmask, 7)
UTL_ISCSI_HANDLER(UtlIscsiGatewayIp, 8)
UTL_ISCSI_HANDLER(UtlIscsiTargetName, 9)
UTL_ISCSI_HANDLER(UtlIscsiTargetDhcp, 10)
UTL_ISCSI_HANDLER(UtlIscsiTargetIp, 11)
UTL_ISCSI_HANDLER(UtlIscsiTargetPort, 12)
UTL_ISCSI_HANDLER(UtlIscsiBootLun, 13)
UTL_ISCSI_HANDLER(UtlIscsiAuthMethod, 14)
UTL_ISCSI_HANDLER(UtlIscsiChapName, 15)
UTL_ISCSI_HANDLER(UtlIscsiChapSecret, 16)
UTL_ISCSI_HANDLER(UtlIscsiMutualChapSecret, 17)

const _UTL_ISCSI_CONFIG_FUNC gIscsiConfigFunc[UTL_ISCSI_KEYWORD_COUNT + 2] = {
    {UTL_ISCSI_CONF_OPTIONS, nullptr},
    {"bootpriority", UtlIscsiBootPriority},
    {"initiatorname", UtlIscsiInitiatorName},
    {"initiatordhcp", UtlIscsiInitiatorDhcp},
    {"expansionrommenu", UtlIscsiMenuPrompt},
    {"connwaittime", UtlIscsiConnWaitTime},
    {"initiatorip", UtlIscsiInitiatorIp},
    {"netmask", UtlIscsiSubnetmask},
    {"gateway", UtlIscsiGatewayIp},
    {"targetname", UtlIscsiTargetName},
    {"targetdhcp", UtlIscsiTargetDhcp},
    {"targetip", UtlIscsiTargetIp},
    {"targetport", UtlIscsiTargetPort},
    {"bootlun", UtlIscsiBootLun},
    {"authenticationmethod", UtlIscsiAuthMethod},
    {"chapusername", UtlIscsiChapName},
    {"chapsecret", UtlIscsiChapSecret},
    {"mutualchapsecret", UtlIscsiMutualChapSecret},
    {nullptr, nullptr},
};

// ---- Files ----

// Creates (or empties) a file that will hold CHAP secrets: readable by its
// owner only. A file someone else owns stays theirs, readable as they set
// it, and a link someone planted is never followed.
static FILE* UtlCreatePrivateFile(const char* name) {
    FILE* file = OxaPlatCreateUserFile(name, "wb", 0600, TRUE);
    if (file != nullptr) {
        // Unbuffered: no copy of a secret is left in a stream buffer.
        setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

static BOOLEAN UtlWriteAll(FILE* file, const void* data, size_t length) {
    return fwrite(data, 1, length, file) == length;
}

static const char* UtlOptionText(const char* name) {
    u32 row = 0;
    return RuxIsParameterPresent(name, gParams, &row) ? reinterpret_cast<const char*>(gParams[row].Maximum) : nullptr;
}

// ---- The common start of the port operations ----

// Checks that the port carries iSCSI and finds its block. *reached is set
// once the block check ran.
static OXA_STATUS UtlIscsiPortStart(u16 port, BOOLEAN configurationPass, u16* start, u16* length, BOOLEAN* reached) {
    UTL_PORT_RECORD& record = gNic[port];
    if ((record.PrebootCapability & FIM_IMAGE_ISCSI) == 0) {
        printf("\nERROR: iSCSI is not flashed on port %d\n", port + 1);
        gErrorMsgDisplayed = 1;
        return FIM_STATUS_INVALID_ISCSI();
    }
    if (configurationPass && (record.PortSetup & FIM_SETUP_NON_ISCSI) != 0) {
        printf("\nERROR: iSCSI boot is disabled on port %d\n", port + 1);
        gErrorMsgDisplayed = 1;
        return FIM_STATUS_INVALID_ISCSI();
    }
    *reached = TRUE;
    const OXA_STATUS status = FimVerifyIscsiBlock(record.Adapter, start, length);
    if (status != OXA_SUCCESS) {
        return status;
    }
    // No block yet, or a function that no block has a part for.
    if (*start == FIM_NO_ISCSI_BLOCK || OXA_LOCATION_FUNCTION(record.Location) >= 4) {
        return FIM_STATUS_INVALID_ISCSI();
    }
    return OXA_SUCCESS;
}

static u32 UtlPortPartWord(u16 start, u16 port) {
    return start + FIM_ISCSI_PORT_PART_WORD + FIM_ISCSI_PORT_PART_WORDS * OXA_LOCATION_FUNCTION(gNic[port].Location);
}

// The -NIC port of save and restore; FALSE, with the message, without -NIC.
static BOOLEAN UtlIscsiNicGiven(const char* what) {
    if (RuxIsParameterPresent("NIC", gParams, nullptr) && gParamNic < gNumOfNic) {
        return TRUE;
    }
    printf("\nERROR: %s option requires -NIC parameter\n", what);
    gErrorMsgDisplayed = 1;
    UtlSetError(FIM_STATUS_BAD_PARAMETER());
    return FALSE;
}

// ---- Save ----

// Asks whether an existing file may be overwritten; FALSE to stop.
static BOOLEAN UtlConfirmOverwrite(const char* name) {
    struct stat info;
    if (lstat(name, &info) != 0 || gParamQuiet) {
        return TRUE;
    }
    printf("\nFilename %s already exists.\n(O)verwrite/proceed or (S)top execution?: ", name);
    fflush(stdout);
    for (;;) {
        int c = getchar();
        if (c == EOF) {
            // No one to answer: nothing is overwritten.
            printf("\n");
            return FALSE;
        }
        if (c == '\0') {
            getchar();
            continue;
        }
        if (c == 'O' || c == 'o' || c == 'S' || c == 's') {
            printf("%c\n", c);
            return c == 'O' || c == 'o';
        }
    }
}

// The port NIC= names for a settings file command and where its iSCSI area
// starts; FALSE (the error set) when there is none.
static BOOLEAN UtlIscsiCommandPort(const char* what, u16* port, u16* start, u16* length, BOOLEAN* reached) {
    if (!UtlIscsiNicGiven(what)) {
        return FALSE;
    }
    *port = gParamNic;
    const OXA_STATUS status = UtlIscsiPortStart(*port, FALSE, start, length, reached);
    if (status != OXA_SUCCESS) {
        UtlSetError(status);
        return FALSE;
    }
    return TRUE;
}

void UtlIscsiSaveConfig(void) {
    u16 port = 0;
    u16 start = 0;
    u16 length = 0;
    BOOLEAN reached = FALSE;
    if (!UtlIscsiCommandPort("iSCSISaveConfig", &port, &start, &length, &reached)) {
        return;
    }
    UTL_PORT_RECORD& record = gNic[port];
    const char* name = UtlOptionText("FILE");
    if (name == nullptr) {
        UtlSetError(FIM_STATUS_BAD_PARAMETER());
        return;
    }
    if (!UtlConfirmOverwrite(name)) {
        printf("\nOperation terminated");
        gErrorMsgDisplayed = 1;
        UtlSetError(UTL_EXIT_FILE_FAILED);
        return;
    }
    u8* snapshot = static_cast<u8*>(_OxaAllocateMemory(UTL_ISCSI_SNAPSHOT_SIZE, __FILE__, __LINE__));
    if (snapshot == nullptr) {
        UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        return;
    }
    FILE* file = UtlCreatePrivateFile(name);
    if (file == nullptr) {
        printf("\nERROR: Could not open specified file %s", name);
        gErrorMsgDisplayed = 1;
        _OxaFreeMemory(snapshot, __FILE__, __LINE__);
        UtlSetError(UTL_EXIT_FILE_FAILED);
        return;
    }
    printf(UTL_CHAP_WARNING);
    printf("\nSaving iSCSI settings on port %d to file %s...", port + 1, name);
    memset(snapshot, 0, UTL_ISCSI_SNAPSHOT_SIZE);
    u16 word = 0;
    // A word that cannot be read is saved as 0; the snapshot stays whole.
    if (OxaReadEeprom16(record.Adapter, record.PortSetupOffset, &word) == OXA_SUCCESS) {
        snapshot[1] = static_cast<u8>(word);
    }
    for (u32 i = 0; i < FIM_ISCSI_NAME_WORDS; i++) {
        word = 0;
        OxaReadEeprom16(record.Adapter, start + FIM_ISCSI_INITIATOR_NAME_WORD + i, &word);
        UtlPutLe16(snapshot + 2 + 2 * i, word);
    }
    const u32 part = UtlPortPartWord(start, port);
    for (u32 i = 0; i < FIM_ISCSI_PORT_PART_WORDS; i++) {
        word = 0;
        OxaReadEeprom16(record.Adapter, part + i, &word);
        UtlPutLe16(snapshot + 2 + 2 * FIM_ISCSI_NAME_WORDS + 2 * i, word);
    }
    FimUpdateFlashFwChecksumRom(snapshot, UTL_ISCSI_SNAPSHOT_SIZE, 0);
    const BOOLEAN written = UtlWriteAll(file, snapshot, UTL_ISCSI_SNAPSHOT_SIZE);
    const BOOLEAN closed = fclose(file) == 0;
    memset(snapshot, 0, UTL_ISCSI_SNAPSHOT_SIZE);
    _OxaFreeMemory(snapshot, __FILE__, __LINE__);
    if (!written || !closed) {
        printf("\nERROR: Failed to write data to output file");
        gErrorMsgDisplayed = 1;
        UtlSetError(UTL_EXIT_FILE_FAILED);
        return;
    }
    printf("\nSuccessfully saved");
    UtlSetError(OXA_SUCCESS);
}

// ---- Restore ----

// Writes words of the snapshot from offset on to the EEPROM from word first,
// turning the spinner; FALSE when any word failed (the rest are still
// written).
// The first word that does not take ends the pass: a part that failed one
// write (stuck busy, worn) would only fail every later one, each after its
// full wait, and the checksum is not sealed over words that did not take.
static BOOLEAN UtlRestoreWords(OXA_ADAPTER_HANDLE adapter, const u8* bytes, u32 first, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (OxaWriteEeprom16(adapter, first + i, UtlGetLe16(bytes + 2 * i)) != OXA_SUCCESS) {
            return FALSE;
        }
        UtlPrintStatus(i / 2);
    }
    printf("\b.");
    return OxaUpdateEepromChecksum(adapter) == OXA_SUCCESS;
}

void UtlIscsiRestoreConfig(void) {
    u16 port = 0;
    u16 start = 0;
    u16 length = 0;
    BOOLEAN reached = FALSE;
    if (!UtlIscsiCommandPort("iSCSIRestoreConfig", &port, &start, &length, &reached)) {
        return;
    }
    UTL_PORT_RECORD& record = gNic[port];
    const char* name = UtlOptionText("FILE");
    FILE* file = name != nullptr ? fopen(name, "rb") : nullptr;
    if (file == nullptr) {
        printf("\nERROR: Could not open specified file %s\n", name != nullptr ? name : "");
        gErrorMsgDisplayed = 1;
        UtlSetError(UTL_EXIT_FILE_FAILED);
        return;
    }
    u8* snapshot = static_cast<u8*>(_OxaAllocateMemory(UTL_ISCSI_SNAPSHOT_SIZE + 1, __FILE__, __LINE__));
    if (snapshot == nullptr) {
        fclose(file);
        UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        return;
    }
    // One byte more than a snapshot tells a longer file apart.
    const size_t size = fread(snapshot, 1, UTL_ISCSI_SNAPSHOT_SIZE + 1, file);
    fclose(file);
    u8 sum = 0;
    for (size_t i = 0; i < size; i++) {
        sum = static_cast<u8>(sum + snapshot[i]);
    }
    if (size != UTL_ISCSI_SNAPSHOT_SIZE || sum != 0) {
        printf("\nInvalid image file %s\n", name);
        gErrorMsgDisplayed = 1;
        memset(snapshot, 0, UTL_ISCSI_SNAPSHOT_SIZE + 1);
        _OxaFreeMemory(snapshot, __FILE__, __LINE__);
        UtlSetError(FIM_STATUS_INVALID_IMAGE());
        return;
    }
    printf("\nRestoring iSCSI settings on NIC %d from file %s...", port + 1, name);
    fflush(stdout);
    BOOLEAN ok = TRUE;
    u16 setup = 0;
    if (OxaReadEeprom16(record.Adapter, record.PortSetupOffset, &setup) == OXA_SUCCESS) {
        setup = static_cast<u16>((setup & ~FIM_SETUP_PROTOCOL_MASK) | (snapshot[1] & FIM_SETUP_PROTOCOL_MASK));
        if (OxaWriteEeprom16(record.Adapter, record.PortSetupOffset, setup) != OXA_SUCCESS ||
            OxaUpdateEepromChecksum(record.Adapter) != OXA_SUCCESS) {
            ok = FALSE;
        }
        record.PortSetup = setup;
    } else {
        ok = FALSE;
    }
    ok = ok &&
         UtlRestoreWords(record.Adapter, snapshot + 2, start + FIM_ISCSI_INITIATOR_NAME_WORD, FIM_ISCSI_NAME_WORDS);
    ok = ok && UtlRestoreWords(record.Adapter, snapshot + 2 + 2 * FIM_ISCSI_NAME_WORDS, UtlPortPartWord(start, port),
                               FIM_ISCSI_PORT_PART_WORDS);
    memset(snapshot, 0, UTL_ISCSI_SNAPSHOT_SIZE + 1);
    _OxaFreeMemory(snapshot, __FILE__, __LINE__);
    // A word that did not take fails the run, and is named in place of the
    // done.
    UtlSetError(ok ? OXA_SUCCESS : FIM_STATUS_EEPROM_WRITE());
    if (ok) {
        printf("done");
    } else {
        UtlPrintError();
        gErrorMsgDisplayed = 1;
    }
}

// ---- The configuration pass ----

// The row of the keyword a script line sets ("keyword=value"); 0 for a
// line that sets nothing.
static u32 UtlScriptKeyword(const std::string& line) {
    for (u32 k = 1; k <= UTL_ISCSI_KEYWORD_COUNT; k++) {
        const size_t keyword = strlen(gIscsiConfigFunc[k].Keyword);
        if (line.compare(0, keyword, gIscsiConfigFunc[k].Keyword) == 0 && line.size() > keyword &&
            line[keyword] == '=') {
            return k;
        }
    }
    return 0;
}

// Lines may hold secrets: they are cleared before their memory goes.
static void UtlWipeLines(std::vector<std::string>* lines) {
    for (std::string& line : *lines) {
        std::fill(line.begin(), line.end(), '\0');
    }
    lines->clear();
}

// Reads the lines of a script, each at most 298 characters and its
// newline; a last line without a newline ends the script. Every other
// line is text (a carriage return stays in its value), empty, a comment
// starting with '#', or sets one keyword. NULL when the script is sound;
// otherwise the fault and *faultLine its line number, counted from 1.
static const char* UtlReadScript(FILE* file, std::vector<std::string>* lines, u32* faultLine) {
    std::string line;
    for (u32 number = 1;; number++) {
        line.clear();
        int c = 0;
        while ((c = getc(file)) != EOF && c != '\n') {
            *faultLine = number;
            if (line.size() >= UTL_ISCSI_SCRIPT_LINE) {
                std::fill(line.begin(), line.end(), '\0');
                return "is longer than 298 characters";
            }
            if (c == '\0') {
                return "holds a NUL byte";
            }
            if ((c < 0x20 && c != '\t' && c != '\r') || c >= 0x7F) {
                return "holds a byte that is not text";
            }
            line += static_cast<char>(c);
        }
        if (c == EOF) {
            std::fill(line.begin(), line.end(), '\0');
            *faultLine = number;
            return ferror(file) ? "cannot be read" : nullptr;
        }
        if (!line.empty() && line[0] != '#' && UtlScriptKeyword(line) == 0) {
            *faultLine = number;
            std::fill(line.begin(), line.end(), '\0');
            return "sets no known keyword";
        }
        lines->push_back(line);
    }
}

// Runs the settings of one port's pass; the first failure ends them.
static void UtlRunPortSettings(void) {
    const u32 marker = RuxGetParamIndex(UTL_ISCSI_CONF_OPTIONS, gParams);
    const char* script = UtlOptionText("I");
    if (script == nullptr) {
        // The first setting of the command line.
        for (u32 k = 1; k <= UTL_ISCSI_KEYWORD_COUNT; k++) {
            if (gParams[marker + k].Status == 1) {
                gpConfigTextBuf = reinterpret_cast<char*>(gParams[marker + k].Maximum);
                gIscsiConfigFunc[k].Handler();
                sPassError = UtlGetError();
                return;
            }
        }
        return;
    }
    FILE* file = fopen(script, "r");
    // Only a plain file holds lines to apply: a directory or a device would
    // read as an empty script and apply nothing.
    struct stat info;
    if (file != nullptr && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        printf("\nERROR: Could not open specified file %s", script);
        gErrorMsgDisplayed = 1;
        sPassError = UTL_EXIT_FILE_FAILED;
        return;
    }
    // The whole script is read and checked before its first line runs: a
    // fault anywhere (the boot priority line writes at once) leaves the
    // port as it was.
    std::vector<std::string> lines;
    u32 faultLine = 0;
    const char* fault = UtlReadScript(file, &lines, &faultLine);
    fclose(file);
    if (fault != nullptr) {
        printf("\nERROR: Line %u of script file %s %s\n", faultLine, script, fault);
        gErrorMsgDisplayed = 1;
        sPassError = FIM_STATUS_INVALID_ISCSI();
        UtlSetError(sPassError);
        UtlWipeLines(&lines);
        return;
    }
    for (std::string& line : lines) {
        const u32 k = UtlScriptKeyword(line);
        if (k == 0) {
            continue;  // an empty or comment line
        }
        gpConfigTextBuf = &line[strlen(gIscsiConfigFunc[k].Keyword) + 1];
        gIscsiConfigFunc[k].Handler();
        sPassError = UtlGetError();
        if (sPassError != OXA_SUCCESS) {
            break;
        }
    }
    UtlWipeLines(&lines);
    printf("\n");
}

// Prints the dump, every character of a secret as an asterisk.
static void UtlPrintDump(void) {
    printf("\n");
    for (u32 i = 0; i < sDumpLength; i++) {
        putchar(sDumpSecret[i] ? '*' : gpConfigTextBuf[i]);
    }
}

// Shows or saves the dump of the current port; the result of the port.
static OXA_STATUS UtlOutputPort(u16 port, char* dump, BOOLEAN* endPass) {
    gpConfigTextBuf = dump;
    sDumpLength = 0;
    dump[0] = '\0';
    for (u32 k = 1; k <= UTL_ISCSI_KEYWORD_COUNT; k++) {
        UtlDumpAppendText(gIscsiConfigFunc[k].Keyword);
        UtlDumpAppendText("=");
        memset(gTempBuf, 0, sizeof(gTempBuf));
        gIscsiConfigFunc[k].Handler();
        UtlDumpAppendText("\n");
    }
    const char* name = UtlOptionText("O");
    OXA_STATUS result = OXA_SUCCESS;
    if (name == nullptr) {
        UtlPrintDump();
    } else {
        FILE* file = UtlCreatePrivateFile(name);
        if (file == nullptr) {
            printf("\nERROR: Could not open specified file %s", name);
            gErrorMsgDisplayed = 1;
            *endPass = TRUE;
            result = UTL_EXIT_FILE_FAILED;
        } else {
            printf(UTL_CHAP_WARNING);
            printf("\nSaving iSCSI settings on port %d to file %s...", port + 1, name);
            const BOOLEAN written = UtlWriteAll(file, dump, sDumpLength);
            if (fclose(file) == 0 && written) {
                printf("\nSuccessfully saved");
            } else {
                printf("\nERROR: Failed to write data to output file");
                gErrorMsgDisplayed = 1;
                result = UTL_EXIT_FILE_FAILED;
            }
        }
    }
    memset(dump, 0, UTL_ISCSI_DUMP_SIZE);
    memset(sDumpSecret, 0, sizeof(sDumpSecret));
    sDumpLength = 0;
    return result;
}

// A port whose edited block waits for the end of the pass.
struct UtlPendingBlock {
    u16 Port;
    u16 Start;
    u16 Length;
    u8 Working[FIM_ISCSI_MAX_LENGTH];
    u8 Edit[FIM_ISCSI_MAX_LENGTH];
};

// Writes the words of the edit copy that differ from the block read.
static OXA_STATUS UtlWriteChangedWords(const UtlPendingBlock& block) {
    OXA_ADAPTER_HANDLE adapter = gNic[block.Port].Adapter;
    BOOLEAN ok = TRUE;
    BOOLEAN changed = FALSE;
    for (u32 i = 0; i < block.Length / 2u; i++) {
        const u16 before = UtlGetLe16(block.Working + 2 * i);
        const u16 after = UtlGetLe16(block.Edit + 2 * i);
        if (before != after) {
            changed = TRUE;
            if (OxaWriteEeprom16(adapter, block.Start + i, after) != OXA_SUCCESS) {
                ok = FALSE;
            }
        }
    }
    if (changed && OxaUpdateEepromChecksum(adapter) != OXA_SUCCESS) {
        ok = FALSE;
    }
    return ok ? OXA_SUCCESS : FIM_STATUS_EEPROM_WRITE();
}

void UtlIscsiDispatchConfig(void) {
    const BOOLEAN output = gIscsiConfigOutput != 0;
    UtlPendingBlock* blocks = static_cast<UtlPendingBlock*>(
        _OxaAllocateMemory(static_cast<u32>(sizeof(UtlPendingBlock) * UTL_MAX_PORTS), __FILE__, __LINE__));
    char* dump = output ? static_cast<char*>(_OxaAllocateMemory(UTL_ISCSI_DUMP_SIZE, __FILE__, __LINE__)) : nullptr;
    if (blocks == nullptr || (output && dump == nullptr)) {
        _OxaFreeMemory(blocks, __FILE__, __LINE__);
        _OxaFreeMemory(dump, __FILE__, __LINE__);
        UtlSetError(FIM_STATUS_RESOURCE_ALLOCATION());
        return;
    }
    const u16 current = gParamNic;
    std::vector<std::string> passLines;
    u32 pending = 0;
    BOOLEAN reached = FALSE;
    BOOLEAN endPass = FALSE;
    OXA_STATUS result = OXA_SUCCESS;
    sPassError = OXA_SUCCESS;
    for (u16 port = 0; port < gNumOfNic && !endPass; port++) {
        if (!gNic[port].Selected) {
            continue;
        }
        UtlPendingBlock& block = blocks[pending];
        const OXA_STATUS started = UtlIscsiPortStart(port, TRUE, &block.Start, &block.Length, &reached);
        if (started != OXA_SUCCESS) {
            result = started;
            UtlSetError(started);
            continue;
        }
        block.Port = port;
        memset(block.Working, 0, sizeof(block.Working));
        for (u32 i = 0; i < block.Length / 2u; i++) {
            u16 word = 0;
            OxaReadEeprom16(gNic[port].Adapter, block.Start + i, &word);
            UtlPutLe16(block.Working + 2 * i, word);
        }
        const u32 part = FIM_ISCSI_PORT_PARTS + FIM_ISCSI_PORT_PART_SIZE * OXA_LOCATION_FUNCTION(gNic[port].Location);
        gParamNic = port;
        if (output) {
            gpIscsiConfig = block.Working;
            gpIscsiPortConfig = block.Working + part;
            result = UtlOutputPort(port, dump, &endPass);
            continue;
        }
        memcpy(block.Edit, block.Working, sizeof(block.Edit));
        gpIscsiConfig = block.Edit;
        gpIscsiPortConfig = block.Edit + part;
        passLines.resize(pending + 1);
        sPassLines = &passLines[pending];
        UtlRunPortSettings();
        sPassLines = nullptr;
        if (sPassError != OXA_SUCCESS) {
            endPass = TRUE;
            break;
        }
        pending++;
        result = OXA_SUCCESS;
    }
    if (!output && sPassError == OXA_SUCCESS) {
        for (u32 i = 0; i < pending; i++) {
            const OXA_STATUS written = UtlWriteChangedWords(blocks[i]);
            if (written != OXA_SUCCESS) {
                // The settings did not reach the port: no success line,
                // but what failed.
                result = written;
                gParamNic = blocks[i].Port;
                UtlSetError(written);
                UtlPrintError();
                gErrorMsgDisplayed = 1;
            } else if (i < passLines.size()) {
                fputs(passLines[i].c_str(), stdout);
            }
        }
    }
    // The working copies held the port's secrets.
    memset(blocks, 0, sizeof(UtlPendingBlock) * UTL_MAX_PORTS);
    _OxaFreeMemory(blocks, __FILE__, __LINE__);
    _OxaFreeMemory(dump, __FILE__, __LINE__);
    gpIscsiConfig = nullptr;
    gpIscsiPortConfig = nullptr;
    gpConfigTextBuf = nullptr;
    gParamNic = current;
    if (sPassError != OXA_SUCCESS) {
        // Nothing of the block was written; the first refusal is the result.
        UtlSetError(sPassError);
        sPassError = OXA_SUCCESS;
        return;
    }
    if (!reached) {
        result = FIM_STATUS_BAD_PARAMETER();
    }
    UtlSetError(result);
    gIscsiConfigOutput = 1;
}
