// Tarvolin, the boot configuration utility: the state the front end shares
// between its main flow, its option rules, its port table and its option
// handlers.
//
// A run parses the command line once into the option table gParams, checks
// the option rules (UtlPreProcess), then either runs one base option alone
// or scans the ports into gNic, runs the handlers of the options given
// section by section and ends with the port list and the exit code
// (UtlPostProcess). Handlers take no arguments: they read the command-line
// values from the globals below, loop over the selected ports with gParamNic
// as the current port and leave their outcome with UtlSetError.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/pci_i.h"
#include "flashimage/src/fimaccess.h"
#include "flashimage/src/fimsupport.h"
#include "textui/src/ruxcmdparse_i.h"

// ---- The option table ----

extern RUX_PARAM_ENTRY gParams[];
// The number of rows of gParams, the terminator included.
extern const u32 gParamsRowCount;

// The section markers: the handlers of a section are the rows strictly
// between its two markers.
#define UTL_BASE_OPTIONS_BEGIN "BASE_OPTIONS_BEGIN"
#define UTL_BASE_OPTIONS_END "BASE_OPTIONS_END"
#define UTL_ISCSI_CONF_OPTIONS "ISCSI_CONF_OPTIONS"

// ---- Front-end globals ----

#define UTL_NO_PORT 0xFFu

extern u32 gUtlError;              // the status of the last operation
extern u8 gErrorMsgDisplayed;      // a handler printed its own outcome
extern u8 gNicInitDone;            // the port scan has run
extern u16 gParamNic;              // current port: -NIC value minus 1, UTL_NO_PORT when none was named
extern u8 gParamAllnics;           // every port is selected
extern u8 gParamQuiet;             // no prompts, no help paging
extern u16 gParamDevId;            // -DEVID
extern u16 gParamTarget;           // -TARGET value minus 1
extern u16 gParamFcoeLun;          // -FCOELUN
extern u16 gParamFcoeVlan;         // -FCOEVLAN
extern u8 gParamBootOrder;         // -BOOTORDER
extern const char* gpTargetWwpn;   // -WWPN
extern const char* gpWwpnPrefix;   // -WWPNPREFIX
extern const char* gpWwnnPrefix;   // -WWNNPREFIX
extern const char* gpParamString;  // the text value of the operation being run
extern const char* gpFileParam;    // the FLB file of -UP/-UPDATE
extern u8 gIscsiConfigOutput;      // -NIC was given: the iSCSI handler prints the port's configuration
extern const u32 UtilVersion[4];

// The name the program was run as, without its directory; messages name the
// program by it.
extern const char* gpProgramName;

// The option row whose handler is running; NULL when a handler runs without
// an option of its own (the iSCSI display of -NIC alone).
extern const RUX_PARAM_ENTRY* gpRunningOption;

// The default FLB file of -UP/-UPDATE.
#define UTL_DEFAULT_FLB_FILE "BOOTIMG.FLB"

// ---- Exit codes ----

enum UTL_EXIT_CODE : u32 {
    UTL_EXIT_SUCCESS = 0,
    UTL_EXIT_BAD_PARAMETER = 1,
    UTL_EXIT_NO_PORT = 2,
    UTL_EXIT_INVALID_PORT = 3,
    UTL_EXIT_FLASH_FAILED = 4,
    UTL_EXIT_EEPROM_READ = 5,
    UTL_EXIT_EEPROM_WRITE = 6,
    UTL_EXIT_BAD_FILE = 7,
    UTL_EXIT_OPERATOR_TERMINATION = 8,
    UTL_EXIT_LOM = 9,
    UTL_EXIT_NOT_BOOTABLE = 10,
    UTL_EXIT_FLASH_DISABLED = 11,
    UTL_EXIT_FLASH_TOO_SMALL = 12,
    UTL_EXIT_ISCSI_FAILED = 13,
    UTL_EXIT_NO_MEMORY = 14,
    UTL_EXIT_FILE_FAILED = 15,
    UTL_EXIT_CODE_COUNT = 16,
};

// ---- Main flow, rules, status word (tarvolin, common) ----

BOOLEAN UtlPreProcess(int argc, char** argv);
u32 UtlPostProcess(BOOLEAN showList);
u32 UtlMakeReturnCode(u32 status);
void UtlSetError(u32 status);
u32 UtlGetError(void);
BOOLEAN UtlGetTargetOs(void);

// ---- Fixed texts (messages) ----

void UtlHelp(void);
void UtlExitCodes(void);
void UtlPrintBanner(void);
extern const char* const UtlExitCodeText[UTL_EXIT_CODE_COUNT];

// ---- The port table (common) ----

#define UTL_MAX_PORTS 16
// Init flags of a port open: program the PCI command register, NVM
// parameters with early flash identification, flash identification; no
// in-use mark and no interface shutdown.
#define UTL_PORT_INIT_FLAGS (OXA_INIT_COMMAND_REGISTER | OXA_INIT_NVM_SETUP | OXA_INIT_FLASH_ID)

struct _UTL_PORT_RECORD {
    OXA_ADAPTER_HANDLE Adapter;  // open from the scan to UtlReleaseDevices
    PCI_DEVICE Config;           // configuration space at scan time
    OXA_DEVICE_LOCATION Location;
    OXA_ADAPTER_VENDOR_INFO VendorInfo;
    OXA_MAC_TYPE MacType;
    u8 Selected;                 // chosen by -NIC / -ALL
    u8 RebootRequired;           // the flash was enabled in this run
    u8 SharesFlashWithPrevious;  // another function of the previous port's controller
    u8 FlashDisabled;            // the port list found the flash disabled
    u8 EepromBad;                // the scan found the EEPROM checksum broken
    u8 StationAddress[6];
    u16 PrebootCapability;  // EEPROM word 0x33, 0 without its valid mark
    u16 PortSetup;          // the port setup word
    u16 PortSetupOffset;    // its EEPROM word, 0 when the port has none
    char Series[8];         // "Gigabit", "10/100", "10GbE" or "N/A"
    char WakeOnLan[4];      // "YES", "NO" or "N/A"
    _FIM_FLASH_FIRMWARE_VERSIONS Versions;
};
typedef _UTL_PORT_RECORD UTL_PORT_RECORD;

extern UTL_PORT_RECORD gNic[UTL_MAX_PORTS];
extern u16 gNumOfNic;
// The ports holding the iSCSI primary and secondary roles, UTL_NO_PORT when none.
extern u16 gIscsiPrimary;
extern u16 gIscsiSecondary;

void UtlScanDevices(void);
void UtlSelectDevices(void);
void UtlReleaseDevices(void);
void UtlDisplayDeviceList(void);
void UtlPrintFlashContents(BOOLEAN lom);
// FALSE when the port's EEPROM checksum does not hold.
BOOLEAN UtlEepromImageHolds(const UTL_PORT_RECORD& port);
void UtlGetPortSetup(u16 port);
void UtlOemEepromUpdate(u16 port);
void UtlFigureOutFamily(u16 port);
void UtlFigureOutWolStatus(u16 port);

// ---- Option handlers ----

// Image section and the base options that build or read image files
// (flashoptions).
void UtlCreateImageFile(void);
void UtlDisplayFlbVersions(void);
void UtlUpdateFlb(void);
void UtlRestoreImage(void);
void UtlSaveImage(void);
void UtlBootEnable(void);
void UtlFlashEnable(void);
void UtlFlashDisable(void);
void UtlDispatchIv(void);

// Device section (eepromoptions).
void UtlEnumerateNics(void);
void UtlBlinkNicLed(void);
void UtlWolEnable(void);
void UtlWolDisable(void);

// iSCSI section (iscsioptions).
void UtlIscsiSaveConfig(void);
void UtlIscsiRestoreConfig(void);
void UtlIscsiDispatchConfig(void);

// PXE section (pxeoptions).
void UtlPxeSet100F(void);
void UtlPxeSet10F(void);
void UtlPxeSet100H(void);
void UtlPxeSet10H(void);
void UtlPxeAutoNeg(void);
void UtlPxeApmPmeD(void);
void UtlPxeApmPmeE(void);
void UtlPxeApmE(void);
void UtlPxeApmD(void);
void UtlPxeLowsoD(void);
void UtlPxeLowsoE(void);
void UtlPxeSetRetry(void);
void UtlPxeClearRetry(void);
void UtlPxeDefaultConfig(void);
void UtlPxeMessageEnable(void);
void UtlPxeMessageDisable(void);
void UtlPxeSetupEnable(void);
void UtlPxeSetupDisable(void);
void UtlPxeTitleEnable(void);
void UtlPxeTitleDisable(void);
void UtlPxeSetWaitTime(void);
void UtlPxeMode(void);

// FCoE section (fcoeoptions).
void UtlFcoeWWPNPrefix(void);
void UtlFcoeWWNNPrefix(void);
void UtlFcoeTargetConfig(void);

// ==== The front end's shared printers and text functions (common,
// helpers) ====

// ---- Printers of the outcome ----

// Prints the text of the last status with the port it concerns, unless a
// handler already printed it; TRUE when something was printed.
BOOLEAN UtlPrintError(void);
// "Flash update successful", or why the update failed on the current port.
void UtlPrintProgramFlashStatus(void);
// The progress callback of flash writes: a spinner turning in place.
void UtlPrintStatus(u32 progress);

// ---- Port table after a flash write ----

// Records newly flashed image types for the port and its flash partner.
OXA_STATUS UtlUpdatePrebootCapability(u16 port, u16 types);

// After the current port (gParamNic) became the iSCSI primary: every other
// port that claims the primary role steps down, the first of them to
// secondary and the rest to iSCSI without priority, and of the ports that
// claim the secondary role only one keeps it. The first failure to write a
// setup word is the result; the other words are still written.
OXA_STATUS UtlUpdatePortPriority(void);

// ---- Text functions ----

// The address of a dotted IPv4 text (first field 1 to 223), or all bits set
// when the text is no valid address.
#define UTL_INVALID_ADDRESS 0xFFFFFFFFu
u32 isIpValid(const char* text);
// The mask of a dotted text whose ones form one block from the top (bit 31
// set, bit 0 clear), or UTL_INVALID_ADDRESS.
u32 isSubnetValid(const char* text);
// value in the radix (digits 0-9A-F) into buffer; a negative value gives
// empty text. buffer holds at least 17 bytes.
char* itoa(i16 value, char* buffer, i16 radix);
// Lower-cases text in place.
char* lowercase(char* text);
// address as "a.b.c.d" into buffer (at least 16 bytes).
char* inet_ntoa(char* buffer, u32 address);

// ==== Boot settings: PXE, iSCSI and FCoE (pxeoptions, iscsioptions,
// fcoeoptions; their EEPROM words are the image library's) ====

// ---- PXE: the front end's setters and the compatibility gate ----

// The front end's own setters; they always recompute the checksum.
OXA_STATUS UtlMessageSet(OXA_ADAPTER_HANDLE adapter, u8 enable);
OXA_STATUS UtlModeSet(OXA_ADAPTER_HANDLE adapter, u16 mode);
OXA_STATUS UtlWaitTimeSet(OXA_ADAPTER_HANDLE adapter, u8 seconds);
// 1 when the port's preboot capability word shares a bit with mask; else
// prints that the installed image does not support the option and returns 0.
u32 UtlPxeDisplayCompatibilityError(u16 port, u16 mask);

// ---- iSCSI: the configuration pass and its keyword handlers ----

// The snapshot file of -SAVECONFIG: checksum byte, low byte of the setup
// word, the initiator name words, the port part words.
#define UTL_ISCSI_SNAPSHOT_SIZE 862u
#define UTL_ISCSI_DUMP_SIZE 2048u

extern u8* gpIscsiConfig;      // the working copy of the block
extern u8* gpIscsiPortConfig;  // the port part within it
extern char* gpConfigTextBuf;  // configure: the value text; output: the dump text
extern char gTempBuf[16];

struct _UTL_ISCSI_CONFIG_FUNC {
    const char* Keyword;
    void (*Handler)(void);
};
// Row 0 the section name, rows 1 to 17 the keywords of the script and dump
// in the order of the option table's iSCSI settings, row 18 the end.
#define UTL_ISCSI_KEYWORD_COUNT 17u
// The longest line of an -I script, without its newline.
#define UTL_ISCSI_SCRIPT_LINE 298u
extern const _UTL_ISCSI_CONFIG_FUNC gIscsiConfigFunc[UTL_ISCSI_KEYWORD_COUNT + 2];

void UtlIscsiBootPriority(void);
void UtlIscsiInitiatorName(void);
void UtlIscsiInitiatorDhcp(void);
void UtlIscsiMenuPrompt(void);
void UtlIscsiConnWaitTime(void);
void UtlIscsiInitiatorIp(void);
void UtlIscsiSubnetmask(void);
void UtlIscsiGatewayIp(void);
void UtlIscsiTargetName(void);
void UtlIscsiTargetDhcp(void);
void UtlIscsiTargetIp(void);
void UtlIscsiTargetPort(void);
void UtlIscsiBootLun(void);
void UtlIscsiAuthMethod(void);
void UtlIscsiChapName(void);
void UtlIscsiChapSecret(void);
void UtlIscsiMutualChapSecret(void);
