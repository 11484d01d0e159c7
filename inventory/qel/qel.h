// qel, the firmware inventory and update tool: its run settings, messages,
// log, command line, driver set-up and configuration file.
//
// qel's own failures are plain integers (the exit codes of QelMain) with an
// error message, not library status codes.
#pragma once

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

// ---- the passes ----

int Inventory();
int UpdateAll();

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
