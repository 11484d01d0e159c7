// qel, the firmware inventory and update tool: its run settings, messages,
// log, command line, driver set-up and configuration file.
//
// qel's own failures are plain integers (the exit codes of QelMain) with an
// error message, not library status codes.
#pragma once

#include "access/src/oxaadapter.h"
#include "access/src/oxatypes.h"

#include <cstdio>
#include <string>
#include <vector>

// ---- program identity ----

#define QEL_PROGRAM_NAME "qel"
#define QEL_VERSION_MAJOR 3
#define QEL_VERSION_MINOR 1
#define QEL_VERSION_BUILD 1

// Names of files the settings hold: at most 511 characters and the
// terminator.
constexpr size_t QEL_FILE_NAME_SIZE = 512;

// ---- message levels of msg ----

constexpr u16 QEL_MSG_SCREEN = 1;
constexpr u16 QEL_MSG_LOG = 2;
constexpr u16 QEL_MSG_ERROR = 4;  // always logged too

// ---- exit codes of QelMain ----

enum {
    QEL_EXIT_SUCCESS = 0,
    QEL_EXIT_COMMAND_LINE = 1,  // also: the operating system is not supported
    QEL_EXIT_CONFIG = 2,
    QEL_EXIT_INVENTORY = 3,
    QEL_EXIT_INVENTORY_REPORT = 4,
    QEL_EXIT_EXECUTION_REPORT = 5,
    QEL_EXIT_LIBRARY_START = 8,
};

// ---- run settings, set by the command line before anything else runs ----

extern bool bSilent;
extern bool bVersionOnly;
extern bool bUsageOnly;
extern bool bInventoryMode;
extern bool bUpdateMode;
extern bool bLog;
extern bool bInvToStdout;
extern bool bExeToStdout;
extern char szConfigFileName[QEL_FILE_NAME_SIZE];
extern char szLogFileName[QEL_FILE_NAME_SIZE];
extern char szInventoryFileName[QEL_FILE_NAME_SIZE];
extern char szExecutionFileName[QEL_FILE_NAME_SIZE];
extern char szMACFilterAddress[13];
extern FILE* fpLog;

// Back to the settings a process starts with (for runs in one process).
void QelResetSettings();

// ---- messages ----

void msg(u16 level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Debug lines of the Vital Product Data library: to the log only.
void vpddbg(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Banner(bool force);
void PrintVersion(bool force);
void Usage();

// ---- log and output files ----

void BeginLog();
void EndLog();
// Standard output when toStdout, else the named file, else the default
// name; nullptr when neither can be made.
FILE* OpenOutputFile(bool toStdout, const char* name, const char* defaultName);
void CloseOutputFile(FILE* file);

// ---- command line ----

bool ProcessCommandLine(int argc, char** argv);
// Exactly 12 hexadecimal digits, stored upper case in a 13-byte buffer.
bool GetMacAddressFromArgv(const char* text, char* mac);
std::string code_to_string(u16 code);

// ---- driver set-up ----

bool InstallDriver();
// qel runs as root what it finds in its working directory (the driver
// package, tarvolin32): only a regular file (not a link) owned by root or
// by the user qel runs as and writable by its owner alone, which no other
// user can have planted or changed.
bool TrustedRootFile(const char* name);

// ---- the passes (declared with their records below) ----

// The whole run: steps of the process in order; the value is the exit code.
int QelMain(int argc, char** argv);

// ---- configuration file and version values ----

// A version of three parts; 0xFFFF marks a part as absent.
struct MyVersion {
    static constexpr u16 kAbsent = 0xFFFF;
    u16 major = kAbsent;
    u16 minor = kAbsent;
    u16 build = kAbsent;

    void FromString(const char* text);
    // A firmware component version word: bits 15-12, 11-8 and 7-0.
    void FromFim(u16 word);
    std::string ToString() const;
    bool operator==(const MyVersion& other) const {
        return major == other.major && minor == other.minor && build == other.build;
    }
    bool operator!=(const MyVersion& other) const { return !(*this == other); }
};

// MAC layouts of MACLAYOUT.
constexpr u32 QEL_MAC_LAYOUT_NONE = 0;
constexpr u32 QEL_MAC_LAYOUT_CORVANE = 1;
constexpr u32 QEL_MAC_LAYOUT_VQK = 2;

// One device description of the configuration file. The first five fields
// are the key by which adapters are matched (0xFFFF, 0xFF: any).
struct config_item {
    u16 vendor;
    u16 device;
    u16 subvendor;
    u16 subdevice;
    u8 revision;
    std::string devicename;
    MyVersion family;
    MyVersion smclp;
    MyVersion iscsi;
    MyVersion pxe;
    MyVersion efi;
    MyVersion fcoe;
    u16 vpdoffset;
    std::string image;
    std::string eep;
    u32 eepid;
    u32 eepidoffset;
    u32 maclayout;

    config_item() { Init(); }
    config_item(const config_item& other) = default;
    config_item& operator=(const config_item& other) = default;
    void Init();
    void Dump() const;
};

extern std::vector<config_item> config_list;

// 0, or 2 after an error message; appends the file's records to
// config_list.
int ReadConfig();
// The reading itself, from an open stream (left open).
int ReadConfigStream(FILE* file);
void DumpConfigList();

// One line of the file into buffer, split at its first ':' into a trimmed
// key and value (pointers into buffer). False at end of file or on a read
// error. A line longer than size - 2 characters sets *overlong (the rest of
// it is read and dropped).
bool ReadAndParseLine(FILE* file, char* buffer, size_t size, char** key, char** value, bool* overlong = nullptr);
// Removes leading and trailing spaces; a text of spaces only stays as it is.
void trim(char* text);
// A hexadecimal value of the file: an optional "0x", digits up to the first
// character that is none (0 when there is none).
u32 ParseConfigHex(const char* text);

// ---- inventory ----

struct _ADAPTER_NODE;

// One adapter that the configuration describes, as the inventory found it.
struct inventory_item {
    OXA_ADAPTER_VENDOR_INFO info;  // vendor, device, subsystem identifiers, revision
    // The first word of the adapter's location: bus in bits 7-0, device in
    // bits 12-8 and function in bits 15-13, the segment in bits 31-24.
    u32 location;
    std::string branding;
    MyVersion family;
    bool hasVpd;
    bool vpdCompliant;
    bool flashDisabled;
    MyVersion smclp;
    MyVersion iscsi;
    MyVersion pxe;
    MyVersion efi;
    MyVersion fcoe;
    u32 adapterNumber;  // 1-based position in the adapter list
    std::string mac;    // 12 upper-case hexadecimal digits
    u32 eepromId;

    inventory_item();
    inventory_item(const inventory_item& other) = default;
    inventory_item& operator=(const inventory_item& other) = default;
    ~inventory_item() = default;

    u32 Bus() const { return location & 0xFF; }
    u32 Device() const { return (location >> 8) & 0x1F; }
    u32 Function() const { return (location >> 13) & 0x7; }
    void Dump() const;
};

extern std::vector<inventory_item> inventory_list;

int Inventory();
bool InventoryDevice(_ADAPTER_NODE* node, OXA_ADAPTER_HANDLE adapter, u32 number);
void DiscoverFamilyVersion(OXA_ADAPTER_HANDLE adapter, inventory_item* item);
// A record's key as vendor information.
OXA_ADAPTER_VENDOR_INFO config_ids(const config_item& config);
// Index into config_list of the first record matching the identifiers, -1
// when none does.
int find_in_config_file(const OXA_ADAPTER_VENDOR_INFO& info);
bool device_ids_match(const OXA_ADAPTER_VENDOR_INFO& a, const OXA_ADAPTER_VENDOR_INFO& b);
bool fw_versions_match(const inventory_item& item, const config_item& config);
u32 ReadEEPROMImageID(OXA_ADAPTER_HANDLE adapter, u32 offset);
// Attribute values and texts of the reports: &, <, > and " escaped.
std::string XmlEscape(const std::string& text);
// The Device line both reports open an adapter's element with.
void WriteReportDevice(FILE* file, const inventory_item& item);
// The inventory report for the records, written to file; false on a write
// error.
bool WriteInventoryReport(FILE* file, const std::vector<inventory_item>& items);

// ---- update pass ----

#ifndef OXA_MAKER_VENDOR_ID
#define OXA_MAKER_VENDOR_ID OXA_KAVEX_VENDOR_ID
#endif
// The one adapter identity whose whole EEPROM image is rewritten (the
// revision is not compared).
constexpr OXA_ADAPTER_VENDOR_INFO QEL_EEPROM_UPDATE_DEVICE = {OXA_MAKER_VENDOR_ID, 0x10F8, OXA_MAKER_VENDOR_ID, 0x000C,
                                                              0};
#define QEL_VPD_MANUFACTURER_ID "1028"
extern const char* const szTarvolin;

// Per-adapter results: the Message id of the execution report.
enum {
    QEL_UPDATE_SUCCESS = 0,
    QEL_UPDATE_TOOL_FAILED = 6,  // a tarvolin32 run or the EEPROM update failed
    QEL_UPDATE_VPD_FAILED = 7,
};

// Tarvolin selects at most this many ports by number.
constexpr u32 QEL_TARVOLIN_MAX_PORTS = 16;

int UpdateAll();
int UpdateDevice(const inventory_item& item, const config_item& config, FILE* report, bool firmware, bool family,
                 bool eeprom);
// tarvolin32's exit code for an erase or write of the flash that failed:
// the only failure of -update=combo after which the flash may have lost
// its image (every other refusal comes before the flash is touched).
constexpr int QEL_TARVOLIN_FLASH_FAILED = 4;
// Runs program with the words after it; 0, or 6 with the error text.
// *waitStatus, when asked for, gets the run's wait status (-1: it did not
// run).
int spawn_tool(const char* program, const std::vector<std::string>& words, std::string* error,
               int* waitStatus = nullptr);
int QELUpdateEEPROM(const inventory_item& item, const config_item& config, std::string* error);
// The rewrite itself on an open adapter: the text image, the preserve
// list, the differing words and the checksum; 0, or 6 with the error text.
int WriteEEPROMImage(OXA_ADAPTER_HANDLE adapter, const char* fileName, std::string* error);
bool LoadEEPROMTextFile(const char* fileName, std::vector<u16>* image, std::string* error);
// The reading itself, from an open stream (left open).
bool LoadEEPROMTextStream(FILE* file, std::vector<u16>* image, std::string* error);
constexpr u32 QEL_DIRECT = 0xFFFFFFFFu;  // a preserve entry counted from word 0
bool PreserveEEPROMBit(OXA_ADAPTER_HANDLE adapter, std::vector<u16>* image, u32 pointer, u32 offset, u16 bit,
                       std::string* error);
bool PreserveEEPROMRange(OXA_ADAPTER_HANDLE adapter, std::vector<u16>* image, u32 pointer, u32 offset, u16 length,
                         bool indirect, std::string* error);
// The preserve list in its order; false with the first failure's text.
bool PreserveEEPROMValues(OXA_ADAPTER_HANDLE adapter, std::vector<u16>* image, std::string* error);
int UpdateVPD(const inventory_item& item, const config_item& config, std::string* error);
bool matches_mac_filter(const inventory_item& item, const char* filter);
// The update pass decides to rewrite the EEPROM image of this record.
bool NeedsEEPROMUpdate(const inventory_item& item, const config_item& config);
